// Code generators of the constant nodes.
#include "codegen/ncgcon.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "asmout/aasmbase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "infra/cclasses.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "infra/widestring.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace kqc {

namespace {

// Emitters and searches both go through this list, so a constant written for an earlier node can
// be found and shared by a later one.
TAsmList& typed_consts() {
    return *current_asmdata->asm_lists[al_typedconsts];
}

/// A new data label opening a read-only section of `alignment` in the typed-constant list.
TAsmLabel* begin_constant(int32_t alignment) {
    TAsmList& list = typed_consts();
    // The label is created first because the section takes its name, but it is placed last: the
    // caller's next item must follow it directly, or search_after_labels would not connect the
    // two.
    TAsmLabel* label = current_asmdata->new_data_label();
    maybe_new_object_piece(list);
    new_section(list, sec_rodata, label->name(), alignment, secorder_default);
    list.append(new tai_label(label));
    return label;
}

void reference_label(tlocation& location, TCgSize size, TAsmSymbol* label) {
    reset_location(location, LOC_CREFERENCE, size);
    location.reference.symbol = label;
}

bool range_checks_on() {
    return current_settings.local_switches.contains(cs_check_range) ||
           current_settings.local_switches.contains(cs_check_overflow);
}

/// The same value with the same sign: 0.0 and -0.0 are different constants.
bool same_real(double stored, double wanted) {
    // An infinity or NaN in a stored item fails the first test and is not shared. The sign bits
    // are needed because the comparison operator takes 0.0 and -0.0 as equal.
    return std::isfinite(stored) && stored == wanted && std::signbit(stored) == std::signbit(wanted);
}

/// Doubles are written with swapped words for the FPA unit unless floating point is emulated.
bool doubles_swapped() {
    const tfputype fpu = current_settings.fpu_type;
    return (fpu == fpu_fpa || fpu == fpu_fpa10 || fpu == fpu_fpa11) &&
           !current_settings.module_switches.contains(cs_fp_emulation);
}

/// Does `item`, which follows a label, hold the real constant of kind `kind` and `value`?
bool real_item_matches(const tai* item, taitype kind, double value, bool swapped) {
    if (item->typ != kind) return false;
    // The wanted value is narrowed just as emit_real_item narrows it. For 0.1 the item holds about
    // 0.10000000149, so a comparison with the unrounded double would fail and the constant would
    // be written again.
    if (kind == ait_real_32bit)
        return same_real(static_cast<const tai_real_32bit*>(item)->value,
                         static_cast<double>(static_cast<float>(value)));
    if (kind == ait_real_64bit) {
        const auto* r = static_cast<const tai_real_64bit*>(item);
        return (r->formatoptions == real64_swapped) == swapped && same_real(r->value, value);
    }
    if (kind == ait_real_80bit) return same_real(static_cast<const tai_real_80bit*>(item)->value, value);
    // The item holds the rounded integer but is compared with the unrounded value. A constant 3.0
    // finds an earlier 3, while 2.5, stored as 2, finds nothing and gets its own item.
    if (kind == ait_comp_64bit)
        return same_real(static_cast<double>(static_cast<const tai_comp_64bit*>(item)->value),
                         value);
    return false;
}

/// Appends the data item of a real constant of kind `kind`; message 3035 for a value that is
/// out of range. Internal error 10120 for a kind without a data item.
void emit_real_item(TAsmList& list, taitype kind, double value, bool swapped) {
    const double inf = std::numeric_limits<double>::infinity();
    if (kind == ait_real_32bit) {
        // The cast can overflow: 1e300 is finite as a double but infinite as a float. The item is
        // appended before the test, so the label has data behind it even when the message is
        // given.
        auto* item = new tai_real_32bit(static_cast<float>(value));
        list.append(item);
        if (range_checks_on() && static_cast<double>(item->value) == inf)
            emit_message(msgid::parser_e_rangecheckerrorwhile);
    } else if (kind == ait_real_64bit) {
        tai_real_64bit* item =
            swapped ? tai_real_64bit::create_swapped(value) : new tai_real_64bit(value);
        list.append(item);
        if (range_checks_on() && item->value == inf)
            emit_message(msgid::parser_e_rangecheckerrorwhile);
    } else if (kind == ait_real_80bit) {
        auto* item = new tai_real_80bit(value);
        list.append(item);
        if (range_checks_on() && item->value == inf)
            emit_message(msgid::parser_e_rangecheckerrorwhile);
    } else if (kind == ait_comp_64bit) {
        // Rounding follows the current floating-point mode, by default to the even neighbour on a
        // tie: 2.5 becomes 2 and 3.5 becomes 4. The range test looks at the rounded value, before
        // the cast.
        const double rounded = std::nearbyint(value);
        // 2^63 itself is out of range too, and NaN has no integer: converting either would
        // give no defined value.
        if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
            emit_message(msgid::parser_e_rangecheckerrorwhile);
        else
            list.append(new tai_comp_64bit(static_cast<int64_t>(rounded)));
    } else {
        raise_internal_error(10120);
    }
}

/// Walks the typed-constant list; `match` sees every item that directly follows a label and
/// answers the label to use, or nil to go on.
template <typename F> TAsmSymbol* search_after_labels(F match) {
    // Holds a label only until the next item has been offered to the matcher. Data further along,
    // such as the second byte of a raw constant, cannot match, and of two labels in a row the
    // later one counts.
    tai_label* last_label = nullptr;
    for (auto* p = typed_consts().first(); p != nullptr; p = p->next) {
        auto* item = static_cast<tai*>(p);
        if (item->typ == ait_label) {
            last_label = static_cast<tai_label*>(item);
            continue;
        }
        if (last_label != nullptr)
            if (TAsmSymbol* found = match(item, last_label)) return found;
        last_label = nullptr;
    }
    return nullptr;
}

/// The length-prefixed header of an ansistring or widestring ahead of its characters: the node's
/// label L2, the address of the characters' label L1, then the reference count and length
/// words; L1 is returned for the caller to place.
TAsmLabel* emit_managed_string_header(TAsmSymbol*& node_label, bool with_refcount,
                                      int32_t length_word) {
    // With the caller's part added, an ansistring 'abc' becomes L2, address of L1, -1, 3, L1,
    // characters. The search in tcgstringconstnode walks this order backwards, so a change here
    // must be made there too.
    TAsmList& list = typed_consts();
    TAsmLabel* l2 = current_asmdata->new_data_label();
    TAsmLabel* l1 = current_asmdata->new_data_label();
    list.append(new tai_label(l2));
    list.append(tai_const::create_sym(l1));
    if (with_refcount) list.append(tai_const::create_32bit(-1));
    list.append(tai_const::create_32bit(length_word));
    node_label = l2;
    return l1;
}

// A null item answers false, so the header check may follow previous links past the start of the
// list. Without check_value only the kind and width count, as for the address word.
bool is_const32(const TLinkedListItem* p, bool check_value, int64_t value) {
    if (p == nullptr || static_cast<const tai*>(p)->typ != ait_const) return false;
    const auto* c = static_cast<const tai_const*>(p);
    return c->consttype == aitconst_32bit && (!check_value || c->value == value);
}

} // namespace

