// Tests of type comparison: the level and conversion for pairs of ordinal, float, string,
// pointer, array, set, enumeration, file, procedure-variable and object types in the modes
// where they differ, and the comparison of parameter lists and of routines with routine types.
#include "symbols/defcmp.h"

#include <gtest/gtest.h>

#include <vector>

#include "codegen/parabase.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

// Describes one parameter for para() and with_paras(). It is an aggregate with defaults, so a test
// can write {predef_longint} for a plain value parameter and add only the members that matter to
// its row.
struct ParaDecl {
    tdef* def;
    tvarspez spez = vs_value;
    tvaroptions options = {};
    // Read only when has_default is set, so a default of 0 can be told apart from no default. Only
    // para() looks at these two members; with_paras() ignores them, so a routine built there has
    // no default values.
    int64_t default_value = 0;
    bool has_default = false;
};

// The built-in types and a set of declared types.
class TypeCompare : public BuiltinTypes {
  protected:
    // The base fixture runs first because declare_types() uses the predef_* types and unit_table,
    // which are not set up here. GoogleTest makes a new fixture object for each test, so every
    // test gets freshly declared types and may change them.
    void SetUp() override {
        BuiltinTypes::SetUp();
        declare_types();
    }

    /// A parameter symbol filed in the unit table (which frees it).
    tparavarsym* para(const ParaDecl& decl) {
        // The name takes the next counter value because the parameters of every list in a test
        // land in the same unit table and must not clash. The number passed is 1 for each of them,
        // so the order within a list comes from the list alone.
        auto* p =
            new tparavarsym("p" + std::to_string(++counter_), 1, decl.spez, decl.def, decl.options);
        unit_table->insert(p);
        // A default value is a constant symbol of its own, with the type of the parameter, and the
        // parameter merely points to it. The name draws on the same counter: a first parameter
        // with a default gives "p1" and "d2", and the next parameter is "p3".
        if (decl.has_default) {
            tconstsym* c = tconstsym::create_ord("d" + std::to_string(++counter_), constord,
                                                 decl.default_value, decl.def);
            unit_table->insert(c);
            p->defaultconstsym = c;
        }
        return p;
    }
    /// A list of parameters; the list is the caller's, the symbols the table's.
    std::unique_ptr<tparalist> paras(const std::vector<ParaDecl>& decls) {
        // The order of the declarations becomes the order of the list, and the comparison pairs
        // parameters by position. The caller has to hold the returned pointer for as long as the
        // raw list is in use.
        auto list = std::make_unique<tparalist>();
        for (const ParaDecl& s : decls)
            list->add(para(s));
        return list;
    }
    /// Gives a routine or routine type its parameters.
    template <typename T> T* with_paras(T* def, const std::vector<ParaDecl>& decls) {
        // Works for routines and routine types alike, since both have parast and
        // rebuild_para_list(). Numbering starts again at 1 for each definition: two parameters
        // become "a1" and "a2". Names can repeat between definitions because each inserts into its
        // own table.
        uint16_t nr = 0;
        for (const ParaDecl& s : decls) {
            ++nr;
            def->parast->insert(
                new tparavarsym("a" + std::to_string(nr), nr, s.spez, s.def, s.options));
        }
        // Runs after the last insert so that the parameter list is built from the complete table.
        // A parameter inserted later would need another rebuild.
        def->rebuild_para_list();
        return def;
    }

    // Creates the shared types in dependency order: base classes before derived ones, the
    // interface before the class that implements it, an enumeration before its subrange and its
    // set. Many types come in pairs that are distinct objects with the same content, so that a
    // test can separate te_equal from the te_exact of a type with itself.
    void declare_types() {
        // Same ordinal kind as an unsigned byte but a smaller range, for cases where the kind
        // matches and the bounds do not. It is also the element type of small_byte_set.
        byte_0_9 = new torddef(u8bit, 0, 9);
        // A second object for the boolean kind with range 0..1. Comparing it with predef_boolean
        // cannot succeed by identity, so the expected level is te_equal and not te_exact.
        other_boolean = new torddef(bool8bit, 0, 1);
        // An open array is written with the bounds 0..-1 and no options. The dynamic arrays below
        // have the same bounds and element type, so ado_IsDynamicArray is the one thing that sets
        // them apart.
        open_longints = array_of(0, -1, predef_longint);
        dyn_longints = array_of(0, -1, predef_longint, {ado_IsDynamicArray});
        dyn_longints2 = array_of(0, -1, predef_longint, {ado_IsDynamicArray});
        longints_0_9 = array_of(0, 9, predef_longint);
        longints_0_9b = array_of(0, 9, predef_longint);
        // Has ten elements, like the 0..9 arrays, but starts at 1. It shows that the lower bound
        // counts: conversions to or from a pointer and to a dynamic array succeed for 0..9 and are
        // refused for 1..10.
        longints_1_10 = array_of(1, 10, predef_longint);
        ctor_longints = array_of(0, 0, predef_longint, {ado_IsConstructor});
        ctor_bytes = array_of(0, 0, predef_byte, {ado_IsConstructor});
        // An empty constructor has no element to take a type from, so it gets void as element type
        // and the bounds 0..-1. The non-empty constructors above have the bounds 0..0, which is
        // one element.
        ctor_empty = array_of(0, -1, predef_void, {ado_IsConstructor});
        array_of_const = array_of(0, -1, predef_longint, {ado_IsArrayOfConst});
        // The two lengths lie on either side of the 255 characters a short string can hold: 10
        // characters fit and 300 do not. The wide character arrays below use the same lengths.
        chars_10 = array_of(0, 9, predef_char);
        chars_300 = array_of(0, 299, predef_char);
        wchars_10 = array_of(0, 9, predef_widechar);
        wchars_300 = array_of(0, 299, predef_widechar);
        packed_bools = array_of(0, 9, predef_boolean, {ado_IsBitPacked});
        bools = array_of(0, 9, predef_boolean);
        string10 = tstringdef::create_short(10);
        // Two pointer types with the same target, each its own object, so that a match has to come
        // from comparing the targets.
        plongint = new tpointerdef(predef_longint);
        plongint2 = new tpointerdef(predef_longint);
        base_class = new tobjectdef(odt_class, "TBase", nullptr);
        derived_class = new tobjectdef(odt_class, "TDerived", base_class);
        intf = new tobjectdef(odt_interfacecom, "IFoo", nullptr);
        impl_class = new tobjectdef(odt_class, "TImpl", nullptr);
        // Only impl_class lists the interface. impl_child lists nothing itself, so its conversion
        // to the interface succeeds only if the comparison also looks at the parent class.
        impl_class->implemented_interfaces->add(new TImplementedInterface(intf));
        impl_child = new tobjectdef(odt_class, "TImplChild", impl_class);
        base_ref = new tclassrefdef(base_class);
        derived_ref = new tclassrefdef(derived_class);
        enum_e = new tenumdef();
        // Gives enum_e four member symbols with the values 0 to 3, in step with the maximum set
        // below. enum_f gets the same maximum but no member symbols, so the two enumerations agree
        // in range and still are different types.
        for (int32_t v = 0; v < 4; ++v)
            unit_table->insert(new tenumsym("e" + std::to_string(v), enum_e, v));
        enum_e->set_max(3);
        // Covers the members 1 and 2 of enum_e. The tests expect it to convert to enum_e and back
        // at the same level, and to count as the same ordinal base.
        sub_e = tenumdef::create_subrange(enum_e, 1, 2);
        enum_f = new tenumdef();
        enum_f->set_max(3);
        // The second argument is the highest element: 255 for the full byte range here and 9 for
        // the small set below. The tests expect these two sets to be equal although element type
        // and maximum differ.
        byte_set = new tsetdef(predef_byte, 255);
        small_byte_set = new tsetdef(byte_0_9, 9);
        enum_set = new tsetdef(enum_e, 3);
        int_file = tfiledef::create_typed(predef_longint);
        int_file2 = tfiledef::create_typed(predef_longint);
        void_file = tfiledef::create_typed(predef_void);
        text_file = tfiledef::create_text();
        // The outer braces are the list of parameters and the inner ones a single ParaDecl, so
        // this is a procedure type with one LongInt value parameter. Several routine types below
        // repeat this list so that one option is all that distinguishes them.
        pv_longint = with_paras(new tprocvardef(0), {{predef_longint}});
        pv_longint2 = with_paras(new tprocvardef(0), {{predef_longint}});
        pv_byte = with_paras(new tprocvardef(0), {{predef_byte}});
        pv_varargs = with_paras(new tprocvardef(0), {{predef_longint}});
        // With this option as the sole difference from pv_longint, the rows on varargs can show
        // that the mode decides whether it matters.
        pv_varargs->procoptions.include(po_varargs);
        formal2 = new tformaldef();
        base_obj = new tobjectdef(odt_object, "TObjBase", nullptr);
        derived_obj = new tobjectdef(odt_object, "TObjDerived", base_obj);
        derived_intf = new tobjectdef(odt_interfacecom, "IFooChild", intf);
        method_pv = with_paras(new tprocvardef(0), {{predef_longint}});
        // Set after the parameters are in place, which leaves the parameter list identical to that
        // of pv_longint. A refusal between the two can then only come from the method pointer
        // option.
        method_pv->procoptions.include(po_methodpointer);
        // A pointer and a class reference to a type not declared yet, each under a type name.
        // Forward definitions are filed in no table: each type owns and frees its own.
        fwd_ptr = new tpointerdef(new tforwarddef("TLater", tfileposinfo{}));
        // The type name matters here: a pointer to a forward type is matched by its type symbol,
        // as the target cannot be compared yet. The pointer test copies this symbol to another
        // pointer to produce a match.
        unit_table->insert(new ttypesym("PLater", fwd_ptr));
        fwd_ref = new tclassrefdef(new tforwarddef("TLater", tfileposinfo{}));
        unit_table->insert(new ttypesym("CLater", fwd_ref));
    }

