// Tests of operand sizes, location resets and the stored 56-byte form of a location.
#include "codegen/cgbase.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/comphook.h"
#include "infra/verbose.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {

namespace {

TEST(CgSize, TablesAgree) {
    for (TCgSize s : {OS_8, OS_16, OS_32, OS_64, OS_128}) {
        auto sig = static_cast<TCgSize>(s + 5);
        EXPECT_EQ(cgsize_unsigned[sig], s);
        EXPECT_EQ(cgsize_bytes[sig], cgsize_bytes[s]);
    }
    EXPECT_EQ(cgsize_bytes[OS_F80], 10);
    EXPECT_EQ(cgsize_bytes[OS_C64], 8);
    EXPECT_EQ(cgsize_unsigned[OS_MS64], OS_M64);
    const std::vector<std::pair<int64_t, TCgSize>> ints = {{0, OS_NO}, {1, OS_8},   {2, OS_16},
                                                           {3, OS_NO}, {4, OS_32},  {8, OS_64},
                                                           {9, OS_NO}, {16, OS_NO}, {-1, OS_NO}};
    for (const auto& [bytes, size] : ints)
        EXPECT_EQ(int_cgsize(bytes), size) << bytes;
    EXPECT_EQ(location_names[LOC_SUBSETREG], "LOC_SSETREG");
}

TEST(Location, ResetGivesAZeroRecord) {
    tlocation l;
    l.register64 = {5, 6};
    l.value64 = 9;
    l.reference.offset = 4;
    reset_location(l, LOC_REGISTER, OS_32);
    EXPECT_EQ(l.loc, LOC_REGISTER);
    EXPECT_EQ(l.size, OS_32);
    EXPECT_EQ(l.register_(), 0u);
    EXPECT_EQ(l.value64, 0);
    EXPECT_EQ(l.reference, treference{});
    reset_location(l, LOC_REFERENCE, OS_8);
    EXPECT_EQ(l.reference.index_sign, 1);
    EXPECT_EQ(l.reference.address_mode, AM_OFFSET);
    EXPECT_EQ(l.reference.offset, 0);

    reset_location(l, LOC_CONSTANT, OS_64);
    l.value64 = (int64_t{1} << 32) + 2;
    EXPECT_EQ(l.value(), 2);
    tlocation copy;
    copy_location(copy, l);
    EXPECT_EQ(copy.value64, l.value64);
    EXPECT_EQ(copy.loc, LOC_CONSTANT);
}

using bytes56 = std::array<uint8_t, tlocation_file_size>;

TEST(Location, StoredLayout) {
    struct Case {
        const char* what;
        tlocation loc;
        std::vector<std::pair<int, uint8_t>> expected; // offset, byte; all others 0
    };
    std::vector<Case> cases;
    {
        tlocation l;
        reset_location(l, LOC_CONSTANT, OS_S64);
        l.value64 = 0x1122334455667788;
        cases.push_back({"constant",
                         l,
                         {{0, LOC_CONSTANT},
                          {1, OS_S64},
                          {4, 0x88},
                          {5, 0x77},
                          {6, 0x66},
                          {7, 0x55},
                          {8, 0x44},
                          {9, 0x33},
                          {10, 0x22},
                          {11, 0x11}}});
    }
    {
        tlocation l;
        reset_location(l, LOC_REFERENCE, OS_32);
        l.reference.offset = -4;
        l.reference.symbol = reinterpret_cast<TAsmSymbol*>(&l); // pointers are never stored
        l.reference.base = 0x0100000B;
        l.reference.index = 0x01000002;
        l.reference.scale_factor = 4;
        l.reference.shift_mode = SM_LSL;
        l.reference.shift_amount = 2;
        l.reference.alignment = 8;
        cases.push_back({"reference",
                         l,
                         {{0, LOC_REFERENCE},
                          {1, OS_32},
                          {4, 0xFC},
                          {5, 0xFF},
                          {6, 0xFF},
                          {7, 0xFF},
                          {16, 0x0B},
                          {19, 0x01},
                          {20, 0x02},
                          {23, 0x01},
                          {25, 4},
                          {32, 1},
                          {33, 2},
                          {35, SM_LSL},
                          {36, 8}}});
    }
    {
        tlocation l;
        reset_location(l, LOC_REGISTER, OS_64);
        l.register64 = {0x01000000, 0x01000001};
        cases.push_back({"register pair",
                         l,
                         {{0, LOC_REGISTER}, {1, OS_64}, {7, 0x01}, {8, 0x01}, {11, 0x01}}});
    }
    {
        tlocation l;
        reset_location(l, LOC_FLAGS, OS_8);
        l.flags = 3;
        l.value64 = 77; // not part of a flags location
        cases.push_back({"flags", l, {{0, LOC_FLAGS}, {1, OS_8}, {4, 3}}});
    }
    {
        tlocation l;
        reset_location(l, LOC_CSUBSETREG, OS_8);
        l.subset_register = {0x01000004, 3, 5, OS_32};
        cases.push_back(
            {"subset register",
             l,
             {{0, LOC_CSUBSETREG}, {1, OS_8}, {4, 4}, {7, 1}, {8, 3}, {9, 5}, {10, OS_32}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bytes56 want{};
        for (auto [offset, b] : c.expected)
            want[static_cast<std::size_t>(offset)] = b;
        bytes56 got = location_to_bytes(c.loc);
        EXPECT_EQ(got, want);
        tlocation back;
        ASSERT_TRUE(location_from_bytes(got.data(), false, back));
        EXPECT_EQ(location_to_bytes(back), got);
        EXPECT_EQ(back.loc, c.loc.loc);
    }
}

TEST(Location, BigEndianRecordsAndBadBytes) {
    bytes56 b{};
    b[0] = LOC_CONSTANT;
    b[1] = OS_64;
    for (int i = 0; i < 8; ++i)
        b[static_cast<std::size_t>(4 + i)] = static_cast<uint8_t>(i + 1);
    tlocation l;
    ASSERT_TRUE(location_from_bytes(b.data(), true, l));
    EXPECT_EQ(l.value64, 0x0102030405060708);

    struct Bad {
        const char* what;
        int offset;
        uint8_t value;
    };
    for (const Bad& bad : std::vector<Bad>{{"kind", 0, TCGLoc_count},
                                           {"size", 1, TCgSize_count},
                                           {"address mode", 34, taddressmode_count},
                                           {"shift mode", 35, tshiftmode_count}}) {
        bytes56 r{};
        r[0] = LOC_REFERENCE;
        r[static_cast<std::size_t>(bad.offset)] = bad.value;
        EXPECT_FALSE(location_from_bytes(r.data(), false, l)) << bad.what;
        EXPECT_EQ(l.loc, LOC_INVALID);
    }
}

} // namespace
} // namespace kqc
