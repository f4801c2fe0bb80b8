// Exception frames: set-jump frames registered with the run time around protected blocks.
#include "codegen/ncgexcept.h"

#include "codegen/cgobj.h"
#include "codegen/parabase.h"
#include "codegen/paramgr.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// Bytes of the environment buffer the run time keeps beside the jump buffer.
constexpr int32_t envbuf_size = 12;
/// The frame type the push helper gets for a set-jump frame.
constexpr int32_t setjmp_frame_type = 1;

// Builds the one-element set that the allocator calls take; it holds only the register's number,
// without its type or subregister.
tregnumberset result_register_set() {
    tregnumberset set{};
    regset_include(set, get_superregister(result_register));
    return set;
}

} // namespace

// The helper may change the volatile registers, so they are reserved before the call and given
// back after it. A result in r0 must be picked up at once, as the callers do with
// reserve_result_register.
void call_helper_by_name(TAsmList& list, const char* name) {
    code_generator->alloc_volatile_registers(list);
    code_generator->call_by_name(list, name);
    code_generator->dealloc_volatile_registers(list);
}

void reserve_result_register(TAsmList& list) {
    code_generator->alloc_cpu_registers(list, R_INTREGISTER, result_register_set());
}

void release_result_register(TAsmList& list) {
    code_generator->dealloc_cpu_registers(list, R_INTREGISTER, result_register_set());
}

void allocate_exception_temps(TAsmList& list, texceptiontemps& temps) {
    // A size of -1 means JMP_BUF has not been looked up yet; later frames reuse the stored size.
    if (jmp_buf_size == -1) jmp_buf_size = lookup_system_type("JMP_BUF")->typedef_->size();
    temp_generator->get_temp(list, envbuf_size, tt_persistent, temps.envbuf);
    temp_generator->get_temp(list, jmp_buf_size, tt_persistent, temps.jmpbuf);
    temp_generator->get_temp(list, 4, tt_persistent, temps.reasonbuf);
}

// This frees the slots for reuse during code generation, so it belongs after the last code that
// reads the reason temp.
void release_exception_temps(TAsmList& list, const texceptiontemps& temps) {
    temp_generator->unget_temp(list, temps.jmpbuf);
    temp_generator->unget_temp(list, temps.envbuf);
    temp_generator->unget_temp(list, temps.reasonbuf);
}

// The code after the set-jump call can be reached twice: first with result 0, which falls through
// into the protected block, and again with a non-zero result when an exception comes back. The
// result is stored before the test, so the handler finds it in the temp.
void open_exception_frame(TAsmList& list, const texceptiontemps& temps, TAsmLabel* handler) {
    tcg& cg = *code_generator;
    TCGPara p1;
    TCGPara p2;
    TCGPara p3;
    helper_parameter(1, p1);
    helper_parameter(2, p2);
    helper_parameter(3, p3);
    param_manager->alloc_param_registers(list, p3);
    cg.pass_address_as_param(list, temps.envbuf, p3);
    param_manager->alloc_param_registers(list, p2);
    cg.pass_address_as_param(list, temps.jmpbuf, p2);
    param_manager->alloc_param_registers(list, p1);
    cg.pass_const_as_param(list, OS_S32, setjmp_frame_type, p1);
    // The three registers stay reserved until the last one is filled, so loading one cannot
    // overwrite another.
    param_manager->dealloc_param_registers(list, p3);
    param_manager->dealloc_param_registers(list, p2);
    param_manager->dealloc_param_registers(list, p1);
    call_helper_by_name(list, rtlname::push_except_addr);

    // The push helper's result is what the set-jump helper needs.
    param_manager->alloc_param_registers(list, p1);
    cg.pass_reg_as_param(list, OS_32, result_register, p1);
    param_manager->dealloc_param_registers(list, p1);
    call_helper_by_name(list, rtlname::set_jmp);

    reserve_result_register(list);
    cg.save_exception_reason(list, temps.reasonbuf);
    cg.compare_const_reg_and_jump(list, OS_S32, OC_NE, reason_normal,
                                  cg.resize_register(list, result_register, OS_S32), handler);
    release_result_register(list);
}

// The pop comes first, on the normal and the exceptional path alike. As that call may change r0,
// the reason is read from its temp afterwards. With `only_free`, `value` and `label` are not used,
// and `label` may be null.
void close_exception_frame(TAsmList& list, const texceptiontemps& temps, int32_t value,
                           TAsmLabel* label, bool only_free) {
    call_helper_by_name(list, rtlname::pop_addr_stack);
    if (only_free) return;
    tcg& cg = *code_generator;
    reserve_result_register(list);
    cg.load_exception_reason(list, temps.reasonbuf);
    cg.compare_const_reg_and_jump(list, OS_32, OC_EQ, value, result_register, label);
    release_result_register(list);
}

// r0 must still hold the previous helper's result, so no other code may come between the two
// calls.
void call_with_result_register(TAsmList& list, const char* name) {
    TCGPara p1;
    helper_parameter(1, p1);
    param_manager->alloc_param_registers(list, p1);
    code_generator->pass_reg_as_param(list, OS_32, result_register, p1);
    param_manager->dealloc_param_registers(list, p1);
    call_helper_by_name(list, name);
}

void emit_exception_object_cleanup(TAsmList& list) {
    call_helper_by_name(list, rtlname::pop_object_stack);
    call_with_result_register(list, rtlname::destroy_exception);
}

} // namespace kqc
