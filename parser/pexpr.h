// The expression parser: factors with their postfix qualifiers (literals, identifiers of every
// kind, constructors, `@`, `not`, signs, `inherited`), the operator levels above them, full
// expressions with assignment and range operators, C-style compound assignments and the
// constant expressions the declaration parsers read. Every result has been type-checked.
#pragma once

#include <cstdint>
#include <string>

#include "nodes/ncal.h"
#include "nodes/nodetype.h"

namespace kqc {

class tnode;
class tdef;
class tsym;
class tobjectdef;
class tprocdef;
class tprocvardef;

/// The expression being read delivers a value (chooses the function form of `New` and, in TP
/// and Delphi modes, makes a function's name a recursive call).
extern bool expression_value_used;
/// The arguments of a call or a built-in routine are being read (`Slice` is allowed only then).
extern bool in_call_arguments;
/// One argument of a dispatch call is read: `name :=` names the argument.
extern bool named_arguments_allowed;
/// Such an argument name was read; consumed by `parse_call_arguments`.
extern bool named_argument_seen;
/// The procedure-variable type of the assignment target being read, or nil: it selects the
/// overload of a routine whose address is taken or which is assigned.
extern tprocvardef* assignment_procvar_def;
/// State of an `inherited` call written without a method name: the current routine's
/// parameters are passed on, cast to the inherited message handler's when one is set.
extern bool inherited_pass_args;
extern tprocdef* inherited_message_procdef;

/// Resets the expression parser's flags for the compilation of a module.
void reset_expression_state();

/// The operator levels, weakest binding first.
enum Toperator_precedence : uint8_t { opcompare, opaddition, opmultiply, oppower };
constexpr unsigned toperator_precedence_count = 4;
static_assert(oppower + 1 == toperator_precedence_count);

/// One operand with its postfix qualifiers, type-checked, at the position of its first token
/// unless an inner step placed it; never nil (an error node after an error). `address_of` is
/// true only for the operand of `@`.
tnode* parse_factor(bool address_of);
/// The node of `member` reached through `classdef` over `node` (a class, object or class
/// reference, or nil); `again` tells whether postfix qualifiers may still follow.
void read_class_member(tobjectdef* classdef, bool address_of, tsym* member, tnode*& node,
                       bool& again, tcallnodeflags call_flags);
/// The elements between `[` and `]` (the brackets are the caller's), chained in source order.
tnode* parse_array_constructor();
/// `string` with an optional length in brackets: AnsiString or ShortString without one, else
/// ShortString or a new short string type of that length (3041 outside 1..255).
void parse_string_length(tdef*& def);

/// Binary operators of `level` and the levels above it, associating to the left; not yet
/// type-checked. Without `equal_allowed` a `=` at the comparison level ends the expression.
tnode* parse_sub_expression(Toperator_precedence level, bool equal_allowed);
/// An expression without assignment operators, type-checked.
tnode* parse_value_expression(bool equal_allowed);
/// An expression with an optional `:=`, `+=`, `-=`, `*=`, `/=` or `..` behind it, type-checked;
/// a built node carries the position of its operator.
tnode* parse_full_expression();
/// `target op= value`: the designator is copied unless its base is a call, which is then
/// evaluated once through a pointer temp.
tnode* build_compound_assignment(tnodetype op, tnode* target, tnode* value);
/// A constant integer expression; 0 after an error (3203 when it is no integer constant).
int64_t parse_integer_constant();
/// A constant string or Char expression, at most 255 characters up to the first zero; the
/// empty string after an error (3203 when it is neither).
void parse_string_constant(std::string& value);

} // namespace kqc
