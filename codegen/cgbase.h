// Register values and register sets, operand sizes, comparisons, vector shuffles, memory
// references and the location record (with its 56-byte stored form) of generated values.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "symbols/symconst.h"

namespace kqc {

class TAsmSymbol;
class TLinkedListItem;

// ---------------------------------------------------------------------------------------------
// Operand sizes

/// Size of an operand. A signed integer size is its unsigned one plus 5.
enum TCgSize : uint8_t {
    OS_NO,
    OS_8,
    OS_16,
    OS_32,
    OS_64,
    OS_128,
    OS_S8,
    OS_S16,
    OS_S32,
    OS_S64,
    OS_S128,
    OS_F32,
    OS_F64,
    OS_F80,
    OS_C64,
    OS_F128,
    OS_M8,
    OS_M16,
    OS_M32,
    OS_M64,
    OS_M128,
    OS_MS8,
    OS_MS16,
    OS_MS32,
    OS_MS64,
    OS_MS128,
};
constexpr unsigned TCgSize_count = 26;
static_assert(OS_MS128 + 1 == TCgSize_count);
static_assert(OS_S32 == OS_32 + 5 && OS_S8 == OS_8 + 5);

/// Bytes of each operand size.
inline constexpr auto cgsize_bytes = std::to_array<uint8_t>(
    {0, 1, 2, 4, 8, 16, 1, 2, 4, 8, 16, 4, 8, 10, 8, 16, 1, 2, 4, 8, 16, 1, 2, 4, 8, 16});
static_assert(cgsize_bytes.size() == TCgSize_count);

/// The unsigned counterpart of each operand size.
inline constexpr auto cgsize_unsigned = std::to_array<TCgSize>(
    {OS_NO,  OS_8,   OS_16,   OS_32,  OS_64,  OS_128, OS_8,    OS_16,  OS_32,
     OS_64,  OS_128, OS_F32,  OS_F64, OS_F80, OS_C64, OS_F128, OS_M8,  OS_M16,
     OS_M32, OS_M64, OS_M128, OS_M8,  OS_M16, OS_M32, OS_M64,  OS_M128});
static_assert(cgsize_unsigned.size() == TCgSize_count);

/// Integer size of a byte count 0..8 (`OS_NO` for counts without one).
inline constexpr auto bytes_to_cgsize =
    std::to_array<TCgSize>({OS_NO, OS_8, OS_16, OS_NO, OS_32, OS_NO, OS_NO, OS_NO, OS_64});
static_assert(bytes_to_cgsize.size() == 9);

/// Operand size of each floating-point kind.
inline constexpr auto floattype_to_cgsize =
    std::to_array<TCgSize>({OS_F32, OS_F64, OS_F80, OS_C64, OS_C64, OS_F128});
static_assert(floattype_to_cgsize.size() == tfloattype_count);

/// The integer size of `bytes` bytes: `bytes_to_cgsize` for 0..8, `OS_NO` for anything else.
TCgSize int_cgsize(int64_t bytes);
/// The float size of `bytes` bytes (4, 8, 10, 16); internal error 200603211 for any other.
TCgSize float_cgsize(int64_t bytes);
/// Is `size` one of the two 64-bit integer sizes (a register pair)?
constexpr bool is_64bit_size(TCgSize size) {
    return size == OS_64 || size == OS_S64;
}

/// Is `size` a value in the table (a byte read back from a file may be anything)?
constexpr bool is_valid_cgsize(uint8_t size) {
    return size < TCgSize_count;
}

// ---------------------------------------------------------------------------------------------
// Comparisons, operations and vector shuffles

/// Comparisons; the last four are unsigned.
enum TOpCmp : uint8_t {
    OC_NONE,
    OC_EQ,
    OC_GT,
    OC_LT,
    OC_GTE,
    OC_LTE,
    OC_NE,
    OC_BE,
    OC_B,
    OC_AE,
    OC_A
};
constexpr unsigned TOpCmp_count = 11;
static_assert(OC_A + 1 == TOpCmp_count);

/// The comparison that holds when the two operands are exchanged.
inline constexpr auto swap_opcmp_table = std::to_array<TOpCmp>(
    {OC_NONE, OC_EQ, OC_LT, OC_GT, OC_LTE, OC_GTE, OC_NE, OC_AE, OC_A, OC_BE, OC_B});
static_assert(swap_opcmp_table.size() == TOpCmp_count);

constexpr TOpCmp swap_opcmp(TOpCmp cmp) {
    return swap_opcmp_table[cmp];
}

/// Operations of the code generator's arithmetic and logic forms.
enum topcg : uint8_t {
    OP_NONE,
    OP_MOVE,
    OP_ADD,
    OP_AND,
    OP_DIV,
    OP_IDIV,
    OP_IMUL,
    OP_MUL,
    OP_NEG,
    OP_NOT,
    OP_OR,
    OP_SAR,
    OP_SHL,
    OP_SHR,
    OP_SUB,
    OP_XOR,
};
constexpr unsigned topcg_count = 16;
static_assert(OP_XOR + 1 == topcg_count);

/// A vector shuffle: `len` entries, each two 4-bit element numbers (high and low nibble). The
/// entries are inline, room for every count a length byte can give.
struct tmmshuffle {
    uint8_t len = 0;
    std::array<uint8_t, 255> shuffles{};
};

/// The shared empty shuffle, passed where a vector move needs none; set by `cgbase_init`, null
/// before it and after `cgbase_final`. A null shuffle also means "no shuffle".
extern const tmmshuffle* empty_mm_shuffle;

/// False for null and length 0; true when an entry's two nibbles differ.
bool shuffle_is_not_identity(const tmmshuffle* shuffle);
/// The length is 0 (a null shuffle counts as empty).
bool shuffle_is_empty(const tmmshuffle* shuffle);
/// Each entry's two element numbers merged into its low nibble (high nibble 0).
void make_shuffle_scalar(tmmshuffle& shuffle);

/// Allocates `empty_mm_shuffle`.
void cgbase_init();
/// Frees `empty_mm_shuffle`.
void cgbase_final();

// ---------------------------------------------------------------------------------------------
// Location kinds

/// Where a value lives. The C kinds hold a value that must not be changed in place.
enum TCGLoc : uint8_t {
    LOC_INVALID,
    LOC_VOID,
    LOC_CONSTANT,
    LOC_JUMP,
    LOC_FLAGS,
    LOC_CREFERENCE,
    LOC_REFERENCE,
    LOC_REGISTER,
    LOC_CREGISTER,
    LOC_FPUREGISTER,
    LOC_CFPUREGISTER,
    LOC_MMXREGISTER,
    LOC_CMMXREGISTER,
    LOC_MMREGISTER,
    LOC_CMMREGISTER,
    LOC_SUBSETREG,
    LOC_CSUBSETREG,
    LOC_SUBSETREF,
    LOC_CSUBSETREF,
};
constexpr unsigned TCGLoc_count = 19;
static_assert(LOC_CSUBSETREF + 1 == TCGLoc_count);

/// The short names the node printer shows for each kind.
inline constexpr auto location_names = std::to_array<std::string_view>(
    {"LOC_INVALID", "LOC_VOID", "LOC_CONST", "LOC_JUMP", "LOC_FLAGS", "LOC_CREF", "LOC_REF",
     "LOC_REG", "LOC_CREG", "LOC_FPUREG", "LOC_CFPUREG", "LOC_MMXREG", "LOC_CMMXREG", "LOC_MMREG",
     "LOC_CMMREG", "LOC_SSETREG", "LOC_CSSETREG", "LOC_SSETREF", "LOC_CSSETREF"});
static_assert(location_names.size() == TCGLoc_count);

/// The location kind a variable of each register eligibility lives in.
inline constexpr auto varregable_to_loc = std::to_array<TCGLoc>(
    {LOC_VOID, LOC_CREGISTER, LOC_CFPUREGISTER, LOC_CMMREGISTER, LOC_CREGISTER});
static_assert(varregable_to_loc.size() == tvarregable_count);

constexpr bool is_valid_location_kind(uint8_t loc) {
    return loc < TCGLoc_count;
}

// Each kind test accepts the plain kind and its C kind: both are read the same way.

/// `LOC_REFERENCE` or `LOC_CREFERENCE`: the value is in memory.
constexpr bool is_reference_loc(TCGLoc loc) {
    return loc == LOC_REFERENCE || loc == LOC_CREFERENCE;
}
/// `LOC_REGISTER` or `LOC_CREGISTER`: an integer register (or pair).
constexpr bool is_int_register_loc(TCGLoc loc) {
    return loc == LOC_REGISTER || loc == LOC_CREGISTER;
}
/// `LOC_FPUREGISTER` or `LOC_CFPUREGISTER`.
constexpr bool is_fpu_register_loc(TCGLoc loc) {
    return loc == LOC_FPUREGISTER || loc == LOC_CFPUREGISTER;
}
/// `LOC_MMREGISTER` or `LOC_CMMREGISTER`.
constexpr bool is_mm_register_loc(TCGLoc loc) {
    return loc == LOC_MMREGISTER || loc == LOC_CMMREGISTER;
}
/// Any of the register kinds, `LOC_REGISTER` through `LOC_CMMREGISTER` (the kinds whose
/// variant is `tlocation::register64`).
constexpr bool is_any_register_loc(TCGLoc loc) {
    return loc >= LOC_REGISTER && loc <= LOC_CMMREGISTER;
}
/// `LOC_SUBSETREG` or `LOC_CSUBSETREG`: a bit field inside a register.
constexpr bool is_subset_register_loc(TCGLoc loc) {
    return loc == LOC_SUBSETREG || loc == LOC_CSUBSETREG;
}
/// `LOC_SUBSETREF` or `LOC_CSUBSETREF`: a bit field in bit-packed memory.
constexpr bool is_subset_reference_loc(TCGLoc loc) {
    return loc == LOC_SUBSETREF || loc == LOC_CSUBSETREF;
}

// ---------------------------------------------------------------------------------------------
// Registers and references

/// A register: class in bits 24-31, sub-register in bits 16-23, number in bits 0-15; 0 is none.
using TRegister = uint32_t;

/// Register classes.
enum TRegisterType : uint8_t {
    R_INVALIDREGISTER,
    R_INTREGISTER,
    R_FPUREGISTER,
    R_MMXREGISTER,
    R_MMREGISTER,
    R_SPECIALREGISTER,
    R_ADDRESSREGISTER,
};
constexpr unsigned TRegisterType_count = 7;
static_assert(R_ADDRESSREGISTER + 1 == TRegisterType_count);

/// Width views of a register.
enum TSubRegister : uint8_t {
    R_SUBNONE,
    R_SUBL,
    R_SUBH,
    R_SUBW,
    R_SUBD,
    R_SUBQ,
    R_SUBFS,
    R_SUBFD,
    R_SUBFQ,
    R_SUBMMS,
    R_SUBMMD,
    R_SUBMMWHOLE,
};
constexpr unsigned TSubRegister_count = 12;
static_assert(R_SUBMMWHOLE + 1 == TSubRegister_count);

/// A super-register number (bits 0-15 of a register value).
using TSuperRegister = uint16_t;

constexpr TRegister make_register(TRegisterType type, TSubRegister sub, uint32_t number) {
    return (static_cast<TRegister>(type) << 24) | ((static_cast<TRegister>(sub) & 0xFFu) << 16) |
           (number & 0xFFFFu);
}
constexpr TRegisterType get_register_type(TRegister r) {
    return static_cast<TRegisterType>(r >> 24);
}
constexpr TSubRegister get_subregister(TRegister r) {
    return static_cast<TSubRegister>((r >> 16) & 0xFFu);
}
constexpr TSuperRegister get_superregister(TRegister r) {
    return static_cast<TSuperRegister>(r & 0xFFFFu);
}
constexpr void set_subregister(TRegister& r, TSubRegister sub) {
    r = (r & 0xFF00FFFFu) | ((static_cast<TRegister>(sub) & 0xFFu) << 16);
}
constexpr void set_superregister(TRegister& r, uint32_t number) {
    r = (r & 0xFFFF0000u) | (number & 0xFFFFu);
}

/// Class prefix, number and sub-register suffix ("ireg37", "freg3fd"); "INVALID" for a class
/// outside 1..6. Internal error 200308252 for `R_SUBFQ` or a sub-register outside the table.
std::string generic_register_name(TRegister r);

/// A set over super-register numbers 0..255: bit n of byte n div 8, least significant first.
using tregnumberset = std::array<uint8_t, 32>;

/// The first (count + 7) div 8 bytes all ones (`all`) or all zero.
void regset_fill(tregnumberset& set, bool all, unsigned count);
constexpr void regset_include(tregnumberset& set, unsigned number) {
    set[(number / 8) & 31] |= static_cast<uint8_t>(1u << (number % 8));
}
constexpr void regset_exclude(tregnumberset& set, unsigned number) {
    set[(number / 8) & 31] &= static_cast<uint8_t>(~(1u << (number % 8)));
}
constexpr bool regset_contains(const tregnumberset& set, unsigned number) {
    return ((set[(number / 8) & 31] >> (number % 8)) & 1u) != 0;
}

/// A growable list of super-register numbers, used by value inside other records. Removal moves
/// the last entry into the hole, so the order is not kept. Sizes are 32-bit: a routine may hand
/// out all 65536 numbers of a class, which a 16-bit length would wrap.
class Tsuperregisterworklist {
  public:
    /// Empty: length 0, capacity 0, growth step 16, no buffer.
    Tsuperregisterworklist() = default;
    /// A copy with a buffer of the same capacity holding the same entries.
    Tsuperregisterworklist(const Tsuperregisterworklist& other) { copy_from(other); }
    Tsuperregisterworklist& operator=(const Tsuperregisterworklist& other);
    Tsuperregisterworklist(Tsuperregisterworklist&&) noexcept;
    Tsuperregisterworklist& operator=(Tsuperregisterworklist&&) noexcept;
    ~Tsuperregisterworklist() = default;

