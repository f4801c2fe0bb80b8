// Tests of paths that cross the node units: a call whose arguments are converted and bounded,
// assignments of call results, inline bodies holding conversions, and overload choices that
// the grade of an argument's conversion decides.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "tests/unit/nodes/call_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;
using namespace calltest;

class CrossingPaths : public CallFixture {
  protected:
    /// A call of `sym` from line 30 with `args` in source order, checked; failures are fatal to
    /// the test.
    tcallnode* checked_call(tprocsym* sym, std::initializer_list<tnode*> args) {
        at(30);
        tnode* n = call(sym, args);
        const std::string text = check(n);
        EXPECT_FALSE(failed) << text;
        EXPECT_EQ(n->nodetype, calln) << text;
        return static_cast<tcallnode*>(n);
    }
};

TEST_F(CrossingPaths, AnArgumentIsConvertedWhileAnOpenArrayGetsItsBound) {
    // P(const a: array of Char; n: LongInt) given 'abc' and a Byte.
    auto* open_chars = new tarraydef(0, -1, predef_longint);
    open_chars->set_element_def(predef_char);
    tprocdef* p =
        unit_routine("P", {{open_chars, vs_const, {}, nullptr, "a"},
                           {predef_longint, vs_value, hidden(vo_is_high_para), nullptr, "higha"},
                           {predef_longint, vs_value, {}, nullptr, "n"}});
    tnode* b = load(set_local("B", predef_byte));
    tcallnode* c = checked_call(p->procsym, {string_const("abc"), b});
    // The string keeps its own type under the open array; its bound is the constant 2.
    tcallparanode* high = hidden_argument(c, vo_is_high_para);
    ASSERT_NE(high, nullptr);
    ASSERT_EQ(high->left->nodetype, ordconstn);
    EXPECT_EQ(static_cast<tordconstnode*>(high->left)->value, 2);
    EXPECT_EQ(visible_argument(c, 1)->resultdef, open_chars);
    // The Byte is widened to the parameter's type.
    tnode* n = visible_argument(c, 2)->left;
    ASSERT_EQ(n->nodetype, typeconvn);
    EXPECT_EQ(static_cast<ttypeconvnode*>(n)->convtype, tc_int_2_int);
    EXPECT_EQ(n->resultdef, predef_longint);
    EXPECT_EQ(static_cast<ttypeconvnode*>(n)->left, b);
    delete c;
}

TEST_F(CrossingPaths, ACallResultIsAssignedThroughItsOwnPath) {
    struct Case {
        const char* what;
        tdef* target;
        bool optimise;
        /// The helper the assignment becomes; nil: the call itself writes the target, or (with
        /// `stays`) the assignment stays.
        const char* helper;
        bool stays;
    };
    const Case cases[] = {
        {"an ansistring written by the call itself", predef_ansistring, true, nullptr, false},
        {"an ansistring assigned when not optimising", predef_ansistring, false, nullptr, true},
        {"a short string through its helper", predef_shortstring, false, "$zvk_ansistr_to_shortstr",
         false},
    };
    tprocdef* f = unit_routine("F", {}, predef_ansistring);
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.optimise) current_settings.optimizer_switches.include(cs_opt_level1);
        tlocalvarsym* target = local_var("T" + std::to_string(++number), c.target);
        target->varregable = vr_intreg;
        tnode* n = assign(load(target), call(f->procsym, {}));
        const std::string text = check(n);
        current_settings.optimizer_switches.exclude(cs_opt_level1);
        EXPECT_FALSE(failed) << text;
        if (c.stays) {
            EXPECT_EQ(n->nodetype, assignn) << text;
        } else {
            ASSERT_EQ(n->nodetype, calln) << text;
            auto* call_node = static_cast<tcallnode*>(n);
            EXPECT_EQ(call_node->routine_symbol->real_name(), c.helper ? c.helper : "F");
            // The target receives the result.
            ASSERT_NE(call_node->result_node, nullptr) << text;
            ASSERT_EQ(call_node->result_node->nodetype, loadn) << text;
            EXPECT_EQ(static_cast<tloadnode*>(call_node->result_node)->symbol, target);
            if (c.helper) {
                // F's call is the helper's string argument.
                EXPECT_EQ(visible_argument(call_node, 2)->left->nodetype, calln) << text;
            } else {
                // Written through its address: a local then lives in memory.
                EXPECT_EQ(target->varregable, vr_none);
            }
        }
        delete n;
    }
}

TEST_F(CrossingPaths, AnInlineBodyKeepsItsConversion) {
    // function Widen(n: SmallInt): LongInt; inline; begin Result := n end;
    tprocsym* sym = proc_symbol("Widen");
    tprocdef* pd = declare(sym, {{predef_smallint, vs_value, {}, nullptr, "N"}}, predef_longint,
                           {po_inline, po_has_inlininginfo});
    auto* n = static_cast<tparavarsym*>(pd->parast->find("N"));
    auto* result = new tlocalvarsym("result", vs_value, predef_longint, {vo_is_funcret});
    pd->localst->insert(result);
    tnode* body = block({assign(load(result), load(n))});
    check_as_body_of(pd, body);
    pd->inlininginfo = std::make_unique<tinlininginfo>();
    pd->inlininginfo->code = body;
    n->varstate = vs_read;
    // Widen(B) with a Byte B: the argument is widened to SmallInt, the body widens to LongInt.
    at(30);
    tnode* c = call(sym, {load(set_local("B", predef_byte))});
    const std::string text = check(c);
    EXPECT_FALSE(failed) << text;
    EXPECT_EQ(c->nodetype, blockn) << text;
    EXPECT_EQ(text.find("(calln"), std::string::npos) << text;
    EXPECT_NE(text.find("(typeconvn, resultdef = \"LongInt\""), std::string::npos) << text;
    EXPECT_NE(text.find("symbol = B"), std::string::npos) << text;
    delete c;
}

TEST_F(CrossingPaths, TheGradeOfAConversionChoosesTheOverload) {
    // G(Int64) and G(Double): an integer argument widens to Int64 before it becomes a real.
    tprocsym* g = proc_symbol("G");
    declare(g, {{predef_s64real}}, nullptr, {}, 10);
    tprocdef* wide = declare(g, {{predef_int64}}, nullptr, {}, 11);
    struct Case {
        const char* what;
        std::function<tnode*()> argument;
        tnodetype converted;
    };
    const Case cases[] = {
        {"a Byte variable: a widening conversion",
         [&] { return load(set_local("V", predef_byte)); }, typeconvn},
        {"a constant: folded to the parameter's type", [] { return int_const(7); }, ordconstn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        tcallnode* call_node = checked_call(g, {c.argument()});
        EXPECT_TRUE(unittest::shown.empty()) << unittest::shown.front();
        EXPECT_EQ(call_node->routine_def, wide);
        tnode* argument = visible_argument(call_node, 1)->left;
        EXPECT_EQ(argument->nodetype, c.converted);
        EXPECT_EQ(argument->resultdef, predef_int64);
        delete call_node;
    }
}

} // namespace
} // namespace kqc
