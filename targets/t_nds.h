// Start-up of the Nintendo DS target unit: registers its records.
#pragma once

namespace kqc {

/// Registers the Nintendo DS target record.
void t_nds_init();

} // namespace kqc
