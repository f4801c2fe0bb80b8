// Tests of the tree utilities: the walks (order, answers, which subtrees each kind shows),
// re-positioning and kind checks, simplification to a fixed point, the complexity count,
// procedure-variable calls and loads, the hidden-symbol loads, and the code built for a failed
// constructor and for managed values.
#include "nodes/nutils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "tests/unit/nodes/node_fixture.h"
#include "tests/unit/nodes/probe_node.h"

namespace kqc {
namespace {

using namespace nodetest;

// Adds to the node fixture a recorder of walk order and a builder of a small class with a
// FreeInstance method. A tree belongs to the test that builds it and is deleted there, unless a
// helper such as kinds_of deletes it or a replacement takes its place.
class TreeUtilities : public NodeFixture {
  protected:
    /// The kinds a walk visits, in order.
    static std::vector<tnodetype> visit_order(tnode*& n, tforeachprocmethod order) {
        std::vector<tnodetype> kinds;
        // The callback captures nothing and gets the list through the untyped argument, so the
        // cast inside it must name exactly the type of kinds.
        foreach_node_static_ordered(
            order, n,
            [](tnode*& node, void* arg) {
                static_cast<std::vector<tnodetype>*>(arg)->push_back(node->nodetype);
                // fen_false lets the walk go on into the subtrees, so the list ends up with every
                // node the walk shows.
                return fen_false;
            },
            &kinds);
        return kinds;
    }

