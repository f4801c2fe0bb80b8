// End-to-end tests of the ARM Linux linker: the hand-built program module is assembled, entered
// in its link lists and linked through the linker driver with its generated linker script and a
// stub start-up object (the run-time library's is not there yet), then run under qemu-arm; the
// same through script mode, whose kqas script sh runs, also for names holding shell syntax; a
// shared library with exports, a static library made with ar and linked from; a failing link,
// a missing linker with its script fallback, -k, -o and -XP.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "infra/globals.h"
#include "infra/linkstrmap.h"
#include "symbols/kqu.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "targets/link.h"
#include "targets/t_linux.h"
#include "tests/unit/asm_check.h"
#include "tests/unit/hello_program.h"
#include "tests/unit/targets/link_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using asmtest::find_tool;
using asmtest::run_tool;
using hello::hello_exit_code;
using hello::hello_text;

/// The start-up object of a program until the run-time library has one: it calls the main
/// routine, and exits with 99 should that return.
const std::string program_startup = R"(
    .text
    .global _start
_start:
    bl PASCALMAIN
    mov r0, #99
    swi 0x900001
)";

/// The start-up object of a library: the entry and the routines the loader calls.
const std::string library_startup = R"(
    .text
    .global _start
_start:
    mov pc, lr
    .global ZVK_LIB_START
ZVK_LIB_START:
    mov pc, lr
    .global ZVK_LIB_EXIT
ZVK_LIB_EXIT:
    mov pc, lr
)";

#define KQC_REQUIRE_LINK_TOOLS()                                                                   \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");                                                      \
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-ld");                                                      \
    KQC_REQUIRE_TOOL("qemu-arm")

/// The hello program linked for ARM Linux.
class LinuxLink : public linktest::LinkedHello<tlinkerlinux> {
  protected:
    /// Assembles the start-up stubs into the unit directory.
    void make_startup_objects() {
        for (const auto& [name, text] :
             {std::pair{"prt0", program_startup}, std::pair{"dllprt0", library_startup}}) {
            const asmtest::ToolRun as = asmtest::assemble_arm(text, unit_dir() + name + ".o");
            ASSERT_EQ(as.exit_code, 0) << as.output;
        }
    }

    /// The program with PASCALMAIN as its main routine, assembled and entered in its link lists
    /// as the end of a module does.
    void make_program_object() {
        make_startup_objects();
        add_program_object();
    }

    bool link_program() {
        feed_linker();
        return linker->link_program();
    }

    /// Writes the assemble-and-link script and runs it with sh; `path_front` goes in front of
    /// PATH.
    asmtest::ToolRun run_script(const std::string& path_front = {}) {
        const std::string script = asm_script->file_name;
        asm_script->write_to_disk();
        std::string path;
        host::get_env("PATH", path);
        return run_tool(find_tool("env"),
                        {"PATH=" + (path_front.empty() ? path : path_front + ":" + path),
                         find_tool("sh"), script});
    }

    /// A directory of links named `prefix` + tool to the ARM binutils.
    std::string tool_links(const std::string& prefix) {
        const std::string bin = dir_ + "/bin";
        fs::create_directories(bin);
        for (const char* tool : {"ld", "ar", "strip"})
            fs::create_symlink(find_tool(std::string("arm-linux-gnueabi-") + tool),
                               bin + "/" + prefix + tool);
        return bin;
    }
};

TEST_F(LinuxLink, ProgramLinksThroughTheDriverAndRuns) {
    KQC_REQUIRE_LINK_TOOLS();
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-readelf");
    make_program_object();
    ASSERT_TRUE(link_program()) << testing::PrintToString(unittest::shown);
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
    EXPECT_TRUE(unittest::was_shown_exactly("Linking " + exe())); // 9015
    // The generated script is the whole layout (-T): ld has nothing to warn about.
    for (const std::string& line : unittest::shown)
        EXPECT_EQ(line.find("warning"), std::string::npos) << line;
    EXPECT_EQ(linker->startup_unit_name, "si_prc");
    // Code and data lie in segments of their own: the code is not writable.
    const std::string segments = asmtest::readelf(exe(), {"-lW"});
    EXPECT_NE(segments.find(" R E 0x1000"), std::string::npos) << segments;
    EXPECT_NE(segments.find(" RW  0x1000"), std::string::npos) << segments;
    EXPECT_EQ(segments.find(" RWE "), std::string::npos) << segments;
    // The response file is gone after a link that worked; nothing went into the script.
    EXPECT_FALSE(fs::exists(response_file()));
    EXPECT_TRUE(asm_script->is_empty());
    expect_hello(exe());
}

