// Tests of the Windows CE external linker through the linker driver, with logging stand-ins for
// ld and dlltool on the utilities path (each appends its arguments to a log and writes what it
// should make; ld copies the linked image of the fixture): the command lines of programs and
// libraries, one command or three, the linker script, the temporary files deleted, the header
// patch applied; without the tools, script mode with the link commands and the peseal line; and
// an image that cannot be patched, which is removed.
#include "targets/t_winext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "infra/globals.h"
#include "symbols/kqu.h"
#include "targets/deffile.h"
#include "targets/script.h"
#include "tests/unit/targets/link_fixture.h"
#include "tests/unit/targets/pe_image_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

/// The lines of a text file.
strings lines_of(const std::string& name) {
    std::ifstream in(name);
    strings lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class WinceExtLink : public linktest::LinkedHello<TExternalLinkerWin> {
  protected:
    void SetUp() override {
        LinkedHello::SetUp();
        stack_size = 262144; // as the parser's start-up sets it
        std::ofstream(out_dir() + "hello.o") << "object";
        petest::write_file(fixture(), petest::image());
    }
    void TearDown() override {
        def_file.reset();
        LinkedHello::TearDown();
    }
    void select_link_target() override {
        ASSERT_TRUE(select_target(system_arm_wince));
        binutils_prefix = "arm-wince-pe-";
        app_type = app_gui; // the option reader's choice for Windows CE
    }
    std::string unit_dir_name() const override { return "arm-wince"; }

    std::string tools() const { return dir_ + "/tools/"; }
    std::string log() const { return dir_ + "/tools.log"; }
    std::string saved_script() const { return dir_ + "/script.txt"; }
    std::string fixture() const { return dir_ + "/fixture.exe"; }
    std::string temporary(const char* name) const { return out_dir() + name; }

    void make_tool(const std::string& name, const std::string& body) {
        fs::create_directories(tools());
        std::ofstream(tools() + name) << "#!/bin/sh\n"
                                      << "{ echo " << name << "; for a in \"$@\"; do echo \"$a\"; "
                                      << "done; echo; } >> \"" << log() << "\"\n"
                                      << body;
        fs::permissions(tools() + name, fs::perms::owner_all);
    }
    /// ld keeps the script it was given and writes the image (and a base file when asked);
    /// dlltool writes its export object.
    void make_stand_ins(const std::string& image = {}) {
        make_tool("arm-wince-pe-ld",
                  "prev=\nfor a in \"$@\"; do\n"
                  "  case \"$a\" in *.res) cp \"$a\" \"" + saved_script() + "\";; esac\n"
                  "  [ \"$prev\" = -o ] && cp \"" + (image.empty() ? fixture() : image) + "\" \"$a\"\n"
                  "  [ \"$prev\" = --base-file ] && : > \"$a\"\n"
                  "  prev=$a\ndone\nexit 0\n");
        make_tool("arm-wince-pe-dlltool",
                  "prev=\nfor a in \"$@\"; do [ \"$prev\" = -e ] && : > \"$a\"; prev=$a; done\n");
        make_tool("arm-wince-pe-as", "exit 0\n");
        utilities_dir = tools();
    }
    /// The logged runs, each as the tool's name and its arguments.
    std::vector<strings> runs() const {
        std::vector<strings> result(1);
        for (const std::string& line : lines_of(log())) {
            if (!line.empty()) {
                result.back().push_back(line);
            } else {
                result.emplace_back();
            }
        }
        result.pop_back();
        return result;
    }

    /// The image is the fixture's with the header patch of the run's stack size.
    void expect_patched(const std::string& image) {
        petest::bytes expected = petest::patched(petest::image());
        petest::put32(expected, petest::optional_pos + 72, 262144);
        EXPECT_EQ(petest::read_file(image), expected);
        for (const char* message : {"Size of Code: 512 bytes", "Size of initialized data: 1024 bytes",
                                    "Size of uninitialized data: 128 bytes",
                                    "Stack space reserved: 262144 bytes",
                                    "Stack space committed: 4096 bytes"})
            EXPECT_TRUE(unittest::was_shown_exactly(message)) << message;
    }

    void link_hello(bool library) {
        module_->is_library = library;
        module_->link_unit_objects.add("hello.o", link_static);
        module_->flags |= static_cast<int32_t>(modflag_object_file);
        feed_linker();
        success_ = library ? linker->link_library() : linker->link_program();
    }
    bool success_ = false;
};

TEST_F(WinceExtLink, OneCommandOrThreeWithTheirOptionTexts) {
    KQC_REQUIRE_TOOL("sh");
    struct Case {
        const char* what;
        bool library;
        std::function<void()> options;
        /// The runs; "EXE", "RES", "AS" and "OUT/" stand for the image, the response file, the
        /// assembler and the output directory.
        std::vector<strings> runs;
    };
    const strings gui = {"--subsystem", "wince", "--entry=_WinMainCRTStartup"};
    const std::vector<Case> cases = {
        {"program", false, [] {},
         {{"arm-wince-pe-ld", "-m", "armpe", "--gc-sections", "--subsystem", "wince",
           "--entry=_WinMainCRTStartup", "-o", "EXE", "RES"}}},
        {"console program", false, [] { app_type = app_cui; },
         {{"arm-wince-pe-ld", "-m", "armpe", "--gc-sections", "--subsystem", "wince",
           "--entry=_mainCRTStartup", "-o", "EXE", "RES"}}},
        {"relocatable program with image base, map and strip", false,
         [] {
             relocatable_image = true;
             image_base = "20000";
             current_settings.global_switches += {cs_link_map, cs_link_strip};
         },
         {{"arm-wince-pe-ld", "-m", "armpe", "--gc-sections", "-Map", "MAP", "-s", "--subsystem", "wince",
           "--entry=_WinMainCRTStartup", "--image-base=0x20000", "--base-file", "OUT/base.$$$",
           "-o", "EXE", "RES"},
          {"arm-wince-pe-dlltool", "-S", "AS", "-D", "EXE", "-e", "OUT/exp.$$$", "--base-file",
           "OUT/base.$$$"},
          {"arm-wince-pe-ld", "-m", "armpe", "-s", "--subsystem", "wince",
           "--entry=_WinMainCRTStartup", "--image-base=0x20000", "-o", "EXE", "RES",
           "OUT/exp.$$$"}}},
        {"library", true, [] {},
         {{"arm-wince-pe-ld", "-m", "armpe", "--gc-sections", "--dll", "--subsystem", "windows", "--entry",
           "_DLLWinMainCRTStartup", "-o", "EXE", "RES"}}},
        {"console library", true, [] { app_type = app_cui; },
         {{"arm-wince-pe-ld", "-m", "armpe", "--gc-sections", "--dll", "--entry",
           "_DLLMainCRTStartup", "-o", "EXE", "RES"}}},
        {"library with a .def file", true,
         [this] {
             def_file = std::make_unique<tdeffile>(out_dir() + "hello.def");
             def_file->add_export("HELLO");
         },
         {{"arm-wince-pe-ld", "-m", "armpe", "--gc-sections", "--dll", "--subsystem", "windows",
           "--entry", "_DLLWinMainCRTStartup", "-o", "EXE", "RES"},
          {"arm-wince-pe-dlltool", "-S", "AS", "-D", "EXE", "-e", "OUT/exp.$$$", "-d", "DEF"},
          {"arm-wince-pe-ld", "-m", "armpe", "--dll", "--subsystem", "windows", "--entry",
           "_DLLWinMainCRTStartup", "-o", "EXE", "RES", "OUT/exp.$$$"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_stand_ins();
        c.options();
        link_hello(c.library);
        ASSERT_TRUE(success_) << testing::PrintToString(unittest::shown);
        EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
        const std::string image =
            c.library ? module_->shared_library_file_name : module_->executable_file_name;
        EXPECT_TRUE(unittest::was_shown_exactly("Linking " + image)); // 9015
        std::vector<strings> expected = c.runs;
        for (strings& run : expected) {
            for (std::string& arg : run) {
                if (arg == "EXE") arg = image;
                if (arg == "MAP") arg = change_file_ext(image, ".map");
                if (arg == "RES") arg = response_file();
                if (arg == "AS") arg = tools() + "arm-wince-pe-as";
                if (arg == "DEF") arg = out_dir() + "hello.def";
                if (arg.rfind("OUT/", 0) == 0) arg = out_dir() + arg.substr(4);
            }
        }
        EXPECT_EQ(runs(), expected);
        // The response file and the temporary files are gone; the image is patched.
        for (const char* name : {"base.$$$", "exp.$$$", "deffile.$$$"})
            EXPECT_FALSE(fs::exists(temporary(name))) << name;
        EXPECT_FALSE(fs::exists(response_file()));
        expect_patched(image);

        fs::remove(log());
        fs::remove(image);
        done_linker();
        def_file.reset();
        relocatable_image = false;
        image_base.reset();
        app_type = app_gui;
        current_settings.global_switches -= {cs_link_map, cs_link_strip};
    }
}

TEST_F(WinceExtLink, ScriptNamesTheFilesAndLibrariesBeforeTheFixedLayout) {
    KQC_REQUIRE_TOOL("sh");
    make_stand_ins();
    // A C library found on the library path is linked by its file; a library named twice twice.
    const std::string libs = dir_ + "/libs/";
    fs::create_directories(libs);
    std::ofstream(libs + "libfoo.a") << "!<arch>\n";
    library_search_path->add_path(libs, false);
    for (const char* name : {"coredll.dll", "other", "foo", "other"})
        module_->link_other_shared_libs.add(name, link_always);
    module_->link_other_static_libs.add(libs + "libfoo.a", link_always);
    current_settings.module_switches.include(cs_profile);
    link_hello(false);
    ASSERT_TRUE(success_) << testing::PrintToString(unittest::shown);
    const strings script = lines_of(saved_script());
    const strings inputs(script.begin(), script.end() - static_cast<ptrdiff_t>(wince_script_lines.size()));
    const strings expected_inputs = {
        "SEARCH_DIR(" + libs + ")",
        // A name with a blank is quoted as ld's script syntax reads it.
        "INPUT(", "\"" + out_dir() + "hello.o\"", ")",
        "GROUP(", libs + "libfoo.a", ")",
        "INPUT(", "-lcoredll", "-lother", libs + "libfoo.a", "-lother", "-lgmon", "-lc", "-lgcc",
        "-lkernel32", ")",
    };
    // Searched directories the test run itself has come first.
    ASSERT_GE(inputs.size(), expected_inputs.size());
    EXPECT_EQ(strings(inputs.end() - static_cast<ptrdiff_t>(expected_inputs.size()), inputs.end()),
              expected_inputs);
    const strings layout(script.end() - static_cast<ptrdiff_t>(wince_script_lines.size()), script.end());
    EXPECT_EQ(layout, strings(wince_script_lines.begin(), wince_script_lines.end()));
}

TEST_F(WinceExtLink, TheScriptIsOneGnuLdReads) {
    KQC_REQUIRE_TOOL("sh");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-ld");
    // Debian has no ld for ARM PE: the ELF one reads the same script language, given the two
    // symbols the PE emulation defines.
    const asmtest::ToolRun as = asmtest::assemble_arm(
        ".text\n.global _mainCRTStartup\n_mainCRTStartup:\n  mov pc, lr\n", out_dir() + "hello.o");
    ASSERT_EQ(as.exit_code, 0) << as.output;
    make_stand_ins();
    link_hello(false);
    ASSERT_TRUE(success_) << testing::PrintToString(unittest::shown);
    const std::string elf = dir_ + "/layout.elf";
    const asmtest::ToolRun ld = asmtest::run_tool(
        asmtest::find_tool("arm-linux-gnueabi-ld"),
        {"-T", saved_script(), "--defsym", "__section_alignment__=0x1000", "--defsym",
         "__image_base__=0x10000", "-o", elf});
    ASSERT_EQ(ld.exit_code, 0) << ld.output;
    // The code starts a section alignment above the image base, followed by the two empty
    // constructor lists (-1, 0 each); the import directory holds the five zero words that end
    // it.
    const std::string headers = asmtest::objdump(elf, {"-h"});
    EXPECT_NE(headers.find(".text         00000014  00011000"), std::string::npos) << headers;
    EXPECT_NE(headers.find(".idata        00000014"), std::string::npos) << headers;
}

TEST_F(WinceExtLink, FixedLayoutLines) {
    // Lines of the layout by their place: the output format is left to ld's emulation, so the
    // entry follows the search directories; tabs are real tabs; the import directory entries
    // come before the five zero words that end them.
    const std::vector<std::pair<size_t, std::string>> lines = {
        {0, R"(SEARCH_DIR("/usr/i686-pc-cygwin/lib"); SEARCH_DIR("/usr/lib"); SEARCH_DIR("/usr/lib/w32api");)"},
        {1, "ENTRY(_mainCRTStartup)"},
        {12, "\t\t\tLONG (-1);*(.ctors); *(.ctor); *(SORT(.ctors.*));  LONG (0);"},
        {22, "    *(.data .data.* .gnu.linkonce.d.* .zvk*)"},
        {40, "  .pdata BLOCK(__section_alignment__) : { *(.pdata) }"},
        {52, "    SORT(*)(.idata$2)"},
        {53, "    SORT(*)(.idata$3)"},
        {55, "    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);"},
        {87, "  .rsrc BLOCK(__section_alignment__) :"},
        {108, "  .debug_ranges BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_ranges) }"},
        {109, "}"},
    };
    for (const auto& [index, text] : lines)
        EXPECT_EQ(wince_script_lines.at(index), text) << index;
    for (std::string_view line : wince_script_lines)
        EXPECT_EQ(line.find('\\'), std::string_view::npos) << line;
}

TEST_F(WinceExtLink, WithoutTheToolsTheScriptLinksAndSealsTheImage) {
    // No ld on the utilities path or anywhere else: 9016 and script mode.
    utilities_dir = tools();
    fs::create_directories(tools());
    relocatable_image = true;
    dll_version_string = "2.5";
    link_hello(false);
    EXPECT_TRUE(success_);
    EXPECT_TRUE(unittest::was_shown("arm-wince-pe-ld not found, switching to external linking"));
    EXPECT_TRUE(global_switch(cs_link_nolink));
    const std::string exe = module_->executable_file_name;
    EXPECT_FALSE(fs::exists(exe));
    strings commands;
    for (const std::string& line : asm_script->lines)
        if (line.find("arm-wince-pe-") != std::string::npos) commands.push_back(line);
    const std::string q_exe = asm_script->quote_file_name(exe);
    const std::string q_base = asm_script->quote_file_name(temporary("base.$$$"));
    const std::string q_exp = asm_script->quote_file_name(temporary("exp.$$$"));
    const std::string q_res = asm_script->quote_file_name(response_file());
    const strings expected = {
        "arm-wince-pe-ld -m armpe --gc-sections --subsystem wince --entry=_WinMainCRTStartup "
        "--base-file " +
            q_base + " -o " + q_exe + " " + q_res,
        "arm-wince-pe-dlltool -S arm-wince-pe-as -D " + q_exe + " -e " + q_exp + " --base-file " +
            q_base,
        "arm-wince-pe-ld -m armpe --subsystem wince --entry=_WinMainCRTStartup -o " + q_exe + " " +
            q_res + " " + q_exp,
        "arm-wince-pe-peseal --subsystem gui --version 2.5 --input " + q_exe + " --stack 262144",
    };
    EXPECT_EQ(commands, expected);
    // The "$$" of the temporary names reaches no shell unquoted.
    EXPECT_NE(q_base.find('\''), std::string::npos);
    // The script still needs the response file.
    EXPECT_TRUE(fs::exists(response_file()));

    // Run as the script runs it, once ld has made the image, the peseal line patches it.
    KQC_REQUIRE_TOOL("sh");
    petest::write_file(exe, petest::image());
    const asmtest::ToolRun seal = asmtest::run_tool(
        asmtest::find_tool("sh"), {"-c", "PATH='" KQC_TOOLS_DIR "':$PATH; " + commands.back()});
    EXPECT_EQ(seal.exit_code, 0) << seal.output;
    petest::bytes sealed = petest::patched(petest::image());
    petest::put32(sealed, petest::optional_pos + 72, 262144);
    petest::put16(sealed, petest::optional_pos + 44, 2);
    petest::put16(sealed, petest::optional_pos + 46, 5);
    EXPECT_EQ(petest::read_file(exe), sealed);
}

TEST_F(WinceExtLink, AnImageThatCannotBePatchedIsRemoved) {
    KQC_REQUIRE_TOOL("sh");
    const std::string junk = dir_ + "/junk.exe";
    std::ofstream(junk) << "no image";
    make_stand_ins(junk);
    unittest::expect_abort([this] { link_hello(false); },
                           "Can't post process executable " + module_->executable_file_name);
    EXPECT_FALSE(fs::exists(module_->executable_file_name));
    EXPECT_FALSE(fs::exists(response_file()));
}

} // namespace
} // namespace kqc
