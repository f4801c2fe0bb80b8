// The DWARF writer: entries and abbreviations, type labels and the pending types, the entries of
// symbols, routines and types, the compilation unit, the line programs and the line header.
#include "asmout/dbgdwarf.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <tuple>

#include "arm/cpubase.h"
#include "asmout/aasmtai.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/mangling.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The header constants of the line program: minimum instruction length, default_is_stmt,
/// line_base, line_range, opcode_base, then the operand counts of the standard opcodes 1-12.
constexpr uint8_t line_min_instruction_length = 1;
// With a default of 1, rows count as statement starts from the outset, so the line program built
// in insert_line_info needs no opcode to switch that flag on.
constexpr uint8_t line_default_is_stmt = 1;
// The smallest line step a special opcode can express. Since it is 1, a row on the same line or on
// an earlier one has to take the longer path in insert_line_info.
constexpr uint8_t line_base = 1;
// A special opcode is (line step - line_base) + line_range * address advance + line_opcode_base.
// With a range of 255, an address advance of 1 already gives at least 255 + 13, which no longer
// fits in a byte. Special opcodes therefore carry line steps alone, and addresses move through
// DW_LNS_advance_pc.
constexpr uint8_t line_range = 255;
constexpr uint8_t line_opcode_base = 13;
// Entry i is the operand count of opcode i + 1, which lets a reader skip an opcode it does not
// know. The second entry, 1, belongs to opcode 2 (DW_LNS_advance_pc), whose single operand is the
// address step.
constexpr uint8_t standard_opcode_lengths[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
static_assert(std::size(standard_opcode_lengths) + 1 == line_opcode_base);
/// The largest line step a special opcode with address advance 0 takes: (d - 1) + 13 <= 255.
constexpr int32_t max_special_line_step = 255 - line_opcode_base + line_base;

/// The rows of the version 3 variant part: the discriminant value and the member it selects
/// (empty for a variant without one).
struct tvariant_row {
    int32_t value;
    const char* field;
};
// TDebugInfoDwarf3::append_variant_def writes one variant entry per row, in this order, and looks
// the names up in the member table as spelled here. The position of a row is part of the error
// number for a missing field, so inserting a row shifts the numbers of those behind it.
constexpr tvariant_row variant_rows[] = {
    {0, ""},          {1, ""},          {2, "VSMALLINT"}, {3, "VINTEGER"},  {4, "VSINGLE"},
    {5, "VDOUBLE"},   {6, "VCURRENCY"}, {7, "VDATE"},     {8, "VOLESTR"},   {9, "VDISPATCH"},
    {10, "VERROR"},   {11, "VBOOLEAN"}, {12, ""},         {13, "VUNKNOWN"}, {14, ""},
    {16, "VSHORTINT"}, {17, "VBYTE"},   {18, "VWORD"},    {19, "VLONGWORD"}, {20, "VINT64"},
    {21, "VQWORD"},   {36, "VRECORD"},  {72, ""},         {256, "VSTRING"}, {257, "VANY"},
    {8192, "VARRAY"}, {16384, "VPOINTER"}};
static_assert(std::size(variant_rows) == 27);
/// The first number of the internal errors of a variant row's missing field (+ row, from 1).
constexpr int32_t ie_variant_field_base = -1413909280;

tai* byte(uint8_t value) {
    return tai_const::create_8bit(value);
}
tai* uleb(uint64_t value) {
    return tai_const::create_uleb128bit(value);
}
tai* sleb(int64_t value) {
    return tai_const::create_sleb128bit(value);
}
/// `text` and its terminating zero as one string item.
tai* zstring(const std::string& text) {
    // The zero is made part of the item's text, because a reader of the section finds the end of
    // the string by it.
    return new tai_string(text + '\0');
}

/// The integer a value holds; none for flags, characters and strings.
std::optional<int64_t> integer_of(const tdwarf_value& v) {
    // An unsigned value keeps its bits but changes its type, so one above the signed maximum comes
    // out negative. Callers that cast the result back to uint64_t get the original value again.
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* u = std::get_if<uint64_t>(&v)) return static_cast<int64_t>(*u);
    return std::nullopt;
}

/// The integer of `v`, or internal error `nr` when it holds none.
int64_t integer_or_error(const tdwarf_value& v, int32_t nr) {
    const std::optional<int64_t> i = integer_of(v);
    if (!i) raise_internal_error(nr);
    return *i;
}

/// Variables of a unit's interface or implementation are visible from other units; parameters
/// and the variables of routines are not.
bool is_unit_level_symbol(const tsym* sym) {
    // A symbol without an owner counts as not visible from outside.
    return sym->owner && (sym->owner->table_type == globalsymtable ||
                          sym->owner->table_type == staticsymtable);
}

/// Moves the items of `from` to the end of `to`.
void append_items(TAsmList& to, TAsmList& from) {
    drop_start_marker(from);
    to.append_list(from);
}

/// Moves the items of `from` to the front of `to`, behind its block-start marker.
void insert_at_front(TAsmList& to, TAsmList& from) {
    drop_start_marker(from);
    // Because the items go right behind the first one, a later call puts its items ahead of those
    // of an earlier call. insert_module_info relies on this reversal.
    to.insert_list_after(to.first(), from);
}

/// A section item and its alignment, then the local data symbol `name`: the start or end mark
/// of a section's part of the module.
void append_section_mark(TAsmList& list, TAsmSectiontype sectype, const std::string& name) {
    // The section item has to come before the symbol, otherwise the symbol would be defined in
    // whatever section the list was in.
    new_section(list, sectype, "", 0, secorder_default);
    list.append(tai_symbol::create_local_by_name(name, AT_DATA, 0));
}

} // namespace

tdwarf_attr dwarf_name_attr(const std::string& name) {
    // The terminating zero belongs to the value: append_entry writes a DW_FORM_string as it stands
    // and adds no terminator. Other attributes of that form must bring their own zero in the same
    // way.
    return {DW_AT_name, DW_FORM_string, name + '\0'};
}

TDebugInfoDwarf::TDebugInfoDwarf() : line_program(std::make_unique<TAsmList>()) {
    // Directory 0 stands for the compilation directory. It is entered up front so that files
    // without a path find it in get_file_index, and insert_module_info starts its directory table
    // at 1 because index 0 is implied there. The map holds a plain pointer into an item owned by
    // `dirs`; the item itself stays put when the vector grows.
    auto dot = std::make_unique<TDirIndexItem>();
    dot->name = ".";
    dot->index = 0;
    dir_by_name["."] = dot.get();
    dirs.push_back(std::move(dot));
}

TAsmList& TDebugInfoDwarf::info() {
    // Looked up on each call, so the writer follows whichever module's assembler data is current.
    return *current_asmdata->asm_lists[al_dwarf_info];
}

TAsmList& TDebugInfoDwarf::abbrev() {
    return *current_asmdata->asm_lists[al_dwarf_abbrev];
}

// ---------------------------------------------------------------------------------------------
// Entries

void TDebugInfoDwarf::append_entry(int32_t tag, bool has_children, const tdwarf_attrs& attrs) {
    // Each entry gets an abbreviation of its own, with no sharing between entries of the same
    // shape. The attribute and form pairs go to the abbreviation list and the values to the info
    // list, and both must stay in the same order. The abbreviation is left open, so a caller can
    // add label attributes before finish_entry closes it. Counting starts at 1 because number 0
    // marks the end of a list of children.
    const int32_t n = ++abbrev_count;
    abbrev().append(new tai_comment("Abbrev " + std::to_string(n)));
    info().append(uleb(static_cast<uint64_t>(n)));
    abbrev().append(uleb(static_cast<uint64_t>(n)));
    abbrev().append(uleb(static_cast<uint64_t>(tag)));
    abbrev().append(byte(has_children ? 1 : 0));
    for (const tdwarf_attr& a : attrs) {
        abbrev().append(uleb(static_cast<uint64_t>(a.attribute)));
        abbrev().append(uleb(static_cast<uint64_t>(a.form)));
        switch (a.form) {
        case DW_FORM_data1:
            // The form decides how many bytes survive: here 300 would be written as 44. The caller
            // picks a form wide enough for its values. A separate error number for each form tells
            // which one was handed something other than an integer.
            info().append(byte(static_cast<uint8_t>(integer_or_error(a.value, 200602143))));
            break;
        case DW_FORM_data2:
            info().append(tai_const::create_16bit(
                static_cast<uint16_t>(integer_or_error(a.value, 200602144))));
            break;
        case DW_FORM_data4:
            // Going through uint32_t keeps the low 32 bits, so an enumerator of value -1 is
            // written as FFFFFFFF.
            info().append(tai_const::create_32bit(
                static_cast<int32_t>(static_cast<uint32_t>(integer_or_error(a.value, 200602145)))));
            break;
        case DW_FORM_data8:
            info().append(tai_const::create_64bit(integer_or_error(a.value, 200602146)));
            break;
        case DW_FORM_sdata: info().append(sleb(integer_or_error(a.value, 200601285))); break;
        case DW_FORM_udata:
            info().append(uleb(static_cast<uint64_t>(integer_or_error(a.value, 200601284))));
            break;
        case DW_FORM_string:
            if (const auto* s = std::get_if<std::string>(&a.value))
                info().append(new tai_string(*s));
            else if (const auto* c = std::get_if<char>(&a.value))
                info().append(new tai_string(std::string(1, *c)));
            else
                raise_internal_error(200601264);
            break;
        case DW_FORM_flag: {
            // A value that is not a bool is written as false here, whereas the integer and string
            // forms raise an internal error on a wrong type.
            const auto* b = std::get_if<bool>(&a.value);
            info().append(byte(b && *b ? 1 : 0));
            break;
        }
        case DW_FORM_block1:
            // Only the length of the block is written. The caller must append exactly that many
            // bytes to the info list next, before another attribute, or the reader loses its place
            // in the rest of the unit.
            info().append(byte(static_cast<uint8_t>(integer_or_error(a.value, 200602141))));
            break;
        case DW_FORM_addr:
        // These two forms take a symbol rather than a plain value, so they are written by
        // append_label_attr and append_labelref_attr.
        case DW_FORM_ref_addr: raise_internal_error(200601263);
        }
    }
}

