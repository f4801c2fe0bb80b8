// Export-library writers: the generic writer, the per-target class registry and the run's
// `export_lib` object. No target registers a writer class yet (the Linux and Windows CE writers
// come with their target units), so every target gets the generic writer.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "infra/systems.h"

namespace kqc {

/// Writes the export data of a library or program; the generic writer cannot.
class texportlib {
  public:
    virtual ~texportlib() = default;
    /// Called when a module with exports starts; here message 9019, once per writer.
    virtual void prepare_lib(const std::string& module_name);
    /// Writes the exports of the current module; here message 9019, once per writer.
    virtual void generate_lib();
    /// Message 9019 "Creation of Dynamic/Shared Libraries not supported", once per writer.
    void report_not_supported();

    bool not_supported_reported = false;
};

/// An export-writer class: creates a new writer owned by the caller.
using texportlibclass = std::unique_ptr<texportlib> (*)();

/// The writer class of each target system; null where the generic writer is used.
extern std::array<texportlibclass, tsystem_count> exportlib_class_registry;

/// The export writer of the run; null before `init_export` and after `done_export`.
extern std::unique_ptr<texportlib> export_lib;

/// Makes `cls` the export writer class of target `t`.
void register_export_lib(tsystem t, texportlibclass cls);
/// Creates `export_lib` from the target's registered class, or a generic writer.
void init_export();
/// Frees `export_lib` when it exists.
void done_export();

} // namespace kqc
