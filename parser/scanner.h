// Scanner services that the options use: selecting the source dialect (compile mode) by name.
#pragma once

#include <string>

namespace kqc {

/// Selects the dialect `name` (upper case: DEFAULT, ZVK, OBJZVK, DELPHI, TP, GPC, MACPAS) in
/// `current_settings`, and with `also_initial` in `initial_settings` too: its mode switches,
/// the local and module switches and the enumeration packing that follow from it, and its
/// conditional symbol in place of the previous dialect's. False (nothing changes) for an unknown
/// name.
bool set_compile_mode_by_name(const std::string& name, bool also_initial);

} // namespace kqc
