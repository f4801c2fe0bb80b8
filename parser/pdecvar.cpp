// Variable, field and property declarations: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_variable_declarations, parse_record_fields, parse_property_declaration.
#include "parser/pdecvar.h"

#include "infra/verbose.h"

namespace kqc {

int32_t variant_record_level = 0;

void parse_variable_declarations(tvar_dec_options) {
    raise_internal_error(200612059);
}
void parse_record_fields(tvar_dec_options) {
    raise_internal_error(200612060);
}
tpropertysym* parse_property_declaration(tobjectdef*) {
    raise_internal_error(200612061);
}

} // namespace kqc
