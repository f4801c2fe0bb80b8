// The description record of the bare-metal embedded ARM target.
#pragma once

#include "infra/systems.h"

namespace kqc {

extern const tsysteminfo system_arm_embedded_info;

} // namespace kqc
