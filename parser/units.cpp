// Start-up and shut-down of the scanner and parser units.
#include "parser/units.h"

namespace kqc {

void parser_units_init() {
    // Nothing to start: the parser's state is the driver's (`parser_init`).
}

void parser_units_done() {}

} // namespace kqc
