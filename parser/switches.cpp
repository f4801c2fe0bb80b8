// Single-letter switch directives: the turbo and mac letter tables and the routines that apply
// a state to a letter and read it back.
#include "parser/switches.h"

#include <string>

#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"

namespace kqc {

// Maps a switch letter to a table row and acts on the row's kind. Module, alignment and optimizer
// switches change `current_settings` at once, while local switches gather in a pending set that
// replaces the current one when `apply_pending_local_switches` runs. The mode decides which of two
// tables is used, and it is looked up anew for each directive. Reading a state back looks at
// `current_settings`, so a local change still pending does not show there.
tlocalswitches pending_local_switches;
bool local_switches_changed = false;

namespace {

// Rows of these kinds carry no switch, so their bit is a filler that the code below does not read.
constexpr tswitch_entry ign{ignoredsw, 0};
constexpr tswitch_entry ill{illegalsw, 0};
constexpr tswitch_entry uns{unsupportedsw, 0};
// The enumerator is narrowed to a byte here and cast back to `tlocalswitch` where the row is used,
// so its value must fit in 8 bits.
constexpr tswitch_entry loc(tlocalswitch s) {
    return {localsw, static_cast<uint8_t>(s)};
}
constexpr tswitch_entry mod(tmoduleswitch s) {
    return {modulesw, static_cast<uint8_t>(s)};
}

} // namespace

// Rows are found by position, letter minus 'A' (E is row 4), so each must keep its place.
const std::array<tswitch_entry, 26> turbo_switch_table = {{
    {alignsw, 0},                 // A
    loc(cs_full_boolean_eval),    // B
    loc(cs_do_assertion),         // C
    mod(cs_debuginfo),            // D
    mod(cs_fp_emulation),         // E
    ign,                          // F
    ign,                          // G
    loc(cs_ansistrings),          // H
    loc(cs_check_io),             // I
    loc(cs_typed_const_writable), // J
    uns,                          // K
    uns,                          // L
    loc(cs_generate_rtti),        // M
    uns,                          // N
    {optimizersw, 0},             // O
    mod(cs_openstring),           // P
    loc(cs_check_overflow),       // Q
    loc(cs_check_range),          // R
    loc(cs_check_stack),          // S
    loc(cs_typed_addresses),      // T
    ill,                          // U
    loc(cs_strict_var_strings),   // V
    loc(cs_generate_stackframes), // W
    mod(cs_extsyntax),            // X
    uns,                          // Y
    ill,                          // Z
}};

// MacPas differs in A (no alignment switch), J (external variables) and Z (visibility).
const std::array<tswitch_entry, 26> mac_switch_table = [] {
    // The copy needs the turbo table initialized first, which its earlier definition in this file
    // ensures.
    std::array<tswitch_entry, 26> t = turbo_switch_table;
    t['A' - 'A'] = uns;
    t['J' - 'A'] = loc(cs_external_var);
    t['Z' - 'A'] = loc(cs_externally_visible);
    return t;
}();

void set_pending_local_switch(tlocalswitch sw, bool on) {
    // Only the first change since the last apply copies the current set. With R+ then Q-, the
    // second call must keep the pending R, which a fresh copy would lose.
    if (!local_switches_changed) pending_local_switches = current_settings.local_switches;
    if (on)
        pending_local_switches.include(sw);
    else
        pending_local_switches.exclude(sw);
    local_switches_changed = true;
}

void apply_pending_local_switches() {
    if (!local_switches_changed) return;
    // The whole set is replaced, so a direct change made to the current local switches while
    // others were pending is overwritten.
    current_settings.local_switches = pending_local_switches;
    local_switches_changed = false;
}

bool heading_switch_allowed() {
    // No current module counts as being outside a heading. The warning is given here, so a caller
    // need only skip its change.
    if (current_module && current_module->in_module_header) return true;
    emit_message(msgid::scan_w_misplacedglobalcompiler);
    return false;
}

namespace {

const tswitch_entry& switch_entry(char upper_letter) {
    const auto& table =
        current_settings.mode_switches.contains(m_mac) ? mac_switch_table : turbo_switch_table;
    // The index is not checked: callers must first pass the letter through `valid_switch`.
    return table[static_cast<unsigned>(upper_letter - 'A')];
}

char upper_char(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool valid_switch(char upper_letter, char state) {
    return upper_letter >= 'A' && upper_letter <= 'Z' && (state == '+' || state == '-');
}

std::string switch_name(char upper_letter) {
    return std::string("$") + upper_letter;
}

} // namespace

void apply_switch_directive(char letter, char state) {
    char c = upper_char(letter);
    if (!valid_switch(c, state)) {
        emit_message(msgid::scan_w_illegalcompilerswitch);
        return;
    }
    const tswitch_entry& e = switch_entry(c);
    bool on = state == '+';
    switch (e.kind) {
    case ignoredsw: emit_message1(msgid::scan_n_ignoredcompilerswitch, switch_name(c)); break;
    case localsw: set_pending_local_switch(static_cast<tlocalswitch>(e.bit), on); break;
    case modulesw: {
        if (!heading_switch_allowed()) break;
        auto sw = static_cast<tmoduleswitch>(e.bit);
        if (on)
            current_settings.module_switches.include(sw);
        else if (!(sw == cs_debuginfo &&
                   current_settings.global_switches.contains(cs_use_lineinfo)))
            // Line information needs debug information, so -gl keeps it on.
            current_settings.module_switches.exclude(sw);
        break;
    }
    case globalsw: break; // no letter is a global switch
    case illegalsw: emit_message1(msgid::scan_w_illegalcompilerswitch, switch_name(c)); break;
    case unsupportedsw: emit_message1(msgid::scan_w_unsupportedswitch, switch_name(c)); break;
    // Plus sets record packing to 4, minus to 1.
    case alignsw: current_settings.record_packing = on ? 4 : 1; break;
    case optimizersw:
        // The whole optimizer set is replaced, so switches chosen earlier do not survive either
        // state.
        current_settings.optimizer_switches =
            on ? toptimizerswitches{cs_opt_level1, cs_opt_level2, cs_opt_regvar, cs_opt_stackframe,
                                    cs_opt_tailrecursion}
               : toptimizerswitches{};
        break;
    }
}

bool switch_directive_state(char letter, char state) {
    char c = upper_char(letter);
    if (!valid_switch(c, state)) {
        emit_message(msgid::scan_w_illegalcompilerswitch);
        return false;
    }
    const tswitch_entry& e = switch_entry(c);
    bool on = false;
    switch (e.kind) {
    case localsw:
        on = current_settings.local_switches.contains(static_cast<tlocalswitch>(e.bit));
        break;
    case modulesw:
        on = current_settings.module_switches.contains(static_cast<tmoduleswitch>(e.bit));
        break;
    case ignoredsw:
    case globalsw:
    case illegalsw:
    case unsupportedsw:
    case alignsw:
    case optimizersw: break;
    }
    // The answer is whether the asked state matches. A letter that is neither local nor module
    // leaves `on` false, so '+' gives false and '-' gives true.
    return state == '+' ? on : !on;
}

} // namespace kqc
