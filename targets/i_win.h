// The Windows-family host record: Win32 for i386, the host the compiler was first written for.
// This build runs on Linux (see i_host), so the record serves to exercise the Windows host
// conventions ('\' paths, CR LF, DOS batch scripts, ".exe" tools) by selecting it as the host.
#pragma once

#include "infra/systems.h"

namespace kqc {

extern const tsysteminfo system_i386_win32_info;

/// Start-up of the Windows-family records. The Win32 record is a host record only: it is
/// neither a target of this compiler nor, on this build, the host, so nothing is registered.
void wintargets_init();

} // namespace kqc
