// The description record of the ARM Linux target.
#pragma once

#include "infra/systems.h"

namespace kqc {

extern const tsysteminfo system_arm_linux_info;

} // namespace kqc
