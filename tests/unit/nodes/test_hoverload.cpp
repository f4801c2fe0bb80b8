// Tests of overload resolution: which overload a call is bound to (exact matches, widened
// integers and reals, the nearer ancestor class), the messages when the choice is ambiguous or
// nothing fits (each on its node), the ordinal distances that decide between widenings, and the
// overloads that outer scopes add or hide.
#include "nodes/hoverload.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/unit/nodes/call_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;
using namespace calltest;

/// A message by number with its arguments.
struct msg {
    int32_t nr;
    // Stays empty for a message whose text takes no argument, such as {{4049}} in the tables
    // below.
    std::vector<std::string> args = {};
};

/// The texts of `expected`, in order.
std::vector<std::string> texts_of(const std::vector<msg>& expected) {
    // Builds each text through message_text, so that the list can be compared with unittest::shown
    // as a whole, order and length included.
    std::vector<std::string> texts;
    for (const msg& m : expected)
        texts.push_back(message_text(m.nr, m.args));
    return texts;
}

/// Some message of `expected` is an error (hints and warnings leave the call unmarked).
bool has_error(const std::vector<msg>& expected) {
    // One error is enough to mark the whole list. An empty list gives false, which is what a call
    // expected to bind silently needs.
    for (const msg& m : expected) {
        const std::string body = message_table->get(m.nr, m.args);
        // Only the part before the first underscore holds the level letters. Cutting the text
        // there keeps a capital E or F in the wording from being taken for an error level.
        const std::string levels = body.substr(0, body.find('_'));
        if (levels.find_first_of("EF") != std::string::npos) return true;
    }
    return false;
}

// Gives each test a chain of three classes and a way to build calls on fresh locals. The classes
// are made after the base fixture is set up, and each names its parent, so TA must exist before TB
// and TB before TC.
class Overloads : public CallFixture {
  protected:
    tobjectdef* ta = nullptr;
    tobjectdef* tb = nullptr;
    tobjectdef* tc = nullptr;

    void SetUp() override {
        CallFixture::SetUp();
        ta = class_type("TA");
        tb = class_type("TB", ta);
        tc = class_type("TC", tb);
    }

    /// A call of `sym` with loads of new locals of the types `args`, written at line 20. The
    /// locals hold values, so reading them says nothing.
    tnode* call_with_locals(tprocsym* sym, std::initializer_list<tdef*> args) {
        // The loads are made first and linked afterwards, so the locals are numbered in the order
        // of `args` although the parameter list is built the other way round.
        std::vector<tnode*> loads;
        for (tdef* def : args)
            loads.push_back(load(set_local("V" + std::to_string(++locals_), def)));
        at(20);
        tnode* head = nullptr;
        // Each new parameter node takes the list so far as its tail, so the last argument ends up
        // at the head. For two arguments V6 and V7 the outline therefore shows V7 first.
        for (tnode* l : loads)
            head = tcallparanode::create(l, head);
        return tcallnode::create(head, sym, sym->owner, nullptr, {});
    }

  private:
    // Runs on through one test, so the names in the expected trees depend on the order of the
    // cases. In ChoiceTable the first five cases take V1 to V5, Twice takes V6 and V7, Count V8
    // and V9, Wrong V10, and ByRef then sees V11. A case put in between renumbers every tree after
    // it.
    int locals_ = 0;
};

