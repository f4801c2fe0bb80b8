// The basic nodes: statement lists and blocks, the empty statement, the error placeholder, inline
// assembler blocks and compiler temporaries (created, referenced and deleted by three nodes that
// share one temp descriptor), with the two statement-list helpers replacement code is built with.
#pragma once

#include <cstdint>
#include <memory>

#include "codegen/cgbase.h"
#include "codegen/tgobj.h"
#include "nodes/node.h"

namespace kqc {

class TAsmList;
class tai;
class tdef;

/// The empty statement.
class tnothingnode : public tnode {
  public:
    static tnothingnode* create();

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// Stands for an expression that could not be built; its type check reports the error state.
class terrornode : public tnode {
  public:
    static terrornode* create();

    tnode* first_pass() override;
    tnode* type_check() override;
    void mark_written() override;
};

/// One statement of a list: `left` the statement, `right` the next statement node (nil at the
/// end).
class tstatementnode : public tbinarynode {
  public:
    static tstatementnode* create(tnode* statement, tnode* next);
    /// Frees the chain of following statement nodes one at a time, so long lists do not recurse.
    ~tstatementnode() override;

    /// The binary part; `right` must be nil or a statement node (fatal 10014 otherwise).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;

    tnode* first_pass() override;
    tnode* type_check() override;
    /// The next statement node, or nil.
    tstatementnode* next() const { return static_cast<tstatementnode*>(right); }
    /// The whole chain: per statement node "(" with its info line, the statement one step
    /// deeper, an empty line and ")".
    void print_tree(std::ostream& out) const override;
};

/// A block: `left` the first statement node of a chain through `right` (statement nodes free
/// their chain one node at a time).
class tblocknode : public tunarynode {
  public:
    static tblocknode* create(tnode* statements);

    /// The unary part; `left` must be nil or a statement node (fatal 10014 otherwise).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// An inline assembler block, or (with `nf_get_asm_position`) a marker of the current code
/// position.
class tasmnode : public tnode {
  public:
    /// Takes over `list`.
    static tasmnode* create(TAsmList* list);
    /// No list, `nf_get_asm_position`.
    static tasmnode* create_position_marker();
    ~tasmnode() override;

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    /// Never equal.
    bool compare_data(const tnode* other) const override;
    /// A new list with copies of every item; the current item is shared.
    tnode* copy_node() const override;

    /// Owned; nil for a position marker.
    TAsmList* p_asm = nullptr;
    /// Set by code generation; nil until then.
    tai* currenttai = nullptr;
    /// Registers code generation reserves around the block (int) and the FPU registers it uses;
    /// neither stored nor copied.
    tregnumberset used_regs_int{};
    tregnumberset used_regs_fpu{};
};

class ttempcreatenode;

/// The descriptor one temp's create, reference and delete nodes share. Shared ownership: the
/// last node of the temp that goes frees it, whatever order a pass or a damaged stored tree
/// leaves them in.
struct ttempinfo {
    /// The descriptor of the copy made while a tree is being copied; nil otherwise.
    std::shared_ptr<ttempinfo> hookoncopy;
    tdef* temptypedef = nullptr;
    tderef temptypedef_deref;
    ttemptype temptype = tt_none;
    /// The create node that made it; not owned.
    ttempcreatenode* owner = nullptr;
    bool may_be_in_reg = false;
    /// Left to code generation; the node tree never sets it.
    bool valid = false;
    /// The copy protocol clears the hook at the next reference it copies.
    bool clear_hook_on_next_ref = false;
    /// Filled by code generation.
    tlocation location{};
};

/// Creates a temp of `size` bytes; its descriptor's `owner` is this node.
class ttempcreatenode : public tnode {
  public:
    /// A new descriptor of that type and temp kind; it may live in a register when `allow_reg`
    /// and the type can (an FPU register, or an integer one for at most 4 bytes), has an operand
    /// size, needs no initialisation table and, for a pointer, points to a type that needs none.
    static ttempcreatenode* create(tdef* def, int32_t size, ttemptype temptype, bool allow_reg);
    /// The descriptor forgets this node as its owner.
    ~ttempcreatenode() override;

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    /// Size, may-be-in-register and equal types.
    bool compare_data(const tnode* other) const override;
    /// A new descriptor (in memory: not in a register) that the source's descriptor hooks to, so
    /// the copied references and delete find it; internal error 200211262 when the source is
    /// already hooked.
    tnode* copy_node() const override;
    void print_data(std::ostream& out) const override;

    int32_t size = 0;
    std::shared_ptr<ttempinfo> tempinfo;
};

/// A use of a temp, `offset` bytes into it.
class ttemprefnode : public tnode {
  public:
    static ttemprefnode* create(ttempcreatenode* temp);
    static ttemprefnode* create_offset(ttempcreatenode* temp, int32_t offset);

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    /// The create node by its stream index: internal error 200311075 when it is no temp create.
    void resolve_node_refs() override;
    tnode* first_pass() override;
    /// The temp's type; internal error 200108233 when it has none.
    tnode* type_check() override;
    void mark_written() override;
    /// The same descriptor and offset.
    bool compare_data(const tnode* other) const override;
    /// The hooked descriptor when the source's has one (internal error 2005071901 without any).
    tnode* copy_node() const override;
    void print_data(std::ostream& out) const override;

    std::shared_ptr<ttempinfo> tempinfo;
    int32_t offset = 0;
    /// The create node's stream index; only while a tree is loaded.
    int32_t tempidx = 0;
};

/// The end of a temp; with `release_to_normal` a persistent temp becomes a normal one.
class ttempdeletenode : public tnode {
  public:
    static ttempdeletenode* create(ttempcreatenode* temp);
    /// Internal error 200204211 unless the temp is persistent.
    static ttempdeletenode* create_release_to_normal(ttempcreatenode* temp);

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    /// The create node by its stream index: internal error 200311075 when it is no temp create.
    void resolve_node_refs() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    /// The same descriptor.
    bool compare_data(const tnode* other) const override;
    /// The hooked descriptor (internal error 200108234 without one); the hook is then cleared,
    /// at once for a normal delete, at the next reference for a release to normal.
    tnode* copy_node() const override;
    void print_data(std::ostream& out) const override;

    std::shared_ptr<ttempinfo> tempinfo;
    bool release_to_normal = false;
    /// The create node's stream index; only while a tree is loaded.
    int32_t tempidx = 0;
};

/// A block whose only statement node holds a nothing node; `cursor` is that statement node.
tblocknode* new_statement_block(tstatementnode*& cursor);
/// Links a statement node holding `node` after `cursor`, which must be the last one (internal
/// error 200204201 otherwise), and makes it the cursor.
void append_statement(tstatementnode*& cursor, tnode* node);
/// The last statement node of the block's chain, nil when it has none.
tstatementnode* last_statement(tblocknode* block);

/// Sets the basic node classes.
void basicnode_unit_init();

} // namespace kqc
