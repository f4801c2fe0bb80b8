// Tests of the target registries, the target and host selection and the system records.
#include <gtest/gtest.h>

#include "infra/systems.h"
#include "targets/i_host.h"
#include "targets/i_palmos.h"
#include "targets/i_win.h"
#include "targets/i_wince.h"
#include "targets/t_embedded.h"
#include "targets/t_gba.h"
#include "targets/t_linux.h"
#include "targets/t_nds.h"
#include "targets/t_palmos.h"
#include "targets/t_win.h"

namespace kqc {
namespace {

// Checks that start-up fills the registries with one record per ARM target, and that selecting a
// target, assembler or host copies the right records into the global selection. Each fixture test
// starts from freshly registered targets with ARM Linux selected on an x86-64 Linux host, then
// looks up, selects, re-registers or frees records and reads the globals back. The registries and
// the selection are shared by the whole process, so SetUp frees old records before registering and
// TearDown clears both. Registration has to come before selection, because an id without a record
// is refused. The array holds the ids that the record tests loop over.
constexpr tsystem arm_targets[] = {system_arm_linux,  system_arm_wince, system_arm_gba,
                                   system_arm_palmos, system_arm_nds,   system_arm_embedded};

/// The registries as the program start leaves them (the GNU assembler and stabs stand in for
/// the assembler and debug-information units), emptied again afterwards.
class SystemsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Records left in the process-wide registries would make the registrations below print
        // "already registered" warnings, so the slots are emptied first.
        free_registered_systems();
        systems_init();
        host_system_init();
        wintargets_init();
        t_linux_init();
        t_win_init();
        t_gba_init();
        t_palmos_init();
        t_nds_init();
        t_embedded_init();
        // system_none ties this assembler to no single target, so it can be selected for Linux; a
        // record naming one target is refused while another is selected.
        register_assembler_info({as_gas, "AS", "as", "-o $OBJ $ASM", system_none, {}, ".L", "# "});
        register_debuginfo_info({dbg_stabs, "STABS"});
        // Selection comes last because it needs the target, assembler and debug records registered
        // above; the first test expects as_gas and dbg_stabs to be in place after it.
        select_default_target();
    }
    // Back to the state before any start-up, for the tests that follow in this process.
    void TearDown() override {
        systems_final();
        // The selected records are held by value outside the registries, so emptying the
        // registries does not reset them.
        source_info = target_info = {};
        target_asm = {};
        target_ar = {};
        target_res = {};
        target_dbg = {};
        target_cpu = cpu_no;
        target_cpu_name = target_os_name = target_full_name = "";
    }
};

TEST_F(SystemsTest, StartUpRegistersTheArmTargetsAndSelectsLinuxOnTheLinuxHost) {
    for (tsystem id : arm_targets) {
        ASSERT_NE(target_registry[id], nullptr) << int(id);
        EXPECT_EQ(target_registry[id]->system, id);
        EXPECT_EQ(target_registry[id]->cpu, cpu_arm);
    }
    // The host record is no target.
    EXPECT_EQ(target_registry[system_i386_Win32], nullptr);
    EXPECT_EQ(target_registry[system_x86_64_linux], nullptr);

    EXPECT_EQ(target_info.system, system_arm_linux);
    EXPECT_EQ(target_full_name, "arm-linux");
    EXPECT_EQ(target_os_name, "linux");
    EXPECT_EQ(target_cpu_name, "arm");
    EXPECT_EQ(target_asm.id, as_gas);
    EXPECT_EQ(target_dbg.id, dbg_stabs);

    // What the quick information prints for the host.
    EXPECT_EQ(source_info.system, system_x86_64_linux);
    EXPECT_EQ(source_info.short_name, "Linux");
    EXPECT_EQ(systemcpu_names[source_info.cpu], "x86_64");
    EXPECT_EQ(source_info.dir_sep, '/');
    EXPECT_EQ(source_info.newline, "\n");
    EXPECT_EQ(source_info.exe_ext, "");
    EXPECT_EQ(source_info.script_type, script_unix);
    EXPECT_TRUE(source_info.flags.contains(tf_files_case_sensitive));
    EXPECT_FALSE(source_info.flags.contains(tf_use_8_3));
}

