// The description record of the PalmOS target and its resource-compiler record.
#pragma once

#include "infra/systems.h"

namespace kqc {

extern const tsysteminfo system_arm_palmos_info;
/// The PalmOS resource compiler; no ARM record selects it.
extern const tresinfo res_m68k_palmos_info;

} // namespace kqc
