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

/// Factors that may be open inside one another (parentheses, NOT, set brackets); one more is
/// the fatal error 2006.
constexpr int32_t max_cond_expr_nesting = 256;

/// Skips blanks, reads the first token and evaluates one expression of the current directive
/// from `current_scanner`; leaves the token after it (`_END` at the end of the directive) in
/// `expr_token`. Text left before the end is the syntax error 2018 unless the expression
/// reported an error itself. Errors are reported and counted; the value is then "0" or what
/// was computed.
void cond_expr_evaluate(tcondexprtypes& type, std::string& value);

/// Reads the next expression token into the scanner's `expr_token` / `expr_text` and returns
/// it: numbers and identifiers are `_ID`; `}` is `_END` and is not consumed; in a (*$...*)
/// directive its closing "*)" is `_END` and closes the comment; an unknown character is fatal
/// (2002).
ttoken preproc_read_token();

/// Error 2018 when `expr_token` is not `t`; reads the next token in any case.
void cond_expr_consume(ttoken t);

/// Error 2072 "Wanted <wanted> but got <found> at <where>".
void cond_expr_type_error(const tcondexprtypes& found, const tcondexprtypes& wanted,
                          const std::string& where);

} // namespace kqc
