// The VMT and class meta-data writer: every table the run-time library reads from a class,
// object or interface type, laid out as 32-bit target data.
#include "nodes/nvmtwriter.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/rttiwrite.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/mangling.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The run-time routine an abstract method's slot calls.
constexpr const char* abstract_error_routine = rtlname::abstract_error;

// Answers a reference to the shared list of the current module, so what the methods append ends up
// in one sequence and their order of calls is the order of the data.
TAsmList& asm_list(TAsmListType kind) {
    return *current_asmdata->asm_lists[kind];
}

/// The alignment of a 4-byte typed constant under the current settings.
void align_typed_4(TAsmList& list) {
    list.append(cpu_align_class->create(typed_const_alignment_for_size(4)));
}

/// Padding inside the published-field tables, which the run-time library reads at 4-byte
/// boundaries whatever the alignment settings.
void pad_to_4(TAsmList& list) {
    list.append(cpu_align_class->create(4));
}

/// A new data label defined here.
TAsmLabel* place_new_label(TAsmList& list) {
    // The label marks the place the list has reached. Alignment must be appended before this call,
    // or the label would point at the padding and not at the data.
    TAsmLabel* label = current_asmdata->new_data_label();
    list.append(new tai_label(label));
    return label;
}

/// A 32-bit pointer to `sym`; nil gives 0.
void append_pointer(TAsmList& list, TAsmSymbol* sym) {
    list.append(tai_const::create_sym(sym));
}

// Refers to the symbol by name alone, so the target may be defined later or in another module.
void append_pointer_to(TAsmList& list, const std::string& name) {
    list.append(tai_const::create_sym_by_name(name, 0));
}

/// A length byte and the characters.
void append_short_string(TAsmList& list, const std::string& text) {
    // The length has to fit in one byte, hence the cut before it is taken. An empty text is
    // written as a single zero byte.
    const std::string s = cut_string(text);
    list.append(tai_const::create_8bit(static_cast<uint8_t>(s.size())));
    if (!s.empty()) list.append(new tai_string(s));
}

void append_guid(TAsmList& list, const tguid& guid) {
    // 4 + 2 + 2 + 8 bytes, 16 in all, with no padding between the parts.
    list.append(tai_const::create_32bit(static_cast<int32_t>(guid.D1)));
    list.append(tai_const::create_16bit(guid.D2));
    list.append(tai_const::create_16bit(guid.D3));
    for (uint8_t b : guid.D4)
        list.append(tai_const::create_8bit(b));
}

/// The routines of `def`'s own member table that their symbols declare, in table order.
std::vector<tprocdef*> own_routines(tobjectdef* def) {
    std::vector<tprocdef*> result;
    TFPHashObjectList& syms = *def->member_table->sym_list;
    for (int32_t i = 0; i < syms.count(); ++i) {
        auto* sym = static_cast<tsym*>(syms.get(i));
        if (!sym || sym->typ != procsym) continue;
        auto* ps = static_cast<tprocsym*>(sym);
        // A symbol can also list routines that belong to another symbol; comparing `procsym`
        // leaves those out. Overloads declared by the symbol itself give one entry each.
        for (int32_t j = 0; j < ps->procdef_count(); ++j)
            if (ps->get_procdef(j)->procsym == ps) result.push_back(ps->get_procdef(j));
    }
    return result;
}

/// The symbol a slot or table entry calls for `pd`.
std::string routine_target(tprocdef* pd) {
    // An abstract method has no body and so no symbol of its own to point at.
    return pd->procoptions.contains(po_abstractmethod) ? abstract_error_routine
                                                       : pd->mangled_name();
}

} // namespace

TVMTWriter::TVMTWriter(tobjectdef* def) : _class(def) {}

// ---------------------------------------------------------------------------------------------
// Interfaces

