// Start-up of the Windows CE target unit: registers its records.
#pragma once

namespace kqc {

/// Registers the Windows CE target record and the windres resource-compiler record.
void t_win_init();

} // namespace kqc
