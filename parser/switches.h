// Single-letter switch directives ({$R+}, {$Q-}, ...): the two letter tables (turbo and mac),
// applying a letter's state to the settings and reading it back for IFOPT and OPTION().
// Local switches are collected in a pending set that the scanner applies at the next token.
#pragma once

#include <array>
#include <cstdint>

#include "infra/globtype.h"

namespace kqc {

/// What a switch letter controls.
enum TSwitchType : uint8_t {
    ignoredsw,
    localsw,
    modulesw,
    globalsw,
    illegalsw,
    unsupportedsw,
    alignsw,
    optimizersw,
};
constexpr unsigned TSwitchType_count = 8;
static_assert(optimizersw + 1 == TSwitchType_count);

/// One letter's row: its kind and, for `localsw` and `modulesw`, the bit in that switch set.
struct tswitch_entry {
    TSwitchType kind;
    uint8_t bit;
};

/// The letters A-Z of the modes without `m_mac`, and of MacPas mode.
extern const std::array<tswitch_entry, 26> turbo_switch_table;
extern const std::array<tswitch_entry, 26> mac_switch_table;

/// Local-switch changes of directives not yet in `current_settings`; valid while
/// `local_switches_changed` is set.
extern tlocalswitches pending_local_switches;
extern bool local_switches_changed;

/// Sets or clears one local switch in the pending set (seeded from `current_settings` when
/// nothing is pending); it takes effect when the next token is read.
void set_pending_local_switch(tlocalswitch sw, bool on);
/// When changes are pending, they become `current_settings` local switches and the flag is
/// cleared.
void apply_pending_local_switches();

/// True while the current module's heading is read; elsewhere warning 2010 "Misplaced global
/// compiler switch" and false.
bool heading_switch_allowed();

/// Applies `state` ('+' or '-') to switch `letter` (any case) by the current mode's table,
/// with the messages of the letter's kind (2008, 2009, 2010, 2041).
void apply_switch_directive(char letter, char state);
/// Whether switch `letter` is in `state` ('+' or '-') in `current_settings` (the pending set is
/// not consulted); letters of other kinds read as off. Warning 2009 and false for a bad letter
/// or state.
bool switch_directive_state(char letter, char state);

} // namespace kqc
