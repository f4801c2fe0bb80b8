// The settings record in its two copies, the global option values and run state beside it,
// their start-up defaults, the name lookups and alignment rules of the options, and the small
// helpers the whole compiler shares (dates, build variables, environment, shell, FPU, GUIDs).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "infra/globtype.h"
#include "infra/systems.h"

namespace kqc {

class TSearchPathList;
class TLinkStrMap;

// ---------------------------------------------------------------------------------------------
// Settings

/// The settings after option reading; each compiled file starts from them.
extern tsettings initial_settings;
/// The settings in force at the current source position.
extern tsettings current_settings;

/// The current settings' switches.
inline bool in_mode(tmodeswitch m) {
    return current_settings.mode_switches.contains(m);
}
inline bool global_switch(tglobalswitch s) {
    return current_settings.global_switches.contains(s);
}

// ---------------------------------------------------------------------------------------------
// Global option values, reset by startup_globals

extern bool build_all;
extern bool release_unit;
extern int16_t compile_level; ///< nesting depth of the module compiler; 0 outside
extern bool compiling_library;
extern bool link_type_chosen;
extern tsystem target_option_given; ///< the target an earlier -T chose; system_none when none
extern tasm assembler_override;     ///< -A; as_none when not given
extern tdbg debug_format_choice;    ///< -g; dbg_none = the target's default
extern std::string output_file_name;
extern std::string exe_output_path;
extern std::string unit_output_path;
extern std::string utilities_dir;
extern std::string binutils_prefix;
extern bool link_with_c_library;
extern std::string rlink_path;
extern std::string description; ///< at most 255 characters
extern bool description_set;
/// The PalmOS database's name and creator id ($APPNAME, $APPID).
extern std::string palmos_application_name;
extern std::string palmos_application_id;
extern bool pe_flags_set;
extern bool image_base_set;
extern bool min_stack_size_set;
extern bool max_stack_size_set;
extern std::string dll_version_string;
extern uint16_t dll_major_version;
extern uint16_t dll_minor_version;
extern std::string screen_name;
extern std::string thread_name;
extern std::string copyright_text;
extern bool use_def_file;
extern bool use_def_file_given;
extern bool import_section_flag;
extern bool relocatable_image;
extern bool relocatable_image_set;
extern int32_t stack_size;   ///< 0 = the target's default
extern int32_t jmp_buf_size; ///< -1 until the code generator knows JMP_BUF
extern tapptype app_type;
extern tfeatures enabled_features;
extern std::string exe_path; ///< the compiler program's directory
extern std::unique_ptr<TSearchPathList> unit_search_path;
extern std::unique_ptr<TSearchPathList> include_search_path;
extern std::unique_ptr<TSearchPathList> object_search_path;
extern std::unique_ptr<TSearchPathList> library_search_path;
extern std::unique_ptr<TLinkStrMap> library_alias_map; ///< -XLA
extern std::unique_ptr<TLinkStrMap> library_order_map; ///< -XLO and the linkers' defaults
/// The text given after -WB; none until set.
extern std::optional<std::string> image_base;

// The values of the directives whose "_set" flags are above ($SETPEFLAGS, $IMAGEBASE,
// $MINSTACKSIZE, $MAXSTACKSIZE) and the revision of $VERSION. Not reset by startup_globals.
extern uint32_t pe_flags;
extern uint32_t image_base_directive;
extern uint32_t min_stack_size;
extern uint32_t max_stack_size;
extern uint16_t dll_revision;

// Further option values that startup_globals leaves alone (their program-start values).
extern int32_t heap_size;               ///< -Ch; 0
extern std::string linker_options;      ///< -k; at most 255 characters
extern std::string auto_load_units;     ///< -Fa; at most 255 characters
extern std::string dynamic_linker_path; ///< -FL; at most 255 characters
extern std::string main_routine_name;   ///< -XM; "main"
extern int32_t trash_pattern_index;     ///< -gt; -1 = off, else 0..3
extern bool no_default_lib_path;        ///< -Xd
extern bool parse_tree_log;             ///< -vp: routine trees go to "tree.log"

// ---------------------------------------------------------------------------------------------
// Run state shared by the whole compiler

extern tfileposinfo current_filepos;    ///< the position messages report
extern std::string compiling_file_name; ///< the file being compiled; at most 255 characters
extern std::string input_file_path;     ///< directory of the main source file
extern std::string input_file_name;     ///< name of the main source file
extern tblock_type block_type;
extern int32_t current_try_block;
/// Set while the node being processed already has a reported error.
extern bool codegen_error;

/// True when real arithmetic is done by run-time helper calls instead of FPU instructions: the
/// module switch `cs_fp_emulation` is on, or the FPU setting is a software one (`fpu_soft`,
/// `fpu_libgcc`). Everything that places or computes a real value asks this (sizes of real
/// types, parameter and result locations, frames, the operator, conversion and intrinsic nodes),
/// so a soft-float setting never gets FPU locations.
bool use_soft_float_helpers();

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

/// Resets the option values above, creates the search-path lists and the library maps, and
/// fills initial_settings with the defaults (the default dialect, ARMv3, FPA, ...).
void startup_globals();
/// Frees what startup_globals created.
void shutdown_globals();

// ---------------------------------------------------------------------------------------------
// Name lookups

/// Upper-cases the name; "DEFAULT" is pocall_stdcall. False for an empty or unknown name.
bool calling_convention_from_name(std::string_view name, tproccalloption& value);
/// Upper-cases the name; the empty name gives cpu_none. False for an unknown name.
bool cpu_type_from_name(std::string_view name, tcputype& value);
/// Compares the name as given (callers upper-case); the empty name gives fpu_none.
bool fpu_type_from_name(std::string_view name, tfputype& value);
/// Adds the feature of that (upper-case) name to enabled_features; false for an unknown name.
bool feature_from_name(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Alignment and optimizer options

/// Reads "KEY=value,..." (PROC, LOOP, ..., RECORDMAX) and merges it into `info`. False when a
/// key is unknown or a value is not a decimal number; those pairs are skipped.
bool parse_alignment_settings(std::string_view text, talignmentinfo& info);
/// Raises dst's alignments and minimums to src's, lowers its maximums to src's non-zero ones.
void merge_alignment(talignmentinfo& dst, const talignmentinfo& src);
/// Reads ","-separated optimizer switch names, each optionally prefixed by NO (clear). False
/// when a name is unknown or empty; such items are skipped.
bool parse_optimizer_switches(std::string_view text, toptimizerswitches& switches);
/// The natural alignment of a variable of `size` bytes within the current variable bounds.
int32_t variable_alignment_for_size(int32_t size);
/// The natural alignment of a typed constant of `size` bytes within the current bounds.
int32_t typed_const_alignment_for_size(int32_t size);

// ---------------------------------------------------------------------------------------------
// Helpers

/// The directory of the compiler program ($KQC_EXEC_PATH when set), normalised as a directory.
std::string get_exe_path();
/// Decimal text with a leading '0' below 10 ("07", "12", "2006").
std::string two_digit_string(int32_t value);
std::string time_string(); ///< HH:MM:SS, local time
std::string date_string(); ///< YYYY/MM/DD, local date
/// "YYYY/MM/DD HH:MM:SS" of a packed file time; "Not Found" for -1.
std::string format_file_time(int32_t packed);
/// Replaces $ZVKVERSION, $ZVKFULLVERSION, $ZVKDATE, $ZVKCPU, $ZVKOS and $ZVKTARGET, ignoring
/// case; the result stays within 255 characters.
void substitute_build_variables(std::string& s);
/// The value of an environment variable whose name equals `name` ignoring case; none when
/// no variable matches.
std::optional<std::string> get_environment_value(std::string_view name);
/// Releases a value got from get_environment_value.
void free_environment_value(std::optional<std::string>& value);
/// Runs a command line through the command shell ($COMSPEC /C, else /bin/sh -c) and returns
/// its exit code; -1 when the shell could not be started.
int run_shell_command(const std::string& command);

uint16_t get_fpu_control_word();
void set_fpu_control_word(uint16_t cw);
/// Replaces the six exception-mask bits of the host control word.
void set_fpu_exception_mask(uint32_t mask);
/// False for an infinity or a NaN.
bool is_finite_double(double d);
/// -1 when the sign bit is set (also for -0.0), else 1.
int double_sign(double d);

/// An interface identifier.
struct tguid {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    std::array<uint8_t, 8> D4{};

    bool operator==(const tguid&) const = default;
};
/// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; false (guid unchanged) for any other text.
bool parse_guid(std::string_view text, tguid& guid);
/// The text form with upper-case digits.
std::string format_guid(const tguid& guid);
/// True when every character is a hexadecimal digit.
bool is_hex_string(std::string_view s);
/// The value of a text of at most eight hexadecimal digits.
uint32_t parse_hex_digits(std::string_view s);
/// The low `count` nibbles of value, most significant first, upper case.
std::string to_hex_digits(uint32_t value, int count);

} // namespace kqc
