// Tests of the type predicates, ordinal bounds and ranges, constant range checks and the
// operand size of types.
#include "symbols/defutil.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

// The fixture adds one record builder to what BuiltinTypes supplies. Most tests below share one
// shape: they build definitions, list them in a table of cases with the expected answers, and run
// one function over every row, so a new case is normally just a new row.
class TypeUtils : public BuiltinTypes {
  protected:
    // The record's size is set by its number of one-byte fields, so n is the size in bytes that
    // the operand size test asks for. The symbol table takes 1 here, the same argument as the
    // record that the predicate test expects not to be bit packed.
    static trecorddef* record_of_bytes(int n) {
        auto* table = new trecordsymtable(1);
        // The index goes into the field name so that no two fields of one table share a name: n =
        // 3 gives f0, f1 and f2. With n = 0 the loop adds nothing and the record has no fields.
        for (int i = 0; i < n; ++i)
            table->add_field(new tfieldvarsym("f" + std::to_string(i), vs_value, predef_byte, {}));
        return new trecorddef(table);
    }
};

using Predicate = bool (*)(tdef*);

// All predicates under test have the same signature, so a row can hold a plain function pointer
// and one loop can run them all. A predicate with further parameters would not fit in this table.
struct PredicateCase {
    // Printed when the row fails, since the function pointer alone would not tell which case went
    // wrong.
    const char* what;
    Predicate predicate;
    // May be null: one row passes nullptr to check that the class and interface predicate answers
    // false for it.
    tdef* def;
    bool expected;
};

