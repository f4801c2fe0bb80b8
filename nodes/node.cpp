// The node base classes, the node-class variables and the check that start-up filled them, node
// trees in KQU files and the tree dump.
#include "nodes/node.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <typeinfo>
#include <vector>

#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/nflw.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Node-class variables

#define NODE_CLASS(slot, front_end) const tnodeclass* slot = nullptr;
// Left empty, as this pass over nodes.def only defines the class variables. The rows per node kind
// are used by the later inclusion that builds node_class_slots.
#define NODE(kind, name, slot)
#define NODE_WITHOUT_CLASS(kind, name)
#include "nodes/data/nodes.def"

// Indexed by node kind, so the rows in nodes.def must stand in the order of the kinds. It holds
// addresses of the variables, not their values, and so sees classes that are assigned after this
// table is built. Kinds without a class have a null entry.
const std::array<const tnodeclass* const*, tnodetype_count> node_class_slots = {
#define NODE_CLASS(slot, front_end)
#define NODE(kind, name, slot) &slot,
#define NODE_WITHOUT_CLASS(kind, name) nullptr,
#include "nodes/data/nodes.def"
};

// One row per class variable with its name and whether the front end must fill it, which is what
// the start-up check reads.
const std::array<tnodeclassslot, node_class_slot_count> node_class_slot_list = {{
#define NODE_CLASS(slot, front_end) {&slot, #slot, front_end},
#define NODE(kind, name, slot)
#define NODE_WITHOUT_CLASS(kind, name)
#include "nodes/data/nodes.def"
}};

namespace {

/// The variable is one the front end fills, and it is empty.
bool is_missing(const tnodeclass* const* slot) {
    // A variable the front end is not responsible for counts as present even while it is null, and
    // so does an address that is not in the list.
    for (const tnodeclassslot& row : node_class_slot_list)
        if (row.slot == slot) return row.filled_by_front_end && *slot == nullptr;
    return false;
}

[[noreturn]] void report_missing(const std::string& what) {
    // The name is printed first because the internal error below carries only a number and does
    // not return.
    emit_comment(level_normal, "No node class for " + what);
    raise_internal_error(ie_node_class_missing);
}

} // namespace

void check_node_class_slots() {
    // By kind first, so the report names the kind a stored tree would fail on.
    for (unsigned kind = 0; kind < tnodetype_count; ++kind)
        if (node_class_slots[kind] && is_missing(node_class_slots[kind]))
            report_missing(std::string(nodetype_names[kind]));
    // The loop above sees only variables that belong to some kind. This one also catches a class
    // variable that no kind refers to.
    for (const tnodeclassslot& row : node_class_slot_list)
        if (is_missing(row.slot)) report_missing(std::string(row.name));
}

// ---------------------------------------------------------------------------------------------
// tnode

void tnode::init(tnodetype kind) {
    // Block type, source position and local switches are taken from the compiler's global state at
    // this moment. A node made later on behalf of earlier source has to get its position and
    // switches set afterwards.
    nodetype = kind;
    blocktype = block_type;
    fileinfo = current_filepos;
    localswitches = current_settings.local_switches;
    expectloc = LOC_INVALID;
    location.loc = LOC_INVALID;
    resultdef = nullptr;
    registers_int = 0;
    registers_fpu = 0;
    flags.clear();
    stream_index = -1;
}

tnode* tnode::create_for_copy() const {
    // Nodes are made through their class; one made otherwise cannot be copied as its class.
    if (!nodeclass) raise_internal_error(ie_node_class_missing);
    // The new instance is of the class registered for this node, which the overrides of copy_node
    // rely on when they cast the result down.
    return nodeclass->instance();
}

void tnode::toggle_flag(tnodeflag flag) {
    if (flags.contains(flag))
        flags.exclude(flag);
    else
        flags.include(flag);
}

void tnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    // The fields are read in exactly the order write_to_unit_file puts them. The kind comes in as
    // a parameter because load_node has already read it from the frame. The result type stays an
    // unresolved reference until resolve_deref runs.
    nodetype = kind;
    blocktype = file.get_enum<tblock_type>(tblock_type_count);
    fileinfo = file.get_pos_info();
    localswitches = file.get_set32<tlocalswitches>();
    resultdef_deref = file.get_deref();
    flags = file.get_set32<tnodeflags>();
    file.check_read_error();
    // A loaded node is prepared for code generation again by its first pass.
    expectloc = LOC_INVALID;
    reset_location(location, LOC_INVALID, OS_NO);
    registers_int = 0;
    registers_fpu = 0;
}

