// The ARM operand and instruction of the inline assembler: the generic ones, with the
// instruction's postfix carried into the `taicpu` it becomes.
#pragma once

#include "arm/rautils.h"

namespace kqc {

/// An ARM operand; nothing beyond the generic one.
class TARMOperand : public TOperand {};

/// A factory of `TARMOperand`s.
std::unique_ptr<TOperand> new_arm_operand();

/// An ARM instruction line: opcode, condition, postfix and up to four operands.
class TARMInstruction : public TInstruction {
  public:
    TARMInstruction() : TInstruction(new_arm_operand) {}

    /// The generic item, with `postfix` set on it.
    taicpu* append_to_list(TAsmList& list) override;

    TOpPostfix postfix = PF_None;
};

} // namespace kqc
