// The module model: creating a module from its main file name, the list of loaded modules and
// the lookups by unit index through which file positions name their module and file.
#include "symbols/fmodule.h"

#include "infra/basicutils.h"

namespace kqc {

std::unique_ptr<TLinkedList> loaded_modules;
tmodule* current_module = nullptr;
tmodule* main_module = nullptr;

namespace {

// A program is named "Program" until its heading names it; a unit takes its file's base name.
std::string initial_module_name(const std::string& file_name, bool is_unit) {
    return is_unit ? change_file_ext(extract_file_name(file_name), "") : std::string("Program");
}

} // namespace

tmodule::tmodule(tmodule* loaded_from, const std::string& file_name, bool is_unit)
    : tmodulebase(initial_module_name(file_name, is_unit)), is_unit(is_unit),
      base_name(normalize_file_name(change_file_ext(extract_file_name(file_name), ""))),
      loaded_from(loaded_from), local_unit_search_path(std::make_unique<TSearchPathList>()),
      local_object_search_path(std::make_unique<TSearchPathList>()),
      local_include_search_path(std::make_unique<TSearchPathList>()),
      local_library_search_path(std::make_unique<TSearchPathList>()) {
    source_name = file_name;
    set_file_names(file_name, true);
}

tmodule::~tmodule() = default;

void tmodule::set_module_name(const std::string& name) {
    module_name = upper_string(name);
    real_module_name = name;
}

tmodule* find_module_by_index(int32_t unit_index) {
    if (unit_index == 0) return nullptr;
    if (!loaded_modules) return current_module;
    for (TLinkedListItem* item = loaded_modules->first(); item != nullptr; item = item->next) {
        auto* module = static_cast<tmodule*>(item);
        if (module->unit_index == unit_index) return module;
    }
    return nullptr;
}

tinputfile* get_source_file(int32_t unit_index, int32_t file_index) {
    tmodule* module = find_module_by_index(unit_index);
    if (module == nullptr || !module->source_files) return nullptr;
    return module->source_files->file_by_index(file_index);
}

void add_loaded_module(tmodule* module) {
    if (!loaded_modules) loaded_modules = std::make_unique<TLinkedList>();
    module->loaded_index = loaded_modules->count();
    loaded_modules->append(module);
}

} // namespace kqc
