// The COFF object reader.
#include "asmout/coffinput.h"

#include <algorithm>
#include <limits>

#include "asmout/objfile.h"
#include "infra/globals.h"
#include "infra/verbose.h"

namespace kqc {

namespace {

// Reads one ARM PE-COFF object into a TObjData in a fixed order: file header, string table,
// section headers, symbols, section data, relocations. Each stage feeds a later one: long section
// and symbol names come from string_buffer, symbols find their section through section_table, and
// relocations find their symbol through symbol_map. Both tables are indexed by the file's own
// numbering, so an entry that yields nothing still takes up its slot. Faults in single symbols or
// relocations are reported and reading goes on, while damage to the tables themselves ends the
// read with false.
constexpr int64_t max_int32 = std::numeric_limits<int32_t>::max();

/// Sections whose names start so are never dropped as unreferenced.
constexpr std::array<std::string_view, 5> kept_section_prefixes = {".idata", ".edata", ".rsrc",
                                                                   ".pdata", ".zvk"};

// Only the start has to match, so a grouped section such as ".idata$2" is kept as well.
bool starts_with_kept_prefix(const std::string& name) {
    return std::any_of(kept_section_prefixes.begin(), kept_section_prefixes.end(),
                       [&](std::string_view p) { return name.starts_with(p); });
}

/// The 1-based number in "/nnn" (characters 2 to 8 of a section name); none unless they are
/// all digits.
std::optional<uint32_t> string_table_reference(const std::string& name) {
    // A lone "/" has no digits and is refused here, so the loop below sees at least one character.
    if (name.size() < 2) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        // For "/123" the value goes 1, 12, 123. Seven digits give at most 9999999, far below the
        // 32-bit limit.
        v = v * 10 + static_cast<uint32_t>(name[i] - '0');
    }
    return v;
}

} // namespace

TCoffObjInput::TCoffObjInput() = default;
TCoffObjInput::~TCoffObjInput() = default;

TPECoffObjInput::TPECoffObjInput() {
    // read_section_headers casts what create_section returns to TCoffObjSection without a check,
    // so the class named here has to make sections of that type.
    objdata_class = &TPECoffObjData::object_class;
}

std::unique_ptr<TObjInput> create_pecoff_objinput() {
    return std::make_unique<TPECoffObjInput>();
}

// Symbol records also carry 0 and negative section numbers, such as the absolute marker; these get
// nil here, and callers must test for it.
TCoffObjSection* TCoffObjInput::section_by_index(int32_t index) const {
    if (index < 1 || index > static_cast<int32_t>(section_table.size())) return nullptr;
    return section_table[static_cast<size_t>(index - 1)];
}

std::optional<std::string> TCoffObjInput::read_string(uint32_t offset) const {
    // string_buffer lacks the table's 4-byte size field, so offset 4 is its index 0. With 6 bytes
    // buffered, offsets 4 to 9 are accepted and 10 is refused. Testing for less than 4 first keeps
    // the unsigned subtraction from wrapping.
    if (offset < 4 || offset - 4 >= string_buffer.size()) return std::nullopt;
    std::string text;
    for (size_t i = offset - 4; i < string_buffer.size() && string_buffer[i] != 0 && text.size() < 254;
         ++i)
        text += static_cast<char>(string_buffer[i]);
    return text;
}

bool TCoffObjInput::read_section_headers(TObjData& data, int32_t table_pos) {
    reader->seek(table_pos);
    // Each slot starts as null and is filled in file order. Only a true result means that all of
    // them are set, which the loops in read_objectfile rely on when they dereference the entries.
    section_table.assign(static_cast<size_t>(section_count), nullptr);
    for (int32_t nr = 1; nr <= section_count; ++nr) {
        uint8_t raw[coff_section_header_size];
        if (!reader->read(raw, coff_section_header_size)) {
            input_error("Error reading COFF Section Headers");
            return false;
        }
        const tcoffsechdr h = tcoffsechdr::from_bytes(raw);
        std::string name = h.name_text();
        // A name longer than the 8-byte field is stored as "/" and a decimal string-table offset:
        // "/25" means offset 25, index 21 of string_buffer. This is why the string table must be
        // loaded before the headers.
        if (!name.empty() && name[0] == '/') {
            const auto offset = string_table_reference(name);
            const auto text = offset ? read_string(*offset) : std::nullopt;
            if (!text || text->empty()) {
                input_error("Error reading COFF Section Headers");
                // The section is still created under a substitute name, so the sections after it
                // keep their numbers.
                name = "error";
            } else {
                name = *text;
            }
        }
        TObjSectionOptions options;
        int32_t alignment;
        coff_pe_decode_section_flags(h.flags, options, alignment);
        if (starts_with_kept_prefix(name)) options.include(oso_keep);
        auto* sec = static_cast<TCoffObjSection*>(data.create_section(name, alignment, options, false));
        section_table[static_cast<size_t>(nr - 1)] = sec;
        // A size or position beyond what a file offset can hold names no data of this file.
        if (h.raw_size > max_int32 || h.raw_pos > max_int32 || h.reloc_pos > max_int32) {
            input_error("Error reading COFF Section Headers");
            // The section stays in section_table without the header's size and positions, so
            // symbols that refer to later sections still resolve correctly.
            continue;
        }
        sec->size = static_cast<int32_t>(h.raw_size);
        sec->data_pos = static_cast<int32_t>(h.raw_pos);
        sec->coff_address = static_cast<int32_t>(h.virtual_address);
        sec->coff_reloc_count = h.reloc_count;
        sec->coff_reloc_pos = static_cast<int32_t>(h.reloc_pos);
    }
    return true;
}