    /// A class and a routine symbol with a method, for the constructor code.
    tobjectdef* class_with_freeinstance() {
        // The symbol gets one overload without parameters. The constructor failure code needs this
        // method to release the instance; a test below removes it again to provoke the internal
        // error.
        auto* cls = new tobjectdef(odt_class, "TThing", nullptr);
        auto* sym = new tprocsym("FreeInstance");
        cls->member_table->insert(sym);
        add_overload(sym, {});
        return cls;
    }
};

TEST_F(TreeUtilities, WalksVisitParentsFirstOrChildrenFirst) {
    tsym* a = local_var("A", predef_longint);
    tnode* root = block({assign(load(a), load(a))});
    // pm_postprocess leaves the subtrees for after the node, so the block comes first;
    // pm_preprocess deals with them before it, so the block comes last.
    EXPECT_EQ(visit_order(root, pm_postprocess),
              (std::vector<tnodetype>{blockn, statementn, assignn, loadn, loadn}));
    EXPECT_EQ(visit_order(root, pm_preprocess),
              (std::vector<tnodetype>{loadn, loadn, assignn, statementn, blockn}));
    delete root;
}

TEST_F(TreeUtilities, WalkAnswersAndSkippedSubtrees) {
    tsym* a = local_var("A", predef_longint);
    tnode* root = assign(load(a), tnothingnode::create());
    int visited = 0;
    // Walks the tree with the given answer at the assignment and fen_false everywhere else. The
    // counter starts again at each call, so every pair of expectations below stands for one walk.
    auto count = [&](foreachnoderesult answer_at_assign) {
        visited = 0;
        return foreach_node(
            root,
            [&](tnode*& n, void*) {
                ++visited;
                if (n->nodetype == assignn) return answer_at_assign;
                return fen_false;
            },
            nullptr);
    };
    EXPECT_FALSE(count(fen_false));
    EXPECT_EQ(visited, 3);
    // A true answer is kept as the result of the walk but does not cut it short: the assignment,
    // the load and the nothing node make 3 visits.
    EXPECT_TRUE(count(fen_true));
    EXPECT_EQ(visited, 3);
    // The norecurse answers hide the subtrees. The assignment is the root, so the count stays at 1
    // while the true or false part still becomes the result.
    EXPECT_FALSE(count(fen_norecurse_false));
    EXPECT_EQ(visited, 1);
    EXPECT_TRUE(count(fen_norecurse_true));
    EXPECT_EQ(visited, 1);
    delete root;
}

TEST_F(TreeUtilities, EachKindShowsItsOwnSubtrees) {
    tsym* a = local_var("A", predef_longint);
    // Deletes the tree it is given, so each root below is used once and must not be touched after
    // the call.
    auto kinds_of = [this](tnode* root) {
        std::vector<tnodetype> kinds = visit_order(root, pm_postprocess);
        delete root;
        return kinds;
    };
    // A call: init block, method pointer, done block, then the parameters.
    tcallnode* c = call(routine_sym, {load(a)});
    // Each slot gets a node of a different kind, so that the recorded kinds tell the slots apart
    // and a swapped order cannot go unnoticed.
    c->methodpointerinit = tnothingnode::create();
    c->methodpointer = terrornode::create();
    c->methodpointerdone = ttypenode::create(predef_longint);
    EXPECT_EQ(kinds_of(c),
              (std::vector<tnodetype>{calln, nothingn, errorn, typen, callparan, loadn}));
    // Loops show their third and fourth subtrees first; try nodes do not show their third.
    EXPECT_EQ(kinds_of(tifnode::create(load(a), tnothingnode::create(), terrornode::create())),
              (std::vector<tnodetype>{ifn, errorn, loadn, nothingn}));
    // The error and type nodes are the third and fourth subtrees. They come directly after the
    // loop node, before the load and the nothing node that were passed first.
    EXPECT_EQ(kinds_of(tfornode::create(load(a), tnothingnode::create(),
                                        terrornode::create(), ttypenode::create(predef_longint),
                                        false)),
              (std::vector<tnodetype>{forn, errorn, typen, loadn, nothingn}));
    EXPECT_EQ(kinds_of(ttryexceptnode::create(load(a), tnothingnode::create(),
                                              terrornode::create())),
              (std::vector<tnodetype>{tryexceptn, loadn, nothingn}));
    // A raise shows its frame first; a case its blocks and else block before the selector.
    EXPECT_EQ(kinds_of(traisenode::create(load(a), tnothingnode::create(), terrornode::create())),
              (std::vector<tnodetype>{raisen, errorn, loadn, nothingn}));
    tcasenode* cs = tcasenode::create(load(a));
    cs->add_block(0, tnothingnode::create());
    cs->set_else_block(terrornode::create());
    EXPECT_EQ(kinds_of(cs), (std::vector<tnodetype>{casen, nothingn, errorn, loadn}));
    // An as node with its helper call shows only that call.
    tasnode* as = tasnode::create(load(a), load(a));
    // The two loads remain subtrees of the as node, but once the call is set the walk no longer
    // shows them.
    as->call = tnothingnode::create();
    EXPECT_EQ(kinds_of(as), (std::vector<tnodetype>{asn, nothingn}));
}

TEST_F(TreeUtilities, PositionsAndKindChecksCoverTheWholeTree) {
    tsym* a = local_var("A", predef_longint);
    tnode* root = block({assign(load(a), load(a))});
    // The position is read back at the root and at the statement below it, so the change must
    // reach further than the node that was passed in.
    set_tree_file_position(root, {77, 6, 0, 0});
    for (tnode* n : {root, static_cast<tblocknode*>(root)->left})
        EXPECT_EQ(n->fileinfo.line, 77);
    EXPECT_TRUE(check_tree_node_kinds(root, {blockn, statementn, assignn, loadn}));
    // The set leaves out assignn, which the tree contains. A kind outside the set is an internal
    // error and not a false result, so the check can be used as a statement.
    unittest::expect_internal_error(
        [&] { check_tree_node_kinds(root, {blockn, statementn, loadn}); }, 200610141);
    delete root;
}

TEST_F(TreeUtilities, SimplifyingATreeWithoutFoldsWalksItOnce) {
    // Neither probe has a simplify callback, so nothing is replaced and no second walk follows:
    // both counters stop at 1.
    tprobenode* inner = tprobenode::create();
    tprobenode* outer = tprobenode::create(inner);
    tnode* root = outer;
    simplify_tree(root);
    EXPECT_EQ(inner->simplifies, 1);
    EXPECT_EQ(outer->simplifies, 1);
    delete root;
}

TEST_F(TreeUtilities, SimplifyingReplacesChecksAndFreesUntilNothingChanges) {
    // The inner probe folds into a nothing node reusing nothing; the outer probe, seeing the
    // fold only on the next walk, folds into its child once the child is a nothing node.
    tprobenode* inner = tprobenode::create(tprobenode::create());
    // The replacement does not reuse the innermost probe, so that probe has to be freed together
    // with the node that folded.
    inner->on_simplify = [](tprobenode*) { return tnothingnode::create(); };
    tprobenode* outer = tprobenode::create(inner);
    // Returning null means that the node stays as it is. The outer probe therefore remains in the
    // tree until its child has been replaced.
    outer->on_simplify = [](tprobenode* self) -> tnode* {
        // The kind alone does not settle it: a child that is still a probe is refused even if its
        // kind reads nothingn. Only the real nothing node made by the inner fold passes.
        if (self->left->nodetype != nothingn || dynamic_cast<tprobenode*>(self->left))
            return nullptr;
        tnode* reused = self->left;
        // The child must be detached before it is returned. The outer probe is freed after the
        // replacement and would otherwise take the returned node with it.
        self->left = nullptr;
        return reused;
    };
    tnode* root = outer;
    // The root is itself replaced, and the variable follows because it is passed by reference.
    // From this line on, outer and inner point to freed nodes.
    simplify_tree(root);
    // Whatever the replacements left behind was freed (the leak checker watches); the survivor
    // was type-checked.
    ASSERT_EQ(root->nodetype, nothingn);
    EXPECT_EQ(dynamic_cast<tprobenode*>(root), nullptr);
    EXPECT_EQ(root->resultdef, predef_void);
    delete root;
}

TEST_F(TreeUtilities, Complexity) {
    tsym* a = local_var("A", predef_longint);
    tsym* b = local_var("B", predef_longint);
    tsym* thread = global_var("T", predef_longint, {vo_is_thread_var});
    // The conversion kinds are set by hand because no type check runs in this test. The integer
    // conversion adds nothing to the load's 1, the one to a real adds 1 and makes 2.
    auto* cheap = ttypeconvnode::create(load(a), predef_byte);
    cheap->convtype = tc_int_2_int;
    auto* costly = ttypeconvnode::create(load(a), predef_s64real);
    costly->convtype = tc_int_2_real;
    // The temp reference in the table points to this node without owning it, so the node is
    // created outside the table and deleted after all the cases.
    auto* temp = ttempcreatenode::create(predef_longint, 4, tt_normal, false);
    struct Case {
        const char* what;
        tnode* n;
        int complexity;
    };
    // Costs add up from below: the sum is 1 + 1 for its loads and 1 for the addition, which makes
    // 3, while an index adds nothing to its two loads and stays at 2. 255 is the ceiling and also
    // the answer for kinds that count as too complex, such as calls and comparisons.
    const Case cases[] = {
        {"local variable", load(a), 1},
        {"thread variable", load(thread), 5},
        {"sum of two locals", taddnode::create(addn, load(a), load(b)), 3},
        {"call", call(routine_sym, {}), 255},
        {"comparison", taddnode::create(ltn, load(a), load(b)), 255},
        {"cheap conversion", cheap, 1},
        {"conversion that computes", costly, 2},
        {"dereference", tderefnode::create(load(a)), 2},
        {"field", tsubscriptnode::create(nullptr, load(a)), 1},
        {"index", tvecnode::create(load(a), load(b)), 2},
        {"statements", statements({load(a), load(b)}), 2},
        {"block", block({load(a)}), 1},
        {"ordinal constant", int_const(3), 0},
        {"temp reference", ttemprefnode::create(temp), 1},
        {"nil", tnilnode::create(), 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(node_complexity(c.n), c.complexity) << c.what;
        delete c.n;
    }
    delete temp;
}

TEST_F(TreeUtilities, ComplexityStopsAt255) {
    tsym* a = local_var("A", predef_longint);
    // 128 additions of loads cost 2 each, and the sum stops at too complex.
    tnode* sum = load(a);
    // The first load counts 1 and each round adds 1 for the addition and 1 for its load, so the
    // plain sum would be 1 + 2 * 128 = 257. Kept in eight bits without a limit, that would wrap to
    // 1 and make the tree look cheap.
    for (int i = 0; i < 128; ++i)
        sum = taddnode::create(addn, load(a), sum);
    EXPECT_EQ(node_complexity(sum), 255);
    delete sum;
}

TEST_F(TreeUtilities, HiddenSymbolLoads) {
    auto* cls = class_with_freeinstance();
    routine->_class = cls;
    // The load must find this parameter among those of the routine and give the node the type of
    // the parameter, which is the class.
    tparavarsym* self = param("$self", cls, vs_value, {vo_is_self, vo_is_hidden_para});
    tnode* n = load_self_node();
    ASSERT_EQ(n->nodetype, loadn);
    EXPECT_EQ(static_cast<tloadnode*>(n)->symbol, self);
    EXPECT_TRUE(n->flags.contains(nf_is_self));
    EXPECT_EQ(n->resultdef, cls);
    delete n;
    n = load_self_pointer_node();
    // Both loads concern self, but each carries its own flag. The pointer load must not be marked
    // nf_is_self as well.
    EXPECT_TRUE(n->flags.contains(nf_load_self_pointer));
    EXPECT_FALSE(n->flags.contains(nf_is_self));
    delete n;
    // A procedure has no result.
    at(33);
    // The failure still gives a node and not null, so a caller can put it into a tree. The message
    // takes the position set just before.
    n = load_result_node();
    EXPECT_EQ(n->nodetype, errorn);
    EXPECT_EQ(message_line(msgid::parser_e_illegalexpression), 33);
    delete n;
}

TEST_F(TreeUtilities, HighParameters) {
    tparavarsym* arr = param("Arr", predef_openchararray, vs_const);
    // Only the load reports an error when the bound is missing. The search answers null silently,
    // which is why the message count is 1 after both calls.
    EXPECT_EQ(find_high_param_symbol(arr), nullptr);
    EXPECT_EQ(load_high_node(arr), nullptr);
    EXPECT_EQ(times_message_shown(msgid::parser_e_illegalexpression), 1);
    // The name comes from high_param_name, so the test does not depend on how the name is formed;
    // the next test spells it out.
    tparavarsym* high = param(high_param_name(arr), predef_longint, vs_value, {vo_is_high_para});
    EXPECT_EQ(find_high_param_symbol(arr), high);
    tnode* n = load_high_node(arr);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(static_cast<tloadnode*>(n)->symbol, high);
    EXPECT_EQ(n->resultdef, predef_longint);
    delete n;
}

TEST_F(TreeUtilities, HighParameterAsRoutineHeadingsDeclareIt) {
    // Headings name it "$high" + the parameter's key; a parameter the source calls "highB"
    // is no bound.
    tparavarsym* b = param("B", predef_openchararray, vs_const);
    // This parameter lacks both the dollar sign and vo_is_high_para, so the search must go past it
    // and still answer null.
    param("highB", predef_longint, vs_value);
    EXPECT_EQ(find_high_param_symbol(b), nullptr);
    tparavarsym* high = param("$highB", predef_longint, vs_const, {vo_is_high_para});
    EXPECT_EQ(find_high_param_symbol(b), high);
    tnode* n = load_high_node(b);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(static_cast<tloadnode*>(n)->symbol, high);
    delete n;
}

TEST_F(TreeUtilities, ProcedureVariablesBecomeCallsAndCallsLoads) {
    auto* proctype = new tprocvardef(2);
    tsym* var = local_var("P", proctype);
    // The load is wrapped in a conversion to show that the whole expression ends up below the call
    // and not just the variable. Its type is set by hand because no type check has run.
    tnode* n = ttypeconvnode::create(load(var), proctype);
    n->resultdef = proctype;
    // Outside the procvar mode only an unconditional request turns it into a call.
    current_settings.mode_switches.exclude(m_tp_procvar);
    // With true the request depends on the procvar mode, which is off, so the node must come back
    // unchanged. With false the mode does not matter.
    EXPECT_FALSE(procvar_to_call(n, true));
    EXPECT_EQ(n->nodetype, typeconvn);
    EXPECT_TRUE(procvar_to_call(n, false));
    ASSERT_EQ(n->nodetype, calln);
    // The called expression sits in the right subtree of the call and belongs to it, so it is not
    // deleted separately.
    tnode* through = static_cast<tcallnode*>(n)->right;
    EXPECT_EQ(through->nodetype, typeconvn);
    // The call gives back the expression it called through.
    call_to_procvar_load(n);
    // The very same node comes back, not a copy. It has left the call by then, so deleting n frees
    // it exactly once.
    EXPECT_EQ(n, through);
    delete n;
    tnode* not_a_call = tnothingnode::create();
    // A node of any other kind than a call is refused before it is changed, so the test can still
    // delete it.
    unittest::expect_internal_error([&] { call_to_procvar_load(not_a_call); }, 200212251);
    delete not_a_call;
    // A value of another type is left alone.
    tnode* plain = load(local_var("I", predef_longint));
    plain->resultdef = predef_longint;
    EXPECT_FALSE(procvar_to_call(plain, false));
    delete plain;
}

TEST_F(TreeUtilities, ACallOfARoutineBecomesALoadOfIt) {
    tcallnode* c = call(routine_sym, {});
    // The call has no right subtree to give back, so the load is built from the symbol and this
    // definition. The definition is set by hand, as no overload has been chosen.
    c->routine_def = routine;
    tnode* n = c;
    call_to_procvar_load(n);
    ASSERT_EQ(n->nodetype, loadn);
    EXPECT_EQ(static_cast<tloadnode*>(n)->symbol, routine_sym);
    EXPECT_EQ(static_cast<tloadnode*>(n)->procdef, routine);
    // The type of the load is the routine itself and not what the routine returns.
    EXPECT_EQ(n->resultdef, routine);
    delete n;
}

TEST_F(TreeUtilities, AFailedClassConstructorFreesItsOwnInstance) {
    auto* cls = class_with_freeinstance();
    routine->_class = cls;
    routine->proctypeoption = potype_constructor;
    param("$self", cls, vs_value, {vo_is_self, vo_is_hidden_para});
    param("$vmt", predef_void_pointer, vs_value, {vo_is_vmt, vo_is_hidden_para});
    tnode* code = constructor_failure_code();
    // The dump is searched for the parts only. The order of the nodes and their nesting are not
    // compared.
    const std::string text = dump(code);
    // if (self <> nil) and (vmt = 1) then self.FreeInstance; self := nil; exit
    for (const char* part : {"(ifn", "(andn", "(unequaln", "(niln", "(equaln", "(typeconvn",
                             "(pointerconstn", "proc = ", "FreeInstance", "(assignn", "(exitn"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    delete code;
    // The symbol is found under its name in upper case. Without the method there is nothing to
    // release the instance with, so building the code must stop with an internal error.
    cls->member_table->delete_sym(cls->member_table->find("FREEINSTANCE"));
    unittest::expect_internal_error([] { delete constructor_failure_code(); }, 200305108);
}

TEST_F(TreeUtilities, TheGeneratedCodePassesTheChecks) {
    auto* cls = class_with_freeinstance();
    routine->_class = cls;
    param("$self", cls, vs_value, {vo_is_self, vo_is_hidden_para});
    param("$vmt", predef_void_pointer, vs_value, {vo_is_vmt, vo_is_hidden_para});
    tsym* s = local_var("S", predef_ansistring);
    // The cast gives the list one element type. Each tree goes through the checks by itself and
    // must come out without errors and with its first pass done.
    for (tnode* code : {static_cast<tnode*>(constructor_failure_code()), initialize_node(load(s)),
                        finalize_node(load(s))}) {
        const std::string text = check(code);
        EXPECT_FALSE(failed) << text;
        EXPECT_TRUE(code->flags.contains(nf_pass1_done));
        delete code;
    }
}

TEST_F(TreeUtilities, AFailedObjectConstructorCallsTheHelper) {
    auto* obj = new tobjectdef(odt_object, "TObj", nullptr);
    // An object keeps its VMT pointer at an offset of its own, and self is a var parameter. The
    // code consists of a helper call, with no test in the tree around it.
    obj->vmt_offset = 12;
    routine->_class = obj;
    param("$self", obj, vs_var, {vo_is_self, vo_is_hidden_para});
    param("$vmt", predef_void_pointer, vs_value, {vo_is_vmt, vo_is_hidden_para});
    tnode* code = constructor_failure_code();
    const std::string text = dump(code);
    EXPECT_NE(text.find("proc = $zvk_help_fail"), std::string::npos) << text;
    EXPECT_EQ(text.find("(ifn"), std::string::npos);
    delete code;
    // An interface has no constructor to fail, so this kind of class must end in the internal
    // error. The parameters are left as they were; only the class of the routine changes.
    routine->_class = new tobjectdef(odt_interfacecom, "IThing", nullptr);
    unittest::expect_internal_error([] { delete constructor_failure_code(); }, 200305132);
}

TEST_F(TreeUtilities, ManagedValuesGetNilOrTheHelpers) {
    auto* rec = new trecorddef(new trecordsymtable(0));
    struct Case {
        tdef* def;
        const char* init;     ///< what initialisation is
        const char* finalize; ///< what finalisation is
    };
    // Strings start as nil and are released by a helper of their own type. The record goes through
    // the general pair of helpers in both directions.
    const Case cases[] = {
        {predef_ansistring, "(assignn", "proc = $zvk_ansistr_decr_ref"},
        {predef_widestring, "(assignn", "proc = $zvk_widestr_decr_ref"},
        {rec, "proc = $zvk_initialize", "proc = $zvk_finalize"},
    };
    int number = 0;
    for (const Case& c : cases) {
        // The running number makes the names V1, V2 and V3, so the variables do not clash in the
        // symbol table.
        tsym* v = local_var("V" + std::to_string(++number), c.def);
        // Each tree gets a load of its own, since it owns the value it works on and both trees are
        // deleted below.
        tnode* init = initialize_node(load(v));
        tnode* fin = finalize_node(load(v));
        EXPECT_NE(dump(init).find(c.init), std::string::npos) << dump(init);
        EXPECT_NE(dump(fin).find(c.finalize), std::string::npos) << dump(fin);
        // Only the record takes the general helpers, so the checks on their arguments apply to it
        // alone.
        if (c.def == rec) {
            // The helpers take the value's address and the address of its initialisation RTTI.
            EXPECT_NE(dump(init).find("(addrn"), std::string::npos);
            EXPECT_NE(dump(init).find("(rttin"), std::string::npos);
        } else {
            // The release, then nil assigned to a copy of the value: exactly two statements.
            ASSERT_EQ(fin->nodetype, blockn);
            auto* first = static_cast<tstatementnode*>(static_cast<tblocknode*>(fin)->left);
            ASSERT_NE(first->next(), nullptr);
            EXPECT_EQ(first->left->nodetype, calln);
            EXPECT_EQ(first->next()->left->nodetype, assignn);
            EXPECT_EQ(first->next()->next(), nullptr);
        }
        delete init;
        delete fin;
    }
}

} // namespace
} // namespace kqc
