// The Windows CE export writer: gives every entry of the exports clauses an ordinal (the lowest
// free ones for entries without an index) and writes the module's PE export directory, its
// address, name-pointer and ordinal tables and the names into the export list (".edata").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "targets/export.h"

namespace kqc {

class TExportLibWin : public texportlib {
  public:
    /// Makes sure the module's export list exists.
    void prepare_lib(const std::string& module_name) override;
    /// An entry by index outside 1 to 65535 is error 3010 and dropped; else it is kept for
    /// `generate_lib`, by index or without one.
    void export_procedure(std::unique_ptr<texported_item> item) override;
    /// As `export_procedure`.
    void export_variable(std::unique_ptr<texported_item> item) override;
    /// Two entries of one index: error 3009 and no table. Otherwise the entries without index
    /// take the lowest free ordinals (the last one first), go into the module's exports list by
    /// name (a name already there: error 3008, the entry dropped) and, when any remain, the
    /// export directory and its tables go to the export list.
    void generate_lib() override;

    std::vector<std::unique_ptr<texported_item>> with_index;
    std::vector<std::unique_ptr<texported_item>> without_index;

  private:
    /// Gives each entry without index an ordinal, moving it into `with_index` in index order.
    void assign_free_ordinals();
    /// Moves every indexed entry into the module's exports list in byte order of the names.
    void insert_exports_sorted();
    /// Writes the directory and the tables of the module's exports list.
    void write_export_table();
};

/// A new Windows CE export writer.
std::unique_ptr<texportlib> new_export_lib_win();

} // namespace kqc
