// Tests of the settings defaults, the option name lookups and alignment rules, and the shared
// helper routines of the global-settings unit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "infra/globals.h"
#include "infra/linkstrmap.h"
#include "infra/platform.h"
#include "targets/i_host.h"
#include "targets/t_linux.h"

namespace kqc {
namespace {

/// The ARM Linux target on the Linux host, as the program start selects them.
class GlobalsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The registry is emptied first, because systems from an earlier test would otherwise
        // still be there when the host and Linux target are registered again.
        // select_default_target comes after both registrations, and the settings are saved last,
        // so the snapshot includes what target selection leaves in them.
        free_registered_systems();
        systems_init();
        host_system_init();
        t_linux_init();
        select_default_target();
        saved_settings_ = current_settings;
    }
    void TearDown() override {
        // Tests in this fixture write to the global current_settings, and one replaces
        // source_info, so both are put back here. Clearing the system records and target names
        // keeps the selected ARM Linux target from leaking into the plain tests that run without
        // this fixture.
        current_settings = saved_settings_;
        systems_final();
        source_info = target_info = {};
        target_cpu_name = target_os_name = target_full_name = "";
    }

  private:
    tsettings saved_settings_;
};

TEST_F(GlobalsTest, StartupGlobalsSetsTheDefaults) {
    startup_globals();
    const tsettings& s = initial_settings;
    EXPECT_EQ(s.cpu_type, cpu_armv3);
    EXPECT_EQ(s.optimize_cpu_type, cpu_armv3);
    EXPECT_EQ(s.fpu_type, fpu_fpa);
    EXPECT_EQ(s.mode_switches, zvk_mode_switches);
    EXPECT_EQ(s.local_switches, (tlocalswitches{cs_check_io, cs_typed_const_writable}));
    EXPECT_EQ(s.module_switches, (tmoduleswitches{cs_extsyntax, cs_implicit_exceptions}));
    EXPECT_EQ(s.global_switches, (tglobalswitches{cs_check_unit_name, cs_link_static}));
    EXPECT_TRUE(s.optimizer_switches.empty());
    EXPECT_EQ(s.source_codepage, "8859-1");
    EXPECT_EQ(s.enum_packing, 4);
    EXPECT_EQ(s.alignment, talignmentinfo{});
    EXPECT_EQ(s.asm_mode, asmmode_standard);
    EXPECT_EQ(s.interface_type, it_interfacecom);
    EXPECT_EQ(s.default_calling, pocall_stdcall);

    EXPECT_EQ(description, "Compiled by ZVK 2.1.1 - arm");
    EXPECT_EQ(dll_major_version, 1);
    EXPECT_EQ(jmp_buf_size, -1);
    EXPECT_EQ(app_type, app_cui);
    EXPECT_EQ(enabled_features, tfeatures::all());
    EXPECT_FALSE(exe_path.empty());
    EXPECT_EQ(exe_path.back(), '/');
    ASSERT_NE(unit_search_path, nullptr);
    ASSERT_NE(library_order_map, nullptr);
    EXPECT_EQ(library_order_map->count(), 0);

    // Gives the optional a value first, so that the check after shutdown_globals proves a reset
    // and does not merely see a base that was never set.
    image_base = "10000";
    shutdown_globals();
    EXPECT_FALSE(image_base.has_value());
    EXPECT_EQ(unit_search_path, nullptr);
    EXPECT_EQ(include_search_path, nullptr);
    EXPECT_EQ(library_alias_map, nullptr);
    EXPECT_EQ(library_order_map, nullptr);
}

TEST(Globals, DialectSetsAreDistinct) {
    EXPECT_EQ(default_mode_switches, zvk_mode_switches);
    // m_all must be in every dialect's set, whatever else differs. The checks after the loop use
    // m_default_ansistring and m_except to tell the Delphi, object and default dialects apart.
    for (tmodeswitches m : {zvk_mode_switches, objzvk_mode_switches, delphi_mode_switches,
                            tp_mode_switches, gpc_mode_switches, macpas_mode_switches})
        EXPECT_TRUE(m.contains(m_all));
    EXPECT_TRUE(delphi_mode_switches.contains(m_default_ansistring));
    EXPECT_FALSE(objzvk_mode_switches.contains(m_default_ansistring));
    EXPECT_TRUE(objzvk_mode_switches.contains(m_except));
    EXPECT_FALSE(zvk_mode_switches.contains(m_except));
}

