// Tests of the ARM instruction lines: the text printed for every operand shape, the faults the
// writer refuses, the lines assembled by the GNU assembler and disassembled again, and the
// registration of the ARM GNU assembler.
#include "arm/agarmgas.h"

#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "../asm_check.h"
#include "infra/runerror.h"
#include "tests/unit/arm/arm_fixture.h"

namespace kqc {

namespace {

using armtest::freg;
using armtest::ireg;
using armtest::regs;

/// A reference [base, #offset] with the given write-back mode.
treference mem(TRegister base, int32_t offset = 0, taddressmode mode = AM_OFFSET) {
    // A case sets just the fields it tests, and reset_reference supplies the rest. A base of 0
    // means no base register: mem(0, -12) with a symbol prints "ext-12", without brackets.
    treference r;
    reset_reference(r);
    r.base = base;
    r.offset = offset;
    r.address_mode = mode;
    return r;
}

/// A reference [base, +/-index, shift #amount].
treference indexed(TRegister base, TRegister index, int8_t sign = 1, tshiftmode shift = SM_None,
                   uint8_t amount = 0, taddressmode mode = AM_OFFSET) {
    // The offset stays 0 because the writer prints either an index or an offset, not both. The
    // sign is kept apart from the register, so -1 with r3 prints as "-r3".
    treference r = mem(base, 0, mode);
    r.index = index;
    r.index_sign = sign;
    r.shift_mode = shift;
    r.shift_amount = amount;
    return r;
}

/// The base of a load/store multiple as the code generator keeps it: in the index field.
treference block_base(TRegister base, bool write_back) {
    // The base field stays unset and the register goes into the index. Pre-indexed mode is what
    // makes the writer put "!" after the register, so r13 prints as "r13!" with write-back and as
    // "r13" without.
    treference r;
    reset_reference(r);
    r.index = base;
    r.address_mode = write_back ? AM_PREINDEXED : AM_OFFSET;
    return r;
}

/// An instruction of opcode `op` whose operands are loaded one by one (as the inline
/// assembler does).
taicpu* with_operands(TAsmOp op, const std::function<void(taicpu&)>& load, uint8_t count) {
    // The count is set by hand before the loader runs and is not compared with what the loader
    // stores. The fault cases rely on this to claim operands they never fill. The caller owns the
    // returned instruction.
    auto* p = taicpu::create_op_none(op);
    p->ops = count;
    load(*p);
    return p;
}

// Fixture that holds the symbols and the shared table of instructions. One test compares the
// printed lines of that table, another assembles them and compares the disassembly, so one entry
// serves both.
class ArmGasWriter : public armtest::DiagnosticsTest {
  protected:
    // Must stay declared before the two symbols: members are initialised in order of declaration,
    // and both symbols are given the address of this dictionary.
    TFPHashObjectList dict{true};
    TAsmSymbol* ext = new TAsmSymbol(&dict, "ext", AB_EXTERNAL, AT_FUNCTION);
    TAsmSymbol* pool = new TAsmSymbol(&dict, ".Lpool", AB_LOCAL, AT_LABEL);

    // One instruction with its two expected readings. The owning pointer makes a case movable but
    // not copyable, so loops over the table take it by reference.
    struct Case {
        std::unique_ptr<taicpu> instr;
        std::string line;   ///< what the writer prints
        std::string disasm; ///< objdump's reading of it; empty: not assembled
    };

