// The module model: creating and resetting a module, its used and dependent units, the unit and
// deref maps, link containers, imports and the list of loaded modules.
#include "symbols/fmodule.h"

#include "asmout/aasmdata.h"
#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/verbose.h"
#include "parser/scanner.h"
#include "symbols/kqu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

// Keeps the state of each module and the links between modules. Registering a module with
// `add_loaded_module` gives it a position in `loaded_modules`, and `update_unit_map` sizes and
// fills the per-module maps by that position. It therefore has to run after new modules are
// registered and before `deref_index_of_unit` or `report_unused_units` looks them up.
// `deref_index_of_unit` hands out compact numbers for the units that are referred to, and
// `unit_of_deref_index` turns such a number back into a module. `reset` and the destructor share
// `free_owned_parts`, which also detaches the current-object globals from what it frees.
std::unique_ptr<TLinkedList> loaded_modules;
tmodule* current_module = nullptr;
tmodule* main_module = nullptr;
std::unique_ptr<TLinkedList> used_units_in_load_order;

namespace {

// A program is named "Program" until its heading names it; a unit takes its file's base name.
std::string initial_module_name(const std::string& file_name, bool is_unit) {
    return is_unit ? change_file_ext(extract_file_name(file_name), "") : std::string("Program");
}

constexpr int32_t deref_data_block_size = 1024;

} // namespace

// ---------------------------------------------------------------------------------------------
// Imports and small records

TImportSymbol::TImportSymbol(TFPHashObjectList* owner, const std::string& name, int32_t ordinal,
                             bool is_var)
    : TFPHashObject(owner, name), ordinal(ordinal), is_var(is_var) {}

TImportLibrary::TImportLibrary(TFPHashObjectList* owner, const std::string& name)
    : TFPHashObject(owner, name) {}

// `module` must not be null, because its state is read here. Checksums are taken only from a
// compiled module; otherwise both stay 0, since the values are not final yet.
tused_unit::tused_unit(tmodule* module, bool in_interface, bool in_uses, tunitsym* unitsym)
    : in_uses(in_uses), in_interface(in_interface), module(module), unitsym(unitsym) {
    if (module->state == ms_compiled) {
        checksum = module->crc;
        interface_checksum = module->interface_crc;
    }
}

void tlinkcontainer::add(const std::string& name, int32_t flags) {
    append(new tlinkcontaineritem(name, flags));
}

std::string tlinkcontainer::take_first(int32_t& flags) {
    // Takes ownership of the unlinked item, so it is freed on return, after the name has been
    // copied into the result.
    std::unique_ptr<TLinkedListItem> item(TLinkedList::take_first());
    if (!item) {
        flags = 0;
        return {};
    }
    auto* link = static_cast<tlinkcontaineritem*>(item.get());
    flags = link->link_flags;
    return link->name;
}

std::string tlinkcontainer::take_first_matching(int32_t mask) {
    // Items that do not match are removed and freed too, so a search consumes the list. With items
    // flagged 2 and 8 and a mask of 8, the first is dropped and the second's name returned; a
    // further call starts behind both.
    while (!is_empty()) {
        int32_t flags;
        std::string name = take_first(flags);
        if ((flags & mask) != 0) return name;
    }
    return {};
}

