// Memory access through the ARM code generator, run under qemu-arm: loads and stores of every
// size in the frame at and beyond the offset limits, indexed and unaligned forms, extensions,
// address computation, block copies, bit fields in memory and register pairs. Every routine
// checks its own results and exits with the number of the last check that failed (0: none).
#include <cstdio>
#include <functional>

#include "infra/basicutils.h"
#include "tests/unit/arm/run_fixture.h"

namespace kqc {
namespace {

using armtest::Body;
using armtest::CodeGenRun;

/// Numbered checks inside one generated routine: a failing check leaves its number in `err`,
/// and `names` says in the test's message which one it was.
struct Checks {
    // The routine's code is emitted through this reference while the callback runs; failed(),
    // called after the run, reads only the names.
    Body& b;
    // This register has to stay live across the whole routine: it starts at 0, every failing check
    // overwrites it and finish() returns it.
    TRegister err;
    // The check numbered n has its name at index n - 1, so the order of the calls to expect()
    // fixes the numbering.
    std::vector<std::string> names;

    // Constructing the object already emits code, the zero for `err`, so it has to happen before
    // the first check is generated.
    explicit Checks(Body& body) : b(body), err(body.constant(0)) {}

    /// The routine fails with this check's number unless `value` equals `expected`.
    void expect(TRegister value, uint32_t expected, const std::string& what) {
        // Pushing the name first makes names.size() this check's number, counted from 1; 0 stays
        // free to mean that no check failed. The first check gets 1, the third gets 3.
        names.push_back(what);
        TAsmLabel* ok = current_asmdata->new_jump_label();
        // The cast keeps the bit pattern, so an expected 0xFFFFFF87 is compared as -121. An equal
        // value jumps over the load of the number and leaves `err` as it was.
        b.cg.compare_const_reg_and_jump(b.list, OS_32, OC_EQ, static_cast<int32_t>(expected), value,
                                        ok);
        // A later failure replaces an earlier number and the routine goes on, so one run names a
        // single check even when several fail.
        b.cg.load_const_to_reg(b.list, OS_32, static_cast<int32_t>(names.size()), err);
        b.cg.place_label(b.list, ok);
    }
    /// Loads a word (or narrower) from `ref` and checks it.
    void expect_mem(const treference& ref, TCgSize size, uint32_t expected,
                    const std::string& what) {
        const TRegister v = b.reg();
        // The load widens to 32 bits in a fresh register, so `expected` has to be the whole
        // register after zero or sign extension, not just the bytes in memory.
        b.cg.load_ref_to_reg(b.list, size, OS_32, ref, v);
        expect(v, expected, what);
    }
    void store(const treference& ref, TCgSize size, uint32_t value) {
        // The value sits in a full 32-bit register and only its low bytes for `size` go to memory;
        // a caller may pass a wide pattern to a narrow store.
        b.cg.store_reg_to_ref(b.list, OS_32, size, b.constant(static_cast<int32_t>(value)), ref);
    }
    void finish() {
        // An exit status carries eight bits, so check 256 would come back as 0 and look like
        // success. The bit field test with its 22 cases of eight checks uses 176 numbers, which
        // leaves room for nine more such cases.
        ASSERT_LT(names.size(), 256u) << "too many checks for an exit code";
        b.result(err);
    }
    /// The failing check's name for exit code `code`.
    std::string failed(int code) const {
        // Codes outside 1..names.size() belong to no check, for instance when the program ended in
        // some other way, so the bare number is reported instead of indexing the vector.
        if (code <= 0 || code > static_cast<int>(names.size()))
            return "exit code " + std::to_string(code);
        return names[static_cast<size_t>(code - 1)];
    }
};

// The reference is taken by value, so the caller's copy keeps its offset; base, index and symbol
// carry over. The alignment is replaced, not kept: leaving out the argument resets it to 0, and an
// unaligned reference must be given its 1 or 2 again on each call.
treference with_offset(treference ref, int32_t delta, uint8_t alignment = 0) {
    ref.offset += delta;
    ref.alignment = alignment;
    return ref;
}

std::string hex(uint32_t v) {
    // Eight digits and the terminating zero fit with room to spare.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

/// Little-endian image of the words of a frame block, as the C++ side models memory.
struct Image {
    // Index 0 is the lowest address the image covers; each test decides which frame offset that
    // is.
    std::vector<uint8_t> bytes;
    // The fill has to be the byte the routine stored around the access beforehand, otherwise the
    // untouched neighbours would be reported as wrong.
    explicit Image(size_t n, uint8_t fill) : bytes(n, fill) {}
    // Assembles the word with the byte at the lowest address as its least significant one, as the
    // generated word loads see it. There is no range check: `at + 3` must lie inside the image.
    uint32_t word(size_t at) const {
        uint32_t w = 0;
        for (size_t i = 0; i < 4; ++i)
            w |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
        return w;
    }
    // Writes the low `nbytes` bytes of the value, lowest first: put(7, 0x89ABCDEF, 1) sets byte 7
    // to EF, and word(4) of a zeroed image then reads 0xEF000000. The caller sizes the image so
    // that the bytes fit.
    void put(size_t at, uint32_t value, int nbytes) {
        for (int i = 0; i < nbytes; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
};

int size_bytes(TCgSize size) {
    return cgsize_bytes[size];
}

/// `v` as a load of `size` leaves it in a register.
uint32_t extend(TCgSize size, uint32_t v) {
    // The unsigned narrow sizes drop the bits above their width: 0x89ABCDEF gives 0xEF as OS_8 and
    // 0xCDEF as OS_16.
    if (size == OS_8) return v & 0xFF;
    if (size == OS_16) return v & 0xFFFF;
    // The first cast keeps the low byte, the second copies its top bit upwards: 0x89ABCDEF becomes
    // EF, then 0xFFFFFFEF. A byte such as 0x7F stays 0x7F.
    if (size == OS_S8) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    if (size == OS_S16) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    // Any other size is passed through unchanged, which is right for the 32-bit sizes the tests
    // hand in.
    return v;
}

/// Runs one routine of numbered checks and reports the failing one with the program text.
class MemRun : public CodeGenRun {
  protected:
    // The body runs on the host and emits code; nothing it stores or checks happens until run()
    // executes the program. Loops in a body are therefore unrolled into the routine, and each pass
    // takes new check numbers.
    void run_checks(const std::function<void(Body&, Checks&)>& body) {
        // Created inside the callback because it needs the Body, but owned out here because the
        // names are needed after the run to explain the exit code.
        std::unique_ptr<Checks> checks;
        routine("test_main", 0, [&](Body& b) {
            checks = std::make_unique<Checks>(b);
            // A fatal assertion in a test's body leaves only that body, so finish() still runs and
            // the routine still gets its result.
            body(b, *checks);
            checks->finish();
        });
        const int code = run();
        EXPECT_EQ(code, 0) << checks->failed(code) << "\n" << last_text_;
    }
};

// ---- Sizes at and beyond the offset limits --------------------------------------------------

struct Access {
    bool from_frame; // r11-relative, else from a register holding the block's lowest address
    int32_t offset;  // from r11, or from the block's lowest byte
    TCgSize size;
};

TEST_F(MemRun, EverySizeStoredAndLoadedAtTheOffsetLimits) {
    KQC_REQUIRE_RUN_TOOLS();
    // Word, halfword and byte forms have different reach (4095 for words and unsigned bytes,
    // 255 for halfwords and signed bytes); each access stores a full register narrowed to its
    // size into zeroed words and reads it back at every width and signedness.
    const std::vector<Access> cases = {
        {true, -4092, OS_32}, {true, -4096, OS_32}, {true, -4100, OS_32}, {true, -8192, OS_32},
        {true, -254, OS_16},  {true, -256, OS_16},  {true, -258, OS_S16}, {true, -4096, OS_16},
        {true, -255, OS_8},   {true, -256, OS_S8},  {true, -4095, OS_8},  {true, -4097, OS_S8},
        {false, 4092, OS_32}, {false, 4096, OS_32}, {false, 254, OS_16},  {false, 256, OS_S16},
        {false, 255, OS_S8},  {false, 256, OS_8},   {false, 4095, OS_8},  {false, 4097, OS_S8},
    };
    // Large enough for both kinds of access: r11 - 8192 needs a block that starts at r11 - 8196 or
    // lower, and base + 4097 needs only the first few thousand bytes.
    constexpr int32_t block_size = 9000;
    run_checks([&](Body& b, Checks& c) {
        treference block;
        temp_generator->get_temp(b.list, block_size, tt_normal, block);
        const TRegister base = b.reg();
        // The address goes into a register so that the second group of cases is addressed from an
        // ordinary base, where the offsets are positive, instead of from r11.
        b.cg.load_address_to_reg(b.list, block, base);
        treference from_base;
        reset_reference_base(from_base, base, 0);
        // The low byte EF and the low halfword CDEF both have their top bit set, so a load with
        // the wrong signedness gives a different register value. The four bytes differ, which
        // shows a store that picked the wrong ones.
        const uint32_t pattern = 0x89ABCDEF;
        for (const Access& a : cases) {
            // Both kinds of case become a distance from the block's lowest byte. With a block at
            // r11 - 9000, for example, the offset -4092 gives 4908.
            const int32_t rel = a.from_frame ? a.offset - block.offset : a.offset;
            // The word below the access is cleared and checked too, so at least four bytes must
            // lie under it.
            ASSERT_GE(rel, 4) << "offset " << a.offset << " lies outside the block at r11"
                              << block.offset;
            // The word after the access ends at word + 8 at most rel + 8, and that has to stay
            // inside the block.
            ASSERT_LE(rel + 8, block_size) << "offset " << a.offset << " outside the block";
            // For a frame case the block's own offset and `rel` add up to a.offset again, so the
            // instruction really gets the r11 offset from the table.
            const treference at =
                a.from_frame ? with_offset(block, rel) : with_offset(from_base, rel);
            // Rounds down to the word that holds the first byte, 4095 to 4092 and 4097 to 4096.
            // This relies on the block starting on a word boundary.
            const int32_t word = rel & ~3;
            const treference w0 =
                a.from_frame ? with_offset(block, word) : with_offset(from_base, word);
            // The three words are cleared for every case because neighbouring cases overlap, such
            // as -4092 and -4096, and would otherwise find each other's data.
            c.store(with_offset(w0, -4), OS_32, 0);
            c.store(w0, OS_32, 0);
            c.store(with_offset(w0, 4), OS_32, 0);
            c.store(at, a.size, pattern);
            Image img(12, 0);
            // The image begins one word before w0, hence the 4. The byte at base + 4095 lands at
            // index 4 + 4095 - 4092 = 7, so word 0 is expected as 0xEF000000 and its neighbours as
            // zero.
            img.put(static_cast<size_t>(4 + rel - word), pattern, size_bytes(a.size));
            const std::string where = std::string(a.from_frame ? "r11" : "base") +
                                      (a.offset < 0 ? "" : "+") + std::to_string(a.offset);
            for (int k = -1; k <= 1; ++k)
                c.expect_mem(with_offset(w0, 4 * k), OS_32,
                             img.word(static_cast<size_t>(4 + 4 * k)),
                             where + ": word " + std::to_string(k) + " after the store");
            // Keeps the bytes that reached memory, so the expected loads are derived from the
            // stored contents and not from the full register.
            const uint32_t stored = pattern & (size_bytes(a.size) == 4   ? ~0u
                                               : size_bytes(a.size) == 2 ? 0xFFFFu
                                                                         : 0xFFu);
            // A word is read back in one form; halfwords and bytes are read both zero and sign
            // extended, whichever signedness the store was given.
            std::vector<TCgSize> loads = {OS_32};
            if (size_bytes(a.size) <= 2) loads = {OS_16, OS_S16};
            if (size_bytes(a.size) == 1) loads = {OS_8, OS_S8};
            // Each load uses the reference under test itself, so the offset limits of the signed
            // and the unsigned load forms are both exercised at the same address.
            for (TCgSize l : loads)
                c.expect_mem(at, l, extend(l, stored),
                             where + ": load of size " + std::to_string(l));
        }
    });
}

// ---- Base plus index ------------------------------------------------------------------------

TEST_F(MemRun, BaseAndIndexReferencesReachTheRightBytes) {
    KQC_REQUIRE_RUN_TOOLS();
    // Words 0..15 of a block hold 0x1000 + k; the indexed forms must address the same words and
    // bytes as plain offsets do.
    run_checks([&](Body& b, Checks& c) {
        treference block;
        // The farthest word used lies at 5008, so the block has to reach at least 5012 bytes.
        temp_generator->get_temp(b.list, 5100, tt_normal, block);
        // The factor 0x10101 repeats k in the three lowest bytes: word 2 is 0x00021202 and word 3
        // is 0x00031303. Narrow loads can therefore tell which word they came from.
        for (int k = 0; k < 16; ++k)
            c.store(with_offset(block, 4 * k), OS_32,
                    0x1000u + static_cast<uint32_t>(k) * 0x10101u);
        const TRegister base = b.reg();
        b.cg.load_address_to_reg(b.list, block, base);
        const TRegister idx = b.constant(8);
        // Has to stay the same formula as the stores above, since the expected values come from
        // here.
        auto word = [](int k) { return 0x1000u + static_cast<uint32_t>(k) * 0x10101u; };
        // The address is from + offset + 8 or from + offset - 8: the sign applies to the index
        // alone and leaves the offset as given.
        auto indexed = [&](int32_t offset, int8_t sign, TRegister from) {
            treference r;
            reset_reference_base(r, from, offset);
            r.index = idx;
            r.index_sign = sign;
            return r;
        };
        c.expect_mem(indexed(0, 1, base), OS_32, word(2), "base + index");
        c.expect_mem(indexed(4, 1, base), OS_32, word(3), "base + index + 4");
        // 5000 plus the index 8 is 5008. The offset is past the 4095 reach of a word load, so it
        // cannot be encoded even without an index.
        c.store(with_offset(block, 5008), OS_32, 0xFA12345);
        c.expect_mem(indexed(5000, 1, base), OS_32, 0xFA12345, "base + index + 5000");
        const TRegister top = b.reg();
        // top is base + 32, so subtracting the index gives 24, word 6, and a further -4 gives 20,
        // word 5.
        b.cg.op_const_reg_reg(b.list, OP_ADD, OS_32, 32, base, top);
        c.expect_mem(indexed(0, -1, top), OS_32, word(6), "base - index");
        c.expect_mem(indexed(-4, -1, top), OS_32, word(5), "base - index - 4");
        // Byte 9 of the block is byte 1 of word 2, which holds 0x12.
        c.expect_mem(indexed(1, 1, base), OS_8, (word(2) >> 8) & 0xFF, "byte at base + index + 1");
        c.expect_mem(indexed(2, 1, base), OS_S16, extend(OS_S16, word(2) >> 16),
                     "signed halfword at base + index + 2");
        c.expect_mem(indexed(6, 1, base), OS_16, word(3) >> 16, "halfword at base + index + 6");
        // The value F3 has its top bit set and shows the sign extension; 300 + 8 = 308, with an
        // offset past the 255 reach of signed byte loads.
        c.store(with_offset(block, 308), OS_32, 0x000000F3);
        c.expect_mem(indexed(300, 1, base), OS_S8, 0xFFFFFFF3, "signed byte at base + index + 300");
        // Index scaled by a shift (word index 3 -> byte offset 12).
        treference scaled = indexed(0, 1, base);
        // The index register is replaced, not only shifted: 3 << 2 is 12, whereas the old index 8
        // would have addressed byte 32.
        scaled.index = b.constant(3);
        scaled.shift_mode = SM_LSL;
        scaled.shift_amount = 2;
        c.expect_mem(scaled, OS_32, word(3), "base + index lsl 2");
        // A store through base - index, read back plainly.
        b.cg.store_reg_to_ref(b.list, OS_32, OS_16, b.constant(0xBEEF), indexed(-2, -1, top));
        // The store goes to 32 - 8 - 2 = 22, the upper half of word 5. The lower half 0x1505 must
        // survive, so the word is expected as 0xBEEF1505.
        c.expect_mem(with_offset(block, 20), OS_32, (word(5) & 0xFFFF) | 0xBEEF0000u,
                     "halfword stored at base - index - 2");
    });
}

TEST_F(MemRun, NarrowAndFarAccessesThroughAScaledOrSubtractedIndex) {
    KQC_REQUIRE_RUN_TOOLS();
    // Halfword and signed-byte transfers encode neither a shifted index nor an offset beyond
    // 255; word transfers take a shifted index but no offset together with it.
    struct Case {
        TCgSize size;
        tshiftmode shift;
        uint8_t amount;
        int8_t sign;
        // Added after the scaled index: the address is mid + sign * (8 << amount) + offset.
        int32_t offset;
    };
    const std::vector<Case> cases = {
        {OS_16, SM_LSL, 1, 1, 0},     {OS_S16, SM_LSL, 1, 1, 0},   {OS_S8, SM_LSL, 2, 1, 0},
        {OS_8, SM_LSL, 2, 1, 0},      {OS_32, SM_LSL, 2, 1, 8},    {OS_16, SM_LSL, 1, 1, 6},
        {OS_32, SM_LSL, 2, -1, 0},    {OS_S16, SM_LSL, 1, -1, -2}, {OS_16, SM_None, 0, -1, 300},
        {OS_S8, SM_None, 0, 1, 5001}, {OS_32, SM_LSL, 2, 1, 5000},
    };
    run_checks([&](Body& b, Checks& c) {
        treference block;
        // The highest access is at 512 + 32 + 5000 = 5544, and the word after it is used too.
        temp_generator->get_temp(b.list, 6000, tt_normal, block);
        const TRegister mid = b.reg();
        // Starting 512 bytes into the block keeps the cases with a subtracted index inside it; the
        // lowest of them reaches mid - 32.
        b.cg.load_address_to_reg(b.list, with_offset(block, 512), mid);
        treference from_mid;
        reset_reference_base(from_mid, mid, 0);
        int n = 0;
        for (const Case& k : cases) {
            // Index 8 scaled by the shift; the address relative to mid.
            const int32_t scaled = 8 << k.amount;
            // For OS_S16 with shift 1, sign -1 and offset -2 this gives -16 - 2 = -18, which is
            // byte 494 of the block.
            const int32_t rel = k.sign * scaled + k.offset;
            // Every case stores a different value, so data left by an earlier case cannot pass for
            // this one's.
            const uint32_t value = 0x9E8D7C6Bu + static_cast<uint32_t>(++n) * 0x01030507u;
            // Byte 494 belongs to the word at 492. The words are cleared and checked through the
            // plain frame reference, so the form under test is measured against an independent
            // address.
            const int32_t word = (512 + rel) & ~3;
            c.store(with_offset(block, word), OS_32, 0);
            c.store(with_offset(block, word + 4), OS_32, 0);
            treference r = from_mid;
            r.offset = k.offset;
            r.index = b.constant(8);
            r.index_sign = k.sign;
            r.shift_mode = k.shift;
            r.shift_amount = k.amount;
            b.cg.store_reg_to_ref(b.list, OS_32, k.size, b.constant(static_cast<int32_t>(value)),
                                  r);
            // None of the accesses in the table crosses a word boundary, so the second word has to
            // stay zero; it shows a store that is too wide or lands too high.
            Image img(8, 0);
            img.put(static_cast<size_t>(512 + rel - word), value, size_bytes(k.size));
            const std::string what = "size " + std::to_string(k.size) + " at mid " +
                                     (k.sign < 0 ? "- " : "+ ") + std::to_string(scaled) + " + " +
                                     std::to_string(k.offset);
            c.expect_mem(with_offset(block, word), OS_32, img.word(0), what + ": word 0");
            c.expect_mem(with_offset(block, word + 4), OS_32, img.word(4), what + ": word 1");
            // Loading through the same reference covers the load's own address computation, after
            // the plain loads have shown that the store went to the right place.
            c.expect_mem(r, k.size, extend(k.size, value), what + ": loaded back");
        }
    });
}

TEST_F(MemRun, FpaValuesStoredAndLoadedAtTheirOffsetLimit) {
    KQC_REQUIRE_RUN_TOOLS();
    // FPA transfers reach ±1020 and take no index; each value goes out and comes back whole,
    // and the words around it stay.
    struct Case {
        TCgSize size;
        bool from_frame;
        int32_t offset;
        bool indexed;
    };
    const std::vector<Case> cases = {
        {OS_F64, false, 1020, false}, {OS_F64, false, 1024, false}, {OS_F32, false, 1020, false},
        {OS_F80, false, 1028, false}, {OS_F64, true, -1020, false}, {OS_F64, true, -1024, false},
        {OS_F32, true, -4100, false}, {OS_F64, false, 16, true},    {OS_F80, false, 2000, true},
        {OS_F64, true, -5000, true},
    };
    run_checks([&](Body& b, Checks& c) {
        treference block;
        temp_generator->get_temp(b.list, 6000, tt_normal, block);
        const TRegister base = b.reg();
        b.cg.load_address_to_reg(b.list, block, base);
        int n = 0;
        for (const Case& k : cases) {
            // The sizes in memory are one, two and three words; the guard word after the value is
            // placed by this length.
            const int32_t bytes = k.size == OS_F32 ? 4 : k.size == OS_F64 ? 8 : 12;
            treference at;
            // Taking off the block's own offset makes the final r11 offset exactly k.offset.
            if (k.from_frame)
                at = with_offset(block, k.offset - block.offset);
            else
                reset_reference_base(at, base, k.offset);
            const int32_t rel = k.from_frame ? k.offset - block.offset : k.offset;
            if (k.indexed) {
                // Moves 12 bytes from the offset into an index register, so the address stays the
                // same: base + 16 becomes base + 4 + 12. The plain reference below can therefore
                // name the same place for every case.
                at.offset -= 12;
                at.index = b.constant(12);
            }
            const treference plain = with_offset(block, rel);
            // The guards go in before the store under test, since they lie directly against the
            // value on both sides.
            c.store(with_offset(plain, -4), OS_32, 0x3C3C3C3C);
            c.store(with_offset(plain, bytes), OS_32, 0x3C3C3C3C);
            // The values run from 1037 to 1370, small integers that single precision holds
            // exactly, so the trip through OS_F32 loses nothing and can be compared for equality.
            const int32_t value = 1000 + 37 * ++n;
            const TRegister f = b.cg.get_fpu_register(b.list, OS_F64);
            // The value is made from an integer by an FLT instruction appended by hand, which
            // keeps the setup free of any floating-point load from memory.
            b.list.append(
                taicpu::create_op_reg_reg(A_FLT, f, b.constant(value))->with_postfix(PF_D));
            b.cg.store_fpu_reg_to_ref(b.list, k.size, f, at);
            const TRegister g = b.cg.get_fpu_register(b.list, OS_F64);
            // Read back through the plain frame reference: both forms must meet.
            b.cg.load_fpu_ref_to_reg(b.list, k.size, plain, g);
            const TRegister x = b.reg();
            // FIX turns the value back into an integer, since the checks compare core registers;
            // for these whole numbers the conversion is exact.
            b.list.append(taicpu::create_op_reg_reg(A_FIX, x, g));
            const std::string what = "float size " + std::to_string(k.size) + " at " +
                                     (k.from_frame ? "r11" : "base") + std::to_string(k.offset) +
                                     (k.indexed ? " indexed" : "");
            c.expect(x, static_cast<uint32_t>(value), what + ": loaded back");
            c.expect_mem(with_offset(plain, -4), OS_32, 0x3C3C3C3C, what + ": word before");
            c.expect_mem(with_offset(plain, bytes), OS_32, 0x3C3C3C3C, what + ": word after");
            const TRegister h = b.cg.get_fpu_register(b.list, OS_F64);
            // The second load goes through the form under test, offset and index included; the
            // first one used the plain frame reference and so proved only the store.
            b.cg.load_fpu_ref_to_reg(b.list, k.size, at, h);
            const TRegister y = b.reg();
            b.list.append(taicpu::create_op_reg_reg(A_FIX, y, h));
            c.expect(y, static_cast<uint32_t>(value), what + ": loaded through the same form");
        }
    });
}

// ---- Unaligned ------------------------------------------------------------------------------

TEST_F(MemRun, UnalignedLoadsAndStoresKeepTheirNeighbours) {
    KQC_REQUIRE_RUN_TOOLS();
    struct Case {
        int32_t offset; // from the block's lowest byte
        uint8_t alignment;
        TCgSize size;
        uint32_t value;
        // OS_NO means that the register has the size of the memory location, which spares most
        // rows a sixth entry.
        TCgSize from = OS_NO; // the register's size when it differs from the memory's
    };
    // Offsets near 4096 move the later bytes of one access beyond the word reach.
    const std::vector<Case> cases = {
        {1, 1, OS_32, 0x11223344},
        {3, 1, OS_32, 0x8899AABB},
        {6, 2, OS_32, 0xCAFEF00D},
        {1, 1, OS_16, 0x8001},
        {5, 1, OS_S16, 0x80FE},
        {2, 2, OS_S16, 0x7F80},
        {4094, 1, OS_32, 0xA1B2C3D4},
        {4093, 1, OS_S16, 0xFEDC},
        {4095, 1, OS_16, 0x1234},
        // A wide register stored into a narrow unaligned location writes the location only.
        {1, 1, OS_16, 0x4321, OS_32},
        {3, 1, OS_8, 0x65, OS_32},
        {5, 1, OS_32, 0xABCD, OS_16},
    };
    run_checks([&](Body& b, Checks& c) {
        treference block;
        // The last case starts in the word at 4092 and three words are written there, so the block
        // is used up to byte 4104.
        temp_generator->get_temp(b.list, 4200, tt_normal, block);
        const TRegister base = b.reg();
        b.cg.load_address_to_reg(b.list, block, base);
        for (const Case& k : cases) {
            const int32_t word = k.offset & ~3;
            const std::string what =
                "offset " + std::to_string(k.offset) + " size " + std::to_string(k.size);
            // From a register base and from r11: both must reach the bytes.
            for (int from_frame = 0; from_frame < 2; ++from_frame) {
                // Both passes use the same bytes of the block; only the way they are addressed
                // differs.
                treference origin;
                if (from_frame)
                    origin = block;
                else
                    reset_reference_base(origin, base, 0);
                // Refilled in each pass, otherwise the r11 pass could succeed on the bytes that
                // the base pass had left behind.
                for (int w = 0; w < 3; ++w)
                    c.store(with_offset(origin, word + 4 * w), OS_32, 0x5A5A5A5A);
                // The alignment tells the generator what it may assume about the address: 2
                // permits halfword steps, 1 only bytes.
                const treference at = with_offset(origin, k.offset, k.alignment);
                // A register narrower than the location still fills it: 0xABCD taken as OS_16 into
                // an OS_32 location is expected as 0x0000ABCD.
                b.cg.store_reg_to_ref(b.list, k.from == OS_NO ? k.size : k.from, k.size,
                                      b.constant(static_cast<int32_t>(k.value)), at);
                // Three words cover the longest case and a guard: four bytes at offset 3 use byte
                // 3 of the first word and bytes 0 to 2 of the second, and the third word must keep
                // its fill.
                Image img(12, 0x5A);
                img.put(static_cast<size_t>(k.offset - word), k.value, size_bytes(k.size));
                const std::string w_what = what +
                                           (k.from == OS_NO ? "" : " from a wider register") +
                                           (from_frame ? " (r11)" : " (base)");
                for (int w = 0; w < 3; ++w)
                    c.expect_mem(with_offset(origin, word + 4 * w), OS_32,
                                 img.word(static_cast<size_t>(4 * w)),
                                 w_what + ": word " + std::to_string(w) + " " +
                                     hex(img.word(static_cast<size_t>(4 * w))));
                // Signed cases also show that the sign comes from the last byte read: 0x80FE at
                // offset 5 loads as 0xFFFF80FE.
                c.expect_mem(at, k.size, extend(k.size, k.value), w_what + ": loaded back");
            }
        }
    });
}

// ---- Extensions -----------------------------------------------------------------------------

TEST_F(MemRun, RegisterMovesExtendAndNarrow) {
    KQC_REQUIRE_RUN_TOOLS();
    struct Case {
        TCgSize from, to;
        // Both are whole register contents, so `out` also fixes the bits above the destination's
        // size.
        uint32_t in, out;
    };
    // Narrow sources hold values already extended to their size, as loads leave them.
    const std::vector<Case> cases = {
        {OS_32, OS_8, 0x12345687, 0x87},
        {OS_32, OS_S8, 0x12345687, 0xFFFFFF87},
        {OS_32, OS_16, 0x1234F678, 0xF678},
        {OS_32, OS_S16, 0x1234F678, 0xFFFFF678},
        {OS_32, OS_S16, 0x12347678, 0x7678},
        {OS_S8, OS_32, 0xFFFFFF80, 0xFFFFFF80},
        {OS_8, OS_32, 0x000000FF, 0xFF},
        {OS_16, OS_32, 0x0000FFFF, 0xFFFF},
        {OS_S16, OS_S32, 0xFFFF8000, 0xFFFF8000},
        {OS_S16, OS_8, 0xFFFF8081, 0x81},
        {OS_16, OS_S8, 0x0000F0F0, 0xFFFFFFF0},
        {OS_8, OS_S16, 0x000000F0, 0xF0},
        {OS_S8, OS_16, 0xFFFFFF9C, 0xFF9C},
        {OS_32, OS_S32, 0x80000000, 0x80000000},
        {OS_8, OS_S8, 0x7F, 0x7F},
    };
    run_checks([&](Body& b, Checks& c) {
        for (const Case& k : cases) {
            const TRegister src = b.constant(static_cast<int32_t>(k.in));
            const TRegister dst = b.reg();
            // From a narrow source the value counts, then the destination's width: OS_S8 to OS_16
            // turns 0xFFFFFF9C into 0xFF9C, while OS_8 to OS_S16 leaves 0xF0 positive because it
            // fits.
            b.cg.move_reg_to_reg(b.list, k.from, k.to, src, dst);
            c.expect(dst, k.out,
                     "size " + std::to_string(k.from) + " -> " + std::to_string(k.to) + " of " +
                         hex(k.in));
        }
    });
}

// ---- Address computation --------------------------------------------------------------------

TEST_F(MemRun, ComputedAddressesLoadWhatTheReferenceHolds) {
    KQC_REQUIRE_RUN_TOOLS();
    // Offsets that are shifter immediates, ones that are not (0x101, 4097) and negative ones;
    // and an indexed reference with an offset.
    run_checks([&](Body& b, Checks& c) {
        treference block;
        temp_generator->get_temp(b.list, 6000, tt_normal, block);
        // Each word holds its own offset under the tag 0xA0000000, so an address that is off but
        // still hits one of these words is recognised by its value.
        for (int32_t rel : {0, 8, 0x100, 0x104, 4096, 5000})
            c.store(with_offset(block, rel), OS_32, 0xA0000000u + static_cast<uint32_t>(rel));
        for (int32_t rel : {0, 8, 0x100, 0x104, 4096, 5000}) {
            const TRegister a = b.reg();
            // Only the address is computed from the offset; the load afterwards has offset 0 and
            // adds no second computation that could hide a mistake.
            b.cg.load_address_to_reg(b.list, with_offset(block, rel), a);
            treference through;
            reset_reference_base(through, a, 0);
            c.expect_mem(through, OS_32, 0xA0000000u + static_cast<uint32_t>(rel),
                         "address of block + " + std::to_string(rel));
        }
        const TRegister low = b.reg();
        b.cg.load_address_to_reg(b.list, block, low);
        // Back down from the top by offsets that need the pool and by a shifter immediate.
        const TRegister high = b.reg();
        // high is the address of the last tagged word, so every word of the list is reached from
        // it by a zero or negative offset.
        b.cg.op_const_reg_reg(b.list, OP_ADD, OS_32, 5000, low, high);
        // Each distance leads to a tagged word: 4740 down is 0x104, 904 down is 4096, 5000 down is
        // 0, and 0 is the word at 5000 itself.
        for (int32_t back : {5000 - 0x104, 5000 - 4096, 5000, 0}) {
            treference r;
            reset_reference_base(r, high, -back);
            const TRegister a = b.reg();
            b.cg.load_address_to_reg(b.list, r, a);
            treference through;
            reset_reference_base(through, a, 0);
            c.expect_mem(through, OS_32, 0xA0000000u + static_cast<uint32_t>(5000 - back),
                         "address of top - " + std::to_string(back));
        }
        // low + 0x100 + 4, and high - 904 = low + 4096.
        for (int8_t sign : {1, -1}) {
            treference r;
            reset_reference_base(r, sign > 0 ? low : high, sign > 0 ? 4 : 0);
            r.index = b.constant(sign > 0 ? 0x100 : 5000 - 4096);
            r.index_sign = sign;
            const TRegister a = b.reg();
            b.cg.load_address_to_reg(b.list, r, a);
            treference through;
            reset_reference_base(through, a, 0);
            c.expect_mem(through, OS_32, 0xA0000000u + (sign > 0 ? 0x104u : 4096u),
                         std::string("address with index sign ") + (sign > 0 ? "+" : "-"));
        }
    });
}

TEST_F(MemRun, GlobalDataThroughSymbolReferences) {
    KQC_REQUIRE_RUN_TOOLS();
    // A data block of the program's own: its words are 0x11111111 * (k + 1) before the
    // routine runs; symbol references reach it through literal entries, with offsets, with an
    // index, and through computed addresses; stores of every width land where plain loads
    // find them.
    extra_asm_ = "\t.data\n\t.align\t2\nmem_data:\n";
    // The text is complete before run_checks() starts the program. The values are written in
    // decimal and the largest, 0x88888888, still fits an unsigned word.
    for (uint32_t k = 0; k < 8; ++k)
        extra_asm_ += "\t.long\t" + std::to_string(0x11111111u * (k + 1)) + "\n";
    // The space after the eight words is zero, which the unaligned stores and the copies below
    // rely on for the bytes they do not write.
    extra_asm_ += "\t.space\t5000\n";
    auto initial = [](uint32_t k) { return 0x11111111u * (k + 1); };
    run_checks([&](Body& b, Checks& c) {
        // The symbol is defined only in the assembler text above, so the name has to match the
        // label there.
        TAsmSymbol* data = current_asmdata->ref_asm_symbol("mem_data");
        auto at = [&](int32_t offset) {
            treference r;
            reset_reference_symbol(r, data, offset);
            return r;
        };
        c.expect_mem(at(0), OS_32, initial(0), "word 0 by symbol");
        c.expect_mem(at(12), OS_32, initial(3), "word 3 by symbol + 12");
        c.expect_mem(at(5), OS_8, initial(1) & 0xFF, "byte by symbol + 5");
        c.expect_mem(at(30), OS_S16, extend(OS_S16, initial(7) >> 16), "halfword by symbol + 30");
        // 4 + 8 is byte 12, word 3; adding 2 through with_offset keeps the symbol and the index
        // and gives the upper half of that word.
        treference indexed = at(4);
        indexed.index = b.constant(8);
        c.expect_mem(indexed, OS_32, initial(3), "symbol + 4 + index 8");
        c.expect_mem(with_offset(indexed, 2), OS_16, initial(3) >> 16,
                     "halfword at symbol + index + 6");
        // The register keeps the address of symbol + 16 and is used again further down for the
        // check of the word at 4000.
        const TRegister a = b.reg();
        b.cg.load_address_to_reg(b.list, at(16), a);
        treference through;
        reset_reference_base(through, a, 4);
        c.expect_mem(through, OS_32, initial(5), "computed address of symbol + 16, then + 4");
        const TRegister ai = b.reg();
        b.cg.load_address_to_reg(b.list, indexed, ai);
        reset_reference_base(through, ai, 0);
        c.expect_mem(through, OS_32, initial(3), "computed address of symbol + 4 + index");
        // Byte 9 is byte 1 of word 2 and bytes 22 and 23 are the upper half of word 5, so the
        // words become 0x33337F33 and 0xBEEF6666. The block copies at the end expect these changed
        // words.
        b.cg.store_reg_to_ref(b.list, OS_32, OS_8, b.constant(0x1234567F), at(9));
        b.cg.store_reg_to_ref(b.list, OS_32, OS_16, b.constant(0x0000BEEF), at(22));
        b.cg.store_reg_to_ref(b.list, OS_32, OS_32, b.constant(-2), at(4000));
        c.expect_mem(at(8), OS_32, (initial(2) & 0xFFFF00FFu) | 0x7F00u, "byte stored by symbol");
        c.expect_mem(at(20), OS_32, (initial(5) & 0x0000FFFFu) | 0xBEEF0000u,
                     "halfword stored by symbol");
        // The register already stands at symbol + 16, hence 4000 - 16. The word is read by way of
        // the computed address, independently of the symbol form that stored it.
        reset_reference_base(through, a, 4000 - 16);
        c.expect_mem(through, OS_32, 0xFFFFFFFEu, "word stored by symbol + 4000");
        // Unaligned through the symbol: bytes 1..4 of words 0 and 1.
        c.expect_mem(with_offset(at(1), 0, 1), OS_32, (initial(0) >> 8) | (initial(1) << 24),
                     "unaligned word by symbol + 1");
        // The bytes 0D 0C 0B 0A go to 41 to 44: three into the word at 40, whose lowest byte stays
        // zero, and the last into the word at 44.
        b.cg.store_reg_to_ref(b.list, OS_32, OS_32, b.constant(0x0A0B0C0D),
                              with_offset(at(41), 0, 1));
        c.expect_mem(at(40), OS_32, 0x0B0C0D00u, "unaligned word stored by symbol + 41, low");
        c.expect_mem(at(44), OS_32, 0x0000000Au, "unaligned word stored by symbol + 41, high");
        // Block copies between symbol references: by registers and by the byte loop.
        for (int32_t len : {12, 60}) {
            // The targets 100..111 and 200..259 overlap neither each other nor the source, whose
            // last byte used is 59.
            const int32_t to = len == 12 ? 100 : 200;
            b.cg.copy_block(b.list, at(0), at(to), len);
            for (int32_t w = 0; w < len / 4; ++w) {
                // The source is no longer the initial data: words 2, 5, 10 and 11 were changed by
                // the stores above, so a new store below byte 60 needs its own entry here. Words
                // 8, 9 and 12 to 14 lie in the zeroed space.
                const uint32_t expected = w < 2     ? (w == 0 ? initial(0) : initial(1))
                                          : w == 2  ? (initial(2) & 0xFFFF00FFu) | 0x7F00u
                                          : w == 5  ? (initial(5) & 0x0000FFFFu) | 0xBEEF0000u
                                          : w < 8   ? initial(static_cast<uint32_t>(w))
                                          : w == 10 ? 0x0B0C0D00u
                                          : w == 11 ? 0x0000000Au
                                                    : 0;
                c.expect_mem(at(to + 4 * w), OS_32, expected,
                             "copy of " + std::to_string(len) + " by symbol: word " +
                                 std::to_string(w));
            }
        }
    });
}

// ---- Block copies ---------------------------------------------------------------------------

/// The blocks of a test lie near r11 or, behind a large block, beyond every offset limit.
class FarRun : public MemRun, public ::testing::WithParamInterface<bool> {
  protected:
    // Has to be called before a test takes its own blocks, because the filler only pushes away
    // what is allocated after it.
    static void place(Body& b) {
        treference filler;
        // With the parameter set, the 5000 bytes put the following blocks beyond the 4095 reach
        // from r11. The filler itself is not accessed.
        if (GetParam()) temp_generator->get_temp(b.list, 5000, tt_normal, filler);
    }
};

TEST_P(FarRun, BlockCopiesMoveExactlyTheirBytes) {
    KQC_REQUIRE_RUN_TOOLS();
    struct Case {
        int32_t len, src_off, dst_off;
        bool unaligned_op; // copy_block_unaligned, else copy_block
    };
    // Around the inline limit (52), the batch (44), the remainder steps and the byte loop;
    // odd offsets through either operation.
    const std::vector<Case> cases = {
        {1, 0, 0, false},  {2, 0, 0, false},  {3, 0, 0, false},  {5, 0, 0, false},
        {7, 0, 0, false},  {13, 0, 0, false}, {44, 0, 0, false}, {47, 0, 0, false},
        {52, 0, 0, false}, {53, 0, 0, false}, {61, 0, 0, false}, {3, 1, 3, true},
        {4, 2, 1, true},   {5, 1, 2, true},   {9, 3, 0, false},  {7, 0, 1, false},
        {17, 2, 2, false},
    };
    // The source is read up to byte 60. The target gets eight bytes more, a guard word in front
    // and at least one behind the longest copy.
    constexpr int32_t area = 72;
    // The factor 7 is odd, so the 72 bytes are all different, and none of them equals the fill
    // 0xEE. A byte that is misplaced, missing or copied too many is therefore visible.
    auto src_byte = [](int32_t i) { return static_cast<uint8_t>(i * 7 + 3); };
    run_checks([&](Body& b, Checks& c) {
        treference src, dst;
        place(b);
        temp_generator->get_temp(b.list, area, tt_normal, src);
        temp_generator->get_temp(b.list, area + 8, tt_normal, dst);
        Image s(static_cast<size_t>(area), 0);
        for (int32_t i = 0; i < area; ++i)
            s.bytes[static_cast<size_t>(i)] = src_byte(i);
        // Written once for the whole table, as the copies only read it.
        for (int32_t w = 0; w < area; w += 4)
            c.store(with_offset(src, w), OS_32, s.word(static_cast<size_t>(w)));
        for (const Case& k : cases) {
            // The previous copy is wiped out, otherwise a shorter one could pass on its bytes.
            for (int32_t w = 0; w < area + 8; w += 4)
                c.store(with_offset(dst, w), OS_32, 0xEEEEEEEE);
            const auto align = [](int32_t off) -> uint8_t {
                // Gives the alignment that the offset leaves: 0 for a multiple of 4, 1 for an odd
                // offset such as 3, and 2 for an even one such as 2.
                return off % 4 == 0 ? 0 : off % 2 ? 1 : 2;
            };
            const treference from = with_offset(src, k.src_off, align(k.src_off));
            // The 4 leaves the first word as a guard, so writing below the target is noticed.
            const treference to = with_offset(dst, 4 + k.dst_off, align(k.dst_off));
            if (k.unaligned_op)
                b.cg.copy_block_unaligned(b.list, from, to, k.len);
            else
                b.cg.copy_block(b.list, from, to, k.len);
            Image d(static_cast<size_t>(area + 8), 0xEE);
            // Byte i of the copy is expected at 4 + dst_off + i and comes from src_off + i; the
            // rest of the image keeps the fill.
            for (int32_t i = 0; i < k.len; ++i)
                d.bytes[static_cast<size_t>(4 + k.dst_off + i)] = src_byte(k.src_off + i);
            // Stops one word's length after the copied bytes: for 61 bytes the bound is 69, which
            // makes 18 words. This keeps the table at 127 checks; all 20 words of its 17 cases
            // would need 340 numbers, more than an exit code holds.
            const int32_t last = 4 + k.dst_off + k.len + 4;
            for (int32_t w = 0; w < last && w < area + 8; w += 4)
                c.expect_mem(with_offset(dst, w), OS_32, d.word(static_cast<size_t>(w)),
                             "copy of " + std::to_string(k.len) + " from +" +
                                 std::to_string(k.src_off) + " to +" + std::to_string(k.dst_off) +
                                 ": word " + std::to_string(w / 4));
        }
    });
}

// ---- Bit fields in memory -------------------------------------------------------------------

TEST_P(FarRun, BitFieldsInMemoryKeepTheirNeighbours) {
    KQC_REQUIRE_RUN_TOOLS();
    struct Case {
        int start, len;
        uint32_t value;
        bool by_index; // the bit offset in a register, start 0
        // The size of the value in the register; it defaults to a word and matters for the last
        // rows, where it equals or exceeds the field more tightly.
        TCgSize sub = OS_32;
    };
    // Fields inside one access unit and ones that straddle two; unit sizes 1, 2 and 4.
    const std::vector<Case> cases = {
        {0, 1, 1, false},
        {7, 1, 0, false},
        {6, 2, 2, false},
        {4, 4, 0xA, false},
        {0, 8, 0x5C, false},
        {5, 3, 5, false},
        {14, 3, 6, false},
        {12, 5, 0x15, false},
        {9, 7, 0x40, false},
        {4, 12, 0xABC, false},
        {0, 16, 0x8421, false},
        {25, 11, 0x5A5, false},
        {3, 20, 0xF0F0F, false},
        {20, 13, 0x1ABC, false},
        {1, 31, 0x4CCCCCCD, false},
        {0, 32, 0xDEADBEEF, false},
        {14, 3, 3, true},
        {25, 11, 0x2D2, true},
        {6, 5, 0x11, true},
        {0, 8, 0xA5, false, OS_8},
        {0, 16, 0xF00F, false, OS_16},
        {4, 16, 0xC33C, false, OS_16},
    };
    // Mixed bits on both sides of every field make a neighbour that is cleared or set show up; a
    // uniform fill would hide one of the two.
    const uint64_t fill = 0x96C3A5F01E2D3B4CULL;
    run_checks([&](Body& b, Checks& c) {
        treference block;
        place(b);
        temp_generator->get_temp(b.list, 16, tt_normal, block);
        for (const Case& k : cases) {
            // The access unit of the field becomes the alignment of the reference, held to a word
            // even if the helper gives more.
            const auto n = static_cast<uint8_t>(std::min(bitpacked_access_size(k.len), 4));
            // The fill is restored for each case, since the previous one ended by clearing its
            // field. The third word is a guard against an access running past the two that hold
            // fields.
            c.store(block, OS_32, static_cast<uint32_t>(fill));
            c.store(with_offset(block, 4), OS_32, static_cast<uint32_t>(fill >> 32));
            c.store(with_offset(block, 8), OS_32, 0x77777777);
            tsubsetreference sref;
            sref.ref = with_offset(block, 0, n);
            sref.bit_length = static_cast<uint8_t>(k.len);
            // The position goes in either as a register or as a constant; the case table decides,
            // and the other member keeps its default.
            if (k.by_index)
                sref.bit_index_register = b.constant(k.start);
            else
                sref.start_bit = static_cast<uint8_t>(k.start);
            // Done in 64 bits so that a field of 32 bits and one crossing bit 32 both work: 25+11
            // covers bits 25 to 35, seven in word 0 and four in word 1.
            const uint64_t mask = ((uint64_t{1} << k.len) - 1) << k.start;
            const uint64_t after = (fill & ~mask) | (uint64_t{k.value} << k.start);
            const std::string what = "field " + std::to_string(k.start) + "+" +
                                     std::to_string(k.len) + (k.by_index ? " by index" : "");
            // The register's bits above the field are set: the store masks them off.
            const uint32_t ones = k.len == 32 ? ~0u : (1u << k.len) - 1;
            // For the field 14+3 with value 6 the register holds 0xFFFFFFFE. Without masking, the
            // set bits above the field would spill into its neighbours and the word checks would
            // fail.
            b.cg.store_reg_to_subsetref(b.list, k.sub, k.sub,
                                        b.constant(static_cast<int32_t>(k.value | ~ones)), sref);
            c.expect_mem(block, OS_32, static_cast<uint32_t>(after), what + ": word 0");
            c.expect_mem(with_offset(block, 4), OS_32, static_cast<uint32_t>(after >> 32),
                         what + ": word 1");
            c.expect_mem(with_offset(block, 8), OS_32, 0x77777777, what + ": word 2");
            const TRegister got = b.reg();
            b.cg.load_subsetref_to_reg(b.list, k.sub, k.sub, sref, got);
            // The fields are read back unsigned, so the result has to be the bare value with zeros
            // above it, although the register stored from had ones there.
            c.expect(got, k.value, what + ": loaded back");
            // The constant forms: all ones, then zero.
            b.cg.store_const_to_subsetref(b.list, k.sub, static_cast<int32_t>(ones), sref);
            c.expect_mem(block, OS_32, static_cast<uint32_t>(fill | mask), what + ": set, word 0");
            c.expect_mem(with_offset(block, 4), OS_32, static_cast<uint32_t>((fill | mask) >> 32),
                         what + ": set, word 1");
            // Clearing follows setting without a refill, so the field really goes from ones to
            // zeros and the surroundings have now been through three stores.
            b.cg.store_const_to_subsetref(b.list, k.sub, 0, sref);
            c.expect_mem(block, OS_32, static_cast<uint32_t>(fill & ~mask),
                         what + ": clear, word 0");
            c.expect_mem(with_offset(block, 4), OS_32, static_cast<uint32_t>((fill & ~mask) >> 32),
                         what + ": clear, word 1");
        }
    });
}

TEST_F(MemRun, SignedBitFieldsNarrowerThanTheirSizeReadSignExtended) {
    KQC_REQUIRE_RUN_TOOLS();
    struct Case {
        int start, len;
        // Stored right-aligned here; bit len - 1 is the field's sign.
        uint32_t bits; // the field's own bits
        bool by_index;
        TCgSize sub;
    };
    // Fields of 3, 5 and 7 bits in one access unit and straddling two, by constant and by
    // index, in memory and in a register; the unsigned size reads the same bits unextended.
    const std::vector<Case> cases = {
        {5, 3, 0x4, false, OS_S8},  {14, 3, 0x7, false, OS_S8}, {6, 5, 0x10, false, OS_S8},
        {12, 5, 0x15, false, OS_S8}, {9, 7, 0x40, false, OS_S8}, {1, 7, 0x7F, false, OS_S8},
        {3, 3, 0x3, false, OS_S8},  {14, 3, 0x5, true, OS_S8},  {6, 5, 0x11, true, OS_S8},
        {9, 7, 0x41, true, OS_S16}, {12, 5, 0x15, false, OS_8},
    };
    run_checks([&](Body& b, Checks& c) {
        treference block;
        temp_generator->get_temp(b.list, 16, tt_normal, block);
        for (const Case& k : cases) {
            const auto n = static_cast<uint8_t>(std::min(bitpacked_access_size(k.len), 4));
            // OS_8 is the only unsigned size in this table; a row with another unsigned size needs
            // this test extended.
            const bool is_signed = k.sub != OS_8;
            const uint32_t sign = 1u << (k.len - 1);
            // For three bits the sign is 4, so the bits 100 are expected as 0xFFFFFFFC, while 011
            // has the sign clear and stays 3.
            const uint32_t expected =
                is_signed && (k.bits & sign) ? k.bits | ~((1u << k.len) - 1) : k.bits;
            const std::string what = "field " + std::to_string(k.start) + "+" +
                                     std::to_string(k.len) + (k.by_index ? " by index" : "");
            // The fields of this table end at bit 17 at the latest, so the shift loses nothing and
            // the second word can be zero. The bits around the field are zero too, so ones in the
            // result can only come from its sign.
            const uint32_t word = k.bits << k.start;
            c.store(block, OS_32, word);
            c.store(with_offset(block, 4), OS_32, 0);
            tsubsetreference sref;
            sref.ref = with_offset(block, 0, n);
            sref.bit_length = static_cast<uint8_t>(k.len);
            if (k.by_index)
                sref.bit_index_register = b.constant(k.start);
            else
                sref.start_bit = static_cast<uint8_t>(k.start);
            const TRegister got = b.reg();
            // The destination is a full word, so the check sees whether the extension goes on past
            // the size k.sub up to bit 31.
            b.cg.load_subsetref_to_reg(b.list, k.sub, OS_32, sref, got);
            c.expect(got, expected, what + ": from memory");
            // A register has no second word to continue in, so this form is limited to fields that
            // end within 32 bits.
            if (k.start + k.len <= 32) {
                // The same word is put in a register. The start is given as a constant here, also
                // for the rows that use an index register in memory.
                const tsubsetregister sreg{b.constant(static_cast<int32_t>(word)),
                                           static_cast<uint8_t>(k.start),
                                           static_cast<uint8_t>(k.len), OS_32};
                const TRegister held = b.reg();
                b.cg.move_subsetreg_to_reg(b.list, k.sub, OS_32, sreg, held);
                c.expect(held, expected, what + ": from a register");
            }
        }
    });
}

// Runs each test of the fixture twice, with the blocks near r11 and behind the filler.
INSTANTIATE_TEST_SUITE_P(NearAndFar, FarRun, ::testing::Bool());

// ---- Register pairs -------------------------------------------------------------------------

TEST_F(MemRun, PairsStoredAndLoadedAcrossTheOffsetLimit) {
    KQC_REQUIRE_RUN_TOOLS();
    // The low word lies first; at 4092 the high word is the first one beyond the reach.
    run_checks([&](Body& b, Checks& c) {
        tcg64& cg64 = *code_generator_64;
        treference block;
        // The highest pair starts at 8000 and ends at 8008.
        temp_generator->get_temp(b.list, 8200, tt_normal, block);
        const TRegister base = b.reg();
        b.cg.load_address_to_reg(b.list, block, base);
        // Counts the pairs, five offsets with three forms, and ends at 15. The check of the pair
        // loaded over its own base repeats that number and relies on +8000 coming last, so a
        // change to either loop has to be carried over there.
        int n = 0;
        for (int32_t rel : {0, 4088, 4092, 4096, 8000}) {
            // From r11, from a register, and from a register plus an index of 4000.
            for (int from = 0; from < 3; ++from) {
                treference origin;
                if (from == 1)
                    origin = block;
                else
                    reset_reference_base(origin, base, from == 2 ? -4000 : 0);
                // The base offset -4000 and the index 4000 cancel out, so the address is again
                // block + rel, while the offset left in the reference is rel - 4000.
                if (from == 2) origin.index = b.constant(4000);
                const treference at = with_offset(origin, rel);
                // The step is five bytes wide and so changes both halves from one pair to the
                // next; a high half left by an earlier pair is noticed.
                const uint64_t v =
                    0x8070605040302010ULL + static_cast<uint64_t>(++n) * 0x0101010101ULL;
                // Differs from v in both halves, so the constant store cannot pass on what the
                // register store has just written.
                const uint64_t w = ~v ^ 0x5555ULL;
                const std::string what = "pair at +" + std::to_string(rel) +
                                         (from == 1   ? " (r11)"
                                          : from == 2 ? " (indexed)"
                                                      : " (base)");
                // The halves are read back through plain frame references.
                const treference plain = with_offset(block, rel);
                const tregister64 r = make_register_pair(b.reg(), b.reg());
                cg64.load_const64_to_reg64(b.list, static_cast<int64_t>(v), r);
                cg64.store_reg64_to_ref(b.list, r, at);
                c.expect_mem(plain, OS_32, static_cast<uint32_t>(v), what + ": low word");
                c.expect_mem(with_offset(plain, 4), OS_32, static_cast<uint32_t>(v >> 32),
                             what + ": high word");
                // A fresh pair, so the loaded halves cannot simply be the registers that were
                // stored.
                const tregister64 back = make_register_pair(b.reg(), b.reg());
                cg64.load_ref_to_reg64(b.list, at, back);
                c.expect(back.low, static_cast<uint32_t>(v), what + ": loaded low");
                c.expect(back.high, static_cast<uint32_t>(v >> 32), what + ": loaded high");
                cg64.store_const64_to_ref(b.list, static_cast<int64_t>(w), at);
                c.expect_mem(plain, OS_32, static_cast<uint32_t>(w), what + ": constant low");
                c.expect_mem(with_offset(plain, 4), OS_32, static_cast<uint32_t>(w >> 32),
                             what + ": constant high");
            }
        }
        // A pair loaded over its own address registers: the low half is the base, the high
        // half the index (p := p^ on a pair).
        for (int high_is_index = 0; high_is_index < 2; ++high_is_index) {
            // A copy, because the load below destroys its base register and `base` is still needed
            // by the packed pairs at the end.
            const TRegister p = b.reg();
            b.cg.move_reg_to_reg(b.list, OS_32, OS_32, base, p);
            treference r;
            reset_reference_base(r, p, high_is_index ? 0 : 8000);
            const TRegister i = b.constant(high_is_index ? 8000 : 0);
            if (high_is_index) r.index = i;
            // The low half is the base register itself; in the second pass the high half is also
            // the index, and so neither word can be loaded first without losing part of the
            // address.
            const tregister64 self = make_register_pair(p, high_is_index ? i : b.reg());
            // The load has to finish using the address before it overwrites it: with the base gone
            // after the low word, the high word would be read from an arbitrary place.
            cg64.load_ref_to_reg64(b.list, r, self);
            const std::string what =
                std::string("pair over its own base") + (high_is_index ? " and index" : "");
            // +8000 holds the constant stored last, from the indexed reference (n = 15).
            const uint64_t v = ~(0x8070605040302010ULL + 15 * 0x0101010101ULL) ^ 0x5555ULL;
            c.expect(self.low, static_cast<uint32_t>(v), what + ": low");
            c.expect(self.high, static_cast<uint32_t>(v >> 32), what + ": high");
        }
        // A pair in a packed record: byte aligned, its halves on both sides of the reach.
        for (int32_t rel : {4089, 4093}) {
            // 4089 starts in the word at 4088 and 4093 in the one at 4092. In the first case the
            // low half ends at 4092 and the high half at 4096, one byte past the reach.
            const treference word0 = with_offset(block, rel & ~3);
            for (int w = 0; w < 3; ++w)
                c.store(with_offset(word0, 4 * w), OS_32, 0x5A5A5A5A);
            treference at;
            reset_reference_base(at, base, rel);
            // Set on the reference directly, since reset_reference_base() is not given an
            // alignment.
            at.alignment = 1;
            const uint64_t v = 0xF1E2D3C4B5A69788ULL;
            const tregister64 r = make_register_pair(b.reg(), b.reg());
            cg64.load_const64_to_reg64(b.list, static_cast<int64_t>(v), r);
            cg64.store_reg64_to_ref(b.list, r, at);
            Image img(12, 0x5A);
            // With rel & 3 = 1 the low half takes bytes 1 to 4 and the high half 5 to 8, so the
            // words are 0xA697885A, 0xE2D3C4B5 and 0x5A5A5AF1; byte 0 and the last three keep the
            // fill.
            img.put(static_cast<size_t>(rel & 3), static_cast<uint32_t>(v), 4);
            img.put(static_cast<size_t>((rel & 3) + 4), static_cast<uint32_t>(v >> 32), 4);
            const std::string what = "byte-aligned pair at +" + std::to_string(rel);
            for (int w = 0; w < 3; ++w)
                c.expect_mem(with_offset(word0, 4 * w), OS_32, img.word(static_cast<size_t>(4 * w)),
                             what + ": word " + std::to_string(w));
            const tregister64 back = make_register_pair(b.reg(), b.reg());
            cg64.load_ref_to_reg64(b.list, at, back);
            c.expect(back.low, static_cast<uint32_t>(v), what + ": loaded low");
            c.expect(back.high, static_cast<uint32_t>(v >> 32), what + ": loaded high");
        }
    });
}

} // namespace
} // namespace kqc
