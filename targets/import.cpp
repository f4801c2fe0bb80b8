// The generic import-library writer and the run's writer object.
#include "targets/import.h"

#include "infra/verbose.h"

namespace kqc {

std::array<timportlibclass, tsystem_count> importlib_class_registry{};
std::unique_ptr<timportlib> import_lib;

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

} // namespace kqc
