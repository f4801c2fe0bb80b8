// The ARM code generator's constants, loads, stores, moves, arithmetic, compares, jumps, calls
// and parameter passing. Routine entry and exit, block copies and the 64-bit carry forms live in
// their own files of this unit.
#include "arm/cgcpu.h"

#include "arm/aasmcpu.h"
#include "arm/rgcpu.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/parabase.h"
#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/symdef.h"

namespace kqc {

namespace {

constexpr TRegister int_reg(uint32_t n) {
    return make_register(R_INTREGISTER, R_SUBNONE, n);
}
constexpr TRegister scratch_r12 = int_reg(12);
constexpr TRegister link_r14 = int_reg(14);
constexpr TRegister pc_r15 = int_reg(15);

/// Whether the 32-bit pattern of `value` is a data-processing immediate.
bool is_shifter(int32_t value) {
    uint32_t rotation = 0;
    return is_shifter_constant(static_cast<uint32_t>(value), rotation);
}

/// -value with two's-complement wrap (the negation of the most negative value is itself).
constexpr int32_t negated(int32_t value) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(value));
}

tshifterop shifter(tshiftmode mode, uint8_t amount) {
    tshifterop so;
    arm_reset_shifterop(so);
    so.shift_mode = mode;
    so.shift_amount = amount;
    return so;
}

/// A reference to the memory of a parameter piece.
treference piece_memory(const TCGParaLocation& piece) {
    treference ref;
    reset_reference(ref);
    ref.base = piece.reference.base;
    ref.offset = piece.reference.offset;
    return ref;
}

/// A reference [base] with no offset.
treference base_only(TRegister base) {
    treference ref;
    reset_reference(ref);
    ref.base = base;
    return ref;
}

/// The transfer postfix of an integer size for loads (`signed_loads`) or stores; false when the
/// size has none.
bool transfer_postfix(TCgSize size, bool signed_loads, TOpPostfix& pf) {
    if (size == OS_8 || size == OS_S8)
        pf = size == OS_S8 && signed_loads ? PF_SB : PF_B;
    else if (size == OS_16 || size == OS_S16)
        pf = size == OS_S16 && signed_loads ? PF_SH : PF_H;
    else if (size == OS_32 || size == OS_S32)
        pf = PF_None;
    else
        return false;
    return true;
}

/// Unsigned for overflow checks: pointers and the unsigned ordinal kinds.
bool is_unsigned_type(tdef* def) {
    if (def == nullptr) return false;
    if (def->typ == pointerdef) return true;
    if (def->typ != orddef) return false;
    constexpr tset<tordtype, tordtype_count> unsigned_kinds{u8bit,    u16bit,    u32bit,    u64bit,
                                                            bool8bit, bool16bit, bool32bit, uchar};
    return unsigned_kinds.contains(static_cast<torddef*>(def)->ordtype);
}

void mark_routine_calls() {
    if (current_procinfo != nullptr) current_procinfo->flags.include(pi_do_call);
}

taicpu* emit(TAsmList& list, taicpu* instr) {
    list.append(instr);
    return instr;
}

/// A branch to `sym`: the jump flag marks it for the optimiser and the literal-pool pass.
void emit_branch(TAsmList& list, TAsmSymbol* sym, TAsmCond cond) {
    taicpu* b = taicpu::create_op_sym(A_B, sym)->with_condition(cond);
    b->is_jmp = true;
    list.append(b);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Unit globals

tcgarm* arm_code_generator() {
    return dynamic_cast<tcgarm*>(code_generator.get());
}

treference arm_new_literal(tai_const* item, TRegister base) {
    TAsmList& literals = *current_procinfo->local_data;
    TAsmLabel* label = current_asmdata->new_jump_label();
    code_generator->place_label(literals, label);
    treference ref;
    reset_reference(ref);
    ref.symbol = label;
    ref.literal_item = literals.last();
    ref.base = base;
    literals.append(item);
    return ref;
}

TOpPostfix float_precision_postfix(tdef* def) {
    if (def == nullptr || def->typ != floatdef) raise_internal_error(200401271);
    switch (static_cast<tfloatdef*>(def)->floattype) {
    case s32real: return PF_S;
    case s64real: return PF_D;
    case s80real: return PF_E;
    case s64comp:
    case s64currency:
    case s128real: break;
    }
    raise_internal_error(200401272);
}

void cgcpu_init() {
    code_generator = std::make_unique<tcgarm>();
    code_generator_64 = std::make_unique<tcg64farm>();
}

void cgcpu_done() {
    code_generator_64.reset();
    code_generator.reset();
}

// ---------------------------------------------------------------------------------------------
// Register allocators

void tcgarm::init_register_allocators() {
    tcg::init_register_allocators();
    const tregnumberset none{};
    allocators[R_INTREGISTER] = std::make_unique<trgintcpu>(
        R_INTREGISTER, R_SUBNONE,
        std::initializer_list<TSuperRegister>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14}, 16, none);
    allocators[R_FPUREGISTER] = std::make_unique<trgcpu>(
        R_FPUREGISTER, R_SUBNONE, std::initializer_list<TSuperRegister>{0, 1, 2, 3, 4, 5, 6, 7}, 8,
        none);
    // Placeholders: no ARM code asks for vector registers.
    allocators[R_MMREGISTER] = std::make_unique<trgcpu>(
        R_MMREGISTER, R_SUBNONE, std::initializer_list<TSuperRegister>{0, 0, 2, 3, 4, 0}, 32, none);
}