void TDebugInfoDwarf::append_label_attr(int32_t attribute, TAsmSymbol* label) {
    // Like the two methods after it, this extends the entry opened last, so it belongs between
    // append_entry and finish_entry. If that entry ends in a block, the bytes of the block must
    // already have been appended.
    abbrev().append(uleb(static_cast<uint64_t>(attribute)));
    abbrev().append(uleb(DW_FORM_addr));
    info().append(tai_const::create_sym(label));
}

void TDebugInfoDwarf::append_labelref_attr(int32_t attribute, TAsmSymbol* label) {
    // The target is named by its symbol and not by an offset inside this unit, so it may lie
    // further on in the list or in another unit's debug information.
    abbrev().append(uleb(static_cast<uint64_t>(attribute)));
    abbrev().append(uleb(DW_FORM_ref_addr));
    info().append(tai_const::create_sym(label));
}

void TDebugInfoDwarf::append_datapointer_attr(int32_t attribute, TAsmSymbol* label) {
    // DWARF versions 2 and 3 store an offset into another debug section as plain 4-byte data, so
    // this differs from append_label_attr in the declared form but not in the item written.
    abbrev().append(uleb(static_cast<uint64_t>(attribute)));
    abbrev().append(uleb(DW_FORM_data4));
    info().append(tai_const::create_sym(label));
}

void TDebugInfoDwarf::finish_entry() {
    // A zero attribute with a zero form ends the abbreviation. The info list needs no counterpart,
    // since the reader knows from the abbreviation where the values stop. It has to run before the
    // next append_entry, whose abbreviation would otherwise be read as more attributes of this
    // one.
    abbrev().append(byte(0));
    abbrev().append(byte(0));
}

void TDebugInfoDwarf::finish_children() {
    // Abbreviation number 0 ends a list of children. It is owed once for each entry opened with
    // `has_children` true, even when no child was written.
    info().append(byte(0));
}

// ---------------------------------------------------------------------------------------------
// Type labels and the order types are written in

TAsmSymbol* TDebugInfoDwarf::def_label(tdef* def) {
    // Asking for the label is what marks a type as needed: the table walks and the pending list
    // write just the types that reached this state. It is done before the cached label is
    // returned.
    if (def->dbg_state == dbg_state_unused) def->dbg_state = dbg_state_used;
    if (def->debug_label) return static_cast<TAsmSymbol*>(def->debug_label);
    TAsmSymbol* label = nullptr;
    // The name is rebuilt from the type's symbol exactly as the exporting unit built it, which is
    // why a type without a symbol is an error. Setting the state to written keeps append_def from
    // describing the type again in this module.
    if (def->defstates.contains(ds_dwarf_dbg_info_written)) {
        // Exported by a unit compiled earlier in this run: only referred to.
        if (!def->typesym) raise_internal_error(200610011);
        label = current_asmdata->ref_asm_symbol(
            make_mangled_name("DBG", def->owner, symbol_name(def->typesym)));
        def->dbg_state = dbg_state_written;
    } else {
        // A named type in the interface of the unit being compiled gets a global label under a
        // predictable name, so other units can refer to it. Other types get an anonymous label of
        // this module.
        if (def->typesym && def->owner && def->owner->table_type == globalsymtable &&
            def->owner->is_current_unit()) {
            label = current_asmdata->define_asm_symbol(
                make_mangled_name("DBG", def->owner, symbol_name(def->typesym)), AB_GLOBAL,
                AT_DATA);
            // The cleanup in insert_debug_info resets the label and the state but not this flag. A
            // unit compiled later in the run therefore finds it set and refers to the type instead
            // of describing it. append_def reads it as well, to choose between a global and a
            // local symbol.
            def->defstates.include(ds_dwarf_dbg_info_written);
        } else {
            label = current_asmdata->new_data_label();
        }
        // When append_def asks for the label of the type it is about to write, the state is
        // already `writing`, so the type is not queued. One that is merely referred to is queued
        // once, because later calls return the cached label.
        if (def->dbg_state == dbg_state_used) pending_defs.push_back(def);
    }
    def->debug_label = label;
    labelled_defs.push_back(def);
    return label;
}

void TDebugInfoDwarf::append_def(tdef* def) {
    // A type in progress is left alone just like a finished one, so a description that leads back
    // to itself ends here, and a type gets no second entry in the module.
    if (def->dbg_state == dbg_state_writing || def->dbg_state == dbg_state_written) return;
    if (def->defoptions.contains(df_generic)) {
        def->dbg_state = dbg_state_written;
        return;
    }
    // This must come before def_label, which would otherwise mark an unused type as used and queue
    // it although it is being written right now.
    def->dbg_state = dbg_state_writing;
    info().append(new tai_comment("Definition " + def->type_name()));
    // The symbol is placed directly in front of whatever the switch writes first. For each kind,
    // the first entry must therefore be the one that a variable of the type refers to; helper
    // structures and arrays follow under labels of their own.
    TAsmSymbol* label = def_label(def);
    info().append(def->defstates.contains(ds_dwarf_dbg_info_written)
                      ? tai_symbol::create_global(label, 0)
                      : tai_symbol::create_local(label, 0));
    switch (def->typ) {
    case arraydef: append_array_def(def); break;
    case recorddef: append_record_def(def); break;
    case pointerdef: append_pointer_def(def); break;
    case orddef: append_ord_def(def); break;
    case stringdef: append_string_def(def); break;
    case enumdef: append_enum_def(def); break;
    case objectdef: append_object_def(def); break;
    case filedef: append_file_def(def); break;
    case formaldef: append_formal_def(def); break;
    case setdef: append_set_def(def); break;
    case procvardef: append_procvar_def(def); break;
    case floatdef: append_float_def(def); break;
    // A class reference is described as a pointer to the VMT record.
    case classrefdef: append_pointer_def(predef_pvmt); break;
    case variantdef: append_variant_def(def); break;
    case undefineddef: append_undefined_def(def); break;
    case abstractdef:
    case procdef:
    case forwarddef:
    // These kinds have no type entry. Routines are described by append_procdef, as part of their
    // symbol.
    case errordef: raise_internal_error(200601281);
    }
    def->dbg_state = dbg_state_written;
}

void TDebugInfoDwarf::insert_def(TAsmList&, tdef* def) {
    // The list argument is ignored because entries go to the module's info list; the parameter is
    // there for the base class interface.
    append_def(def);
}

void TDebugInfoDwarf::write_pending_defs() {
    while (!pending_defs.empty()) {
        // Types referenced while these are written land in a fresh list.
        std::vector<tdef*> taken;
        taken.swap(pending_defs);
        // A type queued earlier may have been written by a table walk in the meantime and is then
        // skipped. The other two states cannot be right here: def_label queues a type only in the
        // state `used`, and no type is half written when this loop runs.
        for (tdef* def : taken) {
            switch (def->dbg_state) {
            case dbg_state_used: append_def(def); break;
            case dbg_state_written: break;
            case dbg_state_unused: raise_internal_error(200610053);
            case dbg_state_writing: raise_internal_error(200610052);
            }
        }
    }
}

void TDebugInfoDwarf::write_symtable_defs(TAsmList&, TSymtable* symtable) {
    const std::string frame = debug_table_frame(symtable);
    if (!frame.empty()) info().append(new tai_comment("Defs - Begin " + frame));
    // Types that nothing referred to are left out. A type first referred to after its index has
    // been passed is not lost, because def_label has put it on the pending list.
    for (int32_t i = 0; i < symtable->def_list->count(); ++i) {
        auto* def = static_cast<tdef*>(symtable->def_list->get(i));
        if (def && !def->defoptions.contains(df_deleted) && def->dbg_state == dbg_state_used)
            append_def(def);
    }
    if (!frame.empty()) info().append(new tai_comment("Defs - End " + frame));
}

