// Tests of the string concatenation rewrites: chains of three or more operands become one helper
// call writing into the assignment's target or a temp, and the short-string append nodes with
// their length bound, candidate tests and helper call.
#include "nodes/naddopt.h"

#include <gtest/gtest.h>

#include <memory>

#include "nodes/ncnv.h"
#include "tests/unit/nodes/nadd_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

// Gives the suite one shared tree shape. The tests differ in how far they take a tree: the
// predicates and the length bound need only a type check, while the rewrites are judged by the
// outline that the full pass leaves.
class Concatenation : public BinaryOperatorFixture {
  protected:
    /// a + b + c on three variables of `def`.
    tnode* chain_of(tdef* def, const char* a, const char* b, const char* c) {
        // The additions nest on the left, ((a + b) + c), as the source operator associates. The
        // root therefore has another addn as its left operand, and the helper's array has to come
        // out in the order a, b, c.
        return op(addn, op(addn, named_var(a, def), named_var(b, def)), named_var(c, def));
    }
};

// In the expected outlines the argument of the last parameter stands first, so the array is
// printed above the target although the target is the helper's first parameter. A chain without an
// assignment round it has no target: the third row expects a block that creates a temp, passes it
// as the target, releases it to normal and ends in a reference to it, which gives the block its
// value.
TEST_F(Concatenation, ChainsBecomeOneCall) {
    run_rows(
        {
            {"d := a + b + c", {}, [&] {
                 // The assignment node is expected to vanish: D goes straight into the helper's
                 // var parameter, with no temp in between.
                 return assign(named_var("D", predef_ansistring), chain_of(predef_ansistring, "A", "B", "C"));
             },
             R"(
calln "untyped" LOC_VOID
   proc = $zvk_ansistr_concat_multi(var AnsiString,const Array Of AnsiString)
   callparan "Array Of AnsiString" LOC_INVALID
      typeconvn "Array Of AnsiString" LOC_CREF tc_equal
         arrayconstructn "Array Of AnsiString" LOC_CREF
            loadn "AnsiString" LOC_REF
               symbol = A
            arrayconstructn "Array Of AnsiString" LOC_CREF
               loadn "AnsiString" LOC_REF
                  symbol = B
               arrayconstructn "Array Of AnsiString" LOC_CREF
                  loadn "AnsiString" LOC_REF
                     symbol = C
   callparan "AnsiString" LOC_INVALID
      loadn "AnsiString" LOC_REF
         symbol = D
)",
             {}},
            {"s := s + a + b on short strings", {}, [&] {
                 // S is the target and the first operand at once. The call still lists S as the
                 // first array element and passes S itself as the target. Short strings travel as
                 // addresses, hence the addrn round each operand.
                 return assign(named_var("S", predef_shortstring), chain_of(predef_shortstring, "S", "SA", "SB"));
             },
             R"(
calln "untyped" LOC_VOID
   proc = $zvk_shortstr_concat_multi(var OpenString,const Array Of Pointer)
   callparan "Array Of Pointer" LOC_INVALID
      typeconvn "Array Of Pointer" LOC_CREF tc_equal
         arrayconstructn "Array Of Pointer" LOC_CREF
            addrn "Pointer" LOC_REG
               loadn "ShortString" LOC_REF
                  symbol = S
            arrayconstructn "Array Of Pointer" LOC_CREF
               addrn "Pointer" LOC_REG
                  loadn "ShortString" LOC_REF
                     symbol = SA
               arrayconstructn "Array Of Pointer" LOC_CREF
                  addrn "Pointer" LOC_REG
                     loadn "ShortString" LOC_REF
                        symbol = SB
   callparan "OpenString" LOC_INVALID
      loadn "ShortString" LOC_REF
         symbol = S
)",
             {}},
            {"a + b + c as a value", {}, [&] { return chain_of(predef_widestring, "WA", "WB", "WC"); },
             R"(
blockn "WideString" LOC_REF
   statementn <nil> LOC_VOID
      nothingn "untyped" LOC_VOID
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 4, temptypedef = "WideString", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      calln "untyped" LOC_VOID
         proc = $zvk_widestr_concat_multi(var WideString,const Array Of WideString)
         callparan "Array Of WideString" LOC_INVALID
            typeconvn "Array Of WideString" LOC_CREF tc_equal
               arrayconstructn "Array Of WideString" LOC_CREF
                  loadn "WideString" LOC_REF
                     symbol = WA
                  arrayconstructn "Array Of WideString" LOC_CREF
                     loadn "WideString" LOC_REF
                        symbol = WB
                     arrayconstructn "Array Of WideString" LOC_CREF
                        loadn "WideString" LOC_REF
                           symbol = WC
         callparan "WideString" LOC_INVALID
            temprefn "WideString" LOC_REF
               temptypedef = "WideString", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: TRUE, temptypedef = "WideString", tempinfo = $ADDRESS
   statementn <nil> LOC_REF
      temprefn "WideString" LOC_REF
         temptypedef = "WideString", tempinfo = $ADDRESS
)",
             {}},
            {"a + b is no chain", {}, [&] {
                 // One addition takes the helper for two operands, with plain arguments in place
                 // of an array. Read from the bottom, the outline gives D, A, B, which is the
                 // order of the helper's parameters.
                 return assign(named_var("D", predef_ansistring), op(addn, named_var("A", predef_ansistring), named_var("B", predef_ansistring)));
             },
             R"(
calln "untyped" LOC_VOID
   proc = $zvk_ansistr_concat(var AnsiString,const AnsiString,const AnsiString)
   callparan "AnsiString" LOC_INVALID
      loadn "AnsiString" LOC_REF
         symbol = B
   callparan "AnsiString" LOC_INVALID
      loadn "AnsiString" LOC_REF
         symbol = A
   callparan "AnsiString" LOC_INVALID
      loadn "AnsiString" LOC_REF
         symbol = D
)",
             {}},
        },
        {4053}, [this](tnode*& n) { return passed(n); });
}

