// Module-level routines and object output: the main program and the implicit unit
// initialisation and finalisation routines, the thread-variable list, the module's objects in
// the link lists, call-frame information and assembling the module.
#pragma once

#include <cstdint>
#include <string>

#include "symbols/symconst.h"

namespace kqc {

class tcgprocinfo;
class TSymtable;

/// A module-level routine `name` of `kind` whose local table is `module_table`; the caller adds
/// further aliases.
tcgprocinfo* create_main_procinfo(const std::string& name, tproctypeoption kind,
                                  TSymtable* module_table);
/// Frees a procinfo made by `create_main_procinfo` and clears the module's current one.
void release_main_procinfo(tcgprocinfo* pi);
/// The implicit initialisation (`kind` 1) or finalisation (2) routine with an empty body.
tcgprocinfo* create_implicit_init_final(int32_t kind, TSymtable* module_table);

void write_threadvar_list();
void add_module_object_to_link_lists();
void write_call_frame_info();
void assemble_current_module();
/// The module generated code or data that needs an object file.
bool module_has_code();
/// Frees the local tables of the routines of `symtable`.
void free_routine_local_symtables(TSymtable* symtable);

} // namespace kqc
