// The scanner core: buffers and line breaks, the input-file stack, comments, identifiers,
// numbers, string constants and operators, macro expansion, and the inline assembler's
// character source; then the preprocessor and, last, token recording and replay.
#include "parser/scanner.h"

#include <cstring>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "parser/scanexpr.h"
#include "parser/switches.h"
#include "symbols/fmodule.h"
#include "symbols/symtable.h"

namespace kqc {

// The scanner whose members the directive handlers reach through scanner(), which dereferences
// this pointer without a test, so it must be set before any of them runs. The constructor does not
// set it; the destructor clears it when it still points to the object being destroyed.
tscannerfile* current_scanner = nullptr;
ttoken token = NOTOKEN;
// For a word this holds the keyword it spells even when the current mode does not have that
// keyword and `token` stays _ID. For anything that is no word it is _NOID.
ttoken id_token = NOTOKEN;
// Upper-case text of a word, or the digits of a number with any radix prefix kept. Directive
// handlers and the expression evaluator read through the same two strings, so a caller that still
// needs a name must copy it before reading further, as dir_setc does.
std::string pattern;
std::string original_pattern;
// One buffer reused for all wide constants: a new constant resets `len` to 0 instead of
// allocating. It is created on first need or by init_scanner_directives, and
// done_scanner_directives frees it.
pcompilerwidestring pattern_wide = nullptr;
// The character under examination, already taken from the buffer: `read_pointer` stands one past
// it. 0 is set before a new text is entered to say that nothing has been read from it, and 26
// stands for the end of a text.
char current_char = 0;
// The style of the comment being read. Directives run inside their comment, so comment_none after
// a handler returns means that the handler has consumed the closing mark as well and nothing of
// the comment is left to skip.
tcommentstyle comment_kind = comment_none;
tfileposinfo token_filepos;

namespace {

// A byte 26 stored in a file has the same effect as its real end, because next_char hands it out
// unchanged and reload_buffer then leaves the file.
constexpr char eof_char = 26;

// The range 9 to 13 includes both line-break characters, so code that finds a blank here must go
// through skip_blanks, which counts the lines, and not just step over the character.
bool is_blank(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
/// Letters, digits and '_', by byte: the identifier loop tests every character.
constexpr std::array<bool, 256> ident_chars = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    return t;
}();
bool is_ident_char(char c) {
    // The cast is needed where char is signed: a byte of 128 or more would otherwise become a
    // negative index.
    return ident_chars[static_cast<uint8_t>(c)];
}
char upcase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
/// The character a ^c constant stands for: 64 added below '@', else taken away, by byte value.
uint8_t caret_char(char c) {
    auto b = static_cast<uint8_t>(upcase(c));
    // ^M gives 77 - 64 = 13 and so does ^m, being upper-cased first; ^[ gives 91 - 64 = 27, and
    // ^?, which lies below '@', gives 63 + 64 = 127.
    return static_cast<uint8_t>(b < '@' ? b + 64 : b - 64);
}
// The answer 99 for anything that is no digit exceeds every base in use, so the one test
// `digit_value(c) < base` ends a number both at a foreign character and at a digit too high for
// the base.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

bool mode_has(tmodeswitch m) {
    return current_settings.mode_switches.contains(m);
}

uint16_t module_unit_index() {
    return current_module ? current_module->unit_index : 0;
}

/// Blocks in which `<`, `>` and `^` are type syntax rather than operators.
bool in_type_block() {
    return block_type == bt_type || block_type == bt_specialize;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and files

tscannerfile::tscannerfile(const std::string& file_name)
    : skipped_directive_names(std::make_unique<TStringList>()) {
    std::unique_ptr<tinputfile> file = compiler_hooks.open_input_file_hook(file_name);
    // `current_input` is a plain pointer that owns nothing. The object is handed to the module's
    // file list when there is one and kept in `owned_files_` otherwise, which is why the stack
    // code closes disk files without deleting them.
    current_input = file.get();
    if (current_module && current_module->source_files)
        current_module->source_files->add_file(file.release());
    else
        owned_files_.push_back(std::move(file));
    block_type = bt_general;
    replay_saved_settings = current_settings;
}

tscannerfile::~tscannerfile() {
    if (current_module && current_module->state == ms_compiled && error_count() == 0) {
        // A destructor must not throw: reaching the error limit here aborts nothing more, the
        // errors are already counted.
        try {
            check_open_conditionals();
        } catch (const ECompilerAbort&) {
        } catch (const ECompilerAbortSilent&) {
        }
    }
    // Levels are still left here when the check above was not made or was cut short by an abort;
    // after a complete check the stack is already empty.
    while (conditionals) {
        tpreprocstack* outer = conditionals->outer;
        delete conditionals;
        conditionals = outer;
    }
    // Macro texts belong to nobody else; after an abort some may still be stacked.
    while (current_input && current_input->next) {
        tinputfile* f = current_input;
        current_input = f->next;
        f->next = nullptr;
        // Disk files are closed and left alone, since the module's list or `owned_files_` holds
        // them. The loop stops at the bottom file, which is closed after it.
        if (f->is_macro) {
            delete f;
        } else if (!f->closed) {
            f->close();
        }
    }
    if (current_input && !current_input->closed) current_input->close();
    // Compared first, so that destroying a scanner that is not the current one leaves the global
    // pointing to the one in use.
    if (current_scanner == this) current_scanner = nullptr;
}

void tscannerfile::open_first_file() {
    if (!open_input_buffer())
        emit_message1(msgid::scan_f_cantopenfile, current_input->path + current_input->name);
    // `current_char` is a global and may still hold 26 from a text read before; reload_buffer
    // would then take this file as finished at once and return without reading anything.
    current_char = 0;
    reload_buffer();
}

bool tscannerfile::open_input_buffer() {
    if (!current_input->open()) return false;
    buffer_base = current_input->buffer.get();
    read_pointer = buffer_base;
    buffer_file_offset = current_input->buffer_start;
    current_line = 0;
    line_start_offset = 0;
    token_start_offset = 0;
    return true;
}

void tscannerfile::close_input_buffer() {
    current_input->close();
    buffer_base = nullptr;
    read_pointer = nullptr;
    buffer_file_offset = 0;
    current_line = 0;
    line_start_offset = 0;
    token_start_offset = 0;
}

// The offset lies just behind `current_char`, because that character is already consumed. Columns
// therefore count from 1: on the first character of a line the offset is the line start plus 1.
int32_t tscannerfile::read_position_offset() const {
    return buffer_file_offset + static_cast<int32_t>(read_pointer - buffer_base);
}

// Makes the next unread byte the start of the buffer to be loaded on resuming. A caller that wants
// `current_char` read again must call step_back before this, as include_file does.
void tscannerfile::close_input_keep_position() {
    if (!current_input || current_input->closed || current_input->is_macro) return;
    current_input->set_buffer_start(read_position_offset());
    current_input->suspend();
}

void tscannerfile::reopen_input() {
    // A file that a macro text interrupted was never suspended: its buffer is still in place.
    if (!current_input || current_input->is_macro || !current_input->closed) return;
    if (!current_input->resume())
        emit_message1(msgid::scan_f_cantopenfile, current_input->path + current_input->name);
    check_input_size();
    // Reading goes on at the front of the fresh buffer, since close_input_keep_position made the
    // saved position the buffer's start. Line number and line start are not touched here;
    // restore_input_state has set them.
    buffer_base = current_input->buffer.get();
    read_pointer = buffer_base;
    buffer_file_offset = current_input->buffer_start;
}

// Saves the position of the file on top so that pop_input_file can restore it, then loads the
// scanner's fields from the new file's own saved values. Those must be filled in beforehand, as
// push_macro_text does, or be replaced right afterwards, as open_input_buffer does for an include
// file.
void tscannerfile::push_input_file(tinputfile* file) {
    if (current_input) {
        current_input->saved_input_pointer = read_pointer;
        current_input->saved_last_line_pos = line_start_offset;
        current_input->saved_line_no = current_line;
    }
    file->next = current_input;
    current_input = file;
    restore_input_state();
}

void set_compiling_file_name(const tinputfile* top) {
    // A macro text is read inside a disk file; that file is the one being compiled.
    while (top != nullptr && top->is_macro)
        top = top->next;
    if (top != nullptr) compiling_file_name = cut_string(top->path + top->name);
}

void tscannerfile::restore_input_state() {
    buffer_base = current_input->buffer.get();
    read_pointer = current_input->saved_input_pointer;
    line_start_offset = current_input->saved_last_line_pos;
    current_line = current_input->saved_line_no;
    buffer_file_offset = current_input->buffer_start;
    // A macro text is read inside the disk file already named.
    if (!current_input->is_macro) set_compiling_file_name(current_input);
}

// For a disk file that was suspended the pointers restored here are stale until reopen_input loads
// its buffer, so reload_buffer calls the two in this order. A macro text leaves the file below it
// open, and there the restored pointers are good as they are.
void tscannerfile::pop_input_file() {
    tinputfile* f = current_input;
    // The bottom of the stack is the main file, which is not popped; its buffer remains so that
    // its end can be seen again.
    if (!f->next) return;
    f->close();
    current_input = f->next;
    f->next = nullptr;
    if (f->is_macro)
        delete f;
    else
        --include_nesting;
    restore_input_state();
}

// Makes the next read yield `current_char` again. It is used before another text is put on top:
// for a macro use such as FOO; the ';' is already in `current_char` when the name ends, and
// without the step back it would be lost when the macro text replaces it.
void tscannerfile::step_back() {
    // At the end of the main file nothing was consumed that could be read again.
    if (!read_pointer || read_pointer == buffer_base) return;
    if (current_char == eof_char && *read_pointer == 0 && current_input->end_of_file) return;
    --read_pointer;
}

// The text takes over the include and macro levels of the text being read, so an inserted value
// does not bring expand_macro closer to its nesting limit.
void tscannerfile::insert_macro(const std::string& name, const char* text, int32_t length,
                                int32_t line, int32_t file_index) {
    push_macro_text(name, text, length, line, file_index, current_input->include_level,
                    current_input->macro_level);
}

void tscannerfile::push_macro_text(const std::string& name, const char* text, int32_t length,
                                   int32_t line, int32_t file_index, int32_t include_level,
                                   int32_t macro_level) {
    step_back();
    // The interrupted file stays open with its buffer: a macro text is short, and closing and
    // reopening the file for every expansion would cost a seek and a reread each time.
    std::unique_ptr<tinputfile> file = compiler_hooks.open_input_file_hook("_Macro_." + name);
    file->use_macro_text(text, length);
    // Positions inside the text are reported with the line and file index given by the caller,
    // which for a macro come from its `fileinfo`, and not with those of the place of use.
    file->file_index = file_index;
    file->saved_input_pointer = file->buffer.get();
    file->saved_line_no = line;
    file->saved_last_line_pos = 0;
    file->include_level = include_level;
    file->macro_level = macro_level;
    push_input_file(file.release());
    token_start_offset = 0;
    // Enters the text at its first character. The callers here supply at least one: expand_macro
    // refuses empty texts, and include_value passes two quotes even for an empty value.
    current_char = 0;
    next_char();
}

bool tscannerfile::at_main_file_end() const {
    return current_char == eof_char && current_input->next == nullptr;
}

// ---------------------------------------------------------------------------------------------
// Characters, buffers, line breaks

void tscannerfile::next_char() {
    // A 0 here may end the buffer, end the text or be a byte of the file, so one test serves for
    // ordinary characters and reload_buffer tells the three cases apart.
    char c = *read_pointer;
    if (c != 0) {
        current_char = c;
        ++read_pointer;
        return;
    }
    reload_buffer();
}

void tscannerfile::check_input_size() {
    // Reported as unreadable, like a file that cannot be opened: the text is not taken.
    if (current_input->too_large)
        emit_message1(current_input->next ? msgid::scan_f_cantopenincludefile
                                          : msgid::scan_f_cantopenfile,
                      current_input->path + current_input->name);
}

void tscannerfile::fill_next_buffer() {
    current_input->fill_buffer();
    check_input_size();
    buffer_base = current_input->buffer.get();
    read_pointer = buffer_base;
    buffer_file_offset = current_input->buffer_start;
    // The line is 0 only until the first fill, so three such bytes at the start of a later buffer
    // are left as text.
    if (current_line != 0) return;
    // First fill of a file: the UTF-8 signature and the start of line 1.
    if (current_input->buffer_size >= 3 && static_cast<uint8_t>(buffer_base[0]) == 0xEF &&
        static_cast<uint8_t>(buffer_base[1]) == 0xBB &&
        static_cast<uint8_t>(buffer_base[2]) == 0xBF) {
        read_pointer += 3;
        emit_message(msgid::scan_c_utf8signaturefound);
        // read_string_constant looks at this name to decide whether bytes of 128 and above are
        // decoded as UTF-8 sequences.
        current_settings.source_codepage = "utf8";
    }
    current_line = 1;
    if (current_settings.global_switches.contains(cs_asm_source))
        current_input->record_line_start(1, read_position_offset());
}

// Finds out what a #0 or an end mark means, in this order: a finished main file stays finished, a
// #0 within the buffer becomes a blank, the end of an include file or macro text leads back to the
// text below it, and otherwise the next part of the file is loaded. On return `current_char` holds
// a character that can be used.
void tscannerfile::reload_buffer() {
    for (;;) {
        if (current_char == eof_char && current_input->next == nullptr) return;
        // A 0 byte that is part of the file reads as a blank.
        if (current_char != eof_char && *read_pointer == 0 && !current_input->is_macro &&
            read_pointer - buffer_base < current_input->buffer_size) {
            current_char = ' ';
            ++read_pointer;
            return;
        }
        if (current_char == eof_char || current_input->end_of_file) {
            // Moves the reported position to the end of the text before it is left. scan_token
            // notices this through `position_marks_` and puts the start of its token back.
            set_token_position();
            if (current_input->next == nullptr) {
                // The main file's buffer stays, so that every later read sees the end again.
                current_char = eof_char;
                return;
            }
            pop_input_file();
            reopen_input();
            emit_message1(msgid::scan_tl_backin, current_input->name);
        } else {
            fill_next_buffer();
        }
        // The resumed or refilled buffer may itself begin with #0, for instance when an include
        // directive was the last thing in its file. The loop then judges that #0 anew, so several
        // texts ending at one place are left in one call.
        current_char = *read_pointer;
        if (current_char != 0) {
            ++read_pointer;
            return;
        }
    }
}

// Expects 10 or 13 in `current_char` and leaves 10 there, whatever the file uses. The break is
// counted but remains the current character, so callers go on with next_char.
void tscannerfile::line_break() {
    char c = current_char;
    // The partner of a two-character break may be the first byte of the next buffer. Loading that
    // buffer before looking keeps a pair split between two buffers from counting as two lines.
    if (*read_pointer == 0 && !current_input->is_macro && !current_input->end_of_file &&
        read_pointer - buffer_base >= current_input->buffer_size)
        fill_next_buffer();
    char next = *read_pointer;
    // 10 + 13 = 23 in either order, so CR LF and LF CR make one break. Two equal characters add up
    // to 20 or 26 and remain two breaks, which keeps empty lines counted.
    if (next != 0 && c + next == 23) ++read_pointer;
    current_char = 10;
    // Taken after the partner has been skipped; one step earlier, the columns of the whole next
    // line would be too high by one.
    line_start_offset = read_position_offset();
    ++current_line;
    if (current_settings.global_switches.contains(cs_asm_source))
        current_input->record_line_start(current_line, line_start_offset);
    ++status.compiled_lines;
    // Both positions are put back after report_status, so that reporting progress in the middle of
    // a token or comment cannot change the position that later messages use.
    tfileposinfo saved_current = current_filepos;
    tfileposinfo saved_token = token_filepos;
    report_status();
    current_filepos = saved_current;
    token_filepos = saved_token;
}

void tscannerfile::set_token_position() {
    token_start_offset = read_position_offset();
    // Both globals are stored from the fields: copying one into the other would read it back
    // right behind its field-wise stores, which stalls on every token.
    tfileposinfo pos;
    pos.line = current_line;
    // `read_pointer` is one past `current_char`, so the first character of a line gets column 1.
    // The field has 16 bits, and a column above 65535 wraps around.
    pos.column = static_cast<uint16_t>(token_start_offset - line_start_offset);
    pos.fileindex = static_cast<uint16_t>(current_input->file_index);
    pos.moduleindex = module_unit_index();
    token_filepos = pos;
    current_filepos = pos;
    // Counts the calls, which lets scan_token see that the position was moved while a token was
    // being read without comparing the position itself.
    ++position_marks_;
}

// Passes line breaks and the ends of include files and macro texts as well, so the character it
// stops at may belong to another text than the one it started in. It stops at an end mark for the
// main file alone.
void tscannerfile::skip_blanks() {
    for (;;) {
        switch (current_char) {
        case 10:
        case 13:
            line_break();
            next_char();
            break;
        case 9:
        case 11:
        case 12:
        case ' ': next_char(); break;
        case eof_char:
            if (at_main_file_end()) return;
            // reload_buffer already puts the first character of the resumed text into
            // `current_char`; a next_char here would drop it.
            reload_buffer();
            break;
        default: return;
        }
    }
}

[[noreturn]] void tscannerfile::illegal_char(char c) {
    uint8_t code = static_cast<uint8_t>(c);
    // A printable code is shown as itself and a control code by number: '?' gives '?' and $3F, a
    // tab gives #9 and $09.
    std::string shown =
        code >= 32 ? "'" + std::string(1, c) + "'" : "#" + std::to_string(static_cast<int>(code));
    static const char hex[] = "0123456789ABCDEF";
    std::string hex_code = {'$', hex[code >> 4], hex[code & 15]};
    emit_message2(msgid::scan_f_illegalcharacter, shown, hex_code);
    // A fatal message never returns; this only satisfies the attribute.
    throw ECompilerAbort();
}

[[noreturn]] void tscannerfile::end_of_file_error() {
    // Open conditionals are reported first because the message after them is fatal, and an $IFDEF
    // without its end is a likely reason for running into the end of the file.
    check_open_conditionals();
    emit_message(msgid::scan_f_unexpectedendoffile);
    throw ECompilerAbort();
}

// ---------------------------------------------------------------------------------------------
// Comments

void tscannerfile::enter_comment() {
    // Without nested comments the depth stays at 1 however many openers follow, so the first
    // closing mark ends the comment. With them, each opener needs a closing mark of its own.
    if (mode_has(m_nested_comment))
        ++comment_depth;
    else
        comment_depth = 1;
    if (comment_depth > 1) {
        // The warning is placed at the inner opener. `token_filepos` serves as the base for the
        // module index, and line, column and file are replaced.
        tfileposinfo pos = token_filepos;
        pos.line = current_line;
        pos.column = static_cast<uint16_t>(read_position_offset() - line_start_offset);
        pos.fileindex = static_cast<uint16_t>(current_input->file_index);
        emit_message_at1(pos, msgid::scan_w_commentlevelfound, std::to_string(comment_depth));
    }
}

void tscannerfile::leave_comment() {
    if (mode_has(m_nested_comment))
        --comment_depth;
    else
        comment_depth = 0;
}

/// Passes the end of an include file met inside a comment or string; the end of the main file
/// is fatal.
void tscannerfile::pass_file_end() {
    if (at_main_file_end()) end_of_file_error();
    // The comment or string goes on in the text below the finished one. Its first character is
    // already in `current_char`, so callers return to the top of their loop without next_char.
    reload_buffer();
}

// Called with the last character of the opener in `current_char`. True means that a directive was
// run and its comment consumed to the end, so the caller has nothing to skip; on false the first
// character of the comment's text is current.
bool tscannerfile::open_comment(tcommentstyle kind) {
    comment_kind = kind;
    enter_comment();
    next_char();
    if (current_char != '$') return false;
    handle_directive();
    return comment_kind == comment_none;
}

void tscannerfile::skip_brace_comment() {
    if (open_comment(comment_tp)) return;
    // With nested comments the text "{ a { b } c }" takes the depth through 1, 2, 1, 0 and ends at
    // the second brace; without them the depth falls from 1 to 0 at the first.
    while (comment_depth > 0) {
        switch (current_char) {
        case '{':
            enter_comment();
            next_char();
            break;
        case '}':
            leave_comment();
            next_char();
            break;
        case 10:
        case 13:
            line_break();
            next_char();
            break;
        case eof_char: pass_file_end(); break;
        default: next_char(); break;
        }
    }
    comment_kind = comment_none;
}

void tscannerfile::skip_paren_comment() {
    if (open_comment(comment_oldtp)) return;
    // 0 plain, 1 after '*', 3 after '(', 4 after "(*" (a nested opener not yet entered).
    int state = 0;
    for (;;) {
        switch (current_char) {
        case '(':
            // The opener seen before is entered only now, when the next character shows that it
            // was no "(*)". Entering it counts a level, or leaves the depth at 1 when comments do
            // not nest.
            if (state == 4) enter_comment();
            state = 3;
            break;
        case '*':
            if (state == 3) {
                state = 4;
            } else {
                // "(**" opens a comment whose body starts with '*'.
                if (state == 4) enter_comment();
                state = 1;
            }
            break;
        case ')':
            // State 4 closes too: in "(*)" inside a comment the star belongs to the closing pair,
            // and the opener noted for it is dropped without having been entered.
            if (state == 1 || state == 4) {
                leave_comment();
                if (comment_depth == 0) {
                    next_char();
                    comment_kind = comment_none;
                    return;
                }
            }
            state = 0;
            break;
        case 10:
        case 13: line_break(); break;
        // Skips the next_char below, since pass_file_end has already loaded a character that must
        // be looked at.
        case eof_char: pass_file_end(); continue;
        default:
            if (state == 4) enter_comment();
            state = 0;
            break;
        }
        next_char();
    }
}

void tscannerfile::skip_line_comment() {
    comment_kind = comment_delphi;
    enter_comment();
    next_char();
    if (current_char == '$') emit_message(msgid::scan_w_compilerswitchesarent);
    // The line break itself is left in `current_char`, so that whoever reads on counts the line
    // through line_break.
    while (current_char != 10 && current_char != 13 && current_char != eof_char)
        next_char();
    leave_comment();
    comment_kind = comment_none;
}

// Takes the rest of the current comment including its closing mark, for a directive's argument or
// just to get rid of it. Line breaks are counted but not stored, and neither are nested braces.
std::string tscannerfile::read_comment_text() {
    std::string text;
    auto add = [&](char c) {
        // Text beyond the limit is dropped without a message, but reading goes on, as the closing
        // mark still has to be found.
        if (text.size() < max_pattern_length) text += c;
    };
    for (;;) {
        char c = current_char;
        if (c == 10 || c == 13) {
            line_break();
            next_char();
        } else if (c == eof_char) {
            pass_file_end();
        } else if (comment_kind == comment_tp && c == '{') {
            enter_comment();
            next_char();
        } else if (comment_kind == comment_tp && c == '}') {
            leave_comment();
            next_char();
            if (comment_depth == 0) break;
        } else if (comment_kind == comment_oldtp && c == '*') {
            // The star is stored after the next character turned out not to be ')', and that
            // character is then judged in the next round. In "**)" the first star becomes text and
            // the second closes the comment.
            next_char();
            if (current_char == ')') {
                leave_comment();
                next_char();
                break;
            }
            add('*');
        } else {
            add(c);
            next_char();
        }
    }
    // Tells handle_directive and open_comment that the closing mark has been consumed. With the
    // old value, handle_directive would go on reading program text as part of the comment.
    comment_kind = comment_none;
    return text;
}

// ---------------------------------------------------------------------------------------------
// Inline assembler character source

char tscannerfile::asm_first_char() {
    // The line break right after `asm` has not been counted yet: the next token would have.
    if (current_char == 10 || current_char == 13) line_break();
    // The character behind `asm` was read ahead by the tokenizer, so it is queued and comes back
    // from the first asm_next_char. A 0 in this field means that nothing is queued.
    asm_pushback = current_char;
    return asm_next_char();
}

// Gives the assembler reader one character at a time with "(*" and "//" comments left out, line
// breaks counted and given as 10, and the ends of include files passed unseen.
char tscannerfile::asm_next_char() {
    if (asm_pushback != 0) {
        char c = asm_pushback;
        asm_pushback = 0;
        return c;
    }
    next_char();
    for (;;) {
        switch (current_char) {
        case 10:
        case 13: line_break(); return current_char;
        case eof_char: pass_file_end(); continue;
        case '(':
        case '/': {
            // Within an assembler string '(' and '/' are text, so no character is read ahead and
            // no comment can start. The flag must therefore be right before the next character is
            // requested.
            if (asm_in_string) return current_char;
            char c = current_char;
            next_char();
            if (c == '(' && current_char == '*') {
                // The skipper leaves the character behind the comment in `current_char`; it is
                // examined in the next round, since it may open another comment or end the file.
                skip_paren_comment();
                continue;
            }
            if (c == '/' && current_char == '/') {
                skip_line_comment();
                continue;
            }
            // The line break behind is counted now, so that handing it back stays exact.
            if (current_char == 10 || current_char == 13) line_break();
            // The character read ahead to rule out a comment is returned by the next call,
            // directly from the field and without going through the switch again.
            asm_pushback = current_char;
            return c;
        }
        default: return current_char;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Directive arguments

void tscannerfile::read_identifier() {
    // Nearly every word lies whole in the buffer, read from where `current_char` came from:
    // both texts are taken at once. A word at the buffer's end, a long one or a caret's
    // upper-cased first character takes the general way below.
    if (read_pointer != buffer_base && read_pointer[-1] == current_char &&
        is_ident_char(current_char)) {
        // The word starts one byte before `read_pointer`, as its first character is already in
        // `current_char`.
        const char* run = read_pointer - 1;
        char* end = read_pointer;
        while (is_ident_char(*end))
            ++end;
        const auto n = static_cast<std::size_t>(end - run);
        // A #0 behind the word may be the end of the buffer, with the word continuing in the next
        // one. Nothing has been changed up to here, so the general way can start over from the
        // same state.
        if (*end != 0 && n <= max_pattern_length) {
            // Appending to the emptied texts is cheaper than assigning them.
            original_pattern.clear();
            original_pattern.append(run, n);
            pattern.clear();
            pattern.append(run, n);
            for (char& c : pattern)
                c = upcase(c);
            // Leaves the state next_char would leave: the character behind the word is current and
            // the pointer stands one past it.
            current_char = *end;
            read_pointer = end + 1;
            return;
        }
    }
    // When `current_char` cannot be part of a word, both texts end up empty. The directive code
    // takes this as a missing name.
    pattern.clear();
    original_pattern.clear();
    bool reported = false;
    auto room_for = [&](std::size_t n) {
        // Both texts are limited alike. With 3 places left and a run of 10 the answer is 3; the
        // remaining 7 characters are still read from the input but not kept, and later runs of the
        // same word add no second message.
        std::size_t room = max_pattern_length - original_pattern.size();
        if (n <= room) return n;
        if (!reported) emit_message(msgid::scan_e_constantstringscant);
        reported = true;
        return room;
    };
    // The word is taken in runs straight from the buffer, each ended by a character that is no
    // part of it or by the buffer's #0 sentinel. `current_char` starts the run unless it differs
    // from the byte it was read from (a caret's character is upper-cased in place).
    while (is_ident_char(current_char)) {
        char* run = read_pointer;
        // In the ordinary case the character is taken together with the run that follows it. After
        // a caret 'a' was changed to 'A' in `current_char` but not in the buffer, so the bytes
        // differ and the changed character is added on its own.
        if (run != buffer_base && run[-1] == current_char) {
            --run;
        } else if (room_for(1) == 1) {
            original_pattern += current_char;
            pattern += upcase(current_char);
        }
        char* end = read_pointer;
        while (is_ident_char(*end))
            ++end;
        std::size_t n = room_for(static_cast<std::size_t>(end - run));
        // Both texts have the same length; the upper-case one is written straight from the run.
        const std::size_t from = pattern.size();
        original_pattern.append(run, n);
        pattern.resize(from + n);
        char* upper = pattern.data() + from;
        for (std::size_t i = 0; i < n; ++i)
            upper[i] = upcase(run[i]);
        // When the run ended at the buffer's #0, next_char loads what follows and the loop
        // continues the word from there.
        read_pointer = end;
        next_char();
    }
}

std::string tscannerfile::read_id_string() {
    read_identifier();
    return pattern;
}

// Leaves the radix prefix in `pattern`, so that a later conversion can tell $10 from 10. There may
// be no digits at all: a lone '$' gives just that prefix. Digits beyond the length limit are read
// and dropped.
void tscannerfile::read_number() {
    pattern.clear();
    int base = 10;
    switch (current_char) {
    case '$': base = 16; break;
    case '%': base = 2; break;
    case '&': base = 8; break;
    default: break;
    }
    if (base != 10) {
        pattern += current_char;
        next_char();
    }
    while (digit_value(current_char) < base) {
        if (pattern.size() < max_pattern_length) pattern += current_char;
        next_char();
    }
}

// Works in 64 bits and checks after every digit, so the sum cannot overflow before it is rejected.
// $FF gives 255, $FFFFFFFF and 4294967295 both give -1 through the cast to a signed value, and
// 4294967296 gives 0. An empty number gives 0 as well.
int32_t tscannerfile::read_number_value() {
    read_number();
    std::size_t i = 0;
    int base = 10;
    if (!pattern.empty() && (pattern[0] == '$' || pattern[0] == '%' || pattern[0] == '&')) {
        base = pattern[0] == '$' ? 16 : pattern[0] == '%' ? 2 : 8;
        i = 1;
    }
    uint64_t value = 0;
    for (; i < pattern.size(); ++i) {
        value =
            value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit_value(pattern[i]));
        // Too large for 32 bits: no message, the value is 0.
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::string tscannerfile::read_number_text() {
    read_number();
    return pattern;
}

// Without a quote at `current_char` it returns an empty string and consumes nothing. A doubled
// quote stands for one: the second is current after the test and is added like any other
// character, so 'it''s' gives it's.
std::string tscannerfile::read_quoted_string() {
    std::string s;
    if (current_char != '\'') return s;
    bool reported = false;
    next_char();
    for (;;) {
        char c = current_char;
        if (c == '\'') {
            next_char();
            if (current_char != '\'') break;
        } else if (c == 10 || c == 13) {
            emit_message(msgid::scan_f_stringexceedsline);
            throw ECompilerAbort();
        } else if (c == eof_char) {
            pass_file_end();
            continue;
        }
        add_pattern_char(s, current_char, reported);
        next_char();
    }
    return s;
}

// A sign directly behind the name is returned without being consumed, whereas a word such as ON is
// read. After an error the result is a blank or the offending character, so callers must not
// assume '+' or '-'.
char tscannerfile::read_switch_state_impl(bool allow_default) {
    char state = current_char;
    // Any blank, a tab too, separates the name from a word state.
    if (is_blank(current_char)) {
        skip_blanks();
        std::string w = read_id_string();
        state = w == "ON" ? '+' : w == "OFF" ? '-' : (allow_default && w == "DEFAULT") ? '*' : ' ';
    }
    if (state != '+' && state != '-' && !(allow_default && state == '*'))
        emit_message(allow_default ? msgid::scan_e_wrongswitchtoggleuseon
                                   : msgid::scan_e_wrongswitchtoggleuse);
    return state;
}

char tscannerfile::read_switch_state() {
    return read_switch_state_impl(false);
}

char tscannerfile::read_switch_state_default() {
    return read_switch_state_impl(true);
}

// ---------------------------------------------------------------------------------------------
// Tokens

void tscannerfile::add_pattern_char(std::string& s, char c, bool& overflow_reported) {
    // The caller's flag limits the message to one for a constant, however many characters are too
    // many.
    if (s.size() < max_pattern_length) {
        s += c;
    } else if (!overflow_reported) {
        emit_message(msgid::scan_e_constantstringscant);
        overflow_reported = true;
    }
}

void tscannerfile::read_token(bool record) {
    // Comes before record_token, which compares the current settings with those it last wrote;
    // pending switches have to be in place for that comparison and for the next token.
    if (local_switches_changed) apply_pending_local_switches();
    // What is recorded is the token left by the previous call, with its text and position, so this
    // must happen before any of them is overwritten. Recording thus runs one token behind reading.
    if (record && record_buffer) record_token();
    // A replay comes before everything else, so a queued token waits until the recorded stream has
    // ended. The queue holds one token, the second half of input such as "1..", and the file is
    // read when neither has anything to give.
    if (replay_buffer) {
        replay_token();
    } else if (queued_token != NOTOKEN) {
        token = queued_token;
        id_token = _NOID;
        queued_token = NOTOKEN;
    } else {
        scan_token();
    }
    // Kept for '^', whose meaning depends on the token before it.
    previous_token = token;
}

// Each round skips what is no token, notes the start and tries to scan one. A round yields nothing
// when it met a "(*" or "//" comment, or a macro name whose text now lies on top of the input
// stack, and the next round goes on from there.
void tscannerfile::scan_token() {
    for (;;) {
        // Blanks, brace comments and the ends of include files.
        for (;;) {
            if (is_blank(current_char)) {
                skip_blanks();
            } else if (current_char == '{') {
                skip_brace_comment();
            } else if (current_char == eof_char) {
                if (at_main_file_end()) {
                    check_open_conditionals();
                    token = _EOF;
                    id_token = _NOID;
                    return;
                }
                reload_buffer();
            } else {
                break;
            }
        }
        set_token_position();
        // The start is kept as the scanner's own values rather than as a copy of the position
        // just stored (see set_token_position).
        const uint32_t marks = position_marks_;
        const int32_t start_offset = token_start_offset;
        const int32_t start_line = current_line;
        const int32_t start_line_offset = line_start_offset;
        const int32_t start_file = current_input->file_index;
        // The text the token starts in: a macro named at the very end of a text is expanded
        // after that text has ended, yet counts as nested in it.
        expansion_depth = current_input->macro_level;
        token_include_level_ = current_input->include_level;
        if (!scan_from_token_start()) continue;
        // Meeting the end of a file inside the token moved the position there.
        if (marks != position_marks_) {
            token_filepos.line = start_line;
            token_filepos.column = static_cast<uint16_t>(start_offset - start_line_offset);
            token_filepos.fileindex = static_cast<uint16_t>(start_file);
            current_filepos = token_filepos;
            token_start_offset = start_offset;
        }
        return;
    }
}

bool tscannerfile::scan_from_token_start() {
    // Reset first, so that a keyword from the previous word does not stay attached to a number,
    // string or operator.
    id_token = _NOID;
    char c = current_char;
    if (is_letter(c) || c == '_') {
        read_identifier_token();
        // A macro's text takes the identifier's place; its first token is scanned next.
        return !(token == _ID && current_settings.module_switches.contains(cs_support_macro) &&
                 expand_macro());
    }
    if (c >= '0' && c <= '9') {
        read_number_token();
        return true;
    }
    switch (c) {
    case '$':
        read_number();
        token = _INTCONST;
        return true;
    case '%':
        // illegal_char does not return, so the number is read in the zvk dialect alone.
        if (!mode_has(m_zvk)) illegal_char(c);
        read_number();
        token = _INTCONST;
        return true;
    case '&':
        if (mode_has(m_zvk)) {
            read_number();
            token = _INTCONST;
        } else if (mode_has(m_mac)) {
            next_char();
            token = _AMPERSAND;
        } else {
            illegal_char(c);
        }
        return true;
    case '\'':
    case '#': read_string_constant(); return true;
    case '^':
        next_char();
        // Upper-cased in place: an identifier right behind a pointer caret starts upper case.
        current_char = upcase(current_char);
        // Behind something that can be a pointer value, '^' is the pointer sign: p^ and a[1]^ give
        // _CARET. Elsewhere it opens a character constant, so the ^M in "c := ^M" gives character
        // 13. In type blocks it is the pointer sign whatever comes before.
        if (in_type_block() || previous_token == _ID || previous_token == _NIL ||
            previous_token == _RKLAMMER || previous_token == _RECKKLAMMER ||
            previous_token == _CARET) {
            token = _CARET;
            return true;
        }
        // The argument says that the caret is gone and `current_char` is the character it applies
        // to.
        read_string_constant(true);
        return true;
    case '(':
        next_char();
        if (current_char == '*') {
            skip_paren_comment();
            return false;
        }
        // "(." is another way to write '[', and read_operator takes ".)" as ']'.
        if (current_char == '.') {
            next_char();
            token = _LECKKLAMMER;
        } else {
            token = _LKLAMMER;
        }
        return true;
    case '/':
        next_char();
        if (current_char == '/') {
            skip_line_comment();
            return false;
        }
        token = _SLASH;
        if (current_char == '=' &&
            current_settings.module_switches.contains(cs_support_c_operators)) {
            next_char();
            token = _SLASHASN;
        }
        return true;
    default: read_operator(c); return true;
    }
}

void tscannerfile::read_operator(char c) {
    const bool c_ops = current_settings.module_switches.contains(cs_support_c_operators);
    // From here on `current_char` is the character behind the operator and `c` the operator
    // itself, which lets the two-character forms be recognised without stepping back.
    next_char();
    // An operator followed by '=' when C operators are on.
    auto assign_form = [&](ttoken plain, ttoken assign) {
        token = plain;
        if (c_ops && current_char == '=') {
            next_char();
            token = assign;
        }
    };
    switch (c) {
    case '+': assign_form(_PLUS, _PLUSASN); return;
    case '-': assign_form(_MINUS, _MINUSASN); return;
    case '*':
        if (current_char == '*') {
            next_char();
            token = _STARSTAR;
            return;
        }
        assign_form(_STAR, _STARASN);
        return;
    case ')': token = _RKLAMMER; return;
    case '[': token = _LECKKLAMMER; return;
    case ']': token = _RECKKLAMMER; return;
    case '.':
        token = _POINT;
        if (current_char == '.') {
            next_char();
            token = _POINTPOINT;
            if (current_char == '.') {
                next_char();
                token = _POINTPOINTPOINT;
            }
        } else if (current_char == ')') {
            next_char();
            token = _RECKKLAMMER;
        }
        return;
    case ':':
        token = _COLON;
        if (current_char == '=') {
            next_char();
            token = _ASSIGNMENT;
        }
        return;
    case ';': token = _SEMICOLON; return;
    case ',': token = _COMMA; return;
    case '=': token = _EQUAL; return;
    case '@': token = _KLAMMERAFFE; return;
    case '<':
    case '>': {
        // Nothing is combined inside type blocks. The ">>" that ends two specializations, as in
        // A<B<C>>, must give two closing brackets and not a shift.
        if (in_type_block()) {
            token = c == '<' ? _LSHARPBRACKET : _RSHARPBRACKET;
            return;
        }
        const bool lt = c == '<';
        token = lt ? _LT : _GT;
        // Stays NOTOKEN unless the second character completes a pair: "<<", "<=" and "<>" for '<',
        // and ">>", ">=" and "><" for '>'. The second character is consumed in that case alone.
        ttoken with = NOTOKEN;
        if (current_char == c)
            with = lt ? _OP_SHL : _OP_SHR;
        else if (current_char == '=')
            with = lt ? _LTE : _GTE;
        else if (current_char == (lt ? '>' : '<'))
            with = lt ? _UNEQUAL : _SYMDIF;
        if (with != NOTOKEN) {
            next_char();
            token = with;
        }
        return;
    }
    case '|':
        if (!mode_has(m_mac)) illegal_char(c);
        token = _PIPE;
        return;
    default: illegal_char(c);
    }
}

void tscannerfile::read_identifier_token() {
    read_identifier();
    token = _ID;
    id_token = _ID;
    // Words that begin with '_' or are longer than the longest keyword skip the lookup. The index
    // is valid because the caller has seen a letter or '_', so `pattern` has at least one
    // character.
    if (pattern[0] != '_' && pattern.size() <= keyword_max_length) {
        ttoken kw = find_keyword(pattern);
        if (kw != NOTOKEN) {
            id_token = kw;
            const tokenrec& row = token_rows[kw];
            // In a mode without the keyword `token` stays _ID, and the word can serve as a name
            // while `id_token` still tells what it spells. A word that stands for an operator gets
            // that operator's token.
            if (mode_has(keyword_mode_of(kw))) token = row.op != NOTOKEN ? row.op : kw;
        }
    }
}

// True when the macro's text was put on top of the input, in which case the caller must scan
// again; false leaves the identifier standing as an ordinary token.
bool tscannerfile::expand_macro() {
    // Every identifier comes here; `pattern` is upper case already.
    tmacro* m = lookup_macro_upper(pattern);
    // A symbol defined without text and a variable set by SETC have a meaning in conditions but
    // are not replaced in program text.
    if (!m || m->is_compiler_var || m->text.empty()) return false;
    if (expansion_depth == 0) {
        // A use in a disk file starts an expansion; everything it expands to counts with it.
        expanded_size_ = 0;
        depth_reported_ = false;
    }
    if (expansion_depth >= max_macro_nesting) {
        // Once per expansion: a macro that names itself twice meets the limit at every leaf.
        if (!depth_reported_) emit_message(msgid::scan_w_expandingofmacrosexceeds);
        depth_reported_ = true;
        return false;
    }
    // A bound on the whole expansion stops a macro that doubles at each level (X:=X X).
    expanded_size_ += static_cast<int64_t>(m->text.size());
    if (expanded_size_ > max_expansion_size) emit_message(msgid::scan_f_macrobufferoverflow);
    m->is_used = true;
    // The new depth is counted from where the name started. By now the text that held the name may
    // already be popped, and taking the level from `current_input` would let a macro ending in its
    // own name expand without end.
    push_macro_text(pattern, m->text.data(), static_cast<int32_t>(m->text.size()), m->fileinfo.line,
                    m->fileinfo.fileindex, token_include_level_, expansion_depth + 1);
    return true;
}

// A point behind the digits can belong to a range or a bracket as well as to a real. "1..5" gives
// 1 and queues "..", "1.)" gives 1 and queues ']', while "1.5" and "1." are reals.
void tscannerfile::read_number_token() {
    read_number();
    token = _INTCONST;
    bool reported = false;
    if (current_char == '.') {
        next_char();
        if (current_char == ')') {
            next_char();
            // Both characters are consumed by now and the input is not stepped back, so the second
            // token is queued and read_token delivers it on its next call.
            queued_token = _RECKKLAMMER;
            return;
        }
        if (current_char == '.') {
            next_char();
            queued_token = _POINTPOINT;
            return;
        }
        token = _REALNUMBER;
        add_pattern_char(pattern, '.', reported);
        while (current_char >= '0' && current_char <= '9') {
            add_pattern_char(pattern, current_char, reported);
            next_char();
        }
    }
    if (current_char == 'e' || current_char == 'E') {
        token = _REALNUMBER;
        add_pattern_char(pattern, 'E', reported);
        next_char();
        if (current_char == '+' || current_char == '-') {
            add_pattern_char(pattern, current_char, reported);
            next_char();
        }
        // An 'E' cannot be handed back once it has been read, so an exponent without digits ends
        // the compilation here.
        if (current_char < '0' || current_char > '9') illegal_char(current_char);
        while (current_char >= '0' && current_char <= '9') {
            add_pattern_char(pattern, current_char, reported);
            next_char();
        }
    }
}

// Joins all pieces that follow one another without a blank, such as 'a'#13^J'b', into one
// constant. It is collected as 8-bit text in `pattern` and moves over to `pattern_wide` at the
// first piece that needs 16 bits; from then on all further pieces go there.
void tscannerfile::read_string_constant(bool caret_consumed) {
    pattern.clear();
    original_pattern.clear();
    if (!pattern_wide) widestring_init(pattern_wide);
    pattern_wide->len = 0;
    bool wide = false;
    bool reported = false;
    const bool utf8 = current_settings.source_codepage == "utf8";
    // Converts what was collected so far, once. Later calls return at once, as a second conversion
    // would replace the characters added since.
    auto make_wide = [&] {
        if (wide) return;
        ansi_to_widestring(pattern.data(), static_cast<int32_t>(pattern.size()), pattern_wide);
        wide = true;
    };
    // An 8-bit character: kept as it is, or through the code page once the constant is wide.
    auto add8 = [&](uint8_t c) {
        if (wide)
            widestring_append_char(pattern_wide, source_char_to_unicode(c));
        else
            add_pattern_char(pattern, static_cast<char>(c), reported);
    };
    auto add_unit = [&](uint32_t u) {
        make_wide();
        widestring_append_char(pattern_wide, static_cast<tcompilerwidechar>(u));
    };
    // Decodes one UTF-8 sequence starting at `current_char` and consumes it.
    auto add_utf8_char = [&] {
        // Worked example: the bytes C3 A9 have lead C3, so one byte follows and the code starts
        // with the low five bits, 3. The second byte contributes its low six bits, $29, and 3 * 64
        // + 41 = 233 is the character added.
        uint8_t lead = static_cast<uint8_t>(current_char);
        next_char();
        // A sequence of four bytes encodes a character beyond 16 bits, which does not fit one
        // unit. Its first byte is consumed here, and the bytes after it are then reported one by
        // one as malformed.
        if ((lead & 0xF0) == 0xF0) {
            emit_message(msgid::scan_e_utf8codegreaterthan);
            return;
        }
        if ((lead & 0xC0) == 0x80) {
            emit_message(msgid::scan_e_malformedutf8string);
            return;
        }
        int continuations = (lead & 0xE0) == 0xE0 ? 2 : 1;
        uint32_t code = lead & (continuations == 2 ? 0x0Fu : 0x1Fu);
        for (int i = 0; i < continuations; ++i) {
            char c = current_char;
            if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) {
                emit_message(msgid::scan_e_malformedutf8string);
                // The end of the string or line is never taken as part of a character.
                if (c == '\'' || c == 10 || c == 13 || c == eof_char) break;
            }
            code = (code << 6) | (static_cast<uint8_t>(c) & 0x3Fu);
            next_char();
        }
        add_unit(code);
    };
    if (caret_consumed) {
        add8(caret_char(current_char));
        next_char();
    }
    for (;;) {
        if (current_char == '#') {
            next_char();
            uint32_t code = 0;
            int written = 0;
            int digits = 0;
            bool too_big = false;
            const bool hex = current_char == '$';
            if (hex) {
                next_char();
                written = 1;
            }
            // Enough digits to exceed 65535 and be noticed, yet too few to overflow `code`: the
            // largest values are 999999 and $FFFFF. A digit beyond these is not part of the piece
            // and ends the constant.
            const int max_digits = hex ? 5 : 6;
            const uint32_t base = hex ? 16 : 10;
            while (digits < max_digits && digit_value(current_char) < static_cast<int>(base)) {
                code = code * base + static_cast<uint32_t>(digit_value(current_char));
                ++digits;
                next_char();
            }
            // The '$' counts as a written character, and the length decides together with the
            // value. #65 and #$41 have at most three and stay 8-bit, whereas #0065 and #$0041 make
            // the whole constant wide although the code is the same; so does #256 by its value.
            written += digits;
            too_big = code > 65535;
            if (digits == 0 || too_big) {
                emit_message(msgid::scan_e_illegalcharconstant);
            } else if (code <= 255 && written <= 3) {
                add8(static_cast<uint8_t>(code));
            } else {
                add_unit(code);
            }
        } else if (current_char == '\'') {
            next_char();
            for (;;) {
                char c = current_char;
                if (c == '\'') {
                    next_char();
                    if (current_char != '\'') break;
                    add8('\'');
                    next_char();
                } else if (c == 10 || c == 13) {
                    emit_message(msgid::scan_f_stringexceedsline);
                    throw ECompilerAbort();
                } else if (c == eof_char) {
                    // An include file may end inside the string; the main file may not.
                    pass_file_end();
                } else if (utf8 && static_cast<uint8_t>(c) >= 128) {
                    add_utf8_char();
                } else {
                    add8(static_cast<uint8_t>(c));
                    next_char();
                }
            }
        } else if (current_char == '^') {
            next_char();
            add8(caret_char(current_char));
            next_char();
        } else {
            break;
        }
    }
    // One character makes a character constant and any other length a string constant, the empty
    // one included. For a wide constant the value is in `pattern_wide`; `pattern` then holds no
    // more than the part read before the change.
    if (wide)
        token = pattern_wide->len == 1 ? _CWCHAR : _CWSTRING;
    else
        token = pattern.size() == 1 ? _CCHAR : _CSTRING;
}

} // namespace kqc

// =============================================================================================
// Preprocessor

namespace kqc {

// Two dictionaries, one for MacPas mode and one for the other modes. Which of them applies is
// decided at every lookup, so a change of mode takes effect from the next directive on. Directives
// entered for all modes have an item in both.
std::unique_ptr<TFPHashObjectList> turbo_directives;
std::unique_ptr<TFPHashObjectList> mac_directives;

tpreprocstack::tpreprocstack(preproctyp kind, bool accepted, tpreprocstack* outer,
                             const std::string& name, int32_t line, tscannerfile* owner)
    : kind(kind), accepted(accepted), outer(outer), name(cut_string(name, 127)), line(line),
      owner(owner) {}

namespace {

/// The directive text of each conditional kind, for the open-conditional report.
constexpr auto preproc_names =
    std::to_array<const char*>({"$IFDEF", "$IFNDEF", "$IF", "$IFOPT", "$ELSE", "$ELSEIF"});
// check_open_conditionals uses a level's kind as an index into this table, so the names must
// follow the order of the enumeration. The assertion guards their number, not their order.
static_assert(preproc_names.size() == preproctyp_count);

const char* accept_text(bool accepted) {
    return accepted ? "accepted" : "rejected";
}

TFPHashObjectList* current_directives() {
    return current_settings.mode_switches.contains(m_mac) ? mac_directives.get()
                                                          : turbo_directives.get();
}

void add_item(const std::string& name, tdirectivemode scope, tdirectiveproc proc, bool cond) {
    // The dictionaries own their items; the constructor files each one.
    if (scope != directive_mac) new tdirectiveitem(turbo_directives.get(), name, cond, proc);
    if (scope != directive_turbo) new tdirectiveitem(mac_directives.get(), name, cond, proc);
}

// --- Macros -----------------------------------------------------------------------------------

/// The table that directives change: the current module's local macros (the run's table while
/// no module has one).
TSymtable* local_macro_table() {
    if (current_module && current_module->local_macros) return current_module->local_macros;
    return predefined_macros;
}

/// The macro `key` of the local table, or a new one filed there (shadowing any other table's).
tmacro* local_macro(const std::string& key, const std::string& written) {
    TSymtable* table = local_macro_table();
    // An existing entry is changed in place, so defining a name again in the same module keeps one
    // macro object.
    if (auto* m = dynamic_cast<tmacro*>(table->find(key))) return m;
    auto* m = new tmacro(written);
    table->insert(m, false);
    return m;
}

/// Reads a name and gives its local macro the state, without text (message `nr` with the name
/// as written).
tmacro* read_local_macro(bool defined, bool compiler_var, int32_t nr) {
    tscannerfile& s = scanner();
    s.skip_blanks();
    s.read_identifier();
    tmacro* m = local_macro(pattern, original_pattern);
    m->defined = defined;
    m->is_compiler_var = compiler_var;
    // Old text is dropped even when no new text follows, so defining a name again without a value
    // stops it from being expanded. `pattern` and `original_pattern` still hold the name when this
    // function returns, and its callers rely on that.
    m->text.clear();
    emit_message1(nr, original_pattern);
    m->is_used = true;
    return m;
}

/// The value of a macro up to the '}' that closes the directive, which stays unread; braces
/// nest, line breaks are stored as #10.
std::string read_macro_value() {
    tscannerfile& s = scanner();
    std::string text;
    int32_t depth = 0;
    for (;;) {
        char c = current_char;
        // Leaves the closing brace for handle_directive, which reads the comment to its end. For a
        // value written as {a}b the inner pair raises the depth to 1 and back to 0, and the text
        // kept is {a}b.
        if (c == '}') {
            if (depth == 0) break;
            --depth;
        } else if (c == '{') {
            ++depth;
        } else if (c == 10 || c == 13) {
            s.line_break();
        } else if (c == 26) {
            if (s.current_input->next == nullptr) s.end_of_file_error();
            s.reload_buffer();
            continue;
        }
        // Checked before each character is added, so the stored text stays below the limit.
        if (static_cast<int32_t>(text.size()) + 1 >= max_macro_length)
            emit_message(msgid::scan_f_macrobufferoverflow);
        text += current_char;
        s.next_char();
    }
    return text;
}

// The symbol is defined before its value is looked at, so each early return leaves a defined macro
// without text. The plain form needs ":=" before the value, while the C form takes everything
// behind the name: {$DEFINE X:=1+2} and {$DEFINEC X 1+2} both store 1+2.
void define_directive(bool c_style) {
    tscannerfile& s = scanner();
    tmacro* m = read_local_macro(true, false, msgid::parser_cl_macrodefined);
    std::string key = pattern;
    s.skip_blanks();
    if (!current_settings.module_switches.contains(cs_support_macro)) {
        if (current_char == ':') {
            s.next_char();
            if (current_char == '=') emit_message(msgid::scan_w_macrosupporthasbeen);
        }
        return;
    }
    if (!c_style) {
        if (current_char != ':') return;
        s.next_char();
        if (current_char != '=') return;
        s.next_char();
        s.skip_blanks();
    }
    if (is_keyword(key)) emit_message(msgid::scan_e_keywordredefinedas);
    m->text = read_macro_value();
}

void dir_define() {
    define_directive(false);
}
void dir_definec() {
    define_directive(true);
}

void dir_undef() {
    // An undefined symbol keeps an entry with `defined` off and no text, rather than being
    // removed. defined_condition finds that entry and answers false, and expand_macro leaves the
    // name alone because its text is empty.
    read_local_macro(false, false, msgid::parser_cl_macroundefined);
}

void dir_setc() {
    tscannerfile& s = scanner();
    tmacro* m = read_local_macro(true, true, msgid::parser_cl_macrodefined);
    // Copied now because evaluating the expression reads further words into `pattern` and
    // `original_pattern`.
    std::string name = original_pattern;
    if (is_keyword(pattern)) emit_message(msgid::scan_e_keywordredefinedas);
    s.skip_blanks();
    // Both '=' and ":=" are accepted. The macro counts as defined from read_local_macro on, so the
    // error return below leaves it defined with empty text.
    if (current_char == ':') s.next_char();
    if (current_char != '=') {
        emit_message(msgid::scan_e_syntaxerrorwhileparsing);
        return;
    }
    s.next_char();
    tcondexprtypes type;
    std::string value;
    cond_expr_evaluate(type, value);
    if (!type.contains(cet_boolean) && !type.contains(cet_integer))
        cond_expr_type_error(type, tcondexprtypes{cet_boolean, cet_integer}, "SETC");
    if (value.empty()) {
        emit_message(msgid::scan_e_syntaxerrorwhileparsing);
        return;
    }
    // A value that is purely boolean is stored as a word. For {$SETC A := 1 = 1} the comparison
    // gives "1" with the type BOOLEAN alone, and TRUE is stored; for {$SETC A := 1} the value can
    // serve as an integer too and stays 1.
    if (type == tcondexprtypes{cet_boolean}) value = value != "0" ? "TRUE" : "FALSE";
    m->text = value;
    emit_message2(msgid::parser_cl_macrosetto, name, value);
}

// --- Conditions -------------------------------------------------------------------------------

bool defined_condition(std::string& name) {
    tscannerfile& s = scanner();
    s.skip_blanks();
    name = s.read_id_string();
    if (name.empty()) {
        emit_message(msgid::scan_e_evaluatingaconditional);
        return false;
    }
    tmacro* m = lookup_macro(name);
    if (!m) return false;
    // An entry counts as used even when it is undefined, since asking for it is a use.
    m->is_used = true;
    return m->defined;
}

bool not_defined_condition(std::string& name) {
    return !defined_condition(name);
}

bool option_condition(std::string& name) {
    tscannerfile& s = scanner();
    s.skip_blanks();
    name = s.read_id_string();
    if (name.size() != 1) {
        emit_message1(msgid::scan_w_illegalcompilerswitch, name);
        return false;
    }
    char state = s.read_switch_state();
    // The letter and the sign together, such as R+, become the name of the level in later
    // messages.
    name += state;
    // read_switch_state has reported the problem but returns some character all the same; without
    // this test it would be passed on as the state to compare with.
    if (state != '+' && state != '-') {
        emit_message(msgid::scan_e_evaluatingaconditional);
        return false;
    }
    return switch_directive_state(name[0], state);
}

bool expression_condition(std::string& name) {
    tcondexprtypes type;
    std::string value;
    cond_expr_evaluate(type, value);
    if (!type.contains(cet_boolean))
        cond_expr_type_error(type, tcondexprtypes{cet_boolean}, "IF or ELSEIF");
    name = value;
    // Any text other than "0" counts as true, also after the type error above, which does not stop
    // the evaluation.
    return value != "0";
}

void dir_ifdef() {
    scanner().push_conditional(pp_ifdef, defined_condition, 2034);
}
void dir_ifndef() {
    scanner().push_conditional(pp_ifndef, not_defined_condition, 2037);
}
void dir_ifopt() {
    scanner().push_conditional(pp_ifopt, option_condition, 2035);
}
void dir_if() {
    scanner().push_conditional(pp_if, expression_condition, 2036);
}
void dir_else() {
    scanner().else_conditional();
}
void dir_elseif() {
    scanner().elseif_conditional(expression_condition);
}
void dir_endif() {
    scanner().pop_conditional();
}

// --- Include files and file names -------------------------------------------------------------

void dir_include() {
    tscannerfile& s = scanner();
    s.skip_blanks();
    // Consumes the closing mark of the directive before the file is opened. handle_directive then
    // finds comment_none and does not look for the end of the comment, which it would otherwise
    // seek in the included text.
    std::string rest = s.read_comment_text();
    std::string argument = get_next_token(rest, ' ');
    if (argument.empty()) return;
    // A leading '%' asks for a value in place of a file, as in {$I %DATE%}.
    if (argument[0] == '%')
        s.include_value(argument);
    else
        s.include_file(argument);
}

/// A quoted string after blanks; anything else is fatal 2003.
std::string quoted_argument() {
    tscannerfile& s = scanner();
    s.skip_blanks();
    if (current_char != '\'')
        emit_message2(msgid::scan_f_syntaxerrorexpected, "'", std::string(1, current_char));
    return s.read_quoted_string();
}

void derive_module_file_names() {
    // The module's file names depend on the prefix, suffix and output name, so each directive that
    // changes one of these has them worked out again.
    if (current_module) current_module->set_file_names(current_module->main_source, true);
}

void dir_libprefix() {
    output_prefix = quoted_argument();
    derive_module_file_names();
}

void dir_libsuffix() {
    output_suffix = quoted_argument();
    derive_module_file_names();
}

void dir_extension() {
    std::string ext = quoted_argument();
    // Without an output name the input name is the base, so the extension is changed on a copy and
    // the input name stays as it is. The point is added here: for prog.pas the argument 'bin'
    // gives prog.bin.
    std::string base = output_file_name.empty() ? input_file_name : output_file_name;
    output_file_name = change_file_ext(base, "." + ext);
    derive_module_file_names();
}

} // namespace

tscannerfile& scanner() {
    return *current_scanner;
}

void add_directive(const std::string& name, tdirectivemode scope, tdirectiveproc proc) {
    add_item(name, scope, proc, false);
}

void add_conditional_directive(const std::string& name, tdirectivemode scope, tdirectiveproc proc) {
    add_item(name, scope, proc, true);
}

void init_scanner_directives() {
    // Both dictionaries must exist before add_directive is called, because every item is filed in
    // them. Calling this again replaces them, and entries made elsewhere in the meantime are gone.
    turbo_directives = std::make_unique<TFPHashObjectList>(true);
    mac_directives = std::make_unique<TFPHashObjectList>(true);
    if (!pattern_wide) widestring_init(pattern_wide);
    add_directive("I", directive_all, dir_include);
    add_directive("DEFINE", directive_all, dir_define);
    add_directive("UNDEF", directive_all, dir_undef);
    add_conditional_directive("IF", directive_all, dir_if);
    add_conditional_directive("IFDEF", directive_all, dir_ifdef);
    add_conditional_directive("IFNDEF", directive_all, dir_ifndef);
    add_conditional_directive("ELSE", directive_all, dir_else);
    add_conditional_directive("ELSEIF", directive_all, dir_elseif);
    add_conditional_directive("ENDIF", directive_all, dir_endif);
    add_directive("INCLUDE", directive_turbo, dir_include);
    add_directive("LIBPREFIX", directive_turbo, dir_libprefix);
    add_directive("LIBSUFFIX", directive_turbo, dir_libsuffix);
    add_directive("EXTENSION", directive_turbo, dir_extension);
    add_conditional_directive("IFEND", directive_turbo, dir_endif);
    add_conditional_directive("IFOPT", directive_turbo, dir_ifopt);
    add_directive("SETC", directive_mac, dir_setc);
    add_directive("DEFINEC", directive_mac, dir_definec);
    add_directive("UNDEFC", directive_mac, dir_undef);
    // The MacPas spellings use the same handlers as IF, ELSE, ELSEIF and ENDIF, so the two sets
    // can be mixed within one conditional.
    add_conditional_directive("IFC", directive_mac, dir_if);
    add_conditional_directive("ELSEC", directive_mac, dir_else);
    add_conditional_directive("ELIFC", directive_mac, dir_elseif);
    add_conditional_directive("ENDC", directive_mac, dir_endif);
}

void done_scanner_directives() {
    turbo_directives.reset();
    mac_directives.reset();
    widestring_free(pattern_wide);
}

bool find_include_file(const std::string& directory, const std::string& name, std::string& found) {
    // The directory of the file holding the directive: the nearest disk file on the stack.
    std::string including_dir;
    if (current_scanner)
        for (tinputfile* f = current_scanner->current_input; f; f = f->next)
            if (!f->is_macro) {
                including_dir = f->path;
                break;
            }
    // A name written with a directory is looked for in that directory and nowhere else; a relative
    // one starts from the including file. Names without a directory are tried beside the including
    // file, then in the directory given by `source_info`, then along the module's path and last
    // along the general one.
    if (!directory.empty()) {
        std::string dir = path_is_absolute(directory) ? directory : including_dir + directory;
        return find_file_in_directory(dir, name, true, found);
    }
    if (find_file_in_directory(including_dir, name, true, found)) return true;
    if (find_file_in_directory(current_dir_prefix(source_info), name, true, found)) return true;
    if (current_module && current_module->local_include_search_path &&
        current_module->local_include_search_path->find_file(name, true, found))
        return true;
    if (include_search_path && include_search_path->find_file(name, true, found)) return true;
    found = name;
    return false;
}

// Turns the value into a quoted string constant and puts it in place of the directive as a macro
// text, so the scanner reads it like a string written there. A name that is none of the built-in
// ones is looked up in the environment; without a value there, a warning is given and an empty
// string inserted.
void tscannerfile::include_value(const std::string& argument) {
    std::string name = upper_string(argument);
    if (!name.empty() && name.front() == '%') name.erase(0, 1);
    if (!name.empty() && name.back() == '%') name.pop_back();
    std::string value;
    if (name == "DATE") {
        value = date_string();
    } else if (name == "TIME") {
        value = time_string();
    } else if (name == "FILE") {
        // handle_directive has set this position to the directive, so the name is that of the file
        // containing it. Should the lookup fail, the text being read gives the name.
        if (tinputfile* f = get_source_file(current_filepos.moduleindex, current_filepos.fileindex))
            value = f->name;
        else
            value = current_input->name;
    } else if (name == "LINE") {
        value = std::to_string(current_line);
    } else if (name == "ZVKVERSION") {
        value = version_string();
    } else if (name == "ZVKDATE") {
        value = "2006/12/15";
    } else if (name == "ZVKTARGET" || name == "ZVKTARGETCPU") {
        value = target_cpu_name;
    } else if (name == "ZVKTARGETOS") {
        value = target_info.short_name;
    } else if (!host::get_env(name, value)) {
        value.clear();
    }
    if (value.empty()) emit_message1(msgid::scan_w_includeenvironment, name);
    // Quotes inside are doubled, so that the text is read back as exactly this string; the
    // cut to 255 characters keeps pairs whole and the closing quote.
    std::string text = "'";
    for (char c : value) {
        std::size_t needed = c == '\'' ? 2 : 1;
        // The last 1 keeps room for the closing quote. With a limit of 255 and 253 characters
        // collected, a plain character fits, as 253 + 1 + 1 = 255, while a quote needs 253 + 2 + 1
        // = 256 and ends the copying before half of the pair is written.
        if (text.size() + needed + 1 > max_pattern_length) break;
        if (c == '\'') text += '\'';
        text += c;
    }
    text += '\'';
    insert_macro(name, text.data(), static_cast<int32_t>(text.size()), current_line,
                 current_input->file_index);
}

void tscannerfile::include_file(const std::string& argument) {
    std::string file_name = normalize_file_name(argument);
    std::string directory = extract_file_path(file_name);
    std::string name = extract_file_name(file_name);
    std::string found;
    bool ok = find_include_file(directory, name, found);
    // Extensions are tried when the name has none and the name as written was not found, so a file
    // without an extension comes first.
    if (!ok && extract_file_ext(name).empty()) {
        for (const char* ext : {".inc", ".pp", ".pas"}) {
            ok = find_include_file(directory, name + ext, found);
            if (ok) break;
        }
    }
    // Counted from the file holding the directive: when the directive ends that file, the file
    // is already left, yet the new one still lies inside it.
    const int32_t level = directive_include_level_ + 1;
    if (level > max_include_nesting) emit_message(msgid::scan_f_includingincludefiles);
    if (!ok) emit_message1(msgid::scan_f_cantopenincludefile, argument);
    ++include_nesting;
    // The order matters: the character behind the directive is given back first, then the offset
    // is saved and the file suspended. Saved the other way round, that character would be missing
    // when the include file ends.
    step_back();
    close_input_keep_position();
    std::unique_ptr<tinputfile> file = compiler_hooks.open_input_file_hook(found);
    // The raw pointer is taken because ownership moves to one of the lists below, while the input
    // stack goes on using the file.
    tinputfile* raw = file.get();
    raw->include_level = level;
    if (current_module && current_module->source_files)
        current_module->source_files->add_file(file.release());
    else
        owned_files_.push_back(std::move(file));
    // Must come before open_input_buffer, which overwrites the read pointer and line counters that
    // push_input_file stores for the including file.
    push_input_file(raw);
    if (!open_input_buffer()) emit_message1(msgid::scan_f_cantopenincludefile, argument);
    emit_message1(msgid::scan_tl_startreadingincludefile, raw->path + raw->name);
    current_char = 0;
    reload_buffer();
}

// --- Dispatch ---------------------------------------------------------------------------------

void tscannerfile::handle_directive() {
    set_token_position();
    // Noted before the directive is read, because reading it may reach the end of its file and
    // leave that file.
    directive_include_level_ = current_input->include_level;
    next_char();
    std::string name = read_id_string();
    if (name.empty()) {
        // The comment skipper takes the rest ({$ R+}, {$+}).
        emit_message1(msgid::scan_w_illegalcompilerswitch, "$");
        return;
    }
    // A switch letter is applied even when the same letter alone was reported as unknown
    // before: {$R} must not silence a later {$R+}.
    const bool starts_switch = name.size() == 1 && (current_char == '+' || current_char == '-');
    if (starts_switch || skipped_directive_names->find_exact(name) == nullptr) {
        bool to_lookup = true;
        while (name.size() == 1 && (current_char == '+' || current_char == '-')) {
            apply_switch_directive(name[0], current_char);
            next_char();
            to_lookup = false;
            if (current_char != ',') break;
            next_char();
            name = read_id_string();
            if (name.empty() && current_char == '$' && mode_has(m_zvk)) {
                next_char();
                name = read_id_string();
                if (name.empty())
                    emit_message1(msgid::scan_w_illegalcompilerdirective,
                                  "$" + std::string(1, current_char));
            }
            // Without the zvk dialect a '$' after the comma ends the chain silently; the rest
            // of the comment is skipped.
            if (name.empty()) break;
            emit_message1(msgid::scan_dl_handlingswitch, "$" + name);
            to_lookup = true;
        }
        if (to_lookup && !name.empty()) {
            auto* item = static_cast<tdirectiveitem*>(current_directives()->find(name));
            if (!item) {
                // A name reached through a switch chain is reported once too.
                if (skipped_directive_names->find_exact(name) == nullptr) {
                    skipped_directive_names->append(name);
                    emit_message1(msgid::scan_w_illegalcompilerdirective, "$" + name);
                }
            } else if (item->is_conditional) {
                handle_conditional(item);
            } else {
                emit_message1(msgid::scan_dl_handlingswitch, "$" + name);
                item->proc();
            }
        }
    }
    // A handler that read its comment to the end has set comment_none. For the others the rest of
    // the directive is skipped here, which also removes arguments they did not use.
    if (comment_kind != comment_none) read_comment_text();
    comment_kind = comment_none;
}

// Looking at the innermost level is enough because a level is accepted only while the one around
// it is: push_conditional gives false inside rejected text, and the ELSE and ELSEIF handlers check
// the outer level before accepting.
bool tscannerfile::in_accepted_text() const {
    return conditionals == nullptr || conditionals->accepted;
}

void tscannerfile::handle_conditional(tdirectiveitem* item) {
    // The position is put back at the end, so messages after a skipped stretch refer to the
    // directive that began it.
    tfileposinfo saved = current_filepos;
    // Runs a directive and, while the text behind it is rejected, skips to the next conditional
    // one and runs that. Conditionals nested in skipped text are run too, so that each ENDIF
    // closes its own level and an inner ELSE is not taken for the outer one.
    for (;;) {
        set_token_position();
        item->proc();
        if (in_accepted_text()) break;
        emit_message(msgid::scan_cl_skippinguntil);
        for (;;) {
            // Starts inside the comment of the directive just handled; `comment_kind` and
            // `comment_depth` still describe it, so its closing mark is recognised.
            skip_until_directive();
            std::string name = read_id_string();
            auto* next = static_cast<tdirectiveitem*>(current_directives()->find(name));
            // Other directives and unknown names in skipped text have no effect and give no
            // message.
            if (next && next->is_conditional) {
                emit_message1(msgid::scan_dl_handlingswitch, "$" + name);
                item = next;
                break;
            }
        }
    }
    current_filepos = saved;
}

void tscannerfile::push_conditional(preproctyp kind, tcondition condition, int32_t message) {
    bool result = false;
    std::string name;
    // In rejected text the condition is not evaluated, so it can neither report errors nor mark
    // symbols as used. The level is entered all the same, because its ENDIF is still to come.
    if (in_accepted_text()) result = condition(name);
    conditionals = new tpreprocstack(kind, result, conditionals, name, current_line, this);
    emit_message2(message, conditionals->name, accept_text(result));
}

void tscannerfile::else_conditional() {
    tpreprocstack* level = conditionals;
    if (!level || level->kind == pp_else) {
        emit_message(msgid::scan_e_endifwithoutifndef);
        return;
    }
    // The kind pp_elseif means that some branch of this level was already accepted, so ELSE is
    // rejected. Otherwise nothing but the first branch can have been accepted and the state is
    // turned round, provided the surrounding text is accepted.
    if (level->kind == pp_elseif)
        level->accepted = false;
    else if (!level->outer || level->outer->accepted)
        level->accepted = !level->accepted;
    level->kind = pp_else;
    level->line = current_line;
    emit_message2(msgid::scan_cl_elsefound, level->name, accept_text(level->accepted));
}

// The kind changes to pp_elseif once a branch has been accepted. After an IF that fails, a first
// ELSEIF that holds is accepted and changes the kind; a second one is rejected without evaluating
// its condition, and so is the ELSE. While conditions fail the kind stays pp_if, so the next
// ELSEIF is evaluated.
void tscannerfile::elseif_conditional(tcondition condition) {
    tpreprocstack* level = conditionals;
    if (!level || (level->kind != pp_if && level->kind != pp_elseif)) {
        emit_message(msgid::scan_e_endifwithoutifndef);
        return;
    }
    if (level->kind == pp_elseif) {
        level->accepted = false;
    } else if (level->accepted) {
        level->accepted = false;
        level->kind = pp_elseif;
    } else if (!level->outer || level->outer->accepted) {
        std::string name;
        if (condition(name)) {
            level->accepted = true;
            level->kind = pp_elseif;
            level->name = cut_string(name, 127);
        }
    }
    level->line = current_line;
    emit_message2(msgid::scan_cl_elsefound, level->name, accept_text(level->accepted));
}

void tscannerfile::pop_conditional() {
    tpreprocstack* level = conditionals;
    if (!level) {
        emit_message(msgid::scan_e_endifwithoutifndef);
        return;
    }
    emit_message1(msgid::scan_cl_endiffound, level->name);
    conditionals = level->outer;
    delete level;
}

// Reports the levels from the innermost outwards and removes each one, so the stack is empty
// afterwards and a second call has nothing to report.
void tscannerfile::check_open_conditionals() {
    while (conditionals) {
        tpreprocstack* level = conditionals;
        std::string file = level->owner && level->owner->current_input
                               ? level->owner->current_input->name
                               : std::string();
        emit_message4(msgid::scan_e_endifexpectedfordefined, preproc_names[level->kind],
                      level->name, file, std::to_string(level->line));
        pop_conditional();
    }
}

// Stops behind the '$' of the next directive, with the first character of its name current and its
// comment already entered, which is the state the caller and the directive handlers expect.
// Branches that have read ahead use `continue`; the others break out to the next_char at the
// bottom.
void tscannerfile::skip_until_directive() {
    // 1: a '{' has just opened a comment at depth 0, so a '$' now starts a directive.
    int state = 0;
    for (;;) {
        char c = current_char;
        switch (c) {
        case 10:
        case 13:
            line_break();
            state = 0;
            break;
        case 26:
            pass_file_end();
            state = 0;
            continue;
        case '\'':
            state = 0;
            // Inside a comment an apostrophe is plain text. Outside one it opens a string, which
            // must be skipped as a whole so that a '{$' within quotes is not taken for a
            // directive.
            if (comment_kind != comment_none) break;
            // A string: doubled quotes inside; it ends at a line break too.
            next_char();
            for (;;) {
                if (current_char == '\'') {
                    next_char();
                    if (current_char != '\'') break;
                } else if (current_char == 10 || current_char == 13) {
                    break;
                } else if (current_char == 26) {
                    pass_file_end();
                    continue;
                }
                next_char();
            }
            continue;
        case '/':
            state = 0;
            if (comment_kind != comment_none) break;
            next_char();
            if (current_char == '/')
                while (current_char != 10 && current_char != 13 && current_char != 26)
                    next_char();
            continue;
        case '(':
            state = 0;
            if (comment_kind != comment_none) break;
            next_char();
            // The character behind '(' is judged by the next round, since it may itself open a
            // string or a comment.
            if (current_char != '*') continue;
            comment_kind = comment_oldtp;
            enter_comment();
            next_char();
            if (current_char == '$') {
                next_char();
                return;
            }
            continue;
        case '*':
            state = 0;
            if (comment_kind != comment_oldtp) break;
            next_char();
            if (current_char == ')') {
                leave_comment();
                if (comment_depth == 0) comment_kind = comment_none;
                next_char();
            }
            continue;
        case '{':
            if (comment_kind == comment_none || comment_kind == comment_tp) {
                // A '{' at a depth above 0 lies inside another comment, and a '$' behind it starts
                // no directive. In "{ $" the blank resets the state, so that is no directive
                // either.
                state = comment_depth == 0 ? 1 : 0;
                comment_kind = comment_tp;
                enter_comment();
                next_char();
                continue;
            }
            state = 0;
            break;
        case '}':
            state = 0;
            if (comment_kind != comment_tp) break;
            leave_comment();
            if (comment_depth == 0) comment_kind = comment_none;
            break;
        case '$':
            if (state == 1) {
                next_char();
                return;
            }
            break;
        default: state = 0; break;
        }
        next_char();
    }
}

// =============================================================================================
// Token recording and replay

namespace {

// The settings image: the record's fields in order at their natural alignment, little-endian,
// every byte defined:
//   0   32  global switches (a set of more than 32 members takes 32 bytes)
//   32   4  module switches          52  48  alignment, 12 x int32 in field order
//   36   4  local switches           100  4  cpu type, 104 optimize-for cpu, 108 fpu type
//   40   4  mode switches            112  1  asm mode, 113 interface type, 114 default calling
//   44   4  optimizer switches       115  1  source code page length (at most 20)
//   48   1  set packing              116 20  source code page characters, zero filled
//   49   1  enum packing             136  1  record packing, 137 max fpu registers
//   50   2  zero                     138  6  zero
class image_writer {
  public:
    explicit image_writer(tsettings_image& image) : image_(image) {}
    void u8(uint8_t v) { image_[pos_++] = v; }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Copies a set byte by byte with the lowest members first; `bytes` is the width the layout
    // reserves and fixes how far the position advances.
    template <typename S> void set(const S& s, int bytes) {
        for (int i = 0; i < bytes; ++i)
            u8(s.byte(static_cast<unsigned>(i)));
    }
    void skip_to(std::size_t p) {
        while (pos_ < p)
            u8(0);
    }

  private:
    tsettings_image& image_;
    std::size_t pos_ = 0;
};

class image_reader {
  public:
    explicit image_reader(const tsettings_image& image) : image_(image) {}
    uint8_t u8() { return image_[pos_++]; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(u8()) << (8 * i);
        return v;
    }
    /// False when a bit beyond the set's members is on.
    template <typename S> bool set(S& s, int bytes) {
        // The set of all members serves as a mask: a bit outside it cannot have been written from
        // a valid set. Reading continues after a bad byte so that the position stays in step with
        // the layout.
        S full = S::all();
        bool ok = true;
        for (int i = 0; i < bytes; ++i) {
            uint8_t b = u8();
            if ((b & ~full.byte(static_cast<unsigned>(i))) != 0) ok = false;
            s.set_byte(static_cast<unsigned>(i), b);
        }
        return ok;
    }
    // Moves past padding without looking at it, unlike the writer, which fills it with zeros.
    void skip_to(std::size_t p) { pos_ = p; }

  private:
    const tsettings_image& image_;
    std::size_t pos_ = 0;
};

} // namespace

// Fields are written in the order of the layout above, and settings_from_image reads them in the
// same order; a change to one needs the same change in the other. As every byte has a fixed value,
// record_token can compare two images as a whole to see whether any setting changed.
tsettings_image settings_to_image(const tsettings& s) {
    tsettings_image image{};
    image_writer w(image);
    w.set(s.global_switches, 32);
    w.set(s.module_switches, 4);
    w.set(s.local_switches, 4);
    w.set(s.mode_switches, 4);
    w.set(s.optimizer_switches, 4);
    w.u8(static_cast<uint8_t>(s.set_packing));
    w.u8(static_cast<uint8_t>(s.enum_packing));
    // The switch sets end at 32 + 4 * 4 = 48 and the two packing bytes at 50, so two zero bytes
    // bring the alignment values to offset 52. These take 12 * 4 = 48 bytes and end at 100.
    w.skip_to(52);
    const talignmentinfo& a = s.alignment;
    for (int32_t v :
         {a.proc_align, a.loop_align, a.jump_align, a.const_align_min, a.const_align_max,
          a.var_align_min, a.var_align_max, a.local_align_min, a.local_align_max,
          a.record_align_min, a.record_align_max, a.max_c_record_align})
        w.u32(static_cast<uint32_t>(v));
    w.u32(static_cast<uint32_t>(s.cpu_type));
    w.u32(static_cast<uint32_t>(s.optimize_cpu_type));
    w.u32(static_cast<uint32_t>(s.fpu_type));
    w.u8(s.asm_mode);
    w.u8(s.interface_type);
    w.u8(s.default_calling);
    std::string cp = cut_string(s.source_codepage, codepage_string_max);
    w.u8(static_cast<uint8_t>(cp.size()));
    for (char c : cp)
        w.u8(static_cast<uint8_t>(c));
    // The code page name is shorter than its 20 places as a rule; the fill keeps record packing at
    // 136 whatever the length.
    w.skip_to(136);
    w.u8(static_cast<uint8_t>(s.record_packing));
    w.u8(static_cast<uint8_t>(s.max_fpu_registers));
    w.skip_to(settings_image_size);
    return image;
}

bool settings_from_image(const tsettings_image& image, tsettings& s) {
    image_reader r(image);
    bool ok = r.set(s.global_switches, 32);
    // The read stands before `&& ok` on purpose: the other way round, a failed set would skip the
    // following reads and shift every later field.
    ok = r.set(s.module_switches, 4) && ok;
    ok = r.set(s.local_switches, 4) && ok;
    ok = r.set(s.mode_switches, 4) && ok;
    ok = r.set(s.optimizer_switches, 4) && ok;
    s.set_packing = static_cast<int8_t>(r.u8());
    s.enum_packing = static_cast<int8_t>(r.u8());
    r.skip_to(52);
    talignmentinfo& a = s.alignment;
    for (int32_t* v :
         {&a.proc_align, &a.loop_align, &a.jump_align, &a.const_align_min, &a.const_align_max,
          &a.var_align_min, &a.var_align_max, &a.local_align_min, &a.local_align_max,
          &a.record_align_min, &a.record_align_max, &a.max_c_record_align})
        *v = static_cast<int32_t>(r.u32());
    uint32_t cpu = r.u32();
    uint32_t opt_cpu = r.u32();
    uint32_t fpu = r.u32();
    uint8_t asm_mode = r.u8();
    uint8_t interface_type = r.u8();
    uint8_t calling = r.u8();
    uint8_t cp_length = r.u8();
    // All values are checked before they are turned into enumerations, and the length before that
    // many characters are read. When this fails, `s` has already received the switch sets and
    // alignments, so the caller must not go on with it; replay_token treats it as fatal.
    if (cpu >= tcputype_count || opt_cpu >= tcputype_count || fpu >= tfputype_count ||
        asm_mode >= tasmmode_count || interface_type >= tinterfacetypes_count ||
        calling >= tproccalloption_count || cp_length > codepage_string_max)
        return false;
    s.cpu_type = static_cast<tcputype>(cpu);
    s.optimize_cpu_type = static_cast<tcputype>(opt_cpu);
    s.fpu_type = static_cast<tfputype>(fpu);
    s.asm_mode = static_cast<tasmmode>(asm_mode);
    s.interface_type = static_cast<tinterfacetypes>(interface_type);
    s.default_calling = static_cast<tproccalloption>(calling);
    s.source_codepage.clear();
    for (uint8_t i = 0; i < cp_length; ++i)
        s.source_codepage += static_cast<char>(r.u8());
    r.skip_to(136);
    s.record_packing = static_cast<int8_t>(r.u8());
    s.max_fpu_registers = static_cast<int8_t>(r.u8());
    return ok;
}

namespace {

/// Tokens whose text a recorded stream carries in `pattern`.
bool has_pattern_data(ttoken t) {
    return t == _REALNUMBER || t == _INTCONST || t == _CSTRING || t == _CCHAR;
}
bool has_wide_data(ttoken t) {
    return t == _CWSTRING || t == _CWCHAR;
}

/// A corrupt recorded stream (for example from a damaged unit file).
[[noreturn]] void bad_stream() {
    raise_internal_error(2006103010);
}

} // namespace

// Zeroing the remembered values makes the first token write out its settings and those parts of
// its position that are not 0, as replay has no earlier state to build on. Recordings do not nest,
// and the buffer remains the caller's.
void tscannerfile::start_recording(tdynamicarray* buffer) {
    if (!buffer) raise_internal_error(200511172);
    if (record_buffer) raise_internal_error(200511173);
    record_buffer = buffer;
    last_recorded_settings.fill(0);
    last_recorded_line = 0;
    last_recorded_column = 0;
    last_recorded_file = 0;
}

void tscannerfile::stop_recording() {
    // The buffer is merely let go here. The token still in `token` has not been written unless
    // read_token was called after it.
    if (!record_buffer) raise_internal_error(200511174);
    record_buffer = nullptr;
}

void tscannerfile::record_byte(uint8_t b) {
    record_buffer->write(&b, 1);
}

void tscannerfile::record_bytes(const void* data, int32_t n) {
    record_buffer->write(data, n);
}

// Writes what changed since the last token, then the token itself. Changes come as a marker byte,
// a kind byte and the new value, and precede the token because replay applies them on its way to
// it.
void tscannerfile::record_token() {
    if (!record_buffer) raise_internal_error(200511176);
    auto marker = [&](tspecialgenerictoken kind) {
        record_byte(_GENERICSPECIALTOKEN);
        record_byte(kind);
    };
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            record_byte(static_cast<uint8_t>(v >> (8 * i)));
    };
    tsettings_image image = settings_to_image(current_settings);
    // The full image is large compared with a token, so it is written only when some setting
    // differs from the last one recorded.
    if (image != last_recorded_settings) {
        marker(ST_LOADSETTINGS);
        record_bytes(image.data(), settings_image_size);
        last_recorded_settings = image;
    }
    if (token_filepos.line != last_recorded_line) {
        marker(ST_LINE);
        le(static_cast<uint32_t>(token_filepos.line), 4);
        last_recorded_line = token_filepos.line;
    }
    if (token_filepos.column != last_recorded_column) {
        marker(ST_COLUMN);
        le(token_filepos.column, 2);
        last_recorded_column = token_filepos.column;
    }
    if (token_filepos.fileindex != last_recorded_file) {
        marker(ST_FILEINDEX);
        le(token_filepos.fileindex, 2);
        last_recorded_file = token_filepos.fileindex;
    }
    record_byte(token);
    auto short_string = [&](const std::string& s) {
        // The length is stored in one byte, and the text is cut to short-string length so that it
        // fits.
        std::string t = cut_string(s);
        record_byte(static_cast<uint8_t>(t.size()));
        record_bytes(t.data(), static_cast<int32_t>(t.size()));
    };
    if (token == _ID) {
        // A word named Foo is stored as _ID, its `id_token`, 3, F, o, o. The original spelling is
        // enough, as replay derives the upper-case form from it. A keyword token is stored as its
        // one byte without any text.
        record_byte(id_token);
        short_string(original_pattern);
    } else if (has_pattern_data(token)) {
        short_string(pattern);
    } else if (has_wide_data(token)) {
        // The length takes four bytes and counts units of two bytes each, lowest byte first.
        int32_t len = pattern_wide ? pattern_wide->len : 0;
        le(static_cast<uint32_t>(len), 4);
        for (int32_t i = 0; i < len; ++i)
            le(pattern_wide->data[static_cast<std::size_t>(i)], 2);
    }
}

// Switches input to a recorded stream and reads its first token; at the end of the stream the
// token current now is put back. Streams may be nested, with the interrupted ones waiting on
// `outer_replays_`.
void tscannerfile::start_replay(tdynamicarray* buffer) {
    if (!buffer) raise_internal_error(200511175);
    // Of the resumed token only `token` and `id_token` are saved, while replay overwrites the text
    // globals. A token that needs its text could not be restored, so it is refused here.
    if (token == _ID || has_pattern_data(token) || has_wide_data(token))
        raise_internal_error(200511178);
    if (replay_buffer) {
        // A specialization inside replayed text: the interrupted stream goes on after this one.
        // The file's read position was stepped back by the outermost replay already.
        outer_replays_.push_back({replay_buffer, replay_buffer->position(), replay_resume_token,
                                  replay_resume_id_token_, replay_saved_settings, token_filepos});
    } else if (read_pointer) {
        // Gives back the character read ahead in the file. The next_char at the end of the
        // outermost replay reads it again, so the two belong together.
        step_back();
    }
    replay_resume_token = token;
    replay_resume_id_token_ = id_token;
    replay_saved_settings = current_settings;
    replay_buffer = buffer;
    replay_buffer->seek(0);
    replay_token();
}

void tscannerfile::replay_bytes(void* data, int32_t n) {
    // Getting fewer bytes than requested means that the stream ends within a token, which a
    // complete recording does not do.
    if (replay_buffer->read(data, n) != n) bad_stream();
}

std::string tscannerfile::replay_short_string() {
    uint8_t len = 0;
    replay_bytes(&len, 1);
    std::string s(len, '\0');
    if (len > 0) replay_bytes(s.data(), len);
    return s;
}

void tscannerfile::replay_token() {
    if (!replay_buffer) raise_internal_error(200511177);
    auto le = [&](int bytes) {
        // Room for four bytes, the widest value the stream uses; shorter ones are put together
        // from the lowest byte up.
        uint8_t b[4] = {};
        replay_bytes(b, bytes);
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint32_t>(b[i]) << (8 * i);
        return v;
    };
    auto token_byte = [&] {
        uint8_t b = 0;
        replay_bytes(&b, 1);
        // Checked before the cast, so that later uses of the token as a table index stay within
        // range.
        if (b >= ttoken_count) bad_stream();
        return static_cast<ttoken>(b);
    };
    for (;;) {
        // Being at the end where a token should start is the normal finish. The resumed token, its
        // keyword and the settings from before the replay are put back, and then either the outer
        // stream or the file continues.
        if (replay_buffer->position() >= replay_buffer->size()) {
            token = replay_resume_token;
            // A keyword left in `id_token` by the last replayed word would match the resumed
            // token too.
            id_token = replay_resume_id_token_;
            current_settings = replay_saved_settings;
            if (!outer_replays_.empty()) {
                // The resumed token is one of the outer stream, at its own position; the outer
                // stream only records positions where they change.
                const touter_replay outer = outer_replays_.back();
                outer_replays_.pop_back();
                replay_buffer = outer.buffer;
                replay_buffer->seek(outer.position);
                replay_resume_token = outer.resume_token;
                replay_resume_id_token_ = outer.resume_id_token;
                replay_saved_settings = outer.saved_settings;
                token_filepos = outer.filepos;
                current_filepos = token_filepos;
                return;
            }
            replay_buffer = nullptr;
            if (read_pointer) {
                // Fetches again the character that start_replay stepped back over. The 0 keeps an
                // end mark left in `current_char` from being taken as current.
                current_char = 0;
                next_char();
            }
            return;
        }
        ttoken t = token_byte();
        // Markers change the state for the token after them, so the loop goes on until a real
        // token has been read.
        if (t == _GENERICSPECIALTOKEN) {
            uint8_t kind = 0;
            replay_bytes(&kind, 1);
            switch (kind) {
            case ST_LOADSETTINGS: {
                tsettings_image image;
                replay_bytes(image.data(), settings_image_size);
                if (!settings_from_image(image, current_settings)) bad_stream();
                break;
            }
            case ST_LINE: token_filepos.line = static_cast<int32_t>(le(4)); break;
            case ST_COLUMN: token_filepos.column = static_cast<uint16_t>(le(2)); break;
            case ST_FILEINDEX: token_filepos.fileindex = static_cast<uint16_t>(le(2)); break;
            default: bad_stream();
            }
            current_filepos = token_filepos;
            continue;
        }
        token = t;
        id_token = _NOID;
        if (t == _ID) {
            id_token = token_byte();
            original_pattern = replay_short_string();
            pattern = upper_string(original_pattern);
        } else if (has_pattern_data(t)) {
            pattern = replay_short_string();
            original_pattern.clear();
        } else if (has_wide_data(t)) {
            uint32_t len = le(4);
            // Each unit takes two bytes, so a length above half the remaining bytes cannot be
            // right: with 10 bytes left at most 5 units are possible. Testing this before the
            // capacity is set keeps a damaged length from requesting a huge buffer.
            if (len > static_cast<uint32_t>(replay_buffer->size() - replay_buffer->position()) / 2)
                bad_stream();
            if (!pattern_wide) widestring_init(pattern_wide);
            widestring_set_capacity(pattern_wide, static_cast<int32_t>(len));
            pattern_wide->len = 0;
            for (uint32_t i = 0; i < len; ++i)
                widestring_append_char(pattern_wide, static_cast<tcompilerwidechar>(le(2)));
            // The value is in `pattern_wide`; text left from an earlier token must not be taken
            // for it.
            pattern.clear();
        }
        return;
    }
}

} // namespace kqc
