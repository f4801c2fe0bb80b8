// The registry of inline assembler readers, keyed by the reader mode, and the abstract reader
// the asm statement creates from it for each block.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "infra/globtype.h"

namespace kqc {

class TAsmList;

/// The reader of the assembler blocks of one mode; one object reads one block.
class tbaseasmreader {
  public:
    virtual ~tbaseasmreader() = default;
    /// Reads the block's source up to and including its closing `end`; the list of its items,
    /// owned by the caller.
    virtual TAsmList* parse_block() = 0;
};

/// A reader class: creates a new reader owned by the caller.
using tbaseasmreaderclass = std::unique_ptr<tbaseasmreader> (*)();

/// One registered reader mode.
struct tasmmodeinfo {
    tasmmode id = asmmode_none;
    std::string name; ///< 12, upper case
    tbaseasmreaderclass reader_class = nullptr;
};

/// Registered reader modes, indexed by mode; null when none is registered.
extern std::array<std::unique_ptr<tasmmodeinfo>, tasmmode_count> asm_mode_registry;

/// Copies `r` into its slot; an id already taken prints "Warning: Asmmode is already
/// registered!" on standard output and the new record replaces the old one.
void register_asm_mode(const tasmmodeinfo& r);
/// The mode registered under `name` (upper-cased; "DEFAULT" reads as "STANDARD"). False, with
/// `mode` unchanged, when none is.
bool find_asm_mode(const std::string& name, tasmmode& mode);
/// Unit finalisation: frees every registered record.
void rabase_final();

} // namespace kqc
