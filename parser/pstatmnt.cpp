// The statement parser: one routine per statement kind, each building its nodes through the
// node-class variables and handing every finished statement to the type check. The with, try
// and asm statements live in pstatwith.
#include "parser/pstatmnt.h"

#include <cstdint>
#include <string>

#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nbas.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "nodes/htypechk.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pstatwith.h"
#include "parser/scanner.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

using node_guard = delete_on_unwind<tnode>;

using ttokenset = tset<ttoken, ttoken_count>;

/// The tokens that end a statement.
constexpr ttokenset end_of_statement_tokens = {_SEMICOLON, _END,    _ELSE,
                                               _UNTIL,     _EXCEPT, _FINALLY};

bool ends_statement(ttoken t) { return end_of_statement_tokens.contains(t); }

/// Designators that may be a procedure variable written as a statement, to be called.
constexpr tnodetypeset procvar_designator_kinds = {loadn, subscriptn, derefn, typeconvn, vecn};

/// The node kinds an expression statement may have.
constexpr tnodetypeset statement_node_kinds = {assignn, calln,      inlinen, blockn,  ifn,
                                               breakn,  continuen, exitn,   labeln,  nothingn};

/// Appends `statement` at the tail of the chain (`head`, `tail`).
void append_to_chain(tstatementnode*& head, tstatementnode*& tail, tnode* statement) {
    // A with statement over a wrong expression leaves no statement.
    if (!statement) return;
    tstatementnode* s = tstatementnode::create(statement, nullptr);
    if (tail)
        tail->right = s;
    else
        head = s;
    tail = s;
}

/// Statements separated by `;` until `stop` or `stop2` (not consumed): the chain in source order.
tstatementnode* parse_statement_chain(ttoken stop, ttoken stop2) {
    tstatementnode* head = nullptr;
    tstatementnode* tail = nullptr;
    delete_on_unwind<tstatementnode> keep(head);
    while (token != stop && token != stop2) {
        append_to_chain(head, tail, parse_statement());
        if (!try_consume_token(_SEMICOLON)) break;
        skip_empty_statements();
    }
    return keep.release();
}

bool current_routine_is_constructor() {
    return current_procinfo && current_procinfo->procdef &&
           current_procinfo->procdef->proctypeoption == potype_constructor;
}

// if condition then [statement] [else statement]
tnode* parse_if_statement() {
    consume_token(_IF);
    tnode* condition = parse_value_expression(true);
    node_guard keep_condition(condition);
    consume_token(_THEN);
    tnode* then_part = token == _ELSE ? nullptr : parse_statement();
    node_guard keep_then(then_part);
    tnode* else_part = try_consume_token(_ELSE) ? parse_statement() : nullptr;
    return tifnode::create(condition, then_part, else_part);
}

// while condition do statement
tnode* parse_while_statement() {
    consume_token(_WHILE);
    tnode* condition = parse_value_expression(true);
    node_guard keep_condition(condition);
    consume_token(_DO);
    tnode* body = parse_statement();
    return twhilerepeatnode::create(condition, body, true, false);
}

// repeat statements until condition
tnode* parse_repeat_statement() {
    consume_token(_REPEAT);
    tnode* body = parse_statements_until(_UNTIL, _UNTIL);
    node_guard keep_body(body);
    consume_token(_UNTIL);
    tnode* condition = parse_value_expression(true);
    return twhilerepeatnode::create(condition, body, false, true);
}

/// Whether the counter's type is an unsigned 32-bit ordinal, whose bounds reach 4294967295.
bool is_unsigned_32bit_counter(tdef* def) {
    if (!def || def->typ != orddef) return false;
    const auto* od = static_cast<torddef*>(def);
    return od->low >= 0 && od->high > INT32_MAX && od->high <= UINT32_MAX;
}

