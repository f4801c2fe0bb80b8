// Tests of the generated scripts: the lines and line ends of each assemble-and-link dialect
// chosen through the record's script type, the script name, the quoting of file names in each
// dialect (a Unix script for names that hold shell syntax is run with sh and must run nothing
// but the tool), scripts that cannot be written or only partly, the response-file rules for
// file names and groups, and the script written at the end of the main compilation.
#include "targets/script.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "asmout/assemble.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "parser/parser.h"
#include "targets/deffile.h"
#include "tests/unit/parser/directive_scan.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_text(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

class Scripts : public ::testing::Test {
  protected:
    void SetUp() override {
        init_units();
        select_default_target();
        current_settings = tsettings{};
        app_type = app_cui;
        static const std::string tag = std::to_string(std::random_device{}());
        dir_ = fs::temp_directory_path() / ("kqc_scripts_" + tag);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        asm_script.reset();
        current_settings = tsettings{};
        app_type = app_cui;
        final_units();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    /// Scripts are written for the target record, which each test shapes.
    static void link_on_target() { current_settings.global_switches.include(cs_link_on_target); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static std::string joined(const std::vector<std::string>& lines, const std::string& end) {
        std::string r;
        for (const std::string& l : lines)
            r += l + end;
        return r;
    }
    static std::vector<std::string> lines_of(const TScript& s) {
        return {s.lines.begin(), s.lines.end()};
    }

    fs::path dir_;
};

// One assembler run, one link, one file and one directory deletion in every dialect; the file
// as written, line ends included.
TEST_F(Scripts, EachDialectWritesItsLines) {
    struct Case {
        const char* what;
        tsystem system;
        tscripttype type; ///< script_none: the record's own
        const char* script_name;
        std::vector<std::string> lines;
        const char* newline;
    };
    const Case cases[] = {
        {"dos (Windows CE)",
         system_arm_wince,
         script_none,
         "kqas.bat",
         {"@echo off", "SET THEFILE=obj\\u.s", "echo Assembling %THEFILE%",
          "\"/opt/gnu tools/as\" -o u.o u.s", "if errorlevel 1 goto asmend", "SET THEFILE=prog",
          "echo Linking %THEFILE%", "ld -o prog prog.o", "if errorlevel 1 goto linkend",
          "Del obj\\u.s", "Rmdir \"my dir\"", "goto end", ":asmend",
          "echo An error occured while assembling %THEFILE%", "goto end", ":linkend",
          "echo An error occured while linking %THEFILE%", ":end"},
         "\r\n"},
        {"unix (ARM Linux)",
         system_arm_linux,
         script_none,
         "kqas.sh",
         {"#!/bin/sh", "DoExitAsm ()",
          "{ echo \"An error occurred while assembling $1\"; exit 1; }", "DoExitLink ()",
          "{ echo \"An error occurred while linking $1\"; exit 1; }", "echo Assembling obj/u.s",
          "'/opt/gnu tools/as' -o u.o u.s", "if [ $? != 0 ]; then DoExitAsm obj/u.s; fi",
          "echo Linking prog", "ld -o prog prog.o", "if [ $? != 0 ]; then DoExitLink prog; fi",
          "rm obj/u.s", "rmdir 'my dir'"},
         "\n"},
        {"amiga",
         system_arm_linux,
         script_amiga,
         "kqas.sh",
         {"SET THEFILE obj/u.s",
          "echo Assembling $THEFILE",
          "\"/opt/gnu tools/as\" -o u.o u.s",
          "if error",
          "why",
          "skip asmend",
          "endif",
          "SET THEFILE prog",
          "echo Linking $THEFILE",
          "ld -o prog prog.o",
          "if error",
          "skip linkend",
          "endif",
          "Delete obj/u.s Quiet",
          "Delete \"my dir\" All Quiet",
          "skip end",
          "lab asmend",
          "why",
          "echo An error occured while assembling $THEFILE",
          "skip end",
          "lab linkend",
          "why",
          "echo An error occured while linking $THEFILE",
          "lab end"},
         "\n"},
        {"mpw",
         system_arm_linux,
         script_mpw,
         "kqas.sh",
         {"# Script for assembling and linking a Tarvik program on MPW (MacOS)",
          "Echo Assembling obj/u.s", "'/opt/gnu tools/as' -o u.o u.s", "Exit If \"{Status}\" != 0",
          "Echo Linking prog", "ld -o prog prog.o", "Exit If \"{Status}\" != 0",
          "Rez -append \"{RIncludes}\"SIOW.r -o prog", "Exit If \"{Status}\" != 0",
          "Delete obj/u.s", "Delete 'my dir'", "Echo Done"},
         "\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(select_target(c.system)) << c.what;
        if (c.type != script_none) target_info.script_type = c.type;
        link_on_target();
        create_assemble_link_script(path("kqas"));
        ASSERT_TRUE(asm_script) << c.what;
        EXPECT_EQ(asm_script->file_name, path(c.script_name)) << c.what;
        asm_script->add_assemble_command("/opt/gnu tools/as", "-o u.o u.s", "obj/u.s");
        asm_script->add_link_command("ld", "-o prog prog.o", "prog");
        asm_script->add_delete_file("obj/u.s");
        asm_script->add_delete_dir("my dir");
        asm_script->write_to_disk();
        EXPECT_TRUE(asm_script->is_empty()) << c.what;
        EXPECT_EQ(read_file(asm_script->file_name), joined(c.lines, c.newline)) << c.what;
    }
}

// Without a file name there is nothing to announce; only the Unix error line still names it.
// A program that is not a console program gets no SIOW resources on MPW.
TEST_F(Scripts, CommandsWithoutFileName) {
    struct Case {
        const char* what;
        tsystem system;
        tscripttype type;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"dos",
         system_arm_wince,
         script_none,
         {"as x.s", "if errorlevel 1 goto asmend", "ld y", "if errorlevel 1 goto linkend"}},
        {"unix",
         system_arm_linux,
         script_none,
         {"as x.s", "if [ $? != 0 ]; then DoExitAsm ; fi", "ld y",
          "if [ $? != 0 ]; then DoExitLink ; fi"}},
        {"amiga",
         system_arm_linux,
         script_amiga,
         {"as x.s", "if error", "why", "skip asmend", "endif", "ld y", "if error", "skip linkend",
          "endif"}},
        {"mpw",
         system_arm_linux,
         script_mpw,
         {"as x.s", "Exit If \"{Status}\" != 0", "ld y", "Exit If \"{Status}\" != 0"}},
    };
    app_type = app_gui;
    for (const Case& c : cases) {
        ASSERT_TRUE(select_target(c.system)) << c.what;
        if (c.type != script_none) target_info.script_type = c.type;
        link_on_target();
        create_assemble_link_script(path("kqas"));
        ASSERT_TRUE(asm_script) << c.what;
        asm_script->add_assemble_command("as", "x.s", "");
        asm_script->add_link_command("ld", "y", "");
        EXPECT_EQ(lines_of(*asm_script), c.lines) << c.what;
    }
}

// The host decides unless linking on the target: a Unix script, whatever the target's type.
TEST_F(Scripts, HostDialectByDefault) {
    ASSERT_TRUE(select_target(system_arm_wince));
    // Deeper than a short file name field could hold: the whole name must be kept.
    const std::string deep = path(std::string(120, 'd') + "/kqas");
    create_assemble_link_script(deep);
    ASSERT_TRUE(dynamic_cast<TAsmScriptUnix*>(asm_script.get()));
    EXPECT_EQ(asm_script->file_name, deep + ".sh");
    asm_script->add_delete_file("a/b.o");
    EXPECT_EQ(lines_of(*asm_script), std::vector<std::string>{"rm a/b.o"});

    fs::create_directories(dir_ / std::string(120, 'd'));
    asm_script->write_to_disk();
    EXPECT_EQ(read_file(deep + ".sh").substr(0, 10), "#!/bin/sh\n");
}

TEST_F(Scripts, NoScriptTypeNoScript) {
    target_info.script_type = script_none;
    link_on_target();
    create_assemble_link_script(path("kqas"));
    EXPECT_EQ(asm_script, nullptr);
}

// Names with any character beyond letters, digits and a few that no shell acts on are
// single-quoted, a quote inside escaped.
TEST_F(Scripts, UnixNamesNeverBecomeShellSyntax) {
    struct Case {
        const char* name;
        const char* written;
    };
    const Case cases[] = {
        {"plain.o", "plain.o"},
        {"with blank.o", "'with blank.o'"},
        {"it's.o", "'it'\\''s.o'"},
        {"$(reboot).o", "'$(reboot).o'"},
        {"a;b.o", "'a;b.o'"},
        {"a|b.o", "'a|b.o'"},
        {"`x`.o", "'`x`.o'"},
        {"q\"uote.o", "'q\"uote.o'"},
        {"it's $HOME.o", "'it'\\''s $HOME.o'"},
        {"star*.o", "'star*.o'"},
        {"what?.o", "'what?.o'"},
        {"x=y.o", "'x=y.o'"},
        {"line\nbreak.o", "'line\nbreak.o'"},
    };
    create_assemble_link_script(path("kqas"));
    ASSERT_TRUE(asm_script);
    for (const Case& c : cases) {
        asm_script->add_delete_file(c.name);
        asm_script->add_assemble_command("as", "x", c.name);
        const std::string w = c.written;
        EXPECT_EQ(lines_of(*asm_script),
                  (std::vector<std::string>{"rm " + w, "echo Assembling " + w, "as x",
                                            "if [ $? != 0 ]; then DoExitAsm " + w + "; fi"}))
            << c.name;
        asm_script->lines.clear();
    }
    asm_script->add_link_command("my ld;x", "-o p", "");
    EXPECT_EQ(asm_script->lines.front(), "'my ld;x' -o p");
}

TEST_F(Scripts, EmptyLinesAreNeverStored) {
    TScript s(path("x.txt"));
    s.add("");
    s.add_start("");
    EXPECT_TRUE(s.is_empty());
    s.add("b");
    s.add_start("a");
    s.add("");
    EXPECT_EQ(lines_of(s), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Scripts, CommandLinesAreNotCut) {
    create_assemble_link_script(path("kqas"));
    const std::string options(255, 'o');
    asm_script->add_link_command("arm-linux-gnueabi-ld", options, "");
    EXPECT_EQ(asm_script->lines.front(), "arm-linux-gnueabi-ld " + options);
}

TEST_F(Scripts, ResponseFileNames) {
    struct Case {
        const char* name;
        const char* host;   ///< written for the host (LF, '/')
        const char* target; ///< written for Windows CE on the target
    };
    const Case cases[] = {
        {"1abc.o", "./1abc.o", ".\\1abc.o"},
        {"-lc", "./-lc", ".\\-lc"},
        {"_x.o", "./_x.o", ".\\_x.o"},
        {"/usr/lib/crti.o", "/usr/lib/crti.o", "/usr/lib/crti.o"},
        {"./x.o", "./x.o", "./x.o"},
        {"C:\\x.o", "C:\\x.o", "C:\\x.o"},
        {"\\x.o", "\\x.o", "\\x.o"},
        {"\"q r.o\"", "\"q r.o\"", "\"q r.o\""},
        {"zeta.o", "zeta.o", "zeta.o"},
    };
    for (const Case& c : cases) {
        current_settings.global_switches.exclude(cs_link_on_target);
        TLinkRes host(path("link.res"));
        host.add_file_name(c.name);
        EXPECT_EQ(lines_of(host), std::vector<std::string>{c.host}) << c.name;

        ASSERT_TRUE(select_target(system_arm_wince));
        link_on_target();
        TLinkRes target(path("link.res"));
        target.add_file_name(c.name);
        EXPECT_EQ(lines_of(target), std::vector<std::string>{c.target}) << c.name;
        select_default_target();
    }
}

TEST_F(Scripts, ResponseFileGroups) {
    TLinkRes r(path("link.res"));
    r.open_group("GROUP(");
    r.close_group(")");
    EXPECT_TRUE(r.is_empty());

    r.open_group("GROUP(");
    r.add_file_name("a.o");
    r.add_file_name("b.o");
    r.close_group(")");
    // An empty name writes a pending opening but no name.
    r.open_group("INPUT(");
    r.add_file_name("");
    r.close_group(")");
    r.close_group("--end");
    r.add_line("");
    r.add_line("SEARCH_DIR(/lib)");
    EXPECT_EQ(lines_of(r), (std::vector<std::string>{"GROUP(", "a.o", "b.o", ")", "INPUT(", ")",
                                                     "--end", "SEARCH_DIR(/lib)"}));

    r.open_group(std::string(40, 'g'));
    EXPECT_EQ(r.pending_group, std::string(30, 'g'));
}

TEST_F(Scripts, ScriptFileNameFollowsTheChosenRecord) {
    ASSERT_TRUE(select_target(system_arm_wince));
    EXPECT_EQ(script_file_name("a\\b/C.o"), "a/b/C.o");
    link_on_target();
    EXPECT_EQ(script_file_name("a\\b/C.o"), "a\\b\\C.o");
}

/// The scripts with every message visible and captured.
class ScriptsReported : public Scripts {
  protected:
    void SetUp() override {
        Scripts::SetUp();
        unittest::start_diagnostics();
        apply_verbosity_letters("a");
    }
    void TearDown() override {
        unittest::stop_diagnostics();
        Scripts::TearDown();
    }

    /// The names in the scratch directory and below it.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            names.insert(fs::relative(e.path(), dir_).string());
        return names;
    }
};

// Each name stands for a source file: the assembler and object names are made from it through
// the command template, the module name is it. The script is run by sh in the scratch
// directory; the stand-in assembler (itself under a hostile directory name) writes its
// arguments one per bracket pair, so each must arrive whole, and no other file may appear.
TEST_F(ScriptsReported, UnixScriptRunsNoPartOfANameAsCommand) {
    const std::vector<std::string> names = {
        "k;>x",        "d$(touch y)",     "b`touch z`",          "n\ntouch w",
        "with blanks", "it's \"quoted\"", "a&b|c<d*?[!]~#{x,y}", "$HOME %PATH%",
        "-dash",
    };
    const std::string tools = path("tools $(touch t)");
    fs::create_directories(tools);
    const std::string recorder = tools + "/as";
    const std::string record = path("record");
    write_text(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> '" +
                             record + "'\n");
    fs::permissions(recorder, fs::perms::owner_all);

    create_assemble_link_script(path("kqas"));
    ASSERT_TRUE(dynamic_cast<TAsmScriptUnix*>(asm_script.get()));
    target_asm.command = "-o $OBJ $ASM";
    std::string expected_record;
    std::set<std::string> expected_files = {"kqas.sh", "record", "tools $(touch t)",
                                            "tools $(touch t)/as"};
    for (const std::string& name : names) {
        TExternalAssembler a(false);
        a.asm_file_name = path(name + ".s");
        a.obj_file_name = path(name + ".o");
        write_text(a.asm_file_name, "");
        asm_script->add_assemble_command(recorder, a.make_command_line(), name);
        asm_script->add_delete_file(a.asm_file_name);
        expected_record += "[-o]\n[" + a.obj_file_name + "]\n[" + a.asm_file_name + "]\n";
    }
    const std::string script = asm_script->file_name;
    asm_script->write_to_disk();
    ASSERT_EQ(error_count(), 0);

    std::string output;
    const int code = host::run_program_capture(
        "/bin/sh", {"sh", "-c", "cd \"$1\" && exec sh \"$2\"", "sh", dir_.string(), script},
        output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(read_file(record), expected_record) << read_file(script);
    // Every assembler file was removed by its own rm line; nothing else was created.
    EXPECT_EQ(files(), expected_files) << read_file(script);
    for (const std::string& name : names)
        EXPECT_NE(output.find("Assembling " + name + "\n"), std::string::npos) << name;
}

// The other dialects cannot be run here: their quoting is checked as the text each name becomes
// in every line that holds a name, and in a command template.
TEST_F(ScriptsReported, OtherDialectsQuoteAsTheirShellsRead) {
    struct Case {
        tsystem system; ///< whose separator the names keep
        tscripttype type;
        const char* name;
        std::vector<std::string> lines; ///< assemble (with the name as module), delete
    };
    const Case cases[] = {
        {system_arm_wince,
         script_dos,
         "plain\\u.s",
         {"SET THEFILE=plain\\u.s", "echo Assembling %THEFILE%", "as -o plain\\u.s",
          "if errorlevel 1 goto asmend", "Del plain\\u.s"}},
        {system_arm_wince,
         script_dos,
         "a&b 50%.s",
         {"SET THEFILE=\"a&b 50%%.s\"", "echo Assembling %THEFILE%", "as -o \"a&b 50%%.s\"",
          "if errorlevel 1 goto asmend", "Del \"a&b 50%%.s\""}},
        {system_arm_wince,
         script_dos,
         "q\"x|y\nz.s",
         {"SET THEFILE=\"q\"\"x|y?z.s\"", "echo Assembling %THEFILE%", "as -o \"q\"\"x|y?z.s\"",
          "if errorlevel 1 goto asmend", "Del \"q\"\"x|y?z.s\""}},
        {system_arm_linux,
         script_amiga,
         "work/u.s",
         {"SET THEFILE work/u.s", "echo Assembling $THEFILE", "as -o work/u.s", "if error", "why",
          "skip asmend", "endif", "Delete work/u.s Quiet"}},
        {system_arm_linux,
         script_amiga,
         "a;b*c.s",
         {"SET THEFILE \"*\"a;b****c.s*\"\"", "echo Assembling $THEFILE", "as -o \"a;b**c.s\"",
          "if error", "why", "skip asmend", "endif", "Delete \"a;b**c.s\" Quiet"}},
        {system_arm_linux,
         script_amiga,
         "$x`y`\"\n.s",
         {"SET THEFILE \"*\"***$x***`y***`***\"**N.s*\"\"", "echo Assembling $THEFILE",
          "as -o \"*$x*`y*`*\"*N.s\"", "if error", "why", "skip asmend", "endif",
          "Delete \"*$x*`y*`*\"*N.s\" Quiet"}},
        {system_arm_linux,
         script_mpw,
         "Disk:u.s",
         {"Echo Assembling Disk:u.s", "as -o Disk:u.s", "Exit If \"{Status}\" != 0",
          "Delete Disk:u.s"}},
        {system_arm_linux,
         script_mpw,
         "it's {Status};`x`.s",
         {"Echo Assembling 'it'\xB6''s {Status};`x`.s'", "as -o 'it'\xB6''s {Status};`x`.s'",
          "Exit If \"{Status}\" != 0", "Delete 'it'\xB6''s {Status};`x`.s'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(select_target(c.system));
        target_info.script_type = c.type;
        current_settings.global_switches.include(cs_link_on_target);
        create_assemble_link_script(path("kqas"));
        ASSERT_TRUE(asm_script);
        target_asm.command = "-o $ASM";
        TExternalAssembler a(false);
        a.asm_file_name = c.name;
        asm_script->add_assemble_command("as", a.make_command_line(), c.name);
        asm_script->add_delete_file(c.name);
        EXPECT_EQ(std::vector<std::string>(asm_script->lines.begin(), asm_script->lines.end()),
                  c.lines);
    }
}

// Option texts of a command stay as given; only the program and the names are quoted.
TEST_F(ScriptsReported, OptionsStayAsGiven) {
    create_assemble_link_script(path("kqas"));
    ASSERT_TRUE(asm_script);
    asm_script->add_link_command("my ld", "-T 'a b'.x $LDFLAGS", "");
    EXPECT_EQ(asm_script->lines.front(), "'my ld' -T 'a b'.x $LDFLAGS");
}

TEST_F(ScriptsReported, UncreatableScriptIsAnError) {
    TScript s(path("missing/dir/x.txt"));
    s.add("line");
    s.write_to_disk();
    EXPECT_EQ(error_count(), 1);
    EXPECT_TRUE(unittest::was_shown("Can't write script file: " + path("missing/dir/x.txt")));
    EXPECT_FALSE(fs::exists(path("missing/dir/x.txt")));
    // The lines stay, as they were not written.
    EXPECT_FALSE(s.is_empty());
}

// A file size limit cuts the write short (with the signal it sends ignored): the partial script
// is reported and removed. A device that refuses the write is reported and left alone.
TEST_F(ScriptsReported, ScriptWrittenOnlyPartlyIsAnErrorAndRemoved) {
    const std::string name = path("kqas.sh");
    {
        TScript s(name);
        for (int i = 0; i < 1000; ++i)
            s.add("echo line " + std::to_string(i));
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 100;
        auto* saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        s.write_to_disk();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
    EXPECT_EQ(error_count(), 1);
    EXPECT_TRUE(unittest::was_shown("Can't write script file: " + name));
    EXPECT_FALSE(fs::exists(name));

    TScript full("/dev/full");
    full.add("echo x");
    full.write_to_disk();
    EXPECT_EQ(error_count(), 2);
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// The end of the main compilation writes the script only when it has lines and no error was
// counted, and announces it first.
class ScriptAtTheEnd : public test::DirectiveScan {};

TEST_F(ScriptAtTheEnd, WrittenWithLinesAndWithoutErrors) {
    struct Case {
        const char* what;
        const char* source;
        bool with_line;
        bool written;
    };
    // The error case comes last: errors stay counted for the rest of the run.
    const Case cases[] = {
        // A unit without code gives the script no line of its own.
        {"no lines", "unit p; interface implementation end.", false, false},
        {"a line", "program p; begin end.", true, true},
        {"an error", "program p; {$ERROR stop} begin end.", true, false},
    };
    for (const Case& c : cases) {
        create_assemble_link_script((dir_ / "kqas").string());
        ASSERT_TRUE(asm_script);
        const std::string script = asm_script->file_name;
        if (c.with_line) asm_script->add_delete_file("p.o");
        unittest::clear_shown();
        current_module = nullptr;
        // An error stops the compilation at the end of the module.
        guarded([&] { compile_source_file(write_file("p.pas", c.source)); });
        EXPECT_EQ(fs::exists(script), c.written) << c.what << "\n" << all_lines();
        EXPECT_EQ(shown("Closing script " + script), c.written) << c.what << "\n" << all_lines();
        if (c.written) {
            EXPECT_EQ(read_file(script).substr(0, 10), "#!/bin/sh\n") << c.what;
        }
        std::error_code ec;
        fs::remove(script, ec);
    }
}

TEST_F(ScriptAtTheEnd, NamesFromTheOutputDirectoryAndTheMainFile) {
    struct Case {
        bool on_target;
        const char* script;
    };
    for (const Case& c : {Case{false, "kqas.sh"}, Case{true, "hello_kqas.sh"}}) {
        parser_done();
        exe_output_path = dir_.string() + "/";
        input_file_name = "hello.pas";
        initial_settings.global_switches = {};
        if (c.on_target) initial_settings.global_switches.include(cs_link_on_target);
        parser_init();
        ASSERT_TRUE(asm_script);
        EXPECT_EQ(asm_script->file_name, exe_output_path + c.script);
        ASSERT_TRUE(def_file);
        EXPECT_EQ(def_file->file_name, exe_output_path + "hello.def");
    }
    exe_output_path.clear();
    input_file_name.clear();
}

} // namespace
} // namespace kqc
