// Tests of the node-class variables: the check that start-up left none empty, which variables
// may stay empty, which kind or variable a failure names, and the names the tree dump prints.
#include "nodes/node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

/// A stand-in class: the check only looks at whether a variable holds one.
const tnodeclass* stand_in() {
    static int storage;
    return reinterpret_cast<const tnodeclass*>(&storage);
}

// Every variable the front end fills holds a stand-in class, the others stay nil; all are nil
// again afterwards.
class NodeClassSlots : public ::testing::Test {
  protected:
    void SetUp() override {
        unittest::start_diagnostics();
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
        ASSERT_GE(unittest::shown.size(), 2u);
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
        for (const tnodeclass** slot : c.holes)
            *slot = stand_in();
    }
}

TEST(NodeKinds, DumpNames) {
    EXPECT_EQ(nodetype_names[emptynode], "<emptynode>");
    EXPECT_EQ(nodetype_names[addn], "addn");
    EXPECT_EQ(nodetype_names[arrayconstructorn], "arrayconstructn");
    EXPECT_EQ(nodetype_names[arrayconstructorrangen], "arrayconstructrangen");
    EXPECT_EQ(nodetype_names[dataconstn], "dataconstn");
}

} // namespace
} // namespace kqc
