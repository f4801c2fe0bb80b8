// Tests of the instruction templates and the encoder of the internal assembler: the table and
// its index, operand classes, row matching with the postfix rules, the messages of instructions
// without a row or without an encoding, and move words byte for byte against the GNU assembler.
#include "arm/aasmcpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../asm_check.h"
#include "asmout/objmodel.h"
#include "tests/unit/arm/arm_fixture.h"

namespace kqc {
namespace {

using armtest::freg;
using armtest::ireg;

/// An object data with a code section to encode into, and diagnostics captured.
class Templates : public armtest::DiagnosticsTest {
  protected:
    // The section made here is the one `encode` writes to through `data.current_section`. It has
    // to exist before either pass runs.
    void SetUp() override {
        armtest::DiagnosticsTest::SetUp();
        data.create_section("code", 4, {oso_Data}, true);
    }

    /// Both passes of the internal assembler over one instruction; the bytes it wrote.
    std::vector<uint8_t> encode(taicpu& instr) {
        // Several instructions may be encoded into the same section, so the size beforehand marks
        // where this one's bytes begin.
        const int32_t before = data.current_section->size;
        const int32_t size = instr.pass1(data);
        // A size of 0 means `pass1` refused the instruction; the caller gets an empty vector and
        // the second pass is not run.
        if (size == 0) return {};
        instr.pass2(data);
        std::vector<uint8_t> out(static_cast<size_t>(data.current_section->size - before));
        data.current_section->data->seek(before);
        data.current_section->data->read(out.data(), static_cast<int32_t>(out.size()));
        return out;
    }

    // Joins the bytes with the lowest first, so 01 00 A0 E1 gives 0xE1A00001. Any length other
    // than four gives 0, which no expected word equals.
    static uint32_t word(const std::vector<uint8_t>& b) {
        return b.size() != 4 ? 0
                             : uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
                                   (uint32_t{b[3]} << 24);
    }

    // The reset comes first because it clears the other fields, such as index and symbol, which
    // would otherwise be left undefined.
    static treference reference(TRegister base, int32_t offset) {
        treference ref;
        reset_reference(ref);
        ref.base = base;
        ref.offset = offset;
        return ref;
    }

