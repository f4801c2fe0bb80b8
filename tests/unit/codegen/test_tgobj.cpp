// Tests of the temp generator: growth and alignment in both directions, reuse rules by temp
// type and def, splitting and merging of released blocks, the temp markers, and the reference
// helpers.
#include "codegen/tgobj.h"

#include <vector>

#include <gtest/gtest.h>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/procinfo.h"
#include "symbols/symdef.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

// Temps handed out by the generator are expected to have this base, so `at` uses it by default and
// a bare offset is enough to name a block.
constexpr TRegister fp = make_register(R_INTREGISTER, R_SUBNONE, 11);

// Google Test builds a new fixture object for each test, so `list` and `tg` start out empty and
// the offsets in one test don't depend on another.
class TempGenerator : public unittest::UnitFixture {
  protected:
    void SetUp() override {
        UnitFixture::SetUp();
        // A minimum of 0 lets a one-byte temp sit at an odd offset. The test of the size-based
        // alignment lowers the maximum to 4 to make the clamping visible.
        current_settings.alignment.local_align_min = 0;
        current_settings.alignment.local_align_max = 8;
        procinfo = std::make_unique<tprocinfo>(nullptr);
        // The global is only a borrowed pointer; the fixture's `procinfo` owns the object.
        // TearDown therefore clears the global before it destroys the object.
        current_procinfo = procinfo.get();
    }
    void TearDown() override {
        current_procinfo = nullptr;
        procinfo.reset();
        UnitFixture::TearDown();
    }

    /// The temp markers of `list` as (allocation, offset, size).
    std::vector<std::tuple<bool, int32_t, int32_t>> markers() const {
        std::vector<std::tuple<bool, int32_t, int32_t>> m;
        for (auto* p = list.first(); p; p = p->next)
            if (static_cast<tai*>(p)->typ == ait_tempalloc) {
                auto* t = static_cast<tai_tempalloc*>(p);
                m.emplace_back(t->allocation, t->temppos, t->tempsize);
            }
        return m;
    }
    /// Offsets of the temp list, in its order.
    std::vector<int32_t> temp_offsets() const {
        // The generator keeps this list in the order opposite to growth: growing down the lowest
        // offset comes first, growing up the highest.
        std::vector<int32_t> v;
        for (auto* r = tg.temp_list(); r; r = r->next)
            v.push_back(r->pos);
        return v;
    }
    std::vector<std::pair<int32_t, int32_t>> free_blocks() const {
        std::vector<std::pair<int32_t, int32_t>> v;
        tg.for_each_free([&](const ttemprecord& r) { v.emplace_back(r.pos, r.size); });
        return v;
    }
    // Builds a reference from base and offset alone, so tests can also name places where no block
    // lies or use a base other than the frame pointer.
    treference at(int32_t offset, TRegister base = fp) const {
        treference r;
        reset_reference_base(r, base, offset);
        return r;
    }
    void release(int32_t offset) { tg.unget_temp(list, at(offset)); }

    std::unique_ptr<tprocinfo> procinfo;
    TAsmList list;
    ttgobj tg;
};

TEST_F(TempGenerator, GrowsDownAlignedAndMarksEachAllocation) {
    EXPECT_EQ(tg.alloc_temp(list, 4, 4, tt_normal, nullptr), -4);
    // The next free byte range would start at -4 - 8 = -12, which is rounded down to the multiple
    // of 8 at -16. The four bytes from -8 to -5 stay unused.
    EXPECT_EQ(tg.alloc_temp(list, 8, 8, tt_normal, nullptr), -16);
    EXPECT_EQ(tg.alloc_temp(list, 1, 1, tt_normal, nullptr), -17);
    // Size 0 counts as 4.
    EXPECT_EQ(tg.alloc_temp(list, 0, 1, tt_normal, nullptr), -21);
    EXPECT_EQ(tg.last_temp_offset, -21);
    EXPECT_EQ(temp_offsets(), (std::vector<int32_t>{-21, -17, -16, -4}));
    using M = std::tuple<bool, int32_t, int32_t>;
    EXPECT_EQ(markers(),
              (std::vector<M>{{true, -4, 4}, {true, -16, 8}, {true, -17, 1}, {true, -21, 4}}));
}

TEST_F(TempGenerator, GrowsUpFromTheFirstOffset) {
    tg.direction = 1;
    // An odd start is moved away from zero to an even offset, here from 7 to 8.
    tg.set_first_temp(7);
    EXPECT_EQ(tg.first_temp_offset, 8);
    EXPECT_EQ(tg.alloc_temp(list, 4, 4, tt_normal, nullptr), 8);
    // The first block ends at 12, so alignment 8 moves this one to 16. The end then becomes 24 and
    // not 19, because the space taken also fills up to the alignment.
    EXPECT_EQ(tg.alloc_temp(list, 3, 8, tt_normal, nullptr), 16);
    EXPECT_EQ(tg.last_temp_offset, 24);
    EXPECT_EQ(temp_offsets(), (std::vector<int32_t>{16, 8}));
}

