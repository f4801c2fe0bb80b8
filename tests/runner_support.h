// What the FileCheck runner (tests/codegen) and the program runner (tests/programs) share:
// finding the tools, running them with a time limit, a scratch directory per case, and compiling
// a Pascal source to assembler text against the tests' own system unit.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "infra/platform.h"

namespace kqc::runner {

/// Seconds the compiler, an assembler, the linker or FileCheck may run; a case needs well under
/// one second of each.
constexpr int tool_time_limit_seconds = 60;
/// Seconds a generated program may run under qemu-arm; one still running is taken to loop.
constexpr int program_time_limit_seconds = 10;
/// The exit code by which a runner tells CTest that it skipped (only with the opt-out below).
constexpr int skip_exit_code = 77;

struct ToolRun {
    int exit_code = -1;
    std::string output; ///< standard output and error together
};

[[noreturn]] inline void fail(const std::string& message) {
    std::cout << message << "\n";
    std::exit(1);
}

/// Full path of `name` on PATH (FileCheck is also looked for in the LLVM 14 directory); empty
/// when it is not installed.
inline std::string find_tool(const std::string& name) {
    std::string path;
    std::vector<std::string> dirs;
    if (host::get_env("PATH", path)) {
        std::stringstream ss(path);
        std::string dir;
        while (std::getline(ss, dir, ':'))
            if (!dir.empty()) dirs.push_back(dir);
    }
    if (name == "FileCheck") dirs.push_back("/usr/lib/llvm-14/bin");
    for (const auto& d : dirs)
        if (host::file_exists(d + "/" + name)) return d + "/" + name;
    return {};
}

/// The path of a tool the case needs. A missing tool fails the case; it skips only when the
/// environment sets KQC_ALLOW_MISSING_TOOLS=1 (never under the test command).
inline std::string require_tool(const std::string& name) {
    std::string path = find_tool(name);
    if (!path.empty()) return path;
    std::string allow;
    if (host::get_env("KQC_ALLOW_MISSING_TOOLS", allow) && allow == "1") {
        std::cout << name << " not installed: skipped\n";
        std::exit(skip_exit_code);
    }
    fail(name + " not installed (scripts/setup-deps.sh installs it)");
}

/// Runs `tool` with `args`; a run past `time_limit` seconds is killed and fails the case.
inline ToolRun run_tool(const std::string& tool, const std::vector<std::string>& args,
                        int time_limit = tool_time_limit_seconds) {
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun r;
    r.exit_code = host::run_program_capture(tool, argv, r.output, time_limit);
    if (r.exit_code == host::exit_code_time_limit)
        fail(tool + " was stopped after " + std::to_string(time_limit) + " s:\n" + r.output);
    return r;
}

inline std::string absolute_path(const char* path) {
    return std::filesystem::absolute(path).string();
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A fresh directory for one case below the system temp directory.
inline std::string make_scratch_dir(const std::string& case_name) {
    std::string base = (std::filesystem::temp_directory_path() /
                        ("kqc-" + case_name + "-" + std::to_string(host::process_id())))
                           .string();
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    return base;
}

/// The words after "// OPTIONS:" when the source's first line is one.
inline std::vector<std::string> fixture_options(const std::string& source) {
    std::ifstream in(source);
    std::string first;
    std::getline(in, first);
    const std::string tag = "// OPTIONS:";
    std::vector<std::string> options;
    if (first.rfind(tag, 0) != 0) return options;
    std::stringstream ss(first.substr(tag.size()));
    std::string word;
    while (ss >> word)
        options.push_back(word);
    return options;
}

/// What compiling a case left in its directory.
struct Compiled {
    std::string program_asm; ///< the program's assembler file
    std::string system_asm;  ///< the system unit's assembler file; empty when it wrote none
};

/// Compiles the tests' system unit with the system-unit switch, then `source` with its own
/// options and `extra_options`, both to assembler text only, in `dir`. A failed compilation
/// fails the case.
inline Compiled compile_case(const std::string& compiler, const std::string& system_source,
                             const std::string& source, const std::string& dir,
                             const std::vector<std::string>& extra_options = {}) {
    namespace fs = std::filesystem;
    const std::string system_copy = dir + "/system.pas";
    const std::string source_copy = dir + "/" + fs::path(source).filename().string();
    fs::copy_file(system_source, system_copy, fs::copy_options::overwrite_existing);
    fs::copy_file(source, source_copy, fs::copy_options::overwrite_existing);
    // Dated in an earlier 2-second step than the unit files written next, so that the program's
    // compilation takes the system unit as up to date and does not compile it again.
    for (const std::string& copy : {system_copy, source_copy})
        fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::seconds(10));
    // The compiler writes its script and response files into the current directory.
    fs::current_path(dir);
    std::vector<std::string> sys_args{"-n", "-Us", "-s"};
    sys_args.insert(sys_args.end(), extra_options.begin(), extra_options.end());
    sys_args.push_back(system_copy);
    ToolRun sys = run_tool(compiler, sys_args);
    if (sys.exit_code != 0)
        fail("the system unit did not compile (exit " + std::to_string(sys.exit_code) + "):\n" +
             sys.output);
    std::vector<std::string> args{"-n", "-s", "-Fu" + dir};
    for (auto& o : fixture_options(source))
        args.push_back(o);
    args.insert(args.end(), extra_options.begin(), extra_options.end());
    args.push_back(source_copy);
    ToolRun prog = run_tool(compiler, args);
    if (prog.exit_code != 0)
        fail(source + " did not compile (exit " + std::to_string(prog.exit_code) + "):\n" +
             prog.output);
    Compiled c;
    c.program_asm = fs::path(source_copy).replace_extension(".s").string();
    if (!host::file_exists(c.program_asm)) fail(source + ": the compiler wrote no assembler file");
    if (host::file_exists(dir + "/system.s")) c.system_asm = dir + "/system.s";
    return c;
}

/// Assembles `source` with the compiler's own assembler options (FPA floating point, the old
/// ABI) into the object beside it, and returns the object's path; a failure fails the case.
inline std::string assemble(const std::string& as, const std::string& source) {
    const std::string object = std::filesystem::path(source).replace_extension(".o").string();
    ToolRun r = run_tool(as, {"-mfpu=fpa", "-meabi=gnu", "-o", object, source});
    if (r.exit_code != 0) fail(source + " did not assemble:\n" + r.output);
    return object;
}

/// Links the compiled case into `executable` with the test start stub `stub` and the other
/// stand-in helper files beside it (*.s, in name order), each assembled in `dir`.
inline void link_with_stub(const std::string& as, const std::string& ld, const std::string& stub,
                           const Compiled& compiled, const std::string& dir,
                           const std::string& executable) {
    namespace fs = std::filesystem;
    std::vector<std::string> link_args{"-o", executable};
    std::vector<fs::path> helpers;
    for (const auto& entry : fs::directory_iterator(fs::path(stub).parent_path()))
        if (entry.path().extension() == ".s" && entry.path() != fs::path(stub))
            helpers.push_back(entry.path());
    std::sort(helpers.begin(), helpers.end());
    helpers.insert(helpers.begin(), fs::path(stub));
    for (const fs::path& helper : helpers) {
        const std::string copy = dir + "/stub-" + helper.filename().string();
        fs::copy_file(helper, copy, fs::copy_options::overwrite_existing);
        link_args.push_back(assemble(as, copy));
    }
    link_args.push_back(assemble(as, compiled.program_asm));
    if (!compiled.system_asm.empty()) link_args.push_back(assemble(as, compiled.system_asm));
    ToolRun linked = run_tool(ld, link_args);
    if (linked.exit_code != 0) fail(executable + " did not link:\n" + linked.output);
}

} // namespace kqc::runner
