// The DWARF debug-information writers (versions 2 and 3) and their registration.
#pragma once

#include "asmout/dbgbase.h"

namespace kqc {

/// What the two DWARF versions share; not registered itself.
class TDebugInfoDwarf : public TDebugInfo {};
class TDebugInfoDwarf2 : public TDebugInfoDwarf {};
class TDebugInfoDwarf3 : public TDebugInfoDwarf {};

/// Unit start-up: registers (`dbg_dwarf2`, "DWARF2") and (`dbg_dwarf3`, "DWARF3").
void dbgdwarf_init();

} // namespace kqc
