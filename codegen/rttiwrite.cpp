// The RTTI writer: one record per type and kind in the fixed byte layouts the run-time library
// reads, each in a section piece of its own, the records a type refers to written first.
#include "codegen/rttiwrite.h"

#include <array>
#include <string>
#include <vector>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symtype.h"

namespace kqc {

// Turns type definitions into assembler data items on the shared `al_rtti` list. `write_rtti` is
// the way in: it filters out types that need no record, calls itself through
// `write_referenced_rtti` for the types the record points to, then opens a section and lets
// `write_rtti_data` choose the body writer by the kind of definition. Because all of them append
// to one list, the recursion has to be over before a record's first item goes out. Bodies point to
// other records by symbol name only, so types that refer to each other cause no trouble. Class and
// interface bodies also build a list of property names first, and the property entries take their
// name indexes from it.
TRTTIWriter rtti_writer;

namespace {

/// The ordinal kind byte of each `tordtype`: 0/1 signed/unsigned byte, 2/3 signed/unsigned
/// 16 bits, 4/5 signed/unsigned 32 bits.
constexpr auto ordinal_kind_of = std::to_array<uint8_t>({
    1, // uvoid
    1, // u8bit
    3, // u16bit
    5, // u32bit
    1, // u64bit
    0, // s8bit
    2, // s16bit
    4, // s32bit
    1, // s64bit
    1, // bool8bit
    3, // bool16bit
    5, // bool32bit
    1, // bool64bit
    1, // uchar
    3, // uwidechar
    1, // scurrency
});
// Checks the number of entries only. The array is indexed by the enum value, so the entries must
// also stay in the order of `tordtype`.
static_assert(ordinal_kind_of.size() == tordtype_count);

/// The flags byte of a method pointer's parameter, by `tvarspez`.
constexpr auto parameter_flags_of = std::to_array<uint8_t>({
    0,  // vs_value
    2,  // vs_const
    1,  // vs_var
    32, // vs_out
});
// Indexed by `varspez` in `write_procvar_param`, so a new `tvarspez` value needs its entry at the
// matching position, not just at the end.
static_assert(parameter_flags_of.size() == tvarspez_count);

/// The ordinal kind byte a set record carries, whatever its element type.
constexpr uint8_t set_ordinal_kind = 5;

/// Property flags: bit 6 marks an indexed property; access kinds sit in two-bit fields.
constexpr uint8_t property_indexed_flag = 64;
// The shifts keep the three access kinds in separate bits of one byte. A field read (0 << 0), a
// static write method (1 << 2) and a virtual stored method (2 << 4) give 0 + 4 + 32 = 36; an index
// adds 64.
constexpr int32_t read_access_shift = 0;
constexpr int32_t write_access_shift = 2;
constexpr int32_t stored_access_shift = 4;

/// How a property specifier reaches its value.
enum tpropertyaccesskind : uint8_t {
    // The values must fit in two bits, as they are shifted into neighbouring fields of the flags
    // byte. Field access is 0 and so sets no bits.
    pak_field = 0,
    pak_static_method = 1,
    pak_virtual_method = 2,
    pak_constant = 3,
};

/// Interface flags: the record always has a GUID; bit 3 tells that a GUID string follows.
constexpr int32_t interface_has_guid = 1;
constexpr int32_t interface_has_guid_string = 8;

// Pads to a multiple of 4. After a kind byte and the name "Foo", 1 + 1 + 3 = 5 bytes are out and
// three more follow.
void append_align(TAsmList& list) {
    list.append(cpu_align_class->create(4));
}

void append_byte(TAsmList& list, uint8_t value) {
    list.append(tai_const::create_8bit(value));
}

void append_16(TAsmList& list, int32_t value) {
    // Only the low 16 bits of the value are kept, so 65536 would come out as 0.
    list.append(tai_const::create_16bit(static_cast<uint16_t>(value)));
}

void append_32(TAsmList& list, int32_t value) {
    list.append(tai_const::create_32bit(value));
}

/// A length byte and the characters, cut to 255.
void append_short_string(TAsmList& list, const std::string& text) {
    // The length byte and the characters are both taken from this cut copy, so they agree for
    // names longer than 255 characters too.
    const std::string s = cut_string(text);
    append_byte(list, static_cast<uint8_t>(s.size()));
    // An empty text is just the length byte 0; no string item is added for it.
    if (!s.empty()) list.append(new tai_string(s));
}

/// The symbols of `table` in table order.
std::vector<tsym*> symbols_in_order(TSymtable* table) {
    std::vector<tsym*> result;
    // A missing table counts as an empty one, so the callers loop over the result without a check
    // of their own.
    if (!table) return result;
    TFPHashObjectList& syms = *table->sym_list;
    for (int32_t i = 0; i < syms.count(); ++i)
        if (auto* sym = static_cast<tsym*>(syms.get(i))) result.push_back(sym);
    return result;
}

/// Is `sym` an entry of a field table of kind `rt`: every field, or the managed ones?
bool is_field_table_entry(tsym* sym, trttitype rt) {
    if (sym->typ != fieldvarsym) return false;
    // For full RTTI a field counts whatever its type, even without one; its reference is then
    // written as 0.
    if (rt == fullrtti) return true;
    tdef* type = static_cast<tfieldvarsym*>(sym)->vardef;
    return type && type->needs_init_table();
}

/// Object types with a record layout of their own; the others get the unknown record.
bool has_object_layout(const tobjectdef* def) {
    switch (def->objecttype) {
    case odt_class:
    case odt_object:
    case odt_interfacecom:
    case odt_interfacecorba: return true;
    case odt_none:
    case odt_interfacecom_property:
    case odt_interfacecom_function:
    case odt_cppclass:
    case odt_dispinterface: return false;
    }
    // Reached only for a value outside the enum. The switch has no default, so a compiler can warn
    // when a new object type is not sorted into either group.
    return false;
}

bool is_published_property(tsym* sym) {
    return sym->typ == propertysym && sym->symoptions.contains(sp_published);
}

/// The property's access list of kind `which`, taken from the property it redeclares while its
/// own is empty; nil when none along the chain has one.
tpropaccesslist* effective_access_list(tpropertysym* prop, tpropaccesslisttypes which) {
    for (tpropertysym* p = prop; p; p = p->overriddenpropsym) {
        // The list object itself has to exist for each property of the chain, since it is
        // dereferenced here; a specifier that was not given shows as an empty list.
        tpropaccesslist* list = p->propaccesslist[which].get();
        if (!list->is_empty()) return list;
    }
    return nullptr;
}

/// The byte offset a field access path reaches.
int32_t field_path_offset(const tpropaccesslist& list) {
    // Follows the path from left to right, with `current` as the type reached so far. For a field
    // at offset 8 holding an array with first index 1 and 4-byte elements, index 3 gives 8 + (3 -
    // 1) * 4 = 16.
    int64_t offset = 0;
    tdef* current = nullptr;
    for (tpropaccessnode* node = list.first; node; node = node->next) {
        switch (node->sltype) {
        case sl_load:
        case sl_subscript: {
            // A subscript only makes sense inside a record, so the preceding node must have led to
            // one. A plain load starts the path and needs no earlier type.
            if (node->sltype == sl_subscript && (!current || current->typ != recorddef))
                raise_internal_error(200402171);
            auto* field = static_cast<tfieldvarsym*>(node->sym);
            offset += field->fieldoffset;
            current = field->vardef;
            break;
        }
        case sl_vec: {
            // Checked before the cast below, which would otherwise read array bounds from some
            // other kind of definition.
            if (!current || current->typ != arraydef) raise_internal_error(200402172);
            auto* array = static_cast<tarraydef*>(current);
            current = array->elementdef;
            // The index is the value written in the source; the array's first element may have
            // another index than 0.
            offset += (node->value - array->lowrange) * int64_t(current ? current->size() : 0);
            break;
        }
        case sl_none:
        case sl_call:
        case sl_typeconv:
        // These nodes change neither the offset nor the type reached so far.
        case sl_absolutetype: break;
        }
    }
    return static_cast<int32_t>(offset);
}

} // namespace

TAsmList& TRTTIWriter::list() {
    return *current_asmdata->asm_lists[al_rtti];
}

TAsmSymbol* TRTTIWriter::rtti_label(tdef* def, trttitype rt) {
    // Needs only the mangled name, so a record can be referred to before it is written, or when
    // another module writes it.
    return current_asmdata->ref_asm_symbol(def->rtti_mangled_name(rt));
}

void TRTTIWriter::write_rtti_reference(tdef* def, trttitype rt) {
    list().append(tai_const::create_sym(def ? rtti_label(def, rt) : nullptr));
}

// ---------------------------------------------------------------------------------------------
// Records

void TRTTIWriter::write_rtti(tdef* def, trttitype rt) {
    // Null is accepted because `write_referenced_rtti` passes on parents, base types and element
    // types without checking that they exist.
    if (!def || !def->owner) return;
    if (!find_unit_symtable(def->owner)->is_current_unit()) return;
    // The two kinds of record have separate marks, so writing one does not hold back the other for
    // the same type.
    const tdefstate written = rt == fullrtti ? ds_rtti_table_written : ds_init_table_written;
    if (def->defstates.contains(written)) return;
    // Marked before anything is written: a type that refers to itself is written once.
    def->defstates.include(written);
    // Has to come before the section is opened: the nested calls append whole records to the same
    // list, and later they would land in the middle of this one.
    write_referenced_rtti(def, rt);
    const std::string name = def->rtti_mangled_name(rt);
    TAsmSymbol* sym = current_asmdata->define_asm_symbol(name, AB_GLOBAL, AT_DATA);
    TAsmList& out = list();
    maybe_new_object_piece(out);
    new_section(out, sec_rodata, name, typed_const_alignment_for_size(4), secorder_default);
    // The start symbol goes right before the kind byte, so references to the record point at its
    // first byte. The end symbol after the body closes the same symbol.
    out.append(tai_symbol::create_global(sym, 0));
    write_rtti_data(def, rt);
    out.append(new tai_symbol_end(sym));
}

void TRTTIWriter::write_rtti_data(tdef* def, trttitype rt) {
    switch (def->typ) {
    case orddef: write_ord_rtti(static_cast<torddef*>(def)); return;
    case floatdef: write_float_rtti(static_cast<tfloatdef*>(def)); return;
    case stringdef: write_string_rtti(static_cast<tstringdef*>(def)); return;
    case variantdef: write_variant_rtti(); return;
    case enumdef: write_enum_rtti(static_cast<tenumdef*>(def), rt); return;
    case setdef: write_set_rtti(static_cast<tsetdef*>(def), rt); return;
    case procvardef: write_procvar_rtti(static_cast<tprocvardef*>(def)); return;
    case objectdef:
        // C++ classes and dispinterfaces have no record layout of their own.
        if (!has_object_layout(static_cast<tobjectdef*>(def))) break;
        write_objectdef_rtti(static_cast<tobjectdef*>(def), rt);
        return;
    case arraydef:
        // Bit-packed arrays, like bit-packed records below, fall back to the unknown record, since
        // the normal layouts give sizes and offsets in whole bytes.
        if (static_cast<tarraydef*>(def)->is_bitpacked()) break;
        write_array_rtti(static_cast<tarraydef*>(def), rt);
        return;
    case recorddef:
        if (static_cast<trecorddef*>(def)->is_bitpacked()) break;
        write_record_rtti(static_cast<trecorddef*>(def), rt);
        return;
    case abstractdef:
    case pointerdef:
    case classrefdef:
    case formaldef:
    case procdef:
    case forwarddef:
    case filedef:
    case errordef:
    case undefineddef: break;
    }
    // Ends up here for the kinds that break out above, so even a type without a layout has a
    // record behind its symbol.
    write_unknown_rtti(def);
}

void TRTTIWriter::write_referenced_rtti(tdef* def, trttitype rt) {
    switch (def->typ) {
    case arraydef: write_rtti(static_cast<tarraydef*>(def)->elementdef, rt); return;
    // Uses the same entry test as the field table, so the types requested here are the ones the
    // table will point to.
    case recorddef: write_field_types_rtti(static_cast<trecorddef*>(def)->member_table, rt); return;
    case enumdef: write_rtti(static_cast<tenumdef*>(def)->basedef, rt); return;
    case setdef: write_rtti(static_cast<tsetdef*>(def)->elementdef, rt); return;
    case objectdef: {
        auto* obj = static_cast<tobjectdef*>(def);
        // The parent is requested for both kinds of record. This also covers the types of
        // inherited fields, as the same steps then run for the parent.
        write_rtti(obj->childof, rt);
        if (rt == initrtti) {
            write_field_types_rtti(obj->member_table, rt);
            return;
        }
        for (tsym* sym : symbols_in_order(obj->member_table)) {
            // A full class record describes published members only, so the types of other members
            // are not requested on its account.
            if (!sym->symoptions.contains(sp_published)) continue;
            if (sym->typ == fieldvarsym)
                write_rtti(static_cast<tfieldvarsym*>(sym)->vardef, rt);
            else if (sym->typ == propertysym)
                write_rtti(static_cast<tpropertysym*>(sym)->propdef, rt);
        }
        return;
    }
    // A procedure variable names its parameter and result types without referring to them.
    case abstractdef:
    case pointerdef:
    case orddef:
    case stringdef:
    case floatdef:
    case procvardef:
    case classrefdef:
    case formaldef:
    case procdef:
    case forwarddef:
    case filedef:
    case errordef:
    case variantdef:
    case undefineddef: return;
    }
}

void TRTTIWriter::write_rtti_name(tdef* def) {
    if (def && def->typesym)
        append_short_string(list(), def->typesym->real_name());
    else
        append_byte(list(), 0);
}

// ---------------------------------------------------------------------------------------------
// Simple kinds

void TRTTIWriter::write_ord_rtti(torddef* def) {
    TAsmList& out = list();
    if (def->ordtype == s64bit || def->ordtype == u64bit) {
        // The 64-bit records carry the full range of their kind, whatever the declared bounds.
        const bool is_signed = def->ordtype == s64bit;
        append_byte(out, is_signed ? rk_int64 : rk_qword);
        write_rtti_name(def);
        append_align(out);
        out.append(tai_const::create_64bit(is_signed ? INT64_MIN : 0));
        // As a 64-bit pattern, -1 has all bits set, which is the highest unsigned value.
        out.append(tai_const::create_64bit(is_signed ? INT64_MAX : -1));
        return;
    }
    trttikind kind = rk_integer;
    if (def->ordtype == bool8bit) kind = rk_boolean;
    else if (def->ordtype == uchar) kind = rk_char;
    else if (def->ordtype == uwidechar) kind = rk_widechar;
    append_byte(out, kind);
    write_rtti_name(def);
    append_align(out);
    // 64-bit integers have returned above; the remaining types take their size and sign code from
    // the table. The alignment that follows puts the bounds on a 4-byte boundary.
    append_byte(out, ordinal_kind_of[def->ordtype]);
    append_align(out);
    // Going through `uint32_t` keeps the low 32 bits, so an upper bound of 4294967295 is stored as
    // FFFFFFFF and the kind byte tells how to read it.
    append_32(out, static_cast<int32_t>(static_cast<uint32_t>(def->low)));
    append_32(out, static_cast<int32_t>(static_cast<uint32_t>(def->high)));
}

void TRTTIWriter::write_float_rtti(tfloatdef* def) {
    append_byte(list(), rk_float);
    write_rtti_name(def);
    append_align(list());
    // The enum's numeric value goes out as it is, so the order of the float types is part of the
    // record format.
    append_byte(list(), def->floattype);
}

void TRTTIWriter::write_string_rtti(tstringdef* def) {
    TAsmList& out = list();
    switch (def->stringtype) {
    case st_shortstring:
        append_byte(out, rk_shortstring);
        write_rtti_name(def);
        // Short strings alone carry their maximum length, as one byte right after the name with no
        // padding between them.
        append_byte(out, static_cast<uint8_t>(def->len));
        append_align(out);
        return;
    case st_longstring: append_byte(out, rk_longstring); break;
    case st_ansistring: append_byte(out, rk_ansistring); break;
    case st_widestring: append_byte(out, rk_widestring); break;
    }
    // The other string kinds consist of the kind byte and the name, with nothing after them.
    write_rtti_name(def);
}

void TRTTIWriter::write_variant_rtti() {
    // No name is written, unlike in the other records.
    append_byte(list(), rk_variant);
}

void TRTTIWriter::write_unknown_rtti(tdef* def) {
    append_byte(list(), rk_unknown);
    write_rtti_name(def);
}

void TRTTIWriter::write_enum_rtti(tenumdef* def, trttitype rt) {
    TAsmList& out = list();
    append_byte(out, rk_enumeration);
    write_rtti_name(def);
    append_align(out);
    // Sizes other than 2 and 4 use the unsigned byte code.
    uint8_t ordinal_kind = 1;
    if (def->size() == 2) ordinal_kind = 3;
    else if (def->size() == 4) ordinal_kind = 5;
    append_byte(out, ordinal_kind);
    append_align(out);
    append_32(out, def->min_value());
    append_32(out, def->max_value());
    // An enumeration without a base type gets 0 here; a subrange gets the address of its base's
    // record.
    write_rtti_reference(def->basedef, rt);
    // A subrange lists its base's members from its own first one to the base's last.
    for (tenumsym* member = def->firstenum; member; member = member->nextenum)
        append_short_string(out, member->real_name());
    // A zero length byte ends the name list. It cannot be mistaken for a member, as an enumeration
    // name is never empty.
    append_byte(out, 0);
}

void TRTTIWriter::write_set_rtti(tsetdef* def, trttitype rt) {
    TAsmList& out = list();
    append_byte(out, rk_set);
    write_rtti_name(def);
    append_align(out);
    append_byte(out, set_ordinal_kind);
    append_align(out);
    write_rtti_reference(def->elementdef, rt);
}

void TRTTIWriter::write_array_rtti(tarraydef* def, trttitype rt) {
    TAsmList& out = list();
    const bool dynamic = def->is_dynamic();
    append_byte(out, dynamic ? rk_dynarray : rk_array);
    write_rtti_name(def);
    append_align(out);
    append_32(out, def->element_size());
    // A dynamic array has no fixed count, so its element reference follows the element size
    // directly, 4 bytes earlier than in a static array's record.
    if (!dynamic) append_32(out, def->element_count());
    write_rtti_reference(def->elementdef, rt);
    append_32(out, def->elementdef ? def->elementdef->variant_type_code() : -1);
}

// ---------------------------------------------------------------------------------------------
// Records and field tables

int32_t TRTTIWriter::managed_field_count(TSymtable* fields, trttitype rt) {
    int32_t n = 0;
    // Uses the same test as `write_field_table`; if the two differed, the count in the record
    // would not match the entries behind it. For full RTTI it counts all fields, not just managed
    // ones.
    for (tsym* sym : symbols_in_order(fields))
        if (is_field_table_entry(sym, rt)) ++n;
    return n;
}

void TRTTIWriter::write_field_table(TSymtable* fields, trttitype rt) {
    for (tsym* sym : symbols_in_order(fields)) {
        if (!is_field_table_entry(sym, rt)) continue;
        auto* field = static_cast<tfieldvarsym*>(sym);
        // An entry is the address of the field type's record followed by the field's byte offset.
        write_rtti_reference(field->vardef, rt);
        append_32(list(), field->fieldoffset);
    }
}

void TRTTIWriter::write_field_types_rtti(TSymtable* fields, trttitype rt) {
    for (tsym* sym : symbols_in_order(fields))
        if (is_field_table_entry(sym, rt)) write_rtti(static_cast<tfieldvarsym*>(sym)->vardef, rt);
}

void TRTTIWriter::write_record_rtti(trecorddef* def, trttitype rt) {
    TAsmList& out = list();
    append_byte(out, rk_record);
    write_rtti_name(def);
    append_align(out);
    append_32(out, def->size());
    // The count goes before the table, as the entries have no end mark.
    append_32(out, managed_field_count(def->member_table, rt));
    write_field_table(def->member_table, rt);
}

// ---------------------------------------------------------------------------------------------
// Object types

void TRTTIWriter::write_objectdef_rtti(tobjectdef* def, trttitype rt) {
    trttikind kind = rk_unknown;
    switch (def->objecttype) {
    case odt_class: kind = rk_class; break;
    case odt_object: kind = rk_object; break;
    case odt_interfacecom: kind = rk_interface; break;
    case odt_interfacecorba: kind = rk_corbainterface; break;
    case odt_none:
    case odt_interfacecom_property:
    case odt_interfacecom_function:
    case odt_cppclass:
    // `write_rtti_data` turns these types away first, so the error shows that a caller skipped
    // `has_object_layout`.
    case odt_dispinterface: raise_internal_error(200611034);
    }
    TAsmList& out = list();
    append_byte(out, kind);
    // The name comes from the object definition, not from a type symbol as in `write_rtti_name`.
    append_short_string(out, def->objrealname);
    append_align(out);
    const bool is_interface = kind == rk_interface || kind == rk_corbainterface;
    if (rt == initrtti) {
        if (is_interface)
            write_interface_inittable(def);
        else
            write_object_inittable(def);
    } else if (is_interface) {
        write_interface_rtti(def);
    } else {
        write_class_rtti(def);
    }
}

void TRTTIWriter::write_object_inittable(tobjectdef* def) {
    // An object's values hold its ancestors' fields, root first; a class lists only its own,
    // the run-time library walks the parents through the VMT.
    std::vector<TSymtable*> tables{def->member_table};
    if (def->objecttype == odt_object)
        for (tobjectdef* parent = def->childof; parent; parent = parent->childof)
            tables.insert(tables.begin(), parent->member_table);
    // Summed over all the tables beforehand, because one count covers the joined entries of the
    // whole chain.
    int32_t count = 0;
    for (TSymtable* fields : tables)
        count += managed_field_count(fields, initrtti);
    append_32(list(), def->size());
    append_32(list(), count);
    for (TSymtable* fields : tables)
        write_field_table(fields, initrtti);
}

void TRTTIWriter::write_interface_inittable(tobjectdef* def) {
    // An interface has no fields to list, so its table ends after the size.
    append_32(list(), def->size());
}

void TRTTIWriter::write_class_rtti(tobjectdef* def) {
    TAsmList& out = list();
    TFPHashObjectList names(true);
    collect_property_names(def, names);
    // Without a VMT there is no symbol to name, and a 32-bit 0 keeps the following items at the
    // same offsets.
    if (def->objectoptions.contains(oo_has_vmt))
        out.append(tai_const::create_sym_by_name(def->vmt_mangled_name(), 0));
    else
        append_32(out, 0);
    tobjectdef* parent = def->childof;
    // A parent that cannot have published members is written as 0, as if there were no parent.
    write_rtti_reference(
        parent && parent->objectoptions.contains(oo_can_have_published) ? parent : nullptr,
        fullrtti);
    // Counts the distinct names of the whole ancestor chain, while the second count below covers
    // this class's own entries. With three names in the parent, one of them redeclared here and
    // two new ones, the counts are 5 and 3.
    append_16(out, names.count());
    append_short_string(out, current_module->real_module_name);
    append_align(out);
    append_16(out, count_published_properties(def));
    append_align(out);
    write_property_entries(def, names);
}

void TRTTIWriter::write_interface_rtti(tobjectdef* def) {
    TAsmList& out = list();
    TFPHashObjectList names(true);
    collect_property_names(def, names);
    write_rtti_reference(def->childof, fullrtti);
    append_32(out, def->iidstr ? interface_has_guid | interface_has_guid_string : interface_has_guid);
    append_align(out);
    // An interface without a GUID still fills the 16 bytes, from a value-initialised `tguid`, so
    // the layout does not change.
    const tguid guid = def->iidguid ? *def->iidguid : tguid{};
    // Written member by member as 4 + 2 + 2 + 8 bytes, so the multi-byte parts take the target's
    // byte order instead of that of the machine running the compiler.
    append_32(out, static_cast<int32_t>(guid.D1));
    append_16(out, guid.D2);
    append_16(out, guid.D3);
    for (uint8_t b : guid.D4)
        append_byte(out, b);
    append_short_string(out, current_module->real_module_name);
    append_align(out);
    // Always present: without a GUID string it is a single zero length byte, followed by padding.
    append_short_string(out, def->iidstr.value_or(""));
    append_align(out);
    write_property_entries(def, names);
}

// ---------------------------------------------------------------------------------------------
// Published properties

void TRTTIWriter::collect_property_names(tobjectdef* def, TFPHashObjectList& names) {
    // Ancestors come first, so an inherited name has the same index in the parent's list and in
    // the descendant's.
    if (def->childof) collect_property_names(def->childof, names);
    for (tsym* sym : symbols_in_order(def->member_table)) {
        if (!is_published_property(sym)) continue;
        const std::string key = sym->name();
        // A property redeclared in a descendant keeps its ancestor's entry.
        if (names.find(key)) continue;
        // The arguments are evaluated before the constructor enters the item into the list, so the
        // first name gets index 0, the second 1, and so on.
        new TPropNameListItem(&names, key, names.count(), sym->owner);
    }
}

int32_t TRTTIWriter::count_published_properties(tobjectdef* def) {
    int32_t n = 0;
    // Must select the same symbols as `write_property_entries`, since the class record states this
    // number ahead of the entries.
    for (tsym* sym : symbols_in_order(def->member_table))
        if (is_published_property(sym)) ++n;
    return n;
}

void TRTTIWriter::write_property_entries(tobjectdef* def, TFPHashObjectList& names) {
    TAsmList& out = list();
    for (tsym* sym : symbols_in_order(def->member_table)) {
        if (!is_published_property(sym)) continue;
        auto* prop = static_cast<tpropertysym*>(sym);
        // Starts with the index bit alone; the three access calls add their kinds, so the byte can
        // only be written after them.
        uint8_t flags = prop->propoptions.contains(ppo_indexed) ? property_indexed_flag : 0;
        write_rtti_reference(prop->propdef, fullrtti);
        write_property_access(prop, palt_read, read_access_shift, 0, flags);
        write_property_access(prop, palt_write, write_access_shift, 0, flags);
        if (prop->propoptions.contains(ppo_stored)) {
            // A stored specifier without an access list counts as the constant 1, that is, stored.
            write_property_access(prop, palt_stored, stored_access_shift, 1, flags);
        } else {
            append_32(out, 0);
            // Marks the 0 just written as a constant: 3 << 4 sets bits 4 and 5, adding 48.
            flags |= pak_constant << stored_access_shift;
        }
        // Looks up by the same key `collect_property_names` used. A redeclared property therefore
        // finds its ancestor's entry and shares its index.
        auto* entry = static_cast<TPropNameListItem*>(names.find(prop->name()));
        if (!entry) raise_internal_error(200512201);
        append_32(out, prop->index);
        append_32(out, prop->default_);
        append_16(out, entry->index);
        append_byte(out, flags);
        append_short_string(out, prop->real_name());
        append_align(out);
    }
}

void TRTTIWriter::write_property_access(tpropertysym* prop, tpropaccesslisttypes which,
                                        int32_t shift, int32_t default_value, uint8_t& flags) {
    TAsmList& out = list();
    // Stays at constant when no access list is found; the value written is then the caller's
    // default.
    tpropertyaccesskind kind = pak_constant;
    const tpropaccesslist* access = effective_access_list(prop, which);
    if (!access) {
        append_32(out, default_value);
    } else if (access->first->sym && access->first->sym->typ == fieldvarsym) {
        append_32(out, field_path_offset(*access));
        kind = pak_field;
    } else {
        auto* pd = static_cast<tprocdef*>(access->procdef);
        if (!pd) raise_internal_error(2026121200);
        if (pd->procoptions.contains(po_virtualmethod)) {
            // The VMT offset is written instead of an address, so that a method overridden in a
            // descendant can be found through the object's own VMT.
            append_32(out, pd->_class->vmt_method_offset(pd->extnumber));
            kind = pak_virtual_method;
        } else {
            out.append(tai_const::create_sym_by_name(pd->mangled_name(), 0));
            kind = pak_static_method;
        }
    }
    // The kind is only or-ed in, so the two bits at `shift` must still be clear; use each shift
    // once per property. A virtual write method gives 2 << 2 = 8.
    flags |= static_cast<uint8_t>(kind << shift);
}

// ---------------------------------------------------------------------------------------------
// Procedure variables

void TRTTIWriter::write_procvar_rtti(tprocvardef* def) {
    TAsmList& out = list();
    // A plain procedure variable is described by its name alone; parameters and result are listed
    // for method pointers only.
    if (!def->procoptions.contains(po_methodpointer)) {
        append_byte(out, rk_procvar);
        write_rtti_name(def);
        return;
    }
    append_byte(out, rk_method);
    write_rtti_name(def);
    append_align(out);
    // 1 for a function, 0 for a procedure, told by comparison with the one predefined void type.
    append_byte(out, def->returndef == predef_void ? 0 : 1);
    // The parameter table holds the declared parameters in declaration order, whether or not
    // the type's parameter list has been built yet.
    std::vector<tparavarsym*> params;
    for (tsym* sym : symbols_in_order(def->parast)) {
        if (sym->typ != paravarsym) continue;
        auto* para = static_cast<tparavarsym*>(sym);
        // Hidden parameters are left out before counting, so the count byte and the entries below
        // agree.
        if (!para->varoptions.contains(vo_is_hidden_para)) params.push_back(para);
    }
    append_byte(out, static_cast<uint8_t>(params.size()));
    const bool in_declaration_order =
        def->proccalloption == pocall_pascal || def->proccalloption == pocall_register;
    // The other calling conventions list the parameters backwards: (a, b, c) goes out as c, b, a.
    if (in_declaration_order) {
        for (tparavarsym* para : params)
            write_procvar_param(para);
    } else {
        for (auto it = params.rbegin(); it != params.rend(); ++it)
            write_procvar_param(*it);
    }
    // Stands after the last parameter for procedures too, whatever the result byte says, so the
    // record always ends with a name.
    write_rtti_name(def->returndef);
}

void TRTTIWriter::write_procvar_param(tparavarsym* para) {
    // Parameter entries follow one another without padding; a reader has to step over the two
    // length-prefixed names to reach the next one.
    append_byte(list(), parameter_flags_of[para->varspez]);
    append_short_string(list(), para->real_name());
    write_rtti_name(para->vardef);
}

} // namespace kqc
