// Tests of the node base classes and the node-class variables: the check that start-up left none
// empty, which variables may stay empty, which kind or variable a failure names, the names the tree
// dump prints; creation from the parser state and through the variables, copies, comparison,
// parent links, operand swaps, register helpers and the constant predicates.
#include "nodes/node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "nodes/nadd.h"
#include "nodes/nflw.h"
#include "nodes/units.h"
#include "tests/unit/nodes/node_fixture.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

using nodetest::info_line;

/// A stand-in class: the check only looks at whether a variable holds one.
const tnodeclass* stand_in() {
    // Only the address matters. It is non-null and the same on each call, and it must never be
    // read through as a class, because an int lies behind it.
    static int storage;
    return reinterpret_cast<const tnodeclass*>(&storage);
}

// Every variable the front end fills holds a stand-in class, the others stay nil; all are nil
// again afterwards.
class NodeClassSlots : public ::testing::Test {
  protected:
    void SetUp() override {
        unittest::start_diagnostics();
        // Each row holds the address of a global variable, so writing through slot changes the
        // variable that node creation itself uses.
        for (const tnodeclassslot& row : node_class_slot_list)
            *row.slot = row.filled_by_front_end ? stand_in() : nullptr;
    }
    void TearDown() override {
        for (const tnodeclassslot& row : node_class_slot_list)
            *row.slot = nullptr;
        unittest::stop_diagnostics();
    }

    /// The check fails with the internal error, after a line naming `what`.
    static void expect_missing(const std::string& what) {
        unittest::expect_internal_error([] { check_node_class_slots(); }, ie_node_class_missing);
        // This has to be an ASSERT: with fewer than two lines shown, size() - 2 below would wrap
        // around and index outside the vector.
        ASSERT_GE(unittest::shown.size(), 2u);
        // The line with the name comes just before the last one shown, so it is looked up from the
        // end.
        EXPECT_EQ(unittest::shown[unittest::shown.size() - 2], "No node class for " + what);
    }
};

TEST_F(NodeClassSlots, FilledByTheFrontEndPasses) {
    // The break, continue, data-constant and parent-frame classes come from the code generator.
    for (const tnodeclass** slot : {&breaknode_class, &continuenode_class, &dataconstnode_class,
                                    &loadparentfpnode_class})
        EXPECT_EQ(*slot, nullptr);
    EXPECT_NO_THROW(check_node_class_slots());
    EXPECT_TRUE(unittest::shown.empty());
}

