// Code generation of set elements, the `in` operator and case statements: `in` as compare and
// jump chains over a constant set's groups or as a bit test of a set in a register or in memory;
// case statements as a jump table, a subtract chain or a compare chain.
#pragma once

#include <array>
#include <cstdint>

#include "codegen/cgbase.h"
#include "nodes/nset.h"

namespace kqc {

/// The low 32 bits of `v`.
constexpr int32_t low_word(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

class TAsmLabel;

/// One group of a constant set: a single element (`range` 0, only `stop`) or a range.
struct set_part {
    uint8_t range = 0;
    uint8_t start = 0;
    uint8_t stop = 0;
};

/// The groups of a constant set that `in` tests one after the other; numbered from 1.
struct tsetparts {
    std::array<set_part, 9> parts{};
    int32_t count = 0;
};

class tcgsetelementnode : public tsetelementnode {
  public:
    /// The element (and the range end) in a 32-bit register.
    void generate_code() override;
};

class tcginnode : public tinnode {
  public:
    /// The inherited first pass; the jump form expects `LOC_JUMP`.
    tnode* first_pass() override;
    /// A Boolean in a register, or jumps to the routine's true and false labels.
    void generate_code() override;

    /// result := (value shr bitnumber) and 1.
    virtual void emit_bit_test(TCgSize size, TRegister bitnumber, TRegister value,
                               TCgSize resultsize, TRegister result);
    /// Whether the jump form applies; `registerform` whether the set fits a register.
    virtual bool check_small_set_form(tsetparts& groups, bool& registerform);
    /// The groups of the members of `value`; false when there are more than the form allows.
    virtual bool group_set_elements(const std::array<uint8_t, 32>& value, tsetparts& groups,
                                    bool registerform);

  private:
    void generate_jump_form(const tsetparts& groups);
    void generate_register_form();
    void generate_constant_set_form();
    void generate_memory_form();
};

class tcgcasenode : public tcasenode {
  public:
    void generate_code() override;

    /// Nothing here.
    virtual void adjust_case_limits(int64_t& linear_limit, int64_t& span_limit);
    /// False here.
    virtual bool has_jump_tables();
    /// Internal error 200209161 here.
    virtual void generate_jump_table(tcaselabel* labels, int32_t lowest, int32_t highest);
    /// Subtracts each label from the selector and tests the difference.
    virtual void generate_subtract_chain(tcaselabel* labels);
    /// Compares the unchanged selector with each label.
    virtual void generate_compare_chain(tcaselabel* labels);

    /// The label of block `blockid`; internal error 200411301 when there is no such block.
    TAsmLabel* block_label(int32_t blockid);

  protected:
    /// Visits the labels in ascending order.
    template <typename F> static void for_each_label(tcaselabel* label, F&& visit);

    bool selector_signed = false;
    TCgSize selector_size = OS_NO;
    TOpCmp cmp_greater = OC_NONE;
    TOpCmp cmp_less = OC_NONE;
    TOpCmp cmp_less_equal = OC_NONE;
    TRegister selector_reg = 0;
    TRegister selector_reg_high = 0;
    TAsmLabel* end_label = nullptr;
    TAsmLabel* else_label = nullptr;
    bool labels_cover_type = false;
    int64_t lowest_label = 0;
};

template <typename F> void tcgcasenode::for_each_label(tcaselabel* label, F&& visit) {
    if (!label) return;
    for_each_label(label->less, visit);
    visit(*label);
    for_each_label(label->greater, visit);
}

/// Installs the set-element, in and case classes.
void ncgset_init();

} // namespace kqc
