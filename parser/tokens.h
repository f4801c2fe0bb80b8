// The tokens of the language: their numbers, the constant token table (text, reserving mode
// switch, operator meaning of keywords) and the keyword index by length and first letter through
// which the scanner finds keywords with a short binary search.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "infra/globtype.h"

namespace kqc {

/// Every token; the rows of `parser/data/tokens.def` in order.
enum ttoken : uint8_t {
#define SPECIAL(name, text) name,
#define KEYWORD(name, text, mode, op) name,
#include "parser/data/tokens.def"
#undef SPECIAL
#undef KEYWORD
};
constexpr unsigned ttoken_count = 214;
static_assert(_RESOURCESTRING + 1 == ttoken_count);
/// Rows 0 .. last_special_token are operators and token classes; the rest are keywords.
constexpr ttoken last_special_token = _GENERICSPECIALTOKEN;
static_assert(last_special_token == 60 && _C == 61);

/// One row of the token table.
struct tokenrec {
    std::string_view text;    ///< keyword in upper case, or the name shown in messages
    bool special;             ///< operator or token class, never a keyword
    tmodeswitch keyword_mode; ///< reserved when in the mode switches; m_none never, m_all always
    ttoken op;                ///< the operator token a keyword stands for; NOTOKEN otherwise
};

/// The constant rows, indexed by token.
inline constexpr std::array<tokenrec, ttoken_count> token_rows = {{
#define SPECIAL(name, text) {text, true, m_none, NOTOKEN},
#define KEYWORD(name, text, mode, op) {text, false, mode, op},
#include "parser/data/tokens.def"
#undef SPECIAL
#undef KEYWORD
}};
/// Points at `token_rows` while the keyword index exists; null otherwise.
extern const tokenrec* token_table;

/// The symbol names operator routines are declared under, indexed by operator token from
/// NOTOKEN to _ASSIGNMENT; the operator-overload search looks routines up by them.
inline constexpr auto operator_symbol_names = std::to_array<std::string_view>(
    {"error", "plus", "minus", "star", "slash", "equal", "greater", "lower", "greater_or_equal",
     "lower_or_equal", "sym_diff", "starstar", "as", "in", "is", "or", "and", "div", "mod", "not",
     "shl", "shr", "xor", "assign"});
static_assert(operator_symbol_names.size() == _ASSIGNMENT + 1 && _OP_AS == 12 && _OP_OR == 15);

/// Longest keyword.
constexpr unsigned keyword_max_length = 14;

/// First and last keyword of one length and first letter; first = NOTOKEN when none.
struct tokenidxrec {
    ttoken first = NOTOKEN;
    ttoken last = NOTOKEN;
};

/// Entry (length n, letter c) is at (n - 1) * 26 + (c - 'A').
using tkeyword_index = std::array<tokenidxrec, keyword_max_length * 26>;

/// The index; null until `keyword_index_init`.
extern std::unique_ptr<tkeyword_index> keyword_index;

/// Builds the keyword index unless it exists, and sets `token_table`.
void keyword_index_init();
/// Fills `index` from the token table: each (length, letter) entry spans its keywords.
void build_keyword_index(tkeyword_index& index);
/// Frees the keyword index and clears `token_table`.
void keyword_index_done();

/// The keyword token whose text equals `word` (upper case), whether or not it is reserved;
/// NOTOKEN when `word` is no keyword (also for words of 15 or more characters or starting with
/// something other than A-Z). The index must exist.
ttoken find_keyword(std::string_view word);

/// True when `word` (upper case) is a keyword reserved in the current mode.
bool is_keyword(std::string_view word);
/// The mode switch that reserves keyword `t` now: its row's, unless `set_keyword_mode` changed it.
tmodeswitch keyword_mode_of(ttoken t);
/// Reserves keyword `t` under `mode` from now on (as a constructor body does with FAIL); the
/// mode it had.
tmodeswitch set_keyword_mode(ttoken t, tmodeswitch mode);

} // namespace kqc
