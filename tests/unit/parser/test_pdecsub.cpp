// Routine headings and directives: parameter numbers and hidden parameters, forward and
// overload matching per dialect, operator headings, the directive table's conflicts and
// conventions, external names and the names that may not reach the assembler text.
#include <gtest/gtest.h>

#include "infra/systems.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "targets/units.h"
#include "parser/parser.h"
#include "parser/pdecsub.h"
#include "parser/pdirect.h"
#include "symbols/defutil.h"
#include "tests/unit/parser/dialect.h"
#include "tests/unit/parser/parse_fixture.h"

namespace kqc::parsetest {
namespace {

/// Headings read at unit level (the routine's tables taken off the stack) the way the routine
/// declaration driver reads them.
class RoutineHeadings : public ParseFixture {
  protected:
    // The base fixture leaves the routine's tables on the symbol table stack. localst lies above
    // parast, so it comes off first; with both gone, headings are entered at unit level instead of
    // as nested routines with a hidden $parentfp.
    void SetUp() override {
        ParseFixture::SetUp();
        symtable_stack->pop(routine->localst);
        symtable_stack->pop(routine->parast);
        reset_directive_conventions();
        // Registered once per process: the registries refuse a second time.
        static const bool registered = (targets_units_init(), true);
        (void)registered;
        // Expected values in later tests, such as libc.so for library 'c' and the refused pascal
        // convention, hold for this target only.
        ASSERT_TRUE(select_target(system_arm_linux));
        auto* fields = new trecordsymtable(1);
        fields->add_field(new tfieldvarsym("X", vs_value, predef_longint, {}));
        fields->add_field(new tfieldvarsym("Y", vs_value, predef_longint, {}));
        // TPair serves as the structured type in the tests: as a result it needs a hidden $result
        // parameter, and as an operand it lets a heading declare operators.
        unit->insert(new ttypesym("TPair", new trecorddef(fields)));
    }
    void TearDown() override {
        // This is a global, so it is cleared here to keep one test's interface state from reaching
        // the next.
        parsing_interface = false;
        ParseFixture::TearDown();
    }

    /// Reads the headings of `source` one after the other; the definition of the last one (nil
    /// when a fatal syntax error stopped the reading).
    tprocdef* declare(const std::string& source, tpdflags context = {pd_body}) {
        // The row tables check the messages after each call against that row alone, so they rely
        // on every open starting a fresh message list.
        open(source);
        tprocdef* pd = nullptr;
        try {
            read_headings(pd, context);
        } catch (const ECompilerAbort&) {
            // The result is nil even if earlier headings in the same source were read in full, so
            // a test cannot mistake one of those for the last heading.
            return nullptr;
        }
        return pd;
    }
    void read_headings(tprocdef*& pd, tpdflags context) {
        // One source may hold several headings in a row, for instance a forward declaration and
        // its implementation. Each pass handles one heading with its directives, and pd ends up as
        // the last.
        while (token != _EOF) {
            // What no directive took must be the end of the declaration.
            if (token != _PROCEDURE && token != _FUNCTION && token != _OPERATOR &&
                token != _CONSTRUCTOR && token != _DESTRUCTOR)
                consume_token(_SEMICOLON);
            // The nil argument means that no class is given. A nil result ends the loop and is
            // what declare then returns.
            pd = parse_routine_heading(nullptr);
            if (!pd) break;
            // Each heading gets its own copy because the directives change the flags; a `forward`
            // on the first heading must not tell the second that it has no body either.
            tpdflags flags = context;
            parse_routine_directives(pd, flags);
            // A body follows unless a directive said otherwise.
            if (flags.contains(pd_body)) pd->is_forward_decl = false;
            // The convention is settled after the directives, which may name one, and before the
            // declaration is matched, because matching compares the conventions of the two
            // headings (message 3129 for cdecl against stdcall).
            complete_calling_convention(pd);
            // pd is passed by reference: if the heading completes a forward declaration, pd
            // afterwards is the earlier definition, so the names set next go to the definition
            // that stays.
            add_routine_declaration(pd);
            set_routine_names(pd);
        }
    }

