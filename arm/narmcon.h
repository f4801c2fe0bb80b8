// The ARM real constant: its value lives in the routine's literal pool, written in the word
// order the FPA reads, and is loaded pc-relative.
#pragma once

#include "codegen/cgbase.h"
#include "codegen/ncgcon.h"

namespace kqc {

/// A literal-list entry holding the double `value` in the word order the FPU reads.
treference arm_new_double_literal(double value);

/// The ARM real constant.
class tarmrealconstnode : public tcgrealconstnode {
  public:
    /// A constant reference to the literal, made once per node and routine; error 3035 for a
    /// value that overflowed under range or overflow checking and for a comp or currency
    /// value beyond 64 bits; internal error 2005092401 for a 128-bit real.
    void generate_code() override;
};

/// Installs the class.
void narmcon_init();

} // namespace kqc
