// The generic code generators of type conversions and of `as`.
#include "codegen/ncgcnv.h"

#include "asmout/aasmdata.h"
#include "codegen/cgobj.h"
#include "codegen/ncgadd.h"
#include "codegen/ncgutil.h"
#include "codegen/pass_2.h"
#include "codegen/tgobj.h"
#include "infra/rtlnames.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/ncon.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace kqc {

namespace {

/// A new address register holding the address of `ref`.
TRegister address_of(TAsmList& list, const treference& ref) {
    // Yields where the operand lies, not what is stored there; callers that need the stored
    // pointer use `load_ref_to_reg` instead.
    const TRegister reg = code_generator->get_address_register(list);
    code_generator->load_address_to_reg(list, ref, reg);
    return reg;
}

/// The location becomes `LOC_REGISTER`, `OS_32`, in `reg`.
void set_pointer_register(tlocation& location, TRegister reg) {
    reset_location(location, LOC_REGISTER, OS_32);
    location.register64.low = reg;
}

/// "ZVK_EMPTYCHAR", the empty C string that a nil or empty string converts to.
treference empty_char_reference() {
    treference ref;
    reset_reference_symbol(ref, current_asmdata->ref_asm_symbol(rtlname::empty_char), 0);
    return ref;
}

} // namespace

// Dispatches on `convtype` after evaluating the operand, so the handlers can read `left->location`
// straight away. The three boolean kinds are excepted because their handlers evaluate `left`
// themselves; evaluating it here too would emit its code twice.
void tcgtypeconvnode::generate_code() {
    if (convtype != tc_int_2_bool && convtype != tc_bool_2_bool && convtype != tc_bool_2_int) {
        generate_node_code(left);
        // After an error `left->location` may be unusable, and the handlers raise internal errors
        // on locations they don't expect.
        if (codegen_error) return;
    }
    generate_code_by_kind(convtype);
}

// Picks the cheapest way to the new size: the same place when the sizes match, a narrower view of
// the same memory when shrinking, and otherwise a load into a register.
void tcgtypeconvnode::generate_int_to_int() {
    TAsmList& list = code_list();
    const TCgSize newsize = type_to_cgsize(resultdef);
    // Checks the operand's own location, before any narrowing could drop the bits that show it is
    // out of range. An explicit cast gets no check.
    if (!flags.contains(nf_explicit))
        code_generator->range_check(list, left->location, left->resultdef, resultdef);
    const int32_t oldbytes = left->resultdef->size();
    const int32_t newbytes = resultdef->size();
    copy_location(location, left->location);
    // A void operand takes this path whatever the size of the result.
    if (oldbytes == newbytes || is_void_type(left->resultdef)) {
        location.size = newsize;
        // A register keeps the value of its old size: a narrower size with another extension
        // needs the value moved into a register of the new size.
        if (newbytes < 4 && is_int_register_loc(location.loc) && newsize != left->location.size) {
            // The test above uses `left->location.size` because `location.size` has already been
            // overwritten. Example: a signed byte -1 fills its register with ones; cast to an
            // unsigned byte it has to read 255, which takes a move between the two sizes.
            // Four-byte values fill the register and need none.
            const TRegister reg = code_generator->get_int_register(list, newsize);
            code_generator->move_reg_to_reg(list, left->location.size, newsize,
                                            left->location.register_(), reg);
            reset_location(location, LOC_REGISTER, newsize);
            location.register64.low = reg;
        }
        return;
    }
    if (is_reference_loc(location.loc) && newbytes < oldbytes) {
        // The low-order bytes are the value that remains. Little-endian memory has them at the
        // same address, big-endian at the end: going from 4 bytes to 1 adds 3 to the offset.
        if (target_info.endian == endian_big) location.reference.offset += oldbytes - newbytes;
        location.size = newsize;
        return;
    }
    // Reached when widening, and when narrowing something that is not in memory.
    force_location_into_register(list, location, newsize, false);
}

void tcgtypeconvnode::generate_cstring_to_pchar() {
    if (left->nodetype != stringconstn) raise_internal_error(200601131);
    auto* constant = static_cast<tstringconstnode*>(left);
    TAsmList& list = code_list();
    // A copy, so that stepping over a length byte below leaves the operand's own location
    // unchanged.
    treference ref = left->location.reference;
    switch (constant->cst_type) {
    case cst_conststring: set_pointer_register(location, address_of(list, ref)); return;
    case cst_shortstring:
        // Past the length byte.
        ref.offset += 1;
        set_pointer_register(location, address_of(list, ref));
        return;
    // There is no `return` here: control would run on into the ansistring case if the error call
    // came back.
    case cst_longstring: raise_internal_error(8888);
    case cst_ansistring:
    case cst_widestring: {
        // An empty constant has no data to point to, yet the result must still be a readable C
        // string.
        if (constant->len == 0) {
            set_pointer_register(location, address_of(list, empty_char_reference()));
            return;
        }
        const TRegister reg = constant->cst_type == cst_ansistring
                                  ? code_generator->get_address_register(list)
                                  : code_generator->get_int_register(list, OS_32);
        // The constant's place holds a pointer to the characters, so the pointer is loaded, where
        // the cases above take the address of the place itself.
        code_generator->load_ref_to_reg(list, OS_32, OS_32, ref, reg);
        set_pointer_register(location, reg);
        return;
    }
    }
}

