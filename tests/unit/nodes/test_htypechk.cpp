// Tests of the checks node type checks share: the symbol-hint warnings (which options warn, that
// the options passed decide, that reading an identifier gives them), variable-state tracking with
// its "not initialized" diagnostics, the designator check with each refusal's message, register
// and uniqueness marks, the nested-routine and argument-size checks, and the register estimate.
#include "nodes/htypechk.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "infra/verbose.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nmem.h"
#include "parser/pbase.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symtype.h"
#include "tests/unit/nodes/node_fixture.h"
#include "tests/unit/parser/directive_scan.h"

namespace kqc {
namespace {

// Messages are captured as the default hook formats them, level prefix included.
class SymbolHints : public test::DirectiveScan {};

// Compares the complete output for each set of options, so a warning too many fails as well as one
// too few. The library hint and the visibility options are expected to say nothing.
TEST_F(SymbolHints, EachHintOptionGivesItsWarning) {
    struct Case {
        const char* what;
        tsymoptions options;
        std::vector<std::string> texts;
    };
    const std::string dep = "Warning: Symbol \"MixedCase\" is deprecated";
    const std::string plat = "Warning: Symbol \"MixedCase\" is not portable";
    const std::string unimpl = "Warning: Symbol \"MixedCase\" is not implemented";
    // The last row names the options in another order than its texts. The warnings come out as
    // deprecated, platform, unimplemented, whatever order the set was written in.
    const Case cases[] = {
        {"none", {}, {}},
        {"visibility only", {sp_public, sp_static}, {}},
        {"deprecated", {sp_hint_deprecated}, {dep}},
        {"platform", {sp_hint_platform}, {plat}},
        {"unimplemented", {sp_hint_unimplemented}, {unimpl}},
        {"library", {sp_hint_library}, {}},
        {"all four",
         {sp_hint_unimplemented, sp_hint_library, sp_hint_platform, sp_hint_deprecated},
         {dep, plat, unimpl}},
    };
    // The symbol's own options differ from every case: only the argument may decide.
    tsym sym(typesym, "MixedCase");
    sym.symoptions = {sp_hint_library};
    for (const Case& c : cases) {
        unittest::clear_shown();
        report_symbol_hints(&sym, c.options);
        EXPECT_EQ(test::captured_lines(), c.texts) << c.what;
    }
    // These are warnings, so the error count must still be zero after all the rows.
    EXPECT_EQ(error_count(), 0);
}

// A hint option is passed along with the null symbol, so the call has something to report and
// cannot pass merely because the set is empty.
TEST_F(SymbolHints, NullSymbolIsAnInternalError) {
    EXPECT_THROW(report_symbol_hints(nullptr, {sp_hint_deprecated}), ECompilerAbort);
}

// Takes the same warnings through the parser: two identifiers are read one after the other, the
// first with hints and the second without.
TEST_F(SymbolHints, ReadingAHintedIdentifierWarns) {
    ASSERT_TRUE(start("Old Fresh ;"));
    auto* table = new tstaticsymtable("P", 0);
    // The table has to be in place both as the module's local table and on the stack before
    // reading, since the names are looked up there.
    current_module->localsymtable = table;
    auto* def = new torddef(s32bit, 0, 9);
    table->insert_def(def);
    auto* old = new ttypesym("Old", def);
    old->symoptions = {sp_hint_deprecated, sp_hint_unimplemented};
    table->insert(old);
    table->insert(new ttypesym("Fresh", def));
    symtable_stack = new TSymtablestack();
    symtable_stack->push(table);

    tsym* sym = nullptr;
    TSymtable* found = nullptr;
    EXPECT_TRUE(read_identifier_symbol(sym, found));
    EXPECT_EQ(sym, old);
    EXPECT_TRUE(shown("Warning: Symbol \"Old\" is deprecated")) << all_lines();
    EXPECT_TRUE(shown("Warning: Symbol \"Old\" is not implemented")) << all_lines();
    // Cleared between the two reads, so that anything captured afterwards belongs to Fresh alone.
    // Each call moves on by one identifier, which is why the second needs no setup.
    unittest::clear_shown();
    EXPECT_TRUE(read_identifier_symbol(sym, found));
    EXPECT_TRUE(test::captured_lines().empty()) << all_lines();

    // The stack is a global, so it is deleted and set back to null; otherwise later tests would
    // find a pointer to a stack that is gone.
    delete symtable_stack;
    symtable_stack = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Variable state

using nodetest::at;
using nodetest::load;
using nodetest::message_line;
using nodetest::times_message_shown;

/// Every message shown, one a line, for failure output.
std::string shown_text() {
    std::string text;
    for (const std::string& s : unittest::shown)
        text += s + "\n";
    return text;
}

class VariableState : public nodetest::NodeFixture {
  protected:
    /// A read that must find the value set, as an expression's operand is marked.
    void read(tnode* n, tvarstateflags extra = {}) {
        // The type check has to come before the marking. The node is deleted at the end, so
        // callers look at the variable afterwards and must not touch the tree again.
        run_type_check(n);
        mark_variable_state(n, vs_read, tvarstateflags{vsf_must_be_valid} + extra);
        delete n;
    }
};

TEST_F(VariableState, AnUnsetLocalWarnsOnceAndAGlobalNever) {
    tlocalvarsym* i = local_var("I", predef_longint);
    tstaticvarsym* g = global_var("G", predef_longint);
    at(3);
    read(load(i));
    at(4);
    read(load(i));
    EXPECT_EQ(times_message_shown(msgid::sym_w_localvariabledoesnot, {"I"}), 1);
    EXPECT_EQ(message_line(msgid::sym_w_localvariabledoesnot, {"I"}), 3);
    EXPECT_EQ(i->varstate, vs_read);
    read(load(g));
    EXPECT_EQ(g->varstate, vs_read_not_warned);
    EXPECT_EQ(times_message_shown(msgid::sym_w_variabledoesnotseem, {"G"}), 0);
    EXPECT_EQ(error_count(), 0) << shown_text();
}

// Each row has its own variable, because the first read changes the state and a second one would
// say nothing. The single message is checked by number and arguments, then by the total count.
TEST_F(VariableState, HintsParametersAndTheResultHaveTheirOwnMessages) {
    struct Case {
        const char* what;
        tabstractvarsym* var;
        bool hints;
        int32_t nr;
        std::vector<std::string> args;
    };
    tlocalvarsym* l = local_var("L", predef_longint);
    tparavarsym* o = param("O", predef_longint, vs_out);
    tparavarsym* o2 = param("O2", predef_longint, vs_out);
    // The option vo_is_funcret selects the message, not the name: `result2` gets the result
    // message too. These messages take no argument, so the variable's name does not appear.
    tlocalvarsym* r = local_var("result", predef_longint, {vo_is_funcret});
    tlocalvarsym* r2 = local_var("result2", predef_longint, {vo_is_funcret});
    const Case cases[] = {
        {"local as hint", l, true, 5057, {"L"}},
        {"out parameter", o, false, 5037, {"O"}},
        {"out parameter as hint", o2, true, 5058, {"O2"}},
        {"result", r, false, 5059, {}},
        {"result as hint", r2, true, 5060, {}},
    };
    for (const Case& c : cases) {
        unittest::clear_shown();
        read(load(c.var), c.hints ? tvarstateflags{vsf_use_hints} : tvarstateflags{});
        EXPECT_EQ(times_message_shown(c.nr, c.args), 1) << c.what;
        EXPECT_EQ(unittest::shown.size(), 1u) << c.what;
    }
}

// Sets a starting state, marks one use and reads the state that follows. No flags are passed, so
// no row demands a value and only the transition is tested.
TEST_F(VariableState, FollowsTheTransitionTable) {
    struct Case {
        tvarstate from;
        tvarstate use;
        tvarstate to;
    };
    // A read and a write combine to vs_readwritten in either order. Using vs_declared on an
    // initialised variable changes nothing, and vs_none resets the state even from vs_readwritten.
    // A variable in vs_read_not_warned becomes vs_read with the vs_initialised use.
    const Case cases[] = {
        {vs_declared, vs_written, vs_written},
        {vs_initialised, vs_declared, vs_initialised},
        {vs_initialised, vs_read_not_warned, vs_read},
        {vs_read, vs_written, vs_readwritten},
        {vs_written, vs_read, vs_readwritten},
        {vs_readwritten, vs_none, vs_none},
        {vs_read_not_warned, vs_initialised, vs_read},
    };
    tstaticvarsym* g = global_var("G", predef_longint);
    for (const Case& c : cases) {
        // Written directly, so one variable serves all rows and no row depends on the result of
        // the one before.
        g->varstate = c.from;
        tnode* n = load(g);
        run_type_check(n);
        mark_variable_state(n, c.use, {});
        delete n;
        EXPECT_EQ(g->varstate, c.to) << int(c.from) << " + " << int(c.use);
    }
}

// The demand for a valid value is passed for the whole expression, but splits at the index: the
// string is the target and may be unset, while the index has to be read to find the element.
TEST_F(VariableState, WritingAStringElementDemandsNoValueButTheIndexIsRead) {
    tlocalvarsym* s = local_var("S", predef_shortstring);
    tlocalvarsym* i = local_var("I", predef_longint);
    tnode* n = tvecnode::create(load(s), load(i));
    run_type_check(n);
    mark_variable_state(n, vs_written, {vsf_must_be_valid});
    delete n;
    EXPECT_EQ(s->varstate, vs_written);
    EXPECT_EQ(times_message_shown(msgid::sym_w_localvariabledoesnot, {"S"}), 0);
    EXPECT_EQ(times_message_shown(msgid::sym_w_localvariabledoesnot, {"I"}), 1);
    EXPECT_EQ(i->varstate, vs_read);
}

// An instance variable holds a reference. Writing the field C.F changes the object, and C itself
// is only read to reach it, so vs_written on the expression becomes vs_read on C.
TEST_F(VariableState, AFieldOfAnInstanceOnlyReadsTheReference) {
    auto* cls = new tobjectdef(odt_class, "TThing", nullptr);
    auto* field = new tfieldvarsym("F", vs_value, predef_longint, {});
    cls->member_table->add_field(field);
    tlocalvarsym* c = local_var("C", cls);
    tnode* n = tsubscriptnode::create(field, load(c));
    run_type_check(n);
    mark_variable_state(n, vs_written, {});
    delete n;
    EXPECT_EQ(c->varstate, vs_read);
}

// A parameter node is a link in an argument list and not an expression with a state. The node is
// deleted outside the lambda, since the call inside it does not return normally.
TEST_F(VariableState, AParameterNodeIsAnInternalError) {
    tnode* n = tcallparanode::create(nodetest::int_const(1), nullptr);
    unittest::expect_internal_error([n] { mark_variable_state(n, vs_read, {}); }, 200310081);
    delete n;
}

// ---------------------------------------------------------------------------------------------
// The designator check

class Designators : public nodetest::NodeFixture {
  protected:
    /// `n` type-checked, then checked with `check`; the answer.
    bool designator(tnode* n, bool (*check)(tnode*, bool), bool report = true) {
        // Cleared twice: first so that an error of the type check itself is noticed, then so that
        // what remains afterwards comes from `check` alone. Some tests read codegen_error after
        // this returns. The tree is deleted here, so each call needs a new one.
        codegen_error = false;
        run_type_check(n);
        EXPECT_FALSE(codegen_error) << nodetest::dump(n);
        codegen_error = false;
        const bool ok = check(n, report);
        delete n;
        return ok;
    }
    /// How many messages were shown at all.
    static std::size_t messages() { return unittest::shown.size(); }

    // The definition's member table takes the field, and the pointer returned is for building
    // subscript nodes on it.
    tfieldvarsym* field(tabstractrecorddef* def, const std::string& name, tdef* type,
                        tvaroptions options = {}) {
        auto* f = new tfieldvarsym(name, vs_value, type, options);
        def->member_table->add_field(f);
        return f;
    }
};

// Pairs small trees with one of the designator checks. The same tree may appear with several
// checks, since what may be assigned, addressed or passed as an untyped argument differs.
TEST_F(Designators, WritableVariablesAndWhatIsNot) {
    struct Case {
        const char* what;
        std::function<tnode*()> tree;
        bool (*check)(tnode*, bool);
        bool ok;
        int32_t nr; ///< 0: no message
    };
    tlocalvarsym* v = local_var("V", predef_longint);
    tparavarsym* cp = param("CP", predef_longint, vs_const);
    // The parameter is const, but what it points to is not, so the dereferenced pointer can be
    // written while the pointer itself could not.
    tparavarsym* cptr = param("CPtr", new tpointerdef(predef_longint), vs_const);
    tprocdef* f = routine_of("F", {}, predef_longint);
    tprocdef* fs = routine_of("FS", {}, predef_shortstring);
    auto call_of = [](tprocdef* pd) { return nodetest::call(pd->procsym, {}); };
    // Four messages cover the refusals: 4032 for a const parameter, 4031 for an address or nil,
    // 4029 for the result of a call, with or without a value, and 4004 for the rest, such as
    // constants, sums and routines. The constant and the function result are both refused as
    // targets but accepted as untyped const arguments.
    const Case cases[] = {
        {"variable", [&] { return load(v); }, check_assignable, true, 0},
        {"const parameter", [&] { return load(cp); }, check_assignable, false, 4032},
        {"const parameter, internal",
         [&] {
             // The flag sits on this one load and not on the parameter, so other uses of the same
             // parameter stay protected.
             tnode* n = load(cp);
             n->flags.include(nf_isinternal_ignoreconst);
             return n;
         },
         check_assignable, true, 0},
        {"const parameter as const argument", [&] { return load(cp); },
         check_untyped_const_argument, true, 0},
        {"dereferenced const pointer", [&] { return tderefnode::create(load(cptr)); },
         check_assignable, true, 0},
        {"routine", [&] { return load(f->procsym); }, check_assignable, false, 4004},
        {"routine's address", [&] { return load(f->procsym); }, check_assignable_address, true, 0},
        {"constant", [] { return nodetest::int_const(1); }, check_assignable, false, 4004},
        {"constant as const argument", [] { return nodetest::int_const(1); },
         check_untyped_const_argument, true, 0},
        {"address", [&] { return taddrnode::create(load(v)); }, check_assignable, false, 4031},
        {"nil", [] { return tnilnode::create(); }, check_assignable, false, 4031},
        {"function result", [&] { return call_of(f); }, check_assignable, false, 4029},
        {"function result as const argument", [&] { return call_of(f); },
         check_untyped_const_argument, true, 0},
        {"character of a string result",
         [&] { return tvecnode::create(call_of(fs), nodetest::int_const(1)); }, check_assignable,
         true, 0},
        {"void expression", [&] { return call_of(routine_of("P", {})); }, check_assignable, false,
         4029},
        {"void expression as untyped var", [&] { return call_of(routine_of("P2", {})); },
         check_untyped_var_argument, false, 4029},
        // A parameter: reading an unset local would add its warning.
        {"sum", [&] { return taddnode::create(addn, load(cp), nodetest::int_const(1)); },
         check_assignable, false, 4004},
        {"empty block", [] { return tblocknode::create(nullptr); }, check_untyped_var_argument,
         false, 4004},
        {"block's last expression", [&] { return nodetest::block({load(v)}); },
         check_untyped_var_argument, true, 0},
        {"Unaligned", [&] { return tinlinenode::create(inl_unaligned, false, load(v)); },
         check_untyped_var_argument, true, 0},
        {"other intrinsic", [&] { return tinlinenode::create(inl_sizeof, false, load(v)); },
         check_assignable, false, 4004},
    };
    for (const Case& c : cases) {
        unittest::clear_shown();
        at(7);
        EXPECT_EQ(designator(c.tree(), c.check), c.ok) << c.what;
        if (c.nr) {
            EXPECT_EQ(times_message_shown(c.nr), 1) << c.what << ": " << shown_text();
            EXPECT_EQ(message_line(c.nr), 7) << c.what;
        }
        // Counts every message, so a refusal that reports twice, or an accepted tree that adds a
        // warning, fails here.
        EXPECT_EQ(messages(), c.nr ? 1u : 0u) << c.what;
    }
}

// With reporting off, the refusal is visible in the answer alone: nothing is shown and
// codegen_error stays clear, so a caller can try a tree without marking the compilation as failed.
TEST_F(Designators, ARefusalUnreportedIsSilent) {
    tparavarsym* cp = param("CP", predef_longint, vs_const);
    EXPECT_FALSE(designator(load(cp), check_assignable, false));
    EXPECT_TRUE(unittest::shown.empty());
    EXPECT_FALSE(codegen_error);
}

TEST_F(Designators, TheLoopCounterIsNotAssignable) {
    tlocalvarsym* i = local_var("I", predef_longint, {vo_is_loop_counter});
    at(5);
    // With reporting on, the answer is true even though the assignment is an error. The message
    // and codegen_error carry the failure, so the answer alone does not tell a caller that the
    // counter may be written.
    EXPECT_TRUE(designator(load(i), check_assignment_target));
    EXPECT_EQ(message_line(msgid::parser_e_illegalassignmentto, {"I"}), 5);
    EXPECT_TRUE(codegen_error);
    // Unreported, the counter is refused outright.
    EXPECT_FALSE(designator(load(i), check_assignment_target, false));
    // Read through a pointer it may be anything (a parameter: the pointer itself is set).
    tparavarsym* p = param("P", new tpointerdef(predef_longint), vs_value, {vo_is_loop_counter});
    unittest::clear_shown();
    EXPECT_TRUE(designator(tderefnode::create(load(p)), check_assignment_target));
    EXPECT_TRUE(unittest::shown.empty());
}

// A byte has one byte of storage and a word needs two, hence the arguments 1 and 2 in the message.
TEST_F(Designators, ACastToALargerTypeIsRefusedWithBothSizes) {
    tlocalvarsym* b = local_var("B", predef_byte);
    // Starts as a register candidate, so both outcomes can be seen: the refused cast leaves the
    // mark alone, the accepted one clears it.
    b->varregable = vr_intreg;
    EXPECT_FALSE(
        designator(ttypeconvnode::create_explicit(load(b), predef_word), check_assignment_target));
    EXPECT_EQ(times_message_shown(msgid::type_e_typecasthasdifferent, {"1", "2"}), 1)
        << shown_text();
    EXPECT_EQ(b->varregable, vr_intreg);
    // In TP mode the cast is accepted: the word is written at the byte's address, in memory.
    unittest::clear_shown();
    current_settings.mode_switches.include(m_tp7);
    EXPECT_TRUE(
        designator(ttypeconvnode::create_explicit(load(b), predef_word), check_assignment_target));
    EXPECT_TRUE(unittest::shown.empty()) << shown_text();
    EXPECT_EQ(b->varregable, vr_none);
}

// Going from four bytes to two is no size error, but the assignment then writes only part of the
// variable, so L is taken out of the registers.
TEST_F(Designators, ANarrowingCastKeepsTheVariableInMemory) {
    tlocalvarsym* l = local_var("L", predef_longint);
    l->varregable = vr_intreg;
    unittest::clear_shown();
    designator(ttypeconvnode::create_explicit(load(l), predef_word), check_assignment_target);
    EXPECT_EQ(times_message_shown(msgid::type_e_typecasthasdifferent, {"4", "2"}), 0);
    EXPECT_EQ(l->varregable, vr_none);
}

// The getter returns a record value, so an assignment to its field X would change that value and
// not the property. Passing the field as const only reads it, which is why the same tree is
// accepted there.
TEST_F(Designators, AFieldOfARecordPropertyReadByAGetterIsRefused) {
    auto* rec = new trecorddef(new trecordsymtable(0));
    tfieldvarsym* x = field(rec, "X", predef_longint);
    tprocdef* getter = routine_of("GetR", {}, rec);
    // Builds the whole tree anew on each call, because designator deletes what it is given.
    auto tree = [&] {
        tnode* get = nodetest::call(getter->procsym, {});
        // Marks the call as the read of a property; without it the tree would be a plain function
        // result.
        get->flags.include(nf_isproperty);
        return tsubscriptnode::create(x, get);
    };
    EXPECT_FALSE(designator(tree(), check_assignment_target));
    EXPECT_EQ(times_message_shown(msgid::type_e_argumentcantbeassigned), 1) << shown_text();
    // A record value of a class property read through a getter may still be passed as const.
    unittest::clear_shown();
    EXPECT_TRUE(designator(tree(), check_untyped_const_argument));
}

TEST_F(Designators, BitPackedPartsHaveNoAddress) {
    // The range 0 to 7 fits in three bits, so packed elements need not start on a byte. Element 2
    // would begin at bit 6.
    auto* three_bits = new torddef(u8bit, 0, 7);
    auto* packed = new tarraydef(0, 9, predef_longint);
    packed->arrayoptions.include(ado_IsBitPacked);
    packed->set_element_def(three_bits);
    tlocalvarsym* a = local_var("A", packed);
    auto element = [&] { return tvecnode::create(load(a), nodetest::int_const(2)); };
    EXPECT_FALSE(designator(element(), check_assignable_address));
    EXPECT_EQ(times_message_shown(msgid::parser_e_theaddresscannotbe), 1) << shown_text();
    unittest::clear_shown();
    // A loop variable is refused by a check of its own with its own message, separate from the one
    // about addresses.
    EXPECT_FALSE(designator(element(), check_loop_variable_assignable));
    EXPECT_EQ(times_message_shown(msgid::parser_e_bitpackedarrayelements), 1) << shown_text();
    // An assignment statement may write it.
    unittest::clear_shown();
    EXPECT_TRUE(designator(element(), check_assignment_target));
    EXPECT_TRUE(unittest::shown.empty());

    // For a record the packing is given to its symbol table, whereas the array above carries it as
    // an option. The address of the field is refused with the same message as that of the element.
    auto* rec = new trecorddef(new trecordsymtable(tabstractrecordsymtable::bit_packing));
    tfieldvarsym* f = field(rec, "F", three_bits);
    tlocalvarsym* r = local_var("R", rec);
    EXPECT_FALSE(designator(tsubscriptnode::create(f, load(r)), check_assignable_address));
    EXPECT_EQ(times_message_shown(msgid::parser_e_theaddresscannotbe), 1);
}

TEST_F(Designators, ABlockOfOtherThanStatementsIsAnInternalError) {
    // The constant stands directly in the block, where a statement node is expected. The check is
    // called without the `designator` helper, so no type check sees this malformed tree first.
    tnode* n = tblocknode::create(nodetest::int_const(1));
    unittest::expect_internal_error([n] { check_assignable(n, true); }, 2006110801);
    delete n;
}

// ---------------------------------------------------------------------------------------------
// Marks

class Marks : public nodetest::NodeFixture {};

// Starts four variables as register candidates and follows the mark down through fields and casts
// to the variable it reaches.
TEST_F(Marks, RegisterMarksFollowTheDesignator) {
    auto* rec = new trecorddef(new trecordsymtable(0));
    auto* x = new tfieldvarsym("X", vs_value, predef_longint, {});
    rec->member_table->add_field(x);
    tparavarsym* p = param("P", predef_longint);
    tlocalvarsym* l = local_var("L", predef_longint);
    tlocalvarsym* r = local_var("R", rec);
    tlocalvarsym* i = local_var("I", predef_longint);
    for (tabstractvarsym* v : {static_cast<tabstractvarsym*>(p), static_cast<tabstractvarsym*>(l),
                               static_cast<tabstractvarsym*>(r), static_cast<tabstractvarsym*>(i)})
        v->varregable = vr_intreg;
    auto mark = [](tnode* n, tvarregable how) {
        make_not_regable(n, how);
        delete n;
    };
    // The kind vr_addr is kept on a parameter, but a local given the same kind falls back to
    // vr_none.
    mark(load(p), vr_addr);
    EXPECT_EQ(p->varregable, vr_addr);
    mark(load(l), vr_addr);
    EXPECT_EQ(l->varregable, vr_none);
    mark(tsubscriptnode::create(x, load(r)), vr_none);
    EXPECT_EQ(r->varregable, vr_none);
    // Through a field only records are affected; a cast to a record type lifts that again.
    mark(tsubscriptnode::create(x, load(i)), vr_none);
    EXPECT_EQ(i->varregable, vr_intreg);
    mark(tsubscriptnode::create(x, ttypeconvnode::create_explicit(load(i), rec)), vr_none);
    EXPECT_EQ(i->varregable, vr_none);

    auto* temp = ttempcreatenode::create(predef_longint, 4, tt_normal, true);
    // Has to hold first, or the later expectation that the mark is gone would prove nothing.
    ASSERT_TRUE(temp->tempinfo->may_be_in_reg);
    // Only the reference is deleted by `mark`. The create node is still needed to read tempinfo,
    // so it is deleted last.
    mark(ttemprefnode::create(temp), vr_none);
    EXPECT_FALSE(temp->tempinfo->may_be_in_reg);
    delete temp;
}

// The search goes down from the top and stops at the first index it meets. These trees are not
// type-checked; only their shape matters.
TEST_F(Marks, TheFirstIndexBelowFieldsAndCastsIsMadeUnique) {
    auto* rec = new trecorddef(new trecordsymtable(0));
    auto* s = new tfieldvarsym("S", vs_value, predef_ansistring, {});
    rec->member_table->add_field(s);
    tlocalvarsym* r = local_var("R", rec);
    tlocalvarsym* a = local_var("A", predef_ansistring);
    auto* inner = tvecnode::create(load(a), nodetest::int_const(1));
    // Here the outer index is met at once, so it is marked and the inner one, below the
    // dereference, is left alone.
    auto* outer = tvecnode::create(tderefnode::create(inner), nodetest::int_const(2));
    mark_index_unique(outer);
    EXPECT_TRUE(outer->flags.contains(nf_callunique));
    EXPECT_FALSE(inner->flags.contains(nf_callunique));
    delete outer;
    auto* record_element = tvecnode::create(load(r), nodetest::int_const(1));
    // The path to the index leads through a dereference, a cast and a field, and all three are
    // passed over before record_element is marked.
    tnode* through = tderefnode::create(
        ttypeconvnode::create_explicit(tsubscriptnode::create(s, record_element), rec));
    mark_index_unique(through);
    EXPECT_TRUE(record_element->flags.contains(nf_callunique));
    delete through;
    auto* vec = tvecnode::create(load(a), nodetest::int_const(1));
    // An addition is not part of a path to a storage place, so the search ends there and the index
    // below it stays unmarked.
    tnode* beside = taddnode::create(addn, vec, nodetest::int_const(1));
    mark_index_unique(beside);
    EXPECT_FALSE(vec->flags.contains(nf_callunique));
    delete beside;
}

// The two accepted pairs come first, since they are checked by an empty message list. A nested
// routine may still become an untyped pointer; only the procedure variable refuses it.
TEST_F(Marks, ANestedRoutineCannotBecomeAProcedureValue) {
    auto* nested = new tprocdef(3);
    auto* top = new tprocdef(2);
    auto* procvar = new tprocvardef(2);
    check_local_procvar(top, procvar);
    EXPECT_TRUE(unittest::shown.empty());
    check_local_procvar(nested, predef_void_pointer);
    EXPECT_TRUE(unittest::shown.empty());
    check_local_procvar(nested, procvar);
    EXPECT_EQ(times_message_shown(msgid::type_e_cantassignlocalprocedure), 1);
    EXPECT_TRUE(codegen_error);
}

// Looks for a routine turned into a procedure value. A cast to an untyped pointer hides it unless
// m_tp_procvar is on; the same node gives false before the switch and true after it.
TEST_F(Marks, ARoutineBecomingAProcedureValueIsSeenThroughAPointerCastInTPMode) {
    tprocdef* pd = routine_of("R", {});
    auto conversion = [&] {
        tnode* n = ttypeconvnode::create_proc_to_procvar(load(pd->procsym));
        return n;
    };
    tnode* plain = conversion();
    EXPECT_TRUE(is_routine_to_procvar_conversion(plain));
    delete plain;
    tnode* cast = ttypeconvnode::create_internal(conversion(), predef_void_pointer);
    // Set by hand because no type check runs on this tree, and the pointer type of the cast has to
    // be known.
    cast->resultdef = predef_void_pointer;
    EXPECT_FALSE(is_routine_to_procvar_conversion(cast));
    current_settings.mode_switches.include(m_tp_procvar);
    EXPECT_TRUE(is_routine_to_procvar_conversion(cast));
    delete cast;
    tnode* other = load(local_var("V", predef_longint));
    EXPECT_FALSE(is_routine_to_procvar_conversion(other));
    delete other;
}

// Range checks turn the hint 4049 into the warning 4048 for the same narrowing. Widening, a real
// constant, a boolean and a string parameter say nothing.
TEST_F(Marks, ASmallerParameterTypeWarnsOrHints) {
    struct Case {
        const char* what;
        tnode* arg;
        tdef* param;
        bool range_checks;
        int32_t nr; ///< 0: none
    };
    tlocalvarsym* l = local_var("L", predef_longint);
    tlocalvarsym* d = local_var("D", predef_s64real);
    tlocalvarsym* b = local_var("B", predef_byte);
    tlocalvarsym* w = local_var("W", predef_boolean);
    // The argument trees are built together with the table, each row with its own load, because
    // the loop deletes them one by one.
    Case cases[] = {
        {"longint to byte", load(l), predef_byte, false, 4049},
        {"longint to byte, range checks", load(l), predef_byte, true, 4048},
        {"byte to longint", load(b), predef_longint, false, 0},
        {"double to single", load(d), predef_s32real, false, 4049},
        {"real constant", nodetest::real_const(1.5), predef_s32real, false, 0},
        {"boolean", load(w), predef_byte, false, 0},
        {"to a string", load(l), predef_shortstring, false, 0},
    };
    for (Case& c : cases) {
        unittest::clear_shown();
        // The sizes come from the type of the argument, so it must be type-checked first.
        run_type_check(c.arg);
        // Switched off for every row before it is switched on where needed, so the setting of the
        // second row does not leak into the third.
        current_settings.local_switches.exclude(cs_check_range);
        if (c.range_checks) current_settings.local_switches.include(cs_check_range);
        check_argument_size({9, 3, 0, 0}, c.arg, c.param);
        if (c.nr) {
            EXPECT_EQ(message_line(c.nr), 9) << c.what;
        }
        EXPECT_EQ(unittest::shown.size(), c.nr ? 1u : 0u) << c.what << ": " << shown_text();
        delete c.arg;
    }
}

// Checks how the register needs of one or two children combine with what the operation itself
// adds. Integer and floating-point needs are worked out separately.
TEST_F(Marks, BinaryRegisterEstimates) {
    struct Case {
        const char* what;
        int32_t l_int, l_fpu, r_int, r_fpu; ///< children's needs; r_int -1: no right child
        TCGLoc l_loc, r_loc, loc;
        int32_t add_int, add_fpu;
        int32_t want_int, want_fpu;
    };
    // With one child, the addition counts only if the child needs less: 0 becomes 1, while 2 stays
    // 2. With two children the larger need is the base. Needs 2 and 2 with 1 to add give 3, but 3
    // and 1 differ enough to stay at 3. Equal needs in memory give 2 from 1 and 1 even with
    // nothing to add. In the last row the heavier right child makes 2 into 3.
    const Case cases[] = {
        {"one child below the need", 0, 0, -1, 0, LOC_REGISTER, LOC_REGISTER, LOC_REGISTER, 1, 1, 1,
         1},
        {"one child at the need", 1, 2, -1, 0, LOC_REGISTER, LOC_REGISTER, LOC_REGISTER, 1, 1, 1,
         2},
        {"needs close together", 2, 0, 2, 0, LOC_REGISTER, LOC_REGISTER, LOC_REGISTER, 1, 0, 3, 0},
        {"needs far apart", 3, 0, 1, 0, LOC_REGISTER, LOC_REGISTER, LOC_REGISTER, 1, 0, 3, 0},
        {"both in memory with equal needs", 1, 0, 1, 0, LOC_REFERENCE, LOC_CREFERENCE, LOC_REGISTER,
         0, 0, 2, 0},
        {"fpu result with a heavier right", 0, 1, 2, 1, LOC_REGISTER, LOC_REGISTER, LOC_FPUREGISTER,
         1, 1, 3, 2},
    };
    for (const Case& c : cases) {
        auto child = [](int32_t ri, int32_t rf, TCGLoc loc) {
            tnode* n = nodetest::int_const(0);
            n->registers_int = ri;
            n->registers_fpu = rf;
            n->expectloc = loc;
            return n;
        };
        // A negative r_int leaves the right child out altogether, which is different from a right
        // child that needs no registers.
        auto* n = taddnode::create(addn, child(c.l_int, c.l_fpu, c.l_loc),
                                   c.r_int < 0 ? nullptr : child(c.r_int, c.r_fpu, c.r_loc));
        // The result location must be set before the estimate, as it takes part in the
        // calculation.
        n->expectloc = c.loc;
        estimate_binary_registers(n, c.add_int, c.add_fpu);
        EXPECT_EQ(n->registers_int, c.want_int) << c.what;
        EXPECT_EQ(n->registers_fpu, c.want_fpu) << c.what;
        delete n;
    }
    // No result location is given to this node, so the estimate for two children must stop with an
    // internal error instead of guessing.
    auto* fresh = taddnode::create(addn, nodetest::int_const(1), nodetest::int_const(2));
    unittest::expect_internal_error([fresh] { estimate_binary_registers(fresh, 1, 0); }, 200110101);
    delete fresh;
}

} // namespace
} // namespace kqc
