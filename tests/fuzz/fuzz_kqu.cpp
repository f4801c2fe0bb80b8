// Fuzz target for the KQU reader: the bytes are opened as a unit file from memory, the header
// entries are read by the unit loader, the interface tables are loaded, and every remaining
// entry is read with the typed readers. A fatal unit-file message is the expected outcome on bad
// input; a crash, a hang or a read past the data is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "infra/comphook.h"
#include "infra/verbose.h"
#include "symbols/fkqu.h"
#include "symbols/kqu.h"
#include "symbols/symtable.h"
#include "symbols/symtype.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace kqc;


void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    startup_diagnostics();
    fuzz::silence_hooks();
    symtable_init();
}

/// Reads whatever entries follow with every kind of typed reader, as a loader of an unknown
/// entry would; stops at the end entry or the first bad one.
void drain_entries(tkqufile& f) {
    for (int guard = 0; guard < 100000; ++guard) {
        uint8_t nr = f.read_entry();
        if (nr == 0 || nr == entry_end || f.error) return;
        switch (nr % 6) {
        case 0: f.get_string(); break;
        case 1: f.get_longint(); break;
        case 2: f.get_int64(); break;
        case 3: f.get_real(); break;
        case 4: f.get_normal_set(); break;
        default: f.get_word(); break;
        }
        while (!f.end_of_entry() && !f.error)
            f.get_byte();
    }
}

/// A unit load without loading any used unit: header entries, the interface tables and the
/// implementation header entries.
void load_without_used_units(tkqumodule& m) {
    m.read_interface_entries();
    if (m.do_compile) return;
    m.load_interface_tables();
    m.read_implementation_entries();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    start_once();
    status.error_count = 0;
    status.skip_rest = false;
    loaded_modules = std::make_unique<TLinkedList>();
    auto* m = new tkqumodule(nullptr, "fuzzunit", "", true);
    add_loaded_module(m);
    current_module = m;
    m->unit_file = std::make_unique<Tcompilerkqufile>("fuzzunit.kqu");
    if (m->unit_file->open_memory(data, static_cast<int32_t>(size))) {
        try {
            load_without_used_units(*m);
        } catch (const ECompilerAbort&) {
            // A fatal unit-file message: the expected end of a bad file.
        }
        if (m->unit_file) drain_entries(*m->unit_file);
    }
    current_module = nullptr;
    loaded_modules.reset();
    return 0;
}
