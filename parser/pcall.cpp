// Calls, procedure values, properties and access lists.
#include "parser/pcall.h"

#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/scanner.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

using node_guard = delete_on_unwind<tnode>;

// Either switch is enough. It lets a bare routine name stand for its address, which
// `build_call_or_procvar_load` decides while reading the name and `convert_procvar_assignment`
// afterwards.
bool in_procvar_mode() {
    return current_settings.mode_switches.contains(m_tp_procvar) ||
           current_settings.mode_switches.contains(m_mac_procvar);
}

/// The arguments of an anonymous `inherited` call: the current routine's visible parameters in
/// order, as they are, or, in a message handler, untyped and then as the inherited handler's
/// parameter. A chain in reverse order.
tnode* inherited_arguments() {
    tprocdef* pd = current_procinfo ? current_procinfo->procdef : nullptr;
    if (!pd) return nullptr;
    tnode* head = nullptr;
    // Counts only the parameters that are not hidden, so the place matched in the inherited
    // handler does not shift when the two routines differ in hidden ones.
    int32_t visible = 0;
    for (int32_t i = 0; i < formal_parameter_count(pd); ++i) {
        tparavarsym* para = formal_parameter_at(pd, i);
        if (para->varoptions.contains(vo_is_hidden_para)) continue;
        tnode* value = tloadnode::create(para, para->owner);
        if (inherited_message_procdef) {
            // Through the untyped type to the handler's visible parameter at the same place:
            // two handlers of one message need agree only in passing it by reference. An
            // ordinary method passes its parameters as they are, var parameters included.
            value = ttypeconvnode::create_internal(value, predef_formal);
            int32_t seen = 0;
            for (int32_t j = 0; j < formal_parameter_count(inherited_message_procdef); ++j) {
                tparavarsym* other = formal_parameter_at(inherited_message_procdef, j);
                if (other->varoptions.contains(vo_is_hidden_para)) continue;
                // With one visible parameter, `visible` is 0 and the first unhidden parameter of
                // the handler matches. If the handler has fewer visible parameters, the value
                // keeps just the untyped conversion.
                if (seen++ == visible) {
                    value = ttypeconvnode::create_internal(value, other->vardef);
                    break;
                }
            }
        }
        // Each argument becomes the new head, so parameters a, b give the chain b, a, the same
        // order `parse_call_arguments` builds.
        head = tcallparanode::create(value, head);
        ++visible;
    }
    return head;
}

/// The property's list of `kind`, or of the first property it overrides that has one.
tpropaccesslist* find_property_access_list(tpropertysym* sym, tpropaccesslisttypes kind) {
    // The nearest non-empty list wins, so an override that gives only a reader still finds the
    // writer further up. The result stays owned by the property symbol.
    for (tpropertysym* p = sym; p; p = p->overriddenpropsym)
        if (!p->propaccesslist[kind]->is_empty()) return p->propaccesslist[kind].get();
    return nullptr;
}

/// The node kinds an access list can hold.
void add_node_to_access_list(tpropaccesslist* list, tnode* p) {
    // The inner node is added before the outer one, so `a.b[3]` is stored as load a, subscript b,
    // element 3. `access_list_to_node` relies on this order to rebuild the tree from the inside
    // out.
    if (p->nodetype == loadn) {
        list->add_sym(sl_load, static_cast<tloadnode*>(p)->symbol);
        return;
    }
    if (p->nodetype == subscriptn) {
        add_node_to_access_list(list, static_cast<tsubscriptnode*>(p)->left);
        list->add_sym(sl_subscript, static_cast<tsubscriptnode*>(p)->vs);
        return;
    }
    if (p->nodetype == typeconvn) {
        add_node_to_access_list(list, static_cast<ttypeconvnode*>(p)->left);
        // The flag picks the entry kind so that the reverse conversion can set `nf_absolute`
        // again.
        list->add_type(p->flags.contains(nf_absolute) ? sl_absolutetype : sl_typeconv,
                       p->resultdef);
        return;
    }
    if (p->nodetype == vecn) {
        auto* vec = static_cast<tvecnode*>(p);
        add_node_to_access_list(list, vec->left);
        if (vec->right->nodetype == ordconstn) {
            auto* index = static_cast<tordconstnode*>(vec->right);
            list->add_const(sl_vec, index->resultdef, index->value);
        } else {
            // A list can hold only a constant index. After the error an index of 0 is stored, so
            // the list keeps its shape and parsing goes on.
            emit_message_at(vec->right->fileinfo, msgid::parser_e_illegalexpression);
            list->add_const(sl_vec, vec->right->resultdef, 0);
        }
        return;
    }
    raise_internal_error(200310282);
}

} // namespace

