// Calls: the call node with its chain of parameter nodes, calls of run-time helper routines by
// name, the parameter-list helpers, and the call type check (argument checks, the choice among
// overloads, default values, intrinsics, the result type, the object a method is called on,
// hidden arguments and argument conversion).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codegen/parabase.h"
#include "infra/cclasses.h"
#include "infra/enumset.h"
#include "nodes/node.h"

namespace kqc {

class tabstractprocdef;
class tobjectdef;
class tparavarsym;
class tprocsym;
class TSymtable;
class TStringList;

/// Marks of one actual parameter, stored as a 32-bit set.
enum tcallparaflag : uint8_t {
    cpf_is_colon_para, ///< a width or precision argument of a write-like built-in
    cpf_varargs_para,  ///< a variable argument of a C-style varargs call
};
constexpr unsigned tcallparaflag_count = 2;
static_assert(cpf_varargs_para + 1 == tcallparaflag_count);
using tcallparaflags = tset<tcallparaflag, tcallparaflag_count>;

/// One actual parameter: `left` the value (never nil), `right` the next parameter node, `third`
/// the name of a named dispatch argument (a string constant) or nil. A call's chain is in reverse
/// source order: its head is the last argument written.
class tcallparanode : public ttertiarynode {
  public:
    /// The value takes the new node's position. Internal error 200305091 for a nil value.
    static tcallparanode* create(tnode* value, tnode* next);

    /// Stored: `para_flags`; `formal_param` comes back with the call's `resolve_deref`. The next
    /// node must be a parameter node (fatal 10014 otherwise).
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    /// The inherited comparison and equal flags.
    bool compare_data(const tnode* other) const override;
    /// The inherited copy, the flags and the formal parameter.
    tnode* copy_node() const override;
    /// The whole list.
    void print_tree(std::ostream& out) const override;
    /// Implemented by the code generator's class.
    virtual void generate_parameter();

    /// The next parameter node, or nil.
    tcallparanode* next() const { return static_cast<tcallparanode*>(right); }

    tcallparaflags para_flags;
    /// The formal parameter this node is bound to; nil until the type check binds it.
    tparavarsym* formal_param = nullptr;
};

/// Internal error raised when a call through a procedure variable calls a value of another type.
constexpr int32_t ie_call_through_no_procvar = 202612231;

/// Marks of a call, stored as a 32-bit set.
enum tcallnodeflag : uint8_t {
    cnf_typedefset,        ///< `forced_result_type` holds
    cnf_return_value_used,
    cnf_inherited,         ///< an `inherited` call
    cnf_anon_inherited,    ///< `inherited` without a name
    cnf_new_call,          ///< a constructor inside New
    cnf_dispose_call,      ///< a destructor inside Dispose
    cnf_member_call,       ///< a method called inside its own class without an object
    cnf_uses_varargs,
};
constexpr unsigned tcallnodeflag_count = 8;
static_assert(cnf_uses_varargs + 1 == tcallnodeflag_count);
using tcallnodeflags = tset<tcallnodeflag, tcallnodeflag_count>;

/// One call: `left` the parameter list (head `tcallparanode`, may be nil), `right` the
/// procedure-variable expression of a call through a procedure variable, else nil.
class tcallnode : public tbinarynode {
  public:
    /// `call_flags` := `flags` + `cnf_return_value_used`; no routine chosen, `argument_count` -1.
    static tcallnode* create(tnode* params, tprocsym* sym, TSymtable* st, tnode* methodpointer,
                             tcallnodeflags flags);
    /// A call through the procedure-variable expression `procvar`.
    static tcallnode* create_procvar(tnode* params, tnode* procvar);
    /// A call of the run-time helper `name` of the system unit (upper-cased again while the
    /// system unit itself is compiled); fatal message 6046 when there is no such routine.
    static tcallnode* create_compilerproc(const std::string& name, tnode* params);
    /// The same with its result type forced to `result_type` (internal error 200108291 when the
    /// two types are returned differently).
    static tcallnode* create_compilerproc_typed(const std::string& name, tnode* params,
                                                tdef* result_type);
    /// The same with `result_node` receiving the result (internal error 200204247 unless the
    /// helper returns it through a hidden parameter).
    static tcallnode* create_compilerproc_temp(const std::string& name, tnode* params,
                                               tnode* result_node);
    /// Frees the four extra trees and the varargs symbols.
    ~tcallnode() override;

