// The routine body driver: reading one routine's body with its symbol tables pushed, then the
// passes over its checked tree in their order, the entry and exit code, and the hand-over to
// the code generator; the parse-tree log. The parser-side methods of `tcgprocinfo`
// (parse_body, add_entry_exit_code, push_symtables, pop_symtables, free_code_tree, dump_tree)
// are defined here once the driver is built; until then codegen/procinfo.cpp keeps empty ones.
#pragma once

namespace kqc {

class tprocdef;

/// Creates an empty "tree.log" (parse-tree logging, -vp).
void reset_tree_log();
/// `pd` may be expanded inline at its calls.
bool inline_allowed(tprocdef* pd);

} // namespace kqc
