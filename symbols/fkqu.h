// The unit loader: finds a unit by name, decides whether its compiled-unit (KQU) file can be
// used or the unit must be compiled from source, loads a usable file and writes the file of a
// unit that has been compiled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "infra/cclasses.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"

namespace kqc {

class Tcompilerkqufile;

/// A module that can be loaded from and written to its KQU file.
class tkqumodule : public tmodule {
  public:
    /// `name` is the unit name (or, for the main module, its source file); `explicit_source`
    /// the file named with `in` in a uses clause (empty when none).
    tkqumodule(tmodule* loaded_from, const std::string& name, const std::string& explicit_source,
               bool is_unit);
    ~tkqumodule() override;

    /// Closes and frees the unit file, then resets the module.
    void reset() override;

    /// Makes the unit available to `current_module`: loaded from its file, or compiled from
    /// source when the file is missing, stale or rejected. `current_module` is restored.
    void load_unit();
    /// Looks for the unit file (unless `only_source`) and the sources along the search order;
    /// with `short_name` under the first 8 characters of the name. True when something usable
    /// was found.
    bool search_unit(bool only_source, bool short_name);
    /// Opens the unit file found and checks its header; true when it can be used.
    bool open_unit_file();
    /// Reads the header entries up to the end of the interface ones, stopping as soon as the
    /// unit must be compiled.
    void read_interface_entries();
    /// Loads the used interface units, the global and macro tables, the implementation header
    /// entries and units, and the static table.
    void load_interface();
    /// The interface part that needs no other unit: the definition and symbol lists sized by
    /// the header, the global table and the exported macro table (entry 18).
    void load_interface_tables();
    /// Reads the implementation header entries up to their end.
    void read_implementation_entries();
    /// Some used unit's checksums differ from those recorded when this unit used it.
    bool used_unit_crc_changed();
    /// `crc` and `interface_crc` from the interface alone; nothing reaches the disk.
    void compute_unit_crc();
    /// Writes the KQU file of the compiled unit (fatal 10013 when it cannot be written).
    void write_unit_file();

    /// Stores a finished message text instead of showing it (newest first).
    void queue_search_comment(const std::string& text);
    /// Shows the queued texts, oldest first, at the normal level, and empties the queue.
    void print_search_comments();

    std::unique_ptr<Tcompilerkqufile> unit_file;
    /// The packed time of the unit file found (-1 before one is opened).
    int32_t unit_file_time = -1;
    /// The fatal message that tells why a unit file found could not be used when no source
    /// can replace it (0: none, the file was missing or merely stale).
    int32_t unusable_file_message = 0;
    std::string explicit_source;
    /// The key the unit was registered under; its file may name another unit when the unit
    /// name check is off.
    std::string searched_key;
    std::unique_ptr<TStringList> search_comments; ///< created on first use

  private:
    /// A message handler that queues into `search_comments`.
    tmsgqueueevent search_comment_handler();
    bool try_unit_file(const std::string& directory, const std::string& file_name);
    bool search_source(const std::string& directory, const std::string& file_name);
    bool search_directories(const TSearchPathList& list, bool only_source,
                            const std::string& file_name);
    bool search_explicit_source();
    void close_unit_file();

    void read_module_name();
    void read_source_files();
    void read_used_units();
    void read_link_container(tlinkcontainer& container);
    void read_import_libraries();
    void read_deref_data();
    void read_deref_map();

    void write_used_units(Tcompilerkqufile& f, bool interface_units);
    void write_source_files(Tcompilerkqufile& f);
    void write_link_container(Tcompilerkqufile& f, tlinkcontainer& container, bool keep_dirs,
                              uint8_t nr);
    void write_import_libraries(Tcompilerkqufile& f);
    void write_deref_map(Tcompilerkqufile& f);
    void write_deref_data(Tcompilerkqufile& f);
    void write_macro_flag(Tcompilerkqufile& f);
    void fill_header(Tcompilerkqufile& f);
};

/// Finds the unit module named `name` among the loaded modules, or registers a new one loaded
/// from `caller`. Two units that use each other in their interfaces are fatal 10020.
tkqumodule* register_unit(tmodule* caller, const std::string& name,
                          const std::string& explicit_source);
/// `load_unit` on every loaded module flagged `do_reload`, in load order.
void reload_flagged_units();

/// The name of a module state as the loader's trace shows it.
const char* module_state_name(tmodulestate state);

} // namespace kqc
