// Start-up of the ARM Linux target unit: registers its records.
#pragma once

namespace kqc {

/// Registers the ARM Linux target record.
void t_linux_init();

} // namespace kqc
