// What the fuzz programs of the outside-input readers share: message hooks that show nothing (a
// bad input is expected to end in a message, and its text would only flood the log), a private
// directory of their own for the names an input makes the reader create or look up, entered only
// while an input runs, the start-up of the Windows CE file readers with the input as a file, and
// unit-file images in memory around a payload the fuzzer made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "infra/comphook.h"
#include "infra/compiler.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/kqu.h"

namespace kqc::fuzz {

using bytes = std::vector<uint8_t>;

/// Message lines, internal errors and progress reach nobody.
inline void silence_hooks() {
    compiler_hooks.comment_hook = [](uint32_t, const std::string&) { return false; };
    compiler_hooks.internal_error_hook = [](int32_t) { return true; };
    compiler_hooks.status_hook = [] { return false; };
}

/// A new directory for this process, named after `tag`; removed when the process ends.
inline std::filesystem::path make_work_dir(const std::string& tag) {
    static std::filesystem::path dir;
    dir = std::filesystem::temp_directory_path() /
          ("kqc_fuzz_" + tag + "_" + std::to_string(host::process_id()));
    std::filesystem::create_directories(dir);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    return dir;
}

/// Makes `dir` the current directory while it lives: libFuzzer reads its own relative names
/// in the directory it was started in, between inputs.
class in_work_dir {
  public:
    explicit in_work_dir(const std::filesystem::path& dir)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~in_work_dir() { std::filesystem::current_path(saved_); }
    in_work_dir(const in_work_dir&) = delete;
    in_work_dir& operator=(const in_work_dir&) = delete;

  private:
    std::filesystem::path saved_;
};

/// The start-up of a fuzz program over the Windows CE file readers, done on the first call: the
/// units, silent messages and the Windows CE target. Returns the program's directory, named
/// after `tag`.
inline const std::filesystem::path& start_wince_readers(const std::string& tag) {
    static const std::filesystem::path dir = [&] {
        std::filesystem::path made = make_work_dir(tag);
        init_units();
        startup_diagnostics();
        silence_hooks();
        select_target(system_arm_wince);
        return made;
    }();
    return dir;
}

/// Writes the fuzzer's bytes as the file `name` in the current directory, for a reader that
/// takes file names, and starts the input with no errors counted.
inline void write_input(const std::string& name, const uint8_t* data, std::size_t size) {
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    status.error_count = 0;
}

inline void put_le32(bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

/// A little-endian unit-file image whose first entry, number `nr`, holds `payload`, then the end
/// entry.
inline bytes unit_image(const uint8_t* payload, std::size_t size, uint8_t nr) {
    tkquheader header;
    header.flags = modflag_little_endian;
    const auto head = header.to_bytes();
    bytes image(head.begin(), head.end());
    put_le32(image, static_cast<uint32_t>(size));
    image.push_back(kqu_main_entry);
    image.push_back(nr);
    image.insert(image.end(), payload, payload + size);
    put_le32(image, 0);
    image.push_back(kqu_main_entry);
    image.push_back(entry_end);
    return image;
}

} // namespace kqc::fuzz
