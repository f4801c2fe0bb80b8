// The option interpreter: what each option letter and sub-letter does to the initial settings
// and the global option values. Reading the options from their sources is in optfiles.cpp.
#include "infra/options.h"

#include <string_view>

#include "arm/rabase.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/charset.h"
#include "infra/globals.h"
#include "infra/linkstrmap.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "parser/modes.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

constexpr int32_t msg_wrong_version_format = msgid::scan_w_wrongformatforversion;
constexpr int32_t msg_only_one_source_file = msgid::option_w_onlyonesourcefilesupported;
constexpr int32_t msg_nested_response_files = msgid::option_e_nestedresponsefiles;
constexpr int32_t msg_illegal_parameter = msgid::option_e_illegalparameter;
constexpr int32_t msg_help_hint = msgid::option_h_writeshelppages;
constexpr int32_t msg_target_already_set = msgid::option_w_targetisalreadyset;
constexpr int32_t msg_obsolete_switch = msgid::option_w_youareusingtheobsolete;
constexpr int32_t msg_obsolete_switch_use = msgid::option_w_youareusingtheobsoleteswitch;
constexpr int32_t msg_handling_option = msgid::option_d_handlingoption;
constexpr int32_t msg_interpreting_option = msgid::option_d_interpretingoption;
constexpr int32_t msg_found_source_file = msgid::option_d_foundsourcefilename;
constexpr int32_t msg_interpreting_first_pass = msgid::option_d_interpretingfirstpass;
constexpr int32_t msg_unknown_code_page = msgid::option_e_unknowncodepage;

/// The option letters the first pass interprets (besides -Fe<file>); of -C it takes only the
/// floating-point model.
constexpr std::string_view first_pass_letters = "CTXdilnuv";

/// Smallest heap size -Ch accepts; the stack size of -Cs lies strictly between the two limits.
constexpr int32_t min_heap_size = 1024;
constexpr int32_t min_stack_size_exclusive = 1023;
constexpr int32_t max_stack_size_exclusive = 67107840;

// Works for the three switch set types alike, since each of them offers include and exclude.
// Setting a member that is already there, or clearing one that is not, changes nothing, so an
// option may safely be repeated.
template <typename Set, typename E> void set_switch(Set& set, E member, bool on) {
    if (on)
        set.include(member);
    else
        set.exclude(member);
}

// Returns a reference on purpose, as do the two accessors below: callers apply +=, -=, include and
// exclude to the result, and these must reach initial_settings itself. With a returned copy the
// changes would be lost.
tglobalswitches& global_switches() {
    return initial_settings.global_switches;
}
tmoduleswitches& module_switches() {
    return initial_settings.module_switches;
}
tlocalswitches& local_switches() {
    return initial_settings.local_switches;
}

/// The dll version part `text` when it converts and fits 0..65535.
bool version_part(const std::string& text, uint16_t& value) {
    int32_t v = 0;
    // The number is read as a 32-bit value first, so that -1 or 70000 is caught by the range test
    // instead of wrapping when it is narrowed to 16 bits. On failure `value` keeps what the caller
    // put there, which handle_def_file uses for its defaults.
    if (!try_string_to_longint(text, v) || v < 0 || v > 65535) return false;
    value = static_cast<uint16_t>(v);
    return true;
}

/// Selects one of the three ways of linking units: defines its symbol, undefines the other two
/// (in the order given) and leaves exactly its switch set.
void choose_link_type(tglobalswitch chosen, const char* symbol, const char* other1,
                      const char* other2) {
    define_builtin_macro(symbol);
    undefine_builtin_macro(other1);
    undefine_builtin_macro(other2);
    // One pass over all three switches sets the chosen one and clears the other two, so exactly
    // one is on afterwards whatever was chosen before. A later -XD, -XS or -XX therefore replaces
    // an earlier one, in the symbols as well as in the switches.
    for (tglobalswitch sw : {cs_link_static, cs_link_smart, cs_link_shared})
        set_switch(global_switches(), sw, sw == chosen);
    link_type_chosen = true;
}

/// The value of -CPPACKSET=<value>; false for anything else.
bool set_packing_from_text(const std::string& text, int8_t& packing) {
    // The text is what follows the 'P' of -CP, so for -CPPACKSET=4 it is "PACKSET=4": the name is
    // the part before the first '=' and the value is "4". Name and value are both compared in
    // upper case.
    std::size_t eq = text.find('=');
    if (eq == std::string::npos || upper_string(text.substr(0, eq)) != "PACKSET") return false;
    const std::string value = upper_string(text.substr(eq + 1));
    if (value == "0") {
        packing = 0;
    } else if (value == "1" || value == "DEFAULT" || value == "NORMAL") {
        packing = 1;
    } else if (value == "2" || value == "4" || value == "8") {
        // The value is known to be a single digit here, so subtracting '0' gives the number: '8' -
        // '0' is 8. Other sizes, such as 3 or 16, end in the branch below and leave `packing`
        // untouched.
        packing = static_cast<int8_t>(value[0] - '0');
    } else {
        return false;
    }
    return true;
}

} // namespace

