// The ARM type conversion: integers to FPA reals (FLT, with unsigned words made positive) and
// integers to Booleans through flag-setting instructions.
#pragma once

#include "codegen/ncgcnv.h"

namespace kqc {

/// The ARM type-conversion class.
class tarmtypeconvnode : public tcgtypeconvnode {
  public:
    /// Software floating point: the generic helper call. A 64-bit source becomes a helper call;
    /// any other is widened to a 32-bit word first.
    tnode* first_int_to_real() override;
    /// FLT of the 32-bit word; an unsigned word of 2^31 or more gets 2^32 added, so it stays
    /// positive.
    void generate_int_to_real() override;
    /// 1 when the source is not zero, else 0, from the flags of an ORR with itself.
    void generate_int_to_bool() override;
};

/// Installs the class.
void narmcnv_init();

} // namespace kqc