void tcgarm::done_register_allocators() {
    allocators[R_INTREGISTER].reset();
    allocators[R_FPUREGISTER].reset();
    allocators[R_MMREGISTER].reset();
    tcg::done_register_allocators();
}

// ---------------------------------------------------------------------------------------------
// Constants, loads and stores

void tcgarm::load_const_to_reg(TAsmList& list, TCgSize size, int32_t value, TRegister reg) {
    TOpPostfix unused = PF_None;
    if (!transfer_postfix(size, false, unused)) raise_internal_error(2002090902);
    if (is_shifter(value))
        emit(list, taicpu::create_op_reg_const(A_MOV, reg, value));
    else if (is_shifter(~value))
        emit(list, taicpu::create_op_reg_const(A_MVN, reg, ~value));
    else
        // No base register: the writer prints the label, the pool pass places it in reach.
        emit(list, taicpu::create_op_reg_ref(A_LDR, reg,
                                             arm_new_literal(tai_const::create_32bit(value), 0)));
}

treference tcgarm::arm_fix_reference(TAsmList& list, TAsmOp op, TOpPostfix postfix, TRegister reg,
                                     const treference& ref) {
    treference r = ref;
    TRegister scratch = 0;
    const bool fpa = op == A_LDF || op == A_STF;
    if (r.base == 0) {
        if (r.shift_mode != SM_None) raise_internal_error(200308294);
        r.base = r.index;
        r.index = 0;
    }
    const bool narrow = postfix == PF_SB || postfix == PF_H || postfix == PF_SH;
    const bool needs_fix = (r.symbol != nullptr && !arm_is_pc(r.base) && !arm_is_pc(r.index)) ||
                           (r.base == 0 && r.index == 0) || r.offset < -4095 || r.offset > 4095 ||
                           (narrow && (r.offset < -255 || r.offset > 255)) ||
                           (fpa && (r.offset < -1020 || r.offset > 1020 || r.symbol != nullptr));
    if (needs_fix) {
        scratch = get_int_register(list, OS_32);
        if (r.symbol != nullptr)
            emit(list,
                 taicpu::create_op_reg_ref(
                     A_LDR, scratch,
                     arm_new_literal(tai_const::create_sym_offset(r.symbol, r.offset), pc_r15)));
        else
            load_const_to_reg(list, OS_32, r.offset, scratch);
        if (r.base != 0 && r.index != 0) {
            emit(list, taicpu::create_op_reg_reg_reg(A_ADD, scratch, r.base, scratch));
            r.base = scratch;
        } else if (r.base != 0) {
            r.index = scratch;
            r.shift_mode = SM_None;
            r.index_sign = 1;
            r.shift_amount = 0;
        } else {
            r.base = scratch;
        }
        r.offset = 0;
        r.symbol = nullptr;
    }
    // ARM cannot encode base, index and offset together.
    if (r.base != 0 && r.index != 0 && r.offset != 0) {
        if (scratch != 0) {
            op_const_reg_reg(list, OP_ADD, OS_32, r.offset, scratch, scratch);
        } else {
            scratch = get_int_register(list, OS_32);
            op_const_reg_reg(list, OP_ADD, OS_32, r.offset, r.base, scratch);
            r.base = scratch;
        }
        r.offset = 0;
    }
    // FPA transfers take no index register.
    if (fpa && r.index != 0) {
        if (r.shift_mode != SM_None) raise_internal_error(200309121);
        const TAsmOp combine = r.index_sign < 0 ? A_SUB : A_ADD;
        if (scratch != 0 && scratch == r.base) {
            emit(list, taicpu::create_op_reg_reg_reg(combine, scratch, scratch, r.index));
        } else if (scratch != 0) {
            if (scratch != r.index) raise_internal_error(200403161);
            emit(list, taicpu::create_op_reg_reg_reg(combine, scratch, r.base, scratch));
            r.base = scratch;
        } else {
            scratch = get_int_register(list, OS_32);
            emit(list, taicpu::create_op_reg_reg_reg(combine, scratch, r.base, r.index));
            r.base = scratch;
        }
        r.index = 0;
        r.index_sign = 1;
    }
    emit(list, taicpu::create_op_reg_ref(op, reg, r)->with_postfix(postfix));
    return r;
}

