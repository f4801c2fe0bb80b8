// The ARM routine frame: temp start and frame size with the FPA save area.
#include "arm/cpupi.h"

#include <algorithm>

#include "codegen/cgobj.h"
#include "codegen/paramgr.h"
#include "codegen/rgobj.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"

namespace kqc {

namespace {

std::unique_ptr<tcgprocinfo> create_armprocinfo(tprocinfo* parent) {
    return std::make_unique<tarmprocinfo>(parent);
}

/// The FPA registers the routine uses (the FPU allocator's set); empty without an allocator.
tregnumberset used_fpu_registers() {
    if (!code_generator || !code_generator->allocators[R_FPUREGISTER]) return tregnumberset{};
    return code_generator->allocators[R_FPUREGISTER]->used_registers;
}

} // namespace

int32_t tarmprocinfo::compute_frame_size() {
    const int32_t align = std::max(4, current_settings.alignment.local_align_min);
    auto aligned = [align](int32_t n) { return (n + align - 1) / align * align; };

    max_pushed_size = aligned(max_pushed_size);

    // Only the callee-saved FPA registers need room; the save covers first..last as one block.
    tregnumberset volatile_fpu = param_manager->volatile_fpu_registers(pocall_stdcall);
    tregnumberset used = used_fpu_registers();
    int32_t first = -1, last = -1;
    for (int32_t r = 0; r < 8; ++r) {
        if (!regset_contains(used, static_cast<unsigned>(r)) ||
            regset_contains(volatile_fpu, static_cast<unsigned>(r)))
            continue;
        if (first < 0) first = r;
        last = r;
    }
    int32_t fpa_save = first < 0 ? 0 : aligned((last - first + 1) * arm_fpa_save_bytes);

    int32_t temps = aligned(temp_area_size());
    if (temp_generator->direction == 1) {
        // Addressed from r13 upwards: the outgoing area, the temps above it (their offsets
        // already count the area), the FPA save area at the top.
        int32_t result = std::max(temps, max_pushed_size) + fpa_save;
        float_save_offset = result - fpa_save;
        return result;
    }
    int32_t result = temps + max_pushed_size + fpa_save;
    float_save_offset = max_pushed_size - result;
    return result;
}

void tarmprocinfo::init_temp_start() {
    if (temp_generator->direction == -1) {
        temp_generator->set_first_temp(arm_first_temp_offset);
        return;
    }
    // Without a frame pointer the outgoing parameters sit at r13 + 0: the temps start above
    // the largest area the first pass found.
    const int32_t align = std::max(4, current_settings.alignment.local_align_min);
    temp_generator->set_first_temp((max_pushed_size + align - 1) / align * align);
}

void cpupi_init() {
    procinfo_class = create_armprocinfo;
}

} // namespace kqc