// Supplies the instance for a member named without one; a node already present is left alone. True
// is returned only for a member of the current object. A `with` table may fill `node` too but
// still gives false, so callers must not read false as "nothing loaded".
bool load_method_self(TSymtable* symtable, tnode*& node) {
    if (node || !symtable) return false;
    if (symtable->table_type == ObjectSymtable) {
        node = load_self_node();
        return true;
    }
    if (symtable->table_type == withsymtable) {
        auto* with = static_cast<twithsymtable*>(symtable);
        tdef* def = dynamic_cast<tdef*>(with->def_owner);
        // The `with` table keeps its own reference tree, so each use gets a copy that the new
        // expression can own and free.
        if (def && def->typ == objectdef)
            node = tnode::copy_tree(static_cast<tnode*>(with->with_ref_node.get()));
    }
    return false;
}

// Turns a routine name into either a load of its address or a call. On return `node` holds the new
// tree, which has taken over or freed the instance passed in.
void build_call_or_procvar_load(tprocsym* sym, TSymtable* symtable, tobjectdef* classdef,
                                bool address_of, bool& again, tnode*& node,
                                tcallnodeflags call_flags) {
    saved_value<bool> keep(expression_value_used, false);
    node_guard keep_node(node);
    const bool member_call = load_method_self(symtable, node);
    tprocdef* pd = nullptr;
    bool as_value = false;
    if (assignment_procvar_def &&
        (block_type == bt_const || address_of || in_procvar_mode())) {
        // With a target type, a constant block or `@` always means the address. In procvar mode
        // alone it does so only if an overload fits the type; otherwise the name is a call, as for
        // a function that returns such a value.
        pd = sym->find_procdef_by_procvar(assignment_procvar_def);
        as_value = block_type == bt_const || address_of || pd;
    } else if (address_of) {
        // A constant block without a procedure type to fill calls the routine: `Chr(65)`.
        as_value = true;
    }
    if (as_value) {
        // The address of an unambiguous routine needs no target type to choose its overload.
        if (!pd && sym->procdef_count() == 1) pd = sym->get_procdef(0);
        tloadnode* load = tloadnode::create_procvar(sym, pd, symtable);
        // For `inherited` the qualifier is dropped and self becomes the frame. A type node is no
        // instance, so below it is freed and no frame is set; any other node becomes the frame.
        if (call_flags.contains(cnf_inherited)) {
            delete node;
            load->set_parent_frame(load_self_node());
            load->flags.include(nf_inherited);
        } else if (node && node->nodetype == typen) {
            delete node;
        } else if (node) {
            load->set_parent_frame(node);
        }
        node = load;
        again = false;
        return;
    }
    tnode* args = nullptr;
    node_guard keep_args(args);
    // An anonymous `inherited` takes its arguments from the current routine, so no parenthesis is
    // read here.
    if (inherited_pass_args) {
        args = inherited_arguments();
    } else if (try_consume_token(_LKLAMMER)) {
        args = parse_call_arguments(false, false, _RKLAMMER);
        consume_token(_RKLAMMER);
    }
    if (classdef) {
        // The call searches from the class it was reached through.
        if (!symtable || symtable->table_type != ObjectSymtable) raise_internal_error(200310031);
        symtable = classdef->member_table;
    }
    if (member_call) call_flags.include(cnf_member_call);
    node = tcallnode::create(args, sym, symtable, node, call_flags);
    // The call node owns the arguments now, so the guard must no longer see them.
    args = nullptr;
}

