// Switching the dialect in a parser test: the mode switches of a mode name as $MODE gives them,
// without the directive's other effects.
#pragma once

#include <gtest/gtest.h>

#include "infra/basicutils.h"
#include "infra/globals.h"
#include "parser/modes.h"

namespace kqc::parsetest {

/// The current mode switches become those of `name` (zvk, objzvk, delphi, tp, gpc, macpas).
inline void select_dialect(const char* name) {
    const tmodeswitches* switches = mode_switches_by_name(upper_string(name));
    ASSERT_NE(switches, nullptr) << name;
    current_settings.mode_switches = *switches;
}

} // namespace kqc::parsetest
