// Tests of the type-conversion node: one row for every conversion kind the type comparison
// reaches (its tree after the type check and the first pass, with the folded value where it
// folds, and the messages it gives), the rules of explicit casts, the portability hints, the
// dispatch tables, the storage-keeping test, and the is and as nodes.
#include "nodes/ncnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "infra/systems.h"
#include "nodes/nmem.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "tests/unit/nodes/node_checks.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

/// How a row's conversion is made.
enum class cast { implicit, explicit_, internal };

// Supplies the types, routines and operators that the conversion tests share, and the helpers that
// build a conversion, run it through the passes and return its outline. Several tests change the
// target system, which is global, so it is remembered and put back here.
class Conversions : public NodeFixture {
  protected:
    // The base fixture is set up first because the types below are entered through it. Messages
    // are cleared at the very end, so that a test starts with none left from these declarations.
    void SetUp() override {
        NodeFixture::SetUp();
        // The two records differ in whether an integer has their size: a constant can be cast to
        // the record of 4 bytes, while the one of 3 bytes is refused with a message.
        rec4 = named("TRec4", record_of_bytes(4));
        rec3 = named("TRec3", record_of_bytes(3));
        // This array starts at 1 and the next one at 0. The helpers from char array to string get
        // a Boolean for this difference: 0 for this array, 1 for the zero-based one.
        chars1_10 = named("TChars1_10", array_of(1, 10, predef_char));
        chars0_9 = named("TChars0_9", array_of(0, 9, predef_char));
        chars0_3 = named("TChars0_3", array_of(0, 3, predef_char));
        // An array of exactly one char. A char converts to it in place, while longer arrays go
        // through a string and a helper.
        chars0_0 = named("TChars0_0", array_of(0, 0, predef_char));
        wchars0_9 = named("TWChars0_9", array_of(0, 9, predef_widechar));
        bytes0_9 = named("TBytes0_9", array_of(0, 9, predef_byte));
        longints0_2 = named("TLongInts0_2", array_of(0, 2, predef_longint));
        // The bounds 0 to -1 describe no elements; the array option is what makes it a dynamic
        // array.
        auto* dyn = array_of(0, -1, predef_longint);
        dyn->arrayoptions.include(ado_IsDynamicArray);
        dynarray = named("TDynLongInts", dyn);
        // Has the same bounds as the dynamic array but not the option, and so is an open array. It
        // gets no name, which is why outlines show it as "Array Of LongInt".
        openarray = array_of(0, -1, predef_longint);
        declare_common_types();
        // Has no parent, so it is unrelated to the base class. The tests use it for casts that
        // warn and for is and as tests that fail.
        other_class = new tobjectdef(odt_class, "TOther", nullptr);
        named("TOther", other_class);
        // The only COM interface here with a GUID given to it. The conversion to TGUID and the
        // helper calls for interfaces rely on it.
        ifoo = new tobjectdef(odt_interfacecom, "IFoo", helper_interface());
        ifoo->iidguid = std::make_unique<tguid>(foo_guid);
        named("IFoo", ifoo);
        // Left without a GUID, so it can show what happens when an is test needs one and finds
        // none.
        ibar = new tobjectdef(odt_interfacecom, "IBar", helper_interface());
        named("IBar", ibar);
        impl_class = new tobjectdef(odt_class, "TImpl", nullptr);
        // Implements IFoo and nothing else, so it converts to IFoo.
        impl_class->implemented_interfaces->add(new TImplementedInterface(ifoo));
        named("TImpl", impl_class);
        // Entered as a base type under this name. An interface derived from it goes to and from a
        // variant through the dispatch helpers, while IFoo uses the plain interface helpers.
        idispatch = new tobjectdef(odt_interfacecom, "IDispatch", helper_interface());
        add_base_type("IDISPATCH", idispatch);
        idisp_child = new tobjectdef(odt_interfacecom, "IDispChild", idispatch);
        named("IDispChild", idisp_child);
        // A class reference type. A variable of it is the right operand of the is and as tests
        // against a class.
        base_ref = named("TBaseClass", new tclassrefdef(base_class));
        // Three procedure variable types follow: a plain procedure, a method pointer and a
        // function returning LongInt. They differ in the routine kind, the method pointer option
        // and the return type, the properties on which the rows depend.
        plain_procvar = named("TProc", new tprocvardef(1));
        plain_procvar->proctypeoption = potype_procedure;
        method_pointer = named("TMethod", new tprocvardef(1));
        method_pointer->procoptions.include(po_methodpointer);
        function_procvar = named("TFunc", new tprocvardef(1));
        function_procvar->proctypeoption = potype_function;
        function_procvar->returndef = predef_longint;
        // P has no parameters and fits the plain procedure type. Q takes a LongInt and does not,
        // so its row ends in an error.
        proc_p = routine_of("P", {})->procsym;
        proc_q = routine_of("Q", {predef_longint})->procsym;
        // The value 0x05 has bits 0 and 2 set in the first element; the rest of the set stays
        // empty.
        set_value[0] = 0x05;
        // The conversion operators the system unit declares for variants, and one of a record.
        tprocsym* assign_op = routine_of("$assign", {predef_variant}, predef_longint)->procsym;
        // The operators convert from variant to LongInt, from LongInt to variant and from the
        // 4-byte record to LongInt. There is none for an enumeration, so the variant rows for
        // enumerations pass through LongInt and add an integer conversion.
        add_overload(assign_op, {predef_longint}, predef_variant);
        add_overload(assign_op, {rec4}, predef_longint);
        // Must stay last, or a message given during the declarations would count for a test that
        // expects silence.
        unittest::clear_shown();
    }
    // Rows and tests switch the target to Windows CE or Linux. Putting it back here also covers a
    // test that left early through a failed assertion.
    void TearDown() override {
        target_info.system = saved_system_;
        NodeFixture::TearDown();
    }

