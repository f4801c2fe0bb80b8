// Built-in routine parsing: the call syntax of each built-in routine (type arguments, colon
// formats, optional arguments, constructor and destructor names inside New and Dispose, loop
// exits by mode), read into intrinsic nodes, small node trees, constants or calls of run-time
// helpers.
#include "parser/pinline.h"

#include <memory>
#include <string>

#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "parser/pbase.h"
#include "parser/pcall.h"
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

/// Sets `in_call_arguments` while a built-in's own arguments are read, then puts it back.
class call_arguments_scope {
  public:
    // The old value is saved instead of assumed false because built-ins nest. In Length(Copy(s, 1,
    // 2)) the scope of Copy saves true and puts true back, so the rest of Length is still read as
    // arguments. As the restoring is done in the destructor, it also happens when a fatal message
    // unwinds through the parser.
    call_arguments_scope() : saved_(in_call_arguments) { in_call_arguments = true; }
    ~call_arguments_scope() { in_call_arguments = saved_; }
    // A copy would write the saved value back a second time, possibly after another scope has set
    // the flag.
    call_arguments_scope(const call_arguments_scope&) = delete;
    call_arguments_scope& operator=(const call_arguments_scope&) = delete;

  private:
    bool saved_;
};

// The argument reader of the built-ins below. It accepts `=` as a comparison but no assignment
// operator, and the node it returns is already type-checked, so callers may look at resultdef at
// once.
tnode* expr() { return parse_value_expression(true); }

/// `( expr )`.
tnode* parenthesised_expression() {
    consume_token(_LKLAMMER);
    tnode* p = expr();
    // The guard watches the variable, not the node it holds now: p may be reassigned later, and
    // setting it to nil ends the ownership. It deletes on unwinding only, so the normal return
    // below hands the node to the caller. The functions of this file rely on both properties.
    node_guard keep(p);
    consume_token(_RKLAMMER);
    return p;
}

/// A one-element argument chain.
tnode* one_argument(tnode* p) { return tcallparanode::create(p, nullptr); }

/// Skips tokens up to the `)` that closes the list being read, passing over nested
/// parentheses, and consumes it.
void skip_to_closing_parenthesis() {
    // The loop stops at a `)` met at depth 0. For the rest `, Init(x))` the inner `(` raises the
    // depth to 1, the inner `)` lowers it to 0 again, and the last `)` ends the loop and is
    // consumed behind it.
    for (int depth = 0; token != _RKLAMMER || depth > 0;) {
        // At the end of the file this reports the missing `)`.
        if (token == _EOF) consume_until(_RKLAMMER);
        // The depth must be adjusted before the token is consumed, since consuming replaces
        // `token` with the next one.
        depth += token == _LKLAMMER ? 1 : token == _RKLAMMER ? -1 : 0;
        consume_token(token);
    }
    consume_token(_RKLAMMER);
}

/// The value of the `index`th element (0 the head) of an argument chain.
tnode*& chain_value(tnode* chain, int index) {
    // The result is a reference to the slot, so callers can convert, replace or empty the value in
    // place. The index is not checked: it must be below chain_length(chain).
    auto* para = static_cast<tcallparanode*>(chain);
    for (int i = 0; i < index; ++i)
        para = static_cast<tcallparanode*>(para->right);
    return para->left;
}

/// The chain in the other order.
tnode* reversed_chain(tnode* chain) {
    // Relinks the existing elements without allocating. For a, b, c the result grows as a, then b
    // a, then c b a. The old head becomes the tail, so the caller must go on with the returned
    // pointer. A nil chain gives nil.
    tnode* out = nullptr;
    while (chain) {
        auto* para = static_cast<tcallparanode*>(chain);
        chain = para->right;
        para->right = out;
        out = para;
    }
    return out;
}

int chain_length(tnode* chain) {
    // A nil chain, as read from empty parentheses, counts as 0, which lets callers test the number
    // of arguments before touching an element.
    int n = 0;
    for (tnode* p = chain; p; p = static_cast<tcallparanode*>(p)->right)
        ++n;
    return n;
}

/// Takes the value out of the `index`th element, leaving nil there.
tnode* take_value(tnode* chain, int index) {
    // The element itself stays linked. Once its value is taken, deleting the chain frees the
    // element but leaves the value to the caller.
    tnode*& slot = chain_value(chain, index);
    tnode* v = slot;
    slot = nullptr;
    return v;
}

// Replaces a VMT address node by its operand and passes other nodes through unchanged. The operand
// has to be detached before the delete, because a node owns its children.
tnode* unwrap_loadvmtaddr(tnode* p) {
    if (p->nodetype != loadvmtaddrn) return p;
    auto* vmt = static_cast<tloadvmtaddrnode*>(p);
    tnode* child = vmt->left;
    vmt->left = nullptr;
    delete vmt;
    return child;
}

tnode* type_size_const(tdef* def) { return longint_const(def->size()); }

// Accepts nil, which is what a node without a result type has.
bool is_string_type(tdef* def) { return def && def->typ == stringdef; }

// Concat(expr {, expr})
tnode* parse_concat() {
    consume_token(_LKLAMMER);
    tnode* p = expr();
    node_guard keep(p);
    // Only the first operand is converted here. If it is neither a string, a char array nor a
    // char, it becomes a ShortString, so that the additions built below start from a text operand.
    if (!is_string_type(p->resultdef) && !is_char_array_type(p->resultdef) &&
        !is_char_type(p->resultdef))
        insert_type_conversion(p, predef_shortstring);
    while (try_consume_token(_COMMA)) {
        tnode* next = expr();
        // Builds the sum from the left: Concat(a, b, c) becomes (a + b) + c. The new root goes
        // back into p, so the guard covers the whole tree while the next operand is read. With one
        // argument no addition is made and that operand is the result.
        p = taddnode::create(addn, p, next);
    }
    consume_token(_RKLAMMER);
    return p;
}

