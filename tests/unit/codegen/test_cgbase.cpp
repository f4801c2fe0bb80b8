// Tests of register values and sets, worklists, operand sizes, comparisons, shuffles, reference
// and location resets and the stored 56-byte form of a location.
#include "codegen/cgbase.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/comphook.h"
#include "infra/verbose.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {

namespace {

// ireg(11) is 16777227, or 0x0100000B: the class sits in the top byte and the register number in
// the low bits, so a whole register value can be compared as one integer.
constexpr TRegister ireg(uint32_t n) {
    return make_register(R_INTREGISTER, R_SUBNONE, n);
}
constexpr TRegister freg(uint32_t n) {
    return make_register(R_FPUREGISTER, R_SUBNONE, n);
}

/// Diagnostics captured so internal errors can be checked.
class CgBase : public ::testing::Test {
  protected:
    // Internal errors are reported through the diagnostics, so tests that expect one use this
    // fixture; the plain TEST cases run without it.
    void SetUp() override { unittest::start_diagnostics(); }
    void TearDown() override { unittest::stop_diagnostics(); }
};

TEST(RegisterValue, FieldsAndGenericNames) {
    EXPECT_EQ(ireg(11), 16777227u);
    EXPECT_EQ(get_superregister(ireg(11)), 11u);
    // The number is one hex digit too long on purpose. The superregister field is 16 bits wide, so
    // 0x12345 is cut to 0x2345, and the extra bit must not leak into the sub-register, which still
    // reads R_SUBFD.
    TRegister r = make_register(R_FPUREGISTER, R_SUBFD, 0x12345);
    EXPECT_EQ(get_register_type(r), R_FPUREGISTER);
    EXPECT_EQ(get_subregister(r), R_SUBFD);
    EXPECT_EQ(get_superregister(r), 0x2345u);
    // Both setters replace one field and leave the register class alone, which is why the result
    // equals a freshly built freg(3).
    set_superregister(r, 3);
    set_subregister(r, R_SUBNONE);
    EXPECT_EQ(r, freg(3));
    // A name is the class prefix, the number and a sub-register suffix. Register 0 and the
    // out-of-range class 7 yield the text INVALID instead of an error, unlike a sub-register
    // without a suffix.
    const std::vector<std::pair<TRegister, std::string>> names = {
        {ireg(37), "ireg37"},
        {make_register(R_FPUREGISTER, R_SUBFD, 3), "freg3fd"},
        {make_register(R_ADDRESSREGISTER, R_SUBD, 5), "areg5d"},
        {make_register(R_MMREGISTER, R_SUBMMWHOLE, 2), "mreg2ma"},
        {0, "INVALID"},
        {make_register(static_cast<TRegisterType>(7), R_SUBNONE, 1), "INVALID"}};
    for (const auto& [reg, name] : names)
        EXPECT_EQ(generic_register_name(reg), name) << reg;
}

TEST_F(CgBase, GenericNameOfAnUnnamedSubRegisterIsAnInternalError) {
    // The class is valid here, so it is the sub-register alone that makes the naming fail.
    for (TSubRegister sub : {R_SUBFQ, static_cast<TSubRegister>(12)})
        unittest::expect_internal_error(
            [&] { (void)generic_register_name(make_register(R_FPUREGISTER, sub, 1)); }, 200308252);
}

// Register n is bit n mod 8 of byte n div 8: 14 is bit 6 of byte 1 (0x40) and 255 is bit 7 of byte
// 31 (0x80), the last bit of the set.
TEST(RegisterSet, BitsAndFill) {
    tregnumberset s{};
    regset_include(s, 0);
    regset_include(s, 14);
    regset_include(s, 255);
    EXPECT_EQ(s[0], 0x01);
    EXPECT_EQ(s[1], 0x40);
    EXPECT_EQ(s[31], 0x80);
    EXPECT_TRUE(regset_contains(s, 14));
    regset_exclude(s, 14);
    EXPECT_FALSE(regset_contains(s, 14));
    // The fill works in whole bytes. Nine registers need two bytes, so registers 9 to 15 are set
    // as well, while byte 2 stays clear.
    regset_fill(s, true, 9);
    EXPECT_EQ(s[0], 0xFF);
    EXPECT_EQ(s[1], 0xFF);
    EXPECT_EQ(s[2], 0x00);
    // A count of 256 covers the full 32 bytes and so also clears register 255, which was included
    // at the start.
    regset_fill(s, false, 256);
    EXPECT_EQ(s, tregnumberset{});
}

TEST(CgSize, TablesAgree) {
    for (TCgSize s : {OS_8, OS_16, OS_32, OS_64, OS_128}) {
        // The signed sizes follow the unsigned ones in the same order, five places later, so OS_8
        // + 5 is OS_S8. Inserting a size between the two groups breaks this arithmetic.
        auto sig = static_cast<TCgSize>(s + 5);
        EXPECT_EQ(cgsize_unsigned[sig], s);
        EXPECT_EQ(cgsize_bytes[sig], cgsize_bytes[s]);
    }
    EXPECT_EQ(cgsize_bytes[OS_F80], 10);
    EXPECT_EQ(cgsize_bytes[OS_C64], 8);
    EXPECT_EQ(cgsize_unsigned[OS_MS64], OS_M64);
    // A byte count without a matching integer size gives OS_NO and no error, and this includes
    // negative counts and 16, even though OS_128 exists.
    const std::vector<std::pair<int64_t, TCgSize>> ints = {{0, OS_NO}, {1, OS_8},   {2, OS_16},
                                                           {3, OS_NO}, {4, OS_32},  {8, OS_64},
                                                           {9, OS_NO}, {16, OS_NO}, {-1, OS_NO}};
    for (const auto& [bytes, size] : ints)
        EXPECT_EQ(int_cgsize(bytes), size) << bytes;
    // The text in the table is shorter than the enumerator's own spelling, so it cannot be derived
    // from the enumerator.
    EXPECT_EQ(location_names[LOC_SUBSETREG], "LOC_SSETREG");
}

TEST(Location, ResetGivesAZeroRecord) {
    tlocation l;
    // Several variants are dirtied first, so that a reset which clears just the part used by the
    // new kind would be noticed.
    l.register64 = {5, 6};
    l.value64 = 9;
    l.reference.offset = 4;
    reset_location(l, LOC_REGISTER, OS_32);
    EXPECT_EQ(l.loc, LOC_REGISTER);
    EXPECT_EQ(l.size, OS_32);
    EXPECT_EQ(l.register_(), 0u);
    EXPECT_EQ(l.value64, 0);
    EXPECT_EQ(l.reference, treference{});
    // For a reference kind the reset goes further than zeroing: the index sign becomes 1 and the
    // address mode AM_OFFSET. Under a register kind the same part equals a plain treference{}.
    reset_location(l, LOC_REFERENCE, OS_8);
    EXPECT_EQ(l.reference.index_sign, 1);
    EXPECT_EQ(l.reference.address_mode, AM_OFFSET);
    EXPECT_EQ(l.reference.offset, 0);

    reset_location(l, LOC_CONSTANT, OS_64);
    // The constant has bits above the low 32: value() returns the low half, 2, while copy_location
    // has to carry the full 64 bits.
    l.value64 = (int64_t{1} << 32) + 2;
    EXPECT_EQ(l.value(), 2);
    tlocation copy;
    copy_location(copy, l);
    EXPECT_EQ(copy.value64, l.value64);
    EXPECT_EQ(copy.loc, LOC_CONSTANT);
}

TEST(Location, ValueInitialisedIsZeroInEveryVariant) {
    // Built over dirty memory, so that a variant left uninitialised shows.
    alignas(tlocation) unsigned char raw[sizeof(tlocation)];
    std::memset(raw, 0xA5, sizeof raw);
    // The parentheses request value initialisation; without them the object would be
    // default-initialised, which is a different promise about its members.
    const tlocation& l = *new (raw) tlocation();
    EXPECT_EQ(l.loc, LOC_INVALID);
    EXPECT_EQ(l.size, OS_NO);
    EXPECT_EQ(l.value64, 0);
    EXPECT_EQ(l.subset_reference.ref, treference{});
    EXPECT_EQ(l.subset_reference.bit_index_register, 0u);
    EXPECT_EQ(l.subset_reference.start_bit, 0);
    EXPECT_EQ(l.subset_reference.bit_length, 0);
    // The stored form of an untouched location is 56 zero bytes, since LOC_INVALID and OS_NO are
    // both zero and nothing else is written for that kind.
    EXPECT_EQ(location_to_bytes(l), (std::array<uint8_t, tlocation_file_size>{}));
}

TEST(Location, KindTestsTakePlainAndConstantKinds) {
    // Which kinds each test accepts; every other kind must be refused.
    const std::vector<std::pair<bool (*)(TCGLoc), std::vector<TCGLoc>>> tests = {
        {is_reference_loc, {LOC_CREFERENCE, LOC_REFERENCE}},
        {is_int_register_loc, {LOC_REGISTER, LOC_CREGISTER}},
        {is_fpu_register_loc, {LOC_FPUREGISTER, LOC_CFPUREGISTER}},
        {is_mm_register_loc, {LOC_MMREGISTER, LOC_CMMREGISTER}},
        {is_any_register_loc,
         {LOC_REGISTER, LOC_CREGISTER, LOC_FPUREGISTER, LOC_CFPUREGISTER, LOC_MMXREGISTER,
          LOC_CMMXREGISTER, LOC_MMREGISTER, LOC_CMMREGISTER}},
        {is_subset_register_loc, {LOC_SUBSETREG, LOC_CSUBSETREG}},
        {is_subset_reference_loc, {LOC_SUBSETREF, LOC_CSUBSETREF}}};
    // Walking the kinds up to TCGLoc_count means that a kind added later is expected to be refused
    // until it is listed above.
    for (std::size_t t = 0; t < tests.size(); ++t)
        for (unsigned k = 0; k < TCGLoc_count; ++k) {
            const auto loc = static_cast<TCGLoc>(k);
            const auto& accepted = tests[t].second;
            const bool expected =
                std::find(accepted.begin(), accepted.end(), loc) != accepted.end();
            EXPECT_EQ(tests[t].first(loc), expected) << "test " << t << ", " << location_names[k];
        }
}

using bytes56 = std::array<uint8_t, tlocation_file_size>;

// The record is little-endian here: kind at offset 0, size at 1, and the data of the kind from
// offset 4. Each case lists its nonzero bytes, so a byte written anywhere else also fails the
// comparison.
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
        // Offset -4 is stored as FC FF FF FF from byte 4. The base 0x0100000B gives 0B at 16 and
        // 01 at 19, with the zero bytes between them left out of the list.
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
        // The two registers are stored one after the other, at offsets 4 and 8; the first shows
        // just its top byte at 7, because its number is 0.
        l.register64 = {0x01000000, 0x01000001};
        cases.push_back({"register pair",
                         l,
                         {{0, LOC_REGISTER}, {1, OS_64}, {7, 0x01}, {8, 0x01}, {11, 0x01}}});
    }
    {
        tlocation l;
        reset_location(l, LOC_FLAGS, OS_8);
        l.flags = 3;
        l.register64.high = 0x4D; // beyond the flags byte: not part of a flags location
        cases.push_back({"flags", l, {{0, LOC_FLAGS}, {1, OS_8}, {4, 3}}});
    }
    {
        tlocation l;
        reset_location(l, LOC_CSUBSETREG, OS_8);
        // The members are the register, the start bit 3, the bit length 5 and the size of the
        // register; the last three take one byte each, at offsets 8 to 10.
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
        // The round trip is compared as bytes and not as records, because the symbol pointer of
        // the reference case is not stored and so cannot come back.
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
    // The flag selects the byte order of the record: bytes 1 to 8 read as big-endian give
    // 0x0102030405060708.
    ASSERT_TRUE(location_from_bytes(b.data(), true, l));
    EXPECT_EQ(l.value64, 0x0102030405060708);

    struct Bad {
        const char* what;
        int offset;
        uint8_t value;
    };
    // Each count is the first value past the end of its enumeration. The kind is a reference so
    // that the address mode and shift mode bytes belong to the record being read.
    for (const Bad& bad : std::vector<Bad>{{"kind", 0, TCGLoc_count},
                                           {"size", 1, TCgSize_count},
                                           {"address mode", 34, taddressmode_count},
                                           {"shift mode", 35, tshiftmode_count}}) {
        bytes56 r{};
        r[0] = LOC_REFERENCE;
        r[static_cast<std::size_t>(bad.offset)] = bad.value;
        EXPECT_FALSE(location_from_bytes(r.data(), false, l)) << bad.what;
        // A failed read must also reset the output: before the first bad record, l still holds the
        // constant read above.
        EXPECT_EQ(l.loc, LOC_INVALID);
    }
}

