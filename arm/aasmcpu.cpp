// The ARM instruction item: constructors, the ARM operand kinds, spill-usage rules, encoding
// state, the alignment item, and the opcode index over the instruction templates.
#include "arm/aasmcpu.h"

#include <algorithm>

#include "infra/runerror.h"
#include "infra/verbose.h"
#include "symbols/symtype.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Construction

taicpu::taicpu(TAsmOp op) : tai_cpu_abstract(op) {}

taicpu::taicpu(taitype kind, Tcompilerkqufile& ppufile) : tai_cpu_abstract(kind, ppufile) {}

taicpu* taicpu::create_op_none(TAsmOp op) {
    return new taicpu(op);
}

taicpu* taicpu::create_op_reg_reg(TAsmOp op, TRegister r1, TRegister r2) {
    auto* p = new taicpu(op);
    p->ops = 2;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    return p;
}

taicpu* taicpu::create_op_reg_const(TAsmOp op, TRegister r, int32_t value) {
    auto* p = new taicpu(op);
    p->ops = 2;
    p->load_reg(0, r);
    p->load_const(1, value);
    return p;
}

taicpu* taicpu::create_op_ref_regset(TAsmOp op, const treference& ref, const tcpuregisterset& set) {
    auto* p = new taicpu(op);
    p->ops = 2;
    p->load_ref(0, ref);
    p->load_regset(1, set);
    return p;
}

taicpu* taicpu::create_op_reg_ref(TAsmOp op, TRegister r, const treference& ref) {
    auto* p = new taicpu(op);
    p->ops = 2;
    p->load_reg(0, r);
    p->load_ref(1, ref);
    return p;
}

taicpu* taicpu::create_op_reg_reg_reg(TAsmOp op, TRegister r1, TRegister r2, TRegister r3) {
    auto* p = new taicpu(op);
    p->ops = 3;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    p->load_reg(2, r3);
    return p;
}

taicpu* taicpu::create_op_reg_reg_reg_reg(TAsmOp op, TRegister r1, TRegister r2, TRegister r3,
                                          TRegister r4) {
    auto* p = new taicpu(op);
    p->ops = 4;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    p->load_reg(2, r3);
    p->load_reg(3, r4);
    return p;
}

taicpu* taicpu::create_op_reg_reg_const(TAsmOp op, TRegister r1, TRegister r2, int32_t value) {
    auto* p = new taicpu(op);
    p->ops = 3;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    p->load_const(2, value);
    return p;
}

taicpu* taicpu::create_op_reg_const_ref(TAsmOp op, TRegister r, int32_t count,
                                        const treference& ref) {
    auto* p = new taicpu(op);
    p->ops = 3;
    p->load_reg(0, r);
    p->load_const(1, count);
    p->load_ref(2, ref);
    return p;
}

taicpu* taicpu::create_op_reg_reg_shifterop(TAsmOp op, TRegister r1, TRegister r2,
                                            const tshifterop& so) {
    auto* p = new taicpu(op);
    p->ops = 3;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    p->load_shifterop(2, so);
    return p;
}

taicpu* taicpu::create_op_reg_reg_reg_shifterop(TAsmOp op, TRegister r1, TRegister r2, TRegister r3,
                                                const tshifterop& so) {
    auto* p = new taicpu(op);
    p->ops = 4;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    p->load_reg(2, r3);
    p->load_shifterop(3, so);
    return p;
}

taicpu* taicpu::create_op_sym(TAsmOp op, TAsmSymbol* sym) {
    auto* p = new taicpu(op);
    p->ops = 1;
    p->load_symbol(0, sym, 0);
    return p;
}

// ---------------------------------------------------------------------------------------------
// ARM operand kinds

void taicpu::load_shifterop(int32_t n, const tshifterop& so) {
    toper& o = operand_for(n, top_shifterop);
    if (o.typ != top_shifterop) {
        o.shifterop = new tshifterop;
        o.typ = top_shifterop;
    }
    *o.shifterop = so;
    report_register(so.shift_register);
}

void taicpu::load_regset(int32_t n, const tcpuregisterset& set) {
    toper& o = operand_for(n, top_regset);
    if (o.typ != top_regset) {
        o.regset = new tcpuregisterset;
        o.typ = top_regset;
    }
    *o.regset = set;
    for (unsigned r = 0; r < 16; ++r)
        if (regset_contains(set, r)) report_register(make_register(R_INTREGISTER, R_SUBNONE, r));
}

taicpu* taicpu::with_postfix(TOpPostfix pf) {
    postfix = pf;
    return this;
}

taicpu* taicpu::with_condition(TAsmCond c) {
    condition = c;
    return this;
}

void taicpu::load_operand(Tcompilerkqufile&, toper&) {}
void taicpu::write_operand(Tcompilerkqufile&, toper&) {}
void taicpu::build_operand_deref(toper&) {}
void taicpu::resolve_operand_deref(toper&) {}

// ---------------------------------------------------------------------------------------------
// Register allocator queries

