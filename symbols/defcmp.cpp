// Type comparison. The rules form one decision table keyed by the kind of the target type and
// then by the kind of the source; each target kind has its own routine below.
#include "symbols/defcmp.h"

#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// One comparison in progress: the two types, what the caller told about the source, the mode
/// facts the rules test, and the conversion found so far.
struct tcompare {
    tdef* from;
    tdef* to;
    // Node kind of the source expression. Rules for literals and nil depend on it, so one pair of
    // types can get different answers; types_equal passes nothingn, which keeps those rules out.
    tnodetype fromtree;
    tcompare_defs_options options;
    // Rules that answer te_equal often leave this untouched; types_compare then reports tc_equal
    // for them. A conversion recorded along with te_equal is kept as it is.
    tconverttype doconv = tc_not_possible;
    /// Set by the one rule that ends the comparison at once (arrays of different bit-packing).
    bool stop = false;

    bool is_explicit() const { return options.contains(cdo_explicit); }
    // Reads the settings at the moment of the comparison, so the result for one pair of types can
    // change when the mode switches change and must not be cached across such a change.
    static bool mode(tmodeswitch m) { return current_settings.mode_switches.contains(m); }
    static bool delphi() { return mode(m_delphi); }
    static bool tp7() { return mode(m_tp7); }
    static bool mac() { return mode(m_mac); }
    static bool native_mode() { return mode(m_zvk) || mode(m_objzvk); }
    static bool ansistrings() { return current_settings.local_switches.contains(cs_ansistrings); }

    /// Records the conversion and answers the level, so a rule reads `return conv(X, l1)`.
    tequaltype conv(tconverttype c, tequaltype level) {
        doconv = c;
        return level;
    }
};

// l1 is the preferred conversion and l3 the least preferred. A pchar, for example, goes to the
// string type favoured by the ansistring switch at l1 and to the others at l2.
constexpr tequaltype l1 = te_convert_l1;
constexpr tequaltype l2 = te_convert_l2;
constexpr tequaltype l3 = te_convert_l3;

// ---- Ordinal conversion table -----------------------------------------------------------------

tbasedef base_of(tordtype t) {
    // Currency counts as an integer here and both character widths share bchar, so these pairs
    // find an implicit conversion in the table below. A value outside the listed kinds ends as
    // bvoid, which converts to nothing.
    switch (t) {
    case uvoid: return bvoid;
    case u8bit:
    case u16bit:
    case u32bit:
    case u64bit:
    case s8bit:
    case s16bit:
    case s32bit:
    case s64bit:
    case scurrency: return bint;
    case bool8bit:
    case bool16bit:
    case bool32bit:
    case bool64bit: return bbool;
    case uchar:
    case uwidechar: return bchar;
    }
    return bvoid;
}

/// [explicit][source base][target base].
constexpr tconverttype basedef_conversion[2][tbasedef_count][tbasedef_count] = {
    {
        // implicit; rows: source bvoid, bchar, bint, bbool; columns: target likewise
        {tc_not_possible, tc_not_possible, tc_not_possible, tc_not_possible},
        {tc_not_possible, tc_char_2_char, tc_not_possible, tc_not_possible},
        {tc_not_possible, tc_not_possible, tc_int_2_int, tc_not_possible},
        {tc_not_possible, tc_not_possible, tc_not_possible, tc_bool_2_bool},
    },
    {
        // explicit
        {tc_not_possible, tc_not_possible, tc_not_possible, tc_not_possible},
        {tc_not_possible, tc_char_2_char, tc_int_2_int, tc_int_2_bool},
        {tc_not_possible, tc_int_2_int, tc_int_2_int, tc_int_2_bool},
        {tc_not_possible, tc_bool_2_int, tc_bool_2_int, tc_bool_2_bool},
    },
};

// ---- Small helpers ----------------------------------------------------------------------------

tenumdef* root_enum(tenumdef* e) {
    // Follows basedef up to the enum that has none, so two subranges of one enum end at the same
    // definition and can be compared by pointer. The argument must not be null.
    while (e->basedef)
        e = e->basedef;
    return e;
}

bool is_char_or_widechar(tdef* def) {
    return is_char_type(def) || is_widechar_type(def);
}
bool is_pchar_or_pwidechar(tdef* def) {
    return is_pchar_type(def) || is_pwidechar_type(def);
}

/// Bit-packed in the sense that matters for array compatibility: packed arrays of characters
/// are laid out like unpacked ones.
bool is_bitpacked_array(tarraydef* a) {
    // A packed array whose element type is not set still counts as bit-packed; the character test
    // needs an element to look at.
    return is_packed_array_type(a) && !(a->elementdef && is_char_or_widechar(a->elementdef));
}

bool elements_equal(tarraydef* a, tarraydef* b) {
    // Goes back through the whole comparison, so nested arrays are compared level by level. A
    // missing element type on either side, or on both, gives false, because types_equal refuses
    // null.
    return types_equal(a->elementdef, b->elementdef);
}

// ---- Target arraydef --------------------------------------------------------------------------

