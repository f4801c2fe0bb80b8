// Where one parameter or function result travels between caller and callee, piece by piece, with
// the pieces' stored 16-byte form, and the lists of a routine's parameter symbols.
#pragma once

#include <array>
#include <cstdint>

#include "codegen/cgbase.h"
#include "infra/cclasses.h"

namespace kqc {

/// A memory piece: base register plus offset.
struct TCGParaReference {
    TRegister base = 0;
    int32_t offset = 0;
};

/// One piece of a parameter. `reference` means something for memory pieces, `register_` for
/// register pieces.
struct TCGParaLocation {
    TCGParaLocation* next = nullptr; ///< next piece of the same parameter, nil for the last
    TCgSize size = OS_NO;
    TCGLoc loc = LOC_INVALID;
    TCGParaReference reference;
    TRegister register_ = 0;
};

/// Bytes one piece takes in a unit file.
constexpr int32_t tcgparalocation_file_size = 16;

/// The 16 stored bytes of a piece, little-endian: the link as 0 (bytes 0-3), size (4), kind (5),
/// two zero bytes, then the base register or the register (8-11) and the offset of a memory
/// piece (12-15).
std::array<uint8_t, tcgparalocation_file_size> paralocation_to_bytes(const TCGParaLocation& piece);
/// The piece those bytes hold, without link (`big_endian`: multi-byte fields are big-endian).
/// False when the size or kind byte is outside its enumeration.
bool paralocation_from_bytes(const uint8_t* bytes, bool big_endian, TCGParaLocation& piece);

/// The locations of one parameter or result. Owns its pieces; copies copy them.
class TCGPara {
  public:
    TCGPara() = default;
    TCGPara(const TCGPara& other);
    TCGPara& operator=(const TCGPara& other);
    ~TCGPara() { reset(); }

    /// No pieces, alignment 0, size `OS_NO`, byte size 0.
    void init() { reset(); }
    /// Frees the pieces.
    void done() { reset(); }
    /// Frees every piece; alignment 0, size `OS_NO`, byte size 0.
    void reset();
    /// A new piece with every field zero, appended at the end of the list.
    TCGParaLocation* add_location();
    /// Internal error 200408161 without a piece, 200408162 with more than one.
    void check_single_location() const;
    /// Number of pieces.
    int32_t location_count() const;
    /// The parameter seen as one location: kind of the first piece, size of the parameter; a
    /// 64-bit value in two register pieces gets both registers in target memory order.
    /// Internal errors 200408205 (no piece), 200408206/200408207 (second register missing).
    void get_tlocation(tlocation& location) const;

    TCGParaLocation* location = nullptr; ///< the first piece, nil when none
    uint8_t alignment = 0;
    TCgSize size = OS_NO;
    int32_t byte_size = 0;
};

/// A routine's parameter symbols (`tparavarsym`); does not own them.
class tparalist : public TFPObjectList {
  public:
    tparalist() : TFPObjectList(false) {}
    /// Ascending parameter number (`paranr`).
    void sort_by_number();
};

/// What a variable-argument call's extra arguments need (bit set; no target here reads it).
using tvarargsinfo = uint32_t;

/// The extra arguments of one variable-argument call.
class tvarargsparalist : public tparalist {
  public:
    tvarargsinfo varargsinfo = 0;
};

} // namespace kqc