    /// Back to the empty state, the buffer freed.
    void init();
    /// All fields of `other`; the buffer is a new one of the same capacity.
    void copy_from(const Tsuperregisterworklist& other);
    /// Frees the buffer (the list is empty afterwards).
    void done() { init(); }
    /// Appends `number`; grows by the growth step (which doubles up to 256) so that at least one
    /// entry stays free.
    void add(TSuperRegister number) {
        if (length + 1 >= capacity) grow();
        buffer[length++] = number;
    }
    /// False when `number` is already in the list; else appends it and gives true.
    bool add_if_absent(TSuperRegister number);
    /// Length 0; the buffer stays.
    void clear() { length = 0; }
    /// Entry `index`; internal error 2005010601 when it is not below the length.
    TSuperRegister get(uint32_t index) const {
        if (index >= length) index_fault(2005010601);
        return buffer[index];
    }
    /// Removes entry `index` by moving the last entry there; internal error 200310144 when it is
    /// not below the length.
    void delete_index(uint32_t index) {
        if (index >= length) index_fault(200310144);
        buffer[index] = buffer[length - 1];
        --length;
    }
    /// Entry 0, removed as `delete_index` does; internal error 200310142 on an empty list.
    TSuperRegister take_first() {
        if (length == 0) index_fault(200310142);
        const TSuperRegister first = buffer[0];
        delete_index(0);
        return first;
    }
    /// Removes the first entry equal to `number`; false when there is none.
    bool delete_value(TSuperRegister number) {
        for (uint32_t i = 0; i < length; ++i)
            if (buffer[i] == number) {
                buffer[i] = buffer[length - 1];
                --length;
                return true;
            }
        return false;
    }

