// The call first pass: inline expansion, parameter locations, argument order and the call's
// expected location.
#include "nodes/ncalinl.h"

#include <vector>

#include "codegen/cgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The unit-level table that declares `pd` (for a method: the one that declares its class).
TSymtable* declaring_unit_table(tprocdef* pd) {
    // A routine without an owner yields null, which expand_inline takes as not foreign.
    return pd->owner ? find_unit_symtable(pd->owner) : nullptr;
}

// Rebuilds the flag set from the word saved with the inline body. Without inlining info the set is
// empty, so each test on it is false.
tprocinfoflags stored_body_flags(const tprocdef* pd) {
    tprocinfoflags flags;
    flags.set_word(0, pd->inlininginfo ? pd->inlininginfo->flags : 0);
    return flags;
}

/// The body holds an assembler block (position markers aside).
bool body_has_assembler_block(tnode* body) {
    auto is_block = [](tnode*& n, void*) {
        return n->nodetype == asmn && !n->flags.contains(nf_get_asm_position) ? fen_norecurse_true
                                                                              : fen_false;
    };
    return foreach_node_static(body, is_block, nullptr);
}

/// Whether the call of `pd` is expanded inline. A body that reads the static table of another
/// unit cannot be placed here (said at the debug level); neither can one with an assembler
/// block from another unit, whose labels and symbols that unit's object file alone holds (no
/// message fits: it is silently called).
bool expand_inline(tcallnode* call, tprocdef* pd) {
    // inline_call takes po_inline away while it processes an expanded body, so this test is what
    // makes a recursive call in that body an ordinary call.
    if (!pd->procoptions.contains(po_inline) || !pd->procoptions.contains(po_has_inlininginfo))
        return false;
    TSymtable* unit = declaring_unit_table(pd);
    const bool foreign = unit && !unit->is_current_unit();
    if (foreign && unit->table_type == globalsymtable &&
        stored_body_flags(pd).contains(pi_uses_static_symtable)) {
        emit_comment(level_debug | level_line_info,
                     "Not inlining \"" + call->routine_symbol->real_name() +
                         "\", references static symtable");
        return false;
    }
    // Either sign is enough: the stored flag is tested first and the tree is walked only when it
    // is not set.
    if (foreign && pd->inlininginfo && pd->inlininginfo->code &&
        (stored_body_flags(pd).contains(pi_has_assembler_block) ||
         body_has_assembler_block(pd->inlininginfo->code)))
        return false;
    return true;
}

/// The kind of the caller-side location the argument travels in.
TCGLoc argument_location(const tcallparanode* p) {
    const TCGParaLocation* piece =
        p->formal_param ? p->formal_param->paraloc[callerside].location : nullptr;
    // Parameter locations must exist by now. An argument with no formal parameter, or whose
    // parameter has no caller-side location, ends in an internal error.
    if (!piece) raise_internal_error(200412152);
    return piece->loc;
}

/// The call's expected location and register needs from its result type.
void set_result_location(tcallnode* call) {
    tdef* def = call->resultdef;
    tabstractprocdef* pd = call->routine_def;
    call->registers_int = 0;
    call->registers_fpu = 0;
    // The order of the tests matters. Results returned through a parameter and strings are settled
    // before the unused-result test, so they get LOC_REFERENCE even when the caller discards the
    // value.
    if (!def || is_void_type(def)) {
        call->expectloc = LOC_VOID;
    } else if (param_manager->returns_in_param(def, pd->proccalloption)) {
        call->expectloc = LOC_REFERENCE;
    } else if (is_ansistring_type(def) || is_widestring_type(def)) {
        call->expectloc = LOC_REFERENCE;
        call->registers_int = 1;
    } else if (!call->call_flags.contains(cnf_return_value_used)) {
        call->expectloc = LOC_VOID;
    } else if (def->typ == orddef || def->typ == enumdef) {
        call->expectloc = LOC_REGISTER;
        // A 64-bit or currency result takes two integer registers and other ordinals one; a
        // constructor's result counts as one whatever its type.
        call->registers_int =
            is_64bit_or_currency_type(def) && pd->proctypeoption != potype_constructor ? 2 : 1;
    } else if (def->typ == floatdef && !use_soft_float_helpers()) {
        call->expectloc = LOC_FPUREGISTER;
        call->registers_fpu = 1;
    } else {
        // Soft-float reals come back where the calling convention puts them (integer
        // registers), never in an FPU register.
        call->expectloc = pd->funcretloc[callerside].loc;
        // An 8-byte real needs two integer registers, a 4-byte one needs one.
        if (call->expectloc == LOC_REGISTER) call->registers_int = def->size() > 4 ? 2 : 1;
    }
}

