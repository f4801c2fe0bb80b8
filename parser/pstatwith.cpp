// With, exception and assembler statements: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): parse_with_statement, parse_try_statement, parse_asm_statement, parse_assembler_body.
#include "parser/pstatwith.h"

#include "infra/verbose.h"

namespace kqc {

tnode* parse_with_statement() {
    raise_internal_error(200612028);
}
tnode* parse_try_statement() {
    raise_internal_error(200612029);
}
tnode* parse_asm_statement() {
    raise_internal_error(200612030);
}
tnode* parse_assembler_body() {
    raise_internal_error(200612031);
}

} // namespace kqc
