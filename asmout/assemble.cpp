// Assembler registry and the subsystem's start-up and shut-down hooks.
#include "asmout/assemble.h"

namespace kqc {

std::array<TAssemblerClass, tasm_count> assembler_class_registry{};

void register_assembler(const tasminfo& r, TAssemblerClass cls) {
    register_assembler_info(r);
    assembler_class_registry[r.id] = cls;
}

void assembler_init() {}

void assembler_done() {}

} // namespace kqc
