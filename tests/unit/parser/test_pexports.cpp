// Tests of the exports clause: the items handed to the export writer with their index, name and
// options, the module-definition lines with -WD, and the entries that cannot be exported.
#include "parser/pexports.h"

#include <gtest/gtest.h>

#include "infra/globals.h"
#include "symbols/kqu.h"
#include "targets/deffile.h"
#include "targets/export.h"
#include "tests/unit/parser/decl_fixture.h"

namespace kqc::test {
namespace {

/// Keeps what the clause hands over.
class recording_exportlib : public texportlib {
  public:
    // The parser hands over ownership, so the item is kept here to stay alive after the clause has
    // been read.
    void export_procedure(std::unique_ptr<texported_item> item) override {
        items.push_back(std::move(item));
    }
    void export_variable(std::unique_ptr<texported_item> item) override {
        // Procedures and variables share one list, which keeps the order of the entries across
        // both kinds.
        items.push_back(std::move(item));
    }
    std::vector<std::unique_ptr<texported_item>> items;
};

class ExportsClause : public DeclFixture {
  protected:
    void SetUp() override {
        DeclFixture::SetUp();
        auto lib = std::make_unique<recording_exportlib>();
        // The raw pointer is taken before the move, since export_lib owns the object from then on.
        writer = lib.get();
        export_lib = std::move(lib);
        def_file = std::make_unique<tdeffile>("unused.def");
        // The file is never written: a line would make it non-empty, so keep it marked written.
        def_file->written = true;
        // Tests may change the target system, which is global, so TearDown needs the old value to
        // put back.
        saved_system_ = target_info.system;
    }
    void TearDown() override {
        // This frees the recorder, so writer must not be used afterwards.
        export_lib.reset();
        def_file.reset();
        use_def_file = false;
        target_info.system = saved_system_;
        DeclFixture::TearDown();
    }
    bool exports(const std::string& source) {
        // False means that the source could not be opened or that a fatal error stopped the
        // clause. Ordinary errors still give true and are checked through positions_of.
        return begin(source) && guarded([] { parse_exports_clause(); });
    }
    std::vector<std::string> def_lines() const {
        std::vector<std::string> lines;
        for (auto* p = def_file->export_lines.first(); p; p = p->next)
            lines.push_back(static_cast<TStringListItem*>(p)->text());
        return lines;
    }

    recording_exportlib* writer = nullptr;
    tsystem saved_system_{};
};

TEST_F(ExportsClause, EntriesKeepTheirIndexNameAndOptions) {
    tprocdef* foo = routine_of("Foo", {});
    global_var("Counter", predef_longint);
    use_def_file = true;
    ASSERT_TRUE(exports("exports Foo index 3 name 'Bar', Counter resident;"));
    EXPECT_EQ(token, _EOF);
    EXPECT_TRUE(messages().empty());
    // Reading the clause also marks the module as one that has exports.
    EXPECT_NE(module->flags & static_cast<int32_t>(modflag_exports), 0);
    ASSERT_EQ(writer->items.size(), 2U);
    const texported_item& f = *writer->items[0];
    EXPECT_EQ(f.name, "Bar");
    EXPECT_EQ(f.index, 3);
    // Both clauses were written, so both bits are set; the index of 3 stays although the
    // module-definition line uses the name.
    EXPECT_EQ(f.export_options, eo_index | eo_name);
    EXPECT_FALSE(f.is_variable);
    const texported_item& c = *writer->items[1];
    EXPECT_EQ(c.name, "Counter");
    // Counter has no `name` clause, yet the bit is set and its own name is the export name.
    EXPECT_EQ(c.export_options, eo_resident | eo_name);
    EXPECT_TRUE(c.is_variable);
    // Lines are kept in reverse order; the name clause replaces the index form.
    const std::string counter_name = find("Counter")->mangled_name();
    EXPECT_EQ(def_lines(),
              (std::vector<std::string>{"Counter=" + counter_name, "Bar=" + foo->mangled_name()}));
}

TEST_F(ExportsClause, WhatCannotBeExportedIsAnError) {
    // With a second overload added, the name alone no longer says which routine is meant. K fails
    // for another reason: it is a constant.
    tprocsym* over = routine_of("Over", {})->procsym;
    add_overload(over, {predef_longint});
    unit->insert(tconstsym::create_ord("K", constord, 1, predef_longint));
    ASSERT_TRUE(exports("exports Over, K;"));
    EXPECT_EQ(positions_of(msgid::parser_e_thesymbolcantbeexported).size(), 2U);
    // Still handed over: the module's error gate stops the output.
    EXPECT_EQ(writer->items.size(), 2U);
}

TEST_F(ExportsClause, OnWindowsCeOnlyVariablesLackADefEntry) {
    target_info.system = system_arm_wince;
    use_def_file = true;
    routine_of("Foo", {});
    global_var("Counter", predef_longint);
    ASSERT_TRUE(exports("exports Foo index 7,\nCounter;"));
    EXPECT_EQ(positions_of(msgid::parser_e_nodeffileentrycanbe).size(), 1U);
    EXPECT_EQ(positions_of(msgid::parser_e_compilewithoutwdoption).size(), 1U);
    ASSERT_EQ(positions_of(msgid::parser_e_nodeffileentrycanbe).front().substr(0, 2), "2:");
    // Without a `name` clause the line takes the index form, here ending in " @ 7".
    EXPECT_EQ(def_lines().back().substr(def_lines().back().size() - 4), " @ 7");
}

TEST_F(ExportsClause, AnExportNameTheAssemblerTextCannotHoldIsReported) {
    routine_of("Foo", {});
    ASSERT_TRUE(exports("exports Foo name 'a b@c';"));
    // Both the blank and the @ are replaced, giving a_b_c, but the name is reported only once.
    EXPECT_EQ(positions_of(msgid::parser_e_illegalassemblername).size(), 1U);
    ASSERT_EQ(writer->items.size(), 1U);
    EXPECT_EQ(writer->items[0]->name, "a_b_c");
}

TEST_F(ExportsClause, ANonConstantIndexEndsWithASyntaxError) {
    routine_of("Foo", {});
    global_var("Counter", predef_longint);
    // The syntax error is fatal, so unlike the cases above the clause does not run to its end.
    EXPECT_FALSE(exports("exports Foo index Counter;"));
    EXPECT_EQ(positions_of(msgid::scan_f_syntaxerrorexpected).size(), 1U);
}

} // namespace
} // namespace kqc::test