// Takes the maximum, not the sum: a node needing 1 integer register beside a child needing 2 ends
// with 2. A null `other` changes nothing.
void raise_register_needs(tnode* node, const tnode* other) {
    if (!other) return;
    node->registers_int = std::max(node->registers_int, other->registers_int);
    node->registers_fpu = std::max(node->registers_fpu, other->registers_fpu);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The first pass

tnode* tcallnode::first_pass() {
    tabstractprocdef* pd = routine_def;
    // Expansion returns a block that replaces the call, so nothing below runs for it. A
    // routine_def that is not a tprocdef has no stored body and goes on as a real call.
    if (auto* procdef = dynamic_cast<tprocdef*>(pd); procdef && expand_inline(this, procdef))
        return inline_call(this);
    if (!pd->has_paraloc_info) {
        // The code generator leaves this word to us: the routine's parameter area.
        pd->codegen_word = param_manager->create_param_locations(pd, callerside);
        // The locations belong to the routine, not to this call, so later calls of the same
        // routine skip the computation and read codegen_word again.
        pd->has_paraloc_info = true;
    }
    // With varargs the area depends on the arguments of this very call, so it is computed each
    // time instead of being taken from the routine.
    pushed_size = varargs_symbols ? param_manager->create_varargs_locations(pd, *varargs_symbols)
                                  : pd->codegen_word;
    if (current_procinfo) current_procinfo->raise_max_pushed_size(pushed_size);
    if (left) {
        firstpass_parameter_list(params());
        if (current_settings.optimizer_switches.contains(cs_opt_level1))
            note_stack_parameters(this);
    }
    // Must follow both the location setup, since argument_location raises an error without it, and
    // the arguments' first pass, since the sort compares their register needs. It may put another
    // argument at the head of `left`.
    order_parameters(this);
    for (tnode** tree : {&methodpointerinit, &methodpointerdone, &result_node, &right})
        if (*tree) run_first_pass(*tree);
    // Calls met in type or constant blocks do not mark the current routine as one that makes
    // calls.
    if (current_procinfo && block_type != bt_type && block_type != bt_const)
        current_procinfo->flags.include(pi_do_call);
    // A result that needs finalising and comes back neither through a parameter nor in a
    // result_node is left for the current routine to clean up, hence the implicit finally.
    if (current_procinfo && resultdef && resultdef->needs_init_table() &&
        !param_manager->returns_in_param(resultdef, pd->proccalloption) && !result_node)
        current_procinfo->flags.include(pi_needs_implicit_finally);
    // Resets the register counts to zero, so the needs of the method pointer, `right` and the
    // arguments can be merged in only afterwards.
    set_result_location(this);
    // A type node only names a class and has nothing to evaluate.
    if (methodpointer && methodpointer->nodetype != typen) {
        run_first_pass(methodpointer);
        raise_register_needs(this, methodpointer);
    }
    raise_register_needs(this, right);
    raise_register_needs(this, left);
    return nullptr;
}

// Marks the current routine when an argument travels in memory. The flag is per routine, so the
// first such argument ends the search. Unlike argument_location, it passes over arguments without
// a location.
void note_stack_parameters(tcallnode* call) {
    for (tcallparanode* p = call->params(); p; p = p->next()) {
        const TCGParaLocation* piece =
            p->formal_param ? p->formal_param->paraloc[callerside].location : nullptr;
        if (piece && piece->loc == LOC_REFERENCE && current_procinfo) {
            current_procinfo->flags.include(pi_has_stackparameter);
            return;
        }
    }
}

// Sorts the arguments by insertion and relinks them: memory arguments go ahead of register ones,
// and within one kind those needing more integer registers come first. For A (register, 1), B
// (memory, 0), C (memory, 2) and D (register, 3) the list grows as A; B A; C B A; C B D A. The
// comparisons are strict, so equal arguments keep their order.
void order_parameters(tcallnode* call) {
    struct entry {
        tcallparanode* node;
        TCGLoc loc;
    };
    std::vector<entry> order;
    for (tcallparanode* p = call->params(); p; p = p->next()) {
        const entry e{p, argument_location(p)};
        auto before = [&e](const entry& q) {
            const bool register_kind = q.loc == LOC_REGISTER || q.loc == LOC_FPUREGISTER;
            switch (e.loc) {
            case LOC_REFERENCE:
                return (q.loc == LOC_REFERENCE &&
                        q.node->registers_int < e.node->registers_int) ||
                       register_kind;
            case LOC_REGISTER:
            case LOC_FPUREGISTER:
                return q.loc == e.loc && q.node->registers_int < e.node->registers_int;
            // Any other location kind is put at the current end of the list.
            default: return false;
            }
        };
        auto at = order.begin();
        while (at != order.end() && !before(*at))
            ++at;
        order.insert(at, e);
    }
    // Relinks from the last entry to the first, so the last one gets a null `right`. This
    // overwrites the old chain and must wait until the loop above has walked it. With no arguments
    // `left` becomes null.
    tcallparanode* head = nullptr;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        it->node->right = head;
        head = it->node;
    }
    call->left = head;
}

