// The scanner: turns a main source file, its include files and expanded macro texts into tokens
// published through the token globals; the preprocessor (directive dispatch, conditional
// compilation, macros, include files); and the recording and replay of token streams for
// generics.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "infra/cclasses.h"
#include "infra/globtype.h"
#include "infra/widestring.h"
#include "parser/modes.h" // set_compile_mode_by_name, which used to be declared here
#include "parser/tokens.h"

namespace kqc {

class tinputfile;
class tscannerfile;

// ---------------------------------------------------------------------------------------------
// Token globals

/// The kind of comment being skipped.
enum tcommentstyle : uint8_t {
    comment_none,
    comment_tp,     ///< { }
    comment_oldtp,  ///< (* *)
    comment_delphi, ///< //
    comment_c,      ///< never used
};
constexpr unsigned tcommentstyle_count = 5;
static_assert(comment_c + 1 == tcommentstyle_count);

/// The scanner now reading; null between files.
extern tscannerfile* current_scanner;
/// The scanner now reading, where there is one.
tscannerfile& scanner();
/// The current token.
extern ttoken token;
/// For an identifier the keyword token of the word (reserved or not), else `_ID`; `_NOID` for
/// tokens that are not identifiers.
extern ttoken id_token;
/// Identifiers upper case, numbers as written, 8-bit string constants as their characters.
extern std::string pattern;
/// An identifier as written.
extern std::string original_pattern;
/// The UTF-16 units of a wide string or wide character constant; created by
/// `init_scanner_directives`.
extern pcompilerwidestring pattern_wide;
/// The character under the read position; #26 at the end of the main file.
extern char current_char;
extern tcommentstyle comment_kind;
/// Position of the current token.
extern tfileposinfo token_filepos;

/// Longest kept text of a token.
constexpr std::size_t max_pattern_length = 255;
/// Nesting limits of include files and macro expansion.
constexpr int32_t max_include_nesting = 16;
constexpr int32_t max_macro_nesting = 16;
/// Size of a macro's text buffer; a value must stay below it.
constexpr int32_t max_macro_length = 16384;
/// Bytes of macro text that one use of a macro in a disk file may expand to, nested expansions
/// included: four full macro buffers. More is the fatal error 2029; a macro that doubles at
/// each level (X:=X X) meets it long before its leaves.
constexpr int64_t max_expansion_size = int64_t{max_macro_length} * 4;

// ---------------------------------------------------------------------------------------------
// Directive dictionaries

/// Which dictionaries a directive goes into.
enum tdirectivemode : uint8_t {
    directive_all,
    directive_turbo,
    directive_mac,
};
constexpr unsigned tdirectivemode_count = 3;
static_assert(directive_mac + 1 == tdirectivemode_count);

using tdirectiveproc = void (*)();

/// A named directive with its handler.
class tdirectiveitem : public TFPHashObject {
  public:
    tdirectiveitem(TFPHashObjectList* owner, const std::string& name, bool is_conditional,
                   tdirectiveproc proc)
        : TFPHashObject(owner, name), is_conditional(is_conditional), proc(proc) {}

    bool is_conditional;
    tdirectiveproc proc;
};

/// Used in every mode without `m_mac` / in MacPas mode; keyed by upper-case name.
extern std::unique_ptr<TFPHashObjectList> turbo_directives;
extern std::unique_ptr<TFPHashObjectList> mac_directives;

/// Registers a plain directive in the dictionaries of `scope`.
void add_directive(const std::string& name, tdirectivemode scope, tdirectiveproc proc);
/// Registers a conditional directive (one that is run inside skipped text too).
void add_conditional_directive(const std::string& name, tdirectivemode scope, tdirectiveproc proc);
/// Creates both dictionaries and `pattern_wide` and registers the preprocessor's own
/// directives (before the named directives join them).
void init_scanner_directives();
/// Frees the dictionaries and `pattern_wide`.
void done_scanner_directives();

/// `compiling_file_name` := directory and name (cut to 255 characters) of the first disk file
/// from `top` down the include stack; unchanged when there is none.
void set_compiling_file_name(const tinputfile* top);

/// Searches an include file: with a directory part only there (relative to the directory of
/// the including file unless absolute); else in the including file's directory, the current
/// directory, the module's include path and the global include path. `found` holds the
/// directory and name of the hit.
bool find_include_file(const std::string& directory, const std::string& name, std::string& found);

// ---------------------------------------------------------------------------------------------
// Conditional compilation

enum preproctyp : uint8_t {
    pp_ifdef,
    pp_ifndef,
    pp_if,
    pp_ifopt,
    pp_else,
    pp_elseif,
};
constexpr unsigned preproctyp_count = 6;
static_assert(pp_elseif + 1 == preproctyp_count);

/// One open conditional level, linked from the innermost outwards.
class tpreprocstack {
  public:
    tpreprocstack(preproctyp kind, bool accepted, tpreprocstack* outer, const std::string& name,
                  int32_t line, tscannerfile* owner);

