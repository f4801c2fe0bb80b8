// Tests of the scanner core: every token kind, number forms, string and character constants,
// comments and their nesting, positions across line-end styles and buffer boundaries, the UTF-8
// signature, the end-of-file byte, and the fatal errors with their texts.
#include "parser/scanner.h"

#include "scan_harness.h"

namespace kqc::test {
namespace {

// A null mode leaves the row with the initial settings, and c_operators adds its switch on top of
// whichever mode is set.
struct TokenCase {
    // A std::string and not a char pointer, so that a source can contain a NUL byte; that row
    // passes its length of 3 explicitly.
    const char* name;
    std::string source;
    std::vector<Tok> expected;
    const tmodeswitches* mode = nullptr;
    bool c_operators = false;
};

// Expected tokens leave line and column at their defaults; positions have tests of their own
// further down.
Tok t(ttoken k, std::string p = {}) {
    return {k, std::move(p)};
}

using Scanning = ScannerTest;

// Several rows turn on what comes before or after a character. A point after digits belongs to a
// real in "1. ", but starts a range in "1..2" and closes an index in "a[1.)". A caret after a
// name, nil or a closing bracket is the pointer operator, while after := or ( it starts a control
// character.
TEST_F(Scanning, TokenTable) {
    // Control characters move by 64: ^M is 77 - 64 = 13, ^[ is 91 - 64 = 27, and ^?, below '@', is
    // 63 + 64 = 127. The number of characters picks the token: #65 is a _CCHAR, while #65#66 and
    // the empty '' are _CSTRING. In "(*) x *) d" the star of the opening is not used again to
    // close the comment, so only D is left.
    const std::vector<TokenCase> cases = {
        {"identifiers", "Foo _bar x1", {t(_ID, "FOO"), t(_ID, "_BAR"), t(_ID, "X1")}},
        {"keyword", "begin End", {t(_BEGIN, "BEGIN"), t(_END, "END")}},
        {"operator keyword", "a and b", {t(_ID, "A"), t(_OP_AND, "AND"), t(_ID, "B")}},
        {"unreserved keyword", "try", {t(_ID, "TRY")}, &tp_mode_switches},
        {"range", "1..2", {t(_INTCONST, "1"), t(_POINTPOINT), t(_INTCONST, "2")}},
        {"index close",
         "a[1.)",
         {t(_ID, "A"), t(_LECKKLAMMER), t(_INTCONST, "1"), t(_RECKKLAMMER)}},
        {"real without digits", "1. ", {t(_REALNUMBER, "1.")}},
        {"real with exponent",
         "1.5e+3 2E10 7e-1",
         {t(_REALNUMBER, "1.5E+3"), t(_REALNUMBER, "2E10"), t(_REALNUMBER, "7E-1")}},
        {"radix prefixes",
         "$1F $ %101 &17",
         {t(_INTCONST, "$1F"), t(_INTCONST, "$"), t(_INTCONST, "%101"), t(_INTCONST, "&17")}},
        {"ampersand in macpas", "&", {t(_AMPERSAND)}, &macpas_mode_switches},
        {"char codes", "#65#66 #65 ''", {t(_CSTRING, "AB"), t(_CCHAR, "A"), t(_CSTRING, "")}},
        {"doubled quote", "'it''s'", {t(_CSTRING, "it's")}},
        {"mixed parts", "'a'#13'b'^M", {t(_CSTRING, "a\rb\r")}},
        {"control char", "c := ^M", {t(_ID, "C"), t(_ASSIGNMENT), t(_CCHAR, "\r")}},
        {"escape char", "x(^[)", {t(_ID, "X"), t(_LKLAMMER), t(_CCHAR, "\x1b"), t(_RKLAMMER)}},
        {"pointer caret", "p^ nil^", {t(_ID, "P"), t(_CARET), t(_NIL, "NIL"), t(_CARET)}},
        {"caret after closers",
         "f(x)^ a[1]^ p^^",
         {t(_ID, "F"), t(_LKLAMMER), t(_ID, "X"), t(_RKLAMMER), t(_CARET), t(_ID, "A"),
          t(_LECKKLAMMER), t(_INTCONST, "1"), t(_RECKKLAMMER), t(_CARET), t(_ID, "P"), t(_CARET),
          t(_CARET)}},
        // Below '@' by byte value only: a high byte loses 64.
        {"caret of a high byte",
         "x(^\xE9^?)",
         {t(_ID, "X"), t(_LKLAMMER), t(_CSTRING, "\xA9\x7F"), t(_RKLAMMER)}},
        {"three written characters stay 8-bit", "#$41 #255", {t(_CCHAR, "A"), t(_CCHAR, "\xFF")}},
        {"operators",
         "+ - * / = < > <= >= <> >< ** := : ; , @ .. ... . ( ) [ ] (. .)",
         {t(_PLUS),
          t(_MINUS),
          t(_STAR),
          t(_SLASH),
          t(_EQUAL),
          t(_LT),
          t(_GT),
          t(_LTE),
          t(_GTE),
          t(_UNEQUAL),
          t(_SYMDIF),
          t(_STARSTAR),
          t(_ASSIGNMENT),
          t(_COLON),
          t(_SEMICOLON),
          t(_COMMA),
          t(_KLAMMERAFFE),
          t(_POINTPOINT),
          t(_POINTPOINTPOINT),
          t(_POINT),
          t(_LKLAMMER),
          t(_RKLAMMER),
          t(_LECKKLAMMER),
          t(_RECKKLAMMER),
          t(_LECKKLAMMER),
          t(_RECKKLAMMER)}},
        {"shifts", "<< >>", {t(_OP_SHL), t(_OP_SHR)}},
        {"pipe", "|", {t(_PIPE)}, &macpas_mode_switches},
        {"c operators on",
         "a+=1 b*=2",
         {t(_ID, "A"), t(_PLUSASN), t(_INTCONST, "1"), t(_ID, "B"), t(_STARASN), t(_INTCONST, "2")},
         nullptr,
         true},
        {"c operators off", "a+=1", {t(_ID, "A"), t(_PLUS), t(_EQUAL), t(_INTCONST, "1")}},
        {"c operators minus and slash",
         "a-=1 b/=2",
         {t(_ID, "A"), t(_MINUSASN), t(_INTCONST, "1"), t(_ID, "B"), t(_SLASHASN),
          t(_INTCONST, "2")},
         nullptr,
         true},
        {"comments", "{x} a (* y *) b // z\nc", {t(_ID, "A"), t(_ID, "B"), t(_ID, "C")}},
        {"paren star close", "(*) x *) d", {t(_ID, "D")}},
        {"nested braces", "{ a { b } c } d", {t(_ID, "D")}},
        {"unnested braces", "{ a { b } c", {t(_ID, "C")}, &delphi_mode_switches},
        {"nested paren star", "(* a (* b *) c *) d", {t(_ID, "D")}},
        {"paren star starting with star", "(* (**) *) e", {t(_ID, "E")}},
        {"nul reads as blank", std::string("a\0b", 3), {t(_ID, "A"), t(_ID, "B")}},
        {"end of file byte", "a\x1A b", {t(_ID, "A")}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset the mode or the C operators of one row would still be on in the next.
        current_settings = initial_settings;
        if (c.mode) set_mode(*c.mode);
        if (c.c_operators) current_settings.module_switches.include(cs_support_c_operators);
        delete current_scanner;
        // Null keeps the freed scanner from being used or deleted a second time.
        current_scanner = nullptr;
        EXPECT_EQ(scan(c.source), c.expected);
    }
}

// token tells how the word is to be parsed in the current mode, and id_token which keyword it
// spells: in this mode "try" gives _ID with _TRY. For an operator keyword the two differ as well,
// _OP_AND against _AND.
TEST_F(Scanning, IdTokenNamesTheKeywordEvenWhenUnreserved) {
    set_mode(tp_mode_switches);
    // open() has already read the first token, so the checks follow without a read_token().
    open("try and x");
    EXPECT_EQ(token, _ID);
    EXPECT_EQ(id_token, _TRY);
    current_scanner->read_token(true);
    EXPECT_EQ(token, _OP_AND);
    EXPECT_EQ(id_token, _AND);
    current_scanner->read_token(true);
    EXPECT_EQ(id_token, _ID);
    current_scanner->read_token(true);
    EXPECT_EQ(token, _EOF);
    EXPECT_EQ(id_token, _NOID);
    // The end repeats.
    current_scanner->read_token(true);
    EXPECT_EQ(token, _EOF);
}

struct WideCase {
    const char* source;
    ttoken token;
    std::vector<uint16_t> units;
};

// A constant turns wide when its value exceeds 255, as in #300, or when its code is written with
// more than three characters, as in #0065, whose value would fit a byte. One wide part widens the
// whole string, including the 'a' before it.
TEST_F(Scanning, WideConstants) {
    const WideCase cases[] = {
        {"#$0041", _CWCHAR, {0x41}},  {"#0065", _CWCHAR, {65}},
        {"#300", _CWCHAR, {300}},     {"'a'#300'b'", _CWSTRING, {'a', 300, 'b'}},
        {"#65535", _CWCHAR, {65535}},
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.source);
        delete current_scanner;
        current_scanner = nullptr;
        open(c.source);
        EXPECT_EQ(token, c.token);
        // The units are copied by the stored length, with no reliance on a terminator.
        std::vector<uint16_t> got(pattern_wide->data.get(),
                                  pattern_wide->data.get() + pattern_wide->len);
        EXPECT_EQ(got, c.units);
    }
}

// 65536 is one above the largest code accepted in the wide cases, and the last # has no digits at
// all. Each becomes an empty string token, so the X between them is still read.
TEST_F(Scanning, BadCharConstantsAreErrorsAndScanningGoesOn) {
    std::vector<Tok> got = scan("#65536 x #");
    EXPECT_EQ(got, (std::vector<Tok>{t(_CSTRING, ""), t(_ID, "X"), t(_CSTRING, "")}));
    EXPECT_EQ(times_shown(msg(msgid::scan_e_illegalcharconstant)), 2);
    // The total equals the count above, so no other error came along.
    EXPECT_EQ(error_count(), 2);
}

// The first string holds five bytes but two units: C3 A9 gives 3*64 + 0x29 = 0xE9, and E2 82 AC
// gives 0x2000 + 2*64 + 0x2C = 0x20AC.
TEST_F(Scanning, Utf8StringsBecomeWide) {
    // The code page has to be set before open(), which already scans the string.
    current_settings.source_codepage = "utf8";
    open("'\xC3\xA9\xE2\x82\xAC'");
    EXPECT_EQ(token, _CWSTRING);
    ASSERT_EQ(pattern_wide->len, 2);
    EXPECT_EQ(pattern_wide->data[0], 0xE9);
    EXPECT_EQ(pattern_wide->data[1], 0x20AC);
    delete current_scanner;
    current_scanner = nullptr;
    // A four-byte lead, a stray continuation and a cut sequence before the closing quote.
    open("'\xF0\x80"
         "x\xC3'");
    EXPECT_EQ(token, _CWSTRING);
    EXPECT_TRUE(was_shown(msg(msgid::scan_e_utf8codegreaterthan)));
    // One report is for the stray 0x80 and one for 0xC3, which meets the quote instead of a
    // continuation byte. That quote still ends the string; otherwise the scan would stop with a
    // fatal error.
    EXPECT_EQ(times_shown(msg(msgid::scan_e_malformedutf8string)), 2);
}

TEST_F(Scanning, LongTextsAreCutOnceReported) {
    std::string id(300, 'a');
    std::string str = "'" + std::string(300, 'b') + "'";
    std::vector<Tok> got = scan(id + " " + str);
    // Two tokens also mean that the 45 characters past the limit are dropped and do not come back
    // as a word of their own. ASSERT guards the indexing below.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].pattern, std::string(255, 'A'));
    EXPECT_EQ(got[1].pattern, std::string(255, 'b'));
    // One report for each text, not one for each dropped character.
    EXPECT_EQ(times_shown(msg(msgid::scan_e_constantstringscant)), 2);
}

TEST_F(Scanning, CaretInTypeBlocksAndSharpBrackets) {
    block_type = bt_type;
    // The blank keeps < and > apart; written together they would be the _UNEQUAL operator.
    std::string src = "^integer < >";
    std::string file = write("main.pas", src);
    current_scanner = new tscannerfile(file);
    // The block type decides how the caret and the angle brackets are read, so it must hold before
    // the first token. That is why the scanner is driven by hand here: open() would read a token
    // at once.
    block_type = bt_type;
    current_scanner->open_first_file();
    current_scanner->read_token(false);
    EXPECT_EQ(token, _CARET);
    current_scanner->read_token(true);
    EXPECT_EQ(token, _ID);
    // The letter behind the caret was upper-cased in place.
    EXPECT_EQ(original_pattern, "Integer");
    current_scanner->read_token(true);
    EXPECT_EQ(token, _LSHARPBRACKET);
    current_scanner->read_token(true);
    EXPECT_EQ(token, _RSHARPBRACKET);
}

TEST_F(Scanning, LineEndsAndColumns) {
    std::vector<Tok> got = scan("a\r\nb\n\rc\rd\ne\n\n  f");
    std::vector<std::pair<int32_t, int32_t>> pos;
    for (const Tok& k : got)
        pos.emplace_back(k.line, k.column);
    EXPECT_EQ(pos, (std::vector<std::pair<int32_t, int32_t>>{
                       {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {7, 3}}));
    // Six line ends were passed; the last line has none and is not counted.
    EXPECT_EQ(status.compiled_lines, 6);
}

TEST_F(Scanning, CrLfSplitAcrossBuffers) {
    // The buffer holds one byte less than its size: the CR is its last byte, the LF the next
    // buffer's first.
    std::string src(static_cast<std::size_t>(input_buffer_size - 2), ' ');
    src += "\r\nx";
    std::vector<Tok> got = scan(src);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].line, 2);
    EXPECT_EQ(got[0].column, 1);
}

// Words are read in runs straight from the buffer: one that the buffer's end cuts must come out
// whole, cut to 255 characters once, with its column.
TEST_F(Scanning, IdentifiersSplitAcrossBuffers) {
    struct Case {
        std::size_t before_end; ///< characters of the word in the first buffer
        std::string word;
    };
    // The first word is cut into "abC" and "Def". The second has 100 characters in the first
    // buffer and 200 in the next, so the limit of 255 is reached only after the refill, and 150 q
    // and 105 Z are kept.
    const Case cases[] = {{3, "abCDef"}, {100, std::string(150, 'q') + std::string(150, 'Z')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.size());
        delete current_scanner;
        current_scanner = nullptr;
        // Reports of the previous word would otherwise be counted with this one.
        shown_lines.clear();
        // The first buffer holds input_buffer_size - 1 bytes.
        std::string src(static_cast<std::size_t>(input_buffer_size - 1) - c.before_end, ' ');
        open(src + c.word + " x");
        std::string kept = c.word.substr(0, max_pattern_length);
        EXPECT_EQ(original_pattern, kept);
        EXPECT_EQ(pattern, upper_string(kept));
        // The column is that of the word's first character, although the buffer was refilled while
        // reading it.
        EXPECT_EQ(token_filepos.column, src.size() + 1);
        EXPECT_EQ(times_shown(msg(msgid::scan_e_constantstringscant)),
                  c.word.size() > max_pattern_length ? 1 : 0);
        // The next token is x, so the characters beyond the limit were consumed with the word.
        current_scanner->read_token(true);
        EXPECT_EQ(pattern, "X");
    }
}

TEST_F(Scanning, Utf8SignatureIsSkipped) {
    // The literal is split because a, b and c are hex digits, which the compiler would take into
    // the \xBF escape.
    std::vector<Tok> got = scan("\xEF\xBB\xBF"
                                "abc");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pattern, "ABC");
    // The three signature bytes are skipped but still counted as columns.
    EXPECT_EQ(got[0].column, 4);
    EXPECT_EQ(current_settings.source_codepage, "utf8");
    EXPECT_TRUE(was_shown(msg(msgid::scan_c_utf8signaturefound)));
}

