// The statements that open scopes, make temps or hand the source to another reader: with
// (member scopes over records and objects, a temp for a reference that is not a plain
// variable), try with finally or except and on-handlers, asm blocks and assembler routine
// bodies.
#include "parser/pstatwith.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "arm/rabase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/cgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/pass_1.h"
#include "parser/parser.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pstatmnt.h"
#include "parser/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

using node_guard = delete_on_unwind<tnode>;

/// Whether the with expression is a plain variable that can be reached again without a temp.
bool is_plain_with_reference(tnode* p) {
    // Peels off whatever cannot change which variable is meant: conversions that keep the type,
    // and indexing by a constant. `recs[3]` reduces to `recs` and may count as plain. `recs[i]`
    // stops at the index, because the body could change `i`, so it goes through a temp.
    for (;;) {
        if (p->nodetype == typeconvn && static_cast<ttypeconvnode*>(p)->convtype == tc_equal) {
            p = static_cast<ttypeconvnode*>(p)->left;
        } else if (p->nodetype == vecn && static_cast<tvecnode*>(p)->right->nodetype == ordconstn) {
            p = static_cast<tvecnode*>(p)->left;
        } else {
            break;
        }
    }
    // Field accesses, dereferences and calls end up here as something other than a load node and
    // therefore get a temp.
    if (p->nodetype != loadn) return false;
    tsym* sym = static_cast<tloadnode*>(p)->symbol;
    if (!sym || !sym->owner) return false;
    const TSymtable* owner = sym->owner;
    // Unit-level variables qualify at once. Otherwise the owner must be the local or parameter
    // table of the routine being parsed, so a variable of an enclosing routine still goes through
    // a temp.
    if (owner->table_type == globalsymtable || owner->table_type == staticsymtable) return true;
    if (!current_procinfo || !current_procinfo->procdef) return false;
    return owner == current_procinfo->procdef->localst ||
           owner == current_procinfo->procdef->parast;
}

tnode* new_temp_ref(ttempcreatenode* temp) {
    tnode* ref = ttemprefnode::create(temp);
    ref->fileinfo = {};
    return ref;
}

/// The temps a with expression that is no plain variable needs, appended to `block` behind
/// `cursor`; `expression` is taken over, the reference node the members are reached through
/// is returned.
tnode* make_with_temps(tnode* expression, tstatementnode*& cursor, ttempcreatenode*& call_temp,
                       ttempcreatenode*& pointer_temp) {
    // A call result is stored first, so the call runs once however many members the body touches,
    // and the address taken further down has a variable to point at. The type check on the new
    // reference has to come before its `resultdef` is read.
    if (expression->nodetype == calln) {
        tdef* def = expression->resultdef;
        call_temp = ttempcreatenode::create(def, def->size(), tt_persistent, true);
        append_statement(cursor, call_temp);
        append_statement(cursor, tassignmentnode::create(new_temp_ref(call_temp), expression));
        expression = new_temp_ref(call_temp);
        run_type_check(expression);
    }
    tdef* def = expression->resultdef;
    tnode* ref = nullptr;
    tnode* value = nullptr;
    // A class or interface value is itself a pointer, so copying its 4 bytes is enough and members
    // are reached straight through the temp.
    if (is_class_or_interface_type(def)) {
        pointer_temp = ttempcreatenode::create(def, 4, tt_persistent, true);
        value = expression;
        ref = new_temp_ref(pointer_temp);
    } else {
        // A record or object is held by address, so the body changes the original and not a copy.
        // For `with a[i] do`, the element is fixed on entry, and a later change to `i` does not
        // move the reference.
        pointer_temp = ttempcreatenode::create(new tpointerdef(def), 4, tt_persistent, true);
        value = taddrnode::create(expression);
        ref = tderefnode::create(new_temp_ref(pointer_temp));
        ref->fileinfo = {};
    }
    tnode* create = pointer_temp;
    run_type_check(create);
    // The order in the block matters: the temp is created, then filled, and the body that uses it
    // is appended by the caller afterwards.
    append_statement(cursor, create);
    append_statement(cursor, tassignmentnode::create(new_temp_ref(pointer_temp), value));
    // The reference is type-checked before it is handed back, since the caller copies it for the
    // ancestor tables.
    run_type_check(ref);
    return ref;
}

