// The PalmOS linker (ldpalm from a response file, then build-prc) and the target unit's start-up.
#include "targets/t_palmos.h"

#include <algorithm>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/rtlnames.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "targets/i_palmos.h"
#include "targets/script.h"

namespace kqc {

namespace {

/// The resource files build-prc packs: the *.bin files of the current directory, in name order
/// (no shell runs the command to expand the pattern).
std::vector<tcommand_word> resource_files() {
    std::vector<host::DirEntry> entries;
    std::vector<std::string> names;
    if (host::list_directory(".", entries)) {
        for (const host::DirEntry& e : entries) {
            const std::string& n = e.name;
            if ((e.attr & host::fa_directory) == 0 && n.size() > 4 &&
                n.compare(n.size() - 4, 4, ".bin") == 0)
                names.push_back(n);
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<tcommand_word> words;
    for (const std::string& n : names)
        words.push_back(file_word(n));
    return words;
}

} // namespace

std::string find_palmos_linker_script() {
    std::string found;
    if (!utilities_dir.empty() &&
        find_file_in_path_string(palmos_linker_script, utilities_dir, false, found))
        return found;
    if (host::file_exists(host_file_name(exe_path + palmos_linker_script)))
        return exe_path + palmos_linker_script;
    if (!global_switch(cs_link_nolink)) {
        emit_message1(msgid::exec_e_utilnotfoundswitching, palmos_linker_script);
        current_settings.global_switches.include(cs_link_nolink);
    }
    return palmos_linker_script;
}

tlinkerPalmOS::tlinkerPalmOS() {
    shared_libraries.keep_duplicates = true;
    static_libraries.keep_duplicates = true;
}

void tlinkerPalmOS::init_command_templates() {
    linker_info.program_commands[0] = "ldpalm $OPT $STRIP -N -dy -T $SCRIPT -o $EXE @$RES";
    linker_info.program_commands[1] = "build-prc $EXE.prc \"$APPNAME\" $APPID $EXE *.bin";
}

bool tlinkerPalmOS::write_response_file() {
    // One argument a line, as ldpalm reads it: no quotes, a name with blanks stays whole.
    TLinkRes res(exe_output_path + linker_info.response_file);
    auto add_search_dirs = [&](const TSearchPathList* list) {
        if (list == nullptr) return;
        for (const std::string& dir : *list)
            res.add("-L" + dir);
    };
    if (current_module != nullptr) add_search_dirs(current_module->local_library_search_path.get());
    add_search_dirs(library_search_path.get());
    res.add_file_name(find_object_file(rtlname::palmos_startup, "", false));
    while (!object_files.empty())
        res.add_file_name(object_files.take_first());
    if (!static_libraries.empty()) {
        res.add("-(");
        while (!static_libraries.empty())
            res.add_file_name(static_libraries.take_first());
        res.add("-)");
    }
    res.add("-lcrt");
    bool links_libc = false;
    while (!shared_libraries.empty()) {
        std::string name = shared_libraries.take_first();
        if (name == "c") {
            links_libc = true;
            continue;
        }
        const size_t ext = target_info.shared_lib_ext.empty()
                               ? std::string::npos
                               : name.find(target_info.shared_lib_ext);
        if (ext != std::string::npos) name.erase(ext);
        res.add("-l" + name);
    }
    if (links_libc) {
        res.add("-lc");
        res.add("-lgcc");
    }
    res.write_to_disk();
    return true;
}

bool tlinkerPalmOS::link_program() {
    const std::string exe = current_module->executable_file_name;
    if (!global_switch(cs_link_nolink)) emit_message1(msgid::exec_i_linking, exe);
    write_response_file();
    const std::string response = exe_output_path + linker_info.response_file;
    const std::string script = find_palmos_linker_script();
    // The words of the templates that join a file name to other text stand as values of their
    // own, so the name stays one argument and is quoted in a script.
    const std::vector<tcommand_value> values{
        file_value("$EXE", exe),
        {"$EXE.PRC", {file_word(exe + ".prc")}},
        {"@$RES", {{"@", response}}},
        option_value("$OPT", linker_info.extra_options),
        option_value("$STRIP", global_switch(cs_link_strip) ? "-s" : ""),
        file_value("$SCRIPT", script),
        {"\"$APPNAME\"", {{{}, palmos_application_name}}},
        {"$APPID", {{{}, palmos_application_id}}},
        {"*.BIN", resource_files()},
    };
    bool success = true;
    for (size_t i = 0; i < 2 && success; ++i) {
        std::string program;
        std::string parameters;
        split_command_line(linker_info.program_commands[i], program, parameters);
        if (program.empty()) continue;
        // The PalmOS tools are called without the binutils prefix.
        tcommand cmd = make_command(find_utility(program), parameters, values);
        cmd.output_file = i == 0 ? exe : exe + ".prc";
        success = run_command(cmd, i == 0);
    }
    if (success && !global_switch(cs_link_nolink)) host::delete_file(host_file_name(response));
    return success;
}

void t_palmos_init() {
    tsysteminfo record = system_arm_palmos_info;
    set_external_linker_class(record, new_external_linker<tlinkerPalmOS>);
    register_target(record);
    register_resource_compiler(res_m68k_palmos_info);
}

} // namespace kqc
