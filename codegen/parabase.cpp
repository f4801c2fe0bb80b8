// Parameter pieces with their stored form, and the parameter list sorted by number.
#include "codegen/parabase.h"

#include "infra/pool.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/symsym.h"

namespace kqc {

// Turns parameter pieces into their 16 stored bytes and back, and keeps the pieces of a parameter
// as a singly linked list that its TCGPara owns. Pieces join at the tail, so list order is the
// order in which they were added, and copying duplicates each one. Code that needs a single
// operand reads the list through get_tlocation, which expects at least one piece.
std::array<uint8_t, tcgparalocation_file_size> paralocation_to_bytes(const TCGParaLocation& piece) {
    std::array<uint8_t, tcgparalocation_file_size> b{};
    // Bytes 0-3 are the link to the next piece: a pointer, so it is stored as 0.
    b[4] = piece.size;
    b[5] = piece.loc;
    // Bytes 8-11 hold either a base or a plain register, so the kind in byte 5 must be right for a
    // reader to tell them apart; a register piece leaves 12-15 zero.
    if (piece.loc == LOC_REFERENCE || piece.loc == LOC_CREFERENCE) {
        store_raw32(b.data() + 8, piece.reference.base);
        store_raw32(b.data() + 12, static_cast<uint32_t>(piece.reference.offset));
    } else {
        store_raw32(b.data() + 8, piece.register_);
    }
    return b;
}

bool paralocation_from_bytes(const uint8_t* bytes, bool big_endian, TCGParaLocation& piece) {
    piece = TCGParaLocation{};
    // Both bytes are checked before the casts; on failure `piece` keeps the defaults just
    // assigned, with nothing left over from the caller.
    if (!is_valid_cgsize(bytes[4]) || !is_valid_location_kind(bytes[5])) return false;
    piece.size = static_cast<TCgSize>(bytes[4]);
    piece.loc = static_cast<TCGLoc>(bytes[5]);
    if (piece.loc == LOC_REFERENCE || piece.loc == LOC_CREFERENCE) {
        piece.reference.base = load_raw32(bytes + 8, big_endian);
        piece.reference.offset = static_cast<int32_t>(load_raw32(bytes + 12, big_endian));
    } else {
        piece.register_ = load_raw32(bytes + 8, big_endian);
    }
    return true;
}

// The member initialisers have already made `location` nil, so the reset inside the assignment
// finds nothing to free.
TCGPara::TCGPara(const TCGPara& other) {
    *this = other;
}

TCGPara& TCGPara::operator=(const TCGPara& other) {
    // Without this test the reset would free the very pieces about to be copied.
    if (this == &other) return *this;
    reset();
    for (const TCGParaLocation* p = other.location; p; p = p->next) {
        TCGParaLocation* copy = add_location();
        *copy = *p;
        // The struct copy also took the source's link; left in place, the next append would land
        // in the source's list and both owners would free the same pieces.
        copy->next = nullptr;
    }
    alignment = other.alignment;
    size = other.size;
    byte_size = other.byte_size;
    return *this;
}

void TCGPara::reset() {
    while (location) {
        TCGParaLocation* next = location->next;
        pool_delete(location);
        location = next;
    }
    alignment = 0;
    size = OS_NO;
    byte_size = 0;
}

TCGParaLocation* TCGPara::add_location() {
    // Pieces are made and dropped by the thousand (every call's parameters): pooled.
    auto* piece = pool_new<TCGParaLocation>();
    // `tail` addresses the link to fill, so an empty list needs no case of its own.
    TCGParaLocation** tail = &location;
    while (*tail)
        tail = &(*tail)->next;
    *tail = piece;
    return piece;
}

void TCGPara::check_single_location() const {
    if (!location) raise_internal_error(200408161);
    if (location->next) raise_internal_error(200408162);
}

int32_t TCGPara::location_count() const {
    int32_t n = 0;
    for (const TCGParaLocation* p = location; p; p = p->next)
        ++n;
    return n;
}

void TCGPara::get_tlocation(tlocation& result) const {
    if (!location) raise_internal_error(200408205);
    reset_location(result, location->loc, size);
    const TCGLoc kind = location->loc;
    if (kind == LOC_REFERENCE) {
        result.reference.base = location->reference.base;
        result.reference.offset = location->reference.offset;
    } else if (kind == LOC_REGISTER && (size == OS_64 || size == OS_S64)) {
        // A 64-bit register value needs two pieces: with 0x0000000100000002 on a little-endian
        // target the first register holds 2 and becomes `low`, the second holds 1 and becomes
        // `high`.
        const TCGParaLocation* second = location->next;
        if (!second) raise_internal_error(200408206);
        if (second->loc != LOC_REGISTER) raise_internal_error(200408207);
        // The pieces follow the target's memory order of the two halves.
        bool little = target_info.endian == endian_little;
        result.register64.low = little ? location->register_ : second->register_;
        result.register64.high = little ? second->register_ : location->register_;
    } else if (kind == LOC_REGISTER || kind == LOC_FPUREGISTER || kind == LOC_MMREGISTER) {
        result.register_() = location->register_;
    }
}

namespace {

int32_t compare_paranr(void* a, void* b) {
    auto na = static_cast<tparavarsym*>(static_cast<TObject*>(a))->paranr;
    auto nb = static_cast<tparavarsym*>(static_cast<TObject*>(b))->paranr;
    // Negative puts `a` first: numbers 2 and 5 give -3.
    return static_cast<int32_t>(na) - static_cast<int32_t>(nb);
}

} // namespace

void tparalist::sort_by_number() {
    sort(compare_paranr);
}

} // namespace kqc