// Returns the arguments last first: `f(1, 2)` gives 2, 1. An empty list gives null, and
// `end_token` is left for the caller to consume.
tnode* parse_call_arguments(bool colon_formats, bool dispatch_arguments, ttoken end_token) {
    if (token == end_token) return nullptr;
    saved_value<bool> keep_in_call(in_call_arguments, true);
    saved_value<bool> keep_constructor(allow_array_constructor, true);
    saved_value<bool> keep_named(named_arguments_allowed, false);
    // Nested calls add up: from depth 0, the arguments of f in `f(g(x))` are read at 1 and those
    // of g at 2.
    saved_value<int32_t> keep_depth(para_check_depth, para_check_depth + 1);
    tnode* head = nullptr;
    node_guard keep(head);
    do {
        tcallparanode* arg = nullptr;
        // A comma where a value should start is an omitted argument. It gets a placeholder node so
        // that later arguments keep their places.
        if (dispatch_arguments && token == _COMMA) {
            arg = tcallparanode::create(tnothingnode::create(), head);
        } else if (dispatch_arguments) {
            tnode* value = nullptr;
            {
                // Names are allowed just for this first expression; the inner scope ends before
                // the value after a name is read.
                saved_value<bool> names(named_arguments_allowed, true);
                value = parse_value_expression(true);
            }
            tnode* name = nullptr;
            node_guard keep_name(name);
            // The expression just read was the name, and the value follows. The flag is cleared
            // first, so that it is not taken for a name in a later argument.
            if (named_argument_seen) {
                named_argument_seen = false;
                name = value;
                value = parse_value_expression(true);
            }
            arg = tcallparanode::create(value, head);
            arg->third = name;
            name = nullptr;
        } else {
            arg = tcallparanode::create(parse_value_expression(true), head);
        }
        head = arg;
        // For `x:8:2` the chain becomes 2, 8, x. The flag tells the width and precision from
        // ordinary arguments, and a precision can only follow a width.
        if (colon_formats && try_consume_token(_COLON)) {
            auto* width = tcallparanode::create(parse_value_expression(true), head);
            width->para_flags.include(cpf_is_colon_para);
            head = width;
            if (try_consume_token(_COLON)) {
                auto* precision = tcallparanode::create(parse_value_expression(true), head);
                precision->para_flags.include(cpf_is_colon_para);
                head = precision;
            }
        }
    } while (try_consume_token(_COMMA));
    tnode* chain = head;
    head = nullptr;
    return chain;
}

void convert_procvar_assignment(tprocvardef* def, tnode*& node) {
    if (!in_procvar_mode()) return;
    if (!def) raise_internal_error(200301121);
    // The cursor points at the link holding the node, not at the node, so the call can be replaced
    // below any type conversions while these stay in place.
    tnode** cursor = &node;
    while (*cursor && (*cursor)->nodetype == typeconvn)
        cursor = &static_cast<ttypeconvnode*>(*cursor)->left;
    auto* call = dynamic_cast<tcallnode*>(*cursor);
    // A call with arguments is a real call and stays, as does one without a routine symbol or,
    // below, without a fitting overload.
    if (!call || call->left || !call->routine_symbol) return;
    tprocdef* pd = call->routine_symbol->find_procdef_by_procvar(def);
    if (!pd) return;
    tloadnode* load = tloadnode::create_procvar(call->routine_symbol, pd, call->routine_symtable);
    // The instance is taken out of the call before the call is deleted, since the load goes on
    // using it.
    if (def->procoptions.contains(po_methodpointer))
        if (tnode* code = call->take_methodpointer_code()) load->set_parent_frame(code);
    delete call;
    *cursor = load;
}

