// Start-up of the ARM Linux target unit: registers its records.
// A stand-in: only the record is registered, without a linker class. The Linux linker (start-up
// object, a GNU linker script in the response file, `ld`, stripping) and the Linux import and
// export writers, with the start-up that installs their classes, replace it when programs are
// linked.
#pragma once

namespace kqc {

/// Registers the ARM Linux target record.
void t_linux_init();

} // namespace kqc
