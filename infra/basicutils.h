// Basic string, case and alignment helpers shared by the whole compiler.
#pragma once

#include <cstddef>
#include <string>

namespace kqc {

/// Short strings hold at most 255 characters; longer results are cut.
constexpr std::size_t shortstring_max = 255;

/// The one place where a text is cut to a maximum length (255, 127, 20 characters, ...).
inline std::string cut_string(const std::string& s, std::size_t max_len = shortstring_max) {
    return s.size() <= max_len ? s : s.substr(0, max_len);
}

} // namespace kqc
