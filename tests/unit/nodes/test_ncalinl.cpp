// Tests of the call first pass: inline expansion (arguments used directly or through temps,
// locals and the result in temps, a routine calling itself expanded once, bodies of other
// units that cannot be placed here), the expected location of call results, and the order in
// which arguments are evaluated.
#include "nodes/ncalinl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "asmout/aasmdata.h"
#include "codegen/procinfo.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nld.h"
#include "tests/unit/nodes/call_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;
using namespace calltest;

/// How many times `part` occurs in `text`.
int occurrences(const std::string& text, const std::string& part) {
    // The search resumes one character after each hit, so overlapping hits count separately: "aa"
    // is found 2 times in "aaa". The patterns used below open with a parenthesis and hold no
    // second one, so they cannot overlap themselves. An empty `part` would match at each position,
    // the end included.
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Builds inline routines by hand instead of parsing them: inline_function declares one, gives it a
// checked body and stores that body as its inlining information. A test then calls the routine
// through its symbol and looks at the tree that replaces the call.
class Inlining : public CallFixture {
  protected:
    /// An inline function of `table` whose stored body is
    ///   Tmp := N; Result := Tmp + N
    /// (or `body` when given), with N passed as `spez` and left in `state` by the body.
    tprocdef* inline_function(TSymtable* table, tvarspez spez, tvarstate state,
                              const std::function<tnode*(tparavarsym*, tsym*, tsym*)>& body = {}) {
        // The counter keeps names apart when one test declares several routines: the first is
        // Inl1, the second Inl2.
        tprocsym* sym = proc_symbol("Inl" + std::to_string(++routines_), table);
        tprocdef* pd = declare(sym, {{predef_longint, spez, {}, nullptr, "N"}}, predef_longint,
                               {po_inline, po_has_inlininginfo});
        // The parameter symbol is looked up again because the body must load this very symbol; the
        // expansion replaces loads of N by the argument.
        auto* n = static_cast<tparavarsym*>(pd->parast->find("N"));
        auto* tmp = new tlocalvarsym("Tmp", vs_value, predef_longint, {});
        pd->localst->insert(tmp);
        // vo_is_funcret marks this local as the function result. Like Tmp it sits in localst, and
        // the expansion gives both a temp, which is why the tests below count two temps before any
        // for the argument.
        auto* result = new tlocalvarsym("result", vs_value, predef_longint, {vo_is_funcret});
        pd->localst->insert(result);
        // The default body reads N twice, so an argument that is not a plain value would be
        // evaluated twice if it were put in place of N. With N = 5 it yields 5 + 5 = 10.
        tnode* code =
            body ? body(n, tmp, result)
                 : block({assign(load(tmp), load(n)),
                          assign(load(result), taddnode::create(addn, load(tmp), load(n)))});
        check_as_body_of(pd, code);
        // The routine owns its inlining information. Only the pointer to the body is stored there,
        // so the caller must not delete the tree it built.
        pd->inlininginfo = std::make_unique<tinlininginfo>();
        pd->inlininginfo->code = code;
        // Assigned last, so that the state a test asks for replaces whatever N was left with by
        // the check of the body. The choice between direct use and a temp is tested against this
        // value.
        n->varstate = state;
        return pd;
    }

  private:
    int routines_ = 0;
};

// Compares the whole expansion as an outline: an empty statement, two temp creations, the body, a
// cleanup block and a final read of the result. Temp addresses are masked in the outline, so it
// shows the kinds and the order of the nodes but not which temp a reference means. One delete has
// release_to_normal TRUE, and the last statement still reads a temp after the cleanup.
TEST_F(Inlining, TheBodyTakesThePlaceOfTheCall) {
    tprocdef* pd = inline_function(unit, vs_value, vs_read);
    tsym* x = local_var("X", predef_longint);
    at(40);
    tnode* n = call(pd->procsym, {load(x)});
    // The check takes the pointer by reference and replaces the call, so from here on n is the
    // block and no longer a call node.
    check(n);
    ASSERT_FALSE(failed);
    // The local and the result live in temps; X stands for N itself; the block's value is the
    // result.
    expect_outline(outline(n), R"((blockn, resultdef = "LongInt"
   (statementn, resultdef = <nil>
      (nothingn, resultdef = "untyped"
      )

   )
   (statementn, resultdef = <nil>
      (tempcreaten, resultdef = "untyped"
         size = 4, temptypedef = "LongInt", tempinfo = $ADDRESS
      )

   )
   (statementn, resultdef = <nil>
      (tempcreaten, resultdef = "untyped"
         size = 4, temptypedef = "LongInt", tempinfo = $ADDRESS
      )

   )
   (statementn, resultdef = <nil>
      (blockn, resultdef = "untyped"
         (statementn, resultdef = <nil>
            (assignn, resultdef = "untyped"
               (temprefn, resultdef = "LongInt"
                  temptypedef = "LongInt", tempinfo = $ADDRESS
               )
               (loadn, resultdef = "LongInt"
                  symbol = X
                  nil
               )
            )

         )
         (statementn, resultdef = <nil>
            (assignn, resultdef = "untyped"
               (temprefn, resultdef = "LongInt"
                  temptypedef = "LongInt", tempinfo = $ADDRESS
               )
               (addn, resultdef = "LongInt"
                  (temprefn, resultdef = "LongInt"
                     temptypedef = "LongInt", tempinfo = $ADDRESS
                  )
                  (loadn, resultdef = "LongInt"
                     symbol = X
                     nil
                  )
               )
            )

         )
      )

   )
   (statementn, resultdef = <nil>
      (blockn, resultdef = "untyped"
         (statementn, resultdef = <nil>
            (nothingn, resultdef = "untyped"
            )

         )
         (statementn, resultdef = <nil>
            (tempdeleten, resultdef = "untyped"
               release_to_normal: FALSE, temptypedef = "LongInt", tempinfo = $ADDRESS
            )

         )
         (statementn, resultdef = <nil>
            (tempdeleten, resultdef = "untyped"
               release_to_normal: TRUE, temptypedef = "LongInt", tempinfo = $ADDRESS
            )

         )
      )

   )
   (statementn, resultdef = <nil>
      (temprefn, resultdef = "LongInt"
         temptypedef = "LongInt", tempinfo = $ADDRESS
      )

   )
)
)");
    // The root is the block of the outline. Its first statement is the empty one; three steps
    // along next() pass the two temp creations and reach the statement that holds the body.
    auto* block_node = static_cast<tblocknode*>(n);
    // The body's nodes stand where the call stood.
    auto* body = static_cast<tblocknode*>(
        static_cast<tstatementnode*>(block_node->left)->next()->next()->next()->left);
    EXPECT_EQ(body->fileinfo.line, 40);
    EXPECT_EQ(static_cast<tstatementnode*>(body->left)->left->fileinfo.line, 40);
    delete n;
}

