// The named directives: one handler per directive, each reading its own argument from the
// current scanner, and the table that registers them into the directive dictionaries.
#include "parser/scandir.h"

#include <iostream>
#include <string>

#include "arm/rabase.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/charset.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "parser/modes.h"
#include "parser/parser.h"
#include "parser/scanner.h"
#include "parser/switches.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/symtable.h"

namespace kqc {

// Each directive name leads to a handler without parameters, which reads its argument from the
// scanner and stores the outcome in `current_settings`, the current module or a global option.
// Switches set through `set_pending_local_switch` go into a pending set first, while module
// switches, packing values and modes are written at once. Handlers that offer a fixed set of
// numbers or words share `read_choice`, and free text comes through `comment_text`.
// `settings_stack` carries saved local switches from PUSH to POP. `register_named_directives` has
// to run before any of the names can be found in the dictionaries.
tsettings_stack settings_stack;

namespace {

// ---------------------------------------------------------------------------------------------
// Argument helpers

void skip_blanks() {
    scanner().skip_blanks();
}

/// Blanks skipped, then an identifier in upper case (empty when none follows).
std::string read_word() {
    skip_blanks();
    return scanner().read_id_string();
}

/// The rest of the directive's comment. Reading up to the closing brace may reach the end of
/// the file, which moves the message position there; messages stay at the directive.
std::string comment_text() {
    tfileposinfo at_directive = current_filepos;
    std::string text = scanner().read_comment_text();
    current_filepos = at_directive;
    return text;
}

/// Blanks skipped, then the rest of the directive's comment.
std::string rest_of_comment() {
    skip_blanks();
    return comment_text();
}

/// Blanks skipped, then a number's text as written; empty when no digit follows.
std::string read_number_arg() {
    skip_blanks();
    // Nothing but blanks is consumed when no digit follows, so the caller can still read a word
    // from the same place; `read_choice` relies on this.
    if (!is_digit(current_char)) return {};
    scanner().read_number();
    return pattern;
}

/// The decimal value of a number text; -1 when it is empty or too large for the checks here.
int32_t small_number(const std::string& text) {
    // At most nine digits are accepted, so the largest result is 999999999 and `v` cannot
    // overflow. "16" gives 1, then 1 * 10 + 6 = 16. A text holding anything but digits also gives
    // -1.
    if (text.empty() || text.size() > 9) return -1;
    int32_t v = 0;
    for (char c : text) {
        if (!is_digit(c)) return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

/// The argument of LINK and RESOURCE: a quoted string (the rest of the comment is dropped by
/// the dispatcher), else the rest of the comment without surrounding blanks.
std::string read_file_argument() {
    skip_blanks();
    if (current_char == '\'') return scanner().read_quoted_string();
    return trim_blanks(comment_text());
}

bool target_in(std::initializer_list<tsystem> group) {
    for (tsystem s : group)
        if (target_info.system == s) return true;
    return false;
}

// Decides whether PIC is refused and whether the four directives built on `dir_windows_value` give
// a warning.
bool windows_target() {
    return target_in({system_i386_Win32, system_x86_64_win64, system_arm_wince, system_ia64_win64,
                      system_i386_wince});
}
// Shared by DESCRIPTION and VERSION, which treat a miss differently: DESCRIPTION warns and still
// stores its text, VERSION stops. The 64-bit Windows systems are not in this group.
bool description_target() {
    return target_in({system_i386_OS2, system_i386_Win32, system_i386_Netware, system_i386_wdosx,
                      system_i386_EMX, system_i386_netwlibc});
}
bool netware_target() {
    return target_in({system_i386_Netware, system_i386_netwlibc});
}
bool apptype_target() {
    return target_in({system_i386_OS2, system_i386_Win32, system_powerpc_macos, system_i386_EMX,
                      system_x86_64_win64, system_arm_wince, system_ia64_win64, system_i386_wince,
                      system_arm_nds});
}

// ---------------------------------------------------------------------------------------------
// Common handler shapes

/// '+' or '-', or 0 after the scanner reported a bad state.
char read_state() {
    char s = scanner().read_switch_state();
    // Folding every other answer into 0 lets callers write `if (char s = read_state())` and leave
    // the setting alone after a bad state.
    return (s == '+' || s == '-') ? s : 0;
}

// A long name acts through the switch letter given in its table row: RANGECHECKS with '+' becomes
// `apply_switch_directive('R', '+')`.
void letter_switch(char letter) {
    if (char s = read_state()) apply_switch_directive(letter, s);
}

// The change goes to the pending set and not to `current_settings`, so code that needs the
// up-to-date local switches must call `apply_pending_local_switches` first, as `dir_push` does.
void local_switch(tlocalswitch sw) {
    if (char s = read_state()) set_pending_local_switch(sw, s == '+');
}

// Besides '+' and '-' this accepts '*', which goes back to the value in `initial_settings`, not to
// the one in force before the last change. Any other state leaves the switch as it was.
void local_switch_with_default(tlocalswitch sw) {
    char s = scanner().read_switch_state_default();
    if (s == '*')
        set_pending_local_switch(sw, initial_settings.local_switches.contains(sw));
    else if (s == '+' || s == '-')
        set_pending_local_switch(sw, s == '+');
}

// Unlike a local switch this takes effect immediately, which lets `dir_profile` test the set right
// after the call.
void module_switch(tmoduleswitch sw) {
    char s = read_state();
    if (s == '+')
        current_settings.module_switches.include(sw);
    else if (s == '-')
        current_settings.module_switches.exclude(sw);
}

void verbosity_switch(char letter) {
    // The letter and the state are joined into one text, so HINTS with '-' passes "H-".
    if (char s = read_state()) apply_verbosity_letters(std::string{letter, s});
}

void user_message(int32_t nr) {
    emit_message1(nr, rest_of_comment());
}

// The table holds plain `void (*)()` pointers, so the letter, switch or message number is baked in
// as a template argument. This and the four templates below each give one such function per value
// used in the table.
template <char L> void dir_letter() {
    letter_switch(L);
}
template <tlocalswitch S> void dir_local() {
    local_switch(S);
}
template <tmoduleswitch S> void dir_module() {
    module_switch(S);
}
template <char L> void dir_verbosity() {
    verbosity_switch(L);
}
template <int32_t N> void dir_message() {
    user_message(N);
}

// ---------------------------------------------------------------------------------------------
// Switches with extras

void dir_checkpointer() {
    local_switch_with_default(cs_checkpointer);
}

void dir_profile() {
    module_switch(cs_profile);
    // The macro follows the set and not the argument. After a bad state the switch is unchanged,
    // and the macro is simply brought in line with it again.
    if (current_settings.module_switches.contains(cs_profile))
        define_builtin_macro("ZVK_PROFILE");
    else
        undefine_builtin_macro("ZVK_PROFILE");
}

// On a Windows target the argument is left unread and the module switch keeps its value.
void dir_pic() {
    if (windows_target())
        emit_message(msgid::scan_w_picdirectiveignored);
    else
        module_switch(cs_create_pic);
}

// ---------------------------------------------------------------------------------------------
// User messages

void dir_message_kind() {
    // Takes either a quoted text alone, which becomes a note, or a kind word followed by a text,
    // quoted or not. Thus `ERROR 'no target'` emits "no target" as a user error. An argument that
    // does not start with a quote always has its first word taken as the kind.
    skip_blanks();
    int32_t nr = msgid::scan_n_userdefined;
    if (current_char != '\'') {
        std::string kind = scanner().read_id_string();
        if (kind == "WARN" || kind == "WARNING")
            nr = msgid::scan_w_userdefined;
        else if (kind == "ERROR")
            nr = msgid::scan_e_userdefined;
        else if (kind == "FATAL")
            nr = msgid::scan_f_userdefined;
        else if (kind == "HINT")
            nr = msgid::scan_h_userdefined;
        else if (kind == "NOTE")
            nr = msgid::scan_n_userdefined;
        else {
            // An unknown kind is reported by that word alone; the text after it is neither read
            // nor emitted.
            emit_message1(msgid::scan_w_illegalcompilerdirective, kind);
            return;
        }
        // The quote test below looks at one character only. Without this skip, a quoted text after
        // the kind word would be taken as plain comment text, quotes included.
        skip_blanks();
    }
    std::string text = current_char == '\'' ? scanner().read_quoted_string() : comment_text();
    emit_message1(nr, text);
}

// ---------------------------------------------------------------------------------------------
// Packing and alignment

template <int8_t N> void dir_record_packing() {
    // The number is part of the directive's name (A1, A2, A4, A8), so there is no argument to read
    // and nothing to check.
    current_settings.record_packing = N;
}
// Z1, Z2 and Z4 work the same way for enumerations; PACKENUM is the form that reads its value.
template <int8_t N> void dir_enum_packing() {
    current_settings.enum_packing = N;
}

/// A word argument and the value it stands for.
struct tword_value {
    std::string_view word;
    int8_t value;
};

/// The argument of the packing-like directives: after blanks a number of `numbers` or a word of
/// `words` goes into `target`; anything else is message `error` with the text found.
void read_choice(int8_t& target, std::initializer_list<int8_t> numbers,
                 std::initializer_list<tword_value> words, int32_t error) {
    // A number and a word exclude each other: once digits are found, the words are not tried. With
    // `{1, 2, 4, 8}`, "8" is stored, while "3" matches nothing, so the message carries "3" and
    // `target` keeps its old value.
    std::string text = read_number_arg();
    if (!text.empty()) {
        // An unusable number comes back as -1. The number lists must therefore not contain -1; a
        // setting that needs it gets it through a word, as "C" does for PACKRECORDS.
        int32_t v = small_number(text);
        for (int8_t n : numbers)
            if (v == n) {
                target = n;
                return;
            }
    } else {
        // The blanks are already skipped by `read_number_arg`. The word arrives in upper case, so
        // the words in the lists must be written in upper case too. If no word follows, the
        // message is emitted with an empty text.
        text = scanner().read_id_string();
        for (const tword_value& w : words)
            if (text == w.word) {
                target = w.value;
                return;
            }
    }
    emit_message1(error, text);
}

// Shared by ALIGN and PACKRECORDS. New entries must fit `int8_t`, the type of the setting they are
// stored in.
constexpr std::initializer_list<int8_t> packing_numbers = {1, 2, 4, 8, 16, 32};

// Writes the same setting as PACKRECORDS and A1 to A8, so the last of them wins. MAC68K, POWER and
// RESET are known only while `m_mac` is on; in other modes they give the alignment error.
void dir_align() {
    int8_t& packing = current_settings.record_packing;
    if (current_settings.mode_switches.contains(m_mac))
        read_choice(packing, packing_numbers,
                    {{"ON", 4}, {"OFF", 1}, {"MAC68K", 2}, {"POWER", 4}, {"RESET", 0}},
                    msgid::scan_e_illegalrecordalignment);
    else
        read_choice(packing, packing_numbers, {{"ON", 4}, {"OFF", 1}},
                    msgid::scan_e_illegalrecordalignment);
}

// -1 and 0 can be reached only through words, since neither is in `packing_numbers`: a written 0
// is an error, while NORMAL stores 0.
void dir_packrecords() {
    read_choice(current_settings.record_packing, packing_numbers,
                {{"C", -1}, {"NORMAL", 0}, {"DEFAULT", 0}}, msgid::scan_e_illegalrecordalignment);
}

// NORMAL and DEFAULT store 4 here, not 0 as in PACKRECORDS and PACKSET. MINENUMSIZE uses this
// handler as well.
void dir_packenum() {
    read_choice(current_settings.enum_packing, {1, 2, 4}, {{"NORMAL", 4}, {"DEFAULT", 4}},
                msgid::scan_e_illegalenumminimum);
}

void dir_packset() {
    read_choice(current_settings.set_packing, {1, 2, 4, 8},
                {{"FIXED", 0}, {"DEFAULT", 0}, {"NORMAL", 0}},
                msgid::scan_e_illegalsetpackingvalue);
}

void dir_codealign() {
    // A bad item is skipped by the parser; the directive reports nothing.
    (void)parse_alignment_settings(rest_of_comment(), current_settings.alignment);
}

// ---------------------------------------------------------------------------------------------
// Search paths (heading only)

using tpath_member = std::unique_ptr<TSearchPathList> tmodule::*;

// The member pointer selects which of the module's path lists receives the text. When
// `heading_switch_allowed` refuses, the argument is not read and no list is created.
void add_module_path(tpath_member member, bool relative) {
    if (!heading_switch_allowed()) return;
    std::string text = rest_of_comment();
    std::unique_ptr<TSearchPathList>& list = current_module->*member;
    // The lists are created on first use, so a module without such a directive may hold a null
    // pointer here.
    if (!list) list = std::make_unique<TSearchPathList>();
    if (relative)
        list->add_path_relative(current_module->path, text, false);
    else
        list->add_path(text, false);
}

void dir_includepath() {
    add_module_path(&tmodule::local_include_search_path, false);
}
void dir_objectpath() {
    add_module_path(&tmodule::local_object_search_path, false);
}
void dir_librarypath() {
    add_module_path(&tmodule::local_library_search_path, false);
}
// The only one of the four path directives that passes `relative`, so its entries are added with
// the module's own path as their base.
void dir_unitpath() {
    add_module_path(&tmodule::local_unit_search_path, true);
}

// ---------------------------------------------------------------------------------------------
// Files to link

constexpr uint32_t link_mode_flags = 1;

// Serves both L and LINK. The name always goes through `change_file_ext` with the target's object
// extension, whereas `dir_resource` adds an extension only when there is none.
void dir_link() {
    std::string name = read_file_argument();
    if (name.empty() || !current_module) return;
    name = change_file_ext(normalize_file_name(name), target_info.obj_ext);
    current_module->link_other_objects.add(name, link_mode_flags);
}

/// Drops a leading quote and the next occurrence of the same quote character.
std::string strip_quotes(std::string name) {
    if (name.empty() || (name[0] != '\'' && name[0] != '"')) return name;
    char q = name[0];
    name.erase(0, 1);
    // Only one matching quote is removed, wherever it stands: `"c"` gives `c`, and a name without
    // a closing quote loses just the first character.
    if (auto p = name.find(q); p != std::string::npos) name.erase(p, 1);
    return name;
}

// Reads a library name and, after a comma, an optional mode. From `c, static` the comma splits off
// the name "c" and the mode " static", which is trimmed and raised to "STATIC".
void dir_linklib() {
    skip_blanks();
    std::string name;
    std::string mode;
    if (current_char == '\'') {
        name = scanner().read_quoted_string();
        std::string rest = comment_text();
        // The comma is searched for only behind the quoted string, so a comma inside the quotes
        // stays in the name. Text between the closing quote and the comma is dropped.
        if (auto comma = rest.find(','); comma != std::string::npos) mode = rest.substr(comma + 1);
    } else {
        std::string rest = comment_text();
        auto comma = rest.find(',');
        // Without a comma `find` returns `npos`, and `substr(0, npos)` takes the whole text as the
        // name.
        name = rest.substr(0, comma);
        if (comma != std::string::npos) mode = rest.substr(comma + 1);
    }
    name = trim_blanks(name);
    mode = upper_string(trim_blanks(mode));
    // An empty name or a bare pair of quotes ends the directive without a message.
    if (name.empty() || name == "''" || name == "\"\"") return;
    // Needed for names in double quotes: only a single quote leads to `read_quoted_string`, so
    // `"c"` arrives here with its quotes still on.
    name = strip_quotes(name);
    bool is_static;
    if (mode.empty())
        is_static = extract_file_ext(name) == target_info.static_lib_ext;
    else if (mode == "STATIC")
        is_static = true;
    else if (mode == "SHARED")
        is_static = false;
    else {
        emit_comment(level_error, "Wrong link mode specified: \"" + mode + "\"");
        // After the error the library is still recorded, as a shared one.
        is_static = false;
    }
    // Tested only now, so a wrong mode is reported even when there is no current module.
    if (!current_module) return;
    name = normalize_file_name(name);
    if (is_static)
        current_module->link_other_static_libs.add(name, link_mode_flags);
    else
        current_module->link_other_shared_libs.add(name, link_mode_flags);
}

void dir_resource() {
    std::string name = read_file_argument();
    if (name.empty()) return;
    // A leading '*' stands for the module's base name: in a module with base name "demo", `*.res`
    // becomes "demo.res". This must come before the extension test, which looks at the finished
    // name.
    if (name[0] == '*' && current_module) name = current_module->base_name + name.substr(1);
    name = normalize_file_name(name);
    if (extract_file_ext(name).empty()) name += target_info.res_ext;
    // A target without a resource compiler gets the error before the module's flags or file list
    // are touched.
    if (target_info.res_compiler == res_none) {
        emit_message(msgid::scan_e_resourcefilesarenot);
        return;
    }
    if (!current_module) return;
    current_module->flags |= static_cast<int32_t>(modflag_resource_files);
    // With `res_emxbind` the module keeps only its first resource file; each further one gives the
    // warning and is not appended.
    if (target_info.res_compiler == res_emxbind && !current_module->resource_files.is_empty())
        emit_message(msgid::scan_w_onlyoneresourcefile);
    else
        current_module->resource_files.append(name);
}

// ---------------------------------------------------------------------------------------------
// Target and program options

void dir_apptype() {
    // On other targets the word is not even read, and Delphi mode only changes which message is
    // given.
    if (!apptype_target()) {
        emit_message(current_settings.mode_switches.contains(m_delphi)
                         ? msgid::scan_n_apptypeisnotsupported
                         : msgid::scan_w_apptypeisnotsupported);
        return;
    }
    if (!heading_switch_allowed()) return;
    std::string word = read_word();
    // GUI and CONSOLE count on every target that gets this far; the other words are tested
    // together with their target. TOOL on Win32 therefore falls through to the final warning,
    // which leaves `app_type` unchanged.
    tsystem t = target_info.system;
    if (word == "GUI")
        app_type = app_gui;
    else if (word == "CONSOLE")
        app_type = app_cui;
    else if (word == "NATIVE" &&
             (t == system_i386_Win32 || t == system_x86_64_win64 || t == system_ia64_win64))
        app_type = app_native;
    else if (word == "FS" && (t == system_i386_OS2 || t == system_i386_EMX))
        app_type = app_fs;
    else if (word == "TOOL" && t == system_powerpc_macos)
        app_type = app_tool;
    else if (word == "ARM9" && t == system_arm_nds)
        app_type = app_arm9;
    else if (word == "ARM7" && t == system_arm_nds)
        app_type = app_arm7;
    else
        emit_message1(msgid::scan_w_unsupportedapplication, word);
}

/// APPNAME and APPID: the PalmOS database's name and creator id, the rest of the comment; on
/// another target a warning, and the text is taken all the same.
template <int32_t Warning, std::string& Setting> void dir_palmos_text() {
    if (target_info.system != system_arm_palmos) emit_message(Warning);
    Setting = trim_blanks(rest_of_comment());
}

void dir_description() {
    if (!description_target()) emit_message(msgid::scan_w_descriptionisnotsupported);
    // Only the leading blanks are dropped; unlike APPNAME and APPID, blanks at the end stay in the
    // text. The flag set next records that the directive was given, even with an empty text.
    description = rest_of_comment();
    description_set = true;
}

/// One part of a VERSION text: a number 0-65535, else -1.
int32_t read_version_part(std::string& text) {
    // `text` is an output: it keeps the part as written for the error message and the version
    // string, so "007" counts as 7 but is still shown as "007".
    text = read_number_arg();
    int32_t v = small_number(text);
    return (v >= 0 && v <= 65535) ? v : -1;
}

// Takes one, two or, on NetWare, three parts. The parts 1, 2 and 3 give the string "1,2,3" on a
// NetWare target; elsewhere reading stops after the second part and the string is "1.2".
void dir_version() {
    if (!description_target()) {
        emit_message(msgid::scan_n_versionisnotsupported);
        return;
    }
    if (compile_level != 1) {
        emit_message(msgid::scan_n_versiononlyforexes);
        return;
    }
    std::string text;
    int32_t major = read_version_part(text);
    if (major < 0) {
        emit_message1(msgid::scan_w_wrongformatforversion, text);
        return;
    }
    if (current_char != '.') {
        // A major part alone sets only the string; the numeric major and minor versions keep their
        // values.
        dll_version_string = text;
        return;
    }
    scanner().next_char();
    std::string minor_text;
    int32_t minor = read_version_part(minor_text);
    if (minor < 0) {
        emit_message1(msgid::scan_w_wrongformatforversion, minor_text);
        return;
    }
    if (current_char == '.' && netware_target()) {
        scanner().next_char();
        std::string revision_text;
        int32_t revision = read_version_part(revision_text);
        // Nothing has been stored up to here, so a bad revision also leaves the major and minor
        // version as they were. Keep the assignments after the last check.
        if (revision < 0) {
            emit_message1(msgid::scan_w_wrongformatforversion, revision_text);
            return;
        }
        dll_major_version = static_cast<uint16_t>(major);
        dll_minor_version = static_cast<uint16_t>(minor);
        dll_revision = static_cast<uint16_t>(revision);
        dll_version_string = text + "," + minor_text + "," + revision_text;
        return;
    }
    // `read_version_part` lets only 0 to 65535 through, so the casts to `uint16_t` lose nothing.
    dll_major_version = static_cast<uint16_t>(major);
    dll_minor_version = static_cast<uint16_t>(minor);
    dll_version_string = text + "." + minor_text;
}

/// The value of a number argument; the scanner reads every radix.
uint32_t read_value() {
    skip_blanks();
    return static_cast<uint32_t>(scanner().read_number_value());
}

// The target's setting and its flag are reference template arguments, so one body serves
// IMAGEBASE, MAXSTACKSIZE, MINSTACKSIZE and SETPEFLAGS. Off Windows the warning is given, but the
// value is stored and the flag set all the same.
template <int32_t Warning, uint32_t& Value, bool& Set> void dir_windows_value() {
    if (!windows_target()) emit_message(Warning);
    Value = read_value();
    Set = true;
}

// Reads a stack size and, after a comma, an optional heap size. Sizes up to 1024 are passed over
// without a message: `65536,512` sets `stack_size` to 65536 and leaves `heap_size` alone. Values
// above 2147483647 turn negative in the cast and are passed over too.
void dir_memory() {
    int32_t stack = static_cast<int32_t>(read_value());
    if (stack > 1024) stack_size = stack;
    skip_blanks();
    if (current_char != ',') return;
    scanner().next_char();
    int32_t heap = static_cast<int32_t>(read_value());
    if (heap > 1024) heap_size = heap;
}

// The text is stored on every target; a target other than NetWare only adds the warning.
template <std::string& Target> void netware_text(const char* warning) {
    if (!netware_target()) emit_comment(level_warning, warning);
    Target = rest_of_comment();
}
void dir_screenname() {
    netware_text<screen_name>("Screenname only supported for target netware");
}
void dir_threadname() {
    netware_text<thread_name>("Threadname only supported for target netware");
}
void dir_copyright() {
    netware_text<copyright_text>("Copyright only supported for target netware");
}

// ---------------------------------------------------------------------------------------------
// Code generation settings

void dir_asmmode() {
    std::string word = read_word();
    // The word is read first because this warning shows it. The warning does not end the
    // directive: the mode below is changed even inside an assembler statement.
    if (in_asm_statement) emit_message1(msgid::scan_w_asmreaderswitchisnot, word);
    tasmmode mode;
    if (word == "DEFAULT")
        current_settings.asm_mode = initial_settings.asm_mode;
    else if (find_asm_mode(word, mode))
        current_settings.asm_mode = mode;
    else
        emit_message1(msgid::scan_e_illegalassemblerstyle, word);
}

// A missing word is the "directive expected" message and an unknown one a different message naming
// the word; in both cases the default convention stays as it was.
void dir_calling() {
    std::string word = read_word();
    tproccalloption value;
    if (word.empty())
        emit_message(msgid::parser_e_proceduredirectiveexpected);
    else if (calling_convention_from_name(word, value))
        current_settings.default_calling = value;
    else
        emit_message1(msgid::parser_w_unknownproceduredirective, word);
}

void dir_fputype() {
    tfputype value;
    // The text is raised to upper case here because `comment_text`, unlike `read_word`, does not
    // do it.
    if (fpu_type_from_name(upper_string(trim_blanks(rest_of_comment())), value))
        current_settings.fpu_type = value;
    else
        emit_comment(level_error, "Illegal FPU type");
}

void dir_interfaces() {
    std::string word = read_word();
    if (word == "CORBA")
        current_settings.interface_type = it_interfacecorba;
    else if (word == "COM")
        current_settings.interface_type = it_interfacecom;
    else if (word == "DEFAULT")
        current_settings.interface_type = initial_settings.interface_type;
    else
        emit_message(msgid::scan_e_illegalinterfacetype);
}

// NORMAL and DEFAULT store -1, which no written number can give, so they stay distinct from an
// explicit 0.
void dir_maxfpuregisters() {
    read_choice(current_settings.max_fpu_registers, {0, 1, 2, 3, 4, 5, 6, 7, 8},
                {{"NORMAL", -1}, {"DEFAULT", -1}}, msgid::scan_e_illegalvalueforfpu);
}

void dir_optimization() {
    std::string word = read_word();
    // ON, OFF and DEFAULT replace the whole set, so ON also clears any switch outside these five.
    // Any other word goes to `parse_optimizer_switches` together with the current set.
    if (word == "ON")
        current_settings.optimizer_switches = {cs_opt_level1, cs_opt_level2, cs_opt_regvar,
                                               cs_opt_stackframe, cs_opt_tailrecursion};
    else if (word == "OFF")
        current_settings.optimizer_switches = {};
    else if (word == "DEFAULT")
        current_settings.optimizer_switches = initial_settings.optimizer_switches;
    else if (!parse_optimizer_switches(word, current_settings.optimizer_switches))
        emit_message1(msgid::scan_e_illegaloptimization, word);
}

void dir_codepage() {
    if (!heading_switch_allowed()) return;
    std::string name = trim_blanks(rest_of_comment());
    std::string upper = upper_string(name);
    // Both spellings are stored as "utf8" without asking `code_page_available`. The argument is
    // the rest of the comment and not a word, so that names with a hyphen arrive whole.
    if (upper == "UTF8" || upper == "UTF-8")
        current_settings.source_codepage = "utf8";
    else if (code_page_available(name))
        current_settings.source_codepage = cut_string(name, codepage_string_max);
    else
        emit_message(msgid::option_e_unknowncodepage);
}

void dir_mode() {
    if (!heading_switch_allowed()) return;
    std::string name = read_word();
    // Repeating MACPAS while `m_mac` is already on is accepted even after the module's permission
    // has been used up.
    bool macpas_again = current_settings.mode_switches.contains(m_mac) && name == "MACPAS";
    if (current_module->mode_switch_allowed || macpas_again) {
        if (!set_compile_mode_by_name(name, false))
            emit_message1(msgid::scan_w_illegalcompilerswitch, name);
    } else
        emit_message1(msgid::scan_e_modeswitchnotallowed, name);
    // The permission is cleared after every attempt that gets this far, including one with an
    // unknown mode name, so a later MODE is normally refused with an error.
    current_module->mode_switch_allowed = false;
}

// ---------------------------------------------------------------------------------------------
// Settings stack (MacPas)

void dir_push() {
    if (settings_stack.count >= tsettings_stack::capacity) {
        emit_message(msgid::scan_f_toomanylevelsofpush);
        return;
    }
    // A switch directive just before PUSH may still be pending. Without this call the saved set
    // would miss it, and POP would bring back the older state.
    apply_pending_local_switches();
    // `count` is the index of the next free slot: the first PUSH fills `sets[0]` and makes `count`
    // 1, and POP lowers it to 0 before reading `sets[0]`. Only local switches are saved; packing,
    // modes and module switches keep their values across a POP.
    settings_stack.sets[static_cast<std::size_t>(settings_stack.count++)] =
        current_settings.local_switches;
}

void dir_pop() {
    if (settings_stack.count <= 0) {
        emit_message(msgid::scan_e_apopwithoutapreceding);
        return;
    }
    // Like a switch directive, the restored set takes effect from the next token.
    pending_local_switches = settings_stack.sets[static_cast<std::size_t>(--settings_stack.count)];
    // The whole pending set was assigned directly and not through `set_pending_local_switch`, so
    // the change has to be flagged here.
    local_switches_changed = true;
}

// ---------------------------------------------------------------------------------------------
// Others

void dir_wait() {
    // The info level is turned on so that the prompt is not held back by the verbosity setting,
    // and is turned off afterwards only if it was off before.
    bool had_info = (status.verbosity & level_info) != 0;
    status.verbosity |= level_info;
    emit_message(msgid::scan_i_pressreturntocontinue);
    std::string line;
    // End of input goes on like an empty line.
    std::getline(std::cin, line);
    if (!had_info) status.verbosity &= ~static_cast<int32_t>(level_info);
}

void dir_warn() {
    // The first word is read only to get past it, so that the second call finds the state. Any
    // state other than ON or OFF, including a missing one, is an error.
    read_word();
    std::string state = read_word();
    if (state != "ON" && state != "OFF") emit_message(msgid::scan_e_illegalstateforwarn);
}

// Gives accepted directives without any effect an entry in the table; their argument stays unread.
void dir_ignored() {}

// ---------------------------------------------------------------------------------------------
// The table

struct tnamed_directive {
    std::string_view name;
    tdirectivemode scope;
    void (*handler)();
};

constexpr tdirectivemode all = directive_all;
constexpr tdirectivemode mac = directive_mac;

// Several names may share a handler, such as R and RESOURCE. The rows are not in strict
// alphabetical order (BOOLEVAL stands before BITPACKING), so they cannot be searched by halving.
// `mac` marks the four names registered with the MacPas scope: ERRORC, LIBEXPORT, POP and PUSH.
constexpr tnamed_directive named_directives[] = {
    {"A1", all, dir_record_packing<1>},
    {"A2", all, dir_record_packing<2>},
    {"A4", all, dir_record_packing<4>},
    {"A8", all, dir_record_packing<8>},
    {"ALIGN", all, dir_align},
    {"APPID", all, dir_palmos_text<msgid::scan_w_appidisonlysupported, palmos_application_id>},
    {"APPNAME", all,
     dir_palmos_text<msgid::scan_w_appnameisonlysupported, palmos_application_name>},
    {"APPTYPE", all, dir_apptype},
    {"ASMMODE", all, dir_asmmode},
    {"ASSERTIONS", all, dir_letter<'C'>},
    {"BOOLEVAL", all, dir_letter<'B'>},
    {"BITPACKING", all, dir_local<cs_bitpacking>},
    {"CALLING", all, dir_calling},
    {"CHECKPOINTER", all, dir_checkpointer},
    {"CODEALIGN", all, dir_codealign},
    {"CODEPAGE", all, dir_codepage},
    {"COPERATORS", all, dir_module<cs_support_c_operators>},
    {"COPYRIGHT", all, dir_copyright},
    {"D", all, dir_description},
    {"DEBUGINFO", all, dir_letter<'D'>},
    {"DESCRIPTION", all, dir_description},
    {"ERROR", all, dir_message<msgid::scan_e_userdefined>},
    {"ERRORC", mac, dir_message<msgid::scan_e_userdefined>},
    {"EXTENDEDSYNTAX", all, dir_letter<'X'>},
    {"EXTERNALSYM", all, dir_ignored},
    {"FATAL", all, dir_message<msgid::scan_f_userdefined>},
    {"FPUTYPE", all, dir_fputype},
    {"GOTO", all, dir_module<cs_support_goto>},
    {"HINT", all, dir_message<msgid::scan_h_userdefined>},
    {"HINTS", all, dir_verbosity<'H'>},
    {"HPPEMIT", all, dir_ignored},
    {"IOCHECKS", all, dir_letter<'I'>},
    {"IMAGEBASE", all,
     dir_windows_value<msgid::scan_w_imagebaseisnotsupported, image_base_directive,
                       image_base_set>},
    {"IMPLICITEXCEPTIONS", all, dir_module<cs_implicit_exceptions>},
    {"INCLUDEPATH", all, dir_includepath},
    {"INFO", all, dir_message<msgid::scan_i_userdefined>},
    {"INLINE", all, dir_local<cs_do_inline>},
    {"INTERFACES", all, dir_interfaces},
    {"L", all, dir_link},
    {"LIBEXPORT", mac, dir_ignored},
    {"LIBRARYPATH", all, dir_librarypath},
    {"LINK", all, dir_link},
    {"LINKLIB", all, dir_linklib},
    {"LOCALSYMBOLS", all, dir_letter<'L'>},
    {"LONGSTRINGS", all, dir_letter<'H'>},
    {"M", all, dir_memory},
    {"MACRO", all, dir_module<cs_support_macro>},
    {"MAXFPUREGISTERS", all, dir_maxfpuregisters},
    {"MAXSTACKSIZE", all,
     dir_windows_value<msgid::scan_w_maxstacksizeisnotsupported, max_stack_size,
                       max_stack_size_set>},
    {"MEMORY", all, dir_memory},
    {"MESSAGE", all, dir_message_kind},
    {"MINENUMSIZE", all, dir_packenum},
    {"MINSTACKSIZE", all,
     dir_windows_value<msgid::scan_w_minstacksizeisnotsupported, min_stack_size,
                       min_stack_size_set>},
    {"MMX", all, dir_local<cs_mmx>},
    {"MODE", all, dir_mode},
    {"NODEFINE", all, dir_ignored},
    {"NOTE", all, dir_message<msgid::scan_n_userdefined>},
    {"NOTES", all, dir_verbosity<'N'>},
    {"OBJECTCHECKS", all, dir_local<cs_check_object>},
    {"OBJECTPATH", all, dir_objectpath},
    {"OPENSTRINGS", all, dir_letter<'P'>},
    {"OPTIMIZATION", all, dir_optimization},
    {"OVERFLOWCHECKS", all, dir_letter<'Q'>},
    {"PACKENUM", all, dir_packenum},
    {"PACKRECORDS", all, dir_packrecords},
    {"PACKSET", all, dir_packset},
    {"PIC", all, dir_pic},
    {"POP", mac, dir_pop},
    {"PROFILE", all, dir_profile},
    {"PUSH", mac, dir_push},
    {"R", all, dir_resource},
    {"RANGECHECKS", all, dir_letter<'R'>},
    {"REFERENCEINFO", all, dir_letter<'Y'>},
    {"RESOURCE", all, dir_resource},
    {"SATURATION", all, dir_local<cs_mmx_saturation>},
    {"SAVEFPUEXCEPTIONS", all, dir_local<cs_fpu_fwait>},
    {"SETPEFLAGS", all,
     dir_windows_value<msgid::scan_w_setpeflagsisnotsupported, pe_flags, pe_flags_set>},
    {"SCREENNAME", all, dir_screenname},
    {"SMARTLINK", all, dir_module<cs_create_smart>},
    {"STACKFRAMES", all, dir_letter<'W'>},
    {"STATIC", all, dir_module<cs_static_keyword>},
    {"STOP", all, dir_message<msgid::scan_f_userdefined>},
    {"THREADNAME", all, dir_threadname},
    {"TYPEDADDRESS", all, dir_letter<'T'>},
    {"TYPEINFO", all, dir_letter<'M'>},
    {"UNITPATH", all, dir_unitpath},
    {"VARSTRINGCHECKS", all, dir_letter<'V'>},
    {"VERSION", all, dir_version},
    {"WAIT", all, dir_wait},
    {"WARN", all, dir_warn},
    {"WARNING", all, dir_message<msgid::scan_w_userdefined>},
    {"WARNINGS", all, dir_verbosity<'W'>},
    {"WEAKPACKAGEUNIT", all, dir_ignored},
    {"WRITEABLECONST", all, dir_letter<'J'>},
    {"Z1", all, dir_enum_packing<1>},
    {"Z2", all, dir_enum_packing<2>},
    {"Z4", all, dir_enum_packing<4>},
};
// `named_directive_count` also sizes the array of names below, so a row added or removed without
// changing the count stops the build here.
static_assert(std::size(named_directives) == named_directive_count);

} // namespace

// Entry `i` is the name in row `i` of the table. The views point at string literals, so they stay
// valid for the whole run.
const std::array<std::string_view, named_directive_count> named_directive_names = [] {
    std::array<std::string_view, named_directive_count> names{};
    for (std::size_t i = 0; i < named_directive_count; ++i)
        names[i] = named_directives[i].name;
    return names;
}();

// Rows are added in table order, each with its own scope, and the name is copied into a
// `std::string` for the call.
void register_named_directives() {
    for (const tnamed_directive& d : named_directives)
        add_directive(std::string(d.name), d.scope, d.handler);
}

} // namespace kqc
