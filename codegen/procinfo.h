// Code-generation state of one routine: its definition, frame and parameter-area sizes, flags,
// the labels flow-control statements jump to, its code and local-data lists, and the global
// `current_procinfo` with the class through which the driver creates procinfos.
#pragma once

#include <cstdint>
#include <memory>

#include "asmout/aasmdata.h"
#include "codegen/cgbase.h"
#include "infra/cclasses.h"
#include "infra/enumset.h"
#include "infra/globtype.h"

namespace kqc {

class tprocdef;
class TAsmLabel;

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
constexpr TRegister default_frame_pointer = make_register(R_INTREGISTER, R_SUBNONE, 11);

/// Per-routine code-generation info; chained in its module's list of routines.
class tprocinfo : public TLinkedListItem {
  public:
    /// No routine yet, empty flags, frame pointer r11, nothing pushed, empty code and data
    /// lists, a fresh exit label from the current module's assembler data (nil without one),
    /// no break, continue, true or false label.
    explicit tprocinfo(tprocinfo* parent);
    /// Frees the code and local-data lists with whatever they still hold.
    ~tprocinfo() override;
    tprocinfo(const tprocinfo&) = delete;
    tprocinfo& operator=(const tprocinfo&) = delete;

    /// Bytes of the temp area (positive), rounded up to the local minimum alignment when that
    /// is 2 or more.
    virtual int32_t compute_frame_size();
    /// Sets where the temps start; nothing here (the target's frame does it).
    virtual void init_temp_start();
    /// Callee-side locations of `procdef` from the parameter manager; their area size goes to
    /// `para_stack_size`.
    virtual void create_param_locations();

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
    TAsmLabel* break_label = nullptr;
    TAsmLabel* continue_label = nullptr;
    TAsmLabel* true_label = nullptr;
    TAsmLabel* false_label = nullptr;
    TAsmLabel* exit_label = nullptr;
    std::unique_ptr<TAsmList> code;
    std::unique_ptr<TAsmList> local_data;
    int32_t max_pushed_size = 0;

  protected:
    /// The temp generator's direction times its last temp offset: the extent of the temp area
    /// measured from the frame pointer.
    static int32_t temp_area_size();
};

/// The per-routine driver's procinfo class (its entry/exit building and code generation belong
/// to the parser's driver; this is the class targets derive from).
class tcgprocinfo : public tprocinfo {
  public:
    using tprocinfo::tprocinfo;
};

/// Creates the procinfo of a routine whose enclosing routine has `parent` (nil at the outer
/// level): the class-reference through which the driver gets the target's record.
using tprocinfoclass = std::unique_ptr<tcgprocinfo> (*)(tprocinfo* parent);

/// The class the driver creates; a plain `tcgprocinfo` until a target's start-up replaces it.
extern tprocinfoclass procinfo_class;

/// The routine being parsed or compiled; nil outside routines. Not owned here: the module (or
/// the per-routine driver) owns its procinfos.
extern tprocinfo* current_procinfo;

} // namespace kqc