    // Builds a fresh table on each call. An entry with a disassembly must assemble to exactly one
    // 4-byte word, because the assembling test takes the pool's address as 4 times the number of
    // such entries. An entry of two words would shift the pool and each later comparison.
    std::vector<Case> cases() {
        std::vector<Case> c;
        // Takes ownership of the raw pointer at once, so the create calls below need no clean-up
        // of their own.
        auto add = [&](taicpu* p, std::string line, std::string disasm) {
            c.push_back({std::unique_ptr<taicpu>(p), std::move(line), std::move(disasm)});
        };
        // A pool label based on r15 prints as the bare label, because the assembler works out the
        // pc-relative offset itself.
        treference literal = mem(ireg(15));
        literal.symbol = pool;
        // The same without any base register. The offset 4 selects the second word of the pool,
        // which is why the assembling test emits two words behind the label.
        treference literal_no_base;
        reset_reference(literal_no_base);
        literal_no_base.symbol = pool;
        literal_no_base.offset = 4;

        // Registers and constants.
        add(taicpu::create_op_reg_reg(A_MOV, ireg(0), ireg(1)), "\tmov\tr0,r1", "mov\tr0, r1");
        // The writer prints plain numbers, r15 and r14 rather than pc and lr. The disassembly uses
        // the same form because objdump is run with reg-names-raw.
        add(taicpu::create_op_reg_reg(A_MOV, ireg(15), ireg(14)), "\tmov\tr15,r14",
            "mov\tr15, r14");
        // -1 does not fit the rotated 8-bit immediate of MOV. The assembler therefore encodes the
        // complement, MVN of 0, and the disassembly differs from the printed line.
        add(taicpu::create_op_reg_const(A_MOV, ireg(0), -1), "\tmov\tr0,#-1", "mvn\tr0, #0");
        add(taicpu::create_op_reg_const(A_CMP, ireg(1), 255), "\tcmp\tr1,#255", "cmp\tr1, #255");
        add(taicpu::create_op_reg_reg_reg(A_ADD, ireg(0), ireg(1), ireg(2)), "\tadd\tr0,r1,r2",
            "add\tr0, r1, r2");
        add(taicpu::create_op_reg_reg_const(A_SUB, ireg(0), ireg(1), 7), "\tsub\tr0,r1,#7",
            "sub\tr0, r1, #7");
        add(taicpu::create_op_reg_reg_reg_reg(A_UMULL, ireg(0), ireg(1), ireg(2), ireg(3)),
            "\tumull\tr0,r1,r2,r3", "umull\tr0, r1, r2, r3");
        add(with_operands(
                A_BX, [](taicpu& p) { p.load_reg(0, ireg(14)); }, 1),
            "\tbx\tr14", "bx\tr14");
        // Constants print in decimal, so 0x900001 becomes 9437185. Objdump shows the same value in
        // hexadecimal under the newer name svc.
        add(with_operands(
                A_SWI, [](taicpu& p) { p.load_const(0, 0x900001); }, 1),
            "\tswi\t#9437185", "svc\t0x00900001");
        // Conditions come before postfixes.
        add(taicpu::create_op_reg_reg(A_MOV, ireg(2), ireg(3))
                ->with_condition(C_NE)
                ->with_postfix(PF_S),
            "\tmovnes\tr2,r3", "movsne\tr2, r3");

        // Shifter operands.
        add(taicpu::create_op_reg_reg_shifterop(A_MOV, ireg(0), ireg(1), {SM_LSL, ireg(2), 0}),
            "\tmov\tr0,r1,lsl r2", "lsl\tr0, r1, r2");
        // With the shift register left at 0 the amount is printed, "asr #31". The case above sets
        // the register instead and prints "lsl r2".
        add(taicpu::create_op_reg_reg_reg_shifterop(A_ADD, ireg(0), ireg(1), ireg(2),
                                                    {SM_ASR, 0, 31}),
            "\tadd\tr0,r1,r2,asr #31", "add\tr0, r1, r2, asr #31");
        // RRX shifts by exactly one bit and has no amount, so nothing may follow the shift name.
        add(taicpu::create_op_reg_reg_shifterop(A_MOV, ireg(0), ireg(1), {SM_RRX, 0, 0})
                ->with_postfix(PF_S),
            "\tmovs\tr0,r1,rrx", "rrxs\tr0, r1");
        // A left shift by 0 is the encoding of an unshifted register. The writer still prints it,
        // but the disassembly shows a plain mov.
        add(taicpu::create_op_reg_reg_shifterop(A_MOV, ireg(0), ireg(1), {SM_LSL, 0, 0}),
            "\tmov\tr0,r1,lsl #0", "mov\tr0, r1");

        // References.
        add(taicpu::create_op_reg_ref(A_LDR, ireg(0), mem(ireg(1))), "\tldr\tr0,[r1]",
            "ldr\tr0, [r1]");
        add(taicpu::create_op_reg_ref(A_LDR, ireg(0), mem(ireg(1), 4)), "\tldr\tr0,[r1, #4]",
            "ldr\tr0, [r1, #4]");
        add(taicpu::create_op_reg_ref(A_LDR, ireg(0), mem(ireg(11), -40)), "\tldr\tr0,[r11, #-40]",
            "ldr\tr0, [r11, #-40]");
        // The minus comes from the index sign of -1, not from a negative offset.
        add(taicpu::create_op_reg_ref(A_LDR, ireg(0), indexed(ireg(2), ireg(3), -1)),
            "\tldr\tr0,[r2, -r3]", "ldr\tr0, [r2, -r3]");
        add(taicpu::create_op_reg_ref(A_STR, ireg(0), indexed(ireg(2), ireg(3), 1, SM_LSL, 2)),
            "\tstr\tr0,[r2, r3, lsl #2]", "str\tr0, [r2, r3, lsl #2]");
        // A store to r13 with a pre-decrement of 4 and write-back is a one-register push, and
        // objdump prints it under that alias.
        add(taicpu::create_op_reg_ref(A_STR, ireg(4), mem(ireg(13), -4, AM_PREINDEXED)),
            "\tstr\tr4,[r13, #-4]!", "push\t{r4}");
        // In post-indexed mode the bracket closes after the base and the offset follows it, since
        // the access uses the unchanged base and the register is updated afterwards.
        add(taicpu::create_op_reg_ref(A_LDR, ireg(0), mem(ireg(1), 4, AM_POSTINDEXED)),
            "\tldr\tr0,[r1], #4", "ldr\tr0, [r1], #4");
        add(taicpu::create_op_reg_ref(A_LDR, ireg(0),
                                      indexed(ireg(1), ireg(2), 1, SM_None, 0, AM_POSTINDEXED)),
            "\tldr\tr0,[r1], r2", "ldr\tr0, [r1], r2");
        add(taicpu::create_op_reg_ref(A_LDR, ireg(0), mem(ireg(1), 4))->with_postfix(PF_B),
            "\tldrb\tr0,[r1, #4]", "ldrb\tr0, [r1, #4]");
        // The writer uses the older syntax with the condition before the size, "ldreqsh". Objdump
        // prints the unified form "ldrsheq" for the same word.
        add(taicpu::create_op_reg_ref(A_LDR, ireg(0), mem(ireg(1)))
                ->with_condition(C_EQ)
                ->with_postfix(PF_SH),
            "\tldreqsh\tr0,[r1]", "ldrsheq\tr0, [r1]");
        add(taicpu::create_op_reg_ref(A_STR, ireg(0), mem(ireg(1), 2, AM_PREINDEXED))
                ->with_postfix(PF_H),
            "\tstrh\tr0,[r1, #2]!", "strh\tr0, [r1, #2]!");
        // Literal-pool entries: the label alone, based on pc or on nothing.
        add(taicpu::create_op_reg_ref(A_LDR, ireg(0), literal), "\tldr\tr0,.Lpool",
            "ldr\tr0, [pc, #<pool>]");
        // The text in angle brackets is not objdump's own: disassembly() puts it there in place of
        // the pc offset, so the expectation does not change when cases are added before this one.
        add(taicpu::create_op_reg_ref(A_LDR, ireg(1), literal_no_base), "\tldr\tr1,.Lpool+4",
            "ldr\tr1, [pc, #<pool+4>]");

        // Block transfers.
        add(taicpu::create_op_ref_regset(A_STM, block_base(ireg(13), true),
                                         regs({4, 11, 12, 14, 15}))
                ->with_postfix(PF_FD),
            "\tstmfd\tr13!,{r4,r11,r12,r14,r15}", "push\t{r4, r11, r12, r14, r15}");
        // LDMFD on r13 with write-back is a pop, and the condition moves behind the alias:
        // "popeq".
        add(taicpu::create_op_ref_regset(A_LDM, block_base(ireg(13), true), regs({4, 5}))
                ->with_condition(C_EQ)
                ->with_postfix(PF_FD),
            "\tldmeqfd\tr13!,{r4,r5}", "popeq\t{r4, r5}");
        // For a load, the empty ascending stack form means decrement before, hence ldmdb. No
        // write-back was asked for, so no "!" follows r11.
        add(taicpu::create_op_ref_regset(A_LDM, block_base(ireg(11), false), regs({4, 5}))
                ->with_postfix(PF_EA),
            "\tldmea\tr11,{r4,r5}", "ldmdb\tr11, {r4, r5}");
        // The base may also be a plain register operand instead of a reference. It then prints
        // without write-back. Increment after is the default form, which objdump shows as bare
        // "stm".
        add(with_operands(
                A_STM,
                [](taicpu& p) {
                    p.load_reg(0, ireg(0));
                    p.load_regset(1, regs({1, 2}));
                },
                2)
                ->with_postfix(PF_IA),
            "\tstmia\tr0,{r1,r2}", "stm\tr0, {r1, r2}");

        // FPA.
        add(taicpu::create_op_reg_const_ref(A_SFM, freg(4), 4, mem(ireg(11), -40)),
            "\tsfm\tf4,4,[r11, #-40]", "sfm\tf4, 4, [r11, #-40]");
        // The register count of SFM and LFM prints as a bare number, 1 and not #1, unlike other
        // constants.
        add(taicpu::create_op_reg_const_ref(A_LFM, freg(0), 1, mem(ireg(13), 12, AM_POSTINDEXED)),
            "\tlfm\tf0,1,[r13], #12", "lfm\tf0, 1, [r13], #12");
        add(taicpu::create_op_reg_reg(A_MVF, freg(0), freg(1))->with_postfix(PF_D), "\tmvfd\tf0,f1",
            "mvfd\tf0, f1");
        // FPA instructions encode a few small floating-point constants, so the integer 1 given
        // here is read back as #1.0.
        add(taicpu::create_op_reg_reg_const(A_ADF, freg(0), freg(1), 1)->with_postfix(PF_E),
            "\tadfe\tf0,f1,#1", "adfe\tf0, f1, #1.0");
        add(taicpu::create_op_reg_reg(A_FLT, freg(2), ireg(3))->with_postfix(PF_S), "\tflts\tf2,r3",
            "flts\tf2, r3");
        add(taicpu::create_op_reg_ref(A_LDF, freg(0), mem(ireg(1), 8))->with_postfix(PF_D),
            "\tldfd\tf0,[r1, #8]", "ldfd\tf0, [r1, #8]");

        // Symbols: the name, and the offset with its sign.
        add(taicpu::create_op_sym(A_BL, ext), "\tbl\text", "bl\t<ext>");
        add(taicpu::create_op_sym(A_B, ext)->with_condition(C_EQ), "\tbeq\text", "beq\t<ext>");
        add(with_operands(
                A_B, [&](taicpu& p) { p.load_symbol(0, ext, 8); }, 1),
            "\tb\text+8", "b\t<ext+0x8>");
        // Objdump shows the addend as an unsigned 32-bit number, so -8 appears as 0xfffffff8.
        add(with_operands(
                A_BL, [&](taicpu& p) { p.load_symbol(0, ext, -8); }, 1),
            "\tbl\text-8", "bl\t<ext+0xfffffff8>");

        // Shapes only the writer sees.
        add(taicpu::create_op_none(A_MOV), "\tmov", "");
        // An empty register set still prints its braces. The empty disassembly text keeps this
        // line out of the assembled source.
        add(taicpu::create_op_ref_regset(A_STM, block_base(ireg(13), false), regs({})),
            "\tstm\tr13,{}", "");
        // Numbers outside the register name tables fall back to the class name and the number
        // instead of raising an error.
        add(taicpu::create_op_reg_reg(A_MOV, ireg(40), freg(9)), "\tmov\tireg40,freg9", "");
        return c;
    }
};

TEST_F(ArmGasWriter, LinePerOperandShape) {
    // The expected lines start with a tab and have no line end: the newline is added when the line
    // goes to a file, not by this function.
    for (const Case& c : cases())
        EXPECT_EQ(arm_gas_instruction_text(*c.instr), c.line);
}

TEST_F(ArmGasWriter, ReferenceTexts) {
    // No base register, so the symbol stands alone and the offset's own minus sign joins it to the
    // name.
    treference with_sym = mem(0, -12);
    with_sym.symbol = ext;
    const std::vector<std::pair<treference, std::string>> refs = {
        {mem(ireg(0)), "[r0]"},
        {mem(ireg(1), -4), "[r1, #-4]"},
        {mem(ireg(13), -4, AM_PREINDEXED), "[r13, #-4]!"},
        {mem(ireg(0), 4, AM_POSTINDEXED), "[r0], #4"},
        {indexed(ireg(2), ireg(3), 1, SM_LSL, 2), "[r2, r3, lsl #2]"},
        {indexed(ireg(2), ireg(3), -1, SM_ASR, 1, AM_PREINDEXED), "[r2, -r3, asr #1]!"},
        // An index register wins over an offset.
        {[] {
             // Both an index and an offset of 8 are set. The text shows the index alone and the 8
             // is dropped without an error.
             treference r = indexed(ireg(2), ireg(3));
             r.offset = 8;
             return r;
         }(),
         "[r2, r3]"},
        {with_sym, "ext-12"}};
    for (const auto& [ref, text] : refs)
        EXPECT_EQ(arm_gas_reference_text(ref), text);
}

TEST_F(ArmGasWriter, NumbersAndRegistersAtTheirEdges) {
    // Builds a bare operand, so number formatting is tested without an instruction around it.
    const auto constant = [](int32_t v) {
        toper o;
        o.typ = top_const;
        o.val = v;
        return arm_gas_operand_text(o);
    };
    // Covers the step from one digit to two on both sides of zero, and both ends of the range. The
    // lowest value has no positive counterpart in 32 bits, so a conversion that merely negates a
    // signed number would fail on it.
    const std::vector<std::pair<int32_t, std::string>> numbers = {
        {0, "#0"},     {9, "#9"},       {10, "#10"},
        {-1, "#-1"},   {-10, "#-10"},   {2147483647, "#2147483647"},
        {std::numeric_limits<int32_t>::min(), "#-2147483648"}};
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(constant(value), text);

    // The integer registers in the table, the first number past them, another class.
    const std::vector<std::pair<TRegister, std::string>> registers = {
        {ireg(0), "r0"}, {ireg(15), "r15"}, {ireg(16), "ireg16"}, {freg(0), "f0"}};
    // r15 is the last named integer register, so 16 prints as "ireg16". The float register shows
    // that each class has names of its own.
    for (const auto& [r, text] : registers) {
        toper o;
        o.typ = top_reg;
        o.reg = r;
        EXPECT_EQ(arm_gas_operand_text(o), text);
    }

    // The largest offset behind a symbol: an explicit plus sign followed by all ten digits.
    treference with_sym = mem(0, 2147483647);
    with_sym.symbol = ext;
    EXPECT_EQ(arm_gas_reference_text(with_sym), "ext+2147483647");
    EXPECT_EQ(arm_gas_reference_text(mem(ireg(1), std::numeric_limits<int32_t>::min())),
              "[r1, #-2147483648]");
}

TEST_F(ArmGasWriter, FaultsAreInternalErrors) {
    // A symbol is accepted with r15 or with no base, as the pool cases show. Any other base, here
    // r1, must raise an error.
    treference sym_on_r1 = mem(ireg(1));
    sym_on_r1.symbol = ext;
    // Hides the fixture's own Case inside this test. Each entry makes its instruction on demand
    // and names the exact internal error expected.
    struct Case {
        std::function<taicpu*()> make;
        int32_t error;
    };
    const std::vector<Case> cases = {
        {[] {
             // A shift by register and a shift by amount exclude each other, so r2 together with 3
             // is refused.
             return taicpu::create_op_reg_reg_shifterop(A_MOV, ireg(0), ireg(1),
                                                        {SM_LSL, ireg(2), 3});
         },
         200308282},
        {[&] { return taicpu::create_op_reg_ref(A_LDR, ireg(0), sym_on_r1); }, 200309011},
        {[] {
             // The first operand of a block transfer has to be a reference or a register, and a
             // constant is neither.
             return with_operands(
                 A_LDM, [](taicpu& p) { p.load_const(0, 1); }, 1);
         },
         200311292},
        {[] {
             // An SFM with a register in the second slot, where the valid cases carry the register
             // count.
             return with_operands(
                 A_SFM,
                 [](taicpu& p) {
                     p.load_reg(0, freg(4));
                     p.load_reg(1, ireg(1));
                 },
                 2);
         },
         200311292},
        {[] {
             // The slot has been allocated but holds no operand yet. It counts as missing, with
             // the same error as the next case, where no slot was filled at all.
             return with_operands(
                 A_MOV, [](taicpu& p) { p.alloc_operands(1); }, 1);
         },
         2002070604},
        {[] {
             return with_operands(
                 A_MOV, [](taicpu&) {}, 2);
         },
         2002070604},
        // A freed slot before one that still holds a record is missing too.
        {[] {
             return with_operands(
                 A_MOV,
                 [](taicpu& p) {
                     p.load_reg(0, ireg(1));
                     p.load_reg(1, ireg(2));
                     p.free_op(0);
                 },
                 2);
         },
         2002070604}};
    for (const Case& c : cases) {
        // The instruction is built outside the checked call, so only an error raised while writing
        // the text can satisfy the expectation.
        std::unique_ptr<taicpu> p(c.make());
        unittest::expect_internal_error([&] { (void)arm_gas_instruction_text(*p); }, c.error);
    }
}

/// The disassembled instructions of `dump` in order: objdump's text after the code word, with
/// its trailing comment dropped and branch and literal targets made position-independent.
std::vector<std::string> disassembly(const std::string& dump, uint32_t pool_address) {
    // Matches an address, a colon and a code word of exactly eight hex digits, and captures the
    // text after it. Headings and label lines do not match and are skipped.
    static const std::regex line(R"(^\s*[0-9a-f]+:\s+([0-9a-f]{8})\s+(.*)$)");
    // Finds the numeric address before a symbol in angle brackets, so "bl 0 <ext>" is reduced to
    // "bl <ext>".
    static const std::regex target(R"([0-9a-f]+ <)");
    std::vector<std::string> out;
    std::istringstream in(dump);
    std::string s;
    // Counted up by 4 for each instruction instead of being read from the dump. This holds because
    // the code starts at offset 0 and each accepted line is one ARM word.
    uint32_t address = 0;
    while (std::getline(in, s)) {
        std::smatch m;
        if (!std::regex_match(s, m, line)) continue;
        std::string text = m[2];
        if (text.rfind(".word", 0) == 0) break; // the pool after the code
        const auto at = text.find("\t@");
        if (at != std::string::npos) text.erase(at);
        // Cutting off the comment can leave blanks at the end, which would break the exact
        // comparison.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        text = std::regex_replace(text, target, "<");
        // pc reads 8 bytes ahead: name the pool offset instead of the number.
        const std::string pc_rel = "[pc, #";
        const auto p = text.find(pc_rel);
        if (p != std::string::npos) {
            // The number is followed by "]", where stoi stops, so the substring needs no exact
            // end.
            const int32_t off = std::stoi(text.substr(p + pc_rel.size()));
            // For an instruction at 100 with offset 48 and a pool at 152, this gives 100 + 8 + 48
            // - 152 = 4, printed as "<pool+4>". The sum is unsigned and is turned back into a
            // signed distance at the end. A distance of 0 prints no number.
            const int32_t rel = static_cast<int32_t>(address + 8 + off - pool_address);
            text = text.substr(0, p) + pc_rel + "<pool" + (rel ? "+" + std::to_string(rel) : "") +
                   ">]";
        }
        out.push_back(text);
        address += 4;
    }
    return out;
}

TEST_F(ArmGasWriter, LinesAssembleToTheSameInstructions) {
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-objdump");
    std::string text = "\t.text\n";
    std::vector<std::string> expected;
    for (const Case& c : cases()) {
        // The source text and the expected list grow together, so index i means the same
        // instruction in both.
        if (c.disasm.empty()) continue;
        text += arm_gas_instruction_text(*c.instr) + "\n";
        expected.push_back(c.disasm);
    }
    // The label must directly follow the last instruction, because its address is later computed
    // from the instruction count. The second word is the target of the pool reference with offset
    // 4.
    text += ".Lpool:\n\t.long 1\n\t.long 2\n";
    const std::string obj = asmtest::scratch_dir() + "/instr.o";
    const asmtest::ToolRun run = asmtest::assemble_arm(text, obj);
    ASSERT_EQ(run.exit_code, 0) << run.output << text;
    const auto got = disassembly(asmtest::objdump(obj, {"-d", "-M", "reg-names-raw"}),
                                 static_cast<uint32_t>(4 * expected.size()));
    // A fatal check, since the loop below indexes both lists up to the expected size.
    ASSERT_EQ(got.size(), expected.size()) << text;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
}

TEST_F(ArmGasWriter, WriterPrintsThroughTheAssemblerFile) {
    TARMGNUAssembler a(false);
    a.asm_file_name = asmtest::scratch_dir() + "/out.s";
    a.open_asm_file(cut_normal);
    std::unique_ptr<taicpu> mov(taicpu::create_op_reg_reg(A_MOV, ireg(15), ireg(14)));
    a.write_instruction(*mov);
    std::unique_ptr<taicpu> bl(taicpu::create_op_sym(A_BL, ext));
    // Goes through the instruction writer directly instead of the assembler. Both routes must end
    // in the same file, in order of the calls.
    a.instr_writer->write_instruction(*bl);
    // An instruction of the generic class has no ARM text.
    tai_cpu_abstract generic(A_MOV);
    // Three outcomes are told apart: no error is reported by hand, a run-time error must carry
    // code 211, and the exact file comparison below shows that the rejected instruction left no
    // text.
    try {
        a.write_instruction(generic);
        ADD_FAILURE() << "no run-time error";
    } catch (const ERunError& e) {
        EXPECT_EQ(e.code(), 211);
    }
    // The file is closed before it is read, so that text still held in the buffer has been written
    // out.
    a.close_asm_file();
    EXPECT_EQ(asmtest::read_text_file(a.asm_file_name), "\tmov\tr15,r14\n\tbl\text\n");
}

TEST_F(ArmGasWriter, LongLinesAndDerivedClassesReachTheFile) {
    // A name longer than the writer's first line buffer comes out whole, and the short line
    // after it keeps nothing of it.
    const std::string long_name(200, 'x');
    auto* sym = new TAsmSymbol(&dict, long_name, AB_EXTERNAL, AT_FUNCTION);
    treference ref = mem(ireg(15), -8);
    ref.symbol = sym;
    std::unique_ptr<taicpu> ldr(taicpu::create_op_reg_ref(A_LDR, ireg(0), ref));
    EXPECT_EQ(arm_gas_instruction_text(*ldr), "\tldr\tr0," + long_name + "-8");
    // A class derived from the ARM instruction prints as one.
    struct tderived : taicpu {
        using taicpu::taicpu;
    } derived(A_MOV);
    // Loading the operands by hand does not go through a create function, so the operand count is
    // set explicitly afterwards.
    derived.load_reg(0, ireg(1));
    derived.load_reg(1, ireg(2));
    derived.ops = 2;

    TARMGNUAssembler a(false);
    a.asm_file_name = asmtest::scratch_dir() + "/long.s";
    a.open_asm_file(cut_normal);
    // The long line goes first on purpose: if part of it were kept, it would show up in the short
    // line that follows.
    a.write_instruction(*ldr);
    a.write_instruction(derived);
    a.close_asm_file();
    EXPECT_EQ(asmtest::read_text_file(a.asm_file_name),
              "\tldr\tr0," + long_name + "-8\n\tmov\tr1,r2\n");
}

TEST_F(ArmGasWriter, LinesAcrossTheFileBufferComeOutWhole) {
    // Lines go straight into the file's buffer: one that meets the buffer's end, and names of
    // half the buffer and more, reach the file whole and in order.
    constexpr auto buffer = static_cast<size_t>(TExternalAssembler::buffer_size);
    // The symbol gets a numeric suffix below, so real names are slightly longer: buffer / 2 - 1
    // with the suffix "0" is exactly half the buffer.
    for (const size_t length : {size_t{200}, buffer / 2 - 1, buffer / 2, buffer + 100}) {
        // With buffer - 30 bytes already filled, "\tldr\tr0," takes 8 of the remaining 30. Only 22
        // are left for the name, so even the shortest one crosses the buffer's end.
        for (const size_t filled : {size_t{0}, buffer - 30}) {
            SCOPED_TRACE(std::to_string(length) + " after " + std::to_string(filled));
            const std::string name(length, 'x');
            // The suffix keeps the names distinct, since the symbols of every pass go into the
            // same dictionary.
            auto* sym =
                new TAsmSymbol(&dict, name + std::to_string(filled), AB_EXTERNAL, AT_FUNCTION);
            treference ref = mem(ireg(15), 8);
            ref.symbol = sym;
            std::unique_ptr<taicpu> ldr(taicpu::create_op_reg_ref(A_LDR, ireg(0), ref));
            std::unique_ptr<taicpu> mov(taicpu::create_op_reg_reg(A_MOV, ireg(1), ireg(2)));
            TARMGNUAssembler a(false);
            a.asm_file_name = asmtest::scratch_dir() + "/across.s";
            a.open_asm_file(cut_normal);
            const std::string filler(filled, 'y');
            a.write_text(filler);
            a.write_instruction(*ldr);
            a.write_instruction(*mov);
            a.close_asm_file();
            const std::string line = "\tldr\tr0," + sym->name() + "+8\n";
            // The 11 is the length of "\tmov\tr1,r2\n", and the first line already includes its
            // newline. With a length of 200 and no filler the total is 212 + 11 = 223 bytes.
            EXPECT_EQ(a.written_size, static_cast<int32_t>(filled + line.size() + 11));
            EXPECT_EQ(asmtest::read_text_file(a.asm_file_name), filler + line + "\tmov\tr1,r2\n");
        }
    }
}

TEST(ArmGasRegistration, RecordAndClass) {
    agarmgas_init();
    // Fatal, because the next line dereferences the entry. The init call above has to run first to
    // fill it.
    ASSERT_TRUE(assembler_registry[as_gas]);
    const tasminfo& r = *assembler_registry[as_gas];
    EXPECT_EQ(r.id_text, "AS");
    EXPECT_EQ(r.program, "as");
    EXPECT_EQ(r.command, "$ARCH $FPU -meabi=gnu -o $OBJ $ASM");
    EXPECT_LE(r.command.size(), 50u);
    EXPECT_EQ(r.supported_target, system_none);
    EXPECT_EQ(r.flags, (tasmflagset{af_allowdirect, af_needar, af_smartlink_sections}));
    EXPECT_EQ(r.label_prefix, ".L");
    EXPECT_EQ(r.comment, "# ");
    ASSERT_NE(assembler_class_registry[as_gas], nullptr);
    // The registered factory returns the base class, so the cast below is what proves that the ARM
    // assembler was created.
    std::unique_ptr<TAssembler> a = assembler_class_registry[as_gas](false);
    EXPECT_NE(dynamic_cast<TARMGNUAssembler*>(a.get()), nullptr);
}

} // namespace

} // namespace kqc
