// Loop unrolling and tail-recursion elimination.
#include "nodes/treeopt.h"

#include <cstdint>

#include "codegen/paramgr.h"
#include "codegen/parabase.h"
#include "infra/globals.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/ncon.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Loop unrolling

namespace {

/// Copies of the body up to this many nodes in all.
constexpr int64_t unroll_node_budget = 30;

struct tbodycount {
    int64_t nodes = 0;
    /// Break, continue or a label: copies would leave the loop or duplicate the label.
    bool blocks_unrolling = false;
};

foreachnoderesult count_body_node(tnode*& node, void* arg) {
    auto* count = static_cast<tbodycount*>(arg);
    ++count->nodes;
    if (node->nodetype == breakn || node->nodetype == continuen || node->nodetype == labeln)
        count->blocks_unrolling = true;
    return fen_false;
}

/// end - start + 1 (start - end + 1 downwards) with the wrap-around of signed 64-bit
/// arithmetic, computed without overflow.
int64_t trip_count(int64_t start, int64_t end, bool downwards) {
    const uint64_t from = static_cast<uint64_t>(downwards ? end : start);
    const uint64_t to = static_cast<uint64_t>(downwards ? start : end);
    return static_cast<int64_t>(to - from + 1);
}

/// Inc or Dec of a copy of the loop variable: one step between two copies of the body.
tnode* loop_step(tfornode* loop) {
    const tinlinenumber step = loop->loopflags.contains(lnf_backward) ? inl_dec : inl_inc;
    return new_inline_node(step, false, tcallparanode::create(tnode::copy_tree(loop->left), nullptr));
}

} // namespace

