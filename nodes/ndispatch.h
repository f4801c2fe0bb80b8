// Method calls on variants: bound at run time by the run-time library from a call descriptor
// (kind, argument count, argument type codes, method and argument names) and a block of
// argument pointers.
#pragma once

#include <string>

namespace kqc {

class tnode;
class tblocknode;

/// The call of method `method_name` on the variant `object` with the parameter chain `args`
/// (reverse source order; a parameter's third child is the name of a named argument): a block
/// that calls "zvk_dispinvoke_variant" and whose value is an OleVariant temporary holding the
/// result. The parameter nodes are consumed. Error 4078 for each argument whose type cannot be
/// passed (the call is still built); internal error 200611041 for a name that is not a string
/// constant.
tblocknode* translate_dispatch_call(tnode* object, tnode* args, const std::string& method_name);

} // namespace kqc