bool taicpu::is_same_register_move(uint8_t regtype) const {
    const bool move = (opcode == A_MOV && regtype == R_INTREGISTER) ||
                      (opcode == A_MVF && regtype == R_FPUREGISTER);
    return move && condition == C_None && ops == 2 && oper[0].typ == top_reg &&
           oper[1].typ == top_reg && oper[0].reg == oper[1].reg;
}

namespace {

/// How an opcode uses its operands when one of them is spilled.
enum tspillrule : uint8_t {
    spill_unset,
    spill_write_first,     ///< operand 0 written, the others read
    spill_read_all,        ///< every operand read
    spill_accumulate_long, ///< operands 0 and 1 read and written, the others read
    spill_multiply_long,   ///< operands 0 and 1 written, the others read
    spill_no_rule,
};

// clang-format off
constexpr auto spill_rules = [] {
    std::array<tspillrule, tasmop_count> t{};
    for (TAsmOp op : {A_ABS, A_ACS, A_ASN, A_ATN, A_ADC, A_ADD, A_ADF, A_AND, A_BIC, A_CLZ,
                      A_COS, A_DVF, A_EOR, A_EXP, A_FDV, A_FLT, A_FIX, A_FML, A_FRD, A_LDRBT,
                      A_LDRB, A_LDR, A_LDRH, A_LDRSB, A_LDRSH, A_LDRT, A_LDF, A_LFM, A_LGN,
                      A_LOG, A_MLA, A_MOV, A_MNF, A_MUF, A_MUL, A_MVF, A_MVN, A_ORR, A_RDF,
                      A_RFS, A_RFC, A_RMF, A_RPW, A_RSB, A_RSC, A_RSF, A_RND, A_POL, A_SBC,
                      A_SIN, A_SQT, A_SUF, A_SUB, A_SWP, A_SWPB, A_TAN})
        t[op] = spill_write_first;
    for (TAsmOp op : {A_B, A_BL, A_BLX, A_BKPT, A_BX, A_CMF, A_CMFE, A_CMN, A_CMP, A_CNF,
                      A_TEQ, A_TST, A_WFS,
                      A_SFM, A_STF, A_STR, A_STRB, A_STRBT, A_STRH, A_STRT})
        t[op] = spill_read_all;
    for (TAsmOp op : {A_SMLAL, A_UMLAL}) t[op] = spill_accumulate_long;
    for (TAsmOp op : {A_SMULL, A_UMULL}) t[op] = spill_multiply_long;
    for (TAsmOp op : {A_NONE, A_CDP, A_LDC, A_LDM, A_MCR, A_STM, A_SWI}) t[op] = spill_no_rule;
    return t;
}();
// clang-format on
static_assert(std::find(spill_rules.begin(), spill_rules.end(), spill_unset) == spill_rules.end(),
              "every opcode needs a spill rule");

} // namespace

topertype taicpu::spill_operand_usage(int32_t opnr) const {
    switch (spill_rules[opcode]) {
    case spill_write_first: return opnr == 0 ? operand_write : operand_read;
    case spill_read_all: return operand_read;
    case spill_accumulate_long: return opnr <= 1 ? operand_readwrite : operand_read;
    case spill_multiply_long: return opnr <= 1 ? operand_write : operand_read;
    case spill_unset:
    case spill_no_rule: break;
    }
    raise_internal_error(200403151);
}

// ---------------------------------------------------------------------------------------------
// Encoding state

int32_t taicpu::pass1(TObjData&) {
    // The encoder arrives with the instruction templates; no internal assembler uses it yet.
    abstract_error();
}

void taicpu::pass2(TObjData&) {
    abstract_error();
}

void taicpu::reset_encoding() {
    template_entry = nullptr;
    code_size = 0;
    last_section_offset = -1;
}

void taicpu::drop_stale_template() {
    // Bit 31 of a template's flags marks a choice that holds for one pass only.
    if (template_entry && (template_entry->flags & 0x80000000u) != 0) {
        template_entry = nullptr;
        code_size = 0;
    }
    last_section_offset = -1;
}

// ---------------------------------------------------------------------------------------------
// Classes

namespace {

/// An instruction read from a unit file. Opcode and condition index the writer's text tables,
/// so values outside them can only come from a damaged file and are refused there.
tai* load_taicpu(taitype kind, Tcompilerkqufile& ppufile) {
    std::unique_ptr<tai> item(create_item_from_unit_file<taicpu>(kind, ppufile));
    const auto& instr = static_cast<const taicpu&>(*item);
    if (instr.opcode >= tasmop_count || instr.condition >= tasmcond_count) kqu_corrupt();
    return item.release();
}

} // namespace

const taicpuclass taicpu_class = {{"taicpu", &load_taicpu}, [](uint8_t op) -> tai_cpu_abstract* {
                                      return new taicpu(static_cast<TAsmOp>(op));
                                  }};

const taialignclass tai_align_class = align_class_of<tai_align>("tai_align");

void aasmcpu_init() {
    cpu_instruction_class = &taicpu_class;
    cpu_align_class = &tai_align_class;
}

// ---------------------------------------------------------------------------------------------
// Opcode index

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
