// The ARM binary-operator node code generator.
#include "arm/narmadd.h"

#include <array>

#include "arm/aasmcpu.h"
#include "arm/cgcpu.h"
#include "arm/cpubase.h"
#include "asmout/aasmdata.h"
#include "codegen/ncgutil.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"

namespace kqc {

namespace {

/// Flags per comparison kind (ltn .. unequaln): signed, signed swapped, unsigned, unsigned
/// swapped.
constexpr std::array<std::array<TResFlagsValue, 4>, 6> compare_flags = {{
    {F_LT, F_GT, F_CC, F_HI}, // ltn
    {F_LE, F_GE, F_LS, F_CS}, // lten
    {F_GT, F_LT, F_HI, F_CC}, // gtn
    {F_GE, F_LE, F_CS, F_LS}, // gten
    {F_EQ, F_EQ, F_EQ, F_EQ}, // equaln
    {F_NE, F_NE, F_NE, F_NE}, // unequaln
}};
// The rows are indexed by nodetype - ltn, so the six comparison kinds must stay consecutive and in
// row order. The assert checks only the span: two kinds exchanged inside it would still compile
// and pick the wrong flags.
static_assert(unequaln - ltn + 1 == compare_flags.size());

/// Flags of a floating-point comparison per kind: in order, swapped. An unordered result sets C
/// and V and clears N and Z, so it meets none of the order tests; less than is N alone.
constexpr std::array<std::array<TResFlagsValue, 2>, 6> float_compare_flags = {{
    {F_MI, F_GT}, // ltn
    {F_LS, F_GE}, // lten
    {F_GT, F_MI}, // gtn
    {F_GE, F_LS}, // gten
    {F_EQ, F_EQ}, // equaln
    {F_NE, F_NE}, // unequaln
}};
// Rows are chosen by the same nodetype - ltn index as in compare_flags, so both tables depend on
// one enum order.
static_assert(float_compare_flags.size() == compare_flags.size());

// One unsigned operand is enough to make the comparison unsigned. first_pass and
// generate_int64_compare both ask this function, which keeps the announced result location and the
// generated one in step.
bool is_unsigned_operation(const tbinarynode* node) {
    return !(is_signed_type(node->left->resultdef) && is_signed_type(node->right->resultdef));
}

// Returns the instruction after appending it, so a caller can still set its postfix or condition
// while it sits in the list.
taicpu* emit(taicpu* instr) {
    code_list().append(instr);
    return instr;
}

// The flags are stored after the reset, which sets the location up afresh. The result then lives
// in the CPU flags alone, so code placed before its use must leave them intact.
void set_flags_location(tlocation& location, TResFlags flags) {
    reset_location(location, LOC_FLAGS, OS_NO);
    location.flags = flags;
}

} // namespace

// The column is 2 for unsigned plus 1 for swapped. An unsigned gten with swapped operands takes
// row 3, column 3, F_LS: a >= b is then tested as b <= a. The node must be a comparison; another
// nodetype would index outside the table.
TResFlags arm_compare_result_flags(const tnode* node, bool is_unsigned) {
    const unsigned column = (is_unsigned ? 2u : 0u) + (node->flags.contains(nf_swaped) ? 1u : 0u);
    return compare_flags[node->nodetype - ltn][column];
}

tnode* tarmaddnode::first_pass() {
    tnode* replacement = taddnode::first_pass();
    // A replacement takes this node's place, so the expected location matters only when there is
    // none.
    if (replacement == nullptr && is_comparison(nodetype)) {
        const bool both_boolean = !is_dynamic_array_type(left->resultdef) &&
                                  is_boolean_type(left->resultdef) &&
                                  is_boolean_type(right->resultdef);
        if (!both_boolean) expectloc = LOC_FLAGS;
        // A signed 64-bit order is decided by jumps, so its users must give it labels of its own.
        if (left->resultdef->typ == orddef && !both_boolean &&
            is_64bit_or_currency_type(left->resultdef) && nodetype != equaln &&
            nodetype != unequaln && !is_unsigned_operation(this))
            expectloc = LOC_JUMP;
    }
    return replacement;
}

void tarmaddnode::generate_float_op() {
    const tfputype fpu = current_settings.fpu_type;
    if (fpu == fpu_soft) raise_internal_error(200308252);
    if (fpu != fpu_fpa && fpu != fpu_fpa10 && fpu != fpu_fpa11) raise_internal_error(200308251);
    generate_both_operands();
    // Subtraction and division depend on operand order, so a swapped node gets its operands
    // exchanged back before the opcode is emitted.
    if (flags.contains(nf_swaped)) swap_left_right();
    TAsmOp op = A_NONE;
    if (nodetype == addn)
        op = A_ADF;
    else if (nodetype == muln)
        op = A_MUF;
    else if (nodetype == subn)
        op = A_SUF;
    else if (nodetype == slashn)
        op = A_DVF;
    else
        raise_internal_error(200308313);
    TAsmList& list = code_list();
    force_location_into_fpu_register(list, left->location, true);
    // When left is a register variable, right's register receives the result, so right may not
    // stay in a register variable either. With two register variables right is therefore copied
    // first; otherwise it may stay where it is.
    force_location_into_fpu_register(list, right->location, left->location.loc != LOC_CFPUREGISTER);
    const TCgSize size = type_to_cgsize(resultdef);
    reset_location(location, LOC_FPUREGISTER, size);
    // A register variable must not be overwritten: the result goes where the other operand is.
    location.register64.low = left->location.loc == LOC_CFPUREGISTER ? right->location.register_()
                                                                     : left->location.register_();
    emit(taicpu::create_op_reg_reg_reg(op, location.register_(), left->location.register_(),
                                       right->location.register_()))
        ->with_postfix(cgsize_fpa_postfix[size]);
}

void tarmaddnode::generate_float_compare() {
    generate_both_operands();
    if (flags.contains(nf_swaped)) swap_left_right();
    TAsmList& list = code_list();
    force_location_into_fpu_register(list, left->location, true);
    force_location_into_fpu_register(list, right->location, true);
    // CMFE raises the invalid-operation exception for unordered operands, such as a quiet NaN; CMF
    // tests equality without it.
    const TAsmOp op = nodetype == equaln || nodetype == unequaln ? A_CMF : A_CMFE;
    emit(taicpu::create_op_reg_reg(op, left->location.register_(), right->location.register_()))
        ->with_postfix(cgsize_fpa_postfix[type_to_cgsize(resultdef)]);
    set_flags_location(location,
                       float_compare_flags[nodetype - ltn][flags.contains(nf_swaped) ? 1 : 0]);
}

void tarmaddnode::generate_smallset_compare() {
    generate_both_operands();
    set_flags_location(location, F_EQ);
    operands_to_registers(false, false);
    TAsmList& list = code_list();
    if (nodetype == equaln || nodetype == unequaln) {
        emit(taicpu::create_op_reg_reg(A_CMP, left->location.register_(),
                                       right->location.register_()));
        location.flags = nodetype == equaln ? F_EQ : F_NE;
        return;
    }
    if (nodetype != lten && nodetype != gten) raise_internal_error(2004012401);
    // Inclusion: the right set is contained in the left one when left and right = right.
    const bool swapped = flags.contains(nf_swaped);
    // After this the candidate subset is on the right. For an unswapped lten with left 3 and right
    // 7, the AND gives 7 and 3 = 3, equal to the subset, so F_EQ holds; with left 8 it gives 0 and
    // F_EQ fails.
    if ((nodetype == lten && !swapped) || (nodetype == gten && swapped)) swap_left_right();
    // The AND goes to a new register because the CMP still needs the right operand unchanged.
    const TRegister t = code_generator->get_int_register(list, OS_32);
    emit(taicpu::create_op_reg_reg_reg(A_AND, t, left->location.register_(),
                                       right->location.register_()));
    emit(taicpu::create_op_reg_reg(A_CMP, t, right->location.register_()));
}

void tarmaddnode::generate_int64_compare() {
    generate_both_operands();
    operands_to_registers(false, false);
    TAsmList& list = code_list();
    tcgarm& cg = *arm_code_generator();
    const tregister64 l = left->location.register64;
    const tregister64 r = right->location.register64;
    const bool is_unsigned = is_unsigned_operation(this);
    if (is_unsigned || nodetype == equaln || nodetype == unequaln) {
        set_flags_location(location, arm_compare_result_flags(this, is_unsigned));
        // With high words 1 and 0 the second CMP is skipped, and the flags of 1 against 0 stand as
        // the result.
        emit(taicpu::create_op_reg_reg(A_CMP, l.high, r.high));
        // The low words decide only when the high words are equal.
        emit(taicpu::create_op_reg_reg(A_CMP, l.low, r.low))->with_condition(C_EQ);
        return;
    }
    reset_location(location, LOC_JUMP, OS_NO);
    TAsmLabel* const true_label = current_procinfo->true_label;
    TAsmLabel* const false_label = current_procinfo->false_label;
    emit(taicpu::create_op_reg_reg(A_CMP, l.high, r.high));
    if (nodetype == ltn || nodetype == gtn) {
        // Toggling nf_swaped mirrors the test: an unswapped ltn jumps to true on F_LT, then to
        // false on F_GT. Equal high words meet neither and fall through to the low words. The
        // second toggle restores the node for that last test.
        cg.jump_on_flags(list, arm_compare_result_flags(this, false), true_label);
        toggle_flag(nf_swaped);
        cg.jump_on_flags(list, arm_compare_result_flags(this, false), false_label);
        toggle_flag(nf_swaped);
    } else {
        // The high words decide strictly; equal high words leave it to the low words.
        const tnodetype kind = nodetype;
        // lten and gten also hold for equal high words and would jump too early, so two strict
        // kinds stand in: lten goes to true on ltn and to false on gtn. The real kind must be back
        // before the low words, where equality counts.
        nodetype = kind == lten ? ltn : gtn;
        cg.jump_on_flags(list, arm_compare_result_flags(this, false), true_label);
        nodetype = kind == lten ? gtn : ltn;
        cg.jump_on_flags(list, arm_compare_result_flags(this, false), false_label);
        nodetype = kind;
    }
    emit(taicpu::create_op_reg_reg(A_CMP, l.low, r.low));
    // The low word carries no sign, so this test is unsigned even in a signed comparison:
    // $80000000 must rank above 1.
    cg.jump_on_flags(list, arm_compare_result_flags(this, true), true_label);
    cg.jump_to_label(list, false_label);
}

void tarmaddnode::generate_ordinal_compare() {
    generate_both_operands();
    operands_to_registers(true, true);
    TAsmList& list = code_list();
    const TRegister l = left->location.register_();
    if (right->location.loc != LOC_CONSTANT) {
        emit(taicpu::create_op_reg_reg(A_CMP, l, right->location.register_()));
    } else {
        const int32_t value = right->location.value();
        uint32_t rotation = 0;
        // A CMP immediate is an 8-bit value rotated by an even number of bits. 255 and $FF000000
        // fit; 257 spans nine bits and has to be loaded into a register.
        if (is_shifter_constant(static_cast<uint32_t>(value), rotation)) {
            emit(taicpu::create_op_reg_const(A_CMP, l, value));
        } else {
            const TRegister t = code_generator->get_int_register(list, OS_32);
            arm_code_generator()->load_const_to_reg(list, OS_32, value, t);
            emit(taicpu::create_op_reg_reg(A_CMP, l, t));
        }
    }
    set_flags_location(location, arm_compare_result_flags(this, is_unsigned_operation(this)));
}

void narmadd_init() {
    addnode_class = &node_class_of<tarmaddnode>;
}

} // namespace kqc
