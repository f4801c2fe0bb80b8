// The Windows CE target unit: the in-process PE linker with its linker script, and the unit's
// start-up that registers the target's classes and records.
#pragma once

#include "targets/intlink.h"

namespace kqc {

/// The Windows CE internal linker: PE images from PE-COFF objects, laid out by its script.
class TInternalLinkerWin : public TInternalLinker {
  public:
    TInternalLinkerWin();

    /// No start-up unit: the system unit holds the entry points.
    void choose_startup_unit() override;
    /// The objects, libraries, entry point and image base of the link, then the fixed layout.
    /// Empties the three file lists.
    void write_internal_link_script() override;
};

/// Registers the Windows CE linker classes (external, then internal), the windres resource-compiler record and the
/// target record.
void t_win_init();

} // namespace kqc
