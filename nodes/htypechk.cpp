// The symbol-hint warnings given where a deprecated, platform-specific or unimplemented symbol
// is used; the other shared checks come with the node tree (see the header).
#include "nodes/htypechk.h"

#include "infra/verbose.h"
#include "symbols/symtype.h"

namespace kqc {

void report_symbol_hints(const tsym* sym, const tsymoptions& options) {
    if (!sym) raise_internal_error(200602051);
    if (options.contains(sp_hint_deprecated)) emit_message1(5043, sym->real_name());
    if (options.contains(sp_hint_platform)) emit_message1(5044, sym->real_name());
    if (options.contains(sp_hint_unimplemented)) emit_message1(5055, sym->real_name());
}

} // namespace kqc
