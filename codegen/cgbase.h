// Operand sizes, location kinds, memory references and the location record of generated values.
// This is the least form the symbol units need (sizes, kinds, the 56-byte stored location); the
// code-generator work completes it with the register helpers and the remaining tables.
#pragma once

#include <array>
#include <cstdint>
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
inline constexpr std::array<uint8_t, TCgSize_count> cgsize_bytes = {
    0, 1, 2, 4, 8, 16, 1, 2, 4, 8, 16, 4, 8, 10, 8, 16, 1, 2, 4, 8, 16, 1, 2, 4, 8, 16};

/// The unsigned counterpart of each operand size.
inline constexpr std::array<TCgSize, TCgSize_count> cgsize_unsigned = {
    OS_NO,  OS_8,   OS_16,   OS_32,  OS_64,  OS_128, OS_8,    OS_16,  OS_32,
    OS_64,  OS_128, OS_F32,  OS_F64, OS_F80, OS_C64, OS_F128, OS_M8,  OS_M16,
    OS_M32, OS_M64, OS_M128, OS_M8,  OS_M16, OS_M32, OS_M64,  OS_M128};

/// Integer size of a byte count 0..8 (`OS_NO` for counts without one).
inline constexpr std::array<TCgSize, 9> bytes_to_cgsize = {OS_NO, OS_8,  OS_16, OS_NO, OS_32,
                                                           OS_NO, OS_NO, OS_NO, OS_64};

/// Operand size of each floating-point kind.
inline constexpr std::array<TCgSize, tfloattype_count> floattype_to_cgsize = {
    OS_F32, OS_F64, OS_F80, OS_C64, OS_C64, OS_F128};

/// The integer size of `bytes` bytes: `bytes_to_cgsize` for 0..8, `OS_NO` for anything else.
TCgSize int_cgsize(int64_t bytes);

/// Is `size` a value in the table (a byte read back from a file may be anything)?
constexpr bool is_valid_cgsize(uint8_t size) {
    return size < TCgSize_count;
}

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
inline constexpr std::array<std::string_view, TCGLoc_count> location_names = {
    "LOC_INVALID", "LOC_VOID",     "LOC_CONST",   "LOC_JUMP",    "LOC_FLAGS",
    "LOC_CREF",    "LOC_REF",      "LOC_REG",     "LOC_CREG",    "LOC_FPUREG",
    "LOC_CFPUREG", "LOC_MMXREG",   "LOC_CMMXREG", "LOC_MMREG",   "LOC_CMMREG",
    "LOC_SSETREG", "LOC_CSSETREG", "LOC_SSETREF", "LOC_CSSETREF"};

/// The location kind a variable of each register eligibility lives in.
inline constexpr std::array<TCGLoc, tvarregable_count> varregable_to_loc = {
    LOC_VOID, LOC_CREGISTER, LOC_CFPUREGISTER, LOC_CMMREGISTER, LOC_CREGISTER};

constexpr bool is_valid_location_kind(uint8_t loc) {
    return loc < TCGLoc_count;
}

// ---------------------------------------------------------------------------------------------
// Registers and references

/// A register: class in bits 24-31, sub-register in bits 16-23, number in bits 0-15; 0 is none.
using TRegister = uint32_t;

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
    int64_t value64 = 0;
    TResFlags flags = 0;
    treference reference;
    tregister64 register64;
    tsubsetregister subset_register;
    tsubsetreference subset_reference;

    int32_t value() const { return static_cast<int32_t>(static_cast<uint64_t>(value64)); }
    void set_value(int32_t v) { value64 = v; }
    TRegister& register_() { return register64.low; }
    TRegister register_() const { return register64.low; }
};

/// Little-endian store of a 32-bit field of a raw stored record.
void store_raw32(uint8_t* p, uint32_t v);
/// A 32-bit field of a raw stored record: little-endian, or big-endian when `big_endian`.
uint32_t load_raw32(const uint8_t* p, bool big_endian);

/// Bytes a location takes in a unit file.
constexpr int32_t tlocation_file_size = 56;

/// Everything cleared, then `loc` and `size` set; a reference kind gets a reset reference.
void reset_location(tlocation& location, TCGLoc loc, TCgSize size);
/// The whole record.
void copy_location(tlocation& destination, const tlocation& source);

/// The 56 stored bytes of a location, little-endian: kind (byte 0), size (byte 1), two zero
/// bytes, then the variant of the kind from byte 4 (target pointers are written as 0). Bytes a
/// kind does not use are 0.
std::array<uint8_t, tlocation_file_size> location_to_bytes(const tlocation& location);
/// The location those bytes hold (`big_endian`: multi-byte fields are big-endian). False, with
/// `location` reset, when the kind or a size byte is outside its enumeration.
bool location_from_bytes(const uint8_t* bytes, bool big_endian, tlocation& location);

} // namespace kqc
