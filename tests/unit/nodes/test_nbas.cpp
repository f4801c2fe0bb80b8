// Tests of the basic nodes: statement-list helpers, the checks of statements and blocks (values
// and unused function results as statements), the type and location of blocks, temps and where
// their references live, the temp copy protocol, assembler blocks, the error node, and freeing
// long statement lists.
#include "nodes/nbas.h"

#include <gtest/gtest.h>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "nodes/ncal.h"
#include "nodes/nutils.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

class BasicNodes : public NodeFixture {
  protected:
    /// A function of the unit returning LongInt, and a call of it as a statement value.
    tcallnode* function_call(bool result_used) {
        // Declared on first use and kept, so repeated calls within a test name the same routine
        // instead of declaring Fn again.
        if (!function_) function_ = routine_of("Fn", {}, predef_longint)->procsym;
        tcallnode* c = call(function_, {});
        // Callers that pass true rely on the call helper leaving this flag set; only the other
        // case has to touch it.
        if (!result_used) c->call_flags.exclude(cnf_return_value_used);
        return c;
    }

  private:
    // Null until function_call declares the routine.
    tprocsym* function_ = nullptr;
};

// The cursor is passed by reference: making a block sets it to the first statement, and appending
// links a new statement behind it and moves it there. Callers thus keep adding through one
// variable without looking for the end of the list.
TEST_F(BasicNodes, StatementListHelpers) {
    tstatementnode* cursor = nullptr;
    tblocknode* b = new_statement_block(cursor);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(b->left, cursor);
    // A new block starts with a statement round a nothing node, so the first append already has a
    // statement to link to.
    EXPECT_EQ(cursor->left->nodetype, nothingn);
    EXPECT_EQ(last_statement(b), cursor);
    // Keeps the old cursor, which is no longer the last statement after the next append and so
    // serves as the wrong cursor further down.
    tstatementnode* first = cursor;
    append_statement(cursor, terrornode::create());
    EXPECT_NE(cursor, first);
    EXPECT_EQ(first->next(), cursor);
    EXPECT_EQ(last_statement(b), cursor);
    // The cursor must be the last statement.
    tnode* extra = tnothingnode::create();
    unittest::expect_internal_error([&] { append_statement(first, extra); }, 200204201);
    // The refused append did not take the node over, so it is not freed with the block.
    delete extra;
    delete b;
    tblocknode* empty = tblocknode::create(nullptr);
    // A block without any statement gives null, which callers must allow for.
    EXPECT_EQ(last_statement(empty), nullptr);
    delete empty;
}

