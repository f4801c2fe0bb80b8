// The ARM reader of assembler blocks in GNU syntax and its registration as the modes GAS and
// STANDARD.
#pragma once

#include "arm/rabase.h"

namespace kqc {

/// Reads ARM assembler blocks written in GNU syntax.
class tarmattreader : public tbaseasmreader {};

/// Unit start-up: registers (`asmmode_arm_gas`, "GAS") and (`asmmode_standard`, "STANDARD"),
/// both read by `tarmattreader`.
void raarmgas_init();

} // namespace kqc
