// Start-up of the Windows CE target unit: installs its linker classes and registers its records.
#include "targets/t_win.h"

#include "targets/i_wince.h"
#include "targets/t_winext.h"

namespace kqc {

void t_win_init() {
    tsysteminfo record = system_arm_wince_info;
    set_external_linker_class(record, new_wince_external_linker);
    register_resource_compiler(res_gnu_wince_windres_info);
    register_target(record);
}

} // namespace kqc
