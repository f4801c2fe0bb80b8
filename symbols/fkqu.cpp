// The unit loader: unit search with queued trace messages, the checks that decide between a
// unit's KQU file and its sources, loading the file's header entries and tables, and writing
// the file of a compiled unit (also as a checksum-only pass after the interface).
#include "symbols/fkqu.h"

#include <algorithm>
#include <vector>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "parser/parser.h"
#include "parser/scanner.h"
#include "symbols/kqu.h"
#include "symbols/symtable.h"
#include "symbols/symtype.h"

namespace kqc {

namespace {

// Module names are cut to this many characters before register_unit compares them, so two names
// that differ only after character 127 count as one unit.
constexpr int32_t unit_key_length = 127;
// Length of the shortened file name used as a fallback: a unit whose name has more than eight
// characters is also looked for under its first eight.
constexpr std::size_t short_name_length = 8;
// Size in bytes of the stack buffer through which deref data moves between memory and file. Longer
// data goes in several pieces, so this sets no limit on the amount.
constexpr int32_t deref_copy_piece = 1024;

// Modules hold their flags as a signed number while the flag constants are unsigned. The cast
// makes a test of the top bit work like any other.
bool has_flag(int32_t flags, uint32_t flag) {
    return (static_cast<uint32_t>(flags) & flag) != 0;
}

std::string cur_dir() {
    return std::string(".") + source_info.dir_sep;
}

// The cast is checked: null comes back for a null pointer and for a module of another class, so a
// caller that can meet either must test the result.
tkqumodule* as_kqu_module(tmodule* m) {
    return dynamic_cast<tkqumodule*>(m);
}

// ---- Symbol-table services -------------------------------------------------------------------

void load_global_table(tkqumodule& m, Tcompilerkqufile& f) {
    // The table is attached to the module before its contents are read. From then on load_unit
    // sees a non-null globalsymtable and returns at once unless a reload is asked for, which ends
    // the recursion when units use each other.
    m.globalsymtable = new tglobalsymtable(m.module_name, static_cast<uint16_t>(m.loaded_index));
    m.globalsymtable->load_from_file(f);
}

void load_macro_table(tkqumodule& m, Tcompilerkqufile& f) {
    m.exported_macros = new tmacrosymtable(true);
    m.exported_macros->load_from_file(f);
}

// load_interface calls this only when the file's flags announce a static table. The table stands
// behind the implementation entries, so the file must already be read up to their end.
void load_static_table(tkqumodule& m, Tcompilerkqufile& f) {
    m.localsymtable = new tstaticsymtable(m.module_name, static_cast<uint16_t>(m.loaded_index));
    m.localsymtable->load_from_file(f);
}

void resolve_tables(tkqumodule& m) {
    if (m.globalsymtable != nullptr) m.globalsymtable->resolve_deref();
    if (m.localsymtable != nullptr) m.localsymtable->resolve_deref();
}

// Second stage of resolving, for the references of the implementation parts. load_interface runs
// it last, when the units used by the implementation are loaded and both tables exist. Either
// table may be missing.
void resolve_tables_impl(tkqumodule& m) {
    if (m.globalsymtable != nullptr) m.globalsymtable->resolve_deref_impl();
    if (m.localsymtable != nullptr) m.localsymtable->resolve_deref_impl();
}

void build_interface_derefs(tkqumodule& m) {
    if (m.globalsymtable != nullptr) m.globalsymtable->build_deref();
}

// Appends to the deref data what the interface pass left out: the implementation references of the
// global table and both kinds for the static table. The interface part must already be in place
// and its length noted, because write_deref_data splits the data at that length.
void build_remaining_derefs(tkqumodule& m) {
    if (m.globalsymtable != nullptr) m.globalsymtable->build_deref_impl();
    if (m.localsymtable != nullptr) {
        m.localsymtable->build_deref();
        m.localsymtable->build_deref_impl();
    }
}

void write_global_table(tkqumodule& m, Tcompilerkqufile& f) {
    if (m.globalsymtable != nullptr) m.globalsymtable->write_to_file(f);
}

bool has_exported_macros(const tkqumodule& m) {
    return m.exported_macros != nullptr && m.exported_macros->sym_list->count() > 0;
}

void write_static_table(tkqumodule& m, Tcompilerkqufile& f) {
    if (m.localsymtable != nullptr) m.localsymtable->write_to_file(f);
}

/// Packed times have 2-second steps: a source dated in the unit file's step or later may have
/// been edited after the unit was written, so it counts as changed like one whose time differs
/// from the time stored.
bool source_changed(int32_t stored_time, int32_t source_time, int32_t unit_time) {
    // A stored time of -1 means that none was recorded, so this test is passed over. With a stored
    // time present, a source whose own time reads as -1 counts as changed. For stored 100, source
    // 100 and unit file 100 this line passes, but the next test still reports a change, since the
    // source is not older than the unit file.
    if (stored_time != -1 && stored_time != source_time) return true;
    // Packed times order as unsigned numbers (the year sits in the top bits).
    return source_time != -1 && unit_time != -1 &&
           static_cast<uint32_t>(source_time) >= static_cast<uint32_t>(unit_time);
}

/// Runs `body` with the file's checksum switch set to `on`, restoring it afterwards.
template <class F> void with_crc(Tcompilerkqufile& f, bool on, F body) {
    // Restoring the earlier value, not simply switching on again, makes nested use work.
    // write_unit_file turns the switch off for its whole last part, and write_used_units called
    // there must leave it off.
    bool saved = f.do_crc;
    f.do_crc = on;
    body();
    f.do_crc = saved;
}

} // namespace

// Gives the state names shown in the trace of a second load. The switch covers the states without
// a default; a value outside them falls through to the last return.
const char* module_state_name(tmodulestate state) {
    switch (state) {
    case ms_unknown: return "Unknown";
    case ms_registered: return "Registered";
    case ms_load: return "Load";
    case ms_compile: return "Compile";
    case ms_second_load: return "Second_Load";
    case ms_second_compile: return "Second_Compile";
    case ms_compiled: return "Compiled";
    }
    return "Unknown";
}

// ---------------------------------------------------------------------------------------------
// Life cycle

tkqumodule::tkqumodule(tmodule* loaded_from, const std::string& name,
                       const std::string& explicit_source, bool is_unit)
    : tmodule(loaded_from, name, is_unit), explicit_source(explicit_source) {}

tkqumodule::~tkqumodule() = default;

// Can be called when no file is open, and more than once. Rejected files, source searches, resets
// and finished loads all end here, so a module holds at most one open unit file.
void tkqumodule::close_unit_file() {
    if (unit_file) unit_file->close_file();
    unit_file.reset();
}

void tkqumodule::reset() {
    close_unit_file();
    tmodule::reset();
}

// Keeps a message back instead of printing it. Most searches succeed in a later directory, and the
// reasons for passing over earlier files matter only when nothing usable is found. The list is
// created at the first message.
void tkqumodule::queue_search_comment(const std::string& text) {
    if (!search_comments) search_comments = std::make_unique<TStringList>(true);
    search_comments->insert(text);
}

// Taking the strings out empties the list, so a second call prints nothing. Without a comment hook
// the messages are still taken out and are lost.
void tkqumodule::print_search_comments() {
    if (!search_comments) return;
    while (!search_comments->is_empty()) {
        std::string text = search_comments->take_last_string();
        if (compiler_hooks.comment_hook) compiler_hooks.comment_hook(level_normal, text);
    }
}

// The returned function holds a pointer to this module and must not be called after the module is
// gone. It stores just the text, ignores the other two arguments and returns 0.
tmsgqueueevent tkqumodule::search_comment_handler() {
    return [this](const std::string& text, uint32_t, int32_t) {
        queue_search_comment(text);
        return 0;
    };
}

// ---------------------------------------------------------------------------------------------
// Registering and loading

tkqumodule* register_unit(tmodule* caller, const std::string& name,
                          const std::string& explicit_source) {
    // Upper case makes the lookup independent of how the uses clause spells the name.
    const std::string key = cut_string(upper_string(name), unit_key_length);
    if (loaded_modules) {
        for (TLinkedListItem* item = loaded_modules->first(); item != nullptr; item = item->next) {
            auto* m = static_cast<tmodule*>(item);
            // Module names are not cut; compare them as keys, or a long name would register a
            // new module at every use and mutual uses would load without end.
            if (!m->is_unit || cut_string(m->module_name, unit_key_length) != key) continue;
            // A circle is an error only while each module on the path is still in its interface.
            // If A uses B, B uses C and C uses A, the caller is C and the walk goes from B to A,
            // which is the module found. A module on the way that has reached its implementation
            // ends the walk, so mutual use through an implementation is allowed.
            if (caller != nullptr && caller->in_interface && m->in_interface) {
                // Reloads can leave the loaded-from links in a ring; no chain is longer than the
                // list of modules.
                int32_t steps = loaded_modules->count();
                for (tmodule* p = caller->loaded_from; p != nullptr && p->in_interface && steps > 0;
                     p = p->loaded_from, --steps)
                    if (p == m)
                        emit_message2(msgid::unit_f_circularunitreference, caller->real_module_name,
                                      m->real_module_name);
            }
            tkqumodule* found = as_kqu_module(m);
            // Every unit module is registered here; another class would be a loader fault.
            if (found == nullptr) raise_internal_error(200212281);
            return found;
        }
    }
    // With the name check off a unit file can name another unit; a use of the name it was found
    // under, from inside its own load, would register and load that file again without end.
    if (loaded_modules) {
        // This walk starts at the caller itself, unlike the one above, because the module that
        // asks may be the very one whose file carries another name. Say a file found as X names
        // itself Y: the list then holds Y, the loop above misses X, and only searched_key still
        // shows that X is being loaded.
        int32_t steps = loaded_modules->count();
        for (tmodule* p = caller; p != nullptr && steps > 0; p = p->loaded_from, --steps) {
            const tkqumodule* loading = as_kqu_module(p);
            if (loading != nullptr && !loading->searched_key.empty() &&
                loading->searched_key == key)
                emit_message(msgid::unit_f_errorreadingkqufile);
        }
    }
    emit_message1(msgid::unit_u_registeringnewunit, upper_string(name));
    auto* m = new tkqumodule(caller, name, explicit_source, true);
    m->loaded_from = caller;
    // Keeps the name the unit was asked for. read_module_name may later replace the module's name
    // with the one stored in the file.
    m->searched_key = key;
    // The module joins the list before anything is loaded, so later uses find this object.
    // Registering does not load: the state stays as it is until someone calls load_unit.
    add_loaded_module(m);
    return m;
}

// load_unit clears do_reload before it does its work, so a nested call of this function does not
// start the same reload again. The next item is fetched after the load returns, which means
// modules added behind it in the meantime are visited too.
void reload_flagged_units() {
    if (!loaded_modules) return;
    for (TLinkedListItem* item = loaded_modules->first(); item != nullptr; item = item->next) {
        auto* m = static_cast<tmodule*>(item);
        if (!m->do_reload) continue;
        if (tkqumodule* k = as_kqu_module(m)) k->load_unit();
    }
}

// Compares the checksums noted when the uses were read with the present ones. If a used unit
// changed only in its full checksum, the answer is true for a use in the interface and false for
// one in the implementation.
bool tkqumodule::used_unit_crc_changed() {
    for (TLinkedListItem* item = used_units.first(); item != nullptr; item = item->next) {
        auto* u = static_cast<tused_unit*>(item);
        if (u->module->interface_crc != u->interface_checksum) return true;
        if (u->in_interface && u->module->crc != u->checksum) return true;
    }
    return false;
}

// Loads the unit on behalf of the current module, from its unit file or by compiling its source.
// Calls nest: load_interface calls this for each unit it uses, with this module as the caller.
// Current module and scanner are global, so the function switches them at the start and puts them
// back at the end.
void tkqumodule::load_unit() {
    tmodule* caller = current_module;
    emit_message3(msgid::unit_u_loadfromunit, caller ? caller->module_name : std::string(),
                  caller && caller->in_interface ? "interface" : "implementation", module_name);
    loaded_from = caller;
    // Already loaded, or far enough into its load to have a global table. This return stops
    // endless recursion between units that use each other in their implementations.
    if (globalsymtable != nullptr && !do_reload) return;

    current_module = this;
    set_status_module(this);
    bool reloaded_only = false;
    if (do_reload) {
        emit_message(msgid::unit_u_forcedreloading);
        // Cleared before any work, because resolving or loading can lead back to this module and
        // would otherwise start another reload.
        do_reload = false;
        // If the checksums of the used units still match, the tables in memory remain valid and
        // only their references need resolving again. In the other case the code goes on to a full
        // load; the module has then left ms_registered, so that counts as a second load.
        if (globalsymtable != nullptr && !used_unit_crc_changed()) {
            if (interface_compiled) {
                emit_message1(msgid::unit_u_reresolvingunit, module_name);
                resolve_tables(*this);
                resolve_tables_impl(*this);
            } else {
                emit_message1(msgid::unit_u_skippingreresolving, module_name);
            }
            reloaded_only = true;
        }
    }

    if (!reloaded_only) {
        // The caller's source is closed while this unit loads, with its position kept, and is
        // reopened near the end. The caller has no scanner when it is itself being read from a
        // unit file.
        tscannerfile* caller_scanner = caller ? caller->scanner : nullptr;
        if (caller_scanner != nullptr) caller_scanner->close_input_keep_position();
        current_scanner = nullptr;

        bool second_load = false;
        // Only a module still in ms_registered gets a first load. Any other state means its
        // contents are replaced, so the modules that depend on it are flagged before reset drops
        // the old tables.
        if (state == ms_registered) {
            state = ms_load;
        } else {
            tmodulestate previous = state;
            emit_message1(msgid::unit_u_secondloadforunit, module_name);
            emit_message2(msgid::unit_u_previousstateof, module_name, module_state_name(previous));
            flag_dependents_for_reload(caller);
            reset();
            // The source of this module was being compiled when the new request came. It has to be
            // compiled again, so do_compile is set here and the search for a unit file below is
            // skipped. From ms_compiled, by contrast, the state becomes ms_second_load and the
            // unit file gets another chance.
            if (previous == ms_compile || previous == ms_second_compile) {
                emit_message1(msgid::unit_u_alreadycompilingsetting, module_name);
                state = ms_second_compile;
                do_compile = true;
            } else {
                state = ms_second_load;
            }
            second_load = true;
        }

        if (!do_compile) {
            emit_message1(msgid::unit_u_loadingunit, module_name);
            // Each step can find that the unit file will not do and set do_compile, which skips
            // the remaining steps and leads to the compile branch. The search itself sets it when
            // it finds a source first, or finds nothing.
            search_unit(false, false);
            if (!do_compile) read_interface_entries();
            if (!do_compile) load_interface();
            if (!do_compile) emit_message1(msgid::unit_u_finishedloadingunit, module_name);
            close_unit_file();
        }

        if (do_compile) {
            if (!sources_avail) {
                // The source search marks the reason as a missing unit file; the message must
                // tell why the file found (if any) could not be used.
                const trecompile_reason reason = recompile_reason;
                search_unit(true, false);
                // search_unit has its own pass with the shortened name, but that pass leaves out
                // the explicit source and the directories of the module that loaded this one. This
                // call covers them.
                if (!sources_avail && real_module_name.size() > short_name_length)
                    search_unit(true, true);
                if (!sources_avail) {
                    print_search_comments();
                    if (unusable_file_message != 0)
                        emit_message1(unusable_file_message, real_module_name);
                    emit_message1(reason == rr_nokqu ? msgid::unit_f_cantfindunit
                                                     : msgid::unit_f_cantcompileunitnosources,
                                  real_module_name);
                }
            }
            // A source was found, so the queued reasons for rejecting unit files are no longer of
            // interest. The reset that follows removes whatever was read from the unit file before
            // it was given up.
            search_comments.reset();
            flag_dependents_for_reload(caller);
            reset();
            // ms_second_compile is kept, so that a repeated compile stays recognisable. Any load
            // state turns into ms_compile.
            if (state != ms_compile && state != ms_second_compile) state = ms_compile;
            compile_source_file(source_name);
        } else {
            state = ms_compiled;
        }

        // Loading used units switches the current module back and forth. These checks catch a
        // nested load that did not restore it, and an interface phase that was not closed.
        if (current_module != this) raise_internal_error(200212282);
        if (in_interface) raise_internal_error(200212283);
        if (second_load) {
            reload_flagged_units();
        } else {
            if (!used_units_in_load_order)
                used_units_in_load_order = std::make_unique<TLinkedList>();
            // Appended when the load has ended, so units that were first loaded for this one stand
            // before it in the list. A second load adds no further entry, as the unit is already
            // in the list.
            used_units_in_load_order->append(new tused_unit(this, true, false, nullptr));
        }

        current_scanner = caller_scanner;
        if (current_scanner != nullptr) {
            current_scanner->reopen_input();
            current_scanner->set_token_position();
        } else {
            // Without a scanner there is no source position to return to, so the position left by
            // the loaded unit is cleared.
            current_filepos = tfileposinfo{};
        }
    }

    current_module = caller;
    set_status_module(caller);
}

// ---------------------------------------------------------------------------------------------
// Searching

bool tkqumodule::try_unit_file(const std::string& directory, const std::string& file_name) {
    // False means either that there is no such file or that open_unit_file rejected it. The search
    // treats both alike and goes on, so a bad unit file in one directory does not hide a good one
    // in the next.
    const std::string name = file_name + target_info.unit_ext;
    emit_message1(msgid::unit_t_unitsearch, directory + name);
    std::string full;
    if (!find_file_in_directory(directory, name, true, full)) return false;
    set_file_names(full, false);
    return open_unit_file();
}

bool tkqumodule::search_source(const std::string& directory, const std::string& file_name) {
    close_unit_file();
    // Set before it is known whether a source exists. If a later directory holds an acceptable
    // unit file, open_unit_file clears it again; if nothing turns up, load_unit enters its compile
    // branch and reports the missing unit there.
    do_compile = true;
    recompile_reason = rr_nokqu;
    std::vector<std::string> exts = {".pp", ".pas"};
    if (current_settings.mode_switches.contains(m_mac)) exts.emplace_back(".p");
    for (const std::string& ext : exts) {
        emit_message1(msgid::unit_t_unitsearch, directory + file_name + ext);
        std::string full;
        if (find_file_in_directory(directory, file_name + ext, true, full)) {
            sources_avail = true;
            source_name = full;
            set_file_names(full, true);
            return true;
        }
    }
    sources_avail = false;
    return false;
}

// Directory order weighs more than file kind. Within one directory the unit file is tried before
// the source, but a source in the first directory wins over a unit file in the second.
bool tkqumodule::search_directories(const TSearchPathList& list, bool only_source,
                                    const std::string& file_name) {
    for (const std::string& dir : list) {
        if (!only_source && try_unit_file(dir, file_name)) return true;
        if (search_source(dir, file_name)) return true;
    }
    return false;
}

// Takes the given path with its extension replaced, so foo.x is tried as foo.pp and then foo.pas.
// On failure the compile state stays untouched, unlike in search_source.
bool tkqumodule::search_explicit_source() {
    std::vector<std::string> exts = {".pp", ".pas"};
    if (current_settings.mode_switches.contains(m_mac) ||
        target_info.flags.contains(tf_p_ext_support))
        exts.emplace_back(".p");
    for (const std::string& ext : exts) {
        const std::string name = change_file_ext(explicit_source, ext);
        emit_message1(msgid::unit_t_unitsearch, name);
        if (file_exists_traced(name, true)) {
            sources_avail = true;
            do_compile = true;
            recompile_reason = rr_nokqu;
            source_name = name;
            set_file_names(name, true);
            return true;
        }
    }
    return false;
}

// The result tells whether anything was found; do_compile tells what: false for an accepted unit
// file, true for a source. The current and output directories are tried for a unit file before an
// explicit source is considered, so an existing unit file there is still used.
bool tkqumodule::search_unit(bool only_source, bool short_name) {
    std::string name = real_module_name;
    if (short_name) name = name.substr(0, short_name_length);
    name = normalize_file_name(name);
    bool found = false;
    // Left alone by a source-only search. load_unit makes such a search after a unit file was
    // refused and still needs the message to explain the refusal.
    if (!only_source) unusable_file_message = 0;
    if (!only_source) {
        found = try_unit_file(cur_dir(), name);
        if (!found && !output_path.empty()) found = try_unit_file(output_path, name);
    }
    if (!found && !explicit_source.empty()) found = search_explicit_source();
    if (!found) found = search_source(cur_dir(), name);
    if (!found && loaded_from != nullptr) {
        if (!only_source) found = try_unit_file(loaded_from->path, name);
        if (!found) found = search_source(loaded_from->path, name);
        if (!found)
            found = search_directories(*loaded_from->local_unit_search_path, only_source, name);
    }
    if (!found && unit_search_path)
        found = search_directories(*unit_search_path, only_source, name);
    // Reached with long names only. A call with short_name set has already cut the name to eight
    // characters and does not repeat the search here.
    if (!found && name.size() > short_name_length) {
        name = name.substr(0, short_name_length);
        if (!only_source) found = try_unit_file(cur_dir(), name);
        if (!found) found = search_source(cur_dir(), name);
        if (!found) found = search_directories(*local_unit_search_path, only_source, name);
        if (!found && unit_search_path)
            found = search_directories(*unit_search_path, only_source, name);
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Checking and reading the file

bool tkqumodule::open_unit_file() {
    emit_message1(msgid::unit_t_kquloading, unit_file_name, search_comment_handler());
    // A time of -1 means the file cannot be found or read, which ends the attempt with no file
    // open. The time is kept for the later comparison with the sources.
    int32_t time = get_file_time(unit_file_name);
    if (time == -1) return false;
    unit_file_time = time;
    emit_message1(msgid::unit_u_kquname, unit_file_name);
    // Used for each failed check once the file time is known. It closes the file, so the next
    // candidate starts without one.
    auto reject = [this]() {
        close_unit_file();
        return false;
    };
    // A FIFO or device is never opened: reading it could wait for ever.
    if (!host::is_regular_file(host_file_name(unit_file_name))) {
        emit_message1(msgid::unit_u_kqunotregular, unit_file_name, search_comment_handler());
        return reject();
    }
    unit_file = std::make_unique<Tcompilerkqufile>(unit_file_name);
    if (!unit_file->open_file()) {
        emit_message(msgid::unit_u_kqufiletooshort);
        return reject();
    }
    // The checks build on each other. The identification comes first, the version next because the
    // other header fields have a known meaning only for the right version, then the processor and
    // target, and last the test of the whole contents.
    if (!unit_file->check_id()) {
        emit_message(msgid::unit_u_kquinvalidheaderno);
        return reject();
    }
    if (unit_file->version() != kqu_version) {
        emit_message1(msgid::unit_u_kquinvalidversion, longint_to_string(unit_file->version()),
                      search_comment_handler());
        return reject();
    }
    if (unit_file->header.cpu != target_info.cpu) {
        emit_message(msgid::unit_u_kquiscompiledforanother, search_comment_handler());
        return reject();
    }
    if (unit_file->header.target != target_info.system) {
        emit_message(msgid::unit_u_kquiscompiledforan, search_comment_handler());
        return reject();
    }
    if (!unit_file->payload_intact()) {
        emit_message(msgid::unit_u_kqudamaged, search_comment_handler());
        unusable_file_message = msgid::unit_f_kqudamaged;
        return reject();
    }
    // Emulated and FPA code lay doubles out differently: the two never meet in one program.
    const bool emulated = has_flag(static_cast<int32_t>(unit_file->header.flags),
                                   modflag_fpu_emulation);
    if (emulated != initial_settings.module_switches.contains(cs_fp_emulation)) {
        emit_message(msgid::unit_u_usingaunitwhichwas, search_comment_handler());
        unusable_file_message = msgid::unit_f_kquotherfpumode;
        return reject();
    }
    // Taken over only after all checks have passed, so a rejected file leaves the module's flags
    // and checksums as they were. They are copied because the header goes away with unit_file.
    const tkquheader& h = unit_file->header;
    flags = static_cast<int32_t>(h.flags);
    crc = h.checksum;
    interface_crc = h.interface_checksum;
    emit_message1(msgid::unit_u_kqutime, format_file_time(time));
    emit_message1(msgid::unit_u_kquflags, longint_to_string(flags));
    emit_message1(msgid::unit_u_kqucrc, to_hex_digits(crc, 8));
    emit_message1(msgid::unit_u_kqucrc, to_hex_digits(interface_crc, 8) + " (intfc)");
    emit_comment(level_used, "Number of definitions: " + qword_to_string(h.def_count));
    emit_comment(level_used, "Number of symbols: " + qword_to_string(h.sym_count));
    // Undoes the mark that search_source may have left while looking through an earlier directory.
    do_compile = false;
    return true;
}

void tkqumodule::read_module_name() {
    std::string name = unit_file->get_string();
    // The read is checked before the name is compared, so a cut-off entry is reported as a read
    // error and not as a unit with the wrong name.
    unit_file->check_read_error();
    if (current_settings.global_switches.contains(cs_check_unit_name) &&
        upper_string(name) != module_name)
        emit_message2(msgid::unit_f_unitsearchedbutfound, real_module_name, name);
    set_module_name(name);
}

void tkqumodule::read_source_files() {
    Tcompilerkqufile& f = *unit_file;
    const bool release = has_flag(flags, modflag_release);
    // A release unit does not depend on its sources: the names and times are still read to get
    // through the entry, but no file is looked up. Otherwise the assumption is that all sources
    // exist until one is missing.
    sources_avail = !release;
    bool first = true;
    std::string main_dir;
    while (!f.end_of_entry() && !f.error) {
        std::string name = f.get_string();
        int32_t stored_time = f.get_longint();
        if (release) continue;
        std::string text;
        if (has_flag(flags, modflag_library)) {
            sources_avail = false;
            text = " library";
        } else if (name.rfind("Macro ", 0) == 0) {
            // Macro texts have no file to check.
        } else {
            std::string found;
            bool ok = false;
            // The first entry is the main source and is looked for beside the unit file, then
            // under its stored name. Include files are also tried in the directory where the main
            // source was found. After that come the search lists: the unit path for the main
            // source, the include path for the others.
            std::vector<std::string> candidates = {path + name};
            if (!first) candidates.push_back(main_dir + name);
            candidates.push_back(name);
            for (const std::string& candidate : candidates)
                if (file_exists_traced(candidate, true)) {
                    ok = true;
                    found = candidate;
                    break;
                }
            if (!ok) {
                const TSearchPathList* list =
                    first ? unit_search_path.get() : include_search_path.get();
                if (list != nullptr) ok = list->find_file(name, true, found);
            }
            if (!ok) {
                // One missing file is enough to clear this for the whole unit. That alone does not
                // force a compile: the unit file stays usable as long as no source that was found
                // has changed.
                sources_avail = false;
                text = " not found";
            } else {
                int32_t time = get_file_time(found);
                text = " time " + format_file_time(time);
                if (source_changed(stored_time, time, unit_file_time)) {
                    // The loop goes on after the first change, since the remaining files still
                    // decide whether all sources are available.
                    do_compile = true;
                    recompile_reason = rr_sourcenewer;
                    emit_message2(msgid::unit_u_fileisnewerthankqu, found, unit_file_name);
                    text += " *";
                }
                source_files->add_file(new tdosinputfile(found));
                if (first) {
                    source_name = found;
                    main_dir = extract_file_path(found);
                }
            }
        }
        emit_message1(msgid::unit_u_kqusource, name + text);
        first = false;
    }
    f.check_read_error();
    // A full build compiles the unit only if all its sources were found. A release or library
    // unit, or one with a missing source, is still taken from its file.
    if (build_all && sources_avail) {
        do_compile = true;
        recompile_reason = rr_build;
    }
}

void tkqumodule::read_used_units() {
    Tcompilerkqufile& f = *unit_file;
    while (!f.end_of_entry() && !f.error) {
        std::string name = f.get_string();
        uint32_t checksum = static_cast<uint32_t>(f.get_longint());
        uint32_t interface_checksum = static_cast<uint32_t>(f.get_longint());
        f.check_read_error();
        // Registers the used unit without loading it. load_interface does the loading later and
        // compares the two checksums noted here with those the unit has by then.
        tkqumodule* m = register_unit(this, name, "");
        // No source unit can use itself: such a file is corrupt, and loading the unit again
        // from inside its own load would never end.
        if (m == this) emit_message(msgid::unit_f_errorreadingkqufile);
        tused_unit* u = add_used_unit(m, false, nullptr);
        u->checksum = checksum;
        u->interface_checksum = interface_checksum;
    }
    f.check_read_error();
    // The first list of used units in a file belongs to the interface. The phase ends here, and
    // load_interface turns it on again while it loads those units.
    in_interface = false;
}

void tkqumodule::read_link_container(tlinkcontainer& container) {
    Tcompilerkqufile& f = *unit_file;
    while (!f.end_of_entry() && !f.error) {
        std::string name = f.get_string();
        int32_t link_flags = f.get_longint();
        // Name and flags are added only when both were read, so a cut-off entry adds no half-read
        // pair.
        if (!f.error) container.add(name, link_flags);
    }
    f.check_read_error();
}

void tkqumodule::read_import_libraries() {
    Tcompilerkqufile& f = *unit_file;
    while (!f.end_of_entry() && !f.error) {
        std::string library = f.get_string();
        int32_t count = f.get_longint();
        // Each symbol takes at least six bytes, so a larger count is corrupt.
        if (count < 0 || count > f.entry_data_left() / 6) f.error = true;
        for (int32_t i = 0; i < count && !f.error; ++i) {
            std::string symbol = f.get_string();
            int32_t ordinal = f.get_longint();
            bool is_var = f.get_byte() != 0;
            if (!f.error) add_external_import(library, symbol, ordinal, is_var);
        }
    }
    f.check_read_error();
}

void tkqumodule::read_deref_data() {
    Tcompilerkqufile& f = *unit_file;
    uint8_t piece[deref_copy_piece];
    deref_data->seek(deref_data->size());
    while (!f.end_of_entry() && !f.error) {
        // Reading no further than the end of the entry keeps the last piece right: 2500 bytes are
        // copied as 1024, 1024 and 452.
        int32_t n = std::min(deref_copy_piece, f.entry_left());
        f.get_data(piece, n);
        deref_data->write(piece, n);
    }
    f.check_read_error();
}

void tkqumodule::read_deref_map() {
    Tcompilerkqufile& f = *unit_file;
    int32_t count = f.get_longint();
    // Every name takes at least its length byte.
    if (count < 0 || count > f.entry_data_left()) f.error = true;
    f.check_read_error();
    // The count has been checked against the entry size by now, so a corrupt value does not turn
    // into a huge allocation. The file holds just module names; the rest of each entry starts out
    // empty.
    deref_map.assign(static_cast<size_t>(count), tderef_map_entry{});
    deref_map_size = count;
    deref_map_count = count;
    for (tderef_map_entry& e : deref_map)
        e.module_name = f.get_string();
    f.check_read_error();
}

// Dispatches entries by number until the end mark, which leaves the file at the global symbol
// table for load_interface_tables. The loop also ends when the source list has shown that the unit
// must be compiled, as the remaining entries would be thrown away.
void tkqumodule::read_interface_entries() {
    Tcompilerkqufile& f = *unit_file;
    while (!do_compile) {
        uint8_t nr = f.read_entry();
        f.check_read_error();
        switch (nr) {
        case entry_end_interface: return;
        case entry_module_name: read_module_name(); break;
        case entry_source_files: read_source_files(); break;
        case entry_used_units: read_used_units(); break;
        case entry_link_unit_objects: read_link_container(link_unit_objects); break;
        case entry_link_unit_static_libs: read_link_container(link_unit_static_libs); break;
        case entry_link_unit_shared_libs: read_link_container(link_unit_shared_libs); break;
        case entry_link_other_objects: read_link_container(link_other_objects); break;
        case entry_link_other_static_libs: read_link_container(link_other_static_libs); break;
        case entry_link_other_shared_libs: read_link_container(link_other_shared_libs); break;
        case entry_import_libs: read_import_libraries(); break;
        case entry_deref_data: read_deref_data(); break;
        case entry_deref_map: read_deref_map(); break;
        default: emit_message1(msgid::unit_f_invalidkqufileentry, longint_to_string(nr));
        }
    }
}

// Continues behind the global and macro tables. On return the file stands at the static table, if
// it has one. The units read here are added to used_units, where the second loop of load_interface
// picks them up.
void tkqumodule::read_implementation_entries() {
    Tcompilerkqufile& f = *unit_file;
    for (;;) {
        uint8_t nr = f.read_entry();
        f.check_read_error();
        switch (nr) {
        case entry_end_implementation: return;
        case entry_used_units: read_used_units(); break;
        case entry_skipped_81: break;
        default: emit_message1(msgid::unit_f_invalidkqufileentry, longint_to_string(nr));
        }
    }
}

void tkqumodule::load_interface_tables() {
    Tcompilerkqufile& f = *unit_file;
    // The counts size lists up front; each entry needs at least its six header bytes.
    const int64_t max_items = f.file_size / kqu_entry_header_size;
    if (f.header.def_count > max_items || f.header.sym_count > max_items)
        emit_message(msgid::unit_f_errorreadingkqufile);
    def_list.set_count(static_cast<int32_t>(f.header.def_count));
    sym_list.set_count(static_cast<int32_t>(f.header.sym_count));
    load_global_table(*this, f);
    // The order is fixed: global table, macro flag, then the macro table if the flag is not zero.
    // write_macro_flag writes the flag even when there are no macros, so its absence means a
    // broken file.
    if (f.read_entry() != entry_macro_table_flag) emit_message(msgid::unit_f_errorreadingkqufile);
    uint8_t has_macros = f.get_byte();
    f.check_read_error();
    if (has_macros != 0) load_macro_table(*this, f);
}

void tkqumodule::load_interface() {
    if (current_module != this) raise_internal_error(200212284);
    // On while the interface units load, because register_unit looks for circles only between
    // modules in this phase.
    in_interface = true;
    // Loading a used unit may register further units (appended behind), never remove ours.
    for (TLinkedListItem* item = used_units.first(); item != nullptr; item = item->next) {
        auto* u = static_cast<tused_unit*>(item);
        if (!u->in_interface) continue;
        auto* m = as_kqu_module(u->module);
        m->load_unit();
        // Loading the used unit can lead back to this module and complete it by another route. Its
        // tables are then in place, and going on would load them a second time.
        if (state == ms_compiled) return;
        m->add_dependent_unit(this);
        // The interface checksum must match in any case. The full checksum counts only for units
        // that are not release units, so a release unit stays usable when a used unit has the same
        // interface but another full checksum.
        if (m->interface_crc != u->interface_checksum ||
            (!has_flag(flags, modflag_release) && m->crc != u->checksum)) {
            emit_message2(msgid::unit_u_recompilingchecksum, real_module_name, m->real_module_name,
                          search_comment_handler());
            recompile_reason = rr_crcchanged;
            do_compile = true;
            return;
        }
    }
    if (current_module != this) raise_internal_error(200208187);
    load_interface_tables();
    // Must be set before the implementation units load. If one of them uses this unit, it finds
    // the global table present, and a reload request meanwhile can resolve the references again.
    interface_compiled = true;
    in_interface = false;
    read_implementation_entries();
    for (TLinkedListItem* item = used_units.first(); item != nullptr; item = item->next) {
        auto* u = static_cast<tused_unit*>(item);
        if (u->in_interface) continue;
        auto* m = as_kqu_module(u->module);
        m->load_unit();
        if (state == ms_compiled) return;
        m->add_dependent_unit(this);
        // For a use in the implementation the interface checksum alone decides. This lets two
        // units use each other there without each change in one forcing a compile of the other.
        if (m->interface_crc != u->interface_checksum) {
            emit_message2(msgid::unit_u_recompilingchecksum, real_module_name,
                          m->real_module_name + " {impl}", search_comment_handler());
            recompile_reason = rr_crcchanged;
            do_compile = true;
            return;
        }
    }
    if (has_flag(flags, modflag_static_symtable)) load_static_table(*this, *unit_file);
    // Comes last because implementation references can point into units loaded just above and into
    // the static table.
    resolve_tables_impl(*this);
}

// ---------------------------------------------------------------------------------------------
// Writing

void tkqumodule::write_used_units(Tcompilerkqufile& f, bool interface_units) {
    // The same list is written in two entries, interface uses first and implementation uses later.
    // The entry is written even when no unit matches.
    for (TLinkedListItem* item = used_units.first(); item != nullptr; item = item->next) {
        auto* u = static_cast<tused_unit*>(item);
        if (u->in_interface != interface_units) continue;
        f.put_string(u->module->real_module_name);
        // The names count for this unit's checksums, but the checksums of the used units do not.
        // Otherwise a new checksum in one unit would by itself change that of each unit using it.
        with_crc(f, false, [&] {
            f.put_longint(static_cast<int32_t>(u->module->crc));
            f.put_longint(static_cast<int32_t>(u->module->interface_crc));
        });
    }
    f.write_entry(entry_used_units);
}

void tkqumodule::write_source_files(Tcompilerkqufile& f) {
    // The manager lists the newest file first; the file holds them oldest first.
    std::vector<tinputfile*> files;
    for (tinputfile* file = source_files->files; file != nullptr; file = file->manager_next)
        files.push_back(file);
    // File times are kept out of the checksums, so saving a source without a real change does not
    // affect the units that use this one. Writing in reverse puts the main source first, where
    // read_source_files expects it.
    with_crc(f, false, [&] {
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            f.put_string((*it)->name);
            f.put_longint((*it)->file_time());
        }
    });
    f.write_entry(entry_source_files);
}

void tkqumodule::write_link_container(Tcompilerkqufile& f, tlinkcontainer& container,
                                      bool keep_dirs, uint8_t nr) {
    tlinkcontainer kept;
    // The container can be read only by taking entries out, so each one is also saved in kept and
    // put back at the end. The saved copy has the full name even when the file gets the bare file
    // name.
    while (!container.is_empty()) {
        int32_t link_flags;
        std::string name = container.take_first(link_flags);
        f.put_string(keep_dirs ? name : extract_file_name(name));
        f.put_longint(link_flags);
        kept.add(name, link_flags);
    }
    container.append_list(kept);
    f.write_entry(nr);
}

void tkqumodule::write_import_libraries(Tcompilerkqufile& f) {
    for (int32_t i = 0; i < import_libraries.count(); ++i) {
        auto* lib = static_cast<TImportLibrary*>(import_libraries.get(i));
        f.put_string(lib->name());
        // The reader needs this count to know where the symbols of one library end. The number of
        // libraries is not stored, as they run to the end of the entry.
        f.put_longint(lib->import_symbol_list.count());
        for (int32_t j = 0; j < lib->import_symbol_list.count(); ++j) {
            auto* sym = static_cast<TImportSymbol*>(lib->import_symbol_list.get(j));
            f.put_string(sym->name());
            f.put_longint(sym->ordinal);
            f.put_byte(sym->is_var ? 1 : 0);
        }
    }
    f.write_entry(entry_import_libs);
}

void tkqumodule::write_deref_map(Tcompilerkqufile& f) {
    with_crc(f, false, [&] {
        f.put_longint(deref_map_count);
        for (int32_t i = 0; i < deref_map_count; ++i) {
            tmodule* m = deref_map[static_cast<size_t>(i)].module;
            // An entry without a module has no name to write, and leaving it out would shift the
            // positions of the entries behind it.
            if (m == nullptr) raise_internal_error(2005011512);
            f.put_string(m->module_name);
        }
    });
    f.write_entry(entry_deref_map);
}

void tkqumodule::write_deref_data(Tcompilerkqufile& f) {
    const int32_t size = deref_data->size();
    if (size < deref_data_interface_length) raise_internal_error(200310223);
    uint8_t piece[deref_copy_piece];
    deref_data->seek(0);
    // Only the interface part of the deref data counts for the checksums.
    auto copy = [&](int32_t count) {
        while (count > 0) {
            int32_t n = deref_data->read(piece, std::min(count, deref_copy_piece));
            if (n <= 0) break;
            f.put_data(piece, n);
            count -= n;
        }
    };
    // With 300 interface bytes out of 1000, the first 300 are written under the caller's checksum
    // setting and the other 700 with it off. A short read ends the copy early, and the position
    // check below reports it.
    copy(deref_data_interface_length);
    with_crc(f, false, [&] { copy(size - deref_data_interface_length); });
    if (deref_data->position() != size) raise_internal_error(200310224);
    f.write_entry(entry_deref_data);
}

void tkqumodule::write_macro_flag(Tcompilerkqufile& f) {
    bool with_macros = has_exported_macros(*this);
    f.put_byte(with_macros ? 1 : 0);
    f.write_entry(entry_macro_table_flag);
    if (with_macros) exported_macros->write_to_file(f);
}

void tkqumodule::fill_header(Tcompilerkqufile& f) {
    f.header.compiler = kqu_compiler_id;
    f.header.cpu = target_info.cpu;
    f.header.target = target_info.system;
    f.header.flags = static_cast<uint32_t>(flags);
    f.header.checksum = f.crc;
    f.header.interface_checksum = f.interface_crc;
    // The counts come from the current module, not from this object, so the module being written
    // must be the current one.
    f.header.def_count = static_cast<uint32_t>(current_module->def_list.count());
    f.header.sym_count = static_cast<uint32_t>(current_module->sym_list.count());
}

void tkqumodule::write_unit_file() {
    emit_message1(msgid::unit_u_writing, real_module_name);
    // The flags are completed first because fill_header copies them. A reader depends on them to
    // know whether a static table follows and whether sources are to be checked.
    if (release_unit) flags |= static_cast<int32_t>(modflag_release);
    if (localsymtable != nullptr) flags |= static_cast<int32_t>(modflag_static_symtable);
    if (current_settings.module_switches.contains(cs_fp_emulation))
        flags |= static_cast<int32_t>(modflag_fpu_emulation);

    // Written under a name of this run and renamed when complete (after the object): another
    // run never reads a part of it, nor a unit file whose object is missing.
    const std::string written_name = run_file_name(unit_file_name);
    auto f = std::make_unique<Tcompilerkqufile>(written_name);
    if (!f->create_file()) emit_message(msgid::unit_f_cantwritekqufile);

    f->put_string(real_module_name);
    f->write_entry(entry_module_name);
    write_source_files(*f);
    write_used_units(*f, true);

    // Link inputs and imports matter to the linker, not to the compiler of a using unit, so
    // changes in them leave the checksums alone.
    with_crc(*f, false, [&] {
        write_link_container(*f, link_unit_objects, false, entry_link_unit_objects);
        write_link_container(*f, link_unit_static_libs, false, entry_link_unit_static_libs);
        write_link_container(*f, link_unit_shared_libs, false, entry_link_unit_shared_libs);
        write_link_container(*f, link_other_objects, true, entry_link_other_objects);
        write_link_container(*f, link_other_static_libs, false, entry_link_other_static_libs);
        write_link_container(*f, link_other_shared_libs, false, entry_link_other_shared_libs);
        write_import_libraries(*f);
    });

    // Here the interface references are built on the spot and their length noted. Otherwise
    // compute_unit_crc has done both, and this function just appends the remaining references
    // behind them.
    if (current_settings.module_switches.contains(cs_compilesystem)) {
        build_interface_derefs(*this);
        deref_data_interface_length = deref_data->size();
    }
    build_remaining_derefs(*this);

    write_deref_map(*f);
    write_deref_data(*f);
    f->write_entry(entry_end_interface);
    write_global_table(*this, *f);
    write_macro_flag(*f);

    // The checksums are final from here on: what follows belongs to the implementation and does
    // not affect units that use this one.
    f->do_crc = false;
    write_used_units(*f, false);
    f->write_entry(entry_end_implementation);
    if (localsymtable != nullptr) write_static_table(*this, *f);

    // The header can be filled only now, as it holds the checksums gathered while the entries were
    // written.
    fill_header(*f);
    f->write_header();
    crc = f->crc;
    interface_crc = f->interface_crc;
    f->close_file();
    // A file the host took only in part must not pass for a usable unit.
    if (f->write_failed ||
        !host::rename_file(host_file_name(written_name), host_file_name(unit_file_name))) {
        host::delete_file(host_file_name(written_name));
        emit_message(msgid::unit_f_cantwritekqufile);
    }
}

// Passes the interface through the same writing steps to get the checksums before the
// implementation is compiled. The entries that count must match those of write_unit_file in
// content and order. A counted entry added to one function belongs in the other too, or units that
// took their checksums from this pass would see a mismatch later.
void tkqumodule::compute_unit_crc() {
    auto f = std::make_unique<Tcompilerkqufile>(unit_file_name);
    f->crc_only = true;
    if (!f->create_file()) emit_message(msgid::unit_f_cantwritekqufile);
    f->put_string(real_module_name);
    f->write_entry(entry_module_name);
    write_used_units(*f, true);
    // Starting from empty data makes the size after the build the exact length of the interface
    // part. References added later stand behind it, and write_deref_data relies on that split.
    deref_data->clear();
    build_interface_derefs(*this);
    deref_data_interface_length = deref_data->size();
    write_deref_map(*f);
    write_deref_data(*f);
    f->write_entry(entry_end_interface);
    write_global_table(*this, *f);
    write_macro_flag(*f);
    crc = f->crc;
    interface_crc = f->interface_crc;
    f->write_entry(entry_end_implementation);
    fill_header(*f);
    f->close_file();
}

} // namespace kqc
