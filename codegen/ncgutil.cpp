// Location helpers of the node code generators.
#include "codegen/ncgutil.h"

#include "asmout/aasmdata.h"
#include "codegen/cg64f32.h"
#include "codegen/cgobj.h"
#include "codegen/ncgflw.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/nbas.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symbase.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The first imaginary number of each register class: CPU registers lie below it.
uint32_t first_imaginary(TRegisterType rt) {
    // Numbers below the returned limit are real machine registers: an integer register numbered 5
    // counts as one, number 16 does not. For the classes that give 0 no number lies below the
    // limit, so release_location never deallocates a register of those classes.
    switch (rt) {
    case R_INTREGISTER:
        return 16;
    case R_FPUREGISTER:
        return 8;
    case R_MMREGISTER:
        return 32;
    case R_INVALIDREGISTER:
    case R_MMXREGISTER:
    case R_ADDRESSREGISTER:
    case R_SPECIALREGISTER:
        break;
    }
    return 0;
}

/// The jump form of a boolean into `reg`: 1 at the true label, 0 at the false label.
void load_jump_value(TAsmList& list, TCgSize size, TRegister reg) {
    // The jumps to the routine's true and false labels must already have been emitted, since both
    // labels are placed here and the value is made at the place each one lands. The true path has
    // to jump over the load of 0, or it would fall into it and every result would be 0.
    TAsmLabel* done = current_asmdata->new_jump_label();
    code_generator->place_label(list, current_procinfo->true_label);
    code_generator->load_const_to_reg(list, size, 1, reg);
    code_generator->jump_to_label(list, done);
    code_generator->place_label(list, current_procinfo->false_label);
    code_generator->load_const_to_reg(list, size, 0, reg);
    code_generator->place_label(list, done);
}

/// Loads a value of any non-64-bit kind into `reg` of `size`.
void load_value_to_reg(TAsmList& list, tlocation& l, TCgSize size, TRegister reg) {
    // Flags and jumps hold no stored value, so a 0 or 1 has to be made from them before it can sit
    // in a register; every other kind goes through the plain load.
    if (l.loc == LOC_FLAGS)
        code_generator->flags_to_reg(list, size, l.flags, reg);
    else if (l.loc == LOC_JUMP)
        load_jump_value(list, size, reg);
    else
        code_generator->load_loc_to_reg(list, size, l, reg);
}

bool is_memory_kind(TCGLoc loc) {
    return is_reference_loc(loc) || is_subset_reference_loc(loc);
}

/// Adds the registers of a register-variable location to `sets`.
void add_location_registers(tregistersets& sets, const tlocation& l) {
    // Only the locations owned by register variables count. A plain LOC_REGISTER holds an
    // intermediate result and is passed over, as are values in memory.
    if (l.loc == LOC_CREGISTER) {
        sets.int_registers.add_if_absent(get_superregister(l.register64.low));
        // A 64-bit variable occupies two 32-bit registers, and both halves must be in the set or
        // the high one would be missed.
        if (is_64bit_size(l.size))
            sets.int_registers.add_if_absent(get_superregister(l.register64.high));
    } else if (l.loc == LOC_CFPUREGISTER) {
        sets.fpu_registers.add_if_absent(get_superregister(l.register_()));
    } else if (l.loc == LOC_CMMREGISTER) {
        sets.mm_registers.add_if_absent(get_superregister(l.register_()));
    }
}