// ---------------------------------------------------------------------------------------------
// Type entries shared by both versions

void TDebugInfoDwarf::add_type_name(tdwarf_attrs& attrs, tdef* def) {
    // An anonymous type gets no name attribute at all, rather than an empty name.
    if (def->typesym) attrs.push_back(dwarf_name_attr(symbol_name(def->typesym)));
}

void TDebugInfoDwarf::append_ord_def(tdef* def) {
    auto* od = static_cast<torddef*>(def);
    const int32_t size = def->size();
    // A null `fixed_name` means the type's own symbol supplies the name, if it has one. The kinds
    // that pass a literal are described under that name whatever the definition is called.
    auto entry = [&](const char* fixed_name, uint8_t encoding, int32_t bytes) {
        tdwarf_attrs attrs;
        if (fixed_name)
            attrs.push_back(dwarf_name_attr(fixed_name));
        else
            add_type_name(attrs, def);
        attrs.push_back({DW_AT_encoding, DW_FORM_data1, int32_t{encoding}});
        attrs.push_back({DW_AT_byte_size, DW_FORM_data1, bytes});
        append_entry(DW_TAG_base_type, false, attrs);
        finish_entry();
    };
    switch (od->ordtype) {
    case uvoid: entry("Void", DW_ATE_unsigned, 0); break;
    case u8bit:
    case u16bit:
    case u32bit: entry(nullptr, DW_ATE_unsigned, size); break;
    case u64bit: entry("QWord", DW_ATE_unsigned, 8); break;
    case s8bit:
    case s16bit:
    case s32bit: entry(nullptr, DW_ATE_signed, size); break;
    case s64bit: entry("Int64", DW_ATE_signed, 8); break;
    // Boolean as an unsigned character: debuggers print its value rather than true/false.
    case bool8bit: entry("Boolean", DW_ATE_unsigned_char, 1); break;
    case bool16bit: entry("WordBool", DW_ATE_boolean, 2); break;
    case bool32bit: entry("LongBool", DW_ATE_boolean, 4); break;
    case bool64bit: entry("QWordBool", DW_ATE_boolean, 8); break;
    case uchar: entry("Char", DW_ATE_unsigned_char, 1); break;
    case uwidechar: entry("WideChar", DW_ATE_unsigned_char, 2); break;
    case scurrency: entry("Currency", DW_ATE_signed, 8); break;
    }
}

void TDebugInfoDwarf::append_float_def(tdef* def) {
    tdwarf_attrs attrs;
    add_type_name(attrs, def);
    switch (static_cast<tfloatdef*>(def)->floattype) {
    case s32real:
    case s64real:
    case s80real:
        attrs.push_back({DW_AT_encoding, DW_FORM_data1, int32_t{DW_ATE_float}});
        attrs.push_back({DW_AT_byte_size, DW_FORM_data1, def->size()});
        break;
    // Described as 8-byte signed integers and not as floating point, so a debugger shows the
    // integer that is stored.
    case s64comp:
    case s64currency:
        attrs.push_back({DW_AT_encoding, DW_FORM_data1, int32_t{DW_ATE_signed}});
        attrs.push_back({DW_AT_byte_size, DW_FORM_data1, int32_t{8}});
        break;
    case s128real: raise_internal_error(200601289);
    }
    append_entry(DW_TAG_base_type, false, attrs);
    finish_entry();
}

void TDebugInfoDwarf::append_enum_def(tdef* def) {
    auto* ed = static_cast<tenumdef*>(def);
    tdwarf_attrs attrs;
    add_type_name(attrs, def);
    attrs.push_back({DW_AT_byte_size, DW_FORM_data1, def->size()});
    append_entry(DW_TAG_enumeration_type, true, attrs);
    // For a subrange, the entry also refers to the enumeration it was cut from. The attribute has
    // to be added before finish_entry.
    if (ed->basedef) append_type_attr(ed->basedef);
    finish_entry();
    // A subrange's chain goes on into the members of its base beyond the subrange.
    for (tenumsym* e = ed->firstenum; e && e->value <= ed->max_value(); e = e->nextenum) {
        // With a maximum of 2, the walk writes the enumerators up to value 2 and stops at the one
        // of value 3, even though the chain continues.
        append_entry(DW_TAG_enumerator, false,
                     {dwarf_name_attr(symbol_name(e)), {DW_AT_const_value, DW_FORM_data4, e->value}});
        finish_entry();
    }
    finish_children();
}

void TDebugInfoDwarf::append_array_def(tdef* def) {
    auto* ad = static_cast<tarraydef*>(def);
    const bool bitpacked = ad->is_bitpacked();
    // For the special array kinds the size is replaced by that of one element. A bit-packed array
    // keeps the definition's size.
    int64_t size = def->size();
    if (is_special_array_type(def) && !bitpacked) size = ad->element_size();
    // The stride is counted in bits. Elements of 4 bytes give 32, while a bit-packed array of
    // 3-bit elements gives 3.
    const int64_t stride = bitpacked ? ad->elementdef->packed_bit_size()
                                     : int64_t{ad->element_size()} * 8;
    tdwarf_attrs attrs;
    add_type_name(attrs, def);
    attrs.push_back({DW_AT_byte_size, DW_FORM_udata, size});
    attrs.push_back({DW_AT_stride_size, DW_FORM_udata, stride});
    append_entry(DW_TAG_array_type, true, attrs);
    append_type_attr(ad->elementdef);
    finish_entry();
    // The length of a dynamic array is not known at compile time, so the bounds are written as
    // 0..0. Other arrays use the signed form because a lower bound may be negative, as in
    // array[-5..5].
    if (ad->is_dynamic())
        append_entry(DW_TAG_subrange_type, false,
                     {{DW_AT_lower_bound, DW_FORM_udata, int32_t{0}},
                      {DW_AT_upper_bound, DW_FORM_udata, int32_t{0}}});
    else
        append_entry(DW_TAG_subrange_type, false,
                     {{DW_AT_lower_bound, DW_FORM_sdata, ad->lowrange},
                      {DW_AT_upper_bound, DW_FORM_sdata, ad->highrange}});
    append_type_attr(ad->rangedef);
    finish_entry();
    finish_children();
}

void TDebugInfoDwarf::append_members(TSymtable* fields) {
    // Members are written in declaration-list order, and empty slots are skipped.
    // insert_field_callback picks the kinds that have an entry, so methods and properties pass
    // through here along with the fields.
    for (int32_t i = 0; i < fields->sym_list->count(); ++i)
        if (auto* sym = static_cast<tsym*>(fields->sym_list->get(i))) insert_field_callback(sym);
}

void TDebugInfoDwarf::append_record_def(tdef* def) {
    tdwarf_attrs attrs;
    add_type_name(attrs, def);
    attrs.push_back({DW_AT_byte_size, DW_FORM_udata, def->size()});
    append_entry(DW_TAG_structure_type, true, attrs);
    finish_entry();
    append_members(static_cast<trecorddef*>(def)->member_table);
    finish_children();
}

void TDebugInfoDwarf::append_object_def(tdef*) {
    // Reached only when a writer class does not override this method. The same holds for the
    // variant, set and undefined types and for dwarf_version.
    abstract_error();
}

void TDebugInfoDwarf::append_pointer_def(tdef* def) {
    append_entry(DW_TAG_pointer_type, false, {});
    // An untyped pointer is expressed by leaving out the type attribute, since void has no entry a
    // debugger would need. For a class reference the argument is the predefined VMT pointer, but
    // the entry still stands under the class reference's own label, which append_def placed before
    // the call.
    tdef* pointed = static_cast<tabstractpointerdef*>(def)->pointeddef;
    if (!is_void_type(pointed)) append_type_attr(pointed);
    finish_entry();
}

void TDebugInfoDwarf::append_member(const std::string& name, int64_t offset, TAsmSymbol* label) {
    // The location is a small expression: one opcode byte and the offset as ULEB128. Offset 4
    // takes one byte, giving a block length of 2; offset 200 takes two, giving 3. These bytes must
    // directly follow the length, and the type reference comes after them because the abbreviation
    // lists it last.
    const auto uoffset = static_cast<uint64_t>(offset);
    append_entry(DW_TAG_member, false,
                 {dwarf_name_attr(name),
                  {DW_AT_data_member_location, DW_FORM_block1, 1 + uleb128_size(uoffset)}});
    info().append(byte(DW_OP_plus_uconst));
    info().append(uleb(uoffset));
    append_labelref_attr(DW_AT_type, label);
    finish_entry();
}

