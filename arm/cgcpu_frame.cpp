// The ARM code generator's routine frames (APCS entry and exit, the FPA save area), the bodies of
// interface-method wrappers, and block copies of compile-time lengths.
#include <cstdint>
#include <vector>

#include "arm/aasmcpu.h"
#include "arm/cgcpu.h"
#include "arm/cpupi.h"
#include "asmout/aasmdata.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/rgobj.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

constexpr TRegister r0 = make_register(R_INTREGISTER, R_SUBNONE, 0);
constexpr TRegister r11 = make_register(R_INTREGISTER, R_SUBNONE, 11);
constexpr TRegister r12 = make_register(R_INTREGISTER, R_SUBNONE, 12);
constexpr TRegister r13 = make_register(R_INTREGISTER, R_SUBNONE, 13);
constexpr TRegister r14 = make_register(R_INTREGISTER, R_SUBNONE, 14);
constexpr TRegister r15 = make_register(R_INTREGISTER, R_SUBNONE, 15);

// SFM/LFM reach 1020 bytes below their base (save offsets are word multiples, so nothing
// between -1020 and -1023 occurs); a save area further down is addressed through r12.
constexpr int32_t fpa_direct_lowest_offset = -1022;

bool is_shifter_immediate(int32_t value) {
    uint32_t rotation = 0;
    return is_shifter_constant(static_cast<uint32_t>(value), rotation);
}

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
        if (is_shifter_immediate(size)) {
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
            if (is_shifter_immediate(framesize)) {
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
    std::vector<TRegister> batch;
    int32_t left = len;
    while (left >= 4 && static_cast<int32_t>(batch.size()) < copy_batch_registers) {
        const TRegister r = cg.get_int_register(list, OS_32);
        cg.load_ref_to_reg(list, OS_32, OS_32, s, r);
        batch.push_back(r);
        s.offset += 4;
        left -= 4;
    }
    const TRegister b = cg.get_int_register(list, OS_32);
    cg.load_address_to_reg(list, dest, b);
    treference d = base_offset_reference(b, 0);
    for (TRegister r : batch) {
        cg.store_reg_to_ref(list, OS_32, OS_32, r, d);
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

} // namespace kqc