foreachnoderesult collect_node_registers(tnode*& node, void* arg) {
    // The caller passes its tregistersets through the untyped argument. The visitor answers
    // fen_true for each node rather than one of the norecurse results, so the walk goes on into
    // the children.
    auto& sets = *static_cast<tregistersets*>(arg);
    if (node->nodetype == loadn) {
        auto* load = static_cast<tloadnode*>(node);
        if (load->symbol != nullptr &&
            (load->symbol->typ == staticvarsym || load->symbol->typ == localvarsym ||
             load->symbol->typ == paravarsym))
            add_location_registers(sets,
                                   static_cast<tabstractnormalvarsym*>(load->symbol)->localloc);
    } else if (node->nodetype == vecn) {
        // A range-checked index into an open array reads the array's hidden high parameter.
        auto* vec = static_cast<tvecnode*>(node);
        const tproccalloption cc = current_procinfo->procdef->proccalloption;
        // The node tree shows only the array and the index, so the register of the high parameter
        // would be missed if it were not added here. With range checking off, or in a cdecl or
        // cppdecl routine, nothing is added.
        if (current_settings.local_switches.contains(cs_check_range) && vec->left != nullptr &&
            (is_open_array_type(vec->left->resultdef) ||
             is_array_of_const_type(vec->left->resultdef)) &&
            cc != pocall_cdecl && cc != pocall_cppdecl && vec->left->nodetype == loadn) {
            tsym* high = find_high_param_symbol(static_cast<tloadnode*>(vec->left)->symbol);
            if (high != nullptr)
                add_location_registers(sets, static_cast<tabstractnormalvarsym*>(high)->localloc);
        }
    } else if (node->nodetype == temprefn) {
        auto* ref = static_cast<ttemprefnode*>(node);
        // The location of a temp means something only while the temp is valid, so an invalid one
        // is skipped.
        if (ref->tempinfo && ref->tempinfo->valid)
            add_location_registers(sets, ref->tempinfo->location);
    }
    return fen_true;
}

} // namespace

// On return `l` is a LOC_REGISTER of size `dst`, or stays a LOC_CREGISTER when `maybeconst` allows
// it and the register already fits. A caller that means to modify the register must pass false, or
// it would change the variable living there. There are three paths: 64 bits to 64 bits, a narrower
// value widened to a pair, and a target of at most 32 bits.
void force_location_into_register(TAsmList& list, tlocation& l, TCgSize dst, bool maybeconst) {
    if (dst == OS_NO) raise_internal_error(200309144);
    // `l` is rewritten on the way, and its offset may even be moved, so the original is kept for
    // freeing its temporary at the end.
    const tlocation entry = l;
    if (is_64bit_size(dst)) {
        if (is_64bit_size(l.size)) {
            tregister64 pair;
            const bool keep = l.loc == LOC_CREGISTER && maybeconst;
            if (keep) {
                pair = l.register64;
            } else {
                pair.low = code_generator->get_int_register(list, OS_32);
                pair.high = code_generator->get_int_register(list, OS_32);
                // The load must come before reset_location, because `l` is still the source of the
                // value.
                code_generator_64->load_loc_to_reg64(list, l, pair);
            }
            reset_location(l, keep ? LOC_CREGISTER : LOC_REGISTER, dst);
            l.register64 = pair;
        } else {
            TRegister low;
            if (l.loc == LOC_REGISTER) {
                low = code_generator->resize_register(list, l.register_(), OS_32);
                code_generator->move_reg_to_reg(list, OS_32, OS_32, low, low);
            } else {
                low = code_generator->get_int_register(list, OS_32);
                load_value_to_reg(list, l, OS_32, low);
            }
            const TRegister high = code_generator->get_int_register(list, OS_32);
            // The old size decides between sign and zero extension, and reset_location overwrites
            // it below.
            const TCgSize from = l.size;
            // A signed source fills the high half with copies of the sign bit. For -2 the low half
            // is 0xFFFFFFFE and the arithmetic shift by 31 gives 0xFFFFFFFF, so the pair is still
            // -2; for 7 it gives 0. The sign of a constant is known now, so its high half is
            // loaded directly without a shift.
            if (from == OS_S8 || from == OS_S16 || from == OS_S32) {
                if (l.loc == LOC_CONSTANT)
                    code_generator->load_const_to_reg(list, OS_32, l.value() < 0 ? -1 : 0, high);
                else
                    code_generator->op_const_reg_reg(list, OP_SAR, OS_32, 31, low, high);
            } else {
                // An unsigned source gets a zero high half: 0xFFFFFFFF stays 4294967295 instead of
                // turning into -1.
                code_generator->load_const_to_reg(list, OS_32, 0, high);
            }
            reset_location(l, LOC_REGISTER, dst);
            l.register64.low = low;
            l.register64.high = high;
        }
    } else {
        // A variable's register is kept only when no conversion is needed. With equal sizes that
        // is plain; between signed and unsigned it holds for 4 bytes, where the value fills the
        // whole register. An OS_S32 variable can thus serve as OS_32, while an OS_S8 one wanted as
        // OS_8 is loaded into a new register.
        const bool keep = l.loc == LOC_CREGISTER && maybeconst &&
                          cgsize_bytes[l.size] == cgsize_bytes[dst] &&
                          (l.size == dst || cgsize_bytes[l.size] == 4);
        TRegister reg = keep ? l.register_() : code_generator->get_int_register(list, dst);
        if (!keep) {
            // Narrowing adapts the source first. Flags and jumps are left out because they have no
            // operand whose width could be cut.
            if (l.loc != LOC_FLAGS && l.loc != LOC_JUMP && cgsize_bytes[dst] < cgsize_bytes[l.size]) {
                if (is_int_register_loc(l.loc)) {
                    l.register_() = code_generator->resize_register(list, l.register_(), dst);
                } else if (is_memory_kind(l.loc) && target_info.endian == endian_big) {
                    // The low-order bytes of a big-endian value lie at its end.
                    const int32_t skip = cgsize_bytes[l.size] - cgsize_bytes[dst];
                    // A 4-byte value at offset 8 narrowed to 1 byte is read at offset 11, where
                    // its lowest byte lies.
                    if (is_reference_loc(l.loc))
                        l.reference.offset += skip;
                    else
                        l.subset_reference.ref.offset += skip;
                }
                // Only the destination's bytes are read from memory: a wider load would bring
                // in the neighbours' bits.
                if (is_reference_loc(l.loc)) l.size = dst;
            }
            load_value_to_reg(list, l, dst, reg);
        }
        reset_location(l, keep ? LOC_CREGISTER : LOC_REGISTER, dst);
        l.register_() = reg;
    }
    // The temporary is freed only now, after its value has been read; freed earlier, it could be
    // handed out again while still needed. The saved copy is used because `l` names a register by
    // this point.
    if (entry.loc == LOC_REFERENCE) location_free_temp(list, entry);
}

