// The ARM instruction item `taicpu` with its constructors, shifter and register-set operands and
// spill-usage rules, the ARM alignment item, and the instruction templates with their opcode
// index and the encoder the internal assembler calls (it encodes the register and immediate
// moves; any other instruction is refused with a message).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "arm/cpubase.h"
#include "asmout/aasmtai.h"

namespace kqc {

// Operand-class bits: an operand's class word (`toper::ot`) and a template's use the same bits.
constexpr uint32_t ot_bits8 = 0x00000001;
constexpr uint32_t ot_bits24 = 0x00000002;
constexpr uint32_t ot_bits32 = 0x00000004;
constexpr uint32_t ot_signed = 0x00000100;
constexpr uint32_t ot_shifter_immediate = 0x00000200;
constexpr uint32_t ot_size_mask = 0x000003FF;
constexpr uint32_t ot_shifter = 0x00000800; ///< usable as a shifter operand
constexpr uint32_t ot_register = 0x00001000;
constexpr uint32_t ot_immediate = 0x00002000;
constexpr uint32_t ot_memory = 0x00004000;
constexpr uint32_t ot_reglist = 0x00008000;
constexpr uint32_t ot_am2 = 0x00010000; ///< addressing mode 2: word or byte transfer
constexpr uint32_t ot_am4 = 0x00040000; ///< addressing mode 4: multiple transfer
constexpr uint32_t ot_normal = 0x00200000;
constexpr uint32_t ot_memory_no_register = 0x00604000; ///< memory without base and index
constexpr uint32_t ot_fpu_register = 0x01000000;
constexpr uint32_t ot_vector_register = 0x00201010;

/// The encoding kind of the register and immediate moves, the only one with an encoding.
constexpr uint8_t encoding_kind_move = 0x08;
/// Bit 25 of a data-processing word: the second operand is an immediate.
constexpr uint32_t arm_immediate_flag = 0x02000000;
/// What `arm_shifter_immediate_field` gives for a value no rotation encodes.
constexpr uint32_t arm_no_shifter_immediate = 0xFFFFFFFF;

/// One row of the instruction template table: opcode, operand count, the operand classes,
/// the code bytes (byte 0 is the encoding kind) and the flags word.
struct tinsentry {
    TAsmOp opcode = A_NONE;
    uint8_t ops = 0;
    std::array<uint32_t, max_operands> optypes{};
    std::array<uint8_t, 8> code{};
    uint32_t flags = 0;
};

/// One ARM instruction. Constructors set the operand count and load the operands in order;
/// postfix and condition can be set right after with `with_postfix` / `with_condition`.
class taicpu : public tai_cpu_abstract {
  public:
    /// Opcode `op` without operands (the inline assembler fills them).
    explicit taicpu(TAsmOp op);
    /// Reads the base fields of a stored instruction.
    taicpu(taitype kind, Tcompilerkqufile& file);
    taicpu* clone() const override { return new taicpu(*this); }

    static taicpu* create_op_none(TAsmOp op);
    static taicpu* create_op_reg_reg(TAsmOp op, TRegister r1, TRegister r2);
    static taicpu* create_op_reg_const(TAsmOp op, TRegister r, int32_t value);
    /// Load/store multiple: the address (base register in the index field) and the set.
    static taicpu* create_op_ref_regset(TAsmOp op, const treference& ref,
                                        const tcpuregisterset& set);
    static taicpu* create_op_reg_ref(TAsmOp op, TRegister r, const treference& ref);
    static taicpu* create_op_reg_reg_reg(TAsmOp op, TRegister r1, TRegister r2, TRegister r3);
    /// Long multiplies.
    static taicpu* create_op_reg_reg_reg_reg(TAsmOp op, TRegister r1, TRegister r2, TRegister r3,
                                             TRegister r4);
    static taicpu* create_op_reg_reg_const(TAsmOp op, TRegister r1, TRegister r2, int32_t value);
    /// FPA multiple load/store: first register, count, address.
    static taicpu* create_op_reg_const_ref(TAsmOp op, TRegister r, int32_t count,
                                           const treference& ref);
    static taicpu* create_op_reg_reg_shifterop(TAsmOp op, TRegister r1, TRegister r2,
                                               const tshifterop& so);
    static taicpu* create_op_reg_reg_reg_shifterop(TAsmOp op, TRegister r1, TRegister r2,
                                                   TRegister r3, const tshifterop& so);
    /// A branch to `sym` (a full-address reference, offset 0).
    static taicpu* create_op_sym(TAsmOp op, TAsmSymbol* sym);

    /// Operand n := a copy of `so` (records 0..n are made); reports its shift register to
    /// `register_use_hook`, also when that is none.
    void load_shifterop(int32_t n, const tshifterop& so);
    /// Operand n := a copy of `set`; reports each of r0..r15 in the set, in ascending order.
    void load_regset(int32_t n, const tcpuregisterset& set);

    /// Sets the postfix and returns this instruction.
    taicpu* with_postfix(TOpPostfix pf);
    /// Sets the condition and returns this instruction.
    taicpu* with_condition(TAsmCond cond);

    // ARM operands carry no unit-file data.
    void load_operand(Tcompilerkqufile& file, toper& o) override;
    void write_operand(Tcompilerkqufile& file, toper& o) override;
    void build_operand_deref(toper& o) override;
    void resolve_operand_deref(toper& o) override;

