// Test helpers for generated assembler text: find the ARM binutils, qemu-arm and FileCheck,
// assemble a text, read the object back with readelf/objdump, match text against CHECK patterns
// and run programs under qemu-arm with a time limit. A missing tool fails the test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "infra/platform.h"

namespace kqc::asmtest {

struct ToolRun {
    int exit_code = -1;
    std::string output; ///< standard output and error together
};

/// Seconds a program may run under qemu-arm; the programs of the tests take well under one, so
/// one still running then is taken to loop for ever.
constexpr int qemu_time_limit_seconds = 10;

/// Full path of `name` on PATH (FileCheck is also looked for in the LLVM 14 directory); empty
/// when it is not installed.
inline std::string find_tool(const std::string& name) {
    std::string path;
    std::vector<std::string> dirs;
    if (host::get_env("PATH", path)) {
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find(':', start);
            if (end == std::string::npos) end = path.size();
            if (end > start) dirs.push_back(path.substr(start, end - start));
            start = end + 1;
        }
    }
    if (name == "FileCheck") dirs.push_back("/usr/lib/llvm-14/bin");
    for (const auto& d : dirs) {
        std::string full = d + "/" + name;
        if (host::file_exists(full)) return full;
    }
    return {};
}

inline ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun r;
    r.exit_code = host::run_program_capture(tool, argv, r.output);
    return r;
}

/// The scratch directories of this test program, removed when it ends with every test passed;
/// a failing run keeps them to look at.
struct ScratchDirs {
    std::mutex lock;
    std::vector<std::filesystem::path> dirs;
    ~ScratchDirs() {
        if (!::testing::UnitTest::GetInstance()->Passed()) return;
        std::error_code ec;
        for (const auto& d : dirs)
            std::filesystem::remove_all(d, ec);
    }
};
inline ScratchDirs& scratch_dirs() {
    static ScratchDirs dirs;
    return dirs;
}

/// A fresh empty directory for the calling test, below the system temp directory.
inline std::string scratch_dir() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    for (char& c : name)
        if (c == '/') c = '_';
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kqc-asm-" + std::to_string(host::process_id()) +
                                                  "-" + std::to_string(counter++) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ScratchDirs& all = scratch_dirs();
    std::lock_guard<std::mutex> hold(all.lock);
    all.dirs.push_back(dir);
    return dir.string();
}

inline void write_text_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

inline std::string read_text_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

/// Writes `text` beside `obj_path` (same name, ".s") and assembles it for ARM with the FPA
/// floating-point unit and the old ABI, as the compiler's own assembler command does.
inline ToolRun assemble_arm(const std::string& text, const std::string& obj_path) {
    std::string src = std::filesystem::path(obj_path).replace_extension(".s").string();
    write_text_file(src, text);
    std::string as = find_tool("arm-linux-gnueabi-as");
    if (as.empty()) return ToolRun{-1, "arm-linux-gnueabi-as not found"};
    return run_tool(as, {"-mfpu=fpa", "-meabi=gnu", "-o", obj_path, src});
}

inline std::string readelf(const std::string& obj, const std::vector<std::string>& flags) {
    std::vector<std::string> args = flags;
    args.push_back(obj);
    return run_tool(find_tool("arm-linux-gnueabi-readelf"), args).output;
}

inline std::string objdump(const std::string& obj, const std::vector<std::string>& flags) {
    std::vector<std::string> args = flags;
    args.push_back(obj);
    return run_tool(find_tool("arm-linux-gnueabi-objdump"), args).output;
}

/// Matches `input` against FileCheck `patterns`; "" when they match, else FileCheck's report.
inline std::string file_check(const std::string& input, const std::string& patterns) {
    std::string fc = find_tool("FileCheck");
    if (fc.empty()) return "FileCheck not found";
    std::string dir = scratch_dir();
    write_text_file(dir + "/input.txt", input);
    write_text_file(dir + "/patterns.txt", patterns);
    ToolRun r = run_tool(
        fc, {dir + "/patterns.txt", "--input-file=" + dir + "/input.txt", "--dump-input=never"});
    if (r.exit_code == 0) {
        std::filesystem::remove_all(dir);
        return {};
    }
    return r.output.empty() ? "FileCheck failed" : r.output;
}

/// Runs the ARM Linux program `exe` under qemu-arm. A run still going after `time_limit`
/// seconds is killed and reported as a failure of the calling test; its exit code is then
/// `host::exit_code_time_limit`.
inline ToolRun run_under_qemu(const std::string& exe, const std::vector<std::string>& args = {},
                              int time_limit = qemu_time_limit_seconds) {
    const std::string qemu = find_tool("qemu-arm");
    if (qemu.empty()) {
        ADD_FAILURE() << "qemu-arm not installed";
        return ToolRun{-1, "qemu-arm not installed"};
    }
    std::vector<std::string> argv{qemu, exe};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun r;
    r.exit_code = host::run_program_capture(qemu, argv, r.output, time_limit);
    if (r.exit_code == host::exit_code_time_limit)
        ADD_FAILURE() << exe << " under qemu-arm was stopped after " << time_limit
                      << " s (an endless loop?)";
    return r;
}

/// Set to 1, this environment variable lets a test whose tool is missing skip. Unset (the
/// default, and always under scripts/test.sh and in CI) the test fails.
inline constexpr const char* allow_missing_tools_variable = "KQC_ALLOW_MISSING_TOOLS";

inline bool missing_tools_may_skip() {
    std::string value;
    return host::get_env(allow_missing_tools_variable, value) && value == "1";
}

/// Fails the calling test when a tool it needs is not installed (skips it instead when
/// `KQC_ALLOW_MISSING_TOOLS=1`).
#define KQC_REQUIRE_TOOL(name)                                                                     \
    do {                                                                                           \
        if (::kqc::asmtest::find_tool(name).empty()) {                                             \
            if (::kqc::asmtest::missing_tools_may_skip())                                          \
                GTEST_SKIP() << name << " not installed";                                          \
            GTEST_FAIL() << name << " not installed (scripts/setup-deps.sh installs it)";          \
        }                                                                                          \
    } while (0)

} // namespace kqc::asmtest