// ---------------------------------------------------------------------------------------------
// Inline expansion

tblocknode* inline_call(tcallnode* call) {
    // The cast relies on first_pass having checked that routine_def is a tprocdef.
    auto* pd = static_cast<tprocdef*>(call->routine_def);
    if (!pd->inlininginfo || !pd->inlininginfo->code) raise_internal_error(200412021);
    // Calls inside the expanded body become calls made by the current routine.
    if (stored_body_flags(pd).contains(pi_do_call) && current_procinfo)
        current_procinfo->flags.include(pi_do_call);
    // Two blocks are filled side by side: one with the set-up, one with the temp releases. The
    // final sequence is method pointer set-up, temps and their assignments, body, release block,
    // then the result if it is used.
    tstatementnode* create_cursor = nullptr;
    tblocknode* create_block = new_statement_block(create_cursor);
    tstatementnode* delete_cursor = nullptr;
    tblocknode* delete_block = new_statement_block(delete_cursor);
    if (call->methodpointerinit)
        append_statement(create_cursor, tnode::copy_tree(call->methodpointerinit));
    // The list owns its nodes and is indexed like the routine's local symbol table. The body
    // receives copies, so the list can be dropped once substitution is done.
    call->inline_replacements = std::make_unique<TFPObjectList>(true);
    // Substitution rewrites the tree in place, so it works on a copy; the stored body stays intact
    // for the next expansion.
    tnode* body = tnode::copy_tree(pd->inlininginfo->code);
    // Has to run before the walk over the body, which takes its replacements from the arguments
    // and the list prepared here.
    create_inline_parameter_temps(call, create_cursor, delete_cursor);
    foreach_node_static(body, replace_inline_parameter, call);
    if (call->methodpointerdone)
        append_statement(delete_cursor, tnode::copy_tree(call->methodpointerdone));
    call->inline_replacements.reset();
    append_statement(create_cursor, body);
    append_statement(create_cursor, delete_block);
    // Comes after the release block, which is why the result's temp is released to normal there
    // instead of being deleted.
    if (call->result_node && call->call_flags.contains(cnf_return_value_used))
        append_statement(create_cursor, tnode::copy_tree(call->result_node));
    // Calls of the routine inside its own body stay calls.
    pd->procoptions.exclude(po_inline);
    tnode* block = create_block;
    // The new statements get their types before anything is simplified.
    run_type_check(block);
    simplify_tree(block);
    run_first_pass(block);
    // Restores the option removed above, so that later calls of the routine can be expanded again.
    pd->procoptions.include(po_inline);
    return static_cast<tblocknode*>(block);
}

