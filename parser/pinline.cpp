// Built-in routine parsing: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_builtin_call, parse_new_dispose_call, parse_new_function, parse_setlength, parse_initialize, parse_finalize, parse_copy.
#include "parser/pinline.h"

#include "infra/verbose.h"

namespace kqc {

tnode* parse_builtin_call(tinlinenumber) {
    raise_internal_error(200612018);
}
tnode* parse_new_dispose_call(bool) {
    raise_internal_error(200612019);
}
tnode* parse_new_function() {
    raise_internal_error(200612020);
}
tnode* parse_setlength() {
    raise_internal_error(200612021);
}
tnode* parse_initialize() {
    raise_internal_error(200612022);
}
tnode* parse_finalize() {
    raise_internal_error(200612023);
}
tnode* parse_copy() {
    raise_internal_error(200612024);
}

} // namespace kqc
