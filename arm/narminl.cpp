// The ARM float intrinsics abs, sqr and sqrt on the FPA.
#include "arm/narminl.h"

#include "arm/aasmcpu.h"
#include "arm/cgcpu.h"
#include "asmout/aasmdata.h"
#include "codegen/ncgutil.h"
#include "codegen/pass_2.h"
#include "infra/globals.h"
#include "symbols/defutil.h"

namespace kqc {

// Works on the node in two passes. The first-pass methods defer to the generic class when floats
// are emulated, and otherwise share one helper that announces an FPU register result; its null
// return leaves the node in the tree. The generators share one emitter, which loads the operand,
// settles the destination register and appends a single instruction. They don't test for emulation
// again, so the choice made in the first pass has to hold for them.
tnode* tarminlinenode::first_float_operation() {
    expectloc = LOC_FPUREGISTER;
    registers_int = left->registers_int;
    // The result needs a register even if the operand counts none: 0 becomes 1, while 3 stays 3.
    registers_fpu = left->registers_fpu > 1 ? left->registers_fpu : 1;
    return nullptr;
}

tnode* tarminlinenode::first_abs_real() {
    if (current_settings.module_switches.contains(cs_fp_emulation))
        return tcginlinenode::first_abs_real();
    return first_float_operation();
}

tnode* tarminlinenode::first_sqr_real() {
    if (current_settings.module_switches.contains(cs_fp_emulation))
        return tcginlinenode::first_sqr_real();
    return first_float_operation();
}

tnode* tarminlinenode::first_sqrt_real() {
    if (current_settings.module_switches.contains(cs_fp_emulation))
        return tcginlinenode::first_sqrt_real();
    return first_float_operation();
}

void tarminlinenode::load_float_operand() {
    TAsmList& list = *current_asmdata->current_asm_list;
    generate_node_code(left);
    // With true, a register variable may stay in its own register, which is why the result
    // register is chosen separately below.
    force_location_into_fpu_register(list, left->location, true);
    copy_location(location, left->location);
    // A register variable keeps its value: the result goes elsewhere.
    if (left->location.loc == LOC_CFPUREGISTER) {
        location.loc = LOC_FPUREGISTER;
        location.register_() = code_generator->get_fpu_register(list, location.size);
    }
}

void tarminlinenode::emit_float_operation(TAsmOp op) {
    load_float_operand();
    const TRegister d = location.register_();
    const TRegister s = left->location.register_();
    // `muf` names the source twice, so x * x needs the operand loaded only once.
    taicpu* instr = op == A_MUF ? taicpu::create_op_reg_reg_reg(op, d, s, s)
                                : taicpu::create_op_reg_reg(op, d, s);
    current_asmdata->current_asm_list->append(instr->with_postfix(float_precision_postfix(resultdef)));
}

void tarminlinenode::generate_abs_real() {
    emit_float_operation(A_ABS);
}

void tarminlinenode::generate_sqr_real() {
    emit_float_operation(A_MUF);
}

void tarminlinenode::generate_sqrt_real() {
    emit_float_operation(A_SQT);
}

void narminl_init() {
    inlinenode_class = &node_class_of<tarminlinenode>;
}

} // namespace kqc