/// Pushes one with table per ancestor of `def` (root first, so the most derived are searched
/// first), each over its own copy of `ref`.
void push_ancestor_with_symtables(tobjectdef* def, tnode* ref,
                                  std::vector<std::unique_ptr<twithsymtable>>& tables) {
    // The walk starts at the parent, so `def` itself is left to the caller. For TC derived from TB
    // derived from TA, the list is TB, TA; the reverse loop pushes TA, then TB, and the caller
    // adds TC on top.
    std::vector<tobjectdef*> ancestors;
    for (tobjectdef* a = def->childof; a; a = a->childof)
        ancestors.push_back(a);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        tables.push_back(std::make_unique<twithsymtable>(def, (*it)->member_table->sym_list.get(),
                                                         tnode::copy_tree(ref)));
        // The stack gets a bare pointer while `tables` keeps ownership, so a table must be popped
        // before the vector is cleared.
        symtable_stack->push(tables.back().get());
    }
}

// Declared ahead because the two functions call each other: `with a, b do` is parsed as a with on
// `b` nested inside the one on `a`.
tnode* parse_with_expression();

/// The rest of a with statement: more expressions after `,`, or `do` and the body.
tnode* parse_with_body() {
    // The next expression is parsed while the tables of the previous one are still on the stack,
    // so in `with a, b do` the name `b` may be a field of `a`.
    if (try_consume_token(_COMMA)) return parse_with_expression();
    consume_token(_DO);
    return token == _SEMICOLON ? terrornode::create() : parse_statement();
}

// with expression {, expression} do statement
tnode* parse_with_expression() {
    tnode* expression = parse_value_expression(true);
    tdef* def = nullptr;
    {
        // The guard covers just the type check; after this block the expression is either deleted
        // by hand or passed on.
        node_guard keep(expression);
        run_type_check_failed(expression);
        def = expression->resultdef;
    }
    // On a wrong type the rest of the statement is still parsed, without a member scope, so the
    // parser ends up behind it. The resulting tree is thrown away and the caller gets null.
    if (!def || (def->typ != recorddef && !is_object_type(def) && !is_class_type(def))) {
        delete expression;
        emit_message(msgid::parser_e_expressiontypemust);
        tnode* body = nullptr;
        if (try_consume_token(_COMMA)) {
            body = parse_with_expression();
        } else {
            consume_token(_DO);
            if (token != _SEMICOLON) body = parse_statement();
        }
        delete body;
        return nullptr;
    }

    tnode* ref = expression;
    tblocknode* block = nullptr;
    tstatementnode* cursor = nullptr;
    ttempcreatenode* call_temp = nullptr;
    ttempcreatenode* pointer_temp = nullptr;
    // For a plain variable `block` stays null and the expression itself serves as the reference.
    if (!is_plain_with_reference(expression)) {
        block = new_statement_block(cursor);
        ref = make_with_temps(expression, cursor, call_temp, pointer_temp);
    }
    // The with tables take the reference over, and free it with themselves.
    delete_on_unwind<tblocknode> keep_block(block);

    std::vector<std::unique_ptr<twithsymtable>> tables;
    // The tables below are built after a cast to `tabstractrecorddef`, so any other kind of type
    // has to stop here.
    if (def->typ != objectdef && def->typ != recorddef) raise_internal_error(200601271);
    // Ancestors come first for two reasons: their members must be found after those of `def`, and
    // they copy `ref`, which the last table then takes over.
    if (def->typ == objectdef)
        push_ancestor_with_symtables(static_cast<tobjectdef*>(def), ref, tables);
    tables.push_back(std::make_unique<twithsymtable>(
        def, static_cast<tabstractrecorddef*>(def)->member_table->sym_list.get(), ref));
    symtable_stack->push(tables.back().get());

    tnode* body = nullptr;
    // The stack outlives this call, so the tables have to leave it on an exception too, newest
    // first, before the vector destroys them.
    try {
        body = parse_with_body();
    } catch (...) {
        for (auto it = tables.rbegin(); it != tables.rend(); ++it)
            symtable_stack->pop(it->get());
        throw;
    }
    for (auto it = tables.rbegin(); it != tables.rend(); ++it)
        symtable_stack->pop(it->get());
    tables.clear();

    // Without temps there is nothing to wrap, and the body alone is the result, possibly null
    // after an error in a nested with.
    if (!block) return body;
    if (body) append_statement(cursor, body);
    // The temps are released behind the body because its member accesses go through them. For a
    // call returning a record there are two: the stored result and the pointer to it.
    append_statement(cursor, ttempdeletenode::create(pointer_temp));
    if (call_temp) append_statement(cursor, ttempdeletenode::create(call_temp));
    return block;
}

