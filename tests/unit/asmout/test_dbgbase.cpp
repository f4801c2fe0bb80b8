// The debug-format registry and the run's writer: which writer each format and target gets, a
// format without one, re-registration, the silent base writer and the walks both writers
// share.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "../symbols/unit_fixture.h"
#include "asmout/aasmtai.h"
#include "asmout/dbgbase.h"
#include "asmout/dbgdwarf.h"
#include "asmout/dbgstabs.h"
#include "infra/runerror.h"
#include "targets/i_embedded.h"
#include "targets/i_gba.h"
#include "targets/i_linux.h"
#include "targets/i_nds.h"
#include "targets/i_palmos.h"
#include "targets/i_wince.h"

namespace kqc {
namespace {

/// Records what the shared walks hand to the writer.
class TRecordingDebugInfo : public TDebugInfo {
  public:
    void insert_def(TAsmList&, tdef* def) override { defs.push_back(def); }
    // Notes the table's name and does not go through its definitions, so the unit walk can be
    // checked by the order of names.
    void write_symtable_defs(TAsmList&, TSymtable* st) override { tables.push_back(*st->name); }

    // Plain pointers to definitions that belong to others; the tests compare them by identity.
    std::vector<tdef*> defs;
    std::vector<std::string> tables;
};

class DebugInfoBase : public BuiltinTypes {
  protected:
    static void SetUpTestSuite() {
        // The driver registers every format once at start-up; a second registration would
        // warn, so only what is missing is registered here.
        if (!debuginfo_registry[dbg_none]) dbgbase_init();
        if (!debuginfo_registry[dbg_stabs]) dbgstabs_init();
        // One call covers both DWARF versions, so testing for dbg_dwarf2 is enough.
        if (!debuginfo_registry[dbg_dwarf2]) dbgdwarf_init();
    }
    void SetUp() override {
        BuiltinTypes::SetUp();
        // The tests select formats by changing this global, so its value is kept here and put back
        // in TearDown.
        saved_dbg_ = target_dbg;
        if (!cpu_align_class) aasmtai_init();
        // Every test starts with an empty module list, which also starts the list add_module
        // fills.
        loaded_modules = std::make_unique<TLinkedList>();
    }
    void TearDown() override {
        // Several tests have already called this themselves, so it has to accept that there is no
        // writer left.
        debuginfo_done();
        // The globals that may point to a module are cleared before the module list is dropped, so
        // they do not dangle.
        current_module = nullptr;
        current_asmdata = nullptr;
        loaded_modules.reset();
        target_dbg = saved_dbg_;
        BuiltinTypes::TearDown();
    }
    static tmodule* add_module(const std::string& name, bool with_table = true) {
        auto* m = new tmodule(nullptr, name + ".pas", true);
        // The module joins the list before its loaded_index is used to number the symbol table.
        add_loaded_module(m);
        m->set_module_name(name);
        if (with_table)
            m->globalsymtable = new tglobalsymtable(name, static_cast<uint16_t>(m->loaded_index));
        return m;
    }