    /// Stored after the common part: the tree `methodpointerinit`, the parameter list and the
    /// procedure-variable expression, the deref of `routine_symbol`, that of `routine_def`,
    /// `call_flags`, then the trees `methodpointer`, `methodpointerdone`, `result_node`. (The
    /// init block precedes the arguments, whose temps it creates.) A list that is no parameter
    /// chain, or init and done code that is no block, is fatal 10014.
    void create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) override;
    void write_to_unit_file(Tcompilerkqufile& file) override;
    /// Also both derefs and the four extra trees.
    void build_deref() override;
    /// Also the table (the symbol's owner), the four extra trees, and the parameters bound again
    /// to the formal parameters (internal errors 200311077 and 200311078 when the counts differ).
    /// A stored call always has its routine chosen, and a named one its symbol: fatal 10014
    /// otherwise.
    void resolve_deref() override;
    /// Also the four extra trees.
    void resolve_node_refs() override;
    /// Expands the call inline, or prepares it: parameter locations, the arguments' first
    /// passes and their order, the calling routine's flags, the expected location.
    tnode* first_pass() override;
    /// Binds the call: the arguments checked, the routine chosen among the overloads, default
    /// values appended, built-in routines turned into intrinsics, the result type, the checks of
    /// the object a method is called on, hidden arguments and argument conversions. Restores
    /// `current_call_node` on every exit.
    tnode* type_check() override;
    /// The base comparison, the same symbol and routine, equal method pointers and equal forced
    /// result types (or none on both sides).
    bool compare_data(const tnode* other) const override;
    /// The init block is copied before the arguments and the done block after them, so the
    /// temps they share are copied together; new varargs symbols for the copy.
    tnode* copy_node() const override;
    void print_data(std::ostream& out) const override;

    /// Frees an existing `result_node` and stores `node`; the argument of the hidden
    /// function-result parameter gets a copy of it (internal error 200306087 when there is none
    /// and the routine is not inline).
    void set_result_node(tnode* node);
    /// Detaches the method-pointer code (with its init and done blocks when present).
    tnode* take_methodpointer_code();

    /// The parameter list head, or nil.
    tcallparanode* params() const { return static_cast<tcallparanode*>(left); }

    /// Replacement nodes while the call is expanded inline; owning; nil otherwise.
    std::unique_ptr<TFPObjectList> inline_replacements;
    /// Parameter nodes; -1 until the type check counts them.
    int16_t argument_count = -1;
    /// Receives the function result; owned; may be nil.
    tnode* result_node = nullptr;
    /// Parameter bytes; set by the first pass.
    int32_t pushed_size = 0;
    /// The called name; nil for a procedure-variable call.
    tprocsym* routine_symbol = nullptr;
    tderef routine_symbol_deref;
    /// Where the name was found; the chosen routine's owner when the caller gave none.
    TSymtable* routine_symtable = nullptr;
    /// The chosen routine or procedure type; nil until overload resolution.
    tabstractprocdef* routine_def = nullptr;
    tderef routine_def_deref;
    /// Statement blocks run before and after the call; owned; may be nil.
    tnode* methodpointerinit = nullptr;
    tnode* methodpointerdone = nullptr;
    /// The object, class or self the method is called on; owned; may be nil.
    tnode* methodpointer = nullptr;
    /// Of `tparavarsym`, one per variable argument of a C-style varargs call, by parameter
    /// number; owning; nil otherwise.
    std::unique_ptr<tvarargsparalist> varargs_symbols;
    /// Valid with `cnf_typedefset`.
    tdef* forced_result_type = nullptr;
    tcallnodeflags call_flags;
    /// Only while a constructor call is checked for abstract methods.
    std::unique_ptr<TStringList> abstract_method_names;
};

/// A list item holding one object type (the abstract-method check).
class tobjectinfoitem : public TLinkedListItem {
  public:
    explicit tobjectinfoitem(tobjectdef* def) : objinfo(def) {}

    tobjectdef* objinfo;
};

/// The call whose arguments are being checked.
extern tcallnode* current_call_node;
/// Raised around argument checks and conversion.
extern int32_t para_check_depth;
/// True while an argument list is parsed or checked: an array constructor stays one there.
extern bool allow_array_constructor;

/// The `index`-th formal parameter of `pd` (hidden ones included, in declaration order).
tparavarsym* formal_parameter_at(const tabstractprocdef* pd, int32_t index);
/// The number of formal parameters of `pd`, hidden ones included.
int32_t formal_parameter_count(const tabstractprocdef* pd);

/// Reverses the parameter chain in place; the new head.
tcallparanode* reverse_parameters(tcallparanode* list);
/// Parameter nodes whose formal parameter is nil or visible.
int32_t count_visible_parameters(tcallnode* call);
/// Type-checks the values of the list in source order (the rest first), each with
/// `allow_array_constructor` set; a node's type is its value's, or `error_def` after an error.
void typecheck_parameters(tcallparanode* list);
/// `typecheck_parameters` when the head has no type yet, then `firstpass_parameter_list`.
void firstpass_parameters(tcallparanode* list);
/// The rest of the list first; each node takes its successor's register needs, first-passes its
/// value and raises them to the value's.
void firstpass_parameter_list(tcallparanode* list);

/// Sets the call and parameter node classes.
void callnode_unit_init();

} // namespace kqc
