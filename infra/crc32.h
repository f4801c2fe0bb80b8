// The reflected CRC-32 (polynomial 0xEDB88320, as zlib) that guards compiled-unit files and
// fingerprints interfaces. No final inversion is applied: callers choose the start value.
#pragma once

#include <cstdint>
#include <string>

namespace kqc {

/// Fills the 256-entry table (every operation does this first when it is not built).
void crc32_build_table();

/// crc := (crc shr 8) xor table[(crc xor b) and 0xFF] for each of the `count` bytes.
uint32_t crc32_update(uint32_t crc, const void* buffer, int32_t count);
/// The same step for one byte.
uint32_t crc32_update_byte(uint32_t crc, uint8_t b);
/// `crc32_update` from 0xFFFFFFFF over the characters of s (at most 255, as a short string).
uint32_t crc32_of_string(const std::string& s);

} // namespace kqc
