// The two pass drivers every node class runs its children through: the type check (result types,
// implicit conversions, replacement of nodes) and the first pass (expected locations and register
// needs, expansion into helper calls). Both take the node by reference, so a pass can put a
// replacement in its place, and mark failing nodes with `nf_error`.
#pragma once

namespace kqc {

class tnode;

/// Type-checks `p` unless it already has a type (then only an `nf_error` mark sets
/// `codegen_error`). A replacement the node's type check returns is stored in `p` after the old
/// node is freed, and is type-checked itself. An error marks the node with `nf_error` and, when it
/// has no type, `error_def`; `codegen_error` carries it upward. The position and local switches
/// are the node's meanwhile. Nothing for nil.
void run_type_check(tnode*& p);
/// Clears `codegen_error`, runs `run_type_check`; whether it failed.
bool run_type_check_failed(tnode*& p);
/// The first pass of `p` once (`nf_pass1_done`); a node marked `nf_error` only sets
/// `codegen_error`. A node without type is type-checked first. Overflow, range and stack checks
/// make the current routine one that calls. Replacements as for the type check. Nothing for nil.
void run_first_pass(tnode*& p);
/// Clears `codegen_error`, runs `run_first_pass`; whether it failed.
bool run_first_pass_failed(tnode*& p);
/// `p` is an error node, or carries an error reported at it or below, or the error type: callers
/// report nothing more about it.
bool has_error(const tnode* p);

} // namespace kqc
