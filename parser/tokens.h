// The keyword index over the token table: for each keyword length and first letter, the first
// and last keyword token. The driver builds it before the symbol tables start and frees it last.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace kqc {

/// Longest keyword the index covers.
constexpr unsigned keyword_max_length = 14;

/// First and last keyword token of one (length, first letter) pair; first > last when none.
struct tkeyword_range {
    int16_t first = 1;
    int16_t last = 0;
};

/// Indexed by keyword length (1 .. keyword_max_length) and first letter ('A' .. 'Z').
using tkeyword_index = std::array<std::array<tkeyword_range, 26>, keyword_max_length + 1>;

/// The index; null until `keyword_index_init`.
extern std::unique_ptr<tkeyword_index> keyword_index;

/// Builds the keyword index unless it exists.
void keyword_index_init();
/// Frees the keyword index when it exists.
void keyword_index_done();

} // namespace kqc