    // The size comes from the number of Byte fields, named f0, f1 and so on. Asking for 3 gives a
    // record that no integer type matches in size.
    static trecorddef* record_of_bytes(int n) {
        auto* table = new trecordsymtable(1);
        for (int i = 0; i < n; ++i)
            table->add_field(new tfieldvarsym("f" + std::to_string(i), vs_value, predef_byte, {}));
        return new trecorddef(table);
    }
    // Bounds are inclusive, so 0 and 9 give ten elements. A high bound of -1 with a low bound of 0
    // gives none, as the dynamic and open arrays need.
    static tarraydef* array_of(int32_t low, int32_t high, tdef* element) {
        auto* a = new tarraydef(low, high, predef_longint);
        a->set_element_def(element);
        return a;
    }
    /// A load of a new local variable of type `def`.
    tnode* var(tdef* def) { return load(local_var("V" + std::to_string(++var_count_), def)); }
    // Leaves the operand unchecked: the passes run later, in the caller. The new node takes over
    // the operand, so deleting the conversion frees both.
    static ttypeconvnode* conversion(tnode* operand, tdef* to, cast how) {
        switch (how) {
        case cast::implicit: return ttypeconvnode::create(operand, to);
        case cast::explicit_: return ttypeconvnode::create_explicit(operand, to);
        case cast::internal: return ttypeconvnode::create_internal(operand, to);
        }
        // The switch handles the three enumerators, so this is reached only with a value outside
        // them.
        return nullptr;
    }
    /// The outline of the checked and first-passed conversion of `operand` to `to`; `inspect`
    /// sees the result before it is freed.
    std::string convert(tnode* operand, tdef* to, cast how = cast::implicit,
                        const std::function<void(const tnode*)>& inspect = {}) {
        tnode* n = conversion(operand, to, how);
        // The passes may replace the conversion by a constant, a helper call or the bare operand,
        // and n then points to the replacement. What follows must not assume that n is still a
        // conversion node.
        check(n);
        std::string result = outline(n);
        // An empty function counts as false and is skipped. The call has to come before the
        // delete, as it reads the tree.
        if (inspect) inspect(n);
        delete n;
        return result;
    }
    // Given to IFoo during set-up and compared with the constant that the conversion of IFoo to
    // TGUID yields.
    static constexpr tguid foo_guid{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    tdef* rec4 = nullptr;
    tdef* rec3 = nullptr;
    tdef* chars1_10 = nullptr;
    tdef* chars0_9 = nullptr;
    tdef* chars0_3 = nullptr;
    tdef* chars0_0 = nullptr;
    tdef* wchars0_9 = nullptr;
    tdef* bytes0_9 = nullptr;
    tdef* longints0_2 = nullptr;
    tdef* dynarray = nullptr;
    tdef* openarray = nullptr;
    tobjectdef* other_class = nullptr;
    tobjectdef* ifoo = nullptr;
    tobjectdef* ibar = nullptr;
    tobjectdef* impl_class = nullptr;
    tobjectdef* idispatch = nullptr;
    tobjectdef* idisp_child = nullptr;
    tdef* base_ref = nullptr;
    tprocvardef* plain_procvar = nullptr;
    tprocvardef* method_pointer = nullptr;
    tprocvardef* function_procvar = nullptr;
    tprocsym* proc_p = nullptr;
    tprocsym* proc_q = nullptr;
    tkqunormalset set_value{};

  private:
    // Counts through a whole test, so locals are called V1, V2 and so on without clashing. Tests
    // with many rows strip the number before comparing outlines.
    int var_count_ = 0;
    // Initialised when the fixture is constructed, which is before SetUp and before a test can
    // change the target.
    tsystem saved_system_ = target_info.system;
};

/// All messages a conversion row may give.
constexpr std::initializer_list<int32_t> conversion_messages = {3035, 3036, 3203, 4001, 4039,
                                                                4040, 4054, 4055, 4056};

// Operand and target are functions, because a row must not build its nodes until its settings are
// in force and its source line is set. The expected outline shows, for each node, its kind, result
// type and location, and for a conversion also its conversion kind. A tree that failed has
// LOC_INVALID.
struct Row {
    const char* what;
    std::function<tnode*()> operand;
    std::function<tdef*()> target;
    cast how;
    const char* expected;
    // The expected messages in the order given. An empty list means that none of the conversion
    // messages may appear, so the silent rows test something too.
    std::vector<int32_t> messages;
    // Changes settings before the operand is built. The loop puts the settings back after the row,
    // so a setup needs no counterpart.
    std::function<void()> setup = [] {};
    // Checks what the outline does not print, such as the text of a string constant or the value
    // of a pointer constant.
    std::function<void(const tnode*)> inspect = {};
};

// One table drives the whole test: the loop after it applies a row's setup, builds and converts
// the operand, and compares outline and messages. The result shows how a kind ends: folded to a
// constant, replaced by a helper call or by simpler nodes, or kept as a conversion node for code
// generation.
TEST_F(Conversions, EveryReachableKind) {
    // Returns a setup that replaces the whole set of mode switches and does not add to it.
    auto mode = [](tmodeswitches m) { return [m] { current_settings.mode_switches = m; }; };
    auto emulated = [] { current_settings.module_switches.include(cs_fp_emulation); };
    // Windows CE has its own set of helpers. With emulation, single to double calls STOD there,
    // while elsewhere the same row calls float32_to_float64 and wraps operand and result in
    // equal-type conversions.
    auto wince_emulated = [] {
        current_settings.module_switches.include(cs_fp_emulation);
        target_info.system = system_arm_wince;
    };
    // Without emulation the integer to real rows still call a system routine, but the result is
    // then expected in an FPU register.
    auto wince = [] { target_info.system = system_arm_wince; };
    // The constant node takes a signed value, so the bit pattern is passed on: 2^63 arrives as the
    // lowest Int64. Only the type QWord says that it is positive, and the row for it expects
    // +9.22E+18.
    auto qword_const = [](uint64_t v) {
        return [v] { return int_const(static_cast<int64_t>(v), predef_qword); };
    };
    // Captures the definition by value when the table is built, so the definition must exist by
    // then; SetUp has made it.
    auto def = [](tdef* d) { return [d] { return d; }; };
    // Creates the variable when the row runs and not when the table is built, so the load gets the
    // source line of its row.
    auto of = [&](tdef* d) { return [&, d] { return var(d); }; };
    // Some values can be traced by hand. 300 does not fit a Byte and becomes 300 - 256 = 44.
    // "ABCD" is $41424344, which is 1094861636. Currency is stored times 10000: 2 becomes 20000,
    // 25000 goes back to 2 with its fraction cut off, and 0.00025 gives 2.5, which rounds to the
    // even 2. A char to a short string is built as char shl 8 or 1, so 'x' gives $7801, whose low
    // byte is the length.
    const Row rows[] = {
        // tc_equal and tc_not_possible
        {"equal types: the operand is retyped",
         of(predef_longint),
         def(predef_longint),
         cast::implicit,
         R"(
loadn "LongInt" LOC_REF
   symbol = V
)",
         {}},
        {"an explicit cast of a constant to a record of its size",
         [] { return int_const(5, predef_byte); },
         def(rec4),
         cast::explicit_,
         R"(
typeconvn "TRec4" LOC_CONST tc_equal
   ordconstn "LongInt" LOC_CONST
      value = 5
)",
         {}},
        {"an explicit cast of a constant to a record of no integer size",
         [] { return int_const(5); },
         def(rec3),
         cast::explicit_,
         R"(
typeconvn "TRec3" LOC_INVALID tc_equal
   ordconstn "LongInt" LOC_INVALID
      value = 5
)",
         {4054}},
        {"an explicit cast between sizes that differ",
         of(predef_word),
         def(rec4),
         cast::explicit_,
         R"(
typeconvn "TRec4" LOC_INVALID tc_equal
   loadn "Word" LOC_INVALID
      symbol = V
)",
         {4054}},
        {"an implicit conversion of incompatible types",
         of(predef_longint),
         def(rec4),
         cast::implicit,
         R"(
typeconvn "TRec4" LOC_INVALID tc_not_possible
   loadn "LongInt" LOC_INVALID
      symbol = V
)",
         {4001}},
        {"an untyped operand casts to anything",
         of(predef_formal),
         def(rec3),
         cast::explicit_,
         R"(
typeconvn "TRec3" LOC_REF tc_equal
   loadn "<Formal type>" LOC_REF
      symbol = V
)",
         {}},
        // tc_string_2_string
        {"a string constant becomes an ansistring constant",
         [] { return string_const("abc"); },
         def(predef_ansistring),
         cast::implicit,
         R"(
stringconstn "AnsiString" LOC_CREF
)",
         {}},
        {"a short string to an ansistring",
         of(predef_shortstring),
         def(predef_ansistring),
         cast::implicit,
         R"(
calln "AnsiString" LOC_REF
   proc = $zvk_shortstr_to_ansistr(const ShortString):AnsiString
   callparan "ShortString" LOC_INVALID
      loadn "ShortString" LOC_REF
         symbol = V
)",
         {}},
        {"an ansistring to a short string gets the length",
         of(predef_ansistring),
         def(predef_shortstring),
         cast::implicit,
         R"(
calln "ShortString" LOC_REF
   proc = $zvk_ansistr_to_shortstr(LongInt,const AnsiString):ShortString
   callparan "AnsiString" LOC_INVALID
      loadn "AnsiString" LOC_REF
         symbol = V
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 255
)",
         {}},
        {"a widestring to a long string",
         of(predef_widestring),
         def(predef_longstring),
         cast::implicit,
         R"(
calln "LongString" LOC_REF
   proc = $zvk_widestr_to_longstr(const WideString):LongString
   callparan "WideString" LOC_INVALID
      loadn "WideString" LOC_REF
         symbol = V
)",
         {}},
        // tc_char_2_string
        {"a char constant to an ansistring",
         [] { return int_const('x', predef_char); },
         def(predef_ansistring),
         cast::implicit,
         R"(
stringconstn "AnsiString" LOC_CREF
)",
         {},
         [] {},
         [](const tnode* n) {
             // The outline shows a string constant without its text, so the kind of string and the
             // one character are checked here.
             const auto* c = static_cast<const tstringconstnode*>(n);
             EXPECT_EQ(c->cst_type, cst_ansistring);
             EXPECT_EQ(c->value_str, "x");
         }},
        {"a widechar constant to a widestring",
         [] { return int_const(0x263A, predef_widechar); },
         def(predef_widestring),
         cast::implicit,
         R"(
stringconstn "WideString" LOC_CREF
)",
         {},
         [] {},
         [](const tnode* n) {
             // The length is asserted before character 0 is read. The assertion leaves just this
             // function when it fails, and the row goes on.
             const auto* c = static_cast<const tstringconstnode*>(n);
             ASSERT_EQ(c->len, 1);
             EXPECT_EQ(widestring_get_char(c->value_ws, 0), 0x263A);
         }},
        {"a char to an ansistring",
         of(predef_char),
         def(predef_ansistring),
         cast::implicit,
         R"(
calln "AnsiString" LOC_REF
   proc = $zvk_char_to_ansistr(Char):AnsiString
   callparan "Char" LOC_INVALID
      loadn "Char" LOC_REF
         symbol = V
)",
         {}},
        {"a char to a short string: length byte and character as a word",
         of(predef_char),
         def(predef_shortstring),
         cast::implicit,
         R"(
typeconvn "ShortString" LOC_REF tc_char_2_string
   typeconvn "Word" LOC_REG tc_int_2_int
      orn "LongInt" LOC_REG
         shln "LongInt" LOC_REG
            typeconvn "LongInt" LOC_REG tc_int_2_int
               typeconvn "Byte" LOC_REF tc_int_2_int
                  loadn "Char" LOC_REF
                     symbol = V
            ordconstn "LongInt" LOC_CONST
               value = 8
         ordconstn "LongInt" LOC_CONST
            value = 1
)",
         {}},
        // tc_char_2_chararray
        {"a char to an array of one char stays",
         of(predef_char),
         def(chars0_0),
         cast::implicit,
         R"(
typeconvn "TChars0_0" LOC_REF tc_char_2_chararray
   loadn "Char" LOC_REF
      symbol = V
)",
         {}},
        {"a char constant to a longer char array",
         [] { return int_const('x', predef_char); },
         def(chars0_3),
         cast::implicit,
         R"(
calln "TChars0_3" LOC_REF
   proc = $zvk_shortstr_to_chararray(LongInt,const ShortString):Array Of Char
   callparan "ShortString" LOC_INVALID
      stringconstn "ShortString" LOC_CREF
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 4
)",
         {}},
        // tc_pchar_2_string, tc_pwchar_2_string
        {"a pchar to an ansistring",
         of(predef_char_pointer),
         def(predef_ansistring),
         cast::implicit,
         R"(
calln "AnsiString" LOC_REF
   proc = $zvk_pchar_to_ansistr(^Char):AnsiString
   callparan "^Char" LOC_INVALID
      loadn "^Char" LOC_REF
         symbol = V
)",
         {}},
        {"a pwidechar to a widestring",
         of(predef_widechar_pointer),
         def(predef_widestring),
         cast::implicit,
         R"(
calln "WideString" LOC_REF
   proc = $zvk_pwidechar_to_widestr(^WideChar):WideString
   callparan "^WideChar" LOC_INVALID
      loadn "^WideChar" LOC_REF
         symbol = V
)",
         {}},
        // tc_cchar_2_pchar, tc_cstring_2_pchar
        {"a char constant to a pchar becomes a string constant",
         [] { return int_const('x', predef_char); },
         def(predef_char_pointer),
         cast::implicit,
         R"(
typeconvn "^Char" LOC_REG tc_cstring_2_pchar
   stringconstn "ShortString" LOC_CREF
)",
         {}},
        {"a string constant to a pchar",
         [] { return string_const("abc"); },
         def(predef_char_pointer),
         cast::implicit,
         R"(
typeconvn "^Char" LOC_REG tc_cstring_2_pchar
   stringconstn "Constant String" LOC_CREF
)",
         {}},
        {"a string constant to a pwidechar is made wide",
         [] { return string_const("abc"); },
         def(predef_widechar_pointer),
         cast::implicit,
         R"(
typeconvn "^WideChar" LOC_REG tc_cstring_2_pchar
   stringconstn "WideString" LOC_CREF
)",
         {}},
        // tc_cstring_2_int
        {"four characters read as a big-endian LongWord",
         [] { return string_const("ABCD"); },
         def(predef_longint),
         cast::implicit,
         R"(
ordconstn "LongWord" LOC_CONST
   value = 1094861636
)",
         {},
         mode(macpas_mode_switches)},
        {"three characters are no integer",
         [] { return string_const("ABC"); },
         def(predef_longint),
         cast::implicit,
         R"(
typeconvn "LongInt" LOC_INVALID tc_cstring_2_int
   stringconstn "Constant String" LOC_INVALID
)",
         {4054},
         mode(macpas_mode_switches)},
        // tc_ansistring_2_pchar
        {"an ansistring cast to a pchar",
         of(predef_ansistring),
         def(predef_char_pointer),
         cast::explicit_,
         R"(
typeconvn "^Char" LOC_REG tc_ansistring_2_pchar
   loadn "AnsiString" LOC_REF
      symbol = V
)",
         {}},
        // tc_string_2_chararray
        {"a short string to an array of char",
         of(predef_shortstring),
         def(chars1_10),
         cast::implicit,
         R"(
calln "TChars1_10" LOC_REF
   proc = $zvk_shortstr_to_chararray(LongInt,const ShortString):Array Of Char
   callparan "ShortString" LOC_INVALID
      loadn "ShortString" LOC_REF
         symbol = V
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 10
)",
         {}},
        {"a string constant that fits an array of char is placed as it is",
         [] { return string_const("ab"); },
         def(chars0_9),
         cast::implicit,
         R"(
typeconvn "TChars0_9" LOC_CREF tc_string_2_chararray
   stringconstn "Constant String" LOC_CREF
)",
         {}},
        {"a string constant of 300 characters goes through an ansistring",
         [] { return string_const(std::string(300, 'z')); },
         def(chars0_9),
         cast::implicit,
         R"(
calln "TChars0_9" LOC_REF
   proc = $zvk_ansistr_to_chararray(LongInt,const AnsiString):Array Of Char
   callparan "AnsiString" LOC_INVALID
      stringconstn "AnsiString" LOC_CREF
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 10
)",
         {}},
        {"a string constant to an array of widechar",
         [] { return string_const("ab"); },
         def(wchars0_9),
         cast::implicit,
         R"(
calln "TWChars0_9" LOC_REF
   proc = $zvk_widestr_to_widechararray(LongInt,const WideString):Array Of WideChar
   callparan "WideString" LOC_INVALID
      stringconstn "WideString" LOC_CREF
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 10
)",
         {}},
        // tc_chararray_2_string
        {"a zero-based char array to an ansistring",
         of(chars0_9),
         def(predef_ansistring),
         cast::implicit,
         R"(
calln "AnsiString" LOC_REF
   proc = $zvk_chararray_to_ansistr(const Array Of Char, Boolean):AnsiString
   callparan "Boolean" LOC_INVALID
      ordconstn "Boolean" LOC_CONST
         value = 1
   callparan "Array Of Char" LOC_INVALID
      loadn "TChars0_9" LOC_REF
         symbol = V
)",
         {}},
        {"a char array from 1 to a short string",
         of(chars1_10),
         def(predef_shortstring),
         cast::implicit,
         R"(
calln "ShortString" LOC_REF
   proc = $zvk_chararray_to_shortstr(const Array Of Char, Boolean):ShortString
   callparan "Boolean" LOC_INVALID
      ordconstn "Boolean" LOC_CONST
         value = 0
   callparan "Array Of Char" LOC_INVALID
      loadn "TChars1_10" LOC_REF
         symbol = V
)",
         {}},
        {"a widechar array to a widestring",
         of(wchars0_9),
         def(predef_widestring),
         cast::implicit,
         R"(
calln "WideString" LOC_REF
   proc = $zvk_widechararray_to_widestr(const Array Of WideChar, Boolean):WideString
   callparan "Boolean" LOC_INVALID
      ordconstn "Boolean" LOC_CONST
         value = 1
   callparan "Array Of WideChar" LOC_INVALID
      loadn "TWChars0_9" LOC_REF
         symbol = V
)",
         {}},
        // tc_array_2_pointer, tc_pointer_2_array
        {"an array to a pointer to its element",
         of(bytes0_9),
         def(pbyte),
         cast::implicit,
         R"(
typeconvn "PByte" LOC_REG tc_array_2_pointer
   loadn "TBytes0_9" LOC_REF
      symbol = V
)",
         {}},
        {"a pointer to an array of its element",
         of(pbyte),
         def(bytes0_9),
         cast::implicit,
         R"(
typeconvn "TBytes0_9" LOC_REF tc_pointer_2_array
   loadn "PByte" LOC_REF
      symbol = V
)",
         {}},
        // tc_int_2_int
        {"widening a byte in memory",
         of(predef_byte),
         def(predef_longint),
         cast::implicit,
         R"(
typeconvn "LongInt" LOC_REG tc_int_2_int
   loadn "Byte" LOC_REF
      symbol = V
)",
         {}},
        {"the constant 300 to a byte: a warning and 44",
         [] { return int_const(300); },
         def(predef_byte),
         cast::implicit,
         R"(
ordconstn "Byte" LOC_CONST
   value = 44
)",
         {3036}},
        {"the constant 300 to a byte with range checks: an error",
         [] { return int_const(300); },
         def(predef_byte),
         cast::implicit,
         R"(
ordconstn "Byte" LOC_CONST
   value = 44
)",
         {3035},
         [] { current_settings.local_switches.include(cs_check_range); }},
        {"the constant 300 cast to a byte: 44 without a message",
         [] { return int_const(300); },
         def(predef_byte),
         cast::explicit_,
         R"(
ordconstn "Byte" LOC_CONST
   value = 44
)",
         {}},
        {"a constant cast to currency is scaled",
         [] { return int_const(2); },
         def(predef_s64currency),
         cast::explicit_,
         R"(
ordconstn "Currency" LOC_CONST
   value = 20000
)",
         {}},
        {"a currency constant to an integer is scaled back",
         [] { return int_const(25000, predef_s64currency); },
         def(predef_longint),
         cast::explicit_,
         R"(
ordconstn "LongInt" LOC_CONST
   value = 2
)",
         {}},
        {"an integer to currency is multiplied",
         of(predef_longint),
         def(predef_s64currency),
         cast::implicit,
         R"(
calln "Int64" LOC_REG
   proc = $zvk_mul_int64(Int64, Int64, Boolean):Int64
   callparan "Boolean" LOC_INVALID
      ordconstn "Boolean" LOC_CONST
         value = 0
   callparan "Int64" LOC_INVALID
      ordconstn "Int64" LOC_CONST
         value = 10000
   callparan "Int64" LOC_INVALID
      typeconvn "Int64" LOC_REG tc_int_2_int
         loadn "LongInt" LOC_REF
            symbol = V
)",
         {}},
        {"a currency value to an integer is divided",
         of(predef_s64currency),
         def(predef_int64),
         cast::explicit_,
         R"(
calln "Int64" LOC_REG
   proc = $zvk_div_int64(Int64, Int64):Int64
   callparan "Int64" LOC_INVALID
      typeconvn "Int64" LOC_REF tc_int_2_int
         loadn "Currency" LOC_REF
            symbol = V
   callparan "Int64" LOC_INVALID
      ordconstn "Int64" LOC_CONST
         value = 10000
)",
         {}},
        {"an enumeration value cast to an integer",
         of(enum_e),
         def(predef_longint),
         cast::explicit_,
         R"(
typeconvn "LongInt" LOC_REF tc_int_2_int
   loadn "TE" LOC_REF
      symbol = V
)",
         {}},
        // tc_int_2_bool, tc_bool_2_int, tc_bool_2_bool
        {"a byte in memory cast to a boolean stays where it is",
         of(predef_byte),
         def(predef_boolean),
         cast::explicit_,
         R"(
typeconvn "Boolean" LOC_REF tc_int_2_bool
   loadn "Byte" LOC_REF
      symbol = V
)",
         {}},
        {"a longint cast to a boolean goes to a register",
         of(predef_longint),
         def(predef_boolean),
         cast::explicit_,
         R"(
typeconvn "Boolean" LOC_REG tc_int_2_bool
   loadn "LongInt" LOC_REF
      symbol = V
)",
         {}},
        {"a boolean in memory cast to a byte keeps its location",
         of(predef_boolean),
         def(predef_byte),
         cast::explicit_,
         R"(
typeconvn "Byte" LOC_REF tc_bool_2_int
   loadn "Boolean" LOC_REF
      symbol = V
)",
         {}},
        {"a boolean cast to an int64 goes through a longword",
         of(predef_boolean),
         def(predef_int64),
         cast::explicit_,
         R"(
typeconvn "Int64" LOC_REG tc_int_2_int
   typeconvn "LongWord" LOC_REG tc_bool_2_int
      loadn "Boolean" LOC_REF
         symbol = V
)",
         {}},
        {"a boolean to a longbool",
         of(predef_boolean),
         def(predef_boolean32),
         cast::implicit,
         R"(
typeconvn "LongBool" LOC_REG tc_bool_2_bool
   loadn "Boolean" LOC_REF
      symbol = V
)",
         {}},
        // tc_real_2_real
        {"single to double in hardware",
         of(predef_s32real),
         def(predef_s64real),
         cast::implicit,
         R"(
typeconvn "Double" LOC_FPUREG tc_real_2_real
   loadn "Single" LOC_REF
      symbol = V
)",
         {}},
        {"single to double emulated",
         of(predef_s32real),
         def(predef_s64real),
         cast::implicit,
         R"(
typeconvn "Double" LOC_REF tc_equal
   calln "FLOAT64" LOC_REF
      proc = $float32_to_float64(FLOAT32REC):FLOAT64
      callparan "FLOAT32REC" LOC_INVALID
         typeconvn "FLOAT32REC" LOC_REF tc_equal
            loadn "Single" LOC_REF
               symbol = V
)",
         {},
         emulated},
        {"double to single emulated",
         of(predef_s64real),
         def(predef_s32real),
         cast::implicit,
         R"(
typeconvn "Single" LOC_REG tc_equal
   calln "FLOAT32REC" LOC_REG
      proc = $float64_to_float32(FLOAT64):FLOAT32REC
      callparan "FLOAT64" LOC_INVALID
         typeconvn "FLOAT64" LOC_REF tc_equal
            loadn "Double" LOC_REF
               symbol = V
)",
         {},
         emulated},
        {"single to double emulated on Windows CE",
         of(predef_s32real),
         def(predef_s64real),
         cast::implicit,
         R"(
calln "Double" LOC_REG
   proc = $STOD(Single):Double
   callparan "Single" LOC_INVALID
      loadn "Single" LOC_REF
         symbol = V
)",
         {},
         wince_emulated},
        {"double to single emulated on Windows CE",
         of(predef_s64real),
         def(predef_s32real),
         cast::implicit,
         R"(
calln "Single" LOC_REG
   proc = $DTOS(Double):Single
   callparan "Double" LOC_INVALID
      loadn "Double" LOC_REF
         symbol = V
)",
         {},
         wince_emulated},
        {"a real constant to single is retyped",
         [] { return real_const(1.5); },
         def(predef_s32real),
         cast::implicit,
         R"(
realconstn "Single" LOC_CREF
   value =  1.50000000000000E+000
)",
         {}},
        // tc_int_2_real
        {"a longint to double",
         of(predef_longint),
         def(predef_s64real),
         cast::implicit,
         R"(
typeconvn "Double" LOC_REF tc_equal
   calln "FLOAT64" LOC_REF
      proc = $int32_to_float64(LongInt):FLOAT64
      callparan "LongInt" LOC_INVALID
         loadn "LongInt" LOC_REF
            symbol = V
)",
         {}},
        {"a word to single",
         of(predef_word),
         def(predef_s32real),
         cast::implicit,
         R"(
typeconvn "Single" LOC_REG tc_equal
   calln "FLOAT32REC" LOC_REG
      proc = $int32_to_float32(LongInt):FLOAT32REC
      callparan "LongInt" LOC_INVALID
         typeconvn "LongInt" LOC_REG tc_int_2_int
            loadn "Word" LOC_REF
               symbol = V
)",
         {}},
        {"a longword to double goes through int64",
         of(predef_ulong),
         def(predef_s64real),
         cast::implicit,
         R"(
typeconvn "Double" LOC_REF tc_equal
   calln "FLOAT64" LOC_REF
      proc = $int64_to_float64(Int64):FLOAT64
      callparan "Int64" LOC_INVALID
         typeconvn "Int64" LOC_REG tc_int_2_int
            loadn "LongWord" LOC_REF
               symbol = V
)",
         {}},
        {"an int64 to double",
         of(predef_int64),
         def(predef_s64real),
         cast::implicit,
         R"(
typeconvn "Double" LOC_REF tc_equal
   calln "FLOAT64" LOC_REF
      proc = $int64_to_float64(Int64):FLOAT64
      callparan "Int64" LOC_INVALID
         loadn "Int64" LOC_REF
            symbol = V
)",
         {}},
        {"a qword to double has its own helper",
         of(predef_qword),
         def(predef_s64real),
         cast::implicit,
         R"(
typeconvn "Double" LOC_REF tc_equal
   calln "FLOAT64" LOC_REF
      proc = $uint64_to_float64(QWord):FLOAT64
      callparan "QWord" LOC_INVALID
         loadn "QWord" LOC_REF
            symbol = V
)",
         {}},
        {"a currency value to double is divided",
         of(predef_s64currency),
         def(predef_s64real),
         cast::implicit,
         R"(
slashn "Double" LOC_FPUREG
   typeconvn "Double" LOC_REF tc_equal
      calln "FLOAT64" LOC_REF
         proc = $int64_to_float64(Int64):FLOAT64
         callparan "Int64" LOC_INVALID
            loadn "Int64" LOC_REF
               symbol = V
   realconstn "Double" LOC_CREF
      value =  1.00000000000000E+004
)",
         {}},
        {"a longint to double on Windows CE",
         of(predef_longint),
         def(predef_s64real),
         cast::implicit,
         R"(
calln "Double" LOC_FPUREG
   proc = $ITOD(LongInt):Double
   callparan "LongInt" LOC_INVALID
      loadn "LongInt" LOC_REF
         symbol = V
)",
         {},
         wince},
        {"a longword to double on Windows CE",
         of(predef_ulong),
         def(predef_s64real),
         cast::implicit,
         R"(
calln "Double" LOC_FPUREG
   proc = $UTOD(LongWord):Double
   callparan "LongWord" LOC_INVALID
      loadn "LongWord" LOC_REF
         symbol = V
)",
         {},
         wince},
        {"an int64 to double on Windows CE",
         of(predef_int64),
         def(predef_s64real),
         cast::implicit,
         R"(
calln "Double" LOC_FPUREG
   proc = $I64TOD(Int64):Double
   callparan "Int64" LOC_INVALID
      loadn "Int64" LOC_REF
         symbol = V
)",
         {},
         wince},
        {"a qword to double on Windows CE",
         of(predef_qword),
         def(predef_s64real),
         cast::implicit,
         R"(
calln "Double" LOC_FPUREG
   proc = $UI64TOD(QWord):Double
   callparan "QWord" LOC_INVALID
      loadn "QWord" LOC_REF
         symbol = V
)",
         {},
         wince},
        {"a longint constant folds",
         [] { return int_const(-3); },
         def(predef_s64real),
         cast::implicit,
         R"(
realconstn "Double" LOC_CREF
   value = -3.00000000000000E+000
)",
         {}},
        {"a longword constant of 2^31 folds positive",
         [] { return int_const(2147483648LL, predef_ulong); },
         def(predef_s64real),
         cast::implicit,
         R"(
realconstn "Double" LOC_CREF
   value =  2.14748364800000E+009
)",
         {}},
        {"a qword constant of 2^63 folds positive",
         qword_const(9223372036854775808ULL),
         def(predef_s64real),
         cast::implicit,
         R"(
realconstn "Double" LOC_CREF
   value =  9.22337203685478E+018
)",
         {}},
        {"a currency constant folds scaled",
         [] { return int_const(25000, predef_s64currency); },
         def(predef_s64real),
         cast::implicit,
         R"(
realconstn "Double" LOC_CREF
   value =  2.50000000000000E+000
)",
         {}},
        // tc_real_2_currency
        {"a double constant to currency",
         [] { return real_const(1.5); },
         def(predef_s64currency),
         cast::implicit,
         R"(
ordconstn "Currency" LOC_CONST
   value = 15000
)",
         {}},
        {"half a unit rounds to even",
         [] { return real_const(0.00025); },
         def(predef_s64currency),
         cast::implicit,
         R"(
ordconstn "Currency" LOC_CONST
   value = 2
)",
         {}},
        {"a double to currency is rounded at run time",
         of(predef_s64real),
         def(predef_s64currency),
         cast::implicit,
         R"(
calln "Currency" LOC_REG
   proc = $zvk_round_real(Double):Int64
   callparan "Double" LOC_INVALID
      muln "Double" LOC_FPUREG
         loadn "Double" LOC_REF
            symbol = V
         realconstn "Double" LOC_CREF
            value =  1.00000000000000E+004
)",
         {}},
        // tc_load_smallset, tc_normal_2_smallset
        {"a small set to a normal set is loaded by a helper",
         of(small_set),
         def(normal_set),
         cast::implicit,
         R"(
calln "TNormalSet" LOC_REF
   proc = $zvk_set_load_small(ZVK_SMALL_SET):ZVK_NORMAL_SET
   callparan "ZVK_SMALL_SET" LOC_INVALID
      loadn "ZVK_SMALL_SET" LOC_REF
         symbol = V
)",
         {}},
        {"a normal set to a small set",
         of(normal_set),
         def(small_set),
         cast::implicit,
         R"(
typeconvn "TSmallSet" LOC_REF tc_normal_2_smallset
   loadn "TNormalSet" LOC_REF
      symbol = V
)",
         {}},
        // tc_cord_2_pointer
        {"an integer constant to a pointer (delphi)",
         [] { return int_const(5); },
         def(predef_void_pointer),
         cast::implicit,
         R"(
pointerconstn "Pointer" LOC_CONST
)",
         {},
         mode(delphi_mode_switches),
         [](const tnode* n) { EXPECT_EQ(static_cast<const tpointerconstnode*>(n)->value, 5u); }},
        // tc_intf_2_guid
        {"an interface with a GUID to TGUID",
         of(ifoo),
         def(rec_tguid_def),
         cast::implicit,
         R"(
guidconstn "TGUID" LOC_CREF
)",
         {},
         [] {},
         [](const tnode* n) { EXPECT_EQ(static_cast<const tguidconstnode*>(n)->value, foo_guid); }},
        {"a class to an interface it implements",
         of(impl_class),
         def(ifoo),
         cast::implicit,
         R"(
typeconvn "IFoo" LOC_REG tc_class_2_intf
   loadn "TImpl" LOC_REF
      symbol = V
)",
         {}},
        // tc_char_2_char
        {"a widechar constant to char keeps its character (cp437)",
         [] { return int_const(0x00E9, predef_widechar); },
         def(predef_char),
         cast::implicit,
         R"(
ordconstn "Char" LOC_CONST
   value = 130
)",
         {},
         [] { current_settings.source_codepage = "cp437"; }},
        {"a widechar constant the code page lacks",
         [] { return int_const(0x263A, predef_widechar); },
         def(predef_char),
         cast::implicit,
         R"(
ordconstn "Char" LOC_CONST
   value = 0
)",
         {}},
        {"a char constant to widechar (cp437)",
         [] { return int_const(0x82, predef_char); },
         def(predef_widechar),
         cast::implicit,
         R"(
ordconstn "WideChar" LOC_CONST
   value = 233
)",
         {},
         [] { current_settings.source_codepage = "cp437"; }},
        {"a char to widechar",
         of(predef_char),
         def(predef_widechar),
         cast::implicit,
         R"(
typeconvn "WideChar" LOC_REG tc_char_2_char
   loadn "Char" LOC_REF
      symbol = V
)",
         {}},
        // tc_dynarray_2_openarray
        {"a dynamic array to an open array",
         of(dynarray),
         def(openarray),
         cast::implicit,
         R"(
derefn "Array Of LongInt" LOC_REF
   typeconvn "Pointer" LOC_REF tc_equal
      loadn "TDynLongInts" LOC_REF
         symbol = V
)",
         {}},
        // variants
        {"a variant to a dynamic array",
         of(predef_variant),
         def(dynarray),
         cast::implicit,
         R"(
calln "TDynLongInts" LOC_REG
   proc = $zvk_variant_to_dynarray(const Variant, Pointer):Pointer
   callparan "Pointer" LOC_INVALID
      addrn "Pointer" LOC_REG
         rttin "Pointer" LOC_CREF
   callparan "Variant" LOC_INVALID
      loadn "Variant" LOC_REF
         symbol = V
)",
         {}},
        {"a dynamic array to a variant",
         of(dynarray),
         def(predef_variant),
         cast::implicit,
         R"(
calln "Variant" LOC_REF
   proc = $zvk_dynarray_to_variant(Pointer, Pointer):Variant
   callparan "Pointer" LOC_INVALID
      addrn "Pointer" LOC_REG
         rttin "Pointer" LOC_CREF
   callparan "Pointer" LOC_INVALID
      typeconvn "Pointer" LOC_REF tc_equal
         loadn "TDynLongInts" LOC_REF
            symbol = V
)",
         {}},
        {"a variant to an enumeration",
         of(predef_variant),
         def(enum_e),
         cast::implicit,
         R"(
typeconvn "TE" LOC_REG tc_int_2_int
   calln "LongInt" LOC_REG
      proc = local $assign(Variant):LongInt
      callparan "Variant" LOC_INVALID
         loadn "Variant" LOC_REF
            symbol = V
)",
         {}},
        {"an enumeration to a variant",
         of(enum_e),
         def(predef_variant),
         cast::implicit,
         R"(
calln "Variant" LOC_REF
   proc = local $assign(LongInt):Variant
   callparan "LongInt" LOC_INVALID
      typeconvn "LongInt" LOC_REF tc_int_2_int
         loadn "TE" LOC_REF
            symbol = V
)",
         {}},
        {"an interface to a variant",
         of(ifoo),
         def(predef_variant),
         cast::implicit,
         R"(
calln "Variant" LOC_REF
   proc = $zvk_interface_to_variant(const IHELPERRESULT):Variant
   callparan "IHELPERRESULT" LOC_INVALID
      typeconvn "IHELPERRESULT" LOC_REF tc_equal
         loadn "IFoo" LOC_REF
            symbol = V
)",
         {}},
        {"a dispatch interface to a variant",
         of(idisp_child),
         def(predef_variant),
         cast::implicit,
         R"(
calln "Variant" LOC_REF
   proc = $zvk_idispatch_to_variant(const IHELPERRESULT):Variant
   callparan "IHELPERRESULT" LOC_INVALID
      typeconvn "IHELPERRESULT" LOC_REF tc_equal
         loadn "IDispChild" LOC_REF
            symbol = V
)",
         {}},
        {"a variant to an interface",
         of(predef_variant),
         def(ifoo),
         cast::implicit,
         R"(
calln "IFoo" LOC_REF
   proc = $zvk_variant_to_interface(const Variant):IHELPERRESULT
   callparan "Variant" LOC_INVALID
      loadn "Variant" LOC_REF
         symbol = V
)",
         {}},
        {"a variant to a dispatch interface",
         of(predef_variant),
         def(idisp_child),
         cast::implicit,
         R"(
calln "IDispChild" LOC_REF
   proc = $zvk_variant_to_idispatch(const Variant):IHELPERRESULT
   callparan "Variant" LOC_INVALID
      loadn "Variant" LOC_REF
         symbol = V
)",
         {}},
        // tc_array_2_dynarray
        {"a static array to a dynamic array",
         of(longints0_2),
         def(dynarray),
         cast::implicit,
         R"(
blockn "TDynLongInts" LOC_REF
   statementn <nil> LOC_VOID
      nothingn "untyped" LOC_VOID
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 4, temptypedef = "TDynLongInts", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      tempcreaten "untyped" LOC_VOID
         size = 4, temptypedef = "LongInt", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      assignn "untyped" LOC_VOID
         temprefn "LongInt" LOC_REF
            temptypedef = "LongInt", tempinfo = $ADDRESS
         ordconstn "LongInt" LOC_CONST
            value = 3
   statementn <nil> LOC_VOID
      calln "untyped" LOC_VOID
         proc = $zvk_dynarray_setlength(var Pointer, Pointer, LongInt, Pointer)
         callparan "Pointer" LOC_INVALID
            addrn "Pointer" LOC_REG
               temprefn "LongInt" LOC_REF
                  temptypedef = "LongInt", tempinfo = $ADDRESS
         callparan "LongInt" LOC_INVALID
            ordconstn "LongInt" LOC_CONST
               value = 1
         callparan "Pointer" LOC_INVALID
            addrn "Pointer" LOC_REG
               rttin "Pointer" LOC_CREF
         callparan "Pointer" LOC_INVALID
            typeconvn "Pointer" LOC_REF tc_equal
               temprefn "TDynLongInts" LOC_REF
                  temptypedef = "TDynLongInts", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: FALSE, temptypedef = "LongInt", tempinfo = $ADDRESS
   statementn <nil> LOC_VOID
      assignn "untyped" LOC_VOID
         typeconvn "TLongInts0_2" LOC_REF tc_equal
            derefn "untyped" LOC_REF
               typeconvn "Pointer" LOC_REF tc_equal
                  temprefn "TDynLongInts" LOC_REF
                     temptypedef = "TDynLongInts", tempinfo = $ADDRESS
         loadn "TLongInts0_2" LOC_REF
            symbol = V
   statementn <nil> LOC_VOID
      tempdeleten "untyped" LOC_VOID
         release_to_normal: TRUE, temptypedef = "TDynLongInts", tempinfo = $ADDRESS
   statementn <nil> LOC_REF
      temprefn "TDynLongInts" LOC_REF
         temptypedef = "TDynLongInts", tempinfo = $ADDRESS
)",
         {}},
        // explicit casts between classes and interfaces
        {"unrelated classes: a warning",
         of(base_class),
         def(other_class),
         cast::explicit_,
         R"(
typeconvn "TOther" LOC_REF tc_equal
   loadn "TBase" LOC_REF
      symbol = V
)",
         {4040}},
        {"a class to an interface it does not implement: an error",
         of(base_class),
         def(ibar),
         cast::explicit_,
         R"(
typeconvn "IBar" LOC_INVALID tc_equal
   loadn "TBase" LOC_INVALID
      symbol = V
)",
         {4039}},
        {"a derived class to its base",
         of(derived_class),
         def(base_class),
         cast::implicit,
         R"(
typeconvn "TBase" LOC_REF tc_equal
   loadn "TDerived" LOC_REF
      symbol = V
)",
         {}},
        {"an internal cast between unrelated classes says nothing",
         of(base_class),
         def(other_class),
         cast::internal,
         R"(
typeconvn "TOther" LOC_REF tc_equal
   loadn "TBase" LOC_REF
      symbol = V
)",
         {}},
        // ordinals and pointers
        {"a longint cast to a pointer: a hint",
         of(predef_longint),
         def(predef_void_pointer),
         cast::explicit_,
         R"(
typeconvn "Pointer" LOC_REF tc_equal
   loadn "LongInt" LOC_REF
      symbol = V
)",
         {4055}},
        {"a pointer cast to an int64: a warning",
         of(predef_void_pointer),
         def(predef_int64),
         cast::explicit_,
         R"(
typeconvn "Int64" LOC_REG tc_int_2_int
   loadn "Pointer" LOC_REF
      symbol = V
)",
         {4056}},
        {"an internal cast of a pointer to an int64 says nothing",
         of(predef_void_pointer),
         def(predef_int64),
         cast::internal,
         R"(
typeconvn "Int64" LOC_REG tc_int_2_int
   loadn "Pointer" LOC_REF
      symbol = V
)",
         {}},
        {"the constant 5 cast to a pointer folds without a hint",
         [] { return int_const(5); },
         def(predef_void_pointer),
         cast::explicit_,
         R"(
pointerconstn "Pointer" LOC_CONST
)",
         {},
         [] {},
         [](const tnode* n) { EXPECT_EQ(static_cast<const tpointerconstnode*>(n)->value, 5u); }},
        {"a pointer constant to an integer",
         [] { return tpointerconstnode::create(7, predef_void_pointer); },
         def(predef_longint),
         cast::explicit_,
         R"(
ordconstn "LongInt" LOC_CONST
   value = 7
)",
         {}},
        // nil
        {"nil cast to a longint folds to 0",
         [] { return tnilnode::create(); },
         def(predef_longint),
         cast::explicit_,
         R"(
ordconstn "LongInt" LOC_CONST
   value = 0
)",
         {}},
        {"nil to a typed pointer",
         [] { return tnilnode::create(); },
         def(pbyte),
         cast::implicit,
         R"(
niln "PByte" LOC_CONST
)",
         {}},
        {"nil to a class is retyped",
         [] { return tnilnode::create(); },
         def(base_class),
         cast::implicit,
         R"(
niln "TBase" LOC_CONST
)",
         {}},
        {"nil to a method pointer is not folded",
         [] { return tnilnode::create(); },
         def(method_pointer),
         cast::implicit,
         R"(
typeconvn "<procedure variable type of procedure of object;>" LOC_CONST tc_equal
   niln "Pointer" LOC_CONST
)",
         {}},
        // sets
        {"a small set constant to a normal set is retyped",
         [&] { return tsetconstnode::create(&set_value, small_set); },
         def(normal_set),
         cast::implicit,
         R"(
setconstn "TNormalSet" LOC_CREF
)",
         {}},
        // routines as procedure values (TP mode)
        {"a routine named without arguments becomes its address",
         [&] { return call(proc_p, {}); },
         def(plain_procvar),
         cast::implicit,
         R"x(
typeconvn "<procedure variable type of procedure;>" LOC_REG tc_proc_2_procvar
   loadn "local P" LOC_REF
      symbol = P
      procdef = local P
)x",
         {},
         mode(tp_mode_switches)},
        {"a routine that does not fit the procedure type",
         [&] { return call(proc_q, {}); },
         def(plain_procvar),
         cast::implicit,
         R"x(
typeconvn "<procedure variable type of procedure;>" LOC_INVALID tc_not_possible
   loadn "local Q(LongInt)" LOC_INVALID
      symbol = Q
      procdef = local Q(LongInt)
)x",
         {4001},
         mode(tp_mode_switches)},
        {"a procedure variable is called where its result is wanted",
         of(function_procvar),
         def(predef_longint),
         cast::implicit,
         R"(
calln "LongInt" LOC_REG
   proc = <nil>
   loadn "<procedure variable type of function:LongInt;>" LOC_REF
      symbol = V
)",
         {},
         mode(tp_mode_switches)},
        // operators
        {"a record to an integer through its operator",
         of(rec4),
         def(predef_longint),
         cast::implicit,
         R"(
calln "LongInt" LOC_REG
   proc = local $assign(TRec4):LongInt
   callparan "TRec4" LOC_INVALID
      loadn "TRec4" LOC_REF
         symbol = V
)",
         {}},
    };
    // Each row gets its own source line, starting at 101. A message is then known to come from
    // this row's nodes and to carry their position.
    int32_t line = 100;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The four settings and the target system that a setup may change are saved for each row,
        // so the order of the rows does not matter.
        const tmodeswitches saved_modes = current_settings.mode_switches;
        const tmoduleswitches saved_module = current_settings.module_switches;
        const tlocalswitches saved_local = current_settings.local_switches;
        const std::string saved_codepage = current_settings.source_codepage;
        const tsystem saved_system = target_info.system;
        // Cleared before the setup and the operand, so that everything said while the row runs is
        // counted.
        unittest::clear_shown();
        // Has to come before the conversion is checked, because the checks read these settings:
        // the same constant 300 gives a warning by default and an error with range checks on.
        r.setup();
        // Nodes take their position when they are created, so the line is set before the operand
        // is built.
        at(++line);
        tnode* operand = r.operand();
        // Variables are numbered in row order; the rows name them all alike.
        static const std::regex numbered(R"(symbol = V\d+)");
        // Replaces V1, V2 and so on by V, so rows can be added or moved without changing the
        // expected outlines of later ones. Symbols such as P and Q have no such number and stay as
        // they are.
        const std::string got = std::regex_replace(convert(operand, r.target(), r.how, r.inspect),
                                                   numbered, "symbol = V");
        // The rows write the outline from the line after the opening quote.
        expect_outline("\n" + got, r.expected);
        std::vector<int32_t> numbers;
        // Looks only for the numbers listed for conversions. A row that expects a new number needs
        // it in that list as well.
        for (const shown_message& m : shown_numbers(conversion_messages)) {
            numbers.push_back(m.nr);
            EXPECT_EQ(m.line, line) << m.nr;
        }
        // Comparing the whole list catches a missing message, an extra one and a changed order
        // alike.
        EXPECT_EQ(numbers, r.messages);
        // The loop uses expectations that let it go on after a failure. An assertion here would
        // leave the test before the settings are put back.
        current_settings.mode_switches = saved_modes;
        current_settings.module_switches = saved_module;
        current_settings.local_switches = saved_local;
        current_settings.source_codepage = saved_codepage;
        target_info.system = saved_system;
    }
}