void TDebugInfoDwarf::append_string_structure(const std::string& name, int64_t size,
                                              int64_t data_offset, tdef* length_type, int64_t low,
                                              int64_t high, tdef* index_type) {
    // The "Data" member refers to this label before it is defined. The character array is written
    // after the structure's children are closed, so it becomes a sibling of the structure and not
    // one of its members.
    TAsmLabel* data = current_asmdata->new_data_label();
    // The string's own size: a debugger reads no more of a string variable than this.
    append_entry(DW_TAG_structure_type, true,
                 {dwarf_name_attr(name), {DW_AT_byte_size, DW_FORM_udata, size}});
    finish_entry();
    append_member("Length", 0, def_label(length_type));
    append_member("Data", data_offset, data);
    finish_children();
    info().append(tai_symbol::create_local(data, 0));
    append_entry(DW_TAG_array_type, true,
                 {{DW_AT_byte_size, DW_FORM_udata, high - low + 1},
                  {DW_AT_stride_size, DW_FORM_udata, int32_t{8}}});
    append_type_attr(predef_char);
    finish_entry();
    append_entry(DW_TAG_subrange_type, false,
                 {{DW_AT_lower_bound, DW_FORM_udata, low}, {DW_AT_upper_bound, DW_FORM_udata, high}});
    append_type_attr(index_type);
    finish_entry();
    finish_children();
}

void TDebugInfoDwarf::append_string_def(tdef* def) {
    auto* sd = static_cast<tstringdef*>(def);
    switch (sd->stringtype) {
    case st_shortstring: {
        // An open string (length 0) is described as string[255], of 256 bytes whatever the
        // definition's own size. The characters are an array 0..n as wide as the whole string.
        const int64_t n = sd->len == 0 ? 255 : sd->len;
        // For string[20] this gives a structure of 21 bytes, with the length byte at offset 0, the
        // data at offset 1 and bounds 0..20.
        append_string_structure("ShortString", n + 1, 1, predef_byte, 0, n, predef_byte);
        break;
    }
    case st_longstring:
        // A LongWord length, a byte, then the characters 1..n (the definition's own size is
        // that of a reference).
        append_string_structure("LongString", int64_t{sd->len} + 5, 5, predef_ulong, 1, sd->len,
                                predef_ulong);
        break;
    case st_ansistring:
        // A variable of this kind holds a reference to its characters, so it is described as a
        // pointer to the first one. The wide string below differs in the character type.
        append_entry(DW_TAG_pointer_type, false, {});
        append_type_attr(predef_char);
        finish_entry();
        break;
    case st_widestring:
        append_entry(DW_TAG_pointer_type, false, {});
        append_type_attr(predef_widechar);
        finish_entry();
        break;
    }
}

void TDebugInfoDwarf::append_procvar_def(tdef* def) {
    auto* pv = static_cast<tprocvardef*>(def);
    // A method pointer is two 4-byte pointers, the code at offset 0 and the instance at offset 4.
    // The structure is written first so that it receives the definition's label, and the routine
    // type below then stands under `proc`. For a plain procedural variable the structure is
    // skipped and the routine type itself takes the definition's label.
    if (pv->is_method_pointer()) {
        TAsmLabel* proc = current_asmdata->new_data_label();
        append_entry(DW_TAG_structure_type, true, {{DW_AT_byte_size, DW_FORM_data1, int32_t{8}}});
        finish_entry();
        append_member("Proc", 0, proc);
        // Before the system unit declares TObject, Self is described as an untyped pointer.
        tdef* self = class_tobject_def ? static_cast<tdef*>(class_tobject_def)
                                       : static_cast<tdef*>(predef_void_pointer);
        append_member("Self", 4, def_label(self));
        finish_children();
        info().append(tai_symbol::create_local(proc, 0));
    }
    tdwarf_attrs attrs;
    add_type_name(attrs, def);
    attrs.push_back({DW_AT_prototyped, DW_FORM_flag, true});
    append_entry(DW_TAG_subroutine_type, true, attrs);
    // A missing type attribute tells the debugger that the routine returns nothing.
    if (!is_void_type(pv->returndef)) append_type_attr(pv->returndef);
    finish_entry();
    for (int32_t i = 0; pv->paras && i < pv->paras->count(); ++i) {
        auto* para = static_cast<tparavarsym*>(pv->paras->get(i));
        append_entry(DW_TAG_formal_parameter, false, {dwarf_name_attr(symbol_name(para))});
        append_type_attr(para->vardef);
        finish_entry();
    }
    finish_children();
}

void TDebugInfoDwarf::append_variant_def(tdef*) {
    abstract_error();
}

void TDebugInfoDwarf::append_set_def(tdef*) {
    abstract_error();
}

void TDebugInfoDwarf::append_undefined_def(tdef*) {
    abstract_error();
}

void TDebugInfoDwarf::append_inheritance(tdef* parent, bool bare) {
    // The bare form is for interfaces, which contribute no data at an offset. Otherwise the parent
    // is placed at offset 0, and the block length of 2 covers the opcode and the single byte that
    // ULEB128 needs for 0.
    if (bare) {
        append_entry(DW_TAG_inheritance, false, {});
    } else {
        append_entry(DW_TAG_inheritance, false,
                     {{DW_AT_accessibility, DW_FORM_data1, int32_t{DW_ACCESS_public}},
                      {DW_AT_data_member_location, DW_FORM_block1, int32_t{2}}});
        info().append(byte(DW_OP_plus_uconst));
        info().append(uleb(0));
    }
    append_type_attr(parent);
    finish_entry();
}

// ---------------------------------------------------------------------------------------------
// Type entries of version 2

namespace {

/// The "FormalDef" base type version 2 gives untyped parameters and undefined types.
void append_formal_base_type(TDebugInfoDwarf& w) {
    w.append_entry(DW_TAG_base_type, false,
                   {dwarf_name_attr("FormalDef"),
                    {DW_AT_encoding, DW_FORM_data1, int32_t{DW_ATE_unsigned}},
                    {DW_AT_byte_size, DW_FORM_data1, int32_t{0}}});
    w.finish_entry();
}

} // namespace

void TDebugInfoDwarf2::append_file_def(tdef* def) {
    tdwarf_attrs attrs;
    add_type_name(attrs, def);
    // The file variable is shown as a structure of the right size without members. The version 3
    // writer uses a file type entry instead.
    attrs.push_back({DW_AT_byte_size, DW_FORM_udata, def->size()});
    append_entry(DW_TAG_structure_type, false, attrs);
    finish_entry();
}

void TDebugInfoDwarf2::append_set_def(tdef* def) {
    tdwarf_attrs attrs;
    add_type_name(attrs, def);
    // The set appears as one unsigned number of the set's size, without its element type, which
    // the version 3 writer does give.
    attrs.push_back({DW_AT_encoding, DW_FORM_data1, int32_t{DW_ATE_unsigned}});
    attrs.push_back({DW_AT_byte_size, DW_FORM_data2, def->size()});
    append_entry(DW_TAG_base_type, false, attrs);
    finish_entry();
}

void TDebugInfoDwarf2::append_formal_def(tdef*) {
    append_formal_base_type(*this);
}

void TDebugInfoDwarf2::append_undefined_def(tdef*) {
    append_formal_base_type(*this);
}

void TDebugInfoDwarf2::append_variant_def(tdef* def) {
    // A system unit without the variant record type (a minimal one) still declares the built-in
    // variant type: describe it as a type of unknown layout instead of stopping.
    if (!variant_record_def) return append_undefined_def(def);
    // The record routine is called directly and not through append_def. The description thus
    // stands under the variant's label and leaves the record's own state untouched, so the record
    // can still be described under its own label when something refers to it.
    append_record_def(variant_record_def);
}

void TDebugInfoDwarf2::append_object_def(tdef* def) {
    auto* od = static_cast<tobjectdef*>(def);
    switch (od->objecttype) {
    case odt_class:
    case odt_interfacecom:
    case odt_interfacecorba:
    case odt_dispinterface: {
        // A value of a reference kind is a pointer to the structure.
        TAsmLabel* structure = current_asmdata->new_data_label();
        // The pointer has to be the first entry, because the definition's label is already in
        // place and variables of the type hold a reference. The structure follows under its own
        // local label. The kinds below that skip this step are stored by value, so their label
        // falls on the structure itself.
        append_entry(DW_TAG_pointer_type, false, {});
        append_labelref_attr(DW_AT_type, structure);
        finish_entry();
        info().append(tai_symbol::create_local(structure, 0));
        break;
    }
    case odt_object:
    case odt_cppclass: break;
    case odt_none:
    case odt_interfacecom_property:
    case odt_interfacecom_function: raise_internal_error(200602041);
    }
    tdwarf_attrs attrs;
    add_type_name(attrs, def);
    attrs.push_back({DW_AT_byte_size, DW_FORM_udata, def->size()});
    append_entry(DW_TAG_structure_type, true, attrs);
    finish_entry();
    // The parent comes before the members, as the first child of the structure.
    if (od->childof) append_inheritance(od->childof, false);
    append_members(od->member_table);
    finish_children();
}

// ---------------------------------------------------------------------------------------------
// Type entries of version 3