tequaltype array_from_array(tcompare& c, tarraydef* to, tarraydef* from) {
    // A difference in packing is final: stop makes types_compare return before it searches for a
    // user-defined assignment operator, which an ordinary te_incompatible would still allow.
    if (is_bitpacked_array(from) != is_bitpacked_array(to)) {
        c.stop = true;
        return te_incompatible;
    }
    // A dynamic target needs equal elements before anything else is considered. Another dynamic
    // array is then te_equal, while a zero-based array needs one of the two native modes and costs
    // a conversion at l2.
    if (is_dynamic_array_type(to)) {
        if (!elements_equal(from, to)) return te_incompatible;
        if (is_dynamic_array_type(from)) return te_equal;
        if (c.native_mode() && is_zero_based_array_type(from))
            return c.conv(tc_array_2_dynarray, l2);
        return te_incompatible;
    }
    if (is_open_array_type(to)) {
        if (is_array_constructor_type(from)) {
            // A constructor whose element type is void has no element to check against the target,
            // so it fits an open array of whatever type.
            if (from->elementdef && is_void_type(from->elementdef)) return c.conv(tc_equal, l1);
            tconverttype elemconv;
            tprocdef* pd;
            // The elements are compared with the constructor's own node kind and with operators
            // allowed, so a constructor can match although its element type differs from the
            // target's.
            tequaltype eq = types_compare(from->elementdef, to->elementdef, arrayconstructorn,
                                          elemconv, pd, {cdo_check_operator});
            // Equal elements still give l1 and not te_equal, so a constructor ranks below a real
            // open array. Elements that need a conversion put the whole array at l2, even if the
            // element alone was rated l1 or l3.
            if (eq >= te_equal) return c.conv(tc_equal, l1);
            if (eq != te_incompatible) return c.conv(elemconv, l2);
            return te_incompatible;
        }
        if (!elements_equal(from, to)) return te_incompatible;
        if (is_dynamic_array_type(from)) return c.conv(tc_dynarray_2_openarray, l2);
        if (is_open_array_type(from)) return te_equal;
        // Outside parameter lists a remaining array with equal elements is te_equal to the open
        // array. Under cdo_parameter it is refused, so a routine taking a fixed array does not
        // match one taking an open array.
        if (!c.options.contains(cdo_parameter)) return te_equal;
        return te_incompatible;
    }
    if (is_array_of_const_type(to)) {
        // Neither the elements of a constructor nor those of another array of const are looked at
        // here; other arrays must have the same element type and get l1.
        if (is_array_of_const_type(from) || is_array_constructor_type(from)) return te_equal;
        if (types_equal(to->elementdef, from->elementdef)) return c.conv(tc_equal, l1);
        return te_incompatible;
    }
    if (c.fromtree == stringconstn && (is_char_array_type(to) || is_widechar_array_type(to)))
        return c.conv(tc_string_2_chararray, l1);
    // The opposite direction of the open array rule above, with the same exclusion for parameter
    // lists.
    if (!c.options.contains(cdo_parameter) && is_open_array_type(from) && elements_equal(from, to))
        return te_equal;
    // Outside the Delphi and TP modes, separately declared arrays are equal when bounds, element
    // type and index type agree: two arrays over 0..9 can match, but 0..9 and 1..10 cannot,
    // although both hold ten elements. In those two modes this rule does not apply, and separate
    // declarations stay different types.
    if (!c.delphi() && !c.tp7() && from->lowrange == to->lowrange &&
        from->highrange == to->highrange && elements_equal(from, to) &&
        types_equal(from->rangedef, to->rangedef))
        return te_equal;
    return te_incompatible;
}

tequaltype compare_to_array(tcompare& c) {
    auto* to = static_cast<tarraydef*>(c.to);
    tdef* from = c.from;
    // A single value fits an open array of its own type. This comes before the choice by source
    // kind, so it also serves arrays of arrays. Comparing the kinds first matters: types_equal
    // alone would accept an element type of undefineddef for every source.
    if (is_open_array_type(to) && to->elementdef && from->typ == to->elementdef->typ &&
        types_equal(from, to->elementdef))
        return c.conv(tc_equal, l1);
    if (from->typ == arraydef) return array_from_array(c, to, static_cast<tarraydef*>(from));
    if (from->typ == recorddef) {
        // One record of the element type is taken as an array of const by itself.
        if (is_array_of_const_type(to) && types_equal(to->elementdef, from))
            return c.conv(tc_equal, l1);
    } else if (from->typ == pointerdef) {
        // Besides nil, only an untyped pointer may become a dynamic array. A typed pointer goes on
        // to the next rule, which wants a zero-based array of exactly the type pointed to.
        if (is_dynamic_array_type(to) && (c.fromtree == niln || is_void_pointer_type(from)))
            return c.conv(tc_equal, l1);
        if (is_zero_based_array_type(to) &&
            types_equal(to->elementdef, static_cast<tpointerdef*>(from)->pointeddef))
            return c.conv(tc_pointer_2_array, l1);
    } else if (from->typ == orddef) {
        if (is_char_array_type(to) && is_char_type(from)) return c.conv(tc_char_2_chararray, l2);
    } else if (from->typ == stringdef) {
        // Open arrays and the other special arrays are kept out, so a string converts only to an
        // ordinary array of either character width.
        if (!is_special_array_type(to) && to->elementdef && is_char_or_widechar(to->elementdef))
            return c.conv(tc_string_2_chararray, l1);
    } else if (from->typ == variantdef) {
        if (is_dynamic_array_type(to)) return c.conv(tc_variant_2_dynarray, l1);
    }
    return te_incompatible;
}

// ---- Target recorddef -------------------------------------------------------------------------

tequaltype compare_to_record(tcompare& c) {
    // The target is compared by pointer with the predefined record, so a user record with the same
    // fields does not qualify. Two distinct record definitions never match here; the same
    // definition was already answered te_exact by types_compare.
    if (is_interface_type(c.from) && c.to == rec_tguid_def) return c.conv(tc_intf_2_guid, l1);
    return te_incompatible;
}

// ---- Target pointerdef ------------------------------------------------------------------------

