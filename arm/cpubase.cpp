// The ARM register table and the searches and small functions over the ARM vocabulary.
#include "arm/cpubase.h"

#include <algorithm>
#include <bit>

#include "infra/verbose.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// The register table

namespace {

// Builds the ARM register table at compile time, derives its columns and sorted search orders, and
// answers lookups from them. A table position is the common key: the searches and
// arm_register_index yield a position, and the columns turn it into a register value, a name or a
// debug number. Position 0 holds INVALID and doubles as the result of a failed lookup, so that
// entry must stay first. The remaining functions work on flag results, operand sizes and shifter
// immediates and share no changing state.
struct tregisterentry {
    std::string_view name;
    TRegister value;
    uint8_t dwarf;
    int8_t stab;
};

// One value stands for all 48 VFP names, so a name can be looked up but the value cannot tell s0
// from d7.
constexpr TRegister vfp_placeholder = make_register(R_MMXREGISTER, R_SUBNONE, 0);

constexpr tregisterentry int_reg(std::string_view name, uint8_t n) {
    return {name, make_register(R_INTREGISTER, R_SUBNONE, n), n, static_cast<int8_t>(n)};
}
// DWARF numbers continue after the sixteen integer registers, so f3 gets 16 + 3 = 19, while the
// stab number 32 is shared by f0 to f7.
constexpr tregisterentry fpa_reg(std::string_view name, uint8_t n) {
    return {name, make_register(R_FPUREGISTER, R_SUBNONE, n), static_cast<uint8_t>(16 + n), 32};
}
constexpr tregisterentry vfp_reg(std::string_view name) {
    return {name, vfp_placeholder, 0, 0};
}

// The VFP names run s(2k), s(2k+1), d(k): they are known to the name searches only.
constexpr auto register_table = std::to_array<tregisterentry>({
    {"INVALID", 0, 255, -1}, int_reg("r0", 0),   int_reg("r1", 1),   int_reg("r2", 2),
    int_reg("r3", 3),        int_reg("r4", 4),   int_reg("r5", 5),   int_reg("r6", 6),
    int_reg("r7", 7),        int_reg("r8", 8),   int_reg("r9", 9),   int_reg("r10", 10),
    int_reg("r11", 11),      int_reg("r12", 12), int_reg("r13", 13), int_reg("r14", 14),
    int_reg("r15", 15),      fpa_reg("f0", 0),   fpa_reg("f1", 1),   fpa_reg("f2", 2),
    fpa_reg("f3", 3),        fpa_reg("f4", 4),   fpa_reg("f5", 5),   fpa_reg("f6", 6),
    fpa_reg("f7", 7),        vfp_reg("s0"),      vfp_reg("s1"),      vfp_reg("d0"),
    vfp_reg("s2"),           vfp_reg("s3"),      vfp_reg("d1"),      vfp_reg("s4"),
    vfp_reg("s5"),           vfp_reg("d2"),      vfp_reg("s6"),      vfp_reg("s7"),
    vfp_reg("d3"),           vfp_reg("s8"),      vfp_reg("s9"),      vfp_reg("d4"),
    vfp_reg("s10"),          vfp_reg("s11"),     vfp_reg("d5"),      vfp_reg("s12"),
    vfp_reg("s13"),          vfp_reg("d6"),      vfp_reg("s14"),     vfp_reg("s15"),
    vfp_reg("d7"),           vfp_reg("s16"),     vfp_reg("s17"),     vfp_reg("d8"),
    vfp_reg("s18"),          vfp_reg("s19"),     vfp_reg("d9"),      vfp_reg("s20"),
    vfp_reg("s21"),          vfp_reg("d10"),     vfp_reg("s22"),     vfp_reg("s23"),
    vfp_reg("d11"),          vfp_reg("s24"),     vfp_reg("s25"),     vfp_reg("d12"),
    vfp_reg("s26"),          vfp_reg("s27"),     vfp_reg("d13"),     vfp_reg("s28"),
    vfp_reg("s29"),          vfp_reg("d14"),     vfp_reg("s30"),     vfp_reg("s31"),
    vfp_reg("d15"),
});
// Catches an entry added or dropped without changing the count in the header, which sizes the
// columns and bounds the searches.
static_assert(register_table.size() == arm_register_count);

// Copies one field out of the table into an array of its own, keeping table order, so the same
// index is valid in every column.
template <typename T, typename F> constexpr std::array<T, arm_register_count> column(F field) {
    std::array<T, arm_register_count> a{};
    for (unsigned i = 0; i < arm_register_count; ++i)
        a[i] = field(register_table[i]);
    return a;
}

// Returns table positions ordered by less, starting from the identity order. The comparison must
// be strict: with one that accepts equals, the inner loop would swap entries sharing a value and
// lose the stability the number search relies on.
template <typename Less>
constexpr std::array<tregisterindex, arm_register_count> sorted(Less less) {
    std::array<tregisterindex, arm_register_count> a{};
    for (unsigned i = 0; i < arm_register_count; ++i)
        a[i] = static_cast<tregisterindex>(i);
    // Insertion sort: stable (the shared VFP value keeps table order) and usable at compile time.
    for (unsigned i = 1; i < arm_register_count; ++i)
        for (unsigned j = i; j > 0 && less(a[j], a[j - 1]); --j)
            std::swap(a[j], a[j - 1]);
    return a;
}

constexpr auto names_column =
    column<std::string_view>([](const tregisterentry& e) { return e.name; });

// std::string_view compares byte by byte, shorter prefix first: the short-string order.
constexpr auto name_order = sorted([](tregisterindex a, tregisterindex b) {
    return register_table[a].name < register_table[b].name;
});

// The direct index by class and number must name the entry the table holds for that value.
static_assert([] {
    for (unsigned i = 1; i <= 24; ++i)
        if (arm_register_index(register_table[i].value) != i) return false;
    return arm_register_index(vfp_placeholder) == 25 && register_table[25].name == "s0";
}());

} // namespace

