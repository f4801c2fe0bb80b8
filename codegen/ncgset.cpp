// Code generation of set elements, `in` and case statements.
#include "codegen/ncgset.h"

#include "asmout/aasmdata.h"
#include "codegen/cgobj.h"
#include "codegen/ncgflw.h"
#include "codegen/ncgutil.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/ncon.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"

namespace kqc {

namespace {

// The shift is done on the unsigned value, so the sign is not smeared in by an arithmetic shift
// and the upper 32 bits arrive unchanged: -1 gives -1, and 0x100000005 gives 1. It supplies the
// upper half of a 64-bit case label, low_word the lower.
int32_t high_word(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Set elements

void tcgsetelementnode::generate_code() {
    TAsmList& list = code_list();
    // The result is the register of `left`. For a range element the upper bound is loaded as well
    // but stays in `right->location`, where the consumer has to fetch it.
    generate_node_code(left);
    // The last argument is false here. The code passes true where a register variable may be used
    // as it stands, which is then only read.
    force_location_into_register(list, left->location, OS_32, false);
    if (right) {
        generate_node_code(right);
        if (codegen_error) return;
        force_location_into_register(list, right->location, OS_32, false);
    }
    copy_location(location, left->location);
}

// ---------------------------------------------------------------------------------------------
// in

bool tcginnode::group_set_elements(const std::array<uint8_t, 32>& value, tsetparts& groups,
                                   bool registerform) {
    // The most groups for which a chain of compares is accepted in place of a bit test. One group
    // more makes the function return false, and `groups` is then only partly filled.
    const int32_t limit = registerform ? 3
                          : current_settings.optimizer_switches.contains(cs_opt_size) ? 8
                                                                                       : 5;
    groups.count = 0;
    for (int32_t v = 0; v < 256; ++v) {
        if (((value[static_cast<size_t>(v / 8)] >> (v % 8)) & 1) == 0) continue;
        set_part* last = groups.count > 0 ? &groups.parts[static_cast<size_t>(groups.count)]
                                          : nullptr;
        // Bits are visited in ascending order, so a value one above the last stop extends that
        // group. The set 1, 3, 4, 5 gives a single 1 and the range 3 to 5. Groups therefore come
        // out ascending, with a gap between neighbours, which generate_jump_form relies on.
        if (last && last->stop + 1 == v) {
            // A single value keeps only `stop` and leaves `start` at 0. When its neighbour
            // arrives, the old stop becomes the start of the range.
            if (last->range == 0) {
                last->range = 1;
                last->start = last->stop;
            }
            last->stop = static_cast<uint8_t>(v);
            continue;
        }
        if (groups.count == limit) return false;
        // Raised before the store: the groups occupy parts[1] to parts[count], and parts[0] is
        // never filled. An empty set ends with count 0 and is still accepted.
        ++groups.count;
        groups.parts[static_cast<size_t>(groups.count)] = {0, 0, static_cast<uint8_t>(v)};
    }
    return true;
}

// Decides the form for both first_pass and generate_code, so the expected location agrees with the
// code emitted. `registerform` is set even when the result is false, because generate_code then
// chooses among the remaining forms with it. `left` must be the element and `right` the set.
bool tcginnode::check_small_set_form(tsetparts& groups, bool& registerform) {
    tdef* element = left->resultdef;
    registerform = is_small_set_type(right->resultdef) &&
                   ((element->typ == orddef && ordinal_high(element) <= 32) ||
                    (element->typ == enumdef && ordinal_high(element) <= 32));
    if (right->nodetype != setconstn) return false;
    const auto* set = static_cast<tsetconstnode*>(right);
    return set->value_set && group_set_elements(*set->value_set, groups, registerform);
}

tnode* tcginnode::first_pass() {
    // The inherited pass may return another node in place of this one; expectloc is then left
    // alone, since this node is no longer the one to be generated.
    tnode* replacement = tinnode::first_pass();
    if (replacement) return replacement;
    tsetparts groups;
    bool registerform = false;
    if (check_small_set_form(groups, registerform)) expectloc = LOC_JUMP;
    return nullptr;
}

// Leaves bit `bitnumber` of `value` as 0 or 1 in `result`. With equal sizes `value` survives,
// unless it is also the result. With different sizes `value` itself is shifted and masked before
// the move, so callers must pass a register that may be overwritten.
void tcginnode::emit_bit_test(TCgSize size, TRegister bitnumber, TRegister value,
                              TCgSize resultsize, TRegister result) {
    TAsmList& list = code_list();
    if (size == resultsize) {
        code_generator->op_reg_reg_reg(list, OP_SHR, size, bitnumber, value, result);
        code_generator->op_const_reg(list, OP_AND, size, 1, result);
        return;
    }
    code_generator->op_reg_reg(list, OP_SHR, size, bitnumber, value);
    code_generator->op_const_reg(list, OP_AND, size, 1, value);
    code_generator->move_reg_to_reg(list, size, resultsize, value, result);
}

// Tests the element against the groups in ascending order, jumping to the true label at the first
// match. The set constant is not read; its contents are already in `groups`.
void tcginnode::generate_jump_form(const tsetparts& groups) {
    TAsmList& list = code_list();
    reset_location(location, LOC_JUMP, OS_NO);
    // Must be read before the load below, which may change the location.
    const bool variable = left->location.loc == LOC_CREGISTER;
    force_location_into_register(list, left->location, OS_32, true);
    TRegister r = left->location.register_();
    TAsmLabel* true_label = current_procinfo->true_label;
    // The amount subtracted from `r` so far: `r` holds the element minus `last`, so each later
    // bound is compared relative to it. After a range starting at 3, a single 9 is compared as 6.
    int32_t last = 0;
    for (int32_t i = 1; i <= groups.count; ++i) {
        const set_part& part = groups.parts[static_cast<size_t>(i)];
        if (part.range == 0) {
            code_generator->compare_const_reg_and_jump(list, OS_32, OC_EQ, part.stop - last, r,
                                                       true_label);
        } else if (part.start == 0 && part.stop == 255) {
            code_generator->jump_to_label(list, true_label);
        } else {
            // A range starting at 0 needs no subtraction, and `last` is still 0 afterwards.
            if (part.start != 0) {
                // A register variable is not changed: the first subtraction goes elsewhere.
                if (variable && r == left->location.register_()) {
                    // No range with a nonzero start has come before this point, so `last` is 0 and
                    // the whole start is subtracted. Later subtractions work on the fresh register
                    // in place.
                    const TRegister fresh = code_generator->get_int_register(list, OS_32);
                    code_generator->op_const_reg_reg(list, OP_SUB, OS_32, part.start, r, fresh);
                    r = fresh;
                } else {
                    code_generator->op_const_reg(list, OP_SUB, OS_32, part.start - last, r);
                }
            }
            last = part.start;
            // One unsigned compare checks both bounds. For 3 to 5 the element less 3 must be below
            // 3: element 5 gives 2 and jumps, while element 2 gives -1, which is huge when
            // unsigned, and goes on to the next group.
            code_generator->compare_const_reg_and_jump(list, OS_32, OC_B,
                                                       part.stop - part.start + 1, r, true_label);
        }
    }
    // The set constant was never generated.
    right->location.reference.symbol = nullptr;
    // Reached when no group matched; for an empty set this is the only jump emitted.
    code_generator->jump_to_label(list, current_procinfo->false_label);
}

// The whole set is in one 32-bit register and the element picks a bit of it. generate_code has
// already allocated the result register.
void tcginnode::generate_register_form() {
    TAsmList& list = code_list();
    const TRegister result = location.register_();
    if (left->nodetype == ordconstn) {
        const int64_t v = static_cast<tordconstnode*>(left)->value;
        // An element beyond the set's 32 bits is never a member.
        if (v < 0 || v > 31) {
            code_generator->load_const_to_reg(list, location.size, 0, result);
            return;
        }
        force_location_into_register(list, right->location, OS_32, true);
        // Shifts into the result register, so a set held in a register variable keeps its value.
        code_generator->op_const_reg_reg(list, OP_SHR, OS_32, static_cast<int32_t>(v),
                                         right->location.register_(), result);
        code_generator->op_const_reg(list, OP_AND, OS_32, 1, result);
        return;
    }
    force_location_into_register(list, left->location, OS_32, true);
    // The set must be in a register that may be changed, because emit_bit_test shifts it in place
    // when the result size is not OS_32. The element is only read and may stay in its variable.
    force_location_into_register(list, right->location, OS_32, false);
    emit_bit_test(OS_32, left->location.register_(), right->location.register_(), location.size,
                  result);
}

// For a small set known as a constant whose element type is too wide for the register form. The
// bit test is combined with a mask that is 0 for elements outside 0 to 31, so no jump is needed.
void tcginnode::generate_constant_set_form() {
    TAsmList& list = code_list();
    const bool variable = left->location.loc == LOC_CREGISTER;
    force_location_into_register(list, left->location, OS_32, true);
    const TRegister e = left->location.register_();
    // `m` shares the element's register unless that is a register variable, which must keep its
    // value.
    const TRegister m = variable ? code_generator->get_int_register(list, OS_32) : e;
    const TRegister c = code_generator->get_int_register(list, OS_32);
    code_generator->load_const_to_reg(list, OS_32, right->location.value(), c);
    // Has to come before `m` is computed, because `m` may overwrite `e`. Here `c` is both the set
    // and the result.
    emit_bit_test(OS_32, e, c, OS_32, c);
    // m := (e shr 5 - 1) shr 31, 1 for the elements 0 to 31 only: a larger or negative one
    // tests false, whatever the bits of it that the shift looked at.
    code_generator->op_const_reg_reg(list, OP_SHR, OS_32, 5, e, m);
    // Element 5 gives 0 after the shift, then -1, whose top bit makes the mask 1. Element 40 gives
    // 1, then 0, and the mask is 0. Element -1 gives 0x07FFFFFF, then 0x07FFFFFE, and the mask is
    // again 0.
    code_generator->op_const_reg(list, OP_SUB, OS_32, 1, m);
    code_generator->op_const_reg(list, OP_SHR, OS_32, 31, m);
    code_generator->op_reg_reg(list, OP_AND, OS_32, m, c);
    code_generator->move_reg_to_reg(list, OS_32, location.size, c, location.register_());
}

// Reads the part of the set that holds the element's bit: a single byte for a constant element, a
// 32-bit word for a variable one.
void tcginnode::generate_memory_form() {
    TAsmList& list = code_list();
    const TRegister result = location.register_();
    const bool big = target_info.endian == endian_big;
    const int32_t setbits = 8 * right->resultdef->size();
    if (left->nodetype == ordconstn) {
        const int64_t v = static_cast<tordconstnode*>(left)->value;
        if (v < 0 || v >= setbits) {
            code_generator->load_const_to_reg(list, location.size, 0, result);
            return;
        }
        treference ref = right->location.reference;
        // The set is laid out in 32-bit words, so on a big-endian target the byte with the lowest
        // bits of a word is its last. Element 10 is bit 2 of byte 1, found at offset 1 on
        // little-endian and at 1 xor 3 = 2 on big-endian.
        ref.offset += static_cast<int32_t>(big ? ((v >> 3) ^ 3) : (v >> 3));
        code_generator->load_ref_to_reg(list, OS_8, location.size, ref, result);
        code_generator->op_const_reg(list, OP_SHR, location.size, static_cast<int32_t>(v & 7),
                                     result);
        code_generator->op_const_reg(list, OP_AND, location.size, 1, result);
        return;
    }
    force_location_into_register(list, left->location, OS_32, true);
    location_free_temp(list, left->location);
    const TRegister e = left->location.register_();
    // An element outside the set is no member: it must not address a word beyond it.
    TAsmLabel* done = current_asmdata->new_jump_label();
    // The result is cleared before the bounds check, since the jump to `done` leaves with this 0
    // as the answer.
    code_generator->load_const_to_reg(list, location.size, 0, result);
    // The compare is unsigned, so a negative element counts as too large and leaves here too.
    code_generator->compare_const_reg_and_jump(list, OS_32, OC_A, setbits - 1, e, done);
    const TRegister h = code_generator->get_address_register(list);
    // Byte offset of the word: element 70 gives 70 shr 5 = 2, times 4 = 8. Its bit within that
    // word is 70 and 31 = 6.
    code_generator->op_const_reg_reg(list, OP_SHR, OS_32, 5, e, h);
    code_generator->op_const_reg(list, OP_SHL, OS_32, 2, h);
    treference ref = right->location.reference;
    if (ref.base == 0) {
        ref.base = h;
    } else if (ref.index == 0) {
        ref.index = h;
    } else {
        // Base and index are both taken, so they are first folded into one address register, which
        // frees the index for the word offset.
        const TRegister address = code_generator->get_address_register(list);
        code_generator->load_address_to_reg(list, ref, address);
        reset_reference_base(ref, address, 0);
        ref.index = h;
    }
    code_generator->load_ref_to_reg(list, OS_32, location.size, ref, result);
    const TRegister b = code_generator->get_int_register(list, OS_32);
    // The bit number gets a register of its own because `e` may be a register variable.
    code_generator->op_const_reg_reg(list, OP_AND, OS_32, 31, e, b);
    code_generator->op_reg_reg(list, OP_SHR, OS_32, b, result);
    code_generator->op_const_reg(list, OP_AND, OS_32, 1, result);
    code_generator->place_label(list, done);
}

// Picks one of four forms: jumps for a constant set with few groups, a register test, a masked
// test of a constant, or a memory access.
void tcginnode::generate_code() {
    TAsmList& list = code_list();
    tsetparts groups;
    bool registerform = false;
    // Must precede the operand swap below, because it takes `left` for the element and `right` for
    // the set.
    const bool jumpform = check_small_set_form(groups, registerform);

    swap_binary_operands(this);
    // After a swap the element is found in `right`. The loop needs to know this to generate the
    // element and leave the set out in the jump form.
    tnode*& element = flags.contains(nf_swaped) ? right : left;
    for (tnode** child : {&left, &right}) {
        if (jumpform && *child != element) continue;
        generate_node_code(*child);
    }
    if (codegen_error) return;
    // Puts the element back into `left` and the set into `right`, as the form generators expect.
    if (flags.contains(nf_swaped)) swap_left_right();

    if (jumpform) {
        generate_jump_form(groups);
    } else {
        reset_location(location, LOC_REGISTER, type_to_cgsize(resultdef));
        location.register_() = code_generator->get_int_register(list, location.size);
        if (registerform)
            generate_register_form();
        else if (right->location.loc == LOC_CONSTANT)
            generate_constant_set_form();
        else {
            // A small set kept in a register (a register variable) is tested through a copy in
            // memory when its element type is too wide for the register form.
            force_location_into_memory(list, right->location);
            generate_memory_form();
        }
    }
    location_free_temp(list, right->location);
}

// ---------------------------------------------------------------------------------------------
// case

void tcgcasenode::adjust_case_limits(int64_t&, int64_t&) {}

// With this answer generate_code never selects a jump table, so generate_jump_table is not reached
// from there. A class that returns true must also supply the table.
bool tcgcasenode::has_jump_tables() {
    return false;
}

void tcgcasenode::generate_jump_table(tcaselabel*, int32_t, int32_t) {
    raise_internal_error(200209161);
}

// Label of a block in the running generate_code, which creates the labels beforehand and clears
// them at the end. An id out of range or an empty slot is an internal error.
TAsmLabel* tcgcasenode::block_label(int32_t blockid) {
    if (blockid < 0 || blockid >= blocks.count() || !blocks.get(blockid))
        raise_internal_error(200411301);
    return static_cast<tcaseblock*>(blocks.get(blockid))->blocklabel;
}

// Walks the labels while lowering the selector, so each test uses the distance from the previous
// label. The selector register is destroyed. For labels 3 and 5..8: below 3 goes to else; minus 3,
// equal to 3 before it, hits the first; minus 2, below 2 before it, goes to else; minus 3, at most
// 3 before it, hits the range.
void tcgcasenode::generate_subtract_chain(tcaselabel* labels) {
    TAsmList& list = code_list();
    // Subtracting a negative label could overflow: an 8-bit selector of 127 less -5 wraps to -124,
    // which a signed compare takes for a value below the upper bound. The compare chain leaves the
    // selector unchanged.
    if (selector_signed && lowest_label < 0) {
        generate_compare_chain(labels);
        return;
    }
    const TRegister scratch = code_generator->get_int_register(list, selector_size);
    const int64_t type_low = ordinal_low(left->resultdef);
    // `scratch` keeps the selector from before the subtraction. The compares that follow test it
    // against the same step, so they do not depend on whether the subtraction wrapped.
    auto subtract = [&](int64_t v) {
        code_generator->move_reg_to_reg(list, selector_size, selector_size, selector_reg, scratch);
        code_generator->op_const_reg(list, OP_SUB, selector_size, low_word(v), selector_reg);
    };
    bool first = true;
    // The total subtracted from the selector so far. Labels must come in ascending order for the
    // steps and the early exits to else to be right.
    int64_t last = 0;
    for_each_label(labels, [&](const tcaselabel& label) {
        // Needed before the first label only, and left out when the type has no value below that
        // label.
        if (first && type_low < label.low)
            code_generator->compare_const_reg_and_jump(list, selector_size, cmp_less,
                                                       low_word(label.low), selector_reg,
                                                       else_label);
        if (label.low == label.high) {
            const int64_t step = label.low - last;
            // A step of 0 arises when the first label is 0: nothing has to be subtracted, so the
            // selector is compared directly.
            if (step == 0) {
                code_generator->compare_const_reg_and_jump(list, selector_size, OC_EQ, 0,
                                                           selector_reg,
                                                           block_label(label.blockid));
            } else {
                subtract(step);
                code_generator->compare_const_reg_and_jump(list, selector_size, OC_EQ,
                                                           low_word(step), scratch,
                                                           block_label(label.blockid));
            }
            last = label.low;
        } else {
            if (first) {
                // The selector is made relative to the range's start whenever that is not 0,
                // whether or not the type can hold values below it.
                if (label.low != 0) subtract(label.low);
            } else {
                // First the distance to the range's start is taken off; a selector that was less
                // than this distance lies in the gap before the range and goes to else.
                subtract(label.low - last);
                code_generator->compare_const_reg_and_jump(list, selector_size, cmp_less,
                                                           low_word(label.low - last), scratch,
                                                           else_label);
            }
            // The selector is now relative to the start, and `scratch` keeps that value for the
            // upper bound test. Afterwards the selector is relative to the range's end, hence
            // `last` becomes `high`.
            subtract(label.high - label.low);
            code_generator->compare_const_reg_and_jump(list, selector_size, cmp_less_equal,
                                                       low_word(label.high - label.low), scratch,
                                                       block_label(label.blockid));
            last = label.high;
        }
        first = false;
    });
    code_generator->jump_to_label(list, else_label);
}

// Compares the unchanged selector with each label's absolute value, so it also serves negative
// labels and selectors split into two 32-bit registers. The labels must ascend, because a selector
// below a range goes straight to else.
void tcgcasenode::generate_compare_chain(tcaselabel* labels) {
    TAsmList& list = code_list();
    const bool wide = selector_size == OS_64 || selector_size == OS_S64;
    // A 64-bit selector below (`low_cmp` OC_B) or at most (OC_BE) `bound` jumps to `target`:
    // the high words decide unless they are equal.
    auto jump_on_wide_bound = [&](int64_t bound, TOpCmp low_cmp, TAsmLabel* target) {
        // Reached when the high word is already greater than the bound's, so the low words must
        // not be compared. For a bound of 0x100000005, a high word of 2 leaves here and a high
        // word of 1 goes on to compare the low word with 5.
        TAsmLabel* decided = current_asmdata->new_jump_label();
        code_generator->compare_const_reg_and_jump(list, OS_32, cmp_less, high_word(bound),
                                                   selector_reg_high, target);
        code_generator->compare_const_reg_and_jump(list, OS_32, cmp_greater, high_word(bound),
                                                   selector_reg_high, decided);
        // The low word is compared unsigned even for a signed selector, as the sign sits in the
        // high word alone.
        code_generator->compare_const_reg_and_jump(list, OS_32, low_cmp, low_word(bound),
                                                   selector_reg, target);
        code_generator->place_label(list, decided);
    };
    bool last_was_range = false;
    int64_t last = 0;
    for_each_label(labels, [&](const tcaselabel& label) {
        TAsmLabel* block = block_label(label.blockid);
        if (label.low == label.high) {
            if (wide) {
                TAsmLabel* next = current_asmdata->new_jump_label();
                // Different high words rule out equality, so the low words are compared only when
                // the high ones match.
                code_generator->compare_const_reg_and_jump(list, OS_32, OC_NE, high_word(label.low),
                                                           selector_reg_high, next);
                code_generator->compare_const_reg_and_jump(list, OS_32, OC_EQ, low_word(label.low),
                                                           selector_reg, block);
                code_generator->place_label(list, next);
            } else {
                code_generator->compare_const_reg_and_jump(list, selector_size, OC_EQ,
                                                           low_word(label.low), selector_reg,
                                                           block);
            }
            last_was_range = false;
            return;
        }
        // The lower bound needs no test when the previous label was a range ending just before
        // this one: after 1..3 has failed its upper test, the selector is known to be at least 4.
        // A single label proves nothing of the kind, so it resets `last_was_range`.
        if (!last_was_range || label.low - last > 1) {
            if (wide)
                jump_on_wide_bound(label.low, OC_B, else_label);
            else
                code_generator->compare_const_reg_and_jump(list, selector_size, cmp_less,
                                                           low_word(label.low), selector_reg,
                                                           else_label);
        }
        if (wide)
            jump_on_wide_bound(label.high, OC_BE, block);
        else
            code_generator->compare_const_reg_and_jump(list, selector_size, cmp_less_equal,
                                                       low_word(label.high), selector_reg, block);
        last = label.high;
        last_was_range = true;
    });
    code_generator->jump_to_label(list, else_label);
}

// Loads the selector, chooses between compare chain, subtract chain and jump table, then emits the
// blocks, the else part and the common end label.
void tcgcasenode::generate_code() {
    TAsmList& list = code_list();
    reset_location(location, LOC_VOID, OS_NO);
    // Remembered so that a case nested in other flow control does not clear the flag for the
    // construct around it.
    const bool was_in_flow_control = flow_control.contains(fc_inflowcontrol);
    flow_control.include(fc_inflowcontrol);
    end_label = current_asmdata->new_jump_label();
    else_label = current_asmdata->new_jump_label();
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (auto* block = static_cast<tcaseblock*>(blocks.get(i)))
            block->blocklabel = current_asmdata->new_jump_label();

    // The chains take their ordering compares from these three fields, so they must be set before
    // a chain is generated.
    selector_signed = is_signed_type(left->resultdef);
    cmp_greater = selector_signed ? OC_GT : OC_A;
    cmp_less = selector_signed ? OC_LT : OC_B;
    cmp_less_equal = selector_signed ? OC_LTE : OC_BE;

    tprocinfo& pi = *current_procinfo;
    TAsmLabel* saved_true = pi.true_label;
    TAsmLabel* saved_false = pi.false_label;
    const bool jump_expected = left->expectloc == LOC_JUMP;
    // A selector that is itself a jumping condition gets labels of its own; otherwise its jumps
    // would go to those of the surrounding condition.
    if (jump_expected) {
        pi.true_label = current_asmdata->new_jump_label();
        pi.false_label = current_asmdata->new_jump_label();
    }
    generate_node_code(left);
    // A jump result that was not announced by expectloc would have used the surrounding labels, so
    // generation stops here.
    if (!jump_expected && left->location.loc == LOC_JUMP) raise_internal_error(2006050501);
    // A jump location carries no value size, so the size then comes from the type.
    selector_size = left->location.loc == LOC_JUMP ? type_to_cgsize(left->resultdef)
                                                   : left->location.size;
    // A jump result becomes a value with the labels it jumps to still in force.
    force_location_into_register(list, left->location, selector_size, false);
    selector_reg = left->location.register64.low;
    // Read only by the compare chain, and there only for 64-bit selectors.
    selector_reg_high = left->location.register64.high;
    pi.true_label = saved_true;
    pi.false_label = saved_false;

    // Must be known before generate_subtract_chain, which consults it to decide whether to hand
    // over to the compare chain.
    lowest_label = case_labels_min(labels);
    if (selector_size == OS_64 || selector_size == OS_S64) {
        generate_compare_chain(labels);
    } else if (!current_settings.optimizer_switches.contains(cs_opt_level1)) {
        generate_subtract_chain(labels);
    } else {
        const int64_t highest = case_labels_max(labels);
        const int64_t count = case_label_count(labels);
        int64_t type_low = 0;
        int64_t type_high = 0;
        type_range(left->resultdef, type_low, type_high);
        // Compares the two ends only; gaps between the labels do not matter here.
        labels_cover_type = lowest_label == type_low && highest == type_high;
        // The difference is taken unsigned, because a signed one could overflow for extreme
        // labels. From -2147483648 to 2147483647 it is 4294967295, which still fits 32 bits.
        const uint32_t span =
            static_cast<uint32_t>(static_cast<uint64_t>(highest) - static_cast<uint64_t>(lowest_label));
        bool jump_table = false;
        if (current_settings.optimizer_switches.contains(cs_opt_size)) {
            // When optimizing for size a table may have up to about three entries per label: 4
            // labels from 1 to 12 span 11, within the limit of 12.
            jump_table = has_jump_tables() && count > 2 && highest - lowest_label >= 0 &&
                         highest - lowest_label <= 3 * count;
        } else {
            // When optimizing for speed, few labels stay a chain; the threshold is higher when the
            // labels reach both ends of the type. adjust_case_limits may change both limits
            // through its references. Three labels 10, 20 and 30 span 20, over the limit of 12,
            // and stay a chain.
            int64_t linear_limit = labels_cover_type ? 4 : 2;
            int64_t span_limit = 4 * count;
            adjust_case_limits(linear_limit, span_limit);
            jump_table = count > linear_limit && has_jump_tables() &&
                         static_cast<uint64_t>(span) < static_cast<uint64_t>(span_limit) &&
                         lowest_label >= INT32_MIN && highest <= INT32_MAX;
        }
        if (jump_table)
            generate_jump_table(labels, low_word(lowest_label), low_word(highest));
        else
            generate_subtract_chain(labels);
    }

    for (int32_t i = 0; i < blocks.count(); ++i) {
        auto* block = static_cast<tcaseblock*>(blocks.get(i));
        // Block ids may have empty slots, which got no label above either.
        if (!block) continue;
        code_generator->place_label(list, block->blocklabel);
        if (block->statement) generate_node_code(block->statement);
        if (auto pos = list.last_file_pos()) current_filepos = *pos;
        // Each block ends by leaving the statement, so control never falls into the next one. The
        // position set above gives this jump the position last recorded in the list.
        code_generator->jump_to_label(list, end_label);
    }
    // The else label is placed even without an else part, since the chains jump to it when nothing
    // matches; control then simply runs on to the end label.
    code_generator->place_label(list, else_label);
    if (elseblock) generate_node_code(elseblock);
    code_generator->place_label(list, end_label);
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (auto* block = static_cast<tcaseblock*>(blocks.get(i))) block->blocklabel = nullptr;
    if (!was_in_flow_control) flow_control.exclude(fc_inflowcontrol);
}

// Points the node class variables at the classes of this unit, so nodes created through them
// afterwards get the code generation above.
void ncgset_init() {
    setelementnode_class = &node_class_of<tcgsetelementnode>;
    innode_class = &node_class_of<tcginnode>;
    casenode_class = &node_class_of<tcgcasenode>;
}

} // namespace kqc
