// Interface wrappers: each turns the interface pointer it is called with back into the instance
// pointer and continues in the implementing method; the code generator's target form writes
// the instructions.
#include "codegen/ncgwrap.h"

#include <string>

#include "asmout/aasmtai.h"
#include "codegen/cgobj.h"
#include "symbols/defutil.h"
#include "symbols/mangling.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The wrapper of the routine at `position` in `entry`'s list; the class's interface method
/// table refers to it by this name.
std::string wrapper_name(tobjectdef* def, const TImplementedInterface& entry, int32_t position,
                         tprocdef* pd) {
    return make_mangled_name("WRPR", def->owner,
                             def->objname + "_$_" + entry.intfdef->objname + "_$_" +
                                 std::to_string(position) + "_$_" + pd->mangled_name());
}

} // namespace

void write_interface_wrappers(TAsmList& list, TSymtable* table) {
    if (!table) return;
    TFPObjectList& defs = *table->def_list;
    for (int32_t i = 0; i < defs.count(); ++i) {
        auto* def = static_cast<tdef*>(defs.get(i));
        if (def && is_class_type(def)) write_class_interface_wrappers(list, static_cast<tobjectdef*>(def));
    }
}

void write_class_interface_wrappers(TAsmList& list, tobjectdef* def) {
    if (!def->implemented_interfaces) return;
    TFPObjectList& entries = *def->implemented_interfaces;
    for (int32_t i = 0; i < entries.count(); ++i) {
        auto* entry = static_cast<TImplementedInterface*>(entries.get(i));
        if (entry->vtbl_impl_intf && entry->vtbl_impl_intf != entry) continue;
        if (!entry->procdefs) continue;
        for (int32_t j = 0; j < entry->procdefs->count(); ++j) {
            auto* pd = static_cast<tprocdef*>(entry->procdefs->get(j));
            const std::string name = wrapper_name(def, *entry, j, pd);
            new_section(list, sec_code, name, 0);
            code_generator->init_register_allocators();
            code_generator->emit_interface_wrapper(list, pd, name, entry->ioffset);
            code_generator->done_register_allocators();
        }
    }
}

void module_code_hook(TAsmList&) {}

} // namespace kqc
