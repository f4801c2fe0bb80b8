// The description record of the ARM Linux target, the default target.
#include "targets/i_linux.h"

#include "targets/i_common.h"

namespace kqc {

namespace {
tsysteminfo make_arm_linux() {
    tsysteminfo r = elf_system_info();
    r.system = system_arm_linux;
    r.name = "Linux for ARM";
    r.short_name = "Linux";
    r.flags = {tf_needs_symbol_size, tf_needs_symbol_type, tf_files_case_sensitive,
               tf_use_function_relative_addresses};
    r.cpu = cpu_arm;
    r.unit_env = "LINUXUNITS";
    r.extra_defines = "UNIX;HASUNIX";
    r.alignment = arm_elf_alignment;
    return r;
}
} // namespace

const tsysteminfo system_arm_linux_info = make_arm_linux();

} // namespace kqc
