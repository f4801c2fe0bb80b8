// The exports clause: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_exports_clause.
#include "parser/pexports.h"

#include "infra/verbose.h"

namespace kqc {

void parse_exports_clause() {
    raise_internal_error(200612035);
}

} // namespace kqc
