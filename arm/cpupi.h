// The ARM routine frame: where the temporaries start and how large the stack frame is, with the
// save area of the callee-saved FPA registers.
#pragma once

#include <cstdint>

#include "codegen/procinfo.h"

namespace kqc {

/// Bytes above the first temp: the registers the entry code pushes.
constexpr int32_t arm_first_temp_offset = -40;
/// Bytes one FPA register takes in the save area.
constexpr int32_t arm_fpa_save_bytes = 12;

/// The per-routine record on ARM.
class tarmprocinfo : public tcgprocinfo {
  public:
    using tcgprocinfo::tcgprocinfo;

    /// Temps, outgoing area and FPA save area, each rounded up to max(4, local minimum
    /// alignment); also rounds `max_pushed_size` and sets `float_save_offset`.
    int32_t compute_frame_size() override;
    /// A temp generator growing down starts at fp - 40; one growing up (no frame pointer)
    /// starts above the outgoing parameter area the first pass found.
    void init_temp_start() override;

    /// Offset of the FPA register save area: from r11, or from r13 without frame pointer.
    int32_t float_save_offset = 0;
};

/// Makes `tarmprocinfo` the class of every routine's record.
void cpupi_init();

} // namespace kqc
