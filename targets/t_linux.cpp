// Start-up of the ARM Linux target unit; registration only for now (see the header).
#include "targets/t_linux.h"

#include "targets/i_linux.h"

namespace kqc {

void t_linux_init() {
    register_target(system_arm_linux_info);
}

} // namespace kqc
