// Per-routine code-generation info and the class the driver creates it through.
#include "codegen/procinfo.h"

#include <algorithm>

#include "asmout/aasmbase.h"
#include "codegen/paramgr.h"
#include "codegen/tgobj.h"
#include "infra/globals.h"
#include "symbols/symdef.h"

namespace kqc {

tprocinfo* current_procinfo = nullptr;

namespace {

std::unique_ptr<tcgprocinfo> create_cgprocinfo(tprocinfo* parent) {
    return std::make_unique<tcgprocinfo>(parent);
}

} // namespace

tprocinfoclass procinfo_class = create_cgprocinfo;

tprocinfo::tprocinfo(tprocinfo* parent)
    : parent(parent), code(std::make_unique<TAsmList>()), local_data(std::make_unique<TAsmList>()) {
    reset_reference(save_reference);
    // Symbol-table work creates procinfos outside any module's code generation; those need no
    // exit label.
    if (current_asmdata) exit_label = current_asmdata->new_jump_label();
}

tprocinfo::~tprocinfo() = default;

int32_t tprocinfo::compute_frame_size() {
    int32_t size = temp_area_size();
    int32_t align = current_settings.alignment.local_align_min;
    if (align < 2) return size;
    // Rounded away from zero, so a negative size grows as well.
    if (size >= 0) return (size + align - 1) / align * align;
    return -((-size + align - 1) / align * align);
}

void tprocinfo::init_temp_start() {}

int32_t tprocinfo::temp_area_size() {
    return temp_generator->direction * temp_generator->last_temp_offset;
}

void tprocinfo::create_param_locations() {
    para_stack_size = param_manager->create_param_locations(procdef, calleeside);
}

void tprocinfo::raise_max_pushed_size(int32_t size) {
    max_pushed_size = std::max(max_pushed_size, size);
}

} // namespace kqc
