// COFF objects: record layouts, section names and flags, the relocation writer of the object
// data, the link-time patching of a section, the object file writer and the registration of
// the internal assembler.
#include "asmout/coffobj.h"

#include <algorithm>
#include <cstring>

#include "asmout/objfile.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Records

std::array<uint8_t, coff_header_size> tcoffheader::to_bytes() const {
    // Each field goes out little-endian at its fixed offset, so the bytes depend neither on the
    // host's byte order nor on struct padding. The signed fields are cast to unsigned and keep
    // their bit pattern.
    std::array<uint8_t, coff_header_size> b{};
    put_le16(&b[0], machine);
    put_le16(&b[2], static_cast<uint16_t>(section_count));
    put_le32(&b[4], time_stamp);
    put_le32(&b[8], static_cast<uint32_t>(symbol_table_pos));
    put_le32(&b[12], static_cast<uint32_t>(symbol_count));
    put_le16(&b[16], optional_header_size);
    put_le16(&b[18], flags);
    return b;
}

// The caller must supply 20 readable bytes, since no length is passed in. Section count, table
// position and symbol count come back signed, so a set top bit gives a negative number.
tcoffheader tcoffheader::from_bytes(const uint8_t* p) {
    tcoffheader h;
    h.machine = get_le16(p);
    h.section_count = static_cast<int16_t>(get_le16(p + 2));
    h.time_stamp = get_le32(p + 4);
    h.symbol_table_pos = static_cast<int32_t>(get_le32(p + 8));
    h.symbol_count = static_cast<int32_t>(get_le32(p + 12));
    h.optional_header_size = get_le16(p + 16);
    h.flags = get_le16(p + 18);
    return h;
}

// An 8-character name fills its field with no terminating NUL, which is why name_text searches
// within the array instead of treating it as a C string.
std::array<uint8_t, coff_section_header_size> tcoffsechdr::to_bytes() const {
    std::array<uint8_t, coff_section_header_size> b{};
    std::copy(name.begin(), name.end(), b.begin());
    put_le32(&b[8], virtual_size);
    put_le32(&b[12], virtual_address);
    put_le32(&b[16], raw_size);
    put_le32(&b[20], raw_pos);
    put_le32(&b[24], reloc_pos);
    put_le32(&b[28], line_pos);
    put_le16(&b[32], reloc_count);
    put_le16(&b[34], line_count);
    put_le32(&b[36], flags);
    return b;
}

tcoffsechdr tcoffsechdr::from_bytes(const uint8_t* p) {
    tcoffsechdr h;
    std::copy(p, p + 8, h.name.begin());
    h.virtual_size = get_le32(p + 8);
    h.virtual_address = get_le32(p + 12);
    h.raw_size = get_le32(p + 16);
    h.raw_pos = get_le32(p + 20);
    h.reloc_pos = get_le32(p + 24);
    h.line_pos = get_le32(p + 28);
    h.reloc_count = get_le16(p + 32);
    h.line_count = get_le16(p + 34);
    h.flags = get_le32(p + 36);
    return h;
}

std::string tcoffsechdr::name_text() const {
    const auto end = std::find(name.begin(), name.end(), uint8_t{0});
    return std::string(name.begin(), end);
}

// The record is 10 bytes on disk, while the struct is usually padded to 12 in memory. Copying the
// struct itself would therefore shift each following record.
std::array<uint8_t, coff_reloc_size> coffreloc::to_bytes() const {
    std::array<uint8_t, coff_reloc_size> b{};
    put_le32(&b[0], address);
    put_le32(&b[4], symbol);
    put_le16(&b[8], type);
    return b;
}

coffreloc coffreloc::from_bytes(const uint8_t* p) {
    return {get_le32(p), get_le32(p + 4), get_le16(p + 8)};
}

// An 18-byte record, again smaller than the padded struct. The name field is copied raw;
// write_symbol has already chosen between inline characters and a string-table offset.
std::array<uint8_t, coff_symbol_size> coffsymbol::to_bytes() const {
    std::array<uint8_t, coff_symbol_size> b{};
    std::copy(name.begin(), name.end(), b.begin());
    put_le32(&b[8], value);
    put_le16(&b[12], static_cast<uint16_t>(section));
    put_le16(&b[14], type);
    b[16] = storage_class;
    b[17] = aux_count;
    return b;
}

