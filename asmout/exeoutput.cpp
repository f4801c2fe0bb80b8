// The in-process link: loading, symbol resolution with static libraries and commons, virtual
// tables, the section and position passes, section removal, stab merging, the final fix-ups,
// the memory map and writing.
#include "asmout/exeoutput.h"

#include <algorithm>
#include <limits>

#include "asmout/linkmap.h"
#include "asmout/objfile.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/runerror.h"
#include "infra/verbose.h"

namespace kqc {

// Links loaded object data in memory: names from the objects meet in one symbol table, sections
// are grouped into executable sections, and these are placed, patched and written. `begin_load`
// comes first, because commons, fillers and merged stabs all go into the internal object data it
// sets up. The steps share `TObjSection::used`: grouping sets it on sections taken,
// `remove_unreferenced_sections` resets it to mean "reachable", and stab merging and the fix-ups
// then rely on that second meaning. Symbols must be resolved before references are followed, and
// externals must have taken their definitions before stabs are merged.
TExeOutput* current_exe_output = nullptr;

namespace {

// Positions are worked out in 64 bits but stored in 32, so they are capped here at 2147483647.
// `calc_exe_section_pos` takes a position equal to this cap as the sign that the image has
// outgrown its range.
constexpr int64_t max_position = std::numeric_limits<int32_t>::max();

// The default for `exesection_class`. `exe_section_start` makes sections only through that
// pointer, so an output that needs a richer section type can put its own creator there.
TExeSection* create_plain_exe_section(TFPHashObjectList* list, std::string_view name) {
    return new TExeSection(list, name);
}

/// `text` as a number: decimal, or hexadecimal after "$"; 0 when it is neither.
int64_t pascal_number(const std::string& text) {
    // "$400000" gives 4194304. Eight digits are the most a 32-bit value can need, so longer text
    // counts as no number.
    if (!text.empty() && text[0] == '$') {
        const std::string digits = text.substr(1);
        if (digits.empty() || digits.size() > 8 || !is_hex_string(digits)) return 0;
        return parse_hex_digits(digits);
    }
    int32_t v = 0;
    // A rejected text gives the same 0 as a real "0", so callers cannot tell them apart; the zeros
    // and align steps both treat 0 as nothing to do.
    return try_string_to_longint(text, v) ? v : 0;
}

/// The two parts of a virtual-table marker name: what follows the first "_", split at the
/// first "$$"; false without "$$".
bool split_vtable_name(const std::string& name, std::string& first, std::string& second) {
    // "VTENTRY_A_B$$3" gives "A_B" and "3": only the first underscore ends the marker word, so
    // table names may contain more of them. A name without an underscore is split as a whole.
    const size_t start = name.find('_');
    const std::string rest = start == std::string::npos ? name : name.substr(start + 1);
    const size_t split = rest.find("$$");
    if (split == std::string::npos) return false;
    first = rest.substr(0, split);
    second = rest.substr(split + 2);
    return true;
}

/// A slot index: decimal digits only, small enough for a 4-byte slot's offset.
bool slot_index(const std::string& text, int32_t& index) {
    // Nine digits at most keep the value below 1000000000, so `std::stoi` cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    index = std::stoi(text);
    // The limit is 536870911, the largest index whose byte offset (index * 4) still fits 32 bits.
    // `index` has been written even when the answer is false.
    return index <= (std::numeric_limits<int32_t>::max() / 4);
}

/// A NUL-terminated text of `sec`'s data from `offset`, at most `limit` bytes, the NUL
/// included when it comes within them; empty outside the data.
std::string section_text(TObjSection& sec, int32_t offset, int32_t limit, bool with_nul) {
    std::string text;
    if (!sec.data || offset < 0 || offset >= sec.data->size()) return text;
    sec.data->seek(offset);
    // The read is cut at the end of the data, so a text without a NUL there is returned as far as
    // it goes. With `with_nul` set, a last character other than NUL tells the caller that the text
    // goes on or was cut off.
    const int32_t n = std::min(limit, sec.data->size() - offset);
    text.resize(static_cast<size_t>(n));
    sec.data->read(text.data(), n);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(with_nul ? nul + 1 : nul);
    return text;
}

// Negative values become 0 and 3000000000 becomes 2147483647, so the narrowing cast cannot wrap.
int32_t saturated(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, max_position));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TExeSection, TStaticLibrary

TExeSection::TExeSection(TFPHashObjectList* list, std::string_view name) : TFPHashObject(list, name) {}

// The first section with options decides the executable section's alignment and options; later
// ones are only compared on whether they carry file data. Sections of size 0 are exempt from that
// comparison. Setting `used` keeps a later pattern in `add_objsections` from taking the same
// section again.
void TExeSection::add_objsection(TObjSection* sec) {
    object_sections.push_back(sec);
    if (options.empty()) {
        alignment = sec->alignment;
        options = sec->options;
    } else if (sec->size > 0 && options.contains(oso_Data) != sec->options.contains(oso_Data)) {
        emit_comment(level_error, "Incompatible section options");
    }
    sec->exe_section = this;
    sec->used = true;
}

// The library owns its archive reader. `input_class` is kept as a maker, not an object, because
// `resolve_symbols` needs a fresh input for each member it reads.
TStaticLibrary::TStaticLibrary(TFPHashObjectList* list, std::string_view name,
                               std::unique_ptr<tarobjectreader> reader, TObjInputClass input_class)
    : TFPHashObject(list, name), archive_reader(std::move(reader)), objinput_class(input_class) {}

// ---------------------------------------------------------------------------------------------
// TExeVTable

TExeVTable::TExeVTable(TExeSymbol* symbol) : exe_symbol(symbol) {
    // A table needs a real symbol behind it, since its size and slot relocations are read from
    // there. This is why `resolve_vtables` runs only after commons have been defined.
    if (symbol->state == symstate_undefined) raise_internal_error(200604012);
}

// `size` is in bytes and a slot takes four, so 40 gives 10 entries and a negative size gives none.
// The size may be set once: two inheritance markers for the same child table end in the internal
// error.
void TExeVTable::set_vtable_size(int32_t size) {
    if (size_set_) raise_internal_error(200603313);
    size_set_ = true;
    entry_count = std::max(size, 0) / 4;
}

// An index past the known size enlarges the table instead of failing: with 10 entries, index 12
// makes 13. `try_emplace` leaves an existing slot's saved relocation and used mark alone.
void TExeVTable::ensure_entries(int32_t index) {
    if (index >= entry_count) entry_count = index + 1;
    entries.try_emplace(index);
}

// The link is not owning. It lets `mark_vtable_entry` carry a use of the parent's slot down to the
// same slot of each descendant, where an override may stand.
void TExeVTable::add_child(TExeVTable* child) {
    children.push_back(child);
}

// Finds the relocation that fills slot `index` by its place in the section: a table at offset 16
// has slot 3 at 16 + 3 * 4 = 28. The relocation is silenced until `use_entry` restores it, so the
// saved type must be taken before the overwrite. A slot without a relocation is an internal error.
void TExeVTable::add_entry(int32_t index) {
    ensure_entries(index);
    TObjSymbol* table = exe_symbol->object_symbol;
    TObjSection* sec = table ? table->section : nullptr;
    const int64_t place = (table ? int64_t{table->offset} : 0) + int64_t{index} * 4;
    if (sec) {
        for (const auto& r : sec->relocations) {
            if (r && r->data_offset == place) {
                TVTableEntry& e = entries[index];
                e.entry_relocation = r.get();
                e.saved_reloc_type = r->reloc_type;
                // The slot alone must not keep its routine in the link.
                r->reloc_type = RELOC_ZERO;
                return;
            }
        }
    }
    raise_internal_error(200604011);
}

// Returns the slot's relocation on the first use only, with its real type restored; later calls
// give nil, so its target is not marked twice. A slot that had no entry marker also gives nil,
// because no relocation was stored for it.
TObjRelocation* TExeVTable::use_entry(int32_t index) {
    ensure_entries(index);
    TVTableEntry& e = entries[index];
    if (e.entry_used) return nullptr;
    e.entry_used = true;
    if (e.entry_relocation) e.entry_relocation->reloc_type = e.saved_reloc_type;
    return e.entry_relocation;
}

// ---------------------------------------------------------------------------------------------
// Construction and loading

TExeOutput::TExeOutput()
    : objdata_class(&TObjData::object_class), exesection_class(&create_plain_exe_section),
      writer(std::make_unique<tobjectwriter>()) {}

TExeOutput::~TExeOutput() {
    // Cleared only when it still points here, so destroying an older output does not unhook a
    // newer one.
    if (current_exe_output == this) current_exe_output = nullptr;
}

bool TExeOutput::write_exe_data() {
    // The base class knows no file format, so a derived output must supply this before
    // `write_exe_file` can reach it.
    abstract_error();
}

void TExeOutput::begin_load() {
    std::unique_ptr<TObjData> internal;
    // The internal object data is moved out before the list is cleared, as clearing would destroy
    // it together with the symbols and sections already defined in it. Its emptied slot goes with
    // the clear.
    for (auto& d : objdata_list)
        if (d.get() == internal_objdata) internal = std::move(d);
    objdata_list.clear();
    if (!internal) internal.reset(objdata_class->create("*Internal*"));
    internal_objdata = internal.get();
    // Added to the empty list, it comes first, so `resolve_symbols` collects the linker's own
    // symbols before those of the loaded objects.
    add_objdata(std::move(internal));
    // Commons that no object defines get their storage in this section.
    common_section = internal_objdata->create_section_for_type(sec_bss, "", secorder_default);
}

void TExeOutput::add_objdata(std::unique_ptr<TObjData> data) {
    // A format mismatch is reported, but the data still joins the list and loading goes on.
    if (data->class_name() != objdata_class->name)
        emit_comment(level_error, "Invalid input object format for " + data->name + " got " +
                                      std::string(data->class_name()) + " expected " +
                                      std::string(objdata_class->name));
    objdata_list.push_back(std::move(data));
}

void TExeOutput::set_entry_name(const std::string& name) {
    entry_name = name;
}

void TExeOutput::set_shared_library() {
    is_shared_library = true;
}

void TExeOutput::load_symbol(const std::string& name) {
    // The star marks the section as the holder of a linker symbol: "etext" gets "*etext".
    // `add_symbol_section` looks for exactly this name and fails without it, so the symbol must be
    // loaded before it is placed.
    internal_objdata->create_section("*" + name, 0, {}, true);
    internal_objdata->define_symbol(name, AB_GLOBAL, AT_FUNCTION);
}

void TExeOutput::set_image_base(const std::string& text) {
    // The base is kept as a signed 32-bit number with the same bits, so "$FFFF0000" is stored as
    // -65536.
    exe_image_base = static_cast<int32_t>(static_cast<uint32_t>(pascal_number(text)));
    internal_objdata->create_section("*__image_base__", 0, {}, true);
    TObjSymbol* sym = internal_objdata->define_symbol("__image_base__", AB_GLOBAL, AT_FUNCTION);
    // The symbol is entered by hand, so a repeated call finds the old entry and points it at the
    // new definition. Its state is left alone here; it becomes defined when `resolve_symbols`
    // collects the internal object data.
    auto* exe = static_cast<TExeSymbol*>(exe_symbols.find("__image_base__"));
    if (!exe) exe = new TExeSymbol(&exe_symbols, "__image_base__");
    exe->object_symbol = sym;
}

// ---------------------------------------------------------------------------------------------
// Symbol resolution

void TExeOutput::collect_objdata_symbols(TObjData& data) {
    const bool vtables_on = current_settings.global_switches.contains(cs_link_opt_vtable);
    for (int32_t i = 0; i < data.symbols.count(); ++i) {
        TObjSymbol* sym = data.symbol_at(i);
        const std::string name = sym->name();
        if (sym->binding == AB_LOCAL) {
            // Local names do not enter the shared table, so equal local names in different objects
            // cannot clash. Only the virtual-table markers among them matter, and only when that
            // optimisation is on.
            if (!vtables_on || name.empty() || name[0] != 'V') continue;
            if (name.starts_with("VTREF")) {
                // The reference is tied to the section that makes the virtual call, so it counts
                // only if that section turns out to be kept.
                if (sym->section) sym->section->vtable_refs.push_back(sym);
            } else if (name.starts_with("VTENTRY")) {
                vtentry_symbols_.push_back(sym);
            } else if (name.starts_with("VTINHERIT")) {
                vtinherit_symbols_.push_back(sym);
            }
            continue;
        }
        auto* exe = static_cast<TExeSymbol*>(exe_symbols.find(name));
        // The first mention of a name creates its entry, whatever its binding. Until a common or a
        // definition replaces it, an external can thus stand as its own `object_symbol`.
        if (!exe) {
            exe = new TExeSymbol(&exe_symbols, name);
            exe->object_symbol = sym;
        }
        sym->exe_symbol = exe;
        switch (sym->binding) {
        case AB_EXTERNAL:
            external_symbols.push_back(sym);
            // Only the mention that created the entry is listed as unresolved. If two objects both
            // need "f", both symbols go into `external_symbols`, but "f" is searched and reported
            // once.
            if (exe->object_symbol == sym) unresolved_symbols.push_back(exe);
            break;
        case AB_COMMON:
            // A common takes over from an external but not from a definition or an earlier common.
            // It is listed in every case, because each common symbol must later take over the
            // final definition's place.
            if (exe->state == symstate_undefined) {
                exe->object_symbol = sym;
                exe->state = symstate_common;
            }
            common_symbols.push_back(sym);
            break;
        case AB_GLOBAL:
            // A definition replaces a common without complaint; only a second definition is an
            // error, and then the first one stays in force.
            if (exe->state == symstate_defined) {
                emit_comment(level_error, "Multiple defined symbol " + name);
            } else {
                exe->object_symbol = sym;
                exe->state = symstate_defined;
            }
            break;
        case AB_NONE:
        case AB_LOCAL: break;
        }
    }
}

void TExeOutput::report_unresolved_count(const std::string& stage) {
    // This also shortens the list, dropping names that have become defined or common. It must not
    // run during the library search, which walks the same list by index.
    std::erase_if(unresolved_symbols,
                  [](const TExeSymbol* s) { return s->state != symstate_undefined; });
    emit_comment(level_debug, "Number of unresolved externals " + stage + " " +
                                  std::to_string(unresolved_symbols.size()));
}

void TExeOutput::resolve_symbols(const TFPHashObjectList& static_libraries) {
    vtinherit_symbols_.clear();
    vtentry_symbols_.clear();
    // Reading members appends to the list: it is walked by index.
    for (size_t i = 0; i < objdata_list.size(); ++i)
        collect_objdata_symbols(*objdata_list[i]);
    report_unresolved_count("in objects");

    // Each library is gone through once, in the given order. A name that first becomes needed by a
    // member of a later library is therefore not looked up in an earlier one.
    for (int32_t l = 0; l < static_libraries.count(); ++l) {
        auto* lib = static_cast<TStaticLibrary*>(static_libraries.get(l));
        if (!lib || !lib->archive_reader) continue;
        tarobjectreader& ar = *lib->archive_reader;
        // The list grows while members are read; the new names are searched in the same
        // library.
        for (size_t i = 0; i < unresolved_symbols.size(); ++i) {
            TExeSymbol* exe = unresolved_symbols[i];
            // A member read a moment ago may already have defined this name, so the state is
            // checked again before the archive is asked.
            if (exe->state != symstate_undefined || !ar.open_member(exe->name())) continue;
            if (exe_map_writer) {
                if (!archive_header_written_) {
                    archive_header_written_ = true;
                    exe_map_writer->add("");
                    exe_map_writer->add("Archive member included because of file (symbol)");
                    exe_map_writer->add("");
                }
                exe_map_writer->add(ar.file_name() + " - (" + exe->name() + ")");
            }
            std::unique_ptr<TObjInput> input = lib->objinput_class();
            std::unique_ptr<TObjData> data = input->new_objdata(ar.file_name());
            input->read_objectfile(ar, *data);
            input.reset();
            TObjData& added = *data;
            add_objdata(std::move(data));
            // Collected at once, so the running search sees the member's definitions and its new
            // needs. If the member for "a" needs "b", "b" is appended and looked up in this same
            // library.
            collect_objdata_symbols(added);
            ar.close_member();
        }
    }
    report_unresolved_count("after static libraries");

    for (TObjSymbol* sym : common_symbols) {
        TExeSymbol* exe = sym->exe_symbol;
        // A real definition wins over a common. Further commons of one name also end here, since
        // the first of them sets the state to defined below, so storage is set aside once per
        // name.
        if (exe->state == symstate_defined) {
            if (exe->object_symbol->size != sym->size)
                emit_comment(level_debug, "Size of common symbol " + sym->name() +
                                              " is different, expected " +
                                              std::to_string(sym->size) + " got " +
                                              std::to_string(exe->object_symbol->size));
            continue;
        }
        if (exe_map_writer && !common_header_written_) {
            common_header_written_ = true;
            exe_map_writer->add_common_symbols_header();
        }
        // The order matters: the section is chosen and aligned before the symbol is defined, and
        // the space is taken after it, so the symbol stands at the start of its aligned storage.
        internal_objdata->set_section(common_section);
        // Aligned from its full size: a large common gets the largest variable alignment.
        internal_objdata->align_section(variable_alignment_for_size(sym->size));
        TObjSymbol* def = internal_objdata->define_symbol(sym->name(), AB_GLOBAL, AT_FUNCTION);
        def->size = sym->size;
        internal_objdata->alloc(sym->size);
        if (exe_map_writer) exe_map_writer->add_common_symbol(*def);
        exe->object_symbol = def;
        exe->state = symstate_defined;
    }
    report_unresolved_count("after defining COMMON symbols");

    if (auto* exe = static_cast<TExeSymbol*>(exe_symbols.find(entry_name))) {
        entry_symbol = exe->object_symbol;
        if (exe_map_writer) {
            exe_map_writer->add("");
            exe_map_writer->add("Entry symbol " + entry_name);
        }
    } else {
        emit_comment(level_error, "Entrypoint " + entry_name + " not defined");
    }

    // This waits until commons are defined, because a table may only be built on a symbol that is
    // no longer undefined.
    if (current_settings.global_switches.contains(cs_link_opt_vtable)) resolve_vtables();
    // The markers have done their work once the tables exist. The references collected per section
    // stay, as `remove_unreferenced_sections` needs them.
    vtinherit_symbols_.clear();
    vtentry_symbols_.clear();
}

// All inheritance markers are handled before any slot marker, because slots are accepted only for
// tables that inheritance has created. `vtables` owns each table through a pointer, so the
// addresses kept in `exe->vtable` and in `children` stay valid while the list grows.
void TExeOutput::resolve_vtables() {
    const auto table_of = [&](TExeSymbol* exe) {
        if (!exe->vtable) {
            vtables.push_back(std::make_unique<TExeVTable>(exe));
            exe->vtable = vtables.back().get();
        }
        return exe->vtable;
    };
    for (TObjSymbol* sym : vtinherit_symbols_) {
        std::string child_name, parent_name;
        if (!split_vtable_name(sym->name(), child_name, parent_name)) raise_internal_error(200603311);
        auto* child = static_cast<TExeSymbol*>(exe_symbols.find(child_name));
        auto* parent = static_cast<TExeSymbol*>(exe_symbols.find(parent_name));
        if (!child || !parent) raise_internal_error(200603312);
        TExeVTable* child_table = table_of(child);
        TExeVTable* parent_table = table_of(parent);
        child_table->set_vtable_size(child->object_symbol ? child->object_symbol->size : 0);
        // A table named as its own parent is a root. Linking it to itself would make
        // `mark_vtable_entry` recurse without end.
        if (parent != child) parent_table->add_child(child_table);
    }
    for (TObjSymbol* sym : vtentry_symbols_) {
        std::string table_name, index_text;
        if (!split_vtable_name(sym->name(), table_name, index_text)) raise_internal_error(200603319);
        int32_t index = 0;
        if (!slot_index(index_text, index)) raise_internal_error(200603318);
        auto* exe = static_cast<TExeSymbol*>(exe_symbols.find(table_name));
        if (!exe) raise_internal_error(2006033110);
        if (!exe->vtable) {
            // No inheritance was recorded for this table: its slots stay as they are.
            emit_comment(level_debug, "No VTINHERIT for virtual table " + table_name +
                                          ", its VTENTRY ignored");
            continue;
        }
        exe->vtable->add_entry(index);
    }
}

void TExeOutput::fix_symbol_addresses() {
    for (TExeSymbol* exe : unresolved_symbols)
        if (exe->state != symstate_defined)
            emit_comment(level_error, "Undefined symbol: " + exe->name());
    for (auto& d : objdata_list)
        d->linked_image_base = exe_image_base;
    // Relocations keep pointing at the object's own external or common symbol, so that symbol
    // takes over the definition's section, offset and size. The values are copied once: later
    // changes to the definition do not reach it. A name without a separate definition is left as
    // it is.
    const auto take_definition = [](TObjSymbol* sym) {
        const TObjSymbol* def = sym->exe_symbol ? sym->exe_symbol->object_symbol : nullptr;
        if (!def || def == sym) return;
        sym->binding = def->binding;
        sym->offset = def->offset;
        sym->size = def->size;
        sym->symbol_type = def->symbol_type;
        sym->section = def->section;
    };
    for (TObjSymbol* sym : common_symbols) {
        // Taking a definition also changes the binding, so this check fails if the pass is run a
        // second time over resolved symbols.
        if (sym->binding != AB_COMMON) raise_internal_error(200606241);
        take_definition(sym);
    }
    for (TObjSymbol* sym : external_symbols) {
        if (sym->binding != AB_EXTERNAL) raise_internal_error(200606242);
        take_definition(sym);
    }
}

// ---------------------------------------------------------------------------------------------
// The section pass

TExeSection& TExeOutput::current_section_or(int32_t nr) {
    // `nr` is the caller's own internal error number, which tells which step was used outside a
    // started section.
    if (!current_exe_section) raise_internal_error(nr);
    return *current_exe_section;
}

void TExeOutput::begin_section_pass() {}

void TExeOutput::end_section_pass() {
    internal_objdata->after_write();
    // The link defines its symbols once, not once a pass as the assembler does: each section
    // lists its globals only now, for the map.
    for (int32_t i = 0; i < internal_objdata->symbols.count(); ++i) {
        TObjSymbol* sym = internal_objdata->symbol_at(i);
        if (!sym || sym->binding != AB_GLOBAL || !sym->section) continue;
        std::vector<TObjSymbol*>& defines = sym->section->symbol_defines;
        // The search keeps a symbol from being listed twice, for example when it was already
        // entered or the pass ends more than once.
        if (std::find(defines.begin(), defines.end(), sym) == defines.end()) defines.push_back(sym);
    }
}

void TExeOutput::exe_section_start(const std::string& name) {
    // A name started again continues the existing section, so its contents may be given in several
    // parts.
    auto* sec = static_cast<TExeSection*>(exe_sections.find(name));
    current_exe_section = sec ? sec : exesection_class(&exe_sections, name);
}

void TExeOutput::exe_section_end() {
    current_section_or(200602184);
    current_exe_section = nullptr;
}

void TExeOutput::add_objsections(const std::string& pattern) {
    TExeSection& exe = current_section_or(200602181);
    // Matches are gathered first and added afterwards, so that they can be put in order before
    // they are attached. Because used sections are passed over, the first matching pattern gets a
    // section, and a specific pattern must come before a general one.
    std::vector<TObjSection*> taken;
    for (auto& d : objdata_list)
        for (int32_t i = 0; i < d->sections.count(); ++i) {
            TObjSection* sec = d->section_at(i);
            if (!sec->used && wildcard_match(pattern, sec->name())) taken.push_back(sec);
        }
    // The import tables of all objects come grouped by their names.
    if (exe.name() == ".idata")
        std::stable_sort(taken.begin(), taken.end(), [](TObjSection* a, TObjSection* b) {
            return a->full_name() < b->full_name();
        });
    for (TObjSection* sec : taken)
        exe.add_objsection(sec);
}

void TExeOutput::add_symbol_section(const std::string& name) {
    TExeSection& exe = current_section_or(200602181);
    TObjSection* sec = internal_objdata->find_section("*" + name);
    if (!sec) raise_internal_error(200603041);
    exe.add_objsection(sec);
}

void TExeOutput::exe_section_zeros(const std::string& text) {
    const int64_t n = pascal_number(text);
    if (n <= 0) return;
    // The limit applies to one request: 1024 zeros are accepted, 1025 are an internal error.
    if (n > 1024) raise_internal_error(200602254);
    TExeSection& exe = current_section_or(200602181);
    ++filler_counter;
    // `oso_keep` is needed because nothing refers to a filler, so `remove_unreferenced_sections`
    // would otherwise drop it. The counter, shared with the align sections, gives each filler its
    // own name.
    TObjSection* sec = internal_objdata->create_section("*zeros" + std::to_string(filler_counter), 0,
                                                        exe.options + oso_Data + oso_keep, false);
    sec->write_zeros(static_cast<int32_t>(n));
    exe.add_objsection(sec);
}

void TExeOutput::exe_section_align(const std::string& text) {
    const auto a = static_cast<int8_t>(pascal_number(text));
    if (a <= 0) return;
    TExeSection& exe = current_section_or(200602181);
    ++filler_counter;
    // The section gets no bytes; its alignment alone does the work when the sections are placed.
    // Like the zeros, it carries `oso_keep` because no relocation leads to it.
    TObjSection* sec = internal_objdata->create_section("*align" + std::to_string(filler_counter),
                                                        a, exe.options + oso_Data + oso_keep,
                                                        false);
    exe.add_objsection(sec);
}

// ---------------------------------------------------------------------------------------------
// The position pass

void TExeOutput::begin_pos_pass() {
    // Memory and file positions run separately, since sections without file data take up addresses
    // but no room in the file.
    current_mem_pos = 0;
    current_data_pos = 0;
}

// No header space is set aside here: both positions stay where `begin_pos_pass` put them.
void TExeOutput::calc_header() {}

void TExeOutput::calc_symbols() {}

void TExeOutput::generate_imports(const TFPHashObjectList&) {}

void TExeOutput::calc_exe_section_pos(const std::string& name) {
    current_exe_section = find_exe_section(name);
    // A name without a section is passed over and uses no space, for instance when the section was
    // dropped as empty.
    if (!current_exe_section) return;
    TExeSection& exe = *current_exe_section;
    // With an alignment of 4096, a position of 5000 moves up to 8192, and the gap belongs to no
    // section.
    current_mem_pos = saturated(align_value(current_mem_pos, section_alignment));
    exe.mem_pos = current_mem_pos;
    if (exe.options.contains(oso_Data)) {
        current_data_pos = saturated(align_value(current_data_pos, file_alignment));
        exe.data_pos = current_data_pos;
    }
    for (TObjSection* sec : exe.object_sections) {
        sec->set_mempos(current_mem_pos);
        if (sec->options.contains(oso_Data)) {
            // Data inside a section without `oso_Data` would get a file position, although its
            // executable section was given none.
            if (!exe.options.contains(oso_Data)) raise_internal_error(200603043);
            if (!sec->data) raise_internal_error(200603044);
            sec->set_datapos(current_data_pos);
        }
    }
    // Placing the sections has moved the position on, so the difference includes the alignment
    // gaps between them.
    exe.size = current_mem_pos - exe.mem_pos;
    // Sizes read from files can add up beyond what a 32-bit image holds.
    if (current_mem_pos == max_position || current_data_pos == max_position)
        emit_comment(level_error, "Executable image too large: " + name);
}

void TExeOutput::end_exe_section_pos() {
    current_exe_section = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Removing unreferenced sections

void TExeOutput::add_to_worklist(TObjSection* sec) {
    // The mark is set on queueing, not on processing, so sections that refer to each other in a
    // circle are not queued again and the walk ends.
    if (sec->used) return;
    sec->used = true;
    worklist_.push_back(sec);
}

void TExeOutput::mark_reloc_target(const TObjRelocation& r) {
    // A silenced virtual-table slot: it leads nowhere until a use of the slot restores its type.
    if (r.reloc_type == RELOC_ZERO) return;
    TObjSection* target;
    if (r.symbol) {
        const TObjSymbol* sym = r.symbol;
        // Names visible outside their object are followed through the shared table to the
        // definition, because the object's own symbol may be a mere external. A local symbol is
        // its own definition.
        if (sym->binding != AB_LOCAL) {
            if (!sym->exe_symbol || sym->exe_symbol->state != symstate_defined)
                raise_internal_error(200603063);
            sym = sym->exe_symbol->object_symbol;
        }
        if (!sym || !sym->section) raise_internal_error(200603062);
        target = sym->section;
    } else if (r.section) {
        target = r.section;
    } else {
        raise_internal_error(200603316);
    }
    if (exe_map_writer) exe_map_writer->add("  References " + target->full_name());
    add_to_worklist(target);
}

void TExeOutput::mark_vtable_entry(TExeVTable* table, int32_t index) {
    if (TObjRelocation* r = table->use_entry(index)) {
        const TObjSymbol* sym = table->exe_symbol->object_symbol;
        // A section not yet kept follows the restored relocation with its others later.
        if (sym && sym->section && sym->section->used) mark_reloc_target(*r);
    }
    // A call through slot 2 of a parent may land in the override of any descendant, so slot 2 is
    // marked in all of them, even when the parent's slot was marked before.
    for (TExeVTable* child : table->children)
        mark_vtable_entry(child, index);
}

void TExeOutput::remove_unreferenced_sections() {
    // Marks what can be reached from kept sections and the entry symbol, then removes the rest.
    // The `used` marks of the section pass are overwritten, so this belongs after that pass.
    worklist_.clear();
    if (exe_map_writer) exe_map_writer->add_header("Removing unreferenced sections");
    for (auto& d : objdata_list)
        for (int32_t i = 0; i < d->sections.count(); ++i) {
            TObjSection* sec = d->section_at(i);
            // Debug sections start out as used, so `add_to_worklist` passes over them and their
            // relocations are not followed. Debug information stays, but does not keep the code it
            // describes in the link.
            sec->used = sec->options.contains(oso_debug);
            if (sec->options.contains(oso_keep)) {
                add_to_worklist(sec);
                // Its references are followed, but it stays only when something needs it.
                if (sec->name() == ".zvk.n_links") sec->used = false;
            }
        }
    if (entry_symbol && entry_symbol->exe_symbol && entry_symbol->exe_symbol->object_symbol &&
        entry_symbol->exe_symbol->object_symbol->section)
        add_to_worklist(entry_symbol->exe_symbol->object_symbol->section);
    else if (entry_symbol && entry_symbol->section)
        add_to_worklist(entry_symbol->section);

    const bool vtables_on = current_settings.global_switches.contains(cs_link_opt_vtable);
    while (!worklist_.empty()) {
        TObjSection* sec = worklist_.back();
        worklist_.pop_back();
        if (exe_map_writer) {
            const auto count = std::count_if(sec->relocations.begin(), sec->relocations.end(),
                                             [](const auto& r) { return r != nullptr; });
            exe_map_writer->add("Keeping " + sec->full_name() + " " + std::to_string(count) +
                                " references");
        }
        // Marking can restore relocations of this section's virtual-table slots, but never
        // adds or removes any: the list stays valid.
        for (const auto& r : sec->relocations)
            if (r) mark_reloc_target(*r);
        if (!vtables_on) continue;
        // Only references from sections that are themselves kept get here, so a virtual call in
        // dropped code does not hold any override.
        for (TObjSymbol* ref : sec->vtable_refs) {
            std::string table_name, index_text;
            if (!split_vtable_name(ref->name(), table_name, index_text))
                raise_internal_error(200603314);
            int32_t index = 0;
            if (!slot_index(index_text, index)) raise_internal_error(200603317);
            auto* exe = static_cast<TExeSymbol*>(exe_symbols.find(table_name));
            if (!exe) raise_internal_error(200603315);
            if (!exe->vtable) raise_internal_error(200603316);
            mark_vtable_entry(exe->vtable, index);
        }
    }
    // Removal waits until the worklist is empty, since any section might still be reached before
    // that. The section object stays in its object data; only its contents and its place in the
    // executable go.
    for (int32_t i = 0; i < exe_sections.count(); ++i) {
        auto* exe = static_cast<TExeSection*>(exe_sections.get(i));
        std::erase_if(exe->object_sections, [](TObjSection* sec) {
            if (sec->used) return false;
            if (exe_map_writer) exe_map_writer->add("Removing " + sec->full_name());
            sec->release_data();
            sec->exe_section = nullptr;
            return true;
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Merging stabs

void TExeOutput::merge_stabs() {
    // Builds one new pair of stab sections from those of all objects, leaving out entries whose
    // code was removed. It needs the final `used` marks, so it comes after
    // `remove_unreferenced_sections`.
    TExeSection* stab_exe = find_exe_section(".stab");
    TExeSection* stabstr_exe = find_exe_section(".stabstr");
    if (!stab_exe || !stabstr_exe || stab_exe->object_sections.empty()) return;

    TObjSection* merged = internal_objdata->create_section_for_type(sec_stab, "", secorder_default);
    TObjSection* merged_str =
        internal_objdata->create_section_for_type(sec_stabstr, "", secorder_default);
    // The first entry is kept free for the header, which can be filled in only at the end. The
    // single zero byte in the strings makes offset 0 mean "no text".
    merged->write_zeros(TObjStabEntry::byte_size);
    merged_str->write_zeros(1);
    // Starts at 1 for the header, so `count` is both the index of the next entry and one more than
    // the number of real entries.
    int32_t count = 1;
    bool skip_function = false;

    for (TObjSection* stab : stab_exe->object_sections) {
        // String offsets are relative to the same object's string section. Without one, the
        // object's stabs are left out altogether.
        TObjSection* strings = stab->owner_data ? stab->owner_data->find_section(".stabstr") : nullptr;
        if (strings) {
            const int32_t entries = stab->size / TObjStabEntry::byte_size;
            // The cursor only moves forward, which relies on the relocations being in ascending
            // order of `data_offset`.
            size_t cursor = 0;
            for (int32_t j = 0; j < entries; ++j) {
                uint8_t raw[TObjStabEntry::byte_size];
                // A stripped or unreadable section has no more entries to give.
                if (!stab->data || int64_t{j + 1} * TObjStabEntry::byte_size > stab->data->size())
                    break;
                stab->data->seek(j * TObjStabEntry::byte_size);
                stab->data->read(raw, TObjStabEntry::byte_size);
                TObjStabEntry e = TObjStabEntry::from_bytes(raw);
                // Type 0 marks an object's own header, which the single merged header replaces.
                if (e.stab_type == 0) continue;
                if (skip_function) {
                    switch (e.stab_type) {
                    // Register variable, line, local, included file, parameter, block start and
                    // end: they belong to the function being dropped.
                    case 0x40:
                    case 0x44:
                    case 0x80:
                    case 0x84:
                    case 0xa0:
                    case 0xc0:
                    case 0xe0: continue;
                    // Any other type ends the dropped function, and this entry is then treated
                    // like a normal one.
                    default: skip_function = false;
                    }
                }
                // The value field starts 8 bytes into an entry; with the 12-byte entries of the
                // stabs format, entry 2 has it at 2 * 12 + 8 = 32. Only a relocation at exactly
                // this place belongs to the entry.
                const int32_t value_place = j * TObjStabEntry::byte_size + 8;
                while (cursor < stab->relocations.size() &&
                       (!stab->relocations[cursor] ||
                        stab->relocations[cursor]->data_offset < value_place))
                    ++cursor;
                std::unique_ptr<TObjRelocation>* reloc = nullptr;
                if (cursor < stab->relocations.size() &&
                    stab->relocations[cursor]->data_offset == value_place)
                    reloc = &stab->relocations[cursor++];
                if (reloc) {
                    const TObjRelocation& r = **reloc;
                    // An external symbol has a section here only after `fix_symbol_addresses` has
                    // given it the one of its definition.
                    TObjSection* target = r.symbol ? r.symbol->section : r.section;
                    if (!target) raise_internal_error(200603302);
                    if (!target->used) {
                        // A text such as "main:F1" opens a function. When its code is gone, the
                        // line, parameter and block entries that follow must go too, including
                        // those without a relocation of their own.
                        if (e.stab_type == 0x24 && e.string_offset != 0) {
                            const std::string text = section_text(*strings, e.string_offset, 1024, false);
                            const size_t colon = text.find(':');
                            if (colon != std::string::npos && colon + 1 < text.size() &&
                                text[colon + 1] == 'F')
                                skip_function = true;
                        }
                        continue;
                    }
                }
                if (e.string_offset != 0) {
                    // Taken before the copy, this is the text's new offset. Texts are not shared:
                    // each entry gets its own copy, even of an equal text.
                    const int32_t at = merged_str->size;
                    // Read in pieces until the NUL, so a long text is copied whole.
                    for (int32_t from = e.string_offset;;) {
                        const std::string piece = section_text(*strings, from, 1024, true);
                        if (piece.empty()) break;
                        merged_str->write(piece.data(), static_cast<int32_t>(piece.size()));
                        if (piece.back() == '\0') break;
                        // A text of 1500 characters comes as 1024 bytes without a NUL, then as 476
                        // bytes plus the NUL. An empty piece means the data ended first.
                        from += static_cast<int32_t>(piece.size());
                    }
                    e.string_offset = at;
                }
                // The relocation moves along to the entry's new place: as entry 3 of 12 bytes it
                // lands at 3 * 12 + 8 = 44. Moving it leaves a nil in the old list, which is why
                // walks over relocations test for nil.
                if (reloc) {
                    (*reloc)->data_offset = count * TObjStabEntry::byte_size + 8;
                    merged->relocations.push_back(std::move(*reloc));
                }
                const auto bytes = e.to_bytes();
                merged->write(bytes.data(), TObjStabEntry::byte_size);
                ++count;
            }
            strings->used = false;
            strings->release_data();
        }
        stab->used = false;
        stab->release_data();
    }
    if (merged->size > TObjStabEntry::byte_size) {
        TObjStabEntry header;
        header.string_offset = 1;
        header.stab_desc = static_cast<uint16_t>(count - 1);
        // The header's value is the size of the whole string section, known only now that the last
        // text has been copied.
        header.stab_value = merged_str->size;
        const auto bytes = header.to_bytes();
        // Overwrites the entry reserved at the start, so the section does not grow.
        merged->data->seek(0);
        merged->data->write(bytes.data(), TObjStabEntry::byte_size);
    }
    // The old sections lose their link to the executable section before the lists are emptied, as
    // they live on in their object data. Adding the merged pair marks it used, which
    // `fixup_relocations` insists on.
    for (TObjSection* sec : stab_exe->object_sections)
        sec->exe_section = nullptr;
    for (TObjSection* sec : stabstr_exe->object_sections)
        sec->exe_section = nullptr;
    stab_exe->object_sections.clear();
    stabstr_exe->object_sections.clear();
    stab_exe->add_objsection(merged);
    stabstr_exe->add_objsection(merged_str);
}

// ---------------------------------------------------------------------------------------------
// Final steps

void TExeOutput::drop_exe_section(int32_t index) {
    auto* exe = static_cast<TExeSection*>(exe_sections.get(index));
    for (TObjSection* sec : exe->object_sections)
        sec->exe_section = nullptr;
    // The section may be going away, so the current pointer must not keep pointing at it.
    if (current_exe_section == exe) current_exe_section = nullptr;
    // The slot is set to nil instead of being closed up, so the caller's running index stays
    // right; the caller has to pack the list afterwards.
    exe_sections.put(index, nullptr);
}

void TExeOutput::remove_empty_sections() {
    const bool strip = current_settings.global_switches.contains(cs_link_strip);
    bool dropped = false;
    for (int32_t i = 0; i < exe_sections.count(); ++i) {
        auto* exe = static_cast<TExeSection*>(exe_sections.get(i));
        if (exe->options.contains(oso_keep)) continue;
        // A section goes when it has no object sections left, or when it holds debug information
        // and stripping is on, even if it is full. `oso_keep` overrules both.
        if (!exe->object_sections.empty() && !(exe->options.contains(oso_debug) && strip)) continue;
        emit_comment(level_debug, "Deleting empty section " + exe->name());
        drop_exe_section(i);
        dropped = true;
    }
    // The other walks over `exe_sections` do not test for nil, so the gaps must be closed before
    // any of them runs.
    if (dropped) exe_sections.pack();
}

void TExeOutput::fixup_relocations() {
    for (int32_t i = 0; i < exe_sections.count(); ++i) {
        auto* exe = static_cast<TExeSection*>(exe_sections.get(i));
        for (TObjSection* sec : exe->object_sections) {
            // Sections that were not kept should have left these lists already; one found here
            // means the removal and the lists disagree.
            if (!sec->used) raise_internal_error(200603301);
            sec->fixup_relocs();
        }
    }
}

void TExeOutput::write_map() {
    if (!exe_map_writer) return;
    exe_map_writer->add_memory_map_header(exe_image_base);
    for (int32_t i = 0; i < exe_sections.count(); ++i) {
        auto* exe = static_cast<TExeSection*>(exe_sections.get(i));
        exe_map_writer->add_exe_section(*exe);
        for (TObjSection* sec : exe->object_sections) {
            exe_map_writer->add_obj_section(*sec);
            // Globals of the internal object data appear here only once `end_section_pass` has
            // entered them in their sections.
            for (TObjSymbol* sym : sec->symbol_defines)
                exe_map_writer->add_symbol(*sym);
        }
    }
}

TExeSection* TExeOutput::find_exe_section(std::string_view name) const {
    // Gives nil for an unknown name, which the position pass and the stab merge use to skip
    // missing sections.
    return static_cast<TExeSection*>(exe_sections.find(name));
}

bool TExeOutput::write_exe_file(const std::string& name) {
    // Written under a name of this run and renamed when complete, so that a link cut short
    // never leaves a half-written image under the real name (an abort leaves the writer open,
    // and its end removes the file).
    const std::string temporary = run_file_name(name);
    const auto fail = [&] {
        host::delete_file(host_file_name(temporary));
        emit_comment(level_fatal, "Can't create executable " + name);
        return false;
    };
    if (!writer->create_file(temporary)) return fail();
    // After earlier errors the writing step is skipped but counts as done, so `written` turns
    // false only when `write_exe_data` itself fails.
    const bool written = error_count() != 0 || write_exe_data();
    if (!writer->close_file()) return fail();
    if (!written || error_count() != 0) {
        host::delete_file(host_file_name(temporary));
        // True here does not mean that an executable exists: with errors counted, the temporary
        // file is deleted and the real name is left untouched. Callers have to look at the error
        // count as well.
        return written;
    }
    if (!host::rename_file(host_file_name(temporary), host_file_name(name))) return fail();
    return true;
}

} // namespace kqc
