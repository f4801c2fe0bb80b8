// Start-up of the PalmOS target unit; registration only for now (see the header).
#include "targets/t_palmos.h"

#include "targets/i_palmos.h"

namespace kqc {

void t_palmos_init() {
    register_target(system_arm_palmos_info);
    register_resource_compiler(res_m68k_palmos_info);
}

} // namespace kqc
