// 64-bit values on a 32-bit target: every pair operation becomes two operations of the 32-bit
// code generator, with the halves in the target's memory order.
#include "codegen/cg64f32.h"

#include "asmout/aasmdata.h"
#include "codegen/cgobj.h"
#include "codegen/parabase.h"
#include "infra/rtlnames.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"

namespace kqc {

// The range check helpers below are not members and reach the 64-bit loads through this pointer,
// so it must be set before they meet a value in memory.
std::unique_ptr<tcg64> code_generator_64;

// Exchanges the two register names in place; no code is emitted.
void swap_register_pair(tregister64& pair) {
    std::swap(pair.low, pair.high);
}

namespace {

bool big_endian() {
    return target_info.endian == endian_big;
}

// Little-endian targets keep the low half first, big-endian ones the high half.
int32_t low_offset_delta() {
    return big_endian() ? 4 : 0;
}
// The counterpart of low_offset_delta: one of the two gives 0 and the other 4, so the halves fill
// the eight bytes without overlap.
int32_t high_offset_delta() {
    return big_endian() ? 0 : 4;
}

// Works on a copy, so the caller's reference keeps its offset. A value at offset 8 has its low
// half at 8 on a little-endian target and at 12 on a big-endian one.
treference low_half_ref(const treference& ref) {
    treference r = ref;
    r.offset += low_offset_delta();
    return r;
}
treference high_half_ref(const treference& ref) {
    treference r = ref;
    r.offset += high_offset_delta();
    return r;
}

// The two registers are requested separately, so nothing may rely on their being neighbours.
// Callers use the pair for intermediate values that must not disturb their operands.
tregister64 new_pair(TAsmList& list) {
    const TRegister low = cg().get_int_register(list, OS_32);
    const TRegister high = cg().get_int_register(list, OS_32);
    return make_register_pair(low, high);
}

/// The register loaded from memory first: the one whose word lies at the reference's offset.
TRegister first_loaded(tregister64 reg) {
    return big_endian() ? reg.high : reg.low;
}
// The register whose word lies 4 bytes after the reference's offset.
TRegister second_loaded(tregister64 reg) {
    return big_endian() ? reg.low : reg.high;
}

// The first half loaded must not destroy the address of the second: a base or index register
// that is also that half is first copied into a fresh address register.
void protect_address_registers(TAsmList& list, treference& ref, TRegister first) {
    // Without this return a register of 0 would match a base or index field that is 0 and cause a
    // pointless copy.
    if (first == 0) return;
    if (first == ref.base) {
        const TRegister copy = cg().get_address_register(list);
        // The copy is emitted ahead of the first load, while the register still holds the address.
        // If the low half is also the base, the first load overwrites that register and the second
        // goes through the copy.
        cg().move_reg_to_reg(list, OS_32, OS_32, ref.base, copy);
        ref.base = copy;
    } else if (first == ref.index) {
        const TRegister copy = cg().get_address_register(list);
        cg().move_reg_to_reg(list, OS_32, OS_32, ref.index, copy);
        ref.index = copy;
    }
}

// Only plain 64-bit bit-packed fields (no variable bit index) can be split into two words.
void check_whole_subsetref64(const tsubsetreference& sref, int32_t error) {
    // A field of 40 bits, or one whose bit position is known only at run time, stops here; the
    // number passed in tells which caller was at fault.
    if (sref.bit_index_register != 0 || sref.bit_length != 64) raise_internal_error(error);
}

void call_range_error(TAsmList& list) {
    // Code placed after this call is still emitted, so the checks put the label for the good case
    // directly behind it.
    cg().call_by_name(list, rtlname::range_error);
}

// Range-checks the low word of a 64-bit value as an ordinal of the range low..high.
void range_check_low_half(TAsmList& list, const tlocation& location, tordtype ordtype, int64_t low,
                          int64_t high, tdef* todef) {
    // Stands in as the source type for the 32-bit checker, telling it which values the low word
    // can hold at this point. It is deleted on return.
    const std::unique_ptr<torddef> temp = torddef::create_unlisted(ordtype, low, high);
    tlocation half;
    copy_location(half, location);
    // The copied location still describes 64 bits, while the 32-bit generator is to look at one
    // word.
    half.size = OS_32;
    // In memory the low word of a big-endian value comes second.
    if (is_reference_loc(location.loc) && big_endian()) half.reference.offset += 4;
    cg().range_check(list, half, temp.get(), todef);
}

// Narrowing from 64 bits: the high word must be 0 (or -1 for signed to signed), the low word
// then within the target's range.
void range_check_narrowing(TAsmList& list, const tlocation& location, tdef* fromdef, tdef* todef) {
    TRegister high;
    // A high word already in a register is tested where it is; one in memory needs a fresh
    // register first.
    if (is_int_register_loc(location.loc)) {
        high = location.register64.high;
    } else {
        high = cg().get_int_register(list, OS_32);
        code_generator_64->load_high_half_from_loc(list, location, high);
    }
    // The emitted code sorts values by their high word. 5 has 0 there and goes to positive; -5 has
    // -1 and goes to negative if both types are signed; 4294967296 has 1 and falls into the range
    // error.
    TAsmLabel* positive = current_asmdata->new_jump_label();
    cg().compare_const_reg_and_jump(list, OS_32, OC_EQ, 0, high, positive);
    const bool both_signed = is_signed_type(fromdef) && is_signed_type(todef);
    TAsmLabel* negative = nullptr;
    if (both_signed) {
        negative = current_asmdata->new_jump_label();
        cg().compare_const_reg_and_jump(list, OS_32, OC_EQ, -1, high, negative);
    }
    // Reached at run time when the high word matched neither accepted value.
    call_range_error(list);
    cg().place_label(list, positive);
    // With a high word of 0 the low word is a plain unsigned number: 0x80000000 means 2147483648
    // here, not a negative value, hence the full u32bit range.
    range_check_low_half(list, location, u32bit, 0, 0xFFFFFFFF, todef);
    // With no negative branch nothing follows the positive check, so there is nothing to jump
    // over.
    if (!both_signed) return;

    TAsmLabel* done = current_asmdata->new_jump_label();
    // Keeps the positive path from running into the negative checks.
    cg().jump_to_label(list, done);
    cg().place_label(list, negative);
    TRegister low;
    if (is_int_register_loc(location.loc)) {
        low = location.register64.low;
    } else {
        low = cg().get_int_register(list, OS_32);
        code_generator_64->load_low_half_from_loc(list, location, low);
    }
    TAsmLabel* low_negative = current_asmdata->new_jump_label();
    // A high word of -1 is a mere sign extension only when the low word is negative as well. High
    // -1 with low 5 is -4294967291, which does not fit in 32 bits and gets the range error.
    cg().compare_const_reg_and_jump(list, OS_32, OC_LT, 0, low, low_negative);
    call_range_error(list);
    cg().place_label(list, low_negative);
    // On this path the low word is known to be negative, so the source range is narrowed to
    // INT32_MIN..-1 before it is compared with the target's range.
    range_check_low_half(list, location, s32bit, INT32_MIN, -1, todef);
    cg().place_label(list, done);
}

bool is_u64bit(tdef* def) {
    // The cast gives null for a type that is not ordinal, and the answer is then false.
    auto* ord = dynamic_cast<torddef*>(def);
    return ord && ord->ordtype == u64bit;
}

// Between a 64-bit type and another one of the other signedness: the sign bit must be clear.
void range_check_sign(TAsmList& list, const tlocation& location, tdef* fromdef) {
    TRegister reg;
    TCgSize size = OS_32;
    if (is_int_register_loc(location.loc)) {
        // A 64-bit source has its sign bit in the high half. A narrower one has it in its single
        // register, which must be compared in the type's own size.
        if (is_64bit_or_currency_type(fromdef)) {
            reg = location.register64.high;
        } else {
            reg = location.register_();
            size = type_to_cgsize(fromdef);
        }
    } else {
        reg = cg().get_int_register(list, OS_32);
        // In memory the location's size decides. A narrower value is widened to 32 bits as it is
        // loaded, so the comparison size stays OS_32.
        if (location.size == OS_64 || location.size == OS_S64)
            code_generator_64->load_high_half_from_loc(list, location, reg);
        else
            cg().load_loc_to_reg(list, OS_32, location, reg);
    }
    TAsmLabel* ok = current_asmdata->new_jump_label();
    // The word is compared as signed, so an unsigned value from 2^63 upwards counts as negative
    // and fails, just as a negative signed value does.
    cg().compare_const_reg_and_jump(list, size, OC_GTE, 0, reg, ok);
    call_range_error(list);
    cg().place_label(list, ok);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// tcg64: abstract except the three-operand forms

void tcg64::store_const64_to_ref(TAsmList&, int64_t, const treference&) {
    // The bodies that only call abstract_error mark operations a concrete generator must supply.
    // tcg64f32 below overrides the loads, stores and moves by splitting them into halves.
    abstract_error();
}
void tcg64::store_reg64_to_ref(TAsmList&, tregister64, const treference&) {
    abstract_error();
}
void tcg64::load_ref_to_reg64(TAsmList&, const treference&, tregister64) {
    abstract_error();
}
void tcg64::move_reg64_to_reg64(TAsmList&, tregister64, tregister64) {
    abstract_error();
}
void tcg64::load_const64_to_reg64(TAsmList&, int64_t, tregister64) {
    abstract_error();
}
void tcg64::load_loc_to_reg64(TAsmList&, const tlocation&, tregister64) {
    abstract_error();
}
void tcg64::store_loc64_to_ref(TAsmList&, const tlocation&, const treference&) {
    abstract_error();
}
void tcg64::store_const64_to_loc(TAsmList&, int64_t, const tlocation&) {
    abstract_error();
}
void tcg64::move_reg64_to_loc(TAsmList&, tregister64, const tlocation&) {
    abstract_error();
}
void tcg64::load_subsetref_to_reg64(TAsmList&, const tsubsetreference&, tregister64) {
    abstract_error();
}
void tcg64::store_reg64_to_subsetref(TAsmList&, tregister64, const tsubsetreference&) {
    abstract_error();
}
void tcg64::store_const64_to_subsetref(TAsmList&, int64_t, const tsubsetreference&) {
    abstract_error();
}
void tcg64::copy_ref_to_subsetref64(TAsmList&, const treference&, const tsubsetreference&) {
    abstract_error();
}
void tcg64::copy_subsetref_to_subsetref64(TAsmList&, const tsubsetreference&,
                                          const tsubsetreference&) {
    abstract_error();
}
void tcg64::copy_subsetref_to_ref64(TAsmList&, const tsubsetreference&, const treference&) {
    abstract_error();
}
void tcg64::store_high_half_to_ref(TAsmList&, TRegister, const treference&) {
    abstract_error();
}
void tcg64::store_low_half_to_ref(TAsmList&, TRegister, const treference&) {
    abstract_error();
}
void tcg64::load_high_half_from_ref(TAsmList&, const treference&, TRegister) {
    abstract_error();
}
void tcg64::load_low_half_from_ref(TAsmList&, const treference&, TRegister) {
    abstract_error();
}
void tcg64::load_high_half_from_loc(TAsmList&, const tlocation&, TRegister) {
    abstract_error();
}
void tcg64::load_low_half_from_loc(TAsmList&, const tlocation&, TRegister) {
    abstract_error();
}
void tcg64::op64_ref_reg(TAsmList&, topcg, TCgSize, const treference&, tregister64) {
    abstract_error();
}
// The memory and location forms in tcg64f32 reduce to this operation or to op64_const_reg. The
// second pair is both operand and result.
void tcg64::op64_reg_reg(TAsmList&, topcg, TCgSize, tregister64, tregister64) {
    abstract_error();
}
void tcg64::op64_reg_ref(TAsmList&, topcg, TCgSize, tregister64, const treference&) {
    abstract_error();
}
void tcg64::op64_const_reg(TAsmList&, topcg, TCgSize, int64_t, tregister64) {
    abstract_error();
}
void tcg64::op64_const_ref(TAsmList&, topcg, TCgSize, int64_t, const treference&) {
    abstract_error();
}
void tcg64::op64_const_loc(TAsmList&, topcg, TCgSize, int64_t, const tlocation&) {
    abstract_error();
}
void tcg64::op64_reg_loc(TAsmList&, topcg, TCgSize, tregister64, const tlocation&) {
    abstract_error();
}
void tcg64::op64_loc_reg(TAsmList&, topcg, TCgSize, const tlocation&, tregister64) {
    abstract_error();
}

// The operation works in place on the destination, so the source is copied there first and keeps
// its value unless the pairs share a register.
void tcg64::op64_const_reg_reg(TAsmList& list, topcg op, TCgSize size, int64_t value,
                               tregister64 source, tregister64 destination) {
    move_reg64_to_reg64(list, source, destination);
    op64_const_reg(list, op, size, value, destination);
}

// source2 is the value that is updated and source1 the operand applied to it; this order matters
// for operations such as subtraction.
void tcg64::op64_reg_reg_reg(TAsmList& list, topcg op, TCgSize size, tregister64 source1,
                             tregister64 source2, tregister64 destination) {
    // A single shared register is enough to count as overlap, since writing either half would
    // spoil the operand.
    const auto in_destination = [&](TRegister r) {
        return r == destination.low || r == destination.high;
    };
    if (in_destination(source1.low) || in_destination(source1.high)) {
        // Moving source 2 into the destination first would overwrite source 1.
        const tregister64 temp = new_pair(list);
        // source1 stays intact until the operation has read it; the destination is written by the
        // last move alone.
        move_reg64_to_reg64(list, source2, temp);
        op64_reg_reg(list, op, size, source1, temp);
        move_reg64_to_reg64(list, temp, destination);
    } else {
        move_reg64_to_reg64(list, source2, destination);
        op64_reg_reg(list, op, size, source1, destination);
    }
}

// Does the plain operation and ignores the flag that asks for a check. LOC_VOID tells the caller
// that there is no overflow result to test.
void tcg64::op64_const_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, int64_t value,
                                       tregister64 source, tregister64 destination, bool,
                                       tlocation& overflow) {
    op64_const_reg_reg(list, op, size, value, source, destination);
    reset_location(overflow, LOC_VOID, OS_NO);
}

// The register form of the method above, with the same empty overflow location; overlap between
// the pairs is dealt with in op64_reg_reg_reg.
void tcg64::op64_reg_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, tregister64 source1,
                                     tregister64 source2, tregister64 destination, bool,
                                     tlocation& overflow) {
    op64_reg_reg_reg(list, op, size, source1, source2, destination);
    reset_location(overflow, LOC_VOID, OS_NO);
}

void tcg64::pass_reg64_as_param(TAsmList&, tregister64, const TCGPara&) {
    abstract_error();
}
void tcg64::pass_const64_as_param(TAsmList&, int64_t, const TCGPara&) {
    abstract_error();
}
void tcg64::pass_ref64_as_param(TAsmList&, const treference&, const TCGPara&) {
    abstract_error();
}
void tcg64::pass_loc64_as_param(TAsmList&, const tlocation&, const TCGPara&) {
    abstract_error();
}
// No value is returned here, so abstract_error must not come back.
bool tcg64::optimize_op64_const(TAsmList&, topcg&, int64_t, tregister64) {
    abstract_error();
}
void tcg64::range_check64(TAsmList&, const tlocation&, tdef*, tdef*) {
    abstract_error();
}

// Chooses the copy by the kind of destination. A destination that is neither memory, a register
// pair nor a bit field, such as a constant, is an internal error.
void tcg64::load_subsetref_to_loc64(TAsmList& list, const tsubsetreference& sref,
                                    const tlocation& location) {
    if (is_reference_loc(location.loc))
        copy_subsetref_to_ref64(list, sref, location.reference);
    else if (is_int_register_loc(location.loc))
        load_subsetref_to_reg64(list, sref, location.register64);
    else if (is_subset_reference_loc(location.loc))
        copy_subsetref_to_subsetref64(list, sref, location.subset_reference);
    else
        raise_internal_error(2006082211);
}

// ---------------------------------------------------------------------------------------------
// tcg64f32: loads, stores and moves

void tcg64f32::store_const64_to_ref(TAsmList& list, int64_t value, const treference& ref) {
    // For 0x0000000100000002 the low word 2 and the high word 1 are stored separately, each at the
    // offset that the target's byte order gives it.
    cg().store_const_to_ref(list, OS_32, low_half(value), low_half_ref(ref));
    cg().store_const_to_ref(list, OS_32, high_half(value), high_half_ref(ref));
}

// Stores only read the registers, so the address needs no protection here, unlike in
// load_ref_to_reg64.
void tcg64f32::store_reg64_to_ref(TAsmList& list, tregister64 reg, const treference& ref) {
    cg().store_reg_to_ref(list, OS_32, OS_32, reg.low, low_half_ref(ref));
    cg().store_reg_to_ref(list, OS_32, OS_32, reg.high, high_half_ref(ref));
}

// Loads the halves in memory order. The register pair may overlap the registers of the reference,
// because the address is moved out of the way of the first load.
void tcg64f32::load_ref_to_reg64(TAsmList& list, const treference& ref, tregister64 reg) {
    treference first = ref;
    protect_address_registers(list, first, first_loaded(reg));
    // Taken after the protection, so that the second access uses the copied register too.
    treference second = first;
    // The step is 4 on either byte order, since first_loaded and second_loaded already pick the
    // matching half.
    second.offset += 4;
    cg().load_ref_to_reg(list, OS_32, OS_32, first, first_loaded(reg));
    cg().load_ref_to_reg(list, OS_32, OS_32, second, second_loaded(reg));
}

// The low half moves first, so destination.low must not be source.high, whose value would be lost
// before it is read. Equal or disjoint pairs are fine.
void tcg64f32::move_reg64_to_reg64(TAsmList& list, tregister64 source, tregister64 destination) {
    cg().move_reg_to_reg(list, OS_32, OS_32, source.low, destination.low);
    cg().move_reg_to_reg(list, OS_32, OS_32, source.high, destination.high);
}

// Both words are set even when one is zero: 4294967296 loads 0 into the low register and 1 into
// the high one.
void tcg64f32::load_const64_to_reg64(TAsmList& list, int64_t value, tregister64 reg) {
    cg().load_const_to_reg(list, OS_32, low_half(value), reg.low);
    cg().load_const_to_reg(list, OS_32, high_half(value), reg.high);
}

// The source may be a constant, memory, a register pair or a bit field; other kinds end in an
// internal error.
void tcg64f32::load_loc_to_reg64(TAsmList& list, const tlocation& location, tregister64 reg) {
    if (location.loc == LOC_CONSTANT)
        load_const64_to_reg64(list, location.value64, reg);
    else if (is_reference_loc(location.loc))
        load_ref_to_reg64(list, location.reference, reg);
    else if (is_int_register_loc(location.loc))
        move_reg64_to_reg64(list, location.register64, reg);
    else if (is_subset_reference_loc(location.loc))
        load_subsetref_to_reg64(list, location.subset_reference, reg);
    else
        raise_internal_error(200112292);
}

// A source in memory is not accepted: the caller has to load it into a pair first. Bit fields go
// through a temporary pair in copy_subsetref_to_ref64.
void tcg64f32::store_loc64_to_ref(TAsmList& list, const tlocation& location,
                                  const treference& ref) {
    if (location.loc == LOC_CONSTANT)
        store_const64_to_ref(list, location.value64, ref);
    else if (is_int_register_loc(location.loc))
        store_reg64_to_ref(list, location.register64, ref);
    else if (is_subset_reference_loc(location.loc))
        copy_subsetref_to_ref64(list, location.subset_reference, ref);
    else
        raise_internal_error(200203288);
}

// The destination is memory, a register pair or a bit field; a constant location cannot be written
// and is an internal error.
void tcg64f32::store_const64_to_loc(TAsmList& list, int64_t value, const tlocation& location) {
    if (is_reference_loc(location.loc))
        store_const64_to_ref(list, value, location.reference);
    else if (is_int_register_loc(location.loc))
        load_const64_to_reg64(list, value, location.register64);
    else if (is_subset_reference_loc(location.loc))
        store_const64_to_subsetref(list, value, location.subset_reference);
    else
        raise_internal_error(200112293);
}

// Mirrors store_const64_to_loc, with the same accepted destinations and the same error number.
void tcg64f32::move_reg64_to_loc(TAsmList& list, tregister64 reg, const tlocation& location) {
    if (is_reference_loc(location.loc))
        store_reg64_to_ref(list, reg, location.reference);
    else if (is_int_register_loc(location.loc))
        move_reg64_to_reg64(list, reg, location.register64);
    else if (is_subset_reference_loc(location.loc))
        store_reg64_to_subsetref(list, reg, location.subset_reference);
    else
        raise_internal_error(200112293);
}

// ---------------------------------------------------------------------------------------------
// tcg64f32: bit-packed 64-bit fields

void tcg64f32::load_subsetref_to_reg64(TAsmList& list, const tsubsetreference& sref,
                                       tregister64 reg) {
    check_whole_subsetref64(sref, 2006082310);
    // A 64-bit field that starts at bit 0 is an ordinary 8-byte value, so the plain load does.
    if (sref.start_bit == 0) {
        load_ref_to_reg64(list, sref.ref, reg);
        return;
    }
    tsubsetreference part = sref;
    // The first part's load could overwrite the base or index that the second part still needs.
    protect_address_registers(list, part.ref, first_loaded(reg));
    // The field is read as two 32-bit fields with the same start bit. With start bit 3 the first
    // covers bits 3 to 34, and moving the reference by 4 bytes makes the second cover bits 35 to
    // 66.
    part.bit_length = 32;
    cg().load_subsetref_to_reg(list, OS_32, OS_32, part, first_loaded(reg));
    part.ref.offset += 4;
    cg().load_subsetref_to_reg(list, OS_32, OS_32, part, second_loaded(reg));
}

// The reverse of load_subsetref_to_reg64, with the same split into two 32-bit fields. The
// registers are only read, so the reference is used as it is.
void tcg64f32::store_reg64_to_subsetref(TAsmList& list, tregister64 reg,
                                        const tsubsetreference& sref) {
    check_whole_subsetref64(sref, 2006082311);
    if (sref.start_bit == 0) {
        store_reg64_to_ref(list, reg, sref.ref);
        return;
    }
    tsubsetreference part = sref;
    part.bit_length = 32;
    cg().store_reg_to_subsetref(list, OS_32, OS_32, first_loaded(reg), part);
    part.ref.offset += 4;
    cg().store_reg_to_subsetref(list, OS_32, OS_32, second_loaded(reg), part);
}

void tcg64f32::store_const64_to_subsetref(TAsmList& list, int64_t value,
                                          const tsubsetreference& sref) {
    check_whole_subsetref64(sref, 2006082312);
    tsubsetreference part = sref;
    part.bit_length = 32;
    // first is the word at the lower address. For 0x0000000100000002 that is 2 on a little-endian
    // target and 1 on a big-endian one.
    const int32_t first = big_endian() ? high_half(value) : low_half(value);
    const int32_t second = big_endian() ? low_half(value) : high_half(value);
    cg().store_const_to_subsetref(list, OS_32, first, part);
    part.ref.offset += 4;
    cg().store_const_to_subsetref(list, OS_32, second, part);
}

// Both words are in registers before the first store, so the source and the field may overlap in
// memory.
void tcg64f32::copy_ref_to_subsetref64(TAsmList& list, const treference& ref,
                                       const tsubsetreference& sref) {
    const tregister64 temp = new_pair(list);
    load_ref_to_reg64(list, ref, temp);
    store_reg64_to_subsetref(list, temp, sref);
}

// Goes through a temporary pair for the same reason, even when both fields start at bit 0.
void tcg64f32::copy_subsetref_to_subsetref64(TAsmList& list, const tsubsetreference& source,
                                             const tsubsetreference& destination) {
    const tregister64 temp = new_pair(list);
    load_subsetref_to_reg64(list, source, temp);
    store_reg64_to_subsetref(list, temp, destination);
}

// Serves load_subsetref_to_loc64 and store_loc64_to_ref when the target is plain memory.
void tcg64f32::copy_subsetref_to_ref64(TAsmList& list, const tsubsetreference& sref,
                                       const treference& ref) {
    const tregister64 temp = new_pair(list);
    load_subsetref_to_reg64(list, sref, temp);
    store_reg64_to_ref(list, temp, ref);
}

// ---------------------------------------------------------------------------------------------
// tcg64f32: single halves

void tcg64f32::store_high_half_to_ref(TAsmList& list, TRegister reg, const treference& ref) {
    // ref addresses the whole 64-bit value; the offset of the half is added here, so callers must
    // not add it themselves.
    cg().store_reg_to_ref(list, OS_32, OS_32, reg, high_half_ref(ref));
}

void tcg64f32::store_low_half_to_ref(TAsmList& list, TRegister reg, const treference& ref) {
    cg().store_reg_to_ref(list, OS_32, OS_32, reg, low_half_ref(ref));
}

// Emits a single load, so unlike load_ref_to_reg64 there is no second access whose address could
// be lost.
void tcg64f32::load_high_half_from_ref(TAsmList& list, const treference& ref, TRegister reg) {
    cg().load_ref_to_reg(list, OS_32, OS_32, high_half_ref(ref), reg);
}

void tcg64f32::load_low_half_from_ref(TAsmList& list, const treference& ref, TRegister reg) {
    cg().load_ref_to_reg(list, OS_32, OS_32, low_half_ref(ref), reg);
}

// Bit fields are not accepted, so range checks need such a value loaded beforehand. A constant of
// -5 gives -1 here.
void tcg64f32::load_high_half_from_loc(TAsmList& list, const tlocation& location, TRegister reg) {
    if (location.loc == LOC_CONSTANT)
        cg().load_const_to_reg(list, OS_32, high_half(location.value64), reg);
    else if (is_reference_loc(location.loc))
        load_high_half_from_ref(list, location.reference, reg);
    else if (is_int_register_loc(location.loc))
        cg().move_reg_to_reg(list, OS_32, OS_32, location.register64.high, reg);
    else
        raise_internal_error(200203244);
}

// The low counterpart, with the same accepted kinds: a constant of -5 gives the bits 0xFFFFFFFB.
void tcg64f32::load_low_half_from_loc(TAsmList& list, const tlocation& location, TRegister reg) {
    if (location.loc == LOC_CONSTANT)
        cg().load_const_to_reg(list, OS_32, low_half(location.value64), reg);
    else if (is_reference_loc(location.loc))
        load_low_half_from_ref(list, location.reference, reg);
    else if (is_int_register_loc(location.loc))
        cg().move_reg_to_reg(list, OS_32, OS_32, location.register64.low, reg);
    else
        raise_internal_error(200203244);
}

// ---------------------------------------------------------------------------------------------
// tcg64f32: arithmetic through a temporary pair

void tcg64f32::op64_ref_reg(TAsmList& list, topcg op, TCgSize size, const treference& ref,
                            tregister64 reg) {
    // The memory operand is only read; the result ends up in reg.
    const tregister64 temp = new_pair(list);
    load_ref_to_reg64(list, ref, temp);
    op64_reg_reg(list, op, size, temp, reg);
}

// Read, change and write back: temp starts with the value in memory and is the operand that
// op64_reg_reg updates. Being fresh, it cannot overwrite the address registers, which the final
// store needs again.
void tcg64f32::op64_reg_ref(TAsmList& list, topcg op, TCgSize size, tregister64 reg,
                            const treference& ref) {
    const tregister64 temp = new_pair(list);
    load_ref_to_reg64(list, ref, temp);
    op64_reg_reg(list, op, size, reg, temp);
    store_reg64_to_ref(list, temp, ref);
}

// The same three steps with a constant operand; optimizing away an operation without effect is not
// attempted here.
void tcg64f32::op64_const_ref(TAsmList& list, topcg op, TCgSize size, int64_t value,
                              const treference& ref) {
    const tregister64 temp = new_pair(list);
    load_ref_to_reg64(list, ref, temp);
    op64_const_reg(list, op, size, value, temp);
    store_reg64_to_ref(list, temp, ref);
}

// The location is both operand and result, so a constant or a bit field is refused with an
// internal error.
void tcg64f32::op64_const_loc(TAsmList& list, topcg op, TCgSize size, int64_t value,
                              const tlocation& location) {
    if (is_reference_loc(location.loc))
        op64_const_ref(list, op, size, value, location.reference);
    else if (is_int_register_loc(location.loc))
        op64_const_reg(list, op, size, value, location.register64);
    else
        raise_internal_error(200203292);
}

// As op64_const_loc, the location receives the result and must be memory or a register pair.
void tcg64f32::op64_reg_loc(TAsmList& list, topcg op, TCgSize size, tregister64 reg,
                            const tlocation& location) {
    if (is_reference_loc(location.loc))
        op64_reg_ref(list, op, size, reg, location.reference);
    else if (is_int_register_loc(location.loc))
        op64_reg_reg(list, op, size, reg, location.register64);
    else
        raise_internal_error(2002032422);
}

// The location is only a source here, so a constant is accepted as well.
void tcg64f32::op64_loc_reg(TAsmList& list, topcg op, TCgSize size, const tlocation& location,
                            tregister64 reg) {
    if (location.loc == LOC_CONSTANT)
        op64_const_reg(list, op, size, location.value64, reg);
    else if (is_reference_loc(location.loc))
        op64_ref_reg(list, op, size, location.reference, reg);
    else if (is_int_register_loc(location.loc))
        op64_reg_reg(list, op, size, location.register64, reg);
    else
        raise_internal_error(200203242);
}

// ---------------------------------------------------------------------------------------------
// tcg64f32: parameters

void split_param_location64(const TCGPara& para, TCGPara& low, TCGPara& high) {
    // Splits the parameter's location into two one-word parameters. Only 64-bit sizes with at
    // least one location can be divided this way.
    if (para.size != OS_64 && para.size != OS_S64) raise_internal_error(200408231);
    if (!para.location) raise_internal_error(200408201);
    low.reset();
    high.reset();
    // The sign belongs to the high half; the low half is unsigned even for a signed value.
    high.size = para.size == OS_S64 ? OS_S32 : OS_32;
    low.size = OS_32;
    for (TCGPara* part : {&low, &high}) {
        part->byte_size = 4;
        part->alignment = para.alignment;
        // Gives the part a location of its own, which the assignments below overwrite; they would
        // have nothing to write to without it.
        part->add_location();
    }
    // Two locations are taken to be chained in memory order, so the first one holds the low half
    // on a little-endian target and the high half on a big-endian one.
    if (para.location->next) {
        const TCGParaLocation* first = para.location;
        const TCGParaLocation* second = para.location->next;
        if (big_endian()) std::swap(first, second);
        *low.location = *first;
        *high.location = *second;
    } else {
        // A single location must be memory, as one 32-bit register cannot hold both halves.
        if (para.location->loc != LOC_REFERENCE) raise_internal_error(200408282);
        *low.location = *para.location;
        *high.location = *para.location;
        // The half that lies second in memory is one word further on.
        (big_endian() ? low : high).location->reference.offset += 4;
    }
    // The copied locations still carry the size and link of the whole parameter. Without clearing
    // next, the part taken from the first location would go on into the other half.
    for (TCGPara* part : {&low, &high}) {
        part->location->size = part->size;
        part->location->next = nullptr;
    }
}

// Passes the high half before the low one, the order that the constant and memory forms below keep
// as well.
void tcg64f32::pass_reg64_as_param(TAsmList& list, tregister64 reg, const TCGPara& para) {
    TCGPara low;
    TCGPara high;
    split_param_location64(para, low, high);
    cg().pass_reg_as_param(list, OS_32, reg.high, high);
    cg().pass_reg_as_param(list, OS_32, reg.low, low);
}

void tcg64f32::pass_const64_as_param(TAsmList& list, int64_t value, const TCGPara& para) {
    TCGPara low;
    TCGPara high;
    split_param_location64(para, low, high);
    cg().pass_const_as_param(list, OS_32, high_half(value), high);
    cg().pass_const_as_param(list, OS_32, low_half(value), low);
}

// The source halves follow the byte order through the half references, while
// split_param_location64 does the same for the destination.
void tcg64f32::pass_ref64_as_param(TAsmList& list, const treference& ref, const TCGPara& para) {
    TCGPara low;
    TCGPara high;
    split_param_location64(para, low, high);
    cg().pass_ref_as_param(list, OS_32, high_half_ref(ref), high);
    cg().pass_ref_as_param(list, OS_32, low_half_ref(ref), low);
}

// Bit fields have no branch, so such a value must be loaded into a pair before it is passed.
void tcg64f32::pass_loc64_as_param(TAsmList& list, const tlocation& location, const TCGPara& para) {
    if (location.loc == LOC_CONSTANT)
        pass_const64_as_param(list, location.value64, para);
    else if (is_reference_loc(location.loc))
        pass_ref64_as_param(list, location.reference, para);
    else if (is_int_register_loc(location.loc))
        pass_reg64_as_param(list, location.register64, para);
    else
        raise_internal_error(200203287);
}

// ---------------------------------------------------------------------------------------------
// tcg64f32: constant shortcuts and range checks

bool tcg64f32::optimize_op64_const(TAsmList& list, topcg& op, int64_t value, tregister64 reg) {
    // True means the caller has nothing left to emit, because the operation has no effect or its
    // code was emitted here. False leaves the whole operation to the general code.
    switch (op) {
    // These operators are not expected with a constant operand here and stop with an internal
    // error.
    case OP_NONE:
    case OP_MOVE:
    case OP_NEG:
    case OP_NOT:
    case OP_SAR: raise_internal_error(20020817);
    case OP_ADD:
    // Adding or subtracting 0 changes nothing, so no code is needed.
    case OP_SUB: return value == 0;
    case OP_MUL:
    case OP_IMUL:
    case OP_DIV:
    // Multiplying or dividing by 1 changes nothing either; other factors, powers of two included,
    // are left to the caller.
    case OP_IDIV: return value == 1;
    case OP_SHL:
    case OP_SHR:
        // Shifts by 32 or more are left to the general code.
        return value == 0;
    case OP_AND:
    case OP_OR: {
        // A half whose constant leaves it unchanged (AND all ones, OR zero) needs no code.
        const int32_t identity = op == OP_AND ? -1 : 0;
        // The halves are independent for AND and OR. AND with 0xFFFFFFFF skips the low half, whose
        // constant is -1, and emits one AND with 0 for the high half.
        if (low_half(value) != identity)
            cg().op_const_reg(list, op, OS_32, low_half(value), reg.low);
        if (high_half(value) != identity)
            cg().op_const_reg(list, op, OS_32, high_half(value), reg.high);
        return true;
    }
    case OP_XOR: return false;
    }
    return false;
}

void tcg64f32::range_check64(TAsmList& list, const tlocation& location, tdef* fromdef,
                             tdef* todef) {
    // A target narrower than 64 bits needs both words examined, which is the job of
    // range_check_narrowing.
    if (!is_64bit_or_currency_type(todef)) {
        range_check_narrowing(list, location, fromdef, todef);
        return;
    }
    const bool from_signed = is_signed_type(fromdef);
    // With a 64-bit target a check is needed only where the sign bit changes its meaning: from
    // signed to unsigned, or from u64bit to signed. A 32-bit unsigned source fits a signed 64-bit
    // target, and equal signedness passes without code.
    if (from_signed != is_signed_type(todef) && (from_signed || is_u64bit(fromdef)))
        range_check_sign(list, location, fromdef);
}

} // namespace kqc
