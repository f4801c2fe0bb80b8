// The five registries of description records, the selection of the target records and the
// host record, and the version strings.
#include "infra/systems.h"

#include <iostream>

#include "infra/basicutils.h"

namespace kqc {

// Holds the tables that describe target systems and their tools, and the working copies of the
// current choice. Start-up code registers records, each copied to the heap in the slot of its id;
// selecting a target then copies its record into target_info, lets that record choose the
// assembler, archiver, resource compiler and debug format, and derives the printable names.
// Registration must therefore come before selection. The lookups by name only turn text into an
// id, which a selection function can then take.
std::array<std::unique_ptr<tsysteminfo>, tsystem_count> target_registry;
std::array<std::unique_ptr<tasminfo>, tasm_count> assembler_registry;
std::array<std::unique_ptr<tarinfo>, tar_count> archiver_registry;
std::array<std::unique_ptr<tresinfo>, tres_count> rescompiler_registry;
std::array<std::unique_ptr<tdbginfo>, tdbg_count> debuginfo_registry;

// These are value copies, not pointers into the registries. They outlive free_registered_systems,
// and registering an id again does not reach them until that id is selected again.
tsysteminfo target_info;
tasminfo target_asm;
tarinfo target_ar;
tresinfo target_res;
tdbginfo target_dbg;
tsysteminfo source_info;

// Derived from target_info by select_target alone in this unit, so code that changes target_info
// directly leaves these four behind.
tsystemcpu target_cpu = cpu_no;
std::string target_cpu_name;
std::string target_os_name;
std::string target_full_name;

namespace {

// Two names of full length and the hyphen make 12 + 1 + 12 = 25 characters, one over
// full_name_max, so the joined name needs its own cut.
constexpr std::size_t os_name_max = 12;
constexpr std::size_t cpu_name_max = 12;
constexpr std::size_t full_name_max = 24;

/// The registered record of `id`, or null (also for an id outside the enumeration).
template <typename R, std::size_t N>
const R* registered(const std::array<std::unique_ptr<R>, N>& registry, unsigned id) {
    // The bound is tested before the slot is read. The pointer is borrowed: it dangles once the
    // registry is freed.
    return id < N ? registry[id].get() : nullptr;
}

/// Copies `r` into the slot of `id`; a taken slot is overwritten after the warning line.
template <typename R, std::size_t N>
void register_record(std::array<std::unique_ptr<R>, N>& registry, unsigned id, const R& r,
                     const char* warning) {
    // An id outside the enumeration is dropped with no message.
    if (id >= N) return;
    std::unique_ptr<R>& slot = registry[id];
    if (slot) {
        // Written past the message table: registration runs before the diagnostics exist.
        std::cout << warning << '\n';
        *slot = r;
    } else {
        slot = std::make_unique<R>(r);
    }
}

/// Copies the registered record of `id` into `selected`; false when there is none.
template <typename R, std::size_t N>
bool select_record(const std::array<std::unique_ptr<R>, N>& registry, unsigned id, R& selected) {
    // When the lookup fails, the previous selection stays whole.
    const R* r = registered(registry, id);
    if (!r) return false;
    selected = *r;
    return true;
}

/// The first id in id order whose record's key equals the name upper-cased; 0 (the "none"
/// value of every registry) when none does.
template <typename Id, typename R, std::size_t N, typename Key>
Id find_by_name(const std::array<std::unique_ptr<R>, N>& registry, std::string_view name, Key key) {
    // Only the wanted name is converted here, so the key must deliver upper case itself or it can
    // never match.
    const std::string wanted = upper_string(std::string(name));
    for (unsigned id = 0; id < N; ++id)
        if (registry[id] && key(*registry[id]) == wanted) return static_cast<Id>(id);
    return static_cast<Id>(0);
}

template <typename R, std::size_t N>
void free_registry(std::array<std::unique_ptr<R>, N>& registry) {
    for (std::unique_ptr<R>& slot : registry)
        slot.reset();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Registration

void register_target(const tsysteminfo& r) {
    register_record(target_registry, r.system, r, "Warning: Target is already registered!");
}

void register_archiver(const tarinfo& r) {
    register_record(archiver_registry, r.id, r, "Warning: ar is already registered!");
}

void register_resource_compiler(const tresinfo& r) {
    register_record(rescompiler_registry, r.id, r,
                    "Warning: resourcecompiler is already registered!");
}

void register_assembler_info(const tasminfo& r) {
    register_record(assembler_registry, r.id, r, "Warning: Assembler is already registered!");
}

void register_debuginfo_info(const tdbginfo& r) {
    register_record(debuginfo_registry, r.id, r, "Warning: DebugInfo is already registered!");
}

// Changes only the caller's record. register_target stores a copy, so a class set on the original
// afterwards does not reach the registry.
void set_internal_linker_class(tsysteminfo& r, TAbstractLinkerClass c) {
    r.internal_linker_class = c;
}

void set_external_linker_class(tsysteminfo& r, TAbstractLinkerClass c) {
    r.external_linker_class = c;
}

// ---------------------------------------------------------------------------------------------
// Selection

bool select_target(tsystem id) {
    // target_info has to be replaced first, because select_assembler checks its candidate against
    // target_info.system.
    if (!select_record(target_registry, id, target_info)) return false;
    // A part the target names but nobody registered keeps the previous selection.
    select_assembler(target_info.assembler);
    select_archiver(target_info.archiver);
    select_resource_compiler(target_info.res_compiler);
    select_debug_format(target_info.debug_format);
    target_cpu = target_info.cpu;
    target_os_name = cut_string(lower_string(target_info.short_name), os_name_max);
    // The processor value is the index into the name table: cpu_arm is 10 and gives "arm", which
    // with the short name "Linux" makes "arm-linux".
    target_cpu_name = cut_string(std::string(systemcpu_names[target_cpu]), cpu_name_max);
    target_full_name = cut_string(target_cpu_name + "-" + target_os_name, full_name_max);
    return true;
}

bool select_assembler(tasm id) {
    const tasminfo* r = registered(assembler_registry, id);
    if (!r) return false;
    // Before a target is selected target_info.system is system_none, so only assemblers for any
    // target pass.
    if (r->supported_target != system_none && r->supported_target != target_info.system)
        return false;
    target_asm = *r;
    return true;
}

bool select_archiver(tar id) {
    return select_record(archiver_registry, id, target_ar);
}

bool select_resource_compiler(tres id) {
    return select_record(rescompiler_registry, id, target_res);
}

bool select_debug_format(tdbg id) {
    return select_record(debuginfo_registry, id, target_dbg);
}

// ---------------------------------------------------------------------------------------------
// Lookup by name

tsystem find_target_by_name(std::string_view name) {
    // Short names may be stored in mixed case, so the key is upper-cased too, unlike the assembler
    // and debug-format identifiers, which are compared as stored.
    return find_by_name<tsystem>(target_registry, name,
                                 [](const tsysteminfo& r) { return upper_string(r.short_name); });
}

tasm find_assembler_by_name(std::string_view name) {
    return find_by_name<tasm>(assembler_registry, name,
                              [](const tasminfo& r) { return r.id_text; });
}

tdbg find_debug_format_by_name(std::string_view name) {
    return find_by_name<tdbg>(debuginfo_registry, name,
                              [](const tdbginfo& r) { return r.id_text; });
}

// ---------------------------------------------------------------------------------------------
// Host and default target

void set_source_system(const tsysteminfo& r) {
    // An empty name is the mark for "no host yet", so a host record needs a name to count as set.
    if (!source_info.name.empty()) std::cout << "Warning: Source OS Redefined!\n";
    source_info = r;
}

bool select_target_and_default_source(tsystem id) {
    const bool ok = select_target(id);
    // A snapshot: selecting another target later leaves a named host as it is.
    if (source_info.name.empty()) source_info = target_info;
    return ok;
}

void select_default_target() {
    select_target_and_default_source(system_arm_linux);
}

void free_registered_systems() {
    free_registry(target_registry);
    free_registry(assembler_registry);
    free_registry(archiver_registry);
    free_registry(rescompiler_registry);
    free_registry(debuginfo_registry);
}

void systems_init() {
    // Clearing the name is enough, since the host checks here look at nothing else.
    source_info.name.clear();
}

void systems_final() {
    free_registered_systems();
}

std::string version_string() {
    return "2.1.1";
}

std::string full_version_string() {
    return "2.1.1";
}

} // namespace kqc
