// Expanding command templates into argument vectors and script lines, and finding the tools.
#include "targets/toolcommand.h"

#include <algorithm>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "targets/script.h"

namespace kqc {

namespace {

// Space and tab are the only separators: a newline or a quote character in a template stays part
// of its word.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Tests whether `upper_name` stands at `pos`; `text` may go on after it. Only the letters of
// `text` are folded, so a name holding a lower-case letter never matches. `pos` must not exceed
// `text.size()`, or the unsigned subtraction wraps.
bool same_ignoring_case(std::string_view text, size_t pos, std::string_view upper_name) {
    if (text.size() - pos < upper_name.size()) return false;
    for (size_t i = 0; i < upper_name.size(); ++i) {
        char c = text[pos + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper_name[i]) return false;
    }
    return true;
}

std::string joined(const std::vector<tcommand_word>& words) {
    std::string out;
    for (const tcommand_word& w : words) {
        if (!out.empty()) out += ' ';
        out += w.option + w.file;
    }
    return out;
}

/// The words of `text` between blanks and tabs.
std::vector<std::string_view> split_words(std::string_view text) {
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_blank(text[pos]))
            ++pos;
        size_t end = pos;
        while (end < text.size() && !is_blank(text[end]))
            ++end;
        // Trailing blanks leave `end` equal to `pos`, and no empty word is added.
        if (end > pos) words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

/// The value `word` is exactly (ignoring case); null when it is none or more than one.
const tcommand_value* whole_variable(std::string_view word,
                                     const std::vector<tcommand_value>& values) {
    // Equal lengths turn the prefix test into a test of the whole word.
    for (const tcommand_value& v : values)
        if (word.size() == v.name.size() && same_ignoring_case(word, 0, v.name)) return &v;
    return nullptr;
}

/// The arguments one template word stands for.
std::vector<tcommand_word> expand_word(std::string_view word,
                                       const std::vector<tcommand_value>& values) {
    // A word that is just a variable keeps its arguments apart, file names still marked for
    // quoting. Inside a longer word they merge into one option text: with $X standing for a and b,
    // "$X" gives two arguments, "-T$X" the single argument "-Ta b".
    if (const tcommand_value* v = whole_variable(word, values)) return v->words;
    std::string text = expand_placeholders(word, values);
    if (text.empty()) return {};
    return {tcommand_word{std::move(text), {}}};
}

} // namespace

tcommand_word file_word(const std::string& file) {
    // A tool would read a name that starts with '-' as an option; in the current directory it
    // is the same file.
    if (!file.empty() && file[0] == '-') return {{}, "./" + file};
    return {{}, file};
}

tcommand_value file_value(std::string_view name, const std::string& file) {
    return {std::string(name), {file_word(file)}};
}

// Quotes in `text` do not group: each run of non-blanks becomes an argument of its own.
tcommand_value option_value(std::string_view name, const std::string& text) {
    tcommand_value v{std::string(name), {}};
    for (std::string_view w : split_words(text))
        v.words.push_back(tcommand_word{std::string(w), {}});
    return v;
}

// `input_file` is not among the arguments, so whoever starts the program must redirect its
// standard input separately.
std::vector<std::string> tcommand::argv() const {
    std::vector<std::string> args{program};
    for (const tcommand_word& w : words)
        args.push_back(w.option + w.file);
    return args;
}

std::string tcommand::script_options(const TAsmScript* script) const {
    auto quoted = [script](const std::string& name) {
        return script ? script->quote_file_name(name) : quote_if_needed_ansi(name);
    };
    std::string line;
    for (const tcommand_word& w : words) {
        if (!line.empty()) line += ' ';
        line += w.option + quoted(w.file);
    }
    if (!input_file.empty()) line += (line.empty() ? "< " : " < ") + quoted(input_file);
    return line;
}

// The first match in the order of `values` wins, so a name that begins another must come after it:
// with $AB listed before $ABC, "$ABC" becomes the value of $AB followed by "C". A '$' that starts
// no known name is copied as it is.
std::string expand_placeholders(std::string_view text, const std::vector<tcommand_value>& values) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto hit = text[i] != '$' ? values.end()
                                        : std::find_if(values.begin(), values.end(),
                                                       [&](const tcommand_value& v) {
                                                           return same_ignoring_case(text, i, v.name);
                                                       });
        if (hit == values.end()) {
            out += text[i++];
        } else {
            out += joined(hit->words);
            // Names must not be empty: an empty one matches at any '$' and `i` would never
            // advance.
            i += hit->name.size();
        }
    }
    return out;
}

tcommand make_command(const std::string& program, std::string_view parameters,
                      const std::vector<tcommand_value>& values) {
    tcommand cmd;
    cmd.program = program;
    const std::vector<std::string_view> words = split_words(parameters);
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "<" && i + 1 < words.size()) {
            // Given to the program as its input: no shell ever reads the redirection.
            for (const tcommand_word& w : expand_word(words[++i], values))
                cmd.input_file += w.option + w.file;
            continue;
        }
        // Moving is harmless to `values`, since `expand_word` returns copies.
        for (tcommand_word& w : expand_word(words[i], values))
            cmd.words.push_back(std::move(w));
    }
    return cmd;
}

std::string with_exe_ext(const std::string& name, const std::string& ext) {
    return ext.empty() ? name : change_file_ext(name, ext);
}

// A hit in the utilities directory wins; `locate_executable` is asked when that directory is unset
// or lacks the tool.
bool search_tool(const std::string& name, std::string& found) {
    found = name;
    // The file system is asked afresh: a tool installed during the run must be seen.
    if (!utilities_dir.empty() && find_file_in_path_string(name, utilities_dir, false, found))
        return true;
    return locate_executable(name, false, found);
}

} // namespace kqc
