// The description record of the Game Boy Advance target.
#include "targets/i_gba.h"

#include "targets/i_common.h"

namespace kqc {

const tsysteminfo system_arm_gba_info =
    bare_metal_arm_info(system_arm_gba, "GameBoy Advance", "gba", ".gba");

} // namespace kqc
