// Tests of the preprocessor: conditionals with their else-if rules and skipped text, symbols
// and macros with the expansion limit, include files with their search, nesting limit and
// %NAME% values, switch chains, IFOPT, and the positions of directive messages.
#include <cstdlib>

#include "parser/scanner.h"
#include "scan_harness.h"

namespace kqc::test {
namespace {

// Only the token texts are compared through words(); the tests that also check kind, line or
// column call scan() themselves.
class Preprocessor : public ScannerTest {
  protected:
    /// The patterns of every token of `source`.
    std::vector<std::string> words(const std::string& source) {
        // A fatal message leaves as ECompilerAbort before the list is returned, so the tests of
        // fatal input check the shown messages instead of tokens.
        std::vector<std::string> r;
        for (const Tok& k : scan(source))
            r.push_back(k.pattern);
        return r;
    }
};

using Words = std::vector<std::string>;

struct CondCase {
    const char* name;
    std::string source;
    Words expected;
    // The exact number of errors for this row alone. The tokens are compared too, so a row with an
    // error also fixes how scanning goes on after it.
    int32_t errors;
};

TEST_F(Preprocessor, Conditionals) {
    // Identifiers come back in upper case, hence A1 for a1. In the first row A is defined and B is
    // not: a1 is read, the inner else gives b2, and the outer else with a2 is skipped.
    const CondCase cases[] = {
        {"nested with else",
         "{$DEFINE A}{$IFDEF A}a1{$IFDEF B}b1{$ELSE}b2{$ENDIF}{$ELSE}a2{$ENDIF}",
         {"A1", "B2"},
         0},
        {"ifndef", "{$IFNDEF NOTDEF}x{$ELSE}y{$ENDIF}", {"X"}, 0},
        {"first branch taken, else-if not evaluated",
         "{$IF 1=1}a{$ELSEIF UNDEFINEDNAME}b{$ELSE}c{$ENDIF}",
         {"A"},
         0},
        {"else-if taken", "{$IF 1=2}a{$ELSEIF 2=2}b{$ELSEIF 3=3}c{$ELSE}d{$ENDIF}", {"B"}, 0},
        {"else after no branch", "{$IF 1=2}a{$ELSEIF 1=3}b{$ELSE}c{$ENDIF}", {"C"}, 0},
        {"undefine", "{$DEFINE A}{$UNDEF A}{$IFDEF A}x{$ENDIF}y", {"Y"}, 0},
        {"ifend", "{$IF 0=1}x{$IFEND}y", {"Y"}, 0},
        {"nested in rejected text opens a rejected level",
         "{$IFDEF NO}{$IFDEF X}a{$ELSE}b{$ENDIF}c{$ENDIF}d",
         {"D"},
         0},
        {"skipped text with quotes and comment openers",
         "{$IFDEF NO} '{$ENDIF}' // {$ENDIF}\n(* {$ENDIF} *) { {$ENDIF} } {$I missing.inc}"
         " {$LIBPREFIX} {$ERROR x} {$FATAL y} {$ENDIF}ok",
         {"OK"},
         0},
        {"paren-star directive ends skipping", "{$IFDEF NO}x(*$ENDIF*)y", {"Y"}, 0},
        // Evaluated, 'A' would be fatal.
        {"condition in rejected text is not evaluated",
         "{$IFDEF NO}{$IF 'A'}a{$ENDIF}{$ENDIF}b",
         {"B"},
         0},
        {"else-if under a rejected level stays rejected",
         "{$IFDEF NO}{$IF 0=1}a{$ELSEIF 1=1}b{$ELSE}c{$ENDIF}{$ENDIF}d",
         {"D"},
         0},
        {"non-Boolean condition is an error taken by its value", "{$IF 5}a{$ENDIF}", {"A"}, 1},
        {"string in skipped text ends at the line end", "{$IFDEF NO}'abc\n{$ENDIF}z", {"Z"}, 0},
        {"second else", "{$IFDEF A}{$ELSE}{$ELSE}{$ENDIF}", {}, 1},
        {"else-if of an ifdef", "{$IFDEF A}x{$ELSEIF B}y{$ENDIF}", {}, 1},
        {"endif without if", "{$ENDIF}x", {"X"}, 1},
        {"ifdef without name", "{$IFDEF}x{$ENDIF}", {}, 1},
    };
    for (const CondCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh scanner and error count: with a carried-over count, the row after
        // the non-Boolean condition would see 1 instead of 0.
        restart();
        EXPECT_EQ(words(c.source), c.expected);
        EXPECT_EQ(error_count(), c.errors);
    }
}

TEST_F(Preprocessor, OpenConditionalsAreReportedAtTheEnd) {
    // X is undefined, so the text is accepted and the missing endif is a plain error: the scan
    // still returns its token.
    EXPECT_EQ(words("{$IFNDEF X}\na"), Words{"A"});
    EXPECT_TRUE(
        was_shown(msg(msgid::scan_e_endifexpectedfordefined, {"$IFNDEF", "X", "main.pas", "1"})));
    restart();
    // Inside rejected text the end of file is fatal.
    EXPECT_THROW(words("\n{$IFDEF X}\na"), ECompilerAbort);
    EXPECT_TRUE(
        was_shown(msg(msgid::scan_e_endifexpectedfordefined, {"$IFDEF", "X", "main.pas", "2"})));
    // The open conditional is reported first and the fatal message last.
    EXPECT_EQ(shown_lines.back().text, msg(msgid::scan_f_unexpectedendoffile));
}

TEST_F(Preprocessor, UnknownDirectiveIsReportedOncePerScannerAtItsPosition) {
    // The two directives differ in their text but share the name $FOO, and the name alone decides
    // whether the warning was already given.
    words("x\n  {$FOO}{$FOO bar}");
    EXPECT_EQ(times_shown(msg(msgid::scan_w_illegalcompilerdirective, {"$FOO"})), 1);
    for (const Shown& s : shown_lines)
        if (s.text == msg(msgid::scan_w_illegalcompilerdirective, {"$FOO"})) {
            EXPECT_EQ(s.line, 2);
            // Two blanks and the brace fill columns 1 to 3, so column 4 is that of the '$'.
            EXPECT_EQ(s.column, 4);
        }
    restart();
    // A blank right after the '$' leaves an empty name, which is reported as a bad switch and not
    // as an unknown directive.
    words("{$ R+}");
    EXPECT_TRUE(was_shown(msg(msgid::scan_w_illegalcompilerswitch, {"$"})));
}

TEST_F(Preprocessor, SwitchChains) {
    words("{$R+,Q+} x");
    EXPECT_TRUE(current_settings.local_switches.contains(cs_check_range));
    EXPECT_TRUE(current_settings.local_switches.contains(cs_check_overflow));
    restart();
    // Without this copy, an overflow switch still set by the chain above could satisfy the next
    // check even if the '$' form did nothing.
    current_settings = initial_settings;
    words("{$R+,$Q+} x");
    EXPECT_TRUE(current_settings.local_switches.contains(cs_check_overflow));
    restart();
    current_settings = initial_settings;
    // The mode has to be set after the settings are copied, because the copy replaces the mode
    // switches as well.
    set_mode(delphi_mode_switches);
    // Without the zvk dialect a '$' after the comma ends the chain silently.
    words("{$R+,$Q+} x");
    // What stands before the comma has already taken effect when the chain ends; only the rest is
    // dropped.
    EXPECT_TRUE(current_settings.local_switches.contains(cs_check_range));
    EXPECT_FALSE(current_settings.local_switches.contains(cs_check_overflow));
    EXPECT_FALSE(was_shown(msg(msgid::scan_w_illegalcompilerdirective, {"$$"})));
    restart();
    current_settings = initial_settings;
    // In the zvk dialect a '$' followed by no name is reported.
    words("{$R+,$ } x");
    EXPECT_TRUE(was_shown(msg(msgid::scan_w_illegalcompilerdirective, {"$ "})));
}

TEST_F(Preprocessor, UnknownNamesDoNotSilenceSwitches) {
    // {$Q} is an unknown directive; the switch {$Q+} after it still applies.
    words("{$Q}{$Q}{$Q+} x");
    EXPECT_TRUE(current_settings.local_switches.contains(cs_check_overflow));
    EXPECT_EQ(times_shown(msg(msgid::scan_w_illegalcompilerdirective, {"$Q"})), 1);
    restart();
    // An unknown name behind a switch chain is reported once as well.
    words("{$R+,FOO}{$R-,FOO} x");
    // The first chain turns the switch on and the second turns it off. A false value here shows
    // that the second chain was applied although the warning for its unknown tail was suppressed.
    EXPECT_FALSE(current_settings.local_switches.contains(cs_check_range));
    EXPECT_EQ(times_shown(msg(msgid::scan_w_illegalcompilerdirective, {"$FOO"})), 1);
}

TEST_F(Preprocessor, IfOptReadsTheSwitchesInForce) {
    // The condition compares with the state at that point of the text: R+ was set just before, so
    // a is read and the R- branch with c is skipped.
    EXPECT_EQ(words("{$R+} x {$IFOPT R+}a{$ELSE}b{$ENDIF}{$IFOPT R-}c{$ENDIF}"), (Words{"X", "A"}));
    restart();
    // Only a one-letter switch is valid here; RR draws a warning and the condition counts as
    // false, so just b remains.
    EXPECT_EQ(words("{$IFOPT RR+}a{$ENDIF}b"), Words{"B"});
    EXPECT_TRUE(was_shown(msg(msgid::scan_w_illegalcompilerswitch, {"RR"})));
}

struct MacroCase {
    const char* name;
    std::string source;
    Words expected;
};

TEST_F(Preprocessor, MacroExpansion) {
    // A value is kept as text and resolved when it is used. In the last row A is defined as "B c"
    // before B exists, and still expands to d and c.
    const MacroCase cases[] = {
        {"tokens of the value", "{$DEFINE X:=1+} X 2", {"1", "+", "2"}},
        {"blanks after := skipped, braces kept", "{$DEFINE X := a {b} c} X", {"A", "C"}},
        {"a defined symbol without value stays", "{$DEFINE X} X", {"X"}},
        {"macro inside a macro", "{$DEFINE A:=B c}{$DEFINE B:=d} A", {"D", "C"}},
    };
    for (const MacroCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        current_settings = initial_settings;
        // Macro support must be switched on after the settings are copied, or the copy would turn
        // it off again.
        current_settings.module_switches.include(cs_support_macro);
        std::vector<std::string> got;
        // The plus sign is recognised by its token kind, so the comparison does not depend on the
        // pattern an operator token carries.
        for (const Tok& k : scan(c.source))
            got.push_back(k.token == _PLUS ? "+" : k.pattern);
        EXPECT_EQ(got, c.expected);
    }
}

// A macro's tokens carry the line of its definition; the text after it keeps its own position,
// also when the macro ends a buffer.
TEST_F(Preprocessor, MacroTokenPositions) {
    current_settings.module_switches.include(cs_support_macro);
    std::vector<Tok> got = scan("{$DEFINE X:=a\nb}\n\n  X y");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Tok{_ID, "A"}));
    EXPECT_EQ(got[0].line, 1);
    EXPECT_EQ(got[1].line, 2);
    EXPECT_EQ(got[2], (Tok{_ID, "Y"}));
    EXPECT_EQ(got[2].line, 4);
    EXPECT_EQ(got[2].column, 5);
    restart();
    // The macro name is the first buffer's last byte; ';' opens the next buffer.
    std::string head = "{$DEFINE M:=1}";
    // The head and the blanks fill input_buffer_size - 2 columns, so M stands in column
    // input_buffer_size - 1, the semicolon in the next one and q in the one after. A position lost
    // while the buffer is refilled would show in those two columns.
    std::string pad(static_cast<std::size_t>(input_buffer_size - 2) - head.size(), ' ');
    got = scan(head + pad + "M;q");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Tok{_INTCONST, "1"}));
    EXPECT_EQ(got[1].token, _SEMICOLON);
    EXPECT_EQ(got[1].column, input_buffer_size);
    EXPECT_EQ(got[2], (Tok{_ID, "Q"}));
    EXPECT_EQ(got[2].column, input_buffer_size + 1);
}

