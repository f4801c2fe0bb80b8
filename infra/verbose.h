// Diagnostics: message levels, the verbosity mask, error counting and limits, and the message
// routines through which every part of the compiler reports a problem. Also the abort
// exceptions that end a compilation.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "infra/globtype.h"
#include "infra/msgid.h"

namespace kqc {

class TMessage;
class tmodulebase;

// ---- Abort exceptions ------------------------------------------------------------------------

/// Ends the compilation: fatal and stop messages, the error limit, internal errors and hooks
/// that ask to stop. The driver reports "Compilation aborted" for it.
class ECompilerAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "Compilation Aborted"; }
};

/// Ends the compilation without any further output (the option reader's stop).
class ECompilerAbortSilent : public std::exception {
  public:
    const char* what() const noexcept override { return "Compilation Aborted"; }
};

/// The user interrupted the compilation; handled by the driver like `ECompilerAbort`.
class EControlCAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "Ctrl-C Signaled!"; }
};

// ---- Message levels --------------------------------------------------------------------------

constexpr uint32_t level_fatal = 0x1;
constexpr uint32_t level_error = 0x2;
constexpr uint32_t level_normal = 0x4;
constexpr uint32_t level_warning = 0x8;
constexpr uint32_t level_note = 0x10;
constexpr uint32_t level_hint = 0x20;
constexpr uint32_t level_info = 0x1000;
constexpr uint32_t level_status = 0x2000;
constexpr uint32_t level_used = 0x4000;
constexpr uint32_t level_tried = 0x8000;
constexpr uint32_t level_conditional = 0x10000;
constexpr uint32_t level_debug = 0x20000;
constexpr uint32_t level_executable = 0x40000;
constexpr uint32_t level_line_info = 0x10000000;
/// Fatal to hint: a message with one of these bits carries the file position.
constexpr uint32_t level_position_mask = 0xFFF;
/// The bits that the verbosity mask filters.
constexpr uint32_t level_visibility_mask = 0x0FFFFFFF;
/// Fatal, error and normal: the verbosity after start-up and after -v0.
constexpr int32_t default_verbosity = 7;

/// One level bit with the letter that names it in a message body and after -v (0 for none).
struct tlevel_letter {
    uint32_t bit;
    char body_letter;
    char verbosity_letter;
};

/// Every level bit, in bit order.
inline constexpr std::array<tlevel_letter, 14> level_letters = {{
    {level_fatal, 'F', 0},
    {level_error, 'E', 'E'},
    {level_normal, 'O', 0},
    {level_warning, 'W', 'W'},
    {level_note, 'N', 'N'},
    {level_hint, 'H', 'H'},
    {level_info, 'I', 'I'},
    {level_status, 0, 'L'},
    {level_used, 'U', 'U'},
    {level_tried, 'T', 'T'},
    {level_conditional, 'C', 'C'},
    {level_debug, 'D', 'D'},
    {level_executable, 'X', 'X'},
    {level_line_info, 'L', 0},
}};

/// The level bit that `letter` (upper case) sets in a message body; 0 for none.
uint32_t level_of_body_letter(char letter);
/// The level bit that `letter` (upper case) switches after -v; 0 for none.
uint32_t level_of_verbosity_letter(char letter);

// ---- State -----------------------------------------------------------------------------------

/// Handler that takes a finished message instead of showing it: (text, level, number).
using tmsgqueueevent = std::function<int32_t(const std::string&, uint32_t, int32_t)>;

/// The numbered message table; set by `startup_diagnostics`, freed by `shutdown_diagnostics`.
extern std::unique_ptr<TMessage> message_table;
/// Message file (-Fr, KQC_ERROR_FILE) to load before the next message; cleared once loaded.
extern std::string pending_message_file;
/// The module whose names the status record shows; none until the module compiler sets it.
extern tmodulebase* status_module;
/// Input-file index and unit index last copied into the status record (-1 at start).
extern int32_t last_status_file;
extern int32_t last_status_module;

/// The five level prefixes (at most 20 characters each), read from messages 1012-1016.
struct tlevel_prefixes {
    std::string fatal = "Fatal:";
    std::string error = "Error:";
    std::string warning = "Warning:";
    std::string note = "Note:";
    std::string hint = "Hint:";
};
extern tlevel_prefixes level_prefixes;

// ---- Start and end ---------------------------------------------------------------------------

/// Sets up the message table with the built-in texts, clears the status record to its defaults
/// and installs `raise_internal_error` as the internal-error hook. When the table cannot be set
/// up, prints "Fatal: MsgIdx Wrong" and ends the process with exit code 3.
void startup_diagnostics();
/// Reports each message output that lost lines (standard output, the redirect file, the
/// bug-report file) with error 11038, on standard error when standard output failed; then frees
/// the message table and closes the redirect and bug-report files.
void shutdown_diagnostics();

// ---- Numbered messages -----------------------------------------------------------------------

/// Reports message `nr` at `current_filepos`; the arguments fill $1..$4. Fatal and stop messages
/// and the error limit raise `ECompilerAbort`. With a handler the finished text goes to the
/// handler instead (no output, no stop, no limit test).
void emit_message(int32_t nr, const tmsgqueueevent& handler = {});
void emit_message1(int32_t nr, const std::string& a1, const tmsgqueueevent& handler = {});
void emit_message2(int32_t nr, const std::string& a1, const std::string& a2,
                   const tmsgqueueevent& handler = {});
