// Tests of the constant nodes: their types and locations, the range check of ordinal constants,
// the helpers that make constants from values and constant symbols and read them back, string
// constants changing their kind, comparison and copies, data constants, the dump lines, and the
// stored forms read back from a unit file with the checks a damaged one meets.
#include "nodes/ncon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "asmout/aasmdata.h"
#include "infra/cclasses.h"
#include "symbols/defutil.h"
#include "tests/unit/nodes/node_checks.h"
#include "tests/unit/nodes/node_fixture.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;
using unittest::bytes;

// Holds the definitions that the tests share. SetUp enters each one in the unit under a type name,
// and those names are what the expected dumps show, such as "TSmall" or "PByte"; renaming one here
// breaks the texts in EachKindHasItsTypeAndLocation.
class Constants : public NodeFixture {
  protected:
    // The base SetUp comes first because everything after it is inserted into `unit`. The two set
    // types differ in their highest element alone, 31 against 255, and that is enough to move a
    // set constant from LOC_CONST to LOC_CREF.
    void SetUp() override {
        NodeFixture::SetUp();
        small_set = new tsetdef(predef_byte, 31);
        unit->insert(new ttypesym("TSmall", small_set));
        normal_set = new tsetdef(predef_byte, 255);
        unit->insert(new ttypesym("TNormal", normal_set));
        enum_e = new tenumdef();
        // Makes the members e0, e1 and e2 with the values 0 to 2, so 5 lies outside the
        // enumeration in the range check test. They are inserted in lower case, but a later test
        // finds the last one as "E2".
        for (int32_t v = 0; v < 3; ++v)
            unit->insert(new tenumsym("e" + std::to_string(v), enum_e, v));
        unit->insert(new ttypesym("TE", enum_e));
        pbyte = new tpointerdef(predef_byte);
        unit->insert(new ttypesym("PByte", pbyte));
    }

    /// A wide string constant of `text`.
    static tstringconstnode* wide_const(std::u16string_view text) {
        // `ws` is a scratch buffer that is freed before the node is returned. The node therefore
        // has to hold characters of its own, since callers go on to read and change them through
        // value_ws.
        pcompilerwidestring ws = nullptr;
        widestring_init(ws);
        for (char16_t c : text)
            widestring_append_char(ws, c);
        tstringconstnode* n = tstringconstnode::create_wide(ws);
        widestring_free(ws);
        return n;
    }
    /// A string constant of `text` changed to the string type `def`.
    static tstringconstnode* typed_string(const std::string& text, tdef* def) {
        // The constant starts as a plain constant string and is then converted in place, so the
        // returned node is the one `create` made, with its kind and type changed.
        tstringconstnode* n = tstringconstnode::create(text);
        change_string_const_type(n, def);
        return n;
    }
    // Builds the bit image of a set: element e is bit e % 8 of byte e / 8. For {3, 9} byte 0
    // becomes 0x08 and byte 1 becomes 0x02. The array starts zeroed because the bits are or-ed in.
    // Elements must lie in 0..255; 255 is bit 7 of byte 31.
    static tkqunormalset set_of(std::initializer_list<int> elements) {
        tkqunormalset s{};
        for (int e : elements)
            s[static_cast<std::size_t>(e / 8)] |= static_cast<uint8_t>(1 << (e % 8));
        return s;
    }
    /// The characters of a wide string constant.
    static std::u16string wide_text(const tstringconstnode* n) {
        // Reads character by character up to the stored length, so the result is a separate string
        // that stays valid when the node's buffer is changed or freed.
        std::u16string s;
        for (int32_t i = 0; i < widestring_length(n->value_ws); ++i)
            s += widestring_get_char(n->value_ws, i);
        return s;
    }

    tdef* small_set = nullptr;
    tdef* normal_set = nullptr;
    tenumdef* enum_e = nullptr;
    tdef* pbyte = nullptr;
};

