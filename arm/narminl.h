// The ARM intrinsic node: abs, sqr and sqrt of a real as single FPA instructions, unless floats
// are emulated, when the generic first pass makes them helper calls.
#pragma once

#include "arm/cpubase.h"
#include "codegen/ncginl.h"

namespace kqc {

class tarminlinenode : public tcginlinenode {
  public:
    tnode* first_abs_real() override;
    tnode* first_sqr_real() override;
    tnode* first_sqrt_real() override;
    /// `abs` D, S.
    void generate_abs_real() override;
    /// `muf` D, S, S.
    void generate_sqr_real() override;
    /// `sqt` D, S.
    void generate_sqrt_real() override;

  private:
    /// Without emulation: an FPU register result and no replacement.
    tnode* first_float_operation();
    /// The operand in an FPU register and the node's location set; a register variable
    /// operand gives the node a new register.
    void load_float_operand();
    /// `op` D, S (and S again for `muf`) with the precision of the node's type.
    void emit_float_operation(TAsmOp op);
};

/// Installs `tarminlinenode` into the intrinsic node class.
void narminl_init();

} // namespace kqc
