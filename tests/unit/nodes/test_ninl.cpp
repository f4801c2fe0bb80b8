// Tests of the intrinsic node: the constant forms by number, the type check's folds, result
// types and messages, the Write/Read/Str/Val and typed-file rewrites with the helpers they call
// and their argument order, and the first pass (halves, checked Inc/Dec, the real routines,
// Pack and Unpack).
#include "nodes/ninl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "tests/unit/nodes/node_checks.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

/// A width or precision written after a colon.
tcallparanode* colon(tnode* value, tnode* next) {
    auto* p = tcallparanode::create(value, next);
    p->para_flags.include(cpf_is_colon_para);
    return p;
}

/// What an argument is, conversions left out: a constant's value, a symbol's name, "temp" or
/// "^temp", or the node kind.
std::string describe(const tnode* n) {
    // Conversions are peeled until another kind of node shows, so an argument that the check
    // wrapped once or several times reads the same as a bare one. Rows therefore prove which
    // operand reaches a helper, not which conversion it went through.
    while (n->nodetype == typeconvn)
        n = static_cast<const ttypeconvnode*>(n)->left;
    switch (n->nodetype) {
    case ordconstn: return std::to_string(static_cast<const tordconstnode*>(n)->value);
    case realconstn: {
        // std::to_string writes six decimals, so 3.5 comes as "3.500000" and is cut back to "3.5".
        // The search stops at the decimal point at the latest, so a whole number keeps it: 2.0
        // reads "2.".
        std::string s = std::to_string(static_cast<const trealconstnode*>(n)->value_real);
        return s.substr(0, s.find_last_not_of('0') + 1);
    }
    case loadn: return static_cast<const tloadnode*>(n)->symbol->real_name();
    case temprefn: return "temp";
    // The recursive call also drops conversions below the dereference, so a file reached through a
    // converted pointer temp still reads "^temp".
    case derefn: return "^" + describe(static_cast<const tderefnode*>(n)->left);
    default: return std::string(nodetype_names[n->nodetype]);
    }
}

/// The helper calls below `n` in walk order, each as "name(arg, ...)" with its visible
/// arguments in source order.
std::vector<std::string> calls_in(tnode* n) {
    std::vector<std::string> calls;
    // The callback keeps its state in the captured vector, so the walk's untyped argument is null
    // and unused.
    foreach_node(
        n,
        [&calls](tnode*& p, void*) {
            if (p->nodetype != calln) return fen_false;
            auto* call = static_cast<tcallnode*>(p);
            std::vector<std::string> args;
            // The parameter list starts with the last argument. Putting each one at the front of
            // `args` turns it round: a list I, ^temp, 5 is shown as "5, ^temp, I".
            for (tcallparanode* a = call->params(); a; a = a->next())
                if (!a->formal_param || !a->formal_param->varoptions.contains(vo_is_hidden_para))
                    args.insert(args.begin(), describe(a->left));
            // The first character of the symbol's real name is cut off, so the expected rows list
            // routine names without it. An empty name would make substr throw.
            std::string text = call->routine_symbol->real_name().substr(1) + "(";
            for (std::size_t i = 0; i < args.size(); ++i)
                text += (i ? ", " : "") + args[i];
            calls.push_back(text + ")");
            return fen_true;
        },
        nullptr);
    return calls;
}

/// Every captured message, for failure output.
std::string shown_text() {
    std::string text;
    for (const std::string& s : unittest::shown)
        text += s + "\n";
    return text;
}

/// A rewrite row: the tree and the helper calls it becomes.
struct CallCase {
    const char* what;
    // A function rather than a finished tree, because the check may replace the nodes and the loop
    // deletes what is left. A tree is thus built just before its row runs and has one owner.
    std::function<tnode*()> tree;
    // The whole list is compared, order included, so an extra, missing or misplaced call fails the
    // row.
    std::vector<std::string> calls;
};

// Gives the tests a small set of types with known bounds, and short ways to build an intrinsic
// node with its arguments in the order the routine expects. Tests build a tree, run check() on it,
// look at the node that comes back and at the messages shown, and delete the tree themselves.
class Intrinsics : public NodeFixture {
  protected:
    void SetUp() override {
        // Has to run first: the enumeration symbols and the type name below are inserted into
        // `unit`, which this class does not create.
        NodeFixture::SetUp();
        auto* e = new tenumdef();
        // The values are 0, 1 and 2, and `last_enum` ends as the symbol of 2. High of the type is
        // therefore 2, and Succ of `last_enum` gives 3, one past the end.
        for (int32_t v = 0; v < 3; ++v) {
            last_enum = new tenumsym("e" + std::to_string(v), e, v);
            unit->insert(last_enum);
        }
        enum_e = e;
        unit->insert(new ttypesym("TE", enum_e));
        subrange = new torddef(u8bit, 1, 10);
        // Indices 0 to 9 make ten one-byte elements: High is 9, while the size handed to
        // SetTextBuf is 10.
        chars = new tarraydef(0, 9, predef_longint);
        chars->set_element_def(predef_char);
    }

