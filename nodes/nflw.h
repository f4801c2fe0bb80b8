// The flow-control nodes: loops, conditionals, exits, break and continue, goto and labels, raise,
// and the exception-handling statements with their on-handlers. Loop-shaped nodes share
// `tloopnode`, which adds a third and a fourth subtree to the binary node.
#pragma once

#include <cstdint>

#include "infra/enumset.h"
#include "nodes/node.h"

namespace kqc {

class TSymtable;
class tlabelsym;
class tobjectdef;

/// Internal error raised when a for node's entry label is not part of its body while the tree
/// is written.
constexpr int32_t ie_entry_label_outside_body = 202612271;
/// Internal error raised when an exit with a value is checked outside a function.
constexpr int32_t ie_exit_value_without_result = 202612272;

/// Flags of a loop-shaped node, held in 32 bits (stored after the subtrees).
enum tloopflag : uint8_t {
    lnf_backward,
    lnf_varstate,
    lnf_testatbegin,
    lnf_checknegate,
    lnf_dont_mind_loopvar_on_exit,
};
constexpr unsigned tloopflag_count = 5;
static_assert(lnf_dont_mind_loopvar_on_exit + 1 == tloopflag_count);
using tloopflags = tset<tloopflag, tloopflag_count>;

/// The base of loop-shaped nodes. What the four subtrees hold:
///
/// | class              | left          | right         | third       | fourth |
/// |--------------------|---------------|---------------|-------------|--------|
/// | `twhilerepeatnode` | condition     | body          | -           | -      |
/// | `tifnode`          | condition     | then branch   | else branch | -      |
/// | `tfornode`         | loop variable | start value   | end value   | body   |
/// | `ttryexceptnode`   | try block     | handlers      | else block  | -      |
/// | `ttryfinallynode`  | try block     | finally block | extra block | -      |
class tloopnode : public tbinarynode {
  public:
    /// Frees the third and fourth subtrees, then the rest.
    ~tloopnode() override;

    /// The binary part, the third and fourth subtrees as frames, then the loop flags. A while,
    /// if or for node without its condition or loop variable, or a for node without a bound, is
    /// a damaged tree (fatal 10014).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    void resolve_node_refs() override;
    /// Also equal third and fourth subtrees and the same `lnf_backward`.
    bool compare_data(const tnode* other) const override;
    /// Also the third and fourth subtrees and the loop flags.
    tnode* copy_node() const override;
    /// All four subtrees.
    void print_data(std::ostream& out) const override;
    void set_parent_links() override;

    /// Owned; may be nil.
    tnode* third = nullptr;
    /// Owned; may be nil.
    tnode* fourth = nullptr;
    tloopflags loopflags;

  protected:
    /// The node takes the position of `left`.
    void init(tnodetype kind, tnode* left_node, tnode* right_node, tnode* third_node,
              tnode* fourth_node);
};

/// A while or repeat loop.
class twhilerepeatnode : public tloopnode {
  public:
    /// `lnf_testatbegin` for a while loop, `lnf_checknegate` when the condition is negated.
    static twhilerepeatnode* create(tnode* condition, tnode* body, bool test_at_begin,
                                    bool check_negated);

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// An if statement.
class tifnode : public tloopnode {
  public:
    static tifnode* create(tnode* condition, tnode* then_branch, tnode* else_branch);

    tnode* first_pass() override;
    tnode* type_check() override;
};

class tlabelnode;

/// A for loop.
class tfornode : public tloopnode {
  public:
    /// `lnf_backward` for downto; `lnf_testatbegin` always.
    static tfornode* create(tnode* loopvar, tnode* start, tnode* end, tnode* body, bool downto);

    /// The loop part, then the entry label's stream index (-1 for none); the label must be a
    /// node of the body (fatal 10014 otherwise).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    /// Internal error `ie_entry_label_outside_body` when the entry label is not in the body.
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void resolve_node_refs() override;
    /// The copy's entry label is the copy of this one's.
    tnode* copy_node() const override;
    tnode* first_pass() override;
    /// With `cs_opt_loopunroll` an unrolled loop may replace the node.
    tnode* type_check() override;

    /// Where the first round through an unrolled body starts; set by loop unrolling; a node of
    /// the body, not owned.
    tlabelnode* entrylabel = nullptr;
    int32_t loopvar_notid = 0;