void TDebugInfoDwarf3::append_file_def(tdef* def) {
    tdwarf_attrs attrs;
    add_type_name(attrs, def);
    attrs.push_back({DW_AT_byte_size, DW_FORM_data2, def->size()});
    append_entry(DW_TAG_file_type, false, attrs);
    auto* fd = static_cast<tfiledef*>(def);
    // A file that is not typed has no element type to refer to and is described by name and size
    // alone.
    if (fd->filetyp == ft_typed && fd->typedfiledef) append_type_attr(fd->typedfiledef);
    finish_entry();
}

void TDebugInfoDwarf3::append_set_def(tdef* def) {
    tdwarf_attrs attrs;
    add_type_name(attrs, def);
    attrs.push_back({DW_AT_byte_size, DW_FORM_data2, def->size()});
    append_entry(DW_TAG_set_type, false, attrs);
    // A set definition may come without an element type; the entry then gives just name and size.
    if (tdef* element = static_cast<tsetdef*>(def)->elementdef) append_type_attr(element);
    finish_entry();
}

void TDebugInfoDwarf3::append_formal_def(tdef*) {
    // Untyped parameters get an entry without a name, while an undefined type below keeps its name
    // if it has one.
    append_entry(DW_TAG_unspecified_type, false, {});
    finish_entry();
}

void TDebugInfoDwarf3::append_undefined_def(tdef* def) {
    tdwarf_attrs attrs;
    add_type_name(attrs, def);
    append_entry(DW_TAG_unspecified_type, false, attrs);
    finish_entry();
}

void TDebugInfoDwarf3::append_variant_def(tdef* def) {
    tdef* vardata = variant_record_def;
    // As in version 2: no variant record type, no layout to describe.
    if (!vardata) return append_undefined_def(def);
    TSymtable* fields = static_cast<trecorddef*>(vardata)->member_table;
    // A field that is missing, or a member of that name which is not a field, stops the run. The
    // error number tells which lookup failed.
    auto field_named = [&](const char* name, int32_t nr) {
        auto* sym = static_cast<tsym*>(fields->find(name));
        if (!sym || sym->typ != fieldvarsym) raise_internal_error(nr);
        return sym;
    };
    append_entry(DW_TAG_structure_type, true,
                 {dwarf_name_attr("Variant"), {DW_AT_byte_size, DW_FORM_udata, vardata->size()}});
    finish_entry();
    // The nesting is structure, variant part, then the discriminant member followed by the
    // variants. A debugger reads the discriminant and shows the fields of the variant whose value
    // matches.
    append_entry(DW_TAG_variant_part, true, {});
    TAsmLabel* discriminant = current_asmdata->new_addr_label();
    append_labelref_attr(DW_AT_discr, discriminant);
    finish_entry();
    tsym* vtype = field_named("VTYPE", 200609271);
    // The label must stand directly before the member entry, because DW_AT_discr above refers to
    // the entry that follows it. Nothing else may be written to the info list in between.
    info().append(tai_symbol::create_local(discriminant, 0));
    append_field_sym(vtype);
    int32_t row_number = 0;
    for (const tvariant_row& row : variant_rows) {
        ++row_number;
        // Rows without a field still get a variant with no children, so their values are known to
        // carry nothing to show.
        append_entry(DW_TAG_variant, true, {{DW_AT_discr_value, DW_FORM_udata, row.value}});
        finish_entry();
        // The number is the base plus the 1-based row. VINTEGER stands in the fourth row, so its
        // absence raises -1413909276.
        if (*row.field) append_field_sym(field_named(row.field, ie_variant_field_base + row_number));
        finish_children();
    }
    // Two lists of children are still open here: this call ends the variant part and the next one
    // the structure.
    finish_children();
    finish_children();
}

void TDebugInfoDwarf3::append_object_def(tdef* def) {
    auto* od = static_cast<tobjectdef*>(def);
    int32_t tag = DW_TAG_structure_type;
    // The tag names the kind of object directly, and the entry describes the structure itself. No
    // pointer entry is put in front of a class, as the version 2 writer does.
    switch (od->objecttype) {
    case odt_class: tag = DW_TAG_class_type; break;
    case odt_object:
    case odt_cppclass: tag = DW_TAG_structure_type; break;
    case odt_interfacecom:
    case odt_interfacecorba:
    case odt_dispinterface: tag = DW_TAG_interface_type; break;
    case odt_none:
    case odt_interfacecom_property:
    case odt_interfacecom_function: raise_internal_error(200609171);
    }
    const tdwarf_attr size{DW_AT_byte_size, DW_FORM_udata, def->size()};
    // Without a name, the entry falls back to a plain structure, whatever tag was chosen above.
    if (def->typesym)
        append_entry(tag, true, {dwarf_name_attr(symbol_name(def->typesym)), size});
    else
        append_entry(DW_TAG_structure_type, true, {size});
    finish_entry();
    // A parent interface is written in the bare form, a parent class or object with its offset of
    // 0. The implemented interfaces below are always bare, since they hold no inherited fields.
    if (od->childof) append_inheritance(od->childof, od->is_interface_kind());
    if (od->implemented_interfaces)
        for (int32_t i = 0; i < od->implemented_interfaces->count(); ++i)
            append_inheritance(
                static_cast<TImplementedInterface*>(od->implemented_interfaces->get(i))->intfdef,
                true);
    append_members(od->member_table);
    finish_children();
}

std::string TDebugInfoDwarf3::symbol_name(tsym* sym) {
    // Names pass through this virtual method wherever the writer needs them, including the
    // exported type labels built in def_label. Changing the spelling here therefore changes those
    // labels too.
    return sym->real_name();
}

// ---------------------------------------------------------------------------------------------
// Symbols

std::string TDebugInfoDwarf::symbol_name(tsym* sym) {
    return sym->name();
}

int32_t TDebugInfoDwarf::dwarf_version() {
    abstract_error();
}

void TDebugInfoDwarf::insert_sym(tsym* sym) {
    // A symbol can be reached twice, for instance through an absolute variable placed on it and
    // then through its own table. The mark keeps it to one entry.
    if (sym->is_dbg_written) return;
    info().append(new tai_comment("Symbol " + symbol_name(sym)));
    switch (sym->typ) {
    case staticvarsym:
    case localvarsym:
    case paravarsym: append_var_sym(sym); break;
    case typesym: append_type_sym(sym); break;
    case procsym: append_procsym(sym); break;
    case unitsym: append_unit_sym(sym); break;
    case constsym: append_const_sym(sym); break;
    case enumsym:
    // Enumeration members are written as children of their type in append_enum_def, so they get no
    // entry here.
    case syssym: break;
    case labelsym: append_label_sym(sym); break;
    case absolutevarsym: append_absolute_sym(sym); break;
    case propertysym: append_property_sym(sym); break;
    case abstractsym:
    case fieldvarsym:
    case errorsym:
    case macrosym:
        // The kind's number is printed first, because the internal error alone does not tell which
        // of these kinds arrived.
        std::cout << static_cast<int>(sym->typ) << '\n';
        raise_internal_error(200601242);
    }
    // The mark is set even when no entry came out of it, as for an external variable, so the
    // symbol is not tried again. The cleanup in insert_debug_info does not reset it; it deals with
    // types only.
    sym->is_dbg_written = true;
}

void TDebugInfoDwarf::write_symtable_syms(TSymtable* symtable) {
    const std::string frame = debug_table_frame(symtable);
    if (!frame.empty()) info().append(new tai_comment("Syms - Begin " + frame));
    for (int32_t i = 0; i < symtable->sym_list->count(); ++i) {
        auto* sym = static_cast<tsym*>(symtable->sym_list->get(i));
        if (sym && !sym->symoptions.contains(sp_hidden) && !sym->is_dbg_written) insert_sym(sym);
    }
    if (!frame.empty()) info().append(new tai_comment("Syms - End " + frame));
}

void TDebugInfoDwarf::insert_field_callback(tsym* sym) {
    switch (sym->typ) {
    // Called for the members of records and objects. Unlike insert_sym it neither checks nor sets
    // the written mark, so a structure described under two labels lists its members both times.
    // Other kinds of symbols are passed over without an error.
    case fieldvarsym: append_field_sym(sym); break;
    case procsym: append_procsym(sym); break;
    case propertysym: append_property_sym(sym); break;
    case abstractsym:
    case staticvarsym:
    case localvarsym:
    case paravarsym:
    case typesym:
    case unitsym:
    case constsym:
    case enumsym:
    case errorsym:
    case syssym:
    case labelsym:
    case absolutevarsym:
    case macrosym: break;
    }
}

namespace {

/// A location expression: its items and its length in bytes.
struct tlocation_expr {
    // Collected apart from the info list because the block's length has to be written before its
    // bytes. Whoever appends an item must add its size to `length` by hand.
    TAsmList items;
    int32_t length = 0;
};

} // namespace

