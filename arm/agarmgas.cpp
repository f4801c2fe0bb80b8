// Registration of the ARM GNU assembler writer.
#include "arm/agarmgas.h"

namespace kqc {

namespace {

std::unique_ptr<TAssembler> new_arm_gnu_assembler(bool smart) {
    return std::make_unique<TARMGNUAssembler>(smart);
}

} // namespace

void agarmgas_init() {
    tasminfo r;
    r.id = as_gas;
    r.id_text = "AS";
    r.program = "as";
    r.command = "-o $OBJ $ASM";
    r.supported_target = system_none;
    r.flags = {af_allowdirect, af_needar, af_smartlink_sections};
    r.label_prefix = ".L";
    r.comment = "# ";
    register_assembler(r, new_arm_gnu_assembler);
}

} // namespace kqc