// Assigned(expr)
tnode* parse_assigned() {
    tnode* p = unwrap_loadvmtaddr(parenthesised_expression());
    // Once an error is recorded the type test is left out, so an operand that is already in error
    // does not draw a second message.
    if (!codegen_error) {
        tdef* def = p->resultdef;
        const bool fits = def && (is_dynamic_array_type(def) || def->typ == pointerdef ||
                                  def->typ == procdef || def->typ == procvardef ||
                                  def->typ == classrefdef || is_class_or_interface_type(def));
        if (!fits) {
            emit_message(msgid::parser_e_illegalparameterlist);
            delete p;
            return terrornode::create();
        }
    }
    return new_inline_node(inl_assigned, false, one_argument(p));
}

// Ofs(expr)
tnode* parse_ofs() {
    tnode* p = taddrnode::create(parenthesised_expression());
    // The check comes first because it determines the type of the address node. The unsigned
    // integer type set behind it then replaces the pointer type, which makes the result usable as
    // a number.
    run_type_check(p);
    p->resultdef = predef_native_uint;
    return p;
}

/// Whether the packed element or field `p` has a bit size of its own.
bool is_bitpacked_member(tnode* p) {
    // The answer depends on the container, not on the element: the type of the indexed array or of
    // the record in front of the dot decides whether its parts are packed to bits.
    if (p->nodetype == vecn) {
        tdef* array = static_cast<tvecnode*>(p)->left->resultdef;
        return array && array->typ == arraydef && is_packed_array_type(array);
    }
    if (p->nodetype == subscriptn) {
        tdef* rec = static_cast<tsubscriptnode*>(p)->left->resultdef;
        return rec && rec->typ == recorddef && static_cast<trecorddef*>(rec)->is_bitpacked();
    }
    return false;
}

// SizeOf(expr), BitSizeOf(expr)
tnode* parse_sizeof(bool bits) {
    tnode* p = parenthesised_expression();
    tdef* def = p->resultdef;
    // These operands have a size known only at run time: objects with a constructor, whose actual
    // type may be a descendant, and open parameters, whose length comes from the caller. A type
    // name is excluded, so SizeOf of such an object type is still a constant.
    const bool runtime = p->nodetype != typen && def &&
                         ((is_object_type(def) &&
                           static_cast<tobjectdef*>(def)->objectoptions.contains(oo_has_constructor)) ||
                          is_open_array_type(def) || is_array_of_const_type(def) ||
                          is_open_shortstring_type(def));
    if (runtime) {
        tnode* n = new_inline_node(inl_sizeof, false, p);
        // The run-time node delivers bytes, so the bit form multiplies its result by 8.
        if (bits) n = taddnode::create(muln, n, tordconstnode::create(8, predef_native_int, false));
        return n;
    }
    // A missing type leaves the size at 0. For bits the byte size is widened to 64 bits before the
    // multiplication: 300000000 bytes give 2400000000 bits, which no longer fits a signed 32-bit
    // integer. A bit-packed element reports its own bit count instead, which need not be a
    // multiple of 8.
    int64_t size = 0;
    if (bits && is_bitpacked_member(p))
        size = def->packed_bit_size();
    else if (def)
        size = bits ? int64_t{def->size()} * 8 : def->size();
    // The operand served only to supply its type. It is dropped, so calls inside it are not
    // executed in the constant case.
    delete p;
    return tordconstnode::create(size, predef_native_int, true);
}

bool inside_class_method() {
    // Outside a routine there may be no current procinfo or no procdef; both count as not being in
    // a class method. Static methods are accepted as well.
    return current_procinfo && current_procinfo->procdef &&
           (current_procinfo->procdef->procoptions.contains(po_classmethod) ||
            current_procinfo->procdef->procoptions.contains(po_staticmethod));
}

// TypeOf(expr)
tnode* parse_typeof() {
    tnode* p = parenthesised_expression();
    // Marks the type name as permitted here. This has to happen before the node is handed to the
    // intrinsic, as a type name is not otherwise an operand.
    if (p->nodetype == typen) static_cast<ttypenode*>(p)->allowed = true;
    tdef* def = p->resultdef;
    // A class reference is accepted only inside class and static methods. Elsewhere the operand
    // must have an object type.
    if (def && (is_object_type(def) || (inside_class_method() && def->typ == classrefdef)))
        return new_inline_node(inl_typeof, false, p);
    emit_message(msgid::parser_e_classidentifierexpected);
    delete p;
    return terrornode::create();
}

// TypeInfo(expr)
tnode* parse_typeinfo() {
    // A class name can arrive wrapped in a VMT address node. The wrapper is removed first so that
    // the test below sees the type node itself.
    tnode* p = unwrap_loadvmtaddr(parenthesised_expression());
    if (p->nodetype == typen) {
        static_cast<ttypenode*>(p)->allowed = true;
        return new_inline_node(inl_typeinfo, false, p);
    }
    delete p;
    emit_message(msgid::parser_e_illegalparameterlist);
    // In contrast to TypeOf, the error node is placed inside the intrinsic, so the caller receives
    // a TypeInfo node in both cases.
    return new_inline_node(inl_typeinfo, false, terrornode::create());
}