TEST_F(Scanning, NestedCommentWarnsWithItsLevel) {
    scan("{ a { b } c }");
    // The outer comment is level 1, so the inner brace is reported with level 2.
    EXPECT_TRUE(was_shown(msg(msgid::scan_w_commentlevelfound, {"2"})));
}

TEST_F(Scanning, LineCommentDirectiveWarns) {
    scan("//$R+\nx");
    EXPECT_TRUE(was_shown(msg(msgid::scan_w_compilerswitchesarent)));
}

// nr and args are what msg() builds the expected text from. The character rows pass two arguments,
// the character as shown and its hex code: '}' with $7D, or #1 with $01 for one that cannot be
// printed.
struct FatalCase {
    const char* name;
    std::string source;
    int32_t nr;
    std::vector<std::string> args;
    int32_t line, column;
    const tmodeswitches* mode = nullptr;
};

// The position depends on the kind of error. An illegal character or a string that exceeds its
// line is reported where the token starts: "1e " gives column 1, although the blank at fault is in
// column 3. An unexpected end of file is reported at the last character read, column 4 for "'abc".
TEST_F(Scanning, FatalErrors) {
    const FatalCase cases[] = {
        {"illegal char", "x }", 2002, {"'}'", "$7D"}, 1, 3},
        {"control char", "x\x01", 2002, {"#1", "$01"}, 1, 2},
        {"missing exponent", "1e ", 2002, {"' '", "$20"}, 1, 1},
        {"percent in delphi", "%1", 2002, {"'%'", "$25"}, 1, 1, &delphi_mode_switches},
        {"ampersand in tp", "&7", 2002, {"'&'", "$26"}, 1, 1, &tp_mode_switches},
        {"pipe outside macpas", "a | b", 2002, {"'|'", "$7C"}, 1, 3},
        {"string exceeds line", "\n 'abc\nx", 2001, {}, 2, 2},
        {"string at end of file", "'abc", 2000, {}, 1, 4},
        {"brace comment at end of file", "a\n{ x", 2000, {}, 2, 3},
        {"paren comment at end of file", "(* x", 2000, {}, 1, 4},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        current_settings = initial_settings;
        if (c.mode) set_mode(*c.mode);
        delete current_scanner;
        current_scanner = nullptr;
        shown_lines.clear();
        EXPECT_THROW(scan(c.source), ECompilerAbort);
        // back() on an empty vector is undefined, so the test must stop here if nothing was shown.
        ASSERT_FALSE(shown_lines.empty());
        // The fatal message has to be the last line, with nothing reported after it.
        EXPECT_EQ(shown_lines.back().text, msg(c.nr, c.args));
        EXPECT_EQ(shown_lines.back().line, c.line);
        EXPECT_EQ(shown_lines.back().column, c.column);
    }
}

