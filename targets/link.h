// The linker driver of a run: the base class of every target linker with its object-file and
// library lists (filled from each module's link lists), the object, library and DLL searches
// and the library ordering; the external linker that runs the GNU tools from command templates
// and builds static libraries with the archiver; the run's `linker` made from the target
// record's linker classes; and the archiver records.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string>

#include "infra/systems.h"
#include "targets/toolcommand.h"

namespace kqc {

class tmodule;

/// Root of the linker classes, the type the target records' linker-class slots create.
class TAbstractLinker {
  public:
    virtual ~TAbstractLinker() = default;
};

/// File or library names to link, in the order of adding. A name is kept once, compared by the
/// host's rules for file names (case-sensitive on a case-sensitive host), and kept whole.
class tlinkfilelist {
  public:
    /// Appends `name` unless it is empty or already present (present or not when
    /// `keep_duplicates` is set).
    void add(const std::string& name);
    /// Puts `name` at the front (the library ordering builds the list that way); a name already
    /// present moves there.
    void add_first(const std::string& name);
    bool contains(const std::string& name) const;
    bool empty() const { return names_.empty(); }
    size_t size() const { return names_.size(); }
    /// Removes and returns the first name; empty when the list is.
    std::string take_first();
    const std::deque<std::string>& names() const { return names_; }

    /// Set by targets whose linker takes a library named twice as given twice.
    bool keep_duplicates = false;

  private:
    std::deque<std::string> names_;
};

/// The generic linker driver; target linkers derive from it. Its link steps report that the
/// target cannot link.
class TLinker : public TAbstractLinker {
  public:
    TLinker() = default;
    TLinker(const TLinker&) = delete;
    TLinker& operator=(const TLinker&) = delete;

    /// Records one symbol imported from a DLL; nothing here.
    virtual void add_import_symbol(const std::string& dll_name, const std::string& symbol_name,
                                   int32_t ordinal, bool is_variable);
    /// Chooses the start-up object and unit of the program; nothing here.
    virtual void choose_startup_unit();
    /// Links the main module as a program; here message 9018 and false.
    virtual bool link_program();
    /// Links the main module as a shared library; here message 9019 and false.
    virtual bool link_library();
    /// Archives the current module's smart-link objects; here message 9019 and false.
    virtual bool make_static_library();
    /// Puts the target's default library weights into `library_order_map`; none here.
    virtual void seed_library_order() {}

    /// Moves the module's object files and libraries into the three lists, each chosen by the
    /// link mode (static, smart, shared) the module can serve, and hands its imported symbols to
    /// `add_import_symbol`. The module's link lists are empty afterwards.
    void add_module_files(tmodule& module);
    /// Appends the object `find_object_file` finds for `name`.
    void add_object_file(const std::string& name, const std::string& unit_path, bool is_unit);
    /// Appends `name` without the target's shared-library prefix (at its start) and extension
    /// (at its end).
    void add_shared_library(const std::string& name);
    /// The same with the C shared-library prefix and extension.
    void add_shared_c_library(const std::string& name);
    /// Appends the library `find_library_file` finds for `name` with the static-library prefix
    /// and extension; one not found is warning 9012 (outside script mode) and its completed
    /// name is appended.
    void add_static_library(const std::string& name);
    /// The same with the C static-library prefix and extension.
    void add_static_c_library(const std::string& name);
    /// Expands the library aliases (-XLA) of `list` and orders it by the library weights (-XLO
    /// and the target's defaults): the highest weight first. Unchanged without any mapping.
    void order_libraries(tlinkfilelist& list);
    /// The library order map or the alias map holds an entry.
    bool has_library_mapping() const;