    // Feeds the symbol names made by para(). It is never reset within a test, so lists built one
    // after the other in a loop do not reuse a name.
    int counter_ = 0;

    torddef* byte_0_9 = nullptr;
    torddef* other_boolean = nullptr;
    // These pointers, like most of the ones below, have no initial value and hold nothing usable
    // until declare_types() has run. A new member has to be assigned there before a test reads it.
    tarraydef *open_longints, *dyn_longints, *dyn_longints2, *longints_0_9, *longints_0_9b,
        *longints_1_10, *ctor_longints, *ctor_bytes, *ctor_empty, *array_of_const, *chars_10,
        *chars_300, *wchars_10, *wchars_300, *packed_bools, *bools;
    tstringdef* string10 = nullptr;
    tpointerdef *plongint, *plongint2;
    tobjectdef *base_class, *derived_class, *intf, *impl_class, *impl_child;
    tclassrefdef *base_ref, *derived_ref;
    tenumdef *enum_e, *sub_e, *enum_f;
    tsetdef *byte_set, *small_byte_set, *enum_set;
    tfiledef *int_file, *int_file2, *void_file, *text_file;
    tprocvardef *pv_longint, *pv_longint2, *pv_byte, *pv_varargs;
    tformaldef* formal2 = nullptr;
    tobjectdef *base_obj, *derived_obj, *derived_intf;
    tprocvardef* method_pv;
    tpointerdef* fwd_ptr;
    tclassrefdef* fwd_ref;
};

// One row of a comparison table: a source and a target type with the level and conversion expected
// for them. Rows are filled by position, so one that sets a later member has to spell out those
// before it. That is why rows with a mode also carry nothingn and {}.
struct CompareCase {
    const char* what;
    tdef* from;
    tdef* to;
    tequaltype eq;
    tconverttype conv;
    // The kind of expression that has the source type. It can change the result for the same two
    // types: chars_10 to a short string is l1 as a plain value, but te_equal as a stringconstn.
    tnodetype tree = nothingn;
    tcompare_defs_options options = {};
    // A row without a mode of its own runs under zvk_mode_switches, not under whatever mode the
    // row before it used.
    tmodeswitches mode = zvk_mode_switches;
    // Switches cs_ansistrings on for this row. A constant of type chars_10 then rises from l1 to
    // te_equal as an ansistring, and a PChar from l2 to l1.
    bool ansistrings = false;
};

// Runs each row through types_compare() and checks all three results: level, conversion and
// operator. The checks do not stop at a failure, so one run reports every wrong row. The settings
// of the last row stay in force afterwards, so a test that goes on with direct calls must set its
// mode again.
void run_cases(const std::vector<CompareCase>& cases) {
    for (const CompareCase& c : cases) {
        // Adds the name of the row to any failure in this pass, since the line number reported is
        // the same for all rows.
        SCOPED_TRACE(c.what);
        // The comparison takes the mode and the string switch from current_settings and not from
        // its arguments, so both have to be set before the call. Both are assigned outright, which
        // drops what the previous row had set.
        current_settings.mode_switches = c.mode;
        current_settings.local_switches =
            c.ansistrings ? tlocalswitches{cs_ansistrings} : tlocalswitches{};
        tconverttype conv = tc_none;
        // Starts pd with a non-null dummy address that is never followed. The null check below can
        // therefore pass only if types_compare() cleared pd itself. In the same way conv starts as
        // tc_none, while a refused pair is expected to give tc_not_possible.
        tprocdef* pd = reinterpret_cast<tprocdef*>(&conv);
        tequaltype eq = types_compare(c.from, c.to, c.tree, conv, pd, c.options);
        EXPECT_EQ(eq, c.eq);
        EXPECT_EQ(conv, c.conv);
        // No row run through here may find a user-defined operator. Cases that expect one need the
        // separate table in UserDefinedAssignmentOperators.
        EXPECT_EQ(pd, nullptr);
    }
}

// The option for a cast written out in the source. It often allows a pair that is refused
// otherwise, such as char to byte, but in some modes it is stricter: LongInt to double is l1 by
// default and refused as an explicit cast in Delphi mode.
constexpr tcompare_defs_options explicit_cast = {cdo_explicit};
// Short names that keep the tables readable. A lower number is the closer match: byte to LongInt
// is l1, double to single is l2 and int64 to byte, which can lose value, is l3.
constexpr tequaltype l1 = te_convert_l1;
constexpr tequaltype l2 = te_convert_l2;
constexpr tequaltype l3 = te_convert_l3;
constexpr tequaltype incompatible = te_incompatible;

// Fixes the edge cases that do not depend on the kind of type. Identity gives te_exact, even for
// an error type. An undefined type on either side gives te_equal, which is weaker than identity. A
// null source gives an incompatible result and must not crash.
TEST_F(TypeCompare, SameAndUndefinedTypes) {
    terrordef* err = new terrordef();
    run_cases({
        {"a type with itself", predef_byte, predef_byte, te_exact, tc_equal},
        {"an error type with itself", err, err, te_exact, tc_equal},
        {"anything to undefined", predef_longint, predef_undefined, te_equal, tc_equal},
        {"undefined to anything", predef_undefined, predef_ansistring, te_equal, tc_equal},
        {"nil source", nullptr, predef_byte, incompatible, tc_not_possible},
    });
}

// Integers, booleans and characters convert freely within their own family, but crossing from one
// to another takes an explicit cast. The cast allows the pair without hiding a loss: boolean to
// LongInt is l1, while LongInt to boolean stays l3. A change of sign at equal size, such as byte
// to shortint, still counts as l1.
TEST_F(TypeCompare, Ordinals) {
    // A 32-bit kind whose values 0..9 all fit in a byte. The expected l1, against l3 for the full
    // LongInt to word, shows that the range decides about narrowing and not the storage size.
    auto* longint_0_9 = new torddef(s32bit, 0, 9);
    auto* char_a_z = new torddef(uchar, 'A', 'Z');
    // The tree kind matters in two places here. An explicit cast of an untyped pointer to LongInt
    // gives tc_int_2_int, but the same types with niln give tc_equal. A string constant becomes an
    // integer only in mac mode, and then as l3.
    run_cases({
        {"byte to shortint", predef_byte, predef_shortint, l1, tc_int_2_int},
        {"byte to longint", predef_byte, predef_longint, l1, tc_int_2_int},
        {"int64 to byte", predef_int64, predef_byte, l3, tc_int_2_int},
        {"longint to word", predef_longint, predef_word, l3, tc_int_2_int},
        {"subrange to its base kind", byte_0_9, predef_byte, l1, tc_int_2_int},
        {"same boolean kind", other_boolean, predef_boolean, te_equal, tc_equal},
        {"char to byte", predef_char, predef_byte, incompatible, tc_not_possible},
        {"char to byte, explicit", predef_char, predef_byte, l1, tc_int_2_int, nothingn,
         explicit_cast},
        {"boolean to longint", predef_boolean, predef_longint, incompatible, tc_not_possible},
        {"boolean to longint, explicit", predef_boolean, predef_longint, l1, tc_bool_2_int,
         nothingn, explicit_cast},
        {"longint to boolean, explicit", predef_longint, predef_boolean, l3, tc_int_2_bool,
         nothingn, explicit_cast},
        {"boolean to wordbool", predef_boolean, predef_boolean16, l1, tc_bool_2_bool},
        {"char to widechar", predef_char, predef_widechar, l1, tc_char_2_char},
        {"widechar to char", predef_widechar, predef_char, l3, tc_char_2_char},
        {"longint 0..9 to byte: narrower but the range fits", longint_0_9, predef_byte, l1,
         tc_int_2_int},
        {"qword to int64", predef_qword, predef_int64, l1, tc_int_2_int},
        {"currency to byte", predef_s64currency, predef_byte, l3, tc_int_2_int},
        {"char subrange to char", char_a_z, predef_char, l1, tc_int_2_int},
        {"byte to char", predef_byte, predef_char, incompatible, tc_not_possible},
        {"byte to char, explicit", predef_byte, predef_char, l1, tc_int_2_int, nothingn,
         explicit_cast},
        {"char to boolean", predef_char, predef_boolean, incompatible, tc_not_possible},
        {"char to boolean, explicit", predef_char, predef_boolean, l1, tc_int_2_bool, nothingn,
         explicit_cast},
        {"boolean to char, explicit", predef_boolean, predef_char, l1, tc_bool_2_int, nothingn,
         explicit_cast},
        {"double to longint", predef_s64real, predef_longint, incompatible, tc_not_possible},
        {"pointer to longint", predef_void_pointer, predef_longint, incompatible, tc_not_possible},
        {"class reference to longint, explicit", base_ref, predef_longint, l1, tc_int_2_int,
         nothingn, explicit_cast},
        {"procedure variable to longint, explicit", pv_longint, predef_longint, l1, tc_int_2_int,
         nothingn, explicit_cast},
        {"string constant to integer outside mac mode", chars_10, predef_longint, incompatible,
         tc_not_possible, stringconstn},
        {"void to byte", predef_void, predef_byte, incompatible, tc_not_possible, nothingn,
         explicit_cast},
        {"enum to longint, explicit", enum_e, predef_longint, l1, tc_int_2_int, nothingn,
         explicit_cast},
        {"enum to longint", enum_e, predef_longint, incompatible, tc_not_possible},
        {"double to currency", predef_s64real, predef_s64currency, l2, tc_real_2_currency},
        {"pointer to longint, explicit", predef_void_pointer, predef_longint, l1, tc_int_2_int,
         nothingn, explicit_cast},
        {"nil to longint, explicit", predef_void_pointer, predef_longint, l1, tc_equal, niln,
         explicit_cast},
        {"string constant to integer in mac mode",
         chars_10,
         predef_longint,
         l3,
         tc_cstring_2_int,
         stringconstn,
         {},
         macpas_mode_switches},
    });
}

