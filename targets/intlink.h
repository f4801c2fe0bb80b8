// The in-process linker: a linker script of the target's own small language (one command a
// line) read in three passes over the executable output of asmout (load, sections, positions),
// and the fixed steps of a link around them, from the script to the written image and its sizes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asmout/exeoutput.h"
#include "asmout/objmodel.h"
#include "infra/cclasses.h"
#include "targets/link.h"

namespace kqc {

/// The executable-output class of an internal linker: makes the writer of its format.
using TExeOutputClass = std::unique_ptr<TExeOutput> (*)();

/// One script line as the passes read it: the command upper-cased and its argument (quotes
/// dropped); both empty for a blank line or a comment ('#').
struct tscriptline {
    std::string command;
    std::string argument;
};
tscriptline parse_script_line(const std::string& line);
/// A file name as a script argument: in double quotes when it needs them, an inner double
/// quote doubled, so that `parse_script_line` gives the name back whole.
std::string script_argument(const std::string& name);

/// Links in-process. A target subclass names the output and input classes and writes the
/// script; everything else (loading, resolution, layout, the file) happens here and in the
/// executable output.
class TInternalLinker : public TLinker {
  public:
    TInternalLinker();
    ~TInternalLinker() override;

    /// Files the symbol under its DLL; a symbol imported twice keeps its first ordinal and kind.
    void add_import_symbol(const std::string& dll_name, const std::string& symbol_name,
                           int32_t ordinal, bool is_variable) override;
    bool link_program() override;
    bool link_library() override;
    /// Fills `linker_script`; run-time error 211 here: every target writes its own.
    virtual void write_internal_link_script();

    /// Reads the object `name` (searched as a non-unit object) into the link; one that cannot
    /// be opened or read is left out (its reader reports why).
    void load_object_file(const std::string& name);
    /// Opens the archive `name` for the resolution; an import library ("libimp...") is passed
    /// over, since the link builds its import tables itself.
    void load_library(const std::string& name);
    /// The link into `file_name`. Every failure is a counted error, which stops the link
    /// before its next stage; the result is always true.
    bool run_link(const std::string& file_name);

    TExeOutputClass exe_output_class = nullptr;
    TObjInputClass object_input_class;
    TFPHashObjectList static_library_list{true}; ///< of `TStaticLibrary`
    TFPHashObjectList import_library_list{true}; ///< of `TImportLibrary`, keyed by DLL name
    std::vector<std::string> linker_script;
    bool is_shared_library = false;

  private:
    void load_pass();
    void section_pass();
    void position_pass();
    /// Writes the image and reports its sizes.
    void write_image(const std::string& file_name);

    std::unique_ptr<TExeOutput> exe_output_;
};

/// The linker class of an internal linker `T`.
template <class T> std::unique_ptr<TAbstractLinker> new_internal_linker() {
    return std::make_unique<T>();
}

} // namespace kqc
