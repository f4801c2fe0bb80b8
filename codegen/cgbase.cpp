// Operand-size lookups, location and reference resets, and the stored byte form of a location.
#include "codegen/cgbase.h"

#include <algorithm>
#include <utility>

#include "infra/verbose.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Register values

namespace {

// Indexed by the numeric register type, so the strings must stay in the order of that enumeration.
constexpr auto register_class_prefix =
    std::to_array<std::string_view>({"", "ireg", "freg", "xreg", "mreg", "sreg", "areg"});
// std::to_array takes its length from the initializer, so a register type added without a prefix
// stops the build here. Two strings in the wrong order would still compile.
static_assert(register_class_prefix.size() == TRegisterType_count);

// R_SUBFQ has no suffix of its own: asking for it is an internal error.
constexpr auto subregister_suffix = std::to_array<std::string_view>(
    {"", "l", "h", "w", "d", "q", "fs", "fd", "", "ms", "md", "ma"});
static_assert(subregister_suffix.size() == TSubRegister_count);

} // namespace

// Joins class prefix, super-register number and sub-register suffix, so prefix "ireg", number 5
// and suffix "d" give "ireg5d". A type outside the integer to address range gives the text
// "INVALID", whereas an unusable sub-register is an internal error.
std::string generic_register_name(TRegister r) {
    const unsigned type = get_register_type(r);
    if (type < R_INTREGISTER || type > R_ADDRESSREGISTER) return "INVALID";
    const unsigned sub = get_subregister(r);
    // Tested before the suffix table is read, so an out-of-range sub-register does not index past
    // its end.
    if (sub == R_SUBFQ || sub >= TSubRegister_count) raise_internal_error(200308252);
    return std::string(register_class_prefix[type]) + std::to_string(get_superregister(r)) +
           std::string(subregister_suffix[sub]);
}

// Works on whole bytes and rounds up: a count of 10 fills 2 bytes, so the bits for 10 to 15 change
// as well. A count beyond the set is cut to its size, and bytes after the filled part keep their
// old contents.
void regset_fill(tregnumberset& set, bool all, unsigned count) {
    const unsigned bytes = std::min<unsigned>((count + 7) / 8, set.size());
    std::fill_n(set.begin(), bytes, all ? 0xFF : 0x00);
}

// ---------------------------------------------------------------------------------------------
// Super-register worklists

Tsuperregisterworklist& Tsuperregisterworklist::operator=(const Tsuperregisterworklist& other) {
    if (this != &other) copy_from(other);
    return *this;
}

// The vector of scalar members is copied by hand, so the source must then be reset; otherwise its
// capacity and length would still describe the buffer it has just given away.
Tsuperregisterworklist::Tsuperregisterworklist(Tsuperregisterworklist&& other) noexcept
    : capacity(other.capacity), growth_step(other.growth_step), length(other.length),
      buffer(std::move(other.buffer)) {
    other.init();
}

Tsuperregisterworklist& Tsuperregisterworklist::operator=(Tsuperregisterworklist&& other) noexcept {
    // Without this test a self-move would reach other.init() and empty the list.
    if (this != &other) {
        capacity = other.capacity;
        growth_step = other.growth_step;
        length = other.length;
        buffer = std::move(other.buffer);
        other.init();
    }
    return *this;
}

void Tsuperregisterworklist::init() {
    capacity = 0;
    growth_step = 16;
    length = 0;
    buffer.reset();
}

// Allocates and fills the new array before touching any member, so a failed allocation leaves this
// list as it was. The copy gets the source's full capacity, not just its length, which keeps the
// copied capacity true for the new buffer.
void Tsuperregisterworklist::copy_from(const Tsuperregisterworklist& other) {
    std::unique_ptr<TSuperRegister[]> copy;
    if (other.buffer) {
        copy = std::make_unique<TSuperRegister[]>(other.capacity);
        std::copy_n(other.buffer.get(), other.length, copy.get());
    }
    capacity = other.capacity;
    growth_step = other.growth_step;
    length = other.length;
    buffer = std::move(copy);
}

