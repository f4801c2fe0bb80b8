// The ARM register allocators: far spill slots reached through a help register, and the
// interference edges that ARM instruction encodings require.
#pragma once

#include "codegen/rgobj.h"

namespace kqc {

/// Allocator of the FPA and vector classes: spill slots beyond the reach of one load or store
/// (4095 bytes for integer transfers, 1020 for LFM/SFM).
class trgcpu : public trgobj {
  public:
    using trgobj::trgobj;

    void insert_spill_load(TAsmList& list, tai* pos, const treference& spilltemp,
                           TRegister r) override;
    void insert_spill_store(TAsmList& list, tai* pos, const treference& spilltemp,
                            TRegister r) override;
    /// An FPA register's slot holds the 12 bytes its store instruction writes.
    int32_t spill_temp_size(TSuperRegister n) override;

  private:
    /// Inserts the load (`load`) or store of `r` at a slot whose offset is out of reach.
    void insert_far_spill(TAsmList& list, tai* pos, const treference& spilltemp, TRegister r,
                          bool load);
};

/// Allocator of the integer class: adds the operand conflicts of ARM encodings.
class trgintcpu : public trgcpu {
  public:
    using trgcpu::trgcpu;

    void add_operand_conflicts(tai* p) override;
};

} // namespace kqc
