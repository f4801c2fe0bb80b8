// Tests of the ARM register table and its searches, the condition tables and the
// shifter-immediate test.
#include "arm/cpubase.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/arm/arm_fixture.h"

namespace kqc {

namespace {

using armtest::freg;
using armtest::ireg;
using ArmCpuBase = armtest::DiagnosticsTest;

// Every s and d row of the register table holds this one value, so the value alone cannot tell VFP
// registers apart. A search by name still finds the row of its own register, while a search by
// value ends at s0.
constexpr TRegister vfp_value = make_register(R_MMXREGISTER, R_SUBNONE, 0);

/// The text is lower-case letters and digits only.
bool is_lower_word(std::string_view text) {
    // all_of is true for an empty text, so callers that need a non-empty word must check that
    // themselves.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

/// `names` from `first` on: non-empty lower-case words, no two alike.
void expect_unique_words(std::span<const std::string_view> names, std::size_t first) {
    // The set holds views, not copies, so the checked table must outlive the call.
    std::set<std::string_view> seen;
    // Tables whose first entry is empty or the upper-case "INVALID" start at 1, since that entry
    // would fail the checks below.
    for (std::size_t i = first; i < names.size(); ++i) {
        EXPECT_FALSE(names[i].empty()) << i;
        EXPECT_TRUE(is_lower_word(names[i])) << names[i];
        // insert reports false in `second` when an equal text is already there, which is how a
        // duplicate shows.
        EXPECT_TRUE(seen.insert(names[i]).second) << names[i] << " twice";
    }
}

TEST(ArmOpcodes, MnemonicsAreUniqueWordsAndOnlyBranchesJump) {
    expect_unique_words(arm_mnemonics, 0);
    // Going through the whole enumeration also proves that no other opcode, including one added
    // later, counts as a jump.
    for (unsigned op = 0; op < tasmop_count; ++op)
        EXPECT_EQ(arm_is_jump_opcode(static_cast<TAsmOp>(op)),
                  op == A_B || op == A_BL || op == A_BLX || op == A_BX);
}

TEST(ArmRegisterTable, EachRowAgreesWithItsName) {
    // Row 0 stands for no register.
    EXPECT_EQ(arm_std_register_names[0], "INVALID");
    // The searches answer a miss with row 0, so its debug numbers must not look like those of a
    // real register: 255 for DWARF and -1 for stabs, while r0 has 0 in both tables.
    EXPECT_EQ(arm_register_numbers[0], 0u);
    EXPECT_EQ(arm_dwarf_numbers[0], 255);
    EXPECT_EQ(arm_stab_register_table[0], -1);
    expect_unique_words(arm_std_register_names, 1);
    EXPECT_EQ(arm_gas_register_names, arm_std_register_names);
    // The name's class letter and number decide the value and the debug numbers of the row.
    for (unsigned i = 1; i < arm_register_count; ++i) {
        const std::string_view name = arm_std_register_names[i];
        SCOPED_TRACE(std::string(name));
        // A fatal check, because std::stoul throws on the empty text that a one-letter name would
        // leave.
        ASSERT_GE(name.size(), 2u);
        const unsigned n = static_cast<unsigned>(std::stoul(std::string(name.substr(1))));
        // stoul stops at the first non-digit, so the round trip also catches trailing letters:
        // "r1x" would give 1, and "1" differs from "1x".
        EXPECT_EQ(std::to_string(n), name.substr(1)); // no leading zeros
        switch (name[0]) {
        case 'r':
            EXPECT_LT(n, 16u);
            EXPECT_EQ(arm_register_numbers[i], ireg(n));
            EXPECT_EQ(arm_dwarf_numbers[i], n);
            EXPECT_EQ(arm_stab_register_table[i], static_cast<int8_t>(n));
            break;
        case 'f':
            EXPECT_LT(n, 8u);
            EXPECT_EQ(arm_register_numbers[i], freg(n));
            // FPA registers follow the sixteen integer ones in the DWARF numbering, so f7 has 16 +
            // 7 = 23. The stab table makes no such distinction and holds 32 for all of them.
            EXPECT_EQ(arm_dwarf_numbers[i], 16 + n);
            EXPECT_EQ(arm_stab_register_table[i], 32);
            break;
        case 's':
        case 'd':
            // The two VFP classes differ only in how many names they have; value and debug numbers
            // are the same for both.
            EXPECT_LT(n, name[0] == 's' ? 32u : 16u);
            EXPECT_EQ(arm_register_numbers[i], vfp_value);
            EXPECT_EQ(arm_dwarf_numbers[i], 0);
            EXPECT_EQ(arm_stab_register_table[i], 0);
            break;
        default: ADD_FAILURE() << "no register class has this letter";
        }
    }
    // All registers of each class are there: 16 integer, 8 FPA, 32 single and 16 double VFP.
    std::map<char, int> per_class;
    for (unsigned i = 1; i < arm_register_count; ++i)
        ++per_class[arm_std_register_names[i][0]];
    // Names are unique and their numbers are below the limit of their class, so a full count
    // leaves no gap: sixteen different r names below 16 must be r0 to r15. The counts add up to 72
    // rows, numbered 1 to 72.
    EXPECT_EQ(per_class, (std::map<char, int>{{'d', 16}, {'f', 8}, {'r', 16}, {'s', 32}}));
}

TEST(ArmRegisterTable, IndexesAreSorted) {
    // The rows already stand in ascending order of value, so the index by number maps each
    // position to itself.
    for (unsigned i = 0; i < arm_register_count; ++i)
        EXPECT_EQ(arm_register_number_index[i], i);
    for (const auto* index : {&arm_std_name_index, &arm_gas_name_index}) {
        // Marks each row the index mentions. With as many positions as rows, a full set of marks
        // means that no row is missing or listed twice.
        std::vector<bool> seen(arm_register_count);
        for (unsigned i = 0; i < arm_register_count; ++i) {
            seen[(*index)[i]] = true;
            if (i > 0) {
                // The order is that of the texts, not of the numbers: "r10" comes before "r2". The
                // search by name depends on this order, and equal neighbours would fail too.
                EXPECT_LT(arm_std_register_names[(*index)[i - 1]],
                          arm_std_register_names[(*index)[i]]);
            }
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), arm_register_count);
    }
    // Capital letters come before small ones in ASCII, so the placeholder precedes all real names.
    EXPECT_EQ(arm_std_name_index[0], 0); // "INVALID" sorts first
}

TEST(ArmRegisterSearch, ByName) {
    struct Case {
        std::string_view name;
        TRegister value;
        tregisterindex index;
    };
    // Hits cover the ends of the classes. Integer rows are 1 to 16 and FPA rows 17 to 24; single
    // and double names are mixed after that, so d10 is in row 57 and s31 in row 71. Misses give
    // value 0 and row 0, just like "INVALID" itself: "R12" has the wrong case, "a" sorts before
    // the real names, "zz" after them, and "r16" falls between "r15" and "r2".
    const std::vector<Case> cases = {{"INVALID", 0, 0},      {"r0", ireg(0), 1},
                                     {"r12", ireg(12), 13},  {"r15", ireg(15), 16},
                                     {"f0", freg(0), 17},    {"f7", freg(7), 24},
                                     {"s0", vfp_value, 25},  {"s31", vfp_value, 71},
                                     {"d15", vfp_value, 72}, {"d10", vfp_value, 57},
                                     {"R12", 0, 0},          {"sp", 0, 0},
                                     {"d16", 0, 0},          {"", 0, 0},
                                     {"zz", 0, 0},           {"a", 0, 0},
                                     {"r1", ireg(1), 2},     {"r16", 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(arm_register_by_std_name(c.name), c.value) << c.name;
        EXPECT_EQ(asm_register_number(c.name), c.value) << c.name;
        EXPECT_EQ(asm_register_by_name(c.name), c.index) << c.name;
        EXPECT_EQ(find_register_by_name(c.name, arm_std_register_names, arm_std_name_index),
                  c.index)
            << c.name;
    }
    // Every name is found by both searches.
    for (unsigned i = 1; i < arm_register_count; ++i) {
        // The assembler's names equal the standard ones, so both searches must come back to the
        // row the name was taken from.
        EXPECT_EQ(asm_register_by_name(arm_gas_register_names[i]), i);
        EXPECT_EQ(find_register_by_name(arm_std_register_names[i], arm_std_register_names,
                                        arm_std_name_index),
                  i);
    }
}

TEST(ArmRegisterSearch, ByValue) {
    // A register without a row still gets a readable text built from class, number and
    // sub-register, such as "ireg1d"; only the value 0 gives "INVALID".
    const std::vector<std::pair<TRegister, std::string>> cases = {
        {ireg(0), "r0"},    {ireg(13), "r13"},
        {ireg(15), "r15"},  {freg(3), "f3"},
        {vfp_value, "s0"},  {ireg(40), "ireg40"},
        {freg(9), "freg9"}, {make_register(R_INTREGISTER, R_SUBD, 1), "ireg1d"},
        {0, "INVALID"}};
    for (const auto& [reg, name] : cases) {
        EXPECT_EQ(arm_register_std_name(reg), name);
        EXPECT_EQ(asm_register_name(reg), name);
    }
    // Many rows share this value, and the search must settle on the first of them, the row of s0.
    EXPECT_EQ(arm_register_index(vfp_value), 25);
    EXPECT_EQ(arm_register_index(ireg(40)), 0);
    EXPECT_EQ(arm_register_index(freg(7)), 24);
}

TEST(ArmRegisterSearch, DirectIndexAgreesWithTheSearch) {
    // The index computed from class and number must pick the entry the sorted search finds,
    // including sub-registers, numbers past the table and classes without names.
    for (unsigned type : {0U, 1U, 2U, 3U, 4U, 5U, 6U, 7U, 255U})
        for (unsigned sub : {0U, 1U, 4U, 8U, 11U, 12U, 255U})
            for (uint32_t n : {0U, 1U, 7U, 8U, 15U, 16U, 17U, 24U, 25U, 255U, 256U, 0xFFFFU}) {
                // Builds the register by hand: class in the top byte, sub-register in the next,
                // number in the low 16 bits. Class 1 with number 15 gives 0x0100000F. The number
                // 256 shows whether the direct computation cuts numbers to a byte, which would
                // turn it into 0.
                const TRegister r = (type << 24) | (sub << 16) | n;
                const tregisterindex i = find_register_by_number(r);
                EXPECT_EQ(arm_register_index(r), i) << std::hex << r;
                // Unlike asm_register_name, this function makes up no text for a register without
                // a row; it returns an empty one.
                EXPECT_EQ(asm_register_text(r), i == 0 ? "" : arm_gas_register_names[i])
                    << std::hex << r;
            }
}

TEST_F(ArmCpuBase, DwarfNumbers) {
    EXPECT_EQ(arm_dwarf_register_number(freg(7)), 23);
    EXPECT_EQ(arm_dwarf_register_number(ireg(13)), 13);
    EXPECT_EQ(arm_dwarf_register_number(vfp_value), 0);
    // Both values lead to row 0, whose 255 must not reach the debug information, so the function
    // raises an internal error.
    for (TRegister r : {ireg(40), TRegister{0}})
        unittest::expect_internal_error([&] { (void)arm_dwarf_register_number(r); }, 200603251);
}

TEST_F(ArmCpuBase, OperandSizeOfARegister) {
    // The size follows from the class alone: register 40 has no row in the table and still gets a
    // size. A VFP register is refused because its shared value does not say whether it is single
    // or double.
    EXPECT_EQ(arm_register_operand_size(ireg(40)), OS_32);
    EXPECT_EQ(arm_register_operand_size(freg(2)), OS_F80);
    for (TRegister r : {vfp_value, TRegister{0}})
        unittest::expect_internal_error([&] { (void)arm_register_operand_size(r); }, 200303181);
}

TEST_F(ArmCpuBase, ConditionsAndFlags) {
    for (unsigned f = 0; f < tresflags_count; ++f) {
        TResFlags x = static_cast<TResFlags>(f);
        arm_invert_flags(x);
        // Inversion must change the flag, and doing it twice must restore it, so no two flags can
        // share an opposite.
        EXPECT_NE(x, f);
        arm_invert_flags(x);
        EXPECT_EQ(x, f);
        // The inverted flag result tests the inverted condition.
        TResFlags inv = inverse_flags_table[f];
        // Inverting the flag and then taking its condition must equal taking the condition and
        // then inverting that. This ties together two tables that could otherwise drift apart.
        EXPECT_EQ(arm_flags_to_condition(inv),
                  inverse_condition_table[arm_flags_to_condition(static_cast<TResFlags>(f))]);
    }
    TResFlags f = F_HI;
    arm_invert_flags(f);
    EXPECT_EQ(f, F_LS);
    f = F_GE;
    arm_invert_flags(f);
    EXPECT_EQ(f, F_LT);
    EXPECT_EQ(arm_flags_to_condition(F_GT), C_GT);
    // C_AL and C_NV have no opposite to branch on, so the table answers C_None for them, as it
    // does for C_None itself.
    EXPECT_EQ(inverse_condition_table[C_AL], C_None);
    EXPECT_EQ(inverse_condition_table[C_NV], C_None);
    EXPECT_EQ(inverse_condition_table[C_None], C_None);
    EXPECT_EQ(inverse_condition_table[C_CS], C_CC);
    // Numbers that are no flag, here 14 and 200, must raise the error before they are used to
    // index a table.
    unittest::expect_internal_error([] { (void)arm_flags_to_condition(14); }, 200112301);
    unittest::expect_internal_error(
        [] {
            TResFlags bad = 200;
            arm_invert_flags(bad);
        },
        200112301);
}

TEST(ArmTexts, SuffixNamesAreUniqueWords) {
    // The first entry of each (no condition, no postfix, no rounding, no shift) has no text.
    for (auto names : {std::span<const std::string_view>(condition_names),
                       std::span<const std::string_view>(postfix_names),
                       std::span<const std::string_view>(rounding_mode_names),
                       std::span<const std::string_view>(shift_mode_names)}) {
        EXPECT_EQ(names[0], "");
        expect_unique_words(names, 1);
    }
    for (unsigned c = 0; c < tasmcond_count; ++c) {
        EXPECT_EQ(condition_names[c].size(), c == C_None ? 0u : 2u) << c;
        // Must hold before the letters are compared, because the loop takes its length from the
        // lower-case name and indexes the upper-case one.
        ASSERT_EQ(condition_names_upper[c].size(), condition_names[c].size()) << c;
        for (std::size_t i = 0; i < condition_names[c].size(); ++i)
            EXPECT_EQ(condition_names_upper[c][i], condition_names[c][i] - 'a' + 'A');
    }
}

TEST(ArmTexts, FpaPostfixOfEachSize) {
    EXPECT_EQ(cgsize_fpa_postfix[OS_F32], PF_S);
    EXPECT_EQ(cgsize_fpa_postfix[OS_F64], PF_D);
    EXPECT_EQ(cgsize_fpa_postfix[OS_F80], PF_E);
    // Without a size the extended postfix is used, as for OS_F80. Integer and comp sizes have no
    // FPA postfix.
    EXPECT_EQ(cgsize_fpa_postfix[OS_NO], PF_E);
    EXPECT_EQ(cgsize_fpa_postfix[OS_32], PF_None);
    EXPECT_EQ(cgsize_fpa_postfix[OS_C64], PF_None);
}

TEST(ArmShifterConstant, EvenRotationsOfAByte) {
    struct Case {
        uint32_t value;
        bool fits;
        uint32_t rotation;
    };
    // The rotation is the smallest even left rotation that makes the value from a byte. 0x100 is
    // 0x40 rotated by 2, although 0x01 rotated by 8 gives it too; 0xF000000F is 0xFF rotated by
    // 28, wrapping around the top. 0x1FE fails because it needs an odd rotation of 1, and 0x101
    // because its set bits span nine places.
    const std::vector<Case> cases = {
        {0, true, 0},           {0xFF, true, 0},   {0xFF000000, true, 24}, {0x3FC, true, 2},
        {0xF000000F, true, 28}, {0x100, true, 2},  {0xC000003F, true, 30}, {0xFC000003, true, 26},
        {0x102, false, 0},      {0xFFF, false, 0}, {0x00FF00FF, false, 0}, {0x101, false, 0},
        {0xFFFFFFFF, false, 0}, {0x1FE, false, 0}};
    for (const Case& c : cases) {
        // 99 can never be a result, so a call that accepts the value but forgets to store the
        // rotation is noticed.
        uint32_t rotation = 99;
        EXPECT_EQ(is_shifter_constant(c.value, rotation), c.fits) << std::hex << c.value;
        if (c.fits) {
            EXPECT_EQ(rotation, c.rotation) << std::hex << c.value;
        }
    }
    EXPECT_EQ(arm_rotate_left(0x80000001u, 1), 3u);
    // A rotation by 0 needs care, since the matching right shift by 32 is undefined for a 32-bit
    // value in C++.
    EXPECT_EQ(arm_rotate_left(0x12345678u, 0), 0x12345678u);
    tshifterop so{SM_ASR, ireg(2), 31};
    arm_reset_shifterop(so);
    EXPECT_EQ(so, tshifterop{});
}

} // namespace

} // namespace kqc