// Adds growth_step entries and then doubles the step up to 256. Starting from init(), the capacity
// runs 0, 16, 48, 112, 240, 496, and from there rises by 256 each time.
void Tsuperregisterworklist::grow() {
    const uint32_t grown = capacity + growth_step;
    growth_step = std::min<uint32_t>(growth_step * 2, 256);
    // Entries past the length are never read: no zeroing.
    std::unique_ptr<TSuperRegister[]> bigger(new TSuperRegister[grown]);
    if (buffer) std::copy_n(buffer.get(), length, bigger.get());
    buffer = std::move(bigger);
    capacity = grown;
}

// Searches the used entries one by one, so the cost grows with the length. A list that has no
// buffer yet skips the search and goes straight to add. The result is true when the number was
// added.
bool Tsuperregisterworklist::add_if_absent(TSuperRegister number) {
    if (buffer && std::find(buffer.get(), buffer.get() + length, number) != buffer.get() + length)
        return false;
    add(number);
    return true;
}

void Tsuperregisterworklist::index_fault(int32_t code) {
    raise_internal_error(code);
}

// ---------------------------------------------------------------------------------------------
// Sizes and shuffles

TCgSize float_cgsize(int64_t bytes) {
    switch (bytes) {
    case 4: return OS_F32;
    case 8: return OS_F64;
    case 10: return OS_F80;
    case 16: return OS_F128;
    default: break;
    }
    // Unlike int_cgsize, which answers OS_NO, an unsupported float size is an internal error. No
    // return follows, so this relies on the call not coming back.
    raise_internal_error(200603211);
}

namespace {
std::unique_ptr<tmmshuffle> empty_shuffle_storage;
} // namespace

// Non-owning view of empty_shuffle_storage, valid between cgbase_init and cgbase_final and null
// outside that span. shuffle_is_empty accepts null too.
const tmmshuffle* empty_mm_shuffle = nullptr;

bool shuffle_is_not_identity(const tmmshuffle* shuffle) {
    if (shuffle == nullptr) return false;
    for (unsigned i = 0; i < shuffle->len; ++i) {
        const uint8_t e = shuffle->shuffles[i];
        // Compares the two 4-bit halves of an entry: 0x11 passes, 0x21 makes the result true. A
        // null or zero-length shuffle gives false.
        if ((e >> 4) != (e & 0x0F)) return true;
    }
    return false;
}

bool shuffle_is_empty(const tmmshuffle* shuffle) {
    return shuffle == nullptr || shuffle->len == 0;
}

void make_shuffle_scalar(tmmshuffle& shuffle) {
    for (unsigned i = 0; i < shuffle.len; ++i) {
        const uint8_t e = shuffle.shuffles[i];
        shuffle.shuffles[i] = static_cast<uint8_t>((e & 0x0F) | ((e & 0xF0) >> 4));
    }
}

void cgbase_init() {
    empty_shuffle_storage = std::make_unique<tmmshuffle>();
    empty_mm_shuffle = empty_shuffle_storage.get();
}

void cgbase_final() {
    // Cleared before the storage is freed, so the public pointer does not dangle.
    empty_mm_shuffle = nullptr;
    empty_shuffle_storage.reset();
}

TCgSize int_cgsize(int64_t bytes) {
    // The bounds are compared as signed 64-bit values before the cast, so a negative size gives
    // OS_NO instead of wrapping to a huge index.
    if (bytes < 0 || bytes >= static_cast<int64_t>(bytes_to_cgsize.size())) return OS_NO;
    return bytes_to_cgsize[static_cast<std::size_t>(bytes)];
}

void reset_reference(treference& ref) {
    ref = treference{};
    // Has to follow the assignment above, which replaces the whole structure.
    ref.index_sign = 1;
}

