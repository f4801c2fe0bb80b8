// The GNU-syntax inline assembler reader: tokenizer, directives, data lists, constant
// expressions and the block loop.
#include "arm/raatt.h"

#include <cctype>
#include <cstdlib>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "parser/scanner.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

// Longest token text kept. Identifier, dotted-name and digit loops read to the end of the word
// first and cut afterwards, so the scanner never resumes in the middle of a word.
constexpr std::size_t max_asm_pattern = 255;

// The cast to `unsigned char` matters wherever these helpers call the `<cctype>` functions: a
// negative `char` would be outside their domain.
bool is_ident_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

// `$` counts only inside a word. In front of one it is a token of its own, `AS_DOLLAR`, which
// marks a symbol used as an immediate value.
bool is_ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

bool is_line_end(char c) {
    return c == 10 || c == 13;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Truncates without a message, so two names that agree in their first 255 characters become the
// same name. String literals do not pass through here.
void cut_pattern(std::string& s) {
    if (s.size() > max_asm_pattern) s.resize(max_asm_pattern);
}

/// The section name of the block's code and data: the current routine's assembler name.
std::string routine_section_name() {
    // Outside a routine there is no procedure definition to ask, and the section name stays empty.
    if (current_procinfo && current_procinfo->procdef)
        return lower(current_procinfo->procdef->mangled_name());
    return std::string();
}

} // namespace

void tattreader::next_char() {
    current_char = current_scanner->asm_next_char();
}

// Keys are upper case because `read_line_start_word` hands `is_opcode` an upper-case word.
// `arm_mnemonics` is indexed by the numeric value of `TAsmOp`, so the two must keep the same
// order.
void tattreader::build_opcode_table() {
    opcode_table = std::make_unique<tasmopcodetable>();
    for (unsigned op = 0; op < tasmop_count; ++op)
        opcode_table->emplace(upper_string(std::string(arm_mnemonics[op])), static_cast<TAsmOp>(op));
    opcodes_built = true;
}

bool tattreader::is_register(const std::string& name) {
    const TRegister reg = asm_register_number(lower(name));
    // Register number 0 means "no such register". In that case `token` and `current_register` stay
    // untouched, and `read_identifier` can go on to treat the word as a plain name.
    if (reg == 0) return false;
    current_register = reg;
    token = AS_REGISTER;
    return true;
}

// Consumes the `%` itself, which is why its case in `read_punctuation` returns at once instead of
// reaching the shared `next_char`.
void tattreader::handle_percent() {
    next_char();
    token = AS_MOD;
}

// Accepts both cases of the letter because it is called with text as typed and also with patterns
// already turned to upper case.
bool tattreader::is_local_label(const std::string& name) {
    return name.size() >= 2 && name[0] == '.' && (name[1] == 'L' || name[1] == 'l');
}

bool tattreader::is_directive(const std::string& name) {
    const std::string key = lower(name);
    // Relies on the directive tokens lying contiguously from `AS_DB` to `AS_END`. A directive
    // added outside that range would not be found here.
    for (unsigned t = AS_DB; t <= AS_END; ++t)
        if (key == lower(std::string(asm_token_texts[t]))) {
            token = static_cast<tasmtoken>(t);
            return true;
        }
    return false;
}

// Reads one token and leaves `current_char` on the first character after it. The kind goes to
// `token`, the text to `pattern`, and the token before it to `previous_token`, which decides how
// `.`, `(` and symbols after `$` are understood. A result of `AS_NONE` means that no token could
// be formed.
void tattreader::read_token() {
    previous_token = token;
    token = AS_NONE;
    pattern.clear();
    while (current_char == ' ' || current_char == '\t')
        next_char();
    // Separators do not move the position, so a message raised once the end of a line has been
    // reached still points at the last real token of that line.
    if (!is_line_end(current_char) && current_char != ';') {
        current_scanner->set_token_position();
        current_filepos = token_filepos;
    }
    const char c = current_char;
    // Only the first word of a statement can be a label, a directive with its error check, or a
    // mnemonic. The same word later in the line is read as an operand by the branches below.
    if (first_token && !is_line_end(c) && c != ';' && (c == '.' || is_ident_char(c))) {
        read_line_start_word();
        return;
    }
    if (read_punctuation(c)) return;
    if (c >= '0' && c <= '9') {
        read_number(c);
        return;
    }
    if (is_ident_start(c)) {
        read_identifier();
        return;
    }
    current_scanner->illegal_char(c);
}

