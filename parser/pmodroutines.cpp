// Module-level routines and object output: the routines that stand for the module itself
// (main program, implicit initialisation and finalisation), the thread-variable list, the
// module's object files in its link lists, call-frame information and the hand-over to the
// assembler.
#include "parser/pmodroutines.h"

#include <exception>
#include <memory>
#include <utility>

#include "asmout/aasmbase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "asmout/assemble.h"
#include "asmout/dbgbase.h"
#include "codegen/procinfo.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/nbas.h"
#include "parser/pdirect.h"
#include "parser/ptype.h"
#include "symbols/derefrecord.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/mangling.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "targets/comprsrc.h"
#include "targets/link.h"

namespace kqc {

namespace {

/// The thread variables of `table` as address and size entries of `list`; how many.
int32_t append_threadvars(TSymtable* table, TLinkedList& list) {
    if (table == nullptr) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < table->sym_list->count(); ++i) {
        auto* sym = static_cast<tsym*>(table->sym_list->get(i));
        if (sym->typ != staticvarsym) continue;
        auto* var = static_cast<tstaticvarsym*>(sym);
        if (!var->varoptions.contains(vo_is_thread_var)) continue;
        list.append(tai_const::create_sym_by_name(var->mangled_name(), 0));
        list.append(tai_const::create_32bit(var->size()));
        ++count;
    }
    return count;
}

/// The implicit routine of each kind: its module flag, name suffix, alias prefix and routine
/// kind.
struct timplicit_routine {
    uint32_t module_flag;
    const char* suffix;
    const char* alias_prefix;
    tproctypeoption routine_kind;
};
constexpr timplicit_routine implicit_routines[] = {
    {modflag_init, "init_implicit", "INIT$", potype_unitinit},
    {modflag_finalize, "finalize_implicit", "FINALIZE$", potype_unitfinalize},
};

} // namespace

tcgprocinfo* create_main_procinfo(const std::string& name, tproctypeoption kind,
                                  TSymtable* module_table) {
    if (current_procinfo != nullptr) raise_internal_error(200304275);
    auto* sym = new tprocsym("$" + name);
    ++sym->refs;
    module_table->insert(sym);

    auto* pd = new tprocdef(1);
    pd->procoptions.include(po_global);
    pd->proctypeoption = kind;
    pd->proccalloption = pocall_stdcall;
    pd->is_forward_decl = false;
    pd->procsym = sym;
    sym->add_procdef(pd);
    pd->set_mangled_name(target_info.c_prefix + name);
    pd->aliasnames = std::make_unique<TStringList>();
    pd->aliasnames->insert(pd->mangled_name());
    complete_calling_convention(pd);
    // The routine's locals are the module's variables.
    TSymtable::free_table(pd->localst);
    pd->localst = module_table;

    // The module's own routine is parsed around the others, whose labels go once they are
    // written: its exit label must last.
    if (current_asmdata != nullptr) current_asmdata->lasting_labels = true;
    std::unique_ptr<tcgprocinfo> pi = procinfo_class(nullptr);
    if (current_asmdata != nullptr) current_asmdata->lasting_labels = false;
    pi->procdef = pd;
    pi->flags.include(pi_do_call);
    return pi.release();
}

void release_main_procinfo(tcgprocinfo* pi) {
    // The module table outlives the routine: the definition must not free it.
    pi->procdef->localst = nullptr;
    current_module->procinfo = nullptr;
    delete pi;
}

void finish_module_routine(tcgprocinfo*& pi) {
    if (!pi) return;
    pi->generate_code();
    pi->free_code_tree();
    release_main_procinfo(pi);
    pi = nullptr;
}

release_routine_on_unwind::release_routine_on_unwind(tcgprocinfo*& ref)
    : ref_(ref), exceptions_(std::uncaught_exceptions()) {}

release_routine_on_unwind::~release_routine_on_unwind() {
    if (ref_ != nullptr && std::uncaught_exceptions() > exceptions_) {
        release_main_procinfo(ref_);
        ref_ = nullptr;
    }
}

tcgprocinfo* create_implicit_init_final(int32_t kind, TSymtable* module_table) {
    if (kind != 1 && kind != 2) raise_internal_error(200304253);
    const timplicit_routine& r = implicit_routines[kind - 1];
    current_module->flags |= static_cast<int32_t>(r.module_flag);
    TSymtable* impl = current_module->localsymtable;
    tcgprocinfo* pi =
        create_main_procinfo(make_mangled_name("", impl, r.suffix), r.routine_kind, module_table);
    pi->procdef->aliasnames->append(make_mangled_name(r.alias_prefix, impl, ""));
    // The code generator adds the module variables' initialisation or finalisation.
    pi->code_tree = tnothingnode::create();
    return pi;
}