/// `( first , second [, third] )` with the optional third when `third_allowed`; the chain in
/// source order (the head is the first).
tnode* source_order_arguments(bool second_optional, bool third_allowed) {
    consume_token(_LKLAMMER);
    tnode* first = expr();
    node_guard keep_first(first);
    tnode* second = nullptr;
    // The guards for the second and third argument are set while the variables are still nil. They
    // take effect as soon as an expression is assigned, and the variables are declared up front
    // for that purpose.
    node_guard keep_second(second);
    tnode* third = nullptr;
    node_guard keep_third(third);
    // A required second argument enters the branch even without a comma, and consume_token then
    // reports the missing one. An optional one is read only when a comma is present, so Inc(i)
    // yields a chain of one element.
    if (!second_optional || token == _COMMA) {
        consume_token(_COMMA);
        second = expr();
        if (third_allowed && try_consume_token(_COMMA)) third = expr();
    }
    consume_token(_RKLAMMER);
    // The chain is put together from its tail, since each element is created with its successor:
    // for Inc(i, 2) the element of 2 is made first and the element of i is set in front of it.
    tnode* chain = third ? tcallparanode::create(third, nullptr) : nullptr;
    if (second) chain = tcallparanode::create(second, chain);
    return tcallparanode::create(first, chain);
}

// Val(expr, expr [, expr])
tnode* parse_val() {
    consume_token(_LKLAMMER);
    // Each argument is put in front of the earlier ones, so the chain is in reverse source order:
    // Val(s, v, code) gives code, v, s. The order is the opposite of what source_order_arguments
    // builds for Inc and Include.
    tnode* chain = tcallparanode::create(expr(), nullptr);
    node_guard keep(chain);
    consume_token(_COMMA);
    chain = tcallparanode::create(expr(), chain);
    if (try_consume_token(_COMMA)) chain = tcallparanode::create(expr(), chain);
    consume_token(_RKLAMMER);
    return new_inline_node(inl_val, false, chain);
}

// Assert(expr [, expr])
tnode* parse_assert() {
    consume_token(_LKLAMMER);
    tnode* condition = expr();
    node_guard keep_condition(condition);
    // A missing message is replaced by a string constant, so the intrinsic always receives exactly
    // two arguments, the condition first.
    tnode* message = try_consume_token(_COMMA) ? expr() : tstringconstnode::create("");
    node_guard keep_message(message);
    consume_token(_RKLAMMER);
    return new_inline_node(inl_assert, false,
                           tcallparanode::create(condition, tcallparanode::create(message, nullptr)));
}

// Addr(expr)
tnode* parse_addr() {
    auto* p = taddrnode::create(parenthesised_expression());
    // The flag records the switch setting in force at this place of the source. A later change of
    // the switch does not affect the node.
    if (current_settings.local_switches.contains(cs_typed_addresses))
        p->flags.include(nf_typedaddr);
    return p;
}

/// Break, Continue (`macpas_name` false) or Leave, Cycle (true): a loop exit in the mode that
/// names it so, else 5000 for the name.
tnode* parse_loop_exit(bool is_break, bool macpas_name, const std::string& name) {
    // Both sides are booleans, so they differ exactly when the name belongs to the other mode. In
    // MacPas mode Break compares true with false and is reported as unknown, while Leave compares
    // true with true and passes.
    if (current_settings.mode_switches.contains(m_mac) != macpas_name) {
        emit_message1(msgid::sym_e_identifiernotfound, name);
        return terrornode::create();
    }
    if (is_break) return tbreaknode::create();
    return tcontinuenode::create();
}

// Slice(expr, expr), only as a call argument
tnode* parse_slice(bool was_in_call_arguments) {
    consume_token(_LKLAMMER);
    tnode* array = expr();
    node_guard keep_array(array);
    // The flag has to come in as a parameter: parse_builtin_call has already set in_call_arguments
    // for the arguments of Slice itself, so the global would read true here in every case. The
    // second argument is still parsed and thrown away, which leaves the scanner behind the closing
    // parenthesis.
    if (!was_in_call_arguments) {
        consume_token(_COMMA);
        delete expr();
        consume_token(_RKLAMMER);
        delete array;
        emit_message(msgid::parser_e_slicecantbeusedoutside);
        return terrornode::create();
    }
    consume_token(_COMMA);
    tnode* count = nullptr;
    // After an error the count is not parsed. Its tokens are skipped, including the closing
    // parenthesis, and an error node takes its place so that the intrinsic still has two
    // arguments.
    if (codegen_error) {
        count = terrornode::create();
        node_guard keep_count(count);
        skip_to_closing_parenthesis();
    } else {
        count = expr();
        node_guard keep_count(count);
        consume_token(_RKLAMMER);
    }
    return new_inline_node(inl_slice, false,
                           tcallparanode::create(array, tcallparanode::create(count, nullptr)));
}

// Exit [( [value] )]
tnode* parse_exit() {
    if (!try_consume_token(_LKLAMMER)) return texitnode::create(nullptr);
    // Stays nil outside a routine; the tests below treat that like a wrong name or a missing
    // result.
    tprocdef* pd = current_procinfo ? current_procinfo->procdef : nullptr;
    if (current_settings.mode_switches.contains(m_mac)) {
        // In MacPas mode the parentheses hold the name of the routine to leave, which must be the
        // current one. After the message the identifier and the parenthesis are still consumed, so
        // parsing goes on behind the statement.
        if (token != _ID || !pd || !pd->procsym || pattern != pd->procsym->name())
            emit_message(msgid::parser_e_exitsparametermust);
        consume_token(_ID);
        consume_token(_RKLAMMER);
        return texitnode::create(nullptr);
    }
    if (try_consume_token(_RKLAMMER)) return texitnode::create(nullptr);
    tnode* value = expr();
    {
        // The guard gets a block of its own so that it is gone before the value is deleted further
        // down.
        node_guard keep(value);
        consume_token(_RKLAMMER);
    }
    // A value is refused inside an except block and in routines without a result. It is then
    // dropped and a plain exit node is returned, so the statement keeps its control flow after the
    // message.
    if (block_type == bt_except) {
        emit_message(msgid::parser_e_exitwithargumentcant);
        delete value;
        value = nullptr;
    } else if (!pd || !pd->returndef || is_void_type(pd->returndef)) {
        emit_message(msgid::parser_e_procedurescantreturn);
        delete value;
        value = nullptr;
    }
    return texitnode::create(value);
}