// Reads the property's arguments, then looks ahead for `:=` to choose the read or write list. The
// first entry of that list decides between a field access and an accessor call.
void parse_property_access(tpropertysym* sym, TSymtable* symtable, tnode*& node) {
    tnode* args = nullptr;
    node_guard keep_args(args);
    node_guard keep_node(node);
    if (sym->propoptions.contains(ppo_hasparameters) && try_consume_token(_LECKKLAMMER)) {
        args = parse_call_arguments(false, false, _RECKKLAMMER);
        consume_token(_RECKKLAMMER);
    }
    // The index of an indexed property is its last argument: the head of the chain.
    if (sym->propoptions.contains(ppo_indexed))
        args = tcallparanode::create(tordconstnode::create(sym->index, sym->indexdef, true), args);
    const bool write = token == _ASSIGNMENT;
    tpropaccesslist* list = find_property_access_list(sym, write ? palt_write : palt_read);
    const tsltype kind = list ? list->first->sltype : sl_none;
    if (!list) {
        emit_message(msgid::parser_e_nomemberisprovided);
        delete node;
        node = terrornode::create();
    } else if (kind == sl_load || kind == sl_subscript) {
        access_list_to_node(node, symtable, list);
        node->flags.include(nf_isproperty);
        if (write) {
            consume_token(_ASSIGNMENT);
            node = tassignmentnode::create(node, parse_value_expression(true));
        }
    } else if (kind == sl_call) {
        auto* routine = static_cast<tprocsym*>(list->first->sym);
        count_symbol_use(routine);
        const bool member_call = load_method_self(symtable, node);
        if (write) {
            consume_token(_ASSIGNMENT);
            tnode* value = nullptr;
            // The target type is set while the value is read, so a routine name can resolve to its
            // address; `convert_procvar_assignment` then handles a call that was still built.
            if (sym->propdef && sym->propdef->typ == procvardef) {
                auto* target = static_cast<tprocvardef*>(sym->propdef);
                saved_value<tprocvardef*> keep(assignment_procvar_def, target);
                value = parse_value_expression(true);
                convert_procvar_assignment(target, value);
            } else {
                value = parse_value_expression(true);
            }
            // The value goes in front as the last argument: writing 5 to element 2 with index 7
            // gives the chain 5, 7, 2.
            args = tcallparanode::create(value, args);
        }
        tcallnodeflags flags;
        if (member_call) flags.include(cnf_member_call);
        node = tcallnode::create(args, routine, routine->owner, node, flags);
        args = nullptr;
        node->flags.include(nf_isproperty);
    } else {
        emit_message(write ? msgid::parser_e_nomemberisprovided : msgid::type_e_typemismatch);
        delete node;
        node = terrornode::create();
    }
    // The guard frees only on an exception, so arguments that no call took over are freed here.
    // After a call `args` is already null.
    delete args;
    args = nullptr;
}

// Each entry wraps the tree built so far, starting from `node` if the caller has an instance.
void access_list_to_node(tnode*& node, TSymtable* symtable, tpropaccesslist* list) {
    for (tpropaccessnode* e = list->first; e; e = e->next) {
        switch (e->sltype) {
        case sl_load: {
            count_symbol_use(e->sym);
            TSymtable* table = symtable ? symtable : e->sym->owner;
            if (!node) load_method_self(table, node);
            // A field becomes a subscript of the instance, and without an instance the symbol is
            // loaded directly. Any other symbol leaves an existing node unchanged.
            if (node && e->sym->typ == fieldvarsym)
                node = tsubscriptnode::create(static_cast<tfieldvarsym*>(e->sym), node);
            else if (!node)
                node = tloadnode::create(e->sym, table);
            break;
        }
        case sl_subscript:
            count_symbol_use(e->sym);
            node = tsubscriptnode::create(static_cast<tfieldvarsym*>(e->sym), node);
            break;
        case sl_vec:
            node = tvecnode::create(node, tordconstnode::create(e->value, e->def, true));
            break;
        case sl_typeconv: node = ttypeconvnode::create_explicit(node, e->def); break;
        case sl_absolutetype:
            node = ttypeconvnode::create(node, e->def);
            node->flags.include(nf_absolute);
            break;
        case sl_none:
        // Accessor calls need arguments and are built by `parse_property_access`, so one arriving
        // here is an internal error.
        case sl_call: raise_internal_error(200110205);
        }
    }
}

// The tree must not be null; it is only read and stays the caller's, while the returned list is
// the caller's to keep.
std::unique_ptr<tpropaccesslist> node_to_access_list(tnode* node) {
    auto list = std::make_unique<tpropaccesslist>();
    add_node_to_access_list(list.get(), node);
    return list;
}

} // namespace kqc
