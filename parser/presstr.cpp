// Resource strings: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): write_resource_strings.
#include "parser/presstr.h"

#include "infra/verbose.h"

namespace kqc {

TResourceStringItem::TResourceStringItem(tconstsym* sym) : symbol(sym) {}

void write_resource_strings() {
    raise_internal_error(200612034);
}

} // namespace kqc