bool tlinkcontainer::contains(const std::string& name) const {
    for (TLinkedListItem* item = first(); item != nullptr; item = item->next)
        if (static_cast<tlinkcontaineritem*>(item)->name == name) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// tmodule

tmodule::tmodule(tmodule* loaded_from, const std::string& file_name, bool is_unit)
    : tmodulebase(initial_module_name(file_name, is_unit)), is_unit(is_unit),
      base_name(normalize_file_name(change_file_ext(extract_file_name(file_name), ""))),
      loaded_from(loaded_from), local_unit_search_path(std::make_unique<TSearchPathList>()),
      local_object_search_path(std::make_unique<TSearchPathList>()),
      local_include_search_path(std::make_unique<TSearchPathList>()),
      local_library_search_path(std::make_unique<TSearchPathList>()) {
    source_name = file_name;
    set_file_names(file_name, true);
    deref_data = std::make_unique<tdynamicarray>(deref_data_block_size);
    // `real_module_name` has already been set by the base class constructor, so the assembler data
    // starts with the initial name; `set_module_name` updates it on a later rename.
    asmdata = new TAsmData(real_module_name);
}

tmodule::~tmodule() {
    free_owned_parts();
}

void tmodule::clear_containers() {
    import_libraries.clear();
    deref_data = std::make_unique<tdynamicarray>(deref_data_block_size);
    def_list.clear();
    sym_list.clear();
    exported_items.clear();
    external_routines.clear();
    resource_files.clear();
    for (tlinkcontainer* c :
         {&link_unit_objects, &link_unit_static_libs, &link_unit_shared_libs, &link_other_objects,
          &link_other_shared_libs, &link_other_static_libs})
        c->clear();
    used_units.clear();
    dependent_units.clear();
}

void tmodule::free_owned_parts() {
    // The global has to be compared before the delete; afterwards `current_scanner` would point to
    // freed memory. The routine information and the assembler data below follow the same pattern.
    if (scanner != nullptr && scanner == current_scanner) current_scanner = nullptr;
    delete scanner;
    scanner = nullptr;
    // The module owns the whole chain of routine information behind its first one.
    for (TLinkedListItem* p = procinfo; p != nullptr;) {
        // The link is read before the delete because it is stored in the item being freed.
        TLinkedListItem* next = p->next;
        if (p == current_procinfo) current_procinfo = nullptr;
        delete p;
        p = next;
    }
    procinfo = nullptr;
    if (asmdata != nullptr && asmdata == current_asmdata) current_asmdata = nullptr;
    delete asmdata;
    asmdata = nullptr;
    // Tables are reference counted: another holder keeps its share alive.
    TSymtable::free_table(globalsymtable);
    TSymtable::free_table(localsymtable);
    TSymtable::free_table(exported_macros);
    TSymtable::free_table(local_macros);
    // The pointers are cleared because this can run twice on one module, first from `reset` and
    // later from the destructor; a stale pointer would release the same share again.
    globalsymtable = nullptr;
    localsymtable = nullptr;
    exported_macros = nullptr;
    local_macros = nullptr;
}

void tmodule::reset() {
    // The owned parts go first, which leaves `asmdata` null, so the new assembler data below
    // replaces nothing that is still alive.
    free_owned_parts();
    clear_containers();
    source_files = std::make_unique<tinputfilemanager>();
    asmdata = new TAsmData(real_module_name);
    // Map contents and sizes are dropped together. With `unit_map_size` back at 0, the next
    // `update_unit_map` treats every loaded module as new and fills its entry afresh; a size left
    // behind would make it check entries that no longer exist.
    unit_map.clear();
    unit_map_size = 0;
    deref_map.clear();
    deref_map_count = 0;
    deref_map_size = 0;
    deref_data_interface_length = 0;
    crc = 0;
    interface_crc = 0;
    flags = 0;
    main_position = tfileposinfo{};
    recompile_reason = rr_unknown;
    do_reload = false;
    do_compile = false;
    interface_compiled = false;
    debug_info_mark = false;
    defs_reset_mark = false;
    in_interface = true;
    in_module_header = true;
    mode_switch_allowed = true;
}

void tmodule::set_module_name(const std::string& name) {
    module_name = upper_string(name);
    real_module_name = name;
    // Data labels are named after the module, so its assembler data follows the rename.
    if (asmdata != nullptr) {
        asmdata->name = cut_string(module_name, 80);
        asmdata->realname = cut_string(real_module_name, 80);
    }
}

tused_unit* tmodule::add_used_unit(tmodule* module, bool in_uses, tunitsym* unitsym) {
    // The interface flag is the value `in_interface` has at this moment, so the same call made
    // after the module has left its interface records an implementation use.
    auto* u = new tused_unit(module, in_interface, in_uses, unitsym);
    used_units.append(u);
    return u;
}

void tmodule::add_dependent_unit(tmodule* other) {
    // Only units are recorded, so a program never gets into the list that
    // `flag_dependents_for_reload` walks. Duplicates are not filtered: a unit added twice is
    // listed twice.
    if (!other->is_unit) return;
    emit_message2(msgid::unit_u_adddependencyofto, other->module_name, module_name);
    dependent_units.append(new tdependent_unit(other));
}

// Walks the dependents of the module it is called on. The caller is skipped only while it is not
// compiled; once it is in state `ms_compiled` it is flagged like the others. Flagging only sets
// `do_reload`; `reload_flagged_units` does the loading.
void tmodule::flag_dependents_for_reload(tmodule* caller) {
    for (TLinkedListItem* item = dependent_units.first(); item != nullptr; item = item->next) {
        tmodule* dep = static_cast<tdependent_unit*>(item)->module;
        if (dep == caller && dep->state != ms_compiled)
            emit_message1(msgid::unit_u_noreloadiscaller, dep->module_name);
        else if (dep->state == ms_second_compile)
            emit_message1(msgid::unit_u_noreloadalreadyinsecond, dep->module_name);
        else {
            dep->do_reload = true;
            emit_message1(msgid::unit_u_flagforreload, dep->module_name);
        }
    }
}

void tmodule::update_unit_map() {
    if (!loaded_modules) return;
    int32_t n = loaded_modules->count();
    // The size before growing separates known entries from new ones. With 3 entries and 5 loaded
    // modules, positions 0 to 2 are only verified, keeping their use counts and deref indexes,
    // while 3 and 4 are filled in.
    int32_t old_size = unit_map_size;
    if (n > unit_map_size) {
        unit_map.resize(static_cast<size_t>(n));
        unit_map_size = n;
    }
    if (n > deref_map_size) {
        deref_map.resize(static_cast<size_t>(n));
        deref_map_size = n;
    }
    int32_t i = 0;
    for (TLinkedListItem* item = loaded_modules->first(); item != nullptr; item = item->next, ++i) {
        auto* m = static_cast<tmodule*>(item);
        if (m->loaded_index < 0 || m->loaded_index >= unit_map_size)
            raise_internal_error(200501151);
        tunit_map_entry& e = unit_map[static_cast<size_t>(m->loaded_index)];
        if (i >= old_size) {
            e.module = m;
            // -1 marks a unit without a deref number. The default of 0 would not do, as 0 is the
            // first valid number.
            e.deref_index = -1;
        } else if (i != m->loaded_index || e.module != m) {
            raise_internal_error(200501156);
        }
    }
}

int32_t tmodule::deref_index_of_unit(int32_t index) {
    if (index < 0 || index >= unit_map_size) raise_internal_error(2005011511);
    tunit_map_entry& e = unit_map[static_cast<size_t>(index)];
    // Numbers are given in order of first use, not load order: if the unit at position 5 is asked
    // for first and the one at 2 next, they get 0 and 1. Asking again for 5 returns 0.
    if (e.deref_index == -1) {
        if (deref_map_count >= deref_map_size) raise_internal_error(2005011514);
        e.deref_index = deref_map_count++;
        deref_map[static_cast<size_t>(e.deref_index)].module = e.module;
    }
    if (e.deref_index < 0 || e.deref_index >= deref_map_size) raise_internal_error(2005011514);
    return e.deref_index;
}

tmodule* tmodule::unit_of_deref_index(int32_t index) {
    if (index < 0 || index >= deref_map_size) raise_internal_error(200306231);
    tderef_map_entry& e = deref_map[static_cast<size_t>(index)];
    // An entry numbered in this run already has its module. One that came from a file has only a
    // name, and an entry with neither was never assigned, which is an internal error.
    if (e.module != nullptr) return e.module;
    if (e.module_name.empty()) raise_internal_error(200501159);
    if (loaded_modules)
        for (TLinkedListItem* item = loaded_modules->first(); item != nullptr; item = item->next) {
            auto* m = static_cast<tmodule*>(item);
            if (m->module_name == e.module_name) {
                // Remembers the match, so later calls for this index skip the search through the
                // list.
                e.module = m;
                return m;
            }
        }
    raise_internal_error(2005011510);
}

void tmodule::report_unused_units() {
    for (TLinkedListItem* item = used_units.first(); item != nullptr; item = item->next) {
        auto* u = static_cast<tused_unit*>(item);
        // A unit without a global symbol table is passed over before the map check, so it needs no
        // valid map entry.
        if (u->module->globalsymtable == nullptr) continue;
        const int32_t index = u->module->loaded_index;
        if (index < 0 || index >= unit_map_size ||
            unit_map[static_cast<size_t>(index)].module != u->module)
            raise_internal_error(200501157);
        // Without a unit symbol there is no source position to attach the hint to, so such a unit
        // is skipped even if unused.
        if (unit_map[static_cast<size_t>(index)].use_count != 0 || u->unitsym == nullptr) continue;
        // A unit may be used only for what its initialization or finalization code does.
        if ((static_cast<uint32_t>(u->module->flags) & (modflag_init | modflag_finalize)) != 0)
            continue;
        emit_codegen_message_at2(u->unitsym->fileinfo, msgid::sym_h_unitnotusedin,
                                 u->module->real_module_name, real_module_name);
    }
}

void tmodule::add_external_import(const std::string& library_name, const std::string& symbol_name,
                                  int32_t ordinal, bool is_var) {
    auto* lib = static_cast<TImportLibrary*>(import_libraries.find(library_name));
    if (lib == nullptr) lib = new TImportLibrary(&import_libraries, library_name);
    // The first import of a symbol wins: importing it again from the same library with another
    // ordinal or `is_var` changes nothing. The new object needs no variable, as its constructor
    // files it in the list.
    if (lib->import_symbol_list.find(symbol_name) == nullptr)
        new TImportSymbol(&lib->import_symbol_list, symbol_name, ordinal, is_var);
}

// ---------------------------------------------------------------------------------------------
// Loaded modules

tmodule* find_module_by_index(int32_t unit_index) {
    if (unit_index == 0) return nullptr;
    // Until the list exists, the index is not compared at all: any index other than 0 yields
    // `current_module`, which may itself be null.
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
    // The count is taken before appending, so the index is zero-based and equals the list
    // position: with three modules loaded, the next one gets 3. `update_unit_map` relies on this.
    module->loaded_index = loaded_modules->count();
    loaded_modules->append(module);
}

} // namespace kqc
