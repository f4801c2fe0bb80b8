// Tree walks, simplification to a fixed point, the complexity count, procedure-variable calls
// and loads, hidden-symbol loads, the failed-constructor code, and the managed-value
// initialisation and finalisation code.
#include "nodes/nutils.h"

#include "codegen/procinfo.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

#include <array>
#include <typeinfo>

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Walks

namespace {

/// 2 when `n` is a binary node, 1 when it is only a unary one, 0 otherwise. Walks visit every
/// node, and a failed cross-cast walks the whole class hierarchy, so the answer is remembered per
/// dynamic class in a small direct-mapped table.
int operand_shape(const tnode* n) {
    // A nil `type` marks an entry not filled yet; it can't match, because the address of a
    // type_info is never nil.
    struct shape_entry {
        const std::type_info* type = nullptr;
        int shape = 0;
    };
    // One table per thread, so entries are read and overwritten without a lock.
    static thread_local std::array<shape_entry, 64> cache{};
    const std::type_info& type = typeid(*n);
    // The low four address bits say little about which class it is, so they are dropped first:
    // address 0x1230 gives 291, and 291 % 64 is entry 35. Two classes that fall on the same entry
    // overwrite one another, which costs a repeated cast but can't give a wrong answer, since the
    // type is compared before use.
    shape_entry& entry = cache[(reinterpret_cast<uintptr_t>(&type) >> 4) % cache.size()];
    if (entry.type != &type) {
        entry.type = &type;
        // The binary test has to come first: a binary node is a unary node too, so the other order
        // would answer 1 and the walks would lose `right`.
        entry.shape = dynamic_cast<const tbinarynode*>(n)  ? 2
                      : dynamic_cast<const tunarynode*>(n) ? 1
                                                           : 0;
    }
    return entry.shape;
}

/// Walks the subtrees of `n` with `walk`, in the fixed order; true when any walk answered true.
template <class Walk> bool walk_subtrees(tnode*& n, const Walk& walk) {
    bool result = false;
    // The child is walked before the old result is looked at. Written the other way round, `||`
    // would stop calling `walk` after the first true answer, and later siblings would be left
    // unvisited.
    auto visit = [&](tnode*& child) {
        if (child) result = walk(child) || result;
    };
    // These branches cover the subtrees a node has beyond its operands. Except for an `as` node
    // with a helper call, control then goes on to the switch below, which visits `left` and
    // `right`.
    if (n->nodetype == calln) {
        auto* call = static_cast<tcallnode*>(n);
        visit(call->methodpointerinit);
        visit(call->methodpointer);
        visit(call->methodpointerdone);
    } else if (n->nodetype == ifn || n->nodetype == whilerepeatn || n->nodetype == forn) {
        // The third subtree of the try nodes is not walked.
        auto* loop = static_cast<tloopnode*>(n);
        visit(loop->third);
        visit(loop->fourth);
    } else if (n->nodetype == casen) {
        auto* node = static_cast<tcasenode*>(n);
        // An entry of `blocks` may be nil and is passed over, so a gap in the list doesn't end the
        // loop.
        for (int32_t i = 0; i < node->blocks.count(); ++i)
            if (auto* block = static_cast<tcaseblock*>(node->blocks.get(i))) visit(block->statement);
        visit(node->elseblock);
    } else if (n->nodetype == raisen) {
        visit(static_cast<traisenode*>(n)->third);
    } else if (n->nodetype == asn) {
        // Once the helper call exists, it is all there is to walk.
        if (tnode*& call = static_cast<tasnode*>(n)->call) return walk(call);
    }
    // The shape decides which static cast is valid here; with shape 0 the node has no operands to
    // visit.
    switch (operand_shape(n)) {
    case 2:
        visit(static_cast<tbinarynode*>(n)->left);
        visit(static_cast<tbinarynode*>(n)->right);
        break;
    case 1: visit(static_cast<tunarynode*>(n)->left); break;
    default: break;
    }
    return result;
}

// Children are handed down as references to the parent's own pointer fields. A callback that
// assigns to its `node` therefore relinks the tree directly, and the parent needs no update.
bool walk_ordered(tforeachprocmethod order, tnode*& n, staticforeachnodefunction f, void* arg) {
    if (!n) return false;
    // The recursion goes as deep as the tree, so the stack is checked on entry to each level,
    // before more of it is used.
    check_stack_room();
    auto walk_children = [&](tnode*& node) {
        return walk_subtrees(node, [&](tnode*& child) { return walk_ordered(order, child, f, arg); });
    };
    bool result = false;
    if (order == pm_preprocess) {
        // By the time `f` runs, the children have already been replaced where needed, so it sees
        // their final form for this walk. Its answer is merged with theirs afterwards.
        result = walk_children(n);
        const foreachnoderesult answer = f(n, arg);
        return result || answer == fen_true || answer == fen_norecurse_true;
    }
    // `f` may have put another node into `n`, and it is the new node's children that are walked
    // next. A callback that sets `n` to nil must answer one of the norecurse values, because
    // walk_subtrees reads `n->nodetype` at once.
    switch (f(n, arg)) {
    case fen_norecurse_false: return false;
    case fen_norecurse_true: return true;
    case fen_true: result = true; break;
    case fen_false: break;
    }
    // The walk stands to the left of `||` so that it still runs when `f` has already answered
    // true.
    return walk_children(n) || result;
}

} // namespace

