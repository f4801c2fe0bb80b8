// What the fuzz programs of the outside-input readers share: message hooks that show nothing,
// and a private directory of their own for the names an input makes the reader create or look
// up, entered only while an input runs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "infra/comphook.h"
#include "infra/platform.h"

namespace kqc::fuzz {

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

} // namespace kqc::fuzz
