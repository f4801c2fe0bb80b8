// The ELF object that arm-none-eabi-as writes, read from memory and turned into PE-COFF object
// data: its sections, symbols and relocations, checked while read. arm-wince-pe-as uses it on the
// object it made; the object is outside input all the same, so every fault of it is a tool_error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "asmout/coffobj.h"

namespace kqc {

/// A fault of the input or of a step of a stand-in tool: its text goes to stderr.
struct tool_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Reads the 32-bit little-endian ARM relocatable ELF object `raw` into `data`: absolute words
/// as type 1, static-base-relative words as type 2, ARM branches as type 3 with the branch field
/// zero. Throws tool_error when the object is damaged or holds what PE-COFF cannot.
void convert_elf_object(const std::vector<uint8_t>& raw, TPECoffObjData& data);

} // namespace kqc