// A conversion node normally chooses its kind by comparing the types. With the kind set
// beforehand, an operand that the comparison would not have allowed reaches the code for that
// kind, which must stop with an internal error.
TEST_F(Conversions, AKindSetBeforeSkipsTheComparisonAndOperandsThatDoNotFitAreInternalErrors) {
    // The operand is a function so that its node is built just before the check; the target is a
    // plain definition that exists already.
    struct Case {
        const char* what;
        tconverttype kind;
        std::function<tnode*()> operand;
        tdef* target;
        int32_t internal_error;
    };
    // Each kind is paired with an operand or target that lacks what the kind relies on: a string
    // or ordinal constant, a Char and WideChar pair, a currency target, or an array constructor.
    // The numbers differ, so a row also shows that its own check stopped it.
    const Case cases[] = {
        {"four characters without a string constant", tc_cstring_2_int,
         [&] { return var(predef_longint); }, predef_longint, 200510012},
        {"an ordinal to a pointer without a constant", tc_cord_2_pointer,
         [&] { return var(predef_longint); }, predef_void_pointer, 200104023},
        {"a character pair that is not Char and WideChar", tc_char_2_char,
         [] { return int_const(65, predef_byte); }, predef_char, 200105131},
        {"a real to currency whose target is no currency", tc_real_2_currency,
         [&] { return var(predef_s64real); }, predef_s64real, 200304221},
        {"a set from something that is no array constructor", tc_arrayconstructor_2_set,
         [&] { return var(predef_longint); }, normal_set, 5546},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ttypeconvnode* n = ttypeconvnode::create(c.operand(), c.target);
        // Must be set before the type check, which would otherwise compare the two types and pick
        // a kind itself.
        n->convtype = c.kind;
        // The check takes a reference to a general node pointer, so the typed pointer cannot be
        // passed directly.
        tnode* root = n;
        // The internal error ends the type check and returns control to the test, which still owns
        // the tree and deletes it afterwards.
        unittest::expect_internal_error([&] { run_type_check(root); }, c.internal_error);
        delete root;
    }
    // An array whose high bound is below its low bound has no length.
    tarraydef* broken = array_of(0, 9, predef_char);
    // The bound is changed after a valid array was built. The length would be -5 - 0 + 1 = -4,
    // which the conversion must refuse and not pass on to a helper as a length.
    broken->highrange = -5;
    tnode* root = ttypeconvnode::create(var(predef_shortstring), broken);
    // Set by hand as in the table above, so that the type check goes straight to the code that
    // works out the array length.
    static_cast<ttypeconvnode*>(root)->convtype = tc_string_2_chararray;
    unittest::expect_internal_error([&] { run_type_check(root); }, 200501051);
    delete root;
}

