// Tests of the per-module assembler data and its lists: defining and referring to symbols,
// label numbering, alternative symbols for duplicated code, list emptiness and positions, and
// how modules, label symbols and the module compiler hand the assembler data around.
#include "asmout/aasmdata.h"

#include <gtest/gtest.h>

#include "asmout/aasmtai.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "parser/parser.h"
#include "symbols/fkqu.h"
#include "symbols/fmodule.h"
#include "symbols/symsym.h"
#include "tests/unit/parser/directive_scan.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

using unittest::expect_internal_error;

/// The name without counting a use: a local label outside the dictionary makes its name
/// through the counting getter, so the use is taken back.
std::string plain_name(const TAsmSymbol* sym) {
    // A symbol held by a dictionary has its name stored there, and reading it through the base
    // class counts nothing.
    if (sym->owner() != nullptr) return sym->TFPHashObject::name();
    auto* label = const_cast<TAsmSymbol*>(sym);
    // The name must be taken before the count is lowered: the getter raises it first, so the
    // decrement cannot meet a count of zero, which is an internal error.
    std::string name = label->name();
    label->dec_refs();
    return name;
}

/// Fresh assembler data of a module "MyUnit" as the current one, with the ARM label prefix.
class AsmData : public ::testing::Test {
  protected:
    // The data member already exists when this runs, so it is built before the label prefix is
    // set. The prefix only has to be in place before a test asks for label names.
    void SetUp() override {
        unittest::start_diagnostics();
        saved_asm_ = target_asm;
        target_asm.label_prefix = ".L";
        aasmtai_init();
        aasmdata_init();
        current_asmdata = &data;
    }
    // The current data points at a member of this fixture, so the pointer is cleared before that
    // member is destroyed. The file position is reset because a test here moves it.
    void TearDown() override {
        current_asmdata = nullptr;
        target_asm = saved_asm_;
        current_filepos = tfileposinfo{};
        unittest::stop_diagnostics();
    }
    // The mixed-case name lets the tests tell the upper-case name from the name as written.
    TAsmData data{"MyUnit"};

  private:
    tasminfo saved_asm_;
};

TEST_F(AsmData, NewDataHasItsNamesEmptyListsAndCfiObject) {
    EXPECT_EQ(data.name, "MYUNIT");
    EXPECT_EQ(data.realname, "MyUnit");
    for (const auto& list : data.asm_lists) {
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->is_empty());
    }
    ASSERT_NE(data.current_asm_list, nullptr);
    EXPECT_NE(data.asm_cfi, nullptr);
    // Both names are cut to 80 characters, so 100 letters lose their last 20.
    const std::string long_name(100, 'x');
    TAsmData long_data(long_name);
    EXPECT_EQ(long_data.realname, std::string(80, 'x'));
    EXPECT_EQ(long_data.name, std::string(80, 'X'));
}

// A mere reference creates the symbol as external and untyped. The later definition fills in that
// same object, so pointers taken from the reference stay valid. Binding and type both change here
// without an error, which a second definition could not do.
TEST_F(AsmData, ReferredSymbolTakesAnyDefinition) {
    TAsmSymbol* ref = data.ref_asm_symbol("foo");
    EXPECT_EQ(ref->bind, AB_EXTERNAL);
    EXPECT_EQ(ref->typ, AT_NONE);
    TAsmSymbol* def = data.define_asm_symbol("foo", AB_GLOBAL, AT_FUNCTION);
    EXPECT_EQ(def, ref);
    EXPECT_EQ(def->bind, AB_GLOBAL);
    EXPECT_EQ(def->typ, AT_FUNCTION);
    // Referring again changes nothing.
    EXPECT_EQ(data.ref_asm_symbol("foo"), def);
    EXPECT_EQ(def->bind, AB_GLOBAL);
    EXPECT_EQ(data.asm_symbol_dict.count(), 1);
}