// The two forms follow different rules. In a chain the function call is reported even though its
// result counts as used; in a block a set cnf_return_value_used keeps it quiet. Extended syntax
// silences both.
TEST_F(BasicNodes, AValueIsNoStatementUnlessExtendedSyntax) {
    tsym* a = local_var("A", predef_longint);
    struct Case {
        const char* what;
        bool extsyntax;
        bool block_form; ///< checked inside a block, else as a statement chain
        bool result_used;
        bool reported;
    };
    const Case cases[] = {
        {"statement: function call", false, false, true, true},
        {"statement: with extended syntax", true, false, true, false},
        {"block: result not used", false, true, false, true},
        {"block: result used", false, true, true, false},
        {"block: with extended syntax", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The message count below is meant for this case alone, so what earlier cases showed has
        // to go first.
        unittest::clear_shown();
        // The switch is set in both directions because it outlives a case: the second row turns it
        // on and the third needs it off.
        if (c.extsyntax)
            current_settings.module_switches.include(cs_extsyntax);
        else
            current_settings.module_switches.exclude(cs_extsyntax);
        at(5);
        tnode* stmt = function_call(c.result_used);
        at(9);
        // The load in front of the call is a bare value too, yet the block rows expect one message
        // at most, and that one at the call.
        tnode* root = c.block_form ? static_cast<tnode*>(block({load(a), stmt}))
                                   : static_cast<tnode*>(statements({stmt}));
        run_type_check(root);
        EXPECT_EQ(times_message_shown(msgid::parser_e_illegalexpression), c.reported ? 1 : 0);
        // The block form reports at the call, the chain at its statement.
        if (c.reported) {
            EXPECT_EQ(message_line(msgid::parser_e_illegalexpression), c.block_form ? 5 : 9);
        }
        delete root;
    }
    // A load as a statement of a chain is no statement either.
    current_settings.module_switches.exclude(cs_extsyntax);
    unittest::clear_shown();
    tnode* chain = statements({load(a)});
    run_type_check(chain);
    EXPECT_EQ(times_message_shown(msgid::parser_e_illegalexpression), 1);
    delete chain;
}

// Here the same flag is cleared as for the unused function result, but the routine is a
// constructor of an object type, and no message may appear.
TEST_F(BasicNodes, AnObjectConstructorsResultNeedNotBeUsed) {
    auto* obj = new tobjectdef(odt_object, "TObj", nullptr);
    tprocdef* ctor = routine_of("Init", {}, obj);
    // The helper builds an ordinary function returning obj. These two fields turn it into a
    // constructor of that type, which is what the check has to notice.
    ctor->proctypeoption = potype_constructor;
    ctor->_class = obj;
    tcallnode* c = call(ctor->procsym, {});
    c->call_flags.exclude(cnf_return_value_used);
    tnode* root = block({c});
    run_type_check(root);
    EXPECT_EQ(times_message_shown(msgid::parser_e_illegalexpression), 0);
    delete root;
}

TEST_F(BasicNodes, ABlockHasItsLastStatementsTypeAndLocation) {
    tsym* a = local_var("A", predef_longint);
    // The two statements differ on purpose: the nothing node has no value, so LongInt and the
    // memory location can only come from the load at the end.
    tnode* root = block({tnothingnode::create(), load(a)});
    check(root);
    EXPECT_FALSE(failed);
    EXPECT_EQ(root->resultdef, predef_longint);
    EXPECT_EQ(root->expectloc, LOC_REFERENCE);
    // Statement nodes inside a block keep no type of their own.
    EXPECT_EQ(static_cast<tblocknode*>(root)->left->resultdef, nullptr);
    delete root;
}

// Errors stand at positions 0 and 2 with loads behind them. A check that stopped at the first
// error would leave the statements from position 1 on without a type, and the loop prints the
// position of the one it missed.
TEST_F(BasicNodes, ABlockChecksEveryStatementAfterAnError) {
    tsym* a = local_var("A", predef_longint);
    tnode* root = block({terrornode::create(), load(a), terrornode::create(), load(a)});
    run_type_check(root);
    auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(root)->left);
    for (int i = 0; s; s = s->next(), ++i)
        EXPECT_NE(s->left->resultdef, nullptr) << i;
    delete root;
}

TEST_F(BasicNodes, TheErrorNodeMarksItselfAndTheFlag) {
    tnode* n = terrornode::create();
    // The node reports failure by itself, without any message or operand being involved.
    EXPECT_TRUE(run_type_check_failed(n));
    EXPECT_TRUE(n->flags.contains(nf_error));
    EXPECT_EQ(n->resultdef, error_def);
    // Marking an error node as written has to be harmless: it leaves the flag unset.
    n->mark_written();
    EXPECT_FALSE(n->flags.contains(nf_write));
    delete n;
}