TEST_F(Preprocessor, UndefineShadowsAnotherTable) {
    auto* pre = new tmacro("PRE");
    pre->defined = true;
    predefined_macros->insert(pre, false);
    // The undefine hides PRE for the rest of this scan: a is read before it, and b is skipped
    // after it.
    EXPECT_EQ(words("{$IFDEF PRE}a{$ENDIF}{$UNDEF PRE}{$IFDEF PRE}b{$ENDIF}c"), (Words{"A", "C"}));
    // The entry in the predefined table must stay untouched, as the undefinition is recorded apart
    // from it.
    EXPECT_TRUE(pre->defined);
}

TEST_F(Preprocessor, MacroValueAndItsLimits) {
    current_settings.module_switches.include(cs_support_macro);
    words("{$DEFINE X := a {b}\n c}");
    tmacro* m = lookup_macro("X");
    // An assertion and not an expectation, since the next line dereferences the pointer.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->text, "a {b}\n c");
    restart();
    // The macro expands to its own name, so expansion would never end. At the limit the name is
    // delivered as an ordinary identifier, with a single warning.
    EXPECT_EQ(words("{$define m:=m} m"), Words{"M"});
    EXPECT_EQ(times_shown(msg(msgid::scan_w_expandingofmacrosexceeds)), 1);
    restart();
    words("{$DEFINE begin:=x}");
    EXPECT_TRUE(was_shown(msg(msgid::scan_e_keywordredefinedas)));
    restart();
    // The longest value allowed is max_macro_length - 1 characters; one more, as tested below, is
    // fatal.
    words("{$DEFINE L:=" + std::string(max_macro_length - 1, 'a') + "}");
    EXPECT_EQ(error_count(), 0);
    restart();
    EXPECT_THROW(words("{$DEFINE L:=" + std::string(max_macro_length, 'a') + "}"), ECompilerAbort);
    EXPECT_TRUE(was_shown(msg(msgid::scan_f_macrobufferoverflow)));
    restart();
    current_settings.module_switches.exclude(cs_support_macro);
    words("{$DEFINE Y:=1}");
    EXPECT_TRUE(was_shown(msg(msgid::scan_w_macrosupporthasbeen)));
}

