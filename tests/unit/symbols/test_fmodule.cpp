// Tests of the module model: naming, link containers, used and dependent units, reload flags,
// the unit and deref maps, reset and imports.
#include "symbols/fmodule.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/kqu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/unit/message_capture.h"

namespace kqc {
namespace {

using unittest::shown;

/// Diagnostics started with every level visible and lines captured; a fresh module list.
class ModuleTest : public ::testing::Test {
  protected:
    // Diagnostics come up before the verbosity letters are applied and the capture starts. The
    // module list comes last, so whatever adding a module reports is already captured.
    void SetUp() override {
        startup_diagnostics();
        apply_verbosity_letters("a");
        capture_.start();
        loaded_modules = std::make_unique<TLinkedList>();
    }
    // The modules go first, while diagnostics still run. current_module is a plain pointer that a
    // test may have aimed at one of them, so it is cleared right after.
    void TearDown() override {
        loaded_modules.reset();
        current_module = nullptr;
        shutdown_diagnostics();
        capture_.stop();
    }
    // Creates a module on the heap and hands it to the global list that TearDown drops, so the
    // tests never delete it. loaded_index follows the order of these calls, starting at 0, and the
    // map tests rely on that.
    static tmodule* add(const std::string& file, bool is_unit = true) {
        auto* m = new tmodule(nullptr, file, is_unit);
        add_loaded_module(m);
        return m;
    }
    // Searches what has been captured so far, so a test that cares about one particular call
    // clears shown just before it.
    static bool shown_contains(const std::string& part) { return unittest::was_shown(part); }

