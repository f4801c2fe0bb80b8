// Object, class and interface declarations: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_object_body.
#include "parser/pdecobj.h"

#include "infra/verbose.h"

namespace kqc {

tdef* parse_object_body(const std::string&, tdef*, tgeneric_parameter_list*, tobjectdef*) {
    raise_internal_error(200612073);
}

} // namespace kqc
