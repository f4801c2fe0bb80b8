// Tests of the 64-bit pair code generator on a 32-bit target: which 32-bit operations it issues,
// in which order and at which offsets on little- and big-endian targets, how 64-bit parameters
// are split, the range checks of 64-bit conversions and the default three-operand forms.
#include "codegen/cg64f32.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asmout/aasmdata.h"
#include "codegen/cgobj.h"
#include "codegen/parabase.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "symbols/symdef.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {

namespace {

// Superregister n of the integer class with no subregister, so R(4) in a test appears as "r4" in
// the log.
constexpr TRegister R(uint32_t n) {
    return make_register(R_INTREGISTER, R_SUBNONE, n);
}

// The value 0 means no register and prints as "-". R(0) is a different value and prints as "r0",
// which the register parameter tests rely on.
std::string reg_text(TRegister r) {
    return r == 0 ? "-" : "r" + std::to_string(get_superregister(r));
}

// A negative offset brings its own sign, so "+" is added only from zero up: offset -8 on r11 gives
// "[r11-8]", offset 0 on r100 gives "[r100+0]". The index is left out when it is 0.
std::string ref_text(const treference& ref) {
    std::string s = "[" + reg_text(ref.base);
    if (ref.index) s += "," + reg_text(ref.index);
    return s + (ref.offset < 0 ? "" : "+") + std::to_string(ref.offset) + "]";
}

// Prints the size of the parameter and its first location alone. A parameter spread over several
// locations therefore looks the same as one with a single location, and tests that care must check
// location_count() too. Any location that is not a memory reference is printed as a register.
std::string para_text(const TCGPara& para) {
    const TCGParaLocation* p = para.location;
    std::string s = "size" + std::to_string(para.size) + ":";
    if (!p) return s + "none";
    if (p->loc == LOC_REFERENCE)
        return s + "[" + reg_text(p->reference.base) + "+" + std::to_string(p->reference.offset) +
               "]";
    return s + reg_text(p->register_);
}

// The braces hold start bit and bit length, so "[r6+12]{5,32}" is a 32-bit field starting at bit 5
// of the data at r6+12. A bit index register is not printed.
std::string sref_text(const tsubsetreference& sref) {
    return ref_text(sref.ref) + "{" + std::to_string(sref.start_bit) + "," +
           std::to_string(sref.bit_length) + "}";
}

/// Records each 32-bit operation it is asked for as one line.
class recording_cg : public tcg {
  public:
    // Shared with recording_cg64, which holds a reference to this vector, so 32-bit and pair
    // operations appear in the one order in which they were issued.
    std::vector<std::string> log;
    // Starts at 100 to keep allocated registers apart from the low numbers the tests pass in.
    // Clearing the log does not reset it, so a second operation in the same test goes on with r102
    // after r100 and r101.
    uint32_t next_register = 100;
    // Labels in the order in which the log first mentioned them. Like the register counter, it
    // survives log.clear(), so numbering continues through a test.
    std::vector<TAsmLabel*> labels;

    // Gives a label a stable number in place of its address. The number is fixed at first mention,
    // which may be a jump rather than the placing: in the signed narrowing check L3 is named by
    // the jump before "L2:" is logged.
    std::string label_text(TAsmLabel* l) {
        for (size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == l) return "L" + std::to_string(i + 1);
        labels.push_back(l);
        return "L" + std::to_string(labels.size());
    }

