// Tests of parameter pieces (their stored 16 bytes, copies, the one-piece check, the parameter seen
// as one location) and of the parameter list sorted by number.
#include "codegen/parabase.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "infra/systems.h"
#include "symbols/symsym.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {

namespace {

using bytes16 = std::array<uint8_t, tcgparalocation_file_size>;

// Writes two pieces to their 16 bytes and reads them back. Bytes 0 to 3 stay zero in place of the
// link, byte 4 is the size, byte 5 the location kind, bytes 8 to 11 the register or the base, and
// bytes 12 to 15 the offset.
TEST(ParaLocation, StoredLayout) {
    TCGParaLocation next;
    TCGParaLocation reg;
    reg.next = &next; // the link is never stored
    reg.size = OS_32;
    reg.loc = LOC_REGISTER;
    reg.register_ = 0x01000003;
    TCGParaLocation mem;
    mem.size = OS_64;
    mem.loc = LOC_REFERENCE;
    mem.reference = {0x0100000D, -8};
    // Multi-byte fields are lowest byte first here: base 0x0100000D becomes 13, 0, 0, 1 and offset
    // -8 becomes F8 FF FF FF.
    const std::vector<std::pair<TCGParaLocation, bytes16>> cases = {
        {reg, {0, 0, 0, 0, OS_32, LOC_REGISTER, 0, 0, 3, 0, 0, 1, 0, 0, 0, 0}},
        {mem, {0, 0, 0, 0, OS_64, LOC_REFERENCE, 0, 0, 13, 0, 0, 1, 0xF8, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& [piece, expected] : cases) {
        EXPECT_EQ(paralocation_to_bytes(piece), expected);
        TCGParaLocation back;
        ASSERT_TRUE(paralocation_from_bytes(expected.data(), false, back));
        EXPECT_EQ(back.next, nullptr);
        EXPECT_EQ(back.size, piece.size);
        EXPECT_EQ(back.loc, piece.loc);
        // Register and base share bytes 8 to 11, so the location kind decides which of them is
        // filled on reading. A memory piece must come back with register 0, not with its base.
        EXPECT_EQ(back.register_, piece.loc == LOC_REGISTER ? piece.register_ : 0u);
        EXPECT_EQ(back.reference.base, piece.reference.base);
        EXPECT_EQ(back.reference.offset, piece.reference.offset);
    }
    // The same memory fields with the highest byte first, as the `true` argument asks. Only the
    // four-byte fields are turned round; size and location are single bytes and keep their places.
    bytes16 big = {0, 0, 0, 0, OS_32, LOC_REFERENCE, 0, 0, 1, 0, 0, 13, 0xFF, 0xFF, 0xFF, 0xF8};
    TCGParaLocation back;
    ASSERT_TRUE(paralocation_from_bytes(big.data(), true, back));
    EXPECT_EQ(back.reference.base, 0x0100000Du);
    EXPECT_EQ(back.reference.offset, -8);
    // A size or location byte equal to its count is out of range and makes the read fail. Each
    // case puts one such byte into an otherwise zero record.
    for (auto [offset, value] :
         std::vector<std::pair<int, uint8_t>>{{4, TCgSize_count}, {5, TCGLoc_count}}) {
        bytes16 bad{};
        bad[static_cast<std::size_t>(offset)] = value;
        EXPECT_FALSE(paralocation_from_bytes(bad.data(), false, back)) << offset;
    }
}

class CGParaTest : public ::testing::Test {
  protected:
    void SetUp() override { unittest::start_diagnostics(); }
    void TearDown() override { unittest::stop_diagnostics(); }
};

TEST_F(CGParaTest, PiecesAreAppendedZeroedAndCopiedDeeply) {
    TCGPara p;
    EXPECT_EQ(p.size, OS_NO);
    // No piece and too many pieces are told apart by their error numbers: 200408161 here,
    // 200408162 once a second piece exists.
    unittest::expect_internal_error([&] { p.check_single_location(); }, 200408161);
    TCGParaLocation* first = p.add_location();
    first->register_ = 1;
    p.check_single_location();
    TCGParaLocation* second = p.add_location();
    EXPECT_EQ(first->next, second);
    // The first piece already has register 1, so a zero here shows that a new piece takes nothing
    // from the one before it.
    EXPECT_EQ(second->register_, 0u);
    EXPECT_EQ(second->loc, LOC_INVALID);
    unittest::expect_internal_error([&] { p.check_single_location(); }, 200408162);
    p.size = OS_64;
    p.byte_size = 8;
    p.alignment = 4;

    TCGPara copy = p;
    ASSERT_EQ(copy.location_count(), 2);
    // The copy has a chain of its own. Sharing the pieces would let the write of 7 below reach `p`
    // as well.
    EXPECT_NE(copy.location, p.location);
    copy.location->register_ = 7;
    EXPECT_EQ(p.location->register_, 1u);
    EXPECT_EQ(copy.byte_size, 8);
    EXPECT_EQ(copy.alignment, 4);

    p.reset();
    EXPECT_EQ(p.location, nullptr);
    EXPECT_EQ(p.size, OS_NO);
    EXPECT_EQ(p.byte_size, 0);
    // Resetting `p` drops only its own pieces; the copy keeps both of its pieces.
    EXPECT_EQ(copy.location_count(), 2);
}

TEST_F(CGParaTest, SeenAsOneLocation) {
    auto r = [](TRegisterType type, uint32_t n) { return make_register(type, R_SUBNONE, n); };
    // Appends a 32-bit piece, so a 64-bit parameter needs two calls.
    auto piece = [](TCGPara& p, TCGLoc loc, TRegister reg) {
        TCGParaLocation* l = p.add_location();
        l->loc = loc;
        l->size = OS_32;
        l->register_ = reg;
        return l;
    };
    tlocation loc;
    TCGPara none;
    unittest::expect_internal_error([&] { none.get_tlocation(loc); }, 200408205);

    // A 64-bit value in r0, r1: the halves follow the target's memory order.
    TCGPara pair;
    pair.size = OS_S64;
    piece(pair, LOC_REGISTER, r(R_INTREGISTER, 0));
    piece(pair, LOC_REGISTER, r(R_INTREGISTER, 1));
    tendian saved = target_info.endian;
    // The first piece is the half at the lower address: with little endian r0 is the low half and
    // r1 the high one, with big endian it is the other way round.
    for (auto [endian, low, high] : {std::tuple{endian_little, 0u, 1u}, {endian_big, 1u, 0u}}) {
        target_info.endian = endian;
        pair.get_tlocation(loc);
        EXPECT_EQ(loc.loc, LOC_REGISTER);
        EXPECT_EQ(loc.size, OS_S64);
        EXPECT_EQ(get_superregister(loc.register64.low), low);
        EXPECT_EQ(get_superregister(loc.register64.high), high);
    }
    // `target_info` is global, so the byte order has to be put back for the tests that follow.
    target_info.endian = saved;

    TCGPara half;
    // A 64-bit integer needs exactly a pair of registers here: one piece alone gives 200408206,
    // and a second piece in memory gives 200408207.
    half.size = OS_64;
    piece(half, LOC_REGISTER, r(R_INTREGISTER, 3));
    unittest::expect_internal_error([&] { half.get_tlocation(loc); }, 200408206);
    TCGParaLocation* mem = half.add_location();
    mem->loc = LOC_REFERENCE;
    unittest::expect_internal_error([&] { half.get_tlocation(loc); }, 200408207);

    TCGPara word;
    word.size = OS_32;
    piece(word, LOC_REGISTER, r(R_INTREGISTER, 2));
    word.get_tlocation(loc);
    EXPECT_EQ(loc.register_(), r(R_INTREGISTER, 2));
    // `loc` is the same object that received the register pair above, so the upper half must be
    // cleared and not left over.
    EXPECT_EQ(loc.register64.high, 0u);

    TCGPara fpu;
    // Unlike OS_64, a 64-bit float fits one FPU register and needs no second piece.
    fpu.size = OS_F64;
    piece(fpu, LOC_FPUREGISTER, r(R_FPUREGISTER, 3));
    fpu.get_tlocation(loc);
    EXPECT_EQ(loc.loc, LOC_FPUREGISTER);
    EXPECT_EQ(loc.size, OS_F64);
    EXPECT_EQ(loc.register_(), r(R_FPUREGISTER, 3));

    TCGPara stack;
    stack.size = OS_NO;
    TCGParaLocation* s = stack.add_location();
    s->loc = LOC_REFERENCE;
    s->reference.base = r(R_INTREGISTER, 11);
    s->reference.offset = 8;
    stack.get_tlocation(loc);
    EXPECT_EQ(loc.loc, LOC_REFERENCE);
    EXPECT_EQ(loc.reference.base, r(R_INTREGISTER, 11));
    EXPECT_EQ(loc.reference.offset, 8);
    EXPECT_EQ(loc.reference.index_sign, 1);

    TCGPara nothing;
    piece(nothing, LOC_VOID, r(R_INTREGISTER, 5));
    nothing.get_tlocation(loc);
    EXPECT_EQ(loc.loc, LOC_VOID);
    // A void piece carries no value, so the register 5 set on it must not show up in the result.
    EXPECT_EQ(loc.register_(), 0u);
}

// 65534 has to come last. Compared as a signed 16-bit number it would be -2 and sort before 1.
TEST_F(CGParaTest, ParameterListSortsByNumber) {
    // Owns the symbols whose plain pointers go into `list`. Being declared first, it is destroyed
    // after the list.
    std::vector<std::unique_ptr<tparavarsym>> syms;
    tparalist list;
    for (uint16_t nr : {3, 1, 65534, 2}) {
        syms.push_back(std::make_unique<tparavarsym>("p", nr, vs_value, nullptr, tvaroptions{}));
        list.add(syms.back().get());
    }
    list.sort_by_number();
    std::vector<uint16_t> order;
    for (int32_t i = 0; i < list.count(); ++i)
        order.push_back(static_cast<tparavarsym*>(list.get(i))->paranr);
    EXPECT_EQ(order, (std::vector<uint16_t>{1, 2, 3, 65534}));
}

} // namespace
} // namespace kqc
