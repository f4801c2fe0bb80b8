// The statement parser: assignments, calls, compound statements, if, case, repeat, while, for,
// goto and labels, raise, and the with, try and asm statements of pstatwith.
#pragma once

#include "parser/tokens.h"

namespace kqc {

class tnode;

/// One statement, starting at the current token and ending before the token after it; nil
/// after an error in a with statement.
tnode* parse_statement();
/// The block that `start_token` (`begin`, `initialization`, `finalization`) opens, up to `end`.
tnode* parse_compound_statement(ttoken start_token);
/// Statements separated by `;` up to `end`, which is consumed.
tnode* parse_statements_until_end();
/// Statements separated by `;` up to `stop1` or `stop2`, which is not consumed: a `tblocknode`
/// (the try part of a try statement, the body of repeat).
tnode* parse_statements_until(ttoken stop1, ttoken stop2);

} // namespace kqc
