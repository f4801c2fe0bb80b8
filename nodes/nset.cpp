// The set-element, in, range and case node classes, the case label tree, and the set and
// array-of-const conversions of array constructors.
//
// Placeholders still here: every type check and first pass, the case node's stored form and
// comparison, `arrayconstructor_to_set` (abstract); `convert_array_of_const_element` (least form:
// the element type-checked and left as it is).
#include "nodes/nset.h"

#include "infra/runerror.h"
#include "infra/verbose.h"
#include "nodes/pass_1.h"

namespace kqc {

tsetelementnode* tsetelementnode::create(tnode* low, tnode* high) {
    auto* n = new_node_of<tsetelementnode>(setelementnode_class);
    n->init(setelementn, low, high);
    return n;
}

tnode* tsetelementnode::type_check() {
    abstract_error();
}

tnode* tsetelementnode::first_pass() {
    abstract_error();
}

tinnode* tinnode::create(tnode* element, tnode* set) {
    auto* n = new_node_of<tinnode>(innode_class);
    n->init(inn, element, set);
    return n;
}

tnode* tinnode::type_check() {
    abstract_error();
}

tnode* tinnode::first_pass() {
    abstract_error();
}

trangenode* trangenode::create(tnode* low, tnode* high) {
    auto* n = new_node_of<trangenode>(rangenode_class);
    n->init(rangen, low, high);
    return n;
}

tnode* trangenode::type_check() {
    abstract_error();
}

tnode* trangenode::first_pass() {
    abstract_error();
}

// ---------------------------------------------------------------------------------------------
// tcasenode

tcasenode* tcasenode::create(tnode* selector) {
    auto* n = new_node_of<tcasenode>(casenode_class);
    n->init(casen, selector);
    return n;
}

tcasenode::~tcasenode() {
    free_case_labels(labels);
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (auto* block = static_cast<tcaseblock*>(blocks.get(i))) {
            delete block->statement;
            delete block;
        }
    delete elseblock;
}

void tcasenode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    abstract_error();
}

void tcasenode::write_to_unit_file(Tcompilerkqufile&) {
    abstract_error();
}

void tcasenode::build_deref() {
    tunarynode::build_deref();
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (auto* block = static_cast<tcaseblock*>(blocks.get(i)); block && block->statement)
            block->statement->build_deref();
    if (elseblock) elseblock->build_deref();
}

void tcasenode::resolve_deref() {
    tunarynode::resolve_deref();
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (auto* block = static_cast<tcaseblock*>(blocks.get(i)); block && block->statement)
            block->statement->resolve_deref();
    if (elseblock) elseblock->resolve_deref();
}

void tcasenode::resolve_node_refs() {
    tunarynode::resolve_node_refs();
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (auto* block = static_cast<tcaseblock*>(blocks.get(i)); block && block->statement)
            block->statement->resolve_node_refs();
    if (elseblock) elseblock->resolve_node_refs();
}

tnode* tcasenode::type_check() {
    abstract_error();
}

tnode* tcasenode::first_pass() {
    abstract_error();
}

bool tcasenode::compare_data(const tnode*) const {
    abstract_error();
}

tnode* tcasenode::copy_node() const {
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (!blocks.get(i)) raise_internal_error(200411302);
    auto* n = static_cast<tcasenode*>(tunarynode::copy_node());
    n->labels = copy_case_labels(labels);
    for (int32_t i = 0; i < blocks.count(); ++i) {
        auto* block = static_cast<tcaseblock*>(blocks.get(i));
        n->add_block(i, block->statement ? block->statement->copy_node() : nullptr);
    }
    n->elseblock = elseblock ? elseblock->copy_node() : nullptr;
    return n;
}

void tcasenode::set_parent_links() {
    tunarynode::set_parent_links();
    auto link = [this](tnode* child) {
        if (!child) return;
        child->parent = this;
        child->set_parent_links();
    };
    for (int32_t i = 0; i < blocks.count(); ++i)
        if (auto* block = static_cast<tcaseblock*>(blocks.get(i))) link(block->statement);
    link(elseblock);
}

void tcasenode::add_label(int32_t blockid, int64_t low, int64_t high) {
    auto* label = new tcaselabel();
    label->low = low;
    label->high = high;
    label->blockid = blockid;
    insert_case_label(label, labels);
}

void tcasenode::add_block(int32_t index, tnode* statement) {
    if (index >= blocks.count()) blocks.set_count(index + 1);
    auto* block = new tcaseblock();
    block->statement = statement;
    blocks.put(index, block);
}

void tcasenode::set_else_block(tnode* statement) {
    elseblock = statement;
}

// ---------------------------------------------------------------------------------------------
// The label tree

void insert_case_label(tcaselabel* label, tcaselabel*& root) {
    tcaselabel** slot = &root;
    for (;;) {
        tcaselabel* q = *slot;
        if (!q) {
            *slot = label;
            return;
        }
        if (label->low < q->low && label->high < q->low) {
            // Adjacent ranges of one block merge; only the record touched is widened.
            if (label->blockid == q->blockid && label->high + 1 == q->low) {
                q->low = label->low;
                delete label;
                return;
            }
            slot = &q->less;
        } else if (q->high < label->low) {
            if (label->blockid == q->blockid && q->high + 1 == label->low) {
                q->high = label->high;
                delete label;
                return;
            }
            slot = &q->greater;
        } else {
            emit_message(3037);
            delete label;
            return;
        }
    }
}

int32_t case_label_count(const tcaselabel* root) {
    if (!root) return 0;
    return 1 + case_label_count(root->less) + case_label_count(root->greater);
}

int64_t case_labels_min(const tcaselabel* root) {
    while (root->less)
        root = root->less;
    return root->low;
}

int64_t case_labels_max(const tcaselabel* root) {
    while (root->greater)
        root = root->greater;
    return root->high;
}

void free_case_labels(tcaselabel* root) {
    if (!root) return;
    free_case_labels(root->less);
    free_case_labels(root->greater);
    delete root;
}

tcaselabel* copy_case_labels(const tcaselabel* root) {
    if (!root) return nullptr;
    auto* copy = new tcaselabel(*root);
    copy->less = copy_case_labels(root->less);
    copy->greater = copy_case_labels(root->greater);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Array constructors as sets and arrays of const

void arrayconstructor_to_set(tnode*&) {
    abstract_error();
}

void convert_array_of_const_element(tnode*& p, bool) {
    run_type_check(p);
}

void setnode_unit_init() {
    setelementnode_class = &node_class_of<tsetelementnode>;
    innode_class = &node_class_of<tinnode>;
    rangenode_class = &node_class_of<trangenode>;
    casenode_class = &node_class_of<tcasenode>;
}

} // namespace kqc