void tattreader::read_line_start_word() {
    first_token = false;
    // On success the directive reader has already set `token`, either to a directive or to a local
    // label.
    if (current_char == '.' && read_line_start_directive()) return;
    while (std::isalnum(static_cast<unsigned char>(current_char)) || current_char == '_') {
        pattern += current_char;
        next_char();
    }
    cut_pattern(pattern);
    // The colon is tested before the mnemonic table, so a label may be spelled like an
    // instruction: `ADD:` defines a label, while `ADD` without a colon is an opcode.
    if (current_char == ':') {
        pattern = upper_string(pattern);
        token = AS_LABEL;
        next_char();
        // A label does not use up the start of the statement. In `again: mov r0, r1` the word
        // after the colon must still be looked up as a mnemonic.
        first_token = true;
        return;
    }
    const std::string word = upper_string(pattern);
    // `is_opcode` sets `token` itself when it recognises the word, so nothing is left to do here.
    if (is_opcode(word)) return;
    if (word == "END") {
        token = AS_END;
        return;
    }
    emit_message1(msgid::asmr_e_unrecognizedopcode, pattern);
    token = AS_NONE;
}

bool tattreader::read_line_start_directive() {
    pattern = ".";
    next_char();
    while (is_ident_char(current_char)) {
        pattern += current_char;
        next_char();
    }
    cut_pattern(pattern);
    // The colon is what makes this a definition. A use of the same label among the operands goes
    // through `read_dotted_name` and arrives as `AS_ID`.
    if (current_char == ':' && is_local_label(pattern)) {
        pattern = upper_string(pattern);
        token = AS_LLABEL;
        next_char();
        first_token = true;
        return true;
    }
    if (is_directive(pattern)) return true;
    emit_message1(msgid::asmr_e_notadirectiveorlocal, pattern);
    return false;
}

// Returns false, with nothing consumed, when `c` starts no punctuation token. Cases that break
// share the single `next_char` at the end; cases that return have already moved past their own
// characters.
bool tattreader::read_punctuation(char c) {
    switch (c) {
    case 10:
    case 13:
    // A semicolon separates statements just as a line end does. A CR LF pair yields two
    // separators, which is harmless because `parse_block` skips empty ones.
    case ';':
        token = AS_SEPARATOR;
        first_token = true;
        next_char();
        return true;
    case ',': token = AS_COMMA; break;
    case '(': token = AS_LPAREN; break;
    case ')': token = AS_RPAREN; break;
    case ':': token = AS_COLON; break;
    case '+': token = AS_PLUS; break;
    case '-': token = AS_MINUS; break;
    case '*': token = AS_STAR; break;
    case '/': token = AS_SLASH; break;
    case '$': token = AS_DOLLAR; break;
    case '#': token = AS_HASH; break;
    case '{': token = AS_LSBRACKET; break;
    case '}': token = AS_RSBRACKET; break;
    case '[': token = AS_LBRACKET; break;
    case ']': token = AS_RBRACKET; break;
    case '!': token = AS_NOT; break;
    case '~': token = AS_NOR; break;
    case '&': token = AS_AND; break;
    case '|': token = AS_OR; break;
    case '^': token = AS_XOR; break;
    case '@': token = AS_AT; break;
    case '%': handle_percent(); pattern = "%"; return true;
    case '<':
    case '>':
        token = c == '<' ? AS_SHL : AS_SHR;
        next_char();
        // The second character is optional, so `<` and `<<` give the same token. The expression
        // text also uses a single character for a shift.
        if (current_char == c) next_char();
        return true;
    case '.':
        // After a name or a closing parenthesis the dot selects a field, as in `rec.field`.
        // Anywhere else it begins a directive or a local label such as `.L1`. Blanks between the
        // tokens make no difference.
        if (previous_token == AS_RPAREN || previous_token == AS_ID) {
            token = AS_DOT;
            break;
        }
        read_dotted_name();
        return true;
    case '\'':
    case '"': read_string(c); return true;
    default: return false;
    }
    pattern = std::string(1, c);
    next_char();
    return true;
}

void tattreader::read_dotted_name() {
    while (current_char == '.' || is_ident_char(current_char)) {
        pattern += current_char;
        next_char();
    }
    cut_pattern(pattern);
    if (is_directive(pattern)) return;
    pattern = upper_string(pattern);
    token = AS_ID;
}

