// Tests of the module-level output: the thread-variable list in table order, whether a module
// produced code, its object files in the link lists, and the local tables freed after a module.
#include "parser/pmodroutines.h"

#include <gtest/gtest.h>

#include "asmout/aasmbase.h"
#include "asmout/aasmtai.h"
#include "symbols/kqu.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc::nodetest {
namespace {

class ModuleOutput : public NodeFixture {
  protected:
    void SetUp() override {
        NodeFixture::SetUp();
        aasmtai_init();
        module->localsymtable =
            new tstaticsymtable("U", static_cast<uint16_t>(module->loaded_index));
    }
    tstaticvarsym* threadvar(TSymtable* table, const std::string& name, tdef* def) {
        auto* sym = new tstaticvarsym(name, vs_value, def, {vo_is_thread_var});
        table->insert(sym);
        return sym;
    }
    /// The 32-bit constants of the globals list, as their values or "@" + symbol name.
    static std::vector<std::string> global_words() {
        std::vector<std::string> words;
        for (auto* p = current_asmdata->asm_lists[al_globals]->first(); p; p = p->next) {
            auto* item = static_cast<tai*>(p);
            if (item->typ != ait_const) continue;
            auto* c = static_cast<tai_const*>(item);
            words.push_back(c->sym ? "@" + c->sym->name() : std::to_string(c->value));
        }
        return words;
    }
};

TEST_F(ModuleOutput, ThreadVariablesOfTheInterfaceComeFirstEachWithItsSize) {
    tstaticvarsym* impl = threadvar(module->localsymtable, "Counter", predef_longint);
    tstaticvarsym* intf = threadvar(unit, "Flag", predef_boolean);
    global_var("Plain", predef_longint);
    write_threadvar_list();
    EXPECT_NE(module->flags & static_cast<int32_t>(modflag_threadvars), 0);
    EXPECT_EQ(global_words(), (std::vector<std::string>{"@" + intf->mangled_name(), "1",
                                                        "@" + impl->mangled_name(), "4", "0"}));
}

TEST_F(ModuleOutput, WithoutThreadVariablesThereIsNoList) {
    global_var("Plain", predef_longint);
    write_threadvar_list();
    EXPECT_EQ(module->flags & static_cast<int32_t>(modflag_threadvars), 0);
    EXPECT_TRUE(current_asmdata->asm_lists[al_globals]->is_empty());
}

TEST_F(ModuleOutput, AModuleHasCodeWhenAnyListHoldsAnItem) {
    EXPECT_FALSE(module_has_code());
    current_asmdata->asm_lists[al_typedconsts]->append(tai_const::create_32bit(1));
    EXPECT_TRUE(module_has_code());
    status.error_count = 1;
    EXPECT_FALSE(module_has_code());
    status.error_count = 0;
}

TEST_F(ModuleOutput, TheObjectFileJoinsTheLinkListsAndSmartLinkingItsLibrary) {
    module->object_file_name = "u.o";
    module->static_library_file_name = "libpu.a";
    current_settings.module_switches.include(cs_create_smart);
    add_module_object_to_link_lists();
    int32_t flags = 0;
    EXPECT_EQ(module->link_unit_objects.take_first(flags), "u.o");
    EXPECT_EQ(flags, link_static);
    EXPECT_NE(module->flags & static_cast<int32_t>(modflag_object_file), 0);
    const bool pieces = !use_sections_per_function();
    EXPECT_EQ(module->link_unit_static_libs.take_first(flags), pieces ? "libpu.a" : "");
    EXPECT_EQ((module->flags & static_cast<int32_t>(modflag_smartlink_lib)) != 0, pieces);
}

TEST_F(ModuleOutput, LocalTablesAreFreedDeepestFirstExceptOfInlineRoutines) {
    // The routines are the unit's.
    symtable_stack->pop(routine->localst);
    symtable_stack->pop(routine->parast);
    tprocdef* outer = routine_of("Outer", {});
    symtable_stack->push(outer->localst);
    auto* nested_sym = new tprocsym("Nested");
    outer->localst->insert(nested_sym);
    tprocdef* nested = add_overload(nested_sym, {});
    symtable_stack->pop(outer->localst);
    tprocdef* inlined = routine_of("Inlined", {});
    inlined->procoptions.include(po_inline);
    ASSERT_EQ(nested->owner, outer->localst);
    free_routine_local_symtables(unit);
    EXPECT_EQ(outer->localst, nullptr);
    EXPECT_NE(inlined->localst, nullptr);
}

} // namespace
} // namespace kqc::nodetest
