// Start-up and shut-down of the generic code-generator units.
#include "codegen/units.h"

#include "codegen/cgbase.h"
#include "codegen/cgobj.h"
#include "codegen/ncgadd.h"
#include "codegen/ncgbas.h"
#include "codegen/ncgcal.h"
#include "codegen/ncgcnv.h"
#include "codegen/ncgcon.h"
#include "codegen/ncgflw.h"
#include "codegen/ncginl.h"
#include "codegen/ncgld.h"
#include "codegen/ncgmat.h"
#include "codegen/ncgmem.h"
#include "codegen/ncgopt.h"
#include "codegen/paramgr.h"

namespace kqc {

void codegen_units_init() {
    cgbase_init();
    // The generic code generator first, so the ARM one replaces it.
    cgobj_init();
}

void codegen_node_units_init() {
    ncgbas_init();
    ncgld_init();
    ncgcon_init();
    ncgflw_init();
    ncgmem_init();
    ncgcnv_init();
    ncgcal_init();
    ncgmat_init();
    ncgopt_init();
    ncgadd_init();
    ncginl_init();
}

void codegen_units_done() {
    cgobj_done();
    // The parameter manager is the ARM unit's (`cpupara_init`); freeing it is this folder's.
    paramgr_done();
    cgbase_final();
}

} // namespace kqc
