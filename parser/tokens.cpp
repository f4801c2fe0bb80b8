// The checks on the token table's order and the keyword index built over it at start-up.
#include "parser/tokens.h"

#include "infra/globals.h"

namespace kqc {

namespace {

constexpr bool rows_are_sorted() {
    for (unsigned i = _C + 1; i < ttoken_count; ++i) {
        std::string_view a = token_rows[i - 1].text;
        std::string_view b = token_rows[i].text;
        if (a.size() > b.size() || (a.size() == b.size() && !(a < b))) return false;
    }
    return true;
}
// The binary search of the index relies on this order.
static_assert(rows_are_sorted());

constexpr bool keywords_fit() {
    for (unsigned i = _C; i < ttoken_count; ++i) {
        std::string_view t = token_rows[i].text;
        if (t.empty() || t.size() > keyword_max_length || t[0] < 'A' || t[0] > 'Z') return false;
    }
    return true;
}
static_assert(keywords_fit());

/// Byte order of two texts of one length; inline, as every identifier the scanner reads is
/// looked up here.
int compare_same_length(std::string_view a, std::string_view b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<uint8_t>(a[i]) < static_cast<uint8_t>(b[i]) ? -1 : 1;
    return 0;
}

unsigned index_slot(std::size_t length, char first) {
    return static_cast<unsigned>((length - 1) * 26 + static_cast<unsigned>(first - 'A'));
}

} // namespace

const tokenrec* token_table = nullptr;
std::unique_ptr<tkeyword_index> keyword_index;

void build_keyword_index(tkeyword_index& index) {
    index.fill(tokenidxrec{});
    for (unsigned i = 0; i < ttoken_count; ++i) {
        const tokenrec& row = token_rows[i];
        if (row.special) continue;
        tokenidxrec& e = index[index_slot(row.text.size(), row.text[0])];
        if (e.first == NOTOKEN) e.first = static_cast<ttoken>(i);
        e.last = static_cast<ttoken>(i);
    }
}

void keyword_index_init() {
    if (keyword_index) return;
    token_table = token_rows.data();
    keyword_index = std::make_unique<tkeyword_index>();
    build_keyword_index(*keyword_index);
}

void keyword_index_done() {
    keyword_index.reset();
    token_table = nullptr;
}

ttoken find_keyword(std::string_view word) {
    if (word.empty() || word.size() > keyword_max_length || word[0] < 'A' || word[0] > 'Z')
        return NOTOKEN;
    const tokenidxrec& e = (*keyword_index)[index_slot(word.size(), word[0])];
    unsigned low = e.first;
    unsigned high = e.last;
    // Every row of an entry has the word's length.
    while (low < high) {
        unsigned middle = (low + high + 1) / 2;
        if (compare_same_length(word, token_rows[middle].text) < 0)
            high = middle - 1;
        else
            low = middle;
    }
    // An empty entry compares with row 0, whose text is empty, and never matches.
    return token_rows[high].text.size() == word.size() &&
                   compare_same_length(word, token_rows[high].text) == 0
               ? static_cast<ttoken>(high)
               : NOTOKEN;
}

bool is_keyword(std::string_view word) {
    ttoken t = find_keyword(word);
    return t != NOTOKEN && current_settings.mode_switches.contains(keyword_mode_of(t));
}

namespace {

/// The keyword modes in force; starts as the rows have them.
std::array<tmodeswitch, ttoken_count> keyword_modes = [] {
    std::array<tmodeswitch, ttoken_count> modes{};
    for (unsigned i = 0; i < ttoken_count; ++i)
        modes[i] = token_rows[i].keyword_mode;
    return modes;
}();

} // namespace

tmodeswitch keyword_mode_of(ttoken t) {
    return keyword_modes[t];
}

tmodeswitch set_keyword_mode(ttoken t, tmodeswitch mode) {
    const tmodeswitch old = keyword_modes[t];
    keyword_modes[t] = mode;
    return old;
}

} // namespace kqc