TEST(Globals, CallingConventionNames) {
    struct Case {
        const char* name;
        bool found;
        tproccalloption value;
    };
    // Names match in any case, and "default" is an accepted name that yields pocall_stdcall, the
    // same convention startup_globals sets. INTERNPROC, FASTCALL and the empty name are refused,
    // which callers see from the false result.
    for (const Case& c :
         {Case{"default", true, pocall_stdcall}, Case{"DeFault", true, pocall_stdcall},
          Case{"OLDZVKCALL", true, pocall_oldzvkcall}, Case{"cdecl", true, pocall_cdecl},
          Case{"MWPascal", true, pocall_mwpascal}, Case{"", false, pocall_none},
          Case{"INTERNPROC", false, pocall_none}, Case{"FASTCALL", false, pocall_none}}) {
        tproccalloption v = pocall_none;
        EXPECT_EQ(calling_convention_from_name(c.name, v), c.found) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
}

TEST(Globals, ProcessorFpuAndFeatureNames) {
    // Starts at a type that no lookup below returns, so a lookup that reported success without
    // storing its result would be noticed. An empty name counts as found and stores cpu_none; it
    // is not an error.
    tcputype cpu = cpu_armv5;
    EXPECT_TRUE(cpu_type_from_name("armv4", cpu));
    EXPECT_EQ(cpu, cpu_armv4);
    EXPECT_TRUE(cpu_type_from_name("", cpu));
    EXPECT_EQ(cpu, cpu_none);
    EXPECT_FALSE(cpu_type_from_name("ARMV6", cpu));

    // The floating-point and feature names are compared as given: callers upper-case them.
    tfputype fpu = fpu_none;
    EXPECT_TRUE(fpu_type_from_name("FPA11", fpu));
    EXPECT_EQ(fpu, fpu_fpa11);
    EXPECT_FALSE(fpu_type_from_name("vfp", fpu));
    EXPECT_TRUE(fpu_type_from_name("", fpu));
    EXPECT_EQ(fpu, fpu_none);

    // feature_from_name has a side effect: a name it finds is added to the global
    // enabled_features. The set is emptied to make the additions visible and put back at the end,
    // because this test has no fixture to restore it.
    const tfeatures saved = enabled_features;
    enabled_features = {};
    EXPECT_TRUE(feature_from_name("STACKCHECK"));
    EXPECT_TRUE(feature_from_name("HEAP"));
    EXPECT_FALSE(feature_from_name("rtti"));
    EXPECT_EQ(enabled_features, (tfeatures{f_stackcheck, f_heap}));
    enabled_features = saved;
}

TEST(Globals, AlignmentSettingsOnlyRaiseMinimumsAndLowerMaximums) {
    struct Case {
        const char* text;
        bool ok;
        talignmentinfo expected; // starting from `start` below
    };
    talignmentinfo start;
    start.proc_align = 16;
    start.var_align_max = 8;
    // Builds an expected value as a copy of start with one field changed through a member pointer,
    // so each row also checks that the other fields stay untouched.
    auto with = [&](auto field, int32_t v) {
        talignmentinfo a = start;
        a.*field = v;
        return a;
    };
    // With proc_align at 16, PROC=4 changes nothing and PROC=32 raises it. With var_align_max at
    // 8, VARMAX=4 lowers it while 16 and 0 are accepted without effect. A maximum of 0 means no
    // limit yet, so CONSTMAX=2 is taken although 2 is greater than 0.
    for (const Case& c : {
             Case{"PROC=4", true, start},
             Case{"proc=32", true, with(&talignmentinfo::proc_align, 32)},
             Case{"VARMAX=4", true, with(&talignmentinfo::var_align_max, 4)},
             Case{"VARMAX=0", true, start},
             Case{"VARMAX=16", true, start},
             Case{"CONSTMAX=2", true, with(&talignmentinfo::const_align_max, 2)},
             Case{" RECORDMIN = 4 ,", true, with(&talignmentinfo::record_align_min, 4)},
             Case{"FOO=4,LOOP=8", false, with(&talignmentinfo::loop_align, 8)},
             Case{"PROC=abc", false, start},
             Case{"PROC=4x", false, start},
             Case{"PROC=-64", false, start},
             Case{"PROC=99999999999", false, start},
             Case{"PROC", false, start},
             Case{"", true, start},
         }) {
        talignmentinfo a = start;
        // A false result does not undo the valid entries: "FOO=4,LOOP=8" fails because of FOO, yet
        // loop_align still becomes 8. Callers that need all or nothing must parse into a copy.
        EXPECT_EQ(parse_alignment_settings(c.text, a), c.ok) << c.text;
        EXPECT_EQ(a, c.expected) << c.text;
    }
}

TEST(Globals, MergeAlignmentOfEveryField) {
    // The columns show both merge rules. In the first, 8 and 4 give 8, so the larger minimum wins;
    // in the fifth, 16 and 8 give 8, so the smaller maximum wins. Zero means unset on either side:
    // 0 with 1 gives 1, and 8 with 0 stays 8.
    talignmentinfo dst{8, 4, 0, 2, 16, 0, 0, 4, 8, 1, 4, 8};
    const talignmentinfo src{4, 8, 2, 4, 8, 1, 4, 0, 0, 0, 16, 4};
    merge_alignment(dst, src);
    EXPECT_EQ(dst, (talignmentinfo{8, 8, 2, 4, 8, 1, 4, 4, 8, 1, 4, 4}));
}

TEST(Globals, OptimizerSwitches) {
    struct Case {
        const char* text;
        toptimizerswitches start;
        bool ok;
        toptimizerswitches expected;
    };
    // A NO prefix removes a switch, which is why those rows start with cs_opt_regvar set. Unknown
    // names, a bare NO and an empty entry between commas make the result false, but parsing goes
    // on: "REGVAR,FOO,SIZE" still sets both known switches.
    for (const Case& c : {
             Case{"NOREGVAR,PEEPHOLE", {cs_opt_regvar}, true, {cs_opt_peephole}},
             Case{"noregvar,level2", {cs_opt_regvar}, true, {cs_opt_level2}},
             Case{"FOO", {}, false, {}},
             Case{"REGVAR,FOO,SIZE", {}, false, {cs_opt_regvar, cs_opt_size}},
             Case{"NO", {}, false, {}},
             Case{"REGVAR,,SIZE", {}, false, {cs_opt_regvar, cs_opt_size}},
             Case{"TAILREC", {}, true, {cs_opt_tailrecursion}},
         }) {
        toptimizerswitches s = c.start;
        EXPECT_EQ(parse_optimizer_switches(c.text, s), c.ok) << c.text;
        EXPECT_EQ(s, c.expected) << c.text;
    }
}

TEST_F(GlobalsTest, AlignmentForSizeIsClampedToTheCurrentBounds) {
    // This is a reference into the global settings, so every assignment through it changes the
    // bounds that the two alignment functions read. The fixture restores them afterwards.
    talignmentinfo& a = current_settings.alignment;
    a = {};
    a.const_align_max = 2;
    EXPECT_EQ(typed_const_alignment_for_size(3), 2);
    // Zero lifts the cap of 2, and the minimum of 4 then raises a one-byte constant to 4. A
    // one-byte variable stays at 1, since the constant bounds do not apply to variables. Size 17
    // rounds up to 32 until var_align_max limits it to 8.
    a.const_align_max = 0;
    a.const_align_min = 4;
    EXPECT_EQ(typed_const_alignment_for_size(1), 4);
    EXPECT_EQ(variable_alignment_for_size(1), 1);
    EXPECT_EQ(variable_alignment_for_size(17), 32);
    a.var_align_max = 8;
    EXPECT_EQ(variable_alignment_for_size(17), 8);
}

TEST(Globals, TwoDigitStringAndDateTexts) {
    EXPECT_EQ(two_digit_string(7), "07");
    EXPECT_EQ(two_digit_string(0), "00");
    EXPECT_EQ(two_digit_string(12), "12");
    // Two digits is a minimum width: longer numbers are not cut, so a four-digit year can pass
    // through unchanged.
    EXPECT_EQ(two_digit_string(2006), "2006");

    EXPECT_EQ(format_file_time(-1), "Not Found");
    host::LocalTime t;
    t.year = 2006;
    t.month = 12;
    t.day = 5;
    t.hour = 3;
    t.minute = 4;
    t.second = 58;
    EXPECT_EQ(format_file_time(host::pack_date_time(t)), "2006/12/05 03:04:58");

    // The text depends on the clock, so just the lengths are checked: 10 for a date such as
    // 2006/12/05 and 8 for a time such as 03:04:58.
    EXPECT_EQ(date_string().size(), 10u);
    EXPECT_EQ(time_string().size(), 8u);
}

TEST_F(GlobalsTest, BuildVariablesAreReplacedIgnoringCase) {
    std::string s = "$zvkversion|$ZVKFULLVERSION|$ZvkDate|$ZVKCPU-$ZVKOS|$ZVKTARGET";
    substitute_build_variables(s);
    EXPECT_EQ(s, "2.1.1|2.1.1|2006/12/15|arm-linux|arm-linux");

    // A host with 8.3 file names gets the bare system name.
    tsysteminfo short_names = source_info;
    short_names.flags.include(tf_use_8_3);
    source_info = short_names;
    s = "units/$ZVKTARGET/rtl";
    substitute_build_variables(s);
    EXPECT_EQ(s, "units/linux/rtl");

    // source_info still carries tf_use_8_3 from above, so the variable becomes "linux" and not
    // "arm-linux": 250 + 5 gives exactly 255 characters.
    s = std::string(250, 'x') + "$ZVKTARGET";
    substitute_build_variables(s);
    EXPECT_EQ(s.size(), 255u);
}

TEST(Globals, EnvironmentNamesMatchWhateverTheirCase) {
    std::string path;
    ASSERT_TRUE(host::get_env("PATH", path));
    std::optional<std::string> v = get_environment_value("pAtH");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, path);
    free_environment_value(v);
    EXPECT_FALSE(v.has_value());
    EXPECT_FALSE(get_environment_value("KQC_SURELY_NOT_SET_ANYWHERE").has_value());
}

