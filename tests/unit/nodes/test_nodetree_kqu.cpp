// Tests of stored routine bodies end to end: a unit whose inline routine keeps its body is
// written, read back in a fresh run through the unit loader, and the loaded body dumps as the
// written one, with its temps, loads and assembler items bound to the loaded unit's symbols.
#include <gtest/gtest.h>

#include <string>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "nodes/nbas.h"
#include "nodes/nld.h"
#include "nodes/node.h"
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

class StoredBodies : public unittest::UnitFilesFixture {
  protected:
    void SetUp() override {
        UnitFilesFixture::SetUp();
        symsym_init();
        symtable_stack = new TSymtablestack();
        nodes_units_init();
        fill_node_class_table();
        aasmtai_init();
        fill_asm_item_class_table();
        current_filepos = {7, 3, 1, 0};
        block_type = bt_body;
    }
    void TearDown() override {
        delete symtable_stack;
        symtable_stack = nullptr;
        current_filepos = {};
        block_type = bt_none;
        UnitFilesFixture::TearDown();
        // The modules' routines freed their bodies through the hooks.
        nodes_units_done();
    }

    /// Writes unit "inl" with the inline routine Twice(N) whose stored body uses a temp, its
    /// parameter, a local and an assembler block; the dump of that body.
    std::string write_unit() {
        std::string written;
        compile_unit("inl", {}, {}, [&](tkqumodule& m) {
            TSymtable* g = m.globalsymtable;
            symtable_stack->push(g);
            auto* longint = new torddef(s32bit, -2147483648LL, 2147483647);
            g->insert(new ttypesym("LongInt", longint));
            auto* sym = new tprocsym("Twice");
            g->insert(sym);
            auto* pd = new tprocdef(1);
            pd->procsym = sym;
            sym->add_procdef(pd);
            pd->proctypeoption = potype_procedure;
            pd->procoptions = {po_inline, po_has_inlininginfo};
            auto* n = new tparavarsym("N", 1, vs_value, longint, {});
            pd->parast->insert(n);
            pd->rebuild_para_list();
            auto* tmp = new tlocalvarsym("Tmp", vs_value, longint, {});
            pd->localst->insert(tmp);
            symtable_stack->pop(g);

            auto* create = ttempcreatenode::create(longint, 4, tt_persistent, true);
            auto* list = new TAsmList();
            list->append(new tai_comment("kept"));
            tnode* loadn_of_n = tloadnode::create(n, n->owner);
            loadn_of_n->resultdef = longint;
            tnode* body = nodetest::block(
                {create, tassignmentnode::create(ttemprefnode::create(create), loadn_of_n),
                 tassignmentnode::create(tloadnode::create(tmp, tmp->owner),
                                         ttemprefnode::create(create)),
                 ttempdeletenode::create(create), tasmnode::create(list),
                 ttypenode::create(longint), trttinode::create(longint, initrtti)});
            pd->inlininginfo = std::make_unique<tinlininginfo>();
            pd->inlininginfo->code = tnode::copy_tree(body);
            delete body;
            written = nodetest::dump(pd->inlininginfo->code);
        });
        return written;
    }

    /// The body of Twice in unit "inl" loaded in a fresh run.
    tnode* load_body() {
        new_world();
        tkqumodule* program = start_program();
        tkqumodule* m = register_unit(program, "inl", "");
        m->load_unit();
        EXPECT_FALSE(m->do_compile) << m->recompile_reason;
        auto* sym = m->globalsymtable ? dynamic_cast<tprocsym*>(m->globalsymtable->find("TWICE"))
                                      : nullptr;
        if (!sym) return nullptr;
        tprocdef* pd = sym->get_procdef(0);
        return pd->inlininginfo ? pd->inlininginfo->code : nullptr;
    }
};

TEST_F(StoredBodies, ComeBackInAFreshRunAsWritten) {
    const std::string written = write_unit();
    tnode* loaded = load_body();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(nodetest::dump(loaded), written);
    // The references found their new create node, the loads the loaded unit's symbols.
    auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(loaded)->left);
    auto* create = static_cast<ttempcreatenode*>(s->left);
    auto* first = static_cast<tassignmentnode*>(s->next()->left);
    EXPECT_EQ(static_cast<ttemprefnode*>(first->left)->tempinfo, create->tempinfo);
    auto* load = static_cast<tloadnode*>(first->right);
    ASSERT_NE(load->symbol, nullptr);
    EXPECT_EQ(load->symbol->real_name(), "N");
    EXPECT_EQ(load->symtable, load->symbol->owner);
    EXPECT_EQ(load->resultdef, create->tempinfo->temptypedef);
}

TEST_F(StoredBodies, ABodilessInlineRoutineStoresANilTree) {
    compile_unit("inl", {}, {}, [&](tkqumodule& m) {
        TSymtable* g = m.globalsymtable;
        symtable_stack->push(g);
        auto* sym = new tprocsym("Twice");
        g->insert(sym);
        auto* pd = new tprocdef(1);
        pd->procsym = sym;
        sym->add_procdef(pd);
        pd->procoptions = {po_inline, po_has_inlininginfo};
        pd->inlininginfo = std::make_unique<tinlininginfo>();
        symtable_stack->pop(g);
    });
    new_world();
    tkqumodule* program = start_program();
    tkqumodule* m = register_unit(program, "inl", "");
    m->load_unit();
    auto* sym = dynamic_cast<tprocsym*>(m->globalsymtable->find("TWICE"));
    ASSERT_NE(sym, nullptr);
    ASSERT_NE(sym->get_procdef(0)->inlininginfo, nullptr);
    EXPECT_EQ(sym->get_procdef(0)->inlininginfo->code, nullptr);
}

} // namespace
} // namespace kqc