void tnode::write_to_unit_file(Tcompilerkqufile& file) {
    // The node's own block type: the one current while writing says nothing about the node.
    file.put_byte(blocktype);
    // Any change to the order or width of these fields must be made in create_from_unit_file too,
    // or everything after them in the entry is misread.
    file.put_pos_info(fileinfo);
    file.put_set32(localswitches);
    file.put_deref(resultdef_deref);
    file.put_set32(flags);
}

void tnode::build_deref() {
    // Has to run before the node is written, because the file receives resultdef_deref and not the
    // pointer.
    resultdef_deref.build(resultdef);
}

void tnode::resolve_deref() {
    // The counterpart after loading; until then a loaded node's resultdef is not usable.
    resultdef = resultdef_deref.resolve_def();
}

void tnode::resolve_node_refs() {}

tnode* tnode::first_pass() {
    // A node class must bring its own version of this pass, as of type_check and generate_code.
    // The base versions only report the missing override.
    abstract_error();
}

tnode* tnode::type_check() {
    abstract_error();
}

tnode* tnode::simplify() {
    return nullptr;
}

void tnode::mark_written() {}

void tnode::generate_code() {
    abstract_error();
}

bool tnode::compare_data(const tnode*) const {
    // The base has nothing to add, since nodes_equal has already compared class, kind and error
    // flag. Position, switches and result type play no part in equality.
    return true;
}

tnode* tnode::copy_node() const {
    // Copies the common fields only. Each derived override calls its base version first and then
    // copies its own children, so a class with extra fields has to extend copy_node or lose them
    // in copies.
    tnode* n = create_for_copy();
    n->nodetype = nodetype;
    n->expectloc = expectloc;
    copy_location(n->location, location);
    // The copy still names the original's parent, and copied children name the original node as
    // theirs. Code that follows parent links in a copy needs set_parent_links first.
    n->parent = parent;
    n->flags = flags;
    n->registers_int = registers_int;
    n->registers_fpu = registers_fpu;
    n->resultdef = resultdef;
    n->fileinfo = fileinfo;
    n->localswitches = localswitches;
    return n;
}

void tnode::print_info(std::ostream& out) const {
    out << nodetype_names[nodetype] << ", resultdef = " << print_type_name(resultdef)
        << ", pos = (" << fileinfo.line << "," << fileinfo.column << ")"
        << ", loc = " << location_names[location.loc]
        << ", expectloc = " << location_names[expectloc] << ", intregs = " << registers_int
        << ", fpuregs = " << registers_fpu;
}

void tnode::print_data(std::ostream&) const {}

void tnode::print_tree(std::ostream& out) const {
    out << print_indent << "(";
    print_info(out);
    out << "\n";
    print_indent_more();
    print_data(out);
    print_indent_less();
    out << print_indent << ")\n";
}

void tnode::set_parent_links() {}

bool tnode::is_child_node(const tnode*) const {
    return false;
}

tnode* tnode::copy_tree(tnode* node) {
    if (!node) return nullptr;
    // Copied gotos jump to the copied labels; the labels' copy links are cleared afterwards.
    tlabelcopyscope labels;
    // Children are copied through copy_node and not through copy_tree, so a whole tree shares the
    // one label scope opened here and gotos can find the copies of their labels.
    tnode* copy = node->copy_node();
    labels.finish();
    return copy;
}

// ---------------------------------------------------------------------------------------------
// tunarynode

namespace {

/// The subtrees still to free while a tree is being freed, or null outside that: a 100,000-term
/// sum or statement list is freed in a loop, not by one destructor call per level.
std::vector<tnode*>* subtrees_to_free = nullptr;

/// Frees the subtree `child` of a node being freed.
void free_subtree(tnode* child) {
    if (!child) return;
    // A loop further up the call stack is already freeing a tree, so the child is only queued.
    // This keeps the destructor calls from nesting with the depth of the tree.
    if (subtrees_to_free) {
        subtrees_to_free->push_back(child);
        return;
    }
    std::vector<tnode*> pending{child};
    subtrees_to_free = &pending;
    while (!pending.empty()) {
        // The node is taken off the list before it is deleted, because its destructors push its
        // children onto the same list.
        tnode* next = pending.back();
        pending.pop_back();
        delete next;
    }
    // The list is local to this call, so the pointer must be cleared before returning. A node
    // freed later would otherwise queue its children in a vector that is gone.
    subtrees_to_free = nullptr;
}

} // namespace

