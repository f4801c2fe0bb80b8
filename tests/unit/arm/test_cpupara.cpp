// Tests of the ARM parameter manager: which parameters travel by address, which results come back
// through a hidden parameter, push sizes, where the parameters and results of routines are placed
// (registers, FPA registers, stack slots on both sides), helper-call places and volatile sets.
#include "arm/cpupara.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/globals.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {

namespace {

/// A unit being compiled whose interface table receives every definition a test creates.
class CpuparaTest : public unittest::UnitFixture {
  protected:
    // The base set-up must come first, because the definitions created here go into the table of
    // its unit. That is also why the tests create definitions with new and never delete them. The
    // parameter manager is installed last and removed first in TearDown.
    void SetUp() override {
        UnitFixture::SetUp();
        longint = predef_longint;
        int64 = new torddef(s64bit, INT64_MIN, INT64_MAX);
        u8 = new torddef(u8bit, 0, 255);
        single = new tfloatdef(s32real);
        dbl = new tfloatdef(s64real);
        extended = new tfloatdef(s80real);
        cpupara_init();
    }
    void TearDown() override {
        paramgr_done();
        UnitFixture::TearDown();
    }

    // Builds a record with value fields named f0, f1 and so on, so that names never clash within
    // its table. The padding step follows the last field, as it has to see where the fields end.
    trecorddef* record(std::vector<tdef*> fields) {
        auto* table = new trecordsymtable(0);
        auto* rec = new trecorddef(table);
        int i = 0;
        for (tdef* f : fields)
            table->add_field(new tfieldvarsym("f" + std::to_string(i++), vs_value, f, {}));
        table->pad_to_alignment();
        return rec;
    }
    // Bounds and options together give the kind of array. 0 to -1 without options is an open
    // array, and the same bounds with an option make a dynamic array, an array of const or a
    // constructor; 1 to 0 is an ordinary but empty array.
    tarraydef* array(int32_t low, int32_t high, tdef* element, tarraydefoptions options = {}) {
        auto* a = new tarraydef(low, high, longint);
        a->arrayoptions = options;
        a->set_element_def(element);
        return a;
    }

    /// A routine of convention `cc` with parameters of the given kinds and types.
    tprocdef* routine(std::vector<std::pair<tvarspez, tdef*>> params, tdef* result = nullptr,
                      tproccalloption cc = pocall_register) {
        // Nothing is placed here: a test calls the manager on the finished routine. Without a
        // result type the definition keeps the one it was constructed with, which stands for a
        // procedure.
        auto* pd = new tprocdef(1);
        pd->proccalloption = cc;
        if (result) pd->returndef = result;
        // Parameters are numbered from 1, and the number also makes each name unique in the
        // routine's table.
        uint16_t nr = 1;
        for (auto [spez, def] : params) {
            pd->parast->insert(new tparavarsym("p" + std::to_string(nr), nr, spez, def, {}));
            ++nr;
        }
        // The parameters were inserted into the symbol table, but the placing results are read
        // through `paras`, so that list must be brought up to date before the routine is used.
        pd->rebuild_para_list();
        return pd;
    }