// Same order and same answers as walk_ordered with pm_postprocess, but the callback is a
// std::function and can carry captured state. A change to how answers are treated has to be made
// in both.
bool foreach_node(tnode*& n, const foreachnodemethod& f, void* arg) {
    if (!n) return false;
    check_stack_room();
    bool result = false;
    switch (f(n, arg)) {
    case fen_norecurse_false: return false;
    case fen_norecurse_true: return true;
    case fen_true: result = true; break;
    case fen_false: break;
    }
    return walk_subtrees(n, [&](tnode*& child) { return foreach_node(child, f, arg); }) ||
           result;
}

bool foreach_node_static_ordered(tforeachprocmethod order, tnode*& n, staticforeachnodefunction f,
                                 void* arg) {
    return walk_ordered(order, n, f, arg);
}

bool foreach_node_static(tnode*& n, staticforeachnodefunction f, void* arg) {
    return walk_ordered(pm_postprocess, n, f, arg);
}

bool check_tree_node_kinds(tnode*& n, const tnodetypeset& kinds) {
    // The lambda captures nothing, which is what lets it convert to a plain function pointer; the
    // set travels through `arg` instead. The const_cast below is needed for the `void*` and does
    // no harm, as the callback just reads the set.
    auto check = [](tnode*& node, void* arg) {
        if (!static_cast<const tnodetypeset*>(arg)->contains(node->nodetype))
            raise_internal_error(200610141);
        return fen_false;
    };
    foreach_node_static(n, check, const_cast<tnodetypeset*>(&kinds));
    return true;
}

void set_tree_file_position(tnode*& n, const tfileposinfo& pos) {
    auto set = [](tnode*& node, void* arg) {
        node->fileinfo = *static_cast<const tfileposinfo*>(arg);
        return fen_false;
    };
    foreach_node_static(n, set, const_cast<tfileposinfo*>(&pos));
}

// ---------------------------------------------------------------------------------------------
// Simplification

namespace {

// `simplify` must answer either nil or a different node. Answering the node itself would have it
// deleted here and then put back into the tree.
foreachnoderesult simplify_one(tnode*& node, void*) {
    tnode* replacement = node->simplify();
    if (!replacement) return fen_false;
    // The simplification detached the children it reused; the rest goes with the old node.
    delete node;
    // The replacement is stored through the reference before it is checked, so the parent no
    // longer points at the freed node, and a type check that swaps the node again still updates
    // the tree.
    node = replacement;
    run_type_check(node);
    // This answer makes simplify_tree go round once more.
    return fen_true;
}

} // namespace

void simplify_tree(tnode*& n) {
    // If additions of constants fold, (1+2)+3 is done in one walk: the child becomes 3, then the
    // root 6. The second walk changes nothing and ends the loop. Simplifications that undo one
    // another would keep it running for ever.
    while (foreach_node_static_ordered(pm_preprocess, n, simplify_one, nullptr)) {
    }
}

// ---------------------------------------------------------------------------------------------
// Complexity

namespace {

// The largest value the uint8_t result can hold; it serves both as the limit of the count and as
// the answer for kinds that aren't counted.
constexpr int32_t too_complex = 255;

// These conversions add nothing to the count, whereas the others add 1.
bool is_cheap_conversion(tconverttype kind) {
    return kind == tc_equal || kind == tc_int_2_int || kind == tc_bool_2_bool ||
           kind == tc_real_2_real || kind == tc_cord_2_pointer;
}

// `p` must be a loadn node, as the cast isn't checked. The symbol kind is tested before the second
// cast, so a load without a symbol or of another kind answers false.
bool is_thread_variable_load(const tnode* p) {
    const tsym* sym = static_cast<const tloadnode*>(p)->symbol;
    return sym && sym->typ == staticvarsym &&
           static_cast<const tstaticvarsym*>(sym)->varoptions.contains(vo_is_thread_var);
}

} // namespace

