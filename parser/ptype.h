// The type parser: every type denoter (identifiers, pointers, enumerations, subranges, arrays,
// sets, files, strings, records with variant parts, objects and classes, procedure types,
// packed and bit-packed forms, generic specialisations), and the VMTs and RTTI of the types of
// a symbol table at the end of a module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqc {

class tdef;
class ttypesym;
class TSymtable;

/// The type parameters of a generic: one type symbol per name between `<` and `>`, bound to
/// `predef_undefined`; not owned (the object-declaration parser inserts them).
using tgeneric_parameter_list = std::vector<ttypesym*>;

/// 1 for the body of an object type (0 outside), raised by one while a parameter list, a result
/// type or a property index list is read.
extern uint8_t self_type_reference_level;

/// `parse_type_definition` with an empty name and no generic.
void parse_type(tdef*& def, bool read_procvar_directives);
/// A type denoter; never nil (`error_def` after an error), also stored in `def`. `name` goes to
/// object declarations; `generic_type` and `generic_parameters` (or nil) serve object
/// declarations and specialisations.
tdef* parse_type_definition(tdef*& def, const std::string& name, tdef* generic_type,
                            tgeneric_parameter_list* generic_parameters,
                            bool read_procvar_directives);
/// A type identifier, a `file` type or a `string` type only.
void parse_simple_type(tdef*& def, bool may_be_forward);
/// One type name, possibly unit-qualified.
void parse_type_identifier(tdef*& def, bool may_be_forward);
/// The VMTs and RTTI of the types declared in `symtable`.
void write_type_tables(TSymtable* symtable);
/// Would `write_type_tables(symtable)` write anything (or mark a VMT written)?
bool type_tables_pending(TSymtable* symtable);

} // namespace kqc
