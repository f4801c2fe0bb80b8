// Times the scanner: writes a large generated source into a temporary directory, reads it to
// the end of file and prints lines and tokens per second. Arguments: the number of routines
// (default 20000) and "--macro" to switch macros on and use a few in every routine.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "parser/scanner.h"
#include "parser/tokens.h"
#include "symbols/fmodule.h"
#include "symbols/symtable.h"

namespace {

/// A routine of typical text: declarations, statements, comments, strings and numbers.
/// With `macros`, the constants 3 and 2 and the start value come from macros.
void write_routine(std::ofstream& out, int n, bool macros) {
    const char* three = macros ? "Three" : "3";
    const char* two = macros ? "Two" : "2";
    out << "{ Routine " << n << " adds up its arguments. }\n"
        << "function Sum" << n << "(const A: array of LongInt; Scale: Double): Double;\n"
        << "var\n  I, Total: LongInt; (* running total *)\n  Name: string;\n"
        << "begin\n  Total := " << (macros ? "StartValue" : "0") << "; // start\n"
        << "  Name := 'routine ''" << n << "''';\n"
        << "  for I := Low(A) to High(A) do\n    if (A[I] > $7F) and (A[I] <> %1010) then\n"
        << "      Total := Total + A[I] * " << three << " div " << two << "\n    else\n"
        << "      Total := Total - 1;\n"
        << "  Result := Total * Scale + 1.5E-3;\nend;\n\n";
}

} // namespace

int main(int argc, char** argv) {
    using namespace kqc;
    int routines = 20000;
    bool macros = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--macro")
            macros = true;
        else
            routines = std::stoi(arg);
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("kqc_bench_scanner_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "big.pas";
    {
        std::ofstream out(file, std::ios::binary);
        out << "unit big;\ninterface\nimplementation\n";
        if (macros)
            out << "{$DEFINE Three := 3}\n{$DEFINE Two := 2}\n"
                << "{$DEFINE StartValue := 0}\n";
        for (int i = 0; i < routines; ++i)
            write_routine(out, i, macros);
        out << "end.\n";
    }

    select_default_target();
    create_directory_cache();
    startup_globals();
    startup_diagnostics();
    compiler_hooks.status_hook = [] { return false; };
    keyword_index_init();
    symtable_init();
    init_scanner_directives();
    current_settings = initial_settings;
    // Macros on from the first token, as {$MACRO ON} or -Sm gives them.
    if (macros) current_settings.module_switches.include(cs_support_macro);

    // A module's macro set-up as a compilation has it: its local table over the predefined one.
    auto* module = new tmodule(nullptr, file.string(), true);
    add_loaded_module(module);
    module->local_macros = new tmacrosymtable(false);
    current_module = module;
    macro_symtable_stack->push(module->local_macros);

    int64_t tokens = 0;
    int64_t identifiers = 0;
    const auto start = std::chrono::steady_clock::now();
    current_scanner = new tscannerfile(file.string());
    current_scanner->open_first_file();
    current_scanner->read_token(false);
    while (token != _EOF) {
        ++tokens;
        if (token == _ID) ++identifiers;
        current_scanner->read_token(true);
    }
    const int32_t lines = current_scanner->current_line;
    const auto stop = std::chrono::steady_clock::now();
    delete current_scanner;
    current_scanner = nullptr;

    const double seconds = std::chrono::duration<double>(stop - start).count();
    std::printf("%s%d lines, %lld tokens (%lld identifiers) in %.3f s: %.0f lines/s, %.0f "
                "tokens/s\n",
                macros ? "macros on: " : "", lines, static_cast<long long>(tokens),
                static_cast<long long>(identifiers), seconds, lines / seconds, tokens / seconds);

    macro_symtable_stack->pop(module->local_macros);
    current_module = nullptr;
    loaded_modules.reset();
    done_scanner_directives();
    symtable_done();
    keyword_index_done();
    shutdown_diagnostics();
    shutdown_globals();
    free_directory_cache();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
