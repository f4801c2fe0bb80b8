// The generic export-library writer and the run's writer object.
#include "targets/export.h"

#include "infra/verbose.h"

namespace kqc {

// Picks the run's export writer from a table indexed by target system, with a fallback that only
// reports exporting as unsupported. A class must be registered before `init_export`, which reads
// the slot once; later registrations do not change an existing `export_lib`.
std::array<texportlibclass, tsystem_count> exportlib_class_registry{};
std::unique_ptr<texportlib> export_lib;

void texportlib::prepare_lib(const std::string&) {
    report_not_supported();
}

void texportlib::export_procedure(std::unique_ptr<texported_item>) {
    report_not_supported();
}

void texportlib::export_variable(std::unique_ptr<texported_item>) {
    report_not_supported();
}

void texportlib::generate_lib() {
    report_not_supported();
}

void texportlib::report_not_supported() {
    // The flag lives in the writer, so a fresh one from `init_export` can report again.
    if (not_supported_reported) return;
    not_supported_reported = true;
    emit_message(msgid::exec_e_creationofdynamicshared);
}

void register_export_lib(tsystem t, texportlibclass cls) {
    exportlib_class_registry[t] = cls;
}

void init_export() {
    texportlibclass cls = exportlib_class_registry[target_info.system];
    export_lib = cls ? cls() : std::make_unique<texportlib>();
}

void done_export() {
    export_lib.reset();
}

} // namespace kqc
