// Code generation of unary minus, div and mod, the shifts and not: the integer, 64-bit and float
// cases each in their own operation, so that a target replaces single cases.
#pragma once

#include <cstdint>

#include "codegen/cgbase.h"
#include "nodes/nmat.h"

namespace kqc {

/// Unary minus.
class tcgunaryminusnode : public tunaryminusnode {
  public:
    /// 64-bit, float or integer negation by the operand's type.
    void generate_code() override;

    /// Flips the sign bit of the float in `reg` through a stack temporary; internal error
    /// 200406021 for a size other than `OS_F32` and `OS_F64`.
    virtual void emit_float_sign_change(TRegister reg, TCgSize size);
    /// Negates a register pair in place.
    virtual void generate_int64_negate();
    /// Negates a 32-bit register.
    virtual void generate_int_negate();
    /// Negates into an FPU register; a register variable is negated in a copy. Internal error
    /// 200306021 for an operand in another kind of location.
    virtual void generate_float_negate();
};

/// div and mod of values the first pass kept as nodes.
class tcgmoddivnode : public tmoddivnode {
  public:
    /// A signed or unsigned division by a power of two as shifts; any other division checks
    /// the divisor for zero (run-time error 200) and calls `generate_div` or `generate_mod`.
    void generate_code() override;

    /// Abstract: `numerator` := `numerator` div `divisor`.
    virtual void generate_div(bool is_signed, TRegister divisor, TRegister numerator);
    /// Abstract: `numerator` := `numerator` mod `divisor`.
    virtual void generate_mod(bool is_signed, TRegister divisor, TRegister numerator);
    /// Internal error 200109052: 64-bit division is a helper call.
    virtual void generate_int64_moddiv(bool is_signed, tregister64 divisor, tregister64 numerator);
};

/// shl and shr.
class tcgshlshrnode : public tshlshrnode {
  public:
    void generate_code() override;

    /// Internal error 2002081501: 64-bit shifts are helper calls.
    virtual void generate_int64_shift();
    /// A logical shift of a 32-bit register; a constant count is taken modulo 32.
    virtual void generate_int_shift();
};

/// not.
class tcgnotnode : public tnotnode {
  public:
    /// Boolean, 64-bit or integer complement by the types.
    void generate_code() override;

    /// Abstract: the target's.
    virtual void generate_boolean_not();
    virtual void generate_int64_not();
    virtual void generate_int_not();
};

/// Installs the four classes.
void ncgmat_init();

} // namespace kqc