// Every case starts from a symbol defined as local data and defines it again. Changing one
// property updates the symbol in place. Changing both raises the internal error before either is
// stored.
TEST_F(AsmData, DefinedSymbolChangesBindingOrTypeButNotBoth) {
    struct Case {
        const char* what;
        TAsmsymbind bind;
        TAsmsymtype typ;
        bool clash;
    };
    for (const Case& c :
         {Case{"same", AB_LOCAL, AT_DATA, false}, Case{"binding only", AB_GLOBAL, AT_DATA, false},
          Case{"type only", AB_LOCAL, AT_FUNCTION, false},
          Case{"both", AB_GLOBAL, AT_FUNCTION, true}}) {
        SCOPED_TRACE(c.what);
        // Fresh data for each case keeps the redefinition of one from being the starting point of
        // the next.
        TAsmData d("m");
        TAsmSymbol* bar = d.define_asm_symbol("bar", AB_LOCAL, AT_DATA);
        if (c.clash) {
            expect_internal_error([&] { d.define_asm_symbol("bar", c.bind, c.typ); }, 200603261);
            EXPECT_EQ(bar->bind, AB_LOCAL);
            EXPECT_EQ(bar->typ, AT_DATA);
        } else {
            EXPECT_EQ(d.define_asm_symbol("bar", c.bind, c.typ), bar);
            EXPECT_EQ(bar->bind, c.bind);
            EXPECT_EQ(bar->typ, c.typ);
        }
    }
}

TEST_F(AsmData, NamesAreCaseSensitive) {
    TAsmSymbol* lower = data.define_asm_symbol("foo", AB_GLOBAL, AT_DATA);
    TAsmSymbol* upper = data.ref_asm_symbol("FOO");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(data.find_asm_symbol("foo"), lower);
    EXPECT_EQ(data.find_asm_symbol("FOO"), upper);
    EXPECT_EQ(data.find_asm_symbol("Foo"), nullptr);
}

// Each label type has its own counter starting at 1, so the address label and the line label are
// both number 1 although three jump labels came first.
TEST_F(AsmData, LabelsAreNumberedPerType) {
    TAsmLabel* j1 = data.new_jump_label();
    TAsmLabel* j2 = data.new_jump_label();
    TAsmLabel* j3 = data.new_jump_label();
    TAsmLabel* a1 = data.new_addr_label();
    TAsmLabel* l1 = data.new_label(alt_dbgline);
    TAsmLabel* d1 = data.new_data_label();
    TAsmLabel* d2 = data.new_data_label();
    EXPECT_EQ(plain_name(j1), ".Lj1");
    EXPECT_EQ(plain_name(j2), ".Lj2");
    EXPECT_EQ(plain_name(j3), ".Lj3");
    EXPECT_EQ(plain_name(a1), ".La1");
    EXPECT_EQ(plain_name(l1), ".Ll1");
    EXPECT_EQ(j3->labelnr, 3);
    EXPECT_EQ(a1->labelnr, 1);
    // Data labels are module-global, named after the upper-case module name.
    EXPECT_EQ(plain_name(d1), "_$MYUNIT$_Ld1");
    EXPECT_EQ(plain_name(d2), "_$MYUNIT$_Ld2");
    EXPECT_EQ(d2->bind, AB_GLOBAL);
    // Nothing looks a local label up by name: it stays out of the dictionary, the data
    // labels go in.
    EXPECT_EQ(data.find_asm_symbol(".Lj2"), nullptr);
    EXPECT_EQ(data.find_asm_symbol("_$MYUNIT$_Ld2"), d2);
    // The name of this label was read above, but plain_name took that use back.
    EXPECT_EQ(j2->get_refs(), 0);
}