treference tcgarm::arm_store_with_postfix(TAsmList& list, TCgSize tosize, TRegister reg,
                                          const treference& ref) {
    TOpPostfix pf = PF_None;
    if (!transfer_postfix(tosize, false, pf)) raise_internal_error(2003082910);
    return arm_fix_reference(list, A_STR, pf, reg, ref);
}

treference tcgarm::arm_load_with_postfix(TAsmList& list, TCgSize fromsize, const treference& ref,
                                         TRegister reg) {
    TOpPostfix pf = PF_None;
    if (!transfer_postfix(fromsize, true, pf)) raise_internal_error(200308291);
    return arm_fix_reference(list, A_LDR, pf, reg, ref);
}

void tcgarm::store_reg_to_ref(TAsmList& list, TCgSize fromsize, TCgSize tosize, TRegister reg,
                              const treference& ref) {
    TOpPostfix pf = PF_None;
    if (!transfer_postfix(tosize, false, pf)) raise_internal_error(200308295);
    if (ref.alignment != 0) {
        const int32_t bytes = fromsize == OS_16 || fromsize == OS_S16   ? 2
                              : fromsize == OS_32 || fromsize == OS_S32 ? 4
                                                                        : 0;
        if (bytes != 0) {
            const TRegister t = get_int_register(list, OS_32);
            treference u = arm_store_with_postfix(list, OS_8, reg, ref);
            const int32_t base_offset = u.offset;
            TRegister previous = reg;
            for (int32_t i = 1; i < bytes; ++i) {
                emit(list,
                     taicpu::create_op_reg_reg_shifterop(A_MOV, t, previous, shifter(SM_LSR, 8)));
                previous = t;
                u.offset = base_offset + i;
                arm_store_with_postfix(list, OS_8, t, u);
            }
            return;
        }
    }
    arm_fix_reference(list, A_STR, pf, reg, ref);
}

void tcgarm::load_ref_to_reg(TAsmList& list, TCgSize fromsize, TCgSize, const treference& ref,
                             TRegister reg) {
    TOpPostfix pf = PF_None;
    if (!transfer_postfix(fromsize, true, pf)) raise_internal_error(200308297);
    if (ref.alignment != 0 && (fromsize == OS_16 || fromsize == OS_S16)) {
        {
            const TRegister a = get_int_register(list, OS_32);
            load_address_to_reg(list, ref, a);
            treference u = base_only(a);
            const TRegister t1 = get_int_register(list, OS_32);
            arm_load_with_postfix(list, OS_8, u, t1);
            u.offset += 1;
            const TRegister t2 = get_int_register(list, OS_32);
            // The high byte carries the sign.
            arm_load_with_postfix(list, fromsize == OS_S16 ? OS_S8 : OS_8, u, t2);
            emit(list,
                 taicpu::create_op_reg_reg_reg_shifterop(A_ORR, reg, t1, t2, shifter(SM_LSL, 8)));
            return;
        }
    }
    if (ref.alignment != 0 && (fromsize == OS_32 || fromsize == OS_S32)) {
        {
            const TRegister t1 = get_int_register(list, OS_32);
            const TRegister t2 = get_int_register(list, OS_32);
            const TRegister a = get_int_register(list, OS_32);
            load_address_to_reg(list, ref, a);
            treference u = base_only(a);
            arm_load_with_postfix(list, OS_8, u, reg);
            u.offset += 1;
            arm_load_with_postfix(list, OS_8, u, t1);
            emit(list,
                 taicpu::create_op_reg_reg_reg_shifterop(A_ORR, t2, reg, t1, shifter(SM_LSL, 8)));
            u.offset += 1;
            arm_load_with_postfix(list, OS_8, u, reg);
            emit(list,
                 taicpu::create_op_reg_reg_reg_shifterop(A_ORR, t1, t2, reg, shifter(SM_LSL, 16)));
            u.offset += 1;
            arm_load_with_postfix(list, OS_8, u, t2);
            emit(list,
                 taicpu::create_op_reg_reg_reg_shifterop(A_ORR, reg, t1, t2, shifter(SM_LSL, 24)));
            return;
        }
    }
    arm_fix_reference(list, A_LDR, pf, reg, ref);
}

