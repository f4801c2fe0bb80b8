// Diagnostics: turns message numbers into classified, counted and filtered message lines, and
// stops the compilation on fatal messages and at the error limit.
#include "infra/verbose.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <span>
#include <utility>

#include "infra/basicutils.h"
#include "infra/comphook.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/messages.h"
#include "symbols/fmodule.h"

namespace kqc {

std::unique_ptr<TMessage> message_table;
std::string pending_message_file;
tmodulebase* status_module = nullptr;
int32_t last_status_file = -1;
int32_t last_status_module = -1;
tlevel_prefixes level_prefixes;

namespace {

constexpr int32_t msg_error_limit = msgid::unit_f_therewereerrorscompiling;
constexpr int32_t msg_write_failed = msgid::option_e_errorwhilewriting;
constexpr std::size_t prefix_max = 20;
constexpr std::size_t max_level_letters = 5;
constexpr const char* bug_report_file_name = "zvkdebug.txt";

// Opens a file for appending, or creates it when appending is refused.
std::FILE* open_for_append(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "a");
    if (!f) f = std::fopen(name.c_str(), "w");
    return f;
}

void close_file(std::FILE*& f) {
    if (f) std::fclose(f);
    f = nullptr;
}

// Outputs whose lost lines were reported.
std::set<std::string> failed_outputs;
std::string redirect_file_name;

// False when output written to `f` was lost: the flush fails, or an earlier write did.
bool output_intact(std::FILE* f) {
    return std::fflush(f) == 0 && std::ferror(f) == 0;
}

void report_failed_output(const std::string& name) {
    if (failed_outputs.insert(name).second) emit_message1(msg_write_failed, name);
}

// A redirect file that loses lines (a full disk) is given up at once: the lines that follow,
// the report among them, go to standard output.
void check_redirect_file() {
    if (!status.use_redirect || !status.redirect_file || output_intact(status.redirect_file))
        return;
    close_file(status.redirect_file);
    status.use_redirect = false;
    report_failed_output(redirect_file_name);
}

// The last look at every message output before they close: a lost line is an error, so a run
// whose messages or help pages did not arrive does not end as a success.
void check_message_outputs() {
    try {
        check_redirect_file();
        if (status.bug_report_file && !output_intact(status.bug_report_file)) {
            close_file(status.bug_report_file);
            status.use_bug_report = false;
            report_failed_output(bug_report_file_name);
        }
        if (!output_intact(stdout)) {
            status.use_stderr = true;
            report_failed_output("standard output");
        }
    } catch (const ECompilerAbort&) {
        // The error limit met by the report: the error is counted all the same.
    }
}

// The body of `nr` with its arguments substituted. Without a table (before start-up or after
// shut-down) the number alone still identifies the message.
std::string message_body(int32_t nr, std::span<const std::string> args) {
    if (!message_table) return "msg nr " + status_int_to_string(nr);
    return message_table->get(nr, args);
}

void check_error_limit() {
    if (status.error_count < status.max_errors || status.skip_rest) return;
    // Set first so that the limit message itself cannot report the limit again.
    status.skip_rest = true;
    emit_message1(msg_error_limit, status_int_to_string(status.error_count));
    throw ECompilerAbort();
}

// Shows a classified message, or hands it to `handler`. `errors_before` is the error count
// before the message was classified.
void finish_message(uint32_t level, std::string text, bool stop, int32_t nr,
                    const tmsgqueueevent& handler, int32_t errors_before) {
    if (!is_level_visible(level) && !handler) {
        // Hiding a message never lets the compilation go on past a fatal one, and hidden errors
        // still reach the error limit.
        if (stop) throw ECompilerAbort();
        if (status.error_count != errors_before) check_error_limit();
        return;
    }
    if (level & level_position_mask) level |= level_line_info;
    update_status_record();
    substitute_build_variables(text);
    if (handler) {
        handler(text, level, nr);
        return;
    }
    bool hook_stop = compiler_hooks.comment_hook && compiler_hooks.comment_hook(level, text);
    check_redirect_file();
    if (hook_stop || stop) throw ECompilerAbort();
    check_error_limit();
}

// Counts a warning, note or hint, as an error when -Se asked for that.
void count_as(bool as_error, int32_t& counter) {
    if (as_error)
        ++status.error_count;
    else
        ++counter;
}

// Output files already reported as unopenable: both option passes name them.
std::set<std::string> unopened_outputs;

// Reports (once per file) that a file the user asked for cannot be written; output stays where
// it was.
void report_unopened_output(const std::string& what, const std::string& name) {
    if (unopened_outputs.insert(name).second)
        emit_comment(level_error, "Can't open " + what + " file: " + name);
}

template <typename Emit> void emit_at(const tfileposinfo& pos, Emit emit) {
    // Not restored when the message aborts: the abort reports the position it happened at.
    tfileposinfo saved = current_filepos;
    current_filepos = pos;
    emit();
    current_filepos = saved;
}

template <typename Emit> void emit_codegen(Emit emit) {
    if (codegen_error) return;
    int32_t before = status.error_count;
    emit();
    if (status.error_count != before) codegen_error = true;
}

/// True when message `nr`, shown without a handler, would be dropped with no effect: the level
/// part of its stored text counts nothing (no error, fatal, stop, warning, note or hint letter)
/// and is not shown. Only a level part that takes no argument is read ahead of the arguments.
bool hidden_without_effect(int32_t nr) {
    if (!message_table || status.use_bug_report) return false;
    const char* text = message_table->get_raw(nr);
    if (!text) return false;
    uint32_t level = 0;
    // As the dispatch reads it: the letters up to and with the first underscore.
    for (std::size_t k = 0; k < max_level_letters && text[k] != 0 && text[k] != '$'; ++k) {
        const char c = static_cast<char>(upper_case_table[static_cast<unsigned char>(text[k])]);
        switch (c) {
        case 'E':
        case 'F':
        case 'S':
        case 'W':
        case 'N':
        case 'H': return false;
        default: level |= level_of_body_letter(c); break;
        }
        if (c == '_') return !is_level_visible(level);
    }
    return false;
}

/// Loads a pending message file; true when message `nr` is to be dropped before its arguments
/// are copied and put in.
bool dropped_unseen(int32_t nr, const tmsgqueueevent& handler) {
    load_pending_message_file();
    return !handler && hidden_without_effect(nr);
}

void emit_with_args(int32_t nr, std::span<const std::string> args, const tmsgqueueevent& handler) {
    dispatch_message(message_body(nr, args), nr, handler);
}

} // namespace

