// The GNU assembler text writer: turns a module's assembler lists into one assembler file for
// the GNU assembler. Processor back ends derive their writer from it.
#pragma once

#include "asmout/assemble.h"

namespace kqc {

/// Writes assembler text in GNU syntax; the text itself comes with the assembler lists.
class TGNUAssembler : public TExternalAssembler {
  public:
    using TExternalAssembler::TExternalAssembler;
};

} // namespace kqc
