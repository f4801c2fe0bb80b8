// Debug-format registry, the run's debug-information writer and the table walks both writers
// share.
#include "asmout/dbgbase.h"

#include "asmout/aasmtai.h"
#include "codegen/paramgr.h"
#include "infra/finput.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

// Indexed by debug format id. Entries start out null, which debuginfo_init takes to mean that the
// format has no writer.
std::array<TDebugInfoClass, tdbg_count> debuginfo_class_registry{};
std::unique_ptr<TDebugInfo> current_debuginfo;

void TDebugInfo::insert_def(TAsmList&, tdef*) {
    abstract_error();
}

void TDebugInfo::write_symtable_defs(TAsmList&, TSymtable*) {
    abstract_error();
}

// Queues the field's type through insert_def. Static fields are left out, as are members of other
// kinds.
void TDebugInfo::field_write_defs(tsym* sym, TAsmList& list) {
    if (sym->typ != fieldvarsym || sym->symoptions.contains(sp_static)) return;
    insert_def(list, static_cast<tfieldvarsym*>(sym)->vardef);
}

// Goes through every overload of the name, but inserts just the return types, not the parameter
// types.
void TDebugInfo::method_write_defs(tsym* sym, TAsmList& list) {
    if (sym->typ != procsym) return;
    auto* ps = static_cast<tprocsym*>(sym);
    for (int32_t i = 0; i < ps->procdef_count(); ++i)
        insert_def(list, ps->get_procdef(i)->returndef);
}

// Clears the marks that write_used_units_defs leaves behind; without this, a later walk would skip
// the units already visited.
void TDebugInfo::reset_unit_marks() {
    if (!loaded_modules) return;
    for (auto* p = loaded_modules->first(); p; p = p->next)
        static_cast<tmodule*>(p)->debug_info_mark = false;
}

// Depth first, so the definitions of the units a unit uses come before its own. The mark is set
// before the recursion, which ends circular uses and keeps a shared unit from being written twice.
void TDebugInfo::write_used_units_defs(TAsmList& list, tmodule* module) {
    for (auto* p = module->used_units.first(); p; p = p->next) {
        tmodule* unit = static_cast<tused_unit*>(p)->module;
        if (!unit || unit->debug_info_mark) continue;
        unit->debug_info_mark = true;
        write_used_units_defs(list, unit);
        if (unit->globalsymtable) write_symtable_defs(list, unit->globalsymtable);
    }
}

// Returns null for a symbol whose table belongs to no definition or to something other than a
// routine or procedural type, such as a record.
tabstractprocdef* owning_routine(const tsym* sym) {
    const TSymtable* st = sym->owner;
    if (!st || !st->def_owner) return nullptr;
    if (st->def_owner->typ != procdef && st->def_owner->typ != procvardef) return nullptr;
    return static_cast<tabstractprocdef*>(st->def_owner);
}

// True when the parameter's slot holds an address instead of the value. A parameter with a local
// copy is read from that copy, so it does not count.
bool is_reference_parameter(tsym* sym) {
    if (sym->typ != paravarsym) return false;
    auto* p = static_cast<tparavarsym*>(sym);
    tabstractprocdef* routine = owning_routine(sym);
    return param_manager && routine &&
           param_manager->push_address_param(p->varspez, p->vardef, routine->proccalloption) &&
           !p->varoptions.contains(vo_has_local_copy) && !is_open_shortstring_type(p->vardef);
}

std::string debug_table_frame(const TSymtable* symtable) {
    const std::string name = symtable->name ? *symtable->name : std::string();
    if (symtable->table_type == globalsymtable)
        return "unit " + name + " has index " + std::to_string(symtable->module_id);
    if (symtable->table_type == staticsymtable) return "Staticsymtable";
    return {};
}

tinputfile* module_source_file(int32_t fileindex) {
    if (!current_module || !current_module->source_files) return nullptr;
    return current_module->source_files->file_by_index(fileindex);
}

// Registering the same id again replaces the earlier class.
void register_debuginfo(const tdbginfo& r, TDebugInfoClass cls) {
    register_debuginfo_info(r);
    debuginfo_class_registry[r.id] = cls;
}

void debuginfo_init() {
    TDebugInfoClass cls = debuginfo_class_registry[target_dbg.id];
    if (!cls) {
        // A fatal text stops the run; the return covers a diagnostics set-up that does not.
        emit_comment(level_fatal, "cg_f_debuginfo_output_not_supported");
        return;
    }
    current_debuginfo = cls();
}

// Destroys the writer, so pointers to it must not be kept beyond this call.
void debuginfo_done() {
    current_debuginfo.reset();
}

void dbgbase_init() {
    register_debuginfo({dbg_none, "NONE"}, [] { return std::make_unique<TDebugInfo>(); });
}

// Removes at most one marker, and just at the head of the list. take_first unlinks it and the
// delete frees it; an empty list is left alone.
void drop_start_marker(TAsmList& list) {
    auto* first = static_cast<tai*>(list.first());
    if (first && first->typ == ait_marker &&
        static_cast<tai_marker*>(first)->kind == mark_BlockStart)
        delete list.take_first();
}

} // namespace kqc
