// Tests of the generic code generator's sequences as the ARM code generator emits them: register
// requests through the routine's allocators, run-time helper calls and bit-field accesses,
// written by the ARM writer and checked with FileCheck patterns.
#include "codegen/cgobj.h"

#include <gtest/gtest.h>

#include "arm/cpupara.h"
#include "codegen/paramgr.h"
#include "codegen/rgobj.h"
#include "codegen/tgobj.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "tests/unit/codegen/routine_fixture.h"

namespace kqc {
namespace {

using codegentest::cpu_reg;

class CgobjArmTest : public codegentest::RoutineTest {
  protected:
    void SetUp() override {
        RoutineTest::SetUp();
        current_settings.local_switches.include(cs_check_range);
    }
    static treference frame(int32_t offset) {
        treference ref;
        reset_reference_base(ref, cpu_reg(11), offset);
        return ref;
    }
    /// A bit field of `len` bits at `start` of the memory r4 points at (bit-index register r5
    /// when `by_index`), aligned as bit-packed elements of that length are.
    static tsubsetreference packed(uint8_t start, uint8_t len, bool by_index = false) {
        tsubsetreference sref;
        reset_reference_base(sref.ref, cpu_reg(4), 0);
        sref.ref.alignment = static_cast<uint8_t>(bitpacked_access_size(len));
        sref.start_bit = start;
        sref.bit_length = len;
        if (by_index) sref.bit_index_register = cpu_reg(5);
        return sref;
    }
    /// Allocates the registers, then checks the text and that it assembles.
    void expect_code(const std::string& patterns) {
        allocate_registers();
        EXPECT_EQ(check(patterns), "");
        EXPECT_EQ(assembles(), "");
    }
};

TEST_F(CgobjArmTest, RegistersComeFromTheRoutinesAllocators) {
    EXPECT_TRUE(register_use_hook);
    EXPECT_EQ(register_use_hook.object, static_cast<tcg*>(cg));
    EXPECT_FALSE(cg->class_has_registers(R_INTREGISTER));
    const TRegister r = cg->get_int_register(code(), OS_8);
    EXPECT_EQ(get_register_type(r), R_INTREGISTER);
    EXPECT_EQ(get_subregister(r), R_SUBNONE);
    EXPECT_TRUE(cg->class_has_registers(R_INTREGISTER));
    // No address allocator on ARM: address registers are integer registers.
    EXPECT_EQ(get_register_type(cg->get_address_register(code())), R_INTREGISTER);
    EXPECT_EQ(get_register_type(cg->get_fpu_register(code(), OS_F64)), R_FPUREGISTER);
    // The sub-register never changes on ARM: resizing appends nothing.
    const int32_t before = code().count();
    EXPECT_EQ(cg->resize_register(code(), r, OS_32), r);
    EXPECT_EQ(code().count(), before);
}

TEST_F(CgobjArmTest, ShortStringAssignment) {
    cg->copy_shortstring(code(), frame(-20), frame(-40), 10);
    // The addresses are computed straight into the parameter registers: destination first.
    expect_code("CHECK: r2,r11,#40\n"
                "CHECK: r1,r11,#20\n"
                "CHECK: mov r0,#10\n"
                "CHECK-NEXT: bl ZVK_SHORTSTR_ASSIGN\n");
}

TEST_F(CgobjArmTest, NilObjectPointerStopsWithRuntimeError210) {
    cg->call_error_handler(code(), cpu_reg(4));
    expect_code("CHECK: cmp r4,#0\n"
                "CHECK-NEXT: bne [[L:\\.Lj[0-9]+]]\n"
                "CHECK-NEXT: mov r0,#210\n"
                "CHECK-NEXT: bl ZVK_HANDLEERROR\n"
                "CHECK-NEXT: [[L]]:\n");
}

TEST_F(CgobjArmTest, OneBitElementByIndexRegister) {
    cg->load_subsetref_to_reg(code(), OS_8, OS_8, packed(0, 1, true), cpu_reg(0));
    expect_code("CHECK: ldrb r0,[r4]\n"
                "CHECK-NEXT: mov r0,r0,lsr r5\n"
                "CHECK-NEXT: and r0,r0,#1\n");
}

TEST_F(CgobjArmTest, StraddlingFieldIsReadFromTwoWords) {
    cg->load_subsetref_to_reg(code(), OS_8, OS_32, packed(14, 3), cpu_reg(0));
    // The reference is aligned to the halfwords it reads: one transfer each.
    expect_code("CHECK: ldrh [[V:r[0-9]+]],[r4]\n"
                "CHECK-NEXT: ldrh [[W:r[0-9]+]],[r4, #2]\n"
                "CHECK-NEXT: mov [[V]],[[V]],lsr #14\n"
                "CHECK-NEXT: mov [[W]],[[W]],lsl #2\n"
                "CHECK-NEXT: and [[W]],[[W]],#7\n"
                "CHECK-NEXT: orr [[V]],[[V]],[[W]]\n");
}

TEST_F(CgobjArmTest, FieldStoreOfAllOnesNeedsNoSource) {
    cg->store_const_to_subsetref(code(), OS_8, 7, packed(2, 3));
    expect_code("CHECK: ldrh [[V:r[0-9]+]],[r4]\n"
                "CHECK-NEXT: orr [[V]],[[V]],#28\n"
                "CHECK-NEXT: strh [[V]],[r4]\n"
                "CHECK-NOT: and\n");
}

} // namespace
} // namespace kqc
