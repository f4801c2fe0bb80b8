// Fuzz target for configuration and option files: the bytes are written as a file and read
// with the option reader of the second pass, so '#' directives, conditionals and every option
// letter are interpreted. Each input starts from fresh global settings. Option and help output
// goes nowhere; lines that would redirect messages (-Fe) into a file of the machine are left
// out. A fatal message or the option stop is an expected end; a crash, a leak, a hang or UB is
// a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/options.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/symtable.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace kqc;

/// The directory each input runs in.
std::filesystem::path work_dir;

const char* const option_file = "fuzz.cfg";

void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    // Help pages and #WRITE lines go nowhere, and the help pause reads no answer. Relative
    // names (zvkdebug.txt, nested files) stay in a directory of our own.
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "r", stdin))
        std::abort();
    work_dir = fuzz::make_work_dir("optfile");
    init_units();
    fuzz::silence_hooks();
}

/// The input less every line that names -Fe: a redirect file may be any path of the machine.
std::string without_redirects(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.find("-Fe") == std::string::npos) kept += line;
        start = end;
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    start_once();
    const fuzz::in_work_dir here(work_dir);
    std::ofstream(option_file, std::ios::binary | std::ios::trunc) << without_redirects(data, size);
    select_default_target();
    create_directory_cache();
    startup_globals();
    startup_diagnostics();
    status.verbosity = static_cast<int32_t>(level_visibility_mask);
    symtable_init();
    option_object = option_class();
    option_object->first_pass = false;
    try {
        option_object->read_config_file(option_file);
    } catch (const ECompilerAbort&) {
        // A fatal option message: the expected end of a bad file.
    } catch (const ECompilerAbortSilent&) {
        // Help pages, quick information and bad options stop the option reading.
    }
    option_object.reset();
    symtable_done();
    shutdown_diagnostics();
    shutdown_globals();
    free_directory_cache();
    host::delete_file("zvkdebug.txt");
    return 0;
}
