// The ARM type-conversion node code generator.
#include "arm/narmcnv.h"

#include <algorithm>

#include "arm/aasmcpu.h"
#include "arm/cgcpu.h"
#include "arm/cpubase.h"
#include "arm/narmcon.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/ncgadd.h"
#include "codegen/ncgutil.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/ncal.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"

namespace kqc {

namespace {

/// `setflags_op` with `set_flags_next` on, so the one operation it emits sets the flags.
template <class F> void flag_setting(tcgarm& cg, F setflags_op) {
    // The switch is turned off again straight away, so that later operations do not set the flags.
    cg.set_flags_next = true;
    setflags_op();
    cg.set_flags_next = false;
}

/// Can the 32-bit word `source` holds be 2^31 or more? Only for an unsigned word that was not
/// widened from a narrower type.
bool may_exceed_signed_word(const tnode* source) {
    // Follows the chain of conversions down to the original operand. A Byte widened to a 32-bit
    // word stops at size 1 and answers false, as it is at most 255; a plain unsigned 32-bit
    // variable reaches the end and answers true.
    if (is_signed_type(source->resultdef)) return false;
    while (source->nodetype == typeconvn) {
        const tnode* operand = static_cast<const ttypeconvnode*>(source)->left;
        if (operand->resultdef->size() < 4) return false;
        source = operand;
    }
    return true;
}

} // namespace

tnode* tarmtypeconvnode::first_int_to_real() {
    if (current_settings.module_switches.contains(cs_fp_emulation))
        return ttypeconvnode::first_int_to_real();
    if (is_64bit_integer_type(left->resultdef) || is_currency_type(left->resultdef)) {
        // Currency is a scaled Int64.
        if (is_currency_type(left->resultdef)) left->resultdef = predef_int64;
        const char* helper =
            is_signed_type(left->resultdef) ? "zvk_int64_to_double" : "zvk_qword_to_double";
        // The operand is taken out of this node before it becomes the call's parameter, so that
        // two nodes never hold it at once. The returned call then replaces the conversion.
        tnode* source = left;
        left = nullptr;
        tnode* call = tcallnode::create_compilerproc(helper, params_in_source_order({source}));
        run_first_pass(call);
        return call;
    }
    // FLT reads a full 32-bit register, so a narrower operand is widened first, by its own
    // signedness. may_exceed_signed_word later looks through this inserted conversion.
    insert_type_conversion(
        left, is_signed_type(left->resultdef) ? static_cast<tdef*>(predef_longint) : predef_ulong);
    run_first_pass(left);
    registers_fpu = std::max(registers_fpu, int32_t{1});
    expectloc = LOC_FPUREGISTER;
    return nullptr;
}

void tarmtypeconvnode::generate_int_to_real() {
    TAsmList& list = code_list();
    tcgarm& cg = *arm_code_generator();
    const TCgSize size = type_to_cgsize(resultdef);
    reset_location(location, LOC_FPUREGISTER, size);
    force_location_into_register(list, left->location, OS_32, true);
    const TRegister source = left->location.register_();
    location.register64.low = cg.get_fpu_register(list, size);
    list.append(taicpu::create_op_reg_reg(A_FLT, location.register_(), source)
                    ->with_postfix(cgsize_fpa_postfix[size]));
    if (!may_exceed_signed_word(left)) return;
    // FLT reads the word as signed: a word of 2^31 or more came out 2^32 too small.
    TAsmLabel* positive = current_asmdata->new_jump_label();
    // Read as signed, a word below 2^31 is not negative and skips the correction. 3000000000 reads
    // as -1294967296, and adding 4294967296 gives 3000000000 again.
    cg.compare_const_reg_and_jump(list, OS_32, OC_GTE, 0, source, positive);
    const treference two_to_32 = arm_new_double_literal(4294967296.0);
    const TRegister adjust = cg.get_fpu_register(list, OS_F64);
    cg.load_fpu_ref_to_reg(list, OS_F64, two_to_32, adjust);
    // The sum goes back into the result register, so both paths reach the label with the value in
    // the same place.
    list.append(
        taicpu::create_op_reg_reg_reg(A_ADF, location.register_(), location.register_(), adjust)
            ->with_postfix(cgsize_fpa_postfix[size]));
    cg.place_label(list, positive);
}

void tarmtypeconvnode::generate_int_to_bool() {
    // The scope must open before the operand is generated: an operand decided by jumps uses the
    // current true and false labels, which the LOC_JUMP branch below places.
    tjumplabelscope labels;
    generate_node_code(left);
    if (codegen_error) return;
    TAsmList& list = code_list();
    tcgarm& cg = *arm_code_generator();
    tlocation& source = left->location;
    // An explicit conversion of equal size reuses the operand's location without any code, so the
    // value is not reduced to 0 or 1: a 5 stays 5.
    if (flags.contains(nf_explicit) && resultdef->size() == left->resultdef->size() &&
        (is_reference_loc(source.loc) || source.loc == LOC_CREGISTER)) {
        copy_location(location, source);
        return;
    }
    // F_NE fits each branch that ends in a flag-setting OR; only an operand already in the flags
    // brings its own condition.
    TResFlags result = F_NE;
    const bool is64 = source.size == OS_64 || source.size == OS_S64;
    // Both jump targets load t and meet at `done`, where the OR turns the 1 or 0 into flags for
    // the shared ending.
    if (source.loc == LOC_JUMP) {
        const TRegister t = cg.get_int_register(list, OS_32);
        TAsmLabel* done = current_asmdata->new_jump_label();
        cg.place_label(list, current_procinfo->true_label);
        cg.load_const_to_reg(list, OS_32, 1, t);
        cg.jump_to_label(list, done);
        cg.place_label(list, current_procinfo->false_label);
        cg.load_const_to_reg(list, OS_32, 0, t);
        cg.place_label(list, done);
        flag_setting(cg, [&] { cg.op_reg_reg(list, OP_OR, OS_32, t, t); });
    } else if (source.loc == LOC_FLAGS) {
        result = source.flags;
    } else if (is_reference_loc(source.loc)) {
        if (is64) {
            // Low word or high word.
            const TRegister t = cg.get_int_register(list, OS_32);
            cg.load_ref_to_reg(list, OS_32, OS_32, source.reference, t);
            // The offset is changed in a copy, so the operand's own reference stays as it was.
            // Both words must count: $100000000 has a zero low word but is still true.
            treference high = source.reference;
            high.offset += 4;
            flag_setting(cg, [&] { cg.op_ref_reg(list, OP_OR, OS_32, high, t); });
        } else {
            force_location_into_register(list, source, source.size, true);
            flag_setting(cg, [&] {
                cg.op_reg_reg(list, OP_OR, source.size, source.register_(), source.register_());
            });
        }
    } else if (is_int_register_loc(source.loc)) {
        if (is64) {
            // The low word is copied because the OR overwrites its destination, and the operand
            // may be a register variable.
            const TRegister t = cg.get_int_register(list, OS_32);
            cg.move_reg_to_reg(list, OS_32, OS_32, source.register64.low, t);
            flag_setting(cg, [&] { cg.op_reg_reg(list, OP_OR, OS_32, source.register64.high, t); });
        } else {
            flag_setting(cg, [&] {
                cg.op_reg_reg(list, OP_OR, source.size, source.register_(), source.register_());
            });
        }
    } else {
        raise_internal_error(200311301);
    }
    const TCgSize size = type_to_cgsize(resultdef);
    reset_location(location, LOC_REGISTER, size);
    location.register64.low = cg.get_int_register(list, size);
    // This reads the flags set above, so nothing that changes them may be emitted between the OR
    // and this point.
    cg.flags_to_reg(list, size, result, location.register_());
}

void narmcnv_init() {
    typeconvnode_class = &node_class_of<tarmtypeconvnode>;
}

} // namespace kqc
