// The generic code generator: register requests through the routine's allocators, the
// operations expressed through other operations, location dispatchers, bit-field sequences and
// the run-time helper calls.
#include "codegen/cgobj.h"

#include <limits>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/cg64f32.h"
#include "codegen/parabase.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "codegen/rgobj.h"
#include "codegen/tgobj.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

// Turns generic code-generation requests into instructions on an assembler list, building the
// larger sequences from a few primitives (moves, loads, stores, register operations, compares,
// calls) that raise an abstract error here and must come from a target's class. Registers are
// requested from one allocator per register class, which exist between init_register_allocators
// and done_register_allocators. The dispatchers near the end look at a location's kind and hand
// over to the matching register, memory or bit-field method. Helper calls reserve the parameter
// registers, fill them, release them and then call. Saving and restoring callee-saved registers
// must see the same used-register set.
std::unique_ptr<tcg> code_generator;

namespace {

/// The memory a parameter piece names: only its base register and offset.
treference para_memory(const TCGParaLocation& piece) {
    treference ref;
    reset_reference_base(ref, piece.reference.base, piece.reference.offset);
    return ref;
}

// Returns a changed copy, so the caller's reference still names the first word. The bit-field code
// uses it to reach the second word: with a 16-bit word the delta is 16 / 8 = 2.
treference with_offset(const treference& ref, int32_t delta) {
    treference r = ref;
    r.offset += delta;
    return r;
}

// ARM registers have no sub-register views.
TSubRegister cpu_subregister(TCgSize /*size*/) {
    return R_SUBNONE;
}

/// The integer register that holds a function result (r0).
constexpr TRegister function_result_register = make_register(R_INTREGISTER, R_SUBNONE, 0);

/// The callee-saved registers of the standard-register list, r4 to r10.
constexpr uint32_t first_standard_register = 4;
constexpr uint32_t last_standard_register = 10;

// ---- Bit masks ----------------------------------------------------------------------------------

/// The low `len` bits set; all ones for 32.
int32_t low_bits(uint32_t len) {
    return static_cast<int32_t>(len >= 32 ? 0xFFFFFFFFu : (1u << len) - 1u);
}
// Ones exactly where the field lies: start 4 and length 3 give 7 shl 4 = 0x70. It is the
// complement of hole_mask for the same field.
int32_t field_mask(uint32_t start, uint32_t len) {
    // A field of 32 bits fills the register and can only start at bit 0, so the start is not used.
    if (len >= 32) return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(low_bits(len)) << start);
}
// Ones everywhere except in the field, for clearing it while keeping its neighbours: start 4 and
// length 3 give 0xFFFFFF8F.
int32_t hole_mask(uint32_t start, uint32_t len) {
    // Done in 64 bits so that no shift count reaches the width of the type. A field that ends at
    // or beyond bit 32 has no neighbours above it, so only the bits below start stay set; start 0
    // with length 32 gives 0.
    uint64_t m = (uint64_t{1} << start) - 1u;
    if (start + len < 32) m |= ~((uint64_t{1} << (start + len)) - 1u);
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

/// A field that holds a whole value of a signed size (a type with negative values is packed in
/// all the bits of its size) has its sign in its top bit: the field's value in the low
/// `bitlength` bits of `reg` (zero above) is sign-extended over the whole register. A narrower
/// field holds a type without negative values and stays zero-extended. Whether it was extended.
bool extend_signed_field(tcg& cg, TAsmList& list, TCgSize subsetsize, int32_t bitlength,
                         TRegister reg) {
    // A signed 32-bit field is left out because it already fills the register, sign bit included.
    const bool is_signed = subsetsize == OS_S8 || subsetsize == OS_S16;
    if (!is_signed || bitlength != 8 * cgsize_bytes[subsetsize]) return false;
    const TRegister whole = cg.resize_register(list, reg, OS_32);
    // Moves the field's top bit to bit 31, so that the arithmetic shift back copies it downwards.
    // For an 8-bit field both shifts are by 24: 0x000000FE becomes 0xFE000000 and then 0xFFFFFFFE,
    // which is -2.
    cg.op_const_reg(list, OP_SHL, OS_32, 32 - bitlength, whole);
    cg.op_const_reg(list, OP_SAR, OS_32, 32 - bitlength, whole);
    return true;
}

bool local_switch(tlocalswitch s) {
    return current_settings.local_switches.contains(s);
}

/// The address of the type's initialisation information.
treference init_rtti_reference(tdef* def) {
    treference ref;
    reset_reference_symbol(ref, current_asmdata->ref_asm_symbol(def->rtti_mangled_name(initrtti)),
                           0);
    return ref;
}

/// The locations of a helper's parameter number `nr`.
void helper_para(int32_t nr, TCGPara& para) {
    // Starting from an initialised record lets a caller ask again with the same TCGPara for a
    // later call, as copy_value_open_array does with its first parameter.
    para.init();
    param_manager->helper_param_location(pocall_stdcall, nr, para);
}

/// Parameter `para` of a helper reserved, given the 32-bit value of `reg` and released.
void pass_helper_register(tcg& cg, TAsmList& list, TRegister reg, const TCGPara& para) {
    // The register is released as soon as it is filled. Callers therefore compute their values
    // beforehand and put nothing that asks for registers between this and the call.
    param_manager->alloc_param_registers(list, para);
    cg.pass_reg_as_param(list, OS_32, reg, para);
    param_manager->dealloc_param_registers(list, para);
}

void register_use_trampoline(void* object, tai* instr, TRegister reg) {
    // "No register" (a reference without base or index) has no live range.
    if (reg == 0) return;
    // The cast is valid because init_register_allocators stores a tcg pointer in the hook's object
    // field; the hook itself is a plain function pointer with an untyped argument.
    static_cast<tcg*>(object)->add_reg_instruction(instr, reg);
}

} // namespace

tcg::tcg() = default;
// Defined here, where the allocator class is a complete type, because destroying the owned
// allocators needs its full definition.
tcg::~tcg() = default;

// Null when there is no allocator for this class. Callers either test for that or go through
// allocator_or_error.
trgobj* tcg::allocator_of(TRegisterType rt) const {
    return allocators[rt].get();
}

// For requests that make no sense without an allocator. Each kind of request passes its own error
// number, so the number in the report tells which request failed.
trgobj* tcg::allocator_or_error(TRegisterType rt, uint32_t error) const {
    trgobj* rg = allocator_of(rt);
    if (!rg) raise_internal_error(static_cast<int32_t>(error));
    return rg;
}

// ---- Register allocators ------------------------------------------------------------------------

void tcg::init_register_allocators() {
    // Leaves every class without an allocator. The allocators must be created after this call,
    // since one made earlier would be destroyed here.
    for (auto& a : allocators)
        a.reset();
    // do_register_allocation may have switched the markers off for the previous routine, so they
    // are switched on again for the next one.
    register_markers_wanted_ = true;
    register_use_hook.code = &register_use_trampoline;
    // The hook keeps a bare pointer to this object, so it has to be cleared by
    // done_register_allocators before the object goes away.
    register_use_hook.object = this;
}

void tcg::done_register_allocators() {
    for (auto& a : allocators)
        a.reset();
    // Clears code and object together; no reported register use can reach this generator once its
    // allocators are gone.
    register_use_hook = tregisterusehook{};
}

TRegister tcg::get_int_register(TAsmList& list, TCgSize size) {
    return allocator_or_error(R_INTREGISTER, 200312122)->get_register(list, cpu_subregister(size));
}

TRegister tcg::get_address_register(TAsmList& list) {
    // A separate address class is preferred. Without one, addresses live in integer registers, and
    // with neither class the request is an internal error.
    if (trgobj* rg = allocator_of(R_ADDRESSREGISTER)) return rg->get_register(list, R_SUBNONE);
    if (trgobj* rg = allocator_of(R_INTREGISTER)) return rg->get_register(list, R_SUBNONE);
    raise_internal_error(200312121);
}

TRegister tcg::get_fpu_register(TAsmList& list, TCgSize size) {
    return allocator_or_error(R_FPUREGISTER, 200312123)->get_register(list, cpu_subregister(size));
}

TRegister tcg::get_mm_register(TAsmList& list, TCgSize size) {
    return allocator_or_error(R_MMREGISTER, 2003121214)->get_register(list, cpu_subregister(size));
}

void tcg::add_reg_instruction(tai* instr, TRegister reg) {
    // A register of a class without an allocator is passed over silently: there is no live range
    // to extend.
    if (trgobj* rg = allocator_of(get_register_type(reg))) rg->add_reg_instruction(instr, reg);
}

void tcg::add_move_instruction(tai_cpu_abstract* instr) {
    // The class comes from the first operand, so that operand must be a register. The allocator is
    // told about the move as a move, apart from the ordinary uses reported through
    // add_reg_instruction.
    const TRegisterType rt = get_register_type(instr->oper[0].reg);
    allocator_or_error(rt, 200310095)->add_move_instruction(instr);
}

bool tcg::class_has_registers(TRegisterType rt) {
    trgobj* rg = allocator_of(rt);
    // Also false when the class has no allocator at all, so callers can ask about any class.
    return rg && rg->has_imaginary_registers();
}

void tcg::alloc_cpu_register(TAsmList& list, TRegister reg) {
    allocator_or_error(get_register_type(reg), 200312125)->alloc_cpu_register(list, reg);
}

void tcg::dealloc_cpu_register(TAsmList& list, TRegister reg) {
    allocator_or_error(get_register_type(reg), 200312126)->dealloc_cpu_register(list, reg);
}

void tcg::alloc_cpu_registers(TAsmList& list, TRegisterType rt, const tregnumberset& regs) {
    allocator_or_error(rt, 200310092)->alloc_cpu_registers(list, regs);
}

void tcg::dealloc_cpu_registers(TAsmList& list, TRegisterType rt, const tregnumberset& regs) {
    allocator_or_error(rt, 200310093)->dealloc_cpu_registers(list, regs);
}

void tcg::alloc_volatile_registers(TAsmList& list) {
    // Reserves the registers that the stdcall convention lets a called routine change, integer and
    // floating point. dealloc_volatile_registers must release the same two sets after the call.
    alloc_cpu_registers(list, R_INTREGISTER, param_manager->volatile_int_registers(pocall_stdcall));
    alloc_cpu_registers(list, R_FPUREGISTER, param_manager->volatile_fpu_registers(pocall_stdcall));
}

void tcg::dealloc_volatile_registers(TAsmList& list) {
    dealloc_cpu_registers(list, R_INTREGISTER,
                          param_manager->volatile_int_registers(pocall_stdcall));
    dealloc_cpu_registers(list, R_FPUREGISTER,
                          param_manager->volatile_fpu_registers(pocall_stdcall));
}

void tcg::do_register_allocation(TAsmList& list, tai* header) {
    // Integer registers last but one: spilling the other classes may need integer scratch
    // registers for far references.
    static constexpr std::array<TRegisterType, 6> order = {R_FPUREGISTER, R_MMXREGISTER,
                                                           R_MMREGISTER,  R_SPECIALREGISTER,
                                                           R_INTREGISTER, R_ADDRESSREGISTER};
    // Past allocation only -ar prints the markers: the last allocator drops them all.
    const bool keep_markers = global_switch(cs_asm_regalloc);
    // The last class in the order that really has an allocator: with only integer and
    // floating-point allocators this is the integer one, although the address class stands last in
    // the table.
    trgobj* last = nullptr;
    for (TRegisterType rt : order)
        if (trgobj* rg = allocator_of(rt)) last = rg;
    // Set before the loop starts, because the allocators run one after another and the earlier
    // ones must leave the markers in the list for those that follow.
    if (last != nullptr) last->drop_all_markers = !keep_markers;
    for (TRegisterType rt : order)
        if (trgobj* rg = allocator_of(rt)) rg->do_register_allocation(list, header);
    if (keep_markers) return;
    // From here on emit_register_alloc_marker and emit_register_dealloc_marker add nothing, so
    // code emitted after allocation, such as register restores, does not bring back markers that
    // were just dropped.
    register_markers_wanted_ = false;
    for (auto& a : allocators)
        if (a) a->markers_wanted = false;
}

// ---- Labels, parameters and calls
// ----------------------------------------------------------------

void tcg::place_label(TAsmList& list, TAsmLabel* label) {
    list.append(new tai_label(label));
}

void tcg::pass_reg_as_param(TAsmList& list, TCgSize size, TRegister reg, const TCGPara& para) {
    // These simple methods handle a parameter held in one piece. The check comes before the piece
    // is dereferenced, so a parameter split over several pieces never reaches the code below.
    para.check_single_location();
    const TCGParaLocation& piece = *para.location;
    if (is_reference_loc(piece.loc))
        store_reg_to_ref(list, size, piece.size, reg, para_memory(piece));
    else if (is_int_register_loc(piece.loc))
        move_reg_to_reg(list, size, piece.size, reg, piece.register_);
    else
        raise_internal_error(2002071004);
}

