// The description record of the Game Boy Advance target.
#pragma once

#include "infra/systems.h"

namespace kqc {

extern const tsysteminfo system_arm_gba_info;

} // namespace kqc