tunarynode::~tunarynode() {
    // Derived destructors run first, so a node with three children releases third, then right,
    // then left, each through its own call.
    free_subtree(left);
}

void tunarynode::init(tnodetype kind, tnode* left_node) {
    tnode::init(kind);
    left = left_node;
}

void tunarynode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    // The child's frame follows directly on the node's common fields, matching the order in
    // write_to_unit_file. A null child has a frame too, so nothing shifts when it is absent.
    left = load_node(file);
}

void tunarynode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    write_node(file, left);
}

void tunarynode::build_deref() {
    tnode::build_deref();
    if (left) left->build_deref();
}

void tunarynode::resolve_deref() {
    tnode::resolve_deref();
    if (left) left->resolve_deref();
}

void tunarynode::resolve_node_refs() {
    if (left) left->resolve_node_refs();
}

bool tunarynode::compare_data(const tnode* other) const {
    // The cast relies on nodes_equal having matched the dynamic types before it calls
    // compare_data. Calling this directly with a node of another class breaks that.
    return tnode::compare_data(other) &&
           nodes_equal(left, static_cast<const tunarynode*>(other)->left);
}

tnode* tunarynode::copy_node() const {
    // The base copy comes from the node's own class, so it really is a tunarynode. The child is
    // copied separately, which gives the two trees no shared nodes.
    auto* n = static_cast<tunarynode*>(tnode::copy_node());
    n->left = left ? left->copy_node() : nullptr;
    return n;
}

void tunarynode::print_data(std::ostream& out) const {
    print_node(out, left);
}

void tunarynode::set_parent_links() {
    if (!left) return;
    // Sets the link from the child back to this node and then goes down, so one call on a root
    // repairs every link reached through these child fields.
    left->parent = this;
    left->set_parent_links();
}

bool tunarynode::is_child_node(const tnode* node) const {
    return node == left;
}

// ---------------------------------------------------------------------------------------------
// tbinarynode

tbinarynode::~tbinarynode() {
    free_subtree(right);
}

void tbinarynode::init(tnodetype kind, tnode* left_node, tnode* right_node) {
    tunarynode::init(kind, left_node);
    right = right_node;
}

void tbinarynode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    // Read after the left child, because the base call consumes that whole subtree first. The
    // stream indices depend on this order as well.
    right = load_node(file);
}

void tbinarynode::write_to_unit_file(Tcompilerkqufile& file) {
    tunarynode::write_to_unit_file(file);
    write_node(file, right);
}

void tbinarynode::build_deref() {
    tunarynode::build_deref();
    if (right) right->build_deref();
}

void tbinarynode::resolve_deref() {
    tunarynode::resolve_deref();
    if (right) right->resolve_deref();
}

void tbinarynode::resolve_node_refs() {
    tunarynode::resolve_node_refs();
    if (right) right->resolve_node_refs();
}

bool tbinarynode::compare_data(const tnode* other) const {
    return tunarynode::compare_data(other) &&
           nodes_equal(right, static_cast<const tbinarynode*>(other)->right);
}

tnode* tbinarynode::copy_node() const {
    auto* n = static_cast<tbinarynode*>(tunarynode::copy_node());
    n->right = right ? right->copy_node() : nullptr;
    return n;
}

void tbinarynode::print_data(std::ostream& out) const {
    tunarynode::print_data(out);
    print_node(out, right);
}

void tbinarynode::set_parent_links() {
    tunarynode::set_parent_links();
    if (!right) return;
    right->parent = this;
    right->set_parent_links();
}

bool tbinarynode::is_child_node(const tnode* node) const {
    return node == right;
}

void tbinarynode::swap_left_right() {
    // The flag records that the operands stand in reverse order. It is toggled and not set, so a
    // second swap restores both the order and the flag.
    std::swap(left, right);
    toggle_flag(nf_swaped);
}

// ---------------------------------------------------------------------------------------------
// ttertiarynode

ttertiarynode::~ttertiarynode() {
    free_subtree(third);
}

