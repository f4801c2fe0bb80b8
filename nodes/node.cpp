// The node-class variables and the check that start-up filled them.
#include "nodes/node.h"

#include <string>

#include "infra/verbose.h"

namespace kqc {

#define NODE_CLASS(slot, front_end) const tnodeclass* slot = nullptr;
#define NODE(kind, name, slot)
#define NODE_WITHOUT_CLASS(kind, name)
#include "nodes/data/nodes.def"

const std::array<const tnodeclass* const*, tnodetype_count> node_class_slots = {
#define NODE_CLASS(slot, front_end)
#define NODE(kind, name, slot) &slot,
#define NODE_WITHOUT_CLASS(kind, name) nullptr,
#include "nodes/data/nodes.def"
};

const std::array<tnodeclassslot, node_class_slot_count> node_class_slot_list = {{
#define NODE_CLASS(slot, front_end) {&slot, #slot, front_end},
#define NODE(kind, name, slot)
#define NODE_WITHOUT_CLASS(kind, name)
#include "nodes/data/nodes.def"
}};

namespace {

/// The variable is one the front end fills, and it is empty.
bool is_missing(const tnodeclass* const* slot) {
    for (const tnodeclassslot& row : node_class_slot_list)
        if (row.slot == slot) return row.filled_by_front_end && *slot == nullptr;
    return false;
}

[[noreturn]] void report_missing(const std::string& what) {
    emit_comment(level_normal, "No node class for " + what);
    raise_internal_error(ie_node_class_missing);
}

} // namespace

void check_node_class_slots() {
    // By kind first, so the report names the kind a stored tree would fail on.
    for (unsigned kind = 0; kind < tnodetype_count; ++kind)
        if (node_class_slots[kind] && is_missing(node_class_slots[kind]))
            report_missing(std::string(nodetype_names[kind]));
    for (const tnodeclassslot& row : node_class_slot_list)
        if (is_missing(row.slot)) report_missing(std::string(row.name));
}

} // namespace kqc
