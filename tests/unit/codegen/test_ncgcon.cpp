// Tests of the generic constant code generators' data: reals shared by kind, value, sign and
// word order; the ansistring layout and the nil empty string; short strings cut at 255; GUIDs
// behind an alignment item; comp constants outside the 64-bit range refused.
#include "codegen/ncgcon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "asmout/aasmdata.h"
#include "infra/globals.h"
#include "symbols/symdef.h"
#include "tests/unit/codegen/routine_fixture.h"
#include "tests/unit/message_capture.h"

namespace kqc {
namespace {

// Runs the constant nodes' code generators one node at a time, on nodes built on the stack with
// their fields set by hand, with no parser or type check before them. A generated node answers in
// its location, and its data lands in the module's typed-constant list, which the tests render as
// text or walk item by item. That list keeps growing within a test, so sharing is judged by
// comparing symbol pointers: two nodes with the same constant must return the same label. The
// current settings take part too, since they decide how a real is laid out.
class ConstantData : public codegentest::RoutineTest {
  protected:
    TAsmList& consts() { return *current_asmdata->asm_lists[al_typedconsts]; }
    std::string consts_text() { return armtest::render(consts()); }
    /// The data label a real constant of `def` and `value` gets.
    TAsmSymbol* real_label(tdef* def, double value) {
        // A fresh node is built on each call, so equal labels from two calls come from sharing in
        // the module's data and not from something a node remembered.
        tcgrealconstnode node;
        node.nodetype = realconstn;
        node.resultdef = def;
        node.value_real = value;
        node.generate_code();
        EXPECT_EQ(node.location.loc, LOC_CREFERENCE);
        return node.location.reference.symbol;
    }
    // Long and wide strings have no definition here and give null, so callers that use the result
    // unchecked must ask for a short or ansi string.
    std::unique_ptr<tstringdef> string_def(tstringtype st, int32_t len) {
        switch (st) {
        case st_shortstring:
            return std::unique_ptr<tstringdef>(tstringdef::create_short(len));
        case st_ansistring:
            return std::unique_ptr<tstringdef>(tstringdef::create_ansi(len));
        case st_longstring:
        case st_widestring:
            break;
        }
        return nullptr;
    }
};

TEST_F(ConstantData, RealsAreSharedByKindValueAndSign) {
    tfloatdef dbl(s64real), sgl(s32real);
    // The floating-point type and the emulation switch are fixed before the first label is made,
    // because the word order of a double depends on them and is part of what makes two constants
    // equal.
    current_settings.fpu_type = fpu_fpa;
    current_settings.module_switches.exclude(cs_fp_emulation);
    TAsmSymbol* one_and_half = real_label(&dbl, 1.5);
    EXPECT_EQ(real_label(&dbl, 1.5), one_and_half);
    EXPECT_NE(real_label(&sgl, 1.5), one_and_half);
    TAsmSymbol* zero = real_label(&dbl, 0.0);
    // In C++ -0.0 == 0.0 is true, so a lookup that compared values alone would hand back the label
    // of zero. Asking for 0.0 again afterwards shows that the negative zero did not take its
    // place.
    EXPECT_NE(real_label(&dbl, -0.0), zero);
    EXPECT_EQ(real_label(&dbl, 0.0), zero);
    // FPA doubles keep their words swapped; emulated ones do not, and the two never share.
    current_settings.module_switches.include(cs_fp_emulation);
    EXPECT_NE(real_label(&dbl, 1.5), one_and_half);
}

TEST_F(ConstantData, CompOutsideTheInt64RangeIsAnErrorWithoutData) {
    tfloatdef comp(s64comp);
    const int32_t before = consts().count();
    // The first value is 2 to the 63rd, one more than the largest int64, and -1e19 lies below the
    // smallest. NaN is there because it compares false with both bounds, so a test of the form
    // "below or above" would let it through.
    for (const double value : {9223372036854775808.0, -1e19, std::nan("")}) {
        // Cleared for each value, so that a message left by the one before cannot satisfy the
        // check.
        unittest::clear_shown();
        real_label(&comp, value);
        EXPECT_TRUE(unittest::was_shown("range check error while evaluating constants")) << value;
    }
    // Each made its section and label, but no comp item.
    EXPECT_EQ(consts_text().find(".quad"), std::string::npos);
    EXPECT_GT(consts().count(), before);
    unittest::clear_shown();
    // The lower bound itself, minus 2 to the 63rd, is exact as a double and still fits, so it must
    // pass without a message.
    real_label(&comp, -9223372036854775808.0);
    EXPECT_FALSE(unittest::was_shown("range check error"));
}

// The node's symbol labels a pointer cell that holds the address of L1. L1 stands after the two
// longs -1 and 3, directly at the characters, so the length of "abc" is found just before the text
// the pointer leads to. The text ends in a zero byte that the length does not count.
TEST_F(ConstantData, AnAnsistringPointsPastItsHeader) {
    auto def = string_def(st_ansistring, -1);
    tcgstringconstnode node;
    node.nodetype = stringconstn;
    node.resultdef = def.get();
    node.cst_type = cst_ansistring;
    node.value_str = "abc";
    node.len = 3;
    node.generate_code();
    ASSERT_EQ(node.location.loc, LOC_CREFERENCE);
    // The name is spliced into the patterns, which ties the pointer cell to the very symbol the
    // node returned rather than to some label in the list.
    const std::string l2 = node.location.reference.symbol->name();
    EXPECT_EQ(asmtest::file_check(
                  consts_text(), "CHECK: .section .rodata\n"
                                 "CHECK: {{_Ld[0-9]+}}:\n"
                                 "CHECK-NEXT: .globl " + l2 + "\n"
                                 "CHECK-NEXT: " + l2 + ":\n"
                                 "CHECK-NEXT: .long [[L1:.*_Ld[0-9]+]]\n"
                                 "CHECK-NEXT: .long -1,3\n"
                                 "CHECK-NEXT: .globl [[L1]]\n"
                                 "CHECK-NEXT: [[L1]]:\n"
                                 "CHECK-NEXT: .ascii \"abc\\000\"\n"),
              "");
    // The same text again is the same constant.
    tcgstringconstnode again;
    again.nodetype = stringconstn;
    again.resultdef = def.get();
    again.cst_type = cst_ansistring;
    again.value_str = "abc";
    again.len = 3;
    again.generate_code();
    EXPECT_EQ(again.location.reference.symbol, node.location.reference.symbol);
    // The empty one is nil.
    tcgstringconstnode empty;
    // Neither text nor length is set. The result is the constant 0 in place of a reference, so
    // code using an ansistring node must be ready for both kinds of location.
    empty.nodetype = stringconstn;
    empty.resultdef = def.get();
    empty.cst_type = cst_ansistring;
    empty.generate_code();
    EXPECT_EQ(empty.location.loc, LOC_CONSTANT);
    EXPECT_EQ(empty.location.value64, 0);
}

TEST_F(ConstantData, AShortStringConstantIsCutAt255) {
    auto def = string_def(st_shortstring, 255);
    tcgstringconstnode node;
    node.nodetype = stringconstn;
    node.resultdef = def.get();
    node.cst_type = cst_shortstring;
    node.value_str = std::string(300, 'x');
    node.len = 300;
    node.generate_code();
    const tai* last = static_cast<const tai*>(consts().last());
    ASSERT_EQ(last->typ, ait_string);
    const std::string& data = static_cast<const tai_string*>(last)->str;
    // 257 is one length byte, the 255 characters kept of the 300, and a closing zero byte.
    ASSERT_EQ(data.size(), 257u);
    // Plain char may be signed, in which case the length byte 255 would read as -1; the cast keeps
    // the comparison right.
    EXPECT_EQ(static_cast<uint8_t>(data[0]), 255);
    EXPECT_EQ(data.back(), '\0');
}

TEST_F(ConstantData, AGuidHasAnAlignmentItemAndNoSection) {
    tcgguidconstnode node;
    node.nodetype = guidconstn;
    // The writer prints decimal: 0x12345678 is 305419896, 0x9ABC is 39612 and 0xDEF0 is 57072. Of
    // the eight trailing bytes the patterns look at the first.
    node.value = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    node.generate_code();
    EXPECT_EQ(asmtest::file_check(consts_text(), "CHECK-NOT: .section\n"
                                                          "CHECK: .balign\n"
                                                          "CHECK-NEXT: .globl\n"
                                                          "CHECK-NEXT: {{.*_Ld[0-9]+}}:\n"
                                                          "CHECK-NEXT: .long 305419896\n"
                                                          "CHECK-NEXT: .short 39612\n"
                                                          "CHECK-NEXT: .short 57072\n"
                                                          "CHECK-NEXT: .byte 1\n"),
              "");
}

} // namespace
} // namespace kqc