// Runs each kind of constant through `check` and compares its outline, which gives the node kind,
// the type name and the location. Empty ansistrings and widestrings are the cases to watch: they
// are LOC_CONST like nil, while the same types with text in them are LOC_CREF.
TEST_F(Constants, EachKindHasItsTypeAndLocation) {
    const tkqunormalset one = set_of({1});
    struct Case {
        const char* what;
        // Nodes are made by functions rather than stored in the table, so each one is created
        // inside the loop, under the trace of its own case. The lambdas that use `one` or the
        // fixture's types capture by reference, which holds because the table does not outlive the
        // test body.
        std::function<tnode*()> make;
        const char* expected;
    };
    const Case cases[] = {
        {"an ordinal", [] { return int_const(7); }, R"(
ordconstn "LongInt" LOC_CONST
   value = 7
)"},
        {"a real", [] { return real_const(1.5); }, R"(
realconstn "Double" LOC_CREF
   value =  1.50000000000000E+000
)"},
        {"a pointer", [&] { return tpointerconstnode::create(16, pbyte); }, R"(
pointerconstn "PByte" LOC_CONST
)"},
        {"a constant string", [] { return string_const("abc"); }, R"(
stringconstn "Constant String" LOC_CREF
)"},
        {"a short string", [] { return typed_string("abc", predef_shortstring); }, R"(
stringconstn "ShortString" LOC_CREF
)"},
        {"an empty ansistring is a nil pointer", [] { return typed_string("", predef_ansistring); },
         R"(
stringconstn "AnsiString" LOC_CONST
)"},
        {"an ansistring", [] { return typed_string("a", predef_ansistring); }, R"(
stringconstn "AnsiString" LOC_CREF
)"},
        {"an empty widestring is a nil pointer", [] { return wide_const(u""); }, R"(
stringconstn "WideString" LOC_CONST
)"},
        {"a small set", [&] { return tsetconstnode::create(&one, small_set); }, R"(
setconstn "TSmall" LOC_CONST
)"},
        {"a normal set", [&] { return tsetconstnode::create(&one, normal_set); }, R"(
setconstn "TNormal" LOC_CREF
)"},
        {"nil", [] { return tnilnode::create(); }, R"(
niln "Pointer" LOC_CONST
)"},
        {"a GUID", [] { return tguidconstnode::create(tguid{}); }, R"(
guidconstn "TGUID" LOC_CREF
)"},
        {"data", [] { return tdataconstnode::create(); }, R"(
dataconstn "Pointer" LOC_CREF
   data size = 0 data = 
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tnode* n = c.make();
        check(n);
        EXPECT_FALSE(failed);
        // The raw strings in the table open with a line break to keep their text at the left
        // margin, so one is put before the outline to match.
        expect_outline("\n" + outline(n), c.expected);
        // A real constant is expected to need one floating point register; the other kinds need
        // none.
        EXPECT_EQ(n->registers_fpu, n->nodetype == realconstn ? 1 : 0);
        delete n;
    }
}

// The type of an unconverted string is a char array running from 0 to length - 1, so "abc" gives
// 0..2. An empty string is the exception: its upper bound is 0 and not -1, so the array still has
// one element.
TEST_F(Constants, AConstantStringIsAnArrayOfItsCharacters) {
    for (const auto& [text, high] : {std::pair<std::string, int32_t>{"abc", 2}, {"", 0}}) {
        SCOPED_TRACE(text);
        tnode* n = string_const(text);
        check(n);
        auto* a = dynamic_cast<tarraydef*>(n->resultdef);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->lowrange, 0);
        EXPECT_EQ(a->highrange, high);
        EXPECT_EQ(a->rangedef, predef_longint);
        EXPECT_EQ(a->elementdef, predef_char);
        EXPECT_TRUE(a->arrayoptions.contains(ado_IsConstString));
        delete n;
    }
}

// Covers the two outcomes of an ordinal that does not fit its type: which message appears and what
// value is left. Integer types keep the low bits, read with the sign of the type: 300 - 256 = 44,
// 200 - 256 = -56, 70000 - 65536 = 4464, and -1 as a longword is 2^32 - 1. An enumeration value is
// reported but stays 5.
TEST_F(Constants, AnOrdinalWithRangeCheckIsTestedAndCut) {
    struct Case {
        const char* what;
        int64_t value;
        tdef* def;
        bool rangecheck;
        // Runs after the settings have been saved and before the node is made, so a case can
        // change global switches without affecting the next one.
        std::function<void()> setup;
        int64_t expected;
        std::vector<int32_t> messages;
    };
    auto none = [] {};
    // This adds one switch to the current set, while `delphi` below replaces the mode switches as
    // a whole. Both sets are therefore saved and put back in full by the loop.
    auto range_checks = [] { current_settings.local_switches.include(cs_check_range); };
    auto delphi = [] { current_settings.mode_switches = delphi_mode_switches; };
    // For integers the message is 3036 normally and 3035 once cs_check_range is on. For
    // enumerations it is 3035 even without that switch, and 3036 in the Delphi modes. The qword
    // case expects no message: -1 in the signed 64-bit value has the same bits as the largest
    // qword.
    const Case cases[] = {
        {"300 as a byte", 300, predef_byte, true, none, 44, {3036}},
        {"300 as a byte with range checks", 300, predef_byte, true, range_checks, 44, {3035}},
        {"200 as a shortint is negative", 200, predef_shortint, true, none, -56, {3036}},
        {"70000 as a word", 70000, predef_word, true, none, 4464, {3036}},
        {"-1 as a longword", -1, predef_ulong, true, none, 4294967295LL, {3036}},
        {"-1 as a qword is its maximum", -1, predef_qword, true, range_checks, -1, {}},
        {"an enumeration value out of range", 5, enum_e, true, none, 5, {3035}},
        {"an enumeration value out of range (delphi)", 5, enum_e, true, delphi, 5, {3036}},
        {"a value in range", 255, predef_byte, true, none, 255, {}},
        {"no range check", 300, predef_byte, false, none, 300, {}},
    };
    // Each case gets a source line of its own, starting at 21, so a message reported at a wrong or
    // stale position fails the comparison with `line`.
    int32_t line = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tmodeswitches saved_modes = current_settings.mode_switches;
        const tlocalswitches saved_local = current_settings.local_switches;
        // Messages of the previous case must be dropped first, or they would be counted in
        // `numbers` for this one.
        unittest::clear_shown();
        c.setup();
        at(++line);
        tnode* n = tordconstnode::create(c.value, c.def, c.rangecheck);
        check(n);
        EXPECT_EQ(static_cast<tordconstnode*>(n)->value, c.expected);
        std::vector<int32_t> numbers;
        // Asks for these two numbers alone, so other messages do not disturb the comparison.
        // Comparing the whole list also catches a message that is given twice.
        for (const shown_message& m : shown_numbers({3035, 3036})) {
            numbers.push_back(m.nr);
            EXPECT_EQ(m.line, line);
        }
        EXPECT_EQ(numbers, c.messages);
        delete n;
        // The settings are global, so they are restored at the end of each pass; otherwise the
        // range check or Delphi case would change what the later cases report.
        current_settings.mode_switches = saved_modes;
        current_settings.local_switches = saved_local;
    }
}

