// Start-up of the embedded target unit: registers its records.
// A stand-in: only the record is registered, without a linker class. The embedded linker (`ld`
// with a response file of search directories, start-up object, objects and libraries, giving an
// .elf file), stored as the record's external linker, replaces it when programs are linked.
#pragma once

namespace kqc {

/// Registers the embedded target record.
void t_embedded_init();

} // namespace kqc
