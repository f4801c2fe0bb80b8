// Fuzz target for the ELF object reader of arm-wince-pe-as: the bytes are read as the object of
// arm-none-eabi-as, turned into PE-COFF object data and written as the tool writes it. A
// tool_error is an expected end; a crash, a leak, a hang, a read or write outside the data, or
// UB is a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "asmout/coffobj.h"
#include "asmout/objfile.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/elfobject.h"

using namespace kqc;

namespace {

/// Counts the object's bytes, as the writer checks its positions by them, and keeps none: the
/// writer's walk is what is fuzzed.
class tdiscard_writer : public tobjectwriter {
  public:
    bool create_file(const std::string&) override { return true; }
    bool close_file() override { return true; }
    void write(const void*, int32_t length) override {
        if (length <= 0) return;
        total_size += length;
        object_size += length;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const fuzz::in_work_dir here(fuzz::start_wince_readers("elfobject"));
    try {
        TPECoffObjData objdata("input.o");
        convert_elf_object(std::vector<uint8_t>(data, data + size), objdata);
        tdiscard_writer writer;
        TPECoffObjOutput out(&writer);
        out.branch_relocations = true;
        out.write_objdata(objdata);
    } catch (const tool_error&) {
    }
    return 0;
}
