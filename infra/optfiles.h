// Option processing: the two passes over the command line with the configuration file between
// them, the search for the configuration file, the work done once every option is read, and the
// option stop. The reading of option files, environment options and the configuration file
// belongs to `TOption` (options.h) and is implemented beside these routines.
#pragma once

#include <string>

namespace kqc {

/// "zvk.cfg", or the name in brackets in front of a command string; after the search, the path
/// where it was found.
extern std::string config_file_name;
/// "kqc386.cfg": tried when the first name is not found.
extern std::string alt_config_file_name;
extern bool config_file_found;
/// -n: the default configuration file (and the default unit paths) are not used.
extern bool no_config_file;
/// The main source file as written among the options.
extern std::string source_file_option;
/// The installation directory ($ZVKDIR, else next to the compiler program).
extern std::string zvk_dir;

/// The driver's option step: both passes over `command` (empty: the process parameters) with
/// the configuration file between them, the predefined symbols, the main source file, the
/// search paths and the settings that depend on several options. Help, information and logo
/// output and option errors end with `ECompilerAbortSilent`; fatal messages with
/// `ECompilerAbort`. `option_object` is freed on every way out.
void process_all_options(const std::string& command);

/// Looks for the configuration file `name` in the current directory, then in $KQC_CONFIG_PATH,
/// then beside the compiler program. `found` is the path of the first hit (`name` when none).
bool find_config_file(const std::string& name, std::string& found);
/// Traces "Configfile search: <path>" at the tried-files level; true when the file exists.
bool config_file_exists(const std::string& path);

/// Static linking unless an option chose otherwise: ZVK_LINK_STATIC defined, the smart and
/// dynamic symbols undefined, `cs_link_static` on, `cs_link_smart` and `cs_link_shared` off.
void set_default_link_static();

/// Ends option processing without a further message (`ECompilerAbortSilent`); the run ends
/// with exit code 1 only when errors were counted.
[[noreturn]] void option_stop();

/// Takes the leading name (letters, digits, '-', '_') off `s`, upper-cased.
std::string config_read_identifier(std::string& s);
/// `s` without blanks, tabs and commas at both ends.
std::string config_trim_separators(const std::string& s);

} // namespace kqc