// Runs each row through the full check of a call and compares three results: the messages in
// order, the bound tree, and the error marks. Rows that fail to bind carry no tree.
TEST_F(Overloads, ChoiceTable) {
    struct Case {
        const char* what;
        // A function rather than a finished node, so that symbols, locals and the call are made
        // inside the loop, after the messages of the row before are cleared.
        std::function<tnode*()> build;
        const char* tree;
        std::vector<msg> messages;
    };
    const Case cases[] = {
        {"exact",
         [&] {
             tprocsym* f = proc_symbol("Exact");
             declare(f, {{predef_smallint}}, nullptr, {}, 10);
             declare(f, {{predef_longint}}, nullptr, {}, 11);
             return call_with_locals(f, {predef_longint});
         },
         R"((calln, resultdef = "untyped"
   proc = Exact(LongInt)
   left =
   (callparan, resultdef = "LongInt"
      (loadn, resultdef = "LongInt"
         symbol = V1
         nil
      )
   )
)
)",
         {}},
        {"widened to the nearest integer",
         [&] {
             // A ShortInt fits both overloads. The range grows by 65280 values for SmallInt and by
             // 4294967040 for LongInt, so SmallInt wins.
             tprocsym* f = proc_symbol("Widened");
             declare(f, {{predef_longint}}, nullptr, {}, 10);
             declare(f, {{predef_smallint}}, nullptr, {}, 11);
             return call_with_locals(f, {predef_shortint});
         },
         R"((calln, resultdef = "untyped"
   proc = Widened(SmallInt)
   left =
   (callparan, resultdef = "SmallInt"
      (typeconvn, resultdef = "SmallInt", convtype = tc_int_2_int
         (loadn, resultdef = "ShortInt"
            symbol = V2
            nil
         )
      )
   )
)
)",
         {}},
        {"extended narrowed to the nearer double",
         [&] {
             // Both overloads narrow the Extended. Double is the nearer one and is chosen, but
             // message 4049 is still expected because the chosen conversion narrows too.
             tprocsym* f = proc_symbol("Narrowed");
             declare(f, {{predef_s32real}}, nullptr, {}, 10);
             declare(f, {{predef_s64real}}, nullptr, {}, 11);
             return call_with_locals(f, {predef_s80real});
         },
         R"((calln, resultdef = "untyped"
   proc = Narrowed(Double)
   left =
   (callparan, resultdef = "Double"
      (typeconvn, resultdef = "Double", convtype = tc_real_2_real
         (loadn, resultdef = "Extended"
            symbol = V3
            nil
         )
      )
   )
)
)",
         {{4049}}},
        {"single widened to double rather than extended",
         [&] {
             tprocsym* f = proc_symbol("Wider");
             declare(f, {{predef_s80real}}, nullptr, {}, 10);
             declare(f, {{predef_s64real}}, nullptr, {}, 11);
             return call_with_locals(f, {predef_s32real});
         },
         R"((calln, resultdef = "untyped"
   proc = Wider(Double)
   left =
   (callparan, resultdef = "Double"
      (typeconvn, resultdef = "Double", convtype = tc_real_2_real
         (loadn, resultdef = "Single"
            symbol = V4
            nil
         )
      )
   )
)
)",
         {}},
        {"the nearer ancestor class",
         [&] {
             // TC is one step below TB and two below TA, so TB wins. The conversion is tc_equal,
             // yet the tree still holds a conversion node that changes the type.
             tprocsym* f = proc_symbol("Ancestor");
             declare(f, {{ta}}, nullptr, {}, 10);
             declare(f, {{tb}}, nullptr, {}, 11);
             return call_with_locals(f, {tc});
         },
         R"((calln, resultdef = "untyped"
   proc = Ancestor(TB)
   left =
   (callparan, resultdef = "TB"
      (typeconvn, resultdef = "TB", convtype = tc_equal
         (loadn, resultdef = "TC"
            symbol = V5
            nil
         )
      )
   )
)
)",
         {}},
        {"ambiguous: the candidate nearer the list head is used",
         [&] {
             // Each overload takes one SmallInt exactly and widens the other by the same distance,
             // so nothing separates them. The routine declared last stands at the head of the
             // list, gets the call, and is also listed first in the hints.
             tprocsym* f = proc_symbol("Twice");
             declare(f, {{predef_smallint}, {predef_longint}}, nullptr, {}, 10);
             declare(f, {{predef_longint}, {predef_smallint}}, nullptr, {}, 11);
             return call_with_locals(f, {predef_smallint, predef_smallint});
         },
         R"((calln, resultdef = "untyped"
   proc = Twice(LongInt, SmallInt)
   left =
   (callparan, resultdef = "SmallInt"
      (loadn, resultdef = "SmallInt"
         symbol = V7
         nil
      )
   )
   (callparan, resultdef = "LongInt"
      (typeconvn, resultdef = "LongInt", convtype = tc_int_2_int
         (loadn, resultdef = "SmallInt"
            symbol = V6
            nil
         )
      )
   )
)
)",
         {{4057}, {5039, {"Twice(LongInt, SmallInt)"}}, {5039, {"Twice(SmallInt, LongInt)"}}}},
        {"no overload takes two arguments",
         [&] {
             // When the number of arguments rules out every overload, the hints follow the order
             // of declaration: Count(LongInt) first, then Count. The other failures in this table
             // list the newest declaration first.
             tprocsym* f = proc_symbol("Count");
             declare(f, {{predef_longint}}, nullptr, {}, 10);
             declare(f, {}, nullptr, {}, 11);
             return call_with_locals(f, {predef_longint, predef_longint});
         },
         nullptr,
         {{3026, {"Count"}}, {5039, {"Count(LongInt)"}}, {5039, {"Count"}}}},
        {"an argument no conversion fits",
         [&] {
             tprocsym* f = proc_symbol("Wrong");
             declare(f, {{predef_longint}}, nullptr, {}, 10);
             return call_with_locals(f, {predef_shortstring});
         },
         nullptr,
         {{4025, {"1", "ShortString", "LongInt"}}, {5039, {"Wrong(LongInt)"}}}},
        {"var: only the exact type",
         [&] {
             // A value parameter could take the LongInt by conversion, but a var parameter needs
             // the same type. That leaves the older LongInt overload, and the tree has no
             // conversion node.
             tprocsym* f = proc_symbol("ByRef");
             declare(f, {{predef_ulong, vs_var}}, nullptr, {}, 10);
             declare(f, {{predef_longint, vs_var}}, nullptr, {}, 11);
             return call_with_locals(f, {predef_longint});
         },
         R"((calln, resultdef = "untyped"
   proc = ByRef(var LongInt)
   left =
   (callparan, resultdef = "LongInt"
      (loadn, resultdef = "LongInt"
         symbol = V11
         nil
      )
   )
)
)",
         {}},
        {"var: no exact type",
         [&] {
             // SmallInt would widen to LongInt by value, but not by reference. The message names
             // the parameter type of the newest overload, LongWord, not the one that is closer in
             // range.
             tprocsym* f = proc_symbol("NoRef");
             declare(f, {{predef_longint, vs_var}}, nullptr, {}, 10);
             declare(f, {{predef_ulong, vs_var}}, nullptr, {}, 11);
             return call_with_locals(f, {predef_smallint});
         },
         nullptr,
         {{3069, {"1", "SmallInt", "LongWord"}},
          {5039, {"NoRef(var LongWord)"}},
          {5039, {"NoRef(var LongInt)"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before the call is built, so a message given while declaring or loading would
        // also fail the comparison.
        unittest::clear_shown();
        tnode* n = c.build();
        check(n);
        EXPECT_EQ(unittest::shown, texts_of(c.messages));
        if (c.tree) {
            expect_outline(outline(n), c.tree);
        }
        // An error marks the call; an ambiguous one is still bound to the chosen routine.
        EXPECT_EQ(failed, has_error(c.messages));
        // The flag on the node and the fixture's `failed` must agree, so a failure can be seen
        // both from the tree and from the run.
        EXPECT_EQ(n->flags.contains(nf_error), has_error(c.messages));
        delete n;
    }
}

// Gives every part its own line: first argument 30, second 31, check 29. A message put at the
// current position instead of its node would then show 29.
TEST_F(Overloads, MessagesStandWhereTheyBelong) {
    tprocsym* f = proc_symbol("F");
    declare(f, {{predef_longint}}, nullptr, {}, 10);
    declare(f, {{predef_byte}, {predef_byte}}, nullptr, {}, 11);
    // The wrong argument is the second written: its own line.
    at(30);
    tnode* first = load(local_var("A", predef_byte));
    at(31);
    tnode* second = load(local_var("S", predef_shortstring));
    // The argument written second goes to the head of the list, yet the message must number it 2,
    // counting from the left.
    tnode* c = tcallnode::create(tcallparanode::create(second, tcallparanode::create(first, nullptr)),
                                 f, unit, nullptr, {});
    at(29);
    check(c);
    EXPECT_EQ(message_line(msgid::type_e_incompatibletypefor, {"2", "ShortString", "Byte"}), 31);
    // The hint stands at the declaration; the overload that takes one argument was never a
    // candidate.
    EXPECT_EQ(message_line(msgid::sym_h_founddeclaration, {"F(Byte, Byte)"}), 11);
    // A line of -1 stands for a message that was not shown.
    EXPECT_EQ(message_line(msgid::sym_h_founddeclaration, {"F(LongInt)"}), -1);
    delete c;
}

// Drives the candidate list directly, without the call's own check, to see the numbers behind the
// choice. The order is fixed: type-check the arguments, collect, rank, then choose.
TEST_F(Overloads, IntegerDistancesDecideBetweenWidenings) {
    tprocsym* f = proc_symbol("F");
    declare(f, {{predef_smallint}});
    declare(f, {{predef_longint}});
    declare(f, {{predef_qword}});
    tnode* c = call_with_locals(f, {predef_shortint});
    // The candidates are compared with the types of the arguments, so these must be known before
    // the list is built.
    typecheck_parameters(static_cast<tcallnode*>(c)->params());
    tcallcandidates candidates(f, unit, static_cast<tcallnode*>(c)->params(), false, false);
    // An assertion that stops the test, because the lines below follow `next` twice and need all
    // three records.
    ASSERT_EQ(candidates.count, 3);
    candidates.rank_candidates();
    // Most recently added first: QWord, LongInt, SmallInt.
    const candidate_record* qword = candidates.candidates;
    const candidate_record* longint = qword->next;
    const candidate_record* smallint = longint->next;
    // The widening from ShortInt to SmallInt counts as an equal match, though the types differ.
    // What separates the overloads is the distance.
    EXPECT_EQ(smallint->equal_count, 1);
    // The distance adds what the range gains at each end: 32640 below and 32640 above, 65280 in
    // all.
    EXPECT_DOUBLE_EQ(smallint->ordinal_distance, (32768 - 128) + (32767 - 127));
    EXPECT_DOUBLE_EQ(longint->ordinal_distance, (2147483648.0 - 128) + (2147483647.0 - 127));
    // A QWord takes every signed value; its high bound counts as 2^64 - 1, and the signs
    // differ.
    EXPECT_DOUBLE_EQ(qword->ordinal_distance, 128 + (18446744073709551615.0 - 127) + 1);
    // The winner was declared first and so stands last in the list, which shows that the distance
    // decides and not the position. The losers stay linked and are only marked invalid.
    tabstractprocdef* best = nullptr;
    EXPECT_EQ(candidates.choose_best(best), 1);
    EXPECT_EQ(best, smallint->data);
    EXPECT_TRUE(qword->invalid);
    EXPECT_TRUE(longint->invalid);
    delete c;
}

TEST_F(Overloads, OuterScopesAddOverloadsUntilOneHidesTheRest) {
    tprocsym* outer = proc_symbol("F", other_unit());
    tprocdef* outer_exact = declare(outer, {{predef_longint}});
    tprocsym* inner = proc_symbol("F");
    // The inner routine carries po_overload in both passes, so only the option on the outer one
    // changes the outcome.
    declare(inner, {{predef_smallint}}, nullptr, {po_overload});
    for (bool outer_overloads : {false, true}) {
        SCOPED_TRACE(outer_overloads ? "outer overload" : "outer without overload");
        if (outer_overloads)
            outer_exact->procoptions.include(po_overload);
        else
            outer_exact->procoptions.exclude(po_overload);
        // Each pass needs a new call, since the check binds the node to a routine.
        tnode* c = call_with_locals(inner, {predef_longint});
        check(c);
        EXPECT_FALSE(failed);
        const std::string chosen = static_cast<tprocdef*>(static_cast<tcallnode*>(c)->routine_def)
                                       ->full_name(false);
        // Without the option the exact outer routine is left out, and the LongInt is narrowed to
        // the inner SmallInt without an error. With it, the exact match in the outer unit wins.
        EXPECT_EQ(chosen, outer_overloads ? "F(LongInt)" : "F(SmallInt)");
        delete c;
    }
}

} // namespace
} // namespace kqc
