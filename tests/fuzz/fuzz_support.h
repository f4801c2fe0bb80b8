// What the fuzz programs share: diagnostics that keep quiet (a bad input is expected to end in a
// message, and its text would only flood the log), and unit-file images in memory around a
// payload the fuzzer made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "infra/comphook.h"
#include "symbols/kqu.h"

namespace kqc::fuzz {

using bytes = std::vector<uint8_t>;

/// A comment hook that shows nothing and lets the compilation go on.
inline bool silent_comment(uint32_t, const std::string&) {
    return false;
}
/// An internal-error hook that shows nothing.
inline bool silent_internal_error(int32_t) {
    return true;
}
/// Both hooks installed.
inline void silence_diagnostics() {
    compiler_hooks.comment_hook = silent_comment;
    compiler_hooks.internal_error_hook = silent_internal_error;
}

inline void put_le32(bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

/// A little-endian unit-file image whose first entry, number `nr`, holds `payload`, then the end
/// entry.
inline bytes unit_image(const uint8_t* payload, std::size_t size, uint8_t nr) {
    tkquheader header;
    header.flags = modflag_little_endian;
    const auto head = header.to_bytes();
    bytes image(head.begin(), head.end());
    put_le32(image, static_cast<uint32_t>(size));
    image.push_back(kqu_main_entry);
    image.push_back(nr);
    image.insert(image.end(), payload, payload + size);
    put_le32(image, 0);
    image.push_back(kqu_main_entry);
    image.push_back(entry_end);
    return image;
}

} // namespace kqc::fuzz