  private:
    tdbginfo saved_dbg_;
};

TEST_F(DebugInfoBase, EachFormatGetsItsWriter) {
    struct Case {
        tdbg format;
        std::string name;
        // A reference is enough, as type_info objects last for the whole run.
        const std::type_info& writer;
    };
    const std::vector<Case> cases = {
        {dbg_none, "NONE", typeid(TDebugInfo)},
        {dbg_stabs, "STABS", typeid(TDebugInfoStabs)},
        {dbg_dwarf2, "DWARF2", typeid(TDebugInfoDwarf2)},
        {dbg_dwarf3, "DWARF3", typeid(TDebugInfoDwarf3)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(select_debug_format(c.format));
        EXPECT_EQ(target_dbg.id_text, c.name);
        EXPECT_EQ(find_debug_format_by_name(c.name), c.format);
        debuginfo_init();
        ASSERT_NE(current_debuginfo, nullptr);
        // typeid on the dereferenced pointer gives the exact dynamic type. A dynamic_cast would
        // also accept a derived writer, and the base class TDebugInfo would match any of them.
        EXPECT_EQ(typeid(*current_debuginfo), c.writer) << int(c.format);
        debuginfo_done();
        EXPECT_EQ(current_debuginfo, nullptr);
    }
}

TEST_F(DebugInfoBase, EveryArmTargetDefaultsToStabs) {
    for (const tsysteminfo* target :
         {&system_arm_linux_info, &system_arm_wince_info, &system_arm_gba_info,
          &system_arm_nds_info, &system_arm_palmos_info, &system_arm_embedded_info}) {
        // The format comes from the target's own description, so changing a default there makes
        // this test fail under the target's name.
        ASSERT_TRUE(select_debug_format(target->debug_format)) << target->name;
        debuginfo_init();
        EXPECT_NE(dynamic_cast<TDebugInfoStabs*>(current_debuginfo.get()), nullptr) << target->name;
        debuginfo_done();
    }
}

TEST_F(DebugInfoBase, AFormatWithoutWriterStopsTheRun) {
    // Selected like any format, so the choice is refused instead of quietly giving stabs.
    const TDebugInfoClass saved = debuginfo_class_registry[dbg_dwarf3];
    debuginfo_class_registry[dbg_dwarf3] = nullptr;
    // Selecting the format succeeds without a writer class; the refusal comes from debuginfo_init.
    ASSERT_TRUE(select_debug_format(dbg_dwarf3));
    unittest::expect_abort([] { debuginfo_init(); }, "cg_f_debuginfo_output_not_supported");
    EXPECT_EQ(current_debuginfo, nullptr);
    // The registry is global, so the entry is put back for the tests that follow.
    debuginfo_class_registry[dbg_dwarf3] = saved;
}

TEST_F(DebugInfoBase, ALaterRegistrationReplacesTheWriter) {
    // Registering a format twice prints a warning, which is captured to check its text and to keep
    // it out of the test output.
    testing::internal::CaptureStdout();
    register_debuginfo({dbg_none, "NONE"},
                       [] { return std::unique_ptr<TDebugInfo>(new TRecordingDebugInfo); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: DebugInfo is already registered!\n");
    target_dbg.id = dbg_none;
    debuginfo_init();
    EXPECT_NE(dynamic_cast<TRecordingDebugInfo*>(current_debuginfo.get()), nullptr);
    debuginfo_done();
    testing::internal::CaptureStdout();
    // Puts the silent writer back, since the registry outlives this test. This is again a second
    // registration, so its warning is captured and thrown away.
    dbgbase_init();
    testing::internal::GetCapturedStdout();
}

TEST_F(DebugInfoBase, TheBaseWriterAddsNothing) {
    tmodule* m = add_module("U");
    // The module gets a local table besides its global one, so the writer has something in both
    // that it could have written.
    m->localsymtable = new tstaticsymtable("U", static_cast<uint16_t>(m->loaded_index));
    current_module = m;
    current_asmdata = m->asmdata;
    TAsmList code;
    code.append(new tai_cpu_abstract(0));
    TDebugInfo writer;
    writer.insert_debug_info();
    writer.insert_module_info();
    writer.insert_line_info(code);
    TAsmList links;
    writer.reference_sections(links);
    for (const auto& list : m->asmdata->asm_lists)
        EXPECT_TRUE(list->is_empty());
    // A list with this one appended item counts 2, so 2 is the unchanged state and not a sign of
    // an added entry.
    EXPECT_EQ(code.count(), 2);
    EXPECT_TRUE(links.is_empty());
    // Its type operations are abstract.
    EXPECT_THROW(writer.insert_def(code, predef_longint), ERunError);
    EXPECT_THROW(writer.write_symtable_defs(code, m->globalsymtable), ERunError);
}

TEST_F(DebugInfoBase, UsedUnitsAreWrittenOnceDepthFirst) {
    tmodule* main = add_module("M");
    tmodule* a = add_module("A");
    tmodule* b = add_module("B");
    tmodule* c = add_module("C");
    tmodule* bare = add_module("D", false);
    main->add_used_unit(a, true, nullptr);
    main->add_used_unit(b, true, nullptr);
    main->add_used_unit(bare, true, nullptr);
    a->add_used_unit(c, true, nullptr);
    b->add_used_unit(c, true, nullptr);
    // A is already marked when C is reached, so the circle ends there and does not recurse
    // forever.
    c->add_used_unit(a, true, nullptr); // circular
    TRecordingDebugInfo writer;
    TAsmList list;
    writer.reset_unit_marks();
    writer.write_used_units_defs(list, main);
    // The walk goes M, A, C: C is written first, then A. B finds C marked and writes itself alone.
    // D has no global table and adds no name, and M, where the walk starts, is not written.
    EXPECT_EQ(writer.tables, (std::vector<std::string>{"C", "A", "B"}));
    // A unit without a table is marked all the same, so it is not visited again.
    EXPECT_TRUE(bare->debug_info_mark);
    // Marks hold until they are reset.
    writer.tables.clear();
    writer.write_used_units_defs(list, main);
    EXPECT_TRUE(writer.tables.empty());
    writer.reset_unit_marks();
    writer.write_used_units_defs(list, main);
    EXPECT_EQ(writer.tables, (std::vector<std::string>{"C", "A", "B"}));
}

TEST_F(DebugInfoBase, FieldAndMethodWalks) {
    auto* record = new trecordsymtable(0);
    record->add_field(new tfieldvarsym("A", vs_value, predef_longint, {}));
    // The symbol takes its visibility from this global when it is constructed, so the static
    // setting surrounds just the creation of S.
    current_symbol_visibility = {sp_public, sp_static};
    auto* s = new tfieldvarsym("S", vs_value, predef_byte, {});
    current_symbol_visibility = {sp_public};
    record->insert(s);
    auto* ps = new tprocsym("M");
    // The casts give both list elements the common type tdef*, without which the loop could not
    // deduce one. The two results become two overloads of M.
    for (tdef* result : {static_cast<tdef*>(predef_char), static_cast<tdef*>(predef_word)}) {
        auto* pd = new tprocdef(1);
        pd->returndef = result;
        ps->add_procdef(pd);
    }
    record->insert(ps);
    TRecordingDebugInfo writer;
    TAsmList list;
    for (int32_t i = 0; i < record->sym_list->count(); ++i)
        writer.field_write_defs(static_cast<tsym*>(record->sym_list->get(i)), list);
    // The static field S and the method symbol pass through the same walk and add nothing; the
    // type of the ordinary field A is the one left.
    EXPECT_EQ(writer.defs, (std::vector<tdef*>{predef_longint}));
    writer.defs.clear();
    for (int32_t i = 0; i < record->sym_list->count(); ++i)
        writer.method_write_defs(static_cast<tsym*>(record->sym_list->get(i)), list);
    // One call for the symbol M reaches both overloads, in the order they were added, and the
    // fields are skipped.
    EXPECT_EQ(writer.defs, (std::vector<tdef*>{predef_char, predef_word}));
    TSymtable::free_table(record);
}

} // namespace
} // namespace kqc
