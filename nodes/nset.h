// Set and case handling: the element or range of a set constructor, the `in` operator, the
// subrange node, the case statement with its tree of label ranges and its statement blocks, and
// the conversion of an array constructor into a set expression or into array-of-const elements.
#pragma once

#include <cstdint>
#include <memory>

#include "infra/cclasses.h"
#include "nodes/node.h"

namespace kqc {

class TAsmLabel;

/// One element of a set constructor: `left` the value or low bound, `right` the high bound or
/// nil. Its type is the element's.
class tsetelementnode : public tbinarynode {
  public:
    static tsetelementnode* create(tnode* low, tnode* high);

    /// A stored element must have its value.
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
};

/// `left` in `right`: a Boolean. The type check turns a constructor or a set type name on the
/// right into a set, converts the element to the set's element type and folds constant tests.
class tinnode : public tbinopnode {
  public:
    static tinnode* create(tnode* element, tnode* set);

    /// A stored test must have both operands.
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
};

/// A subrange `left` .. `right`, of the low bound's type.
class trangenode : public tbinarynode {
  public:
    static trangenode* create(tnode* low, tnode* high);

    /// A stored range must have both bounds.
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
};

/// One node of the case label tree: a range of values selecting a block. Ordered by value,
/// disjoint, unbalanced.
struct tcaselabel {
    int64_t low = 0;
    int64_t high = 0;
    int32_t blockid = 0;
    tcaselabel* less = nullptr;
    tcaselabel* greater = nullptr;
};

/// One statement block of a case node.
struct tcaseblock {
    /// Made and cleared by code generation.
    TAsmLabel* blocklabel = nullptr;
    /// Owned.
    tnode* statement = nullptr;
};

/// A case statement: `left` the selector. The parser has type-checked the selector, the labels
/// and every block before it builds the node.
///
/// Stored after the selector: the else block, the block count (32-bit), each block's statement
/// in index order, then the label tree from the root: low and high (constant integers), the
/// block index (32-bit), a flag byte (bit 0 a greater subtree follows, bit 1 a less one), then
/// the greater subtree, then the less one.
class tcasenode : public tunarynode {
  public:
    /// No labels, no blocks, no else block.
    static tcasenode* create(tnode* selector);
    ~tcasenode() override;

    /// A stored case statement must have its selector.
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    void resolve_node_refs() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;
    void set_parent_links() override;

    /// A new range `low` .. `high` for block `blockid`, inserted with `insert_case_label`.
    void add_label(int32_t blockid, int64_t low, int64_t high);
    /// Stores `statement` as block `index`, growing the list when needed; a block stored there
    /// before is freed.
    void add_block(int32_t index, tnode* statement);
    void set_else_block(tnode* statement);

    /// Owned; nil while there is no label.
    tcaselabel* labels = nullptr;
    /// Of `tcaseblock`, by block number; owned, missing numbers nil.
    TFPList blocks;
    /// Owned; may be nil.
    tnode* elseblock = nullptr;

  private:
    /// The records holding the lowest and highest labels added so far, or nil.
    tcaselabel* lowest_label_ = nullptr;
    tcaselabel* highest_label_ = nullptr;
};

/// Internal error raised when a case node without labels is written to a unit file.
constexpr int32_t ie_case_without_labels = 202612279;

/// Inserts `label` into the tree at `root`, taking it over. A range adjacent to a record of the
/// same block widens that record; an overlapping range, or a widening that would overlap a range
/// below the widened record, is error 3037 and the label is freed.
void insert_case_label(tcaselabel* label, tcaselabel*& root);
/// Label records (ranges) in the tree.
int32_t case_label_count(const tcaselabel* root);
/// Lowest low / highest high of a tree that is not empty.
int64_t case_labels_min(const tcaselabel* root);
int64_t case_labels_max(const tcaselabel* root);
void free_case_labels(tcaselabel* root);
tcaselabel* copy_case_labels(const tcaselabel* root);
/// Same shape with equal ranges in each record (block indexes are not compared).
bool case_labels_equal(const tcaselabel* a, const tcaselabel* b);
/// The stored form of a tree that is not empty (internal error `ie_case_without_labels`).
void write_case_labels(Tcompilerkqufile& file, const tcaselabel* root);
/// Reads a stored tree into `root` (empty before; a partly read tree stays there to be freed).
/// Every record must be a range of a block below `block_count` that lies where the tree's order
/// puts it; anything else is a damaged file (fatal 10014).
void read_case_labels(Tcompilerkqufile& file, int32_t block_count, tcaselabel*& root);

/// Replaces the array constructor `p` (internal error 200205105 otherwise) by the type-checked
/// set expression it stands for: one set constant of the constant elements, joined by `addn`
/// with a set-element node for each other element, typed by a new set type of the elements'
/// type and highest value. A constant element outside 0..255 is error 3074 (a range reports it
/// once), whatever type it is converted to.
void arrayconstructor_to_set(tnode*& p);
/// Converts one element of an array of const, or a C variable argument, to the type it is
/// passed in, and type-checks it.
void convert_array_of_const_element(tnode*& p, bool is_varargs);

/// Sets the set-element, in, range and case node classes.
void setnode_unit_init();

} // namespace kqc
