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

/// Flags of a loop-shaped node, held in 32 bits (not stored in node streams).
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

    /// The binary part, then the third and fourth subtrees as frames.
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

    tnode* first_pass() override;
    tnode* type_check() override;

    /// Set by loop unrolling; not owned.
    tlabelnode* entrylabel = nullptr;
    int32_t loopvar_notid = 0;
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
    tnode* copy_node() const override;

    tlabelsym* labelsym = nullptr;
    /// Not owned.
    tlabelnode* labelnode = nullptr;
    int32_t exceptionblock = 0;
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
    /// Records itself as the copy made during the current tree copy.
    tnode* copy_node() const override;

    int32_t exceptionblock = 0;
    /// The copy of this label made during the current tree copy; nil otherwise.
    mutable tlabelnode* copy_link = nullptr;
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

    /// The class type and table are not stored: read back as nil.
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    /// Never equal.
    bool compare_data(const tnode* other) const override;
    /// Shares the exception table (one more reference) and the class type.
    tnode* copy_node() const override;

    /// The table of the exception variable; shared (reference counted).
    TSymtable* excepTSymtable = nullptr;
    tobjectdef* excepttype = nullptr;
};

/// Sets the flow-node classes (not those of break and continue).
void flownode_unit_init();

} // namespace kqc
