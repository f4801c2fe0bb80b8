// The node-class variables: every node is created through the variable of its kind, never by
// naming a class, so a later unit can replace the class an earlier one stored. The variables
// and the kinds they serve are the rows of nodes/data/nodes.def. A stand-in for the node base
// classes: the node classes arrive with the node tree; until then every variable stays nil, and
// the start-up check `check_node_class_slots` is written but not yet called (`parser_init`
// switches it on once the node units fill their classes).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "nodes/nodetype.h"

namespace kqc {

/// A node class as its unit describes it (defined with the node tree).
struct tnodeclass;

// One variable per node class, named after the kind it serves.
#define NODE_CLASS(slot, front_end) extern const tnodeclass* slot;
#define NODE(kind, name, slot)
#define NODE_WITHOUT_CLASS(kind, name)
#include "nodes/data/nodes.def"

/// The variable whose class serves each node kind; nil for the kinds without a class
/// (`emptynode` stands for a nil node, data constants are never stored).
extern const std::array<const tnodeclass* const*, tnodetype_count> node_class_slots;

/// A node-class variable as a row of the variable list.
struct tnodeclassslot {
    const tnodeclass** slot;
    std::string_view name;
    /// A front-end node unit fills it; false for those only the code generator fills.
    bool filled_by_front_end;
};

constexpr unsigned node_class_slot_count = 0
#define NODE_CLASS(slot, front_end) +1
#define NODE(kind, name, slot)
#define NODE_WITHOUT_CLASS(kind, name)
#include "nodes/data/nodes.def"
    ;
static_assert(node_class_slot_count == 58);

/// Every node-class variable, in the order of the variable list.
extern const std::array<tnodeclassslot, node_class_slot_count> node_class_slot_list;

/// Internal error raised when start-up left a node-class variable empty.
constexpr int32_t ie_node_class_missing = 202612211;

/// Returns when every node-class variable that the front end fills holds a class. Otherwise it
/// shows which one is empty (the first kind in kind order whose variable is empty, else the
/// first empty variable that no kind is read through) and raises internal error
/// `ie_node_class_missing`.
void check_node_class_slots();

} // namespace kqc