TEST_F(LinuxLink, CodeSectionsArePaddedWithTheArmNoOperation) {
    KQC_REQUIRE_LINK_TOOLS();
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-objdump");
    KQC_REQUIRE_TOOL("FileCheck");
    make_program_object();
    // An object named by a directive whose code must start at a 32-byte boundary.
    const std::string padded = dir_ + "/padded.o";
    ASSERT_EQ(asmtest::assemble_arm("\t.text\n\t.p2align 5\n\t.global PADDED\nPADDED:\n"
                                    "\tmov pc, lr\n",
                                    padded)
                  .exit_code,
              0);
    module_->link_other_objects.add(padded, link_always);
    ASSERT_TRUE(link_program()) << testing::PrintToString(unittest::shown);
    const std::string code = asmtest::objdump(exe(), {"-d"});
    // The gap before PADDED holds `mov r0, r0` words, not the x86 no-operation.
    EXPECT_EQ(asmtest::file_check(code, "CHECK: e1a00000 {{.*}}\n"
                                        "CHECK-EMPTY:\n"
                                        "CHECK-NEXT: <PADDED>:\n"
                                        "CHECK-NOT: 90909090\n"),
              "")
        << code;
    expect_hello(exe());
}

TEST_F(LinuxLink, LinkerOptionsAndOutputName) {
    KQC_REQUIRE_LINK_TOOLS();
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-readelf");
    make_program_object();
    // -k: the options reach ld; -o: the program gets that name in the output directory.
    linker_options = "--defsym=KQC_K_OPTION=0x1234";
    output_file_name = "named by -o";
    compile_level = 1;
    module_->set_file_names(src_dir() + "/hello.pas", true);
    compile_level = 0;
    ASSERT_EQ(exe(), out_dir() + "named by -o");
    ASSERT_TRUE(link_program()) << testing::PrintToString(unittest::shown);
    EXPECT_EQ(error_count(), 0);
    const std::string symbols = asmtest::readelf(exe(), {"-s"});
    EXPECT_NE(symbols.find("00001234     0 NOTYPE  GLOBAL DEFAULT  ABS KQC_K_OPTION"),
              std::string::npos)
        << symbols;
    expect_hello(exe());
}

TEST_F(LinuxLink, BinutilsPrefixNamesOtherTools) {
    KQC_REQUIRE_LINK_TOOLS();
    make_program_object();
    const std::string bin = tool_links("other-");
    binutils_prefix = bin + "/other-";
    ASSERT_TRUE(link_program()) << testing::PrintToString(unittest::shown);
    EXPECT_TRUE(unittest::was_shown_exactly("Using util " + bin + "/other-ld")); // 9017
    expect_hello(exe());
}

/// Script mode (-s) for a program whose source and output lie in directories whose names hold
/// blanks, quotes, '$', ';' and back quotes. (A double quote cannot stand in a GNU linker
/// script, which has no escape for it, so the output directory has none.)
class LinuxLinkScript : public LinuxLink {
  protected:
    std::string source_dir_name() const override { return "it's a \"$dir\"; `ok`"; }
    std::string out_dir_name() const override { return "out: it's $HOME; `false` (x)"; }
};

TEST_F(LinuxLinkScript, TheScriptBuildsTheSameProgram) {
    KQC_REQUIRE_LINK_TOOLS();
    KQC_REQUIRE_TOOL("sh");
    current_settings.global_switches += {cs_asm_extern, cs_link_nolink};
    make_program_object();
    EXPECT_FALSE(fs::exists(obj_file()));
    // Script mode: nothing runs, the link line goes into the script and the response file stays.
    EXPECT_TRUE(link_program());
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
    EXPECT_FALSE(unittest::was_shown("Linking " + exe()));
    EXPECT_FALSE(fs::exists(exe()));
    EXPECT_TRUE(fs::exists(response_file()));
    const asmtest::ToolRun script = run_script();
    ASSERT_EQ(script.exit_code, 0) << script.output;
    EXPECT_NE(script.output.find("Linking " + exe()), std::string::npos) << script.output;
    EXPECT_FALSE(fs::exists(asm_file()));
    expect_hello(exe());
}

TEST_F(LinuxLink, FailingLinkIsAnErrorWithTheLinkersMessage) {
    KQC_REQUIRE_LINK_TOOLS();
    make_program_object();
    // A routine nothing defines.
    TAsmList& code = list(al_procedures);
    code.append(taicpu::create_op_sym(A_BL, current_asmdata->ref_asm_symbol("NOWHERE")));
    assemble_module(false);
    // A leftover of an earlier run must not pass for the program.
    asmtest::write_text_file(exe(), "old");
    EXPECT_FALSE(link_program());
    EXPECT_EQ(error_count(), 1);
    EXPECT_TRUE(unittest::was_shown("undefined reference to `NOWHERE'"))
        << testing::PrintToString(unittest::shown);
    EXPECT_EQ(unittest::first_missing_in_order({"NOWHERE", "Error while linking"}), ""); // 9013
    EXPECT_FALSE(fs::exists(exe()));
    // Script mode from here on: the command is kept, with its response file.
    EXPECT_TRUE(current_settings.global_switches.contains(cs_link_nolink));
    EXPECT_TRUE(fs::exists(response_file()));
    ASSERT_FALSE(asm_script->is_empty());
}

