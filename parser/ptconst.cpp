// Typed constants: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): write_initialised_data, write_typed_constant.
#include "parser/ptconst.h"

#include "infra/verbose.h"

namespace kqc {

void write_initialised_data(TAsmList*, tstaticvarsym*) {
    raise_internal_error(200612032);
}
void write_typed_constant(TAsmList*, tdef*) {
    raise_internal_error(200612033);
}

} // namespace kqc
