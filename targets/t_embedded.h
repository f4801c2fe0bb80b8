// The embedded linker: `ld` with a response file of search directories, the start-up object,
// the objects and the libraries, laid out by ld's own default script, giving an .elf file. The
// unit's start-up installs it and registers the record.
#pragma once

#include "targets/t_gba.h"

namespace kqc {

/// The embedded linker.
class tlinkerembedded : public tlinkergba {
  public:
    tlinkerembedded() { embedded_inputs = true; }
    /// The response file goes to ld as an implicit script: given with -T it would replace ld's
    /// default script, whose layout, entry point and symbols (_end, __bss_start__, _stack) the
    /// start-up object needs, and --gc-sections would then keep nothing.
    void init_command_templates() override;
    bool link_program() override;
    /// The input part alone. True.
    bool write_link_script() override;
};

/// Installs the embedded linker and registers the embedded target record.
void t_embedded_init();

} // namespace kqc
