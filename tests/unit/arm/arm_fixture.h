// Helpers the ARM tests share: register values by number, register sets, and a test base whose
// diagnostics are captured so internal errors can be checked.
#pragma once

#include <initializer_list>

#include <gtest/gtest.h>

#include "arm/cpubase.h"
#include "asmout/aasmtai.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc::armtest {

constexpr TRegister ireg(uint32_t n) {
    return make_register(R_INTREGISTER, R_SUBNONE, n);
}
constexpr TRegister freg(uint32_t n) {
    return make_register(R_FPUREGISTER, R_SUBNONE, n);
}

inline tcpuregisterset regs(std::initializer_list<unsigned> numbers) {
    tcpuregisterset s{};
    for (unsigned n : numbers)
        regset_include(s, n);
    return s;
}

/// Diagnostics started and captured for the test, stopped after it.
class DiagnosticsTest : public ::testing::Test {
  protected:
    void SetUp() override { unittest::start_diagnostics(); }
    void TearDown() override { unittest::stop_diagnostics(); }
};

} // namespace kqc::armtest
