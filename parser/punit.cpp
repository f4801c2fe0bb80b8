// The unit parser: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_unit, parse_uses_clause, parse_implementation_uses, add_implicit_unit, load_system_and_default_units, check_implicit_variants_unit, reset_used_unit_defs, define_pic_macros.
#include "parser/punit.h"

#include "infra/verbose.h"

namespace kqc {

void parse_unit() {
    raise_internal_error(200612092);
}
void parse_uses_clause() {
    raise_internal_error(200612093);
}
void parse_implementation_uses() {
    raise_internal_error(200612094);
}
void add_implicit_unit(const std::string&) {
    raise_internal_error(200612095);
}
void load_system_and_default_units() {
    raise_internal_error(200612096);
}
void check_implicit_variants_unit() {
    raise_internal_error(200612097);
}
void reset_used_unit_defs() {
    raise_internal_error(200612098);
}
void define_pic_macros() {
    raise_internal_error(200612099);
}

} // namespace kqc