// Afterwards `l` is a LOC_FPUREGISTER, or an unchanged LOC_CFPUREGISTER when `maybeconst` allows
// it. A variable's register is otherwise copied, so the caller may overwrite the result.
void force_location_into_fpu_register(TAsmList& list, tlocation& l, bool maybeconst) {
    if (l.loc == LOC_FPUREGISTER || (l.loc == LOC_CFPUREGISTER && maybeconst)) return;
    // A value in an mm register travels through memory: it is stored in a temporary and `l` is
    // pointed at it, after which the ordinary load below applies. The location_free_temp that
    // follows the load then releases this temporary as well.
    if (is_mm_register_loc(l.loc)) {
        treference ref;
        temp_generator->get_temp(list, cgsize_bytes[l.size], tt_normal, ref);
        code_generator->store_mm_reg_to_ref(list, l.size, l.size, l.register_(), ref,
                                            empty_mm_shuffle);
        const TCgSize size = l.size;
        reset_location(l, LOC_REFERENCE, size);
        l.reference = ref;
    }
    const TRegister reg = code_generator->get_fpu_register(list, l.size);
    code_generator->load_loc_to_fpu_reg(list, l, reg);
    location_free_temp(list, l);
    const TCgSize size = l.size;
    reset_location(l, LOC_FPUREGISTER, size);
    l.register_() = reg;
}