void TDebugInfoDwarf::append_var_sym(tsym* sym) {
    auto* v = static_cast<tabstractnormalvarsym*>(sym);
    // External variables are not described here, and neither are locals that the routine does not
    // refer to.
    if (v->varoptions.contains(vo_is_external)) return;
    if (sym->owner && sym->owner->table_type == localsymtable && sym->refs == 0) return;
    tlocation_expr expr;
    if (is_debug_register_location(v->localloc.loc) && is_reference_parameter(sym)) {
        // The register holds the value's address: the value is at offset 0 from it.
        const uint8_t reg = arm_dwarf_register_number(v->localloc.register_());
        // DW_OP_breg0 plus the register number means "memory at the register's contents plus an
        // offset", here 0. Naming the register itself, as the next branch does, would show the
        // address as if it were the value.
        expr.items.append(byte(static_cast<uint8_t>(DW_OP_breg0 + reg)));
        expr.items.append(sleb(0));
        expr.length = 2;
    } else if (is_debug_register_location(v->localloc.loc)) {
        const uint8_t reg = arm_dwarf_register_number(v->localloc.register_());
        // The value lies in the register itself. A number up to 127 takes one ULEB128 byte, for a
        // length of 2; a larger one such as 200 takes two, for a length of 3.
        expr.items.append(byte(DW_OP_regx));
        expr.items.append(uleb(reg));
        expr.length = 1 + uleb128_size(reg);
    } else if (sym->typ == staticvarsym) {
        // A thread variable's address is not known before run time.
        if (!v->varoptions.contains(vo_is_thread_var)) {
            // One opcode byte and a 4-byte address make the length 5. For a thread variable
            // nothing is appended, so the block has length 0 and the debugger learns the name and
            // type but no location.
            expr.items.append(byte(DW_OP_addr));
            expr.items.append(
                tai_const::create_sym(current_asmdata->ref_asm_symbol(sym->mangled_name())));
            expr.length = 5;
        }
    } else if (sym->typ == localvarsym || sym->typ == paravarsym) {
        // The variable lies at a signed offset from its frame register. An offset of -44 fits in
        // one SLEB128 byte, so the length is 2; -200 needs two bytes, so the length is 3, or 4
        // with the dereference below.
        const uint8_t base = arm_dwarf_register_number(v->localloc.reference.base);
        const int32_t offset = v->localloc.reference.offset;
        expr.items.append(byte(static_cast<uint8_t>(DW_OP_breg0 + base)));
        expr.items.append(sleb(offset));
        expr.length = 1 + sleb128_size(offset);
        // The slot of a parameter passed by address holds the value's address, not the value.
        if (is_reference_parameter(sym)) {
            expr.items.append(byte(DW_OP_deref));
            ++expr.length;
        }
    } else {
        raise_internal_error(200601288);
    }
    tdwarf_attrs attrs{dwarf_name_attr(symbol_name(sym))};
    if (is_unit_level_symbol(sym)) attrs.push_back({DW_AT_external, DW_FORM_flag, true});
    // The location must stay the last of these attributes. append_entry then ends with the length
    // byte, and the expression moved in next lands right behind it, before the type reference.
    attrs.push_back({DW_AT_location, DW_FORM_block1, expr.length});
    append_entry(sym->typ == paravarsym ? DW_TAG_formal_parameter : DW_TAG_variable, false, attrs);
    append_items(info(), expr.items);
    append_type_attr(v->vardef);
    finish_entry();
}

void TDebugInfoDwarf::append_absolute_sym(tsym* sym) {
    auto* a = static_cast<tabsolutevarsym*>(sym);
    tlocation_expr expr;
    // A variable placed on another one gets no entry under its own name; the other is described
    // instead, and only when the reference is a plain load of a symbol. The remaining two kinds
    // have a fixed address, given by a symbol or a number.
    switch (a->abstyp) {
    case tovar:
        // Described by the variable it is placed on.
        if (a->ref && a->ref->first && a->ref->first->sltype == sl_load && a->ref->first->sym)
            insert_sym(a->ref->first->sym);
        return;
    case toasm:
        expr.items.append(byte(DW_OP_addr));
        expr.items.append(tai_const::create_sym(current_asmdata->ref_asm_symbol(a->asmname)));
        break;
    case toaddr:
        expr.items.append(byte(DW_OP_addr));
        expr.items.append(tai_const::create_32bit(static_cast<int32_t>(a->addroffset)));
        break;
    }
    // Both remaining cases consist of one opcode byte and four address bytes.
    expr.length = 5;
    tdwarf_attrs attrs{dwarf_name_attr(symbol_name(sym))};
    if (is_unit_level_symbol(sym)) attrs.push_back({DW_AT_external, DW_FORM_flag, true});
    attrs.push_back({DW_AT_location, DW_FORM_block1, expr.length});
    append_entry(DW_TAG_variable, false, attrs);
    append_items(info(), expr.items);
    append_type_attr(a->vardef);
    finish_entry();
}

void TDebugInfoDwarf::append_field_sym(tsym* sym) {
    // A static field is not stored inside the object, so it has no offset to describe.
    if (sym->symoptions.contains(sp_static)) return;
    auto* f = static_cast<tfieldvarsym*>(sym);
    append_member(symbol_name(sym), f->fieldoffset, def_label(f->vardef));
}

void TDebugInfoDwarf::append_const_sym(tsym* sym) {
    auto* c = static_cast<tconstsym*>(sym);
    append_entry(DW_TAG_constant, false, {dwarf_name_attr(symbol_name(sym))});
    // String constants go without a type reference; their value alone shows what they are. The
    // reference has to be added here, ahead of the value, to keep both lists in the same order.
    if (c->consttyp != conststring && c->consttyp != constresourcestring && c->constdef)
        append_type_attr(c->constdef);
    // The value's form depends on the kind: declared and written here.
    auto value_form = [&](int32_t form) {
        abbrev().append(uleb(DW_AT_const_value));
        abbrev().append(uleb(static_cast<uint64_t>(form)));
    };
    switch (c->consttyp) {
    case constord:
        value_form(DW_FORM_sdata);
        info().append(sleb(c->valueord));
        break;
    case conststring:
        value_form(DW_FORM_string);
        info().append(zstring(cut_string(c->valuestr)));
        break;
    // The values of these kinds are not written: a single zero byte forms an empty string, so the
    // constant still appears by name.
    case constset:
    case constresourcestring:
    case constwstring:
    case constguid:
        value_form(DW_FORM_string);
        info().append(byte(0));
        break;
    case constpointer:
        value_form(DW_FORM_data4);
        info().append(tai_const::create_32bit(static_cast<int32_t>(c->valueordptr)));
        break;
    case constnil:
        value_form(DW_FORM_data4);
        info().append(tai_const::create_32bit(0));
        break;
    case constreal: {
        // The definition decides how wide the value is written, so a real constant cannot be
        // described without one.
        if (!c->constdef || c->constdef->typ != floatdef) raise_internal_error(200601291);
        // The value is a block of raw floating-point bytes led by its size. Comp and currency
        // constants are written as 64-bit reals as well, although variables of those types are
        // described as integers.
        value_form(DW_FORM_block1);
        switch (static_cast<tfloatdef*>(c->constdef)->floattype) {
        case s32real:
            info().append(byte(4));
            info().append(new tai_real_32bit(static_cast<float>(c->valuereal)));
            break;
        case s64real:
        case s64comp:
        case s64currency:
            info().append(byte(8));
            info().append(new tai_real_64bit(c->valuereal));
            break;
        case s80real:
            info().append(byte(10));
            info().append(new tai_real_80bit(c->valuereal));
            break;
        case s128real: raise_internal_error(200601291);
        }
        break;
    }
    case constnone: raise_internal_error(200601292);
    }
    finish_entry();
}

void TDebugInfoDwarf::append_type_sym(tsym* sym) {
    tdef* def = static_cast<ttypesym*>(sym)->typedef_;
    // A type symbol without its type has nothing to name.
    if (!def) raise_internal_error(200601281);
    // A generic gets no entry of its own, so a typedef naming it would refer to nothing.
    if (def->defoptions.contains(df_generic)) return;
    append_entry(DW_TAG_typedef, false, {dwarf_name_attr(symbol_name(sym))});
    append_type_attr(def);
    finish_entry();
}

void TDebugInfoDwarf::append_procsym(tsym* sym) {
    auto* ps = static_cast<tprocsym*>(sym);
    // Overloads taken over from another symbol have their code in another module's list.
    for (int32_t i = 0; i < ps->procdef_count(); ++i)
        if (ps->get_procdef(i)->procsym == ps) append_procdef(ps->get_procdef(i));
}

