// Code-generation state of one routine: its definition, frame and parameter-area sizes, flags,
// the labels flow-control statements jump to, its code and local-data lists; the per-routine
// driver `tcgprocinfo` with its pass order; and the global `current_procinfo` with the class
// through which the driver creates procinfos.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "asmout/aasmdata.h"
#include "codegen/cgbase.h"
#include "infra/cclasses.h"
#include "infra/enumset.h"
#include "infra/globtype.h"

namespace kqc {

class tprocdef;
class TAsmLabel;
class tai;
class tnode;
class tasmnode;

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
    /// The module's local label count when the routine's parsing began.
    int64_t first_label = 0;
    std::unique_ptr<TAsmList> code;
    std::unique_ptr<TAsmList> local_data;
    int32_t max_pushed_size = 0;

  protected:
    /// The temp generator's direction times its last temp offset: the extent of the temp area
    /// measured from the frame pointer.
    static int32_t temp_area_size();
};

/// Integer register 13, the stack pointer: the frame pointer of a routine without a frame.
constexpr TRegister stack_pointer_register = make_register(R_INTREGISTER, R_SUBNONE, 13);

/// The steps of the per-routine driver, in their order; `tcgprocinfo::code_steps` names them.
enum tdriverstep : uint8_t {
    ds_enter_routine,
    ds_set_up_code_generator,
    ds_first_pass,
    ds_tail_recursion,
    ds_entry_exit_code,
    ds_temp_generator,
    ds_frame_pointer,
    ds_allocators_and_locations,
    ds_parameter_copies,
    ds_caller_locations,
    ds_second_pass,
    ds_entry_exit_pieces,
    ds_register_allocation,
    ds_register_saving,
    ds_frame_code,
    ds_implicit_finally_check,
    ds_literal_pools,
    ds_routine_end,
    ds_line_info,
    ds_append_to_module,
    ds_release_code_generator,
    ds_leave_routine,
};
constexpr unsigned tdriverstep_count = 22;
static_assert(ds_leave_routine + 1 == tdriverstep_count);

/// The per-routine driver: every routine, the main program and the unit initialisation and
/// finalisation included, goes through `generate_code`, which runs `code_steps` in order. An
/// internal error raised inside a step is reported with the step and the routine.
///
/// The class lives here, below the parser, because the targets' routine records derive from it.
/// Its parser-side methods (parse_body, push_symtables, pop_symtables, add_entry_exit_code,
/// free_code_tree, dump_tree) are defined by the parser in parser/psub.cpp.
class tcgprocinfo : public tprocinfo {
  public:
    using tprocinfo::tprocinfo;
    /// Frees the nested procinfos (through `nested_list`) and the code tree.
    ~tcgprocinfo() override;

    /// Parses the body of `procdef` into a checked code tree (parser-side).
    void parse_body();
    /// Frees the code tree and sets it to nil.
    void free_code_tree();
    /// Appends the code tree under the routine's heading to "tree.log" (parser-side).
    void dump_tree();

    /// Turns the code tree into the routine's code and appends it, with its local data, to the
    /// module's procedure list. Nothing when there is no tree or errors were counted; internal
    /// error 200511152 for a generic routine, 200309201 while a temp generator exists.
    void generate_code();

    /// When a step of `generate_code` is left out: the code steps after errors of the passes
    /// over the tree, and every step after a test's stop (`driver_stop`) but for those that
    /// release what earlier steps set up.
    enum tstepskip : uint8_t {
        skipped_after_stop,           ///< the passes over the tree
        skipped_after_errors_or_stop, ///< the code steps
        skipped_without_code_steps,   ///< releases what the code steps that ran set up
        never_skipped,                ///< leaves the routine
    };
    /// One step of `generate_code`: its name, as reports and tests give it, and its method.
    struct tcodestep {
        tdriverstep id;
        const char* name;
        void (tcgprocinfo::*run)();
        tstepskip skip;
    };
    /// The steps of `generate_code`, in their order (the order of `tdriverstep`).
    static std::span<const tcodestep> code_steps();

    // The steps, in the order of `code_steps`. Each needs `procdef`, and the ones after
    // `enter_routine` need the state it sets.

