// Fuzz target for the scanner and preprocessor: the bytes after the first are the main source
// file of a module, scanned to its end with macros on and every directive registered. The
// first byte picks the compile mode and whether the module heading is still open. Every file
// the source includes is served from memory with the same bytes, so include chains, nesting
// and the directive at the very end of a file are reached without touching the disk. A fatal
// message is an expected end; a crash, a leak, a hang or UB is a fault.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "parser/scandir.h"
#include "parser/scanner.h"
#include "parser/switches.h"
#include "parser/tokens.h"
#include "symbols/fmodule.h"
#include "symbols/symtable.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/memory_input.h"

namespace {

using namespace kqc;

/// The directory each input runs in.
std::filesystem::path work_dir;

/// The source of the current input; every file of the run reads it.
std::string source_text;

std::unique_ptr<tinputfile> open_memory_file(const std::string& name) {
    return std::make_unique<tmemoryinputfile>(name, source_text);
}

constexpr std::array<const tmodeswitches*, 6> modes = {
    &zvk_mode_switches, &objzvk_mode_switches, &delphi_mode_switches,
    &tp_mode_switches,  &gpc_mode_switches,    &macpas_mode_switches,
};

void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    // {$WAIT} reads a line: there is none. Include names are looked up in a directory of our
    // own, where a few exist (whatever is found, its text is the input's).
    if (!std::freopen("/dev/null", "r", stdin)) std::abort();
    work_dir = fuzz::make_work_dir("scanner");
    for (const char* name : {"a.inc", "b.pas", "c"})
        std::ofstream(work_dir / name) << "\n";
    select_default_target();
    create_directory_cache();
    startup_globals();
    startup_diagnostics();
    fuzz::silence_hooks();
    compiler_hooks.open_input_file_hook = open_memory_file;
    status.verbosity = static_cast<int32_t>(level_visibility_mask);
    keyword_index_init();
    symtable_init();
    init_scanner_directives();
    register_named_directives();
    initial_settings.module_switches.include(cs_support_macro);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    start_once();
    const fuzz::in_work_dir here(work_dir);
    source_text.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    status.error_count = 0;
    status.skip_rest = false;
    status.max_errors = 1000000;
    local_switches_changed = false;
    current_settings = initial_settings;
    current_settings.mode_switches = *modes[data[0] % modes.size()];
    loaded_modules = std::make_unique<TLinkedList>();
    auto* m = new tmodule(nullptr, "fuzz.pas", false);
    add_loaded_module(m);
    m->local_macros = new tmacrosymtable(false);
    m->in_module_header = (data[0] & 0x80) == 0;
    current_module = m;
    current_scanner = new tscannerfile("fuzz.pas");
    try {
        current_scanner->open_first_file();
        current_scanner->read_token(false);
        for (int guard = 0; token != _EOF && guard < (1 << 20); ++guard)
            current_scanner->read_token(true);
    } catch (const ECompilerAbort&) {
        // A fatal message: the expected end of a bad source.
    } catch (const ECompilerAbortSilent&) {
    }
    delete current_scanner;
    current_scanner = nullptr;
    current_module = nullptr;
    loaded_modules.reset();
    return 0;
}
