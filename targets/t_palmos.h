// Start-up of the PalmOS target unit: registers its records.
// A stand-in: only the records are registered, without a linker class. The PalmOS linker
// (`ldpalm` through a response file, then `build-prc`), stored as the record's external linker,
// replaces it when programs are linked.
#pragma once

namespace kqc {

/// Registers the PalmOS target record and the pilrc resource-compiler record.
void t_palmos_init();

} // namespace kqc
