// The conditional-expression evaluator: its tokenizer over the directive text and the grammar
// expression = disjunction [relation disjunction], disjunction = conjunction {OR conjunction},
// conjunction = factor {AND factor}. Comparisons bind loosest, so (1 = 1) AND (2 = 2) needs its
// parentheses.
#include "parser/scanexpr.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "parser/scanner.h"
#include "parser/switches.h"
#include "symbols/defutil.h"
#include "symbols/kqu.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

std::string cond_expr_type_names(const tcondexprtypes& types) {
    static constexpr auto names =
        std::to_array<std::string_view>({"BOOLEAN", "INTEGER", "STRING", "SET"});
    static_assert(names.size() == tcondexprtype_count);
    std::string s;
    for (unsigned i = 0; i < tcondexprtype_count; ++i) {
        if (!types.contains(static_cast<tcondexprtype>(i))) continue;
        if (!s.empty()) s += " or ";
        s += names[i];
    }
    return s;
}

void cond_expr_type_error(const tcondexprtypes& found, const tcondexprtypes& wanted,
                          const std::string& where) {
    emit_message3(msgid::scan_e_compiletimeexpression, cond_expr_type_names(wanted),
                  cond_expr_type_names(found), where);
}

namespace {

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
/// The token (a single character) and whether it is consumed.
ttoken set_expr_token(ttoken t, const std::string& text) {
    scanner().expr_token = t;
    scanner().expr_text = text;
    return t;
}

} // namespace

ttoken preproc_read_token() {
    tscannerfile& s = scanner();
    // The closing "*)" of a parenthesis-star directive was read: nothing follows in it.
    if (comment_kind == comment_none) return set_expr_token(_END, "");
    s.skip_blanks();
    char c = current_char;
    if (c == 26) {
        // The main file ended inside the directive.
        s.check_open_conditionals();
        return set_expr_token(_EOF, "");
    }
    if (c == '$' || c == '%' || c == '&' || is_digit(c)) {
        s.read_number();
        std::string text = pattern;
        // A decimal number with a fraction keeps its point, so it stays a text and never
        // compares equal to the integer made of its digits.
        if (is_digit(c) && current_char == '.') {
            s.next_char();
            text += '.';
            if (is_digit(current_char)) {
                s.read_number();
                text += pattern;
            }
        }
        return set_expr_token(_ID, cut_string(text));
    }
    if (is_letter(c)) return set_expr_token(_ID, s.read_id_string());
    ttoken t = NOTOKEN;
    switch (c) {
    case '(': t = _LKLAMMER; break;
    case ')': t = _RKLAMMER; break;
    case '*':
        s.next_char();
        if (comment_kind == comment_oldtp && current_char == ')') {
            // The end of a (*$IF ...*) directive, taken whole here: had the '*' alone been
            // consumed, the ')' would read as part of the comment and the directive would run
            // on to the next "*)".
            s.leave_comment();
            s.next_char();
            comment_kind = comment_none;
            return set_expr_token(_END, "");
        }
        return set_expr_token(_STAR, "*");
    case '+': t = _PLUS; break;
    case ',': t = _COMMA; break;
    case '-': t = _MINUS; break;
    case '/': t = _SLASH; break;
    case '=': t = _EQUAL; break;
    case '[': t = _LECKKLAMMER; break;
    case ']': t = _RECKKLAMMER; break;
    case '}': return set_expr_token(_END, ""); // ends the expression; the comment skipper eats it
    case '<':
        s.next_char();
        if (current_char == '=')
            t = _LTE;
        else if (current_char == '>')
            t = _UNEQUAL;
        else
            return set_expr_token(_LT, "<");
        break;
    case '>':
        s.next_char();
        if (current_char == '=')
            t = _GTE;
        else
            return set_expr_token(_GT, ">");
        break;
    default: s.illegal_char(c);
    }
    s.next_char();
    return set_expr_token(t, std::string(token_rows[t].text));
}

void cond_expr_consume(ttoken t) {
    if (scanner().expr_token != t) emit_message(msgid::scan_e_syntaxerrorwhileparsing);
    preproc_read_token();
}