    uint32_t capacity = 0;
    uint32_t growth_step = 16;
    uint32_t length = 0;
    std::unique_ptr<TSuperRegister[]> buffer;

  private:
    /// One growth step, for the entry `add` is about to append.
    void grow();
    /// Internal error `code`.
    [[noreturn]] static void index_fault(int32_t code);
};

/// How a symbol's address is taken.
enum trefaddr : uint8_t { addr_no, addr_full, addr_hi, addr_lo, addr_pic };
constexpr unsigned trefaddr_count = 5;
static_assert(addr_pic + 1 == trefaddr_count);

/// Write-back of the base register around an access.
enum taddressmode : uint8_t { AM_OFFSET, AM_PREINDEXED, AM_POSTINDEXED };
constexpr unsigned taddressmode_count = 3;
static_assert(AM_POSTINDEXED + 1 == taddressmode_count);

/// Shift applied to an index register.
enum tshiftmode : uint8_t { SM_None, SM_LSL, SM_LSR, SM_ASR, SM_ROR, SM_RRX };
constexpr unsigned tshiftmode_count = 6;
static_assert(SM_RRX + 1 == tshiftmode_count);

/// The flag result a `LOC_FLAGS` location tests (the ARM condition it stands for).
using TResFlags = uint8_t;

/// One memory operand. A value-initialised record is all zero; `reset_reference` makes it usable.
struct treference {
    int32_t offset = 0;
    TAsmSymbol* symbol = nullptr;
    TAsmSymbol* relative_symbol = nullptr;
    TRegister base = 0;
    TRegister index = 0;
    trefaddr address_kind = addr_no;
    uint8_t scale_factor = 0;
    TLinkedListItem* literal_item = nullptr;
    int8_t index_sign = 0; ///< 1: the index is added; -1: subtracted
    uint8_t shift_amount = 0;
    taddressmode address_mode = AM_OFFSET;
    tshiftmode shift_mode = SM_None;
    uint8_t alignment = 0; ///< known alignment in bytes; 0: none recorded