TEST_F(Preprocessor, CompileTimeVariables) {
    set_mode(macpas_mode_switches);
    // Both := and = assign. In the last directive the first = assigns and the second compares, so
    // C gets the result of 1 = 2. Boolean results are stored as the words TRUE and FALSE.
    words("{$SETC N := 3}{$SETC B := 1 = 1}{$SETC C = 1 = 2}");
    ASSERT_NE(lookup_macro("N"), nullptr);
    EXPECT_EQ(lookup_macro("N")->text, "3");
    EXPECT_TRUE(lookup_macro("N")->is_compiler_var);
    EXPECT_EQ(lookup_macro("B")->text, "TRUE");
    EXPECT_EQ(lookup_macro("C")->text, "FALSE");
    restart();
    words("{$SETC D 3}");
    EXPECT_TRUE(was_shown(msg(msgid::scan_e_syntaxerrorwhileparsing)));
    restart();
    // ABC is not defined and counts as a string, a type these variables do not accept.
    words("{$SETC S := ABC}");
    EXPECT_TRUE(was_shown(
        msg(msgid::scan_e_compiletimeexpression, {"BOOLEAN or INTEGER", "STRING", "SETC"})));
}

TEST_F(Preprocessor, IncludeSearchAndPositions) {
    // Both a.inc and a.pp exist, so the name without an extension shows that .inc is tried before
    // .pp.
    write("a.inc", "fromInc\n  second");
    write("a.pp", "fromPp");
    write("sub/b.txt", "fromTxt");
    std::vector<Tok> got = scan("{$I a} after\n{$INCLUDE sub/b.txt} last");
    std::vector<std::string> w;
    for (const Tok& k : got)
        w.push_back(k.pattern);
    EXPECT_EQ(w, (Words{"FROMINC", "SECOND", "AFTER", "FROMTXT", "LAST"}));
    EXPECT_EQ(got[1].line, 2);
    EXPECT_EQ(got[1].column, 3);
    EXPECT_EQ(got[2].line, 1);
    // The directive takes columns 1 to 6 and a blank column 7: after the include, positions
    // continue in the including file as if nothing had been inserted.
    EXPECT_EQ(got[2].column, 8);
    EXPECT_EQ(got[4].line, 2);
    EXPECT_EQ(got[4].column, 22);
    EXPECT_TRUE(was_shown(msg(msgid::scan_tl_backin, {"main.pas"})));
}

