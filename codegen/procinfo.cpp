// Per-routine code-generation info, the class the driver creates it through, and the
// per-routine driver's pass order.
#include "codegen/procinfo.h"

#include <algorithm>
#include <array>

#include "asmout/aasmbase.h"
#include "asmout/aasmtai.h"
#include "asmout/assemble.h"
#include "asmout/dbgbase.h"
#include "codegen/cgobj.h"
#include "codegen/ncgentry.h"
#include "codegen/ncgflw.h"
#include "codegen/ncgvars.h"
#include "codegen/paramgr.h"
#include "codegen/pass_2.h"
#include "codegen/tgobj.h"
#include "infra/basicutils.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/nbas.h"
#include "nodes/node.h"
#include "nodes/pass_1.h"
#include "nodes/treeopt.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

tprocinfo* current_procinfo = nullptr;

namespace {

std::unique_ptr<tcgprocinfo> create_cgprocinfo(tprocinfo* parent) {
    return std::make_unique<tcgprocinfo>(parent);
}

} // namespace

tprocinfoclass procinfo_class = create_cgprocinfo;

tprocinfo::tprocinfo(tprocinfo* parent)
    : parent(parent), code(std::make_unique<TAsmList>()), local_data(std::make_unique<TAsmList>()) {
    reset_reference(save_reference);
    // Symbol-table work creates procinfos outside any module's code generation; those need no
    // exit label.
    if (current_asmdata) {
        first_label = current_asmdata->local_label_count();
        exit_label = current_asmdata->new_jump_label();
    }
}

tprocinfo::~tprocinfo() = default;

int32_t tprocinfo::compute_frame_size() {
    int32_t size = temp_area_size();
    int32_t align = current_settings.alignment.local_align_min;
    if (align < 2) return size;
    // Rounded away from zero, so a negative size grows as well.
    if (size >= 0) return (size + align - 1) / align * align;
    return -((-size + align - 1) / align * align);
}

void tprocinfo::init_temp_start() {}

int32_t tprocinfo::temp_area_size() {
    return temp_generator->direction * temp_generator->last_temp_offset;
}

void tprocinfo::create_param_locations() {
    para_stack_size = param_manager->create_param_locations(procdef, calleeside);
}

void tprocinfo::raise_max_pushed_size(int32_t size) {
    max_pushed_size = std::max(max_pushed_size, size);
}

// ---------------------------------------------------------------------------------------------
// The per-routine driver

namespace {

using enum tcgprocinfo::tstepskip;
using row = tcgprocinfo::tcodestep;

/// The pass order, with each step's name.
constexpr auto steps = std::to_array<row>({
    {ds_enter_routine, "enter routine", &tcgprocinfo::enter_routine, never_skipped},
    {ds_set_up_code_generator, "code generator set-up", &tcgprocinfo::set_up_code_generator,
     skipped_after_stop},
    {ds_first_pass, "first pass", &tcgprocinfo::run_first_pass, skipped_after_stop},
    {ds_tail_recursion, "tail recursion", &tcgprocinfo::eliminate_tail_recursion,
     skipped_after_stop},
    {ds_entry_exit_code, "entry and exit code", &tcgprocinfo::add_entry_exit_code,
     skipped_after_stop},
    {ds_temp_generator, "temp generator", &tcgprocinfo::create_temp_generator,
     skipped_after_errors_or_stop},
    {ds_frame_pointer, "frame pointer", &tcgprocinfo::choose_frame_pointer,
     skipped_after_errors_or_stop},
    {ds_allocators_and_locations, "allocators and locations",
     &tcgprocinfo::create_allocators_and_locations, skipped_after_errors_or_stop},
    {ds_parameter_copies, "parameter copies", &tcgprocinfo::copy_incoming_parameters,
     skipped_after_errors_or_stop},
    {ds_caller_locations, "caller locations", &tcgprocinfo::create_caller_locations,
     skipped_after_errors_or_stop},
    {ds_second_pass, "second pass", &tcgprocinfo::run_second_pass, skipped_after_errors_or_stop},
    {ds_entry_exit_pieces, "entry and exit pieces", &tcgprocinfo::add_entry_exit_pieces,
     skipped_after_errors_or_stop},
    {ds_register_allocation, "register allocation", &tcgprocinfo::allocate_registers,
     skipped_after_errors_or_stop},
    {ds_register_saving, "register saving", &tcgprocinfo::save_and_restore_registers,
     skipped_after_errors_or_stop},
    {ds_frame_code, "frame code", &tcgprocinfo::add_frame_code, skipped_after_errors_or_stop},
    {ds_implicit_finally_check, "implicit finally check", &tcgprocinfo::check_implicit_finally,
     skipped_after_errors_or_stop},
    {ds_literal_pools, "literal pools", &tcgprocinfo::insert_literal_pools,
     skipped_after_errors_or_stop},
    {ds_routine_end, "routine end", &tcgprocinfo::add_routine_end, skipped_after_errors_or_stop},
    {ds_line_info, "line info", &tcgprocinfo::insert_line_info, skipped_after_errors_or_stop},
    {ds_append_to_module, "append to module", &tcgprocinfo::append_to_module,
     skipped_after_errors_or_stop},
    {ds_release_code_generator, "release code generator", &tcgprocinfo::release_code_generator,
     skipped_without_code_steps},
    {ds_leave_routine, "leave routine", &tcgprocinfo::leave_routine, never_skipped},
});
static_assert(steps.size() == tdriverstep_count);

/// Each row sits at its step's place.
constexpr bool rows_in_step_order() {
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].id != i) return false;
    return true;
}
static_assert(rows_in_step_order());

