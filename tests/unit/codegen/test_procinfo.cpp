// Tests of the per-routine info (start values, the largest outgoing area) and of the code
// generator's start-up.
#include "codegen/procinfo.h"

#include <gtest/gtest.h>

#include "codegen/cgobj.h"

namespace kqc {
namespace {

TEST(Procinfo, StartsEmptyWithTheFramePointer) {
    tprocinfo outer(nullptr);
    tprocinfo inner(&outer);
    EXPECT_EQ(inner.parent, &outer);
    EXPECT_EQ(inner.procdef, nullptr);
    EXPECT_TRUE(inner.flags.empty());
    EXPECT_EQ(inner.frame_pointer, (1u << 24) | 11u);
    EXPECT_EQ(inner.save_reference.index_sign, 1);
    EXPECT_EQ(inner.max_pushed_size, 0);
}

TEST(Procinfo, LargestOutgoingArea) {
    tprocinfo pi(nullptr);
    for (auto [size, expected] : {std::pair{12, 12}, {8, 12}, {16, 16}, {0, 16}}) {
        pi.raise_max_pushed_size(size);
        EXPECT_EQ(pi.max_pushed_size, expected) << size;
    }
}

TEST(CodeGenerator, StartUpKeepsAnInstalledGenerator) {
    cgobj_init();
    ASSERT_NE(code_generator, nullptr);
    tcg* first = code_generator.get();
    first->execution_weight = 100;
    cgobj_init();
    EXPECT_EQ(code_generator.get(), first);
    EXPECT_EQ(code_generator->execution_weight, 100);
    cgobj_done();
    EXPECT_EQ(code_generator, nullptr);
}

} // namespace
} // namespace kqc
