// The second pass: the recursion over a checked node tree that turns each node into code through
// its own code generator, with the node's position and local switches in force while it runs.
#pragma once

namespace kqc {

class tnode;

/// Generates the code of `node` and its subtree. Nil is internal error 200208221. A node marked
/// `nf_error` only sets `codegen_error`. Otherwise the node's `generate_code` runs with the
/// node's file position and local switches in force (both restored afterwards); an error
/// reported below marks the node `nf_error` and stays visible in `codegen_error` to every caller.
void generate_node_code(tnode*& node);

/// Runs `generate_node_code` over a routine body (unless it is marked `nf_error`) and answers
/// whether a code-generation error was found. The module's current code list must be empty
/// (internal error 200405201).
bool run_second_pass(tnode*& node);

} // namespace kqc
