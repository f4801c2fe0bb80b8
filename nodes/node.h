// The node tree's ground: the root class `tnode` with its unary, binary and ternary bases, the
// node flags, the class descriptors and the node-class variables every node is created through,
// node trees stored in KQU files, and the textual tree dump. The variables and the kinds they
// serve are the rows of nodes/data/nodes.def.
#pragma once

#include <atomic>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "codegen/cgbase.h"
#include "infra/cclasses.h"
#include "infra/enumset.h"
#include "infra/globtype.h"
#include "infra/pool.h"
#include "infra/verbose.h"
#include "nodes/nodetype.h"
#include "symbols/symtype.h"

namespace kqc {

class tdef;
class tnode;

// ---------------------------------------------------------------------------------------------
// Node flags

/// Marks on a node; the set is stored as a 32-bit word (bit n = value n) in node streams.
enum tnodeflag : uint8_t {
    nf_swapable,           ///< the operands of a binary operator may be exchanged
    nf_swaped,             ///< toggled by each `swap_left_right`
    nf_error,              ///< an error was reported here or below; the passes skip the node
    nf_pass1_done,         ///< the first pass has run on the node
    nf_write,              ///< the node designates a location that is written
    nf_isproperty,
    nf_typedaddr,
    nf_no_checkpointer,
    nf_memindex,
    nf_memseg,
    nf_callunique,
    nf_absolute,
    nf_is_self,            ///< load of the hidden self parameter
    nf_load_self_pointer,  ///< load of self as a pointer
    nf_inherited,
    nf_isinternal_ignoreconst,
    nf_is_currency,
    nf_has_pointerdiv,
    nf_short_bool,
    nf_assign_done_in_right,
    nf_forcevaria,
    nf_novariaallowed,
    nf_explicit,
    nf_internal,           ///< made by the compiler (an internal address-of, conversion, ...)
    nf_load_procvar,
    nf_inlineconst,
    nf_get_asm_position,   ///< an assembler node that only marks the current code position
    nf_block_with_exit,
};
constexpr unsigned tnodeflag_count = 28;
static_assert(nf_block_with_exit == 27 && nf_block_with_exit + 1 == tnodeflag_count);
using tnodeflags = tset<tnodeflag, tnodeflag_count>;

/// A set of node kinds.
using tnodetypeset = tset<tnodetype, tnodetype_count>;

// ---------------------------------------------------------------------------------------------
// Node classes and the node-class variables

/// A node class: makes instances of one C++ class. Each instance remembers the class it was made
/// through, so copies and loaded nodes are made of the same class.
struct tnodeclass {
    /// A new instance whose fields all hold their zero values (`tnode::create_for_copy`).
    tnode* (*instance)();
};

template <class C> tnode* new_node_instance();

/// The class of the node class C (a `tnode` descendant with a default constructor).
template <class C> inline constexpr tnodeclass node_class_of{&new_node_instance<C>};

// One variable per node class, named after the kind it serves. A later unit replaces the class an
// earlier one stored; every node is created through the variable, never by naming a class.
#define NODE_CLASS(slot, front_end) extern const tnodeclass* slot;
#define NODE(kind, name, slot)
#define NODE_WITHOUT_CLASS(kind, name)
#include "nodes/data/nodes.def"

/// The variable whose class serves each node kind; nil for the kinds without a class
/// (`emptynode` stands for a nil node, data constants are never stored).
extern const std::array<const tnodeclass* const*, tnodetype_count> node_class_slots;

/// A node-class variable as a row of the variable list.
struct tnodeclassslot {
    const tnodeclass** slot;
    std::string_view name;
    /// A front-end node unit fills it; false for those only the code generator fills.
    bool filled_by_front_end;
};

constexpr unsigned node_class_slot_count = 0
#define NODE_CLASS(slot, front_end) +1
#define NODE(kind, name, slot)
#define NODE_WITHOUT_CLASS(kind, name)
#include "nodes/data/nodes.def"
    ;
static_assert(node_class_slot_count == 58);

/// Every node-class variable, in the order of the variable list.
extern const std::array<tnodeclassslot, node_class_slot_count> node_class_slot_list;

/// Internal error raised when start-up left a node-class variable empty, or a node is created
/// through an empty variable.
constexpr int32_t ie_node_class_missing = 202612211;
/// Internal error raised when a node-class variable holds a class that is not the one its
/// creator asks for or a descendant of it.
constexpr int32_t ie_node_class_unrelated = 202612212;

/// Returns when every node-class variable that the front end fills holds a class. Otherwise it
/// shows which one is empty (the first kind in kind order whose variable is empty, else the
/// first empty variable that no kind is read through) and raises internal error
/// `ie_node_class_missing`.
void check_node_class_slots();

/// A new zero instance of the class `cls`, which must be T or a descendant of T. An empty
/// variable is internal error `ie_node_class_missing`, an unrelated class
/// `ie_node_class_unrelated`.
template <class T> T* new_node_of(const tnodeclass* cls);

// ---------------------------------------------------------------------------------------------
// The root class

/// One node of an expression or statement tree. A node owns its children (and whatever further
/// subtrees a subclass owns): destroying it destroys them, never its `parent`. Types and symbols
/// are not owned.
///
/// Nodes are made in two steps: an instance of the class the node-class variable holds, then the
/// `create` routine of the front-end class fills it. The fixed-arity bases fill theirs with
/// `init`.
class tnode : public TObject {
  public:
    /// All fields zero (`stream_index` 0, no type, no flags): the state `create_for_copy` gives.
    tnode() = default;
    ~tnode() override = default;
    tnode(const tnode&) = delete;
    tnode& operator=(const tnode&) = delete;