namespace {

/// Whether the argument of `para` is evaluated into a temp holding its value.
bool needs_value_temp(tcallnode* call, tparavarsym* para, tnode* value, uint8_t complexity) {
    // The checks run in order and the first match decides. A cheap literal passed to a value
    // parameter that can live in a register and is only read passes them all and is substituted
    // directly; if the body assigns to that parameter, the vs_value check demands a temp.
    const bool in_memory = value->expectloc == LOC_REFERENCE || value->expectloc == LOC_CREFERENCE;
    // Such a parameter has to live in memory, so an argument that is not there yet is stored
    // first.
    if ((para->varregable == vr_none || para->varregable == vr_addr) && !in_memory) return true;
    if (para->vardef->typ == formaldef) return false;
    const bool constant = is_constant_node(value);
    if (!constant && !in_memory) return true;
    if (complexity > 1 &&
        (!check_assignable_address(value, false) || value->nodetype == calln || constant))
        return true;
    if (para->varoptions.contains(vo_is_funcret)) return true;
    const bool unchanged = para->varstate == vs_declared || para->varstate == vs_initialised ||
                           para->varstate == vs_read;
    // The body changes its by-value parameter. Without a temp the assignment would hit the
    // caller's own variable.
    if (para->varspez == vs_value && !unchanged) return true;
    const tproccalloption cc = call->routine_def->proccalloption;
    const bool const_by_address = para->varspez == vs_const &&
                                  param_manager->push_address_param(vs_const, para->vardef, cc);
    // The body may change what the argument reads. If global g is passed by value and the body
    // sets g before reading the parameter, direct substitution would show the new value instead of
    // the one passed.
    if (((para->varspez == vs_value && unchanged) ||
         (para->varspez == vs_const && (!const_by_address || complexity > 1))) &&
        foreach_node_static(value, needs_param_temp_for_inline, call))
        return true;
    if (para->varspez == vs_const && para->varstate == vs_readwritten) return true;
    // A const parameter passed by address needs something addressable; a constant or a
    // non-assignable expression gets a temp to provide it.
    return const_by_address && (!check_assignable_address(value, false) || constant);
}

/// The index of `sym` in its table.
int32_t index_in_table(const tsym* sym) {
    return sym->owner->sym_list->index_of(sym);
}

} // namespace

// Leaves in each parameter's `left` the expression the body will use in its place: a reference to
// a value temp, a dereferenced address temp, or the argument itself when it is cheap enough to
// repeat. Locals are handled after the parameters, so a result_node made for a result parameter is
// already there for them.
void create_inline_parameter_temps(tcallnode* call, tstatementnode*& create_cursor,
                                   tstatementnode*& delete_cursor) {
    for (tcallparanode* p = call->params(); p; p = p->next()) {
        tparavarsym* para = p->formal_param;
        if (!para || para->typ != paravarsym) continue;
        const bool funcret = para->varoptions.contains(vo_is_funcret);
        if (funcret && call->result_node) continue;
        tnode* fresh = tnode::copy_tree(p->left);
        delete p->left;
        p->left = fresh;
        // needs_value_temp reads expectloc, which this pass sets.
        run_first_pass(p->left);
        const uint8_t complexity = node_complexity(p->left);
        if (needs_value_temp(call, para, p->left, complexity)) {
            auto* temp = ttempcreatenode::create(para->vardef, para->vardef->size(), tt_persistent,
                                                 para->is_regvar_candidate(false));
            append_statement(create_cursor, temp);
            // A result has no incoming value, so the argument is discarded rather than assigned.
            // The temp is released to normal, not deleted, because result_node still reads it
            // after the release block.
            if (funcret) {
                delete p->left;
                call->result_node = ttemprefnode::create(temp);
                append_statement(delete_cursor, ttempdeletenode::create_release_to_normal(temp));
            } else {
                append_statement(create_cursor,
                                 tassignmentnode::create(ttemprefnode::create(temp), p->left));
                append_statement(delete_cursor, ttempdeletenode::create(temp));
            }
            p->left = ttemprefnode::create(temp);
        } else if (complexity > 1) {
            // The address is evaluated once; the body reads through it.
            auto* temp = ttempcreatenode::create(predef_void_pointer, predef_void_pointer->size(),
                                                 tt_persistent, para->is_regvar_candidate(true));
            // Saved before the argument moves into the address node; the conversion below uses it
            // to give the dereferenced untyped pointer the argument's type back.
            tdef* def = p->left->resultdef;
            append_statement(create_cursor, temp);
            append_statement(create_cursor,
                             tassignmentnode::create(ttemprefnode::create(temp),
                                                     taddrnode::create_internal(p->left)));
            p->left = ttypeconvnode::create_internal(tderefnode::create(ttemprefnode::create(temp)),
                                                     def);
            run_type_check(p->left);
            append_statement(delete_cursor, ttempdeletenode::create(temp));
        }
    }
    auto* pd = static_cast<tprocdef*>(call->routine_def);
    TSymtable* locals = pd->localst;
    if (!locals || !locals->sym_list || locals->sym_list->count() == 0) return;
    // One slot per symbol, so a symbol's table index is its slot. Symbols that are not local
    // variables leave theirs empty.
    call->inline_replacements->set_count(locals->sym_list->count());
    for (int32_t i = 0; i < locals->sym_list->count(); ++i)
        create_inline_local(call, static_cast<tsym*>(locals->sym_list->get(i)), create_cursor,
                            delete_cursor);
}

