// The generic import-library writer and the run's writer object.
#include "targets/import.h"

#include <vector>

#include "infra/verbose.h"
#include "symbols/fmodule.h"

namespace kqc {

// Keeps two tables indexed by target system, one of import writers and one of DLL scanners, and
// makes objects from them on demand. A writer must be registered before init_import, which reads
// its slot once; an empty slot yields the generic writer, which can only report an error. Scanners
// are looked up anew in scan_shared_libraries.
std::array<timportlibclass, tsystem_count> importlib_class_registry{};
std::unique_ptr<timportlib> import_lib;
std::array<tdllscannerclass, tsystem_count> dllscanner_class_registry{};

void timportlib::generate_lib() {
    report_not_supported();
}

void timportlib::report_not_supported() {
    if (not_supported_reported) return;
    not_supported_reported = true;
    emit_message(msgid::exec_e_creationofdynamicshared);
}

void register_import_lib(tsystem t, timportlibclass cls) {
    importlib_class_registry[t] = cls;
}

void init_import() {
    timportlibclass cls = importlib_class_registry[target_info.system];
    import_lib = cls ? cls() : std::make_unique<timportlib>();
}

void done_import() {
    import_lib.reset();
}

void register_dll_scanner(tsystem t, tdllscannerclass cls) {
    dllscanner_class_registry[t] = cls;
}

void scan_shared_libraries(tmodule& module) {
    if (!target_info.flags.contains(tf_has_dllscanner) || module.link_other_shared_libs.is_empty())
        return;
    const tdllscannerclass cls = dllscanner_class_registry[target_info.system];
    if (cls == nullptr) raise_internal_error(200104121);
    const std::unique_ptr<TDLLScanner> scanner = cls();
    std::vector<std::string> not_imported;
    while (!module.link_other_shared_libs.is_empty()) {
        // Names that gave no import wait in `not_imported`: putting them back inside this loop
        // would refill the list it is emptying, and it would never end.
        const std::string name = module.link_other_shared_libs.take_first();
        if (!scanner->scan(name)) not_imported.push_back(name);
    }
    for (const std::string& name : not_imported)
        module.link_other_shared_libs.add(name, link_always);
}

} // namespace kqc