coffsymbol coffsymbol::from_bytes(const uint8_t* p) {
    coffsymbol s;
    std::copy(p, p + 8, s.name.begin());
    s.value = get_le32(p + 8);
    s.section = static_cast<int16_t>(get_le16(p + 12));
    s.type = get_le16(p + 14);
    s.storage_class = p[16];
    s.aux_count = p[17];
    return s;
}

// ---------------------------------------------------------------------------------------------
// Section names and flags

// The exception entries of `sec_pdata` get their own ".pdata" section, which the image's
// exception directory points at; stubs are code.
const std::array<std::string_view, TAsmSectiontype_count> coff_section_names = {
#define SECTION(kind, gas, gas_pic, coff, object, options, alignment) coff,
#include "asmout/data/sections.def"
};

namespace {

// PE section characteristics.
constexpr uint32_t scn_code = 0x00000020;
constexpr uint32_t scn_initialized_data = 0x00000040;
constexpr uint32_t scn_uninitialized_data = 0x00000080;
constexpr uint32_t scn_remove = 0x00000800;
constexpr uint32_t scn_discardable = 0x02000000;
constexpr uint32_t scn_execute = 0x20000000;
constexpr uint32_t scn_read = 0x40000000;
constexpr uint32_t scn_write = 0x80000000;
// Bits 20 to 23 hold the alignment as a nibble, so both directions shift by 20.
constexpr uint32_t scn_align_mask = 0x00F00000;

/// The alignment nibble of each power of two from 1 to 64.
constexpr std::array<std::pair<int32_t, uint32_t>, 7> alignment_nibbles = {{
    {1, 0x1}, {2, 0x2}, {4, 0x3}, {8, 0x4}, {16, 0x5}, {32, 0x6}, {64, 0x7}}};

} // namespace

// A loaded section is classed as code first, then data, then uninitialized, so an executable
// section that also has oso_Data counts as code. Example: loaded, executable, not writable,
// alignment 4 gives 0x20 | 0x20000000 | 0x40000000 | 0x300000 = 0x60300020.
uint32_t coff_pe_encode_section_flags(TObjSectionOptions options, int32_t alignment) {
    uint32_t flags;
    if (options.contains(oso_load)) {
        if (options.contains(oso_executable))
            flags = scn_code | scn_execute;
        else if (options.contains(oso_Data))
            flags = scn_initialized_data;
        else
            flags = scn_uninitialized_data;
        flags |= options.contains(oso_write) ? scn_write | scn_read : scn_read;
    } else {
        // An unloaded section gets no content, read or write bits, whatever its other options say.
        flags = scn_discardable;
    }
    // An alignment missing from the table, such as 3 or 128, is written as 16 bytes.
    uint32_t nibble = 0x5;
    for (const auto& [value, bits] : alignment_nibbles)
        if (value == alignment) nibble = bits;
    return flags | (nibble << 20);
}

// Not an exact inverse of the encoder: a discardable section comes back as both debug and noload,
// and oso_Data means merely that the uninitialized bit is clear. Example: 0x60300020 gives
// executable, Data, load, readonly and alignment 4.
void coff_pe_decode_section_flags(uint32_t flags, TObjSectionOptions& options, int32_t& alignment) {
    options = {};
    if (flags & scn_code) options.include(oso_executable);
    if (flags & scn_discardable) options.include(oso_debug);
    if ((flags & scn_uninitialized_data) == 0) options.include(oso_Data);
    options.include((flags & (scn_remove | scn_discardable)) ? oso_noload : oso_load);
    options.include((flags & scn_write) ? oso_write : oso_readonly);
    const uint32_t nibble = (flags & scn_align_mask) >> 20;
    // Nibble 0 and nibbles outside the table give 4, unlike the encoder's fallback of 16.
    alignment = 4;
    for (const auto& [value, bits] : alignment_nibbles)
        if (bits == nibble) alignment = value;
}

// ---------------------------------------------------------------------------------------------
// TCoffObjSection

