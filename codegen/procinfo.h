// Code-generation state of the routine being compiled: its definition, frame sizes, flags and the
// global `current_procinfo`. This is the least form the symbol and node units need (fields and
// flags); the code-generator work completes it with the code lists, labels and frame operations.
#pragma once

#include <cstdint>

#include "codegen/cgbase.h"
#include "infra/cclasses.h"
#include "infra/enumset.h"
#include "infra/globtype.h"

namespace kqc {

class tprocdef;

/// What the passes and code generators found out about a routine.
enum tprocinfoflag : uint8_t {
    pi_has_assembler_block,
    pi_do_call,
    pi_uses_exceptions,
    pi_is_assembler,
    pi_needs_implicit_finally,
    pi_has_implicit_finally,
    pi_uses_fpu,
    pi_needs_got,
    pi_uses_static_symtable,
    pi_has_stackparameter,
    pi_has_goto,
    pi_is_recursive,
    pi_needs_stackframe,
};
constexpr unsigned tprocinfoflag_count = 13;
static_assert(pi_needs_stackframe + 1 == tprocinfoflag_count);
using tprocinfoflags = tset<tprocinfoflag, tprocinfoflag_count>;

/// Integer register 11, the frame pointer a new routine starts with.
constexpr TRegister default_frame_pointer = (1u << 24) | 11u;

/// Per-routine code-generation info; chained in its module's list of routines.
class tprocinfo : public TLinkedListItem {
  public:
    /// No routine yet, empty flags, frame pointer r11, nothing pushed.
    explicit tprocinfo(tprocinfo* parent);

    /// The largest outgoing parameter area becomes at least `size`.
    void raise_max_pushed_size(int32_t size);

    tprocinfo* parent;
    tprocdef* procdef = nullptr;
    tfileposinfo entry_pos;
    tfileposinfo exit_pos;
    tlocalswitches entry_switches;
    tlocalswitches exit_switches;
    int32_t para_stack_size = 0;
    int32_t first_temp_offset = 0;
    tprocinfoflags flags;
    TRegister frame_pointer = default_frame_pointer;
    TRegister got_register = 0;
    treference save_reference;
    int32_t max_pushed_size = 0;
};

/// The routine being parsed or compiled; nil outside routines. Not owned here: the module (or
/// the per-routine driver) owns its procinfos.
extern tprocinfo* current_procinfo;

} // namespace kqc
