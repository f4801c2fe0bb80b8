// Location helpers of the node code generators.
#include "codegen/ncgutil.h"

#include "infra/verbose.h"

namespace kqc {

namespace {

/// Raised by the helpers whose bodies are not written yet.
[[noreturn]] void not_built() {
    raise_internal_error(2026121001);
}

} // namespace

void force_location_into_register(TAsmList&, tlocation&, TCgSize, bool) { not_built(); }
void force_location_into_fpu_register(TAsmList&, tlocation&, bool) { not_built(); }
void force_location_into_mm_register(TAsmList&, tlocation&, bool) { not_built(); }
void force_location_into_memory(TAsmList&, tlocation&) { not_built(); }
void location_to_reference(TAsmList&, const tlocation&, treference&, bool) { not_built(); }
void emit_boolean_jumps(TAsmList&, tnode*) { not_built(); }
void release_location(TAsmList&, const tlocation&) { not_built(); }
void swap_binary_operands(tbinarynode*) { not_built(); }
bool cpu_hook_false(TAsmList&, int32_t, const tlocation&) { return false; }
void collect_tree_registers(tnode*, tregistersets&) { not_built(); }
void allocate_register_sets(TAsmList&, const tregistersets&) { not_built(); }
void renew_result_register(TAsmList&, tnode*&, bool) { not_built(); }
void load_vmt_into_register(TAsmList&, tobjectdef*, const tlocation&, TRegister&) { not_built(); }

} // namespace kqc