void tcgdataconstnode::generate_code() {
    TAsmLabel* label = begin_constant(typed_const_alignment_for_size(maxalign));
    TAsmList& list = typed_consts();
    for (tdynamicblock* b = data->first_block(); b != nullptr; b = b->next)
        for (int32_t i = 0; i < b->used; ++i)
            list.append(tai_const::create_8bit(b->data[i]));
    reference_label(location, OS_NO, label);
}

void tcgrealconstnode::generate_code() {
    const auto floattype = static_cast<tfloatdef*>(resultdef)->floattype;
    taitype kind = ait_real_64bit;
    switch (floattype) {
    case s32real:
        kind = ait_real_32bit;
        break;
    case s64real:
        kind = ait_real_64bit;
        break;
    case s80real:
        kind = ait_real_80bit;
        break;
    case s64comp:
    case s64currency:
        kind = ait_comp_64bit;
        break;
    // No branch of emit_real_item writes this kind, so such a constant ends in its internal error.
    case s128real:
        kind = ait_real_128bit;
        break;
    }
    const bool swapped = doubles_swapped();
    const double value = value_real;
    // The label is kept in the node, so generating code for the same node again adds no data.
    // Infinities and NaN skip the search, as same_real would refuse them anyway.
    if (lab_real == nullptr && std::isfinite(value))
        lab_real = search_after_labels([&](const tai* item, tai_label* label) -> TAsmSymbol* {
            return real_item_matches(item, kind, value, swapped) ? label->labsym : nullptr;
        });
    if (lab_real == nullptr) {
        TAsmLabel* label = begin_constant(typed_const_alignment_for_size(resultdef->size()));
        emit_real_item(typed_consts(), kind, value, swapped);
        lab_real = label;
    }
    reference_label(location, type_to_cgsize(resultdef), lab_real);
}

void tcgordconstnode::generate_code() {
    reset_location(location, LOC_CONSTANT, type_to_cgsize(resultdef));
    location.value64 = value;
}