void tattreader::read_string(char quote) {
    std::string text;
    // Tells the scanner that the characters now belong to a literal. Each way out of this method
    // has to clear the flag again, and `label_scope` in `parse_block` clears it if the reading is
    // abandoned.
    current_scanner->asm_in_string = true;
    next_char();
    while (current_char != quote) {
        if (is_line_end(current_char)) {
            current_scanner->asm_in_string = false;
            emit_message(msgid::scan_f_stringexceedsline);
            // The line end is not consumed here. The next `read_token` meets it, returns another
            // separator and sets `first_token` for the following line.
            token = AS_SEPARATOR;
            return;
        }
        text += current_char;
        // A backslash and the character after it are copied as a pair, so an escaped quote does
        // not end the string. The escapes are only resolved at the end, by `unescape_asm_string`.
        // A line end after the backslash goes back to the loop test and is reported there.
        if (current_char == '\\') {
            next_char();
            if (is_line_end(current_char)) continue;
            text += current_char;
        }
        next_char();
    }
    current_scanner->asm_in_string = false;
    next_char();
    pattern = unescape_asm_string(text);
    token = AS_STRING;
}

// Leaves the value in `pattern` as decimal text whatever the radix was: `0x1F` becomes `31`,
// `0b101` becomes `5` and `017` becomes `15`. Expression text and `strtod` can therefore take it
// without knowing the notation. The prefix `0d` switches to a real number.
void tattreader::read_number(char first) {
    std::string digits;
    int32_t radix = 10;
    if (first == '0') {
        next_char();
        const char k = static_cast<char>(std::tolower(static_cast<unsigned char>(current_char)));
        if (k >= '1' && k <= '7') {
            radix = 8;
            digits = "0";
        } else if (k == 'b' || k == 'x') {
            radix = k == 'b' ? 2 : 16;
            next_char();
        } else if (k == 'd') {
            next_char();
            read_real_number();
            return;
        } else {
            pattern = "0";
            token = AS_INTNUM;
            return;
        }
    }
    auto is_radix_digit = [radix](char d) {
        if (radix == 16) return std::isxdigit(static_cast<unsigned char>(d)) != 0;
        return d >= '0' && d < static_cast<char>('0' + radix);
    };
    while (is_radix_digit(current_char)) {
        digits += current_char;
        next_char();
    }
    cut_pattern(digits);
    pattern = std::to_string(parse_radix_number(digits, radix));
    token = AS_INTNUM;
}

// Reads what follows `0d`: an optional sign, digits, a mandatory point, more digits and an
// optional exponent, for example `0d1.5e-3`. Without the point the number is reported and the
// token becomes `AS_NONE`.
void tattreader::read_real_number() {
    std::string real;
    // An optional sign, then digits.
    auto take_signed_digits = [&] {
        if (current_char == '+' || current_char == '-') {
            real += current_char;
            next_char();
        }
        while (std::isdigit(static_cast<unsigned char>(current_char))) {
            real += current_char;
            next_char();
        }
    };
    take_signed_digits();
    if (current_char != '.') {
        emit_message1(msgid::asmr_e_invalidfloatingpointconstant, real);
        token = AS_NONE;
        return;
    }
    real += '.';
    next_char();
    while (std::isdigit(static_cast<unsigned char>(current_char))) {
        real += current_char;
        next_char();
    }
    if (current_char == 'e' || current_char == 'E') {
        real += current_char;
        next_char();
        take_signed_digits();
    }
    pattern = real;
    cut_pattern(pattern);
    token = AS_REALNUM;
}

void tattreader::read_identifier() {
    while (is_ident_char(current_char)) {
        pattern += current_char;
        next_char();
    }
    cut_pattern(pattern);
    pattern = upper_string(pattern);
    // The reserved words are tested first, then registers, and only then can the word be a name. A
    // Pascal symbol called like a register is therefore read as the register in operands.
    if (pattern == "END") {
        token = AS_END;
        return;
    }
    if (pattern == "TYPE") {
        token = AS_TYPE;
        return;
    }
    if (pattern == "SIZEOF") {
        token = AS_SIZEOF;
        return;
    }
    if (is_register(pattern)) return;
    // The current unit's own name followed by a dot is joined with the next word into a single
    // `AS_ID`, such as `UNIT.NAME`. For other names the dot stays unread and becomes `AS_DOT`,
    // which leads to a record field.
    if (current_char == '.' && current_module && current_module->globalsymtable) {
        tsym* sym = nullptr;
        TSymtable* table = nullptr;
        if (lookup_symbol(pattern, sym, table) && sym && sym->typ == unitsym &&
            static_cast<tunitsym*>(sym)->module == current_module) {
            pattern += '.';
            next_char();
            while (is_ident_char(current_char)) {
                pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(current_char)));
                next_char();
            }
            cut_pattern(pattern);
        }
    }
    token = AS_ID;
}

// Checks the current token and then advances past it, also after a mismatch. `pattern` is
// overwritten by this, so callers that need the text of the expected token must copy it before the
// call. The result is true in every case.
bool tattreader::expect_token(tasmtoken expected) {
    if (token != expected)
        emit_message2(msgid::scan_f_syntaxerrorexpected, std::string(asm_token_texts[expected]),
                      std::string(asm_token_texts[token]));
    // Words that gave no token are stepped over, so the caller continues on a real one.
    do
        read_token();
    while (token == AS_NONE);
    return true;
}

