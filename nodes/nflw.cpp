// The flow-control node classes.
//
// Placeholders still here: the type checks and first passes of while/repeat, if, for, exit,
// label and goto (least forms: every subtree checked and first-passed, void, LOC_VOID, no
// folding, messages or execution weights); those of break, continue, raise, try/except,
// try/finally and on (abstract); the goto's copy does not follow copied labels yet.
#include "nodes/nflw.h"

#include <algorithm>

#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/pass_1.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symbase.h"
#include "symbols/symsym.h"

namespace kqc {

namespace {

/// The least type check of a statement: every subtree, and no value.
tnode* least_statement_check(tnode* n, std::initializer_list<tnode**> subtrees) {
    for (tnode** t : subtrees)
        run_type_check(*t);
    n->resultdef = predef_void;
    return nullptr;
}

/// The least first pass of a statement: every subtree, the largest register needs, no value.
tnode* least_statement_pass(tnode* n, std::initializer_list<tnode**> subtrees) {
    n->expectloc = LOC_VOID;
    for (tnode** t : subtrees) {
        run_first_pass(*t);
        if (*t) {
            n->registers_int = std::max(n->registers_int, (*t)->registers_int);
            n->registers_fpu = std::max(n->registers_fpu, (*t)->registers_fpu);
        }
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// tloopnode

tloopnode::~tloopnode() {
    delete third;
    delete fourth;
}

void tloopnode::init(tnodetype kind, tnode* left_node, tnode* right_node, tnode* third_node,
                     tnode* fourth_node) {
    tbinarynode::init(kind, left_node, right_node);
    third = third_node;
    fourth = fourth_node;
    if (left_node) fileinfo = left_node->fileinfo;
}

void tloopnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinarynode::create_from_unit_file(kind, file);
    third = load_node(file);
    fourth = load_node(file);
}

void tloopnode::write_to_unit_file(Tcompilerkqufile& file) {
    tbinarynode::write_to_unit_file(file);
    write_node(file, third);
    write_node(file, fourth);
}

void tloopnode::build_deref() {
    tbinarynode::build_deref();
    if (third) third->build_deref();
    if (fourth) fourth->build_deref();
}

void tloopnode::resolve_deref() {
    tbinarynode::resolve_deref();
    if (third) third->resolve_deref();
    if (fourth) fourth->resolve_deref();
}

void tloopnode::resolve_node_refs() {
    tbinarynode::resolve_node_refs();
    if (third) third->resolve_node_refs();
    if (fourth) fourth->resolve_node_refs();
}

bool tloopnode::compare_data(const tnode* other) const {
    const auto* o = static_cast<const tloopnode*>(other);
    return tbinarynode::compare_data(other) && nodes_equal(third, o->third) &&
           nodes_equal(fourth, o->fourth) &&
           loopflags.contains(lnf_backward) == o->loopflags.contains(lnf_backward);
}

tnode* tloopnode::copy_node() const {
    auto* n = static_cast<tloopnode*>(tbinarynode::copy_node());
    n->third = third ? third->copy_node() : nullptr;
    n->fourth = fourth ? fourth->copy_node() : nullptr;
    n->loopflags = loopflags;
    return n;
}

void tloopnode::print_data(std::ostream& out) const {
    tbinarynode::print_data(out);
    print_node(out, third);
    print_node(out, fourth);
}

void tloopnode::set_parent_links() {
    tbinarynode::set_parent_links();
    for (tnode* child : {third, fourth})
        if (child) {
            child->parent = this;
            child->set_parent_links();
        }
}

// ---------------------------------------------------------------------------------------------
// Loops and conditionals

twhilerepeatnode* twhilerepeatnode::create(tnode* condition, tnode* body, bool test_at_begin,
                                           bool check_negated) {
    auto* n = new_node_of<twhilerepeatnode>(whilerepeatnode_class);
    n->init(whilerepeatn, condition, body, nullptr, nullptr);
    if (test_at_begin) n->loopflags.include(lnf_testatbegin);
    if (check_negated) n->loopflags.include(lnf_checknegate);
    return n;
}

tnode* twhilerepeatnode::type_check() {
    return least_statement_check(this, {&left, &right});
}

tnode* twhilerepeatnode::first_pass() {
    return least_statement_pass(this, {&left, &right});
}

tifnode* tifnode::create(tnode* condition, tnode* then_branch, tnode* else_branch) {
    auto* n = new_node_of<tifnode>(ifnode_class);
    n->init(ifn, condition, then_branch, else_branch, nullptr);
    return n;
}

tnode* tifnode::type_check() {
    return least_statement_check(this, {&left, &right, &third});
}

tnode* tifnode::first_pass() {
    return least_statement_pass(this, {&left, &right, &third});
}

tfornode* tfornode::create(tnode* loopvar, tnode* start, tnode* end, tnode* body, bool downto) {
    auto* n = new_node_of<tfornode>(fornode_class);
    n->init(forn, loopvar, start, end, body);
    n->loopflags.include(lnf_testatbegin);
    if (downto) n->loopflags.include(lnf_backward);
    return n;
}

tnode* tfornode::type_check() {
    return least_statement_check(this, {&left, &right, &third, &fourth});
}

tnode* tfornode::first_pass() {
    return least_statement_pass(this, {&left, &right, &third, &fourth});
}

// ---------------------------------------------------------------------------------------------
// Exit, break, continue

texitnode* texitnode::create(tnode* result) {
    auto* n = new_node_of<texitnode>(exitnode_class);
    n->init(exitn, result);
    return n;
}

tnode* texitnode::type_check() {
    return least_statement_check(this, {&left});
}

tnode* texitnode::first_pass() {
    return least_statement_pass(this, {&left});
}

tbreaknode* tbreaknode::create() {
    auto* n = new_node_of<tbreaknode>(breaknode_class);
    n->init(breakn);
    return n;
}

tnode* tbreaknode::type_check() {
    abstract_error();
}

tnode* tbreaknode::first_pass() {
    abstract_error();
}

tcontinuenode* tcontinuenode::create() {
    auto* n = new_node_of<tcontinuenode>(continuenode_class);
    n->init(continuen);
    return n;
}

tnode* tcontinuenode::type_check() {
    abstract_error();
}

tnode* tcontinuenode::first_pass() {
    abstract_error();
}

// ---------------------------------------------------------------------------------------------
// Goto and labels

tgotonode* tgotonode::create(tlabelnode* target) {
    auto* n = new_node_of<tgotonode>(gotonode_class);
    n->init(goton);
    n->labelnode = target;
    n->exceptionblock = current_try_block;
    return n;
}

tgotonode* tgotonode::create_from_symbol(tlabelsym* sym) {
    tgotonode* n = create(dynamic_cast<tlabelnode*>(sym->code));
    n->labelsym = sym;
    return n;
}

void tgotonode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    raise_internal_error(200506182);
}

void tgotonode::write_to_unit_file(Tcompilerkqufile&) {
    raise_internal_error(200506181);
}

tnode* tgotonode::type_check() {
    return least_statement_check(this, {});
}

tnode* tgotonode::first_pass() {
    return least_statement_pass(this, {});
}

bool tgotonode::compare_data(const tnode*) const {
    return false;
}

tnode* tgotonode::copy_node() const {
    auto* n = static_cast<tgotonode*>(tnode::copy_node());
    n->labelsym = labelsym;
    n->labelnode = labelnode;
    n->exceptionblock = exceptionblock;
    return n;
}

tlabelnode* tlabelnode::create(tnode* statement) {
    auto* n = new_node_of<tlabelnode>(labelnode_class);
    n->init(labeln, statement);
    n->exceptionblock = current_try_block;
    return n;
}

void tlabelnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    exceptionblock = file.get_byte();
    file.check_read_error();
}

void tlabelnode::write_to_unit_file(Tcompilerkqufile& file) {
    tunarynode::write_to_unit_file(file);
    file.put_byte(static_cast<uint8_t>(exceptionblock));
}

tnode* tlabelnode::type_check() {
    return least_statement_check(this, {&left});
}

tnode* tlabelnode::first_pass() {
    return least_statement_pass(this, {&left});
}

bool tlabelnode::compare_data(const tnode*) const {
    return false;
}

tnode* tlabelnode::copy_node() const {
    auto* n = static_cast<tlabelnode*>(tunarynode::copy_node());
    n->exceptionblock = exceptionblock;
    copy_link = n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Raise and exception handling

traisenode* traisenode::create(tnode* object, tnode* address, tnode* frame) {
    auto* n = new_node_of<traisenode>(raisenode_class);
    n->init(raisen, object, address, frame);
    return n;
}

tnode* traisenode::type_check() {
    abstract_error();
}

tnode* traisenode::first_pass() {
    abstract_error();
}

ttryexceptnode* ttryexceptnode::create(tnode* try_block, tnode* handlers, tnode* else_block) {
    auto* n = new_node_of<ttryexceptnode>(tryexceptnode_class);
    n->init(tryexceptn, try_block, handlers, else_block, nullptr);
    return n;
}

tnode* ttryexceptnode::type_check() {
    abstract_error();
}

tnode* ttryexceptnode::first_pass() {
    abstract_error();
}

ttryfinallynode* ttryfinallynode::create(tnode* try_block, tnode* finally_block) {
    auto* n = new_node_of<ttryfinallynode>(tryfinallynode_class);
    n->init(tryfinallyn, try_block, finally_block, nullptr, nullptr);
    return n;
}

ttryfinallynode* ttryfinallynode::create_implicit(tnode* try_block, tnode* finally_block,
                                                  tnode* extra_block) {
    ttryfinallynode* n = create(try_block, finally_block);
    n->third = extra_block;
    n->implicitframe = true;
    return n;
}

tnode* ttryfinallynode::type_check() {
    abstract_error();
}

tnode* ttryfinallynode::first_pass() {
    abstract_error();
}

tnode* ttryfinallynode::copy_node() const {
    auto* n = static_cast<ttryfinallynode*>(tloopnode::copy_node());
    n->implicitframe = implicitframe;
    return n;
}

tonnode* tonnode::create(tnode* next_handler, tnode* statement) {
    auto* n = new_node_of<tonnode>(onnode_class);
    n->init(onn, next_handler, statement);
    return n;
}

tonnode::~tonnode() {
    TSymtable::free_table(excepTSymtable);
}

void tonnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinarynode::create_from_unit_file(kind, file);
    excepTSymtable = nullptr;
    excepttype = nullptr;
}

tnode* tonnode::type_check() {
    abstract_error();
}

tnode* tonnode::first_pass() {
    abstract_error();
}

bool tonnode::compare_data(const tnode*) const {
    return false;
}

tnode* tonnode::copy_node() const {
    auto* n = static_cast<tonnode*>(tbinarynode::copy_node());
    n->excepTSymtable = excepTSymtable ? excepTSymtable->share() : nullptr;
    n->excepttype = excepttype;
    return n;
}

void flownode_unit_init() {
    whilerepeatnode_class = &node_class_of<twhilerepeatnode>;
    ifnode_class = &node_class_of<tifnode>;
    fornode_class = &node_class_of<tfornode>;
    exitnode_class = &node_class_of<texitnode>;
    gotonode_class = &node_class_of<tgotonode>;
    labelnode_class = &node_class_of<tlabelnode>;
    raisenode_class = &node_class_of<traisenode>;
    tryexceptnode_class = &node_class_of<ttryexceptnode>;
    tryfinallynode_class = &node_class_of<ttryfinallynode>;
    onnode_class = &node_class_of<tonnode>;
}

} // namespace kqc