tnode* unroll_for_loop(tnode* node) {
    if (current_settings.optimizer_switches.contains(cs_opt_size) || node->nodetype != forn)
        return nullptr;
    auto* loop = static_cast<tfornode*>(node);
    if (!loop->fourth) return nullptr;
    tbodycount count;
    foreach_node_static(loop->fourth, count_body_node, &count);
    if (count.blocks_unrolling) return nullptr;
    int64_t factor = unroll_node_budget / count.nodes;
    if (factor <= 1) return nullptr;
    if (loop->right->nodetype != ordconstn || loop->third->nodetype != ordconstn) return nullptr;
    const int64_t trips = trip_count(static_cast<tordconstnode*>(loop->right)->value,
                                     static_cast<tordconstnode*>(loop->third)->value,
                                     loop->loopflags.contains(lnf_backward));
    // A negative count is huge unsigned: it never limits the factor.
    if (static_cast<uint64_t>(factor) > static_cast<uint64_t>(trips)) factor = trips;
    const bool whole_loop = factor == trips;

    tstatementnode* cursor = nullptr;
    tblocknode* unrolled = new_statement_block(cursor);
    if (whole_loop)
        append_statement(cursor, tassignmentnode::create(tnode::copy_tree(loop->left),
                                                         tnode::copy_tree(loop->right)));
    const int64_t remainder = factor > 0 ? trips % factor : 0;
    for (int64_t i = 1; i <= factor; ++i) {
        append_statement(cursor, tnode::copy_tree(loop->fourth));
        // Entering here leaves exactly the remaining rounds for the first pass through.
        if (remainder != 0 && remainder == factor - i) {
            tlabelnode* entry = tlabelnode::create(tnothingnode::create());
            append_statement(cursor, entry);
            loop->entrylabel = entry;
        }
        if (i < factor) append_statement(cursor, loop_step(loop));
    }
    if (whole_loop) return unrolled;
    delete loop->fourth;
    loop->fourth = unrolled;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tail-recursion elimination

namespace {

tnode* skip_equal_conversions(tnode* n) {
    while (n && n->nodetype == typeconvn && static_cast<ttypeconvnode*>(n)->convtype == tc_equal)
        n = static_cast<ttypeconvnode*>(n)->left;
    return n;
}

/// A routine whose own start a tail call may jump back to, with parameters that can take new
/// values there.
bool allows_elimination(tprocdef* pd) {
    // A virtual method's call of itself may reach an override: only a call knows.
    if (pd->procoptions.contains(po_virtualmethod)) return false;
    for (int32_t i = 0; pd->paras && i < pd->paras->count(); ++i) {
        auto* para = static_cast<tparavarsym*>(pd->paras->get(i));
        if (para->varspez == vs_var || para->varspez == vs_out) return false;
        if (para->varspez == vs_const && param_manager &&
            param_manager->push_address_param(vs_const, para->vardef, pd->proccalloption))
            return false;
        // A temp of an open type has no size to hold the new value.
        if (is_open_array_type(para->vardef) || is_array_of_const_type(para->vardef) ||
            is_open_shortstring_type(para->vardef))
            return false;
    }
    return true;
}

/// The call of `pd` that `assignment` assigns to `pd`'s result, or nil.
tcallnode* tail_call_of(tnode* assignment, tprocdef* pd) {
    auto* assign = static_cast<tassignmentnode*>(assignment);
    tnode* target = skip_equal_conversions(assign->left);
    if (!target || target->nodetype != loadn || !pd->funcretsym ||
        static_cast<tloadnode*>(target)->symbol != pd->funcretsym)
        return nullptr;
    tnode* value = skip_equal_conversions(assign->right);
    if (!value || value->nodetype != calln) return nullptr;
    auto* call = static_cast<tcallnode*>(value);
    if (call->routine_def != pd) return nullptr;
    for (tcallparanode* p = call->params(); p; p = p->next())
        if (!p->left || !p->formal_param) return nullptr;
    return call;
}

/// The code that replaces `result := pd(args)`: the arguments into temps, the temps into the
/// parameters, the jump to `start`.
tnode* tail_call_replacement(tcallnode* call, tlabelnode* start) {
    tstatementnode* store_cursor = nullptr;
    tblocknode* store = new_statement_block(store_cursor);
    tstatementnode* reload_cursor = nullptr;
    tblocknode* reload = new_statement_block(reload_cursor);
    // Every argument goes through a temp: later arguments may still read the parameters.
    for (tcallparanode* p = call->params(); p; p = p->next()) {
        tnode* value = p->left;
        p->left = nullptr;
        ttempcreatenode* temp =
            ttempcreatenode::create(value->resultdef, value->resultdef->size(), tt_persistent, true);
        append_statement(store_cursor, temp);
        append_statement(store_cursor, tassignmentnode::create(ttemprefnode::create(temp), value));
        tloadnode* param = tloadnode::create(p->formal_param, p->formal_param->owner);
        // Const parameters take their new values too.
        param->flags.include(nf_isinternal_ignoreconst);
        append_statement(reload_cursor, tassignmentnode::create(param, ttemprefnode::create(temp)));
        append_statement(reload_cursor, ttempdeletenode::create_release_to_normal(temp));
    }
    tstatementnode* cursor = nullptr;
    tblocknode* replacement = new_statement_block(cursor);
    if (call->methodpointerinit) {
        append_statement(cursor, call->methodpointerinit);
        call->methodpointerinit = nullptr;
    }
    append_statement(cursor, store);
    append_statement(cursor, reload);
    append_statement(cursor, tgotonode::create(start));
    if (tnode* done = call->methodpointerdone) {
        static const tnodetypeset cleanup_kinds{blockn, statementn, temprefn, tempdeleten,
                                                nothingn};
        check_tree_node_kinds(done, cleanup_kinds);
        call->methodpointerdone = nullptr;
        append_statement(cursor, done);
    }
    return replacement;
}

/// Replaces the tail calls of `pd` in `n`; whether any was replaced.
bool replace_tail_calls(tnode*& n, tprocdef* pd, tlabelnode* start) {
    if (!n) return false;
    if (n->nodetype == blockn) return replace_tail_calls(static_cast<tblocknode*>(n)->left, pd, start);
    if (n->nodetype == statementn) {
        auto* last = static_cast<tstatementnode*>(n);
        while (last->next())
            last = last->next();
        return replace_tail_calls(last->left, pd, start);
    }
    if (n->nodetype == ifn) {
        auto* branch = static_cast<tifnode*>(n);
        const bool in_then = replace_tail_calls(branch->right, pd, start);
        const bool in_else = replace_tail_calls(branch->third, pd, start);
        return in_then || in_else;
    }
    if (n->nodetype != assignn) return false;
    tcallnode* call = tail_call_of(n, pd);
    if (!call) return false;
    tnode* replacement = tail_call_replacement(call, start);
    delete n;
    n = replacement;
    // The rest of the body has had its first pass already.
    run_first_pass_failed(n);
    return true;
}

} // namespace

void eliminate_tail_recursion(tnode*& body, tprocdef* pd) {
    if (!body || !allows_elimination(pd)) return;
    tlabelnode* start = tlabelnode::create(tnothingnode::create());
    if (!replace_tail_calls(body, pd, start)) {
        delete start;
        return;
    }
    body = tblocknode::create(tstatementnode::create(start, tstatementnode::create(body, nullptr)));
    // Only the new block and its label still need the first pass.
    run_first_pass(body);
}

} // namespace kqc