// Two separate currency types are treated as a broken internal state and not as a type mismatch.
// The test needs a direct call, since the exception would end the row loop of run_cases().
TEST_F(TypeCompare, SameCurrencyKindIsAnInternalError) {
    // A new object, so the comparison cannot finish early because both sides are the same type and
    // has to go on to the currency kinds.
    auto* other_currency = new torddef(scurrency, INT64_MIN, INT64_MAX);
    // Both outputs can stay uninitialized because the call is expected to throw and nothing reads
    // them afterwards.
    tconverttype conv;
    tprocdef* pd;
    EXPECT_THROW(types_compare(other_currency, predef_s64currency, nothingn, conv, pd, {}),
                 ECompilerAbort);
}

// Widening is l1 and narrowing l2, as in single to double against double to single. The mode
// matters for explicit casts: LongInt to double is refused in Delphi and tp7 mode unless
// cdo_internal is given too, while currency to double stays allowed. Delphi mode also refuses an
// explicit double to single, except for a real constant.
TEST_F(TypeCompare, Floats) {
    // A second type of the same float kind, so that equality has to come from the kind. The result
    // is te_equal because the objects differ.
    auto* other_double = new tfloatdef(s64real);
    auto* comp = new tfloatdef(s64comp);
    run_cases({
        {"longint to double", predef_longint, predef_s64real, l1, tc_int_2_real},
        {"longint to double, explicit in delphi", predef_longint, predef_s64real, incompatible,
         tc_not_possible, nothingn, explicit_cast, delphi_mode_switches},
        {"longint to double, explicit", predef_longint, predef_s64real, l1, tc_int_2_real, nothingn,
         explicit_cast},
        {"longint to double, internal in delphi",
         predef_longint,
         predef_s64real,
         l1,
         tc_int_2_real,
         nothingn,
         {cdo_explicit, cdo_internal},
         delphi_mode_switches},
        {"currency to double", predef_s64currency, predef_s64real, l2, tc_int_2_real},
        {"currency to double, explicit in delphi", predef_s64currency, predef_s64real, l2,
         tc_int_2_real, nothingn, explicit_cast, delphi_mode_switches},
        {"longint to double, explicit in tp7", predef_longint, predef_s64real, incompatible,
         tc_not_possible, nothingn, explicit_cast, tp_mode_switches},
        {"char to double", predef_char, predef_s64real, incompatible, tc_not_possible},
        {"two double types", other_double, predef_s64real, te_equal, tc_equal},
        {"double to single, explicit in tp7", predef_s64real, predef_s32real, l2, tc_real_2_real,
         nothingn, explicit_cast, tp_mode_switches},
        {"boolean to double", predef_boolean, predef_s64real, incompatible, tc_not_possible},
        {"double to single", predef_s64real, predef_s32real, l2, tc_real_2_real},
        {"single to double", predef_s32real, predef_s64real, l1, tc_real_2_real},
        // Two float kinds of one size: a conversion, but no narrowing.
        {"comp to double", comp, predef_s64real, l1, tc_real_2_real},
        {"double to comp", predef_s64real, comp, l1, tc_real_2_real},
        {"double to single, explicit in delphi", predef_s64real, predef_s32real, incompatible,
         tc_not_possible, nothingn, explicit_cast, delphi_mode_switches},
        {"real constant to single, explicit in delphi", predef_s64real, predef_s32real, l2,
         tc_real_2_real, realconstn, explicit_cast, delphi_mode_switches},
    });
}

