// Declaration parts and routine bodies: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_block, parse_declarations, parse_interface_declarations, parse_routine_declaration, read_proc_body, generate_code_with_nested, compile_generic_method_bodies.
#include "parser/pdecpart.h"

#include "infra/verbose.h"

namespace kqc {

tnode* parse_block(bool) {
    raise_internal_error(200612076);
}
void parse_declarations(bool) {
    raise_internal_error(200612077);
}
void parse_interface_declarations() {
    raise_internal_error(200612078);
}
void parse_routine_declaration() {
    raise_internal_error(200612079);
}
void read_proc_body(tcgprocinfo*, tprocdef*) {
    raise_internal_error(200612080);
}
void generate_code_with_nested(tcgprocinfo*) {
    raise_internal_error(200612081);
}
void compile_generic_method_bodies() {
    raise_internal_error(200612082);
}

} // namespace kqc