    // Made and freed by the million, routine after routine.
    KQC_POOLED_CLASS

    // The virtual operations, in their fixed order.

    /// Fills this fresh instance with the stored part of a node of kind `kind` (after the frame
    /// head): the common part, then in subclasses the children and the class data.
    virtual void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file);
    /// Writes the common part; subclasses add their children, then their class data.
    virtual void write_to_unit_file(Tcompilerkqufile& file);
    /// Builds `resultdef_deref`; the fixed-arity classes then each present child.
    virtual void build_deref();
    /// `resultdef` := the resolved deref; then each present child.
    virtual void resolve_deref();
    /// After a whole tree is loaded: resolves references to other nodes of the same stream by
    /// stream index. Nothing here; each present child in the fixed-arity classes.
    virtual void resolve_node_refs();
    /// Prepares the node for code generation: expected location and register needs. A
    /// replacement node or nil. Abstract here.
    virtual tnode* first_pass();
    /// Decides the result type. A replacement node or nil. Abstract here.
    virtual tnode* type_check();
    /// Constant folding: a replacement node or nil; nil here.
    virtual tnode* simplify();
    /// Records that the node is assigned to; nothing here.
    virtual void mark_written();
    /// Only the code generator's classes generate code; abstract here.
    virtual void generate_code();
    /// Compares the class-specific data of two nodes of the same class; true here.
    virtual bool compare_data(const tnode* other) const;
    /// A deep copy: an instance of the same class with the common fields copied (`blocktype`
    /// and `stream_index` stay 0); subclasses copy their own data and children.
    virtual tnode* copy_node() const;
    /// Kind, type, position, location and register counts on one line (no line end).
    virtual void print_info(std::ostream& out) const;
    /// The class data and children, one step indented; nothing here.
    virtual void print_data(std::ostream& out) const;
    /// "(" with the info line, the data one step deeper, ")".
    virtual void print_tree(std::ostream& out) const;
    /// Sets `parent` of each present child to this node, recursively; nothing here.
    virtual void set_parent_links();
    /// Is `node` this class's own newest child? False here.
    virtual bool is_child_node(const tnode* node) const;