TEST(Globals, ShellCommandsRunThroughTheShell) {
    if (get_environment_value("COMSPEC")) GTEST_SKIP() << "COMSPEC names another shell";
    EXPECT_EQ(run_shell_command("exit 3"), 3);
    // The && has to be interpreted by a shell, so an exit code of 7 shows that the command line
    // was not started directly as a program.
    EXPECT_EQ(run_shell_command("test a = a && exit 7"), 7);
    EXPECT_EQ(run_shell_command("true"), 0);
}

TEST(Globals, DoubleTests) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(is_finite_double(inf));
    EXPECT_FALSE(is_finite_double(-inf));
    EXPECT_FALSE(is_finite_double(std::nan("")));
    EXPECT_TRUE(is_finite_double(std::numeric_limits<double>::max()));
    EXPECT_TRUE(is_finite_double(std::numeric_limits<double>::denorm_min()));
    // Negative zero compares equal to zero, so the sign must come from the sign bit; a test with <
    // 0 would give 1 here.
    EXPECT_EQ(double_sign(-0.0), -1);
    EXPECT_EQ(double_sign(0.0), 1);
    EXPECT_EQ(double_sign(-inf), -1);
    EXPECT_EQ(double_sign(2.5), 1);
}

TEST(Globals, FpuExceptionMaskReplacesOnlyTheSixMaskBits) {
    const uint16_t saved = get_fpu_control_word();
    // Unmask the invalid-operation exception only; nothing below computes in floating point.
    set_fpu_exception_mask(0xFF3E);
    const uint16_t changed = get_fpu_control_word();
    // The saved word goes back before any expectation runs, so the checks and their reporting work
    // with the normal mask. The low six bits of 0xFF3E are 0x3E, and its high bits must not reach
    // the control word.
    set_fpu_control_word(saved);
    EXPECT_EQ(changed & 0x3F, 0x3E);
    EXPECT_EQ(changed & ~0x3F, saved & ~0x3F);
    EXPECT_EQ(get_fpu_control_word(), saved);
}

