// Start-up and shut-down of the target-system and linker units.
#include "targets/units.h"

#include "targets/i_host.h"
#include "targets/i_win.h"
#include "targets/link.h"
#include "targets/t_embedded.h"
#include "targets/t_gba.h"
#include "targets/t_linux.h"
#include "targets/t_nds.h"
#include "targets/t_palmos.h"
#include "targets/t_win.h"

namespace kqc {

void targets_units_init() {
    t_linux_init();
    t_win_init();
    t_gba_init();
    t_palmos_init();
    t_nds_init();
    t_embedded_init();
    link_init();
    wintargets_init();
    host_system_init();
}

void targets_units_done() {}

} // namespace kqc