TEST_F(TypeUtils, Predicates) {
    // The bounds 0..-1 are the shape of an open array, but they do not settle the question alone.
    // The next definition has the same bounds plus ado_IsDynamicArray and is expected to be
    // dynamic and not open.
    tarraydef* open_longint = array_of(0, -1, predef_longint);
    tarraydef* dyn_longint = array_of(0, -1, predef_longint, {ado_IsDynamicArray});
    tarraydef* chars0 = array_of(0, 9, predef_char);
    tarraydef* chars1 = array_of(1, 10, predef_char);
    tarraydef* wchars0 = array_of(0, 9, predef_widechar);
    tarraydef* singles = array_of(0, 3, predef_s32real);
    tarraydef* bits = array_of(0, 9, predef_boolean, {ado_IsBitPacked});
    // Built directly rather than through array_of so that the index type can be chosen. The
    // elements are unsigned bytes, so when is_signed_type answers true for this array, the sign
    // can only come from the index side.
    tarraydef* signed_index = new tarraydef(-2, 2, predef_shortint);
    signed_index->set_element_def(predef_byte);
    // These pointers separate zero-based character arrays from others: a pointer to 0..9 counts as
    // PChar, while a pointer to 1..10 of the same element type and length does not.
    tdef* p_chars0 = new tpointerdef(chars0);
    tdef* p_chars1 = new tpointerdef(chars1);
    tdef* p_wchars0 = new tpointerdef(wchars0);
    // The sign of an enumeration follows from its lowest value: -1..3 is signed and 0..3 is
    // unsigned, although both end at 3.
    tdef* negative_enum = enum_of(-1, 3);
    tdef* plain_enum = enum_of(0, 3);
    tdef* cls = new tobjectdef(odt_class, "TFoo", nullptr);
    tdef* obj = new tobjectdef(odt_object, "TObj", nullptr);
    tdef* com = new tobjectdef(odt_interfacecom, "IFoo", nullptr);
    tdef* corba = new tobjectdef(odt_interfacecorba, "IBar", nullptr);
    tdef* disp = new tobjectdef(odt_dispinterface, "IDisp", nullptr);
    // The second argument is the highest element. With 31 the set has 32 possible elements and
    // fits in 32 bits, which makes it small; with 255 it has 256 elements and needs 256 / 8 = 32
    // bytes.
    tdef* small_set = new tsetdef(predef_byte, 31);
    tdef* big_set = new tsetdef(predef_byte, 255);
    // This has the bounds of an open array but Byte as its index type, and it is expected not to
    // be open. The index type is therefore part of the test, and bounds of 0..-1 are not enough.
    tarraydef* byte_indexed_open = new tarraydef(0, -1, predef_byte);
    byte_indexed_open->set_element_def(predef_longint);
    // The low bound is 0, yet the row below expects this array not to be zero based: the
    // constructor option outweighs the bounds.
    tarraydef* ctor = array_of(0, 2, predef_byte, {ado_IsConstructor});
    tarraydef* variant_array = array_of(0, 2, predef_byte, {ado_IsVariant});
    // Again the open array bounds 0..-1, here with ado_IsArrayOfConst. It counts as special but
    // not as open, so code that handles open arrays must ask about this kind separately.
    tarraydef* consts = array_of(0, -1, predef_byte, {ado_IsArrayOfConst});
    tarraydef* dyn_chars = array_of(0, -1, predef_char, {ado_IsDynamicArray});
    tarraydef* const_string = array_of(0, 9, predef_char, {ado_IsConstString});
    tdef* p_open_chars = new tpointerdef(predef_openchararray);
    // The two records differ only in the argument of their symbol table, and that alone decides
    // the answer of is_packed_record_type: true for -2, false for 1.
    tdef* bit_record = new trecorddef(new trecordsymtable(-2));
    tdef* byte_record = new trecorddef(new trecordsymtable(1));

    // The rows hold pointers to the definitions built above, so those must exist before the table
    // does. Many rows come with a near miss, such as Int64 beside currency or 0..9 beside 1..10,
    // which keeps a predicate from passing by answering true too often.
    const std::vector<PredicateCase> cases = {
        {"byte is ordinal", is_ordinal_type, predef_byte, true},
        {"widechar is ordinal", is_ordinal_type, predef_widechar, true},
        {"enum is ordinal", is_ordinal_type, plain_enum, true},
        {"void is no ordinal", is_ordinal_type, predef_void, false},
        {"currency is no ordinal", is_ordinal_type, predef_s64currency, false},
        {"boolean is no integer", is_integer_type, predef_boolean, false},
        {"int64 is integer", is_integer_type, predef_int64, true},
        {"ulong is 32-bit", is_32bit_integer_type, predef_ulong, true},
        {"word is not 32-bit", is_32bit_integer_type, predef_word, false},
        {"qword is 64-bit", is_64bit_integer_type, predef_qword, true},
        {"currency is 64-bit or currency", is_64bit_or_currency_type, predef_s64currency, true},
        {"currency is no 64-bit integer", is_64bit_integer_type, predef_s64currency, false},
        {"boolean64 is boolean", is_boolean_type, predef_boolean64, true},
        {"char is char", is_char_type, predef_char, true},
        {"widechar is no char", is_char_type, predef_widechar, false},
        {"shortint is signed", is_signed_type, predef_shortint, true},
        {"currency is signed", is_signed_type, predef_s64currency, true},
        {"qword is unsigned", is_signed_type, predef_qword, false},
        {"enum from -1 is signed", is_signed_type, negative_enum, true},
        {"enum from 0 is unsigned", is_signed_type, plain_enum, false},
        {"array with signed index is signed", is_signed_type, signed_index, true},
        {"double is double", is_double_type, predef_s64real, true},
        {"extended is single/double/extended", is_single_double_extended_type, predef_s80real,
         true},
        {"currency is currency", is_currency_type, predef_s64currency, true},
        {"int64 is no currency", is_currency_type, predef_int64, false},
        {"open array", is_open_array_type, open_longint, true},
        {"open char array", is_open_array_type, predef_openchararray, true},
        {"dynamic array is not open", is_open_array_type, dyn_longint, false},
        {"0..9 is not open", is_open_array_type, chars0, false},
        {"dynamic array is special", is_special_array_type, dyn_longint, true},
        {"open array is special", is_special_array_type, open_longint, true},
        {"static array is not special", is_special_array_type, chars0, false},
        {"0..9 is zero based", is_zero_based_array_type, chars0, true},
        {"1..10 is not zero based", is_zero_based_array_type, chars1, false},
        {"open array is not zero based", is_zero_based_array_type, open_longint, false},
        {"dynamic array", is_dynamic_array_type, dyn_longint, true},
        {"bit-packed array", is_packed_array_type, bits, true},
        {"array of char", is_char_array_type, chars1, true},
        {"open array of char is no char array", is_char_array_type, predef_openchararray, false},
        {"open char array", is_open_char_array_type, predef_openchararray, true},
        {"array of widechar", is_widechar_array_type, wchars0, true},
        {"array of single is a float vector", is_float_vector_array_type, singles, true},
        {"array of char is no float vector", is_float_vector_array_type, chars0, false},
        {"shortstring", is_shortstring_type, predef_shortstring, true},
        {"openstring is open", is_open_shortstring_type, predef_openshortstring, true},
        {"string[255] is not open", is_open_shortstring_type, predef_shortstring, false},
        {"ansistring", is_ansistring_type, predef_ansistring, true},
        {"longstring is no ansistring", is_ansistring_type, predef_longstring, false},
        {"PChar", is_pchar_type, predef_char_pointer, true},
        {"^array[0..9] of Char is PChar", is_pchar_type, p_chars0, true},
        {"^array[1..10] of Char is no PChar", is_pchar_type, p_chars1, false},
        {"PWideChar", is_pwidechar_type, predef_widechar_pointer, true},
        {"^array[0..9] of WideChar is PWideChar", is_pwidechar_type, p_wchars0, true},
        {"PChar is no PWideChar", is_pwidechar_type, predef_char_pointer, false},
        {"Pointer is void pointer", is_void_pointer_type, predef_void_pointer, true},
        {"PChar is no void pointer", is_void_pointer_type, predef_char_pointer, false},
        {"set of 0..31 is small", is_small_set_type, small_set, true},
        {"set of 0..255 is not small", is_small_set_type, big_set, false},
        {"32-byte set on little endian", is_large_set_little_endian, big_set, true},
        {"small set is not large", is_large_set_little_endian, small_set, false},
        {"class", is_class_type, cls, true},
        {"object is no class", is_class_type, obj, false},
        {"object", is_object_type, obj, true},
        {"COM interface", is_interface_type, com, true},
        {"CORBA interface", is_interface_type, corba, true},
        {"dispinterface is no interface", is_interface_type, disp, false},
        {"dispinterface", is_dispinterface_type, disp, true},
        {"class or interface: class", is_class_or_interface_type, cls, true},
        {"class or interface: object", is_class_or_interface_type, obj, false},
        {"class or interface or dispinterface", is_class_or_interface_or_dispinterface_type, disp,
         true},
        {"no object predicate holds for nil", is_class_or_interface_or_dispinterface_type, nullptr,
         false},
        {"ansistring is automatable", is_automatable_type, predef_ansistring, true},
        {"wordbool is automatable", is_automatable_type, predef_boolean16, true},
        {"boolean is not automatable", is_automatable_type, predef_boolean, false},
        {"variant is automatable", is_automatable_type, predef_variant, true},
        {"no vector types", is_vector_type, singles, false},
        {"open shape over another index type is not open", is_open_array_type, byte_indexed_open,
         false},
        {"constructor is special", is_special_array_type, ctor, true},
        {"variant array is special", is_special_array_type, variant_array, true},
        {"array of const is special", is_special_array_type, consts, true},
        {"array of const is not open", is_open_array_type, consts, false},
        {"constructor is not zero based", is_zero_based_array_type, ctor, false},
        {"dynamic array of char is no char array", is_char_array_type, dyn_chars, false},
        {"^open array of char is no PChar", is_pchar_type, p_open_chars, false},
        {"bit-packed record", is_packed_record_type, bit_record, true},
        {"byte-packed record is not bit packed", is_packed_record_type, byte_record, false},
        {"boolean is unsigned", is_signed_type, predef_boolean, false},
        {"constant string is automatable", is_automatable_type, const_string, true},
        {"single is automatable", is_automatable_type, predef_s32real, true},
        {"extended is not automatable", is_automatable_type, predef_s80real, false},
        {"byte is automatable", is_automatable_type, predef_byte, true},
        {"word is not automatable", is_automatable_type, predef_word, false},
    };
    // EXPECT_EQ records a failure and goes on, so one run lists every row that disagrees.
    for (const PredicateCase& c : cases)
        EXPECT_EQ(c.predicate(c.def), c.expected) << c.what;
    // The array of four singles passes as a float vector in the table and still has no MMX type;
    // the two questions are answered independently.
    EXPECT_EQ(mmx_type_of(singles), mmxno);
}