// Stops on the separator or `END` without consuming it, which lets `parse_block` see the end of
// the statement or of the block.
void tattreader::skip_line(bool stop_at_comma) {
    while (token != AS_SEPARATOR && token != AS_END && !(stop_at_comma && token == AS_COMMA))
        read_token();
}

void tattreader::expect_line_end() {
    // Consumes nothing when the line is properly finished; `expect_token` is called only to report
    // the token that stands in the way.
    if (token != AS_SEPARATOR && token != AS_END) expect_token(AS_SEPARATOR);
}

// ---------------------------------------------------------------------------------------------
// Expressions

void tattreader::parse_record_offset(std::string name, int32_t& offset, int32_t& size) {
    while (token == AS_DOT) {
        read_token();
        name += '.';
        // The text must be appended before `expect_token`, which loads the next token into
        // `pattern`. `REC.A.B` is collected whole and looked up once.
        name += pattern;
        expect_token(AS_ID);
    }
    if (!search_record_field(name, offset, size)) emit_message(msgid::asmr_e_errorbuildingrecord);
}

/// A constant expression while it is read: its text for the evaluator and the one relocatable
/// symbol it may hold.
struct tattreader::tsymbol_expression {
    // `symbol` and `symtype` refer to the caller's output variables, so what `place_symbol_term`
    // stores is the result of `parse_symbol_expression` directly.
    tsymbol_expression(std::string& symbol, TAsmsymtype& symtype)
        : symbol(symbol), symtype(symtype) {}

    std::string& symbol;
    TAsmsymtype& symtype;
    std::string text;
    int32_t level = 0;
    bool failed = false;
    bool reported_constant = false;

    bool ends_with_operator() const {
        // The opening parenthesis is in the set because a term right after it needs no `+` in
        // front either.
        return !text.empty() && std::string_view("+-*/%<>~&|^(").find(text.back()) != std::string_view::npos;
    }
    /// A `+` before a term that follows another term.
    void add_term(int32_t term) {
        // Keeps the text well formed when a field offset or a size follows a term directly. With a
        // term of 8, the text `4` becomes `4+8`, while `4+` becomes `4+8` without a second sign.
        if (!text.empty() && !ends_with_operator()) text += '+';
        text += std::to_string(term);
    }
};

/// An identifier's symbol as an expression term: its assembler name and kind, when relocatable.
struct tattreader::tsymbol_term {
    std::string name;
    TAsmsymtype symtype = AT_DATA;
    bool relocatable = false;
};

// Splits an expression into a number and at most one relocatable symbol. Numbers and operators are
// collected as text and evaluated at the end, while the symbol is kept out of the text: `4+sym+8`
// gives the symbol and the value 12. After an error the value is 0, but `symbol` may still be set.
void tattreader::parse_symbol_expression(bool allow_ref, bool bracket_stop, bool need_dollar,
                                         int32_t& value, std::string& symbol,
                                         TAsmsymtype& symtype) {
    value = 0;
    symbol.clear();
    symtype = AT_DATA;
    tsymbol_expression expression(symbol, symtype);
    while (!at_expression_end(expression, allow_ref, bracket_stop))
        read_expression_part(expression, need_dollar);
    value = expression.failed ? 0 : evaluate_expression_string(expression.text);
}

bool tattreader::at_expression_end(const tsymbol_expression& expression, bool allow_ref,
                                   bool bracket_stop) const {
    switch (token) {
    case AS_COMMA:
    case AS_SEPARATOR:
    case AS_END: return true;
    // With `allow_ref`, a parenthesis right after a number or a name opens a reference such as
    // `8(` and belongs to the caller. After an operator it is ordinary grouping.
    case AS_LPAREN: return allow_ref && (previous_token == AS_INTNUM || previous_token == AS_ID);
    // Only an unmatched `)` ends the expression, and only if the caller asked for it; one that
    // closes a group opened here is part of the text.
    case AS_RPAREN: return expression.level == 0 && bracket_stop;
    case AS_RBRACKET: return bracket_stop;
    default: return false;
    }
}

