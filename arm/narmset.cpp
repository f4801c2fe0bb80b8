// The ARM case statement forms.
#include "arm/narmset.h"

#include "arm/cgcpu.h"
#include "arm/cpubase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "infra/verbose.h"
#include "symbols/defutil.h"

namespace kqc {

namespace {

// Turns the labels of a case statement into branches in two ways. The jump table checks the
// bounds, then loads pc from a word table laid directly behind the load, with gaps filled by the
// else label. The subtract chain lowers the selector register step by step and branches on the
// resulting flags, but hands over to the compare chain when a signed selector has negative labels.
// Both depend on `for_each_label` visiting the labels in ascending order, since each step starts
// from the end of the label before.
constexpr TRegister pc = make_register(R_INTREGISTER, R_SUBNONE, 15);

} // namespace

void tarmcasenode::adjust_case_limits(int64_t& linear_limit, int64_t&) {
    linear_limit += 2;
}

bool tarmcasenode::has_jump_tables() {
    return true;
}

void tarmcasenode::generate_jump_table(tcaselabel* labels, int32_t lowest, int32_t highest) {
    TAsmList& list = *current_asmdata->current_asm_list;
    tcgarm& cg = *arm_code_generator();
    // Without these two checks, a selector outside the labels would load pc from a word outside
    // the table.
    if (!labels_cover_type) {
        cg.compare_const_reg_and_jump(list, selector_size, cmp_less, lowest, selector_reg,
                                      else_label);
        cg.compare_const_reg_and_jump(list, selector_size, cmp_greater, highest, selector_reg,
                                      else_label);
    }
    const TRegister index = cg.resize_register(list, selector_reg, OS_32);
    cg.move_reg_to_reg(list, selector_size, OS_32, selector_reg, index);
    // Reading pc gives this load's address plus 8: entry 0, right after the load, is reached
    // with selector - lowest - 1.
    cg.op_const_reg_reg(list, OP_SUB, OS_32, low_word(int64_t{lowest} + 1), index, index);
    treference table;
    reset_reference_base(table, pc, 0);
    table.index = index;
    table.shift_mode = SM_LSL;
    table.shift_amount = 2;
    // With lowest 5 and selector 7 the index is 1, so the word read is at this load plus 8 + 4 =
    // 12, which is entry 2. Nothing may be emitted between this load and the table.
    cg.load_ref_to_reg(list, OS_32, OS_32, table, pc);
    // Starting at `lowest` leaves no gap before the first label. Labels 1 and 4..5 give the
    // entries 1, else, else, 4, 5.
    int32_t last = lowest;
    for_each_label(labels, [&](const tcaselabel& label) {
        const auto low = static_cast<int32_t>(label.low);
        const auto high = static_cast<int32_t>(label.high);
        for (int64_t v = int64_t{last} + 1; v < low; ++v)
            list.append(tai_const::create_sym(else_label));
        TAsmLabel* block = block_label(label.blockid);
        // The 64-bit counter can step past a `high` of 2147483647 and end the loop.
        for (int64_t v = low; v <= high; ++v)
            list.append(tai_const::create_sym(block));
        last = high;
    });
}

void tarmcasenode::generate_subtract_chain(tcaselabel* labels) {
    if (selector_signed && lowest_label < 0) {
        generate_compare_chain(labels);
        return;
    }
    TAsmList& list = *current_asmdata->current_asm_list;
    tcgarm& cg = *arm_code_generator();
    const TResFlags below = selector_signed ? F_LT : F_CC;
    const TResFlags below_or_equal = selector_signed ? F_LE : F_LS;
    const int64_t type_low = ordinal_low(left->resultdef);
    auto subtract = [&](int64_t v) {
        // The flag is raised for this one subtraction only, because the branch that follows reads
        // its result.
        cg.set_flags_next = true;
        cg.op_const_reg(list, OP_SUB, selector_size, low_word(v), selector_reg);
        cg.set_flags_next = false;
    };
    // The register holds selector - `last` between labels. For labels 3 and 5..8, selector 6
    // becomes 3, then 1, then 1 - 3 = -2, and the less-or-equal branch takes the range's block.
    int64_t last = 0;
    bool first = true;
    bool last_was_range = false;
    for_each_label(labels, [&](const tcaselabel& label) {
        if (first && type_low < label.low)
            cg.compare_const_reg_and_jump(list, selector_size, cmp_less, low_word(label.low),
                                          selector_reg, else_label);
        TAsmLabel* block = block_label(label.blockid);
        if (label.low == label.high) {
            // True for a first label of 0: there is nothing to subtract, so a compare sets the
            // flags.
            if (label.low - last == 0) {
                cg.compare_const_reg_and_jump(list, selector_size, OC_EQ, 0, selector_reg, block);
            } else {
                subtract(label.low - last);
                cg.jump_on_flags(list, F_EQ, block);
            }
            last = label.low;
            last_was_range = false;
        } else {
            if (first) {
                // The selector is made relative to the range's start whenever that is not 0,
                // whether or not the type can hold values below it.
                if (label.low != 0) subtract(label.low);
            } else {
                subtract(label.low - last);
                // After a range that did not match, the selector is at least 1 past its end, so an
                // adjacent range needs no lower check. After a single label it may already be
                // below: with labels 3, 5 and 6..8, a signed 4 arrives here as -2 and would
                // otherwise pass the upper test.
                if (!(label.low - last == 1 && last_was_range)) cg.jump_on_flags(list, below, else_label);
            }
            subtract(label.high - label.low);
            cg.jump_on_flags(list, below_or_equal, block);
            last = label.high;
            last_was_range = true;
        }
        first = false;
    });
    cg.jump_to_label(list, else_label);
}

void narmset_init() {
    casenode_class = &node_class_of<tarmcasenode>;
}

} // namespace kqc
