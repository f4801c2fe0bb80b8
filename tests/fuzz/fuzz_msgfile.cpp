// Fuzz target for message files: the bytes are written as a file and loaded over the built-in
// texts as -Fr would, then every message the file gave is produced with arguments, so its
// level letters and placeholders are classified and substituted. Format errors
// are printed and leave the built-in texts; a crash, a leak, a hang or UB is a fault.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "infra/comphook.h"
#include "infra/messages.h"
#include "infra/platform.h"
#include "infra/verbose.h"

namespace {

using namespace kqc;

/// Where the input goes; one file per fuzzing process.
std::string scratch_message_file;

void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    // The reader prints its format errors.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    scratch_message_file = "/tmp/fuzz_msgfile_" + std::to_string(host::process_id()) + ".msg";
    std::atexit([] { host::delete_file(scratch_message_file); });
    startup_diagnostics();
}

int32_t swallow(const std::string&, uint32_t, int32_t) {
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    start_once();
    std::ofstream(scratch_message_file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    load_message_file(scratch_message_file);
    status.error_count = 0;
    // The texts the file gave (those in the loaded block) are produced through a handler:
    // classified and counted, never shown, never stopping.
    const tmsgqueueevent handler = swallow;
    const char* const block = message_table->text_block();
    const char* const block_end = block + message_table->text_size();
    for (int32_t cls = 1; cls <= message_class_count; ++cls)
        for (int32_t idx = 0; idx < message_table->class_size(cls); ++idx) {
            const char* body = message_table->get_raw(cls * 1000 + idx);
            if (!message_table->intern() && body >= block && body < block_end)
                emit_message4(cls * 1000 + idx, "$1", "$2$9", std::string(300, 'a'), "", handler);
        }
    return 0;
}
