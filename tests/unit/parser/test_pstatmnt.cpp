// The statement parser: the tree each statement kind becomes, labels and goto, the for counter
// and its bounds, case labels, raise, and the statements' errors at their columns.
#include <gtest/gtest.h>

#include "parser/pbase.h"
#include "parser/pstatmnt.h"
#include "nodes/nflw.h"
#include "symbols/symsym.h"
#include "symbols/defutil.h"
#include "tests/unit/parser/parse_fixture.h"

namespace kqc::parsetest {
namespace {

struct tshapecase {
    const char* source;
    const char* tree;
};

/// A statement and the messages it must give.
struct tcase {
    const char* source;
    std::vector<tmessageat> expected;
};

/// The routine's declarations the cases use: integers I, J, a Cardinal U, an Int64 Q, a Boolean
/// F, a string S, a WideChar W, a record R with field X, a var parameter VP, labels 10 and
/// 20 of the routine and a label 99 of the unit.
class StatementParser : public ParseFixture {
  protected:
    void SetUp() override {
        ParseFixture::SetUp();
        for (const char* name : {"I", "J"})
            set_local(name, predef_longint);
        set_local("U", predef_ulong);
        set_local("Q", predef_int64);
        set_local("F", predef_boolean);
        set_local("S", predef_shortstring);
        set_local("W", predef_widechar);
        auto* fields = new trecordsymtable(1);
        fields->add_field(new tfieldvarsym("X", vs_value, predef_longint, {}));
        set_local("R", new trecorddef(fields));
        param("VP", predef_longint, vs_var)->varstate = vs_initialised;
        for (const char* name : {"10", "20"})
            routine->localst->insert(new tlabelsym(name));
        unit->insert(new tlabelsym("99"));
        current_settings.module_switches.include(cs_support_goto);
    }

    /// The short form of the statement `source`, which must be read to its end.
    std::string statement(const std::string& source) {
        open(source);
        tnode* p = parse_statement();
        // A statement ends before its `;`.
        EXPECT_TRUE(token == _EOF || token == _SEMICOLON) << "left over in " << source << ": " << pattern;
        std::string text = p ? short_form(nodetest::dump(p)) : "nil";
        delete p;
        return text;
    }

    /// The messages of the statement `source`.
    std::vector<tmessageat> diagnose(const std::string& source) {
        open(source);
        delete parse_statement();
        return messages();
    }