tequaltype pointer_from_pointer(tcompare& c, tpointerdef* to, tpointerdef* from) {
    if (from->is_far != to->is_far) return te_incompatible;
    // The target's pointed-to type is still a forward declaration and cannot be compared yet, so
    // the type symbols decide. This must come before the rules below, which look into pointeddef.
    if (to->typesym && to->pointeddef && to->pointeddef->typ == forwarddef)
        return from->typesym == to->typesym ? te_equal : te_incompatible;
    if (types_equal(from->pointeddef, to->pointeddef)) return te_equal;
    // Works in one direction: a pointer to a descendant fits a pointer to its ancestor, not the
    // reverse.
    if (from->pointeddef && to->pointeddef && from->pointeddef->typ == objectdef &&
        to->pointeddef->typ == objectdef && from->pointeddef->is_related(to->pointeddef))
        return c.conv(tc_equal, l1);
    // Every near or far pointer that got this far fits an untyped pointer. Character pointers get
    // l2 instead of l1, which lets a closer character or string target rank above the untyped one.
    if (is_void_pointer_type(to)) return c.conv(tc_equal, is_pchar_or_pwidechar(from) ? l2 : l1);
    if (is_void_pointer_type(from) || (from->pointeddef && from->pointeddef->typ == formaldef))
        return c.conv(tc_equal, is_pwidechar_type(to) ? l2 : l1);
    return te_incompatible;
}

tequaltype pointer_from_ord(tcompare& c, tpointerdef* to) {
    tdef* from = c.from;
    if (c.fromtree == ordconstn) {
        // A character constant can stand for a short C string, so it fits a character pointer
        // implicitly. A character variable cannot, because it does not come as ordconstn.
        if (is_char_or_widechar(from) && is_pchar_or_pwidechar(to))
            return c.conv(tc_cchar_2_pchar, l1);
        // Placed before the cast rule, so in Delphi mode an integer constant gets
        // tc_cord_2_pointer at l2 even when the conversion is written as a cast.
        if (c.delphi() && is_integer_type(from)) return c.conv(tc_cord_2_pointer, l2);
    }
    // Other ordinals need an explicit cast in Delphi mode, or a comparison marked cdo_internal,
    // which is accepted in every mode.
    if (!is_void_type(from) &&
        ((c.delphi() && c.is_explicit()) || c.options.contains(cdo_internal)))
        return c.conv(tc_int_2_int, l1);
    return te_incompatible;
}

tequaltype compare_to_pointer(tcompare& c) {
    auto* to = static_cast<tpointerdef*>(c.to);
    tdef* from = c.from;
    bool cstring_source = c.fromtree == stringconstn || c.fromtree == arrayconstructorn;
    if (from->typ == arraydef) {
        auto* fa = static_cast<tarraydef*>(from);
        // Must precede the array rule below: a literal that is typed as a character array is to
        // become a C string, not the address of an array.
        if (cstring_source && is_pchar_or_pwidechar(to)) return c.conv(tc_cstring_2_pchar, l2);
        // A string constant gets the worse level here, so that taking its address ranks behind
        // conversions rated l1.
        if ((is_zero_based_array_type(fa) || is_open_array_type(fa)) &&
            types_equal(fa->elementdef, to->pointeddef))
            return c.conv(tc_array_2_pointer, c.fromtree == stringconstn ? l2 : l1);
        if (c.delphi() && is_dynamic_array_type(fa)) return te_equal;
    } else if (from->typ == pointerdef) {
        return pointer_from_pointer(c, to, static_cast<tpointerdef*>(from));
    } else if (from->typ == orddef) {
        return pointer_from_ord(c, to);
    } else if (from->typ == stringdef) {
        if (cstring_source && is_pchar_or_pwidechar(to)) return c.conv(tc_cstring_2_pchar, l2);
        // Strings that are not literals become character pointers by explicit cast only, and only
        // with matching widths: ansistring to pchar, widestring to pwidechar. The crossed pairs
        // are refused.
        if (c.is_explicit() && ((is_pchar_type(to) && is_ansistring_type(from)) ||
                                (is_pwidechar_type(to) && is_widestring_type(from))))
            return c.conv(tc_ansistring_2_pchar, l1);
    } else if (from->typ == procdef) {
        if (c.mode(m_mac_procvar) && static_cast<tprocdef*>(from)->is_address_only())
            return c.conv(tc_proc_2_procvar, l2);
    } else if (from->typ == classrefdef || is_class_or_interface_type(from)) {
        // Classes, interfaces and class references fit an untyped pointer without a cast, but at
        // l2; a typed pointer is refused.
        if (to->pointeddef && is_void_type(to->pointeddef)) return c.conv(tc_equal, l2);
    } else if (from->typ == procvardef) {
        // The source must consist of an address alone; a method pointer carries more than a
        // pointer can hold. In the Mac mode the target need not be untyped.
        if ((is_void_pointer_type(to) || c.mode(m_mac_procvar)) &&
            static_cast<tprocvardef*>(from)->is_address_only())
            return c.conv(tc_equal, l1);
    }
    return te_incompatible;
}

// ---- Target orddef ----------------------------------------------------------------------------

tequaltype ord_from_ord(tcompare& c, torddef* to, torddef* from) {
    if (from->ordtype != to->ordtype) {
        // The first index picks the implicit or the explicit half. Character to integer, for
        // example, is impossible implicitly but tc_int_2_int in a cast, while uchar to uwidechar
        // is found in both halves.
        tconverttype conv = basedef_conversion[c.is_explicit() ? 1 : 0][base_of(from->ordtype)]
                                              [base_of(to->ordtype)];
        if (conv == tc_not_possible) return te_incompatible;
        // Both conditions must hold. From s32bit to u8bit the range does not fit and 4 bytes
        // shrink to 1, so it is l3; s32bit to u32bit does not fit either, but the size stays 4, so
        // it is l1. The way back from u8bit to s32bit is l1 too.
        bool narrowing = !ordinal_range_within(from, to) && to->size() < from->size();
        return c.conv(conv, narrowing ? l3 : l1);
    }
    // Only one currency ordinal is expected. Comparing it with itself ends in types_compare at
    // te_exact, so arriving here means that a second definition exists.
    if (from->ordtype == scurrency) raise_internal_error(200210061);
    // Void and boolean types of one kind are equal whatever bounds they carry; the check of the
    // bounds is for the rest.
    if (from->ordtype == uvoid || is_boolean_type(from)) return te_equal;
    // With the same ordtype, differing bounds make a subrange: 0..10 against 0..255 is no longer
    // te_equal but tc_int_2_int at l1, in both directions.
    if (from->low == to->low && from->high == to->high) return te_equal;
    return c.conv(tc_int_2_int, l1);
}