// Copies the list in storage order, so the tests can see which entry moved into a gap.
std::vector<TSuperRegister> entries(const Tsuperregisterworklist& w) {
    std::vector<TSuperRegister> v;
    for (uint32_t i = 0; i < w.length; ++i)
        v.push_back(w.get(i));
    return v;
}

TEST(Worklist, GrowthKeepsOneFreeEntry) {
    Tsuperregisterworklist w;
    EXPECT_EQ(w.capacity, 0u);
    EXPECT_EQ(w.growth_step, 16u);
    EXPECT_EQ(w.buffer, nullptr);
    // Length at which the capacity changes, and the capacity after it.
    const std::vector<std::pair<uint32_t, uint32_t>> steps = {{1, 16},    {16, 48},   {48, 112},
                                                              {112, 240}, {240, 496}, {496, 752}};
    std::size_t next = 0;
    for (uint32_t n = 1; n < 752; ++n) {
        const uint32_t before = w.capacity;
        w.add(static_cast<TSuperRegister>(n));
        if (w.capacity != before) {
            ASSERT_LT(next, steps.size());
            EXPECT_EQ(n, steps[next].first);
            EXPECT_EQ(w.capacity, steps[next].second);
            ++next;
        }
        EXPECT_LT(w.length, w.capacity);
    }
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(w.get(0), 1);
    EXPECT_EQ(w.get(750), 751);
}

