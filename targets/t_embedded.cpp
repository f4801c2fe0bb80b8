// Start-up of the embedded target unit; registration only for now (see the header).
#include "targets/t_embedded.h"

#include "targets/i_embedded.h"

namespace kqc {

void t_embedded_init() {
    register_target(system_arm_embedded_info);
}

} // namespace kqc
