// Start-up and shut-down of the symbol and type units.
#include "symbols/units.h"

#include "symbols/symsym.h"

namespace kqc {

void symbols_units_init() {
    symsym_init();
}

void symbols_units_done() {
    // Nothing to stop: the symbol tables are the driver's (`symtable_done`).
}

} // namespace kqc
