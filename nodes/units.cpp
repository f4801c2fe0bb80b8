// Start-up and shut-down of the node tree units.
#include "nodes/units.h"

namespace kqc {

void nodes_units_init() {
    // The front-end node units store their classes here, before the code generators replace
    // them. No node unit exists yet.
}

void nodes_units_done() {}

} // namespace kqc
