// Tests of the module compiler: the announcement, the clean-up on success, on a fatal error and
// for a missing file, and a unit compiled on demand in the middle of another module, whose
// directives must not leak into the interrupted module.
#include "parser/parser.h"

#include "tests/unit/parser/directive_scan.h"

namespace kqc {
namespace {

using test::captured_lines;
using test::DirectiveScan;

class ModuleCompiler : public DirectiveScan {
  protected:
    /// Compiles `file` as the main file; false when an abort came through.
    bool compile_main(const std::string& file) {
        captured_lines().clear();
        return guarded([&] { compile_source_file(file); });
    }
};

TEST_F(ModuleCompiler, MainFileIsAnnouncedCompiledAndCleanedUp) {
    std::string file = write_file("p.pas", "{$MODE DELPHI}{$R+} program p; begin end.");
    tsettings before = current_settings;
    ASSERT_TRUE(compile_main(file)) << all_lines();
    EXPECT_TRUE(shown("Compiling " + file)) << all_lines();
    ASSERT_NE(main_module, nullptr);
    EXPECT_EQ(main_module->state, ms_compiled);
    EXPECT_FALSE(main_module->is_unit);
    EXPECT_EQ(main_module->scanner, nullptr);
    EXPECT_EQ(current_scanner, nullptr);
    EXPECT_EQ(compile_level, 0);
    EXPECT_EQ(compiling_module, nullptr);
    EXPECT_TRUE(compiling_file_name.empty());
    // The directives changed the module's settings, not the ones the caller had.
    EXPECT_EQ(current_settings, before);
}

TEST_F(ModuleCompiler, MainUnitIsParsedAsUnit) {
    ASSERT_TRUE(compile_main(write_file("u.pas", "unit u; interface implementation end.")));
    EXPECT_TRUE(main_module->is_unit);
}

TEST_F(ModuleCompiler, AbortLeavesTheFileNameForTheExitHandler) {
    std::string file = write_file("f.pas", "program p;\n{$FATAL stop}\nbegin end.");
    EXPECT_FALSE(compile_main(file));
    EXPECT_EQ(compiling_file_name, file);
    EXPECT_EQ(compile_level, 0);
    EXPECT_EQ(main_module->state, ms_compiled);
    EXPECT_EQ(current_scanner, nullptr);
    EXPECT_EQ(symtable_stack, nullptr);
}

TEST_F(ModuleCompiler, MissingFileIsFatal) {
    std::string file = (dir_ / "none.pas").string();
    EXPECT_FALSE(compile_main(file));
    EXPECT_TRUE(shown("Fatal: Can't open file \"" + file + "\"")) << all_lines();
    EXPECT_EQ(main_module->state, ms_compiled);
    EXPECT_EQ(main_module->scanner, nullptr);
    EXPECT_EQ(compile_level, 0);
}

TEST_F(ModuleCompiler, SecondMainModuleIsAnInternalError) {
    current_module = new tmodule(nullptr, "x.pas", false);
    add_loaded_module(current_module);
    EXPECT_FALSE(compile_main(write_file("p.pas", "program p; begin end.")));
    EXPECT_TRUE(shown("Internal error 200501158")) << all_lines();
    EXPECT_EQ(compile_level, 0);
}

// The unit loader's part, done by hand: the unit becomes the current module around the nested
// compilation, which starts while the main module stands at a token.
TEST_F(ModuleCompiler, UnitCompiledOnDemandLeavesTheUsingModuleAsItWas) {
    ASSERT_TRUE(start("{$R+}point_of_uses after"));
    tmodule* main = current_module;
    compiling_module = main;
    tscannerfile* main_scanner = current_scanner;
    tsettings before = current_settings;
    ASSERT_FALSE(before.local_switches.contains(cs_check_range));
    ASSERT_TRUE(local_switches_changed);

    // A used unit is parsed as a unit whatever its first keyword.
    std::string unit_file =
        write_file("u.pas", "{$MODE DELPHI}{$Q+}{$DEFINE INUNIT} program u; {$R-} end.");
    auto* unit = new tmodule(main, unit_file, true);
    add_loaded_module(unit);
    unit->state = ms_compile;
    current_module = unit;
    captured_lines().clear();
    ASSERT_TRUE(guarded([&] { compile_source_file(unit_file); })) << all_lines();
    current_module = main;

    EXPECT_TRUE(shown("Compiling " + unit_file));
    EXPECT_EQ(unit->state, ms_compiled);
    EXPECT_TRUE(unit->is_unit);
    EXPECT_EQ(compile_level, 1);
    EXPECT_EQ(compiling_module, main);
    EXPECT_EQ(current_scanner, main_scanner);
    EXPECT_NE(compiling_file_name.find("t.pas"), std::string::npos) << compiling_file_name;
    EXPECT_EQ(token, _ID);
    EXPECT_EQ(pattern, "POINT_OF_USES");
    // The pending {$R+} was applied before the state was saved; the unit's own switches and
    // mode stayed in the unit.
    EXPECT_TRUE(current_settings.local_switches.contains(cs_check_range));
    EXPECT_FALSE(current_settings.local_switches.contains(cs_check_overflow));
    EXPECT_EQ(current_settings.mode_switches, before.mode_switches);
    EXPECT_EQ(lookup_macro("INUNIT"), nullptr);

    current_scanner->read_token(false);
    EXPECT_EQ(pattern, "AFTER");
}

} // namespace
} // namespace kqc