void TDebugInfoDwarf::append_procdef(tprocdef* pd) {
    // The markers bracket the routine's generated code. Without both there is no code here to
    // describe, and the end marker is also where the end label goes below.
    if (!pd->dbg_start_marker || !pd->dbg_end_marker) return;
    info().append(new tai_comment("Procdef " + pd->full_name(true)));
    append_entry(DW_TAG_subprogram, true,
                 {dwarf_name_attr(pd->procsym ? symbol_name(pd->procsym) : std::string())});
    if (!is_void_type(pd->returndef)) append_type_attr(pd->returndef);
    // DW_AT_high_pc is the first address behind the routine. The label is inserted into
    // al_procedures, so the routine's code must already be in that list when its symbol is
    // written.
    TAsmLabel* end = current_asmdata->new_label(alt_dbgtype);
    current_asmdata->asm_lists[al_procedures]->insert_before(new tai_label(end),
                                                             pd->dbg_end_marker);
    append_label_attr(DW_AT_low_pc, current_asmdata->ref_asm_symbol(pd->mangled_name()));
    append_label_attr(DW_AT_high_pc, end);
    finish_entry();
    // The local table can be of another kind, such as a module's implementation table. Its symbols
    // are written at module level by insert_debug_info and must not be repeated inside a routine.
    const bool has_locals = pd->localst && pd->localst->table_type == localsymtable;
    // Parameters come first and in table order, so a debugger can show them as the routine's
    // signature. A nested routine in the local table is written by the same walk and becomes a
    // child of this one.
    if (pd->parast) write_symtable_syms(pd->parast);
    if (has_locals) write_symtable_syms(pd->localst);
    TAsmList unused;
    // Types follow symbols because describing the symbols is what marks their types as used, and
    // the walk skips unused ones. Types declared in the routine thus become children of its entry.
    if (pd->parast) write_symtable_defs(unused, pd->parast);
    if (has_locals) write_symtable_defs(unused, pd->localst);
    finish_children();
}

// ---------------------------------------------------------------------------------------------
// The module

void TDebugInfoDwarf::insert_debug_info() {
    tmodule* module = current_module;
    // Labels and states of types belong to one module: whatever happens, they are forgotten at
    // the end, and the file position comes back.
    struct cleanup {
        TDebugInfoDwarf& w;
        tfileposinfo pos;
        ~cleanup() {
            for (tdef* def : w.labelled_defs) {
                // The label is a symbol of the current module's assembler data, so the next module
                // must not find it here.
                def->debug_label = nullptr;
                def->dbg_state = dbg_state_unused;
            }
            w.labelled_defs.clear();
            w.pending_defs.clear();
            current_filepos = pos;
        }
    } guard{*this, current_filepos};
    current_filepos = module->main_position;
    // Each module has its own abbreviation table, so the numbering starts again with it.
    abbrev_count = 0;
    labelled_defs.clear();
    pending_defs.clear();
    TSymEntry* vardata = system_unit_symtable ? system_unit_symtable->find("TVARDATA") : nullptr;
    variant_record_def = vardata && vardata->typ == typesym
                             ? static_cast<ttypesym*>(vardata)->typedef_
                             : nullptr;
    // Found before any type is written, since both variant writers test it. A TVARDATA that is not
    // a record is treated like a missing one.
    if (variant_record_def && variant_record_def->typ != recorddef) variant_record_def = nullptr;

    info().append(new tai_section(sec_debug_info, "", 0, secorder_default));
    info().append(tai_symbol::create_local_by_name(".Ldebug_info0", AT_DATA, 0));
    new_section(abbrev(), sec_debug_abbrev, "", 0, secorder_default);

    TAsmLabel* unit_start = current_asmdata->new_label(alt_dbgfile);
    // The unit's length is the distance from the label behind this field to the symbol at the end,
    // so the field does not count itself. That symbol is defined near the end of this method and
    // must stay behind the last byte.
    info().append(tai_const::create_sym_diff(aitconst_32bit, unit_start,
                                             current_asmdata->ref_asm_symbol(".Ledebug_info0")));
    info().append(new tai_label(unit_start));
    info().append(tai_const::create_16bit(static_cast<uint16_t>(dwarf_version())));
    // This start symbol, like those of the line table and of the code range used below, is defined
    // by insert_module_info. A module needs both calls.
    info().append(tai_const::create_sym(current_asmdata->ref_asm_symbol(".Ldebug_abbrev0")));
    // The size of an address in bytes. It matches the 4 bytes that the location lengths and the
    // line program count for an address.
    info().append(byte(4));

    tinputfile* main_file = module->source_files ? module->source_files->file_by_index(1) : nullptr;
    const std::string name = main_file ? normalize_file_name(main_file->name) : std::string();
    // Absolute, so a debugger finds the sources from any directory (an empty path is the
    // current directory).
    const std::string dir =
        main_file ? backslash_to_slash(normalize_path(host::expand_file_name(main_file->path), false))
                  : std::string();
    // This entry stays open while everything below is written, so the module's symbols and types
    // become its children. The language and the case attribute tell a debugger to match names
    // without regard to case.
    append_entry(DW_TAG_compile_unit, true,
                 {dwarf_name_attr(name),
                  {DW_AT_producer, DW_FORM_string,
                   "Tarvik " + full_version_string() + " 2006/12/15" + '\0'},
                  {DW_AT_comp_dir, DW_FORM_string, dir + '\0'},
                  {DW_AT_language, DW_FORM_data1, int32_t{DW_LANG_Pascal83}},
                  {DW_AT_identifier_case, DW_FORM_data1, int32_t{DW_ID_case_insensitive}}});
    append_datapointer_attr(DW_AT_stmt_list, current_asmdata->ref_asm_symbol(".Ldebug_line0"));
    append_label_attr(DW_AT_low_pc, current_asmdata->ref_asm_symbol(".Ltext0"));
    append_label_attr(DW_AT_high_pc, current_asmdata->ref_asm_symbol(".Letext0"));
    finish_entry();

    // The order matters: symbols first, because they mark the types they use, then the types of
    // the used units and of this module's tables, and last the pending ones. That final step
    // catches anonymous types and those whose table had already been walked.
    if (module->globalsymtable) write_symtable_syms(module->globalsymtable);
    if (module->localsymtable) write_symtable_syms(module->localsymtable);
    reset_unit_marks();
    TAsmList unused;
    write_used_units_defs(unused, module);
    if (module->globalsymtable) write_symtable_defs(unused, module->globalsymtable);
    if (module->localsymtable) write_symtable_defs(unused, module->localsymtable);
    write_pending_defs();

    finish_children();
    // One more zero byte follows the one that ended the compile unit's children. It comes before
    // the end symbol and so counts towards the unit's length.
    info().append(byte(0));
    info().append(tai_symbol::create_local_by_name(".Ledebug_info0", AT_DATA, 0));
    // Number 0 in place of a further abbreviation ends the table.
    abbrev().append(byte(0));
}

void TDebugInfoDwarf::insert_module_info() {
    TAsmList& start = *current_asmdata->asm_lists[al_start];
    TAsmList& end = *current_asmdata->asm_lists[al_end];
    // Each goes to the front in turn, so the line start ends up first.
    for (const auto& [list, sectype, name] :
         {std::tuple{&start, sec_code, ".Ltext0"}, {&end, sec_code, ".Letext0"},
          {&start, sec_debug_abbrev, ".Ldebug_abbrev0"},
          {&start, sec_debug_line, ".Ldebug_line0"}}) {
        // The al_start list ends up with the line mark first, then the abbreviation mark, then the
        // code mark; al_end gets the one for the end of the code.
        TAsmList mark;
        append_section_mark(mark, sectype, name);
        insert_at_front(*list, mark);
    }

    TAsmList& line = *current_asmdata->asm_lists[al_dwarf_line];
    new_section(line, sec_debug_line, "", 0, secorder_default);
    line.append(new tai_comment("=== header start ==="));
    TAsmLabel* unit_start = current_asmdata->new_label(alt_dbgfile);
    // As in the debug info header, the length excludes its own field and runs to the symbol
    // appended as the last item of this method.
    line.append(tai_const::create_sym_diff(aitconst_32bit, unit_start,
                                           current_asmdata->ref_asm_symbol(".Ledebug_line0")));
    line.append(new tai_label(unit_start));
    line.append(tai_const::create_16bit(static_cast<uint16_t>(dwarf_version())));
    TAsmLabel* header_start = current_asmdata->new_label(alt_dbgfile);
    // The second length reaches from here to the end of the file table. A reader uses it to find
    // the first opcode of the line program.
    line.append(tai_const::create_sym_diff(aitconst_32bit, header_start,
                                           current_asmdata->ref_asm_symbol(".Lehdebug_line0")));
    line.append(new tai_label(header_start));
    for (uint8_t b : {line_min_instruction_length, line_default_is_stmt, line_base, line_range,
                      line_opcode_base})
        line.append(byte(b));
    for (uint8_t b : standard_opcode_lengths)
        line.append(byte(b));

    line.append(new tai_comment("include_directories"));
    for (size_t i = 1; i < dirs.size(); ++i)
        line.append(zstring(dirs[i]->name));
    line.append(byte(0));

    line.append(new tai_comment("file_names"));
    // The line program names a file by its position in this table, counted from 1, so the table
    // has to be in number order. Numbers are given across directories: with files 1 and 3 in one
    // directory and 2 in another, walking the directories yields 1, 3, 2, and the sort restores 1,
    // 2, 3.
    std::vector<const TFileIndexItem*> files;
    for (const auto& d : dirs)
        for (const TFileIndexItem& f : d->files)
            files.push_back(&f);
    std::sort(files.begin(), files.end(),
              [](const TFileIndexItem* a, const TFileIndexItem* b) { return a->filenr < b->filenr; });
    for (const TFileIndexItem* f : files) {
        line.append(zstring(f->name));
        line.append(uleb(static_cast<uint64_t>(f->dirindex)));
        // The modification time and the length of the file are both written as 0, which means they
        // are not given.
        line.append(uleb(0));
        line.append(uleb(0));
    }
    line.append(byte(0));
    line.append(tai_symbol::create_local_by_name(".Lehdebug_line0", AT_DATA, 0));
    line.append(new tai_comment("=== header end ==="));

    // insert_line_info must have run for the module's routines by now, because what it gathered is
    // moved out here. The fresh list starts the next module empty, while the directory and file
    // tables are kept, so numbers already handed out stay valid.
    append_items(line, *line_program);
    line_program = std::make_unique<TAsmList>();
    line.append(tai_symbol::create_local_by_name(".Ledebug_line0", AT_DATA, 0));
}

