// The RTTI writer as the class meta-data writer sees it: the labels of a type's full and
// initialisation RTTI, referred to by their assembler names.
//
// Placeholder: the tables themselves are not written here yet; only their labels are known.
#pragma once

#include "symbols/symconst.h"

namespace kqc {

class TAsmSymbol;
class tdef;

class TRTTIWriter {
  public:
    /// The symbol of `def`'s full RTTI (`fullrtti`) or its initialisation RTTI (`initrtti`) in
    /// `current_asmdata`, referred to (created external when not defined yet).
    TAsmSymbol* rtti_label(tdef* def, trttitype rt);
};

/// The writer of the run.
extern TRTTIWriter rtti_writer;

} // namespace kqc
