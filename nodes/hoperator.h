// Operator overloading: which operator and operand-type combinations a user routine may serve,
// the check of an operator declaration, and the replacement of an operator expression by a call
// of the best matching operator routine.
#pragma once

#include <array>
#include <string>

#include "nodes/node.h"
#include "parser/tokens.h"

namespace kqc {

class tprocdef;

/// One operator: its token, node kind and whether user routines may serve it.
struct Ttok2nodeRec {
    ttoken tok;
    tnodetype nod;
    bool op_overloading_supported;
};

/// The operators in table order; `<>` is served by the `=` routine and a not node.
inline constexpr auto operator_table = std::to_array<Ttok2nodeRec>({
    {_PLUS, addn, true},       {_MINUS, subn, true},     {_STAR, muln, true},
    {_SLASH, slashn, true},    {_EQUAL, equaln, true},   {_GT, gtn, true},
    {_LT, ltn, true},          {_GTE, gten, true},       {_LTE, lten, true},
    {_SYMDIF, symdifn, true},  {_STARSTAR, starstarn, true}, {_OP_AS, asn, false},
    {_OP_IN, inn, false},      {_OP_IS, isn, false},     {_OP_OR, orn, true},
    {_OP_AND, andn, true},     {_OP_DIV, divn, true},    {_OP_NOT, notn, true},
    {_OP_MOD, modn, true},     {_OP_SHL, shln, true},    {_OP_SHR, shrn, true},
    {_OP_XOR, xorn, true},     {_ASSIGNMENT, assignn, true}, {_CARET, caretn, false},
    {_UNEQUAL, unequaln, false},
});
static_assert(operator_table.size() == 25);

/// The source text of the first row's token with that node kind; "<unknown>" when none.
void operator_name_of_node(tnodetype kind, std::string& text);
/// `-` and not of an operand that is no ordinal, enumeration or real.
bool is_unary_operator_overloadable(tnodetype kind, tdef* operand);
/// `**` always; otherwise the first operand whose type kind decides (the left one, else the
/// right one), none: no.
bool is_binary_operator_overloadable(tnodetype kind, tdef* ld, tnodetype lt, tdef* rd,
                                     tnodetype rt);
/// Whether an operator declaration is acceptable; the caller reports.
bool check_operator_header(tprocdef* pd, ttoken op);
/// False when the operand types do not qualify (no change); true when they do: `p` then holds a
/// call of an operator routine with copies of the operands (for `<>`: not of the `=` call), or
/// after error 3082 an empty statement. The old node is not freed: the type check that asked
/// returns `p` as its replacement, and the pass driver frees the old one.
bool resolve_unary_operator(tnode*& p);
bool resolve_binary_operator(tnode*& p);

} // namespace kqc
