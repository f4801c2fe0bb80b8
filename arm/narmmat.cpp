// The ARM not and negation node code generators.
#include "arm/narmmat.h"

#include <utility>

#include "arm/aasmcpu.h"
#include "arm/cpubase.h"
#include "asmout/aasmdata.h"
#include "codegen/ncgutil.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"

namespace kqc {

// Generates a Boolean `not` mostly by changing how the operand's result is read, and a float
// negation by subtracting from 0. The operand's code comes first, because the location it ends in
// decides what is left to do: jumps and flags need no instruction of their own, while a stored
// value is loaded and compared. Each generator leaves its result in the node's `location`.
void tarmnotnode::generate_boolean_not() {
    TAsmList& list = *current_asmdata->current_asm_list;
    if (left->expectloc == LOC_JUMP) {
        // The operand's true is this node's false.
        std::swap(current_procinfo->true_label, current_procinfo->false_label);
        generate_node_code(left);
        emit_boolean_jumps(list, left);
        // The exchange must be undone, or code generated after this node would branch to the wrong
        // sides. A nested `not` swaps and restores within this pair.
        std::swap(current_procinfo->true_label, current_procinfo->false_label);
        reset_location(location, LOC_JUMP, OS_NO);
        return;
    }
    generate_node_code(left);
    const TCGLoc loc = left->location.loc;
    if (loc == LOC_FLAGS) {
        copy_location(location, left->location);
        arm_invert_flags(location.flags);
    } else if (is_reference_loc(loc) || is_int_register_loc(loc) || is_subset_register_loc(loc) ||
               is_subset_reference_loc(loc)) {
        // A bit-packed Boolean is read out of its bit field like any other operand.
        force_location_into_register(list, left->location, type_to_cgsize(left->resultdef), true);
        list.append(taicpu::create_op_reg_const(A_CMP, left->location.register_(), 0));
        reset_location(location, LOC_FLAGS, OS_NO);
        // An operand of 0 compares equal and makes the result true; an operand of 1 makes it
        // false.
        location.flags = F_EQ;
    } else {
        raise_internal_error(2003042401);
    }
}

void tarmunaryminusnode::generate_float_negate() {
    generate_node_code(left);
    TAsmList& list = *current_asmdata->current_asm_list;
    // With false, the register may be overwritten, which the instruction below does: it uses one
    // register as source and destination.
    force_location_into_fpu_register(list, left->location, false);
    copy_location(location, left->location);
    // The reverse subtraction takes the register from the constant: 2.5 becomes 0 - 2.5 = -2.5.
    list.append(
        taicpu::create_op_reg_reg_const(A_RSF, location.register_(), location.register_(), 0)
            ->with_postfix(cgsize_fpa_postfix[type_to_cgsize(resultdef)]));
}

void narmmat_init() {
    notnode_class = &node_class_of<tarmnotnode>;
    unaryminusnode_class = &node_class_of<tarmunaryminusnode>;
}

} // namespace kqc