/// A constant bound outside the counter's 32-bit range is 3035 and becomes 0. An unsigned
/// 32-bit counter takes the bounds 0 .. 4294967295, so that its upper values stay reachable.
void check_for_bound_constant(tnode*& bound, tdef* counterdef) {
    if (bound->nodetype != ordconstn) return;
    auto* c = static_cast<tordconstnode*>(bound);
    const bool unsigned_counter = is_unsigned_32bit_counter(counterdef);
    const int64_t low = unsigned_counter ? 0 : INT32_MIN;
    const int64_t high = unsigned_counter ? static_cast<int64_t>(UINT32_MAX) : INT32_MAX;
    if (c->value >= low && c->value <= high) return;
    emit_codegen_message_at(c->fileinfo, msgid::parser_e_rangecheckerrorwhile);
    c->value = 0;
    // A 64-bit constant would only give a second error against the counter.
    if (is_64bit_integer_type(c->resultdef)) c->resultdef = predef_longint;
}

/// Is the base of the counter designator a variable a loop may count with? `silent` is set for
/// a TP typed constant, which is accepted without a message.
bool is_valid_counter(tnode* counter, bool& silent) {
    silent = false;
    tnode* base = counter;
    const bool tp = current_settings.mode_switches.contains(m_tp7);
    for (;;) {
        if (tp && base->nodetype == subscriptn) {
            tdef* rec = static_cast<tsubscriptnode*>(base)->left->resultdef;
            if (rec && (rec->typ == recorddef || is_object_type(rec))) {
                base = static_cast<tsubscriptnode*>(base)->left;
                continue;
            }
        }
        if (base->nodetype == vecn && is_constant_node(static_cast<tvecnode*>(base)->right) &&
            static_cast<tvecnode*>(base)->right->nodetype == ordconstn) {
            base = static_cast<tvecnode*>(base)->left;
            continue;
        }
        if (base->nodetype == typeconvn &&
            static_cast<ttypeconvnode*>(base)->convtype == tc_equal) {
            base = static_cast<ttypeconvnode*>(base)->left;
            continue;
        }
        break;
    }
    if (base->nodetype != loadn) return false;
    tsym* sym = static_cast<tloadnode*>(base)->symbol;
    if (!sym || (sym->typ != staticvarsym && sym->typ != localvarsym && sym->typ != paravarsym))
        return false;
    auto* var = static_cast<tabstractvarsym*>(sym);
    if (tp && var->varoptions.contains(vo_is_typed_const)) {
        silent = true;
        return false;
    }
    const TSymtable* owner = sym->owner;
    const bool level_ok =
        owner && (owner->level == 1 ||
                  (current_procinfo && current_procinfo->procdef &&
                   current_procinfo->procdef->parast &&
                   owner->level == current_procinfo->procdef->parast->level));
    return level_ok && var->varspez == vs_value && !var->varoptions.contains(vo_is_thread_var) &&
           !var->varoptions.contains(vo_is_typed_const);
}

/// The loop-counter variable behind an accepted counter designator; nil when there is none.
tabstractvarsym* counter_variable(tnode* counter) {
    tnode* base = counter;
    while (base->nodetype == subscriptn || base->nodetype == vecn || base->nodetype == typeconvn)
        base = static_cast<tunarynode*>(base)->left;
    if (base->nodetype != loadn) return nullptr;
    tsym* sym = static_cast<tloadnode*>(base)->symbol;
    if (!sym || (sym->typ != staticvarsym && sym->typ != localvarsym && sym->typ != paravarsym))
        return nullptr;
    return static_cast<tabstractvarsym*>(sym);
}

/// Marks a variable as the counter of the loop whose body is being read, until the scope ends.
class loop_counter_scope {
  public:
    explicit loop_counter_scope(tabstractvarsym* var) : var_(var) {
        if (var_) var_->varoptions.include(vo_is_loop_counter);
    }
    ~loop_counter_scope() {
        if (var_) var_->varoptions.exclude(vo_is_loop_counter);
    }
    loop_counter_scope(const loop_counter_scope&) = delete;
    loop_counter_scope& operator=(const loop_counter_scope&) = delete;

  private:
    tabstractvarsym* var_;
};

