// The ARM register allocators: spill slots beyond a load's reach through a help register, and
// the interference edges ARM encodings need (multiplies, write-back addressing).

#include "arm/rgcpu.h"

#include <algorithm>
#include <cstdlib>

#include "arm/aasmcpu.h"
#include "arm/cgcpu.h"
#include "arm/cpubase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/cgobj.h"
#include "codegen/procinfo.h"
#include "infra/verbose.h"

namespace kqc {

namespace {

/// An integer load or store offset reaches this far from its base.
constexpr int32_t spill_offset_reach = 4095;
/// LFM/SFM take a word offset of 8 bits and no index register.
constexpr int32_t fpa_spill_offset_reach = 1020;

constexpr TRegister stack_pointer = make_register(R_INTREGISTER, R_SUBNONE, 13);

TRegister routine_frame_pointer() {
    return current_procinfo != nullptr ? current_procinfo->frame_pointer : default_frame_pointer;
}

/// Whether a spill instruction of class `rt` reaches `offset` from its base directly.
bool spill_in_reach(TRegisterType rt, int32_t offset) {
    const int32_t reach = rt == R_FPUREGISTER ? fpa_spill_offset_reach : spill_offset_reach;
    return std::abs(int64_t{offset}) <= reach;
}

} // namespace

int32_t trgcpu::spill_temp_size(TSuperRegister n) {
    // The FPA store writes 12 bytes whatever the precision of the value.
    if (register_type == R_FPUREGISTER) return std::max(trgobj::spill_temp_size(n), 12);
    return trgobj::spill_temp_size(n);
}

void trgcpu::insert_spill_load(TAsmList& list, tai* pos, const treference& spilltemp, TRegister r) {
    if (spill_in_reach(register_type, spilltemp.offset))
        trgobj::insert_spill_load(list, pos, spilltemp, r);
    else
        insert_far_spill(list, pos, spilltemp, r, true);
}

void trgcpu::insert_spill_store(TAsmList& list, tai* pos, const treference& spilltemp,
                                TRegister r) {
    if (spill_in_reach(register_type, spilltemp.offset))
        trgobj::insert_spill_store(list, pos, spilltemp, r);
    else
        insert_far_spill(list, pos, spilltemp, r, false);
}

void trgcpu::insert_far_spill(TAsmList& list, tai* pos, const treference& spilltemp, TRegister r,
                              bool load) {
    if (spilltemp.index != 0) raise_internal_error(200401263);
    TAsmList help;
    const treference literal = arm_new_literal(tai_const::create_32bit(spilltemp.offset),
                                               make_register(R_INTREGISTER, R_SUBNONE, 15));
    const bool own_class = register_type == R_INTREGISTER;
    const TRegister h = own_class ? get_immediate_register(help, R_SUBNONE)
                                  : code_generator->get_int_register(help, OS_32);
    taicpu* ldr = taicpu::create_op_reg_ref(A_LDR, h, literal);
    help.append(ldr);
    treference ref;
    if (register_type == R_FPUREGISTER) {
        // LFM/SFM take no index register: the help register holds the whole address.
        help.append(taicpu::create_op_reg_reg_reg(A_ADD, h, routine_frame_pointer(), h));
        reset_reference_base(ref, h, 0);
    } else {
        reset_reference_base(ref, routine_frame_pointer(), 0);
        ref.index = h;
    }
    taicpu* ins = load ? arm_spill_load_instruction(ref, r) : arm_spill_store_instruction(r, ref);
    help.append(ins);
    // The uses are recorded here as well as through the code generator's hook, so the live
    // ranges are right even when no hook is installed.
    if (own_class) {
        add_reg_instruction(ldr, h);
        add_reg_instruction(ins, h);
    }
    add_reg_instruction(ins, r);
    if (!load && own_class) release_immediate_register(help, h);
    list.insert_list_after(pos, help);
}

void trgintcpu::add_operand_conflicts(tai* p) {
    if (p->typ != ait_instruction) return;
    const auto* instr = static_cast<const tai_cpu_abstract*>(p);
    const auto reg_of = [instr](int32_t i) -> TRegister {
        if (i >= instr->ops || instr->oper[i].typ != top_reg) return 0;
        const TRegister r = instr->oper[i].reg;
        return get_register_type(r) == R_INTREGISTER ? r : 0;
    };
    const auto edge = [this](TRegister a, TRegister b) {
        if (a != 0 && b != 0) add_edge(get_superregister(a), get_superregister(b));
    };
    switch (instr->opcode) {
    case A_MUL: edge(reg_of(0), reg_of(1)); break;
    case A_SMLAL:
    case A_SMULL:
    case A_UMLAL:
    case A_UMULL:
        edge(reg_of(0), reg_of(1));
        edge(reg_of(1), reg_of(2));
        edge(reg_of(0), reg_of(2));
        break;
    case A_LDR:
    case A_LDRB:
    case A_LDRH:
    case A_STR:
    case A_STRB:
    case A_STRH: {
        if (instr->ops < 2 || instr->oper[1].typ != top_ref) return;
        const treference& ref = *instr->oper[1].ref;
        if (ref.address_mode != AM_PREINDEXED && ref.address_mode != AM_POSTINDEXED) return;
        if (ref.base == 0 || get_register_type(ref.base) != R_INTREGISTER) return;
        const TRegister fp = routine_frame_pointer();
        edge(ref.base, fp);
        if (get_superregister(fp) != get_superregister(stack_pointer))
            edge(ref.base, stack_pointer);
        break;
    }
    default: break;
    }
}

} // namespace kqc
