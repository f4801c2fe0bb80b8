// The compiler status record, the hook table and the default hooks that format and write
// message lines, the progress line and internal errors.
#include "infra/comphook.h"

#include <algorithm>

#include "infra/basicutils.h"
#include "infra/finput.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"

namespace kqc {

TCompilerStatus status;

TCompilerHooks compiler_hooks = {
    default_status_hook,          default_comment_hook,   default_internal_error_hook,
    default_open_input_file_hook, default_file_time_hook,
};

namespace {

constexpr int32_t progress_interval = 100;
constexpr int32_t used_unit_prefix_width = 10;

// The prefix that names the level of a message line; only a level that is exactly one kind
// (after the verbosity mask) gets one.
std::string level_prefix(uint32_t level) {
    // A level with two kinds left after the mask, or with a kind that is switched off, matches no
    // case below and gets no prefix.
    uint32_t shown = level & static_cast<uint32_t>(status.verbosity);
    if (status.gcc_style) {
        // This style has only two words: hints and notes are shown as warnings, fatal errors as
        // errors, and level_used gets no prefix.
        switch (shown) {
        case level_hint:
        case level_note:
        case level_warning: return "warning:";
        case level_error:
        case level_fatal: return "error:";
        }
        return "";
    }
    switch (shown) {
    case level_hint: return level_prefixes.hint;
    case level_note: return level_prefixes.note;
    case level_warning: return level_prefixes.warning;
    case level_error: return level_prefixes.error;
    case level_fatal: return level_prefixes.fatal;
    case level_used: return pad_right("(" + status.module_name + ")", used_unit_prefix_width);
    }
    return "";
}

} // namespace

std::string format_message_line(uint32_t level, const std::string& text) {
    std::string p = level_prefix(level);
    const std::string line_no = status_int_to_string(status.current_line);
    const std::string column = status_int_to_string(status.current_column);
    std::string line;
    // A position is written only if the level asks for it and both a source name and a line are
    // known; otherwise the text follows the prefix directly.
    if ((level & level_line_info) && !status.source_name.empty() && status.current_line > 0) {
        const std::string gcc_name = file_name_for_gcc_style(status.source_name);
        if (status.current_column > 0) {
            if (status.gcc_style) {
                line = gcc_name + ":" + line_no + ": " + p + " " + column + ": " + text;
            } else {
                line = status.source_name + "(" + line_no + "," + column + ") " + p + " " + text;
                // The path goes in front of the finished line, so it joins the source name
                // directly and has to bring its own trailing separator.
                if (status.show_full_path) line = status.source_path + line;
            }
        } else if (status.gcc_style) {
            line = gcc_name + ": " + p + " " + line_no + ": " + text;
        } else {
            line = status.source_name + "(" + line_no + ") " + p + " " + text;
        }
    } else {
        line = p.empty() ? text : p + " " + text;
    }
    // Names and texts from files may hold line breaks, terminal controls or bytes of another
    // code page: shown escaped, they cannot forge a line. The cut keeps a character whole.
    line = displayable_text(line);
    std::size_t n = std::min(line.size(), shortstring_max);
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back until it stands
    // before a first byte. If the limit falls on the second byte of a two-byte character, n drops
    // by one and the character is left out entirely. A line that fits is not touched, since n then
    // equals its size.
    while (n > 0 && n < line.size() && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80)
        --n;
    return line.substr(0, n);
}

std::string format_heap_line(uint64_t in_use, uint64_t obtained) {
    // The shift turns bytes into units of 1024 and rounds down, so 1535 bytes count as 1.
    return thousands_string(static_cast<int64_t>(in_use >> 10)) + "/" +
           thousands_string(static_cast<int64_t>(obtained >> 10)) + " Kb Used";
}

std::string file_name_for_gcc_style(const std::string& name) {
    std::string result = name;
    // Case is kept if either flag is set. Otherwise "Src\Main.pas" becomes "src/main.pas"; only A
    // to Z change, so bytes of multi-byte characters stay intact.
    bool keep_case = source_info.flags.contains(tf_files_case_sensitive) ||
                     source_info.flags.contains(tf_files_case_aware);
    for (char& c : result) {
        if (c == '\\')
            c = '/';
        else if (!keep_case && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string status_int_to_string(int32_t value) {
    return std::to_string(value);
}

bool default_status_hook() {
    if ((status.verbosity & level_status) == 0) return false;
    if (status.compiled_lines != 1 && status.current_line % progress_interval != 0) return false;
    if (status.current_line > 0) std::printf("%d ", status.current_line);
    uint64_t in_use = 0;
    uint64_t obtained = 0;
    host::heap_status(in_use, obtained);
    std::printf("%s\n", format_heap_line(in_use, obtained).c_str());
    return false;
}

bool default_comment_hook(uint32_t level, const std::string& text) {
    const std::string line = format_message_line(level, text);
    // The bug-report file lets hidden messages reach this hook; only visible ones are written.
    bool shown = (level & level_visibility_mask & ~static_cast<uint32_t>(status.verbosity)) == 0;
    if (shown) {
        // Standard error takes precedence over the redirect file, and a redirect without an open
        // file falls back to standard output.
        if (status.use_stderr) {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
        } else if (status.use_redirect && status.redirect_file) {
            std::fprintf(status.redirect_file, "%s\n", line.c_str());
        } else {
            std::fprintf(stdout, "%s\n", line.c_str());
        }
    }
    // Written whether or not the message was shown, with the full level as eight hexadecimal
    // digits before the colon, so hidden messages can be told apart by their bits.
    if (status.use_bug_report && status.bug_report_file)
        std::fprintf(status.bug_report_file, "%08X:%s\n", static_cast<unsigned>(level),
                     line.c_str());
    return false;
}

bool default_internal_error_hook(int32_t nr) {
    // The message goes through the hook table, so a replaced comment hook receives it too; an
    // empty slot means that nothing is reported. The result is true either way.
    if (compiler_hooks.comment_hook)
        compiler_hooks.comment_hook(level_fatal | level_line_info,
                                    "Internal error " + status_int_to_string(nr));
    return true;
}

// Ownership passes to the caller through the base type, so a replacement hook can supply another
// kind of input file.
std::unique_ptr<tinputfile> default_open_input_file_hook(const std::string& file_name) {
    return std::make_unique<tdosinputfile>(file_name);
}

int32_t default_file_time_hook(const std::string& file_name) {
    return host::file_time(file_name);
}

} // namespace kqc
