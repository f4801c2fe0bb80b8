// Opcode index over the ARM instruction templates.
#include "arm/aasmcpu.h"

namespace kqc {

std::unique_ptr<tinstruction_index> instruction_table_index;

void arm_ensure_instruction_index() {
    if (instruction_table_index) return;
    instruction_table_index = std::make_unique<tinstruction_index>();
    // Every opcode starts without a template; the template rows, when they come, fill in the
    // first row of each opcode.
    instruction_table_index->fill(-1);
}

void arm_free_instruction_index() {
    instruction_table_index.reset();
}

} // namespace kqc
