// Routine directives and calling conventions: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): is_routine_directive, parse_routine_directive, parse_routine_directives, parse_procvar_directives, parse_method_directives, complete_calling_convention, set_routine_names, external_routine_name.
#include "parser/pdirect.h"

#include "infra/verbose.h"

namespace kqc {

// Placeholder rows: no token matches until the directive table is filled.
const std::array<proc_dir_rec, routine_directive_count> routine_directive_table{};

bool is_routine_directive(bool) {
    raise_internal_error(200612046);
}
bool parse_routine_directive(tabstractprocdef*, tpdflags&) {
    raise_internal_error(200612047);
}
void parse_routine_directives(tabstractprocdef*, tpdflags&) {
    raise_internal_error(200612048);
}
void parse_procvar_directives(tsym*) {
    raise_internal_error(200612049);
}
void parse_method_directives(tprocdef*) {
    raise_internal_error(200612050);
}
void complete_calling_convention(tabstractprocdef*) {
    raise_internal_error(200612051);
}
void set_routine_names(tprocdef*) {
    raise_internal_error(200612052);
}
std::string external_routine_name(tprocdef*) {
    raise_internal_error(200612053);
}

} // namespace kqc
