// Raising run-time errors.
#include "infra/runerror.h"

namespace kqc {

void run_error(int code) {
    throw ERunError(code);
}

} // namespace kqc
