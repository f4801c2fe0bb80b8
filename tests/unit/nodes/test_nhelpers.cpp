// Tests of the run-time helper table and of finding its helpers in the system unit: every row is
// written in the table's kind words once, every helper can be called through the system unit the
// tests build from the table, and a name the system unit lacks stops the compilation.
#include "nodes/nhelpers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "nodes/ncal.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

TEST(HelperTable, RowsAreWrittenInTheKindWordsOnce) {
    std::set<std::string_view> names;
    for (const trtlhelper& helper : rtl_helpers) {
        EXPECT_TRUE(names.insert(helper.name).second) << "twice: " << helper.name;
        for (const trtlhelperparam& p : rtl_helper_params(helper))
            EXPECT_TRUE(is_rtl_helper_kind(p.kind)) << helper.name << ": " << p.kind;
        EXPECT_TRUE(helper.result.empty() || is_rtl_helper_kind(helper.result)) << helper.name;
    }
    const trtlhelper* fail = find_rtl_helper("zvk_help_fail");
    ASSERT_NE(fail, nullptr);
    EXPECT_EQ(fail->params, "pointer, pointer, longint");
    EXPECT_EQ(find_rtl_helper("zvk_no_such_helper"), nullptr);
}

TEST(HelperTable, ParametersKeepTheirOrderAndKind) {
    const trtlhelper row{"zvk_x", "const ansistring, var pointer, longint, out byte", "boolean"};
    const auto params = rtl_helper_params(row);
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].spez, "const");
    EXPECT_EQ(params[0].kind, "ansistring");
    EXPECT_EQ(params[1].spez, "var");
    EXPECT_EQ(params[2].spez, "");
    EXPECT_EQ(params[2].kind, "longint");
    EXPECT_EQ(params[3].spez, "out");
    EXPECT_EQ(params[3].kind, "byte");
}

class HelperCalls : public NodeFixture {};

TEST_F(HelperCalls, EveryHelperOfTheTableCanBeCalled) {
    for (const trtlhelper& helper : rtl_helpers) {
        tcallnode* c = tcallnode::create_compilerproc(std::string(helper.name), nullptr);
        ASSERT_NE(c->routine_symbol, nullptr) << helper.name;
        EXPECT_EQ(c->routine_symtable, system_unit_symtable);
        EXPECT_EQ(c->routine_symbol->get_procdef(0)->paras->count(),
                  static_cast<int32_t>(rtl_helper_params(helper).size()));
        delete c;
    }
}

TEST_F(HelperCalls, AMissingHelperStopsTheCompilation) {
    unittest::expect_abort([] { tcallnode::create_compilerproc("zvk_no_such_helper", nullptr); },
                           message_text(msgid::cg_f_unknowncompilerproc, {"zvk_no_such_helper"}));
    // While the system unit itself is compiled, its own upper-case declaration is found.
    system_unit_symtable->insert(new tprocsym("ZVK_OWN"));
    static_cast<tprocsym*>(system_unit_symtable->find("ZVK_OWN"))
        ->add_procdef(routine_of("Other", {}));
    unittest::expect_abort([] { tcallnode::create_compilerproc("zvk_own", nullptr); },
                           message_text(msgid::cg_f_unknowncompilerproc, {"zvk_own"}));
    current_settings.module_switches.include(cs_compilesystem);
    tcallnode* c = tcallnode::create_compilerproc("zvk_own", nullptr);
    EXPECT_EQ(c->routine_symbol->real_name(), "ZVK_OWN");
    delete c;
}

} // namespace
} // namespace kqc