uint32_t level_of_body_letter(char letter) {
    for (const tlevel_letter& l : level_letters)
        if (l.body_letter != 0 && l.body_letter == letter) return l.bit;
    return 0;
}

uint32_t level_of_verbosity_letter(char letter) {
    for (const tlevel_letter& l : level_letters)
        if (l.verbosity_letter != 0 && l.verbosity_letter == letter) return l.bit;
    return 0;
}

// ---- Start and end ---------------------------------------------------------------------------

void startup_diagnostics() {
    message_table = TMessage::init(message_class_count, message_class_sizes);
    if (!message_table) {
        std::fputs("Fatal: MsgIdx Wrong\n", stdout);
        std::fflush(stdout);
        std::exit(3);
    }
    message_table->use_builtin_text(builtin_message_text, builtin_message_text_size);
    close_output_files();
    status = TCompilerStatus{};
    status.verbosity = default_verbosity;
    status.max_errors = 50;
    status.code_size = -1;
    status.data_size = -1;
    load_level_prefixes();
    last_status_file = -1;
    last_status_module = -1;
    status_module = nullptr;
    unopened_outputs.clear();
    failed_outputs.clear();
    internal_error_hook = raise_internal_error;
    // The unit's finalisation: the output files are closed however the process ends.
    static const bool finaliser_registered = std::atexit(close_output_files) == 0;
    (void)finaliser_registered;
}

void shutdown_diagnostics() {
    if (message_table) check_message_outputs();
    message_table.reset();
    close_output_files();
    // Without a message table, internal errors go back to the early report.
    internal_error_hook = default_internal_error;
}

// ---- Numbered messages -----------------------------------------------------------------------

