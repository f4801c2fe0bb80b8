// Tests of the in-place append of a char to a short string: a string already in a 256-byte
// temp is extended there, any other is copied into one first, and the capacity check is there
// only when the chain can fill the string.
#include "codegen/ncgopt.h"

#include <gtest/gtest.h>

#include <memory>

#include "asmout/aasmdata.h"
#include "codegen/ncgcon.h"
#include "codegen/tgobj.h"
#include "symbols/symdef.h"
#include "tests/unit/codegen/routine_fixture.h"

namespace kqc {
namespace {

using codegentest::cpu_reg;

/// A node whose value is already at a given location.
struct PlacedNode : tnode {
    void generate_code() override { location = at; }
    tlocation at;
};

class ShortStringAppend : public codegentest::RoutineTest {
  protected:
    /// `left` + 'x', with the chain's maximum length `maxlen`, generated; the code as text.
    std::string append(const tlocation& left, uint8_t maxlen) {
        auto* string_operand = new PlacedNode;
        string_operand->at = left;
        string_operand->resultdef = string_def_.get();
        auto* ch = new tcgordconstnode;
        ch->nodetype = ordconstn;
        ch->resultdef = &char_def_;
        ch->value = 'x';
        tcgaddsstringcharoptnode node;
        node.nodetype = addn;
        node.left = string_operand;
        node.right = ch;
        node.resultdef = string_def_.get();
        node.curmaxlen = maxlen;
        node.generate_code();
        EXPECT_EQ(node.location.reference, node.left->location.reference);
        code().append_list(*current_asmdata->current_asm_list);
        return text();
    }
    tlocation temp_string() {
        tlocation l;
        reset_location(l, LOC_REFERENCE, OS_NO);
        temp_generator->get_temp(code(), 256, tt_normal, l.reference);
        return l;
    }

    std::unique_ptr<tstringdef> string_def_{tstringdef::create_short(255)};
    torddef char_def_{uchar, 0, 255};
};

TEST_F(ShortStringAppend, ATempIsExtendedInPlaceUnlessFull) {
    const tlocation temp = temp_string();
    const std::string length_byte = "[r11, #" + std::to_string(temp.reference.offset) + "]";
    // The char goes to the string's address + 1 + the length.
    const std::string first_char = "r11,#" + std::to_string(-temp.reference.offset - 1);
    append(temp, 255);
    std::string patterns = "CHECK-NOT: ZVK_SHORTSTR_ASSIGN\n";
    patterns += "CHECK: ldrb [[LEN:ireg[0-9]+]]," + length_byte + "\n";
    patterns += "CHECK: cmp [[LEN]],#255\n";
    patterns += "CHECK-NEXT: beq [[FULL:.Lj[0-9]+]]\n";
    patterns += "CHECK: mov [[X:ireg[0-9]+]],#120\n";
    patterns += "CHECK-NEXT: sub [[AT:ireg[0-9]+]]," + first_char + "\n";
    patterns += "CHECK-NEXT: strb [[X]],[[[AT]], [[LEN]]]\n";
    patterns += "CHECK: add [[LEN]],[[LEN]],#1\n";
    patterns += "CHECK: strb [[LEN]]," + length_byte + "\n";
    patterns += "CHECK-NEXT: [[FULL]]:\n";
    EXPECT_EQ(check(patterns), "");
}

TEST_F(ShortStringAppend, AnyOtherStringIsCopiedAndAShortChainNeedsNoCheck) {
    tlocation global;
    reset_location(global, LOC_REFERENCE, OS_NO);
    reset_reference_base(global.reference, cpu_reg(4), 0);
    append(global, 10);
    EXPECT_EQ(check("CHECK: bl ZVK_SHORTSTR_ASSIGN\n"
                    "CHECK: ldrb [[LEN:ireg[0-9]+]],[r11, #{{-?[0-9]+}}]\n"
                    "CHECK-NOT: cmp\n"
                    "CHECK: strb {{ireg[0-9]+}},[{{ireg[0-9]+}}, [[LEN]]]\n"),
              "");
}

} // namespace
} // namespace kqc
