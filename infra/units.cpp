// Start-up and shut-down of the infrastructure units.
#include "infra/units.h"

#include "infra/basicutils.h"
#include "infra/charset.h"
#include "infra/options.h"
#include "infra/systems.h"
#include "infra/verbose.h"

namespace kqc {

void infra_units_init() {
    basic_helpers_init();
    charset_init();
    systems_init();
    options_init();
}

void infra_units_done() {
    options_final();
    systems_final();
    charset_final();
    close_output_files();
}

} // namespace kqc
