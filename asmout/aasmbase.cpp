// Assembler symbols and numbered labels, the smart-linking tests and the LEB128 helpers.
#include "asmout/aasmbase.h"

#include <charconv>

#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// TAsmSymbol

TAsmSymbol::TAsmSymbol(TFPHashObjectList* dictionary, std::string_view name, TAsmsymbind bind,
                       TAsmsymtype typ)
    : TFPHashObject(dictionary, name), bind(bind), typ(typ) {}

void TAsmSymbol::dec_refs() {
    if (refs_ == 0) raise_internal_error(200211121);
    --refs_;
}

std::string_view TAsmSymbol::name_view(std::string& /*scratch*/) const {
    return TFPHashObject::name_view();
}

TAsmSymbol* TAsmSymbol::alt_copy(TFPHashObjectList* dictionary, int32_t nr) {
    return new TAsmSymbol(dictionary, name() + "_" + std::to_string(nr), bind, typ);
}

// ---------------------------------------------------------------------------------------------
// TAsmLabel

TAsmLabel::TAsmLabel(TFPHashObjectList* dictionary, std::string_view name, TAsmsymbind bind,
                     TAsmsymtype typ, int32_t nr, TAsmLabelType labeltype)
    : TAsmSymbol(dictionary, name, bind, typ), labelnr(nr), labeltype(labeltype) {}

namespace {

/// Puts the local label's name into `name`.
void make_local_label_name(std::string& name, int32_t nr, TAsmLabelType labeltype) {
    name = target_asm.label_prefix;
    name += asm_label_type_letters[labeltype];
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, nr).ptr;
    name.append(digits, static_cast<size_t>(end - digits));
}

/// The local label's name in the storage of `scratch`, whose length is only raised, never
/// cut: the writers name labels by the ten thousand, and a name put in place costs no more
/// than its characters.
std::string_view put_local_label_name(std::string& scratch, int32_t nr, TAsmLabelType labeltype) {
    const std::string& prefix = target_asm.label_prefix;
    constexpr size_t room = 64;
    if (prefix.size() + 16 > room || nr < 0) {
        make_local_label_name(scratch, nr, labeltype);
        return scratch;
    }
    if (scratch.size() < room) scratch.resize(room);
    char* const text = scratch.data();
    char* p = text;
    // A prefix is a character or two: a call to copy it would cost more.
    for (const char c : prefix)
        *p++ = c;
    *p++ = asm_label_type_letters[labeltype];
    auto value = static_cast<uint32_t>(nr);
    size_t digits = 1;
    for (uint32_t bound = 10; digits < 10 && value >= bound; bound *= 10)
        ++digits;
    char* const end = p + digits;
    for (char* d = end; d != p; value /= 10)
        *--d = static_cast<char>('0' + value % 10);
    return {text, static_cast<size_t>(end - text)};
}

std::string local_label_name(int32_t nr, TAsmLabelType labeltype) {
    std::string name;
    make_local_label_name(name, nr, labeltype);
    return name;
}

} // namespace

TAsmLabel* TAsmLabel::create_local(TFPHashObjectList* dictionary, int32_t nr,
                                   TAsmLabelType labeltype) {
    if (dictionary == nullptr) return new TAsmLabel(nullptr, {}, AB_LOCAL, AT_LABEL, nr, labeltype);
    return new TAsmLabel(dictionary, local_label_name(nr, labeltype), AB_LOCAL, AT_LABEL, nr,
                         labeltype);
}

TAsmLabel* TAsmLabel::create_global(TFPHashObjectList* dictionary, std::string_view modulename,
                                    int32_t nr, TAsmLabelType labeltype) {
    std::string name = "_$";
    name += modulename;
    name += "$_L";
    name += asm_label_type_letters[labeltype];
    name += std::to_string(nr);
    auto* label = new TAsmLabel(dictionary, name, AB_GLOBAL, AT_DATA, nr, labeltype);
    // A global label is always defined in the output, so it counts as used from the start.
    label->inc_refs();
    return label;
}

std::string TAsmLabel::name() const {
    // Whoever takes the name will print or refer to the label: that decides whether its
    // definition is written.
    ++refs_;
    return owner() != nullptr ? TAsmSymbol::name() : local_label_name(labelnr, labeltype);
}

std::string_view TAsmLabel::name_view(std::string& scratch) const {
    ++refs_;
    if (owner() != nullptr) return TFPHashObject::name_view();
    return put_local_label_name(scratch, labelnr, labeltype);
}

TAsmSymbol* TAsmLabel::alt_copy(TFPHashObjectList* dictionary, int32_t nr) {
    if (bind != AB_LOCAL && bind != AB_GLOBAL) raise_internal_error(2006053101);
    auto* copy =
        new TAsmLabel(dictionary, name() + "_" + std::to_string(nr), bind, typ, labelnr, labeltype);
    if (bind == AB_GLOBAL) copy->inc_refs();
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Smart linking

bool use_sections_per_function() {
    return target_info.flags.contains(tf_smartlink_sections) &&
           target_asm.flags.contains(af_smartlink_sections);
}

bool create_smartlink_output() {
    return current_settings.module_switches.contains(cs_create_smart) ||
           use_sections_per_function();
}

// ---------------------------------------------------------------------------------------------
// LEB128

int32_t uleb128_size(uint64_t value) {
    leb128_buffer buffer;
    return encode_uleb128(buffer, value);
}

int32_t sleb128_size(int64_t value) {
    leb128_buffer buffer;
    return encode_sleb128(buffer, value);
}

int32_t encode_uleb128(leb128_buffer& buffer, uint64_t value) {
    int32_t n = 0;
    for (;;) {
        auto byte = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
        if (value != 0) byte |= 0x80;
        buffer[static_cast<size_t>(n++)] = byte;
        if (value == 0) return n;
    }
}

int32_t encode_sleb128(leb128_buffer& buffer, int64_t value) {
    int32_t n = 0;
    for (;;) {
        auto byte = static_cast<uint8_t>(static_cast<uint64_t>(value) & 0x7F);
        // Arithmetic shift: C++20 defines >> of a negative value as sign-propagating.
        value >>= 7;
        const bool last = (value == 0 && (byte & 0x40) == 0) || (value == -1 && (byte & 0x40) != 0);
        if (!last) byte |= 0x80;
        buffer[static_cast<size_t>(n++)] = byte;
        if (last) return n;
    }
}

} // namespace kqc