namespace {

/// One value of the evaluator.
struct tcondvalue {
    std::string text;
    tcondexprtypes types;
};

const tcondexprtypes boolean_type{cet_boolean};
const tcondexprtypes integer_type{cet_integer};
const tcondexprtypes string_type{cet_string};
const tcondexprtypes set_type{cet_set};

tcondvalue boolean_value(bool b) {
    return {b ? "1" : "0", boolean_type};
}

/// The value of a 32-bit integer text: decimal, or hexadecimal ($), binary (%), octal (&),
/// with an optional sign. False for any other text.
bool integer_text_value(const std::string& text, int64_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == '%' || text[i] == '&')) {
        base = text[i] == '$' ? 16 : text[i] == '%' ? 2 : 8;
        ++i;
    }
    if (i >= text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d = is_digit(c)              ? c - '0'
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                         : 99;
        if (d >= base) return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFull) return false;
    }
    if (base != 10) {
        // Radix texts name a 32-bit pattern; $FFFFFFFF is -1.
        auto bits = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v)));
        value = negative ? -bits : bits;
    } else {
        value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    }
    return value >= INT32_MIN && value <= INT32_MAX;
}

/// The integer a value stands for in OR, AND and NOT; 0 for texts that are no integer.
int64_t int_value(const tcondvalue& v) {
    int64_t i = 0;
    return integer_text_value(v.text, i) ? i : 0;
}

/// The types of a plain text: INTEGER (and BOOLEAN for 0 and 1) or STRING.
tcondexprtypes types_of_text(const std::string& text) {
    int64_t i;
    if (!integer_text_value(text, i)) return string_type;
    tcondexprtypes t = integer_type;
    if (i == 0 || i == 1) t.include(cet_boolean);
    return t;
}

bool is_mac() {
    return current_settings.mode_switches.contains(m_mac);
}
ttoken current() {
    return scanner().expr_token;
}
const std::string& current_text() {
    return scanner().expr_text;
}
bool at_word(std::string_view w) {
    return current() == _ID && current_text() == w;
}
void next() {
    preproc_read_token();
}
bool is_identifier_text(const std::string& t) {
    return !t.empty() && is_letter(t[0]);
}

// ---------------------------------------------------------------------------------------------
// Symbols of the program (SIZEOF, DECLARED, Delphi-mode constants)

/// The symbol `name` (upper case) is bound to along the symbol-table stack; null when none.
tsym* find_program_symbol(const std::string& name) {
    if (!symtable_stack) return nullptr;
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    lookup_symbol(name, sym, table);
    return sym;
}

/// The size of the variable or type `name`: error 5000 when it is not declared, 2019 for
/// another kind of symbol; 0 after an error.
int64_t program_symbol_size(const std::string& name) {
    tsym* sym = find_program_symbol(name);
    if (!sym) {
        emit_message1(msgid::sym_e_identifiernotfound, name);
        return 0;
    }
    if (sym->typ == staticvarsym || sym->typ == localvarsym || sym->typ == paravarsym) {
        tdef* def = static_cast<tabstractvarsym*>(sym)->vardef;
        return def ? def->size() : 0;
    }
    if (sym->typ == typesym) {
        tdef* def = static_cast<ttypesym*>(sym)->typedef_;
        return def ? def->size() : 0;
    }
    emit_message(msgid::scan_e_evaluatingaconditional);
    return 0;
}

/// The comma-framed element numbers of a set constant, ascending.
std::string set_constant_text(const tkqunormalset& set) {
    std::string text = ",";
    for (unsigned i = 0; i < set.size() * 8; ++i)
        if (set[i / 8] & (1u << (i % 8))) text += std::to_string(i) + ",";
    return cut_string(text);
}