TOptionClass option_class = nullptr;
std::unique_ptr<TOption> option_object;

// Stores a factory, not an object: nothing is built until someone calls option_class. Before this
// has run option_class is null and must not be called.
void options_init() {
    option_class = [] { return std::make_unique<TOption>(); };
}

// Destroys the option object and leaves option_object null; calling it twice does no harm. The
// factory in option_class stays set, so a new object can still be made afterwards.
void options_final() {
    option_object.reset();
}

// ---------------------------------------------------------------------------------------------
// The object

TOption::TOption()
    : include_paths(std::make_unique<TSearchPathList>()),
      unit_paths(std::make_unique<TSearchPathList>()),
      object_paths(std::make_unique<TSearchPathList>()),
      library_paths(std::make_unique<TSearchPathList>()) {}

TOption::~TOption() = default;

// Reads the sign behind an option letter and removes it from `more`, so that the caller's loop
// does not meet it as a letter of its own. Only '-' gives true; '+' and a missing sign both mean
// on. Because the sign is erased, a second call at the same place reads the next character
// instead: call it once per letter and keep the result.
bool TOption::switch_off(std::string& more, std::size_t p) {
    if (p >= more.size() || (more[p] != '+' && more[p] != '-')) return false;
    const bool off = more[p] == '-';
    more.erase(p, 1);
    return off;
}

