// Tests of the per-routine info: start values, the exit label and the lists, the temp-area frame
// size, the callee-side parameter area, the largest outgoing area and the procinfo class.
#include "codegen/procinfo.h"

#include <gtest/gtest.h>

#include "arm/cpupara.h"
#include "asmout/aasmbase.h"
#include "asmout/aasmtai.h"
#include "codegen/tgobj.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

class ProcinfoTest : public unittest::UnitFixture {
  protected:
    void SetUp() override {
        UnitFixture::SetUp();
        current_asmdata = module->asmdata;
        temp_generator = std::make_unique<ttgobj>();
    }
    void TearDown() override {
        temp_generator.reset();
        current_asmdata = nullptr;
        UnitFixture::TearDown();
    }
};

TEST_F(ProcinfoTest, StartsEmptyWithTheFramePointer) {
    tprocinfo outer(nullptr);
    tprocinfo inner(&outer);
    EXPECT_EQ(inner.parent, &outer);
    EXPECT_EQ(outer.parent, nullptr);
    EXPECT_EQ(inner.procdef, nullptr);
    EXPECT_TRUE(inner.flags.empty());
    EXPECT_EQ(inner.frame_pointer, make_register(R_INTREGISTER, R_SUBNONE, 11));
    EXPECT_EQ(inner.save_reference.index_sign, 1);
    EXPECT_EQ(inner.max_pushed_size, 0);
    EXPECT_EQ(inner.para_stack_size, 0);
    // A break outside any loop finds no label.
    EXPECT_EQ(inner.break_label, nullptr);
    EXPECT_EQ(inner.continue_label, nullptr);
    EXPECT_EQ(inner.true_label, nullptr);
    EXPECT_EQ(inner.false_label, nullptr);
    ASSERT_NE(inner.code, nullptr);
    ASSERT_NE(inner.local_data, nullptr);
    EXPECT_TRUE(inner.code->is_empty());
    EXPECT_TRUE(inner.local_data->is_empty());
    // Each routine gets its own jump label for its exit code.
    ASSERT_NE(inner.exit_label, nullptr);
    ASSERT_NE(outer.exit_label, nullptr);
    EXPECT_NE(inner.exit_label, outer.exit_label);
    EXPECT_EQ(inner.exit_label->labeltype, alt_jump);
}

TEST_F(ProcinfoTest, WithoutAModuleThereIsNoExitLabel) {
    current_asmdata = nullptr;
    tprocinfo pi(nullptr);
    EXPECT_EQ(pi.exit_label, nullptr);
}

TEST_F(ProcinfoTest, FreesWhatItsListsStillHold) {
    // Run under the leak checker: the destructor owns both lists and their items.
    auto pi = std::make_unique<tprocinfo>(nullptr);
    pi->code->append(new tai_label(pi->exit_label));
    pi->local_data->append(new tai_label(current_asmdata->new_jump_label()));
    pi.reset();
}

TEST_F(ProcinfoTest, LargestOutgoingArea) {
    tprocinfo pi(nullptr);
    for (auto [size, expected] : {std::pair{12, 12}, {8, 12}, {16, 16}, {0, 16}}) {
        pi.raise_max_pushed_size(size);
        EXPECT_EQ(pi.max_pushed_size, expected) << size;
    }
}

TEST_F(ProcinfoTest, TempAreaFrameSize) {
    struct Case {
        int8_t direction;
        int32_t last_temp;
        int32_t local_min;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {-1, -13, 4, 16},
        {-1, -13, 0, 13},
        {-1, -13, 1, 13},
        {-1, -16, 8, 16},
        {-1, 0, 4, 0},
        {1, 13, 4, 16},
        {1, 17, 8, 24},
        // A negative extent is rounded away from zero.
        {-1, 13, 4, -16},
    };
    for (const Case& c : cases) {
        temp_generator->direction = c.direction;
        temp_generator->last_temp_offset = c.last_temp;
        current_settings.alignment.local_align_min = c.local_min;
        tprocinfo pi(nullptr);
        EXPECT_EQ(pi.compute_frame_size(), c.expected)
            << int(c.direction) << " " << c.last_temp << " " << c.local_min;
    }
}

TEST_F(ProcinfoTest, InitTempStartLeavesTheGeneratorAlone) {
    temp_generator->set_first_temp(-8);
    tprocinfo pi(nullptr);
    pi.init_temp_start();
    EXPECT_EQ(temp_generator->first_temp_offset, -8);
}

TEST_F(ProcinfoTest, CalleeSideParameterArea) {
    auto saved = std::move(param_manager);
    cpupara_init();
    auto* pd = new tprocdef(1);
    for (uint16_t nr = 1; nr <= 6; ++nr)
        pd->parast->insert(
            new tparavarsym("p" + std::to_string(nr), nr, vs_value, predef_longint, {}));
    pd->rebuild_para_list();
    tprocinfo pi(nullptr);
    pi.procdef = pd;
    pi.create_param_locations();
    EXPECT_EQ(pi.para_stack_size, 8);
    // The callee side was filled: the fifth parameter lies above the saved frame pointer.
    const TCGPara& fifth = static_cast<tparavarsym*>(pd->paras->get(4))->paraloc[calleeside];
    ASSERT_NE(fifth.location, nullptr);
    EXPECT_EQ(fifth.location->reference.base, make_register(R_INTREGISTER, R_SUBNONE, 11));
    EXPECT_EQ(fifth.location->reference.offset, 4);
    param_manager = std::move(saved);
}

TEST_F(ProcinfoTest, TheClassTheDriverCreates) {
    tprocinfoclass saved = procinfo_class;
    tprocinfo outer(nullptr);
    std::unique_ptr<tcgprocinfo> pi = procinfo_class(&outer);
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->parent, &outer);
    procinfo_class = saved;
}

} // namespace
} // namespace kqc
