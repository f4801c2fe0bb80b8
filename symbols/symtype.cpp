// Symbol and definition bases, property access paths, deref records and the typed KQU I/O.
#include "symbols/symtype.h"

#include <array>
#include <unordered_map>
#include <utility>

#include "infra/runerror.h"
#include "infra/verbose.h"
#include "parser/scanner.h"
#include "symbols/derefrecord.h"
#include "symbols/fmodule.h"

namespace kqc {

// Gives symbols and definitions their shared base behaviour and lets references between them
// survive in KQU files. On writing, `tderef::build` turns a pointer into a short record of ids in
// the current module's deref data and keeps its offset; `put_deref` stores that offset. On
// reading, `get_deref` fetches the offset and `resolve` looks the ids up in the module lists, so
// those lists must be filled first. Property access paths take the same two steps node by node.
// Both directions depend on `current_module`, and a new symbol copies `current_symbol_visibility`
// as it is constructed.
tsymoptions current_symbol_visibility = {sp_public};

// Does not return even when the diagnostics set-up lets the message pass, because the throw
// follows it; `unit_file_read_error` returns nil in that case.
void kqu_corrupt() {
    emit_message(msgid::unit_f_errorreadingkqufile);
    throw ECompilerAbort();
}

namespace {

/// Fatal 10014: KQU data names something that does not exist. The message aborts; the
/// return covers a diagnostics set-up that does not stop.
TObject* unit_file_read_error() {
    emit_message(msgid::unit_f_errorreadingkqufile);
    return nullptr;
}

// Dereferences `table` without a test, so callers check for nil first, as `is_accessible` does
// with `u`.
bool is_unit_level(const TSymtable* table) {
    return table->table_type == globalsymtable || table->table_type == staticsymtable;
}

/// The entry `id` of a module list, checked: unit files are outside input.
TObject* checked_entry(const TFPObjectList* list, int32_t id) {
    // An id written as 0xFFFFFFFF arrives here as -1 and is refused by the lower bound. An id
    // equal to the count is already one too many.
    if (!list || id < 0 || id >= list->count()) return unit_file_read_error();
    TObject* entry = list->get(id);
    return entry ? entry : unit_file_read_error();
}

// Most significant byte first, the mirror of `write_be`: the bytes 00 00 01 2C give 300. `n` may
// be at most 4, or high bytes are shifted out.
uint32_t read_be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Fills from the last byte backwards, so a value too wide for `n` bytes loses its high part. With
// `n` 0 nothing is written, which the nil item relies on.
void write_be(uint8_t* p, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

// Nodes of these kinds carry a symbol; those of `is_type_node`, and `sl_vec`, carry a definition.
// Building, resolving, writing and reading a path all branch on this split, so a new node kind has
// to be placed in one of the groups or it ends in an internal error.
bool is_sym_node(tsltype k) {
    return k == sl_load || k == sl_call || k == sl_subscript;
}
bool is_type_node(tsltype k) {
    return k == sl_typeconv || k == sl_absolutetype;
}

/// Width code of a compact position value: 0..3 for 1..4 bytes.
uint8_t pos_width_code(int64_t v) {
    if (v <= 0xFF) return 0;
    if (v <= 0xFFFF) return 1;
    if (v <= 0xFFFFFF) return 2;
    return 3;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// tderef

namespace {

// When set, `tderef::build` adds its targets to this list and writes no records. Only
// `tderef_recording` changes it.
tderef_targets* deref_recording = nullptr;

// Reduces a target to plain numbers: module id, entry id, and kind 0 for nil, 1 for a symbol, 2
// for a definition. As no pointer is kept, the result stays usable after the target has been
// freed.
tderef_target deref_target_of(const TObject* target) {
    if (!target) return {-1, 0, 0};
    const auto* sym = dynamic_cast<const tsym*>(target);
    const auto* def = sym ? nullptr : dynamic_cast<const TDefEntry*>(target);
    if (!sym && !def) raise_internal_error(200212277);
    // A field or local has no unit of its own, so the search climbs from its owning table to the
    // unit's table. A target without an owner ends there in internal error 200602034.
    TSymtable* unit_table = find_unit_symtable(sym ? sym->owner : def->owner);
    // -1 stands for the module being compiled; its records then need no unit item.
    const int32_t module_id = unit_table->is_current_unit() ? -1 : unit_table->module_id;
    if (sym) return {module_id, static_cast<int32_t>(sym->symid), 1};
    return {module_id, static_cast<int32_t>(def->defid), 2};
}

/// Appends the record of `t` to the current module's deref data; its offset.
int32_t write_deref_record(const tderef_target& t) {
    std::array<uint8_t, 1 + deref_max_items> rec{};
    int n = 0;
    auto item = [&](tdereftype code, uint32_t operand, int width) {
        // Byte 0 of `rec` is kept free for the length, so item bytes start at index 1 and `n`
        // counts only them.
        rec[1 + n++] = code;
        write_be(&rec[1 + n], operand, width);
        n += width;
    };
    if (t.kind == 0) {
        item(deref_nil, 0, 0);
    } else {
        // The unit item has to precede the id, because `resolve` switches modules when it meets
        // one. Symbol 300 of the current module becomes length 5, the symbol code and 00 00 01 2C.
        // In another unit, three bytes for the unit come first and the length is 8, the longest
        // record.
        if (t.module_id >= 0)
            item(deref_unit, current_module->deref_index_of_unit(t.module_id) & 0xFFFF, 2);
        item(t.kind == 1 ? deref_symid : deref_defid, static_cast<uint32_t>(t.id), 4);
    }
    rec[0] = static_cast<uint8_t>(n);
    tdynamicarray& data = *current_module->deref_data;
    // The seek to the end matters because `resolve` moves the position of the same array. The
    // offset taken here is what `dataidx` keeps.
    const int32_t at = data.size();
    data.seek(at);
    data.write(rec.data(), 1 + n);
    return at;
}

} // namespace

void tderef::build(const TObject* target) {
    const tderef_target t = deref_target_of(target);
    // While recording, `dataidx` stays as it was and the deref data does not grow; the records
    // appear only when the targets are replayed.
    if (deref_recording) {
        deref_recording->push_back(t);
        return;
    }
    dataidx = write_deref_record(t);
}

// Recordings may nest: the previous target list is saved here and put back by the destructor.
// `targets` must outlive this object, since only its address is kept.
tderef_recording::tderef_recording(tderef_targets& targets) : saved_(deref_recording) {
    deref_recording = &targets;
}

tderef_recording::~tderef_recording() {
    deref_recording = saved_;
}

namespace {

/// Kept per routine until its unit's file is written or the routine is freed.
std::unordered_map<const tprocdef*, tderef_targets>& freed_local_derefs() {
    static std::unordered_map<const tprocdef*, tderef_targets> kept;
    return kept;
}

} // namespace

// A second call for the same routine replaces the earlier list. The map is keyed by the routine's
// address, so an entry must be forgotten before that address can belong to another routine.
void keep_freed_local_derefs(const tprocdef* pd, tderef_targets targets) {
    targets.shrink_to_fit();
    freed_local_derefs()[pd] = std::move(targets);
}

bool replay_freed_local_derefs(const tprocdef* pd) {
    auto& kept = freed_local_derefs();
    if (kept.empty()) return false;
    const auto it = kept.find(pd);
    if (it == kept.end()) return false;
    // Records are appended in the order in which they were recorded, and unit indexes are looked
    // up only now, against the current module. The entry stays in the map until
    // `forget_freed_local_derefs` removes it.
    for (const tderef_target& t : it->second)
        write_deref_record(t);
    return true;
}

void forget_freed_local_derefs(const tprocdef* pd) {
    auto& kept = freed_local_derefs();
    if (!kept.empty()) kept.erase(pd);
}

// Reads the record at `dataidx` in the current module's deref data and follows its items from left
// to right. A malformed record is an internal error, while a unit or id that does not exist is
// reported as a read error of the unit file.
TObject* tderef::resolve() const {
    // A negative offset means that no record belongs to this deref; a nil target has a real record
    // of its own.
    if (dataidx < 0) raise_internal_error(200306067);
    if (!current_module || !current_module->deref_data ||
        dataidx >= current_module->deref_data->size())
        raise_internal_error(200310221);
    tdynamicarray& data = *current_module->deref_data;
    data.seek(dataidx);
    uint8_t n = 0;
    if (data.read(&n, 1) != 1) raise_internal_error(200310221);
    // A record holds one to eight item bytes; anything else is not a record.
    std::array<uint8_t, deref_max_items> items{};
    if (n < 1 || n > deref_max_items || data.read(items.data(), n) != n)
        raise_internal_error(200310222);

    // Without a unit item the ids refer to the current module, matching the -1 that
    // `deref_target_of` gives.
    tmodule* module = current_module;
    TObject* result = nullptr;
    int i = 0;
    auto operand = [&](int width) {
        // Checked before reading, so a truncated operand cannot run past the bytes the record
        // declared: a symbol code followed by only two bytes stops here.
        if (i + width > n) raise_internal_error(200310222);
        uint32_t v = read_be(&items[i], width);
        i += width;
        return v;
    };
    while (i < n) {
        const uint8_t code = items[i++];
        switch (code) {
        case deref_nil:
            // Nil must be the only item; combined with a unit or an id it would be ambiguous.
            if (n != 1) raise_internal_error(200306232);
            result = nullptr;
            break;
        case deref_unit:
            // The index is looked up in the current module's own unit numbering, not in that of a
            // module selected earlier in the record.
            module = current_module->unit_of_deref_index(static_cast<int32_t>(operand(2)));
            if (!module) return unit_file_read_error();
            break;
        case deref_symid:
            result = checked_entry(&module->sym_list, static_cast<int32_t>(operand(4)));
            break;
        case deref_defid:
            result = checked_entry(&module->def_list, static_cast<int32_t>(operand(4)));
            break;
        default: raise_internal_error(200212277);
        }
    }
    return result;
}

namespace {
/// The resolved target as a T; a target of the other kind is a corrupt unit file.
template <class T> T* resolve_as(const tderef& d) {
    TObject* target = d.resolve();
    // A nil target is a valid result and must be told apart from a failed cast, which is an error.
    if (!target) return nullptr;
    auto* t = dynamic_cast<T*>(target);
    return t ? t : static_cast<T*>(unit_file_read_error());
}
} // namespace

tsym* tderef::resolve_sym() const {
    return resolve_as<tsym>(*this);
}

tdef* tderef::resolve_def() const {
    return resolve_as<tdef>(*this);
}

// ---------------------------------------------------------------------------------------------
// tsym

tsym::tsym(tsymtyp sym_typ, const std::string& sym_name)
    : fileinfo(token_filepos), symoptions(current_symbol_visibility) {
    set_real_name(sym_name);
    typ = sym_typ;
}

std::string tsym::mangled_name() {
    // The base symbol has no mangled name, so asking for one is an internal error.
    raise_internal_error(200204171);
}

bool tsym::is_accessible(tdef* current_class, tdef* context_class) {
    // Most symbols carry no visibility limit at all.
    constexpr tsymoptions limits = {sp_private, sp_strictprivate, sp_strictprotected, sp_protected};
    if ((symoptions * limits).empty()) return true;
    // D declares the member, U declares D.
    TDefEntry* declaring = owner ? owner->def_owner : nullptr;
    // Looked at only for protected members: most lookups never pay for the cast.
    const auto d = [declaring] { return dynamic_cast<const tdef*>(declaring); };
    TSymtable* u = declaring ? declaring->owner : nullptr;

    // Private members are visible only inside the declaring unit.
    if (symoptions.contains(sp_private) && declaring && u && is_unit_level(u) &&
        !u->is_current_unit())
        return false;
    // Strict private wants the declaring type itself as context, so even a descendant is refused.
    // Code outside any class has no `current_class` and is refused too.
    if (symoptions.contains(sp_strictprivate))
        return current_class != nullptr && context_class == declaring;
    // Strict protected also admits descendants of the declaring type, but being in the same unit
    // does not help.
    if (symoptions.contains(sp_strictprotected))
        return context_class != nullptr && context_class->is_related(d());
    // Private members seen from their own unit end here and are accessible, as the unit test above
    // has already refused the other units.
    if (!symoptions.contains(sp_protected) || !declaring) return true;
    if (!u || !is_unit_level(u) || u->is_current_unit()) return true;
    // From another unit, a protected member needs a current class that is declared at unit level
    // in the current unit and is related to the declaring type. A class local to a routine is
    // refused because its owner is not a unit table.
    return current_class != nullptr && current_class->owner != nullptr &&
           is_unit_level(current_class->owner) && current_class->owner->is_current_unit() &&
           current_class->is_related(d());
}

void tsym::change_owner(TSymtable* table) {
    TFPHashObjectList* old_list = TFPHashObject::owner();
    // The key is copied before the symbol leaves its list, since it can differ from the real name:
    // a reported duplicate is filed under "dup", a number and its key. Deriving it again from the
    // real name would undo that renaming.
    const std::string key = old_list ? name() : symbol_key(real_name());
    // Leave the old list so that only the new table frees the symbol.
    if (old_list) old_list->extract(this);
    move_to_owner_renamed(table->sym_list.get(), key);
    owner = table;
}

// ---------------------------------------------------------------------------------------------
// tdef

tdef::tdef(tdeftyp def_typ) {
    typ = def_typ;
}

// The base definition has nothing to build. This and the other members here that end in
// `abstract_error` need an implementation in the concrete definition kind before they may be
// called.
void tdef::build_deref() {
    abstract_error();
}
void tdef::build_deref_impl() {
    abstract_error();
}
void tdef::resolve_deref() {
    abstract_error();
}
void tdef::resolve_deref_impl() {
    abstract_error();
}
std::string tdef::type_description() {
    return "<unknown type>";
}
std::string tdef::para_type_description() {
    return "<unknown type>";
}
std::string tdef::rtti_mangled_name(trttitype /*rt*/) {
    abstract_error();
}
int32_t tdef::size() {
    abstract_error();
}
int64_t tdef::packed_bit_size() {
    // Widened before multiplying: 300000000 bytes are 2400000000 bits, which no longer fit in 32
    // bits.
    return int64_t{size()} * 8;
}
int32_t tdef::alignment() {
    abstract_error();
}
int32_t tdef::variant_type_code() {
    abstract_error();
}
tdef* tdef::parent_def() {
    return nullptr;
}
TSymtable* tdef::get_symtable(tgeTSymtable /*kind*/) {
    return nullptr;
}
bool tdef::is_publishable() {
    abstract_error();
}
bool tdef::needs_init_table() {
    abstract_error();
}
// A definition kind without ancestry is related to nothing, not even itself, so the protected
// tests in `is_accessible` refuse it.
bool tdef::is_related(const tdef* /*other*/) {
    return false;
}

std::string tdef::type_name() {
    // Routine and procedural variable types are described in full even when they have a type
    // symbol. Other types use the declared name, unless it starts with `$`, in which case the
    // description is used as well.
    if (typesym && typ != procdef && typ != procvardef) {
        const std::string& declared = typesym->real_name();
        if (declared.empty() || declared[0] != '$') return declared;
    }
    return type_description();
}

std::string tdef::para_type_name() {
    if (!typesym) return para_type_description();
    // A filed symbol already has its key, including any renaming; one that is in no list gets the
    // key computed from its real name.
    return typesym->TFPHashObject::owner() ? typesym->name() : symbol_key(typesym->real_name());
}

void tdef::change_owner(TSymtable* table) {
    // Leave the old list so that only the new table frees the definition.
    if (owner && owner->def_list) owner->def_list->extract(this);
    // Set only after the extraction above, which finds the old list through `owner`.
    owner = table;
    table->def_list->add(this);
}

// Climbs from records, objects, locals and parameters through the definition that owns each table
// to that definition's own table. For a field of a record type declared inside a routine the path
// is record table, local table, unit table. A missing link on the way is internal error 200602034.
TSymtable* find_unit_symtable(TSymtable* table) {
    for (;;) {
        if (!table) raise_internal_error(200602034);
        switch (table->table_type) {
        case globalsymtable:
        case staticsymtable:
        case exportedmacrosymtable:
        case localmacrosymtable: return table;
        case ObjectSymtable:
        case recordsymtable:
        case localsymtable:
        case parasymtable: table = table->def_owner ? table->def_owner->owner : nullptr; break;
        case abstracTSymtable:
        case withsymtable:
        // These tables are not part of the ownership chain, so a symbol or definition should never
        // lead to one.
        case stt_excepTSymtable: raise_internal_error(200602035);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// tpropaccesslist

tpropaccesslist::~tpropaccesslist() {
    clear();
}

// Frees the nodes but not the symbols and definitions they point to, which the list does not own.
// `first` and `last` both end as nil, so the list can be filled again or cleared twice.
void tpropaccesslist::clear() {
    while (first) {
        tpropaccessnode* node = first;
        first = node->next;
        delete node;
    }
    last = nullptr;
    procdef = nullptr;
}

tpropaccessnode* tpropaccesslist::append(tsltype sltype) {
    auto* node = new tpropaccessnode;
    node->sltype = sltype;
    if (last)
        last->next = node;
    else
        first = node;
    last = node;
    return node;
}

void tpropaccesslist::add_sym(tsltype sltype, tsym* sym) {
    append(sltype)->sym = sym;
}
void tpropaccesslist::add_type(tsltype sltype, tdef* def) {
    append(sltype)->def = def;
}
void tpropaccesslist::add_const(tsltype sltype, tdef* valuedef, int64_t value) {
    tpropaccessnode* node = append(sltype);
    node->def = valuedef;
    node->value = value;
}
void tpropaccesslist::add_sym_deref(tsltype sltype, const tderef& deref) {
    append(sltype)->deref = deref;
}
void tpropaccesslist::add_type_deref(tsltype sltype, const tderef& deref) {
    append(sltype)->deref = deref;
}
void tpropaccesslist::add_const_deref(tsltype sltype, const tderef& deref, int64_t value) {
    tpropaccessnode* node = append(sltype);
    node->deref = deref;
    node->value = value;
}

void tpropaccesslist::build_deref() {
    // Built even when `procdef` is nil, which yields a nil record, so `resolve` has an offset to
    // read in either case.
    procdef_deref.build(procdef);
    for (tpropaccessnode* node = first; node; node = node->next) {
        if (is_sym_node(node->sltype))
            node->deref.build(node->sym);
        else if (is_type_node(node->sltype) || node->sltype == sl_vec)
            node->deref.build(node->def);
        else
            raise_internal_error(200110205);
    }
}

// Needs the derefs loaded by `get_prop_access_list` and branches exactly as `build_deref` does, so
// each node gets back the pointer its kind uses.
void tpropaccesslist::resolve() {
    procdef = procdef_deref.resolve_def();
    for (tpropaccessnode* node = first; node; node = node->next) {
        if (is_sym_node(node->sltype))
            node->sym = node->deref.resolve_sym();
        else if (is_type_node(node->sltype) || node->sltype == sl_vec)
            node->def = node->deref.resolve_def();
        else
            raise_internal_error(200110205);
    }
}

// ---------------------------------------------------------------------------------------------
// Tcompilerkqufile

void Tcompilerkqufile::check_read_error() {
    if (error) emit_message(msgid::unit_f_errorreadingkqufile);
}

void Tcompilerkqufile::put_pos_info(const tfileposinfo& pos) {
    // Source positions stay out of the checksum, so moving a declaration to another line does not
    // change it. The saved setting is restored because the caller may already have switched it
    // off.
    const bool saved_crc = do_crc;
    do_crc = false;
    const uint8_t file_code = pos_width_code(pos.fileindex);
    const uint8_t line_code = pos_width_code(pos.line);
    const uint8_t column_code = pos_width_code(pos.column);
    put_byte(static_cast<uint8_t>(file_code | line_code << 2 | column_code << 4));
    auto put_value = [this](uint32_t v, uint8_t code) {
        switch (code) {
        case 0: put_byte(static_cast<uint8_t>(v)); break;
        case 1: put_word(static_cast<uint16_t>(v)); break;
        case 2:
            put_byte(static_cast<uint8_t>(v >> 16));
            put_word(static_cast<uint16_t>(v));
            break;
        default: put_longint(static_cast<int32_t>(v)); break;
        }
    };
    put_value(pos.fileindex, file_code);
    put_value(static_cast<uint32_t>(pos.line), line_code);
    put_value(pos.column, column_code);
    do_crc = saved_crc;
}

tfileposinfo Tcompilerkqufile::get_pos_info() {
    const uint8_t flags = get_byte();
    // `wide` says whether the 3-byte form keeps its high byte (only the line does).
    auto get_value = [this](uint8_t code, bool wide) -> uint32_t {
        switch (code & 3) {
        case 0: return get_byte();
        case 1: return get_word();
        case 2: {
            const uint32_t high = get_byte();
            const uint32_t low = get_word();
            return wide ? high << 16 | low : low;
        }
        default: return static_cast<uint32_t>(get_longint());
        }
    };
    tfileposinfo pos;
    pos.fileindex = static_cast<uint16_t>(get_value(flags, false));
    // The shift leaves the column bits above the line's code; the mask in `get_value` drops them.
    pos.line = static_cast<int32_t>(get_value(flags >> 2, true));
    pos.column = static_cast<uint16_t>(get_value(flags >> 4, false));
    // The module index is not in the file; it comes from the module that is current while reading.
    pos.moduleindex = current_module ? current_module->unit_index : 0;
    return pos;
}

void Tcompilerkqufile::put_deref(const tderef& deref) {
    // Deref offsets follow the order of writing: they must not move the checksums.
    const bool saved_crc = do_crc;
    do_crc = false;
    put_longint(deref.dataidx);
    do_crc = saved_crc;
}

tderef Tcompilerkqufile::get_deref() {
    tderef d;
    d.dataidx = get_longint();
    return d;
}

void Tcompilerkqufile::put_guid(const tguid& guid) {
    // The record's raw 16 bytes, in the little-endian order of its fields.
    std::array<uint8_t, 16> raw{};
    // Written out byte by byte so that the file does not depend on the host's byte order: a `D1`
    // of 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        raw[i] = static_cast<uint8_t>(guid.D1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        raw[4 + i] = static_cast<uint8_t>(guid.D2 >> (8 * i));
        raw[6 + i] = static_cast<uint8_t>(guid.D3 >> (8 * i));
    }
    for (int i = 0; i < 8; ++i)
        raw[8 + i] = guid.D4[i];
    put_data(raw.data(), 16);
}

tguid Tcompilerkqufile::get_guid() {
    std::array<uint8_t, 16> raw{};
    get_data(raw.data(), 16);
    tguid guid;
    // Runs from byte 3 down to byte 0, so the byte stored last ends up as the most significant
    // one.
    for (int i = 3; i >= 0; --i)
        guid.D1 = guid.D1 << 8 | raw[i];
    guid.D2 = static_cast<uint16_t>(raw[4] | raw[5] << 8);
    guid.D3 = static_cast<uint16_t>(raw[6] | raw[7] << 8);
    for (int i = 0; i < 8; ++i)
        guid.D4[i] = raw[8 + i];
    return guid;
}

void Tcompilerkqufile::put_const_int(int64_t value) {
    put_int64(value);
}
int64_t Tcompilerkqufile::get_const_int() {
    return get_int64();
}
void Tcompilerkqufile::put_ptr_uint(uint32_t value) {
    put_pointer(value);
}
uint32_t Tcompilerkqufile::get_ptr_uint() {
    return get_pointer();
}
void Tcompilerkqufile::put_asm_symbol(const TAsmSymbol* /*sym*/) {
    put_longint(0);
}
TAsmSymbol* Tcompilerkqufile::get_asm_symbol() {
    // The value is dropped, but it has to be read to keep the following entries in step with what
    // `put_asm_symbol` wrote.
    get_longint();
    return nullptr;
}

// Writes only the deref offsets, so `build_deref` must have run on the list before.
void Tcompilerkqufile::put_prop_access_list(const tpropaccesslist& list) {
    put_deref(list.procdef_deref);
    for (const tpropaccessnode* node = list.first; node; node = node->next) {
        if (!is_sym_node(node->sltype) && !is_type_node(node->sltype) && node->sltype != sl_vec)
            raise_internal_error(200110205);
        put_byte(node->sltype);
        // The file keeps only the low 32 bits of an index value.
        if (node->sltype == sl_vec) put_longint(static_cast<int32_t>(node->value));
        put_deref(node->deref);
    }
    // A zero in place of a node kind ends the list, so no kind that is written may have the value
    // 0.
    put_byte(0);
}

std::unique_ptr<tpropaccesslist> Tcompilerkqufile::get_prop_access_list() {
    auto list = std::make_unique<tpropaccesslist>();
    list->procdef_deref = get_deref();
    // A short entry reads as 0 and ends the loop with the file's error flag set.
    for (uint8_t kind = get_byte(); kind != 0; kind = get_byte()) {
        const auto sltype = static_cast<tsltype>(kind);
        if (is_sym_node(sltype)) {
            list->add_sym_deref(sltype, get_deref());
        } else if (sltype == sl_vec) {
            // Read into a variable first, because the order in which function arguments are
            // evaluated is not fixed and the value precedes the deref in the file. The sign is
            // kept: a stored -1 is -1 again in 64 bits.
            const int64_t value = get_longint();
            list->add_const_deref(sltype, get_deref(), value);
        } else if (is_type_node(sltype)) {
            list->add_type_deref(sltype, get_deref());
        } else {
            raise_internal_error(200110204);
        }
    }
    // The nodes hold only derefs at this point; their symbols and definitions are set by
    // `tpropaccesslist::resolve`.
    return list;
}

} // namespace kqc