void tcgpointerconstnode::generate_code() {
    reset_location(location, LOC_CONSTANT, OS_32);
    location.value64 = value;
}

void tcgnilnode::generate_code() {
    reset_location(location, LOC_CONSTANT, OS_32);
    location.value64 = 0;
}

void tcgstringconstnode::generate_code() {
    const bool managed = cst_type == cst_ansistring || cst_type == cst_widestring;
    if (managed && len == 0) {
        // The empty managed string is the nil pointer.
        reset_location(location, LOC_CONSTANT, OS_32);
        location.value64 = 0;
        return;
    }
    const std::string chars = value_str.substr(0, static_cast<size_t>(len));
    // Widestring characters are written as 16-bit words and not as an ait_string item, so this
    // search could not find them.
    if (lab_str == nullptr && cst_type != cst_widestring) {
        // The size includes the extra bytes: 'abc' takes 5 as a shortstring, with length byte and
        // closing zero, and 4 in the other kinds. Testing it first also keeps the comparisons
        // below within the stored string.
        const int32_t wanted_len = cst_type == cst_shortstring ? len + 2 : len + 1;
        lab_str = search_after_labels([&](const tai* item, tai_label* label) -> TAsmSymbol* {
            if (item->typ != ait_string) return nullptr;
            const std::string& s = static_cast<const tai_string*>(item)->str;
            if (static_cast<int32_t>(s.size()) != wanted_len) return nullptr;
            switch (cst_type) {
            case cst_conststring:
                // A label in front of equal bytes is enough, even L1 of an ansistring, so a plain
                // 'abc' can share the characters of an ansistring 'abc'.
                return s.compare(0, chars.size(), chars) == 0 ? label->labsym : nullptr;
            case cst_shortstring:
                return static_cast<uint8_t>(s[0]) == static_cast<uint8_t>(len) &&
                               s.compare(1, chars.size(), chars) == 0
                           ? label->labsym
                           : nullptr;
            case cst_ansistring:
            case cst_widestring: {
                // The header in front of the characters: label L2, address of L1, -1, length.
                const TLinkedListItem* length_word = label->previous;
                const TLinkedListItem* refcount = length_word ? length_word->previous : nullptr;
                const TLinkedListItem* address = refcount ? refcount->previous : nullptr;
                const TLinkedListItem* l2 = address ? address->previous : nullptr;
                // All four items are checked, because a plain constant string with the same
                // characters has a label but no header. l2 must be known to exist before its type
                // is read.
                if (!is_const32(length_word, true, len) || !is_const32(refcount, true, -1) ||
                    !is_const32(address, false, 0) || l2 == nullptr ||
                    static_cast<const tai*>(l2)->typ != ait_label ||
                    s.compare(0, chars.size(), chars) != 0)
                    return nullptr;
                // The answer is L2 and not the label that matched, since the node refers to the
                // word holding the pointer, not to the characters.
                return static_cast<const tai_label*>(l2)->labsym;
            }
            case cst_longstring:
                return nullptr;
            }
            return nullptr;
        });
    }
    if (lab_str == nullptr) {
        TAsmLabel* label = begin_constant(4);
        TAsmList& list = typed_consts();
        // This label serves plain and short strings. For the managed kinds
        // emit_managed_string_header puts L2 in its place.
        lab_str = label;
        switch (cst_type) {
        case cst_conststring:
            list.append(new tai_string(chars + '\0'));
            break;
        case cst_shortstring: {
            // The length byte can hold 255 at most, so 300 characters are cut to 255 and the item
            // takes 257 bytes.
            const int32_t n = len < 255 ? len : 255;
            std::string data(1, static_cast<char>(n));
            data += chars.substr(0, static_cast<size_t>(n));
            data += '\0';
            list.append(new tai_string(data));
            break;
        }
        case cst_ansistring: {
            TAsmLabel* l1 = emit_managed_string_header(lab_str, true, len);
            list.append(new tai_label(l1));
            list.append(new tai_string(chars + '\0'));
            break;
        }
        case cst_widestring: {
            // On targets with this flag the header has no reference count. The length word counts
            // bytes, not characters: 'ab' gives 4, against 2 for an ansistring.
            const bool winlike = target_info.flags.contains(tf_winlikewidestring);
            TAsmLabel* l1 = emit_managed_string_header(lab_str, !winlike, 2 * len);
            list.append(new tai_label(l1));
            for (int32_t i = 0; i < len; ++i)
                list.append(tai_const::create_16bit(static_cast<uint16_t>(value_ws->data[i])));
            list.append(tai_const::create_16bit(0));
            break;
        }
        case cst_longstring:
            break;
        }
    }
    reference_label(location, type_to_cgsize(resultdef), lab_str);
}

