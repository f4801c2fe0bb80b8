// The ARM inline assembler instruction: the postfix goes onto the item.
#include "arm/raarm.h"

namespace kqc {

std::unique_ptr<TOperand> new_arm_operand() {
    return std::make_unique<TARMOperand>();
}

taicpu* TARMInstruction::append_to_list(TAsmList& list) {
    taicpu* item = TInstruction::append_to_list(list);
    if (item) item->postfix = postfix;
    return item;
}

} // namespace kqc
