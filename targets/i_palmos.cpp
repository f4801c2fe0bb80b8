// The description record of the PalmOS target, the one big-endian ARM record, and its
// resource-compiler record.
#include "targets/i_palmos.h"

#include "targets/i_common.h"

namespace kqc {

namespace {
tsysteminfo make_arm_palmos() {
    tsysteminfo r = elf_system_info();
    r.system = system_arm_palmos;
    r.name = "PalmOS";
    r.short_name = "PalmOS";
    r.flags = {tf_code_small, tf_static_reg_based, tf_smartlink_sections};
    r.cpu = cpu_arm;
    r.unit_env = "PALMUNITS";
    r.c_prefix = "_";
    r.endian = endian_big;
    r.alignment = {4, 4, 0, 0, 4, 0, 4, 0, 4, 0, 2, 4};
    r.default_stack_size = 8192;
    return r;
}
} // namespace

const tsysteminfo system_arm_palmos_info = make_arm_palmos();

const tresinfo res_m68k_palmos_info = {res_m68k_palmos, "pilrc", "-I $INC $RES"};

} // namespace kqc
