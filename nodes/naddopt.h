// String concatenation made cheaper: a chain of three or more string additions becomes one
// helper call over an array of the operands, and a short string plus one char or one constant
// string is built in place by an append node.
#pragma once

#include <cstdint>

#include "nodes/nadd.h"

namespace kqc {

/// What an append node appends.
enum tsubnodetype : uint8_t { addsstringcharoptn, addsstringcsstringoptn };
constexpr unsigned tsubnodetype_count = 2;
static_assert(addsstringcsstringoptn + 1 == tsubnodetype_count);

/// An add node (kind addn) with a subtype.
class taddoptnode : public taddnode {
  public:
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;

    tsubnodetype subnodetype = addsstringcharoptn;

  protected:
    void init_opt(tsubnodetype subtype, tnode* left_operand, tnode* right_operand);
};

/// An append to a short string; neither the subtype nor `curmaxlen` is stored.
class taddsstringoptnode : public taddoptnode {
  public:
    tnode* first_pass() override;
    tnode* type_check() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;

    /// Sets `curmaxlen` from the left operand: an append node's bound plus what it appends, a
    /// constant's length, 1 for a char, else 255.
    void compute_max_length();

    /// The longest the short string on the left can be before this node appends to it, at
    /// most 255: the code generator checks the capacity only when it may be full.
    uint8_t curmaxlen = 0;
};

/// Short string + char.
class taddsstringcharoptnode : public taddsstringoptnode {
  public:
    static taddsstringcharoptnode* create(tnode* left_operand, tnode* right_operand);
};

/// Short string + constant string.
class taddsstringcsstringoptnode : public taddsstringoptnode {
  public:
    static taddsstringcsstringoptnode* create(tnode* left_operand, tnode* right_operand);

    tnode* first_pass() override;
};

/// A string-typed node that starts a chain of at least two `addn` nodes along `left`.
bool is_string_concat_chain(tnode* p);
/// The one helper call a concatenation chain becomes.
tnode* build_multi_concat(tnode* p);
/// An append node or a descendant.
bool is_string_append_node(tnode* p);
bool can_append_char(tnode* p);
bool can_append_const_string(tnode* p);
tnode* new_append_char_node(tnode* p);
tnode* new_append_const_string_node(tnode* p);

/// Sets the two append-node classes.
void addoptnode_unit_init();

} // namespace kqc
