// Export-library writers: one entry of an exports clause, the generic writer, the per-target
// class registry and the run's `export_lib` object. The Linux target registers its writer;
// every target without one gets the generic writer, which cannot export.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "infra/cclasses.h"
#include "infra/systems.h"

namespace kqc {

class tsym;

// Export options of an entry.
constexpr uint16_t eo_resident = 1;
constexpr uint16_t eo_index = 2;
constexpr uint16_t eo_name = 4;

/// One entry of an exports clause, linked into its module's exports list.
class texported_item : public TLinkedListItem {
  public:
    tsym* sym = nullptr;      ///< the exported symbol; null until set
    int32_t index = -1;       ///< the export ordinal; -1 for none
    std::string name;         ///< the name it is exported under; empty until set
    uint16_t export_options = 0;
    bool is_variable = false;
};

/// Writes the export data of a library or program; the generic writer cannot.
class texportlib {
  public:
    virtual ~texportlib() = default;
    /// Called when a module with exports starts; here message 9019, once per writer.
    virtual void prepare_lib(const std::string& module_name);
    /// Takes one routine entry of an exports clause; here message 9019, once per writer.
    virtual void export_procedure(std::unique_ptr<texported_item> item);
    /// Takes one variable entry; here message 9019, once per writer.
    virtual void export_variable(std::unique_ptr<texported_item> item);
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
