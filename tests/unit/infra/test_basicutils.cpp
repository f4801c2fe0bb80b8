// Tests of the basic string, number, alignment and memory helpers and the early internal-error
// hook.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "infra/basicutils.h"
#include "infra/runerror.h"

namespace kqc {
namespace {

TEST(BasicUtils, InternalErrorHookDefaultsToExit255) {
    EXPECT_EQ(internal_error_hook, &default_internal_error);
    testing::internal::CaptureStdout();
    try {
        // The default hook prints its line and then raises ERunError instead of returning, so the
        // capture has to be read after the handler. Reading it also ends the capture.
        internal_error_hook(200611121);
        FAIL() << "the hook returned";
    } catch (const ERunError& e) {
        EXPECT_EQ(e.code(), 255);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Internal error 200611121\n");

    // Clearing the hook first proves that basic_helpers_init installs the default itself, and the
    // call leaves the global hook usable for later tests.
    internal_error_hook = nullptr;
    basic_helpers_init();
    EXPECT_EQ(internal_error_hook, &default_internal_error);
}

TEST(BasicUtils, CaseMapsOnlyAsciiLetters) {
    EXPECT_EQ(upper_string("abz09_\xE4\xFF"), "ABZ09_\xE4\xFF");
    // '@' and '[' are the direct neighbours of 'A' and 'Z', so a range that is off by one at
    // either end would show here.
    EXPECT_EQ(lower_string("ABZ@[\xC4"), "abz@[\xC4");
    std::string s = "mixed Case";
    upper_in_place(s);
    EXPECT_EQ(s, "MIXED CASE");
    // Unlike lower_string, lower_char also maps some bytes above 127, such as 128 to 135, while
    // 129 and 255 map to themselves. The result goes through unsigned char because a signed char
    // would turn 135 into -121.
    const std::pair<int, int> lower_pairs[] = {{'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {'@', '@'},
                                               {128, 135}, {142, 132}, {143, 134}, {144, 130},
                                               {153, 148}, {154, 129}, {165, 164}, {226, 231},
                                               {228, 229}, {232, 227}, {129, 129}, {255, 255}};
    for (auto [from, to] : lower_pairs)
        EXPECT_EQ(static_cast<unsigned char>(lower_char(static_cast<char>(from))), to) << from;
}

TEST(BasicUtils, CompareStrings) {
    EXPECT_LT(compare_strings("abc", "abd"), 0);
    EXPECT_LT(compare_strings("ab", "abc"), 0);
    EXPECT_GT(compare_strings("\x80", "a"), 0); // bytes compare unsigned
    EXPECT_EQ(compare_strings("abc", "abc"), 0);
    EXPECT_NE(compare_strings("abc", "ABC"), 0);
    EXPECT_EQ(compare_strings_ignore_case("abc", "ABC"), 0);
    EXPECT_GT(compare_strings_ignore_case("abd", "ABC"), 0);
}

TEST(BasicUtils, NumberTexts) {
    // Dots are counted from the right over digits only. The minus sign must not count as a digit,
    // or -123 would come out as "-.123"; -123456 shows the same with one real group.
    const std::pair<int64_t, const char*> thousands[] = {
        {1234567, "1.234.567"}, {-1234, "-1.234"}, {-123, "-123"}, {999, "999"},
        {100, "100"},           {1000, "1.000"},   {0, "0"},       {-123456, "-123.456"}};
    for (auto [n, text] : thousands)
        EXPECT_EQ(thousands_string(n), text) << n;

    // Zero takes the plus sign, so the text starts with a sign for both values tried here.
    EXPECT_EQ(signed_int64_string(0), "+0");
    EXPECT_EQ(signed_int64_string(-5), "-5");
    EXPECT_EQ(qword_to_string(UINT64_MAX), "18446744073709551615");
    // The first column holds a blank or a minus sign, which keeps both signs equally wide. Fifteen
    // significant digits and a three-digit exponent follow.
    EXPECT_EQ(float_to_string(1.0), " 1.00000000000000E+000");
    EXPECT_EQ(float_to_string(-2.5), "-2.50000000000000E+000");
    EXPECT_EQ(float_to_string(1e100), " 1.00000000000000E+100");
    EXPECT_EQ(float_to_string(1e-5), " 1.00000000000000E-005");

    // The accepted range is that of a signed 32-bit integer, tested at both limits and one step
    // beyond each. Blanks on either side are refused, not trimmed.
    for (const char* yes : {"123", "-2147483648", "2147483647", "+5", "0"})
        EXPECT_TRUE(is_number(yes)) << yes;
    for (const char* no : {"", "-", "2147483648", "-2147483649", "12a", " 1", "1 "})
        EXPECT_FALSE(is_number(no)) << no;
}

TEST(BasicUtils, BlanksAndPadding) {
    EXPECT_EQ(trim_blanks("\t a b \t"), "a b");
    EXPECT_EQ(trim_blanks(" \t "), "");
    EXPECT_EQ(trim_leading_blanks("  ab "), "ab ");
    // A text made up of blanks keeps one blank here, while trim_blanks reduces such a text to
    // nothing. A caller cannot use an empty result to detect a blank line.
    EXPECT_EQ(trim_leading_blanks("   "), " ");
    EXPECT_EQ(pad_right("ab", 4), "ab  ");
    // The width is a minimum: a text of four characters asked to fill two comes back uncut.
    EXPECT_EQ(pad_right("abcd", 2), "abcd");
    EXPECT_EQ(space_string(3), "   ");
    EXPECT_EQ(space_string(-1), "");
}

TEST(BasicUtils, GetNextToken) {
    struct Case {
        const char* input;
        char separator;
        const char* token;
        const char* rest;
    };
    // The call returns the token and leaves the rest in the string. Leading blanks go, and a
    // doubled quote inside quotes stands for one. After a closing quote, blanks are skipped only
    // when a separator follows: "'a' ,b" leaves "b", but " rest" keeps its blank. An unquoted
    // token keeps trailing blanks, and an unclosed quote stays part of the token.
    const Case cases[] = {
        {"  'it''s' rest", ',', "it's", " rest"},
        {"a,b", ',', "a", "b"},
        {"\"abc", ',', "\"abc", ""},
        {"abc", ',', "abc", ""},
        {"  x  ,y", ',', "x  ", "y"},
        {"\"a b\",c", ',', "a b", "c"},
        {"'a' ,b", ',', "a", "b"},
        {"", ',', "", ""},
    };
    for (const Case& c : cases) {
        std::string s = c.input;
        EXPECT_EQ(get_next_token(s, c.separator), c.token) << c.input;
        EXPECT_EQ(s, c.rest) << c.input;
    }
}

TEST(BasicUtils, GetNextTokenWalksAListWithQuotedItems) {
    // The comma inside the first quotes must not split the item, and the blank before the second
    // item is skipped. The loop relies on the string becoming empty once the last item is taken.
    std::string s = "'x,y', \"z\",w";
    std::vector<std::string> tokens;
    while (!s.empty()) tokens.push_back(get_next_token(s, ','));
    EXPECT_EQ(tokens, (std::vector<std::string>{"x,y", "z", "w"}));
}

TEST(BasicUtils, UnquoteString) {
    // Text after the closing quote is dropped, so the final c is lost. Without a complete pair of
    // quotes the function returns false and leaves the string as it was.
    std::string s = "'a''b'c";
    EXPECT_TRUE(unquote_string(s));
    EXPECT_EQ(s, "a'b");
    for (const char* unchanged : {"'abc", "abc", ""}) {
        s = unchanged;
        EXPECT_FALSE(unquote_string(s));
        EXPECT_EQ(s, unchanged);
    }
}

TEST(BasicUtils, QuoteIfNeeded) {
    // A blank, a double quote, a dollar sign or a byte above ASCII causes quoting; backslash,
    // colon, dot, dash and underscore do not. An inner double quote also gets a backslash, so the
    // three characters of a"b become six.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\dir\\file.o", "C:\\dir\\file.o"},
        {"my file", "\"my file\""},
        {"a\"b", "\"a\\\"b\""},
        {"x$y", "\"x$y\""},
        {"caf\xE9", "\"caf\xE9\""},
        {"plain-name_1.o", "plain-name_1.o"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(quote_if_needed(in), out) << in;
    std::string long_name(300, 'a');
    // The leading blank forces quoting. 300 characters and two quotes make 302, which the plain
    // version cuts to 255 and the ansi version keeps whole.
    long_name[0] = ' ';
    EXPECT_EQ(quote_if_needed(long_name).size(), 255u);
    EXPECT_EQ(quote_if_needed_ansi(long_name).size(), 302u);
}

TEST(BasicUtils, EscapeForAssembler) {
    // Only members of the set are escaped: the tab is absent from it and passes through raw, and
    // with an empty set even a newline does.
    const tcharset set{'\n', '\r', '"', '\\'};
    EXPECT_EQ(escape_string_chars("a\"b\\c\nd\re\t", set), "a\\\"b\\\\c\\nd\\re\t");
    EXPECT_EQ(escape_string_chars("a\nb", tcharset{}), "a\nb");
    const tcharset octal{0, 9, '\''};
    // The length of 5 is given explicitly because the text holds a zero byte, where construction
    // from a plain literal would stop. Each escape has three octal digits: the quote, 39, becomes
    // 047.
    EXPECT_EQ(escape_string_octal(std::string("x\0y\t'", 5), octal), "x\\000y\\011\\047");
    EXPECT_EQ(escape_string_chars(std::string(200, '"'), set).size(), 255u);
}

TEST(BasicUtils, Replace) {
    std::string s = "a$x";
    replace_case_sensitive(s, "$x", "$x$x");
    EXPECT_EQ(s, "a$x$x"); // the find text where the replacement went stops the loop

    s = "aXbxc";
    replace_ignore_case(s, "x", "y");
    EXPECT_EQ(s, "aybyc");
    s = "aXbxc";
    replace_case_sensitive(s, "x", "y");
    EXPECT_EQ(s, "aXbyc");

    // A replacement that keeps the find text after itself only ends at the length limit.
    s = "a";
    // Each pass puts one more b before the a. The 255th pass makes 256 characters: the plain
    // version cuts off the a, which leaves nothing to find, while the ansi version keeps it and
    // stops because of the length.
    replace_ignore_case(s, "a", "ba");
    EXPECT_EQ(s, std::string(255, 'b'));
    s = "a";
    replace_ignore_case_ansi(s, "a", "ba");
    EXPECT_EQ(s, std::string(255, 'b') + "a");
}

TEST(BasicUtils, WildcardMatch) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A star before other text needs at least one character, so "*a" does not match "a", although
    // "a*" does and "a*c" matches "ac". A question mark works on either side, as "abc" against
    // "a?c" shows.
    const Case cases[] = {
        {"a*", "a", true},
        {"a*", "abc", true},
        {"a*c", "ac", true},
        {"a*c", "abbc", true},
        {"*a", "a", false},
        {"*a", "ba", true},
        {"", "", true},
        {"", "a", false},
        {"a?c", "abc", true},
        {"abc", "a?c", true},
        {"*.pas", "test.pas", true},
        {"*.pas", "test.pp", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"*", "", true},
        {"*", "anything", true},
        {".text*", ".text.n_main", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(BasicUtils, AlignmentArithmetic) {
    // Rounding goes away from zero for both signs: 13 becomes 16 and -13 becomes -16.
    EXPECT_EQ(align_value(13, 4), 16);
    EXPECT_EQ(align_value(-13, 4), -16);
    EXPECT_EQ(align_value(13, 1), 13);
    EXPECT_EQ(align_value(16, 4), 16);
    EXPECT_EQ(align_value(0, 8), 0);

    // The size is rounded up to a power of two and capped at 32, so 5 gives 8 and 1000 gives 32.
    // Zero and negative sizes give 1.
    const std::pair<int64_t, int32_t> sizes[] = {{-1, 1}, {0, 1},   {1, 1},   {2, 2},
                                                 {3, 4},  {4, 4},   {5, 8},   {8, 8},
                                                 {9, 16}, {16, 16}, {17, 32}, {1000, 32}};
    for (auto [size, align] : sizes)
        EXPECT_EQ(size_to_alignment(size), align) << size;

    EXPECT_EQ(clamp_alignment(2, 4, 8), 4);
    EXPECT_EQ(clamp_alignment(16, 4, 8), 8);
    // An upper bound of zero means no bound, so 16 stays 16.
    EXPECT_EQ(clamp_alignment(16, 0, 0), 16);
    EXPECT_EQ(clamp_alignment(1, -1, 0), 1);

    EXPECT_TRUE(is_better_aligned(8, 4, 8));
    EXPECT_FALSE(is_better_aligned(4, 4, 8));
    EXPECT_FALSE(is_better_aligned(4, 8, 8));
    EXPECT_FALSE(is_better_aligned(8, 4, 2)); // they differ only from d = 8 on
    EXPECT_FALSE(is_better_aligned(0, 1, 1));

    // A 9-bit item starting at bit 7 ends at bit 16 and fits two bytes, but an 11-bit one there
    // reaches bit 18 and takes a four-byte access. Zero, negative widths and 6 are also given
    // four.
    const std::pair<int64_t, int32_t> bits[] = {
        {1, 1},  {2, 1},  {4, 1}, {8, 1},  {3, 2}, {5, 2},  {7, 2},  {9, 2},  {10, 2},
        {12, 2}, {16, 2}, {0, 4}, {-1, 4}, {6, 4}, {11, 4}, {13, 4}, {15, 4}, {17, 4}};
    for (auto [n, bytes] : bits)
        EXPECT_EQ(bitpacked_access_size(n), bytes) << n;
}

TEST(BasicUtils, PowersOfTwo) {
    int32_t e = 99;
    EXPECT_TRUE(is_power_of_two(1, e));
    EXPECT_EQ(e, 0);
    EXPECT_TRUE(is_power_of_two(64, e));
    EXPECT_EQ(e, 6);
    EXPECT_TRUE(is_power_of_two(INT64_MIN, e));
    EXPECT_EQ(e, 63);
    // The marker 99 shows that a failing is_power_of_two leaves the exponent alone. A failing
    // next_power_of_two differs: it sets the exponent to -1 and returns 0.
    e = 99;
    EXPECT_FALSE(is_power_of_two(0, e));
    EXPECT_FALSE(is_power_of_two(6, e));
    EXPECT_EQ(e, 99);

    EXPECT_EQ(next_power_of_two(5, e), 8);
    EXPECT_EQ(e, 3);
    EXPECT_EQ(next_power_of_two(1, e), 1);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(next_power_of_two((int64_t{1} << 62) - 1, e), int64_t{1} << 62);
    EXPECT_EQ(e, 62);
    EXPECT_EQ(next_power_of_two(0, e), 0);
    EXPECT_EQ(e, -1);
    // The largest result is 2^62, reached from 2^62 - 1; passing 2^62 itself already counts as
    // failure.
    EXPECT_EQ(next_power_of_two(int64_t{1} << 62, e), 0);
    EXPECT_EQ(e, -1);
}

TEST(BasicUtils, ByteOrderAndExtremes) {
    EXPECT_EQ(swap_bytes16(0x1234), 0x3412);
    EXPECT_EQ(swap_bytes32(0x12345678u), 0x78563412u);
    EXPECT_EQ(swap_bytes64_unsigned(0x0102030405060708ull), 0x0807060504030201ull);
    EXPECT_EQ(swap_bytes64(1), int64_t{1} << 56);
    // 0x80 moves from the lowest byte to the highest, where its top bit becomes the sign bit.
    EXPECT_EQ(swap_bytes64(0x80), INT64_MIN);
    EXPECT_EQ(min_longint(-1, 2), -1);
    EXPECT_EQ(max_int64(-1, 2), 2);
}

TEST(BasicUtils, HeapStringsAndBlocks) {
    unsigned char* p = new_string("hello");
    // The block starts with a length byte and the characters follow it, so index 0 holds 5.
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(heap_string_text(p), "hello");
    free_string(p);
    EXPECT_EQ(p, nullptr);
    free_string(p); // nil is allowed

    char* z = new_pchar_from_string("abc");
    EXPECT_STREQ(z, "abc");
    free_mem_and_nil(z);
    EXPECT_EQ(z, nullptr);

    // Both forms need the same four bytes, so the conversion works in place: "abc" plus a zero
    // turns into 3, 'a', 'b', 'c' and back again.
    unsigned char buf[8] = {'a', 'b', 'c', 0, 'x', 'x', 'x', 'x'};
    pchar_to_string_in_place(buf);
    EXPECT_EQ(heap_string_text(buf), "abc");
    string_to_pchar_in_place(buf);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "abc");

    EXPECT_EQ(compare_byte_blocks("abc", "abd", 3, 3), -1);
    // When one block is a prefix of the other, the longer one is greater. The results are exactly
    // -1, 0 or 1, not just a sign.
    EXPECT_EQ(compare_byte_blocks("abc", "ab", 3, 2), 1);
    EXPECT_EQ(compare_byte_blocks("\xFF", "a", 1, 1), 1);
    EXPECT_EQ(compare_byte_blocks("ab", "ab", 2, 2), 0);

    // q has no terminator of its own: the block must not read past it.
    std::vector<uint8_t> q = {'d', 'e'};
    uint8_t* joined = concat_byte_blocks("abc", q.data(), 3, 2);
    // Six bytes are compared for five of content, which also checks the zero that the function
    // adds at the end.
    EXPECT_EQ(std::memcmp(joined, "abcde", 6), 0);
    free_mem_and_nil(joined);
}

TEST(BasicUtils, CompressionRoundTrips) {
    std::string repeated;
    for (int i = 0; i < 40; ++i)
        repeated += "abcab";
    std::string varied; // enough distinct pairs to fill and empty the dictionary
    // The bytes stay within 33 to 122. Since 7 and 90 share no factor, the sequence repeats only
    // after 90 characters.
    for (int i = 0; i < 255; ++i)
        varied += static_cast<char>('!' + (i * 7) % 90);
    for (const std::string& s : {std::string(), std::string("a"), std::string("aaaaaaa"),
                                 std::string("hello world"), repeated, varied}) {
        std::string packed = compress_string(s);
        EXPECT_LE(packed.size(), s.size());
        EXPECT_EQ(decompress_string(packed), s) << s;
    }
    EXPECT_LT(compress_string(repeated).size(), repeated.size() / 2);
    // The pair "aa" begins with the very 'a' just written, so the decoder has to rebuild it after
    // seeing only one of its characters.
    EXPECT_EQ(compress_string("aaa"), "a\x80"); // one code for the second and third 'a'
}

} // namespace
} // namespace kqc
