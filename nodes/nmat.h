// The integer operators div, mod, shl and shr and the unary minus and not: operand and result
// types, folding, user operators, and the run-time helpers the ARM targets need for division,
// remainder, 64-bit shifts and emulated negation.
#pragma once

#include "nodes/node.h"

namespace kqc {

/// div and mod: `left` the dividend, `right` the divisor.
class tmoddivnode : public tbinopnode {
  public:
    static tmoddivnode* create(tnodetype kind, tnode* dividend, tnode* divisor);

    /// A stored node without both operands is damaged (fatal 10014).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    tnode* simplify() override;

    virtual tnode* first_64bit_moddiv();
    virtual tnode* first_moddiv_power_of_two();
    virtual tnode* first_32bit_moddiv_helper();
};

/// shl and shr: `left` the value, `right` the count.
class tshlshrnode : public tbinopnode {
  public:
    static tshlshrnode* create(tnodetype kind, tnode* value, tnode* count);

    /// A stored node without both operands is damaged (fatal 10014).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    tnode* simplify() override;

    virtual tnode* first_64bit_shlshr();
};

/// Unary minus of `left`.
class tunaryminusnode : public tunarynode {
  public:
    static tunaryminusnode* create(tnode* operand);

    /// A stored node without its operand is damaged (fatal 10014).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    tnode* simplify() override;
};

/// not of `left`.
class tnotnode : public tunarynode {
  public:
    static tnotnode* create(tnode* operand);

    /// A stored node without its operand is damaged (fatal 10014).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    tnode* simplify() override;
};

/// Sets the four math-node classes.
void mathnode_unit_init();

} // namespace kqc
