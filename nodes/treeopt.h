// Two tree-to-tree optimisations: unrolling of for loops with constant bounds, and the
// elimination of tail recursion, which turns a final self-call assigned to the function result
// into parameter assignments and a jump back to the start of the body.
#pragma once

#include "nodes/node.h"

namespace kqc {

class tprocdef;

/// Unrolls the for node `node` (nothing for other kinds, under `cs_opt_size`, for a body of more
/// than 15 nodes, a body holding break, continue or a label, or a bound that is no ordinal
/// constant). A loop that runs fewer rounds than the unroll factor becomes straight-line code:
/// the block answered, which the caller puts in the loop's place. Otherwise the loop's body
/// becomes that many copies with the loop variable stepped between them, the entry label marks
/// where a first round must start when the trip count is no multiple of the factor, and nil is
/// answered.
tnode* unroll_for_loop(tnode* node);

/// For a routine `pd` whose body has had its first pass: every tail call of `pd` assigned to its
/// result (at the end of the body, through blocks and both branches of ifs) becomes the
/// assignment of the arguments to the parameters and a jump to a label that then opens the
/// body. Nothing for a virtual method (its call may reach an override), or when some parameter
/// is var or out, is const and passed by address, or is an open array, open string or array of
/// const.
void eliminate_tail_recursion(tnode*& body, tprocdef* pd);

} // namespace kqc
