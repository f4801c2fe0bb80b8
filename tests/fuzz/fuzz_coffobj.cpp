// Fuzz target for the COFF object reader: the bytes are written as an object file and read into
// PE-COFF object data, and what was read is placed and patched as the linker would (every
// section kept, each at its own address). A reader message, a false result or an abort is an
// expected end; a crash, a leak, a hang, a read or write outside the data, or UB is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "asmout/coffinput.h"
#include "asmout/objfile.h"
#include "infra/comphook.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kqc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const fuzz::in_work_dir here(fuzz::start_wince_readers("coffobj"));
    fuzz::write_input("input.o", data, size);
    try {
        tobjectreader reader;
        if (!reader.open_file("input.o")) return 0;
        TPECoffObjInput input;
        std::unique_ptr<TObjData> objdata = input.new_objdata("input.o");
        if (!input.read_objectfile(reader, *objdata)) return 0;
        int32_t place = 0x1000;
        for (int32_t i = 0; i < objdata->sections.count(); ++i) {
            TObjSection* sec = objdata->section_at(i);
            sec->used = true;
            sec->set_mempos(place);
        }
        for (int32_t i = 0; i < objdata->sections.count(); ++i)
            objdata->section_at(i)->fixup_relocs();
    } catch (const ECompilerAbort&) {
    }
    return 0;
}
