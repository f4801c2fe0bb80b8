// The linker driver: the link lists of the modules turned into the linker's file lists, the
// object and library searches, the library ordering, running the external tools (or writing
// their commands into the assemble-and-link script), the static-library step, and the run's
// linker object.
#include "targets/link.h"

#include <array>
#include <filesystem>

#include "asmout/assemble.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/linkstrmap.h"
#include "infra/platform.h"
#include "infra/verbose.h"
#include "parser/parser.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "targets/script.h"

namespace kqc {

// Carries a link from the modules' lists to a finished file. add_module_files empties a module's
// link lists into the linker's file lists, choosing by link mode and resolving names through
// find_object_file and find_library_file. External linkers turn command templates into commands
// for run_tool_command, which runs the tool or records the command in the assemble-and-link
// script. The switch cs_link_nolink decides which: a missing or failing tool turns it on, and
// later commands then go to the script. init_linker must run before the global linker is used.
std::unique_ptr<TLinker> linker;

namespace {

/// How a module serves one link mode: the module flag that gives the wanted file, the fallback
/// (with its message) when it lacks that, and the message when it has neither.
struct tlink_mode_rule {
    tglobalswitch mode;
    uint32_t wanted_flag;
    int32_t wanted_mask;
    uint32_t fallback_flag;
    int32_t fallback_message;
    int32_t fallback_mask;
    int32_t failure_message;
};

/// Tested in this order and independently of each other.
constexpr auto link_mode_rules = std::to_array<tlink_mode_rule>({
    {cs_link_static, modflag_object_file, link_static, modflag_smartlink_lib,
     msgid::exec_t_unitcantbestatically, link_smart, msgid::exec_e_unitcantbesmartorstatic},
    {cs_link_smart, modflag_smartlink_lib, link_smart, modflag_object_file,
     msgid::exec_t_unitcantbesmartlinked, link_static, msgid::exec_e_unitcantbesmartorstatic},
    {cs_link_shared, modflag_shared_lib, link_shared, modflag_object_file,
     msgid::exec_t_unitcantbesharedlinked, link_static, msgid::exec_e_unitcantbesharedor},
});

/// Longest text of object names one archiver run gets, so that the command line stays within
/// what every host accepts.
constexpr size_t max_archiver_files_text = 2047;

constexpr int32_t msg_no_output_file = msgid::exec_e_toolleftnooutput;

void switch_to_script_mode() {
    // Nothing here turns the switch off again, so after one failing tool the later commands are
    // recorded in the script and not run.
    current_settings.global_switches.include(cs_link_nolink);
}

/// Whether two file names name the same file by the host's rules.
bool same_file_name(const std::string& a, const std::string& b) {
    if (source_info.flags.contains(tf_files_case_sensitive)) return a == b;
    return upper_string(a) == upper_string(b);
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// `name` without `prefix` at its start and `extension` at its end.
std::string bare_library_name(std::string name, const std::string& prefix,
                              const std::string& extension) {
    // With prefix "lib" and extension ".so", "libfoo.so" becomes "foo" and "foo" stays as it is.
    // "libfoo.so.6" becomes "foo.so.6", because the extension is cut only at the very end.
    if (!prefix.empty() && starts_with(name, prefix)) name.erase(0, prefix.size());
    if (!extension.empty() && ends_with(name, extension))
        name.erase(name.size() - extension.size());
    return name;
}

/// The current directory as a search entry: "." and the host's separator.
std::string current_dir_entry() {
    return current_dir_prefix(source_info);
}

/// Looks for `name` in one directory list; `found` is set only on a hit.
bool find_in(const std::string& path_text, const std::string& name, std::string& found) {
    // The search writes into a local, so a miss leaves `found` alone. find_object_file chains
    // these calls and relies on `found` still holding the plain name when no directory has the
    // file.
    std::string hit;
    if (path_text.empty() || !find_file_in_path_string(name, path_text, false, hit)) return false;
    found = hit;
    return true;
}

bool find_in(const TSearchPathList* list, const std::string& name, std::string& found) {
    std::string hit;
    // A list that was never created counts as a miss, so callers can pass a search path without
    // testing it.
    if (list == nullptr || !list->find_file(name, false, hit)) return false;
    found = hit;
    return true;
}

/// Shows what a tool wrote, line by line, without a source position: it is the tool's text.
void show_tool_output(const std::string& output) {
    const tfileposinfo saved = current_filepos;
    current_filepos = tfileposinfo{};
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // The last line may lack its line end; it then runs to the end of the text, and `start`
        // moves past it and ends the loop. The output "a\r\n\nb" shows "a" and "b": the carriage
        // return is cut and the empty line skipped.
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) emit_comment(level_normal, line);
        start = end + 1;
    }
    current_filepos = saved;
}

/// Removes what a failed tool left of its output. Only a plain file goes: the name may be a
/// device.
void remove_half_written(const std::string& name) {
    if (name.empty()) return;
    // With an error code the test does not throw for a name that cannot be looked up; it just
    // gives false, and nothing is deleted.
    std::error_code ec;
    const std::string host_name = host_file_name(name);
    if (std::filesystem::is_regular_file(host_name, ec)) host::delete_file(host_name);
}


} // namespace