TEST(Worklist, ASixteenBitLengthWouldWrap) {
    // Every number of a class in one list: 65536 entries.
    Tsuperregisterworklist w;
    // The counter is wider than a register number; a 16-bit one would wrap to 0 after 0xFFFF and
    // the loop would not end. The list's length has the same need, as 65536 does not fit 16 bits.
    for (uint32_t n = 0; n <= 0xFFFF; ++n)
        w.add(static_cast<TSuperRegister>(n));
    EXPECT_EQ(w.length, 65536u);
    EXPECT_EQ(w.get(65535), 0xFFFF);
    EXPECT_EQ(w.take_first(), 0);
    EXPECT_EQ(w.get(0), 0xFFFF);
}

TEST(Worklist, RemovalMovesTheLastEntry) {
    Tsuperregisterworklist w;
    for (TSuperRegister n : {5, 7, 9})
        w.add(n);
    // Removal does not shift entries: the last one, 9, is moved into the freed slot. The order of
    // the list is therefore not kept, and an index held across a removal may name another entry.
    EXPECT_EQ(w.take_first(), 5);
    EXPECT_EQ(entries(w), (std::vector<TSuperRegister>{9, 7}));

    EXPECT_FALSE(w.add_if_absent(7));
    EXPECT_TRUE(w.add_if_absent(3));
    EXPECT_EQ(entries(w), (std::vector<TSuperRegister>{9, 7, 3}));
    EXPECT_TRUE(w.delete_value(9));
    EXPECT_FALSE(w.delete_value(9));
    EXPECT_EQ(entries(w), (std::vector<TSuperRegister>{3, 7}));
    // Index 1 is the last entry here, so nothing has to be moved.
    w.delete_index(1);
    EXPECT_EQ(entries(w), (std::vector<TSuperRegister>{3}));

    const uint32_t capacity = w.capacity;
    // clear() forgets the entries but keeps the buffer for reuse, whereas done() gives the buffer
    // up; after done() a search simply finds nothing.
    w.clear();
    EXPECT_EQ(w.length, 0u);
    EXPECT_EQ(w.capacity, capacity);
    EXPECT_TRUE(w.add_if_absent(3));
    w.done();
    EXPECT_EQ(w.buffer, nullptr);
    EXPECT_EQ(w.length, 0u);
    EXPECT_FALSE(w.delete_value(3));
}

