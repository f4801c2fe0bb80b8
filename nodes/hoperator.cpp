// Operator overloading: the overloadable operator and operand combinations, operator
// declarations, and operator expressions turned into calls.
//
// Placeholders still here: every routine but `operator_name_of_node` (abstract).
#include "nodes/hoperator.h"

#include "infra/runerror.h"

namespace kqc {

void operator_name_of_node(tnodetype kind, std::string& text) {
    for (const Ttok2nodeRec& row : operator_table)
        if (row.nod == kind) {
            text = std::string(token_rows[row.tok].text);
            return;
        }
    text = "<unknown>";
}

bool is_unary_operator_overloadable(tnodetype, tdef*) {
    abstract_error();
}

bool is_binary_operator_overloadable(tnodetype, tdef*, tnodetype, tdef*, tnodetype) {
    abstract_error();
}

bool check_operator_header(tprocdef*, ttoken) {
    abstract_error();
}

bool resolve_unary_operator(tnode*&) {
    abstract_error();
}

bool resolve_binary_operator(tnode*&) {
    abstract_error();
}

} // namespace kqc