// The counterpart of force_location_into_fpu_register: here the values in FPU registers take the
// detour through a temporary, and `maybeconst` lets a LOC_CMMREGISTER stay where it is.
void force_location_into_mm_register(TAsmList& list, tlocation& l, bool maybeconst) {
    if (l.loc == LOC_MMREGISTER || (l.loc == LOC_CMMREGISTER && maybeconst)) return;
    if (is_fpu_register_loc(l.loc)) {
        treference ref;
        temp_generator->get_temp(list, cgsize_bytes[l.size], tt_normal, ref);
        code_generator->store_fpu_reg_to_ref(list, l.size, l.register_(), ref);
        const TCgSize size = l.size;
        reset_location(l, LOC_REFERENCE, size);
        l.reference = ref;
    }
    const TRegister reg = code_generator->get_mm_register(list, l.size);
    code_generator->load_mm_loc_to_reg(list, l.size, l, reg, empty_mm_shuffle);
    location_free_temp(list, l);
    const TCgSize size = l.size;
    reset_location(l, LOC_MMREGISTER, size);
    l.register_() = reg;
}

// Afterwards `l` is a reference. When a temporary was needed it stays allocated, and `l` is the
// only record of it, so whoever uses `l` next has to free it.
void force_location_into_memory(TAsmList& list, tlocation& l) {
    treference ref;
    const TCgSize size = l.size;
    switch (l.loc) {
    case LOC_CONSTANT:
    case LOC_REGISTER:
    case LOC_CREGISTER:
        temp_generator->get_temp(list, cgsize_bytes[size], tt_normal, ref);
        // A 64-bit integer is a pair of registers or a wide constant, and both halves have to be
        // stored.
        if (is_64bit_size(size))
            code_generator_64->store_loc64_to_ref(list, l, ref);
        else
            code_generator->store_loc_to_ref(list, size, l, ref);
        break;
    case LOC_REFERENCE:
    // A value already in memory returns before the reset below, so it keeps its own reference and
    // a LOC_CREFERENCE stays one.
    case LOC_CREFERENCE:
        return;
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
        temp_generator->get_temp(list, cgsize_bytes[size], tt_normal, ref);
        code_generator->store_fpu_reg_to_ref(list, size, l.register_(), ref);
        break;
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
        temp_generator->get_temp(list, cgsize_bytes[size], tt_normal, ref);
        code_generator->store_mm_reg_to_ref(list, size, size, l.register_(), ref, empty_mm_shuffle);
        break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
        temp_generator->get_temp(list, cgsize_bytes[size], tt_normal, ref);
        code_generator->store_loc_to_ref(list, size, l, ref);
        break;
    case LOC_INVALID:
    case LOC_VOID:
    case LOC_JUMP:
    // Flags and jumps have no value to store. They must go through force_location_into_register
    // first, which turns them into 0 or 1.
    case LOC_FLAGS:
    case LOC_MMXREGISTER:
    case LOC_CMMXREGISTER:
        raise_internal_error(200203219);
    }
    reset_location(l, LOC_REFERENCE, size);
    l.reference = ref;
}

// With `holds_address` false, `ref` denotes the place where `l` itself lies. With it true, `l`
// contains a pointer, and `ref` denotes what that pointer points to, at offset 0.
void location_to_reference(TAsmList& list, const tlocation& l, treference& ref,
                           bool holds_address) {
    if (is_reference_loc(l.loc)) {
        if (!holds_address) {
            ref = l.reference;
            return;
        }
        // The pointer is itself in memory, so it is fetched into a register that becomes the base.
        const TRegister reg = code_generator->get_address_register(list);
        code_generator->load_ref_to_reg(list, OS_32, OS_32, l.reference, reg);
        reset_reference_base(ref, reg, 0);
        return;
    }
    if (is_int_register_loc(l.loc)) {
        // A register has no address of its own, so it can only serve as a base when its content is
        // the address.
        if (!holds_address) raise_internal_error(200410231);
        reset_reference_base(ref, l.register_(), 0);
        return;
    }
    raise_internal_error(200309181);
}

