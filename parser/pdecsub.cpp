// Routine headings and parameter lists: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_routine_heading, parse_routine_name, parse_parameter_list, add_routine_declaration, insert_result_symbol, prepare_value_parameter, insert_self_and_vmt_parameters, insert_result_parameter, mark_register_parameter, insert_parentfp_parameter.
#include "parser/pdecsub.h"

#include "infra/verbose.h"

namespace kqc {

ttoken operator_token = NOTOKEN;

tprocdef* parse_routine_heading(tobjectdef*) {
    raise_internal_error(200612036);
}
bool parse_routine_name(tobjectdef*, tproctypeoption, tprocdef*&) {
    raise_internal_error(200612037);
}
void parse_parameter_list(tabstractprocdef*) {
    raise_internal_error(200612038);
}
bool add_routine_declaration(tprocdef*&) {
    raise_internal_error(200612039);
}
void insert_result_symbol(tprocdef*) {
    raise_internal_error(200612040);
}
void prepare_value_parameter(tsym*, tabstractprocdef*) {
    raise_internal_error(200612041);
}
void insert_self_and_vmt_parameters(tabstractprocdef*) {
    raise_internal_error(200612042);
}
void insert_result_parameter(tabstractprocdef*) {
    raise_internal_error(200612043);
}
void mark_register_parameter(tsym*, tabstractprocdef*) {
    raise_internal_error(200612044);
}
void insert_parentfp_parameter(tabstractprocdef*) {
    raise_internal_error(200612045);
}

} // namespace kqc
