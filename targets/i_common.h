// The field values the system records of this compiler share: the extensions and prefixes of
// every record, the conventions of the ELF-style systems (Linux and the bare-metal ARM targets)
// and those of the Windows family. Each record file starts from one of them.
#pragma once

#include "infra/systems.h"

namespace kqc {

/// A record with the fields every system shares filled and everything else empty.
tsysteminfo common_system_info();

/// common_system_info plus the ELF-style conventions: '/' paths, LF line ends, no executable
/// extension, "lib" + ".so" shared libraries, the GNU assembler and archiver, stabs, Unix
/// scripts, little endian and a 256 KiB default stack.
tsysteminfo elf_system_info();

/// common_system_info plus the Windows conventions: '\\' paths, CR LF line ends, ".exe"
/// programs, ".dll" shared libraries without prefix, DOS batch scripts, stabs, little endian.
tsysteminfo windows_system_info();

/// The alignment defaults of ARM Linux, which the Game Boy Advance, Nintendo DS and embedded
/// records share.
constexpr talignmentinfo arm_elf_alignment = {4, 4, 0, 0, 4, 0, 4, 4, 8, 0, 4, 4};

/// A bare-metal ARM record (Game Boy Advance, Nintendo DS, embedded): elf_system_info with the
/// ARM Linux alignment and smart-linking sections; the three differ only in these arguments.
tsysteminfo bare_metal_arm_info(tsystem system, const char* name, const char* short_name,
                                const char* exe_ext);

} // namespace kqc
