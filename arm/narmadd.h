// The ARM binary-operator node: FPA arithmetic and comparisons, and the comparisons of small
// sets, 64-bit integers and ordinals, each leaving the condition flags (or jumps) as result.
#pragma once

#include "codegen/ncgadd.h"

namespace kqc {

/// The flag result of comparison node `node` after a compare of its left with its right
/// operand, mirrored when `nf_swaped` is set.
TResFlags arm_compare_result_flags(const tnode* node, bool is_unsigned);

/// The ARM binary-operator class.
class tarmaddnode : public tcgaddnode {
  public:
    /// The generic first pass; a comparison kept as a node (not of two Booleans) expects flags.
    tnode* first_pass() override;
    /// ADF, MUF, SUF or DVF on FPA registers; internal errors 200308252 under software floating
    /// point, 200308251 for another FPU, 200308313 for an operator without an opcode.
    void generate_float_op() override;
    /// CMF for equality, CMFE for order.
    void generate_float_compare() override;
    /// Equality by CMP, inclusion by AND and CMP; internal error 2004012401 otherwise.
    void generate_smallset_compare() override;
    /// High words first; a signed order comparison as jumps.
    void generate_int64_compare() override;
    /// CMP with a register or an encodable constant.
    void generate_ordinal_compare() override;
};

/// Installs `tarmaddnode` as the binary-operator class.
void narmadd_init();

} // namespace kqc
