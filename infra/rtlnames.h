// The names of the run-time library the compiler writes by name (infra/data/rtlnames.def), as
// constants, so that the call sites and the run-time library check read one list.
#pragma once

namespace kqc::rtlname {

#define RTL_NAME(constant, name, kind) inline constexpr char constant[] = name;
#include "infra/data/rtlnames.def"
#undef RTL_NAME

} // namespace kqc::rtlname
