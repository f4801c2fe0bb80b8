// Option processing: where options come from (process parameters, command strings, option
// files, environment variables, the configuration file with its '#' directives), the order of
// the two passes, and the settings derived once every option is read.
#include "infra/optfiles.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/options.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/symtable.h"

namespace kqc {

std::string config_file_name;
std::string alt_config_file_name;
bool config_file_found = false;
bool no_config_file = false;
std::string source_file_option;
std::string zvk_dir;

namespace {

// Messages in the option_f_ group are treated as the end of processing. They throw ECompilerAbort,
// so the checks on nesting depth, file count and unreadable files need no return after them.
constexpr int32_t msg_path_does_not_exist = msgid::general_e_pathdoesnotexist;
constexpr int32_t msg_no_source_file = msgid::option_f_nosourcefilenamein;
constexpr int32_t msg_no_option_inside = msgid::option_n_nooptioninsideconfig;
constexpr int32_t msg_illegal_parameter = msgid::option_e_illegalparameter;
constexpr int32_t msg_too_many_config_files = msgid::option_f_toomanyconfigfiles;
constexpr int32_t msg_unable_to_open_file = msgid::option_f_unabletoopenfile;
constexpr int32_t msg_reading_further_options = msgid::option_d_readingfurtheroptions;
constexpr int32_t msg_too_many_ifdefs = msgid::option_f_toomanyifndefs;
constexpr int32_t msg_too_many_endifs = msgid::option_f_toomanyendifs;
constexpr int32_t msg_open_conditional = msgid::option_f_openconditionalatthe;
constexpr int32_t msg_switching_assembler = msgid::option_n_switchingassembler;
constexpr int32_t msg_assembler_not_compatible = msgid::option_w_assembleroutputselected;
constexpr int32_t msg_assembler_forced = msgid::option_w_assembleruseforced;
constexpr int32_t msg_reading_options_file = msgid::option_t_readingoptionsfrom;
constexpr int32_t msg_reading_options_env = msgid::option_t_readingoptionsfromenvironment;
constexpr int32_t msg_start_config_file = msgid::option_h_startofreadingconfig;
constexpr int32_t msg_end_config_file = msgid::option_h_endofreadingconfig;
constexpr int32_t msg_interpreting_file_option = msgid::option_d_interpretingfileoption;
constexpr int32_t msg_config_is_directory = msgid::option_f_configfileisadirectory;

/// Bytes an option or configuration file may hold.
constexpr std::size_t max_option_file_size = 1 << 20;

/// Nesting limits of configuration files and of their conditionals.
constexpr int32_t max_config_files = 16;
// Also sizes the skip array in config_conditionals, which holds one more entry for the lines
// outside any conditional.
constexpr int32_t max_conditionals = 16;

// Stripped only from the two ends of a text. Separators inside a line stay, so an option value may
// contain blanks or commas.
constexpr std::string_view config_separators = " \t,";

/// Conditional symbols that every run defines before the configuration file is read.
constexpr std::string_view predefined_symbols[] = {
    "ZVK",
    "VER2",
    "VER2_1",
    "VER2_1_1",
    "ZVK_DARWIN_PASCALMAIN",
    "ZVK_DARWIN_JMP_MAIN",
    "COMPPROCINLINEFIXED",
    "PARAOUTFILE",
    "RESSTRSECTIONS",
    "ZVK_HASFIXED64BITVARIANT",
    "ZVK_HASINTERNALOLEVARIANT2VARIANTCAST",
    "ZVK_HAS_VARSETS",
    "ZVK_HAS_VALGRINDBOOL",
    "STR_CONCAT_PROCS",
    "ZVK_HAS_FEATURE_SUPPORT",
    "CPUARM",
    "FPUFPA",
    "CPU32",
    "ZVK_HAS_TYPE_DOUBLE",
    "ZVK_HAS_TYPE_SINGLE",
    "ZVK_INCLUDE_SOFTWARE_INT64_TO_DOUBLE",
    "ZVK_CURRENCY_IS_INT64",
    "ZVK_COMP_IS_INT64",
    "ZVK_REQUIRES_PROPER_ALIGNMENT",
};

// A table entry alone is not enough, because an entry can exist with its defined flag off. Both
// are tested, so such a symbol counts as not defined.
bool macro_defined(const std::string& name) {
    const tmacro* m = lookup_macro(name);
    return m != nullptr && m->defined;
}

// Digits and '-' are accepted in any position, including the first. Any other character ends the
// name, so "A.B" yields "A".
bool is_identifier_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

/// The next line of a text file without its line end, cut to 255 characters; false at the end.
bool read_config_line(std::istream& in, std::string& line) {
    // A last line without a line end is still returned. False comes only when nothing more could
    // be read.
    if (!std::getline(in, line)) return false;
    // Files written on hosts with CR LF line ends read the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The cut comes after the CR is removed, so the CR does not use up one of the 255 characters.
    line = cut_string(line);
    return true;
}

/// The words of an environment value: blanks, tabs and CRs separate; a word that starts with a
/// quote runs to the matching quote, without the quotes.
std::vector<std::string> split_environment_words(const std::string& value) {
    // For example, the value -O2 "a b"c gives the three words -O2, a b and c: the closing quote
    // ends a word even with no blank after it.
    std::vector<std::string> words;
    std::size_t i = 0;
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (i < value.size()) {
        while (i < value.size() && separator(value[i]))
            ++i;
        if (i >= value.size()) break;
        std::size_t end;
        if (value[i] == '"' || value[i] == '\'') {
            const char quote = value[i++];
            end = value.find(quote, i);
            // Without a matching quote the word takes the rest of the value, blanks included.
            if (end == std::string::npos) end = value.size();
            words.push_back(value.substr(i, end - i));
            // Steps over the closing quote. After an unclosed quote this lands one past the end of
            // the value, which the loop condition accepts as finished.
            i = end + 1;
        } else {
            end = i;
            while (end < value.size() && !separator(value[end]))
                ++end;
            words.push_back(value.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

/// The state of the conditionals of one configuration file: skip[level] tells whether the lines
/// at that level are passed over.
struct config_conditionals {
    // Index 0 stands for the lines outside any conditional and is set by SECTION. Indexes 1 to 16
    // belong to open IFDEF and IFNDEF blocks.
    std::array<bool, max_conditionals + 1> skip{};
    int32_t level = 0;

    bool skipping() const { return skip[level]; }
    bool outer_skipping() const { return level > 0 && skip[level - 1]; }

    // A block inside a skipped block is skipped whatever its own condition says, because the outer
    // state is carried into the new level.
    void open(bool condition) {
        // The message has to end the run here, since one more level would index past the end of
        // skip.
        if (level == max_conditionals) emit_message(msg_too_many_ifdefs);
        ++level;
        skip[level] = skip[level - 1] || !condition;
    }
    // ELSE turns the block's state round, but only when the enclosing level is active. With X
    // undefined, IFDEF X sets skip to true and ELSE sets it to false; inside a skipped block it
    // stays true.
    void flip() { skip[level] = outer_skipping() || !skip[level]; }
    void close() {
        skip[level] = false;
        // Depends on the fatal message leaving the function, because level must not fall below 0,
        // where skip would be indexed out of range.
        if (level == 0) emit_message(msg_too_many_endifs);
        --level;
    }
};

/// Runs one '#' directive line (the text after the '#').
void run_config_directive(TOption& opt, std::string text, config_conditionals& cond) {
    // Takes the directive name off the front of text, so for "IFDEF CPUARM" the text left is "
    // CPUARM". The raw argument and the name are both derived from that remainder, which makes
    // this order necessary.
    const std::string directive = config_read_identifier(text);
    // WRITE and INCLUDE take the text after the directive name less its first character.
    const std::string raw_argument = text.empty() ? std::string() : text.substr(1);
    // Works on a trimmed copy and leaves text as it is. The name read from it is upper-cased, so
    // symbols in directives match without regard to case.
    std::string argument_text = config_trim_separators(text);
    const std::string name = config_read_identifier(argument_text);
    // SECTION and the conditional directives are tested before the skipping check. They have to
    // run in skipped parts too, or an ENDIF there would go uncounted and a later SECTION could not
    // switch reading on again.
    if (directive == "SECTION") {
        // A section lasts until the next SECTION, because it sets the state of level 0. Its lines
        // are read when the symbol is defined or the name is COMMON. Inside an open conditional
        // the directive has no effect.
        if (cond.level == 0) cond.skip[0] = !macro_defined(name) && name != "COMMON";
    } else if (directive == "IFDEF") {
        cond.open(macro_defined(name));
    } else if (directive == "IFNDEF") {
        cond.open(!macro_defined(name));
    } else if (directive == "ELSE") {
        cond.flip();
    } else if (directive == "ENDIF") {
        // From here on, directives have effects outside the conditional state, so they run only in
        // active parts. A directive name that matches none of the branches is ignored without a
        // message.
        cond.close();
    } else if (cond.skipping()) {
        return;
    } else if (directive == "DEFINE") {
        if (!name.empty()) define_builtin_macro(name);
    } else if (directive == "UNDEF") {
        if (!name.empty()) undefine_builtin_macro(name);
    } else if (directive == "WRITE") {
        std::fprintf(stdout, "%s\n", raw_argument.c_str());
    } else if (directive == "INCLUDE") {
        // The included file is read completely before the next line of this one. It gets its own
        // conditional state, so it cannot close a block opened here, but the symbols it defines
        // stay defined afterwards.
        opt.read_config_file(raw_argument);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Small helpers of the file format

std::string config_read_identifier(std::string& s) {
    // Stops at the first character that cannot be part of a name. When s starts with such a
    // character, the result is empty and s is unchanged.
    std::size_t n = 0;
    while (n < s.size() && is_identifier_char(s[n]))
        ++n;
    std::string name = upper_string(s.substr(0, n));
    s.erase(0, n);
    return name;
}

std::string config_trim_separators(const std::string& s) {
    // A text made up of separators alone gives an empty string, which read_config_file then passes
    // over like a blank line.
    const std::size_t first = s.find_first_not_of(config_separators);
    if (first == std::string::npos) return {};
    const std::size_t last = s.find_last_not_of(config_separators);
    return s.substr(first, last - first + 1);
}

// ---------------------------------------------------------------------------------------------
// Where options come from

bool TOption::read_indirect_parameter(const std::string& word) {
    // The result tells the caller whether the word is used up. False means it is an ordinary word,
    // which the caller must pass to handle_option.
    if (word.empty() || (word[0] != '!' && word[0] != '@')) return false;
    // Option files and environment options belong to the second pass only.
    if (first_pass) return true;
    // The name is the word without its marker: "@my.cfg" reads the file my.cfg, and "!OPTS" reads
    // the environment variable OPTS.
    const std::string name = cut_string(word.substr(1));
    if (word[0] == '!') {
        emit_message1(msg_reading_further_options, "(env) " + name);
        read_environment_options(name);
    } else {
        emit_message1(msg_reading_further_options, name);
        read_config_file(name);
    }
    return true;
}

void TOption::read_program_parameters() {
    // Parameter 0 is the program itself, so the options start at 1.
    for (int i = 1; i <= host::param_count(); ++i) {
        const std::string p = host::param_str(i);
        if (!read_indirect_parameter(p)) handle_option(p, true);
    }
}

// Does for a command string what read_program_parameters does for the process parameters. Only
// blanks separate words here; a tab is an ordinary character, unlike in environment values.
void TOption::read_option_string(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        if (i >= s.size()) break;
        std::size_t end = s.find(' ', i);
        if (end == std::string::npos) end = s.size();
        std::string word = s.substr(i, end - i);
        // Only a quote at the start of a word has this meaning. The text "-Fua b" x gives the
        // words -Fua b and x, while a quote in the middle of a word stays part of it.
        if (word[0] == '"') {
            // A quoted word runs to the closing quote, blanks included; without one only the
            // opening quote goes.
            const std::size_t close = s.find('"', i + 1);
            if (close != std::string::npos) {
                word = s.substr(i + 1, close - i - 1);
                end = close + 1;
            } else {
                word.erase(0, 1);
            }
        }
        // Moves on before the word is handled. For a closed quoted word, end was moved past the
        // closing quote, so the blanks inside it are not split again.
        i = end;
        if (!read_indirect_parameter(word)) handle_option(word, true);
    }
}

void TOption::read_environment_options(const std::string& name) {
    emit_message1(msg_reading_options_env, name);
    const std::optional<std::string> value = get_environment_value(name);
    // A variable that is not set is reported and otherwise ignored; the run goes on without its
    // options.
    if (!value) {
        emit_message1(msg_no_option_inside, "(env) " + name);
        return;
    }
    // The words go straight to handle_option and not through read_indirect_parameter, so this loop
    // does not itself expand a word that starts with '!' or '@'.
    for (const std::string& word : split_environment_words(*value))
        handle_option(word, true);
}

void TOption::read_config_file(const std::string& file_name) {
    // Counts the files being read at the same time, not the files read in total. A file that
    // includes itself is therefore stopped when the 17th level is entered.
    ++config_level;
    if (config_level > max_config_files) emit_message(msg_too_many_config_files);
    if (path_is_directory(file_name, false)) emit_message1(msg_config_is_directory, file_name);
    emit_message1(msg_reading_options_file, file_name);
    // The name is only ever opened as a file; nothing in it is interpreted. A file beyond the
    // bound (a device that never ends) is as unreadable as a missing one.
    std::string content;
    if (read_file_bounded(host_file_name(file_name), max_option_file_size, content) !=
        bounded_read_ok)
        emit_message1(msg_unable_to_open_file, file_name);
    std::istringstream in(content);
    emit_message1(msg_start_config_file, file_name);

    // Local to this call, so each file starts with reading switched on and has to close its own
    // conditionals.
    config_conditionals cond;
    bool option_seen = false;
    std::string line;
    while (read_config_line(in, line)) {
        // Trimming before the first character is tested lets directives, options and ';' comments
        // be indented.
        line = config_trim_separators(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '#') {
            emit_message1(msg_interpreting_file_option, line);
            run_config_directive(*this, line.substr(1), cond);
        } else if (line[0] == '-' || line[0] == '@') {
            // Set before the skipping test, so a file whose options are all in skipped parts is
            // not reported as having no option inside.
            option_seen = true;
            if (!cond.skipping()) handle_option(line, false);
        } else {
            emit_message1(msg_illegal_parameter, line);
        }
    }
    // Checked once the text is used up: every IFDEF and IFNDEF must have met its ENDIF in the same
    // file.
    if (cond.level > 0) emit_message(msg_open_conditional);
    if (option_seen)
        emit_message1(msg_end_config_file, file_name);
    else
        emit_message1(msg_no_option_inside, file_name);
    --config_level;
}

// ---------------------------------------------------------------------------------------------
// The configuration file

bool config_file_exists(const std::string& path) {
    emit_comment(level_tried, "Configfile search: " + path);
    return host::file_exists(host_file_name(path));
}

// The name is tried as given first, without a search trace; the two later places are traced
// through config_file_exists. The first hit wins, so $KQC_CONFIG_PATH comes before the program's
// directory.
bool find_config_file(const std::string& name, std::string& found) {
    found = name;
    if (host::file_exists(host_file_name(name))) return true;
    const std::optional<std::string> config_path = get_environment_value("KQC_CONFIG_PATH");
    const std::string candidates[] = {normalize_path(config_path.value_or(""), false) + name,
                                      exe_path + name};
    for (const std::string& candidate : candidates) {
        if (config_file_exists(candidate)) {
            found = candidate;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Shared steps

void set_default_link_static() {
    // The symbols and the switches describe the same choice and are changed together, so that
    // exactly one link kind remains after an earlier setting.
    undefine_builtin_macro("ZVK_LINK_SMART");
    undefine_builtin_macro("ZVK_LINK_DYNAMIC");
    define_builtin_macro("ZVK_LINK_STATIC");
    tglobalswitches& g = initial_settings.global_switches;
    g.include(cs_link_static);
    g -= tglobalswitches{cs_link_smart, cs_link_shared};
}

void option_stop() {
    // The interpreter may be running the option that stops; process_all_options frees it once
    // the stop has left its methods.
    throw ECompilerAbortSilent();
}

// ---------------------------------------------------------------------------------------------
// process_all_options

namespace {

/// The options of the run: a command string, or the process parameters when `command` is none.
void read_options_of_run(TOption& opt, const std::string* command) {
    // Called once for each pass, so both passes see the same words in the same order.
    if (command)
        opt.read_option_string(*command);
    else
        opt.read_program_parameters();
}

// Runs between the two passes. The configuration file can therefore test these symbols with IFDEF,
// and target_info already reflects what the first pass selected.
void define_predefined_symbols() {
    define_builtin_macro(target_info.short_name);
    for (std::string_view s : predefined_symbols)
        define_builtin_macro(std::string(s));
    if (source_info.system != target_info.system) define_builtin_macro("ZVK_CROSSCOMPILING");
    if (source_info.cpu != target_info.cpu) define_builtin_macro("ZVK_CPUCROSSCOMPILING");
    if (target_info.flags.contains(tf_winlikewidestring))
        define_builtin_macro("ZVK_WINLIKEWIDESTRING");
}

void read_configuration_file(TOption& opt) {
    // Both conditions are known before the search starts: the first pass may have set
    // no_config_file, and empty brackets in front of a command string leave the name empty.
    if (!no_config_file && !config_file_name.empty()) {
        std::string found;
        config_file_found = find_config_file(config_file_name, found);
        if (!config_file_found && !alt_config_file_name.empty())
            config_file_found = find_config_file(alt_config_file_name, found);
        // Keeps the path of the hit, so the file that is read is the one that was found.
        if (config_file_found) config_file_name = found;
    }
    // Drops a source name left by the first pass, so that the one used later comes from the
    // configuration file or the second pass.
    source_file_option.clear();
    if (config_file_found) opt.read_config_file(config_file_name);
}

// Runs after the second pass, when the CPU type is final. The configuration file has been read by
// then, so its conditionals do not see the symbols defined here.
void define_target_symbols() {
    if (target_info.endian == endian_little) {
        define_builtin_macro("ENDIAN_LITTLE");
        define_builtin_macro("ZVK_LITTLE_ENDIAN");
    } else {
        define_builtin_macro("ENDIAN_BIG");
        define_builtin_macro("ZVK_BIG_ENDIAN");
    }
    if (target_info.abi == abi_powerpc_sysv) define_builtin_macro("ZVK_ABI_SYSV");
    if (target_info.abi == abi_powerpc_aix) define_builtin_macro("ZVK_ABI_AIX");
    define_builtin_macro("CPU" + std::string(cputype_names[initial_settings.cpu_type]));
}

bool source_exists(const std::string& name) {
    return file_exists_traced(name, false);
}

/// Splits the main source file into `input_file_path` and `input_file_name`, giving a name
/// without extension the first of .pp, .pas (and .p where the dialect or target knows it) that
/// exists.
void settle_main_source_file() {
    if (source_file_option.empty()) emit_message(msg_no_source_file);
    const std::string name = normalize_file_name(source_file_option);
    input_file_path = extract_file_path(name);
    input_file_name = extract_file_name(name);
    // A name that has an extension is taken as it stands, without a check that the file exists. A
    // name without one also stays unchanged when none of the candidates below is found.
    if (!extract_file_ext(input_file_name).empty()) return;
    const std::string base = input_file_path + input_file_name;
    if (source_exists(base + ".pp")) {
        input_file_name += ".pp";
    } else if (source_exists(base + ".pas")) {
        input_file_name += ".pas";
    } else if ((initial_settings.mode_switches.contains(m_mac) ||
                target_info.flags.contains(tf_p_ext_support)) &&
               source_exists(base + ".p")) {
        input_file_name += ".p";
    }
}

// The order of the steps matters: the unit path is completed first, because the object and library
// paths take over its entries at the end.
void build_search_paths(const TOption& opt) {
    unit_search_path->add_list(*opt.unit_paths, true);
    object_search_path->add_list(*opt.object_paths, true);
    include_search_path->add_list(*opt.include_paths, true);
    library_search_path->add_list(*opt.library_paths, true);
    if (!input_file_path.empty()) unit_search_path->add_path(input_file_path, true);
    // The target's unit variable counts as a default setting, so no_config_file turns it off along
    // with the standard unit directories below.
    if (!no_config_file && !target_info.unit_env.empty()) {
        const std::optional<std::string> units = get_environment_value(target_info.unit_env);
        if (units) unit_search_path->add_path(*units, false);
    }

    const std::string up = std::string("..") + source_info.dir_sep;
    const std::optional<std::string> zvk_dir_env = get_environment_value("ZVKDIR");
    zvk_dir = normalize_path(zvk_dir_env.value_or(""), false);
    if (zvk_dir.empty()) {
        // With the program in /opt/zvk/bin/ this tries /opt/zvk/bin/../ first. If that holds
        // neither units nor rtl, the directory one level higher is taken without a further check.
        zvk_dir = exe_path + up;
        if (!path_is_directory(zvk_dir + "units", false) &&
            !path_is_directory(zvk_dir + "rtl", false))
            zvk_dir = exe_path + up + up;
    }
    if (!no_config_file) {
        const std::string t =
            source_info.flags.contains(tf_use_8_3) ? target_os_name : target_full_name;
        const char sep = source_info.dir_sep;
        // An rtl directory takes precedence and gives rtl/<target>; otherwise the path is
        // units/<target>/rtl. <target> is the short OS name on hosts limited to 8.3 file names,
        // else the full target name.
        if (path_is_directory(zvk_dir + "rtl", false))
            unit_search_path->add_path(zvk_dir + "rtl" + sep + t, false);
        else
            unit_search_path->add_path(zvk_dir + "units" + sep + t + sep + "rtl", false);
    }
    if (exe_path != get_current_dir() &&
        !initial_settings.global_switches.contains(cs_link_on_target))
        unit_search_path->add_path(exe_path, false);
    // Must stay after the last addition to unit_search_path; directories added to it later would
    // be missing from these two lists.
    object_search_path->add_list(*unit_search_path, false);
    library_search_path->add_list(*unit_search_path, false);
}

void settle_assembler_and_linker() {
    if (debug_format_choice != dbg_none) select_debug_format(debug_format_choice);
    // When the chosen assembler cannot be used, the target's own one is selected instead, with a
    // warning that names both. The registry entry may be empty, hence the test before its text is
    // read.
    if (assembler_override != as_none && !select_assembler(assembler_override)) {
        const tasminfo* chosen = assembler_registry[assembler_override].get();
        emit_message2(msg_assembler_not_compatible, chosen ? chosen->id_text : std::string(),
                      target_info.name);
        select_assembler(target_info.assembler);
        emit_message1(msg_assembler_forced, target_asm.id_text);
    }
    tglobalswitches& g = initial_settings.global_switches;
    // Tested after the override, because target_asm must be the assembler really in use. One that
    // writes binary output leaves no assembler file to keep, so the target's default replaces it.
    if (g.contains(cs_asm_leave) && target_asm.flags.contains(af_outputbinary)) {
        emit_message(msg_switching_assembler);
        select_assembler(target_info.assembler);
    }
    // The external linker is forced when the target has no internal one, and also when linking is
    // switched off.
    if (!g.contains(cs_link_extern) &&
        (target_info.internal_linker_class == nullptr || g.contains(cs_link_nolink)))
        g.include(cs_link_extern);
    // Stripping would remove the information that debugging or profiling needs, so it is switched
    // off for both.
    const tmoduleswitches& m = initial_settings.module_switches;
    if (m.contains(cs_debuginfo) || m.contains(cs_profile)) g.exclude(cs_link_strip);
}

void settle_floating_point() {
    switch (target_info.system) {
    case system_m68k_Amiga:
    case system_m68k_linux:
    case system_arm_wince:
    case system_arm_gba:
    case system_arm_nds: initial_settings.module_switches.include(cs_fp_emulation); break;
    default: break;
    }
    const tfputype fpu = initial_settings.fpu_type;
    // Read after the switch above, so the systems listed there count as emulated. They do not get
    // the swapped-double symbol even when an FPA unit is selected.
    const bool emulated = initial_settings.module_switches.contains(cs_fp_emulation);
    if ((fpu == fpu_fpa || fpu == fpu_fpa10 || fpu == fpu_fpa11) && !emulated)
        define_builtin_macro("ZVK_DOUBLE_HILO_SWAPPED");
    if (emulated)
        define_builtin_macro(soft_float_symbol);
    else
        undefine_builtin_macro(soft_float_symbol);
}

void settle_alignment(const TOption& opt) {
    talignmentinfo& a = initial_settings.alignment;
    // The target's alignment forms the base, optimizing for size then sets three values to 1, and
    // the alignment options are merged last so that they act on that result.
    merge_alignment(a, target_info.alignment);
    if (initial_settings.optimizer_switches.contains(cs_opt_size)) {
        a.proc_align = 1;
        a.jump_align = 1;
        a.loop_align = 1;
    }
    merge_alignment(a, opt.option_alignment);
}

void run_option_processing(TOption& opt, const std::string& command_text) {
    pending_message_file = get_environment_value("KQC_ERROR_FILE").value_or("");

    // A command string may name its configuration file in brackets in front.
    std::string command = command_text;
    // For "[my.cfg]-O2 x.pas" the bracket closes at index 7, so the name is "my.cfg" and the
    // command left is "-O2 x.pas". A file named this way has no alternative name to fall back on.
    const std::size_t close = command.find(']');
    if (!command.empty() && command[0] == '[' && close != std::string::npos) {
        config_file_name = cut_string(command.substr(1, close - 1));
        command.erase(0, close + 1);
    } else {
        config_file_name = "zvk.cfg";
        alt_config_file_name = "kqc386.cfg";
    }
    // Decided by the text as it was passed in. A string holding nothing but a bracketed name is
    // still a command string, so the process parameters are not read in its place.
    const std::string* command_string = command_text.empty() ? nullptr : &command;

    // The first pass settles what has to be known before the configuration file is read. The
    // second handles the same words again after the file, so the command line has the last word.
    opt.first_pass = true;
    read_options_of_run(opt, command_string);
    if (!opt.quick_info.empty()) opt.show_quick_info();
    opt.first_pass = false;

    if (target_info.system == system_arm_wince || target_info.system == system_i386_wince)
        app_type = app_gui;
    define_predefined_symbols();
    read_configuration_file(opt);

    // Help is the answer to an empty command line. It ends the run, so the steps below can count
    // on options having been given.
    if (!command_string && host::param_count() == 0) opt.show_help_pages();
    read_options_of_run(opt, command_string);
    if (!opt.quick_info.empty()) opt.show_quick_info();
    // Option errors are collected over both passes and stop the run here, before the logo is
    // written and a source file is demanded.
    if (error_count() > 0) option_stop();
    if (opt.logo_wanted) opt.show_logo();

    opt.define_target_macros(true);
    define_target_symbols();
    settle_main_source_file();
    if (!exe_output_path.empty() && !path_is_directory(exe_output_path, false)) {
        emit_message1(msg_path_does_not_exist, exe_output_path);
        // The message before this only reports the error, so the stop has to be explicit.
        option_stop();
    }
    build_search_paths(opt);
    settle_assembler_and_linker();
    settle_floating_point();
    // Changes target_info itself, so later code that tests the flag sees smart-linked sections as
    // unsupported on these two targets.
    if (import_section_flag &&
        (target_info.system == system_i386_Win32 || target_info.system == system_x86_64_win64))
        target_info.flags.exclude(tf_smartlink_sections);
    if (!link_type_chosen) set_default_link_static();
    settle_alignment(opt);

    set_builtin_macro("ZVK_VERSION", "2");
    set_builtin_macro("ZVK_RELEASE", "1");
    set_builtin_macro("ZVK_PATCH", "1");
    // Walks the features by number, so feature_names must list its names in the order of the
    // tfeature values.
    for (unsigned f = 0; f < tfeature_count; ++f)
        if (enabled_features.contains(static_cast<tfeature>(f)))
            define_builtin_macro("ZVK_HAS_FEATURE_" + std::string(feature_names[f]));
}

} // namespace

void process_all_options(const std::string& command) {
    // These globals outlive a run, so they are reset to keep an earlier run's configuration file
    // or source name out of this one.
    config_file_name.clear();
    alt_config_file_name.clear();
    config_file_found = false;
    no_config_file = false;
    source_file_option.clear();
    zvk_dir.clear();
    option_object = option_class();
    try {
        run_option_processing(*option_object, command);
    } catch (...) {
        // Reached only after the exception has left the methods of the option object, so it can be
        // freed here. The exception then goes on to the caller unchanged.
        option_object.reset();
        throw;
    }
    option_object.reset();
}

} // namespace kqc
