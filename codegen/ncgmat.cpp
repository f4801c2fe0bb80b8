// The generic code generators of unary minus, div and mod, shl and shr, and not.
#include "codegen/ncgmat.h"

#include "asmout/aasmdata.h"
#include "codegen/cg64f32.h"
#include "codegen/cgobj.h"
#include "codegen/ncgutil.h"
#include "codegen/parabase.h"
#include "codegen/paramgr.h"
#include "codegen/pass_2.h"
#include "codegen/tgobj.h"
#include "infra/basicutils.h"
#include "infra/rtlnames.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/ncon.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace kqc {

namespace {

/// The node's location := a copy of its operand's, after the operand's code.
void generate_operand_copy(tunarynode* node) {
    generate_node_code(node->left);
    // The forced load in the callers rewrites the node's own location, so they work on this copy
    // and left->location keeps describing the operand.
    copy_location(node->location, node->left->location);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Unary minus

void tcgunaryminusnode::generate_code() {
    // The 64-bit and currency test comes before the floatdef test, so a currency operand is
    // negated as an integer pair whatever its typ is.
    if (is_64bit_or_currency_type(left->resultdef))
        generate_int64_negate();
    else if (left->resultdef->typ == floatdef)
        generate_float_negate();
    else
        generate_int_negate();
}

void tcgunaryminusnode::generate_int_negate() {
    generate_operand_copy(this);
    TAsmList& list = code_list();
    // The negation below writes the register it reads, so the value first has to sit in a register
    // that may be overwritten.
    force_location_into_register(list, location, OS_S32, false);
    code_generator->op_reg_reg(list, OP_NEG, OS_S32, location.register_(), location.register_());
}

void tcgunaryminusnode::generate_int64_negate() {
    generate_operand_copy(this);
    TAsmList& list = code_list();
    // Signed and unsigned operands share OS_64 here, because two's complement negation gives the
    // same bits for both.
    force_location_into_register(list, location, OS_64, false);
    code_generator_64->op64_loc_reg(list, OP_NEG, OS_64, location, location.register64);
}

void tcgunaryminusnode::generate_float_negate() {
    generate_node_code(left);
    TAsmList& list = code_list();
    tcg& cg = *code_generator;
    const tlocation& operand = left->location;
    // Resetting the node's location does not disturb operand, which refers to left->location.
    reset_location(location, LOC_FPUREGISTER, type_to_cgsize(resultdef));
    if (is_reference_loc(operand.loc)) {
        location.register64.low = cg.get_fpu_register(list, operand.size);
        cg.load_fpu_ref_to_reg(list, operand.size, operand.reference, location.register_());
    } else if (operand.loc == LOC_FPUREGISTER) {
        // An operand in a plain FPU register is an intermediate result, so its register is taken
        // over and negated without a copy.
        location.register64.low = operand.register_();
    } else if (operand.loc == LOC_CFPUREGISTER) {
        // A register variable must keep its value: negate a copy.
        location.register64.low = cg.get_fpu_register(list, operand.size);
        cg.move_fpu_reg_to_reg(list, operand.size, operand.register_(), location.register_());
    } else {
        raise_internal_error(200306021);
    }
    emit_float_sign_change(location.register_(), type_to_cgsize(left->resultdef));
}

void tcgunaryminusnode::emit_float_sign_change(TRegister reg, TCgSize size) {
    TAsmList& list = code_list();
    tcg& cg = *code_generator;
    treference temp;
    // The value takes a detour through memory so that an integer XOR can reach its bits. As a
    // single, 1.0 is 3F800000 and becomes BF800000. Flipping the bit also turns 0.0 into -0.0,
    // which the subtraction 0 - x would not do.
    temp_generator->get_temp(list, cgsize_bytes[size], tt_normal, temp);
    cg.store_fpu_reg_to_ref(list, size, reg, temp);
    treference sign_word = temp;
    if (size == OS_F64) {
        // The sign is in the high word, which lies last on a little-endian target.
        if (target_info.endian == endian_little) sign_word.offset += 4;
    } else if (size != OS_F32) {
        raise_internal_error(200406021);
    }
    // One 32-bit XOR is enough for both sizes: the sign is the top bit of sign_word, and the other
    // word of a double stays untouched.
    cg.op_const_ref(list, OP_XOR, OS_32, static_cast<int32_t>(0x80000000u), sign_word);
    cg.load_fpu_ref_to_reg(list, size, temp, reg);
    // The temp is released only after the reload, since a released slot may be handed out again.
    temp_generator->unget_temp(list, temp);
}

// ---------------------------------------------------------------------------------------------
// div and mod

void tcgmoddivnode::generate_code() {
    generate_node_code(left);
    if (codegen_error) return;
    generate_node_code(right);
    if (codegen_error) return;
    // Left's location is copied only after right's code has been generated without an error; from
    // here on the numerator is changed in place and ends up holding the result.
    copy_location(location, left->location);
    TAsmList& list = code_list();
    tcg& cg = *code_generator;
    const bool is_signed = is_signed_type(left->resultdef);

    // 64-bit operands leave early: the shift shortcut and the zero check further down cover the
    // 32-bit case only.
    if (is_64bit_or_currency_type(resultdef)) {
        const TCgSize size = is_signed ? OS_S64 : OS_64;
        force_location_into_register(list, location, size, false);
        force_location_into_register(list, right->location, size, false);
        generate_int64_moddiv(is_signed, right->location.register64, location.register64);
        cg.overflow_check(list, location, resultdef);
        return;
    }

    const TCgSize size = is_signed ? OS_S32 : OS_32;
    force_location_into_register(list, location, size, false);
    const TRegister numerator = location.register_();
    // The shortcut needs a div by a constant that is a power of two, and power receives its
    // exponent. A mod by such a constant takes the general path.
    int32_t power = 0;
    if (nodetype == divn && right->nodetype == ordconstn &&
        is_power_of_two(static_cast<tordconstnode*>(right)->value, power)) {
        if (is_signed) {
            // Rounds towards zero: a negative numerator gets divisor - 1 added first.
            TAsmLabel* positive = current_asmdata->new_jump_label();
            // Take -7 div 4: -7 + 3 is -4, and shifting right by 2 gives -1, while shifting -7
            // directly would give -2. Zero does not take the jump either, but 0 + 3 shifted by 2
            // is still 0.
            cg.compare_const_reg_and_jump(list, OS_32, OC_GT, 0, numerator, positive);
            cg.op_const_reg(list, OP_ADD, OS_32,
                            static_cast<int32_t>(static_cast<tordconstnode*>(right)->value - 1),
                            numerator);
            cg.place_label(list, positive);
            cg.op_const_reg(list, OP_SAR, OS_32, power, numerator);
        } else {
            // An unsigned numerator has nothing to correct: 7 shifted right by 2 is 1, which is 7
            // div 4.
            cg.op_const_reg(list, OP_SHR, OS_32, power, numerator);
        }
    } else {
        const TRegister divisor = cg.get_int_register(list, OS_32);
        cg.load_loc_to_reg(list, OS_32, right->location, divisor);
        TAsmLabel* nonzero = current_asmdata->new_jump_label();
        // The check is emitted for constant divisors too, such as the 3 of x div 3, because the
        // value is not looked at here.
        cg.compare_const_reg_and_jump(list, OS_32, OC_NE, 0, divisor, nonzero);
        TCGPara para;
        para.init();
        param_manager->helper_param_location(pocall_stdcall, 1, para);
        param_manager->alloc_param_registers(list, para);
        // Run-time error 200: division by zero.
        cg.pass_const_as_param(list, OS_S32, 200, para);
        // Parameter registers are given back before the volatile ones are claimed, so that a
        // register in both sets is not claimed twice.
        param_manager->dealloc_param_registers(list, para);
        cg.alloc_volatile_registers(list);
        cg.call_by_name(list, rtlname::handlerror);
        cg.dealloc_volatile_registers(list);
        cg.place_label(list, nonzero);
        if (nodetype == modn)
            generate_mod(is_signed, divisor, numerator);
        else
            generate_div(is_signed, divisor, numerator);
    }
    // Both the shifts and the target's division leave the result in the numerator register, which
    // therefore becomes the node's location.
    reset_location(location, LOC_REGISTER, size);
    location.register64.low = numerator;
    cg.overflow_check(list, location, resultdef);
}

// Reached for a 32-bit div that was not reduced to shifts. An override finds the divisor already
// tested for zero and has to leave the quotient in numerator, the register that generate_code
// publishes as the result.
void tcgmoddivnode::generate_div(bool /*is_signed*/, TRegister /*divisor*/,
                                 TRegister /*numerator*/) {
    abstract_error();
}

// The contract matches that of generate_div, with the remainder left in numerator.
void tcgmoddivnode::generate_mod(bool /*is_signed*/, TRegister /*divisor*/,
                                 TRegister /*numerator*/) {
    abstract_error();
}

// An override gets both pairs loaded but no zero test, and has to leave its result in the
// numerator pair, which is the node's location.
void tcgmoddivnode::generate_int64_moddiv(bool /*is_signed*/, tregister64 /*divisor*/,
                                          tregister64 /*numerator*/) {
    raise_internal_error(200109052);
}

// ---------------------------------------------------------------------------------------------
// shl and shr

void tcgshlshrnode::generate_code() {
    // Both operands are generated before the dispatch, so an override of either shift method finds
    // their locations filled in.
    generate_node_code(left);
    generate_node_code(right);
    if (is_64bit_or_currency_type(left->resultdef))
        generate_int64_shift();
    else
        generate_int_shift();
}

void tcgshlshrnode::generate_int64_shift() {
    raise_internal_error(2002081501);
}

void tcgshlshrnode::generate_int_shift() {
    TAsmList& list = code_list();
    tcg& cg = *code_generator;
    // shr is a logical shift also for signed operands.
    const topcg op = nodetype == shrn ? OP_SHR : OP_SHL;
    copy_location(location, left->location);
    force_location_into_register(list, location, is_signed_type(left->resultdef) ? OS_S32 : OS_32,
                                 false);
    const TRegister value = location.register_();
    if (right->nodetype == ordconstn) {
        // Masking keeps the low five bits of the count: 33 shifts by 1, 32 by 0 and -1 by 31.
        cg.op_const_reg(list, op, location.size,
                        static_cast<int32_t>(static_cast<tordconstnode*>(right)->value & 31),
                        value);
        return;
    }
    TRegister count = right->location.register_();
    // Anything but a plain register, a register variable included, is first loaded into a new
    // register of the operand's size.
    if (right->location.loc != LOC_REGISTER) {
        count = cg.get_int_register(list, location.size);
        cg.load_loc_to_reg(list, location.size, right->location, count);
    }
    cg.op_reg_reg(list, op, location.size, count, value);
}

// ---------------------------------------------------------------------------------------------
// not

void tcgnotnode::generate_code() {
    // Boolean is tested first because a bitwise complement is wrong for it: the byte 1 would
    // become 254, not 0.
    if (is_boolean_type(resultdef))
        generate_boolean_not();
    else if (is_64bit_or_currency_type(left->resultdef))
        generate_int64_not();
    else
        generate_int_not();
}

// Left's code has not been generated when this is called, so an override has to do that itself, as
// the integer variants do.
void tcgnotnode::generate_boolean_not() {
    abstract_error();
}

void tcgnotnode::generate_int_not() {
    generate_node_code(left);
    TAsmList& list = code_list();
    // Here left's own location is forced into a register and then copied, so after this both nodes
    // name the same register, which the complement overwrites.
    force_location_into_register(list, left->location, type_to_cgsize(left->resultdef), false);
    copy_location(location, left->location);
    code_generator->op_reg_reg(list, OP_NOT, location.size, location.register_(),
                               location.register_());
}

void tcgnotnode::generate_int64_not() {
    generate_node_code(left);
    TAsmList& list = code_list();
    // The size comes from the operand's type, so the complement works on the whole register pair.
    force_location_into_register(list, left->location, type_to_cgsize(left->resultdef), false);
    copy_location(location, left->location);
    code_generator_64->op64_reg_reg(list, OP_NOT, location.size, location.register64,
                                    location.register64);
}

void ncgmat_init() {
    // These assignments overwrite whatever classes were installed before, so a target's own
    // replacements have to be installed after this call.
    moddivnode_class = &node_class_of<tcgmoddivnode>;
    unaryminusnode_class = &node_class_of<tcgunaryminusnode>;
    shlshrnode_class = &node_class_of<tcgshlshrnode>;
    notnode_class = &node_class_of<tcgnotnode>;
}

} // namespace kqc
