// The binary operator node of every arithmetic, logical, comparison, set and string operator:
// its type check with the implicit operand conversions and tree rewrites, constant folding, and
// the first pass with its run-time helper calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "nodes/node.h"
#include "symbols/symconst.h"

namespace kqc {

/// A binary operator: addn, muln, subn, symdifn, ltn .. unequaln, orn, xorn, slashn, andn,
/// caretn, starstarn.
class taddnode : public tbinopnode {
  public:
    static taddnode* create(tnodetype kind, tnode* left_operand, tnode* right_operand);

    /// A concatenation chain becomes one helper call; otherwise the expected location and
    /// register needs, or the helper calls of strings, large sets, 64-bit products and software
    /// floating point.
    tnode* first_pass() override;
    /// User operators first, then folding, then the rules by operand class: the operand
    /// conversions, a few rewrites (power-of-two products, Boolean comparisons with constants,
    /// pointer differences, currency rescaling) and the result type.
    tnode* type_check() override;
    /// Sets `resultrealdef` and brings real operands to it; folds constant operands (3138 for a
    /// checked division by zero, 3213 for an overflow, 3139 for a negative power base, 4053 for
    /// an operator the constants lack).
    tnode* simplify() override;

    /// Concatenations and comparisons of strings through their helpers; nil for others.
    virtual tnode* first_string();
    /// The helper calls of sets other than small sets; operands consumed.
    virtual tnode* first_set();
    /// A 64-bit product: a shift, a product of 32-bit operands, or the helper call; nil for
    /// other operators.
    virtual tnode* first_64bit_multiply();
    /// True here; a subclass that answers false gets `try_32x32_to_64_multiply` first.
    virtual bool use_32x32_to_64_multiply();
    /// The emulation's helper call when `use_soft_float_helpers` holds; nil otherwise.
    virtual tnode* first_soft_float();

    /// Turns a multiplication of two widened 32-bit operands into one of the 32-bit operands
    /// with a 64-bit result; false (nothing changed) when the operands are not such.
    bool try_32x32_to_64_multiply();

    /// The real type a floating-point operation is done in; set by every `simplify`, not stored.
    tdef* resultrealdef = nullptr;
};

/// Rank of each float kind when two meet: s64comp 0, s64currency 1, s32real 2, s64real 3,
/// s80real 4, s128real 5.
inline constexpr auto float_type_rank = std::to_array<uint8_t>({2, 3, 4, 0, 1, 5});
static_assert(float_type_rank.size() == tfloattype_count);

/// The comparison with its operands exchanged, by kind - ltn: ltn and gtn, lten and gten swap;
/// equaln and unequaln stay.
inline constexpr auto relation_swap_table = std::to_array<tnodetype>({gtn, gten, ltn, lten, equaln, unequaln});
static_assert(unequaln - ltn + 1 == relation_swap_table.size());

/// One of the comparisons ltn .. unequaln.
constexpr bool is_comparison(tnodetype kind) {
    return kind >= ltn && kind <= unequaln;
}

/// The real type an operation on `t1` and `t2` is done in; internal error 200508061 when neither
/// is a float type.
tdef* common_float_type(tdef* t1, tdef* t2);
/// The call of the variable-size set helper `name` for the node's operands.
tnode* build_varset_binary_call(taddnode* node, const std::string& name);

/// Sets the binary-operator node class.
void addnode_unit_init();

} // namespace kqc
