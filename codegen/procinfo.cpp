// Per-routine code-generation info.
#include "codegen/procinfo.h"

#include <algorithm>

namespace kqc {

tprocinfo* current_procinfo = nullptr;

tprocinfo::tprocinfo(tprocinfo* parent) : parent(parent) {
    reset_reference(save_reference);
}

void tprocinfo::raise_max_pushed_size(int32_t size) {
    max_pushed_size = std::max(max_pushed_size, size);
}

} // namespace kqc
