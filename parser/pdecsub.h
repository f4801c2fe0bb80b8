// Routine headings and parameter lists: routine and method names (operators included),
// parameters with their kinds, types and defaults, results, the hidden parameters the calling
// conventions need, and matching a heading with an earlier forward, interface or overload
// declaration.
#pragma once

#include "parser/tokens.h"
#include "symbols/symconst.h"

namespace kqc {

class tabstractprocdef;
class tprocdef;
class tprocvardef;
class tobjectdef;
class tsym;

/// The operator of the operator routine being read; `NOTOKEN` after an invalid operator.
extern ttoken operator_token;

/// A routine heading (of a method of `objdef` when given); nil for an interface method mapping.
tprocdef* parse_routine_heading(tobjectdef* objdef);
/// The routine's name (qualified for a method) and its new definition in `pd`; returns true.
bool parse_routine_name(tobjectdef* objdef, tproctypeoption kind, tprocdef*& pd);
/// The parameter list at `(` into the parameter table of `pd`.
void parse_parameter_list(tabstractprocdef* pd);
/// After `procedure` or `function`: a new procedure type (parameter level 2) with its
/// parameter list and, for a function, its `:` and result type.
tprocvardef* parse_procvar_heading(bool is_function);
/// True when an earlier declaration that `pd` completes was found; `pd` is then that one.
bool add_routine_declaration(tprocdef*& pd);
/// The result variable of a function, before its body is read.
void insert_result_symbol(tprocdef* pd);

// The hidden-parameter steps `complete_calling_convention` runs, in this order.

/// A value parameter passed by address and copied on entry.
void prepare_value_parameter(tsym* para, tabstractprocdef* pd);
void insert_self_and_vmt_parameters(tabstractprocdef* pd);
void insert_result_parameter(tabstractprocdef* pd);
void mark_register_parameter(tsym* para, tabstractprocdef* pd);
void insert_parentfp_parameter(tabstractprocdef* pd);

} // namespace kqc