namespace {

/// A 64-bit boolean is true when either half is non-zero.
void jump_if_64bit_nonzero(TAsmList& list, const tlocation& l, TAsmLabel* label) {
    // The halves are copied into new registers because the OR below overwrites one of them, and
    // the value in `l` must survive.
    const TRegister low = code_generator->get_int_register(list, OS_32);
    const TRegister high = code_generator->get_int_register(list, OS_32);
    code_generator_64->load_low_half_from_loc(list, l, low);
    code_generator_64->load_high_half_from_loc(list, l, high);
    // `low` receives the result, so one comparison is enough: with low 0 and high 1 it becomes 1
    // and the jump is taken.
    code_generator->op_reg_reg(list, OP_OR, OS_32, high, low);
    code_generator->compare_const_reg_and_jump(list, OS_32, OC_NE, 0, low, label);
}

} // namespace

// Turns a boolean node whose code has already been generated into control flow. The code emitted
// here leaves by a jump to the routine's true or false label and does not fall through; placing
// the two labels is left to the caller, for example through load_jump_value.
void emit_boolean_jumps(TAsmList& list, tnode* node) {
    if (node->flags.contains(nf_error)) return;
    // The position is switched to the node while its jumps are emitted, and both normal exits put
    // the old one back.
    const tfileposinfo saved_pos = current_filepos;
    current_filepos = node->fileinfo;
    if (!is_boolean_type(node->resultdef)) raise_internal_error(200112305);
    TAsmLabel* true_label = current_procinfo->true_label;
    TAsmLabel* false_label = current_procinfo->false_label;
    // A constant is settled now with one unconditional jump; its location is not looked at.
    if (node->nodetype == ordconstn) {
        code_generator->jump_to_label(
            list, static_cast<tordconstnode*>(node)->value != 0 ? true_label : false_label);
        current_filepos = saved_pos;
        return;
    }
    const TCgSize size = type_to_cgsize(node->resultdef);
    switch (node->location.loc) {
    case LOC_JUMP:
        // The node's own code has already jumped to the two labels, so nothing is left to emit.
        break;
    case LOC_FLAGS:
        code_generator->jump_on_flags(list, node->location.flags, true_label);
        // The conditional jump covers only the true case, so the path that falls through needs its
        // own jump.
        code_generator->jump_to_label(list, false_label);
        break;
    case LOC_CREFERENCE:
    case LOC_REFERENCE:
    case LOC_REGISTER:
    case LOC_CREGISTER:
        if (size == OS_64 || size == OS_S64)
            jump_if_64bit_nonzero(list, node->location, true_label);
        else
            code_generator->compare_const_loc_and_jump(list, size, OC_NE, 0, node->location,
                                                       true_label);
        code_generator->jump_to_label(list, false_label);
        break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF: {
        // A bit field cannot be compared in place, as neighbouring bits share its storage. It is
        // extracted into a full register first.
        const TRegister reg = code_generator->get_int_register(list, OS_32);
        code_generator->load_loc_to_reg(list, OS_32, node->location, reg);
        code_generator->compare_const_reg_and_jump(list, OS_32, OC_NE, 0, reg, true_label);
        code_generator->jump_to_label(list, false_label);
        break;
    }
    case LOC_INVALID:
    case LOC_VOID:
    case LOC_CONSTANT:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
    case LOC_MMXREGISTER:
    case LOC_CMMXREGISTER:
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
        append_tree_log(node);
        raise_internal_error(200308241);
    }
    current_filepos = saved_pos;
}

