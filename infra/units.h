// Start-up and shut-down of the infrastructure units, in the order they depend on each other. The
// driver calls these at program start and end; their place among the other folders is written
// in `init_units` (infra/compiler.cpp).
#pragma once

namespace kqc {

/// Starts every unit of infra/ that has start-up work, in order.
void infra_units_init();
/// Stops them in the reverse order.
void infra_units_done();

} // namespace kqc