    // Allocation here leaves no log line, unlike get_address_register. A fresh pair shows up only
    // through the numbers in later lines, such as r100 for the low half and r101 for the high
    // half.
    TRegister get_int_register(TAsmList&, TCgSize) override { return R(next_register++); }
    TRegister get_address_register(TAsmList&) override {
        // Logged before the counter moves, so the line names the register that is about to be
        // returned.
        log.push_back("addr " + reg_text(R(next_register)));
        return R(next_register++);
    }
    void load_const_to_reg(TAsmList&, TCgSize, int32_t value, TRegister reg) override {
        log.push_back("const " + std::to_string(value) + " " + reg_text(reg));
    }
    void store_const_to_ref(TAsmList&, TCgSize, int32_t value, const treference& ref) override {
        log.push_back("store " + std::to_string(value) + " " + ref_text(ref));
    }
    // The two sizes are not recorded, here or in the other load, store and move overrides.
    // Expected logs therefore pin down registers, addresses and order, while operand sizes appear
    // just in the compare, range check and parameter lines.
    void store_reg_to_ref(TAsmList&, TCgSize, TCgSize, TRegister reg,
                          const treference& ref) override {
        log.push_back("store " + reg_text(reg) + " " + ref_text(ref));
    }
    void move_reg_to_reg(TAsmList&, TCgSize, TCgSize, TRegister src, TRegister dst) override {
        log.push_back("move " + reg_text(src) + " " + reg_text(dst));
    }
    void load_ref_to_reg(TAsmList&, TCgSize, TCgSize, const treference& ref,
                         TRegister reg) override {
        log.push_back("load " + ref_text(ref) + " " + reg_text(reg));
    }
    void pass_reg_as_param(TAsmList&, TCgSize, TRegister reg, const TCGPara& para) override {
        log.push_back("pass " + reg_text(reg) + " " + para_text(para));
    }
    void pass_const_as_param(TAsmList&, TCgSize, int32_t value, const TCGPara& para) override {
        log.push_back("pass " + std::to_string(value) + " " + para_text(para));
    }
    void pass_ref_as_param(TAsmList&, TCgSize, const treference& ref,
                           const TCGPara& para) override {
        log.push_back("pass " + ref_text(ref) + " " + para_text(para));
    }
    void load_subsetref_to_reg(TAsmList&, TCgSize, TCgSize, const tsubsetreference& sref,
                               TRegister reg) override {
        log.push_back("sload " + sref_text(sref) + " " + reg_text(reg));
    }
    void store_reg_to_subsetref_core(TAsmList&, TCgSize, TCgSize, TRegister reg,
                                     const tsubsetreference& sref, tsubsetloadopt) override {
        log.push_back("sstore " + reg_text(reg) + " " + sref_text(sref));
    }
    void store_const_to_subsetref(TAsmList&, TCgSize, int32_t value,
                                  const tsubsetreference& sref) override {
        log.push_back("sstore " + std::to_string(value) + " " + sref_text(sref));
    }
    // The operation is printed as its enum value, so expected texts such as "op3" for OP_AND and
    // "op10" for OP_OR depend on the numbering of topcg.
    void op_const_reg(TAsmList&, topcg op, TCgSize, int32_t value, TRegister reg) override {
        log.push_back("op" + std::to_string(op) + " " + std::to_string(value) + " " +
                      reg_text(reg));
    }
    // The size is logged because it tells a signed operand from an unsigned one of the same width.
    // The comparison is printed as its enum value, followed by the constant, the register and the
    // jump target.
    void compare_const_reg_and_jump(TAsmList&, TCgSize size, TOpCmp cmp, int32_t value,
                                    TRegister reg, TAsmLabel* label) override {
        log.push_back("cmp" + std::to_string(cmp) + " size" + std::to_string(size) + " " +
                      std::to_string(value) + " " + reg_text(reg) + " " + label_text(label));
    }
    void call_by_name(TAsmList&, const std::string& name) override {
        log.push_back("call " + name);
    }
    void jump_to_label(TAsmList&, TAsmLabel* label) override {
        log.push_back("jump " + label_text(label));
    }
    void place_label(TAsmList&, TAsmLabel* label) override {
        log.push_back(label_text(label) + ":");
    }
    // Both types must be torddef, as the casts are unchecked. The line gives the operand, its
    // size, the full range of the source type and just the upper bound of the destination type,
    // which shows which low-word type the 64-bit check made up for the source.
    void range_check(TAsmList&, const tlocation& loc, tdef* fromdef, tdef* todef) override {
        auto* from = static_cast<torddef*>(fromdef);
        std::string where =
            loc.loc == LOC_REFERENCE ? ref_text(loc.reference) : reg_text(loc.register_());
        log.push_back("range " + where + " size" + std::to_string(loc.size) + " " +
                      std::to_string(from->low) + ".." + std::to_string(from->high) + " to " +
                      std::to_string(static_cast<torddef*>(todef)->high));
    }
};

/// The pair arithmetic the target would supply, recorded.
class recording_cg64 : public tcg64f32 {
  public:
    // A reference into the recording_cg that owns the vector, so this object must not be used
    // after that generator is gone.
    std::vector<std::string>& log;
    explicit recording_cg64(std::vector<std::string>& log) : log(log) {}

    // This and op64_const_reg are the two pair operations recorded as such. The forms on memory,
    // on locations and with three operands run the inherited code and end up here, which is how
    // the tests see what that code adds around them. Pairs print as low:high.
    void op64_reg_reg(TAsmList&, topcg op, TCgSize, tregister64 src, tregister64 dst) override {
        log.push_back("op64_" + std::to_string(op) + " " + reg_text(src.low) + ":" +
                      reg_text(src.high) + " " + reg_text(dst.low) + ":" + reg_text(dst.high));
    }
    void op64_const_reg(TAsmList&, topcg op, TCgSize, int64_t value, tregister64 reg) override {
        log.push_back("op64_" + std::to_string(op) + " " + std::to_string(value) + " " +
                      reg_text(reg.low) + ":" + reg_text(reg.high));
    }
};

// Fixture that swaps recording generators into the global generator slots for the length of a test
// and restores the globals afterwards. Tests call cg64() and compare cg->log with the expected
// lines.
class Cg64f32Test : public unittest::UnitFixture {
  protected:
    void SetUp() override {
        UnitFixture::SetUp();
        // The byte order lives in the global target_info and tests change it through big_endian(),
        // so it is kept here for TearDown to put back.
        saved_endian = target_info.endian;
        saved_asmdata = current_asmdata;
        asmdata = std::make_unique<TAsmData>("t");
        current_asmdata = asmdata.get();
        auto owned = std::make_unique<recording_cg>();
        // The raw pointer is taken before ownership moves to the global slot. It stays usable
        // until TearDown puts the saved generator back.
        cg = owned.get();
        saved_cg = std::move(code_generator);
        code_generator = std::move(owned);
        saved_cg64 = std::move(code_generator_64);
        // Has to follow the creation of the 32-bit recorder, whose log it binds to.
        code_generator_64 = std::make_unique<recording_cg64>(cg->log);
        int64 = new torddef(s64bit, INT64_MIN, INT64_MAX);
        // As a 64-bit pattern -1 has every bit set, which read as unsigned is 2^64-1, the upper
        // bound of the type.
        qword = new torddef(u64bit, 0, -1);
        longword = new torddef(u32bit, 0, 0xFFFFFFFF);
        current_settings.local_switches.include(cs_check_range);
    }
    // Undoes SetUp from the top down. The 64-bit recorder goes first because it refers to the log
    // inside the 32-bit one, and current_asmdata is pointed back at the saved object before the
    // temporary one is destroyed.
    void TearDown() override {
        code_generator_64 = std::move(saved_cg64);
        code_generator = std::move(saved_cg);
        current_asmdata = saved_asmdata;
        asmdata.reset();
        target_info.endian = saved_endian;
        UnitFixture::TearDown();
    }