uint8_t node_complexity(tnode* p) {
    // Wider than the result so that a sum can pass the limit before it is tested: 200 + 100 is
    // seen as 300 and stops, where eight bits would wrap to 44.
    int32_t count = 0;
    // Each branch adds its cost, then either stops or goes on with one child.
    auto add = [&count](int32_t n) {
        count += n;
        return count >= too_complex;
    };
    // Left operands are counted by recursion and right ones by going round the loop, so a long
    // statement chain, linked through `right`, doesn't deepen the stack. For a + b * c with plain
    // variables: a and the addition give 2, b and the multiplication make it 4, and the load of c
    // ends it at 5.
    for (;;) {
        // Reached at the end of a statement chain or for an absent operand. The cast loses
        // nothing, because a count of 255 or more has already returned.
        if (!p) return static_cast<uint8_t>(count);
        switch (p->nodetype) {
        case addn:
        case muln:
        case subn:
        case divn:
        case symdifn:
        case modn:
        case assignn:
        case orn:
        case xorn:
        case andn:
            // The extra 1 is the operation itself. A left operand that answered 255 makes 256
            // here, so the marker carries up to the root.
            if (add(node_complexity(static_cast<tbinarynode*>(p)->left) + 1)) return too_complex;
            p = static_cast<tbinarynode*>(p)->right;
            break;
        // No cost of their own: an index node counts its base and index, a statement node its
        // statement and the rest of the chain.
        case vecn:
        case statementn:
            if (add(node_complexity(static_cast<tbinarynode*>(p)->left))) return too_complex;
            p = static_cast<tbinarynode*>(p)->right;
            break;
        case subscriptn:
        case blockn: p = static_cast<tunarynode*>(p)->left; break;
        case derefn:
            if (add(1)) return too_complex;
            p = static_cast<tunarynode*>(p)->left;
            break;
        case typeconvn:
            if (!is_cheap_conversion(static_cast<ttypeconvnode*>(p)->convtype) && add(1))
                return too_complex;
            p = static_cast<tunarynode*>(p)->left;
            break;
        case loadn:
            // A thread variable weighs as much as five ordinary loads.
            if (add(is_thread_variable_load(p) ? 5 : 1)) return too_complex;
            return static_cast<uint8_t>(count);
        case ordconstn:
        case pointerconstn:
        case tempcreaten:
        case tempdeleten: return static_cast<uint8_t>(count);
        case temprefn:
        case loadvmtaddrn:
        case loadparentfpn: return 1;
        // The switch has no default. A kind without a case would leave `p` unchanged and the loop
        // would never end, so a new node kind has to be given a branch here or above.
        case emptynode:
        case rangen:
        case ltn:
        case lten:
        case gtn:
        case gten:
        case equaln:
        case unequaln:
        case inn:
        case shrn:
        case shln:
        case slashn:
        case addrn:
        case calln:
        case callparan:
        case realconstn:
        case unaryminusn:
        case asmn:
        case stringconstn:
        case notn:
        case inlinen:
        case niln:
        case errorn:
        case typen:
        case setelementn:
        case setconstn:
        case ifn:
        case breakn:
        case continuen:
        case whilerepeatn:
        case forn:
        case exitn:
        case withn:
        case casen:
        case labeln:
        case goton:
        case tryexceptn:
        case raisen:
        case tryfinallyn:
        case onn:
        case isn:
        case asn:
        case caretn:
        case starstarn:
        case arrayconstructorn:
        case arrayconstructorrangen:
        case addoptn:
        case nothingn:
        case guidconstn:
        case rttin:
        case dataconstn: return too_complex;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Procedure variables

bool procvar_to_call(tnode*& p, bool tp_procvar_only) {
    // A node that hasn't been type-checked has no resultdef and is left alone.
    if (!p->resultdef || p->resultdef->typ != procvardef) return false;
    if (tp_procvar_only && !current_settings.mode_switches.contains(m_tp_procvar)) return false;
    // `inner` is used just to look for the base of the expression; `p` stays untouched on the
    // paths that answer false.
    tnode* inner = p;
    while (inner && (inner->nodetype == subscriptn || inner->nodetype == derefn ||
                     inner->nodetype == typeconvn || inner->nodetype == vecn))
        inner = static_cast<tunarynode*>(inner)->left;
    if (!inner ||
        (inner->nodetype != loadn && inner->nodetype != calln && inner->nodetype != temprefn))
        return false;
    // The whole expression becomes the call's procedure-variable operand, not merely `inner`, so
    // the field, index and dereference steps are still evaluated. The new call then takes its
    // place in the tree.
    p = tcallnode::create_procvar(nullptr, p);
    run_type_check(p);
    return true;
}

void call_to_procvar_load(tnode*& p) {
    if (p->nodetype != calln) raise_internal_error(200212251);
    auto* call = static_cast<tcallnode*>(p);
    tnode* result;
    // The expression is cut off from the call before it is reused; otherwise deleting `p` below
    // would free it along with the call.
    if (call->right) {
        result = call->right;
        call->right = nullptr;
    } else {
        auto* load = tloadnode::create_procvar(call->routine_symbol,
                                               dynamic_cast<tprocdef*>(call->routine_def),
                                               call->routine_symtable);
        // A type node as method pointer names a type and not an instance, so it can't serve as
        // frame expression. It stays attached and is freed with the call.
        if (call->methodpointer && call->methodpointer->nodetype != typen) {
            load->set_parent_frame(call->methodpointer);
            call->methodpointer = nullptr;
        }
        result = load;
    }
    run_type_check(result);
    // Whatever is still attached to the call, its arguments included, goes here; the parts kept
    // were detached above.
    delete p;
    p = result;
}

// ---------------------------------------------------------------------------------------------
// Hidden symbols

namespace {

/// A type-checked load of the symbol filed under `key` along the table stack, with `flags`; an
/// error node and message 3203 when there is none.
tnode* load_hidden_symbol(const std::string& key, tnodeflags flags) {
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    // The table the lookup reports is passed on to the load together with the symbol, since the
    // symbol may come from a table further along the stack.
    if (!lookup_symbol(key, sym, table) || !sym) {
        emit_codegen_message(msgid::parser_e_illegalexpression);
        return terrornode::create();
    }
    tnode* load = tloadnode::create(sym, table);
    // The flags go on before the type check, so that the check sees the node as a self load.
    load->flags += flags;
    run_type_check(load);
    return load;
}

} // namespace

tsym* find_high_param_symbol(tsym* sym) {
    if (!sym->owner) return nullptr;
    // Routine headings declare it as "$high" + the name, which no identifier of the source can
    // reach; "high" + the name only counts when it is a high-bound parameter, not a parameter
    // the source happens to call so.
    const std::string names[] = {high_param_name(sym), "high" + sym->real_name()};
    // The first candidate that is a high-bound parameter wins. One that exists but fails the test
    // doesn't end the search; the other name is still tried.
    for (const std::string& name : names) {
        auto* high = static_cast<tsym*>(sym->owner->find(symbol_key(name)));
        if (high && high->typ == paravarsym &&
            static_cast<tparavarsym*>(high)->varoptions.contains(vo_is_high_para))
            return high;
    }
    return nullptr;
}

// Unlike the loaders below, which answer an error node, this one answers nil on failure, so
// callers must test the result before building on it.
tnode* load_high_node(tsym* sym) {
    tsym* high = find_high_param_symbol(sym);
    if (!high) {
        emit_codegen_message(msgid::parser_e_illegalexpression);
        return nullptr;
    }
    tnode* load = tloadnode::create(high, sym->owner);
    run_type_check(load);
    return load;
}

// The hidden parameters are named "$self" and "$vmt", which the tables key as "self" and "vmt":
// looked up by those keys, not by the upper-case key of an identifier.
tnode* load_self_node() {
    return load_hidden_symbol(symbol_key("$self"), {nf_is_self});
}

// Finds the same symbol as load_self_node; the flag alone tells the two loads apart.
tnode* load_self_pointer_node() {
    return load_hidden_symbol(symbol_key("$self"), {nf_load_self_pointer});
}

// The routine's own result variable when there is one: "result" is only an alias of it in the
// modes that declare one (an absolute variable no code generator can load), and is missing in
// the others.
tnode* load_result_node() {
    if (current_procinfo && current_procinfo->procdef) {
        // The load needs the table that owns the symbol, so a result symbol without an owner falls
        // through to the lookup by name.
        if (tsym* result = current_procinfo->procdef->funcretsym; result && result->owner) {
            tnode* load = tloadnode::create(result, result->owner);
            run_type_check(load);
            return load;
        }
    }
    // An ordinary upper-case identifier key, without the "$" of the hidden parameters.
    return load_hidden_symbol("RESULT", {});
}

tnode* load_vmt_node() {
    return load_hidden_symbol(symbol_key("$vmt"), {});
}

// ---------------------------------------------------------------------------------------------
// Generated code

namespace {

/// The address of `value`, taken internally.
tnode* internal_address(tnode* value) {
    return taddrnode::create_internal(value);
}

} // namespace

tnode* init_rtti_address(tdef* def) {
    return taddrnode::create_internal(trttinode::create(def, initrtti));
}

tnode* params_in_source_order(std::initializer_list<tnode*> values) {
    // Each value is put in front of the list built so far: {a, b, c} gives a, then b -> a, then c
    // -> b -> a, and c is the head. An empty list gives nil.
    tnode* head = nullptr;
    for (tnode* value : values)
        head = tcallparanode::create(value, head);
    return head;
}

tblocknode* constructor_failure_code() {
    // Valid only while a method is being compiled: both current_procinfo and its procdef are used
    // without a test.
    tobjectdef* cls = current_procinfo->procdef->_class;
    // Checked before anything is built, so an internal error leaves nothing behind.
    tsym* freeinstance = nullptr;
    if (is_class_type(cls)) {
        freeinstance = lookup_symbol_in_class(cls, "FREEINSTANCE");
        if (!freeinstance || freeinstance->typ != procsym) raise_internal_error(200305108);
    } else if (!is_object_type(cls)) {
        raise_internal_error(200305132);
    }
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    if (freeinstance) {
        // Only an instance this constructor allocated itself (vmt 1) is freed.
        tnode* condition = taddnode::create(
            andn, taddnode::create(unequaln, load_self_pointer_node(), tnilnode::create()),
            taddnode::create(equaln, ttypeconvnode::create(load_vmt_node(), predef_void_pointer),
                             tpointerconstnode::create(1, predef_void_pointer)));
        // FreeInstance is called on self as an ordinary method; when the condition fails there is
        // no else branch and the code goes straight on to clearing self.
        tnode* call = tcallnode::create(nullptr, static_cast<tprocsym*>(freeinstance),
                                        freeinstance->owner, load_self_node(), {});
        append_statement(cursor, tifnode::create(condition, call, nullptr));
    } else {
        // The helper receives self, the vmt and the offset of the vmt field in the object, in that
        // order. The vmt test made above for classes isn't generated here.
        tnode* params = params_in_source_order(
            {ttypeconvnode::create_internal(load_self_pointer_node(), predef_void_pointer),
             ttypeconvnode::create_internal(load_vmt_node(), predef_void_pointer),
             tordconstnode::create(cls->vmt_offset, predef_longint, false)});
        append_statement(cursor, tcallnode::create_compilerproc("zvk_help_fail", params));
    }
    // Self is cleared after the release, because both forms of release still read it. A fresh load
    // is built for each use, as a node can have only one parent.
    append_statement(cursor, tassignmentnode::create(load_self_pointer_node(), tnilnode::create()));
    append_statement(cursor, texitnode::create(nullptr));
    return block;
}

tnode* initialize_node(tnode* value) {
    if (!value->resultdef) run_type_check(value);
    tdef* def = value->resultdef;
    // Values of these types are a single pointer, for which nil is the complete initial state.
    // Converting to an untyped pointer makes this a plain pointer store instead of an assignment
    // of the managed type.
    if (is_ansistring_type(def) || is_widestring_type(def) || is_com_interface_type(def) ||
        is_dynamic_array_type(def))
        return tassignmentnode::create(ttypeconvnode::create_internal(value, predef_void_pointer),
                                       tnilnode::create());
    return tcallnode::create_compilerproc(
        "zvk_initialize", params_in_source_order({internal_address(value), init_rtti_address(def)}));
}

tnode* finalize_node(tnode* value) {
    if (!value->resultdef) run_type_check(value);
    tdef* def = value->resultdef;
    const bool ansi = is_ansistring_type(def);
    if (ansi || is_widestring_type(def)) {
        // The value is needed in two statements and a node can't hang in two places, so it is
        // copied before the original is handed over. The expression is evaluated twice at run
        // time, so it should have no side effects.
        tnode* copy = value->copy_node();
        tnode* release = tcallnode::create_compilerproc(
            ansi ? "zvk_ansistr_decr_ref" : "zvk_widestr_decr_ref",
            params_in_source_order({ttypeconvnode::create_internal(value, predef_void_pointer)}));
        tnode* clear = tassignmentnode::create(
            ttypeconvnode::create_internal(copy, predef_void_pointer), tnilnode::create());
        // Exactly these two statements: the release, then the nil assignment.
        return tblocknode::create(
            tstatementnode::create(release, tstatementnode::create(clear, nullptr)));
    }
    // COM interfaces and dynamic arrays come this way too, although initialize_node treats them as
    // plain pointers.
    return tcallnode::create_compilerproc(
        "zvk_finalize", params_in_source_order({internal_address(value), init_rtti_address(def)}));
}

} // namespace kqc