// Each value sits where a narrower type fails. 0 fits both shortint and byte, and shortint is
// expected; 200 is above 127, so it becomes a byte. -40000 is below the 16-bit minimum of -32768
// and needs a longint. 3000000000 is above 2^31 - 1 but below 2^32, hence longword, and 2^40 needs
// 64 bits.
TEST_F(Constants, IntegerConstantsGetTheSmallestTypeThatHoldsThem) {
    const std::pair<int64_t, tdef*> cases[] = {
        {0, predef_shortint},
        {-1, predef_shortint},
        {200, predef_byte},
        {40000, predef_word},
        {-40000, predef_longint},
        {3000000000LL, predef_ulong},
        {int64_t{1} << 40, predef_int64},
    };
    for (const auto& [value, def] : cases) {
        std::unique_ptr<tordconstnode> n(new_int_const_node(value));
        EXPECT_EQ(n->value, value);
        EXPECT_EQ(n->typedef_, def) << value;
        EXPECT_TRUE(n->rangecheck);
    }
    // The symbol was inserted as "e2"; the lookup uses the upper-case form. The constant made from
    // it takes the member's value and the enumeration as its type, not an integer type chosen by
    // size.
    auto* member = static_cast<tenumsym*>(unit->find("E2"));
    std::unique_ptr<tordconstnode> e(new_enum_const_node(member));
    EXPECT_EQ(e->value, 2);
    EXPECT_EQ(e->typedef_, enum_e);
    EXPECT_TRUE(e->rangecheck);
}

// A node that is no ordinal constant yields 0 together with a message, so the returned 0 alone
// does not tell failure from a real zero. Real and string constants give 4007; a pointer constant
// is treated like a variable and gives 4052.
TEST_F(Constants, ReadingAnIntegerBackWantsAnOrdinalConstant) {
    struct Case {
        const char* what;
        std::function<tnode*()> make;
        int64_t value;
        std::vector<int32_t> messages;
    };
    const Case cases[] = {
        {"an ordinal constant", [] { return int_const(-42); }, -42, {}},
        {"a real constant", [] { return real_const(2.0); }, 0, {4007}},
        {"a string constant", [] { return string_const("a"); }, 0, {4007}},
        {"a pointer constant is no constant here",
         [] { return tpointerconstnode::create(1, predef_void_pointer); },
         0,
         {4052}},
        {"a variable", [&] { return load(local_var("V", predef_longint)); }, 0, {4052}},
    };
    int32_t line = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        // The position is set before the node is made, so the message is expected at the line of
        // this case.
        at(++line);
        std::unique_ptr<tnode> n(c.make());
        EXPECT_EQ(get_const_int64(n.get()), c.value);
        std::vector<int32_t> numbers;
        for (const shown_message& m : shown_numbers({4007, 4052})) {
            numbers.push_back(m.nr);
            EXPECT_EQ(m.line, line);
        }
        EXPECT_EQ(numbers, c.messages);
    }
}