void TVMTWriter::write_interface_ids() {
    TAsmList& list = asm_list(al_globals);
    const int32_t align = typed_const_alignment_for_size(4);
    // The GUID constant is written only when the type has one, while the string constant below is
    // written in either case, as one zero byte when there is no text.
    if (_class->iidguid) {
        const std::string name = make_mangled_name("IID", _class->owner, _class->objname);
        maybe_new_object_piece(list);
        new_section(list, sec_rodata, name, align);
        list.append(tai_symbol::create_global_by_name(name, AT_DATA, 0));
        append_guid(list, *_class->iidguid);
        append_symbol_end(list, name);
    }
    const std::string name = make_mangled_name("IIDSTR", _class->owner, _class->objname);
    maybe_new_object_piece(list);
    // A short string is read byte by byte, so an alignment of 1 is enough.
    new_section(list, sec_rodata, name, 1);
    list.append(tai_symbol::create_global_by_name(name, AT_DATA, 0));
    append_short_string(list, _class->iidstr.value_or(""));
    append_symbol_end(list, name);
}

void TVMTWriter::write_interface_method_table(TAsmList& list, TImplementedInterface& entry) {
    // The name must be spelled exactly as vtbl_name in write_interface_table spells it, because
    // the entries refer to this table by name.
    const std::string name = make_mangled_name(
        "VTBL", _class->owner, _class->objname + "_$_" + entry.intfdef->objname);
    new_section_with_symbol(list, name, AT_DATA, true, sec_data,
                            typed_const_alignment_for_size(4));
    // Without a procdefs list the symbol is still defined, as an empty table, so references to it
    // resolve.
    if (entry.procdefs)
        for (int32_t i = 0; i < entry.procdefs->count(); ++i) {
            auto* pd = static_cast<tprocdef*>(entry.procdefs->get(i));
            // The slots hold wrappers, not the methods themselves. For a class TFOO, an interface
            // IBAR and the first slot, the part after the prefix is "TFOO_$_IBAR_$_0_$_" and the
            // method's mangled name. The index keeps two slots filled by the same method apart,
            // and the code that defines the wrappers has to build the same names.
            append_pointer_to(list, make_mangled_name("WRPR", _class->owner,
                                                      _class->objname + "_$_" +
                                                          entry.intfdef->objname + "_$_" +
                                                          std::to_string(i) + "_$_" +
                                                          pd->mangled_name()));
        }
    append_symbol_end(list, name);
}

TAsmSymbol* TVMTWriter::write_interface_table() {
    TAsmList& list = asm_list(al_globals);
    TFPObjectList& interfaces = *_class->implemented_interfaces;
    const int32_t n = interfaces.count();
    auto entry = [&](int32_t i) { return static_cast<TImplementedInterface*>(interfaces.get(i)); };
    auto vtbl_name = [&](TImplementedInterface* e) {
        return make_mangled_name("VTBL", _class->owner,
                                 _class->objname + "_$_" + e->intfdef->objname);
    };
    // The GUIDs and strings follow the table; their labels are made first.
    std::vector<TAsmLabel*> guid_labels(n, nullptr);
    std::vector<TAsmLabel*> string_labels(n, nullptr);
    // An interface that isn't a COM one keeps a nil GUID label, which append_pointer turns into 0
    // in its entry. The string label is made for both kinds.
    for (int32_t i = 0; i < n; ++i) {
        if (entry(i)->intfdef->objecttype == odt_interfacecom)
            guid_labels[i] = current_asmdata->new_data_label();
        string_labels[i] = current_asmdata->new_data_label();
    }
    align_typed_4(list);
    TAsmLabel* table = place_new_label(list);
    // The count, then six 32-bit values per entry: GUID, method table, offset, string, kind and
    // offset of the implementation. With two interfaces that is 4 + 2 * 24 = 52 bytes.
    list.append(tai_const::create_32bit(n));
    for (int32_t i = 0; i < n; ++i) {
        TImplementedInterface* e = entry(i);
        append_pointer(list, guid_labels[i]);
        // Table and offset are both taken from the entry named by vtbl_impl_intf. For an interface
        // with a table of its own that is the entry itself; the pair must come from the same entry
        // to match.
        append_pointer_to(list, vtbl_name(e->vtbl_impl_intf));
        list.append(tai_const::create_32bit(e->vtbl_impl_intf->ioffset));
        append_pointer(list, string_labels[i]);
        list.append(tai_const::create_32bit(e->implements_kind));
        list.append(tai_const::create_32bit(e->implements_offset));
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!guid_labels[i]) continue;
        align_typed_4(list);
        list.append(new tai_label(guid_labels[i]));
        // A COM interface without a GUID still gets its 16 bytes, because its entry above already
        // points at the label.
        append_guid(list, entry(i)->intfdef->iidguid ? *entry(i)->intfdef->iidguid : tguid{});
    }
    for (int32_t i = 0; i < n; ++i) {
        // The text of a COM interface is stored in upper case, that of other interfaces as it was
        // given.
        tobjectdef* intf = entry(i)->intfdef;
        const std::string text = intf->iidstr.value_or("");
        align_typed_4(list);
        list.append(new tai_label(string_labels[i]));
        append_short_string(list,
                            intf->objecttype == odt_interfacecom ? upper_string(text) : text);
    }
    // Entries sharing a table point at the one written for the entry they share it with.
    for (int32_t i = 0; i < n; ++i)
        if (entry(i)->vtbl_impl_intf == entry(i)) write_interface_method_table(list, *entry(i));
    return table;
}

