// Compile-mode selection: the dialect's mode switches, the switches that follow from them and
// the dialect's conditional symbol.
#include "parser/scanner.h"

#include <array>
#include <string_view>

#include "infra/globals.h"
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

/// The conditional symbol of a dialect; empty for the default one. The first match wins.
std::string_view mode_symbol(const tmodeswitches& s) {
    if (s.contains(m_delphi)) return "ZVK_DELPHI";
    if (s.contains(m_tp7)) return "ZVK_TP";
    if (s.contains(m_objzvk)) return "ZVK_OBJZVK";
    if (s.contains(m_gpc)) return "ZVK_GPC";
    if (s.contains(m_mac)) return "ZVK_MACPAS";
    return {};
}

void apply_mode(tsettings& s, const tmodeswitches& mode) {
    s.mode_switches = mode;
    if (mode.contains(m_default_ansistring))
        s.local_switches.include(cs_ansistrings);
    else
        s.local_switches.exclude(cs_ansistrings);
    if (mode.contains(m_default_inline))
        s.local_switches.include(cs_do_inline);
    else
        s.local_switches.exclude(cs_do_inline);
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

bool set_compile_mode_by_name(const std::string& name, bool also_initial) {
    const tmode_name* found = nullptr;
    for (const tmode_name& m : mode_names)
        if (m.name == name) found = &m;
    if (!found) return false;
    tmodeswitches old_mode = current_settings.mode_switches;
    // Pending local-switch changes of the directives are applied here once the scanner keeps
    // them; until then there are none.
    apply_mode(current_settings, found->switches);
    if (also_initial) apply_mode(initial_settings, found->switches);
    if (current_settings.global_switches.contains(cs_support_exceptions))
        current_settings.mode_switches.include(m_except);
    std::string_view old_symbol = mode_symbol(old_mode);
    std::string_view new_symbol = mode_symbol(found->switches);
    if (!old_symbol.empty()) undefine_builtin_macro(std::string(old_symbol));
    if (!new_symbol.empty()) define_builtin_macro(std::string(new_symbol));
    return true;
}

} // namespace kqc
