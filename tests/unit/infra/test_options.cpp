// Tests of the option interpreter and option processing: the letter tables and their effects,
// illegal options, the first-pass filter, option words, environment options, configuration
// files with their directives and limits, and whole runs of process_all_options.
#include "infra/compiler.h"
#include "infra/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/charset.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/linkstrmap.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/symtable.h"
#include "tests/unit/message_capture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;

using unittest::shown;

/// Exactly `text` was shown.
bool was_shown(const std::string& text) {
    return unittest::was_shown_exactly(text);
}

// An entry in the macro table is not enough: the defined flag must be on as well. A name with no
// entry and an entry whose flag is off both count as undefined, so a test for an absent symbol
// accepts either.
bool defined(const std::string& name) {
    const tmacro* m = lookup_macro(name);
    return m && m->defined;
}

// This and the next three accessors return references into initial_settings, so a condition that
// calls them reads the settings as they are at that moment, also after a restart().
const tlocalswitches& local() {
    return initial_settings.local_switches;
}
const tmoduleswitches& module() {
    return initial_settings.module_switches;
}
const tglobalswitches& global() {
    return initial_settings.global_switches;
}
const toptimizerswitches& optimizer() {
    return initial_settings.optimizer_switches;
}

/// The units' start-up of the program, a started compiler base group (targets, globals,
/// diagnostics, macros), an option interpreter and every message line captured.
class Options : public ::testing::Test {
  public:
    // Capturing begins before the unit start-up, so messages of the start-up are caught too. The
    // internal error hook is saved first and put back in TearDown, which keeps a change made
    // during a test from reaching the next one.
    void SetUp() override {
        capture_.start();
        saved_internal_error_hook_ = internal_error_hook;
        free_registered_systems();
        init_units();
        start();
        // The directory carries the name of the running test, so two tests of this fixture do not
        // share files. Removing it first clears what a broken earlier run left behind; removing a
        // path that does not exist is no error.
        dir_ = fs::temp_directory_path() /
               ("kqc_options_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Undoes SetUp from the inside out: the compiler base group goes down before the units, and
    // capturing ends after both, so lines written while shutting down do not reach the test
    // output. The hook comes back once nothing of the program is running.
    void TearDown() override {
        stop();
        final_units();
        // Both target descriptions are global, so they are emptied here to keep the target chosen
        // in start() from being seen by tests of other fixtures.
        source_info = target_info = {};
        capture_.stop();
        internal_error_hook = saved_internal_error_hook_;
        fs::remove_all(dir_);
    }

    /// A fresh run: defaults in every setting, no macros, a new interpreter.
    void start() {
        // The target is chosen first and the interpreter is made last, so everything the
        // interpreter may consult is in place by then. stop() is the counterpart and must run
        // before start() is called again.
        select_default_target();
        create_directory_cache();
        startup_globals();
        startup_diagnostics();
        symtable_init();
        // Opens the levels of the mask, because the tests also look for low-level lines such as
        // the note on a first-pass option or the config file search.
        status.verbosity = static_cast<int32_t>(level_visibility_mask);
        // Drops the lines of the start-up itself. Tests that compare the whole list, its last line
        // or the line before that count from here.
        unittest::clear_shown();
        // Option processing resets these itself; the tests drive the interpreter directly.
        source_file_option.clear();
        no_config_file = false;
        opt = std::make_unique<TOption>();
    }
    void stop() {
        // The interpreter goes first, while the settings, macros and diagnostics it works with
        // still exist.
        opt.reset();
        symtable_done();
        shutdown_globals();
        free_directory_cache();
        shutdown_diagnostics();
        close_output_files();
    }
    // Gives fresh settings inside one test. Files in dir_ and environment variables are left
    // alone, so a test can write its files once and run several option sets over them.
    void restart() {
        stop();
        start();
    }

    /// Interprets the options as the command line gives them (second pass).
    void apply(std::initializer_list<const char*> options) {
        // An illegal option raises the option stop out of this loop, which fails the calling test;
        // use stops() where the stop is expected.
        for (const char* o : options)
            opt->handle_option(o, true);
    }
    /// True when interpreting `option` ends with the option stop.
    bool stops(const std::string& option, bool from_command_line = true) {
        // An exception that the handler does not match passes through and fails the test, so a
        // different kind of abort is not mistaken for the option stop.
        try {
            opt->handle_option(option, from_command_line);
        } catch (const ECompilerAbortSilent&) {
            return true;
        }
        return false;
    }
    /// True when `run` raises the compiler abort of a fatal message.
    static bool aborts(const std::function<void()>& run) {
        try {
            run();
        } catch (const ECompilerAbort&) {
            return true;
        }
        return false;
    }

    // Writes in binary mode so that a "\r\n" in the content reaches the reader unchanged. The
    // stream is a temporary that closes at the end of its statement, so the file is complete when
    // the path is returned. The name may contain a directory, as in "cfgdir/found.cfg"; it is
    // created on the way.
    std::string file(const std::string& name, const std::string& content) {
        const fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    // The closing slash is part of the result because the tests compare it directly with stored
    // directory settings and search paths, which end in one.
    std::string subdir(const std::string& name) {
        fs::create_directories(dir_ / name);
        return (dir_ / name).string() + "/";
    }

    // Public because check_effects(), a free function, drives it from outside. restart() replaces
    // the object, so conditions must reach it through the fixture and not keep a pointer to the
    // old one.
    std::unique_ptr<TOption> opt;
    fs::path dir_;

  private:
    unittest::MessageCapture capture_;
    tinternalerrorproc saved_internal_error_hook_ = nullptr;
};

// One table row: an option and the condition that must be true after it was interpreted. The
// condition is called once, so it may also clean up, as the -Fr case does.
struct Effect {
    const char* option;
    std::function<bool()> holds;
};

/// Runs every case on fresh settings and reports those whose effect does not hold.
void check_effects(Options& t, const std::vector<Effect>& cases) {
    // The restart before the case makes the order of the table irrelevant. The state of the last
    // case is left standing, so a test that goes on after this call has to restart() itself.
    for (const Effect& c : cases) {
        t.restart();
        bool ok = false;
        try {
            t.opt->handle_option(c.option, true);
            ok = c.holds();
        } catch (const std::exception& e) {
            // A raised exception is reported with its option and the loop goes on, so one bad row
            // does not hide the results of the rows after it.
            ADD_FAILURE() << c.option << " raised " << e.what();
            continue;
        }
        EXPECT_TRUE(ok) << c.option;
        // The effect alone is not enough: an option that sets its switch and also reports an error
        // fails here.
        EXPECT_EQ(error_count(), 0) << c.option;
    }
}

// ---------------------------------------------------------------------------------------------
// Letter tables

TEST_F(Options, CodeGenerationLetters) {
    // The rows cover plain switch letters, letters followed by a sign, and letters that take the
    // rest of the option as a value. The set packing rows show two words for the same setting:
    // NORMAL and default both give 1, while a number such as 8 is taken as it stands.
    check_effects(
        *this,
        {
            {"-Crio-",
             [] {
                 // In this group a sign belongs to the letter directly before it. In -Crio- the
                 // letters r and i are switched on, and the sign switches off o alone.
                 return local().contains(cs_check_range) && local().contains(cs_check_io) &&
                        !local().contains(cs_check_overflow);
             }},
            {"-Ci-", [] { return !local().contains(cs_check_io); }},
            {"-CR",
             [] { return local().contains(cs_check_range) && local().contains(cs_check_object); }},
            {"-Ct", [] { return local().contains(cs_check_stack); }},
            {"-CDXe",
             [] {
                 return module().contains(cs_create_dynamic) &&
                        module().contains(cs_create_smart) && module().contains(cs_fp_emulation);
             }},
            {"-Cg", [] { return module().contains(cs_create_pic); }},
            {"-Cn", [] { return global().contains(cs_link_nolink); }},
            {"-Cccdecl", [] { return initial_settings.default_calling == pocall_cdecl; }},
            {"-Ccdefault", [] { return initial_settings.default_calling == pocall_stdcall; }},
            {"-Cfsoft", [] { return initial_settings.fpu_type == fpu_soft; }},
            {"-Cparmv5", [] { return initial_settings.cpu_type == cpu_armv5; }},
            {"-Ch1024", [] { return heap_size == 1024; }},
            {"-Cs1024", [] { return stack_size == 1024; }},
            {"-Cs67107839", [] { return stack_size == 67107839; }},
            {"-CPPACKSET=NORMAL", [] { return initial_settings.set_packing == 1; }},
            {"-CPpackset=default", [] { return initial_settings.set_packing == 1; }},
            {"-CPPACKSET=8", [] { return initial_settings.set_packing == 8; }},
        });
}

// The rows compare the complete switch set and not single members, so a letter that sets one
// switch too many fails as well.
TEST_F(Options, OptimizerLetters) {
    // What -O2 stands for: both level switches and the three optimizations that come with them.
    // -O3 is expected to be this set plus its own level switch. In -O2-s the sign takes the level
    // back before s is read, so the size switch is all that remains.
    const toptimizerswitches level2{cs_opt_level1, cs_opt_level2, cs_opt_regvar, cs_opt_stackframe,
                                    cs_opt_tailrecursion};
    check_effects(*this,
                  {
                      {"-O1", [] { return optimizer() == toptimizerswitches{cs_opt_level1}; }},
                      {"-O2", [&] { return optimizer() == level2; }},
                      {"-O3", [&] { return optimizer() == level2 + cs_opt_level3; }},
                      {"-O2-s", [] { return optimizer() == toptimizerswitches{cs_opt_size}; }},
                      {"-OoNOREGVAR,PEEPHOLE",
                       [] { return optimizer() == toptimizerswitches{cs_opt_peephole}; }},
                      {"-Oparmv5", [] { return initial_settings.optimize_cpu_type == cpu_armv5; }},
                      {"-OaPROC=8,VARMAX=4",
                       [this] {
                           // Captures the fixture and not the interpreter, because check_effects()
                           // makes a new interpreter before the row runs.
                           return opt->option_alignment.proc_align == 8 &&
                                  opt->option_alignment.var_align_max == 4;
                       }},
                  });
    // -O- also takes back alignments given by an earlier -Oa: after PROC=8 the record must equal a
    // freshly made one. The two options have to go to the same interpreter, which a table of
    // single options cannot express.
    restart();
    apply({"-OaPROC=8", "-O-"});
    EXPECT_EQ(opt->option_alignment, talignmentinfo{});
}

// The syntax letters are spread over the local, module and global switch sets, so a row has to ask
// the set in which its switch is kept. Dialect letters such as d and o are checked through the
// mode switches instead.
TEST_F(Options, SyntaxLetters) {
    check_effects(
        *this,
        {
            {"-Sacghikmstvx",
             [] {
                 return local().contains(cs_do_assertion) && local().contains(cs_ansistrings) &&
                        local().contains(cs_do_inline) &&
                        module().contains(cs_support_c_operators) &&
                        module().contains(cs_support_goto) && module().contains(cs_support_macro) &&
                        module().contains(cs_static_keyword) &&
                        global().contains(cs_load_zvkylix_unit) &&
                        global().contains(cs_constructor_name) &&
                        global().contains(cs_support_vectors) &&
                        global().contains(cs_support_exceptions);
             }},
            {"-Sax-",
             [] {
                 // The sign at the end takes back a as well as x. This differs from the -C
                 // letters, where -Crio- leaves r and i switched on.
                 return !local().contains(cs_do_assertion) &&
                        !global().contains(cs_support_exceptions);
             }},
            {"-Sd", [] { return initial_settings.mode_switches.contains(m_delphi); }},
            {"-So", [] { return initial_settings.mode_switches.contains(m_tp7); }},
            {"-S2", [] { return initial_settings.mode_switches.contains(m_objzvk); }},
            {"-Sp", [] { return initial_settings.mode_switches.contains(m_gpc); }},
            {"-Mmacpas", [] { return initial_settings.mode_switches.contains(m_mac); }},
            {"-SIcorba", [] { return initial_settings.interface_type == it_interfacecorba; }},
            {"-Se5w", [] { return status.max_errors == 5 && status.errors_on_warning; }},
            {"-Sf-", [] { return enabled_features.empty(); }},
        });
    // The order matters: -Sf- empties the feature set, then -SfHEAP adds one member, so the set
    // must hold exactly that one. Joining both in a single -Sf-HEAP is illegal, as the table of
    // illegal options shows.
    restart();
    apply({"-Sf-", "-SfHEAP"});
    EXPECT_EQ(enabled_features, tfeatures{f_heap});
}

// Besides the switches, several rows check side effects: a link kind also defines a symbol, and
// -XP fills a prefix. The row with $ZVKTARGET expects "arm-linux-", so it depends on
// select_default_target() choosing ARM Linux.
TEST_F(Options, LinkingLetters) {
    check_effects(
        *this,
        {
            {"-Xsmtfv",
             [] {
                 return global().contains(cs_link_strip) && global().contains(cs_link_map) &&
                        global().contains(cs_link_staticflag) &&
                        global().contains(cs_link_pthread) && global().contains(cs_link_opt_vtable);
             }},
            {"-Xe", [] { return global().contains(cs_link_extern); }},
            {"-Xi-", [] { return global().contains(cs_link_extern); }},
            {"-Xcd", [] { return link_with_c_library && no_default_lib_path; }},
            {"-XD",
             [] {
                 // A link kind replaces the one in force instead of adding to it. The symbol
                 // follows the switch, and link_type_chosen records that the kind was given by an
                 // option.
                 return global().contains(cs_link_shared) && !global().contains(cs_link_static) &&
                        defined("ZVK_LINK_DYNAMIC") && link_type_chosen;
             }},
            {"-XX",
             [] {
                 return global().contains(cs_link_smart) && !global().contains(cs_link_static) &&
                        defined("ZVK_LINK_SMART");
             }},
            {"-XPunused-prefix-", [] { return binutils_prefix == "unused-prefix-"; }},
            // A value letter after other letters takes the rest after itself.
            {"-XsParm-none-eabi-",
             [] {
                 return binutils_prefix == "arm-none-eabi-" && global().contains(cs_link_strip);
             }},
            {"-XP$ZVKTARGET-", [] { return binutils_prefix == "arm-linux-"; }},
            {"-XMpascalmain", [] { return main_routine_name == "pascalmain"; }},
            {"-Xr/lib/arm", [] { return rlink_path == "/lib/arm"; }},
            {"-XLAc=gcc,m", [] { return library_alias_map->index_of_key("c") == 0; }},
            {"-XLOc=5", [] { return library_order_map->entry_at(0).weight == 5; }},
            {"-XLD", [] { return global().contains(cs_link_no_default_lib_order); }},
        });
    restart();
    // Two link kinds in a row: the later -XS has to remove both the switch and the symbol that -XX
    // set, or source code would see two kinds at once.
    apply({"-XX", "-XS"});
    EXPECT_TRUE(global().contains(cs_link_static));
    EXPECT_FALSE(global().contains(cs_link_smart));
    EXPECT_TRUE(defined("ZVK_LINK_STATIC"));
    EXPECT_FALSE(defined("ZVK_LINK_SMART"));
    // Continues on the same settings, so that -X- has the strip and map switches to clear.
    apply({"-Xsm", "-X-"});
    EXPECT_FALSE(global().contains(cs_link_strip) || global().contains(cs_link_map));
}

TEST_F(Options, AssemblerDebugWindowsAndUnitLetters) {
    // Signs can mean the opposite kind here: -WC- chooses the GUI type and -WA- the native one.
    // For the -gt letters, -g- leaves the pattern index at -1 and the two letters of -gtt reach 1,
    // as two steps up from -1 do. -WB alone asks for a relocatable image, while -WB10000 stores a
    // base and leaves relocatable_image_set off.
    check_effects(
        *this,
        {
            {"-al",
             [] { return global().contains(cs_asm_leave) && global().contains(cs_asm_source); }},
            {"-ap",
             [] { return global().contains(cs_asm_pipe) && !global().contains(cs_asm_leave); }},
            // The listing letters take no sign: the '-' is the letter that clears everything.
            {"-al-",
             [] { return !global().contains(cs_asm_leave) && !global().contains(cs_asm_source); }},
            {"-gw3",
             [] { return debug_format_choice == dbg_dwarf3 && module().contains(cs_debuginfo); }},
            {"-gw", [] { return debug_format_choice == dbg_dwarf2; }},
            {"-gw2l",
             [] {
                 return debug_format_choice == dbg_dwarf2 && global().contains(cs_use_lineinfo);
             }},
            {"-gd", [] { return debug_format_choice == dbg_dwarf2; }},
            {"-gs", [] { return debug_format_choice == dbg_stabs; }},
            {"-gchv",
             [] {
                 return local().contains(cs_checkpointer) && global().contains(cs_use_heaptrc) &&
                        global().contains(cs_gdb_valgrind);
             }},
            {"-gtt", [] { return trash_pattern_index == 1; }},
            {"-g-", [] { return !module().contains(cs_debuginfo) && trash_pattern_index == -1; }},
            {"-WG", [] { return app_type == app_gui; }},
            {"-WC-", [] { return app_type == app_gui; }},
            {"-WA-", [] { return app_type == app_native; }},
            {"-WT", [] { return app_type == app_tool; }},
            {"-WN", [] { return !relocatable_image && relocatable_image_set; }},
            {"-WB", [] { return relocatable_image && relocatable_image_set; }},
            {"-WB10000", [] { return image_base == "10000" && !relocatable_image_set; }},
            {"-WD-I", [] { return !use_def_file && use_def_file_given && import_section_flag; }},
            {"-Usr", [] { return module().contains(cs_compilesystem) && release_unit; }},
            {"-Un", [] { return !global().contains(cs_check_unit_name); }},
            {"-sh",
             [] {
                 // The script on the host and the one on the target exclude each other: -sh must
                 // leave cs_link_on_target off, the switch that -st turns on.
                 return global().contains(cs_asm_extern) && global().contains(cs_link_nolink) &&
                        !global().contains(cs_link_on_target);
             }},
            {"-st", [] { return global().contains(cs_link_on_target); }},
            {"-sr",
             [] { return global().contains(cs_no_regalloc) && global().contains(cs_asm_leave); }},
            {"-pg", [] { return module().contains(cs_profile) && defined("ZVK_PROFILE"); }},
        });
    // -g keeps an image that a -W option made relocatable.
    restart();
    apply({"-WR", "-g"});
    EXPECT_TRUE(relocatable_image);
}

TEST_F(Options, DefFileVersions) {
    struct Case {
        const char* option;
        uint16_t major, minor;
        bool warned;
    };
    // A bad part keeps its starting value, 1 for the major and 0 for the minor number. "2" gives
    // 2.0. "2.x" is refused whole and leaves 1.0. In "70000.1" the major number exceeds the 65535
    // that 16 bits hold and stays 1, but the minor number is still taken, giving 1.1 with a
    // warning.
    for (const Case& c : {Case{"-Dv2.3", 2, 3, false}, Case{"-Dv2", 2, 0, false},
                          Case{"-Dv2.x", 1, 0, true}, Case{"-Dv70000.1", 1, 1, true}}) {
        restart();
        apply({c.option});
        EXPECT_EQ(dll_major_version, c.major) << c.option;
        EXPECT_EQ(dll_minor_version, c.minor) << c.option;
        // Adding 3 to the option skips "-Dv", since the warning quotes the version text alone. The
        // comparison with c.warned also proves that a good version brings no warning.
        EXPECT_EQ(
            was_shown(std::string("Wrong format for VERSION directive \"") + (c.option + 3) + "\""),
            c.warned)
            << c.option;
        // The def file is asked for even when its version was refused.
        EXPECT_TRUE(global().contains(cs_link_deffile));
    }
    // No restart comes before this line: the switch is still on from the last case, so the sign
    // has something to clear. The d after it takes the rest of the option, spaces included, as the
    // description.
    apply({"-D-dA test"});
    EXPECT_FALSE(global().contains(cs_link_deffile));
    EXPECT_EQ(description, "A test");
}

TEST_F(Options, FileAndPathLetters) {
    const std::string inc = subdir("inc");
    const std::string out = subdir("out");
    // Directories given without a final slash get one: "units" is stored as "units/". File names
    // such as the dynamic linker's stay as written. Code pages are stored under the compiler's own
    // name, so "utf-8" becomes "utf8".
    check_effects(
        *this,
        {
            {"-Aas", [] { return assembler_override == as_gas; }},
            {"-Rgas", [] { return initial_settings.asm_mode == asmmode_arm_gas; }},
            {"-e/opt/kqc/bin", [] { return exe_path == "/opt/kqc/bin/"; }},
            {"-Fcutf-8", [] { return initial_settings.source_codepage == "utf8"; }},
            {"-Fccp437", [] { return initial_settings.source_codepage == "cp437"; }},
            {"-Fasysutils,strings", [] { return auto_load_units == "sysutils,strings"; }},
            {"-FL/lib/ld-linux.so.3", [] { return dynamic_linker_path == "/lib/ld-linux.so.3"; }},
            {"-Frmsgs.txt",
             [] {
                 // Cleared at once: the file does not exist and would be loaded next.
                 const bool given = pending_message_file == "msgs.txt";
                 pending_message_file.clear();
                 return given;
             }},
            {"-FD/opt/tools", [] { return utilities_dir == "/opt/tools/"; }},
            {"-FUunits", [] { return unit_output_path == "units/"; }},
        });
    restart();
    // The pointers refer to temporary strings, which live until the end of this statement, long
    // enough for apply() to finish with them.
    apply({("-Fi" + inc).c_str(), ("-I" + out).c_str()});
    // Paths from the command line wait in the interpreter's own list and leave the global list
    // empty. This allows them to be placed before paths that a configuration file adds in the
    // meantime.
    EXPECT_EQ(opt->include_paths->count(), 2);
    EXPECT_EQ(include_search_path->count(), 0);
    // From a file the paths go straight to the global list: -Fi first, -I appended.
    opt->handle_option("-I" + out, false);
    // Given second and still expected at the front, which tells insertion before the -I path apart
    // from plain appending.
    opt->handle_option("-Fi" + inc, false);
    ASSERT_EQ(include_search_path->count(), 2);
    EXPECT_EQ(*include_search_path->begin(), inc);

    // One -o value is split in two: the directory with its slash goes to exe_output_path and the
    // bare name to output_file_name.
    apply({("-o" + out + "prog").c_str()});
    EXPECT_EQ(output_file_name, "prog");
    EXPECT_EQ(exe_output_path, out);

    // An unknown code page counts as an error without stopping the interpreter, so apply() returns
    // here. An illegal option would have raised the stop instead.
    apply({"-Fcnosuch"});
    EXPECT_TRUE(was_shown("Unknown code page"));
    EXPECT_EQ(error_count(), 1);
}

TEST_F(Options, DefinesTargetVerbosityAndTheRest) {
    // A := makes BAR a compiler variable with a value instead of a plain symbol. The bare -d and
    // -u at the end name nothing and must pass without an error, which the error count at the end
    // of the test confirms.
    apply({"-dFOO", "-dBAR:=5", "-dGONE", "-uGONE", "-d", "-u"});
    EXPECT_TRUE(defined("FOO"));
    ASSERT_NE(lookup_macro("BAR"), nullptr);
    EXPECT_TRUE(lookup_macro("BAR")->is_compiler_var);
    EXPECT_EQ(lookup_macro("BAR")->text, "5");
    EXPECT_FALSE(defined("GONE"));

    apply({"-v0", "-vwn-"});
    // The sign belongs to n alone, so w stays on; the expected value is 7 | 8 = 15.
    EXPECT_EQ(status.verbosity, 7 | 8);

    // The default linker options may already hold text, so the test compares against a copy taken
    // before. -k appends its value after a space.
    const std::string before = linker_options;
    apply({"-k-s", "-B", "-E", "-l", "-n", "-Q", "-m", "-Xp", "-Dw"});
    EXPECT_EQ(linker_options, before + " -s");
    EXPECT_TRUE(build_all && opt->logo_wanted && no_config_file);
    EXPECT_TRUE(global().contains(cs_link_nolink));
    apply({"-B-", "-E-"});
    EXPECT_FALSE(build_all || global().contains(cs_link_nolink));

    // The first -T of a run moves the system symbols along with the target: WINCE appears and
    // LINUX goes.
    apply({"-Twince"});
    EXPECT_EQ(target_info.system, system_arm_wince);
    EXPECT_TRUE(defined("WINCE"));
    EXPECT_FALSE(defined("LINUX"));
    shown.clear();
    // The first -T is final. -Tlinux asks for another system and gets a message naming the one in
    // force. -TWinCE names that same system in another letter case and stays silent, so the list
    // holds exactly one line. Neither is an error.
    apply({"-Tlinux", "-TWinCE"});
    EXPECT_EQ(target_info.system, system_arm_wince);
    EXPECT_EQ(shown, std::vector<std::string>({"Target is already set to: WinCE"}));
    EXPECT_EQ(error_count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Illegal options, obsolete switches, the first pass

TEST_F(Options, IllegalOptionsReportTheWholeOptionAndStop) {
    // The sizes lie one step outside what is accepted elsewhere in these tests: 1023 against 1024
    // for the heap and the stack, and 67107840 against 67107839 for the stack. Other rows lack a
    // value, as -Cp does, name an unknown one, as -Cpfoo does, or add a sign to a letter that
    // takes none, as -Cg- does.
    for (const char* o :
         {"-Cz",      "-Ch1023",    "-Chx",     "-Cs1023",      "-Cs67107840", "-CPPACKSET=3",
          "-CPFOO=1", "-CPPACKSET", "-Cp",      "-Cf",          "-Cc",         "-Cpfoo",
          "-Cffoo",   "-Ccfoo",     "-Cg-",     "-Op",          "-Opfoo",      "-Oafoo=1",
          "-Oofoo",   "-Ox",        "-Sf-HEAP", "-Sfnosuch",    "-SIfoo",      "-Sz",
          "-Xz",      "-XL",        "-XLx",     "-XLAnoequals", "-XLOa=b",     "-gz",
          "-Wz",      "-Uz",        "-Dz",      "-az",          "-F",          "-Fz",
          "-FL",      "-k",         "-nx",      "-o",           "-p",          "-pz",
          "-sx",      "-s-x",       "-Tnosuch", "-Mnosuch",     "-Rnosuch",    "-Anosuch"}) {
        restart();
        EXPECT_TRUE(stops(o)) << o;
        // The report is the last but one line, followed by the hint on the help pages. The size
        // check keeps the index from wrapping below zero when fewer than two lines were shown.
        EXPECT_EQ(shown.size() >= 2 ? shown[shown.size() - 2] : "",
                  std::string("Illegal parameter: ") + o);
        EXPECT_EQ(shown.back(), "-? writes help pages") << o;
        EXPECT_EQ(error_count(), 1) << o;
    }
}

TEST_F(Options, ObsoleteSwitchesWarnAndGoOn) {
    struct Case {
        const char* option;
        const char* text;
    };
    // These are accepted with a single warning, unlike illegal letters. For -Op the value decides:
    // the number in -Op3 is the obsolete form, a known name such as armv5 is current, and an
    // unknown name is illegal.
    for (const Case& c : {
             Case{"-b", "You are using the obsolete switch -b"},
             Case{"-OG", "You are using the obsolete switch -OG"},
             Case{"-Og", "You are using the obsolete switch -Og, please use -Os"},
             Case{"-Or", "You are using the obsolete switch -Or, please use -O2 or -Ooregvar"},
             Case{"-Ou", "You are using the obsolete switch -Ou, please use -Oouncertain"},
             Case{"-Op3", "You are using the obsolete switch -Op<nr>, please use -Op<name>"},
             Case{"-Fgdir", "You are using the obsolete switch -Fg, please use -Fl"},
             Case{"-Up", "You are using the obsolete switch -Up, please use -Fu"},
         }) {
        restart();
        EXPECT_FALSE(stops(c.option)) << c.option;
        EXPECT_TRUE(was_shown(c.text)) << c.option;
        EXPECT_EQ(status.warning_count, 1) << c.option;
    }
}

TEST_F(Options, FirstPassTakesOnlyItsLettersAndTheRedirectFile) {
    const std::string log = dir_.string() + "/messages.log";
    opt->first_pass = true;
    // The mixture shows what the first pass leaves alone: -Crio- has no effect, prog.pas is not
    // noted as the source, the illegal -Cz is not reported and @nofile is not opened. The define
    // and the redirect file are acted on. A bare -Fe passes without an error.
    for (const std::string& o :
         {std::string("-Crio-"), std::string("-dFOO"), std::string("prog.pas"), std::string("-Fe"),
          "-Fe" + log, std::string("-Cz"), std::string("@nofile")})
        opt->handle_option(o, true);
    EXPECT_FALSE(local().contains(cs_check_range));
    EXPECT_TRUE(defined("FOO"));
    EXPECT_TRUE(source_file_option.empty());
    EXPECT_TRUE(status.use_redirect);
    EXPECT_EQ(error_count(), 0);
    EXPECT_TRUE(was_shown("interpreting firstpass option \"-dFOO\""));
}

TEST_F(Options, SourceFileNamesAndNestedResponseFiles) {
    // A second source name is reported but not refused, and it replaces the first.
    apply({"first.pas", "second.pas"});
    EXPECT_EQ(source_file_option, "second.pas");
    EXPECT_TRUE(was_shown("Only one source file supported"));
    // The false says that the option comes from a file. An @ word is refused there before its file
    // matters, so more.txt need not exist.
    EXPECT_TRUE(stops("@more.txt", false));
    EXPECT_TRUE(was_shown("nested response files are not supported"));
}

// ---------------------------------------------------------------------------------------------
// Option words and environment options

TEST_F(Options, OptionStringWordsQuotesAndIndirectWords) {
    const std::string extra = file("extra.opt", "-dFROM_FILE\n");
    ::setenv("KQC_OPTIONS_TEST", "-dFROM_ENV", 1);
    // Spaces inside quotes are kept, so "B  C" stays one name with two spaces, while the double
    // space after -dA separates words without making an empty one. The last quote is never closed,
    // and its word runs to the end of the line. The variable is written in lower case here
    // although it is set in upper case.
    const std::string line = "-dA  \"-dB  C\" \"-dQ\" @" + extra + " !kqc_options_test \"-dOPEN";
    // The same line is read twice. In the first pass the @ and ! words are not followed, so their
    // symbols must still be missing; the second pass reads the file and the variable.
    opt->first_pass = true;
    opt->read_option_string(line);
    EXPECT_TRUE(defined("A") && defined("B  C") && defined("Q") && defined("OPEN"));
    EXPECT_FALSE(defined("FROM_FILE") || defined("FROM_ENV"));
    opt->first_pass = false;
    opt->read_option_string(line);
    EXPECT_TRUE(defined("FROM_FILE") && defined("FROM_ENV"));
    EXPECT_TRUE(was_shown("Reading further options from (env) kqc_options_test"));
    ::unsetenv("KQC_OPTIONS_TEST");
}

TEST_F(Options, EnvironmentWords) {
    ::setenv("KQC_OPTIONS_TEST", " -O2\t\"-k-L/a b\"\r'-dX Y' \"-dUNCLOSED", 1);
    // Space, tab and carriage return all part words here, and both kinds of quotes hold a word
    // together. An unclosed quote ends with the text.
    opt->read_environment_options("KQC_OPTIONS_TEST");
    EXPECT_TRUE(optimizer().contains(cs_opt_level2));
    // The last seven characters are the space that -k puts in front and the six of "-L/a b", so
    // the space inside the quoted word has survived.
    EXPECT_EQ(linker_options.substr(linker_options.size() - 7), " -L/a b");
    EXPECT_TRUE(defined("X Y") && defined("UNCLOSED"));
    ::unsetenv("KQC_OPTIONS_TEST");
    // The variable is gone by now. A missing one is no failure: it gives the message that no
    // option was found.
    opt->read_environment_options("KQC_OPTIONS_TEST");
    EXPECT_TRUE(was_shown("No option inside (env) KQC_OPTIONS_TEST config file"));
}

// ---------------------------------------------------------------------------------------------
// Configuration files

TEST_F(Options, ConfigDirectives) {
    // start() leaves the target's symbols to whole runs, so the symbol that the conditions below
    // ask for is defined by hand.
    define_builtin_macro("CPUARM");
    const std::string inc = file("inc.cfg", "-dINCLUDED\n");
    // Separators around an option are trimmed, including the carriage return after -Cr. Directives
    // and symbol names ignore letter case. #SECTION NOTDEFINED turns reading off until a common
    // section at the same level; the #SECTION COMMON inside the #IFDEF lies one level deeper and
    // must not turn it on again, so -dWRONG4 is skipped too.
    const std::string cfg = file("main.cfg", ";comment\n"
                                             "\n"
                                             "  ,-Cr,  \r\n"
                                             "#IFDEF CPUARM\n"
                                             "-O2\n"
                                             "#ELSE\n"
                                             "-dWRONG1\n"
                                             "#ENDIF\n"
                                             "#ifndef cpuarm\n"
                                             "-dWRONG2\n"
                                             "#else\n"
                                             "#define, set_here\n"
                                             "#endif\n"
                                             "#DEFINE DOOMED\n"
                                             "#UNDEF DOOMED\n"
                                             "#WRITE  Hello from the config\n"
                                             "#INCLUDE " +
                                                 inc +
                                                 "\n"
                                                 "#UNKNOWN directive\n"
                                                 "stray text\n"
                                                 "#SECTION NOTDEFINED\n"
                                                 "-dWRONG3\n"
                                                 "#IFDEF CPUARM\n"
                                                 "#SECTION COMMON\n"
                                                 "#ENDIF\n"
                                                 "-dWRONG4\n"
                                                 "#SECTION common\n"
                                                 "-dCOMMON_PART\n");
    // #WRITE prints to standard output and not through the diagnostics, so the message capture
    // would not see it.
    testing::internal::CaptureStdout();
    opt->read_config_file(cfg);
    const std::string written = testing::internal::GetCapturedStdout();
    // One space after #WRITE separates the directive from its text. The second space in the file
    // belongs to the text and is printed.
    EXPECT_EQ(written, " Hello from the config\n");
    EXPECT_TRUE(local().contains(cs_check_range));
    EXPECT_TRUE(optimizer().contains(cs_opt_level2));
    EXPECT_TRUE(defined("SET_HERE") && defined("INCLUDED") && defined("COMMON_PART"));
    EXPECT_FALSE(defined("DOOMED"));
    for (const char* w : {"WRONG1", "WRONG2", "WRONG3", "WRONG4"})
        EXPECT_FALSE(defined(w)) << w;
    EXPECT_TRUE(was_shown("Illegal parameter: stray text"));
    // The single error comes from the stray text. The unknown directive is not counted, and
    // reading goes on after both, as COMMON_PART shows.
    EXPECT_EQ(error_count(), 1);
    EXPECT_TRUE(was_shown("End of reading config file " + cfg));
    // The included file raised the level, so this proves that both files lowered it again on
    // leaving.
    EXPECT_EQ(opt->config_level, 0);
}

TEST_F(Options, ElseAtLevelZeroSkipsTheRest) {
    // With no #IFDEF open, #ELSE is not an error. It turns reading off and nothing later in the
    // file turns it on again.
    opt->read_config_file(file("else.cfg", "-dBEFORE\n#ELSE\n-dAFTER\n"));
    EXPECT_TRUE(defined("BEFORE"));
    EXPECT_FALSE(defined("AFTER"));
}

TEST_F(Options, ConfigFileWithoutOptionsAndRefusedResponseFile) {
    // Comments and directives do not count as options, so a file made of these alone still gets
    // the message.
    const std::string empty = file("empty.cfg", "; nothing\n#DEFINE X\n");
    opt->read_config_file(empty);
    EXPECT_TRUE(was_shown("No option inside " + empty + " config file"));
    EXPECT_TRUE(stops("@" + empty, false));
    // The configuration reader hands on its lines as coming from a file, so an @ line meets the
    // same refusal as the direct call above and the stop leaves through the reader.
    const std::string at = file("at.cfg", "@" + empty + "\n");
    EXPECT_THROW(opt->read_config_file(at), ECompilerAbortSilent);
    EXPECT_TRUE(was_shown("nested response files are not supported"));
}

TEST_F(Options, ConfigNestingLimits) {
    // X is not defined, so the inner conditionals lie in skipped text and must still be counted.
    // The define after the last #ENDIF takes effect only if the levels balance again. With n = 2
    // the text is two #IFDEF lines, two #ENDIF lines and -dDONE.
    auto nested_ifdefs = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "#IFDEF X\n";
        for (int i = 0; i < n; ++i)
            s += "#ENDIF\n";
        return s + "-dDONE\n";
    };
    // Sixteen open conditionals is the highest number accepted; the first case below uses
    // seventeen.
    opt->read_config_file(file("sixteen.cfg", nested_ifdefs(16)));
    EXPECT_TRUE(defined("DONE"));

    struct Case {
        std::string content;
        const char* text;
    };
    for (const Case& c :
         {Case{nested_ifdefs(17), "too many IF(N)DEFs"}, Case{"#ENDIF\n", "too many ENDIFs"},
          Case{"#IFDEF X\n-dY\n", "open conditional at the end of the file"}}) {
        // A fresh interpreter per case matters, because an abort leaves the reader in the middle
        // of a file.
        restart();
        const std::string f = file("limit.cfg", c.content);
        EXPECT_TRUE(aborts([&] { opt->read_config_file(f); })) << c.text;
        EXPECT_TRUE(was_shown(c.text)) << c.text;
    }

    // A file that includes itself stops at the seventeenth level.
    restart();
    const std::string self = dir_.string() + "/self.cfg";
    file("self.cfg", "-dSELF\n#INCLUDE " + self + "\n");
    EXPECT_TRUE(aborts([&] { opt->read_config_file(self); }));
    EXPECT_TRUE(was_shown("Too many config files nested"));
    // The abort does not wind the level back: it stands at 17, one above the last level that was
    // accepted. The restart below replaces the interpreter and with it this counter.
    EXPECT_EQ(opt->config_level, 17);

    restart();
    EXPECT_TRUE(aborts([&] { opt->read_config_file(dir_.string() + "/missing.cfg"); }));
    EXPECT_TRUE(was_shown("Unable to open file " + dir_.string() + "/missing.cfg"));
    restart();
    // A directory gets its own message, distinct from the one for a file that cannot be opened.
    EXPECT_TRUE(aborts([&] { opt->read_config_file(dir_.string()); }));
    EXPECT_TRUE(was_shown("Config file " + dir_.string() + " is a directory"));
}

TEST_F(Options, ConfigFileSearch) {
    const std::string cfgdir = subdir("cfgdir");
    file("cfgdir/found.cfg", "-dX\n");
    std::string found;
    ::setenv("KQC_CONFIG_PATH", cfgdir.c_str(), 1);
    EXPECT_TRUE(find_config_file("found.cfg", found));
    EXPECT_EQ(found, cfgdir + "found.cfg");
    EXPECT_TRUE(was_shown("Configfile search: " + cfgdir + "found.cfg"));
    // A failed search still writes to the result: it holds the bare name without a directory,
    // replacing the path found before.
    EXPECT_FALSE(find_config_file("absent.cfg", found));
    EXPECT_EQ(found, "absent.cfg");
    ::unsetenv("KQC_CONFIG_PATH");
}

TEST(OptionsConfigText, IdentifiersAndSeparators) {
    // The reader takes its word off the front of the string and returns it in upper case. A
    // hyphen, an underscore and a digit belong to the word; the space ends it and stays in the
    // rest.
    std::string s = "if-def_2 rest";
    EXPECT_EQ(config_read_identifier(s), "IF-DEF_2");
    EXPECT_EQ(s, " rest");
    // Spaces, commas and tabs are cut from both ends but kept between words. A text made of
    // separators alone becomes empty.
    EXPECT_EQ(config_trim_separators(" ,\t-O2 x,\t, "), "-O2 x");
    EXPECT_EQ(config_trim_separators(", ,"), "");
}

TEST(OptionsSwitchOff, SignAfterTheLetter) {
    struct Case {
        const char* more;
        std::size_t p;
        bool off;
        const char* left;
    };
    // The number is the place just after the letter, where a sign may stand. A sign found there is
    // removed from the text: "r-i" at 1 gives true and leaves "ri". A plus is removed as well but
    // gives false. Without a sign the text is unchanged, and a place beyond the end, such as 5 in
    // "r", is allowed.
    for (const Case& c :
         {Case{"-", 0, true, ""}, Case{"+", 0, false, ""}, Case{"r-i", 1, true, "ri"},
          Case{"ri", 1, false, "ri"}, Case{"r", 5, false, "r"}}) {
        std::string more = c.more;
        EXPECT_EQ(TOption::switch_off(more, c.p), c.off) << c.more;
        EXPECT_EQ(more, c.left) << c.more;
    }
}

// ---------------------------------------------------------------------------------------------
// Whole option processing over a command string

TEST_F(Options, ProcessAllOptionsOrdersThePasses) {
    const std::string src = file("prog.pas", "begin end.\n");
    const std::string units = subdir("cmdunits");
    const std::string cfgunits = subdir("cfgunits");
    // The condition asks for the target's symbol, so SAW_WINCE tells whether the target was
    // already switched when this file was read.
    const std::string cfg = file("run.cfg", "#IFDEF WINCE\n-dSAW_WINCE\n#ENDIF\n"
                                            "-Cr\n-Fu" +
                                                cfgunits + "\n");
    const std::string at = file("more.opt", "-Twince\n");
    // The bracketed name selects the configuration file. The target change is hidden in the option
    // file, -Cr- contradicts the -Cr of the configuration file, and the source is given without
    // its extension.
    process_all_options("[" + cfg + "] -Cr- -Fu" + units + " @" + at + " " + dir_.string() +
                        "/prog");
    EXPECT_EQ(option_object, nullptr);
    EXPECT_EQ(config_file_name, cfg);
    EXPECT_TRUE(config_file_found);
    // The option file is read in the second pass, after the configuration file.
    EXPECT_EQ(target_info.system, system_arm_wince);
    EXPECT_FALSE(defined("SAW_WINCE"));
    // The command line is interpreted after the configuration file, so its -Cr- wins.
    EXPECT_FALSE(local().contains(cs_check_range));
    EXPECT_EQ(input_file_path, dir_.string() + "/");
    EXPECT_EQ(input_file_name, "prog.pas");
    // A fatal check, because the iterator below is read three times.
    ASSERT_GE(unit_search_path->count(), 3);
    auto it = unit_search_path->begin();
    // The expected order is the source's own directory, then the command line's units, then those
    // of the configuration file, although the file was read before the command line.
    EXPECT_EQ(*it++, dir_.string() + "/");
    EXPECT_EQ(*it++, units);
    EXPECT_EQ(*it, cfgunits);
    EXPECT_EQ(object_search_path->count(), unit_search_path->count());
    for (const char* s :
         {"ZVK", "CPUARM", "CPUARMV3", "ENDIAN_LITTLE", "ZVK_LINK_STATIC", "WINCE",
          "ZVK_CROSSCOMPILING", "ZVK_HAS_FEATURE_HEAP", "ZVK_HAS_FEATURE_STACKCHECK"})
        EXPECT_TRUE(defined(s)) << s;
    EXPECT_FALSE(defined("LINUX"));
    EXPECT_EQ(lookup_macro("ZVK_VERSION")->text, "2");
    // Only a target of the first pass makes Windows CE programs GUI programs.
    EXPECT_EQ(app_type, app_cui);
    EXPECT_TRUE(module().contains(cs_fp_emulation));
    EXPECT_FALSE(defined("ZVK_DOUBLE_HILO_SWAPPED"));
    // Windows CE links in-process.
    EXPECT_FALSE(global().contains(cs_link_extern));

    // A -T of the first pass is in force while the configuration file is read.
    restart();
    // Same configuration file, but -T now stands directly on the command line, where the first
    // pass sees it.
    process_all_options("[" + cfg + "] -Twince " + src);
    EXPECT_TRUE(defined("SAW_WINCE"));
    EXPECT_EQ(app_type, app_gui);
}

// Only Windows CE has an internal linker: it links in-process unless -Xe or script mode (-s)
// asks for the external linker.
TEST_F(Options, LinkerChoice) {
    const std::string src = file("prog.pas", "begin end.\n");
    for (const auto& [options, external] :
         std::vector<std::pair<std::string, bool>>{{"-Twince", false},
                                                   {"-Twince -Xe", true},
                                                   {"-Twince -s", true},
                                                   {"-Tlinux", true}}) {
        // Adds the option set to a failure report, since the loop runs the same check for all of
        // them.
        SCOPED_TRACE(options);
        restart();
        process_all_options(options + " " + src);
        EXPECT_EQ(global().contains(cs_link_extern), external);
    }
}

TEST_F(Options, FloatingPointModelSymbolFromTheFirstPassOn) {
    // The first pass only notes the model; the switch itself waits for the second pass.
    struct Case {
        // An empty second entry means that the row has a single option; passing the empty text to
        // the interpreter changes nothing and is no error.
        const char* options[2];
        bool soft;
    };
    // An e counts as a switch letter unless it belongs to a value: in -Cfe it is part of the value
    // of f, and in -Cs8192e it follows the number. A later sign takes the model back, as -Coe-
    // does after -Ce. In -Cre+ the plus leaves it on.
    for (const Case& c : {Case{{"-Ce", ""}, true}, Case{{"-Cre+", ""}, true},
                          Case{{"-Ce-", ""}, false}, Case{{"-Ce", "-Coe-"}, false},
                          Case{{"-Cfe", ""}, false}, Case{{"-Cs8192e", ""}, false},
                          Case{{"-Cor", ""}, false}}) {
        restart();
        opt->first_pass = true;
        for (const char* o : c.options)
            opt->handle_option(o, true);
        EXPECT_EQ(defined("FPUSOFT"), c.soft) << c.options[0] << c.options[1];
        EXPECT_FALSE(module().contains(cs_fp_emulation)) << c.options[0];
        EXPECT_EQ(error_count(), 0) << c.options[0];
    }

    // The configuration file sees it; after all options it tells the model in force.
    const std::string src = file("prog.pas", "begin end.\n");
    const std::string cfg = file("fpu.cfg", "#IFDEF FPUSOFT\n-dSAW_SOFT\n#ENDIF\n");
    const std::string cfg_on = file("on.cfg", "-Ce\n");
    struct Run {
        std::string options;
        bool seen_by_config, soft;
    };
    // The two results can differ. A -Ce inside the configuration file or a Windows CE target
    // settles the model after the point at which the first pass fixed the symbol, so the final
    // symbol is on although SAW_SOFT is missing. With -Ce -Ce- the later option wins before the
    // file is read.
    for (const Run& r :
         {Run{"[" + cfg + "] -Ce", true, true}, Run{"[" + cfg + "]", false, false},
          Run{"[" + cfg + "] -Ce -Ce-", false, false}, Run{"[" + cfg_on + "]", false, true},
          Run{"[" + cfg + "] -Twince", false, true}}) {
        restart();
        process_all_options(r.options + " " + src);
        EXPECT_EQ(defined("SAW_SOFT"), r.seen_by_config) << r.options;
        EXPECT_EQ(defined("FPUSOFT"), r.soft) << r.options;
        EXPECT_EQ(module().contains(cs_fp_emulation), r.soft) << r.options;
    }
}

TEST_F(Options, ProcessAllOptionsDerivedSettings) {
    const std::string src = file("prog.pas", "begin end.\n");
    // The empty brackets name no configuration file. An alignment given by -Oa is kept, -Os lowers
    // the loop and jump alignment to 1, and the value nobody gave comes from the target.
    process_all_options("[] -Os -OaPROC=8 " + src);
    EXPECT_EQ(initial_settings.alignment.proc_align, 8);
    EXPECT_EQ(initial_settings.alignment.loop_align, 1);
    EXPECT_EQ(initial_settings.alignment.jump_align, 1);
    EXPECT_EQ(initial_settings.alignment.var_align_max, target_info.alignment.var_align_max);
    EXPECT_TRUE(defined("ZVK_DOUBLE_HILO_SWAPPED"));

    restart();
    // Debug information and stripping contradict each other, and -g wins: the strip switch is off
    // after the run.
    process_all_options("[] -g -Xs " + src);
    EXPECT_FALSE(global().contains(cs_link_strip));

    // A name without extension takes .pp, then .pas; with neither it stays as written.
    restart();
    process_all_options("[] " + dir_.string() + "/prog");
    EXPECT_EQ(input_file_name, "prog.pas");
    // prog.pas still exists from the start of the test, so the next run has both files to choose
    // from.
    file("prog.pp", "");
    restart();
    process_all_options("[] " + dir_.string() + "/prog");
    EXPECT_EQ(input_file_name, "prog.pp");
    restart();
    process_all_options("[] " + dir_.string() + "/other");
    EXPECT_EQ(input_file_name, "other");
}

TEST_F(Options, ProcessAllOptionsEnvironmentUnitPathUnlessN) {
    const std::string src = file("prog.pas", "");
    const std::string envunits = subdir("envunits");
    ::setenv("LINUXUNITS", envunits.c_str(), 1);
    // Looks through the unit path of the latest run for the directory taken from the environment
    // variable.
    auto listed = [&] {
        for (const std::string& d : *unit_search_path)
            if (d == envunits) return true;
        return false;
    };
    process_all_options("[] " + src);
    EXPECT_TRUE(listed());
    restart();
    // The variable is still set, so the two runs differ just in the -n.
    process_all_options("[] -n " + src);
    EXPECT_FALSE(listed());
    ::unsetenv("LINUXUNITS");
}

TEST_F(Options, ProcessAllOptionsStops) {
    const std::string src = file("prog.pas", "");
    // Errors of the passes stop after the second pass, which still runs to its end.
    EXPECT_THROW(process_all_options("[] -Fcnosuch -dLATE " + src), ECompilerAbortSilent);
    // Shows that the options after the faulty one were still interpreted before the stop came.
    EXPECT_TRUE(defined("LATE"));
    // The global interpreter must also be released when the run is left by an exception. The
    // checks after the next two stops repeat this for an illegal option and for a missing source.
    EXPECT_EQ(option_object, nullptr);

    restart();
    EXPECT_THROW(process_all_options("[] -Cz " + src), ECompilerAbortSilent);
    EXPECT_EQ(option_object, nullptr);

    restart();
    // A missing source file is a fatal message and raises ECompilerAbort, not the silent stop that
    // follows errors in options.
    EXPECT_THROW(process_all_options("[] -dX"), ECompilerAbort);
    EXPECT_TRUE(was_shown("No source file name in command line"));
    EXPECT_EQ(option_object, nullptr);

    restart();
    // The directory is never created. The path is checked after the options were interpreted, and
    // the message repeats it with its final slash.
    const std::string missing = dir_.string() + "/nowhere/";
    EXPECT_THROW(process_all_options("[] -FE" + missing + " " + src), ECompilerAbortSilent);
    EXPECT_TRUE(was_shown("Path \"" + missing + "\" does not exist"));

    restart();
    // The answer to -i goes to standard output, not through the diagnostics. TP and TO are two
    // requests in one option, answered in order with a space between them, and the run then ends
    // with the silent stop although nothing was wrong.
    testing::internal::CaptureStdout();
    EXPECT_THROW(process_all_options("[] -iTPTO " + src), ECompilerAbortSilent);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "arm linux\n");
}

} // namespace
} // namespace kqc
