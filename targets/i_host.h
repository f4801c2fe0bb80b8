// The host record of this build, Linux on x86-64, and the start-up routine that makes it the
// source system.
#pragma once

#include "infra/systems.h"

namespace kqc {

extern const tsysteminfo system_x86_64_linux_info;

/// Makes the Linux x86-64 record the host (source_info). Runs after systems_init.
void host_system_init();

} // namespace kqc
