// ARM arithmetic on 64-bit register pairs: additions and subtractions carry from the low word
// into the high word (ADDS/ADC, SUBS/SBC), negation borrows through RSBS/RSC.
#include "arm/aasmcpu.h"
#include "arm/cgcpu.h"
#include "asmout/aasmdata.h"
#include "infra/verbose.h"

namespace kqc {

namespace {

// The second operand of a data-processing instruction on one half of a constant.
struct half_operand {
    TRegister reg = 0; ///< 0: `value` is an immediate
    int32_t value = 0;
};

half_operand constant_half_operand(TAsmList& list, int32_t half) {
    uint32_t rotation = 0;
    if (is_shifter_constant(static_cast<uint32_t>(half), rotation)) return {0, half};
    const TRegister reg = arm_code_generator()->get_int_register(list, OS_32);
    arm_code_generator()->load_const_to_reg(list, OS_32, half, reg);
    return {reg, 0};
}

taicpu* data_instruction(TAsmOp op, TRegister dst, TRegister src, half_operand operand) {
    if (operand.reg != 0) return taicpu::create_op_reg_reg_reg(op, dst, src, operand.reg);
    return taicpu::create_op_reg_reg_const(op, dst, src, operand.value);
}

// The low half always sets the carry the high half consumes; the high half sets the flags only
// when the caller tests them.
void emit_carry_pair(TAsmList& list, taicpu* low, taicpu* high, bool flag_setting) {
    list.append(low->with_postfix(PF_S));
    list.append(flag_setting ? high->with_postfix(PF_S) : high);
}

bool flag_setting(bool set_flags) {
    return set_flags || arm_code_generator()->set_flags_next;
}

// An unsigned result overflowed when the addition carried out or the subtraction borrowed;
// for signed results the caller tests the overflow flag itself.
void set_overflow_location(tlocation& overflow, topcg op, TCgSize size, bool flags_set) {
    if (!flags_set || size != OS_64) return;
    reset_location(overflow, LOC_FLAGS, OS_NO);
    overflow.flags = op == OP_ADD ? F_CS : F_CC;
}

void check_three_operand_op(topcg op) {
    if (op == OP_NEG || op == OP_NOT) raise_internal_error(200306017);
}

// AND, OR and XOR work on each half alone.
bool is_logic_op(topcg op) {
    return op == OP_AND || op == OP_OR || op == OP_XOR;
}

// Multiplications, divisions and shifts of 64-bit values are helper calls of the front end.
void check_carry_op(topcg op) {
    if (op != OP_ADD && op != OP_SUB) raise_internal_error(2003083101);
}

} // namespace

void tcg64farm::op64_reg_reg(TAsmList& list, topcg op, TCgSize size, tregister64 regsrc,
                             tregister64 regdst) {
    switch (op) {
    case OP_NEG:
        list.append(
            taicpu::create_op_reg_reg_const(A_RSB, regdst.low, regsrc.low, 0)->with_postfix(PF_S));
        list.append(taicpu::create_op_reg_reg_const(A_RSC, regdst.high, regsrc.high, 0));
        return;
    case OP_NOT:
        arm_code_generator()->op_reg_reg(list, OP_NOT, OS_32, regsrc.low, regdst.low);
        arm_code_generator()->op_reg_reg(list, OP_NOT, OS_32, regsrc.high, regdst.high);
        return;
    case OP_NONE:
    case OP_MOVE:
    case OP_ADD:
    case OP_AND:
    case OP_DIV:
    case OP_IDIV:
    case OP_IMUL:
    case OP_MUL:
    case OP_OR:
    case OP_SAR:
    case OP_SHL:
    case OP_SHR:
    case OP_SUB:
    case OP_XOR: op64_reg_reg_reg(list, op, size, regsrc, regdst, regdst); return;
    }
}

void tcg64farm::op64_const_reg(TAsmList& list, topcg op, TCgSize size, int64_t value,
                               tregister64 reg) {
    op64_const_reg_reg(list, op, size, value, reg, reg);
}

void tcg64farm::op64_const_reg_reg(TAsmList& list, topcg op, TCgSize size, int64_t value,
                                   tregister64 regsrc, tregister64 regdst) {
    tlocation discarded;
    op64_const_reg_reg_checked(list, op, size, value, regsrc, regdst, false, discarded);
}

void tcg64farm::op64_reg_reg_reg(TAsmList& list, topcg op, TCgSize size, tregister64 regsrc1,
                                 tregister64 regsrc2, tregister64 regdst) {
    tlocation discarded;
    op64_reg_reg_reg_checked(list, op, size, regsrc1, regsrc2, regdst, false, discarded);
}

void tcg64farm::op64_const_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, int64_t value,
                                           tregister64 regsrc, tregister64 regdst, bool setflags,
                                           tlocation& ovloc) {
    reset_location(ovloc, LOC_VOID, OS_NO);
    check_three_operand_op(op);
    if (is_logic_op(op)) {
        arm_code_generator()->op_const_reg_reg(list, op, OS_32, low_half(value), regsrc.low,
                                               regdst.low);
        arm_code_generator()->op_const_reg_reg(list, op, OS_32, high_half(value), regsrc.high,
                                               regdst.high);
        return;
    }
    check_carry_op(op);
    // Both halves are ready before the flag-setting low instruction, so nothing emitted between
    // the two can disturb the carry.
    const half_operand low = constant_half_operand(list, low_half(value));
    const half_operand high = constant_half_operand(list, high_half(value));
    const bool add = op == OP_ADD;
    const bool flags = flag_setting(setflags);
    emit_carry_pair(list, data_instruction(add ? A_ADD : A_SUB, regdst.low, regsrc.low, low),
                    data_instruction(add ? A_ADC : A_SBC, regdst.high, regsrc.high, high), flags);
    set_overflow_location(ovloc, op, size, flags);
}

void tcg64farm::op64_reg_reg_reg_checked(TAsmList& list, topcg op, TCgSize size,
                                         tregister64 regsrc1, tregister64 regsrc2,
                                         tregister64 regdst, bool setflags, tlocation& ovloc) {
    reset_location(ovloc, LOC_VOID, OS_NO);
    check_three_operand_op(op);
    if (is_logic_op(op)) {
        arm_code_generator()->op_reg_reg_reg(list, op, OS_32, regsrc1.low, regsrc2.low, regdst.low);
        arm_code_generator()->op_reg_reg_reg(list, op, OS_32, regsrc1.high, regsrc2.high,
                                             regdst.high);
        return;
    }
    check_carry_op(op);
    const bool flags = flag_setting(setflags);
    if (op == OP_ADD) {
        emit_carry_pair(
            list, taicpu::create_op_reg_reg_reg(A_ADD, regdst.low, regsrc1.low, regsrc2.low),
            taicpu::create_op_reg_reg_reg(A_ADC, regdst.high, regsrc1.high, regsrc2.high), flags);
    } else {
        // regdst := regsrc2 - regsrc1.
        emit_carry_pair(
            list, taicpu::create_op_reg_reg_reg(A_SUB, regdst.low, regsrc2.low, regsrc1.low),
            taicpu::create_op_reg_reg_reg(A_SBC, regdst.high, regsrc2.high, regsrc1.high), flags);
    }
    set_overflow_location(ovloc, op, size, flags);
}

} // namespace kqc