TEST_F(LinuxLink, MissingLinkerSwitchesToTheScript) {
    KQC_REQUIRE_LINK_TOOLS();
    KQC_REQUIRE_TOOL("sh");
    make_program_object();
    binutils_prefix = "kqc-missing-";
    // The command is kept in the script; that is no failure of the link step, but the missing
    // tool is an error.
    EXPECT_TRUE(link_program());
    EXPECT_EQ(error_count(), 1);
    EXPECT_EQ(unittest::first_missing_in_order(
                  {"Util kqc-missing-ld not found, switching to external linking", // 9016
                   "Using util kqc-missing-ld"}),                                  // 9017
              "");
    EXPECT_FALSE(fs::exists(exe()));
    // Once the tool is there, the script makes the program.
    const asmtest::ToolRun script = run_script(tool_links("kqc-missing-"));
    ASSERT_EQ(script.exit_code, 0) << script.output;
    expect_hello(exe());
}

TEST_F(LinuxLink, SharedLibraryExportsItsRoutines) {
    KQC_REQUIRE_LINK_TOOLS();
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-readelf");
    module_->is_library = true;
    module_->set_file_names(src_dir() + "/hello.pas", true);
    make_startup_objects();
    build_program("PASCALMAIN");
    // HELPER exported as "helper_export", PASCALMAIN under its own name.
    TSymtablestack stack;
    symtable_stack = &stack;
    stack.push(module_->localsymtable);
    auto* helper_def = new tprocdef(1);
    stack.pop(module_->localsymtable);
    symtable_stack = nullptr;
    auto* helper = new tprocsym("HELPER");
    helper->add_procdef(helper_def);
    helper_def->procsym = helper;
    helper_def->set_mangled_name("HELPER");
    module_->localsymtable->insert(helper);
    init_export();
    auto item = std::make_unique<texported_item>();
    item->sym = helper;
    item->name = "helper_export";
    export_lib->export_procedure(std::move(item));
    export_lib->generate_lib();
    module_->flags |= static_cast<int32_t>(modflag_exports);
    assemble_module(false);
    module_->link_unit_objects.add(obj_file(), link_static);
    module_->flags |= static_cast<int32_t>(modflag_object_file);

    feed_linker();
    EXPECT_EQ(linker->startup_unit_name, "si_dll");
    ASSERT_TRUE(linker->link_library()) << testing::PrintToString(unittest::shown);
    done_export();
    const std::string library = module_->shared_library_file_name;
    EXPECT_EQ(library, out_dir() + "libhello.so");
    const std::string header = asmtest::readelf(library, {"-h", "-d"});
    EXPECT_NE(header.find("DYN (Shared object file)"), std::string::npos) << header;
    EXPECT_NE(header.find("Library soname: [libhello.so]"), std::string::npos) << header;
    const std::string dynamic = asmtest::readelf(library, {"--dyn-syms", "-W"});
    // HELPER is local: it is reached through its export name only.
    EXPECT_EQ(asmtest::file_check(dynamic, "CHECK-DAG: FUNC GLOBAL DEFAULT {{.*}} helper_export\n"
                                           "CHECK-DAG: FUNC GLOBAL DEFAULT {{.*}} PASCALMAIN\n"
                                           "CHECK-NOT: HELPER\n"),
              "")
        << dynamic;
}

TEST_F(LinuxLink, StaticLibraryIsBuiltWithArAndLinkedFrom) {
    KQC_REQUIRE_LINK_TOOLS();
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-ar");
    make_startup_objects();
    current_settings.module_switches.include(cs_create_smart);
    build_program("PASCALMAIN");
    assemble_module(true);
    ASSERT_GT(smartlink_object_list->count(), 1);
    init_linker();
    ASSERT_TRUE(linker->make_static_library()) << testing::PrintToString(unittest::shown);
    const std::string library = module_->static_library_file_name;
    EXPECT_EQ(extract_file_name(library), "libphello.a");
    const asmtest::ToolRun members = run_tool(find_tool("arm-linux-gnueabi-ar"), {"t", library});
    EXPECT_NE(members.output.find("hello0s2.o"), std::string::npos) << members.output;
    // The pieces and their directory are gone; the library stands for them.
    EXPECT_FALSE(fs::exists(src_dir() + "/hello.sl"));

    done_linker();
    current_settings.global_switches -= {cs_link_static};
    current_settings.global_switches += {cs_link_smart};
    module_->link_unit_static_libs.add(library, link_smart);
    module_->flags |= static_cast<int32_t>(modflag_smartlink_lib);
    ASSERT_TRUE(link_program()) << testing::PrintToString(unittest::shown);
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
    expect_hello(exe());
}

} // namespace
} // namespace kqc