TEST_F(Preprocessor, IncludeEndsAtItsEndOfFileByte) {
    // The byte 1A ends the included file, so y is not read and scanning goes on with w. The C++
    // escape stops before y, which is no hexadecimal digit.
    write("z.inc", "x\x1Ay");
    EXPECT_EQ(words("{$I z.inc} w"), (Words{"X", "W"}));
}

TEST_F(Preprocessor, MissingIncludeFile) {
    // A decoy: a name that already has an extension must not get .inc appended, so this file must
    // not be found.
    write("a.txt.inc", "no");
    EXPECT_THROW(words("x\n {$I a.txt}"), ECompilerAbort);
    EXPECT_EQ(shown_lines.back().text, msg(msgid::scan_f_cantopenincludefile, {"a.txt"}));
    EXPECT_EQ(shown_lines.back().line, 2);
}

TEST_F(Preprocessor, IncludeNestingLimit) {
    // nK.inc includes n(K+1).inc up to n17.inc; the text behind each directive keeps the
    // including file open meanwhile.
    const int last = max_include_nesting + 1;
    for (int i = 1; i <= last; ++i)
        write("n" + std::to_string(i) + ".inc",
              i < last ? "{$I n" + std::to_string(i + 1) + ".inc}\n" : "deep");
    // From n2 to n17 exactly max_include_nesting files are open at once, which is still allowed;
    // starting from n1 adds the one that is too many.
    EXPECT_EQ(words("{$I n2.inc} top"), (Words{"DEEP", "TOP"}));
    restart();
    EXPECT_THROW(words("{$I n1.inc} top"), ECompilerAbort);
    EXPECT_EQ(shown_lines.back().text, msg(msgid::scan_f_includingincludefiles));
}

