// The exception frames of protected blocks: the three temps a frame needs, the code that
// registers a frame with the run time and takes it down again, and the cleanup of the current
// exception object. The try, on and raise code generators are built from these pieces.
#pragma once

#include <cstdint>

#include "codegen/cgbase.h"

namespace kqc {

class TAsmList;
class TAsmLabel;

/// The temps of one exception frame, all persistent while the frame is live.
struct texceptiontemps {
    treference jmpbuf;      ///< the set-jump buffer, of the system unit's JMP_BUF size
    treference envbuf;      ///< 12 bytes the run time keeps the frame's environment in
    treference reasonbuf;   ///< 4 bytes: why the protected block was left
};

/// Why a protected block was left, as the reason temp holds it.
enum texceptionreason : int32_t {
    reason_normal = 0,
    reason_exception = 1,
    reason_exit = 2,
    reason_break = 3,
    reason_continue = 4,
};

/// The environment, jump and reason temps, in that order; looks up JMP_BUF once per run.
void allocate_exception_temps(TAsmList& list, texceptiontemps& temps);
/// Frees the jump buffer, the environment buffer and the reason buffer, in that order.
void release_exception_temps(TAsmList& list, const texceptiontemps& temps);
/// Pushes a frame, calls the set-jump helper, stores its result as the reason and jumps to
/// `handler` when it is non-zero (an exception came back here).
void open_exception_frame(TAsmList& list, const texceptiontemps& temps, TAsmLabel* handler);
/// Pops the frame; unless `only_free`, reloads the reason into the function-result register and
/// jumps to `label` when it equals `value`.
void close_exception_frame(TAsmList& list, const texceptiontemps& temps, int32_t value,
                           TAsmLabel* label, bool only_free);
/// Pops the current exception object off the run time's object stack and destroys it.
void emit_exception_object_cleanup(TAsmList& list);

/// Calls the run-time helper `name` with the volatile registers reserved around the call.
void call_helper_by_name(TAsmList& list, const char* name);
/// Calls helper `name` with the function-result register as its parameter 1.
void call_with_result_register(TAsmList& list, const char* name);
/// Reserves the function-result register (r0), through which the reason and the exception
/// object travel, and releases it again.
void reserve_result_register(TAsmList& list);
void release_result_register(TAsmList& list);

/// The integer function-result register.
constexpr TRegister result_register = make_register(R_INTREGISTER, R_SUBNONE, 0);

} // namespace kqc