/// Text name of a type for 4008.
std::string type_name_of(tnode* p) {
    return p->resultdef ? p->resultdef->type_name() : error_def->type_name();
}

/// The root class of `def`.
tobjectdef* root_class(tobjectdef* def) {
    // Follows the parent links to the class without an ancestor. The argument must not be nil.
    while (def->childof)
        def = def->childof;
    return def;
}

/// MacPas `New(obj)` and `Dispose(obj)` of a class: its CREATE or FREE method.
tnode* parse_macpas_class_new_dispose(tnode* p, bool is_new) {
    // Entered behind the object expression with the closing parenthesis still unread; each return
    // below consumes it. The function takes ownership of p.
    node_guard keep_p(p);
    auto* classdef = static_cast<tobjectdef*>(p->resultdef);
    tsym* member = lookup_symbol_in_class(root_class(classdef), is_new ? "CREATE" : "FREE");
    // New calls the constructor through the class type and keeps p as the target of the
    // assignment. Dispose calls the method on p itself.
    tnode* object = is_new ? static_cast<tnode*>(tloadvmtaddrnode::create(ttypenode::create(classdef)))
                           : p;
    // For Dispose the node now belongs to `object`. Clearing p keeps the two guards from owning
    // the same node.
    if (!is_new) p = nullptr;
    node_guard keep_object(object);
    if (!member) {
        delete object;
        object = nullptr;
        // For Dispose p is already nil here, and the delete does nothing.
        delete p;
        p = nullptr;
        consume_token(_RKLAMMER);
        return terrornode::create();
    }
    bool again = false;
    // Replaces `object` with the call node built over it, which is why the variable is passed by
    // reference and examined again afterwards.
    read_class_member(classdef, false, member, object, again, {});
    run_type_check(object);
    if (object->nodetype != calln || !static_cast<tcallnode*>(object)->routine_def)
        raise_internal_error(2005061202);
    auto* call = static_cast<tcallnode*>(object);
    tnode* result = call;
    if (is_new) {
        if (static_cast<tprocdef*>(call->routine_def)->proctypeoption != potype_constructor)
            emit_message(msgid::parser_e_expressionmustbeconstructor);
        // CREATE was looked up in the root class, so the call is given the type of the variable.
        // The assignment then has the same type on both sides.
        call->resultdef = p->resultdef;
        result = tassignmentnode::create(p, call);
        // The assignment now owns both p and the call. p is cleared and `object` set to the new
        // root, so one guard covers the whole tree during the type check, which may replace that
        // root.
        p = nullptr;
        object = result;
        run_type_check(object);
        result = object;
    }
    consume_token(_RKLAMMER);
    return result;
}

/// New(p) and Dispose(p) of a typed pointer: the allocation or release with the managed
/// contents set up or finalised.
tnode* simple_new_dispose(tnode* p, bool is_new) {
    tdef* def = p->resultdef;
    // This function leaves the closing parenthesis to its caller, on the error path as well.
    if (!def || def->typ != pointerdef) {
        emit_message1(msgid::type_e_pointertypeexpected, type_name_of(p));
        delete p;
        return terrornode::create();
    }
    tdef* pointed = static_cast<tpointerdef*>(def)->pointeddef;
    // Only a warning: an object with a VMT is still allocated or released, but no constructor or
    // destructor runs in this form.
    if (is_object_type(pointed) &&
        static_cast<tobjectdef*>(pointed)->objectoptions.contains(oo_has_vmt))
        emit_message(msgid::parser_w_useextendedsyntaxof);
    // For an untyped pointer the TP and Delphi modes give a warning and the other modes an error.
    // The node tree is built either way.
    if (is_void_type(pointed)) {
        const tmodeswitches& m = current_settings.mode_switches;
        emit_message(m.contains(m_tp7) || m.contains(m_delphi)
                         ? msgid::parser_w_useofnewordisposefor
                         : msgid::parser_e_useofnewordisposeis);
    }
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    if (is_new) {
        // The new address is kept in a temp until the contents are initialised, and is stored into
        // p last. The designator p thus occurs once in the tree, however many steps need the
        // address.
        ttempcreatenode* temp = ttempcreatenode::create(def, def->size(), tt_persistent, true);
        append_statement(cursor, temp);
        append_statement(cursor, tassignmentnode::create(
                                     ttemprefnode::create(temp),
                                     tcallnode::create_compilerproc(
                                         "zvk_getmem", one_argument(type_size_const(pointed)))));
        if (pointed->needs_init_table())
            append_statement(cursor, initialize_node(tderefnode::create(ttemprefnode::create(temp))));
        append_statement(cursor, tassignmentnode::create(p, ttemprefnode::create(temp)));
        append_statement(cursor, ttempdeletenode::create(temp));
    } else {
        // Managed contents must be finalised while the memory is still allocated, hence before the
        // release. The finaliser gets a copy because p itself becomes the argument of the release
        // call, and a node can have one owner only.
        if (pointed->needs_init_table())
            append_statement(cursor, finalize_node(tderefnode::create(tnode::copy_tree(p))));
        append_statement(cursor, tcallnode::create_compilerproc("zvk_freemem", one_argument(p)));
    }
    return block;
}


