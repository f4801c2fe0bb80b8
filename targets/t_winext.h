// The Windows CE external linker: the GNU linker for ARM PE with its generated script, one link
// or, for a relocatable image or a .def file, a link, dlltool and a second link; then the
// header patch of the image, in-process or as a peseal line of the assemble-and-link script.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "targets/link.h"

namespace kqc {

/// The external linker of the Windows CE target (chosen with -Xe).
class TExternalLinkerWin : public TExternalLinker {
  public:
    /// A library named twice is linked twice.
    TExternalLinkerWin();

    void init_command_templates() override;
    /// No start-up object or unit: the system unit holds the entry points.
    void choose_startup_unit() override {}
    bool link_program() override;
    bool link_library() override;

    /// Writes the GNU linker script into the response file: search directories, objects,
    /// static libraries, shared libraries and the fixed layout. Empties the three file lists.
    /// True.
    bool write_link_script(bool is_library);
    /// Patches the headers of the image `file_name` (see targets/pepatch.h) and shows its sizes;
    /// in script mode adds the peseal line to the script instead. An image that cannot be opened
    /// is fatal error 9129, one that cannot be patched (also when closing it fails) fatal error
    /// 9128; the image is removed first.
    bool post_process_executable(const std::string& file_name, bool is_library);

  private:
    bool link(bool is_library);
};

/// The fixed lines of the Windows CE linker script, after the input part.
extern const std::array<std::string_view, 110> wince_script_lines;

/// The linker class the Windows CE record names as its external linker.
std::unique_ptr<TAbstractLinker> new_wince_external_linker();

} // namespace kqc