TEST(Worklist, CopiesOwnTheirBuffer) {
    Tsuperregisterworklist w;
    for (TSuperRegister n : {1, 2, 3})
        w.add(n);
    Tsuperregisterworklist c(w);
    EXPECT_NE(c.buffer, w.buffer);
    EXPECT_EQ(c.capacity, w.capacity);
    EXPECT_EQ(c.growth_step, w.growth_step);
    // Changing the copy must leave the source list as it was, which would fail if both shared one
    // buffer.
    c.delete_index(0);
    EXPECT_EQ(entries(w), (std::vector<TSuperRegister>{1, 2, 3}));
    EXPECT_EQ(entries(c), (std::vector<TSuperRegister>{3, 2}));
    c = w;
    EXPECT_EQ(entries(c), entries(w));
    Tsuperregisterworklist empty;
    // Copying from a list without a buffer must drop the one the target had, not just set its
    // length to 0.
    c.copy_from(empty);
    EXPECT_EQ(c.buffer, nullptr);
    EXPECT_EQ(c.length, 0u);
    Tsuperregisterworklist moved(std::move(w));
    EXPECT_EQ(entries(moved), (std::vector<TSuperRegister>{1, 2, 3}));
}

TEST_F(CgBase, WorklistIndexFaultsAreInternalErrors) {
    Tsuperregisterworklist w;
    unittest::expect_internal_error([&] { (void)w.take_first(); }, 200310142);
    // With one entry the valid index is 0, so index 1 is the first one out of range for both
    // reading and deleting.
    w.add(4);
    unittest::expect_internal_error([&] { (void)w.get(1); }, 2005010601);
    unittest::expect_internal_error([&] { w.delete_index(1); }, 200310144);
}

