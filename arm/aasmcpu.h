// ARM instructions: the index from each opcode to its first instruction template.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace kqc {

/// Number of ARM opcodes.
constexpr unsigned tasmop_count = 87;

/// Per opcode, the number of its first template row; -1 when the table has none.
using tinstruction_index = std::array<int32_t, tasmop_count>;

/// Built on first use, freed at shut-down; null in between.
extern std::unique_ptr<tinstruction_index> instruction_table_index;

/// Builds `instruction_table_index` unless it exists.
void arm_ensure_instruction_index();
/// Frees `instruction_table_index` when it exists.
void arm_free_instruction_index();

} // namespace kqc
