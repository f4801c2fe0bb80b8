// Start-up of the Nintendo DS target unit; registration only for now (see the header).
#include "targets/t_nds.h"

#include "targets/i_nds.h"

namespace kqc {

void t_nds_init() {
    register_target(system_arm_nds_info);
}

} // namespace kqc