TEST_F(Scanning, MissingMainFileIsFatal) {
    // Constructing the scanner for an absent file does not fail; the abort comes only when the
    // file is opened.
    current_scanner = new tscannerfile((dir_ / "absent.pas").string());
    EXPECT_THROW(current_scanner->open_first_file(), ECompilerAbort);
    EXPECT_TRUE(was_shown(msg(msgid::scan_f_cantopenfile, {(dir_ / "absent.pas").string()})));
}

TEST_F(Scanning, SwitchStatesAndQuotedArguments) {
    open("x");
    struct Case {
        std::string text;
        bool with_default;
        char state;
        int32_t error;
    };
    // A lone character comes back as it stands even when it is reported, as with 'x'. An unknown
    // word comes back as a blank, and DEFAULT is known only to the reader that allows it, where it
    // gives '*'.
    const Case cases[] = {
        {"+", false, '+', 0},    {" ON", false, '+', 0},      {" OFF", false, '-', 0},
        {"x", false, 'x', 2052}, {" DEFAULT", true, '*', 0},  {" DEFAULT", false, ' ', 2052},
        {"*", true, '*', 0},     {" MAYBE", true, ' ', 2066},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        delete current_scanner;
        current_scanner = nullptr;
        // The brace ends the argument as it would in a real directive.
        std::string file = write("arg.pas", c.text + "}");
        current_scanner = new tscannerfile(file);
        current_scanner->open_first_file();
        shown_lines.clear();
        char s = c.with_default ? current_scanner->read_switch_state_default()
                                : current_scanner->read_switch_state();
        EXPECT_EQ(s, c.state);
        EXPECT_EQ(was_shown(msg(c.error)), c.error != 0);
    }
    delete current_scanner;
    current_scanner = new tscannerfile(write("q.pas", "'a''b' x"));
    current_scanner->open_first_file();
    // The doubled quote becomes one, and reading stops just behind the closing quote. The second
    // call therefore finds a blank instead of a quote and returns an empty string.
    EXPECT_EQ(current_scanner->read_quoted_string(), "a'b");
    EXPECT_EQ(current_char, ' ');
    EXPECT_EQ(current_scanner->read_quoted_string(), "");
}

