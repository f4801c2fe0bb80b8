// The ARM call node: ARM calls are the generic call code with the ARM parameter manager, so the
// class adds nothing; it exists so that a later ARM-only call detail has its place.
#pragma once

#include "codegen/ncgcal.h"

namespace kqc {

class tarmcallnode : public tcgcallnode {};

/// Installs `tarmcallnode` into the call node class.
void narmcal_init();

} // namespace kqc