// ---------------------------------------------------------------------------------------------
// tlinkfilelist

bool tlinkfilelist::contains(const std::string& name) const {
    for (const std::string& n : names_)
        if (same_file_name(n, name)) return true;
    return false;
}

void tlinkfilelist::add(const std::string& name) {
    // Without keep_duplicates a repeated name keeps its first position, which fixes the order the
    // linker sees. An empty name is dropped in either case, so callers may pass on the empty
    // result of a search.
    if (name.empty() || (!keep_duplicates && contains(name))) return;
    names_.push_back(name);
}

// Moves a name to the front, or inserts it there when it is new: adding c to a, b, c gives c, a,
// b. Only the first match is removed, and keep_duplicates is not consulted.
void tlinkfilelist::add_first(const std::string& name) {
    if (name.empty()) return;
    for (auto it = names_.begin(); it != names_.end(); ++it) {
        if (same_file_name(*it, name)) {
            names_.erase(it);
            // The erase has made the iterator invalid, so the loop must end here.
            break;
        }
    }
    names_.push_front(name);
}

std::string tlinkfilelist::take_first() {
    if (names_.empty()) return {};
    std::string name = std::move(names_.front());
    names_.pop_front();
    return name;
}

// ---------------------------------------------------------------------------------------------
// TLinker

void TLinker::add_import_symbol(const std::string&, const std::string&, int32_t, bool) {}

void TLinker::choose_startup_unit() {}

bool TLinker::link_program() {
    // init_linker falls back to this base class when the target offers no usable linker class, so
    // such a link ends in this error.
    emit_message(msgid::exec_e_creationofexecutables);
    return false;
}

bool TLinker::link_library() {
    emit_message(msgid::exec_e_creationofdynamicshared);
    return false;
}

bool TLinker::make_static_library() {
    emit_message(msgid::exec_e_creationofdynamicshared);
    return false;
}

