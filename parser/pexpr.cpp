// The expression parser: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_factor, read_class_member, parse_array_constructor, parse_string_length, parse_sub_expression, parse_value_expression, parse_full_expression, build_compound_assignment, parse_integer_constant, parse_string_constant.
#include "parser/pexpr.h"

#include "nodes/node.h"
#include "infra/verbose.h"

namespace kqc {

bool expression_value_used = false;
bool in_call_arguments = false;
bool named_arguments_allowed = false;
bool named_argument_seen = false;
tprocvardef* assignment_procvar_def = nullptr;
bool inherited_pass_args = false;
tprocdef* inherited_message_procdef = nullptr;

void reset_expression_state() {
    expression_value_used = false;
    in_call_arguments = false;
    named_arguments_allowed = false;
    named_argument_seen = false;
    assignment_procvar_def = nullptr;
    inherited_pass_args = false;
    inherited_message_procdef = nullptr;
}

tnode* parse_factor(bool) {
    raise_internal_error(200612001);
}
void read_class_member(tobjectdef*, bool, tsym*, tnode*&, bool&, tcallnodeflags) {
    raise_internal_error(200612002);
}
tnode* parse_array_constructor() {
    raise_internal_error(200612003);
}
void parse_string_length(tdef*&) {
    raise_internal_error(200612004);
}
tnode* parse_sub_expression(Toperator_precedence, bool) {
    raise_internal_error(200612005);
}
tnode* parse_value_expression(bool) {
    raise_internal_error(200612006);
}
tnode* parse_full_expression() {
    raise_internal_error(200612007);
}
tnode* build_compound_assignment(tnodetype, tnode*, tnode*) {
    raise_internal_error(200612008);
}
int64_t parse_integer_constant() {
    raise_internal_error(200612009);
}
void parse_string_constant(std::string&) {
    raise_internal_error(200612010);
}

} // namespace kqc
