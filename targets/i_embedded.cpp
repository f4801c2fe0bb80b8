// The description record of the bare-metal embedded ARM target.
#include "targets/i_embedded.h"

#include "targets/i_common.h"

namespace kqc {

const tsysteminfo system_arm_embedded_info =
    bare_metal_arm_info(system_arm_embedded, "Embedded", "embedded", "");

} // namespace kqc