void TLinker::add_module_files(tmodule& module) {
    const uint32_t flags = static_cast<uint32_t>(module.flags);
    if (flags & modflag_resource_files) has_resources = true;
    if (flags & modflag_exports) has_exports = true;

    // The mask starts with link_always, so files marked that way are taken in any link mode. A
    // module without code skips the rules and so raises none of their messages.
    int32_t mask = link_always;
    if ((flags & modflag_no_code) == 0) {
        for (const tlink_mode_rule& rule : link_mode_rules) {
            if (!global_switch(rule.mode)) continue;
            // Example: under cs_link_smart, a module that has an object file but no smartlink
            // library gets the fallback message and link_static in its mask. With neither file the
            // failure message is given and the mask stays unchanged, but the remaining rules are
            // still tried.
            if (flags & rule.wanted_flag) {
                mask |= rule.wanted_mask;
            } else if (flags & rule.fallback_flag) {
                emit_message1(rule.fallback_message, module.module_name);
                mask |= rule.fallback_mask;
            } else {
                emit_message1(rule.failure_message, module.module_name);
            }
        }
    }
    // The loops run until the lists are empty, so a second call for the same module adds nothing
    // from them. Should a call find no entry that matches the mask and return an empty name, the
    // add routines drop it.
    while (!module.link_unit_objects.is_empty())
        add_object_file(module.link_unit_objects.take_first_matching(mask), module.path, true);
    while (!module.link_unit_static_libs.is_empty())
        add_static_library(module.link_unit_static_libs.take_first_matching(mask));
    while (!module.link_unit_shared_libs.is_empty())
        add_shared_library(module.link_unit_shared_libs.take_first_matching(mask));

    // Files named by directives are linked whatever the link mode.
    while (!module.link_other_objects.is_empty())
        add_object_file(module.link_other_objects.take_first_matching(link_always), module.path,
                        false);
    while (!module.link_other_static_libs.is_empty())
        add_static_c_library(module.link_other_static_libs.take_first_matching(link_always));
    while (!module.link_other_shared_libs.is_empty())
        add_shared_c_library(module.link_other_shared_libs.take_first_matching(link_always));

    // Unlike the link lists above, the import libraries are only read, not taken apart. What
    // becomes of a symbol depends on the linker: the base class ignores it, the internal linker
    // files it under its DLL.
    for (int32_t i = 0; i < module.import_libraries.count(); ++i) {
        auto* library = static_cast<TImportLibrary*>(module.import_libraries.get(i));
        if (library == nullptr) continue;
        for (int32_t j = 0; j < library->import_symbol_list.count(); ++j) {
            auto* symbol = static_cast<TImportSymbol*>(library->import_symbol_list.get(j));
            if (symbol == nullptr) continue;
            add_import_symbol(library->name(), symbol->name(), symbol->ordinal, symbol->is_var);
        }
    }
}

void TLinker::add_object_file(const std::string& name, const std::string& unit_path,
                              bool is_unit) {
    object_files.add(find_object_file(name, unit_path, is_unit));
}

void TLinker::add_shared_library(const std::string& name) {
    shared_libraries.add(
        bare_library_name(name, target_info.shared_lib_prefix, target_info.shared_lib_ext));
}

void TLinker::add_shared_c_library(const std::string& name) {
    shared_libraries.add(
        bare_library_name(name, target_info.shared_c_lib_prefix, target_info.shared_c_lib_ext));
}

namespace {
void add_static_library_to(tlinkfilelist& list, const std::string& name, const std::string& prefix,
                           const std::string& extension) {
    if (name.empty()) return;
    std::string found;
    // On a miss `found` still holds the completed name, and that name is added all the same. In
    // script mode the warning is left out, since the library may come into being only when the
    // script runs.
    if (!find_library_file(name, prefix, extension, found) && !global_switch(cs_link_nolink))
        emit_message1(msgid::exec_w_librarynotfoundlinking, name);
    list.add(found);
}
} // namespace

void TLinker::add_static_library(const std::string& name) {
    add_static_library_to(static_libraries, name, target_info.static_lib_prefix,
                          target_info.static_lib_ext);
}

void TLinker::add_static_c_library(const std::string& name) {
    add_static_library_to(static_libraries, name, target_info.static_c_lib_prefix,
                          target_info.static_c_lib_ext);
}

bool TLinker::has_library_mapping() const {
    return (library_order_map && library_order_map->count() > 0) ||
           (library_alias_map && library_alias_map->count() > 0);
}

void TLinker::order_libraries(tlinkfilelist& list) {
    // Runs before the test below, so that an order it sets up is already taken into account.
    seed_library_order();
    if (!has_library_mapping()) return;
    TStringList names(true);
    while (!list.empty())
        names.append(list.take_first());
    TLinkStrMap weighted;
    // Both branches empty `names` into `weighted`: with an alias map the names are expanded
    // through it, without one they go in unchanged. The weights are copied afterwards because they
    // attach to the names that result.
    if (library_alias_map) {
        library_alias_map->expand_names(names, weighted);
    } else {
        while (!names.is_empty())
            weighted.add_entry(names.take_first_string(), std::string());
    }
    if (library_order_map) weighted.copy_weights_from(*library_order_map);
    // Sorted as a, b, c from light to heavy, the loop below puts a in front, then b, then c, and
    // the list reads c, b, a. add_first also folds a name that occurs twice.
    weighted.sort_by_weight();
    // Each in front of the ones before it: the heaviest library ends up first.
    for (int32_t i = 0; i < weighted.count(); ++i)
        list.add_first(weighted.entry_at(i).key);
}

