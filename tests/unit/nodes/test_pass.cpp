// Tests of the pass drivers: the replacement protocol (old node freed, replacement checked in its
// place), error marking and the codegen-error flag carried upward, the position and local
// switches a pass sees, one first pass per node, a type check before a first pass, and the call
// a run-time check makes of a routine.
#include "nodes/pass_1.h"

#include <gtest/gtest.h>

#include "nodes/nbas.h"
#include "tests/unit/nodes/node_fixture.h"
#include "tests/unit/nodes/probe_node.h"

namespace kqc {
namespace {

using namespace nodetest;

// Each test keeps its tree in a tnode pointer that the drivers take by reference, since a pass may
// put another node in its place. Probe nodes count the calls and run callbacks that stand in for
// the node's own pass methods.
class PassDrivers : public NodeFixture {};

TEST_F(PassDrivers, AReplacementTakesThePlaceOfTheNodeAndIsCheckedItself) {
    tprobenode* replacement = tprobenode::create();
    // A callback that returns null keeps the node. This is what ends the chain of replacements.
    replacement->on_type_check = [](tprobenode* self) {
        self->resultdef = predef_longint;
        return nullptr;
    };
    tprobenode* original = tprobenode::create();
    // The callback hands over the replacement, which then belongs to the tree. After the pass only
    // n may be used, because original has been freed.
    original->on_type_check = [replacement](tprobenode*) { return replacement; };
    tnode* n = original;
    run_type_check(n);
    // The old node is gone (the leak checker would see it otherwise).
    EXPECT_EQ(n, replacement);
    // The test starts one check, on the original. The count of 1 therefore comes from the driver
    // going on to the replacement.
    EXPECT_EQ(replacement->type_checks, 1);
    EXPECT_EQ(n->resultdef, predef_longint);
    EXPECT_FALSE(n->flags.contains(nf_error));
    delete n;
}

TEST_F(PassDrivers, AFailingReplacementCarriesTheErrorAndTheErrorType) {
    tprobenode* replacement = tprobenode::create();
    // The callback sets no type, so the error type found afterwards must come from the driver.
    replacement->on_type_check = [](tprobenode*) {
        emit_codegen_message(msgid::parser_e_illegalexpression);
        return nullptr;
    };
    tprobenode* original = tprobenode::create();
    original->on_type_check = [replacement](tprobenode*) { return replacement; };
    tnode* n = original;
    EXPECT_TRUE(run_type_check_failed(n));
    EXPECT_EQ(n, replacement);
    EXPECT_TRUE(n->flags.contains(nf_error));
    EXPECT_EQ(n->resultdef, error_def);
    EXPECT_EQ(times_message_shown(msgid::parser_e_illegalexpression), 1);
    delete n;
}

TEST_F(PassDrivers, AnErrorBelowMarksTheParentsOnlyThroughTheFlag) {
    // A child fails; its parent reports nothing itself but is marked too.
    tprobenode* child = tprobenode::create();
    child->on_type_check = [](tprobenode* self) {
        emit_codegen_message(msgid::parser_e_illegalexpression);
        self->resultdef = predef_longint;
        return nullptr;
    };
    tprobenode* parent = tprobenode::create(child);
    parent->on_type_check = [](tprobenode* self) {
        // The failure of the child leaves codegen_error set. That flag is how the parent's driver
        // learns of it, although the callback ignores the outcome.
        run_type_check(self->left);
        // One error per node: the parent's own message stays silent.
        emit_codegen_message(msgid::type_e_incompatibletypesgot);
        self->resultdef = predef_void;
        return nullptr;
    };
    tnode* n = parent;
    EXPECT_TRUE(run_type_check_failed(n));
    EXPECT_TRUE(child->flags.contains(nf_error));
    EXPECT_TRUE(parent->flags.contains(nf_error));
    // The parent is marked but keeps the type it gave itself. The error type only fills in where a
    // type is missing, as in the test before.
    EXPECT_EQ(parent->resultdef, predef_void);
    EXPECT_EQ(error_count(), 1);
    // Checked again, a marked node with a type only reports its state.
    codegen_error = false;
    run_type_check(n);
    EXPECT_TRUE(codegen_error);
    // The second check set the flag from the mark alone and did not run the callback again.
    EXPECT_EQ(parent->type_checks, 1);
    delete n;
}

TEST_F(PassDrivers, TheFlagOfAnEarlierErrorSurvivesAGoodNode) {
    tnode* n = tnothingnode::create();
    // The flag is already set when the check starts. The driver must tell old errors from new
    // ones, or it would mark this node for an error it did not cause, and it must not lose the old
    // one.
    codegen_error = true;
    run_type_check(n);
    EXPECT_TRUE(codegen_error);
    EXPECT_FALSE(n->flags.contains(nf_error));
    delete n;
}

TEST_F(PassDrivers, APassSeesTheNodesPositionAndSwitches) {
    // Position and switches outside the node differ from the node's own, so the test can tell
    // which pair is in force.
    at(40, 2);
    current_settings.local_switches = {cs_check_io};
    tprobenode* probe = tprobenode::create();
    probe->localswitches = {cs_check_overflow};
    probe->fileinfo = {9, 8, 0, 0};
    tfileposinfo seen{};
    tlocalswitches seen_switches;
    // The values are copied while the pass runs, because afterwards the driver has put the outer
    // ones back.
    probe->on_type_check = [&](tprobenode* self) {
        seen = current_filepos;
        seen_switches = current_settings.local_switches;
        self->resultdef = predef_void;
        return nullptr;
    };
    tnode* n = probe;
    run_type_check(n);
    EXPECT_EQ(seen.line, 9);
    EXPECT_EQ(seen.column, 8);
    EXPECT_EQ(seen_switches, tlocalswitches{cs_check_overflow});
    // Both settings must be restored, or the node's values would leak into whatever is processed
    // next.
    EXPECT_EQ(current_filepos.line, 40);
    EXPECT_EQ(current_settings.local_switches, tlocalswitches{cs_check_io});
    delete n;
}

TEST_F(PassDrivers, TheFirstPassRunsOnceAfterTheTypeCheck) {
    tprobenode* probe = tprobenode::create();
    probe->on_type_check = [](tprobenode* self) {
        self->resultdef = predef_void;
        return nullptr;
    };
    probe->on_first_pass = [](tprobenode* self) {
        // Stands inside the callback to prove the order: the type must exist when the first pass
        // begins.
        EXPECT_NE(self->resultdef, nullptr);
        self->expectloc = LOC_VOID;
        return nullptr;
    };
    tnode* n = probe;
    EXPECT_FALSE(run_first_pass_failed(n));
    // The second call finds the node done and must not run the pass again, so the counter stays at
    // 1.
    run_first_pass(n);
    EXPECT_EQ(probe->type_checks, 1);
    EXPECT_EQ(probe->first_passes, 1);
    EXPECT_TRUE(n->flags.contains(nf_pass1_done));
    delete n;
}

TEST_F(PassDrivers, AMarkedNodeOnlyReportsItsStateToTheFirstPass) {
    tprobenode* probe = tprobenode::create();
    // The probe looks like a node whose type check has failed: it has the mark and the error type.
    probe->resultdef = error_def;
    probe->flags.include(nf_error);
    tnode* n = probe;
    EXPECT_TRUE(run_first_pass_failed(n));
    EXPECT_EQ(probe->first_passes, 0);
    delete n;
}

TEST_F(PassDrivers, AFirstPassReplacementIsFirstPassedAndMarkedDone) {
    tprobenode* replacement = tprobenode::create();
    // Both nodes get their types by hand, so this test needs no type check callbacks.
    replacement->resultdef = predef_void;
    tprobenode* original = tprobenode::create();
    original->resultdef = predef_void;
    original->on_first_pass = [replacement](tprobenode*) { return replacement; };
    tnode* n = original;
    run_first_pass(n);
    EXPECT_EQ(n, replacement);
    // The replacement does not inherit the finished state of the original. It goes through its own
    // first pass before it is marked.
    EXPECT_EQ(replacement->first_passes, 1);
    EXPECT_TRUE(n->flags.contains(nf_pass1_done));
    delete n;
}

TEST_F(PassDrivers, RuntimeChecksMakeTheRoutineCall) {
    struct Case {
        tlocalswitch check;
        bool calls;
    };
    // Range, overflow and stack checks end in a call of a run-time routine, so the surrounding
    // routine must count as one that makes calls. The input/output check is the counter-example.
    for (const Case c : {Case{cs_check_range, true}, Case{cs_check_overflow, true},
                         Case{cs_check_stack, true}, Case{cs_check_io, false}}) {
        // The flags collect over time. Without clearing them, the last case would still see
        // pi_do_call from the one before.
        procinfo->flags.clear();
        tnode* n = tnothingnode::create();
        n->localswitches = {c.check};
        run_first_pass(n);
        EXPECT_EQ(procinfo->flags.contains(pi_do_call), c.calls) << int(c.check);
        delete n;
    }
}

TEST_F(PassDrivers, TheRoutineDriversFirstPassStepNotesFpuUse) {
    for (bool real : {false, true}) {
        procinfo->flags.clear();
        // The cast gives both branches the common type tnode. The trees differ only in the
        // constant, so the change in the flag comes from the real one.
        procinfo->code_tree = block({real ? static_cast<tnode*>(real_const(1.5)) : int_const(1)});
        procinfo->run_first_pass();
        EXPECT_TRUE(procinfo->code_tree->flags.contains(nf_pass1_done));
        EXPECT_EQ(procinfo->flags.contains(pi_uses_fpu), real);
        delete procinfo->code_tree;
        // The tree was deleted by the test, so the pointer is cleared to keep the routine from
        // referring to freed nodes.
        procinfo->code_tree = nullptr;
    }
}

} // namespace
} // namespace kqc
