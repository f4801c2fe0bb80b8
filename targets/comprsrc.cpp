// The resource compiler driver (see the header).
#include "targets/comprsrc.h"

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "targets/link.h"
#include "targets/toolcommand.h"

namespace kqc {

// Empties the current module's list of resource files, running the target's resource compiler on
// each. `compile_resource_files` hands every name to a `tresourcefile`, whose `compile` finds the
// tool, fills in the target's command template, runs or scripts the call and queues the object for
// linking. Both depend on `current_module`, and a missing tool changes the global switches for the
// rest of the run.
void tresourcefile::compile() {
    std::string program;
    const bool found =
        search_tool(with_exe_ext(binutils_prefix + target_res.program, source_info.exe_ext), program);
    const std::string compiler_dir = found ? extract_file_path(program) : std::string();
    if (!found && !global_switch(cs_link_nolink)) {
        emit_message(msgid::exec_e_resourcecompilernot);
        // Set before the test below, so the progress messages are skipped and the next resource
        // file does not report the missing tool again.
        current_settings.global_switches.include(cs_link_nolink);
    }
    std::string source = file_name;
    if (!path_is_absolute(source)) source = current_module->path + source;
    const std::string object = change_file_ext(source, target_info.res_obj_ext);
    // A template without `$OBJ` names no output, so nothing is queued for the linker.
    const bool makes_object = upper_string(target_res.command).find("$OBJ") != std::string::npos;
    tcommand cmd = make_command(program, target_res.command,
                                {file_value("$OBJ", object), file_value("$RES", source),
                                 file_value("$INC", compiler_dir.empty() ? "." : compiler_dir)});
    if (makes_object) cmd.output_file = object;
    if (!global_switch(cs_link_nolink)) {
        emit_message1(msgid::exec_i_compilingresource, source);
        emit_message2(msgid::exec_d_callingresourcecompiler, program, cmd.script_options(nullptr));
    }
    run_tool_command(cmd, {});
    if (makes_object) current_module->link_other_objects.add(object, link_always);
}

void compile_resource_files() {
    if (current_module == nullptr) return;
    while (!current_module->resource_files.is_empty()) {
        // Taken out before the target check, so `continue` still shortens the list and the loop
        // ends.
        const std::string name = current_module->resource_files.take_first_string();
        if (target_info.res_compiler == res_none) {
            emit_message(msgid::scan_e_resourcefilesarenot);
            continue;
        }
        tresourcefile file(name);
        file.compile();
    }
}

} // namespace kqc
