// The intrinsic node class.
//
// Placeholders still here: the type check and first pass (least forms: the argument checked;
// High of a short string of declared length folded to that length, LongInt for the other Length,
// High, Low, SizeOf, BitSizeOf and Ord, Boolean for Assigned, the argument's type for Pred and
// Succ, void otherwise; LOC_REGISTER for a value); the real-routine first-pass operations
// (abstract).
#include "nodes/ninl.h"

#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"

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
    // Least form: the argument, then the result type by number.
    if (auto* params = dynamic_cast<tcallparanode*>(left))
        typecheck_parameters(params);
    else
        run_type_check(left);
    if (codegen_error) return nullptr;
    tdef* argument_type = left ? left->resultdef : nullptr;
    const uint8_t n = inlinenumber;
    // High of a short string of declared length is that length (conversions to short strings
    // pass it to their helpers).
    if (n == inl_high && argument_type && is_shortstring_type(argument_type) &&
        !is_open_shortstring_type(argument_type))
        return tordconstnode::create(static_cast<tstringdef*>(argument_type)->len, predef_byte,
                                     false);
    if (n == inl_length || n == inl_high || n == inl_low || n == inl_sizeof ||
        n == inl_bitsizeof || n == inl_ord)
        resultdef = predef_longint;
    else if (n == inl_assigned)
        resultdef = predef_boolean;
    else if ((n == inl_pred || n == inl_succ) && argument_type)
        resultdef = argument_type;
    else
        resultdef = predef_void;
    return nullptr;
}

tnode* tinlinenode::first_pass() {
    // Least form: the argument, then a register for a value.
    if (auto* params = dynamic_cast<tcallparanode*>(left))
        firstpass_parameters(params);
    else
        run_first_pass(left);
    if (codegen_error) return nullptr;
    expectloc = is_void_type(resultdef) ? LOC_VOID : LOC_REGISTER;
    if (left) {
        registers_int = left->registers_int;
        registers_fpu = left->registers_fpu;
    }
    return nullptr;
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