tequaltype compare_to_ord(tcompare& c) {
    auto* to = static_cast<torddef*>(c.to);
    tdef* from = c.from;
    if (from->typ == arraydef) {
        // The least preferred level, so that reading a literal as an integer loses to the string
        // conversions rated l1 or l2.
        if (c.mac() && c.fromtree == stringconstn) return c.conv(tc_cstring_2_int, l3);
    } else if (from->typ == orddef) {
        return ord_from_ord(c, to, static_cast<torddef*>(from));
    } else if (from->typ == enumdef) {
        if (c.is_explicit()) return c.conv(tc_int_2_int, l1);
    } else if (from->typ == floatdef) {
        // Currency is the one ordinal target a float converts to. Other float to ordinal pairs are
        // refused here even with an explicit cast.
        if (is_currency_type(to)) return c.conv(tc_real_2_currency, l2);
    } else if (from->typ == pointerdef || from->typ == procvardef || from->typ == classrefdef) {
        // Needs a cast. Nil needs no change of representation and is tc_equal; other sources go
        // through tc_int_2_int.
        if (c.is_explicit()) return c.conv(c.fromtree == niln ? tc_equal : tc_int_2_int, l1);
    }
    return te_incompatible;
}

// ---- Target stringdef -------------------------------------------------------------------------

tequaltype string_from_char_array(tcompare& c, tstringdef* to, tarraydef* from) {
    tstringtype target = to->stringtype;
    // For a literal the ansistring switch names the natural type. With it on, ansistring is
    // te_equal, shortstring l1 and widestring l3; with it off, shortstring and ansistring change
    // places.
    if (c.fromtree == stringconstn) {
        c.doconv = tc_string_2_string;
        if ((!c.ansistrings() && target == st_shortstring) ||
            (c.ansistrings() && target == st_ansistring))
            return te_equal;
        return target == st_widestring ? l3 : l1;
    }
    // Set before the level is known, so the switch below can end in te_incompatible with a
    // conversion recorded; types_compare clears it again.
    c.doconv = tc_chararray_2_string;
    // The length of an open array is not known when the types are compared, so ansistring, which
    // has no 255 character limit, is preferred.
    if (is_open_array_type(from)) {
        if (target == st_ansistring) return l1;
        return target == st_widestring ? l3 : l2;
    }
    switch (target) {
    // The size decides between the two. An array of 200 characters gives shortstring l1 and
    // ansistring l2; one of 300 makes shortstring te_incompatible and ansistring l1. The turning
    // point is 256, the first size a short string cannot hold.
    case st_shortstring: return from->size() < 256 ? l1 : te_incompatible;
    case st_ansistring: return from->size() > 255 ? l1 : l2;
    case st_widestring: return l3;
    case st_longstring: return l2;
    }
    return te_incompatible;
}

tequaltype string_from_string(tcompare& c, tstringdef* to, tstringdef* from) {
    tstringtype target = to->stringtype;
    if (c.fromtree == stringconstn) {
        // A literal can take on the target's string type, so declared lengths are ignored. A wide
        // literal is l3 for other string types; other literals are l2 for widestring and te_equal
        // for the rest, with tc_string_2_string still recorded.
        if (from->stringtype == target) return te_equal;
        c.doconv = tc_string_2_string;
        if (from->stringtype == st_widestring) return l3;
        return target == st_widestring ? l2 : te_equal;
    }
    // The declared length is part of the type for short strings only: string[20] and string[30]
    // are not te_equal but convert at l1. Other string types ignore len.
    if (from->stringtype == target && (target != st_shortstring || from->len == to->len))
        return te_equal;
    c.doconv = tc_string_2_string;
    // Short strings prefer ansistring as the next best target, and ansistring and widestring
    // prefer each other. A longstring source converts to no other string type.
    switch (from->stringtype) {
    case st_shortstring:
        if (target == st_shortstring) return l1;
        return target == st_ansistring ? l2 : l3;
    case st_ansistring: return target == st_widestring ? l2 : l3;
    case st_widestring: return target == st_ansistring ? l2 : l3;
    case st_longstring: return te_incompatible;
    }
    return te_incompatible;
}

tequaltype compare_to_string(tcompare& c) {
    auto* to = static_cast<tstringdef*>(c.to);
    tdef* from = c.from;
    if (from->typ == arraydef) {
        auto* fa = static_cast<tarraydef*>(from);
        if (is_char_array_type(fa) || is_open_char_array_type(fa))
            return string_from_char_array(c, to, fa);
        if (is_widechar_array_type(fa) || is_open_widechar_array_type(fa)) {
            c.doconv = tc_chararray_2_string;
            // The character width already agrees with widestring, which makes this the best target
            // for wide arrays.
            if (is_widestring_type(to)) return l1;
            // Two bytes per character: longer than a short string can hold.
            return is_shortstring_type(to) && fa->size() > 510 ? l2 : l3;
        }
    } else if (from->typ == pointerdef) {
        // The TP mode has no conversion from character pointers to strings, so the check stands
        // before both pointer rules.
        if (c.tp7()) return te_incompatible;
        if (is_pchar_type(from)) {
            // Exactly one of the two string types is best at a time, chosen by the ansistring
            // switch. This keeps an overload on both from being ambiguous for a pchar argument.
            bool best = (is_shortstring_type(to) && !c.ansistrings()) ||
                        (is_ansistring_type(to) && c.ansistrings());
            return c.conv(tc_pchar_2_string, best ? l1 : l2);
        }
        if (is_pwidechar_type(from))
            return c.conv(tc_pwchar_2_string, is_widestring_type(to) ? l1 : l3);
    } else if (from->typ == orddef) {
        if (is_char_or_widechar(from)) return c.conv(tc_char_2_string, l1);
    } else if (from->typ == stringdef) {
        return string_from_string(c, to, static_cast<tstringdef*>(from));
    }
    return te_incompatible;
}