// Handles one token, or one whole term, and normally leaves the following token current. Operators
// are written as one character each, the form `ends_with_operator` looks for.
void tattreader::read_expression_part(tsymbol_expression& expression, bool need_dollar) {
    std::string& text = expression.text;
    switch (token) {
    case AS_LPAREN:
        ++expression.level;
        text += '(';
        read_token();
        break;
    case AS_RPAREN:
        --expression.level;
        text += ')';
        read_token();
        break;
    case AS_PLUS: text += '+'; read_token(); break;
    case AS_MINUS: text += '-'; read_token(); break;
    case AS_STAR: text += '*'; read_token(); break;
    case AS_SLASH: text += '/'; read_token(); break;
    case AS_MOD: text += '%'; read_token(); break;
    case AS_SHL: text += '<'; read_token(); break;
    case AS_SHR: text += '>'; read_token(); break;
    case AS_NOT:
    case AS_NOR: text += '~'; read_token(); break;
    case AS_AND: text += '&'; read_token(); break;
    case AS_OR: text += '|'; read_token(); break;
    case AS_XOR: text += '^'; read_token(); break;
    case AS_INTNUM: text += pattern; read_token(); break;
    case AS_STRING: read_character_constant(expression); break;
    case AS_DOLLAR:
        read_token();
        if (token != AS_ID) {
            emit_message(msgid::asmr_e_dollartokenisusedwithout);
            expression.failed = true;
        }
        // The `$` adds nothing to the text. Its effect comes through `previous_token`, which
        // `place_symbol_term` examines when the name is read.
        break;
    case AS_TYPE:
    case AS_SIZEOF: read_size_term(expression); break;
    case AS_ID: read_identifier_term(expression, need_dollar); break;
    default:
        // Also a `]` that does not end the expression.
        if (!expression.reported_constant) emit_message(msgid::asmr_e_invalidconstantexpression);
        expression.reported_constant = true;
        expression.failed = true;
        read_token();
        break;
    }
}

// Packs one to four characters into a number, the first one in the highest byte: `'ab'` is 97 *
// 256 + 98 = 24930.
void tattreader::read_character_constant(tsymbol_expression& expression) {
    if (pattern.empty() || pattern.size() > 4) {
        emit_message1(msgid::asmr_e_invalidstringasopcode, pattern);
        expression.failed = true;
    } else {
        uint32_t v = 0;
        for (char ch : pattern)
            v = (v << 8) | static_cast<uint8_t>(ch);
        expression.text += std::to_string(static_cast<int32_t>(v));
    }
    read_token();
}

void tattreader::read_size_term(tsymbol_expression& expression) {
    read_token();
    if (token != AS_ID) {
        emit_message(msgid::asmr_e_typeusedwithoutidentifier);
        expression.failed = true;
        return;
    }
    // Saved because the next `read_token` replaces `pattern`; whether a dot follows decides if the
    // size of a field or of the whole symbol is wanted.
    const std::string name = pattern;
    read_token();
    int32_t size = 0;
    if (token == AS_DOT) {
        int32_t offset = 0;
        parse_record_offset(name, offset, size);
    } else {
        tsym* sym = nullptr;
        TSymtable* table = nullptr;
        if (!search_qualified_symbol(name, sym, table)) {
            emit_message1(msgid::sym_e_unknownidentifier, name);
            expression.failed = true;
        } else if (sym->typ == staticvarsym || sym->typ == localvarsym ||
                   sym->typ == paravarsym || sym->typ == fieldvarsym) {
            size = static_cast<tabstractvarsym*>(sym)->size();
        } else if (sym->typ == typesym) {
            tdef* def = static_cast<ttypesym*>(sym)->typedef_;
            size = def ? def->size() : 0;
        } else {
            emit_message(msgid::asmr_e_wrongsymboltype);
            expression.failed = true;
        }
    }
    expression.add_term(size);
}

void tattreader::read_identifier_term(tsymbol_expression& expression, bool need_dollar) {
    std::string& text = expression.text;
    const std::string name = pattern;
    int32_t constant = 0;
    // Integer constants are folded into the text before any label or symbol lookup, so they never
    // count as relocatable.
    if (search_int_constant(name, constant)) {
        text += std::to_string(constant);
        read_token();
        return;
    }
    const tsymbol_term term = find_symbol_term(name, expression);
    // Must run before the next `read_token`: `previous_token` still names the token in front of
    // the identifier, and the text still ends with the operator that joins the symbol.
    if (term.relocatable) place_symbol_term(expression, term, need_dollar);
    read_token();
    if (token == AS_DOT) {
        int32_t offset = 0;
        int32_t size = 0;
        parse_record_offset(name, offset, size);
        expression.add_term(offset);
    } else if (term.relocatable && !text.empty() &&
               std::string_view("*+-/").find(text.back()) != std::string_view::npos) {
        // The operator in front of the symbol would be left without a right operand, since the
        // symbol itself is not in the text. For `4+sym` the text goes from `4+` back to `4`. With
        // a field, as in `4+sym.f`, the offset takes that place instead.
        text.pop_back();
    }
    // Only an addend can accompany a symbol. `sym+4` and `sym-4` pass, while `sym*4` is rejected
    // because the product of an address is not a constant plus a symbol.
    if (term.relocatable && token != AS_COMMA && token != AS_LPAREN && token != AS_RPAREN &&
        token != AS_PLUS && token != AS_MINUS && token != AS_SEPARATOR &&
        token != AS_RBRACKET && token != AS_END) {
        emit_message(msgid::asmr_e_relocatablesymbolcan);
        expression.failed = true;
    }
}