/// The routine as an internal error's report names it: its heading, or its assembler name
/// when it has no symbol (the main program, unit initialisation).
std::string reported_routine_name(tprocdef* pd) {
    if (pd->procsym != nullptr && pd->procsym->has_real_name()) return pd->full_name(false);
    return pd->mangled_name();
}

} // namespace

tdriverstop driver_stop;

tcgprocinfo::~tcgprocinfo() {
    delete code_tree;
}

std::span<const tcgprocinfo::tcodestep> tcgprocinfo::code_steps() {
    return steps;
}

void tcgprocinfo::generate_code() {
    if (code_tree == nullptr || status.error_count != 0) return;
    if (procdef->defoptions.contains(df_generic)) raise_internal_error(200511152);
    if (temp_generator) raise_internal_error(200309201);
    bool skip_code = false;
    bool tree_passes_done = false;
    bool code_steps_ran = false;
    bool stopped = false;
    for (const tcodestep& step : steps) {
        // Errors of the passes over the tree skip the code steps; errors counted later do not,
        // so the temp generator and the allocators are always released.
        if (step.skip != skipped_after_stop && step.skip != never_skipped && !tree_passes_done) {
            tree_passes_done = true;
            skip_code = status.error_count != 0;
        }
        switch (step.skip) {
        case skipped_after_stop:
            if (stopped) continue;
            break;
        case skipped_after_errors_or_stop:
            if (skip_code || stopped) continue;
            code_steps_ran = true;
            break;
        case skipped_without_code_steps:
            if (!code_steps_ran) continue;
            break;
        case never_skipped: break;
        }
        {
            const tinternalerrorcontext context([&step, this] {
                return "in step " + std::string(step.name) + " of " +
                       reported_routine_name(procdef);
            });
            (this->*step.run)();
        }
        if (!stopped && driver_stop.look && driver_stop.after == step.id) {
            driver_stop.look(*this);
            stopped = true;
        }
    }
}

void tcgprocinfo::enter_routine() {
    saved_procinfo_ = current_procinfo;
    saved_filepos_ = current_filepos;
    saved_max_fpu_registers_ = current_settings.max_fpu_registers;
    current_procinfo = this;
    current_filepos = entry_pos;
    scratch_ = std::make_unique<TAsmList>();
    // Until the routine labels are put in front of the code, its start marker ends the header.
    header_end_ = static_cast<tai*>(code->first());
    push_symtables();
}

void tcgprocinfo::set_up_code_generator() {
    // Loops and case branches scale the weight during the first pass.
    code_generator->execution_weight =
        current_settings.optimizer_switches.contains(cs_opt_size) ? 1 : 100;
    // Node tree: caps the use counts of static and local variables and parameters at 1.
    if (procdef->localst != nullptr && procdef->localst->level == 1 && !current_module->is_unit)
        flags.include(pi_do_call);
    // The exit code finalises these: the body must be wrapped before it is generated.
    if (needs_finally_for_variables()) flags.include(pi_needs_implicit_finally);
}

