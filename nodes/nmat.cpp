// The div/mod, shift, unary minus and not node classes.
//
// Placeholders still here: every type check, first pass, simplify and first-pass operation
// (abstract; simplify folds nothing).
#include "nodes/nmat.h"

#include "infra/runerror.h"

namespace kqc {

tmoddivnode* tmoddivnode::create(tnodetype kind, tnode* dividend, tnode* divisor) {
    auto* n = new_node_of<tmoddivnode>(moddivnode_class);
    n->init(kind, dividend, divisor);
    return n;
}

tnode* tmoddivnode::type_check() {
    abstract_error();
}

tnode* tmoddivnode::first_pass() {
    abstract_error();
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
    abstract_error();
}

tnode* tshlshrnode::first_pass() {
    abstract_error();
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
    abstract_error();
}

tnode* tunaryminusnode::first_pass() {
    abstract_error();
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
    abstract_error();
}

tnode* tnotnode::first_pass() {
    abstract_error();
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
