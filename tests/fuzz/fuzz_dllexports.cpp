// Fuzz target for the reader of a DLL's export names: the bytes are written as a DLL and its
// names are scanned. A reader message is an expected end; a crash, a leak, a hang, a read
// outside the buffers, a name longer than the reader's limit, or UB is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "asmout/peexe.h"
#include "infra/comphook.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kqc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const fuzz::in_work_dir here(fuzz::start_wince_readers("dllexports"));
    fuzz::write_input("input.dll", data, size);
    try {
        scan_dll_exports("input.dll", [](const std::string&, const std::string& name) {
            if (name.size() > 253) std::abort();
        });
    } catch (const ECompilerAbort&) {
    }
    return 0;
}
