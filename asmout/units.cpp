// Start-up and shut-down of the assembler-output units.
#include "asmout/units.h"

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "asmout/coffobj.h"
#include "asmout/dbgbase.h"
#include "asmout/dbgdwarf.h"
#include "asmout/dbgstabs.h"

namespace kqc {

void asmout_units_init() {
    // The list-item classes come first: the ARM unit replaces two of them.
    aasmtai_init();
    aasmdata_init();
    coffobj_init();
    dbgbase_init();
}

void asmout_debug_units_init() {
    dbgstabs_init();
    dbgdwarf_init();
}

void asmout_units_done() {
    aasmdata_done();
}

} // namespace kqc
