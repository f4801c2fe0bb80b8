// Tests of the module-level output: the thread-variable list in table order, whether a module
// produced code, its object files in the link lists, and the local tables freed after a module
// or, where nothing later reads them, as soon as their routine's code is streamed.
#include "parser/pmodroutines.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "asmout/aasmbase.h"
#include "asmout/aasmtai.h"
#include "asmout/assemble.h"
#include "codegen/procinfo.h"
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

/// Routines of a program whose code streams out: each outermost routine's local table goes with
/// its code tree unless the module's end still reads it.
class StreamedRoutines : public ModuleOutput {
  protected:
    void SetUp() override {
        ModuleOutput::SetUp();
        module->is_unit = false;
        symtable_stack->pop(routine->localst);
        symtable_stack->pop(routine->parast);
        current_asmdata->streams.push_back(std::make_unique<TAssembler>(false));
    }
    /// A routine with one local variable; `fill` adds more to its local table.
    tprocdef* routine_with_locals(const std::string& name,
                                  const std::function<void(tprocdef*)>& fill = {}) {
        tprocdef* pd = routine_of(name, {});
        pd->localst->insert(new tlocalvarsym("I", vs_value, predef_longint, {}));
        symtable_stack->push(pd->localst);
        if (fill) fill(pd);
        symtable_stack->pop(pd->localst);
        return pd;
    }
    /// A routine declared in `outer`'s local table.
    static tprocdef* nested_in(tprocdef* outer) {
        symtable_stack->push(outer->localst);
        auto* sym = new tprocsym("Nested");
        outer->localst->insert(sym);
        auto* nested = new tprocdef(3);
        nested->procsym = sym;
        sym->add_procdef(nested);
        symtable_stack->pop(outer->localst);
        return nested;
    }
    /// The routine's code is written and its tree freed, as at the end of its body.
    static void finish(tprocdef* pd, tcgprocinfo* parent = nullptr) {
        tcgprocinfo pi(parent);
        pi.procdef = pd;
        pi.free_code_tree();
    }
};

TEST_F(StreamedRoutines, ALocalTableGoesOnceTheCodeIsWrittenAndTheFunctionResultWithIt) {
    tprocdef* pd = routine_with_locals("Plain", [](tprocdef* p) {
        auto* result = new tlocalvarsym("RESULT", vs_value, predef_longint, {vo_is_funcret});
        p->localst->insert(result);
        p->funcretsym = result;
    });
    finish(pd);
    EXPECT_EQ(pd->localst, nullptr);
    EXPECT_EQ(pd->funcretsym, nullptr);
}

TEST_F(StreamedRoutines, TablesThatSomethingLaterReadsStay) {
    const std::pair<const char*, std::function<void(tprocdef*)>> cases[] = {
        {"inline", [](tprocdef* p) { p->procoptions.include(po_inline); }},
        {"static local",
         [](tprocdef* p) { p->localst->insert(new tstaticvarsym("S", vs_value, predef_longint, {})); }},
        {"local type with an initialisation table",
         [](tprocdef*) {
             auto* arr = new tarraydef(0, 3, predef_longint);
             arr->set_element_def(predef_ansistring);
         }},
        {"local type whose type information is used",
         [](tprocdef*) { (new tarraydef(0, 3, predef_longint))->defstates.include(ds_rtti_table_used); }},
        {"nested inline routine",
         [](tprocdef* p) { nested_in(p)->procoptions.include(po_inline); }},
    };
    for (const auto& [what, fill] : cases) {
        tprocdef* pd = routine_with_locals(std::string("R") + std::to_string(unit->sym_list->count()), fill);
        finish(pd);
        EXPECT_NE(pd->localst, nullptr) << what;
    }
}

TEST_F(StreamedRoutines, TheTableStaysWhenTheModuleIsNotStreamedOrTheRoutineIsNested) {
    // A nested routine's table belongs to its parent's, which goes as a whole.
    tprocdef* outer = routine_with_locals("Outer");
    tcgprocinfo outer_pi(nullptr);
    outer_pi.procdef = outer;
    tprocdef* nested = nested_in(outer);
    finish(nested, &outer_pi);
    EXPECT_NE(nested->localst, nullptr);
    // With debug information the whole module is written at its end.
    current_asmdata->streams.clear();
    finish(outer);
    EXPECT_NE(outer->localst, nullptr);
}

TEST_F(StreamedRoutines, AUnitsFileGetsTheReferencesOfAFreedTableAsFromTheTable) {
    module->is_unit = true;
    // One type of this unit, the others of the system unit.
    auto* own_type = new tarraydef(0, 3, predef_longint);
    own_type->set_element_def(predef_longint);
    tprocdef* pd = routine_with_locals("InUnit", [own_type](tprocdef* p) {
        p->localst->insert(new tlocalvarsym("A", vs_value, own_type, {}));
        p->localst->insert(new tlocalvarsym("B", vs_value, predef_boolean, {}));
    });
    tdynamicarray& data = *module->deref_data;
    auto references = [&] {
        data.clear();
        pd->build_deref_impl();
        std::string bytes(static_cast<std::size_t>(data.size()), '\0');
        data.seek(0);
        data.read(bytes.data(), data.size());
        return bytes;
    };
    const std::string from_table = references();
    ASSERT_FALSE(from_table.empty());
    finish(pd);
    ASSERT_EQ(pd->localst, nullptr);
    EXPECT_EQ(references(), from_table);
}

} // namespace
} // namespace kqc::nodetest
