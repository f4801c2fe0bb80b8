// The parser base: consuming tokens with the syntax error, skipping, identifier lookup with
// unit qualification, the unknown-identifier report and hint directives.
#include "parser/pbase.h"

#include "infra/basicutils.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/htypechk.h"
#include "parser/scanner.h"
#include "symbols/fmodule.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

tfileposinfo last_end_filepos;

namespace {

/// Levels of the recursive parse routines open now.
int32_t parse_nesting = 0;

} // namespace

tparse_nesting::tparse_nesting() {
    if (parse_nesting >= max_parse_nesting)
        emit_message1(msgid::parser_f_nestedtoodeep, std::to_string(max_parse_nesting));
    // Also where the thread's stack is smaller than the one the driver sets up.
    check_stack_room();
    ++parse_nesting;
}

tparse_nesting::~tparse_nesting() {
    --parse_nesting;
}

bool token_present(ttoken t) {
    return token == t || id_token == t;
}

namespace {

std::string token_text(ttoken t) {
    return std::string(token_rows[t].text);
}

/// Reads the next token, remembering where the last `end` was.
void advance_token() {
    if (token == _END) last_end_filepos = token_filepos;
    current_scanner->read_token(true);
}

} // namespace

void consume_token(ttoken t) {
    if (!token_present(t)) {
        std::string found = token == _ID ? "identifier " + pattern : token_text(token);
        emit_message2(msgid::scan_f_syntaxerrorexpected, token_text(t), found);
        return;
    }
    advance_token();
}

bool try_consume_token(ttoken t) {
    if (!token_present(t)) return false;
    advance_token();
    return true;
}

void consume_until(ttoken t) {
    while (!token_present(t)) {
        consume_token(token);
        if (token == _EOF) {
            consume_token(t);
            emit_message(msgid::scan_f_unexpectedendoffile);
            return;
        }
    }
}

void skip_empty_statements() {
    while (try_consume_token(_SEMICOLON)) {
    }
}

bool try_unit_qualified_symbol(tsym*& sym, TSymtable*& symtable) {
    if (!sym || sym->typ != unitsym) return false;
    TSymtable* owner = sym->owner;
    if (!owner || (owner->table_type != globalsymtable && owner->table_type != staticsymtable))
        raise_internal_error(200501154);
    if (owner->is_current_unit()) {
        consume_token(_ID);
        consume_token(_POINT);
        tmodule* unit = static_cast<tunitsym*>(sym)->module;
        sym = nullptr;
        symtable = nullptr;
        if (unit) lookup_symbol_in_module(unit, pattern, sym, symtable);
    } else {
        // A unit named in another unit's interface qualifies nothing here.
        sym = nullptr;
        symtable = nullptr;
    }
    return true;
}

namespace {

/// Steps 1-4 of the identifier readers: everything but consuming the identifier.
bool look_up_identifier(tsym*& sym, TSymtable*& symtable) {
    if (token != _ID) {
        consume_token(_ID);
        sym = error_sym;
        symtable = nullptr;
        return false;
    }
    lookup_symbol(pattern, sym, symtable);
    try_unit_qualified_symbol(sym, symtable);
    if (sym) {
        report_symbol_hints(sym, sym->symoptions);
    } else {
        report_unknown_identifier(original_pattern);
        sym = error_sym;
        symtable = nullptr;
    }
    return true;
}

} // namespace

bool read_identifier_symbol(tsym*& sym, TSymtable*& symtable) {
    if (!look_up_identifier(sym, symtable)) return false;
    consume_token(_ID);
    return true;
}

bool read_identifier_symbol_and_name(tsym*& sym, TSymtable*& symtable, std::string& name) {
    if (!look_up_identifier(sym, symtable)) return false;
    name = original_pattern;
    consume_token(_ID);
    return true;
}

void report_unknown_identifier(const std::string& name) {
    emit_message1(msgid::sym_e_identifiernotfound, name);
    if (!current_settings.mode_switches.contains(m_class) && upper_string(name) == pattern &&
        token_rows[id_token].keyword_mode == m_class)
        emit_message(msgid::parser_f_youneedobjzvks2ordelphi);
}

namespace {

struct thint_directive {
    ttoken word;
    tsymoption option;
};
constexpr thint_directive hint_directives[] = {
    {_DEPRECATED, sp_hint_deprecated},
    {_PLATFORM, sp_hint_platform},
    {_LIBRARY, sp_hint_library},
    {_UNIMPLEMENTED, sp_hint_unimplemented},
};

/// The hint directive the current word names; null for any other token.
const thint_directive* current_hint_directive() {
    for (const thint_directive& h : hint_directives)
        if (id_token == h.word) return &h;
    return nullptr;
}

} // namespace

bool parse_hint_directives(tsymoptions& options) {
    if (!current_settings.mode_switches.contains(m_hintdirective)) return false;
    bool found = false;
    while (const thint_directive* h = current_hint_directive()) {
        options.include(h->option);
        consume_token(h->word);
        found = true;
    }
    return found;
}

} // namespace kqc