// ---------------------------------------------------------------------------------------------
// Published members

TAsmSymbol* TVMTWriter::write_published_methods() {
    std::vector<tprocdef*> published;
    for (tprocdef* pd : own_routines(_class))
        if (pd->symoptions.contains(sp_published)) published.push_back(pd);
    // Without published methods no table is written, and the nil answer becomes a 0 in the VMT.
    if (published.empty()) return nullptr;
    // The names go into another list, so they can be written first and labelled without ending up
    // inside the table.
    TAsmList& names = asm_list(al_typedconsts);
    std::vector<TAsmLabel*> name_labels;
    for (tprocdef* pd : published) {
        align_typed_4(names);
        name_labels.push_back(place_new_label(names));
        append_short_string(names, pd->procsym->real_name());
    }
    TAsmList& list = asm_list(al_globals);
    align_typed_4(list);
    TAsmLabel* table = place_new_label(list);
    // The count, then a name pointer and a code pointer per method: two methods take 4 + 2 * 8 =
    // 20 bytes.
    list.append(tai_const::create_32bit(static_cast<int32_t>(published.size())));
    for (size_t i = 0; i < published.size(); ++i) {
        append_pointer(list, name_labels[i]);
        // Here an abstract method gets a nil address, not the error routine that routine_target
        // would give.
        if (published[i]->procoptions.contains(po_abstractmethod))
            append_pointer(list, nullptr);
        else
            append_pointer_to(list, published[i]->mangled_name());
    }
    return table;
}

TAsmSymbol* TVMTWriter::write_published_fields() {
    std::vector<tfieldvarsym*> fields;
    std::vector<tobjectdef*> classes;
    TFPHashObjectList& syms = *_class->member_table->sym_list;
    for (int32_t i = 0; i < syms.count(); ++i) {
        auto* sym = static_cast<tsym*>(syms.get(i));
        if (!sym || sym->typ != fieldvarsym || !sym->symoptions.contains(sp_published)) continue;
        auto* field = static_cast<tfieldvarsym*>(sym);
        // A published field must be of an object or class type, since the table below refers to
        // its type through a VMT. The check comes before the cast that relies on it.
        if (!field->vardef || field->vardef->typ != objectdef) raise_internal_error(200611032);
        auto* fieldclass = static_cast<tobjectdef*>(field->vardef);
        // The classes are collected once each, in order of first use: fields of types TFoo, TBar
        // and TFoo give the list TFoo, TBar.
        if (std::find(classes.begin(), classes.end(), fieldclass) == classes.end())
            classes.push_back(fieldclass);
        fields.push_back(field);
    }
    TAsmList& list = asm_list(al_rtti);
    // The label is made before the class table exists, because the field table in front of it has
    // to point there. It is placed further down.
    TAsmLabel* class_table = current_asmdata->new_data_label();
    new_section(list, sec_rodata, class_table->name(), typed_const_alignment_for_size(4));
    TAsmLabel* table = place_new_label(list);
    // With no published fields the table is still written, with a count of 0, so unlike the method
    // table it gives the VMT a pointer that isn't nil.
    list.append(tai_const::create_16bit(static_cast<uint16_t>(fields.size())));
    pad_to_4(list);
    append_pointer(list, class_table);
    for (tfieldvarsym* field : fields) {
        const auto found = std::find(classes.begin(), classes.end(), field->vardef);
        if (found == classes.end()) raise_internal_error(200611033);
        // The name before this has no fixed length, so each field is padded anew. From an aligned
        // start, the first field is at 8, its class index at 12 and its name at 14; a two-letter
        // name ends at 17 and the next field starts at 20.
        pad_to_4(list);
        list.append(tai_const::create_32bit(field->fieldoffset));
        // Class numbers start at 1, so the fields of types TFoo, TBar and TFoo get 1, 2 and 1.
        list.append(tai_const::create_16bit(static_cast<uint16_t>(found - classes.begin() + 1)));
        append_short_string(list, field->real_name());
    }
    align_typed_4(list);
    list.append(new tai_label(class_table));
    // A 16-bit count, padding, then one VMT pointer per class, in the order the field entries
    // number them.
    list.append(tai_const::create_16bit(static_cast<uint16_t>(classes.size())));
    pad_to_4(list);
    for (tobjectdef* fieldclass : classes)
        append_pointer_to(list, fieldclass->vmt_mangled_name());
    return table;
}

