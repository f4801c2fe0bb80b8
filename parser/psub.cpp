// The routine body driver: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): reset_tree_log, inline_allowed.
#include "parser/psub.h"

#include "infra/verbose.h"

namespace kqc {

void reset_tree_log() {
    raise_internal_error(200612074);
}
bool inline_allowed(tprocdef*) {
    raise_internal_error(200612075);
}

} // namespace kqc
