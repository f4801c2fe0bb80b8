// A linked Windows CE image as the GNU linker leaves it, built byte by byte: the DOS header, the
// PE headers with sizes, stack, subsystem and a time stamp, and four sections (code with slack
// after it, data whose memory is larger than its bytes, read-only data with slack, bss without
// bytes), with junk in the slack that the header patch must zero and data it must keep.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kqc::petest {

using bytes = std::vector<uint8_t>;

constexpr uint32_t signature_pos = 0x40;           ///< "PE\0\0", right after the DOS header
constexpr uint32_t headers_pos = signature_pos + 4; ///< the file header
constexpr uint32_t optional_pos = headers_pos + 20; ///< the optional header
constexpr uint32_t section_table_end = optional_pos + 224 + 4 * 40;
constexpr uint32_t image_size = 0x800;
constexpr uint8_t data_byte = 0xAA;  ///< section contents: kept
constexpr uint8_t slack_byte = 0xCC; ///< after the headers and each section's data: zeroed

constexpr uint32_t code_size = 0x200;
constexpr uint32_t initialized_size = 0x400;
constexpr uint32_t uninitialized_size = 0x80;
constexpr uint32_t linker_stack_reserve = 0x200000;
constexpr uint32_t linker_stack_commit = 0x1000;

/// One section: name, virtual size, raw size and position.
struct section {
    const char* name;
    uint32_t virtual_size;
    uint32_t raw_size;
    uint32_t raw_pos;
};
/// The slack of .text (0x3F0..0x400) and .rdata (0x610..0x800) is zeroed; .data's memory is
/// larger than its bytes, so all of them stay.
inline const std::vector<section> sections = {
    {".text", 0x1F0, 0x200, 0x200},
    {".data", 0x300, 0x200, 0x400},
    {".rdata", 0x10, 0x200, 0x600},
    {".bss", 0x80, 0, 0},
};

inline uint32_t le32(const bytes& b, size_t at) {
    return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 |
           uint32_t{b.at(at + 3)} << 24;
}
inline uint16_t le16(const bytes& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
inline void put32(bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline void put16(bytes& b, size_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

/// The image: its slack full of `slack_byte`, each section's bytes up to its virtual size
/// `data_byte`.
inline bytes image() {
    bytes b(image_size, slack_byte);
    std::fill(b.begin(), b.begin() + section_table_end, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 60, signature_pos);
    b[signature_pos] = 'P';
    b[signature_pos + 1] = 'E';
    put16(b, headers_pos, 0x01C0);
    put16(b, headers_pos + 2, static_cast<uint16_t>(sections.size()));
    put32(b, headers_pos + 4, 0x5E5E1234); // the time stamp
    put16(b, headers_pos + 16, 224);
    put16(b, headers_pos + 18, 0x010F);
    put16(b, optional_pos, 0x10B);
    put32(b, optional_pos + 4, code_size);
    put32(b, optional_pos + 8, initialized_size);
    put32(b, optional_pos + 12, uninitialized_size);
    put32(b, optional_pos + 28, 0x10000);
    put32(b, optional_pos + 32, 0x1000);
    put32(b, optional_pos + 36, 0x200);
    put16(b, optional_pos + 68, 2);
    put32(b, optional_pos + 72, linker_stack_reserve);
    put32(b, optional_pos + 76, linker_stack_commit);
    put32(b, optional_pos + 92, 16);
    uint32_t at = optional_pos + 224;
    for (const section& s : sections) {
        for (size_t i = 0; s.name[i] != 0; ++i)
            b[at + i] = static_cast<uint8_t>(s.name[i]);
        put32(b, at + 8, s.virtual_size);
        put32(b, at + 16, s.raw_size);
        put32(b, at + 20, s.raw_pos);
        if (s.raw_pos != 0)
            std::fill_n(b.begin() + s.raw_pos, std::min(s.virtual_size, s.raw_size), data_byte);
        at += 40;
    }
    return b;
}

/// The image as the patch must leave it, given the header fields it writes.
inline bytes patched(bytes b) {
    // Index loops: g++ 12 at -O2 takes std::fill over these ranges for writes out of bounds.
    auto zero = [&b](size_t from, size_t to) {
        for (size_t i = from; i < to && i < b.size(); ++i)
            b[i] = 0;
    };
    zero(section_table_end, 0x200);
    zero(0x3F0, 0x400);
    zero(0x610, 0x800);
    put32(b, headers_pos + 4, 0);
    put16(b, optional_pos + 68, 9);
    return b;
}

inline void write_file(const std::string& name, const bytes& b) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline bytes read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace kqc::petest
