// The nodes that name storage and values: the load of a symbol (variable, parameter, routine,
// resource string, label), the assignment with its helper-call rewrites, the array constructor
// with its ranges, a type used in an expression, and the address of a type's RTTI.
#pragma once

#include <cstdint>

#include "nodes/node.h"
#include "symbols/symconst.h"

namespace kqc {

class tsym;
class TSymtable;
class tprocdef;

/// The assignment forms.
enum tassigntype : uint8_t { at_normal, at_plus, at_minus, at_star, at_slash };
constexpr unsigned tassigntype_count = 5;
static_assert(at_slash + 1 == tassigntype_count);

/// The load of `symbol`. What the fields hold by the symbol's kind:
///
/// | symbol                     | `left`                                          | `procdef`   |
/// |----------------------------|-------------------------------------------------|-------------|
/// | variable of this routine   | nil                                             | nil         |
/// | local of an enclosing one  | the parent-frame node (set by the type check)   | nil         |
/// | routine                    | the self expression of a method value, or nil   | the routine |
/// | resource string, label     | nil                                             | nil         |
class tloadnode : public tunarynode {
  public:
    /// Internal error 200108121 for a nil symbol.
    static tloadnode* create(tsym* sym, TSymtable* st);
    /// A routine used as a procedure value.
    static tloadnode* create_procvar(tsym* sym, tprocdef* pd, TSymtable* st);

    /// Stored: the symbol's deref, then the routine definition's; the table is the symbol's
    /// owner after loading.
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    /// Adds `nf_write`.
    void mark_written() override;
    /// `left`, symbol, routine definition and table.
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;
    /// "symbol = " and the name; for a routine also "procdef = " and its full name.
    void print_data(std::ostream& out) const override;

    /// `left` := `node`; internal error 200301042 for a type node.
    void set_parent_frame(tnode* node);
    /// The routine definition and the result type; message 4076 for a `po_local` routine.
    void set_procdef(tprocdef* pd);

    /// The routine of a routine load; nil otherwise.
    tprocdef* procdef = nullptr;
    tderef procdef_deref;
    tsym* symbol = nullptr;
    tderef symbol_deref;
    /// The table the symbol was found in.
    TSymtable* symtable = nullptr;

  private:
    void type_check_static_var();
    /// Also reaches a local of an enclosing routine through its frame.
    void type_check_local_var();
    void first_pass_var();
};

/// `left` := `right`.
class tassignmentnode : public tbinarynode {
  public:
    /// Marks the target written at once; kind `at_normal`.
    static tassignmentnode* create(tnode* target, tnode* value);

    /// Stored: the assignment kind (a byte).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    tnode* first_pass() override;
    tnode* type_check() override;
    /// Children and kind.
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;

    tassigntype assigntype = at_normal;

  private:
    /// The helper calls of managed targets; nil to keep the assignment.
    tnode* managed_assignment_call();
    /// The call whose result goes straight into the target; nil when the value is none such.
    tnode* result_destination_call();
    /// The helper call that copies a string into a short-string target; nil when none is due.
    tnode* shortstring_assignment_call();
};

/// One element of an array constructor in `left` (nil in an empty constructor), the rest of the
/// chain in `right`.
class tarrayconstructornode : public tbinarynode {
  public:
    static tarrayconstructornode* create(tnode* element, tnode* next);

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// A range element `left` .. `right` of an array constructor.
class tarrayconstructorrangenode : public tbinarynode {
  public:
    static tarrayconstructorrangenode* create(tnode* low, tnode* high);

    tnode* first_pass() override;
    tnode* type_check() override;
};

/// A type used in an expression; `allowed` says it may stand as a value here.
class ttypenode : public tnode {
  public:
    /// Not allowed.
    static ttypenode* create(tdef* def);

    /// Stored: the type's deref, then `allowed` (a byte).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    tnode* copy_node() const override;

    bool allowed = false;
    tdef* typedef_ = nullptr;
    tderef typedef_deref;
};

/// The address of a type's full or initialisation RTTI.
class trttinode : public tnode {
  public:
    static trttinode* create(tdef* def, trttitype rt);

    /// Stored: the type's deref, then the RTTI kind (a byte).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    void build_deref() override;
    void resolve_deref() override;
    tnode* first_pass() override;
    tnode* type_check() override;
    /// Type and kind.
    bool compare_data(const tnode* other) const override;
    tnode* copy_node() const override;

    trttitype rttitype = fullrtti;
    tdef* rttidef = nullptr;
    tderef rttidef_deref;
};

/// The assignment whose value is being first-passed, when that value is an addn (string
/// concatenation writes into the target); nil otherwise.
extern tassignmentnode* current_assignment_node;

/// A load of a parameter that travels by address: a parameter of a parameter table without a
/// local copy, not loaded as self pointer, passed by address for its kind, type and the
/// convention of the routine owning the table.
bool is_addr_param_load(tnode* p);
/// Sets `def` as the element type of the constructor's array type (a constructor, not a
/// variant one) and converts every element to it.
void arrayconstructor_set_element_type(tarrayconstructornode* p, tdef* def);
/// With `nf_forcevaria` or a variant array type, type-checks every element and converts each for
/// array-of-const use; otherwise only type-checks them.
void arrayconstructor_convert_varia_elements(tarrayconstructornode* p);

/// Sets the load, assignment, array-constructor, range, type and RTTI node classes.
void loadnode_unit_init();

} // namespace kqc
