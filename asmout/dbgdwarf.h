// Registration of the DWARF debug formats, versions 2 and 3. A stand-in: the DWARF writers
// (debug-information entries, type entries and the line program) are not built yet, so both
// formats are registered without a writer class. Choosing one (-gw, -gw2, -gw3, -gd) then stops
// the start-up with the "output not supported" fatal text instead of compiling without debug
// information. The DWARF writer classes replace this when they exist and register themselves
// here in the same way the stabs writer does.
#pragma once

namespace kqc {

/// Unit start-up: registers (`dbg_dwarf2`, "DWARF2") and (`dbg_dwarf3`, "DWARF3"), both without
/// a writer class.
void dbgdwarf_init();

} // namespace kqc