    tcg64& cg64() { return *code_generator_64; }
    // Must be called before the operation under test, since the byte order is read when code is
    // issued. Tests that don't call it expect the little-endian layout.
    void big_endian(bool big) { target_info.endian = big ? endian_big : endian_little; }

    // An index of 0 means the address has no index register.
    static treference ref(TRegister base, int32_t offset, TRegister index = 0) {
        treference r;
        reset_reference_base(r, base, offset);
        r.index = index;
        return r;
    }
    static tlocation register_location(tregister64 pair, TCgSize size = OS_S64) {
        tlocation l;
        reset_location(l, LOC_REGISTER, size);
        l.register64 = pair;
        return l;
    }
    static tlocation memory_location(const treference& r, TCgSize size = OS_S64) {
        tlocation l;
        reset_location(l, LOC_REFERENCE, size);
        l.reference = r;
        return l;
    }
    // The default length of 64 is what the pair operations accept. Other lengths are passed to
    // provoke the refusals.
    static tsubsetreference bitpacked(const treference& r, uint8_t start, uint8_t length = 64) {
        tsubsetreference s;
        s.ref = r;
        s.start_bit = start;
        s.bit_length = length;
        return s;
    }

    // Handed to every operation because the interface asks for it. The recorders ignore it, and
    // the tests look at the log instead.
    TAsmList list;
    // Not owned: the object belongs to code_generator while a test runs.
    recording_cg* cg = nullptr;
    torddef* int64 = nullptr;
    torddef* qword = nullptr;
    torddef* longword = nullptr;

