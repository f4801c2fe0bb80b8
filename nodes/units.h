// Start-up and shut-down of the node tree units, in the order they depend on each other. The
// driver calls these at program start and end; their place among the other folders is written
// in `init_units` (infra/compiler.cpp).
#pragma once

namespace kqc {

/// Starts every unit of nodes/ that has start-up work, in order: the front-end node classes and
/// the stored-body operations of routine definitions.
void nodes_units_init();
/// Stops them in the reverse order.
void nodes_units_done();

} // namespace kqc