TEST_F(TempGenerator, FirstTempOffsetMustLieOnTheGrowingSide) {
    struct Case {
        int8_t direction;
        int32_t offset;
        int32_t expected; // 0: internal error
    };
    for (const Case& c :
         {Case{-1, -5, -6}, Case{-1, 0, 0}, Case{-1, 5, 0}, Case{1, 5, 6}, Case{1, -4, 0}}) {
        SCOPED_TRACE(std::to_string(c.direction) + " " + std::to_string(c.offset));
        ttgobj t;
        t.direction = c.direction;
        // An expected 0 stands for an error only when the offset itself isn't 0; a first offset of
        // 0 is valid and stays 0.
        if (c.expected == 0 && c.offset != 0) {
            unittest::expect_internal_error([&] { t.set_first_temp(c.offset); }, 200204221);
        } else {
            t.set_first_temp(c.offset);
            EXPECT_EQ(t.first_temp_offset, c.expected);
            EXPECT_EQ(t.last_temp_offset, c.expected);
        }
    }
}

TEST_F(TempGenerator, RefusesTypesThatCannotBeAllocated) {
    // A bad type and a negative size are separate checks, each with its own error number, so the
    // test can tell which one fired.
    for (ttemptype t : {tt_none, tt_free, tt_freenoreuse})
        unittest::expect_internal_error([&] { tg.alloc_temp(list, 4, 4, t, nullptr); }, 200208201);
    unittest::expect_internal_error([&] { tg.alloc_temp(list, -4, 4, tt_normal, nullptr); },
                                    200208202);
}

TEST_F(TempGenerator, ReleasedBlocksAreReusedByType) {
    const int32_t normal = tg.alloc_temp(list, 8, 4, tt_normal, nullptr);
    release(normal);
    EXPECT_EQ(tg.alloc_temp(list, 8, 4, tt_normal, nullptr), normal);

    // A local slot becomes an ordinary free block.
    const int32_t local = tg.alloc_temp(list, 4, 4, tt_persistent, nullptr);
    // Persistent blocks are given back through `unget_local`. The blocks so far are -8 and -12,
    // and the next request must get -12 again instead of growing the frame.
    tg.unget_local(list, at(local));
    EXPECT_EQ(tg.alloc_temp(list, 4, 4, tt_normal, nullptr), local);

    // Spill slots are never handed out again, and a no-reuse request takes no free block.
    const int32_t spill = tg.alloc_temp(list, 4, 4, tt_noreuse, nullptr);
    release(spill);
    const int32_t after = tg.alloc_temp(list, 4, 4, tt_normal, nullptr);
    EXPECT_NE(after, spill);
    release(after);
    // At this point -20 is free and of the right size, yet the no-reuse request must grow the
    // frame. The line after it shows that -20 was still available.
    EXPECT_NE(tg.alloc_temp(list, 4, 4, tt_noreuse, nullptr), after);
    EXPECT_EQ(tg.alloc_temp(list, 4, 4, tt_normal, nullptr), after);
}

TEST_F(TempGenerator, TypedTempsAreReusedOnlyForTheirDefAndNeverMerge) {
    auto* longint = new torddef(s32bit, -2147483648LL, 2147483647);
    treference a, b;
    tg.get_typed_temp(list, longint, tt_normal, a);
    tg.get_typed_temp(list, longint, tt_normal, b);
    EXPECT_EQ(a.base, fp);
    EXPECT_EQ(tg.size_of_temp(list, a), 4);
    tg.unget_temp(list, a);
    tg.unget_temp(list, b);
    // The two blocks are neighbours of 4 bytes each and would become one block of 8 if they were
    // untyped. Staying apart keeps each one usable for its def.
    EXPECT_EQ(free_blocks().size(), 2u);

    // An untyped request of the same size does not take them.
    treference plain;
    tg.get_temp(list, 4, tt_normal, plain);
    EXPECT_NE(plain.offset, a.offset);
    EXPECT_NE(plain.offset, b.offset);
    treference again;
    tg.get_typed_temp(list, longint, tt_normal, again);
    // Either block will do, since the test doesn't fix which of two equal candidates is chosen.
    EXPECT_TRUE(again.offset == a.offset || again.offset == b.offset);
}

