// Tests of the module compiler: the announcement, the clean-up on success, on a fatal error and
// for a missing file, and a unit compiled on demand in the middle of another module, whose
// directives must not leak into the interrupted module.
#include "parser/parser.h"

#include "infra/runerror.h"
#include "symbols/fkqu.h"
#include "targets/script.h"
#include "tests/unit/parser/directive_scan.h"

namespace kqc {
namespace {

using test::DirectiveScan;

class ModuleCompiler : public DirectiveScan {
  protected:
    /// Compiles `file` as the main file; false when an abort came through.
    bool compile_main(const std::string& file) {
        unittest::clear_shown();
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
    create_assemble_link_script((dir_ / "kqas").string());
    asm_script->add_delete_file("p.o");
    std::string file = write_file("f.pas", "program p;\n{$FATAL stop}\nbegin end.");
    EXPECT_FALSE(compile_main(file));
    EXPECT_FALSE(shown("Closing script")) << all_lines();
    EXPECT_FALSE(std::filesystem::exists(asm_script->file_name));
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
// compilation, which starts while the main module stands at a token. The main module is back
// at that token with its state whether the unit compiles or aborts.
TEST_F(ModuleCompiler, UnitCompiledOnDemandLeavesTheUsingModuleAsItWas) {
    struct Case {
        const char* what;
        const char* unit_source;
        bool completes;
    };
    for (const Case& c :
         {Case{"compiled",
               "{$MODE DELPHI}{$Q+}{$DEFINE INUNIT} unit u; interface implementation {$R-} end. {$R-}",
               true},
          Case{"aborted", "{$MODE DELPHI}{$Q+}{$DEFINE INUNIT} unit u;\n{$FATAL stop} end.",
               false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(start("\n  {$R+}point_of_uses after"));
        tmodule* main = current_module;
        compiling_module = main;
        tscannerfile* main_scanner = current_scanner;
        TSymtablestack main_symbols;
        symtable_stack = &main_symbols;
        TSymtablestack* main_macros = macro_symtable_stack;
        block_type = bt_type;
        parsing_interface = true;
        const tfileposinfo position = token_filepos;
        tsettings before = current_settings;
        ASSERT_FALSE(before.local_switches.contains(cs_check_range));
        ASSERT_TRUE(local_switches_changed);

        std::string unit_file = write_file("u.pas", c.unit_source);
        auto* unit = new tkqumodule(main, unit_file, "", true);
        add_loaded_module(unit);
        unit->state = ms_compile;
        current_module = unit;
        unittest::clear_shown();
        EXPECT_EQ(guarded([&] { compile_source_file(unit_file); }), c.completes) << all_lines();
        current_module = main;

        EXPECT_TRUE(shown("Compiling " + unit_file));
        EXPECT_EQ(unit->state, ms_compiled);
        EXPECT_EQ(unit->scanner, nullptr);
        EXPECT_TRUE(unit->is_unit);
        EXPECT_EQ(compile_level, 1);
        EXPECT_EQ(compiling_module, main);
        EXPECT_EQ(current_scanner, main_scanner);
        EXPECT_NE(compiling_file_name.find("t.pas"), std::string::npos) << compiling_file_name;
        EXPECT_EQ(symtable_stack, &main_symbols);
        EXPECT_EQ(macro_symtable_stack, main_macros);
        EXPECT_EQ(block_type, bt_type);
        EXPECT_TRUE(parsing_interface);
        EXPECT_EQ(token, _ID);
        EXPECT_EQ(pattern, "POINT_OF_USES");
        EXPECT_EQ(token_filepos, position);
        // The pending {$R+} was applied before the state was saved; the unit's own switches and
        // mode stayed in the unit.
        EXPECT_TRUE(current_settings.local_switches.contains(cs_check_range));
        EXPECT_FALSE(current_settings.local_switches.contains(cs_check_overflow));
        EXPECT_EQ(current_settings.mode_switches, before.mode_switches);
        EXPECT_EQ(lookup_macro("INUNIT"), nullptr);

        current_scanner->read_token(false);
        EXPECT_EQ(pattern, "AFTER");
        // A switch directive after the unit's last token stays in the unit too.
        EXPECT_TRUE(current_settings.local_switches.contains(cs_check_range));
        EXPECT_FALSE(current_settings.local_switches.contains(cs_check_overflow));
        symtable_stack = nullptr;
        parsing_interface = false;
    }
}

// A failure that is not an abort (a run-time error here, raised from the status hook at a line
// break) counts one error, so no script is written, and passes on after the clean-up.
TEST_F(ModuleCompiler, TheFileNameKeepsItsDirectoryAcrossIncludeFiles) {
    // The exit handler shows the name; it must name the file being read with its directory,
    // inside an include file and after returning from one.
    struct Case {
        const char* what;
        const char* include_text;
        const char* after_include;
        bool in_include;
    };
    for (const Case& c : {Case{"inside the include file", "{$FATAL in}\n", "", true},
                          Case{"after it", "const k = 1;\n", "{$FATAL out}\n", false}}) {
        SCOPED_TRACE(c.what);
        std::string inc = write_file("part.inc", c.include_text);
        std::string file =
            write_file("m.pas", std::string("program m;\n{$I part.inc}\n") + c.after_include);
        EXPECT_FALSE(compile_main(file)) << all_lines();
        EXPECT_EQ(compiling_file_name, c.in_include ? inc : file);
    }
}

TEST_F(ModuleCompiler, RunTimeErrorCountsAnErrorAndPropagates) {
    create_assemble_link_script((dir_ / "kqas").string());
    asm_script->add_delete_file("p.o");
    const std::string script = asm_script->file_name;
    compiler_hooks.status_hook = [] {
        if (current_filepos.line >= 2) run_error(201);
        return false;
    };
    const int32_t errors = error_count();
    std::string file = write_file("p.pas", "program p;\nbegin\nend.");
    EXPECT_THROW(compile_source_file(file), ERunError);
    EXPECT_EQ(error_count(), errors + 1);
    EXPECT_FALSE(shown("Closing script")) << all_lines();
    EXPECT_FALSE(std::filesystem::exists(script));
    EXPECT_EQ(main_module->state, ms_compiled);
    EXPECT_EQ(compile_level, 0);
    EXPECT_EQ(compiling_module, nullptr);
    EXPECT_EQ(current_scanner, nullptr);
    EXPECT_EQ(compiling_file_name, file);
}

// A module that is not ready to be compiled is an internal error, and the clean-up still puts
// the interrupted state back.
TEST_F(ModuleCompiler, ModuleNotReadyIsAnInternalError) {
    struct Case {
        const char* what;
        bool with_module;
        tmodulestate state;
    };
    for (const Case& c :
         {Case{"no current module", false, ms_compile}, Case{"already compiled", true, ms_compiled},
          Case{"only registered", true, ms_registered}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(start("outer"));
        tmodule* main = current_module;
        compiling_module = main;
        tscannerfile* main_scanner = current_scanner;
        std::string unit_file = write_file("u.pas", "unit u; end.");
        current_module = nullptr;
        if (c.with_module) {
            current_module = new tmodule(main, unit_file, true);
            add_loaded_module(current_module);
            current_module->state = c.state;
        }
        unittest::clear_shown();
        EXPECT_FALSE(guarded([&] { compile_source_file(unit_file); }));
        EXPECT_TRUE(shown("Internal error 200212281")) << all_lines();
        EXPECT_EQ(compile_level, 1);
        EXPECT_EQ(compiling_module, main);
        EXPECT_EQ(current_scanner, main_scanner);
        EXPECT_EQ(pattern, "OUTER");
        current_module = main;
    }
}

} // namespace
} // namespace kqc
