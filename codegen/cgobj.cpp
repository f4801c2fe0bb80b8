// The code generator object and its start-up.
#include "codegen/cgobj.h"

namespace kqc {

std::unique_ptr<tcg> code_generator;

void cgobj_init() {
    if (!code_generator) code_generator = std::make_unique<tcg>();
}

void cgobj_done() {
    code_generator.reset();
}

} // namespace kqc
