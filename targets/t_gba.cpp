// Start-up of the Game Boy Advance target unit; registration only for now (see the header).
#include "targets/t_gba.h"

#include "targets/i_gba.h"

namespace kqc {

void t_gba_init() {
    register_target(system_arm_gba_info);
}

} // namespace kqc
