// The module model: one compiled program, library or unit with its tables, checksums, used and
// dependent units, link files and imports; the unit map and deref map through which uses of
// other units are counted and stored references name other modules; the list of loaded modules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "infra/cclasses.h"
#include "infra/cfileutils.h"
#include "infra/finput.h"
#include "infra/globtype.h"

namespace kqc {

class tglobalsymtable;
class tstaticsymtable;
class tmacrosymtable;
class tscannerfile;
class tprocinfo;
class TAsmData;
class tunitsym;

/// Why a unit is compiled again rather than loaded.
enum trecompile_reason : uint8_t {
    rr_unknown,
    rr_nokqu,
    rr_sourcenewer,
    rr_build,
    rr_crcchanged,
};
constexpr unsigned trecompile_reason_count = 5;
static_assert(rr_crcchanged + 1 == trecompile_reason_count);

// ---------------------------------------------------------------------------------------------
// Imported routines

/// One routine or variable imported from a library by name or ordinal.
class TImportSymbol : public TFPHashObject {
  public:
    /// Filed in `owner` under `name`.
    TImportSymbol(TFPHashObjectList* owner, const std::string& name, int32_t ordinal, bool is_var);
    int32_t ordinal;
    bool is_var;
};

/// A library with the symbols imported from it, filed by name in its owner list.
class TImportLibrary : public TFPHashObject {
  public:
    TImportLibrary(TFPHashObjectList* owner, const std::string& name);
    /// Owns its `TImportSymbol`s.
    TFPHashObjectList import_symbol_list{true};
};

// ---------------------------------------------------------------------------------------------
// Small records

class tmodule;

/// A unit that a module uses, with the checksums the module saw when it used it.
class tused_unit : public TLinkedListItem {
  public:
    /// Checksums are copied from `module` when it is already compiled, else 0.
    tused_unit(tmodule* module, bool in_interface, bool in_uses, tunitsym* unitsym);
    uint32_t checksum = 0;
    uint32_t interface_checksum = 0;
    bool in_uses;
    bool in_interface;
    tmodule* module;
    tunitsym* unitsym; ///< null when loaded from a file
};

/// A module that uses this one.
class tdependent_unit : public TLinkedListItem {
  public:
    explicit tdependent_unit(tmodule* module) : module(module) {}
    tmodule* module;
};

// Link-mode flags of a file to link: the link modes in which it is used.
constexpr int32_t link_always = 1;
constexpr int32_t link_static = 2;
constexpr int32_t link_smart = 4;
constexpr int32_t link_shared = 8;

/// A file to link with its link-mode flags.
class tlinkcontaineritem : public TLinkedListItem {
  public:
    tlinkcontaineritem(const std::string& name, int32_t link_flags)
        : name(name), link_flags(link_flags) {}
    std::string name;
    int32_t link_flags;
};

/// An ordered list of files to link.
class tlinkcontainer : public TLinkedList {
  public:
    void add(const std::string& name, int32_t flags);
    /// Removes the first item; its name and flags ("" and 0 when empty).
    std::string take_first(int32_t& flags);
    std::string take_first() {
        int32_t flags;
        return take_first(flags);
    }
    /// Removes items from the front until one whose flags share a bit with `mask` (removed as
    /// well); that one's name, "" when none (the list is then empty).
    std::string take_first_matching(int32_t mask);
    /// An item has exactly that name.
    bool contains(const std::string& name) const;
};

/// One unit-map entry, indexed by the other module's `loaded_index`.
struct tunit_map_entry {
    tmodule* module = nullptr;
    int32_t use_count = 0;
    int32_t deref_index = 0;
};

/// One deref-map entry: the module, or (after loading) only its upper-case name.
struct tderef_map_entry {
    tmodule* module = nullptr;
    std::string module_name;
};

// ---------------------------------------------------------------------------------------------
// The module

/// One module while it is loaded or compiled.
class tmodule : public tmodulebase {
  public:
    /// A unit is named after its file's base name, any other module "Program"; the file names
    /// are derived with the output options applied; the module gets its own assembler data.
    tmodule(tmodule* loaded_from, const std::string& file_name, bool is_unit);
    /// Frees what the module owns; a scanner, routine information or assembler data that is
    /// also the current one is cleared in that global first.
    ~tmodule() override;

    /// Back to the state before compilation, keeping names, state, `loaded_from`,
    /// `loaded_index`, `is_unit`, `is_library`, `sources_avail`, `base_name` and search paths;
    /// the assembler data is replaced by a fresh one.
    virtual void reset();

    /// Module name := upper case of `name`, real module name := `name`; both are copied into
    /// the assembler data.
    void set_module_name(const std::string& name);

