// Start-up of the PalmOS target unit: registers its records.
#pragma once

namespace kqc {

/// Registers the PalmOS target record and the pilrc resource-compiler record.
void t_palmos_init();

} // namespace kqc