// ---- Target enumdef ---------------------------------------------------------------------------

tequaltype compare_to_enum(tcompare& c) {
    auto* to = static_cast<tenumdef*>(c.to);
    tdef* from = c.from;
    if (from->typ == pointerdef) {
        if (c.is_explicit() && c.delphi()) return c.conv(tc_int_2_int, l1);
    } else if (from->typ == orddef) {
        if (c.is_explicit()) return c.conv(tc_int_2_int, l1);
    } else if (from->typ == enumdef) {
        // A cast joins even unrelated enums, so it is settled before the roots are looked at.
        if (c.is_explicit()) return c.conv(tc_int_2_int, l1);
        tenumdef* from_root = root_enum(static_cast<tenumdef*>(from));
        tenumdef* to_root = root_enum(to);
        // Enums with a common root, such as two subranges of one enum, convert implicitly.
        // Constants are also accepted when the roots are different definitions that share the same
        // first element; the null check keeps two enums without elements from matching.
        if (from_root == to_root || (c.fromtree == ordconstn && from_root->firstenum &&
                                     from_root->firstenum == to_root->firstenum))
            return c.conv(tc_int_2_int, l1);
    } else if (from->typ == variantdef) {
        // A variant source is accepted without cdo_allow_variant. That option governs variant
        // targets in compare_to_variant and the operator search in types_compare.
        return c.conv(tc_variant_2_enum, l1);
    }
    return te_incompatible;
}

// ---- Target objectdef -------------------------------------------------------------------------

bool class_implements(tobjectdef* cls, tobjectdef* intf) {
    // Climbs from the class to its ancestors, because an interface implemented by a parent is also
    // available from the child.
    for (tobjectdef* d = cls; d; d = d->childof)
        if (d->find_implemented_interface(intf)) return true;
    return false;
}

tequaltype compare_to_object(tcompare& c) {
    auto* to = static_cast<tobjectdef*>(c.to);
    tdef* from = c.from;
    // Comes before the test for classes and interfaces so that plain object types are covered as
    // well: a descendant fits its ancestor. The remaining rules concern reference-like targets
    // only.
    if (from->typ == objectdef && from->is_related(to)) return c.conv(tc_equal, l1);
    if (!is_class_or_interface_type(to)) return te_incompatible;
    if (c.delphi() && is_void_pointer_type(from)) return c.conv(tc_equal, l2);
    if (c.fromtree == niln) return c.conv(tc_equal, l1);
    if (is_interface_type(to) && is_class_type(from) &&
        static_cast<tobjectdef*>(from)->implemented_interfaces) {
        // Implementing an interface costs l2, so a target that is an ancestor class, at l1, is
        // preferred.
        if (class_implements(static_cast<tobjectdef*>(from), to))
            return c.conv(tc_class_2_intf, l2);
        return te_incompatible;
    }
    if (from->typ == variantdef && is_interface_type(to)) return c.conv(tc_variant_2_interface, l2);
    if (from->typ == orddef && c.delphi() && c.is_explicit()) return c.conv(tc_int_2_int, l1);
    return te_incompatible;
}

// ---- Target filedef, formaldef, setdef --------------------------------------------------------

tequaltype compare_to_file(tcompare& c) {
    if (c.from->typ != filedef) return te_incompatible;
    auto* to = static_cast<tfiledef*>(c.to);
    auto* from = static_cast<tfiledef*>(c.from);
    if (from->filetyp == to->filetyp) {
        tdef* fe = from->typedfiledef;
        tdef* te = to->typedfiledef;
        // File types without an element type are equal when their kinds agree.
        if (!fe && !te) return te_equal;
        if (fe && te && types_equal(fe, te)) return te_equal;
        // A typed file with a void element type acts as a wildcard and equals a typed file of
        // whatever element, on either side.
        if (from->filetyp == ft_typed && ((fe && is_void_type(fe)) || (te && is_void_type(te))))
            return te_equal;
        return te_incompatible;
    }
    // Typed and untyped files convert into each other at l1. Mixtures with another file kind are
    // refused.
    if ((from->filetyp == ft_typed && to->filetyp == ft_untyped) ||
        (from->filetyp == ft_untyped && to->filetyp == ft_typed))
        return c.conv(tc_equal, l1);
    return te_incompatible;
}

tequaltype compare_to_formal(tcompare& c) {
    if (c.from->typ == formaldef) return c.conv(tc_equal, te_equal);
    if (c.from->typ == abstractdef || c.from->typ == errordef) return te_incompatible;
    // A formal target takes nearly every source, but only at l2, so a target with a fitting
    // declared type ranks above it.
    return c.conv(tc_equal, l2);
}

tequaltype compare_to_set(tcompare& c) {
    // The elements of the constructor are not checked against the set's element type here.
    if (is_array_constructor_type(c.from)) return c.conv(tc_arrayconstructor_2_set, l1);
    if (c.from->typ != setdef) return te_incompatible;
    tdef* fe = static_cast<tsetdef*>(c.from)->elementdef;
    tdef* te = static_cast<tsetdef*>(c.to)->elementdef;
    // A set without an element type fits every set. Otherwise the bases decide and the bounds do
    // not: a set of 0..10 and a set of 0..255 are te_equal, since both are integer sets.
    if (!fe || !te || types_same_ordinal_base(fe, te)) return te_equal;
    return te_incompatible;
}