// Looks for a local label first, then a Pascal label, then a declared symbol. The result is marked
// relocatable only if it has an assembler name to refer to. Errors are recorded in `expression`,
// and the term then comes back as not relocatable.
tattreader::tsymbol_term tattreader::find_symbol_term(const std::string& name,
                                                      tsymbol_expression& expression) {
    tsymbol_term term;
    TAsmLabel* label = nullptr;
    if (is_local_label(name)) {
        // The last argument is false for a mere use of the label. `parse_block` passes true where
        // the label is placed, which allows a use to come before the definition.
        if (define_asm_local_label(name, label, false)) term = {label->name(), AT_LABEL, true};
        return term;
    }
    if (search_pascal_label(name, label, false)) return {label->name(), AT_FUNCTION, true};
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    if (!search_qualified_symbol(name, sym, table)) {
        emit_message1(msgid::sym_e_unknownidentifier, name);
        expression.failed = true;
        return term;
    }
    switch (sym->typ) {
    case staticvarsym:
        term.name = static_cast<tstaticvarsym*>(sym)->mangled_name();
        term.relocatable = true;
        break;
    case procsym: {
        auto* proc = static_cast<tprocsym*>(sym);
        if (proc->procdef_count() > 1) emit_message(msgid::asmr_w_callinganoverloadfunction);
        // For an overloaded routine the first definition is taken, after the warning above.
        if (proc->procdef_count() > 0)
            term = {proc->get_procdef(0)->mangled_name(), AT_FUNCTION, true};
        break;
    }
    case localvarsym:
    case paravarsym:
        emit_message(msgid::asmr_e_cannotuselocalvariable);
        expression.failed = true;
        break;
    case typesym: {
        // A record or object type names its fields' offsets.
        tdef* def = static_cast<ttypesym*>(sym)->typedef_;
        if (!def || (def->typ != recorddef && def->typ != objectdef)) {
            emit_message(msgid::asmr_e_wrongsymboltype);
            expression.failed = true;
        }
        // A record or object type is accepted but stays non-relocatable. In `TREC.B` the caller
        // then adds only the offset of `B`, giving a plain number.
        break;
    }
    case abstractsym:
    case fieldvarsym:
    case unitsym:
    case constsym:
    case enumsym:
    case errorsym:
    case syssym:
    case labelsym:
    case absolutevarsym:
    case propertysym:
    case macrosym:
        emit_message(msgid::asmr_e_wrongsymboltype);
        expression.failed = true;
        break;
    }
    return term;
}

void tattreader::place_symbol_term(tsymbol_expression& expression, const tsymbol_term& term,
                                   bool need_dollar) {
    if (need_dollar && previous_token != AS_DOLLAR) {
        emit_message(msgid::asmr_e_needtousehere);
        expression.failed = true;
    }
    if (!expression.symbol.empty()) {
        emit_message(msgid::asmr_e_cannotusemultiplerelocatable);
        // The earlier symbol is kept; the failure makes the numeric part 0.
        expression.failed = true;
    } else if (expression.ends_with_operator() && expression.text.back() != '+') {
        emit_message(msgid::asmr_e_relocatablesymbolcan);
        expression.failed = true;
    } else {
        expression.symbol = term.name;
        expression.symtype = term.symtype;
    }
}

// For places that need a plain number, such as alignments and block sizes. A symbol is reported,
// and the numeric part is returned all the same.
int32_t tattreader::parse_const_expression(bool allow_ref, bool bracket_stop) {
    int32_t value = 0;
    std::string symbol;
    TAsmsymtype symtype = AT_DATA;
    parse_symbol_expression(allow_ref, bracket_stop, false, value, symbol, symtype);
    if (!symbol.empty()) emit_message(msgid::asmr_e_relocatablesymbolis);
    return value;
}