void emit_message3(int32_t nr, const std::string& a1, const std::string& a2, const std::string& a3,
                   const tmsgqueueevent& handler = {});
void emit_message4(int32_t nr, const std::string& a1, const std::string& a2, const std::string& a3,
                   const std::string& a4, const tmsgqueueevent& handler = {});

/// As the plain forms, at `pos`; `current_filepos` is restored afterwards unless the message
/// aborts.
void emit_message_at(const tfileposinfo& pos, int32_t nr, const tmsgqueueevent& handler = {});
void emit_message_at1(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                      const tmsgqueueevent& handler = {});
void emit_message_at2(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                      const std::string& a2, const tmsgqueueevent& handler = {});
void emit_message_at3(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                      const std::string& a2, const std::string& a3,
                      const tmsgqueueevent& handler = {});
void emit_message_at4(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                      const std::string& a2, const std::string& a3, const std::string& a4,
                      const tmsgqueueevent& handler = {});

/// Code-generator forms: nothing while `codegen_error` is set; otherwise as the plain forms, and
/// `codegen_error` is set when the message counted an error. One node reports at most one error.
void emit_codegen_message(int32_t nr);
void emit_codegen_message1(int32_t nr, const std::string& a1);
void emit_codegen_message2(int32_t nr, const std::string& a1, const std::string& a2);
void emit_codegen_message3(int32_t nr, const std::string& a1, const std::string& a2,
                           const std::string& a3);
void emit_codegen_message_at(const tfileposinfo& pos, int32_t nr);
void emit_codegen_message_at1(const tfileposinfo& pos, int32_t nr, const std::string& a1);
void emit_codegen_message_at2(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                              const std::string& a2);
void emit_codegen_message_at3(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                              const std::string& a2, const std::string& a3);

/// Shows a free text (not from the message table) at `level`. The error bit (and the warning,
/// note and hint bits under -Se w/n/h) counts an error; the fatal bit stops the compilation.
void emit_comment(uint32_t level, const std::string& text);

/// The common core of every numbered message: `body` is the message body with its arguments
/// already substituted (level letters, '_', text).
void dispatch_message(std::string body, int32_t nr, const tmsgqueueevent& handler);

/// The raw body of message `nr` (a pending message file is loaded first); nullptr when the
/// number has no message or lies outside the table.
const char* get_message_text(int32_t nr);
/// The text of message `nr` without arguments and without its level part (everything up to and
/// including the first '_').
std::string message_text_without_level(int32_t nr);
/// Reads the five level prefixes from messages 1012-1016.
void load_level_prefixes();
/// Loads a message file over the built-in texts; on failure the built-in texts stay.
void load_message_file(const std::string& file_name);
/// Loads `pending_message_file` when set and clears it.
void load_pending_message_file();

// ---- Options ---------------------------------------------------------------------------------

/// Applies the text after -v (also one letter and '+'/'-' from the source directives). True.
bool apply_verbosity_letters(const std::string& s);
/// Applies the text after -Se: a number is the error limit; w, n, h make warnings, notes, hints
/// count as errors; an empty text sets the limit to 1.
void apply_error_options(const std::string& s);
/// Sends message lines to `file_name` (appending) instead of standard output (-Fe). A line that
/// cannot be written there ends the redirection with error 11038; output goes on to standard
/// output.
void redirect_output(const std::string& file_name);
/// Opens the bug-report file "zvkdebug.txt" (-vv); every message reaches it.
void open_bug_report_file();
/// Closes the redirect and bug-report files when open and clears their switches.
void close_output_files();
/// Flushes the message output so that an external program's output follows it.
void flush_message_output();

// ---- Queries and status ----------------------------------------------------------------------

/// True when the bug-report file is open, or every low-28 bit of `level` is in the verbosity.
bool is_level_visible(uint32_t level);
/// True when message `nr` would be dropped unseen and uncounted: a caller may skip working out
/// its arguments.
bool message_is_hidden(int32_t nr);
int32_t error_count();
void count_error();

void set_status_module(tmodulebase* module);
/// Copies the current position, and on a change of file or module their names, into `status`.
void update_status_record();
/// `update_status_record`, then the status hook; raises `ECompilerAbort` when it asks to stop.
void report_status();
/// Reports internal error `nr` through the internal-error hook, followed by the line of the
/// innermost `tinternalerrorcontext` when one exists, counts an error and raises
/// `ECompilerAbort`.
[[noreturn]] void raise_internal_error(int32_t nr);

/// While it exists, an internal error is followed by a fatal line that `describe` gives (e.g.
/// "in step register allocation of F(LongInt)"), so the report says where it happened.
/// Contexts nest; the innermost one is named. `describe` runs only when an error is reported.
class tinternalerrorcontext {
  public:
    explicit tinternalerrorcontext(std::function<std::string()> describe);
    ~tinternalerrorcontext();
    tinternalerrorcontext(const tinternalerrorcontext&) = delete;
    tinternalerrorcontext& operator=(const tinternalerrorcontext&) = delete;

    /// The line this context adds to an internal error's report.
    std::string describe() const { return describe_(); }

  private:
    std::function<std::string()> describe_;
    tinternalerrorcontext* outer_;
};

} // namespace kqc