/// Makes the next exception-block number current.
void next_try_block() {
    // The counter just goes up here, while the current number is put back when a try statement
    // ends. Starting from 0, an outer try gets 1, a try-finally nested in its body gets 2 and 3,
    // the body continues as 1, and the outer finally part gets 4.
    ++try_block_counter;
    current_try_block = try_block_counter;
}

/// The handler class named by `sym` (a class type), else the error type after 4009.
tobjectdef* handler_class(tsym* sym) {
    // A null symbol, a symbol that is no type and a type that is no class each report the error
    // and yield null, which the caller takes as the sign to drop the handler.
    if (sym && sym->typ == typesym) {
        tdef* def = static_cast<ttypesym*>(sym)->typedef_;
        if (is_class_type(def)) return static_cast<tobjectdef*>(def);
        emit_message1(msgid::type_e_classtypeexpectedbut,
                      def ? def->type_name() : error_def->type_name());
    } else {
        emit_message1(msgid::type_e_classtypeexpectedbut, error_def->type_name());
    }
    return nullptr;
}

/// One on-handler: `on [name :] class do statement`; an error node when the class is wrong.
tnode* parse_on_handler() {
    consume_token(_ON);
    if (token != _ID) {
        consume_token(_ID);
        return terrornode::create();
    }
    // Both spellings are copied before the token is consumed, as the scanner reuses these buffers.
    // Whether the name is a variable or the class is not known until the next token: `on E: EFoo
    // do` against `on EFoo do`.
    const std::string name = pattern;
    const std::string real_name = original_pattern;
    consume_token(_ID);
    tobjectdef* classdef = nullptr;
    TSymtable* exception_table = nullptr;
    if (try_consume_token(_COLON)) {
        tsym* sym = nullptr;
        TSymtable* table = nullptr;
        read_identifier_symbol(sym, table);
        classdef = handler_class(sym);
        // With a wrong class the variable is still declared, with the error type, so uses of its
        // name in the body can be resolved.
        tdef* vardef = classdef ? static_cast<tdef*>(classdef) : error_def;
        exception_table = new tstt_excepTSymtable();
        exception_table->insert(new tlocalvarsym(real_name, vs_value, vardef, {}));
        // The table stays on the stack for the handler's statement alone, which limits the
        // variable's scope to it.
        symtable_stack->push(exception_table);
    } else {
        tsym* sym = nullptr;
        TSymtable* table = nullptr;
        if (!lookup_symbol(name, sym, table)) {
            report_unknown_identifier(name);
            sym = error_sym;
        } else if (sym->typ == unitsym) {
            consume_token(_POINT);
            const std::string member = pattern;
            tmodule* module = static_cast<tunitsym*>(sym)->module;
            if (!module || !lookup_symbol_in_module(module, member, sym, table)) {
                report_unknown_identifier(member);
                sym = error_sym;
            }
            consume_token(_ID);
        }
        classdef = handler_class(sym);
    }

    tnode* statement = nullptr;
    try {
        consume_token(_DO);
        statement = parse_statement();
    } catch (...) {
        // Until an on node takes the table over, it belongs to this function, so an exception has
        // to both unpop it from the scope stack and free it.
        if (exception_table) {
            symtable_stack->pop(exception_table);
            TSymtable::free_table(exception_table);
        }
        throw;
    }
    tnode* handler = nullptr;
    if (exception_table) symtable_stack->pop(exception_table);
    // The statement was parsed to get past it, but without a class there is no handler to attach
    // it to.
    if (!classdef) {
        delete statement;
        TSymtable::free_table(exception_table);
        handler = terrornode::create();
    } else {
        // The node takes over the statement and the table; the table is null for a handler that
        // names no variable.
        auto* on = tonnode::create(nullptr, statement);
        on->excepttype = classdef;
        on->excepTSymtable = exception_table;
        handler = on;
    }
    return handler;
}

