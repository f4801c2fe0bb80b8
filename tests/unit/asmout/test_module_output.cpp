// End-to-end tests of the module output path: a program module's lists are filled by hand as the
// code generator would, written and assembled through `assemble_module` with the real ARM
// assembler, linked with the ARM linker and run under qemu; smart-linked pieces, stabs, script
// mode and a failing assembler go the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "asmout/dbgstabs.h"
#include "tests/unit/asm_check.h"
#include "tests/unit/hello_program.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using asmtest::find_tool;
using asmtest::run_tool;

using hello::at_label;
using hello::based;
using hello::hello_exit_code;
using hello::hello_text;
using hello::r;
using hello::swi;

/// The hand-built program, assembled as the module output path does.
class ModuleOutput : public hello::HelloProgram {};

// Expands to several statements, the last without its semicolon, so it belongs directly in a test
// body and not under an `if` without braces.
#define KQC_REQUIRE_ARM_TOOLS()                                                                    \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");                                                      \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-ld");                                                      \
    KQC_REQUIRE_TOOL("qemu-arm")

// The program is built once and assembled twice, so assembling must leave the lists usable. The
// round that deletes the assembler file has to come first, since cs_asm_leave is switched on and
// not off again.
TEST_F(ModuleOutput, AssembledModuleLinksAndRuns) {
    KQC_REQUIRE_ARM_TOOLS();
    build_program();
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "assembler file kept" : "assembler file deleted");
        // Without this the object of the first round would satisfy the existence check of the
        // second.
        fs::remove(obj_file());
        if (keep) current_settings.global_switches.include(cs_asm_leave);
        unittest::shown.clear();
        assemble_module(false);
        EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
        EXPECT_TRUE(unittest::was_shown("Assembling hello"));
        ASSERT_TRUE(fs::exists(obj_file()));
        EXPECT_EQ(fs::exists(asm_file()), keep);
        const std::string exe = dir_ + "/hello";
        // `link` returns the text of what went wrong, so an empty string means the program was
        // linked.
        ASSERT_EQ(link({obj_file()}, exe), "");
        expect_hello(exe);
    }
}

TEST_F(ModuleOutput, SmartLinkedPiecesLinkAndRun) {
    KQC_REQUIRE_ARM_TOOLS();
    current_settings.module_switches.include(cs_create_smart);
    build_program();
    // As the module parser does: the whole object first, then the pieces.
    assemble_module(false);
    ASSERT_TRUE(fs::exists(obj_file()));
    // Drops the messages of the whole-object pass, so the count below covers the smart-linking
    // pass alone.
    unittest::shown.clear();
    assemble_module(true);
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
    EXPECT_EQ(unittest::times_shown("Assembling with smartlinking hello"), 1);
    // The file head, HELPER, _start with the variables, the constants.
    const std::vector<std::string> objects = piece_objects();
    // Fatal on purpose: the third entry is indexed further down.
    ASSERT_EQ(objects.size(), 4u);
    const std::string pieces = smartlink_piece_dir(module_->assembler_file_name);
    for (size_t i = 0; i < objects.size(); ++i) {
        // Piece numbers start at 1, so objects[0] is "hello0s1.o". The matching ".s" must be gone
        // because cs_asm_leave is not set.
        const std::string stem = pieces + "hello0s" + std::to_string(i + 1);
        EXPECT_EQ(objects[i], stem + ".o");
        EXPECT_TRUE(fs::exists(stem + ".o")) << stem;
        EXPECT_FALSE(fs::exists(stem + ".s")) << stem;
    }
    // Each routine sits alone in its piece, so the call crosses objects.
    const std::string start_piece = asmtest::objdump(objects[2], {"-t"});
    // objects[2] is the piece of `_start`. HELPER has to appear there as undefined with value 0,
    // which leaves the call for the linker to resolve.
    EXPECT_NE(start_piece.find("*UND*\t00000000 HELPER"), std::string::npos) << start_piece;
    const std::string exe = dir_ + "/hello-smart";
    ASSERT_EQ(link(objects, exe), "");
    expect_hello(exe);
}