// ---- Target procvardef, floatdef, classrefdef, variantdef -------------------------------------

tequaltype compare_to_procvar(tcompare& c) {
    auto* to = static_cast<tprocvardef*>(c.to);
    tdef* from = c.from;
    if (from->typ == pointerdef) {
        // Nil fits every procedural type. An untyped pointer needs the mode switch and a target
        // that is just an address, because it has no second part to fill a method pointer with.
        if (c.fromtree == niln ||
            (c.mode(m_pointer_2_procedure) && is_void_pointer_type(from) && to->is_address_only()))
            return c.conv(tc_equal, l1);
        return te_incompatible;
    }
    if (from->typ == procdef) {
        // Naming a routine where a procedural value is wanted works only in these modes. The
        // signature check is used as yes or no: its level is dropped and l1 is reported.
        if ((c.mode(m_tp_procvar) || c.mode(m_mac_procvar)) &&
            procedure_to_procvar_compare(static_cast<tprocdef*>(from), to) != te_incompatible)
            return c.conv(tc_proc_2_procvar, l1);
        return te_incompatible;
    }
    // Here the level of the signature check is the result, so matching procedural types come out
    // te_equal rather than l1.
    if (from->typ == procvardef)
        return procedure_to_procvar_compare(static_cast<tprocvardef*>(from), to);
    return te_incompatible;
}

tequaltype compare_to_float(tcompare& c) {
    auto* to = static_cast<tfloatdef*>(c.to);
    tdef* from = c.from;
    if (from->typ == orddef) {
        // In the Delphi and TP modes a cast from integer to float is refused unless cdo_internal
        // marks it as the compiler's own; without a cast the same pair converts at l1.
        bool strict_cast =
            c.is_explicit() && !c.options.contains(cdo_internal) && (c.delphi() || c.tp7());
        bool float_currency = predef_s64currency && predef_s64currency->typ == floatdef;
        bool integer_like = is_integer_type(from) || (is_currency_type(from) && float_currency);
        // Currency is let through at l2 even when this branch refuses the other ordinals.
        // Characters and booleans are refused with or without a cast.
        if (strict_cast || !integer_like) {
            if (is_currency_type(from)) return c.conv(tc_int_2_real, l2);
            return te_incompatible;
        }
        return c.conv(tc_int_2_real, l1);
    }
    if (from->typ == floatdef) {
        if (static_cast<tfloatdef*>(from)->floattype == to->floattype) return te_equal;
        // Delphi mode refuses a cast between different float types, but a constant is exempt, as
        // it can be stored in the target's format directly.
        if (c.fromtree != realconstn && c.is_explicit() && c.delphi()) return te_incompatible;
        // Going to a smaller float can lose precision and costs l2; the same size or a larger one
        // is l1.
        return c.conv(tc_real_2_real, to->size() < from->size() ? l2 : l1);
    }
    return te_incompatible;
}

tequaltype compare_to_classref(tcompare& c) {
    auto* to = static_cast<tclassrefdef*>(c.to);
    tdef* from = c.from;
    // As with pointers, an unresolved forward class can only be identified by its type symbol, so
    // this precedes each rule that looks into it.
    if (to->typesym && to->pointeddef && to->pointeddef->typ == forwarddef)
        return from->typesym == to->typesym ? te_equal : te_incompatible;
    if (from->typ == classrefdef) {
        tdef* from_class = static_cast<tclassrefdef*>(from)->pointeddef;
        if (types_equal(from_class, to->pointeddef)) return te_equal;
        // A cast joins unrelated class references. Without one the source class must descend from
        // the target class.
        if (c.is_explicit() || (from_class && from_class->is_related(to->pointeddef)))
            return c.conv(tc_equal, l1);
        return te_incompatible;
    }
    if (c.fromtree == niln) return c.conv(tc_equal, l1);
    return te_incompatible;
}

tequaltype compare_to_variant(tcompare& c) {
    // Most callers that compare for equality do not set this option, and without it a variant
    // target is refused for every source but the same definition or an undefined type.
    if (!c.options.contains(cdo_allow_variant)) return te_incompatible;
    tdef* from = c.from;
    if (is_dynamic_array_type(from)) return c.conv(tc_dynarray_2_variant, l1);
    if (from->typ == enumdef) return c.conv(tc_enum_2_variant, l1);
    if (is_interface_type(from)) return c.conv(tc_interface_2_variant, l1);
    // One direction only: olevariant converts to a normal variant, while the reverse pair is
    // te_incompatible.
    if (from->typ == variantdef && static_cast<tvariantdef*>(from)->varianttype == vt_olevariant &&
        static_cast<tvariantdef*>(c.to)->varianttype == vt_normalvariant)
        return c.conv(tc_equal, l1);
    return te_incompatible;
}

tequaltype compare_by_target_kind(tcompare& c) {
    // A new kind of definition needs a case here; without one it drops to the te_incompatible at
    // the end.
    switch (c.to->typ) {
    case arraydef: return compare_to_array(c);
    case recorddef: return compare_to_record(c);
    case pointerdef: return compare_to_pointer(c);
    case orddef: return compare_to_ord(c);
    case stringdef: return compare_to_string(c);
    case enumdef: return compare_to_enum(c);
    case objectdef: return compare_to_object(c);
    case filedef: return compare_to_file(c);
    case formaldef: return compare_to_formal(c);
    case setdef: return compare_to_set(c);
    case procvardef: return compare_to_procvar(c);
    case floatdef: return compare_to_float(c);
    case classrefdef: return compare_to_classref(c);
    case variantdef: return compare_to_variant(c);
    case abstractdef:
    case procdef:
    case forwarddef:
    case errordef:
    case undefineddef: return te_incompatible;
    }
    return te_incompatible;
}

