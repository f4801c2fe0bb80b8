// The binary operator node.
//
// Placeholders still here: the type check, first pass and its helper-call operations,
// `common_float_type`, `build_varset_binary_call` (abstract); simplify folds nothing.
#include "nodes/nadd.h"

#include "infra/runerror.h"

namespace kqc {

taddnode* taddnode::create(tnodetype kind, tnode* left_operand, tnode* right_operand) {
    auto* n = new_node_of<taddnode>(addnode_class);
    n->init(kind, left_operand, right_operand);
    return n;
}

tnode* taddnode::type_check() {
    abstract_error();
}

tnode* taddnode::first_pass() {
    abstract_error();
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

tdef* common_float_type(tdef*, tdef*) {
    abstract_error();
}

tnode* build_varset_binary_call(taddnode*, const std::string&) {
    abstract_error();
}

void addnode_unit_init() {
    addnode_class = &node_class_of<taddnode>;
}

} // namespace kqc