TEST_F(ModuleOutput, ProgramWithStabsLinksAndRuns) {
    KQC_REQUIRE_ARM_TOOLS();
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-objdump");
    KQC_REQUIRE_TOOL("FileCheck");
    current_settings.module_switches.include(cs_debuginfo);
    // Creates the debug writer from the current settings, so the switch has to be set first. The
    // cast below confirms that the stabs writer was chosen before anything relies on it.
    debuginfo_init();
    ASSERT_NE(dynamic_cast<TDebugInfoStabs*>(current_debuginfo.get()), nullptr);
    build_program();
    // The stabs go into lists that must already hold the program, and have to be there before
    // `assemble_module` writes them out. Hence the place between the two calls.
    current_debuginfo->insert_debug_info();
    current_debuginfo->insert_module_info();
    assemble_module(false);
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
    const std::string exe = dir_ + "/hello-stabs";
    ASSERT_EQ(link({obj_file()}, exe), "");
    expect_hello(exe);
    // The linked program keeps the module's stabs: its source, each routine's lines relative to
    // the routine, and the end of the module.
    const std::string stabs = asmtest::objdump(exe, {"-G"});
    EXPECT_EQ(asmtest::file_check(stabs, "CHECK: SO {{.*}}/src dir/\n"
                                         "CHECK-NEXT: SO {{.*}} hello.pas\n"
                                         "CHECK: SOL {{.*}} hello.pas\n"
                                         "CHECK-NEXT: SLINE 0 3 00000000\n"
                                         "CHECK-NEXT: SLINE 0 4 00000008\n"
                                         "CHECK-NEXT: SLINE 0 5 0000000c\n"
                                         "CHECK-NEXT: SLINE 0 6 00000018\n"
                                         "CHECK-NEXT: SOL {{.*}}/src dir/\n"
                                         "CHECK-NEXT: SOL {{.*}} hello.pas\n"
                                         "CHECK-NEXT: SLINE 0 9 00000000\n"
                                         "CHECK-NEXT: SLINE 0 10 00000014\n"
                                         "CHECK-NEXT: SLINE 0 11 00000024\n"
                                         "CHECK-NEXT: SLINE 0 12 00000030\n"
                                         "CHECK-NEXT: SLINE 0 13 00000034\n"
                                         "CHECK-NEXT: SLINE 0 14 0000003c\n"
                                         "CHECK: SO 0 0 {{[0-9a-f]+}} {{[0-9]+}} {{$}}\n"),
              "")
        << stabs;
}

TEST_F(ModuleOutput, ScriptModeRunsNothingAndTheScriptAssembles) {
    KQC_REQUIRE_ARM_TOOLS();
    KQC_REQUIRE_TOOL("sh");
    current_settings.global_switches.include(cs_asm_extern);
    // With cs_asm_extern set, the commands are collected in this script instead of being run, so
    // it must exist before the module is assembled.
    create_assemble_link_script(dir_ + "/kqas.sh");
    ASSERT_TRUE(asm_script);
    build_program();
    assemble_module(false);
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
    // The assembler text is written at once, but there is neither a progress message nor an object
    // until the script runs.
    EXPECT_FALSE(unittest::was_shown("Assembling hello"));
    EXPECT_FALSE(fs::exists(obj_file()));
    ASSERT_TRUE(fs::exists(asm_file()));
    // The single quotes keep each path one shell argument even if it contains blanks. The
    // comparison below is for a whole line, so a changed option or a different order fails it.
    const std::string command = find_tool("arm-linux-gnueabi-as") + " -march=armv4 -mfpu=fpa -meabi=gnu -o '" +
                                obj_file() + "' '" + asm_file() + "'";
    bool has_command = false;
    for (const std::string& line : asm_script->lines)
        has_command = has_command || line == command;
    EXPECT_TRUE(has_command) << command << "\n" << testing::PrintToString(asm_script->lines);

    asm_script->write_to_disk();
    const asmtest::ToolRun script = run_tool(find_tool("sh"), {asm_script->file_name});
    ASSERT_EQ(script.exit_code, 0) << script.output;
    ASSERT_TRUE(fs::exists(obj_file()));
    // Deleting the assembler text is also left to the script, which gives the same end state as a
    // direct run without cs_asm_leave.
    EXPECT_FALSE(fs::exists(asm_file()));
    const std::string exe = dir_ + "/hello-script";
    ASSERT_EQ(link({obj_file()}, exe), "");
    expect_hello(exe);
}