namespace {

/// Zero or sign extension of `src` into `dst` for `size`; false when the size needs none.
bool emit_extension(TAsmList& list, TCgSize size, TRegister src, TRegister dst) {
    if (size == OS_8) {
        emit(list, taicpu::create_op_reg_reg_const(A_AND, dst, src, 255));
        return true;
    }
    if (size != OS_16 && size != OS_S16 && size != OS_S8) return false;
    const uint8_t amount = size == OS_S8 ? 24 : 16;
    const tshiftmode second = size == OS_16 ? SM_LSR : SM_ASR;
    emit(list, taicpu::create_op_reg_reg_shifterop(A_MOV, dst, src, shifter(SM_LSL, amount)));
    emit(list, taicpu::create_op_reg_reg_shifterop(A_MOV, dst, dst, shifter(second, amount)));
    return true;
}

} // namespace

void tcgarm::move_reg_to_reg(TAsmList& list, TCgSize fromsize, TCgSize tosize, TRegister src,
                             TRegister dst) {
    bool converted = false;
    if (cgsize_bytes[fromsize] != cgsize_bytes[tosize]) {
        converted = emit_extension(list, tosize, src, dst);
        if (!converted) {
            if (tosize != OS_32 && tosize != OS_S32) raise_internal_error(2002090901);
            converted = emit_extension(list, fromsize, src, dst);
        }
    }
    if (!converted && src != dst)
        add_move_instruction(emit(list, taicpu::create_op_reg_reg(A_MOV, dst, src)));
}

void tcgarm::arm_load_symbol_address(TAsmList& list, treference& ref) {
    tai_const* item = ref.symbol != nullptr ? tai_const::create_sym_offset(ref.symbol, ref.offset)
                                            : tai_const::create_32bit(ref.offset);
    const treference literal = arm_new_literal(item, pc_r15);
    const TRegister t = get_int_register(list, OS_32);
    emit(list, taicpu::create_op_reg_ref(A_LDR, t, literal));
    if (ref.base != 0 && ref.index != 0) {
        emit(list, taicpu::create_op_reg_reg_reg(A_ADD, t, ref.base, t));
        ref.base = t;
    } else if (ref.base != 0 && !arm_is_pc(ref.base)) {
        ref.index = t;
        ref.shift_amount = 0;
        ref.index_sign = 1;
        ref.shift_mode = SM_None;
    } else {
        ref.base = t;
    }
    ref.offset = 0;
    ref.symbol = nullptr;
}

void tcgarm::load_address_to_reg(TAsmList& list, const treference& ref, TRegister reg) {
    treference r = ref;
    if (r.address_mode != AM_OFFSET) raise_internal_error(200309071);
    if (r.base == 0) {
        if (r.shift_mode != SM_None) raise_internal_error(200308294);
        if (r.index_sign < 0) raise_internal_error(200312023);
        r.base = r.index;
        r.index = 0;
    }
    if (r.symbol != nullptr || (!is_shifter(r.offset) && !is_shifter(negated(r.offset))))
        arm_load_symbol_address(list, r);
    if (r.index != 0 && r.base == 0) raise_internal_error(200312022);
    if (r.index != 0) {
        if (r.shift_mode != SM_None) raise_internal_error(200312021);
        op_reg_reg_reg(list, r.index_sign < 0 ? OP_SUB : OP_ADD, OS_32, r.index, r.base, reg);
        if (r.offset != 0) op_const_reg_reg(list, OP_ADD, OS_32, r.offset, reg, reg);
    } else if (r.offset == 0 && r.base != 0) {
        add_move_instruction(emit(list, taicpu::create_op_reg_reg(A_MOV, reg, r.base)));
    } else if (r.base != 0) {
        op_const_reg_reg(list, OP_ADD, OS_32, r.offset, r.base, reg);
    } else {
        // An absolute address (also 0, which has no base to copy).
        load_const_to_reg(list, OS_32, r.offset, reg);
    }
}

// ---------------------------------------------------------------------------------------------
// FPA transfers

