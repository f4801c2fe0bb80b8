// The symbol classes: construction, KQU entries, deref passes, overload search over routine
// symbols, enumeration order, register eligibility and assembler names of variables.
#include "symbols/symsym.h"

#include <cstring>

#include "asmout/aasmdata.h"
#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/defcmp.h"
#include "symbols/fmodule.h"
#include "symbols/mangling.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"

namespace kqc {

// Creates the compiler's symbol objects, saves them to and loads them from KQU entries, and
// answers questions about them: overload searches, register eligibility, assembler names. A
// constructor either makes a fresh symbol, which takes the next id in the current module's list,
// or reads an entry, which puts the symbol back at its stored id. Pointers to other symbols and
// types go through a file as derefs: build_deref fills these before write_to_file, and after
// loading resolve_deref turns them back into pointers. Each constructor that reads an entry must
// take the fields in the order write_to_file puts them, base class part first.
int32_t notification_counter = 0;

// Ids restart from zero here, so an id handed out before this call must not be used to remove a
// notification registered after it.
void symsym_init() {
    notification_counter = 0;
}

namespace {

/// Fatal 10016: an entry holds a kind no writer produces.
[[noreturn]] void kqu_invalid_entry(int32_t kind) {
    emit_message1(msgid::unit_f_invalidkqufileentry, std::to_string(kind));
    throw ECompilerAbort();
}

/// Writes `b` so that it enters no checksum: values the loader resets or recomputes.
void put_byte_without_crc(Tcompilerkqufile& file, uint8_t b) {
    bool saved = file.do_crc;
    file.do_crc = false;
    file.put_byte(b);
    file.do_crc = saved;
}

/// A length read back from a file, checked against what the file still holds of the entry (`unit`
/// bytes per element).
int32_t get_checked_length(Tcompilerkqufile& file, int32_t unit) {
    int32_t len = file.get_longint();
    if (len < 0 || len > file.entry_data_left() / unit) kqu_corrupt();
    return len;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// tstoredsym

tstoredsym::tstoredsym(tsymtyp typ, const std::string& name) : tsym(typ, name) {
    // The position in the module's list is the id, so the list and symid must stay in step.
    // Without a current module the symbol is not listed.
    if (current_module) symid = current_module->sym_list.add(this);
}

// Reads the common fields into a plain struct first, because the tsym base needs the name at
// construction, before any member could be read. The order is that of tstoredsym::write_to_file.
tstoredsym::header tstoredsym::read_header(Tcompilerkqufile& file) {
    header h;
    h.symid = file.get_longint();
    h.name = file.get_string();
    h.fileinfo = file.get_pos_info();
    h.symoptions = file.get_small_set();
    // Every symbol entry takes more than one byte, so no valid id reaches the file size; this
    // also keeps a corrupt id from growing the module's list without bound.
    if (file.error || h.symid < 0 || h.symid > file.file_size) kqu_corrupt();
    return h;
}

tstoredsym::tstoredsym(tsymtyp typ, Tcompilerkqufile& file) : tstoredsym(typ, read_header(file)) {}

// Puts the symbol at the index equal to its stored id instead of appending it, so references by id
// find it whatever order entries arrive in. An id of 7 in a list of 3 first grows the list to 8.
tstoredsym::tstoredsym(tsymtyp typ, const header& h) : tsym(typ, h.name) {
    symid = h.symid;
    fileinfo = h.fileinfo;
    symoptions.set_word(0, h.symoptions);
    if (current_module) {
        TFPObjectList& list = current_module->sym_list;
        if (symid >= list.count()) list.set_count(symid + 1);
        list.put(symid, this);
    }
}

// Writes only the common fields and leaves the entry open. The concrete class adds its own fields
// and then closes the entry with write_entry, which must come last and once.
void tstoredsym::write_to_file(Tcompilerkqufile& file) {
    file.put_longint(symid);
    file.put_string(real_name());
    file.put_pos_info(fileinfo);
    file.put_set32(symoptions);
}

// ---------------------------------------------------------------------------------------------
// ttypesym

ttypesym::ttypesym(const std::string& name, tdef* def) : tstoredsym(typesym, name), typedef_(def) {
    // The first type symbol made for a definition becomes the definition's own symbol; a later
    // alias finds typesym set and leaves it alone. The error definition is never tied to a name.
    if (def && def->typ != errordef && !def->typesym) def->typesym = this;
}

// Only the deref is known at this point; typedef_ gets its value in resolve_deref.
ttypesym::ttypesym(Tcompilerkqufile& file) : tstoredsym(typesym, file) {
    typedef_deref = file.get_deref();
}

void ttypesym::write_to_file(Tcompilerkqufile& file) {
    tstoredsym::write_to_file(file);
    file.put_deref(typedef_deref);
    file.write_entry(entry_typesym);
}

void ttypesym::build_deref() {
    typedef_deref.build(typedef_);
}

void ttypesym::resolve_deref() {
    typedef_ = resolve_deref_as<tdef>(typedef_deref);
}

// ---------------------------------------------------------------------------------------------
// tprocsym

tprocsym::tprocsym(const std::string& name) : tstoredsym(procsym, name) {
    symoptions = {sp_public};
}

// Keeps the overloads as unresolved derefs. procdef_list stays empty until resolve_deref, so
// searches on a freshly loaded symbol find nothing before that.
tprocsym::tprocsym(Tcompilerkqufile& file) : tstoredsym(procsym, file) {
    int32_t n = file.get_word();
    // Each deref takes four bytes: a count the entry cannot hold is corrupt.
    if (n > file.entry_data_left() / 4) kqu_corrupt();
    procdef_deref_list = std::make_unique<std::vector<tderef>>();
    for (int32_t i = 0; i < n; ++i)
        procdef_deref_list->push_back(file.get_deref());
}

tprocdef* tprocsym::get_procdef(int32_t index) const {
    return static_cast<tprocdef*>(procdef_list.get(index));
}

void tprocsym::add_procdef(tprocdef* pd) {
    procdef_list.add(pd);
}

// Writes the list made by build_deref, not procdef_list. Overloads added after build_deref are
// therefore missing from the entry, and a symbol on which it never ran is stored with a count of
// zero.
void tprocsym::write_to_file(Tcompilerkqufile& file) {
    tstoredsym::write_to_file(file);
    int32_t n = procdef_deref_list ? static_cast<int32_t>(procdef_deref_list->size()) : 0;
    file.put_word(static_cast<uint16_t>(n));
    for (int32_t i = 0; i < n; ++i)
        file.put_deref((*procdef_deref_list)[i]);
    file.write_entry(entry_procsym);
}

// Starts from a new list each time, so a second call does not store an overload twice. The test on
// the owner is what separates a symbol's own routines from those add_overloads_to brought in.
void tprocsym::build_deref() {
    // Inherited overloads belong to other tables and are not stored with this symbol.
    procdef_deref_list = std::make_unique<std::vector<tderef>>();
    for (int32_t i = 0; i < procdef_count(); ++i) {
        tprocdef* pd = get_procdef(i);
        if (pd->owner != owner) continue;
        tderef d;
        d.build(pd);
        procdef_deref_list->push_back(d);
    }
}

// Clears the list first, so a repeated call gives the same overloads instead of doubling them. The
// deref list must exist, either read from an entry or made by build_deref; a deref that yields
// null is dropped.
void tprocsym::resolve_deref() {
    procdef_list.clear();
    if (!procdef_deref_list) raise_internal_error(200611031);
    for (const tderef& d : *procdef_deref_list) {
        tprocdef* pd = resolve_deref_as<tprocdef>(d);
        if (pd) procdef_list.add(pd);
    }
}

// One accessible overload is enough to make the name accessible. Overloads owned by another table
// do not count, and a class argument that is no object type becomes null through the cast before
// it is passed on.
bool tprocsym::is_accessible(tdef* current_class, tdef* context_class) {
    auto* current = dynamic_cast<tobjectdef*>(current_class);
    auto* context = dynamic_cast<tobjectdef*>(context_class);
    for (int32_t i = 0; i < procdef_count(); ++i) {
        tprocdef* pd = get_procdef(i);
        if (pd->owner == owner && pd->is_accessible(current, context)) return true;
    }
    return false;
}

namespace {

/// The level passes: at least equal, or above incompatible when conversions are allowed.
bool level_passes(tequaltype eq, tcompare_paras_options options) {
    return eq >= te_equal || (options.contains(cpo_allowconvert) && eq > te_incompatible);
}

} // namespace

// Returns the first overload that passes, not the best one, so with cpo_allowconvert the order of
// the list can decide the result. A null retdef means the return type does not matter: it counts
// as te_exact and only the parameters are compared.
tprocdef* tprocsym::find_procdef_by_params(const TFPObjectList* paras, tdef* retdef,
                                           tcompare_paras_options options) {
    for (int32_t i = 0; i < procdef_count(); ++i) {
        tprocdef* pd = get_procdef(i);
        tequaltype eq =
            retdef ? types_compare_with_operators(retdef, pd->returndef, nothingn) : te_exact;
        if (!level_passes(eq, options)) continue;
        eq = parameter_lists_compare(paras, pd->paras.get(), cp_value_equal_const, options);
        if (level_passes(eq, options)) return pd;
    }
    return nullptr;
}

// Finds the routine that best fits a procedural variable; candidates below te_equal are ignored.
// One match at te_equal followed by one at te_exact gives the second, while two in a row at the
// same level give null. Null thus means either no match or no clear choice.
tprocdef* tprocsym::find_procdef_by_procvar(tprocvardef* pd) {
    tprocdef* best = nullptr;
    tequaltype besteq = te_incompatible;
    for (int32_t i = 0; i < procdef_count(); ++i) {
        tprocdef* candidate = get_procdef(i);
        tequaltype eq = procedure_to_procvar_compare(candidate, pd);
        if (eq < te_equal) continue;
        // A second match at the best level makes the choice ambiguous.
        if (best && eq == besteq) return nullptr;
        if (!best || eq > besteq) {
            best = candidate;
            besteq = eq;
        }
    }
    return best;
}

tprocdef* tprocsym::find_procdef_by_kind(tproctypeoption pt) {
    for (int32_t i = 0; i < procdef_count(); ++i)
        if (get_procdef(i)->proctypeoption == pt) return get_procdef(i);
    return nullptr;
}

// Looks for the operator that turns fromdef into todef: the result type must fit, then the first
// visible parameter is rated against fromdef. besteq is an output and is reset here, so it stays
// te_incompatible when null is returned. On a tie the earlier overload is kept.
tprocdef* tprocsym::find_assignment_operator(tdef* fromdef, tdef* todef, tequaltype& besteq) {
    tprocdef* best = nullptr;
    besteq = te_incompatible;
    for (int32_t i = 0; i < procdef_count(); ++i) {
        tprocdef* pd = get_procdef(i);
        if (!types_equal(todef, pd->returndef)) continue;
        // Types that compare equal may still be distinct when one is marked unique. The operator
        // is then accepted only if both pointers name the same definition.
        if (todef != pd->returndef && (todef->defoptions.contains(df_unique) ||
                                       pd->returndef->defoptions.contains(df_unique)))
            continue;
        // Hidden parameters can come before the declared one, so the search takes the first
        // parameter without vo_is_hidden_para. An operator that has none cannot take a source
        // value and is passed over.
        tparavarsym* source = nullptr;
        if (pd->paras) {
            for (int32_t j = 0; j < pd->paras->count() && !source; ++j) {
                auto* para = static_cast<tparavarsym*>(pd->paras->get(j));
                if (!para->varoptions.contains(vo_is_hidden_para)) source = para;
            }
        }
        if (!source) continue;
        tconverttype convtype;
        tprocdef* operatorpd = nullptr;
        tequaltype eq = types_compare(fromdef, source->vardef, nothingn, convtype, operatorpd, {});
        // A unique type matches its origin only by conversion.
        if (eq == te_exact && fromdef != source->vardef &&
            (fromdef->defoptions.contains(df_unique) ||
             source->vardef->defoptions.contains(df_unique)))
            eq = te_convert_l1;
        // Nothing can beat an exact match, so the search ends at the first one. The adjustment for
        // unique types has to come before this test, or such a type would be taken as exact.
        if (eq == te_exact) {
            besteq = te_exact;
            return pd;
        }
        if (eq > besteq) {
            besteq = eq;
            best = pd;
        }
    }
    return best;
}

// Copies into the other symbol the overloads whose parameters it does not have yet; return types
// are not compared. Each added routine is seen by the next search, so two routines here that match
// each other add only the first. The routines keep their owner, by which remove_foreign_procdefs
// recognises them later.
void tprocsym::add_overloads_to(tprocsym* other, tcompare_paras_options options) {
    for (int32_t i = 0; i < procdef_count(); ++i) {
        tprocdef* pd = get_procdef(i);
        if (!other->find_procdef_by_params(pd->paras.get(), nullptr, options))
            other->add_procdef(pd);
    }
}

// Undoes add_overloads_to. The loop runs from the end because deleting an item moves the later
// ones down, which would make a forward loop skip entries. Clearing the flag records that
// inherited overloads are no longer in the list.
void tprocsym::remove_foreign_procdefs() {
    for (int32_t i = procdef_count() - 1; i >= 0; --i)
        if (get_procdef(i)->owner != owner) procdef_list.delete_item(i);
    inherited_overloads_added = false;
}

// Handles routines of this table that were declared but got no body. Either way is_forward_decl is
// cleared, so a second call does not report the same routine again.
void tprocsym::check_forwards() {
    for (int32_t i = 0; i < procdef_count(); ++i) {
        tprocdef* pd = get_procdef(i);
        if (pd->owner != owner || !pd->is_forward_decl) continue;
        if (current_settings.mode_switches.contains(m_mac) && pd->is_interface_decl) {
            // Mac Pascal lets an interface routine without body stand for an external C one.
            pd->is_forward_decl = false;
            pd->set_mangled_name(target_info.c_prefix + real_name());
        } else {
            emit_message_at1(pd->fileinfo, msgid::sym_e_forwarddeclaration, pd->full_name(false));
            pd->is_forward_decl = false;
        }
    }
}

// Gives one hint per overload at its own declaration, leaving out skipdef. With a null skipdef all
// overloads are listed.
void tprocsym::report_other_overloads(tprocdef* skipdef) {
    for (int32_t i = 0; i < procdef_count(); ++i) {
        tprocdef* pd = get_procdef(i);
        if (pd != skipdef)
            emit_message_at1(pd->fileinfo, msgid::sym_h_founddeclaration, pd->full_name(false));
    }
}

// ---------------------------------------------------------------------------------------------
// tabstractvarsym

tabstractvarsym::tabstractvarsym(tsymtyp typ, const std::string& name, tvarspez spez, tdef* def,
                                 tvaroptions options)
    : tstoredsym(typ, name), varoptions(options), varspez(spez) {
    set_vardef(def);
}

// The use state is not part of this entry, so a loaded variable counts as read and written. A
// parameter replaces that value with the one it stores itself.
tabstractvarsym::tabstractvarsym(tsymtyp typ, Tcompilerkqufile& file) : tstoredsym(typ, file) {
    varstate = vs_readwritten;
    varspez = file.get_enum<tvarspez>(tvarspez_count);
    varregable = file.get_enum<tvarregable>(tvarregable_count);
    vardef_deref = file.get_deref();
    varoptions = file.get_set32<tvaroptions>();
}

tabstractvarsym::~tabstractvarsym() = default;

void tabstractvarsym::write_to_file(Tcompilerkqufile& file) {
    tstoredsym::write_to_file(file);
    file.put_byte(varspez);
    // The register eligibility follows from the type and the settings: it must not change the
    // unit's checksums.
    put_byte_without_crc(file, varregable);
    file.put_deref(vardef_deref);
    file.put_set32(varoptions);
}

void tabstractvarsym::build_deref() {
    vardef_deref.build(vardef);
}

// Resolving has to go through set_vardef to set the type, and that call may overwrite varregable
// as a side effect, hence the save before and the restore after.
void tabstractvarsym::resolve_deref() {
    // The stored eligibility wins over the one `set_vardef` derives under this run's settings.
    tvarregable saved = varregable;
    set_vardef(resolve_deref_as<tdef>(vardef_deref));
    varregable = saved;
}

// An array whose high bound lies below its low bound, such as 0 to -1, has size 0 here without
// asking the type. Dynamic arrays skip the bounds test and take the size of their type; a variable
// without a type has size 0.
int32_t tabstractvarsym::size() {
    if (!vardef) return 0;
    if (vardef->typ == arraydef) {
        // Open arrays and arrays of const (high bound -1) take no room of their own either.
        auto* arr = static_cast<tarraydef*>(vardef);
        if (!arr->is_dynamic() && arr->highrange < arr->lowrange) return 0;
    }
    return vardef->size();
}

// Only ordinal and enumeration types have a size in bits here, so the caller must check the type
// first; anything else, a missing type included, is an internal error.
int64_t tabstractvarsym::packed_bit_size() {
    if (!vardef || (vardef->typ != orddef && vardef->typ != enumdef))
        raise_internal_error(2006082010);
    return vardef->packed_bit_size();
}

// Sets the type and derives which kind of register could hold the variable. If the table rules
// registers out or the type fits neither kind, varregable is left as it was, not reset, and a null
// type also stops before any change.
void tabstractvarsym::set_vardef(tdef* def) {
    vardef = def;
    if (!def) return;
    // Locals, parameters and symbols that have no owner yet qualify. Variables of a static table
    // qualify only when position independent code is off, and those of other tables, such as the
    // global one, do not.
    bool may_use_register = !owner || owner->table_type == localsymtable ||
                            owner->table_type == parasymtable ||
                            (owner->table_type == staticsymtable &&
                             !current_settings.module_switches.contains(cs_create_pic));
    if (!may_use_register) return;
    if (def_is_int_regable(def))
        varregable = vr_intreg;
    else if (def_is_fpu_regable(def))
        varregable = vr_fpureg;
}

// Combines what set_vardef found with the state of the routine being compiled. Assembler blocks
// and exceptions in that routine rule out register variables altogether. With allowaddr false, a
// variable marked vr_addr is refused as well.
bool tabstractvarsym::is_regvar_candidate(bool allowaddr) {
    if (!current_settings.optimizer_switches.contains(cs_opt_regvar)) return false;
    if (current_procinfo && (current_procinfo->flags.contains(pi_has_assembler_block) ||
                             current_procinfo->flags.contains(pi_uses_exceptions)))
        return false;
    if (varoptions.contains(vo_has_local_copy)) return false;
    if (varregable == vr_none || (!allowaddr && varregable == vr_addr)) return false;
    // A record that has been written may have parts in memory: only an unwritten one qualifies.
    if (vardef && vardef->typ == recorddef && varregable != vr_addr)
        return varstate != vs_written && varstate != vs_readwritten;
    return true;
}

// The list is created at the first registration, so variables nobody watches carry none. The
// returned id is the only handle for remove_notification, and the caller has to keep it.
int32_t tabstractvarsym::add_notification(Tnotification_flags flags,
                                          const tnotification_callback& callback) {
    if (!notifications) notifications = std::make_unique<TLinkedList>();
    int32_t id = notification_counter++;
    notifications->append(new Tnotification(flags, callback, id));
    return id;
}

// The id must belong to a notification still registered on this variable. An unknown id, or one
// removed before, ends in an internal error instead of being ignored. The item is unlinked before
// it is deleted so that the list never points at freed memory.
void tabstractvarsym::remove_notification(int32_t id) {
    if (notifications) {
        for (TLinkedListItem* p = notifications->first(); p; p = p->next) {
            auto* n = static_cast<Tnotification*>(p);
            if (n->id != id) continue;
            notifications->remove(n);
            delete n;
            return;
        }
    }
    raise_internal_error(200212311);
}

// Calls the matching notifications in the order they were registered, since add_notification
// appends. The flag is a single event, tested against the set each notification asked for.
void tabstractvarsym::notify(Tnotification_flag flag) {
    if (!notifications) return;
    for (TLinkedListItem* p = notifications->first(); p;) {
        auto* n = static_cast<Tnotification*>(p);
        // Taken first: a callback may remove its own notification.
        p = p->next;
        if (n->flags.contains(flag)) n->callback(flag, this);
    }
}

// ---------------------------------------------------------------------------------------------
// tfieldvarsym

tfieldvarsym::tfieldvarsym(const std::string& name, tvarspez spez, tdef* def, tvaroptions options)
    : tabstractvarsym(fieldvarsym, name, spez, def, options) {}

tfieldvarsym::tfieldvarsym(Tcompilerkqufile& file) : tabstractvarsym(fieldvarsym, file) {
    // The offset is written as an unsigned value and cast back here. The two casts cancel out, so
    // an offset of -1 survives the trip through the file.
    fieldoffset = static_cast<int32_t>(file.get_ptr_uint());
}

void tfieldvarsym::write_to_file(Tcompilerkqufile& file) {
    tabstractvarsym::write_to_file(file);
    file.put_ptr_uint(static_cast<uint32_t>(fieldoffset));
    file.write_entry(entry_fieldvarsym);
}

// An ordinary field uses the name from tsym. For a static field in a table named TList, the lookup
// is for "tlist_" followed by the field's name, and the name of the symbol found is returned. That
// variable must already be declared, or the call ends in an internal error.
std::string tfieldvarsym::mangled_name() {
    if (!symoptions.contains(sp_static)) return tsym::mangled_name();
    // A static field lives in a static variable named after its table and itself.
    std::string table_name = owner && owner->name ? *owner->name : std::string();
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    lookup_symbol(lower_string(table_name) + "_" + name(), sym, table);
    if (!sym) raise_internal_error(200204171);
    return sym->mangled_name();
}

// ---------------------------------------------------------------------------------------------
// tabstractnormalvarsym

tabstractnormalvarsym::tabstractnormalvarsym(tsymtyp typ, const std::string& name, tvarspez spez,
                                             tdef* def, tvaroptions options)
    : tabstractvarsym(typ, name, spez, def, options) {}

tabstractnormalvarsym::tabstractnormalvarsym(tsymtyp typ, Tcompilerkqufile& file)
    : tabstractvarsym(typ, file) {
    // Placed after the fields of tabstractvarsym and before those of the concrete class, just
    // where write_to_file puts it. defaultconstsym itself is filled in by resolve_deref.
    defaultconstsym_deref = file.get_deref();
}

void tabstractnormalvarsym::write_to_file(Tcompilerkqufile& file) {
    tabstractvarsym::write_to_file(file);
    file.put_deref(defaultconstsym_deref);
}

void tabstractnormalvarsym::build_deref() {
    tabstractvarsym::build_deref();
    defaultconstsym_deref.build(defaultconstsym);
}

void tabstractnormalvarsym::resolve_deref() {
    tabstractvarsym::resolve_deref();
    defaultconstsym = resolve_deref_as<tsym>(defaultconstsym_deref);
}

// ---------------------------------------------------------------------------------------------
// tstaticvarsym

tstaticvarsym::tstaticvarsym(const std::string& name, tvarspez spez, tdef* def, tvaroptions options)
    : tabstractnormalvarsym(staticvarsym, name, spez, def, options) {}

tstaticvarsym* tstaticvarsym::create_dll(const std::string& name, tvarspez spez, tdef* def) {
    return new tstaticvarsym(name, spez, def, {vo_is_dll_var});
}

// Going through set_mangled_name also sets vo_has_mangledname, so the given name is stored with
// the symbol and survives loading.
tstaticvarsym* tstaticvarsym::create_with_mangled_name(const std::string& name,
                                                       const std::string& mangled, tvarspez spez,
                                                       tdef* def) {
    auto* sym = new tstaticvarsym(name, spez, def, {});
    sym->set_mangled_name(mangled);
    return sym;
}

tstaticvarsym::tstaticvarsym(Tcompilerkqufile& file) : tabstractnormalvarsym(staticvarsym, file) {
    // The name is present only when the option says so. varoptions was read by the base
    // constructor, which is why this test can already rely on it.
    if (varoptions.contains(vo_has_mangledname))
        mangledname_ = std::make_unique<std::string>(file.get_string());
}

void tstaticvarsym::write_to_file(Tcompilerkqufile& file) {
    tabstractnormalvarsym::write_to_file(file);
    // The option alone decides whether a string follows, because it is all the reader can see. If
    // it is set without a name, an empty string is written to keep the two in step.
    if (varoptions.contains(vo_has_mangledname))
        file.put_string(mangledname_ ? *mangledname_ : std::string());
    file.write_entry(entry_staticvarsym);
}

// Builds the name at first use and keeps it, so later calls agree even if what it was made from
// has changed. A name made here does not set vo_has_mangledname, so it is not stored and is
// derived again after loading.
std::string tstaticvarsym::mangled_name() {
    if (!mangledname_)
        mangledname_ = std::make_unique<std::string>(make_static_var_mangled_name(this));
    return *mangledname_;
}

void tstaticvarsym::set_mangled_name(const std::string& name) {
    mangledname_ = std::make_unique<std::string>(name);
    varoptions.include(vo_has_mangledname);
}

// ---------------------------------------------------------------------------------------------
// tlocalvarsym and tparavarsym

tlocalvarsym::tlocalvarsym(const std::string& name, tvarspez spez, tdef* def, tvaroptions options)
    : tabstractnormalvarsym(localvarsym, name, spez, def, options) {}

tlocalvarsym::tlocalvarsym(Tcompilerkqufile& file) : tabstractnormalvarsym(localvarsym, file) {}

void tlocalvarsym::write_to_file(Tcompilerkqufile& file) {
    tabstractnormalvarsym::write_to_file(file);
    file.write_entry(entry_localvarsym);
}

tparavarsym::tparavarsym(const std::string& name, uint16_t nr, tvarspez spez, tdef* def,
                         tvaroptions options)
    : tabstractnormalvarsym(paravarsym, name, spez, def, options), paranr(nr) {
    // An out parameter arrives without a value; every other kind brings one.
    if (spez != vs_out) varstate = vs_initialised;
}

// Replaces the vs_readwritten set by the base with the stored state. An explicit location is read
// as raw bytes into the caller side only, and file.swap_bytes lets the conversion handle the other
// byte order.
tparavarsym::tparavarsym(Tcompilerkqufile& file) : tabstractnormalvarsym(paravarsym, file) {
    paranr = file.get_word();
    varstate = file.get_enum<tvarstate>(tvarstate_count);
    if (varoptions.contains(vo_has_explicit_paraloc)) {
        // The size byte guards against an entry written with another layout of the location
        // record: reading on with the wrong size would shift everything that follows.
        if (file.get_byte() != tcgparalocation_file_size) raise_internal_error(200411154);
        uint8_t raw[tcgparalocation_file_size];
        file.get_data(raw, tcgparalocation_file_size);
        TCGPara& para = paraloc[callerside];
        TCGParaLocation* piece = para.add_location();
        if (file.error || !paralocation_from_bytes(raw, file.swap_bytes, *piece)) kqu_corrupt();
        // The size of the whole parameter is taken from its one piece, since the entry holds no
        // separate value for it.
        para.size = piece->size;
        para.byte_size = cgsize_bytes[para.size];
    }
}

void tparavarsym::write_to_file(Tcompilerkqufile& file) {
    tabstractnormalvarsym::write_to_file(file);
    file.put_word(paranr);
    // The use state is stored for the reader but kept out of the checksum, so a change in how the
    // parameter is used does not alter the checksum.
    put_byte_without_crc(file, varstate);
    if (varoptions.contains(vo_has_explicit_paraloc)) {
        const TCGPara& para = paraloc[callerside];
        // The entry has room for one location, so a parameter spread over several pieces must not
        // get as far as the write below.
        para.check_single_location();
        file.put_byte(tcgparalocation_file_size);
        auto raw = paralocation_to_bytes(*para.location);
        file.put_data(raw.data(), tcgparalocation_file_size);
    }
    file.write_entry(entry_paravarsym);
}

// ---------------------------------------------------------------------------------------------
// tabsolutevarsym

tabsolutevarsym::tabsolutevarsym(const std::string& name, tdef* def)
    : tabstractvarsym(absolutevarsym, name, vs_value, def, {}) {}

// abstyp is not set here and keeps the default of the class. The new symbol takes ownership of the
// access list.
tabsolutevarsym* tabsolutevarsym::create_ref(const std::string& name, tdef* def,
                                             std::unique_ptr<tpropaccesslist> ref) {
    auto* sym = new tabsolutevarsym(name, def);
    sym->ref = std::move(ref);
    return sym;
}

// The kind byte comes first because it decides which single field follows: an access list, an
// assembler name or an address.
tabsolutevarsym::tabsolutevarsym(Tcompilerkqufile& file) : tabstractvarsym(absolutevarsym, file) {
    abstyp = file.get_enum<absolutetyp>(absolutetyp_count);
    switch (abstyp) {
    case tovar: ref = file.get_prop_access_list(); break;
    case toasm: asmname = file.get_string(); break;
    case toaddr: addroffset = file.get_ptr_uint(); break;
    }
}

void tabsolutevarsym::write_to_file(Tcompilerkqufile& file) {
    tabstractvarsym::write_to_file(file);
    file.put_byte(abstyp);
    switch (abstyp) {
    case tovar:
        // A reader that sees tovar expects a list, so a missing one is written as an empty list
        // instead of being left out.
        if (ref)
            file.put_prop_access_list(*ref);
        else
            file.put_prop_access_list(tpropaccesslist());
        break;
    case toasm: file.put_string(asmname); break;
    case toaddr: file.put_ptr_uint(addroffset); break;
    }
    file.write_entry(entry_absolutevarsym);
}

void tabsolutevarsym::build_deref() {
    tabstractvarsym::build_deref();
    if (abstyp == tovar && ref) ref->build_deref();
}

void tabsolutevarsym::resolve_deref() {
    tabstractvarsym::resolve_deref();
    if (abstyp == tovar && ref) ref->resolve();
}

// An address gives a dollar sign and the decimal number, so offset 4096 becomes "$4096". A symbol
// that refers to another variable has no assembler name of its own, and asking for it is an
// internal error.
std::string tabsolutevarsym::mangled_name() {
    switch (abstyp) {
    case toasm: return asmname;
    case toaddr: return "$" + std::to_string(addroffset);
    case tovar: break;
    }
    raise_internal_error(200411062);
}

// ---------------------------------------------------------------------------------------------
// tpropertysym

tpropertysym::tpropertysym(const std::string& name) : tstoredsym(propertysym, name) {
    // Every slot gets a list, even an empty one, because write_to_file, build_deref and
    // resolve_deref go through all of them without a test for null.
    for (auto& list : propaccesslist)
        list = std::make_unique<tpropaccesslist>();
}

tpropertysym::tpropertysym(Tcompilerkqufile& file) : tstoredsym(propertysym, file) {
    propoptions = file.get_set32<tpropertyoptions>();
    overriddenpropsym_deref = file.get_deref();
    propdef_deref = file.get_deref();
    index = file.get_longint();
    default_ = file.get_longint();
    indexdef_deref = file.get_deref();
    for (auto& list : propaccesslist)
        list = file.get_prop_access_list();
}

void tpropertysym::write_to_file(Tcompilerkqufile& file) {
    tstoredsym::write_to_file(file);
    file.put_set32(propoptions);
    file.put_deref(overriddenpropsym_deref);
    file.put_deref(propdef_deref);
    file.put_longint(index);
    file.put_longint(default_);
    file.put_deref(indexdef_deref);
    for (const auto& list : propaccesslist)
        file.put_prop_access_list(*list);
    file.write_entry(entry_propertysym);
}

void tpropertysym::build_deref() {
    overriddenpropsym_deref.build(overriddenpropsym);
    propdef_deref.build(propdef);
    indexdef_deref.build(indexdef);
    for (auto& list : propaccesslist)
        list->build_deref();
}

void tpropertysym::resolve_deref() {
    overriddenpropsym = resolve_deref_as<tpropertysym>(overriddenpropsym_deref);
    propdef = resolve_deref_as<tdef>(propdef_deref);
    indexdef = resolve_deref_as<tdef>(indexdef_deref);
    for (auto& list : propaccesslist)
        list->resolve();
}

// ---------------------------------------------------------------------------------------------
// tconstsym

tconstsym::tconstsym(const std::string& name, tconsttyp t, tdef* def)
    : tstoredsym(constsym, name), constdef(def), consttyp(t) {}

tconstsym* tconstsym::create_ord(const std::string& name, tconsttyp t, int64_t v, tdef* def) {
    auto* sym = new tconstsym(name, t, def);
    sym->valueord = v;
    return sym;
}

tconstsym* tconstsym::create_ordptr(const std::string& name, tconsttyp t, uint32_t v, tdef* def) {
    auto* sym = new tconstsym(name, t, def);
    sym->valueordptr = v;
    return sym;
}

// The kind decides how many bytes are copied, so value must point to at least that many of the
// matching representation. Kinds without a case of their own ignore the pointer, and null leaves
// the value at its default.
tconstsym* tconstsym::create_ptr(const std::string& name, tconsttyp t, const void* value,
                                 tdef* def) {
    auto* sym = new tconstsym(name, t, def);
    if (value) {
        switch (t) {
        case constreal: std::memcpy(&sym->valuereal, value, sizeof sym->valuereal); break;
        case constset: std::memcpy(sym->valueset.data(), value, sym->valueset.size()); break;
        case constguid: std::memcpy(&sym->valueguid, value, sizeof sym->valueguid); break;
        case constnone:
        case constord:
        case conststring:
        case constpointer:
        case constnil:
        case constresourcestring:
        case constwstring: break;
        }
    }
    return sym;
}

// The length is passed in and not searched for, so a string may contain zero bytes. A null pointer
// or a length of 0 or less gives an empty string.
tconstsym* tconstsym::create_string(const std::string& name, tconsttyp t, const char* str,
                                    int32_t len) {
    auto* sym = new tconstsym(name, t, nullptr);
    if (str && len > 0) sym->valuestr.assign(str, static_cast<std::size_t>(len));
    return sym;
}

// Keeps the pointer itself, not a copy. The destructor frees it, so the caller must not free it or
// give it to a second symbol.
tconstsym* tconstsym::create_wstring(const std::string& name, tconsttyp t, pcompilerwidestring ws) {
    auto* sym = new tconstsym(name, t, nullptr);
    sym->valuews = ws;
    return sym;
}

tconstsym::tconstsym(Tcompilerkqufile& file) : tstoredsym(constsym, file) {
    // Read as a plain byte and checked by hand, so that an unknown kind is reported with its
    // number. constnone lies within the range but is never written, so it is refused in the switch
    // below.
    auto t = file.get_byte();
    if (t >= tconsttyp_count) kqu_invalid_entry(t);
    consttyp = static_cast<tconsttyp>(t);
    switch (consttyp) {
    case constord:
        constdef_deref = file.get_deref();
        valueord = file.get_const_int();
        break;
    case conststring:
    case constresourcestring: {
        int32_t len = get_checked_length(file, 1);
        valuestr.resize(static_cast<std::size_t>(len));
        file.get_data(valuestr.data(), len);
        if (consttyp == constresourcestring) resstrindex = file.get_longint();
        break;
    }
    case constreal: valuereal = file.get_real(); break;
    case constset:
        constdef_deref = file.get_deref();
        valueset = file.get_normal_set();
        break;
    case constpointer:
        constdef_deref = file.get_deref();
        valueordptr = file.get_ptr_uint();
        break;
    case constnil: break;
    case constwstring: {
        // The length counts characters of two bytes each, so the check uses a unit of 2. Setting
        // the capacity first avoids growing the string during the loop.
        int32_t len = get_checked_length(file, 2);
        widestring_init(valuews);
        widestring_set_capacity(valuews, len);
        for (int32_t i = 0; i < len; ++i)
            widestring_append_char(valuews, file.get_word());
        break;
    }
    case constguid: valueguid = file.get_guid(); break;
    case constnone: kqu_invalid_entry(t);
    }
}

tconstsym::~tconstsym() {
    if (valuews) widestring_free(valuews);
}

void tconstsym::write_to_file(Tcompilerkqufile& file) {
    tstoredsym::write_to_file(file);
    file.put_byte(consttyp);
    switch (consttyp) {
    case constord:
        file.put_deref(constdef_deref);
        file.put_const_int(valueord);
        break;
    case conststring:
    case constresourcestring:
        file.put_longint(value_len());
        file.put_data(valuestr.data(), value_len());
        if (consttyp == constresourcestring) file.put_longint(resstrindex);
        break;
    case constreal: file.put_real(valuereal); break;
    case constset:
        file.put_deref(constdef_deref);
        file.put_normal_set(valueset);
        break;
    case constpointer:
        file.put_deref(constdef_deref);
        file.put_ptr_uint(valueordptr);
        break;
    case constnil: break;
    case constwstring: {
        // A missing wide string has length 0, so the loop does not run and the null pointer is not
        // touched.
        int32_t len = value_len();
        file.put_longint(len);
        for (int32_t i = 0; i < len; ++i)
            file.put_word(widestring_get_char(valuews, i));
        break;
    }
    case constguid: file.put_guid(valueguid); break;
    case constnone: raise_internal_error(13);
    }
    file.write_entry(entry_constsym);
}

// Names the kinds whose entry holds a type deref. It must agree with the cases in the reading
// constructor and in write_to_file, since build_deref and resolve_deref skip all the other kinds.
bool tconstsym::has_typed_value() const {
    return consttyp == constord || consttyp == constset || consttyp == constpointer;
}

void tconstsym::build_deref() {
    if (has_typed_value()) constdef_deref.build(constdef);
}

void tconstsym::resolve_deref() {
    if (has_typed_value()) constdef = resolve_deref_as<tdef>(constdef_deref);
}

// Counts characters for a wide string and bytes for the others.
int32_t tconstsym::value_len() const {
    if (consttyp == constwstring) return valuews ? widestring_length(valuews) : 0;
    return static_cast<int32_t>(valuestr.size());
}

// ---------------------------------------------------------------------------------------------
// tenumsym

tenumsym::tenumsym(const std::string& name, tenumdef* def, int32_t value)
    : tstoredsym(enumsym, name), value(value), definition(def) {
    // The first member sets both bounds, and a start above 0 already marks the type as having a
    // gap. Later members mark one when they jump past the maximum by more than one: after 3, a
    // value of 4 is fine and 5 is not. The sum is done in 64 bits because maxval + 1 could
    // overflow.
    if (!def->firstenum) {
        if (value > 0) def->non_contiguous = true;
        def->set_min(value);
        def->set_max(value);
    } else {
        if (static_cast<int64_t>(value) > static_cast<int64_t>(def->maxval) + 1)
            def->non_contiguous = true;
        if (value < def->minval) def->set_min(value);
        if (value > def->maxval) def->set_max(value);
    }
    link_in_order();
}

tenumsym::tenumsym(Tcompilerkqufile& file) : tstoredsym(enumsym, file) {
    definition_deref = file.get_deref();
    value = file.get_longint();
}

void tenumsym::write_to_file(Tcompilerkqufile& file) {
    tstoredsym::write_to_file(file);
    file.put_deref(definition_deref);
    file.put_longint(value);
    file.write_entry(entry_enumsym);
}

void tenumsym::build_deref() {
    definition_deref.build(definition);
}

// The links between members are not stored, so each loaded member inserts itself into its type's
// list here. The result is sorted by value whatever order the members are resolved in.
void tenumsym::resolve_deref() {
    definition = resolve_deref_as<tenumdef>(definition_deref);
    if (definition) link_in_order();
}

// Keeps the members in ascending order of value; a member equal to an existing one goes after it.
// With 1 and 3 in the list, 2 fails the quick test because 3 is larger, and the walk stops at 1
// and links 2 in between.
void tenumsym::link_in_order() {
    nextenum = nullptr;
    tenumsym* head = definition->firstenum;
    tenumsym* last = definition->lastenum;
    // Members declared in order go at the end without a walk over the list.
    if (head && last && !last->nextenum && last->value <= value) {
        last->nextenum = this;
        definition->lastenum = this;
        return;
    }
    // lastenum is set again only if the new member ends up last. After an insertion further
    // forward it stays null, so the next member takes the walk, and one that lands at the end
    // restores the quick path.
    definition->lastenum = nullptr;
    if (!head) {
        definition->firstenum = this;
    } else if (value < head->value) {
        nextenum = head;
        definition->firstenum = this;
    } else {
        tenumsym* p = head;
        while (p->nextenum && p->nextenum->value <= value)
            p = p->nextenum;
        nextenum = p->nextenum;
        p->nextenum = this;
    }
    if (!nextenum) definition->lastenum = this;
}

// ---------------------------------------------------------------------------------------------
// tunitsym, tlabelsym, tsyssym

tunitsym::tunitsym(const std::string& name, tmodule* module)
    : tstoredsym(unitsym, name), module(module) {}

// The entry holds nothing but the common fields, so the module is not known from the file.
tunitsym::tunitsym(Tcompilerkqufile& file) : tstoredsym(unitsym, file) {}

void tunitsym::write_to_file(Tcompilerkqufile& file) {
    tstoredsym::write_to_file(file);
    file.write_entry(entry_unitsym);
}

tlabelsym::tlabelsym(const std::string& name) : tstoredsym(labelsym, name) {}

tlabelsym::tlabelsym(Tcompilerkqufile& file) : tstoredsym(labelsym, file) {
    // The flag is not stored; a label read from a file counts as defined.
    defined = true;
}

void tlabelsym::write_to_file(Tcompilerkqufile& file) {
    // Labels of an interface cannot be reached from other units.
    if (owner && owner->table_type == globalsymtable) {
        emit_message(msgid::sym_e_illegallabeldeclaration);
        return;
    }
    tstoredsym::write_to_file(file);
    file.write_entry(entry_labelsym);
}

// Asking for the name has two side effects: the label counts as defined from then on, and the
// first call creates the assembler label. Later calls return the name of that same label.
std::string tlabelsym::mangled_name() {
    defined = true;
    if (asmlabel == nullptr) {
        // Outside a module's compilation there is no assembler data to number the label.
        if (current_asmdata == nullptr) raise_internal_error(200204171);
        asmlabel = current_asmdata->new_lasting_jump_label();
    }
    return asmlabel->name();
}

tsyssym::tsyssym(const std::string& name, int32_t number)
    : tstoredsym(syssym, name), number(number) {}

tsyssym::tsyssym(Tcompilerkqufile& file) : tstoredsym(syssym, file) {
    number = file.get_longint();
}

void tsyssym::write_to_file(Tcompilerkqufile& file) {
    tstoredsym::write_to_file(file);
    file.put_longint(number);
    file.write_entry(entry_syssym);
}

// ---------------------------------------------------------------------------------------------
// tmacro and terrorsym

tmacro::tmacro(const std::string& name) : tstoredsym(macrosym, name) {}

tmacro::tmacro(Tcompilerkqufile& file) : tstoredsym(macrosym, file) {
    defined = file.get_byte() != 0;
    is_compiler_var = file.get_byte() != 0;
    int32_t len = get_checked_length(file, 1);
    text.resize(static_cast<std::size_t>(len));
    if (len > 0) file.get_data(text.data(), len);
}

// The length is written even when it is 0, because the reader expects it. is_used is not stored.
void tmacro::write_to_file(Tcompilerkqufile& file) {
    tstoredsym::write_to_file(file);
    file.put_byte(defined ? 1 : 0);
    file.put_byte(is_compiler_var ? 1 : 0);
    file.put_longint(buflen());
    if (buflen() > 0) file.put_data(text.data(), buflen());
    file.write_entry(entry_macrosym);
}

// The copy is a new symbol made through the ordinary constructor, so with a current module it gets
// its own id in that module's list. The text is duplicated, and changing one macro does not affect
// the other.
tmacro* tmacro::copy() const {
    auto* m = new tmacro(real_name());
    m->defined = defined;
    m->is_compiler_var = is_compiler_var;
    m->is_used = is_used;
    m->text = text;
    return m;
}

// Derives from tsym directly and not from tstoredsym, so it gets no id and enters no module's
// list.
terrorsym::terrorsym() : tsym(errorsym, "") {}

// ---------------------------------------------------------------------------------------------
// Helpers

bool is_function_result_symbol(const tsym* sym) {
    if (!sym) return false;
    // This test must come before the cast: these three kinds are classes derived from
    // tabstractvarsym, and other kinds need not have varoptions at all.
    if (sym->typ != localvarsym && sym->typ != paravarsym && sym->typ != absolutevarsym)
        return false;
    return static_cast<const tabstractvarsym*>(sym)->varoptions.contains(vo_is_funcret);
}

// A parameter Arr gives "$highARR". A Pascal identifier cannot start with a dollar sign, so the
// name cannot clash with one from the source.
std::string high_param_name(const tsym* para) {
    return "$high" + upper_string(para->real_name());
}

// Compares kind and value but not the type, so two ordinal constants of value 1 are equal even if
// their constdef differs. Constants of different kinds are unequal even when their numbers agree.
bool constsyms_equal(const tconstsym* a, const tconstsym* b) {
    if (a->consttyp != b->consttyp) return false;
    switch (a->consttyp) {
    case constord: return a->valueord == b->valueord;
    case conststring:
    case constresourcestring: return a->valuestr == b->valuestr;
    case constreal: return a->valuereal == b->valuereal;
    case constset: return a->valueset == b->valueset;
    case constpointer: return a->valueordptr == b->valueordptr;
    case constnil: return true;
    case constwstring:
        // Lengths are compared first, and two empty strings are equal at once. widestring_compare
        // is therefore not reached when a pointer is null, as a null string has length 0.
        return a->value_len() == b->value_len() &&
               (a->value_len() == 0 || widestring_compare(a->valuews, b->valuews) == 0);
    case constnone:
    case constguid: return false;
    }
    return false;
}

} // namespace kqc