TEST_F(TypeUtils, OrdinalBoundsAndTypeRanges) {
    tdef* e = enum_of(-1, 3);
    EXPECT_EQ(ordinal_low(e), -1);
    EXPECT_EQ(ordinal_high(e), 3);
    EXPECT_EQ(ordinal_low(predef_longint), INT32_MIN);
    // The highest QWord is 2^64 - 1, whose 64 bits are all set, and in the signed result that
    // reads as -1. A signed comparison with this bound goes wrong, so callers must treat QWord
    // separately.
    EXPECT_EQ(ordinal_high(predef_qword), -1);
    // A type that is not ordinal yields 0 and does not abort, so a result of 0 does not prove that
    // the type was ordinal.
    EXPECT_EQ(ordinal_high(predef_s64real), 0);

    int64_t low = 0;
    int64_t high = 0;
    // For an array the range is that of the index, not of the elements: 1..10 here, where the Byte
    // elements would give 0..255.
    type_range(array_of(1, 10, predef_byte), low, high);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 10);
    type_range(e, low, high);
    EXPECT_EQ(low, -1);
    EXPECT_EQ(high, 3);
    // A string has neither an index range nor ordinal bounds to report, and type_range aborts
    // compilation rather than leave the caller with stale values in low and high.
    EXPECT_THROW(type_range(predef_shortstring, low, high), ECompilerAbort);
}