// The predicate is asked about typed trees, because the answer depends on the operands' type as
// well as on the number of additions.
TEST_F(Concatenation, WhatCountsAsAChain) {
    auto typed_tree = [](tnode* n) {
        run_type_check(n);
        // Ownership starts only after the check, so that the pointer holds whatever root the check
        // has left in n.
        return std::unique_ptr<tnode>(n);
    };
    auto three = typed_tree(chain_of(predef_ansistring, "A", "B", "C"));
    EXPECT_TRUE(is_string_concat_chain(three.get()));
    auto two = typed_tree(op(addn, named_var("A", predef_ansistring), named_var("B", predef_ansistring)));
    EXPECT_FALSE(is_string_concat_chain(two.get()));
    // This tree has the same shape as the string chain above; only the LongInt operands make it no
    // chain.
    auto sum = typed_tree(op(addn, op(addn, var(predef_longint), var(predef_longint)), var(predef_longint)));
    EXPECT_FALSE(is_string_concat_chain(sum.get()));
}

TEST_F(Concatenation, TheLengthBoundOfAnAppendChain) {
    // Appends two chars to start and returns the outer node, so the bound read below is the one in
    // force before the second char. The inner node is checked before it becomes an operand, which
    // means its own bound is settled when the outer one is worked out.
    auto appended_chars = [&](tnode* start) {
        tnode* first = taddsstringcharoptnode::create(start, var(predef_char));
        run_type_check(first);
        tnode* second = taddsstringcharoptnode::create(first, var(predef_char));
        run_type_check(second);
        return std::unique_ptr<tnode>(second);
    };
    // The bound is the longest the string can be before the node's own char goes on.
    auto from_constant = appended_chars(string_const("abc"));
    // The constant has 3 chars and the inner node adds 1, which makes 4. The outer node's own char
    // is not counted.
    EXPECT_EQ(static_cast<taddsstringoptnode*>(from_constant.get())->curmaxlen, 4);
    auto from_variable = appended_chars(var(predef_shortstring));
    // A short-string variable may already hold 255 chars, so the inner append cannot raise the
    // bound.
    EXPECT_EQ(static_cast<taddsstringoptnode*>(from_variable.get())->curmaxlen, 255);
    auto from_char = appended_chars(var(predef_char));
    // The starting char counts 1 and the inner append 1 more.
    EXPECT_EQ(static_cast<taddsstringoptnode*>(from_char.get())->curmaxlen, 2);

    // A constant string appended counts its length; the bound stops at 255.
    tnode* text = taddsstringcsstringoptnode::create(string_const(std::string(200, 'x')),
                                                     string_const(std::string(40, 'y')));
    run_type_check(text);
    tnode* more = taddsstringcsstringoptnode::create(text, string_const(std::string(40, 'z')));
    run_type_check(more);
    std::unique_ptr<tnode> owner(more);
    EXPECT_EQ(static_cast<taddsstringoptnode*>(text)->curmaxlen, 200);
    // The 200 chars of the start plus the 40 that the inner node appends; the 40 of this node are
    // left out.
    EXPECT_EQ(static_cast<taddsstringoptnode*>(more)->curmaxlen, 240);
    // The new node takes the whole tree as its operand, so owner has to let go of it first;
    // otherwise the tree would be freed twice. Both raw pointers used above stay part of that
    // tree.
    tnode* last = taddsstringcsstringoptnode::create(owner.release(), string_const("w"));
    run_type_check(last);
    owner.reset(last);
    // Here 240 + 40 would give 280, which is cut to the 255 chars a short string can hold.
    EXPECT_EQ(static_cast<taddsstringoptnode*>(last)->curmaxlen, 255);
}