void write_threadvar_list() {
    if (target_info.flags.contains(tf_section_threadvars)) return;
    TLinkedList entries;
    int32_t count = append_threadvars(current_module->globalsymtable, entries);
    count += append_threadvars(current_module->localsymtable, entries);
    if (count == 0) return;
    entries.append(tai_const::create_32bit(0));
    const std::string name = make_mangled_name("THREADVARLIST", current_module->localsymtable, "");
    TAsmList& globals = *current_asmdata->asm_lists[al_globals];
    new_section_with_symbol(globals, name, AT_DATA, true, sec_data, 4);
    globals.append_list(entries);
    append_symbol_end(globals, name);
    current_module->flags |= modflag_threadvars;
}

void add_module_object_to_link_lists() {
    current_module->link_unit_objects.add(current_module->object_file_name, link_static);
    current_module->flags |= modflag_object_file;
    if (smart_linking_by_pieces()) {
        current_module->link_unit_static_libs.add(current_module->static_library_file_name,
                                                  link_smart);
        current_module->flags |= modflag_smartlink_lib;
    }
}

void write_call_frame_info() {
    if (smart_linking_by_pieces()) return;
    if (!target_info.flags.contains(tf_needs_dwarf_cfi)) return;
    if (!target_asm.flags.contains(af_supports_dwarf)) return;
    auto& dwarf = current_asmdata->asm_lists[al_dwarf];
    dwarf = std::make_unique<TAsmList>();
    current_asmdata->asm_cfi->start_module_frames(*dwarf);
}

void assemble_current_module() {
    if ((current_settings.module_switches.contains(cs_debuginfo) ||
         current_settings.global_switches.contains(cs_use_lineinfo)) &&
        current_debuginfo)
        current_debuginfo->insert_module_info();
    assemble_module(false);
    if (smart_linking_by_pieces()) {
        assemble_module(true);
        if (target_asm.flags.contains(af_needar) && linker) linker->make_static_library();
    }
    compile_resource_files();
}

bool module_has_code() {
    if (status.error_count != 0) return false;
    if (module_streamed()) return true;
    for (const auto& list : current_asmdata->asm_lists)
        if (list && !list->is_empty()) return true;
    return false;
}

void free_routine_local_symtables(TSymtable* symtable) {
    for (int32_t i = 0; i < symtable->def_list->count(); ++i) {
        auto* def = static_cast<tdef*>(symtable->def_list->get(i));
        if (def == nullptr || def->typ != procdef) continue;
        auto* pd = static_cast<tprocdef*>(def);
        if (pd->localst == nullptr || pd->procoptions.contains(po_inline) ||
            pd->localst->table_type == staticsymtable)
            continue;
        // Nested routines first: their definitions live in the local table.
        free_routine_local_symtables(pd->localst);
        TSymtable::free_table(pd->localst);
        pd->localst = nullptr;
    }
}

bool local_symtable_read_later(TSymtable* table) {
    // The module's end writes the tables of local types and finalises static locals.
    if (type_tables_pending(table)) return true;
    for (int32_t i = 0; i < table->sym_list->count(); ++i) {
        auto* sym = static_cast<tsym*>(table->sym_list->get(i));
        if (sym->typ == staticvarsym) return true;
        if (sym->typ == constsym &&
            static_cast<tconstsym*>(sym)->consttyp == constresourcestring)
            return true;
    }
    for (int32_t i = 0; i < table->def_list->count(); ++i) {
        auto* def = static_cast<tdef*>(table->def_list->get(i));
        if (def == nullptr || def->typ != procdef) continue;
        auto* pd = static_cast<tprocdef*>(def);
        // An inline routine's body is read again where it is called.
        if (pd->procoptions.contains(po_inline) || pd->inlininginfo) return true;
        if (pd->localst != nullptr && pd->localst->table_type != staticsymtable &&
            local_symtable_read_later(pd->localst))
            return true;
    }
    return false;
}

void free_local_symtable_once_written(tprocdef* pd) {
    if (pd->localst == nullptr || pd->localst->table_type == staticsymtable) return;
    // Only a streamed module has written the code that names the locals; the debug writers
    // and the whole-module path go over it at the end.
    if (error_count() != 0 || !module_streamed()) return;
    if (pd->procoptions.contains(po_inline) || pd->inlininginfo ||
        pd->defoptions.contains(df_generic))
        return;
    if (local_symtable_read_later(pd->localst)) return;
    if (current_module->is_unit) {
        // The unit's file stores the references of every routine's locals: they are kept
        // to be written in their place.
        tderef_targets targets;
        {
            const tderef_recording recording(targets);
            auto* st = static_cast<tstoredsymtable*>(pd->localst);
            st->build_deref();
            st->build_deref_impl();
        }
        keep_freed_local_derefs(pd, std::move(targets));
    }
    pd->funcretsym = nullptr; // it lives in the table
    TSymtable::free_table(pd->localst);
    pd->localst = nullptr;
}

} // namespace kqc
