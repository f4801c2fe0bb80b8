// Tests of the linker driver without a real link: command templates made into argument vectors
// and script lines, the file lists and their host case rules, library names and ordering, the
// link modes a module serves, the object and tool searches, running a tool that fails, the
// Linux linker script and link line, the default library path, the Linux import and export
// writers, and the archiver runs of a large static library in script mode.
#include "targets/link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asmout/aasmdata.h"
#include "asmout/assemble.h"
#include "infra/cfileutils.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/linkstrmap.h"
#include "parser/parser.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "targets/i_win.h"
#include "targets/script.h"
#include "targets/t_linux.h"
#include "targets/toolcommand.h"
#include "tests/unit/asm_check.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Command templates

TEST(ToolCommand, TemplatesBecomeArgumentsAndScriptLines) {
    // One template with its three expected results: `args` without the program name, `script` as
    // the text for a script line, and `input` as the file for standard input, empty if the
    // template redirects nothing.
    struct Case {
        const char* what;
        const char* parameters;
        std::vector<std::string> args;
        const char* script;
        const char* input;
    };
    // The values differ in how they expand. A file_value stays one argument even with a space in
    // it, an option_value is split at spaces, and a braced list gives one argument per pair, with
    // the option text glued in front of the file name.
    const std::vector<tcommand_value> values = {
        file_value("$EXE", "/out/my prog"),
        option_value("$OPT", "-L/x  --defsym=A=1"),
        option_value("$STATIC", ""),
        {"$FILES", {{"", "a b.o"}, {"", "c.o"}}},
        {"$DYNLINK", {{"-dynamic-linker=", "/lib/ld it's.so"}}},
        file_value("$SCRIPT", "/tmp/ar script.txt"),
    };
    // Variable names match without regard to case, as `$exe` finds `$EXE`. The two spaces inside
    // `$OPT` separate two words and give no empty argument between them. In script text a quote
    // inside a name closes the quoting, adds an escaped quote and opens it again.
    const std::vector<Case> cases = {
        {"a file name stays one argument",
         "-o $exe",
         {"-o", "/out/my prog"},
         "-o '/out/my prog'",
         ""},
        {"an option text gives its words",
         "$OPT -s",
         {"-L/x", "--defsym=A=1", "-s"},
         "-L/x --defsym=A=1 -s",
         ""},
        {"an empty option is no argument", "$STATIC -s", {"-s"}, "-s", ""},
        {"a list gives its names", "qS $FILES", {"qS", "a b.o", "c.o"}, "qS 'a b.o' c.o", ""},
        {"an option glued to a file name",
         "$DYNLINK",
         {"-dynamic-linker=/lib/ld it's.so"},
         "-dynamic-linker='/lib/ld it'\\''s.so'",
         ""},
        {"a variable inside a word",
         "--out=$EXE",
         {"--out=/out/my prog"},
         "--out=/out/my prog",
         ""},
        {"standard input from a file, no shell",
         "-M < $SCRIPT",
         {"-M"},
         "-M < '/tmp/ar script.txt'",
         "/tmp/ar script.txt"},
    };
    TAsmScriptUnix script("kqas");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tcommand cmd = make_command("ld", c.parameters, values);
        // argv() begins with the program, which the table leaves out, so "ld" is put in front;
        // script_options() gives the options alone.
        std::vector<std::string> expected{"ld"};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(cmd.argv(), expected);
        EXPECT_EQ(cmd.script_options(&script), c.script);
        EXPECT_EQ(cmd.input_file, c.input);
    }
}

// ---------------------------------------------------------------------------------------------
// Fixture: a program module being linked, with the search paths and maps of a run

