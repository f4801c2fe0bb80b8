// Registration of the ARM GNU-syntax reader, still an empty stand-in (see the header).
#include "arm/raarmgas.h"

namespace kqc {

namespace {

std::unique_ptr<tbaseasmreader> new_arm_att_reader() {
    return std::make_unique<tarmattreader>();
}

} // namespace

void raarmgas_init() {
    register_asm_mode({asmmode_arm_gas, "GAS", new_arm_att_reader});
    register_asm_mode({asmmode_standard, "STANDARD", new_arm_att_reader});
}

} // namespace kqc