// The emulation helpers exist for Single and Double only, so an 80-bit real on either side must
// end in an internal error, with and without Windows CE.
TEST_F(Conversions, EmulatedRealsAreSingleOrDouble) {
    // Stays on for all rows of this test; without it a real conversion is left to the hardware and
    // no helper is looked for.
    current_settings.module_switches.include(cs_fp_emulation);
    struct Case {
        tdef* from;
        tdef* to;
        tsystem system;
        int32_t internal_error;
    };
    // The three pairs are an 80-bit source, Single to 80-bit and Double to 80-bit. They come once
    // for each target, because the two targets choose their helpers in separate code, as the six
    // different numbers show.
    const Case cases[] = {
        {predef_s80real, predef_s64real, system_arm_linux, 200610153},
        {predef_s32real, predef_s80real, system_arm_linux, 200610152},
        {predef_s64real, predef_s80real, system_arm_linux, 200610151},
        {predef_s80real, predef_s64real, system_arm_wince, 2005082702},
        {predef_s32real, predef_s80real, system_arm_wince, 2005082703},
        {predef_s64real, predef_s80real, system_arm_wince, 2005082704},
    };
    for (const Case& c : cases) {
        // Set before the conversion is checked, since the helper is chosen by target. TearDown
        // puts the original system back.
        target_info.system = c.system;
        tnode* n = ttypeconvnode::create(var(c.from), c.to);
        n->flags.include(nf_internal);
        // Both passes run inside the expectation, so the test does not depend on which of them
        // finds the unsupported type.
        unittest::expect_internal_error([&] { check(n); }, c.internal_error);
        delete n;
    }
}

