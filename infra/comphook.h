// The compiler status record and the replaceable output hooks: progress line, message lines
// (normal and gcc style), internal errors, opening input files and file times. The default hooks
// fix how every message line looks and where it goes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kqc {

class tinputfile;

/// The one status record of a run: counters, verbosity, error limit, output switches and the
/// names and position of the current source.
struct TCompilerStatus {
    std::string module_name;
    std::string source_path;
    std::string source_name;
    int32_t current_line = 0;
    int32_t current_column = 0;
    int32_t compiled_lines = 0;
    int32_t error_count = 0;
    int32_t warning_count = 0;
    int32_t note_count = 0;
    int32_t hint_count = 0;
    int32_t code_size = 0; ///< -1 when no size was computed
    int32_t data_size = 0; ///< -1 when no size was computed
    bool main_is_program = false;
    bool main_is_library = false;
    int32_t verbosity = 0;
    int32_t max_errors = 0;
    bool errors_on_warning = false;
    bool errors_on_note = false;
    bool errors_on_hint = false;
    bool skip_rest = false; ///< the error limit has been reported
    bool use_stderr = false;
    bool use_redirect = false;
    bool use_bug_report = false;
    bool gcc_style = false;
    bool show_full_path = false;
    bool compiling_current = false;
    std::FILE* redirect_file = nullptr;   ///< owned; closed by `close_output_files`
    std::FILE* bug_report_file = nullptr; ///< owned; closed by `close_output_files`
};

extern TCompilerStatus status;

using tstatus_hook = bool (*)();
using tcomment_hook = bool (*)(uint32_t level, const std::string& text);
using tinternal_error_hook = bool (*)(int32_t nr);
using topen_input_file_hook = std::unique_ptr<tinputfile> (*)(const std::string& file_name);
using tfile_time_hook = int32_t (*)(const std::string& file_name);

/// The replaceable output routines; a true result from the status or comment hook stops the
/// compilation.
struct TCompilerHooks {
    tstatus_hook status_hook;
    tcomment_hook comment_hook;
    tinternal_error_hook internal_error_hook;
    topen_input_file_hook open_input_file_hook;
    tfile_time_hook file_time_hook;
};

/// Filled with the default hooks when the program loads.
extern TCompilerHooks compiler_hooks;

/// Writes the progress line (line number and heap use) at the status level, for the first line
/// of the run and every hundredth line. Always false.
bool default_status_hook();
/// Formats one message line and writes it to standard error, the redirect file or standard
/// output when the level is visible, and to the bug-report file when that is open. False.
bool default_comment_hook(uint32_t level, const std::string& text);
/// Reports "Internal error <nr>" as a fatal line with position. True.
bool default_internal_error_hook(int32_t nr);
/// A new, not yet opened host input file for `file_name`.
std::unique_ptr<tinputfile> default_open_input_file_hook(const std::string& file_name);
/// The packed modification time of `file_name`; -1 when absent or a directory.
int32_t default_file_time_hook(const std::string& file_name);

/// The message line that the comment hook writes for (level, text) with the current status:
/// escaped by `displayable_text`, at most 255 bytes, never cut inside a character.
std::string format_message_line(uint32_t level, const std::string& text);
/// The progress line's heap part: "<in use>/<obtained> Kb Used" from sizes in bytes.
std::string format_heap_line(uint64_t in_use, uint64_t obtained);
/// `name` with '\' turned into '/', lower-cased unless the host file system is case-sensitive
/// or case-aware.
std::string file_name_for_gcc_style(const std::string& name);
std::string status_int_to_string(int32_t value);

} // namespace kqc