void tcg::pass_const_as_param(TAsmList& list, TCgSize /*size*/, int32_t value,
                              const TCGPara& para) {
    // The size argument is not used: the constant is stored or loaded in the size of the
    // parameter's own piece.
    para.check_single_location();
    const TCGParaLocation& piece = *para.location;
    if (is_reference_loc(piece.loc))
        store_const_to_ref(list, piece.size, value, para_memory(piece));
    else if (is_int_register_loc(piece.loc))
        load_const_to_reg(list, piece.size, value, piece.register_);
    else
        raise_internal_error(2002071004);
}

void tcg::pass_ref_as_param(TAsmList& list, TCgSize size, const treference& ref,
                            const TCGPara& para) {
    para.check_single_location();
    const TCGParaLocation& piece = *para.location;
    if (is_reference_loc(piece.loc)) {
        const treference mem = para_memory(piece);
        // Values of 4 bytes or more, and those without an operand size such as records, are copied
        // as a block of the parameter's full byte size. Smaller ones are loaded and stored through
        // a register, which widens a byte to the parameter's size where the two differ.
        if (size == OS_NO || cgsize_bytes[size] >= 4) {
            copy_block(list, ref, mem, para.byte_size);
        } else {
            // The copy through a register needs a real operand size for the destination; the
            // parameter's byte size alone is not enough.
            if (para.size == OS_NO) raise_internal_error(2006052401);
            copy_ref_to_ref(list, size, para.size, ref, mem);
        }
    } else if (is_int_register_loc(piece.loc)) {
        load_ref_to_reg(list, size, piece.size, ref, piece.register_);
    } else {
        raise_internal_error(2002071004);
    }
}

void tcg::pass_address_as_param(TAsmList& list, const treference& ref, const TCGPara& para) {
    // The address is built in a register of its own and then passed as a 32-bit value, so the
    // parameter may lie in memory as well as in a register.
    const TRegister r = get_address_register(list);
    load_address_to_reg(list, ref, r);
    pass_reg_as_param(list, OS_32, r, para);
}

void tcg::call_by_name(TAsmList& /*list*/, const std::string& /*name*/) {
    abstract_error();
}

void tcg::call_via_register(TAsmList& /*list*/, TRegister /*reg*/) {
    abstract_error();
}

void tcg::call_via_reference(TAsmList& /*list*/, const treference& /*ref*/) {
    abstract_error();
}

void tcg::call_by_name_direct(TAsmList& list, const std::string& name) {
    // By default there is no difference between a direct call and a normal call by name; a target
    // that distinguishes them replaces this.
    call_by_name(list, name);
}

// ---- Integer loads, stores and moves ------------------------------------------------------------

void tcg::load_const_to_reg(TAsmList& /*list*/, TCgSize /*size*/, int32_t /*value*/,
                            TRegister /*reg*/) {
    abstract_error();
}

void tcg::store_const_to_ref(TAsmList& list, TCgSize size, int32_t value, const treference& ref) {
    // Goes through a scratch register, for targets that cannot store a constant straight to
    // memory.
    const TRegister r = get_int_register(list, size);
    load_const_to_reg(list, size, value, r);
    store_reg_to_ref(list, size, size, r, ref);
}

void tcg::store_reg_to_ref(TAsmList& /*list*/, TCgSize /*fromsize*/, TCgSize /*tosize*/,
                           TRegister /*reg*/, const treference& /*ref*/) {
    abstract_error();
}

void tcg::move_reg_to_reg(TAsmList& /*list*/, TCgSize /*fromsize*/, TCgSize /*tosize*/,
                          TRegister /*src*/, TRegister /*dst*/) {
    abstract_error();
}

void tcg::load_ref_to_reg(TAsmList& /*list*/, TCgSize /*fromsize*/, TCgSize /*tosize*/,
                          const treference& /*ref*/, TRegister /*reg*/) {
    abstract_error();
}

void tcg::copy_ref_to_ref(TAsmList& list, TCgSize fromsize, TCgSize tosize, const treference& src,
                          const treference& dst) {
    // Copying an operand onto itself emits nothing and takes no register.
    if (references_equal(src, dst)) return;
    // The scratch register has the destination size: the load does the widening or narrowing, and
    // the store then writes the value without converting it.
    const TRegister r = get_int_register(list, tosize);
    load_ref_to_reg(list, fromsize, tosize, src, r);
    store_reg_to_ref(list, tosize, tosize, r, dst);
}

void tcg::load_address_to_reg(TAsmList& /*list*/, const treference& /*ref*/, TRegister /*reg*/) {
    abstract_error();
}

// ---- Bit fields in registers --------------------------------------------------------------------

void tcg::move_subsetreg_to_reg(TAsmList& list, TCgSize subsetsize, TCgSize tosize,
                                const tsubsetregister& sreg, TRegister dst) {
    const TCgSize regsize = sreg.register_size;
    // The field is isolated in a fresh register, because shifting and masking whole_register
    // itself would destroy the neighbouring fields and the field as later code reads it.
    TRegister t = get_int_register(list, regsize);
    // Shift first, then mask: a field at bit 4 with length 3 in 0x000000D5 becomes 0x0000000D and,
    // and-ed with 7, gives 5.
    op_const_reg_reg(list, OP_SHR, regsize, sreg.start_bit, sreg.whole_register, t);
    op_const_reg(list, OP_AND, regsize, low_bits(sreg.bit_length), t);
    // After the sign extension the register already holds the complete 32-bit value, so a 4-byte
    // destination needs just a plain copy. Narrower destinations take the general route below.
    if (extend_signed_field(*this, list, subsetsize, sreg.bit_length, t) &&
        cgsize_bytes[tosize] == 4) {
        move_reg_to_reg(list, OS_32, OS_32, resize_register(list, t, OS_32),
                        resize_register(list, dst, OS_32));
        return;
    }
    t = resize_register(list, t, subsetsize);
    // Through the unsigned view first, so that a signed field is extended from its own width.
    move_reg_to_reg(list, cgsize_unsigned[subsetsize], subsetsize, t, t);
    // The second move converts from the field's type to the wanted size, extending by sign or by
    // zero according to subsetsize.
    move_reg_to_reg(list, subsetsize, tosize, t, dst);
}

void tcg::move_reg_to_subsetreg(TAsmList& list, TCgSize fromsize, TCgSize subsetsize, TRegister src,
                                const tsubsetregister& sreg) {
    store_reg_to_subsetreg_core(list, fromsize, subsetsize, src, sreg, SL_REG);
}

void tcg::move_subsetreg_to_subsetreg(TAsmList& list, TCgSize fromsubsetsize, TCgSize tosubsetsize,
                                      const tsubsetregister& src, const tsubsetregister& dst) {
    // The destination field is wider than the source, so its upper bits must come from a proper
    // extension of the value. The direct shift below would fill them with whatever lies next to
    // the source field.
    if (src.bit_length < dst.bit_length) {
        const TRegister t = get_int_register(list, tosubsetsize);
        move_subsetreg_to_reg(list, fromsubsetsize, tosubsetsize, src, t);
        move_reg_to_subsetreg(list, tosubsetsize, tosubsetsize, t, dst);
        return;
    }
    // The source is at least as long as the destination, so one shift lines up the lowest bits of
    // the two fields, and the mask cuts off what does not fit. From start 8 to start 3 this is a
    // right shift by 5.
    const TCgSize regsize = dst.register_size;
    const TRegister t = get_int_register(list, regsize);
    move_reg_to_reg(list, src.register_size, regsize, src.whole_register, t);
    if (dst.start_bit >= src.start_bit)
        op_const_reg(list, OP_SHL, regsize, dst.start_bit - src.start_bit, t);
    else
        op_const_reg(list, OP_SHR, regsize, src.start_bit - dst.start_bit, t);
    // Clears just the destination field; the masked copy can then be or-ed in without touching the
    // other fields of that register.
    op_const_reg(list, OP_AND, regsize, hole_mask(dst.start_bit, dst.bit_length),
                 dst.whole_register);
    op_const_reg(list, OP_AND, regsize, field_mask(dst.start_bit, dst.bit_length), t);
    op_reg_reg(list, OP_OR, regsize, t, dst.whole_register);
}

void tcg::store_subsetreg_to_ref(TAsmList& list, TCgSize subsetsize, TCgSize tosize,
                                 const tsubsetregister& sreg, const treference& ref) {
    // Extracts in the destination size, so that the store writes a finished value and needs no
    // conversion of its own.
    const TRegister t = get_int_register(list, tosize);
    move_subsetreg_to_reg(list, subsetsize, tosize, sreg, t);
    store_reg_to_ref(list, tosize, tosize, t, ref);
}

void tcg::load_ref_to_subsetreg(TAsmList& list, TCgSize fromsize, TCgSize subsetsize,
                                const treference& ref, const tsubsetregister& sreg) {
    // The value is loaded in the field's own size and then inserted with masking, so bits above
    // the field cannot spill into its neighbours.
    const TRegister t = get_int_register(list, subsetsize);
    load_ref_to_reg(list, fromsize, subsetsize, ref, t);
    move_reg_to_subsetreg(list, subsetsize, subsetsize, t, sreg);
}

void tcg::load_const_to_subsetreg(TAsmList& list, TCgSize /*subsetsize*/, int32_t value,
                                  const tsubsetregister& sreg) {
    const uint32_t start = sreg.start_bit;
    const uint32_t len = sreg.bit_length;
    const int32_t mask = field_mask(start, len);
    // The constant is moved into place and cut to the field. Value 9 for a field at bit 4 with
    // length 3 becomes 0x90 and 0x70 = 0x10, so only the low three bits of 9 are stored.
    const int32_t bits =
        static_cast<int32_t>((static_cast<uint32_t>(value) << start) & static_cast<uint32_t>(mask));
    // Or-ing in all ones sets every bit of the field whatever it held, so clearing it first is
    // left out for such a constant when the field ends below bit 32. Other constants need the
    // clearing, or old ones would show through.
    if (bits != mask || start + len >= 32)
        op_const_reg(list, OP_AND, sreg.register_size, hole_mask(start, len), sreg.whole_register);
    op_const_reg(list, OP_OR, sreg.register_size, bits, sreg.whole_register);
}

void tcg::move_subsetreg_to_loc(TAsmList& list, TCgSize subsetsize, const tsubsetregister& sreg,
                                const tlocation& loc) {
    // Each kind of destination keeps its own size in loc.size, while subsetsize describes the
    // source field. Floating-point, vector and flag locations cannot receive a bit field and end
    // in the internal error.
    if (is_reference_loc(loc.loc))
        store_subsetreg_to_ref(list, subsetsize, loc.size, sreg, loc.reference);
    else if (is_int_register_loc(loc.loc))
        move_subsetreg_to_reg(list, subsetsize, loc.size, sreg, loc.register_());
    else if (is_subset_register_loc(loc.loc))
        move_subsetreg_to_subsetreg(list, subsetsize, loc.size, sreg, loc.subset_register);
    else if (is_subset_reference_loc(loc.loc))
        store_subsetreg_to_subsetref(list, subsetsize, loc.size, sreg, loc.subset_reference);
    else
        raise_internal_error(2006051510);
}

void tcg::store_reg_to_subsetreg_core(TAsmList& list, TCgSize fromsize, TCgSize /*subsetsize*/,
                                      TRegister reg, const tsubsetregister& sreg,
                                      tsubsetloadopt opt) {
    const TCgSize regsize = sreg.register_size;
    const uint32_t start = sreg.start_bit;
    const uint32_t len = sreg.bit_length;
    TRegister t = 0;
    // Storing all zeros or all ones depends only on the mask, so reg is not read for those two
    // options and may hold anything.
    if (opt != SL_SETZERO && opt != SL_SETMAX) {
        t = get_int_register(list, regsize);
        // The copy keeps the caller's register intact, since the value is shifted and masked next.
        move_reg_to_reg(list, fromsize, regsize, reg, t);
        op_const_reg(list, OP_SHL, regsize, static_cast<int32_t>(start), t);
        // With SL_REGNOSRCMASK the caller promises that no bits are set above the field's length.
        // Without that promise the mask is needed, as extra bits would be or-ed into the fields
        // above.
        if (opt != SL_REGNOSRCMASK) op_const_reg(list, OP_AND, regsize, field_mask(start, len), t);
    }
    // Everything except the all-ones store clears the old field first, because the or below can
    // set bits but not reset them.
    if (opt != SL_SETMAX)
        op_const_reg(list, OP_AND, regsize, hole_mask(start, len), sreg.whole_register);
    switch (opt) {
    case SL_SETZERO: break;
    case SL_SETMAX:
        // A full-width field needs no or: the whole register is simply loaded with ones.
        if (len >= 32)
            load_const_to_reg(list, regsize, -1, sreg.whole_register);
        else
            op_const_reg(list, OP_OR, regsize, field_mask(start, len), sreg.whole_register);
        break;
    case SL_REG:
    case SL_REGNOSRCMASK: op_reg_reg(list, OP_OR, regsize, t, sreg.whole_register); break;
    }
}