// The levels rank the possible targets of one source. Ten characters go to a short string at l1,
// to an ansistring at l2 and to a widestring at l3, so the short string is the best match. A
// changed level can thus alter which candidate wins even where the conversion itself stays the
// same.
TEST_F(TypeCompare, Strings) {
    // With character arrays the width counts as well as the length: an open array of wide
    // characters is l1 to a widestring and l3 to an ansistring, while an open array of char is the
    // other way round.
    tarraydef* open_wchars = array_of(0, -1, predef_widechar);
    // Differs from an open array of char only in the dynamic option, and that is enough to refuse
    // the conversion to an ansistring.
    tarraydef* dyn_chars = array_of(0, -1, predef_char, {ado_IsDynamicArray});
    // A second string[10]. Equal maximum lengths make the two types equal, whereas string[255] to
    // string[10] is a conversion at l1.
    tstringdef* other_string10 = tstringdef::create_short(10);
    // Length shifts the preference. 300 characters cannot become a short string, and their
    // ansistring level improves from l2 to l1. Wide characters follow another rule: 300 of them
    // still convert to a short string, at l2, and 10 of them at l3. Conversions from a long string
    // to the other string types listed are refused, though the opposite direction is allowed.
    run_cases({
        {"string constant to shortstring", chars_10, predef_shortstring, te_equal,
         tc_string_2_string, stringconstn},
        {"string constant to ansistring", chars_10, predef_ansistring, l1, tc_string_2_string,
         stringconstn},
        {"string constant to ansistring with ansistrings",
         chars_10,
         predef_ansistring,
         te_equal,
         tc_string_2_string,
         stringconstn,
         {},
         zvk_mode_switches,
         true},
        {"string constant to widestring", chars_10, predef_widestring, l3, tc_string_2_string,
         stringconstn},
        {"char array to shortstring", chars_10, predef_shortstring, l1, tc_chararray_2_string},
        {"300 chars to shortstring", chars_300, predef_shortstring, incompatible, tc_not_possible},
        {"300 chars to ansistring", chars_300, predef_ansistring, l1, tc_chararray_2_string},
        {"10 chars to ansistring", chars_10, predef_ansistring, l2, tc_chararray_2_string},
        {"10 chars to widestring", chars_10, predef_widestring, l3, tc_chararray_2_string},
        {"10 chars to longstring", chars_10, predef_longstring, l2, tc_chararray_2_string},
        {"open char array to ansistring", predef_openchararray, predef_ansistring, l1,
         tc_chararray_2_string},
        {"open char array to shortstring", predef_openchararray, predef_shortstring, l2,
         tc_chararray_2_string},
        {"widechar array to widestring", wchars_10, predef_widestring, l1, tc_chararray_2_string},
        {"10 widechars to shortstring", wchars_10, predef_shortstring, l3, tc_chararray_2_string},
        {"300 widechars to shortstring", wchars_300, predef_shortstring, l2, tc_chararray_2_string},
        {"open widechar array to widestring", open_wchars, predef_widestring, l1,
         tc_chararray_2_string},
        {"open widechar array to ansistring", open_wchars, predef_ansistring, l3,
         tc_chararray_2_string},
        {"open char array to widestring", predef_openchararray, predef_widestring, l3,
         tc_chararray_2_string},
        {"dynamic array of char to ansistring", dyn_chars, predef_ansistring, incompatible,
         tc_not_possible},
        {"string constant to longstring", chars_10, predef_longstring, l1, tc_string_2_string,
         stringconstn},
        {"PWideChar to widestring in tp7",
         predef_widechar_pointer,
         predef_widestring,
         incompatible,
         tc_not_possible,
         nothingn,
         {},
         tp_mode_switches},
        {"^LongInt to shortstring", plongint, predef_shortstring, incompatible, tc_not_possible},
        {"byte to shortstring", predef_byte, predef_shortstring, incompatible, tc_not_possible},
        {"ansistring constant to shortstring", predef_ansistring, predef_shortstring, te_equal,
         tc_string_2_string, stringconstn},
        {"string[10] to another string[10]", string10, other_string10, te_equal, tc_equal},
        {"shortstring to longstring", predef_shortstring, predef_longstring, l3,
         tc_string_2_string},
        {"ansistring to longstring", predef_ansistring, predef_longstring, l3, tc_string_2_string},
        {"widestring to shortstring", predef_widestring, predef_shortstring, l3,
         tc_string_2_string},
        {"PChar to shortstring", predef_char_pointer, predef_shortstring, l1, tc_pchar_2_string},
        {"PChar to ansistring", predef_char_pointer, predef_ansistring, l2, tc_pchar_2_string},
        {"PChar to ansistring with ansistrings",
         predef_char_pointer,
         predef_ansistring,
         l1,
         tc_pchar_2_string,
         nothingn,
         {},
         zvk_mode_switches,
         true},
        {"PChar to shortstring in tp7",
         predef_char_pointer,
         predef_shortstring,
         incompatible,
         tc_not_possible,
         nothingn,
         {},
         tp_mode_switches},
        {"PWideChar to widestring", predef_widechar_pointer, predef_widestring, l1,
         tc_pwchar_2_string},
        {"PWideChar to ansistring", predef_widechar_pointer, predef_ansistring, l3,
         tc_pwchar_2_string},
        {"char to shortstring", predef_char, predef_shortstring, l1, tc_char_2_string},
        {"widechar to ansistring", predef_widechar, predef_ansistring, l1, tc_char_2_string},
        {"shortstring constant to ansistring", predef_shortstring, predef_ansistring, te_equal,
         tc_string_2_string, stringconstn},
        {"shortstring constant to widestring", predef_shortstring, predef_widestring, l2,
         tc_string_2_string, stringconstn},
        {"widestring constant to shortstring", predef_widestring, predef_shortstring, l3,
         tc_string_2_string, stringconstn},
        {"string[255] to string[10]", predef_shortstring, string10, l1, tc_string_2_string},
        {"shortstring to ansistring", predef_shortstring, predef_ansistring, l2,
         tc_string_2_string},
        {"shortstring to widestring", predef_shortstring, predef_widestring, l3,
         tc_string_2_string},
        {"ansistring to widestring", predef_ansistring, predef_widestring, l2, tc_string_2_string},
        {"ansistring to shortstring", predef_ansistring, predef_shortstring, l3,
         tc_string_2_string},
        {"widestring to ansistring", predef_widestring, predef_ansistring, l2, tc_string_2_string},
        {"longstring to ansistring", predef_longstring, predef_ansistring, incompatible,
         tc_not_possible},
        {"longstring to shortstring", predef_longstring, predef_shortstring, incompatible,
         tc_not_possible},
    });
}

// Level and conversion are separate results. Many pointer pairs have tc_equal as their conversion
// and still rank below te_equal, such as ^LongInt to an untyped pointer at l1 or a PChar to an
// untyped pointer at l2.
TEST_F(TypeCompare, Pointers) {
    // Pointers to objects follow the inheritance of their targets: a pointer to the derived object
    // converts to one to the base object at l1, and the reverse is refused.
    auto* p_base_obj = new tpointerdef(base_obj);
    auto* p_derived_obj = new tpointerdef(derived_obj);
    // A pointer to a formal type behaves like the untyped pointer in these rows: l1 to ^LongInt
    // and l2 to a PWideChar.
    auto* p_formal = new tpointerdef(predef_formal);
    // Three characters in a constructor, which is accepted as a PChar in the same way as a string
    // constant when the tree is arrayconstructorn.
    tarraydef* ctor_chars = array_of(0, 2, predef_char, {ado_IsConstructor});
    // Bytes are used so that the pair is an ordinary array and its element pointer, with no
    // characters involved. The same two types give l1 as a plain value and l2 when the tree says
    // stringconstn.
    tarraydef* bytes_10 = array_of(0, 9, predef_byte);
    auto* pbyte = new tpointerdef(predef_byte);
    // Points to LongInt, which has nothing to do with the target of fwd_ptr. The copied type
    // symbol below is then the only possible reason for the two to match.
    auto* fwd_alias = new tpointerdef(predef_longint);
    fwd_alias->typesym = fwd_ptr->typesym;
    // An array becomes a pointer to its element only if it starts at 0, so 0..9 is accepted and
    // 1..10 is not. A plain procedure variable converts to an untyped pointer, but a method
    // pointer does not, as it holds an object besides the code address. The integer rows need
    // Delphi mode or cdo_internal.
    run_cases({
        {"pointer to PChar", predef_void_pointer, predef_char_pointer, l1, tc_equal},
        {"pointer to PWideChar", predef_void_pointer, predef_widechar_pointer, l2, tc_equal},
        {"PChar to pointer", predef_char_pointer, predef_void_pointer, l2, tc_equal},
        {"^LongInt to pointer", plongint, predef_void_pointer, l1, tc_equal},
        {"two ^LongInt types", plongint, plongint2, te_equal, tc_equal},
        {"PChar to ^LongInt", predef_char_pointer, plongint, incompatible, tc_not_possible},
        {"near to far pointer", predef_void_pointer, predef_void_farpointer, incompatible,
         tc_not_possible},
        {"string constant to PChar", chars_10, predef_char_pointer, l2, tc_cstring_2_pchar,
         stringconstn},
        {"shortstring constant to PChar", predef_shortstring, predef_char_pointer, l2,
         tc_cstring_2_pchar, stringconstn},
        {"array[0..9] of LongInt to ^LongInt", longints_0_9, plongint, l1, tc_array_2_pointer},
        {"array[1..10] of LongInt to ^LongInt", longints_1_10, plongint, incompatible,
         tc_not_possible},
        {"open array to ^LongInt", open_longints, plongint, l1, tc_array_2_pointer},
        {"dynamic array to pointer in delphi",
         dyn_longints,
         predef_void_pointer,
         te_equal,
         tc_equal,
         nothingn,
         {},
         delphi_mode_switches},
        {"char constant to PChar", predef_char, predef_char_pointer, l1, tc_cchar_2_pchar,
         ordconstn},
        {"integer constant to pointer in delphi",
         predef_longint,
         predef_void_pointer,
         l2,
         tc_cord_2_pointer,
         ordconstn,
         {},
         delphi_mode_switches},
        {"integer constant to pointer", predef_longint, predef_void_pointer, incompatible,
         tc_not_possible, ordconstn},
        {"integer to pointer, explicit in delphi", predef_longint, predef_void_pointer, l1,
         tc_int_2_int, nothingn, explicit_cast, delphi_mode_switches},
        {"integer to pointer, internal",
         predef_longint,
         predef_void_pointer,
         l1,
         tc_int_2_int,
         nothingn,
         {cdo_internal}},
        {"ansistring to PChar", predef_ansistring, predef_char_pointer, incompatible,
         tc_not_possible},
        {"ansistring to PChar, explicit", predef_ansistring, predef_char_pointer, l1,
         tc_ansistring_2_pchar, nothingn, explicit_cast},
        {"widestring to PWideChar, explicit", predef_widestring, predef_widechar_pointer, l1,
         tc_ansistring_2_pchar, nothingn, explicit_cast},
        {"class to pointer", base_class, predef_void_pointer, l2, tc_equal},
        {"class reference to pointer", base_ref, predef_void_pointer, l2, tc_equal},
        {"procedure variable to pointer", pv_longint, predef_void_pointer, l1, tc_equal},
        {"procedure variable to ^LongInt", pv_longint, plongint, incompatible, tc_not_possible},
        {"procedure variable to ^LongInt in mac mode",
         pv_longint,
         plongint,
         l1,
         tc_equal,
         nothingn,
         {},
         macpas_mode_switches},
        {"method pointer to pointer", method_pv, predef_void_pointer, incompatible,
         tc_not_possible},
        {"interface to pointer", intf, predef_void_pointer, l2, tc_equal},
        {"class to ^LongInt", base_class, plongint, incompatible, tc_not_possible},
        {"^TObjDerived to ^TObjBase", p_derived_obj, p_base_obj, l1, tc_equal},
        {"^TObjBase to ^TObjDerived", p_base_obj, p_derived_obj, incompatible, tc_not_possible},
        {"^formal to ^LongInt", p_formal, plongint, l1, tc_equal},
        {"^formal to PWideChar", p_formal, predef_widechar_pointer, l2, tc_equal},
        {"array constructor to PChar", ctor_chars, predef_char_pointer, l2, tc_cstring_2_pchar,
         arrayconstructorn},
        {"array[0..9] of Byte to ^Byte", bytes_10, pbyte, l1, tc_array_2_pointer},
        {"array[0..9] of Byte as a string constant to ^Byte", bytes_10, pbyte, l2,
         tc_array_2_pointer, stringconstn},
        {"dynamic array to pointer", dyn_longints, predef_void_pointer, incompatible,
         tc_not_possible},
        {"widechar constant to PChar", predef_widechar, predef_char_pointer, l1, tc_cchar_2_pchar,
         ordconstn},
        {"void to pointer, internal",
         predef_void,
         predef_void_pointer,
         incompatible,
         tc_not_possible,
         nothingn,
         {cdo_internal}},
        {"ansistring to PWideChar, explicit", predef_ansistring, predef_widechar_pointer,
         incompatible, tc_not_possible, nothingn, explicit_cast},
        // A pointer to a type not declared yet matches only pointers of the same type name.
        {"pointer to a forward pointer", predef_void_pointer, fwd_ptr, incompatible,
         tc_not_possible},
        {"pointer of the same type name", fwd_alias, fwd_ptr, te_equal, tc_equal},
    });
}