    /// The statement `source`'s messages, or "aborted" first when a fatal message stopped it.
    std::vector<tmessageat> diagnose_aborting(const std::string& source, bool& aborted) {
        aborted = false;
        try {
            open(source);
            delete parse_statement();
        } catch (const ECompilerAbort&) {
            aborted = true;
        }
        return messages();
    }
};

TEST_F(StatementParser, EachStatementKindBuildsItsNodes) {
    const tshapecase cases[] = {
        {"if f then i := 1 else i := 2",
         "ifn(loadn F, assignn(loadn I, ordconstn 1), assignn(loadn I, ordconstn 2))"},
        // No then-part, and an empty then-part.
        {"if f then else i := 2", "ifn(loadn F, assignn(loadn I, ordconstn 2))"},
        {"if f then ;", "ifn(loadn F, nothingn)"},
        {"while f do i := 1", "whilerepeatn(loadn F, assignn(loadn I, ordconstn 1))"},
        {"repeat i := 1; j := 2 until f",
         "whilerepeatn(loadn F, blockn(statementn(assignn(loadn I, ordconstn 1)), "
         "statementn(assignn(loadn J, ordconstn 2))))"},
        {"begin end", "blockn"},
        {"begin ; ; i := 1 ; ; end",
         "blockn(statementn(nothingn), statementn(assignn(loadn I, ordconstn 1)))"},
    };
    for (const tshapecase& c : cases)
        EXPECT_EQ(statement(c.source), c.tree) << c.source;
}

TEST_F(StatementParser, RepeatTestsAtTheEndAndNegated) {
    open("repeat until f");
    tnode* p = parse_statement();
    ASSERT_EQ(p->nodetype, whilerepeatn);
    EXPECT_TRUE(static_cast<tloopnode*>(p)->loopflags.contains(lnf_checknegate));
    EXPECT_FALSE(static_cast<tloopnode*>(p)->loopflags.contains(lnf_testatbegin));
    delete p;
}

TEST_F(StatementParser, AStatementStandsAtItsFirstToken) {
    open("  while f do\n  i := 1");
    tnode* p = parse_statement();
    EXPECT_EQ(p->fileinfo.line, 1);
    EXPECT_EQ(p->fileinfo.column, 3);
    delete p;
}

TEST_F(StatementParser, AMissingSemicolonIsFatal) {
    bool aborted = false;
    EXPECT_EQ(diagnose_aborting("begin i := 1 j := 2 end", aborted),
              (std::vector<tmessageat>{{2003, 14}}));
    EXPECT_TRUE(aborted);
}

TEST_F(StatementParser, ExpressionsThatAreNoStatements) {
    EXPECT_EQ(diagnose("i + 1"), (std::vector<tmessageat>{{3203, 3}}));
    // A function called as a statement discards its result.
    routine_of("G", {}, predef_longint)->change_owner(unit);
    open("g");
    tnode* p = parse_statement();
    ASSERT_EQ(p->nodetype, calln);
    EXPECT_FALSE(static_cast<tcallnode*>(p)->call_flags.contains(cnf_return_value_used));
    delete p;
}

TEST_F(StatementParser, NumericLabels) {
    EXPECT_EQ(statement("10: i := 1"), "labeln(assignn(loadn I, ordconstn 1))");
    auto* label = static_cast<tlabelsym*>(routine->localst->find("10"));
    EXPECT_TRUE(label->defined);
    EXPECT_EQ(diagnose("10: ;"), (std::vector<tmessageat>{{5020, 1}}));
    EXPECT_EQ(diagnose("30: i := 1"), (std::vector<tmessageat>{{5015, 1}}));
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(unittest::shown_lines[0].text, nodetest::message_text(5015, {"30"}));
}

TEST_F(StatementParser, Goto) {
    open("goto 20");
    tnode* p = parse_statement();
    EXPECT_EQ(p->nodetype, goton);
    EXPECT_TRUE(static_cast<tlabelsym*>(routine->localst->find("20"))->used);
    EXPECT_TRUE(messages().empty());
    delete p;

    const tcase cases[] = {
        // A label of another table belongs to another routine.
        {"goto 99", {{3201, 6}}},
        {"goto i", {{5019, 6}}},
        {"goto ;", {{5018, 6}}},
        {"goto 30", {{5000, 6}, {5019, 6}}},
    };
    for (const tcase& c : cases)
        EXPECT_EQ(diagnose(c.source), c.expected) << c.source;
    current_settings.module_switches.exclude(cs_support_goto);
    EXPECT_EQ(diagnose("goto 20"), (std::vector<tmessageat>{{5017, 1}}));
}

TEST_F(StatementParser, FailNeedsAConstructor) {
    EXPECT_EQ(diagnose("fail").front(), (tmessageat{3051, 1}));
    // `fail` is reserved in no mode: a variable of that name is assigned as any other.
    set_local("FAIL", predef_longint);
    EXPECT_EQ(statement("fail := 1"), "assignn(loadn FAIL, ordconstn 1)");
}

TEST_F(StatementParser, ForLoops) {
    EXPECT_EQ(statement("for i := 1 to 10 do j := i"),
              "forn(loadn I, ordconstn 1, ordconstn 10, assignn(loadn J, loadn I))");
    open("for i := 10 downto 1 do ;");
    tnode* p = parse_statement();
    ASSERT_EQ(p->nodetype, forn);
    EXPECT_TRUE(static_cast<tloopnode*>(p)->loopflags.contains(lnf_backward));
    delete p;
    // The counter is protected only while the body is read.
    EXPECT_FALSE(static_cast<tabstractvarsym*>(routine->localst->find("I"))
                     ->varoptions.contains(vo_is_loop_counter));
}

TEST_F(StatementParser, ForCounterAndBoundErrors) {
    const tcase cases[] = {
        {"for vp := 0 to 10 do ;", {{4058, 5}}},
        {"for q := 0 to 10 do ;", {{4007, 5}}},
        {"for i := 0 to 10 do i := 1", {{3208, 21}}},
        {"for i := 2147483648 to 10 do ;", {{3035, 10}}},
        // A Cardinal counter reaches its upper values.
        {"for u := 4294967295 downto 0 do ;", {}},
        {"for u := 4294967296 downto 0 do ;", {{3035, 10}}},
        {"for r.x := 0 to 1 do ;", {{4058, 5}}},
    };
    for (const tcase& c : cases)
        EXPECT_EQ(diagnose(c.source), c.expected) << c.source;
    current_settings.mode_switches = tp_mode_switches;
    EXPECT_EQ(diagnose("for r.x := 0 to 1 do ;"), std::vector<tmessageat>{});
}

TEST_F(StatementParser, ForBoundOutOfRangeStartsAtZero) {
    EXPECT_EQ(statement("for i := 2147483648 to 10 do ;"),
              "forn(loadn I, ordconstn 0, ordconstn 10, nothingn)");
}

TEST_F(StatementParser, Case) {
    EXPECT_EQ(statement("case i of 1, 3..5: j := 1; 2: ; else j := 0 end").substr(0, 14),
              "casen(loadn I)");
    const tcase cases[] = {
        // The range itself reports its bounds first, and the case label says no more.
        {"case i of 5..1: ; end", {{3206, 11}}},
        {"case i of 1..5: ; 3: ; end", {{3037, 20}}},
        {"case i of 'a': ; end", {{3055, 11}}},
        // A string selector is no ordinal, and its labels are not range-checked.
        {"case s of 1: ; end", {{4007, 6}}},
        {"case w of 'a', 'b': ; end", {}},
        {"case i of 1: j := 1 otherwise j := 2 end", {}},
    };
    for (const tcase& c : cases)
        EXPECT_EQ(diagnose(c.source), c.expected) << c.source;
}

TEST_F(StatementParser, ReRaiseOnlyInAnExceptPart) {
    current_settings.mode_switches = objzvk_mode_switches;
    EXPECT_EQ(diagnose("raise;"), (std::vector<tmessageat>{{3085, 6}}));
    // A new scanner starts in the general block type: the except part is set after it.
    open("if f then raise;");
    block_type = bt_except;
    delete parse_statement();
    EXPECT_EQ(messages(), std::vector<tmessageat>{});
}

TEST_F(StatementParser, AnInitializationPartEndsAtItsFinalization) {
    open("initialization i := 1; finalization j := 1 end");
    tnode* p = parse_compound_statement(_INITIALIZATION);
    EXPECT_EQ(short_form(nodetest::dump(p)), "blockn(statementn(assignn(loadn I, ordconstn 1)))");
    EXPECT_EQ(token, _FINALIZATION);
    delete p;
    p = parse_compound_statement(_FINALIZATION);
    EXPECT_EQ(token, _EOF);
    delete p;
}

TEST_F(StatementParser, EndOfFileIsFatal) {
    bool aborted = false;
    EXPECT_EQ(diagnose_aborting("", aborted).front().number, 2000);
    EXPECT_TRUE(aborted);
}

} // namespace
} // namespace kqc::parsetest
