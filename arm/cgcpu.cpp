// The ARM code generator: constants, loads, stores, moves, arithmetic, compares, jumps, calls
// and parameter passing; APCS routine frames, interface-method wrappers and block copies; and
// the carry forms of arithmetic on 64-bit register pairs.
#include "arm/cgcpu.h"

#include <cstdint>
#include <vector>

#include "arm/aasmcpu.h"
#include "arm/cpupi.h"
#include "arm/rgcpu.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/parabase.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/rgobj.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

constexpr TRegister int_reg(uint32_t n) {
    return make_register(R_INTREGISTER, R_SUBNONE, n);
}
constexpr TRegister r0 = int_reg(0);
constexpr TRegister r11 = int_reg(11);
constexpr TRegister r12 = int_reg(12);
constexpr TRegister r13 = int_reg(13);
constexpr TRegister r14 = int_reg(14);
constexpr TRegister r15 = int_reg(15);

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

treference arm_new_literal(tai* item, TRegister base) {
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

namespace {

/// The general case of `arm_fix_reference`; out of line so that the common transfer stays a
/// short call.
[[gnu::noinline]] treference fix_general_reference(tcgarm& cg, TAsmList& list, TAsmOp op,
                                                   TOpPostfix postfix, TRegister reg,
                                                   const treference& ref, bool fpa, bool narrow) {
    treference r = ref;
    TRegister scratch = 0;
    if (r.base == 0) {
        if (r.shift_mode != SM_None) raise_internal_error(200308294);
        r.base = r.index;
        r.index = 0;
    }
    // Halfword and signed-byte transfers take an index register, but not a shifted one.
    if (narrow && r.index != 0 && r.shift_mode != SM_None) {
        const TRegister scaled = cg.get_int_register(list, OS_32);
        emit(list, taicpu::create_op_reg_reg_shifterop(A_MOV, scaled, r.index,
                                                       shifter(r.shift_mode, r.shift_amount)));
        r.index = scaled;
        r.shift_mode = SM_None;
        r.shift_amount = 0;
    }
    const bool needs_fix = (r.symbol != nullptr && !arm_is_pc(r.base) && !arm_is_pc(r.index)) ||
                           (r.base == 0 && r.index == 0) || r.offset < -4095 || r.offset > 4095 ||
                           (narrow && (r.offset < -255 || r.offset > 255)) ||
                           (fpa && (r.offset < -1020 || r.offset > 1020 || r.symbol != nullptr));
    if (needs_fix) {
        scratch = cg.get_int_register(list, OS_32);
        if (r.symbol != nullptr)
            emit(list, taicpu::create_op_reg_ref(
                           A_LDR, scratch,
                           arm_new_literal(tai_const::create_sym_offset(r.symbol, r.offset), r15)));
        else
            cg.load_const_to_reg(list, OS_32, r.offset, scratch);
        // The loaded address is absolute: a pc base (an FPA load of a literal entry) goes.
        if (r.symbol != nullptr && arm_is_pc(r.base)) {
            r.base = r.index;
            r.index = 0;
        }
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
        // The transfer now goes through the loaded address and no longer names a literal
        // entry pc-relative: the pool pass must neither move nor redirect it (an FPA load of a
        // real entry would get a symbol beside its base register).
        r.literal_item = nullptr;
    }
    // ARM cannot encode base, index and offset together.
    if (r.base != 0 && r.index != 0 && r.offset != 0) {
        if (scratch != 0) {
            cg.op_const_reg_reg(list, OP_ADD, OS_32, r.offset, scratch, scratch);
        } else {
            scratch = cg.get_int_register(list, OS_32);
            cg.op_const_reg_reg(list, OP_ADD, OS_32, r.offset, r.base, scratch);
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
            scratch = cg.get_int_register(list, OS_32);
            emit(list, taicpu::create_op_reg_reg_reg(combine, scratch, r.base, r.index));
            r.base = scratch;
        }
        r.index = 0;
        r.index_sign = 1;
    }
    emit(list, taicpu::create_op_reg_ref(op, reg, r)->with_postfix(postfix));
    return r;
}

} // namespace

treference tcgarm::arm_fix_reference(TAsmList& list, TAsmOp op, TOpPostfix postfix, TRegister reg,
                                     const treference& ref) {
    const bool fpa = op == A_LDF || op == A_STF;
    const bool narrow = postfix == PF_SB || postfix == PF_H || postfix == PF_SH;
    // Most transfers are a base register and an offset the instruction encodes as it is.
    if (ref.base != 0 && ref.index == 0 && ref.symbol == nullptr && !fpa &&
        ref.offset >= (narrow ? -255 : -4095) && ref.offset <= (narrow ? 255 : 4095)) {
        emit(list, taicpu::create_op_reg_ref(op, reg, ref)->with_postfix(postfix));
        return ref;
    }
    return fix_general_reference(*this, list, op, postfix, reg, ref, fpa, narrow);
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

namespace {

/// A reference's alignment is what is known of its address (0: nothing recorded, taken as
/// aligned); an access goes byte by byte only when that is less than its own size.
bool below_access_alignment(const treference& ref, int32_t bytes) {
    return ref.alignment != 0 && ref.alignment < bytes;
}

} // namespace

void tcgarm::store_reg_to_ref(TAsmList& list, TCgSize fromsize, TCgSize tosize, TRegister reg,
                              const treference& ref) {
    TOpPostfix pf = PF_None;
    if (!transfer_postfix(tosize, false, pf)) raise_internal_error(200308295);
    {
        // As many bytes as the aligned store writes: the memory's size, not the register's,
        // so a wide register never spills into the neighbours of a narrow location.
        const int32_t bytes = tosize == OS_16 || tosize == OS_S16   ? 2
                              : tosize == OS_32 || tosize == OS_S32 ? 4
                                                                    : 0;
        if (bytes != 0 && below_access_alignment(ref, bytes)) {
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
    if ((fromsize == OS_16 || fromsize == OS_S16) && below_access_alignment(ref, 2)) {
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
    if ((fromsize == OS_32 || fromsize == OS_S32) && below_access_alignment(ref, 4)) {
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
    const treference literal = arm_new_literal(item, r15);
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
            // A negative count is no shift either: taken as unsigned it is above 32.
            if (static_cast<uint32_t>(a) > 32) raise_internal_error(error);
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
        // The high word's register comes before the copy's: register numbers follow that order.
        const TRegister high = flags ? get_int_register(list, size) : 0;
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
    call_by_name(list, rtlname::overflow);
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
    const trgobj* ints = allocators[R_INTREGISTER].get();
    if (ints != nullptr && get_register_type(reg) == R_INTREGISTER &&
        ints->is_imaginary(get_superregister(reg))) {
        // A spilled target would be reloaded between the two moves, and r14 would then return
        // to the reload: the target goes through r12 first, as a call through memory does.
        emit_register_alloc_marker(list, r12);
        move_reg_to_reg(list, OS_32, OS_32, reg, r12);
        emit(list, taicpu::create_op_reg_reg(A_MOV, r14, r15));
        emit(list, taicpu::create_op_reg_reg(A_MOV, r15, r12));
        emit_register_dealloc_marker(list, r12);
    } else {
        emit(list, taicpu::create_op_reg_reg(A_MOV, r14, r15));
        emit(list, taicpu::create_op_reg_reg(A_MOV, r15, reg));
    }
    mark_routine_calls();
}

void tcgarm::call_via_reference(TAsmList& list, const treference& ref) {
    emit_register_alloc_marker(list, r12);
    load_ref_to_reg(list, OS_32, OS_32, ref, r12);
    emit(list, taicpu::create_op_reg_reg(A_MOV, r14, r15));
    emit(list, taicpu::create_op_reg_reg(A_MOV, r15, r12));
    emit_register_dealloc_marker(list, r12);
    mark_routine_calls();
}

// ---------------------------------------------------------------------------------------------
// Parameter passing

void tcgarm::pass_const_as_param(TAsmList& list, TCgSize size, int32_t value, const TCGPara& para) {
    para.check_single_location();
    const TCGParaLocation& piece = *para.location;
    if (piece.loc == LOC_REFERENCE)
        store_const_to_ref(list, size, value, piece_memory(piece));
    else if (is_int_register_loc(piece.loc))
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
    } else if (is_int_register_loc(piece.loc)) {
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
        if (is_int_register_loc(piece->loc)) {
            load_ref_to_reg(list, piece->size, piece->size, r, piece->register_);
        } else if (piece->loc == LOC_REFERENCE && piece->size == OS_32) {
            copy_block(list, r, piece_memory(*piece), 4);
        } else if (piece->loc == LOC_REFERENCE) {
            // A memory piece of another size takes the rest: it must be the last.
            if (piece->next != nullptr) raise_internal_error(2005010710);
            copy_block(list, r, piece_memory(*piece), remaining);
        } else if (is_fpu_register_loc(piece->loc)) {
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
        } else if (is_fpu_register_loc(piece->loc)) {
            load_fpu_ref_to_reg(list, size, ref, piece->register_);
        } else {
            raise_internal_error(200408241);
        }
        r.offset += cgsize_bytes[piece->size];
    }
}

// =============================================================================================
// Routine entry and exit, interface wrappers, block copies

namespace {

// SFM/LFM reach 1020 bytes below their base (save offsets are word multiples, so nothing
// between -1020 and -1023 occurs); a save area further down is addressed through r12.
constexpr int32_t fpa_direct_lowest_offset = -1022;

bool uses_frame_pointer() {
    return current_procinfo->frame_pointer == r11;
}

/// The CPU registers of a class that the routine uses; none without an allocator.
tregnumberset used_registers(TRegisterType rt) {
    const trgobj* ra = code_generator->allocators[rt].get();
    return ra != nullptr ? ra->used_registers : tregnumberset{};
}

/// Used CPU registers of a class minus those a `pocall_stdcall` call destroys.
tregnumberset saved_registers(TRegisterType rt, const tregnumberset& volatile_regs) {
    tregnumberset set = used_registers(rt);
    for (unsigned i = 0; i < set.size(); ++i)
        set[i] = static_cast<uint8_t>(set[i] & ~volatile_regs[i]);
    return set;
}

bool regset_empty(const tregnumberset& set) {
    for (uint8_t b : set)
        if (b != 0) return false;
    return true;
}

tregnumberset saved_int_registers() {
    return saved_registers(R_INTREGISTER, param_manager->volatile_int_registers(pocall_stdcall));
}

/// Without a frame pointer, r14 is pushed at entry and popped into pc at exit when other
/// registers are saved, when the routine calls, or when the allocator handed r14 out: a leaf
/// routine that uses r14 for a value would otherwise return through it.
bool link_register_saved(const tregnumberset& saved) {
    return !regset_empty(saved) || current_procinfo->flags.contains(pi_do_call) ||
           regset_contains(used_registers(R_INTREGISTER), 14);
}

/// The FPA registers saved across the routine, first..last with gaps; `count` 0 for none.
struct fpa_range {
    unsigned first = 0;
    int32_t count = 0;
};

fpa_range saved_fpa_range() {
    const tregnumberset set =
        saved_registers(R_FPUREGISTER, param_manager->volatile_fpu_registers(pocall_stdcall));
    fpa_range range;
    bool found = false;
    unsigned last = 0;
    for (unsigned r = 0; r < 8; ++r) {
        if (!regset_contains(set, r)) continue;
        if (!found) range.first = r;
        found = true;
        last = r;
    }
    if (found) range.count = static_cast<int32_t>(last - range.first + 1);
    return range;
}

/// A block-transfer reference on r13 with write-back: the stack pushes and pops.
treference stack_block_reference() {
    treference ref;
    reset_reference(ref);
    ref.index = r13;
    ref.address_mode = AM_PREINDEXED;
    return ref;
}

treference base_offset_reference(TRegister base, int32_t offset) {
    treference ref;
    reset_reference_base(ref, base, offset);
    return ref;
}

/// The address of the FPA save area, computing it into r12 where SFM/LFM cannot reach it.
/// A routine without frame pointer keeps the area at the top of its frame, addressed from r13:
/// r11 then still belongs to the caller.
treference fpa_save_reference(tcgarm& cg, TAsmList& list, int32_t framesize, int32_t count) {
    auto* pi = static_cast<tarmprocinfo*>(current_procinfo);
    if (uses_frame_pointer()) {
        const int32_t offset = pi->float_save_offset;
        if (offset >= fpa_direct_lowest_offset) return base_offset_reference(r11, offset);
        cg.load_const_to_reg(list, OS_32, -offset, r12);
        list.append(taicpu::create_op_reg_reg_reg(A_SUB, r12, r11, r12));
        return base_offset_reference(r12, 0);
    }
    // The area ends where the frame ends, above the temps and the outgoing parameters.
    const int32_t offset = framesize - count * arm_fpa_save_bytes;
    if (offset <= 1020) return base_offset_reference(r13, offset);
    cg.load_const_to_reg(list, OS_32, offset, r12);
    list.append(taicpu::create_op_reg_reg_reg(A_ADD, r12, r13, r12));
    return base_offset_reference(r12, 0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry and exit

void tcgarm::emit_procedure_entry(TAsmList& list, int32_t localsize, bool nostackframe) {
    const int32_t size = static_cast<int32_t>((static_cast<uint32_t>(localsize) + 3u) & ~3u);
    if (nostackframe) return;
    const fpa_range fpa = saved_fpa_range();
    emit_register_alloc_marker(list, r13);
    const bool fp = uses_frame_pointer();
    if (fp) {
        emit_register_alloc_marker(list, r11);
        emit_register_alloc_marker(list, r12);
        list.append(taicpu::create_op_reg_reg(A_MOV, r12, r13));
    }
    tregnumberset regs = saved_int_registers();
    if (fp) {
        for (unsigned r : {11u, 12u, 14u, 15u})
            regset_include(regs, r);
    } else if (link_register_saved(regs)) {
        regset_include(regs, 14);
    }
    if (!regset_empty(regs))
        list.append(taicpu::create_op_ref_regset(A_STM, stack_block_reference(), regs)
                        ->with_postfix(PF_FD));
    if (fp) list.append(taicpu::create_op_reg_reg_const(A_SUB, r11, r12, 4));
    if (size != 0) {
        if (is_shifter(size)) {
            emit_register_dealloc_marker(list, r12);
            list.append(taicpu::create_op_reg_reg_const(A_SUB, r13, r13, size));
        } else {
            if (!fp) emit_register_alloc_marker(list, r12);
            load_const_to_reg(list, OS_32, size, r12);
            list.append(taicpu::create_op_reg_reg_reg(A_SUB, r13, r13, r12));
            emit_register_dealloc_marker(list, r12);
        }
    }
    if (fpa.count != 0) {
        const treference ref = fpa_save_reference(*this, list, size, fpa.count);
        list.append(taicpu::create_op_reg_const_ref(
            A_SFM, make_register(R_FPUREGISTER, R_SUBNONE, fpa.first), fpa.count, ref));
    }
}

void tcgarm::emit_procedure_exit(TAsmList& list, int32_t /*parasize*/, bool nostackframe) {
    if (nostackframe) {
        list.append(taicpu::create_op_reg_reg(A_MOV, r15, r14));
        return;
    }
    const bool fp = uses_frame_pointer();
    // Without a frame pointer the frame is released by its size again.
    const int32_t framesize = fp ? 0 : current_procinfo->compute_frame_size();
    const fpa_range fpa = saved_fpa_range();
    if (fpa.count != 0) {
        const treference ref = fpa_save_reference(*this, list, framesize, fpa.count);
        list.append(taicpu::create_op_reg_const_ref(
            A_LFM, make_register(R_FPUREGISTER, R_SUBNONE, fpa.first), fpa.count, ref));
    }
    tregnumberset regs = saved_int_registers();
    if (!fp) {
        if (framesize != 0) {
            if (is_shifter(framesize)) {
                list.append(taicpu::create_op_reg_reg_const(A_ADD, r13, r13, framesize));
            } else {
                emit_register_alloc_marker(list, r12);
                load_const_to_reg(list, OS_32, framesize, r12);
                list.append(taicpu::create_op_reg_reg_reg(A_ADD, r13, r13, r12));
                emit_register_dealloc_marker(list, r12);
            }
        }
        if (link_register_saved(regs)) {
            // The saved return address goes straight into the program counter.
            regset_exclude(regs, 14);
            regset_include(regs, 15);
        }
        if (regset_empty(regs))
            list.append(taicpu::create_op_reg_reg(A_MOV, r15, r14));
        else
            list.append(taicpu::create_op_ref_regset(A_LDM, stack_block_reference(), regs)
                            ->with_postfix(PF_FD));
        return;
    }
    // One load from below r11 restores the saved registers, the caller's frame pointer, the
    // stack pointer (pushed as r12) and the return address (pushed as r14) into pc.
    for (unsigned r : {11u, 13u, 15u})
        regset_include(regs, r);
    treference ref;
    reset_reference(ref);
    ref.index = r11;
    list.append(taicpu::create_op_ref_regset(A_LDM, ref, regs)->with_postfix(PF_EA));
}

void tcgarm::save_standard_registers(TAsmList& /*list*/) {
    // The entry code pushes the registers.
}

void tcgarm::restore_standard_registers(TAsmList& /*list*/) {
    // The exit code pops them.
}

// ---------------------------------------------------------------------------------------------
// Interface wrappers

void tcgarm::emit_interface_wrapper(TAsmList& list, tprocdef* procdef, const std::string& labelname,
                                    int32_t ioffset) {
    if (procdef->proctypeoption != potype_procedure && procdef->proctypeoption != potype_function)
        raise_internal_error(200006137);
    if (procdef->_class == nullptr ||
        !(procdef->procoptions *
          tprocoptions{po_classmethod, po_staticmethod, po_methodpointer, po_interrupt, po_iocheck})
             .empty())
        raise_internal_error(200006138);
    if (procdef->owner == nullptr || procdef->owner->table_type != ObjectSymtable)
        raise_internal_error(200109191);

    const TSymtable* classowner = procdef->_class->owner;
    const bool global = current_module == nullptr || !current_module->is_unit ||
                        current_settings.module_switches.contains(cs_create_smart) ||
                        (classowner != nullptr && classowner->table_type == globalsymtable);
    if (global)
        list.append(tai_symbol::create_global_by_name(labelname, AT_FUNCTION, 0));
    else
        list.append(tai_symbol::create_local_by_name(labelname, AT_FUNCTION, 0));

    adjust_self_by_offset(list, procdef, ioffset);

    if (procdef->procoptions.contains(po_virtualmethod)) {
        // Self arrives in r0; its first word is the VMT.
        load_ref_to_reg(list, OS_32, OS_32, base_offset_reference(r0, 0), r12);
        if (procdef->extnumber == 0xFFFF) raise_internal_error(200006139);
        load_ref_to_reg(
            list, OS_32, OS_32,
            base_offset_reference(r12, procdef->_class->vmt_method_offset(procdef->extnumber)),
            r12);
        list.append(taicpu::create_op_reg_reg(A_MOV, r15, r12));
    } else {
        list.append(
            taicpu::create_op_sym(A_B, current_asmdata->ref_asm_symbol(procdef->mangled_name())));
    }

    list.append(tai_symbol_end::create_by_name(labelname));
}

// ---------------------------------------------------------------------------------------------
// Target hooks of the generic driver and parsers

void tcgarm::insert_literal_pools(TAsmList& code, TAsmList& literals) {
    arm_insert_literal_pools(code, literals);
}

void tcgarm::emit_exception_prologue() {
    arm_emit_eh_prolog();
}

TRegister tcgarm::register_by_name(std::string_view name) {
    return arm_register_by_std_name(name);
}

// ---------------------------------------------------------------------------------------------
// Block copies

namespace {

// Longest block copied without a loop, and the words held in registers at once.
constexpr int32_t inline_copy_limit = 52;
constexpr int32_t inline_copy_limit_small = 8;
constexpr int32_t copy_batch_registers = 11;

bool is_unaligned(const treference& ref) {
    return ref.alignment >= 1 && ref.alignment <= 3;
}

} // namespace

/// Copies through up to 11 word registers, then the rest by words, halfwords and a byte.
static void copy_block_batch(tcgarm& cg, TAsmList& list, const treference& source,
                             const treference& dest, int32_t len) {
    treference s = source;
    // A pc-relative source is addressed as it is; anything else through its address.
    if (!arm_is_pc(source.base)) {
        const TRegister a = cg.get_int_register(list, OS_32);
        cg.load_address_to_reg(list, source, a);
        s = base_offset_reference(a, 0);
    }
    std::array<TRegister, copy_batch_registers> batch{};
    int32_t batched = 0;
    int32_t left = len;
    while (left >= 4 && batched < copy_batch_registers) {
        const TRegister r = cg.get_int_register(list, OS_32);
        cg.load_ref_to_reg(list, OS_32, OS_32, s, r);
        batch[batched++] = r;
        s.offset += 4;
        left -= 4;
    }
    const TRegister b = cg.get_int_register(list, OS_32);
    cg.load_address_to_reg(list, dest, b);
    treference d = base_offset_reference(b, 0);
    for (int32_t i = 0; i < batched; ++i) {
        cg.store_reg_to_ref(list, OS_32, OS_32, batch[i], d);
        d.offset += 4;
    }
    while (left > 0) {
        const int32_t step = left < 2 ? 1 : left < 4 ? 2 : 4;
        const TCgSize size = step == 1 ? OS_8 : step == 2 ? OS_16 : OS_32;
        const TRegister r = cg.get_int_register(list, size);
        cg.load_ref_to_reg(list, size, size, s, r);
        cg.store_reg_to_ref(list, size, size, r, d);
        s.offset += step;
        d.offset += step;
        left -= step;
    }
}

/// Up to four bytes, one at a time; the second and later bytes reuse the references the first
/// transfer settled on.
static void copy_block_bytes(tcgarm& cg, TAsmList& list, const treference& source,
                             const treference& dest, int32_t len) {
    const TRegister t = cg.get_int_register(list, OS_32);
    treference u = cg.arm_load_with_postfix(list, OS_8, source, t);
    if (len == 1) {
        cg.store_reg_to_ref(list, OS_8, OS_8, t, dest);
        return;
    }
    const TRegister t2 = cg.get_int_register(list, OS_32);
    treference v = cg.arm_store_with_postfix(list, OS_8, t, dest);
    for (int32_t i = 1; i < len; ++i) {
        u.offset += 1;
        cg.load_ref_to_reg(list, OS_8, OS_8, u, t2);
        v.offset += 1;
        cg.store_reg_to_ref(list, OS_8, OS_8, t2, v);
    }
}

/// A counted loop moving one byte per iteration through post-indexed addresses.
static void copy_block_loop(tcgarm& cg, TAsmList& list, const treference& source,
                            const treference& dest, int32_t len) {
    const TRegister b = cg.get_int_register(list, OS_32);
    cg.load_address_to_reg(list, dest, b);
    treference d = base_offset_reference(b, 0);
    const TRegister a = cg.get_int_register(list, OS_32);
    cg.load_address_to_reg(list, source, a);
    treference s = base_offset_reference(a, 0);
    const TRegister c = cg.get_int_register(list, OS_32);
    TAsmLabel* loop = current_asmdata->new_jump_label();
    cg.load_const_to_reg(list, OS_32, len, c);
    cg.place_label(list, loop);
    s.address_mode = AM_POSTINDEXED;
    s.offset = 1;
    d.address_mode = AM_POSTINDEXED;
    d.offset = 1;
    const TRegister t = cg.get_int_register(list, OS_32);
    cg.load_ref_to_reg(list, OS_8, OS_8, s, t);
    list.append(taicpu::create_op_reg_reg_const(A_SUB, c, c, 1)->with_postfix(PF_S));
    cg.store_reg_to_ref(list, OS_8, OS_8, t, d);
    cg.jump_on_flags(list, F_NE, loop);
    // Self-moves after the loop keep the counter and both addresses live through all of it, so
    // the allocator cannot give their registers to t; it deletes these moves after colouring.
    for (TRegister r : {c, a, b})
        list.append(taicpu::create_op_reg_reg(A_MOV, r, r));
}

void tcgarm::arm_copy_block_core(TAsmList& list, const treference& source, const treference& dest,
                                 int32_t len, bool aligned) {
    tcgarm& cg = *this;
    if (len <= 0) return;
    const int32_t limit = current_settings.optimizer_switches.contains(cs_opt_size)
                              ? inline_copy_limit_small
                              : inline_copy_limit;
    if (aligned && len <= limit)
        copy_block_batch(cg, list, source, dest, len);
    else if (len <= 4)
        copy_block_bytes(cg, list, source, dest, len);
    else
        copy_block_loop(cg, list, source, dest, len);
}

void tcgarm::copy_block(TAsmList& list, const treference& src, const treference& dst, int32_t len) {
    arm_copy_block_core(list, src, dst, len, !(is_unaligned(src) || is_unaligned(dst)));
}

void tcgarm::copy_block_unaligned(TAsmList& list, const treference& src, const treference& dst,
                                  int32_t len) {
    arm_copy_block_core(list, src, dst, len, false);
}

// =============================================================================================
// 64-bit pairs: the carry forms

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
    const bool flags = arm_code_generator()->flag_setting(setflags);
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
    const bool flags = arm_code_generator()->flag_setting(setflags);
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
