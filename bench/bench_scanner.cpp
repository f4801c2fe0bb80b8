// Times the scanner: writes a large generated source into a temporary directory, reads it to
// the end of file and prints lines and tokens per second.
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
#include "symbols/symtable.h"

namespace {

/// A routine of typical text: declarations, statements, comments, strings and numbers.
void write_routine(std::ofstream& out, int n) {
    out << "{ Routine " << n << " adds up its arguments. }\n"
        << "function Sum" << n << "(const A: array of LongInt; Scale: Double): Double;\n"
        << "var\n  I, Total: LongInt; (* running total *)\n  Name: string;\n"
        << "begin\n  Total := 0; // start\n  Name := 'routine ''" << n << "''';\n"
        << "  for I := Low(A) to High(A) do\n    if (A[I] > $7F) and (A[I] <> %1010) then\n"
        << "      Total := Total + A[I] * 3 div 2\n    else\n      Total := Total - 1;\n"
        << "  Result := Total * Scale + 1.5E-3;\nend;\n\n";
}

} // namespace

int main(int argc, char** argv) {
    using namespace kqc;
    const int routines = argc > 1 ? std::stoi(argv[1]) : 20000;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("kqc_bench_scanner_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "big.pas";
    {
        std::ofstream out(file, std::ios::binary);
        out << "unit big;\ninterface\nimplementation\n";
        for (int i = 0; i < routines; ++i)
            write_routine(out, i);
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

    int64_t tokens = 0;
    const auto start = std::chrono::steady_clock::now();
    current_scanner = new tscannerfile(file.string());
    current_scanner->open_first_file();
    current_scanner->read_token(false);
    while (token != _EOF) {
        ++tokens;
        current_scanner->read_token(true);
    }
    const int32_t lines = current_scanner->current_line;
    const auto stop = std::chrono::steady_clock::now();
    delete current_scanner;
    current_scanner = nullptr;

    const double seconds = std::chrono::duration<double>(stop - start).count();
    std::printf("%d lines, %lld tokens in %.3f s: %.0f lines/s, %.0f tokens/s\n", lines,
                static_cast<long long>(tokens), seconds, lines / seconds, tokens / seconds);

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
