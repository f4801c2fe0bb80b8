// Start-up and shut-down of the target-system and linker units, in the order they depend on each other. The
// driver calls these at program start and end; their place among the other folders is written
// in `init_units` (infra/compiler.cpp).
#pragma once

namespace kqc {

/// Starts every unit of targets/ that has start-up work, in order.
void targets_units_init();
/// Stops them in the reverse order.
void targets_units_done();

} // namespace kqc
