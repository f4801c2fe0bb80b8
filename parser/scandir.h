// The named directives that change settings, add files to link, set target options, emit user
// messages and save or restore the local switches (PUSH/POP in MacPas mode), registered into
// the scanner's directive dictionaries.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "infra/globtype.h"

namespace kqc {

/// How many named directives `register_named_directives` enters.
constexpr unsigned named_directive_count = 97;

/// The names, in alphabetical order.
extern const std::array<std::string_view, named_directive_count> named_directive_names;

/// Enters every named directive into the directive dictionaries (after the scanner's own).
void register_named_directives();

/// The local switch sets saved by PUSH, shared by every module of a run.
struct tsettings_stack {
    static constexpr int32_t capacity = 21;
    std::array<tlocalswitches, capacity> sets{};
    int32_t count = 0;
};
extern tsettings_stack settings_stack;

} // namespace kqc
