// The assembler registry and the base classes of the assemblers: each assembler kind (`tasm`)
// maps to the class that turns a module's assembler data into an object file. The driver's
// start-up and shut-down hooks of the assembler subsystem live here too.
#pragma once

#include <array>
#include <memory>

#include "infra/runerror.h"
#include "infra/systems.h"

namespace kqc {

/// Root of the assembler classes.
class TAbstractAssembler {
  public:
    virtual ~TAbstractAssembler() = default;
};

/// An assembler for one module: writes or encodes its object file.
class TAssembler : public TAbstractAssembler {
  public:
    explicit TAssembler(bool smart) : smart_link(smart) {}
    /// Produces the module's object file or files.
    virtual void generate_object() { abstract_error(); }

    bool smart_link; ///< the module is written as smart-link pieces
};

/// Base of the assemblers that write assembler text and run an outside assembler program.
class TExternalAssembler : public TAssembler {
  public:
    using TAssembler::TAssembler;
};

/// An assembler class: creates a new assembler (smart flag given) owned by the caller.
using TAssemblerClass = std::unique_ptr<TAssembler> (*)(bool smart);

/// The class registered for each assembler kind; null when none is.
extern std::array<TAssemblerClass, tasm_count> assembler_class_registry;

/// Registers the record `r` (a second registration of its id warns and replaces it) and
/// remembers `cls` as the class of that id.
void register_assembler(const tasminfo& r, TAssemblerClass cls);

/// The assembler subsystem's start-up hook; nothing to do.
void assembler_init();
/// The assembler subsystem's shut-down hook; nothing to do.
void assembler_done();

} // namespace kqc
