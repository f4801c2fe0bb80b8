// Tool commands made from command templates: the template is split into words before its
// `$`-variables are replaced, so a file name stays one argument whatever it holds. The result is
// both the argument vector the compiler starts and the line the assemble-and-link script gets,
// where each file name is quoted in the script's dialect and option texts stand as given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kqc {

class TAsmScript;

/// One argument: an option text, a file name, or an option with a file name glued to it
/// ("-dynamic-linker=" + path). The argument is `option` + `file`.
struct tcommand_word {
    std::string option; ///< written into a script as given
    std::string file;   ///< written into a script in the dialect's quotes
};

/// What one `$`-variable of a template stands for: any number of arguments, none included.
struct tcommand_value {
    std::string name; ///< upper case, with the '$'
    std::vector<tcommand_word> words;
};

/// The argument that names `file`; a name that starts with '-' gets "./" in front, so no tool
/// takes it for an option.
tcommand_word file_word(const std::string& file);
/// `name` standing for one file name, as `file_word` gives it.
tcommand_value file_value(std::string_view name, const std::string& file);
/// `name` standing for the blank-separated words of an option text (none for an empty text).
tcommand_value option_value(std::string_view name, const std::string& text);

/// A command ready to run or to be written into a script.
struct tcommand {
    std::string program; ///< the program file
    std::vector<tcommand_word> words;
    /// Read as the program's standard input ("< $SCRIPT" in a template); empty for none.
    std::string input_file;
    /// The file the command makes; a run that leaves none has failed, a failed run's is removed.
    /// Empty when the command makes no file of its own.
    std::string output_file;

    /// The argument vector: the program, then every word.
    std::vector<std::string> argv() const;
    /// The parameters as a script line writes them: options as given, file names through
    /// `script`'s quoting (double quotes where needed without a script), then "< " and the
    /// quoted input file.
    std::string script_options(const TAsmScript* script) const;
};

/// Replaces every variable of `values` in `text`, ignoring case, in one pass from the left, so
/// a replacement that holds a variable's name is not expanded again. A variable that stands for
/// several words is replaced by them joined with blanks.
std::string expand_placeholders(std::string_view text, const std::vector<tcommand_value>& values);

/// The words of `parameters` (a template without its program): split at blanks and tabs, a word
/// that is one variable becomes that variable's words (so an empty option leaves no argument),
/// any other word has its variables replaced in place and becomes one option word, and "<"
/// followed by a word makes that word's file the standard input.
tcommand make_command(const std::string& program, std::string_view parameters,
                      const std::vector<tcommand_value>& values);

/// `name` with its extension changed to the executable extension `ext`; without an extension to
/// give the name stays as it is (a dot in a tool name such as ld.bfd is not an extension).
std::string with_exe_ext(const std::string& name, const std::string& ext);

/// Looks for a tool: in the utilities directory (-FD) when one is set, then where
/// `locate_executable` looks. `found` is the hit, or the name searched for when there is none.
bool search_tool(const std::string& name, std::string& found);

} // namespace kqc