    // The argument is handed over as it is, without a parameter node round it; null makes an
    // intrinsic without arguments. `constant` picks the constant forms, whose numbers are a set of
    // their own.
    tnode* one(tinlinenumber nr, tnode* argument, bool constant = false) {
        return tinlinenode::create(nr, constant, argument);
    }
    /// The routines whose list holds the last source parameter first.
    tnode* reversed(tinlinenumber nr, std::initializer_list<tnode*> source_order) {
        return tinlinenode::create(nr, false, params_in_source_order(source_order));
    }
    // For the routines whose list holds the first source parameter at its head: here Assert, Inc,
    // Dec, Include, Pack and Unpack. Using `reversed` for them would swap the operands, for
    // example the variable and the step of Inc.
    tnode* first_first(tinlinenumber nr, std::initializer_list<tnode*> source_order) {
        return tinlinenode::create(nr, false, first_at_head(source_order));
    }
    // Returns the messages with the given numbers as pairs of number and line, in the order shown.
    // A message with another number is not in the result, so tests that expect silence look at
    // `failed` as well.
    std::vector<shown_message> errors(std::initializer_list<int32_t> nrs) {
        return shown_numbers(nrs);
    }
    /// Each row checks without errors into its calls.
    void expect_calls(const std::vector<CallCase>& cases) {
        for (const CallCase& c : cases) {
            SCOPED_TRACE(c.what);
            tnode* n = c.tree();
            // check may put another node in place of the one passed, so everything after it, the
            // delete included, has to use `n` as it stands then.
            check(n);
            EXPECT_FALSE(failed) << dump(n) << shown_text();
            EXPECT_EQ(calls_in(n), c.calls) << dump(n);
            delete n;
        }
    }

    tenumdef* enum_e = nullptr;
    tenumsym* last_enum = nullptr;
    torddef* subrange = nullptr;
    tarraydef* chars = nullptr;
};

// ---- Constant forms --------------------------------------------------------------------------

TEST_F(Intrinsics, ConstantFormsByNumber) {
    struct Case {
        tinlinenumber nr;
        int64_t v;
        int64_t w;
        int64_t expected;
        // Null means that the operand is built as an Int64 and the result's type is not compared.
        tdef* type;
    };
    // The swap rows exchange the two halves of the operand: the bytes of a word, the 16-bit halves
    // of a LongInt, the 32-bit halves of a QWord. In the last row the high half 1 and the low half
    // 2 become 2 and 1.
    const Case cases[] = {
        {inl_const_sqr, -7, 0, 49, nullptr},
        {inl_const_abs, -5, 0, 5, nullptr},
        {inl_const_odd, 3, 0, 1, predef_boolean},
        {inl_const_odd, 4, 0, 0, predef_boolean},
        {inl_const_swap_word, 0x1234, 0, 0x3412, predef_word},
        {inl_const_swap_longint, 0x12345678, 0, 0x56781234, predef_ulong},
        {inl_const_swap_qword, (int64_t{1} << 32) | 2, 0, (int64_t{2} << 32) | 1, predef_int64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.nr));
        tnode* n = one(c.nr, int_const(c.v, c.type ? c.type : predef_int64), true);
        check(n);
        // An assertion that ends the test, because the cast on the next line is unchecked and
        // would read a node of another kind as a constant.
        ASSERT_EQ(n->nodetype, ordconstn) << dump(n);
        EXPECT_EQ(static_cast<tordconstnode*>(n)->value, c.expected);
        if (c.type) {
            EXPECT_EQ(n->resultdef, c.type);
        }
        delete n;
    }
    // The far pointer: segment (the second list entry) * 16 + offset (the head).
    tnode* far = tinlinenode::create(inl_const_far_pointer, true,
                                     params_in_source_order({int_const(0x10), int_const(5)}));
    check(far);
    ASSERT_EQ(far->nodetype, pointerconstn) << dump(far);
    // Segment 0x10 times 16 is 0x100, and offset 5 makes 0x105. With the two list entries mixed up
    // it would be 0x5 * 16 + 0x10 = 0x60, so the value also proves the order.
    EXPECT_EQ(static_cast<tpointerconstnode*>(far)->value, 0x105u);
    delete far;
    EXPECT_TRUE(errors({3035, 4005, 3203}).empty());
}

TEST_F(Intrinsics, ConstantFormsNeedAnIntegerConstant) {
    // The line set here is the one the messages about the following nodes carry, so it is set
    // before the node is built. A line for each tree tells which of them raised which message:
    // 4005 for the real constant, 3203 for the variable.
    at(4);
    tnode* real = one(inl_const_abs, real_const(1.5), true);
    check(real);
    EXPECT_EQ(real->nodetype, errorn);
    at(5);
    tnode* other = one(inl_const_abs, load(local_var("V", predef_longint)), true);
    check(other);
    EXPECT_EQ(other->nodetype, errorn);
    EXPECT_EQ(errors({4005, 3203}), (std::vector<shown_message>{{4005, 4}, {3203, 5}}));
    delete real;
    delete other;
    // The two failed checks count as compile errors. The flag is cleared so that they have no
    // bearing on the last part, where a constant form without an argument must end in an internal
    // error rather than a message.
    codegen_error = false;
    tnode* empty = one(inl_const_abs, nullptr, true);
    unittest::expect_internal_error([empty] { empty->type_check(); }, 200501231);
    delete empty;
}

// ---- Type check ------------------------------------------------------------------------------

/// One type-check row: the tree, then either the folded value or the node kind and type that
/// stay, and the message (0: none).
struct FoldCase {
    const char* what;
    std::function<tnode*()> tree;
    // When a fold is refused the node stays an inlinen, and the row then relies on the message to
    // show the failure.
    tnodetype kind;
    // Compared just in rows whose kind is ordconstn; elsewhere the 0 is filler.
    int64_t value;
    // Null leaves the result type out of the comparison, as in the rows where the argument is
    // refused.
    tdef* type;
    int32_t message;
};

