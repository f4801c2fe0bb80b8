// Module-level routines and object output: the main program and the implicit unit
// initialisation and finalisation routines, the thread-variable list, the module's objects in
// the link lists, call-frame information and assembling the module.
#pragma once

#include <cstdint>
#include <string>

#include "symbols/symconst.h"

namespace kqc {

class tcgprocinfo;
class tprocdef;
class TSymtable;

/// A module-level routine `name` of `kind` whose local table is `module_table`; the caller adds
/// further aliases.
tcgprocinfo* create_main_procinfo(const std::string& name, tproctypeoption kind,
                                  TSymtable* module_table);
/// Frees a procinfo made by `create_main_procinfo` and clears the module's current one.
void release_main_procinfo(tcgprocinfo* pi);
/// The implicit initialisation (`kind` 1) or finalisation (2) routine with an empty body.
tcgprocinfo* create_implicit_init_final(int32_t kind, TSymtable* module_table);
/// Code, then release, of the module routine `pi` holds (nothing for nil); `pi` becomes nil.
void finish_module_routine(tcgprocinfo*& pi);

/// Releases the module routine `ref` holds when the scope is left by an exception (an abort in
/// its body or after it), so that neither the routine nor its partly built tree leak; on a
/// normal exit nothing. `ref` is nil once the routine is finished or released.
class release_routine_on_unwind {
  public:
    explicit release_routine_on_unwind(tcgprocinfo*& ref);
    ~release_routine_on_unwind();
    release_routine_on_unwind(const release_routine_on_unwind&) = delete;
    release_routine_on_unwind& operator=(const release_routine_on_unwind&) = delete;

  private:
    tcgprocinfo*& ref_;
    int exceptions_;
};

void write_threadvar_list();
void add_module_object_to_link_lists();
void write_call_frame_info();
void assemble_current_module();
/// The module generated code or data that needs an object file.
bool module_has_code();
/// Frees the local tables of the routines of `symtable`.
void free_routine_local_symtables(TSymtable* symtable);
/// Frees the local table of the outermost routine `pd` once its code and its nested routines'
/// are written out, when nothing later in the module reads it (in a unit the references its
/// file stores are kept); otherwise it waits for `free_routine_local_symtables`.
void free_local_symtable_once_written(tprocdef* pd);
/// Would something after the routine's code still read the local table `table`?
bool local_symtable_read_later(TSymtable* table);

} // namespace kqc