void ttertiarynode::init(tnodetype kind, tnode* left_node, tnode* right_node,
                         tnode* third_node) {
    tbinarynode::init(kind, left_node, right_node);
    third = third_node;
}

void ttertiarynode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinarynode::create_from_unit_file(kind, file);
    // Last of the three children, after the base calls have read left and right, just as the
    // writer puts them.
    third = load_node(file);
}

void ttertiarynode::write_to_unit_file(Tcompilerkqufile& file) {
    tbinarynode::write_to_unit_file(file);
    write_node(file, third);
}

void ttertiarynode::build_deref() {
    tbinarynode::build_deref();
    if (third) third->build_deref();
}

void ttertiarynode::resolve_deref() {
    tbinarynode::resolve_deref();
    if (third) third->resolve_deref();
}

void ttertiarynode::resolve_node_refs() {
    tbinarynode::resolve_node_refs();
    if (third) third->resolve_node_refs();
}

bool ttertiarynode::compare_data(const tnode* other) const {
    return tbinarynode::compare_data(other) &&
           nodes_equal(third, static_cast<const ttertiarynode*>(other)->third);
}

tnode* ttertiarynode::copy_node() const {
    auto* n = static_cast<ttertiarynode*>(tbinarynode::copy_node());
    n->third = third ? third->copy_node() : nullptr;
    return n;
}

void ttertiarynode::print_data(std::ostream& out) const {
    tbinarynode::print_data(out);
    print_node(out, third);
}

void ttertiarynode::set_parent_links() {
    tbinarynode::set_parent_links();
    if (!third) return;
    third->parent = this;
    third->set_parent_links();
}

bool ttertiarynode::is_child_node(const tnode* node) const {
    return node == third;
}

// ---------------------------------------------------------------------------------------------
// tbinopnode

void tbinopnode::init(tnodetype kind, tnode* left_node, tnode* right_node) {
    tbinarynode::init(kind, left_node, right_node);
}

bool tbinopnode::compare_data(const tnode* other) const {
    // Operands in the same order are tried first. If that fails and the node is marked swapable,
    // they are compared crosswise, so a + b equals b + a while a - b without the flag differs from
    // b - a.
    if (tbinarynode::compare_data(other)) return true;
    const auto* o = static_cast<const tbinopnode*>(other);
    return flags.contains(nf_swapable) && nodes_equal(left, o->right) &&
           nodes_equal(right, o->left);
}

// ---------------------------------------------------------------------------------------------
// Helpers

bool nodes_equal(const tnode* a, const tnode* b) {
    // Two absent children are equal, and an absent one never equals a present one. From there on
    // both pointers can be dereferenced.
    if (!a && !b) return true;
    if (!a || !b) return false;
    // The type test must come before compare_data, whose overrides cast the other node to their
    // own class without checking.
    return typeid(*a) == typeid(*b) && a->nodetype == b->nodetype &&
           a->flags.contains(nf_error) == b->flags.contains(nf_error) && a->compare_data(b);
}

void copy_left_register_needs(tunarynode* node) {
    // The left child must exist; unlike max_child_registers, this does not test for null.
    node->registers_int = node->left->registers_int;
    node->registers_fpu = node->left->registers_fpu;
}

void max_child_registers(tbinarynode* node) {
    // Without a left child the node's own counts stay as they are, even if there is a right one.
    if (!node->left) return;
    if (!node->right) {
        node->registers_int = node->left->registers_int;
        node->registers_fpu = node->left->registers_fpu;
        return;
    }
    // The larger need is taken for each register kind on its own, not the sum. A left child
    // needing 2 integer and 1 floating-point registers and a right one needing 1 and 3 give 2 and
    // 3.
    node->registers_int = std::max(node->left->registers_int, node->right->registers_int);
    node->registers_fpu = std::max(node->left->registers_fpu, node->right->registers_fpu);
}

bool is_constant_node(const tnode* node) {
    // Pointer constants are not among them.
    constexpr tnodetypeset constant_kinds{ordconstn, realconstn, stringconstn,
                                          niln,      setconstn,  guidconstn};
    return constant_kinds.contains(node->nodetype);
}

namespace {

/// An ordinal constant whose type passes `test`.
bool is_ordconst_of(const tnode* node, bool (*test)(tdef*)) {
    // An ordinal constant without a result type passes none of these tests. That includes one just
    // loaded from a unit file whose references are not resolved yet.
    return node->nodetype == ordconstn && node->resultdef && test(node->resultdef);
}

} // namespace

