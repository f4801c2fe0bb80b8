// Tests of the conditional-expression evaluator through {$IF}: values, types, short-circuits,
// macros and the precedence that puts comparisons below AND and OR.
#include "parser/scanexpr.h"

#include "parser/modes.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "tests/unit/parser/directive_scan.h"

namespace kqc {
namespace {

using test::DirectiveScan;

// The tables depend on each scan starting with no lines shown: outcome() and check_cases() search
// the lines left by the latest scan, so a leftover "User defined: yes" would decide a following
// "no" row, and a leftover error would fail a row that wants silence.
class CondExpr : public DirectiveScan {
  protected:
    /// Scans `prefix` and then {$IF expr}; "yes", "no", or "" when neither branch was reached.
    std::string outcome(const std::string& expr, const std::string& prefix = "") {
        // Each branch holds an {$INFO} with its own text, so the message shown tells which branch
        // was taken.
        scan(prefix + "{$IF " + expr + "}{$INFO yes}{$ELSE}{$INFO no}{$ENDIF}");
        if (shown("User defined: yes")) return "yes";
        if (shown("User defined: no")) return "no";
        return "";
    }

    struct Case {
        const char* prefix;
        const char* expr;
        const char* outcome;
        const char* message; ///< part of a line that must be shown; "" for no error or warning
    };