/// Records which code generator a conversion's dispatch reaches.
class tprobeconvnode : public ttypeconvnode {
  public:
    // These overrides note their own name and generate no code, so dispatch can be tested without
    // a code generator or a complete tree.
    void generate_int_to_int() override { called = "int_to_int"; }
    void generate_cstring_to_pchar() override { called = "cstring_to_pchar"; }
    void generate_cstring_to_int() override { called = "cstring_to_int"; }
    void generate_string_to_chararray() override { called = "string_to_chararray"; }
    void generate_array_to_pointer() override { called = "array_to_pointer"; }
    void generate_pointer_to_array() override { called = "pointer_to_array"; }
    void generate_char_to_string() override { called = "char_to_string"; }
    void generate_int_to_real() override { called = "int_to_real"; }
    void generate_real_to_real() override { called = "real_to_real"; }
    void generate_cord_to_pointer() override { called = "cord_to_pointer"; }
    void generate_proc_to_procvar() override { called = "proc_to_procvar"; }
    void generate_bool_to_int() override { called = "bool_to_int"; }
    void generate_int_to_bool() override { called = "int_to_bool"; }
    void generate_bool_to_bool() override { called = "bool_to_bool"; }
    void generate_ansistring_to_pchar() override { called = "ansistring_to_pchar"; }
    void generate_class_to_intf() override { called = "class_to_intf"; }
    void generate_char_to_char() override { called = "char_to_char"; }
    // Records a name as well, so that reaching the empty generator can be told apart from reaching
    // none.
    void generate_nothing() override { called = "nothing"; }

