// The in-place append of a character to a short string: length byte read, capacity check only
// where the string may be full, character stored after the last one, length byte raised.
#include "codegen/ncgopt.h"

#include "asmout/aasmdata.h"
#include "codegen/cgobj.h"
#include "codegen/pass_2.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "infra/verbose.h"
#include "nodes/htypechk.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"

namespace kqc {

namespace {

/// The bytes of a short string temporary: length byte and 255 characters.
constexpr int32_t shortstring_temp_size = 256;

} // namespace

tnode* tcgaddsstringcharoptnode::type_check() {
    run_type_check(left);
    run_type_check(right);
    if (codegen_error) return nullptr;
    compute_max_length();
    if (!is_shortstring_type(left->resultdef)) insert_type_conversion(left, predef_shortstring);
    resultdef = left->resultdef;
    return nullptr;
}

tnode* tcgaddsstringcharoptnode::first_pass() {
    run_first_pass(left);
    run_first_pass(right);
    if (codegen_error) return nullptr;
    expectloc = LOC_REFERENCE;
    estimate_binary_registers(this, is_char_constant_node(right) ? 1 : 2, 0);
    return nullptr;
}

void tcgaddsstringcharoptnode::generate_code() {
    TAsmList& list = *current_asmdata->current_asm_list;
    tcg& cg = *code_generator;

    generate_node_code(left);
    const bool in_temp =
        temp_generator->is_temp(left->location.reference) &&
        temp_generator->size_of_temp(list, left->location.reference) == shortstring_temp_size;
    if (!in_temp) {
        treference temp;
        temp_generator->get_temp(list, shortstring_temp_size, tt_normal, temp);
        cg.copy_shortstring(list, left->location.reference, temp, 255);
        location_free_temp(list, left->location);
        reset_location(left->location, LOC_REFERENCE, type_to_cgsize(resultdef));
        left->location.reference = temp;
    }
    const bool left_is_temp = temp_generator->is_temp(left->location.reference);

    generate_node_code(right);
    const bool char_constant = is_char_constant_node(right);
    TRegister ch = 0;
    if (!char_constant) {
        if (is_reference_loc(right->location.loc)) {
            ch = cg.get_int_register(list, OS_8);
            cg.load_ref_to_reg(list, OS_8, OS_8, right->location.reference, ch);
            location_free_temp(list, right->location);
        } else {
            ch = right->location.register_();
        }
    }

    treference ref = left->location.reference;
    const TRegister length = cg.get_int_register(list, OS_32);
    cg.load_ref_to_reg(list, OS_8, OS_32, ref, length);

    // A full string stays as it is; the check is left out where the chain cannot fill it.
    const int32_t declared = static_cast<tstringdef*>(left->resultdef)->len;
    const bool may_be_full = left_is_temp ? curmaxlen == 255 : curmaxlen >= declared;
    const int32_t capacity = left_is_temp ? 255 : declared;
    TAsmLabel* full = nullptr;
    if (may_be_full) {
        full = current_asmdata->new_jump_label();
        cg.compare_const_reg_and_jump(list, OS_32, OC_EQ, capacity, length, full);
    }

    treference place = ref;
    if (place.base != 0 && place.index != 0) {
        // The sum goes into a register of its own: the length is still needed afterwards.
        const TRegister sum = cg.get_address_register(list);
        cg.op_reg_reg_reg(list, OP_ADD, OS_32, place.base, length, sum);
        place.base = sum;
    } else if (place.base == 0) {
        place.base = length;
    } else {
        place.index = length;
    }
    place.offset += 1;
    if (char_constant)
        cg.store_const_to_ref(
            list, OS_8, static_cast<int32_t>(static_cast<tordconstnode*>(right)->value), place);
    else
        cg.store_reg_to_ref(list, OS_8, OS_8, ch, place);

    const TRegister length8 = cg.resize_register(list, length, OS_8);
    cg.op_const_reg(list, OP_ADD, OS_8, 1, length8);
    cg.store_reg_to_ref(list, OS_8, OS_8, length8, ref);
    if (full) cg.place_label(list, full);
    copy_location(location, left->location);
}

void ncgopt_init() {
    addsstringcharoptnode_class = &node_class_of<tcgaddsstringcharoptnode>;
}

} // namespace kqc
