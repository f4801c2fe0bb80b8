// The div/mod, shift, unary minus and not node classes.
//
// Placeholders still here: every type check and first pass (least forms: the operands checked,
// the left operand's type, LOC_REGISTER with the operands' register needs); the first-pass
// operations (abstract); simplify folds nothing.
#include "nodes/nmat.h"

#include <algorithm>

#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/pass_1.h"

namespace kqc {

namespace {

/// The least type check: the operands, then the left one's type.
void check_operands(tunarynode* n, tnode*& right) {
    run_type_check(n->left);
    run_type_check(right);
    if (!codegen_error) n->resultdef = n->left->resultdef;
}

/// The least first pass: the operands, then a register.
void prepare_operands(tunarynode* n, tnode*& right) {
    run_first_pass(n->left);
    run_first_pass(right);
    if (codegen_error) return;
    n->expectloc = LOC_REGISTER;
    n->registers_int = n->left->registers_int;
    n->registers_fpu = n->left->registers_fpu;
    if (right) {
        n->registers_int = std::max(n->registers_int, right->registers_int);
        n->registers_fpu = std::max(n->registers_fpu, right->registers_fpu);
    }
}

} // namespace

tmoddivnode* tmoddivnode::create(tnodetype kind, tnode* dividend, tnode* divisor) {
    auto* n = new_node_of<tmoddivnode>(moddivnode_class);
    n->init(kind, dividend, divisor);
    return n;
}

tnode* tmoddivnode::type_check() {
    check_operands(this, right);
    return nullptr;
}

tnode* tmoddivnode::first_pass() {
    prepare_operands(this, right);
    return nullptr;
}

tnode* tmoddivnode::simplify() {
    return nullptr;
}

tnode* tmoddivnode::first_64bit_moddiv() {
    abstract_error();
}

tnode* tmoddivnode::first_moddiv_power_of_two() {
    abstract_error();
}

tnode* tmoddivnode::first_32bit_moddiv_helper() {
    abstract_error();
}

tshlshrnode* tshlshrnode::create(tnodetype kind, tnode* value, tnode* count) {
    auto* n = new_node_of<tshlshrnode>(shlshrnode_class);
    n->init(kind, value, count);
    return n;
}

tnode* tshlshrnode::type_check() {
    check_operands(this, right);
    return nullptr;
}

tnode* tshlshrnode::first_pass() {
    prepare_operands(this, right);
    return nullptr;
}

tnode* tshlshrnode::simplify() {
    return nullptr;
}

tnode* tshlshrnode::first_64bit_shlshr() {
    abstract_error();
}

tunaryminusnode* tunaryminusnode::create(tnode* operand) {
    auto* n = new_node_of<tunaryminusnode>(unaryminusnode_class);
    n->init(unaryminusn, operand);
    return n;
}

tnode* tunaryminusnode::type_check() {
    tnode* none = nullptr;
    check_operands(this, none);
    return nullptr;
}

tnode* tunaryminusnode::first_pass() {
    tnode* none = nullptr;
    prepare_operands(this, none);
    return nullptr;
}

tnode* tunaryminusnode::simplify() {
    return nullptr;
}

tnotnode* tnotnode::create(tnode* operand) {
    auto* n = new_node_of<tnotnode>(notnode_class);
    n->init(notn, operand);
    return n;
}

tnode* tnotnode::type_check() {
    tnode* none = nullptr;
    check_operands(this, none);
    return nullptr;
}

tnode* tnotnode::first_pass() {
    tnode* none = nullptr;
    prepare_operands(this, none);
    return nullptr;
}

tnode* tnotnode::simplify() {
    return nullptr;
}

void mathnode_unit_init() {
    moddivnode_class = &node_class_of<tmoddivnode>;
    shlshrnode_class = &node_class_of<tshlshrnode>;
    unaryminusnode_class = &node_class_of<tunaryminusnode>;
    notnode_class = &node_class_of<tnotnode>;
}

} // namespace kqc