void release_location(TAsmList& list, const tlocation& l) {
    switch (l.loc) {
    case LOC_VOID:
        return;
    case LOC_CREFERENCE:
    case LOC_REFERENCE:
        // Without fixed stack parameters a memory location is left as it is, and its temporary
        // stays allocated.
        if (fixed_stack_parameters) location_free_temp(list, l);
        return;
    case LOC_REGISTER:
    case LOC_CREGISTER:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER: {
        // Both halves of a pair end their live range here, not just the low one.
        const bool pair = is_int_register_loc(l.loc) && is_64bit_size(l.size);
        // For anything but a pair the second entry is 0 and is skipped, so a leftover in the high
        // half is not taken for a register.
        for (const TRegister reg : {l.register64.low, pair ? l.register64.high : TRegister{0}}) {
            if (reg == 0) continue;
            const TRegisterType rt = get_register_type(reg);
            // Only real CPU registers are deallocated explicitly; imaginary ones are passed over.
            if (get_superregister(reg) < first_imaginary(rt))
                code_generator->dealloc_cpu_register(list, reg);
        }
        return;
    }
    case LOC_INVALID:
    // Constants, flags, jumps and bit fields end in the internal error, so callers may pass only
    // locations in memory, in the registers above or LOC_VOID.
    case LOC_CONSTANT:
    case LOC_JUMP:
    case LOC_FLAGS:
    case LOC_MMXREGISTER:
    case LOC_CMMXREGISTER:
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
        break;
    }
    raise_internal_error(2004110211);
}

// Moves the operand that needs more registers to the left. Working it out first leaves just its
// result occupied while the cheaper operand is computed, which lowers the peak demand.
void swap_binary_operands(tbinarynode* node) {
    if ((node->nodetype == orn || node->nodetype == andn) &&
        is_boolean_type(node->left->resultdef)) {
        // Short-circuit evaluation fixes the order.
        if (node->flags.contains(nf_swaped)) raise_internal_error(234234);
        return;
    }
    const tnode* left = node->left;
    const tnode* right = node->right;
    bool swap;
    // FPU needs are compared first when the result is expected in an FPU register. Integer needs
    // decide when neither side uses the FPU or the result goes elsewhere: 1 on the left and 3 on
    // the right swap, equal counts stay. An FPU result whose left side needs at least as many FPU
    // registers keeps its order, whatever the integer counts.
    if (node->expectloc == LOC_FPUREGISTER && right->registers_fpu > left->registers_fpu)
        swap = true;
    else
        swap = (left->registers_fpu == 0 && right->registers_fpu == 0) ||
                       node->expectloc != LOC_FPUREGISTER
                   ? left->registers_int < right->registers_int
                   : false;
    if (swap) node->swap_left_right();
}

bool cpu_hook_false(TAsmList&, int32_t, const tlocation&) {
    return false;
}

// Registers are added to what `sets` already holds and nothing is cleared, so several trees can be
// gathered into the same sets.
void collect_tree_registers(tnode* tree, tregistersets& sets) {
    foreach_node_static(tree, collect_node_registers, &sets);
}

void allocate_register_sets(TAsmList& list, const tregistersets& sets) {
    const std::pair<const Tsuperregisterworklist*, TRegisterType> classes[] = {
        {&sets.int_registers, R_INTREGISTER},
        {&sets.fpu_registers, R_FPUREGISTER},
        {&sets.mm_registers, R_MMREGISTER},
    };
    // The sets hold bare register numbers, so the class comes from the table and each register is
    // rebuilt without a subregister. Each number gets one sync, as duplicates were dropped on
    // collection.
    for (const auto& [numbers, rt] : classes)
        for (uint32_t i = 0; i < numbers->length; ++i)
            code_generator->emit_register_sync(
                list, make_register(rt, R_SUBNONE, numbers->get(i)));
}