// ---------------------------------------------------------------------------------------------
// Message tables

TAsmSymbol* TVMTWriter::write_int_message_table() {
    // Ordered by number as signed 32-bit values; the first method of a number wins.
    std::map<int32_t, tprocdef*> messages;
    for (tprocdef* pd : own_routines(_class)) {
        if (!pd->procoptions.contains(po_msgint)) continue;
        // `emplace` leaves an existing entry alone, so the later method is reported at its own
        // position and gets no entry. For the numbers 5, -1 and 5 the table holds -1 and 5.
        if (!messages.emplace(pd->messageinf_i, pd).second)
            emit_message_at1(pd->fileinfo, msgid::parser_e_duplicatemessagelabel,
                             std::to_string(pd->messageinf_i));
    }
    TAsmList& list = asm_list(al_globals);
    align_typed_4(list);
    TAsmLabel* table = place_new_label(list);
    // The count is taken from the map, not from the routines, so it leaves out duplicates. Number
    // and routine pointer follow for each entry.
    list.append(tai_const::create_32bit(static_cast<int32_t>(messages.size())));
    for (const auto& [number, pd] : messages) {
        list.append(tai_const::create_32bit(number));
        append_pointer_to(list, routine_target(pd));
    }
    return table;
}

TAsmSymbol* TVMTWriter::write_string_message_table() {
    // std::string compares bytes as unsigned characters, a prefix first.
    std::map<std::string, tprocdef*> messages;
    // Collects the methods as the integer table does, with the message text as key.
    for (tprocdef* pd : own_routines(_class)) {
        if (!pd->procoptions.contains(po_msgstr)) continue;
        if (!messages.emplace(pd->messageinf_str, pd).second)
            emit_message_at1(pd->fileinfo, msgid::parser_e_duplicatemessagelabel,
                             pd->messageinf_str);
    }
    TAsmList& list = asm_list(al_globals);
    std::vector<TAsmLabel*> labels;
    // The texts are written before the table, because both go into the same list and the table
    // must stay in one piece.
    for (const auto& [text, pd] : messages) {
        align_typed_4(list);
        labels.push_back(place_new_label(list));
        append_short_string(list, text);
    }
    align_typed_4(list);
    TAsmLabel* table = place_new_label(list);
    list.append(tai_const::create_32bit(static_cast<int32_t>(messages.size())));
    // Both loops run over the same unchanged map, so the labels come in the order of the entries
    // and a counter is enough to pair them.
    size_t i = 0;
    for (const auto& [text, pd] : messages) {
        append_pointer(list, labels[i++]);
        append_pointer_to(list, routine_target(pd));
    }
    return table;
}

// ---------------------------------------------------------------------------------------------
// The VMT

void TVMTWriter::write_virtual_methods(TAsmList& list) {
    // The list holds the slots in table order, and a class without one gets no slots.
    if (_class->vmt_entries) {
        TFPObjectList& entries = *_class->vmt_entries;
        for (int32_t i = 0; i < entries.count(); ++i) {
            auto* pd = static_cast<tprocdef*>(entries.get(i));
            // A routine that isn't virtual must not take up a slot.
            if (!pd->procoptions.contains(po_virtualmethod)) raise_internal_error(200611082);
            // The number stored in the routine has to equal its position here. If they differed,
            // code that uses the number would reach another method.
            if (pd->extnumber != i) raise_internal_error(200611083);
            append_pointer_to(list, routine_target(pd));
        }
    }
    // The list is dropped once written, so a second call for the same class would write no slots.
    _class->vmt_entries.reset();
}