TEST_F(Concatenation, AppendNodes) {
    // The candidate tests answer true only with this switch on; the same trees are asked again
    // further down with it off.
    current_settings.optimizer_switches.include(cs_opt_level1);
    tnode* s = named_var("S", predef_shortstring);
    tnode* typed_sum = op(addn, s, var(predef_char));
    run_type_check(typed_sum);
    std::unique_ptr<tnode> with_char(typed_sum);
    ASSERT_EQ(with_char->nodetype, addn);
    EXPECT_TRUE(can_append_char(with_char.get()));
    EXPECT_FALSE(can_append_const_string(with_char.get()));
    // Set on the sum only to see that the append node made from it carries the flag over.
    with_char->flags.include(nf_explicit);
    std::unique_ptr<tnode> appending(new_append_char_node(with_char.get()));
    EXPECT_TRUE(is_string_append_node(appending.get()));
    // The sum means the same append, but the predicate looks at the node's kind and not at its
    // meaning.
    EXPECT_FALSE(is_string_append_node(with_char.get()));
    EXPECT_TRUE(appending->flags.contains(nf_explicit));
    EXPECT_EQ(static_cast<taddoptnode*>(appending.get())->subnodetype, addsstringcharoptn);

    tnode* typed_text = op(addn, named_var("S", predef_shortstring), string_const("ab"));
    run_type_check(typed_text);
    std::unique_ptr<tnode> with_text(typed_text);
    EXPECT_TRUE(can_append_const_string(with_text.get()));
    // Nothing about the two trees changes here, so the false answers that follow come from the
    // switch alone.
    current_settings.optimizer_switches.exclude(cs_opt_level1);
    EXPECT_FALSE(can_append_const_string(with_text.get()));
    EXPECT_FALSE(can_append_char(with_char.get()));

    // The constant-string append becomes the helper: the appended text first.
    tnode* n = new_append_const_string_node(with_text.get());
    // The pass may put another node in n, so n is deleted after it, once the outline has been
    // taken as text.
    const std::string got = passed(n);
    delete n;
    expect_outline("\n" + got, R"(
calln "untyped" LOC_VOID
   proc = $zvk_shortstr_append_shortstr(const ShortString,var OpenString)
   callparan "OpenString" LOC_INVALID
      loadn "ShortString" LOC_REF
         symbol = S
   callparan "ShortString" LOC_INVALID
      stringconstn "ShortString" LOC_CREF
)");
}

} // namespace
} // namespace kqc