void tattreader::parse_const_or_symbol(TOperand& operand) {
    int32_t value = 0;
    std::string symbol;
    TAsmsymtype symtype = AT_DATA;
    // Here a symbol must carry its `$`, unlike in data lists, where a bare name already stands for
    // its address.
    parse_symbol_expression(false, false, true, value, symbol, symtype);
    if (!symbol.empty()) {
        // The operand is reset before it is filled, so no field from an earlier kind of operand
        // survives. `$sym+8` becomes an `OPR_SYMBOL` with offset 8; an expression without a symbol
        // becomes an `OPR_CONSTANT`.
        operand.opr = TOprRec{};
        operand.opr.typ = OPR_SYMBOL;
        operand.opr.symbol = current_asmdata->ref_asm_symbol(symbol);
        operand.opr.symbol_offset = value;
    } else {
        operand.opr = TOprRec{};
        operand.opr.typ = OPR_CONSTANT;
        operand.opr.value = value;
    }
}

// ---------------------------------------------------------------------------------------------
// Data lists

void tattreader::parse_const_list(int32_t size) {
    while (token != AS_SEPARATOR && token != AS_END) {
        switch (token) {
        case AS_STRING: {
            // Copied before `read_token` clears `pattern`. A string longer than one character is
            // reported, yet its characters are still written.
            const std::string text = pattern;
            if (text.size() > 1) emit_message(msgid::asmr_e_stringsnotallowedas);
            read_token();
            if (token != AS_COMMA && token != AS_SEPARATOR && token != AS_END)
                emit_message(msgid::asmr_e_invalidstringexpression);
            emit_string_characters(*out_list, text);
            break;
        }
        case AS_INTNUM:
        case AS_LPAREN:
        case AS_PLUS:
        case AS_MINUS:
        case AS_ID:
        case AS_TYPE:
        case AS_SIZEOF:
        case AS_NOT:
        case AS_NOR: {
            int32_t value = 0;
            std::string symbol;
            TAsmsymtype symtype = AT_DATA;
            parse_symbol_expression(false, false, false, value, symbol, symtype);
            if (!symbol.empty()) {
                // An address is emitted as 32 bits whatever the directive asked for, so `.byte` or
                // `.short` with a symbol gets a warning about the different size.
                if (size != 4) emit_message(msgid::asmr_w_32bitconstantcreated);
                emit_symbol_constant(*out_list, symbol, value);
            } else {
                emit_int_constant(*out_list, value, size);
            }
            break;
        }
        case AS_COMMA: read_token(); break;
        default:
            emit_message(msgid::asmr_e_assemblersyntaxerrorinconstant);
            skip_line(false);
            break;
        }
    }
}

// `kind` selects the format, as chosen in `parse_block`: 0 for `AS_SINGLE`, 1 for `AS_DOUBLE`, 2
// for `AS_EXTENDED` and 3 for `AS_DQ`. Integers are accepted as well, since `pattern` holds
// decimal text.
void tattreader::parse_real_list(int32_t kind) {
    bool reported = false;
    while (token != AS_SEPARATOR && token != AS_END) {
        if (token == AS_COMMA) {
            read_token();
            continue;
        }
        bool negative = false;
        if (token == AS_PLUS || token == AS_MINUS) {
            negative = token == AS_MINUS;
            read_token();
        }
        if (token == AS_INTNUM || token == AS_REALNUM) {
            const std::string text = (negative ? "-" : "") + pattern;
            char* end = nullptr;
            double value = std::strtod(text.c_str(), &end);
            // The whole text has to be consumed by `strtod`. Otherwise the value is reported and
            // replaced by 0, so the list keeps its number of elements.
            if (end == text.c_str() || *end != 0) {
                emit_message(msgid::asmr_e_invalidfloatingpointexpression);
                value = 0;
            }
            emit_real_constant(*out_list, kind, value);
            read_token();
            continue;
        }
        // A sign may have been the last thing on the line; the terminator must not be swallowed as
        // a bad element.
        if (token == AS_SEPARATOR || token == AS_END) break;
        if (!reported) emit_message(msgid::asmr_e_invalidfloatingpointexpression);
        reported = true;
        read_token();
    }
}

void tattreader::parse_string_list(bool zero_byte) {
    bool reported = false;
    while (token != AS_SEPARATOR && token != AS_END) {
        if (token == AS_STRING) {
            std::string text = pattern;
            // The zero byte is added to each string, not once per list: `"a","b"` gives `a`, 0,
            // `b`, 0.
            if (zero_byte) text += '\0';
            emit_string_bytes(*out_list, text);
        } else if (token != AS_COMMA) {
            if (!reported) emit_message(msgid::asmr_e_invalidstringexpression);
            reported = true;
        }
        read_token();
    }
}

// ---------------------------------------------------------------------------------------------
// The block

void tattreader::switch_section(TAsmSectiontype sectype) {
    new_section(*out_list, sectype, routine_section_name(), 0, secorder_default);
    current_section = sectype;
}