TEST_F(Intrinsics, TypeCheckFoldsAndResultTypes) {
    tsym* s = local_var("S", predef_shortstring);
    tsym* c = local_var("C", predef_char);
    tsym* b = local_var("B", predef_boolean);
    tsym* w = local_var("W", predef_word);
    tsym* rec = local_var("R", new trecorddef(new trecordsymtable(1)));
    auto* sparse = new tenumdef();
    unit->insert(new tenumsym("s1", sparse, 1));
    unit->insert(new tenumsym("s5", sparse, 5));
    // The gap between 1 and 5 is marked by hand. Pred of a variable of this type still gets the
    // type as its result, but with message 4017.
    sparse->non_contiguous = true;
    tsym* sp = local_var("SP", sparse);
    // Constants are held as signed 64-bit values, so the highest QWord reads -1. Succ of LongInt's
    // largest value gives 2147483648, outside the type yet without a message, whereas the
    // enumeration's 2 + 1 = 3 is reported. trunc cuts towards zero, -2.7 to -2; round sends a half
    // to the even neighbour, so 2.5 falls to 2 and 3.5 rises to 4. The last row expects one
    // message: the outer Length adds none to the error of the Ord inside it.
    const FoldCase cases[] = {
        {"Length of a string constant", [&] { return one(inl_length, string_const("abc")); },
         ordconstn, 3, predef_longint, 0},
        {"Length of a char", [&] { return one(inl_length, load(c)); }, ordconstn, 1, predef_longint,
         0},
        {"Length of a short string stays", [&] { return one(inl_length, load(s)); }, inlinen, 0,
         predef_byte, 0},
        {"Length of a record", [&] { return one(inl_length, load(rec)); }, inlinen, 0, nullptr,
         4000},
        {"High of QWord", [&] { return one(inl_high, ttypenode::create(predef_qword)); }, ordconstn,
         -1, predef_qword, 0},
        {"Low of Int64", [&] { return one(inl_low, ttypenode::create(predef_int64)); }, ordconstn,
         std::numeric_limits<int64_t>::min(), predef_int64, 0},
        {"High of a subrange", [&] { return one(inl_high, ttypenode::create(subrange)); },
         ordconstn, 10, subrange, 0},
        {"High of an enumeration", [&] { return one(inl_high, ttypenode::create(enum_e)); },
         ordconstn, 2, enum_e, 0},
        {"High of a static array", [&] { return one(inl_high, ttypenode::create(chars)); },
         ordconstn, 9, predef_longint, 0},
        {"High of a short string", [&] { return one(inl_high, load(s)); }, ordconstn, 255,
         predef_byte, 0},
        {"Succ of the last enumeration value is out of range",
         [&] { return one(inl_succ, new_enum_const_node(last_enum)); }, ordconstn, 3, enum_e, 3035},
        {"Succ of the largest LongInt folds unchecked",
         [&] { return one(inl_succ, int_const(INT32_MAX)); }, ordconstn, int64_t{INT32_MAX} + 1,
         predef_longint, 0},
        {"Pred of an enumeration with assignments", [&] { return one(inl_pred, load(sp)); },
         inlinen, 0, sparse, 4017},
        {"Ord of a constant", [&] { return one(inl_ord, int_const(65, predef_char)); }, ordconstn,
         65, predef_native_int, 0},
        {"Ord of a Boolean", [&] { return one(inl_ord, load(b)); }, typeconvn, 0, predef_byte, 0},
        {"Ord of a record", [&] { return one(inl_ord, load(rec)); }, inlinen, 0, nullptr, 4007},
        {"Lo of a constant word",
         [&] { return one(inl_low_byte_of_word, int_const(0x1234, predef_word)); }, ordconstn, 0x34,
         predef_word, 0},
        {"Hi of a constant word",
         [&] { return one(inl_high_byte_of_word, int_const(0x1234, predef_word)); }, ordconstn,
         0x12, predef_word, 0},
        {"Hi of a word variable", [&] { return one(inl_high_byte_of_word, load(w)); }, typeconvn, 0,
         predef_byte, 0},
        {"Hi of a string", [&] { return one(inl_high_byte_of_word, load(s)); }, inlinen, 0,
         predef_byte, 4005},
        {"trunc of -2.7", [&] { return one(inl_trunc_real, real_const(-2.7)); }, ordconstn, -2,
         predef_int64, 0},
        {"round of 2.5 goes to even", [&] { return one(inl_round_real, real_const(2.5)); },
         ordconstn, 2, predef_int64, 0},
        {"round of 3.5 goes to even", [&] { return one(inl_round_real, real_const(3.5)); },
         ordconstn, 4, predef_int64, 0},
        {"trunc of 1e30 is out of range", [&] { return one(inl_trunc_real, real_const(1e30)); },
         ordconstn, 1, predef_int64, 3035},
        {"Seg is zero", [&] { return one(inl_seg, load(w)); }, ordconstn, 0, predef_longint, 0},
        {"an argument in error leaves the node in error",
         [&] { return one(inl_length, one(inl_ord, load(rec))); }, inlinen, 0, nullptr, 4007},
    };
    for (const FoldCase& k : cases) {
        SCOPED_TRACE(k.what);
        // Without this the messages of earlier rows would still be in the list, and the comparison
        // with exactly one message would fail.
        unittest::clear_shown();
        at(9);
        tnode* n = k.tree();
        // `failed` has to speak for this call alone, since rows that expect it to be false follow
        // rows that raise an error.
        check(n);
        EXPECT_EQ(n->nodetype, k.kind) << dump(n);
        if (k.type) {
            EXPECT_EQ(n->resultdef, k.type) << dump(n);
        }
        // The node's own kind is tested too: a wrong kind was reported above without ending the
        // test, and the cast must not be reached with it.
        if (k.kind == ordconstn && n->nodetype == ordconstn) {
            EXPECT_EQ(static_cast<tordconstnode*>(n)->value, k.value);
        }
        if (k.message) {
            EXPECT_EQ(errors({k.message}), (std::vector<shown_message>{{k.message, 9}}));
        } else {
            EXPECT_FALSE(failed) << shown_text();
        }
        delete n;
    }
}

