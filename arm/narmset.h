// The ARM case statement: a jump table read by one pc-relative load into the program counter,
// with the table inline in the code, and a subtract chain that branches on the flags of its
// flag-setting subtractions instead of comparing a copy of the selector.
#pragma once

#include "codegen/ncgset.h"

namespace kqc {

class tarmcasenode : public tcgcasenode {
  public:
    /// Two more labels in the linear list.
    void adjust_case_limits(int64_t& linear_limit, int64_t& span_limit) override;
    /// True.
    bool has_jump_tables() override;
    void generate_jump_table(tcaselabel* labels, int32_t lowest, int32_t highest) override;
    void generate_subtract_chain(tcaselabel* labels) override;
};

/// Installs `tarmcasenode` into the case node class.
void narmset_init();

} // namespace kqc
