// Import-library writers: the generic writer, the per-target class registry and the run's
// `import_lib` object. The Linux target registers its writer; every target without one gets the
// generic writer, which cannot import.
#pragma once

#include <array>
#include <memory>

#include "infra/systems.h"

namespace kqc {

/// Writes the import data of a module's external libraries; the generic writer cannot.
class timportlib {
  public:
    virtual ~timportlib() = default;
    /// Writes the current module's import library; here message 9019, once per writer.
    virtual void generate_lib();
    /// Message 9019 "Creation of Dynamic/Shared Libraries not supported", once per writer.
    void report_not_supported();

    bool not_supported_reported = false;
};

/// An import-writer class: creates a new writer owned by the caller.
using timportlibclass = std::unique_ptr<timportlib> (*)();

/// The writer class of each target system; null where the generic writer is used.
extern std::array<timportlibclass, tsystem_count> importlib_class_registry;

/// The import writer of the run; null before `init_import` and after `done_import`.
extern std::unique_ptr<timportlib> import_lib;

/// Makes `cls` the import writer class of target `t`.
void register_import_lib(tsystem t, timportlibclass cls);
/// Creates `import_lib` from the target's registered class, or a generic writer.
void init_import();
/// Frees `import_lib` when it exists.
void done_import();

} // namespace kqc
