// Tests of paths through the operator, set, flow-control and intrinsic nodes together: the one
// soft-float rule seen from sizes, parameter locations and every node that computes reals, and
// trees whose rewrites go through the add node: checked Inc, set constructors added and tested
// with `in`, for-loop bounds, Write and Str of sums, concatenation chains and a tail call on
// N - 1.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "arm/cpupara.h"
#include "codegen/paramgr.h"
#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nmat.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "nodes/treeopt.h"
#include "symbols/defutil.h"
#include "tests/unit/nodes/flow_shape.h"
#include "tests/unit/nodes/node_checks.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

// Lets a test build a tree from throwaway variables and read the checked result as text. The tests
// run the whole check and not one node's method, because the rewrites looked at here start in one
// kind of node and end in another, as when Inc becomes an assignment of a sum.
class MergedPaths : public NodeFixture {
  protected:
    // Numbering the names gives every call its own symbol, so the two operands of a product are
    // different variables, such as V1 and V2.
    tnode* var(tdef* def) { return load(set_local("V" + std::to_string(++vars_), def)); }
    /// The checked tree's dump; the tree is freed.
    std::string checked(tnode* n) {
        // The check may put another node in the place of n, so the dump and the delete below use
        // the pointer that it leaves behind.
        const std::string text = check(n);
        // ASSERT cannot be used in a function that returns a value; with EXPECT the tree is also
        // freed after a failure.
        EXPECT_FALSE(failed) << text;
        delete n;
        return text;
    }

  private:
    int vars_ = 0;
};