/// In Delphi mode a constant of the program stands for its value; false when `name` names
/// none (the value is then left as it was).
bool program_constant_value(const std::string& name, tcondvalue& value) {
    tsym* sym = find_program_symbol(name);
    if (!sym) return false;
    if (sym->typ == enumsym) {
        value = {std::to_string(static_cast<tenumsym*>(sym)->value), integer_type};
        return true;
    }
    if (sym->typ != constsym) return false;
    auto* c = static_cast<tconstsym*>(sym);
    switch (c->consttyp) {
    case constord: {
        tdef* def = c->constdef;
        if (!def) return false;
        if (is_integer_type(def) || def->typ == enumdef)
            value = {std::to_string(c->valueord), integer_type};
        else if (is_boolean_type(def))
            value = {std::to_string(c->valueord), boolean_type};
        else if (is_char_type(def))
            value = {std::string(1, static_cast<char>(c->valueord)), string_type};
        else
            return false;
        return true;
    }
    case conststring: value = {upper_string(cut_string(c->valuestr)), string_type}; return true;
    case constset: value = {set_constant_text(c->valueset), set_type}; return true;
    case constnone:
    case constreal:
    case constpointer:
    case constnil:
    case constresourcestring:
    case constwstring:
    case constguid: return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The grammar

tcondvalue parse_expression(bool eval);

/// Value of an identifier or number (after macro substitution when evaluating).
tcondvalue identifier_value(bool eval) {
    const std::string name = current_text();
    std::string text = name;
    next();
    if (!eval) return {text, types_of_text(text)};
    bool symbol_found = false;
    bool first_defined = false;
    for (int round = 1;; ++round) {
        if (round > 16) {
            emit_message(msgid::scan_w_expandingofmacrosexceeds);
            break;
        }
        tmacro* m = lookup_macro(text);
        if (!m || !m->defined) break;
        if (round == 1) first_defined = true;
        if (m->text.empty()) {
            emit_message1(msgid::scan_e_macroorcompiletime, text);
            break;
        }
        m->is_used = true;
        symbol_found = true;
        std::string value = m->text;
        if (value.size() > shortstring_max) {
            emit_message(msgid::scan_w_macrocontentsarelimited);
            value = cut_string(value);
        }
        text = upper_string(value);
        // A compiler variable's value is final; a macro's text may name another macro.
        if (m->is_compiler_var) break;
    }
    tcondexprtypes types = types_of_text(text);
    if (types.contains(cet_integer)) return {text, types};
    if (is_mac() && symbol_found) {
        if (text == "FALSE") return boolean_value(false);
        if (text == "TRUE") return boolean_value(true);
    }
    if (is_mac() && !first_defined) emit_message1(msgid::scan_e_compiletimevariable, text);
    tcondvalue v{text, string_type};
    if (current_settings.mode_switches.contains(m_delphi)) program_constant_value(name, v);
    return v;
}

/// The `(name` of DEFINED, DECLARED, OPTION and SIZEOF; `error` for a missing parenthesis or
/// name. MacPas lets DEFINED omit the parenthesis (`paren_optional`).
std::string read_paren_name(int32_t error, bool paren_optional, bool& had_paren) {
    had_paren = current() == _LKLAMMER;
    if (had_paren)
        next();
    else if (!paren_optional)
        emit_message(error);
    if (current() != _ID || !is_identifier_text(current_text())) {
        emit_message(error);
        return {};
    }
    std::string name = current_text();
    next();
    return name;
}

void read_close_paren(int32_t error) {
    if (current() != _RKLAMMER)
        emit_message(error);
    else
        next();
}

tcondvalue factor_defined() {
    bool paren;
    std::string name = read_paren_name(msgid::scan_e_evaluatingaconditional, is_mac(), paren);
    // Looked up even when not evaluating, so that the symbol counts as used.
    bool found = false;
    if (tmacro* m = name.empty() ? nullptr : lookup_macro(name); m && m->defined) {
        m->is_used = true;
        found = true;
    }
    if (paren) read_close_paren(msgid::scan_e_evaluatingaconditional);
    return boolean_value(found);
}

tcondvalue factor_undefined() {
    std::string name;
    if (current() == _ID && is_identifier_text(current_text())) {
        name = current_text();
        next();
    } else
        emit_message(msgid::scan_e_evaluatingaconditional);
    tmacro* m = name.empty() ? nullptr : lookup_macro(name);
    if (m) m->is_used = true;
    return boolean_value(m == nullptr);
}

tcondvalue factor_option(bool eval) {
    bool paren;
    std::string name = read_paren_name(msgid::scan_e_evaluatingaconditional, false, paren);
    if (!name.empty() && name.size() != 1) {
        emit_message(msgid::scan_e_evaluatingaconditional);
        name.clear();
    }
    read_close_paren(msgid::scan_e_evaluatingaconditional);
    if (!eval || name.empty()) return boolean_value(false);
    return boolean_value(switch_directive_state(name[0], '+'));
}

tcondvalue factor_sizeof(bool eval) {
    bool paren;
    std::string name = read_paren_name(msgid::scan_e_syntaxerrorwhileparsing, false, paren);
    read_close_paren(msgid::scan_e_syntaxerrorwhileparsing);
    int64_t size = 0;
    if (eval && !name.empty()) size = program_symbol_size(name);
    return {std::to_string(size), integer_type};
}

tcondvalue factor_declared(bool eval) {
    bool paren;
    std::string name = read_paren_name(msgid::scan_e_evaluatingaconditional, false, paren);
    read_close_paren(msgid::scan_e_evaluatingaconditional);
    return boolean_value(eval && !name.empty() && find_program_symbol(name) != nullptr);
}

tcondvalue parse_factor(bool eval);

tcondvalue factor_not(bool eval) {
    tcondvalue operand = parse_factor(eval);
    if (!eval) return boolean_value(false);
    if (!operand.types.contains(cet_boolean))
        cond_expr_type_error(operand.types, boolean_type, "NOT");
    return boolean_value(int_value(operand) == 0);
}

tcondvalue factor_set(bool eval) {
    std::string text = ",";
    while (current() == _ID) {
        text += parse_factor(eval).text;
        text += ',';
        if (current() == _COMMA) next();
    }
    cond_expr_consume(_RECKKLAMMER);
    return {cut_string(text), set_type};
}

/// Factors open now: every nesting of the grammar passes through `parse_factor`.
int32_t factor_nesting = 0;

/// Counts one open factor for as long as it lives.
class tnesting_guard {
  public:
    tnesting_guard() {
        // Fatal: each level is a host stack frame, and hostile text nests without end.
        if (factor_nesting >= max_cond_expr_nesting)
            emit_message1(msgid::scan_f_conditionalnestedtoodeep,
                          std::to_string(max_cond_expr_nesting));
        ++factor_nesting;
    }
    ~tnesting_guard() { --factor_nesting; }
    tnesting_guard(const tnesting_guard&) = delete;
    tnesting_guard& operator=(const tnesting_guard&) = delete;
};

tcondvalue parse_factor(bool eval) {
    const tnesting_guard nesting;
    ttoken t = current();
    if (t == _LKLAMMER) {
        next();
        tcondvalue v = parse_expression(eval);
        cond_expr_consume(_RKLAMMER);
        return v;
    }
    if (t == _LECKKLAMMER) {
        next();
        return factor_set(eval);
    }
    if (t != _ID) {
        emit_message(msgid::scan_e_evaluatingaconditional);
        return {"0", types_of_text("0")};
    }
    const std::string word = current_text();
    bool mac = is_mac();
    auto take = [] { next(); };
    if (word == "DEFINED") return take(), factor_defined();
    if (mac && word == "UNDEFINED") return take(), factor_undefined();
    if (mac && word == "OPTION") return take(), factor_option(eval);
    if (word == "SIZEOF") return take(), factor_sizeof(eval);
    if (word == "DECLARED") return take(), factor_declared(eval);
    if (word == "NOT") return take(), factor_not(eval);
    if (mac && (word == "TRUE" || word == "FALSE")) return take(), boolean_value(word == "TRUE");
    return identifier_value(eval);
}

/// Shared loop of OR and AND: `stop_on` is the left value that decides the result alone.
template <tcondvalue (*Operand)(bool)>
tcondvalue boolean_chain(bool eval, std::string_view op, bool stop_on_nonzero) {
    tcondvalue left = Operand(eval);
    bool decided = false;
    while (at_word(op)) {
        next();
        if (eval && !decided && (int_value(left) != 0) == stop_on_nonzero) decided = true;
        if (!eval || decided) {
            Operand(false);
            if (!decided) left = boolean_value(false);
            continue;
        }
        const std::string where(op);
        if (!left.types.contains(cet_boolean))
            cond_expr_type_error(left.types, boolean_type, where);
        tcondvalue right = Operand(true);
        if (!right.types.contains(cet_boolean))
            cond_expr_type_error(right.types, boolean_type, where);
        bool l = int_value(left) != 0;
        bool r = int_value(right) != 0;
        left = boolean_value(stop_on_nonzero ? (l || r) : (l && r));
    }
    return left;
}

tcondvalue parse_conjunction(bool eval) {
    return boolean_chain<parse_factor>(eval, "AND", false);
}
tcondvalue parse_disjunction(bool eval) {
    return boolean_chain<parse_conjunction>(eval, "OR", true);
}

bool is_relation(ttoken t) {
    return t == _EQUAL || t == _UNEQUAL || t == _LT || t == _GT || t == _LTE || t == _GTE;
}

tcondvalue evaluate_in(const tcondvalue& l, const tcondvalue& r) {
    if (!(r.types == set_type)) cond_expr_type_error(r.types, set_type, "IN");
    if (l.types.contains(cet_set))
        cond_expr_type_error(l.types, tcondexprtypes{cet_boolean, cet_integer, cet_string}, "IN");
    int64_t a, b;
    if (integer_text_value(l.text, a) && integer_text_value(r.text, b)) {
        emit_message(msgid::scan_e_syntaxerrorwhileparsing);
        return boolean_value(false);
    }
    if (r.text.empty() || r.text[0] != ',') {
        emit_message(msgid::scan_e_syntaxerrorwhileparsing);
        return boolean_value(false);
    }
    return boolean_value(r.text.find("," + l.text + ",") != std::string::npos);
}

tcondvalue evaluate_comparison(ttoken op, const tcondvalue& l, const tcondvalue& r) {
    if ((l.types * r.types).empty())
        cond_expr_type_error(r.types, l.types, std::string(token_rows[op].text));
    int64_t a, b;
    int cmp;
    if (integer_text_value(l.text, a) && integer_text_value(r.text, b))
        cmp = a < b ? -1 : a > b ? 1 : 0;
    else
        cmp = l.text.compare(r.text);
    switch (op) {
    case _EQUAL: return boolean_value(cmp == 0);
    case _UNEQUAL: return boolean_value(cmp != 0);
    case _LT: return boolean_value(cmp < 0);
    case _GT: return boolean_value(cmp > 0);
    case _LTE: return boolean_value(cmp <= 0);
    default: return boolean_value(cmp >= 0);
    }
}

tcondvalue parse_expression(bool eval) {
    tcondvalue left = parse_disjunction(eval);
    bool in = at_word("IN");
    ttoken op = current();
    if (!in && !is_relation(op)) return left;
    next();
    tcondvalue right = parse_disjunction(eval);
    if (!eval) return boolean_value(false);
    return in ? evaluate_in(left, right) : evaluate_comparison(op, left, right);
}

} // namespace

void cond_expr_evaluate(tcondexprtypes& type, std::string& value) {
    const int32_t errors_before = error_count();
    scanner().skip_blanks();
    preproc_read_token();
    tcondvalue v = parse_expression(true);
    // Text the grammar did not take ({$IF 1 + 1 = 3}, a second relation) is a syntax error,
    // unless the expression already reported one: its rest is then not looked at.
    const ttoken rest = scanner().expr_token;
    if (rest != _END && rest != _EOF && error_count() == errors_before)
        emit_message(msgid::scan_e_syntaxerrorwhileparsing);
    type = v.types;
    value = v.text;
}

} // namespace kqc