    // Holds the name of the last generator reached. The test clears it before each dispatch; if no
    // generator ran it stays empty, which differs even from the expected "nothing".
    std::string called;
};

// Goes through the conversion kinds and checks where each one leads in code generation, then
// checks the first pass and the type check. A new kind is covered at once: it is expected to
// generate nothing until it gets an entry in the list below.
TEST_F(Conversions, TheDispatchTablesHaveAnEntryPerKind) {
    // Code generation: the kinds with code of their own, every other kind generates nothing.
    const std::pair<tconverttype, const char*> generators[] = {
        {tc_char_2_string, "char_to_string"},
        {tc_cstring_2_pchar, "cstring_to_pchar"},
        {tc_cstring_2_int, "cstring_to_int"},
        {tc_ansistring_2_pchar, "ansistring_to_pchar"},
        {tc_string_2_chararray, "string_to_chararray"},
        {tc_array_2_pointer, "array_to_pointer"},
        {tc_pointer_2_array, "pointer_to_array"},
        {tc_int_2_int, "int_to_int"},
        {tc_int_2_bool, "int_to_bool"},
        {tc_bool_2_bool, "bool_to_bool"},
        {tc_bool_2_int, "bool_to_int"},
        {tc_real_2_real, "real_to_real"},
        {tc_int_2_real, "int_to_real"},
        {tc_proc_2_procvar, "proc_to_procvar"},
        {tc_cord_2_pointer, "cord_to_pointer"},
        {tc_class_2_intf, "class_to_intf"},
        {tc_char_2_char, "char_to_char"},
    };
    // Conversion nodes are created through this replaceable class. It is global, so the old value
    // is kept and put back right after the one probe has been made.
    const tnodeclass* saved = typeconvnode_class;
    typeconvnode_class = &node_class_of<tprobeconvnode>;
    // Created while the probe class is installed, so the object is a tprobeconvnode although
    // create returns the base type. The cast below relies on this.
    std::unique_ptr<ttypeconvnode> probe(ttypeconvnode::create(var(predef_longint), predef_byte));
    // Put back before the loops, so that conversions created later in this test or in others are
    // ordinary ones again.
    typeconvnode_class = saved;
    auto* p = static_cast<tprobeconvnode*>(probe.get());
    // Runs over the whole enumeration and not over the list, so that kinds missing from the list
    // are tested too.
    for (unsigned k = 0; k < tconverttype_count; ++k) {
        const auto kind = static_cast<tconverttype>(k);
        // The default applies to kinds without a generator of their own, such as tc_equal; the
        // search below replaces it when the kind is listed.
        std::string expected = "nothing";
        for (const auto& [gk, name] : generators)
            if (gk == kind) expected = name;
        // Without this, a dispatch that reached nothing could pass on the name left by the
        // previous kind.
        p->called.clear();
        p->generate_code_by_kind(kind);
        EXPECT_EQ(p->called, expected) << tconverttype_names[k];
    }

    // First pass: the kinds the type check always replaces have no entry; the kinds it always
    // folds are internal errors.
    const std::pair<tconverttype, int32_t> refused[] = {
        {tc_none, 200312081},
        {tc_string_2_string, 200312081},
        {tc_pchar_2_string, 200312081},
        {tc_chararray_2_string, 200312081},
        {tc_real_2_currency, 200312081},
        {tc_pwchar_2_string, 200312081},
        {tc_variant_2_dynarray, 200312081},
        {tc_dynarray_2_variant, 200312081},
        {tc_variant_2_enum, 200312081},
        {tc_enum_2_variant, 200312081},
        {tc_interface_2_variant, 200312081},
        {tc_variant_2_interface, 200312081},
        {tc_array_2_dynarray, 200312081},
        {tc_cstring_2_int, 200510014},
        {tc_cchar_2_pchar, 200104021},
        {tc_arrayconstructor_2_set, 200104022},
        {tc_cord_2_pointer, 200104043},
    };
    // The first thirteen kinds share one number, that of an absent entry. The last four have
    // functions of their own, each with its own number, as the type check should have folded them
    // before.
    for (const auto& [kind, nr] : refused) {
        SCOPED_TRACE(tconverttype_names[kind]);
        // The kind is captured through a new variable because a name from a structured binding
        // cannot be captured by a plain reference capture before C++20.
        unittest::expect_internal_error([&, kind = kind] { firstpass_by_convtype(p, kind); }, nr);
    }
    // Kinds without a type check of their own keep the node.
    for (tconverttype kind : {tc_equal, tc_int_2_bool, tc_load_smallset, tc_class_2_intf})
        EXPECT_EQ(typecheck_by_convtype(p, kind), nullptr);
}