    /// The deep copy of a tree: `copy_node` on the root; gotos of the copy jump to the copies of
    /// the labels the copy holds, and every label of the source loses its copy link, so a later
    /// copy makes fresh label copies. Nil for nil.
    static tnode* copy_tree(tnode* node);

    /// An instance of the same class with all fields zero; used only by `copy_node`.
    tnode* create_for_copy() const;
    void toggle_flag(tnodeflag flag);

    tnodetype nodetype = emptynode;
    /// The parser's `block_type` when the node was made.
    tblock_type blocktype = bt_none;
    /// The kind of location code generation produces for the value, set by the first pass.
    TCGLoc expectloc = LOC_INVALID;
    /// Filled by code generation.
    tlocation location{};
    /// The enclosing node; set only by `set_parent_links`.
    tnode* parent = nullptr;
    tnodeflags flags;
    /// The node's number in a node stream; -1 for a node made by `create`.
    int32_t stream_index = 0;
    /// Integer and floating-point registers the subtree needs (first pass).
    int32_t registers_int = 0;
    int32_t registers_fpu = 0;
    /// The type of the value; nil until the type check. Statements get `predef_void`.
    tdef* resultdef = nullptr;
    tderef resultdef_deref;
    /// The position every message about the node reports.
    tfileposinfo fileinfo;
    /// The local switches in force where the node was made.
    tlocalswitches localswitches;
    /// The class the instance was made through.
    const tnodeclass* nodeclass = nullptr;

  protected:
    /// Fills a fresh instance from the current parser state: `blocktype` := `block_type`,
    /// `fileinfo` := `current_filepos`, the local switches of `current_settings`, no type, no
    /// flags, `stream_index` -1.
    void init(tnodetype kind);
};

/// A node with one child.
class tunarynode : public tnode {
  public:
    ~tunarynode() override;

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    void resolve_node_refs() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;
    void print_data(std::ostream& out) const override;
    void set_parent_links() override;
    bool is_child_node(const tnode* node) const override;

    /// Owned; may be nil.
    tnode* left = nullptr;

  protected:
    void init(tnodetype kind, tnode* left_node);
};

/// A node with two children.
class tbinarynode : public tunarynode {
  public:
    ~tbinarynode() override;

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    void resolve_node_refs() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;
    void print_data(std::ostream& out) const override;
    void set_parent_links() override;
    bool is_child_node(const tnode* node) const override;

    /// Exchanges `left` and `right` and toggles `nf_swaped`.
    void swap_left_right();

    /// Owned; may be nil.
    tnode* right = nullptr;

  protected:
    void init(tnodetype kind, tnode* left_node, tnode* right_node);
};

/// A node with three children.
class ttertiarynode : public tbinarynode {
  public:
    ~ttertiarynode() override;

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    void resolve_node_refs() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;
    void print_data(std::ostream& out) const override;
    void set_parent_links() override;
    bool is_child_node(const tnode* node) const override;

    /// Owned; may be nil.
    tnode* third = nullptr;

  protected:
    void init(tnodetype kind, tnode* left_node, tnode* right_node, tnode* third_node);
};

/// The base of binary operators whose operands commute.
class tbinopnode : public tbinarynode {
  public:
    /// The binary comparison; with `nf_swapable` a node also equals its mirror (left equal to
    /// the other's right and right to the other's left).
    bool compare_data(const tnode* other) const override;

  protected:
    void init(tnodetype kind, tnode* left_node, tnode* right_node);
};

// ---------------------------------------------------------------------------------------------
// Helpers on nodes

/// True when both are nil; false when one is; otherwise the same class and kind, the same
/// `nf_error` (the only flag compared) and equal class data.
bool nodes_equal(const tnode* a, const tnode* b);
/// Both register counts := those of `left`.
void copy_left_register_needs(tunarynode* node);
/// Nothing without `left`; otherwise each register count := the larger of left's and right's,
/// or left's when there is no `right`.
void max_child_registers(tbinarynode* node);

