// Tests of the single-letter switch directives: the letters of both tables, their messages,
// the pending local switches, heading-only module switches and the state read back.
#include "parser/switches.h"

#include "parser/modes.h"
#include "tests/unit/parser/directive_scan.h"

namespace kqc {
namespace {

using test::DirectiveScan;

class Switches : public DirectiveScan {};

// Each local letter of the turbo table sets its switch with + and clears it with -.
TEST_F(Switches, LocalLettersSetAndClearTheirSwitch) {
    struct Case {
        char letter;
        tlocalswitch sw;
    };
    for (const Case& c :
         {Case{'B', cs_full_boolean_eval}, Case{'C', cs_do_assertion}, Case{'H', cs_ansistrings},
          Case{'I', cs_check_io}, Case{'J', cs_typed_const_writable}, Case{'M', cs_generate_rtti},
          Case{'Q', cs_check_overflow}, Case{'R', cs_check_range}, Case{'S', cs_check_stack},
          Case{'T', cs_typed_addresses}, Case{'V', cs_strict_var_strings},
          Case{'W', cs_generate_stackframes}}) {
        std::string on = std::string("{$") + c.letter + "+} x";
        scan(on);
        EXPECT_TRUE(current_settings.local_switches.contains(c.sw)) << on;
        std::string off = std::string("{$") + static_cast<char>(c.letter + 32) + "-} x";
        scan(off);
        EXPECT_FALSE(current_settings.local_switches.contains(c.sw)) << off;
    }
}

// The mac table differs in A, J and Z.
TEST_F(Switches, MacTableHasItsOwnJAndZAndNoAlignment) {
    set_compile_mode_by_name("MACPAS", true);
    initial_settings.local_switches.exclude(cs_typed_const_writable);
    scan("{$J+}{$Z+}{$A+} x");
    EXPECT_TRUE(current_settings.local_switches.contains(cs_external_var));
    EXPECT_FALSE(current_settings.local_switches.contains(cs_typed_const_writable));
    EXPECT_TRUE(current_settings.local_switches.contains(cs_externally_visible));
    EXPECT_TRUE(shown("Warning: Unsupported switch \"$A\"")) << all_lines();
}

TEST_F(Switches, KindsWithMessages) {
    expect_lines({{"{$U+}", "Warning: Illegal compiler switch \"$U\""},
                  {"{$Z-}", "Warning: Illegal compiler switch \"$Z\""},
                  {"{$K+}", "Warning: Unsupported switch \"$K\""},
                  {"{$Y-}", "Warning: Unsupported switch \"$Y\""},
                  {"{$F+}", "Note: Ignored compiler switch \"$F\""},
                  {"{$G-}", "Note: Ignored compiler switch \"$G\""}});
}

TEST_F(Switches, AlignmentAndOptimizerLetters) {
    scan("{$A+}");
    EXPECT_EQ(current_settings.record_packing, 4);
    scan("{$A-}");
    EXPECT_EQ(current_settings.record_packing, 1);
    scan("{$O+}");
    EXPECT_EQ(current_settings.optimizer_switches,
              (toptimizerswitches{cs_opt_level1, cs_opt_level2, cs_opt_regvar, cs_opt_stackframe,
                                  cs_opt_tailrecursion}));
    scan("{$O-}");
    EXPECT_TRUE(current_settings.optimizer_switches.empty());
}

TEST_F(Switches, ModuleLettersOnlyInTheHeading) {
    initial_settings.module_switches.include(cs_extsyntax);
    scan("{$X-} x");
    EXPECT_FALSE(current_settings.module_switches.contains(cs_extsyntax));
    EXPECT_FALSE(shown("Misplaced"));
    // After the first token the heading is over: a warning and no change.
    scan("x {$X-} y", "t.pas", true);
    EXPECT_TRUE(current_settings.module_switches.contains(cs_extsyntax));
    EXPECT_TRUE(shown("Warning: Misplaced global compiler switch")) << all_lines();
}

TEST_F(Switches, LineInformationKeepsDebugInformation) {
    initial_settings.module_switches.include(cs_debuginfo);
    scan("{$D-}");
    EXPECT_FALSE(current_settings.module_switches.contains(cs_debuginfo));
    initial_settings.global_switches.include(cs_use_lineinfo);
    scan("{$D-}");
    EXPECT_TRUE(current_settings.module_switches.contains(cs_debuginfo));
}

// A local switch changes from the token after the directive, so IFOPT right behind it still
// sees the old state.
TEST_F(Switches, LocalChangeTakesEffectAtTheNextToken) {
    initial_settings.local_switches.exclude(cs_check_range);
    scan("{$R+}{$IFOPT R+}{$INFO same}{$ENDIF} x {$IFOPT R+}{$INFO next}{$ENDIF}");
    EXPECT_FALSE(shown("User defined: same")) << all_lines();
    EXPECT_TRUE(shown("User defined: next")) << all_lines();
}

TEST_F(Switches, BadLetterOrStateIsWarnedWithoutArgument) {
    current_settings = initial_settings;
    apply_switch_directive('1', '+');
    apply_switch_directive('R', '*');
    EXPECT_EQ(lines_with("Warning: Illegal compiler switch \"\"").size(), 2u) << all_lines();
    EXPECT_FALSE(local_switches_changed);
    EXPECT_FALSE(switch_directive_state('?', '+'));
}

TEST_F(Switches, StateReadsLocalAndModuleSwitchesOthersAreOff) {
    current_settings = initial_settings;
    current_settings.local_switches.include(cs_check_io);
    current_settings.module_switches.exclude(cs_openstring);
    EXPECT_TRUE(switch_directive_state('i', '+'));
    EXPECT_FALSE(switch_directive_state('I', '-'));
    EXPECT_FALSE(switch_directive_state('P', '+'));
    EXPECT_TRUE(switch_directive_state('P', '-'));
    // Alignment and ignored letters have no bit: off.
    EXPECT_FALSE(switch_directive_state('A', '+'));
    EXPECT_TRUE(switch_directive_state('F', '-'));
}

} // namespace
} // namespace kqc
