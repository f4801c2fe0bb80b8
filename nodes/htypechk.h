// Checks that many node type checks share. A stand-in: only the symbol-hint warnings are here,
// since the parser base already gives them. The assignability, variable-state and argument
// checks join them with the node tree.
#pragma once

#include "symbols/symconst.h"

namespace kqc {

class tsym;

/// Warns with the symbol's name for each hint in `options`: 5043 deprecated, 5044 not portable,
/// 5055 not implemented (the library hint gives none). Internal error 200602051 for a null
/// symbol.
void report_symbol_hints(const tsym* sym, const tsymoptions& options);

} // namespace kqc