    bool operator==(const treference&) const = default;
};

/// Every field zero, then the index added (`index_sign` 1).
void reset_reference(treference& ref);
/// A reset reference addressing `base` + `offset`.
void reset_reference_base(treference& ref, TRegister base, int32_t offset);
/// A reset reference addressing `symbol` + `offset`.
void reset_reference_symbol(treference& ref, TAsmSymbol* symbol, int32_t offset);
/// All fields equal.
constexpr bool references_equal(const treference& a, const treference& b) {
    return a == b;
}

/// A value in a pair of 32-bit registers.
struct tregister64 {
    TRegister low = 0;
    TRegister high = 0;
};

/// A bit field inside a register.
struct tsubsetregister {
    TRegister whole_register = 0;
    uint8_t start_bit = 0;
    uint8_t bit_length = 0;
    TCgSize register_size = OS_NO;
};

/// A bit field in bit-packed memory.
struct tsubsetreference {
    treference ref;
    TRegister bit_index_register = 0;
    uint8_t start_bit = 0;
    uint8_t bit_length = 0;
};

// ---------------------------------------------------------------------------------------------
// Locations

/// Where a value lives; a value-initialised record is all zero. Which variant field means something
/// depends on `loc`:
///
/// | loc                               | field                                        |
/// |-----------------------------------|----------------------------------------------|
/// | INVALID, VOID, JUMP               | none                                         |
/// | CONSTANT                          | `value64` (`value()` is its low half)        |
/// | FLAGS                             | `flags`                                      |
/// | CREFERENCE, REFERENCE             | `reference`                                  |
/// | the register kinds                | `register64` (`register_()` is its low half) |
/// | SUBSETREG, CSUBSETREG             | `subset_register`                            |
/// | SUBSETREF, CSUBSETREF             | `subset_reference`                           |
struct tlocation {
    TCGLoc loc = LOC_INVALID;
    TCgSize size = OS_NO;
    // One variant at a time: code that changes `loc` resets the location or writes the new
    // kind's variant before reading it.
    union {
        int64_t value64;
        TResFlags flags;
        treference reference;
        tregister64 register64;
        tsubsetregister subset_register;
        tsubsetreference subset_reference;
    };