/// New(p, Constructor(...)) and Dispose(p, Destructor(...)) of a pointer to an object.
tnode* extended_new_dispose(tnode* p, bool is_new) {
    node_guard keep_p(p);
    // Name and position are saved before the identifier is consumed, as both globals then describe
    // the next token.
    const std::string method = pattern;
    const tfileposinfo method_pos = token_filepos;
    consume_token(_ID);
    tdef* def = p->resultdef;
    if (!def || def->typ != pointerdef) {
        emit_message1(msgid::type_e_pointertypeexpected, type_name_of(p));
        delete p;
        // Cleared at once, because skipping can still unwind at the end of the file and the guard
        // would delete the node again. The other error exits follow the same pattern.
        p = nullptr;
        skip_to_closing_parenthesis();
        return terrornode::create();
    }
    tdef* pointed = static_cast<tpointerdef*>(def)->pointeddef;
    if (!is_object_type(pointed)) {
        emit_message_at(method_pos, is_class_type(pointed)
                                        ? msgid::parser_e_theextendedsyntaxof
                                        : msgid::parser_e_pointertoobjectexpected);
        delete p;
        p = nullptr;
        skip_to_closing_parenthesis();
        return terrornode::create();
    }
    auto* objectdef = static_cast<tobjectdef*>(pointed);
    const tfileposinfo saved = current_filepos;
    // Messages given during the lookup should point at the method name, not at the token behind
    // it. The old position is put back right afterwards.
    current_filepos = method_pos;
    tsym* member = lookup_symbol_in_class(objectdef, method);
    current_filepos = saved;
    const int32_t wrong_call = is_new ? msgid::parser_e_expressionmustbeconstructor
                                      : msgid::parser_e_expressionmustbedestructor;
    if (!member || member->typ != procsym) {
        emit_message_at(method_pos, wrong_call);
        delete p;
        p = nullptr;
        skip_to_closing_parenthesis();
        return terrornode::create();
    }
    // The method works on p^. New needs p once more as the target of the assignment, so a copy is
    // dereferenced; Dispose has no further use for p and gives it away.
    tnode* object = tderefnode::create(is_new ? tnode::copy_tree(p) : p);
    if (!is_new) p = nullptr;
    node_guard keep_object(object);
    run_type_check(object);
    const tcallnodeflag flag = is_new ? cnf_new_call : cnf_dispose_call;
    // In this mode the destructor call is built directly, without arguments. Empty parentheses are
    // accepted. For Dispose(p, Done(1)) the `(` is consumed, the `)` test fails on 1, and the rest
    // up to the inner `)` is skipped after a message; the outer one is consumed at the end.
    if (!is_new && current_settings.mode_switches.contains(m_zvk)) {
        object = tcallnode::create(nullptr, static_cast<tprocsym*>(member), member->owner, object,
                                   {flag});
        if (try_consume_token(_LKLAMMER) && !try_consume_token(_RKLAMMER)) {
            emit_message(msgid::parser_e_destructorscanthave);
            skip_to_closing_parenthesis();
        }
    } else {
        bool again = false;
        read_class_member(objectdef, false, member, object, again, {flag});
    }
    run_type_check(object);
    // Overload resolution can fail, or an error can leave another node in place of the call. The
    // routine's kind may be read only when a routine was found.
    const bool resolved =
        object->nodetype == calln && static_cast<tcallnode*>(object)->routine_def;
    if (!resolved) {
        emit_codegen_message(wrong_call);
        delete p;
        p = nullptr;
        consume_token(_RKLAMMER);
        return object;
    }
    auto* call = static_cast<tcallnode*>(object);
    const tproctypeoption kind = static_cast<tprocdef*>(call->routine_def)->proctypeoption;
    tnode* result = call;
    if (is_new) {
        if (kind != potype_constructor) emit_message(msgid::parser_e_expressionmustbeconstructor);
        // The constructor call is given the pointer type, so that the result is an ordinary
        // assignment p := call. This comes after the kind check, whose message does not stop the
        // construction.
        call->resultdef = def;
        object = tassignmentnode::create(p, call);
        p = nullptr;
        run_type_check(object);
        result = object;
    } else if (kind != potype_destructor) {
        emit_message(msgid::parser_e_expressionmustbedestructor);
    }
    consume_token(_RKLAMMER);
    return result;
}

} // namespace

tnode* parse_new_dispose_call(bool is_new) {
    consume_token(_LKLAMMER);
    tnode* p = expr();
    node_guard keep(p);
    // New overwrites the pointer, so it need not hold a value yet. Dispose reads it first and
    // therefore requires it to be initialised.
    if (is_new)
        mark_variable_state(p, vs_written, {});
    else
        mark_variable_state(p, vs_readwritten, {vsf_must_be_valid});
    const bool macpas = current_settings.mode_switches.contains(m_mac);
    // The functions called below take over the node. Clearing p first ends this guard's claim, so
    // the node has a single owner during each of them.
    tnode* taken = p;
    p = nullptr;
    if (macpas && is_class_type(taken->resultdef))
        return parse_macpas_class_new_dispose(taken, is_new);
    // MacPas mode has no form with a method name, so a comma there ends up as a missing closing
    // parenthesis. The simple form leaves that token to be consumed here, while the other two
    // helpers consume it themselves.
    if (macpas || token != _COMMA) {
        tnode* result = simple_new_dispose(taken, is_new);
        node_guard keep_result(result);
        consume_token(_RKLAMMER);
        return result;
    }
    consume_token(_COMMA);
    return extended_new_dispose(taken, is_new);
}

