// Tests of the flow-control nodes: conditions (negation, constants, non-Boolean types), the
// execution weights of loops and branches, for-loop bounds, exit with a value, gotos across
// exception blocks, raise and the exception statements, the copy of gotos and labels, and the
// class data stored in unit files and read back.
#include "nodes/nflw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codegen/cgobj.h"
#include "nodes/ncnv.h"
#include "nodes/nmat.h"
#include "tests/unit/nodes/flow_shape.h"
#include "tests/unit/nodes/node_checks.h"
#include "tests/unit/nodes/probe_node.h"

namespace kqc {
namespace {

using namespace nodetest;

/// Message `nr` shown once at `line`; none for line 0.
std::vector<shown_message> shown_at(int32_t nr, int32_t line) {
    if (line == 0) return {};
    return {{nr, line}};
}

// Trees are built by hand, run through check and then read back. Since at sets the line for the
// nodes created after it, giving parts of a tree different lines shows which node a message was
// reported at.
class FlowNodes : public NodeFixture {
  protected:
    /// A statement that records the execution weight its first pass sees.
    tprobenode* weight_probe(std::vector<int32_t>& seen) {
        // The probe keeps a reference to seen, so the vector must outlive the passes over the
        // tree. Both callbacks return nullptr, which leaves the probe in its place in the tree.
        tprobenode* p = tprobenode::create();
        p->on_type_check = [](tprobenode* n) {
            n->resultdef = predef_void;
            return nullptr;
        };
        p->on_first_pass = [&seen](tprobenode* n) {
            seen.push_back(code_generator->execution_weight);
            n->expectloc = LOC_VOID;
            return nullptr;
        };
        return p;
    }
    /// Makes the routine a function returning `def`, with its result variable.
    tsym* make_function(tdef* def) {
        // The result variable, the return type and the routine kind are set together, so that an
        // exit with a value finds a variable to assign to.
        auto* result = new tlocalvarsym("result", vs_value, def, {vo_is_funcret});
        routine->localst->insert(result);
        routine->proctypeoption = potype_function;
        routine->returndef = def;
        routine->funcretsym = result;
        return result;
    }
    /// A class type of the unit.
    tobjectdef* class_type(const std::string& name) {
        auto* cls = new tobjectdef(odt_class, name, nullptr);
        unit->insert(new ttypesym(name, cls));
        return cls;
    }
};

// ---- Conditions --------------------------------------------------------------------------------

TEST_F(FlowNodes, AWhileOnANegationTestsTheOperandWithTheJumpInverted) {
    tsym* b = local_var("B", predef_boolean);
    // The not node disappears from the tree and the flag flips instead. A plain while gains
    // lnf_checknegate, and one that was already negated loses it, since the two negations cancel.
    for (bool negated : {false, true}) {
        SCOPED_TRACE(negated);
        tnode* n = twhilerepeatnode::create(tnotnode::create(load(b)), tnothingnode::create(),
                                            true, negated);
        check(n);
        EXPECT_FALSE(failed);
        EXPECT_EQ(shape(n), "whilerepeat(load:B nothing)");
        EXPECT_EQ(static_cast<tloopnode*>(n)->loopflags.contains(lnf_checknegate), !negated);
        delete n;
    }
}

TEST_F(FlowNodes, AWhileOnFalseWarnsAtItsBody) {
    struct Case {
        const char* what;
        bool test_at_begin;
        bool negated;
        bool warned;
    };
    // The condition is the constant false in each case, and negated turns its meaning round. Only
    // the first loop has a body that can never run: the second loops for ever, and a repeat runs
    // its body before the first test.
    const Case cases[] = {
        {"while false", true, false, true},
        {"while not false", true, true, false},
        {"repeat until false", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        at(3);
        tnode* condition = int_const(0, predef_boolean);
        at(4);
        tnode* n = twhilerepeatnode::create(condition, tnothingnode::create(), c.test_at_begin,
                                            c.negated);
        check(n);
        EXPECT_EQ(shown_numbers({6018}), shown_at(6018, c.warned ? 4 : 0));
        delete n;
    }
}

TEST_F(FlowNodes, ConditionsMustBeBoolean) {
    tsym* i = local_var("I", predef_longint);
    tsym* v = local_var("V", predef_variant);
    // A loop marks the tree, an if only reports. (A variant becomes a Boolean through the
    // system unit's conversion operators, which this fixture does not declare: only the
    // conversion's place is checked.)
    struct Case {
        const char* what;
        bool is_loop;
        tsym* var;
        bool error;
    };
    // The error column says whether the tree is marked as failed, which is not the same as whether
    // a message appears: an if on an integer shows message 4006 and still does not fail.
    const Case cases[] = {
        {"while on an integer", true, i, true},
        {"if on an integer", false, i, false},
        {"while on a variant", true, v, true},
        {"if on a variant", false, v, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        at(7);
        tnode* n = c.is_loop ? static_cast<tnode*>(twhilerepeatnode::create(
                                   load(c.var), tnothingnode::create(), true, false))
                             : static_cast<tnode*>(tifnode::create(load(c.var),
                                                                   tnothingnode::create(), nullptr));
        check(n);
        // An if node is read through the loop type here too, as its condition also sits in left.
        tnode* condition = static_cast<tloopnode*>(n)->left;
        // A variant gets a conversion to Boolean inserted above it instead of message 4006, while
        // an integer condition is reported at once, with its type name.
        if (c.var == v) {
            EXPECT_EQ(condition->nodetype, typeconvn);
            EXPECT_EQ(condition->resultdef, predef_boolean);
            EXPECT_EQ(shown_numbers({4006}), shown_at(4006, 0));
        } else {
            EXPECT_EQ(shown_numbers({4006}), shown_at(4006, 7));
            EXPECT_EQ(times_message_shown(msgid::type_e_booleanexpressionexpected, {"LongInt"}), 1);
        }
        EXPECT_EQ(failed, c.error);
        delete n;
    }
}

TEST_F(FlowNodes, AnIfOnAConstantKeepsOneBranch) {
    struct Case {
        const char* what;
        int64_t condition;
        bool with_then;
        bool with_else;
        const char* result;
        int32_t warned_line; ///< 0: no warning
    };
    const Case cases[] = {
        {"true, two branches", 1, true, true, "load:A", 12},
        {"false, two branches", 0, true, true, "load:C", 11},
        {"false, no else", 0, true, false, "nothing", 11},
        {"true, no then", 1, false, true, "nothing", 12},
        {"true, no else", 1, true, false, "load:A", 0},
    };
    tsym* a = local_var("A", predef_longint);
    tsym* cvar = local_var("C", predef_longint);
    // The branches are bare loads, values standing where statements are expected, and extended
    // syntax is switched on for them.
    current_settings.module_switches.include(cs_extsyntax);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        at(10);
        tnode* condition = int_const(c.condition, predef_boolean);
        at(11);
        tnode* then_branch = c.with_then ? load(a) : nullptr;
        at(12);
        tnode* else_branch = c.with_else ? load(cvar) : nullptr;
        tnode* n = tifnode::create(condition, then_branch, else_branch);
        check(n);
        // The if itself is gone after the passes: n now points at the branch that was kept, or at
        // an empty statement when that branch is missing.
        EXPECT_EQ(shape(n), c.result);
        EXPECT_EQ(shown_numbers({6018}), shown_at(6018, c.warned_line));
        delete n;
    }
}

// ---- Execution weights -------------------------------------------------------------------------

TEST_F(FlowNodes, LoopsMultiplyTheWeightAndBranchesHalveIt) {
    tsym* b = local_var("B", predef_boolean);
    tsym* i = local_var("I", predef_longint);
    // The speed round has to come first, because the size switch is added in the second round and
    // not taken out again within the test.
    for (bool size : {false, true}) {
        SCOPED_TRACE(size ? "optimised for size" : "optimised for speed");
        if (size) current_settings.optimizer_switches.include(cs_opt_size);
        // The weight is the starting point of all the expected numbers, so each round sets it
        // anew.
        code_generator->execution_weight = 100;
        std::vector<int32_t> seen;
        tnode* inner = twhilerepeatnode::create(load(b), weight_probe(seen), true, false);
        tnode* outer =
            tfornode::create(load(i), int_const(1), int_const(5), block({inner}), false);
        tnode* branches = tifnode::create(load(b), weight_probe(seen), weight_probe(seen));
        tnode* root = block({weight_probe(seen), outer, branches, weight_probe(seen)});
        check(root);
        EXPECT_FALSE(failed);
        // In visiting order: the first probe, the one in the nested loops, the two branches and
        // the last probe. Each loop multiplies by 8, so 100 becomes 800 and then 6400, and a
        // branch gets half, 50. The last 100 shows that the weight is put back after the loops and
        // the if. Optimising for size leaves it at 100 throughout.
        const std::vector<int32_t> expected =
            size ? std::vector<int32_t>{100, 100, 100, 100, 100}
                 : std::vector<int32_t>{100, 6400, 50, 50, 100};
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(code_generator->execution_weight, 100);
        delete root;
    }
}

TEST_F(FlowNodes, DeepLoopNestsSaturateTheWeight) {
    tsym* b = local_var("B", predef_boolean);
    std::vector<int32_t> seen;
    code_generator->execution_weight = 100;
    tnode* n = weight_probe(seen);
    // With a factor of 8 per loop, eight levels give 1,677,721,600, which still fits in an
    // int32_t, and the ninth would go past it. Twelve levels therefore test that the product is
    // clamped and does not wrap round.
    for (int depth = 0; depth < 12; ++depth)
        n = twhilerepeatnode::create(load(b), n, true, false);
    check(n);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], INT32_MAX);
    // The outer weight must come back exactly. Dividing on the way out could not restore it once
    // the product had been clamped.
    EXPECT_EQ(code_generator->execution_weight, 100);
    delete n;
}

// ---- For loops ---------------------------------------------------------------------------------

TEST_F(FlowNodes, AForLoopThatSurelyRunsNeedsNoTestFirst) {
    tsym* i = local_var("I", predef_longint);
    tsym* n_var = local_var("N", predef_longint);
    struct Case {
        const char* what;
        tnode* start;
        tnode* end;
        bool downto;
        bool test_at_begin;
    };
    // The test before the first round may go only when both bounds are constants and the range is
    // not empty in the loop's direction. Equal bounds run once, so "5 to 5" needs no test, while N
    // is unknown and keeps it. The bound nodes are created with the table, and each pair is used
    // by one loop only.
    const Case cases[] = {
        {"1 to 10", int_const(1), int_const(10), false, false},
        {"10 to 1", int_const(10), int_const(1), false, true},
        {"10 downto 1", int_const(10), int_const(1), true, false},
        {"1 downto 10", int_const(1), int_const(10), true, true},
        {"5 to 5", int_const(5), int_const(5), false, false},
        {"1 to N", int_const(1), load(n_var), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tnode* n = tfornode::create(load(i), c.start, c.end, nullptr, c.downto);
        check(n);
        EXPECT_FALSE(failed);
        EXPECT_EQ(static_cast<tloopnode*>(n)->loopflags.contains(lnf_testatbegin),
                  c.test_at_begin);
        EXPECT_EQ(n->registers_int, 1);
        delete n;
    }
}

TEST_F(FlowNodes, TheBoundsTakeTheLoopVariablesType) {
    tsym* b = local_var("Bt", predef_byte);
    tsym* wide = local_var("W", predef_longint);
    at(20);
    // In the finished node the start value sits in right and the end value in third. The start is
    // already a Byte, so only the LongInt end needs a conversion.
    tnode* n = tfornode::create(load(b), int_const(1, predef_byte), load(wide), nullptr, false);
    check(n);
    auto* loop = static_cast<tfornode*>(n);
    EXPECT_EQ(loop->right->resultdef, predef_byte);
    EXPECT_EQ(loop->third->nodetype, typeconvn);
    EXPECT_EQ(loop->third->resultdef, predef_byte);
    // The wider end value is worth a hint.
    EXPECT_EQ(shown_numbers({4048, 4049}), shown_at(4049, 20));
    delete n;
}

// ---- Exit, goto, labels ------------------------------------------------------------------------

TEST_F(FlowNodes, AnExitWithAValueAssignsTheResultFirst) {
    tsym* result = make_function(predef_int64);
    tsym* a = local_var("A", predef_longint);
    tnode* n = texitnode::create(load(a));
    check(n);
    EXPECT_FALSE(failed);
    // The value is wrapped in an assignment to the result variable, and the LongInt is widened to
    // the Int64 return type on the way.
    EXPECT_EQ(shape(n), "exit(assign(load:result typeconv(load:A)))");
    auto* assignment = static_cast<tassignmentnode*>(static_cast<texitnode*>(n)->left);
    // The shape shows only names, so the symbol itself is compared as well.
    EXPECT_EQ(static_cast<tloadnode*>(assignment->left)->symbol, result);
    EXPECT_EQ(assignment->right->resultdef, predef_int64);
    EXPECT_EQ(n->resultdef, predef_void);
    delete n;
    // A bare exit is accepted even in a function and gets no assignment.
    tnode* plain = texitnode::create(nullptr);
    check(plain);
    EXPECT_EQ(shape(plain), "exit");
    EXPECT_EQ(plain->expectloc, LOC_VOID);
    delete plain;
}

TEST_F(FlowNodes, AGotoMustStayInItsExceptionBlock) {
    struct Case {
        const char* what;
        int32_t label_block;
        int32_t goto_block;
        bool error;
    };
    // Block 0 stands for code outside any try block. Both directions across a border are errors,
    // and only equal numbers pass.
    const Case cases[] = {
        {"same block", 0, 0, false},
        {"out of a try block", 0, 2, true},
        {"into a try block", 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        // The flag lives in procinfo, which outlasts the round, so it is cleared to prove that
        // this round's goto sets it, even when the jump is refused.
        procinfo->flags.exclude(pi_has_goto);
        current_try_block = c.label_block;
        tlabelnode* label = tlabelnode::create(tnothingnode::create());
        current_try_block = c.goto_block;
        at(30);
        tnode* jump = tgotonode::create(label);
        // Both nodes recorded their block when they were created. Setting the variable back before
        // the passes shows that the check relies on those records and not on its current value.
        current_try_block = 0;
        tnode* root = block({label, jump});
        check(root);
        EXPECT_EQ(failed, c.error);
        EXPECT_EQ(shown_numbers({6039}), shown_at(6039, c.error ? 30 : 0));
        EXPECT_TRUE(procinfo->flags.contains(pi_has_goto));
        delete root;
    }
}

TEST_F(FlowNodes, ASourceGotoFindsItsLabelThroughTheSymbol) {
    auto* sym = new tlabelsym("L");
    routine->localst->insert(sym);
    // The goto comes before its label: the target is known only at the first pass.
    auto* jump = static_cast<tgotonode*>(tgotonode::create_from_symbol(sym));
    EXPECT_EQ(jump->labelnode, nullptr);
    tlabelnode* label = tlabelnode::create(tnothingnode::create());
    // The symbol is the only link between the two nodes. It must know its label before the passes
    // run, since the goto looks it up there.
    sym->code = label;
    tnode* root = block({jump, label});
    check(root);
    EXPECT_FALSE(failed);
    EXPECT_EQ(jump->labelnode, label);
    delete root;
    // Neither a target nor a symbol to find one.
    tnode* lost = tgotonode::create(nullptr);
    unittest::expect_internal_error([&] { check(lost); }, 200506183);
    delete lost;
}

// ---- Raise and exception statements ------------------------------------------------------------

TEST_F(FlowNodes, RaiseTakesAClassObjectAndPointers) {
    tobjectdef* cls = class_type("EBad");
    tsym* e = local_var("E", cls);
    tsym* i = local_var("I", predef_longint);
    tsym* p = local_var("P", predef_char_pointer);
    // The two pointer operands need a load node each, because a node belongs to one place in one
    // tree. Both come out converted to an untyped pointer.
    tnode* n = traisenode::create(load(e), load(p), load(p));
    check(n);
    EXPECT_FALSE(failed);
    auto* r = static_cast<traisenode*>(n);
    EXPECT_EQ(r->right->resultdef, predef_void_pointer);
    EXPECT_EQ(r->third->resultdef, predef_void_pointer);
    EXPECT_TRUE(procinfo->flags.contains(pi_do_call));
    delete n;
    // An integer is no class object, so the error must show at this line and name the type that
    // was found.
    at(40);
    tnode* bad = traisenode::create(load(i), nullptr, nullptr);
    check(bad);
    EXPECT_TRUE(failed);
    EXPECT_EQ(shown_numbers({4009}), shown_at(4009, 40));
    EXPECT_EQ(times_message_shown(msgid::type_e_classtypeexpectedbut, {"LongInt"}), 1);
    delete bad;
    // A raise without operands is valid. The failed flag was true after the previous tree, so this
    // also shows that check starts it afresh.
    tnode* reraise = traisenode::create(nullptr, nullptr, nullptr);
    check(reraise);
    EXPECT_FALSE(failed);
    delete reraise;
}

TEST_F(FlowNodes, ExceptionStatementsCall) {
    tobjectdef* cls = class_type("EOops");
    tsym* a = local_var("A", predef_longint);
    // The blocks hold bare loads as statements, as in the test of constant conditions, and the
    // same switch is set for them.
    current_settings.module_switches.include(cs_extsyntax);
    auto* handler = tonnode::create(nullptr, load(a));
    handler->excepttype = cls;
    tnode* n = ttryexceptnode::create(block({load(a)}), handler, block({load(a)}));
    check(n);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(procinfo->flags.contains(pi_do_call));
    EXPECT_EQ(n->expectloc, LOC_VOID);
    // The pointer kept from construction is still valid, as the passes leave the handler node in
    // the tree.
    EXPECT_EQ(handler->expectloc, LOC_VOID);
    delete n;

    // The try/except has already set the flag. Without clearing it, the check after the
    // try/finally would prove nothing.
    procinfo->flags.exclude(pi_do_call);
    tnode* fin = ttryfinallynode::create(block({load(a)}), block({load(a)}));
    check(fin);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(procinfo->flags.contains(pi_do_call));
    EXPECT_EQ(fin->resultdef, predef_void);
    delete fin;
}

TEST_F(FlowNodes, AnOnHandlerTakesOnlyClasses) {
    // An object of the older kind shares tobjectdef with classes, so the handler has to look at
    // the kind and not only at the node's type.
    auto* object = new tobjectdef(odt_object, "TOld", nullptr);
    unit->insert(new ttypesym("TOld", object));
    at(50);
    auto* handler = tonnode::create(nullptr, tnothingnode::create());
    handler->excepttype = object;
    tnode* n = ttryexceptnode::create(tnothingnode::create(), handler, nullptr);
    check(n);
    EXPECT_TRUE(failed);
    EXPECT_EQ(shown_numbers({4009}), shown_at(4009, 50));
    EXPECT_EQ(times_message_shown(msgid::type_e_classtypeexpectedbut, {"TOld"}), 1);
    delete n;
}

// ---- Copies ------------------------------------------------------------------------------------

TEST_F(FlowNodes, ACopiedGotoJumpsToTheCopiedLabel) {
    tlabelnode* outside = tlabelnode::create(tnothingnode::create());
    tlabelnode* inside = tlabelnode::create(tnothingnode::create());
    auto* back = tgotonode::create(inside);
    auto* forward = tgotonode::create(inside);
    auto* out = tgotonode::create(outside);
    // One goto before its label, one after, one to a label the copy does not hold.
    tnode* root = block({forward, inside, back, out});
    std::unique_ptr<tnode> copy(tnode::copy_tree(root));
    // The statements of the copy stand in the order of the original: forward goto, label, backward
    // goto, outer goto.
    auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(copy.get())->left);
    auto* forward_copy = static_cast<tgotonode*>(s->left);
    auto* inside_copy = static_cast<tlabelnode*>(s->next()->left);
    auto* back_copy = static_cast<tgotonode*>(s->next()->next()->left);
    auto* out_copy = static_cast<tgotonode*>(s->next()->next()->next()->left);
    EXPECT_NE(inside_copy, inside);
    // The forward goto is copied before its label, so its target can be settled only once the
    // label's copy exists.
    EXPECT_EQ(forward_copy->labelnode, inside_copy);
    EXPECT_EQ(back_copy->labelnode, inside_copy);
    // This label is not part of the copied tree, so the copied goto keeps the original target.
    EXPECT_EQ(out_copy->labelnode, outside);
    // The link from an original label to its copy serves one copy run only. Left behind, it could
    // send the gotos of a later copy into an earlier tree.
    EXPECT_EQ(inside->copy_link, nullptr);
    EXPECT_EQ(outside->copy_link, nullptr);
    // A label in the else block of a try statement, which the walks leave out, is freed too.
    tlabelnode* hidden = tlabelnode::create(nullptr);
    tnode* guarded = ttryexceptnode::create(nullptr, nullptr, block({hidden}));
    // The copy itself is of no interest and is deleted at once. What counts is the link on the
    // original label, checked next.
    delete tnode::copy_tree(guarded);
    EXPECT_EQ(hidden->copy_link, nullptr);
    delete guarded;
    delete root;
    delete outside;
    // A goto resolves its target from its symbol when it is copied.
    auto* sym = new tlabelsym("L");
    routine->localst->insert(sym);
    tnode* unresolved = tgotonode::create_from_symbol(sym);
    // The symbol was never given a label, so there is no target to copy and the copy stops with an
    // internal error.
    unittest::expect_internal_error([&] { tnode::copy_tree(unresolved); }, 200610291);
    delete unresolved;
}

TEST_F(FlowNodes, AForLoopsCopyHasTheCopiedEntryLabel) {
    tsym* i = local_var("I", predef_longint);
    tlabelnode* entry = tlabelnode::create(tnothingnode::create());
    auto* loop = tfornode::create(load(i), int_const(1), int_const(9), block({entry}), true);
    // The entry label is an extra pointer to a node the body already holds. The copy must point it
    // at the label in its own body, not at the original.
    loop->entrylabel = entry;
    std::unique_ptr<tnode> copy(tnode::copy_tree(loop));
    auto* copied = static_cast<tfornode*>(copy.get());
    auto* body = static_cast<tblocknode*>(copied->fourth);
    EXPECT_EQ(copied->entrylabel, static_cast<tstatementnode*>(body->left)->left);
    EXPECT_TRUE(copied->loopflags.contains(lnf_backward));
    delete loop;
}

// ---- Stored trees ------------------------------------------------------------------------------

TEST_F(FlowNodes, FlagsEntryLabelsAndHandlerClassesComeBackFromUnitFiles) {
    tobjectdef* cls = class_type("EStored");
    tlabelnode* entry = tlabelnode::create(tnothingnode::create());
    auto* loop = tfornode::create(int_const(0), int_const(9), int_const(1),
                                  block({tnothingnode::create(), entry}), true);
    // Taking out the default flag leaves lnf_backward alone, so the flags read back must come from
    // the file and not from the constructor.
    loop->loopflags.exclude(lnf_testatbegin);
    loop->entrylabel = entry;
    auto* handler = tonnode::create(nullptr, tnothingnode::create());
    handler->excepttype = cls;
    tnode* root = block({
        loop,
        twhilerepeatnode::create(int_const(1, predef_boolean), nullptr, false, true),
        ttryfinallynode::create_implicit(tnothingnode::create(), tnothingnode::create(),
                                         tnothingnode::create()),
        ttryfinallynode::create(tnothingnode::create(), tnothingnode::create()),
        ttryexceptnode::create(tnothingnode::create(), handler, nullptr),
    });
    // The text is taken before the tree is stored, and the test neither uses nor deletes root
    // after that.
    const std::string written = dump(root);
    const auto back = load_image(stored_image(root));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dump(back.get()), written);
    std::vector<tnode*> statements;
    for (auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(back.get())->left); s;
         s = s->next())
        statements.push_back(s->left);
    ASSERT_EQ(statements.size(), 5u);
    auto* loop_back = static_cast<tfornode*>(statements[0]);
    // The whole set is compared, so a flag too many fails the test just as a missing one does.
    EXPECT_EQ(loop_back->loopflags, tloopflags{lnf_backward});
    auto* body = static_cast<tblocknode*>(loop_back->fourth);
    // The label is the second statement of the body. Reading back must find that very node and not
    // merely the first one in the block.
    EXPECT_EQ(loop_back->entrylabel, static_cast<tstatementnode*>(body->left)->next()->left);
    EXPECT_EQ(static_cast<tloopnode*>(statements[1])->loopflags, tloopflags{lnf_checknegate});
    // The implicit and the explicit try/finally are stored side by side, so the flag must come
    // back separately for each.
    EXPECT_TRUE(static_cast<ttryfinallynode*>(statements[2])->implicitframe);
    EXPECT_FALSE(static_cast<ttryfinallynode*>(statements[3])->implicitframe);
    auto* handler_back = static_cast<tonnode*>(static_cast<ttryexceptnode*>(statements[4])->right);
    // The class itself is not part of the tree: the handler must end up at the same definition
    // object in the unit.
    EXPECT_EQ(handler_back->excepttype, cls);
    EXPECT_EQ(handler_back->excepTSymtable, nullptr);
}