// for counter := start to|downto end do statement
tnode* parse_for_statement() {
    consume_token(_FOR);
    const tfileposinfo counter_pos = token_filepos;
    tnode* counter = parse_factor(false);
    node_guard keep_counter(counter);
    check_loop_variable_assignable(counter, true);
    tdef* counterdef = counter->resultdef;
    if (!counterdef || !is_ordinal_type(counterdef) || is_64bit_integer_type(counterdef))
        emit_message_at(counter_pos, msgid::type_e_ordinalexpressionexpected);
    bool silent = false;
    tabstractvarsym* marked = nullptr;
    if (!is_valid_counter(counter, silent)) {
        if (!silent) emit_message_at(counter_pos, msgid::type_e_illegalcountervariable);
    } else if (!current_settings.mode_switches.contains(m_tp7) &&
               !current_settings.mode_switches.contains(m_mac)) {
        marked = counter_variable(counter);
    }

    consume_token(_ASSIGNMENT);
    tnode* start = parse_value_expression(true);
    node_guard keep_start(start);
    const bool downto = try_consume_token(_DOWNTO);
    if (!downto) consume_token(_TO);
    tnode* end = parse_value_expression(true);
    node_guard keep_end(end);
    consume_token(_DO);

    check_for_bound_constant(start, counterdef);
    check_for_bound_constant(end, counterdef);
    run_type_check(start);
    mark_variable_state(start, vs_read, {vsf_must_be_valid});
    run_type_check(end);
    mark_variable_state(end, vs_read, {vsf_must_be_valid});
    run_type_check(counter);
    mark_variable_state(counter, vs_readwritten, {});

    tnode* body = nullptr;
    {
        // Only the body may not assign the counter.
        loop_counter_scope protect(marked);
        body = parse_statement();
    }
    return tfornode::create(counter, start, end, body, downto);
}

/// One case label (a value or a range) of branch `block`, stored in `node`.
void parse_case_label(tcasenode* node, int32_t block, tdef* selectordef, bool no_range_check) {
    tnode* label = parse_full_expression();
    node_guard keep_label(label);
    const bool widechar = is_widechar_type(selectordef);
    // A label whose error is reported already gets no further message, nor a value to clash.
    if (has_error(label)) {
        delete label;
        return;
    }
    if (label->nodetype == rangen) {
        auto* range = static_cast<trangenode*>(label);
        if (widechar) {
            insert_type_conversion(range->left, predef_widechar);
            insert_type_conversion(range->right, predef_widechar);
        }
        int64_t low = 0;
        int64_t high = 0;
        if (types_same_ordinal_base(range->left->resultdef, selectordef) &&
            types_same_ordinal_base(range->right->resultdef, selectordef)) {
            low = get_const_int64(range->left);
            high = get_const_int64(range->right);
            if (low > high)
                emit_codegen_message_at(range->fileinfo, msgid::parser_e_upperboundofcaserange);
            if (!no_range_check) {
                check_constant_range(selectordef, low, false);
                check_constant_range(selectordef, high, false);
            }
        } else {
            emit_codegen_message_at(range->fileinfo, msgid::parser_e_constantandcasetypes);
        }
        node->add_label(block, low, high);
    } else {
        if (widechar) insert_type_conversion(label, predef_widechar);
        if (!types_same_ordinal_base(label->resultdef, selectordef))
            emit_codegen_message_at(label->fileinfo, msgid::parser_e_constantandcasetypes);
        int64_t value = get_const_int64(label);
        if (!no_range_check) check_constant_range(selectordef, value, false);
        node->add_label(block, value, value);
    }
    delete label;
}

bool ends_case_branches() {
    return token == _END || token == _ELSE || token_present(_OTHERWISE);
}

