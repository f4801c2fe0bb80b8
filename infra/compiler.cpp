// The program body, the exit handler and the compile driver.
#include "infra/compiler.h"

#include <cmath>
#include <iostream>
#include <new>

#include "arm/aasmcpu.h"
#include "arm/units.h"
#include "asmout/assemble.h"
#include "asmout/dbgbase.h"
#include "asmout/units.h"
#include "codegen/units.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/options.h"
#include "infra/platform.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/units.h"
#include "infra/verbose.h"
#include "nodes/units.h"
#include "parser/parser.h"
#include "parser/tokens.h"
#include "parser/units.h"
#include "symbols/fmodule.h"
#include "symbols/symtable.h"
#include "symbols/units.h"
#include "targets/export.h"
#include "targets/import.h"
#include "targets/link.h"
#include "targets/units.h"

namespace kqc {

bool compiler_started = false;
bool compiler_fully_started = false;

namespace {

/// Run-time error of an exception that no part of the compiler handles.
constexpr int unhandled_exception_error = 217;

/// Message 1018; the message is fatal and raises the abort that it reports, so that is
/// swallowed here. Nothing can be reported once the message table is gone.
void report_compilation_aborted() {
    if (!message_table) return;
    try {
        emit_message(msgid::general_f_compilationaborted);
    } catch (const ECompilerAbort&) {
    }
}

/// The statistics lines after a run without errors.
void report_statistics(double start_time) {
    std::string size_text;
    if (status.code_size != -1) {
        const char* code = get_message_text(msgid::general_bytescode);
        const char* data = get_message_text(msgid::general_bytesdata);
        size_text =
            cut_string(", " + std::to_string(status.code_size) + " " + (code ? code : "") + ", " +
                           std::to_string(status.data_size) + " " + (data ? data : ""),
                       64);
    }
    emit_message3(msgid::general_i_linescompiledsec, std::to_string(status.compiled_lines),
                  seconds_text(elapsed_seconds(start_time, wall_clock_seconds())), size_text);
    if ((status.verbosity & level_warning) && status.warning_count != 0)
        emit_message1(msgid::general_i_warningsissued, std::to_string(status.warning_count));
    if ((status.verbosity & level_hint) && status.hint_count != 0)
        emit_message1(msgid::general_i_hintsissued, std::to_string(status.hint_count));
    if ((status.verbosity & level_note) && status.note_count != 0)
        emit_message1(msgid::general_i_notesissued, std::to_string(status.note_count));
}

/// Start-up through the compilation of the main file.
void compile_run(const std::string& command) {
    startup_compiler(command);
    emit_message1(msgid::general_t_compiler, normalize_file_name(host::param_str(0)));
    emit_message1(msgid::general_d_compileros, source_info.name);
    emit_message1(msgid::general_i_targetos, target_info.name);
    emit_message1(msgid::general_t_usingexecutablepath, exe_path);
    show_search_path(msgid::general_t_usingunitpath, *unit_search_path);
    show_search_path(msgid::general_t_usingincludepath, *include_search_path);
    show_search_path(msgid::general_t_usinglibrarypath, *library_search_path);
    show_search_path(msgid::general_t_usingobjectpath, *object_search_path);
    double start_time = wall_clock_seconds();
    compile_source_file(input_file_path + input_file_name);
    if (status.error_count == 0) report_statistics(start_time);
}

} // namespace

void init_units() {
    // One routine per folder. The orders that cross folders:
    // - the infrastructure first: the registries, the case tables and the internal-error hook
    //   every other unit uses, and the host record's reset before the target units set it;
    // - the list-item classes (asmout) before the ARM instruction and alignment classes (arm)
    //   that replace two of them, and the generic code generator (codegen) before the ARM one;
    // - node classes in the order front-end node units (nodes), generic node code generators
    //   (codegen), ARM node units (arm), so the most derived class stays; the generic node code
    //   generators also come after the ARM code generator, parameter manager and routine info, so
    //   they start in a second codegen stage (`codegen_node_units_init`) after `arm_units_init`,
    //   followed by a second arm stage for the ARM node units (`arm_node_units_init`);
    // - the debug-information writers last.
    infra_units_init();
    symbols_units_init();
    nodes_units_init();
    parser_units_init();
    asmout_units_init();
    codegen_units_init();
    arm_units_init();
    codegen_node_units_init();
    arm_node_units_init();
    targets_units_init();
    asmout_debug_units_init();
}

void final_units() {
    targets_units_done();
    arm_units_done();
    codegen_units_done();
    asmout_units_done();
    parser_units_done();
    nodes_units_done();
    symbols_units_done();
    infra_units_done();
}

namespace {

/// The compiler's own stack: the passes recurse over the node tree, so a 100,000-term sum or
/// statement list needs far more than a default thread stack. Only touched pages cost memory.
constexpr std::size_t compiler_stack_bytes = std::size_t{1} << 30;

int compile_on_own_stack(void*) {
    // All six exception masks set: floating-point faults must not trap while compiling.
    set_fpu_exception_mask(63);
    int code;
    try {
        code = run_compilation("");
    } catch (const ERunError& e) {
        code = e.code();
        program_exit_handler(code);
    } catch (const std::bad_alloc&) {
        code = 203;
        program_exit_handler(code);
    } catch (...) {
        code = unhandled_exception_error;
        program_exit_handler(code);
    }
    return code;
}

} // namespace

int main_program(int argc, char** argv) {
    host::set_program_arguments(argc, argv);
    init_units();
    host::tune_heap_for_one_worker();
    const int code = host::run_with_stack(compiler_stack_bytes, compile_on_own_stack, nullptr);
    final_units();
    return code;
}

std::uintptr_t stack_check_floor = UINTPTR_MAX;
std::uintptr_t stack_check_top = 0;

void check_stack_room_slow() {
    // Enough for a message, the unwinding and the sanitizers' larger frames.
    constexpr std::size_t reserve = std::size_t{1} << 20;
    std::uintptr_t low = 0, high = 0;
    if (!host::stack_bounds(low, high)) {
        // Bounds that are not known are not checked.
        stack_check_floor = 0;
        stack_check_top = UINTPTR_MAX;
        return;
    }
    stack_check_floor = low + reserve;
    stack_check_top = high;
    if (host::stack_room_left() < reserve) run_error(202);
}

void program_exit_handler(int code) {
    const char* text = nullptr;
    switch (code) {
    case 100: text = "Error while reading file"; break;
    case 101: text = "Error while writing file"; break;
    case 202: text = "Error: Stack Overflow"; break;
    case 203: text = "Error: Out of memory"; break;
    }
    if (text) std::cout << text << '\n';
    std::cout << "Compilation aborted " << displayable_text(compiling_file_name) << ':'
              << current_filepos.line << '\n';
    // The run time reports the codes it has no text for after the exit handler has run.
    if (!text) std::cout << "Runtime error " << code << '\n';
    std::cout.flush();
}

int run_compilation(const std::string& command) {
    try {
        try {
            compile_run(command);
        } catch (...) {
            shutdown_compiler();
            throw;
        }
        shutdown_compiler();
        shutdown_diagnostics();
    } catch (const EControlCAbort&) {
        report_compilation_aborted();
        shutdown_diagnostics();
    } catch (const ECompilerAbort&) {
        report_compilation_aborted();
        shutdown_diagnostics();
    } catch (const ECompilerAbortSilent&) {
        shutdown_diagnostics();
    } catch (...) {
        report_compilation_aborted();
        shutdown_diagnostics();
        throw;
    }
    return status.error_count != 0 ? 1 : 0;
}

void startup_compiler(const std::string& command) {
    if (compiler_started) shutdown_compiler();
    select_default_target();
    create_directory_cache();
    startup_globals();
    startup_diagnostics();
    keyword_index_init();
    symtable_init();
    compiler_started = true;
    current_module = nullptr;
    process_all_options(command);
    parser_init();
    init_import();
    init_export();
    init_linker();
    assembler_init();
    debuginfo_init();
    arm_ensure_instruction_index();
    compiler_fully_started = true;
}

void shutdown_compiler() {
    if (!compiler_started) return;
    if (compiler_fully_started) {
        compiler_fully_started = false;
        parser_done();
        done_import();
        done_export();
        debuginfo_done();
        done_linker();
        assembler_done();
        arm_free_instruction_index();
    }
    compiler_started = false;
    symtable_done();
    shutdown_globals();
    free_directory_cache();
    keyword_index_done();
}

double wall_clock_seconds() {
    host::LocalTime t = host::local_time();
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
}

double elapsed_seconds(double start, double stop) {
    double elapsed = stop - start;
    if (elapsed < 0) elapsed += 86400;
    return elapsed;
}

std::string seconds_text(double elapsed) {
    double whole = std::floor(elapsed);
    auto tenths = static_cast<int64_t>((elapsed - whole) * 10);
    return cut_string(std::to_string(static_cast<int64_t>(whole)) + "." + std::to_string(tenths),
                      20);
}

void show_search_path(int32_t nr, const TSearchPathList& list) {
    for (const std::string& dir : list)
        emit_message1(nr, dir);
}

} // namespace kqc
