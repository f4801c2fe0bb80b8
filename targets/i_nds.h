// The description record of the Nintendo DS target.
#pragma once

#include "infra/systems.h"

namespace kqc {

extern const tsysteminfo system_arm_nds_info;

} // namespace kqc