TEST_F(Constants, ResourceStringLoadsAndEmptySets) {
    // The symbol is a string constant of the resource kind. It is recognised through a load of the
    // symbol; a load of a variable and a plain ordinal are the two ways to miss, by wrong symbol
    // and by wrong node kind.
    auto* rs = tconstsym::create_string("RS", constresourcestring, "text", 4);
    unit->insert(rs);
    std::unique_ptr<tnode> rs_load(load(rs));
    std::unique_ptr<tnode> var_load(load(local_var("V", predef_longint)));
    std::unique_ptr<tnode> number(int_const(0));
    EXPECT_TRUE(is_resourcestring_load(rs_load.get()));
    EXPECT_FALSE(is_resourcestring_load(var_load.get()));
    EXPECT_FALSE(is_resourcestring_load(number.get()));

    const tkqunormalset empty{};
    // Despite the name `full_set` below, this set has a single element. 255 is the last bit of the
    // last byte, so a test for emptiness that stops early would take the set for an empty one.
    const tkqunormalset last = set_of({255});
    std::unique_ptr<tnode> empty_set(tsetconstnode::create(&empty, normal_set));
    std::unique_ptr<tnode> full_set(tsetconstnode::create(&last, normal_set));
    EXPECT_TRUE(is_empty_set_node(empty_set.get()));
    EXPECT_FALSE(is_empty_set_node(full_set.get()));
    EXPECT_FALSE(is_empty_set_node(number.get()));
}

