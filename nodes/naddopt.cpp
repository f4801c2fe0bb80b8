// The string concatenation rewrite and the short-string append nodes.
//
// Placeholders still here: the append nodes' type checks and first passes,
// `compute_max_length`, and every routine of naddopt.h (abstract).
#include "nodes/naddopt.h"

#include "infra/runerror.h"

namespace kqc {

void taddoptnode::init_opt(tsubnodetype subtype, tnode* left_operand, tnode* right_operand) {
    tbinopnode::init(addn, left_operand, right_operand);
    subnodetype = subtype;
}

bool taddoptnode::compare_data(const tnode* other) const {
    return taddnode::compare_data(other) &&
           subnodetype == static_cast<const taddoptnode*>(other)->subnodetype;
}

tnode* taddoptnode::copy_node() const {
    auto* n = static_cast<taddoptnode*>(taddnode::copy_node());
    n->subnodetype = subnodetype;
    return n;
}

tnode* taddsstringoptnode::type_check() {
    abstract_error();
}

tnode* taddsstringoptnode::first_pass() {
    abstract_error();
}

bool taddsstringoptnode::compare_data(const tnode* other) const {
    return taddoptnode::compare_data(other) &&
           curmaxlen == static_cast<const taddsstringoptnode*>(other)->curmaxlen;
}

tnode* taddsstringoptnode::copy_node() const {
    auto* n = static_cast<taddsstringoptnode*>(taddoptnode::copy_node());
    n->curmaxlen = curmaxlen;
    return n;
}

void taddsstringoptnode::compute_max_length() {
    abstract_error();
}

taddsstringcharoptnode* taddsstringcharoptnode::create(tnode* left_operand,
                                                       tnode* right_operand) {
    auto* n = new_node_of<taddsstringcharoptnode>(addsstringcharoptnode_class);
    n->init_opt(addsstringcharoptn, left_operand, right_operand);
    return n;
}

taddsstringcsstringoptnode* taddsstringcsstringoptnode::create(tnode* left_operand,
                                                               tnode* right_operand) {
    auto* n = new_node_of<taddsstringcsstringoptnode>(addsstringcsstringoptnode_class);
    n->init_opt(addsstringcsstringoptn, left_operand, right_operand);
    return n;
}

tnode* taddsstringcsstringoptnode::first_pass() {
    abstract_error();
}

bool is_string_concat_chain(tnode*) {
    abstract_error();
}

tnode* build_multi_concat(tnode*) {
    abstract_error();
}

bool is_string_append_node(tnode*) {
    abstract_error();
}

bool can_append_char(tnode*) {
    abstract_error();
}

bool can_append_const_string(tnode*) {
    abstract_error();
}

tnode* new_append_char_node(tnode*) {
    abstract_error();
}

tnode* new_append_const_string_node(tnode*) {
    abstract_error();
}

void addoptnode_unit_init() {
    addsstringcharoptnode_class = &node_class_of<taddsstringcharoptnode>;
    addsstringcsstringoptnode_class = &node_class_of<taddsstringcsstringoptnode>;
}

} // namespace kqc
