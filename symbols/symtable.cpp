// Symbol tables: the stored table kinds with their duplicate rules, KQU reading and writing and
// the record layout engine; lookup along the table stack, end-of-scope checks, type names for
// mismatch errors and the built-in macro routines.
#include "symbols/symtable.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <vector>

#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"

namespace kqc {

// Implements symbol tables that file names under hashed keys, with a rule for name clashes that
// differs by table kind, and moves their contents to and from KQU files as framed lists of
// entries. Loading reads definitions before symbols; references between them are resolved in a
// later pass, once both lists are in memory. Record and object tables also place their fields,
// carrying a running size and alignment from one field to the next. Lookups walk the table stack,
// a module or a chain of ancestor classes, and count the uses that the end-of-scope reports read
// later. The globals here are the shared state: symtable_init must run before the lookups and
// macro routines, and symtable_done releases what it created.
TSymtablestack* symtable_stack = nullptr;
TSymtablestack* macro_symtable_stack = nullptr;
TSymtable* system_unit_symtable = nullptr;
tsym* error_sym = nullptr;
tdef* error_def = nullptr;
tmacrosymtable* predefined_macros = nullptr;
// Goes up by one for each reported clash and back to 0 in symtable_init. Its value goes into the
// changed key of the clashing symbol, so two clashes in one run work with different numbers.
int32_t duplicate_counter = 0;

namespace {

// The largest value of the 32-bit size and offset fields, 2147483647. Sums are formed in 64 bits
// and compared with it before they are narrowed, so an oversized record is pinned here instead of
// wrapping to a negative size. Bit-packed records apply the same bound to a count of bits, which
// limits them to about 268 million bytes.
constexpr int64_t max_data_size = std::numeric_limits<int32_t>::max();

/// The display name of each symbol kind, for hint 5028.
constexpr auto symtyp_display_names = std::to_array<std::string_view>({
    "abstractsym", "globalvar",   "localvar", "paravar",  "fieldvar", "type",
    "proc",        "unit",        "const",    "enum",     "errorsym", "system sym",
    "label",       "absolutevar", "property", "macrosym",
});
// report_unused_sym indexes the names directly with a symbol's kind. These checks catch a wrong
// number of names but not a wrong order, so a new kind needs its name at the matching position.
static_assert(symtyp_display_names.size() == tsymtyp_count);
static_assert(symtyp_display_names.size() == 16);

bool has_mode(tmodeswitch m) {
    return current_settings.mode_switches.contains(m);
}

// Accepts nil and answers false for it, so callers can pass the owner of a definition that is in
// no table.
bool is_unit_level(const TSymtable* st) {
    return st && (st->table_type == globalsymtable || st->table_type == staticsymtable);
}

/// `v` rounded up to a multiple of `a`; no rounding for `a` <= 1. A negative value rounds
/// towards zero, as the integer division of the record layout does.
int64_t round_up(int64_t v, int64_t a) {
    if (a <= 1) return v;
    // With an alignment of 4, 5 becomes (5 + 3) / 4 * 4 = 8, and 8 stays 8. Division is used
    // rather than a bit mask, so alignments that are not powers of two work too: 13 with 12 gives
    // 24.
    return (v + a - 1) / a * a;
}

// A true answer allows the cast to tabstractvarsym that callers make next. Absolute variables
// derive from that class as well but answer false: they have no storage of their own, so they stay
// out of the initialisation check and take the general path of the unused report.
bool is_variable(const tsym* sym) {
    switch (sym->typ) {
    case staticvarsym:
    case localvarsym:
    case paravarsym:
    case fieldvarsym: return true;
    case abstractsym:
    case typesym:
    case procsym:
    case unitsym:
    case constsym:
    case enumsym:
    case errorsym:
    case syssym:
    case labelsym:
    case absolutevarsym:
    case propertysym:
    case macrosym: return false;
    }
    return false;
}

// Both kinds derive from tabstractvarsym, so a caller may read varoptions after a true answer.
bool is_local_or_absolute(const tsym* sym) {
    return sym->typ == localvarsym || sym->typ == absolutevarsym;
}

tprocdef* owner_procdef(const TSymtable* st) {
    if (!st->def_owner || st->def_owner->typ != procdef) return nullptr;
    return static_cast<tprocdef*>(st->def_owner);
}

/// The member table of the method's class when `pd` is a method declared there.
tabstractrecordsymtable* declaring_class_table(tprocdef* pd) {
    if (!pd || !pd->_class) return nullptr;
    // A routine can carry a class and still be filed in another table; such a routine gets nil,
    // and its locals and parameters are then not compared with the class members.
    if (pd->owner != pd->_class->member_table) return nullptr;
    return pd->_class->member_table;
}

/// The object type whose own type symbol `sym` is; nil otherwise.
tobjectdef* own_object_type(tsym* sym) {
    if (sym->typ != typesym) return nullptr;
    tdef* def = static_cast<ttypesym*>(sym)->typedef_;
    // An alias shares the definition, but the definition points back to the symbol that first
    // named it. Comparing the two makes a walk over the table visit an object type once, however
    // many aliases it has.
    if (!def || def->typ != objectdef || def->typesym != sym) return nullptr;
    return static_cast<tobjectdef*>(def);
}

/// The symbols of `st` in table order, taken before a walk that may move or free them.
std::vector<tsym*> symbols_of(const TSymtable* st) {
    std::vector<tsym*> syms;
    if (!st->sym_list) return syms;
    syms.reserve(static_cast<std::size_t>(st->sym_list->count()));
    for (int32_t i = 0; i < st->sym_list->count(); ++i)
        syms.push_back(static_cast<tsym*>(st->sym_list->get(i)));
    return syms;
}

/// The definitions of `st` not marked deleted, in declaration order.
std::vector<tdef*> live_defs_of(const TSymtable* st) {
    std::vector<tdef*> defs;
    for (int32_t i = 0; i < st->def_list->count(); ++i) {
        auto* def = static_cast<tdef*>(st->def_list->get(i));
        if (!def->defoptions.contains(df_deleted)) defs.push_back(def);
    }
    return defs;
}

/// Runs `write` with the file writing entries of `kind`, restoring the previous kind after.
template <class F> void with_entry_kind(Tcompilerkqufile& file, uint8_t kind, F write) {
    // Writes can nest: a member table may be written while an outer table is still in progress.
    // Putting the saved kind back lets the outer table go on with the kind it had set.
    const uint8_t saved = file.entry_kind;
    file.entry_kind = kind;
    write();
    file.entry_kind = saved;
}

/// The class of the routine being compiled: the current object of accessibility tests (nil
/// outside methods and outside routines).
tobjectdef* current_object_def() {
    return current_procinfo && current_procinfo->procdef ? current_procinfo->procdef->_class
                                                         : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Duplicates

void report_duplicate_identifier(THashedIDString& key, tsym* newsym, tsym* existing) {
    // The error names the symbol that was there first, and a hint says where it is declared: file
    // and line for the interface of the unit being compiled, otherwise the unit name and line. If
    // the table found has no name, the hint is left out.
    emit_message1(msgid::sym_e_duplicateidentifier, existing->real_name());
    TSymtable* st = find_unit_symtable(existing->owner);
    const std::string line = std::to_string(existing->fileinfo.line);
    if (st->table_type == globalsymtable && st->is_current_unit()) {
        std::string file_name =
            current_module->source_files
                ? current_module->source_files->name_by_index(existing->fileinfo.fileindex)
                : std::string();
        emit_message2(msgid::sym_h_identifieralreadydefined, file_name, line);
    } else if (st->name) {
        emit_message2(msgid::sym_h_identifieralreadydefined, "unit " + *st->name, line);
    }
    // The key belongs to the caller and is changed in place, so on return it no longer equals the
    // key of the existing symbol. The newcomer is marked as implicitly renamed, while the existing
    // symbol keeps its name.
    ++duplicate_counter;
    TSymtable::duplicate_key(key, duplicate_counter);
    newsym->symoptions.include(sp_implicitrename);
}

// Used where a clash is settled in favour of one symbol without an error: `Foo` becomes
// `$hiddenFoo`. Depending on the case, the duplicate rules hide the symbol already filed or the
// one being added, and they return true afterwards just as they do after an error. True therefore
// means that a clash was found and dealt with, not that an error was given.
void hide_symbol(tsym* sym) {
    sym->set_real_name("$hidden" + sym->real_name());
    sym->symoptions.include(sp_hidden);
}

// ---------------------------------------------------------------------------------------------
// tstoredsymtable

bool tstoredsymtable::check_duplicate(THashedIDString& key, TSymEntry* sym) {
    // The plain rule: a clash is looked for in this table alone. The derived tables call it
    // directly when outer scopes and ancestors do not matter. After a true result the key has been
    // changed by the report.
    auto* hsym = static_cast<tsym*>(find_hashed(key));
    if (!hsym) return false;
    report_duplicate_identifier(key, static_cast<tsym*>(sym), hsym);
    return true;
}

// The order here, definitions and then symbols, each list between its start and end entries, has
// to match load_from_file. The loader recognises the end of a list by its closing entry and does
// not use the count.
void tstoredsymtable::write_defs_and_syms(Tcompilerkqufile& file) {
    file.put_longint(def_list->count());
    file.write_entry(entry_start_defs);
    for (tdef* def : live_defs_of(this))
        if (auto* stored = dynamic_cast<tstoreddef*>(def)) stored->write_to_file(file);
    file.write_entry(entry_end_defs);

    file.put_longint(sym_list->count());
    file.write_entry(entry_start_syms);
    // The cast fails for the error symbol, which derives from tsym directly, so it gets no entry.
    for (tsym* sym : symbols_of(this))
        if (auto* stored = dynamic_cast<tstoredsym*>(sym)) stored->write_to_file(file);
    file.write_entry(entry_end_syms);
}

void tstoredsymtable::write_to_file(Tcompilerkqufile& file) {
    write_defs_and_syms(file);
}

// Only reads the entries. An entry may refer to one that comes later in the file, so resolving has
// to wait until both lists are complete.
void tstoredsymtable::load_from_file(Tcompilerkqufile& file) {
    load_defs(file);
    load_syms(file);
}

namespace {

/// Reads the next entry number; a read error is fatal 10014. False when reading must stop.
bool next_entry(Tcompilerkqufile& file, uint8_t& nr) {
    nr = file.read_entry();
    // The end-of-file entry counts as an error as well, because this is called while a start or
    // closing entry is still expected.
    if (file.error || nr == entry_end) {
        emit_message(msgid::unit_f_errorreadingkqufile);
        return false;
    }
    return true;
}

/// The definition entry `nr` read from the file; nil for an unknown number.
tdef* load_def(Tcompilerkqufile& file, uint8_t nr) {
    // The entry number has been consumed already, and the chosen constructor reads the rest of the
    // entry. The four string entries share one class, so the string kind is passed on from the
    // number. A number added here must also be written by the matching definition class.
    switch (nr) {
    case entry_orddef: return new torddef(file);
    case entry_pointerdef: return new tpointerdef(file);
    case entry_arraydef: return new tarraydef(file);
    case entry_procdef: return new tprocdef(file);
    case entry_shortstringdef: return new tstringdef(st_shortstring, file);
    case entry_recorddef: return new trecorddef(file);
    case entry_filedef: return new tfiledef(file);
    case entry_formaldef: return new tformaldef(file);
    case entry_objectdef: return new tobjectdef(file);
    case entry_enumdef: return new tenumdef(file);
    case entry_setdef: return new tsetdef(file);
    case entry_procvardef: return new tprocvardef(file);
    case entry_floatdef: return new tfloatdef(file);
    case entry_classrefdef: return new tclassrefdef(file);
    case entry_longstringdef: return new tstringdef(st_longstring, file);
    case entry_ansistringdef: return new tstringdef(st_ansistring, file);
    case entry_widestringdef: return new tstringdef(st_widestring, file);
    case entry_variantdef: return new tvariantdef(file);
    case entry_undefineddef: return new tundefineddef(file);
    default: return nullptr;
    }
}

/// The symbol entry `nr` read from the file; nil for an unknown number.
tsym* load_sym(Tcompilerkqufile& file, uint8_t nr) {
    // Follows the same scheme as load_def. The error symbol has no number and so no case; an
    // unknown number gives nil, which load_framed turns into fatal 10016.
    switch (nr) {
    case entry_typesym: return new ttypesym(file);
    case entry_procsym: return new tprocsym(file);
    case entry_staticvarsym: return new tstaticvarsym(file);
    case entry_constsym: return new tconstsym(file);
    case entry_enumsym: return new tenumsym(file);
    case entry_absolutevarsym: return new tabsolutevarsym(file);
    case entry_propertysym: return new tpropertysym(file);
    case entry_fieldvarsym: return new tfieldvarsym(file);
    case entry_unitsym: return new tunitsym(file);
    case entry_labelsym: return new tlabelsym(file);
    case entry_syssym: return new tsyssym(file);
    case entry_localvarsym: return new tlocalvarsym(file);
    case entry_paravarsym: return new tparavarsym(file);
    case entry_macrosym: return new tmacro(file);
    default: return nullptr;
    }
}

} // namespace

namespace {

/// Reads the entries framed by `first` and `last`, handing each to `add`; `add` returns false
/// for an entry number it does not know. Broken framing is fatal 10014, an unknown number
/// fatal 10016.
template <class F> void load_framed(Tcompilerkqufile& file, uint8_t first, uint8_t last, F add) {
    uint8_t nr = 0;
    if (!next_entry(file, nr)) return;
    if (nr != first) {
        emit_message(msgid::unit_f_errorreadingkqufile);
        return;
    }
    for (;;) {
        // Both ways out are silent here: the closing number is the normal end, and a failed read
        // has been reported by next_entry already.
        if (!next_entry(file, nr) || nr == last) return;
        if (!add(nr)) {
            emit_message1(msgid::unit_f_invalidkqufileentry, std::to_string(nr));
            return;
        }
        // An entry that read past its end is corrupt: stop before building on it.
        if (file.error) {
            file.check_read_error();
            return;
        }
    }
}

} // namespace

void tstoredsymtable::load_defs(Tcompilerkqufile& file) {
    load_framed(file, entry_start_defs, entry_end_defs, [&](uint8_t nr) {
        tdef* def = load_def(file, nr);
        // An unknown number yields nil; nothing is filed and the false result makes load_framed
        // stop with the invalid entry message.
        if (def) insert_def(def);
        return def != nullptr;
    });
}

void tstoredsymtable::load_syms(Tcompilerkqufile& file) {
    load_framed(file, entry_start_syms, entry_end_syms, [&](uint8_t nr) {
        tsym* sym = load_sym(file, nr);
        if (sym) insert(sym, false);
        return sym != nullptr;
    });
}

// Prepares the references of definitions and symbols for storage, so it has to run before the
// table is written. A routine symbol, for one, has no list of derefs until it has been built or
// loaded.
void tstoredsymtable::build_deref() {
    for (tdef* def : live_defs_of(this))
        def->build_deref();
    for (tsym* sym : symbols_of(this))
        sym->build_deref();
}

void tstoredsymtable::build_deref_impl() {
    for (tdef* def : live_defs_of(this))
        def->build_deref_impl();
}

void tstoredsymtable::resolve_deref() {
    // Types first: definitions and the other symbols refer to them.
    const std::vector<tsym*> syms = symbols_of(this);
    for (tsym* sym : syms)
        if (sym->typ == typesym) sym->resolve_deref();
    for (tdef* def : live_defs_of(this))
        def->resolve_deref();
    for (tsym* sym : syms)
        if (sym->typ != typesym) sym->resolve_deref();
}

void tstoredsymtable::resolve_deref_impl() {
    for (tdef* def : live_defs_of(this))
        def->resolve_deref_impl();
}

void tstoredsymtable::reset_defs() {
    for (tdef* def : live_defs_of(this))
        if (auto* stored = dynamic_cast<tstoreddef*>(def)) stored->reset();
}

bool tstoredsymtable::needs_init_final() {
    // The answer is computed afresh on each call and also kept in the member. One variable that
    // needs an init table decides it, so the walk stops there. Variables of class type are passed
    // over: they hold a reference, and what the instance contains does not concern the scope of
    // the variable.
    init_final_found = false;
    for (tsym* sym : symbols_of(this)) {
        if (!is_variable(sym)) continue;
        tdef* def = static_cast<tabstractvarsym*>(sym)->vardef;
        if (def && !is_class_type(def) && def->needs_init_table()) {
            init_final_found = true;
            break;
        }
    }
    return init_final_found;
}

// ---------------------------------------------------------------------------------------------
// End-of-scope walks

void tstoredsymtable::check_forwards() {
    // Plain routines check themselves, while methods are reached through the type symbol of their
    // object. Going by the object's own symbol avoids reporting the same unsolved method again for
    // an alias.
    for (tsym* sym : symbols_of(this)) {
        if (sym->typ == procsym)
            static_cast<tprocsym*>(sym)->check_forwards();
        else if (tobjectdef* obj = own_object_type(sym))
            obj->check_forwards();
    }
}

namespace {

void check_undefined_labels(TSymtable* table, bool used_only) {
    for (tsym* sym : symbols_of(table)) {
        if (sym->typ != labelsym) continue;
        auto* label = static_cast<tlabelsym*>(sym);
        // A label that is used but not defined is an error; one that is merely declared gets a
        // warning. With `used_only` the second group is skipped, so check_used_labels can give the
        // error but not the warning.
        if (label->defined || (used_only && !label->used)) continue;
        emit_message_at1(sym->fileinfo,
                         label->used ? msgid::sym_e_labelusedbutnotdefined
                                     : msgid::sym_w_labelnotdefined,
                         sym->real_name());
    }
}

} // namespace

void tstoredsymtable::check_labels() {
    check_undefined_labels(this, false);
}

void tstoredsymtable::check_used_labels() {
    check_undefined_labels(this, true);
}

void tstoredsymtable::report_unused() {
    // After an error some code may not have been analysed, which leaves use counts and variable
    // states too low. Hints built on them would be misleading, so nothing is reported.
    if (error_count() > 0) return;
    for (tsym* sym : symbols_of(this))
        report_unused_sym(sym);
}

void tstoredsymtable::report_unused_private() {
    if (error_count() > 0) return;
    for (tsym* sym : symbols_of(this)) {
        tobjectdef* obj = own_object_type(sym);
        if (!obj || !obj->member_table) continue;
        // The report is run on the member table, not on this one, because report_unused_sym takes
        // the table kind and the class name for its messages from the table it is called on.
        tstoredsymtable* members = obj->member_table;
        for (tsym* member : symbols_of(members))
            if (member->symoptions.contains(sp_private)) members->report_unused_sym(member);
    }
}

void tstoredsymtable::report_unused_sym(tsym* sym) {
    // Interface tables are left out, since other units may use their symbols without this
    // compilation seeing it.
    const bool checked_table = table_type == staticsymtable || table_type == ObjectSymtable ||
                               table_type == localsymtable || table_type == parasymtable;
    if (!checked_table) return;
    const tfileposinfo& pos = sym->fileinfo;
    const std::string& name = sym->real_name();
    const std::string table_name = real_name ? *real_name : std::string();

    if (is_variable(sym)) {
        auto* var = static_cast<tabstractvarsym*>(sym);
        const bool funcret = var->varoptions.contains(vo_is_funcret);
        // The programmer did not write a hidden parameter and could not act on a hint about it. A
        // function result that is passed as a hidden parameter is still examined.
        if (var->varoptions.contains(vo_is_hidden_para) && !funcret) return;
        if (sym->refs == 0) {
            if (funcret) {
                // A constructor need not assign its result, so the warning about an unset result
                // is withheld there. This exemption applies to a result held in the local table.
                tprocdef* pd = owner_procdef(this);
                const bool in_constructor =
                    table_type == localsymtable && pd && pd->proctypeoption == potype_constructor;
                if (!in_constructor) emit_message_at(pos, msgid::sym_w_functionresultdoes);
            } else if (table_type == parasymtable) {
                emit_message_at1(pos, msgid::sym_h_parameternotused, name);
            } else if (table_type == ObjectSymtable) {
                emit_message_at2(pos, msgid::sym_n_privatefieldisnever, table_name, name);
            } else {
                emit_message_at1(pos, msgid::sym_n_localvariablenotused, name);
            }
        } else if (var->varstate == vs_initialised || var->varstate == vs_written) {
            // The variable has been referred to but its value was not read. Parameters other than
            // `out` start as initialised, so a value parameter that is assigned and not read ends
            // up here. For `var` and `out` parameters the assignment reaches the caller and is
            // therefore a real use.
            if (table_type == parasymtable) {
                if (var->varspez != vs_var && var->varspez != vs_out && !funcret)
                    emit_message_at1(pos, msgid::sym_h_valueparameterisassigned, name);
            } else if (table_type == ObjectSymtable) {
                emit_message_at2(pos, msgid::sym_n_privatefieldisassigned, table_name, name);
            } else if (!var->varoptions.contains(vo_is_public) && !funcret) {
                emit_message_at1(pos, msgid::sym_n_localvariableisassigned, name);
            }
        } else if (var->varstate == vs_read_not_warned) {
            // The variable is read although no assignment was seen. An external or public variable
            // may get its value outside this module, so it is not reported.
            if (!var->varoptions.contains(vo_is_external) &&
                !var->varoptions.contains(vo_is_public))
                emit_message_at1(pos, msgid::sym_w_variablereadbutnowhere, name);
        }
        return;
    }

    // From here on the symbol is not an ordinary variable. Internal symbols and those with at
    // least one use need no message.
    if (sym->symoptions.contains(sp_internal) || sym->refs != 0) return;
    if (table_type == ObjectSymtable) {
        emit_message_at2(pos, msgid::sym_n_privatemethodnever, table_name, name);
        return;
    }
    // Function results that reach this point are absolute variables, because results held in
    // locals and parameters were handled in the variable branch above.
    if (sym->typ == unitsym || sym->typ == enumsym || is_function_result_symbol(sym)) return;
    // Unused routines are worth a hint only in a program: a unit may export them later.
    if (sym->typ == procsym &&
        !(table_type == staticsymtable && current_module && !current_module->is_unit))
        return;
    emit_message_at2(pos, msgid::sym_h_localisnotused, std::string(symtyp_display_names[sym->typ]),
                     name);
}

void tstoredsymtable::remove_foreign_overloads() {
    for (tsym* sym : symbols_of(this))
        if (sym->typ == procsym) static_cast<tprocsym*>(sym)->remove_foreign_procdefs();
}

// ---------------------------------------------------------------------------------------------
// tabstractrecordsymtable: the record layout engine

tabstractrecordsymtable::tabstractrecordsymtable(const std::string& table_name,
                                                 int32_t packing_value)
    : tstoredsymtable(table_name), packing(static_cast<int8_t>(packing_value)),
      field_alignment(packing_value == c_packing || packing_value == bit_packing
                          ? int8_t{1}
                          : static_cast<int8_t>(packing_value)) {}

void tabstractrecordsymtable::insert_def(TDefEntry* def) {
    // Enumeration constants must stay reachable outside the record, so the type goes to the
    // table that declares the record.
    if (def->typ == enumdef && def_owner && def_owner->owner) {
        // If the receiving table is itself a record or object table, its own insert_def passes the
        // type on again. An enumeration declared in a nested record thus moves outwards to the
        // first table that is not a member table, or stops at a record whose definition has no
        // owner yet.
        def_owner->owner->insert_def(def);
        return;
    }
    TSymtable::insert_def(def);
}

void tabstractrecordsymtable::write_to_file(Tcompilerkqufile& file) {
    with_entry_kind(file, kqu_sub_entry, [&] { write_defs_and_syms(file); });
}

void tabstractrecordsymtable::add_field(tfieldvarsym* sym) {
    // Filing comes first because it makes this table the owner, which insert_field insists on.
    insert(sym, true);
    insert_field(sym);
}

void tabstractrecordsymtable::insert_field(tfieldvarsym* sym) {
    // A field is placed exactly once and by its own table. Placing it again would add its size to
    // the record a second time, so an offset other than -1 is an internal error.
    if (sym->owner != this) raise_internal_error(200602031);
    if (sym->fieldoffset != -1) raise_internal_error(200602032);
    // A field lives at an offset inside its record and therefore cannot be kept in a register of
    // its own.
    sym->varregable = vr_none;
    tfieldshape shape;
    shape.size = sym->size();
    if (tdef* def = sym->vardef) {
        shape.alignment = def->alignment();
        shape.is_ordinal = is_ordinal_type(def);
        // Asking a type that is not ordinal for its packed bit size is an internal error, hence
        // the test first.
        if (shape.is_ordinal) shape.packed_bit_size = sym->packed_bit_size();
        shape.is_array = def->typ == arraydef;
        shape.def = def;
    }
    sym->fieldoffset = place_field(shape);
}

int32_t tabstractrecordsymtable::place_field(const tfieldshape& field) {
    const talignmentinfo& limits = current_settings.alignment;
    int64_t size = field.size;
    int32_t align = field.alignment;

    if (is_bitpacked()) {
        // Here offsets and `size` are in bits. A 3-bit field in an empty record gets offset 0; a
        // 5-bit field after it gets offset 3 and brings the record to 8 bits, or 1 byte. A
        // following 2-byte record starts at 1 * 8 = 8 and ends at bit 24, so the size becomes 3
        // bytes.
        int64_t offset;
        if (field.is_ordinal && field.packed_bit_size <= 32) {
            offset = data_bit_size;
            size = field.packed_bit_size;
        } else {
            // A field that is not ordinal, or too wide for one bit field, starts on a byte.
            offset = int64_t{data_size} * 8;
            data_bit_size = static_cast<int32_t>(std::min(offset, max_data_size));
            size *= 8;
        }
        if (offset + size > max_data_size) {
            emit_message(msgid::sym_e_dataelementtoolarge);
            // Both counters are pinned together, so that fields placed after the error still get
            // offsets within the 32-bit range.
            data_size = data_bit_size = static_cast<int32_t>(max_data_size);
        } else {
            data_bit_size = static_cast<int32_t>(offset + size);
            data_size = static_cast<int32_t>((int64_t{data_bit_size} + 7) / 8);
        }
        // The result is a bit offset, unlike the byte offset returned for the other packings.
        // Users of fieldoffset must know which kind of record they have.
        return static_cast<int32_t>(std::min(offset, max_data_size));
    }

    if (packing == c_packing) {
        if (align > 4 && align % 4 != 0 && field.is_array)
            emit_message1(msgid::sym_w_typeisnotalignedcorrectly,
                          field.def ? field.def->type_name() : std::string());
        if (align == 0) align = static_cast<int8_t>(size);
        const int32_t max_c = limits.max_c_record_align;
        // The limit for C records grows with the fields seen so far. Starting from 1, a field
        // aligned to 4 raises it to 4, and a later one aligned to 8 raises it to 8, unless
        // max_c_record_align is smaller. A narrower field afterwards leaves it as it is, so the
        // limit depends on the order of the fields.
        int32_t fa = field_alignment;
        if (fa < max_c) {
            // Each bound on the field pairs with a bound on the alignment reached so far.
            if (align > 16 && fa < 32)
                fa = 32;
            else if (align > 12 && fa < 16)
                fa = 16;
            else if (align > 8 && fa < 12)
                fa = 12;
            else if (align > 4 && fa < 8)
                fa = 8;
            else if (align > 2 && fa < 4)
                fa = 4;
            else if (align > 1 && fa < 2)
                fa = 2;
        }
        field_alignment = static_cast<int8_t>(std::min(fa, max_c));
    }

    // Zero means that the type states no alignment of its own, and one is derived from the size.
    if (align == 0) align = size_to_alignment(size);
    const int32_t field_align = clamp_alignment(align, limits.record_align_min, field_alignment);
    // With 1 byte used and a field alignment of 4, a 4-byte field goes to offset 4 and the record
    // grows to 8; bytes 1 to 3 stay unused.
    const int64_t offset = round_up(data_size, field_align);
    if (offset + size > max_data_size) {
        emit_message(msgid::sym_e_dataelementtoolarge);
        data_size = static_cast<int32_t>(max_data_size);
    } else {
        data_size = static_cast<int32_t>(offset + size);
    }

    // The alignment of the whole record is bounded by the packing setting, whereas the position of
    // a single field was bounded by field_alignment. The two may differ, so the field's alignment
    // is clamped a second time from its unclamped value.
    const int32_t bound = packing == c_packing ? limits.max_c_record_align
                          : packing == 0       ? limits.record_align_max
                                               : packing;
    const int32_t record_align = clamp_alignment(align, limits.record_align_min, bound);
    // The record takes the strictest alignment among its fields, so this value may rise but must
    // not fall when a narrow field follows a wide one.
    record_alignment = static_cast<int8_t>(std::max<int32_t>(record_alignment, record_align));
    return static_cast<int32_t>(std::min(offset, max_data_size));
}

void tabstractrecordsymtable::pad_to_alignment() {
    // A padding alignment of 1 is taken as not yet chosen. The choice is stored, so another value
    // set beforehand is respected. A record of 9 bytes with padding alignment 4 ends up at 12
    // bytes, which keeps the elements of an array of such records aligned.
    if (padding_alignment == 1)
        padding_alignment = packing == c_packing ? field_alignment : record_alignment;
    data_size =
        static_cast<int32_t>(std::min(round_up(data_size, padding_alignment), max_data_size));
}

void tabstractrecordsymtable::set_data_size(int32_t n) {
    // Bit-packed layout continues from the bit count, so both counters have to move together: 3
    // bytes means 24 bits.
    data_size = n;
    if (is_bitpacked())
        data_bit_size = static_cast<int32_t>(std::min(int64_t{n} * 8, max_data_size));
}

// ---------------------------------------------------------------------------------------------
// Record, object, local, parameter and unit tables

trecordsymtable::trecordsymtable(int32_t packing_value)
    : tabstractrecordsymtable("", packing_value) {
    table_type = recordsymtable;
}

void trecordsymtable::merge_fields(trecordsymtable* variant, int32_t offset) {
    // The loop below overwrites the running size while it moves fields. Putting the old byte size
    // and field alignment back at the end lets the next variant be merged at the same offset,
    // which is how variants come to overlap. The record alignment is deliberately left raised,
    // since the merged fields still need it.
    const int32_t saved_size = data_size;
    const int8_t saved_field_alignment = field_alignment;
    const int32_t min_align = current_settings.alignment.record_align_min;
    data_size = offset;
    if (is_bitpacked())
        data_bit_size = static_cast<int32_t>(std::min(int64_t{offset} * 8, max_data_size));

    const std::vector<tsym*> syms = symbols_of(variant);
    // Checked before anything moves, so that a bad variant table still frees its symbols.
    for (tsym* sym : syms)
        if (sym->typ != fieldvarsym) raise_internal_error(200601272);
    // The entries are about to change hands. If the variant's lists still owned them, taking an
    // entry out could free it while this record is adopting it.
    variant->sym_list->set_owns_objects(false);
    variant->def_list->set_owns_objects(false);
    for (tsym* sym : syms) {
        auto* field = static_cast<tfieldvarsym*>(sym);
        field->change_owner(this);
        // The variant was laid out from 0, so its offsets are shifted by the start of the variant
        // part. With a start of 4 bytes, a field at byte 3 moves to 7; in a bit-packed record a
        // field at bit 3 moves to 4 * 8 + 3 = 35.
        int64_t moved;
        if (is_bitpacked()) {
            moved = int64_t{offset} * 8 + field->fieldoffset;
        } else {
            moved = int64_t{offset} + field->fieldoffset;
        }
        // A variant that ends up past the largest record has been reported by its own layout
        // only relative to its start; pin it rather than wrap.
        if (moved > max_data_size) {
            emit_message(msgid::sym_e_dataelementtoolarge);
            moved = max_data_size;
        }
        field->fieldoffset = static_cast<int32_t>(moved);
        if (is_bitpacked()) {
            data_bit_size = field->fieldoffset;
            data_size = static_cast<int32_t>((int64_t{data_bit_size} + 7) / 8);
        } else {
            data_size = field->fieldoffset;
            int32_t align = field->vardef ? field->vardef->alignment() : 0;
            if (align == 0) align = size_to_alignment(field->size());
            align = clamp_alignment(align, min_align, field_alignment);
            record_alignment = static_cast<int8_t>(std::max<int32_t>(record_alignment, align));
        }
    }
    // Changing the owner takes the definition out of the variant's list, so the loop keeps taking
    // the first entry until none is left. An index counting upwards would skip every second
    // definition.
    while (variant->def_list->count() > 0)
        static_cast<tdef*>(variant->def_list->get(0))->change_owner(this);

    data_size = saved_size;
    field_alignment = saved_field_alignment;
}

tObjectSymtable::tObjectSymtable(tobjectdef* def, const std::string& table_name,
                                 int32_t packing_value)
    : tabstractrecordsymtable(table_name, packing_value) {
    table_type = ObjectSymtable;
    def_owner = def;
}

bool tObjectSymtable::check_duplicate(THashedIDString& key, TSymEntry* entry) {
    if (!def_owner) raise_internal_error(200602061);
    auto* sym = static_cast<tsym*>(entry);
    auto* obj = static_cast<tobjectdef*>(def_owner);
    // Locals and parameters arrive here too, because the tables of a method pass their names on to
    // the table of its class.
    const bool local_or_para = sym->typ == localvarsym || sym->typ == paravarsym;
    if (has_mode(m_duplicate_names) && local_or_para) return false;
    // In Delphi mode a class may repeat a member name of an ancestor; objects may not.
    if ((!local_or_para && sym->typ != fieldvarsym) ||
        (has_mode(m_delphi) && obj->objecttype != odt_object))
        return tstoredsymtable::check_duplicate(key, entry);
    // What remains are the cases where ancestors count: fields, and the locals or parameters of
    // methods. The search begins with the class itself and goes up to the nearest member of that
    // name.
    tsym* hsym = lookup_symbol_in_class(obj, key.id);
    // An ancestor's member that this class may not access does not count as a clash, so its name
    // can be used again.
    if (hsym && hsym->is_accessible(obj, obj)) {
        report_duplicate_identifier(key, sym, hsym);
        return true;
    }
    return false;
}

void tabstractlocalsymtable::write_to_file(Tcompilerkqufile& file) {
    with_entry_kind(file, kqu_sub_entry, [&] { write_defs_and_syms(file); });
}

tabstractlocalsymtable::tabstractlocalsymtable(TSymtabletype kind, tdef* procdef_owner,
                                               uint8_t routine_level)
    : tstoredsymtable("") {
    table_type = kind;
    def_owner = procdef_owner;
    level = routine_level;
}

tlocalsymtable::tlocalsymtable(tdef* procdef_owner, uint8_t routine_level)
    : tabstractlocalsymtable(localsymtable, procdef_owner, routine_level) {}

bool tlocalsymtable::check_duplicate(THashedIDString& key, TSymEntry* entry) {
    // A local table must belong to a routine; without one the parameters and the class could not
    // be consulted.
    tprocdef* pd = owner_procdef(this);
    if (!pd) raise_internal_error(200602042);
    auto* sym = static_cast<tsym*>(entry);
    const bool dup_names = has_mode(m_duplicate_names);
    const auto is_result_var = [](tsym* s) {
        return is_local_or_absolute(s) &&
               static_cast<tabstractvarsym*>(s)->varoptions.contains(vo_is_funcret);
    };
    // Casts without testing the kind, so it may be called only after is_result_var has answered
    // true. The `&&` in the conditions below keeps that order.
    const auto is_named_result = [](tsym* s) {
        return has_mode(m_result) &&
               static_cast<tabstractvarsym*>(s)->varoptions.contains(vo_is_result);
    };

    if (auto* hsym = static_cast<tsym*>(find_hashed(key))) {
        // A local named like the function result takes the name over from the result
        // variable, unless that is the `Result` variable itself.
        if (dup_names && is_result_var(hsym) && !is_named_result(hsym))
            hide_symbol(hsym);
        else
            report_duplicate_identifier(key, sym, hsym);
        return true;
    }
    if (pd->parast) {
        // Parameters share the routine's scope, so they are checked as well. Here the new symbol
        // is the one that gives way: a result variable with the name of a parameter is hidden and
        // the parameter keeps the name. In the local table above it is the existing result
        // variable that is hidden.
        if (auto* hsym = static_cast<tsym*>(pd->parast->find_hashed(key))) {
            if (dup_names && is_result_var(sym) && !is_named_result(sym))
                hide_symbol(sym);
            else
                report_duplicate_identifier(key, sym, hsym);
            return true;
        }
    }
    // The result variable bears the name of its function. For a method that name is a member of
    // the class, so checking it there would report a clash for the method itself.
    if (dup_names || is_function_result_symbol(sym)) return false;
    if (tabstractrecordsymtable* members = declaring_class_table(pd))
        return members->check_duplicate(key, entry);
    return false;
}

tparasymtable::tparasymtable(tdef* procdef_owner, uint8_t routine_level)
    : tabstractlocalsymtable(parasymtable, procdef_owner, routine_level) {}

bool tparasymtable::check_duplicate(THashedIDString& key, TSymEntry* entry) {
    // The parameter list itself is checked in every mode. The comparison with the class members
    // follows only for methods, and only when duplicate names are not allowed.
    if (tstoredsymtable::check_duplicate(key, entry)) return true;
    if (has_mode(m_duplicate_names)) return false;
    if (tabstractrecordsymtable* members = declaring_class_table(owner_procdef(this)))
        return members->check_duplicate(key, entry);
    return false;
}

tabstractuniTSymtable::tabstractuniTSymtable(const std::string& table_name, uint16_t id)
    : tstoredsymtable(table_name) {
    // The number is the index into the unit map of the module being compiled, where
    // count_symbol_use records that a unit is really used.
    module_id = id;
    level = 1;
}

bool tabstractuniTSymtable::is_current_unit() const {
    return current_module &&
           (static_cast<const TSymtable*>(current_module->globalsymtable) == this ||
            static_cast<const TSymtable*>(current_module->localsymtable) == this);
}

namespace {

/// The rule of unit-level tables for a name already filed in `st`.
bool unit_duplicate(THashedIDString& key, tsym* sym, tsym* hsym) {
    // A unit name gives way to an identifier declared in the module.
    if (has_mode(m_duplicate_names) && hsym->typ == unitsym)
        hide_symbol(hsym);
    else
        report_duplicate_identifier(key, sym, hsym);
    return true;
}

} // namespace

tglobalsymtable::tglobalsymtable(const std::string& table_name, uint16_t id)
    : tabstractuniTSymtable(table_name, id) {
    table_type = globalsymtable;
}

bool tglobalsymtable::check_duplicate(THashedIDString& key, TSymEntry* entry) {
    auto* hsym = static_cast<tsym*>(find_hashed(key));
    return hsym && unit_duplicate(key, static_cast<tsym*>(entry), hsym);
}

void tglobalsymtable::load_from_file(Tcompilerkqufile& file) {
    tstoredsymtable::load_from_file(file);
    // Both lists are complete now, so references within the unit can be found whatever their order
    // in the file. The base loader leaves this step out, and a table that relies on it has to be
    // resolved by its caller.
    resolve_deref();
}

void tglobalsymtable::write_to_file(Tcompilerkqufile& file) {
    // Unit-level tables write main entries, while member, local and parameter tables write sub
    // entries.
    with_entry_kind(file, kqu_main_entry, [&] { write_defs_and_syms(file); });
}

tstaticsymtable::tstaticsymtable(const std::string& table_name, uint16_t id)
    : tabstractuniTSymtable(table_name, id) {
    table_type = staticsymtable;
}

bool tstaticsymtable::check_duplicate(THashedIDString& key, TSymEntry* entry) {
    if (auto* hsym = static_cast<tsym*>(find_hashed(key)))
        return unit_duplicate(key, static_cast<tsym*>(entry), hsym);
    // The implementation may not redeclare a name of its own interface.
    if (current_module && current_module->localsymtable == this && current_module->globalsymtable)
        return current_module->globalsymtable->check_duplicate(key, entry);
    return false;
}

void tstaticsymtable::load_from_file(Tcompilerkqufile& file) {
    tstoredsymtable::load_from_file(file);
    resolve_deref();
}

void tstaticsymtable::write_to_file(Tcompilerkqufile& file) {
    with_entry_kind(file, kqu_main_entry, [&] { write_defs_and_syms(file); });
}

// ---------------------------------------------------------------------------------------------
// with, exception and macro tables

twithsymtable::twithsymtable(tdef* def, TFPHashObjectList* symbols, TObject* ref_node)
    : TSymtable(""), with_ref_node(ref_node) {
    table_type = withsymtable;
    def_owner = def;
    // The list is borrowed, not copied, so a search in this table sees the members exactly as the
    // record or object holds them at that moment.
    sym_list.reset(symbols);
}

twithsymtable::~twithsymtable() {
    with_ref_node.reset();
    // The list belongs to the record or object: forget it before the base empties the table.
    (void)sym_list.release();
}

// The entries belong to the record or object, so emptying this table must leave them alone.
void twithsymtable::clear() {}

void twithsymtable::insert_def(TDefEntry* /*def*/) {
    // A `with` statement opens a view on existing members and declares no types of its own; a
    // definition arriving here is an internal error.
    raise_internal_error(200602046);
}

tstt_excepTSymtable::tstt_excepTSymtable() : TSymtable("") {
    table_type = stt_excepTSymtable;
}

tmacrosymtable::tmacrosymtable(bool exported) : tstoredsymtable("") {
    table_type = exported ? exportedmacrosymtable : localmacrosymtable;
    level = 1;
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

void symtable_init() {
    // The stack starts as nil rather than empty, so the lookups below test for nil before they
    // walk it. The macro stack, by contrast, is created here and starts with the predefined macros
    // on it.
    symtable_stack = nullptr;
    system_unit_symtable = nullptr;
    error_sym = new terrorsym();
    error_def = new terrordef();
    predefined_macros = new tmacrosymtable(false);
    macro_symtable_stack = new TSymtablestack();
    macro_symtable_stack->push(predefined_macros);
    // These definitions are found again in each run; a pointer kept from an earlier run could
    // refer to a freed definition.
    class_tobject_def = nullptr;
    intf_iunknown_def = nullptr;
    rec_tguid_def = nullptr;
    duplicate_counter = 0;
}

void symtable_done() {
    // The error symbol and type may have been given the system unit's table as owner; freeing
    // them must touch no table.
    if (error_sym) error_sym->owner = nullptr;
    if (error_def) error_def->owner = nullptr;
    delete error_sym;
    delete error_def;
    error_sym = nullptr;
    error_def = nullptr;
    TSymtable::free_table(predefined_macros);
    predefined_macros = nullptr;
    delete macro_symtable_stack;
    macro_symtable_stack = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lookup

void count_symbol_use(tsym* sym) {
    // Saturated, as the loop weights of the first pass leave it.
    if (sym->refs < INT32_MAX) ++sym->refs;
    // Beyond the symbol's own count, a use of an interface symbol counts for its unit. The module
    // number of the table selects the entry in the unit map, so for number 2 the third entry goes
    // up. A number outside the map means that the table is not known to this module and is an
    // internal error.
    if (!current_module || !sym->owner || sym->owner->table_type != globalsymtable) return;
    const int32_t id = sym->owner->module_id;
    if (id < 0 || id >= current_module->unit_map_size ||
        id >= static_cast<int32_t>(current_module->unit_map.size()))
        raise_internal_error(200501152);
    ++current_module->unit_map[static_cast<std::size_t>(id)].use_count;
}

namespace {

/// Step 3 of every stack lookup: the hit is taken.
bool accept(tsym* found, TSymtable* st, tsym*& sym, TSymtable*& table) {
    // Outside a routine there is no procinfo to mark, and the hit is taken without setting the
    // flag.
    if (current_procinfo && st->table_type == staticsymtable)
        current_procinfo->flags.include(pi_uses_static_symtable);
    count_symbol_use(found);
    sym = found;
    table = st;
    return true;
}

bool not_found(tsym*& sym, TSymtable*& table) {
    sym = nullptr;
    table = nullptr;
    return false;
}

/// The object type a `with` table shows when it is declared at unit level of the unit being
/// compiled: code inside such a `with` sees members as that class's own code would.
tobjectdef* with_object_class(const TSymtable* st) {
    if (st->table_type != withsymtable || !st->def_owner || st->def_owner->typ != objectdef)
        return nullptr;
    TSymtable* decl = st->def_owner->owner;
    if (!is_unit_level(decl) || !decl->is_current_unit()) return nullptr;
    return static_cast<tobjectdef*>(st->def_owner);
}

} // namespace

bool lookup_symbol(const std::string& name, tsym*& sym, TSymtable*& table) {
    const THashedIDView key(name);
    tobjectdef* current_object = current_object_def();
    // The walk goes from the innermost scope outwards. A name that is found but not accessible
    // does not end it: the search continues, and a symbol further out may still be taken.
    for (TSymtablestackitem* cell = symtable_stack ? symtable_stack->stack : nullptr; cell;
         cell = cell->next) {
        TSymtable* st = cell->symtable;
        auto* found = static_cast<tsym*>(st->find_hashed(key));
        if (!found) continue;
        // Inside a qualifying `with`, access is judged as if from the class it shows; elsewhere
        // the class of the current routine is used. The context passed as second argument stays
        // the class of the current routine in both cases.
        tobjectdef* current_class = with_object_class(st);
        if (!current_class) current_class = current_object;
        if (found->is_accessible(current_class, current_object))
            return accept(found, st, sym, table);
    }
    return not_found(sym, table);
}

bool lookup_type_symbol(const std::string& name, tsym*& sym, TSymtable*& table) {
    const THashedIDView key(name);
    tobjectdef* current_object = current_object_def();
    for (TSymtablestackitem* cell = symtable_stack ? symtable_stack->stack : nullptr; cell;
         cell = cell->next) {
        TSymtable* st = cell->symtable;
        if (st->table_type == ObjectSymtable || st->table_type == recordsymtable ||
            st->table_type == parasymtable) {
            // Only generics declare types among their fields and parameters.
            auto* owner_def = static_cast<tdef*>(st->def_owner);
            if (!owner_def || !(owner_def->defoptions.contains(df_generic) ||
                                owner_def->defoptions.contains(df_specialization)))
                continue;
        }
        auto* found = static_cast<tsym*>(st->find_hashed(key));
        // Fields and parameters are passed over so that one named like a type does not hide the
        // type. Other kinds are accepted, so a caller that needs a type must still test what it
        // gets.
        if (!found || found->typ == paravarsym || found->typ == fieldvarsym) continue;
        // Outside a routine there is no class to judge access from, and the first suitable symbol
        // is taken without the test.
        if (!current_procinfo || found->is_accessible(current_object, current_object))
            return accept(found, st, sym, table);
    }
    return not_found(sym, table);
}

bool lookup_symbol_in_module(tmodule* module, const std::string& name, tsym*& sym,
                             TSymtable*& table) {
    if (!module) return not_found(sym, table);
    const THashedIDView key(name);
    // The implementation table is searched only for the module being compiled, since other units
    // show just their interface. The interface comes first, and access rights are not tested here.
    TSymtable* tables[2] = {module->globalsymtable,
                            module == current_module ? module->localsymtable : nullptr};
    for (TSymtable* st : tables) {
        if (!st) continue;
        if (auto* found = static_cast<tsym*>(st->find_hashed(key))) {
            count_symbol_use(found);
            sym = found;
            table = st;
            return true;
        }
    }
    return not_found(sym, table);
}

bool lookup_class_member(tobjectdef* classh, tobjectdef* contextclassh, const std::string& name,
                         tsym*& sym, TSymtable*& table) {
    const THashedIDView key(name);
    tobjectdef* current_object = current_object_def();
    // Goes from the class to its ancestors. A member that is not accessible is skipped, so an
    // accessible one of the same name in an ancestor can still be found.
    for (tobjectdef* def = classh; def; def = def->childof) {
        TSymtable* st = def->member_table;
        auto* found = st ? static_cast<tsym*>(st->find_hashed(key)) : nullptr;
        if (found && found->is_accessible(contextclassh, current_object)) {
            // Counted so that a private member used only through an instance is not reported
            // as unused.
            count_symbol_use(found);
            sym = found;
            table = st;
            return true;
        }
    }
    return not_found(sym, table);
}

tsym* lookup_symbol_in_class(tobjectdef* classh, const std::string& name) {
    // Unlike lookup_class_member this tests no access rights and counts no use. That suits the
    // duplicate check, which must not make a symbol look used and tests access itself.
    const THashedIDView key(name);
    for (tobjectdef* def = classh; def; def = def->childof)
        if (def->member_table)
            if (auto* found = static_cast<tsym*>(def->member_table->find_hashed(key))) return found;
    return nullptr;
}

ttypesym* lookup_system_type(const std::string& name) {
    TSymEntry* found = system_unit_symtable ? system_unit_symtable->find(name) : nullptr;
    // The compiler cannot go on without its system types, so a missing name, a symbol of another
    // kind or an unloaded system unit is an internal error. Callers need not test for nil.
    if (!found || found->typ != typesym) raise_internal_error(200501251);
    return static_cast<ttypesym*>(found);
}

tmacro* lookup_macro(const std::string& name) {
    return lookup_macro_upper(upper_string(name));
}

tmacro* lookup_macro_upper(const std::string& upper_name) {
    // The name must be in upper case already, as the macros are filed that way; lookup_macro
    // converts it first. The macros of the current module take precedence over those on the stack,
    // and the casts rely on macro tables holding nothing but macros.
    const THashedIDView key(upper_name);
    const TSymtable* local = current_module ? current_module->local_macros : nullptr;
    if (local)
        if (TSymEntry* found = local->find_hashed(key)) return static_cast<tmacro*>(found);
    // The local table is usually on the stack too; searching it again cannot find the name.
    for (TSymtablestackitem* cell = macro_symtable_stack ? macro_symtable_stack->stack : nullptr;
         cell; cell = cell->next)
        if (cell->symtable != local)
            if (TSymEntry* found = cell->symtable->find_hashed(key))
                return static_cast<tmacro*>(found);
    return nullptr;
}

namespace {

/// The first routine of `classh` or an ancestor, in definition order, for which `matches`
/// holds; its symbol and member table through the out parameters.
template <class P>
tprocdef* find_method(tobjectdef* classh, P matches, tprocsym*& sym, TSymtable*& table) {
    // The class itself is searched before its ancestors, so a handler in a descendant takes
    // precedence over an inherited one for the same message.
    for (tobjectdef* def = classh; def; def = def->childof) {
        TSymtable* st = def->member_table;
        if (!st) continue;
        for (int32_t i = 0; i < st->def_list->count(); ++i) {
            auto* d = static_cast<tdef*>(st->def_list->get(i));
            if (d->typ != procdef) continue;
            auto* pd = static_cast<tprocdef*>(d);
            if (!matches(pd)) continue;
            sym = pd->procsym;
            table = st;
            return pd;
        }
    }
    sym = nullptr;
    table = nullptr;
    return nullptr;
}

} // namespace

tprocdef* find_message_method_by_number(tobjectdef* classh, int32_t number, tprocsym*& sym,
                                        TSymtable*& table) {
    return find_method(
        classh,
        [number](tprocdef* pd) {
            return pd->procoptions.contains(po_msgint) && pd->messageinf_i == number;
        },
        sym, table);
}

bool find_message_method_by_name(tobjectdef* classh, const std::string& text, tprocsym*& sym,
                                 TSymtable*& table) {
    // The message text is compared exactly, so a difference in case means no match.
    return find_method(
               classh,
               [&text](tprocdef* pd) {
                   return pd->procoptions.contains(po_msgstr) && pd->messageinf_str == text;
               },
               sym, table) != nullptr;
}

tpropertysym* find_default_property(tobjectdef* classh) {
    for (tobjectdef* def = classh; def; def = def->childof) {
        if (!def->member_table) continue;
        // Within one class the last property marked as default wins, because the loop runs to the
        // end. Between classes the nearest one that has a default property wins.
        tpropertysym* result = nullptr;
        for (tsym* sym : symbols_of(def->member_table))
            if (sym->typ == propertysym &&
                static_cast<tpropertysym*>(sym)->propoptions.contains(ppo_defaultproperty))
                result = static_cast<tpropertysym*>(sym);
        if (result) return result;
    }
    return nullptr;
}

tprocdef* find_assignment_operator_overload(tdef* from, tdef* to) {
    // The internal name of the `:=` operator, filed without its '$'.
    const THashedIDString key("assign");
    // All scopes on the stack are considered, not just the first that declares the operator,
    // because an outer scope may offer a better conversion. Starting from te_incompatible means
    // that nil is returned when no overload fits.
    tprocdef* best = nullptr;
    tequaltype best_level = te_incompatible;
    for (TSymtablestackitem* cell = symtable_stack ? symtable_stack->stack : nullptr; cell;
         cell = cell->next) {
        TSymEntry* found = cell->symtable->find_hashed(key);
        if (!found) continue;
        if (found->typ != procsym) raise_internal_error(200402031);
        tequaltype level = te_incompatible;
        tprocdef* pd = static_cast<tprocsym*>(found)->find_assignment_operator(from, to, level);
        // This relies on tequaltype growing with the quality of the match. As the new level must
        // be strictly higher, the inner scope wins a tie. Nothing beats an exact match, so the
        // search can end there.
        if (level > best_level) {
            best = pd;
            best_level = level;
            if (level == te_exact) break;
        }
    }
    return best;
}

void add_inherited_overloads(tprocsym* sym) {
    if (sym->inherited_overloads_added) return;
    // Set before the work starts, so a later call returns at once. Descendants also read it to
    // learn whether this symbol's list already includes the overloads from further up.
    sym->inherited_overloads_added = true;
    TSymtable* st = sym->owner;
    if (!st || st->table_type != ObjectSymtable) raise_internal_error(200111021);
    auto* obj = static_cast<tobjectdef*>(st->def_owner);
    if (!obj) return;
    const THashedIDString key(sym->name());
    // Goes from the nearest ancestor upwards. add_overloads_to leaves out a definition whose
    // parameters match one already present, so the class's own version stays ahead of inherited
    // ones, and a near ancestor's ahead of a distant one's.
    for (tobjectdef* def = obj->childof; def; def = def->childof) {
        TSymEntry* found = def->member_table ? def->member_table->find_hashed(key) : nullptr;
        if (!found) continue;
        if (found->typ != procsym) raise_internal_error(200111022);
        auto* inherited = static_cast<tprocsym*>(found);
        if (inherited->is_accessible(obj, obj))
            inherited->add_overloads_to(sym, {cpo_allowdefaults, cpo_ignorehidden});
        // That symbol holds its own ancestors' overloads already.
        if (inherited->inherited_overloads_added) break;
    }
}

// ---------------------------------------------------------------------------------------------
// Messages about types

std::string qualified_type_name(tdef* def, tdef* other) {
    // The unit is put in front when both types would print alike apart from case. Two types
    // `TItem` from units `A` and `B` then read `A.TItem` and `B.TItem` instead of the same name
    // twice. A type that is not declared at unit level keeps its plain name.
    std::string s = def->type_name();
    if (other && is_unit_level(def->owner) && def->owner->real_name &&
        upper_string(s) == upper_string(other->type_name()))
        s = *def->owner->real_name + "." + s;
    return s;
}

void report_incompatible_types(tdef* got, tdef* expected) {
    // An error type stands for something already reported, so a mismatch with it would be a second
    // message about the same mistake.
    if (!got || !expected || got->typ == errordef || expected->typ == errordef) return;
    emit_codegen_message2(msgid::type_e_incompatibletypesgot, qualified_type_name(got, expected),
                          qualified_type_name(expected, got));
}

// ---------------------------------------------------------------------------------------------
// Built-in macros

namespace {

/// The macro `name` (upper-cased), created undefined when missing.
tmacro& builtin_macro(const std::string& name) {
    // An existing macro is returned wherever the lookup finds it, so a predefined macro is changed
    // in place and not copied into the module. A new one goes to the module's own table if there
    // is one.
    const std::string key = upper_string(name);
    if (key.empty()) raise_internal_error(2004121201);
    if (tmacro* m = lookup_macro(key)) return *m;
    tmacrosymtable* table = current_module && current_module->local_macros
                                ? current_module->local_macros
                                : predefined_macros;
    auto* m = new tmacro(key);
    table->insert(m, true);
    return *m;
}

void set_macro_text(const std::string& name, const std::string& value, bool compiler_var) {
    // Overwrites whatever the macro held before. It counts as defined even when the value is
    // empty, in which case it has no text. The two public wrappers differ only in whether it is
    // marked as a compiler variable.
    tmacro& m = builtin_macro(name);
    m.is_compiler_var = false;
    m.text.clear();
    emit_message2(msgid::parser_cl_macrosetto, m.name(), value);
    m.text = value;
    m.defined = true;
    m.is_compiler_var = compiler_var;
}

} // namespace

void define_builtin_macro(const std::string& name) {
    tmacro& m = builtin_macro(name);
    // The message appears only when the state changes. A macro that is already defined keeps its
    // text and its compiler variable mark.
    if (!m.defined) emit_message1(msgid::parser_cl_macrodefined, m.name());
    m.defined = true;
}

void set_builtin_macro(const std::string& name, const std::string& value) {
    set_macro_text(name, value, false);
}

void set_builtin_compiler_var(const std::string& name, const std::string& value) {
    set_macro_text(name, value, true);
}

void undefine_builtin_macro(const std::string& name) {
    const std::string key = upper_string(name);
    if (key.empty()) raise_internal_error(2004121201);
    tmacro* m = lookup_macro(key);
    // Unlike the defining routines this creates nothing: undefining an unknown name has no effect.
    // A known macro stays in its table as undefined and without text, so it can be defined again
    // later and pointers to it remain valid.
    if (!m) return;
    if (m->defined) emit_message1(msgid::parser_cl_macroundefined, m->name());
    m->defined = false;
    m->is_compiler_var = false;
    m->text.clear();
}

} // namespace kqc