// ---------------------------------------------------------------------------------------------
// Searches

std::string find_object_file(const std::string& name, const std::string& unit_path, bool is_unit) {
    // Looks for the object in a fixed order of places and returns the first hit. A miss still
    // returns a name, with a warning unless a script is being written, so the file stays in the
    // link and its absence shows up later.
    if (name.empty()) return {};
    const bool on_target = global_switch(cs_link_on_target);
    // Assembled on the target: the assembler file stands for the unit's object.
    const bool stands_for_object = is_unit && on_target;
    // On the target an object is made from its assembler file, so that file is searched for. If
    // asm_ext is ".s" and obj_ext ".o", "foo.o" is looked up as "foo.s", and the path found is
    // turned back into "foo.o" at the end.
    std::string s = stands_for_object ? change_file_ext(name, target_info.asm_ext) : name;
    if (!is_unit && file_exists_traced(s, true)) return script_file_name(s);
    if (s.find('.') == std::string::npos) s += target_info.obj_ext;

    std::string found = s;
    bool ok = false;
    if (path_is_absolute(s)) {
        // No directory goes in front of a full name.
        ok = file_exists_traced(s, false);
    } else {
        // These are alternatives: a unit with a unit output directory is not looked for in the
        // executable's directory, even when the first search misses. That one serves other
        // objects, and units when no unit output directory is set.
        if (is_unit && !unit_output_path.empty())
            ok = find_in(unit_output_path, s, found);
        else if (!exe_output_path.empty())
            ok = find_in(exe_output_path, s, found);
        ok = ok || find_in(unit_path, s, found);
        // In script mode a loaded unit's object (a bare name) may be yet to be assembled beside
        // its unit file: an object of the same name elsewhere, another build's, does not stand
        // for it.
        const bool beside_unit = !ok && is_unit && !unit_path.empty() &&
                                 extract_file_path(s).empty() && global_switch(cs_link_nolink);
        // Has to be set before the chain below, which stops at `beside_unit` and so keeps this
        // path as the result.
        if (beside_unit) found = normalize_path(unit_path, true) + s;
        // The first hit wins, so the order decides which of several files with the same name is
        // linked: the current directory, then the unit, module-local and object search paths.
        // exe_path comes last and is left out when linking on the target.
        ok = ok || beside_unit || find_in(current_dir_entry(), s, found) ||
             find_in(unit_search_path.get(), s, found) ||
             (current_module != nullptr &&
              find_in(current_module->local_object_search_path.get(), s, found)) ||
             find_in(object_search_path.get(), s, found) ||
             (!on_target && find_in(exe_path, s, found));
    }
    if (!ok && !global_switch(cs_link_nolink))
        emit_message1(msgid::exec_w_objectnotfoundlinking, s);
    if (stands_for_object) found = change_file_ext(found, target_info.obj_ext);
    return script_file_name(found);
}

bool find_library_file(const std::string& name, const std::string& prefix,
                       const std::string& extension, std::string& found) {
    // Completes the name, then searches for it: with prefix "lib" and extension ".a", "sub/foo"
    // becomes "sub/libfoo.a", while "sub/libfoo.a" stays as it is. The directory is split off
    // first so that the prefix goes in front of the file name. On a miss the result is false but
    // `found` holds the completed name; for an empty name it stays empty.
    found = name;
    if (name.empty()) return false;
    const std::string dir = extract_file_path(name);
    std::string file = extract_file_name(name);
    if (!prefix.empty() && !starts_with(file, prefix)) file = prefix + file;
    if (!extension.empty() && !ends_with(file, extension)) file += extension;
    const std::string completed = dir + file;
    // The completed name is tried as it stands first, which is also the only test a full path
    // gets.
    if (file_exists_traced(completed, false)) {
        found = script_file_name(completed);
        return true;
    }
    std::string hit = completed;
    bool ok = false;
    if (!path_is_absolute(completed)) {
        ok = find_in(current_dir_entry(), completed, hit) ||
             (current_module != nullptr && find_in(current_module->output_path, completed, hit)) ||
             (current_module != nullptr &&
              find_in(current_module->local_library_search_path.get(), completed, hit)) ||
             find_in(library_search_path.get(), completed, hit) ||
             (!global_switch(cs_link_on_target) && find_in(exe_path, completed, hit));
    }
    found = script_file_name(hit);
    return ok;
}

