// The PalmOS linker and the target unit's start-up. The program is linked big-endian by
// `ldpalm` (GNU ld under another name) from a response file, one argument a line, with the
// linker script palm.ld found beside the compiler; `build-prc` then packs it and the
// resource files (*.bin of the current directory, in name order) into a PalmOS database.
#pragma once

#include <string>

#include "targets/link.h"

namespace kqc {

/// The linker script ldpalm reads, a data file beside the compiler.
inline constexpr const char* palmos_linker_script = "palm.ld";

class tlinkerPalmOS : public TExternalLinker {
  public:
    /// Libraries named twice are linked twice.
    tlinkerPalmOS();
    void init_command_templates() override;
    bool link_program() override;
    /// The response file: search directories, crt0, the objects, the static libraries in a
    /// group, -lcrt, the shared libraries, and -lc -lgcc when the C library was asked for.
    bool write_response_file();
};

/// The full name of palm.ld: in the utilities directory (-FD), else beside the compiler. Not
/// found is error 9016 and script mode, and the bare name is used.
std::string find_palmos_linker_script();

/// Installs the PalmOS linker, registers the PalmOS target record and the pilrc
/// resource-compiler record.
void t_palmos_init();

} // namespace kqc