/// The handlers of an except part, chained through `left` in source order; a handler whose
/// class was wrong stays out of the chain, which is an error node when no handler is left.
tnode* parse_on_handlers() {
    tonnode* first = nullptr;
    tonnode* last = nullptr;
    delete_on_unwind<tonnode> keep(first);
    bool had_error = false;
    for (;;) {
        tnode* handler = parse_on_handler();
        if (handler->nodetype == onn) {
            auto* on = static_cast<tonnode*>(handler);
            // With handlers A, a wrong one, and C, `first` is A and its `left` is C. The wrong one
            // is deleted and leaves no gap, and the result is still the chain starting at A.
            if (last)
                last->left = on;
            else
                first = on;
            last = on;
        } else {
            delete handler;
            had_error = true;
        }
        // A handler not followed by `;` ends the list. After one, extra semicolons are skipped,
        // and `end` or `else` is left for `parse_except_part` to consume.
        if (!try_consume_token(_SEMICOLON)) break;
        skip_empty_statements();
        if (token == _END || token == _ELSE) break;
        if (!token_present(_ON)) break;
    }
    if (!first && had_error) return terrornode::create();
    return first;
}

// except [on-handlers [else statements]] end | except statements end
tnode* parse_except_part(tnode* try_block) {
    node_guard keep_try(try_block);
    consume_token(_EXCEPT);
    tnode* handlers = nullptr;
    tnode* else_block = nullptr;
    {
        // The except block type holds for the handlers and the else part, and the previous one
        // returns when this scope closes.
        saved_value<tblock_type> in_except(block_type, bt_except);
        next_try_block();
        if (id_token == _ON) {
            handlers = parse_on_handlers();
            node_guard keep_handlers(handlers);
            if (try_consume_token(_ELSE))
                else_block = parse_statements_until_end();
            else
                consume_token(_END);
        } else {
            // Plain statements after `except` use the same slot as an else part: `except Foo; end`
            // gives no handlers and `Foo` as the else block.
            else_block = parse_statements_until_end();
        }
    }
    return ttryexceptnode::create(try_block, handlers, else_block);
}

/// The registers an `['r0', ...]` list after the block names, else the volatile ones.
void read_used_registers(tasmnode* node) {
    if (try_consume_token(_LECKKLAMMER)) {
        // With an explicit list, the floating-point set does not depend on the names given: it is
        // emptied and registers 0 to 7 are marked, even for `[]`.
        regset_fill(node->used_regs_fpu, false, 256);
        for (unsigned r = 0; r < 8; ++r)
            regset_include(node->used_regs_fpu, r);
        while (token == _CSTRING || token == _CCHAR) {
            std::string name = pattern;
            // Names are looked up in lower case, so `'R4'` and `'r4'` mean the same register.
            for (char& ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            const TRegister reg = code_generator->register_by_name(name);
            // An unknown name is reported and the list goes on. A known register that is not an
            // integer one is accepted without adding anything; for integer ones the low 8 bits of
            // the register value are the index into the set.
            if (reg == 0)
                emit_message(msgid::asmr_e_invalidregistername);
            else if (get_register_type(reg) == R_INTREGISTER)
                regset_include(node->used_regs_int, reg & 0xFFu);
            consume_token(token);
            if (!try_consume_token(_COMMA)) break;
        }
        consume_token(_RECKKLAMMER);
        return;
    }
    // Without a list, the block is taken to change whatever the routine's calling convention
    // treats as volatile, so the convention must be settled before this runs.
    const tproccalloption calloption = current_procinfo && current_procinfo->procdef
                                           ? current_procinfo->procdef->proccalloption
                                           : pocall_none;
    node->used_regs_int = param_manager->volatile_int_registers(calloption);
    node->used_regs_fpu = param_manager->volatile_fpu_registers(calloption);
}

} // namespace