// ---- Bit fields in memory -----------------------------------------------------------------------

void tcg::subsetref_access_size(const tsubsetreference& sref, TCgSize& loadsize, bool& twoloads) {
    // The access unit follows from the field's length, and the reference must have been made with
    // that unit as its alignment. The comparison uses the unit before it is cut to 4 bytes, so a
    // wider unit must still appear as such in the alignment.
    int32_t n = bitpacked_access_size(sref.bit_length);
    if (n != sref.ref.alignment) raise_internal_error(2006082011);
    if (n == 0) raise_internal_error(2006081310);
    // Registers are 32 bits wide, so a wider unit is read in 4-byte words, and a field reaching
    // past the first word is handled with a second load.
    if (n > 4) n = 4;
    loadsize = bytes_to_cgsize[static_cast<size_t>(n)];
    // bytes_to_cgsize has no entry for 3, so a unit of that many bytes stops here instead of being
    // loaded wrongly.
    if (loadsize == OS_NO) raise_internal_error(2006081311);
    if (sref.bit_length > 32) raise_internal_error(2006081312);
    const auto end = static_cast<uint8_t>(sref.start_bit + sref.bit_length);
    // A field at a constant bit offset needs a second word whenever it runs past the first, also
    // for one-byte units: a record's fields of 1, 2, 4 and 8 bits lie at any bit offset. Fields
    // selected by a bit index are array elements, which a one-byte unit always holds whole.
    twoloads = sref.bit_index_register == 0 ? end > 8 * n : n != 1;
}

void tcg::load_subsetref_to_reg(TAsmList& list, TCgSize subsetsize, TCgSize tosize,
                                const tsubsetreference& sref, TRegister dst) {
    TCgSize loadsize = OS_NO;
    bool twoloads = false;
    subsetref_access_size(sref, loadsize, twoloads);
    const int32_t L = 8 * cgsize_bytes[loadsize];
    const int32_t len = sref.bit_length;
    const TRegister x = sref.bit_index_register;
    // The work is done in a 32-bit register whatever the word size: the load zero-extends, so in
    // an 8- or 16-bit word the bits above L are known to be 0.
    TRegister v = get_int_register(list, OS_32);
    load_ref_to_reg(list, loadsize, OS_32, sref.ref, v);
    if (twoloads) {
        const TRegister w = get_int_register(list, OS_32);
        // L / 8 is the word size in bytes, so this reads the word directly after the first one.
        load_ref_to_reg(list, loadsize, OS_32, with_offset(sref.ref, L / 8), w);
        if (x == 0) {
            extract_straddling_bits_const(list, subsetsize, L, sref, v, w);
        } else {
            // An array element is found through the bit index alone; a constant start on top of it
            // is not supported.
            if (sref.start_bit != 0) raise_internal_error(2006080610);
            extract_straddling_bits_var(list, subsetsize, L, sref, v, w);
        }
    } else if (x == 0) {
        // Big-endian bit offsets count from the top of the word, while tsubsetregister counts from
        // bit 0. With an 8-bit word, start 1 and length 3 become start 8 - 1 - 3 = 4.
        const int32_t start = big_endian_target() ? L - sref.start_bit - len : sref.start_bit;
        const tsubsetregister field{v, static_cast<uint8_t>(start), sref.bit_length, OS_32};
        move_subsetreg_to_reg(list, subsetsize, tosize, field, dst);
        return;
    } else {
        if (sref.start_bit != 0) raise_internal_error(2006081510);
        if (big_endian_target()) {
            // Shifting left by the bit index brings the element to the top of the word, and
            // shifting right by L - len brings it down to bit 0. What the left shift pushed above
            // the word is removed by the mask below. With L 8, length 4 and index 4 the two shifts
            // cancel and the low nibble remains.
            op_reg_reg(list, OP_SHL, OS_32, x, v);
            op_const_reg(list, OP_SHR, OS_32, L - len, v);
        } else {
            op_reg_reg(list, OP_SHR, OS_32, x, v);
        }
        op_const_reg(list, OP_AND, OS_32, low_bits(len), v);
    }
    // A signed field is extended from its own width, whatever size it is read into.
    const bool extended = extend_signed_field(*this, list, subsetsize, len, v);
    // A field whose length is not a whole number of bytes is already zero-extended by the mask,
    // and a sign-extended one is already complete for a 4-byte destination. Both are copied as
    // full 32-bit values.
    if (len % 8 != 0 || (extended && cgsize_bytes[tosize] == 4)) {
        move_reg_to_reg(list, OS_32, OS_32, resize_register(list, v, OS_32),
                        resize_register(list, dst, OS_32));
    } else {
        // For whole-byte fields the value is moved from the unsigned form of the destination size,
        // so the conversion looks at the destination's width.
        v = resize_register(list, v, tosize);
        move_reg_to_reg(list, cgsize_unsigned[tosize], tosize, v, dst);
    }
}

void tcg::extract_straddling_bits_const(TAsmList& list, TCgSize /*subsetsize*/, int32_t loadbitsize,
                                        const tsubsetreference& sref, TRegister valuereg,
                                        TRegister extrareg) {
    const int32_t L = loadbitsize;
    const int32_t start = sref.start_bit;
    const int32_t len = sref.bit_length;
    if (big_endian_target()) {
        // For an 8-bit word, start 5 and length 6, e is 3. The first word's last three bits move
        // up to bits 3 to 5, and the second word's top three bits come down by 8 - 3 = 5 to bits 0
        // to 2.
        const int32_t e = start + len - L; // bits in the second word
        op_const_reg(list, OP_SHL, OS_32, e, valuereg);
        // Removes the first word's bits that lie before the field; the left shift has moved them
        // just above the field's length.
        if (len != 32) op_const_reg(list, OP_AND, OS_32, low_bits(len), valuereg);
        op_const_reg(list, OP_SHR, OS_32, L - e, extrareg);
    } else {
        // The first word holds the low part of the field and the second the high part. With an
        // 8-bit word, start 5 and length 6, the first word gives bits 0 to 2 and the second,
        // shifted left by 3, gives bits 3 to 5.
        op_const_reg(list, OP_SHR, OS_32, start, valuereg);
        op_const_reg(list, OP_SHL, OS_32, L - start, extrareg);
        // Only the second word needs the mask: the right shift leaves nothing but field bits in
        // the first, since the field runs to the end of that word.
        if (len != 32) op_const_reg(list, OP_AND, OS_32, low_bits(len), extrareg);
    }
    op_reg_reg(list, OP_OR, OS_32, extrareg, valuereg);
}

void tcg::extract_straddling_bits_var(TAsmList& list, TCgSize /*subsetsize*/, int32_t loadbitsize,
                                      const tsubsetreference& sref, TRegister valuereg,
                                      TRegister extrareg) {
    const int32_t L = loadbitsize;
    const int32_t len = sref.bit_length;
    const TRegister x = sref.bit_index_register;
    // The shift count for the second word depends on the index at run time, so it is computed into
    // its own register; the index register must not be changed.
    const TRegister s = get_int_register(list, OS_32);
    if (big_endian_target()) {
        op_reg_reg(list, OP_SHL, OS_32, x, valuereg);
        op_const_reg(list, OP_SHR, OS_32, L - len, valuereg);
        // With a 16-bit word the left shift keeps bits above bit 15 in the 32-bit register, and
        // they would survive the shift back. With 32-bit words they are lost in the shift itself.
        if (L != 32) op_const_reg(list, OP_AND, OS_32, low_bits(len), valuereg);
        // Adding len - 2 * L and negating gives s = 2 * L - len - x, built that way because the
        // constant operation subtracts from the register, not the other way round. With L 16,
        // length 12 and index 8, s is 12 and the second word's top four bits land in bits 0 to 3.
        // For an element that ends within the first 16-bit word, s is at least 16 and the second
        // word adds nothing.
        op_const_reg_reg(list, OP_ADD, OS_32, len - 2 * L, x, s);
        op_reg_reg(list, OP_NEG, OS_32, s, s);
        op_reg_reg(list, OP_SHR, OS_32, s, extrareg);
        op_reg_reg(list, OP_OR, OS_32, extrareg, valuereg);
    } else {
        op_reg_reg(list, OP_SHR, OS_32, x, valuereg);
        // Subtracting and negating gives s = L - x, the place where the second word's bits
        // continue the first word's. With L 16, length 12 and index 8 the first word supplies bits
        // 0 to 7 and the second, shifted left by 8, the rest.
        op_const_reg_reg(list, OP_SUB, OS_32, L, x, s);
        op_reg_reg(list, OP_NEG, OS_32, s, s);
        op_reg_reg(list, OP_SHL, OS_32, s, extrareg);
        op_reg_reg(list, OP_OR, OS_32, extrareg, valuereg);
        // One mask at the end covers both words. With 16-bit words, if the element lies wholly in
        // the first one, s is at least the length, so everything from the second word falls above
        // the mask and disappears.
        op_const_reg(list, OP_AND, OS_32, low_bits(len), valuereg);
    }
}

void tcg::copy_subsetref_to_subsetref(TAsmList& list, TCgSize fromsubsetsize, TCgSize tosubsetsize,
                                      const tsubsetreference& src, const tsubsetreference& dst) {
    // The value passes through a register in the destination's size, so the two fields may differ
    // in length, start and word size.
    const TRegister t = get_int_register(list, tosubsetsize);
    load_subsetref_to_reg(list, fromsubsetsize, tosubsetsize, src, t);
    store_reg_to_subsetref(list, tosubsetsize, tosubsetsize, t, dst);
}

void tcg::copy_subsetref_to_ref(TAsmList& list, TCgSize subsetsize, TCgSize tosize,
                                const tsubsetreference& sref, const treference& ref) {
    // Loading in the size of the destination leaves a plain store; the extension of the field is
    // done by load_subsetref_to_reg.
    const TRegister t = get_int_register(list, tosize);
    load_subsetref_to_reg(list, subsetsize, tosize, sref, t);
    store_reg_to_ref(list, tosize, tosize, t, ref);
}

void tcg::copy_ref_to_subsetref(TAsmList& list, TCgSize fromsize, TCgSize subsetsize,
                                const treference& ref, const tsubsetreference& sref) {
    // Loaded in the field's size and then merged into the packed word, which is read, changed and
    // written back.
    const TRegister t = get_int_register(list, subsetsize);
    load_ref_to_reg(list, fromsize, subsetsize, ref, t);
    store_reg_to_subsetref(list, subsetsize, subsetsize, t, sref);
}

void tcg::store_const_to_subsetref(TAsmList& list, TCgSize subsetsize, int32_t value,
                                   const tsubsetreference& sref) {
    const uint32_t len = sref.bit_length;
    // The general case may be merged without masking the source, so the value must have no bits
    // set above the field's length.
    tsubsetloadopt opt = SL_REGNOSRCMASK;
    // All ones is recognised by the field's own length: for a length of 3 the value 7 qualifies,
    // and for a full 32-bit field the value -1. Storing it needs no clearing of the old bits.
    if ((len < 32 && value == low_bits(len)) || (len >= 32 && value == -1))
        opt = SL_SETMAX;
    else if (value == 0)
        opt = SL_SETZERO;
    // The register is requested even when no constant is loaded into it, because the core may
    // write its own constant to it when the field spans two words.
    const TRegister r = get_int_register(list, subsetsize);
    if (opt == SL_REGNOSRCMASK) load_const_to_reg(list, subsetsize, value, r);
    store_reg_to_subsetref_core(list, subsetsize, subsetsize, r, sref, opt);
}

void tcg::copy_subsetref_to_loc(TAsmList& list, TCgSize subsetsize, const tsubsetreference& sref,
                                const tlocation& loc) {
    // The same dispatch as move_subsetreg_to_loc, but with a source field in memory. Constants,
    // flags and the floating-point and vector kinds are refused.
    if (is_reference_loc(loc.loc))
        copy_subsetref_to_ref(list, subsetsize, loc.size, sref, loc.reference);
    else if (is_int_register_loc(loc.loc))
        load_subsetref_to_reg(list, subsetsize, loc.size, sref, loc.register_());
    else if (is_subset_register_loc(loc.loc))
        load_subsetref_to_subsetreg(list, subsetsize, loc.size, sref, loc.subset_register);
    else if (is_subset_reference_loc(loc.loc))
        copy_subsetref_to_subsetref(list, subsetsize, loc.size, sref, loc.subset_reference);
    else
        raise_internal_error(200608054);
}