    /// An unconditional two-register `A_MOV` (integer) or `A_MVF` (FPA) whose registers are
    /// equal; the postfix is not looked at.
    bool is_same_register_move(uint8_t regtype) const override;
    /// How operand `opnr` is used, by opcode; internal error 200403151 for opcodes without a
    /// rule (NONE, CDP, LDC, LDM, MCR, STM, SWI).
    topertype spill_operand_usage(int32_t opnr) const override;
    /// An `A_MOV` into pc, whatever its source, postfix or condition.
    bool is_jump_by_destination(TRegister reg) const override;

    /// Internal-assembler passes: the encoded size at the current position (4, or 0 with
    /// message 8006, 8007 or 8022 (no encoding) once), and the encoding.
    int32_t pass1(TObjData& objdata) override;
    void pass2(TObjData& objdata) override;
    /// No template, size not searched, no last offset.
    void reset_encoding() override;
    /// Drops a template marked as valid for one pass only; forgets the last offset.
    void drop_stale_template() override;

    /// The class word of every operand (a reference without base and index gets pc as base).
    /// Internal errors 2005090901 for a register of another type than integer or FPA and
    /// 200402261 for an operand kind without a class.
    void compute_operand_types();
    /// 100 when the row fits, 1 when only sizes are missing, else 0.
    int32_t match_template(const tinsentry& entry) const;
    /// The mnemonic and the operand classes, as "[mov reg32,immshifter]".
    std::string operand_signature() const;
    /// The first fitting row of the opcode; message 8006 for an opcode without rows, 8007
    /// when none fits.
    bool find_template();
    /// A byte, halfword or translated `A_LDR`/`A_STR` becomes its own opcode without postfix
    /// (internal errors 2005091001, 2005091002, 2005091003 for postfixes without one).
    void fold_transfer_postfix();
    /// The word of a move row: condition, opcode bytes, destination, second operand, S bit.
    void encode(TObjData& objdata);
    /// A register's number, or a constant's rotated 12-bit field with the immediate flag
    /// set in `word`; internal error 2005091103 for any other operand.
    uint32_t encode_operand(const toper& o, uint32_t& word) const;

    TAsmOp op() const { return static_cast<TAsmOp>(opcode); }
    TAsmCond cond() const { return static_cast<TAsmCond>(condition); }

    TOpPostfix postfix = PF_None;
    TRoundingMode rounding_mode = RM_None;
    int8_t code_size = 0; ///< 0 not searched, 4 template found, -1 search failed
    int32_t section_offset = 0;
    int32_t last_section_offset = 0;
    const tinsentry* template_entry = nullptr;
};

/// The ARM alignment item; nothing beyond its parent.
class tai_align : public tai_align_abstract {
  public:
    using tai_align_abstract::tai_align_abstract;
    tai_align* clone() const override { return new tai_align(*this); }
};

/// The spill load of the register allocators: `A_LDR` (register, reference) for an integer
/// register, `A_LFM` (register, 1, reference) for an FPA register; internal error 200401041
/// for any other register type.
taicpu* arm_spill_load_instruction(const treference& ref, TRegister reg);
/// The spill store: `A_STR` (register, reference) or `A_SFM` (register, 1, reference); internal
/// error 200401041 for any other register type.
taicpu* arm_spill_store_instruction(TRegister reg, const treference& ref);

/// Windows CE: puts the exception-handler prologue section at the front of the module's
/// `al_start` list and its pdata record into `al_end`.
void arm_emit_eh_prolog();

/// Moves the literal-pool entries that instructions of `code` name out of `literal` into
/// `code`, within reach of their loads: identical constants share one entry, and when too much
/// code follows the first waiting use the pool is placed behind a branch around it (never
/// between a case jump's pc load and its table). What nothing names stays in `literal`.
void arm_insert_literal_pools(TAsmList& code, TAsmList& literal);

extern const taicpuclass taicpu_class;
extern const taialignclass tai_align_class;

/// Unit start-up, after `aasmtai_init`: installs `taicpu` and `tai_align` as the classes
/// instruction and alignment items are made and re-created through.
void aasmcpu_init();

// ---------------------------------------------------------------------------------------------
// Instruction templates and their opcode index

constexpr int32_t instruction_template_count = 108;
/// Row 0 is empty; the rows of one opcode are contiguous and tried in order.
extern const std::array<tinsentry, instruction_template_count> instruction_templates;

/// The 12-bit immediate field (rotation in bits 8-11, 8-bit value) of a shifter constant with
/// the smallest rotation; `arm_no_shifter_immediate` when none encodes it.
uint32_t arm_shifter_immediate_field(uint32_t value);
/// The 4-bit condition field; no condition is always (AL, 14).
uint32_t arm_condition_field(TAsmCond cond);

/// Per opcode, the number of its first template row; -1 when the table has none.
using tinstruction_index = std::array<int32_t, tasmop_count>;

/// Built on first use, freed at shut-down; null in between.
extern std::unique_ptr<tinstruction_index> instruction_table_index;

/// Builds `instruction_table_index` unless it exists.
void arm_ensure_instruction_index();
/// Frees `instruction_table_index` when it exists.
void arm_free_instruction_index();

} // namespace kqc