void dispatch_message(std::string body, int32_t nr, const tmsgqueueevent& handler) {
    int32_t errors_before = status.error_count;
    std::size_t underscore = body.find('_');
    std::size_t i = underscore == std::string::npos ? 0 : underscore + 1; // 1-based position
    uint32_t level = 0;
    bool stop = false;
    if (i == 0) {
        level = level_normal;
    } else if (i <= max_level_letters) {
        for (std::size_t k = 0; k < i; ++k) {
            char c = static_cast<char>(upper_case_table[static_cast<unsigned char>(body[k])]);
            switch (c) {
            case 'E':
                level |= level_error;
                ++status.error_count;
                break;
            case 'F':
                level |= level_fatal;
                ++status.error_count;
                stop = true;
                break;
            case 'S': stop = true; break;
            case 'W':
                level |= level_warning;
                count_as(status.errors_on_warning, status.warning_count);
                break;
            case 'N':
                level |= level_note;
                count_as(status.errors_on_note, status.note_count);
                break;
            case 'H':
                level |= level_hint;
                count_as(status.errors_on_hint, status.hint_count);
                break;
            default: level |= level_of_body_letter(c); break;
            }
        }
    }
    // A level part too long to be one loses its text all the same: that is the stored form.
    body.erase(0, i);
    finish_message(level, std::move(body), stop, nr, handler, errors_before);
}

void emit_message(int32_t nr, const tmsgqueueevent& handler) {
    if (dropped_unseen(nr, handler)) return;
    emit_with_args(nr, {}, handler);
}

void emit_message1(int32_t nr, const std::string& a1, const tmsgqueueevent& handler) {
    if (dropped_unseen(nr, handler)) return;
    const std::array<std::string, 1> args = {a1};
    emit_with_args(nr, args, handler);
}

void emit_message2(int32_t nr, const std::string& a1, const std::string& a2,
                   const tmsgqueueevent& handler) {
    if (dropped_unseen(nr, handler)) return;
    const std::array<std::string, 2> args = {a1, a2};
    emit_with_args(nr, args, handler);
}

void emit_message3(int32_t nr, const std::string& a1, const std::string& a2, const std::string& a3,
                   const tmsgqueueevent& handler) {
    if (dropped_unseen(nr, handler)) return;
    const std::array<std::string, 3> args = {a1, a2, a3};
    emit_with_args(nr, args, handler);
}

void emit_message4(int32_t nr, const std::string& a1, const std::string& a2, const std::string& a3,
                   const std::string& a4, const tmsgqueueevent& handler) {
    if (dropped_unseen(nr, handler)) return;
    const std::array<std::string, 4> args = {a1, a2, a3, a4};
    emit_with_args(nr, args, handler);
}

void emit_message_at(const tfileposinfo& pos, int32_t nr, const tmsgqueueevent& handler) {
    emit_at(pos, [&] { emit_message(nr, handler); });
}

void emit_message_at1(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                      const tmsgqueueevent& handler) {
    emit_at(pos, [&] { emit_message1(nr, a1, handler); });
}

void emit_message_at2(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                      const std::string& a2, const tmsgqueueevent& handler) {
    emit_at(pos, [&] { emit_message2(nr, a1, a2, handler); });
}

void emit_message_at3(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                      const std::string& a2, const std::string& a3, const tmsgqueueevent& handler) {
    emit_at(pos, [&] { emit_message3(nr, a1, a2, a3, handler); });
}

void emit_message_at4(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                      const std::string& a2, const std::string& a3, const std::string& a4,
                      const tmsgqueueevent& handler) {
    emit_at(pos, [&] { emit_message4(nr, a1, a2, a3, a4, handler); });
}

void emit_codegen_message(int32_t nr) {
    emit_codegen([&] { emit_message(nr); });
}

void emit_codegen_message1(int32_t nr, const std::string& a1) {
    emit_codegen([&] { emit_message1(nr, a1); });
}

void emit_codegen_message2(int32_t nr, const std::string& a1, const std::string& a2) {
    emit_codegen([&] { emit_message2(nr, a1, a2); });
}