void tcg::load_subsetref_to_subsetreg(TAsmList& list, TCgSize fromsubsetsize, TCgSize tosubsetsize,
                                      const tsubsetreference& sref, const tsubsetregister& sreg) {
    // Takes the field out of memory completely before inserting it, which keeps the word-spanning
    // logic and the register-field logic apart.
    const TRegister t = get_int_register(list, tosubsetsize);
    load_subsetref_to_reg(list, fromsubsetsize, tosubsetsize, sref, t);
    move_reg_to_subsetreg(list, tosubsetsize, tosubsetsize, t, sreg);
}

void tcg::store_subsetreg_to_subsetref(TAsmList& list, TCgSize fromsubsetsize, TCgSize tosubsetsize,
                                       const tsubsetregister& sreg, const tsubsetreference& sref) {
    const TRegister t = get_int_register(list, tosubsetsize);
    move_subsetreg_to_reg(list, fromsubsetsize, tosubsetsize, sreg, t);
    store_reg_to_subsetref(list, tosubsetsize, tosubsetsize, t, sref);
}

void tcg::store_reg_to_subsetref(TAsmList& list, TCgSize fromsize, TCgSize subsetsize,
                                 TRegister reg, const tsubsetreference& sref) {
    // SL_REG makes no promise about reg, so bits above the field's length are masked off where
    // they could reach neighbouring fields.
    store_reg_to_subsetref_core(list, fromsize, subsetsize, reg, sref, SL_REG);
}

void tcg::store_reg_to_subsetref_core(TAsmList& list, TCgSize fromsize, TCgSize subsetsize,
                                      TRegister reg, const tsubsetreference& sref,
                                      tsubsetloadopt opt) {
    // Three questions decide the sequence: whether old bits must be cleared, whether there is a
    // source to merge, and whether that source needs a mask. All ones needs no clearing, all zeros
    // has no source, and the built-in all-ones source is already exactly as long as the field.
    const bool needclear = opt != SL_SETMAX;
    const bool needsource = opt != SL_SETZERO;
    const bool masksource = opt != SL_REGNOSRCMASK && opt != SL_SETMAX;
    const int32_t len = sref.bit_length;
    const int32_t start = sref.start_bit;
    const TRegister x = sref.bit_index_register;
    const bool big = big_endian_target();

    // Each use of the source value works on its own copy: the sequences shift and mask it.
    auto source_value = [&]() {
        const TRegister t = get_int_register(list, OS_32);
        if (opt == SL_SETMAX)
            load_const_to_reg(list, OS_32, low_bits(len), t);
        else
            move_reg_to_reg(list, fromsize, OS_32, reg, t);
        return t;
    };
    auto store_word = [&](TCgSize loadsize, TRegister w, const treference& ref) {
        // Writes back in the size the word was loaded in, so bits that shifts moved above that
        // size are dropped and the memory after the word is not touched.
        const TRegister r = resize_register(list, w, loadsize);
        store_reg_to_ref(list, loadsize, loadsize, r, ref);
    };
    // word := word and not (mask shifted by the register `by`).
    auto clear_shifted = [&](int32_t mask, topcg shift, TRegister by, TRegister word) {
        // The mask is built and shifted at run time because the field's position is known only in
        // a register. With mask 15 shifted left by 8, inverting gives 0xFFFFF0FF and the and
        // clears bits 8 to 11.
        const TRegister m = get_int_register(list, OS_32);
        load_const_to_reg(list, OS_32, mask, m);
        op_reg_reg(list, shift, OS_32, by, m);
        op_reg_reg(list, OP_NOT, OS_32, m, m);
        op_reg_reg(list, OP_AND, OS_32, m, word);
    };
    // word := word or (t, and-ed with `mask` when `masked`, shifted by the register `by`).
    auto merge_shifted = [&](TRegister t, bool masked, int32_t mask, topcg shift, TRegister by,
                             TRegister word) {
        // The mask is applied before the shift, so it describes the value at its unshifted
        // position. Register t is overwritten.
        if (masked) op_const_reg(list, OP_AND, OS_32, mask, t);
        op_reg_reg(list, shift, OS_32, by, t);
        op_reg_reg(list, OP_OR, OS_32, t, word);
    };

    // A source narrower than the field could not supply all its bits.
    if (8 * cgsize_bytes[fromsize] < len) raise_internal_error(2006081613);
    TCgSize loadsize = OS_NO;
    bool twoloads = false;
    subsetref_access_size(sref, loadsize, twoloads);
    const int32_t L = 8 * cgsize_bytes[loadsize];
    // The word straight after the first; it is read and written only on the two paths for spanning
    // fields.
    const treference second = with_offset(sref.ref, L / 8);
    const TRegister v = get_int_register(list, OS_32);
    load_ref_to_reg(list, loadsize, OS_32, sref.ref, v);

    if (twoloads && x != 0) {
        // With a bit index the field's position comes from the register alone, and a full 32-bit
        // element is not handled by these shifted masks.
        if (start != 0) raise_internal_error(2006081812);
        if (len == 32) raise_internal_error(2006081713);
        // First word.
        if (needclear) {
            // Big-endian fields are placed at the top of the word and moved down by the index;
            // little-endian ones start at bit 0 and move up. Mask bits that fall outside this word
            // belong to the part handled in the second word.
            if (big)
                clear_shifted(field_mask(L - len, len), OP_SHR, x, v);
            else
                clear_shifted(low_bits(len), OP_SHL, x, v);
        }
        if (needsource) {
            const TRegister t = source_value();
            if (big) {
                op_const_reg(list, OP_SHL, OS_32, L - len, t);
                // After the left shift, extra source bits sit above the field. A 32-bit word has
                // already lost them, but with a 16-bit word they are still in the register, and
                // shifting right would bring them down into the word, hence the mask.
                merge_shifted(t, masksource && L != 32, field_mask(L - len, len), OP_SHR, x, v);
            } else {
                // Masked whatever the word size: source bits above the field would land in
                // the first word itself when the field ends below its top bit.
                merge_shifted(t, masksource, low_bits(len), OP_SHL, x, v);
            }
        }
        store_word(loadsize, v, sref.ref);
        // Second word.
        const TRegister w = get_int_register(list, OS_32);
        load_ref_to_reg(list, loadsize, OS_32, second, w);
        const TRegister s = get_int_register(list, OS_32);
        // Computed as a subtraction and a negation, s becomes L - x, or 2 * L - len - x on a
        // big-endian target. With L 16, length 8 and index 12 the second word holds four bits:
        // little-endian shifts the value right by 4, big-endian shifts it left by 12.
        op_const_reg_reg(list, OP_SUB, OS_32, big ? 2 * L - len : L, x, s);
        op_reg_reg(list, OP_NEG, OS_32, s, s);
        // When a little-endian element ends in the first word, s is at least the length, so the
        // shifted mask is empty and the second word is written back unchanged.
        if (needclear) clear_shifted(low_bits(len), big ? OP_SHL : OP_SHR, s, w);
        if (needsource)
            merge_shifted(source_value(), masksource && !big, low_bits(len), big ? OP_SHL : OP_SHR,
                          s, w);
        store_word(loadsize, w, second);
        return;
    }

    if (twoloads) {
        const TRegister w = get_int_register(list, OS_32);
        load_ref_to_reg(list, loadsize, OS_32, second, w);
        // The pieces below are taken from reg itself, so for all zeros or all ones the constant is
        // first written into it. A caller using those options must pass a register whose content
        // it can lose.
        if (opt == SL_SETZERO || opt == SL_SETMAX)
            load_const_to_reg(list, fromsize, opt == SL_SETZERO ? 0 : low_bits(len), reg);
        // The field is cut at the word boundary. With an 8-bit word, start 5 and length 6, three
        // bits go into the first word and three into the second.
        const int32_t first_len = L - start;
        const int32_t rest_len = len - first_len;
        // On a big-endian target the first word takes the high part of the value, which starts
        // above the bits left for the second word: 5 + 6 - 8 = 3. On a little-endian target it
        // takes the low part, placed at the field's start bit.
        const int32_t s1 = big ? start + len - L : 0;
        const int32_t d1 = big ? 0 : start;
        move_subsetreg_to_subsetreg(
            list, subsetsize, subsetsize,
            tsubsetregister{reg, static_cast<uint8_t>(s1), static_cast<uint8_t>(first_len),
                            fromsize},
            tsubsetregister{v, static_cast<uint8_t>(d1), static_cast<uint8_t>(first_len), OS_32});
        store_word(loadsize, v, sref.ref);
        // The rest of the value: the bits above the first piece on a little-endian target, stored
        // from bit 0, or the low bits on a big-endian one, stored at the top of the second word.
        // In the example above, d2 is 16 - 6 - 5 = 5, so they fill bits 5 to 7.
        const int32_t s2 = big ? 0 : L - start;
        const int32_t d2 = big ? 2 * L - len - start : 0;
        move_subsetreg_to_subsetreg(
            list, fromsize, subsetsize,
            tsubsetregister{reg, static_cast<uint8_t>(s2), static_cast<uint8_t>(rest_len),
                            fromsize},
            tsubsetregister{w, static_cast<uint8_t>(d2), static_cast<uint8_t>(rest_len), OS_32});
        store_word(loadsize, w, second);
        return;
    }

    if (x != 0) {
        // As on the two-word path, an index excludes a constant start and a full 32-bit field.
        if (start != 0) raise_internal_error(2006081710);
        if (len == 32) raise_internal_error(2006081711);
        const TRegister s = get_int_register(list, OS_32);
        // Works on a copy of the index, since the big-endian case changes it and the caller may
        // still need the original.
        move_reg_to_reg(list, OS_32, OS_32, x, s);
        if (big) {
            // Gives L - len - x, the bit number counted from the bottom of the word. With an 8-bit
            // word, length 2 and index 0 this is 6, the topmost pair of bits.
            op_const_reg(list, OP_SUB, OS_32, L - len, s);
            op_reg_reg(list, OP_NEG, OS_32, s, s);
        }
        if (needclear) clear_shifted(low_bits(len), OP_SHL, s, v);
        if (needsource)
            merge_shifted(source_value(), opt != SL_REGNOSRCMASK, low_bits(len), OP_SHL, s, v);
    } else {
        // The same change from counting at the top to counting from bit 0 as in
        // load_subsetref_to_reg; both must agree, or a stored field would be read back from
        // another place.
        const int32_t startp = big ? L - start - len : start;
        store_reg_to_subsetreg_core(
            list, fromsize, subsetsize, reg,
            tsubsetregister{v, static_cast<uint8_t>(startp), sref.bit_length, OS_32}, opt);
    }
    store_word(loadsize, v, sref.ref);
}

// ---- Floating point and vectors -----------------------------------------------------------------

void tcg::move_fpu_reg_to_reg(TAsmList& /*list*/, TCgSize /*size*/, TRegister /*src*/,
                              TRegister /*dst*/) {
    abstract_error();
}

void tcg::load_fpu_ref_to_reg(TAsmList& /*list*/, TCgSize /*size*/, const treference& /*ref*/,
                              TRegister /*reg*/) {
    abstract_error();
}

void tcg::store_fpu_reg_to_ref(TAsmList& /*list*/, TCgSize /*size*/, TRegister /*reg*/,
                               const treference& /*ref*/) {
    abstract_error();
}

void tcg::pass_fpu_reg_as_param(TAsmList& list, TCgSize size, TRegister reg, const TCGPara& para) {
    // A float in integer registers may occupy several pieces: it goes through memory.
    if (para.location && is_int_register_loc(para.location->loc)) {
        treference tmp;
        temp_generator->get_temp(list, cgsize_bytes[size], tt_normal, tmp);
        store_fpu_reg_to_ref(list, size, reg, tmp);
        pass_fpu_ref_as_param(list, size, tmp, para);
        // The temporary may be reused from here on: the parameter has been read back from it by
        // the line above.
        temp_generator->unget_temp(list, tmp);
        return;
    }
    para.check_single_location();
    const TCGParaLocation& piece = *para.location;
    if (is_reference_loc(piece.loc))
        store_fpu_reg_to_ref(list, size, reg, para_memory(piece));
    else if (is_fpu_register_loc(piece.loc))
        move_fpu_reg_to_reg(list, size, reg, piece.register_);
    else
        raise_internal_error(2002071004);
}

void tcg::pass_fpu_ref_as_param(TAsmList& list, TCgSize size, const treference& ref,
                                const TCGPara& para) {
    para.check_single_location();
    const TCGParaLocation& piece = *para.location;
    if (is_reference_loc(piece.loc))
        copy_block(list, ref, para_memory(piece), cgsize_bytes[size]);
    else if (is_fpu_register_loc(piece.loc))
        load_fpu_ref_to_reg(list, size, ref, piece.register_);
    else
        raise_internal_error(200402201);
}

