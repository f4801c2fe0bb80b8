// The unit parser: a unit from its heading to the final `.`, then its code, tables, object and
// KQU file; the uses clause, the implicit units and the reset of the used units' definitions,
// which the program parser shares.
#include "parser/punit.h"

#include <memory>
#include <vector>

#include "asmout/aasmdata.h"
#include "asmout/dbgbase.h"
#include "codegen/ncgwrap.h"
#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "parser/parser.h"
#include "parser/pbase.h"
#include "parser/pdecpart.h"
#include "parser/pexpr.h"
#include "parser/pmodroutines.h"
#include "parser/presstr.h"
#include "parser/ptype.h"
#include "parser/scanner.h"
#include "symbols/fkqu.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/mangling.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"
#include "targets/export.h"
#include "targets/import.h"

namespace kqc {

namespace {

/// Unit names of a uses clause are kept to this length.
constexpr std::size_t unit_name_max = 127;
/// Unit file names are checked against this many leading characters of a long unit name.
constexpr std::size_t short_name_length = 8;

/// A unit's new interface table while its heading and interface uses clause are read: it takes
/// the unit symbols of the clause, but the module's interface slot stays empty, so the loader
/// still sees the unit as not yet loaded (and reports a circular interface use). The innermost
/// unit compiled on demand is last.
struct tpending_interface {
    tmodule* module;
    std::unique_ptr<tglobalsymtable> table;
};
std::vector<tpending_interface> pending_interfaces;

/// Holds `table` as the pending interface of `module` until `release`, freeing it on any other
/// way out.
class tpending_interface_guard {
  public:
    tpending_interface_guard(tmodule* module, tglobalsymtable* table) {
        pending_interfaces.push_back({module, std::unique_ptr<tglobalsymtable>(table)});
    }
    ~tpending_interface_guard() {
        if (!released_) pending_interfaces.pop_back();
    }
    tpending_interface_guard(const tpending_interface_guard&) = delete;
    tpending_interface_guard& operator=(const tpending_interface_guard&) = delete;
    tglobalsymtable* release() {
        tglobalsymtable* t = pending_interfaces.back().table.release();
        pending_interfaces.pop_back();
        released_ = true;
        return t;
    }

