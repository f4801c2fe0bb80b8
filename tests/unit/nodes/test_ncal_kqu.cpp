// Tests of calls in stored routine bodies across runs: a unit whose inline routine calls another
// routine of the unit is written, read back in a fresh run, and the loaded call dumps as the
// written one, bound to the loaded unit's routine and its parameters.
#include <gtest/gtest.h>

#include <string>

#include "arm/cpupara.h"
#include "codegen/paramgr.h"
#include "nodes/ncal.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/pass_1.h"
#include "nodes/units.h"
#include "symbols/fkqu.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/unit/nodes/node_fixture.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

class StoredCalls : public unittest::UnitFilesFixture {
  protected:
    void SetUp() override {
        UnitFilesFixture::SetUp();
        symsym_init();
        symtable_stack = new TSymtablestack();
        nodes_units_init();
        fill_node_class_table();
        // Arguments are converted as the target passes them.
        cpupara_init();
        block_type = bt_body;
    }
    void TearDown() override {
        delete symtable_stack;
        symtable_stack = nullptr;
        block_type = bt_none;
        paramgr_done();
        UnitFilesFixture::TearDown();
        nodes_units_done();
    }
};

TEST_F(StoredCalls, ComeBackBoundToTheLoadedRoutine) {
    std::string written;
    compile_unit("calls", {}, {}, [&](tkqumodule& m) {
        TSymtable* g = m.globalsymtable;
        symtable_stack->push(g);
        auto* longint = new torddef(s32bit, -2147483648LL, 2147483647);
        g->insert(new ttypesym("LongInt", longint));
        // function Helper(A, B: LongInt): LongInt
        auto* helper_sym = new tprocsym("Helper");
        g->insert(helper_sym);
        auto* helper = new tprocdef(1);
        helper->procsym = helper_sym;
        helper->proctypeoption = potype_function;
        helper->returndef = longint;
        helper->parast->insert(new tparavarsym("A", 1, vs_value, longint, {}));
        helper->parast->insert(new tparavarsym("B", 2, vs_value, longint, {}));
        helper->rebuild_para_list();
        helper_sym->add_procdef(helper);
        // inline function Twice(N: LongInt): LongInt; begin Result := Helper(N, N) end
        auto* sym = new tprocsym("Twice");
        g->insert(sym);
        auto* pd = new tprocdef(1);
        pd->procsym = sym;
        sym->add_procdef(pd);
        pd->proctypeoption = potype_function;
        pd->returndef = longint;
        pd->procoptions = {po_inline, po_has_inlininginfo};
        auto* n = new tparavarsym("N", 1, vs_value, longint, {});
        pd->parast->insert(n);
        pd->rebuild_para_list();
        auto* result = new tlocalvarsym("result", vs_value, longint, {vo_is_funcret});
        pd->localst->insert(result);
        tnode* body = nodetest::block({nodetest::assign(
            nodetest::load(result), nodetest::call(helper_sym, {nodetest::load(n), nodetest::load(n)}))});
        codegen_error = false;
        run_type_check(body);
        EXPECT_FALSE(codegen_error) << nodetest::dump(body);
        symtable_stack->pop(g);
        pd->inlininginfo = std::make_unique<tinlininginfo>();
        pd->inlininginfo->code = tnode::copy_tree(body);
        delete body;
        written = nodetest::dump(pd->inlininginfo->code);
    });
    new_world();
    tkqumodule* program = start_program();
    tkqumodule* m = register_unit(program, "calls", "");
    m->load_unit();
    ASSERT_FALSE(m->do_compile) << m->recompile_reason;
    auto* sym = dynamic_cast<tprocsym*>(m->globalsymtable->find("TWICE"));
    ASSERT_NE(sym, nullptr);
    tnode* loaded = sym->get_procdef(0)->inlininginfo->code;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(nodetest::dump(loaded), written);
    EXPECT_NE(written.find("proc = Helper(LongInt, LongInt):LongInt"), std::string::npos)
        << written;
    // Result := Helper(N, N): the call, bound to the loaded Helper and its parameters, last first.
    auto* assignment = static_cast<tassignmentnode*>(
        static_cast<tstatementnode*>(static_cast<tblocknode*>(loaded)->left)->left);
    ASSERT_EQ(assignment->right->nodetype, calln);
    auto* c = static_cast<tcallnode*>(assignment->right);
    auto* helper = dynamic_cast<tprocsym*>(m->globalsymtable->find("HELPER"));
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(c->routine_symbol, helper);
    EXPECT_EQ(c->routine_symtable, m->globalsymtable);
    EXPECT_EQ(c->routine_def, helper->get_procdef(0));
    ASSERT_NE(c->params(), nullptr);
    EXPECT_EQ(c->params()->formal_param->real_name(), "B");
    EXPECT_EQ(c->params()->next()->formal_param->real_name(), "A");
}

} // namespace
} // namespace kqc
