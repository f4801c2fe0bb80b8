// Tests of the ARM 64-bit pair arithmetic: carry-propagating additions and subtractions with
// constants and pairs, negation, the checked forms and the flags they leave, and the generic pair
// loads and stores as ARM instructions, written by the ARM writer and FileCheck'ed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arm/cgcpu.h"
#include "symbols/symdef.h"
#include "tests/unit/arm/cg_fixture.h"

namespace kqc {

namespace {

// Builds a whole integer register from its number. The number is also the one printed in the
// expected text, so arm_reg(4) shows up as r4.
constexpr TRegister arm_reg(uint32_t n) {
    return make_register(R_INTREGISTER, R_SUBNONE, n);
}

// The low half comes first, the high half second: r0 holds bits 0 to 31 and r1 bits 32 to 63. The
// expected texts depend on this order, because the carry has to run from the first register to the
// second.
const tregister64 pair01 = make_register_pair(arm_reg(0), arm_reg(1));
const tregister64 pair23 = make_register_pair(arm_reg(2), arm_reg(3));
const tregister64 pair45 = make_register_pair(arm_reg(4), arm_reg(5));

class Cg64ArmTest : public armtest::CodeGenTest {
  protected:
    // Reads the global on each call, so it must already point to a generator when a test body
    // runs.
    tcg64& cg64() { return *code_generator_64; }

