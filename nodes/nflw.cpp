// The flow-control node classes: their type checks (constant conditions, unreachable code), first
// passes (execution weights for register allocation), stored data and the copy protocol that
// keeps copied gotos on copied labels.
#include "nodes/nflw.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "codegen/cgobj.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "nodes/treeopt.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symbase.h"
#include "symbols/symsym.h"

namespace kqc {

namespace {

bool optimizing_for_size() {
    return current_settings.optimizer_switches.contains(cs_opt_size);
}

/// Holds the code generator's execution weight while a pass scales it, and puts it back.
class tweightscope {
  public:
    // Without a code generator the saved weight is 0 and the other methods do nothing, so the
    // passes can run before one exists.
    tweightscope() : saved_(code_generator ? code_generator->execution_weight : 0) {}
    ~tweightscope() { restore(); }
    tweightscope(const tweightscope&) = delete;
    tweightscope& operator=(const tweightscope&) = delete;

    /// Inside a loop body: eight times the weight, saturated so deep nests cannot overflow.
    void enter_loop() {
        if (!code_generator || optimizing_for_size()) return;
        int32_t& w = code_generator->execution_weight;
        // The test is made before multiplying: 100 becomes 800, while 268435456, one above
        // INT32_MAX / 8, would overflow as a product and becomes INT32_MAX instead.
        w = w > INT32_MAX / 8 ? INT32_MAX : w * 8;
    }
    /// Inside one branch of an if: half the weight, never 0.
    void enter_branch() {
        if (!code_generator || optimizing_for_size()) return;
        int32_t& w = code_generator->execution_weight;
        // A weight of 1 would halve to 0, and later loop scaling could not raise it again because
        // 0 * 8 stays 0.
        w = std::max(w / 2, 1);
    }
    void restore() {
        if (code_generator) code_generator->execution_weight = saved_;
    }

  private:
    // The weight at construction. The destructor puts it back, so an early return from a pass
    // cannot leave a scaled weight behind.
    int32_t saved_;
};

/// Both register counts of `n` := at least those of `child` (nil is no need).
void merge_registers(tnode* n, const tnode* child) {
    if (!child) return;
    n->registers_int = std::max(n->registers_int, child->registers_int);
    n->registers_fpu = std::max(n->registers_fpu, child->registers_fpu);
}

/// Both register counts of `n` := those of `child` (0 for nil).
void take_registers(tnode* n, const tnode* child) {
    // Overwrites what the node had, so it belongs before any merge_registers call on the same
    // node; afterwards it would discard the merged needs.
    n->registers_int = child ? child->registers_int : 0;
    n->registers_fpu = child ? child->registers_fpu : 0;
}

/// The condition of a loop or if once checked: a variant becomes a Boolean; anything else
/// that is no Boolean is error 4006 (through the code-generator form when `mark`). Whether the
/// condition is usable.
bool check_condition_type(tnode*& condition, bool mark) {
    if (is_boolean_type(condition->resultdef)) return true;
    if (condition->resultdef->typ == variantdef) {
        insert_type_conversion(condition, predef_boolean);
        return true;
    }
    // A condition that already carries an error gets no second message; only the error flag is
    // raised, so that callers stop.
    if (has_error(condition)) {
        codegen_error = true;
        return false;
    }
    const std::string name = condition->resultdef->type_name();
    if (mark)
        emit_codegen_message_at1(condition->fileinfo, msgid::type_e_booleanexpressionexpected,
                                 name);
    else
        emit_message_at1(condition->fileinfo, msgid::type_e_booleanexpressionexpected, name);
    return false;
}

// Ends the descent at a label, since one hit is enough to answer the question.
foreachnoderesult find_label(tnode*& node, void*) {
    return node->nodetype == labeln ? fen_norecurse_true : fen_false;
}

/// A goto may jump into `n`, so folding must not drop it: its labels would dangle.
bool holds_label(tnode* n) {
    return n && foreach_node_static(n, find_label, nullptr);
}

/// The ordinal constant `n` holds `value`.
bool is_ordinal_constant(const tnode* n, int64_t value) {
    return n && n->nodetype == ordconstn && static_cast<const tordconstnode*>(n)->value == value;
}

// ---- The copy protocol of gotos and labels ----------------------------------------------------

/// What one `tnode::copy_tree` has copied so far: the labels (their copy links are set) and the
/// copied gotos, which still jump to the source's labels until the copy ends.
struct tlabelcopysession {
    // Number of live copy scopes. Nested copies share one session, and only the outermost scope
    // redirects gotos and clears the lists.
    int depth = 0;
    // Source labels, not their copies. They are kept so that their copy links can be reset when
    // the outermost scope ends.
    std::vector<const tlabelnode*> labels;
    // The new gotos, not the source ones; finish() changes their targets in place.
    std::vector<tgotonode*> gotos;
};
tlabelcopysession label_copies;

} // namespace

// ---------------------------------------------------------------------------------------------
// tloopnode

tloopnode::~tloopnode() {
    // Deletes just the two children this class adds to the binary node.
    delete third;
    delete fourth;
}

void tloopnode::init(tnodetype kind, tnode* left_node, tnode* right_node, tnode* third_node,
                     tnode* fourth_node) {
    tbinarynode::init(kind, left_node, right_node);
    third = third_node;
    fourth = fourth_node;
    // The loop is reported at the position of its condition or loop variable; without a left child
    // the position set by the base init stays.
    if (left_node) fileinfo = left_node->fileinfo;
}

void tloopnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinarynode::create_from_unit_file(kind, file);
    third = load_node(file);
    fourth = load_node(file);
    // The passes rely on a condition and on a for loop's variable and bounds.
    const bool needs_left = kind == whilerepeatn || kind == ifn || kind == forn;
    // Missing children are rejected here because the type checks dereference them without a test.
    // A for loop's body and an if's branches may be absent.
    if ((needs_left && !left) || (kind == forn && (!right || !third))) kqu_corrupt();
    // The flags decide the direction and the test position, so a loop inlined from another
    // unit runs as it was written.
    loopflags = file.get_set32<tloopflags>();
    file.check_read_error();
}

