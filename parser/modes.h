// Compile modes: selecting a source dialect by name, with the switches that follow from it and
// the dialect's predefined conditional symbol.
#pragma once

#include <string>
#include <string_view>

#include "infra/globtype.h"

namespace kqc {

/// The mode switch set of a mode name as the callers pass it (upper case: DEFAULT, ZVK, OBJZVK,
/// DELPHI, TP, GPC, MACPAS); null for an unknown name.
const tmodeswitches* mode_switches_by_name(std::string_view name);

/// The conditional symbol of a mode switch set ("ZVK_DELPHI", "ZVK_TP", "ZVK_OBJZVK",
/// "ZVK_GPC", "ZVK_MACPAS", first match); empty for the default dialect.
std::string_view mode_symbol(const tmodeswitches& switches);

/// Selects the dialect `name` in `current_settings`, and with `also_initial` in
/// `initial_settings` too: its mode switches, the local and module switches and the enumeration
/// packing that follow from it, and its conditional symbol in place of the previous dialect's.
/// Pending local-switch changes are applied first. False (nothing changes) for an unknown name.
bool set_compile_mode_by_name(const std::string& name, bool also_initial);

} // namespace kqc
