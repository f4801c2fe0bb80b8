// The program and library parser: heading, uses clause and main block, then the tables only the
// main module carries (INITFINAL, thread-variable lists, resource-string tables, version and
// sizes, resource pointers), assembling and, at the outer level, linking every loaded module.
#include "parser/pprogram.h"

#include <memory>
#include <string>
#include <vector>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "asmout/dbgbase.h"
#include "codegen/cgobj.h"
#include "codegen/ncgwrap.h"
#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/comphook.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "parser/parser.h"
#include "parser/pbase.h"
#include "parser/pdecpart.h"
#include "parser/pmodroutines.h"
#include "parser/presstr.h"
#include "parser/ptype.h"
#include "parser/punit.h"
#include "parser/scanner.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/mangling.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"
#include "targets/deffile.h"
#include "targets/export.h"
#include "targets/import.h"
#include "targets/link.h"

namespace kqc {

namespace {

// On these two systems a program gets an export library just as a library does. The heading parser
// tests this before preparing the library and `parse_program` tests it again before generating it,
// so a change to the condition keeps both ends in step.
bool exports_on_every_program() {
    return target_info.system == system_arm_linux || target_info.system == system_arm_wince;
}

void prepare_export_lib(const std::string& name) {
    if (export_lib) export_lib->prepare_lib(name);
}

/// Every module that contributes to a program table, in table order: the units in the order
/// their loads finished, then the program.
std::vector<tmodule*> units_then_program() {
    // The order matters to INITFINAL and the thread-variable table, which are filled by walking
    // this result. A missing load list is treated as empty, which leaves the program as the only
    // entry.
    std::vector<tmodule*> out;
    if (used_units_in_load_order)
        for (TLinkedListItem* i = used_units_in_load_order->first(); i; i = i->next)
            out.push_back(static_cast<tused_unit*>(i)->module);
    out.push_back(current_module);
    return out;
}

TAsmList& globals_list() {
    return *current_asmdata->asm_lists[al_globals];
}

/// A table of 32-bit words under the global data symbol `name`: a smart-link cut, its own data
/// section, the symbol, `words` and the end marker.
void append_word_table(const std::string& name, std::vector<tai*> words) {
    // The symbol is created with size 0 because the number of words varies; `append_symbol_end`
    // closes it after the last one. The section has to be opened before the symbol, and the symbol
    // has to precede its words, or the label would not mark the table's first word.
    TAsmList& list = globals_list();
    maybe_new_object_piece(list);
    new_section(list, sec_data, name, 4);
    list.append(tai_symbol::create_global_by_name(name, AT_DATA, 0));
    for (tai* w : words) list.append(w);
    append_symbol_end(list, name);
}

/// `name` as a global data symbol of `size` bytes in a data section of its own.
void start_sized_data(TAsmList& list, const std::string& name, int32_t size, int32_t alignment) {
    // The size is declared up front, so there is no end marker. The caller must append exactly
    // `size` bytes next, as with one 32-bit constant for a size of 4.
    new_section(list, sec_data, name, alignment);
    list.append(tai_symbol::create_global_by_name(name, AT_DATA, size));
}

/// program = [PROGRAM id ["(" id {"," id} ")"] ";" | LIBRARY id ";"]
void parse_program_heading(bool is_library) {
    tmodule* const module = current_module;
    if (is_library) {
        consume_token(_LIBRARY);
        // The name is taken while the identifier is still the current token; `consume_token(_ID)`
        // below moves the scanner on. The export library is prepared from the name set here, so it
        // has to come later.
        module->set_module_name(original_pattern);
        module->is_library = true;
        prepare_export_lib(module->real_module_name);
        if (target_info.flags.contains(tf_library_needs_pic))
            current_settings.module_switches.include(cs_create_pic);
        consume_token(_ID);
        consume_token(_SEMICOLON);
    } else if (token == _PROGRAM) {
        consume_token(_PROGRAM);
        module->set_module_name(original_pattern);
        if (exports_on_every_program()) prepare_export_lib(module->real_module_name);
        consume_token(_ID);
        // The program parameters are read and ignored.
        if (try_consume_token(_LKLAMMER)) {
            do
                consume_token(_ID);
            while (try_consume_token(_COMMA));
            consume_token(_RKLAMMER);
        }
        // Without a heading the module keeps the name it had on entry, and the branch below
        // prepares the export library under that name. All three branches thus leave a library
        // prepared whenever `parse_program` will generate one.
        consume_token(_SEMICOLON);
    } else if (exports_on_every_program()) {
        prepare_export_lib(module->real_module_name);
    }
}

/// The modules are handed to the linker; all but the main one are freed on the way.
void link_modules() {
    // The definition file is written before the link, and only if the switch asks for it and a
    // writer exists.
    if (current_settings.global_switches.contains(cs_link_deffile) && def_file)
        def_file->write_file();
    TLinkedListItem* i = loaded_modules->first();
    while (i) {
        // The successor is read first because `m` may be removed from the list and deleted in this
        // round.
        TLinkedListItem* next = i->next;
        auto* m = static_cast<tmodule*>(i);
        // The linker must take a module's files before the module is deleted below. Without a
        // linker the loop still runs, so the other modules are freed in that case too.
        if (linker) linker->add_module_files(*m);
        // The main module stays in the list, as the caller goes on using it after this function
        // returns.
        if (m != current_module) {
            loaded_modules->remove(m);
            delete m;
        }
        i = next;
    }
    if (!linker) return;
    if (compiling_library)
        linker->link_library();
    else
        linker->link_program();
}

} // namespace

void parse_program(bool is_library) {
    tmodule* const module = current_module;
    compiling_library = is_library;
    status.main_is_library = is_library;
    status.main_is_program = true;
    parsing_interface = false;
    // A library is made relocatable by default, but a setting given explicitly is left as it is.
    if (is_library && !relocatable_image_set) relocatable_image = true;
    tinputfile* file = outermost_input_file();
    module->set_file_names(file->path + file->name, true);
    // The file names are set before this call, since the heading may replace the module name that
    // later steps build on.
    parse_program_heading(is_library);

    module->in_module_header = false;
    define_pic_macros();
    module->in_interface = false;
    module->interface_compiled = true;
    // Main modules keep their symbols in a static table only. It is stored in `localsymtable`,
    // from which the table writers below build the mangled names of the module's routines and
    // lists.
    auto* table = new tstaticsymtable(module->module_name, module_table_id(module));
    module->localsymtable = table;
    load_system_and_default_units();
    // Implicit units come first and the source's own uses clause last, so the unit map is updated
    // only after all three steps have added their units.
    load_auto_units();
    if (token == _USES) parse_uses_clause();
    reset_used_unit_defs();
    module->update_unit_map();
    // The module's own name is entered as a unit symbol in its table. With no name there is
    // nothing to enter.
    if (!module->real_module_name.empty())
        table->insert(new tunitsym(module->real_module_name, module));

    emit_message1(msgid::parser_ul_parsingimplementation, module->main_source);
    // The table stays on the symbol stack until the module-level routines are finished, because
    // their bodies are parsed and compiled against it; the matching pop comes after the third
    // `finish_module_routine`.
    symtable_stack->push(table);
    // A library's main routine gets a name mangled with its table, while a program uses the plain
    // one. The PASCALMAIN alias added below gives both a common symbol.
    const std::string main_name = is_library
                                      ? make_mangled_name("", table, main_routine_name)
                                      : main_routine_name;
    tcgprocinfo* main_routine = create_main_procinfo(main_name, potype_proginit, table);
    tcgprocinfo* init_routine = nullptr;
    tcgprocinfo* final_routine = nullptr;
    // The guards hold references to the three pointers, so they also cover the routines that are
    // assigned further down. `finish_module_routine` sets each pointer to nil, after which its
    // guard has nothing to release.
    const release_routine_on_unwind main_guard(main_routine), init_guard(init_routine),
        final_guard(final_routine);
    main_routine->procdef->aliasnames->insert("PASCALMAIN");
    main_routine->parse_body();
    module->main_position = main_routine->entry_pos;
    compile_generic_method_bodies();

    // Asked only after the main body and the generic method bodies are done, and kept in a
    // variable because both the initialisation and the finalisation decision depend on it.
    const bool needs_init = table->needs_init_final();
    if (needs_init) init_routine = create_implicit_init_final(1, table);
    // The main block's parser stops at `finalization` without consuming it, so the token is still
    // current here. An explicit section takes the place of the implicit finalisation routine; the
    // two are never created together.
    if (token == _FINALIZATION) {
        module->flags |= modflag_finalize;
        final_routine = create_main_procinfo(make_mangled_name("", table, "finalize"),
                                             potype_unitfinalize, table);
        // INITFINAL refers to the routine by this alias, built from the same prefix, table and
        // empty suffix in `write_initfinal_table`. If one side changes alone, the table names a
        // symbol that nothing defines.
        final_routine->procdef->aliasnames->insert(make_mangled_name("FINALIZE$", table, ""));
        final_routine->parse_body();
    } else if (needs_init) {
        final_routine = create_implicit_init_final(2, table);
    }
    // The module-level bodies share the module table: its labels are checked only after the
    // bodies are compiled, too late for a goto without a target.
    if (error_count() == 0) table->check_used_labels();
    finish_module_routine(main_routine);
    finish_module_routine(init_routine);
    finish_module_routine(final_routine);

    symtable_stack->pop(table);
    consume_token(_POINT);
    // These checks need a completely parsed module; after an error they would add messages that
    // merely follow from the first one.
    if (error_count() == 0) {
        table->report_unused();
        table->report_unused_private();
        table->check_forwards();
        table->check_labels();
        table->remove_foreign_overloads();
        module->report_unused_units();
    }
    if (stop_on_module_errors()) return;

    // Units registered but never loaded take no part in the link. Other modules' used-unit
    // records still point at them, so they are freed only when this compilation ends.
    std::vector<std::unique_ptr<tmodule>> never_loaded;
    for (TLinkedListItem* i = loaded_modules->first(); i;) {
        TLinkedListItem* next = i->next;
        auto* m = static_cast<tmodule*>(i);
        // A unit without an interface table was registered but not loaded. Taking it out here also
        // keeps it out of the later walks over `loaded_modules`, including the resource-string
        // table and the link.
        if (m->is_unit && !m->globalsymtable) {
            loaded_modules->remove(m);
            never_loaded.emplace_back(m);
        }
        i = next;
    }
    check_implicit_variants_unit();
    if (linker) linker->choose_startup_unit();
    if (target_info.system == system_arm_wince) code_generator->emit_exception_prologue();

    TAsmList& procedures = *current_asmdata->asm_lists[al_procedures];
    write_threadvar_list();
    // The wrappers come before the hook and the type tables, as in a unit.
    write_interface_wrappers(procedures, module->globalsymtable);
    write_interface_wrappers(procedures, module->localsymtable);
    module_code_hook(procedures);
    write_type_tables(table);
    scan_shared_libraries(*module);
    if (module->import_libraries.count() > 0 && import_lib) import_lib->generate_lib();
    // Evaluated once because the debug writer is called twice, with the export library generated
    // between the two calls.
    const bool with_debug_info =
        current_settings.module_switches.contains(cs_debuginfo) && current_debuginfo;
    if (with_debug_info) current_debuginfo->insert_debug_info();
    if ((is_library || exports_on_every_program()) && export_lib) export_lib->generate_lib();
    if (with_debug_info) current_debuginfo->reference_sections(procedures);

    // This sets the module's resource-string flag, which `write_resourcestring_tables` reads. Run
    // the other way round, the main module's own strings would be absent from the program-wide
    // table.
    write_resource_strings();
    write_initfinal_table();
    write_threadvar_tables();
    write_resourcestring_tables();
    write_version_and_sizes();
    write_resource_pointers();
    write_call_frame_info();
    add_module_object_to_link_lists();
    // Unlike a unit, a program is assembled even without code: it carries the tables.
    assemble_current_module();
    // The routines' local tables are released only now that the module has been assembled.
    free_routine_local_symtables(table);
    if (stop_on_module_errors()) return;
    if (module->is_unit) return;
    // Only the outermost compilation links. `link_modules` deletes the other modules, which an
    // enclosing compilation would still need.
    if (compile_level == 1) link_modules();
    stop_on_module_errors();
}

void write_initfinal_table() {
    std::vector<tai*> entries;
    int32_t count = 0;
    for (tmodule* m : units_then_program()) {
        // Modules with neither routine take no slot and are not counted, so the count may be
        // smaller than the number of units.
        if ((m->flags & (modflag_init | modflag_finalize)) == 0) continue;
        ++count;
        TSymtable* t = m->localsymtable;
        // Each counted module yields exactly two words, with 0 standing in for a routine it lacks.
        // A unit with only initialisation followed by a program with only finalisation gives 2, 0,
        // INIT$ of the unit, 0, 0, FINALIZE$ of the program.
        if ((m->flags & modflag_init) != 0)
            entries.push_back(tai_const::create_sym_by_name(make_mangled_name("INIT$", t, ""), 0));
        else
            entries.push_back(tai_const::create_32bit(0));
        if ((m->flags & modflag_finalize) != 0)
            entries.push_back(tai_const::create_sym_by_name(make_mangled_name("FINALIZE$", t, ""), 0));
        else
            entries.push_back(tai_const::create_32bit(0));
    }
    // The two header words go in front once the count is known. The second starts as 0, and the
    // table is written even when the count is 0.
    entries.insert(entries.begin(), {tai_const::create_32bit(count), tai_const::create_32bit(0)});
    append_word_table("INITFINAL", std::move(entries));
}

void write_threadvar_tables() {
    // Targets that keep thread variables in a section get no table at all, not even an empty one.
    if (target_info.flags.contains(tf_section_threadvars)) return;
    // Slot 0 is held open for the count. With one word per module the count is the vector's size
    // less one: two flagged modules give three entries and a first word of 2.
    std::vector<tai*> entries{nullptr};
    for (tmodule* m : units_then_program())
        if ((m->flags & modflag_threadvars) != 0)
            entries.push_back(tai_const::create_sym_by_name(
                make_mangled_name("THREADVARLIST", m->localsymtable, ""), 0));
    entries[0] = tai_const::create_32bit(static_cast<int32_t>(entries.size() - 1));
    append_word_table(rtlname::threadvar_tables, std::move(entries));
}

void write_resourcestring_tables() {
    std::vector<tai*> entries{nullptr};
    // The count is of modules, not words, as each adds a START and an END address. Two modules
    // give 2 followed by four addresses, so the size-based count of the thread-variable table
    // would not work here.
    int32_t count = 0;
    for (TLinkedListItem* i = loaded_modules->first(); i; i = i->next) {
        auto* m = static_cast<tmodule*>(i);
        if ((m->flags & modflag_resourcestrings) == 0) continue;
        ++count;
        for (const char* suffix : {"START", "END"})
            entries.push_back(tai_const::create_sym_by_name(
                make_mangled_name("RESSTR", m->localsymtable, suffix), 0));
    }
    entries[0] = tai_const::create_32bit(count);
    append_word_table(rtlname::resource_string_tables, std::move(entries));
}

void write_version_and_sizes() {
    TAsmList& list = globals_list();
    maybe_new_object_piece(list);
    new_section(list, sec_zvk, "version", typed_const_alignment_for_size(32));
    list.append(new tai_string("ZVK " + full_version_string() + " [" + compiler_build_date +
                               "] for " + target_cpu_name + " - " + target_info.short_name));
    // Each setting is a symbol with its value right behind it: four bytes for the stack and heap
    // sizes, one byte for the flag at the end. The declared size and the constant's width have to
    // agree.
    start_sized_data(list, "__stklen", 4, 4);
    list.append(tai_const::create_32bit(stack_size));
    maybe_new_object_piece(list);
    start_sized_data(list, "__heapsize", 4, 4);
    list.append(tai_const::create_32bit(heap_size));
    maybe_new_object_piece(list);
    start_sized_data(list, "__zvk_valgrind", 1, 1);
    list.append(tai_const::create_8bit(
        current_settings.global_switches.contains(cs_gdb_valgrind) ? 1 : 0));
}

void write_resource_pointers() {
    if (target_info.res_compiler != res_elf) return;
    TAsmList& list = globals_list();
    maybe_new_object_piece(list);
    list.append(tai_symbol::create_global_by_name(rtlname::resource_location, AT_DATA, 0));
    // The program's own flag is tested first, then the units' until one has resource files; a
    // single hit is enough.
    bool has_resources = (current_module->flags & modflag_resource_files) != 0;
    if (used_units_in_load_order)
        for (TLinkedListItem* i = used_units_in_load_order->first(); i && !has_resources; i = i->next)
            has_resources = (static_cast<tused_unit*>(i)->module->flags & modflag_resource_files) != 0;
    if (!has_resources) {
        // The location symbol is defined in either case, so references to it resolve; a 0 word
        // says there are no resources.
        list.append(tai_const::create_32bit(0));
        return;
    }
    list.append(tai_const::create_sym_by_name(rtlname::resource_symbol, 0));
    new_section(list, sec_zvk, "resptrs", 4);
    list.append(tai_symbol::create_global_by_name(rtlname::resource_symbol, AT_DATA, 0));
    // Reserves 32 zero words, 128 bytes, behind the resource symbol that the location word points
    // to.
    for (int i = 0; i < 32; ++i) list.append(tai_const::create_32bit(0));
}

void load_auto_units() {
    // The list is split in a copy because each call takes the next name off it; the global setting
    // stays whole. The first empty name ends the loop.
    std::string rest = auto_load_units;
    for (;;) {
        const std::string name = get_next_token(rest, ',');
        if (name.empty()) break;
        add_implicit_unit(name);
    }
}

} // namespace kqc
