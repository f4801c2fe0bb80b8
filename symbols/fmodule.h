// The module model: one compiled program, library or unit, the list of every loaded module and
// the lookup of a module by the unit index that file positions carry. This form holds what the
// infrastructure needs; symbol tables, unit maps and link lists join it with the unit loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "infra/cclasses.h"
#include "infra/cfileutils.h"
#include "infra/finput.h"
#include "infra/globtype.h"

namespace kqc {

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

/// One module while it is loaded or compiled.
class tmodule : public tmodulebase {
  public:
    /// A unit is named after its file's base name, any other module "Program"; the file names
    /// are derived with the output options applied.
    tmodule(tmodule* loaded_from, const std::string& file_name, bool is_unit);
    ~tmodule() override;

    /// Module name := upper case of `name`, real module name := `name`.
    void set_module_name(const std::string& name);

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
    int32_t loaded_index = 0; ///< position in `loaded_modules`
    /// The main file's name without directory and extension, by the host's name rules.
    std::string base_name;
    tmodule* loaded_from; ///< the module that caused this one to be loaded; null for the main
    // The module's own search paths, filled by directives.
    std::unique_ptr<TSearchPathList> local_unit_search_path;
    std::unique_ptr<TSearchPathList> local_object_search_path;
    std::unique_ptr<TSearchPathList> local_include_search_path;
    std::unique_ptr<TSearchPathList> local_library_search_path;
};

/// Every registered module in registration order; owns them. Null until the parser's start-up
/// creates it.
extern std::unique_ptr<TLinkedList> loaded_modules;
/// The module being compiled or loaded.
extern tmodule* current_module;
/// The module of the file named on the command line.
extern tmodule* main_module;

/// The loaded module with that unit index; null for 0 or when none has it. Before
/// `loaded_modules` exists, `current_module`.
tmodule* find_module_by_index(int32_t unit_index);
/// The input file `file_index` of the module with that unit index; null when either is unknown.
tinputfile* get_source_file(int32_t unit_index, int32_t file_index);
/// `loaded_index` := the current length of `loaded_modules`; appends the module, which the list
/// then owns (the list is created when it does not exist yet).
void add_loaded_module(tmodule* module);

} // namespace kqc
