// Start-up of the Game Boy Advance target unit: registers its records.
// A stand-in: only the record is registered, without a linker class. The Game Boy Advance linker
// (`ld` with a generated script for the console's memory regions, then `objcopy` to a ROM
// image), stored as the record's external linker, replaces it when programs are linked.
#pragma once

namespace kqc {

/// Registers the Game Boy Advance target record.
void t_gba_init();

} // namespace kqc