bool is_integer_constant_node(const tnode* node) {
    return is_ordconst_of(node, is_integer_type);
}

bool is_char_constant_node(const tnode* node) {
    return is_ordconst_of(node, is_char_type);
}

bool is_widechar_constant_node(const tnode* node) {
    return is_ordconst_of(node, is_widechar_type);
}

bool is_bool_constant_node(const tnode* node) {
    return is_ordconst_of(node, is_boolean_type);
}

bool is_enum_constant_node(const tnode* node) {
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // is_ordconst_of expects.
    return is_ordconst_of(node, [](tdef* d) { return d->typ == enumdef; });
}

bool is_real_constant_node(const tnode* node) {
    return node->nodetype == realconstn;
}

// ---------------------------------------------------------------------------------------------
// Node trees in unit files

namespace {

/// Numbers the nodes of the tree being written.
int32_t stream_counter = 0;

/// The nodes of the tree being read, by stream index, and how deep the reader is.
struct tnodeloadcontext {
    // An entry is null while its node is still being read. The size of the list is also the index
    // the next frame must carry.
    std::vector<tnode*> nodes;
    int32_t depth = 0;
};

// Null except during a read. It points to a local of the function that began the read, so it must
// be put back before that function returns.
tnodeloadcontext* load_context = nullptr;

/// Makes a load context for one read unless one exists (a frame read on its own).
class tnodeloadscope {
  public:
    tnodeloadscope() : saved_(load_context) {
        // Nested load_node calls find the context of the outermost one and leave it alone, so a
        // tree shares one numbering. The destructor puts the earlier value back even when reading
        // throws.
        if (!load_context) load_context = &own_;
    }
    ~tnodeloadscope() { load_context = saved_; }
    tnodeloadscope(const tnodeloadscope&) = delete;
    tnodeloadscope& operator=(const tnodeloadscope&) = delete;

  private:
    tnodeloadcontext own_;
    tnodeloadcontext* saved_;
};

} // namespace

void node_tree_write(Tcompilerkqufile& file, tnode* root) {
    // Numbering starts at 0 for each tree, as the reader expects, because it begins every tree
    // with an empty index list.
    stream_counter = 0;
    write_node(file, root);
    file.write_entry(entry_node_tree);
}

tnode* node_tree_load(Tcompilerkqufile& file) {
    if (file.read_entry() != entry_node_tree) kqu_corrupt();
    // Each tree is numbered on its own, whatever the reader was doing before.
    tnodeloadcontext context;
    // Unlike tnodeloadscope, this replaces a context that is already active, so a tree loaded in
    // the middle of another one does not continue its numbering.
    tnodeloadcontext* const saved = load_context;
    load_context = &context;
    std::unique_ptr<tnode> root;
    try {
        root.reset(load_node(file));
        // References between nodes are resolved only now, when every node of the tree has its
        // place in the index list. It must happen before the old context returns, since
        // node_by_stream_index searches the current one.
        if (root) root->resolve_node_refs();
    } catch (...) {
        // Without this, load_context would keep pointing at the local context after the stack is
        // unwound. The partly loaded tree is freed by the unique_ptr.
        load_context = saved;
        throw;
    }
    load_context = saved;
    return root.release();
}

void write_node(Tcompilerkqufile& file, tnode* node) {
    // A frame consists of the marker, the kind, the index and the node's own data, with the frames
    // of its children nested inside. A null node ends after the kind byte.
    file.put_byte(node_frame_marker);
    if (!node) {
        file.put_byte(emptynode);
        return;
    }
    if (node->stream_index == -1) raise_internal_error(200311071);
    // The number is given before the children are written, so parents precede them. A root with
    // two children, the left one having a single child, is numbered 0 for the root, 1 for left, 2
    // for its child and 3 for right.
    node->stream_index = stream_counter++;
    file.put_byte(node->nodetype);
    file.put_longint(node->stream_index);
    node->write_to_unit_file(file);
}