TEST_F(AsmData, AlternativeSymbolsForDuplicatedCode) {
    TAsmLabel* j = nullptr;
    // Five labels are made so that the number in the name, 5, cannot be confused with the copy
    // suffix, 1.
    for (int i = 0; i < 5; ++i)
        j = data.new_jump_label();
    ASSERT_EQ(plain_name(j), ".Lj5");
    const int32_t before = data.asm_symbol_dict.count();

    // The copy is named after the label with "_1" added, entered in the dictionary and linked
    // through altsymbol. While that link is set, a further request does nothing, so all references
    // within one copied block share one symbol.
    data.make_alt_symbol(j);
    TAsmSymbol* first = j->altsymbol;
    ASSERT_NE(first, nullptr);
    data.make_alt_symbol(j); // already has one
    EXPECT_EQ(j->altsymbol, first);
    EXPECT_EQ(data.asm_symbol_dict.count(), before + 1);
    EXPECT_EQ(plain_name(first), ".Lj5_1");
    EXPECT_EQ(data.alt_symbol_list.count(), 1);

    // Resetting ends the block: it clears the link and empties the list, but does not delete the
    // copy, since code already generated may still refer to it.
    data.reset_alt_symbols();
    EXPECT_EQ(j->altsymbol, nullptr);
    EXPECT_EQ(data.alt_symbol_list.count(), 0);
    EXPECT_EQ(data.find_asm_symbol(".Lj5_1"), first); // the copy stays

    // The next copied block gets a second symbol of the same name; lookups find the newer one.
    data.make_alt_symbol(j);
    TAsmSymbol* second = j->altsymbol;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(data.asm_symbol_dict.count(), before + 2);
    EXPECT_EQ(data.find_asm_symbol(".Lj5_1"), second);
    EXPECT_EQ(plain_name(first), ".Lj5_1");
    EXPECT_EQ(plain_name(second), ".Lj5_1");
}

// An empty list has a count of 1, because the start marker is an item too. Code that wants to know
// whether anything was added must ask is_empty, not compare the count with 0.
TEST_F(AsmData, NewListHoldsOnlyItsStartMarker) {
    TAsmList list;
    EXPECT_TRUE(list.is_empty());
    EXPECT_EQ(list.count(), 1);
    auto* marker = dynamic_cast<tai_marker*>(list.first());
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->kind, mark_BlockStart);
    list.append(tai_const::create_32bit(1));
    EXPECT_FALSE(list.is_empty());
}

TEST_F(AsmData, LastFilePosComesFromTheLastItemThatCarriesOne) {
    TAsmList list;
    TAsmLabel* l = data.new_jump_label();
    // Neither a label nor a constant carries a file position, so a list of just these has none to
    // report.
    list.append(new tai_label(l));
    list.append(tai_const::create_32bit(7));
    EXPECT_FALSE(list.last_file_pos().has_value());

    current_filepos = tfileposinfo{12, 3, 1, 2};
    list.append(new tai_string("abc"));
    current_filepos = tfileposinfo{40, 1, 1, 2};
    list.append(new tai_label(data.new_jump_label()));
    list.append(tai_const::create_8bit(1));
    ASSERT_TRUE(list.last_file_pos().has_value());
    EXPECT_EQ(*list.last_file_pos(), (tfileposinfo{12, 3, 1, 2}));
}

// ---------------------------------------------------------------------------------------------
// Modules and label symbols

class ModuleAsmData : public unittest::UnitFixture {
  protected:
    // The base fixture is set up first and torn down last, so the assembler saved here is the one
    // it left, and it is put back before the base cleans up.
    void SetUp() override {
        UnitFixture::SetUp();
        saved_asm_ = target_asm;
        target_asm.label_prefix = ".L";
    }
    void TearDown() override {
        current_asmdata = nullptr;
        target_asm = saved_asm_;
        UnitFixture::TearDown();
    }

  private:
    tasminfo saved_asm_;
};

TEST_F(ModuleAsmData, ModuleOwnsItsDataUnderItsNames) {
    ASSERT_NE(module->asmdata, nullptr);
    EXPECT_EQ(module->asmdata->realname, "u");
    EXPECT_EQ(module->asmdata->name, "U");
    // Renaming the module reaches the data it already has, so labels made afterwards carry the new
    // name.
    module->set_module_name("MyUnit");
    EXPECT_EQ(module->asmdata->realname, "MyUnit");
    EXPECT_EQ(module->asmdata->name, "MYUNIT");
    EXPECT_EQ(plain_name(module->asmdata->new_data_label()), "_$MYUNIT$_Ld1");
}

