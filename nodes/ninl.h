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

/// A call of built-in routine `inlinenumber`; `left` is the argument: one expression or a list
/// of parameter nodes.
class tinlinenode : public tunarynode {
  public:
    /// `constant` sets `nf_inlineconst` (constant evaluation).
    static tinlinenode* create(uint8_t number, bool constant, tnode* argument);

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

    uint8_t inlinenumber = 0;
};

/// A new intrinsic node through the node-class variable.
tinlinenode* new_inline_node(uint8_t number, bool constant, tnode* argument);

/// Sets the intrinsic-node class.
void inlinenode_unit_init();

} // namespace kqc
