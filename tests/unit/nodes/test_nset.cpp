// Tests of the set and case nodes: the case label tree (merging, duplicates, long chains), the case
// node's passes, copies, comparison and stored form with the damage its reader refuses; `in`
// with its folding, conversions and register needs; ranges; array constructors turned into sets;
// and the types elements of arrays of const and C variable arguments are passed in.
#include "nodes/nset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "codegen/cgobj.h"
#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "symbols/defutil.h"
#include "tests/unit/nodes/node_checks.h"
#include "tests/unit/nodes/node_fixture.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;
using unittest::bytes;

/// A label range and the block it selects.
struct range {
    // Both bounds belong to the range, so a single label has low equal to high.
    int64_t low;
    int64_t high;
    int32_t block;
    // Compares the block as well as the bounds, so two trees with the same ranges but other block
    // numbers differ here.
    bool operator==(const range&) const = default;
};

/// The ranges of a label tree in value order.
std::vector<range> ranges_of(const tcaselabel* root) {
    // Walks the tree in order with a stack of its own instead of recursion, because a label tree
    // can be as deep as it has records.
    std::vector<range> out;
    std::vector<const tcaselabel*> stack;
    // The walk is over when no record is at hand and none is waiting. With 5 at the root, 1..2
    // below and 9 above, it stacks 5 and 1..2, gives out 1..2, then 5, then moves to 9.
    for (const tcaselabel* n = root; n || !stack.empty();) {
        for (; n; n = n->less)
            stack.push_back(n);
        n = stack.back();
        stack.pop_back();
        out.push_back({n->low, n->high, n->blockid});
        // The lesser ranges and the record itself are done, so what follows in value order is the
        // greater subtree. A null here sends the next round back to the stack.
        n = n->greater;
    }
    return out;
}

tkqunormalset set_of(std::initializer_list<int> elements) {
    // The braces clear the bits first, since the loop only ever sets some.
    tkqunormalset s{};
    // Element e is bit e % 8 of byte e / 8, so 44 sets bit 4 of byte 5. Elements must lie in
    // 0..255, as others would index outside the array.
    for (int e : elements)
        s[static_cast<std::size_t>(e / 8)] |= static_cast<uint8_t>(1 << (e % 8));
    return s;
}

// ---------------------------------------------------------------------------------------------
// The label tree

class CaseLabels : public NodeFixture {
  protected:
    /// The tree after inserting `labels` in order; `duplicates` counts the 3037 messages.
    std::vector<range> insert_all(std::initializer_list<range> labels, int& duplicates) {
        // Messages of an earlier case would otherwise be counted as duplicates of this one.
        unittest::clear_shown();
        // The tree starts empty, and the root is passed by reference so that the first label can
        // take its place.
        tcaselabel* root = nullptr;
        for (const range& r : labels) {
            auto* label = new tcaselabel();
            label->low = r.low;
            label->high = r.high;
            label->blockid = r.block;
            insert_case_label(label, root);
        }
        duplicates = static_cast<int>(shown_numbers({3037}).size());
        // The ranges are copied out before the tree is freed, so the result does not point into
        // it.
        std::vector<range> out = ranges_of(root);
        free_case_labels(root);
        return out;
    }
};

