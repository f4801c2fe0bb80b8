// Flow-control code generators: loops, if, the jumps, raise and the exception statements.
#include "codegen/ncgflw.h"

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/cgobj.h"
#include "codegen/ncgexcept.h"
#include "codegen/parabase.h"
#include "codegen/paramgr.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symbase.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

// Turns loops, if, jumps, raise and the try statements into labels, jumps and run-time calls
// appended to the current assembler list. Nodes share state through the labels in
// current_procinfo: a loop or protected region puts its own there, generates its children, and
// restores the old ones, so exit, break and continue simply jump to the innermost label. The set
// here records which of those events occurred, so that a region emits landing code for just those
// and passes them on to the region around it. Protected regions open a frame from ncgexcept, and
// their landing code takes it down before control goes on to the outer label.
tflowcontrol flow_control;
// Where an on-clause jumps once its handler has finished. A try-except statement sets it for its
// own handlers and puts the outer value back at its end, which makes nesting work.
TAsmLabel* end_except_label = nullptr;

namespace {

/// Internal error: a for loop's counter lives where no value can be stored.
constexpr int32_t ie_counter_location = 200501311;
/// Internal error: a label node made outside the code generator's class.
constexpr int32_t ie_foreign_label_node = 2026121050;

constexpr int32_t msg_flow_in_finally = msgid::cg_e_controlflowstatements;
constexpr int32_t msg_break_not_allowed = msgid::cg_e_breaknotallowed;
constexpr int32_t msg_continue_not_allowed = msgid::cg_e_continuenotallowed;

TAsmList& code() {
    return *current_asmdata->current_asm_list;
}

TAsmLabel* new_label() {
    return current_asmdata->new_jump_label();
}

// Puts the label at the current end of the list, so the position of this call among the other
// emitting calls decides where jumps arrive.
void place(TAsmLabel* label) {
    cg().place_label(code(), label);
}

void jump(TAsmLabel* label) {
    cg().jump_to_label(code(), label);
}

void set_void(tnode& node) {
    reset_location(node.location, LOC_VOID, OS_NO);
}

/// The loop events leave a loop; what else happened inside stays visible outside.
tflowcontrol merged_flow(tflowcontrol saved, tflowcontrol inner, tflowcontrol dropped) {
    // The result is `saved` plus those inner events that are not in `dropped`. For a loop with
    // nothing saved and an exit and a break inside, dropping loop_events leaves only fc_exit: the
    // break ends at the loop, while the exit travels on. An event already in `saved` stays even
    // when it is in `dropped`.
    tflowcontrol result = saved;
    for (unsigned e = 0; e < tenumflowcontrol_count; ++e) {
        const auto event = static_cast<tenumflowcontrol>(e);
        if (inner.contains(event) && !dropped.contains(event)) result.include(event);
    }
    return result;
}

const tflowcontrol loop_events{fc_break, fc_continue, fc_inflowcontrol};
// Statements other than loops drop only the nesting mark, because a break inside an if or a try
// still concerns the loop around it.
const tflowcontrol region_events{fc_inflowcontrol};

void align_loop() {
    if (!current_settings.optimizer_switches.contains(cs_opt_size))
        code().append(cpu_align_class->create(current_settings.alignment.loop_align));
}

// Asked at both the start and the end of a loop. The answer must be the same each time, since the
// end call works on sets that only the start call initialises.
bool syncs_loop_registers() {
    return current_settings.optimizer_switches.contains(cs_opt_regvar) &&
           !current_procinfo->flags.contains(pi_has_goto);
}

// Mentions the registers used in the trees before the loop and again after it, so that they count
// as in use across the backward jump. The calls must come in pairs: the start call initialises and
// fills the sets, and the end call reuses the same contents before disposing of them.
void sync_register_sets(tregistersets& sets, tnode* const* trees, int count, bool start) {
    if (!syncs_loop_registers()) return;
    if (start) {
        sets.int_registers.init();
        sets.fpu_registers.init();
        sets.mm_registers.init();
        for (int i = 0; i < count; ++i)
            if (trees[i]) collect_tree_registers(trees[i], sets);
        allocate_register_sets(code(), sets);
        return;
    }
    allocate_register_sets(code(), sets);
    sets.int_registers.done();
    sets.fpu_registers.done();
    sets.mm_registers.done();
}

/// The labels a statement saves and restores around its own.
struct tsavedlabels {
    TAsmLabel* exit_label;
    TAsmLabel* break_label;
    TAsmLabel* continue_label;
    TAsmLabel* true_label;
    TAsmLabel* false_label;