TEST_F(CgBase, FloatSizes) {
    const std::vector<std::pair<int64_t, TCgSize>> sizes = {
        {4, OS_F32}, {8, OS_F64}, {10, OS_F80}, {16, OS_F128}};
    for (const auto& [bytes, size] : sizes)
        EXPECT_EQ(float_cgsize(bytes), size) << bytes;
    // An unknown float size is an internal error, whereas int_cgsize answers OS_NO for an unknown
    // integer size.
    for (int64_t bad : {0, 2, 12, -4})
        unittest::expect_internal_error([&] { (void)float_cgsize(bad); }, 200603211);
}

TEST(Comparisons, SwappedOperands) {
    // Swapping keeps the meaning when the operands trade places: a < b becomes b > a, and unsigned
    // BE becomes AE. Equality and inequality map to themselves, and swapping twice gives back the
    // first comparison.
    const std::vector<std::pair<TOpCmp, TOpCmp>> swaps = {
        {OC_NONE, OC_NONE}, {OC_EQ, OC_EQ},   {OC_GT, OC_LT}, {OC_LT, OC_GT},
        {OC_GTE, OC_LTE},   {OC_LTE, OC_GTE}, {OC_NE, OC_NE}, {OC_BE, OC_AE},
        {OC_B, OC_A},       {OC_AE, OC_BE},   {OC_A, OC_B}};
    // The count makes this table fail when a comparison is added without a row here.
    ASSERT_EQ(swaps.size(), TOpCmp_count);
    for (const auto& [cmp, swapped] : swaps) {
        EXPECT_EQ(swap_opcmp(cmp), swapped) << cmp;
        EXPECT_EQ(swap_opcmp(swapped), cmp) << cmp;
    }
}