TEST_F(Scanning, NumberValues) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Values wrap at 32 bits: 4294967295 has all bits set and reads as -1, and one more gives 0. A
    // $ without digits is 0.
    const Case cases[] = {{"123", 123}, {"$FF", 255},       {"%101", 5},      {"&17", 15},
                          {"$", 0},     {"4294967295", -1}, {"4294967296", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        delete current_scanner;
        current_scanner = new tscannerfile(write("n.pas", c.text));
        current_scanner->open_first_file();
        EXPECT_EQ(current_scanner->read_number_value(), c.value);
    }
}

// A comment in the middle vanishes, the one at the line's end leaves its line end, and CR LF
// arrives as a single LF. A slash or parenthesis that opens no comment is passed through, even the
// last character of the file.
TEST_F(Scanning, AsmCharacterSourceSkipsCommentsAndCountsLines) {
    open("x");
    delete current_scanner;
    current_scanner = new tscannerfile(write("asm.pas", "a(*c*)b/x//y\r\nz("));
    current_scanner->open_first_file();
    std::string got;
    got += current_scanner->asm_first_char();
    // Six more calls after the first make the seven characters of the expected text.
    for (int i = 0; i < 6; ++i)
        got += current_scanner->asm_next_char();
    EXPECT_EQ(got, "ab/x\nz(");
    EXPECT_EQ(current_scanner->current_line, 2);
}

} // namespace
} // namespace kqc::test
