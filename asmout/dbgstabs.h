// The stabs debug-information writer and its registration as the format STABS.
#pragma once

#include "asmout/dbgbase.h"

namespace kqc {

/// Describes a module's types, symbols and lines as stab directives.
class TDebugInfoStabs : public TDebugInfo {};

/// Unit start-up: registers (`dbg_stabs`, "STABS") with `TDebugInfoStabs`.
void dbgstabs_init();

} // namespace kqc
