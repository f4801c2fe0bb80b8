// Declaration sections: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_const_section, parse_label_section, parse_type_section, parse_var_section, parse_threadvar_section, parse_property_section, parse_resourcestring_section, parse_type_declarations, parse_constant_value, parse_generic_parameter_list, resolve_forward_types.
#include "parser/pdecl.h"

#include "infra/verbose.h"

namespace kqc {

bool type_can_be_forward = false;
bool in_variable_type = false;

void parse_const_section() {
    raise_internal_error(200612062);
}
void parse_label_section() {
    raise_internal_error(200612063);
}
void parse_type_section() {
    raise_internal_error(200612064);
}
void parse_var_section() {
    raise_internal_error(200612065);
}
void parse_threadvar_section() {
    raise_internal_error(200612066);
}
void parse_property_section() {
    raise_internal_error(200612067);
}
void parse_resourcestring_section() {
    raise_internal_error(200612068);
}
void parse_type_declarations() {
    raise_internal_error(200612069);
}
tconstsym* parse_constant_value(const std::string&, const tfileposinfo&) {
    raise_internal_error(200612070);
}
tgeneric_parameter_list parse_generic_parameter_list() {
    raise_internal_error(200612071);
}
void resolve_forward_types(tsym*) {
    raise_internal_error(200612072);
}

} // namespace kqc
