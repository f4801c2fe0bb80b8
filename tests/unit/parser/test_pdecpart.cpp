// Tests of the declaration parts: the section loop and where it stops, exports inside a routine
// and where the target has none, forward classes left unresolved by mode, the statement block
// of a routine and of a library, and the FAIL keyword of constructor bodies.
#include "parser/pdecpart.h"

#include <gtest/gtest.h>

#include "infra/systems.h"
#include "parser/parser.h"
#include "symbols/kqu.h"
#include "tests/unit/parser/decl_fixture.h"

namespace kqc::test {
namespace {

class DeclarationParts : public DeclFixture {
  protected:
    /// Declarations are read inside the test routine.
    void inside_routine() {
        symtable_stack->push(routine->parast);
        symtable_stack->push(routine->localst);
        current_procinfo = procinfo.get();
        pushed_ = true;
    }
    /// Declarations are read at module level: a level-1 routine whose locals are the unit's.
    void at_module_level() {
        main_ = std::make_unique<tcgprocinfo>(nullptr);
        main_def_ = new tprocdef(1);
        TSymtable::free_table(main_def_->localst);
        main_def_->localst = unit;
        main_->procdef = main_def_;
        current_procinfo = main_.get();
    }
    void TearDown() override {
        if (main_def_) main_def_->localst = nullptr;
        current_procinfo = nullptr;
        if (pushed_) {
            symtable_stack->pop(routine->localst);
            symtable_stack->pop(routine->parast);
        }
        main_.reset();
        target_info.system = saved_system_;
        DeclFixture::TearDown();
    }

    bool declarations(const std::string& source, bool is_library = false) {
        return begin(source) && guarded([&] { parse_declarations(is_library); });
    }

    tsystem saved_system_ = target_info.system;

  private:
    std::unique_ptr<tcgprocinfo> main_;
    tprocdef* main_def_ = nullptr;
    bool pushed_ = false;
};

TEST_F(DeclarationParts, SectionsFollowEachOtherUntilTheBlock) {
    inside_routine();
    current_settings.module_switches.include(cs_support_goto);
    ASSERT_TRUE(declarations("const c = 1; label 10; const d = 'x';\nbegin"));
    EXPECT_EQ(token, _BEGIN);
    EXPECT_EQ(status.error_count, 0);
    for (const char* name : {"C", "D", "10"})
        EXPECT_NE(routine->localst->find(name), nullptr) << name;
}

TEST_F(DeclarationParts, ExportsInsideARoutineIsSkippedToItsSemicolon) {
    inside_routine();
    ASSERT_TRUE(declarations("exports foo index 3;\nconst k = 2;\nbegin"));
    EXPECT_EQ(positions_of(msgid::parser_e_parsersyntaxerror), (std::vector<std::string>{"1:1"}));
    EXPECT_EQ(token, _BEGIN);
    EXPECT_NE(routine->localst->find("K"), nullptr);
    EXPECT_EQ(messages().size(), 1U);
}

TEST_F(DeclarationParts, ExportsInAProgramOfATargetWithoutThemStopsAtBegin) {
    at_module_level();
    target_info.system = system_arm_gba;
    EXPECT_FALSE(declarations("exports foo;\nbegin"));
    EXPECT_EQ(positions_of(msgid::parser_w_useofunsupportedfeature),
              (std::vector<std::string>{"1:1"}));
    EXPECT_EQ(positions_of(msgid::scan_f_syntaxerrorexpected).size(), 1U);
}

TEST_F(DeclarationParts, AnUnresolvedForwardClassIsReportedInZvkModeOnly) {
    struct Case {
        const char* name;
        tmodeswitches mode;
        size_t reports;
    };
    inside_routine();
    for (const Case& c :
         {Case{"TZvk", objzvk_mode_switches, 1}, Case{"TDelphi", delphi_mode_switches, 0}}) {
        // A class declared forward whose body never came.
        auto* cls = new tobjectdef(odt_class, c.name, nullptr);
        cls->objectoptions.include(oo_is_forward);
        routine->localst->insert(new ttypesym(c.name, cls));
        current_settings.mode_switches = c.mode;
        ASSERT_TRUE(declarations("begin"));
        EXPECT_EQ(positions_of(msgid::sym_e_forwardtypenotresolved).size(), c.reports) << c.name;
        routine->localst->delete_sym(routine->localst->find(upper_string(c.name)));
    }
}

TEST_F(DeclarationParts, ARoutineBlockIsItsCompoundStatement) {
    inside_routine();
    tnode* tree = nullptr;
    ASSERT_TRUE(begin("const c = 1; begin end") && guarded([&] { tree = parse_block(false); }));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nodetype, blockn);
    EXPECT_TRUE(messages().empty());
    delete tree;
}

TEST_F(DeclarationParts, ALibraryEndingAtEndHasAnEmptyStatement) {
    at_module_level();
    tnode* tree = nullptr;
    ASSERT_TRUE(begin("end.") && guarded([&] { tree = parse_block(true); }));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nodetype, nothingn);
    EXPECT_EQ(token, _POINT);
    delete tree;
}

