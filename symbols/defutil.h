// Small functions that classify type definitions (open array, PChar, 64-bit integer ...), give
// the bounds of ordinal types, pick the smallest integer type for a range, check and cut
// constants to a type's range, and map a type to the code generator's operand size.
#pragma once

#include <cstdint>

#include "codegen/cgbase.h"
#include "symbols/symconst.h"

namespace kqc {

class tdef;
class torddef;

/// Element kind of a multimedia vector; always `mmxno` on this target.
enum tmmxtype : uint8_t {
    mmxno,
    mmxu8bit,
    mmxs8bit,
    mmxu16bit,
    mmxs16bit,
    mmxu32bit,
    mmxs32bit,
    mmxsingle,
};
constexpr unsigned tmmxtype_count = 8;
static_assert(mmxsingle + 1 == tmmxtype_count);

// ---- Object types: false for nil and for definitions that are not object types --------------

bool is_class_type(tdef* def);
bool is_object_type(tdef* def);
bool is_cppclass_type(tdef* def);
bool is_com_interface_type(tdef* def);
bool is_corba_interface_type(tdef* def);
/// COM or CORBA interface.
bool is_interface_type(tdef* def);
bool is_dispinterface_type(tdef* def);
/// Class, COM or CORBA interface.
bool is_class_or_interface_type(tdef* def);
/// Class, COM or CORBA interface, or dispinterface.
bool is_class_or_interface_or_dispinterface_type(tdef* def);

// ---- Ordinal and floating-point types (the definition must not be nil) ----------------------

/// `def` as an ordinal definition; nil for nil or any other kind.
torddef* as_ord(tdef* def);

/// An ordinal of kind `u8bit` .. `uwidechar`, or an enumeration.
bool is_ordinal_type(tdef* def);
/// `u8bit` .. `s64bit`.
bool is_integer_type(tdef* def);
bool is_32bit_integer_type(tdef* def);
bool is_64bit_integer_type(tdef* def);
/// `u64bit`, `s64bit` or `scurrency`.
bool is_64bit_or_currency_type(tdef* def);
/// `bool8bit` .. `bool64bit`.
bool is_boolean_type(tdef* def);
bool is_void_type(tdef* def);
bool is_char_type(tdef* def);
bool is_widechar_type(tdef* def);
/// A signed ordinal, an enumeration with a negative lowest value, or an array with a signed
/// index type.
bool is_signed_type(tdef* def);
bool is_float_type(tdef* def);
bool is_single_type(tdef* def);
bool is_double_type(tdef* def);
bool is_extended_type(tdef* def);
bool is_single_double_extended_type(tdef* def);
/// Of the kind of `predef_s64currency` (an ordinal or a float kind); internal error 200304222
/// when that is neither.
bool is_currency_type(tdef* def);

// ---- Arrays, strings, pointers, sets (the definition must not be nil) ------------------------
// "Special" arrays are dynamic, variant, constructor, array-of-const and open arrays.

/// Indexed by `predef_longint`, bounds 0 and -1, and none of the other special options.
bool is_open_array_type(tdef* def);
bool is_special_array_type(tdef* def);
/// Low bound 0 and not special.
bool is_zero_based_array_type(tdef* def);
bool is_dynamic_array_type(tdef* def);
bool is_variant_array_type(tdef* def);
bool is_array_constructor_type(tdef* def);
bool is_array_of_const_type(tdef* def);
bool is_packed_array_type(tdef* def);
/// Not special, element a char (widechar).
bool is_char_array_type(tdef* def);
bool is_widechar_array_type(tdef* def);
bool is_open_char_array_type(tdef* def);
bool is_open_widechar_array_type(tdef* def);
/// Not special, element a single or a double.
bool is_float_vector_array_type(tdef* def);
bool is_shortstring_type(tdef* def);
bool is_longstring_type(tdef* def);
bool is_ansistring_type(tdef* def);
bool is_widestring_type(tdef* def);
/// A short string of length 0.
bool is_open_shortstring_type(tdef* def);
/// A record or object type whose member table is bit-packed.
bool is_packed_record_type(tdef* def);
/// A pointer to a char (widechar) or to a zero-based array of them.
bool is_pchar_type(tdef* def);
bool is_pwidechar_type(tdef* def);
bool is_void_pointer_type(tdef* def);
bool is_small_set_type(tdef* def);
/// A set whose size is not 4 on a little-endian target.
bool is_large_set_little_endian(tdef* def);
/// No vector support on this target: always false.
bool is_vector_type(tdef* def);
bool is_mmx_able_array_type(tdef* def);

// ---- Bounds and ranges -----------------------------------------------------------------------

/// Bounds of an ordinal or enumeration (sign-extended); 0 for other kinds.
int64_t ordinal_low(tdef* def);
int64_t ordinal_high(tdef* def);
/// Bounds of an array (its index bounds), an ordinal or an enumeration; internal error
/// 200611054 for other kinds.
void type_range(tdef* def, int64_t& low, int64_t& high);
/// The first of s8bit, u8bit, s16bit, u16bit, s32bit, u32bit whose range holds both bounds;
/// else s64bit.
tordtype range_to_ordtype(int64_t low, int64_t high);
/// The predefined definition of the kind `range_to_ordtype` chooses.
void range_to_predef_type(tdef*& def, int64_t low, int64_t high);
void value_to_predef_type(tdef*& def, int64_t value);
/// Does the range of `def_from` lie within that of `def_to`? False unless both are ordinals;
/// a `u64bit` target holds every signed source, a `u64bit` source fits nothing.
bool ordinal_range_within(tdef* def_from, tdef* def_to);
/// Is `value` within the bounds of `def2` (unsigned for `u64bit`)? Internal error 200210062
/// when `def2` is not an ordinal.
bool value_in_ordinal_range(tdef* def1, tdef* def2, int64_t value);
/// Reports an out-of-range constant (error 3035 or warning 3036, none when explicit) and cuts
/// it to the type's size, sign-extending for signed types.
void check_constant_range(tdef* def, int64_t& value, bool is_explicit);

// ---- Code-generator views ---------------------------------------------------------------------

tmmxtype mmx_type_of(tdef* def);
/// The operand size a value of the type is handled with.
TCgSize type_to_cgsize(tdef* def);
/// May the type appear in automated and dispatch declarations?
bool is_automatable_type(tdef* def);

} // namespace kqc
