// Parser start-up and shut-down, and the module compiler: one source file compiled with a fresh
// parser state, the interrupted module's state saved in a record and put back on every way out.
#include "parser/parser.h"

#include <fstream>

#include "asmout/aasmdata.h"
#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/node.h"
#include "parser/pdirect.h"
#include "parser/pexpr.h"
#include "parser/pprogram.h"
#include "parser/punit.h"
#include "parser/scandir.h"
#include "parser/scanner.h"
#include "parser/switches.h"
#include "symbols/fkqu.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symtable.h"
#include "targets/deffile.h"
#include "targets/script.h"

namespace kqc {

tmodule* compiling_module = nullptr;
bool parsing_interface = false;
int32_t try_block_counter = 0;
bool in_asm_statement = false;
std::unique_ptr<TStringList> smartlink_object_list;

namespace {

/// The parser state of the module whose compilation a nested one interrupts.
struct tolddata {
    ttoken old_id_token;
    ttoken old_token;
    tfileposinfo old_token_filepos;
    char old_current_char;
    std::string old_pattern;
    std::string old_original_pattern;
    tblock_type old_block_type;
    TSymtablestack* old_symtable_stack;
    TSymtablestack* old_macro_symtable_stack;
    bool old_parsing_interface;
    tfileposinfo old_current_filepos;
    tmodule* old_compiling_module;
    tprocinfo* old_current_procinfo;
    tsettings old_current_settings;
};

tolddata save_parser_state() {
    return tolddata{id_token,          token,           token_filepos,
                    current_char,      pattern,         original_pattern,
                    block_type,        symtable_stack,  macro_symtable_stack,
                    parsing_interface, current_filepos, compiling_module,
                    current_procinfo,  current_settings};
}

/// Frees what the module owned for its compilation and puts the saved state back.
void end_module_compilation(const tolddata& old) {
    if (current_module) {
        current_module->state = ms_compiled;
        if (auto* kqu = dynamic_cast<tkqumodule*>(current_module)) kqu->unit_file.reset();
        if (TAsmData* a = current_module->asmdata) {
            if (a == current_asmdata) current_asmdata = nullptr;
            current_module->asmdata = nullptr;
            delete a;
        }
        if (tscannerfile* s = current_module->scanner) {
            if (s == current_scanner) current_scanner = nullptr;
            current_module->scanner = nullptr;
            delete s;
        }
    }
    // The stacks of this compilation; the module keeps its tables.
    delete symtable_stack;
    delete macro_symtable_stack;
    current_char = old.old_current_char;
    pattern = old.old_pattern;
    original_pattern = old.old_original_pattern;
    token = old.old_token;
    id_token = old.old_id_token;
    token_filepos = old.old_token_filepos;
    block_type = old.old_block_type;
    parsing_interface = old.old_parsing_interface;
    current_asmdata = old.old_compiling_module ? old.old_compiling_module->asmdata : nullptr;
    current_scanner = old.old_compiling_module ? old.old_compiling_module->scanner : nullptr;
    if (current_scanner) set_compiling_file_name(current_scanner->current_input);
    symtable_stack = old.old_symtable_stack;
    macro_symtable_stack = old.old_macro_symtable_stack;
    current_procinfo = old.old_current_procinfo;
    current_filepos = old.old_current_filepos;
    current_settings = old.old_current_settings;
    // The interrupted module had no pending switch change when its state was saved; one left by
    // a directive after the unit's last token belongs to the unit.
    local_switches_changed = false;
    current_try_block = 0;
    try_block_counter = 0;
    if (compile_level == 1 && error_count() == 0) {
        compiling_file_name.clear();
        if (asm_script && !asm_script->is_empty()) {
            emit_message1(msgid::exec_i_closingscript, asm_script->file_name);
            asm_script->write_to_disk();
        }
    }
    --compile_level;
    compiling_module = old.old_compiling_module;
    set_status_module(compiling_module);
}

/// Steps from the module check to the end of parsing; any exception leaves through the caller's
/// clean-up.
void compile_module(const std::string& file_name) {
    if (compile_level == 1) {
        if (current_module) raise_internal_error(200501158);
        auto* m = new tkqumodule(nullptr, file_name, "", false);
        current_module = m;
        add_loaded_module(m);
        main_module = m;
        m->state = ms_compile;
    }
    if (!current_module ||
        (current_module->state != ms_compile && current_module->state != ms_second_compile))
        raise_internal_error(200212281);
    compiling_module = current_module;
    set_status_module(current_module);
    current_filepos = tfileposinfo{};
    current_settings = initial_settings;
    current_asmdata = current_module->asmdata;
    // The module owns the scanner from the start, so a file that cannot be opened is freed by
    // the clean-up like any other.
    current_scanner = new tscannerfile(file_name);
    current_module->scanner = current_scanner;
    current_scanner->open_first_file();
    current_module->local_macros = new tmacrosymtable(false);
    macro_symtable_stack->push(predefined_macros);
    macro_symtable_stack->push(current_module->local_macros);
    current_scanner->read_token(false);
    reset_expression_state();
    try {
        if (token == _UNIT || compile_level >= 2) {
            current_module->is_unit = true;
            parse_unit();
        } else
            parse_program(token == _LIBRARY);
    } catch (const ECompilerAbort&) {
        throw;
    } catch (const std::exception&) {
        // A run-time or host failure counts, so that no script is written for this run.
        count_error();
        throw;
    }
}

} // namespace

void parser_init() {
    current_module = nullptr;
    compiling_module = nullptr;
    current_asmdata = nullptr;
    current_procinfo = nullptr;
    set_status_module(nullptr);
    loaded_modules = std::make_unique<TLinkedList>();
    used_units_in_load_order = std::make_unique<TLinkedList>();
    current_settings.global_switches = initial_settings.global_switches;
    current_settings.source_codepage = initial_settings.source_codepage;
    init_scanner_directives();
    register_named_directives();
    // A convention a directive row refused in an earlier run must not stay refused in this one.
    reset_directive_conventions();
    current_char = 0;
    pattern.clear();
    original_pattern.clear();
    current_scanner = nullptr;
    fill_node_class_table();
    // A node class the start-up left out would only show when its first node is made.
    check_node_class_slots();
    fill_asm_item_class_table();
    if (stack_size == 0) stack_size = target_info.default_stack_size;
    if (current_settings.global_switches.contains(cs_link_on_target))
        create_assemble_link_script(exe_output_path + change_file_ext(input_file_name, "_kqas"));
    else
        create_assemble_link_script(exe_output_path + "kqas");
    def_file = std::make_unique<tdeffile>(exe_output_path +
                                          change_file_ext(input_file_name, target_info.def_ext));
    smartlink_object_list = std::make_unique<TStringList>(true);
    if (parse_tree_log && !std::ofstream("tree.log", std::ios::trunc))
        emit_comment(level_error, "Error creating tree.log");
}

void parser_done() {
    current_module = nullptr;
    compiling_module = nullptr;
    current_procinfo = nullptr;
    current_asmdata = nullptr;
    set_status_module(nullptr);
    loaded_modules.reset();
    main_module = nullptr;
    used_units_in_load_order.reset();
    delete current_scanner;
    current_scanner = nullptr;
    done_scanner_directives();
    asm_script.reset();
    def_file.reset();
    smartlink_object_list.reset();
}

void compile_source_file(const std::string& file_name) {
    ++compile_level;
    compiling_file_name = cut_string(file_name);
    // A switch directive just before a nested compilation survives it.
    apply_pending_local_switches();
    const tolddata old = save_parser_state();
    emit_message1(msgid::parser_i_compiling, file_name);
    symtable_stack = new TSymtablestack();
    macro_symtable_stack = new TSymtablestack();
    system_unit_symtable = nullptr;
    current_try_block = 0;
    try_block_counter = 0;
    try {
        compile_module(file_name);
    } catch (...) {
        end_module_compilation(old);
        throw;
    }
    end_module_compilation(old);
}

} // namespace kqc