TCoffObjSection::TCoffObjSection(TFPHashObjectList* list, std::string_view name, int32_t alignment,
                                 TObjSectionOptions options)
    : TObjSection(list, name, alignment, options) {}

// The symbol size is kept because fixup_relocs subtracts it from the field when the target lies in
// a common section.
void TCoffObjSection::add_reloc(int32_t offset, TObjSymbol* symbol, int32_t symbol_size,
                                TObjRelocationType kind) {
    relocations.push_back(TObjRelocation::create_symbol_size(offset, symbol, symbol_size, kind));
}

// Each field is read, adjusted by its relocation kind and written back in place. The adjustment
// adds to what the field holds, so a second run over the same data would apply the addresses
// twice.
void TCoffObjSection::fixup_relocs() {
    bool has_relocations = false;
    for (const auto& r : relocations)
        has_relocations = has_relocations || r != nullptr;
    // A list that is empty or holds nothing but null entries needs no data, so this return comes
    // before the data check.
    if (!has_relocations) return;
    if (!data) raise_internal_error(200205183);
    for (const auto& owned : relocations) {
        TObjRelocation* r = owned.get();
        if (!r || r->reloc_type == RELOC_NONE) continue;
        if (r->reloc_type == RELOC_ZERO) {
            // A place outside the data was refused when it was read.
            write_word(r->data_offset, 0);
            continue;
        }
        uint32_t v = 0;
        // The reader and the writers only make relocations for places inside the data.
        if (!read_word(r->data_offset, v)) raise_internal_error(200205183);
        // A symbol takes precedence over a section. A section relocation aims at the section's
        // start, and any offset into it is already in the field.
        TObjSection* target;
        int32_t target_address;
        if (r->symbol) {
            target = r->symbol->section;
            target_address = r->symbol->address();
        } else if (r->section) {
            target = r->section;
            target_address = r->section->mem_pos;
        } else {
            raise_internal_error(200205183);
        }
        // A symbol still without a section at this point was not resolved, and there is no address
        // to patch in.
        if (!target) raise_internal_error(200205183);
        // Debug sections may refer to code the linker dropped; from other sections such a
        // reference is an internal error.
        if (!target->used && !options.contains(oso_debug)) raise_internal_error(200603061);
        // Within one object the field already includes the symbol's offset in its section, as
        // write_reloc stored it, so just the section's position is added. For a target in another
        // object the field lacks that offset, and the symbol's full address is used.
        const bool same_object = target->owner_data == owner_data;
        const int32_t target_coff_address =
            same_object ? static_cast<TCoffObjSection*>(target)->coff_address : 0;
        switch (r->reloc_type) {
        case RELOC_ABSOLUTE:
            // The field of a reference to a common symbol carries the symbol's size, which must
            // come off before the address goes on. Otherwise the section's virtual address from
            // the file header is removed. Example: field 0x4010, coff_address 0x4000 and mem_pos
            // 0x1000 give 0x1010.
            if (target->options.contains(oso_common))
                v -= static_cast<uint32_t>(r->reloc_symbol_size);
            else if (same_object)
                v -= static_cast<uint32_t>(target_coff_address);
            v += static_cast<uint32_t>(same_object ? target->mem_pos : target_address);
            // The image base is what separates an absolute address from an image-relative one; the
            // RELOC_RVA case leaves it out.
            if (target->owner_data) v += static_cast<uint32_t>(target->owner_data->linked_image_base);
            break;
        case RELOC_RVA:
            if (same_object) v -= static_cast<uint32_t>(target_coff_address);
            v += static_cast<uint32_t>(same_object ? target->mem_pos : target_address);
            break;
        case RELOC_RELATIVE:
            // The distance counts from the end of the 4-byte field. Example: target 0x2000,
            // mem_pos 0x1000 and data_offset 0x10 give 0x2000 - 0x1000 - 0x14 = 0xFEC.
            v += static_cast<uint32_t>(target_address - mem_pos - (r->data_offset + 4));
            break;
        case RELOC_RELATIVE_24: {
            // The sum is done in 64 bits so that a far target cannot wrap around and pass the
            // range check. Example: place 0x1000 and target 0x1100 give (0x100 - 8) >> 2 = 0x3E.
            const int64_t place = int64_t{mem_pos} + r->data_offset;
            // The word displacement from the instruction after next, as the pipeline sees it.
            const int64_t d = (int64_t{target_address} - place - 8) >> 2;
            // The field is a signed 24-bit word count, which reaches about 32 MB either way.
            if (d < -(int64_t{1} << 23) || d > (int64_t{1} << 23) - 1) {
                // Only a file read in can ask for such a branch; the compiler makes none.
                if (!owner_data || !owner_data->read_from_file) raise_internal_error(200606085);
                emit_comment(level_error, "ARM branch target out of range in " + full_name());
                // The field keeps its old value and the loop goes on, so further branches out of
                // range are reported too.
                continue;
            }
            // The displacement is or-ed in, which keeps the condition and opcode in the top byte
            // but requires the low 24 bits to be zero beforehand.
            v |= static_cast<uint32_t>(d) & 0x00FFFFFFu;
            break;
        }
        case RELOC_ZERO:
        case RELOC_NONE: break;
        }
        write_word(r->data_offset, v);
    }
}