tnode* parse_with_statement() {
    consume_token(_WITH);
    return parse_with_expression();
}

tnode* parse_try_statement() {
    if (current_procinfo) current_procinfo->flags.include(pi_uses_exceptions);
    consume_token(_TRY);
    // The number in force before the try is current again after it, on every way out.
    saved_value<int32_t> outer_try_block(current_try_block, current_try_block);
    next_try_block();
    // This stops in front of `finally` or `except`. If it is not `finally`, the part is left to
    // `parse_except_part`, which consumes `except` itself and takes over the try block.
    tnode* try_block = parse_statements_until(_FINALLY, _EXCEPT);
    if (!try_consume_token(_FINALLY)) return parse_except_part(try_block);
    node_guard keep_try(try_block);
    next_try_block();
    tnode* finally_block = parse_statements_until_end();
    return ttryfinallynode::create(try_block, finally_block);
}

tnode* parse_asm_statement() {
    saved_value<bool> reading(in_asm_statement, true);
    const tasmmodeinfo* info = asm_mode_registry[current_settings.asm_mode].get();
    if (!info || !info->reader_class) {
        // Fatal with the standard table: without a reader the block cannot be read past.
        emit_message(msgid::parser_f_selectedassemblerreader);
        return terrornode::create();
    }
    std::unique_ptr<tbaseasmreader> reader = info->reader_class();
    // The reader runs while `asm` is still the current token, because it reads the source text
    // itself. Consuming `asm` earlier would make the scanner split assembler text into Pascal
    // tokens; done afterwards, it fetches the token behind the block, where a register list may
    // start.
    tasmnode* node = tasmnode::create(reader->parse_block());
    reader.reset();
    delete_on_unwind<tasmnode> keep(node);
    if (current_procinfo) current_procinfo->flags.include(pi_has_assembler_block);
    consume_token(_ASM);
    read_used_registers(node);
    // The markers enclose the block's instructions, so its bounds can still be found once the list
    // is part of a larger one.
    if (node->p_asm) {
        node->p_asm->insert(new tai_marker(mark_AsmBlockStart));
        node->p_asm->append(new tai_marker(mark_AsmBlockEnd));
    }
    return node;
}

tnode* parse_assembler_body() {
    tprocdef* pd = current_procinfo ? current_procinfo->procdef : nullptr;
    // This applies to functions with a result: the local symbol that bears the function's own name
    // gets a different real name.
    if (pd && pd->returndef && !is_void_type(pd->returndef) && pd->localst && pd->procsym) {
        if (auto* own = static_cast<tsym*>(pd->localst->find(pd->procsym->name())))
            own->set_real_name("$hiddenresult");
    }
    // The convention is switched before the block is parsed, since both the default register sets
    // and the test for the result's location below depend on it.
    if (pd && current_settings.mode_switches.contains(m_delphi) &&
        pd->procoptions.contains(po_assembler) &&
        !pd->procoptions.contains(po_hascallingconvention))
        pd->proccalloption = pocall_register;
    // When `asm` is present it is not consumed here, because `parse_asm_statement` needs it as the
    // current token.
    if (token != _ASM) consume_token(_ASM);
    if (current_procinfo) current_procinfo->flags.include(pi_is_assembler);
    tnode* node = parse_asm_statement();
    // The assembler code sets the result out of sight of the parser's variable tracking, so the
    // result is marked as initialised, unless it is returned through a parameter.
    if (pd && pd->funcretsym && !param_manager->returns_in_param(pd->returndef, pd->proccalloption))
        static_cast<tabstractvarsym*>(pd->funcretsym)->varstate = vs_initialised;
    last_end_filepos = token_filepos;
    return node;
}

} // namespace kqc