void tcgarm::move_fpu_reg_to_reg(TAsmList& list, TCgSize size, TRegister src, TRegister dst) {
    emit(list, taicpu::create_op_reg_reg(A_MVF, dst, src)->with_postfix(cgsize_fpa_postfix[size]));
}

void tcgarm::load_fpu_ref_to_reg(TAsmList& list, TCgSize size, const treference& ref,
                                 TRegister reg) {
    const TOpPostfix pf = size == OS_32 || size == OS_F32   ? PF_S
                          : size == OS_64 || size == OS_F64 ? PF_D
                          : size == OS_F80                  ? PF_E
                                                            : PF_None;
    if (pf == PF_None) raise_internal_error(200309021);
    arm_fix_reference(list, A_LDF, pf, reg, ref);
}

void tcgarm::store_fpu_reg_to_ref(TAsmList& list, TCgSize size, TRegister reg,
                                  const treference& ref) {
    const TOpPostfix pf = size == OS_F32   ? PF_S
                          : size == OS_F64 ? PF_D
                          : size == OS_F80 ? PF_E
                                           : PF_None;
    if (pf == PF_None) raise_internal_error(200309022);
    arm_fix_reference(list, A_STF, pf, reg, ref);
}

// ---------------------------------------------------------------------------------------------
// Arithmetic and logic

void tcgarm::op_const_reg(TAsmList& list, topcg op, TCgSize size, int32_t value, TRegister reg) {
    op_const_reg_reg(list, op, size, value, reg, reg);
}

void tcgarm::op_reg_reg(TAsmList& list, topcg op, TCgSize size, TRegister src, TRegister dst) {
    if (op == OP_NEG) {
        emit(list, taicpu::create_op_reg_reg_const(A_RSB, dst, src, 0));
    } else if (op == OP_NOT) {
        emit(list, taicpu::create_op_reg_reg(A_MVN, dst, src));
        if (size == OS_8)
            op_const_reg_reg(list, OP_AND, OS_32, 255, dst, dst);
        else if (size == OS_16)
            op_const_reg_reg(list, OP_AND, OS_32, 65535, dst, dst);
    } else {
        op_reg_reg_reg(list, op, OS_32, src, dst, dst);
    }
}

void tcgarm::op_const_reg_reg(TAsmList& list, topcg op, TCgSize size, int32_t value, TRegister src,
                              TRegister dst) {
    tlocation discarded;
    op_const_reg_reg_checked(list, op, size, value, src, dst, false, discarded);
}

void tcgarm::op_reg_reg_reg(TAsmList& list, topcg op, TCgSize size, TRegister src1, TRegister src2,
                            TRegister dst) {
    tlocation discarded;
    op_reg_reg_reg_checked(list, op, size, src1, src2, dst, false, discarded);
}

