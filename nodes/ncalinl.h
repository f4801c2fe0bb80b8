// The first pass of a call: inline expansion of routines whose body was stored, or the
// parameter locations, the arguments' first passes and their evaluation order, the facts about
// the calling routine, and the call's expected location and register needs.
#pragma once

#include "nodes/nutils.h"

namespace kqc {

class tcallnode;
class tblocknode;
class tstatementnode;

/// The statement block that replaces `call`: the arguments in temps where needed and a copy of
/// the routine's stored body with parameters and locals replaced.
tblocknode* inline_call(tcallnode* call);
/// Orders the arguments for evaluation: memory-passed first, then by register kind, each group
/// with the most register-hungry value first.
void order_parameters(tcallnode* call);
/// `pi_has_stackparameter` when an argument travels in memory.
void note_stack_parameters(tcallnode* call);
/// Prepares the arguments and the locals of an inlined call in the create and delete blocks.
void create_inline_parameter_temps(tcallnode* call, tstatementnode*& create_cursor,
                                   tstatementnode*& delete_cursor);
/// Walk callback (`arg` the call): replaces loads of the inlined routine's parameters and locals.
foreachnoderesult replace_inline_parameter(tnode*& n, void* arg);
/// Gives the local `sym` of the inlined routine its replacement.
void create_inline_local(tcallnode* call, tsym* sym, tstatementnode*& create_cursor,
                         tstatementnode*& delete_cursor);
/// Walk callback: true for what may change behind the inlined body's back.
foreachnoderesult needs_param_temp_for_inline(tnode*& n, void* arg);

} // namespace kqc
