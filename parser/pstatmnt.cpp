// The statement parser: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_statement, parse_compound_statement, parse_statements_until_end.
#include "parser/pstatmnt.h"

#include "infra/verbose.h"

namespace kqc {

tnode* parse_statement() {
    raise_internal_error(200612025);
}
tnode* parse_compound_statement(ttoken) {
    raise_internal_error(200612026);
}
tnode* parse_statements_until_end() {
    raise_internal_error(200612027);
}

} // namespace kqc