// The choice is the narrowest type that holds both bounds. A negative low bound rules out the
// unsigned types: 0..255 fits u8bit, but -1..255 needs s16bit because s8bit ends at 127. Likewise
// 0..4294967295 fits u32bit, while lowering the start to -1 or raising the end by one leads to
// s64bit.
TEST_F(TypeUtils, SmallestOrdinalForARange) {
    struct Case {
        int64_t low;
        int64_t high;
        tordtype ordtype;
        torddef* predef;
    };
    const std::vector<Case> cases = {
        {0, 255, u8bit, predef_byte},
        {-1, 255, s16bit, predef_smallint},
        {-128, 127, s8bit, predef_shortint},
        {0, 65535, u16bit, predef_word},
        {-32769, 0, s32bit, predef_longint},
        {0, 4294967295LL, u32bit, predef_ulong},
        {0, 4294967296LL, s64bit, predef_int64},
        {-1, 4294967295LL, s64bit, predef_int64},
        {INT32_MIN, INT32_MAX, s32bit, predef_longint},
        {INT32_MIN - 1LL, 0, s64bit, predef_int64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(range_to_ordtype(c.low, c.high), c.ordtype) << c.low << ".." << c.high;
        // Reset for each row, so that a call that failed to set it could not pass on the answer of
        // the row before.
        tdef* def = nullptr;
        range_to_predef_type(def, c.low, c.high);
        EXPECT_EQ(def, c.predef) << c.low << ".." << c.high;
    }
    // A single value is treated by the same rule: 200 fits Byte, and -200 lies below the -128 of
    // ShortInt and so moves on to SmallInt. The second call also shows that an earlier result in
    // def is overwritten.
    tdef* def = nullptr;
    value_to_predef_type(def, 200);
    EXPECT_EQ(def, predef_byte);
    value_to_predef_type(def, -200);
    EXPECT_EQ(def, predef_smallint);
}

// The first type is the source and the second the target. QWord within QWord is false although its
// bounds equal themselves, so an inclusive comparison of the stored bounds would hold; QWord as a
// source is ruled out separately. A source that is not ordinal gives false and does not abort.
TEST_F(TypeUtils, OrdinalRangeWithin) {
    struct Case {
        tdef* from;
        tdef* to;
        bool within;
    };
    const std::vector<Case> cases = {
        {predef_byte, predef_word, true},
        {predef_byte, predef_shortint, false},
        {predef_shortint, predef_longint, true},
        {predef_longint, predef_int64, true},
        {predef_int64, predef_qword, true},  // a signed source always fits QWord
        {predef_byte, predef_qword, false},  // QWord's high bound is stored as -1
        {predef_qword, predef_int64, false}, // QWord fits nothing
        {predef_qword, predef_qword, false},
        {predef_s64real, predef_int64, false}, // only ordinals compare
    };
    for (const Case& c : cases)
        EXPECT_EQ(ordinal_range_within(c.from, c.to), c.within)
            << c.from->type_name() << " in " << c.to->type_name();
}

// The second type supplies the range. In the third check 128 lies within Byte, the first type, but
// above the 127 of ShortInt, and the answer is false.
TEST_F(TypeUtils, ValueInOrdinalRange) {
    EXPECT_TRUE(value_in_ordinal_range(predef_byte, predef_byte, 255));
    EXPECT_FALSE(value_in_ordinal_range(predef_byte, predef_byte, 256));
    EXPECT_FALSE(value_in_ordinal_range(predef_byte, predef_shortint, 128));
    // QWord compares unsigned: -1 is its highest value.
    EXPECT_TRUE(value_in_ordinal_range(predef_qword, predef_qword, -1));
    // Zero would fit almost any range, so the abort comes from the real type alone: the range type
    // has to be ordinal.
    EXPECT_THROW(value_in_ordinal_range(predef_byte, predef_s64real, 0), ECompilerAbort);
}

// check_constant_range has two effects, and both are checked: it reports through the counters in
// status, and it rewrites the value in place to the bits the type can hold. Reporting depends on
// the explicit flag, the mode and the range check switch; cutting does not depend on reporting.
TEST_F(TypeUtils, ConstantRangeCheckReportsAndCuts) {
    tdef* small_enum = enum_of(0, 3);
    struct Case {
        const char* what;
        tdef* def;
        int64_t value;
        bool is_explicit;
        bool delphi;
        bool range_checks;
        int64_t expected;
        int errors;
        int warnings;
    };
    // Cutting keeps the low bits and reads them with the type's sign. Byte 300 becomes 300 - 256 =
    // 44, ShortInt 200 becomes 200 - 256 = -56, ShortInt -129 becomes -129 + 256 = 127, and
    // SmallInt 40000 becomes 40000 - 65536 = -25536. Boolean 2 and the enumeration value 5 stay as
    // they are. An explicit conversion silences the report, but Byte 300 is still cut to 44.
    const std::vector<Case> cases = {
        {"in range", predef_word, 65535, false, false, false, 65535, 0, 0},
        {"word 65536", predef_word, 65536, false, false, false, 0, 0, 1},
        {"boolean 2", predef_boolean, 2, false, false, false, 2, 0, 1},
        {"enum explicit is silent", small_enum, 5, true, false, false, 5, 0, 0},
        {"shortint -129", predef_shortint, -129, false, false, false, 127, 0, 1},
        {"byte 300", predef_byte, 300, false, false, false, 44, 0, 1},
        {"shortint 200", predef_shortint, 200, false, false, false, -56, 0, 1},
        {"smallint 40000", predef_smallint, 40000, false, false, false, -25536, 0, 1},
        {"longword -1", predef_ulong, -1, false, false, false, 4294967295LL, 0, 1},
        {"longint 2^31", predef_longint, 2147483648LL, false, false, false, INT32_MIN, 0, 1},
        {"qword -1 keeps 64 bits", predef_qword, -1, false, false, false, -1, 0, 1},
        {"int64 never out", predef_int64, INT64_MIN, false, false, false, INT64_MIN, 0, 0},
        {"explicit is silent", predef_byte, 300, true, false, false, 44, 0, 0},
        {"range checks make it an error", predef_byte, 300, false, false, true, 44, 1, 0},
        {"enum outside delphi is an error", small_enum, 5, false, false, false, 5, 1, 0},
        {"enum in delphi warns", small_enum, 5, false, true, false, 5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are global, so each row sets the mode anew. In this table it matters for
        // the enumeration: value 5 outside 0..3 is an error in the zvk mode and a warning in the
        // Delphi mode.
        current_settings.mode_switches = c.delphi ? delphi_mode_switches : zvk_mode_switches;
        // The whole switch set is replaced, not extended, so range checking turned on for one row
        // does not stay on for the next.
        current_settings.local_switches =
            c.range_checks ? tlocalswitches{cs_check_range} : tlocalswitches{};
        // The counters keep adding up over the rows, so they are read before the call and only the
        // difference is compared.
        int32_t errors = status.error_count;
        int32_t warnings = status.warning_count;
        // The check changes its argument and the row is const, so it works on a copy.
        int64_t value = c.value;
        check_constant_range(c.def, value, c.is_explicit);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(status.error_count - errors, c.errors);
        EXPECT_EQ(status.warning_count - warnings, c.warnings);
    }
}

TEST_F(TypeUtils, OperandSizes) {
    // An object stored by value takes the size of its fields, here one Word and therefore OS_16.
    // The class row, which has no fields either, gives OS_32 because a class variable is a
    // reference.
    auto* two_byte_object = new tobjectdef(odt_object, "TObj", nullptr);
    two_byte_object->member_table->add_field(new tfieldvarsym("W", vs_value, predef_word, {}));
    // A method pointer is expected to be OS_64, twice a plain procedure variable. With
    // po_addressonly added, as in the next definition, it falls back to the single address of
    // OS_32.
    auto* method = new tprocvardef(0);
    method->procoptions.include(po_methodpointer);
    auto* address_only_method = new tprocvardef(0);
    address_only_method->procoptions.include(po_methodpointer);
    address_only_method->procoptions.include(po_addressonly);
    struct Case {
        const char* what;
        tdef* def;
        TCgSize size;
    };
    // OS_NO marks types that have no single operand size, by kind or by length: three bytes give
    // OS_NO where two give OS_16. A short string counts its length byte, so string[3] takes 1 + 3
    // = 4 bytes and gives OS_32. Currency depends on its definition: the ordinal one gives OS_S64,
    // the float one OS_C64.
    const std::vector<Case> cases = {
        {"byte", predef_byte, OS_8},
        {"shortint", predef_shortint, OS_S8},
        {"word", predef_word, OS_16},
        {"longint", predef_longint, OS_S32},
        {"qword", predef_qword, OS_64},
        {"int64", predef_int64, OS_S64},
        {"currency", predef_s64currency, OS_S64},
        {"boolean", predef_boolean, OS_8},
        {"void", predef_void, OS_NO},
        {"enum -1..3", enum_of(-1, 3), OS_S32},
        {"small set", new tsetdef(predef_byte, 31), OS_32},
        {"32-byte set", new tsetdef(predef_byte, 255), OS_NO},
        {"ansistring", predef_ansistring, OS_32},
        {"widestring", predef_widestring, OS_32},
        {"string[3]", tstringdef::create_short(3), OS_32},
        {"string[255]", predef_shortstring, OS_NO},
        {"pointer", predef_void_pointer, OS_32},
        {"class", new tobjectdef(odt_class, "TFoo", nullptr), OS_32},
        {"dynamic array", array_of(0, -1, predef_byte, {ado_IsDynamicArray}), OS_32},
        {"open array", array_of(0, -1, predef_byte), OS_NO},
        {"array[0..3] of Byte", array_of(0, 3, predef_byte), OS_32},
        {"3-byte record", record_of_bytes(3), OS_NO},
        {"2-byte record", record_of_bytes(2), OS_16},
        {"method pointer", method, OS_64},
        {"address-only method pointer", address_only_method, OS_32},
        {"procedure variable", new tprocvardef(0), OS_32},
        {"single", predef_s32real, OS_F32},
        {"double", predef_s64real, OS_F64},
        {"extended", predef_s80real, OS_F80},
        {"variant", predef_variant, OS_NO},
        {"comp", new tfloatdef(s64comp), OS_C64},
        {"float currency", new tfloatdef(s64currency), OS_C64},
        {"128-bit real", new tfloatdef(s128real), OS_F128},
        {"class reference", new tclassrefdef(new tobjectdef(odt_class, "TRef", nullptr)), OS_32},
        {"interface", new tobjectdef(odt_interfacecorba, "IFoo", nullptr), OS_32},
        {"2-byte object", two_byte_object, OS_16},
        {"formal", predef_formal, OS_NO},
        {"file", predef_file, OS_NO},
    };
    for (const Case& c : cases)
        EXPECT_EQ(type_to_cgsize(c.def), c.size) << c.what;

    // With FPU emulation a real travels in integer registers.
    current_settings.module_switches.include(cs_fp_emulation);
    // These checks must follow the table, whose rows expect the floating point sizes; the switch
    // stays set from here on. Double and Single turn into integer operands of the same width,
    // while Extended has no integer operand to match and gives OS_NO.
    EXPECT_EQ(type_to_cgsize(predef_s64real), OS_64);
    EXPECT_EQ(type_to_cgsize(predef_s32real), OS_32);
    EXPECT_EQ(type_to_cgsize(predef_s80real), OS_NO);
}

// Currency may be predefined as an ordinal or as a float type, and is_currency_type looks at
// predef_s64currency to learn which kind to accept. The test swaps that global to go through both
// kinds and an impossible one.
TEST_F(TypeUtils, CurrencyFollowsThePredefinedKind) {
    tdef* saved = predef_s64currency;
    auto* float_currency = new tfloatdef(s64currency);
    predef_s64currency = float_currency;
    // A fresh definition, not the predefined one, so the match has to go by kind and not by
    // pointer. The ordinal currency saved above is no longer accepted while the predefined one is
    // a float.
    EXPECT_TRUE(is_currency_type(new tfloatdef(s64currency)));
    EXPECT_FALSE(is_currency_type(saved));
    EXPECT_FALSE(is_currency_type(predef_s64real));
    // A string is neither of the two kinds. The abort below is caused by this setting and not by
    // the argument, since Byte merely gave no match before.
    predef_s64currency = predef_shortstring;
    EXPECT_THROW(is_currency_type(predef_byte), ECompilerAbort);
    // The predefined type is global and must be put back for code that runs later. The EXPECT
    // checks above go on after a failed comparison, so a mismatch does not skip this line.
    predef_s64currency = saved;
}

} // namespace
} // namespace kqc