void TCoffObjInput::read_symbols(TObjData& data) {
    const auto count = static_cast<int32_t>(symbol_buffer.size() / coff_symbol_size);
    // There is one slot per raw record, auxiliary ones included, because relocations count records
    // that way. Slots that get no symbol stay null, and read_relocs refuses them.
    symbol_map.assign(static_cast<size_t>(count), {});
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* raw = symbol_buffer.data() + static_cast<size_t>(i) * coff_symbol_size;
        const coffsymbol rec = coffsymbol::from_bytes(raw);
        // The auxiliary records that follow are no symbols of their own.
        const int32_t aux = rec.aux_count;
        // The last auxiliary record's index: for record 5 with two auxiliary records this is 7,
        // and the loop's increment then moves on to 8.
        const int32_t next = i + aux;
        std::string name;
        // Non-zero first four bytes mean the name is stored inline, with no NUL when it fills all
        // 8 bytes. Otherwise the next four bytes are a string-table offset.
        if (get_le32(raw) != 0) {
            name.assign(reinterpret_cast<const char*>(raw),
                        std::find(raw, raw + 8, uint8_t{0}) - raw);
        } else if (auto text = read_string(get_le32(raw + 4))) {
            name = *text;
        }
        if (name.empty()) {
            input_error("Error reading COFF Symtable");
            i = next;
            continue;
        }
        TAsmsymbind bind = AB_NONE;
        int32_t section_nr = rec.section;
        int32_t common_size = 0;
        switch (rec.storage_class) {
        case coff_class_external:
            // An external symbol without a section is told apart by its value: 0 is a plain
            // reference, while 16 declares a common symbol of 16 bytes.
            if (rec.section == 0 && rec.value == 0) {
                bind = AB_EXTERNAL;
            } else if (rec.section == 0) {
                if (rec.value > static_cast<uint32_t>(max_int32)) {
                    input_error("Error reading COFF Symtable");
                    // Leaves bind at AB_NONE, so no symbol is made and the slot stays null.
                    break;
                }
                bind = AB_COMMON;
                common_size = static_cast<int32_t>(rec.value);
            } else {
                bind = AB_GLOBAL;
            }
            break;
        case coff_class_static:
        case coff_class_label:
            // Absolute static symbols belong to no section, so they are passed over without a
            // message.
            if (rec.section != coff_section_absolute) bind = AB_LOCAL;
            break;
        case coff_class_section:
            if (rec.section == 0) input_error("Failed reading coff file, illegal section");
            bind = AB_LOCAL;
            break;
        case coff_class_function:
        case coff_class_file: break;
        default:
            // A storage class this linker does not know is a fault of the file.
            input_error("Error reading COFF Symtable");
            break;
        }
        if (bind != AB_NONE) {
            TCoffObjSection* sec = nullptr;
            bool placed = true;
            if (bind != AB_EXTERNAL && bind != AB_COMMON) {
                sec = section_by_index(section_nr);
                if (!sec) {
                    input_error("Failed reading coff file, invalid section index");
                    placed = false;
                }
            }
            if (placed) {
                TObjSymbol* sym = data.symbol_by_name(name);
                sym->binding = bind;
                sym->symbol_type = AT_FUNCTION;
                sym->section = sec;
                const auto value = static_cast<int32_t>(rec.value);
                // Turns the file's value into an offset within the section: with mem_pos 4096, a
                // value of 4112 gives 16. A value below mem_pos gives 0.
                sym->offset = sec && value >= sec->mem_pos ? value - sec->mem_pos : 0;
                if (!sec) sym->offset = 0;
                sym->size = common_size;
                if (sec && bind == AB_GLOBAL) sec->add_symbol_define(sym);
                symbol_map[static_cast<size_t>(i)] = {sym, common_size};
            }
        }
        i = next;
    }
}