// ---------------------------------------------------------------------------------------------
// TCoffObjData

namespace {

// Passed to the base class as its section maker. The static_casts to TCoffObjSection in this code
// rely on the object data's sections being made here.
TObjSection* create_pecoff_section(TFPHashObjectList* list, std::string_view name,
                                   int32_t alignment, TObjSectionOptions options) {
    return new TPECoffObjSection(list, name, alignment, options);
}

} // namespace

// The section class is set before the sections are created, so that .text, .data and .bss are of
// that class as well.
TCoffObjData::TCoffObjData(const std::string& name, TObjSectionClass cls) : TObjData(name) {
    section_class = cls;
    create_section_for_type(sec_code, "", secorder_default);
    create_section_for_type(sec_data, "", secorder_default);
    create_section_for_type(sec_bss, "", secorder_default);
}

// Example: sec_code with part "foo" and the default order gives ".text.n_foo". The infixes .b_,
// .n_ and .z_ sort alphabetically in begin, default, end order.
std::string TCoffObjData::section_name(TAsmSectiontype kind, std::string_view part,
                                       TAsmSectionOrder order) {
    std::string result(coff_section_names[kind]);
    if (part.empty() || !use_sections_per_function()) return result;
    switch (order) {
    case secorder_begin: result += ".b_"; break;
    case secorder_end: result += ".z_"; break;
    case secorder_default: result += ".n_"; break;
    }
    return result + std::string(part);
}

void TCoffObjData::create_debug_sections() {
    if (target_dbg.id != dbg_stabs) return;
    stab_section = create_section_for_type(sec_stab, "", secorder_default);
    stabstr_section = create_section_for_type(sec_stabstr, "", secorder_default);
}

// Stores the part of the value known now and records a relocation for the rest. The relocation
// must be added before the bytes are written, because its place is taken from the section's
// current size.
void TCoffObjData::write_reloc(int32_t value, int32_t length, TObjSymbol* symbol,
                               TObjRelocationType kind) {
    TObjSection* cur = current_section;
    if (!cur) raise_internal_error(200403072);
    auto v = static_cast<uint32_t>(value);
    if (!symbol) {
        if (kind == RELOC_RVA) raise_internal_error(200603033);
    } else {
        const int32_t place = cur->mem_pos + cur->size;
        const bool common = symbol->binding == AB_COMMON;
        // A common symbol has no place in a section yet, so its address counts as 0.
        const auto a = static_cast<uint32_t>(common ? 0 : symbol->address());
        if (symbol->section == cur && !common) {
            switch (kind) {
            case RELOC_ABSOLUTE:
            case RELOC_RVA:
                // The target's offset goes into the field and the relocation names the section
                // alone, matching how fixup_relocs adds just the section's position.
                cur->add_section_reloc(place, cur, kind);
                v += a;
                break;
            case RELOC_RELATIVE:
                // A distance inside one section is final already and needs no relocation. It
                // counts from the end of the field: symbol at 8, section size 0x20 and length 4
                // give 8 - 4 - 0x20 = -0x1C.
                v += a - static_cast<uint32_t>(length) - static_cast<uint32_t>(cur->size);
                break;
            case RELOC_RELATIVE_24:
            case RELOC_ZERO:
            case RELOC_NONE: raise_internal_error(200604013);
            }
        } else {
            // A symbol with a known section is reduced to that section plus an offset in the
            // field. Relative references, and symbols that are common or have no section, keep the
            // symbol itself.
            if (symbol->section && !common && kind != RELOC_RELATIVE)
                cur->add_section_reloc(place, symbol->section, kind);
            else
                cur->add_symbol_reloc(place, symbol, kind);
            if (kind != RELOC_RELATIVE && symbol->section) v += a;
            // fixup_relocs assumes the field ends 4 bytes after its start, so another length is
            // corrected here; for length 4 this changes nothing.
            if (kind == RELOC_RELATIVE) v -= static_cast<uint32_t>(length - 4);
        }
    }
    uint8_t bytes[4];
    put_le32(bytes, v);
    if (length > 0) cur->write(bytes, std::min(length, 4));
}