TEST_F(SystemsTest, RecordsDifferOnlyWhereTheTargetsDo) {
    for (tsystem id : arm_targets) {
        const tsysteminfo& r = *target_registry[id];
        SCOPED_TRACE(r.name);
        // The loop expects the common ARM values, and these two flags pick out the exceptions: for
        // Palm OS the stack is 8192 bytes instead of 262144, and for Windows CE the newline is
        // "\r\n" instead of "\n".
        const bool palm = id == system_arm_palmos, wince = id == system_arm_wince;
        EXPECT_EQ(r.endian, palm ? endian_big : endian_little);
        EXPECT_EQ(r.c_prefix, palm ? "_" : "");
        EXPECT_EQ(r.default_stack_size, palm ? 8192 : 262144);
        EXPECT_EQ(r.archiver, wince ? ar_gnu_ar_scripted : ar_gnu_ar);
        EXPECT_EQ(r.res_compiler, wince ? res_gnu_wince_windres : res_none);
        EXPECT_EQ(r.dir_sep, wince ? '\\' : '/');
        EXPECT_EQ(r.newline, wince ? "\r\n" : "\n");
        EXPECT_EQ(r.flags.contains(tf_use_function_relative_addresses), !palm);
        EXPECT_EQ(r.unit_ext, ".kqu");
        EXPECT_EQ(r.reserved, 8);
        // Every ARM target has an external linker; Windows CE links in-process by default.
        EXPECT_EQ(r.internal_linker_class != nullptr, wince);
        EXPECT_NE(r.external_linker_class, nullptr);
    }
    // The parentheses around the braced value keep its commas from being read as separate macro
    // arguments.
    EXPECT_EQ(target_registry[system_arm_linux]->alignment,
              (talignmentinfo{4, 4, 0, 0, 4, 0, 4, 4, 8, 0, 4, 4}));
    EXPECT_EQ(target_registry[system_arm_palmos]->alignment.record_align_max, 2);
    EXPECT_EQ(target_registry[system_arm_gba]->exe_ext, ".gba");
    EXPECT_EQ(target_registry[system_arm_nds]->exe_ext, ".bin");
    EXPECT_EQ(target_registry[system_arm_wince]->exe_ext, ".exe");

    ASSERT_NE(rescompiler_registry[res_gnu_wince_windres], nullptr);
    EXPECT_EQ(rescompiler_registry[res_gnu_wince_windres]->command,
              "--include $INC -O coff -o $OBJ $RES");
    ASSERT_NE(rescompiler_registry[res_m68k_palmos], nullptr);
    EXPECT_EQ(rescompiler_registry[res_m68k_palmos]->program, "pilrc");
}

TEST_F(SystemsTest, RegisteringAnIdAgainWarnsOnceAndTheLaterRecordWins) {
    ::testing::internal::CaptureStdout();
    // SetUp has already run this once, so both its resource compiler and its target meet an
    // occupied slot, and the warnings come in that order.
    t_win_init();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Warning: resourcecompiler is already registered!\n"
              "Warning: Target is already registered!\n");

    // Only the name changes; the system id stays system_arm_wince, so registering the copy hits
    // the slot that is already taken.
    tsysteminfo changed = system_arm_wince_info;
    changed.name = "second";
    tarinfo ar = {ar_gnu_ar, "ar qS $LIB $FILES", "ar s $LIB"};
    ::testing::internal::CaptureStdout();
    register_target(changed);
    // This is the first archiver under ar_gnu_ar, so it adds no warning to the captured text; the
    // same call further down finds the slot filled and does warn.
    register_archiver(ar);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Warning: Target is already registered!\n");
    EXPECT_EQ(target_registry[system_arm_wince]->name, "second");
    // The registry holds a copy: the caller's record stays its own.
    changed.name = "third";
    EXPECT_EQ(target_registry[system_arm_wince]->name, "second");

    ::testing::internal::CaptureStdout();
    register_archiver(ar);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Warning: ar is already registered!\n");
}

TEST_F(SystemsTest, TargetNamesAreFoundIgnoringCase) {
    struct Case {
        const char* name;
        tsystem id;
    };
    // "win32" gives system_none because no i386 Windows target is registered, though the id itself
    // exists.
    for (const Case& c : {Case{"linux", system_arm_linux}, Case{"LINUX", system_arm_linux},
                          Case{"WinCE", system_arm_wince}, Case{"GBA", system_arm_gba},
                          Case{"palmos", system_arm_palmos}, Case{"Embedded", system_arm_embedded},
                          Case{"win32", system_none}, Case{"", system_none}})
        EXPECT_EQ(find_target_by_name(c.name), c.id) << c.name;
}