void emit_codegen_message3(int32_t nr, const std::string& a1, const std::string& a2,
                           const std::string& a3) {
    emit_codegen([&] { emit_message3(nr, a1, a2, a3); });
}

void emit_codegen_message_at(const tfileposinfo& pos, int32_t nr) {
    emit_codegen([&] { emit_message_at(pos, nr); });
}

void emit_codegen_message_at1(const tfileposinfo& pos, int32_t nr, const std::string& a1) {
    emit_codegen([&] { emit_message_at1(pos, nr, a1); });
}

void emit_codegen_message_at2(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                              const std::string& a2) {
    emit_codegen([&] { emit_message_at2(pos, nr, a1, a2); });
}

void emit_codegen_message_at3(const tfileposinfo& pos, int32_t nr, const std::string& a1,
                              const std::string& a2, const std::string& a3) {
    emit_codegen([&] { emit_message_at3(pos, nr, a1, a2, a3); });
}

void emit_comment(uint32_t level, const std::string& text) {
    load_pending_message_file(); // the level prefixes may come from it
    int32_t errors_before = status.error_count;
    bool stop = (level & level_fatal) != 0;
    // The fatal bit alone stops without counting: the driver's abort message counts the error.
    if ((level & level_error) || ((level & level_warning) && status.errors_on_warning) ||
        ((level & level_note) && status.errors_on_note) ||
        ((level & level_hint) && status.errors_on_hint))
        ++status.error_count;
    finish_message(level, text, stop, 0, {}, errors_before);
}

const char* get_message_text(int32_t nr) {
    load_pending_message_file();
    return message_table ? message_table->get_raw(nr) : nullptr;
}

std::string message_text_without_level(int32_t nr) {
    std::string text = message_body(nr, {});
    std::size_t underscore = text.find('_');
    if (underscore != std::string::npos) text.erase(0, underscore + 1);
    return text;
}

void load_level_prefixes() {
    const std::pair<std::string*, int32_t> prefixes[] = {
        {&level_prefixes.fatal, msgid::general_i_fatal},
        {&level_prefixes.error, msgid::general_i_error},
        {&level_prefixes.warning, msgid::general_i_warning},
        {&level_prefixes.note, msgid::general_i_note},
        {&level_prefixes.hint, msgid::general_i_hint}};
    for (const auto& [prefix, nr] : prefixes)
        *prefix = cut_string(message_text_without_level(nr), prefix_max);
}

void load_message_file(const std::string& file_name) {
    if (!message_table) return;
    if (!message_table->intern())
        message_table->use_builtin_text(builtin_message_text, builtin_message_text_size);
    if (!message_table->load_file(file_name))
        message_table->use_builtin_text(builtin_message_text, builtin_message_text_size);
    load_level_prefixes();
}

void load_pending_message_file() {
    if (pending_message_file.empty()) return;
    // Cleared first: loading may report, and a report loads pending files.
    std::string name = std::move(pending_message_file);
    pending_message_file.clear();
    load_message_file(name);
}

// ---- Options ---------------------------------------------------------------------------------

namespace {

// A run of decimal digits as a 32-bit number; false when it does not fit.
bool digits_to_int(const std::string& s, int32_t& value) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

bool apply_verbosity_letters(const std::string& s) {
    int32_t number = 0;
    if (digits_to_int(s, number)) {
        status.verbosity = number;
    } else {
        for (std::size_t i = 0; i < s.size(); ++i) {
            char c = static_cast<char>(upper_case_table[static_cast<unsigned char>(s[i])]);
            bool on = true;
            if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
                on = s[i + 1] != '-';
                ++i;
            }
            switch (c) {
            case '0': status.verbosity = default_verbosity; break;
            case 'A': status.verbosity = static_cast<int32_t>(level_visibility_mask); break;
            case 'B': status.show_full_path = on; break;
            case 'P': parse_tree_log = on; break;
            case 'R':
                status.gcc_style = on;
                status.use_stderr = on;
                break;
            case 'Z': status.use_stderr = on; break;
            case 'V': open_bug_report_file(); break;
            default:
                if (uint32_t bit = level_of_verbosity_letter(c)) {
                    uint32_t v = static_cast<uint32_t>(status.verbosity);
                    status.verbosity = static_cast<int32_t>(on ? v | bit : v & ~bit);
                }
                break;
            }
        }
    }
    if (status.verbosity == 0) status.verbosity = default_verbosity;
    return true;
}

