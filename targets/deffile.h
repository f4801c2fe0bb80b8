// The module-definition (.def) file writer and the run's `def_file`. Only this writer is here;
// the import and export library writers live in their own units.
#pragma once

#include <memory>
#include <string>

#include "infra/cclasses.h"

namespace kqc {

/// Collects the IMPORTS and EXPORTS lines of a .def file and writes the file once.
class tdeffile {
  public:
    /// Nothing added and nothing written yet.
    explicit tdeffile(const std::string& name);
    /// Deletes the written file unless script mode (`cs_link_nolink`) keeps it for the script;
    /// a failed deletion is ignored.
    ~tdeffile();
    tdeffile(const tdeffile&) = delete;
    tdeffile& operator=(const tdeffile&) = delete;

    /// Puts `line` at the front of the export lines, so lines come out in reverse order.
    void add_export(const std::string& line);
    /// The same for the import lines.
    void add_import(const std::string& line);
    /// True when no line was added, and also while a module description is set.
    bool is_empty() const;
    /// Writes the file the first time only: an "IMPORTS" and an "EXPORTS" section, each after
    /// an empty line and only when it has lines, every entry after a tab. A file that cannot
    /// be created or written ends the compilation with run-time error 101.
    void write_file();

    std::string file_name;
    bool is_empty_flag = true;
    bool written = false;
    TStringList export_lines{true};
    TStringList import_lines{true};
};

/// The .def writer of the run; null outside the parser's start-up and shut-down.
extern std::unique_ptr<tdeffile> def_file;

} // namespace kqc
