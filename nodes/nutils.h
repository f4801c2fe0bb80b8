// Tree utilities the node classes share: walks with callbacks, re-positioning, kind checks,
// repeated simplification, the complexity count, procedure-variable calls and loads, loads of the
// hidden self, result, vmt and high symbols, the code of a failed constructor, and the
// initialisation and finalisation of managed values.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "infra/globtype.h"
#include "nodes/node.h"

namespace kqc {

class tsym;
class tblocknode;

/// What a walk callback answers.
enum foreachnoderesult : uint8_t {
    fen_false,           ///< go on into the children
    fen_norecurse_false, ///< skip the children
    fen_true,            ///< the answer is true; go on into the children
    fen_norecurse_true,  ///< the answer is true; skip the children
};
constexpr unsigned foreachnoderesult_count = 4;
static_assert(fen_norecurse_true + 1 == foreachnoderesult_count);

/// When the ordered walk calls its callback.
enum tforeachprocmethod : uint8_t {
    pm_preprocess,  ///< the children are walked before the node's callback
    pm_postprocess, ///< the callback runs on the node before its children
};
constexpr unsigned tforeachprocmethod_count = 2;
static_assert(pm_postprocess + 1 == tforeachprocmethod_count);

/// A walk callback bound to its object; it may replace the node through the reference.
using foreachnodemethod = std::function<foreachnoderesult(tnode*& node, void* arg)>;
/// A plain walk callback.
using staticforeachnodefunction = foreachnoderesult (*)(tnode*& node, void* arg);

/// Calls `f` on `n` and then walks its subtrees (the call's init block, method pointer and done
/// block; the third and fourth subtrees of if, while and for nodes; the case branches and the
/// else block; the raise frame; an `as` node's helper call alone; then `left` and `right`). True
/// when any callback answered fen_true or fen_norecurse_true. Nil subtrees are skipped.
bool foreach_node(tnode*& n, const foreachnodemethod& f, void* arg);
/// The same walk with a plain callback, which runs after the subtrees with `pm_preprocess` (an
/// answer that forbids recursion then only counts for the answer) and before them with
/// `pm_postprocess`.
bool foreach_node_static_ordered(tforeachprocmethod order, tnode*& n, staticforeachnodefunction f,
                                 void* arg);
/// The ordered walk with `pm_postprocess`.
bool foreach_node_static(tnode*& n, staticforeachnodefunction f, void* arg);
/// True when every node of the tree has a kind in `kinds`; otherwise internal error 200610141.
bool check_tree_node_kinds(tnode*& n, const tnodetypeset& kinds);
/// Every node of the tree gets `pos` as its position.
void set_tree_file_position(tnode*& n, const tfileposinfo& pos);

/// Simplifies the tree children first until a walk changes nothing: a node whose `simplify`
/// answers a replacement is freed (its reused children detached by `simplify`), and the
/// replacement takes its place and is type-checked.
void simplify_tree(tnode*& n);

/// How costly the tree is to evaluate, 0..255; 255 means too complex (calls, comparisons,
/// string, real and set constants, ...).
uint8_t node_complexity(tnode* p);

/// A value of a procedure-variable type (with `tp_procvar_only`: only in the mode with
/// `m_tp_procvar`) that is, below field, dereference, conversion and index nodes, a load, a call
/// or a temp: replaced by a type-checked call through it without arguments; true then.
bool procvar_to_call(tnode*& p, bool tp_procvar_only);
/// A call (internal error 200212251 otherwise) becomes the procedure value it calls: its
/// procedure-variable expression, or a load of its routine with its method pointer as frame
/// expression. The result is type-checked; the call is freed.
void call_to_procvar_load(tnode*& p);

/// The hidden "high" parameter of `sym` in its own table, or nil.
tsym* find_high_param_symbol(tsym* sym);
/// A type-checked load of that parameter; message 3203 and nil when it is missing.
tnode* load_high_node(tsym* sym);
/// Type-checked loads of the hidden symbols found along the table stack: self (`nf_is_self`),
/// self as a pointer (`nf_load_self_pointer`), the function result and the vmt. When the name is
/// not found, message 3203 and an error node.
tnode* load_self_node();
tnode* load_self_pointer_node();
tnode* load_result_node();
tnode* load_vmt_node();

/// A parameter list of `values` in source order (the chain holds them reversed: the head is the
/// last).
tnode* params_in_source_order(std::initializer_list<tnode*> values);
/// The block a constructor runs when construction fails: the instance is freed (a class through
/// its FreeInstance, internal error 200305108 when that is no routine; an old-style object
/// through "zvk_help_fail", internal error 200305132 for anything else), self becomes nil and
/// the routine exits.
tblocknode* constructor_failure_code();
/// The address of the initialisation RTTI of `def`.
tnode* init_rtti_address(tdef* def);
/// Detaches the left operand of `n` and answers it.
inline tnode* take_left(tunarynode& n) {
    tnode* operand = n.left;
    n.left = nullptr;
    return operand;
}
/// The code that initialises the managed value `value`: an ansistring, widestring, COM
/// interface or dynamic array gets nil, anything else goes through "zvk_initialize".
tnode* initialize_node(tnode* value);
/// The code that finalises `value`: the reference of an ansistring or widestring is released
/// and the value set to nil, anything else goes through "zvk_finalize".
tnode* finalize_node(tnode* value);

} // namespace kqc