// case selector of label {, label} : statement {; ...} [else|otherwise statements] end
tnode* parse_case_statement() {
    consume_token(_CASE);
    tnode* selector = parse_value_expression(true);
    node_guard keep_selector(selector);
    run_type_check_failed(selector);
    if (selector->resultdef && selector->resultdef->typ == variantdef) {
        selector = ttypeconvnode::create_internal(selector, predef_native_int);
        run_type_check_failed(selector);
    }
    mark_variable_state(selector, vs_read, {vsf_must_be_valid});
    bool selector_error = false;
    if (!selector->resultdef || !is_ordinal_type(selector->resultdef)) {
        emit_codegen_message_at(selector->fileinfo, msgid::type_e_ordinalexpressionexpected);
        delete selector;
        selector = tordconstnode::create(0, predef_ulong, false);
        run_type_check(selector);
        selector_error = true;
    }
    tdef* selectordef = selector->resultdef;
    tcasenode* node = tcasenode::create(selector);
    selector = nullptr;
    delete_on_unwind<tcasenode> keep_node(node);
    consume_token(_OF);
    int32_t block = 0;
    for (;;) {
        parse_case_label(node, block, selectordef, selector_error);
        if (try_consume_token(_COMMA)) continue;
        consume_token(_COLON);
        node->add_block(block, parse_statement());
        ++block;
        if (!ends_case_branches()) consume_token(_SEMICOLON);
        if (ends_case_branches()) break;
    }
    if (token == _ELSE || token_present(_OTHERWISE)) {
        consume_token(token == _ELSE ? _ELSE : _OTHERWISE);
        node->set_else_block(parse_statements_until_end());
    } else {
        consume_token(_END);
    }
    return node;
}

// raise [object [at address [, frame]]]
tnode* parse_raise_statement() {
    consume_token(_RAISE);
    tnode* object = nullptr;
    tnode* address = nullptr;
    tnode* frame = nullptr;
    if (ends_statement(token)) {
        if (block_type != bt_except) emit_message(msgid::parser_e_reraiseisntpossible);
    } else {
        object = parse_value_expression(true);
        node_guard keep_object(object);
        if (try_consume_token(_AT)) {
            address = parse_value_expression(true);
            node_guard keep_address(address);
            if (try_consume_token(_COMMA)) frame = parse_value_expression(true);
        }
    }
    return traisenode::create(object, address, frame);
}

// goto label
tnode* parse_goto_statement() {
    if (!current_settings.module_switches.contains(cs_support_goto))
        emit_message(msgid::sym_e_gotoandlabelarenot);
    consume_token(_GOTO);
    const tfileposinfo label_pos = token_filepos;
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    if (token == _ID) {
        read_identifier_symbol(sym, table);
    } else if (token == _INTCONST) {
        if (!lookup_symbol(pattern, sym, table)) {
            report_unknown_identifier(pattern);
            sym = error_sym;
        }
        consume_token(_INTCONST);
    } else {
        emit_message(msgid::sym_e_labelnotfound);
        return terrornode::create();
    }
    if (sym && sym->typ == labelsym) {
        auto* label = static_cast<tlabelsym*>(sym);
        TSymtable* local = current_procinfo && current_procinfo->procdef
                               ? current_procinfo->procdef->localst
                               : nullptr;
        if (label->owner != local)
            emit_codegen_message_at(label_pos, msgid::parser_e_gotostatementsarent);
        label->used = true;
        return tgotonode::create_from_symbol(label);
    }
    emit_message_at(label_pos, msgid::sym_e_identifierisntalabel);
    return terrornode::create();
}

/// `fail` is reserved in no mode: it is the statement unless a symbol of that name is visible.
bool is_fail_statement() {
    if (!token_present(_FAIL)) return false;
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    return !lookup_symbol(pattern, sym, table);
}

// fail
tnode* parse_fail_statement() {
    const bool in_constructor = current_routine_is_constructor();
    if (!in_constructor) emit_message(msgid::parser_e_failcanbeusedinconstructors);
    consume_token(_FAIL);
    // Outside a constructor there is no instance to free: the failure code cannot be built.
    if (!in_constructor) return terrornode::create();
    // A constructor outside an object or class was refused with its header.
    tobjectdef* cls = current_procinfo->procdef->_class;
    if (!is_class_type(cls) && !is_object_type(cls)) return terrornode::create();
    return constructor_failure_code();
}

/// A numeric label `name:` whose number the expression parser read as a constant.
tnode* define_numeric_label(const std::string& name, const tfileposinfo& pos) {
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    if (lookup_symbol(name, sym, table) && sym->typ == labelsym) {
        auto* label = static_cast<tlabelsym*>(sym);
        if (label->defined) emit_message_at(pos, msgid::sym_e_labelalreadydefined);
        label->defined = true;
        tlabelnode* node = tlabelnode::create(nullptr);
        label->code = node;
        return node;
    }
    emit_message_at1(pos, msgid::sym_e_labelusedbutnotdefined, name);
    return tnothingnode::create();
}