void TVMTWriter::write_vmt() {
    const bool is_class = _class->objecttype == odt_class;
    // A table that doesn't apply keeps its nil here and becomes a 0 in the VMT, so the fields
    // after it stay at their offsets.
    TAsmSymbol* classname_label = nullptr;
    TAsmSymbol* interface_table = nullptr;
    TAsmSymbol* method_table = nullptr;
    TAsmSymbol* field_table = nullptr;
    TAsmSymbol* int_messages = nullptr;
    TAsmSymbol* string_messages = nullptr;
    TAsmList& list = asm_list(al_globals);
    const int32_t align = typed_const_alignment_for_size(4);
    if (is_class) {
        // The label is made first because the section is named after it; it is placed after the
        // interface, method and field tables, directly before the class name.
        TAsmLabel* label = current_asmdata->new_data_label();
        classname_label = label;
        maybe_new_object_piece(list);
        new_section(list, sec_rodata, label->name(), align);
        // The tables are written before the VMT is begun. They share its list, so writing one
        // later would put its data in the middle of the VMT.
        if (_class->implemented_interfaces && _class->implemented_interfaces->count() > 0)
            interface_table = write_interface_table();
        method_table = write_published_methods();
        field_table = write_published_fields();
        list.append(new tai_label(label));
        append_short_string(list, _class->objrealname);
        if (_class->objectoptions.contains(oo_has_msgstr))
            string_messages = write_string_message_table();
        if (_class->objectoptions.contains(oo_has_msgint)) int_messages = write_int_message_table();
    }
    // Only classes and objects have a VMT of this layout.
    if (!is_class && _class->objecttype != odt_object) return;
    const std::string vmt_name = _class->vmt_mangled_name();
    maybe_new_object_piece(list);
    new_section(list, sec_rodata, vmt_name, align);
    list.append(tai_symbol::create_global_by_name(vmt_name, AT_DATA, 0));
    // The size of an instance's data, followed by its negation: 12 is stored as 12 and -12.
    const int32_t size = _class->member_table->data_size;
    list.append(tai_const::create_32bit(size));
    // The run-time library checks the pair to tell a VMT from other data; wrapping keeps the
    // negation of the largest sizes defined.
    list.append(tai_const::create_32bit(static_cast<int32_t>(0u - static_cast<uint32_t>(size))));
    // An ancestor without a VMT has no symbol to point at, so the field is 0 for it just as for a
    // type without an ancestor.
    tobjectdef* parent = _class->childof;
    if (parent && parent->objectoptions.contains(oo_has_vmt))
        append_pointer_to(list, parent->vmt_mangled_name());
    else
        append_pointer(list, nullptr);
    // These nine pointers exist for classes alone. With the three values before them the virtual
    // methods start at 3 * 4 = 12 in an object and at 12 * 4 = 48 in a class, so slot 2 of a class
    // is at 56. Their order is fixed by what the run-time library reads; adding or moving one
    // shifts the slots.
    if (is_class) {
        append_pointer(list, classname_label);
        append_pointer(list, int_messages);
        append_pointer(list, method_table);
        append_pointer(list, field_table);
        append_pointer(list, _class->objectoptions.contains(oo_can_have_published)
                                 ? rtti_writer.rtti_label(_class, fullrtti)
                                 : nullptr);
        // Points at initialisation data only when some field needs it; otherwise 0.
        append_pointer(list,
                       _class->fields_need_init() ? rtti_writer.rtti_label(_class, initrtti) : nullptr);
        // Nothing is stored here, but the place must be kept for the two pointers after it.
        append_pointer(list, nullptr);
        append_pointer(list, interface_table);
        append_pointer(list, string_messages);
    }
    // Comes after the fixed part and empties the class's list of entries, so whatever needs those
    // entries has to run before write_vmt.
    write_virtual_methods(list);
    // A zero ends the list of slots, as no count of them is written.
    list.append(tai_const::create_32bit(0));
    append_symbol_end(list, vmt_name);
}

} // namespace kqc