bool tcgprocinfo::needs_finally_for_variables() const {
    auto managed = [](tabstractvarsym* var) {
        return var->vardef != nullptr && !is_class_type(var->vardef) &&
               var->vardef->needs_init_table();
    };
    // check_para_needs_finally: a managed value parameter.
    if (procdef->parast != nullptr && procdef->parast->sym_list)
        for (int32_t i = 0; i < procdef->parast->sym_list->count(); ++i) {
            auto* sym = static_cast<tsym*>(procdef->parast->sym_list->get(i));
            if (sym->typ == paravarsym && static_cast<tparavarsym*>(sym)->varspez == vs_value &&
                managed(static_cast<tparavarsym*>(sym)))
                return true;
        }
    // check_local_needs_finally: a used managed local that is not the function result. The
    // module's own table (main program, unit initialisation) is finalised elsewhere.
    TSymtable* locals = procdef->localst;
    if (locals == nullptr || locals->table_type != localsymtable || !locals->sym_list) return false;
    for (int32_t i = 0; i < locals->sym_list->count(); ++i) {
        auto* sym = static_cast<tsym*>(locals->sym_list->get(i));
        if (sym->typ != localvarsym || sym->refs < 1) continue;
        auto* var = static_cast<tlocalvarsym*>(sym);
        if (!var->varoptions.contains(vo_is_funcret) && managed(var)) return true;
    }
    return false;
}

void tcgprocinfo::run_first_pass() {
    flow_control.clear();
    run_first_pass_failed(code_tree);
    if (code_tree && code_tree->registers_fpu > 0) flags.include(pi_uses_fpu);
}

void tcgprocinfo::eliminate_tail_recursion() {
    // A tree the first pass found errors in is not reshaped.
    if (code_tree && status.error_count == 0 && flags.contains(pi_is_recursive) &&
        current_settings.optimizer_switches.contains(cs_opt_tailrecursion))
        kqc::eliminate_tail_recursion(code_tree, procdef);
}

void tcgprocinfo::create_temp_generator() {
    temp_generator = std::make_unique<ttgobj>();
}

void tcgprocinfo::choose_frame_pointer() {
    // A try statement that came with an inlined routine needs the frame and memory variables
    // as much as one of the routine's own.
    // Only the frame choice and register variables read the mark, and the parser has marked
    // its own try statements: the walk is for the other routines, when it can change anything.
    const tsettings& settings = current_settings;
    const bool mark_read = settings.optimizer_switches.contains(cs_opt_stackframe) ||
                           settings.optimizer_switches.contains(cs_opt_regvar);
    if (mark_read && !flags.contains(pi_uses_exceptions) && has_protected_block(code_tree))
        flags.include(pi_uses_exceptions);
    if (!settings.optimizer_switches.contains(cs_opt_stackframe)) return;
    if (procdef->procoptions.contains(po_assembler)) return;
    for (const tprocinfoflag needs_frame :
         {pi_has_assembler_block, pi_uses_exceptions, pi_is_assembler, pi_needs_implicit_finally,
          pi_has_implicit_finally, pi_has_stackparameter, pi_needs_stackframe})
        if (flags.contains(needs_frame)) return;
    if (flags.contains(pi_uses_fpu) && !use_soft_float_helpers()) return;
    create_param_locations();
    if (has_open_array_params() || nested_has_assembler() || para_stack_size != 0) return;
    frame_pointer = stack_pointer_register;
    temp_generator->direction = 1;
}

void tcgprocinfo::create_allocators_and_locations() {
    code_generator->init_register_allocators();
    init_temp_start();
    create_param_locations();
    current_filepos = entry_pos;
    code_generator->set_live_range_tracking(true);
    allocate_local_variables(*code, procdef->parast);
    allocate_local_variables(*code, procdef->localst);
    code_generator->set_live_range_tracking(false);
    // The temps of the body start where the variables end.
    first_temp_offset = temp_generator->last_temp_offset;
    // A frame without frame pointer has its temps above the outgoing parameter area: the first
    // pass must have reported every call's area by now.
    pushed_size_at_layout_ = max_pushed_size;
}

