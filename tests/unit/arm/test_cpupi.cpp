// Tests of the ARM routine frame: where temps start, the frame size with its alignment, the
// outgoing area and the FPA save area with its offset.
#include "arm/cpupi.h"

#include <gtest/gtest.h>

#include <utility>

#include "arm/cpupara.h"
#include "asmout/aasmdata.h"
#include "codegen/cgobj.h"
#include "codegen/rgobj.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"

namespace kqc {
namespace {

class CpupiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_settings_ = current_settings;
        saved_manager_ = std::move(param_manager);
        cpupara_init();
        temp_generator = std::make_unique<ttgobj>();
        current_settings.alignment.local_align_min = 0;
    }
    void TearDown() override {
        temp_generator.reset();
        param_manager = std::move(saved_manager_);
        current_settings = saved_settings_;
    }

    /// A routine whose temps reach `extent` bytes below the frame pointer.
    static void temps_reach(int32_t extent) {
        temp_generator->set_first_temp(arm_first_temp_offset);
        temp_generator->last_temp_offset = -extent;
    }

  private:
    tsettings saved_settings_;
    std::unique_ptr<tparamanager> saved_manager_;
};

TEST_F(CpupiTest, TempsStartBelowThePushedRegisters) {
    tarmprocinfo pi(nullptr);
    pi.init_temp_start();
    EXPECT_EQ(temp_generator->first_temp_offset, -40);
    EXPECT_EQ(temp_generator->last_temp_offset, -40);

    // A frame addressed from the stack pointer keeps r13 + 0 and up for the outgoing
    // parameters: its temps start above the largest area, rounded to a word.
    for (auto [pushed, start] : {std::pair{0, 0}, std::pair{10, 12}, std::pair{8, 8}}) {
        temp_generator = std::make_unique<ttgobj>();
        temp_generator->direction = 1;
        pi.max_pushed_size = pushed;
        pi.init_temp_start();
        EXPECT_EQ(temp_generator->first_temp_offset, start) << pushed;
    }
}

// Without a frame pointer one layout holds from r13 up: outgoing area, temps, FPA save area.
// The temps' offsets already count the outgoing area, so the frame is not that much larger.
TEST_F(CpupiTest, FramelessLayoutCountsTheOutgoingAreaOnce) {
    tarmprocinfo pi(nullptr);
    temp_generator->direction = 1;
    pi.max_pushed_size = 8;
    pi.init_temp_start();
    TAsmList list;
    const int32_t first = temp_generator->alloc_temp(list, 12, 4, tt_normal, nullptr);
    EXPECT_EQ(first, 8);
    EXPECT_EQ(pi.compute_frame_size(), 20);
    EXPECT_EQ(pi.float_save_offset, 20);
}

TEST_F(CpupiTest, FrameSizes) {
    struct Case {
        const char* what;
        int32_t temp_extent;
        int32_t pushed;
        int32_t local_min;
        int32_t size, pushed_after, float_offset;
    };
    const std::vector<Case> cases = {
        {"nothing beyond the start", 40, 0, 0, 40, 0, -40},
        {"odd temps and outgoing area", 45, 6, 0, 48 + 8, 8, -48},
        {"alignment 8", 44, 12, 8, 48 + 16, 16, -48},
        {"alignment 2 counts as 4", 42, 2, 2, 44 + 4, 4, -44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        current_settings.alignment.local_align_min = c.local_min;
        temps_reach(c.temp_extent);
        tarmprocinfo pi(nullptr);
        pi.raise_max_pushed_size(c.pushed);
        EXPECT_EQ(pi.compute_frame_size(), c.size);
        EXPECT_EQ(pi.max_pushed_size, c.pushed_after);
        EXPECT_EQ(pi.float_save_offset, c.float_offset);
        // The exit code asks again for frameless routines: same answer.
        EXPECT_EQ(pi.compute_frame_size(), c.size);
        EXPECT_EQ(pi.float_save_offset, c.float_offset);
    }
}

TEST_F(CpupiTest, FpaSaveArea) {
    auto saved_cg = std::move(code_generator);
    code_generator = std::make_unique<tcg>();
    code_generator->allocators[R_FPUREGISTER] = std::make_unique<trgobj>(
        R_FPUREGISTER, R_SUBNONE, std::vector<TSuperRegister>{0, 1, 2, 3, 4, 5, 6, 7}, 8,
        tregnumberset{});
    tregnumberset& used = code_generator->allocators[R_FPUREGISTER]->used_registers;
    struct Case {
        const char* what;
        std::vector<unsigned> used;
        int32_t local_min;
        int32_t save;
    };
    const std::vector<Case> cases = {
        {"volatile registers need no room", {0, 1, 2, 3}, 0, 0},
        {"one callee-saved register", {0, 5}, 0, 12},
        {"f4 and f7 with the gap between", {4, 7}, 0, 48},
        {"aligned like the rest", {6}, 8, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        used = tregnumberset{};
        for (unsigned r : c.used)
            regset_include(used, r);
        current_settings.alignment.local_align_min = c.local_min;
        temps_reach(48);
        tarmprocinfo pi(nullptr);
        pi.raise_max_pushed_size(8);
        EXPECT_EQ(pi.compute_frame_size(), 48 + 8 + c.save);
        // The save area lies below the temps, above the outgoing area.
        EXPECT_EQ(pi.float_save_offset, -48 - c.save);
    }
    code_generator = std::move(saved_cg);
}

TEST_F(CpupiTest, StartUpMakesEveryRecordAnArmOne) {
    tprocinfoclass saved = procinfo_class;
    cpupi_init();
    std::unique_ptr<tcgprocinfo> pi = procinfo_class(nullptr);
    EXPECT_NE(dynamic_cast<tarmprocinfo*>(pi.get()), nullptr);
    procinfo_class = saved;
}

} // namespace
} // namespace kqc