    /// Saves the current routine, position and FPU register limit, makes this routine current at
    /// its entry position and pushes its symbol tables.
    void enter_routine();
    /// The code generator's execution weight; `pi_do_call` for a module-level routine of a
    /// program or library.
    void set_up_code_generator();
    /// The first pass over the code tree.
    void run_first_pass();
    /// With `cs_opt_tailrecursion`, tail calls of a routine that calls itself become jumps
    /// (not after errors).
    void eliminate_tail_recursion();
    /// The top statement block: position markers, entry and exit blocks, the body, and the
    /// implicit try/finally (parser-side).
    void add_entry_exit_code();
    void create_temp_generator();
    /// With `cs_opt_stackframe`, a routine that needs no frame uses the stack pointer as its
    /// frame pointer, with temps growing upwards. With that or `cs_opt_regvar`, which read the
    /// mark, a routine holding a try statement (also one an inlined routine brought) is marked
    /// `pi_uses_exceptions` first.
    void choose_frame_pointer();
    /// Register allocators, temp start, callee-side parameter locations, the parameters' and
    /// locals' homes; the body's temps start where they end.
    void create_allocators_and_locations();
    /// Moves of the incoming parameters to their homes and copies of value parameters passed
    /// by address, into the scratch list the second pass step splices in.
    void copy_incoming_parameters();
    /// The procdef's caller-side parameter locations and area size, when it has none yet.
    void create_caller_locations();
    /// The second pass over the code tree into the module's current code list, which then
    /// moves to the end of the code list (leaving the current list fresh); the parameter copies
    /// go after the parameter-copy marker, or first when there is none.
    void run_second_pass();
    /// Entry code and initialisation (entry switches), finalisation and the exit label (exit
    /// switches) at their markers, the program's exit call, the routine labels in front (their
    /// last one ends the header), released frame slots, the function result and the
    /// stack-check call.
    void add_entry_exit_pieces();
    /// Colours the registers of the code list from the header end.
    void allocate_registers();
    /// Register saving after the header end, restoring at the end (not for assembler routines
    /// and `pocall_oldzvkcall`); the stack-check parameter, now that the frame size is known.
    void save_and_restore_registers();
    /// Frame entry (with its temp-range comment) after the header end, frame exit at the end
    /// with the result register kept live. Internal error 2026121051 when a frame without frame
    /// pointer got calls with a larger outgoing area than its temps were placed above.
    void add_frame_code();
    /// Internal error 200405231 when, with `cs_implicit_exceptions`, a routine that needs an
    /// implicit finally did not get one (unit initialisation and finalisation excepted).
    void check_implicit_finally();
    /// The literal pools of the code list.
    void insert_literal_pools();
    /// The routine's symbol-end item, recorded in the procdef.
    void add_routine_end();
    /// Line information, with debug information or line info on.
    void insert_line_info();
    /// A smart-link cut, the routine's code section, the code list and the local data (when it
    /// holds any) at the end of the module's procedure list.
    void append_to_module();
    /// Frees the temp generator and the register allocators.
    void release_code_generator();
    /// Pops the symbol tables and restores what `enter_routine` saved.
    void leave_routine();

    /// The routine's symbol tables onto the table stack and off again (parser-side): the class
    /// hierarchy of a method not nested in a method (root first), the parameter table above
    /// level 1 and the local table.
    void push_symtables();
    void pop_symtables();
    /// Some parameter is an open array or an array of const, or arrives on the stack.
    bool has_open_array_params() const;
    /// Some nested routine has an assembler block or is an assembler routine.
    bool nested_has_assembler() const;

    /// The routine's node tree; nil when the body is empty or after it is freed.
    tnode* code_tree = nullptr;
    /// Position markers in the code tree: where entry code, parameter copies, the exit label,
    /// the stack check, the initialisation and the finalisation of managed locals go.
    tasmnode* entry_marker = nullptr;
    tasmnode* parameter_copy_marker = nullptr;
    tasmnode* exit_marker = nullptr;
    tasmnode* stack_check_marker = nullptr;
    tasmnode* init_marker = nullptr;
    tasmnode* final_marker = nullptr;
    /// The procinfos of the routines nested in this one, newest first; owned.
    TLinkedList nested_list;

  private:
    /// A managed value parameter or a used managed local (not the result) needs finalising at
    /// exit, so the body gets an implicit try/finally.
    bool needs_finally_for_variables() const;
    /// Moves the scratch list after the marker's item, or to the end without one.
    void splice_after_marker(tasmnode* marker);
    /// The stack-check helper is called at entry (entry switches, not assembler, not the main
    /// program).
    bool needs_stack_check() const;

    /// Pieces are built here and then spliced into the code list.
    std::unique_ptr<TAsmList> scratch_;
    /// The item after which frame entry and register saving go: the last routine label.
    tai* header_end_ = nullptr;
    tprocinfo* saved_procinfo_ = nullptr;
    /// `push_symtables` pushed the class hierarchy.
    bool pushed_class_tables_ = false;
    tfileposinfo saved_filepos_{};
    int8_t saved_max_fpu_registers_ = 0;
    /// The outgoing parameter area when the variables were placed.
    int32_t pushed_size_at_layout_ = 0;
};

/// A test's look at the code after one step of the per-routine driver: with `look` set, the
/// driver calls it after step `after` of each routine and then skips the steps that follow,
/// but for those that release the code generator and leave the routine, so the routine's
/// `code` stays as that step left it. Unset in the compiler; tests set and clear it.
struct tdriverstop {
    tdriverstep after = ds_leave_routine;
    std::function<void(tcgprocinfo&)> look;
};
extern tdriverstop driver_stop;

/// The alignment of a routine's code section: 16 with profiling, else the procedure alignment.
int32_t routine_code_alignment();

/// Creates the procinfo of a routine whose enclosing routine has `parent` (nil at the outer
/// level): the class-reference through which the driver gets the target's record.
using tprocinfoclass = std::unique_ptr<tcgprocinfo> (*)(tprocinfo* parent);

/// The class the driver creates; a plain `tcgprocinfo` until a target's start-up replaces it.
extern tprocinfoclass procinfo_class;

/// The routine being parsed or compiled; nil outside routines. Not owned here: the module (or
/// the per-routine driver) owns its procinfos.
extern tprocinfo* current_procinfo;

/// The procdef of the routine being parsed or compiled; nil outside routines.
inline tprocdef* current_procdef() {
    return current_procinfo ? current_procinfo->procdef : nullptr;
}
/// `pi` joins the flags of the routine being compiled (none outside routines).
inline void add_procinfo_flag(tprocinfoflag pi) {
    if (current_procinfo) current_procinfo->flags.include(pi);
}

} // namespace kqc