namespace {

/// The registers a result variable moves from and to, and the symbol holding the routine's
/// result (nil when none).
struct tregister_renaming {
    tregister64 old_regs;
    tregister64 new_regs;
    // While this is false the high halves are neither compared nor written.
    bool is_64bit = false;
    tsym* result_sym = nullptr;
};

/// Gives a register location that holds the old registers the new ones; false when it holds
/// others.
bool rename_location(tlocation& l, const tregister_renaming& r) {
    if (l.loc != LOC_CREGISTER && l.loc != LOC_CFPUREGISTER && l.loc != LOC_CMMXREGISTER &&
        l.loc != LOC_CMMREGISTER)
        return false;
    if (l.register64.low != r.old_regs.low) return false;
    // A pair must match in both halves; one that shares only the low register is a different
    // location and stays untouched.
    if (r.is_64bit && l.register64.high != r.old_regs.high) return false;
    l.register64.low = r.new_regs.low;
    if (r.is_64bit) l.register64.high = r.new_regs.high;
    return true;
}

// The search does not go below these kinds: in x + y the loads of x and y are not reached, so
// neither variable is moved to a new register.
constexpr tnodetypeset unsearched_kinds{
    addn,   muln,  subn,  divn,   ltn,   lten,  gtn,    gten,    equaln, unequaln,
    inn,    orn,   xorn,  shrn,   shln,  slashn, andn,  derefn,  addrn,  calln,
    notn,   inlinen, casen, isn,  asn};

foreachnoderesult replace_node_register(tnode*& node, void* arg) {
    const auto& r = *static_cast<const tregister_renaming*>(arg);
    // Their operands are consumed, not stored into.
    if (unsearched_kinds.contains(node->nodetype)) return fen_norecurse_false;
    if (node->nodetype == loadn) {
        auto* load = static_cast<tloadnode*>(node);
        // Only a plain load of a variable is considered; one with a subtree of its own is left
        // alone.
        if (load->left != nullptr || load->symbol == nullptr) return fen_false;
        const tsymtyp typ = load->symbol->typ;
        if (typ != staticvarsym && typ != localvarsym && typ != paravarsym) return fen_false;
        auto* var = static_cast<tabstractnormalvarsym*>(load->symbol);
        if (var->varoptions.contains(vo_is_dll_var) || var->varoptions.contains(vo_is_thread_var))
            return fen_false;
        // After an exit the result variable's register carries the result out.
        if (flow_control.contains(fc_exit) &&
            (var == r.result_sym || var->varoptions.contains(vo_is_funcret)))
            return fen_false;
        // The variable's own location is changed, so code generated for it from here on uses the
        // new register. The true result ends the descent and tells renew_result_register that a
        // holder was found.
        return rename_location(var->localloc, r) ? fen_norecurse_true : fen_false;
    }
    if (node->nodetype == temprefn) {
        auto* ref = static_cast<ttemprefnode*>(node);
        if (ref->tempinfo && ref->tempinfo->valid && rename_location(ref->tempinfo->location, r))
            return fen_norecurse_true;
    }
    return fen_false;
}

} // namespace