const TObjDataClass TPECoffObjData::object_class = {
    "TPECoffObjData",
    [](const std::string& name) -> TObjData* { return new TPECoffObjData(name); }};

TPECoffObjData::TPECoffObjData(const std::string& name)
    : TCoffObjData(name, &create_pecoff_section) {}

// ---------------------------------------------------------------------------------------------
// TCoffObjOutput

TCoffObjOutput::TCoffObjOutput(tobjectwriter* writer) : TObjOutput(writer) {}

TPECoffObjOutput::TPECoffObjOutput(tobjectwriter* writer) : TCoffObjOutput(writer) {
    // Makes the writer work with object data whose sections are COFF sections, which the casts in
    // write_objdata depend on.
    objdata_class = &TPECoffObjData::object_class;
}

// Offsets count from the start of the string table, whose first 4 bytes are its size. The first
// name therefore gets 4, and after a 10-character name with its NUL the next gets 15. Equal names
// are not merged.
uint32_t TCoffObjOutput::add_string(std::string_view name) {
    const auto offset = static_cast<uint32_t>(string_buffer.size() + 4);
    string_buffer.insert(string_buffer.end(), name.begin(), name.end());
    string_buffer.push_back(0);
    return offset;
}

// A longer name leaves the first 4 name bytes zero, which marks the next 4 as a string-table
// offset. The caller must append aux_count auxiliary records itself and count them in
// symbol_count.
void TCoffObjOutput::write_symbol(std::string_view name, uint32_t value, int16_t section,
                                  uint8_t storage_class, uint8_t aux_count) {
    coffsymbol s;
    if (name.size() <= 8)
        std::copy(name.begin(), name.end(), s.name.begin());
    else
        put_le32(s.name.data() + 4, add_string(name));
    s.value = value;
    s.section = section;
    s.storage_class = storage_class;
    s.aux_count = aux_count;
    const auto bytes = s.to_bytes();
    symbol_buffer.insert(symbol_buffer.end(), bytes.begin(), bytes.end());
    ++symbol_count;
}

void TCoffObjOutput::write_section_symbol(TCoffObjSection& sec) {
    // The .file symbol and each section take two records apiece, so half the record index is the
    // 1-based section number: index 2 gives 1, index 4 gives 2. Another record placed between them
    // would break this.
    sec.coff_section_number = static_cast<uint16_t>(symbol_count / 2);
    sec.section_symbol_index = symbol_count;
    write_symbol(sec.name(), static_cast<uint32_t>(sec.mem_pos),
                 static_cast<int16_t>(sec.coff_section_number), coff_class_section, 1);
    std::array<uint8_t, coff_symbol_size> aux{};
    put_le32(&aux[0], static_cast<uint32_t>(sec.size));
    put_le16(&aux[4], static_cast<uint16_t>(sec.relocations.size()));
    symbol_buffer.insert(symbol_buffer.end(), aux.begin(), aux.end());
    ++symbol_count;
}

