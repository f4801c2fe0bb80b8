// The intrinsic node class.
//
// Placeholders still here: the type check, first pass and the real-routine first-pass operations
// (abstract).
#include "nodes/ninl.h"

#include "infra/runerror.h"

namespace kqc {

tinlinenode* tinlinenode::create(uint8_t number, bool constant, tnode* argument) {
    auto* n = new_node_of<tinlinenode>(inlinenode_class);
    n->init(inlinen, argument);
    n->inlinenumber = number;
    if (constant) n->flags.include(nf_inlineconst);
    return n;
}

void tinlinenode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    inlinenumber = file.get_byte();
    file.check_read_error();
}

void tinlinenode::write_to_unit_file(Tcompilerkqufile& file) {
    tunarynode::write_to_unit_file(file);
    file.put_byte(inlinenumber);
}

tnode* tinlinenode::type_check() {
    abstract_error();
}

tnode* tinlinenode::first_pass() {
    abstract_error();
}

bool tinlinenode::compare_data(const tnode* other) const {
    return tunarynode::compare_data(other) &&
           inlinenumber == static_cast<const tinlinenode*>(other)->inlinenumber;
}

tnode* tinlinenode::copy_node() const {
    auto* n = static_cast<tinlinenode*>(tunarynode::copy_node());
    n->inlinenumber = inlinenumber;
    return n;
}

tnode* tinlinenode::first_pack_unpack() {
    abstract_error();
}

tnode* tinlinenode::first_pi() {
    abstract_error();
}

tnode* tinlinenode::first_arctan_real() {
    abstract_error();
}

tnode* tinlinenode::first_abs_real() {
    abstract_error();
}

tnode* tinlinenode::first_sqr_real() {
    abstract_error();
}

tnode* tinlinenode::first_sqrt_real() {
    abstract_error();
}

tnode* tinlinenode::first_ln_real() {
    abstract_error();
}

tnode* tinlinenode::first_cos_real() {
    abstract_error();
}

tnode* tinlinenode::first_sin_real() {
    abstract_error();
}

tnode* tinlinenode::first_exp_real() {
    abstract_error();
}

tnode* tinlinenode::first_frac_real() {
    abstract_error();
}

tnode* tinlinenode::first_round_real() {
    abstract_error();
}

tnode* tinlinenode::first_trunc_real() {
    abstract_error();
}

tnode* tinlinenode::first_int_real() {
    abstract_error();
}

tinlinenode* new_inline_node(uint8_t number, bool constant, tnode* argument) {
    return tinlinenode::create(number, constant, argument);
}

void inlinenode_unit_init() {
    inlinenode_class = &node_class_of<tinlinenode>;
}

} // namespace kqc