// A node of this kind must be gone before code generation; reaching this point is an internal
// error.
void tcgtypeconvnode::generate_cstring_to_int() {
    raise_internal_error(200510013);
}

// No bytes are moved: the result is the operand's place under another type.
void tcgtypeconvnode::generate_string_to_chararray() {
    if (!is_char_array_type(left->resultdef)) raise_internal_error(200108292);
    copy_location(location, left->location);
}

void tcgtypeconvnode::generate_array_to_pointer() {
    set_pointer_register(location, address_of(code_list(), left->location.reference));
}

// The pointer's value becomes the base of a memory reference, so the array is addressed through it
// and no element is read here.
void tcgtypeconvnode::generate_pointer_to_array() {
    TAsmList& list = code_list();
    reset_location(location, LOC_REFERENCE, OS_NO);
    if (is_reference_loc(left->location.loc)) {
        const TRegister base = code_generator->get_address_register(list);
        code_generator->load_ref_to_reg(list, OS_32, OS_32, left->location.reference, base);
        location.reference.base = base;
        // The temp can go only after the load above, since the pointer is read from it.
        location_free_temp(list, left->location);
    } else if (is_int_register_loc(left->location.loc)) {
        location.reference.base = left->location.register_();
    } else {
        raise_internal_error(2002032216);
    }
}

void tcgtypeconvnode::generate_char_to_string() {
    if (!is_shortstring_type(resultdef)) raise_internal_error(4179);
    TAsmList& list = code_list();
    reset_location(location, LOC_REFERENCE, OS_NO);
    // 256 bytes hold the longest short string, a length byte and 255 characters. The temp isn't
    // freed here because the node's location refers to it.
    temp_generator->get_temp(list, 256, tt_normal, location.reference);
    code_generator->store_loc_to_ref(list, left->location.size, left->location, location.reference);
    location_free_temp(list, left->location);
}

// `expectloc` decides which register class the result ends in; the operand's present place decides
// how it gets there.
void tcgtypeconvnode::generate_real_to_real() {
    TAsmList& list = code_list();
    tcg& cg = *code_generator;
    const TCgSize newsize = type_to_cgsize(resultdef);
    const tlocation& operand = left->location;
    if (is_reference_loc(operand.loc)) {
        if (expectloc == LOC_MMREGISTER) {
            reset_location(location, LOC_MMREGISTER, newsize);
            location.register64.low = cg.get_mm_register(list, newsize);
            cg.load_mm_loc_to_reg(list, newsize, operand, location.register_(), empty_mm_shuffle);
        } else {
            // The register takes the operand's size, whereas the MM branch above loads straight
            // into the result's size.
            reset_location(location, LOC_FPUREGISTER, operand.size);
            location.register64.low = cg.get_fpu_register(list, operand.size);
            cg.load_loc_to_fpu_reg(list, operand, location.register_());
        }
        location_free_temp(list, operand);
    } else if (is_fpu_register_loc(operand.loc)) {
        copy_location(location, operand);
        location.size = newsize;
        if (expectloc == LOC_MMREGISTER)
            force_location_into_mm_register(list, location, false);
        else if (expectloc != LOC_FPUREGISTER)
            raise_internal_error(2003012262);
    } else if (is_mm_register_loc(operand.loc)) {
        copy_location(location, operand);
        if (expectloc == LOC_FPUREGISTER) {
            // The move comes before the size change, so that it works with the size the value has
            // in the MM register.
            force_location_into_fpu_register(list, location, false);
            location.size = newsize;
        } else if (expectloc != LOC_MMREGISTER) {
            raise_internal_error(2003012261);
        }
    } else {
        raise_internal_error(2002032215);
    }
}

void tcgtypeconvnode::generate_cord_to_pointer() {
    raise_internal_error(47423985);
}

void tcgtypeconvnode::generate_proc_to_procvar() {
    // An address-only procedure variable is a single code address, which fits a register. Other
    // results, including those that are not procedure variables at all, keep the operand's
    // location.
    auto* procvar = dynamic_cast<tabstractprocdef*>(resultdef);
    if (procvar && procvar->is_address_only())
        set_pointer_register(location, address_of(code_list(), left->location.reference));
    else
        copy_location(location, left->location);
}

void tcgtypeconvnode::generate_bool_to_int() {
    // Opened before the operand is evaluated, because a boolean operand may produce jumps that
    // need labels.
    tjumplabelscope labels;
    generate_node_code(left);
    copy_location(location, left->location);
    // An explicit cast between equal sizes, such as a one-byte boolean to a byte, emits no code
    // and still denotes the operand's own memory or register variable. Anything else is turned
    // into a value in a register.
    const bool keeps_place = flags.contains(nf_explicit) &&
                             resultdef->size() == left->resultdef->size() &&
                             (is_reference_loc(location.loc) || location.loc == LOC_CREGISTER);
    if (!keeps_place)
        force_location_into_register(code_list(), location, type_to_cgsize(resultdef), false);
}

