// Compiles the same sources twice, each time in a fresh directory, and compares every assembler
// file the two runs wrote: the order of routines, data and type information must not depend on
// anything but the sources (such as where the compiler's objects lie in memory).
//
// Usage: twice_runner <kqcarm> <system.pas> <source>... ; the sources are compiled in the order
// given (units first), each against the tests' system unit.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/runner_support.h"

using namespace kqc::runner;
namespace fs = std::filesystem;

namespace {

/// Compiles the system unit and then each source in `dir`.
void compile_all(const std::string& compiler, const std::string& system_source,
                 const std::vector<std::string>& sources, const std::string& dir) {
    fs::copy_file(system_source, dir + "/system.pas", fs::copy_options::overwrite_existing);
    ToolRun sys = run_tool(compiler, {"-n", "-Us", "-s", dir + "/system.pas"});
    if (sys.exit_code != 0) fail("the system unit did not compile:\n" + sys.output);
    for (const std::string& source : sources) {
        const std::string copy = dir + "/" + fs::path(source).filename().string();
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        ToolRun run = run_tool(compiler, {"-n", "-s", "-Fu" + dir, copy});
        if (run.exit_code != 0) fail(source + " did not compile:\n" + run.output);
    }
}

std::set<std::string> assembler_files(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".s") names.insert(entry.path().filename().string());
    return names;
}

/// The first line where `a` and `b` differ, with both texts; empty when they are equal.
std::string first_difference(const std::string& a, const std::string& b) {
    if (a == b) return {};
    size_t line = 1, start = 0;
    while (start < a.size() && start < b.size()) {
        const size_t end_a = a.find('\n', start), end_b = b.find('\n', start);
        const std::string la = a.substr(start, end_a - start), lb = b.substr(start, end_b - start);
        if (la != lb)
            return "line " + std::to_string(line) + ":\n  first:  " + la + "\n  second: " + lb;
        if (end_a == std::string::npos || end_b == std::string::npos) break;
        start = end_a + 1;
        ++line;
    }
    return "line " + std::to_string(line) + ": one text ends before the other";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) fail("usage: twice_runner <kqcarm> <system.pas> <source>...");
    const std::string compiler = argv[1], system_source = argv[2];
    const std::vector<std::string> sources(argv + 3, argv + argc);
    const std::string first = make_scratch_dir("twice-first");
    const std::string second = make_scratch_dir("twice-second");
    compile_all(compiler, system_source, sources, first);
    compile_all(compiler, system_source, sources, second);
    const std::set<std::string> names = assembler_files(first);
    if (names != assembler_files(second)) fail("the two runs wrote different assembler files");
    // A unit without code or data writes no assembler file; the program always writes one.
    const std::string program = fs::path(sources.back()).replace_extension(".s").filename().string();
    if (!names.count(program)) fail(program + " was not written");
    for (const std::string& name : names) {
        const std::string diff =
            first_difference(read_file(first + "/" + name), read_file(second + "/" + name));
        if (!diff.empty())
            fail(name + " differs between two compilations, " + diff + "\n(kept in " + first +
                 " and " + second + ")");
    }
    fs::remove_all(first);
    fs::remove_all(second);
    return 0;
}