// Needs symbol_map filled and the section's data loaded. The first bad record ends the reading of
// this section's relocations; those already added stay, and the caller goes on with the next
// section.
void TCoffObjInput::read_relocs(TCoffObjSection& sec) {
    reader->seek(sec.coff_reloc_pos);
    for (int32_t n = 0; n < sec.coff_reloc_count; ++n) {
        uint8_t raw[coff_reloc_size];
        if (!reader->read(raw, coff_reloc_size)) {
            input_error("Error reading coff file");
            return;
        }
        const coffreloc r = coffreloc::from_bytes(raw);
        TObjRelocationType kind;
        switch (r.type) {
        case coff_reloc_none: kind = RELOC_NONE; break;
        case coff_reloc_absolute: kind = RELOC_ABSOLUTE; break;
        case coff_reloc_rva: kind = RELOC_RVA; break;
        case coff_reloc_branch24: kind = RELOC_RELATIVE_24; break;
        default:
            input_error("Failed reading coff file, illegal reloctype $" + to_hex_digits(r.type, 4));
            return;
        }
        // A null entry is an auxiliary record, or a record for which read_symbols made no symbol,
        // such as a file name.
        if (r.symbol >= symbol_map.size() || !symbol_map[r.symbol].symbol) {
            input_error("Failed reading coff file, can't resolve symbol of relocation");
            return;
        }
        // Computed in 64 bits so that a large unsigned address cannot wrap into the valid range.
        const int64_t offset = int64_t{r.address} - sec.mem_pos;
        // The place patched later must lie inside this section's data.
        const int64_t data_size = sec.data ? sec.data->size() : 0;
        // The patched field is 4 bytes wide: with 16 bytes of data, offset 12 passes and 13 fails.
        // A section without data accepts only RELOC_NONE.
        if (kind != RELOC_NONE && (offset < 0 || offset + 4 > data_size)) {
            input_error("Failed reading coff file, illegal relocation offset $" +
                        to_hex_digits(r.address, 8));
            return;
        }
        const auto& entry = symbol_map[r.symbol];
        sec.add_reloc(static_cast<int32_t>(offset), entry.symbol, entry.size, kind);
    }
}

bool TCoffObjInput::read_objectfile(tobjectreader& file, TObjData& data) {
    reader = &file;
    reading_file_name = file.file_name();
    data.read_from_file = true;
    // A read that returned false early may have left these filled, so they are emptied before the
    // next object.
    symbol_buffer.clear();
    string_buffer.clear();

    uint8_t raw[coff_header_size];
    if (!file.read(raw, coff_header_size)) {
        input_error("Can't read COFF Header");
        return false;
    }
    const tcoffheader header = tcoffheader::from_bytes(raw);
    if (header.machine != coff_machine_arm) {
        input_error("Illegal COFF Magic");
        return false;
    }

    // The string table directly follows the symbol records, which are 18 bytes each: a symbol
    // table at 1000 with 10 records puts it at 1180. The 64-bit sum is checked before it is
    // narrowed for the seek.
    const int64_t strings_pos =
        int64_t{header.symbol_table_pos} + int64_t{coff_symbol_size} * header.symbol_count;
    uint8_t size_bytes[4];
    if (header.symbol_table_pos < 0 || header.symbol_count < 0 || strings_pos > max_int32) {
        input_error("Error reading COFF Symtable");
        return false;
    }
    file.seek(static_cast<int32_t>(strings_pos));
    // The stored size counts its own 4 bytes, so 4 means an empty table and anything less is
    // invalid.
    if (!file.read(size_bytes, 4) || get_le32(size_bytes) < 4 ||
        get_le32(size_bytes) > static_cast<uint32_t>(max_int32)) {
        input_error("Error reading COFF Symtable");
        return false;
    }
    if (!file.read_bytes(string_buffer, int64_t{get_le32(size_bytes)} - 4)) {
        input_error("Error reading COFF Symtable");
        return false;
    }

    section_count = header.section_count;
    // Must be refused before read_section_headers, which converts the count to an unsigned table
    // size.
    if (section_count < 0) {
        input_error("Error reading COFF Section Headers");
        return false;
    }
    if (!read_section_headers(data, coff_header_size + header.optional_header_size)) return false;

    file.seek(header.symbol_table_pos);
    if (!file.read_bytes(symbol_buffer, int64_t{header.symbol_count} * coff_symbol_size)) {
        emit_comment(level_error, "Error reading coff file");
        return false;
    }
    read_symbols(data);

    const bool strip = current_settings.global_switches.contains(cs_link_strip);
    // Data is loaded before any relocation is read, because read_relocs checks offsets against the
    // loaded size. When stripping, debug sections get neither data nor relocations.
    for (TCoffObjSection* sec : section_table) {
        if ((strip && sec->options.contains(oso_debug)) || !sec->data) continue;
        file.seek(sec->data_pos);
        if (!file.read_array(*sec->data, sec->size))
            emit_comment(level_error, "Error reading coff file, can't read object data");
    }
    for (TCoffObjSection* sec : section_table) {
        if ((strip && sec->options.contains(oso_debug)) || sec->coff_reloc_count == 0) continue;
        read_relocs(*sec);
    }
    // Only the raw bytes are dropped; symbol_map and section_table keep their entries until the
    // next object is read.
    symbol_buffer.clear();
    string_buffer.clear();
    return true;
}

} // namespace kqc