void create_inline_local(tcallnode* call, tsym* sym, tstatementnode*& create_cursor,
                         tstatementnode*& delete_cursor) {
    if (sym->typ != localvarsym) return;
    auto* var = static_cast<tlocalvarsym*>(sym);
    TFPObjectList& replacements = *call->inline_replacements;
    const int32_t index = index_in_table(sym);
    // Grows with some room to spare: index 12 in a list of 10 makes it 22.
    if (index >= replacements.count()) replacements.set_count(index + 10);
    const bool funcret = var->varoptions.contains(vo_is_funcret);
    tnode* replacement;
    // The result already has a home, so this local becomes another reference to it. The node is
    // copied for each load in the body, so it must be cheap to repeat; a complexity above 1 is an
    // internal error.
    if (funcret && call->result_node) {
        if (node_complexity(call->result_node) > 1) raise_internal_error(2004072101);
        replacement = tnode::copy_tree(call->result_node);
    } else {
        auto* temp = ttempcreatenode::create(var->vardef, var->vardef->size(), tt_persistent,
                                             var->is_regvar_candidate(false));
        append_statement(create_cursor, temp);
        if (funcret) {
            // From here on any further local marked as function result takes the branch above and
            // shares this temp.
            call->result_node = ttemprefnode::create(temp);
            append_statement(delete_cursor, ttempdeletenode::create_release_to_normal(temp));
        } else {
            append_statement(delete_cursor, ttempdeletenode::create(temp));
        }
        replacement = ttemprefnode::create(temp);
    }
    replacements.put(index, replacement);
}

// Swaps loads of the routine's locals and parameters for copies of their replacements. Every node
// visited also takes the call's source position, so messages about the expanded code point at the
// call.
foreachnoderesult replace_inline_parameter(tnode*& n, void* arg) {
    auto* call = static_cast<tcallnode*>(arg);
    n->fileinfo = call->fileinfo;
    if (n->nodetype != loadn) return fen_false;
    auto* pd = static_cast<tprocdef*>(call->routine_def);
    tsym* sym = static_cast<tloadnode*>(n)->symbol;
    tnode* replacement = nullptr;
    if (sym->typ == localvarsym && sym->owner == pd->localst) {
        const int32_t index = index_in_table(sym);
        TFPObjectList& replacements = *call->inline_replacements;
        auto* source = index >= 0 && index < replacements.count()
                           ? static_cast<tnode*>(replacements.get(index))
                           : nullptr;
        // create_inline_local gave each local variable a slot, so an empty one is an internal
        // error.
        if (!source) raise_internal_error(20040720);
        replacement = tnode::copy_tree(source);
    } else if (sym->typ == paravarsym) {
        for (tcallparanode* p = call->params(); p && !replacement; p = p->next())
            if (p->formal_param == sym) replacement = tnode::copy_tree(p->left);
        // A parameter that is not among this call's arguments is left as it stands.
        if (!replacement) return fen_false;
    } else {
        return fen_false;
    }
    delete n;
    n = replacement;
    run_type_check(n);
    // The walk must not enter the replacement. In a recursive call the argument may itself load
    // the same parameter, as in x - 1 passed for x, and would be substituted again without end.
    return fen_norecurse_false;
}

// Finds out whether the argument reads something the body could change before using it. Memory
// behind a pointer counts, since it may be written by another route. Loads of the caller's own
// locals do not, so those can be substituted directly.
foreachnoderesult needs_param_temp_for_inline(tnode*& n, void* arg) {
    auto* call = static_cast<tcallnode*>(arg);
    if (n->nodetype == derefn) return fen_norecurse_true;
    if (n->nodetype == loadn) {
        const TSymtable* table = static_cast<tloadnode*>(n)->symtable;
        // Globals and fields can change in whatever the body calls; statics only in routines
        // of the same unit.
        if (table && (table->table_type == globalsymtable || table->table_type == ObjectSymtable ||
                      (table->table_type == staticsymtable && table == call->routine_symtable)))
            return fen_norecurse_true;
    }
    // Catches object fields reached through an explicit instance, where the load check above sees
    // only the instance.
    if (n->nodetype == subscriptn) {
        const tfieldvarsym* field = static_cast<tsubscriptnode*>(n)->vs;
        if (field && field->owner && field->owner->table_type == ObjectSymtable)
            return fen_norecurse_true;
    }
    return fen_false;
}

} // namespace kqc
