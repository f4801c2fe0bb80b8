// Code generation of a character appended in place to a short string: the string is extended
// in its own storage (or a 256-byte temporary) without a helper call.
#pragma once

#include "nodes/naddopt.h"

namespace kqc {

/// Short string + char, built in place.
class tcgaddsstringcharoptnode : public taddsstringcharoptnode {
  public:
    /// Both operands checked; the chain's maximum length; the left operand becomes a short
    /// string, the right one stays a char.
    tnode* type_check() override;
    /// A reference result; one integer register more, two when the char is not a constant.
    tnode* first_pass() override;
    /// Appends the char unless the string is full.
    void generate_code() override;
};

/// Installs the class.
void ncgopt_init();

} // namespace kqc
