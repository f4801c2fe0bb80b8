// The table-driven reflected CRC-32 of compiled-unit files and interface fingerprints.
#include "infra/crc32.h"

#include <algorithm>

#include "infra/basicutils.h"

namespace kqc {

namespace {
uint32_t crc_table[256];

void ensure_table() {
    // The table counts as built once entry 1 is set (it is never 0 when built).
    if (crc_table[1] == 0) crc32_build_table();
}
} // namespace

void crc32_build_table() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crc_table[i] = c;
    }
}

uint32_t crc32_update(uint32_t crc, const void* buffer, int32_t count) {
    ensure_table();
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (int32_t i = 0; i < count; ++i)
        crc = (crc >> 8) ^ crc_table[(crc ^ p[i]) & 0xFF];
    return crc;
}

uint32_t crc32_update_byte(uint32_t crc, uint8_t b) {
    ensure_table();
    return (crc >> 8) ^ crc_table[(crc ^ b) & 0xFF];
}

uint32_t crc32_of_string(const std::string& s) {
    std::size_t n = std::min(s.size(), shortstring_max);
    return crc32_update(0xFFFFFFFFu, s.data(), static_cast<int32_t>(n));
}

} // namespace kqc