tnode* parse_new_function() {
    consume_token(_LKLAMMER);
    // Only the type is wanted of the factor, on every way out.
    const std::unique_ptr<tnode> t(parse_factor(false));
    // The function form takes a pointer type, as in New(PItem), not a variable. The two messages
    // distinguish an operand that is no type name from a type that is no pointer.
    if (t->nodetype != typen || !t->resultdef || t->resultdef->typ != pointerdef) {
        if (t->nodetype != typen)
            emit_message(msgid::type_e_typeidentifierexpected);
        else
            emit_message1(msgid::type_e_pointertypeexpected, type_name_of(t.get()));
        skip_to_closing_parenthesis();
        return terrornode::create();
    }
    auto* pointer = static_cast<tpointerdef*>(t->resultdef);
    tdef* pointed = pointer->pointeddef;
    if (try_consume_token(_RKLAMMER)) {
        if (is_object_type(pointed) &&
            static_cast<tobjectdef*>(pointed)->objectoptions.contains(oo_has_vmt))
            emit_message(msgid::parser_w_useextendedsyntaxof);
        tstatementnode* cursor = nullptr;
        tblocknode* block = new_statement_block(cursor);
        ttempcreatenode* temp =
            ttempcreatenode::create(pointer, pointer->size(), tt_persistent, true);
        append_statement(cursor, temp);
        append_statement(cursor, tassignmentnode::create(
                                     ttemprefnode::create(temp),
                                     tcallnode::create_compilerproc(
                                         "zvk_getmem", one_argument(type_size_const(pointed)))));
        if (pointed->needs_init_table())
            append_statement(
                cursor, tcallnode::create_compilerproc(
                            "zvk_initialize",
                            params_in_source_order(
                                {ttemprefnode::create(temp),
                                 taddrnode::create_internal(trttinode::create(pointed, initrtti))})));
        // The value of the block is its last statement, so the temp has to be dealt with before it
        // is read. It is therefore released to normal instead of being deleted outright as in
        // simple_new_dispose, and the reference that follows can still use it.
        append_statement(cursor, ttempdeletenode::create_release_to_normal(temp));
        append_statement(cursor, ttemprefnode::create(temp));
        return block;
    }
    consume_token(_COMMA);
    if (!is_object_type(pointed)) {
        emit_message(msgid::parser_e_pointertoobjectexpected);
        skip_to_closing_parenthesis();
        return terrornode::create();
    }
    auto* objectdef = static_cast<tobjectdef*>(pointed);
    tsym* member = nullptr;
    TSymtable* table = nullptr;
    // The lookup uses `pattern`, so it has to run before the identifier is consumed. An unknown
    // name leaves `member` nil and is reported by the constructor test further down.
    lookup_class_member(objectdef, nullptr, pattern, member, table);
    consume_token(_ID);
    expression_value_used = false;
    // There is no instance yet, so the constructor is reached through the object type. If no
    // member was found this type node stays in place and fails the test for a call below.
    tnode* call = ttypenode::create(objectdef);
    node_guard keep_call(call);
    bool again = false;
    if (member)
        read_class_member(objectdef, false, member, call, again, {cnf_new_call});
    run_type_check(call);
    if (call->nodetype != calln || !static_cast<tcallnode*>(call)->routine_def ||
        static_cast<tprocdef*>(static_cast<tcallnode*>(call)->routine_def)->proctypeoption !=
            potype_constructor)
        emit_message(msgid::parser_e_expressionmustbeconstructor);
    // The expression delivers the address of the new object, so its type is the pointer type named
    // as first argument, not the object type.
    call->resultdef = pointer;
    consume_token(_RKLAMMER);
    return call;
}

namespace {

/// `( arguments )` without colon formats: the chain in reverse source order, or nil.
tnode* bracketed_arguments() {
    // Only errors in these arguments may silence the routine's own messages.
    codegen_error = false;
    consume_token(_LKLAMMER);
    tnode* chain = parse_call_arguments(false, false, _RKLAMMER);
    node_guard keep(chain);
    consume_token(_RKLAMMER);
    return chain;
}

/// SetLength of a dynamic array: the lengths stored in a temp, passed by address.
tnode* dynarray_setlength(tnode* chain, int count) {
    // The chain is in reverse source order: the lengths take the indices 0 to count - 1 and the
    // array, written first, has index count.
    tnode* destination = take_value(chain, count);
    // In this function the local name hides the type kind of the same name, so a comparison of typ
    // with arraydef cannot be written here.
    tdef* arraydef = destination->resultdef;
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    const int32_t size = predef_native_int->size();
    // One temp holds all lengths side by side. With 4-byte integers SetLength(a, 10, 20) needs 8
    // bytes: 20 goes to offset 0 and 10 to offset 4.
    ttempcreatenode* temp =
        ttempcreatenode::create(predef_native_int, size * count, tt_persistent, false);
    append_statement(cursor, temp);
    // The chain holds the last length first: it goes to offset 0.
    for (int k = 0; k < count; ++k)
        append_statement(cursor, tassignmentnode::create(ttemprefnode::create_offset(temp, size * k),
                                                          take_value(chain, k)));
    append_statement(
        cursor,
        tcallnode::create_compilerproc(
            "zvk_dynarray_setlength",
            params_in_source_order({ttypeconvnode::create_internal(destination, predef_void_pointer),
                                    taddrnode::create_internal(trttinode::create(arraydef, initrtti)),
                                    longint_const(count),
                                    taddrnode::create_internal(ttemprefnode::create(temp))})));
    append_statement(cursor, ttempdeletenode::create(temp));
    // All values have been taken out by now, so this frees just the empty chain elements.
    delete chain;
    return block;
}

} // namespace

