// The intrinsic node: a call of a built-in routine that the compiler implements itself, selected
// by its number. Its type check decides the result type or rewrites the call into a constant, a
// conversion, another node or run-time helper calls; its first pass prepares the rest for code
// generation.
#pragma once

#include <cstdint>

#include "nodes/node.h"

namespace kqc {

/// The numbers of the built-in routines.
enum tinlinenumber : uint8_t {
#define INLINE_NUMBER(name, number) name = number,
#include "nodes/data/inlinenumbers.def"
};
constexpr unsigned tinlinenumber_rows = 0
#define INLINE_NUMBER(name, number) +1
#include "nodes/data/inlinenumbers.def"
    ;
static_assert(tinlinenumber_rows == 75 && inl_sin_real == 132);

/// Whether `number` is one of the built-in routines' numbers; only then may it become a
/// `tinlinenumber`.
constexpr bool is_inline_number(uint8_t number) {
    switch (number) {
#define INLINE_NUMBER(name, value) case value:
#include "nodes/data/inlinenumbers.def"
        return true;
    default: return false;
    }
}

/// A call of built-in routine `inlinenumber`; `left` is the argument: one expression or a list
/// of parameter nodes.
class tinlinenode : public tunarynode {
  public:
    /// `constant` sets `nf_inlineconst` (constant evaluation).
    static tinlinenode* create(tinlinenumber number, bool constant, tnode* argument);

    /// The unary part, then the number (a byte).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;

    virtual tnode* first_pack_unpack();
    virtual tnode* first_pi();
    virtual tnode* first_arctan_real();
    virtual tnode* first_abs_real();
    virtual tnode* first_sqr_real();
    virtual tnode* first_sqrt_real();
    virtual tnode* first_ln_real();
    virtual tnode* first_cos_real();
    virtual tnode* first_sin_real();
    virtual tnode* first_exp_real();
    virtual tnode* first_frac_real();
    virtual tnode* first_round_real();
    virtual tnode* first_trunc_real();
    virtual tnode* first_int_real();

    tinlinenumber inlinenumber{};

  private:
    tnode* type_check_constant();
    tnode* type_check_halves();
    tnode* type_check_ord();
    tnode* type_check_length();
    tnode* type_check_assigned();
    tnode* type_check_sizeof();
    tnode* type_check_low_high();
    tnode* type_check_pred_succ();
    tnode* type_check_set_text_buffer();
    tnode* type_check_inc_dec();
    tnode* type_check_include_exclude();
    tnode* type_check_assert();
    tnode* type_check_slice();
    tnode* type_check_real();
    /// The constant Low or High of an ordinal, enumeration (internal error 87 otherwise).
    tnode* low_high_of_type(tdef* def);
    /// The argument's own real type for single to 128-bit reals; otherwise it is converted to
    /// the best real type, which the node takes.
    void set_real_result_type();

    tnode* expand_write_read();
    tnode* expand_str();
    tnode* expand_val();
    tnode* expand_reset_rewrite_typed();
    void check_pack_unpack();

    tnode* first_inc_dec_checked();
    /// A call of helper `name` with the argument, which is detached.
    tnode* real_helper_call(const char* name);
};

/// Pi as the real constants hold it.
double pi_value();

/// A new intrinsic node through the node-class variable.
tinlinenode* new_inline_node(tinlinenumber number, bool constant, tnode* argument);

/// Sets the intrinsic-node class.
void inlinenode_unit_init();

} // namespace kqc