// Asks whether a converted variable can still be treated as the same storage. The conversions are
// not type checked; kind, types and flags are set by hand, so that one combination is tested at a
// time.
TEST_F(Conversions, WhetherACastKeepsTheOperandsStorage) {
    // The last three fields are two conditions and the answer: an explicit cast, TP mode, and
    // whether the storage is kept.
    struct Case {
        const char* what;
        tconverttype kind;
        tdef* from;
        tdef* to;
        bool is_explicit;
        bool tp7;
        bool keeps;
    };
    // Integers keep the storage when the sizes agree. A narrower type keeps it in TP mode only,
    // where it reads part of the variable: Word within LongInt. A wider type does not even there,
    // as LongInt would read beyond a Word. For booleans of one size the explicit row keeps the
    // storage and the implicit one does not.
    const Case cases[] = {
        {"equal", tc_equal, predef_longint, rec4, false, false, true},
        {"an untyped operand", tc_int_2_int, predef_formal, predef_longint, false, false, true},
        {"integers of one size", tc_int_2_int, predef_longint, predef_ulong, false, false, true},
        {"a narrower integer", tc_int_2_int, predef_longint, predef_word, false, false, false},
        {"a narrower integer in TP", tc_int_2_int, predef_longint, predef_word, false, true, true},
        {"a wider integer in TP", tc_int_2_int, predef_word, predef_longint, false, true, false},
        {"an explicit boolean of one size", tc_int_2_bool, predef_byte, predef_boolean, true, false,
         true},
        {"an implicit boolean", tc_bool_2_int, predef_boolean, predef_byte, false, false, false},
        {"an integer to a real", tc_int_2_real, predef_longint, predef_s64real, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each row in both directions, so that a TP row does not leave its mode to the
        // next one.
        current_settings.mode_switches = c.tp7 ? tp_mode_switches : default_mode_switches;
        tnode* operand = var(c.from);
        // The operand needs its result type, which the function compares with the target. The
        // conversion node is left unchecked on purpose.
        run_type_check(operand);
        std::unique_ptr<ttypeconvnode> n(ttypeconvnode::create(operand, c.to));
        // Result type and kind are filled in by hand. A type check would choose the kind from the
        // types, and a pair such as LongInt to the 4-byte record with tc_equal could then not be
        // tested.
        n->resultdef = c.to;
        n->convtype = c.kind;
        if (c.is_explicit) n->flags.include(nf_explicit);
        EXPECT_EQ(typeconv_keeps_representation(n.get()), c.keeps);
    }
}

// An equal type normally removes the conversion and gives the operand the new type, as the first
// row of the large table shows. A conversion marked as absolute has to stay in the tree.
TEST_F(Conversions, AnAbsoluteVariablesConversionStays) {
    tnode* n = ttypeconvnode::create(var(predef_longint), predef_longint);
    // Set before the check, because the type check is where the node would be removed.
    n->flags.include(nf_absolute);
    // The comma operator runs the check first and then passes on n, which the check may have
    // replaced. This is the first variable of a new fixture, so its name is V1 and the number need
    // not be stripped.
    expect_outline("\n" + outline((check(n), n)), R"(
typeconvn "LongInt" LOC_REF tc_equal
   loadn "LongInt" LOC_REF
      symbol = V1
)");
    delete n;
}

// No target type is given here. The conversion has to build a procedure variable type from the
// routine: its parameters, return type, kind and nesting level.
TEST_F(Conversions, ARoutineMadeAProcedureValueGetsItsOwnType) {
    // Two parameters of different types and a result, so that a lost or swapped parameter would
    // show.
    tprocdef* pd = routine_of("R", {predef_longint, predef_byte}, predef_boolean);
    // Pairs the nesting level of the routine with whether taking its address makes the current
    // procedure need a stack frame.
    struct Case {
        uint8_t level;
        bool needs_frame;
    };
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.level);
        // The same routine is used at both levels; changing the level of its parameter table is
        // enough to make it count as nested.
        pd->parast->level = c.level;
        // The flag stays set once it is there, so it is cleared to make sure that the value read
        // below comes from this round.
        procinfo->flags.exclude(pi_needs_stackframe);
        // The operand is a load of the routine and not a call, which would ask for its result.
        tnode* n = ttypeconvnode::create_proc_to_procvar(load(pd->procsym));
        check(n);
        ASSERT_FALSE(failed);
        ASSERT_EQ(n->nodetype, typeconvn);
        EXPECT_EQ(n->expectloc, LOC_REGISTER);
        // The checked cast tells whether the result type is a procedure variable type at all. The
        // assertion after it guards the reads that follow.
        auto* pv = dynamic_cast<tprocvardef*>(n->resultdef);
        ASSERT_NE(pv, nullptr);
        EXPECT_EQ(pv->parast->level, c.level);
        EXPECT_EQ(pv->returndef, predef_boolean);
        EXPECT_EQ(pv->proctypeoption, potype_function);
        // The value is a bare code address: marked as address only, and not as a method pointer,
        // which would carry an instance as well.
        EXPECT_TRUE(pv->procoptions.contains(po_addressonly));
        EXPECT_FALSE(pv->procoptions.contains(po_methodpointer));
        // Asserted, because the second entry is read next. The list counts from 0, so index 1 is
        // the Byte parameter, whose own number is 2.
        ASSERT_EQ(pv->paras->count(), 2);
        auto* second = static_cast<tparavarsym*>(pv->paras->get(1));
        EXPECT_EQ(second->vardef, predef_byte);
        EXPECT_EQ(second->paranr, 2);
        // Besides the single fields, the general comparison must find the new type equal to the
        // routine, so that a variable of this type accepts it.
        EXPECT_EQ(procedure_to_procvar_compare(pd, pv), te_equal);
        // At level 1 the flag stays clear; at level 2 it must have been set again during the
        // check.
        EXPECT_EQ(procinfo->flags.contains(pi_needs_stackframe), c.needs_frame);
        delete n;
    }
}

// Covers the shortcut for inserted conversions: an equal type is written straight into the
// operand, a different one gets a node, and a small set to a normal set gets one although both are
// sets, as their storage differs.
TEST_F(Conversions, InsertedConversionsRetypeEqualTypesExceptAcrossSetKinds) {
    tnode* a = var(predef_longint);
    // LongInt and LongWord have the same size but different ranges, so they are not equal and a
    // conversion node is put above the load. The pointer is passed by reference and then refers to
    // that node.
    insert_type_conversion(a, predef_ulong);
    EXPECT_EQ(a->nodetype, typeconvn);
    tnode* b = var(predef_longint);
    // A separate definition with the range of LongInt. It compares as equal although it is another
    // object, so the load stays the root and only its result type changes.
    tdef* alias = named("TAlias", new torddef(s32bit, -2147483648LL, 2147483647));
    insert_type_conversion(b, alias);
    EXPECT_EQ(b->nodetype, loadn);
    EXPECT_EQ(b->resultdef, alias);
    tnode* c = var(small_set);
    // The kind shows that the small set will be expanded by the set helper. Merely retyping the
    // load would make later code read a normal set from the smaller variable.
    insert_internal_type_conversion(c, normal_set);
    ASSERT_EQ(c->nodetype, typeconvn);
    EXPECT_EQ(static_cast<ttypeconvnode*>(c)->convtype, tc_load_smallset);
    // The internal form of the insertion must mark the node, which the plain form is not asked to
    // do here.
    EXPECT_TRUE(c->flags.contains(nf_internal));
    delete a;
    delete b;
    delete c;
}

// ---------------------------------------------------------------------------------------------
// is and as

constexpr std::initializer_list<int32_t> class_test_messages = {3180, 4009, 4039, 4041, 4060};

