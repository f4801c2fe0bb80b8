// The memory nodes that form designators: the VMT address of an object or class, the frame
// pointer of an enclosing routine, the address of a designator, a pointer dereference, a record
// or object field, an array, string or pointer index, and the body of a with statement.
#pragma once

#include "nodes/node.h"

namespace kqc {

class tprocdef;
class tprocvardef;
class tfieldvarsym;

/// The VMT address of the object or class `left` (may be a type node).
class tloadvmtaddrnode : public tunarynode {
  public:
    static tloadvmtaddrnode* create(tnode* expression);

    /// A stored node without its operand is damaged (fatal 10014).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
};

/// The frame pointer of the enclosing routine `parentpd`; `left` is always nil. Only the code
/// generator's class is ever installed.
class tloadparentfpnode : public tunarynode {
  public:
    /// Internal error 200309288 for nil, 200309284 for a routine nested deeper than the current
    /// one.
    static tloadparentfpnode* create(tprocdef* pd);

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;

    tprocdef* parentpd = nullptr;
    tderef parentpd_deref;
};

/// The address of the designator `left`.
class taddrnode : public tunarynode {
  public:
    static taddrnode* create(tnode* designator);
    /// With `nf_internal`.
    static taddrnode* create_internal(tnode* designator);

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    /// Passes the mark on to the operand.
    void mark_written() override;
    tnode* copy_node() const override;

    /// The procedure-variable type of a routine's address; nil otherwise.
    tprocvardef* getprocvardef = nullptr;
    tderef getprocvardef_deref;
};

/// The dereference of the pointer `left`.
class tderefnode : public tunarynode {
  public:
    static tderefnode* create(tnode* expression);

    /// A stored node without its operand is damaged (fatal 10014).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    void mark_written() override;
};

/// The field `vs` of the record, object or class `left`.
class tsubscriptnode : public tunarynode {
  public:
    static tsubscriptnode* create(tfieldvarsym* field, tnode* expression);

    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    void mark_written() override;
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;

    tfieldvarsym* vs = nullptr;
    tderef vs_deref;
};

/// `left` indexed by `right` (an index, or a range node for a slice).
class tvecnode : public tbinarynode {
  public:
    static tvecnode* create(tnode* expression, tnode* index);

    /// A stored node without both children is damaged (fatal 10014).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    void mark_written() override;
};

/// The body of a with statement in `left`.
class twithnode : public tunarynode {
  public:
    /// The node takes the body's position.
    static twithnode* create(tnode* body);

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// An address node without `nf_typedaddr` whose operand is larger than one byte.
bool is_big_address_node(tnode* p);

/// Sets the memory-node classes (not that of the parent frame pointer).
void memnode_unit_init();

} // namespace kqc
