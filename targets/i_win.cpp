// The Windows-family host record, Win32 for i386.
#include "targets/i_win.h"

#include "targets/i_common.h"

namespace kqc {

namespace {
tsysteminfo make_i386_win32() {
    tsysteminfo r = windows_system_info();
    r.system = system_i386_Win32;
    r.name = "Win32 for i386";
    r.short_name = "Win32";
    r.flags = {tf_smartlink_sections, tf_files_case_aware, tf_has_dllscanner,
               tf_use_function_relative_addresses, tf_winlikewidestring};
    r.cpu = cpu_i386;
    r.unit_env = "WIN32UNITS";
    r.extra_defines = "MSWINDOWS;WINDOWS";
    r.c_prefix = "_";
    r.assembler = as_i386_pecoff;
    r.external_assembler = as_gas;
    r.archiver = ar_gnu_ar;
    r.res_compiler = res_gnu_windres;
    r.alignment = {16, 4, 0, 0, 16, 0, 16, 4, 8, 0, 4, 16};
    return r;
}
} // namespace

const tsysteminfo system_i386_win32_info = make_i386_win32();

void wintargets_init() {
    // The Windows-hosted build made this record the host here; this build's host is set by
    // host_system_init, and the record is no target, so there is nothing to do.
}

} // namespace kqc