// Outside Delphi and tp7 mode, static arrays are equal if bounds, index type and element type
// agree; in those two modes equal shape is not enough. Open, dynamic and constructor arrays have
// their own rules, which depend on the direction of the conversion.
TEST_F(TypeCompare, Arrays) {
    tarraydef* other_open_longints = array_of(0, -1, predef_longint);
    tarraydef* other_array_of_const = array_of(0, -1, predef_longint, {ado_IsArrayOfConst});
    // Tests the element types of a constructor. Bytes convert to LongInt, so a constructor of
    // bytes fits an open array of LongInt at l2, while characters do not convert and the whole
    // constructor is refused.
    tarraydef* ctor_chars = array_of(0, 2, predef_char, {ado_IsConstructor});
    tarraydef* packed_chars = array_of(0, 9, predef_char, {ado_IsBitPacked});
    // An empty record is sufficient, because the row compares a record with an array of const
    // whose element is that very definition. It matches as a single element at l1.
    auto* rec = new trecorddef(new trecordsymtable(0));
    tarraydef* array_of_records = array_of(0, -1, rec, {ado_IsArrayOfConst});
    // Built directly because it needs byte as its index type. Bounds 0..9 and the LongInt element
    // set below match longints_0_9, so the index type is what makes the pair incompatible.
    auto* byte_indexed = new tarraydef(0, 9, predef_byte);
    byte_indexed->set_element_def(predef_longint);
    // Static and open arrays of one element type are te_equal in both directions, but not with
    // cdo_parameter, which refuses both. The dynamic array accepts nil, an untyped pointer, a
    // variant and a zero-based static array, but not an open array or a ^LongInt.
    run_cases({
        {"element to open array", predef_longint, open_longints, l1, tc_equal},
        {"dynamic to open array", dyn_longints, open_longints, l2, tc_dynarray_2_openarray},
        {"static to open array", longints_0_9, open_longints, te_equal, tc_equal},
        {"static to open array parameter",
         longints_0_9,
         open_longints,
         incompatible,
         tc_not_possible,
         nothingn,
         {cdo_parameter}},
        {"constructor to open array", ctor_longints, open_longints, l1, tc_equal},
        {"constructor of bytes to open array of LongInt", ctor_bytes, open_longints, l2,
         tc_int_2_int},
        {"empty constructor to open array", ctor_empty, open_longints, l1, tc_equal},
        {"two dynamic arrays", dyn_longints, dyn_longints2, te_equal, tc_equal},
        {"static to dynamic array", longints_0_9, dyn_longints, l2, tc_array_2_dynarray},
        {"static to dynamic array in delphi",
         longints_0_9,
         dyn_longints,
         incompatible,
         tc_not_possible,
         nothingn,
         {},
         delphi_mode_switches},
        {"1-based to dynamic array", longints_1_10, dyn_longints, incompatible, tc_not_possible},
        {"nil to dynamic array", predef_void_pointer, dyn_longints, l1, tc_equal, niln},
        {"variant to dynamic array", predef_variant, dyn_longints, l1, tc_variant_2_dynarray},
        {"constructor to array of const", ctor_longints, array_of_const, te_equal, tc_equal},
        {"same shape", longints_0_9, longints_0_9b, te_equal, tc_equal},
        {"same shape in delphi",
         longints_0_9,
         longints_0_9b,
         incompatible,
         tc_not_possible,
         nothingn,
         {},
         delphi_mode_switches},
        {"different bounds", longints_0_9, longints_1_10, incompatible, tc_not_possible},
        {"packed and unpacked booleans",
         packed_bools,
         bools,
         incompatible,
         tc_not_possible,
         nothingn,
         {cdo_check_operator}},
        {"string constant to char array", chars_300, chars_10, l1, tc_string_2_chararray,
         stringconstn},
        {"shortstring to char array", predef_shortstring, chars_10, l1, tc_string_2_chararray},
        {"char to char array", predef_char, chars_10, l2, tc_char_2_chararray},
        {"^LongInt to array[0..9] of LongInt", plongint, longints_0_9, l1, tc_pointer_2_array},
        {"^LongInt to array[1..10] of LongInt", plongint, longints_1_10, incompatible,
         tc_not_possible},
        {"open to open array", other_open_longints, open_longints, te_equal, tc_equal},
        {"open to dynamic array", open_longints, dyn_longints, incompatible, tc_not_possible},
        {"constructor of chars to open array of LongInt", ctor_chars, open_longints, incompatible,
         tc_not_possible},
        {"static array to array of const", longints_0_9, array_of_const, l1, tc_equal},
        {"array of const to array of const", other_array_of_const, array_of_const, te_equal,
         tc_equal},
        {"record to array of const of that record", rec, array_of_records, l1, tc_equal},
        {"open to static array", open_longints, longints_0_9, te_equal, tc_equal},
        {"open to static array parameter",
         open_longints,
         longints_0_9,
         incompatible,
         tc_not_possible,
         nothingn,
         {cdo_parameter}},
        {"same shape in tp7",
         longints_0_9,
         longints_0_9b,
         incompatible,
         tc_not_possible,
         nothingn,
         {},
         tp_mode_switches},
        {"same bounds, other index type", byte_indexed, longints_0_9, incompatible,
         tc_not_possible},
        // Packed arrays of characters are laid out like unpacked ones.
        {"packed and unpacked chars", packed_chars, chars_10, te_equal, tc_equal},
        {"string constant to widechar array", chars_300, wchars_10, l1, tc_string_2_chararray,
         stringconstn},
        {"shortstring to widechar array", predef_shortstring, wchars_10, l1, tc_string_2_chararray},
        {"shortstring to open char array", predef_shortstring, predef_openchararray, incompatible,
         tc_not_possible},
        {"widechar to char array", predef_widechar, chars_10, incompatible, tc_not_possible},
        {"untyped pointer to dynamic array", predef_void_pointer, dyn_longints, l1, tc_equal},
        {"^LongInt to dynamic array", plongint, dyn_longints, incompatible, tc_not_possible},
        {"variant to static array", predef_variant, longints_0_9, incompatible, tc_not_possible},
    });
}