// Two ranges merge when they touch without a gap and select the same block. An overlap is a
// duplicate even within one block, and the new label is then left out as a whole.
TEST_F(CaseLabels, AdjacentRangesOfOneBlockMergeAndOverlapsAreDuplicates) {
    struct Case {
        const char* what;
        std::initializer_list<range> labels;
        std::vector<range> tree;
        int duplicates;
    };
    // The ends of the 64-bit range matter because the neighbour of a bound cannot be worked out
    // there: top + 1 and bottom - 1 both overflow.
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    constexpr int64_t bottom = std::numeric_limits<int64_t>::min();
    // In the case of merging down over a lower duplicate, 1..4 touches 5 and has its block, but it
    // also covers 2 of block 1. It must be reported and dropped, leaving 2 and 5 as they were. In
    // the last case bottom..-1 and 0..top join into the whole range, and bottom is then a
    // duplicate.
    const Case cases[] = {
        {"one block above", {{1, 3, 0}, {4, 6, 0}}, {{1, 6, 0}}, 0},
        {"one block below", {{4, 6, 0}, {1, 3, 0}}, {{1, 6, 0}}, 0},
        {"two blocks", {{1, 3, 0}, {4, 6, 1}}, {{1, 3, 0}, {4, 6, 1}}, 0},
        {"a range over a value", {{5, 5, 0}, {3, 7, 1}}, {{5, 5, 0}}, 1},
        {"a value inside a range", {{3, 7, 0}, {5, 5, 0}}, {{3, 7, 0}}, 1},
        {"below, other block", {{5, 6, 0}, {3, 4, 1}}, {{3, 4, 1}, {5, 6, 0}}, 0},
        {"below, same block", {{5, 6, 0}, {3, 4, 0}}, {{3, 6, 0}}, 0},
        {"a gap does not merge", {{5, 6, 0}, {2, 3, 0}}, {{2, 3, 0}, {5, 6, 0}}, 0},
        // A merge widens the record it meets; a duplicate below or above it must not vanish
        // into the widened range.
        {"merge down over a lower duplicate",
         {{5, 5, 0}, {2, 2, 1}, {1, 4, 0}},
         {{2, 2, 1}, {5, 5, 0}},
         1},
        {"merge up over a higher duplicate",
         {{1, 1, 0}, {4, 4, 1}, {2, 6, 0}},
         {{1, 1, 0}, {4, 4, 1}},
         1},
        {"merge down beside a lower range",
         {{5, 5, 0}, {2, 2, 1}, {3, 4, 0}},
         {{2, 2, 1}, {3, 5, 0}},
         0},
        {"the extremes of 64 bits",
         {{bottom, -1, 0}, {0, top, 0}, {bottom, bottom, 1}},
         {{bottom, top, 0}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int duplicates = 0;
        EXPECT_EQ(insert_all(c.labels, duplicates), c.tree);
        EXPECT_EQ(duplicates, c.duplicates);
    }
}

TEST_F(CaseLabels, CountsBoundsCopiesAndComparisonSeeRanges) {
    std::unique_ptr<tcasenode> cs(tcasenode::create(nullptr));
    cs->add_label(0, 1, 1);
    cs->add_label(1, 2, 10);
    cs->add_label(2, 20, 20);
    // Records are counted, not values: 1, 2..10 and 20 hold eleven values but make three records.
    // The first two touch, yet stay apart because their blocks differ.
    EXPECT_EQ(case_label_count(cs->labels), 3);
    EXPECT_EQ(case_labels_min(cs->labels), 1);
    EXPECT_EQ(case_labels_max(cs->labels), 20);
    // The copy is not tied to the case node, so the test has to free it itself.
    tcaselabel* copy = copy_case_labels(cs->labels);
    EXPECT_EQ(ranges_of(copy), ranges_of(cs->labels));
    EXPECT_TRUE(case_labels_equal(copy, cs->labels));
    // Block numbers are not compared, ranges and shape are.
    copy->blockid = 7;
    EXPECT_TRUE(case_labels_equal(copy, cs->labels));
    // The record changed is the root, which holds the range 1..1, so a single bound that differs
    // is enough to make the trees unequal.
    copy->high = 2;
    EXPECT_FALSE(case_labels_equal(copy, cs->labels));
    copy->high = cs->labels->high;
    // The greater subtree is taken off to change the tree's shape and then put back, because
    // free_case_labels reaches only what still hangs from the copy.
    tcaselabel* greater = copy->greater;
    copy->greater = nullptr;
    EXPECT_FALSE(case_labels_equal(copy, cs->labels));
    copy->greater = greater;
    free_case_labels(copy);
    EXPECT_EQ(case_label_count(nullptr), 0);
}

TEST_F(CaseLabels, LabelsInOrderMakeAChainThatEveryWalkSurvives) {
    // Labels in ascending order: each record is the greater child of the one before, so the
    // tree is as deep as it is long.
    constexpr int32_t count = 200000;
    // The selector may be missing, as no pass is run on this node and only its labels are used.
    std::unique_ptr<tcasenode> cs(tcasenode::create(nullptr));
    cs->add_block(0, nullptr);
    cs->add_block(1, nullptr);
    // The chain is linked by hand, with slot pointing at the place for the next record. Inserting
    // the labels one by one would go down the growing chain each time, about 20 thousand million
    // steps for 200000 labels.
    tcaselabel** slot = &cs->labels;
    for (int32_t i = 0; i < count; ++i) {
        *slot = new tcaselabel{i, i, i % 2, nullptr, nullptr};
        // Blocks 0 and 1 take turns, so no two neighbouring records could count as one merged
        // range.
        slot = &(*slot)->greater;
    }
    EXPECT_EQ(case_label_count(cs->labels), count);
    EXPECT_EQ(case_labels_max(cs->labels), count - 1);
    // Copying, comparing, writing, reading and freeing must each manage the full depth. A walk
    // that called itself for each record would need 200000 nested calls.
    tcaselabel* copy = copy_case_labels(cs->labels);
    EXPECT_TRUE(case_labels_equal(copy, cs->labels));
    free_case_labels(copy);

    // The labels are written as an entry by themselves, without a case node around them, so that
    // writing and reading the tree are tested apart from the rest.
    const bytes image = unittest::kqu_image([&](Tcompilerkqufile& f) {
        write_case_labels(f, cs->labels);
        f.write_entry(entry_node_tree);
    });
    Tcompilerkqufile f("memory.kqu");
    ASSERT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
    // The entry has to be opened before the labels can be read from it.
    ASSERT_EQ(f.read_entry(), entry_node_tree);
    tcaselabel* back = nullptr;
    // The 2 is the number of blocks, so the reader accepts block numbers 0 and 1, the two used in
    // the chain.
    read_case_labels(f, 2, back);
    EXPECT_TRUE(case_labels_equal(back, cs->labels));
    free_case_labels(back);
}

// ---------------------------------------------------------------------------------------------
// The case node

class CaseNodes : public NodeFixture {
  protected:
    /// `case S of 1: B := 1; 2..10: B := 2; 20: ; else B := 3`.
    tcasenode* sample() {
        // The caller owns the node. Ranges 1 and 2..10 touch but select different blocks, so three
        // ranges remain, and the first-pass test relies on that number.
        auto* cs = tcasenode::create(load(selector));
        cs->add_label(0, 1, 1);
        cs->add_label(1, 2, 10);
        cs->add_label(2, 20, 20);
        cs->add_block(0, assign(load(b), int_const(1)));
        cs->add_block(1, assign(load(b), int_const(2)));
        // The empty branch for 20 still gets a node, so the block list has no hole and can be
        // copied.
        cs->add_block(2, tnothingnode::create());
        cs->set_else_block(assign(load(b), int_const(3)));
        return cs;
    }
    // The base set-up comes first, since local_var works on what the fixture prepares.
    void SetUp() override {
        NodeFixture::SetUp();
        selector = local_var("S", predef_longint);
        b = local_var("B", predef_longint);
    }

    tsym* selector = nullptr;
    // Assigned in blocks 0 and 1 and in the else block, so its reference count shows the weight
    // with which those blocks were passed.
    tsym* b = nullptr;
};

// The weight is divided by the number of ranges, 12 / 3 = 4. For a weight of 2 the division gives
// 0 and is raised to 1, so that loads inside a block still count. When optimizing for size the
// weight stays undivided.
TEST_F(CaseNodes, TheFirstPassSharesTheWeightAmongTheRanges) {
    struct Case {
        const char* what;
        bool optimize_size;
        int32_t weight;
        int32_t refs_per_load;
    };
    const Case cases[] = {
        {"three ranges share 12", false, 12, 4},
        {"at least 1 remains", false, 2, 1},
        {"not when optimizing for size", true, 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The variable is shared by the cases, so its count is cleared before each one.
        b->refs = 0;
        if (c.optimize_size) current_settings.optimizer_switches.include(cs_opt_size);
        code_generator->execution_weight = c.weight;
        tnode* n = sample();
        check(n);
        EXPECT_FALSE(failed);
        EXPECT_EQ(n->resultdef, predef_void);
        EXPECT_EQ(n->expectloc, LOC_VOID);
        EXPECT_GE(n->registers_int, 1);
        // Three blocks with a load of B each: two ranges' blocks and the else block.
        EXPECT_EQ(b->refs, 3 * c.refs_per_load);
        // The pass lowers the weight for the blocks and must put it back, or code after the case
        // statement would be counted too low.
        EXPECT_EQ(code_generator->execution_weight, c.weight);
        // Taken out again after each case, since the switches outlive the loop's round.
        current_settings.optimizer_switches.exclude(cs_opt_size);
        delete n;
    }
}

TEST_F(CaseNodes, AnUnsetSelectorIsReported) {
    tnode* n = sample();
    check(n);
    // Nothing assigns S before the case reads it. The warning comes once, although the selector is
    // compared with three ranges.
    EXPECT_EQ(times_message_shown(msgid::sym_w_localvariabledoesnot, {"S"}), 1);
    delete n;
}

TEST_F(CaseNodes, CopiesAreDeepAndCompareEqual) {
    std::unique_ptr<tcasenode> cs(sample());
    std::unique_ptr<tnode> copy(cs->copy_node());
    EXPECT_TRUE(nodes_equal(copy.get(), cs.get()));
    auto* c = static_cast<tcasenode*>(copy.get());
    // Equal content is not enough here: the pointers must differ, because two nodes that shared
    // labels or statements would both free them.
    EXPECT_NE(c->labels, cs->labels);
    EXPECT_NE(static_cast<tcaseblock*>(c->blocks.get(0))->statement,
              static_cast<tcaseblock*>(cs->blocks.get(0))->statement);
    EXPECT_NE(c->elseblock, cs->elseblock);

    struct Case {
        const char* what;
        // Each case changes one part of a new copy, so an inequality can be traced to that part
        // alone.
        void (*change)(tcasenode*);
    };
    const Case cases[] = {
        {"a range", [](tcasenode* n) { n->labels->low = 0; }},
        {"a block statement",
         [](tcasenode* n) {
             auto* block = static_cast<tcaseblock*>(n->blocks.get(2));
             // The statement is freed and its pointer cleared, so the node's destructor does not
             // free it a second time.
             delete block->statement;
             block->statement = nullptr;
         }},
        {"the block count", [](tcasenode* n) { n->add_block(3, tnothingnode::create()); }},
        {"the else block",
         [](tcasenode* n) {
             // Cleared after freeing for the same reason as the block statement above.
             delete n->elseblock;
             n->elseblock = nullptr;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::unique_ptr<tnode> other(cs->copy_node());
        k.change(static_cast<tcasenode*>(other.get()));
        EXPECT_FALSE(nodes_equal(other.get(), cs.get()));
    }
    // Storing a block again replaces the one stored before.
    cs->add_block(2, int_const(5));
    // Block 2 held a nothing node and now holds the constant, so the second add_block took the
    // place of the first instead of adding a block.
    EXPECT_EQ(static_cast<tcaseblock*>(cs->blocks.get(2))->statement->nodetype, ordconstn);

    // A hole in the block list cannot be copied.
    cs->add_block(5, tnothingnode::create());
    // Adding block 5 after blocks 0 to 2 leaves 3 and 4 unfilled, and copying stops at such a gap
    // with this internal error.
    unittest::expect_internal_error([&] { delete cs->copy_node(); }, 200411302);
}

TEST_F(CaseNodes, StoredCaseNodesComeBack) {
    tnode* cs = sample();
    check(cs);
    // The comparison needs a tree that does not depend on cs, which is handed over to stored_image
    // and not used again.
    const std::unique_ptr<tnode> original(cs->copy_node());
    const auto back = load_image(stored_image(cs));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->nodetype, casen);
    auto* c = static_cast<tcasenode*>(back.get());
    EXPECT_TRUE(nodes_equal(c, original.get()));
    // Comparing the nodes leaves the labels' block numbers out, so the ranges are compared once
    // more together with them.
    EXPECT_EQ(ranges_of(c->labels), ranges_of(static_cast<tcasenode*>(original.get())->labels));
    // Count and kinds are checked in order, since a label finds its block by the position in this
    // list.
    ASSERT_EQ(c->blocks.count(), 3);
    EXPECT_EQ(static_cast<tcaseblock*>(c->blocks.get(0))->statement->nodetype, assignn);
    EXPECT_EQ(static_cast<tcaseblock*>(c->blocks.get(2))->statement->nodetype, nothingn);
    ASSERT_NE(c->elseblock, nullptr);
    EXPECT_EQ(c->elseblock->nodetype, assignn);
    // The blocks' derefs were resolved: their loads know their types again.
    EXPECT_EQ(static_cast<tbinarynode*>(c->elseblock)->left->resultdef, predef_longint);
}

TEST_F(CaseNodes, StoredNodesWithoutTheirOperandsAreRefused) {
    auto case_without_selector = [] {
        // The label is needed to get this node past the writer, which refuses a case without
        // labels. The missing selector is then left for the reader to find.
        tcasenode* cs = tcasenode::create(nullptr);
        cs->add_block(0, tnothingnode::create());
        cs->add_label(0, 1, 1);
        return cs;
    };
    struct Case {
        const char* what;
        tnode* n;
    };
    const Case cases[] = {
        {"a case without selector", case_without_selector()},
        {"in without element", tinnode::create(nullptr, int_const(1))},
        {"in without set", tinnode::create(int_const(1), nullptr)},
        {"a range without high bound", trangenode::create(int_const(1), nullptr)},
        {"a set element without value", tsetelementnode::create(nullptr, int_const(1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The image is made outside the abort check, so writing has to succeed and the refusal can
        // come from the reader alone.
        const bytes image = stored_image(c.n);
        unittest::expect_abort([&] { load_image(image); }, unittest::read_error_text);
    }
}

TEST_F(CaseNodes, TheLabelTreeIsStoredGreaterSubtreeFirst) {
    // Root 5 (block 0) with 1..2 below (block 1) and 9 above (block 2).
    std::unique_ptr<tcasenode> cs(tcasenode::create(nullptr));
    // The labels below name blocks 0 to 2, so three blocks are set up first. They need no
    // statements, as only the labels are written.
    for (int32_t i = 0; i < 3; ++i)
        cs->add_block(i, nullptr);
    cs->add_label(0, 5, 5);
    cs->add_label(1, 1, 2);
    cs->add_label(2, 9, 9);
    const bytes image = unittest::kqu_image([&](Tcompilerkqufile& f) {
        write_case_labels(f, cs->labels);
        f.write_entry(entry_node_tree);
    });
    const bytes payload = payload_of(image);
    const bytes expected_labels = unittest::kqu_image([](Tcompilerkqufile& f) {
        // The root comes first, then its greater side 9, then its lesser side 1..2, while value
        // order would start with 1..2. The columns are low, high and block.
        const int64_t rows[][3] = {{5, 5, 0}, {9, 9, 2}, {1, 2, 1}};
        // Bit 1 says that a greater subtree follows and bit 2 that a lesser one does. The root has
        // both, giving 3, and the two leaves have 0.
        const uint8_t flags[] = {3, 0, 0};
        for (int i = 0; i < 3; ++i) {
            f.put_const_int(rows[i][0]);
            f.put_const_int(rows[i][1]);
            f.put_longint(static_cast<int32_t>(rows[i][2]));
            f.put_byte(flags[i]);
        }
        f.write_entry(entry_node_tree);
    });
    EXPECT_EQ(payload, payload_of(expected_labels));

    // Without labels a case node is never written.
    std::unique_ptr<tcasenode> empty(tcasenode::create(nullptr));
    // The writer itself stops here, so a stored case node has at least one label.
    unittest::expect_internal_error(
        [&] { unittest::kqu_image([&](Tcompilerkqufile& f) { empty->write_to_unit_file(f); }); },
        ie_case_without_labels);
}

TEST_F(CaseNodes, ADamagedLabelTreeIsRefused) {
    // Blocks 0 and 1; labels as the reader sees them, each row low, high, block, flags.
    struct Case {
        const char* what;
        std::vector<std::vector<int64_t>> rows;
    };
    // Each row set breaks one rule. In the grandparent case 12 is rightly above its parent 5 but
    // lies above 10 as well, whose lesser side it is on, so the limits must be handed down the
    // tree. In the case of the smallest value nothing can lie below the root, and working out low
    // - 1 would overflow.
    const Case cases[] = {
        {"a block beyond the list", {{1, 1, 2, 0}}},
        {"a negative block", {{1, 1, -1, 0}}},
        {"high below low", {{3, 1, 0, 0}}},
        {"an unknown flag", {{1, 1, 0, 4}}},
        {"a greater range below its parent", {{5, 5, 0, 1}, {3, 3, 1, 0}}},
        {"a less range over its parent", {{5, 5, 0, 2}, {4, 6, 1, 0}}},
        {"a range beyond its grandparent", {{10, 10, 0, 2}, {5, 5, 0, 1}, {12, 12, 1, 0}}},
        {"a less range below the smallest value", {{std::numeric_limits<int64_t>::min(), 0, 0, 2}}},
        {"a subtree the entry does not hold", {{1, 1, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bytes image = unittest::kqu_image([&](Tcompilerkqufile& f) {
            for (const auto& r : c.rows) {
                f.put_const_int(r[0]);
                f.put_const_int(r[1]);
                f.put_longint(static_cast<int32_t>(r[2]));
                f.put_byte(static_cast<uint8_t>(r[3]));
            }
            f.write_entry(entry_node_tree);
        });
        // Declared outside the lambda so that the records read before the refusal can still be
        // reached and freed after it.
        tcaselabel* root = nullptr;
        unittest::expect_abort(
            [&] {
                Tcompilerkqufile f("memory.kqu");
                ASSERT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
                ASSERT_EQ(f.read_entry(), entry_node_tree);
                // With 2 blocks the valid block numbers are 0 and 1, so the 2 in the first row is
                // just past the end.
                read_case_labels(f, 2, root);
            },
            unittest::read_error_text);
        free_case_labels(root);
    }
}

TEST_F(CaseNodes, ABlockCountBeyondTheEntryIsRefused) {
    tcasenode* cs = sample();
    bytes image = stored_image(cs);
    // The count follows the else block's frame; 3 blocks as a 32-bit value.
    const std::size_t at = last_offset_of(image, {3, 0, 0, 0, node_frame_marker});
    // Sets the highest of the four count bytes, turning 3 into 0x40000003, about a thousand
    // million. The number stays positive, so a check for negative counts alone would let it
    // through.
    image[at + 3] = 0x40;
    unittest::expect_abort([&] { load_image(image); }, unittest::read_error_text);
}

// ---------------------------------------------------------------------------------------------
// in

class InNodes : public NodeFixture {
  protected:
    void SetUp() override {
        NodeFixture::SetUp();
        enum_e = new tenumdef();
        // The values are 0, 2 and 4. The gaps make it visible whether a set of this type holds the
        // named values or the whole span.
        for (int32_t v = 0; v < 3; ++v)
            unit->insert(new tenumsym("e" + std::to_string(v), enum_e, v * 2));
        // The highest elements 31 and 255 give the two kinds of set, small and large, for which
        // the register needs differ.
        small_set = new tsetdef(predef_byte, 31);
        normal_set = new tsetdef(predef_byte, 255);
    }
    /// A set constant of `elements` of the type `def`.
    static tsetconstnode* set_const(std::initializer_list<int> elements, tdef* def) {
        const tkqunormalset bits = set_of(elements);
        return tsetconstnode::create(&bits, def);
    }
    /// The Boolean value `n` folded to; -1 when it did not fold.
    int64_t folded(tnode*& n) {
        // The check may put another node in place of n, so n is a reference and the caller must
        // free what it holds afterwards.
        check(n);
        if (n->nodetype != ordconstn) return -1;
        EXPECT_EQ(n->resultdef, predef_boolean);
        return static_cast<tordconstnode*>(n)->value;
    }

    tenumdef* enum_e = nullptr;
    tsetdef* small_set = nullptr;
    tsetdef* normal_set = nullptr;
};

TEST_F(InNodes, ConstantTestsFold) {
    tsym* x = local_var("X", predef_byte);
    // A WideChar can exceed 255, so this set type allows an element value for which the set has no
    // bit.
    auto* wide_set = new tsetdef(predef_widechar, 255);
    struct Case {
        const char* what;
        tnode* n;
        int64_t value;
    };
    // The set in the #300 case holds 44 because 300 - 256 = 44: a test that used just the low
    // eight bits would wrongly find it. X in [1] depends on a variable, so it must not fold and
    // gives -1.
    const Case cases[] = {
        {"3 in [1, 3]", tinnode::create(int_const(3), set_const({1, 3}, small_set)), 1},
        {"2 in [1, 3]", tinnode::create(int_const(2), set_const({1, 3}, small_set)), 0},
        {"255 in a full 256-element set",
         tinnode::create(int_const(255), set_const({0, 255}, normal_set)), 1},
        // The element of an empty set is not even evaluated.
        {"X in []", tinnode::create(load(x), set_const({}, small_set)), 0},
        {"X in a set type without elements",
         tinnode::create(load(x), set_const({}, new tsetdef(nullptr, 0))), 0},
        {"X in [1]", tinnode::create(load(x), set_const({1}, small_set)), -1},
        // No bit stands for a value outside 0..255: such a value is in no set.
        {"#300 in a WideChar set",
         tinnode::create(int_const(300, predef_widechar), set_const({44}, wide_set)), 0},
        {"1 in [1, 3] written as a constructor",
         tinnode::create(int_const(1), array_constructor({int_const(1), int_const(3)})), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tnode* n = c.n;
        EXPECT_EQ(folded(n), c.value) << dump(n);
        EXPECT_FALSE(failed);
        delete n;
    }
}

TEST_F(InNodes, ASetTypeNameStandsForAllItsValues) {
    struct Case {
        const char* what;
        tdef* element;
        tkqunormalset bits;
    };
    // The expected bits are the type's own values, 3 to 5 for the subrange. A set type without
    // elements gives the empty set, and the test against it folds to a constant.
    const Case cases[] = {
        {"a subrange", new torddef(u8bit, 3, 5), set_of({3, 4, 5})},
        {"an enumeration", enum_e, set_of({0, 2, 4})},
        {"no elements", nullptr, set_of({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* def = new tsetdef(c.element, c.element ? 31 : 0);
        // The position of the case in the array makes each variable's name different, as they all
        // go into the same table. Without an element type a Byte serves as the value to test.
        tsym* v = local_var("V" + std::to_string(&c - cases), c.element ? c.element : predef_byte);
        tnode* n = tinnode::create(load(v), ttypenode::create(def));
        check(n);
        EXPECT_FALSE(failed) << dump(n);
        if (c.element) {
            // This must hold before the cast in the next step, which does not check the node's
            // kind.
            ASSERT_EQ(n->nodetype, inn);
            auto* set = static_cast<tinnode*>(n)->right;
            ASSERT_EQ(set->nodetype, setconstn);
            EXPECT_EQ(*static_cast<tsetconstnode*>(set)->value_set, c.bits);
            EXPECT_EQ(set->resultdef, def);
        } else {
            EXPECT_EQ(n->nodetype, ordconstn);
        }
        delete n;
    }
}

TEST_F(InNodes, TheElementIsConvertedToTheSetsElementType) {
    tsym* w = local_var("W", predef_word);
    tsym* x = local_var("X", predef_byte);
    tsym* q = local_var("Q", predef_int64);
    tsym* s = local_var("S", small_set);
    struct Case {
        const char* what;
        tmodeswitch mode;
        tsym* element;
        // How often message 4047 is expected. It comes for the Word and the Int64 in the default
        // mode, but not for the Byte and not in Delphi mode.
        int hints;
        // Null means that the node stays a plain in with the load directly below it. Otherwise
        // this names the kind that replaces it.
        const char* conversion;
    };
    const Case cases[] = {
        // A wider integer up to 32 bits keeps its width, so that a value outside the set's
        // range is not taken for its low byte; a 64-bit one is tested apart (a block).
        {"a Word in the default mode", m_zvk, w, 1, nullptr},
        {"a Byte in the default mode", m_zvk, x, 0, nullptr},
        {"a Word in Delphi mode", m_delphi, w, 0, nullptr},
        {"an Int64 in the default mode", m_zvk, q, 1, "blockn"},
        {"an Int64 in Delphi mode", m_delphi, q, 0, "blockn"},
    };
    const tmodeswitches saved = current_settings.mode_switches;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole set of mode switches, so no switch from the case before is left. The
        // saved set is put back after the loop.
        current_settings.mode_switches = {c.mode};
        unittest::clear_shown();
        tnode* n = tinnode::create(load(c.element), load(s));
        check(n);
        EXPECT_FALSE(failed);
        EXPECT_EQ(shown_numbers({4047}).size(), static_cast<std::size_t>(c.hints));
        if (c.conversion) {
            // Only a value in 0..255 is looked up, as a LongInt.
            ASSERT_EQ(n->nodetype, blockn);
            EXPECT_EQ(n->resultdef, predef_boolean);
            // The replacement is checked through its dump: an if with a less-or-equal test around
            // an inner in, so a value such as 256 never reaches the lookup.
            const std::string text = dump(n);
            EXPECT_NE(text.find("ifn"), std::string::npos) << text;
            EXPECT_NE(text.find("lten"), std::string::npos) << text;
            EXPECT_NE(text.find("(inn, resultdef = \"Boolean\""), std::string::npos) << text;
        } else {
            ASSERT_EQ(n->nodetype, inn);
            // No conversion node stands between the in and the load, which shows that the element
            // kept its own width.
            EXPECT_EQ(static_cast<tinnode*>(n)->left->nodetype, loadn);
        }
        delete n;
    }
    current_settings.mode_switches = saved;
}

TEST_F(InNodes, TheRightMustBeASet) {
    tsym* x = local_var("X", predef_byte);
    tnode* n = tinnode::create(load(x), int_const(3));
    check(n);
    EXPECT_TRUE(failed);
    EXPECT_EQ(shown_numbers({5032}).size(), 1u);
    // The node gets its Boolean type in spite of the error, so an expression around it still finds
    // a type.
    EXPECT_EQ(n->resultdef, predef_boolean);
    delete n;
}

TEST_F(InNodes, RegisterNeedsFollowTheSetKind) {
    tsym* x = local_var("X", predef_byte);
    tsym* small = local_var("S", small_set);
    tsym* normal = local_var("N", normal_set);
    struct Case {
        const char* what;
        tnode* n;
        int32_t registers;
    };
    // The small set needs one register when the element is a variable and none when it is a
    // constant. The large set needs three even with a constant element.
    const Case cases[] = {
        {"a variable in a small set in memory", tinnode::create(load(x), load(small)), 1},
        {"a constant in a small set", tinnode::create(int_const(3), load(small)), 0},
        {"a large set", tinnode::create(int_const(3), load(normal)), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tnode* n = c.n;
        check(n);
        ASSERT_EQ(n->nodetype, inn);
        EXPECT_EQ(n->expectloc, LOC_REGISTER);
        EXPECT_EQ(n->registers_int, c.registers);
        delete n;
    }
}

// ---------------------------------------------------------------------------------------------
// Ranges and set elements

class RangeNodes : public NodeFixture {};

TEST_F(RangeNodes, BoundsMustFitAndRise) {
    tsym* c = local_var("C", predef_char);
    struct Case {
        const char* what;
        tnode* low;
        tnode* high;
        std::vector<int32_t> messages;
    };
    // Equal signs are compared as they stand, so -1..-2 falls and is reported. In 0..-1 the high
    // bound is read as unsigned, 2^64 - 1, and the range rises. The last case has bounds of two
    // different types.
    const Case cases[] = {
        {"1..5", int_const(1), int_const(5), {}},
        {"5..1", int_const(5), int_const(1), {3206}},
        {"-1..-2", int_const(-1), int_const(-2), {3206}},
        // A non-negative low with a negative high is an unsigned 64-bit range.
        {"0..-1", int_const(0), int_const(-1), {}},
        {"1..C", int_const(1), load(c), {4001}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        unittest::clear_shown();
        tnode* n = trangenode::create(k.low, k.high);
        check(n);
        std::vector<int32_t> got;
        for (const shown_message& m : shown_numbers({3206, 4001}))
            got.push_back(m.nr);
        EXPECT_EQ(got, k.messages);
        // Both messages mark the tree as failed, so the flag must agree with whether one was
        // expected.
        EXPECT_EQ(failed, !k.messages.empty());
        // Holds for the refused ranges too: the type comes from the low bound even when an error
        // was reported.
        EXPECT_EQ(n->resultdef, predef_longint);
        delete n;
    }
}

TEST_F(RangeNodes, ASetElementHasItsValuesType) {
    tsym* x = local_var("X", predef_byte);
    tnode* n = tsetelementnode::create(load(x), int_const(9, predef_byte));
    check(n);
    EXPECT_FALSE(failed);
    EXPECT_EQ(n->resultdef, predef_byte);
    EXPECT_EQ(n->expectloc, LOC_REFERENCE);
    // Being a set element counts as reading the variable, and X was never assigned.
    EXPECT_EQ(times_message_shown(msgid::sym_w_localvariabledoesnot, {"X"}), 1);
    delete n;
}

// ---------------------------------------------------------------------------------------------
// Array constructors as sets

class ConstructorSets : public NodeFixture {
  protected:
    static tnode* range_of(tnode* low, tnode* high) {
        return tarrayconstructorrangenode::create(low, high);
    }

    /// What a conversion gave: the constant's bits and the set type.
    struct outcome {
        tkqunormalset bits{};
        tdef* element = nullptr;
        // The -1 marks a result that was never filled in, as the expected values start at 0.
        int32_t setmax = -1;
        /// The set-element nodes joined to the constant, in order.
        int elements = 0;
    };
    /// Converts `n` (freed) and reads the result.
    outcome convert(tnode* n) {
        // The flag is global and would otherwise still hold the error of an earlier conversion.
        codegen_error = false;
        // Puts the resulting set in place of the constructor, so from here on n is a different
        // node, and that is the one freed at the end.
        arrayconstructor_to_set(n);
        failed = codegen_error;
        outcome o;
        tnode* p = n;
        // Variable elements are joined by additions that grow to the left, with the constant at
        // the far left end. [X, 2] gives the constant [2] plus one element node for X, so the loop
        // runs once.
        while (p->nodetype == addn) {
            EXPECT_EQ(static_cast<taddnode*>(p)->right->nodetype, setelementn);
            ++o.elements;
            p = static_cast<taddnode*>(p)->left;
        }
        EXPECT_EQ(p->nodetype, setconstn);
        if (p->nodetype == setconstn) {
            o.bits = *static_cast<tsetconstnode*>(p)->value_set;
            auto* def = static_cast<tsetdef*>(static_cast<tsetconstnode*>(p)->typedef_);
            o.element = def->elementdef;
            o.setmax = def->setmax;
            // The type of the whole expression must be the constant's set type, also when
            // additions stand above it.
            EXPECT_EQ(n->resultdef, def);
        }
        delete n;
        return o;
    }
};

TEST_F(ConstructorSets, ElementsBecomeTheConstantAndSetElementNodes) {
    tsym* x = local_var("X", predef_byte);
    tsym* wc = local_var("WC", predef_widechar);
    // Its low bound is negative, which no set element can be. The case below expects Byte as the
    // element type with the subrange's upper bound 5 as the highest value.
    tsym* sub = local_var("SUB", new torddef(s16bit, -5, 5));
    auto* enum_e = new tenumdef();
    for (int32_t v = 0; v < 3; ++v)
        unit->insert(new tenumsym("e" + std::to_string(v), enum_e, v));
    tsym* e = local_var("E", enum_e);
    struct Case {
        const char* what;
        tnode* n;
        tkqunormalset bits;
        tdef* element;
        int32_t setmax;
        int elements;
    };
    // Constants go into the bits, and variables become element nodes. With integer constants alone
    // the highest value is the largest constant, 5 for [1, 3..5], while a variable brings in its
    // type's highest value, 255 for a Byte. A string constant adds each of its characters, and a
    // falling range adds nothing.
    const Case cases[] = {
        {"[]", array_constructor({}), set_of({}), nullptr, 0, 0},
        {"[1, 3..5]", array_constructor({int_const(1), range_of(int_const(3), int_const(5))}),
         set_of({1, 3, 4, 5}), predef_byte, 5, 0},
        {"[X, 2]", array_constructor({load(x), int_const(2)}), set_of({2}), predef_byte, 255, 1},
        {"[5..3] adds nothing", array_constructor({range_of(int_const(5), int_const(3))}),
         set_of({}), predef_byte, 0, 0},
        {"['a', 'bc']", array_constructor({int_const('a', predef_char), string_const("bc")}),
         set_of({'a', 'b', 'c'}), predef_char, 255, 0},
        {"[WC..WC]", array_constructor({range_of(load(wc), load(wc))}), set_of({}), predef_widechar,
         255, 1},
        {"[E, e2]", array_constructor({load(e), int_const(2, enum_e)}), set_of({2}), enum_e, 2, 1},
        {"a negative low bound gives Byte elements", array_constructor({load(sub)}), set_of({}),
         predef_byte, 5, 1},
        {"a character range",
         array_constructor({range_of(int_const('x', predef_char), int_const('z', predef_char))}),
         set_of({'x', 'y', 'z'}), predef_char, 'z', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const outcome o = convert(c.n);
        EXPECT_FALSE(failed);
        EXPECT_EQ(o.bits, c.bits);
        EXPECT_EQ(o.element, c.element);
        EXPECT_EQ(o.setmax, c.setmax);
        EXPECT_EQ(o.elements, c.elements);
    }
}

TEST_F(ConstructorSets, DelphiEnumerationConstantsSetTheHighestValueThemselves) {
    // The values 0 and 200 lie far apart, so a highest value of 3 can only come from the constant
    // and 200 only from the type.
    auto* big = new tenumdef();
    unit->insert(new tenumsym("b0", big, 0));
    unit->insert(new tenumsym("b9", big, 200));
    const tmodeswitches saved = current_settings.mode_switches;
    current_settings.mode_switches = {m_delphi};
    outcome o = convert(array_constructor({int_const(3, big)}));
    EXPECT_EQ(o.setmax, 3);
    EXPECT_EQ(o.element, big);
    // The modes are restored here already, because the second conversion is meant to run without
    // Delphi mode.
    current_settings.mode_switches = saved;
    // Elsewhere the enumeration's highest value decides.
    o = convert(array_constructor({int_const(3, big)}));
    EXPECT_EQ(o.setmax, 200);
    EXPECT_EQ(o.bits, set_of({3}));
}

TEST_F(ConstructorSets, BadElementsAreReportedWhereTheyStand) {
    tsym* x = local_var("X", predef_byte);
    tsym* r = local_var("R", predef_s64real);
    tsym* str = local_var("STR", predef_shortstring);
    tsym* c = local_var("C", predef_char);
    struct Case {
        const char* what;
        tnode* n;
        std::vector<shown_message> messages;
        tkqunormalset bits;
    };
    // 3074 is a plain message: it counts as an error without marking the tree.
    auto on_line = [](int32_t line, tnode* n) {
        // Gives one node a line of its own, so the test can tell at which element a message was
        // placed.
        n->fileinfo.line = line;
        return n;
    };
    const Case cases[] = {
        // A constant keeps its value: no conversion cuts 300 into the set's range.
        {"[300]", array_constructor({int_const(300)}), {{3074, 1}}, set_of({44})},
        {"[-1]", array_constructor({int_const(-1)}), {{3074, 1}}, set_of({255})},
        {"[2, 2]", array_constructor({int_const(2), int_const(2)}), {{3074, 1}}, set_of({2})},
        // 1..255, then 256 is reported, marking bit 0 as its low 8 bits say.
        {"[1..300] reports once",
         array_constructor({range_of(int_const(1), int_const(300))}),
         {{3074, 1}},
         [] {
             // Values 1 to 255 fill bits 1 to 255 and 256 adds bit 0, so every byte ends as 0xFF.
             // The walk stops there, or the values up to 300 would each be reported.
             tkqunormalset s{};
             std::fill(s.begin(), s.end(), 0xFF);
             return s;
         }()},
        {"a string first", array_constructor({string_const("bc")}), {{4021, 1}}, set_of({})},
        {"a range of another type",
         array_constructor({int_const(1, predef_char), range_of(load(c), on_line(7, load(x)))}),
         {{4021, 7}},
         set_of({1})},
        {"a real", array_constructor({load(r)}), {{4007, 1}}, set_of({})},
        // A string that is no constant has no characters to add.
        {"a string variable",
         array_constructor({int_const('a', predef_char), load(str)}),
         {{4007, 1}},
         set_of({'a'})},
        // Each element reports its own error.
        {"two errors",
         array_constructor({load(r), int_const(1), load(r)}),
         {{4007, 1}, {4007, 1}},
         set_of({1})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        unittest::clear_shown();
        const outcome o = convert(k.n);
        const std::vector<shown_message> shown = shown_numbers({3074, 4021, 4007});
        EXPECT_EQ(shown, k.messages);
        EXPECT_EQ(failed, shown.front().nr != 3074);
        EXPECT_EQ(o.bits, k.bits);
    }
}

TEST_F(ConstructorSets, AnElementThatFailsItsCheckEndsTheWalk) {
    tsym* r = local_var("R", predef_s64real);
    // The error node stands between a valid constant and a real that would be reported by itself,
    // so the outcome shows where the walk ended.
    const outcome o = convert(array_constructor({int_const(1), terrornode::create(), load(r)}));
    EXPECT_TRUE(failed);
    // The real after the failing element is never looked at.
    EXPECT_TRUE(shown_numbers({4007}).empty());
    // What was collected before the failing element is kept, and the result is still a proper set
    // constant.
    EXPECT_EQ(o.bits, set_of({1}));
    EXPECT_EQ(o.element, predef_byte);
}

TEST_F(ConstructorSets, OnlyConstructorsAreConverted) {
    tnode* n = int_const(1);
    // The call stops before it replaces anything, so n is still the integer constant and has to be
    // freed by the test.
    unittest::expect_internal_error([&] { arrayconstructor_to_set(n); }, 200205105);
    delete n;
}

// ---------------------------------------------------------------------------------------------
// Elements of arrays of const

class ArrayOfConstElements : public NodeFixture {};

TEST_F(ArrayOfConstElements, EachTypeIsPassedInItsOwnWay) {
    auto array_of = [](tdef* element) {
        // The bounds 0..9 are the same for each element type, so the element type alone decides
        // how the array is passed.
        auto* a = new tarraydef(0, 9, predef_longint);
        a->set_element_def(element);
        return a;
    };
    auto* cls = new tobjectdef(odt_class, "TC", nullptr);
    auto* object = new tobjectdef(odt_object, "TO", nullptr);
    struct Case {
        const char* what;
        tdef* def;
        bool varargs;
        // Null means that the element is refused with message 4024, and its type is then not
        // compared.
        tdef* passed;
        std::vector<int32_t> messages;
    };
    // Pairs with the same type show what C arguments change: a short string goes as a PChar
    // instead of itself, a currency as a double, and a class or a variant is refused. A Byte is
    // widened to LongInt. The real type for the plain single is read through best_real_type_ref,
    // as it can be switched.
    const Case cases[] = {
        {"a char array", array_of(predef_char), false, predef_char_pointer, {}},
        {"a widechar array", array_of(predef_widechar), true, predef_widechar_pointer, {}},
        {"an integer array", array_of(predef_longint), false, nullptr, {4024}},
        {"a pointer", predef_void_pointer, true, predef_void_pointer, {}},
        {"a Byte", predef_byte, false, predef_longint, {}},
        {"an Int64", predef_int64, true, predef_int64, {}},
        {"a Boolean", predef_boolean, false, predef_boolean, {}},
        {"a currency for C", predef_s64currency, true, predef_s64real, {}},
        {"a currency", predef_s64currency, false, predef_s64currency, {}},
        {"a short string", predef_shortstring, false, predef_shortstring, {}},
        {"a short string for C", predef_shortstring, true, predef_char_pointer, {}},
        {"a class", cls, false, cls, {}},
        {"a class for C", cls, true, nullptr, {4024}},
        {"an old-style object", object, false, nullptr, {4024}},
        {"a single for C", predef_s32real, true, predef_s64real, {}},
        {"a double for C", predef_s64real, true, predef_s64real, {}},
        {"a single", predef_s32real, false, *best_real_type_ref, {}},
        {"a class reference for C", new tclassrefdef(cls), true, predef_void_pointer, {}},
        {"a variant", predef_variant, false, predef_variant, {}},
        {"a variant for C", predef_variant, true, nullptr, {4024}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        tnode* n = load(local_var("V" + std::to_string(i++), c.def));
        codegen_error = false;
        // The conversion chooses by the element's type, which a fresh load does not have until
        // this check has run.
        run_type_check(n);
        convert_array_of_const_element(n, c.varargs);
        std::vector<int32_t> got;
        for (const shown_message& m : shown_numbers({4024, 4059}))
            got.push_back(m.nr);
        EXPECT_EQ(got, c.messages);
        if (c.passed) {
            EXPECT_EQ(n->resultdef, c.passed);
        }
        delete n;
    }
}

TEST_F(ArrayOfConstElements, ConstantsOfStringsEnumerationsAndReals) {
    auto* enum_e = new tenumdef();
    unit->insert(new tenumsym("e0", enum_e, 0));
    struct Case {
        const char* what;
        tnode* n;
        bool varargs;
        tdef* passed;
        std::vector<int32_t> messages;
    };
    tnode* explicit_real = real_const(1.5, predef_s64real);
    // This flag is the one difference between the two real constants below. It marks the type as
    // written by the user, and message 4059 then stays away.
    explicit_real->flags.include(nf_explicit);
    // Unlike variables, constants can be turned into the passed type at once. A string constant
    // becomes an AnsiString or, for C, a PChar, and the enumeration value goes as a LongInt.
    const Case cases[] = {
        {"a string constant", string_const("ab"), false, predef_ansistring, {}},
        {"a string constant for C", string_const("ab"), true, predef_char_pointer, {}},
        {"an enumeration value", int_const(0, enum_e), false, predef_longint, {}},
        {"a real constant for C", real_const(1.5, predef_s64real), true, predef_s64real, {4059}},
        {"a real constant cast for C", explicit_real, true, predef_s64real, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        tnode* n = c.n;
        codegen_error = false;
        run_type_check(n);
        convert_array_of_const_element(n, c.varargs);
        // Message 4059 may be shown for one of these cases, but it must not mark the tree as
        // failed.
        EXPECT_FALSE(codegen_error);
        std::vector<int32_t> got;
        for (const shown_message& m : shown_numbers({4024, 4059}))
            got.push_back(m.nr);
        EXPECT_EQ(got, c.messages);
        EXPECT_EQ(n->resultdef, c.passed);
        delete n;
    }
}

} // namespace
} // namespace kqc