  private:
    bool is_in_body(const tlabelnode* label) const;

    /// The entry label's stream index while the tree is loaded.
    int32_t entrylabel_index = -1;
};

/// Exit, with the result expression in `left` or nil.
class texitnode : public tunarynode {
  public:
    static texitnode* create(tnode* result);

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// Break; created only through the code generator's class.
class tbreaknode : public tnode {
  public:
    static tbreaknode* create();

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// Continue; created only through the code generator's class.
class tcontinuenode : public tnode {
  public:
    static tcontinuenode* create();

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// A jump to a label.
class tgotonode : public tnode {
  public:
    /// A generated jump without symbol; records `current_try_block`.
    static tgotonode* create(tlabelnode* target);
    /// A source goto: the label node the symbol has, or nil; records `current_try_block`.
    static tgotonode* create_from_symbol(tlabelsym* sym);

    /// Internal error 200506182: a goto is never stored.
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    /// Internal error 200506181.
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    /// Never equal.
    bool compare_data(const tnode* other) const override;
    /// Jumps to the target resolved from the symbol when needed (internal error 200610291
    /// without one); inside `tnode::copy_tree`, to the copy of a label the same copy made.
    tnode* copy_node() const override;

    tlabelsym* labelsym = nullptr;
    /// Not owned.
    tlabelnode* labelnode = nullptr;
    int32_t exceptionblock = 0;

  private:
    /// `labelnode`, else the label node of the symbol; internal error `missing` without one.
    tlabelnode* target_from_symbol(int32_t missing) const;
};

/// A label with the statement it labels in `left`.
class tlabelnode : public tunarynode {
  public:
    /// Records `current_try_block`.
    static tlabelnode* create(tnode* statement);

    /// The unary part, then the exception-block number (a byte).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    /// Never equal.
    bool compare_data(const tnode* other) const override;
    /// Records the copy in `copy_link`.
    tnode* copy_node() const override;

    int32_t exceptionblock = 0;
    /// The copy of this label made during the current tree copy; nil otherwise.
    mutable tlabelnode* copy_link = nullptr;
};

/// Brackets one `tnode::copy_tree`. `finish` points each goto copied meanwhile whose target label
/// was copied meanwhile at that label's copy; a goto whose label lies outside the copied tree
/// keeps its target. The end of the scope clears the copy links of every label copied. Scopes
/// nest; the outermost one does the work.
class tlabelcopyscope {
  public:
    tlabelcopyscope();
    ~tlabelcopyscope();
    tlabelcopyscope(const tlabelcopyscope&) = delete;
    tlabelcopyscope& operator=(const tlabelcopyscope&) = delete;

    void finish();
};

/// Raise: `left` the exception object, `right` the address, `third` the frame.
class traisenode : public ttertiarynode {
  public:
    static traisenode* create(tnode* object, tnode* address, tnode* frame);

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// try ... except.
class ttryexceptnode : public tloopnode {
  public:
    static ttryexceptnode* create(tnode* try_block, tnode* handlers, tnode* else_block);

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// try ... finally; the implicit form wraps a body whose managed locals need finalisation.
class ttryfinallynode : public tloopnode {
  public:
    static ttryfinallynode* create(tnode* try_block, tnode* finally_block);
    static ttryfinallynode* create_implicit(tnode* try_block, tnode* finally_block,
                                            tnode* extra_block);

    /// The loop part, then the implicit flag (a byte, 0 or 1).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    tnode* copy_node() const override;

    bool implicitframe = false;
};

/// An on-handler: `left` the next handler, `right` the handler statement.
class tonnode : public tbinarynode {
  public:
    /// No exception table and class; the parser sets them.
    static tonnode* create(tnode* next_handler, tnode* statement);
    ~tonnode() override;

    /// The binary part, then the deref of the class type; the table is not stored and comes
    /// back nil.
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    /// A class type that resolves to anything but an object type is fatal 10014.
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    /// Never equal.
    bool compare_data(const tnode* other) const override;
    /// Shares the exception table (one more reference) and the class type.
    tnode* copy_node() const override;

    /// The table of the exception variable; shared (reference counted).
    TSymtable* excepTSymtable = nullptr;
    tobjectdef* excepttype = nullptr;
    tderef excepttype_deref;
};

/// Sets the flow-node classes (not those of break and continue).
void flownode_unit_init();

} // namespace kqc