// Moves the register variable behind `node` to a fresh register, so that the new value starts its
// own live range. The symbol or temp that owns the register is changed along with the node, since
// later loads take their register from there. Nothing happens to locations other than register
// variables.
void renew_result_register(TAsmList& list, tnode*& node, bool reload) {
    tlocation& l = node->location;
    if (l.loc != LOC_CREGISTER && l.loc != LOC_CFPUREGISTER && l.loc != LOC_CMMXREGISTER &&
        l.loc != LOC_CMMREGISTER)
        return;
    // Where paths can meet, a variable must be in the same register on each of them. If one branch
    // moved it to a new register, code after the join would read that register even when the other
    // branch had run and filled the old one.
    if (flow_control.contains(fc_inflowcontrol) || flow_control.contains(fc_gotolabel)) return;
    tregister_renaming r;
    r.old_regs = l.register64;
    // No replacement is allocated for MMX registers, so such a variable keeps its register.
    if (l.loc == LOC_CMMXREGISTER) return;
    if (l.loc == LOC_CREGISTER && is_64bit_size(l.size)) {
        r.is_64bit = true;
        r.new_regs.low = code_generator->get_int_register(list, OS_32);
        r.new_regs.high = code_generator->get_int_register(list, OS_32);
    } else if (l.loc == LOC_CREGISTER) {
        r.new_regs.low = code_generator->get_int_register(list, l.size);
    } else if (l.loc == LOC_CFPUREGISTER) {
        r.new_regs.low = code_generator->get_fpu_register(list, l.size);
    } else {
        r.new_regs.low = code_generator->get_mm_register(list, l.size);
    }
    tprocdef* pd = current_procinfo->procdef;
    // The symbol that carries the routine's result is noted so that replace_node_register can
    // leave it alone once an exit has occurred. In a constructor that is `self`. A routine without
    // a result, or one whose symbol is not referenced, leaves result_sym nil.
    if (pd->funcretloc[calleeside].loc != LOC_VOID) {
        tsym* result = pd->proctypeoption == potype_constructor && pd->parast != nullptr
                           ? dynamic_cast<tsym*>(pd->parast->find("self"))
                           : pd->funcretsym;
        if (result != nullptr && result->refs > 0) r.result_sym = result;
    }
    // When no owner was renamed, the node must keep the old register too, or it would disagree
    // with the variable. The registers allocated above then go unused.
    if (!foreach_node_static(node, replace_node_register, &r)) return;
    // Without `reload` the new register starts with no defined value, which suits only a caller
    // about to overwrite the whole variable. With it, the old content is copied across first.
    if (reload) {
        if (l.loc == LOC_CREGISTER && r.is_64bit)
            code_generator_64->move_reg64_to_reg64(list, r.old_regs, r.new_regs);
        else if (l.loc == LOC_CREGISTER)
            code_generator->move_reg_to_reg(list, l.size, l.size, r.old_regs.low, r.new_regs.low);
        else if (l.loc == LOC_CFPUREGISTER)
            code_generator->move_fpu_reg_to_reg(list, l.size, r.old_regs.low, r.new_regs.low);
        else if (l.loc == LOC_CMMREGISTER)
            code_generator->move_mm_reg_to_reg(list, l.size, l.size, r.old_regs.low,
                                               r.new_regs.low, nullptr);
        else
            raise_internal_error(2006090920);
    }
    // The node carries its own copy of the location, which the walk over symbols and temps did not
    // touch.
    l.register64.low = r.new_regs.low;
    if (r.is_64bit) l.register64.high = r.new_regs.high;
}

// Builds a reference to the VMT field of the instance, then loads the table pointer from it into a
// new register returned in `vmtreg`. The ways of finding the instance differ by type and by where
// self is.
void load_vmt_into_register(TAsmList& list, tobjectdef* objdef, const tlocation& selfloc,
                            TRegister& vmtreg) {
    treference ref;
    // For an odt_object, `selfloc` is the object itself, so its address is taken and it must be in
    // memory. In the other branches `selfloc` holds a pointer to the instance, which is loaded, or
    // used directly when it is already in a plain register.
    if (objdef->objecttype == odt_object) {
        if (!is_reference_loc(selfloc.loc)) raise_internal_error(200305056);
        const TRegister reg = code_generator->get_address_register(list);
        code_generator->load_address_to_reg(list, selfloc.reference, reg);
        reset_reference_base(ref, reg, objdef->vmt_offset);
    } else if (is_reference_loc(selfloc.loc) || selfloc.loc == LOC_CREGISTER) {
        const TRegister reg = code_generator->get_address_register(list);
        code_generator->load_loc_to_reg(list, OS_32, selfloc, reg);
        reset_reference_base(ref, reg, objdef->vmt_offset);
    } else if (selfloc.loc == LOC_REGISTER) {
        reset_reference_base(ref, selfloc.register_(), objdef->vmt_offset);
    } else {
        raise_internal_error(200305057);
    }
    vmtreg = code_generator->get_address_register(list);
    // This receives the instance pointer ahead of the next instruction, which reads memory through
    // it.
    code_generator->call_error_handler(list, ref.base);
    code_generator->load_ref_to_reg(list, OS_32, OS_32, ref, vmtreg);
    // The loaded table pointer is passed to check_object except for interfaces and C++ classes.
    if (!is_interface_type(objdef) && !is_cppclass_type(objdef))
        code_generator->check_object(list, vmtreg, objdef);
}

} // namespace kqc