tnode* load_node(Tcompilerkqufile& file) {
    tnodeloadscope scope;
    const uint8_t marker = file.get_byte();
    file.check_read_error();
    if (marker != node_frame_marker) raise_internal_error(200208151);
    const uint8_t kind = file.get_byte();
    file.check_read_error();
    // The range test must precede the table lookup, as the byte comes straight from the file. Each
    // value is also checked for a read error before it is used.
    if (kind >= tnodetype_count) raise_internal_error(200208152);
    if (kind == emptynode) return nullptr;
    const tnodeclass* cls = node_class_table[kind];
    if (!cls) raise_internal_error(200208153);
    const int32_t index = file.get_longint();
    file.check_read_error();
    if (index < 0) raise_internal_error(200311072);
    tnodeloadcontext& context = *load_context;
    // The writer numbers frames in the order they begin; any other number is damage, and
    // trusting it would let a file size the index list at will.
    if (static_cast<std::size_t>(index) != context.nodes.size()) kqu_corrupt();
    // Every nesting level of the tree is a level of recursion here, so the limit keeps a damaged
    // file from exhausting the stack.
    if (++context.depth > max_node_stream_depth) kqu_corrupt();
    // The place is reserved before the children are read, because they take the following indices.
    // It is filled once the node is complete.
    context.nodes.push_back(nullptr);
    // Owned here until the end, so a node whose data cannot be read is freed when the exception
    // passes through.
    std::unique_ptr<tnode> node(cls->instance());
    node->create_from_unit_file(static_cast<tnodetype>(kind), file);
    node->stream_index = index;
    context.nodes[static_cast<std::size_t>(index)] = node.get();
    --context.depth;
    return node.release();
}

tnode* node_by_stream_index(int32_t index) {
    // Works only during a read, for a node that is already complete. Other nodes should therefore
    // be looked up from resolve_node_refs and not while their own fields are being read.
    if (index < 0) raise_internal_error(200311072);
    if (!load_context || static_cast<std::size_t>(index) >= load_context->nodes.size() ||
        !load_context->nodes[static_cast<std::size_t>(index)])
        raise_internal_error(200311073);
    return load_context->nodes[static_cast<std::size_t>(index)];
}

void check_stored_kind(const tnode* child, tnodetype kind) {
    // For a node that requires a certain kind of child. An absent child is accepted, so a caller
    // that needs one must test for null itself.
    if (child && child->nodetype != kind) kqu_corrupt();
}

void install_inline_body_hooks() {
    // The hooks let code outside the node classes load, write and free inline bodies through
    // function objects. They must be installed before the first such body is handled.
    inline_body_hooks.load = [](Tcompilerkqufile& file) { return node_tree_load(file); };
    inline_body_hooks.write = [](Tcompilerkqufile& file, tnode* body) {
        node_tree_write(file, body);
    };
    inline_body_hooks.free = [](tnode* body) { delete body; };
    inline_body_hooks.build_deref = [](tnode* body) {
        // A routine may have no body, and a method call needs the test. The free hook does without
        // it because delete accepts null.
        if (body) body->build_deref();
    };
    inline_body_hooks.resolve_deref = [](tnode* body) {
        if (body) body->resolve_deref();
    };
}

// ---------------------------------------------------------------------------------------------
// The tree dump

std::string print_indent;

void print_indent_more() {
    print_indent += "   ";
}

void print_indent_less() {
    // Takes off the three spaces that print_indent_more added, and stops at an empty string if the
    // calls do not balance. Both functions work on one global string shared by all dumps.
    print_indent.erase(0, std::min<std::size_t>(3, print_indent.size()));
}

void print_node(std::ostream& out, const tnode* node) {
    if (node)
        node->print_tree(out);
    else
        out << print_indent << "nil\n";
}

std::string print_type_name(const tdef* def) {
    if (!def) return "<nil>";
    return "\"" + const_cast<tdef*>(def)->type_name() + "\"";
}

std::string print_address(const void* p) {
    char text[16];
    // Shows only the low 32 bits, so the address 0x7FFF12345678 prints as $12345678. Two objects
    // can share a text on a 64-bit host, which makes this fit for dumps but not for identifying
    // objects.
    std::snprintf(text, sizeof text, "$%08X",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 0xFFFFFFFFu));
    return text;
}

void append_tree_log(const tnode* node) {
    // Opened in the working directory for appending at each call, so dumps pile up across runs. If
    // the file cannot be opened, the output is dropped without a message.
    std::ofstream out("tree.log", std::ios::app);
    print_node(out, node);
}

} // namespace kqc