    // Rows use EXPECT, so a failing one does not stop the rest. The prefix and expression are
    // printed because the failing line is the same for every row.
    void check_cases(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            std::string what = std::string(c.prefix) + c.expr + "\n";
            // This has to come first: it runs the scan whose lines the two checks below search.
            EXPECT_EQ(outcome(c.expr, c.prefix), c.outcome) << what << all_lines();
            // A row with a message does not rule out further errors; only a row with "" demands
            // that no error or warning was shown.
            if (*c.message)
                EXPECT_TRUE(shown(c.message)) << what << all_lines();
            else
                EXPECT_FALSE(shown("Error") || shown("Warning")) << what << all_lines();
        }
    }
};

// Operands that are both numbers compare by value: 3 > 10 is "no", while as texts "3" would sort
// after "10". In 1.5 = 15 the left side counts as text and the right as an integer, hence the type
// error.
TEST_F(CondExpr, ValuesAndOperators) {
    // The radix rows work out as $10 = 1*16, %101 = 4 + 1 and &17 = 1*8 + 7. The set rows show
    // that commas between elements may be left out and that an empty set contains nothing.
    check_cases({
        {"{$DEFINE A}", "DEFINED(A) AND NOT DEFINED(B)", "yes", ""},
        {"", "DEFINED(A) OR DEFINED(B)", "no", ""},
        {"", "3 > 10", "no", ""},
        {"", "10 >= 10", "yes", ""},
        {"", "ABC < ABD", "yes", ""},
        {"", "$10 = 16", "yes", ""},
        {"", "%101 = 5", "yes", ""},
        {"", "&17 = 15", "yes", ""},
        {"", "1.5 = 15", "no", "Wanted STRING but got INTEGER at ="},
        {"", "abc = ABC", "yes", ""},
        {"", "2 IN [1,2,3]", "yes", ""},
        {"", "4 IN [1,2,3]", "no", ""},
        {"", "2 IN [1 2 3]", "yes", ""},
        {"", "1 IN []", "no", ""},
        {"", "(1 = 1) AND (2 = 2)", "yes", ""},
        {"", "NOT (1 = 2)", "yes", ""},
        {"", "1", "yes", ""},
        {"", "0", "no", ""},
    });
}

// An error does not stop the choice of a branch: "(1 = 1" reports the open parenthesis and still
// yields "yes". The texts also show that 1 counts as BOOLEAN or INTEGER at once, while 2 is
// INTEGER only.
TEST_F(CondExpr, TypeAndSyntaxErrors) {
    check_cases({
        {"", "2 IN 3", "no", "Compile time expression: Wanted SET but got INTEGER at IN"},
        {"", "[1] IN [1]", "no", "Wanted BOOLEAN or INTEGER or STRING but got SET at IN"},
        {"", "NOT 2", "no", "Wanted BOOLEAN but got INTEGER at NOT"},
        {"", "ABC = 1", "no", "Wanted STRING but got BOOLEAN or INTEGER at ="},
        {"", "(1 = 1", "yes", "Syntax error while parsing a conditional compiling expression"},
        {"", "DEFINED A", "no", "Error: Evaluating a conditional compiling expression"},
        {"", "SIZEOF X", "no", "Syntax error while parsing a conditional compiling expression"},
        {"", ")", "no", "Error: Evaluating a conditional compiling expression"},
    });
}

// Comparisons bind loosest: 1 = 1 AND 2 = 2 is 1 = (1 AND 2), and the AND wants Booleans.
TEST_F(CondExpr, ComparisonsBindLooserThanAndAndOr) {
    // The result is ignored, as only the message matters. The operand at fault is 2, since 1 may
    // stand for a Boolean.
    outcome("1 = 1 AND 2 = 2");
    EXPECT_TRUE(shown("Error: Compile time expression: Wanted BOOLEAN but got INTEGER at AND"))
        << all_lines();
    // Both rows would come out the other way if comparisons bound tighter: (0 = 0) AND 0 is "no",
    // and 1 OR (0 = 0) is "yes".
    EXPECT_EQ(outcome("0 = 0 AND 0"), "yes") << all_lines(); // 0 = (0 AND 0)
    EXPECT_EQ(outcome("1 OR 0 = 0"), "no") << all_lines();   // (1 OR 0) = 0
}

TEST_F(CondExpr, RightOperandOfADecidedOrIsNotEvaluated) {
    // The comparison applies to the whole disjunction: (1 OR SIZEOF(NOSUCH)) > 0.
    EXPECT_EQ(outcome("1 OR SIZEOF(NOSUCH) > 0"), "yes") << all_lines();
    EXPECT_FALSE(shown("Identifier not found")) << all_lines();
    // Evaluated, the unknown name would be a text where AND wants a Boolean, so the silence shows
    // that the right operand is not type-checked either.
    EXPECT_EQ(outcome("0 AND UNDEFINEDNAME"), "no") << all_lines();
    EXPECT_FALSE(shown("Error")) << all_lines();
    // Evaluated, the unknown name is reported.
    outcome("SIZEOF(NOSUCH) > 0");
    // This is the control for the check above that the message is absent: if its wording changed,
    // that check would pass for the wrong reason.
    EXPECT_TRUE(shown("Error: Identifier not found \"NOSUCH\"")) << all_lines();
}

// Macro values are resolved on use, not on definition: X:=Y works although Y is defined later, and
// X leads through Y to 0. The macro that names itself is stopped by the depth limit, after which M
// = M compares as equal.
TEST_F(CondExpr, MacroValues) {
    check_cases({
        {"{$MACRO ON}{$DEFINE X:=1}", "X", "yes", ""},
        {"{$MACRO ON}{$DEFINE X:=Y}{$DEFINE Y:=0}", "X", "no", ""},
        {"{$MACRO ON}{$DEFINE X:=abc}", "X = ABC", "yes", ""},
        {"{$DEFINE E}", "E = 1", "no",
         "Error: Macro or compile time variable \"E\" does not have any value"},
        {"{$MACRO ON}{$DEFINE M:=M}", "M = M", "yes",
         "Warning: Expanding of macros exceeds a depth of 16."},
    });
}

// DEFINED and UNDEFINED take a bare name here. The x after {$R+} is needed because a local switch
// changes only with the next token. An undefined name is an error, yet it still takes part in the
// comparison as text.
TEST_F(CondExpr, MacPasWords) {
    set_compile_mode_by_name("MACPAS", true);
    check_cases({
        {"", "TRUE", "yes", ""},
        {"", "FALSE OR TRUE", "yes", ""},
        {"", "UNDEFINED NOSUCH", "yes", ""},
        {"{$DEFINEC D 1}", "UNDEFINED D", "no", ""},
        {"{$DEFINEC D 1}", "DEFINED D", "yes", ""},
        {"{$SETC T := TRUE}", "T", "yes", ""},
        {"{$R+} x ", "OPTION(R)", "yes", ""},
        {"{$R-} x ", "OPTION(R)", "no", ""},
        {"", "ABC < ABD", "yes", "Error: Compile time variable or macro \"ABC\" is not defined."},
    });
}

TEST_F(CondExpr, TrueIsAnOrdinaryNameOutsideMacPas) {
    EXPECT_EQ(outcome("TRUE = TRUE"), "yes");
    // A text that is not "0" is true, after the type error.
    EXPECT_EQ(outcome("TRUE"), "yes");
    EXPECT_TRUE(shown("Wanted BOOLEAN but got STRING at IF or ELSEIF")) << all_lines();
}

// DECLARED, SIZEOF and Delphi-mode constants ask the symbol tables of the program.
TEST_F(CondExpr, ProgramSymbols) {
    auto* table = new tstaticsymtable("T", 0);
    auto* integer = new torddef(s32bit, INT32_MIN, INT32_MAX);
    auto* boolean = new torddef(bool8bit, 0, 1);
    table->insert_def(integer);
    table->insert_def(boolean);
    table->insert(new ttypesym("MYINT", integer));
    table->insert(tconstsym::create_ord("LIMIT", constord, 7, integer));
    table->insert(tconstsym::create_ord("FLAG", constord, 1, boolean));
    table->insert(tconstsym::create_string("NAME", conststring, "abc", 3));
    // Pushing the table is what makes its names visible to DECLARED, SIZEOF and the constant
    // lookup.
    symtable_stack = new TSymtablestack();
    symtable_stack->push(table);

    check_cases({
        {"", "DECLARED(MYINT) AND NOT DECLARED(NOSUCH)", "yes", ""},
        {"", "SIZEOF(MYINT) = 4", "yes", ""},
        {"", "SIZEOF(LIMIT) = 0", "yes", "Error: Evaluating a conditional compiling expression"},
        // Outside Delphi mode a constant's name is only a text.
        {"", "LIMIT < 9", "no", "Wanted STRING but got INTEGER at <"},
    });
    // The same LIMIT < 9 now compares the constant's value, 7 < 9, and NAME = ABC holds although
    // the constant is stored in lower case.
    set_compile_mode_by_name("DELPHI", true);
    check_cases({
        {"", "LIMIT < 9", "yes", ""},
        {"", "FLAG", "yes", ""},
        {"", "NAME = ABC", "yes", ""},
    });

    // The stack goes first and its pointer is cleared, so it never refers to a freed table.
    delete symtable_stack;
    symtable_stack = nullptr;
    TSymtable::free_table(table);
}

TEST_F(CondExpr, QuotedTextIsAnIllegalCharacter) {
    // outcome() is of no use here, since the scan aborts before any branch. In the message the
    // middle one of the three quotes is the character itself.
    scan("{$IF 'A'}{$ENDIF}");
    EXPECT_TRUE(aborted_);
    EXPECT_TRUE(shown("Fatal: illegal character \"'''\" ($27)")) << all_lines();
}

// The names follow the order of the bits, not that of the braces: cet_set is listed first but
// printed last.
TEST(CondExprTypes, NamesInBitOrderJoinedByOr) {
    EXPECT_EQ(cond_expr_type_names({cet_set, cet_boolean}), "BOOLEAN or SET");
    EXPECT_EQ(cond_expr_type_names({cet_integer, cet_string, cet_boolean}),
              "BOOLEAN or INTEGER or STRING");
    EXPECT_EQ(cond_expr_type_names({}), "");
}

} // namespace
} // namespace kqc
