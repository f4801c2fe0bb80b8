// The arguments of a checked call: every argument bound to its formal parameter, the hidden
// arguments the calling convention needs (function result, high bounds of open parameters, self,
// VMT, parent frame), parameter symbols of C-style variable arguments, complex expressions
// evaluated once into temporaries, and each argument converted to its parameter's type with the
// checks passing it needs.
#pragma once

#include "nodes/node.h"

namespace kqc {

class tcallnode;
class tcallparanode;

/// Internal error raised when an argument is converted before it was bound to a parameter.
constexpr int32_t ie_argument_not_bound = 202612232;

/// Binds the arguments of `call` to its routine's formal parameters, last to first, inserting
/// the hidden arguments and creating the varargs symbols.
void bind_parameter_symbols(tcallnode* call);
/// The expression of the high bound of the open parameter `argument` is passed to (`arraydef` the
/// formal type); `argument` may be replaced (a slice or a range index).
tnode* build_high_value(tnode*& argument, tdef* arraydef);
/// Evaluates `argument` once into a temp in the init and done blocks of `current_call_node`
/// (internal error 200410121 without one) unless it is cheap to evaluate again.
void load_argument_in_temp(tnode*& argument);
/// The self argument of a method call.
tnode* build_self_argument(tcallnode* call);
/// The self argument of a call through a method-pointer variable.
tnode* build_self_from_methodpointer(tcallnode* call);
/// The VMT argument of a constructor or destructor call (internal error 200305051 otherwise).
tnode* build_vmt_argument(tcallnode* call);
/// Converts and checks every argument of `list` (bound to the parameters of
/// `current_call_node`'s routine); with `count_state` the variable states are updated. Stops at
/// the first argument whose conversion fails.
void insert_parameter_conversions(tcallparanode* list, bool count_state);

} // namespace kqc
