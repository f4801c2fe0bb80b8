// Built-in routine parsing: the routines whose argument forms the ordinary call syntax cannot
// express (Write with formats, New and Dispose with constructors, SetLength, Copy, High, SizeOf,
// Exit, ...), each read into an intrinsic node, a helper call or a constant.
#pragma once

#include "nodes/ninl.h"

namespace kqc {

class tnode;

/// The built-in routine `number`, entered after its name was consumed.
tnode* parse_builtin_call(tinlinenumber number);
/// The statement forms of `New` (`is_new`) and `Dispose`.
tnode* parse_new_dispose_call(bool is_new);
/// `New` used as a function.
tnode* parse_new_function();
tnode* parse_setlength();
tnode* parse_initialize();
tnode* parse_finalize();
tnode* parse_copy();

} // namespace kqc
