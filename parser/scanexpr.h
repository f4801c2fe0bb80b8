// Conditional expressions of IF, ELSEIF, IFC, ELIFC and SETC: a small tokenizer over the
// directive's text and a recursive-descent evaluator that computes while it parses. Every value
// is a short text with the set of types it can serve as.
#pragma once

#include <cstdint>
#include <string>

#include "infra/enumset.h"
#include "parser/tokens.h"

namespace kqc {

/// The types a value can serve as (bit values 1, 2, 4, 8 in this order).
enum tcondexprtype : uint8_t {
    cet_boolean,
    cet_integer,
    cet_string,
    cet_set,
};
constexpr unsigned tcondexprtype_count = 4;
static_assert(cet_set + 1 == tcondexprtype_count);
using tcondexprtypes = tset<tcondexprtype, tcondexprtype_count>;

/// The names of the types in the set, "BOOLEAN", "INTEGER", "STRING", "SET" in this order,
/// joined by " or ".
std::string cond_expr_type_names(const tcondexprtypes& types);

/// Skips blanks, reads the first token and evaluates one expression of the current directive
/// from `current_scanner`; leaves the token after it (normally `_END` at the closing brace)
/// in `expr_token`. Errors are reported and counted; the value is then "0" or what was computed.
void cond_expr_evaluate(tcondexprtypes& type, std::string& value);

/// Reads the next expression token into the scanner's `expr_token` / `expr_text` and returns
/// it: numbers and identifiers are `_ID`; `}` is `_END` and is not consumed; an unknown
/// character is fatal (2002).
ttoken preproc_read_token();

/// Error 2018 when `expr_token` is not `t`; reads the next token in any case.
void cond_expr_consume(ttoken t);

/// Error 2072 "Wanted <wanted> but got <found> at <where>".
void cond_expr_type_error(const tcondexprtypes& found, const tcondexprtypes& wanted,
                          const std::string& where);

} // namespace kqc