    // The constructor takes the snapshot, so the object must be created before any current label
    // is replaced. Nothing is restored automatically; each user calls restore() itself.
    tsavedlabels()
        : exit_label(current_procinfo->exit_label), break_label(current_procinfo->break_label),
          continue_label(current_procinfo->continue_label),
          true_label(current_procinfo->true_label), false_label(current_procinfo->false_label) {}
    void restore() const {
        current_procinfo->exit_label = exit_label;
        current_procinfo->break_label = break_label;
        current_procinfo->continue_label = continue_label;
        current_procinfo->true_label = true_label;
        current_procinfo->false_label = false_label;
    }
    // Loops set a break label, and protected regions replace it only when there already is one, so
    // null means that no loop surrounds the statement.
    bool in_loop() const { return break_label != nullptr; }
};

/// Calls "ZVK_CATCHES" with `vmt` (nil: the default handler, parameter -1).
void call_catches(tobjectdef* vmt) {
    TCGPara p1;
    helper_parameter(1, p1);
    param_manager->alloc_param_registers(code(), p1);
    if (vmt != nullptr) {
        treference ref;
        // The class is identified by the address of its VMT symbol, not by an object. The helper's
        // answer comes back in r0, where tcgonnode tests it against 0.
        reset_reference_symbol(ref, current_asmdata->ref_asm_symbol(vmt->vmt_mangled_name()), 0);
        cg().pass_address_as_param(code(), ref, p1);
    } else {
        cg().pass_const_as_param(code(), OS_32, -1, p1);
    }
    param_manager->dealloc_param_registers(code(), p1);
    call_helper_by_name(code(), rtlname::catches);
}

/// Loads the reason temp into the function-result register, reserved around the load.
void reload_reason(const texceptiontemps& temps) {
    reserve_result_register(code());
    cg().load_exception_reason(code(), temps.reasonbuf);
    release_result_register(code());
}

/// A flow event with the labels it goes through.
struct tflowevent {
    tenumflowcontrol event;
    texceptionreason reason;
};
// The order matters twice. The index matches tregionlabels::of, with 0 for exit, 1 for break and 2
// for continue, and the reasons rise from 2 to 4, which the subtracting dispatch in
// tcgtryfinallynode relies on.
constexpr tflowevent flow_events[] = {
    {fc_exit, reason_exit}, {fc_break, reason_break}, {fc_continue, reason_continue}};

/// The labels of one protected region for exit, break and continue, by event.
struct tregionlabels {
    TAsmLabel* of[3] = {nullptr, nullptr, nullptr};
};

// Gives the label outside the region that an event finally goes to. Break and continue give null
// when no loop surrounds the region.
TAsmLabel* saved_target(const tsavedlabels& saved, tenumflowcontrol event) {
    switch (event) {
    case fc_exit: return saved.exit_label;
    case fc_break: return saved.break_label;
    case fc_continue: return saved.continue_label;
    case fc_inflowcontrol:
    case fc_gotolabel: break;
    }
    return nullptr;
}

/// Makes the region's labels current: `exit`, and inside a loop new break and continue labels.
tregionlabels enter_region(const tsavedlabels& saved, TAsmLabel* exit) {
    tregionlabels labels;
    labels.of[0] = exit;
    current_procinfo->exit_label = labels.of[0];
    if (saved.in_loop()) {
        labels.of[1] = new_label();
        labels.of[2] = new_label();
        current_procinfo->break_label = labels.of[1];
        current_procinfo->continue_label = labels.of[2];
    }
    return labels;
}

/// Reports a flow statement inside a finally part.
void check_no_flow_in_finally() {
    if (flow_control.contains(fc_exit) || flow_control.contains(fc_break) ||
        flow_control.contains(fc_continue))
        emit_codegen_message(msg_flow_in_finally);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Loops and if

void tcgwhilerepeatnode::sync_loop_register_variables(bool start) {
    tnode* trees[] = {this};
    sync_register_sets(usedregvars, trees, 1, start);
}

// The condition stands after the body, so each round needs only the conditional jump back. A while
// loop first jumps to `cont` to test before round one; a repeat loop falls straight into its body.
void tcgwhilerepeatnode::generate_code() {
    set_void(*this);
    TAsmLabel* loop = new_label();
    TAsmLabel* cont = new_label();
    TAsmLabel* brk = new_label();
    const tflowcontrol saved_flow = flow_control;
    // Taken before the loop sets its own labels, so that restore() brings back those of the
    // enclosing loop.
    const tsavedlabels saved;
    flow_control.include(fc_inflowcontrol);

    sync_loop_register_variables(true);
    if (loopflags.contains(lnf_testatbegin)) jump(cont);
    align_loop();
    place(loop);

    current_procinfo->continue_label = cont;
    current_procinfo->break_label = brk;
    if (right) generate_node_code(right);

    // Continue lands on the condition and not on the loop's top, so a continue still tests whether
    // another round is due.
    place(cont);
    const bool until = loopflags.contains(lnf_checknegate);
    // An until condition ends the loop when true, a while condition when false, so the two targets
    // are swapped. For `while x < 10`, true goes back to `loop`; for `until x = 10`, true goes to
    // `brk`.
    current_procinfo->true_label = until ? brk : loop;
    current_procinfo->false_label = until ? loop : brk;
    generate_node_code(left);
    emit_boolean_jumps(code(), left);

    place(brk);
    sync_loop_register_variables(false);
    saved.restore();
    flow_control = merged_flow(saved_flow, flow_control, loop_events);
}

// The condition jumps to one of two labels, and where they are placed depends on which parts
// exist. With only a then part, false lands right behind it; with only an else part, true does.
// With neither, both labels fall on the same spot and the condition is evaluated just for its
// effects.
void tcgifnode::generate_code() {
    set_void(*this);
    const tflowcontrol saved_flow = flow_control;
    flow_control.include(fc_inflowcontrol);
    const tsavedlabels saved;
    TAsmLabel* truelabel = new_label();
    TAsmLabel* falselabel = new_label();
    current_procinfo->true_label = truelabel;
    current_procinfo->false_label = falselabel;

    generate_node_code(left);
    emit_boolean_jumps(code(), left);

    if (right) {
        place(truelabel);
        generate_node_code(right);
    }
    if (third) {
        TAsmLabel* done = nullptr;
        if (right) {
            done = new_label();
            // The jump over the else part belongs to the last line of the then part.
            if (auto pos = code().last_file_pos()) current_filepos = *pos;
            // Without this jump the then part would run on into the else part. With no then part
            // nothing needs skipping, so `done` stays null.
            jump(done);
        }
        place(falselabel);
        generate_node_code(third);
        if (done) place(done);
    } else {
        place(falselabel);
    }
    if (!right) place(truelabel);

    saved.restore();
    flow_control = merged_flow(saved_flow, flow_control, region_events);
}

// The end value takes part only if it is located in a LOC_CREGISTER. Null entries, such as a
// missing body, are skipped by sync_register_sets.
void tcgfornode::sync_for_loop_register_variables(bool start) {
    tnode* end_value = third && third->location.loc == LOC_CREGISTER ? third : nullptr;
    tnode* trees[] = {right, fourth, end_value};
    sync_register_sets(usedregvars, trees, 3, start);
}

// The counter is compared with the end before it is stepped, so it does not move past the end,
// which avoids overflow at the type's limit. For 1 to 3 it is set to 1, passes the entry test, and
// is put back to 0; the rounds then run with 1, 2 and 3, and the test 3 < 3 fails. The counter is
// left at 3.
void tcgfornode::generate_code() {
    set_void(*this);
    const tflowcontrol saved_flow = flow_control;
    flow_control.include(fc_inflowcontrol);
    const tsavedlabels saved;
    TAsmLabel* cont = new_label();
    TAsmLabel* brk = new_label();
    TAsmLabel* loop = new_label();
    const TCgSize size = type_to_cgsize(left->resultdef);
    const bool is_signed = is_signed_type(left->resultdef);
    const bool backward = loopflags.contains(lnf_backward);

    // Evaluated before the start value is stored. In `for i := 1 to i` with i = 5 the end is
    // therefore 5, not 1.
    generate_node_code(third);
    const bool end_in_register = third->nodetype != ordconstn;
    // A copy, never the register of a register variable: the body may assign the variable,
    // and the end value counts as read once, before the first round.
    if (end_in_register) force_location_into_register(code(), third->location, size, false);
    // Both forms are read here, but `end_in_register` decides which one the comparisons use.
    const TRegister end_register = third->location.register_();
    const int32_t end_value = third->location.value();

    generate_node_code(left);
    generate_node_code(right);
    const tlocation& counter = left->location;
    // A variable in memory, a full register and a part of a register each need their own store.
    // The remaining kinds are listed by name and end in an internal error.
    switch (counter.loc) {
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
        cg().store_loc_to_ref(code(), size, right->location, counter.reference);
        break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
        cg().load_loc_to_reg(code(), size, right->location, counter.register_());
        break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
        cg().load_loc_to_subsetreg(code(), size, right->location, counter.subset_register);
        break;
    case LOC_INVALID:
    case LOC_VOID:
    case LOC_CONSTANT:
    case LOC_JUMP:
    case LOC_FLAGS:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
    case LOC_MMXREGISTER:
    case LOC_CMMXREGISTER:
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
        raise_internal_error(ie_counter_location);
    }

    sync_for_loop_register_variables(true);

    // Entry test: skip the loop when the counter is already past the end.
    const TOpCmp past_end = backward ? (is_signed ? OC_LT : OC_B) : (is_signed ? OC_GT : OC_A);
    // A constant end is tested here only when lnf_testatbegin asks for it; without that flag the
    // first round runs unconditionally. An end value in a register is tested whatever the flag
    // says.
    if (end_in_register)
        cg().compare_reg_loc_and_jump(code(), size, past_end, end_register, counter, brk);
    else if (loopflags.contains(lnf_testatbegin))
        cg().compare_const_loc_and_jump(code(), size, past_end, end_value, counter, brk);

    // The counter is stepped at the top of the body, so it starts one step back.
    cg().op_const_loc(code(), backward ? OP_ADD : OP_SUB, 1, counter);
    // Enters the loop at the given label instead of at its top. The label's node may not have been
    // generated yet; its assembler label is created on demand.
    if (entrylabel) jump(label_node_asm_label(entrylabel));

    align_loop();
    place(loop);
    cg().op_const_loc(code(), backward ? OP_SUB : OP_ADD, 1, counter);
    current_procinfo->continue_label = cont;
    current_procinfo->break_label = brk;
    if (fourth) generate_node_code(fourth);
    // Continue arrives at the end test. The step is at the loop's top, so a continue in the last
    // round leaves the loop instead of stepping further.
    place(cont);

    // The strict counterpart of the entry test: go round again only while the counter has not
    // reached the end. Signedness must match the counter's type, or an unsigned byte of 200 would
    // compare as negative.
    const TOpCmp before_end = backward ? (is_signed ? OC_GT : OC_A) : (is_signed ? OC_LT : OC_B);
    if (end_in_register)
        cg().compare_reg_loc_and_jump(code(), size, before_end, end_register, counter, loop);
    else
        cg().compare_const_loc_and_jump(code(), size, before_end, end_value, counter, loop);

    place(brk);
    sync_for_loop_register_variables(false);
    saved.restore();
    flow_control = merged_flow(saved_flow, flow_control, loop_events);
}

// ---------------------------------------------------------------------------------------------
// Jumps

void tcgexitnode::generate_code() {
    set_void(*this);
    flow_control.include(fc_exit);
    // The expression is evaluated before the jump, as nothing emitted behind the jump would be
    // reached. Inside a protected region, `exit_label` is that region's label, not the routine's
    // own.
    if (left) generate_node_code(left);
    jump(current_procinfo->exit_label);
}

namespace {

/// Break and continue: a jump to the loop's label, or the message outside a loop.
void jump_in_loop(tnode& node, tenumflowcontrol event, TAsmLabel* label, int32_t msg) {
    // The event is recorded even when there is no label, but a jump is emitted only when there is
    // one.
    set_void(node);
    flow_control.include(event);
    if (label == nullptr)
        emit_codegen_message(msg);
    else
        jump(label);
}

} // namespace

void tcgbreaknode::generate_code() {
    jump_in_loop(*this, fc_break, current_procinfo->break_label, msg_break_not_allowed);
}

void tcgcontinuenode::generate_code() {
    jump_in_loop(*this, fc_continue, current_procinfo->continue_label, msg_continue_not_allowed);
}

// A goto may be generated before the label it names, so whichever node comes first creates the
// assembler label and the other gets the same one. The node must have been made through the class
// registered in ncgflw_init.
TAsmLabel* label_node_asm_label(tlabelnode* node) {
    auto* label = dynamic_cast<tcglabelnode*>(node);
    if (label == nullptr) raise_internal_error(ie_foreign_label_node);
    if (label->asmlabel == nullptr) label->asmlabel = current_asmdata->new_jump_label();
    return label->asmlabel;
}

void tcggotonode::generate_code() {
    set_void(*this);
    flow_control.include(fc_gotolabel);
    jump(label_node_asm_label(labelnode));
}

void tcglabelnode::generate_code() {
    set_void(*this);
    flow_control.include(fc_gotolabel);
    place(label_node_asm_label(this));
    if (left) generate_node_code(left);
}

// ---------------------------------------------------------------------------------------------
// Raise

void tcgraisenode::generate_code() {
    set_void(*this);
    if (left == nullptr) {
        // A raise without an object belongs in a handler, which runs under a guarding frame of its
        // own. That frame is popped first, so that the exception goes on to the frames outside.
        call_helper_by_name(code(), rtlname::pop_addr_stack);
        call_helper_by_name(code(), rtlname::reraise);
        return;
    }
    if (right) {
        // All operands are evaluated before a parameter register is reserved, because an
        // expression may itself contain calls that need those registers. `third`, the frame, is
        // looked at only when there is an address in `right`.
        if (third) generate_node_code(third);
        generate_node_code(right);
    }
    generate_node_code(left);
    if (codegen_error) return;

    TCGPara p1;
    TCGPara p2;
    TCGPara p3;
    helper_parameter(1, p1);
    helper_parameter(2, p2);
    helper_parameter(3, p3);
    param_manager->alloc_param_registers(code(), p3);
    param_manager->alloc_param_registers(code(), p2);
    if (right) {
        // With an address but no frame given, the helper gets 0 as the frame.
        if (third)
            cg().pass_loc_as_param(code(), third->location, p3);
        else
            cg().pass_const_as_param(code(), OS_32, 0, p3);
        cg().pass_loc_as_param(code(), right->location, p2);
    } else {
        // Raised here: the address of this point and this routine's frame.
        TAsmLabel* here = current_asmdata->new_addr_label();
        // The label marks the current place in the code, so its address tells the helper where the
        // raise happened.
        place(here);
        cg().pass_reg_as_param(code(), OS_32, current_procinfo->frame_pointer, p3);
        treference ref;
        reset_reference_symbol(ref, here, 0);
        cg().pass_address_as_param(code(), ref, p2);
    }
    param_manager->alloc_param_registers(code(), p1);
    cg().pass_loc_as_param(code(), left->location, p1);
    param_manager->dealloc_param_registers(code(), p1);
    param_manager->dealloc_param_registers(code(), p2);
    param_manager->dealloc_param_registers(code(), p3);
    call_helper_by_name(code(), rtlname::raise_exception);
}

// ---------------------------------------------------------------------------------------------
// try ... except, on-clauses

namespace {

/// The landing code of the region's exit, break and continue: pop the frame, reload the
/// reason, with `cleanup` destroy the exception object, and go on to the outer target.
void land_region_events(const tregionlabels& labels, tflowcontrol events,
                        const tsavedlabels& saved, const texceptiontemps& temps, bool cleanup) {
    for (int i = 0; i < 3; ++i) {
        const tflowevent& e = flow_events[i];
        if (!events.contains(e.event) || labels.of[i] == nullptr) continue;
        place(labels.of[i]);
        call_helper_by_name(code(), rtlname::pop_addr_stack);
        reload_reason(temps);
        if (cleanup) emit_exception_object_cleanup(code());
        jump(saved_target(saved, e.event));
    }
}

/// The part shared by a default handler and an on-clause: a frame guarding the handler
/// statement, whose exception replaces the one being handled, then the cleanup of the handled
/// one and the jump to the end of the try statement. `destroy` is where the frame's normal end
/// goes.
void close_handler_frame(const texceptiontemps& temps, TAsmLabel* destroy_reraise,
                         TAsmLabel* destroy) {
    place(destroy_reraise);
    close_exception_frame(code(), temps, reason_normal, destroy, false);
    call_helper_by_name(code(), rtlname::pop_second_object_stack);
    call_with_result_register(code(), rtlname::destroy_exception);
    call_helper_by_name(code(), rtlname::reraise);
}

} // namespace

void tcgtryexceptnode::generate_code() {
    set_void(*this);
    const tflowcontrol saved_flow = flow_control;
    flow_control = region_events;
    TAsmLabel* const saved_end_except = end_except_label;
    const tsavedlabels saved;

    tregionlabels try_labels;
    // The body and the handlers get separate labels, since leaving a handler must also destroy the
    // exception object while leaving the body must not.
    try_labels.of[0] = new_label();
    tregionlabels except_labels;
    except_labels.of[0] = new_label();
    if (saved.in_loop()) {
        try_labels.of[1] = new_label();
        try_labels.of[2] = new_label();
        except_labels.of[1] = new_label();
        except_labels.of[2] = new_label();
    }
    TAsmLabel* except = new_label();
    TAsmLabel* do_except = new_label();
    end_except_label = new_label();
    TAsmLabel* last_on = new_label();

    texceptiontemps temps;
    // The body runs under this frame. The handlers do not, as it is popped at `except` before they
    // start.
    allocate_exception_temps(code(), temps);
    open_exception_frame(code(), temps, except);

    auto use_labels = [](const tregionlabels& labels) {
        current_procinfo->exit_label = labels.of[0];
        if (labels.of[1]) current_procinfo->break_label = labels.of[1];
        if (labels.of[2]) current_procinfo->continue_label = labels.of[2];
    };
    use_labels(try_labels);
    flow_control = region_events;
    if (left) generate_node_code(left);
    const tflowcontrol try_flow = flow_control;
    tflowcontrol except_flow;

    if (!codegen_error) {
        place(except);
        // Reached by falling out of the body with reason 0, which goes to the end label, or from
        // the set-jump test with a non-zero reason, which falls through to the handlers.
        close_exception_frame(code(), temps, reason_normal, end_except_label, false);
        place(do_except);

        use_labels(except_labels);
        flow_control = region_events;
        // The on-clauses form a chain: each one that does not match goes on to the next, and the
        // last one falls through to the default handler or the re-raise.
        if (right) generate_node_code(right);
        place(last_on);

        if (third) {
            call_catches(nullptr);
            TAsmLabel* destroy = new_label();
            TAsmLabel* destroy_reraise = new_label();
            texceptiontemps handler_temps;
            allocate_exception_temps(code(), handler_temps);
            open_exception_frame(code(), handler_temps, destroy_reraise);
            generate_node_code(third);
            // flow_control was not reset after the on-clauses, so this holds their events together
            // with those of the default handler.
            except_flow = flow_control;
            close_handler_frame(handler_temps, destroy_reraise, destroy);
            place(destroy);
            emit_exception_object_cleanup(code());
            release_exception_temps(code(), handler_temps);
            jump(end_except_label);
        } else {
            // No clause matched and there is no default, so the exception continues outwards.
            call_helper_by_name(code(), rtlname::reraise);
            except_flow = flow_control;
        }

        // Placed behind a jump or a re-raise, so the landings are entered only through their
        // labels. `saved` supplies the outer targets, which may be the labels of yet another
        // region.
        land_region_events(except_labels, except_flow, saved, temps, true);
        land_region_events(try_labels, try_flow, saved, temps, false);
    }

    release_exception_temps(code(), temps);
    // Stands behind the landing code, so that a body or handler that ended normally skips it.
    place(end_except_label);

    end_except_label = saved_end_except;
    saved.restore();
    tflowcontrol both = try_flow;
    for (unsigned e = 0; e < tenumflowcontrol_count; ++e)
        if (except_flow.contains(static_cast<tenumflowcontrol>(e)))
            both.include(static_cast<tenumflowcontrol>(e));
    flow_control = merged_flow(saved_flow, both, region_events);
}

// Asks the run time whether the current exception matches this class. If it does, the object is
// stored and the handler runs under a frame of its own, so that a second exception raised there
// still gets the first object destroyed. If not, control goes to the next clause in `left`.
void tcgonnode::generate_code() {
    set_void(*this);
    const tflowcontrol saved_flow = flow_control;
    flow_control = region_events;
    TAsmLabel* next_on = new_label();

    call_catches(excepttype);
    // r0 holds the helper's answer: 0 for no match, otherwise the caught object. It stays reserved
    // until the object has been stored, since later calls may change r0.
    reserve_result_register(code());
    cg().compare_const_reg_and_jump(code(), OS_32, OC_EQ, 0, result_register, next_on);

    // The caught object is kept where the handler reads it: the clause's variable or a temp.
    tlocalvarsym* var = nullptr;
    if (excepTSymtable != nullptr && excepTSymtable->sym_list->count() > 0)
        var = dynamic_cast<tlocalvarsym*>(
            static_cast<tsym*>(excepTSymtable->sym_list->get(0)));
    treference object_ref;
    if (var != nullptr) {
        temp_generator->get_local(code(), 4, 4, nullptr, object_ref);
        // The variable gets its location only now, before the handler is generated, because the
        // handler's code reads the object through it. The location is made invalid again when the
        // clause is done.
        reset_location(var->localloc, LOC_REFERENCE, OS_32);
        var->localloc.reference = object_ref;
        var->initialloc = var->localloc;
    } else {
        temp_generator->get_temp(code(), 4, tt_normal, object_ref);
    }
    cg().store_reg_to_ref(code(), OS_32, OS_32, result_register, object_ref);
    release_result_register(code());

    TAsmLabel* destroy_reraise = new_label();
    texceptiontemps temps;
    allocate_exception_temps(code(), temps);
    open_exception_frame(code(), temps, destroy_reraise);

    const tsavedlabels saved;
    tregionlabels labels;
    if (right) {
        // Labels of its own for the handler. The saved ones are those the enclosing try-except set
        // for its handlers.
        labels = enter_region(saved, new_label());
        generate_node_code(right);
    }

    TAsmLabel* destroy = new_label();
    close_handler_frame(temps, destroy_reraise, destroy);
    place(destroy);
    emit_exception_object_cleanup(code());
    if (var != nullptr) {
        temp_generator->unget_local(code(), object_ref);
        var->localloc.loc = LOC_INVALID;
    } else {
        temp_generator->unget_temp(code(), object_ref);
    }
    // Skips the other clauses and the landings below.
    jump(end_except_label);

    if (right) {
        // These landings only pass control on. The handler labels of the try-except statement that
        // they jump to pop the guarding frame and destroy the object, so doing it here as well
        // would do it twice.
        for (int i = 0; i < 3; ++i) {
            const tflowevent& e = flow_events[i];
            if (!flow_control.contains(e.event) || labels.of[i] == nullptr) continue;
            place(labels.of[i]);
            jump(saved_target(saved, e.event));
        }
        saved.restore();
    }

    release_exception_temps(code(), temps);
    place(next_on);
    // Merged before the next clause is generated. That clause saves this set and adds its own
    // events, so the last one leaves the events of the whole chain.
    flow_control = merged_flow(saved_flow, flow_control, region_events);
    if (left) generate_node_code(left);
}

// ---------------------------------------------------------------------------------------------
// try ... finally

void tcgtryfinallynode::generate_code() {
    set_void(*this);
    const tflowcontrol saved_flow = flow_control;
    flow_control = region_events;
    TAsmLabel* finally = new_label();
    TAsmLabel* end_finally = new_label();
    TAsmLabel* reraise = new_label();
    const tsavedlabels saved;

    // An exit from an implicit frame's body needs no reason of its own: it is the normal end.
    const tregionlabels labels = enter_region(saved, implicitframe ? finally : new_label());

    texceptiontemps temps;
    allocate_exception_temps(code(), temps);
    open_exception_frame(code(), temps, finally);

    if (left) generate_node_code(left);
    const tflowcontrol try_flow = flow_control;
    if (codegen_error) {
        saved.restore();
        flow_control = saved_flow;
        return;
    }

    place(finally);
    // Only pops the frame; the reason is tested after the finally part. With the frame gone, an
    // exception raised in the finally part goes to the frames outside.
    close_exception_frame(code(), temps, reason_normal, nullptr, true);

    // Reset so that the check below sees only events of the finally part; those of the body are
    // kept in `try_flow`.
    flow_control = region_events;
    if (right) generate_node_code(right);
    check_no_flow_in_finally();
    if (codegen_error) {
        saved.restore();
        flow_control = saved_flow;
        return;
    }

    // The reason decides where the finally part goes on; r0 holds it meanwhile, so the
    // allocator keeps r0 free of other values across the dispatch.
    reserve_result_register(code());
    cg().load_exception_reason(code(), temps.reasonbuf);
    // Exits from the body already arrive here with reason 0, so only normal end and exception have
    // to be told apart. On an exception, `third` runs before the re-raise.
    if (implicitframe) {
        cg().compare_const_reg_and_jump(code(), OS_32, OC_EQ, reason_normal, result_register,
                                        end_finally);
        release_result_register(code());
        if (third) {
            flow_control = region_events;
            generate_node_code(third);
            check_no_flow_in_finally();
        }
        call_helper_by_name(code(), rtlname::reraise);
    } else {
        cg().compare_const_reg_and_jump(code(), OS_32, OC_EQ, reason_normal, result_register,
                                        end_finally);
        // Reason 1, an exception, becomes 0 here.
        cg().op_const_reg(code(), OP_SUB, OS_32, 1, result_register);
        cg().compare_const_reg_and_jump(code(), OS_32, OC_EQ, 0, result_register, reraise);
        // The register only ever decreases: each test subtracts the distance from the reason
        // tested before.
        int32_t tested = reason_exception;
        for (const tflowevent& e : flow_events) {
            if (!try_flow.contains(e.event)) continue;
            // With exit and continue in the body, the steps are 2 - 1 = 1 and then 4 - 2 = 2.
            // Reason 4 was lowered to 3 above, so it goes to 2 and then to 0, and the continue
            // jump is taken.
            cg().op_const_reg(code(), OP_SUB, OS_32, e.reason - tested, result_register);
            cg().compare_const_reg_and_jump(code(), OS_32, OC_EQ, 0, result_register,
                                            saved_target(saved, e.event));
            tested = e.reason;
        }
        release_result_register(code());
        // An exception jumps here. If no test matches, control also falls through to this
        // re-raise.
        place(reraise);
        call_helper_by_name(code(), rtlname::reraise);
        for (int i = 0; i < 3; ++i) {
            const tflowevent& e = flow_events[i];
            if (!try_flow.contains(e.event) || labels.of[i] == nullptr) continue;
            place(labels.of[i]);
            reload_reason(temps);
            // Overwrites the 0 left by the set-jump call, so that the dispatch after the finally
            // part recognises the event. The jump back to `finally` then also pops the frame.
            cg().save_exception_reason_const(code(), temps.reasonbuf, e.reason);
            jump(finally);
        }
    }

    release_exception_temps(code(), temps);
    place(end_finally);
    saved.restore();
    // The try part's exits went on to the outer labels: an enclosing protected region must
    // still land them.
    flow_control = merged_flow(merged_flow(saved_flow, try_flow, region_events), flow_control,
                               region_events);
}

// Fills the class variables through which nodes are created. This must happen before the first
// node is made: label_node_asm_label, for one, stops with an internal error on a label node of
// another class.
void ncgflw_init() {
    whilerepeatnode_class = &node_class_of<tcgwhilerepeatnode>;
    ifnode_class = &node_class_of<tcgifnode>;
    fornode_class = &node_class_of<tcgfornode>;
    exitnode_class = &node_class_of<tcgexitnode>;
    breaknode_class = &node_class_of<tcgbreaknode>;
    continuenode_class = &node_class_of<tcgcontinuenode>;
    gotonode_class = &node_class_of<tcggotonode>;
    labelnode_class = &node_class_of<tcglabelnode>;
    raisenode_class = &node_class_of<tcgraisenode>;
    tryexceptnode_class = &node_class_of<tcgtryexceptnode>;
    tryfinallynode_class = &node_class_of<tcgtryfinallynode>;
    onnode_class = &node_class_of<tcgonnode>;
}

} // namespace kqc
