// Module-level routines and object output: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): create_main_procinfo, release_main_procinfo, create_implicit_init_final, write_threadvar_list, add_module_object_to_link_lists, write_call_frame_info, assemble_current_module, module_has_code, free_routine_local_symtables.
#include "parser/pmodroutines.h"

#include "infra/verbose.h"

namespace kqc {

tcgprocinfo* create_main_procinfo(const std::string&, tproctypeoption, TSymtable*) {
    raise_internal_error(200612083);
}
void release_main_procinfo(tcgprocinfo*) {
    raise_internal_error(200612084);
}
tcgprocinfo* create_implicit_init_final(int32_t, TSymtable*) {
    raise_internal_error(200612085);
}
void write_threadvar_list() {
    raise_internal_error(200612086);
}
void add_module_object_to_link_lists() {
    raise_internal_error(200612087);
}
void write_call_frame_info() {
    raise_internal_error(200612088);
}
void assemble_current_module() {
    raise_internal_error(200612089);
}
bool module_has_code() {
    raise_internal_error(200612090);
}
void free_routine_local_symtables(TSymtable*) {
    raise_internal_error(200612091);
}

} // namespace kqc