TEST_F(DeclarationParts, AUnitInitializationPartSetsTheInitFlag) {
    at_module_level();
    module->is_unit = true;
    tnode* tree = nullptr;
    ASSERT_TRUE(begin("initialization end.") && guarded([&] { tree = parse_block(false); }));
    EXPECT_NE(module->flags & static_cast<int32_t>(modflag_init), 0);
    delete tree;
}

TEST_F(DeclarationParts, NestedRoutinesLoseTheirTreesWithTheirParent) {
    // With an error counted no code is generated, but every tree still goes.
    status.error_count = 1;
    auto parent = std::make_unique<tcgprocinfo>(nullptr);
    parent->procdef = routine;
    parent->code_tree = nodetest::block({});
    auto* older = new tcgprocinfo(parent.get());
    older->procdef = routine;
    older->code_tree = nodetest::block({});
    auto* newer = new tcgprocinfo(parent.get());
    newer->procdef = routine;
    newer->code_tree = nodetest::block({});
    parent->nested_list.insert(older);
    parent->nested_list.insert(newer);
    auto* deeper = new tcgprocinfo(newer);
    deeper->procdef = routine;
    deeper->code_tree = nodetest::block({});
    newer->nested_list.insert(deeper);
    const tlocalswitches before = current_settings.local_switches;
    generate_code_with_nested(parent.get());
    for (tcgprocinfo* pi : {parent.get(), older, newer, deeper})
        EXPECT_EQ(pi->code_tree, nullptr);
    EXPECT_EQ(current_settings.local_switches, before);
    status.error_count = 0;
}

// An abort inside a body frees the routine's procinfo on the way out: neither the module nor
// the parser may keep pointing at it, or the module's shut-down frees it again.
TEST_F(DeclarationParts, AnAbortInABodyLeavesTheParentCurrent) {
    at_module_level();
    tprocinfo* main = current_procinfo;
    // The comment is still open at the end of the file: a fatal error.
    EXPECT_FALSE(declarations("procedure P;\nbegin\n  { never closed\nend;\n"));
    EXPECT_EQ(positions_of(msgid::scan_f_unexpectedendoffile).size(), 1u) << all_lines();
    EXPECT_EQ(current_procinfo, main);
    EXPECT_EQ(module->procinfo, main);
    // The fixture frees its own main procinfo.
    module->procinfo = nullptr;
}

TEST_F(DeclarationParts, FailIsAKeywordWhileItsModeIsRaised) {
    ASSERT_TRUE(begin("fail"));
    EXPECT_EQ(token, _ID);
    EXPECT_EQ(id_token, _FAIL);
    const tmodeswitch old = set_keyword_mode(_FAIL, m_all);
    ASSERT_TRUE(begin("fail"));
    EXPECT_EQ(token, _FAIL);
    EXPECT_EQ(set_keyword_mode(_FAIL, old), m_all);
    ASSERT_TRUE(begin("fail"));
    EXPECT_EQ(token, _ID);
}

} // namespace
} // namespace kqc::test