    TObjData data{"t.o"};
};

TEST_F(Templates, RowsOfAnOpcodeAreContiguousAndIndexedByTheirFirst) {
    // Row 0 is empty; every other row belongs to an opcode and fills only its operands.
    EXPECT_EQ(instruction_templates[0].opcode, A_NONE);
    EXPECT_EQ(instruction_templates[0].ops, 0);
    // Holds the opcodes whose run of rows has ended. With rows MOV, MOV, ADD, MOV, the third row
    // puts MOV in the set and the fourth finds it there and fails.
    std::set<TAsmOp> finished;
    for (int32_t nr = 1; nr < instruction_template_count; ++nr) {
        const tinsentry& row = instruction_templates[nr];
        SCOPED_TRACE("row " + std::to_string(nr) + " " + std::string(arm_mnemonics[row.opcode]));
        EXPECT_NE(row.opcode, A_NONE);
        EXPECT_NE(row.code[0], 0) << "no encoding kind";
        // An assertion, since the loop below starts at `row.ops` and the unused operand types up
        // to `max_operands` must be zero.
        ASSERT_LE(row.ops, max_operands);
        for (std::size_t k = row.ops; k < max_operands; ++k)
            EXPECT_EQ(row.optypes[k], 0u) << "operand " << k;
        // A row that comes back to an opcode after another would never be tried.
        const TAsmOp previous = instruction_templates[nr - 1].opcode;
        if (previous != row.opcode) {
            finished.insert(previous);
            EXPECT_FALSE(finished.contains(row.opcode)) << "rows not contiguous";
        }
    }
    // Drops an index another test may have left behind, so that the one compared here is built
    // from the table now.
    arm_free_instruction_index();
    arm_ensure_instruction_index();
    const tinstruction_index& index = *instruction_table_index;
    // Starts at 1 because row 0 belongs to A_NONE. An opcode without rows must have -1, which is
    // what leads to the "not in table" message; for the others a plain search finds the expected
    // first row.
    for (unsigned op = 1; op < tasmop_count; ++op) {
        const auto* first = std::find_if(
            instruction_templates.begin(), instruction_templates.end(),
            [&](const tinsentry& row) { return row.opcode == static_cast<TAsmOp>(op); });
        EXPECT_EQ(index[op], first == instruction_templates.end()
                                 ? -1
                                 : static_cast<int32_t>(first - instruction_templates.begin()))
            << arm_mnemonics[op];
    }
}

TEST_F(Templates, MemoryOperandClasses) {
    struct Case {
        int32_t offset;
        bool am2;
    };
    for (const Case c : {Case{4097, true}, Case{-4097, true}, Case{4098, false}, Case{0, true}}) {
        SCOPED_TRACE(c.offset);
        std::unique_ptr<taicpu> ldr(taicpu::create_op_reg_ref(A_LDR, ireg(0), reference(ireg(1), c.offset)));
        ldr->compute_operand_types();
        EXPECT_EQ((ldr->oper[1].ot & ot_am2) != 0, c.am2);
        // The flags that describe a memory operand in general are set for every offset; only the
        // `ot_am2` bit depends on its size.
        EXPECT_EQ(ldr->oper[1].ot & 0x00204004, 0x00204004u);
    }
    // Without base and index the address is pc-relative.
    std::unique_ptr<taicpu> lit(taicpu::create_op_reg_ref(A_LDR, ireg(0), reference(0, 8)));
    lit->compute_operand_types();
    // Working out the types changes the operand itself: r15 is written into the reference as base,
    // besides the flag for an address without registers.
    EXPECT_EQ(lit->oper[1].ref->base, ireg(15));
    EXPECT_EQ(lit->oper[1].ot & ot_memory_no_register, ot_memory_no_register);

    std::unique_ptr<taicpu> consts(taicpu::create_op_reg_const(A_MOV, ireg(0), 256));
    // 256 is a single bit and can be made by rotating an eight-bit value. 257 has bits 0 and 8
    // set, which span nine bits, so below it gets the plain 32-bit class.
    consts->compute_operand_types();
    EXPECT_EQ(consts->oper[0].ot, 0x00201804u);
    EXPECT_EQ(consts->oper[1].ot, ot_immediate | ot_shifter_immediate);
    consts->load_const(1, 257);
    // The types are computed again after the operand has changed; the flags of 256 must not
    // remain.
    consts->compute_operand_types();
    EXPECT_EQ(consts->oper[1].ot, ot_immediate | ot_bits32);

    // A register type the ARM classes do not cover is a mistake inside the compiler, so it raises
    // an internal error and not a message to the user.
    std::unique_ptr<taicpu> vector_reg(taicpu::create_op_reg_reg(
        A_MOV, ireg(0), make_register(R_MMXREGISTER, R_SUBNONE, 0)));
    unittest::expect_internal_error([&] { vector_reg->compute_operand_types(); }, 2005090901);
}

TEST_F(Templates, TransferPostfixesFold) {
    std::unique_ptr<taicpu> ldrsh(
        taicpu::create_op_reg_ref(A_LDR, ireg(0), reference(ireg(1), 0))->with_postfix(PF_SH));
    // Folding moves the size from the postfix into the opcode, LDR with SH becoming LDRSH, and
    // clears the postfix so that it cannot be applied twice.
    ldrsh->fold_transfer_postfix();
    EXPECT_EQ(ldrsh->op(), A_LDRSH);
    EXPECT_EQ(ldrsh->postfix, PF_None);
    std::unique_ptr<taicpu> strsb(
        taicpu::create_op_reg_ref(A_STR, ireg(0), reference(ireg(1), 0))->with_postfix(PF_SB));
    // A store has no sign-extending form, so SB is refused here. IA below belongs to multiple
    // transfers and fails with a different number, which keeps the two mistakes apart.
    unittest::expect_internal_error([&] { strsb->fold_transfer_postfix(); }, 2005091003);
    std::unique_ptr<taicpu> ldria(
        taicpu::create_op_reg_ref(A_LDR, ireg(0), reference(ireg(1), 0))->with_postfix(PF_IA));
    unittest::expect_internal_error([&] { ldria->fold_transfer_postfix(); }, 2005091001);
}

TEST_F(Templates, MovesFindTheirRows) {
    arm_ensure_instruction_index();
    // The index gives the first row of the opcode and the search goes on from there: the register
    // form is expected in that row and the immediate form in the next. Reordering the MOV rows
    // breaks this test.
    const int32_t first = (*instruction_table_index)[A_MOV];
    std::unique_ptr<taicpu> reg(taicpu::create_op_reg_reg(A_MOV, ireg(0), ireg(1)));
    ASSERT_TRUE(reg->find_template());
    EXPECT_EQ(reg->template_entry, &instruction_templates[first]);
    std::unique_ptr<taicpu> imm(taicpu::create_op_reg_const(A_MOV, ireg(0), 256));
    ASSERT_TRUE(imm->find_template());
    EXPECT_EQ(imm->template_entry, &instruction_templates[first + 1]);
    // The same text appears in error messages. `immshifter` shows that 256 was classed as a
    // rotatable constant; 0x101 would read `imm32`.
    EXPECT_EQ(imm->operand_signature(), "[mov reg32,immshifter]");
    EXPECT_TRUE(unittest::shown.empty());
}

// An instruction without a row, or whose row has no encoding, is refused once: later passes
// reserve nothing and report nothing more.
TEST_F(Templates, RefusedInstructionsAreReportedOnce) {
    struct Case {
        const char* what;
        std::unique_ptr<taicpu> instr;
        std::string message;
    };
    // A plain array, because a vector built from a braced list would have to copy the entries, and
    // `unique_ptr` cannot be copied.
    Case cases[] = {
        {"no row of the opcode",
         std::unique_ptr<taicpu>(taicpu::create_op_reg_ref(A_LDRBT, ireg(0), reference(ireg(1), 0))),
         "Asm: Opcode ldrbt not in table"}, // 8006
        {"set flags on a move",
         std::unique_ptr<taicpu>(taicpu::create_op_reg_reg(A_MOV, ireg(0), ireg(1))->with_postfix(PF_S)),
         "Asm: [mov reg32,reg32] invalid combination of opcode and operands"}, // 8007
        {"a constant no rotation encodes",
         std::unique_ptr<taicpu>(taicpu::create_op_reg_const(A_MOV, ireg(0), 0x101)),
         "Asm: [mov reg32,imm32] invalid combination of opcode and operands"}, // 8007
        {"a row without an encoding",
         std::unique_ptr<taicpu>(taicpu::create_op_reg_reg_reg(A_ADD, ireg(0), ireg(1), ireg(2))),
         "Asm: [add reg32,reg32,reg32] cannot be encoded by the internal assembler"}, // 8022
        {"a move of FPA registers",
         std::unique_ptr<taicpu>(taicpu::create_op_reg_reg(A_MVF, freg(0), freg(1))),
         "Asm: [mvf fpureg,fpureg] cannot be encoded by the internal assembler"}, // 8022
    };
    // The error count runs on through all cases, so each case must raise it by exactly one,
    // whereas the shown messages are cleared every time.
    int32_t errors = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        EXPECT_EQ(c.instr->pass1(data), 0);
        EXPECT_EQ(unittest::shown, std::vector<std::string>{c.message});
        EXPECT_EQ(error_count(), ++errors);
        // The size -1 records the refusal. The second `pass1` sees it and returns 0 again without
        // a new message, as the unchanged count shows.
        EXPECT_EQ(c.instr->code_size, -1);
        EXPECT_EQ(c.instr->pass1(data), 0);
        EXPECT_EQ(error_count(), errors);
        c.instr->pass2(data);
        // No case may write anything, even though `pass2` is called on the refused instruction, so
        // the shared section stays empty throughout.
        EXPECT_EQ(data.current_section->size, 0);
    }
}

TEST_F(Templates, ShifterFieldTakesTheSmallestRotation) {
    EXPECT_EQ(arm_shifter_immediate_field(0xFF), 0x0FFu);
    // The upper four bits are half the right rotation and the lower eight the value: 0xC01 is 1
    // rotated right by 24, which is 0x100. 0xF40, 0xE10 and 0xD04 give the same constant with
    // larger rotations, so only the smallest matches the assembler's choice.
    EXPECT_EQ(arm_shifter_immediate_field(0x100), 0xC01u);
    EXPECT_EQ(arm_shifter_immediate_field(0x3FC), 0xFFFu);
    EXPECT_EQ(arm_shifter_immediate_field(0xFF000000), 0x4FFu);
    EXPECT_EQ(arm_shifter_immediate_field(0x101), arm_no_shifter_immediate);
    // An instruction without a condition still needs a field, and gets 0xE, "always". Zero would
    // mean EQ.
    EXPECT_EQ(arm_condition_field(C_None), 0xEu);
    EXPECT_EQ(arm_condition_field(C_EQ), 0x0u);
    EXPECT_EQ(arm_condition_field(C_NV), 0xFu);
}

// Every move the encoder writes is the word the GNU assembler makes of the same line.
TEST_F(Templates, MoveWordsEqualGnuAs) {
    KQC_REQUIRE_TOOL("arm-none-eabi-as");
    KQC_REQUIRE_TOOL("arm-none-eabi-objcopy");
    struct Case {
        const char* line;
        std::unique_ptr<taicpu> instr;
    };
    // The line and the instruction of a row must say the same thing, and the order of rows fixes
    // which word each is compared with. Constants with the top bit set appear as negative numbers,
    // -16777216 being 0xFF000000.
    Case cases[] = {
        {"mov r0, r1", std::unique_ptr<taicpu>(taicpu::create_op_reg_reg(A_MOV, ireg(0), ireg(1)))},
        {"mov r0, #256", std::unique_ptr<taicpu>(taicpu::create_op_reg_const(A_MOV, ireg(0), 256))},
        {"moveq r2, #0xff000000",
         std::unique_ptr<taicpu>(taicpu::create_op_reg_const(A_MOV, ireg(2), -16777216)->with_condition(C_EQ))},
        {"mov r5, #0x3fc", std::unique_ptr<taicpu>(taicpu::create_op_reg_const(A_MOV, ireg(5), 0x3FC))},
        {"mov r12, #0xf000000f",
         std::unique_ptr<taicpu>(taicpu::create_op_reg_const(A_MOV, ireg(12), static_cast<int32_t>(0xF000000F)))},
        {"mov r1, #4", std::unique_ptr<taicpu>(taicpu::create_op_reg_const(A_MOV, ireg(1), 4))},
        {"movne pc, lr",
         std::unique_ptr<taicpu>(taicpu::create_op_reg_reg(A_MOV, ireg(15), ireg(14))->with_condition(C_NE))},
        {"mvn r3, r4", std::unique_ptr<taicpu>(taicpu::create_op_reg_reg(A_MVN, ireg(3), ireg(4)))},
        {"mvnge r0, r7",
         std::unique_ptr<taicpu>(taicpu::create_op_reg_reg(A_MVN, ireg(0), ireg(7))->with_condition(C_GE))},
    };
    std::string text = ".text\n";
    for (const Case& c : cases)
        text += std::string("\t") + c.line + "\n";
    const std::string dir = asmtest::scratch_dir();
    asmtest::write_text_file(dir + "/m.s", text);
    const asmtest::ToolRun as_file = asmtest::run_tool(asmtest::find_tool("arm-none-eabi-as"),
                                                       {"-o", dir + "/m.o", dir + "/m.s"});
    ASSERT_EQ(as_file.exit_code, 0) << as_file.output;
    // Extracts the bare bytes of the text section, without object headers, so that row `i` starts
    // at byte 4 * i.
    const asmtest::ToolRun copy = asmtest::run_tool(
        asmtest::find_tool("arm-none-eabi-objcopy"),
        {"-O", "binary", "-j", ".text", dir + "/m.o", dir + "/m.bin"});
    ASSERT_EQ(copy.exit_code, 0) << copy.output;
    const std::string gnu = asmtest::read_text_file(dir + "/m.bin");
    // Checks that every line became exactly one word. Without that, `substr` below could compare
    // the wrong words or run past the end.
    ASSERT_EQ(gnu.size(), 4 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].line);
        const std::vector<uint8_t> ours = encode(*cases[i].instr);
        EXPECT_EQ(std::string(ours.begin(), ours.end()), gnu.substr(4 * i, 4));
    }
    std::unique_ptr<taicpu> plain(taicpu::create_op_reg_reg(A_MOV, ireg(0), ireg(1)));
    // A fixed word checked without the external assembler's output: condition 0xE, MOV,
    // destination r0, source r1. It also goes through `word`, which the loop above does not use.
    EXPECT_EQ(word(encode(*plain)), 0xE1A00001u);
    EXPECT_TRUE(unittest::shown.empty());
}

} // namespace
} // namespace kqc