// The end of the road for a wrong option: names it, points to the help pages and stops. Callers
// count on not getting control back. Several of them go straight on to use the value they have
// just rejected, for example handle_files_and_paths, which reads more[0] right after reporting an
// empty text.
void TOption::report_bad_option(const std::string& option) {
    emit_message1(msg_illegal_parameter, option);
    emit_message(msg_help_hint);
    option_stop();
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void TOption::handle_option(const std::string& option, bool from_command_line) {
    const std::string opt = cut_string(option);
    if (opt.empty()) return;
    // The first pass drops whatever it does not interpret without a message, including source file
    // names and '@' entries; those are dealt with when the options are read with first_pass off.
    // The letters it does take are handled in both passes, so their handlers have to bear being
    // run twice for one option.
    if (first_pass) {
        const bool first_pass_option = opt.size() >= 2 && opt[0] == '-' &&
                                       first_pass_letters.find(opt[1]) != std::string_view::npos;
        // Needs more than three characters, so a bare -Fe without a file name is left to the later
        // pass, where handle_files_and_paths sees it. No other -F option passes this test.
        const bool redirect_option = opt.size() > 3 && opt.compare(0, 3, "-Fe") == 0;
        if (!first_pass_option && !redirect_option) return;
    }
    emit_message1(msg_handling_option, opt);
    switch (opt[0]) {
    case '-':
        emit_message1(first_pass ? msg_interpreting_first_pass : msg_interpreting_option, opt);
        handle_letter_option(opt, from_command_line);
        break;
    case '@':
        // The command line handles '@' itself; here it came from a file or the environment.
        emit_message(msg_nested_response_files);
        option_stop();
    default: handle_source_file_name(opt); break;
    }
}

// Keeps one source file name. A second one brings a warning and replaces the first, so the last
// name given wins.
void TOption::handle_source_file_name(const std::string& opt) {
    if (!source_file_option.empty()) emit_message(msg_only_one_source_file);
    source_file_option = opt;
    emit_message1(msg_found_source_file, opt);
}

// Splits the option into its letter and the text behind it and hands both to the method of that
// letter. `opt` stays whole for error messages, while `more` is a copy that handlers may shorten
// through switch_off. A lone "-" has no letter and is ignored.
void TOption::handle_letter_option(const std::string& opt, bool from_command_line) {
    if (opt.size() < 2) return;
    std::string more = opt.substr(2);
    switch (opt[1]) {
    case '?': show_help_pages();
    case 'h': no_pause = true; show_help_pages();
    case 'A':
        assembler_override = find_assembler_by_name(more);
        if (assembler_override == as_none) report_bad_option(opt);
        break;
    case 'B': build_all = !switch_off(more, 0); break;
    // The two passes share the work on -Ce: the first one defines or undefines the soft-float
    // symbol, the later one sets cs_fp_emulation and the other code generation settings. Neither
    // method does both.
    case 'C':
        if (first_pass)
            note_floating_point_model(more);
        else
            handle_code_generation(opt, more);
        break;
    case 'D': handle_def_file(opt, more); break;
    case 'E': set_switch(global_switches(), cs_link_nolink, !switch_off(more, 0)); break;
    case 'F': handle_files_and_paths(opt, more, from_command_line); break;
    case 'I':
        if (from_command_line)
            include_paths->add_path(more, false);
        else
            include_search_path->add_path(more, false);
        break;
    case 'M':
        if (!set_compile_mode_by_name(upper_string(more), true)) report_bad_option(opt);
        break;
    case 'O': handle_optimizations(opt, more); break;
    case 'R':
        if (!find_asm_mode(more, initial_settings.asm_mode)) report_bad_option(opt);
        break;
    case 'S': handle_syntax(opt, more); break;
    case 'T': handle_target(opt, more); break;
    case 'U': handle_unit_options(opt, more); break;
    case 'W': handle_windows_options(opt, more); break;
    case 'X': handle_linking(opt, more); break;
    case 'a': handle_asm_listing(opt, more); break;
    case 'b': emit_message1(msg_obsolete_switch, "-b"); break;
    case 'd': handle_define(more); break;
    case 'e': exe_path = normalize_path(more, true); break;
    case 'g': handle_debug_info(opt, more); break;
    case 'i':
        if (more.empty()) show_info_page();
        // Letters of several -i options are collected in one string, so -iV followed by -iTP
        // leaves "VTP". Nothing is answered at this point; just the bare -i acts at once.
        quick_info = cut_string(quick_info + more);
        break;
    case 'k':
        // An empty -k is rejected. Otherwise the text is joined to what is already there with a
        // blank between, so several -k options keep their order and stay apart as separate linker
        // arguments.
        if (more.empty()) report_bad_option(opt);
        linker_options = cut_string(linker_options + " " + more);
        break;
    case 'l':
        if (!switch_off(more, 0)) logo_wanted = true;
        break;
    case 'm': switch_off(more, 0); break;
    case 'n':
        // -n takes no letters or sign: -n- is an error and not a way to switch the configuration
        // file on again.
        if (!more.empty()) report_bad_option(opt);
        no_config_file = true;
        break;
    case 'o': handle_output_name(opt, more); break;
    case 'p': handle_profile(opt, more); break;
    case 's': handle_script_mode(opt, more); break;
    case 'u':
        if (!more.empty()) undefine_builtin_macro(more);
        break;
    case 'v': apply_verbosity_letters(more); break;
    default:
        // Unknown letters (-Q and the like) are ignored on purpose.
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Letter groups

void TOption::handle_code_generation(const std::string& opt, std::string more) {
    // Walks over the letters; `on` reads and removes the sign behind the current one. For -Cio-r
    // the text is "io-r": 'i' has no sign and is on, 'o' finds '-' and is off, the text becomes
    // "ior", and the next step meets 'r'. Letters with a value take all of `rest` and return, so
    // they must come last in the option.
    for (std::size_t j = 0; j < more.size(); ++j) {
        // Copied before a sign can be erased, so a letter that takes a value sees its text exactly
        // as it was written.
        const std::string rest = more.substr(j + 1);
        auto on = [&] { return !switch_off(more, j + 1); };
        switch (more[j]) {
        case 'c':
            if (!calling_convention_from_name(upper_string(rest), initial_settings.default_calling))
                report_bad_option(opt);
            return;
        case 'D': set_switch(module_switches(), cs_create_dynamic, on()); break;
        case 'e': set_switch(module_switches(), cs_fp_emulation, on()); break;
        case 'f':
            // An empty name would select "no floating-point unit": not a choice the user can make.
            if (rest.empty() || !fpu_type_from_name(upper_string(rest), initial_settings.fpu_type))
                report_bad_option(opt);
            return;
        case 'g': module_switches().include(cs_create_pic); break;
        case 'h': {
            int32_t n = 0;
            // The limit itself is allowed: -Ch1024 is accepted and -Ch1023 is not. heap_size is
            // written after the test, so a rejected number never gets there.
            if (!try_string_to_longint(rest, n) || n < min_heap_size) report_bad_option(opt);
            heap_size = n;
            return;
        }
        case 'i': set_switch(local_switches(), cs_check_io, on()); break;
        case 'n': set_switch(global_switches(), cs_link_nolink, on()); break;
        case 'o': set_switch(local_switches(), cs_check_overflow, on()); break;
        case 'P':
            if (!set_packing_from_text(rest, initial_settings.set_packing)) report_bad_option(opt);
            return;
        case 'p':
            // As for -Cf: an empty name would select no processor at all.
            if (rest.empty() || !cpu_type_from_name(rest, initial_settings.cpu_type))
                report_bad_option(opt);
            return;
        case 'R': {
            // Stored because the sign can be read just once: a second on() would no longer find
            // the '-' of -CR- and would switch the object check on.
            const bool both = on();
            set_switch(local_switches(), cs_check_range, both);
            set_switch(local_switches(), cs_check_object, both);
            break;
        }
        case 'r': set_switch(local_switches(), cs_check_range, on()); break;
        case 's': {
            int32_t n = 0;
            // Both limits are exclusive, so the smallest stack size accepted is 1024 and the
            // largest is 67107839. Text that does not convert is rejected by the same test.
            if (!try_string_to_longint(rest, n) || n <= min_stack_size_exclusive ||
                n >= max_stack_size_exclusive)
                report_bad_option(opt);
            stack_size = n;
            return;
        }
        case 't': set_switch(local_switches(), cs_check_stack, on()); break;
        case 'X': set_switch(module_switches(), cs_create_smart, on()); break;
        default: report_bad_option(opt);
        }
    }
}

// The first-pass view of -C: looks for 'e' and skips the other letters without checking them,
// because handle_code_generation reports the wrong ones later. The letters that return here must
// match those that take a value there. Otherwise an 'e' inside a value, such as the name behind
// -Cf, would define or undefine the soft-float symbol.
void TOption::note_floating_point_model(std::string more) {
    for (std::size_t j = 0; j < more.size(); ++j) {
        switch (more[j]) {
        // These letters take the rest of the option as their value.
        case 'c':
        case 'f':
        case 'h':
        case 'P':
        case 'p':
        case 's': return;
        case 'e':
            if (switch_off(more, j + 1))
                undefine_builtin_macro(soft_float_symbol);
            else
                define_builtin_macro(soft_float_symbol);
            break;
        default: break;
        }
    }
}

void TOption::handle_def_file(const std::string& opt, std::string more) {
    // Any -D option turns the definition file on before its letters are read, so a plain -D is
    // enough and -D- takes it off again in the loop. The order matters: setting it after the loop
    // would undo the '-'.
    global_switches().include(cs_link_deffile);
    for (std::size_t j = 0; j < more.size(); ++j) {
        const std::string rest = more.substr(j + 1);
        switch (more[j]) {
        case '-': global_switches().exclude(cs_link_deffile); break;
        case 'd': description = cut_string(rest); return;
        case 'v': {
            dll_version_string = rest;
            // The defaults are minor 0 and major 1, and version_part leaves them alone when it
            // fails. -Dv2.10 gives major 2 and minor 10, and -Dv3 gives 3 and 0. For -Dv4.70000
            // the minor part is out of range, so the major part is not read at all and the version
            // is 1.0. A wrong format only warns.
            dll_minor_version = 0;
            const std::size_t dot = rest.find('.');
            bool ok =
                dot == std::string::npos || version_part(rest.substr(dot + 1), dll_minor_version);
            dll_major_version = 1;
            if (ok) ok = version_part(rest.substr(0, dot), dll_major_version);
            if (!ok) emit_message1(msg_wrong_version_format, rest);
            return;
        }
        case 'w': break;
        default: report_bad_option(opt);
        }
    }
}

void TOption::handle_files_and_paths(const std::string& opt, std::string more,
                                     bool from_command_line) {
    if (more.empty()) report_bad_option(opt);
    const char letter = more[0];
    std::string value = more.substr(1);
    // Build variables are replaced before the letter is looked at, so every -F value has them
    // expanded, and the test for an empty -FL applies to the expanded text.
    substitute_build_variables(value);
    // Paths from the command line are kept apart so that they end up in front of the others;
    // paths from files go straight into the global lists, first.
    auto add_search_path = [&](TSearchPathList& command_line_list, TSearchPathList& global_list) {
        if (from_command_line)
            command_line_list.add_path(value, false);
        else
            global_list.add_path(value, true);
    };
    switch (letter) {
    case 'a': auto_load_units = value; break;
    case 'c': {
        // Both spellings of UTF-8 are recognised without asking for the code page and are stored
        // as "utf8". Any other name must be available; an unknown one gives a message, the old
        // code page stays and reading goes on.
        const std::string u = upper_string(value);
        if (u == "UTF8" || u == "UTF-8")
            initial_settings.source_codepage = "utf8";
        else if (code_page_available(value))
            initial_settings.source_codepage = cut_string(value, codepage_string_max);
        else
            emit_message(msg_unknown_code_page);
        break;
    }
    case 'D': utilities_dir = normalize_path(value, true); break;
    case 'E': exe_output_path = normalize_path(value, true); break;
    case 'e': redirect_output(value); break;
    case 'g': emit_message2(msg_obsolete_switch_use, "-Fg", "-Fl"); break;
    case 'i': add_search_path(*include_paths, *include_search_path); break;
    case 'L':
        if (value.empty()) report_bad_option(opt);
        dynamic_linker_path = value;
        break;
    case 'l': add_search_path(*library_paths, *library_search_path); break;
    case 'o': add_search_path(*object_paths, *object_search_path); break;
    case 'r': pending_message_file = value; break;
    case 'U': unit_output_path = normalize_path(value, true); break;
    case 'u': add_search_path(*unit_paths, *unit_search_path); break;
    default: report_bad_option(opt);
    }
}

void TOption::handle_optimizations(const std::string& opt, std::string more) {
    for (std::size_t j = 0; j < more.size(); ++j) {
        const std::string rest = more.substr(j + 1);
        toptimizerswitches& sw = initial_settings.optimizer_switches;
        switch (more[j]) {
        // Takes effect at its place among the letters: -O-2 clears everything and then sets level
        // 2, while -O2- ends with no switches. The alignment collected from -Oa goes back to its
        // default as well.
        case '-':
            sw.clear();
            option_alignment = talignmentinfo{};
            break;
        case '1': sw.include(cs_opt_level1); break;
        // Adds level 3 and falls into the case for level 2, so -O3 has all three levels and the
        // register, stack frame and tail recursion switches too. Without the fallthrough it would
        // have level 3 alone.
        case '3': sw.include(cs_opt_level3); [[fallthrough]];
        case '2':
            sw += toptimizerswitches{cs_opt_level1, cs_opt_level2, cs_opt_regvar, cs_opt_stackframe,
                                     cs_opt_tailrecursion};
            break;
        case 's': sw.include(cs_opt_size); break;
        case 'a':
            if (!parse_alignment_settings(rest, option_alignment)) report_bad_option(opt);
            return;
        case 'o':
            if (!parse_optimizer_switches(rest, sw)) report_bad_option(opt);
            return;
        case 'p':
            // A processor name is tried first. Only when that fails is a single digit from 1 to 5
            // accepted as the old form, which brings a message and selects no processor; -Op6 is
            // an error unless it is a known name.
            if (!rest.empty() && cpu_type_from_name(rest, initial_settings.optimize_cpu_type))
                return;
            if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '5') {
                emit_message2(msg_obsolete_switch_use, "-Op<nr>", "-Op<name>");
                return;
            }
            report_bad_option(opt);
        case 'G': emit_message1(msg_obsolete_switch, "-OG"); break;
        case 'g': emit_message2(msg_obsolete_switch_use, "-Og", "-Os"); break;
        case 'r': emit_message2(msg_obsolete_switch_use, "-Or", "-O2 or -Ooregvar"); break;
        case 'u': emit_message2(msg_obsolete_switch_use, "-Ou", "-Oouncertain"); break;
        default: report_bad_option(opt);
        }
    }
}

void TOption::handle_syntax(const std::string& opt, std::string more) {
    // The interface choice is a whole word and not a row of letters, so it is taken out before the
    // loop and works only at the start: -SICOM is accepted, but an 'I' after other letters is
    // reported as wrong.
    if (!more.empty() && more[0] == 'I') {
        const std::string u = upper_string(more);
        if (u == "ICOM")
            initial_settings.interface_type = it_interfacecom;
        else if (u == "ICORBA")
            initial_settings.interface_type = it_interfacecorba;
        else
            report_bad_option(opt);
        return;
    }
    for (std::size_t j = 0; j < more.size(); ++j) {
        const std::string rest = more.substr(j + 1);
        switch (more[j]) {
        case '-':
            // Clears the switches listed here and leaves the others alone, among them
            // cs_support_vectors and the compile mode. Later letters add to the result: after
            // -S-g, of the switches listed, just cs_support_goto is on.
            global_switches() -= tglobalswitches{cs_constructor_name, cs_support_exceptions};
            local_switches() -= tlocalswitches{cs_do_assertion, cs_do_inline, cs_ansistrings};
            module_switches() -= tmoduleswitches{cs_support_goto, cs_support_macro,
                                                 cs_support_c_operators, cs_static_keyword};
            break;
        case '2': set_compile_mode_by_name("OBJZVK", true); break;
        case 'a': local_switches().include(cs_do_assertion); break;
        case 'c': module_switches().include(cs_support_c_operators); break;
        case 'd': set_compile_mode_by_name("DELPHI", true); break;
        case 'e': apply_error_options(rest); return;
        case 'f':
            // -Sf- empties the whole feature set and allows nothing behind the sign, so -Sf-x is
            // an error. Any other text is taken as one feature name, and an empty name goes
            // through the same check.
            if (!rest.empty() && rest[0] == '-') {
                if (rest.size() > 1) report_bad_option(opt);
                enabled_features.clear();
            } else if (!feature_from_name(upper_string(rest))) {
                report_bad_option(opt);
            }
            return;
        case 'g': module_switches().include(cs_support_goto); break;
        case 'h': local_switches().include(cs_ansistrings); break;
        case 'i': local_switches().include(cs_do_inline); break;
        case 'k': global_switches().include(cs_load_zvkylix_unit); break;
        case 'm': module_switches().include(cs_support_macro); break;
        case 'o': set_compile_mode_by_name("TP", true); break;
        case 'p': set_compile_mode_by_name("GPC", true); break;
        case 's': global_switches().include(cs_constructor_name); break;
        case 't': module_switches().include(cs_static_keyword); break;
        case 'v': global_switches().include(cs_support_vectors); break;
        case 'x': global_switches().include(cs_support_exceptions); break;
        default: report_bad_option(opt);
        }
    }
}

void TOption::handle_unit_options(const std::string& opt, std::string more) {
    for (char c : more) {
        switch (c) {
        case '-':
            module_switches().exclude(cs_compilesystem);
            global_switches().exclude(cs_check_unit_name);
            break;
        case 'n': global_switches().exclude(cs_check_unit_name); break;
        case 'r': release_unit = true; break;
        case 's': module_switches().include(cs_compilesystem); break;
        // What follows 'p' is a path in the old form, so the loop must end here; otherwise the
        // characters of the path would be read as unit letters.
        case 'p': emit_message2(msg_obsolete_switch_use, "-Up", "-Fu"); return;
        default: report_bad_option(opt);
        }
    }
}

void TOption::handle_windows_options(const std::string& opt, std::string more) {
    for (std::size_t j = 0; j < more.size(); ++j) {
        // Must come before the call of switch_off below, which could remove a sign belonging to
        // the text behind 'B'. An image base is kept from the first option that gives one; later
        // ones are ignored.
        if (more[j] == 'B') {
            if (j + 1 >= more.size()) {
                relocatable_image = true;
                relocatable_image_set = true;
            } else if (!image_base) {
                image_base = more.substr(j + 1);
            }
            return;
        }
        const bool on = !switch_off(more, j + 1);
        switch (more[j]) {
        case 'A': app_type = on ? app_cui : app_native; break;
        case 'C': app_type = on ? app_cui : app_gui; break;
        case 'D':
            use_def_file = on;
            use_def_file_given = true;
            break;
        case 'F': app_type = on ? app_fs : app_cui; break;
        case 'G': app_type = on ? app_gui : app_cui; break;
        case 'I': import_section_flag = on; break;
        // The reverse of 'R': -WN switches relocation off and -WN- switches it on. Both letters
        // also record that the choice was explicit, which keeps handle_debug_info from resetting
        // it.
        case 'N':
            relocatable_image = !on;
            relocatable_image_set = true;
            break;
        case 'R':
            relocatable_image = on;
            relocatable_image_set = true;
            break;
        case 'T': app_type = on ? app_tool : app_cui; break;
        default: report_bad_option(opt);
        }
    }
}

void TOption::handle_linking(const std::string& opt, std::string more) {
    for (std::size_t j = 0; j < more.size(); ++j) {
        // Letters that take a value use the rest of the option after themselves, wherever they
        // stand among the letters.
        std::string rest = more.substr(j + 1);
        auto on = [&] { return !switch_off(more, j + 1); };
        switch (more[j]) {
        case '-':
            global_switches() -= tglobalswitches{cs_link_staticflag, cs_link_strip, cs_link_map};
            set_default_link_static();
            break;
        case 'c': link_with_c_library = true; break;
        case 'D':
            choose_link_type(cs_link_shared, "ZVK_LINK_DYNAMIC", "ZVK_LINK_SMART",
                             "ZVK_LINK_STATIC");
            break;
        case 'd': no_default_lib_path = true; break;
        case 'e': set_switch(global_switches(), cs_link_extern, on()); break;
        case 'f': global_switches().include(cs_link_pthread); break;
        // The counterpart of 'e' on the same switch, with the sign turned round: -Xi clears
        // cs_link_extern and -Xi- sets it. When both letters are given the later one decides.
        case 'i': set_switch(global_switches(), cs_link_extern, !on()); break;
        case 'L': {
            // The first character behind 'L' tells the kind and the rest is the entry: -XLAa=b has
            // kind 'A' and hands "a=b" to the alias map. With nothing behind 'L' the kind is '\0',
            // which no branch accepts, so the option is reported.
            const char kind = rest.empty() ? '\0' : rest[0];
            const std::string pair = rest.empty() ? std::string() : rest.substr(1);
            if (kind == 'A') {
                if (!library_alias_map->add_key_value_pair(pair)) report_bad_option(opt);
            } else if (kind == 'O') {
                if (!library_order_map->add_key_weight_pair(pair)) report_bad_option(opt);
            } else if (kind == 'D') {
                global_switches().include(cs_link_no_default_lib_order);
            } else {
                report_bad_option(opt);
            }
            return;
        }
        case 'M': main_routine_name = rest; return;
        case 'm': set_switch(global_switches(), cs_link_map, on()); break;
        case 'P':
            substitute_build_variables(rest);
            binutils_prefix = rest;
            return;
        case 'p': break;
        case 'r':
            substitute_build_variables(rest);
            rlink_path = rest;
            return;
        case 'S':
            choose_link_type(cs_link_static, "ZVK_LINK_STATIC", "ZVK_LINK_SMART",
                             "ZVK_LINK_DYNAMIC");
            break;
        case 's': set_switch(global_switches(), cs_link_strip, on()); break;
        case 't': global_switches().include(cs_link_staticflag); break;
        case 'v': set_switch(global_switches(), cs_link_opt_vtable, on()); break;
        case 'X':
            choose_link_type(cs_link_smart, "ZVK_LINK_SMART", "ZVK_LINK_STATIC",
                             "ZVK_LINK_DYNAMIC");
            break;
        default: report_bad_option(opt);
        }
    }
}

void TOption::handle_asm_listing(const std::string& opt, std::string more) {
    // Any -a option keeps the assembler file, even one without letters; the '-' in the loop clears
    // this again together with the listing switches. Letters after it add their own switch but do
    // not bring cs_asm_leave back.
    global_switches().include(cs_asm_leave);
    for (std::size_t j = 0; j < more.size(); ++j) {
        switch (more[j]) {
        case '-':
            global_switches() -= tglobalswitches{cs_asm_leave,    cs_asm_pipe,      cs_asm_source,
                                                 cs_asm_regalloc, cs_asm_tempalloc, cs_asm_nodes};
            break;
        case 'l': global_switches().include(cs_asm_source); break;
        case 'n': global_switches().include(cs_asm_nodes); break;
        case 'r': global_switches().include(cs_asm_regalloc); break;
        case 't': global_switches().include(cs_asm_tempalloc); break;
        case 'p': {
            const bool on = !switch_off(more, j + 1);
            global_switches().exclude(cs_asm_leave);
            set_switch(global_switches(), cs_asm_pipe, on);
            break;
        }
        default: report_bad_option(opt);
        }
    }
}

void TOption::handle_debug_info(const std::string& opt, std::string more) {
    // A leading sign belongs to -g as a whole and is removed before the letters are read. -g-
    // therefore clears the debug settings and leaves nothing for the loop, while -gl- has its sign
    // behind 'l' and switches off just the line information.
    if (switch_off(more, 0)) {
        module_switches().exclude(cs_debuginfo);
        global_switches() -= tglobalswitches{cs_use_heaptrc, cs_use_lineinfo};
        local_switches().exclude(cs_checkpointer);
        trash_pattern_index = -1;
    } else {
        module_switches().include(cs_debuginfo);
    }
    // Debug information turns relocation off by default, but an explicit -WR, -WN or bare -WB
    // wins. Thanks to relocatable_image_set this holds in whichever order the options come.
    if (!relocatable_image_set) relocatable_image = false;
    for (std::size_t j = 0; j < more.size(); ++j) {
        auto on = [&] { return !switch_off(more, j + 1); };
        switch (more[j]) {
        case 'c': set_switch(local_switches(), cs_checkpointer, on()); break;
        case 'd': debug_format_choice = dbg_dwarf2; break;
        case 'h': set_switch(global_switches(), cs_use_heaptrc, on()); break;
        case 'l': set_switch(global_switches(), cs_use_lineinfo, on()); break;
        case 's': debug_format_choice = dbg_stabs; break;
        // Each 't' moves on to the next of four patterns, and -1 means none: starting from -1, -gt
        // gives 0, -gttt gives 2, and a fifth 't' comes round to 0 again. -gt- goes back to -1.
        case 't': trash_pattern_index = on() ? (trash_pattern_index + 1) % 4 : -1; break;
        case 'v': set_switch(global_switches(), cs_gdb_valgrind, on()); break;
        case 'w':
            debug_format_choice = dbg_dwarf2;
            // The digit is optional and belongs to 'w', so it is skipped here. In -gw3l the step
            // lands on '3' after choosing DWARF 3, and the loop then goes on with 'l'. A plain
            // -gw, or one with another letter behind it, means DWARF 2.
            if (j + 1 < more.size() && (more[j + 1] == '2' || more[j + 1] == '3')) {
                if (more[j + 1] == '3') debug_format_choice = dbg_dwarf3;
                ++j;
            }
            break;
        default: report_bad_option(opt);
        }
    }
}

void TOption::handle_target(const std::string& opt, const std::string& more) {
    const std::string name = upper_string(more);
    // The first target given stays. -T is interpreted in both passes, so meeting the same name
    // again is normal and passes silently; a different name brings a warning and changes nothing.
    if (target_option_given != system_none) {
        const tsysteminfo* chosen = target_registry[target_option_given].get();
        const std::string short_name = chosen ? chosen->short_name : target_info.short_name;
        if (name != upper_string(short_name)) emit_message1(msg_target_already_set, short_name);
        return;
    }
    // define_target_macros works on the current target_info, so the old symbols must go before
    // select_target switches to the new target and the new ones can come only after it. In another
    // order symbols of the old target would remain defined.
    define_target_macros(false);
    target_option_given = find_target_by_name(name);
    if (target_option_given == system_none) report_bad_option(opt);
    select_target(target_option_given);
    define_target_macros(true);
}

void TOption::handle_script_mode(const std::string& opt, std::string more) {
    const tglobalswitches script_switches{cs_asm_extern, cs_link_nolink, cs_link_extern};
    // -s- must stand alone and takes back just the three script switches. What -st or -sr added
    // beyond these, such as cs_link_on_target or cs_no_regalloc, stays set.
    if (switch_off(more, 0)) {
        if (!more.empty()) report_bad_option(opt);
        global_switches() -= script_switches;
        return;
    }
    global_switches() += script_switches;
    // The text is compared as a whole, not letter by letter, so -sh, -st and -sr cannot be
    // combined: -sht is an error. A plain -s leaves cs_link_on_target as it was.
    if (more == "h") {
        global_switches().exclude(cs_link_on_target);
    } else if (more == "t") {
        global_switches().include(cs_link_on_target);
    } else if (more == "r") {
        global_switches() += tglobalswitches{cs_no_regalloc, cs_asm_leave};
    } else if (!more.empty()) {
        report_bad_option(opt);
    }
}

void TOption::handle_define(const std::string& more) {
    // The first ":=" separates name and value. For -dSIZE:=20 it is found at 4, so the name is
    // "SIZE" and the value starts at 6 with "20". Without it the whole text is a symbol to define.
    // An empty name is ignored in both forms, but an empty value is passed on.
    const std::size_t assign = more.find(":=");
    if (assign == std::string::npos) {
        if (!more.empty()) define_builtin_macro(more);
        return;
    }
    const std::string name = more.substr(0, assign);
    if (!name.empty()) set_builtin_compiler_var(name, more.substr(assign + 2));
}

void TOption::handle_output_name(const std::string& opt, std::string more) {
    substitute_build_variables(more);
    if (more.empty()) report_bad_option(opt);
    // A directory in the name replaces exe_output_path, so it competes with -FE and the later
    // option wins. For -oout/prog the directory part goes there and "prog" becomes the output
    // name; a name without a directory leaves the path alone.
    const std::string dir = extract_file_path(more);
    if (!dir.empty()) exe_output_path = normalize_path(dir, true);
    output_file_name = extract_file_name(more);
}

void TOption::handle_profile(const std::string& opt, const std::string& more) {
    // Compares the whole text instead of using switch_off, so just g, g+, g- and - are accepted; a
    // bare -p is an error. The switch and the ZVK_PROFILE symbol change together and must be kept
    // in step.
    if (more == "g" || more == "g+") {
        module_switches().include(cs_profile);
        define_builtin_macro("ZVK_PROFILE");
    } else if (more == "g-" || more == "-") {
        module_switches().exclude(cs_profile);
        undefine_builtin_macro("ZVK_PROFILE");
    } else {
        report_bad_option(opt);
    }
}

// Defines or undefines the symbols of the target that is in target_info at the time of the call:
// its short name and the entries of extra_defines. handle_target calls it on both sides of the
// change of target.
void TOption::define_target_macros(bool define) {
    auto apply = [define](const std::string& name) {
        if (name.empty()) return;
        if (define)
            define_builtin_macro(name);
        else
            undefine_builtin_macro(name);
    };
    apply(target_info.short_name);
    std::string extra = target_info.extra_defines;
    while (!extra.empty()) {
        const std::size_t semi = extra.find(';');
        // Takes one entry up to the next ';'. For "A;B" the first round applies "A" and keeps "B";
        // the second finds no ';', so substr takes all that is left and the string becomes empty,
        // which ends the loop. Empty entries, as in "A;;B", are skipped by `apply`.
        apply(extra.substr(0, semi));
        extra = semi == std::string::npos ? std::string() : extra.substr(semi + 1);
    }
}

} // namespace kqc