    /// The ordered parameter list as "name:number" items.
    static std::string parameters(tabstractprocdef* pd) {
        // Hidden parameters are listed too, in list order. For `s: array of longint` as the first
        // parameter the text is "s:10 $highS:11".
        std::string out;
        for (int32_t i = 0; i < pd->paras->count(); ++i) {
            auto* p = static_cast<tparavarsym*>(pd->paras->get(i));
            if (!out.empty()) out += " ";
            out += p->real_name() + ":" + std::to_string(p->paranr);
        }
        return out;
    }

    // Used as the failure text of an expectation, so that a wrong number shows up with the wording
    // of its message.
    static std::string texts() {
        std::string out;
        for (const unittest::shown_line& l : unittest::shown_lines)
            out += l.text + "\n";
        return out;
    }

    // Drops the positions for tests that check only which messages came and in what order.
    std::vector<int32_t> numbers() {
        std::vector<int32_t> out;
        for (const tmessageat& m : messages())
            out.push_back(m.number);
        return out;
    }
};

TEST_F(RoutineHeadings, VisibleParametersAreNumberedByTensAndHighBoundsFollowTheirArray) {
    tprocdef* pd = declare("function f(a, b: longint; var c; const s: array of longint): longint;");
    ASSERT_NE(pd, nullptr);
    // Steps of ten leave room for hidden parameters between visible ones: the bound of s takes 40
    // + 1 = 41 and would still sort before a next parameter at 50.
    EXPECT_EQ(parameters(pd), "a:10 b:20 c:30 s:40 $highS:41");
    // A parameter without a type, here `var c`, gets the shared formal definition and not a nil
    // one.
    EXPECT_EQ(static_cast<tparavarsym*>(pd->paras->get(2))->vardef, predef_formal);
    EXPECT_TRUE(is_open_array_type(static_cast<tparavarsym*>(pd->paras->get(3))->vardef));
    // The list has five entries, but the hidden bound is not an argument the caller can write, so
    // the count is four.
    EXPECT_EQ(pd->maxparacount, 4);
    EXPECT_TRUE(messages().empty());
}

// High() and SizeOf() of an open parameter read its bound by the name the heading gave it,
// however the parameter was written.
TEST_F(RoutineHeadings, TheBoundOfEachOpenParameterIsFoundFromIt) {
    tprocdef* pd = declare("procedure p(var s: openstring; const Arr: array of longint);");
    ASSERT_NE(pd, nullptr);
    for (int32_t i = 0; i < pd->paras->count(); ++i) {
        auto* para = static_cast<tparavarsym*>(pd->paras->get(i));
        // The hidden bounds are in the same list and have no bound of their own, so asking for
        // theirs would fail the test.
        if (para->varoptions.contains(vo_is_hidden_para)) continue;
        auto* high = static_cast<tparavarsym*>(find_high_param_symbol(para));
        ASSERT_NE(high, nullptr) << para->real_name();
        EXPECT_TRUE(high->varoptions.contains(vo_is_high_para)) << para->real_name();
        EXPECT_EQ(high->paranr, para->paranr + 1) << para->real_name();
    }
    // The bound's name is built from the upper-case form of the parameter name: Arr gives
    // $highARR, while the parameter itself keeps its spelling.
    EXPECT_EQ(parameters(pd), "s:10 $highS:11 Arr:20 $highARR:21");
}

TEST_F(RoutineHeadings, ARecordResultUnderRegisterComesAfterEveryParameter) {
    // The heading names no convention, so the default set here is the one it gets. It has to be
    // set before the heading is read.
    current_settings.default_calling = pocall_register;
    tprocdef* pd = declare("function g(a: longint): TPair;");
    // The list is in number order, and 65534 lies far above the tens given to visible parameters,
    // which puts $result at index 1, after a.
    EXPECT_EQ(parameters(pd), "a:10 $result:65534");
    EXPECT_EQ(pd->funcretsym, pd->paras->get(1));
}

TEST_F(RoutineHeadings, AFunctionsResultIsReachedByItsNameAndByResult) {
    select_dialect("objzvk");
    tprocdef* pd = declare("function f: longint;");
    // Reading a heading does not create the result variable; this separate step does, and it must
    // come before the lookups in localst.
    insert_result_symbol(pd);
    ASSERT_NE(pd->funcretsym, nullptr);
    EXPECT_EQ(pd->funcretsym->typ, localvarsym);
    // Symbol tables are searched by upper-case name, so f and Result are looked up as F and
    // RESULT.
    for (const char* name : {"F", "RESULT"}) {
        auto* alias = static_cast<tsym*>(pd->localst->find(name));
        ASSERT_NE(alias, nullptr) << name;
        ASSERT_EQ(alias->typ, absolutevarsym);
        // Both names are absolute symbols laid over the result variable. The first item of their
        // access list leads to funcretsym, so they add no storage of their own.
        EXPECT_EQ(static_cast<tabsolutevarsym*>(alias)->ref->first->sym, pd->funcretsym);
    }
    // An operator's result goes by the name its heading gives.
    pd = declare("operator + (a, b: TPair) sum: TPair;");
    insert_result_symbol(pd);
    EXPECT_NE(pd->localst->find("SUM"), nullptr);
    // Without the result mode there is no RESULT.
    select_dialect("tp");
    // The unit already holds f from the first heading, so a new name keeps overload and forward
    // matching out of this check.
    pd = declare("function g: longint;");
    insert_result_symbol(pd);
    EXPECT_EQ(pd->localst->find("RESULT"), nullptr);
}

TEST_F(RoutineHeadings, ANestedRoutineStartsWithTheParentFrame) {
    // Puts back what SetUp took off, parameters first and locals on top, so that the heading is
    // read inside the fixture's routine.
    symtable_stack->push(routine->parast);
    symtable_stack->push(routine->localst);
    tprocdef* pd = declare("procedure inner(x: longint);");
    // Number 1 sorts the frame pointer before the first visible parameter at 10, so a nested
    // routine receives it ahead of its own arguments.
    EXPECT_EQ(parameters(pd), "$parentfp:1 x:10");
    EXPECT_EQ(pd->parast->level, 3);
}

TEST_F(RoutineHeadings, AnImplementationCompletesItsForwardDeclaration) {
    // The directive takes pd_body out of the flags, so this definition stays marked as a forward
    // declaration until the second heading arrives.
    declare("procedure p(a: longint); forward;");
    auto* ps = static_cast<tprocsym*>(unit->find("P"));
    ASSERT_NE(ps, nullptr);
    tprocdef* first = ps->get_procdef(0);
    // The steps of read_headings are written out here because the test needs the return value of
    // add_routine_declaration and the change it makes to pd.
    open("procedure p(a: longint);");
    tprocdef* pd = parse_routine_heading(nullptr);
    tpdflags flags{pd_body};
    parse_routine_directives(pd, flags);
    pd->is_forward_decl = false;
    complete_calling_convention(pd);
    EXPECT_TRUE(add_routine_declaration(pd));
    // The new definition gives way to the first one. Callers have to go on with pd after the call
    // and not with a pointer they saved before it.
    EXPECT_EQ(pd, first);
    EXPECT_FALSE(pd->is_forward_decl);
    // A completed forward declaration must not be counted as a second overload.
    EXPECT_EQ(ps->procdef_count(), 1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(RoutineHeadings, ForwardMatchingFollowsTheDialect) {
    // A row passes when the message numbers match exactly and in order; an empty list means that
    // the dialect accepts the pair. In delphi, two q without `overload` give 3088, but a directive
    // on only the first gives 3006.
    struct row {
        const char* mode;
        const char* source;
        std::vector<int32_t> expected;
    } rows[] = {
        // Renamed parameter.
        {"zvk", "procedure p(a: longint); forward; procedure p(b: longint);", {3030}},
        // A bare implementation heading repeats the forward one outside repeat-forward modes.
        {"delphi", "function f(a: longint): longint; forward; function f;", {}},
        {"zvk", "function f(a: longint): longint; forward; function f;", {2003}},
        // Overloads without the directive.
        {"delphi", "procedure q(a: longint); procedure q(a: char);", {3088}},
        {"delphi", "procedure q(a: longint); overload; procedure q(a: char);", {3006}},
        {"zvk", "procedure q(a: longint); procedure q(a: char);", {}},
        {"zvk", "procedure q(a: longint); procedure q(a: longint);", {3028, 5039}},
        // Calling conventions of the two headings.
        {"zvk", "procedure c(a: longint); cdecl; forward; procedure c(a: longint); stdcall;",
         {3129}},
        {"delphi", "procedure c(a: longint); cdecl; forward; procedure c(a: longint);", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.mode) + ": " + r.source);
        // The dialect decides how the two headings are matched, so it is chosen before they are
        // read.
        select_dialect(r.mode);
        declare(r.source);
        EXPECT_EQ(numbers(), r.expected);
        // The next row starts with fresh names.
        for (const char* name : {"P", "F", "Q", "C"})
            if (TSymEntry* s = unit->find(name)) unit->delete_sym(s);
    }
}

TEST_F(RoutineHeadings, OperatorHeadingsCheckTheirResult) {
    struct row {
        const char* source;
        std::vector<tmessageat> expected;
    } rows[] = {
        {"operator := (a: longint) r: longint;", {{3083, 36}}},
        {"operator = (a, b: TPair) r: longint;", {{3090, 36}}},
        {"operator @ (a: longint) r: longint;", {{3089, 10}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.source);
        declare(r.source);
        EXPECT_EQ(messages(), r.expected);
    }
}

TEST_F(RoutineHeadings, AnOperatorIsFiledUnderItsTokensName) {
    tprocdef* pd = declare("operator + (a, b: TPair) r: TPair;");
    ASSERT_NE(pd, nullptr);
    // Operator symbols are filed in lower case while ordinary identifiers are looked up in upper
    // case, so an operator cannot clash with a routine the program calls Plus.
    EXPECT_EQ(pd->procsym, unit->find("plus"));
    EXPECT_EQ(pd->resultname, "r");
    EXPECT_EQ(unit->find("PLUS"), nullptr);
    // The names follow the token order, where `in` comes before `is`.
    pd = declare("operator in (a: longint; b: TPair) r: boolean;");
    // If the name table and the token order disagreed on these two neighbours, the operator would
    // be filed as "is".
    EXPECT_EQ(pd->procsym, unit->find("in"));
}

TEST_F(RoutineHeadings, ARoutineNamedLikeAUnitHidesTheUnitSymbol) {
    auto* us = new tunitsym("Strings", nullptr);
    unit->insert(us);
    tprocdef* pd = declare("procedure strings;");
    EXPECT_TRUE(messages().empty());
    // The unit symbol is not deleted, only marked hidden, which frees its name so that the lookup
    // of STRINGS finds the routine.
    EXPECT_TRUE(us->symoptions.contains(sp_hidden));
    EXPECT_EQ(unit->find("STRINGS"), pd->procsym);
}

TEST_F(RoutineHeadings, AMethodNameThatIsAFieldIsReportedPerDialect) {
    auto* cls = new tobjectdef(odt_class, "TC", nullptr);
    // The heading `TC.X` finds its class through this type symbol, and the field X added below is
    // what the method name collides with.
    unit->insert(new ttypesym("TC", cls));
    cls->member_table->add_field(new tfieldvarsym("X", vs_value, predef_longint, {}));
    for (const auto& [m, nr] : {std::pair{"zvk", 3027}, std::pair{"delphi", 3047}}) {
        SCOPED_TRACE(m);
        select_dialect(m);
        open("procedure TC.X;");
        // Only the heading is read. The clash is reported there, so directives and the later steps
        // of the driver are not needed.
        tprocdef* pd = parse_routine_heading(nullptr);
        // A fatal check, because the next line reads the first element and an empty list has none.
        ASSERT_EQ(messages().size(), 1u) << texts();
        EXPECT_EQ(messages()[0].number, nr);
        // The routine is entered under a name of its own.
        EXPECT_EQ(pd->procsym->real_name(), "X$1");
        // Without this the first row's X$1 would still be in the unit, and the second row could
        // not get the same name again.
        unit->delete_sym(pd->procsym);
    }
}

TEST_F(RoutineHeadings, DefaultValuesBelongToOneParameterAndAllAfterIt) {
    // The expected numbers are those of the delphi dialect, so it is chosen for the rows and for
    // the heading after them.
    select_dialect("delphi");
    struct row {
        const char* source;
        std::vector<tmessageat> expected;
    } rows[] = {
        {"procedure d1(a, b: longint = 1);", {{3184, 30}}},
        {"procedure d2(a: longint = 1; b: longint);", {{3185, 40}}},
    };
    // Column 30 in the first row is the value 1 itself, written for a and b together. Column 40 in
    // the second is the closing bracket, where it is known that b follows a default without having
    // one.
    for (const row& r : rows) {
        SCOPED_TRACE(r.source);
        declare(r.source);
        EXPECT_EQ(messages(), r.expected) << texts();
    }
    tprocdef* pd = declare("procedure d3(a: longint; b: longint = 7);");
    EXPECT_TRUE(messages().empty()) << texts();
    auto* b = static_cast<tparavarsym*>(pd->paras->get(1));
    ASSERT_NE(b->defaultconstsym, nullptr);
    EXPECT_EQ(static_cast<tconstsym*>(b->defaultconstsym)->valueord, 7);
    // Of the two parameters only a must be given; b falls back to the constant 7.
    EXPECT_EQ(pd->minparacount, 1);
}

TEST_F(RoutineHeadings, AnEmptyParameterListIsASyntaxErrorOnlyInTP) {
    declare("procedure e();");
    EXPECT_TRUE(messages().empty());
    select_dialect("tp");
    declare("procedure e2();");
    ASSERT_FALSE(messages().empty());
    // Column 14 is the closing bracket in `procedure e2();`, the place where TP still expects a
    // parameter.
    EXPECT_EQ(messages()[0], (tmessageat{2003, 14}));
}

// ---------------------------------------------------------------------------------------------
// Directives

TEST_F(RoutineHeadings, DirectivesReportConflictsAndPlaces) {
    // Rows with two numbers expect both messages, in that order. The context says where the
    // heading stands: the same `forward` that other tests accept gives 3117 in an interface.
    struct row {
        const char* source;
        tpdflags context;
        std::vector<int32_t> expected;
    } rows[] = {
        // Not accepted on this target: once per run, then stdcall silently.
        {"procedure a1; pascal;", {pd_body}, {3195}},
        {"procedure a2; pascal;", {pd_body}, {}},
        {"procedure a3; cdecl; stdcall;", {pd_body}, {3182}},
        {"procedure a4; external; inline;", {pd_body}, {3128, 2003}},
        {"procedure a5; forward;", {pd_interface}, {3117}},
        {"procedure a6; varargs; cdecl;", {pd_body, pd_implemen}, {3178}},
        {"procedure a7(a: array of longint); cdecl;", {pd_body}, {3187, 3190}},
        {"procedure a8; external name '';", {pd_body}, {3136}},
        {"procedure a9; bogus;", {pd_body}, {3094, 2003}},
    };
    // The order of the rows matters: a1 uses up the single report about pascal, so a2 with the
    // same directive must stay silent.
    for (const row& r : rows) {
        SCOPED_TRACE(r.source);
        declare(r.source, r.context);
        EXPECT_EQ(numbers(), r.expected);
    }
}

TEST_F(RoutineHeadings, AConventionDirectiveMakesTheRoutinesConvention) {
    tprocdef* pd = declare("procedure c1(a: array of longint); cdecl;");
    EXPECT_EQ(pd->proccalloption, pocall_cdecl);
    // The option records that the heading named its convention, which sets c1 apart from c2, where
    // the default is only filled in.
    EXPECT_TRUE(pd->procoptions.contains(po_hascallingconvention));
    // C callers pass no bound.
    EXPECT_EQ(parameters(pd), "a:10");
    pd = declare("procedure c2;");
    EXPECT_EQ(pd->proccalloption, current_settings.default_calling);
}

TEST_F(RoutineHeadings, InlineStaysUnlessTheSwitchIsOff) {
    current_settings.local_switches.include(cs_do_inline);
    tprocdef* pd = declare("procedure i1; inline;");
    EXPECT_TRUE(pd->procoptions.contains(po_inline));
    EXPECT_TRUE(messages().empty());
    // With the switch off, the directive is dropped and a message says so; the number depends on
    // the dialect.
    current_settings.local_switches.exclude(cs_do_inline);
    for (const auto& [m, nr] : {std::pair{"zvk", 3124}, std::pair{"tp", 3016}}) {
        SCOPED_TRACE(m);
        select_dialect(m);
        // The mode becomes part of the name, i_zvk and i_tp, because the routines stay in the unit
        // and a repeated name would add messages of its own.
        pd = declare(std::string("procedure i_") + m + "; inline;");
        EXPECT_FALSE(pd->procoptions.contains(po_inline));
        EXPECT_EQ(numbers(), std::vector<int32_t>{nr});
    }
}

TEST_F(RoutineHeadings, AnExternalRoutineFromALibraryGetsTheTargetsLibraryName) {
    tprocdef* pd = declare("function puts(s: pchar): longint; cdecl; external 'c';");
    ASSERT_TRUE(pd->import_dll.has_value());
    // The target adds its library prefix and suffix: 'c' becomes "lib" + "c" + ".so".
    EXPECT_EQ(*pd->import_dll, "libc.so");
    // No `name` clause is given, so the import name is the routine's own name in the spelling of
    // the heading.
    EXPECT_EQ(pd->import_name.value_or(""), "puts");
    EXPECT_EQ(pd->mangled_name(), "puts");
    pd = declare("procedure q2; external name 'real_q';");
    EXPECT_EQ(pd->mangled_name(), "real_q");
}

TEST_F(RoutineHeadings, NamesThatWouldBreakTheAssemblerTextAreMadeSafe) {
    struct row {
        const char* source;
        const char* name;
    } rows[] = {
        {"procedure n1; alias: 'a b';", "a_b"},
        {"procedure n2; public name 'x;y';", "x_y"},
        {"procedure n3; external name 'x\"y';", "x_y"},
        {"procedure n4; external 'lib' name 'a'#9'b';", "a_b"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.source);
        tprocdef* pd = declare(r.source);
        // One report per name, after which the name is still used with an underscore for each
        // character that cannot stand there. The tab written as #9 is treated like the blank in
        // the first row.
        EXPECT_EQ(numbers(), std::vector<int32_t>{3228}) << texts();
        // The cleaned name is kept in different places: an external routine has it as its mangled
        // name, while `alias` and `public name` add it to the list of alias names.
        const std::string written = pd->procoptions.contains(po_external)
                                        ? pd->mangled_name()
                                        : static_cast<TStringListItem*>(pd->aliasnames->first())->text();
        EXPECT_EQ(written, r.name);
    }
    // The counterpart to the rows: a name with letters and an underscore passes without the
    // message.
    declare("procedure n5; public name 'ok_name';");
    EXPECT_TRUE(messages().empty());
}

} // namespace
} // namespace kqc::parsetest