void tcg::move_mm_reg_to_reg(TAsmList& /*list*/, TCgSize /*fromsize*/, TCgSize /*tosize*/,
                             TRegister /*src*/, TRegister /*dst*/, const tmmshuffle* /*shuffle*/) {
    abstract_error();
}

void tcg::load_mm_ref_to_reg(TAsmList& /*list*/, TCgSize /*fromsize*/, TCgSize /*tosize*/,
                             const treference& /*ref*/, TRegister /*reg*/,
                             const tmmshuffle* /*shuffle*/) {
    abstract_error();
}

void tcg::store_mm_reg_to_ref(TAsmList& /*list*/, TCgSize /*fromsize*/, TCgSize /*tosize*/,
                              TRegister /*reg*/, const treference& /*ref*/,
                              const tmmshuffle* /*shuffle*/) {
    abstract_error();
}

void tcg::pass_mm_reg_as_param(TAsmList& list, TCgSize size, TRegister reg, const TCGPara& para,
                               const tmmshuffle* shuffle) {
    // The shuffle is handed on to the move or store, so the elements may still be rearranged on
    // their way into the parameter.
    para.check_single_location();
    const TCGParaLocation& piece = *para.location;
    if (is_reference_loc(piece.loc))
        store_mm_reg_to_ref(list, size, piece.size, reg, para_memory(piece), shuffle);
    else if (is_mm_register_loc(piece.loc))
        move_mm_reg_to_reg(list, size, piece.size, reg, piece.register_, shuffle);
    else
        raise_internal_error(200310123);
}

namespace {

/// The shuffle an operation after a shuffled load uses: the shuffle itself, or its scalar copy
/// (kept in `storage`) when it moves elements.
const tmmshuffle* operation_shuffle(const tmmshuffle* shuffle, tmmshuffle& storage) {
    // After a load has rearranged the elements they already sit where they belong, so moving them
    // again would scramble them. The returned pointer may refer to storage, which therefore has to
    // outlive its use.
    if (!shuffle_is_not_identity(shuffle)) return shuffle;
    storage = *shuffle;
    make_shuffle_scalar(storage);
    return &storage;
}

} // namespace

void tcg::pass_mm_ref_as_param(TAsmList& list, TCgSize size, const treference& ref,
                               const TCGPara& para, const tmmshuffle* shuffle) {
    para.check_single_location();
    // The register takes the size of the parameter's piece, so that a change of precision happens
    // during the load and the value is then passed without one.
    const TCgSize locsize = para.location->size;
    const TRegister r = get_mm_register(list, locsize);
    load_mm_ref_to_reg(list, size, locsize, ref, r, shuffle);
    tmmshuffle storage;
    pass_mm_reg_as_param(list, locsize, r, para, operation_shuffle(shuffle, storage));
}

void tcg::pass_mm_loc_as_param(TAsmList& list, const tlocation& loc, const TCGPara& para,
                               const tmmshuffle* shuffle) {
    if (is_reference_loc(loc.loc))
        pass_mm_ref_as_param(list, loc.size, loc.reference, para, shuffle);
    else if (is_mm_register_loc(loc.loc))
        pass_mm_reg_as_param(list, loc.size, loc.register_(), para, shuffle);
    else
        raise_internal_error(200310123);
}

void tcg::op_mm_reg_reg(TAsmList& /*list*/, topcg /*op*/, TCgSize /*size*/, TRegister /*src*/,
                        TRegister /*dst*/, const tmmshuffle* /*shuffle*/) {
    abstract_error();
}

void tcg::op_mm_ref_reg(TAsmList& list, topcg op, TCgSize size, const treference& ref,
                        TRegister reg, const tmmshuffle* shuffle) {
    // The memory operand is loaded into its own register first, with the shuffle applied there;
    // the operation itself then sees elements in place.
    const TRegister r = get_mm_register(list, size);
    load_mm_ref_to_reg(list, size, size, ref, r, shuffle);
    tmmshuffle storage;
    op_mm_reg_reg(list, op, size, r, reg, operation_shuffle(shuffle, storage));
}

void tcg::op_mm_loc_reg(TAsmList& list, topcg op, TCgSize size, const tlocation& loc, TRegister reg,
                        const tmmshuffle* shuffle) {
    if (is_reference_loc(loc.loc))
        op_mm_ref_reg(list, op, size, loc.reference, reg, shuffle);
    else if (is_mm_register_loc(loc.loc))
        op_mm_reg_reg(list, op, size, loc.register_(), reg, shuffle);
    else
        raise_internal_error(200312232);
}

void tcg::op_mm_reg_ref(TAsmList& list, topcg op, TCgSize size, TRegister reg,
                        const treference& ref, const tmmshuffle* shuffle) {
    const TRegister r = get_mm_register(list, size);
    load_mm_ref_to_reg(list, size, size, ref, r, shuffle);
    tmmshuffle storage;
    // The same adapted shuffle serves the operation and the store back, since the loaded register
    // already has its elements in working order.
    const tmmshuffle* s = operation_shuffle(shuffle, storage);
    op_mm_reg_reg(list, op, size, reg, r, s);
    store_mm_reg_to_ref(list, size, size, r, ref, s);
}

// ---- Integer operations -------------------------------------------------------------------------

void tcg::op_const_reg(TAsmList& /*list*/, topcg /*op*/, TCgSize /*size*/, int32_t /*value*/,
                       TRegister /*reg*/) {
    abstract_error();
}

void tcg::op_const_ref(TAsmList& list, topcg op, TCgSize size, int32_t value,
                       const treference& ref) {
    // Read, change and write back through one scratch register; this is not a single access to the
    // memory operand.
    const TRegister r = get_int_register(list, size);
    load_ref_to_reg(list, size, size, ref, r);
    op_const_reg(list, op, size, value, r);
    store_reg_to_ref(list, size, size, r, ref);
}

void tcg::op_const_subsetreg(TAsmList& list, topcg op, TCgSize size, TCgSize subsetsize,
                             int32_t value, const tsubsetregister& sreg) {
    // The field is widened to the working size, the operation runs on a normal value, and the
    // insertion cuts the result back to the field's length. An overflow out of the field is
    // therefore lost and does not reach its neighbours.
    const TRegister r = get_int_register(list, size);
    move_subsetreg_to_reg(list, subsetsize, size, sreg, r);
    op_const_reg(list, op, size, value, r);
    move_reg_to_subsetreg(list, size, subsetsize, r, sreg);
}

void tcg::op_const_subsetref(TAsmList& list, topcg op, TCgSize size, TCgSize subsetsize,
                             int32_t value, const tsubsetreference& sref) {
    // Like the register version, except that the packed word is read twice: once to get the field
    // and once more when the result is merged back.
    const TRegister r = get_int_register(list, size);
    load_subsetref_to_reg(list, subsetsize, size, sref, r);
    op_const_reg(list, op, size, value, r);
    store_reg_to_subsetref(list, size, subsetsize, r, sref);
}

void tcg::op_reg_reg(TAsmList& /*list*/, topcg /*op*/, TCgSize /*size*/, TRegister /*src*/,
                     TRegister /*dst*/) {
    abstract_error();
}

void tcg::op_reg_ref(TAsmList& list, topcg op, TCgSize size, TRegister reg, const treference& ref) {
    const TRegister r = get_int_register(list, size);
    load_ref_to_reg(list, size, size, ref, r);
    op_reg_reg(list, op, size, reg, r);
    store_reg_to_ref(list, size, size, r, ref);
}

void tcg::op_ref_reg(TAsmList& list, topcg op, TCgSize size, const treference& ref, TRegister reg) {
    // Negation and complement have one operand, so the old content of reg is not needed. The value
    // can be loaded straight into reg and changed there without a scratch register.
    if (op == OP_NEG || op == OP_NOT) {
        load_ref_to_reg(list, size, size, ref, reg);
        op_reg_reg(list, op, size, reg, reg);
        return;
    }
    const TRegister r = get_int_register(list, size);
    load_ref_to_reg(list, size, size, ref, r);
    // The loaded value is the source and reg the destination, so a subtraction gives reg minus the
    // memory operand.
    op_reg_reg(list, op, size, r, reg);
}

void tcg::op_reg_subsetreg(TAsmList& list, topcg op, TCgSize size, TCgSize subsetsize,
                           TRegister reg, const tsubsetregister& sreg) {
    const TRegister r = get_int_register(list, size);
    move_subsetreg_to_reg(list, subsetsize, size, sreg, r);
    op_reg_reg(list, op, size, reg, r);
    move_reg_to_subsetreg(list, size, subsetsize, r, sreg);
}

void tcg::op_reg_subsetref(TAsmList& list, topcg op, TCgSize size, TCgSize subsetsize,
                           TRegister reg, const tsubsetreference& sref) {
    const TRegister r = get_int_register(list, size);
    load_subsetref_to_reg(list, subsetsize, size, sref, r);
    op_reg_reg(list, op, size, reg, r);
    store_reg_to_subsetref(list, size, subsetsize, r, sref);
}

void tcg::op_const_reg_reg(TAsmList& list, topcg op, TCgSize size, int32_t value, TRegister src,
                           TRegister dst) {
    // Computes dst := src op value. Copying first leaves src unchanged, and src and dst may be the
    // same register.
    move_reg_to_reg(list, size, size, src, dst);
    op_const_reg(list, op, size, value, dst);
}

void tcg::op_reg_reg_reg(TAsmList& list, topcg op, TCgSize size, TRegister src1, TRegister src2,
                         TRegister dst) {
    // The result is src2 op src1, which matters for subtraction and shifts: OP_SUB gives src2
    // minus src1.
    if (src1 == dst) {
        // Moving src2 into dst first would destroy src1.
        const TRegister r = get_int_register(list, size);
        move_reg_to_reg(list, size, size, src2, r);
        op_reg_reg(list, op, size, src1, r);
        move_reg_to_reg(list, size, size, r, dst);
        return;
    }
    move_reg_to_reg(list, size, size, src2, dst);
    op_reg_reg(list, op, size, src1, dst);
}

void tcg::op_const_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, int32_t value,
                                   TRegister src, TRegister dst, bool /*setflags*/,
                                   tlocation& ovloc) {
    // The generic form does not detect overflow, so it reports LOC_VOID as the overflow location.
    // A target that can test its flags replaces both checked forms.
    op_const_reg_reg(list, op, size, value, src, dst);
    reset_location(ovloc, LOC_VOID, OS_NO);
}

void tcg::op_reg_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, TRegister src1,
                                 TRegister src2, TRegister dst, bool /*setflags*/,
                                 tlocation& ovloc) {
    op_reg_reg_reg(list, op, size, src1, src2, dst);
    reset_location(ovloc, LOC_VOID, OS_NO);
}

// ---- Compares and jumps -------------------------------------------------------------------------

void tcg::compare_const_reg_and_jump(TAsmList& /*list*/, TCgSize /*size*/, TOpCmp /*cmp*/,
                                     int32_t /*value*/, TRegister /*reg*/, TAsmLabel* /*label*/) {
    abstract_error();
}

void tcg::compare_const_ref_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, int32_t value,
                                     const treference& ref, TAsmLabel* label) {
    const TRegister r = get_int_register(list, size);
    load_ref_to_reg(list, size, size, ref, r);
    // The loaded register takes the place of the memory operand, so the jump is taken exactly as
    // in the register form.
    compare_const_reg_and_jump(list, size, cmp, value, r, label);
}

void tcg::compare_reg_reg_and_jump(TAsmList& /*list*/, TCgSize /*size*/, TOpCmp /*cmp*/,
                                   TRegister /*reg1*/, TRegister /*reg2*/, TAsmLabel* /*label*/) {
    abstract_error();
}

void tcg::compare_ref_reg_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, const treference& ref,
                                   TRegister reg, TAsmLabel* label) {
    const TRegister r = get_int_register(list, size);
    load_ref_to_reg(list, size, size, ref, r);
    // The order of the two registers carries the meaning of the comparison: the operand named
    // first in the method's name goes first here too, and compare_reg_ref_and_jump passes them the
    // other way round.
    compare_reg_reg_and_jump(list, size, cmp, r, reg, label);
}

void tcg::compare_reg_ref_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, TRegister reg,
                                   const treference& ref, TAsmLabel* label) {
    const TRegister r = get_int_register(list, size);
    load_ref_to_reg(list, size, size, ref, r);
    compare_reg_reg_and_jump(list, size, cmp, reg, r, label);
}