TEST_F(TempGenerator, UntypedNeighboursMergeOnBothSides) {
    const int32_t a = tg.alloc_temp(list, 4, 4, tt_normal, nullptr); // -4
    const int32_t b = tg.alloc_temp(list, 4, 4, tt_normal, nullptr); // -8
    const int32_t c = tg.alloc_temp(list, 4, 4, tt_normal, nullptr); // -12
    release(a);
    release(c);
    // The free blocks come in offset order, not in order of release: -4 was released first but is
    // listed last.
    EXPECT_EQ(free_blocks(), (std::vector<std::pair<int32_t, int32_t>>{{-12, 4}, {-4, 4}}));
    // The middle block touches a free block on each side, so one release has to join three
    // records: -12 with size 4 + 4 + 4 = 12.
    release(b);
    EXPECT_EQ(free_blocks(), (std::vector<std::pair<int32_t, int32_t>>{{-12, 12}}));
    EXPECT_EQ(temp_offsets(), (std::vector<int32_t>{-12}));
    EXPECT_EQ(tg.alloc_temp(list, 12, 4, tt_normal, nullptr), -12);
}

TEST_F(TempGenerator, MergedOffsetGrowingUpIsTheLowerOne) {
    tg.direction = 1;
    const int32_t a = tg.alloc_temp(list, 4, 4, tt_normal, nullptr); // 0
    const int32_t b = tg.alloc_temp(list, 4, 4, tt_normal, nullptr); // 4
    // Releasing the upper block first means the later release of 0 has to absorb its neighbour at
    // 4 and keep its own offset.
    release(b);
    release(a);
    EXPECT_EQ(free_blocks(), (std::vector<std::pair<int32_t, int32_t>>{{0, 8}}));
    EXPECT_EQ(tg.alloc_temp(list, 8, 4, tt_normal, nullptr), 0);
}

TEST_F(TempGenerator, LargerBlockIsSplitKeepingTheOffsetOrder) {
    const int32_t big = tg.alloc_temp(list, 16, 4, tt_normal, nullptr);
    // An assertion, because every offset below is worked out from a block covering -16 to -1.
    ASSERT_EQ(big, -16);
    release(big);
    // Growing down, the part at the block's end (nearest the start) is used.
    EXPECT_EQ(tg.alloc_temp(list, 4, 4, tt_normal, nullptr), -4);
    // The split adds a record for the used part and leaves the rest, -16 with size 12, in front of
    // it, so the list stays sorted.
    EXPECT_EQ(temp_offsets(), (std::vector<int32_t>{-16, -4}));
    EXPECT_EQ(free_blocks(), (std::vector<std::pair<int32_t, int32_t>>{{-16, 12}}));
    EXPECT_EQ(tg.alloc_temp(list, 12, 4, tt_normal, nullptr), -16);
    EXPECT_TRUE(free_blocks().empty());

    ttgobj up;
    up.direction = 1;
    const int32_t block = up.alloc_temp(list, 16, 4, tt_normal, nullptr);
    up.unget_temp(list, at(block));
    EXPECT_EQ(up.alloc_temp(list, 4, 4, tt_normal, nullptr), 0);
    std::vector<int32_t> order;
    for (auto* r = up.temp_list(); r; r = r->next)
        order.push_back(r->pos);
    // Growing up, the used part is the low end at 0 and the remaining 12 bytes start at 4. The
    // list runs from high to low, so the remainder comes first.
    EXPECT_EQ(order, (std::vector<int32_t>{4, 0}));
}

TEST_F(TempGenerator, ExactSizeWinsOverAnEarlierLargerBlock) {
    const int32_t x = tg.alloc_temp(list, 4, 4, tt_normal, nullptr); // -4
    // This block stays in use between the other two; without it the released neighbours would
    // merge and there would be no choice between two sizes.
    tg.alloc_temp(list, 4, 4, tt_normal, nullptr);                   // -8, kept
    const int32_t z = tg.alloc_temp(list, 8, 4, tt_normal, nullptr); // -16
    release(x);
    release(z);
    EXPECT_EQ(free_blocks(), (std::vector<std::pair<int32_t, int32_t>>{{-16, 8}, {-4, 4}}));
    EXPECT_EQ(tg.alloc_temp(list, 4, 4, tt_normal, nullptr), -4);
    // Without an exact fit the larger block is split.
    EXPECT_EQ(tg.alloc_temp(list, 4, 4, tt_normal, nullptr), -12);
    // The block from -16 to -9 gave up its upper four bytes at -12, which leaves four bytes at
    // -16.
    EXPECT_EQ(free_blocks(), (std::vector<std::pair<int32_t, int32_t>>{{-16, 4}}));
}