  private:
    tendian saved_endian = endian_little;
    TAsmData* saved_asmdata = nullptr;
    std::unique_ptr<TAsmData> asmdata;
    std::unique_ptr<tcg> saved_cg;
    std::unique_ptr<tcg64> saved_cg64;
};

using Log = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Memory order

struct MemoryOrderCase {
    const char* name;
    bool big;
    // Log lines in issue order, so a row fixes the sequence of the accesses as well as their
    // addresses.
    Log expected;
};
/// Rows print as their name, which keeps the listed test names short and stable.
void PrintTo(const MemoryOrderCase& c, std::ostream* os) { *os << c.name; }

class Cg64MemoryOrder : public Cg64f32Test,
                        public ::testing::WithParamInterface<MemoryOrderCase> {};

TEST_P(Cg64MemoryOrder, StoresAndLoadsFollowTheTargetByteOrder) {
    big_endian(GetParam().big);
    const treference frame = ref(R(11), -8);
    // Stores issue the low half first on both targets and only the addresses change: r4 goes to
    // r11-8 on little-endian and to r11-4 on big-endian.
    cg64().store_reg64_to_ref(list, make_register_pair(R(4), R(5)), frame);
    // The halves differ, 2 in the low word and 1 in the high word, so an exchange of the two would
    // show.
    cg64().store_const64_to_ref(list, 0x100000002, frame);
    // Loads go by address, not by half: the word at r11-8 is read first in both rows. On
    // big-endian that is the high half, so r7 is filled before r6.
    cg64().load_ref_to_reg64(list, frame, make_register_pair(R(6), R(7)));
    cg64().store_high_half_to_ref(list, R(8), frame);
    cg64().load_low_half_from_ref(list, frame, R(9));
    EXPECT_EQ(cg->log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Endianness, Cg64MemoryOrder,
    ::testing::Values(MemoryOrderCase{"little",
                                      false,
                                      {"store r4 [r11-8]", "store r5 [r11-4]", "store 2 [r11-8]",
                                       "store 1 [r11-4]", "load [r11-8] r6", "load [r11-4] r7",
                                       "store r8 [r11-4]", "load [r11-8] r9"}},
                      MemoryOrderCase{"big",
                                      true,
                                      {"store r4 [r11-4]", "store r5 [r11-8]", "store 2 [r11-4]",
                                       "store 1 [r11-8]", "load [r11-8] r7", "load [r11-4] r6",
                                       "store r8 [r11-8]", "load [r11-4] r9"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cg64f32Test, LoadIntoThePairHoldingTheBaseCopiesTheBaseFirst) {
    // The low half would land in r4 and destroy the address needed for the second load, so the
    // base moves to r100 before either load.
    cg64().load_ref_to_reg64(list, ref(R(4), 0), make_register_pair(R(4), R(5)));
    EXPECT_EQ(cg->log, (Log{"addr r100", "move r4 r100", "load [r100+0] r4", "load [r100+4] r5"}));
}

TEST_F(Cg64f32Test, LoadIntoThePairHoldingTheIndexCopiesTheIndexFirst) {
    // Here the index r4 is the register that would be overwritten. Just the index is replaced by
    // r100, and the base r6 stays as it is.
    cg64().load_ref_to_reg64(list, ref(R(6), 0, R(4)), make_register_pair(R(4), R(5)));
    EXPECT_EQ(cg->log,
              (Log{"addr r100", "move r4 r100", "load [r6,r100+0] r4", "load [r6,r100+4] r5"}));
}

TEST_F(Cg64f32Test, BigEndianLoadProtectsTheBaseOnlyFromTheHighRegister) {
    big_endian(true);
    // The high word is loaded first, so a base in the low register is still intact.
    cg64().load_ref_to_reg64(list, ref(R(4), 0), make_register_pair(R(4), R(5)));
    EXPECT_EQ(cg->log, (Log{"load [r4+0] r5", "load [r4+4] r4"}));
    cg->log.clear();
    // With the base in r5, the register filled first on this target, the copy is needed again.
    cg64().load_ref_to_reg64(list, ref(R(5), 0), make_register_pair(R(4), R(5)));
    EXPECT_EQ(cg->log, (Log{"addr r100", "move r5 r100", "load [r100+0] r5", "load [r100+4] r4"}));
}

TEST_F(Cg64f32Test, HalvesOfALocation) {
    const tregister64 pair = make_register_pair(R(4), R(5));
    tlocation constant;
    reset_location(constant, LOC_CONSTANT, OS_64);
    // The low word is 3 and the high word 0xFFFFFFFE, which as a signed 32-bit constant is -2.
    constant.value64 = static_cast<int64_t>(0xFFFFFFFE00000003ull);
    cg64().load_low_half_from_loc(list, constant, R(1));
    cg64().load_high_half_from_loc(list, constant, R(2));
    cg64().load_low_half_from_loc(list, register_location(pair), R(1));
    cg64().load_high_half_from_loc(list, register_location(pair), R(2));
    // The high half of a little-endian value at r11-16 lies 4 bytes on, at r11-12.
    cg64().load_high_half_from_loc(list, memory_location(ref(R(11), -16)), R(2));
    EXPECT_EQ(cg->log,
              (Log{"const 3 r1", "const -2 r2", "move r4 r1", "move r5 r2", "load [r11-12] r2"}));
}

// ---------------------------------------------------------------------------------------------
// Bit-packed fields

TEST_F(Cg64f32Test, BitPackedFieldAtBitZeroUsesPlainWords) {
    // A 64-bit field starting at bit 0 covers exactly the two words at r6+8 and r6+12, so plain
    // loads and stores do and no "sload" or "sstore" appears.
    cg64().load_subsetref_to_reg64(list, bitpacked(ref(R(6), 8), 0),
                                   make_register_pair(R(4), R(5)));
    cg64().store_reg64_to_subsetref(list, make_register_pair(R(4), R(5)),
                                    bitpacked(ref(R(6), 8), 0));
    EXPECT_EQ(cg->log,
              (Log{"load [r6+8] r4", "load [r6+12] r5", "store r4 [r6+8]", "store r5 [r6+12]"}));
}

TEST_F(Cg64f32Test, BitPackedFieldAtOtherBitsUsesTwo32BitFields) {
    // With start bit 5 neither half lines up with a word. The second half begins 32 bits later,
    // which is the same start bit 5 at an address 4 bytes higher, hence {5,32} at both r6+8 and
    // r6+12.
    const tsubsetreference field = bitpacked(ref(R(6), 8), 5);
    cg64().load_subsetref_to_reg64(list, field, make_register_pair(R(4), R(5)));
    cg64().store_reg64_to_subsetref(list, make_register_pair(R(4), R(5)), field);
    // Storing a constant goes through two bit fields even at bit 0, unlike the register form,
    // which switches to plain stores there. The constant splits into 9 (low) and 7 (high).
    cg64().store_const64_to_subsetref(list, 0x700000009, bitpacked(ref(R(6), 8), 0));
    EXPECT_EQ(cg->log,
              (Log{"sload [r6+8]{5,32} r4", "sload [r6+12]{5,32} r5", "sstore r4 [r6+8]{5,32}",
                   "sstore r5 [r6+12]{5,32}", "sstore 9 [r6+8]{0,32}", "sstore 7 [r6+12]{0,32}"}));
}

TEST_F(Cg64f32Test, BitPackedFieldOverItsBaseRegisterOnABigEndianTarget) {
    big_endian(true);
    // The high word lies first and is loaded first: its register must not be the base.
    cg64().load_subsetref_to_reg64(list, bitpacked(ref(R(5), 8), 5),
                                   make_register_pair(R(4), R(5)));
    // The word at the lower address is written first. On this target that is the high half 7,
    // where the little-endian log begins with 9.
    cg64().store_const64_to_subsetref(list, 0x700000009, bitpacked(ref(R(6), 8), 0));
    EXPECT_EQ(cg->log,
              (Log{"addr r100", "move r5 r100", "sload [r100+8]{5,32} r5",
                   "sload [r100+12]{5,32} r4", "sstore 7 [r6+8]{0,32}", "sstore 9 [r6+12]{0,32}"}));
}

TEST_F(Cg64f32Test, BitPackedCopiesGoThroughAFreshPair) {
    // Both halves are read into r100:r101 before either is stored, so the copy needs no direct
    // memory-to-memory operation.
    cg64().load_subsetref_to_loc64(list, bitpacked(ref(R(6), 0), 0),
                                   memory_location(ref(R(11), -8)));
    EXPECT_EQ(cg->log, (Log{"load [r6+0] r100", "load [r6+4] r101", "store r100 [r11-8]",
                            "store r101 [r11-4]"}));
}

TEST_F(Cg64f32Test, BitPackedFieldsThatAreNotWhole64BitValuesAreRefused) {
    tsubsetreference indexed = bitpacked(ref(R(6), 0), 0);
    // A bit index register makes the position of the field depend on a run-time value, so it can't
    // be split into two fixed fields.
    indexed.bit_index_register = R(7);
    const tregister64 pair = make_register_pair(R(4), R(5));
    // Load, register store and constant store each have their own error number, so the test also
    // proves which entry point refused. Lengths of 32 and 63 are both turned down: nothing but a
    // full 64 bits counts as a pair.
    unittest::expect_internal_error(
        [&] { cg64().load_subsetref_to_reg64(list, bitpacked(ref(R(6), 0), 0, 32), pair); },
        2006082310);
    unittest::expect_internal_error([&] { cg64().store_reg64_to_subsetref(list, pair, indexed); },
                                    2006082311);
    unittest::expect_internal_error(
        [&] { cg64().store_const64_to_subsetref(list, 1, bitpacked(ref(R(6), 0), 0, 63)); },
        2006082312);
    // The field itself is valid here. It is the destination kind, LOC_FLAGS, that has no rule.
    tlocation flags;
    reset_location(flags, LOC_FLAGS, OS_64);
    unittest::expect_internal_error(
        [&] { cg64().load_subsetref_to_loc64(list, bitpacked(ref(R(6), 0), 0), flags); },
        2006082211);
}

// ---------------------------------------------------------------------------------------------
// Location dispatchers

TEST_F(Cg64f32Test, LocationKindsWithoutARuleAreInternalErrors) {
    tlocation flags;
    reset_location(flags, LOC_FLAGS, OS_64);
    tlocation constant;
    reset_location(constant, LOC_CONSTANT, OS_64);
    const tlocation memory = memory_location(ref(R(11), -8));
    const tregister64 pair = make_register_pair(R(4), R(5));
    const treference r = ref(R(11), -8);
    struct Case {
        int32_t error;
        std::function<void()> action;
    };
    // Each row gives a dispatcher a location kind it does not handle, for instance a memory source
    // for store_loc64_to_ref. Some numbers are shared: 200112293 by the two stores into a
    // location, 200203244 by the two half loads. In the last row the parameter is empty too, yet
    // the error is the one for the location, so the location kind is checked before the parameter
    // is split.
    const std::vector<Case> cases = {
        {200112292, [&] { cg64().load_loc_to_reg64(list, flags, pair); }},
        {200203288, [&] { cg64().store_loc64_to_ref(list, memory, r); }},
        {200112293, [&] { cg64().store_const64_to_loc(list, 1, constant); }},
        {200112293, [&] { cg64().move_reg64_to_loc(list, pair, flags); }},
        {200203244, [&] { cg64().load_low_half_from_loc(list, flags, R(1)); }},
        {200203244, [&] { cg64().load_high_half_from_loc(list, flags, R(1)); }},
        {200203292, [&] { cg64().op64_const_loc(list, OP_ADD, OS_64, 1, constant); }},
        {2002032422, [&] { cg64().op64_reg_loc(list, OP_ADD, OS_64, pair, flags); }},
        {200203242, [&] { cg64().op64_loc_reg(list, OP_ADD, OS_64, flags, pair); }},
        {200203287, [&] { cg64().pass_loc64_as_param(list, flags, TCGPara{}); }},
    };
    for (const Case& c : cases) {
        // All rows fail on the same source line, so the trace tells which number was expected.
        SCOPED_TRACE(c.error);
        unittest::expect_internal_error(c.action, c.error);
    }
}

TEST_F(Cg64f32Test, MemoryOperandsGoThroughATemporaryPair) {
    const treference r = ref(R(11), -8);
    // The memory form is built from a load into a fresh pair, the pair operation and a store back
    // to the same address.
    cg64().op64_const_ref(list, OP_ADD, OS_64, 5, r);
    EXPECT_EQ(cg->log, (Log{"load [r11-8] r100", "load [r11-4] r101", "op64_2 5 r100:r101",
                            "store r100 [r11-8]", "store r101 [r11-4]"}));
    cg->log.clear();
    // Clearing the log left the register counter alone, so this temporary pair is r102:r103. The
    // source pair r4:r5 is subtracted from the value in memory, not the other way round.
    cg64().op64_reg_ref(list, OP_SUB, OS_64, make_register_pair(R(4), R(5)), r);
    EXPECT_EQ(cg->log, (Log{"load [r11-8] r102", "load [r11-4] r103", "op64_14 r4:r5 r102:r103",
                            "store r102 [r11-8]", "store r103 [r11-4]"}));
}

// ---------------------------------------------------------------------------------------------
// Parameters

TCGPara stack_param(TCgSize size, int32_t offset) {
    TCGPara p;
    p.size = size;
    // Total size and alignment of the unsplit parameter. After a split each half must report 4
    // bytes and an alignment of 4.
    p.byte_size = 8;
    p.alignment = 4;
    // One memory location stands for all 8 bytes. Splitting has to derive the second address by
    // adding 4 to the offset.
    TCGParaLocation* loc = p.add_location();
    loc->loc = LOC_REFERENCE;
    loc->size = size;
    loc->reference.base = R(13);
    loc->reference.offset = offset;
    return p;
}

// Two 32-bit register locations in parameter order. Which of them holds the low half is left to
// the byte order of the target.
TCGPara register_param(TCgSize size, TRegister first, TRegister second) {
    TCGPara p;
    p.size = size;
    p.byte_size = 8;
    p.alignment = 4;
    for (TRegister r : {first, second}) {
        TCGParaLocation* loc = p.add_location();
        loc->loc = LOC_REGISTER;
        // Both start as OS_32, so for a signed parameter the split has to change the size of the
        // high location as well.
        loc->size = OS_32;
        loc->register_ = r;
    }
    return p;
}

struct SplitCase {
    const char* name;
    bool big;
    bool on_stack;
    TCgSize size;
    // Expected para_text of the two halves, for example "size3:[r13+16]".
    std::string low, high;
};
/// Rows print as their name, which keeps the listed test names short and stable.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class Cg64SplitParam : public Cg64f32Test, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(Cg64SplitParam, HalvesFollowTheTargetOrder) {
    const SplitCase& c = GetParam();
    big_endian(c.big);
    const TCGPara para = c.on_stack ? stack_param(c.size, 16) : register_param(c.size, R(0), R(1));
    TCGPara low;
    TCGPara high;
    split_param_location64(para, low, high);
    EXPECT_EQ(para_text(low), c.low);
    EXPECT_EQ(para_text(high), c.high);
    // The texts compared above show just the first location and the size of the part, so the
    // location count, byte size, alignment and the size stored in the location are checked here.
    for (const TCGPara* part : {&low, &high}) {
        EXPECT_EQ(part->location_count(), 1);
        EXPECT_EQ(part->byte_size, 4);
        EXPECT_EQ(part->alignment, 4);
        EXPECT_EQ(part->location->size, part->size);
    }
}

// The stack rows start at r13+16: on little-endian the low half keeps 16 and the high half gets
// 20, on big-endian they change places. In the signed row only the high half becomes signed
// (size8). The low half stays unsigned (size3), because the sign lives in the upper word.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Cg64SplitParam,
    ::testing::Values(
        SplitCase{"stack_little", false, true, OS_64, "size3:[r13+16]", "size3:[r13+20]"},
        SplitCase{"stack_big", true, true, OS_64, "size3:[r13+20]", "size3:[r13+16]"},
        SplitCase{"registers_little_signed", false, false, OS_S64, "size3:r0", "size8:r1"},
        SplitCase{"registers_big", true, false, OS_64, "size3:r1", "size3:r0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cg64f32Test, SplittingRefusesParametersOfOtherShapes) {
    TCGPara low;
    TCGPara high;
    // The size field decides: this parameter still claims 8 bytes but is typed OS_32, and is
    // refused.
    TCGPara small = stack_param(OS_32, 0);
    unittest::expect_internal_error([&] { split_param_location64(small, low, high); }, 200408231);
    TCGPara none;
    // The size is right but there is no location to split.
    none.size = OS_64;
    unittest::expect_internal_error([&] { split_param_location64(none, low, high); }, 200408201);
    // A stack parameter turned into a register one, which leaves a single register location where
    // two are needed.
    TCGPara one_register = stack_param(OS_64, 0);
    one_register.location->loc = LOC_REGISTER;
    unittest::expect_internal_error([&] { split_param_location64(one_register, low, high); },
                                    200408282);
}

TEST_F(Cg64f32Test, TheHighHalfIsPassedFirst) {
    const TCGPara para = stack_param(OS_64, 8);
    // The parameter starts at r13+8, so its high half is at r13+12, and that half is passed first
    // whether the source is a register pair, a constant or memory. For the memory source the
    // address moves in step: r11-4 goes with r13+12.
    cg64().pass_reg64_as_param(list, make_register_pair(R(4), R(5)), para);
    cg64().pass_const64_as_param(list, 0x300000004, para);
    cg64().pass_ref64_as_param(list, ref(R(11), -8), para);
    EXPECT_EQ(cg->log, (Log{"pass r5 size3:[r13+12]", "pass r4 size3:[r13+8]",
                            "pass 3 size3:[r13+12]", "pass 4 size3:[r13+8]",
                            "pass [r11-4] size3:[r13+12]", "pass [r11-8] size3:[r13+8]"}));
}

// ---------------------------------------------------------------------------------------------
// Range checks

TEST_F(Cg64f32Test, NarrowingSignedInt64ToLongintChecksBothHighHalves) {
    // A 64-bit value fits if its high word is 0 or -1 and the low word agrees. With high word 0
    // (L1) the low word is checked as unsigned, so 2147483648 is caught by the upper bound. With
    // high word -1 (L2) the low word must be negative: -5 passes, while -2147483649 has low word
    // 2147483647 and reaches the error call. Any other high word falls through both compares to
    // the first error call.
    cg64().range_check64(list, register_location(make_register_pair(R(4), R(5))), int64,
                         predef_longint);
    EXPECT_EQ(cg->log, (Log{"cmp1 size3 0 r5 L1", "cmp1 size3 -1 r5 L2", "call ZVK_RANGEERROR",
                            "L1:", "range r4 size3 0..4294967295 to 2147483647", "jump L3",
                            "L2:", "cmp3 size3 0 r4 L4", "call ZVK_RANGEERROR",
                            "L4:", "range r4 size3 -2147483648..-1 to 2147483647", "L3:"}));
}

TEST_F(Cg64f32Test, TheLowWordTypesOfANarrowingCheckAreEnteredNowhere) {
    // They stand in for the low word during one check: the tables must not grow with every
    // check, and a unit file written later must not count them.
    const int32_t table_defs = unit->def_list->count();
    const int32_t module_defs = module->def_list.count();
    cg64().range_check64(list, register_location(make_register_pair(R(4), R(5))), int64,
                         predef_longint);
    // The twelve lines are the full signed sequence of the previous test, so both low-word types
    // were needed in this run and the counts below really cover them.
    EXPECT_EQ(cg->log.size(), 12u);
    EXPECT_EQ(unit->def_list->count(), table_defs);
    EXPECT_EQ(module->def_list.count(), module_defs);
    // The current module and the top of the symbol table stack must also be what they were before
    // the check.
    EXPECT_EQ(current_module, module);
    EXPECT_EQ(symtable_stack->top(), unit);
}

TEST_F(Cg64f32Test, NarrowingFromMemoryOnABigEndianTarget) {
    big_endian(true);
    // An unsigned source has no negative case, so one test of the high word against 0 is enough.
    // The low word is then checked in place, without loading it first.
    cg64().range_check64(list, memory_location(ref(R(11), -8), OS_64), qword, longword);
    // The high word lies first; the low word checked is the one 4 bytes further on.
    EXPECT_EQ(cg->log, (Log{"load [r11-8] r100", "cmp1 size3 0 r100 L1", "call ZVK_RANGEERROR",
                            "L1:", "range [r11-4] size3 0..4294967295 to 4294967295"}));
}

TEST_F(Cg64f32Test, WideningChecksOnlyASignChangeFromSignedOrQWord) {
    const tlocation pair = register_location(make_register_pair(R(4), R(5)));
    // A qword fits in an int64 when its top bit is clear, so the high word r5 alone is compared
    // with 0 and the low word is not looked at.
    cg64().range_check64(list, pair, qword, int64);
    EXPECT_EQ(cg->log, (Log{"cmp4 size3 0 r5 L1", "call ZVK_RANGEERROR", "L1:"}));
    cg->log.clear();
    tlocation longint_reg;
    reset_location(longint_reg, LOC_REGISTER, OS_S32);
    longint_reg.register_() = R(6);
    // A 32-bit source has no high word. Its sign is tested in the register itself, since a
    // negative longint has no qword value.
    cg64().range_check64(list, longint_reg, predef_longint, qword);
    EXPECT_EQ(cg->log, (Log{"cmp4 size8 0 r6 L2", "call ZVK_RANGEERROR", "L2:"}));
    cg->log.clear();
    // The same check on a value in memory has to load the word first.
    cg64().range_check64(list, memory_location(ref(R(11), -8), OS_S32), predef_longint, qword);
    EXPECT_EQ(cg->log,
              (Log{"load [r11-8] r100", "cmp4 size3 0 r100 L3", "call ZVK_RANGEERROR", "L3:"}));
    cg->log.clear();
    // These three conversions can't lose a value: longword lies wholly inside int64, and the other
    // two keep the type. No code is issued.
    cg64().range_check64(list, pair, longword, int64);
    cg64().range_check64(list, pair, int64, int64);
    cg64().range_check64(list, pair, qword, qword);
    EXPECT_TRUE(cg->log.empty());
}

TEST_F(Cg64f32Test, ARangeCheckedConstantIsLoadedNotReadFromMemory) {
    tlocation constant;
    reset_location(constant, LOC_CONSTANT, OS_64);
    // 2^32 has high word 1 and low word 0. The high half is loaded as a constant and compared by
    // the issued code, so the range error is raised at run time rather than while generating.
    constant.value64 = int64_t{1} << 32;
    cg64().range_check64(list, constant, qword, longword);
    EXPECT_EQ(cg->log, (Log{"const 1 r100", "cmp1 size3 0 r100 L1", "call ZVK_RANGEERROR",
                            "L1:", "range - size3 0..4294967295 to 4294967295"}));
}

// ---------------------------------------------------------------------------------------------
// Three-operand defaults and constant shortcuts

TEST_F(Cg64f32Test, ThreeOperandFormThroughAFreshPairWhenTheDestinationOverlapsSource1) {
    const tregister64 a = make_register_pair(R(4), R(5));
    const tregister64 b = make_register_pair(R(6), R(7));
    // The result is the second operand minus the first, formed by copying b to the destination and
    // subtracting a there. With a as destination the copy would wipe out a before it is used, so
    // the work is done in r100:r101 and moved back.
    cg64().op64_reg_reg_reg(list, OP_SUB, OS_64, a, b, a);
    EXPECT_EQ(cg->log, (Log{"move r6 r100", "move r7 r101", "op64_14 r4:r5 r100:r101",
                            "move r100 r4", "move r101 r5"}));
    cg->log.clear();
    // The destination shares no register with a, so b is copied straight into it and no temporary
    // pair is taken.
    cg64().op64_reg_reg_reg(list, OP_SUB, OS_64, a, b, make_register_pair(R(8), R(9)));
    EXPECT_EQ(cg->log, (Log{"move r6 r8", "move r7 r9", "op64_14 r4:r5 r8:r9"}));
}

TEST_F(Cg64f32Test, CheckedFormsWithoutTargetSupportGiveNoOverflowLocation) {
    const tregister64 a = make_register_pair(R(4), R(5));
    tlocation overflow;
    // Preset to LOC_FLAGS so that the LOC_VOID seen afterwards must have been written by the call.
    // LOC_VOID tells the caller that there is no overflow state to test.
    reset_location(overflow, LOC_FLAGS, OS_NO);
    // Source and destination are the same pair, and the copy is still issued as "move r4 r4" and
    // "move r5 r5".
    cg64().op64_const_reg_reg_checked(list, OP_ADD, OS_64, 7, a, a, true, overflow);
    EXPECT_EQ(overflow.loc, LOC_VOID);
    reset_location(overflow, LOC_FLAGS, OS_NO);
    cg64().op64_reg_reg_reg_checked(list, OP_ADD, OS_64, a, a, make_register_pair(R(8), R(9)), true,
                                    overflow);
    EXPECT_EQ(overflow.loc, LOC_VOID);
    EXPECT_EQ(cg->log, (Log{"move r4 r4", "move r5 r5", "op64_2 7 r4:r5", "move r4 r8",
                            "move r5 r9", "op64_2 r4:r5 r8:r9"}));
}

TEST_F(Cg64f32Test, ConstantShortcuts) {
    const tregister64 a = make_register_pair(R(4), R(5));
    struct Case {
        topcg op;
        int64_t value;
        // True means the shortcut has dealt with the operation, by issuing cheaper code or none at
        // all. False means nothing was issued and the caller still has to do the operation.
        bool done;
        Log code;
    };
    // Adding 0, multiplying by 1 and shifting by 0 need no code. The AND mask has a high word of
    // all ones, which changes nothing, so just the low word is masked with 65535. The OR constant
    // has a low word of 0, so just 1 is combined into the high word r5. XOR with 0 is not
    // shortened and goes back to the caller.
    const std::vector<Case> cases = {
        {OP_ADD, 0, true, {}},
        {OP_SUB, 1, false, {}},
        {OP_IMUL, 1, true, {}},
        {OP_DIV, 2, false, {}},
        {OP_SHL, 0, true, {}},
        {OP_SHR, 5, false, {}},
        {OP_XOR, 0, false, {}},
        {OP_AND, static_cast<int64_t>(0xFFFFFFFF0000FFFFull), true, {"op3 65535 r4"}},
        {OP_OR, 0x100000000, true, {"op10 1 r5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.value);
        cg->log.clear();
        topcg op = c.op;
        EXPECT_EQ(cg64().optimize_op64_const(list, op, c.value, a), c.done);
        EXPECT_EQ(cg->log, c.code);
    }
    // Operations that make no sense here with a constant operand are refused with an internal
    // error instead of returning false.
    for (topcg op : {OP_NONE, OP_MOVE, OP_NEG, OP_NOT, OP_SAR})
        unittest::expect_internal_error([&] { cg64().optimize_op64_const(list, op, 1, a); },
                                        20020817);
}

TEST_F(Cg64f32Test, TheBaseClassLeavesPairOperationsAbstract) {
    // The base class can be created, so its operations are not pure virtual: leaving one out of a
    // target shows up as a run-time error when it is called, not when compiling.
    tcg64 base;
    EXPECT_THROW(base.op64_reg_reg(list, OP_ADD, OS_64, {}, {}), ERunError);
    EXPECT_THROW(base.load_ref_to_reg64(list, ref(R(11), 0), {}), ERunError);
}

// Uses no fixture, as the pair helpers need neither generator nor target settings.
TEST(Cg64Pair, SwapExchangesTheHalves) {
    tregister64 p = make_register_pair(R(1), R(2));
    swap_register_pair(p);
    EXPECT_EQ(p.low, R(2));
    EXPECT_EQ(p.high, R(1));
    // The low word 0xFFFFFFFE reads as -2 and the high word 0x80000000 as INT32_MIN. Both halves
    // come back signed, and the sign of the low one does not spill into the high one.
    EXPECT_EQ(low_half(static_cast<int64_t>(0x80000000FFFFFFFEull)), -2);
    EXPECT_EQ(high_half(static_cast<int64_t>(0x80000000FFFFFFFEull)), INT32_MIN);
}

} // namespace

} // namespace kqc
