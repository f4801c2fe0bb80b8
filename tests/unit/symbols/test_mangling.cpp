// Tests of assembler names: scope chains of units, programs, objects and nested routines, the
// signature part with its CRC folding, the g++ names, and the VMT and RTTI table names.
#include "symbols/mangling.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/crc32.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {

namespace {

using unittest::expect_internal_error;

// ---------------------------------------------------------------------------------------------
// The signature part

/// The CRC the fold must show: all parameter texts, then the last one once more.
std::string expected_crc(const std::vector<std::string>& texts, const std::string& last) {
    // The parts are joined without the '$' separators of the readable form. The last text is added
    // even when it already ends the list, so {"AB", "CD"} with last "CD" is summed as "ABCDCD".
    std::string all;
    for (const std::string& t : texts)
        all += t;
    all += last;
    // Eight hexadecimal digits and the terminating zero. With no texts at all the start value
    // FFFFFFFF comes back unchanged, which the last case of FoldsOnlyLongSignatures relies on.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X",
                  crc32_update(0xFFFFFFFF, all.data(), static_cast<int32_t>(all.size())));
    return buf;
}

// The cases pin both folding limits from each side. An added part of 64 characters is kept and one
// of 65 is folded, whatever the name. For long names a lower limit holds: 12 added characters stay
// even at 142 in all, while 13 are folded at 133 in all, though the same 13 stay behind "U_F".
TEST(MangledSignature, FoldsOnlyLongSignatures) {
    const std::string n120(120, 'N');
    const std::string p11(11, 'A'), p12(12, 'B'), p63(63, 'C'), p64(64, 'D');
    struct Case {
        // A signature lists the parameter texts, then the last parameter's text, then the result
        // text. The last text is given separately because it may be a parameter that the list
        // leaves out, as "HIGH" shows. An empty result stands for a procedure and adds no "$$"
        // part.
        const char* what;
        std::string name;
        tmangled_signature sig;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"procedure without parameters", "U_P", {}, "U_P"},
        {"function", "U_F", {{"LONGINT"}, "LONGINT", "BOOLEAN"}, "U_F$LONGINT$$BOOLEAN"},
        {"12 added to a long name",
         n120 + "XXXXXXXXXX",
         {{p11}, p11, {}},
         n120 + "XXXXXXXXXX$" + p11},
        {"13 added, 133 in all", n120, {{p12}, p12, {}}, n120 + "$crc" + expected_crc({p12}, p12)},
        {"13 added to a short name", "U_F", {{p12}, p12, {}}, "U_F$" + p12},
        {"64 added to a short name", "U_F", {{p63}, p63, {}}, "U_F$" + p63},
        {"65 added to a short name", "U_F", {{p64}, p64, {}}, "U_F$crc" + expected_crc({p64}, p64)},
        {"hidden last parameter enters the CRC",
         "U_F",
         {{p64}, "HIGH", {}},
         "U_F$crc" + expected_crc({p64}, "HIGH")},
        {"only a long result", "U_F", {{}, {}, p64}, "U_F$crcFFFFFFFF"},
    };
    // In the last case "$$" and 64 letters make 66 added characters, so the part is folded. The
    // result text does not enter the CRC, and without parameters the sum stays at FFFFFFFF.
    for (const Case& c : cases)
        EXPECT_EQ(append_mangled_signature(c.name, c.sig), c.expected) << c.what;
}

// The readable part has 1 + 70 characters for the common type and 8 more for "$LONGINT", 79 in
// all, so it is folded. Only the CRC can then tell the two overloads apart.
TEST(MangledSignature, OverloadsDifferingInTheLastTypeFoldApart) {
    const std::string common(70, 'T');
    std::string a = append_mangled_signature("U_F", {{common, "LONGINT"}, "LONGINT", {}});
    std::string b = append_mangled_signature("U_F", {{common, "BYTE"}, "BYTE", {}});
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The next line adds that exactly eight digits follow and no readable text is left over.
    EXPECT_EQ(a.rfind("U_F$crc", 0), 0u);
    EXPECT_EQ(a.size(), std::string("U_F$crc").size() + 8);
    EXPECT_NE(a, b);
}