// Sets are compared by the family of their elements and not by their size. Enumerations need the
// same origin, and files are compared by what they hold, with void as a wildcard. A formal target
// accepts an ordinary type at l2, but not an error type.
TEST_F(TypeCompare, SetsEnumerationsFilesAndFormals) {
    auto* err = new terrordef();
    // A null element type stands for the empty set, which has no elements to take a type from. It
    // is equal to a set of byte, so the comparison must handle the null before it looks at the
    // elements.
    auto* empty_set = new tsetdef(nullptr, 0);
    // Has the same maximum of 255 as byte_set, so the refusal can only come from the element type.
    auto* char_set = new tsetdef(predef_char, 255);
    // The maximum is 2 here and 3 in enum_set, but the elements come from the same enumeration, so
    // the sets are expected to be equal.
    auto* sub_enum_set = new tsetdef(sub_e, 2);
    // Another enumeration whose first member is that of enum_e (as after loading it twice).
    tenumdef* enum_g = enum_of(0, 3);
    // The member symbols from declare_types() should have set this. The check guards the rows
    // below: with a null pointer here, the shared first member would not be a real one and a match
    // would prove nothing.
    ASSERT_NE(enum_e->firstenum, nullptr);
    // Makes the two enumerations look related without being the same object. This is accepted at
    // l1 for a constant, where the tree is ordconstn, and refused for any other expression tested
    // here.
    enum_g->firstenum = enum_e->firstenum;
    tfiledef* other_text = tfiledef::create_text();
    tfiledef* byte_file = tfiledef::create_typed(predef_byte);
    run_cases({
        {"sets of two byte kinds", small_byte_set, byte_set, te_equal, tc_equal},
        {"set of enum to set of byte", enum_set, byte_set, incompatible, tc_not_possible},
        {"constructor to set", ctor_bytes, byte_set, l1, tc_arrayconstructor_2_set},
        {"subrange to its enumeration", sub_e, enum_e, l1, tc_int_2_int},
        {"enumeration to its subrange", enum_e, sub_e, l1, tc_int_2_int},
        {"two enumerations", enum_f, enum_e, incompatible, tc_not_possible},
        {"two enumerations, explicit", enum_f, enum_e, l1, tc_int_2_int, nothingn, explicit_cast},
        {"integer to enumeration", predef_longint, enum_e, incompatible, tc_not_possible},
        {"integer to enumeration, explicit", predef_longint, enum_e, l1, tc_int_2_int, nothingn,
         explicit_cast},
        {"pointer to enumeration, explicit", predef_void_pointer, enum_e, incompatible,
         tc_not_possible, nothingn, explicit_cast},
        {"pointer to enumeration, explicit in delphi", predef_void_pointer, enum_e, l1,
         tc_int_2_int, nothingn, explicit_cast, delphi_mode_switches},
        {"variant to enumeration", predef_variant, enum_e, l1, tc_variant_2_enum},
        {"two typed files", int_file, int_file2, te_equal, tc_equal},
        {"typed file of void", void_file, int_file, te_equal, tc_equal},
        {"typed to untyped file", int_file, predef_file, l1, tc_equal},
        {"text to untyped file", text_file, predef_file, incompatible, tc_not_possible},
        {"longint to formal", predef_longint, predef_formal, l2, tc_equal},
        {"formal to formal", formal2, predef_formal, te_equal, tc_equal},
        {"error type to formal", err, predef_formal, incompatible, tc_not_possible},
        {"empty set to set of byte", empty_set, byte_set, te_equal, tc_equal},
        {"set of char to set of byte", char_set, byte_set, incompatible, tc_not_possible},
        {"set of subrange to set of its enumeration", sub_enum_set, enum_set, te_equal, tc_equal},
        {"byte to set of byte", predef_byte, byte_set, incompatible, tc_not_possible},
        {"enumeration constant sharing the first member", enum_g, enum_e, l1, tc_int_2_int,
         ordconstn},
        {"enumeration sharing the first member", enum_g, enum_e, incompatible, tc_not_possible},
        {"double to enumeration, explicit", predef_s64real, enum_e, incompatible, tc_not_possible,
         nothingn, explicit_cast},
        {"two text files", other_text, text_file, te_equal, tc_equal},
        {"untyped to typed file", predef_file, int_file, l1, tc_equal},
        {"typed files of other elements", byte_file, int_file, incompatible, tc_not_possible},
        {"typed file to text", int_file, text_file, incompatible, tc_not_possible},
    });
}

// Converting to a variant must be asked for. The enumeration is refused without the option and is
// l1 with it. Conversions from a variant, in other tests, need no such option. The pair of variant
// types has one direction only: an olevariant becomes a variant, but not the reverse.
TEST_F(TypeCompare, Variants) {
    constexpr tcompare_defs_options variants = {cdo_allow_variant};
    run_cases({
        {"enumeration to variant", enum_e, predef_variant, l1, tc_enum_2_variant, nothingn,
         variants},
        {"enumeration to variant, not allowed", enum_e, predef_variant, incompatible,
         tc_not_possible},
        {"dynamic array to variant", dyn_longints, predef_variant, l1, tc_dynarray_2_variant,
         nothingn, variants},
        {"interface to variant", intf, predef_variant, l1, tc_interface_2_variant, nothingn,
         variants},
        {"olevariant to variant", predef_olevariant, predef_variant, l1, tc_equal, nothingn,
         variants},
        {"variant to olevariant", predef_variant, predef_olevariant, incompatible, tc_not_possible,
         nothingn, variants},
        {"class to variant", base_class, predef_variant, incompatible, tc_not_possible, nothingn,
         variants},
        {"static array to variant", longints_0_9, predef_variant, incompatible, tc_not_possible,
         nothingn, variants},
    });
}

// Classes, objects, interfaces and class references convert towards the ancestor at l1 and not
// back, unless a class reference is cast explicitly. A class to an interface it implements is l2,
// so an ancestor class is the closer match. Nil fits a class and a class reference but not an
// old-style object, which is a value and not a reference.
TEST_F(TypeCompare, ObjectsAndClassReferences) {
    // Refers to base_class, not to the undeclared class, so that the type symbol copied below is
    // the sole reason for the te_equal result. Without a shared name even an explicit cast or nil
    // is refused.
    auto* fwd_ref_alias = new tclassrefdef(base_class);
    fwd_ref_alias->typesym = fwd_ref->typesym;
    run_cases({
        {"derived to base class", derived_class, base_class, l1, tc_equal},
        {"base to derived class", base_class, derived_class, incompatible, tc_not_possible},
        {"nil to class", predef_void_pointer, base_class, l1, tc_equal, niln},
        {"pointer to class", predef_void_pointer, base_class, incompatible, tc_not_possible},
        {"pointer to class in delphi",
         predef_void_pointer,
         base_class,
         l2,
         tc_equal,
         nothingn,
         {},
         delphi_mode_switches},
        {"implementing class to interface", impl_class, intf, l2, tc_class_2_intf},
        {"child of implementing class to interface", impl_child, intf, l2, tc_class_2_intf},
        {"other class to interface", base_class, intf, incompatible, tc_not_possible},
        {"variant to interface", predef_variant, intf, l2, tc_variant_2_interface},
        {"integer to class, explicit in delphi", predef_longint, base_class, l1, tc_int_2_int,
         nothingn, explicit_cast, delphi_mode_switches},
        {"derived to base class reference", derived_ref, base_ref, l1, tc_equal},
        {"base to derived class reference", base_ref, derived_ref, incompatible, tc_not_possible},
        {"base to derived class reference, explicit", base_ref, derived_ref, l1, tc_equal, nothingn,
         explicit_cast},
        {"nil to class reference", predef_void_pointer, base_ref, l1, tc_equal, niln},
        {"derived to base object", derived_obj, base_obj, l1, tc_equal},
        {"nil to object", predef_void_pointer, base_obj, incompatible, tc_not_possible, niln},
        {"derived to base interface", derived_intf, intf, l1, tc_equal},
        {"interface to class", intf, base_class, incompatible, tc_not_possible},
        {"integer to class, explicit", predef_longint, base_class, incompatible, tc_not_possible,
         nothingn, explicit_cast},
        {"pointer to interface in delphi",
         predef_void_pointer,
         intf,
         l2,
         tc_equal,
         nothingn,
         {},
         delphi_mode_switches},
        {"variant to class", predef_variant, base_class, incompatible, tc_not_possible},
        {"class to class reference", base_class, base_ref, incompatible, tc_not_possible},
        // A class reference to a class not declared yet matches only its own type name.
        {"class reference to a forward one, explicit", derived_ref, fwd_ref, incompatible,
         tc_not_possible, nothingn, explicit_cast},
        {"nil to a forward class reference", predef_void_pointer, fwd_ref, incompatible,
         tc_not_possible, niln},
        {"class reference of the same type name", fwd_ref_alias, fwd_ref, te_equal, tc_equal},
    });
}

TEST_F(TypeCompare, InterfaceToGuidRecord) {
    // The comparison recognizes the GUID record by this definition and not by its fields, so an
    // empty record will do. It has to be assigned before the table is built, because the rows copy
    // the pointer.
    rec_tguid_def = new trecorddef(new trecordsymtable(0));
    run_cases({
        {"interface to TGUID", intf, rec_tguid_def, l1, tc_intf_2_guid},
        {"class to TGUID", base_class, rec_tguid_def, incompatible, tc_not_possible},
    });
}

