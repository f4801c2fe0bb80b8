// Parser start-up and shut-down, and the module compiler in its least form: until the scanner
// and the module parsers exist, compiling a file means announcing it and reading its lines, so
// that a run reports the file and its line count. No module is created, no source is parsed
// and nothing is written.
#include "parser/parser.h"

#include <fstream>

#include "infra/comphook.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"

namespace kqc {

namespace {

/// Counts the lines of an opened input file: every line feed ends one, and text after the last
/// one is one more line.
int32_t count_lines(tinputfile& file) {
    int32_t lines = 0;
    bool open_line = false;
    while (!file.end_of_file) {
        file.fill_buffer();
        for (int32_t i = 0; i < file.buffer_size; ++i) {
            open_line = file.buffer[i] != '\n';
            if (!open_line) ++lines;
        }
        if (file.buffer_size == 0) break;
    }
    return open_line ? lines + 1 : lines;
}

} // namespace

void parser_init() {
    loaded_modules = std::make_unique<TLinkedList>();
    current_module = nullptr;
    main_module = nullptr;
    set_status_module(nullptr);
    current_settings = initial_settings;
    if (stack_size == 0) stack_size = target_info.default_stack_size;
    if (parse_tree_log) std::ofstream("tree.log", std::ios::trunc);
}

void parser_done() {
    current_module = nullptr;
    main_module = nullptr;
    set_status_module(nullptr);
    loaded_modules.reset();
}

void compile_source_file(const std::string& file_name) {
    compiling_file_name = file_name;
    emit_message1(3104, file_name);
    std::unique_ptr<tinputfile> file = compiler_hooks.open_input_file_hook(file_name);
    if (!file->open()) emit_message1(2012, file_name);
    status.compiled_lines += count_lines(*file);
    file->close();
    compiling_file_name.clear();
}

} // namespace kqc