    tlocation() : subset_reference{} {}

    int32_t value() const { return static_cast<int32_t>(static_cast<uint64_t>(value64)); }
    void set_value(int32_t v) { value64 = v; }
    TRegister& register_() { return register64.low; }
    TRegister register_() const { return register64.low; }
};
// The constructor clears the whole variant part through its largest member.
static_assert(sizeof(tsubsetreference) >= sizeof(treference) &&
              sizeof(tsubsetreference) >= sizeof(tregister64) &&
              sizeof(tsubsetreference) >= sizeof(tsubsetregister) &&
              sizeof(tsubsetreference) >= sizeof(int64_t));

/// Little-endian store of a 32-bit field of a raw stored record.
void store_raw32(uint8_t* p, uint32_t v);
/// A 32-bit field of a raw stored record: little-endian, or big-endian when `big_endian`.
uint32_t load_raw32(const uint8_t* p, bool big_endian);

/// Bytes a location takes in a unit file.
constexpr int32_t tlocation_file_size = 56;

/// Everything cleared, then `loc` and `size` set; a reference kind gets a reset reference.
inline void reset_location(tlocation& location, TCGLoc loc, TCgSize size) {
    location = tlocation{};
    location.loc = loc;
    location.size = size;
    // The rest of a reset reference is zero already.
    if (is_reference_loc(loc)) location.reference.index_sign = 1;
}
/// The whole record.
inline void copy_location(tlocation& destination, const tlocation& source) {
    destination = source;
}

/// The 56 stored bytes of a location, little-endian: kind (byte 0), size (byte 1), two zero
/// bytes, then the variant of the kind from byte 4 (target pointers are written as 0). Bytes a
/// kind does not use are 0.
std::array<uint8_t, tlocation_file_size> location_to_bytes(const tlocation& location);
/// The location those bytes hold (`big_endian`: multi-byte fields are big-endian). False, with
/// `location` reset, when the kind or a size byte is outside its enumeration.
bool location_from_bytes(const uint8_t* bytes, bool big_endian, tlocation& location);

} // namespace kqc