// Sections come before symbols because each symbol record needs its section's number, and
// write_relocs later needs the indexes stored here. So this must run before any relocation is
// written.
void TCoffObjOutput::write_symbol_table(TObjData& data) {
    symbol_count = 0;
    write_symbol(".file", 0, coff_section_debug, coff_class_file, 1);
    std::array<uint8_t, coff_symbol_size> file_aux{};
    if (current_module) {
        // The source name takes the one auxiliary record: a longer name is cut to 18 bytes, a
        // shorter one is padded with zeros.
        const std::string source = extract_file_name(current_module->main_source);
        std::copy_n(source.begin(), std::min<size_t>(source.size(), coff_symbol_size),
                    file_aux.begin());
    }
    symbol_buffer.insert(symbol_buffer.end(), file_aux.begin(), file_aux.end());
    ++symbol_count;
    for (int32_t i = 0; i < data.sections.count(); ++i)
        write_section_symbol(static_cast<TCoffObjSection&>(*data.section_at(i)));
    for (int32_t i = 0; i < data.symbols.count(); ++i) {
        TObjSymbol* sym = data.symbol_at(i);
        // Local labels get no record of their own; write_relocs reaches them through their
        // section's symbol.
        if (sym->binding == AB_LOCAL && sym->symbol_type == AT_LABEL) continue;
        const int16_t number =
            sym->section
                ? static_cast<int16_t>(static_cast<TCoffObjSection*>(sym->section)->coff_section_number)
                : int16_t{0};
        sym->symbol_index = symbol_count;
        switch (sym->binding) {
        case AB_LOCAL:
            write_symbol(sym->name(), static_cast<uint32_t>(sym->address()), number,
                         coff_class_static, 0);
            break;
        case AB_GLOBAL:
            write_symbol(sym->name(), static_cast<uint32_t>(sym->address()), number,
                         coff_class_external, 0);
            break;
        case AB_NONE:
        case AB_EXTERNAL:
        case AB_COMMON:
            // A common symbol carries its size, an external one 0.
            write_symbol(sym->name(), static_cast<uint32_t>(sym->size), 0, coff_class_external, 0);
            break;
        }
    }
}

// A name over 8 characters becomes "/" and its decimal string-table offset, such as "/4". This may
// still append to the string table, so the headers must be written before it.
void TCoffObjOutput::write_section_header(TCoffObjSection& sec) {
    tcoffsechdr h;
    std::string name = sec.name();
    if (name.size() > 8) name = "/" + std::to_string(add_string(name));
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 8), h.name.begin());
    const bool has_data = sec.options.contains(oso_Data);
    // A section without data records its size here and gets no file position, as it has no bytes
    // in the file.
    h.virtual_size = has_data ? 0 : static_cast<uint32_t>(sec.size);
    h.raw_size = static_cast<uint32_t>(sec.size);
    h.raw_pos = sec.size > 0 && has_data ? static_cast<uint32_t>(sec.data_pos) : 0;
    h.reloc_pos = static_cast<uint32_t>(sec.coff_reloc_pos);
    h.reloc_count = static_cast<uint16_t>(sec.relocations.size());
    h.flags = coff_pe_encode_section_flags(sec.options, sec.alignment);
    const auto bytes = h.to_bytes();
    writer->write(bytes.data(), coff_section_header_size);
}

void TCoffObjOutput::write_relocs(TCoffObjSection& sec) {
    for (const auto& owned : sec.relocations) {
        const TObjRelocation* r = owned.get();
        if (!r) continue;
        coffreloc rec;
        rec.address = static_cast<uint32_t>(r->data_offset);
        if (!r->symbol) {
            rec.symbol = r->section ? static_cast<uint32_t>(r->section->section_symbol_index) : 0;
        } else if (r->symbol->binding == AB_LOCAL && r->reloc_type != RELOC_RELATIVE_24) {
            // Local symbols are relocated through their section; a branch field holds no
            // offset, so a branch names its target's own record.
            rec.symbol = r->symbol->section
                             ? static_cast<uint32_t>(r->symbol->section->section_symbol_index)
                             : 0;
        } else {
            // An index of -1 marks a symbol that write_symbol_table gave no record, so there is
            // nothing to refer to.
            if (r->symbol->symbol_index == -1) raise_internal_error(200602233);
            rec.symbol = static_cast<uint32_t>(r->symbol->symbol_index);
        }
        switch (r->reloc_type) {
        case RELOC_ABSOLUTE: rec.type = coff_reloc_absolute; break;
        case RELOC_RVA: rec.type = coff_reloc_rva; break;
        case RELOC_RELATIVE_24:
            if (!branch_relocations) raise_internal_error(200603312);
            rec.type = coff_reloc_branch24;
            break;
        case RELOC_RELATIVE:
        case RELOC_ZERO:
        case RELOC_NONE: raise_internal_error(200603312);
        }
        const auto bytes = rec.to_bytes();
        writer->write(bytes.data(), coff_reloc_size);
    }
}

