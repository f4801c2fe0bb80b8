// Operand-size lookups, location and reference resets, and the stored byte form of a location.
#include "codegen/cgbase.h"

#include <utility>

namespace kqc {

TCgSize int_cgsize(int64_t bytes) {
    if (bytes < 0 || bytes >= static_cast<int64_t>(bytes_to_cgsize.size())) return OS_NO;
    return bytes_to_cgsize[static_cast<std::size_t>(bytes)];
}

void reset_reference(treference& ref) {
    ref = treference{};
    ref.index_sign = 1;
}

void reset_location(tlocation& location, TCGLoc loc, TCgSize size) {
    location = tlocation{};
    location.loc = loc;
    location.size = size;
    if (loc == LOC_CREFERENCE || loc == LOC_REFERENCE) reset_reference(location.reference);
}

void copy_location(tlocation& destination, const tlocation& source) {
    destination = source;
}

void store_raw32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t load_raw32(const uint8_t* p, bool big_endian) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t b = p[big_endian ? 3 - i : i];
        v |= b << (8 * i);
    }
    return v;
}

namespace {

// Offsets inside the stored location.
constexpr int variant_offset = 4;
// Offsets inside a stored reference (36 bytes with the target's 4-byte alignment).
constexpr int ref_offset = 0, ref_symbol = 4, ref_relative_symbol = 8, ref_base = 12,
              ref_index = 16, ref_address_kind = 20, ref_scale_factor = 21, ref_literal_item = 24,
              ref_index_sign = 28, ref_shift_amount = 29, ref_address_mode = 30,
              ref_shift_mode = 31, ref_alignment = 32, ref_size = 36;

void store_reference(uint8_t* p, const treference& ref) {
    store_raw32(p + ref_offset, static_cast<uint32_t>(ref.offset));
    // Assembler symbols and list items are not stored: their pointer fields are written as 0.
    store_raw32(p + ref_symbol, 0);
    store_raw32(p + ref_relative_symbol, 0);
    store_raw32(p + ref_base, ref.base);
    store_raw32(p + ref_index, ref.index);
    p[ref_address_kind] = ref.address_kind;
    p[ref_scale_factor] = ref.scale_factor;
    store_raw32(p + ref_literal_item, 0);
    p[ref_index_sign] = static_cast<uint8_t>(ref.index_sign);
    p[ref_shift_amount] = ref.shift_amount;
    p[ref_address_mode] = ref.address_mode;
    p[ref_shift_mode] = ref.shift_mode;
    p[ref_alignment] = ref.alignment;
}

bool load_reference(const uint8_t* p, bool big_endian, treference& ref) {
    if (p[ref_address_kind] >= trefaddr_count || p[ref_address_mode] >= taddressmode_count ||
        p[ref_shift_mode] >= tshiftmode_count)
        return false;
    ref = treference{};
    ref.offset = static_cast<int32_t>(load_raw32(p + ref_offset, big_endian));
    ref.base = load_raw32(p + ref_base, big_endian);
    ref.index = load_raw32(p + ref_index, big_endian);
    ref.address_kind = static_cast<trefaddr>(p[ref_address_kind]);
    ref.scale_factor = p[ref_scale_factor];
    ref.index_sign = static_cast<int8_t>(p[ref_index_sign]);
    ref.shift_amount = p[ref_shift_amount];
    ref.address_mode = static_cast<taddressmode>(p[ref_address_mode]);
    ref.shift_mode = static_cast<tshiftmode>(p[ref_shift_mode]);
    ref.alignment = p[ref_alignment];
    return true;
}

bool is_register_kind(TCGLoc loc) {
    return loc >= LOC_REGISTER && loc <= LOC_CMMREGISTER;
}

} // namespace

std::array<uint8_t, tlocation_file_size> location_to_bytes(const tlocation& location) {
    std::array<uint8_t, tlocation_file_size> b{};
    b[0] = location.loc;
    b[1] = location.size;
    uint8_t* v = b.data() + variant_offset;
    switch (location.loc) {
    case LOC_INVALID:
    case LOC_VOID:
    case LOC_JUMP: break;
    case LOC_CONSTANT: {
        auto u = static_cast<uint64_t>(location.value64);
        store_raw32(v, static_cast<uint32_t>(u));
        store_raw32(v + 4, static_cast<uint32_t>(u >> 32));
        break;
    }
    case LOC_FLAGS: v[0] = location.flags; break;
    case LOC_CREFERENCE:
    case LOC_REFERENCE: store_reference(v, location.reference); break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
    case LOC_MMXREGISTER:
    case LOC_CMMXREGISTER:
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
        store_raw32(v, location.register64.low);
        store_raw32(v + 4, location.register64.high);
        break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
        store_raw32(v, location.subset_register.whole_register);
        v[4] = location.subset_register.start_bit;
        v[5] = location.subset_register.bit_length;
        v[6] = location.subset_register.register_size;
        break;
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
        store_reference(v, location.subset_reference.ref);
        store_raw32(v + ref_size, location.subset_reference.bit_index_register);
        v[ref_size + 4] = location.subset_reference.start_bit;
        v[ref_size + 5] = location.subset_reference.bit_length;
        break;
    }
    return b;
}

bool location_from_bytes(const uint8_t* bytes, bool big_endian, tlocation& location) {
    reset_location(location, LOC_INVALID, OS_NO);
    if (!is_valid_location_kind(bytes[0]) || !is_valid_cgsize(bytes[1])) return false;
    tlocation l;
    reset_location(l, static_cast<TCGLoc>(bytes[0]), static_cast<TCgSize>(bytes[1]));
    const uint8_t* v = bytes + variant_offset;
    if (l.loc == LOC_CONSTANT) {
        uint64_t low = load_raw32(v, big_endian), high = load_raw32(v + 4, big_endian);
        if (big_endian) std::swap(low, high);
        l.value64 = static_cast<int64_t>(low | (high << 32));
    } else if (l.loc == LOC_FLAGS) {
        l.flags = v[0];
    } else if (l.loc == LOC_CREFERENCE || l.loc == LOC_REFERENCE) {
        if (!load_reference(v, big_endian, l.reference)) return false;
    } else if (is_register_kind(l.loc)) {
        l.register64.low = load_raw32(v, big_endian);
        l.register64.high = load_raw32(v + 4, big_endian);
    } else if (l.loc == LOC_SUBSETREG || l.loc == LOC_CSUBSETREG) {
        if (!is_valid_cgsize(v[6])) return false;
        l.subset_register.whole_register = load_raw32(v, big_endian);
        l.subset_register.start_bit = v[4];
        l.subset_register.bit_length = v[5];
        l.subset_register.register_size = static_cast<TCgSize>(v[6]);
    } else if (l.loc == LOC_SUBSETREF || l.loc == LOC_CSUBSETREF) {
        if (!load_reference(v, big_endian, l.subset_reference.ref)) return false;
        l.subset_reference.bit_index_register = load_raw32(v + ref_size, big_endian);
        l.subset_reference.start_bit = v[ref_size + 4];
        l.subset_reference.bit_length = v[ref_size + 5];
    }
    location = l;
    return true;
}

} // namespace kqc
