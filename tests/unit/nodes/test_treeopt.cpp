// Tests of loop unrolling (whole loops, unrolled bodies with their entry label and steps, the
// loops left alone) and of tail-recursion elimination (the tail call turned into parameter
// assignments and a jump, the routines left alone, the per-routine driver's step), checked on
// the tree's shape.
#include "nodes/treeopt.h"

#include <gtest/gtest.h>

#include <string>

#include "codegen/procinfo.h"
#include "nodes/nflw.h"
#include "tests/unit/nodes/flow_shape.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

class LoopUnrolling : public NodeFixture {
  protected:
    void SetUp() override {
        NodeFixture::SetUp();
        current_settings.optimizer_switches.include(cs_opt_loopunroll);
        i = local_var("I", predef_longint);
        a = local_var("A", predef_longint);
    }
    /// A body of 3 nodes: A := I.
    tnode* short_body() { return assign(load(a), load(i)); }
    /// A body of 7 nodes: a block of A := I and an empty statement.
    tnode* seven_node_body() { return block({assign(load(a), load(i)), tnothingnode::create()}); }

    tsym* i = nullptr;
    tsym* a = nullptr;
};

TEST_F(LoopUnrolling, AShortLoopBecomesStraightLineCode) {
    struct Case {
        const char* what;
        int64_t start;
        int64_t end;
        bool downto;
        const char* result;
    };
    const Case cases[] = {
        {"1 to 3", 1, 3, false,
         "[nothing; assign(load:I ordconst:1); assign(load:A load:I); inline:35(callpara(load:I)); "
         "assign(load:A load:I); inline:35(callpara(load:I)); assign(load:A load:I)]"},
        {"3 downto 2", 3, 2, true,
         "[nothing; assign(load:I ordconst:3); assign(load:A load:I); inline:36(callpara(load:I)); "
         "assign(load:A load:I)]"},
        {"5 to 5", 5, 5, false, "[nothing; assign(load:I ordconst:5); assign(load:A load:I)]"},
        {"5 to 4: no round", 5, 4, false, "[nothing; assign(load:I ordconst:5)]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tnode* n = tfornode::create(load(i), int_const(c.start), int_const(c.end), short_body(),
                                    c.downto);
        check(n);
        EXPECT_FALSE(failed);
        EXPECT_EQ(shape(n), c.result);
        delete n;
    }
}

TEST_F(LoopUnrolling, ALongerLoopGetsCopiesOfItsBodyAndAnEntryLabel) {
    // 30 div 7 = 4 copies; 10 rounds leave 2 for the first pass, entered after the second copy.
    auto* n = tfornode::create(load(i), int_const(1), int_const(10), seven_node_body(), false);
    tnode* root = n;
    check(root);
    ASSERT_EQ(root, n);
    const std::string copy = "[assign(load:A load:I); nothing]";
    const std::string step = "inline:35(callpara(load:I))";
    EXPECT_EQ(shape(n->fourth), "[nothing; " + copy + "; " + step + "; " + copy + "; label(nothing); " +
                                    step + "; " + copy + "; " + step + "; " + copy + "]");
    auto* body = static_cast<tblocknode*>(n->fourth);
    tstatementnode* s = static_cast<tstatementnode*>(body->left);
    for (int k = 0; k < 4; ++k)
        s = s->next();
    EXPECT_EQ(n->entrylabel, s->left);
    // The loop surely runs: no test before the first round.
    EXPECT_FALSE(n->loopflags.contains(lnf_testatbegin));
    delete n;

    // 12 rounds are 3 rounds of 4 copies: no entry label.
    auto* even = tfornode::create(load(i), int_const(1), int_const(12), seven_node_body(), true);
    even->loopflags.exclude(lnf_backward);
    tnode* even_root = even;
    check(even_root);
    EXPECT_EQ(even->entrylabel, nullptr);
    delete even;
}

