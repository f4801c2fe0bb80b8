// Fuzz target for the ar archive reader: the bytes are written as an archive, its index is read,
// and every member it names is opened and read as a COFF object, as the linker reads members.
// A reader message or an abort is an expected end; a crash, a leak, a hang, a read past a
// member's end or outside the buffers, or UB is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asmout/ararchive.h"
#include "asmout/coffinput.h"
#include "infra/comphook.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kqc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const fuzz::in_work_dir here(fuzz::start_wince_readers("ararchive"));
    fuzz::write_input("input.a", data, size);
    try {
        tarobjectreader archive("input.a");
        std::vector<std::string> names;
        for (int32_t i = 0; i < archive.archive_symbols.count(); ++i)
            names.push_back(archive.archive_symbols.name_at(i));
        for (const std::string& name : names) {
            if (!archive.open_member(name)) continue;
            // The whole member in pieces: a read past its end must fail, not go on.
            uint8_t piece[256];
            int32_t at = 0;
            while (archive.read(piece, sizeof piece))
                at += static_cast<int32_t>(sizeof piece);
            if (at > archive.member_size) std::abort();
            archive.seek(0);
            TPECoffObjInput input;
            std::unique_ptr<TObjData> objdata = input.new_objdata(archive.file_name());
            input.read_objectfile(archive, *objdata);
            archive.close_member();
        }
    } catch (const ECompilerAbort&) {
    }
    return 0;
}
