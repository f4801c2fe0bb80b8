// Tests of the named directives, family by family, checked in the settings, globals and module
// fields they change and in the messages they give.
#include "parser/scandir.h"

#include "parser/modes.h"
#include "symbols/kqu.h"
#include "tests/unit/parser/directive_scan.h"

namespace kqc {
namespace {

using test::DirectiveScan;

// Feeds short sources with directives to the scanner and checks what they leave behind in
// current_settings, in globals such as stack_size, in the lists of current_module and in the
// messages. A scan() begins with the values of initial_settings and an empty message list, so a
// test prepares initial_settings first and looks at the results before it scans again.
// expect_lines() takes pairs of a source and a part of the message it must give. Plain globals
// such as heap_size keep their values from one scan to the next, so tests that depend on them set
// or clear them.
class NamedDirectives : public DirectiveScan {};

TEST_F(NamedDirectives, EveryNameIsRegisteredWithItsScope) {
    // Adding or removing a directive breaks the build here until the number is changed, a reminder
    // to look at the scope rule below as well.
    static_assert(named_directive_count == 97);
    for (std::string_view n : named_directive_names) {
        std::string name(n);
        // These four names must be found in the mac table and be absent from the turbo table; the
        // other 93 must be in both. A new name for MacPas mode alone has to be added to this
        // condition.
        bool mac_only = name == "ERRORC" || name == "LIBEXPORT" || name == "POP" || name == "PUSH";
        EXPECT_NE(mac_directives->find(name), nullptr) << name;
        EXPECT_EQ(turbo_directives->find(name) != nullptr, !mac_only) << name;
    }
}

TEST_F(NamedDirectives, LongFormsOfLetterSwitches) {
    struct Case {
        const char* source;
        tlocalswitch sw;
        bool on;
    };
    // The state may follow a blank or a tab as ON or OFF, or stand directly behind the name as +
    // or -. Each row asks for one switch, in the state the directive names.
    for (const Case& c :
         {Case{"{$IOCHECKS OFF} x", cs_check_io, false},
          Case{"{$RANGECHECKS ON} x", cs_check_range, true},
          Case{"{$RANGECHECKS\tOFF} x", cs_check_range, false},
          Case{"{$OVERFLOWCHECKS+} x", cs_check_overflow, true},
          Case{"{$BOOLEVAL ON} x", cs_full_boolean_eval, true},
          Case{"{$ASSERTIONS ON} x", cs_do_assertion, true},
          Case{"{$LONGSTRINGS ON} x", cs_ansistrings, true},
          Case{"{$TYPEINFO ON} x", cs_generate_rtti, true},
          Case{"{$STACKFRAMES ON} x", cs_generate_stackframes, true},
          Case{"{$TYPEDADDRESS ON} x", cs_typed_addresses, true},
          Case{"{$VARSTRINGCHECKS ON} x", cs_strict_var_strings, true},
          Case{"{$WRITEABLECONST ON} x", cs_typed_const_writable, true},
          Case{"{$OBJECTCHECKS ON} x", cs_check_object, true},
          Case{"{$INLINE OFF} x", cs_do_inline, false}, Case{"{$MMX ON} x", cs_mmx, true},
          Case{"{$SATURATION ON} x", cs_mmx_saturation, true},
          Case{"{$SAVEFPUEXCEPTIONS ON} x", cs_fpu_fwait, true},
          Case{"{$BITPACKING ON} x", cs_bitpacking, true},
          Case{"{$CHECKPOINTER ON} x", cs_checkpointer, true}}) {
        scan(c.source);
        EXPECT_EQ(current_settings.local_switches.contains(c.sw), c.on) << c.source;
    }
    // These two long forms stand for L and Y. The warning names the letter, not the word in the
    // source, which shows that the long form is handed on to its letter.
    scan("{$LOCALSYMBOLS ON}{$REFERENCEINFO OFF}");
    EXPECT_TRUE(shown("Warning: Unsupported switch \"$L\"")) << all_lines();
    EXPECT_TRUE(shown("Warning: Unsupported switch \"$Y\"")) << all_lines();
    // A long form is its letter: the heading rule of D and the mac table's J hold for it too.
    scan("x {$DEBUGINFO OFF}", "t.pas", true);
    EXPECT_TRUE(shown("Warning: Misplaced global compiler switch")) << all_lines();
    set_compile_mode_by_name("MACPAS", true);
    // Off from the start, so if this switch is on after the scan, the directive must have set it.
    // In MacPas mode the letter J, and with it WRITEABLECONST, turns on cs_external_var instead.
    initial_settings.local_switches.exclude(cs_typed_const_writable);
    scan("{$WRITEABLECONST ON} x");
    EXPECT_TRUE(current_settings.local_switches.contains(cs_external_var));
    EXPECT_FALSE(current_settings.local_switches.contains(cs_typed_const_writable));
}

TEST_F(NamedDirectives, SwitchStateErrors) {
    // A missing state is an error, not a silent ON. CHECKPOINTER has a message of its own because
    // it also takes DEFAULT or *.
    scan("{$IOCHECKS}");
    EXPECT_TRUE(shown("Error: Wrong switch toggle, use ON/OFF or +/-")) << all_lines();
    scan("{$CHECKPOINTER MAYBE}");
    EXPECT_TRUE(shown("Error: Wrong switch toggle, use ON/OFF/DEFAULT or +/-/*")) << all_lines();
}

TEST_F(NamedDirectives, CheckPointerDefaultTakesTheInitialValue) {
    initial_settings.local_switches.include(cs_checkpointer);
    // OFF comes first so that DEFAULT has something to undo: the switch is on initially, off at x
    // and on again at y. A DEFAULT that did nothing would leave it off.
    scan("{$CHECKPOINTER OFF} x {$CHECKPOINTER DEFAULT} y");
    EXPECT_TRUE(current_settings.local_switches.contains(cs_checkpointer));
}

TEST_F(NamedDirectives, ModuleSwitchesApplyAnywhere) {
    // All six directives stand behind the token x, where a global switch such as DEBUGINFO would
    // be reported as misplaced. Module switches must take effect there without that warning.
    scan("x {$GOTO ON}{$MACRO ON}{$SMARTLINK ON}{$STATIC ON}{$COPERATORS ON}"
         "{$IMPLICITEXCEPTIONS ON}",
         "t.pas", true);
    for (tmoduleswitch sw : {cs_support_goto, cs_support_macro, cs_create_smart, cs_static_keyword,
                             cs_support_c_operators, cs_implicit_exceptions})
        EXPECT_TRUE(current_settings.module_switches.contains(sw)) << int(sw);
    EXPECT_FALSE(shown("Misplaced"));
}

TEST_F(NamedDirectives, ProfileDefinesItsSymbol) {
    scan("{$PROFILE ON}");
    ASSERT_NE(lookup_macro("ZVK_PROFILE"), nullptr);
    EXPECT_TRUE(lookup_macro("ZVK_PROFILE")->defined);
    scan("{$PROFILE OFF}");
    // After OFF the macro may be gone from the table or still be there marked as undefined; both
    // count as not defined, so the pointer is tested first.
    EXPECT_FALSE(lookup_macro("ZVK_PROFILE") && lookup_macro("ZVK_PROFILE")->defined);
}

TEST_F(NamedDirectives, PicIsIgnoredOnWindowsTargets) {
    scan("{$PIC ON}");
    EXPECT_TRUE(current_settings.module_switches.contains(cs_create_pic));
    select_target(system_arm_wince);
    scan("{$PIC ON}");
    // The scan started again from the initial settings, so the ON of the first scan is not what is
    // tested here: on this target the directive must leave the switch off and give a warning.
    EXPECT_FALSE(current_settings.module_switches.contains(cs_create_pic));
    EXPECT_TRUE(shown("Warning: PIC directive ignored")) << all_lines();
}

TEST_F(NamedDirectives, VerbosityDirectives) {
    scan("{$HINTS OFF}{$NOTES OFF}{$WARNINGS OFF}");
    // Each directive clears its own bit of the verbosity mask, so none of the three may remain.
    EXPECT_EQ(status.verbosity & (level_hint | level_note | level_warning), 0);
    scan("{$WARNINGS ON}");
    EXPECT_NE(status.verbosity & level_warning, 0);
}

TEST_F(NamedDirectives, UserMessagesAtTheirLevelAndPosition) {
    // A message is placed at the $ of its directive, not at the brace: after two blanks the brace
    // is in column 3, so the error is at (2,4), and a directive at the start of the file gives
    // (1,2). MESSAGE without a level word gives a note, text in quotes loses them, and a word such
    // as FOO before quoted text is refused as an unknown level.
    expect_lines({{"x\n  {$ERROR broken here}", "t.pas(2,4) Error: User defined: broken here"},
                  {"{$WARNING careful}", "t.pas(1,2) Warning: User defined: careful"},
                  {"{$NOTE n}", "Note: User defined: n"},
                  {"{$HINT h}", "Hint: User defined: h"},
                  {"{$INFO i}", "User defined: i"},
                  {"{$MESSAGE 'hello'}", "Note: User defined: hello"},
                  {"{$MESSAGE ERROR 'x'}", "Error: User defined: x"},
                  {"{$MESSAGE WARN plain words}", "Warning: User defined: plain words"},
                  {"{$MESSAGE HINT 'h'}", "Hint: User defined: h"},
                  {"{$MESSAGE FOO 'x'}", "Warning: Illegal compiler directive \"FOO\""}});
}

TEST_F(NamedDirectives, FatalAndStopEndTheCompilation) {
    // The INFO behind each directive would show its text if scanning went on, so its absence
    // proves that the scan ended at the fatal message.
    for (const char* source : {"{$FATAL done} {$INFO after}", "{$STOP done} {$INFO after}",
                               "{$MESSAGE FATAL 'done'} {$INFO after}"}) {
        scan(source);
        EXPECT_TRUE(aborted_) << source;
        EXPECT_TRUE(shown("Fatal: User defined: done")) << all_lines();
        EXPECT_FALSE(shown("after"));
    }
}

TEST_F(NamedDirectives, RecordEnumAndSetPacking) {
    struct Case {
        const char* source;
        int8_t record, enums, sets;
    };
    // Each row lists all three packing values, so a directive that also changed a neighbouring one
    // would fail. PACKRECORDS C is stored as -1 and DEFAULT as 0, while ALIGN ON means 4 and ALIGN
    // OFF means 1.
    for (const Case& c :
         {Case{"{$PACKRECORDS C}", -1, 4, 0}, Case{"{$PACKRECORDS 16}", 16, 4, 0},
          Case{"{$PACKRECORDS DEFAULT}", 0, 4, 0}, Case{"{$A2}", 2, 4, 0}, Case{"{$A8}", 8, 4, 0},
          Case{"{$ALIGN 32}", 32, 4, 0}, Case{"{$ALIGN ON}", 4, 4, 0},
          Case{"{$ALIGN OFF}", 1, 4, 0}, Case{"{$PACKENUM 1}", 0, 1, 0},
          Case{"{$MINENUMSIZE 2}", 0, 2, 0}, Case{"{$Z1}", 0, 1, 0},
          Case{"{$PACKENUM NORMAL}", 0, 4, 0}, Case{"{$PACKSET 2}", 0, 4, 2},
          Case{"{$PACKSET 8}", 0, 4, 8}, Case{"{$PACKSET FIXED}", 0, 4, 0}}) {
        // Set again for every row, because the two values a directive does not touch are expected
        // to be exactly these: 0, 4 and 0.
        initial_settings.record_packing = 0;
        initial_settings.enum_packing = 4;
        initial_settings.set_packing = 0;
        scan(c.source);
        EXPECT_EQ(current_settings.record_packing, c.record) << c.source;
        EXPECT_EQ(current_settings.enum_packing, c.enums) << c.source;
        EXPECT_EQ(current_settings.set_packing, c.sets) << c.source;
        EXPECT_FALSE(shown("Error")) << c.source << "\n" << all_lines();
    }
}

TEST_F(NamedDirectives, BadPackingValues) {
    // The limits differ by directive: ALIGN takes 32 but not 64, PACKSET takes 8 but not 16, and 3
    // is refused by both PACKRECORDS and PACKSET. MAC68K is an error here because the mode is not
    // MacPas; the next test has it accepted.
    expect_lines({{"{$PACKRECORDS 3}", "Error: Illegal record alignment specifier \"3\""},
                  {"{$ALIGN 64}", "Error: Illegal record alignment specifier \"64\""},
                  {"{$ALIGN MAC68K}", "Error: Illegal record alignment specifier \"MAC68K\""},
                  {"{$PACKENUM 8}", "Error: Illegal enum minimum-size specifier \"8\""},
                  {"{$PACKSET 16}", "Error: Illegal set packing value"},
                  {"{$PACKSET 3}", "Error: Illegal set packing value"}});
}

TEST_F(NamedDirectives, MacAlignmentWords) {
    set_compile_mode_by_name("MACPAS", true);
    // The words stand for numbers: MAC68K packs records to 2 and POWER to 4, and RESET goes back
    // to 0.
    scan("{$ALIGN MAC68K}");
    EXPECT_EQ(current_settings.record_packing, 2);
    scan("{$ALIGN POWER}");
    EXPECT_EQ(current_settings.record_packing, 4);
    scan("{$ALIGN RESET}");
    EXPECT_EQ(current_settings.record_packing, 0);
}

TEST_F(NamedDirectives, SearchPathsInTheHeadingOnly) {
    // The directories must exist, since the comparison below asks the file system whether two
    // paths are the same directory.
    std::filesystem::create_directories(dir_ / "inc");
    std::filesystem::create_directories(dir_ / "units");
    // Compares directories by identity and not by spelling, so a trailing separator or a relative
    // form still matches. A list that was not created holds nothing, and the error code keeps an
    // entry that cannot be examined from throwing.
    auto holds = [](const std::unique_ptr<TSearchPathList>& list,
                    const std::filesystem::path& dir) {
        std::error_code ec;
        if (list)
            for (const std::string& d : *list)
                if (std::filesystem::equivalent(d, dir, ec)) return true;
        return false;
    };
    // UNITPATH takes relative entries from the source's directory, not the current one.
    scan("{$INCLUDEPATH " + (dir_ / "inc").string() + "}{$UNITPATH units}");
    EXPECT_TRUE(holds(current_module->local_include_search_path, dir_ / "inc"));
    EXPECT_TRUE(holds(current_module->local_unit_search_path, dir_ / "units"));
    // Here the directive follows a token, so it must give the warning and also leave the object
    // path unchanged.
    scan("x {$OBJECTPATH " + (dir_ / "inc").string() + "}", "t.pas", true);
    EXPECT_TRUE(shown("Warning: Misplaced global compiler switch")) << all_lines();
    EXPECT_FALSE(holds(current_module->local_object_search_path, dir_ / "inc"));
}

TEST_F(NamedDirectives, LinkFilesAndLibraries) {
    // Object files get the target's extension in place of their own, and quotes allow a blank in
    // the name. A library is shared unless its name ends in .a or the word static follows.
    scan("{$LINK foo.obj}{$L 'bar baz.o'}{$LINKLIB c}{$LINKLIB libx.a}{$LINKLIB m, static}"
         "{$LINKLIB 'q', shared}{$LINKLIB \"dq.so\"}{$LINKLIB ''}");
    tmodule& m = *current_module;
    EXPECT_TRUE(m.link_other_objects.contains("foo" + target_info.obj_ext)) << target_info.obj_ext;
    EXPECT_TRUE(m.link_other_objects.contains("bar baz" + target_info.obj_ext));
    EXPECT_TRUE(m.link_other_shared_libs.contains("c"));
    EXPECT_TRUE(m.link_other_static_libs.contains("libx.a"));
    EXPECT_TRUE(m.link_other_static_libs.contains("m"));
    EXPECT_TRUE(m.link_other_shared_libs.contains("q"));
    EXPECT_TRUE(m.link_other_shared_libs.contains("dq.so"));
    // Five of the six LINKLIB directives name a library; the empty name must add nothing to either
    // list.
    EXPECT_EQ(m.link_other_shared_libs.count() + m.link_other_static_libs.count(), 5);
    // An unknown link mode is an error, but the library is still added, as a shared one.
    scan("{$LINKLIB z, dynamic}");
    EXPECT_TRUE(shown("Error: Wrong link mode specified: \"DYNAMIC\"")) << all_lines();
    EXPECT_TRUE(current_module->link_other_shared_libs.contains("z"));
}

TEST_F(NamedDirectives, ResourceFiles) {
    select_target(system_arm_wince);
    // The * stands for the name of the source file, so myunit.pas gives myunit.res; a name without
    // an extension gets the target's resource extension.
    scan("{$R *.res}{$RESOURCE extra}", "myunit.pas");
    tmodule& m = *current_module;
    EXPECT_NE(m.resource_files.find("myunit.res"), nullptr) << all_lines();
    EXPECT_NE(m.resource_files.find("extra" + target_info.res_ext), nullptr);
    EXPECT_NE(m.flags & static_cast<int32_t>(modflag_resource_files), 0);
    select_target(system_arm_linux);
    // The error is expected only if the target has no resource compiler, so the check depends on
    // the target's own record.
    if (target_info.res_compiler == res_none) {
        scan("{$R x.res}");
        EXPECT_TRUE(shown("Error: Resource files are not supported for this target"));
    }
}

TEST_F(NamedDirectives, TargetOptionWarningsOnLinux) {
    expect_lines(
        {{"{$APPTYPE GUI}", "Warning: APPTYPE is not supported by the target OS"},
         {"{$DESCRIPTION my program}", "Warning: DESCRIPTION is not supported by the target OS"},
         {"{$VERSION 1.2}", "Note: VERSION is not supported by target OS"},
         {"{$IMAGEBASE $10000}", "Warning: IMAGEBASE is not supported by the target OS"},
         {"{$SETPEFLAGS 1}", "Warning: SETPEFLAGS is not supported by the target OS"},
         {"{$MINSTACKSIZE 100}", "Warning: MINSTACKSIZE is not supported by the target OS"},
         {"{$MAXSTACKSIZE 100}", "Warning: MAXSTACKSIZE is not supported by the target OS"},
         {"{$SCREENNAME s}", "Warning: Screenname only supported for target netware"},
         {"{$THREADNAME t}", "Warning: Threadname only supported for target netware"},
         {"{$COPYRIGHT c}", "Warning: Copyright only supported for target netware"},
         {"{$APPID ABCD}", "Warning: APPID is only supported for PalmOS"},
         {"{$APPNAME a name}", "Warning: APPNAME is only supported for PalmOS"}});
    // The values are taken all the same.
    EXPECT_EQ(copyright_text, "c");
    EXPECT_EQ(max_stack_size, 100u);
    EXPECT_TRUE(max_stack_size_set);
    scan("{$IMAGEBASE $10000}");
    EXPECT_EQ(image_base_directive, 0x10000u);
    // With text behind it, D is not the debug switch but sets the program description.
    scan("{$D my text}");
    EXPECT_EQ(description, "my text");
    EXPECT_TRUE(description_set);
    set_compile_mode_by_name("DELPHI", true);
    // The same directive gave a warning in the first row above; Delphi mode lowers it to a note.
    scan("{$APPTYPE GUI}");
    EXPECT_TRUE(shown("Note: APPTYPE is not supported by the target OS")) << all_lines();
}

TEST_F(NamedDirectives, AppTypeOnWindowsCeAndDs) {
    select_target(system_arm_wince);
    scan("{$APPTYPE GUI}");
    EXPECT_EQ(app_type, app_gui);
    // A known type can still be wrong for the target: ARM9 gives a warning on Windows CE, while
    // ARM7 is accepted on the DS below.
    scan("{$APPTYPE ARM9}");
    EXPECT_TRUE(shown("Warning: Unsupported application type: \"ARM9\"")) << all_lines();
    select_target(system_arm_nds);
    scan("{$APPTYPE ARM7}");
    EXPECT_EQ(app_type, app_arm7);
}

TEST_F(NamedDirectives, PalmOsDatabaseNameAndCreatorId) {
    select_target(system_arm_palmos);
    // Blanks around the application name are dropped but those inside it stay, and the creator id
    // keeps its upper and lower case.
    scan("{$APPNAME  My Palm App }{$APPID Kq01}");
    EXPECT_EQ(palmos_application_name, "My Palm App");
    EXPECT_EQ(palmos_application_id, "Kq01");
    EXPECT_FALSE(shown("only supported for PalmOS")) << all_lines();
}

// No registered target is in the description group, so the record's system is set by hand.
TEST_F(NamedDirectives, VersionNumbers) {
    struct Case {
        tsystem system;
        const char* source;
        const char* version; ///< the version string afterwards
        const char* line;    ///< a message part, or ""
    };
    // The same 1.2.3 becomes "1.2" on Win32 and "1,2,3" on Netware, the one system here that shows
    // the third part. 70000 is refused although it is a number, so a part has an upper limit below
    // that value.
    for (const Case& c : {Case{system_i386_Win32, "{$VERSION 3}", "3", ""},
                          Case{system_i386_Win32, "{$VERSION 1.25}", "1.25", ""},
                          Case{system_i386_Win32, "{$VERSION 1.2.3}", "1.2", ""},
                          Case{system_i386_Netware, "{$VERSION 1.2.3}", "1,2,3", ""},
                          Case{system_i386_Win32, "{$VERSION 70000}", "",
                               "Warning: Wrong format for VERSION directive \"70000\""},
                          Case{system_i386_Win32, "{$VERSION 1.x}", "",
                               "Warning: Wrong format for VERSION directive"}}) {
        // Cleared for each row, so a refused version is seen as an empty string and not as the
        // text of the row before.
        dll_version_string.clear();
        target_info.system = c.system;
        scan(c.source);
        EXPECT_EQ(dll_version_string, c.version) << c.source;
        if (*c.line) {
            EXPECT_TRUE(shown(c.line)) << c.source << "\n" << all_lines();
        } else {
            EXPECT_FALSE(shown("Wrong format")) << c.source << "\n" << all_lines();
        }
    }
    // The numbers still come from the Netware row: the refused 70000 and 1.x after it must not
    // change them, not even by the valid 1 before the x.
    EXPECT_EQ(dll_major_version, 1);
    EXPECT_EQ(dll_minor_version, 2);
    EXPECT_EQ(dll_revision, 3);
    // The loop wrote into the shared target record, so it has to be set up again for the tests
    // that follow.
    select_default_target();
}

TEST_F(NamedDirectives, MemorySizesAbove1024) {
    stack_size = 5000;
    heap_size = 6000;
    // 512 is too small and is ignored, so the stack keeps its 5000.
    scan("{$M 512}");
    EXPECT_EQ(stack_size, 5000);
    scan("{$MEMORY 20000, 30000}");
    EXPECT_EQ(stack_size, 20000);
    EXPECT_EQ(heap_size, 30000);
    // The two sizes are judged separately: 40000 is taken for the stack, while 100 is too small
    // and the heap keeps the 30000 of the previous scan.
    scan("{$M 40000,100}");
    EXPECT_EQ(stack_size, 40000);
    EXPECT_EQ(heap_size, 30000);
}

TEST_F(NamedDirectives, CodeGenerationSettings) {
    scan("{$CALLING cdecl}{$INTERFACES CORBA}{$MAXFPUREGISTERS 3}{$FPUTYPE soft}"
         "{$OPTIMIZATION OFF}{$CODEALIGN PROC=16}");
    EXPECT_EQ(current_settings.default_calling, pocall_cdecl);
    EXPECT_EQ(current_settings.interface_type, it_interfacecorba);
    EXPECT_EQ(current_settings.max_fpu_registers, 3);
    EXPECT_EQ(current_settings.fpu_type, fpu_soft);
    EXPECT_TRUE(current_settings.optimizer_switches.empty());
    EXPECT_EQ(current_settings.alignment.proc_align, 16);
    EXPECT_FALSE(shown("Error")) << all_lines();
    // DEFAULT does not mean the same everywhere: for the FPU registers it stores -1, for the
    // interface type it copies the initial setting.
    scan("{$OPTIMIZATION REGVAR}{$MAXFPUREGISTERS DEFAULT}{$INTERFACES DEFAULT}");
    EXPECT_TRUE(current_settings.optimizer_switches.contains(cs_opt_regvar));
    EXPECT_EQ(current_settings.max_fpu_registers, -1);
    EXPECT_EQ(current_settings.interface_type, initial_settings.interface_type);
}

TEST_F(NamedDirectives, CodeGenerationErrors) {
    // A missing calling convention is an error, but an unknown one only a warning. Unknown words
    // are shown in upper case, however the source spells them.
    expect_lines({{"{$CALLING}", "Error: Procedure directive expected"},
                  {"{$CALLING nosuch}",
                   "Warning: Unknown procedure directive had to be ignored: \"NOSUCH\""},
                  {"{$INTERFACES FOO}",
                   "Error: Illegal interface type specified. Valids are COM, CORBA or DEFAULT."},
                  {"{$MAXFPUREGISTERS 9}", "Error: Illegal value for FPU register limit"},
                  {"{$FPUTYPE x87}", "Error: Illegal FPU type"},
                  {"{$OPTIMIZATION FASTEST}", "Error: Illegal optimization specified \"FASTEST\""},
                  {"{$ASMMODE nosuch}", "Error: Illegal assembler style specified \"NOSUCH\""},
                  {"{$CODEPAGE nosuchpage}", "Error: Unknown code page"},
                  {"{$WARN SOMETHING MAYBE}", "Error: Illegal state for $WARN directive"}});
    // The flag is global, so it is cleared right after the scan. Inside an asm statement the
    // directive gives this warning even though the style name is unknown.
    in_asm_statement = true;
    scan("{$ASMMODE nosuch}");
    in_asm_statement = false;
    EXPECT_TRUE(shown("Warning: ASM reader switch is not possible inside asm statement, \"NOSUCH\" "
                      "will be effective only for next"))
        << all_lines();
    initial_settings.asm_mode = asmmode_arm_gas;
    scan("{$ASMMODE DEFAULT}");
    EXPECT_EQ(current_settings.asm_mode, asmmode_arm_gas);
    // These directives are accepted without any message. For WARN the state alone decides:
    // SOMETHING with ON passes, while the same word with MAYBE was an error above.
    scan("{$WARN SOMETHING ON}{$EXTERNALSYM x}{$NODEFINE y}{$HPPEMIT 'z'}{$WEAKPACKAGEUNIT ON}");
    EXPECT_FALSE(shown("Error")) << all_lines();
    EXPECT_FALSE(shown("Warning")) << all_lines();
}

TEST_F(NamedDirectives, CodePageSelection) {
    // Both spellings must end up as the one stored name "utf8", so code that compares code page
    // names needs to know only that form.
    scan("{$CODEPAGE utf-8}");
    EXPECT_EQ(current_settings.source_codepage, "utf8");
    scan("{$CODEPAGE UTF8}");
    EXPECT_EQ(current_settings.source_codepage, "utf8");
}

TEST_F(NamedDirectives, ModeOncePerModule) {
    scan("{$MODE delphi}");
    EXPECT_TRUE(current_settings.mode_switches.contains(m_delphi));
    EXPECT_FALSE(current_module->mode_switch_allowed);
    // The first directive uses up the module's single mode change, so the second is refused even
    // though it names the same mode.
    scan("{$MODE OBJZVK}{$MODE OBJZVK}");
    EXPECT_TRUE(shown("Error: Mode switch \"OBJZVK\" not allowed here")) << all_lines();
    scan("{$MODE NOSUCH}");
    EXPECT_TRUE(shown("Warning: Illegal compiler switch \"NOSUCH\"")) << all_lines();
    // MacPas mode may be named again.
    scan("{$MODE MACPAS}{$MODE MACPAS}");
    EXPECT_FALSE(shown("not allowed")) << all_lines();
}

TEST_F(NamedDirectives, PushAndPopInMacPasMode) {
    set_compile_mode_by_name("MACPAS", true);
    // The stack is global, so it is emptied first; the count checks below rely on starting from
    // zero.
    settings_stack.count = 0;
    initial_settings.local_switches.exclude(cs_check_range);
    // {$R+} applies between PUSH and POP only, so at y the switch is off again, as it was before.
    scan("{$PUSH}{$R+} x {$POP} y");
    EXPECT_FALSE(current_settings.local_switches.contains(cs_check_range));
    EXPECT_EQ(settings_stack.count, 0);
    scan("{$POP}");
    EXPECT_TRUE(shown("Error: A POP without a preceding PUSH")) << all_lines();
    std::string pushes;
    // The stack holds 21 entries, so of these 22 pushes the last one must end the compilation and
    // leave the count at 21.
    for (int i = 0; i < 22; ++i)
        pushes += "{$PUSH}";
    scan(pushes);
    EXPECT_TRUE(aborted_);
    EXPECT_TRUE(shown("Fatal: Too many levels of PUSH")) << all_lines();
    EXPECT_EQ(settings_stack.count, 21);
    // The aborted scan left 21 entries behind, which would otherwise reach later tests that use
    // the stack.
    settings_stack.count = 0;
}

TEST_F(NamedDirectives, PushAndPopAreUnknownOutsideMacPas) {
    // These names are in the mac table only, so in another mode they are reported like any unknown
    // directive: with a warning, after which the scan goes on to the next one.
    scan("{$PUSH}{$POP}{$ERRORC x}");
    EXPECT_TRUE(shown("Warning: Illegal compiler directive \"$PUSH\"")) << all_lines();
    EXPECT_TRUE(shown("Warning: Illegal compiler directive \"$POP\"")) << all_lines();
    EXPECT_TRUE(shown("Warning: Illegal compiler directive \"$ERRORC\"")) << all_lines();
}

} // namespace
} // namespace kqc
