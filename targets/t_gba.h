// Start-up of the Game Boy Advance target unit: registers its records.
#pragma once

namespace kqc {

/// Registers the Game Boy Advance target record.
void t_gba_init();

} // namespace kqc
