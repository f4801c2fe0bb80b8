// The ARM Linux target: its linker writes a complete GNU linker script into the response file
// and runs `ld` for programs and shared libraries; its import writer links each imported library
// as a shared library; its export writer publishes a library's routines under their export
// names. The unit's start-up installs the three classes and registers the record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "targets/export.h"
#include "targets/import.h"
#include "targets/link.h"
#include "targets/toolcommand.h"

namespace kqc {

/// The ARM Linux linker.
class tlinkerlinux : public TExternalLinker {
  public:
    /// Unless -Xd was given, puts the host's library directories in front of the library search
    /// path, but only on a host that is itself ARM Linux: another host's libraries never belong
    /// in an ARM link.
    tlinkerlinux();

    void init_command_templates() override;
    /// Picks the start-up object: prt0, cprt0 when the C library is linked (a unit links "c",
    /// or -Xc), gprt0 when profiling, dllprt0 for a library; and the start-up unit si_prc, si_c,
    /// si_g or si_dll.
    void choose_startup_unit() override;
    bool link_program() override;
    bool link_library() override;
    /// gcc 15, c 100, gmon 120, dl 140, pthread 160, unless -XLD.
    void seed_library_order() override;

    /// Writes the response file: search directories, the start-up object and the objects, the
    /// static libraries in a group, the shared libraries, and the fixed section layout. Empties
    /// the three file lists. True.
    bool write_link_script(bool is_library);
    /// Runs the resource tool on `exe_name` when the target has an ELF resource compiler and a
    /// module gave resources; true when nothing ran.
    bool run_resource_tool(const std::string& exe_name);

    /// What `write_link_script` leaves to ld's command line, in order: the search directories
    /// and inputs whose names ld's script syntax cannot hold (a double quote), and every input
    /// after the first such one, so the order of the link stays as written.
    std::vector<tcommand_word> command_line_inputs;
    std::string startup_object_c;
    std::string startup_object_profile;
    std::string startup_object;
    bool reorder_libraries = false;
    bool links_libc = false;
};

/// Links every library a module imports from as a shared library.
class timportliblinux : public timportlib {
  public:
    void generate_lib() override;
};

/// Exports routines of the current module under their export names.
class texportliblinux : public texportlib {
  public:
    void prepare_lib(const std::string&) override {}
    /// Inserts the entry into the module's exports list by name (byte order). An entry by index
    /// is error 3163, a name already there error 3008; neither is added.
    void export_procedure(std::unique_ptr<texported_item> item) override;
    /// Marks the entry as a variable and exports it as a routine entry.
    void export_variable(std::unique_ptr<texported_item> item) override;
    /// For each routine whose export name differs from its assembler name: a global function of
    /// the export name that jumps to the routine. A variable is error 3164.
    void generate_lib() override;
};

/// The fill expression of the code sections: the ARM no-op `mov r0, r0` in the target's byte
/// order (ld reads a fill number as the bytes in the order written).
std::string linux_fill_pattern();

/// `name` as the GNU linker script reads it back: bare when it holds only characters that stand
/// in a name anywhere, else in double quotes; a leading '-' gets "./" in front. A double quote
/// cannot stand in it.
std::string ld_script_name(const std::string& name);
/// `name` found in the library search path; empty when it is not there.
std::string find_in_library_path(const std::string& name);
/// Deletes the response file `name` after a link that ran (not in script mode).
void remove_response_file(const std::string& name);

/// Installs the Linux linker, import and export classes and registers the ARM Linux record.
void t_linux_init();

} // namespace kqc
