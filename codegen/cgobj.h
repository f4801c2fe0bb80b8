// The code generator object through which node code generators emit instructions. This is the
// least form the node passes need (the execution weight); the code-generator work completes it
// with the operations and the ARM subclass that fills `code_generator`.
#pragma once

#include <cstdint>
#include <memory>

#include "infra/cclasses.h"

namespace kqc {

/// The code generator.
class tcg : public TObject {
  public:
    /// How often the code being generated is expected to run, relative to the routine's entry:
    /// first passes scale it in loops, branches and case labels; register allocation uses it as
    /// a priority.
    int32_t execution_weight = 0;
};

/// The one code generator of the run; nil until `cgobj_init` (or a target's own start-up).
extern std::unique_ptr<tcg> code_generator;

/// Creates the generic code generator unless a target already installed one.
void cgobj_init();
/// Frees the code generator.
void cgobj_done();

} // namespace kqc
