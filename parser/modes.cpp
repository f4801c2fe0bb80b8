// Compile-mode selection: the dialect's mode switches, the switches that follow from it and
// the dialect's conditional symbol.
#include "parser/modes.h"

#include <array>

#include "infra/globals.h"
#include "parser/switches.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

struct tmode_name {
    std::string_view name;
    tmodeswitches switches;
};

constexpr std::array<tmode_name, 7> mode_names = {{
    {"DEFAULT", zvk_mode_switches},
    {"ZVK", zvk_mode_switches},
    {"OBJZVK", objzvk_mode_switches},
    {"DELPHI", delphi_mode_switches},
    {"TP", tp_mode_switches},
    {"GPC", gpc_mode_switches},
    {"MACPAS", macpas_mode_switches},
}};

void set_local(tsettings& s, tlocalswitch sw, bool on) {
    if (on)
        s.local_switches.include(sw);
    else
        s.local_switches.exclude(sw);
}

/// The switches and packing that follow from a dialect; the mode switches themselves are set
/// by the caller.
void apply_mode_consequences(tsettings& s, const tmodeswitches& mode) {
    set_local(s, cs_ansistrings, mode.contains(m_default_ansistring));
    set_local(s, cs_do_inline, mode.contains(m_default_inline));
    // Bit packing and goto are switched on by the dialects that need them and never off.
    if (mode.contains(m_mac)) s.local_switches.include(cs_bitpacking);
    if (mode.contains(m_delphi) || mode.contains(m_tp7) || mode.contains(m_mac))
        s.module_switches.include(cs_support_goto);
    if (mode.contains(m_tp7) || mode.contains(m_delphi))
        s.enum_packing = 1;
    else if (mode.contains(m_mac))
        s.enum_packing = 2;
    else
        s.enum_packing = 4;
}

} // namespace

const tmodeswitches* mode_switches_by_name(std::string_view name) {
    for (const tmode_name& m : mode_names)
        if (m.name == name) return &m.switches;
    return nullptr;
}

std::string_view mode_symbol(const tmodeswitches& s) {
    if (s.contains(m_delphi)) return "ZVK_DELPHI";
    if (s.contains(m_tp7)) return "ZVK_TP";
    if (s.contains(m_objzvk)) return "ZVK_OBJZVK";
    if (s.contains(m_gpc)) return "ZVK_GPC";
    if (s.contains(m_mac)) return "ZVK_MACPAS";
    return {};
}

bool set_compile_mode_by_name(const std::string& name, bool also_initial) {
    const tmodeswitches* mode = mode_switches_by_name(name);
    if (!mode) return false;
    tmodeswitches old_mode = current_settings.mode_switches;
    current_settings.mode_switches = *mode;
    if (also_initial) initial_settings.mode_switches = *mode;
    // Pending directive changes go in first, so the dialect's switches are not overwritten
    // when the next token applies them.
    apply_pending_local_switches();
    apply_mode_consequences(current_settings, *mode);
    if (also_initial) apply_mode_consequences(initial_settings, *mode);
    if (current_settings.global_switches.contains(cs_support_exceptions))
        current_settings.mode_switches.include(m_except);
    std::string_view old_symbol = mode_symbol(old_mode);
    std::string_view new_symbol = mode_symbol(*mode);
    if (!old_symbol.empty()) undefine_builtin_macro(std::string(old_symbol));
    if (!new_symbol.empty()) define_builtin_macro(std::string(new_symbol));
    return true;
}

} // namespace kqc
