// Literal-pool entries of real data.
#include "arm/narmcon.h"

#include "arm/cgcpu.h"
#include "asmout/aasmtai.h"
#include "infra/globals.h"

namespace kqc {

namespace {

constexpr TRegister pc_register = make_register(R_INTREGISTER, R_SUBNONE, 15);

/// The FPA reads a double with its two words exchanged, unless it is emulated.
bool fpa_word_order() {
    const tfputype fpu = current_settings.fpu_type;
    return (fpu == fpu_fpa || fpu == fpu_fpa10 || fpu == fpu_fpa11) &&
           !current_settings.module_switches.contains(cs_fp_emulation);
}

tai* double_literal_data(double value) {
    return fpa_word_order() ? tai_real_64bit::create_swapped(value) : new tai_real_64bit(value);
}

} // namespace

treference arm_new_double_literal(double value) {
    return arm_new_literal(double_literal_data(value), pc_register);
}

} // namespace kqc