class Linking : public ::testing::Test {
  protected:
    // Builds the state of a compiler run up to the point of linking. Units and target come first,
    // then the globals and the message recorder, and only then the module, which is made current
    // and main. TearDown takes the module down before the globals and units it was built on.
    void SetUp() override {
        init_units();
        select_default_target();
        startup_globals();
        unittest::start_diagnostics();
        apply_verbosity_letters("a");
        // The prefix becomes part of the tool names, so the tests expect arm-linux-gnueabi-ld and
        // arm-linux-gnueabi-ar.
        binutils_prefix = "arm-linux-gnueabi-";
        current_settings = tsettings{};
        // Static linking is the starting mode; tests that need another mode or script mode change
        // the switches themselves.
        current_settings.global_switches += {cs_link_extern, cs_link_static};
        dir_ = asmtest::scratch_dir() + "/";
        exe_output_path = dir_;
        loaded_modules = std::make_unique<TLinkedList>();
        // TearDown does not delete the module itself. It clears the globals that point to it and
        // then resets loaded_modules.
        module_ = new tmodule(nullptr, dir_ + "prog.pas", false);
        add_loaded_module(module_);
        module_->set_module_name("prog");
        current_module = module_;
        main_module = module_;
        current_asmdata = module_->asmdata;
        // Some tests overwrite source_info to play another host, so the real value is kept here
        // and put back first in TearDown.
        saved_host_ = source_info;
    }
    void TearDown() override {
        source_info = saved_host_;
        done_linker();
        asm_script.reset();
        smartlink_object_list.reset();
        current_asmdata = nullptr;
        current_module = nullptr;
        main_module = nullptr;
        loaded_modules.reset();
        linker_options.clear();
        link_with_c_library = false;
        no_default_lib_path = false;
        current_settings = tsettings{};
        unittest::stop_diagnostics();
        shutdown_globals();
        final_units();
        std::error_code ec;
        // A failed test leaves its scratch directory behind, so the files it wrote can still be
        // read.
        if (!HasFailure()) fs::remove_all(dir_, ec);
    }

    // Creates the linker for the selected target and returns it by its concrete type. The global
    // `linker` keeps ownership, so the reference must not be used after done_linker().
    tlinkerlinux& linux_linker() {
        init_linker();
        auto* l = dynamic_cast<tlinkerlinux*>(linker.get());
        EXPECT_NE(l, nullptr);
        return *l;
    }

    // Makes an empty file under dir_ together with its parent directories. An empty file is enough
    // where a test only needs a search to find a name.
    void touch(const std::string& name) {
        fs::create_directories(fs::path(dir_ + name).parent_path());
        asmtest::write_text_file(dir_ + name, "");
    }

    /// The response file of the run's linker (a name of this run unless in script mode).
    std::string response_file() const {
        // The cast is unchecked, so this may be called only while `linker` holds a
        // TExternalLinker, as it does after linux_linker().
        return dir_ + static_cast<TExternalLinker*>(linker.get())->linker_info.response_file;
    }

    /// The lines of the response file, up to the fixed section layout.
    std::vector<std::string> response_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(asmtest::read_text_file(response_file()));
        std::string line;
        while (std::getline(in, line) && line != "ENTRY(_start)")
            lines.push_back(line);
        return lines;
    }

    std::string dir_;
    tmodule* module_ = nullptr;
    tsysteminfo saved_host_;
};

// ---------------------------------------------------------------------------------------------
// Lists and names

TEST_F(Linking, FileListsKeepANameOnceByTheHostsCaseRules) {
    // The empty name and the repeated Foo.o are dropped, so two of the four names remain, in the
    // order of adding.
    tlinkfilelist list;
    for (const char* name : {"Foo.o", "foo.o", "", "Foo.o"})
        list.add(name);
    // Two files on a case-sensitive host.
    EXPECT_EQ(list.names(), (std::deque<std::string>{"Foo.o", "foo.o"}));

    // Only the host description changes. With Windows rules the three spellings count as one file,
    // and the first spelling added is the one kept.
    source_info = system_i386_win32_info;
    tlinkfilelist windows;
    for (const char* name : {"Foo.o", "foo.o", "FOO.O"})
        windows.add(name);
    EXPECT_EQ(windows.names(), (std::deque<std::string>{"Foo.o"}));

    // A name beyond 255 characters stays whole.
    const std::string long_name = std::string(300, 'x') + ".o";
    list.add(long_name);
    EXPECT_EQ(list.names().back(), long_name);
}

TEST_F(Linking, SharedLibrariesAreKeptAsBareNames) {
    TLinker l;
    // A leading "lib" and an ending ".so" are cut, and repeats are dropped after that: libc.so and
    // c both become c. In libfoo.so.1 the ".so" is not at the end, so foo.so.1 remains.
    for (const char* name : {"libc.so", "c", "libfoo.so.1", "libbar.so", "", "bar"})
        l.add_shared_library(name);
    EXPECT_EQ(l.shared_libraries.names(), (std::deque<std::string>{"c", "foo.so.1", "bar"}));
}