TEST_F(TempGenerator, OnlyBlocksInUseOfAnAllowedTypeAreReleased) {
    const int32_t t = tg.alloc_temp(list, 4, 4, tt_normal, nullptr);
    const int32_t local = tg.alloc_temp(list, 4, 4, tt_persistent, nullptr);
    release(t);
    release(t);    // already free
    release(-100); // no block
    tg.unget_local(list, at(t - 100));
    tg.unget_if_temp(list, at(local)); // a local is not released by unget_if_temp
    using M = std::tuple<bool, int32_t, int32_t>;
    // Only the first release leaves a marker. Repeated releases, unknown offsets and the wrong
    // kind of release are ignored without an error and write nothing to the list.
    EXPECT_EQ(markers(), (std::vector<M>{{true, -4, 4}, {true, -8, 4}, {false, -4, 4}}));
    EXPECT_EQ(tg.size_of_temp(list, at(local)), 4);
    EXPECT_EQ(tg.size_of_temp(list, at(-64)), -1);
}

TEST_F(TempGenerator, UngetIfTempLooksOnlyAtFramePointerTemps) {
    treference r;
    tg.get_temp(list, 4, tt_normal, r);
    treference indexed = r;
    indexed.index = make_register(R_INTREGISTER, R_SUBNONE, 2);
    treference other = at(r.offset, make_register(R_INTREGISTER, R_SUBNONE, 13));
    // Growing down from 0, temps have negative offsets, so offset 0 lies outside the temp area
    // even with the right base.
    treference above = at(0);
    EXPECT_TRUE(tg.is_temp(r));
    for (const treference* ref : {&indexed, &other, &above}) {
        EXPECT_FALSE(tg.is_temp(*ref));
        tg.unget_if_temp(list, *ref);
    }
    EXPECT_TRUE(free_blocks().empty());
    tg.unget_if_temp(list, r);
    EXPECT_EQ(free_blocks().size(), 1u);
}

TEST_F(TempGenerator, LocationFreeTempReleasesReferenceTempsOfTheGlobalGenerator) {
    // `location_free_temp` works on this global generator, not on the fixture's `tg`, so the temp
    // has to come from here.
    temp_generator = std::make_unique<ttgobj>();
    treference r;
    temp_generator->get_temp(list, 4, tt_normal, r);
    tlocation loc;
    // The order matters: the register location must leave the temp in use so that the reference
    // location still has something to release.
    for (TCGLoc kind : {LOC_REGISTER, LOC_CREFERENCE}) {
        reset_location(loc, kind, OS_32);
        loc.reference = r;
        location_free_temp(list, loc);
        EXPECT_EQ(temp_generator->first_free() != nullptr, kind == LOC_CREFERENCE);
    }
    temp_generator.reset();
    location_free_temp(list, loc); // no generator: nothing to do
}

TEST_F(TempGenerator, GetTempAlignsBySizeWithinTheLocalBounds) {
    current_settings.alignment.local_align_max = 4;
    treference r;
    tg.get_temp(list, 1, tt_normal, r);
    EXPECT_EQ(r.offset, -1);
    // From -1 the block would start at -9, which alignment 4 rounds down to -12. With the
    // unclamped alignment of 8 it would be -16.
    tg.get_temp(list, 8, tt_normal, r); // alignment 8 clamped to 4
    EXPECT_EQ(r.offset, -12);
    tg.get_local(list, 2, 2, nullptr, r);
    EXPECT_EQ(r.offset, -14);
    EXPECT_EQ(r.base, fp);
    EXPECT_EQ(r.index, 0u);
}

TEST_F(TempGenerator, ChangeTempTypeOnlyForBlocksNotFree) {
    const int32_t t = tg.alloc_temp(list, 4, 4, tt_normal, nullptr);
    EXPECT_TRUE(tg.change_temp_type(list, at(t), tt_persistent));
    tg.unget_if_temp(list, at(t)); // no longer a normal temp
    EXPECT_TRUE(free_blocks().empty());
    tg.unget_local(list, at(t));
    // The block is free by now, and changing its type would bring it back into use without an
    // allocation, so the call must report failure.
    EXPECT_FALSE(tg.change_temp_type(list, at(t), tt_normal));
    EXPECT_FALSE(tg.change_temp_type(list, at(-40), tt_normal));
}

TEST_F(TempGenerator, ResetForgetsEverything) {
    tg.set_first_temp(-8);
    tg.alloc_temp(list, 4, 4, tt_normal, nullptr);
    // Leaves a free block behind on purpose. If the reset kept it, the last request would get -16
    // again instead of starting over at -4.
    release(tg.alloc_temp(list, 4, 4, tt_normal, nullptr));
    tg.reset();
    EXPECT_EQ(tg.temp_list(), nullptr);
    EXPECT_EQ(tg.first_free(), nullptr);
    EXPECT_EQ(tg.first_temp_offset, 0);
    EXPECT_EQ(tg.alloc_temp(list, 4, 4, tt_normal, nullptr), -4);
}

} // namespace
} // namespace kqc
