// Start-up and shut-down of the ARM back-end units, in the order they depend on each other. The
// driver calls these at program start and end; their place among the other folders is written
// in `init_units` (infra/compiler.cpp).
#pragma once

namespace kqc {

/// Starts every unit of arm/ that has start-up work, in order.
void arm_units_init();
/// Stops them in the reverse order.
void arm_units_done();

/// The second arm stage: the ARM node code generators install their node classes over the
/// generic ones, in the fixed order narmadd, narmmat, narminl, narmcnv, narmcon, narmcal,
/// narmset. Runs after `codegen_node_units_init`.
void arm_node_units_init();

} // namespace kqc
