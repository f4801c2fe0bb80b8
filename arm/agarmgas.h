// The ARM flavour of the GNU assembler writer and its registration as the assembler `as_gas`.
#pragma once

#include "asmout/aggas.h"

namespace kqc {

/// The GNU assembler writer for ARM code.
class TARMGNUAssembler : public TGNUAssembler {
  public:
    using TGNUAssembler::TGNUAssembler;
};

/// Unit start-up: registers the ARM GNU assembler ("AS", program "as", "-o $OBJ $ASM").
void agarmgas_init();

} // namespace kqc