TEST_F(BasicNodes, TempReferencesLiveWhereTheirTempMay) {
    struct Case {
        const char* what;
        tdef* def;
        int32_t size;
        ttemptype type;
        bool allow_reg;
        TCGLoc loc;
    };
    // Three things decide the location. The temp must be allowed in a register at all; its type
    // must fit one, which rules out the Int64 needing a pair and the managed AnsiString; and
    // persistence picks the constant kind, LOC_CREGISTER or LOC_CFPUREGISTER, over the plain one.
    const Case cases[] = {
        {"persistent longint", predef_longint, 4, tt_persistent, true, LOC_CREGISTER},
        {"normal longint", predef_longint, 4, tt_normal, true, LOC_REGISTER},
        {"longint kept in memory", predef_longint, 4, tt_normal, false, LOC_REFERENCE},
        {"normal double", predef_s64real, 8, tt_normal, true, LOC_FPUREGISTER},
        {"persistent double", predef_s64real, 8, tt_persistent, true, LOC_CFPUREGISTER},
        {"int64 in a pair", predef_int64, 8, tt_normal, true, LOC_REFERENCE},
        {"ansistring", predef_ansistring, 4, tt_normal, true, LOC_REFERENCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Flags outlast a row, so they are emptied to make sure that one found below was set by
        // this row's temp.
        procinfo->flags.clear();
        auto* create = ttempcreatenode::create(c.def, c.size, c.type, c.allow_reg);
        // The reference needs the create node for its descriptor and stands between create and
        // delete, as in real use; it is the second statement, which is the one fetched below.
        tnode* root = block({create, ttemprefnode::create(create), ttempdeletenode::create(create)});
        check(root);
        auto* ref = static_cast<tstatementnode*>(static_cast<tblocknode*>(root)->left)->next()->left;
        EXPECT_EQ(ref->resultdef, c.def);
        EXPECT_EQ(ref->expectloc, c.loc);
        // A managed temp needs the implicit finally of its routine.
        EXPECT_EQ(procinfo->flags.contains(pi_needs_implicit_finally),
                  c.def->needs_init_table());
        delete root;
    }
}

TEST_F(BasicNodes, TempChecks) {
    auto* normal = ttempcreatenode::create(predef_longint, 4, tt_normal, false);
    // Only a persistent temp can be released to normal; for one that is normal already the request
    // is an internal error.
    unittest::expect_internal_error([&] { ttempdeletenode::create_release_to_normal(normal); },
                                    200204211);
    auto* untyped = ttempcreatenode::create(predef_longint, 4, tt_normal, false);
    // The reference has no type of its own but reads it from the descriptor it shares with the
    // create node, so emptying it there is enough to make the check of the reference fail.
    untyped->tempinfo->temptypedef = nullptr;
    tnode* ref = ttemprefnode::create(untyped);
    unittest::expect_internal_error([&] { run_type_check(ref); }, 200108233);
    delete ref;
    delete untyped;
    delete normal;
}

// Copying the create node leaves a hook to the new descriptor on the old one. References copied
// afterwards follow that hook, and copying the delete node clears it. The create must therefore
// come first and the delete last in the tree.
TEST_F(BasicNodes, CopiedTempsShareOneNewDescriptor) {
    // This temp is created outside the copied tree, so no hook is set on it and the copied
    // reference must keep pointing to the original descriptor.
    auto* outside = ttempcreatenode::create(predef_longint, 4, tt_normal, false);
    // Allowed in a register, so that the loss of this permission in the copy can be seen.
    auto* inside = ttempcreatenode::create(predef_longint, 4, tt_normal, true);
    tnode* subtree = block({inside, ttemprefnode::create(inside), ttemprefnode::create(outside),
                            ttemprefnode::create(inside), ttempdeletenode::create(inside)});
    tnode* copy = tnode::copy_tree(subtree);
    auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(copy)->left);
    auto* create = static_cast<ttempcreatenode*>(s->left);
    auto* ref1 = static_cast<ttemprefnode*>(s->next()->left);
    auto* ref_outside = static_cast<ttemprefnode*>(s->next()->next()->left);
    auto* ref2 = static_cast<ttemprefnode*>(s->next()->next()->next()->left);
    auto* del = static_cast<ttempdeletenode*>(s->next()->next()->next()->next()->left);
    EXPECT_NE(create->tempinfo, inside->tempinfo);
    EXPECT_EQ(create->tempinfo->owner, create);
    EXPECT_EQ(ref1->tempinfo, create->tempinfo);
    EXPECT_EQ(ref2->tempinfo, create->tempinfo);
    EXPECT_EQ(del->tempinfo, create->tempinfo);
    EXPECT_EQ(ref_outside->tempinfo, outside->tempinfo);
    // Copied temps live in memory; the source is free for the next copy.
    EXPECT_FALSE(create->tempinfo->may_be_in_reg);
    EXPECT_EQ(inside->tempinfo->hookoncopy, nullptr);
    // A second copy works only because the first one cleared the hook; with the hook still set,
    // copying the create node would be an internal error.
    tnode* again = tnode::copy_tree(subtree);
    delete again;
    delete copy;
    delete subtree;
    delete outside;
}

// After a release to normal the temp is still read once more, so copying such a delete node must
// not clear the hook yet. The reference behind it picks up the new descriptor and then clears the
// hook itself.
TEST_F(BasicNodes, ATempReleasedToNormalKeepsItsCopyForTheNextReference) {
    auto* create = ttempcreatenode::create(predef_longint, 4, tt_persistent, false);
    tnode* subtree = block({create, ttempdeletenode::create_release_to_normal(create),
                            ttemprefnode::create(create)});
    tnode* copy = tnode::copy_tree(subtree);
    auto* s = static_cast<tstatementnode*>(static_cast<tblocknode*>(copy)->left);
    auto* ref = static_cast<ttemprefnode*>(s->next()->next()->left);
    EXPECT_EQ(ref->tempinfo, static_cast<ttempcreatenode*>(s->left)->tempinfo);
    EXPECT_TRUE(static_cast<ttempdeletenode*>(s->next()->left)->release_to_normal);
    EXPECT_EQ(create->tempinfo->hookoncopy, nullptr);
    delete copy;
    delete subtree;
}