tnode* parse_setlength() {
    tnode* chain = bracketed_arguments();
    // Owned here until the call takes it: a fatal message on the way frees it.
    node_guard keep_chain(chain);
    const int n = chain_length(chain);
    if (n == 0) {
        emit_codegen_message1(msgid::parser_e_wrongnumberofparameters, "SetLength");
        delete chain;
        chain = nullptr;
        return terrornode::create();
    }
    // All arguments but the destination are lengths. Since the destination comes first in the
    // source, it is the last element of the chain.
    const int count = n - 1;
    for (int k = 0; k < count; ++k) {
        tnode*& length = chain_value(chain, k);
        mark_variable_state(length, vs_read, {vsf_must_be_valid});
        insert_type_conversion(length, predef_native_int);
    }
    bool ok = true;
    // The destination alone is an error, but it is still checked below, so messages about the
    // destination are given as well. `ok` suppresses the later type messages.
    if (count == 0) {
        emit_codegen_message1(msgid::parser_e_wrongnumberofparameters, "SetLength");
        ok = false;
    }
    tnode*& destination = chain_value(chain, count);
    ++para_check_depth;
    check_assignable(destination, true);
    --para_check_depth;
    mark_variable_state(destination, vs_written, {});
    tdef* def = destination->resultdef;
    const bool is_string = is_string_type(def);
    const bool is_dynarray = is_dynamic_array_type(def);
    if (ok && !is_string && !is_dynarray) {
        emit_codegen_message(msgid::type_e_typemismatch);
        ok = false;
    }
    // Several lengths need as many nested dynamic arrays. The outermost level was tested above, so
    // the loop starts at 1. For an array of array of Integer and three lengths, step 1 finds the
    // inner array and step 2 finds Integer and reports the number of parameters. A string takes a
    // single length.
    if (ok && count > 1) {
        if (is_string) {
            emit_codegen_message(msgid::type_e_typemismatch);
            ok = false;
        } else {
            tdef* element = def;
            for (int k = 1; k < count && ok; ++k) {
                element = static_cast<tarraydef*>(element)->elementdef;
                if (!is_dynamic_array_type(element)) {
                    emit_codegen_message1(msgid::parser_e_wrongnumberofparameters, "SetLength");
                    ok = false;
                }
            }
        }
    }
    if (!ok) {
        delete chain;
        chain = nullptr;
        return terrornode::create();
    }
    // Moves the chain out of the guarded variable before it is given away, so the guard cannot
    // free what the call now owns.
    tnode* arguments = chain;
    chain = nullptr;
    if (is_dynarray) return dynarray_setlength(arguments, count);
    // The helper is selected by the name of the string type. The chain goes to it unchanged,
    // because helper calls take their arguments in reverse source order.
    const std::string kind = static_cast<tstringdef*>(def)->string_type_name();
    return tcallnode::create_compilerproc("zvk_" + kind + "_setlength", arguments);
}

tnode* parse_initialize() {
    tnode* chain = bracketed_arguments();
    if (chain_length(chain) != 1) {
        emit_codegen_message1(msgid::parser_e_wrongnumberofparameters, "Initialize");
        delete chain;
        return terrornode::create();
    }
    // The value is taken out first, so that deleting the chain leaves it intact for the
    // initialisation node.
    tnode* value = take_value(chain, 0);
    delete chain;
    return initialize_node(value);
}

tnode* parse_finalize() {
    tnode* chain = bracketed_arguments();
    const int n = chain_length(chain);
    if (n == 1) {
        tnode* value = take_value(chain, 0);
        delete chain;
        return finalize_node(value);
    }
    if (n != 2) {
        emit_codegen_message1(msgid::parser_e_wrongnumberofparameters, "Finalize");
        delete chain;
        return terrornode::create();
    }
    // Reverse source order: the count is the head.
    tnode* count = take_value(chain, 0);
    tnode* value = take_value(chain, 1);
    delete chain;
    // The type is read while `value` is still at hand. It supplies both the RTTI and the element
    // size for the helper, and the count is converted to a longint to match.
    tdef* def = value->resultdef;
    insert_type_conversion(count, predef_longint);
    return tcallnode::create_compilerproc(
        "zvk_finalize_array",
        params_in_source_order({taddrnode::create_internal(value),
                                taddrnode::create_internal(trttinode::create(def, initrtti)),
                                count, type_size_const(def)}));
}

tnode* parse_copy() {
    tnode* chain = bracketed_arguments();
    const int n = chain_length(chain);
    if (n == 0) {
        emit_codegen_message1(msgid::parser_e_wrongnumberofparameters, "Copy");
        return terrornode::create();
    }
    // The first source argument is the last chain element. Its type alone decides which helper is
    // called.
    tdef* def = chain_value(chain, n - 1)->resultdef;
    if (is_dynamic_array_type(def)) {
        if (n != 1 && n != 3) {
            emit_codegen_message1(msgid::parser_e_wrongnumberofparameters, "Copy");
            delete chain;
            return terrornode::create();
        }
        // For Copy(a, 2, 5) the chain is 5, 2, a, so index 1 is the start and index 0 the count.
        // With the array alone both are -1. The two are copied because the chain that owns them is
        // deleted before the call is built.
        tnode* start = n == 3 ? tnode::copy_tree(chain_value(chain, 1)) : longint_const(-1);
        tnode* count = n == 3 ? tnode::copy_tree(chain_value(chain, 0)) : longint_const(-1);
        tnode* array = take_value(chain, n - 1);
        delete chain;
        return tcallnode::create_compilerproc_typed(
            "zvk_dynarray_copy",
            params_in_source_order({ttypeconvnode::create_internal(array, predef_void_pointer),
                                    taddrnode::create_internal(trttinode::create(def, initrtti)),
                                    start, count}),
            def);
    }
    // ShortString is the fallback, and the tests below run from wide to narrow exceptions. A char
    // array of 255 elements still fits a ShortString, one of 256 goes to the AnsiString helper. A
    // PChar does so only while AnsiStrings are switched on.
    std::string helper = "zvk_shortstr_copy";
    if (is_ansistring_type(def) || (is_char_array_type(def) && static_cast<tarraydef*>(def)->element_count() > 255) ||
        (current_settings.local_switches.contains(cs_ansistrings) && is_pchar_type(def)))
        helper = "zvk_ansistr_copy";
    else if (is_widestring_type(def) || is_widechar_array_type(def) || is_pwidechar_type(def))
        helper = "zvk_widestr_copy";
    else if (is_char_type(def))
        helper = "zvk_char_copy";
    return tcallnode::create_compilerproc(helper, chain);
}