TEST_F(Linking, LibrariesAreOrderedByWeightAfterTheirAliases) {
    TLinker l;
    tlinkfilelist list;
    list.add("c");
    list.add("m");
    l.order_libraries(list);
    EXPECT_EQ(list.names(), (std::deque<std::string>{"c", "m"})) << "no mapping, no change";

    // The alias makes c stand for c and gcc, and the weight 15 applies to gcc. Starting from c, m
    // the order becomes m, c, gcc.
    ASSERT_TRUE(library_alias_map->add_key_value_pair("c=c,gcc"));
    ASSERT_TRUE(library_order_map->add_key_weight_pair("gcc=15"));
    EXPECT_TRUE(l.has_library_mapping());
    l.order_libraries(list);
    EXPECT_EQ(list.names(), (std::deque<std::string>{"m", "c", "gcc"}));
}

TEST_F(Linking, ModulesServeTheLinkModeTheyCan) {
    // `mode` is the link mode asked for, `flags` tells which kinds of output the unit has, and
    // `objects` lists the unit objects that should be linked. An empty `message` means that no
    // text is checked.
    struct Case {
        const char* what;
        tglobalswitch mode;
        uint32_t flags;
        std::vector<std::string> objects;
        const char* message;
    };
    // A unit that lacks the wanted form falls back to another one with a message: static mode with
    // only a smart library takes smart.o. With no usable form nothing of the unit is linked, and a
    // unit without code gives no object either.
    const std::vector<Case> cases = {
        {"static with an object", cs_link_static, modflag_object_file, {"static.o"}, ""},
        {"static from a smart library",
         cs_link_static,
         modflag_smartlink_lib,
         {"smart.o"},
         "unit PROG can't be statically linked, switching to smart linking"},
        {"static with nothing", cs_link_static, 0, {}, "unit PROG can't be smart or static linked"},
        {"smart from an object",
         cs_link_smart,
         modflag_object_file,
         {"static.o"},
         "unit PROG can't be smart linked, switching to static linking"},
        {"shared with nothing",
         cs_link_shared,
         0,
         {},
         "unit PROG can't be shared or static linked"},
        {"no code", cs_link_static, modflag_no_code, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one set of switches, so all three modes are removed before the row's own
        // is set; otherwise the mode of an earlier row would remain.
        current_settings.global_switches -= {cs_link_static, cs_link_smart, cs_link_shared};
        current_settings.global_switches.include(c.mode);
        // Both unit objects are offered in each row, so the flags and the mode alone decide which
        // one is taken.
        module_->flags = static_cast<int32_t>(c.flags);
        // Items before the first that serves the mode are dropped.
        module_->link_unit_objects.add(dir_ + "smart.o", link_smart);
        module_->link_unit_objects.add(dir_ + "static.o", link_static);
        module_->link_other_objects.add(dir_ + "always.o", link_always);
        touch("always.o");
        touch("smart.o");
        touch("static.o");
        unittest::clear_shown();
        TLinker l;
        l.add_module_files(*module_);
        std::deque<std::string> expected;
        for (const std::string& o : c.objects)
            expected.push_back(dir_ + o);
        // An object marked link_always is expected in each row, even where the unit itself has
        // nothing to link, and it comes after the unit's own object.
        expected.push_back(dir_ + "always.o");
        EXPECT_EQ(l.object_files.names(), expected);
        if (*c.message) {
            EXPECT_TRUE(unittest::was_shown_exactly(c.message));
        }
        // add_module_files uses up the module's lists, including the items it passes over. That is
        // why each row fills them again.
        EXPECT_TRUE(module_->link_unit_objects.is_empty());
        EXPECT_TRUE(module_->link_other_objects.is_empty());
    }
}

TEST_F(Linking, ImportedSymbolsReachTheLinker) {
    // Overrides the import hook and notes each call as dll:symbol:ordinal, with ":var" added for a
    // variable, so that the order and the arguments can be compared as plain text.
    struct Recording : TLinker {
        void add_import_symbol(const std::string& dll, const std::string& symbol, int32_t ordinal,
                               bool is_variable) override {
            seen.push_back(dll + ":" + symbol + ":" + std::to_string(ordinal) +
                           (is_variable ? ":var" : ""));
        }
        std::vector<std::string> seen;
    } l;
    module_->add_external_import("coredll.dll", "MessageBoxW", 0, false);
    module_->add_external_import("coredll.dll", "errno", 7, true);
    module_->add_external_import("other.dll", "f", 0, false);
    l.add_module_files(*module_);
    // Imports arrive in the order of adding, with both coredll.dll symbols ahead of the one from
    // other.dll.
    EXPECT_EQ(l.seen, (std::vector<std::string>{"coredll.dll:MessageBoxW:0",
                                                "coredll.dll:errno:7:var", "other.dll:f:0"}));
}

// ---------------------------------------------------------------------------------------------
// Searches

TEST_F(Linking, ObjectFilesAreSearchedAndCompleted) {
    touch("units/foo.o");
    // Only the assembler file u.s exists and no u.o, so the later search for u.o can succeed only
    // by changing the extension.
    touch("units/u.s");
    unit_search_path->add_path(dir_ + "units", false);
    // No dot: the object extension is added.
    EXPECT_EQ(find_object_file("foo", "", false), dir_ + "units/foo.o");
    // A dot anywhere counts as an extension.
    unittest::clear_shown();
    // The dot sits in the directory part, yet it still stops ".o" from being added. As nothing is
    // found, the name comes back unchanged together with the warning.
    EXPECT_EQ(find_object_file("dir.x/foo", "", false), "dir.x/foo");
    EXPECT_TRUE(unittest::was_shown_exactly("Object dir.x/foo not found, Linking may fail !"));
    // A full name is looked for only where it points.
    EXPECT_EQ(find_object_file(dir_ + "units/foo.o", "", true), dir_ + "units/foo.o");
    // Assembled on the target: the unit's object is searched as its assembler file.
    current_settings.global_switches.include(cs_link_on_target);
    EXPECT_EQ(find_object_file("u.o", "", true), dir_ + "units/u.o");
    // In script mode a missing file is no warning.
    current_settings.global_switches -= {cs_link_on_target};
    current_settings.global_switches.include(cs_link_nolink);
    unittest::clear_shown();
    // The extension is still completed to gone.o, although the file is found nowhere.
    EXPECT_EQ(find_object_file("gone", "", false), "gone.o");
    EXPECT_FALSE(unittest::was_shown("Linking may fail"));
}

TEST_F(Linking, ToolsAreFoundOrTheRunSwitchesToTheScript) {
    TExternalLinker l;
    l.init();
    touch("bin/kqc-ld");
    // touch leaves a plain empty file; the execute permission lets it pass as a program.
    fs::permissions(dir_ + "bin/kqc-ld", fs::perms::owner_exec, fs::perm_options::add);
    utilities_dir = dir_ + "bin/";
    EXPECT_EQ(l.find_utility("kqc-ld"), dir_ + "bin/kqc-ld");
    EXPECT_TRUE(unittest::was_shown_exactly("Using util " + dir_ + "bin/kqc-ld")); // 9017
    EXPECT_FALSE(current_settings.global_switches.contains(cs_link_nolink));

    unittest::clear_shown();
    // A tool that is not found comes back under its bare name, which can still be written into a
    // script. The search also counts one error and turns on cs_link_nolink.
    EXPECT_EQ(l.find_utility("kqc-none-ld"), "kqc-none-ld");
    EXPECT_EQ(unittest::first_missing_in_order(
                  {"Util kqc-none-ld not found, switching to external linking", // 9016
                   "Using util kqc-none-ld"}),                                  // 9017
              "");
    EXPECT_EQ(error_count(), 1);
    EXPECT_TRUE(current_settings.global_switches.contains(cs_link_nolink));
    // The directory is a global set by this test, so it is cleared before the next search.
    utilities_dir.clear();

    // Linking on the target: nothing is searched or said.
    unittest::clear_shown();
    current_settings.global_switches.include(cs_link_on_target);
    EXPECT_EQ(l.find_utility("arm-linux-ld"), "arm-linux-ld");
    EXPECT_TRUE(unittest::shown.empty());
}

TEST_F(Linking, FailingToolIsAnErrorWithItsOwnMessage) {
    KQC_REQUIRE_TOOL("sh");
    // Failed commands are added to asm_script, so the script object has to exist before the first
    // run.
    create_assemble_link_script(dir_ + "kqas");
    TExternalLinker l;
    l.init();
    struct Case {
        const char* what;
        std::string program;
        std::string shell_text; ///< what sh runs; "$0" is the output file
        std::string message;
        const char* tool_said;
    };
    const std::string out = dir_ + "out";
    // Each row fails at a different stage: the tool exits with 1 after writing half of its output,
    // it exits with 0 but writes nothing, or it cannot be started at all. The first row leaves a
    // file on purpose, so that its removal can be seen.
    const std::vector<Case> cases = {
        {"a failing run", asmtest::find_tool("sh"),
         "echo 'ld: cannot find -lnothing' >&2; echo half > \"$0\"; exit 1", "Error while linking",
         "ld: cannot find -lnothing"},
        {"no output", asmtest::find_tool("sh"), "exit 0", "Tool finished without writing " + out,
         ""},
        {"cannot start", dir_ + "no-such-tool", "exit 0",
         "Can't call the linker, switching to external linking", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The failure in the row before switched cs_link_nolink on. Unless it is removed here, the
        // next command would go into the script and not be run.
        current_settings.global_switches -= {cs_link_nolink};
        asm_script->lines.clear();
        unittest::clear_shown();
        tcommand cmd = make_command(c.program, "", {});
        // The words are set by hand because a template would split the shell text at its spaces.
        // The run is `sh -c text out`, where the shell takes the argument after the text as $0.
        cmd.words = {{"-c", ""}, {c.shell_text, ""}, {"", out}};
        // This names the file the run has to produce; the "no output" row fails because of it
        // although sh exits with 0.
        cmd.output_file = out;
        // Errors add up over the rows, so only the difference shows what this run added.
        const int32_t errors_before = error_count();
        EXPECT_FALSE(l.run_command(cmd, false));
        EXPECT_EQ(error_count() - errors_before, 1);
        EXPECT_TRUE(unittest::was_shown_exactly(c.message))
            << testing::PrintToString(unittest::shown);
        if (*c.tool_said) {
            // What the tool itself printed must be shown before the driver's own message.
            EXPECT_EQ(unittest::first_missing_in_order({c.tool_said, c.message}), "");
        }
        // A run that could not start did not fail as well.
        EXPECT_EQ(unittest::times_shown("Error while linking") +
                      unittest::times_shown("Can't call the linker") +
                      unittest::times_shown("without writing"),
                  1);
        // What the tool left is removed; the command goes into the script from now on.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(current_settings.global_switches.contains(cs_link_nolink));
        EXPECT_EQ(asm_script->lines.size(), 2u) << "the command and its check";
    }
}

// ---------------------------------------------------------------------------------------------
// The Linux linker

TEST_F(Linking, LinuxScriptListsTheFilesAndLibraries) {
    touch("units/prt0.o");
    touch("my objs/a.o");
    touch("1abc.o");
    touch("libpx.a");
    // The same directory serves two searches: the unit path finds prt0.o, and the library path
    // gives the SEARCH_DIR line.
    unit_search_path->add_path(dir_ + "units", false);
    library_search_path->add_path(dir_ + "units", false);
    tlinkerlinux& l = linux_linker();
    // The startup object has to be chosen before the script is written, where it is the first file
    // of INPUT.
    l.choose_startup_unit();
    EXPECT_EQ(l.startup_unit_name, "si_prc");
    l.add_object_file(dir_ + "my objs/a.o", "", false);
    l.object_files.add("1abc.o");
    l.add_static_library(dir_ + "libpx.a");
    // The added order is pthread, c, foo, but the script must give -lpthread, -lfoo, -lc: the C
    // library moves to the end. The version is dropped on the way, so libfoo.so.1 ends as -lfoo.
    for (const char* lib : {"pthread", "c", "libfoo.so.1"})
        l.add_shared_library(lib);
    l.write_link_script(false);
    // Static libraries stand in GROUP, which ld searches repeatedly until no new undefined
    // references appear. A path with a space is put in double quotes, and 1abc.o gets "./" in
    // front.
    EXPECT_EQ(response_lines(),
              (std::vector<std::string>{"SEARCH_DIR(" + dir_ + "units/)", "INPUT(",
                                        dir_ + "units/prt0.o", "\"" + dir_ + "my objs/a.o\"",
                                        "./1abc.o", ")", "GROUP(", dir_ + "libpx.a", ")", "INPUT(",
                                        "-lpthread", "-lfoo", "-lc", ")"}));
    const std::string script = asmtest::read_text_file(response_file());
    EXPECT_EQ(script.find("0x90909090"), std::string::npos);
    // The fill value between code sections must be the one for the ARM target.
    EXPECT_NE(script.find("  } =0x0000a0e1\n"), std::string::npos);
    // Writing the script takes the names out of the linker's lists.
    EXPECT_TRUE(l.object_files.empty());
    EXPECT_TRUE(l.shared_libraries.empty());
}

TEST_F(Linking, LinuxNamesTheScriptCannotHoldGoOnTheCommandLineInOrder) {
    touch("units/prt0.o");
    // A double quote in a path cannot be written inside the quoted names of a linker script. One
    // object and one library directory have such a path here.
    touch("q\"dir/b.o");
    touch("q\"libs/libm.a");
    touch("libpx.a");
    unit_search_path->add_path(dir_ + "units", false);
    library_search_path->add_path(dir_ + "q\"libs", false);
    tlinkerlinux& l = linux_linker();
    l.choose_startup_unit();
    l.object_files.add(dir_ + "a.o");
    l.object_files.add(dir_ + "q\"dir/b.o");
    // This name has no quote, but it follows one that does, so it goes on the command line as well
    // to keep the link order. The "./" in front stops ld from reading it as an option.
    l.object_files.add("-c.o");
    l.add_static_library(dir_ + "libpx.a");
    l.add_shared_library("m");
    l.write_link_script(false);
    // Up to the first name with a double quote the script; from there ld's command line.
    EXPECT_EQ(response_lines(),
              (std::vector<std::string>{"INPUT(", dir_ + "units/prt0.o", dir_ + "a.o", ")"}));
    std::vector<std::string> words;
    // Option and file are stored apart; joined, they give the argument ld receives, such as -L
    // with its directory.
    for (const tcommand_word& w : l.command_line_inputs)
        words.push_back(w.option + w.file);
    // The group markers take the place of GROUP in the script, with -lm after the group. The
    // search directory comes first, ahead of the libraries that depend on it.
    EXPECT_EQ(words,
              (std::vector<std::string>{"-L" + dir_ + "q\"libs/", dir_ + "q\"dir/b.o", "./-c.o",
                                        "--start-group", dir_ + "libpx.a", "--end-group", "-lm"}));
}

TEST_F(Linking, LinuxStartupObjectFollowsTheCLibraryAndProfiling) {
    struct Case {
        const char* what;
        bool library;
        bool c_library;
        bool profile;
        const char* object;
        const char* unit;
    };
    // A library takes dllprt0, a profiled program gprt0, and a program that uses the C library
    // cprt0; prt0 is left for a plain program.
    const std::vector<Case> cases = {
        {"program", false, false, false, "prt0", "si_prc"},
        {"program with libc", false, true, false, "cprt0", "si_c"},
        {"profiled program", false, false, true, "gprt0", "si_g"},
        {"library", true, false, false, "dllprt0", "si_dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        module_->is_library = c.library;
        current_settings.module_switches = {};
        if (c.profile) current_settings.module_switches.include(cs_profile);
        // A shared library "c" listed by the module is enough to make the program count as one
        // that links the C library.
        if (c.c_library) module_->link_other_shared_libs.add("c", link_always);
        tlinkerlinux& l = linux_linker();
        l.choose_startup_unit();
        EXPECT_EQ(l.startup_object, c.object);
        EXPECT_EQ(l.startup_unit_name, c.unit);
        // Profiling brings in the C library even when the module does not ask for it.
        EXPECT_EQ(l.links_libc, c.c_library || c.profile);
        // All rows use the same module, so the "c" added here must not reach the next row.
        module_->link_other_shared_libs.clear();
    }
}

TEST_F(Linking, LinuxLinkLineInScriptMode) {
    create_assemble_link_script(dir_ + "kqas");
    // With this switch link_program() starts no linker; it adds the command to asm_script and
    // reports success.
    current_settings.global_switches.include(cs_link_nolink);
    linker_options = "--defsym=X=1";
    // -Xc: the C library through the dynamic linker, never a shared-library link of a program.
    link_with_c_library = true;
    current_settings.global_switches.include(cs_link_map);
    tlinkerlinux& l = linux_linker();
    l.choose_startup_unit();
    EXPECT_EQ(l.startup_object, "cprt0");
    EXPECT_TRUE(l.link_program());
    // An assertion rather than an expectation, because the next check reads the element at index
    // 1.
    ASSERT_EQ(asm_script->lines.size(), 3u);
    const std::string exe = module_->executable_file_name;
    // The user's own options come first. The map file is the program's name with .map added, and
    // the response file has the fixed name link.res, which the script line refers to.
    EXPECT_EQ(asm_script->lines[1], asmtest::find_tool("arm-linux-gnueabi-ld") +
                                        " --defsym=X=1 -dynamic-linker=/lib/ld-linux.so.2 -Map " +
                                        exe + ".map -L. -o " + exe + " -T " + dir_ + "link.res");
    // No cprt0.o was created, so its bare name is written without a directory. The library path is
    // empty as well, so there is no SEARCH_DIR line.
    EXPECT_EQ(response_lines(),
              (std::vector<std::string>{"INPUT(", "cprt0.o", ")", "INPUT(", "-lc", ")"}));
    EXPECT_TRUE(fs::exists(dir_ + "link.res")) << "kept for the script";
}

TEST_F(Linking, HostLibraryDirectoriesOnlyOnAnArmLinuxHost) {
    // Looks for the exact entry "/usr/lib/", with the slash at its end, in the global library
    // path.
    const auto has_usr_lib = [] {
        for (const std::string& d : *library_search_path)
            if (d == "/usr/lib/") return true;
        return false;
    };
    linux_linker();
    EXPECT_FALSE(has_usr_lib()) << "an x86-64 host's libraries are no ARM libraries";
    // The linker is dropped before the host changes, because the default directories are decided
    // when a linker is set up.
    done_linker();

    // Only the system field is changed, which is enough to make the host look like ARM Linux. The
    // case that adds the directory comes last, as the test itself never clears
    // library_search_path.
    source_info.system = system_arm_linux;
    no_default_lib_path = true; // -Xd
    linux_linker();
    EXPECT_FALSE(has_usr_lib());
    done_linker();
    no_default_lib_path = false;
    linux_linker();
    EXPECT_TRUE(has_usr_lib()) << "a native link uses them";
}

TEST_F(Linking, LinuxExportsAreSortedAndChecked) {
    init_export();
    // Builds an export item with no symbol attached; ownership passes to the export library with
    // the call.
    auto item = [](const char* name, uint16_t options = 0) {
        auto i = std::make_unique<texported_item>();
        i->name = name;
        i->export_options = options;
        return i;
    };
    // Of the five exports three remain. The second b is a duplicate and c asks for an index, so
    // both are refused with a message; a, b and v stay, sorted by name although b was added first.
    export_lib->export_procedure(item("b"));
    export_lib->export_procedure(item("a"));
    export_lib->export_procedure(item("b"));
    export_lib->export_procedure(item("c", eo_index));
    export_lib->export_variable(item("v"));
    EXPECT_TRUE(unittest::was_shown_exactly("Duplicate exported function name \"b\"")); // 3008
    EXPECT_TRUE(unittest::was_shown_exactly("Can't export with index under linux"));    // 3163
    std::vector<std::string> names;
    for (TLinkedListItem* p = module_->exported_items.first(); p; p = p->next)
        names.push_back(static_cast<texported_item*>(p)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "v"}));
    unittest::clear_shown();
    // Items that are not procedures are reported here, when the library is generated, and not when
    // they are added.
    export_lib->generate_lib();
    // a and b have no symbol, v is a variable.
    EXPECT_EQ(unittest::times_shown("Exporting of variables is not supported under linux"), 3);
    // Paired with init_export() above, as the fixture's TearDown does not call it.
    done_export();
}

TEST_F(Linking, LinuxImportsAreLinkedAsSharedLibraries) {
    init_import();
    module_->add_external_import("libm.so", "sin", 0, false);
    module_->add_external_import("libdl.so", "dlopen", 0, false);
    // This step turns the imported DLL names into shared libraries of the module, so it must run
    // before add_module_files collects them. libm.so and libdl.so then arrive as m and dl.
    import_lib->generate_lib();
    TLinker l;
    l.add_module_files(*module_);
    EXPECT_EQ(l.shared_libraries.names(), (std::deque<std::string>{"m", "dl"}));
    done_import();
}

TEST_F(Linking, LargeStaticLibraryTakesSeveralArchiverRuns) {
    create_assemble_link_script(dir_ + "kqas");
    current_settings.global_switches.include(cs_link_nolink);
    smartlink_object_list = std::make_unique<TStringList>(true);
    // Counting from 10000 keeps the numbers at five digits, so each name has 22 characters. With a
    // space after each, 3000 names need about 69000 characters, far more than one command of under
    // 2047 can hold.
    for (int i = 0; i < 3000; ++i)
        smartlink_object_list->append("piece" + std::string(10, 'x') + std::to_string(10000 + i) +
                                      ".o");
    init_linker();
    EXPECT_TRUE(linker->make_static_library());
    const std::string ar = asmtest::find_tool("arm-linux-gnueabi-ar");
    int runs = 0;
    int deletes = 0;
    for (const std::string& line : asm_script->lines) {
        // rfind with position 0 tests whether the line starts with this text, here the archiver
        // call that adds files.
        if (line.rfind(ar + " qS ", 0) == 0) {
            ++runs;
            // Cuts off everything up to and including ".a ", so that only the list of object files
            // is measured.
            const std::string files = line.substr(line.find(".a ") + 3);
            EXPECT_LT(files.size(), 2047u);
        }
        deletes += line.rfind("rm ", 0) == 0;
    }
    EXPECT_GT(runs, 1);
    EXPECT_EQ(deletes, 3000) << "one line per piece: a wildcard would not expand in quotes";
    // The directory can be removed only when it is empty, so its line has to follow all the
    // deletes.
    EXPECT_EQ(asm_script->lines.back().rfind("rmdir ", 0), 0u);
}

TEST_F(Linking, ScriptedArchiverReadsItsScriptWithoutAShell) {
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-ar");
    // `ar -M < script`: the script becomes ar's standard input; no shell reads the line.
    ASSERT_TRUE(select_archiver(ar_gnu_ar_scripted));
    smartlink_object_list = std::make_unique<TStringList>(true);
    const std::string pieces = smartlink_piece_dir(module_->assembler_file_name);
    // Two small real ARM objects are assembled, each with one global label named after its piece,
    // because ar has to store them under names that can be checked.
    for (const char* piece : {"prog0s1", "prog0s2"}) {
        const std::string object = pieces + piece + ".o";
        fs::create_directories(pieces);
        ASSERT_EQ(asmtest::assemble_arm("\t.text\n\t.global " + std::string(piece) + "\n" + piece +
                                            ":\n\tmov pc, lr\n",
                                        object)
                      .exit_code,
                  0);
        // Only the objects should be left in the directory, since a stray source file would keep
        // it from being empty. Removing a file that does not exist is no error.
        fs::remove(pieces + piece + ".s");
        smartlink_object_list->insert(object);
    }
    init_linker();
    ASSERT_TRUE(linker->make_static_library()) << testing::PrintToString(unittest::shown);
    const std::string library = module_->static_library_file_name;
    // `ar t` prints the member names one per line, without their directories, so each name is
    // looked for with its line end.
    const asmtest::ToolRun members =
        asmtest::run_tool(asmtest::find_tool("arm-linux-gnueabi-ar"), {"t", library});
    EXPECT_NE(members.output.find("prog0s1.o\n"), std::string::npos) << members.output;
    EXPECT_NE(members.output.find("prog0s2.o\n"), std::string::npos) << members.output;
    // The pieces, the archiver script and their directory are gone.
    EXPECT_FALSE(fs::exists(pieces));
}

} // namespace
} // namespace kqc
