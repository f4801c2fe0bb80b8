// Start-up of the Game Boy Advance target unit.
#include "targets/t_gba.h"

#include "targets/i_gba.h"

namespace kqc {

void t_gba_init() {
    register_target(system_arm_gba_info);
}

} // namespace kqc
