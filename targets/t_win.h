// Start-up of the Windows CE target unit: installs the target's linker classes in its record and
// registers the record with the windres resource-compiler record.
#pragma once

namespace kqc {

/// Registers, in this order: the external linker class, the windres resource-compiler record
/// and the Windows CE target record.
void t_win_init();

} // namespace kqc
