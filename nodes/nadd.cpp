// The binary operator node.
//
// Placeholders still here: the type check and first pass (least forms: both operands checked,
// Boolean for comparisons, the left operand's type otherwise, a real type for `/`; the operands'
// register needs and LOC_REGISTER); the first pass's helper-call operations and
// `build_varset_binary_call` (abstract); simplify folds nothing.
#include "nodes/nadd.h"

#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/pass_1.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"

namespace kqc {

taddnode* taddnode::create(tnodetype kind, tnode* left_operand, tnode* right_operand) {
    auto* n = new_node_of<taddnode>(addnode_class);
    n->init(kind, left_operand, right_operand);
    return n;
}

tnode* taddnode::type_check() {
    // Least form: no conversions, folding or operator routines.
    run_type_check(left);
    run_type_check(right);
    if (codegen_error) return nullptr;
    if (nodetype >= ltn && nodetype <= unequaln)
        resultdef = predef_boolean;
    else if (nodetype == slashn)
        resultdef = left->resultdef->typ == floatdef ? left->resultdef : *best_real_type_ref;
    else
        resultdef = left->resultdef;
    return nullptr;
}

tnode* taddnode::first_pass() {
    // Least form: both operands, the value in a register.
    run_first_pass(left);
    run_first_pass(right);
    if (codegen_error) return nullptr;
    expectloc = LOC_REGISTER;
    max_child_registers(this);
    return nullptr;
}

tnode* taddnode::simplify() {
    return nullptr;
}

tnode* taddnode::first_string() {
    abstract_error();
}

tnode* taddnode::first_set() {
    abstract_error();
}

tnode* taddnode::first_64bit_multiply() {
    abstract_error();
}

bool taddnode::use_32x32_to_64_multiply() {
    return true;
}

tnode* taddnode::first_soft_float() {
    abstract_error();
}

tnode* taddnode::try_32x32_to_64_multiply() {
    abstract_error();
}

tdef* common_float_type(tdef* t1, tdef* t2) {
    auto* f1 = dynamic_cast<tfloatdef*>(t1);
    auto* f2 = dynamic_cast<tfloatdef*>(t2);
    if (!f1 && !f2) raise_internal_error(200508061);
    if (!f1) return t2;
    if (!f2) return t1;
    // Comp and currency operands compute in the best real type.
    auto is_scaled = [](tfloattype t) { return t == s64comp || t == s64currency; };
    if (is_scaled(f1->floattype) || is_scaled(f2->floattype)) return *best_real_type_ref;
    return float_type_rank[f2->floattype] > float_type_rank[f1->floattype] ? t2 : t1;
}

tnode* build_varset_binary_call(taddnode*, const std::string&) {
    abstract_error();
}

void addnode_unit_init() {
    addnode_class = &node_class_of<taddnode>;
}

} // namespace kqc