    bool has_resources = false; ///< a module gave resource files
    bool has_exports = false;   ///< a module has an exports section
    std::string startup_unit_name;
    tlinkfilelist object_files;     ///< in script form
    tlinkfilelist shared_libraries; ///< bare names: no prefix, no extension
    tlinkfilelist static_libraries; ///< full names as found
};

/// The command templates of an external linker.
struct TLinkerInfo {
    std::array<std::string, 3> program_commands;
    std::array<std::string, 3> library_commands;
    std::string response_file; ///< 100: the linker script or response file the target writes
    std::string script_file;   ///< 100: a second generated script, for targets that write one
    std::string extra_options; ///< the -k values, blank separated
    std::string dynamic_linker; ///< 100: the dynamic linker named in a program
};

/// A linker that starts the GNU linker and the other binutils. When a tool is missing, cannot
/// be started or fails, the run switches to script mode (`cs_link_nolink`) and every command
/// from then on goes into the assemble-and-link script.
class TExternalLinker : public TLinker {
  public:
    /// Names the response and script files and fills the templates; -k and -FL override what
    /// the templates set.
    TExternalLinker();
    /// Call after construction: `init_command_templates` is virtual.
    void init();

    /// Fills `linker_info` with the target's templates; nothing here.
    virtual void init_command_templates() {}
    /// Archives the current module's smart-link objects into its static library with the
    /// target's archiver, then removes the objects (or adds their deletion to the script).
    bool make_static_library() override;

    /// The full name of a tool (callers put the binutils prefix in front). With
    /// `cs_link_on_target` the name with the target's executable extension, unsearched.
    /// Otherwise searched (utilities directory, then the compiler's directory and PATH); not
    /// found is error 9016 and script mode, and the name searched for is used. A name is shown
    /// with message 9017.
    std::string find_utility(const std::string& name);
    /// The command of `templ`: its first word is the tool (found by `find_utility` with the
    /// binutils prefix in front), the rest its parameters with `values` filled in.
    tcommand command_from_template(const std::string& templ,
                                   const std::vector<tcommand_value>& values);
    /// Runs the command, or in script mode adds it to the assemble-and-link script. What the
    /// tool writes is shown. A tool that cannot be started is error 9014, one that fails error
    /// 9013, one that leaves no output file error 9080; each switches to script mode (where the
    /// command is then added as well), removes what the tool left of its output file and gives
    /// false. `show_output_name` names the program or library in the script's lines.
    bool run_command(const tcommand& command, bool show_output_name);

    TLinkerInfo linker_info;
};

/// `TExternalLinker::run_command` for a tool any part of the link starts; `script_output_name`
/// names the output in the script's lines (none when empty).
bool run_tool_command(const tcommand& command, const std::string& script_output_name);

/// The linker class of an external linker `T`: the linker is made, then given its templates.
template <class T> std::unique_ptr<TAbstractLinker> new_external_linker() {
    auto l = std::make_unique<T>();
    l->init();
    return l;
}

/// The linker driver of the run; null before `init_linker` and after `done_linker`.
extern std::unique_ptr<TLinker> linker;

/// Creates `linker`: from the target's external linker class when `cs_link_extern` is on and
/// the target has one; else from its internal linker class when it has one; else a `TLinker`.
void init_linker();
/// Frees `linker` when it exists.
void done_linker();

/// The object file to link for `name`, in script form: searched in the output directories,
/// `unit_path`, the current directory, the unit and object search paths and the compiler's
/// directory (a non-unit name that exists as given is taken at once). Not found is warning 9011
/// (outside script mode), and the name completed with the object extension is returned.
std::string find_object_file(const std::string& name, const std::string& unit_path, bool is_unit);
/// Completes `name` with `prefix` and `extension` and looks for it as given, then in the current
/// directory, the module's output directory, the local and global library search paths and the
/// compiler's directory. `found` is the hit or the completed name, in script form.
bool find_library_file(const std::string& name, const std::string& prefix,
                       const std::string& extension, std::string& found);
/// Looks for a DLL in the current directory, the library search path and the Windows system
/// directories; not found is warning 9012 and `found` is the name unchanged.
bool find_dll(const std::string& name, std::string& found);

/// Unit start-up: registers the archivers GNU ar, scripted GNU ar and gar.
void link_init();

} // namespace kqc