TEST_F(BasicNodes, TheCopyProtocolRefusesBrokenSequences) {
    auto* create = ttempcreatenode::create(predef_longint, 4, tt_normal, false);
    // A create copied twice without its delete between.
    tnode* first = create->copy_node();
    // The first copy left its hook on the descriptor and no delete was copied to clear it.
    unittest::expect_internal_error([&] { create->copy_node(); }, 200211262);
    delete first;
    // Cleared by hand, so that the delete node below really finds no copied create.
    create->tempinfo->hookoncopy.reset();
    // A delete copied without its create.
    tnode* del = ttempdeletenode::create(create);
    unittest::expect_internal_error([&] { del->copy_node(); }, 200108234);
    delete del;
    // A reference without a descriptor.
    auto* ref = ttemprefnode::create(create);
    ref->tempinfo.reset();
    unittest::expect_internal_error([&] { ref->copy_node(); }, 2005071901);
    delete ref;
    delete create;
}

// Create nodes are equal when their contents are, so a and b match and c differs by its size.
// References are compared by identity: they need the same descriptor and the same offset, which is
// why ra and rb differ although their creates are equal.
TEST_F(BasicNodes, TempComparison) {
    auto* a = ttempcreatenode::create(predef_longint, 4, tt_normal, false);
    auto* b = ttempcreatenode::create(predef_longint, 4, tt_normal, false);
    auto* c = ttempcreatenode::create(predef_longint, 8, tt_normal, false);
    EXPECT_TRUE(nodes_equal(a, b));
    EXPECT_FALSE(nodes_equal(a, c));
    tnode* ra = ttemprefnode::create(a);
    tnode* ra2 = ttemprefnode::create(a);
    tnode* ra_offset = ttemprefnode::create_offset(a, 4);
    tnode* rb = ttemprefnode::create(b);
    EXPECT_TRUE(nodes_equal(ra, ra2));
    EXPECT_FALSE(nodes_equal(ra, ra_offset));
    EXPECT_FALSE(nodes_equal(ra, rb));
    for (tnode* n : {ra, ra2, ra_offset, rb, static_cast<tnode*>(a), static_cast<tnode*>(b),
                     static_cast<tnode*>(c)})
        delete n;
}

TEST_F(BasicNodes, AssemblerBlocks) {
    auto* list = new TAsmList();
    list->append(new tai_comment("x"));
    tnode* block_node = tasmnode::create(list);
    // A position marker is an assembler node without a list, and so it must not count as an
    // assembler block of the routine.
    tnode* marker = tasmnode::create_position_marker();
    run_type_check(block_node);
    EXPECT_TRUE(procinfo->flags.contains(pi_has_assembler_block));
    // Emptied between the two checks, or the flag from the real block would hide what the marker
    // does.
    procinfo->flags.clear();
    run_type_check(marker);
    EXPECT_FALSE(procinfo->flags.contains(pi_has_assembler_block));
    EXPECT_EQ(marker->resultdef, predef_void);
    // A copy has a list of its own; assembler blocks never compare equal.
    tnode* copy = block_node->copy_node();
    auto* copied = static_cast<tasmnode*>(copy)->p_asm;
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, list);
    EXPECT_EQ(copied->count(), list->count());
    EXPECT_FALSE(nodes_equal(block_node, copy));
    delete copy;
    // The node owns the list it was created with, so the list is not deleted separately.
    delete block_node;
    delete marker;
}

TEST_F(BasicNodes, ALongStatementListIsFreedWithoutRecursion) {
    // Deep enough that freeing statement by statement through recursion would run out of stack.
    tstatementnode* head = tstatementnode::create(tnothingnode::create(), nullptr);
    tstatementnode* cursor = head;
    // With the head this makes 200001 statements. Appending at the cursor spares a walk from the
    // head each time.
    for (int i = 0; i < 200000; ++i)
        append_statement(cursor, tnothingnode::create());
    // The block exists only to own the list. There is nothing to compare: the test passes by
    // coming through this delete.
    delete tblocknode::create(head);
}

} // namespace
} // namespace kqc
