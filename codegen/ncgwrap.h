// The end-of-module code of the code generator: the wrapper routines through which a class's
// implemented interfaces reach their methods, and the per-module code hook.
#pragma once

namespace kqc {

class TAsmList;
class TSymtable;
class tobjectdef;

/// One wrapper routine per method of each interface the classes of `table` implement, in the
/// order of the table's definitions, appended to `list`.
void write_interface_wrappers(TAsmList& list, TSymtable* table);
/// The wrappers of `def`'s implemented interfaces: one per implementing routine of each entry
/// with a method table of its own; an entry sharing another's table gets none.
void write_class_interface_wrappers(TAsmList& list, tobjectdef* def);
/// Called once per module after the wrappers; generates nothing.
void module_code_hook(TAsmList& list);

} // namespace kqc
