// The generic code generator of the binary operators: operand evaluation and placement, the
// ordinal, Boolean, 64-bit and small-set operations, and the dispatch to the target's
// comparisons and float operations.
#include "codegen/ncgadd.h"

#include "asmout/aasmdata.h"
#include "codegen/cg64f32.h"
#include "codegen/cgobj.h"
#include "codegen/ncgflw.h"
#include "codegen/ncgutil.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace kqc {

namespace {

/// Overflow checking applies where the operation asks for it and the source region has it on.
bool check_overflow(bool checked_operation) {
    // Both halves are needed: a bitwise operation passes false and stays unchecked even in a
    // region where `cs_check_overflow` is on.
    return checked_operation && current_settings.local_switches.contains(cs_check_overflow);
}

/// The operation of `or`, `xor` and `and`; any other kind is internal error `error`.
topcg logic_op(tnodetype kind, uint32_t error) {
    if (kind == orn) return OP_OR;
    if (kind == xorn) return OP_XOR;
    if (kind != andn) raise_internal_error(error);
    return OP_AND;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Saved jump labels

tjumplabelscope::tjumplabelscope()
    : saved_true_(current_procinfo->true_label), saved_false_(current_procinfo->false_label) {
    // The member initialisers have already read the old labels, so the fresh pair can replace them
    // here. Code generated while the scope lives jumps to its own labels and not to those of an
    // enclosing condition.
    current_procinfo->true_label = current_asmdata->new_jump_label();
    current_procinfo->false_label = current_asmdata->new_jump_label();
}

// Scopes nest like the blocks that hold them, so an inner one puts its labels back before the
// outer one does. `current_procinfo` must be the same routine here as in the constructor, or the
// labels land in the wrong one.
tjumplabelscope::~tjumplabelscope() {
    current_procinfo->true_label = saved_true_;
    current_procinfo->false_label = saved_false_;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void tcgaddnode::generate_code() {
    // The left operand's type picks the group; the right operand is consulted only for Booleans
    // and sets. The order of the tests matters, since the ordinal branch takes whatever the
    // Boolean and 64-bit tests let through.
    tdef* ld = left->resultdef;
    if (ld->typ == arraydef) {
        // A dynamic array variable is a pointer to its data, so it goes the same way as an
        // ordinal. Any other array needs vector support and a float vector type, else it ends in
        // the internal error.
        if (is_dynamic_array_type(ld))
            generate_ordinal_group();
        else if (current_settings.global_switches.contains(cs_support_vectors) &&
                 is_float_vector_array_type(ld))
            generate_vector_op();
        else
            raise_internal_error(200306016);
    } else if (ld->typ == orddef) {
        // Both sides must be Boolean. A Boolean on the left with another type on the right falls
        // through to the tests below.
        if (is_boolean_type(ld) && is_boolean_type(right->resultdef))
            generate_boolean_group();
        else if (is_64bit_or_currency_type(ld))
            generate_int64_group();
        else
            generate_ordinal_group();
    } else if (ld->typ == stringdef) {
        generate_string_op();
    } else if (ld->typ == setdef) {
        // Only sets that fit an integer register can be handled by the mask operations further
        // down, so a larger set on either side is an internal error and not silently truncated.
        if (!is_small_set_type(ld)) raise_internal_error(200109041);
        if (right->resultdef->typ == setdef && !is_small_set_type(right->resultdef))
            raise_internal_error(200203301);
        generate_smallset_group();
    } else if (ld->typ == floatdef) {
        generate_float_group();
    } else {
        generate_ordinal_group();
    }
}

// As in the other group methods, the split on `is_comparison` means the operation half never sees
// a comparison operator; there, an operator kind that is not handled can be treated as an internal
// error.
void tcgaddnode::generate_float_group() {
    if (is_comparison(nodetype))
        generate_float_compare();
    else
        generate_float_op();
}

void tcgaddnode::generate_boolean_group() {
    if (is_comparison(nodetype))
        generate_boolean_compare();
    else
        generate_boolean_op();
}

void tcgaddnode::generate_int64_group() {
    if (is_comparison(nodetype))
        generate_int64_compare();
    else
        generate_int64_op();
}

void tcgaddnode::generate_ordinal_group() {
    if (is_comparison(nodetype))
        generate_ordinal_compare();
    else
        generate_ordinal_op();
}

void tcgaddnode::generate_smallset_group() {
    if (is_comparison(nodetype))
        generate_smallset_compare();
    else
        generate_smallset_op();
}

// ---------------------------------------------------------------------------------------------
// Operand placement

void tcgaddnode::generate_both_operands() {
    // This may exchange the operands, so code after this call must not assume that `left` is the
    // source's left operand. Operators that do not commute look at `nf_swaped` to find out.
    swap_binary_operands(this);
    // An ordinal constant belongs on the right, where the operations with a constant operand take
    // it. For `10 - x` the node then holds x on the left and 10 on the right, and the subtraction
    // code has to exchange them back.
    if (left->nodetype == ordconstn) swap_left_right();
    for (tnode** operand : {&left, &right}) {
        tnode*& op = *operand;
        auto evaluate = [&] {
            generate_node_code(op);
            // A value that exists only as processor flags or as a pair of jumps must become a
            // register now: the code of the other operand would overwrite the flags, and the jump
            // labels are only current during this step.
            if (op->location.loc == LOC_JUMP || op->location.loc == LOC_FLAGS)
                force_location_into_register(code_list(), op->location, type_to_cgsize(resultdef),
                                             false);
        };
        if (op->expectloc == LOC_JUMP) {
            // An operand expected to end in jumps gets its own label pair, as it must not branch
            // to the targets of the enclosing condition. The conversion to a register happens
            // inside `evaluate`, before the scope restores the old labels.
            tjumplabelscope labels;
            evaluate();
        } else {
            evaluate();
        }
    }
}

void tcgaddnode::operands_to_registers(bool allow_swap, bool allow_constant) {
    // `allow_constant` also lets a register variable (`LOC_CREGISTER`) stay where it is. Callers
    // that pass true must therefore not write to an operand's register unless they check that it
    // is `LOC_REGISTER`.
    auto may_stay = [&](TCGLoc loc) {
        return loc == LOC_REGISTER ||
               (allow_constant && (loc == LOC_CONSTANT || loc == LOC_CREGISTER));
    };
    if (!may_stay(left->location.loc))
        force_location_into_register(code_list(), left->location, type_to_cgsize(left->resultdef),
                                     false);
    // With a constant on the left the right operand is forced into a register even if it could
    // stay, so at most one of the two is a constant afterwards.
    if (!may_stay(right->location.loc) || left->location.loc == LOC_CONSTANT)
        force_location_into_register(code_list(), right->location, type_to_cgsize(right->resultdef),
                                     false);
    if (left->location.loc == LOC_CONSTANT) {
        // After a successful return the left operand is never a constant. A caller that passes
        // false for `allow_swap` relies on the constant already being on the right, and gets an
        // internal error otherwise.
        if (!allow_swap) raise_internal_error(200307043);
        swap_left_right();
    }
}

// The result gets a new register instead of reusing an operand's, so the three-operand
// instructions leave register variables among the operands unchanged. It must run before
// `location.size` or the result register is read.
void tcgaddnode::result_to_new_register() {
    const TCgSize size = type_to_cgsize(resultdef);
    reset_location(location, LOC_REGISTER, size);
    TAsmList& list = code_list();
    if (size == OS_64 || size == OS_S64) {
        // A 64-bit result is a pair of 32-bit registers; smaller results use the low one alone.
        location.register64.low = code_generator->get_int_register(list, OS_32);
        location.register64.high = code_generator->get_int_register(list, OS_32);
    } else {
        location.register64.low = code_generator->get_int_register(list, size);
    }
}

// ---------------------------------------------------------------------------------------------
// Operations

void tcgaddnode::generate_string_op() {
    raise_internal_error(2002072402);
}

void tcgaddnode::generate_float_op() {
    abstract_error();
}

void tcgaddnode::generate_vector_op() {
    abstract_error();
}

void tcgaddnode::generate_ordinal_op() {
    tlocation ovloc{};
    // `LOC_VOID` says that no overflow condition is known yet. The checked operations may replace
    // it, and the overflow check at the end receives whatever they left.
    ovloc.loc = LOC_VOID;
    generate_both_operands();
    operands_to_registers(false, true);
    result_to_new_register();

    topcg op = OP_NONE;
    bool checked = true;
    if (nodetype == addn)
        op = OP_ADD;
    else if (nodetype == muln)
        op = is_signed_type(left->resultdef) && is_signed_type(right->resultdef) ? OP_IMUL : OP_MUL;
    else if (nodetype == subn)
        op = OP_SUB;
    else {
        op = logic_op(nodetype, 2002072701);
        checked = false;
    }
    // The bitwise operators cleared `checked`, so they neither ask for flags nor reach the
    // overflow check at the end.
    const bool setflags = check_overflow(checked);
    TAsmList& list = code_list();
    tcg& cg = *code_generator;
    const TCgSize size = location.size;
    const TRegister dst = location.register_();

    if (nodetype == subn) {
        // The operands were exchanged only for register needs: subtraction does not commute.
        if (flags.contains(nf_swaped)) swap_left_right();
        // For `10 - x`, undoing the exchange leaves 10 on the left. No operation takes a constant
        // minuend, so 10 is loaded into a new register; the call computes its second source minus
        // its first, which gives 10 - x.
        if (left->location.loc == LOC_CONSTANT) {
            const TRegister minuend = cg.get_int_register(list, size);
            cg.load_const_to_reg(list, size, left->location.value(), minuend);
            cg.op_reg_reg_reg_checked(list, OP_SUB, size, right->location.register_(), minuend, dst,
                                      setflags, ovloc);
        } else if (right->location.loc == LOC_CONSTANT) {
            cg.op_const_reg_reg_checked(list, OP_SUB, size, right->location.value(),
                                        left->location.register_(), dst, setflags, ovloc);
        } else {
            cg.op_reg_reg_reg_checked(list, OP_SUB, size, right->location.register_(),
                                      left->location.register_(), dst, setflags, ovloc);
        }
    } else if (right->location.loc == LOC_CONSTANT) {
        // The remaining operators commute, so an exchange of the operands needs no undoing and a
        // constant can be used where it stands.
        cg.op_const_reg_reg_checked(list, op, size, right->location.value(),
                                    left->location.register_(), dst, setflags, ovloc);
    } else {
        cg.op_reg_reg_reg_checked(list, op, size, left->location.register_(),
                                  right->location.register_(), dst, setflags, ovloc);
    }
    if (checked) cg.overflow_check_with_location(list, location, resultdef, ovloc);
}

void tcgaddnode::generate_int64_op() {
    tlocation ovloc{};
    ovloc.loc = LOC_VOID;
    // A 64-bit multiplication has no code here. It is refused, like an unknown operator, before
    // any operand code is emitted.
    if (nodetype == muln) raise_internal_error(200109051);
    const bool checked = nodetype == addn || nodetype == subn;
    topcg op = OP_SUB;
    if (nodetype == addn)
        op = OP_ADD;
    else if (nodetype != subn)
        op = logic_op(nodetype, 2002072705);
    generate_both_operands();
    operands_to_registers(false, true);
    result_to_new_register();

    const bool setflags = check_overflow(checked);
    TAsmList& list = code_list();
    tcg64& cg64 = *code_generator_64;
    const TCgSize size = location.size;
    const tregister64 dst = location.register64;

    if (nodetype == subn && flags.contains(nf_swaped)) {
        swap_left_right();
        // After the exchange a constant minuend may be on the left, as in `10 - x`, but both calls
        // below read the left operand from registers.
        if (left->location.loc == LOC_CONSTANT)
            force_location_into_register(list, left->location, type_to_cgsize(left->resultdef),
                                         false);
    }
    if (right->location.loc == LOC_CONSTANT)
        cg64.op64_const_reg_reg_checked(list, op, size, right->location.value64,
                                        left->location.register64, dst, setflags, ovloc);
    else
        cg64.op64_reg_reg_reg_checked(list, op, size, right->location.register64,
                                      left->location.register64, dst, setflags, ovloc);
    if (checked) code_generator->overflow_check_with_location(list, location, resultdef, ovloc);
}

void tcgaddnode::generate_boolean_op() {
    // `xor` needs both operands and is never short-circuited. For `and` and `or`, `nf_short_bool`
    // asks for short-circuit evaluation even where `cs_full_boolean_eval` is on.
    const bool short_circuit = (nodetype == orn || nodetype == andn) &&
                               (!current_settings.local_switches.contains(cs_full_boolean_eval) ||
                                flags.contains(nf_short_bool));
    TAsmList& list = code_list();
    tcg& cg = *code_generator;
    if (short_circuit) {
        // The result is not a value but a jump to one of the routine's current true and false
        // labels, so no result register is made on this path.
        reset_location(location, LOC_JUMP, OS_NO);
        // The left operand decides alone when it is false (and) or true (or); otherwise the
        // right operand is evaluated at the label placed after it.
        TAsmLabel*& decided =
            nodetype == andn ? current_procinfo->true_label : current_procinfo->false_label;
        TAsmLabel* const saved = decided;
        // `decided` is a reference to the field in `current_procinfo`, so the left operand's jumps
        // pick up the new label. In `a and b`, a true `a` jumps to it and goes on with `b`, while
        // a false `a` leaves directly to the enclosing false label.
        decided = current_asmdata->new_jump_label();
        generate_node_code(left);
        emit_boolean_jumps(list, left);
        cg.place_label(list, decided);
        // The enclosing label must be back before the right operand is generated, because both
        // outcomes of that operand are final and go to the enclosing labels.
        decided = saved;

        // The right operand is evaluated only sometimes: inside flow control for what it does.
        const bool was_in_flow = flow_control.contains(fc_inflowcontrol);
        flow_control.include(fc_inflowcontrol);
        generate_node_code(right);
        emit_boolean_jumps(list, right);
        // The flag is cleared only if it was clear on entry; otherwise a nested `and` or `or`
        // would end the flow-control state of the construct around it.
        if (!was_in_flow) flow_control.exclude(fc_inflowcontrol);
        return;
    }

    const topcg op = logic_op(nodetype, 200203247);
    generate_both_operands();
    operands_to_registers(false, true);
    result_to_new_register();
    if (right->location.loc == LOC_CONSTANT)
        cg.op_const_reg_reg(list, op, location.size, right->location.value(),
                            left->location.register_(), location.register_());
    else
        cg.op_reg_reg_reg(list, op, location.size, left->location.register_(),
                          right->location.register_(), location.register_());
}

void tcgaddnode::generate_smallset_op() {
    generate_both_operands();
    // This call may exchange the operands to move a constant to the right, so `nf_swaped` is read
    // only after it.
    operands_to_registers(true, true);
    TAsmList& list = code_list();
    tcg& cg = *code_generator;

    // The element to be added must be on the right, where the test for `setelementn` below looks
    // for it.
    if (flags.contains(nf_swaped) && left->nodetype == setelementn) swap_left_right();
    if (right->nodetype == setelementn && left->location.loc != LOC_REGISTER)
        force_location_into_register(list, left->location, type_to_cgsize(left->resultdef), false);
    result_to_new_register();
    const TCgSize size = location.size;
    const TRegister dst = location.register_();

    topcg op = OP_OR;
    if (nodetype == addn && right->nodetype == setelementn) {
        generate_smallset_include();
        return;
    }
    if (nodetype == muln) {
        op = OP_AND;
    } else if (nodetype == symdifn) {
        op = OP_XOR;
    } else if (nodetype == subn) {
        // The difference is left and not right.
        op = OP_AND;
        if (!flags.contains(nf_swaped)) {
            if (right->location.loc != LOC_CONSTANT) {
                generate_smallset_difference();
                return;
            }
            // A constant subtrahend is complemented at compile time, which leaves a single `and`.
            // With left 7 and right 5, the mask ends in binary 010 and 7 and not 5 gives 2.
            right->location.value64 = ~right->location.value64;
        } else if (left->location.loc == LOC_CONSTANT) {
            left->location.value64 = ~left->location.value64;
        } else {
            // The node holds the subtrahend on the left here, while `generate_smallset_difference`
            // complements the right operand, so the source order is restored first.
            swap_left_right();
            generate_smallset_difference();
            return;
        }
    } else if (nodetype != addn) {
        raise_internal_error(2002072701);
    }

    if (left->location.loc == LOC_CONSTANT) swap_left_right();
    if (right->location.loc == LOC_CONSTANT)
        cg.op_const_reg_reg(list, op, size, right->location.value(), left->location.register_(),
                            dst);
    else
        cg.op_reg_reg_reg(list, op, size, right->location.register_(), left->location.register_(),
                          dst);
}

void tcgaddnode::generate_smallset_include() {
    TAsmList& list = code_list();
    tcg& cg = *code_generator;
    const TCgSize size = location.size;
    const TRegister dst = location.register_();
    // Only a single element can be turned into a one-bit mask; an element node with a second child
    // is an internal error.
    if (static_cast<tbinarynode*>(right)->right != nullptr) raise_internal_error(43244);
    if (right->location.loc == LOC_CONSTANT) {
        // The bit number is taken modulo 32: element 3 gives mask 8, and so does 35. The unsigned
        // shift keeps element 31 well defined, giving 0x80000000.
        const uint32_t mask = uint32_t{1} << (static_cast<uint32_t>(right->location.value()) & 31);
        cg.op_const_reg_reg(list, OP_OR, size, static_cast<int32_t>(mask),
                            left->location.register_(), dst);
        return;
    }
    // The element is known only at run time, so 1 is shifted left by it. The mask has a register
    // of its own because the shift overwrites it.
    const TRegister mask = cg.get_int_register(list, OS_32);
    cg.load_const_to_reg(list, OS_32, 1, mask);
    cg.op_reg_reg(list, OP_SHL, OS_32, right->location.register_(), mask);
    if (left->location.loc == LOC_CONSTANT)
        cg.op_const_reg_reg(list, OP_OR, size, left->location.value(), mask, dst);
    else
        cg.op_reg_reg_reg(list, OP_OR, size, mask, left->location.register_(), dst);
}

void tcgaddnode::generate_smallset_difference() {
    TAsmList& list = code_list();
    tcg& cg = *code_generator;
    // The subtrahend is complemented in place: a register variable must keep its value.
    if (right->location.loc != LOC_REGISTER)
        force_location_into_register(list, right->location, type_to_cgsize(right->resultdef),
                                     false);
    const TRegister subtrahend = right->location.register_();
    // For left 3 and right 2, the complement has every bit set but bit 1, and the `and` leaves 1.
    cg.op_reg_reg(list, OP_NOT, OS_32, subtrahend, subtrahend);
    if (left->location.loc == LOC_CONSTANT) {
        // A constant minuend, as in a constant set minus a variable, needs a register because the
        // complemented subtrahend is not a constant. The `and` works on this temporary, and the
        // outcome is then moved to the node's register.
        const TRegister t = cg.get_int_register(list, OS_32);
        cg.load_const_to_reg(list, OS_32, left->location.value(), t);
        cg.op_reg_reg(list, OP_AND, OS_32, subtrahend, t);
        cg.move_reg_to_reg(list, OS_32, location.size, t, location.register_());
    } else {
        // Into the node's register directly, so a register-variable minuend stays unchanged.
        cg.op_reg_reg_reg(list, OP_AND, left->location.size, subtrahend, left->location.register_(),
                          location.register_());
    }
}

// ---------------------------------------------------------------------------------------------
// Comparisons

void tcgaddnode::generate_float_compare() {
    // The generic class has no code for float comparisons; as with the other methods that call
    // `abstract_error`, a target must supply its own before such a node reaches code generation.
    abstract_error();
}

void tcgaddnode::generate_boolean_compare() {
    // Booleans compare like ordinals by default, so a target that supplies the ordinal comparison
    // also gets this one unless it replaces it.
    generate_ordinal_compare();
}

void tcgaddnode::generate_smallset_compare() {
    abstract_error();
}

void tcgaddnode::generate_int64_compare() {
    abstract_error();
}

void tcgaddnode::generate_ordinal_compare() {
    abstract_error();
}

void ncgadd_init() {
    // This assignment overwrites the class set before, so a target with its own add node must
    // install it after this call.
    addnode_class = &node_class_of<tcgaddnode>;
}

} // namespace kqc
