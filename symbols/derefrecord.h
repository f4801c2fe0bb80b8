// Deref records kept without their targets: a unit frees a routine's local table once the
// routine's code is written, but its file stores the references that table held, so they are
// recorded then and written in the table's place when the file is made.
#pragma once

#include <cstdint>
#include <vector>

namespace kqc {

class tprocdef;

/// What one `tderef::build` names.
struct tderef_target {
    int32_t module_id; ///< -1: the module being compiled
    int32_t id;        ///< symbol or definition id
    uint8_t kind;      ///< 0 nil, 1 symbol, 2 definition
};
using tderef_targets = std::vector<tderef_target>;

/// While it lives, `tderef::build` appends what it names to `targets` and writes nothing.
class tderef_recording {
  public:
    explicit tderef_recording(tderef_targets& targets);
    ~tderef_recording();
    tderef_recording(const tderef_recording&) = delete;
    tderef_recording& operator=(const tderef_recording&) = delete;

  private:
    tderef_targets* saved_;
};

/// Keeps the references of the local table of `pd`, freed before its unit's file is written.
void keep_freed_local_derefs(const tprocdef* pd, tderef_targets targets);
/// Writes the records kept for `pd` as `tderef::build` would have, in order; false when none
/// are kept.
bool replay_freed_local_derefs(const tprocdef* pd);
/// Drops what is kept for `pd` (it is being freed).
void forget_freed_local_derefs(const tprocdef* pd);

} // namespace kqc
