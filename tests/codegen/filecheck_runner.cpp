// Runs one code-generator fixture: compiles tests/codegen/<family>.pas against the tests' system
// unit to assembler text and matches that text with FileCheck against the fixture's own
// "// CHECK" lines. The first line "// OPTIONS: ..." adds compiler options.
#include <filesystem>
#include <iostream>

#include "tests/runner_support.h"

using namespace kqc::runner;

int main(int argc, char** argv) {
    if (argc != 4) fail("usage: filecheck_runner <kqcarm> <system.pas> <fixture.pas>");
    const std::string compiler = argv[1], system_source = argv[2], fixture = argv[3];
    const std::string filecheck = require_tool("FileCheck");
    const std::string name = std::filesystem::path(fixture).stem().string();
    const std::string dir = make_scratch_dir("codegen-" + name);
    Compiled compiled = compile_case(compiler, system_source, fixture, dir);
    ToolRun check = run_tool(filecheck, {fixture, "--input-file=" + compiled.program_asm,
                                         "--dump-input=fail"});
    if (check.exit_code != 0)
        fail(check.output + "\n(the generated assembler is kept in " + compiled.program_asm + ")");
    std::filesystem::remove_all(dir);
    return 0;
}
