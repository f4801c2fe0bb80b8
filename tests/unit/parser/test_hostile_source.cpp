// Tests of the scanner and preprocessor against hostile source text: conditional expressions
// nested without end, include directives in the last bytes of a file, macros that name
// themselves after their first token or double at each level, macros in a row that expand to
// no token, and text left behind an IF expression. Each input used to crash the compiler,
// loop without end or be misread without a word.
#include <string>
#include <vector>

#include "parser/scanexpr.h"
#include "parser/scanner.h"
#include "scan_harness.h"

namespace kqc::test {
namespace {

class HostileSource : public ScannerTest {
  protected:
    void SetUp() override {
        ScannerTest::SetUp();
        status.max_errors = 1000;
    }
    /// Scans `source` (main.pas, in `mode`, macros on); true when it ended in an abort. The
    /// scan stops after `max_tokens`, so a text that goes on without end shows as that many.
    bool scan_to_end(const std::string& source, std::vector<Tok>& tokens,
                     const tmodeswitches& mode = zvk_mode_switches,
                     std::size_t max_tokens = 100000) {
        set_mode(mode);
        current_settings.module_switches.include(cs_support_macro);
        tokens.clear();
        try {
            open(source);
            while (token != _EOF && tokens.size() < max_tokens) {
                tokens.push_back(current());
                current_scanner->read_token(true);
            }
        } catch (const ECompilerAbort&) {
            return true;
        }
        return false;
    }
    static std::string repeated(const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += s;
        return r;
    }
};

// Each level of nesting was a host stack frame: 10000 parentheses or 20000 NOTs overflowed the
// stack. The nesting limit holds for every kind of factor and is exactly the limit.
TEST_F(HostileSource, ConditionalNestingIsBounded) {
    const int n = max_cond_expr_nesting;
    struct Case {
        const char* what;
        std::string expression;
        bool too_deep;
    };
    const Case cases[] = {
        {"10000 parentheses", repeated("(", 10000) + "1" + repeated(")", 10000), true},
        {"20000 NOTs", repeated("not ", 20000) + "1", true},
        {"NOT and parentheses in turn", repeated("not (", 10000) + "1" + repeated(")", 10000),
         true},
        {"parentheses to the limit", repeated("(", n - 1) + "1" + repeated(")", n - 1), false},
        {"one beyond the limit", repeated("(", n) + "1" + repeated(")", n), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        std::vector<Tok> tokens;
        const bool aborted = scan_to_end("{$IF " + c.expression + "}a{$ENDIF}b", tokens);
        EXPECT_EQ(aborted, c.too_deep);
        EXPECT_EQ(was_shown(msg(msgid::scan_f_conditionalnestedtoodeep, {std::to_string(n)})),
                  c.too_deep);
        if (!c.too_deep) {
            EXPECT_EQ(tokens.size(), 2u);
        }
    }
}

// Text the expression grammar does not take is the syntax error 2018, unless the expression
// reported an error of its own; the branch follows the value computed. A (*$IF ...*) ends at
// its "*)", which once was read as part of the comment, so the directive ran on to the next
// "*)" and swallowed the ENDIF.
TEST_F(HostileSource, TextLeftBehindAnIfExpression) {
    struct Case {
        const char* source;
        std::vector<std::string> words;
        bool syntax_error;
        int32_t errors;
    };
    const Case cases[] = {
        {"{$IF 1 + 1 = 3}a{$ENDIF}b", {"A", "B"}, true, 1},
        {"{$DEFINE D}{$IF defined(D) junk}a{$ENDIF}b", {"A", "B"}, true, 1},
        {"{$IF 1 = 1 = 0}a{$ENDIF}b", {"A", "B"}, true, 1},
        {"{$IF 1 = 1 AND 2 = 2}a{$ENDIF}b", {"A", "B"}, false, 1},
        {"{$IF (1 = 1) AND (2 = 2)}a{$ENDIF}b", {"A", "B"}, false, 0},
        {"(*$IF 1 = 1*)a(*$ENDIF*)b", {"A", "B"}, false, 0},
        {"(*$IF 0*)a(*$ENDIF*)b", {"B"}, false, 0},
        {"(*$IF 1 * 3*)a(*$ENDIF*)b", {"A", "B"}, true, 1},
        {"{$IF 1}{$ELSEIF 2 2}a{$ENDIF}b", {"B"}, false, 0},
        {"{$IF 0}{$ELSEIF 1 1}a{$ENDIF}b", {"A", "B"}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        restart();
        std::vector<Tok> tokens;
        ASSERT_FALSE(scan_to_end(c.source, tokens));
        std::vector<std::string> words;
        for (const Tok& t : tokens)
            words.push_back(t.pattern);
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(was_shown(msg(msgid::scan_e_syntaxerrorwhileparsing)), c.syntax_error);
        EXPECT_EQ(error_count(), c.errors);
    }
    restart();
    std::vector<Tok> tokens;
    ASSERT_FALSE(scan_to_end("{$SETC X := 1 2}", tokens, macpas_mode_switches));
    EXPECT_TRUE(was_shown(msg(msgid::scan_e_syntaxerrorwhileparsing)));
}

// An include directive in the last bytes of a file left that file before the new one was
// pushed, so the new one did not count: a file including itself at its end never ended, and a
// chain of such files passed the limit. The depth now counts from the file that holds the
// directive.
TEST_F(HostileSource, IncludeAtTheEndOfAFileCounts) {
    // s.inc includes itself; c1 .. c30 each end in the directive for the next one. All are
    // written first: the directory cache reads the directory once.
    write("s.inc", "s{$I s.inc}");
    for (int i = 1; i <= 30; ++i)
        write("c" + std::to_string(i) + ".inc",
              i < 30 ? "x{$I c" + std::to_string(i + 1) + ".inc}" : "last");
    // Each file gives a token: without the limit the first would go on past any guard.
    std::vector<Tok> tokens;
    EXPECT_TRUE(scan_to_end("program s;{$I s.inc}", tokens, zvk_mode_switches, 100));
    EXPECT_EQ(shown_lines.back().text, msg(msgid::scan_f_includingincludefiles));
    restart();
    EXPECT_TRUE(scan_to_end("{$I c1.inc}", tokens, zvk_mode_switches, 100));
    EXPECT_EQ(shown_lines.back().text, msg(msgid::scan_f_includingincludefiles));
    // Sixteen levels are allowed however the files end.
    restart();
    ASSERT_FALSE(scan_to_end("{$I c15.inc}", tokens, zvk_mode_switches, 100));
    EXPECT_EQ(tokens.size(), 16u);
    EXPECT_EQ(tokens.back().pattern, "LAST");
}

// An expansion lasts until the expansion of its last token is done: a macro naming itself
// after its first token expanded without end, one that doubles (X:=X X) repeated warning 2030
// for ever. Now the depth limit ends each with one warning, and the bound on the text one use
// expands to stops exponential growth with the fatal 2029.
TEST_F(HostileSource, SelfReferringMacrosEnd) {
    struct Case {
        const char* what;
        std::string source;
        tmodeswitches mode;
        bool aborted;
        std::size_t tokens; ///< when not aborted
        int warnings;       ///< of 2030
    };
    const Case cases[] = {
        // Sixteen expansions, each giving its first token, then the name stays.
        {"name after the first token", "{$DEFINE X:=a X}X", zvk_mode_switches, false, 17, 1},
        {"through another macro", "{$DEFINE P:=q R}{$DEFINE R:=s P}P", zvk_mode_switches, false, 17,
         1},
        // DEFINEC takes its value right after the blanks: X stands for ":=X".
        {"macpas DEFINEC", "{$DEFINEC X:=X}X", macpas_mode_switches, false, 17, 1},
        {"doubling", "{$DEFINE X:=X X}X", zvk_mode_switches, true, 0, 1},
        // A comment in the text makes each expansion long: the bound is met after some 60.
        {"doubling with a long text", "{$DEFINE X:=X X {" + std::string(1000, 'p') + "}}X",
         zvk_mode_switches, true, 0, 1},
        // A wide text that stays below the bound expands whole.
        {"wide but bounded", "{$DEFINE W:=" + repeated("v ", 8000) + "}W", zvk_mode_switches, false,
         8000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        std::vector<Tok> tokens;
        EXPECT_EQ(scan_to_end(c.source, tokens, c.mode), c.aborted);
        EXPECT_EQ(times_shown(msg(msgid::scan_w_expandingofmacrosexceeds)), c.warnings);
        if (c.aborted) {
            EXPECT_EQ(shown_lines.back().text, msg(msgid::scan_f_macrobufferoverflow));
        } else {
            EXPECT_EQ(tokens.size(), c.tokens);
        }
    }
}

// A macro whose text is an include directive, used at the end of the file it includes: the
// include counts from the file the macro name stood in, so the chain ends at the depth limit.
TEST_F(HostileSource, IncludeThroughAMacroAtTheEndOfAFile) {
    write("m.inc", "M");
    std::vector<Tok> tokens;
    EXPECT_TRUE(scan_to_end("{$DEFINE M:={$I m.inc}}M", tokens, zvk_mode_switches, 100));
    EXPECT_EQ(shown_lines.back().text, msg(msgid::scan_f_includingincludefiles));
}

// A use of a macro whose text gives no token scanned the next token inside that expansion, so
// the uses that followed counted as nested in it: after sixteen, the rest met the depth limit
// and stayed identifiers. Each use now ends before the next is read.
TEST_F(HostileSource, ExpansionsInARowAreNotNested) {
    std::vector<Tok> tokens;
    // The text is a comment: no token, but an expansion all the same.
    ASSERT_FALSE(scan_to_end("{$DEFINE E:={}}" + repeated("E ", 1000) + "z", tokens));
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].pattern, "Z");
    EXPECT_EQ(times_shown(msg(msgid::scan_w_expandingofmacrosexceeds)), 0);
}

} // namespace
} // namespace kqc::test
