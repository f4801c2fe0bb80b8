// The option interpreter: every option letter and its effect on the initial settings and the
// global option values, and the reading of option texts from the process parameters, command
// strings, option files (@file), environment variables (!NAME) and the configuration file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "infra/cclasses.h"
#include "infra/globtype.h"
#include "infra/optfiles.h"

namespace kqc {

class TSearchPathList;

/// Defined while floating point is emulated (-Ce, from the first pass on), so that the
/// configuration file can choose the units compiled that way and sources can test it.
inline constexpr const char* soft_float_symbol = "FPUSOFT";

/// Turns option texts into changes of `initial_settings` and the global option values. One
/// object lives for the option processing of a run (`option_object`).
class TOption : public TObject {
  public:
    /// All flags false, no nesting, no quick information, empty path lists, zero alignment.
    TOption();
    ~TOption() override;

    TOption(const TOption&) = delete;
    TOption& operator=(const TOption&) = delete;

    bool first_pass = false;   ///< the first pass over the command line is running
    bool logo_wanted = false;  ///< -l: write the logo after option reading
    bool no_pause = false;     ///< -h: the help pages do not wait for a key
    bool logo_written = false; ///< the logo has been written in this run
    int32_t config_level = 0;  ///< nesting depth of configuration and option files
    std::string quick_info;    ///< letters of the -i options, answered after a pass
    /// Paths of -Fi/-I, -Fu, -Fo and -Fl given on the command line; they end up in front of
    /// the global search paths.
    std::unique_ptr<TSearchPathList> include_paths;
    std::unique_ptr<TSearchPathList> unit_paths;
    std::unique_ptr<TSearchPathList> object_paths;
    std::unique_ptr<TSearchPathList> library_paths;
    talignmentinfo option_alignment; ///< -Oa values, merged last

    /// Interprets one option text (at most 255 characters). `from_command_line` is true for the
    /// command line, an option string and environment options, false for lines of a
    /// configuration or option file. In the first pass only -T, -X, -d, -i, -l, -n, -u, -v and
    /// -Fe<x> are interpreted; everything else is skipped silently. An illegal option reports
    /// messages 11006 and 11007 and stops option processing.
    void handle_option(const std::string& option, bool from_command_line);

    /// When more[p] is '+' or '-' it is removed from `more`; true exactly when it was '-'. `p`
    /// is the index just after the letter being switched (0 for the option letter itself).
    static bool switch_off(std::string& more, std::size_t p);

    /// Messages 11006 (error, with the whole option) and 11007, then the option stop.
    [[noreturn]] void report_bad_option(const std::string& option);

    /// The process parameters in order; "!NAME" and "@file" only in the second pass.
    void read_program_parameters();
    /// The words of a command string: blanks separate, a word starting with '"' runs to the next
    /// '"'; "!NAME" and "@file" words only in the second pass.
    void read_option_string(const std::string& s);
    /// The words of the environment variable `name` (blanks, tabs and CRs separate, quotes group);
    /// message 11005 when it is not set.
    void read_environment_options(const std::string& name);
    /// Reads a configuration or option file: option lines, ';' comments and '#' directives, at
    /// most 16 files and 16 conditionals deep (fatal messages 11008, 11013, 11014, 11015).
    void read_config_file(const std::string& file_name);

    /// Defines (or undefines) the target's short name and each name of its extra defines.
    void define_target_macros(bool define);

    // The pages of the help unit (infra/optinfo.cpp defines these four).

    /// Writes the logo unless it was written in this run.
    void show_logo();
    /// Writes the logo, the usage line and the help pages, then the option stop.
    [[noreturn]] void show_help_pages();
    /// Writes the information page, then the option stop.
    [[noreturn]] void show_info_page();
    /// Answers the letters of `quick_info` on one line and stops; an empty answer goes on.
    void show_quick_info();

  private:
    // One handler per option letter; `more` is the option after its first two characters.
    void handle_code_generation(const std::string& opt, std::string more);
    /// The first pass's part of -C: the floating-point model's symbol, for the configuration file.
    void note_floating_point_model(std::string more);
    void handle_def_file(const std::string& opt, std::string more);
    void handle_files_and_paths(const std::string& opt, std::string more, bool from_command_line);
    void handle_optimizations(const std::string& opt, std::string more);
    void handle_syntax(const std::string& opt, std::string more);
    void handle_unit_options(const std::string& opt, std::string more);
    void handle_windows_options(const std::string& opt, std::string more);
    void handle_linking(const std::string& opt, std::string more);
    void handle_asm_listing(const std::string& opt, std::string more);
    void handle_debug_info(const std::string& opt, std::string more);
    void handle_target(const std::string& opt, const std::string& more);
    void handle_script_mode(const std::string& opt, std::string more);
    void handle_define(const std::string& more);
    void handle_output_name(const std::string& opt, std::string more);
    void handle_profile(const std::string& opt, const std::string& more);
    void handle_letter_option(const std::string& opt, bool from_command_line);
    void handle_source_file_name(const std::string& opt);
    /// "!NAME" and "@file" words of the second pass; false for any other word.
    bool read_indirect_parameter(const std::string& word);
};

/// Creates the option interpreter; `option_class` holds the one in force.
using TOptionClass = std::unique_ptr<TOption> (*)();

/// The option interpreter class; `TOption` after `options_init`.
extern TOptionClass option_class;
/// The option interpreter of the run; none outside option processing.
extern std::unique_ptr<TOption> option_object;

/// Unit start-up: `option_class` := `TOption`.
void options_init();
/// Unit finalisation: frees `option_object` when one is left.
void options_final();

} // namespace kqc
