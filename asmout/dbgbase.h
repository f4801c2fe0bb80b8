// The debug-information writer of a run: its base class, the registry that maps each debug
// format to its writer class, and the start-up and shut-down of the run's writer.
#pragma once

#include <array>
#include <memory>

#include "infra/systems.h"

namespace kqc {

/// Debug-information writer; the base writes nothing (format NONE).
class TDebugInfo {
  public:
    virtual ~TDebugInfo() = default;
    /// Type and symbol information of the current module.
    virtual void insert_debug_info() {}
    /// Start and end information of the current module.
    virtual void insert_module_info() {}
};

/// A writer class: creates a new writer owned by the caller.
using TDebugInfoClass = std::unique_ptr<TDebugInfo> (*)();

/// The writer class of each debug format; null when the format has none.
extern std::array<TDebugInfoClass, tdbg_count> debuginfo_class_registry;

/// The writer of the run; null before `debuginfo_init` and after `debuginfo_done`.
extern std::unique_ptr<TDebugInfo> current_debuginfo;

/// Registers the record `r` (a second registration of its id warns and replaces it) and
/// remembers `cls` as the writer class of that format.
void register_debuginfo(const tdbginfo& r, TDebugInfoClass cls);

/// Creates `current_debuginfo` from the class of the target's debug format; without one, the
/// fatal free text "cg_f_debuginfo_output_not_supported" stops the run.
void debuginfo_init();
/// Frees `current_debuginfo` when it exists.
void debuginfo_done();

/// Unit start-up: registers the format NONE with the base writer.
void dbgbase_init();

} // namespace kqc
