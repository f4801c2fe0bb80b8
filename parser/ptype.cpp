// The type parser: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_type, parse_type_definition, parse_simple_type, parse_type_identifier, write_type_tables.
#include "parser/ptype.h"

#include "infra/verbose.h"

namespace kqc {

uint8_t self_type_reference_level = 0;

void parse_type(tdef*&, bool) {
    raise_internal_error(200612054);
}
tdef* parse_type_definition(tdef*&, const std::string&, tdef*, tgeneric_parameter_list*, bool) {
    raise_internal_error(200612055);
}
void parse_simple_type(tdef*&, bool) {
    raise_internal_error(200612056);
}
void parse_type_identifier(tdef*&, bool) {
    raise_internal_error(200612057);
}
void write_type_tables(TSymtable*) {
    raise_internal_error(200612058);
}

} // namespace kqc
