// The ARM reader of assembler blocks in GNU syntax: mnemonics with condition and postfix
// suffixes, the APCS register aliases, registers, immediates, register lists, memory references
// with pre- and post-indexing, shifter operands and Pascal names, one `taicpu` per line. Its
// start-up registers it as the reader of the modes GAS and STANDARD.
#pragma once

#include "arm/raarm.h"
#include "arm/raatt.h"

namespace kqc {

/// The ARM GNU-syntax reader.
class tarmattreader : public tattreader {
  public:
    void parse_instruction() override;
    /// Mnemonic, then an optional condition, then an optional postfix; BEQ-like words of three
    /// letters are conditional branches.
    bool is_opcode(const std::string& word) override;
    /// The generic register names, then the two-letter APCS aliases.
    bool is_register(const std::string& name) override;

    void parse_opcode_and_operands(TARMInstruction& instr);
    void parse_operand(TARMInstruction& instr, TOperand& operand);
    void parse_reference(TOperand& operand);
    /// A shift keyword starts a shifter operand read into `operand`; false (nothing read)
    /// otherwise.
    bool try_shift_keyword(TOperand& operand);
    void parse_shifter_operand(TOperand& operand, tshiftmode mode);
    /// A branch's reference operand becomes the symbol it names.
    void convert_jump_target(TARMInstruction& instr);

    TOpPostfix current_postfix = PF_None;

  private:
    /// 7021 for a block-transfer base or an FPA block-transfer count of a kind the instruction
    /// cannot be written with.
    void check_operand_kinds(const TARMInstruction& instr);
    /// `[`, base, offset part, `]`, write-back.
    void parse_reference_end(TOperand& operand);
    void parse_reference_offset(TOperand& operand);
    void parse_register_list(TOperand& operand);
    void parse_identifier_operand(TARMInstruction& instr, TOperand& operand);
    /// A label as an operand: a branch target symbol, else a reference to it.
    void label_operand(TARMInstruction& instr, TOperand& operand, TAsmLabel* label);
};

/// Unit start-up: registers (`asmmode_arm_gas`, "GAS") and (`asmmode_standard`, "STANDARD"),
/// both read by `tarmattreader`.
void raarmgas_init();

} // namespace kqc
