// Runs one code-generator fixture: compiles tests/codegen/<family>.pas against the tests' system
// unit to assembler text and matches that text with FileCheck against the fixture's own
// "// CHECK" lines. The first line "// OPTIONS: ..." adds compiler options. Every fixture is
// compiled twice: the two assembler files must be the same.
#include <filesystem>
#include <iostream>

#include "tests/runner_support.h"

using namespace kqc::runner;

int main(int argc, char** argv) {
    if (argc != 4) fail("usage: filecheck_runner <kqcarm> <system.pas> <fixture.pas>");
    // Absolute, since the compiler runs in the case's own directory.
    const std::string compiler = absolute_path(argv[1]), system_source = absolute_path(argv[2]),
                      fixture = absolute_path(argv[3]);
    const std::string filecheck = require_tool("FileCheck");
    const std::string name = std::filesystem::path(fixture).stem().string();
    const std::string dir = make_scratch_dir("codegen-" + name);
    Compiled compiled = compile_case(compiler, system_source, fixture, dir);
    const std::string first_text = read_file(compiled.program_asm);
    compile_case(compiler, system_source, fixture, dir);
    if (read_file(compiled.program_asm) != first_text)
        fail("two compilations of " + fixture + " wrote different assembler (kept in " + dir +
             ")");
    ToolRun check = run_tool(filecheck, {fixture, "--input-file=" + compiled.program_asm,
                                         "--dump-input=fail"});
    if (check.exit_code != 0)
        fail(check.output + "\n(the generated assembler is kept in " + compiled.program_asm + ")");
    std::filesystem::remove_all(dir);
    return 0;
}