// Each symbol is turned into a node by const_symbol_to_node, and `inspect` casts the result to the
// node class that fits the symbol's kind. The type comes from the symbol where it carries one, as
// with byte, the set and the pointer; a real takes the type that best_real_type_ref points to.
TEST_F(Constants, ConstantSymbolsBecomeConstants) {
    // 3.25 has an exact binary form, so the comparison for equality further down is not upset by
    // rounding.
    const double pi = 3.25;
    const tkqunormalset bits = set_of({3, 9});
    struct Case {
        const char* what;
        tconstsym* sym;
        std::function<void(const tnode*)> inspect;
    };
    // The symbols are created while the table is built, and the loop enters each one in the unit
    // before converting it. The string is passed with its length of 6 because it contains a zero
    // character, which would otherwise end it after "hel".
    const Case cases[] = {
        {"an ordinal", tconstsym::create_ord("C1", constord, 5, predef_byte),
         [](const tnode* n) {
             const auto* c = static_cast<const tordconstnode*>(n);
             EXPECT_EQ(c->value, 5);
             EXPECT_EQ(c->typedef_, predef_byte);
             EXPECT_TRUE(c->rangecheck);
         }},
        {"a string", tconstsym::create_string("C2", conststring, "hel\0lo", 6),
         [](const tnode* n) {
             const auto* c = static_cast<const tstringconstnode*>(n);
             EXPECT_EQ(c->cst_type, cst_conststring);
             EXPECT_EQ(c->len, 6);
             EXPECT_EQ(c->value_str, std::string("hel\0lo", 6));
         }},
        {"a real has the type Extended stands for",
         tconstsym::create_ptr("C3", constreal, &pi, nullptr),
         [](const tnode* n) {
             const auto* c = static_cast<const trealconstnode*>(n);
             EXPECT_EQ(c->value_real, 3.25);
             EXPECT_EQ(c->typedef_, *best_real_type_ref);
         }},
        {"a set", tconstsym::create_ptr("C4", constset, &bits, normal_set),
         [&](const tnode* n) {
             const auto* c = static_cast<const tsetconstnode*>(n);
             // This assertion leaves the lambda, not the test, which is enough to keep the next
             // line from following a null pointer; the loop then goes on with the next symbol.
             ASSERT_NE(c->value_set, nullptr);
             EXPECT_EQ(*c->value_set, bits);
             EXPECT_EQ(c->typedef_, normal_set);
         }},
        {"a pointer", tconstsym::create_ordptr("C5", constpointer, 0x8000, pbyte),
         [&](const tnode* n) {
             const auto* c = static_cast<const tpointerconstnode*>(n);
             EXPECT_EQ(c->value, 0x8000u);
             EXPECT_EQ(c->typedef_, pbyte);
         }},
        {"nil", tconstsym::create_ptr("C6", constnil, nullptr, nullptr),
         [](const tnode* n) { EXPECT_EQ(n->nodetype, niln); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit->insert(c.sym);
        std::unique_ptr<tnode> n(const_symbol_to_node(c.sym));
        c.inspect(n.get());
    }
    const tguid g{};
    // A GUID symbol can be created and inserted, but const_symbol_to_node has no conversion for it
    // and must stop with this internal error.
    auto* guid = tconstsym::create_ptr("C7", constguid, &g, nullptr);
    unit->insert(guid);
    unittest::expect_internal_error([&] { const_symbol_to_node(guid); }, 200205103);
}

// One node goes through all the conversions in turn, so the order matters. Widening maps 0x82
// through code page 437 to U+00E9; narrowing does not map it back. From the ansistring step on the
// text is "a z", and the later steps, which change the kind between byte strings, keep it.
TEST_F(Constants, StringConstantsChangeTheirKind) {
    current_settings.source_codepage = "cp437";
    // The hex escape ends at z because that is no hex digit, so the string has three characters.
    std::unique_ptr<tstringconstnode> s(tstringconstnode::create("a\x82z"));
    change_string_const_type(s.get(), predef_widestring);
    EXPECT_EQ(s->cst_type, cst_widestring);
    EXPECT_EQ(s->resultdef, predef_widestring);
    EXPECT_EQ(wide_text(s.get()), u"a\u00E9z");
    EXPECT_EQ(s->len, 3);
    // Narrowed again, the characters of 128 and above become blanks.
    change_string_const_type(s.get(), predef_ansistring);
    EXPECT_EQ(s->cst_type, cst_ansistring);
    // The text lives in one of two places: value_ws for the wide kind and value_str for the
    // others. After narrowing, the wide buffer must be gone and its pointer null.
    EXPECT_EQ(s->value_ws, nullptr);
    EXPECT_EQ(s->value_str, "a z");
    change_string_const_type(s.get(), predef_shortstring);
    EXPECT_EQ(s->cst_type, cst_shortstring);
    EXPECT_EQ(s->value_str, "a z");
    change_string_const_type(s.get(), predef_longstring);
    EXPECT_EQ(s->cst_type, cst_longstring);
    EXPECT_EQ(s->resultdef, predef_longstring);
    // A target that is no string type is an internal error, not a message to the user. It comes
    // last, so no check depends on the state the node is left in.
    unittest::expect_internal_error([&] { change_string_const_type(s.get(), predef_longint); },
                                    200510011);
    // The code page is a global setting and is put back so that later tests convert their strings
    // as before.
    current_settings.source_codepage = initial_settings.source_codepage;
}

// What counts as equal differs by kind. Sets, GUIDs and data are compared by content, but for
// strings the length and the label decide: "ab" and "cd" without labels are equal, while "ab" and
// "ab" with different labels are not.
TEST_F(Constants, ComparisonsLookAtTheValues) {
    TAsmSymbol* label1 = current_asmdata->ref_asm_symbol("L1");
    TAsmSymbol* label2 = current_asmdata->ref_asm_symbol("L2");
    auto labelled = [](const std::string& text, TAsmSymbol* label) {
        tstringconstnode* n = tstringconstnode::create(text);
        n->lab_str = label;
        return n;
    };
    // The bytes are copied into a vector because `append` takes a pointer and a count.
    auto data = [](std::initializer_list<uint8_t> b) {
        tdataconstnode* n = tdataconstnode::create();
        const std::vector<uint8_t> v(b);
        n->append(v.data(), static_cast<int32_t>(v.size()));
        return n;
    };
    // Neither NaN nor infinity may equal itself here. For NaN that follows from floating point
    // comparison, but infinity == infinity is true in C++, so nodes_equal has to do more than
    // compare with ==.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const tkqunormalset s1 = set_of({1});
    const tkqunormalset s2 = set_of({2});
    struct Case {
        const char* what;
        std::function<tnode*()> a;
        std::function<tnode*()> b;
        bool equal;
    };
    const Case cases[] = {
        {"equal ordinals", [] { return int_const(5); }, [] { return int_const(5); }, true},
        {"other ordinals", [] { return int_const(5); }, [] { return int_const(6); }, false},
        {"equal reals", [] { return real_const(1.5); }, [] { return real_const(1.5); }, true},
        {"NaNs", [&] { return real_const(nan); }, [&] { return real_const(nan); }, false},
        {"infinities", [&] { return real_const(inf); }, [&] { return real_const(inf); }, false},
        {"equal pointers", [] { return tpointerconstnode::create(1, predef_void_pointer); },
         [] { return tpointerconstnode::create(1, predef_void_pointer); }, true},
        {"other pointers", [] { return tpointerconstnode::create(1, predef_void_pointer); },
         [] { return tpointerconstnode::create(2, predef_void_pointer); }, false},
        {"strings of one length without labels", [] { return string_const("ab"); },
         [] { return string_const("cd"); }, true},
        {"strings of other lengths", [] { return string_const("ab"); },
         [] { return string_const("abc"); }, false},
        {"strings with other labels", [&] { return labelled("ab", label1); },
         [&] { return labelled("ab", label2); }, false},
        {"strings sharing a label", [&] { return labelled("ab", label1); },
         [&] { return labelled("ab", label1); }, true},
        {"equal sets", [&] { return tsetconstnode::create(&s1, normal_set); },
         [&] { return tsetconstnode::create(&s1, normal_set); }, true},
        {"other sets", [&] { return tsetconstnode::create(&s1, normal_set); },
         [&] { return tsetconstnode::create(&s2, normal_set); }, false},
        {"equal GUIDs",
         [] {
             return tguidconstnode::create(tguid{1, 2, 3, {4}});
         },
         [] {
             return tguidconstnode::create(tguid{1, 2, 3, {4}});
         },
         true},
        {"other GUIDs",
         [] {
             return tguidconstnode::create(tguid{1, 2, 3, {4}});
         },
         [] {
             return tguidconstnode::create(tguid{1, 2, 3, {5}});
         },
         false},
        {"equal data",
         [&] {
             return data({1, 2});
         },
         [&] {
             return data({1, 2});
         },
         true},
        {"data of other sizes",
         [&] {
             return data({1, 2});
         },
         [&] { return data({1}); }, false},
        {"other data",
         [&] {
             return data({1, 2});
         },
         [&] {
             return data({1, 3});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two separate nodes are made even for the equal cases, so equality cannot come from
        // comparing a node with itself.
        std::unique_ptr<tnode> a(c.a());
        std::unique_ptr<tnode> b(c.b());
        EXPECT_EQ(nodes_equal(a.get(), b.get()), c.equal);
    }
}

// The pattern for strings, sets and data is to copy a node, change the original and see that the
// copy keeps the old value. Labels are the exception: the copy refers to the same assembler symbol
// as the original.
TEST_F(Constants, CopiesOwnTheirValues) {
    TAsmSymbol* label = current_asmdata->ref_asm_symbol("L1");
    std::unique_ptr<tstringconstnode> s(tstringconstnode::create("abc"));
    s->lab_str = label;
    std::unique_ptr<tstringconstnode> s_copy(static_cast<tstringconstnode*>(s->copy_node()));
    s->value_str[0] = 'X';
    EXPECT_EQ(s_copy->value_str, "abc");
    EXPECT_EQ(s_copy->len, 3);
    EXPECT_EQ(s_copy->lab_str, label);

    std::unique_ptr<tstringconstnode> w(wide_const(u"\u263A!"));
    std::unique_ptr<tstringconstnode> w_copy(static_cast<tstringconstnode*>(w->copy_node()));
    // Different buffers are a condition for the rest: with a shared one, the character appended
    // next would show up in the copy as well.
    ASSERT_NE(w_copy->value_ws, w->value_ws);
    widestring_append_char(w->value_ws, u'?');
    EXPECT_EQ(wide_text(w_copy.get()), u"\u263A!");
    EXPECT_EQ(w_copy->cst_type, cst_widestring);

    const tkqunormalset bits = set_of({7});
    std::unique_ptr<tsetconstnode> set(tsetconstnode::create(&bits, small_set));
    set->lab_set = label;
    std::unique_ptr<tsetconstnode> set_copy(static_cast<tsetconstnode*>(set->copy_node()));
    (*set->value_set)[0] = 0;
    EXPECT_EQ(*set_copy->value_set, bits);
    EXPECT_EQ(set_copy->lab_set, label);

    std::unique_ptr<trealconstnode> r(real_const(2.5));
    r->lab_real = label;
    std::unique_ptr<trealconstnode> r_copy(static_cast<trealconstnode*>(r->copy_node()));
    EXPECT_EQ(r_copy->value_real, 2.5);
    EXPECT_EQ(r_copy->lab_real, label);

    std::unique_ptr<tdataconstnode> d(tdataconstnode::create());
    const std::vector<uint8_t> payload(5000, 0xAB);
    d->append(payload.data(), static_cast<int32_t>(payload.size()));
    std::unique_ptr<tdataconstnode> d_copy(static_cast<tdataconstnode*>(d->copy_node()));
    ASSERT_NE(d_copy->data, d->data);
    EXPECT_EQ(d_copy->data->size(), 5000);
    // Equality has to be tested before the extra byte is appended, since data of different sizes
    // compares as unequal.
    EXPECT_TRUE(nodes_equal(d.get(), d_copy.get()));
    d->append("x", 1);
    EXPECT_EQ(d_copy->data->size(), 5000);
}

// `align` pads with zero bytes up to the next multiple. Three bytes aligned to 4 become four, one
// more makes five, and aligning to 2 gives six: 1,2,3,0,9,0. maxalign keeps the largest alignment
// asked for, so the later 2 does not lower it from 4.
TEST_F(Constants, DataConstantsGrowAndAlign) {
    std::unique_ptr<tdataconstnode> d(tdataconstnode::create());
    d->append("\x01\x02\x03", 3);
    d->align(4);
    EXPECT_EQ(d->maxalign, 4);
    d->append("\x09", 1);
    d->align(2);
    EXPECT_EQ(d->maxalign, 4);
    EXPECT_EQ(d->data->size(), 6);
    std::ostringstream out;
    d->print_data(out);
    EXPECT_EQ(out.str(), "data size = 6 data = 1,2,3,0,9,0\n");
}

// The stored value is the same -1 in both ordinals; the type decides how it is printed, so a qword
// shows 2^64 - 1. Reals are printed with 14 decimals and a three-digit exponent, which makes
// -0.125 into -1.25000000000000E-001.
TEST_F(Constants, DumpLinesOfValues) {
    std::ostringstream out;
    std::unique_ptr<tnode> q(int_const(-1, predef_qword));
    q->print_data(out);
    std::unique_ptr<tnode> i(int_const(-1, predef_int64));
    i->print_data(out);
    std::unique_ptr<tnode> r(real_const(-0.125));
    r->print_data(out);
    EXPECT_EQ(out.str(),
              "value = 18446744073709551615\nvalue = -1\nvalue = -1.25000000000000E-001\n");
}

// ---------------------------------------------------------------------------------------------
// Stored forms

TEST_F(Constants, StoredConstantsComeBackWithTheirValues) {
    TAsmSymbol* label = current_asmdata->ref_asm_symbol("L1");
    const tkqunormalset bits = set_of({0, 100, 255});
    const tguid guid{0xDEADBEEF, 0x1234, 0x5678, {9, 8, 7, 6, 5, 4, 3, 2}};
    // The zero in the middle shows that the length is stored and not found by searching for an
    // end. The label is set so that its absence after loading can be tested.
    tstringconstnode* text = tstringconstnode::create(std::string("a\0b", 3));
    text->lab_str = label;
    // The order of this list is the index used for `values` below, so a constant added in the
    // middle shifts all the checks after it.
    tnode* tree = block({
        tordconstnode::create(300, predef_byte, true),
        int_const(-1, predef_qword),
        real_const(-2.75, predef_s32real),
        tpointerconstnode::create(0xFFFFFFF0u, pbyte),
        text,
        typed_string("short", predef_shortstring),
        wide_const(u"\u263A\u00E9"),
        tsetconstnode::create(&bits, normal_set),
        tnilnode::create(),
        tguidconstnode::create(guid),
    });
    const std::string written = dump(tree);
    const auto back = load_image(stored_image(tree));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dump(back.get()), written);

    // The block keeps its statements as a chain: `left` of each statement is the constant and
    // next() leads to the following statement, until it gives null.
    std::vector<tnode*> values;
    for (auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(back.get())->left); s;
         s = s->next())
        values.push_back(s->left);
    // An assertion rather than an expectation, as the fixed indices up to 9 would otherwise run
    // past the end of the vector.
    ASSERT_EQ(values.size(), 10u);
    auto* ord = static_cast<tordconstnode*>(values[0]);
    EXPECT_EQ(ord->value, 300);
    EXPECT_EQ(ord->typedef_, predef_byte);
    // A loaded constant is not range-checked again.
    EXPECT_FALSE(ord->rangecheck);
    // 300 does not fit a byte, so with the range check on, the type check would report it and cut
    // it to 44. Old messages are cleared first, so an empty list speaks for this run alone.
    unittest::clear_shown();
    run_type_check(values[0]);
    EXPECT_TRUE(shown_numbers({3035, 3036}).empty());
    EXPECT_EQ(ord->value, 300);
    EXPECT_EQ(static_cast<tordconstnode*>(values[1])->value, -1);
    auto* real = static_cast<trealconstnode*>(values[2]);
    EXPECT_EQ(real->value_real, -2.75);
    EXPECT_EQ(real->typedef_, predef_s32real);
    EXPECT_EQ(real->lab_real, nullptr);
    EXPECT_EQ(static_cast<tpointerconstnode*>(values[3])->value, 0xFFFFFFF0u);
    EXPECT_EQ(static_cast<tpointerconstnode*>(values[3])->typedef_, pbyte);
    auto* s = static_cast<tstringconstnode*>(values[4]);
    EXPECT_EQ(s->cst_type, cst_conststring);
    EXPECT_EQ(s->value_str, std::string("a\0b", 3));
    // Labels do not survive storing: the string had one when it was written and comes back with
    // none.
    EXPECT_EQ(s->lab_str, nullptr);
    EXPECT_EQ(static_cast<tstringconstnode*>(values[5])->cst_type, cst_shortstring);
    EXPECT_EQ(wide_text(static_cast<tstringconstnode*>(values[6])), u"\u263A\u00E9");
    EXPECT_EQ(*static_cast<tsetconstnode*>(values[7])->value_set, bits);
    EXPECT_EQ(static_cast<tsetconstnode*>(values[7])->typedef_, normal_set);
    EXPECT_EQ(values[8]->nodetype, niln);
    EXPECT_EQ(static_cast<tguidconstnode*>(values[9])->value, guid);
}

TEST_F(Constants, AWideStringStoresTwoBytesPerCharacter) {
    // The string's part ends its frame: kind, length, the characters, the label slot.
    auto tail = [](const bytes& payload, std::size_t n) {
        return bytes(payload.end() - static_cast<std::ptrdiff_t>(n), payload.end());
    };
    const bytes five = payload_of(stored_image(wide_const(u"abcde")));
    const bytes none = payload_of(stored_image(wide_const(u"")));
    // Five characters of two bytes make the difference of 10. The full tail is 1 byte for the
    // kind, 4 for the length, 10 for the characters and 4 for the label slot, 19 in all; without
    // characters 9 remain. Numbers and characters have their low byte first.
    EXPECT_EQ(five.size(), none.size() + 10);
    EXPECT_EQ(tail(five, 19), (bytes{cst_widestring, 5, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 'd', 0,
                                     'e', 0, 0, 0, 0, 0}));
    EXPECT_EQ(tail(none, 9), (bytes{cst_widestring, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Constants, ADamagedStringConstantIsRefused) {
    const bytes good = stored_image(string_const("abcd"));
    // The kind byte and the 32-bit length stand before the characters.
    const std::size_t at = last_offset_of(good, {'a', 'b', 'c', 'd'});
    // The cases below subtract up to 5 from an unsigned offset, which would wrap round to a huge
    // index if the characters stood nearer the start.
    ASSERT_GT(at, 5u);
    struct Case {
        const char* what;
        std::size_t offset;
        uint8_t value;
    };
    // The length 4 is stored as 4, 0, 0, 0 from at - 4 on. 0x10 in its second byte makes 0x1004,
    // or 4100, far more than the entry holds; 0x80 in its top byte sets the sign bit. The kind
    // stands at at - 5, and tconststringtype_count is taken as the first value past the valid
    // ones.
    const Case cases[] = {
        {"a length beyond the entry", at - 3, 0x10},
        {"a negative length", at - 1, 0x80},
        {"an unknown kind", at - 5, tconststringtype_count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an intact copy, so exactly one byte is wrong and the abort can be
        // put down to it.
        bytes damaged = good;
        damaged[c.offset] = c.value;
        unittest::expect_abort([&] { load_image(damaged); }, unittest::read_error_text);
    }
}

TEST_F(Constants, DataConstantsAreStoredInChunks) {
    // The node is written on its own, without a tree around it, so the steps before writing are
    // done by hand: it gets a result type, build_deref runs, and write_entry then closes the entry
    // with the fields just written.
    auto write = [](tdataconstnode* n) {
        n->resultdef = predef_void_pointer;
        n->build_deref();
        return unittest::kqu_image([&](Tcompilerkqufile& f) {
            n->write_to_unit_file(f);
            f.write_entry(entry_node_tree);
        });
    };
    // Mirrors `write`: the entry has to be opened with read_entry before create_from_unit_file can
    // take the node's fields from it. The same function serves the damaged image, where it is
    // expected not to return.
    auto read = [](const bytes& image) {
        Tcompilerkqufile f("memory.kqu");
        EXPECT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
        EXPECT_EQ(f.read_entry(), entry_node_tree);
        std::unique_ptr<tdataconstnode> n(new tdataconstnode());
        n->create_from_unit_file(dataconstn, f);
        return n;
    };
    std::unique_ptr<tdataconstnode> d(tdataconstnode::create());
    // The bytes follow i * 7 modulo 256, so neighbours always differ and a byte lost or doubled in
    // the 600 shifts the rest and fails the comparison.
    std::vector<uint8_t> payload(600);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    d->append(payload.data(), static_cast<int32_t>(payload.size()));
    const bytes image = write(d.get());
    const auto back = read(image);
    EXPECT_TRUE(nodes_equal(back.get(), d.get()));
    EXPECT_EQ(back->maxalign, 0);
    // A size beyond what the entry holds is damage.
    std::unique_ptr<tdataconstnode> small(tdataconstnode::create());
    small->append("abc", 3);
    // The pattern takes in the size as well as the characters, and + 1 picks the second byte of
    // the size. 3 becomes 0x7F03, or 32515, a positive size that the short entry cannot supply.
    bytes damaged = write(small.get());
    // The 32-bit size stands before the bytes.
    damaged[last_offset_of(damaged, {3, 0, 0, 0, 'a', 'b', 'c'}) + 1] = 0x7F;
    unittest::expect_abort([&] { read(damaged); }, unittest::read_error_text);
}

} // namespace
} // namespace kqc
