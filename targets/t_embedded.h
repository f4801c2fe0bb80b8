// Start-up of the embedded target unit: registers its records.
#pragma once

namespace kqc {

/// Registers the embedded target record.
void t_embedded_init();

} // namespace kqc
