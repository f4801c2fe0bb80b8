// Start-up and shut-down of the ARM back-end units.
#include "arm/units.h"

#include "arm/aasmcpu.h"
#include "arm/agarmgas.h"
#include "arm/cgcpu.h"
#include "arm/cpupara.h"
#include "arm/cpupi.h"
#include "arm/narmadd.h"
#include "arm/narmcal.h"
#include "arm/narmcnv.h"
#include "arm/narminl.h"
#include "arm/narmmat.h"
#include "arm/rabase.h"
#include "arm/raarmgas.h"

namespace kqc {

void arm_units_init() {
    // After the generic list-item classes, which it replaces.
    aasmcpu_init();
    cpupara_init();
    cpupi_init();
    cgcpu_init();
    agarmgas_init();
    raarmgas_init();
}

void arm_node_units_init() {
    // The ARM node units' calls go here, in the order the header gives.
    narmadd_init();
    narmmat_init();
    narminl_init();
    narmcnv_init();
    narmcal_init();
}

void arm_units_done() {
    cgcpu_done();
    rabase_final();
}

} // namespace kqc