TEST_F(Preprocessor, IncludedValues) {
    ::setenv("KQC_SCAN_QUOTED", "it's", 1);
    ::setenv("KQC_SCAN_QUOTES", std::string(300, '\'').c_str(), 1);
    ::unsetenv("KQC_NO_SUCH_VAR");
    std::vector<Tok> got =
        scan("\n\n{$I %LINE%} {$I %KQC_NO_SUCH_VAR%} {$I %kqc_scan_quoted%} {$I %ZVKDATE%}"
             " {$I %KQC_SCAN_QUOTES%} {$I %FILE%}");
    ASSERT_EQ(got.size(), 6u);
    // The last value is checked to show that the token after the shortened one is read intact.
    EXPECT_EQ(got[5], (Tok{_CSTRING, "main.pas"}));
    // A value of one character arrives as a character constant, not as a string.
    EXPECT_EQ(got[0], (Tok{_CCHAR, "3"}));
    EXPECT_EQ(got[1], (Tok{_CSTRING, ""}));
    // The variable is named in lower case in the source but set in upper case, so the lookup uses
    // the upper-case name. The quote inside the value survives.
    EXPECT_EQ(got[2], (Tok{_CSTRING, "it's"}));
    EXPECT_EQ(got[3], (Tok{_CSTRING, "2006/12/15"}));
    // 253 characters between the quotes hold 126 doubled quotes.
    EXPECT_EQ(got[4], (Tok{_CSTRING, std::string(126, '\'')}));
    EXPECT_EQ(got[0].line, 3);
    EXPECT_TRUE(was_shown(msg(msgid::scan_w_includeenvironment, {"KQC_NO_SUCH_VAR"})));
    ::unsetenv("KQC_SCAN_QUOTED");
    ::unsetenv("KQC_SCAN_QUOTES");
}

TEST_F(Preprocessor, FileNameDirectives) {
    // The name must be quoted; the message gives the expected quote and the text found in its
    // place.
    EXPECT_THROW(words("{$LIBPREFIX x}"), ECompilerAbort);
    EXPECT_EQ(shown_lines.back().text, msg(msgid::scan_f_syntaxerrorexpected, {"'", "x"}));
    restart();
    words("{$LIBSUFFIX '7'}");
    ASSERT_TRUE(output_suffix.has_value());
    EXPECT_EQ(*output_suffix, "7");
    // Cleared so that the values do not outlive this test.
    output_suffix.reset();
    output_prefix.reset();
}

} // namespace
} // namespace kqc::test
