// Real values in the routine's literal pool, written in the word order the FPA reads and loaded
// pc-relative.
#pragma once

#include "codegen/cgbase.h"

namespace kqc {

/// A literal-list entry holding the double `value` in the word order the FPU reads.
treference arm_new_double_literal(double value);

} // namespace kqc
