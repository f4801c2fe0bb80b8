// The description record of the Nintendo DS target.
#include "targets/i_nds.h"

#include "targets/i_common.h"

namespace kqc {

const tsysteminfo system_arm_nds_info =
    bare_metal_arm_info(system_arm_nds, "Nintendo DS", "nds", ".bin");

} // namespace kqc