// Reads the block up to `END` and returns a new list that the caller owns. Each pass of the loop
// starts on the current token and must move past it or return, so the statement parsers called
// here have to consume the token they were chosen for.
TAsmList* tattreader::parse_block() {
    emit_message1(msgid::asmr_dl_startingstyledassembler, "GNU AS");
    first_token = true;
    if (!opcodes_built) build_opcode_table();
    auto list = std::make_unique<TAsmList>();
    out_list = list.get();
    current_section = sec_code;
    auto labels = std::make_unique<TLocalLabelList>();
    // The block's labels are reachable for exactly as long as it is read, also when a fatal
    // message ends the reading.
    struct label_scope {
        explicit label_scope(TLocalLabelList* l) { local_labels = l; }
        ~label_scope() {
            local_labels = nullptr;
            if (current_scanner) current_scanner->asm_in_string = false;
        }
    } scope(labels.get());
    current_char = current_scanner->asm_first_char();
    // `first_token` and `current_char` must both be set before this first read, or the opening
    // word would not be taken as a label or mnemonic.
    read_token();
    for (;;) {
        switch (token) {
        case AS_LABEL: {
            TAsmLabel* label = nullptr;
            if (search_pascal_label(pattern, label, true))
                emit_label(*out_list, label);
            else
                emit_message1(msgid::asmr_e_unknownlabelidentifier, pattern);
            read_token();
            break;
        }
        case AS_LLABEL: {
            TAsmLabel* label = nullptr;
            if (define_asm_local_label(pattern, label, true)) emit_label(*out_list, label);
            read_token();
            break;
        }
        case AS_SEPARATOR: read_token(); break;
        case AS_OPCODE: parse_instruction(); break;
        case AS_DB:
        case AS_DW:
        case AS_DD: {
            // The size is taken from `token` before the next read replaces it; the other
            // directives below save their variant in the same way.
            const int32_t size = token == AS_DB ? 1 : token == AS_DW ? 2 : 4;
            read_token();
            parse_const_list(size);
            break;
        }
        case AS_DQ:
        case AS_SINGLE:
        case AS_DOUBLE:
        case AS_EXTENDED: {
            const int32_t kind = token == AS_DQ       ? 3
                                 : token == AS_SINGLE ? 0
                                 : token == AS_DOUBLE ? 1
                                                      : 2;
            read_token();
            parse_real_list(kind);
            break;
        }
        case AS_ASCII:
        case AS_ASCIIZ: {
            const bool zero = token == AS_ASCIIZ;
            read_token();
            parse_string_list(zero);
            break;
        }
        case AS_GLOBAL:
            read_token();
            // Uses `pattern` before `expect_token` advances. If the token is not a name, nothing
            // is emitted and `expect_token` reports it.
            if (token == AS_ID) emit_global_directive(*out_list, pattern);
            expect_token(AS_ID);
            expect_line_end();
            break;
        case AS_ALIGN:
        case AS_BALIGN:
        case AS_P2ALIGN: {
            const tasmtoken directive = token;
            read_token();
            const int32_t n = parse_const_expression(false, false);
            if (directive == AS_P2ALIGN)
                emit_align(*out_list, n >= 0 && n <= 16 ? 1 << n : 1);
            else
                emit_align(*out_list, n);
            if (directive == AS_ALIGN) emit_message(msgid::asmr_n_alignistargetspecific);
            expect_line_end();
            break;
        }
        case AS_LCOMM:
        case AS_COMM: {
            const bool global = token == AS_COMM;
            read_token();
            const std::string name = pattern;
            expect_token(AS_ID);
            expect_token(AS_COMMA);
            const int32_t size = parse_const_expression(false, false);
            out_list->append(global ? tai_datablock::create_global(name, size)
                                    : tai_datablock::create_local(name, size));
            expect_line_end();
            break;
        }
        case AS_DATA:
        case AS_TEXT:
            switch_section(token == AS_DATA ? sec_data : sec_code);
            read_token();
            break;
        case AS_END:
            // Runs while `local_labels` is still installed, since `label_scope` clears it on
            // return.
            local_labels->check_emitted();
            if (current_section != sec_code) {
                emit_message(msgid::asmr_e_assemblercodenotreturned);
                // After the message the output is switched back to code, so that whatever is
                // appended after this list does not land in the data section.
                switch_section(sec_code);
            }
            emit_message1(msgid::asmr_dl_finishedstyledassembler, "GNU AS");
            out_list = nullptr;
            return list.release();
        default:
            emit_message(msgid::asmr_e_assemblersyntaxerror);
            // Skips the rest of the faulty statement only, so later lines are still read and
            // checked.
            skip_line(false);
            break;
        }
    }
}

} // namespace kqc