    preproctyp kind;
    bool accepted;
    tpreprocstack* outer;
    std::string name; ///< at most 127 characters
    int32_t line;
    tscannerfile* owner;
};

/// Evaluates a condition: the result, and in `name` the text shown in messages.
using tcondition = bool (*)(std::string& name);

// ---------------------------------------------------------------------------------------------
// Token recording

/// Marker kinds after a `_GENERICSPECIALTOKEN` byte in a recorded stream.
enum tspecialgenerictoken : uint8_t {
    ST_LOADSETTINGS,
    ST_LINE,
    ST_COLUMN,
    ST_FILEINDEX,
};
constexpr unsigned tspecialgenerictoken_count = 4;
static_assert(ST_FILEINDEX + 1 == tspecialgenerictoken_count);

/// Size of the settings image in a recorded stream.
constexpr int32_t settings_image_size = 144;
using tsettings_image = std::array<uint8_t, settings_image_size>;
/// The settings as their fixed little-endian image (every byte defined; see scanner.cpp).
tsettings_image settings_to_image(const tsettings& s);
/// Reads an image back; false (and `s` unspecified) when a value is out of range.
bool settings_from_image(const tsettings_image& image, tsettings& s);

// ---------------------------------------------------------------------------------------------
// The scanner

class tscannerfile {
  public:
    /// Creates the main input file (not yet opened) and adds it to the current module's files.
    explicit tscannerfile(const std::string& file_name);
    /// Reports open conditionals after an error-free compilation, closes the input.
    virtual ~tscannerfile();
    tscannerfile(const tscannerfile&) = delete;
    tscannerfile& operator=(const tscannerfile&) = delete;

    // Files
    /// Opens the main file and loads its first buffer; fatal 2012 when it cannot be opened.
    void open_first_file();
    /// Suspends the current disk file, keeping its read position (around another unit).
    void close_input_keep_position();
    /// Resumes the file suspended by `close_input_keep_position`.
    void reopen_input();

    // Reading
    /// Reads the next token into the token globals; with `record` the current token is first
    /// appended to an active recording.
    void read_token(bool record);
    void next_char();
    /// Skips blanks and line breaks, passing the ends of include files.
    void skip_blanks();
    /// At #10 or #13: consumes the break (CR LF and LF CR count once); leaves #10.
    void line_break();
    void set_token_position();
    /// Loads the next buffer or passes the end of the current file; see scanner.cpp.
    void reload_buffer();

    // Directive arguments
    /// An identifier into `pattern` (upper case) and `original_pattern`.
    void read_identifier();
    /// As `read_identifier`; returns the upper-case text.
    std::string read_id_string();
    /// A number (with its $, % or & prefix) into `pattern`.
    void read_number();
    /// Reads a number; its value, 0 when it has no digits or does not fit 32 bits.
    int32_t read_number_value();
    /// Reads a number; its text.
    std::string read_number_text();
    /// A '...' argument with doubled quotes; empty (nothing consumed) without a quote.
    std::string read_quoted_string();
    /// The rest of the current comment (at most 255 characters); closes it.
    std::string read_comment_text();
    /// '+' or '-' (ON / OFF after blanks); other states are error 2052.
    char read_switch_state();
    /// As `read_switch_state`, also '*' for DEFAULT; error 2066.
    char read_switch_state_default();

    // Errors
    /// Fatal 2002 for `c`.
    [[noreturn]] void illegal_char(char c);
    /// Reports the open conditionals, then fatal 2000.
    [[noreturn]] void end_of_file_error();

    // Inline assembler character source
    /// Hands the current character back and returns it as the first of the block.
    char asm_first_char();
    /// The next character of the block: comments are skipped (except while `asm_in_string`),
    /// line breaks counted and returned as #10.
    char asm_next_char();

    // Input-file stack
    bool open_input_buffer();
    void close_input_buffer();
    void push_input_file(tinputfile* file);
    void restore_input_state();
    void pop_input_file();
    /// Reads `text` (length bytes) next, as file "_Macro_.<name>" at `line` of `file_index`.
    void insert_macro(const std::string& name, const char* text, int32_t length, int32_t line,
                      int32_t file_index);

    // Comments
    void skip_brace_comment();
    void skip_paren_comment();
    void skip_line_comment();
    /// Enters a comment (nesting by the current mode; warning 2005 when nested).
    void enter_comment();
    void leave_comment();

    // Preprocessor
    /// Entered with `current_char` at the `$` of a directive comment.
    void handle_directive();
    void handle_conditional(tdirectiveitem* item);
    void push_conditional(preproctyp kind, tcondition condition, int32_t message);
    void else_conditional();
    void elseif_conditional(tcondition condition);
    void pop_conditional();
    void check_open_conditionals();
    void skip_until_directive();
    /// True when no conditional is open or the innermost one is accepted.
    bool in_accepted_text() const;
    /// Opens the include file named by `argument` (fatal 2013 when not found, 2062 too deep).
    void include_file(const std::string& argument);
    /// Reads the value of a %NAME% include as a string constant.
    void include_value(const std::string& argument);

