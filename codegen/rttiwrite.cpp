// The labels of RTTI tables, by the assembler names the types give them.
#include "codegen/rttiwrite.h"

#include "asmout/aasmdata.h"
#include "symbols/symtype.h"

namespace kqc {

TRTTIWriter rtti_writer;

TAsmSymbol* TRTTIWriter::rtti_label(tdef* def, trttitype rt) {
    return current_asmdata->ref_asm_symbol(def->rtti_mangled_name(rt));
}

} // namespace kqc