bool find_dll(const std::string& name, std::string& found) {
    found = name;
    std::string hit;
    bool ok = find_in(current_dir_entry(), name, hit) || find_in(library_search_path.get(), name, hit);
    if (!ok) {
        std::string windir;
        if (host::get_env("windir", windir)) {
            const std::string w = normalize_path(windir, false);
            const std::string sep(1, source_info.dir_sep);
            // The Windows directories are tried only after the current directory and the library
            // path. For C:\Windows the text is
            // C:\Windows\;C:\Windows\system\;C:\Windows\system32\, which relies on normalize_path
            // ending `w` with a separator.
            ok = find_in(w + ";" + w + "system" + sep + ";" + w + "system32" + sep, name, hit);
        }
    }
    if (!ok) {
        emit_message1(msgid::exec_w_librarynotfoundlinking, name);
        return false;
    }
    found = hit;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TExternalLinker

TExternalLinker::TExternalLinker() {
    // The names are kept whole: a cut name would be another file.
    if (global_switch(cs_link_on_target)) {
        linker_info.response_file = exe_output_path + change_file_ext(input_file_name, "_link.res");
        linker_info.script_file = exe_output_path + change_file_ext(input_file_name, "_script.res");
    } else if (global_switch(cs_link_nolink)) {
        // The names are fixed here because the script that refers to these files is run later, on
        // its own.
        linker_info.response_file = "link.res";
        linker_info.script_file = "script.res";
    } else {
        // Of this run alone: two runs linking in one directory never read each other's files.
        linker_info.response_file = run_file_name("link.res");
        linker_info.script_file = run_file_name("script.res");
    }
}

void TExternalLinker::init() {
    // The templates go first: the user's options and dynamic linker path then replace the target's
    // values, and in the other order they would be overwritten.
    init_command_templates();
    if (!linker_options.empty()) linker_info.extra_options = linker_options;
    if (!dynamic_linker_path.empty()) linker_info.dynamic_linker = dynamic_linker_path;
}

std::string TExternalLinker::find_utility(const std::string& name) {
    // When linking on the target the tool need not exist on this host, so its name is returned
    // without a search, with the target's extension.
    if (global_switch(cs_link_on_target)) return with_exe_ext(name, target_info.exe_ext);
    std::string found;
    // A missing tool does not end the run: the error is reported, script mode is switched on, and
    // the name is still returned so that the command can be written to the script.
    if (!search_tool(with_exe_ext(name, source_info.exe_ext), found) &&
        !global_switch(cs_link_nolink)) {
        emit_message1(msgid::exec_e_utilnotfoundswitching, found);
        switch_to_script_mode();
    }
    if (!found.empty()) emit_message1(msgid::exec_t_usingutil, found);
    return found;
}

tcommand TExternalLinker::command_from_template(const std::string& templ,
                                               const std::vector<tcommand_value>& values) {
    std::string program;
    std::string parameters;
    // The program is split off so that the prefix reaches only it: with binutils_prefix "arm-",
    // "ar s $LIB" gives the program "arm-ar" and the parameters "s $LIB". The values are filled in
    // after the split.
    split_command_line(templ, program, parameters);
    return make_command(find_utility(binutils_prefix + program), parameters, values);
}

bool TExternalLinker::run_command(const tcommand& command, bool show_output_name) {
    std::string output_name;
    if (show_output_name && current_module != nullptr)
        output_name = current_module->is_library ? current_module->shared_library_file_name
                                                 : current_module->executable_file_name;
    return run_tool_command(command, output_name);
}

bool run_tool_command(const tcommand& command, const std::string& script_output_name) {
    bool result = true;
    if (!global_switch(cs_link_nolink)) {
        flush_message_output();
        std::string output;
        const int code =
            command.input_file.empty()
                ? host::run_program_capture(command.program, command.argv(), output)
                : host::run_program_capture_input(command.program, command.argv(),
                                                  host_file_name(command.input_file), output);
        // The tool's own words say why it failed; they come before the compiler's message.
        show_tool_output(output);
        // Three kinds of failure are told apart: the tool could not be started (-1), it ended with
        // a code other than 0, or it reported success but its declared output file is not there.
        // The last is tested only when the command names an output file.
        if (code == -1) {
            emit_message(msgid::exec_e_cantcallthelinkerswitching);
            result = false;
        } else if (code != 0) {
            emit_message(msgid::exec_e_errorwhilelinking);
            result = false;
        } else if (!command.output_file.empty() &&
                   !host::file_exists(host_file_name(command.output_file))) {
            emit_message1(msg_no_output_file, command.output_file);
            result = false;
        }
        if (!result) {
            // Removed so that a later step does not take a partial file for a finished one.
            remove_half_written(command.output_file);
            switch_to_script_mode();
        }
    }
    // Not an else branch: a tool that failed above has just switched script mode on, so its
    // command falls through to here and is recorded too. The result stays false for it, while a
    // command that was only recorded returns true.
    if (global_switch(cs_link_nolink)) {
        // Without a script the command would be lost: that is no success.
        if (!asm_script) return false;
        // Kept whole: a command cut at a length limit would be another command.
        asm_script->add_link_command(command.program, command.script_options(asm_script.get()),
                                     script_output_name);
    }
    return result;
}

bool TExternalLinker::make_static_library() {
    tmodule& module = *current_module;
    // Built under a name of this run and renamed when complete; the script builds it in place.
    const std::string& final_library = module.static_library_file_name;
    const std::string library =
        global_switch(cs_link_nolink) ? final_library : run_file_name(final_library);
    // The archiver's q operation appends to an existing archive, so members of an old library
    // would stay in it if the file were not deleted first.
    host::delete_file(host_file_name(library));
    const std::string smart_dir = smartlink_piece_dir(module.assembler_file_name);
    const bool scripted = target_ar.id == ar_gnu_ar_scripted;
    // A copy of the names, because the clean-up at the end empties smartlink_object_list and still
    // needs them to delete the files.
    std::deque<std::string> objects;
    if (smartlink_object_list) {
        for (TLinkedListItem* p = smartlink_object_list->first(); p != nullptr; p = p->next)
            objects.push_back(static_cast<TStringListItem*>(p)->text());
    }

    std::string archiver_program;
    std::string archiver_parameters;
    split_command_line(target_ar.command, archiver_program, archiver_parameters);
    const std::string program = find_utility(binutils_prefix + archiver_program);
    bool success = true;
    std::string script_name;
    if (scripted) {
        script_name = normalize_file_name(smart_dir + "arscript.txt");
        // For objects a.o and b.o the script reads CREATE library, ADDMOD a.o, ADDMOD b.o, SAVE,
        // END. It must be on disk before the command runs, and one run is enough, since the names
        // do not go on the command line.
        TScript script(script_name);
        script.add("CREATE " + library);
        for (const std::string& object : objects)
            script.add("ADDMOD " + object);
        script.add("SAVE");
        script.add("END");
        script.write_to_disk();
        tcommand cmd =
            make_command(program, archiver_parameters, {file_value("$SCRIPT", script_name)});
        // Naming the output lets run_tool_command check that the library exists and remove a
        // partial one after a failure.
        cmd.output_file = library;
        success = run_command(cmd, false);
    } else {
        // Pieces of the object list, each one run adding to the same library.
        size_t next = 0;
        // Each name counts its length plus one for the blank. With names of 99 characters, 20 fit
        // (2000) and the 21st would make 2100, so 50 objects take three runs of 20, 20 and 10. The
        // test comes last, so an empty object list still gets one run.
        do {
            tcommand_value files{"$FILES", {}};
            size_t text_length = 0;
            while (next < objects.size() &&
                   text_length + objects[next].size() + 1 < max_archiver_files_text) {
                text_length += objects[next].size() + 1;
                files.words.push_back(tcommand_word{{}, objects[next++]});
            }
            if (files.words.empty() && next < objects.size()) {
                // A single name longer than a piece still goes, alone.
                files.words.push_back(tcommand_word{{}, objects[next++]});
            }
            tcommand cmd = make_command(program, archiver_parameters,
                                        {file_value("$LIB", library), files});
            cmd.output_file = library;
            success = run_command(cmd, false);
        } while (success && next < objects.size());
    }
    // The pieces were added with S, which leaves out the symbol index; the finishing command
    // builds it once for the whole library. The scripted archiver has no such command.
    if (!target_ar.finish_command.empty()) {
        tcommand cmd =
            command_from_template(target_ar.finish_command, {file_value("$LIB", library)});
        cmd.output_file = library;
        success = run_command(cmd, false);
    }
    if (library != final_library) {
        // The final name is replaced only by a complete library. In script mode there is no file
        // to rename yet, and a rename that fails counts as a failed build.
        if (success && !global_switch(cs_link_nolink) &&
            !host::rename_file(host_file_name(library), host_file_name(final_library))) {
            emit_message1(msg_no_output_file, final_library);
            success = false;
        }
        if (!success) remove_half_written(library);
    }

    if (!global_switch(cs_asm_leave)) {
        // In script mode the pieces are still needed when the script runs, so their deletion is
        // recorded after the archiver commands. Otherwise they are deleted at once. With
        // cs_asm_leave both are skipped and the pieces stay.
        if (global_switch(cs_link_nolink)) {
            if (asm_script) {
                // One line per object: a wildcard inside the script's quotes would not expand.
                for (const std::string& object : objects)
                    asm_script->add_delete_file(object);
                if (scripted) asm_script->add_delete_file(script_name);
                asm_script->add_delete_dir(smart_dir);
            }
        } else {
            if (smartlink_object_list) smartlink_object_list->clear();
            for (const std::string& object : objects)
                host::delete_file(host_file_name(object));
            if (scripted) host::delete_file(host_file_name(script_name));
            std::string dir = smart_dir;
            // smart_dir ends with a separator for building file names; the directory is removed by
            // its bare name, after the files in it.
            if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
            host::remove_directory(host_file_name(dir));
        }
    }
    return success;
}

// ---------------------------------------------------------------------------------------------
// The run's linker

namespace {

/// A linker of class `cls`. Every linker class of a target record derives from TLinker.
std::unique_ptr<TLinker> new_linker(TAbstractLinkerClass cls) {
    // The cast is not checked at run time, so a class that does not derive from TLinker must not
    // be registered. release hands the object over, and the new pointer becomes its single owner.
    return std::unique_ptr<TLinker>(static_cast<TLinker*>(cls().release()));
}

} // namespace

void init_linker() {
    // The external linker needs both the switch and a class; with the switch but no class the
    // internal one is used. A target with only an external class and no switch gets the plain
    // TLinker, whose link routines just report an error.
    if (current_settings.global_switches.contains(cs_link_extern) &&
        target_info.external_linker_class)
        linker = new_linker(target_info.external_linker_class);
    else if (target_info.internal_linker_class)
        linker = new_linker(target_info.internal_linker_class);
    else
        linker = std::make_unique<TLinker>();
}

void done_linker() {
    linker.reset();
}

void link_init() {
    // $LIB, $FILES and $SCRIPT are filled in by make_static_library. The q templates can be run
    // repeatedly on one library, which its split into pieces depends on; ar -M reads its commands
    // from standard input, hence the redirection.
    register_archiver({ar_gnu_ar, "ar qS $LIB $FILES", "ar s $LIB"});
    register_archiver({ar_gnu_ar_scripted, "ar -M < $SCRIPT", ""});
    register_archiver({ar_gnu_gar, "gar qS $LIB $FILES", "gar s $LIB"});
}

} // namespace kqc
