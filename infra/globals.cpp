// The settings, option values and run state of the whole compiler, their defaults, the name
// lookups and alignment rules of the options, and the shared helper routines.
#include "infra/globals.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/linkstrmap.h"
#include "infra/platform.h"

namespace kqc {

// Holds the compiler's option values and run state as namespace-level variables, along with the
// routines that reset, parse and format them. startup_globals must run before the search-path
// lists and library maps are used, because they are null until it creates them; shutdown_globals
// makes them null again. Option names become enum values through their position in a name table,
// while alignment pairs are gathered in a scratch record and then merged. The soft-float and
// alignment queries read current_settings, whereas startup writes its defaults into
// initial_settings.
tsettings initial_settings;
tsettings current_settings;

bool build_all = false;
bool release_unit = false;
int16_t compile_level = 0;
bool compiling_library = false;
bool link_type_chosen = false;
tsystem target_option_given = system_none;
tasm assembler_override = as_none;
tdbg debug_format_choice = dbg_none;
std::string output_file_name;
std::string exe_output_path;
std::string unit_output_path;
std::string utilities_dir;
std::string binutils_prefix;
bool link_with_c_library = false;
std::string rlink_path;
std::string description;
bool description_set = false;
std::string palmos_application_name;
std::string palmos_application_id;
bool pe_flags_set = false;
bool image_base_set = false;
bool min_stack_size_set = false;
bool max_stack_size_set = false;
std::string dll_version_string;
uint16_t dll_major_version = 1;
uint16_t dll_minor_version = 0;
std::string screen_name;
std::string thread_name;
std::string copyright_text;
bool use_def_file = false;
bool use_def_file_given = false;
bool import_section_flag = false;
bool relocatable_image = false;
bool relocatable_image_set = false;
int32_t stack_size = 0;
int32_t jmp_buf_size = -1;
tapptype app_type = app_cui;
tfeatures enabled_features = tfeatures::all();
std::string exe_path;
std::unique_ptr<TSearchPathList> unit_search_path;
std::unique_ptr<TSearchPathList> include_search_path;
std::unique_ptr<TSearchPathList> object_search_path;
std::unique_ptr<TSearchPathList> library_search_path;
std::unique_ptr<TLinkStrMap> library_alias_map;
std::unique_ptr<TLinkStrMap> library_order_map;
std::optional<std::string> image_base;

uint32_t pe_flags = 0;
uint32_t image_base_directive = 0;
uint32_t min_stack_size = 0;
uint32_t max_stack_size = 0;
uint16_t dll_revision = 0;

int32_t heap_size = 0;
std::string linker_options;
std::string auto_load_units;
std::string dynamic_linker_path;
std::string main_routine_name = "main";
int32_t trash_pattern_index = -1;
bool no_default_lib_path = false;
bool parse_tree_log = false;

tfileposinfo current_filepos;
std::string compiling_file_name;
std::string input_file_path;
std::string input_file_name;
tblock_type block_type = bt_none;
int32_t current_try_block = 0;
bool codegen_error = false;

namespace {

/// Index of the first table entry equal to `name`, starting at `first`; -1 when none is.
template <std::size_t N>
int find_name(const std::array<std::string_view, N>& table, std::string_view name,
              std::size_t first = 0) {
    // The first match wins. An empty name therefore matches the first unnamed entry of a table
    // that has one, so callers that must refuse it check for it beforehand or start the search
    // later.
    for (std::size_t i = first; i < N; ++i)
        if (table[i] == name) return static_cast<int>(i);
    return -1;
}

/// The fields that the alignment keys name, in the order of alignment_key_names.
constexpr std::array<int32_t talignmentinfo::*, alignment_key_names.size()> alignment_key_fields = {
    &talignmentinfo::proc_align,      &talignmentinfo::loop_align,
    &talignmentinfo::jump_align,      &talignmentinfo::const_align_min,
    &talignmentinfo::const_align_max, &talignmentinfo::var_align_min,
    &talignmentinfo::var_align_max,   &talignmentinfo::local_align_min,
    &talignmentinfo::local_align_max, &talignmentinfo::record_align_min,
    &talignmentinfo::record_align_max};

/// A non-negative decimal number that fits 32 bits, and nothing else.
std::optional<int32_t> alignment_value(std::string_view text) {
    // from_chars accepts a minus sign but no plus sign, so one '+' is removed by hand: "+16" gives
    // 16.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    // Comparing p with end refuses trailing text such as "8K", ec catches missing digits and
    // values above 2147483647, and the sign test refuses "-4". A lone "+" is empty by now and
    // fails too.
    if (text.empty() || ec != std::errc() || p != end || v < 0) return std::nullopt;
    return v;
}

// The year goes through the same padding as the month and day. Padding never shortens a number, so
// 2006, 3, 7 gives "2006/03/07".
std::string date_text(int year, int month, int day) {
    return two_digit_string(year) + "/" + two_digit_string(month) + "/" + two_digit_string(day);
}

std::string time_text(int hour, int minute, int second) {
    return two_digit_string(hour) + ":" + two_digit_string(minute) + ":" + two_digit_string(second);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

void startup_globals() {
    exe_path = get_exe_path();

    build_all = release_unit = compiling_library = link_type_chosen = false;
    link_with_c_library = false;
    target_option_given = system_none;
    compile_level = 0;
    assembler_override = as_none;
    debug_format_choice = dbg_none;
    output_file_name.clear();
    exe_output_path.clear();
    unit_output_path.clear();
    utilities_dir.clear();
    binutils_prefix.clear();
    rlink_path.clear();

    // Assigning a new object destroys the one from an earlier start-up, so entries collected
    // before are gone and raw pointers to the old lists must not be kept across this call.
    library_search_path = std::make_unique<TSearchPathList>();
    unit_search_path = std::make_unique<TSearchPathList>();
    include_search_path = std::make_unique<TSearchPathList>();
    object_search_path = std::make_unique<TSearchPathList>();

    description = cut_string("Compiled by ZVK " + version_string() + " - " + target_cpu_name);

    description_set = pe_flags_set = image_base_set = false;
    palmos_application_name = "ZVK Application";
    palmos_application_id = "ZVKA";
    min_stack_size_set = max_stack_size_set = false;
    use_def_file = use_def_file_given = import_section_flag = false;
    relocatable_image = relocatable_image_set = false;
    dll_version_string.clear();
    screen_name.clear();
    thread_name.clear();
    copyright_text.clear();
    dll_major_version = 1;
    dll_minor_version = 0;
    stack_size = 0;
    jmp_buf_size = -1;
    app_type = app_cui;

    // A reference, so the assignments below write initial_settings in place; current_settings is
    // not touched here.
    tsettings& s = initial_settings;
    s.mode_switches = default_mode_switches;
    s.local_switches = {cs_check_io, cs_typed_const_writable};
    s.module_switches = {cs_extsyntax, cs_implicit_exceptions};
    s.global_switches = {cs_check_unit_name, cs_link_static};
    s.optimizer_switches = {};
    s.source_codepage = "8859-1";
    s.enum_packing = 4;
    s.set_packing = 0;
    // Sets every limit to 0, meaning no value, so the first non-zero maximum that merge_alignment
    // brings in is taken as it is.
    s.alignment = {};
    s.asm_mode = asmmode_standard;
    s.interface_type = it_interfacecom;
    s.default_calling = pocall_stdcall;
    s.cpu_type = cpu_armv3;
    s.fpu_type = fpu_fpa;
    // Must come after cpu_type is set, since it copies that value; both start as cpu_armv3.
    s.optimize_cpu_type = s.cpu_type;
    // record_packing and max_fpu_registers keep their values on purpose.

    library_alias_map = std::make_unique<TLinkStrMap>();
    library_order_map = std::make_unique<TLinkStrMap>();

    enabled_features = tfeatures::all();
}

// The lists and maps are null afterwards and must not be used until startup_globals runs again.
// startup_globals leaves image_base alone, so this is where its text is dropped.
void shutdown_globals() {
    image_base.reset();
    library_search_path.reset();
    unit_search_path.reset();
    object_search_path.reset();
    include_search_path.reset();
    library_alias_map.reset();
    library_order_map.reset();
}

// ---------------------------------------------------------------------------------------------
// Soft float

bool use_soft_float_helpers() {
    // The module switch is tested first and overrides the unit type: with emulation on, even
    // fpu_fpa gives true.
    if (current_settings.module_switches.contains(cs_fp_emulation)) return true;
    // There is no default label, so a compiler can warn when a new tfputype value is not handled.
    // The return after the switch serves a value outside the enumeration.
    switch (current_settings.fpu_type) {
    case fpu_soft:
    case fpu_libgcc: return true;
    case fpu_none:
    case fpu_fpa:
    case fpu_fpa10:
    case fpu_fpa11:
    case fpu_vfp: return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Name lookups

bool calling_convention_from_name(std::string_view name, tproccalloption& value) {
    // Without this test the empty name would match entry 0 and succeed with pocall_none.
    if (name.empty()) return false;
    const std::string n = upper_string(std::string(name));
    if (n == "DEFAULT") {
        value = pocall_stdcall;
        return true;
    }
    // The table position is the enum value: "CDECL" is found at 1, which is pocall_cdecl. The
    // static checks compare only the sizes, so a new convention must be put at the same place in
    // both lists.
    const int i = find_name(proccalloption_names, n);
    if (i < 0) return false;
    value = static_cast<tproccalloption>(i);
    return true;
}

// For example "armv4" becomes "ARMV4", found at position 2, which is cpu_armv4. An unknown name
// leaves value as it was.
bool cpu_type_from_name(std::string_view name, tcputype& value) {
    const int i = find_name(cputype_names, upper_string(std::string(name)));
    if (i < 0) return false;
    value = static_cast<tcputype>(i);
    return true;
}

bool fpu_type_from_name(std::string_view name, tfputype& value) {
    const int i = find_name(fputype_names, name);
    if (i < 0) return false;
    value = static_cast<tfputype>(i);
    return true;
}

bool feature_from_name(std::string_view name) {
    const int i = find_name(feature_names, name);
    if (i < 0) return false;
    // This only adds to the set. Start-up begins with the full set, so a name has an effect only
    // after enabled_features has been narrowed.
    enabled_features.include(static_cast<tfeature>(i));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Alignment and optimizer options

bool parse_alignment_settings(std::string_view text, talignmentinfo& info) {
    std::string s = upper_string(std::string(text));
    // Starts with all zeros, and merging a zero into non-negative limits changes nothing, so keys
    // absent from the text leave their fields in info alone. If a key is repeated, its last valid
    // value counts.
    talignmentinfo parsed;
    bool ok = true;
    while (!s.empty()) {
        const std::string key = trim_blanks(get_next_token(s, '='));
        const std::string value = trim_blanks(get_next_token(s, ','));
        const int i = find_name(alignment_key_names, key);
        const std::optional<int32_t> v = alignment_value(value);
        // A bad key or a value that is no alignment spoils the option, not the other pairs.
        if (i < 0 || !v) {
            ok = false;
            continue;
        }
        // The index found among the key names selects a pointer to member, so both arrays must
        // keep the same order. "VARMAX=8" is found at 6 and sets var_align_max to 8.
        parsed.*alignment_key_fields[static_cast<std::size_t>(i)] = *v;
    }
    // Runs even when ok is false, so info may have changed although the caller is told of an
    // error.
    merge_alignment(info, parsed);
    return ok;
}

void merge_alignment(talignmentinfo& dst, const talignmentinfo& src) {
    // Together with lower, this lets a merge only tighten the limits: a minimum of 8 stays 8 when
    // 4 is merged in, and becomes 16 when 16 is.
    auto raise = [](int32_t& d, int32_t s) { d = std::max(d, s); };
    // A destination of 0 means no maximum yet and takes the source value; a source of 0 is
    // ignored. So 0 with 16 gives 16, 8 with 16 stays 8, and 8 with 4 gives 4.
    auto lower = [](int32_t& d, int32_t s) {
        if (d == 0 || (s > 0 && s < d)) d = s;
    };
    raise(dst.proc_align, src.proc_align);
    raise(dst.loop_align, src.loop_align);
    raise(dst.jump_align, src.jump_align);
    raise(dst.const_align_min, src.const_align_min);
    raise(dst.var_align_min, src.var_align_min);
    raise(dst.local_align_min, src.local_align_min);
    raise(dst.record_align_min, src.record_align_min);
    lower(dst.const_align_max, src.const_align_max);
    lower(dst.var_align_max, src.var_align_max);
    lower(dst.local_align_max, src.local_align_max);
    lower(dst.record_align_max, src.record_align_max);
    // No option key names this field, so a merge from parse_alignment_settings brings 0 here and
    // keeps the old value.
    lower(dst.max_c_record_align, src.max_c_record_align);
}

bool parse_optimizer_switches(std::string_view text, toptimizerswitches& switches) {
    std::string s = upper_string(std::string(text));
    bool ok = true;
    while (!s.empty()) {
        std::string name = trim_blanks(get_next_token(s, ','));
        // The prefix is taken off before the lookup, which works because no switch name itself
        // begins with NO. "NOREGVAR" becomes "REGVAR", position 4, and is excluded.
        const bool clear = name.starts_with("NO");
        if (clear) name.erase(0, 2);
        // Entry 0 has no name: only LEVEL1..TAILREC can be given.
        const int i = find_name(optimizer_switch_names, name, 1);
        if (i < 0) {
            ok = false;
            continue;
        }
        const auto sw = static_cast<toptimizerswitch>(i);
        // Items are applied at once and in order, so "SIZE,NOSIZE" ends with the switch cleared,
        // and valid items stay applied even when another one fails.
        if (clear)
            switches.exclude(sw);
        else
            switches.include(sw);
    }
    return ok;
}

int32_t variable_alignment_for_size(int32_t size) {
    const talignmentinfo& a = current_settings.alignment;
    return clamp_alignment(size_to_alignment(size), a.var_align_min, a.var_align_max);
}

// Takes the same path as variables but under the constant limits, so a change to VARMIN or VARMAX
// leaves typed constants alone.
int32_t typed_const_alignment_for_size(int32_t size) {
    const talignmentinfo& a = current_settings.alignment;
    return clamp_alignment(size_to_alignment(size), a.const_align_min, a.const_align_max);
}

// ---------------------------------------------------------------------------------------------
// Helpers

std::string get_exe_path() {
    // value_or makes an unset variable and one set to nothing look alike; both fall back to the
    // program's own path.
    std::string path = get_environment_value("KQC_EXEC_PATH").value_or("");
    if (path.empty()) {
        // The host reports the program's full path even when it was started through PATH.
        const std::string program = normalize_file_name(host::program_path());
        // The separator is kept in the result: with '/' as separator, "/usr/bin/kqc" gives
        // "/usr/bin/". A path without a separator gives an empty string.
        const std::size_t sep = program.find_last_of(source_info.dir_sep);
        path = sep == std::string::npos ? std::string() : program.substr(0, sep + 1);
    }
    return normalize_path(path, true);
}

std::string two_digit_string(int32_t value) {
    std::string s = std::to_string(value);
    // Negative numbers are left out, because the zero would land before the sign and turn -3 into
    // "0-3".
    if (value >= 0 && value < 10) s.insert(0, 1, '0');
    return s;
}

std::string time_string() {
    // Each call reads the clock anew, so a time_string and a date_string taken around midnight may
    // belong to different days.
    const host::LocalTime t = host::local_time();
    return time_text(t.hour, t.minute, t.second);
}

std::string date_string() {
    const host::LocalTime t = host::local_time();
    return date_text(t.year, t.month, t.day);
}

std::string format_file_time(int32_t packed) {
    // -1 is a marker and not a packed time, so it must be caught before unpacking.
    if (packed == -1) return "Not Found";
    const host::LocalTime t = host::unpack_date_time(packed);
    return date_text(t.year, t.month, t.day) + " " + time_text(t.hour, t.minute, t.second);
}

void substitute_build_variables(std::string& s) {
    // No variable name here is the beginning of another, so one replacement cannot eat part of a
    // longer name. A new name that is a prefix of an existing one would have to be replaced after
    // it.
    replace_ignore_case(s, "$ZVKVERSION", version_string());
    replace_ignore_case(s, "$ZVKFULLVERSION", full_version_string());
    replace_ignore_case(s, "$ZVKDATE", compiler_build_date);
    replace_ignore_case(s, "$ZVKCPU", target_cpu_name);
    replace_ignore_case(s, "$ZVKOS", target_os_name);
    replace_ignore_case(s, "$ZVKTARGET",
                        source_info.flags.contains(tf_use_8_3) ? target_os_name : target_full_name);
    // Cutting comes last because a replacement can make the text longer than the variable it
    // stands for.
    s = cut_string(s);
}

std::optional<std::string> get_environment_value(std::string_view name) {
    const std::string wanted = upper_string(std::string(name));
    for (const std::string& entry : host::environment_block()) {
        // Splitting at the first '=' keeps later ones in the value: "A=b=c" gives "b=c" for A. A
        // variable set to nothing returns an empty string, not nullopt, and the first of several
        // names differing only in case wins.
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        if (upper_string(cut_string(entry.substr(0, eq))) == wanted) return entry.substr(eq + 1);
    }
    return std::nullopt;
}

void free_environment_value(std::optional<std::string>& value) {
    value.reset();
}

int run_shell_command(const std::string& command) {
    const std::string comspec = get_environment_value("COMSPEC").value_or("");
    // The program is repeated as the first argument, as its own name. The command stays a single
    // argument, so splitting it into words is left to the shell.
    if (!comspec.empty()) return host::run_program(comspec, {comspec, "/C", command});
    return host::run_program("/bin/sh", {"/bin/sh", "-c", command});
}

uint16_t get_fpu_control_word() {
    return host::get_fpu_control_word();
}

void set_fpu_control_word(uint16_t cw) {
    host::set_fpu_control_word(cw);
}

void set_fpu_exception_mask(uint32_t mask) {
    constexpr uint16_t exception_bits = 0x3F;
    const uint16_t cw = host::get_fpu_control_word();
    // Bits above the low six keep their values: a control word of 0x1332 with mask 0x3F becomes
    // 0x133F.
    host::set_fpu_control_word(
        static_cast<uint16_t>((cw & ~exception_bits) | (mask & exception_bits)));
}

bool is_finite_double(double d) {
    constexpr uint64_t exponent_bits = 0x7FF0000000000000ull;
    // An exponent field of all ones marks an infinity or a NaN in IEEE 754, whatever the fraction
    // bits are. Working on the bits needs no floating-point operation, which could raise an
    // exception.
    return (std::bit_cast<uint64_t>(d) & exponent_bits) != exponent_bits;
}

int double_sign(double d) {
    // Comparing with 0.0 would miss negative zero, which equals positive zero. The result is never
    // 0: positive zero gives 1.
    return (std::bit_cast<uint64_t>(d) >> 63) != 0 ? -1 : 1;
}

bool is_hex_string(std::string_view s) {
    // all_of is true for an empty range, so an empty text passes; callers needing digits must
    // check the length themselves.
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

uint32_t parse_hex_digits(std::string_view s) {
    uint32_t v = 0;
    for (char c : s) {
        // Relies on the ASCII order of digits, upper-case and lower-case letters. Nothing is
        // validated here, so callers test the text with is_hex_string first.
        const uint32_t digit = c <= '9'   ? uint32_t(c - '0')
                               : c <= 'F' ? uint32_t(c - 'A' + 10)
                                          : uint32_t(c - 'a' + 10);
        // Each digit moves the earlier ones up four bits: "1aF" goes through 0x1 and 0x1A to
        // 0x1AF. Past eight digits the leading ones are shifted out.
        v = (v << 4) | (digit & 0xF);
    }
    return v;
}

std::string to_hex_digits(uint32_t value, int count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // The width is fixed in advance and a negative count gives an empty text. Higher digits that
    // do not fit are dropped: 0x1234 with a count of 2 gives "34".
    std::string s(static_cast<std::size_t>(std::max(count, 0)), '0');
    // Filled from the right, lowest nibble first. The index is tested before it is decremented, so
    // the unsigned counter ends the loop properly at 0.
    for (std::size_t i = s.size(); i-- > 0; value >>= 4)
        s[i] = digits[value & 0xF];
    return s;
}

bool parse_guid(std::string_view text, tguid& guid) {
    // Positions of the text "{8-4-4-4-12}", counted from 0.
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-')
        return false;
    // The slices step over the dashes at 9, 14, 19 and 24. The length of 38 is already
    // established, so no substr can run past the end.
    const std::string_view g1 = text.substr(1, 8), g2 = text.substr(10, 4), g3 = text.substr(15, 4),
                           g4 = text.substr(20, 4), g5 = text.substr(25, 12);
    // The last check before guid is written, which is what keeps it unchanged on failure.
    if (!is_hex_string(g1) || !is_hex_string(g2) || !is_hex_string(g3) || !is_hex_string(g4) ||
        !is_hex_string(g5))
        return false;
    guid.D1 = parse_hex_digits(g1);
    guid.D2 = static_cast<uint16_t>(parse_hex_digits(g2));
    guid.D3 = static_cast<uint16_t>(parse_hex_digits(g3));
    // D4 is filled byte by byte in text order: the fourth group gives bytes 0 and 1, the last
    // group bytes 2 to 7. A fourth group "C000" gives 0xC0 and 0x00.
    for (std::size_t i = 0; i < 2; ++i)
        guid.D4[i] = static_cast<uint8_t>(parse_hex_digits(g4.substr(2 * i, 2)));
    for (std::size_t i = 0; i < 6; ++i)
        guid.D4[2 + i] = static_cast<uint8_t>(parse_hex_digits(g5.substr(2 * i, 2)));
    return true;
}

std::string format_guid(const tguid& guid) {
    std::string s = "{" + to_hex_digits(guid.D1, 8) + "-" + to_hex_digits(guid.D2, 4) + "-" +
                    to_hex_digits(guid.D3, 4) + "-";
    for (std::size_t i = 0; i < 8; ++i) {
        // Puts the dash between the fourth and fifth groups, matching the split in parse_guid, so
        // parsing the result gives back an equal tguid.
        if (i == 2) s += '-';
        s += to_hex_digits(guid.D4[i], 2);
    }
    return s + "}";
}

} // namespace kqc