void tcg::compare_subsetreg_reg_and_jump(TAsmList& list, TCgSize subsetsize, TCgSize cmpsize,
                                         TOpCmp cmp, const tsubsetregister& sreg, TRegister reg,
                                         TAsmLabel* label) {
    const TRegister r = get_int_register(list, cmpsize);
    // The field is extended to the comparison size first, since comparing it in place would bring
    // in neighbouring bits.
    move_subsetreg_to_reg(list, subsetsize, cmpsize, sreg, r);
    compare_reg_reg_and_jump(list, cmpsize, cmp, r, reg, label);
}

void tcg::compare_subsetref_reg_and_jump(TAsmList& list, TCgSize subsetsize, TCgSize cmpsize,
                                         TOpCmp cmp, const tsubsetreference& sref, TRegister reg,
                                         TAsmLabel* label) {
    const TRegister r = get_int_register(list, cmpsize);
    load_subsetref_to_reg(list, subsetsize, cmpsize, sref, r);
    compare_reg_reg_and_jump(list, cmpsize, cmp, r, reg, label);
}

void tcg::jump_to_symbol(TAsmList& /*list*/, const std::string& /*name*/) {
    abstract_error();
}

void tcg::jump_to_label(TAsmList& /*list*/, TAsmLabel* /*label*/) {
    abstract_error();
}

void tcg::jump_on_flags(TAsmList& /*list*/, TResFlags /*flags*/, TAsmLabel* /*label*/) {
    abstract_error();
}

void tcg::flags_to_reg(TAsmList& /*list*/, TCgSize /*size*/, TResFlags /*flags*/,
                       TRegister /*reg*/) {
    abstract_error();
}

void tcg::flags_to_ref(TAsmList& list, TCgSize size, TResFlags flags, const treference& ref) {
    // The flags are first turned into a value in a register of the wanted size, which is then
    // stored like any other.
    const TRegister r = get_int_register(list, size);
    flags_to_reg(list, size, flags, r);
    store_reg_to_ref(list, size, size, r, ref);
}

void tcg::optimize_op_const(topcg& op, int32_t& value) {
    // Changes op and value in place. OP_NONE means the operation has no effect and can be dropped;
    // OP_MOVE means the result is the constant itself, whatever the operand was. Anything not
    // listed below stays as it is.
    const bool overflow_checks = local_switch(cs_check_overflow);
    int32_t k = 0;
    // The power-of-two test sees the value sign-extended, so a negative value never is one.
    const bool power = is_power_of_two(static_cast<int64_t>(value), k);
    switch (op) {
    case OP_ADD:
    case OP_SUB:
        // The three outcomes here and below differ in whether the operand still matters: adding 0
        // keeps it, so nothing is emitted at all.
        if (value == 0) op = OP_NONE;
        break;
    case OP_AND:
        // And with all ones keeps the operand, while and with 0 always gives 0, which is the value
        // left for the move.
        if (value == -1)
            op = OP_NONE;
        else if (value == 0)
            op = OP_MOVE;
        break;
    case OP_OR:
        // The mirror image of the and case: or with 0 keeps the operand, or with -1 always gives
        // -1.
        if (value == 0)
            op = OP_NONE;
        else if (value == -1)
            op = OP_MOVE;
        break;
    case OP_DIV:
        // One is also a power of two, so it is tested first; otherwise it would become a shift by
        // 0.
        if (value == 1) {
            op = OP_NONE;
        } else if (power && !overflow_checks) {
            // An unsigned division by 8 becomes a right shift by 3.
            op = OP_SHR;
            value = k;
        }
        break;
    case OP_IDIV:
        // No shift for signed division: an arithmetic right shift rounds down, so -7 would give -4
        // for a divisor of 2, where the division rounds toward zero and gives -3.
        if (value == 1) op = OP_NONE;
        break;
    case OP_IMUL:
    case OP_MUL:
        if (value == 1) {
            op = OP_NONE;
        } else if (value == 0) {
            op = OP_MOVE;
        } else if (power && !overflow_checks) {
            // A multiplication by 16 becomes a left shift by 4. With overflow checking on, the
            // multiplication stays, since a shift does not report an overflow in the same way.
            op = OP_SHL;
            value = k;
        }
        break;
    case OP_SAR:
    case OP_SHL:
    case OP_SHR:
        if (value == 0) op = OP_NONE;
        break;
    case OP_NONE:
    case OP_MOVE:
    case OP_NEG:
    case OP_NOT:
    case OP_XOR: break;
    }
}

// ---- Exceptions, blocks, checks -----------------------------------------------------------------

void tcg::save_exception_reason(TAsmList& list, const treference& ref) {
    // The reason is the value in the function result register, so this must be emitted before
    // anything else uses r0.
    store_reg_to_ref(list, OS_32, OS_32, function_result_register, ref);
}

void tcg::save_exception_reason_const(TAsmList& list, const treference& ref, int32_t value) {
    store_const_to_ref(list, OS_32, value, ref);
}

void tcg::load_exception_reason(TAsmList& list, const treference& ref) {
    // Puts the saved reason back where save_exception_reason found it, overwriting r0.
    load_ref_to_reg(list, OS_32, OS_32, ref, function_result_register);
}

void tcg::copy_block(TAsmList& /*list*/, const treference& /*src*/, const treference& /*dst*/,
                     int32_t /*len*/) {
    abstract_error();
}

void tcg::copy_block_unaligned(TAsmList& list, const treference& src, const treference& dst,
                               int32_t len) {
    copy_block(list, src, dst, len);
}

void tcg::range_check(TAsmList& list, const tlocation& loc, tdef* fromdef, tdef* todef) {
    if (!local_switch(cs_check_range)) return;
    // Only ordinal and enumeration values have bounds to compare; for other source types no code
    // is emitted.
    if (fromdef->typ != orddef && fromdef->typ != enumdef) return;
    // An index is checked against the array's own bounds: its index type may be a wider one
    // (array[2..11] is indexed by a ShortInt).
    tdef* arraytype = todef->typ == arraydef ? todef : nullptr;
    // From here todef is the index type, used for size and signedness, while the bounds still come
    // from the array kept in arraytype.
    if (arraytype) todef = static_cast<tarraydef*>(todef)->rangedef;
    // Values wider than one register are checked by the 64-bit generator, which receives the index
    // type in place of an array.
    if (is_64bit_or_currency_type(fromdef) || is_64bit_or_currency_type(todef)) {
        code_generator_64->range_check64(list, loc, fromdef, todef);
        return;
    }
    int64_t lfrom = 0;
    int64_t hfrom = 0;
    int64_t lto = 0;
    int64_t hto = 0;
    type_range(fromdef, lfrom, hfrom);
    type_range(arraytype ? arraytype : todef, lto, hto);
    const bool from_signed = is_signed_type(fromdef);
    const bool to_signed = is_signed_type(todef);
    constexpr int64_t max_s32 = std::numeric_limits<int32_t>::max();
    constexpr int64_t min_s32 = std::numeric_limits<int32_t>::min();
    constexpr int64_t max_u32 = std::numeric_limits<uint32_t>::max();

    // The same type covering every 32-bit value cannot be out of range, so no check is emitted.
    if (fromdef == todef && ((lto == min_s32 && hto == max_s32) || (lto == 0 && hto == max_u32)))
        return;
    const int32_t fromsize = fromdef->size();
    const int32_t tosize = todef->size();
    // The target can hold everything the source type allows. That alone does not end the check: a
    // variable of a subrange type may contain a bit pattern outside its own bounds.
    if ((from_signed == to_signed || !from_signed) && lto <= lfrom && hfrom <= hto &&
        tosize >= fromsize) {
        // A wider target with enclosing bounds, such as a byte assigned to a 32-bit integer, never
        // needs a check.
        if (tosize > fromsize) return;
        // At equal size the check is dropped only if the target's bounds cover every bit pattern
        // of that size. For one byte this means -128 to 127 or 0 to 255; a subrange such as 0 to
        // 10 is still tested.
        if (from_signed == to_signed && tosize >= 1 && tosize <= 4) {
            const int32_t bits = 8 * tosize;
            const bool full = to_signed ? lto == -(int64_t{1} << (bits - 1)) &&
                                              hto == (int64_t{1} << (bits - 1)) - 1
                                        : lto == 0 && hto == (int64_t{1} << bits) - 1;
            if (full) return;
        }
    }
    if (from_signed != to_signed) {
        if (from_signed) {
            // A source that is always negative, or a target that starts above the signed maximum,
            // can never fit, so the error call is emitted without a test.
            if (hfrom < 0 || lto > max_s32) {
                call_by_name(list, rtlname::range_error);
                return;
            }
            // Without this limit a signed -1, which looks like 0xFFFFFFFF in the unsigned
            // comparison, would pass as a large valid value.
            if (hto > max_s32) hto = max_s32;
        } else {
            // The opposite mix: an unsigned source starting above the signed maximum, or a target
            // with negative values only, fails in every case.
            if (lfrom > max_s32 || hto < 0) {
                call_by_name(list, rtlname::range_error);
                return;
            }
            // An unsigned source has no negative values. With bounds -10 to 10 left alone,
            // 0xFFFFFFFF plus 10 wraps to 9 and would pass; starting at 0, it is above 10 and
            // fails.
            if (lto < 0) lto = 0;
        }
    }
    // The check works on its own copy, because the subtraction below changes the value.
    const TRegister r = get_int_register(list, OS_32);
    load_loc_to_reg(list, OS_32, loc, r);
    // Subtracting the lower bound lets one unsigned comparison test both ends. For 2 to 11, a
    // value of 11 gives 9 and passes, while 1 wraps to 0xFFFFFFFF, which is above 9, and reaches
    // the error call.
    op_const_reg(list, OP_SUB, OS_32, static_cast<int32_t>(lto), r);
    TAsmLabel* ok = current_asmdata->new_jump_label();
    compare_const_reg_and_jump(list, OS_32, OC_BE,
                               static_cast<int32_t>(static_cast<uint32_t>(hto - lto)), r, ok);
    call_by_name(list, rtlname::range_error);
    place_label(list, ok);
}

void tcg::overflow_check(TAsmList& /*list*/, const tlocation& /*loc*/, tdef* /*def*/) {
    abstract_error();
}

void tcg::overflow_check_with_location(TAsmList& list, const tlocation& loc, tdef* def,
                                       const tlocation& /*ovloc*/) {
    // The overflow location is ignored by default, matching the checked operations above, which
    // report LOC_VOID.
    overflow_check(list, loc, def);
}

void tcg::copy_value_open_array(TAsmList& list, const treference& ref, const tlocation& lenloc,
                                int32_t elesize, TRegister destreg) {
    TRegister h = 0;
    if (is_int_register_loc(lenloc.loc)) {
        h = lenloc.register_();
    } else {
        // The length is brought into a register only if it is not in one already; it is not
        // changed below, so the caller's register can be used directly.
        h = get_int_register(list, OS_32);
        load_loc_to_reg(list, OS_32, lenloc, h);
    }
    const TRegister s = get_int_register(list, OS_32);
    // The length location holds the highest index, so the element count is one more. An empty
    // array has -1 there and gives a size of 0 bytes.
    op_const_reg_reg(list, OP_ADD, OS_32, 1, h, s);
    op_const_reg(list, OP_IMUL, OS_32, elesize, s);
    const TRegister a = get_address_register(list);
    // The source address is fetched before the first call and stays in its own register until the
    // copy.
    load_address_to_reg(list, ref, a);

    TCGPara p1;
    TCGPara p2;
    TCGPara p3;
    helper_para(1, p1);
    pass_helper_register(*this, list, s, p1);
    call_helper(list, rtlname::getmem);
    // Must follow the allocation call directly: the block's address is in r0, which the next
    // parameters may overwrite. The size and source address are kept in ordinary registers that
    // live across the call.
    move_reg_to_reg(list, OS_32, OS_32, function_result_register, destreg);

    // The first parameter's record is set up anew, because it was already used for the allocation
    // call.
    helper_para(1, p1);
    helper_para(2, p2);
    helper_para(3, p3);
    // The parameters are filled from last to first, and each stays reserved until all three are
    // done, so that none is taken as a scratch register while another is being filled.
    param_manager->alloc_param_registers(list, p3);
    pass_reg_as_param(list, OS_32, s, p3);
    param_manager->alloc_param_registers(list, p2);
    pass_reg_as_param(list, OS_32, destreg, p2);
    param_manager->alloc_param_registers(list, p1);
    pass_reg_as_param(list, OS_32, a, p1);
    // Released only just before the call, because call_helper reserves the volatile registers
    // itself, parameter registers included.
    param_manager->dealloc_param_registers(list, p3);
    param_manager->dealloc_param_registers(list, p2);
    param_manager->dealloc_param_registers(list, p1);
    call_helper(list, rtlname::move);
}