TEST_F(NodeClassSlots, AnEmptyVariableNamesItsFirstKind) {
    struct Case {
        const char* what;
        std::vector<const tnodeclass**> holes;
        std::string named;
    };
    // The order of the kinds decides which name is reported, not the order of the holes: with the
    // classes of ifn and shrn both empty, shrn is named. A variable that serves no kind is
    // reported only when no kind lacks its class, so withn wins over addsstringcharoptnode_class.
    const Case cases[] = {
        {"one kind", {&ifnode_class}, "ifn"},
        {"earliest kind first", {&ifnode_class, &shlshrnode_class}, "shrn"},
        {"a class serving many kinds", {&addnode_class}, "addn"},
        {"the dump name", {&arrayconstructornode_class}, "arrayconstructn"},
        // The string optimisation classes serve no kind of their own.
        {"a variable without a kind", {&addsstringcsstringoptnode_class},
         "addsstringcsstringoptnode_class"},
        {"kinds before variables", {&addsstringcharoptnode_class, &withnode_class}, "withn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const tnodeclass** slot : c.holes)
            *slot = nullptr;
        expect_missing(c.named);
        // Refilling the holes lets the next case start with only its own variables empty.
        for (const tnodeclass** slot : c.holes)
            *slot = stand_in();
    }
}

TEST(NodeKinds, DumpNames) {
    EXPECT_EQ(nodetype_names[emptynode], "<emptynode>");
    EXPECT_EQ(nodetype_names[addn], "addn");
    // The printed name is shorter than the enumerator: arrayconstructorn appears as
    // arrayconstructn, so a dump can't be searched by enumerator name alone.
    EXPECT_EQ(nodetype_names[arrayconstructorn], "arrayconstructn");
    EXPECT_EQ(nodetype_names[arrayconstructorrangen], "arrayconstructrangen");
    EXPECT_EQ(nodetype_names[dataconstn], "dataconstn");
}

TEST(NodeClassStartUp, FillsEveryVariableTheFrontEndOwns) {
    unittest::start_diagnostics();
    nodes_units_init();
    EXPECT_NO_THROW(check_node_class_slots());
    // The code generator's own classes are not the front end's to set.
    for (const tnodeclass** slot : {&breaknode_class, &continuenode_class, &dataconstnode_class,
                                    &loadparentfpnode_class})
        EXPECT_EQ(*slot, nullptr);
    // A non-null variable alone would satisfy the check. This also proves that the variable holds
    // the class that belongs to it.
    EXPECT_EQ(loadnode_class, &node_class_of<tloadnode>);
    nodes_units_done();
    unittest::stop_diagnostics();
}

class NodeBase : public nodetest::NodeFixture {};

TEST_F(NodeBase, CreationTakesTheParserState) {
    // The block type, position and switches are global parser state that create() reads, so they
    // must be set before the node is made.
    block_type = bt_const;
    at(12, 7);
    current_settings.local_switches.include(cs_check_range);
    tnode* n = tnothingnode::create();
    EXPECT_EQ(n->nodetype, nothingn);
    EXPECT_EQ(n->blocktype, bt_const);
    EXPECT_EQ(n->fileinfo.line, 12);
    EXPECT_EQ(n->fileinfo.column, 7);
    EXPECT_TRUE(n->localswitches.contains(cs_check_range));
    // A fresh node has -1 here, while a node made by copy_node has 0.
    EXPECT_EQ(n->stream_index, -1);
    EXPECT_EQ(n->expectloc, LOC_INVALID);
    EXPECT_EQ(n->location.loc, LOC_INVALID);
    EXPECT_EQ(n->resultdef, nullptr);
    EXPECT_TRUE(n->flags.empty());
    EXPECT_EQ(n->nodeclass, nothingnode_class);
    delete n;
}

TEST_F(NodeBase, CreationGoesThroughTheVariable) {
    // An empty variable, or one holding a class that is not the requested one.
    const tnodeclass* saved = loadnode_class;
    // Creation looks up the class through the variable, so an empty one must fail instead of
    // falling back to tloadnode.
    loadnode_class = nullptr;
    unittest::expect_internal_error([&] { tloadnode::create(local_var("A", predef_longint), nullptr); },
                                    ie_node_class_missing);
    // This variable is filled, but tnothingnode is not a tloadnode, so a different internal error
    // tells this case from the empty one.
    loadnode_class = &node_class_of<tnothingnode>;
    unittest::expect_internal_error([&] { tloadnode::create(local_var("B", predef_longint), nullptr); },
                                    ie_node_class_unrelated);
    // The variable is shared by the whole program, so later tests could create no load nodes
    // without this.
    loadnode_class = saved;
}

TEST_F(NodeBase, CopyKeepsFlagsTypeAndClassButNotItsNumber) {
    block_type = bt_type;
    auto* n = load(local_var("A", predef_longint));
    n->resultdef = predef_longint;
    // The flags include nf_error and nf_write, so the comparison below shows that the copy drops
    // neither pass results nor error marks.
    n->flags = {nf_pass1_done, nf_error, nf_write};
    n->registers_int = 2;
    n->expectloc = LOC_CREGISTER;
    tnode* copy = n->copy_node();
    EXPECT_EQ(typeid(*copy), typeid(*n));
    EXPECT_EQ(copy->nodeclass, n->nodeclass);
    EXPECT_EQ(copy->flags, n->flags);
    EXPECT_EQ(copy->resultdef, predef_longint);
    EXPECT_EQ(copy->registers_int, 2);
    EXPECT_EQ(copy->expectloc, LOC_CREGISTER);
    EXPECT_EQ(copy->fileinfo, n->fileinfo);
    EXPECT_EQ(copy->stream_index, 0);
    // The original was created under bt_type, and block_type still has that value. The copy
    // therefore neither takes over the original's block type nor reads the parser state again.
    EXPECT_EQ(copy->blocktype, bt_none);
    delete copy;
    delete n;
}

TEST_F(NodeBase, EqualityComparesClassKindErrorAndData) {
    tsym* a = local_var("A", predef_longint);
    tsym* b = local_var("B", predef_longint);
    struct Case {
        const char* what;
        tnode* x;
        tnode* y;
        bool equal;
    };
    auto with = [](tnode* n, tnodeflag f) {
        n->flags.include(f);
        return n;
    };
    // Each case has trees of its own, even where the same symbol is loaded, because the loop
    // deletes both sides after comparing them. Deleting a nil side does nothing.
    const Case cases[] = {
        {"both nil", nullptr, nullptr, true},
        {"one nil", load(a), nullptr, false},
        {"only nf_write differs", load(a), with(load(a), nf_write), true},
        {"nf_error differs", load(a), with(load(a), nf_error), false},
        {"other symbol", load(a), load(b), false},
        {"other class", tnothingnode::create(), terrornode::create(), false},
        {"children compared", assign(load(a), load(b)), assign(load(a), load(a)), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nodes_equal(c.x, c.y), c.equal) << c.what;
        // Comparing the other way round as well shows that the answer doesn't depend on which side
        // is nil or carries the flag.
        EXPECT_EQ(nodes_equal(c.y, c.x), c.equal) << c.what;
        delete c.x;
        delete c.y;
    }
}

TEST_F(NodeBase, SwappableOperatorsEqualTheirMirror) {
    tsym* a = local_var("A", predef_longint);
    tsym* b = local_var("B", predef_longint);
    for (bool swapable : {true, false}) {
        tnode* x = taddnode::create(addn, load(a), load(b));
        tnode* y = taddnode::create(addn, load(b), load(a));
        // Only x is marked. With the mark, A + B equals B + A; without it, the operands are
        // compared position by position and A differs from B.
        if (swapable) x->flags.include(nf_swapable);
        EXPECT_EQ(nodes_equal(x, y), swapable);
        delete x;
        delete y;
    }
}

TEST_F(NodeBase, ParentLinksReachEveryChild) {
    tsym* a = local_var("A", predef_longint);
    auto* binary = assign(load(a), load(a));
    binary->set_parent_links();
    EXPECT_EQ(binary->left->parent, binary);
    EXPECT_EQ(binary->right->parent, binary);
    // The third child is itself an assignment, which gives the tree a second level. The links must
    // be set there too, not just on the direct children.
    auto* ternary = traisenode::create(load(a), load(a), assign(load(a), load(a)));
    ternary->set_parent_links();
    EXPECT_EQ(ternary->left->parent, ternary);
    EXPECT_EQ(ternary->right->parent, ternary);
    EXPECT_EQ(ternary->third->parent, ternary);
    EXPECT_EQ(static_cast<tbinarynode*>(ternary->third)->left->parent, ternary->third);
    // Each class asks only about its own newest child.
    EXPECT_TRUE(ternary->is_child_node(ternary->third));
    EXPECT_FALSE(ternary->is_child_node(ternary->left));
    EXPECT_TRUE(binary->is_child_node(binary->right));
    delete binary;
    delete ternary;
}

TEST_F(NodeBase, ThreeSwapsExchangeTheOperandsAndLeaveTheMark) {
    auto* n = assign(load(local_var("A", predef_longint)), load(local_var("B", predef_longint)));
    tnode* first = n->left;
    // An odd number of swaps must end like a single one: operands exchanged and mark set. Going
    // back and forth on the way must not lose either.
    for (int i = 0; i < 3; ++i)
        n->swap_left_right();
    EXPECT_TRUE(n->flags.contains(nf_swaped));
    EXPECT_EQ(n->right, first);
    delete n;
}

TEST_F(NodeBase, RegisterNeedsOfChildren) {
    tsym* a = local_var("A", predef_longint);
    auto* n = assign(load(a), load(a));
    n->left->registers_int = 2;
    n->left->registers_fpu = 0;
    n->right->registers_int = 1;
    n->right->registers_fpu = 3;
    // Each kind of register is taken on its own: max(2, 1) = 2 for integers and max(0, 3) = 3 for
    // floating point, though the two come from different children.
    max_child_registers(n);
    EXPECT_EQ(n->registers_int, 2);
    EXPECT_EQ(n->registers_fpu, 3);
    delete n->right;
    // Clearing the pointer keeps the deleted child from being visited below and from being deleted
    // again with n.
    n->right = nullptr;
    max_child_registers(n);
    // Only the left child is left, with 0. The earlier 3 must not survive, so the result is
    // computed afresh and not accumulated.
    EXPECT_EQ(n->registers_fpu, 0);
    copy_left_register_needs(n);
    EXPECT_EQ(n->registers_int, 2);
    delete n;
}

TEST_F(NodeBase, ACopiedTreeLeavesItsLabelsFree) {
    auto* label = tlabelnode::create(tnothingnode::create());
    tnode* root = block({label});
    tnode* copy = tnode::copy_tree(root);
    // While a tree is copied, a label remembers its copy. copy_tree clears that link on the
    // originals when it is done, so the same tree can be copied again.
    EXPECT_EQ(label->copy_link, nullptr);
    delete copy;
    delete label->copy_node();
    // copy_node on its own leaves the link set; clearing it is part of copy_tree.
    EXPECT_NE(label->copy_link, nullptr);
    delete root;
}

TEST_F(NodeBase, ConstantsCopyWithTheirValues) {
    tkqunormalset bits{};
    bits[1] = 0x80;
    tguid guid{};
    guid.D1 = 0x12345678;
    // The values are mostly non-zero, so a copy that lost its value would compare unequal to its
    // original.
    tnode* originals[] = {int_const(-7), real_const(2.5), string_const("abc"),
                          tsetconstnode::create(&bits, nullptr),
                          tpointerconstnode::create(44, predef_void_pointer),
                          tguidconstnode::create(guid), tnilnode::create()};
    for (tnode* n : originals) {
        tnode* copy = tnode::copy_tree(n);
        EXPECT_TRUE(nodes_equal(n, copy)) << nodetype_names[n->nodetype];
        delete copy;
    }
    EXPECT_EQ(static_cast<tstringconstnode*>(originals[2])->len, 3);
    // A NaN is equal to nothing, not even its copy.
    tnode* nan = real_const(std::nan(""));
    tnode* nan_copy = nan->copy_node();
    // The values are compared as floating-point numbers, and there a NaN differs even from itself.
    // Code that relies on a copy being equal must allow for this.
    EXPECT_FALSE(nodes_equal(nan, nan_copy));
    tnode* other = int_const(7);
    // Both nodes are integer constants, so only the values -7 and 7 can tell them apart.
    EXPECT_FALSE(nodes_equal(originals[0], other));
    delete other;
    for (tnode* n : originals)
        delete n;
    delete nan;
    delete nan_copy;
}

TEST_F(NodeBase, ConstantPredicates) {
    struct Case {
        tnode* n;
        tdef* type;
        bool constant, integer, chr, bool_, enum_;
    };
    auto typed = [](tnode* n, tdef* def) {
        // No type pass runs in this test, so the result type that the predicates look at is set by
        // hand.
        n->resultdef = def;
        return n;
    };
    auto* e = new tenumdef();
    e->set_max(3);
    // The same kind of node answers differently by its type: the value 1 is an integer, boolean or
    // enumeration constant. A pointer constant doesn't count as constant at all, while nil does.
    const Case cases[] = {
        {int_const(1), predef_longint, true, true, false, false, false},
        {int_const(65, predef_char), predef_char, true, false, true, false, false},
        {int_const(1, predef_boolean), predef_boolean, true, false, false, true, false},
        {int_const(1, e), e, true, false, false, false, true},
        {tpointerconstnode::create(0, predef_void_pointer), predef_void_pointer, false, false,
         false, false, false},
        {tnilnode::create(), predef_void_pointer, true, false, false, false, false},
        {load(local_var("V", predef_longint)), predef_longint, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        typed(c.n, c.type);
        EXPECT_EQ(is_constant_node(c.n), c.constant) << info_line(c.n);
        EXPECT_EQ(is_integer_constant_node(c.n), c.integer) << info_line(c.n);
        EXPECT_EQ(is_char_constant_node(c.n), c.chr) << info_line(c.n);
        EXPECT_EQ(is_bool_constant_node(c.n), c.bool_) << info_line(c.n);
        EXPECT_EQ(is_enum_constant_node(c.n), c.enum_) << info_line(c.n);
        // No row holds a real constant, so the answer is false throughout; the positive case
        // follows after the loop.
        EXPECT_FALSE(is_real_constant_node(c.n));
        delete c.n;
    }
    tnode* r = real_const(1.5);
    EXPECT_TRUE(is_real_constant_node(r) && is_constant_node(r));
    delete r;
}

} // namespace
} // namespace kqc