TEST_F(SystemsTest, SelectingWinCeKeepsTheLinuxHost) {
    ASSERT_TRUE(select_target(find_target_by_name("WinCE")));
    EXPECT_EQ(target_info.system, system_arm_wince);
    EXPECT_EQ(target_full_name, "arm-wince");
    // The resource compiler follows the target: the Windows CE record names res_gnu_wince_windres,
    // and selecting the target brings in that registered record.
    EXPECT_EQ(target_res.id, res_gnu_wince_windres);
    EXPECT_EQ(target_res.program, "windres");
    EXPECT_EQ(source_info.system, system_x86_64_linux);

    // An unregistered id changes nothing.
    EXPECT_FALSE(select_target(system_i386_Win32));
    EXPECT_EQ(target_info.system, system_arm_wince);
    EXPECT_EQ(target_full_name, "arm-wince");
}

TEST_F(SystemsTest, AnAssemblerForAnotherTargetIsFoundButRefused) {
    // The fifth field binds this assembler to Windows CE, while the fixture has Linux selected.
    register_assembler_info({as_arm_pecoffwince, "PECOFF", "", "", system_arm_wince, {}, "", ""});
    register_debuginfo_info({dbg_dwarf2, "DWARF2"});

    EXPECT_EQ(find_assembler_by_name("as"), as_gas);
    EXPECT_EQ(find_assembler_by_name("pecoff"), as_arm_pecoffwince);
    EXPECT_EQ(find_assembler_by_name("nasm"), as_none);
    EXPECT_EQ(find_debug_format_by_name("dwarf2"), dbg_dwarf2);
    EXPECT_EQ(find_debug_format_by_name("dwarf3"), dbg_none);

    // A refused choice leaves the earlier assembler in place, so target_asm still holds as_gas.
    EXPECT_FALSE(select_assembler(as_arm_pecoffwince));
    EXPECT_EQ(target_asm.id, as_gas);
    // This id has no registered record at all, which is refused just like a target mismatch.
    EXPECT_FALSE(select_assembler(as_i386_nasmelf));
    // Changing the target first is what lets the same assembler, refused above, be accepted.
    ASSERT_TRUE(select_target(system_arm_wince));
    EXPECT_TRUE(select_assembler(as_arm_pecoffwince));
    EXPECT_EQ(target_asm.id, as_arm_pecoffwince);
}

TEST_F(SystemsTest, TheHostIsSetOnceAndDefaultsToTheTarget) {
    ::testing::internal::CaptureStdout();
    // SetUp has already set the Linux host, so this call warns, yet the new record still replaces
    // the old one, as the backslash and the DOS script type show.
    set_source_system(system_i386_win32_info);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Warning: Source OS Redefined!\n");
    EXPECT_EQ(source_info.dir_sep, '\\');
    EXPECT_EQ(source_info.script_type, script_dos);

    // With no host set, the first selected target becomes the host.
    systems_init();
    ::testing::internal::CaptureStdout();
    // systems_init has cleared the host but kept the registered targets, so GBA can be selected
    // without registering it again. It becomes the host, and the later switch to NDS leaves it so
    // without a warning.
    select_target_and_default_source(system_arm_gba);
    EXPECT_EQ(source_info.system, system_arm_gba);
    select_target_and_default_source(system_arm_nds);
    EXPECT_EQ(source_info.system, system_arm_gba);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(SystemsTest, FreeingTheRegistriesEmptiesEverySlot) {
    free_registered_systems();
    for (const auto& slot : target_registry)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(assembler_registry[as_gas], nullptr);
    EXPECT_EQ(rescompiler_registry[res_gnu_wince_windres], nullptr);
    EXPECT_EQ(debuginfo_registry[dbg_stabs], nullptr);
    // Name lookup and selection both depend on the registered records, so even the target that is
    // still selected can no longer be found or chosen.
    EXPECT_EQ(find_target_by_name("linux"), system_none);
    EXPECT_FALSE(select_target(system_arm_linux));
}

// This runs without the fixture, since the version strings need no registered target.
TEST(Systems, VersionStrings) {
    EXPECT_EQ(version_string(), "2.1.1");
    EXPECT_EQ(full_version_string(), "2.1.1");
}

} // namespace
} // namespace kqc