TEST_F(MergedPaths, ASoftFpuWithoutEmulationGetsNoFpuLocations) {
    current_settings.fpu_type = fpu_soft;
    // With emulation off, the FPU type alone has to bring in the helpers.
    current_settings.module_switches.exclude(cs_fp_emulation);
    ASSERT_TRUE(use_soft_float_helpers());
    // Sizes and register variables.
    EXPECT_EQ(type_to_cgsize(predef_s64real), OS_64);
    EXPECT_EQ(type_to_cgsize(predef_s32real), OS_32);
    EXPECT_FALSE(def_is_fpu_regable(predef_s64real));
    // Parameters and results.
    EXPECT_EQ(arm_param_location_kind(pocall_register, predef_s64real), LOC_REGISTER);
    tprocdef* f = routine_of("F", {predef_s64real}, predef_s64real);
    param_manager->create_param_locations(f, callerside);
    EXPECT_EQ(f->funcretloc[callerside].loc, LOC_REGISTER);
    // A Double result takes 64 bits of integer registers, matching the OS_64 that its type maps to
    // above.
    EXPECT_EQ(f->funcretloc[callerside].size, OS_64);

    struct Case {
        const char* what;
        std::function<tnode*()> tree;
    };
    const Case cases[] = {
        {"a product",
         [&] { return taddnode::create(muln, var(predef_s64real), var(predef_s64real)); }},
        {"a comparison",
         [&] { return taddnode::create(gtn, var(predef_s32real), var(predef_s32real)); }},
        {"a negation", [&] { return tunaryminusnode::create(var(predef_s64real)); }},
        {"a widening conversion",
         [&] { return ttypeconvnode::create(var(predef_s32real), predef_s64real); }},
        {"a call returning a double",
         [&] {
             tcallnode* c = call(f->procsym, {var(predef_s64real)});
             // The call is not part of a larger expression that would use its value, so the flag
             // is set by hand; the check then has to find a place for the Double.
             c->call_flags.include(cnf_return_value_used);
             return c;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = checked(c.tree());
        // An FPU register is printed as LOC_FPUREG in a dump, so one hit anywhere in the tree
        // fails the case.
        EXPECT_EQ(text.find("FPUREG"), std::string::npos) << text;
    }
}

TEST_F(MergedPaths, AWideCharKeepsItsSixteenBitsInAWideString) {
    const std::string text =
        checked(ttypeconvnode::create(var(predef_widechar), predef_widestring));
    EXPECT_NE(text.find("zvk_char_to_widestr(WideChar)"), std::string::npos) << text;
    // A tc_char_2_char step on the way would mean narrowing to 8 bits: the character $0416 would
    // arrive as $16.
    EXPECT_EQ(text.find("tc_char_2_char"), std::string::npos) << text;
}

/// The names of the helper calls below `n` in walk order.
std::string helpers_called(tnode* n) {
    std::string names;
    foreach_node(
        n,
        [&names](tnode*& p, void*) {
            // substr(1) drops the leading $ of the stored name. Each name is followed by a space,
            // the last one too, so the expected lists end in a space.
            if (p->nodetype == calln)
                names += static_cast<tcallnode*>(p)->routine_symbol->real_name().substr(1) + " ";
            // fen_false lets the walk go on, so calls inside the parameters of another call are
            // listed too.
            return fen_false;
        },
        nullptr);
    return names;
}

TEST_F(MergedPaths, TreesRewrittenThroughTheAddNode) {
    // Range checks are on for all rows, because the Inc row looks for a checked conversion back to
    // Byte.
    current_settings.local_switches.include(cs_check_range);
    tsym* b = set_local("B", predef_byte);
    tsym* c = set_local("C", predef_byte);
    tsym* i = set_local("I", predef_longint);
    tsym* s = set_local("S", predef_shortstring);
    tsym* t = set_local("T", predef_shortstring);
    tsym* set = set_local("SET", new tsetdef(predef_byte, 255));
    auto sum = [](tnode* l, tnode* r) { return taddnode::create(addn, l, r); };
    struct Case {
        const char* what;
        std::function<tnode*()> tree;
        std::function<void(tnode*)> expect;
    };
    const Case cases[] = {
        {"checked Inc of a Byte",
         [&] { return tinlinenode::create(inl_inc, false, first_at_head({load(b)})); },
         [&](tnode* n) {
             // Byte + Byte is a LongWord; going back to Byte stays an implicit, checked
             // conversion, not swallowed by the internal one around it.
             ASSERT_EQ(n->nodetype, blockn);
             // Other statements may come first in the block; the assignment to the Byte is the one
             // at its end.
             auto* a =
                 static_cast<tassignmentnode*>(last_statement(static_cast<tblocknode*>(n))->left);
             ASSERT_EQ(a->nodetype, assignn);
             tnode* v = a->right;
             ASSERT_EQ(v->nodetype, typeconvn);
             EXPECT_EQ(v->resultdef, predef_byte);
             EXPECT_FALSE(v->flags.contains(nf_explicit));
             EXPECT_FALSE(v->flags.contains(nf_internal));
             EXPECT_TRUE(v->localswitches.contains(cs_check_range));
             tnode* added = static_cast<ttypeconvnode*>(v)->left;
             EXPECT_EQ(added->nodetype, addn);
             EXPECT_EQ(added->resultdef, predef_ulong);
         }},
        {"a set plus a constructor of one element",
         [&] { return assign(load(set), sum(load(set), array_constructor({load(b)}))); },
         [&](tnode* n) {
             EXPECT_EQ(helpers_called(n), "zvk_varset_add_sets zvk_varset_create_element ");
         }},
        {"a sum in a constructor of a variable and a constant",
         [&] {
             return tinnode::create(sum(load(b), int_const(1)),
                                    array_constructor({load(c), int_const(3)}));
         },
         [&](tnode* n) {
             ASSERT_EQ(n->nodetype, inn);
             EXPECT_EQ(n->resultdef, predef_boolean);
             // The LongWord sum draws the hint of this mode and keeps its width: a sum
             // outside 0..255 is in no set.
             ASSERT_TRUE(current_settings.mode_switches.contains(m_zvk));
             EXPECT_EQ(times_message_shown(msgid::type_h_theleftoperandofthe), 1);
             tnode* element = static_cast<tinnode*>(n)->left;
             EXPECT_EQ(element->nodetype, addn);
             // The constant part is one set constant; the variable is added by a helper.
             EXPECT_EQ(helpers_called(n), "zvk_varset_set ");
         }},
        {"a for loop up to a sum of Bytes",
         [&] {
             return tfornode::create(load(b), int_const(0), sum(load(c), int_const(1)),
                                     assign(load(i), load(b)), false);
         },
         [&](tnode* n) {
             ASSERT_EQ(n->nodetype, forn);
             auto* loop = static_cast<tfornode*>(n);
             // The end value is known only at run time, so the loop has to test before its first
             // turn.
             EXPECT_TRUE(loop->loopflags.contains(lnf_testatbegin));
             ASSERT_EQ(loop->third->nodetype, typeconvn);
             EXPECT_EQ(loop->third->resultdef, predef_byte);
             EXPECT_EQ(static_cast<ttypeconvnode*>(loop->third)->left->nodetype, addn);
             EXPECT_GE(n->registers_int, 1);
         }},
        {"Write of a sum of Bytes",
         [&] {
             return tinlinenode::create(inl_write, false,
                                        tcallparanode::create(sum(load(b), load(c)), nullptr));
         },
         [&](tnode* n) {
             // The sum is a LongWord, which selects the unsigned writer; the other two calls fetch
             // the output file and end the write.
             EXPECT_EQ(helpers_called(n), "zvk_get_output zvk_write_text_uint zvk_write_end ");
         }},
        {"Str of a sum with a LongInt",
         [&] {
             // Parameters are linked from last to first, so the target S stands at the head and
             // the value to convert behind it.
             return tinlinenode::create(
                 inl_str, false,
                 tcallparanode::create(load(s),
                                       tcallparanode::create(sum(load(b), load(i)), nullptr)));
         },
         [&](tnode* n) { EXPECT_EQ(helpers_called(n), "zvk_shortstr_sint "); }},
        {"a concatenation chain into a short string",
         [&] { return assign(load(s), sum(sum(load(t), string_const("ab")), load(t))); },
         [&](tnode* n) {
             // One helper call taking the target and the pieces in source order.
             ASSERT_EQ(n->nodetype, calln);
             EXPECT_EQ(helpers_called(n), "zvk_shortstr_concat_multi ");
             const std::string text = outline(n);
             const std::size_t first = text.find("symbol = T");
             const std::size_t piece = text.find("stringconstn");
             // Starting one past the first hit finds the other load of T and not the same one
             // again.
             const std::size_t second = text.find("symbol = T", first + 1);
             const std::size_t target = text.find("symbol = S");
             EXPECT_LT(first, piece) << text;
             EXPECT_LT(piece, second) << text;
             EXPECT_NE(target, std::string::npos) << text;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The hint count in the constructor row must cover that row's own check only.
        unittest::clear_shown();
        tnode* n = k.tree();
        check(n);
        EXPECT_FALSE(failed) << dump(n);
        k.expect(n);
        delete n;
    }
}

TEST_F(MergedPaths, ATailCallOnNMinusOneAssignsTheDifference) {
    // The routine is turned into a LongInt function with this symbol as its result variable, so
    // that assigning the call to it in tail position counts as returning the call's value.
    auto* result = new tlocalvarsym("result", vs_value, predef_longint, {vo_is_funcret});
    routine->localst->insert(result);
    routine->proctypeoption = potype_function;
    routine->returndef = predef_longint;
    routine->funcretsym = result;
    tsym* n = param("N", predef_longint);
    // if N = 0 then result := 1 else result := TestProc(N - 1)
    tnode* body = block({tifnode::create(
        taddnode::create(equaln, load(n), int_const(0)), assign(load(result), int_const(1)),
        assign(load(result), call(routine_sym, {taddnode::create(subn, load(n), int_const(1))})))});
    check(body);
    ASSERT_FALSE(failed) << dump(body);
    eliminate_tail_recursion(body, routine);
    // The difference is computed into a temp before N is overwritten.
    EXPECT_EQ(shape(body),
              "[label(nothing); [if(equal(load:N ordconst:0) assign(load:result ordconst:1) "
              "[nothing; [nothing; tempcreate; assign(tempref sub(load:N ordconst:1))]; "
              "[nothing; assign(load:N tempref); tempdelete]; goto])]]");
    delete body;
}

} // namespace
} // namespace kqc