void tcgprocinfo::copy_incoming_parameters() {
    // The second pass step puts these copies after the parameter-copy marker.
    current_filepos = entry_pos;
    code_generator->set_live_range_tracking(true);
    kqc::copy_incoming_parameters(*scratch_);
    code_generator->set_live_range_tracking(false);
}

void tcgprocinfo::create_caller_locations() {
    if (procdef->has_paraloc_info) return;
    // Calls read the area size from the definition: a frame without frame pointer puts its
    // temps above the largest one.
    procdef->codegen_word = param_manager->create_param_locations(procdef, callerside);
    procdef->has_paraloc_info = true;
}

void tcgprocinfo::run_second_pass() {
    kqc::run_second_pass(code_tree);
    TAsmList& generated = *current_asmdata->current_asm_list;
    code->append_list(generated);
    // The next routine's pass expects the list back in its fresh state.
    generated.append(new tai_marker(mark_BlockStart));
    // The prologue ends where the initialisation of managed locals does. Put in first, so
    // that code, spliced in later at the same place, lands before it.
    if (init_marker != nullptr && init_marker->currenttai != nullptr)
        code->insert_after(new tai_marker(mark_PrologueEnd), init_marker->currenttai);
    // The parameter copies were built before the body's code existed; without a marker they
    // open the code.
    tai* copies_at = parameter_copy_marker != nullptr ? parameter_copy_marker->currenttai : nullptr;
    if (!scratch_->is_empty()) code->insert_list_after(copies_at, *scratch_);
}

void tcgprocinfo::splice_after_marker(tasmnode* marker) {
    tai* at = marker != nullptr ? marker->currenttai : nullptr;
    if (at != nullptr)
        code->insert_list_after(at, *scratch_);
    else
        code->append_list(*scratch_);
}

bool tcgprocinfo::needs_stack_check() const {
    return entry_switches.contains(cs_check_stack) &&
           !procdef->procoptions.contains(po_assembler) &&
           procdef->proctypeoption != potype_proginit;
}

void tcgprocinfo::add_entry_exit_pieces() {
    const tlocalswitches saved_switches = current_settings.local_switches;
    current_settings.local_switches = entry_switches;
    current_filepos = entry_pos;
    code_generator->set_live_range_tracking(true);
    emit_entry_code(*scratch_);
    splice_after_marker(entry_marker);
    emit_initialisation_code(*scratch_);
    splice_after_marker(init_marker);

    current_settings.local_switches = exit_switches;
    current_filepos = exit_pos;
    code_generator->set_live_range_tracking(false);
    emit_finalisation_code(*scratch_);
    splice_after_marker(final_marker);
    code_generator->place_label(*scratch_, exit_label);
    splice_after_marker(exit_marker);
    emit_program_exit_call(*code);

    current_filepos = entry_pos;
    emit_routine_labels(*scratch_);
    header_end_ = static_cast<tai*>(scratch_->last());
    code->insert_list(*scratch_);

    current_filepos = exit_pos;
    release_frame_locals(*code, procdef->localst);
    release_frame_locals(*code, procdef->parast);
    load_function_result(*code);

    if (needs_stack_check()) {
        current_filepos = entry_pos;
        emit_stack_check_call(*scratch_);
        splice_after_marker(stack_check_marker);
    }
    code_generator->set_live_range_tracking(true);
    empty_hook(*scratch_);
    code->insert_list_after(header_end_, *scratch_);
    code_generator->set_live_range_tracking(false);
    current_settings.local_switches = saved_switches;
}

void tcgprocinfo::allocate_registers() {
    code_generator->do_register_allocation(*code, header_end_);
    colour_register_variables(procdef->localst);
    colour_register_variables(procdef->parast);
}