TEST_F(ModuleOutput, RejectedTextIsOneErrorAndNoObject) {
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    build_program();
    // Neither a rotated 8-bit nor a 16-bit constant: the assembler refuses the line.
    list(al_procedures).append(taicpu::create_op_reg_const(A_MOV, r("r0"), 0x12345));
    // One refused line makes the whole run fail: a single error with the assembler's exit code,
    // and no object. The assembler text stays on disk, unlike after a successful run.
    assemble_module(false);
    EXPECT_EQ(error_count(), 1);
    EXPECT_EQ(unittest::times_shown("Error while assembling exitcode 1"), 1);
    EXPECT_FALSE(fs::exists(obj_file()));
    EXPECT_TRUE(fs::exists(asm_file()));
}

// Each case assembles a module of one instruction for a chosen processor. It shows that the
// processor setting reaches the external assembler and that a refusal comes back as exactly one
// error.
TEST_F(ModuleOutput, InstructionBeyondTheProcessorIsAnAssemblerError) {
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    struct Case {
        const char* what;
        tcputype cpu;
        // A plain function pointer, which is why the lambdas below capture nothing and are
        // converted with a unary plus. Every call creates a fresh instruction for the list to
        // take.
        taicpu* (*instruction)();
        bool assembles;
    };
    auto blx = [] {
        taicpu* i = taicpu::create_op_none(A_BLX);
        // The instruction is created without operands, so the count is raised by hand before slot
        // 0 is loaded.
        i->ops = 1;
        i->load_reg(0, r("r1"));
        return i;
    };
    auto clz = [] { return taicpu::create_op_reg_reg(A_CLZ, r("r0"), r("r1")); };
    // A 16-bit constant needs the movw of a later architecture.
    auto movw = [] { return taicpu::create_op_reg_const(A_MOV, r("r0"), 0x1234); };
    auto halfword = [] {
        // The PF_H postfix turns the plain load into a halfword load, ldrh.
        return taicpu::create_op_reg_ref(A_LDR, r("r0"), based(r("r1")))->with_postfix(PF_H);
    };
    const std::vector<Case> cases = {
        {"blx on the default processor", cpu_none, +blx, false},
        {"blx on ARMv4", cpu_armv4, +blx, false},
        {"blx on ARMv5", cpu_armv5, +blx, true},
        {"clz on ARMv3", cpu_armv3, +clz, false},
        {"clz on ARMv5", cpu_armv5, +clz, true},
        {"movw on ARMv5", cpu_armv5, +movw, false},
        {"halfword load on ARMv3", cpu_armv3, +halfword, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        current_settings.cpu_type = c.cpu;
        TAsmList& code = list(al_procedures);
        // All cases share one module, so the previous instruction has to go; otherwise a refused
        // one would fail every later case too.
        code.clear();
        new_section_with_symbol(code, "_start", AT_FUNCTION, true, sec_code, 4);
        code.append(c.instruction());
        fs::remove(obj_file());
        unittest::clear_shown();
        // The check below uses the difference, so errors from earlier cases do not count against
        // this one.
        const int32_t errors_before = error_count();
        assemble_module(false);
        EXPECT_EQ(fs::exists(obj_file()), c.assembles);
        EXPECT_EQ(error_count() - errors_before, c.assembles ? 0 : 1);
        EXPECT_EQ(unittest::times_shown("Error while assembling exitcode 1"),
                  c.assembles ? 0 : 1); // 9007
    }
}

} // namespace
} // namespace kqc
