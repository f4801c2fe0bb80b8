// Start-up and shut-down of the assembler-output units, in the order they depend on each other. The
// driver calls these at program start and end; their place among the other folders is written
// in `init_units` (infra/compiler.cpp).
#pragma once

namespace kqc {

/// Starts every unit of asmout/ that has start-up work, in order.
void asmout_units_init();
/// The debug-information writers, the last units started: they register their formats once
/// every other registry is in place.
void asmout_debug_units_init();
/// Stops them in the reverse order.
void asmout_units_done();

} // namespace kqc
