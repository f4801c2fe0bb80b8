// The ARM reader of assembler blocks in GNU syntax and its registration as the modes GAS and
// STANDARD. A stand-in: the modes are registered, so the -R option and the ASMMODE directive
// accept them, but the reader is empty. The ARM GNU-syntax reader (opcodes with their
// condition and postfix suffixes, registers, shifter operands, register sets, references and
// local labels, turned into ARM instructions) replaces it when the parser reads asm blocks.
#pragma once

#include "arm/rabase.h"

namespace kqc {

/// The reader of ARM assembler blocks in GNU syntax; empty until it reads them.
class tarmattreader : public tbaseasmreader {};

/// Unit start-up: registers (`asmmode_arm_gas`, "GAS") and (`asmmode_standard`, "STANDARD"),
/// both read by `tarmattreader`.
void raarmgas_init();

} // namespace kqc