// ---------------------------------------------------------------------------------------------
// Lines

int32_t TDebugInfoDwarf::get_file_index(tinputfile* file) {
    const std::string dir_name = file->path.empty() ? std::string(".") : file->path;
    TDirIndexItem* dir = nullptr;
    if (auto it = dir_by_name.find(dir_name); it != dir_by_name.end()) {
        dir = it->second;
    } else {
        auto item = std::make_unique<TDirIndexItem>();
        item->name = dir_name;
        // The index is the item's position in `dirs`, which is how the header numbers the
        // directories. This holds because items are appended and not reordered.
        item->index = static_cast<int32_t>(dirs.size());
        dir = item.get();
        dir_by_name[dir_name] = dir;
        dirs.push_back(std::move(item));
    }
    if (auto it = dir->file_by_name.find(file->name); it != dir->file_by_name.end())
        return dir->files[it->second].filenr;
    // The map stores the position within this directory's list, not the file's number. It has to
    // be set before the push, while the size still equals the position the new item will get.
    dir->file_by_name[file->name] = dir->files.size();
    // File numbers come from one counter shared by all directories and start at 1. Two files of
    // the same name in different directories therefore get different numbers.
    dir->files.push_back({file->name, dir->index, ++file_count});
    return file_count;
}

void TDebugInfoDwarf::insert_line_info(TAsmList& list) {
    TAsmList& program = *line_program;
    // A list that has no section item at its start is taken to begin in the code section.
    TAsmSectiontype section = sec_code;
    tfileposinfo last{};
    // The registers of the line state machine at the start of a sequence.
    int32_t prev_line = 1;
    int32_t prev_column = 0;
    int32_t prev_file = 1;
    TAsmLabel* prev_label = nullptr;
    TLinkedListItem* last_code_item = nullptr;
    // The row of the body's first instruction says where the prologue ends: a debugger from
    // another producer than GCC trusts no other sign and would stop before the parameters
    // are stored.
    bool prologue_end = false;
    // Labels and comments are inserted before `p`, so the walk does not meet its own insertions.
    for (TLinkedListItem* p = list.first(); p; p = p->next) {
        auto* item = static_cast<tai*>(p);
        if (item->typ == ait_section) {
            section = static_cast<tai_section*>(item)->sectype;
        } else if (item->typ == ait_force_line) {
            // An impossible line number makes the next instruction differ from `last`, which
            // forces a new row even if it is on the same line as the one before.
            last.line = -1;
        } else if (item->typ == ait_marker &&
                   static_cast<tai_marker*>(item)->kind == mark_PrologueEnd) {
            prologue_end = true;
            last.line = -1;
        } else if (item->typ == ait_function_name) {
            program.append(
                new tai_comment("function: " + static_cast<tai_function_name*>(item)->funcname));
        } else if (item->typ == ait_instruction && section == sec_code) {
            const tfileposinfo pos = static_cast<tailineinfo*>(item)->fileinfo;
            // File index 0 means the instruction carries no file, so the current file stays in
            // force.
            if (pos.fileindex != 0 && pos.fileindex != last.fileindex) {
                tinputfile* file = module_source_file(pos.fileindex);
                if (file) {
                    const int32_t f = get_file_index(file);
                    // The file register starts at 1, so the first file of the table needs no
                    // opcode until the program has switched away from it.
                    if (f != prev_file) {
                        list.insert_before(new tai_comment("path: " + file->path), p);
                        list.insert_before(new tai_comment("file: " + file->name), p);
                        list.insert_before(new tai_comment("indx: " + std::to_string(f)), p);
                        program.append(new tai_comment("path: " + file->path));
                        program.append(new tai_comment("file: " + file->name));
                        program.append(byte(DW_LNS_set_file));
                        program.append(uleb(static_cast<uint64_t>(f)));
                        prev_file = f;
                    }
                    // The same line number in another file is a different place, so the next row
                    // must not be suppressed.
                    last.line = -1;
                }
            }
            if (pos.line != last.line && pos.line != 0) {
                TAsmLabel* row = current_asmdata->new_label(alt_dbgline);
                list.insert_before(new tai_label(row), p);
                program.append(new tai_comment("[" + std::to_string(pos.line) + ":" +
                                               std::to_string(pos.column) + "]"));
                if (prev_label) {
                    program.append(byte(DW_LNS_advance_pc));
                    // The step is the distance in bytes between the two labels, left to the
                    // assembler because instruction sizes are not known here. It can be used
                    // unscaled because the minimum instruction length in the header is 1.
                    program.append(tai_const::create_sym_diff(aitconst_uleb128bit, prev_label, row));
                } else {
                    // The first row has no earlier label to measure from, so it sets the address
                    // outright. This is an extended opcode: a zero, the length 5, then one opcode
                    // byte and a 4-byte address.
                    program.append(uleb(0));
                    program.append(uleb(5));
                    program.append(byte(DW_LNE_set_address));
                    program.append(tai_const::create_sym(row));
                }
                prev_label = row;
                if (pos.column != prev_column) {
                    program.append(byte(DW_LNS_set_column));
                    program.append(uleb(static_cast<uint64_t>(pos.column)));
                    prev_column = pos.column;
                }
                if (prologue_end) {
                    // The flag applies to the next row and is cleared by it, so it must be set
                    // before the opcode below that emits the row.
                    program.append(byte(DW_LNS_set_prologue_end));
                    prologue_end = false;
                }
                const int32_t d = pos.line - prev_line;
                // A special opcode moves the line and emits the row in one byte: a step of 10
                // gives 10 - 1 + 13 = 22, and the largest step, 243, gives 255. A step of 244 or
                // -3 takes DW_LNS_advance_line and then DW_LNS_copy, and a step of 0 needs the
                // copy alone.
                if (d >= 1 && d <= max_special_line_step) {
                    program.append(byte(static_cast<uint8_t>(d - line_base + line_opcode_base)));
                } else {
                    if (d != 0) {
                        program.append(byte(DW_LNS_advance_line));
                        program.append(sleb(d));
                    }
                    program.append(byte(DW_LNS_copy));
                }
                prev_line = pos.line;
            }
            last = pos;
        }
        // This counts items other than instructions too, so the end label goes behind constants or
        // markers that follow the last instruction in the code section.
        if (section == sec_code) last_code_item = p;
    }
    // Without an advance to the end of the code, the last row would cover nothing and its
    // line's code would belong to no line.
    if (prev_label && last_code_item) {
        TAsmLabel* end = current_asmdata->new_label(alt_dbgline);
        list.insert_after(new tai_label(end), last_code_item);
        program.append(byte(DW_LNS_advance_pc));
        program.append(tai_const::create_sym_diff(aitconst_uleb128bit, prev_label, end));
    }
    // An extended opcode of length 1 closes the sequence and resets the reader's registers, which
    // is why the local copies above start from 1, 0 and 1 on each call. It is written even when
    // the list produced no row.
    program.append(uleb(0));
    program.append(uleb(1));
    program.append(byte(DW_LNE_end_sequence));
    program.append(new tai_comment("###################"));
}

void dbgdwarf_init() {
    // The factories capture nothing, so they convert to the plain function pointers the registry
    // holds. Nothing is created here; debuginfo_init later calls the one that belongs to the
    // target's format.
    register_debuginfo({dbg_dwarf2, "DWARF2"}, [] {
        return std::unique_ptr<TDebugInfo>(std::make_unique<TDebugInfoDwarf2>());
    });
    register_debuginfo({dbg_dwarf3, "DWARF3"}, [] {
        return std::unique_ptr<TDebugInfo>(std::make_unique<TDebugInfoDwarf3>());
    });
}

} // namespace kqc