const std::array<TRegister, arm_register_count> arm_register_numbers =
    column<TRegister>([](const tregisterentry& e) { return e.value; });
const std::array<std::string_view, arm_register_count> arm_std_register_names = names_column;
const std::array<std::string_view, arm_register_count> arm_gas_register_names = names_column;
const std::array<uint8_t, arm_register_count> arm_dwarf_numbers =
    column<uint8_t>([](const tregisterentry& e) { return e.dwarf; });
const std::array<int8_t, arm_register_count> arm_stab_register_table =
    column<int8_t>([](const tregisterentry& e) { return e.stab; });
// The signed comparison must match the one in find_register_by_number, or the binary search would
// walk an order the array does not have.
const std::array<tregisterindex, arm_register_count> arm_register_number_index =
    sorted([](tregisterindex a, tregisterindex b) {
        return static_cast<int32_t>(register_table[a].value) <
               static_cast<int32_t>(register_table[b].value);
    });
const std::array<tregisterindex, arm_register_count> arm_std_name_index = name_order;
const std::array<tregisterindex, arm_register_count> arm_gas_name_index = name_order;

// ---------------------------------------------------------------------------------------------
// Searches

tregisterindex find_register_by_name(std::string_view name,
                                     const std::array<std::string_view, arm_register_count>& names,
                                     const std::array<tregisterindex, arm_register_count>& index) {
    // The range ends on the last entry, not behind it, so lo always indexes a real entry, even for
    // a name greater than all others. The equality test after the loop is what rejects names that
    // are missing.
    unsigned lo = 0, hi = arm_register_count - 1;
    while (lo != hi) {
        const unsigned mid = (lo + hi) >> 1;
        if (name > names[index[mid]])
            lo = mid + 1;
        else
            hi = mid;
    }
    return names[index[lo]] == name ? index[lo] : 0;
}

tregisterindex find_register_by_number(TRegister r) {
    const auto& index = arm_register_number_index;
    unsigned lo = 0, hi = arm_register_count - 1;
    while (lo != hi) {
        const unsigned mid = (lo + hi) >> 1;
        // Only strictly smaller values move lo up, so the search ends on the first of equal
        // values. With the stable sort that is s0 for the shared VFP value.
        if (static_cast<int32_t>(arm_register_numbers[index[mid]]) < static_cast<int32_t>(r))
            lo = mid + 1;
        else
            hi = mid;
    }
    return arm_register_numbers[index[lo]] == r ? index[lo] : 0;
}

