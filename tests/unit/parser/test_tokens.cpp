// Tests of the token table and the keyword index: reserving modes, operator keywords, the
// search's boundaries and a one-time build.
#include "parser/tokens.h"

#include <gtest/gtest.h>

#include "infra/globals.h"

namespace kqc {
namespace {

// Each test gets a freshly built index, and the mode switches, which some tests overwrite, are put
// back afterwards.
class Keywords : public ::testing::Test {
  protected:
    void SetUp() override {
        keyword_index_init();
        saved_ = current_settings.mode_switches;
    }
    void TearDown() override {
        current_settings.mode_switches = saved_;
        keyword_index_done();
    }
    tmodeswitches saved_;
};

TEST_F(Keywords, EveryKeywordRowIsFoundUnderItsOwnText) {
    // This relies on the keyword rows running without a gap from _C to the last token.
    for (unsigned t = _C; t < ttoken_count; ++t)
        EXPECT_EQ(find_keyword(token_rows[t].text), static_cast<ttoken>(t)) << token_rows[t].text;
}

// The index is entered by length and first letter, so the empty word, words of 15 characters and
// first characters outside A to Z test its edges. Lower case is not found: callers must pass the
// word in capitals.
TEST_F(Keywords, WordsThatAreNoKeywords) {
    for (const char* w : {"", "A", "BEGINX", "BEGI", "ZZZ", "_BEGIN", "IMPLEMENTATIONS",
                          "RESOURCESTRINGX", "begin", "1BEGIN"})
        EXPECT_EQ(find_keyword(w), NOTOKEN) << w;
}

struct ReservedCase {
    const char* word;
    const tmodeswitches* mode;
    bool reserved;
};

TEST_F(Keywords, ReservedDependsOnTheMode) {
    const ReservedCase cases[] = {
        {"TRY", &delphi_mode_switches, true},       {"TRY", &tp_mode_switches, false},
        {"OPERATOR", &zvk_mode_switches, true},     {"OPERATOR", &objzvk_mode_switches, true},
        {"OPERATOR", &delphi_mode_switches, false}, {"PROPERTY", &zvk_mode_switches, true},
        {"PROPERTY", &delphi_mode_switches, true},  {"PROPERTY", &tp_mode_switches, false},
        {"RETURN", &macpas_mode_switches, true},    {"RETURN", &zvk_mode_switches, false},
        {"DEPRECATED", &tp_mode_switches, true},    {"BEGIN", &tp_mode_switches, true},
        {"CDECL", &zvk_mode_switches, false},       {"CLASS", &objzvk_mode_switches, true},
        {"CLASS", &zvk_mode_switches, false},
    };
    for (const ReservedCase& c : cases) {
        // Only the mode changes between rows and the index stays as built, so is_keyword() has to
        // consult the mode at each call.
        current_settings.mode_switches = *c.mode;
        EXPECT_EQ(is_keyword(c.word), c.reserved) << c.word;
    }
}

TEST_F(Keywords, OperatorKeywordsNameTheirOperatorToken) {
    EXPECT_EQ(token_rows[_AND].op, _OP_AND);
    EXPECT_EQ(token_rows[_XOR].op, _OP_XOR);
    EXPECT_EQ(token_rows[_AS].op, _OP_AS);
    EXPECT_EQ(token_rows[_BEGIN].op, NOTOKEN);
    EXPECT_EQ(token_rows[_ID].text, "identifier");
    EXPECT_EQ(token_rows[_EOF].text, "end of file");
}

TEST_F(Keywords, IndexIsBuiltOnce) {
    tkeyword_index* first = keyword_index.get();
    keyword_index_init();
    EXPECT_EQ(keyword_index.get(), first);
    EXPECT_EQ(token_table, token_rows.data());
    // Entry for length 2, letter 'A': AS and AT.
    const tokenidxrec& e = (*keyword_index)[(2 - 1) * 26 + 0];
    EXPECT_EQ(e.first, _AS);
    EXPECT_EQ(e.last, _AT);
    // TearDown() calls this again, so it must also work when the index is already gone.
    keyword_index_done();
    EXPECT_EQ(token_table, nullptr);
    EXPECT_EQ(keyword_index, nullptr);
}

} // namespace
} // namespace kqc
