// Tests of the small-object pool: size classes, reuse of freed objects, alignment and the
// large sizes that go to the heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "infra/pool.h"

namespace kqc {
namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(SmallPool, FreedObjectsAreReusedByTheirSizeClassOnly) {
    tsmallpool pool;
    void* a = pool.allocate(40);
    void* b = pool.allocate(33); // the same 40-byte class
    ASSERT_NE(a, b);
    pool.release(a, 40);
    EXPECT_NE(pool.allocate(48), a); // another class never gets it
    EXPECT_EQ(pool.allocate(37), a); // the last freed comes back first
    pool.release(b, 33);
    pool.release(a, 37);
    EXPECT_EQ(pool.allocate(40), a);
    EXPECT_EQ(pool.allocate(40), b);
}

TEST(SmallPool, ObjectsAreDisjointAndAligned) {
    tsmallpool pool;
    struct tpiece {
        std::uintptr_t at;
        std::size_t bytes;
    };
    std::vector<tpiece> pieces;
    // Odd and even sizes mixed, through more than one block.
    for (int round = 0; round < 3000; ++round)
        for (std::size_t bytes : {1u, 8u, 12u, 16u, 24u, 40u, 48u, 100u, 512u}) {
            void* p = pool.allocate(bytes);
            const std::size_t rounded = (bytes + 7) / 8 * 8;
            const std::size_t want = rounded % 16 == 0 ? 16 : 8;
            ASSERT_EQ(address(p) % want, 0u) << bytes;
            std::memset(p, 0xA5, bytes);
            pieces.push_back({address(p), rounded});
        }
    EXPECT_GT(pool.block_bytes(), tsmallpool::block_size);
    std::sort(pieces.begin(), pieces.end(),
              [](const tpiece& x, const tpiece& y) { return x.at < y.at; });
    for (std::size_t i = 1; i < pieces.size(); ++i)
        ASSERT_GE(pieces[i].at, pieces[i - 1].at + pieces[i - 1].bytes);
}

TEST(SmallPool, MemoryIsReusedRoundAfterRound) {
    tsmallpool pool;
    // Like routine after routine: the same mix made and freed again takes no new blocks.
    auto one_routine = [&pool] {
        std::vector<std::pair<void*, std::size_t>> live;
        for (int i = 0; i < 5000; ++i) {
            const std::size_t bytes = 8 + static_cast<std::size_t>(i % 64) * 8;
            live.emplace_back(pool.allocate(bytes), bytes);
        }
        for (auto [p, bytes] : live)
            pool.release(p, bytes);
    };
    one_routine();
    const std::size_t first = pool.block_bytes();
    EXPECT_GT(first, 0u);
    for (int routine = 0; routine < 50; ++routine)
        one_routine();
    EXPECT_EQ(pool.block_bytes(), first);
}

TEST(SmallPool, LargeSizesGoToTheHeap) {
    tsmallpool pool;
    void* big = pool.allocate(tsmallpool::largest + 1);
    std::memset(big, 0, tsmallpool::largest + 1);
    EXPECT_EQ(pool.block_bytes(), 0u); // no block was carved for it
    pool.release(big, tsmallpool::largest + 1);
    void* huge = pool.allocate(std::size_t{1} << 20);
    static_cast<char*>(huge)[(std::size_t{1} << 20) - 1] = 1;
    pool.release(huge, std::size_t{1} << 20);
    pool.release(nullptr, 40);
    EXPECT_EQ(pool.block_bytes(), 0u);
}

struct tpoolrecord {
    explicit tpoolrecord(int v) : value(v) { ++alive; }
    ~tpoolrecord() { --alive; }
    int value;
    static inline int alive = 0;
};

TEST(SmallPool, RecordsMadeInTheCompilersPoolAreDestroyed) {
    tpoolrecord* r = pool_new<tpoolrecord>(7);
    EXPECT_EQ(r->value, 7);
    EXPECT_EQ(tpoolrecord::alive, 1);
    pool_delete(r);
    EXPECT_EQ(tpoolrecord::alive, 0);
    pool_delete<tpoolrecord>(nullptr);
}

} // namespace
} // namespace kqc
