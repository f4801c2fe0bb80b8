// The ARM Boolean `not` (inverted flags, or a compare with 0) and float negation (RSF from 0).
#pragma once

#include "codegen/ncgmat.h"

namespace kqc {

/// The ARM `not`.
class tarmnotnode : public tcgnotnode {
  public:
    /// Jumps with the labels exchanged, inverted flags, or flags `F_EQ` after CMP with 0;
    /// internal error 2003042401 for an operand in another location.
    void generate_boolean_not() override;
};

/// The ARM unary minus.
class tarmunaryminusnode : public tcgunaryminusnode {
  public:
    /// 0 - x in an FPA register (a copy for a register variable).
    void generate_float_negate() override;
};

/// Installs both classes.
void narmmat_init();

} // namespace kqc
