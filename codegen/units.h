// Start-up and shut-down of the generic code-generator units, in the order they depend on each other. The
// driver calls these at program start and end; their place among the other folders is written
// in `init_units` (infra/compiler.cpp).
#pragma once

namespace kqc {

/// Starts every unit of codegen/ that has start-up work, in order.
void codegen_units_init();
/// Stops them in the reverse order.
void codegen_units_done();

/// The second codegen stage: the generic node code generators install their node classes, in
/// the fixed order ncgbas, ncgld, ncgcon, ncgflw, ncgmem, ncgcnv, ncgcal, ncgset, ncgmat, ncgopt,
/// ncgadd, ncginl. Runs after the ARM code generator is installed (`arm_units_init`).
void codegen_node_units_init();

} // namespace kqc
