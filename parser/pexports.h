// The exports clause of libraries and programs: the exported routines and variables with their
// index and name, handed to the target's export writer and, with -WD, the ".def" file.
#pragma once

namespace kqc {

/// Entered with `exports` current; consumes up to and including the closing `;`.
void parse_exports_clause();

} // namespace kqc