void tcgarm::op_const_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, int32_t value,
                                      TRegister src, TRegister dst, bool setflags,
                                      tlocation& ovloc) {
    ovloc.loc = LOC_VOID;
    const bool flags = flag_setting(setflags);
    const topcg requested = op;
    int32_t a = value;
    // Adding -a is subtracting a. Not for 0 and the most negative value, which are their own
    // negation: there the swap would change the carry (and for the latter the overflow) the
    // check reads.
    const int32_t minus_a = negated(a);
    if (minus_a != a && is_shifter(minus_a) && (op == OP_ADD || op == OP_SUB)) {
        op = op == OP_ADD ? OP_SUB : OP_ADD;
        a = minus_a;
    }
    if (is_shifter(a) && op != OP_IMUL && op != OP_MUL) {
        tshiftmode mode = SM_None;
        int32_t error = 0;
        switch (op) {
        case OP_DIV:
        case OP_IDIV:
        case OP_NEG:
        case OP_NOT: raise_internal_error(200308281);
        case OP_SHL:
            mode = SM_LSL;
            error = 200308294;
            break;
        case OP_SHR:
            mode = SM_LSR;
            error = 200308292;
            break;
        case OP_SAR:
            mode = SM_ASR;
            error = 200308295;
            break;
        case OP_NONE:
            // No operation: the destination receives the source.
            move_reg_to_reg(list, size, size, src, dst);
            return;
        case OP_MOVE: load_const_to_reg(list, OS_32, a, dst); return;
        case OP_ADD:
        case OP_AND:
        case OP_OR:
        case OP_SUB:
        case OP_XOR:
        case OP_MUL:
        case OP_IMUL: break;
        }
        if (mode != SM_None) {
            if (a > 32) raise_internal_error(error);
            if (a == 0)
                emit(list, taicpu::create_op_reg_reg(A_MOV, dst, src));
            else if (a == 32 && mode == SM_ASR)
                // Every bit becomes the sign, as asr #31 gives.
                emit(list,
                     taicpu::create_op_reg_reg_shifterop(A_MOV, dst, src, shifter(SM_ASR, 31)));
            else if (a == 32)
                // lsl/lsr #32 cannot be encoded as such; the result is 0.
                load_const_to_reg(list, OS_32, 0, dst);
            else
                emit(list, taicpu::create_op_reg_reg_shifterop(A_MOV, dst, src,
                                                               shifter(mode, uint8_t(a))));
            return;
        }
        emit(list, taicpu::create_op_reg_reg_const(opcg_to_asmop[op], dst, src, a)
                       ->with_postfix(flags ? PF_S : PF_None));
        if (flags && (size == OS_8 || size == OS_16 || size == OS_32) &&
            (requested == OP_ADD || requested == OP_SUB)) {
            // The carry of the operation as asked: a swapped add or subtract of a nonzero
            // constant sets the carry exactly when the asked one does.
            ovloc.loc = LOC_FLAGS;
            ovloc.flags = requested == OP_ADD ? F_CS : F_CC;
        }
        return;
    }
    const bool multiply = op == OP_MUL || op == OP_IMUL;
    int32_t k = 0;
    // The shortcuts leave no flags; a checked multiplication goes the long way so that its
    // overflow test reads flags the multiplication set.
    if (multiply && !flags && a == 1) {
        move_reg_to_reg(list, size, size, src, dst);
    } else if (multiply && !flags && a == 0) {
        load_const_to_reg(list, size, 0, dst);
    } else if (op == OP_IMUL && !flags && a == -1) {
        op_reg_reg(list, OP_NEG, size, src, dst);
    } else if (multiply && !flags && is_power_of_two(a, k)) {
        op_const_reg_reg(list, OP_SHL, size, k, src, dst);
    } else if (multiply && !flags && is_power_of_two(int64_t(a) - 1, k)) {
        if (k > 32) raise_internal_error(200308296);
        emit(list, taicpu::create_op_reg_reg_reg_shifterop(A_ADD, dst, src, src,
                                                           shifter(SM_LSL, uint8_t(k))));
    } else {
        const TRegister t = get_int_register(list, size);
        load_const_to_reg(list, size, a, t);
        op_reg_reg_reg_checked(list, op, size, t, src, dst, setflags, ovloc);
    }
}

void tcgarm::op_reg_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, TRegister src1,
                                    TRegister src2, TRegister dst, bool setflags,
                                    tlocation& ovloc) {
    ovloc.loc = LOC_VOID;
    const bool flags = flag_setting(setflags);
    tshiftmode mode = SM_None;
    switch (op) {
    case OP_DIV:
    case OP_IDIV:
    case OP_NEG:
    case OP_NOT: raise_internal_error(200308281);
    case OP_SHL: mode = SM_LSL; break;
    case OP_SHR: mode = SM_LSR; break;
    case OP_SAR: mode = SM_ASR; break;
    case OP_MUL:
    case OP_IMUL: {
        // ARM forbids the destination as first multiplicand.
        TRegister first = src2;
        TRegister second = src1;
        if (dst == src2 && dst == src1) {
            first = get_int_register(list, size);
            move_reg_to_reg(list, size, size, src2, first);
        } else if (dst == src2) {
            first = src1;
            second = src2;
        }
        if (!flags) {
            emit(list, taicpu::create_op_reg_reg_reg(A_MUL, dst, first, second));
            return;
        }
        const TRegister high = get_int_register(list, size);
        emit(list, taicpu::create_op_reg_reg_reg_reg(op == OP_IMUL ? A_SMULL : A_UMULL, dst, high,
                                                     first, second));
        if (op == OP_IMUL)
            // The high word must be the sign of the low word.
            emit(list, taicpu::create_op_reg_reg_shifterop(A_CMP, high, dst, shifter(SM_ASR, 31)));
        else
            emit(list, taicpu::create_op_reg_const(A_CMP, high, 0));
        ovloc.loc = LOC_FLAGS;
        ovloc.flags = F_NE;
        return;
    }
    case OP_NONE: move_reg_to_reg(list, size, size, src2, dst); return;
    case OP_MOVE: move_reg_to_reg(list, size, size, src1, dst); return;
    case OP_ADD:
    case OP_AND:
    case OP_OR:
    case OP_SUB:
    case OP_XOR:
        emit(list, taicpu::create_op_reg_reg_reg(opcg_to_asmop[op], dst, src2, src1)
                       ->with_postfix(flags ? PF_S : PF_None));
        return;
    }
    tshifterop so;
    arm_reset_shifterop(so);
    so.shift_mode = mode;
    so.shift_register = src1;
    emit(list, taicpu::create_op_reg_reg_shifterop(A_MOV, dst, src2, so));
}