TEST_F(Intrinsics, LoAndHiOfDoubleWordsWarnInDelphiMode) {
    current_settings.mode_switches.include(m_delphi);
    at(3);
    tnode* n = one(inl_high_word_of_longint, int_const(0x12345678));
    check(n);
    // The upper 16 bits of 0x12345678 are 0x1234. Message 4022 comes on top of the fold and does
    // not prevent it.
    EXPECT_EQ(static_cast<tordconstnode*>(n)->value, 0x1234);
    EXPECT_EQ(errors({4022}), (std::vector<shown_message>{{4022, 3}}));
    delete n;
}

TEST_F(Intrinsics, RealConstantsFold) {
    struct Case {
        tinlinenumber nr;
        double argument;
        // Whether range checking is on for the row; it decides between a special value and an
        // error for the same operand.
        bool checks;
        double expected; // NaN: a NaN
        int32_t message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // With checks off, the root of -1 folds to a NaN and e to the 1000, too large for a double, to
    // infinity. With checks on, the same operands give a message and the constant 0.0. The two
    // parts of -2.75 both keep its sign: int gives -2.0 and frac -0.75.
    const Case cases[] = {
        {inl_sqrt_real, 4.0, false, 2.0, 0},
        {inl_sqrt_real, -1.0, false, nan, 0},
        {inl_sqrt_real, -1.0, true, 0.0, 4027},
        // The logarithm of a negative number is NaN, that of zero minus infinity.
        {inl_ln_real, -1.0, false, nan, 0},
        {inl_ln_real, 0.0, false, -inf, 0},
        {inl_ln_real, 0.0, true, 0.0, 4027},
        {inl_exp_real, 1000.0, false, inf, 0},
        {inl_exp_real, 1000.0, true, 0.0, 3035},
        {inl_frac_real, -2.75, false, -0.75, 0},
        {inl_int_real, -2.75, false, -2.0, 0},
        {inl_sqr_real, 3.0, false, 9.0, 0},
        {inl_abs_real, -3.0, false, 3.0, 0},
        {inl_arctan_real, 1.0, false, std::atan(1.0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nr) + " of " + std::to_string(c.argument));
        unittest::clear_shown();
        // Switched off first in each row, so that a row with checks does not pass its setting on
        // to the next.
        current_settings.local_switches.exclude(cs_check_range);
        if (c.checks) current_settings.local_switches.include(cs_check_range);
        at(6);
        tnode* n = one(c.nr, real_const(c.argument));
        check(n);
        ASSERT_EQ(n->nodetype, realconstn) << dump(n);
        const double r = static_cast<trealconstnode*>(n)->value_real;
        // A NaN is unequal to itself, so EXPECT_EQ would fail even on the right result.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(r)) << r;
        } else {
            // The comparison is exact. Infinities compare equal to themselves, and the arctangent
            // row takes its value from std::atan instead of a rounded literal.
            EXPECT_EQ(r, c.expected);
        }
        if (c.message) {
            EXPECT_EQ(errors({c.message}), (std::vector<shown_message>{{c.message, 6}}));
        }
        // Also catches a message the row did not foresee, which `errors` would not return.
        EXPECT_EQ(failed, c.message != 0);
        delete n;
    }
    current_settings.local_switches.exclude(cs_check_range);
    // An integer constant folds too.
    tnode* n = one(inl_sqrt_real, int_const(9));
    check(n);
    EXPECT_EQ(static_cast<trealconstnode*>(n)->value_real, 3.0);
    delete n;
}

TEST_F(Intrinsics, AssignedAndAssert) {
    // Assigned(nil) is the comparison nil <> nil, which the add node folds to False.
    tnode* n = one(inl_assigned, tcallparanode::create(tnilnode::create(), nullptr));
    check(n);
    EXPECT_EQ(n->nodetype, ordconstn) << dump(n);
    EXPECT_EQ(n->resultdef, predef_boolean);
    if (n->nodetype == ordconstn) {
        EXPECT_EQ(static_cast<tordconstnode*>(n)->value, 0);
    }
    delete n;
    // A variable is tested at run time.
    tsym* ptr = local_var("Ptr", predef_void_pointer);
    tnode* v = one(inl_assigned, tcallparanode::create(load(ptr), nullptr));
    check(v);
    EXPECT_EQ(v->nodetype, inlinen) << dump(v);
    EXPECT_EQ(v->resultdef, predef_boolean);
    delete v;

    tsym* b = local_var("B", predef_boolean);
    tnode* off = first_first(inl_assert, {load(b), string_const("why")});
    // The assertion switch has not been turned on yet, so the whole statement, condition and text,
    // is replaced by an empty node.
    check(off);
    EXPECT_EQ(off->nodetype, nothingn) << dump(off);
    delete off;

    current_settings.local_switches.include(cs_do_assertion);
    tnode* on = first_first(inl_assert, {load(b), string_const("why")});
    check(on);
    EXPECT_EQ(on->nodetype, inlinen);
    // The node stays an inlinen and shows no call of its own. That the procedure will call a
    // routine when the assertion fails is recorded in the procedure's flags instead.
    EXPECT_TRUE(current_procinfo->flags.contains(pi_do_call));
    delete on;
    at(8);
    tnode* bad = first_first(inl_assert, {int_const(1)});
    check(bad);
    EXPECT_EQ(errors({4006}), (std::vector<shown_message>{{4006, 8}}));
    delete bad;
}

