// Import-library writers: the generic writer, the per-target class registry and the run's
// `import_lib` object. The Linux and Windows CE targets register their writers; every target
// without one gets the generic writer, which cannot import. Also the DLL scanners, which turn a
// shared library a module names into imports of the routines it lacks, with their registry.
#pragma once

#include <array>
#include <memory>
#include <string>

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

class tmodule;

/// Reads a shared library's exports and imports from it what the current module lacks.
class TDLLScanner {
  public:
    virtual ~TDLLScanner() = default;
    /// True when something was imported from the library `name`.
    virtual bool scan(const std::string& name) = 0;
};

/// A scanner class: creates a new scanner owned by the caller.
using tdllscannerclass = std::unique_ptr<TDLLScanner> (*)();

/// The scanner class of each target system; null where none is registered.
extern std::array<tdllscannerclass, tsystem_count> dllscanner_class_registry;

/// Makes `cls` the DLL scanner class of target `t`.
void register_dll_scanner(tsystem t, tdllscannerclass cls);
/// On a target with `tf_has_dllscanner`, passes each of the module's shared libraries to a
/// scanner of the target's class (internal error 200104121 when none is registered); those it
/// imported nothing from go back into the list to be linked as before, the others leave it.
void scan_shared_libraries(tmodule& module);

} // namespace kqc