// ---------------------------------------------------------------------------------------------
// Overflow checks

void tcgarm::overflow_check(TAsmList& list, const tlocation& loc, tdef* def) {
    tlocation none;
    reset_location(none, LOC_VOID, OS_NO);
    overflow_check_with_location(list, loc, def, none);
}

void tcgarm::overflow_check_with_location(TAsmList& list, const tlocation&, tdef* def,
                                          const tlocation& ovloc) {
    if (!current_settings.local_switches.contains(cs_check_overflow)) return;
    TAsmLabel* skip = current_asmdata->new_jump_label();
    if (ovloc.loc == LOC_VOID) {
        TAsmCond cond = C_VC;
        if (is_unsigned_type(def)) {
            // Subtractions set the carry when nothing was borrowed, additions when one left.
            const auto* last = dynamic_cast<const taicpu*>(static_cast<tai*>(list.last()));
            const bool subtract = last != nullptr && (last->op() == A_RSB || last->op() == A_RSC ||
                                                      last->op() == A_SBC || last->op() == A_SUB);
            cond = subtract ? C_CS : C_CC;
        }
        emit_branch(list, skip, cond);
    } else if (ovloc.loc == LOC_FLAGS) {
        TResFlags holds = ovloc.flags;
        arm_invert_flags(holds);
        jump_on_flags(list, holds, skip);
    } else {
        raise_internal_error(200409281);
    }
    call_by_name(list, "ZVK_OVERFLOW");
    place_label(list, skip);
}

// ---------------------------------------------------------------------------------------------
// Compares, jumps, flags

void tcgarm::compare_const_reg_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, int32_t value,
                                        TRegister reg, TAsmLabel* label) {
    if (is_shifter(value)) {
        emit(list, taicpu::create_op_reg_const(A_CMP, reg, value));
    } else if (value != 0x7FFFFFFF && value != -1 && is_shifter(negated(value))) {
        emit(list, taicpu::create_op_reg_const(A_CMN, reg, negated(value)));
    } else {
        const TRegister t = get_int_register(list, size);
        load_const_to_reg(list, size, value, t);
        emit(list, taicpu::create_op_reg_reg(A_CMP, reg, t));
    }
    arm_jump_conditional_label(list, cmp, label);
}

void tcgarm::compare_reg_reg_and_jump(TAsmList& list, TCgSize, TOpCmp cmp, TRegister reg1,
                                      TRegister reg2, TAsmLabel* label) {
    emit(list, taicpu::create_op_reg_reg(A_CMP, reg2, reg1));
    arm_jump_conditional_label(list, cmp, label);
}

void tcgarm::arm_jump_conditional_label(TAsmList& list, TOpCmp cmp, TAsmLabel* label) {
    emit_branch(list, label, opcmp_to_condition[cmp]);
}

void tcgarm::jump_to_symbol(TAsmList& list, const std::string& name) {
    emit_branch(list, current_asmdata->ref_asm_symbol(name), C_None);
}

void tcgarm::jump_to_label(TAsmList& list, TAsmLabel* label) {
    emit_branch(list, label, C_None);
}

void tcgarm::jump_on_flags(TAsmList& list, TResFlags flags, TAsmLabel* label) {
    emit_branch(list, label, arm_flags_to_condition(flags));
}

void tcgarm::flags_to_reg(TAsmList& list, TCgSize, TResFlags flags, TRegister reg) {
    const TAsmCond cond = arm_flags_to_condition(flags);
    emit(list, taicpu::create_op_reg_const(A_MOV, reg, 1)->with_condition(cond));
    emit(list,
         taicpu::create_op_reg_const(A_MOV, reg, 0)->with_condition(inverse_condition_table[cond]));
}

// ---------------------------------------------------------------------------------------------
// Calls

void tcgarm::call_by_name(TAsmList& list, const std::string& name) {
    emit(list, taicpu::create_op_sym(A_BL, current_asmdata->ref_asm_symbol(name)));
    mark_routine_calls();
}

void tcgarm::call_via_register(TAsmList& list, TRegister reg) {
    emit(list, taicpu::create_op_reg_reg(A_MOV, link_r14, pc_r15));
    emit(list, taicpu::create_op_reg_reg(A_MOV, pc_r15, reg));
    mark_routine_calls();
}