TEST_F(LoopUnrolling, ADowntoLoopStepsDownBetweenCopies) {
    auto* n = tfornode::create(load(i), int_const(20), int_const(1), seven_node_body(), true);
    tnode* root = n;
    check(root);
    const std::string text = shape(n->fourth);
    EXPECT_NE(text.find("inline:36"), std::string::npos) << text;
    EXPECT_EQ(text.find("inline:35"), std::string::npos) << text;
    delete n;
}

TEST_F(LoopUnrolling, SomeLoopsAreLeftAlone) {
    tsym* limit = local_var("N", predef_longint);
    auto big_body = [&]() {
        // Two assignments in a block: 1 + 2 * (1 + 3) = 9 nodes; two such blocks and a third
        // statement reach 16 or more.
        return block({block({short_body(), short_body()}), block({short_body(), short_body()}),
                      short_body()});
    };
    struct Case {
        const char* what;
        tnode* end;
        tnode* body;
        bool size;
        bool unroll_switch;
    };
    const Case cases[] = {
        {"a body of 16 nodes or more", int_const(3), big_body(), false, true},
        {"optimised for size", int_const(3), short_body(), true, true},
        {"a bound that is no constant", load(limit), short_body(), false, true},
        {"a body with break", int_const(3), block({short_body(), tbreaknode::create()}), false,
         true},
        {"a body with continue", int_const(3), block({tcontinuenode::create()}), false, true},
        {"a body with a label", int_const(3), block({tlabelnode::create(short_body())}), false,
         true},
        {"no body", int_const(3), nullptr, false, true},
        {"unrolling off", int_const(3), short_body(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        current_settings.optimizer_switches.exclude(cs_opt_size);
        if (c.size) current_settings.optimizer_switches.include(cs_opt_size);
        current_settings.optimizer_switches.exclude(cs_opt_loopunroll);
        if (c.unroll_switch) current_settings.optimizer_switches.include(cs_opt_loopunroll);
        auto* loop = tfornode::create(load(i), int_const(1), c.end, c.body, false);
        const std::string before = shape(loop->fourth);
        tnode* n = loop;
        check(n);
        ASSERT_EQ(n, loop);
        EXPECT_EQ(shape(loop->fourth), before);
        EXPECT_EQ(loop->entrylabel, nullptr);
        delete n;
    }
    // Other nodes are not for loops.
    tnode* other = tnothingnode::create();
    EXPECT_EQ(unroll_for_loop(other), nullptr);
    delete other;
}

TEST_F(LoopUnrolling, BoundsAtTheEndsOfTheRangeNeitherOverflowNorLimit) {
    // From the lowest to the highest 64-bit value: the count wraps to 0, which is below the
    // factor, so the loop becomes its assignment alone; from the highest down to the lowest
    // likewise. Neither computation may overflow.
    for (bool downto : {false, true}) {
        SCOPED_TRACE(downto);
        tsym* big = local_var(downto ? "Y" : "X", predef_int64);
        tnode* low = int_const(INT64_MIN, predef_int64);
        tnode* high = int_const(INT64_MAX, predef_int64);
        tnode* n = tfornode::create(load(big), downto ? high : low, downto ? low : high,
                                    assign(load(a), int_const(0)), downto);
        tnode* unrolled = unroll_for_loop(n);
        ASSERT_NE(unrolled, nullptr);
        EXPECT_EQ(shape(unrolled), downto ? "[nothing; assign(load:Y ordconst:9223372036854775807)]"
                                          : "[nothing; assign(load:X ordconst:-9223372036854775808)]");
        delete unrolled;
        delete n;
    }
}

class TailRecursion : public NodeFixture {
  protected:
    /// Makes the routine a function of LongInt with the value parameter N (or `spez`).
    void make_function(tvarspez spez = vs_value) {
        result = new tlocalvarsym("result", vs_value, predef_longint, {vo_is_funcret});
        routine->localst->insert(result);
        routine->proctypeoption = potype_function;
        routine->returndef = predef_longint;
        routine->funcretsym = result;
        n = param("N", predef_longint, spez);
        b = local_var("B", predef_boolean);
        k = local_var("K", predef_longint);
    }
    /// if B then result := 1 else result := TestProc(K)
    tnode* recursive_body() {
        return block({tifnode::create(load(b), assign(load(result), int_const(1)),
                                      assign(load(result), call(routine_sym, {load(k)})))});
    }

    tsym* result = nullptr;
    tparavarsym* n = nullptr;
    tsym* b = nullptr;
    tsym* k = nullptr;
};

TEST_F(TailRecursion, ATailCallBecomesParameterAssignmentsAndAJump) {
    make_function();
    tnode* body = recursive_body();
    check(body);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(procinfo->flags.contains(pi_is_recursive));
    eliminate_tail_recursion(body, routine);
    EXPECT_EQ(shape(body),
              "[label(nothing); [if(load:B assign(load:result ordconst:1) "
              "[nothing; [nothing; tempcreate; assign(tempref load:K)]; "
              "[nothing; assign(load:N tempref); tempdelete]; goto])]]");
    // The jump goes to the label that opens the body.
    auto* start = static_cast<tstatementnode*>(static_cast<tblocknode*>(body)->left);
    auto* old_body = static_cast<tblocknode*>(start->next()->left);
    auto* branch = static_cast<tifnode*>(static_cast<tstatementnode*>(old_body->left)->left);
    auto* replacement = static_cast<tblocknode*>(branch->third);
    tstatementnode* last = last_statement(replacement);
    ASSERT_EQ(last->left->nodetype, goton);
    EXPECT_EQ(static_cast<tgotonode*>(last->left)->labelnode, start->left);
    // The parameter is assigned although it may be const, and everything had its first pass.
    auto* reload = static_cast<tblocknode*>(static_cast<tstatementnode*>(replacement->left)
                                                ->next()
                                                ->next()
                                                ->left);
    auto* to_param =
        static_cast<tassignmentnode*>(static_cast<tstatementnode*>(reload->left)->next()->left);
    EXPECT_TRUE(to_param->left->flags.contains(nf_isinternal_ignoreconst));
    EXPECT_TRUE(body->flags.contains(nf_pass1_done));
    EXPECT_TRUE(replacement->flags.contains(nf_pass1_done));
    EXPECT_EQ(start->left->expectloc, LOC_VOID);
    delete body;
}

TEST_F(TailRecursion, SomeRoutinesAreLeftAlone) {
    struct Case {
        const char* what;
        tvarspez spez;
        bool call_last;
        bool virtual_method;
    };
    const Case cases[] = {
        {"a var parameter", vs_var, true, false},
        {"an out parameter", vs_out, true, false},
        {"the call is not the last statement", vs_value, false, false},
        {"a virtual method", vs_value, true, true},
    };
    make_function();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        n->varspez = c.spez;
        routine->procoptions.exclude(po_virtualmethod);
        if (c.virtual_method) routine->procoptions.include(po_virtualmethod);
        tnode* tail = c.call_last ? recursive_body()
                                  : block({assign(load(result), call(routine_sym, {load(k)})),
                                           assign(load(k), int_const(0))});
        tnode* body = tail;
        check(body);
        const std::string before = shape(body);
        eliminate_tail_recursion(body, routine);
        EXPECT_EQ(body, tail);
        EXPECT_EQ(shape(body), before);
        delete body;
    }
}

TEST_F(TailRecursion, TheRoutineDriverEliminatesWithTheSwitchOnly) {
    make_function();
    // The step runs only while no error is counted; start from none.
    status.error_count = 0;
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        if (on) current_settings.optimizer_switches.include(cs_opt_tailrecursion);
        tnode* body = recursive_body();
        check(body);
        procinfo->code_tree = body;
        procinfo->eliminate_tail_recursion();
        EXPECT_EQ(procinfo->code_tree != body, on);
        delete procinfo->code_tree;
        procinfo->code_tree = nullptr;
    }
}

} // namespace
} // namespace kqc
