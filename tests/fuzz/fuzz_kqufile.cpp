// Fuzz target for whole unit files as the unit loader meets them on disk: the bytes are written
// as a file and opened by the loader's own check (header, size, payload CRC, floating-point
// model), then its header entries and interface tables are read. Each input runs twice: as it
// is, and with the header's size and payload CRC made to fit, so that mutations also reach the
// entry readers behind the CRC. A fatal unit-file message is the expected end of a bad file; a
// crash, a hang or a read past the data is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "infra/comphook.h"
#include "infra/crc32.h"
#include "infra/finput.h"
#include "infra/verbose.h"
#include "symbols/fkqu.h"
#include "symbols/kqu.h"
#include "symbols/symtable.h"
#include "symbols/symtype.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace kqc;

const char* const unit_name = "fuzzunit.kqu";

const std::filesystem::path& start_once() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path made = fuzz::make_work_dir("kqufile");
        init_units();
        startup_diagnostics();
        fuzz::silence_hooks();
        select_target(system_arm_linux);
        symtable_init();
        return made;
    }();
    return dir;
}

/// The image with its header's size and payload CRC set to what the payload is.
fuzz::bytes with_fitting_crc(const uint8_t* data, size_t size) {
    fuzz::bytes image(data, data + size);
    tkquheader h = tkquheader::from_bytes(image.data());
    h.size = static_cast<uint32_t>(size - kqu_header_size);
    h.payload_crc = crc32_update(0xFFFFFFFF, image.data() + kqu_header_size,
                                 static_cast<int32_t>(size - kqu_header_size));
    const auto head = h.to_bytes();
    std::copy(head.begin(), head.end(), image.begin());
    return image;
}

/// One load of the file written: the loader's checks, its header entries, the interface tables
/// and the implementation header entries, without loading any used unit.
void load_written_file(const uint8_t* data, size_t size) {
    fuzz::write_input(unit_name, data, size);
    status.skip_rest = false;
    loaded_modules = std::make_unique<TLinkedList>();
    auto* m = new tkqumodule(nullptr, "fuzzunit", "", true);
    add_loaded_module(m);
    current_module = m;
    m->set_file_names(unit_name, false);
    try {
        if (m->open_unit_file()) {
            m->read_interface_entries();
            if (!m->do_compile) {
                m->load_interface_tables();
                m->read_implementation_entries();
            }
        }
    } catch (const ECompilerAbort&) {
        // A fatal unit-file message: the expected end of a bad file.
    }
    current_module = nullptr;
    loaded_modules.reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    fuzz::in_work_dir here(start_once());
    load_written_file(data, size);
    if (size >= static_cast<size_t>(kqu_header_size)) {
        const fuzz::bytes fitted = with_fitting_crc(data, size);
        load_written_file(fitted.data(), fitted.size());
    }
    return 0;
}
