// Placeholder program body until the driver lands.
#include "infra/compiler.h"

#include "infra/platform.h"

namespace kqc {

int main_program(int argc, char** argv) {
    host::set_program_arguments(argc, argv);
    return 0;
}

} // namespace kqc