    /// The pieces of a parameter: "r0", "f1", "[r13+0]" or "[r11+4]", each with its size when
    /// that is not OS_32, joined by blanks.
    static std::string pieces(const TCGPara& para) {
        // Indexed by the numeric value of TCgSize, so the order must follow that enumeration.
        // Sizes from 14 on have no entry and are shown as "OS_?".
        static const char* const size_names[] = {"OS_NO",   "OS_8",   "OS_16",  "OS_32",  "OS_64",
                                                 "OS_128",  "OS_S8",  "OS_S16", "OS_S32", "OS_S64",
                                                 "OS_S128", "OS_F32", "OS_F64", "OS_F80"};
        std::string text;
        // Follows the linked pieces in order, so a double split between register and stack reads
        // "r3 [r13+0]". A parameter that was given no place yields an empty text.
        for (const TCGParaLocation* p = para.location; p; p = p->next) {
            if (!text.empty()) text += " ";
            // The low 16 bits are the register number; the mask drops class and sub-register, and
            // the letter put in front tells the class instead.
            if (p->loc == LOC_REGISTER)
                text += "r" + std::to_string(p->register_ & 0xFFFF);
            else if (p->loc == LOC_FPUREGISTER)
                text += "f" + std::to_string(p->register_ & 0xFFFF);
            else if (p->loc == LOC_REFERENCE)
                text += "[r" + std::to_string(p->reference.base & 0xFFFF) + "+" +
                        std::to_string(p->reference.offset) + "]";
            else
                text += "?";
            if (p->size != OS_32) text += p->size < 14 ? size_names[p->size] : "OS_?";
        }
        return text;
    }
    static std::vector<std::string> all_pieces(tprocdef* pd, tcallercallee side) {
        // One text per parameter in declaration order. The side selects between the caller's
        // places, based on r13, and the callee's, based on r11.
        std::vector<std::string> v;
        for (int32_t i = 0; i < pd->paras->count(); ++i)
            v.push_back(pieces(static_cast<tparavarsym*>(pd->paras->get(i))->paraloc[side]));
        return v;
    }