// Parameter lists must match: a byte parameter does not stand in for a LongInt, though the values
// would convert. Nil fits both kinds of routine type. Delphi mode also accepts an untyped pointer
// for a plain procedure variable, but not for a method pointer, and ignores a difference in
// varargs.
TEST_F(TypeCompare, ProcedureVariables) {
    run_cases({
        {"equal parameter lists", pv_longint, pv_longint2, te_equal, tc_equal},
        {"different parameter types", pv_byte, pv_longint, incompatible, tc_not_possible},
        {"nil to procedure variable", predef_void_pointer, pv_longint, l1, tc_equal, niln},
        {"pointer to procedure variable", predef_void_pointer, pv_longint, incompatible,
         tc_not_possible},
        {"pointer to procedure variable in delphi",
         predef_void_pointer,
         pv_longint,
         l1,
         tc_equal,
         nothingn,
         {},
         delphi_mode_switches},
        {"varargs differ", pv_varargs, pv_longint, incompatible, tc_not_possible},
        {"nil to method pointer", predef_void_pointer, method_pv, l1, tc_equal, niln},
        {"pointer to method pointer in delphi",
         predef_void_pointer,
         method_pv,
         incompatible,
         tc_not_possible,
         nothingn,
         {},
         delphi_mode_switches},
        {"^LongInt to procedure variable in delphi",
         plongint,
         pv_longint,
         incompatible,
         tc_not_possible,
         nothingn,
         {},
         delphi_mode_switches},
        {"method pointer to procedure variable", method_pv, pv_longint, incompatible,
         tc_not_possible},
        {"varargs differ in delphi",
         pv_varargs,
         pv_longint,
         te_equal,
         tc_equal,
         nothingn,
         {},
         delphi_mode_switches},
    });
}

TEST_F(TypeCompare, RoutineToProcedureVariable) {
    // Takes the same LongInt parameter as pv_longint and differs from pv_byte in its type, so one
    // routine serves for both the matching and the failing rows.
    tprocdef* proc = with_paras(new tprocdef(1), {{predef_longint}});
    run_cases({
        {"routine needs a procvar mode", proc, pv_longint, incompatible, tc_not_possible},
        {"routine in tp mode",
         proc,
         pv_longint,
         l1,
         tc_proc_2_procvar,
         nothingn,
         {},
         tp_mode_switches},
        {"routine to pointer in mac mode",
         proc,
         predef_void_pointer,
         l2,
         tc_proc_2_procvar,
         nothingn,
         {},
         macpas_mode_switches},
        {"routine in mac mode",
         proc,
         pv_longint,
         l1,
         tc_proc_2_procvar,
         nothingn,
         {},
         macpas_mode_switches},
        {"routine to pointer", proc, predef_void_pointer, incompatible, tc_not_possible},
        {"routine of other parameters in tp mode",
         proc,
         pv_byte,
         incompatible,
         tc_not_possible,
         nothingn,
         {},
         tp_mode_switches},
    });
    // run_cases() leaves the mode of its last row behind, which is tp_mode_switches here. The
    // direct calls below need the default mode again.
    current_settings.mode_switches = zvk_mode_switches;
    // Gives te_equal in the same mode in which types_compare() refused this pair above. The limit
    // to certain modes therefore belongs to types_compare(), and this function judges only whether
    // the signatures fit.
    EXPECT_EQ(procedure_to_procvar_compare(proc, pv_longint), te_equal);
    EXPECT_EQ(procedure_to_procvar_compare(proc, pv_byte), te_incompatible);
    // A null routine is a valid argument and counts as incompatible, so callers can pass the
    // result of a failed lookup.
    EXPECT_EQ(procedure_to_procvar_compare(nullptr, pv_byte), te_incompatible);

    tprocdef* func = with_paras(new tprocdef(1), {{predef_longint}});
    // The parameters still match pv_longint, which was given no return type here, so the result
    // type alone makes the function incompatible.
    func->returndef = predef_boolean;
    EXPECT_EQ(procedure_to_procvar_compare(func, pv_longint), te_incompatible);

    tprocdef* cdecl_proc = with_paras(new tprocdef(1), {{predef_longint}});
    // Changes only the calling convention. Equal parameters are not enough, since a call through
    // the variable would pass them by the wrong convention.
    cdecl_proc->proccalloption = pocall_cdecl;
    EXPECT_EQ(procedure_to_procvar_compare(cdecl_proc, pv_longint), te_incompatible);

    // A method does not fit a plain procedure variable.
    tprocvardef* method_type = with_paras(new tprocvardef(0), {{predef_longint}});
    // Marks the target type, while proc stays a plain routine with the same parameters. The option
    // by itself must be enough to refuse the pair.
    method_type->procoptions.include(po_methodpointer);
    EXPECT_EQ(procedure_to_procvar_compare(proc, method_type), te_incompatible);
}

// Separates the options that must agree between a routine and a routine type from those that
// describe only the body of the routine. Inline and assembler routines still fit, whereas static
// methods, interrupt routines and routines with I/O checks do not.
TEST_F(TypeCompare, OnlySomeRoutineOptionsMustAgree) {
    current_settings.mode_switches = zvk_mode_switches;
    const std::vector<std::pair<tprocoption, tequaltype>> cases = {
        {po_staticmethod, te_incompatible}, {po_interrupt, te_incompatible},
        {po_iocheck, te_incompatible},      {po_inline, te_equal},
        {po_assembler, te_equal},
    };
    for (const auto& [option, expected] : cases) {
        // A new routine for each option keeps the options from adding up. With a shared one,
        // po_interrupt from an earlier pass would make the later po_inline case fail.
        tprocdef* proc = with_paras(new tprocdef(1), {{predef_longint}});
        proc->procoptions.include(option);
        EXPECT_EQ(procedure_to_procvar_compare(proc, pv_longint), expected) << int(option);
    }
}

// Checks when a declared assignment operator is used. It comes into play only if the options ask
// for it and no built-in conversion applies, and then the level is te_convert_operator and pd
// names the operator found.
TEST_F(TypeCompare, UserDefinedAssignmentOperators) {
    // One symbol holds all the operators as overloads. It is inserted in the unit table so that a
    // lookup by this name can find it.
    auto* ops = new tprocsym("$assign");
    unit_table->insert(ops);
    // Declares an operator with the source type as its single parameter and the target type as its
    // result. It returns the definition so that a row can check that exactly this operator was
    // chosen.
    auto assign_operator = [&](tdef* from, tdef* to) {
        tprocdef* pd = with_paras(new tprocdef(1), {{from}});
        pd->proctypeoption = potype_operator;
        pd->returndef = to;
        pd->procsym = ops;
        ops->add_procdef(pd);
        return pd;
    };
    auto* rec = new trecorddef(new trecordsymtable(0));
    tprocdef* rec_to_longint = assign_operator(rec, predef_longint);
    tprocdef* variant_to_boolean = assign_operator(predef_variant, predef_boolean);
    // This operator and the two below are declared without keeping the result, because the rows
    // for them expect none to be found. They have to exist, or those rows would pass simply for
    // lack of a candidate.
    assign_operator(predef_longint, predef_boolean);
    assign_operator(packed_bools, bools);
    assign_operator(predef_shortstring, predef_ansistring);

    // Unlike CompareCase, a row here names the operator expected in pd, with null for none. It
    // holds no conversion, which this test does not check.
    struct Case {
        const char* what;
        tdef* from;
        tdef* to;
        tcompare_defs_options options;
        tequaltype eq;
        tprocdef* op;
    };
    // cdo_check_operator looks for operators in general, while cdo_allow_variant looks for them
    // only when a variant is involved. That is why the record needs the first option and the
    // variant to Boolean gets its operator with the second alone. Short string to ansistring stays
    // l2, as its built-in conversion comes first.
    const std::vector<Case> cases = {
        {"record to LongInt",
         rec,
         predef_longint,
         {cdo_check_operator},
         te_convert_operator,
         rec_to_longint},
        {"record to LongInt, operators not asked for",
         rec,
         predef_longint,
         {},
         incompatible,
         nullptr},
        {"record to LongInt, only variants",
         rec,
         predef_longint,
         {cdo_allow_variant},
         incompatible,
         nullptr},
        {"variant to Boolean with variants",
         predef_variant,
         predef_boolean,
         {cdo_allow_variant},
         te_convert_operator,
         variant_to_boolean},
        // Ordinals never look for an operator, even one that is declared.
        {"LongInt to Boolean",
         predef_longint,
         predef_boolean,
         {cdo_check_operator},
         incompatible,
         nullptr},
        {"packed to unpacked booleans",
         packed_bools,
         bools,
         {cdo_check_operator},
         incompatible,
         nullptr},
        {"a built-in conversion wins",
         predef_shortstring,
         predef_ansistring,
         {cdo_check_operator},
         l2,
         nullptr},
    };
    current_settings.mode_switches = zvk_mode_switches;
    for (const Case& c : cases) {
        tconverttype conv = tc_none;
        tprocdef* pd = nullptr;
        EXPECT_EQ(types_compare(c.from, c.to, nothingn, conv, pd, c.options), c.eq) << c.what;
        EXPECT_EQ(pd, c.op) << c.what;
    }
    // No options are passed, and the operator is found all the same, so this form switches on the
    // operator check by itself.
    EXPECT_EQ(types_compare_with_operators(rec, predef_longint, nothingn), te_convert_operator);
}