void tcgtypeconvnode::generate_bool_to_bool() {
    // Tests `expectloc` because the operand has not been evaluated yet and has no location. Jumps
    // and flags carry no size, so they pass through unconverted.
    if (left->expectloc == LOC_JUMP || left->expectloc == LOC_FLAGS) {
        const TCGLoc expected = left->expectloc;
        generate_node_code(left);
        if (left->location.loc != expected) raise_internal_error(20060409);
        copy_location(location, left->location);
        return;
    }
    // Plain truncation could turn true into false: 256 in four bytes becomes 0 in one. Narrowing
    // therefore goes through the integer-to-boolean conversion.
    if (resultdef->size() < left->resultdef->size())
        generate_int_to_bool();
    else
        generate_bool_to_int();
}

void tcgtypeconvnode::generate_ansistring_to_pchar() {
    TAsmList& list = code_list();
    tcg& cg = *code_generator;
    TRegister reg = 0;
    if (is_reference_loc(left->location.loc)) {
        reg = cg.get_address_register(list);
        cg.load_ref_to_reg(list, OS_32, OS_32, left->location.reference, reg);
    } else if (is_int_register_loc(left->location.loc)) {
        reg = left->location.register_();
    } else {
        raise_internal_error(2002032214);
    }
    // Can be set before the branch because both paths leave their pointer in this same register.
    set_pointer_register(location, reg);
    // A nil string is the empty C string, never a nil pointer.
    TAsmLabel* done = current_asmdata->new_jump_label();
    cg.compare_const_reg_and_jump(list, OS_32, OC_NE, 0, reg, done);
    cg.load_address_to_reg(list, empty_char_reference(), reg);
    cg.place_label(list, done);
}

// An interface pointer is the object's address plus the offset at which the class keeps that
// interface's entry.
void tcgtypeconvnode::generate_class_to_intf() {
    TAsmList& list = code_list();
    tcg& cg = *code_generator;
    TRegister reg = 0;
    const tlocation& operand = left->location;
    if (is_reference_loc(operand.loc)) {
        reg = cg.get_address_register(list);
        cg.load_ref_to_reg(list, OS_32, OS_32, operand.reference, reg);
        location_free_temp(list, operand);
    } else if (operand.loc == LOC_REGISTER) {
        reg = operand.register_();
    } else if (operand.loc == LOC_CREGISTER) {
        reg = cg.get_address_register(list);
        // The offset is added in place below, which would change the variable living in this
        // register, so a copy is used.
        cg.move_reg_to_reg(list, OS_32, OS_32, operand.register_(), reg);
    } else {
        raise_internal_error(121120001);
    }
    set_pointer_register(location, reg);
    TAsmLabel* is_nil = current_asmdata->new_jump_label();
    // Nil must stay nil: with an offset of 12, say, the addition would give 12, which no longer
    // compares as nil.
    cg.compare_const_reg_and_jump(list, OS_32, OC_EQ, 0, reg, is_nil);
    auto* intf = static_cast<tobjectdef*>(resultdef);
    TImplementedInterface* entry = nullptr;
    // Walks from the operand's class up through its ancestors and stops at the first one that
    // implements the interface, so the nearest entry wins.
    for (auto* cls = static_cast<tobjectdef*>(left->resultdef); cls && !entry; cls = cls->childof)
        entry = cls->find_implemented_interface(intf);
    if (!entry) raise_internal_error(2002081301);
    cg.op_const_reg(list, OP_ADD, OS_32, entry->ioffset, reg);
    cg.place_label(list, is_nil);
}

void tcgtypeconvnode::generate_char_to_char() {
    generate_int_to_int();
}

// Reinterprets the operand without computing anything.
void tcgtypeconvnode::generate_nothing() {
    copy_location(location, left->location);
    const bool to_float = resultdef->typ == floatdef;
    const bool from_float = left->resultdef->typ == floatdef;
    // Memory is needed when exactly one side is a float, since the two kinds live in different
    // registers, and for a constant that is to be read as a float.
    if ((to_float && location.loc == LOC_CONSTANT) || to_float != from_float)
        force_location_into_memory(code_list(), location);
    // Set last, so that the store above still works with the operand's size.
    location.size = type_to_cgsize(resultdef);
}

// The work is done by the `call` node; its result location becomes this node's.
void tcgasnode::generate_code() {
    generate_node_code(call);
    copy_location(location, call->location);
}

// Plain assignments: they replace whatever the pointers held, so the last installer to run
// decides.
void ncgcnv_init() {
    typeconvnode_class = &node_class_of<tcgtypeconvnode>;
    asnode_class = &node_class_of<tcgasnode>;
}

} // namespace kqc