    torddef* longint = nullptr;
    torddef* int64 = nullptr;
    torddef* u8 = nullptr;
    tfloatdef* single = nullptr;
    tfloatdef* dbl = nullptr;
    tfloatdef* extended = nullptr;
};

TEST_F(CpuparaTest, WhichParametersGoByAddress) {
    auto* open = array(0, -1, u8);
    auto* dyn = array(0, -1, u8, {ado_IsDynamicArray});
    auto* empty = array(1, 0, u8);
    auto* rec = record({longint});
    auto* obj = new tobjectdef(odt_object, "TObj", nullptr);
    auto* cls = new tobjectdef(odt_class, "TCls", nullptr);
    // A set of 0 to 31 needs 32 bits and fits one register, while 0 to 255 needs 32 bytes. The two
    // therefore fall on different sides of the rules for parameters and results.
    auto* small_set = new tsetdef(u8, 31);
    auto* big_set = new tsetdef(u8, 255);
    struct Case {
        const char* what;
        tvarspez spez;
        tdef* def;
        bool expected;
    };
    // var and out go by address whatever the type. For records, objects and variants const makes
    // the difference: by value they are copied, as const they go by address. Arrays go by address
    // even as values, except a dynamic array and an empty static one. Short and long strings do so
    // as well, but an ansi string does not.
    const std::vector<Case> cases = {
        {"var integer", vs_var, longint, true},
        {"out integer", vs_out, longint, true},
        {"value integer", vs_value, longint, false},
        {"const integer", vs_const, longint, false},
        {"static array", vs_value, array(0, 3, u8), true},
        {"empty array", vs_value, empty, false},
        {"open array", vs_value, open, true},
        {"array of const", vs_value, array(0, -1, u8, {ado_IsArrayOfConst}), true},
        {"array constructor", vs_value, array(0, -1, u8, {ado_IsConstructor}), true},
        {"dynamic array", vs_value, dyn, false},
        {"value record", vs_value, rec, false},
        {"const record", vs_const, rec, true},
        {"const object", vs_const, obj, true},
        {"value object", vs_value, obj, false},
        {"const class", vs_const, cls, true},
        {"const formal", vs_const, new tformaldef(), true},
        {"const variant", vs_const, new tvariantdef(vt_normalvariant), true},
        {"value variant", vs_value, new tvariantdef(vt_normalvariant), false},
        {"short string", vs_value, tstringdef::create_short(255), true},
        {"long string", vs_value, tstringdef::create_long(-1), true},
        {"ansi string", vs_const, tstringdef::create_ansi(-1), false},
        {"small set", vs_value, small_set, false},
        {"normal set", vs_value, big_set, true},
        {"double", vs_const, dbl, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(param_manager->push_address_param(c.spez, c.def, pocall_register), c.expected)
            << c.what;
}

TEST_F(CpuparaTest, ResultsThroughAHiddenParameter) {
    // A method pointer holds an instance beside the code address, so it does not fit one register;
    // a plain procedure variable does.
    auto* method_ptr = new tprocvardef(1);
    method_ptr->procoptions.include(po_methodpointer);
    auto* intf = new tobjectdef(odt_interfacecom, "IFoo", nullptr);
    struct Case {
        const char* what;
        tdef* def;
        bool expected;
    };
    // A record with a single field is judged by that field, through any nesting: one byte inside
    // two records comes back in a register, one short string does not. With two fields the hidden
    // parameter is used even if both are bytes, so the size is not what decides. An interface
    // needs it although a class instance does not.
    const std::vector<Case> cases = {
        {"integer", longint, false},
        {"record of one integer", record({longint}), false},
        {"record of one record of one byte", record({record({u8})}), false},
        {"record of one short string", record({tstringdef::create_short(10)}), true},
        {"record of two fields", record({u8, u8}), true},
        {"static array", array(0, 3, u8), true},
        {"dynamic array", array(0, -1, u8, {ado_IsDynamicArray}), false},
        {"short string", tstringdef::create_short(255), true},
        {"ansi string", tstringdef::create_ansi(-1), false},
        {"method pointer", method_ptr, true},
        {"plain procedure variable", new tprocvardef(1), false},
        {"object", new tobjectdef(odt_object, "TObj", nullptr), true},
        {"class", new tobjectdef(odt_class, "TCls", nullptr), false},
        {"interface", intf, true},
        {"variant", new tvariantdef(vt_normalvariant), true},
        {"small set", new tsetdef(u8, 31), false},
        {"normal set", new tsetdef(u8, 255), true},
        {"double", dbl, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(param_manager->returns_in_param(c.def, pocall_register), c.expected) << c.what;
}

TEST_F(CpuparaTest, HighBoundsAndPushSizes) {
    auto* open = array(0, -1, u8);
    auto* aoc = array(0, -1, u8, {ado_IsArrayOfConst});
    // A short string of length 0 stands for an open string, whose real length the callee must be
    // told.
    auto* openstr = tstringdef::create_short(0);
    // C routines have no hidden high bound, so even an open array gets none under these
    // conventions.
    for (tproccalloption cc : {pocall_cdecl, pocall_cppdecl})
        EXPECT_FALSE(param_manager->needs_high_param(vs_value, open, cc));
    for (tdef* d : std::vector<tdef*>{open, aoc, openstr})
        EXPECT_TRUE(param_manager->needs_high_param(vs_var, d, pocall_register));
    // A string with a fixed maximum length needs no bound, since its type already tells the
    // length.
    EXPECT_FALSE(
        param_manager->needs_high_param(vs_value, tstringdef::create_short(5), pocall_register));

    // Whatever goes by address counts as one 4-byte pointer: the 16-byte record because of var,
    // the 80-character string because of its type. Values passed directly count in full, so three
    // integers give 12.
    EXPECT_EQ(param_manager->push_size(vs_var, record({int64, int64}), pocall_register), 4);
    EXPECT_EQ(param_manager->push_size(vs_value, tstringdef::create_short(80), pocall_register), 4);
    EXPECT_EQ(
        param_manager->push_size(vs_value, record({longint, longint, longint}), pocall_register),
        12);
    EXPECT_EQ(param_manager->push_size(vs_value, int64, pocall_register), 8);
    // An array of const travels by address on this target.
    EXPECT_EQ(param_manager->push_size(vs_value, aoc, pocall_cdecl), 4);
    EXPECT_FALSE(param_manager->keep_param_in_call_location(TCGPara()));
}

TEST_F(CpuparaTest, HelperCallParameters) {
    struct Case {
        int32_t nr;
        std::string piece;
    };
    // The first four parameters take r0 to r3, and later ones take consecutive words of the
    // outgoing area. The offset is (nr - 5) * 4, so parameter 9 lies at 16.
    const std::vector<Case> cases = {{1, "r0"},      {2, "r1"},      {4, "r3"},
                                     {5, "[r13+0]"}, {6, "[r13+4]"}, {9, "[r13+16]"}};
    for (const Case& c : cases) {
        TCGPara para;
        // Leftovers from an earlier use are dropped.
        para.add_location();
        param_manager->helper_param_location(pocall_stdcall, c.nr, para);
        EXPECT_EQ(pieces(para), c.piece) << c.nr;
        EXPECT_EQ(para.size, OS_32);
        EXPECT_EQ(para.byte_size, 4);
        EXPECT_EQ(para.alignment, 4);
        EXPECT_EQ(para.location_count(), 1);
    }
    TCGPara para;
    // Numbers start at 1, so 0 names no parameter and must raise the error instead of giving a
    // place.
    unittest::expect_internal_error(
        [&] { param_manager->helper_param_location(pocall_stdcall, 0, para); }, 2002070801);
}

TEST_F(CpuparaTest, RegistersACallDestroys) {
    // Lists the members in ascending order by testing all 256 possible numbers, so an unexpected
    // extra register shows up as well as a missing one.
    auto members = [](const tregnumberset& set) {
        std::vector<unsigned> v;
        for (unsigned n = 0; n < 256; ++n)
            if (regset_contains(set, n)) v.push_back(n);
        return v;
    };
    for (tproccalloption cc : {pocall_register, pocall_cdecl, pocall_stdcall}) {
        // r4 to r11 are absent, so a value kept there survives a call. The set is the same for all
        // three conventions.
        EXPECT_EQ(members(param_manager->volatile_int_registers(cc)),
                  (std::vector<unsigned>{0, 1, 2, 3, 12, 13, 14, 15}));
        // f4 to f7 are the registers a routine has to save before it uses them.
        EXPECT_EQ(members(param_manager->volatile_fpu_registers(cc)),
                  (std::vector<unsigned>{0, 1, 2, 3}));
        EXPECT_TRUE(members(param_manager->volatile_mm_registers(cc)).empty());
    }
}

TEST_F(CpuparaTest, ParameterPlaces) {
    // Unsigned words, so that register pieces show as OS_32.
    auto* dword = new torddef(u32bit, 0, 4294967295LL);
    auto* rec12 = record({longint, longint, longint});
    // The same stack slot is written in two ways: the caller counts from r13 + 0, the callee from
    // r11 + 4, so offsets on the two sides differ by 4. `stack` is the number of bytes the
    // parameters take in the outgoing area.
    struct Case {
        const char* what;
        std::vector<std::pair<tvarspez, tdef*>> params;
        tproccalloption cc;
        std::vector<std::string> caller, callee;
        int32_t stack;
    };
    auto v = [](tdef* d) { return std::make_pair(vs_value, d); };
    // Integer and FPA registers are counted apart, so doubles in f0 to f3 leave r0 to r3 free. No
    // register is skipped for alignment: after one byte in r0, an int64 takes r1 and r2. A value
    // that outgrows the registers continues on the stack; the 12-byte record puts 4 bytes in r3
    // and the other 8 in one OS_64 piece. An extended fills 12 bytes, so the next slot is at 12
    // and the total 16. A dynamic array goes to the stack without using up r0.
    const std::vector<Case> cases = {
        {"five integers",
         {v(dword), v(dword), v(dword), v(dword), v(dword)},
         pocall_register,
         {"r0", "r1", "r2", "r3", "[r13+0]"},
         {"r0", "r1", "r2", "r3", "[r11+4]"},
         4},
        {"C double after two integers",
         {v(dword), v(dword), v(dbl)},
         pocall_cdecl,
         {"r0", "r1", "r2 r3"},
         {"r0", "r1", "r2 r3"},
         0},
        {"C double split between r3 and the stack",
         {v(dword), v(dword), v(dword), v(dbl)},
         pocall_cdecl,
         {"r0", "r1", "r2", "r3 [r13+0]"},
         {"r0", "r1", "r2", "r3 [r11+4]"},
         4},
        {"five FPA doubles",
         {v(dbl), v(dbl), v(dbl), v(dbl), v(dbl)},
         pocall_register,
         {"f0OS_F64", "f1OS_F64", "f2OS_F64", "f3OS_F64", "[r13+0]OS_F64"},
         {"f0OS_F64", "f1OS_F64", "f2OS_F64", "f3OS_F64", "[r11+4]OS_F64"},
         8},
        {"extended on the stack keeps later slots aligned",
         {v(dword), v(dword), v(dword), v(dword), v(extended), v(extended), v(extended),
          v(extended), v(extended), v(dword)},
         pocall_register,
         {"r0", "r1", "r2", "r3", "f0OS_F80", "f1OS_F80", "f2OS_F80", "f3OS_F80", "[r13+0]OS_F80",
          "[r13+12]"},
         {"r0", "r1", "r2", "r3", "f0OS_F80", "f1OS_F80", "f2OS_F80", "f3OS_F80", "[r11+4]OS_F80",
          "[r11+16]"},
         16},
        {"C comp in integer words",
         {v(dword), v(dword), v(new tfloatdef(s64comp))},
         pocall_cdecl,
         {"r0", "r1", "r2 r3"},
         {"r0", "r1", "r2 r3"},
         0},
        {"single under soft float", {v(single)}, pocall_softfloat, {"r0"}, {"r0"}, 0},
        {"12-byte record in registers", {v(rec12)}, pocall_register, {"r0 r1 r2"}, {"r0 r1 r2"}, 0},
        {"12-byte record split",
         {v(dword), v(dword), v(dword), v(rec12)},
         pocall_register,
         {"r0", "r1", "r2", "r3 [r13+0]OS_64"},
         {"r0", "r1", "r2", "r3 [r11+4]OS_64"},
         8},
        {"var record", {{vs_var, rec12}}, pocall_register, {"r0"}, {"r0"}, 0},
        {"int64", {v(u8), v(int64)}, pocall_register, {"r0OS_8", "r1 r2"}, {"r0OS_8", "r1 r2"}, 0},
        {"3-byte record in one word",
         {v(record({u8, u8, u8}))},
         pocall_register,
         {"r0"},
         {"r0"},
         0},
        {"short string by address",
         {v(tstringdef::create_short(80))},
         pocall_register,
         {"r0"},
         {"r0"},
         0},
        {"dynamic array goes to the stack while registers are free",
         {v(array(0, -1, u8, {ado_IsDynamicArray})), v(dword)},
         pocall_register,
         {"[r13+0]", "r0"},
         {"[r11+4]", "r0"},
         4},
        {"dynamic array on the stack",
         {v(dword), v(dword), v(dword), v(dword), v(array(0, -1, u8, {ado_IsDynamicArray}))},
         pocall_register,
         {"r0", "r1", "r2", "r3", "[r13+0]"},
         {"r0", "r1", "r2", "r3", "[r11+4]"},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tprocdef* pd = routine(c.params, nullptr, c.cc);
        // The caller's side is computed alone first, as for a call to a routine whose body is not
        // being compiled.
        EXPECT_EQ(param_manager->create_param_locations(pd, callerside), c.stack);
        EXPECT_EQ(all_pieces(pd, callerside), c.caller);
        // Computes the caller's side a second time along with the callee's. The byte count must
        // not change, and the repeated run must replace the earlier pieces, not append to them.
        EXPECT_EQ(param_manager->create_param_locations_both_sides(pd), c.stack);
        EXPECT_EQ(all_pieces(pd, calleeside), c.callee);
        // Guards against the r11 offsets of the callee leaking into the caller's places.
        EXPECT_EQ(all_pieces(pd, callerside), c.caller);
    }
}

TEST_F(CpuparaTest, ArrayOfConstEndsTheFixedPartOfACCall) {
    auto* aoc = array(0, -1, u8, {ado_IsArrayOfConst});
    tprocdef* pd = routine({{vs_value, aoc}, {vs_value, longint}}, nullptr, pocall_cdecl);
    EXPECT_EQ(param_manager->create_param_locations(pd, callerside), 0);
    // The array of const itself takes r0 as an address; the parameter declared after it gets no
    // place at all, hence the empty text.
    EXPECT_EQ(all_pieces(pd, callerside), (std::vector<std::string>{"r0", ""}));

    // The extra arguments continue where the declared ones stopped.
    tprocdef* printf_like = routine({{vs_value, longint}}, nullptr, pocall_cdecl);
    // The list stores the addresses of these local symbols, and the call writes the places into
    // them, so they must stay alive until the checks are done.
    tparavarsym extra1("x1", 1, vs_value, dbl, {});
    tparavarsym extra2("x2", 2, vs_value, dbl, {});
    tvarargsparalist extras;
    extras.add(&extra1);
    extras.add(&extra2);
    // The declared integer occupies r0. The first double takes r1 and r2, the second r3 and one
    // stack word, which makes 4 bytes of stack.
    EXPECT_EQ(param_manager->create_varargs_locations(printf_like, extras), 4);
    EXPECT_EQ(pieces(extra1.paraloc[callerside]), "r1 r2");
    EXPECT_EQ(pieces(extra2.paraloc[callerside]), "r3 [r13+0]");
    // This routine has the default convention of the helper, pocall_register, which does not allow
    // extra arguments.
    tprocdef* pascal = routine({{vs_value, longint}});
    unittest::expect_internal_error(
        [&] { (void)param_manager->create_varargs_locations(pascal, extras); }, 200410231);
}

TEST_F(CpuparaTest, ResultPlaces) {
    struct Case {
        const char* what;
        tdef* result;
        tproccalloption cc;
        bool emulation;
        TCGLoc loc;
        TCgSize size;
        uint32_t low, high; // register numbers
    };
    // A 64-bit result has its low half in r0 and its high half in r1; rows with one register
    // expect 0 for the high half. A record of one integer comes back as OS_32, without the sign
    // that the integer's own OS_S32 has. Floating-point results use f0 unless emulation or soft
    // float moves them to integer registers, where a double needs two.
    const std::vector<Case> cases = {
        {"procedure", nullptr, pocall_register, false, LOC_VOID, OS_NO, 0, 0},
        {"int64", int64, pocall_register, false, LOC_REGISTER, OS_S64, 0, 1},
        {"integer", longint, pocall_register, false, LOC_REGISTER, OS_S32, 0, 0},
        {"record of one integer", record({longint}), pocall_register, false, LOC_REGISTER, OS_32, 0,
         0},
        {"record of two fields", record({longint, longint}), pocall_register, false, LOC_REFERENCE,
         OS_64, 0, 0},
        {"single, emulated", single, pocall_register, true, LOC_REGISTER, OS_32, 0, 0},
        {"double, soft float", dbl, pocall_softfloat, false, LOC_REGISTER, OS_64, 0, 1},
        {"double, FPA", dbl, pocall_register, false, LOC_FPUREGISTER, OS_F64, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, otherwise the row with emulation would change the ones after it.
        current_settings.module_switches = {};
        if (c.emulation) current_settings.module_switches.include(cs_fp_emulation);
        tprocdef* pd = routine({}, c.result, c.cc);
        // The place of the result is worked out together with those of the parameters, so this
        // call is needed even though the routine has none.
        param_manager->create_param_locations(pd, calleeside);
        const tlocation& r = pd->funcretloc[calleeside];
        EXPECT_EQ(r.loc, c.loc);
        EXPECT_EQ(r.size, c.size);
        if (c.loc == LOC_REGISTER || c.loc == LOC_FPUREGISTER) {
            EXPECT_EQ(r.register64.low & 0xFFFF, c.low);
            EXPECT_EQ(r.register64.high & 0xFFFF, c.high);
            // The top byte of a register is its class: 1 for integer, 2 for FPA. Comparing numbers
            // alone would not tell r0 from f0.
            EXPECT_EQ(r.register64.low >> 24, c.loc == LOC_FPUREGISTER ? 2u : 1u);
        }
        if (c.loc == LOC_REFERENCE) {
            // A reference left filled with zeros would have 0 here, so this shows that it was
            // properly initialised.
            EXPECT_EQ(r.reference.index_sign, 1);
        }
    }
    // A constructor returns its instance in r0.
    tprocdef* ctor = routine({}, new tobjectdef(odt_class, "TC", nullptr));
    // The kind of routine must be set before the places are computed, because it changes how the
    // result is treated.
    ctor->proctypeoption = potype_constructor;
    param_manager->create_param_locations(ctor, callerside);
    EXPECT_EQ(ctor->funcretloc[callerside].size, OS_32);
    EXPECT_EQ(ctor->funcretloc[callerside].loc, LOC_REGISTER);
}

TEST_F(CpuparaTest, PlacesThatCannotBe) {
    // C conventions pass floating-point values in integer registers, and an extended has no
    // integer size to be passed as, so placing it must raise the error.
    tprocdef* ext = routine({{vs_value, extended}}, nullptr, pocall_cdecl);
    unittest::expect_internal_error(
        [&] { (void)param_manager->create_param_locations(ext, callerside); }, 2005082901);
    // With emulation the same problem arises for a result, even under the register convention. The
    // switch stays on for the rest of this test, and the last check relies on it.
    current_settings.module_switches = {cs_fp_emulation};
    tprocdef* ext_result = routine({}, extended);
    unittest::expect_internal_error(
        [&] { (void)param_manager->create_param_locations(ext_result, callerside); }, 2005082603);
    // A routine definition is not a type a parameter can have, so it serves as the kind of
    // definition that has no location.
    auto* proc = new tprocdef(1);
    unittest::expect_internal_error([&] { (void)arm_param_location_kind(pocall_register, proc); },
                                    2002071001);
    EXPECT_EQ(arm_param_location_kind(pocall_register, dbl), LOC_REGISTER); // emulation is on
}

TEST_F(CpuparaTest, LocationKinds) {
    struct Case {
        const char* what;
        tdef* def;
        tproccalloption cc;
        TCGLoc expected;
    };
    // The kind describes the value itself, before the choice to pass an address. A short string
    // therefore gives LOC_REFERENCE here, although as a parameter it occupies r0 with its address.
    // A double depends on the convention: FPA register by default, integer registers for C, C++
    // and soft float.
    const std::vector<Case> cases = {
        {"static array", array(0, 3, u8), pocall_register, LOC_REFERENCE},
        {"short string", tstringdef::create_short(20), pocall_register, LOC_REFERENCE},
        {"long string", tstringdef::create_long(-1), pocall_register, LOC_REFERENCE},
        {"ansi string", tstringdef::create_ansi(-1), pocall_register, LOC_REGISTER},
        {"small set", new tsetdef(u8, 31), pocall_register, LOC_REGISTER},
        {"normal set", new tsetdef(u8, 255), pocall_register, LOC_REFERENCE},
        {"record", record({longint, longint}), pocall_register, LOC_REGISTER},
        {"double, FPA", dbl, pocall_register, LOC_FPUREGISTER},
        {"double, C", dbl, pocall_cdecl, LOC_REGISTER},
        {"double, C++", dbl, pocall_cppdecl, LOC_REGISTER},
        {"double, soft float", dbl, pocall_softfloat, LOC_REGISTER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(arm_param_location_kind(c.cc, c.def), c.expected) << c.what;
}

} // namespace
} // namespace kqc