TEST(Globals, GuidTextsRoundTrip) {
    tguid g;
    ASSERT_TRUE(parse_guid("{00000000-0000-0000-C000-000000000046}", g));
    EXPECT_EQ(g.D4[0], 0xC0);
    EXPECT_EQ(g.D4[7], 0x46);
    EXPECT_EQ(format_guid(g), "{00000000-0000-0000-C000-000000000046}");

    ASSERT_TRUE(parse_guid("{a1b2c3d4-e5f6-0718-293a-4b5c6d7e8f90}", g));
    EXPECT_EQ(g.D1, 0xA1B2C3D4u);
    EXPECT_EQ(g.D2, 0xE5F6);
    EXPECT_EQ(g.D3, 0x0718);
    EXPECT_EQ(format_guid(g), "{A1B2C3D4-E5F6-0718-293A-4B5C6D7E8F90}");
}

TEST(Globals, MalformedGuidTextsAreRejected) {
    // Each field holds a different nonzero value, so a parser that stored some groups before
    // meeting the bad character would be caught by the comparison with before.
    const tguid before{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    for (const char* text : {
             "{00000000-0000-0000-C000-00000000046}",   // 37 characters
             "{00000000-0000-0000-C000-0000000000461}", // 39 characters
             "{00000000-0000-0000-C000-000000000046",   // no closing brace
             "{00000000-0000-0000-C0000000000000046}",  // a '-' missing
             "(00000000-0000-0000-C000-000000000046)",
             "{0000000G-0000-0000-C000-000000000046}",
             "{00000000-0000-0000-C000-00000000004 }",
         }) {
        tguid g = before;
        EXPECT_FALSE(parse_guid(text, g)) << text;
        EXPECT_EQ(g, before) << text;
    }
}

TEST(Globals, HexDigitHelpers) {
    EXPECT_TRUE(is_hex_string("09afAF"));
    EXPECT_FALSE(is_hex_string("0x1"));
    EXPECT_EQ(parse_hex_digits("fF10"), 0xFF10u);
    EXPECT_EQ(to_hex_digits(0xABCDEF12u, 8), "ABCDEF12");
    // When the value needs more digits than asked for, the low ones are kept: 0x1234 in two digits
    // is "34".
    EXPECT_EQ(to_hex_digits(0x1234u, 2), "34");
}

} // namespace
} // namespace kqc