TEST_F(TypeCompare, HelperForms) {
    current_settings.mode_switches = zvk_mode_switches;
    // types_equal() accepts two different objects that compare as te_equal, but a conversion is
    // not enough, even at l1 as for byte to shortint.
    EXPECT_TRUE(types_equal(plongint, plongint2));
    EXPECT_FALSE(types_equal(predef_byte, predef_shortint));
    // Without options types_compare() refuses an enumeration to a variant. The l1 here shows that
    // this helper also allows variants on its own.
    EXPECT_EQ(types_compare_with_operators(enum_e, predef_variant, nothingn), l1);

    // Only the family of the ordinal counts, so size and sign may differ. Characters are stricter:
    // char and widechar have different bases although one converts to the other.
    EXPECT_TRUE(types_same_ordinal_base(predef_byte, predef_int64));
    EXPECT_TRUE(types_same_ordinal_base(predef_boolean, predef_boolean64));
    EXPECT_TRUE(types_same_ordinal_base(sub_e, enum_e));
    EXPECT_FALSE(types_same_ordinal_base(predef_char, predef_widechar));
    EXPECT_FALSE(types_same_ordinal_base(predef_char, predef_byte));
    // Currency has no ordinal base in this sense, so the answer is false even for a type with
    // itself. Callers cannot take identical types to mean a true result.
    EXPECT_FALSE(types_same_ordinal_base(predef_s64currency, predef_s64currency));
    EXPECT_FALSE(types_same_ordinal_base(enum_f, enum_e));
    // Null is allowed as an argument and shares a base with nothing.
    EXPECT_FALSE(types_same_ordinal_base(nullptr, predef_byte));
}

// ---- Parameter lists ----------------------------------------------------------------------

TEST_F(TypeCompare, ParameterLists) {
    current_settings.mode_switches = zvk_mode_switches;
    // One pair of parameter lists, given as descriptions and turned into symbols when its row
    // runs. Which differences matter depends on cpt and the options, so the same pair can occur
    // with several expected results.
    struct Case {
        const char* what;
        std::vector<ParaDecl> a;
        std::vector<ParaDecl> b;
        // Selects how strict the match is. In these rows cp_all wants the same passing mode,
        // cp_value_equal_const lets const stand for value but not var or out, and cp_none accepts
        // var against value. cp_procvar also needs equal types: byte against LongInt is refused
        // there but is l1 under cp_all.
        tcompare_paras_type cpt;
        tcompare_paras_options options;
        // The level of the weakest pair in the lists. Byte to LongInt is l1 and LongInt to LongInt
        // is te_exact, so a list with both gives l1. Two empty lists have no weaker pair and give
        // te_exact.
        tequaltype expected;
    };
    // The two defaults differ in value alone, 1 against 2. This difference is noticed only with
    // cpo_comparedefaultvalue; otherwise the lists are te_exact.
    const ParaDecl longint_default1{predef_longint, vs_value, {}, 1, true};
    const ParaDecl longint_default2{predef_longint, vs_value, {}, 2, true};
    // The two self parameters have different classes. As an ordinary pair the derived class would
    // reach only l1 and fail under cp_procvar, but self parameters are expected to pass as
    // te_equal, so a method can be matched to a type declared for another class.
    const ParaDecl hidden_self_base{base_class, vs_value, {vo_is_hidden_para, vo_is_self}};
    const ParaDecl hidden_self_derived{derived_class, vs_value, {vo_is_hidden_para, vo_is_self}};
    // Hidden but not self, so the exception for self does not apply. The types are compared as
    // usual and give l1 for byte against LongInt, and a hidden parameter must not be paired with a
    // visible one.
    const ParaDecl hidden_longint{predef_longint, vs_value, {vo_is_hidden_para}};
    const ParaDecl hidden_byte{predef_byte, vs_value, {vo_is_hidden_para}};
    auto* unique_int = new torddef(s32bit, INT32_MIN, INT32_MAX);
    // Marks the type as distinct from its base in spite of the same kind and range. It is refused
    // against predef_longint and remains te_exact with itself.
    unique_int->defoptions.include(df_unique);
    // With cpo_allowdefaults one list may be longer if the first parameter left over has a
    // default, and it does not matter which list that is. With cpo_ignorehidden hidden parameters
    // are passed over at the front and at the end, so the visible ones still pair up.
    const std::vector<Case> cases = {
        {"equal lists", {{predef_longint}}, {{predef_longint}}, cp_all, {}, te_exact},
        {"empty lists", {}, {}, cp_all, {}, te_exact},
        {"default left over, allowed",
         {longint_default1},
         {},
         cp_all,
         {cpo_allowdefaults},
         te_exact},
        {"default left over, not allowed", {longint_default1}, {}, cp_all, {}, incompatible},
        {"default left over in the second list",
         {},
         {longint_default1},
         cp_all,
         {cpo_allowdefaults},
         te_exact},
        // Only the first parameter left over is looked at.
        {"default first among those left over",
         {{predef_longint}},
         {{predef_longint}, longint_default1, {predef_longint}},
         cp_all,
         {cpo_allowdefaults},
         te_exact},
        {"no default first among those left over",
         {{predef_longint}},
         {{predef_longint}, {predef_longint}, longint_default1},
         cp_all,
         {cpo_allowdefaults},
         incompatible},
        {"parameter without default left over",
         {{predef_longint}},
         {},
         cp_all,
         {cpo_allowdefaults},
         incompatible},
        {"weakest pair decides",
         {{predef_byte}, {predef_longint}},
         {{predef_longint}, {predef_longint}},
         cp_all,
         {},
         l1},
        {"var against value",
         {{predef_longint, vs_var}},
         {{predef_longint}},
         cp_all,
         {},
         incompatible},
        {"const against value, value_equal_const",
         {{predef_longint, vs_const}},
         {{predef_longint}},
         cp_value_equal_const,
         {},
         te_exact},
        {"var against value, value_equal_const",
         {{predef_longint, vs_var}},
         {{predef_longint}},
         cp_value_equal_const,
         {},
         incompatible},
        {"out against value, value_equal_const",
         {{predef_longint, vs_out}},
         {{predef_longint}},
         cp_value_equal_const,
         {},
         incompatible},
        {"const against var, value_equal_const",
         {{predef_longint, vs_const}},
         {{predef_longint, vs_var}},
         cp_value_equal_const,
         {},
         incompatible},
        {"equal types for procvars",
         {{predef_longint}},
         {{predef_longint}},
         cp_procvar,
         {},
         te_exact},
        {"var against value for procvars",
         {{predef_longint, vs_var}},
         {{predef_longint}},
         cp_procvar,
         {},
         incompatible},
        {"unique type against itself", {{unique_int}}, {{unique_int}}, cp_all, {}, te_exact},
        {"hidden parameters compare by type", {hidden_byte}, {hidden_longint}, cp_all, {}, l1},
        {"hidden parameters of different kinds",
         {hidden_longint},
         {{predef_longint, vs_var, {vo_is_hidden_para}}},
         cp_none,
         {},
         incompatible},
        {"trailing hidden parameter skipped on request",
         {{predef_longint}, hidden_longint},
         {{predef_longint}},
         cp_all,
         {cpo_ignorehidden},
         te_exact},
        {"var against value, no kind check",
         {{predef_longint, vs_var}},
         {{predef_longint}},
         cp_none,
         {},
         te_exact},
        {"conversion is too weak for procvars",
         {{predef_byte}},
         {{predef_longint}},
         cp_procvar,
         {},
         incompatible},
        {"unique type against its base",
         {{unique_int}},
         {{predef_longint}},
         cp_all,
         {},
         incompatible},
        {"hidden self skipped on request",
         {hidden_self_base, {predef_longint}},
         {{predef_longint}},
         cp_all,
         {cpo_ignorehidden},
         te_exact},
        {"hidden against visible",
         {hidden_self_base, {predef_longint}},
         {{predef_longint}},
         cp_all,
         {},
         incompatible},
        {"self of different classes",
         {hidden_self_derived, {predef_longint}},
         {hidden_self_base, {predef_longint}},
         cp_procvar,
         {},
         te_equal},
        {"equal default values",
         {longint_default1},
         {longint_default1},
         cp_all,
         {cpo_comparedefaultvalue},
         te_exact},
        {"different default values",
         {longint_default1},
         {longint_default2},
         cp_all,
         {cpo_comparedefaultvalue},
         incompatible},
        {"different default values, not compared",
         {longint_default1},
         {longint_default2},
         cp_all,
         {},
         te_exact},
    };
    for (const Case& c : cases) {
        // Both lists are built anew for each row, even if rows share a description. Their symbols
        // stay in the unit table until the end of the test, which works because para() never
        // repeats a name.
        auto a = paras(c.a);
        auto b = paras(c.b);
        // The order of the arguments matters where types convert, since the first list is the
        // source and the second the target. The row text is added to the message because the loop
        // reports the same line for each failure.
        EXPECT_EQ(parameter_lists_compare(a.get(), b.get(), c.cpt, c.options), c.expected)
            << c.what;
    }
}

} // namespace
} // namespace kqc
