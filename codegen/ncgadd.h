// Code generation of the binary operators the first pass left as inline code: the dispatch by
// operand class (ordinal, Boolean, 64-bit, small set, float, string, vector) and operator group
// (operation or comparison), and the ordinal, Boolean, 64-bit and small-set operations; the
// comparisons and the float operations are the target's.
#pragma once

#include "nodes/nadd.h"

namespace kqc {

class TAsmLabel;

/// The routine's true and false labels, saved while an operand is evaluated in jump form: the
/// constructor gives both new jump labels, the destructor puts the saved ones back.
class tjumplabelscope {
  public:
    tjumplabelscope();
    ~tjumplabelscope();
    tjumplabelscope(const tjumplabelscope&) = delete;
    tjumplabelscope& operator=(const tjumplabelscope&) = delete;

  private:
    TAsmLabel* saved_true_;
    TAsmLabel* saved_false_;
};

/// The code-generator class of the binary operators.
class tcgaddnode : public taddnode {
  public:
    /// Dispatches by the left operand's type to the group's operation or comparison.
    void generate_code() override;

    /// Internal error 2002072402: string operations are helper calls by now.
    virtual void generate_string_op();
    /// Abstract: the target's.
    virtual void generate_float_op();
    /// Short-circuit jumps for `and`/`or` unless full evaluation is asked; else the value.
    virtual void generate_boolean_op();
    /// Union, intersection, difference and symmetric difference of 32-bit masks.
    virtual void generate_smallset_op();
    /// Abstract: no class implements vector operations.
    virtual void generate_vector_op();
    /// Addition, subtraction and the logic operations on register pairs.
    virtual void generate_int64_op();
    /// Addition, subtraction, multiplication and the logic operations on registers.
    virtual void generate_ordinal_op();
    /// Abstract: the target's.
    virtual void generate_float_compare();
    /// The ordinal comparison.
    virtual void generate_boolean_compare();
    /// Abstract: the target's.
    virtual void generate_smallset_compare();
    /// Abstract: the target's.
    virtual void generate_int64_compare();
    /// Abstract: the target's.
    virtual void generate_ordinal_compare();

    /// Both operands generated, a constant on the right where the order allows; a jump or flag
    /// result is brought into a register of the node's result size.
    void generate_both_operands();
    /// Each operand in a register (with `allow_constant`, a constant or a register variable
    /// may stay); a constant left operand is swapped to the right with `allow_swap`, else it
    /// is internal error 200307043.
    void operands_to_registers(bool allow_swap, bool allow_constant);
    /// The node's location: new register (pair for 64-bit) of its result size.
    void result_to_new_register();

  private:
    void generate_float_group();
    void generate_boolean_group();
    void generate_int64_group();
    void generate_ordinal_group();
    void generate_smallset_group();
    /// A small set plus one element.
    void generate_smallset_include();
    /// The difference of small sets when the subtrahend is in a register.
    void generate_smallset_difference();
};

/// Installs `tcgaddnode` as the binary-operator class.
void ncgadd_init();

} // namespace kqc