void tcgsetconstnode::generate_code() {
    const auto* setdef = static_cast<tsetdef*>(resultdef);
    const tkqunormalset& bytes = *value_set;
    if (setdef->settype == smallset) {
        reset_location(location, LOC_CONSTANT, OS_32);
        // The first four bytes are read in the host's byte order: 1, 0, 0, 0 gives 1 on a
        // little-endian host. If bit 31 is set, the cast to int32_t makes value64 negative.
        uint32_t word = 0;
        std::memcpy(&word, bytes.data(), sizeof word);
        location.value64 = static_cast<int32_t>(word);
        return;
    }
    // Bytes are emitted in the target's order within each 32-bit word.
    const int adjust = source_info.endian == target_info.endian ? 0 : 3;
    if (lab_set == nullptr) {
        tai_label* last_label = nullptr;
        for (auto* p = typed_consts().first(); p != nullptr && lab_set == nullptr;) {
            auto* item = static_cast<tai*>(p);
            if (item->typ == ait_label) {
                last_label = static_cast<tai_label*>(item);
                p = p->next;
                continue;
            }
            if (last_label != nullptr && item->typ == ait_const &&
                static_cast<tai_const*>(item)->consttype == aitconst_8bit) {
                // Compare 32 consecutive byte items; a mismatch resumes after the failing item.
                auto* q = p;
                int i = 0;
                for (; i < 32 && q != nullptr; ++i, q = q->next) {
                    auto* c = static_cast<tai*>(q);
                    // With adjust 3 the index is mirrored inside each group of four: 0, 1, 2, 3
                    // read bytes 3, 2, 1, 0, and 4 reads byte 7. The emitting loop does the same,
                    // so the comparison is made in output order. The cast keeps the low 8 bits, so
                    // a stored -1 equals 255.
                    if (c->typ != ait_const ||
                        static_cast<tai_const*>(c)->consttype != aitconst_8bit ||
                        static_cast<uint8_t>(static_cast<tai_const*>(c)->value) !=
                            bytes[static_cast<size_t>(i ^ adjust)])
                        break;
                }
                // Thirty-two equal bytes are enough whatever comes after them, so the front of a
                // longer raw data constant can serve as the set.
                if (i == 32) {
                    lab_set = last_label->labsym;
                    break;
                }
                last_label = nullptr;
                p = q != nullptr ? q->next : nullptr;
                continue;
            }
            last_label = nullptr;
            p = p->next;
        }
    }
    if (lab_set == nullptr) {
        TAsmLabel* label = begin_constant(4);
        for (int i = 0; i < 32; ++i)
            typed_consts().append(tai_const::create_8bit(bytes[static_cast<size_t>(i ^ adjust)]));
        lab_set = label;
    }
    reference_label(location, OS_NO, lab_set);
}

void tcgguidconstnode::generate_code() {
    TAsmList& list = typed_consts();
    // The alignment goes before the label; placed after it, padding could come between the label
    // and the first byte.
    list.append(cpu_align_class->create(typed_const_alignment_for_size(16)));
    TAsmLabel* label = current_asmdata->new_data_label();
    list.append(new tai_label(label));
    // The fields take 4, 2, 2 and 8 bytes, 16 in all. D1 to D3 are written as whole words and so
    // follow the target's byte order, while D4 is a plain byte sequence.
    list.append(tai_const::create_32bit(static_cast<int32_t>(value.D1)));
    list.append(tai_const::create_16bit(value.D2));
    list.append(tai_const::create_16bit(value.D3));
    for (uint8_t b : value.D4)
        list.append(tai_const::create_8bit(b));
    // The label is not kept in the node, so each run adds another copy of the data.
    reference_label(location, OS_NO, label);
}

// These variables are shared and overwritten without a test, so an installation that runs later
// would replace the classes set here.
void ncgcon_init() {
    dataconstnode_class = &node_class_of<tcgdataconstnode>;
    realconstnode_class = &node_class_of<tcgrealconstnode>;
    ordconstnode_class = &node_class_of<tcgordconstnode>;
    pointerconstnode_class = &node_class_of<tcgpointerconstnode>;
    stringconstnode_class = &node_class_of<tcgstringconstnode>;
    setconstnode_class = &node_class_of<tcgsetconstnode>;
    nilnode_class = &node_class_of<tcgnilnode>;
    guidconstnode_class = &node_class_of<tcgguidconstnode>;
}

} // namespace kqc
