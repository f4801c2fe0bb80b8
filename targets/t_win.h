// Start-up of the Windows CE target unit: registers its records.
// A stand-in: only the records are registered, without a linker class. The Windows CE import
// sections, export tables, internal PE linker and external linker, with the start-up that
// installs their classes, replace it when programs are linked.
#pragma once

namespace kqc {

/// Registers the Windows CE target record and the windres resource-compiler record.
void t_win_init();

} // namespace kqc