/// The kinds for which a user-defined assignment operator is looked for.
bool may_have_assign_operator(tdef* def) {
    // One side of the pair is enough. Two ordinals, for example, do not start the search through
    // cdo_check_operator.
    return def->typ == arraydef || def->typ == recorddef || def->typ == stringdef ||
           def->typ == objectdef || def->typ == variantdef;
}

} // namespace

// Settles null, identical and undefined types, then asks the rules for the target kind, and turns
// to user-defined operators only if the rules refuse the pair. A built-in conversion therefore
// wins over an operator, whatever its level.
tequaltype types_compare(tdef* def_from, tdef* def_to, tnodetype fromtreetype, tconverttype& doconv,
                         tprocdef*& operatorpd, tcompare_defs_options cdoptions) {
    // Both results are set before the first return, so callers may pass uninitialised variables.
    doconv = tc_not_possible;
    operatorpd = nullptr;
    if (!def_from || !def_to) return te_incompatible;
    if (def_from == def_to) {
        doconv = tc_equal;
        return te_exact;
    }
    // An undefined type equals everything but null. This has to come before the rules, whose table
    // answers te_incompatible for such a target.
    if (def_from->typ == undefineddef || def_to->typ == undefineddef) {
        doconv = tc_equal;
        return te_equal;
    }

    // The initialisers follow the order of the fields; doconv and stop keep their defaults.
    tcompare c{def_from, def_to, fromtreetype, cdoptions};
    tequaltype eq = compare_by_target_kind(c);
    if (c.stop) return te_incompatible;
    // A rule may name a conversion and still refuse the pair; callers see no conversion then.
    if (eq == te_incompatible) c.doconv = tc_not_possible;

    if (eq == te_incompatible &&
        ((cdoptions.contains(cdo_allow_variant) &&
          (def_from->typ == variantdef || def_to->typ == variantdef)) ||
         (cdoptions.contains(cdo_check_operator) &&
          (may_have_assign_operator(def_from) || may_have_assign_operator(def_to))))) {
        // With an operator found, doconv stays tc_not_possible: the caller has to act on
        // te_convert_operator and operatorpd instead.
        operatorpd = find_assignment_operator_overload(def_from, def_to);
        if (operatorpd) eq = te_convert_operator;
    }
    if (eq == te_equal && c.doconv == tc_not_possible) c.doconv = tc_equal;
    doconv = c.doconv;
    return eq;
}

// Two nulls are not equal. The order of the arguments can matter, since this is a comparison from
// def1 to def2: in Delphi mode a dynamic array is te_equal to a pointer, but a pointer to a
// dynamic array reaches l1 at best.
bool types_equal(tdef* def1, tdef* def2) {
    // Most comparisons meet the same definition twice.
    if (def1 == def2) return def1 != nullptr;
    tconverttype doconv;
    tprocdef* pd;
    return types_compare(def1, def2, nothingn, doconv, pd, {}) >= te_equal;
}

// Answers the level alone. A caller that gets te_convert_operator and needs the routine must use
// types_compare.
tequaltype types_compare_with_operators(tdef* def_from, tdef* def_to, tnodetype fromtreetype) {
    tconverttype doconv;
    tprocdef* pd;
    return types_compare(def_from, def_to, fromtreetype, doconv, pd,
                         {cdo_check_operator, cdo_allow_variant});
}

// Ignores bounds and sizes and asks only for the family: two integer types match, as do two
// subranges of one enum, but char and widechar do not.
bool types_same_ordinal_base(tdef* def1, tdef* def2) {
    if (!def1 || !def2) return false;
    if (def1->typ == orddef && def2->typ == orddef) {
        return (is_integer_type(def1) && is_integer_type(def2)) ||
               (is_boolean_type(def1) && is_boolean_type(def2)) ||
               (is_char_type(def1) && is_char_type(def2)) ||
               (is_widechar_type(def1) && is_widechar_type(def2));
    }
    if (def1->typ == enumdef && def2->typ == enumdef)
        return root_enum(static_cast<tenumdef*>(def1)) == root_enum(static_cast<tenumdef*>(def2));
    return false;
}

// ---- Parameter lists --------------------------------------------------------------------------

namespace {

// cdo_parameter makes the array rules stricter, so open and fixed arrays stay distinct, while the
// other two options let variant and operator conversions count as a match.
constexpr tcompare_defs_options para_compare_options = {cdo_check_operator, cdo_allow_variant,
                                                        cdo_parameter};

bool is_hidden(const tparavarsym* p) {
    return p->varoptions.contains(vo_is_hidden_para);
}

/// The parameter symbols of a list, walked with hidden parameters skipped on request.
class tparawalk {
  public:
    tparawalk(const TFPObjectList* list, bool skip_hidden)
        : list_(list), skip_hidden_(skip_hidden) {
        // Leading hidden parameters are passed over at once, so current() is valid right after
        // construction unless done() holds.
        skip();
    }
    // A null list counts as finished, so it compares like an empty one.
    bool done() const { return !list_ || index_ >= list_->count(); }
    // Call only while done() is false; the index is not checked here.
    tparavarsym* current() const { return static_cast<tparavarsym*>(list_->get(index_)); }
    void advance() {
        ++index_;
        skip();
    }

