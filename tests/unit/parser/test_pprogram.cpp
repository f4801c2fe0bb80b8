// Tests of the tables only a program carries: which modules INITFINAL lists and in which order,
// the thread-variable and resource-string tables, the version text with the sizes, and the
// automatically loaded units' list.
#include "parser/pprogram.h"

#include <gtest/gtest.h>

#include <sstream>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/symtable.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

// Each test builds a small set of loaded modules by hand, calls one table writer and compares the
// globals list, rendered as text, with the expected lines. The writers take their input from the
// global module lists and the modules' flags, so add_module and the flags must come before the
// call.
class ProgramTables : public ::testing::Test {
  protected:
    void SetUp() override {
        init_units();
        startup_globals();
        current_settings = initial_settings;
        unittest::start_diagnostics();
        symtable_init();
        // A non-null cpu_align_class marks this setup as already done. TearDown does not undo it,
        // so later tests in the same process skip the call.
        if (!cpu_align_class) aasmtai_init();
        program_ = add_module("prog.pas", false, "PROG");
        current_module = main_module = program_;
        // A failed assertion here ends SetUp before current_asmdata is set, and the test body is
        // then not run; TearDown still is.
        ASSERT_TRUE(select_target(system_arm_linux));
        current_asmdata = program_->asmdata;
    }
    void TearDown() override {
        // The plain pointers are cleared first, then the load order goes before the modules its
        // entries refer to.
        current_asmdata = nullptr;
        current_module = main_module = nullptr;
        used_units_in_load_order.reset();
        loaded_modules.reset();
        symtable_done();
        unittest::stop_diagnostics();
        shutdown_globals();
        final_units();
    }

    /// A loaded module with its implementation table and `flags`; a unit is also in the load
    /// order of finished units.
    tmodule* add_module(const std::string& file, bool is_unit, const std::string& name,
                        int32_t flags = 0) {
        auto* m = new tmodule(nullptr, file, is_unit);
        m->set_module_name(name);
        m->flags = flags;
        add_loaded_module(m);
        // The table takes its name from module_name, so set_module_name has to run first.
        m->localsymtable = new tstaticsymtable(m->module_name, static_cast<uint16_t>(m->loaded_index));
        // The program stays out of this list, which is created with the first unit. The order of
        // the add_module calls is therefore the load order the tests see.
        if (is_unit) {
            if (!used_units_in_load_order) used_units_in_load_order = std::make_unique<TLinkedList>();
            used_units_in_load_order->append(new tused_unit(m, true, false, nullptr));
        }
        return m;
    }

    /// The globals list in short form, one item a line: "section NAME", "symbol NAME",
    /// "word N", "word NAME", "byte N", "string TEXT", "end NAME"; alignment and cut items left
    /// out.
    static std::string globals() {
        std::ostringstream out;
        for (TLinkedListItem* i = current_asmdata->asm_lists[al_globals]->first(); i; i = i->next) {
            auto* item = static_cast<tai*>(i);
            switch (item->typ) {
            case ait_section:
                out << "section " << static_cast<tai_section*>(item)->name << "\n";
                break;
            case ait_symbol:
                out << "symbol " << static_cast<tai_symbol*>(item)->sym->name() << "\n";
                break;
            case ait_symbol_end:
                out << "end " << static_cast<tai_symbol_end*>(item)->sym->name() << "\n";
                break;
            case ait_const: {
                auto* c = static_cast<tai_const*>(item);
                // Only the one-byte size is told apart; a constant of another size prints as
                // "word". A symbol takes precedence over the value.
                out << (c->size() == 1 ? "byte " : "word ");
                if (c->sym)
                    out << c->sym->name() << "\n";
                else
                    out << c->value << "\n";
                break;
            }
            case ait_string:
                out << "string " << static_cast<tai_string*>(item)->str << "\n";
                break;
            default:
                break;
            }
        }
        return out.str();
    }

    // Registered by SetUp with no flags; a test sets them directly when the program itself should
    // appear in a table.
    tmodule* program_ = nullptr;
};

// The count is 3 because B has neither flag and is skipped. Each listed module gives an init and a
// finalize word, with 0 for the one it lacks: A has no FINALIZE, the program no INIT. The program
// comes last although it was registered first.
TEST_F(ProgramTables, InitFinalListsUnitsInLoadOrderThenTheProgram) {
    add_module("a.pas", true, "A", modflag_init);
    add_module("b.pas", true, "B");
    add_module("c.pas", true, "C", modflag_init | modflag_finalize);
    program_->flags = modflag_finalize;
    write_initfinal_table();
    EXPECT_EQ(globals(), "section INITFINAL\n"
                         "symbol INITFINAL\n"
                         "word 3\nword 0\n"
                         "word INIT$_A\nword 0\n"
                         "word INIT$_C\nword FINALIZE$_C\n"
                         "word 0\nword FINALIZE$_P$PROG\n"
                         "end INITFINAL\n");
}

// The section and both symbols are written even when no module qualifies; only the pairs are
// missing.
TEST_F(ProgramTables, InitFinalOfModulesWithoutCodeHoldsTheCountOnly) {
    add_module("a.pas", true, "A");
    write_initfinal_table();
    EXPECT_EQ(globals(), "section INITFINAL\nsymbol INITFINAL\nword 0\nword 0\nend INITFINAL\n");
}

// Each table picks modules by its own flag: A and the program have thread variables, A and B
// resource strings. Both counts are thus 2, but a resource-string entry takes two words, start and
// end.
TEST_F(ProgramTables, ThreadVariableAndResourceStringTablesListTheirModules) {
    add_module("a.pas", true, "A", modflag_threadvars | modflag_resourcestrings);
    add_module("b.pas", true, "B", modflag_resourcestrings);
    program_->flags = modflag_threadvars;
    write_threadvar_tables();
    EXPECT_EQ(globals(), "section ZVK_THREADVARTABLES\nsymbol ZVK_THREADVARTABLES\n"
                         "word 2\nword THREADVARLIST_A\nword THREADVARLIST_P$PROG\n"
                         "end ZVK_THREADVARTABLES\n");
    // A fresh list keeps the first table out of the second comparison, since globals() renders the
    // whole list.
    current_asmdata->asm_lists[al_globals] = std::make_unique<TAsmList>();
    // The resource strings follow the registration order, the program first.
    write_resourcestring_tables();
    EXPECT_EQ(globals(), "section ZVK_RESOURCESTRINGTABLES\nsymbol ZVK_RESOURCESTRINGTABLES\n"
                         "word 2\nword RESSTR_A_START\nword RESSTR_A_END\n"
                         "word RESSTR_B_START\nword RESSTR_B_END\n"
                         "end ZVK_RESOURCESTRINGTABLES\n");
}

// The sizes are set to distinct values so that swapped stack and heap sections would show. The
// valgrind marker is a single byte, unlike the sizes; SetUp restores current_settings, so the
// switch does not reach the next test.
TEST_F(ProgramTables, VersionTextAndSizes) {
    stack_size = 262144;
    heap_size = 65536;
    current_settings.global_switches.include(cs_gdb_valgrind);
    write_version_and_sizes();
    EXPECT_EQ(globals(), "section version\n"
                         "string ZVK " + full_version_string() + " [2006/12/15] for arm - Linux\n"
                         "section __stklen\nsymbol __stklen\nword 262144\n"
                         "section __heapsize\nsymbol __heapsize\nword 65536\n"
                         "section __zvk_valgrind\nsymbol __zvk_valgrind\nbyte 1\n");
}

} // namespace
} // namespace kqc