void tcgprocinfo::save_and_restore_registers() {
    if (procdef->procoptions.contains(po_assembler) || procdef->proccalloption == pocall_oldzvkcall)
        return;
    current_filepos = entry_pos;
    emit_save_registers(*scratch_);
    code->insert_list_after(header_end_, *scratch_);
    current_filepos = exit_pos;
    emit_restore_registers(*code);
    if (needs_stack_check()) {
        // Known only now that registers are allocated: the frame's size.
        current_filepos = entry_pos;
        emit_stack_check_parameter(*scratch_, compute_frame_size());
        tai* at = stack_check_marker != nullptr ? stack_check_marker->currenttai : nullptr;
        if (at != nullptr)
            code->insert_list_after(at, *scratch_);
        else
            code->insert_list_after(header_end_, *scratch_);
    }
}

void tcgprocinfo::add_frame_code() {
    // A call whose outgoing area the first pass did not report would overwrite the temps of a
    // frame addressed from the stack pointer.
    if (frame_pointer == stack_pointer_register && max_pushed_size > pushed_size_at_layout_)
        raise_internal_error(2026121051);
    current_filepos = entry_pos;
    emit_frame_entry_code(*scratch_);
    code->insert_list_after(header_end_, *scratch_);
    current_filepos = exit_pos;
    emit_frame_exit_code(*code);
}

void tcgprocinfo::check_implicit_finally() {
    if (current_settings.module_switches.contains(cs_implicit_exceptions) &&
        procdef->proctypeoption != potype_unitinit &&
        procdef->proctypeoption != potype_unitfinalize &&
        flags.contains(pi_needs_implicit_finally) && !flags.contains(pi_has_implicit_finally))
        raise_internal_error(200405231);
}

void tcgprocinfo::insert_literal_pools() {
    code_generator->insert_literal_pools(*code, *local_data);
}

void tcgprocinfo::add_routine_end() {
    emit_routine_end_symbol(*code);
}

void tcgprocinfo::insert_line_info() {
    if ((current_settings.module_switches.contains(cs_debuginfo) ||
         current_settings.global_switches.contains(cs_use_lineinfo)) &&
        current_debuginfo)
        current_debuginfo->insert_line_info(*code);
}

void tcgprocinfo::append_to_module() {
    TAsmList& procedures = *current_asmdata->asm_lists[al_procedures];
    maybe_new_object_piece(procedures);
    new_section(procedures, sec_code, lower_string(procdef->mangled_name()),
                routine_code_alignment());
    procedures.append_list(*code);
    if (!local_data->is_empty()) procedures.append_list(*local_data);
    // The code is final: it goes out now and its items are freed. The labels of the routines
    // before an outermost one, nested ones included, are all written by then.
    stream_module_routines();
    // The routines declared at the module's level are outermost though the main program's
    // routine encloses them while they are parsed.
    const bool outermost = parent == nullptr || procdef->parast->level <= 2;
    if (outermost && module_streamed()) current_asmdata->free_local_labels_before(first_label);
}

void tcgprocinfo::release_code_generator() {
    temp_generator->reset();
    temp_generator.reset();
    code_generator->done_register_allocators();
}

void tcgprocinfo::leave_routine() {
    pop_symtables();
    scratch_.reset();
    header_end_ = nullptr;
    current_settings.max_fpu_registers = saved_max_fpu_registers_;
    current_filepos = saved_filepos_;
    current_procinfo = saved_procinfo_;
}

bool tcgprocinfo::has_open_array_params() const {
    if (!procdef->paras) return false;
    for (int32_t i = 0; i < procdef->paras->count(); ++i) {
        auto* para = static_cast<tparavarsym*>(procdef->paras->get(i));
        if (is_open_array_type(para->vardef) || is_array_of_const_type(para->vardef)) return true;
        const TCGParaLocation* first = para->paraloc[calleeside].location;
        if (first != nullptr && first->loc == LOC_REFERENCE) return true;
    }
    return false;
}

bool tcgprocinfo::nested_has_assembler() const {
    for (auto* p = nested_list.first(); p != nullptr; p = p->next) {
        const auto* nested = static_cast<const tprocinfo*>(p);
        if (nested->flags.contains(pi_has_assembler_block) ||
            nested->flags.contains(pi_is_assembler))
            return true;
    }
    return false;
}

int32_t routine_code_alignment() {
    return current_settings.module_switches.contains(cs_profile)
               ? 16
               : current_settings.alignment.proc_align;
}

} // namespace kqc