// expression [:= expression] | label: statement
tnode* parse_expression_statement() {
    tnode* p = parse_full_expression();
    node_guard keep(p);
    if (p->nodetype == ordconstn && token == _COLON) {
        // A colon carries no text, so `pattern` still holds the number.
        const std::string name = pattern;
        const tfileposinfo pos = p->fileinfo;
        delete p;
        p = nullptr;
        consume_token(_COLON);
        p = define_numeric_label(name, pos);
    }
    if (p->nodetype == labeln) {
        auto* label = static_cast<tlabelnode*>(p);
        label->left = ends_statement(token) ? tnothingnode::create() : parse_statement();
        run_type_check(label->left);
        return keep.release();
    }
    if (procvar_designator_kinds.contains(p->nodetype)) procvar_to_call(p, false);
    // An error node was reported where it was made.
    if (!statement_node_kinds.contains(p->nodetype) && p->nodetype != errorn)
        emit_message_at(p->fileinfo, msgid::parser_e_illegalexpression);
    if (p->nodetype == calln) static_cast<tcallnode*>(p)->call_flags.exclude(cnf_return_value_used);
    return keep.release();
}

} // namespace

tnode* parse_statement() {
    const tparse_nesting nesting;
    const tfileposinfo filepos = token_filepos;
    // An error left by an earlier statement must not silence this one's messages.
    codegen_error = false;
    tnode* code = nullptr;
    if (token == _SEMICOLON || token == _END || token == _ELSE || token == _UNTIL)
        code = tnothingnode::create();
    else if (token == _EOF)
        emit_message(msgid::scan_f_unexpectedendoffile);
    else if (token == _IF)
        code = parse_if_statement();
    else if (token == _CASE)
        code = parse_case_statement();
    else if (token == _REPEAT)
        code = parse_repeat_statement();
    else if (token == _WHILE)
        code = parse_while_statement();
    else if (token == _FOR)
        code = parse_for_statement();
    else if (token == _RAISE)
        code = parse_raise_statement();
    else if (token == _WITH)
        code = parse_with_statement();
    else if (token == _TRY)
        code = parse_try_statement();
    else if (token == _ASM)
        code = parse_asm_statement();
    else if (token == _BEGIN)
        code = parse_compound_statement(_BEGIN);
    else if (token == _GOTO)
        code = parse_goto_statement();
    else if (is_fail_statement())
        code = parse_fail_statement();
    else
        code = parse_expression_statement();
    if (code) {
        run_type_check(code);
        code->fileinfo = filepos;
    }
    return code;
}

tnode* parse_compound_statement(ttoken start_token) {
    const tfileposinfo filepos = token_filepos;
    consume_token(start_token);
    tstatementnode* head = nullptr;
    tstatementnode* tail = nullptr;
    delete_on_unwind<tstatementnode> keep(head);
    while (token != _END && token != _FINALIZATION) {
        append_to_chain(head, tail, parse_statement());
        if (token == _END || token == _FINALIZATION) break;
        if (token != _SEMICOLON) {
            // Fatal with the standard table; a table that makes it an error resumes at `;`.
            consume_token(_SEMICOLON);
            consume_until(_SEMICOLON);
        }
        consume_token(_SEMICOLON);
        skip_empty_statements();
    }
    if (!(start_token == _INITIALIZATION && token == _FINALIZATION)) consume_token(_END);
    tblocknode* block = tblocknode::create(keep.release());
    block->fileinfo = filepos;
    return block;
}

tnode* parse_statements_until(ttoken stop1, ttoken stop2) {
    return tblocknode::create(parse_statement_chain(stop1, stop2));
}

tnode* parse_statements_until_end() {
    tstatementnode* head = parse_statement_chain(_END, _END);
    delete_on_unwind<tstatementnode> keep(head);
    consume_token(_END);
    return tblocknode::create(keep.release());
}

} // namespace kqc
