// Code generation of the intrinsics the first pass leaves for the code generator: a few
// instructions each (Length, Inc, Include, Assigned, SizeOf of an instance, frame and caller
// addresses, ...) and the assertion, a conditional call of its run-time helper. The float
// operations are the target's.
#pragma once

#include "nodes/ninl.h"

namespace kqc {

class tcginlinenode : public tinlinenode {
  public:
    /// The operation of the node's inline number; internal error 9 for a number not handled
    /// here.
    void generate_code() override;

    virtual void generate_assert();
    virtual void generate_sizeof_typeof();
    virtual void generate_length();
    virtual void generate_pred_succ();
    virtual void generate_inc_dec();
    virtual void generate_typeinfo();
    virtual void generate_include_exclude();
    /// The eight float operations: internal error 20020718 unless the target does them.
    virtual void generate_pi();
    virtual void generate_arctan_real();
    virtual void generate_abs_real();
    virtual void generate_sqr_real();
    virtual void generate_sqrt_real();
    virtual void generate_ln_real();
    virtual void generate_cos_real();
    virtual void generate_sin_real();
    virtual void generate_assigned();
    virtual void generate_get_frame();
    virtual void generate_get_caller_frame();
    virtual void generate_get_caller_addr();
    virtual void generate_no_code();

  protected:
    /// The value of the first argument of a parameter-list intrinsic.
    tnode*& first_argument();
    /// The value of the second argument, or nil.
    tnode* second_argument();
    /// Where the second argument is held (it must exist).
    tnode*& second_argument_slot();
};

/// Installs `tcginlinenode` into the intrinsic node class.
void ncginl_init();

} // namespace kqc