// The signature "$AB$CD" adds 6 characters, too few to be folded even behind a long name. The 256
// characters that result lose their last one.
TEST(MangledSignature, LongNamesAreCutAt255) {
    std::string r = append_mangled_signature(std::string(250, 'N'), {{"AB", "CD"}, "CD", {}});
    EXPECT_EQ(r.size(), 255u);
}

// ---------------------------------------------------------------------------------------------
// Scope chains

/// A unit "U" being compiled, with LongInt and Boolean named in its interface.
class MangleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unittest::start_diagnostics();
        apply_verbosity_letters("a");
        // The tests change these globals, for example target_info.system in the Darwin test, so
        // their values are kept here and TearDown puts them back for the tests that follow.
        saved_settings = current_settings;
        saved_target = target_info;
        saved_void = predef_void;
        module = new_module("u.pas", true);
        unit = new tglobalsymtable("U", static_cast<uint16_t>(module->loaded_index));
        module->globalsymtable = unit;
        symtable_stack = new TSymtablestack();
        // The unit is on the stack before the first definition is made, because a new definition
        // belongs to the table on top. The "U" in names such as "RTTI_U_DEF" and a number comes
        // from that owner.
        symtable_stack->push(unit);
        predef_void = new torddef(uvoid, 0, 0);
        longint = new torddef(s32bit, -2147483648LL, 2147483647);
        // The type symbol gives the definition its name. Signatures show that name in upper case,
        // hence "LONGINT" and "BOOLEAN" in the expected texts.
        unit->insert(new ttypesym("LongInt", longint));
        boolean = new torddef(bool8bit, 0, 1);
        unit->insert(new ttypesym("Boolean", boolean));
    }
    void TearDown() override {
        delete symtable_stack;
        symtable_stack = nullptr;
        // Both module pointers are cleared before the module list is reset, so neither is left
        // pointing at a module of the finished test.
        current_module = nullptr;
        main_module = nullptr;
        loaded_modules.reset();
        predef_void = saved_void;
        target_info = saved_target;
        current_settings = saved_settings;
        unittest::stop_diagnostics();
    }

    // The new module also becomes the current and the main one, so a second call within a test
    // moves the work on to that module. Callers read loaded_index afterwards to number the
    // module's symbol tables.
    static tmodule* new_module(const std::string& file, bool is_unit) {
        auto* m = new tmodule(nullptr, file, is_unit);
        add_loaded_module(m);
        current_module = m;
        main_module = m;
        m->update_unit_map();
        return m;
    }

    /// A routine named `name` filed in `table` with value parameters of `params`.
    tprocdef* routine(TSymtable* table, const std::string& name, std::vector<tdef*> params,
                      tdef* result, tproctypeoption kind = potype_function) {
        auto* ps = new tprocsym(name);
        table->insert(ps);
        // The table is on top only while the definition is made, which files the routine there and
        // not in the unit. Nested routines get their scope chain this way, by passing the localst
        // of the outer routine.
        symtable_stack->push(table);
        auto* pd = new tprocdef(1);
        symtable_stack->pop(table);
        pd->proctypeoption = kind;
        // A null result leaves the return type that the constructor chose, and such routines show
        // no "$$" part in their names.
        if (result) pd->returndef = result;
        uint16_t nr = 1;
        for (tdef* d : params) {
            pd->parast->insert(new tparavarsym("p" + std::to_string(nr), nr, vs_value, d, {}));
            ++nr;
        }
        // Inserting into parast does not by itself bring paras up to date. The tests that add a
        // hidden parameter later call this again for the same reason.
        pd->rebuild_para_list();
        pd->procsym = ps;
        ps->add_procdef(pd);
        return pd;
    }

    // The class is named through a type symbol in the unit, like any other type. The table for its
    // methods is member_table, which callers pass to routine().
    tobjectdef* class_type(const std::string& name) {
        auto* od = new tobjectdef(odt_class, name, nullptr);
        unit->insert(new ttypesym(name, od));
        return od;
    }

    tmodule* module = nullptr;
    tglobalsymtable* unit = nullptr;
    torddef* longint = nullptr;
    torddef* boolean = nullptr;
    tsettings saved_settings;
    tsysteminfo saved_target;
    torddef* saved_void = nullptr;
};

