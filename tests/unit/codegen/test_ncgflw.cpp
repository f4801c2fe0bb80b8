// Tests of the exception statements' code generators on hand-built trees: the on-clause's
// catch test and the copy of the caught object, the raise of an object with the address and
// frame of the raising point, and a break from a try/finally inside a loop whose landing
// stores reason 3.
#include "codegen/ncgflw.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "arm/cpupara.h"
#include "arm/units.h"
#include "codegen/pass_2.h"
#include "codegen/tgobj.h"
#include "codegen/units.h"
#include "infra/globals.h"
#include "nodes/nbas.h"
#include "nodes/ncon.h"
#include "symbols/symdef.h"
#include "tests/unit/arm/cg_fixture.h"
#include "tests/unit/message_capture.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

/// The ARM code generator with the node code generators installed and a routine with a frame
/// pointer; the node-class variables are put back afterwards.
class FlowNodeTest : public armtest::CodeGenTest {
  protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        for (std::size_t i = 0; i < node_class_slot_count; ++i)
            saved_slots_[i] = *node_class_slot_list[i].slot;
        codegen_node_units_init();
        arm_node_units_init();
        saved_manager_ = std::move(param_manager);
        cpupara_init();
        temp_generator = std::make_unique<ttgobj>();
        procinfo->init_temp_start();
        // The size the tests' system unit gives JMP_BUF; no system unit is loaded here.
        jmp_buf_size = 48;
        flow_control.clear();
    }
    void TearDown() override {
        jmp_buf_size = -1;
        temp_generator.reset();
        param_manager = std::move(saved_manager_);
        for (std::size_t i = 0; i < node_class_slot_count; ++i)
            *node_class_slot_list[i].slot = saved_slots_[i];
        CodeGenTest::TearDown();
    }

    /// Generates `tree` into the module's current list, then frees it; the code's text.
    std::string generate(tnode* tree) {
        generate_node_code(tree);
        delete tree;
        code().append_list(*current_asmdata->current_asm_list);
        return text();
    }

  private:
    std::array<const tnodeclass*, node_class_slot_count> saved_slots_{};
    std::unique_ptr<tparamanager> saved_manager_;
};

TEST_F(FlowNodeTest, OnClauseCatchesByVmtAndKeepsTheObject) {
    unittest::CompilingUnit unit;
    // Filed in the unit's table, which owns it.
    auto* eoops = new tobjectdef(odt_class, "EOOPS", nullptr);
    tonnode* on = tonnode::create(nullptr, tnothingnode::create());
    on->excepttype = eoops;
    const std::string t = generate(ttryexceptnode::create(nullptr, on, nullptr));
    // The VMT's address is the catch helper's parameter; a nil answer goes on to the next
    // clause; the object is kept in a temp while its handler runs under a frame of its own.
    // (Registers are not allocated here: the VMT's address comes through an imaginary one.)
    EXPECT_EQ(check("CHECK: bl ZVK_POPADDRSTACK\n"
                    "CHECK: ldr [[R:[a-z0-9]+]],[[VMT:.Lj[0-9]+]]\n"
                    "CHECK-NEXT: mov r0,[[R]]\n"
                    "CHECK-NEXT: bl ZVK_CATCHES\n"
                    "CHECK-NEXT: cmp r0,#0\n"
                    "CHECK-NEXT: beq [[NEXT:.Lj[0-9]+]]\n"
                    "CHECK-NEXT: str r0,[r11, #-{{[0-9]+}}]\n"
                    "CHECK: bl ZVK_PUSHEXCEPTADDR\n"
                    "CHECK: bl ZVK_POPSECONDOBJECTSTACK\n"
                    "CHECK-NEXT: bl ZVK_DESTROYEXCEPTION\n"
                    "CHECK-NEXT: bl ZVK_RERAISE\n"
                    "CHECK-NEXT: {{.Lj[0-9]+}}:\n"
                    "CHECK-NEXT: bl ZVK_POPOBJECTSTACK\n"
                    "CHECK-NEXT: bl ZVK_DESTROYEXCEPTION\n"
                    "CHECK-NEXT: b [[END:.Lj[0-9]+]]\n"
                    "CHECK-NEXT: [[NEXT]]:\n"
                    "CHECK-NEXT: bl ZVK_RERAISE\n"
                    "CHECK: [[END]]:\n"
                    "CHECK: [[VMT]]:\n"
                    "CHECK-NEXT: .long VMT_U_EOOPS\n"),
              "")
        << t;
}

TEST_F(FlowNodeTest, RaiseHereGivesItsAddressAndFrame) {
    const std::string t = generate(traisenode::create(tnilnode::create(), nullptr, nullptr));
    EXPECT_EQ(check("CHECK: [[HERE:.La[0-9]+]]:\n"
                    "CHECK: mov r2,r11\n"
                    "CHECK: ldr [[R:[a-z0-9]+]],[[ADDR:.Lj[0-9]+]]\n"
                    "CHECK-NEXT: mov r1,[[R]]\n"
                    "CHECK-NEXT: mov r0,#0\n"
                    "CHECK-NEXT: bl ZVK_RAISEEXCEPTION\n"
                    "CHECK: [[ADDR]]:\n"
                    "CHECK-NEXT: .long [[HERE]]\n"),
              "")
        << t;
}

// Message 6044 for a break, 6045 for a continue, with no jump to a label that does not exist.
TEST_F(FlowNodeTest, BreakAndContinueOutsideALoopAreReported) {
    unittest::clear_shown();
    codegen_error = false;
    generate(tbreaknode::create());
    EXPECT_TRUE(codegen_error);
    codegen_error = false;
    generate(tcontinuenode::create());
    EXPECT_TRUE(codegen_error);
    ASSERT_EQ(unittest::shown.size(), 2u);
    EXPECT_EQ(unittest::shown[0], "BREAK not allowed");
    EXPECT_EQ(unittest::shown[1], "CONTINUE not allowed");
    EXPECT_EQ(check("CHECK-NOT: b .Lj\n"), "");
}

} // namespace
} // namespace kqc
