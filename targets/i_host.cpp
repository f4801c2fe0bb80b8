// The host record of this build: Linux on x86-64 ('/' paths, LF line ends, no executable
// extension, case-sensitive file names, Unix shell scripts).
#include "targets/i_host.h"

#include "targets/i_common.h"

namespace kqc {

namespace {
tsysteminfo make_x86_64_linux() {
    tsysteminfo r = elf_system_info();
    r.system = system_x86_64_linux;
    r.name = "Linux for x86-64";
    r.short_name = "Linux";
    r.flags = {tf_needs_symbol_size, tf_needs_symbol_type, tf_files_case_sensitive,
               tf_use_function_relative_addresses};
    r.cpu = cpu_x86_64;
    r.unit_env = "LINUXUNITS";
    r.extra_defines = "UNIX;HASUNIX";
    // The x86-64 System V ABI aligns data and the stack up to 16 bytes.
    r.alignment = {16, 4, 0, 0, 16, 0, 16, 4, 16, 0, 16, 16};
    return r;
}
} // namespace

const tsysteminfo system_x86_64_linux_info = make_x86_64_linux();

void host_system_init() {
    set_source_system(system_x86_64_linux_info);
}

} // namespace kqc
