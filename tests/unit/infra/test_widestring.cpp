// Tests of the compiler wide string: growth, copying, comparison and the conversions through
// the source code page.
#include "infra/widestring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infra/globals.h"

namespace kqc {
namespace {

/// A wide string freed at the end of the test.
class Wide {
  public:
    // `widestring_init` sets the pointer that the appends then use, so it must come first. Text is
    // added one character at a time, and capacity therefore grows exactly as in the compiler's own
    // appends.
    explicit Wide(std::u16string_view text = u"") {
        widestring_init(p_);
        for (char16_t c : text)
            widestring_append_char(p_, c);
    }
    ~Wide() { widestring_free(p_); }
    // A copy would hold the same pointer and free it a second time.
    Wide(const Wide&) = delete;
    Wide& operator=(const Wide&) = delete;
    // The wrapper stays the owner; callers must not free the pointer or use it after the object is
    // gone.
    pcompilerwidestring get() const { return p_; }
    std::u16string text() const {
        std::u16string s;
        for (int32_t i = 0; i < widestring_length(p_); ++i)
            s += widestring_get_char(p_, i);
        return s;
    }

  private:
    pcompilerwidestring p_ = nullptr;
};

class CodePage : public ::testing::Test {
  protected:
    // The source code page is a global setting, so it is saved before each test and put back
    // afterwards for the others.
    void SetUp() override { saved_ = current_settings.source_codepage; }
    void TearDown() override { current_settings.source_codepage = saved_; }

  private:
    std::string saved_;
};

TEST(WideString, AppendGrowsInStepsOfSixteen) {
    Wide w;
    // An empty string has no buffer; the first append allocates 16 characters. The 16th still
    // fits, and the 17th raises the capacity to 32.
    EXPECT_EQ(w.get()->maxlen, 0);
    EXPECT_EQ(w.get()->data, nullptr);
    widestring_append_char(w.get(), 'a');
    EXPECT_EQ(w.get()->maxlen, 16);
    for (int i = 1; i < 16; ++i)
        widestring_append_char(w.get(), 'a');
    EXPECT_EQ(w.get()->maxlen, 16);
    widestring_append_char(w.get(), 'b');
    EXPECT_EQ(w.get()->maxlen, 32);
    EXPECT_EQ(widestring_length(w.get()), 17);
    EXPECT_EQ(widestring_get_char(w.get(), 16), 'b');

    widestring_set_capacity(w.get(), 8); // never shrinks
    EXPECT_EQ(w.get()->maxlen, 32);
}

TEST(WideString, AppendAndCopy) {
    Wide a(u"ab"), b(u"c\u263A");
    widestring_append(a.get(), b.get());
    EXPECT_EQ(a.text(), u"abc\u263A");
    // The source grows while it is being read, so its length has to be fixed before the append: 4
    // characters become 8, not more.
    widestring_append(a.get(), a.get()); // onto itself
    EXPECT_EQ(a.text(), u"abc\u263Aabc\u263A");

    Wide copy(u"previous longer contents");
    // The source comes first and the destination second. The longer old contents must disappear
    // completely, and copying an empty string leaves length 0.
    widestring_copy(b.get(), copy.get());
    EXPECT_EQ(copy.text(), u"c\u263A");
    Wide empty;
    widestring_copy(empty.get(), copy.get());
    EXPECT_EQ(widestring_length(copy.get()), 0);
}

TEST(WideString, CompareAsUnsignedCharacters) {
    struct Case {
        std::u16string a, b;
        int sign;
    };
    const Case cases[] = {
        {u"ab", u"abc", -1},         {u"abc", u"ab", 1}, {u"abc", u"abc", 0},
        {u"abd", u"abc", 1},         {u"", u"", 0},      {u"\uFFFF", u"\u0001", 1},
        {u"a\u8000", u"a\u7FFF", 1},
    };
    for (const Case& c : cases) {
        Wide a(c.a), b(c.b);
        const int32_t r = widestring_compare(a.get(), b.get());
        // Reduces the result to -1, 0 or 1, because only its sign matters for these cases.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
    Wide s(u"x");
    EXPECT_EQ(widestring_compare(s.get(), s.get()), 0);
    Wide ab(u"ab"), ad(u"ad");
    // At the first differing character the result is the difference itself, here -2.
    EXPECT_EQ(widestring_compare(ab.get(), ad.get()), 'b' - 'd');
}

TEST(WideString, ToAnsiKeepsOnlyAscii) {
    Wide w(u"A\u263A\u00E9~");
    // The caller provides the buffer, one byte for each wide character. Each character outside
    // ASCII becomes one blank, so the length stays 4.
    std::string out(4, 'x');
    widestring_to_ansi(w.get(), out.data());
    EXPECT_EQ(out, "A  ~");
}

TEST_F(CodePage, SourceBytesGoThroughTheSourceCodePage) {
    current_settings.source_codepage = "cp437";
    EXPECT_EQ(source_char_to_unicode(0x82), 0x00E9);
    EXPECT_EQ(source_char_to_unicode(0xB0), 0x2591);
    Wide w;
    widestring_append_char(w.get(), 'z'); // replaced, not appended to
    ansi_to_widestring("a\x82\xB0", 3, w.get());
    EXPECT_EQ(w.text(), u"a\u00E9\u2591");

    // Under both pages a byte maps to the character with the same value, for example 0xE9 to
    // U+00E9.
    for (const char* page : {"8859-1", "utf8"}) {
        current_settings.source_codepage = page;
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(source_char_to_unicode(static_cast<uint8_t>(b)), b) << page;
    }
    // Under utf8 the bytes of a multi-byte character are not decoded here.
    ansi_to_widestring("\xC3\xA9", 2, w.get());
    EXPECT_EQ(w.text(), u"\u00C3\u00A9");
}

TEST_F(CodePage, UnicodeValuesGoBackToTheBytesThatGiveThem) {
    struct Case {
        const char* page;
        tcompilerwidechar c;
        uint8_t byte; ///< 0: the page has no byte for the character
    };
    const Case cases[] = {
        {"cp437", u'A', 'A'},     {"cp437", 0x00E9, 0x82}, {"cp437", 0x2591, 0xB0},
        {"cp437", 0x00C0, 0},     {"cp850", 0x00C0, 0xB7}, {"8859-1", 0x00E9, 0xE9},
        {"8859-1", 0x263A, 0},    {"utf8", 0x00E9, 0xE9},  {"utf8", 0x0100, 0},
        {"cp437", 0, 0},
    };
    for (const Case& c : cases) {
        current_settings.source_codepage = c.page;
        // The result is cast to an unsigned byte, since values such as 0x82 could be negative as a
        // plain `char`. U+00C0 shows that the page decides: cp850 has it at 0xB7, while cp437 has
        // no byte for it.
        EXPECT_EQ(static_cast<uint8_t>(unicode_to_source_char(c.c)), c.byte)
            << c.page << " " << c.c;
    }
    // Every byte of a page comes back from its character.
    current_settings.source_codepage = "cp850";
    // The round trip can only succeed if no two bytes of the page share a character; otherwise one
    // of them would come back as the other.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(static_cast<uint8_t>(unicode_to_source_char(source_char_to_unicode(
                      static_cast<uint8_t>(b)))),
                  b);
}

} // namespace
} // namespace kqc