void apply_error_options(const std::string& s) {
    if (s.empty()) {
        status.max_errors = 1;
        return;
    }
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            std::size_t j = i;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
            int32_t limit = 0;
            status.max_errors = digits_to_int(s.substr(i, j - i), limit) ? limit : 1;
            i = j;
            continue;
        }
        if (c == 'w' || c == 'W') status.errors_on_warning = true;
        if (c == 'n' || c == 'N') status.errors_on_note = true;
        if (c == 'h' || c == 'H') status.errors_on_hint = true;
        ++i;
    }
}

void redirect_output(const std::string& file_name) {
    close_file(status.redirect_file);
    status.redirect_file = open_for_append(file_name);
    status.use_redirect = status.redirect_file != nullptr;
    redirect_file_name = file_name;
    if (!status.use_redirect) report_unopened_output("redirect", file_name);
}

void open_bug_report_file() {
    if (status.bug_report_file) return;
    status.bug_report_file = open_for_append(bug_report_file_name);
    status.use_bug_report = status.bug_report_file != nullptr;
    if (status.use_bug_report)
        std::fputs("ZVK bug report file\n", status.bug_report_file);
    else
        report_unopened_output("bug report", bug_report_file_name);
}

void close_output_files() {
    close_file(status.redirect_file);
    close_file(status.bug_report_file);
    status.use_redirect = false;
    status.use_bug_report = false;
}

void flush_message_output() {
    if (status.use_stderr) return;
    if (status.use_redirect)
        std::fflush(status.redirect_file);
    else
        std::fflush(stdout);
}

// ---- Queries and status ----------------------------------------------------------------------

bool message_is_hidden(int32_t nr) {
    return dropped_unseen(nr, {});
}

bool is_level_visible(uint32_t level) {
    if (status.use_bug_report) return true;
    uint32_t shown = static_cast<uint32_t>(status.verbosity);
    return (level & level_visibility_mask & ~shown) == 0;
}

int32_t error_count() {
    return status.error_count;
}

void count_error() {
    ++status.error_count;
}

void set_status_module(tmodulebase* module) {
    status_module = module;
}

void update_status_record() {
    status.current_line = current_filepos.line;
    status.current_column = current_filepos.column;
    tmodulebase* module = find_module_by_index(current_filepos.moduleindex);
    if (!module) return;
    int32_t file_index = current_filepos.fileindex;
    int32_t unit_index = module->unit_index;
    if (module->source_files &&
        (unit_index != last_status_module || file_index != last_status_file)) {
        status.module_name = module->module_name;
        status.source_name = module->source_files->name_by_index(file_index);
        status.source_path = module->source_files->path_by_index(file_index);
        last_status_file = status.source_name.empty() ? 0 : file_index;
        // The module whose names were copied, so that a later position in another module
        // copies that module's names again.
        last_status_module = unit_index;
    }
    status.compiling_current = status_module && (status_module->state == ms_compile ||
                                                 status_module->state == ms_second_compile);
}

void report_status() {
    update_status_record();
    if (compiler_hooks.status_hook && compiler_hooks.status_hook()) throw ECompilerAbort();
}

namespace {

tinternalerrorcontext* innermost_context = nullptr;

} // namespace

tinternalerrorcontext::tinternalerrorcontext(std::function<std::string()> describe)
    : describe_(std::move(describe)), outer_(innermost_context) {
    innermost_context = this;
}

tinternalerrorcontext::~tinternalerrorcontext() {
    innermost_context = outer_;
}

void raise_internal_error(int32_t nr) {
    update_status_record();
    if (compiler_hooks.internal_error_hook) compiler_hooks.internal_error_hook(nr);
    if (innermost_context && compiler_hooks.comment_hook)
        compiler_hooks.comment_hook(level_fatal, innermost_context->describe());
    ++status.error_count;
    throw ECompilerAbort();
}

} // namespace kqc