void reset_reference_base(treference& ref, TRegister base, int32_t offset) {
    reset_reference(ref);
    ref.base = base;
    ref.offset = offset;
}

void reset_reference_symbol(treference& ref, TAsmSymbol* symbol, int32_t offset) {
    reset_reference(ref);
    ref.symbol = symbol;
    ref.offset = offset;
}

// Writes the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void store_raw32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t load_raw32(const uint8_t* p, bool big_endian) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // Picks the source byte so that i always counts from the least significant one; for
        // big-endian input, i = 0 reads p[3].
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

// Writes fields at fixed offsets and leaves the padding bytes (22, 23 and 33 to 35) alone, so the
// caller must supply a zeroed buffer to get repeatable output.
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

// Checks the three enumeration bytes before changing ref, so a false result leaves it untouched.
// The symbol and literal fields are not read back; they keep the values of a fresh treference.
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

} // namespace

std::array<uint8_t, tlocation_file_size> location_to_bytes(const tlocation& location) {
    // Zeroed first because many kinds fill just part of the array; bytes 2 and 3 and the unused
    // tail therefore come out as 0.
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
        // The bit fields follow the 36-byte reference: the index register at 36, the start bit at
        // 40 and the bit length at 41, counted from the variant part.
        store_raw32(v + ref_size, location.subset_reference.bit_index_register);
        v[ref_size + 4] = location.subset_reference.start_bit;
        v[ref_size + 5] = location.subset_reference.bit_length;
        break;
    }
    return b;
}

// Decodes into a local copy and assigns it at the end, so on failure the caller sees LOC_INVALID
// and not a half-filled location. The input must hold a complete stored location, as no length is
// passed. Kinds without a payload, such as LOC_VOID, succeed on the two header bytes alone.
bool location_from_bytes(const uint8_t* bytes, bool big_endian, tlocation& location) {
    reset_location(location, LOC_INVALID, OS_NO);
    if (!is_valid_location_kind(bytes[0]) || !is_valid_cgsize(bytes[1])) return false;
    tlocation l;
    reset_location(l, static_cast<TCGLoc>(bytes[0]), static_cast<TCgSize>(bytes[1]));
    const uint8_t* v = bytes + variant_offset;
    if (l.loc == LOC_CONSTANT) {
        uint64_t low = load_raw32(v, big_endian), high = load_raw32(v + 4, big_endian);
        // A big-endian 64-bit value has its high word first. For the value 0x0000000100000002 the
        // first read gives 1 and the second 2, and the swap makes low 2 and high 1. Register pairs
        // need no swap, being two separate 32-bit fields.
        if (big_endian) std::swap(low, high);
        l.value64 = static_cast<int64_t>(low | (high << 32));
    } else if (l.loc == LOC_FLAGS) {
        l.flags = v[0];
    } else if (is_reference_loc(l.loc)) {
        if (!load_reference(v, big_endian, l.reference)) return false;
    } else if (is_any_register_loc(l.loc)) {
        l.register64.low = load_raw32(v, big_endian);
        l.register64.high = load_raw32(v + 4, big_endian);
    } else if (is_subset_register_loc(l.loc)) {
        // The byte is cast to TCgSize below, so an invalid value is rejected before it can become
        // an enumerator.
        if (!is_valid_cgsize(v[6])) return false;
        l.subset_register.whole_register = load_raw32(v, big_endian);
        l.subset_register.start_bit = v[4];
        l.subset_register.bit_length = v[5];
        l.subset_register.register_size = static_cast<TCgSize>(v[6]);
    } else if (is_subset_reference_loc(l.loc)) {
        if (!load_reference(v, big_endian, l.subset_reference.ref)) return false;
        l.subset_reference.bit_index_register = load_raw32(v + ref_size, big_endian);
        l.subset_reference.start_bit = v[ref_size + 4];
        l.subset_reference.bit_length = v[ref_size + 5];
    }
    location = l;
    return true;
}

} // namespace kqc
