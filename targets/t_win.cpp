// Start-up of the Windows CE target unit; registration only for now (see the header).
#include "targets/t_win.h"

#include "targets/i_wince.h"
#include "targets/t_winexp.h"
#include "targets/t_winimp.h"

namespace kqc {

void t_win_init() {
    register_import_lib(system_arm_wince, new_import_lib_win);
    register_export_lib(system_arm_wince, new_export_lib_win);
    register_resource_compiler(res_gnu_wince_windres_info);
    register_target(system_arm_wince_info);
}

} // namespace kqc
