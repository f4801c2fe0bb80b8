// Start-up of the Windows CE target unit; registration only for now (see the header).
#include "targets/t_win.h"

#include "targets/i_wince.h"

namespace kqc {

void t_win_init() {
    register_resource_compiler(res_gnu_wince_windres_info);
    register_target(system_arm_wince_info);
}

} // namespace kqc
