// The unit parser: heading, interface with its uses clause, implementation, initialisation and
// finalisation, the unit's tables and its KQU file; uses clauses, the implicit units and the
// steps shared with the program parser.
#pragma once

#include <cstdint>
#include <string>

namespace kqc {

class tinputfile;
class tmodule;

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

/// The module id that the module's own tables carry: its place among the loaded modules, by
/// which the unit map counts the uses of its symbols.
uint16_t module_table_id(const tmodule* module);
/// The main file of the current scanner, outside every include file.
tinputfile* outermost_input_file();
/// The error gate of the module parsers: true when errors were counted; the first time in a run
/// the fatal message 10026 ends the compilation.
bool stop_on_module_errors();

} // namespace kqc