void tloopnode::write_to_unit_file(Tcompilerkqufile& file) {
    // The order is fixed by create_from_unit_file: the base data, third, fourth, then the flags. A
    // change on one side needs the same change on the other.
    tbinarynode::write_to_unit_file(file);
    write_node(file, third);
    write_node(file, fourth);
    file.put_set32(loopflags);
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
    // Children are copied with copy_node, so gotos and labels inside them register in the copy
    // session that is already open.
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
// While and repeat

twhilerepeatnode* twhilerepeatnode::create(tnode* condition, tnode* body, bool test_at_begin,
                                           bool check_negated) {
    // The node is made through the class pointer that flownode_unit_init sets, so that function
    // has to run before the first create. The same holds for the other create functions here.
    auto* n = new_node_of<twhilerepeatnode>(whilerepeatnode_class);
    n->init(whilerepeatn, condition, body, nullptr, nullptr);
    // A while loop sets this flag; a repeat loop leaves it clear and so runs its body before the
    // first test.
    if (test_at_begin) n->loopflags.include(lnf_testatbegin);
    if (check_negated) n->loopflags.include(lnf_checknegate);
    return n;
}

tnode* twhilerepeatnode::type_check() {
    resultdef = predef_void;
    run_type_check(left);
    // A condition that names a procedural variable is turned into a call before its node kind and
    // type are examined.
    procvar_to_call(left, true);
    // "while not c" tests c with the jump inverted: the not node goes.
    if (left->nodetype == notn) {
        auto* negation = static_cast<tnotnode*>(left);
        left = negation->left;
        // Unhooked before the delete, because the not node would otherwise free the operand that
        // has just become the loop's condition.
        negation->left = nullptr;
        delete negation;
        // Toggles rather than sets. For a loop created with the negated check, "not c" brings the
        // flag back to clear and c is tested directly.
        if (loopflags.contains(lnf_checknegate))
            loopflags.exclude(lnf_checknegate);
        else
            loopflags.include(lnf_checknegate);
    }
    if (right) run_type_check(right);
    mark_variable_state(left, vs_read, {vsf_must_be_valid});
    if (codegen_error) return nullptr;
    if (!check_condition_type(left, true)) return nullptr;
    // Covers "while false do body": the test comes first, is not inverted and fails at once. The
    // loop is only warned about and stays in the tree.
    if (loopflags.contains(lnf_testatbegin) && !loopflags.contains(lnf_checknegate) &&
        is_ordinal_constant(left, 0) && right)
        emit_codegen_message_at(right->fileinfo, msgid::cg_w_unreachablecode);
    return nullptr;
}

tnode* twhilerepeatnode::first_pass() {
    expectloc = LOC_VOID;
    tweightscope weight;
    // The condition is evaluated in every round, so it is weighted like the body. The scope object
    // restores the weight on each return path.
    weight.enter_loop();
    if (run_first_pass_failed(left)) return nullptr;
    take_registers(this, left);
    if (right) {
        if (run_first_pass_failed(right)) return nullptr;
        merge_registers(this, right);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// If

tifnode* tifnode::create(tnode* condition, tnode* then_branch, tnode* else_branch) {
    auto* n = new_node_of<tifnode>(ifnode_class);
    // The then branch becomes right, the else branch third, and fourth stays unused. Either branch
    // may be nil.
    n->init(ifn, condition, then_branch, else_branch, nullptr);
    return n;
}

tnode* tifnode::type_check() {
    resultdef = predef_void;
    run_type_check(left);
    procvar_to_call(left, true);
    // Both branches are checked before the condition is looked at for folding, so errors in a
    // branch that is about to be dropped are still reported.
    if (right) run_type_check(right);
    if (third) run_type_check(third);
    mark_variable_state(left, vs_read, {vsf_must_be_valid});
    if (codegen_error) return nullptr;
    check_condition_type(left, false);
    if (left->nodetype != ordconstn) return nullptr;
    // A constant condition keeps one branch; the other is dead code.
    const bool take_then = is_ordinal_constant(left, 1);
    // A reference to the child field itself, so clearing it below detaches the branch and freeing
    // this if node cannot free the replacement.
    tnode*& taken = take_then ? right : third;
    tnode* dropped = take_then ? third : right;
    if (holds_label(dropped)) return nullptr;
    if (dropped) emit_codegen_message_at(dropped->fileinfo, msgid::cg_w_unreachablecode);
    // With no branch to keep, as in "if false then A", an empty statement takes the place of the
    // whole if.
    tnode* replacement = taken ? taken : tnothingnode::create();
    taken = nullptr;
    return replacement;
}

tnode* tifnode::first_pass() {
    expectloc = LOC_VOID;
    tweightscope weight;
    run_first_pass(left);
    take_registers(this, left);
    // Called once for both branches, after the condition has run at full weight. From 100 each
    // branch gets 50; calling it inside the loop would give the else branch 25.
    weight.enter_branch();
    for (tnode** branch : {&right, &third})
        if (*branch) {
            run_first_pass(*branch);
            merge_registers(this, *branch);
        }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// For

tfornode* tfornode::create(tnode* loopvar, tnode* start, tnode* end, tnode* body, bool downto) {
    auto* n = new_node_of<tfornode>(fornode_class);
    // Children: left is the loop variable, right the start value, third the end value and fourth
    // the body, which may be nil.
    n->init(forn, loopvar, start, end, body);
    n->loopflags.include(lnf_testatbegin);
    if (downto) n->loopflags.include(lnf_backward);
    return n;
}

void tfornode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tloopnode::create_from_unit_file(kind, file);
    // Only the label's number is known here. The pointer is set by resolve_node_refs; -1 means
    // that the loop has no entry label.
    entrylabel_index = file.get_longint();
    file.check_read_error();
    if (entrylabel_index < -1) kqu_corrupt();
}

void tfornode::write_to_unit_file(Tcompilerkqufile& file) {
    tloopnode::write_to_unit_file(file);
    // The body is written before this class data, so a label inside it has its number now.
    if (entrylabel && !is_in_body(entrylabel)) raise_internal_error(ie_entry_label_outside_body);
    file.put_longint(entrylabel ? entrylabel->stream_index : -1);
}

void tfornode::resolve_node_refs() {
    // The children come first, so nested loops inside the body have their own references resolved
    // before this one.
    tloopnode::resolve_node_refs();
    if (entrylabel_index < 0) return;
    // The label must be one of the body's own: anything else would dangle once it is freed.
    auto* label = dynamic_cast<tlabelnode*>(node_by_stream_index(entrylabel_index));
    if (!label || !is_in_body(label)) kqu_corrupt();
    entrylabel = label;
    // Marks the number as used, so a second call returns early instead of searching again.
    entrylabel_index = -1;
}

bool tfornode::is_in_body(const tlabelnode* label) const {
    // Carries the wanted node in and the result out through the untyped argument of the tree walk.
    // Nodes are compared by address.
    struct search {
        const tnode* wanted;
        bool found = false;
    } s{label, false};
    auto find = [](tnode*& node, void* arg) {
        auto* sought = static_cast<search*>(arg);
        if (node == sought->wanted) sought->found = true;
        return sought->found ? fen_norecurse_true : fen_false;
    };
    // The walk wants a reference to a non-const pointer, which a const method cannot give for its
    // own field, so it works on a local copy.
    tnode* body = fourth;
    foreach_node_static(body, find, &s);
    return s.found;
}

tnode* tfornode::copy_node() const {
    auto* n = static_cast<tfornode*>(tloopnode::copy_node());
    // The body was copied just now: its labels know their copies.
    n->entrylabel = entrylabel ? entrylabel->copy_link : nullptr;
    n->loopvar_notid = loopvar_notid;
    return n;
}

tnode* tfornode::type_check() {
    resultdef = predef_void;
    // Tried before the children are checked. A non-nil result replaces the loop, and the rest of
    // this method is skipped.
    if (current_settings.optimizer_switches.contains(cs_opt_loopunroll))
        if (tnode* unrolled = unroll_for_loop(this)) return unrolled;
    run_type_check(left);
    run_type_check(right);
    run_type_check(third);
    if (codegen_error) return nullptr;
    if (right->nodetype == ordconstn && third->nodetype == ordconstn) {
        const int64_t start = static_cast<tordconstnode*>(right)->value;
        // "for i := 1 to 10" gives 1 <= 10 and drops the test, as does 3 to 3, which runs once.
        // "for i := 5 downto 6" gives 5 >= 6, which is false, so the test stays and the body is
        // skipped.
        const int64_t end = static_cast<tordconstnode*>(third)->value;
        // A loop that surely runs once needs no test before its first round.
        if (loopflags.contains(lnf_backward) ? start >= end : start <= end)
            loopflags.exclude(lnf_testatbegin);
    }
    for (tnode** bound : {&right, &third}) {
        // The size check must see the bound's own type. After the conversion below, the bound
        // already has the loop variable's type and there would be nothing left to compare.
        check_argument_size((*bound)->fileinfo, *bound, left->resultdef);
        insert_type_conversion(*bound, left->resultdef);
    }
    if (fourth) run_type_check(fourth);
    return nullptr;
}

tnode* tfornode::first_pass() {
    expectloc = LOC_VOID;
    // The variable and the bounds are passed at the surrounding weight; the scaled weight starts
    // with the body.
    for (tnode** part : {&left, &right, &third}) {
        run_first_pass(*part);
        merge_registers(this, *part);
    }
    if (fourth) {
        tweightscope weight;
        weight.enter_loop();
        if (run_first_pass_failed(fourth)) return nullptr;
        merge_registers(this, fourth);
    }
    // Asks for at least one integer register even when none of the parts needs one.
    registers_int = std::max(registers_int, 1);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Exit, break, continue

texitnode* texitnode::create(tnode* result) {
    auto* n = new_node_of<texitnode>(exitnode_class);
    n->init(exitn, result);
    return n;
}

tnode* texitnode::type_check() {
    resultdef = predef_void;
    // A plain Exit has nothing to check. The code below is for the form with a value.
    if (!left) return nullptr;
    // Outside a routine there is no procinfo, so both pointers stay nil and the value is refused
    // as an internal error.
    const tprocdef* routine = current_procinfo ? current_procinfo->procdef : nullptr;
    tsym* result = routine ? routine->funcretsym : nullptr;
    // The parser lets a value through only in a function.
    if (!result) raise_internal_error(ie_exit_value_without_result);
    // Converted to the function's return type first, so the assignment below is built from a value
    // of matching type.
    insert_type_conversion(left, routine->returndef);
    // Exit(value) is "Result := value; Exit".
    left = tassignmentnode::create(tloadnode::create(result, result->owner), left);
    run_type_check(left);
    mark_variable_state(left, vs_read, {vsf_must_be_valid});
    return nullptr;
}

tnode* texitnode::first_pass() {
    expectloc = LOC_VOID;
    if (left) {
        run_first_pass(left);
        take_registers(this, left);
    }
    return nullptr;
}

tbreaknode* tbreaknode::create() {
    auto* n = new_node_of<tbreaknode>(breaknode_class);
    n->init(breakn);
    return n;
}

// Break and continue have no children, so their passes just set the void result and location.
tnode* tbreaknode::type_check() {
    resultdef = predef_void;
    return nullptr;
}

tnode* tbreaknode::first_pass() {
    expectloc = LOC_VOID;
    return nullptr;
}

tcontinuenode* tcontinuenode::create() {
    auto* n = new_node_of<tcontinuenode>(continuenode_class);
    n->init(continuen);
    return n;
}

tnode* tcontinuenode::type_check() {
    resultdef = predef_void;
    return nullptr;
}

tnode* tcontinuenode::first_pass() {
    expectloc = LOC_VOID;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Goto and labels

tgotonode* tgotonode::create(tlabelnode* target) {
    auto* n = new_node_of<tgotonode>(gotonode_class);
    n->init(goton);
    n->labelnode = target;
    // Records the try block the goto stands in. first_pass compares it with the block recorded by
    // the label.
    n->exceptionblock = current_try_block;
    return n;
}

tgotonode* tgotonode::create_from_symbol(tlabelsym* sym) {
    // For a forward goto the symbol may not have its label node yet; the cast then gives nil, and
    // the target is looked up through labelsym later.
    tgotonode* n = create(dynamic_cast<tlabelnode*>(sym->code));
    n->labelsym = sym;
    return n;
}

void tgotonode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    // Gotos have no stored form: reading and writing both end in an internal error, so a tree that
    // holds one must not be written to a unit file.
    raise_internal_error(200506182);
}

void tgotonode::write_to_unit_file(Tcompilerkqufile&) {
    raise_internal_error(200506181);
}

tlabelnode* tgotonode::target_from_symbol(int32_t missing) const {
    // A target that is already known wins. Otherwise the symbol is asked, and if it has no label
    // node the caller's own error number is raised.
    if (labelnode) return labelnode;
    auto* target = labelsym ? dynamic_cast<tlabelnode*>(labelsym->code) : nullptr;
    if (!target) raise_internal_error(missing);
    return target;
}

tnode* tgotonode::type_check() {
    resultdef = predef_void;
    return nullptr;
}

tnode* tgotonode::first_pass() {
    expectloc = LOC_VOID;
    add_procinfo_flag(pi_has_goto);
    // Stores the target found, so that later work on this goto no longer depends on the symbol.
    labelnode = target_from_symbol(200506183);
    // A jump may not cross a try boundary: a goto recorded in block 2 that targets a label
    // recorded in block 0 is an error, and so is the reverse.
    if (labelnode->exceptionblock != exceptionblock)
        emit_codegen_message(msgid::cg_e_jumpinoroutsideofan);
    return nullptr;
}

bool tgotonode::compare_data(const tnode*) const {
    // Two gotos never compare as equal, not even when they jump to the same label.
    return false;
}

tnode* tgotonode::copy_node() const {
    // Resolved before copying, so the copy has a direct target that finish() can look up among the
    // copied labels.
    tlabelnode* target = target_from_symbol(200610291);
    auto* n = static_cast<tgotonode*>(tnode::copy_node());
    n->labelsym = labelsym;
    n->labelnode = target;
    n->exceptionblock = exceptionblock;
    // Outside a copy scope nothing is registered, and the copy goes on jumping to the source's
    // label.
    if (label_copies.depth > 0) label_copies.gotos.push_back(n);
    return n;
}

tlabelnode* tlabelnode::create(tnode* statement) {
    auto* n = new_node_of<tlabelnode>(labelnode_class);
    n->init(labeln, statement);
    // Taken when the node is created, so the label must be created while the try block around it
    // is the current one.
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
    resultdef = predef_void;
    if (left) run_type_check(left);
    return nullptr;
}

tnode* tlabelnode::first_pass() {
    expectloc = LOC_VOID;
    if (left) {
        run_first_pass(left);
        take_registers(this, left);
    }
    return nullptr;
}

bool tlabelnode::compare_data(const tnode*) const {
    // A label is identified by its node, because gotos point at it, so two labels with the same
    // statement are still different.
    return false;
}

tnode* tlabelnode::copy_node() const {
    auto* n = static_cast<tlabelnode*>(tunarynode::copy_node());
    n->exceptionblock = exceptionblock;
    // Leaves a trail from the source to its newest copy. tfornode::copy_node and finish() follow
    // it, and the outermost scope's destructor resets it.
    copy_link = n;
    if (label_copies.depth > 0) label_copies.labels.push_back(this);
    return n;
}

tlabelcopyscope::tlabelcopyscope() {
    ++label_copies.depth;
}

tlabelcopyscope::~tlabelcopyscope() {
    // An inner scope leaves the lists alone, since the outer copy still needs the links and gotos
    // they hold.
    if (--label_copies.depth > 0) return;
    for (const tlabelnode* label : label_copies.labels)
        label->copy_link = nullptr;
    label_copies.labels.clear();
    label_copies.gotos.clear();
}

void tlabelcopyscope::finish() {
    // An inner copy must not redirect yet: a goto in it may target a label that the outer copy
    // reaches only later.
    if (label_copies.depth > 1) return;
    for (tgotonode* jump : label_copies.gotos) {
        // Only a label copied in this copy has a copy that belongs to the new tree.
        const bool copied = std::find(label_copies.labels.begin(), label_copies.labels.end(),
                                      jump->labelnode) != label_copies.labels.end();
        // If goto G and its label L are both copied, G' still points to L and L's link to L', so
        // G' is moved to L'. If only G was copied, G' keeps jumping to L.
        if (copied) jump->labelnode = jump->labelnode->copy_link;
    }
    // The labels stay listed, because the destructor still has to clear their links. So finish()
    // has to be called before the scope ends.
    label_copies.gotos.clear();
}

// ---------------------------------------------------------------------------------------------
// Raise

traisenode* traisenode::create(tnode* object, tnode* address, tnode* frame) {
    auto* n = new_node_of<traisenode>(raisenode_class);
    // Children: left is the exception object, right the address and third the frame.
    n->init(raisen, object, address, frame);
    return n;
}

tnode* traisenode::type_check() {
    resultdef = predef_void;
    // A raise without an object raises the current exception again and has no operands to check.
    if (!left) return nullptr;
    run_type_check(left);
    mark_variable_state(left, vs_read, {vsf_must_be_valid});
    if (codegen_error) return nullptr;
    // Only class instances can be raised. Anything else is reported with its type name, and the
    // address and frame are left unchecked.
    if (!is_class_type(left->resultdef)) {
        emit_codegen_message1(msgid::type_e_classtypeexpectedbut, left->resultdef->type_name());
        return nullptr;
    }
    if (!right) return nullptr;
    // "raise E at address, frame": both are plain pointers.
    run_type_check(right);
    insert_type_conversion(right, predef_void_pointer);
    // The frame is looked at only when there is an address, here and in first_pass alike.
    if (third) {
        run_type_check(third);
        insert_type_conversion(third, predef_void_pointer);
    }
    return nullptr;
}

tnode* traisenode::first_pass() {
    add_procinfo_flag(pi_do_call);
    expectloc = LOC_VOID;
    if (left) {
        run_first_pass(left);
        take_registers(this, left);
    }
    if (right) {
        run_first_pass(right);
        merge_registers(this, right);
        if (third) run_first_pass(third);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// try ... except, try ... finally and on-handlers

ttryexceptnode* ttryexceptnode::create(tnode* try_block, tnode* handlers, tnode* else_block) {
    auto* n = new_node_of<ttryexceptnode>(tryexceptnode_class);
    // Children: left is the try block, right the chain of on-handlers and third the else block.
    n->init(tryexceptn, try_block, handlers, else_block, nullptr);
    return n;
}

tnode* ttryexceptnode::type_check() {
    for (tnode** part : {&left, &right, &third})
        if (*part) run_type_check(*part);
    resultdef = predef_void;
    return nullptr;
}

tnode* ttryexceptnode::first_pass() {
    add_procinfo_flag(pi_do_call);
    expectloc = LOC_VOID;
    if (left) run_first_pass(left);
    // The try block runs before any handler: its registers are free again there.
    for (tnode** part : {&right, &third})
        if (*part) {
            run_first_pass(*part);
            merge_registers(this, *part);
        }
    return nullptr;
}

ttryfinallynode* ttryfinallynode::create(tnode* try_block, tnode* finally_block) {
    auto* n = new_node_of<ttryfinallynode>(tryfinallynode_class);
    n->init(tryfinallyn, try_block, finally_block, nullptr, nullptr);
    return n;
}

ttryfinallynode* ttryfinallynode::create_implicit(tnode* try_block, tnode* finally_block,
                                                  tnode* extra_block) {
    ttryfinallynode* n = create(try_block, finally_block);
    // Put in third, so the copying, storing and freeing done by tloopnode cover the extra block as
    // well.
    n->third = extra_block;
    n->implicitframe = true;
    return n;
}

void ttryfinallynode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tloopnode::create_from_unit_file(kind, file);
    const uint8_t implicit = file.get_byte();
    file.check_read_error();
    // The writer stores only 0 or 1, so another value means that the unit file is damaged.
    if (implicit > 1) kqu_corrupt();
    implicitframe = implicit != 0;
}

void ttryfinallynode::write_to_unit_file(Tcompilerkqufile& file) {
    tloopnode::write_to_unit_file(file);
    file.put_byte(implicitframe ? 1 : 0);
}

tnode* ttryfinallynode::type_check() {
    add_procinfo_flag(pi_do_call);
    resultdef = predef_void;
    for (tnode** part : {&left, &right, &third})
        if (*part) {
            run_type_check(*part);
            mark_variable_state(*part, vs_readwritten, {vsf_must_be_valid});
        }
    return nullptr;
}

tnode* ttryfinallynode::first_pass() {
    expectloc = LOC_VOID;
    for (tnode** part : {&left, &right, &third})
        if (*part) {
            run_first_pass(*part);
            merge_registers(this, *part);
        }
    return nullptr;
}

tnode* ttryfinallynode::copy_node() const {
    auto* n = static_cast<ttryfinallynode*>(tloopnode::copy_node());
    n->implicitframe = implicitframe;
    return n;
}

tonnode* tonnode::create(tnode* next_handler, tnode* statement) {
    auto* n = new_node_of<tonnode>(onnode_class);
    // Handlers form a list through left, with the handler's own statement in right. Passing the
    // first handler's left child thus works down the whole list.
    n->init(onn, next_handler, statement);
    return n;
}

tonnode::~tonnode() {
    // Released through free_table rather than deleted, because copy_node hands the same table on
    // to copies with share().
    TSymtable::free_table(excepTSymtable);
}

void tonnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinarynode::create_from_unit_file(kind, file);
    // The exception variable's table is not stored; the class is, so an inlined handler still
    // catches only its own exceptions.
    excepTSymtable = nullptr;
    excepttype = nullptr;
    // Just the stored reference; excepttype stays nil until resolve_deref turns it into the class.
    excepttype_deref = file.get_deref();
    file.check_read_error();
}

void tonnode::write_to_unit_file(Tcompilerkqufile& file) {
    tbinarynode::write_to_unit_file(file);
    // Writes the reference made by build_deref, which therefore has to run before the node is
    // written.
    file.put_deref(excepttype_deref);
}

void tonnode::build_deref() {
    tbinarynode::build_deref();
    excepttype_deref.build(excepttype);
}

void tonnode::resolve_deref() {
    tbinarynode::resolve_deref();
    excepttype = resolve_deref_as<tobjectdef>(excepttype_deref);
}

tnode* tonnode::type_check() {
    resultdef = predef_void;
    // A handler without a class is let through here, and its children are checked even after the
    // error.
    if (excepttype && !is_class_type(excepttype))
        emit_codegen_message1(msgid::type_e_classtypeexpectedbut, excepttype->type_name());
    if (left) run_type_check(left);
    if (right) run_type_check(right);
    return nullptr;
}

tnode* tonnode::first_pass() {
    add_procinfo_flag(pi_do_call);
    expectloc = LOC_VOID;
    // Starts from zero, so a repeated pass does not add to old counts. The result is the largest
    // need among this handler's statement and the handlers after it.
    registers_int = 0;
    registers_fpu = 0;
    for (tnode** part : {&left, &right})
        if (*part) {
            run_first_pass(*part);
            merge_registers(this, *part);
        }
    return nullptr;
}

bool tonnode::compare_data(const tnode*) const {
    return false;
}

tnode* tonnode::copy_node() const {
    auto* n = static_cast<tonnode*>(tbinarynode::copy_node());
    // The copied statement may refer to the exception variable, so the copy keeps hold of the same
    // table instead of going without one.
    n->excepTSymtable = excepTSymtable ? excepTSymtable->share() : nullptr;
    n->excepttype = excepttype;
    return n;
}

// Fills the class pointers that the create functions above use. It must run before the first
// flow-control node is made, whether by the parser or by loading a unit.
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