/// ordconstn, realconstn, stringconstn, niln, setconstn or guidconstn (not pointerconstn).
bool is_constant_node(const tnode* node);
/// An ordinal constant of an integer (char, widechar, boolean, enumeration) type.
bool is_integer_constant_node(const tnode* node);
bool is_char_constant_node(const tnode* node);
bool is_widechar_constant_node(const tnode* node);
bool is_bool_constant_node(const tnode* node);
bool is_enum_constant_node(const tnode* node);
bool is_real_constant_node(const tnode* node);

// ---------------------------------------------------------------------------------------------
// Node trees in unit files
//
// A node is a frame: the marker 255, the kind (0 = nil, which ends the frame), the stream index,
// the common part (the node's own block type, position, local switches, result-type deref,
// flags), the children's frames, then the class data. Stream indexes count the nodes in writing
// order, parents before children, from 0.

/// The frame marker.
constexpr uint8_t node_frame_marker = 255;
/// Deepest nesting of frames a stored tree may have: deeper input is treated as corrupt, so a
/// hostile file cannot exhaust the stack of the recursive reader.
constexpr int32_t max_node_stream_depth = 4096;

/// Writes `root` (nil allowed) as the node-tree entry, numbering its nodes from 0.
void node_tree_write(Tcompilerkqufile& file, tnode* root);
/// Reads the node-tree entry that must come next (fatal 10014 otherwise), then resolves the
/// references between its nodes. Every count, kind and index is checked: a malformed frame is
/// fatal 10014 or the internal error of its kind, never a wild read.
tnode* node_tree_load(Tcompilerkqufile& file);
/// The frame of `node` (nil: the bytes 255, 0). Internal error 200311071 for a node made by
/// `create` and never copied (stream index -1).
void write_node(Tcompilerkqufile& file, tnode* node);
/// The next frame: internal errors 200208151 (no marker), 200208152 (kind above 74), 200208153
/// (kind without class), 200311072 (negative index); nil for kind 0.
tnode* load_node(Tcompilerkqufile& file);
/// The node read under `index` in the tree being read: internal error 200311072 for a negative
/// index, 200311073 for one beyond the nodes read.
tnode* node_by_stream_index(int32_t index);

/// For readers whose class relies on a child's kind: `child` must be nil or of `kind`, else the
/// stored tree is damaged (fatal 10014). A damaged tree may put any node anywhere.
void check_stored_kind(const tnode* child, tnodetype kind);

/// Installs the stored-body operations of routine definitions (`inline_body_hooks`).
void install_inline_body_hooks();

// ---------------------------------------------------------------------------------------------
// The tree dump

/// The indentation of the dump.
extern std::string print_indent;
/// Three more spaces.
void print_indent_more();
/// Three spaces fewer.
void print_indent_less();
/// The indentation and "nil" for nil, else `print_tree`.
void print_node(std::ostream& out, const tnode* node);
/// The text of the type for the dump: its name in double quotes, or <nil>.
std::string print_type_name(const tdef* def);
/// A descriptor's address as "$" and 8 hexadecimal digits.
std::string print_address(const void* p);
/// Appends the dump of `node` to "tree.log" (-vp).
void append_tree_log(const tnode* node);

// ---------------------------------------------------------------------------------------------
// Template definitions

template <class C> tnode* new_node_instance() {
    C* node = new C();
    node->nodeclass = &node_class_of<C>;
    return node;
}

template <class T> T* new_node_of(const tnodeclass* cls) {
    if (!cls) raise_internal_error(ie_node_class_missing);
    tnode* node = cls->instance();
    // An instance function always makes the same class: its relation to T is checked once.
    static std::atomic<tnode* (*)()> checked{nullptr};
    if (cls->instance == checked.load(std::memory_order_relaxed)) return static_cast<T*>(node);
    T* typed = dynamic_cast<T*>(node);
    if (!typed) {
        delete node;
        raise_internal_error(ie_node_class_unrelated);
    }
    checked.store(cls->instance, std::memory_order_relaxed);
    return typed;
}

} // namespace kqc
