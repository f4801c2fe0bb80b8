// Code generation of the intrinsics left for the code generator.
#include "codegen/ncginl.h"

#include "asmout/aasmdata.h"
#include "codegen/cg64f32.h"
#include "codegen/cgobj.h"
#include "codegen/ncgutil.h"
#include "codegen/parabase.h"
#include "codegen/paramgr.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "codegen/rttiwrite.h"
#include "codegen/tgobj.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/verbose.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"

namespace kqc {

namespace {

/// A reference to the word at `base` + `offset`.
treference word_at(TRegister base, int32_t offset) {
    // The offset is in bytes and may be negative: -4 reaches the word just before the one `base`
    // points at, 4 the word just after it.
    treference ref;
    reset_reference_base(ref, base, offset);
    return ref;
}

} // namespace

// Serves the one-argument intrinsics, whose operand may hang directly on `left` or be wrapped in a
// parameter node. It returns the slot itself, not a copy, so a node stored through the result
// takes its place in the tree.
tnode*& tcginlinenode::argument() {
    if (left->nodetype == callparan) return static_cast<tcallparanode*>(left)->left;
    return left;
}

// Unlike `argument`, this does not look at the node type: `left` must already be a parameter node.
tnode*& tcginlinenode::first_argument() {
    return static_cast<tcallparanode*>(left)->left;
}

// Null stands for an omitted second argument; `generate_inc_dec` relies on this to tell `Inc(x)`
// from `Inc(x, n)`. The pointer is a copy, so use `second_argument_slot` where the node itself may
// have to be replaced.
tnode* tcginlinenode::second_argument() {
    tcallparanode* next = static_cast<tcallparanode*>(left)->next();
    return next ? next->left : nullptr;
}

// The second parameter must exist, because the next node is dereferenced without a test. Check
// `second_argument` first where the argument is optional.
tnode*& tcginlinenode::second_argument_slot() {
    return static_cast<tcallparanode*>(left)->next()->left;
}

// Dispatches on the intrinsic number. The result starts as LOC_VOID, which is what statements such
// as inc, include and assert leave behind; the generators that yield a value overwrite it with a
// register, reference or jump location.
void tcginlinenode::generate_code() {
    reset_location(location, LOC_VOID, OS_NO);
    switch (inlinenumber) {
    case inl_length: generate_length(); break;
    case inl_assigned: generate_assigned(); break;
    case inl_sizeof:
    case inl_typeof: generate_sizeof_typeof(); break;
    case inl_pred:
    case inl_succ: generate_pred_succ(); break;
    case inl_inc:
    case inl_dec: generate_inc_dec(); break;
    case inl_include:
    case inl_exclude: generate_include_exclude(); break;
    case inl_assert: generate_assert(); break;
    case inl_typeinfo: generate_typeinfo(); break;
    case inl_unaligned: {
        tnode*& value = first_argument();
        generate_node_code(value);
        copy_location(location, value->location);
        // Emits no code of its own: the operand's location is passed on, and an alignment of 1
        // keeps later accesses through it from assuming a naturally aligned address. A value that
        // is not in memory has no alignment to lower.
        if (is_reference_loc(location.loc)) location.reference.alignment = 1;
        break;
    }
    case inl_frame_pointer: generate_get_frame(); break;
    case inl_caller_address: generate_get_caller_addr(); break;
    case inl_caller_frame: generate_get_caller_frame(); break;
    case inl_no_operation: generate_no_code(); break;
    case inl_cos_real: generate_cos_real(); break;
    case inl_pi_real: generate_pi(); break;
    case inl_abs_real: generate_abs_real(); break;
    case inl_sqr_real: generate_sqr_real(); break;
    case inl_sqrt_real: generate_sqrt_real(); break;
    case inl_arctan_real: generate_arctan_real(); break;
    case inl_ln_real: generate_ln_real(); break;
    case inl_sin_real: generate_sin_real(); break;
    // Rewritten into other nodes before code generation.
    case inl_low_byte_of_word:
    case inl_high_byte_of_word:
    case inl_low_word_of_longint:
    case inl_high_word_of_longint:
    case inl_ord:
    case inl_chr:
    case inl_write:
    case inl_writeln:
    case inl_read:
    case inl_readln:
    case inl_concat:
    case inl_str:
    case inl_ofs:
    case inl_val:
    case inl_low:
    case inl_high:
    case inl_seg:
    case inl_reset_typed_file:
    case inl_rewrite_typed_file:
    case inl_set_text_buffer:
    case inl_break:
    case inl_continue:
    case inl_addr:
    case inl_setlength:
    case inl_finalize:
    case inl_new:
    case inl_dispose:
    case inl_exit:
    case inl_copy:
    case inl_initialize:
    case inl_leave:
    case inl_cycle:
    case inl_slice:
    case inl_pack:
    case inl_unpack:
    case inl_bitsizeof:
    case inl_const_sqr:
    case inl_const_abs:
    case inl_const_odd:
    case inl_const_far_pointer:
    case inl_const_swap_word:
    case inl_const_swap_longint:
    case inl_low_longword_of_qword:
    case inl_high_longword_of_qword:
    case inl_const_swap_qword:
    case inl_trunc_real:
    case inl_round_real:
    case inl_frac_real:
    case inl_int_real:
    case inl_exp_real: raise_internal_error(9);
    }
}

// Emits the condition as jumps, with the failure call lying between the false and the true label,
// so a condition that holds skips the call. Reaching this with assertions switched off is an
// internal error, so such nodes must be dropped earlier.
void tcginlinenode::generate_assert() {
    TAsmList& list = code_list();
    if (!current_settings.local_switches.contains(cs_do_assertion))
        raise_internal_error(7123458);
    TCGPara p1, p2, p3, p4;
    param_manager->helper_param_location(pocall_stdcall, 1, p1);
    param_manager->helper_param_location(pocall_stdcall, 2, p2);
    param_manager->helper_param_location(pocall_stdcall, 3, p3);
    param_manager->helper_param_location(pocall_stdcall, 4, p4);
    tprocinfo& pi = *current_procinfo;
    // The labels belong to the whole routine and may be in use by an enclosing boolean expression.
    // They are put back on each way out, including the two error returns.
    TAsmLabel* saved_true = pi.true_label;
    TAsmLabel* saved_false = pi.false_label;
    // The new labels must be in place before the condition is generated, since a condition that
    // ends in LOC_JUMP, such as `Assigned(p)`, emits its jumps to the current labels while its own
    // code is generated.
    pi.true_label = current_asmdata->new_jump_label();
    pi.false_label = current_asmdata->new_jump_label();
    auto restore = [&] {
        pi.true_label = saved_true;
        pi.false_label = saved_false;
    };

    tnode*& condition = first_argument();
    generate_node_code(condition);
    emit_boolean_jumps(list, condition);
    // From here on the emitted code runs when the condition was false.
    code_generator->place_label(list, pi.false_label);

    const std::string name = current_module->source_files->name_by_index(current_filepos.fileindex);
    // This node is created during code generation, so it has to go through the first pass here
    // before code can be made for it. It is not linked into the tree, and this method must delete
    // it on each path.
    tnode* filename = ttypeconvnode::create(tstringconstnode::create(name), predef_shortstring);
    run_first_pass(filename);
    generate_node_code(filename);
    if (codegen_error) {
        delete filename;
        restore();
        return;
    }
    // Both strings are generated before the first parameter is loaded, so that their code cannot
    // disturb parameter registers already filled. They are passed by address below and so must end
    // up in memory.
    tnode*& message = second_argument_slot();
    generate_node_code(message);
    if (codegen_error) {
        delete filename;
        restore();
        return;
    }
    // The caller's frame pointer, r11, goes with the position for the back trace.
    const TRegister fp = make_register(R_INTREGISTER, R_SUBNONE, 11);
    // Parameters are loaded from the last to the first: frame pointer, line number, file name,
    // message. The helper thus receives the message as parameter 1 and the frame as parameter 4.
    param_manager->alloc_param_registers(list, p4);
    code_generator->pass_reg_as_param(list, OS_32, fp, p4);
    param_manager->alloc_param_registers(list, p3);
    code_generator->pass_const_as_param(list, OS_32, current_filepos.line, p3);
    param_manager->alloc_param_registers(list, p2);
    code_generator->pass_address_as_param(list, filename->location.reference, p2);
    param_manager->alloc_param_registers(list, p1);
    code_generator->pass_address_as_param(list, message->location.reference, p1);
    param_manager->dealloc_param_registers(list, p1);
    param_manager->dealloc_param_registers(list, p2);
    param_manager->dealloc_param_registers(list, p3);
    param_manager->dealloc_param_registers(list, p4);
    code_generator->alloc_volatile_registers(list);
    code_generator->call_by_name(list, rtlname::assert_failed);
    code_generator->dealloc_volatile_registers(list);
    // The temporaries are released after the call because the helper reads the strings through
    // their addresses.
    location_free_temp(list, message->location);
    location_free_temp(list, filename->location);
    code_generator->place_label(list, pi.true_label);
    // The labels may be restored only now, as the line above still needs the assertion's own true
    // label. The file name node also had to live until its location was released.
    restore();
    delete filename;
}

// Both intrinsics first bring the address of the VMT into `r`. typeof returns that address; sizeof
// goes on to read the instance size through it, so for an instance the size is that of its
// run-time type.
void tcginlinenode::generate_sizeof_typeof() {
    tnode*& arg = argument();
    TAsmList& list = code_list();
    TRegister r = 0;
    // A type name has no instance to look at, so the VMT address comes from the symbol and no code
    // is generated for the argument.
    if (arg->nodetype == typen) {
        r = code_generator->get_address_register(list);
        treference ref;
        reset_reference_symbol(
            ref,
            current_asmdata->ref_asm_symbol(static_cast<tobjectdef*>(arg->resultdef)->vmt_mangled_name()),
            0);
        code_generator->load_address_to_reg(list, ref, r);
    } else {
        generate_node_code(arg);
        r = code_generator->get_address_register(list);
        tdef* def = arg->resultdef;
        const tlocation& loc = arg->location;
        switch (loc.loc) {
        case LOC_CREFERENCE:
        case LOC_REFERENCE:
            if (is_class_type(def)) {
                // A class variable holds a pointer to the instance, so two loads are needed: first
                // the instance pointer, then the VMT pointer stored at `vmt_offset` inside the
                // instance. The call between them gets the instance pointer before it is
                // dereferenced.
                code_generator->load_ref_to_reg(list, OS_32, OS_32, loc.reference, r);
                code_generator->call_error_handler(list, r);
                code_generator->load_ref_to_reg(
                    list, OS_32, OS_32, word_at(r, static_cast<tobjectdef*>(def)->vmt_offset), r);
            } else {
                // An object's fields lie directly at the reference, so one load at `vmt_offset` is
                // enough. For a class reference no offset is added, as the variable's value is
                // itself the VMT address. Working on a copy leaves the argument's location
                // unchanged.
                treference ref = loc.reference;
                if (def->typ == objectdef) ref.offset += static_cast<tobjectdef*>(def)->vmt_offset;
                code_generator->load_ref_to_reg(list, OS_32, OS_32, ref, r);
            }
            break;
        case LOC_REGISTER:
        case LOC_CREGISTER:
            // For a class reference, or inside a static method, the register is taken to hold the
            // VMT address already and is just copied. Otherwise it points to an instance, and the
            // VMT pointer is read from `vmt_offset` in it.
            if (def->typ == classrefdef ||
                current_procinfo->procdef->procoptions.contains(po_staticmethod))
                code_generator->move_reg_to_reg(list, OS_32, OS_32, loc.register_(), r);
            else
                code_generator->load_ref_to_reg(
                    list, OS_32, OS_32,
                    word_at(loc.register_(), static_cast<tobjectdef*>(def)->vmt_offset), r);
            break;
        case LOC_INVALID:
        case LOC_VOID:
        case LOC_CONSTANT:
        case LOC_JUMP:
        case LOC_FLAGS:
        case LOC_FPUREGISTER:
        case LOC_CFPUREGISTER:
        case LOC_MMXREGISTER:
        case LOC_CMMXREGISTER:
        case LOC_MMREGISTER:
        case LOC_CMMREGISTER:
        case LOC_SUBSETREG:
        case LOC_CSUBSETREG:
        case LOC_SUBSETREF:
        case LOC_CSUBSETREF: raise_internal_error(200301301);
        }
    }
    reset_location(location, LOC_REGISTER, OS_32);
    if (inlinenumber == inl_sizeof) {
        // The instance size heads the VMT.
        const TRegister s = code_generator->get_int_register(list, OS_32);
        // A fresh register takes the size, and `r` then names it, so the common exit below serves
        // both intrinsics.
        code_generator->load_ref_to_reg(list, OS_32, OS_32, word_at(r, 0), s);
        r = s;
    }
    location.register_() = r;
}

// A short string keeps its length in its first byte, so the string's own location, narrowed to one
// byte, is the result and no load is emitted. The other types are pointers whose length word lies
// 4 bytes before the data.
void tcginlinenode::generate_length() {
    tnode*& arg = argument();
    TAsmList& list = code_list();
    generate_node_code(arg);
    if (is_shortstring_type(arg->resultdef)) {
        copy_location(location, arg->location);
        location.size = OS_8;
        return;
    }
    force_location_into_register(list, arg->location, OS_32, false);
    const TRegister p = arg->location.register_();
    TAsmLabel* done = current_asmdata->new_jump_label();
    // A nil string or array has length 0, which the register already holds.
    code_generator->compare_const_reg_and_jump(list, OS_32, OC_EQ, 0, p, done);
    // The result reuses the register that was tested. The nil path jumps straight to `done`
    // without writing anything, so a separate result register would be undefined there.
    const TRegister r = code_generator->resize_register(list, p, OS_32);
    code_generator->load_ref_to_reg(list, OS_32, OS_32, word_at(p, -4), r);
    // For wide strings the stored word counts bytes, and each character takes two: 10 bytes
    // shifted right by one give a length of 5.
    if (is_widestring_type(arg->resultdef))
        code_generator->op_const_reg(list, OP_SHR, OS_32, 1, r);
    code_generator->place_label(list, done);
    reset_location(location, LOC_REGISTER, OS_32);
    location.register_() = r;
}

// Adds or subtracts 1 in a register and leaves the result there; the argument's variable is not
// written back. The operation and the check use the result type, so a successor past its upper
// bound is caught when range checking applies.
void tcginlinenode::generate_pred_succ() {
    tnode*& arg = argument();
    TAsmList& list = code_list();
    generate_node_code(arg);
    const topcg op = inlinenumber == inl_pred ? OP_SUB : OP_ADD;
    const TCgSize size = type_to_cgsize(resultdef);
    copy_location(location, arg->location);
    force_location_into_register(list, location, size, false);
    // A 64-bit value occupies a register pair, and the carry or borrow must pass between the
    // halves, which the 64-bit generator takes care of.
    if (is_64bit_size(size))
        code_generator_64->op64_const_reg(list, op, size, 1, location.register64);
    else
        code_generator->op_const_reg(list, op, location.size, 1, location.register_());
    code_generator->range_check(list, location, resultdef, resultdef);
}

// Changes the variable in place by amount times step, where the step is 1 for ordinals and the
// element size for pointers. Code for the amount is emitted before code for the variable.
void tcginlinenode::generate_inc_dec() {
    TAsmList& list = code_list();
    tnode* amount = second_argument();
    if (amount) {
        generate_node_code(second_argument_slot());
        // The slot was handed to the generator, not this local copy, so the pointer is read again
        // in case another node now sits there.
        amount = second_argument();
    }
    tnode*& variable = first_argument();
    generate_node_code(variable);
    tdef* def = variable->resultdef;
    const TCgSize size = type_to_cgsize(def);
    int64_t step = 1;
    switch (def->typ) {
    case orddef:
    case enumdef: step = 1; break;
    case pointerdef: {
        tdef* pointed = static_cast<tpointerdef*>(def)->pointeddef;
        // Pointers move by whole elements: `Inc(p)` on a pointer to 8-byte records adds 8. An
        // untyped pointer has no element size and moves by single bytes.
        step = is_void_type(pointed) ? 1 : pointed->size();
        break;
    }
    case abstractdef:
    case arraydef:
    case recorddef:
    case stringdef:
    case floatdef:
    case setdef:
    case procvardef:
    case objectdef:
    case classrefdef:
    case formaldef:
    case procdef:
    case forwarddef:
    case filedef:
    case errordef:
    case variantdef:
    case undefineddef: raise_internal_error(10081);
    }
    const topcg op = inlinenumber == inl_inc ? OP_ADD : OP_SUB;
    if (!amount || is_integer_constant_node(amount)) {
        // A constant amount is folded into the step at compile time, so `Inc(p, 3)` with 8-byte
        // elements becomes one addition of 24. The product is formed unsigned because it then
        // wraps on overflow, whereas signed overflow is undefined in C++.
        if (amount)
            step = static_cast<int64_t>(static_cast<uint64_t>(step) *
                                        static_cast<uint64_t>(get_const_int64(amount)));
        if (is_64bit_size(size))
            code_generator_64->op64_const_loc(list, op, size, step, variable->location);
        else
            code_generator->op_const_loc(list, op, static_cast<int32_t>(step), variable->location);
    } else {
        // A variable amount has to be scaled at run time, so it goes into a register of the
        // variable's size. With 12-byte elements and an amount of 2, the register holds 24 after
        // the multiplication. A step of 1 needs no scaling.
        force_location_into_register(list, amount->location, size, step <= 1);
        const tregister64 a = amount->location.register64;
        if (step > 1)
            code_generator->op_const_reg(list, OP_IMUL, size, static_cast<int32_t>(step), a.low);
        if (is_64bit_size(size))
            code_generator_64->op64_reg_loc(list, op, size, make_register_pair(a.low, a.high),
                                            variable->location);
        else
            code_generator->op_reg_loc(list, op, a.low, variable->location);
    }
    // Pointers get no range check. Ordinals must not arrive here with overflow checking on, which
    // is an internal error. The range check runs after the variable has been updated, so it reads
    // the new value from the variable's own location.
    if (def->typ != pointerdef) {
        if (current_settings.local_switches.contains(cs_check_overflow))
            raise_internal_error(2006111010);
        code_generator->range_check(list, variable->location, def, def);
    }
}

// The argument contributes just its type: no code is generated for it, and the result is the
// address of the full RTTI label for that type.
void tcginlinenode::generate_typeinfo() {
    tnode*& arg = argument();
    TAsmList& list = code_list();
    reset_location(location, LOC_REGISTER, OS_32);
    location.register_() = code_generator->get_address_register(list);
    treference ref;
    reset_reference_symbol(ref, rtti_writer.rtti_label(arg->resultdef, fullrtti), 0);
    code_generator->load_address_to_reg(list, ref, location.register_());
}

// Sets or clears one bit in a set stored as 32-bit words. A constant element needs a single OR or
// AND with a mask known at compile time; otherwise the mask, and for larger sets the word's
// address, are computed at run time.
void tcginlinenode::generate_include_exclude() {
    TAsmList& list = code_list();
    const bool include = inlinenumber == inl_include;
    tnode*& set = first_argument();
    generate_node_code(set);
    tnode* element = second_argument();
    if (element->nodetype == ordconstn) {
        const int64_t v = static_cast<tordconstnode*>(element)->value;
        const topcg op = include ? OP_OR : OP_AND;
        // The remainder is brought into 0 to 31 because `%` keeps the sign in C++ and a shift
        // count must not be negative. Element 37 gives 5, so include ORs with 0x20 and exclude
        // ANDs with 0xFFFFFFDF.
        uint32_t mask = 1u << static_cast<uint32_t>(((v % 32) + 32) % 32);
        if (!include) mask = ~mask;
        const auto value = static_cast<int32_t>(mask);
        if (set->location.loc == LOC_REFERENCE) {
            treference ref = set->location.reference;
            // Picks the word that holds the bit, as a byte offset: element 37 lies in word 1, at
            // offset 4. A set in a register is a single word, so the branch below applies the mask
            // directly.
            ref.offset += static_cast<int32_t>(v / 32 * 4);
            code_generator->op_const_ref(list, op, OS_32, value, ref);
        } else if (set->location.loc == LOC_CREGISTER) {
            code_generator->op_const_reg(list, op, set->location.size, value,
                                         set->location.register_());
        } else {
            raise_internal_error(200405021);
        }
        return;
    }
    tdef* elementdef = element->resultdef;
    const bool direct_bit = is_small_set_type(set->resultdef) &&
                            ((elementdef->typ == orddef && ordinal_high(elementdef) <= 32) ||
                             (elementdef->typ == enumdef &&
                              static_cast<tenumdef*>(elementdef)->max_value() <= 32));
    generate_node_code(second_argument_slot());
    element = second_argument();
    // The element is loaded into a register of its own, because the code for larger sets masks `e`
    // later and must not change the variable it came from.
    const TRegister e = code_generator->get_int_register(list, OS_32);
    TRegister b = code_generator->get_int_register(list, OS_32);
    code_generator->load_loc_to_reg(list, OS_32, element->location, e);
    // The set fits in one word, so the mask is 1 shifted left by the element, inverted for
    // exclude. It is applied to the set's location, whether that is a register or memory.
    if (direct_bit) {
        code_generator->load_const_to_reg(list, OS_32, 1, b);
        code_generator->op_reg_reg(list, OP_SHL, OS_32, e, b);
        if (!include) code_generator->op_reg_reg(list, OP_NOT, OS_32, b, b);
        code_generator->op_reg_loc(list, include ? OP_OR : OP_AND, b, set->location);
        return;
    }
    // Dividing by 32 and multiplying by 4 gives the byte offset of the word. For element 37 the
    // shifts yield 1 and then 4. The set must be in memory here, since its address is taken next.
    code_generator->op_const_reg_reg(list, OP_SHR, OS_32, 5, e, b);
    code_generator->op_const_reg(list, OP_SHL, OS_32, 2, b);
    const TRegister p = code_generator->get_address_register(list);
    const TRegister q = code_generator->get_address_register(list);
    code_generator->move_reg_to_reg(list, OS_32, OS_32, b, q);
    code_generator->load_address_to_reg(list, set->location.reference, p);
    code_generator->op_reg_reg(list, OP_ADD, OS_32, q, p);
    b = code_generator->get_int_register(list, OS_32);
    code_generator->load_const_to_reg(list, OS_32, 1, b);
    // Keeps the bit number within the word, 5 for element 37, so the mask becomes 32. This
    // overwrites `e` and therefore has to follow the offset computation, which needs the full
    // element number.
    code_generator->op_const_reg(list, OP_AND, OS_32, 31, e);
    code_generator->op_reg_reg(list, OP_SHL, OS_32, e, b);
    if (!include) code_generator->op_reg_reg(list, OP_NOT, OS_32, b, b);
    code_generator->op_reg_ref(list, include ? OP_OR : OP_AND, OS_32, b, word_at(p, 0));
}

// This generator has no code for the real-number intrinsics: this method and the seven after it
// all stop with the same internal error. A target that wants them inline has to supply its own
// versions.
void tcginlinenode::generate_pi() {
    raise_internal_error(20020718);
}
void tcginlinenode::generate_arctan_real() {
    raise_internal_error(20020718);
}
void tcginlinenode::generate_abs_real() {
    raise_internal_error(20020718);
}
void tcginlinenode::generate_sqr_real() {
    raise_internal_error(20020718);
}
void tcginlinenode::generate_sqrt_real() {
    raise_internal_error(20020718);
}
void tcginlinenode::generate_ln_real() {
    raise_internal_error(20020718);
}
void tcginlinenode::generate_cos_real() {
    raise_internal_error(20020718);
}
void tcginlinenode::generate_sin_real() {
    raise_internal_error(20020718);
}

// Yields no value in a register but a pair of jumps: to the true label if the pointer is not zero,
// otherwise to the false label. Whoever generates this node must have set both labels beforehand
// and place them afterwards.
void tcginlinenode::generate_assigned() {
    tnode*& arg = argument();
    TAsmList& list = code_list();
    generate_node_code(arg);
    code_generator->compare_const_loc_and_jump(list, OS_32, OC_NE, 0, arg->location,
                                               current_procinfo->true_label);
    code_generator->jump_to_label(list, current_procinfo->false_label);
    reset_location(location, LOC_JUMP, OS_NO);
}

// Emits no code: the result is the frame register itself. LOC_CREGISTER marks it as a register
// that belongs to something else, so users of the result must not modify it.
void tcginlinenode::generate_get_frame() {
    reset_location(location, LOC_CREGISTER, OS_32);
    location.register_() = current_procinfo->frame_pointer;
}

void tcginlinenode::generate_get_caller_frame() {
    TAsmList& list = code_list();
    // A routine addressed through the stack pointer has set up no frame of its own, so the default
    // frame register still holds the caller's value and can be returned without a load.
    if (current_procinfo->frame_pointer == stack_pointer_register) {
        reset_location(location, LOC_CREGISTER, OS_32);
        location.register_() = default_frame_pointer;
        return;
    }
    reset_location(location, LOC_REGISTER, OS_32);
    location.register_() = code_generator->get_address_register(list);
    // With a frame, the caller's frame pointer was saved at the address the current one points to,
    // and is read back from there.
    code_generator->load_ref_to_reg(list, OS_32, OS_32, word_at(current_procinfo->frame_pointer, 0),
                                    location.register_());
}

void tcginlinenode::generate_get_caller_addr() {
    TAsmList& list = code_list();
    reset_location(location, LOC_REGISTER, OS_32);
    location.register_() = code_generator->get_address_register(list);
    // Without a frame the return address is on top of the stack, provided the stack pointer has
    // not moved since entry. With a frame, the saved frame pointer takes offset 0, and the return
    // address lies one word above it, at offset 4.
    const treference ref = current_procinfo->frame_pointer == stack_pointer_register
                               ? word_at(stack_pointer_register, 0)
                               : word_at(current_procinfo->frame_pointer, 4);
    code_generator->load_ref_to_reg(list, OS_32, OS_32, ref, location.register_());
}

// Deliberately empty: the result remains the LOC_VOID set by `generate_code`.
void tcginlinenode::generate_no_code() {}

void ncginl_init() {
    // Inline nodes created through this variable from now on are of the generating class, so this
    // must run before such nodes are built. It is a plain assignment, and a later one to the same
    // variable replaces it.
    inlinenode_class = &node_class_of<tcginlinenode>;
}

} // namespace kqc