  private:
    bool released_ = false;
};

/// The table that receives the unit symbols of `module`'s uses clauses: its pending interface
/// table during a unit heading, else its implementation table.
TSymtable* unit_symbol_table(tmodule* module) {
    for (auto i = pending_interfaces.rbegin(); i != pending_interfaces.rend(); ++i)
        if (i->module == module) return i->table.get();
    if (!module->localsymtable) raise_internal_error(202612852);
    return module->localsymtable;
}

/// `load_unit`, then the position of the current token as it was: the loader takes the position
/// again from the scanner while the unit is still the current module, which would give the next
/// message the unit's file and the column after the token.
void load_unit_keeping_position(tkqumodule* unit) {
    const tfileposinfo position = token_filepos;
    unit->load_unit();
    token_filepos = position;
    current_filepos = position;
}

tkqumodule* current_kqu_module() {
    auto* m = dynamic_cast<tkqumodule*>(current_module);
    if (!m) raise_internal_error(202612850);
    return m;
}

/// The module's used unit named `upper_name`; nil when it uses none of that name.
tmodule* find_used_unit(tmodule* module, const std::string& upper_name) {
    for (TLinkedListItem* i = module->used_units.first(); i; i = i->next) {
        auto* u = static_cast<tused_unit*>(i);
        if (u->module->module_name == upper_name) return u->module;
    }
    return nullptr;
}

/// The unit's interface table for lookups, and its exported macros in MacPas mode.
void push_unit_tables(tmodule* unit) {
    symtable_stack->push(unit->globalsymtable);
    if (current_settings.mode_switches.contains(m_mac) && unit->exported_macros)
        macro_symtable_stack->push(unit->exported_macros);
}

/// The macros defined by the unit, copied into the table that other MacPas units see.
void export_local_macros() {
    current_module->exported_macros = new tmacrosymtable(true);
    TFPHashObjectList& locals = *current_module->local_macros->sym_list;
    for (int32_t i = 0; i < locals.count(); ++i)
        if (auto* m = static_cast<tmacro*>(locals.get(i)))
            current_module->exported_macros->insert(m->copy());
}

/// The unit's file name rule: the name must be the file's base name, or its first 8 characters
/// when the file has a short name.
void check_unit_name(const std::string& file_name_as_written, const std::string& old_name) {
    const std::string file_name = upper_string(change_file_ext(file_name_as_written, ""));
    const std::string& n = current_module->module_name;
    const std::string n8 = n.substr(0, short_name_length);
    bool illegal = false;
    if (n != file_name)
        illegal = n.size() <= short_name_length || n8 != file_name;
    else
        illegal = old_name.size() > short_name_length && old_name != n;
    if (illegal) emit_message1(msgid::unit_e_illegalunitname, current_module->real_module_name);
}

/// The routine with an empty body for a module that has none but whose variables need setting
/// up and clearing, in `routine` in place of the one it held.
void make_init_final(int32_t kind, TSymtable* table, tcgprocinfo*& routine) {
    if (routine) release_main_procinfo(routine);
    // Nil first: the guard of `routine` must not release it again if the next step aborts.
    routine = nullptr;
    routine = create_implicit_init_final(kind, table);
}

/// True when the line-information unit must read stabs: the format being written is stabs,
/// whether -g chose it or it is the target's default (no -gs/-gw given).
bool line_info_reads_stabs() { return target_dbg.id == dbg_stabs; }

} // namespace

uint16_t module_table_id(const tmodule* module) {
    return static_cast<uint16_t>(module->loaded_index);
}

tinputfile* outermost_input_file() {
    tinputfile* f = current_scanner->current_input;
    while (f && f->next) f = f->next;
    return f;
}

bool stop_on_module_errors() {
    if (error_count() == 0) return false;
    if (!status.skip_rest) {
        status.skip_rest = true;
        emit_message1(msgid::unit_f_therewereerrorscompiling, std::to_string(error_count()));
    }
    return true;
}

namespace {

/// The heading through `interface`: the unit's name, which must suit its file when asked, and
/// the library export that the name prepares.
void read_unit_heading(tmodule* module) {
    if (current_settings.mode_switches.contains(m_mac)) module->mode_switch_allowed = false;
    consume_token(_UNIT);
    if (compile_level == 1) status.main_is_program = false;

    if (token == _ID) {
        tinputfile* file = outermost_input_file();
        const std::string old_name = module->module_name;
        module->set_file_names(file->path + file->name, true);
        module->set_module_name(original_pattern);
        if (current_settings.global_switches.contains(cs_check_unit_name)) 
            check_unit_name(file->name, old_name);
        if (module->module_name == "SYSTEM")
            current_settings.module_switches.include(cs_compilesystem);
    }
    if ((target_info.system == system_arm_linux || target_info.system == system_arm_wince) && export_lib)
        export_lib->prepare_lib(module->real_module_name);
    consume_token(_ID);
    consume_token(_SEMICOLON);
    consume_token(_INTERFACE);
}

/// The state of a unit's interface, set once its heading is read.
void begin_interface(tmodule* module) {
    module->in_module_header = false;
    define_pic_macros();
    emit_message1(msgid::unit_u_loadinginterfaceunits, module->module_name);
    status.module_name = module->real_module_name;
    // A unit that the mode would load implicitly must not load itself.
    if (module->module_name == "OBJPAS") current_settings.mode_switches.exclude(m_objpas);
    if (module->module_name == "MACPAS") current_settings.mode_switches.exclude(m_mac);
    parsing_interface = true;
}

/// The unit's interface table with the units loaded implicitly and those of the interface's uses
/// clause, which it takes while it sits in the implementation slot; `compiling_system` tells
/// whether the unit is the system unit, which has no uses clause. Nil when the clause compiled
/// the unit on demand.
tglobalsymtable* read_interface_uses(tmodule* module, bool& compiling_system) {
    auto* interface_table = new tglobalsymtable(module->module_name, module_table_id(module));
    tpending_interface_guard pending(module, interface_table);
    interface_table->insert(new tunitsym(module->real_module_name, module));
    load_system_and_default_units();
    compiling_system = current_settings.module_switches.contains(cs_compilesystem);
    if (!compiling_system && token == _USES) {
        parse_uses_clause();
        if (module->state == ms_compiled) return nullptr;
    }
    return pending.release();
}

/// The interface declarations into the module's interface table, then the interface's CRC;
/// false when errors stop the module.
bool compile_interface(tmodule* module, tglobalsymtable* interface_table, bool compiling_system) {
    reset_used_unit_defs();
    module->update_unit_map();

    emit_message1(msgid::parser_ul_parsinginterfaceof, module->real_module_name);
    symtable_stack->push(interface_table);
    parse_interface_declarations();
    symtable_stack->pop(interface_table);
    if (current_settings.mode_switches.contains(m_mac)) export_local_macros();
    if (stop_on_module_errors()) return false;
    if (!compiling_system) current_kqu_module()->compute_unit_crc();
    return true;
}

/// Ends the interface and opens the implementation with its uses clause; false when a MacPas
/// unit ends after its interface, so it has no implementation.
bool begin_implementation(tmodule* module, tstaticsymtable*& implementation_table) {
    module->in_interface = false;
    module->interface_compiled = true;
    reload_flagged_units();
    const bool has_implementation =
        !(current_settings.mode_switches.contains(m_mac) && try_consume_token(_END));
    parsing_interface = false;
    implementation_table = new tstaticsymtable(module->module_name, module_table_id(module));
    module->localsymtable = implementation_table;
    if (has_implementation) {
        consume_token(_IMPLEMENTATION);
        emit_message1(msgid::unit_u_loadingimplementation, module->module_name);
        parse_implementation_uses();
    }
    return has_implementation;
}

/// The initialisation and finalisation routines, parsed or made empty where variables need them,
/// each compiled to code.
void compile_init_final_routines(tmodule* module, bool has_implementation,
                                 tglobalsymtable* interface_table,
                                 tstaticsymtable* implementation_table) {
    tcgprocinfo* init_routine = nullptr;
    tcgprocinfo* final_routine = nullptr;
    const release_routine_on_unwind init_guard(init_routine), final_guard(final_routine);
    if (has_implementation) {
        emit_message1(msgid::parser_ul_parsingimplementation, module->module_name);
        if (module->in_interface) raise_internal_error(200212285);
        init_routine = create_main_procinfo(make_mangled_name("", implementation_table, "init"),
                                            potype_unitinit, implementation_table);
        init_routine->procdef->aliasnames->insert(make_mangled_name("INIT$", implementation_table, ""));
        init_routine->parse_body();
        module->main_position = init_routine->entry_pos;
    }
    compile_generic_method_bodies();

    const bool needs_init =
        interface_table->needs_init_final() || implementation_table->needs_init_final();
    if (needs_init && (module->flags & modflag_init) == 0)
        make_init_final(1, implementation_table, init_routine);
    if (has_implementation && token == _FINALIZATION) {
        module->flags |= modflag_finalize;
        final_routine = create_main_procinfo(make_mangled_name("", implementation_table, "finalize"),
                                             potype_unitfinalize, implementation_table);
        final_routine->procdef->aliasnames->insert(
            make_mangled_name("FINALIZE$", implementation_table, ""));
        final_routine->parse_body();
    } else if (needs_init) {
        make_init_final(2, implementation_table, final_routine);
    }
    // Checked again with the other end-of-module walks, too late for a goto without a target.
    if (error_count() == 0) implementation_table->check_used_labels();
    finish_module_routine(init_routine);
    finish_module_routine(final_routine);
}

/// The end-of-unit checks of both tables: forwards, labels, unused symbols and units.
void check_unit_tables(tmodule* module, tglobalsymtable* interface_table,
                       tstaticsymtable* implementation_table) {
    interface_table->check_forwards();
    interface_table->report_unused_private();
    interface_table->remove_foreign_overloads();
    implementation_table->report_unused();
    implementation_table->report_unused_private();
    implementation_table->check_forwards();
    implementation_table->check_labels();
    implementation_table->remove_foreign_overloads();
    module->report_unused_units();
}

/// The unit's data beside its routines: interface wrappers, type tables, thread variables,
/// resource strings, debugging information and the import library.
void write_unit_data(tmodule* module, tglobalsymtable* interface_table,
                     tstaticsymtable* implementation_table) {
    TAsmList& procedures = *current_asmdata->asm_lists[al_procedures];
    check_implicit_variants_unit();
    write_interface_wrappers(procedures, interface_table);
    write_interface_wrappers(procedures, implementation_table);
    module_code_hook(procedures);
    write_type_tables(interface_table);
    write_type_tables(implementation_table);
    write_threadvar_list();
    write_resource_strings();
    if (current_settings.module_switches.contains(cs_debuginfo) && current_debuginfo)
        current_debuginfo->insert_debug_info();
    scan_shared_libraries(*module);
    if (module->import_libraries.count() > 0 && import_lib) import_lib->generate_lib();
}

/// The unit's object, assembled and linked when it has code; otherwise marked as having none.
void assemble_unit(tmodule* module) {
    const bool has_code = module_has_code();
    if (has_code) {
        add_module_object_to_link_lists();
    } else {
        module->flags |= modflag_no_code;
        module->flags &= ~modflag_debuginfo;
    }
    if (has_code) {
        write_call_frame_info();
        assemble_current_module();
    }
}

/// The KQU file when there are no errors (10045 when the interface changed), then the tables'
/// foreign overloads and routine-local tables are freed.
void write_unit_file_and_free(tmodule* module, bool compiling_system,
                              tglobalsymtable* interface_table,
                              tstaticsymtable* implementation_table) {
    const uint32_t old_interface_crc = module->interface_crc;
    if (error_count() == 0) current_kqu_module()->write_unit_file();
    if (!compiling_system && module->interface_crc != old_interface_crc)
        emit_message1(msgid::unit_u_interfacecrcchanged, module->unit_file_name);
    implementation_table->remove_foreign_overloads();
    interface_table->remove_foreign_overloads();
    free_routine_local_symtables(interface_table);
    free_routine_local_symtables(implementation_table);
}

} // namespace

// unit = UNIT id ";" INTERFACE [uses] interface-decls
//        [IMPLEMENTATION [uses] decls] [INITIALIZATION stmts] [FINALIZATION stmts] END "."
void parse_unit() {
    tmodule* const module = current_module;
    read_unit_heading(module);
    begin_interface(module);
    bool compiling_system = false;
    tglobalsymtable* const interface_table = read_interface_uses(module, compiling_system);
    if (!interface_table) return;
    module->globalsymtable = interface_table;
    if (!compile_interface(module, interface_table, compiling_system)) return;

    tstaticsymtable* implementation_table = nullptr;
    const bool has_implementation = begin_implementation(module, implementation_table);
    if (module->state == ms_compiled) return;
    reset_used_unit_defs();
    module->update_unit_map();
    symtable_stack->push(interface_table);
    symtable_stack->push(implementation_table);
    compile_init_final_routines(module, has_implementation, interface_table, implementation_table);
    symtable_stack->pop(implementation_table);
    symtable_stack->pop(interface_table);
    consume_token(_POINT);

    if (error_count() == 0) check_unit_tables(module, interface_table, implementation_table);
    if (stop_on_module_errors()) return;
    write_unit_data(module, interface_table, implementation_table);
    assemble_unit(module);
    write_unit_file_and_free(module, compiling_system, interface_table, implementation_table);
    if (stop_on_module_errors()) return;
    emit_message1(msgid::unit_u_finishedcompilingunit, module->module_name);
}

// uses = USES name [IN string] {"," name [IN string]} ";"
void parse_uses_clause() {
    tmodule* const module = current_module;
    consume_token(_USES);
    for (;;) {
        std::string name = cut_string(pattern, unit_name_max);
        std::string real_name = cut_string(original_pattern, unit_name_max);
        consume_token(_ID);
        std::string explicit_file;
        if (!current_settings.mode_switches.contains(m_tp7) && try_consume_token(_OP_IN)) {
            parse_string_constant(explicit_file);
            explicit_file = normalize_file_name(explicit_file);
        }
        if (name == "LINEINFO") {
            emit_message(msgid::parser_w_dontloadlineinfounit);
            name = real_name = line_info_reads_stabs() ? "LNFOSTBS" : "LNFODWRF";
        }
        if (name == "OBJPAS") emit_message(msgid::parser_w_dontloadobjpasunit);
        if (name == module->module_name) {
            emit_message1(msgid::sym_e_duplicateidentifier, name);
        } else {
            tmodule* unit = find_used_unit(module, name);
            if (unit)
                emit_message1(msgid::sym_e_duplicateidentifier, name);
            else
                unit = register_unit(module, real_name, explicit_file);
            auto* sym = new tunitsym(real_name, nullptr);
            unit_symbol_table(module)->insert(sym);
            module->add_used_unit(unit, true, sym);
        }
        if (token != _COMMA) break;
        pattern.clear();
        consume_token(_COMMA);
    }

    // The units load after the whole clause is read, in its order, the last one on top.
    for (TLinkedListItem* i = module->used_units.first(); i; i = i->next) {
        auto* u = static_cast<tused_unit*>(i);
        if (!u->in_uses || u->in_interface != module->in_interface) continue;
        auto* unit = dynamic_cast<tkqumodule*>(u->module);
        if (!unit) raise_internal_error(202612851);
        load_unit_keeping_position(unit);
        if (module->state == ms_compiled) return;
        unit->add_dependent_unit(module);
        u->checksum = unit->crc;
        u->interface_checksum = unit->interface_crc;
        if (u->unitsym) u->unitsym->module = unit;
        push_unit_tables(unit);
    }
    consume_token(_SEMICOLON);
}

void parse_implementation_uses() {
    if (token == _USES) parse_uses_clause();
}

void add_implicit_unit(const std::string& name) {
    tmodule* const module = current_module;
    tkqumodule* unit = register_unit(module, name, "");
    load_unit_keeping_position(unit);
    unit->add_dependent_unit(module);
    push_unit_tables(unit);
    // Counted as used, so that no unused-unit hint names a unit the user did not ask for.
    auto* sym = new tunitsym(unit->real_module_name, unit);
    ++sym->refs;
    unit_symbol_table(module)->insert(sym);
    module->add_used_unit(unit, false, sym);
}

void load_system_and_default_units() {
    symtable_stack->clear();
    macro_symtable_stack->clear();
    macro_symtable_stack->push(predefined_macros);
    if (current_settings.module_switches.contains(cs_compilesystem)) {
        system_unit_symtable = unit_symbol_table(current_module);
        register_builtin_routines();
        create_base_types();
        error_sym->owner = system_unit_symtable;
        error_def->owner = system_unit_symtable;
        return;
    }
    add_implicit_unit("System");
    system_unit_symtable = symtable_stack->top();
    load_base_types();
    error_sym->owner = system_unit_symtable;
    error_def->owner = system_unit_symtable;
    if (!current_module->is_unit) {
        const tglobalswitches& g = current_settings.global_switches;
        if (g.contains(cs_use_heaptrc)) add_implicit_unit("HeapTrc");
        if (g.contains(cs_use_lineinfo))
            add_implicit_unit(line_info_reads_stabs() ? "lnfostbs" : "lnfodwrf");
        if (g.contains(cs_gdb_valgrind)) add_implicit_unit("CMem");
    }
    if (current_settings.mode_switches.contains(m_objpas)) add_implicit_unit("ObjPas");
    if (current_settings.mode_switches.contains(m_mac)) add_implicit_unit("MacPas");
    if (current_settings.global_switches.contains(cs_load_zvkylix_unit)) {
        add_implicit_unit("ZVKylix");
        add_implicit_unit("DynLibs");
    }
}

void check_implicit_variants_unit() {
    if ((current_module->flags & modflag_uses_variants) == 0) return;
    if (current_module->module_name == "VARUTILS") return;
    for (TLinkedListItem* i = loaded_modules->first(); i; i = i->next)
        if (static_cast<tmodule*>(i)->module_name == "VARIANTS") return;
    emit_message(msgid::parser_w_implicitusesofvariants);
    add_implicit_unit("Variants");
}

namespace {

/// Resets the definitions of `module`'s used units, each unit once, depth first.
void reset_unit_defs_from(tmodule* module) {
    for (TLinkedListItem* i = module->used_units.first(); i; i = i->next) {
        tmodule* unit = static_cast<tused_unit*>(i)->module;
        if (unit->defs_reset_mark) continue;
        unit->defs_reset_mark = true;
        if (!unit->globalsymtable) continue;
        unit->globalsymtable->reset_defs();
        reset_unit_defs_from(unit);
    }
}

} // namespace

void reset_used_unit_defs() {
    for (TLinkedListItem* i = loaded_modules->first(); i; i = i->next)
        static_cast<tmodule*>(i)->defs_reset_mark = false;
    reset_unit_defs_from(current_module);
}

void define_pic_macros() {
    if (!current_settings.module_switches.contains(cs_create_pic)) return;
    define_builtin_macro("ZVK_PIC");
    define_builtin_macro("PIC");
}

} // namespace kqc