void tcg::free_value_open_array(TAsmList& list, const tlocation& loc) {
    TCGPara p1;
    helper_para(1, p1);
    param_manager->alloc_param_registers(list, p1);
    // The location holds the address of the copy made by copy_value_open_array, in memory or in a
    // register.
    pass_loc_as_param(list, loc, p1);
    param_manager->dealloc_param_registers(list, p1);
    call_helper(list, rtlname::freemem);
}

// ---- Routine entry and exit ---------------------------------------------------------------------

void tcg::emit_profile_entry(TAsmList& /*list*/) {}

void tcg::emit_procedure_entry(TAsmList& /*list*/, int32_t /*localsize*/, bool /*nostackframe*/) {
    abstract_error();
}

void tcg::emit_procedure_exit(TAsmList& /*list*/, int32_t /*parasize*/, bool /*nostackframe*/) {
    abstract_error();
}

void tcg::save_standard_registers(TAsmList& list) {
    trgobj* rg = allocator_or_error(R_INTREGISTER, 200312122);
    int32_t used = 0;
    for (uint32_t n = first_standard_register; n <= last_standard_register; ++n) {
        if (regset_contains(rg->used_registers, n)) ++used;
        // Every register of the list is marked as preserved, used or not, and also when the method
        // then returns without saving anything.
        regset_include(rg->preserved_registers, n);
    }
    // With none of them used there is no save area, and save_reference is left alone.
    if (used == 0) return;
    treference& save = current_procinfo->save_reference;
    // Four bytes for each used register: with r4 and r7 in use the area is 8 bytes, r4 at offset 0
    // and r7 at offset 4. The place is remembered in the routine's procinfo for the restore.
    temp_generator->get_temp(list, 4 * used, tt_noreuse, save);
    treference slot = save;
    for (uint32_t n = first_standard_register; n <= last_standard_register; ++n) {
        // Skipped registers leave no gap, so the slot position depends on which lower registers
        // are used.
        if (!regset_contains(rg->used_registers, n)) continue;
        store_reg_to_ref(list, OS_32, OS_32, make_register(R_INTREGISTER, R_SUBNONE, n), slot);
        slot.offset += 4;
    }
}

void tcg::restore_standard_registers(TAsmList& list) {
    trgobj* rg = allocator_or_error(R_INTREGISTER, 200312122);
    // A copy, so that stepping through the slots does not move the saved reference, which is still
    // needed to release the area.
    treference slot = current_procinfo->save_reference;
    bool any = false;
    for (uint32_t n = first_standard_register; n <= last_standard_register; ++n) {
        // Must make the same choices in the same order as the save. If the used set changed in
        // between, registers would be loaded from the wrong slots.
        if (!regset_contains(rg->used_registers, n)) continue;
        const TRegister r = make_register(R_INTREGISTER, R_SUBNONE, n);
        emit_register_alloc_marker(list, r);
        load_ref_to_reg(list, OS_32, OS_32, slot, r);
        slot.offset += 4;
        any = true;
    }
    // Nothing was reserved when no register was used, so there is nothing to release then.
    if (any) temp_generator->unget_temp(list, current_procinfo->save_reference);
}

void tcg::emit_interface_wrapper(TAsmList& /*list*/, tprocdef* /*procdef*/,
                                 const std::string& /*labelname*/, int32_t /*ioffset*/) {
    abstract_error();
}

void tcg::adjust_self_by_offset(TAsmList& list, tprocdef* procdef, int32_t ioffset) {
    // The parameter locations are computed once and the flag remembers it, so later calls for the
    // same procedure reuse them.
    if (!procdef->has_paraloc_info) {
        param_manager->create_param_locations(procdef, callerside);
        procdef->has_paraloc_info = true;
    }
    // The hidden parameter is named "$self", which the table keys as "self".
    auto* self = dynamic_cast<tparavarsym*>(procdef->parast->find("self"));
    if (!self) raise_internal_error(200305251);
    // Self is changed where the caller put it, before the method itself runs. A plain memory or
    // register location is required; an absent piece or another kind is an internal error.
    const TCGParaLocation* piece = self->paraloc[callerside].location;
    if (piece && piece->loc == LOC_REFERENCE) {
        treference ref = para_memory(*piece);
        ref.offset += 4;
        op_const_ref(list, OP_SUB, piece->size, ioffset, ref);
    } else if (piece && piece->loc == LOC_REGISTER) {
        // Subtracting the offset in place turns the incoming pointer into the one the method
        // expects, without needing another register.
        op_const_reg(list, OP_SUB, piece->size, ioffset, piece->register_);
    } else {
        raise_internal_error(200309189);
    }
}

TRegister tcg::get_indirect_symbol_register(TAsmList& /*list*/, const std::string& /*name*/) {
    // Only Darwin addresses symbols through non-lazy pointers; no ARM target is Darwin.
    return 0;
}

void tcg::insert_literal_pools(TAsmList& /*code*/, TAsmList& /*literals*/) {}

void tcg::emit_exception_prologue() {}

TRegister tcg::register_by_name(std::string_view /*name*/) {
    // Register value 0 means no register, so by default no name is known.
    return 0;
}

// ---- Non-virtual common operations --------------------------------------------------------------

TRegister tcg::resize_register(TAsmList& list, TRegister reg, TCgSize size) {
    const TSubRegister sub = cpu_subregister(size);
    // As cpu_subregister gives R_SUBNONE for every size, a register without a sub-register view
    // comes back unchanged and no marker is added.
    if (sub == get_subregister(reg)) return reg;
    TRegister r = reg;
    set_subregister(r, sub);
    // Tells the allocator that the changed view is still the same register, so its live range goes
    // on.
    list.append(tai_regalloc::resize(r));
    return r;
}

void tcg::set_live_range_tracking(bool on) {
    for (auto& a : allocators)
        if (a) a->set_live_range_tracking(on);
}

void tcg::register_colour(TRegister& reg) {
    // Replaces the number in reg by the one the allocator chose; a register of a class without an
    // allocator stays as it is.
    if (trgobj* rg = allocator_of(get_register_type(reg))) rg->register_colour(reg);
}

void tcg::emit_register_alloc_marker(TAsmList& list, TRegister reg) {
    // Silent once do_register_allocation has switched the markers off.
    if (register_markers_wanted_) list.append(tai_regalloc::alloc(reg, nullptr));
}

void tcg::emit_register_dealloc_marker(TAsmList& list, TRegister reg) {
    if (register_markers_wanted_) list.append(tai_regalloc::dealloc(reg, nullptr));
}

void tcg::emit_register_sync(TAsmList& list, TRegister reg) {
    // Unlike the two markers above, this one is added unconditionally, and it is also reported as
    // a use, so the register's live range reaches at least this point.
    tai_regalloc* marker = tai_regalloc::sync(reg);
    list.append(marker);
    add_reg_instruction(marker, reg);
}

void tcg::load_loc_to_reg(TAsmList& list, TCgSize tosize, const tlocation& loc, TRegister reg) {
    // The general way to get an ordinal value into a register, whatever holds it: the source size
    // comes from the location and the result has tosize. Flags, jumps, floating-point and vector
    // locations must be converted by the caller first.
    if (loc.loc == LOC_CONSTANT)
        load_const_to_reg(list, tosize, loc.value(), reg);
    else if (is_reference_loc(loc.loc))
        load_ref_to_reg(list, loc.size, tosize, loc.reference, reg);
    else if (is_int_register_loc(loc.loc))
        move_reg_to_reg(list, loc.size, tosize, loc.register_(), reg);
    else if (is_subset_register_loc(loc.loc))
        move_subsetreg_to_reg(list, loc.size, tosize, loc.subset_register, reg);
    else if (is_subset_reference_loc(loc.loc))
        load_subsetref_to_reg(list, loc.size, tosize, loc.subset_reference, reg);
    else
        raise_internal_error(200109092);
}

void tcg::store_loc_to_ref(TAsmList& list, TCgSize tosize, const tlocation& loc,
                           const treference& ref) {
    // The same choices as load_loc_to_reg with memory as the target. Constants need no source
    // size; the other kinds are converted from loc.size.
    if (loc.loc == LOC_CONSTANT)
        store_const_to_ref(list, tosize, loc.value(), ref);
    else if (is_reference_loc(loc.loc))
        copy_ref_to_ref(list, loc.size, tosize, loc.reference, ref);
    else if (is_int_register_loc(loc.loc))
        store_reg_to_ref(list, loc.size, tosize, loc.register_(), ref);
    else if (is_subset_register_loc(loc.loc))
        store_subsetreg_to_ref(list, loc.size, tosize, loc.subset_register, ref);
    else if (is_subset_reference_loc(loc.loc))
        copy_subsetref_to_ref(list, loc.size, tosize, loc.subset_reference, ref);
    else
        raise_internal_error(200109302);
}

void tcg::load_const_to_loc(TAsmList& list, int32_t value, const tlocation& loc) {
    // Here the location is the destination, so a constant location makes no sense and falls
    // through to the internal error.
    if (is_reference_loc(loc.loc))
        store_const_to_ref(list, loc.size, value, loc.reference);
    else if (is_int_register_loc(loc.loc))
        load_const_to_reg(list, loc.size, value, loc.register_());
    else if (is_subset_register_loc(loc.loc))
        load_const_to_subsetreg(list, loc.size, value, loc.subset_register);
    else if (is_subset_reference_loc(loc.loc))
        store_const_to_subsetref(list, loc.size, value, loc.subset_reference);
    else
        raise_internal_error(200203272);
}

void tcg::store_reg_to_loc(TAsmList& list, TCgSize fromsize, TRegister reg, const tlocation& loc) {
    // The value is converted from fromsize to the destination's own size; for the bit-field kinds
    // that size describes the field.
    if (is_reference_loc(loc.loc))
        store_reg_to_ref(list, fromsize, loc.size, reg, loc.reference);
    else if (is_int_register_loc(loc.loc))
        move_reg_to_reg(list, fromsize, loc.size, reg, loc.register_());
    else if (is_subset_register_loc(loc.loc))
        move_reg_to_subsetreg(list, fromsize, loc.size, reg, loc.subset_register);
    else if (is_subset_reference_loc(loc.loc))
        store_reg_to_subsetref(list, fromsize, loc.size, reg, loc.subset_reference);
    else
        raise_internal_error(200203271);
}

void tcg::load_loc_to_subsetreg(TAsmList& list, TCgSize subsetsize, const tlocation& loc,
                                const tsubsetregister& sreg) {
    // A constant goes its own way because its bits can be masked at compile time, without a
    // scratch register.
    if (loc.loc == LOC_CONSTANT)
        load_const_to_subsetreg(list, subsetsize, loc.value(), sreg);
    else if (is_reference_loc(loc.loc))
        load_ref_to_subsetreg(list, loc.size, subsetsize, loc.reference, sreg);
    else if (is_int_register_loc(loc.loc))
        move_reg_to_subsetreg(list, loc.size, subsetsize, loc.register_(), sreg);
    else if (is_subset_register_loc(loc.loc))
        move_subsetreg_to_subsetreg(list, loc.size, subsetsize, loc.subset_register, sreg);
    else if (is_subset_reference_loc(loc.loc))
        load_subsetref_to_subsetreg(list, loc.size, subsetsize, loc.subset_reference, sreg);
    else
        raise_internal_error(2006052310);
}

void tcg::pass_loc_as_param(TAsmList& list, const tlocation& loc, const TCGPara& para) {
    // Bit fields, flags and floating-point values are not accepted; they have to be loaded into a
    // register or passed by their own methods.
    if (loc.loc == LOC_CONSTANT)
        pass_const_as_param(list, loc.size, loc.value(), para);
    else if (is_reference_loc(loc.loc))
        pass_ref_as_param(list, loc.size, loc.reference, para);
    else if (is_int_register_loc(loc.loc))
        pass_reg_as_param(list, loc.size, loc.register_(), para);
    else
        raise_internal_error(2002032211);
}

void tcg::op_const_loc(TAsmList& list, topcg op, int32_t value, const tlocation& loc) {
    // The location is both an operand and the destination. For bit fields the location's size
    // serves as the working size and as the field's type, so the arithmetic is done in the field's
    // own type.
    if (is_reference_loc(loc.loc))
        op_const_ref(list, op, loc.size, value, loc.reference);
    else if (is_int_register_loc(loc.loc))
        op_const_reg(list, op, loc.size, value, loc.register_());
    else if (is_subset_register_loc(loc.loc))
        op_const_subsetreg(list, op, loc.size, loc.size, value, loc.subset_register);
    else if (is_subset_reference_loc(loc.loc))
        op_const_subsetref(list, op, loc.size, loc.size, value, loc.subset_reference);
    else
        raise_internal_error(200109061);
}

