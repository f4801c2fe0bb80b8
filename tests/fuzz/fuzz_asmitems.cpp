// Fuzz target for the list items kept in compiled-unit files: the bytes become the one entry of
// a unit file in memory and are loaded as an inline-assembler item list with the ARM classes.
// A list read to its end mark is written back (the re-read of that must give the same bytes)
// and rendered as GNU assembler text. Expected outcomes on bad input are an abort (internal
// or read error) or the file's error flag; a crash, a leak, a hang or UB is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "arm/aasmcpu.h"
#include "arm/agarmgas.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "infra/comphook.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/kqu.h"
#include "symbols/psystem.h"
#include "symbols/symtype.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace kqc;
using fuzz::bytes;

/// Where the written-back list goes; one file per fuzzing process.
std::string scratch_unit_file;

void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    init_units();
    startup_diagnostics();
    fuzz::silence_hooks();
    fill_asm_item_class_table();
    select_target(system_arm_linux);
    // Register and temp markers are written only with these switches: write every kind.
    current_settings.global_switches.include(cs_asm_regalloc);
    current_settings.global_switches.include(cs_asm_tempalloc);
    scratch_unit_file = "/tmp/fuzz_asmitems_" + std::to_string(host::process_id()) + ".kqu";
    std::atexit([] { host::delete_file(scratch_unit_file); });
}

/// A unit-file image whose node-tree entry holds `payload`: where inline assembler lives.
bytes unit_image(const uint8_t* payload, size_t size) {
    return fuzz::unit_image(payload, size, entry_node_tree);
}

/// Loads items from the current entry until the end mark; false when the stream was damaged
/// (the items loaded so far stay in `list`).
bool load_list(Tcompilerkqufile& f, TAsmList& list) {
    try {
        while (tai* item = load_asm_item(f)) {
            item->deref();
            list.append(item);
            if (f.error) return false;
        }
    } catch (const ECompilerAbort&) {
        return false;
    }
    return !f.error;
}

/// The payload of the list `list` written back with the real writer (and the end mark).
bytes write_list(TAsmList& list) {
    {
        Tcompilerkqufile out(scratch_unit_file);
        if (!out.create_file()) abort();
        // The first item is the block-start marker every new list begins with.
        for (auto* p = list.first()->next; p; p = p->next) {
            static_cast<tai*>(p)->build_deref();
            write_asm_item(out, static_cast<tai*>(p));
        }
        write_asm_item(out, nullptr);
        out.write_entry(entry_node_tree);
        out.write_entry(entry_end);
        out.write_header();
        out.close_file();
    }
    std::ifstream in(scratch_unit_file, std::ios::binary);
    bytes image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Tcompilerkqufile f("written");
    if (!f.open_memory(image.data(), static_cast<int32_t>(image.size())) ||
        f.read_entry() != entry_node_tree)
        abort();
    bytes payload(static_cast<size_t>(f.entry_size()));
    f.get_data(payload.data(), f.entry_size());
    return payload;
}

/// What the writer wrote for an accepted list must itself load, and write the same bytes.
void check_written_back(TAsmList& list) {
    const bytes first = write_list(list);
    const bytes image = unit_image(first.data(), first.size());
    Tcompilerkqufile f("reread");
    if (!f.open_memory(image.data(), static_cast<int32_t>(image.size())) ||
        f.read_entry() != entry_node_tree)
        abort();
    TAsmList again;
    if (!load_list(f, again)) abort();
    if (write_list(again) != first) abort();
}

/// The list as GNU assembler text, thrown away. Items whose symbols were not kept, and kinds
/// the ARM writer has no text for, stop it with an internal error.
void render(TAsmList& list) {
    TARMGNUAssembler writer(false);
    writer.asm_file_name = "/dev/null";
    try {
        writer.open_asm_file(cut_normal);
        writer.write_tree(&list);
    } catch (const ECompilerAbort&) {
    }
    writer.close_asm_file();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    start_once();
    status.error_count = 0;
    status.skip_rest = false;
    auto asmdata = std::make_unique<TAsmData>("fuzz");
    current_asmdata = asmdata.get();
    current_filepos = {};
    const bytes image = unit_image(data, size);
    {
        Tcompilerkqufile f("fuzz.kqu");
        TAsmList list;
        if (f.open_memory(image.data(), static_cast<int32_t>(image.size())) &&
            f.read_entry() == entry_node_tree && load_list(f, list)) {
            check_written_back(list);
            render(list);
        }
    }
    current_asmdata = nullptr;
    return 0;
}
