// Fuzz target for the node-tree reader of compiled-unit files: the bytes become the node-tree
// entry of a unit file in memory and are loaded as a stored routine body. A tree read to its end
// is dumped, copied, written back and read again, and the second reading must dump as the first.
// Expected outcomes on bad input are a fatal unit-file message or an internal error (both an
// abort), and, while node classes still have placeholders, run-time error 211; a crash, a leak,
// a hang or UB is a fault.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "infra/comphook.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/psystem.h"
#include "symbols/symtype.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace kqc;
using fuzz::bytes;

/// Where the written-back tree goes; one file per fuzzing process.
std::string scratch_unit_file;

void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    init_units();
    startup_diagnostics();
    fuzz::silence_hooks();
    fill_node_class_table();
    fill_asm_item_class_table();
    select_target(system_arm_linux);
    scratch_unit_file = "/tmp/fuzz_nodetree_" + std::to_string(host::process_id()) + ".kqu";
    std::atexit([] { host::delete_file(scratch_unit_file); });
}

bytes unit_image(const uint8_t* payload, size_t size) {
    return fuzz::unit_image(payload, size, entry_node_tree);
}

/// The tree of `image`, or nil when the reader refused it.
std::unique_ptr<tnode> load_tree(const bytes& image) {
    Tcompilerkqufile f("fuzz.kqu");
    if (!f.open_memory(image.data(), static_cast<int32_t>(image.size()))) return nullptr;
    try {
        return std::unique_ptr<tnode>(node_tree_load(f));
    } catch (const ECompilerAbort&) {
        return nullptr;
    }
}

/// The dump with descriptor addresses ("$" and 8 hexadecimal digits) masked: they differ between
/// two readings.
std::string dump_of(const tnode* n) {
    std::ostringstream out;
    print_node(out, n);
    std::string text = out.str();
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1))
        text.replace(at + 1, std::min<std::size_t>(8, text.size() - at - 1), 8, 'X');
    return text;
}

/// The payload of `root` written with the real writer.
bytes write_tree(tnode* root) {
    {
        Tcompilerkqufile out(scratch_unit_file);
        if (!out.create_file()) abort();
        node_tree_write(out, root);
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

/// Assembler items take a deref pass before they can be written again.
bool holds_assembler(tnode* root) {
    return foreach_node_static(
        root, [](tnode*& n, void*) { return n->nodetype == asmn ? fen_true : fen_false; },
        nullptr);
}

/// `root` written and read back; nil when the writer refused it.
std::unique_ptr<tnode> written_and_read(tnode* root) {
    bytes payload;
    try {
        payload = write_tree(root);
    } catch (const ECompilerAbort&) {
        return nullptr;
    }
    const bytes image = unit_image(payload.data(), payload.size());
    std::unique_ptr<tnode> again = load_tree(image);
    // What the writer wrote, the reader must take.
    if (!again) abort();
    return again;
}

/// What the reader accepted must dump, copy, and survive writing: written and read twice it
/// dumps the same both times. (Once is not enough: a stored position the writer cannot give
/// again, such as a negative line, comes back in the form the writer gives it.)
void check_accepted(tnode* root) {
    (void)dump_of(root);
    try {
        delete tnode::copy_tree(root);
    } catch (const ERunError& e) {
        if (e.code() != 211) throw;
    }
    if (holds_assembler(root)) return;
    std::unique_ptr<tnode> once = written_and_read(root);
    if (!once) return;
    std::unique_ptr<tnode> twice = written_and_read(once.get());
    if (!twice || dump_of(twice.get()) != dump_of(once.get())) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    start_once();
    status.error_count = 0;
    status.skip_rest = false;
    loaded_modules = std::make_unique<TLinkedList>();
    auto* m = new tmodule(nullptr, "fuzzunit", true);
    add_loaded_module(m);
    current_module = m;
    current_filepos = {};
    try {
        const bytes image = unit_image(data, size);
        if (std::unique_ptr<tnode> root = load_tree(image)) check_accepted(root.get());
    } catch (const ERunError& e) {
        // A node class that is still a placeholder ends here; nothing else may.
        if (e.code() != 211) throw;
    }
    current_module = nullptr;
    loaded_modules.reset();
    return 0;
}