TEST_F(Intrinsics, IncDecAndIncludeChecks) {
    tsym* i = local_var("I", predef_longint);
    tsym* r = local_var("R", predef_s64real);
    // The step is a Byte on purpose: it differs from the LongInt variable, so the type comparison
    // below can tell whether it was converted.
    tnode* ok = first_first(inl_inc, {load(i), int_const(2, predef_byte)});
    check(ok);
    EXPECT_EQ(ok->nodetype, inlinen);
    EXPECT_EQ(ok->resultdef, predef_void);
    EXPECT_EQ(ok->expectloc, LOC_VOID);
    EXPECT_FALSE(failed);
    // The increment takes the variable's type.
    EXPECT_EQ(
        static_cast<tcallparanode*>(static_cast<tinlinenode*>(ok)->left)->next()->left->resultdef,
        predef_longint);
    delete ok;
    // A single argument need not come in a list.
    tnode* single = one(inl_dec, load(i));
    check(single);
    EXPECT_EQ(single->resultdef, predef_void);
    EXPECT_FALSE(failed) << shown_text();
    delete single;
    at(4);
    tnode* real = first_first(inl_inc, {load(r)});
    check(real);
    at(5);
    tnode* step = first_first(inl_dec, {load(i), real_const(1.0)});
    check(step);
    at(6);
    tnode* set = first_first(inl_include, {load(i), int_const(1)});
    check(set);
    EXPECT_EQ(errors({4007, 4000}), (std::vector<shown_message>{{4007, 4}, {4007, 5}, {4000, 6}}));
    delete real;
    delete step;
    delete set;
}