void tcg::op_reg_loc(TAsmList& list, topcg op, TRegister reg, const tlocation& loc) {
    // The register is the right-hand operand: OP_SUB subtracts reg from the value at the location
    // and leaves reg unchanged.
    if (is_reference_loc(loc.loc))
        op_reg_ref(list, op, loc.size, reg, loc.reference);
    else if (is_int_register_loc(loc.loc))
        op_reg_reg(list, op, loc.size, reg, loc.register_());
    else if (is_subset_register_loc(loc.loc))
        op_reg_subsetreg(list, op, loc.size, loc.size, reg, loc.subset_register);
    else if (is_subset_reference_loc(loc.loc))
        op_reg_subsetref(list, op, loc.size, loc.size, reg, loc.subset_reference);
    else
        raise_internal_error(200109061);
}

void tcg::compare_const_loc_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, int32_t value,
                                     const tlocation& loc, TAsmLabel* label) {
    if (is_reference_loc(loc.loc)) {
        compare_const_ref_and_jump(list, size, cmp, value, loc.reference, label);
    } else if (is_int_register_loc(loc.loc)) {
        compare_const_reg_and_jump(list, size, cmp, value, loc.register_(), label);
    } else if (is_subset_register_loc(loc.loc) || is_subset_reference_loc(loc.loc)) {
        // A bit field is extracted in the comparison size first, after which the normal register
        // comparison applies.
        const TRegister r = get_int_register(list, size);
        load_loc_to_reg(list, size, loc, r);
        compare_const_reg_and_jump(list, size, cmp, value, r, label);
    } else {
        raise_internal_error(200109061);
    }
}

void tcg::compare_loc_reg_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, const tlocation& loc,
                                   TRegister reg, TAsmLabel* label) {
    // Memory and registers are compared in the size given by the caller. Bit fields also hand over
    // loc.size, which decides whether they are extended by sign or by zero.
    if (loc.loc == LOC_CONSTANT)
        compare_const_reg_and_jump(list, size, cmp, loc.value(), reg, label);
    else if (is_reference_loc(loc.loc))
        compare_ref_reg_and_jump(list, size, cmp, loc.reference, reg, label);
    else if (is_int_register_loc(loc.loc))
        compare_reg_reg_and_jump(list, size, cmp, loc.register_(), reg, label);
    else if (is_subset_register_loc(loc.loc))
        compare_subsetreg_reg_and_jump(list, loc.size, size, cmp, loc.subset_register, reg, label);
    else if (is_subset_reference_loc(loc.loc))
        compare_subsetref_reg_and_jump(list, loc.size, size, cmp, loc.subset_reference, reg, label);
    else
        raise_internal_error(200203231);
}

void tcg::compare_reg_loc_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, TRegister reg,
                                   const tlocation& loc, TAsmLabel* label) {
    // Reuses the method above with the operands exchanged, so the comparison must be mirrored, not
    // negated: OC_LT becomes OC_GT, and the unsigned OC_BE becomes OC_AE, while OC_EQ stays.
    compare_loc_reg_and_jump(list, size, swap_opcmp(cmp), loc, reg, label);
}

void tcg::load_loc_to_fpu_reg(TAsmList& list, const tlocation& loc, TRegister reg) {
    // The location's size is used for the load, so no change of precision is requested here.
    if (is_reference_loc(loc.loc))
        load_fpu_ref_to_reg(list, loc.size, loc.reference, reg);
    else if (is_fpu_register_loc(loc.loc))
        move_fpu_reg_to_reg(list, loc.size, loc.register_(), reg);
    else
        raise_internal_error(200203301);
}

void tcg::store_fpu_reg_to_loc(TAsmList& list, TCgSize size, TRegister reg, const tlocation& loc) {
    // The given size decides how much is stored; the location's own size is not consulted.
    if (is_reference_loc(loc.loc))
        store_fpu_reg_to_ref(list, size, reg, loc.reference);
    else if (is_fpu_register_loc(loc.loc))
        move_fpu_reg_to_reg(list, size, reg, loc.register_());
    else
        raise_internal_error(48991);
}

void tcg::load_mm_loc_to_reg(TAsmList& list, TCgSize size, const tlocation& loc, TRegister reg,
                             const tmmshuffle* shuffle) {
    // Converts from the location's size to size on the way, and applies the shuffle in the same
    // step.
    if (is_reference_loc(loc.loc))
        load_mm_ref_to_reg(list, loc.size, size, loc.reference, reg, shuffle);
    else if (is_mm_register_loc(loc.loc))
        move_mm_reg_to_reg(list, loc.size, size, loc.register_(), reg, shuffle);
    else
        raise_internal_error(200310121);
}

// ---- Run-time helper sequences ------------------------------------------------------------------

void tcg::call_helper(TAsmList& list, const std::string& name) {
    // Reserving the volatile registers around the call keeps the allocator from leaving a value
    // that is needed afterwards in a register the helper may overwrite. Parameter registers must
    // be released before this point.
    alloc_volatile_registers(list);
    call_by_name(list, name);
    dealloc_volatile_registers(list);
}

void tcg::copy_shortstring(TAsmList& list, const treference& src, const treference& dst,
                           uint8_t maxlen) {
    TCGPara p1;
    TCGPara p2;
    TCGPara p3;
    helper_para(1, p1);
    helper_para(2, p2);
    helper_para(3, p3);
    // Filled from the last parameter to the first: destination, source, then the maximum length.
    // Each one stays reserved while the next address is computed, since that computation asks for
    // registers of its own.
    param_manager->alloc_param_registers(list, p3);
    pass_address_as_param(list, dst, p3);
    param_manager->alloc_param_registers(list, p2);
    pass_address_as_param(list, src, p2);
    param_manager->alloc_param_registers(list, p1);
    pass_const_as_param(list, OS_32, maxlen, p1);
    param_manager->dealloc_param_registers(list, p3);
    param_manager->dealloc_param_registers(list, p2);
    param_manager->dealloc_param_registers(list, p1);
    call_helper(list, rtlname::shortstr_assign);
}

void tcg::increment_reference(TAsmList& list, tdef* def, const treference& ref) {
    std::string helper;
    // The helpers normally receive the pointer stored in the variable. The one for wide strings
    // receives the address of the variable, so it is able to change the variable itself.
    bool by_value = true;
    if (is_com_interface_type(def)) {
        helper = rtlname::intf_incr_ref;
    } else if (is_ansistring_type(def)) {
        helper = rtlname::ansistr_incr_ref;
    } else if (is_widestring_type(def)) {
        helper = rtlname::widestr_incr_ref;
        by_value = false;
    } else if (is_dynamic_array_type(def)) {
        helper = rtlname::dynarray_incr_ref;
    }
    // No dedicated helper fits, so the general one is called with the type's initialisation
    // information, which describes the references inside, for example in a record.
    if (helper.empty()) {
        call_with_init_rtti(list, rtlname::addref, def, ref);
        return;
    }
    TCGPara p1;
    helper_para(1, p1);
    param_manager->alloc_param_registers(list, p1);
    if (by_value)
        pass_ref_as_param(list, OS_32, ref, p1);
    else
        pass_address_as_param(list, ref, p1);
    param_manager->dealloc_param_registers(list, p1);
    call_helper(list, helper);
}

void tcg::decrement_reference(TAsmList& list, tdef* def, const treference& ref) {
    std::string helper;
    const bool dynarray = is_dynamic_array_type(def);
    if (is_com_interface_type(def))
        helper = rtlname::intf_decr_ref;
    else if (is_ansistring_type(def))
        helper = rtlname::ansistr_decr_ref;
    else if (is_widestring_type(def))
        helper = rtlname::widestr_decr_ref;
    else if (dynarray)
        helper = rtlname::dynarray_decr_ref;
    // As in increment_reference, types without a helper of their own are handled through their
    // type information.
    if (helper.empty()) {
        call_with_init_rtti(list, rtlname::decref, def, ref);
        return;
    }
    // The dynamic array helper needs the type information as a second parameter. Both addresses
    // are computed into ordinary registers before any parameter is filled, because each parameter
    // register is released as soon as it has its value.
    TRegister rtti = 0;
    if (dynarray) {
        rtti = get_address_register(list);
        load_address_to_reg(list, init_rtti_reference(def), rtti);
    }
    const TRegister addr = get_address_register(list);
    // The address of the variable is passed for every type here, unlike in increment_reference.
    load_address_to_reg(list, ref, addr);
    TCGPara p1;
    TCGPara p2;
    helper_para(1, p1);
    helper_para(2, p2);
    if (dynarray) pass_helper_register(*this, list, rtti, p2);
    pass_helper_register(*this, list, addr, p1);
    call_helper(list, helper);
}

void tcg::pass_helper_address(TAsmList& list, const treference& ref, TCGPara& para) {
    // Leaves the parameter reserved: the caller must release it after the remaining ones are
    // filled and before the call.
    param_manager->alloc_param_registers(list, para);
    pass_address_as_param(list, ref, para);
}

void tcg::call_with_init_rtti(TAsmList& list, const std::string& helper, tdef* def,
                              const treference& ref) {
    TCGPara p1;
    TCGPara p2;
    helper_para(1, p1);
    helper_para(2, p2);
    // The type information goes into the second parameter first. It stays reserved while the
    // variable's address is computed for the first one, so that computation cannot take its
    // register.
    pass_helper_address(list, init_rtti_reference(def), p2);
    pass_helper_address(list, ref, p1);
    param_manager->dealloc_param_registers(list, p1);
    param_manager->dealloc_param_registers(list, p2);
    call_helper(list, helper);
}

namespace {

/// Types whose variables are a single reference-counted pointer: initialised with nil inline.
bool is_managed_pointer(tdef* def) {
    return is_ansistring_type(def) || is_widestring_type(def) || is_com_interface_type(def);
}

} // namespace

void tcg::initialize_managed(TAsmList& list, tdef* def, const treference& ref) {
    // Nil is a valid empty value for all of these, so storing a zero is enough and no helper call
    // is needed.
    if (is_managed_pointer(def) || is_dynamic_array_type(def)) {
        store_const_to_ref(list, OS_32, 0, ref);
        return;
    }
    call_with_init_rtti(list, rtlname::initialize, def, ref);
}

void tcg::finalize_managed(TAsmList& list, tdef* def, const treference& ref) {
    // Dynamic arrays are not included here, although they are in initialize_managed: they are
    // finalised through their type information.
    if (is_managed_pointer(def)) {
        decrement_reference(list, def, ref);
        // Clearing the variable after its reference is given up means a second finalisation finds
        // nil and not a stale pointer.
        store_const_to_ref(list, OS_32, 0, ref);
        return;
    }
    call_with_init_rtti(list, rtlname::finalize, def, ref);
}

void tcg::call_error_handler(TAsmList& list, TRegister reg) {
    // No code at all is emitted when neither object nor range checking is on for this part of the
    // source.
    if (!local_switch(cs_check_object) && !local_switch(cs_check_range)) return;
    TAsmLabel* ok = current_asmdata->new_jump_label();
    // The register holds the value under test: anything other than 0 jumps past the error call.
    compare_const_reg_and_jump(list, OS_32, OC_NE, 0, reg, ok);
    TCGPara p1;
    helper_para(1, p1);
    param_manager->alloc_param_registers(list, p1);
    pass_const_as_param(list, OS_32, 210, p1);
    param_manager->dealloc_param_registers(list, p1);
    // The helper does not return: nothing needs to survive the call.
    call_by_name(list, rtlname::handle_error);
    place_label(list, ok);
}

void tcg::check_object(TAsmList& list, TRegister reg, tobjectdef* objdef) {
    const bool full = local_switch(cs_check_object);
    // Either switch asks for a check, but object checking takes precedence and selects the
    // extended helper, which also receives the address of the class's method table.
    if (!full && !local_switch(cs_check_range)) return;
    TCGPara p1;
    TCGPara p2;
    helper_para(1, p1);
    if (full) {
        helper_para(2, p2);
        treference vmt;
        reset_reference_symbol(vmt, current_asmdata->ref_asm_symbol(objdef->vmt_mangled_name()), 0);
        // Reserved until the object pointer is in place, and so released by hand below; the first
        // parameter is released by pass_helper_register itself.
        pass_helper_address(list, vmt, p2);
    }
    pass_helper_register(*this, list, reg, p1);
    if (full) param_manager->dealloc_param_registers(list, p2);
    call_helper(list, full ? rtlname::check_object_ext : rtlname::check_object);
}

// ---- Start-up and shut-down ---------------------------------------------------------------------

void cgobj_init() {
    // A generator that is already installed is kept. The plain tcg created otherwise raises the
    // abstract error for its primitives, so real code generation needs a target's class here.
    if (!code_generator) code_generator = std::make_unique<tcg>();
}

void cgobj_done() {
    // Destroys the generator and its 64-bit companion; afterwards cgobj_init can install a new one
    // of the first.
    code_generator.reset();
    code_generator_64.reset();
}

} // namespace kqc