    // Token recording and replay
    /// Starts appending every consumed token to `buffer` (internal errors 200511172 / 200511173
    /// for no buffer / a recording already active).
    void start_recording(tdynamicarray* buffer);
    void stop_recording();
    /// Appends the current token, preceded by the settings and position entries that changed.
    void record_token();
    /// Makes `buffer` the source of the next tokens, its first one current at once. A replay
    /// started during another one resumes the interrupted stream where it stopped when it ends.
    void start_replay(tdynamicarray* buffer);
    /// The next token of the stream; at its end the token current at the start of the replay,
    /// with the settings in force then.
    void replay_token();

    tinputfile* current_input = nullptr;
    /// Include files open now; the depth limit counts `tinputfile::include_level`.
    int32_t include_nesting = 0;
    char* buffer_base = nullptr;
    char* read_pointer = nullptr;
    int32_t buffer_file_offset = 0;
    int32_t current_line = 0;
    int32_t line_start_offset = 0;
    int32_t token_start_offset = 0;
    ttoken previous_token = NOTOKEN;
    ttoken queued_token = NOTOKEN;
    ttoken replay_resume_token = NOTOKEN;
    tdynamicarray* replay_buffer = nullptr;
    tdynamicarray* record_buffer = nullptr;
    tsettings replay_saved_settings;
    /// The settings last written to the record stream, as their image.
    tsettings_image last_recorded_settings{};
    int32_t last_recorded_line = 0;
    uint16_t last_recorded_column = 0;
    uint16_t last_recorded_file = 0;
    int32_t comment_depth = 0;
    /// Macro expansions the current token lies inside; an expansion lasts until its text and
    /// the expansion of its last token are read.
    int32_t expansion_depth = 0;
    char asm_pushback = 0;
    /// The inline assembler reader is inside a string: comment openers are plain characters.
    bool asm_in_string = false;
    std::unique_ptr<TStringList> skipped_directive_names;
    tpreprocstack* conditionals = nullptr;
    std::string expr_text;
    ttoken expr_token = NOTOKEN;

  private:
    /// Disk files when no current module's file manager holds them.
    std::vector<std::unique_ptr<tinputfile>> owned_files_;

    void scan_token();
    /// Reads the token at the position just set; false when nothing was read: a comment, or a
    /// macro whose text is to be scanned instead.
    bool scan_from_token_start();
    /// Counts `set_token_position` calls, so a scan sees whether its token's position moved.
    uint32_t position_marks_ = 0;
    void read_identifier_token();
    void read_number_token();
    /// A constant of quoted parts, # codes and ^ characters; with `caret_consumed` the first
    /// part is the ^ character already read (upper-cased in `current_char`).
    void read_string_constant(bool caret_consumed = false);
    void read_operator(char c);
    void add_pattern_char(std::string& s, char c, bool& overflow_reported);
    char read_switch_state_impl(bool allow_default);
    bool at_main_file_end() const;
    void pass_file_end();
    /// Opens a comment of `kind` behind its opener and handles a directive in it; true when
    /// the directive consumed the whole comment.
    bool open_comment(tcommentstyle kind);
    void fill_next_buffer();
    /// Fatal 2012 (main file) or 2013 (include file) for a file beyond the size of a source.
    void check_input_size();
    int32_t read_position_offset() const;
    /// The read position moves back one character, so that `current_char` is read again.
    void step_back();
    /// Puts the text of the macro named by `pattern` in the identifier's place; false when the
    /// identifier stays (no macro, or the depth limit with warning 2030).
    bool expand_macro();
    void push_macro_text(const std::string& name, const char* text, int32_t length, int32_t line,
                         int32_t file_index, int32_t include_level, int32_t macro_level);
    /// Include level of the file that the current token starts in, and of the file holding the
    /// directive being handled.
    int32_t token_include_level_ = 0;
    int32_t directive_include_level_ = 0;
    /// Macro text inserted by the current expansion, and whether it met the depth limit.
    int64_t expanded_size_ = 0;
    bool depth_reported_ = false;
    void record_byte(uint8_t b);
    void record_bytes(const void* data, int32_t n);
    void replay_bytes(void* data, int32_t n);
    std::string replay_short_string();

    /// A replay interrupted by a nested one: where its stream stood and what its own end restores.
    struct touter_replay {
        tdynamicarray* buffer;
        int32_t position;
        ttoken resume_token;
        ttoken resume_id_token;
        tsettings saved_settings;
        /// Position of the stream's token current when the nested replay started.
        tfileposinfo filepos;
    };
    /// Innermost last.
    std::vector<touter_replay> outer_replays_;
    /// `id_token` of `replay_resume_token`.
    ttoken replay_resume_id_token_ = _NOID;
};

} // namespace kqc
