// The linker driver of a run: the base class of every target linker, the run's `linker` object
// created from the target record's linker classes, and the archiver records.
// A stand-in: `TLinker` has only its library-order hook, and no target record carries a linker
// class yet, so every run gets a plain `TLinker` and nothing is linked. The linker driver
// proper (the object-file and library lists filled from each module's link lists, the object,
// library and DLL searches, library ordering, and linking a program, a shared library or a
// static library), the external linker and the per-target linkers replace it once compiled
// modules produce object files to link.
#pragma once

#include <memory>

#include "infra/systems.h"

namespace kqc {

/// Root of the linker classes, the type the target records' linker-class slots create.
class TAbstractLinker {
  public:
    virtual ~TAbstractLinker() = default;
};

/// The generic linker driver; target linkers derive from it.
class TLinker : public TAbstractLinker {
  public:
    /// Puts the target's default library weights into `library_order_map`; none here.
    virtual void seed_library_order() {}
};

/// The linker driver of the run; null before `init_linker` and after `done_linker`.
extern std::unique_ptr<TLinker> linker;

/// Creates `linker`: from the target's external linker class when `cs_link_extern` is on and
/// the target has one; else from its internal linker class when it has one; else a `TLinker`.
void init_linker();
/// Frees `linker` when it exists.
void done_linker();

/// Unit start-up: registers the archivers GNU ar, scripted GNU ar and gar.
void link_init();

} // namespace kqc