// The old data is gone after the reset, and the pointer to it must not be used again. The current
// data is cleared only if it was this module's own.
TEST_F(ModuleAsmData, ResetReplacesTheDataAndClearsTheCurrentOne) {
    TAsmData* old = module->asmdata;
    old->new_jump_label();
    current_asmdata = old;
    module->reset();
    ASSERT_NE(module->asmdata, nullptr);
    EXPECT_EQ(current_asmdata, nullptr);
    EXPECT_EQ(module->asmdata->asm_symbol_dict.count(), 0);
    EXPECT_EQ(module->asmdata->realname, "u");

    // Data of another module stays current.
    TAsmData other("other");
    current_asmdata = &other;
    module->reset();
    EXPECT_EQ(current_asmdata, &other);
    // The other data is local to this test, so the global must let go of it before it is
    // destroyed.
    current_asmdata = nullptr;
}

TEST_F(ModuleAsmData, DestroyingTheModuleClearsTheCurrentData) {
    auto* m = new tmodule(nullptr, "other.pas", true);
    current_asmdata = m->asmdata;
    delete m;
    EXPECT_EQ(current_asmdata, nullptr);
}

// The first request for the name makes the label and marks the symbol as defined, and later
// requests reuse that label. Unlike a label from new_jump_label, this one can be found in the
// dictionary by its name.
TEST_F(ModuleAsmData, LabelSymbolGetsOneJumpLabelOnFirstRequest) {
    current_asmdata = module->asmdata;
    tlabelsym first("L1");
    tlabelsym second("L2");
    EXPECT_EQ(first.mangled_name(), ".Lj1");
    EXPECT_TRUE(first.defined);
    EXPECT_EQ(first.mangled_name(), ".Lj1");
    EXPECT_EQ(second.mangled_name(), ".Lj2");
    ASSERT_NE(first.asmlabel, nullptr);
    EXPECT_EQ(first.asmlabel->get_refs(), 2); // each request prints the name
    EXPECT_EQ(module->asmdata->find_asm_symbol(".Lj1"), first.asmlabel);

    current_asmdata = nullptr;
    tlabelsym orphan("L3");
    // The label has to be made in the current data, so a first request without any is an internal
    // error.
    expect_internal_error([&] { orphan.mangled_name(); }, 200204171);
}

// ---------------------------------------------------------------------------------------------
// The module compiler

class CompilerAsmData : public test::DirectiveScan {};

TEST_F(CompilerAsmData, CompilationUsesTheModulesDataAndPutsBackTheInterruptedOne) {
    ASSERT_TRUE(start("unit outer; interface implementation end."));
    tmodule* main = current_module;
    // These globals are set by hand to look like a main module interrupted in the middle of its
    // compilation, which is the state the unit's compilation has to put back.
    compiling_module = main;
    current_asmdata = main->asmdata;
    TSymtablestack main_symbols;
    symtable_stack = &main_symbols;

    std::string unit_file = write_file("u.pas", "unit u; interface implementation end.");
    auto* unit = new tkqumodule(main, unit_file, "", true);
    add_loaded_module(unit);
    // The unit must be registered, in the compile state and the current module before its source
    // is compiled.
    unit->state = ms_compile;
    current_module = unit;
    ASSERT_TRUE(guarded([&] { compile_source_file(unit_file); })) << all_lines();
    current_module = main;

    // The unit's data lived for its compilation only.
    EXPECT_EQ(unit->asmdata, nullptr);
    EXPECT_EQ(current_asmdata, main->asmdata);
    EXPECT_NE(main->asmdata, nullptr);
    // The symbol table stack is a local object, so the global pointer is cleared before it goes
    // out of scope.
    symtable_stack = nullptr;
}

// With no interrupted compilation to return to, the current data ends as null, and the main
// module's own data is released as a unit's is.
TEST_F(CompilerAsmData, MainCompilationLeavesNoCurrentData) {
    std::string file = write_file("p.pas", "program p; begin end.");
    ASSERT_TRUE(guarded([&] { compile_source_file(file); }));
    ASSERT_NE(main_module, nullptr);
    EXPECT_EQ(main_module->asmdata, nullptr);
    EXPECT_EQ(current_asmdata, nullptr);
}

} // namespace
} // namespace kqc
