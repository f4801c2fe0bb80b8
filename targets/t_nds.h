// Start-up of the Nintendo DS target unit: registers its records.
// A stand-in: only the record is registered, without a linker class. The Nintendo DS linker
// (`ld` with a generated script for the chosen processor, `objcopy`, and `ndstool` for the ARM9
// cartridge image), stored as the record's external linker, replaces it when programs are
// linked.
#pragma once

namespace kqc {

/// Registers the Nintendo DS target record.
void t_nds_init();

} // namespace kqc
