// The reader state the GNU-syntax inline assembler readers share: line position, the current
// token's text, opcode, condition and register, the opcode table and the block's output list.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "arm/cpubase.h"
#include "arm/rabase.h"

namespace kqc {

/// Upper-case mnemonic to opcode.
using tasmopcodetable = std::unordered_map<std::string, TAsmOp>;

/// Reader state of one asm block.
class tasmreader : public tbaseasmreader {
  public:
    tasmreader() = default;

    bool first_token = true; ///< the next word stands at a line start
    bool opcodes_built = false;
    TAsmList* out_list = nullptr; ///< the block's items; handed to the caller at the end
    char current_char = 0;
    std::string pattern; ///< text of the current token, at most 255 characters
    TAsmOp current_opcode = A_NONE;
    TRegister current_register = 0;
    TAsmCond current_condition = C_None;
    std::unique_ptr<tasmopcodetable> opcode_table;
};

} // namespace kqc
