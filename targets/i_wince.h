// The description record of the Windows CE target and its resource-compiler record.
#pragma once

#include "infra/systems.h"

namespace kqc {

extern const tsysteminfo system_arm_wince_info;
/// windres for Windows CE resources, the resource compiler the Windows CE record selects.
extern const tresinfo res_gnu_wince_windres_info;

} // namespace kqc
