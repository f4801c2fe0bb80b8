// Registration of the DWARF debug formats, still without their writers.
#include "asmout/dbgdwarf.h"

#include "asmout/dbgbase.h"

namespace kqc {

void dbgdwarf_init() {
    // Registered, so that -gw and its kin select the format and are refused at start-up
    // rather than taken for the target's default.
    register_debuginfo({dbg_dwarf2, "DWARF2"}, nullptr);
    register_debuginfo({dbg_dwarf3, "DWARF3"}, nullptr);
}

} // namespace kqc