TEST_F(MangleTest, UnitScopesWithPrefixAndSuffix) {
    struct Case {
        std::string prefix, suffix, expected;
    };
    // An empty prefix or suffix also drops its underscore, so the unit alone gives "U" and not
    // "_U_".
    const std::vector<Case> cases = {
        {"", "F", "U_F"},
        {"VMT", "TFOO", "VMT_U_TFOO"},
        {"", "", "U"},
        {"INIT", "", "INIT_U"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(make_mangled_name(c.prefix, unit, c.suffix), c.expected);
    // "U_" and 300 letters make 302 characters, which are cut to the same limit of 255 as names
    // with a signature.
    EXPECT_EQ(make_mangled_name("", unit, std::string(300, 'S')).size(), 255u);
}

TEST_F(MangleTest, RoutineNamesFromTheDeclaration) {
    tprocdef* f = routine(unit, "F", {longint}, boolean);
    EXPECT_EQ(f->mangled_name(), "U_F$LONGINT$$BOOLEAN");

    tobjectdef* foo = class_type("TFoo");
    // The object adds its name and "_$_" to the chain, and the method name follows after the usual
    // underscore: "U_TFOO", "_$_", "_M", then the signature.
    tprocdef* m = routine(foo->member_table, "M", {longint}, nullptr, potype_procedure);
    EXPECT_EQ(m->mangled_name(), "U_TFOO_$__M$LONGINT");

    // An operator's internal name is taken without '$' and in its own case.
    tprocdef* plus = routine(unit, "$plus", {longint, longint}, longint, potype_operator);
    EXPECT_EQ(plus->mangled_name(), "U_plus$LONGINT$LONGINT$$LONGINT");

    // Hidden parameters do not show.
    tprocdef* h = routine(unit, "H", {longint}, nullptr, potype_procedure);
    // The hidden parameter is added after routine() has built the list, so the list is rebuilt
    // before the name is made. Without the hidden flag the name would end in a second "$LONGINT".
    h->parast->insert(new tparavarsym("$high", 9, vs_const, longint, {vo_is_hidden_para}));
    h->rebuild_para_list();
    EXPECT_EQ(make_procdef_mangled_name(h), "U_H$LONGINT");
}

TEST_F(MangleTest, NestedRoutinesInProgramsAndUnits) {
    // The same nesting in the implementation of unit U and in the main block of program X.
    auto* impl = new tstaticsymtable("U", static_cast<uint16_t>(module->loaded_index));
    module->localsymtable = impl;
    tprocdef* p = routine(impl, "P", {}, nullptr, potype_procedure);
    tprocdef* n = routine(p->localst, "N", {}, nullptr, potype_procedure);
    EXPECT_EQ(n->mangled_name(), "U_P_N");

    tmodule* prog = new_module("x.pas", false);
    auto* x = new tstaticsymtable("X", static_cast<uint16_t>(prog->loaded_index));
    prog->localsymtable = x;
    tprocdef* px = routine(x, "P", {longint}, nullptr, potype_procedure);
    tprocdef* nx = routine(px->localst, "N", {}, boolean);
    // Each enclosing routine contributes its name and its own signature, and the program is marked
    // by "P$". D below therefore repeats all of N's name, including the result part "$$BOOLEAN".
    EXPECT_EQ(nx->mangled_name(), "P$X_P$LONGINT_N$$BOOLEAN");
    tprocdef* deeper = routine(nx->localst, "D", {}, nullptr, potype_procedure);
    EXPECT_EQ(deeper->mangled_name(), "P$X_P$LONGINT_N$$BOOLEAN_D");
    tprocdef* plain = routine(x, "Q", {}, nullptr, potype_procedure);
    tprocdef* nested = routine(plain->localst, "N", {}, nullptr, potype_procedure);
    EXPECT_EQ(nested->mangled_name(), "P$X_Q_N");
}

TEST_F(MangleTest, EnclosingRoutineSignaturesFoldToo) {
    // Five LongInt parameters add 40 characters: kept. Nine add 72: folded.
    tprocdef* five = routine(unit, "F", std::vector<tdef*>(5, longint), nullptr, potype_procedure);
    tprocdef* in_five = routine(five->localst, "N", {}, nullptr, potype_procedure);
    std::string five_part;
    for (int i = 0; i < 5; ++i)
        five_part += "$LONGINT";
    EXPECT_EQ(in_five->mangled_name(), "U_F" + five_part + "_N");

    tprocdef* nine = routine(unit, "G", std::vector<tdef*>(9, longint), nullptr, potype_procedure);
    tprocdef* in_nine = routine(nine->localst, "N", {}, nullptr, potype_procedure);
    const std::string crc =
        "$crc" + expected_crc(std::vector<std::string>(9, "LONGINT"), "LONGINT");
    // The outer signature is folded before the inner name is added. The nested name is thus the
    // outer routine's complete name plus "_N", and the last check confirms that nine itself ends
    // in the same CRC.
    EXPECT_EQ(in_nine->mangled_name(), "U_G" + crc + "_N");
    EXPECT_EQ(nine->mangled_name(), "U_G" + crc);
}

TEST_F(MangleTest, DarwinNamesNeverStartWithL) {
    // This table belongs to no module, so the test frees it itself at the end. The name is chosen
    // for its leading 'L', since on Darwin the assembler treats symbols starting with that letter
    // as local to the file.
    auto* lib = new tglobalsymtable("LIB", 0);
    for (tsystem sys : {system_i386_darwin, system_powerpc_darwin, system_arm_linux}) {
        target_info.system = sys;
        std::string expected = sys == system_arm_linux ? "LIB_F" : "_LIB_F";
        EXPECT_EQ(make_mangled_name("", lib, "F"), expected) << int(sys);
        // A name with another first letter gets no underscore on any of the three systems, so the
        // prefix depends on the letter as well as on the target.
        EXPECT_EQ(make_mangled_name("", unit, "F"), "U_F");
    }
    TSymtable::free_table(lib);
}

TEST_F(MangleTest, ScopeChainsOfTheWrongShape) {
    // Each table breaks the chain in its own way: a routine scope owned by an ordinal type, an
    // object scope owned by a record, and a record's member table. A null table comes first. Every
    // shape has its own error number, so a check that fires in the wrong place is noticed.
    auto* rec = new trecorddef(new trecordsymtable(0));
    TSymtable local("");
    local.table_type = localsymtable;
    local.def_owner = longint;
    TSymtable object("O");
    object.table_type = ObjectSymtable;
    object.def_owner = rec;
    expect_internal_error([] { (void)make_mangled_name("", nullptr, "F"); }, 200204212);
    expect_internal_error([&] { (void)make_mangled_name("", &local, "F"); }, 200204173);
    expect_internal_error([&] { (void)make_mangled_name("", &object, "F"); }, 200204174);
    expect_internal_error([&] { (void)make_mangled_name("", rec->member_table, "F"); }, 200204175);
}

// ---------------------------------------------------------------------------------------------
// g++ names

TEST_F(MangleTest, CppNames) {
    tobjectdef* shape = class_type("TShape");
    auto method = [&](const std::string& name, tproctypeoption kind) {
        tprocdef* pd = routine(shape->member_table, name, {}, nullptr, kind);
        // The g++ name takes its class part from here. It is the length of the class name followed
        // by the name in upper case, "6TSHAPE" for TShape.
        pd->_class = shape;
        return pd;
    };
    // A method has an underscore in front and keeps its own case, and "Fv" stands for an empty
    // parameter list. The constructor and the destructor leave out their Pascal names, so Create
    // and Destroy do not appear in the next two results.
    EXPECT_EQ(method("Draw", potype_procedure)->cpp_mangled_name(), "_Draw__6TSHAPEFv");
    EXPECT_EQ(method("Create", potype_constructor)->cpp_mangled_name(), "___6TSHAPEFv");
    EXPECT_EQ(method("Destroy", potype_destructor)->cpp_mangled_name(), "_$_6TSHAPEFv");

    auto* pchar = new tpointerdef(new torddef(uchar, 0, 255));
    auto* u8 = new torddef(u8bit, 0, 255);
    tprocdef* g = routine(unit, "Foo", {longint, u8, pchar}, nullptr, potype_procedure);
    // Turning the first parameter into a var parameter puts 'R' before its code. After 'F' the
    // list reads "Ri" for the LongInt, "Uc" for the byte and "Pc" for the pointer to char, and the
    // hidden parameter adds nothing.
    static_cast<tparavarsym*>(g->paras->get(0))->varspez = vs_var;
    g->parast->insert(new tparavarsym("$hidden", 9, vs_value, longint, {vo_is_hidden_para}));
    g->rebuild_para_list();
    EXPECT_EQ(g->cpp_mangled_name(), "Foo__FRiUcPc");
    EXPECT_EQ(routine(unit, "Bar", {}, nullptr, potype_procedure)->cpp_mangled_name(), "Bar__Fv");
}

TEST_F(MangleTest, CppParameterCodes) {
    // Some kinds share a code: the four boolean sizes are all "b", and the currency type has the
    // "x" of a signed 64-bit integer. Void has an empty code, which leaves an untyped pointer as a
    // bare "P".
    const std::vector<std::pair<tordtype, std::string>> cases = {
        {uvoid, ""},      {u8bit, "Uc"},   {u16bit, "Us"},   {u32bit, "Ui"},
        {u64bit, "Ux"},   {s8bit, "Sc"},   {s16bit, "s"},    {s32bit, "i"},
        {s64bit, "x"},    {bool8bit, "b"}, {bool16bit, "b"}, {bool32bit, "b"},
        {bool64bit, "b"}, {uchar, "c"},    {uwidechar, "w"}, {scurrency, "x"},
    };
    for (const auto& [kind, code] : cases) {
        auto* d = new torddef(kind, 0, 1);
        EXPECT_EQ(cpp_mangle_para_type(d), code) << int(kind);
        EXPECT_EQ(cpp_mangle_para_type(new tpointerdef(d)), "P" + code);
    }
    // Floating-point types have no code here and end in an internal error instead of an incomplete
    // name.
    auto* real = new tfloatdef(s64real);
    expect_internal_error([&] { (void)cpp_mangle_para_type(real); }, 2103001);
}

// ---------------------------------------------------------------------------------------------
// Tables

TEST_F(MangleTest, RttiAndVmtNames) {
    auto* named = new torddef(s16bit, 0, 9);
    unit->insert(new ttypesym("TRange", named));
    EXPECT_EQ(named->rtti_mangled_name(initrtti), "INIT_U_TRANGE");
    // Asking for a table name also records that the table is needed. Only the flag of the
    // requested kind is set, so the init table name leaves the RTTI flag alone.
    EXPECT_TRUE(named->defstates.contains(ds_init_table_used));
    EXPECT_FALSE(named->defstates.contains(ds_rtti_table_used));

    // Without a type symbol the definition number takes the place of the name, so the expected
    // text has to be built from defid.
    auto* anonymous = new torddef(s16bit, 0, 5);
    EXPECT_EQ(anonymous->rtti_mangled_name(fullrtti),
              "RTTI_U_DEF" + std::to_string(anonymous->defid));
    EXPECT_TRUE(anonymous->defstates.contains(ds_rtti_table_used));

    // A type named inside a routine is anonymous as far as table names go.
    tprocdef* p = routine(unit, "P", {}, nullptr, potype_procedure);
    // With the routine's table on top, the new type belongs to P. Its table name still starts with
    // the unit, and P does not appear in it.
    symtable_stack->push(p->localst);
    auto* local = new torddef(s16bit, 0, 7);
    symtable_stack->pop(p->localst);
    p->localst->insert(new ttypesym("TLocal", local));
    EXPECT_EQ(local->rtti_mangled_name(fullrtti), "RTTI_U_DEF" + std::to_string(local->defid));

    tobjectdef* foo = class_type("TFoo");
    // Messages of earlier steps are dropped, so the last one shown must come from this call. The
    // name is returned although the message is given, which makes the message and not the result
    // the difference between the two calls.
    unittest::shown.clear();
    EXPECT_EQ(foo->vmt_mangled_name(), "VMT_U_TFOO");
    ASSERT_FALSE(unittest::shown.empty());
    EXPECT_EQ(unittest::shown.back(), "The object \"TFoo\" has no VMT");
    foo->objectoptions.include(oo_has_vmt);
    unittest::shown.clear();
    EXPECT_EQ(foo->vmt_mangled_name(), "VMT_U_TFOO");
    EXPECT_TRUE(unittest::shown.empty());
}

} // namespace
} // namespace kqc