  private:
    void skip() {
        if (!skip_hidden_) return;
        while (!done() && is_hidden(current()))
            ++index_;
    }
    const TFPObjectList* list_;
    bool skip_hidden_;
    // Wider than the byte counters of the parameter counts, so that a list of more than 255
    // parameters cannot wrap the index and loop forever.
    int32_t index_ = 0;
};

bool is_var_or_out(tvarspez v) {
    return v == vs_var || v == vs_out;
}

/// One pair of parameters: their level, or `te_incompatible`.
tequaltype compare_para_pair(tparavarsym* p1, tparavarsym* p2, tcompare_paras_type cpt) {
    // Unique types come first, then hidden parameters, and only visible pairs are judged by the
    // comparison kind the caller asked for.
    tdef* d1 = p1->vardef;
    tdef* d2 = p2->vardef;
    // A type marked unique matches nothing but itself, even if the rules would find the two
    // te_equal.
    if ((d1 && d1->defoptions.contains(df_unique)) || (d2 && d2->defoptions.contains(df_unique)))
        if (d1 != d2) return te_incompatible;

    tconverttype doconv;
    tprocdef* pd;
    if (is_hidden(p1) || is_hidden(p2)) {
        // A hidden parameter cannot pair with a visible one. When hidden parameters are not
        // skipped, both lists must have them at the same positions.
        if (!is_hidden(p1) || !is_hidden(p2)) return te_incompatible;
        // Self differs between a method and the method type it is compared with; it is
        // passed whatever the class.
        if (p1->varoptions.contains(vo_is_self) || p2->varoptions.contains(vo_is_self))
            return te_equal;
        // Hidden parameters need the same passing mode whatever cpt says, even under cp_none.
        if (p1->varspez != p2->varspez) return te_incompatible;
        return types_compare(d1, d2, nothingn, doconv, pd, para_compare_options);
    }
    switch (cpt) {
    case cp_value_equal_const:
        // Value and const parameters may stand for each other, but var or out must match exactly:
        // value against const passes, const against var fails.
        if (p1->varspez != p2->varspez &&
            (is_var_or_out(p1->varspez) || is_var_or_out(p2->varspez)))
            return te_incompatible;
        break;
    case cp_all:
        if (p1->varspez != p2->varspez) return te_incompatible;
        break;
    case cp_procvar: {
        if (p1->varspez != p2->varspez) return te_incompatible;
        tequaltype eq = types_compare(d1, d2, nothingn, doconv, pd, para_compare_options);
        // A call through a procedural variable converts arguments for the variable's signature,
        // not the routine's, so types that merely convert, say at l1, are refused.
        return eq < te_equal ? te_incompatible : eq;
    }
    case cp_none: break;
    }
    return types_compare(d1, d2, nothingn, doconv, pd, para_compare_options);
}

bool has_default_value(const tparavarsym* p) {
    return p->defaultconstsym != nullptr;
}

} // namespace

// Walks both lists in step and answers the worst level of all pairs, or te_incompatible as soon as
// one pair fails. Pairs rated te_exact, l1 and l2 give l2.
tequaltype parameter_lists_compare(const TFPObjectList* paras1, const TFPObjectList* paras2,
                                   tcompare_paras_type cpt, tcompare_paras_options cpoptions) {
    bool skip_hidden = cpoptions.contains(cpo_ignorehidden);
    tparawalk w1(paras1, skip_hidden);
    tparawalk w2(paras2, skip_hidden);
    // Starting from the best level makes two empty lists te_exact.
    tequaltype lowest = te_exact;
    while (!w1.done() && !w2.done()) {
        tparavarsym* p1 = w1.current();
        tparavarsym* p2 = w2.current();
        tequaltype eq = compare_para_pair(p1, p2, cpt);
        if (eq == te_incompatible) return te_incompatible;
        if (eq < lowest) lowest = eq;
        // Default values are compared only if both parameters have one; a default on one side
        // alone is no difference.
        if (cpoptions.contains(cpo_comparedefaultvalue) && has_default_value(p1) &&
            has_default_value(p2) &&
            !constsyms_equal(static_cast<tconstsym*>(p1->defaultconstsym),
                             static_cast<tconstsym*>(p2->defaultconstsym)))
            return te_incompatible;
        w1.advance();
        w2.advance();
    }
    if (w1.done() && w2.done()) return lowest;
    // One list is longer than the other, and it may be either. That is tolerated only when the
    // caller allows defaults to fill the gap.
    if (!cpoptions.contains(cpo_allowdefaults)) return te_incompatible;
    // Only the first parameter left over is examined: the ones after it have defaults when
    // it has one.
    tparavarsym* next = w1.done() ? w2.current() : w1.current();
    return has_default_value(next) ? lowest : te_incompatible;
}

tequaltype procedure_to_procvar_compare(tabstractprocdef* def1, tprocvardef* def2) {
    if (!def1 || !def2) return te_incompatible;
    // These decide how the variable is laid out and called, so they must agree before the
    // parameters are worth comparing.
    if (def1->is_method_pointer() != def2->is_method_pointer() ||
        def1->is_address_only() != def2->is_address_only() ||
        def1->proccalloption != def2->proccalloption)
        return te_incompatible;
    // Other procedure options are ignored. In Delphi mode po_varargs is dropped as well, so a
    // varargs routine can match a variable without it.
    tprocoptions compared = {po_staticmethod, po_interrupt, po_iocheck, po_varargs};
    if (current_settings.mode_switches.contains(m_delphi)) compared.exclude(po_varargs);
    // The product is the intersection, which leaves just the options of interest on both sides.
    if ((def1->procoptions * compared) != (def2->procoptions * compared)) return te_incompatible;
    if (!types_equal(def1->returndef, def2->returndef)) return te_incompatible;
    // No options are given, so hidden parameters take part and a surplus parameter is refused even
    // if it has a default value.
    tequaltype eq = parameter_lists_compare(def1->paras.get(), def2->paras.get(), cp_procvar, {});
    // The lists can be te_exact, for instance when both are empty, but the two definitions are
    // still different, so te_equal is the best answer.
    return eq == te_exact ? te_equal : eq;
}

} // namespace kqc
