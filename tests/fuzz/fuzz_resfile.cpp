// Fuzz target for the .res reader of arm-wince-pe-windres: the bytes are read as a .res file and
// its resources written as the object's ".rsrc" section. An error text is an expected end; a
// crash, a leak, a hang, a read or write outside the data, or UB is a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/resfile.h"

using namespace kqc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const fuzz::in_work_dir here(fuzz::start_wince_readers("resfile"));
    std::vector<uint8_t> object;
    (void)res_to_coff(std::vector<uint8_t>(data, data + size), object);
    return 0;
}
