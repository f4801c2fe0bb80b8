// The description record of the Windows CE target and its resource-compiler record.
#include "targets/i_wince.h"

#include "targets/i_common.h"

namespace kqc {

namespace {
// Starts from the shared Windows defaults and overrides what differs for ARM, so a field not set
// here keeps its Windows value; the result becomes a constant record.
tsysteminfo make_arm_wince() {
    tsysteminfo r = windows_system_info();
    r.system = system_arm_wince;
    r.name = "WinCE for ARM";
    r.short_name = "WinCE";
    r.flags = {tf_smartlink_sections, tf_files_case_aware, tf_use_function_relative_addresses};
    r.cpu = cpu_arm;
    r.extra_defines = "UNDER_CE;WINDOWS;UNICODE";
    r.assembler = as_gas;
    r.external_assembler = as_gas;
    // This id makes make_static_library in link.cpp write an ar script of CREATE, ADDMOD, SAVE and
    // END lines.
    r.archiver = ar_gnu_ar_scripted;
    r.res_compiler = res_gnu_wince_windres;
    r.alignment = {4, 4, 0, 0, 4, 0, 4, 0, 4, 0, 4, 4};
    return r;
}
} // namespace

const tsysteminfo system_arm_wince_info = make_arm_wince();

const tresinfo res_gnu_wince_windres_info = {res_gnu_wince_windres, "windres",
                                             "--include $INC -O coff -o $OBJ $RES"};

} // namespace kqc
