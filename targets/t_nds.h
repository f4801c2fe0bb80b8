// The Nintendo DS linker: `ld` with a generated script for the processor the program is for
// ($APPTYPE ARM9 or ARM7; ARM9 without one), `objcopy` to a raw binary, and for the ARM9 the
// cartridge image made by `ndstool`. The unit's start-up installs it and registers the record.
#pragma once

#include <string>

#include "targets/t_gba.h"

namespace kqc {

/// The Nintendo DS linker.
class tlinkernds : public tlinkergba {
  public:
    bool link_program() override;
    /// The input part, the processor's script body, the Game Boy Advance debugging sections
    /// and "}". True.
    bool write_link_script() override;

  protected:
    std::string startup_object(bool c_library) const override;
};

/// The program is for the ARM7: $APPTYPE ARM7 (anything else links for the ARM9).
bool nds_arm7_program();

/// Installs the Nintendo DS linker and registers the record.
void t_nds_init();

} // namespace kqc