void tcgarm::call_via_reference(TAsmList& list, const treference& ref) {
    emit_register_alloc_marker(list, scratch_r12);
    load_ref_to_reg(list, OS_32, OS_32, ref, scratch_r12);
    emit(list, taicpu::create_op_reg_reg(A_MOV, link_r14, pc_r15));
    emit(list, taicpu::create_op_reg_reg(A_MOV, pc_r15, scratch_r12));
    emit_register_dealloc_marker(list, scratch_r12);
    mark_routine_calls();
}

// ---------------------------------------------------------------------------------------------
// Parameter passing

namespace {

bool is_register_kind(TCGLoc loc) {
    return loc == LOC_REGISTER || loc == LOC_CREGISTER;
}

bool is_fpu_register_kind(TCGLoc loc) {
    return loc == LOC_FPUREGISTER || loc == LOC_CFPUREGISTER;
}

} // namespace

void tcgarm::pass_const_as_param(TAsmList& list, TCgSize size, int32_t value, const TCGPara& para) {
    para.check_single_location();
    const TCGParaLocation& piece = *para.location;
    if (piece.loc == LOC_REFERENCE)
        store_const_to_ref(list, size, value, piece_memory(piece));
    else if (is_register_kind(piece.loc))
        load_const_to_reg(list, size, value, piece.register_);
    else
        raise_internal_error(2002081101);
}

void tcgarm::pass_address_as_param(TAsmList& list, const treference& ref, const TCGPara& para) {
    para.check_single_location();
    const TCGParaLocation& piece = *para.location;
    if (piece.loc == LOC_REFERENCE) {
        const TRegister t = get_int_register(list, OS_32);
        load_address_to_reg(list, ref, t);
        store_reg_to_ref(list, OS_32, OS_32, t, piece_memory(piece));
    } else if (is_register_kind(piece.loc)) {
        load_address_to_reg(list, ref, piece.register_);
    } else {
        raise_internal_error(2002080701);
    }
}

void tcgarm::pass_ref_as_param(TAsmList& list, TCgSize, const treference& ref,
                               const TCGPara& para) {
    treference r = ref;
    int32_t remaining = para.byte_size;
    for (const TCGParaLocation* piece = para.location; piece != nullptr; piece = piece->next) {
        if (is_register_kind(piece->loc)) {
            load_ref_to_reg(list, piece->size, piece->size, r, piece->register_);
        } else if (piece->loc == LOC_REFERENCE && piece->size == OS_32) {
            copy_block(list, r, piece_memory(*piece), 4);
        } else if (piece->loc == LOC_REFERENCE) {
            // A memory piece of another size takes the rest: it must be the last.
            if (piece->next != nullptr) raise_internal_error(2005010710);
            copy_block(list, r, piece_memory(*piece), remaining);
        } else if (is_fpu_register_kind(piece->loc)) {
            if (piece->size != OS_F32 && piece->size != OS_F64) raise_internal_error(2002072801);
            load_fpu_ref_to_reg(list, piece->size, r, piece->register_);
        } else if (piece->loc != LOC_VOID) {
            raise_internal_error(2002081103);
        }
        r.offset += cgsize_bytes[piece->size];
        remaining -= cgsize_bytes[piece->size];
    }
}

void tcgarm::pass_fpu_ref_as_param(TAsmList& list, TCgSize size, const treference& ref,
                                   const TCGPara& para) {
    treference r = ref;
    for (const TCGParaLocation* piece = para.location; piece != nullptr; piece = piece->next) {
        if (piece->loc == LOC_REFERENCE) {
            copy_block(list, r, piece_memory(*piece), cgsize_bytes[size]);
        } else if (piece->loc == LOC_REGISTER) {
            // Floats in integer registers: the FPU is emulated. A 64-bit piece is the whole
            // parameter, passed by the pair code.
            if (piece->size == OS_64 || piece->size == OS_F64) {
                code_generator_64->pass_ref64_as_param(list, r, para);
                return;
            }
            const TCgSize word = piece->size == OS_F32 ? OS_32 : piece->size;
            load_ref_to_reg(list, word, word, r, piece->register_);
        } else if (is_fpu_register_kind(piece->loc)) {
            load_fpu_ref_to_reg(list, size, ref, piece->register_);
        } else {
            raise_internal_error(200408241);
        }
        r.offset += cgsize_bytes[piece->size];
    }
}

} // namespace kqc