    /// Appends a used unit that is in the interface when this module is `in_interface`.
    tused_unit* add_used_unit(tmodule* module, bool in_uses, tunitsym* unitsym);
    /// Records that `other` (a unit) uses this module (message 10048).
    void add_dependent_unit(tmodule* other);
    /// Flags the dependents of `current_module` for reloading, except `caller` while not yet
    /// compiled and those already in their second compile (messages 10049-10051).
    void flag_dependents_for_reload(tmodule* caller);
    /// Grows the unit and deref maps to the number of loaded modules and enters new modules.
    void update_unit_map();
    /// The deref index of the module at `loaded_index`, numbered on first use.
    int32_t deref_index_of_unit(int32_t loaded_index);
    /// The module of a deref index, looked up by its stored name on first use.
    tmodule* unit_of_deref_index(int32_t deref_index);
    /// Hint 5023 for every used unit whose symbols were never used and that has no
    /// initialization or finalization code.
    void report_unused_units();
    /// Finds or creates the library, then the symbol unless the library has it already.
    void add_external_import(const std::string& library_name, const std::string& symbol_name,
                             int32_t ordinal, bool is_var);

    TFPHashObjectList import_libraries{true}; ///< of `TImportLibrary`
    bool do_reload = false;
    bool do_compile = false;
    bool sources_avail = true;
    bool interface_compiled = false;
    bool debug_info_mark = false;
    bool defs_reset_mark = false;
    bool is_unit;
    bool in_interface = true;
    bool in_module_header = true;
    bool mode_switch_allowed = true;
    tfileposinfo main_position;
    trecompile_reason recompile_reason = rr_unknown;
    uint32_t crc = 0;
    uint32_t interface_crc = 0;
    int32_t flags = 0;
    bool is_library = false;
    int32_t loaded_index = 0; ///< position in `loaded_modules`; the tables' module id
    std::vector<tunit_map_entry> unit_map;
    int32_t unit_map_size = 0;
    std::vector<tderef_map_entry> deref_map;
    int32_t deref_map_count = 0;
    int32_t deref_map_size = 0;
    int32_t deref_data_interface_length = 0;
    std::unique_ptr<tdynamicarray> deref_data;
    TFPObjectList def_list{false}; ///< not owning, indexed by `defid`
    TFPObjectList sym_list{false}; ///< not owning, indexed by `symid`
    // Owned; null until created (freed in the destructor and `reset`).
    tglobalsymtable* globalsymtable = nullptr;
    tstaticsymtable* localsymtable = nullptr;
    tmacrosymtable* exported_macros = nullptr;
    tmacrosymtable* local_macros = nullptr;
    tscannerfile* scanner = nullptr;
    tprocinfo* procinfo = nullptr;
    TAsmData* asmdata = nullptr; ///< made with the module and on reset
    /// The main file's name without directory and extension, by the host's name rules.
    std::string base_name;
    tmodule* loaded_from; ///< the module that caused this one to be loaded; null for the main
    TLinkedList exported_items;
    TFPHashList external_routines;
    TStringList resource_files{false};
    tlinkcontainer link_unit_objects;
    tlinkcontainer link_unit_static_libs;
    tlinkcontainer link_unit_shared_libs;
    tlinkcontainer link_other_objects;
    tlinkcontainer link_other_shared_libs;
    tlinkcontainer link_other_static_libs;
    TLinkedList used_units;      ///< of `tused_unit`
    TLinkedList dependent_units; ///< of `tdependent_unit`
    // The module's own search paths, filled by directives.
    std::unique_ptr<TSearchPathList> local_unit_search_path;
    std::unique_ptr<TSearchPathList> local_object_search_path;
    std::unique_ptr<TSearchPathList> local_include_search_path;
    std::unique_ptr<TSearchPathList> local_library_search_path;

  private:
    /// Empties the per-compilation containers.
    void clear_containers();
    /// Frees the scanner, routine information, assembler data and the four tables.
    void free_owned_parts();
};

/// Every registered module in registration order; owns them. Null until the parser's start-up
/// creates it.
extern std::unique_ptr<TLinkedList> loaded_modules;
/// The module being compiled or loaded.
extern tmodule* current_module;
/// The module of the file named on the command line.
extern tmodule* main_module;
/// One `tused_unit` per unit whose load finished, in that order; null until first appended.
extern std::unique_ptr<TLinkedList> used_units_in_load_order;

/// The loaded module with that unit index; null for 0 or when none has it. Before
/// `loaded_modules` exists, `current_module`.
tmodule* find_module_by_index(int32_t unit_index);
/// The input file `file_index` of the module with that unit index; null when either is unknown.
tinputfile* get_source_file(int32_t unit_index, int32_t file_index);
/// `loaded_index` := the current length of `loaded_modules`; appends the module, which the list
/// then owns (the list is created when it does not exist yet).
void add_loaded_module(tmodule* module);

} // namespace kqc
