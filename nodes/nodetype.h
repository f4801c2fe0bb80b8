// The node kinds and the names the tree dump prints for them, generated from
// nodes/data/nodes.def. A leaf header: the symbol and type-comparison units name node kinds
// without the node classes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kqc {

/// Kind of a tree node. Stored in unit files (one byte), so the order is fixed.
enum tnodetype : uint8_t {
#define NODE_CLASS(slot, front_end)
#define NODE(kind, name, slot) kind,
#define NODE_WITHOUT_CLASS(kind, name) kind,
#include "nodes/data/nodes.def"
};

constexpr unsigned tnodetype_count = 0
#define NODE_CLASS(slot, front_end)
#define NODE(kind, name, slot) +1
#define NODE_WITHOUT_CLASS(kind, name) +1
#include "nodes/data/nodes.def"
    ;
static_assert(tnodetype_count == 75);
static_assert(rangen == 9 && shrn == 19 && callparan == 29 && errorn == 39 && forn == 49 &&
              isn == 59 && nothingn == 69 && dataconstn + 1 == tnodetype_count);

/// The name of each kind in the tree dump.
inline constexpr std::array<std::string_view, tnodetype_count> nodetype_names = {
#define NODE_CLASS(slot, front_end)
#define NODE(kind, name, slot) name,
#define NODE_WITHOUT_CLASS(kind, name) name,
#include "nodes/data/nodes.def"
};

} // namespace kqc
