// Debug-format registry and the run's debug-information writer.
#include "asmout/dbgbase.h"

#include "infra/verbose.h"

namespace kqc {

std::array<TDebugInfoClass, tdbg_count> debuginfo_class_registry{};
std::unique_ptr<TDebugInfo> current_debuginfo;

void register_debuginfo(const tdbginfo& r, TDebugInfoClass cls) {
    register_debuginfo_info(r);
    debuginfo_class_registry[r.id] = cls;
}

void debuginfo_init() {
    TDebugInfoClass cls = debuginfo_class_registry[target_dbg.id];
    if (!cls) {
        emit_comment(level_fatal, "cg_f_debuginfo_output_not_supported");
        return;
    }
    current_debuginfo = cls();
}

void debuginfo_done() {
    current_debuginfo.reset();
}

void dbgbase_init() {
    register_debuginfo({dbg_none, "NONE"}, [] { return std::make_unique<TDebugInfo>(); });
}

} // namespace kqc
