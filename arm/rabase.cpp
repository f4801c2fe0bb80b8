// Inline assembler reader registry: one record per reader mode, replaced on re-registration.
#include "arm/rabase.h"

#include <iostream>

#include "infra/basicutils.h"

namespace kqc {

// Registration copies a mode record into the slot its id indexes, lookup scans the slots by
// upper-cased name, and finalisation empties them, so a mode has to be registered before it can be
// found.
std::array<std::unique_ptr<tasmmodeinfo>, tasmmode_count> asm_mode_registry;

void register_asm_mode(const tasmmodeinfo& r) {
    auto& slot = asm_mode_registry[r.id];
    if (slot)
        std::cout << "Warning: Asmmode is already registered!\n";
    else
        slot = std::make_unique<tasmmodeinfo>();
    *slot = r;
}

bool find_asm_mode(const std::string& name, tasmmode& mode) {
    std::string key = upper_string(name);
    if (key == "DEFAULT") key = "STANDARD";
    // Names are compared exactly, relying on records holding them in upper case; if two modes
    // share a name, the lowest id wins.
    for (const auto& info : asm_mode_registry)
        if (info && info->name == key) {
            mode = info->id;
            return true;
        }
    return false;
}

void rabase_final() {
    for (auto& slot : asm_mode_registry)
        slot.reset();
}

} // namespace kqc
