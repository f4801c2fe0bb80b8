// The unit parser: heading, interface with its uses clause, implementation, initialisation and
// finalisation, the unit's tables and its KQU file; uses clauses and the implicit units shared
// with the program parser. Until it is built, parser.cpp's stand-in reads a unit's tokens.
#pragma once

#include <string>

namespace kqc {

/// A unit; entered with `unit` current (or any token when compiled on demand).
void parse_unit();
/// Entered with `uses` current.
void parse_uses_clause();
/// `parse_uses_clause` when `uses` is current.
void parse_implementation_uses();
/// Loads `name` as a unit used implicitly.
void add_implicit_unit(const std::string& name);
void load_system_and_default_units();
void check_implicit_variants_unit();
void reset_used_unit_defs();
void define_pic_macros();

} // namespace kqc