tnode* parse_builtin_call(tinlinenumber number) {
    // Both flags have to be read before the scope object is created and before arguments are
    // parsed, since these steps change them. Slice and New depend on the situation around the
    // call, not inside it.
    const bool was_in_call_arguments = in_call_arguments;
    const bool value_used = expression_value_used;
    call_arguments_scope scope;
    switch (number) {
    case inl_ord:
    case inl_length:
    case inl_low:
    case inl_high:
    case inl_pred:
    case inl_succ:
    case inl_seg: return new_inline_node(number, false, parenthesised_expression());
    case inl_write:
    case inl_writeln:
    case inl_read:
    case inl_readln: {
        tnode* chain = nullptr;
        // The parentheses are optional for these four, and without them the chain stays nil. Colon
        // formats such as x:8:2 are accepted for the two writing routines only.
        if (try_consume_token(_LKLAMMER)) {
            chain = parse_call_arguments(number == inl_write || number == inl_writeln, false,
                                         _RKLAMMER);
            node_guard keep(chain);
            consume_token(_RKLAMMER);
        }
        return new_inline_node(number, false, chain);
    }
    // Str requires its parentheses, unlike Write, and accepts colon formats.
    case inl_str: {
        consume_token(_LKLAMMER);
        tnode* chain = parse_call_arguments(true, false, _RKLAMMER);
        node_guard keep(chain);
        consume_token(_RKLAMMER);
        return new_inline_node(number, false, chain);
    }
    case inl_concat: return parse_concat();
    case inl_assigned: return parse_assigned();
    case inl_ofs: return parse_ofs();
    case inl_sizeof: return parse_sizeof(false);
    case inl_bitsizeof: return parse_sizeof(true);
    case inl_typeof: return parse_typeof();
    case inl_val: return parse_val();
    // The step is optional here, while Include and Exclude below insist on both arguments.
    case inl_inc:
    case inl_dec: return new_inline_node(number, false, source_order_arguments(true, false));
    case inl_include:
    case inl_exclude: return new_inline_node(number, false, source_order_arguments(false, false));
    case inl_assert: return parse_assert();
    case inl_addr: return parse_addr();
    case inl_typeinfo: return parse_typeinfo();
    case inl_break: return parse_loop_exit(true, false, "Break");
    case inl_continue: return parse_loop_exit(false, false, "Continue");
    case inl_leave: return parse_loop_exit(true, true, "Leave");
    case inl_cycle: return parse_loop_exit(false, true, "Cycle");
    case inl_exit: return parse_exit();
    case inl_slice: return parse_slice(was_in_call_arguments);
    case inl_unaligned: return new_inline_node(number, false, one_argument(parenthesised_expression()));
    case inl_pack:
    case inl_unpack: {
        consume_token(_LKLAMMER);
        // The new chain replaces the old one in the guarded variable after every argument, so a
        // fatal message in a later argument frees all earlier ones.
        tnode* chain = tcallparanode::create(expr(), nullptr);
        node_guard keep(chain);
        consume_token(_COMMA);
        chain = tcallparanode::create(expr(), chain);
        consume_token(_COMMA);
        chain = tcallparanode::create(expr(), chain);
        consume_token(_RKLAMMER);
        // Prepending has produced the order c, b, a. The intrinsic gets the arguments in source
        // order, so the chain is turned round.
        return new_inline_node(number, false, reversed_chain(chain));
    }
    case inl_new:
        // New is a function where its value is needed, as in p := New(PItem) or inside an argument
        // list, and then expects a type. As a statement it expects a variable.
        if (value_used || was_in_call_arguments) return parse_new_function();
        return parse_new_dispose_call(true);
    case inl_dispose: return parse_new_dispose_call(false);
    case inl_setlength: return parse_setlength();
    case inl_finalize: return parse_finalize();
    case inl_copy: return parse_copy();
    case inl_initialize: return parse_initialize();
    // The numbers of routines the system unit declares as ordinary calls or that only the
    // compiler makes: no built-in symbol carries them.
    case inl_low_byte_of_word:
    case inl_high_byte_of_word:
    case inl_low_word_of_longint:
    case inl_high_word_of_longint:
    case inl_chr:
    case inl_reset_typed_file:
    case inl_rewrite_typed_file:
    case inl_set_text_buffer:
    case inl_frame_pointer:
    case inl_caller_address:
    case inl_caller_frame:
    case inl_const_sqr:
    case inl_const_abs:
    case inl_const_odd:
    case inl_const_far_pointer:
    case inl_const_swap_word:
    case inl_const_swap_longint:
    case inl_low_longword_of_qword:
    case inl_high_longword_of_qword:
    case inl_const_swap_qword:
    case inl_no_operation:
    case inl_trunc_real:
    case inl_round_real:
    case inl_frac_real:
    case inl_int_real:
    case inl_exp_real:
    case inl_cos_real:
    case inl_pi_real:
    case inl_abs_real:
    case inl_sqr_real:
    case inl_sqrt_real:
    case inl_arctan_real:
    case inl_ln_real:
    case inl_sin_real:
        raise_internal_error(15);
    }
    // Reached only for a number outside the listed ones. The switch has no default label, which
    // lets compilers that check enumerations point out a new built-in not handled here.
    raise_internal_error(15);
}

} // namespace kqc