TEST_F(Intrinsics, OpenAndDynamicArraysAskTheirBoundAtRunTime) {
    // Both arrays have the bounds 0 to -1, which say nothing about the real length. The dynamic
    // one is marked by its option, the open one is known as a parameter without it, and the two
    // take different ways to their bound.
    auto* open = new tarraydef(0, -1, predef_longint);
    open->set_element_def(predef_word);
    tparavarsym* a = param("Arr", open, vs_const);
    // Holds the last index of the open array. Its name is derived from `a`, so `a` has to exist
    // first. Length and SizeOf start from it by adding one.
    param(high_param_name(a), predef_longint, vs_value, {vo_is_high_para, vo_is_hidden_para});
    auto* dyn = new tarraydef(0, -1, predef_longint);
    dyn->set_element_def(predef_byte);
    dyn->arrayoptions.include(ado_IsDynamicArray);
    tsym* d = local_var("D", dyn);
    tsym* p = local_var("P", predef_char_pointer);
    struct Case {
        const char* what;
        std::function<tnode*()> tree;
        std::string shape;
    };
    // The expected outline is in prefix order. SizeOf is (high + 1) shl 1, two bytes for each
    // Word: with a last index of 4 that is 5 elements and 10 bytes.
    const Case cases[] = {
        {"Length of an open array", [&] { return one(inl_length, load(a)); },
         "addn|loadn|symbol = $highARR|ordconstn|value = 1"},
        {"High of an open array", [&] { return one(inl_high, load(a)); },
         "loadn|symbol = $highARR"},
        // Times two: the add node turns the power of two into a shift.
        {"SizeOf an open array counts its elements' bytes",
         [&] { return one(inl_sizeof, load(a)); },
         "shln|addn|loadn|symbol = $highARR|ordconstn|value = 1|ordconstn|value = 1"},
        {"Low of an open array", [&] { return one(inl_low, load(a)); }, "ordconstn|value = 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tnode* n = c.tree();
        check(n);
        EXPECT_FALSE(failed) << shown_text();
        // The node kinds and data lines of the outline, in order.
        std::string shape;
        std::istringstream lines(outline(n));
        for (std::string line; std::getline(lines, line);) {
            line = line.substr(line.find_first_not_of(' '));
            // Keeps the first word of a line, and the rest just when the line has the form "name =
            // value". Types and other details behind a node kind are dropped, so the rows do not
            // depend on them.
            shape += (shape.empty() ? "" : "|") + line.substr(0, line.find(' ')) +
                     (line.find(" = ") != std::string::npos ? line.substr(line.find(' ')) : "");
        }
        EXPECT_EQ(shape, c.shape) << outline(n);
        delete n;
    }
    expect_calls({
        {"Length of a dynamic array",
         [&] { return one(inl_length, load(d)); },
         {"zvk_dynarray_length(D)"}},
        {"High of a dynamic array",
         [&] { return one(inl_high, load(d)); },
         {"zvk_dynarray_high(D)"}},
        {"Length of a PChar", [&] { return one(inl_length, load(p)); }, {"zvk_pchar_length(P)"}},
    });
}

// ---- Rewrites --------------------------------------------------------------------------------

TEST_F(Intrinsics, WriteAndReadBecomeHelperCalls) {
    tsym* i = local_var("I", predef_longint);
    tsym* x = local_var("X", predef_s64real);
    tsym* b = local_var("B", predef_byte);
    tsym* s = local_var("S", predef_shortstring);
    tsym* ch = local_var("CH", chars);
    tsym* f = local_var("F", lookup_system_type("TEXT")->typedef_);
    tsym* pf = local_var("PF", new tpointerdef(lookup_system_type("TEXT")->typedef_));
    tsym* t = local_var("T", tfiledef::create_typed(predef_longint));
    // Without a file argument, the standard file is fetched first and its address kept in a temp,
    // hence "^temp" in the calls after it. Each value then gets a call of its own, picked by its
    // type, and a single end call closes the statement. Typed files take one call for each value
    // and no end call; the 4 there is the size of a LongInt element.
    expect_calls({
        {"WriteLn without arguments",
         [&] { return one(inl_writeln, nullptr); },
         {"zvk_get_output()", "zvk_writeln_end(^temp)"}},
        {"Write with a width",
         [&] {
             // Source form Write(I:5). The width becomes the helper's first argument; where none
             // is written, the integer and string rows show 0 in that place.
             return tinlinenode::create(
                 inl_write, false, colon(int_const(5), tcallparanode::create(load(i), nullptr)));
         },
         {"zvk_get_output()", "zvk_write_text_sint(5, ^temp, I)", "zvk_write_end(^temp)"}},
        {"Write of a real to a file",
         [&] {
             // Read from the inside out this is F, X, 8, 2, so the source is Write(F, X:8:2). The
             // helper gets the precision 2 before the width 8.
             return tinlinenode::create(
                 inl_write, false,
                 colon(int_const(2),
                       colon(int_const(8), tcallparanode::create(
                                               load(x), tcallparanode::create(load(f), nullptr)))));
         },
         {"zvk_write_text_float(1, 2, 8, F, X)", "zvk_write_end(F)"}},
        {"Write of a real without format",
         [&] {
             // The same call without colons: -1 takes the place of the precision and -32767 that
             // of the width.
             return reversed(inl_write, {load(f), load(x)});
         },
         {"zvk_write_text_float(1, -1, -32767, F, X)", "zvk_write_end(F)"}},
        {"WriteLn of a string and a char array",
         [&] {
             return reversed(inl_writeln, {load(f), load(s), load(ch)});
         },
         {"zvk_write_text_shortstr(0, F, S)", "zvk_write_text_pchar_as_array(0, F, CH, 1)",
          "zvk_writeln_end(F)"}},
        {"Read of a byte goes through a temp",
         [&] { return reversed(inl_read, {load(b)}); },
         {"zvk_get_input()", "zvk_read_text_uint(^temp, temp)", "zvk_read_end(^temp)"}},
        {"ReadLn of a LongInt",
         [&] {
             // The helper is given the LongInt itself, whereas the Byte above needs a temp of
             // another type and an assignment after the call.
             return reversed(inl_readln, {load(f), load(i)});
         },
         {"zvk_read_text_sint(F, I)", "zvk_readln_end(F)"}},
        {"Write to a file that is no variable goes through its address",
         [&] { return reversed(inl_write, {tderefnode::create(load(pf)), load(i)}); },
         {"zvk_write_text_sint(0, ^temp, I)", "zvk_write_end(^temp)"}},
        {"Read from a typed file", [&] { return reversed(inl_read, {load(t), load(i)}); },
         {"zvk_typed_read(4, T, I)"}},
        {"Read from a typed file into another type goes through a temp",
         [&] { return reversed(inl_read, {load(t), load(b)}); },
         {"zvk_typed_read(4, T, temp)"}},
        {"Write of a converted value to a typed file goes through a temp",
         [&] { return reversed(inl_write, {load(t), load(b)}); },
         {"zvk_typed_write(4, T, temp)"}},
    });
    // SetTextBuf gets the buffer's size as its last argument.
    expect_calls({{"SetTextBuf",
                   [&] {
                       // The 10 is added by the rewrite: ten elements of one byte, not the last
                       // index 9.
                       return reversed(inl_set_text_buffer, {load(f), load(ch)});
                   },
                   {"SETTEXTBUF(F, CH, 10)"}}});
    // The byte read into a temp is assigned to the variable afterwards.
    tnode* n = reversed(inl_read, {load(b)});
    check(n);
    // calls_in lists calls alone, so the assignment has to be looked for in the dump.
    EXPECT_NE(dump(n).find("(assignn"), std::string::npos);
    delete n;
}

TEST_F(Intrinsics, WriteAndReadErrors) {
    tsym* i = local_var("I", predef_longint);
    tsym* r = local_var("REC", new trecorddef(new trecordsymtable(1)));
    tsym* u = local_var("U", predef_file);
    tsym* t = local_var("T", tfiledef::create_typed(predef_longint));
    struct Case {
        const char* what;
        // Built after the line is set to 12, so the message of each row is expected at that line.
        std::function<tnode*()> tree;
        int32_t message;
    };
    const Case cases[] = {
        {"untyped file",
         [&] {
             return reversed(inl_write, {load(u), load(i)});
         },
         4020},
        {"WriteLn on a typed file",
         [&] {
             // A typed file is a run of elements without line ends, so the line form is refused
             // although a plain Write of the same value works.
             return reversed(inl_writeln, {load(t), load(i)});
         },
         4019},
        {"typed file without values", [&] { return reversed(inl_write, {load(t)}); }, 3026},
        {"a record to a text file", [&] { return reversed(inl_write, {load(r)}); }, 4018},
        {"a precision on an integer",
         [&] {
             // Source form Write(I:8:2). A width alone is accepted on an integer, so it is the
             // second colon that is refused.
             return tinlinenode::create(
                 inl_write, false,
                 colon(int_const(2), colon(int_const(8), tcallparanode::create(load(i), nullptr))));
         },
         3073},
        {"a width on a read",
         [&] {
             return tinlinenode::create(
                 inl_read, false, colon(int_const(2), tcallparanode::create(load(i), nullptr)));
         },
         3073},
        {"a width on a typed file",
         [&] {
             // Elements go to a typed file in their stored form, with no text to pad, so even a
             // plain width is an error.
             return tinlinenode::create(
                 inl_write, false,
                 colon(int_const(2), tcallparanode::create(load(i), tcallparanode::create(load(t), nullptr))));
         },
         3073},
        {"a format parameter before any value",
         [&] { return tinlinenode::create(inl_write, false, colon(int_const(2), nullptr)); },
         3073},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        at(12);
        tnode* n = c.tree();
        check(n);
        // A refused Write or Read is replaced as a whole by an error node, unlike the one-argument
        // functions above, which stay in the tree after a message.
        EXPECT_EQ(n->nodetype, errorn) << dump(n);
        EXPECT_EQ(errors({c.message}), (std::vector<shown_message>{{c.message, 12}}));
        delete n;
    }
}

TEST_F(Intrinsics, TypedFilesPassTheElementSize) {
    auto* record = new trecordsymtable(1);
    // Three LongInt fields of 4 bytes make the 12 expected in both calls below, a size no simple
    // type here has.
    for (int k = 0; k < 3; ++k)
        record->add_field(new tfieldvarsym("f" + std::to_string(k), vs_value, predef_longint, {}));
    auto* recdef = new trecorddef(record);
    tsym* f = local_var("F", tfiledef::create_typed(recdef));
    tsym* v = local_var("V", recdef);
    tnode* n = reversed(inl_write, {load(f), load(v)});
    check(n);
    EXPECT_FALSE(failed) << dump(n) << shown_text();
    EXPECT_EQ(calls_in(n), (std::vector<std::string>{"zvk_typed_write(12, F, V)"}));
    delete n;
    tnode* reset = one(inl_reset_typed_file, load(f));
    check(reset);
    // Reset takes the size after the file, the write helper takes it before: (F, 12) against (12,
    // F, V).
    EXPECT_EQ(calls_in(reset), (std::vector<std::string>{"zvk_reset_typed(F, 12)"}));
    delete reset;
}

TEST_F(Intrinsics, StrAndValBecomeHelperCalls) {
    tsym* s = local_var("S", predef_shortstring);
    tsym* i = local_var("I", predef_longint);
    tsym* q = local_var("Q", predef_qword);
    tsym* x = local_var("X", predef_s64real);
    tsym* w = local_var("CODE", predef_word);
    tsym* code = local_var("ICODE", predef_longint);
    tsym* lw = local_var("LW", predef_ulong);
    tsym* ch = local_var("CH", chars);
    tsym* a = local_var("A", predef_ansistring);
    // The helper's name follows both the string type and the value type. Str without a width
    // passes -1, unlike the 0 of an integer Write. Val passes the size of an integer target first,
    // and the code variable last.
    expect_calls({
        {"Str of a real with width and precision",
         [&] {
             // Read from the inside out this is 3.5, 0, 1, S, so the source is Str(3.5:0:1, S).
             return tinlinenode::create(
                 inl_str, false,
                 tcallparanode::create(
                     load(s),
                     colon(int_const(1),
                           colon(int_const(0), tcallparanode::create(real_const(3.5), nullptr)))));
         },
         {"zvk_shortstr_float(3.5, 0, 1, 1, S)"}},
        {"Str of an integer into a char array",
         [&] {
             return reversed(inl_str, {load(i), load(ch)});
         },
         {"zvk_chararray_sint(I, -1, CH)"}},
        {"Str of a QWord into an ansistring",
         [&] {
             return reversed(inl_str, {load(q), load(a)});
         },
         {"zvk_ansistr_qword(Q, -1, A)"}},
        {"Val into a real with a word code",
         [&] {
             // A Word is smaller than the LongInt code the helper fills in, so the call gets a
             // temp. ICODE and LW have the full four bytes and are passed themselves.
             return reversed(inl_val, {load(s), load(x), load(w)});
         },
         {"zvk_val_real_shortstr(S, temp)"}},
        {"Val into a LongInt passes the size",
         [&] {
             return reversed(inl_val, {load(a), load(i), load(code)});
         },
         {"zvk_val_sint_ansistr(4, A, ICODE)"}},
        {"Val with a LongWord code passes it as the LongInt it has the size of",
         [&] {
             return reversed(inl_val, {load(s), load(x), load(lw)});
         },
         {"zvk_val_real_shortstr(S, LW)"}},
    });
    // The word code is assigned from the temp after the call.
    tnode* n = reversed(inl_val, {load(s), load(x), load(w)});
    check(n);
    const std::string text = outline(n);
    // The call receives the temp in place of the variable, so its name can appear here just
    // through the assignment that follows.
    EXPECT_NE(text.find("CODE"), std::string::npos) << text;
    delete n;

    at(3);
    tnode* alone = reversed(inl_str, {load(i)});
    check(alone);
    EXPECT_EQ(alone->nodetype, errorn);
    at(4);
    tnode* bad_dest = reversed(inl_str, {load(i), load(x)});
    check(bad_dest);
    at(5);
    tnode* bad_code = reversed(inl_val, {load(s), load(i), load(q)});
    check(bad_code);
    // In order: Str with a value but no destination, a real variable as the destination of Str,
    // and a QWord as the code of Val. The lines show that each tree raised its own message once.
    EXPECT_EQ(errors({3026, 3203, 4005}),
              (std::vector<shown_message>{{3026, 3}, {3203, 4}, {4005, 5}}));
    delete alone;
    delete bad_dest;
    delete bad_code;
}

// ---- First pass ------------------------------------------------------------------------------

TEST_F(Intrinsics, CheckedIncBecomesAnAssignment) {
    tsym* b = local_var("B", predef_byte);
    tsym* p = local_var("P", predef_char_pointer);
    // No step is given, so it counts up by one. Range checks are off at this point, and the node
    // stays as it is for the code generator.
    tnode* plain = first_first(inl_inc, {load(b)});
    check(plain);
    EXPECT_EQ(plain->nodetype, inlinen);
    EXPECT_EQ(plain->expectloc, LOC_VOID);
    delete plain;

    // With range checks on, the increment is rewritten as B := B + 1 in a block. For a Byte
    // holding 255 the sum is 256, and the assignment is where this can be noticed.
    current_settings.local_switches.include(cs_check_range);
    tnode* checked = first_first(inl_inc, {load(b)});
    check(checked);
    EXPECT_FALSE(failed) << dump(checked);
    ASSERT_EQ(checked->nodetype, blockn) << dump(checked);
    const std::string text = outline(checked);
    EXPECT_NE(text.find("assignn"), std::string::npos) << text;
    EXPECT_NE(text.find("addn"), std::string::npos) << text;
    delete checked;
    tnode* pointer = first_first(inl_inc, {load(p)});
    check(pointer);
    // The switch is still on, but a pointer has no range of values to test, so its Inc is not
    // rewritten.
    EXPECT_EQ(pointer->nodetype, inlinen);
    delete pointer;
}

TEST_F(Intrinsics, RealRoutinesCallTheirHelpers) {
    tsym* x = local_var("X", predef_s64real);
    tsym* y = local_var("Y", predef_s32real);
    tnode* root = one(inl_sqrt_real, load(y));
    check(root);
    // `describe` skips the conversion of the 32-bit Y, so the text looks the same as for a 64-bit
    // argument. The conversion of the result is seen by the next checks.
    EXPECT_EQ(calls_in(root), (std::vector<std::string>{"zvk_sqrt_real(Y)"}));
    // Back to the argument's own real type.
    EXPECT_EQ(root->nodetype, typeconvn);
    EXPECT_EQ(root->resultdef, predef_s32real);
    delete root;
    tnode* sine = one(inl_sin_real, load(x));
    check(sine);
    EXPECT_EQ(calls_in(sine), (std::vector<std::string>{"zvk_sin_real(X)"}));
    delete sine;
    tnode* round = one(inl_round_real, load(x));
    check(round);
    EXPECT_EQ(calls_in(round), (std::vector<std::string>{"zvk_round_real(X)"}));
    // A constant operand is folded in the type check; a variable needs the helper, and both ways
    // end in an Int64.
    EXPECT_EQ(round->resultdef, predef_int64);
    delete round;
    tnode* pi = one(inl_pi_real, nullptr);
    check(pi);
    ASSERT_EQ(pi->nodetype, realconstn);
    EXPECT_EQ(static_cast<trealconstnode*>(pi)->value_real, pi_value());
    delete pi;
}

TEST_F(Intrinsics, PackChecksItsArgumentsAndBecomesALoop) {
    // Ten bytes with indices 1 to 10 against a bit-packed array of four, indices 0 to 3. The
    // differing lower bounds and lengths make the start index matter.
    auto* unpacked = new tarraydef(1, 10, new torddef(s32bit, 1, 10));
    unpacked->set_element_def(predef_byte);
    auto* packed = new tarraydef(0, 3, predef_longint);
    packed->set_element_def(predef_byte);
    packed->arrayoptions.include(ado_IsBitPacked);
    tsym* a = local_var("A", unpacked);
    tsym* z = local_var("Z", packed);
    // Pack(A, 3, Z) moves A[3] to A[6] into Z[0] to Z[3], one element for each turn of the loop.
    tnode* n = first_first(inl_pack, {load(a), int_const(3), load(z)});
    check(n);
    EXPECT_FALSE(failed) << dump(n) << shown_text();
    ASSERT_EQ(n->nodetype, blockn) << dump(n);
    EXPECT_NE(outline(n).find("forn"), std::string::npos) << outline(n);
    delete n;
    // Index 8 would read a[8..11], past a's last index.
    at(7);
    tnode* far = first_first(inl_pack, {load(a), int_const(8), load(z)});
    check(far);
    // Either message is accepted, but just one of them. The last start index that fits is 10 - 4 +
    // 1 = 7, so 8 is the smallest that has to be refused.
    EXPECT_EQ(errors({3035, 3036}).size(), 1u) << shown_text();
    delete far;
    at(9);
    // The arrays are in the order of Pack, while Unpack wants the packed one first. Both are
    // therefore wrong.
    tnode* wrong = first_first(inl_unpack, {load(a), load(z), int_const(1)});
    check(wrong);
    // One error a node: the packed argument's.
    EXPECT_EQ(errors({4062, 4063}), (std::vector<shown_message>{{4062, 9}}));
    delete wrong;
}

// ---- Stored trees ----------------------------------------------------------------------------

TEST_F(Intrinsics, StoredIntrinsicsKeepTheirNumberAndRefuseUnknownOnes) {
    tnode* n = reversed(inl_str, {int_const(1), string_const("x")});
    // Taken before the tree is handed over for storing, so that the tree read back is compared
    // with the unstored state. The tree is not checked first, which is why a string constant can
    // be the destination of Str here.
    const std::string written = dump(n);
    const auto back = load_image(stored_image(n));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dump(back.get()), written);
    EXPECT_EQ(static_cast<tinlinenode*>(back.get())->inlinenumber, inl_str);
    // 8 lies between the table's numbers.
    auto* unknown = tinlinenode::create(inl_ord, false, int_const(1));
    // Overwritten after the node is built, so creation sees a known number and just the stored
    // image carries the unknown one. Reading it must stop with the read error instead of giving a
    // node that no later pass can handle.
    unknown->inlinenumber = static_cast<tinlinenumber>(8);
    unittest::expect_abort([&] { load_image(stored_image(unknown)); }, unittest::read_error_text);
}

} // namespace
} // namespace kqc