// The symbol table is built in memory first, because the headers need its record count and the
// relocations its indexes. File positions are then laid out, and the output is written in that
// same order and checked against them.
bool TCoffObjOutput::write_objdata(TObjData& data) {
    symbol_buffer.clear();
    string_buffer.clear();
    write_symbol_table(data);
    const int32_t count = data.sections.count();
    const auto section = [&](int32_t i) -> TCoffObjSection& {
        return static_cast<TCoffObjSection&>(*data.section_at(i));
    };
    // Data begins after all headers: with 3 sections at 20 + 3 * 40 = 140. The loop then moves the
    // position on past each section's data.
    int32_t position = coff_header_size + coff_section_header_size * count;
    for (int32_t i = 0; i < count; ++i)
        section(i).set_datapos(position);
    bool any_relocation = false;
    for (int32_t i = 0; i < count; ++i) {
        TCoffObjSection& sec = section(i);
        // The relocation tables follow all section data, in section order, and the symbol table
        // starts where the last one ends.
        sec.coff_reloc_pos = position;
        position += coff_reloc_size * static_cast<int32_t>(sec.relocations.size());
        any_relocation = any_relocation || !sec.relocations.empty();
    }
    tcoffheader header;
    header.section_count = static_cast<int16_t>(count);
    header.symbol_table_pos = position;
    header.symbol_count = symbol_count;
    header.flags = static_cast<uint16_t>(coff_object_flags |
                                         (any_relocation ? 0 : coff_flag_relocs_stripped));
    const auto header_bytes = header.to_bytes();
    writer->write(header_bytes.data(), coff_header_size);
    for (int32_t i = 0; i < count; ++i)
        write_section_header(section(i));
    for (int32_t i = 0; i < count; ++i) {
        TCoffObjSection& sec = section(i);
        if (!sec.data) continue;
        writer->write_zeros(sec.data_fill);
        // Stops if the padding did not bring the file to the position already written in the
        // section header.
        if (writer->object_size != sec.data_pos) raise_internal_error(200603052);
        writer->write_array(*sec.data);
    }
    for (int32_t i = 0; i < count; ++i)
        write_relocs(section(i));
    if (writer->object_size != position) raise_internal_error(200603051);
    writer->write(symbol_buffer.data(), static_cast<int32_t>(symbol_buffer.size()));
    uint8_t size[4];
    // The size counts its own 4 bytes, so an empty string table is written as 4.
    put_le32(size, static_cast<uint32_t>(string_buffer.size() + 4));
    writer->write(size, 4);
    writer->write(string_buffer.data(), static_cast<int32_t>(string_buffer.size()));
    symbol_buffer.clear();
    string_buffer.clear();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The internal assembler and its registration

TPECoffassembler::TPECoffassembler(bool smart) : TInternalAssembler(smart) {
    // Gives the inherited assembler code a way to create the writer without knowing its class.
    object_output_class = [](tobjectwriter* writer) -> std::unique_ptr<TObjOutput> {
        return std::make_unique<TPECoffObjOutput>(writer);
    };
}

const tasminfo as_arm_pecoffwince_info = {
    as_arm_pecoffwince, "PECOFFWINCE", "", "", system_arm_wince, {af_outputbinary}, ".L", ""};

void coffobj_init() {
    register_assembler(as_arm_pecoffwince_info, [](bool smart) -> std::unique_ptr<TAssembler> {
        return std::make_unique<TPECoffassembler>(smart);
    });
}

} // namespace kqc
