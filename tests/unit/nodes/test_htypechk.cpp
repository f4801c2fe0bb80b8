// Tests of the symbol-hint warnings: which hint options warn, with which text and level, that
// the options passed decide, not those the symbol carries, and that reading an identifier in the
// parser gives them.
#include "nodes/htypechk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infra/verbose.h"
#include "parser/pbase.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symtype.h"
#include "tests/unit/parser/directive_scan.h"

namespace kqc {
namespace {

// Messages are captured as the default hook formats them, level prefix included.
class SymbolHints : public test::DirectiveScan {};

TEST_F(SymbolHints, EachHintOptionGivesItsWarning) {
    struct Case {
        const char* what;
        tsymoptions options;
        std::vector<std::string> texts;
    };
    const std::string dep = "Warning: Symbol \"MixedCase\" is deprecated";
    const std::string plat = "Warning: Symbol \"MixedCase\" is not portable";
    const std::string unimpl = "Warning: Symbol \"MixedCase\" is not implemented";
    const Case cases[] = {
        {"none", {}, {}},
        {"visibility only", {sp_public, sp_static}, {}},
        {"deprecated", {sp_hint_deprecated}, {dep}},
        {"platform", {sp_hint_platform}, {plat}},
        {"unimplemented", {sp_hint_unimplemented}, {unimpl}},
        {"library", {sp_hint_library}, {}},
        {"all four",
         {sp_hint_unimplemented, sp_hint_library, sp_hint_platform, sp_hint_deprecated},
         {dep, plat, unimpl}},
    };
    // The symbol's own options differ from every case: only the argument may decide.
    tsym sym(typesym, "MixedCase");
    sym.symoptions = {sp_hint_library};
    for (const Case& c : cases) {
        unittest::clear_shown();
        report_symbol_hints(&sym, c.options);
        EXPECT_EQ(test::captured_lines(), c.texts) << c.what;
    }
    EXPECT_EQ(error_count(), 0);
}

TEST_F(SymbolHints, NullSymbolIsAnInternalError) {
    EXPECT_THROW(report_symbol_hints(nullptr, {sp_hint_deprecated}), ECompilerAbort);
}

TEST_F(SymbolHints, ReadingAHintedIdentifierWarns) {
    ASSERT_TRUE(start("Old Fresh ;"));
    auto* table = new tstaticsymtable("P", 0);
    current_module->localsymtable = table;
    auto* def = new torddef(s32bit, 0, 9);
    table->insert_def(def);
    auto* old = new ttypesym("Old", def);
    old->symoptions = {sp_hint_deprecated, sp_hint_unimplemented};
    table->insert(old);
    table->insert(new ttypesym("Fresh", def));
    symtable_stack = new TSymtablestack();
    symtable_stack->push(table);

    tsym* sym = nullptr;
    TSymtable* found = nullptr;
    EXPECT_TRUE(read_identifier_symbol(sym, found));
    EXPECT_EQ(sym, old);
    EXPECT_TRUE(shown("Warning: Symbol \"Old\" is deprecated")) << all_lines();
    EXPECT_TRUE(shown("Warning: Symbol \"Old\" is not implemented")) << all_lines();
    unittest::clear_shown();
    EXPECT_TRUE(read_identifier_symbol(sym, found));
    EXPECT_TRUE(test::captured_lines().empty()) << all_lines();

    delete symtable_stack;
    symtable_stack = nullptr;
}

} // namespace
} // namespace kqc
