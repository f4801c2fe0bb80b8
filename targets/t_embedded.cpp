// The embedded linker and the target unit's start-up.
#include "targets/t_embedded.h"

#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "targets/i_embedded.h"
#include "targets/script.h"

namespace kqc {

bool tlinkerembedded::write_link_script() {
    // TLinkRes only collects lines in memory, so a name the script cannot hold returns before any
    // response file is written.
    TLinkRes res(response_path());
    if (!write_link_inputs(res)) return false;
    res.write_to_disk();
    return true;
}

void tlinkerembedded::init_command_templates() {
    linker_info.program_commands[0] = "ld -g $OPT $DYNLINK $STATIC $GCSECTIONS $STRIP -L. -o $EXE $RES";
}

bool tlinkerembedded::link_program() {
    std::string exe;
    // The && keeps ld from starting when the inputs were refused. An executable named prog.bin is
    // linked as prog.elf, and that ELF file is the result: no objcopy step follows.
    return begin_link(exe) && run_ld(change_file_ext(exe, ".elf"));
}

void t_embedded_init() {
    tsysteminfo record = system_arm_embedded_info;
    set_external_linker_class(record, new_external_linker<tlinkerembedded>);
    register_target(record);
}

} // namespace kqc
