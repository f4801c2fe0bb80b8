// Tests of the compile modes: each mode's switch set and symbol, the switches that follow from
// a mode and those it never clears, the initial settings and unknown names.
#include "parser/modes.h"

#include "tests/unit/parser/directive_scan.h"

namespace kqc {
namespace {

using test::DirectiveScan;

class Modes : public DirectiveScan {
  protected:
    // Both parts are needed: a name with no macro gives a null pointer, and a macro entry can also
    // exist with its flag off. Either way the name counts as not defined.
    static bool defined(const char* name) {
        tmacro* m = lookup_macro(name);
        return m && m->defined;
    }
};

TEST_F(Modes, EachNameSelectsItsSetPackingAndSymbol) {
    struct Case {
        const char* name;
        tmodeswitches switches;
        int8_t enum_packing;
        const char* symbol;
    };
    // One mode after the other, so each must undefine the symbol of the one before.
    current_settings = initial_settings;
    for (const Case& c :
         {Case{"DEFAULT", zvk_mode_switches, 4, ""}, Case{"ZVK", zvk_mode_switches, 4, ""},
          Case{"OBJZVK", objzvk_mode_switches, 4, "ZVK_OBJZVK"},
          Case{"DELPHI", delphi_mode_switches, 1, "ZVK_DELPHI"},
          Case{"TP", tp_mode_switches, 1, "ZVK_TP"}, Case{"GPC", gpc_mode_switches, 4, "ZVK_GPC"},
          Case{"MACPAS", macpas_mode_switches, 2, "ZVK_MACPAS"}}) {
        ASSERT_TRUE(set_compile_mode_by_name(c.name, false)) << c.name;
        // The comparison is exact, so it depends on initial_settings leaving cs_support_exceptions
        // off. With that switch on, ZVK would gain m_except and no longer equal zvk_mode_switches.
        EXPECT_EQ(current_settings.mode_switches, c.switches) << c.name;
        EXPECT_EQ(current_settings.enum_packing, c.enum_packing) << c.name;
        EXPECT_EQ(mode_symbol(c.switches), c.symbol) << c.name;
        // Looking up the five symbols after every change catches one left behind as well as one
        // missing. On the DELPHI row, for example, ZVK_DELPHI must be defined and ZVK_OBJZVK, set
        // by the row before, must be gone.
        for (const char* sym : {"ZVK_OBJZVK", "ZVK_DELPHI", "ZVK_TP", "ZVK_GPC", "ZVK_MACPAS"})
            EXPECT_EQ(defined(sym), std::string(sym) == c.symbol) << c.name << " " << sym;
    }
}

// The settings are not reset between the modes, so the order of the calls is part of the test: an
// expectation can depend on what an earlier mode switched on.
TEST_F(Modes, SwitchesThatFollowAndThoseNeverCleared) {
    current_settings = initial_settings;
    set_compile_mode_by_name("DELPHI", false);
    EXPECT_TRUE(current_settings.local_switches.contains(cs_ansistrings));
    EXPECT_TRUE(current_settings.local_switches.contains(cs_do_inline));
    EXPECT_TRUE(current_settings.module_switches.contains(cs_support_goto));
    // TP takes out the two local switches that DELPHI put in, while goto support stays on.
    set_compile_mode_by_name("TP", false);
    EXPECT_FALSE(current_settings.local_switches.contains(cs_ansistrings));
    EXPECT_FALSE(current_settings.local_switches.contains(cs_do_inline));
    EXPECT_TRUE(current_settings.module_switches.contains(cs_support_goto));
    set_compile_mode_by_name("MACPAS", false);
    EXPECT_TRUE(current_settings.local_switches.contains(cs_bitpacking));
    set_compile_mode_by_name("ZVK", false);
    // Goto support has been seen on since DELPHI and bit packing since MACPAS, and the change to
    // ZVK removes neither. Inlining, which TP had taken out, is on again.
    EXPECT_TRUE(current_settings.module_switches.contains(cs_support_goto));
    EXPECT_TRUE(current_settings.local_switches.contains(cs_bitpacking));
    EXPECT_TRUE(current_settings.local_switches.contains(cs_do_inline));
}

TEST_F(Modes, InitialSettingsOnlyWhenAsked) {
    tsettings before = initial_settings;
    current_settings = initial_settings;
    set_compile_mode_by_name("DELPHI", false);
    EXPECT_EQ(initial_settings, before);
    // With true as the second argument the mode is written to initial_settings too. The DELPHI
    // call above passed false and had to leave the whole record equal to its copy.
    set_compile_mode_by_name("TP", true);
    EXPECT_EQ(initial_settings.mode_switches, tp_mode_switches);
    EXPECT_EQ(initial_settings.enum_packing, 1);
    EXPECT_TRUE(initial_settings.module_switches.contains(cs_support_goto));
}

TEST_F(Modes, ExceptionSupportAddsTryToEveryMode) {
    current_settings = initial_settings;
    current_settings.global_switches.include(cs_support_exceptions);
    set_compile_mode_by_name("ZVK", false);
    EXPECT_TRUE(current_settings.mode_switches.contains(m_except));
    current_settings.global_switches.exclude(cs_support_exceptions);
    // The mode has to be selected again after the exclusion, because m_except is decided while a
    // mode is being set.
    set_compile_mode_by_name("ZVK", false);
    EXPECT_FALSE(current_settings.mode_switches.contains(m_except));
}

TEST_F(Modes, PendingLocalSwitchesGoInFirst) {
    current_settings = initial_settings;
    // Range checking is taken out first, so finding it on at the end shows that the pending change
    // was applied and not merely that it was on from the start.
    current_settings.local_switches.exclude(cs_check_range);
    set_pending_local_switch(cs_check_range, true);
    set_pending_local_switch(cs_do_inline, false);
    set_compile_mode_by_name("ZVK", false);
    // The flag must be down after the mode change, which means no local switch is still waiting to
    // be applied.
    EXPECT_FALSE(local_switches_changed);
    EXPECT_TRUE(current_settings.local_switches.contains(cs_check_range));
    // The mode's own choice wins over the pending change.
    EXPECT_TRUE(current_settings.local_switches.contains(cs_do_inline));
}

TEST_F(Modes, UnknownNameChangesNothing) {
    current_settings = initial_settings;
    // Starting from DELPHI makes a silent fall back to the default mode visible: it would alter
    // the settings and undefine ZVK_DELPHI.
    set_compile_mode_by_name("DELPHI", false);
    tsettings before = current_settings;
    EXPECT_FALSE(set_compile_mode_by_name("PASCAL", true));
    EXPECT_FALSE(set_compile_mode_by_name("delphi", false)); // callers pass upper case
    EXPECT_EQ(current_settings, before);
    EXPECT_TRUE(defined("ZVK_DELPHI"));
}

// Through the directive: the name is read in upper case.
TEST_F(Modes, DirectiveReadsTheNameInUpperCase) {
    scan("{$mode tp}");
    EXPECT_EQ(current_settings.mode_switches, tp_mode_switches);
    EXPECT_TRUE(defined("ZVK_TP"));
}

} // namespace
} // namespace kqc
