// Type predicates and type utilities over the definitions of symdef.
#include "symbols/defutil.h"

#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"

namespace kqc {

// Checked downcast: the static_cast is valid only because `typ` is tested first. The predicates
// built solely on this helper and its siblings below therefore accept nil and answer false, while
// code that reads `def->typ` directly needs a real definition.
torddef* as_ord(tdef* def) {
    return def && def->typ == orddef ? static_cast<torddef*>(def) : nullptr;
}

namespace {

tfloatdef* as_float(tdef* def) {
    return def && def->typ == floatdef ? static_cast<tfloatdef*>(def) : nullptr;
}
tarraydef* as_array(tdef* def) {
    return def && def->typ == arraydef ? static_cast<tarraydef*>(def) : nullptr;
}
tstringdef* as_string(tdef* def) {
    return def && def->typ == stringdef ? static_cast<tstringdef*>(def) : nullptr;
}
tpointerdef* as_pointer(tdef* def) {
    return def && def->typ == pointerdef ? static_cast<tpointerdef*>(def) : nullptr;
}

bool is_object_kind(tdef* def, tobjecttyp kind) {
    return def && def->typ == objectdef && static_cast<tobjectdef*>(def)->objecttype == kind;
}

bool is_ord_kind(tdef* def, tordtype kind) {
    torddef* o = as_ord(def);
    return o && o->ordtype == kind;
}

// Tests a span of kinds, so it depends on the declaration order of `tordtype`. A kind inserted
// inside a span changes the answers of `is_integer_type`, `is_boolean_type`, `is_signed_type` and
// `is_ordinal_type` without any edit here.
bool is_ord_between(tdef* def, tordtype first, tordtype last) {
    torddef* o = as_ord(def);
    return o && o->ordtype >= first && o->ordtype <= last;
}

bool is_float_kind(tdef* def, tfloattype kind) {
    tfloatdef* f = as_float(def);
    return f && f->floattype == kind;
}

bool is_string_kind(tdef* def, tstringtype kind) {
    tstringdef* s = as_string(def);
    return s && s->stringtype == kind;
}

bool has_array_option(tdef* def, tarraydefoption option) {
    tarraydef* a = as_array(def);
    return a && a->arrayoptions.contains(option);
}

/// A non-special array whose element satisfies `element_test`.
template <typename Pred> bool is_plain_array_of(tdef* def, Pred element_test) {
    // Special arrays are refused before the element is looked at, so an open array of char is no
    // char array here; `is_open_char_array_type` answers for that one.
    tarraydef* a = as_array(def);
    return a && !is_special_array_type(a) && a->elementdef && element_test(a->elementdef);
}

/// A pointer to an element, or to a zero-based array of elements, that satisfies the test.
template <typename Pred> bool points_to_char_kind(tdef* def, Pred element_test) {
    tpointerdef* p = as_pointer(def);
    if (!p || !p->pointeddef) return false;
    tdef* target = p->pointeddef;
    // The direct element is tried first, then an array of it. A pointer to `array[0..9] of char`
    // passes, one to `array[1..10] of char` fails on its low bound, and one to a dynamic or open
    // array fails because those are special.
    if (element_test(target)) return true;
    tarraydef* a = as_array(target);
    return a && is_zero_based_array_type(a) && a->elementdef && element_test(a->elementdef);
}

/// The operand size for a byte size: only the sizes a register or a register pair holds.
TCgSize int_cgsize(int32_t size) {
    // A size of 3, or any above 8, gives OS_NO, which tells the caller that the value has no
    // single integer operand size. Zero ends there too.
    switch (size) {
    case 1: return OS_8;
    case 2: return OS_16;
    case 4: return OS_32;
    case 8: return OS_64;
    default: return OS_NO;
    }
}

} // namespace

// ---- Object types -----------------------------------------------------------------------------

bool is_class_type(tdef* def) {
    return is_object_kind(def, odt_class);
}
bool is_object_type(tdef* def) {
    return is_object_kind(def, odt_object);
}
bool is_cppclass_type(tdef* def) {
    return is_object_kind(def, odt_cppclass);
}
bool is_com_interface_type(tdef* def) {
    return is_object_kind(def, odt_interfacecom);
}
bool is_corba_interface_type(tdef* def) {
    return is_object_kind(def, odt_interfacecorba);
}
bool is_interface_type(tdef* def) {
    return is_com_interface_type(def) || is_corba_interface_type(def);
}
bool is_dispinterface_type(tdef* def) {
    return is_object_kind(def, odt_dispinterface);
}
bool is_class_or_interface_type(tdef* def) {
    return is_class_type(def) || is_interface_type(def);
}
bool is_class_or_interface_or_dispinterface_type(tdef* def) {
    return is_class_or_interface_type(def) || is_dispinterface_type(def);
}

// ---- Ordinal and floating-point types ---------------------------------------------------------

bool is_ordinal_type(tdef* def) {
    // The enumeration test reads `def` directly, so unlike the purely kind-based predicates this
    // one must not be given nil.
    return is_ord_between(def, u8bit, uwidechar) || def->typ == enumdef;
}
bool is_integer_type(tdef* def) {
    return is_ord_between(def, u8bit, s64bit);
}
bool is_32bit_integer_type(tdef* def) {
    return is_ord_kind(def, u32bit) || is_ord_kind(def, s32bit);
}
bool is_64bit_integer_type(tdef* def) {
    return is_ord_kind(def, u64bit) || is_ord_kind(def, s64bit);
}
bool is_64bit_or_currency_type(tdef* def) {
    return is_64bit_integer_type(def) || is_ord_kind(def, scurrency);
}
bool is_boolean_type(tdef* def) {
    return is_ord_between(def, bool8bit, bool64bit);
}
bool is_void_type(tdef* def) {
    return is_ord_kind(def, uvoid);
}
bool is_char_type(tdef* def) {
    return is_ord_kind(def, uchar);
}
bool is_widechar_type(tdef* def) {
    return is_ord_kind(def, uwidechar);
}

bool is_signed_type(tdef* def) {
    // Ordinals are decided here completely. Currency has to be named separately because its kind
    // lies outside the span s8bit to s64bit. Char, Boolean and unsigned kinds come out as
    // unsigned.
    if (def->typ == orddef)
        return is_ord_between(def, s8bit, s64bit) || is_ord_kind(def, scurrency);
    if (def->typ == enumdef) return static_cast<tenumdef*>(def)->minval < 0;
    // For an array the question passes to its index type, not to its elements: an array of
    // shortint indexed by a byte counts as unsigned. An array without an index definition is
    // unsigned as well.
    if (tarraydef* a = as_array(def)) return a->rangedef && is_signed_type(a->rangedef);
    return false;
}

bool is_float_type(tdef* def) {
    return def->typ == floatdef;
}
bool is_single_type(tdef* def) {
    return is_float_kind(def, s32real);
}
bool is_double_type(tdef* def) {
    return is_float_kind(def, s64real);
}
bool is_extended_type(tdef* def) {
    return is_float_kind(def, s80real);
}
bool is_single_double_extended_type(tdef* def) {
    return is_single_type(def) || is_double_type(def) || is_extended_type(def);
}

bool is_currency_type(tdef* def) {
    // Currency is an ordinal in this build, but the predicate follows whatever the system unit
    // made of it.
    tdef* currency = predef_s64currency;
    // The kind of the predefined definition is compared, not the definition itself, so another
    // definition of the same kind also counts as currency.
    if (torddef* o = as_ord(currency)) return is_ord_kind(def, o->ordtype);
    if (tfloatdef* f = as_float(currency)) return is_float_kind(def, f->floattype);
    raise_internal_error(200304222);
}

// ---- Arrays, strings, pointers, sets ----------------------------------------------------------

bool is_open_array_type(tdef* def) {
    tarraydef* a = as_array(def);
    // The index type is compared by identity with `predef_longint`, so bounds of 0 and -1 over
    // another index type do not make an open array. The options are tested one by one because
    // `is_special_array_type` calls this function, and using it here would recurse without end.
    return a && a->rangedef == predef_longint && a->lowrange == 0 && a->highrange == -1 &&
           !a->arrayoptions.contains(ado_IsDynamicArray) &&
           !a->arrayoptions.contains(ado_IsVariant) &&
           !a->arrayoptions.contains(ado_IsConstructor) &&
           !a->arrayoptions.contains(ado_IsArrayOfConst);
}

bool is_special_array_type(tdef* def) {
    return is_dynamic_array_type(def) || is_variant_array_type(def) ||
           is_array_constructor_type(def) || is_array_of_const_type(def) || is_open_array_type(def);
}

bool is_zero_based_array_type(tdef* def) {
    tarraydef* a = as_array(def);
    // The low bound alone is not enough: an open array also starts at 0, and callers want only
    // arrays with real bounds of their own.
    return a && a->lowrange == 0 && !is_special_array_type(a);
}

bool is_dynamic_array_type(tdef* def) {
    return has_array_option(def, ado_IsDynamicArray);
}
bool is_variant_array_type(tdef* def) {
    return has_array_option(def, ado_IsVariant);
}
bool is_array_constructor_type(tdef* def) {
    return has_array_option(def, ado_IsConstructor);
}
bool is_array_of_const_type(tdef* def) {
    return has_array_option(def, ado_IsArrayOfConst);
}
bool is_packed_array_type(tdef* def) {
    return has_array_option(def, ado_IsBitPacked);
}

bool is_char_array_type(tdef* def) {
    return is_plain_array_of(def, is_char_type);
}
bool is_widechar_array_type(tdef* def) {
    return is_plain_array_of(def, is_widechar_type);
}
bool is_open_char_array_type(tdef* def) {
    // The cast relies on the open-array test before it, which succeeds only for an array
    // definition. A nil element is harmless, since the char test answers false for nil.
    return is_open_array_type(def) && is_char_type(static_cast<tarraydef*>(def)->elementdef);
}
bool is_open_widechar_array_type(tdef* def) {
    return is_open_array_type(def) && is_widechar_type(static_cast<tarraydef*>(def)->elementdef);
}
bool is_float_vector_array_type(tdef* def) {
    return is_plain_array_of(def, [](tdef* e) { return is_single_type(e) || is_double_type(e); });
}

bool is_shortstring_type(tdef* def) {
    return is_string_kind(def, st_shortstring);
}
bool is_longstring_type(tdef* def) {
    return is_string_kind(def, st_longstring);
}
bool is_ansistring_type(tdef* def) {
    return is_string_kind(def, st_ansistring);
}
bool is_widestring_type(tdef* def) {
    return is_string_kind(def, st_widestring);
}
bool is_open_shortstring_type(tdef* def) {
    // Length 0 is what marks the open form, so a string definition must not use 0 for anything
    // else. The cast is covered by the short-string test before it.
    return is_shortstring_type(def) && static_cast<tstringdef*>(def)->len == 0;
}

bool is_packed_record_type(tdef* def) {
    // Records and object types both go through their common base `tabstractrecorddef`; the kind
    // test must stay in front of the cast.
    return (def->typ == recorddef || def->typ == objectdef) &&
           static_cast<tabstractrecorddef*>(def)->is_bitpacked();
}

bool is_pchar_type(tdef* def) {
    return points_to_char_kind(def, is_char_type);
}
bool is_pwidechar_type(tdef* def) {
    return points_to_char_kind(def, is_widechar_type);
}
bool is_void_pointer_type(tdef* def) {
    tpointerdef* p = as_pointer(def);
    return p && p->pointeddef && is_void_type(p->pointeddef);
}

bool is_small_set_type(tdef* def) {
    return def->typ == setdef && static_cast<tsetdef*>(def)->settype == smallset;
}
bool is_large_set_little_endian(tdef* def) {
    return def->typ == setdef && def->size() != 4 && target_info.endian == endian_little;
}

bool is_vector_type(tdef*) {
    return false;
}
bool is_mmx_able_array_type(tdef*) {
    return false;
}

// ---- Bounds and ranges ------------------------------------------------------------------------

int64_t ordinal_low(tdef* def) {
    // Other kinds get 0 here and in `ordinal_high`, which looks like a genuine range of 0..0. A
    // caller that cannot be sure of the kind should go through `type_range`, which rejects them.
    if (torddef* o = as_ord(def)) return o->low;
    if (def->typ == enumdef) return static_cast<tenumdef*>(def)->minval;
    return 0;
}

int64_t ordinal_high(tdef* def) {
    if (torddef* o = as_ord(def)) return o->high;
    if (def->typ == enumdef) return static_cast<tenumdef*>(def)->maxval;
    return 0;
}

void type_range(tdef* def, int64_t& low, int64_t& high) {
    if (tarraydef* a = as_array(def)) {
        low = a->lowrange;
        high = a->highrange;
        return;
    }
    // Checked before the bounds are fetched, as `ordinal_low` and `ordinal_high` would quietly
    // supply 0 for an unsupported kind.
    if (def->typ != orddef && def->typ != enumdef) raise_internal_error(200611054);
    low = ordinal_low(def);
    high = ordinal_high(def);
}

namespace {

// One candidate kind with the inclusive range it can hold.
struct tordrange {
    tordtype ordtype;
    int64_t low;
    int64_t high;
};

// The order decides ties: a range that fits both 8-bit kinds takes the signed one.
constexpr std::array<tordrange, 6> ord_ranges = {{
    {s8bit, -128, 127},
    {u8bit, 0, 255},
    {s16bit, -32768, 32767},
    {u16bit, 0, 65535},
    {s32bit, INT32_MIN, INT32_MAX},
    {u32bit, 0, UINT32_MAX},
}};

} // namespace

tordtype range_to_ordtype(int64_t low, int64_t high) {
    // Both bounds must fit the same row, and the first such row wins. So 0..127 gives s8bit,
    // 0..200 gives u8bit, -1..200 needs s16bit, 0..40000 gives u16bit and -1..40000 needs s32bit.
    // Reordering the table changes the type chosen for constants.
    for (const tordrange& r : ord_ranges)
        if (low >= r.low && high <= r.high) return r.ordtype;
    // Reached when no row holds both bounds, for example -1..3000000000: the low bound rules out
    // u32bit and the high bound rules out s32bit.
    return s64bit;
}

void range_to_predef_type(tdef*& def, int64_t low, int64_t high) {
    switch (range_to_ordtype(low, high)) {
    case s8bit: def = predef_shortint; return;
    case u8bit: def = predef_byte; return;
    case s16bit: def = predef_smallint; return;
    case u16bit: def = predef_word; return;
    case s32bit: def = predef_longint; return;
    case u32bit: def = predef_ulong; return;
    // Of the kinds from here on, `range_to_ordtype` returns only s64bit; the others are listed so
    // that the switch names each kind. They leave the switch and take the int64 definition below.
    case s64bit:
    case uvoid:
    case u64bit:
    case bool8bit:
    case bool16bit:
    case bool32bit:
    case bool64bit:
    case uchar:
    case uwidechar:
    case scurrency: break;
    }
    def = predef_int64;
}

void value_to_predef_type(tdef*& def, int64_t value) {
    // A single value is a range with equal bounds: 100 becomes a shortint, 200 a byte and -200 a
    // smallint.
    range_to_predef_type(def, value, value);
}

bool ordinal_range_within(tdef* def_from, tdef* def_to) {
    torddef* from = as_ord(def_from);
    torddef* to = as_ord(def_to);
    if (!from || !to) return false;
    // This must come before the test of a u64bit source. Any signed source is accepted, negative
    // values included, without comparing bounds. A u64bit source is not signed, so u64bit to
    // u64bit falls to the next line and gives false.
    if (to->ordtype == u64bit && is_signed_type(from)) return true;
    if (from->ordtype == u64bit) return false;
    // The remaining pairs are compared by their stored signed bounds, both ends inclusive: 0..255
    // lies within -32768..32767, but 0..65535 does not.
    return to->low <= from->low && from->high <= to->high;
}

bool value_in_ordinal_range(tdef* /*def1*/, tdef* def2, int64_t value) {
    // The bounds come from def2, so it must be the ordinal whatever def1 is (reading another
    // kind as one would compare against garbage).
    torddef* range = as_ord(def2);
    if (!range) raise_internal_error(200210062);
    // A u64bit bound or value above the int64 maximum is held as a negative number, so a signed
    // comparison would misorder it. Read as unsigned, the pattern -1 is 18446744073709551615, the
    // largest value.
    if (range->ordtype == u64bit) {
        auto v = static_cast<uint64_t>(value);
        return v >= static_cast<uint64_t>(range->low) && v <= static_cast<uint64_t>(range->high);
    }
    return value >= range->low && value <= range->high;
}

void check_constant_range(tdef* def, int64_t& value, bool is_explicit) {
    bool out_of_range;
    if (is_64bit_integer_type(def)) {
        // Every 64-bit pattern is a value of these types, except that a negative number is no
        // QWord.
        out_of_range = is_ord_kind(def, u64bit) && value < 0;
    } else {
        int64_t low;
        int64_t high;
        // Currency takes this path too, since it is no 64-bit integer kind. A type that is neither
        // array, ordinal nor enumeration ends in the internal error of `type_range`.
        type_range(def, low, high);
        out_of_range = value < low || value > high;
    }
    // A value in range leaves unchanged; everything below, message and cut, is for values that do
    // not fit.
    if (!out_of_range) return;
    if (!is_explicit) {
        // An enumeration value out of range is an error outside Delphi mode even with range
        // checking off. Other types give an error only with range checking on, otherwise a
        // warning. Either way the value is still cut afterwards.
        bool is_error =
            (def->typ == enumdef && !current_settings.mode_switches.contains(m_delphi)) ||
            current_settings.local_switches.contains(cs_check_range);
        emit_message(is_error ? msgid::parser_e_rangecheckerrorwhile
                              : msgid::parser_w_rangecheckerrorwhile);
    }
    // Cut to the type's size in unsigned arithmetic, then sign-extend by the same size.
    auto bits = static_cast<uint64_t>(value);
    // Signedness picks between sign and zero extension. With a size of 1, 300 (0x12C) keeps the
    // byte 0x2C and becomes 44, while 200 (0xC8) becomes -56 for a signed type and would have been
    // in range for a byte.
    bool is_signed = is_signed_type(def);
    switch (def->size()) {
    case 1: value = is_signed ? int64_t{static_cast<int8_t>(bits)} : int64_t(bits & 0xFF); break;
    case 2: value = is_signed ? int64_t{static_cast<int16_t>(bits)} : int64_t(bits & 0xFFFF); break;
    case 4:
        value = is_signed ? int64_t{static_cast<int32_t>(bits)} : int64_t(bits & 0xFFFFFFFFu);
        break;
    // Other sizes keep the value as it is. A negative constant for a u64bit type is therefore
    // reported, but its bit pattern survives.
    default: break;
    }
}

// ---- Code-generator views ---------------------------------------------------------------------

tmmxtype mmx_type_of(tdef* def) {
    // The cast below needs an array, so this test has to come first.
    if (!is_mmx_able_array_type(def)) return mmxno;
    tdef* element = static_cast<tarraydef*>(def)->elementdef;
    if (is_float_type(element)) return is_single_type(element) ? mmxsingle : mmxno;
    torddef* o = as_ord(element);
    if (!o) return mmxno;
    if (o->ordtype == u8bit) return mmxu8bit;
    if (o->ordtype == u16bit) return mmxu16bit;
    if (o->ordtype == u32bit) return mmxu32bit;
    if (o->ordtype == s8bit) return mmxs8bit;
    if (o->ordtype == s16bit) return mmxs16bit;
    if (o->ordtype == s32bit) return mmxs32bit;
    return mmxno;
}

TCgSize type_to_cgsize(tdef* def) {
    switch (def->typ) {
    case arraydef:
        // A dynamic array is handled as a pointer to its data. The other special arrays get OS_NO
        // here, before their size is ever asked for.
        if (is_special_array_type(def)) return is_dynamic_array_type(def) ? OS_32 : OS_NO;
        return int_cgsize(def->size());
    case orddef: {
        // The most frequent question of code generation: answered from the kind directly.
        TCgSize size = int_cgsize(def->size());
        // The signed kinds are tested as a span of `tordtype`, with currency added by name,
        // matching the ordinal case of `is_signed_type`. OS_NO must be kept out of the shift by 5,
        // or "no size" would turn into some real operand size.
        const tordtype kind = static_cast<torddef*>(def)->ordtype;
        if (size != OS_NO && ((kind >= s8bit && kind <= s64bit) || kind == scurrency))
            size = static_cast<TCgSize>(size + 5);
        return size;
    }
    case enumdef:
    case setdef: {
        TCgSize size = int_cgsize(def->size());
        // The signed sizes follow the unsigned ones at a distance of 5.
        if (size != OS_NO && is_signed_type(def)) size = static_cast<TCgSize>(size + 5);
        return size;
    }
    case stringdef:
        // Ansistrings and widestrings are references, so the variable is one 32-bit pointer. Other
        // strings are stored in place and go by their size: 4 bytes give OS_32, 256 bytes give
        // OS_NO.
        if (is_ansistring_type(def) || is_widestring_type(def)) return OS_32;
        return int_cgsize(def->size());
    case pointerdef:
    case classrefdef: return OS_32;
    case objectdef:
        // Classes and interfaces are handled through a 32-bit reference whatever their instance
        // size; an old-style object is a value and is sized like a record.
        if (is_class_or_interface_type(def)) return OS_32;
        return int_cgsize(def->size());
    case procvardef: {
        auto* pv = static_cast<tprocvardef*>(def);
        // A full method pointer is twice the size of a plain pointer, so it needs OS_64. A plain
        // procedure variable, or a method pointer used only for its address, fits OS_32.
        return pv->is_method_pointer() && !pv->is_address_only() ? OS_64 : OS_32;
    }
    case floatdef:
        // With software floating point the values travel as integers, so the size alone decides: 4
        // bytes give OS_32 and 8 bytes OS_64. This must precede the switch, which hands out
        // floating-point operand sizes.
        if (use_soft_float_helpers()) return int_cgsize(def->size());
        switch (static_cast<tfloatdef*>(def)->floattype) {
        case s32real: return OS_F32;
        case s64real: return OS_F64;
        case s80real: return OS_F80;
        case s64comp:
        case s64currency: return OS_C64;
        case s128real: return OS_F128;
        }
        return OS_NO;
    case recorddef: return int_cgsize(def->size());
    case abstractdef:
    case formaldef:
    case procdef:
    case forwarddef:
    case filedef:
    case errordef:
    case variantdef:
    case undefineddef: return OS_NO;
    }
    return OS_NO;
}

bool is_automatable_type(tdef* def) {
    // The ordinals are listed one by one rather than as a span because the set has gaps: s16bit is
    // accepted, while s8bit, u16bit and s64bit are not. The last test reads `def` directly, so nil
    // is not allowed.
    return has_array_option(def, ado_IsConstString) || is_ord_kind(def, u8bit) ||
           is_ord_kind(def, bool16bit) || is_ord_kind(def, s16bit) || is_ord_kind(def, s32bit) ||
           is_ansistring_type(def) || is_widestring_type(def) || is_single_type(def) ||
           is_double_type(def) || is_float_kind(def, s64currency) || def->typ == variantdef;
}

} // namespace kqc
