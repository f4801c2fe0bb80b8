// The ARM call node class.
#include "arm/narmcal.h"

namespace kqc {

void narmcal_init() {
    callnode_class = &node_class_of<tarmcallnode>;
}

} // namespace kqc
