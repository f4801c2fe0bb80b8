// Writing the logo, help, information and quick-information pages.
#include "infra/optinfo.h"

#include <array>
#include <iostream>
#include <string_view>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/messages.h"
#include "infra/options.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"

namespace kqc {

namespace {

/// Help lines written since the last pause before the pause comes.
constexpr int help_page_lines = 22;

/// Calls `write` with each line of message `nr` (none when the number has no text).
template <typename F> void for_each_message_line(int32_t nr, F write) {
    const char* cursor = get_message_text(nr);
    std::string line;
    while (cursor) {
        copy_text_line(cursor, line);
        write(line);
    }
}

void write_page_line(const std::string& line) {
    emit_comment(level_normal, line);
}

/// Indent and option-column width of a help line's level digit.
struct help_layout {
    std::size_t indent;
    std::size_t width;
};

help_layout layout_of_level(char level) {
    switch (level) {
    case '1': return {2, 7};
    case '2': return {6, 11};
    case '3': return {9, 11};
    default: return {0, 0};
    }
}

/// The option column of a help line's option field.
std::string option_column(const std::string& field, std::size_t width) {
    if (field == "*") return "";
    if (field == " ") return pad_with_blanks(field, width);
    return pad_with_blanks("-" + field, width);
}

/// Waits for the answer to the pause prompt; "q" ends the option reading.
void help_pause(std::istream& answers) {
    emit_message(msgid::option_pressenter);
    std::string answer;
    // At the end of the input there is nobody to answer: the pages go on.
    if (std::getline(answers, answer) && upper_string(answer) == "Q") option_stop();
}

/// Writes one information-page line once per item that is not empty, its placeholder replaced
/// by the item.
template <typename Items>
void write_line_per_item(const std::string& line, const char* placeholder, const Items& items) {
    for (const auto& item : items) {
        if (item.empty()) continue;
        std::string text = line;
        replace_ignore_case(text, placeholder, std::string(item));
        write_page_line(text);
    }
}

bool contains_ignore_case(const std::string& line, const char* what) {
    return upper_string(line).find(what) != std::string::npos;
}

void write_info_line(const std::string& line) {
    if (contains_ignore_case(line, "$OSTARGETS")) {
        for (const auto& target : target_registry)
            if (target) {
                std::string name = target->name;
                if (target->flags.contains(tf_under_development)) name += " (under development)";
                write_line_per_item(line, "$OSTARGETS", std::array{name});
            }
    } else if (contains_ignore_case(line, "$INSTRUCTIONSETS")) {
        write_line_per_item(line, "$INSTRUCTIONSETS", cputype_names);
    } else if (contains_ignore_case(line, "$FPUINSTRUCTIONSETS")) {
        write_line_per_item(line, "$FPUINSTRUCTIONSETS", fputype_names);
    } else if (contains_ignore_case(line, "$OPTIMIZATIONS")) {
        write_line_per_item(line, "$OPTIMIZATIONS",
                            std::array{optimizer_switch_names[cs_opt_regvar],
                                       optimizer_switch_names[cs_opt_stackframe],
                                       optimizer_switch_names[cs_opt_loopunroll],
                                       optimizer_switch_names[cs_opt_tailrecursion]});
    } else {
        write_page_line(line);
    }
}

} // namespace

std::string pad_with_blanks(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

void append_quick_info(std::string& line, const std::string& item) {
    if (!line.empty()) line += ' ';
    line += item;
}

bool help_line_shown(const std::string& line) {
    return line.size() >= 2 && (line[0] == '*' || line[0] == 'A') &&
           (line[1] == '*' || line[1] == 'g');
}

void write_help_pages(std::istream* answers) {
    // The logo's lines and the usage line count towards the first page.
    int lines = 4;
    emit_message1(msgid::option_o_optionsinputfileoptions, normalize_file_name(host::param_str(0)));
    std::size_t previous_indent = 0;
    for_each_message_line(msgid::option_helptext, [&](const std::string& line) {
        if (!help_line_shown(line)) return;
        help_layout layout = layout_of_level(line.size() > 2 ? line[2] : '0');
        std::size_t underscore = line.find('_');
        std::string field, description;
        if (underscore == std::string::npos) {
            field = line.size() > 3 ? line.substr(3) : "";
        } else {
            field = underscore > 3 ? line.substr(3, underscore - 3) : "";
            description = line.substr(underscore + 1);
        }
        field = cut_string(field, 32);
        if (layout.indent == 0 && previous_indent != 0) {
            write_page_line("");
            ++lines;
        }
        if (lines > help_page_lines) {
            if (answers) help_pause(*answers);
            lines = 0;
        }
        write_page_line(std::string(layout.indent, ' ') + option_column(field, layout.width) +
                        description);
        previous_indent = layout.indent;
        ++lines;
    });
    option_stop();
}

bool quick_info_line(const std::string& letters, std::string& line) {
    line.clear();
    for (std::size_t i = 0; i < letters.size(); ++i) {
        char second = i + 1 < letters.size() ? letters[i + 1] : '\0';
        switch (letters[i]) {
        case 'D': append_quick_info(line, compiler_build_date); break;
        case 'V': append_quick_info(line, version_string()); break;
        case 'W': append_quick_info(line, full_version_string()); break;
        case '_': break;
        case 'S':
        case 'T': {
            const tsysteminfo& system = letters[i] == 'S' ? source_info : target_info;
            if (second == 'O')
                append_quick_info(line, lower_string(system.short_name));
            else if (second == 'P')
                append_quick_info(line, std::string(systemcpu_names[system.cpu]));
            else
                return false;
            ++i;
            break;
        }
        default: return false;
        }
    }
    return true;
}

void TOption::show_logo() {
    if (logo_written) return;
    for_each_message_line(msgid::option_logo, write_page_line);
    logo_written = true;
}

void TOption::show_help_pages() {
    show_logo();
    // Only someone at a terminal can answer the pause; from a file or a pipe the pages run on.
    write_help_pages(no_pause || !host::stdin_is_terminal() ? nullptr : &std::cin);
}

void TOption::show_info_page() {
    for_each_message_line(msgid::option_infopage, write_info_line);
    option_stop();
}

void TOption::show_quick_info() {
    std::string line;
    if (!quick_info_line(quick_info, line)) report_bad_option("-i" + quick_info);
    if (line.empty()) return;
    std::cout << line << '\n';
    option_stop();
}

} // namespace kqc
