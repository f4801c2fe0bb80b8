// Runs one runnable fixture: compiles tests/programs/stub/<name>.pas against the tests' system
// unit, assembles it and links it with the test start stub (start.s) and the other stand-in
// helper files beside it (*.s, in name order), runs it under qemu-arm with a time limit and
// compares its standard output with <name>.out and its exit code with <name>.exit (0 when there
// is none).
#include <filesystem>
#include <iostream>

#include "tests/runner_support.h"

using namespace kqc::runner;

int main(int argc, char** argv) {
    if (argc != 5) fail("usage: program_runner <kqcarm> <system.pas> <start.s> <program.pas>");
    namespace fs = std::filesystem;
    // Absolute, since the compiler runs in the case's own directory.
    const std::string compiler = absolute_path(argv[1]), system_source = absolute_path(argv[2]),
                      stub = absolute_path(argv[3]), program = absolute_path(argv[4]);
    const std::string as = require_tool("arm-linux-gnueabi-as");
    const std::string ld = require_tool("arm-linux-gnueabi-ld");
    const std::string qemu = require_tool("qemu-arm");
    const std::string name = fs::path(program).stem().string();
    const std::string dir = make_scratch_dir("program-" + name);
    Compiled compiled = compile_case(compiler, system_source, program, dir);

    link_with_stub(as, ld, stub, compiled, dir, dir + "/" + name);

    const fs::path base = fs::path(program).replace_extension("");
    if (!kqc::host::file_exists(base.string() + ".out")) fail(program + " has no .out file beside it");
    const std::string expected_output = read_file(base.string() + ".out");
    int expected_exit = 0;
    if (kqc::host::file_exists(base.string() + ".exit"))
        expected_exit = std::stoi(read_file(base.string() + ".exit"));
    ToolRun run = run_tool(qemu, {dir + "/" + name}, program_time_limit_seconds);
    bool ok = true;
    if (run.output != expected_output) {
        std::cout << "output differs\n--- expected\n"
                  << expected_output << "--- got\n"
                  << run.output << "---\n";
        ok = false;
    }
    if (run.exit_code != expected_exit) {
        std::cout << "exit code " << run.exit_code << ", expected " << expected_exit << "\n";
        ok = false;
    }
    if (!ok) fail("(the program and its assembler are kept in " + dir + ")");
    fs::remove_all(dir);
    return 0;
}