std::string arm_register_std_name(TRegister r) {
    const tregisterindex i = arm_register_index(r);
    if (i == 0) return generic_register_name(r);
    return std::string(arm_std_register_names[i]);
}

TRegister arm_register_by_std_name(std::string_view name) {
    // A miss gives position 0, whose register value is 0, so no separate error path is needed.
    return arm_register_numbers[find_register_by_name(name, arm_std_register_names,
                                                      arm_std_name_index)];
}

tregisterindex asm_register_by_name(std::string_view name) {
    // Finds the last name not greater than the one sought by adding halving steps to p. The steps
    // could add up to 127, so the bound check keeps p inside the 73 entries. For r2, the step 32
    // is taken (r15), then the step 1, which reaches sorted position 33 and table entry 3.
    unsigned p = 0;
    for (unsigned step = 64; step != 0; step >>= 1)
        if (p + step < arm_register_count &&
            arm_gas_register_names[arm_gas_name_index[p + step]] <= name)
            p += step;
    const tregisterindex i = arm_gas_name_index[p];
    return arm_gas_register_names[i] == name ? i : 0;
}

TRegister asm_register_number(std::string_view name) {
    return arm_register_numbers[asm_register_by_name(name)];
}

// The VFP names do not survive a round trip: d3 maps to the shared value, which is printed as s0.
std::string asm_register_name(TRegister r) {
    const tregisterindex i = arm_register_index(r);
    if (i == 0) return generic_register_name(r);
    return std::string(arm_gas_register_names[i]);
}

uint8_t arm_dwarf_register_number(TRegister r) {
    // A register outside the table selects entry 0, whose 255 triggers the internal error.
    const uint8_t n = arm_dwarf_numbers[arm_register_index(r)];
    if (n == 255) raise_internal_error(200603251);
    return n;
}

// ---------------------------------------------------------------------------------------------
// Small functions

void arm_reset_shifterop(tshifterop& so) {
    so = tshifterop{};
}

TCgSize arm_register_operand_size(TRegister r) {
    switch (get_register_type(r)) {
    case R_INTREGISTER: return OS_32;
    case R_FPUREGISTER: return OS_F80;
    case R_INVALIDREGISTER:
    case R_MMXREGISTER:
    case R_MMREGISTER:
    case R_SPECIALREGISTER:
    case R_ADDRESSREGISTER: break;
    }
    // Reached by the register types that break out of the switch, so a type without an operand
    // size never returns a value.
    raise_internal_error(200303181);
}

void arm_invert_flags(TResFlags& flags) {
    // The check precedes the table access because TResFlags can hold numbers beyond the 14
    // entries.
    if (flags >= tresflags_count) raise_internal_error(200112301);
    flags = inverse_flags_table[flags];
}

TAsmCond arm_flags_to_condition(TResFlags flags) {
    if (flags > F_LE) raise_internal_error(200112301);
    // The table is needed because the two enumerations are offset by C_None: F_GE is 10, but C_GE
    // is 11.
    return flags_to_condition_table[flags];
}

bool is_shifter_constant(uint32_t value, uint32_t& rotation) {
    // Most constants are bytes; more than eight set bits fit no rotation.
    if (value < 256) {
        rotation = 0;
        return true;
    }
    // A rotation keeps the number of set bits, so this skips the loop for values such as 0x1FF.
    if (std::popcount(value) > 8) return false;
    for (unsigned i = 1; i < 16; ++i) {
        // Slides the 8-bit window left two bits at a time and accepts the first position that
        // covers every set bit. 0xF000000F fits at i = 14, where the window wraps round bit 31,
        // and gives rotation 28. 0x101 spans nine bits and fits nowhere.
        if ((value & ~arm_rotate_left(0xFFu, 2 * i)) == 0) {
            rotation = 2 * i;
            return true;
        }
    }
    // On failure rotation keeps the caller's old value, so it may be read only after a true
    // result.
    return false;
}

} // namespace kqc