// The type check turns an is test into a call of a run-time helper, chosen by the kinds of both
// operands. The table covers the helpers and the errors; the end of the test covers a right
// operand that fits none of them.
TEST_F(Conversions, IsTestsBecomeHelperCalls) {
    // Implements IBar, so the error expected for this pair comes from the absent GUID and not from
    // an interface the class lacks.
    auto* bar_class = named("TBarImpl", new tobjectdef(odt_class, "TBarImpl", nullptr));
    bar_class->implemented_interfaces->add(new TImplementedInterface(ibar));
    auto* named_corba = named("INamed", new tobjectdef(odt_interfacecorba, "INamed", nullptr));
    // CORBA interfaces are told apart by a string and not by a GUID. The next interface gets no
    // string.
    named_corba->iidstr = "shapes.named";
    auto* anonymous_corba = named("IAnon", new tobjectdef(odt_interfacecorba, "IAnon", nullptr));
    // Implements both CORBA interfaces. The anonymous one therefore fails because of its
    // identifier alone.
    auto* corba_class = named("TCorbaImpl", new tobjectdef(odt_class, "TCorbaImpl", nullptr));
    corba_class->implemented_interfaces->add(new TImplementedInterface(named_corba));
    corba_class->implemented_interfaces->add(new TImplementedInterface(anonymous_corba));
    // The right operand is a function, because it may be a variable or a type node and must be
    // created with the line of its row.
    struct Case {
        const char* what;
        tdef* instance;
        std::function<tnode*()> cls;
        std::vector<int32_t> messages;
        /// After an error the general helper is called, silently.
        const char* helper = "$zvk_do_is";
    };
    // The helper depends on both sides: a class reference leads to the general helper; a COM
    // interface to one helper for class instances and another for interface instances; a CORBA
    // interface to its own. Error rows keep the default, as the general helper is called after an
    // error.
    const Case cases[] = {
        {"a class against a related class", derived_class, [&] { return var(base_ref); }, {}},
        {"no class against a class", predef_longint, [&] { return var(base_ref); }, {4009}},
        {"an unrelated class", other_class, [&] { return var(base_ref); }, {4039}},
        {"a class against an interface it implements",
         impl_class,
         [&] { return ttypenode::create(ifoo); },
         {},
         "$zvk_class_is_intf"},
        {"an interface against a related one",
         ifoo,
         [&] { return ttypenode::create(ifoo); },
         {},
         "$zvk_intf_is"},
        {"a class against a CORBA interface it implements",
         corba_class,
         [&] { return ttypenode::create(named_corba); },
         {},
         "$zvk_class_is_corbaintf"},
        {"a COM interface without a GUID",
         bar_class,
         [&] { return ttypenode::create(ibar); },
         {3180}},
        {"a CORBA interface without an identifier",
         corba_class,
         [&] { return ttypenode::create(anonymous_corba); },
         {3180}},
        {"a CORBA interface instance",
         named_corba,
         [&] { return ttypenode::create(named_corba); },
         {4060}},
        {"a class against an interface it lacks",
         base_class,
         [&] { return ttypenode::create(ifoo); },
         {4039}},
        {"unrelated interfaces", ibar, [&] { return ttypenode::create(ifoo); }, {4039}},
        {"no class against an interface",
         predef_longint,
         [&] { return ttypenode::create(ifoo); },
         {4009}},
    };
    int32_t line = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        // A line of its own for each row, from 11 on, so that the position of a message can be
        // checked along with its number.
        at(++line);
        tnode* n = tisnode::create(var(c.instance), c.cls());
        // The type check alone is enough here, since it already replaces the node by the call. The
        // first pass would add nothing to what is compared.
        run_type_check(n);
        std::vector<int32_t> numbers;
        for (const shown_message& m : shown_numbers(class_test_messages)) {
            numbers.push_back(m.nr);
            EXPECT_EQ(m.line, line);
        }
        // One error for each failing row: a second message from checking the helper call would
        // make the lists differ.
        EXPECT_EQ(numbers, c.messages);
        // Holds for the error rows too. It is asserted because the next line reads the node as a
        // call.
        ASSERT_EQ(n->nodetype, calln);
        EXPECT_EQ(static_cast<tcallnode*>(n)->routine_symbol->real_name(), c.helper);
        // An instance that is no class cannot be passed to the helper either (silently, after
        // the first error): the call is left with the error type.
        EXPECT_EQ(n->resultdef, c.instance->typ == objectdef ? predef_boolean : error_def);
        delete n;
    }
    // Against something that is neither a class reference nor an interface: a Boolean error.
    unittest::clear_shown();
    // The expected pair below contains this line, and it lies beyond the lines given to the rows
    // above.
    at(40);
    tnode* n = tisnode::create(var(base_class), ttypenode::create(predef_longint));
    run_type_check(n);
    EXPECT_EQ(shown_numbers(class_test_messages), (std::vector<shown_message>{{4041, 40}}));
    // Unlike in the rows above, the node is not replaced by a call. It keeps its kind, is typed as
    // Boolean and is marked as an error.
    EXPECT_EQ(n->nodetype, isn);
    EXPECT_EQ(n->resultdef, predef_boolean);
    EXPECT_TRUE(n->flags.contains(nf_error));
    delete n;
    // The type check always replaces it, so its first pass is never reached.
    std::unique_ptr<tnode> is(tisnode::create(nullptr, nullptr));
    // Operands are left null because the first pass is expected to stop with its internal error
    // without needing them.
    unittest::expect_internal_error([&] { is->first_pass(); }, 200204254);
}

// An as node differs from is: it survives the type check and its first pass builds the helper call
// and keeps it in the node. Valid rows are compared through that call, failing rows by their
// messages.
TEST_F(Conversions, AsTestsCallTheirHelperFromTheFirstPass) {
    // A null result marks a row that must fail, and its outline text is then not used.
    struct Case {
        const char* what;
        tdef* instance;
        std::function<tnode*()> cls;
        std::vector<int32_t> messages;
        const char* call; ///< the outline of the helper call the first pass builds
        tdef* result;
    };
    // For a class the call itself has the class type. For an interface the helper returns a
    // general interface type, so the call is wrapped in an equal-type conversion, and the GUID is
    // passed as a constant. IBar as IFoo is accepted although the two are unrelated, while the
    // same pair is an error for is: here the answer is left to run time.
    const Case cases[] = {
        {"a class as a related class",
         derived_class,
         [&] { return var(base_ref); },
         {},
         R"(
calln "TBase" LOC_REG
   proc = $zvk_do_as(Pointer, Pointer):Pointer
   callparan "Pointer" LOC_INVALID
      typeconvn "Pointer" LOC_REF tc_equal
         loadn "TDerived" LOC_REF
            symbol = V
   callparan "Pointer" LOC_INVALID
      typeconvn "Pointer" LOC_REF tc_equal
         loadn "TBaseClass" LOC_REF
            symbol = V
)",
         base_class},
        {"a class as an interface",
         impl_class,
         [&] { return ttypenode::create(ifoo); },
         {},
         R"(
typeconvn "IFoo" LOC_REF tc_equal
   calln "IHELPERRESULT" LOC_REF
      proc = $zvk_class_as_intf(const TGUID, Pointer):IHELPERRESULT
      callparan "Pointer" LOC_INVALID
         typeconvn "Pointer" LOC_REF tc_equal
            loadn "TImpl" LOC_REF
               symbol = V
      callparan "TGUID" LOC_INVALID
         guidconstn "TGUID" LOC_CREF
)",
         ifoo},
        {"an interface as another",
         ibar,
         [&] { return ttypenode::create(ifoo); },
         {},
         R"(
typeconvn "IFoo" LOC_REF tc_equal
   calln "IHELPERRESULT" LOC_REF
      proc = $zvk_intf_as(const TGUID, IHELPERRESULT):IHELPERRESULT
      callparan "IHELPERRESULT" LOC_INVALID
         typeconvn "IHELPERRESULT" LOC_REF tc_equal
            loadn "IBar" LOC_REF
               symbol = V
      callparan "TGUID" LOC_INVALID
         guidconstn "TGUID" LOC_CREF
)",
         ifoo},
        {"no class as a class", predef_longint, [&] { return var(base_ref); }, {4009}, "", nullptr},
        {"an unrelated class", other_class, [&] { return var(base_ref); }, {4039}, "", nullptr},
        {"no class or COM interface as an interface",
         predef_longint,
         [&] { return ttypenode::create(ifoo); },
         {4060},
         "",
         nullptr},
        {"as something else",
         base_class,
         [&] { return ttypenode::create(predef_longint); },
         {4041},
         "",
         nullptr},
    };
    // Compiled once, before the loop, and used for each helper call to make the variable names
    // independent of the row order.
    static const std::regex numbered(R"(symbol = V\d+)");
    int32_t line = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        at(++line);
        tnode* n = tasnode::create(var(c.instance), c.cls());
        // Runs both passes, because the helper call does not exist until the first pass has run.
        check(n);
        std::vector<int32_t> numbers;
        for (const shown_message& m : shown_numbers(class_test_messages)) {
            numbers.push_back(m.nr);
            EXPECT_EQ(m.line, line);
        }
        EXPECT_EQ(numbers, c.messages);
        // Neither pass replaces the node, also after an error, so the cast below holds for all
        // rows.
        ASSERT_EQ(n->nodetype, asn);
        auto* as = static_cast<tasnode*>(n);
        if (c.result) {
            EXPECT_FALSE(failed);
            EXPECT_EQ(n->resultdef, c.result);
            // Asserted, since the outline and the location are read through this pointer.
            ASSERT_NE(as->call, nullptr);
            expect_outline("\n" + std::regex_replace(outline(as->call), numbered, "symbol = V"), c.call);
            // The node has no location of its own: it hands on that of the call, a register for a
            // class and a reference for an interface.
            EXPECT_EQ(n->expectloc, as->call->expectloc);
            // The operand now belongs to the helper call. Left in both places, it would be freed
            // twice when the node is deleted.
            EXPECT_EQ(as->left, nullptr);
            // A call already built is not built again.
            tnode* built = as->call;
            // Null means that the node is not to be replaced. A second run must keep the same
            // call, as the operands have already moved into the first one and could not be used
            // again.
            EXPECT_EQ(as->first_pass(), nullptr);
            EXPECT_EQ(as->call, built);
        } else {
            // The failing rows must also set the fixture's error state, not just give a message.
            EXPECT_TRUE(failed);
        }
        delete n;
    }
}

// Writes a conversion to its stored form and reads it back, then shows that a stored conversion
// without an operand is refused on reading.
TEST_F(Conversions, StoredConversionsComeBackWithTheirKindAndNeedAnOperand) {
    ttypeconvnode* n = ttypeconvnode::create_explicit(var(predef_longint), predef_byte);
    // The node is not type checked, so the kind is set by hand. Without it the test could not show
    // that the kind survives storing.
    n->convtype = tc_int_2_int;
    // The text is taken before the node is stored, and the node is not used after that.
    const std::string written = dump(n);
    const auto back = load_image(stored_image(n));
    ASSERT_NE(back, nullptr);
    // The dump covers the node and its operand in one comparison. The target type and the explicit
    // flag are checked separately below.
    EXPECT_EQ(dump(back.get()), written);
    auto* conv = static_cast<ttypeconvnode*>(back.get());
    // Compares pointers: the target type must come back as the very same definition and not as an
    // equal copy.
    EXPECT_EQ(conv->totypedef, predef_byte);
    EXPECT_TRUE(conv->flags.contains(nf_explicit));
    // Building and storing the node is part of the guarded action, and the expected text is that
    // of a reading error. The null operand is thus refused when the image is loaded.
    unittest::expect_abort(
        [&] { load_image(stored_image(ttypeconvnode::create(nullptr, predef_byte))); },
        unittest::read_error_text);
}

} // namespace
} // namespace kqc
