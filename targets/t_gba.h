// The Game Boy Advance linker and what the other bare-metal linkers (Nintendo DS, embedded)
// share with it: `ld` with a generated script whose input part names the start-up object, the
// objects and the libraries, then `objcopy` to a raw ROM image. The unit's start-up installs the
// linker and registers the record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "targets/link.h"

namespace kqc {

class TLinkRes;

/// The script lines every bare-metal linker writes from the Game Boy Advance table: the fixed
/// lines numbered `first` to `last` (1-based, both included; the comment block before line 1
/// is not numbered).
std::vector<std::string_view> gba_script_lines(int first, int last);

/// The Game Boy Advance linker; the Nintendo DS linker derives from it.
class tlinkergba : public TExternalLinker {
  public:
    /// A library named twice is linked twice, as the script names it (so do the DS and
    /// embedded linkers, which derive from this one).
    tlinkergba() {
        shared_libraries.keep_duplicates = true;
        static_libraries.keep_duplicates = true;
    }
    void init_command_templates() override;
    bool link_program() override;

    /// Writes the response file: the input part (`write_link_inputs`) and the fixed lines.
    /// Empties the three file lists. False, with nothing written, when a name cannot be written.
    virtual bool write_link_script();

    /// The response file, in the output directory.
    std::string response_path() const;

  protected:
    /// The start-up object of a program with (`c_library`) or without the C or gcc library.
    virtual std::string startup_object(bool c_library) const;
    /// The input part of the script: search directories, the start-up object, crti.o and
    /// crtbegin.o, the objects, the static and shared libraries, crtend.o and crtn.o. False,
    /// after an error for each, when a name holds a double quote, which no script can hold.
    bool write_link_inputs(TLinkRes& res);
    /// Shows "Linking" (not in script mode), sets `exe` to the executable file name and writes
    /// the script; false when the script cannot name its inputs.
    bool begin_link(std::string& exe);
    /// Runs `ld` with the response file, making `elf`; unless in script mode the response file
    /// is deleted after a link that worked.
    bool run_ld(const std::string& elf);
    /// Runs `objcopy`, which makes the raw binary `bin` of `elf`.
    bool run_objcopy(const std::string& elf, const std::string& bin);

    /// The embedded linker's input part: the C library alone decides the crt objects and gcc's
    /// library, crtbegin.o and crti.o come first, crtend.o and crtn.o share one group.
    bool embedded_inputs = false;

  private:
    /// `name` as the script reads it back; a double quote in it is an error.
    std::string script_name(const std::string& name);
    bool script_names_ok = true;
};

/// Installs the Game Boy Advance linker and registers the record.
void t_gba_init();

} // namespace kqc