    unittest::MessageCapture capture_;
};

TEST_F(ModuleTest, ProgramsAreNamedProgramAndUnitsAfterTheirFile) {
    struct Case {
        const char* file;
        bool is_unit;
        const char *name, *real_name, *base_name;
    };
    // The last row shows that just the final extension is cut: lib/two.dots.pp becomes two.dots.
    // For a program the file name reaches base_name and source_name, while both module names are
    // fixed.
    const Case cases[] = {
        {"src/Hello.pas", false, "PROGRAM", "Program", "Hello"},
        {"Other.pp", false, "PROGRAM", "Program", "Other"},
        {"src/MyUnit.pas", true, "MYUNIT", "MyUnit", "MyUnit"},
        {"lib/two.dots.pp", true, "TWO.DOTS", "two.dots", "two.dots"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // This module is a local that is not put into loaded_modules, so it simply ends with the
        // round.
        tmodule m(nullptr, c.file, c.is_unit);
        EXPECT_EQ(m.module_name, c.name);
        EXPECT_EQ(m.real_module_name, c.real_name);
        EXPECT_EQ(m.base_name, normalize_file_name(c.base_name));
        EXPECT_EQ(m.source_name, c.file);
        EXPECT_EQ(m.state, ms_registered);
        EXPECT_TRUE(m.sources_avail && m.in_interface && m.in_module_header);
    }
}

TEST_F(ModuleTest, LinkContainersKeepOrderAndFilterByFlags) {
    tlinkcontainer c;
    // Each entry gets its own flag bit, so a mask of 2 can pick b.o alone.
    c.add("a.o", 1);
    c.add("b.o", 2);
    c.add("c.o", 4);
    EXPECT_TRUE(c.contains("b.o"));
    EXPECT_FALSE(c.contains("B.o"));
    // Taking consumes the container up to and including the match. c.o lies behind the match and
    // is therefore what take_first finds next.
    EXPECT_EQ(c.take_first_matching(2), "b.o"); // a.o is dropped on the way
    int32_t flags = 0;
    EXPECT_EQ(c.take_first(flags), "c.o");
    EXPECT_EQ(flags, 4);
    // On an empty container the name is empty and flags is set back to 0, so the 4 from the
    // previous call does not linger.
    EXPECT_EQ(c.take_first(flags), "");
    EXPECT_EQ(flags, 0);

    c.add("x.o", 1);
    c.add("y.o", 1);
    // With no match both entries are dropped on the way, so a failed search leaves the container
    // empty rather than untouched.
    EXPECT_EQ(c.take_first_matching(8), "");
    EXPECT_TRUE(c.is_empty());
}

TEST_F(ModuleTest, UsedUnitsTakeChecksumsOnlyFromCompiledUnits) {
    tmodule* user = add("user.pp");
    tmodule* done = add("done.pp");
    tmodule* pending = add("pending.pp");
    // The compiled state is what makes the checksums count. pending has crc 0x33 but is not
    // compiled, so its used-unit entry keeps checksum 0.
    done->state = ms_compiled;
    done->crc = 0x11;
    done->interface_crc = 0x22;
    pending->crc = 0x33;
    tused_unit* a = user->add_used_unit(done, true, nullptr);
    // add_used_unit takes over the user's in_interface as it stands at the call: a, added before
    // this switch, keeps true, and b gets false.
    user->in_interface = false;
    tused_unit* b = user->add_used_unit(pending, false, nullptr);
    EXPECT_EQ(a->checksum, 0x11u);
    EXPECT_EQ(a->interface_checksum, 0x22u);
    EXPECT_TRUE(a->in_interface);
    EXPECT_TRUE(a->in_uses);
    EXPECT_EQ(b->checksum, 0u);
    EXPECT_FALSE(b->in_interface);
    EXPECT_EQ(user->used_units.count(), 2);
}

TEST_F(ModuleTest, DependentsAreUnitsOnlyAndReloadFlagsFollowTheirState) {
    tmodule* base = add("base.pp");
    tmodule* program = add("main.pp", false);
    // A program is turned down without an error; the list just stays empty, so the loop below
    // starts with no dependents.
    base->add_dependent_unit(program);
    EXPECT_TRUE(base->dependent_units.is_empty());

    struct Case {
        const char* file;
        tmodulestate state;
        bool is_caller;
        bool reloaded;
        int32_t message;
    };
    // Being the caller protects a dependent in ms_load, yet caller2, already compiled, is flagged
    // even as the caller. A dependent in its second compile is left alone without being the
    // caller.
    const Case cases[] = {
        {"caller.pp", ms_load, true, false, 10049},
        {"caller2.pp", ms_compiled, true, true, 10051},
        {"second.pp", ms_second_compile, false, false, 10050},
        {"other.pp", ms_compile, false, true, 10051},
    };
    std::vector<tmodule*> deps;
    for (const Case& c : cases) {
        tmodule* d = add(c.file);
        d->state = c.state;
        base->add_dependent_unit(d);
        deps.push_back(d);
    }
    EXPECT_TRUE(shown_contains("Add dependency of CALLER to BASE"));
    // Each round runs over all four dependents, so do_reload and the messages left by earlier
    // rounds have to be cleared before deps[i] is judged.
    for (size_t i = 0; i < deps.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        shown.clear();
        deps[i]->do_reload = false;
        // Only the one dependent counts as the caller in each round.
        base->flag_dependents_for_reload(cases[i].is_caller ? deps[i] : nullptr);
        EXPECT_EQ(deps[i]->do_reload, cases[i].reloaded);
        // The number in the table just picks the wording. The check is on the text followed by the
        // upper-case module name, such as "Flag for reload: OTHER".
        const char* text = cases[i].message == 10049   ? "No reload, is caller: "
                           : cases[i].message == 10050 ? "No reload, already in second compile: "
                                                       : "Flag for reload: ";
        EXPECT_TRUE(shown_contains(text + deps[i]->module_name));
    }
}

TEST_F(ModuleTest, DerefIndexesFollowFirstReference) {
    tmodule* self = add("self.pp");
    add("a.pp");
    tmodule* c = add("c.pp");
    self->update_unit_map();
    EXPECT_EQ(self->unit_map_size, 3);
    // Numbers are handed out on first request, not in load order. c has loaded_index 2 but is
    // asked for first and gets 0, self gets 1, and a second request for c gives 0 again. a.pp is
    // never asked for, so the count stays 2 with three units mapped.
    EXPECT_EQ(self->deref_index_of_unit(c->loaded_index), 0);
    EXPECT_EQ(self->deref_index_of_unit(0), 1);
    EXPECT_EQ(self->deref_index_of_unit(c->loaded_index), 0);
    EXPECT_EQ(self->deref_map_count, 2);
    EXPECT_EQ(self->unit_of_deref_index(0), c);
    EXPECT_EQ(self->unit_of_deref_index(1), self);

    // A module registered later joins the map without disturbing the older entries.
    tmodule* late = add("late.pp");
    // late has loaded_index 3, past the three entries mapped so far, so the map is brought up to
    // date before the lookup. late then takes the next free number, 2.
    self->update_unit_map();
    EXPECT_EQ(self->deref_index_of_unit(late->loaded_index), 2);
    EXPECT_EQ(self->deref_index_of_unit(c->loaded_index), 0);
}

TEST_F(ModuleTest, DerefMapFromAFileResolvesByNameWhenFirstUsed) {
    tmodule* self = add("self.pp");
    // The entries are set directly, with a name and a null module, so the size and count have to
    // be set by hand to match the three of them.
    self->deref_map = {{nullptr, "LATER"}, {nullptr, ""}, {nullptr, "MISSING"}};
    self->deref_map_size = self->deref_map_count = 3;
    tmodule* later = add("later.pp"); // loaded after the map was read
    EXPECT_EQ(self->unit_of_deref_index(0), later);
    // The module found by name is stored in the entry.
    EXPECT_EQ(self->deref_map[0].module, later);

    struct Case {
        int32_t index;
        const char* internal_error;
    };
    // Index 1 has an empty name, 2 names a module that is not loaded, and 3 and -1 lie just
    // outside the valid range 0 to 2. Each kind of failure has its own internal error number.
    const Case bad[] = {{1, "200501159"}, {2, "2005011510"}, {3, "200306231"}, {-1, "200306231"}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.index);
        shown.clear();
        EXPECT_THROW(self->unit_of_deref_index(c.index), ECompilerAbort);
        EXPECT_TRUE(shown_contains(c.internal_error));
    }
    // The reverse lookup aborts too: just two modules are loaded, so 7 is no unit's index.
    EXPECT_THROW(self->deref_index_of_unit(7), ECompilerAbort);
}

TEST_F(ModuleTest, ResetKeepsIdentityAndClearsCompilationState) {
    tmodule* m = add("src/Unit1.pp");
    m->set_module_name("Unit1");
    m->state = ms_compile;
    m->is_library = true;
    // A new module starts with true here, so finding false after reset proves the field was kept
    // and not set to its initial value again.
    m->sources_avail = false;
    m->do_compile = m->do_reload = m->interface_compiled = true;
    m->in_interface = m->in_module_header = m->mode_switch_allowed = false;
    m->crc = m->interface_crc = 5;
    m->flags = 3;
    m->recompile_reason = rr_crcchanged;
    m->link_unit_objects.add("x.o", 1);
    m->add_external_import("lib", "f", 1, false);
    m->update_unit_map();
    m->deref_data->write("abc", 3);
    m->local_unit_search_path->append("dir/");
    m->reset();
    EXPECT_EQ(m->module_name, "UNIT1");
    EXPECT_EQ(m->state, ms_compile);
    EXPECT_TRUE(m->is_library);
    EXPECT_FALSE(m->sources_avail);
    EXPECT_EQ(m->base_name, normalize_file_name("Unit1"));
    EXPECT_EQ(m->local_unit_search_path->count(), 1);
    // The OR is false just when all three flags are, and the AND below is true just when all three
    // are set again.
    EXPECT_FALSE(m->do_compile || m->do_reload || m->interface_compiled);
    EXPECT_TRUE(m->in_interface && m->in_module_header && m->mode_switch_allowed);
    EXPECT_EQ(m->crc | m->interface_crc, 0u);
    EXPECT_EQ(m->flags, 0);
    EXPECT_EQ(m->recompile_reason, rr_unknown);
    EXPECT_TRUE(m->link_unit_objects.is_empty());
    EXPECT_EQ(m->import_libraries.count(), 0);
    EXPECT_EQ(m->unit_map_size, 0);
    EXPECT_EQ(m->deref_data->size(), 0);
}

TEST_F(ModuleTest, ImportsAreFiledOncePerLibraryAndSymbol) {
    tmodule* m = add("imp.pp");
    m->add_external_import("libc", "puts", 0, false);
    // The second import of puts adds nothing and changes nothing: ordinal 0 and is_var false from
    // the first call win over 9 and true.
    m->add_external_import("libc", "puts", 9, true);
    m->add_external_import("libc", "errno", 0, true);
    m->add_external_import("libm", "sin", 3, false);
    ASSERT_EQ(m->import_libraries.count(), 2);
    auto* libc = static_cast<TImportLibrary*>(m->import_libraries.find("libc"));
    ASSERT_NE(libc, nullptr);
    ASSERT_EQ(libc->import_symbol_list.count(), 2);
    auto* puts = static_cast<TImportSymbol*>(libc->import_symbol_list.find("puts"));
    EXPECT_EQ(puts->ordinal, 0);
    EXPECT_FALSE(puts->is_var);
}

TEST_F(ModuleTest, UnusedUnitsAreHintedUnlessTheyRunCode) {
    tmodule* user = add("user.pp");
    user->set_module_name("User");
    current_module = user;
    codegen_error = false;
    struct Case {
        const char* name;
        bool has_table, has_unitsym;
        int32_t uses;
        uint32_t flags;
        bool hinted;
    };
    // A hint needs a symbol table, a unit symbol, zero uses and neither the init nor the finalize
    // flag. Idle meets all of these, and each row after it breaks exactly one.
    const Case cases[] = {
        {"Used", true, true, 1, 0, false},
        {"Idle", true, true, 0, 0, true},
        {"Starter", true, true, 0, modflag_init, false},
        {"Ender", true, true, 0, modflag_finalize, false},
        {"Implicit", true, false, 0, 0, false},
        {"NotLoaded", false, true, 0, 0, false},
    };
    // Keeps the unit symbols alive until the reports have run, since add_used_unit receives plain
    // pointers. Growth of the vector moves the owners, not the symbols they point to.
    std::vector<std::unique_ptr<tunitsym>> unitsyms;
    for (const Case& c : cases) {
        tmodule* m = add(std::string(c.name) + ".pp");
        m->flags = static_cast<int32_t>(c.flags);
        if (c.has_table)
            m->globalsymtable = new tglobalsymtable(m->module_name, uint16_t(m->loaded_index));
        tunitsym* sym = nullptr;
        if (c.has_unitsym) {
            unitsyms.push_back(std::make_unique<tunitsym>(c.name, m));
            sym = unitsyms.back().get();
        }
        user->add_used_unit(m, true, sym);
    }
    // Use counts live in the unit map, so it is built once all modules are loaded and then filled
    // by name. The entry for user itself matches no row.
    user->update_unit_map();
    for (const Case& c : cases)
        for (tunit_map_entry& e : user->unit_map)
            if (e.module && e.module->real_module_name == c.name) e.use_count = c.uses;
    shown.clear();
    user->report_unused_units();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown_contains("Unit \"" + std::string(c.name) + "\" not used in User"),
                  c.hinted);
    }
    // A used unit missing from the unit map is an internal error.
    user->unit_map.clear();
    // The size is kept apart from the vector, so both have to be emptied for the map to count as
    // missing its units.
    user->unit_map_size = 0;
    EXPECT_THROW(user->report_unused_units(), ECompilerAbort);
}

} // namespace
} // namespace kqc