// Runs the default body with different arguments and parameter kinds, and tells from the number of
// temps whether the argument was put in place of N or copied first.
TEST_F(Inlining, ArgumentsThatMayChangeGoThroughATemp) {
    tsym* x = local_var("X", predef_longint);
    tsym* g = global_var("G", predef_longint);
    // The argument is a function because each expansion takes over its argument tree, which is
    // freed with the result. A row must therefore build its own nodes.
    struct Case {
        const char* what;
        tvarspez spez;
        tvarstate state;
        std::function<tnode*()> argument;
        bool temp;
    };
    // A direct use must give the same value as a copy made before the body. X may stand for N
    // while the body leaves N alone, but a body that changes N would change the caller's X. The
    // sum is read twice by the body, so it is computed once into a temp. A var parameter is the
    // opposite case: a copy would lose the write to X.
    const Case cases[] = {
        {"a local for a read-only value parameter: used directly", vs_value, vs_read,
         [&] { return load(x); }, false},
        {"a local for a value parameter the body changes: a copy", vs_value, vs_readwritten,
         [&] { return load(x); }, true},
        {"a global for a read-only value parameter: it might change meanwhile", vs_value,
         vs_read, [&] { return load(g); }, true},
        {"a sum for a const parameter: computed once", vs_const, vs_read,
         [&] { return taddnode::create(addn, load(x), int_const(1)); }, true},
        {"a constant: itself", vs_value, vs_read, [] { return int_const(5); }, false},
        {"a var parameter: the variable itself", vs_var, vs_readwritten,
         [&] { return load(x); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tprocdef* pd = inline_function(unit, c.spez, c.state);
        tnode* n = call(pd->procsym, {c.argument()});
        check(n);
        ASSERT_FALSE(failed) << dump(n);
        ASSERT_EQ(n->nodetype, blockn);
        const std::string text = outline(n);
        // The local and the result always have temps; the argument may add one, assigned first.
        EXPECT_EQ(occurrences(text, "(tempcreaten"), c.temp ? 3 : 2) << text;
        // Deletes must match creations, 2 and 2 or 3 and 3, or a temp of the expansion would stay
        // in use after the block.
        EXPECT_EQ(occurrences(text, "(tempdeleten"), c.temp ? 3 : 2) << text;
        delete n;
    }
}

// The stored body is Result := Inl1(N). Expanding the outer call brings an inner call to the same
// routine into the tree, and that one has to stay a call, or the expansion would not end.
TEST_F(Inlining, ARoutineCallingItselfIsExpandedOnce) {
    tprocsym* sym = nullptr;
    // This function runs while inline_function is still building the routine, so pd has no value
    // yet. The routine's symbol is reached from the parameter instead: its owner table, the
    // definition owning that table, and the symbol of that definition.
    tprocdef* pd = inline_function(unit, vs_value, vs_read, [&](tparavarsym* n, tsym*, tsym* r) {
        sym = n->owner ? static_cast<tprocdef*>(n->owner->def_owner)->procsym : nullptr;
        return block({assign(load(r), call(sym, {load(n)}))});
    });
    tnode* n = call(pd->procsym, {load(local_var("X", predef_longint))});
    check(n);
    ASSERT_FALSE(failed);
    ASSERT_EQ(n->nodetype, blockn);
    const std::string text = outline(n);
    // Exactly one call must be left. None would mean that the body was lost, and more than one
    // that the body was placed again inside itself.
    EXPECT_EQ(occurrences(text, "(calln"), 1) << text;
    EXPECT_NE(text.find("proc = " + pd->full_name(false)), std::string::npos);
    // Inlining is on again for later calls.
    EXPECT_TRUE(pd->procoptions.contains(po_inline));
    delete n;
}

// A body is refused only when it comes from another unit and either uses that unit's static
// symbols or holds an assembler block. The same two properties do no harm in this unit. A refusal
// is not an error: the call stays, and only the static case is reported.
TEST_F(Inlining, BodiesThatCannotBePlacedHereAreCalled) {
    struct Case {
        const char* what;
        bool other_unit;
        bool static_symtable;
        bool assembler;
        bool inlined;
        bool said;
    };
    const Case cases[] = {
        {"another unit's plain body", true, false, false, true, false},
        {"another unit's body reading its statics", true, true, false, false, true},
        {"this unit's body reading its statics", false, true, false, true, false},
        {"another unit's body with an assembler block", true, false, true, false, false},
        {"this unit's body with an assembler block", false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The messages are cleared for each row because the silent rows demand an empty list, not
        // just the absence of one text.
        unittest::clear_shown();
        tprocdef* pd = inline_function(
            c.other_unit ? static_cast<TSymtable*>(other_unit()) : unit, vs_value, vs_read,
            [&](tparavarsym* n, tsym*, tsym* r) -> tnode* {
                if (!c.assembler) return block({assign(load(r), load(n))});
                // The assembler list is empty: the presence of the node in the body is what
                // decides, not its instructions.
                return block({tasmnode::create(new TAsmList()), assign(load(r), load(n))});
            });
        // The use of static symbols is stated by the flag alone; the body itself reads nothing but
        // N. Rows without it store a word with no flag set.
        tprocinfoflags stored;
        if (c.static_symtable) stored.include(pi_uses_static_symtable);
        pd->inlininginfo->flags = stored.word(0);
        // The three switches are written as digits, so that each row has a local of its own: the
        // first row uses X100, the second X110.
        tnode* n = call(pd->procsym, {load(set_local("X" + std::to_string(c.other_unit) +
                                                        std::to_string(c.static_symtable) +
                                                        std::to_string(c.assembler),
                                                    predef_longint))});
        check(n);
        EXPECT_FALSE(failed);
        EXPECT_EQ(n->nodetype, c.inlined ? blockn : calln);
        EXPECT_EQ(unittest::was_shown("Not inlining \"" + pd->procsym->real_name() +
                                      "\", references static symtable"),
                  c.said);
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        if (!c.said) {
            EXPECT_TRUE(unittest::shown.empty()) << unittest::shown.front();
        }
        delete n;
    }
}

class CallFirstPass : public CallFixture {};

// Each row declares a routine, calls it and compares the location and register needs that the
// first pass gives the call node. Registers are 32 bits wide here, so an Int64 takes two. An
// AnsiString is expected by reference and still needs one integer register.
TEST_F(CallFirstPass, WhereResultsAreExpected) {
    trecorddef* rec = pair_record();
    struct Case {
        const char* what;
        std::function<tprocdef*()> routine;
        bool result_used;
        TCGLoc loc;
        int32_t int_regs;
        int32_t fpu_regs;
    };
    const Case cases[] = {
        {"a procedure", [&] { return unit_routine("P", {}); }, true, LOC_VOID, 0, 0},
        {"a record through a hidden parameter",
         [&] {
             return unit_routine("R", {{rec, vs_var, hidden(vo_is_funcret), nullptr, "result"}},
                                 rec);
         },
         true, LOC_REFERENCE, 0, 0},
        {"an Int64 in two registers", [&] { return unit_routine("I64", {}, predef_int64); }, true,
         LOC_REGISTER, 2, 0},
        {"a LongInt in one", [&] { return unit_routine("I32", {}, predef_longint); }, true,
         LOC_REGISTER, 1, 0},
        {"an unused LongInt", [&] { return unit_routine("U32", {}, predef_longint); }, false,
         LOC_VOID, 0, 0},
        {"a Double in an FPU register", [&] { return unit_routine("D", {}, predef_s64real); },
         true, LOC_FPUREGISTER, 0, 1},
        {"an AnsiString by reference", [&] { return unit_routine("A", {}, predef_ansistring); },
         true, LOC_REFERENCE, 1, 0},
        {"a pointer where the routine returns it", [&] {
             return unit_routine("Ptr", {}, predef_void_pointer);
         },
         true, LOC_REGISTER, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No argument is written, not even for the record function: its hidden result parameter
        // has to be supplied by the call itself.
        tnode* n = call(c.routine()->procsym, {});
        // Must be cleared before the check, since the first pass decides from it. The same LongInt
        // function then yields LOC_VOID and no registers instead of LOC_REGISTER and one.
        if (!c.result_used) static_cast<tcallnode*>(n)->call_flags.exclude(cnf_return_value_used);
        check(n);
        ASSERT_FALSE(failed) << dump(n);
        EXPECT_EQ(n->expectloc, c.loc);
        EXPECT_EQ(n->registers_int, c.int_regs);
        EXPECT_EQ(n->registers_fpu, c.fpu_regs);
        delete n;
    }
    // Every call makes the routine one that calls; a managed result it must finalise.
    EXPECT_TRUE(current_procinfo->flags.contains(pi_do_call));
    // Both flags gather in the procedure information over the whole loop, so they are read once
    // after it and do not tell which row set them.
    EXPECT_TRUE(current_procinfo->flags.contains(pi_needs_implicit_finally));
}

TEST_F(CallFirstPass, MemoryArgumentsComeFirstThenTheRegisterHungry) {
    // Four LongInts travel in registers, the fifth and sixth in memory.
    tprocdef* six = unit_routine("Six", {{predef_longint}, {predef_longint}, {predef_longint},
                                         {predef_longint}, {predef_longint}, {predef_longint}});
    // Each new argument is put in front of the earlier ones, so the list runs from A6 down to A1.
    // That is the order the call node is given.
    tnode* head = nullptr;
    for (int nr = 1; nr <= 6; ++nr)
        head = tcallparanode::create(load(local_var("A" + std::to_string(nr), predef_longint)),
                                     head);
    current_settings.optimizer_switches.include(cs_opt_level1);
    tnode* n = tcallnode::create(head, six->procsym, unit, nullptr, {});
    check(n);
    ASSERT_FALSE(failed);
    auto* c = static_cast<tcallnode*>(n);
    // Walks the list anew on each use, so the same function shows the order before and after
    // order_parameters.
    auto names = [&] {
        std::vector<std::string> order;
        for (tcallparanode* p = c->params(); p; p = p->next())
            order.push_back(p->formal_param->real_name());
        return order;
    };
    // The last two written travel in memory and are at the head already.
    EXPECT_EQ(names(), (std::vector<std::string>{"p6", "p5", "p4", "p3", "p2", "p1"}));
    // Written order, with register needs that differ: memory first, then the register
    // arguments, the hungriest first and equal needs in their order.
    c->left = reverse_parameters(c->params());
    // After the reversal the list is p1 to p6, so p2 needs 2 registers, p3 needs 1 and p6 needs 3.
    // The memory arguments p6 and p5 lead although p5 needs none. Then come p2 with 2, p3 with 1,
    // and p1 before p4, both with 0.
    const int32_t needs[] = {0, 2, 1, 0, 0, 3};
    int i = 0;
    // Overwrites the needs found by the check. All six arguments are plain loads, which would give
    // the sort nothing to tell them apart by.
    for (tcallparanode* p = c->params(); p; p = p->next())
        p->registers_int = needs[i++];
    order_parameters(c);
    EXPECT_EQ(names(), (std::vector<std::string>{"p6", "p5", "p2", "p3", "p1", "p4"}));
    // Two LongInts in the outgoing area.
    EXPECT_EQ(c->pushed_size, 8);
    // The maximum is kept for the whole procedure, so it may be larger than the 8 bytes of this
    // call but not smaller.
    EXPECT_GE(current_procinfo->max_pushed_size, 8);
    EXPECT_TRUE(current_procinfo->flags.contains(pi_has_stackparameter));
    delete n;
}

} // namespace
} // namespace kqc