TEST_F(FlowNodes, AnEntryLabelOutsideTheBodyIsNotWritten) {
    std::unique_ptr<tnode> fresh(block({
        tfornode::create(int_const(0), int_const(1), int_const(2), nullptr, false),
        tlabelnode::create(nullptr),
    }));
    std::unique_ptr<tnode> root(tnode::copy_tree(fresh.get()));
    auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(root.get())->left);
    // The label is a neighbour of the loop in the outer block and not inside its body, which is
    // the case the writer must refuse.
    static_cast<tfornode*>(s->left)->entrylabel = static_cast<tlabelnode*>(s->next()->left);
    // The references are prepared for writing first, so that the expected error comes from
    // node_tree_write.
    root->build_deref();
    unittest::expect_internal_error(
        [&] {
            unittest::kqu_image([&](Tcompilerkqufile& f) { node_tree_write(f, root.get()); });
        },
        ie_entry_label_outside_body);
}

TEST_F(FlowNodes, DamagedFlowNodesAreRefused) {
    tlabelnode* entry = tlabelnode::create(nullptr);
    auto* loop = tfornode::create(int_const(0), int_const(1), int_const(2), block({entry}), false);
    loop->entrylabel = entry;
    const bytes good_loop = stored_image(loop);
    const bytes good_finally = stored_image(ttryfinallynode::create_implicit(
        tnothingnode::create(), tnothingnode::create(), nullptr));
    // The class data closes the frame of the root.
    auto last_payload_byte = [](const bytes& image) {
        // Turns the payload's length into the position of its last byte within the whole image.
        return unittest::first_entry_payload + payload_of(image).size() - 1;
    };
    // The entry label's stream index (the label is node 6: for, three constants, block,
    // statement, label) ends the loop's frame; the implicit flag the try/finally's.
    const std::size_t label_index = last_payload_byte(good_loop) - 3;
    // Guards the offset: if the layout changes, the test stops here instead of damaging some other
    // byte.
    ASSERT_EQ(good_loop[label_index], 6);
    const std::size_t implicit_flag = last_payload_byte(good_finally);
    ASSERT_EQ(good_finally[implicit_flag], 1);
    struct Case {
        const char* what;
        const bytes* image;
        std::size_t offset;
        uint8_t value;
    };
    // Index 1 is a valid node but a constant, not a label. Writing 0x80 to the highest byte sets
    // the sign bit, which makes the index a large negative number. A flag of 2 is neither false
    // nor true.
    const Case cases[] = {
        {"an entry label that is a constant", &good_loop, label_index, 1},
        {"an entry label below -1", &good_loop, label_index + 3, 0x80},
        {"an implicit flag of 2", &good_finally, implicit_flag, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so the good image stays whole for the next one.
        bytes damaged = *c.image;
        damaged[c.offset] = c.value;
        unittest::expect_abort([&] { load_image(damaged); }, unittest::read_error_text);
    }
    // Loops without the children their passes rely on.
    tnode* broken[] = {
        tfornode::create(int_const(0), int_const(1), nullptr, nullptr, false),
        tfornode::create(nullptr, int_const(1), int_const(2), nullptr, false),
        twhilerepeatnode::create(nullptr, tnothingnode::create(), true, false),
        tifnode::create(nullptr, tnothingnode::create(), nullptr),
    };
    for (tnode* n : broken) {
        SCOPED_TRACE(nodetype_names[n->nodetype]);
        const bytes image = stored_image(n);
        unittest::expect_abort([&] { load_image(image); }, unittest::read_error_text);
    }
}

} // namespace
} // namespace kqc
