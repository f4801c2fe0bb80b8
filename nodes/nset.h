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
/// nil.
class tsetelementnode : public tbinarynode {
  public:
    static tsetelementnode* create(tnode* low, tnode* high);

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// `left` in `right`.
class tinnode : public tbinopnode {
  public:
    static tinnode* create(tnode* element, tnode* set);

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// A subrange `left` .. `right`.
class trangenode : public tbinarynode {
  public:
    static trangenode* create(tnode* low, tnode* high);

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

/// A case statement: `left` the selector.
class tcasenode : public tunarynode {
  public:
    /// No labels, no blocks, no else block.
    static tcasenode* create(tnode* selector);
    ~tcasenode() override;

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
    /// Stores `statement` as block `index`, growing the list when needed.
    void add_block(int32_t index, tnode* statement);
    void set_else_block(tnode* statement);

    /// Owned; nil while there is no label.
    tcaselabel* labels = nullptr;
    /// Of `tcaseblock`, by block number; owned, missing numbers nil.
    TFPList blocks;
    /// Owned; may be nil.
    tnode* elseblock = nullptr;
};

/// Inserts `label` into the tree at `root` (3037 for an overlapping range, which stays out).
void insert_case_label(tcaselabel* label, tcaselabel*& root);
/// Label records (ranges) in the tree.
int32_t case_label_count(const tcaselabel* root);
/// Lowest low / highest high of the tree.
int64_t case_labels_min(const tcaselabel* root);
int64_t case_labels_max(const tcaselabel* root);
void free_case_labels(tcaselabel* root);
tcaselabel* copy_case_labels(const tcaselabel* root);

/// Replaces the array constructor `p` (internal error 200205105 otherwise) by the type-checked
/// set expression it stands for.
void arrayconstructor_to_set(tnode*& p);
/// Converts one element of an array of const, or a C variable argument, to the type it is
/// passed in, and type-checks it.
void convert_array_of_const_element(tnode*& p, bool is_varargs);

/// Sets the set-element, in, range and case node classes.
void setnode_unit_init();

} // namespace kqc
