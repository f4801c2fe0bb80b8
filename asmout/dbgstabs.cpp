// Registration of the stabs writer.
#include "asmout/dbgstabs.h"

namespace kqc {

void dbgstabs_init() {
    register_debuginfo({dbg_stabs, "STABS"}, [] {
        return std::unique_ptr<TDebugInfo>(std::make_unique<TDebugInfoStabs>());
    });
}

} // namespace kqc