    // Reference to offset bytes from a base register, r11 unless the caller names another one.
    static treference frame(int32_t offset, uint32_t base = 11) {
        treference r;
        reset_reference_base(r, arm_reg(base), offset);
        return r;
    }
};

// ---------------------------------------------------------------------------------------------
// Constants

struct ConstCase {
    const char* name;
    topcg op;
    // Split by the generator: the low 32 bits go with the first register of the pair, the high 32
    // bits with the second.
    int64_t value;
    std::string patterns;
};
/// Rows print as their name, which keeps the listed test names short and stable.
void PrintTo(const ConstCase& c, std::ostream* os) { *os << c.name; }

class Cg64ArmConst : public Cg64ArmTest, public ::testing::WithParamInterface<ConstCase> {};

TEST_P(Cg64ArmConst, EmitsTheCarryPair) {
    cg64().op64_const_reg(code(), GetParam().op, OS_64, GetParam().value, pair01);
    EXPECT_EQ(check(GetParam().patterns), "");
}

// Each value shows one way of splitting. 0x100000001 gives 1 and 1. 0x12 shifted left by 32 gives
// 0 and 18, and the subs with #0 still has to appear, since it sets the carry that sbc reads.
// 0x0000000F000000F0 gives 240 and 15, and as eor passes no carry, neither half needs the flags.
INSTANTIATE_TEST_SUITE_P(
    Splits, Cg64ArmConst,
    ::testing::Values(
        ConstCase{"add_one_in_each_half", OP_ADD, 0x100000001,
                  "CHECK: adds r0,r0,#1\nCHECK-NEXT: adc r1,r1,#1\n"},
        ConstCase{"sub_high_half_only", OP_SUB, int64_t{0x12} << 32,
                  "CHECK: subs r0,r0,#0\nCHECK-NEXT: sbc r1,r1,#18\n"},
        // 0x101 is no rotated 8-bit value: both halves come from registers loaded before the
        // flag-setting instruction, so the loads cannot come between the carry pair.
        ConstCase{"add_halves_through_registers", OP_ADD, 0x0000010100000101,
                  "CHECK: adds r0,r0,{{[a-z]+[0-9]+}}\n"
                  "CHECK-NEXT: adc r1,r1,{{[a-z]+[0-9]+}}\n"},
        ConstCase{"and_halves_not_immediate", OP_AND, static_cast<int64_t>(0xFFFF0000FFFF0000ull),
                  "CHECK: and r0,r0,{{[a-z]+[0-9]+}}\nCHECK: and r1,r1,{{[a-z]+[0-9]+}}\n"},
        ConstCase{"xor_per_half", OP_XOR, 0x0000000F000000F0,
                  "CHECK: eor r0,r0,#240\nCHECK-NEXT: eor r1,r1,#15\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The constant 3 has a zero high half, yet sbc r3,r1,#0 is required: it takes the borrow out of
// the low half, as when 3 is subtracted from 0x100000000.
TEST_F(Cg64ArmTest, ConstantIntoAnotherPair) {
    cg64().op64_const_reg_reg(code(), OP_SUB, OS_S64, 3, pair01, pair23);
    EXPECT_EQ(check("CHECK: subs r2,r0,#3\nCHECK-NEXT: sbc r3,r1,#0\n"), "");
    EXPECT_EQ(assembles(), "");
}

// ---------------------------------------------------------------------------------------------
// Pairs

TEST_F(Cg64ArmTest, PairArithmetic) {
    // regdst := second op first.
    cg64().op64_reg_reg_reg(code(), OP_ADD, OS_64, pair01, pair23, pair45);
    // Operand order matters here: the result is pair23 - pair01, so r0 and r1 are the right-hand
    // operands.
    cg64().op64_reg_reg_reg(code(), OP_SUB, OS_64, pair01, pair23, pair45);
    cg64().op64_reg_reg(code(), OP_SUB, OS_64, pair01, pair23);
    // Negation is subtraction from zero with a borrow. For 1, rsbs gives 0 - 1 = 0xFFFFFFFF and
    // borrows, then rsc gives 0 - 0 - 1 = 0xFFFFFFFF, which together is -1.
    cg64().op64_reg_reg(code(), OP_NEG, OS_64, pair01, pair23);
    // OR is commutative and has no carry, so the patterns accept the source registers in either
    // order.
    cg64().op64_reg_reg(code(), OP_OR, OS_64, pair01, pair23);
    EXPECT_EQ(check("CHECK: adds r4,r0,r2\n"
                    "CHECK-NEXT: adc r5,r1,r3\n"
                    "CHECK-NEXT: subs r4,r2,r0\n"
                    "CHECK-NEXT: sbc r5,r3,r1\n"
                    "CHECK-NEXT: subs r2,r2,r0\n"
                    "CHECK-NEXT: sbc r3,r3,r1\n"
                    "CHECK-NEXT: rsbs r2,r0,#0\n"
                    "CHECK-NEXT: rsc r3,r1,#0\n"
                    "CHECK-NEXT: orr r2,{{r0,r2|r2,r0}}\n"
                    "CHECK-NEXT: orr r3,{{r1,r3|r3,r1}}\n"),
              "");
    EXPECT_EQ(assembles(), "");
}

TEST_F(Cg64ArmTest, NotComplementsEachHalf) {
    cg64().op64_reg_reg(code(), OP_NOT, OS_64, pair01, pair23);
    EXPECT_EQ(check("CHECK: mvn r2,r0\nCHECK-NEXT: mvn r3,r1\n"), "");
}

// ---------------------------------------------------------------------------------------------
// Checked forms and flags

struct CheckedCase {
    const char* name;
    topcg op;
    TCgSize size;
    bool set_flags;
    // The kind of location the generator must report: LOC_FLAGS when a condition tells of
    // overflow, LOC_VOID when it reports none.
    TCGLoc overflow;
    // Compared only when overflow is LOC_FLAGS; the 0 in the other rows is not looked at.
    TResFlags flags;
    std::string patterns;
};
/// Rows print as their name, which keeps the listed test names short and stable.
void PrintTo(const CheckedCase& c, std::ostream* os) { *os << c.name; }

class Cg64ArmChecked : public Cg64ArmTest, public ::testing::WithParamInterface<CheckedCase> {};

// Runs the register form and then the constant form into the same code list, so a row's patterns
// can cover both sequences in that order. Both forms must report the same overflow location.
TEST_P(Cg64ArmChecked, OverflowLocation) {
    const CheckedCase& c = GetParam();
    tlocation overflow;
    cg64().op64_reg_reg_reg_checked(code(), c.op, c.size, pair01, pair23, pair45, c.set_flags,
                                    overflow);
    EXPECT_EQ(overflow.loc, c.overflow);
    if (c.overflow == LOC_FLAGS) {
        EXPECT_EQ(overflow.flags, c.flags);
    }
    tlocation const_overflow;
    // Computes pair45 := pair01 op 1, so the constant's high half is 0 and the high instruction
    // only passes on the carry or borrow.
    cg64().op64_const_reg_reg_checked(code(), c.op, c.size, 1, pair01, pair45, c.set_flags,
                                      const_overflow);
    EXPECT_EQ(const_overflow.loc, c.overflow);
    if (c.overflow == LOC_FLAGS) {
        EXPECT_EQ(const_overflow.flags, c.flags);
    }
    EXPECT_EQ(check(c.patterns), "");
}

// ARM sets C on a carry but clears it on a borrow, so unsigned addition reports F_CS and unsigned
// subtraction F_CC. For 0 - 1 the low half borrows, the high half computes 0 - 0 - 1 and borrows
// again, and C ends up clear. The signed row still expects adcs but no location, and the AND row
// expects plain instructions although set_flags is true.
INSTANTIATE_TEST_SUITE_P(
    Forms, Cg64ArmChecked,
    ::testing::Values(
        CheckedCase{"unsigned_add_carries", OP_ADD, OS_64, true, LOC_FLAGS, F_CS,
                    "CHECK: adds r4,r0,r2\nCHECK-NEXT: adcs r5,r1,r3\n"
                    "CHECK-NEXT: adds r4,r0,#1\nCHECK-NEXT: adcs r5,r1,#0\n"},
        CheckedCase{"unsigned_sub_borrows", OP_SUB, OS_64, true, LOC_FLAGS, F_CC,
                    "CHECK: subs r4,r2,r0\nCHECK-NEXT: sbcs r5,r3,r1\n"
                    "CHECK-NEXT: subs r4,r0,#1\nCHECK-NEXT: sbcs r5,r1,#0\n"},
        CheckedCase{"signed_add_leaves_the_overflow_flag_to_the_caller", OP_ADD, OS_S64, true,
                    LOC_VOID, 0, "CHECK: adds r4,r0,r2\nCHECK-NEXT: adcs r5,r1,r3\n"},
        CheckedCase{"without_flags", OP_ADD, OS_64, false, LOC_VOID, 0,
                    "CHECK: adds r4,r0,r2\nCHECK-NEXT: adc r5,r1,r3\n"
                    "CHECK-NEXT: adds r4,r0,#1\nCHECK-NEXT: adc r5,r1,#0\n"},
        CheckedCase{"logic_sets_no_flags", OP_AND, OS_64, true, LOC_VOID, 0,
                    "CHECK: and r4,{{r0,r2|r2,r0}}\nCHECK-NEXT: and r5,{{r1,r3|r3,r1}}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cg64ArmTest, SetFlagsNextMakesTheHighHalfSetFlags) {
    // The switch lives in the shared generator object, so it is set for this one operation and
    // cleared straight after. It turns adc into adcs; the low half is adds either way.
    cg->set_flags_next = true;
    cg64().op64_const_reg(code(), OP_ADD, OS_64, 2, pair01);
    cg->set_flags_next = false;
    EXPECT_EQ(check("CHECK: adds r0,r0,#2\nCHECK-NEXT: adcs r1,r1,#0\n"), "");
}

TEST_F(Cg64ArmTest, UnsignedCompareThroughTheBorrowOfASubtraction) {
    // a < b (unsigned 64-bit) exactly when a - b borrows.
    tlocation flags;
    TAsmLabel* less = new_label();
    // The first pair is subtracted from the second, so this computes pair01 - pair23 and a is
    // pair01. With a = 1 and b = 2 both halves borrow, C is clear and bcc is taken.
    cg64().op64_reg_reg_reg_checked(code(), OP_SUB, OS_64, pair23, pair01, pair45, true, flags);
    // Must stop the test on failure, because flags.flags is used for the jump below and has a
    // meaning only for LOC_FLAGS.
    ASSERT_EQ(flags.loc, LOC_FLAGS);
    cg->jump_on_flags(code(), flags.flags, less);
    cg->place_label(code(), less);
    EXPECT_EQ(check("CHECK: subs r4,r0,r2\nCHECK-NEXT: sbcs r5,r1,r3\nCHECK-NEXT: bcc "
                    "[[L:[.A-Za-z0-9_$]+]]\nCHECK-NEXT: [[L]]:\n"),
              "");
    EXPECT_EQ(assembles(), "");
}

TEST_F(Cg64ArmTest, ThreeOperandFormsRefuseNegationAndOperationsWithoutARule) {
    tlocation overflow;
    struct Case {
        topcg op;
        int32_t error;
    };
    // NEG and NOT take a single source and raise one error number, while MUL and SHL raise
    // another. The register form and the constant form must agree on the number for each
    // operation.
    for (const Case& c : {Case{OP_NEG, 200306017}, Case{OP_NOT, 200306017},
                          Case{OP_MUL, 2003083101}, Case{OP_SHL, 2003083101}}) {
        // Adds the operation to failure messages, since all rows share the same two checks.
        SCOPED_TRACE(c.op);
        unittest::expect_internal_error(
            [&] {
                cg64().op64_reg_reg_reg_checked(code(), c.op, OS_64, pair01, pair23, pair45, false,
                                                overflow);
            },
            c.error);
        unittest::expect_internal_error(
            [&] { cg64().op64_const_reg(code(), c.op, OS_64, 1, pair01); }, c.error);
    }
}

// ---------------------------------------------------------------------------------------------
// Pair loads and stores through the ARM code generator

TEST_F(Cg64ArmTest, PairInMemoryLittleEndian) {
    // Little endian puts the low word at the lower address: r4 at -8 and r5 at -8 + 4 = -4.
    cg64().store_reg64_to_ref(code(), pair45, frame(-8));
    // An operation on memory becomes load, add with carry, store. The patterns capture the two
    // scratch registers as LO and HI and require the same ones throughout.
    cg64().op64_const_ref(code(), OP_ADD, OS_64, 1, frame(-8));
    EXPECT_EQ(check("CHECK: str r4,[r11, #-8]\n"
                    "CHECK-NEXT: str r5,[r11, #-4]\n"
                    "CHECK-NEXT: ldr [[LO:[a-z]+[0-9]+]],[r11, #-8]\n"
                    "CHECK-NEXT: ldr [[HI:[a-z]+[0-9]+]],[r11, #-4]\n"
                    "CHECK-NEXT: adds [[LO]],[[LO]],#1\n"
                    "CHECK-NEXT: adc [[HI]],[[HI]],#0\n"
                    "CHECK-NEXT: str [[LO]],[r11, #-8]\n"
                    "CHECK-NEXT: str [[HI]],[r11, #-4]\n"),
              "");
    // Comes after the text check and before assembling, so that the scratch registers have been
    // assigned by the time the assembler reads them.
    allocate_registers();
    EXPECT_EQ(assembles(), "");
}

TEST_F(Cg64ArmTest, PairInMemoryBigEndian) {
    // The byte order is global state. It is changed only while the code is generated and put back
    // before the checks.
    const tendian saved = target_info.endian;
    target_info.endian = endian_big;
    cg64().store_reg64_to_ref(code(), pair45, frame(-8));
    // The base r2 is also the low half of the destination. In big endian the high word is at
    // offset 0 and r3 is loaded first, so r2 is overwritten only by the last load and no copy of
    // the address is needed.
    cg64().load_ref_to_reg64(code(), frame(0, 2), pair23);
    target_info.endian = saved;
    EXPECT_EQ(check("CHECK: str r4,[r11, #-4]\n"
                    "CHECK-NEXT: str r5,[r11, #-8]\n"
                    "CHECK-NEXT: ldr r3,[r2]\n"
                    "CHECK-NEXT: ldr r2,[r2, #4]\n"),
              "");
    EXPECT_EQ(assembles(), "");
}

TEST_F(Cg64ArmTest, LoadingOverTheBaseRegisterReadsTheHighWordFromTheOldAddress) {
    // In little endian the low half r4 is loaded first and is also the base, so the address must
    // be copied beforehand; otherwise the second load would use the loaded data as an address. The
    // escaped bracket in the patterns keeps FileCheck from reading it as part of the variable's
    // own brackets.
    cg64().load_ref_to_reg64(code(), frame(0, 4), pair45);
    EXPECT_EQ(check("CHECK: mov [[A:[a-z]+[0-9]+]],r4\n"
                    "CHECK-NEXT: ldr r4,{{\\[}}[[A]]]\n"
                    "CHECK-NEXT: ldr r5,{{\\[}}[[A]], #4]\n"),
              "");
    allocate_registers();
    EXPECT_EQ(assembles(), "");
}

// ---------------------------------------------------------------------------------------------
// Range checks

TEST_F(Cg64ArmTest, NarrowingInt64ToLongintTestsTheHighWordForZeroOrMinusOne) {
    current_settings.local_switches.include(cs_check_range);
    // The test owns both definitions and frees them once the code has been generated; the text
    // check no longer needs them.
    auto* int64 = new torddef(s64bit, INT64_MIN, INT64_MAX);
    auto* longint = new torddef(s32bit, INT32_MIN, INT32_MAX);
    tlocation value;
    reset_location(value, LOC_REGISTER, OS_S64);
    value.register64 = pair45;
    cg64().range_check64(code(), value, int64, longint);
    tstoreddef::free_instance(int64);
    tstoreddef::free_instance(longint);
    // A value fits in 32 signed bits only if the high word repeats the sign of the low word. For
    // -5, r5 is -1 and r4 is negative, so the last branch skips the error call. With r5 = -1 and
    // r4 = 5 the value is below the range and the call is reached. Any high word other than 0 or
    // -1 goes straight to the first call.
    EXPECT_EQ(check("CHECK: cmp r5,#0\n"
                    "CHECK-NEXT: beq [[POSITIVE:[.A-Za-z0-9_$]+]]\n"
                    "CHECK: {{cmn r5,#1|cmp r5,[a-z]+[0-9]+}}\n"
                    "CHECK-NEXT: beq [[NEGATIVE:[.A-Za-z0-9_$]+]]\n"
                    "CHECK-NEXT: bl ZVK_RANGEERROR\n"
                    "CHECK-NEXT: [[POSITIVE]]:\n"
                    "CHECK: bl ZVK_RANGEERROR\n"
                    "CHECK: b [[DONE:[.A-Za-z0-9_$]+]]\n"
                    "CHECK-NEXT: [[NEGATIVE]]:\n"
                    "CHECK-NEXT: cmp r4,#0\n"
                    "CHECK-NEXT: blt [[LOW_NEGATIVE:[.A-Za-z0-9_$]+]]\n"
                    "CHECK-NEXT: bl ZVK_RANGEERROR\n"
                    "CHECK-NEXT: [[LOW_NEGATIVE]]:\n"
                    "CHECK-NEXT: [[DONE]]:\n"),
              "");
}

} // namespace

} // namespace kqc
