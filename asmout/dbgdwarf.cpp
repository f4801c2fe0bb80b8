// Registration of the DWARF writers.
#include "asmout/dbgdwarf.h"

namespace kqc {

void dbgdwarf_init() {
    register_debuginfo({dbg_dwarf2, "DWARF2"}, [] {
        return std::unique_ptr<TDebugInfo>(std::make_unique<TDebugInfoDwarf2>());
    });
    register_debuginfo({dbg_dwarf3, "DWARF3"}, [] {
        return std::unique_ptr<TDebugInfo>(std::make_unique<TDebugInfoDwarf3>());
    });
}

} // namespace kqc
