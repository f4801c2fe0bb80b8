// Creation of the run's linker driver and the archiver records. The driver is still a stand-in
// (see the header).
#include "targets/link.h"

#include "infra/globals.h"

namespace kqc {

std::unique_ptr<TLinker> linker;

namespace {

/// A linker of class `cls`. Every linker class of a target record derives from TLinker.
std::unique_ptr<TLinker> new_linker(TAbstractLinkerClass cls) {
    return std::unique_ptr<TLinker>(static_cast<TLinker*>(cls().release()));
}

} // namespace

void init_linker() {
    if (current_settings.global_switches.contains(cs_link_extern) &&
        target_info.external_linker_class)
        linker = new_linker(target_info.external_linker_class);
    else if (target_info.internal_linker_class)
        linker = new_linker(target_info.internal_linker_class);
    else
        linker = std::make_unique<TLinker>();
}

void done_linker() {
    linker.reset();
}

void link_init() {
    register_archiver({ar_gnu_ar, "ar qS $LIB $FILES", "ar s $LIB"});
    register_archiver({ar_gnu_ar_scripted, "ar -M < $SCRIPT", ""});
    register_archiver({ar_gnu_gar, "gar qS $LIB $FILES", "gar s $LIB"});
}

} // namespace kqc