TEST(Shuffles, IdentityEmptyAndScalar) {
    // A null shuffle and one of length 0 both count as empty and as the identity.
    EXPECT_FALSE(shuffle_is_not_identity(nullptr));
    EXPECT_TRUE(shuffle_is_empty(nullptr));
    tmmshuffle s;
    EXPECT_FALSE(shuffle_is_not_identity(&s));
    EXPECT_TRUE(shuffle_is_empty(&s));
    s.len = 2;
    // 0x00 in entry 0 and 0x11 in entry 1 form the identity; changing entry 1 to 0x12 is enough to
    // end it.
    s.shuffles[0] = 0x00;
    s.shuffles[1] = 0x11;
    EXPECT_FALSE(shuffle_is_not_identity(&s));
    EXPECT_FALSE(shuffle_is_empty(&s));
    s.shuffles[1] = 0x12;
    EXPECT_TRUE(shuffle_is_not_identity(&s));
    s.shuffles[2] = 0x34; // beyond the length: untouched
    // Inside the length of 2, entry 0 stays 0x00 and entry 1 goes from 0x12 to 0x03.
    make_shuffle_scalar(s);
    EXPECT_EQ(s.shuffles[0], 0x00);
    EXPECT_EQ(s.shuffles[1], 0x03);
    EXPECT_EQ(s.shuffles[2], 0x34);

    // The shared empty shuffle exists between cgbase_init and cgbase_final; the pointer is null
    // again afterwards.
    cgbase_init();
    ASSERT_NE(empty_mm_shuffle, nullptr);
    EXPECT_TRUE(shuffle_is_empty(empty_mm_shuffle));
    cgbase_final();
    EXPECT_EQ(empty_mm_shuffle, nullptr);
}

TEST(Reference, Resets) {
    treference a;
    a.offset = 9;
    a.index = ireg(3);
    a.address_mode = AM_PREINDEXED;
    reset_reference(a);
    EXPECT_EQ(a.offset, 0);
    EXPECT_EQ(a.symbol, nullptr);
    EXPECT_EQ(a.base, 0u);
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(a.index_sign, 1);
    EXPECT_EQ(a.address_mode, AM_OFFSET);
    treference b;
    reset_reference(b);
    EXPECT_TRUE(references_equal(a, b));
    b.offset = 4;
    EXPECT_FALSE(references_equal(a, b));

    // Base and offset are set, and the rest is reset: once both are put back to 0, b equals the
    // freshly reset a, which shows that no other field was changed.
    reset_reference_base(b, ireg(11), -40);
    EXPECT_EQ(b.base, ireg(11));
    EXPECT_EQ(b.offset, -40);
    EXPECT_EQ(b.index_sign, 1);
    b.base = 0;
    b.offset = 0;
    EXPECT_TRUE(references_equal(a, b));

    auto* sym = reinterpret_cast<TAsmSymbol*>(&a); // never dereferenced
    reset_reference_symbol(b, sym, 8);
    EXPECT_EQ(b.symbol, sym);
    EXPECT_EQ(b.offset, 8);
    EXPECT_EQ(b.base, 0u);
    EXPECT_EQ(b.index_sign, 1);
}

} // namespace
} // namespace kqc
