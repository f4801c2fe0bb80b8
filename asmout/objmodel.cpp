// The object model: symbols, relocations, sections, object data, and the format-neutral output
// and input steps.
#include "asmout/objmodel.h"

#include <algorithm>
#include <limits>

#include "asmout/objfile.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/verbose.h"

namespace kqc {

namespace {

// The SECTION macro below keeps only the object name, the options and the alignment of a row and
// drops its kind. The rows in sections.def must therefore stand in the order of TAsmSectiontype,
// or section_type_info[kind] would give another kind's entry.
constexpr TObjSectionOptions code_options = {oso_Data, oso_load, oso_readonly, oso_executable,
                                              oso_keep};
constexpr TObjSectionOptions data_options = {oso_Data, oso_load, oso_write, oso_keep};
constexpr TObjSectionOptions idata_options = {oso_Data, oso_load, oso_write};
constexpr TObjSectionOptions rodata_options = {oso_Data, oso_load, oso_readonly};
constexpr TObjSectionOptions debug_options = {oso_Data, oso_noload, oso_debug};
constexpr TObjSectionOptions no_options = {};
// Without oso_Data the section gets no byte buffer: it can grow through alloc, but a write to it
// is internal error 200602289. The same holds for the thread variable options below.
constexpr TObjSectionOptions bss_options = {oso_load, oso_write, oso_keep};
constexpr TObjSectionOptions threadvar_options = {oso_load, oso_write};
constexpr TObjSectionOptions pdata_options = {oso_Data, oso_load, oso_readonly, oso_keep};
constexpr TObjSectionOptions stub_options = {oso_Data, oso_load, oso_readonly, oso_executable};

} // namespace

// The exception entries of `sec_pdata` are data: without it they could not be written into a
// section of their own, and the image's exception directory would have nothing to point at.
const std::array<tsectiontypeinfo, TAsmSectiontype_count> section_type_info = {{
#define SECTION(kind, gas, gas_pic, coff, object, options, alignment) {object, options, alignment},
#include "asmout/data/sections.def"
}};

// ---------------------------------------------------------------------------------------------
// TObjSymbol

TObjSymbol::TObjSymbol(TFPHashObjectList* list, std::string_view name) : TFPHashObject(list, name) {}

int32_t TObjSymbol::address() const {
    // The result is final only after set_mempos has placed the section; until then mem_pos is 0
    // and this is just the offset.
    return section ? section->mem_pos + offset : 0;
}

void TObjSymbol::set_address(uint8_t pass, TObjSection* sec, TAsmsymbind bind, TAsmsymtype typ) {
    if (bind != AB_COMMON && bind != AB_LOCAL && bind != AB_GLOBAL) raise_internal_error(200603016);
    if (!sec) raise_internal_error(200603017);
    // A new symbol has defining_pass 0, the same as the first pass, so the external binding is
    // tested first. Otherwise the first definition in pass 0 would be taken for a duplicate.
    if (binding == AB_EXTERNAL) {
        binding = bind;
        symbol_type = typ;
    } else if (defining_pass == pass) {
        // The user's error is the duplicate; moving the first definition would only add an
        // internal error for the same fault.
        emit_message1(msgid::asmw_e_asmduplicatelabel, name());
        return;
    }
    defining_pass = pass;
    // A symbol placed at offset 100 in one pass may land at 96 in the next, but 104 raises the
    // error. The comparison makes sense only if the section sizes were reset between the passes.
    if (section && offset < sec->size) raise_internal_error(200603014);
    section = sec;
    // The current size becomes the offset, so a symbol must be defined before the bytes that
    // follow it are allocated or written.
    offset = sec->size;
}

// ---------------------------------------------------------------------------------------------
// TObjRelocation

std::unique_ptr<TObjRelocation> TObjRelocation::create(int32_t data_offset, TObjSymbol* symbol,
                                                       TObjRelocationType kind) {
    if (!symbol) raise_internal_error(200603034);
    auto r = std::make_unique<TObjRelocation>();
    r->data_offset = data_offset;
    r->symbol = symbol;
    r->reloc_type = kind;
    return r;
}

std::unique_ptr<TObjRelocation> TObjRelocation::create_symbol_size(int32_t data_offset,
                                                                   TObjSymbol* symbol,
                                                                   int32_t symbol_size,
                                                                   TObjRelocationType kind) {
    if (!symbol) raise_internal_error(200603035);
    auto r = std::make_unique<TObjRelocation>();
    r->data_offset = data_offset;
    r->symbol = symbol;
    r->reloc_symbol_size = symbol_size;
    r->reloc_type = kind;
    return r;
}

std::unique_ptr<TObjRelocation> TObjRelocation::create_section(int32_t data_offset,
                                                               TObjSection* section,
                                                               TObjRelocationType kind) {
    if (!section) raise_internal_error(200603036);
    auto r = std::make_unique<TObjRelocation>();
    r->data_offset = data_offset;
    // The symbol stays null, which marks the section itself as the target.
    r->section = section;
    r->reloc_type = kind;
    return r;
}

// ---------------------------------------------------------------------------------------------
// TObjStabEntry

std::array<uint8_t, TObjStabEntry::byte_size> TObjStabEntry::to_bytes() const {
    std::array<uint8_t, byte_size> b{};
    // Shifting out single bytes gives the same layout on any host: the string offset in bytes 0 to
    // 3, type in 4, other in 5, the description in 6 and 7, the value in 8 to 11. A description of
    // 0x0102 is stored as 02 01.
    const auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, static_cast<uint32_t>(string_offset));
    b[4] = stab_type;
    b[5] = stab_other;
    b[6] = static_cast<uint8_t>(stab_desc);
    b[7] = static_cast<uint8_t>(stab_desc >> 8);
    put32(8, static_cast<uint32_t>(stab_value));
    return b;
}

TObjStabEntry TObjStabEntry::from_bytes(const uint8_t* p) {
    const auto get32 = [&](int at) {
        // Each byte is widened to an unsigned 32-bit value before the shift, so a top byte of 0x80
        // or more does not overflow a signed int. The caller must supply at least byte_size
        // readable bytes.
        return static_cast<int32_t>(static_cast<uint32_t>(p[at]) | (uint32_t{p[at + 1]} << 8) |
                                    (uint32_t{p[at + 2]} << 16) | (uint32_t{p[at + 3]} << 24));
    };
    TObjStabEntry e;
    e.string_offset = get32(0);
    e.stab_type = p[4];
    e.stab_other = p[5];
    e.stab_desc = static_cast<uint16_t>(p[6] | (p[7] << 8));
    e.stab_value = get32(8);
    return e;
}

// ---------------------------------------------------------------------------------------------
// TObjSection

TObjSection::TObjSection(TFPHashObjectList* list, std::string_view name, int32_t alignment,
                         TObjSectionOptions options)
    : TFPHashObject(list, name), alignment(alignment) {
    set_options(options);
}

TObjSection::~TObjSection() = default;

void TObjSection::fixup_relocs() {}

void TObjSection::set_options(TObjSectionOptions add) {
    options += add;
    // Options are only ever added, and a buffer that exists is kept, so repeating oso_Data does
    // not lose bytes already written.
    if (options.contains(oso_Data) && !data) data = std::make_unique<tdynamicarray>(4096);
}

int32_t TObjSection::write(const void* buffer, int32_t length) {
    if (!data) raise_internal_error(200602289);
    // alloc raises size without adding bytes, so after a sizing pass the two disagree. The size
    // has to be put back, as reset_section_positions does, before the first byte is written.
    if (data->size() != size) raise_internal_error(200602281);
    const int32_t at = size;
    if (length > 0) {
        // read_word and write_word move the position of the same array, so each append seeks to
        // the end again.
        data->seek(size);
        data->write(buffer, length);
        size += length;
    }
    return at;
}

int32_t TObjSection::write_str(const std::string& s) {
    return write(s.data(), static_cast<int32_t>(s.size()));
}

int32_t TObjSection::write_zeros(int32_t n) {
    static constexpr uint8_t zeros[1024] = {};
    if (n > 1024) raise_internal_error(200404082);
    if (n <= 0) return size;
    return write(zeros, n);
}

namespace {

/// Positions and sizes stay within what a 32-bit image holds, whatever sizes a file claims.
int32_t clamped_position(int64_t v) {
    // The sum is formed in 64 bits by the callers and cut here: 2147483000 plus 1000 becomes
    // 2147483647 instead of wrapping to a negative position.
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

int32_t aligned_position(int32_t position, int32_t alignment) {
    // An alignment of 0 or 1 leaves the position alone, so align_value is never called with 0.
    return alignment > 1 ? clamped_position(align_value(position, alignment)) : position;
}

} // namespace

void TObjSection::alloc(int32_t n) {
    size = clamped_position(int64_t{size} + n);
}

void TObjSection::set_mempos(int32_t& position) {
    // From position 100, a section of 20 bytes aligned to 16 gets mem_pos 112 and leaves position
    // at 132 for the next one. Sections must be passed in their memory order, sharing one
    // position.
    mem_pos = aligned_position(position, alignment);
    position = clamped_position(int64_t{mem_pos} + size);
}

void TObjSection::set_datapos(int32_t& position) {
    if (options.contains(oso_Data)) {
        // From position 70, 5 bytes aligned to 16 give data_pos 80, data_fill 10 and a new
        // position of 85. Whoever writes the file must put out those 10 filler bytes, or the data
        // lands too early.
        const int32_t old = position;
        data_pos = aligned_position(position, alignment);
        data_fill = data_pos - old;
        position = clamped_position(int64_t{data_pos} + size);
    } else {
        data_pos = position;
    }
}

void TObjSection::add_symbol_reloc(int32_t offset, TObjSymbol* symbol, TObjRelocationType kind) {
    // The section owns the relocation, but the relocation only points to its symbol, which must
    // live as long as it does.
    relocations.push_back(TObjRelocation::create(offset, symbol, kind));
}

void TObjSection::add_section_reloc(int32_t offset, TObjSection* section,
                                    TObjRelocationType kind) {
    relocations.push_back(TObjRelocation::create_section(offset, section, kind));
}

void TObjSection::add_symbol_define(TObjSymbol* symbol) {
    if (symbol->binding == AB_GLOBAL) symbol_defines.push_back(symbol);
}

void TObjSection::release_data() {
    data.reset();
    // Clearing a vector keeps its capacity, hence the request to shrink. The size and positions
    // are not touched, but with the buffer gone read_word and write_word give false and write
    // raises its internal error.
    relocations.clear();
    relocations.shrink_to_fit();
    symbol_defines.clear();
    symbol_defines.shrink_to_fit();
    full_name_.clear();
}

const std::string& TObjSection::full_name() {
    // An empty string means not built yet. The first call fixes the text, so owner_data must be
    // set before it; a later change of owner or name would not show until release_data clears the
    // cache.
    if (full_name_.empty())
        full_name_ = owner_data ? owner_data->name + "(" + name() + ")" : name();
    return full_name_;
}

bool TObjSection::read_word(int32_t offset, uint32_t& value) const {
    // For 10 bytes of data the last valid offset is 6. Subtracting from the size, rather than
    // adding to the offset, avoids overflow for huge offsets, and with fewer than 4 bytes the
    // bound is negative and every offset fails.
    if (!data || offset < 0 || offset > data->size() - 4) return false;
    uint8_t b[4];
    data->seek(offset);
    if (data->read(b, 4) != 4) return false;
    value = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
    return true;
}

bool TObjSection::write_word(int32_t offset, uint32_t value) {
    // The bound keeps the overwrite inside existing bytes, so the data never grows here and its
    // length still matches size.
    if (!data || offset < 0 || offset > data->size() - 4) return false;
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    data->seek(offset);
    data->write(b, 4);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TObjData

namespace {

TObjSection* create_plain_section(TFPHashObjectList* list, std::string_view name, int32_t alignment,
                                  TObjSectionOptions options) {
    // The constructor registers the section in the list, which holds it from then on; callers must
    // not delete the returned pointer.
    return new TObjSection(list, name, alignment, options);
}

} // namespace

// The factory returns a bare pointer that the caller has to own; both new_objdata methods wrap it
// in a unique_ptr at once.
const TObjDataClass TObjData::object_class = {
    "TObjData", [](const std::string& name) -> TObjData* { return new TObjData(name); }};

TObjData::TObjData(const std::string& file_name)
    : name(cut_string(extract_file_name(file_name), 80)), section_class(&create_plain_section) {}

TObjData::~TObjData() {
    // The assembler symbols outlive this object data: they must not keep pointing into it.
    clear_asm_symbol_cache();
}

std::string TObjData::section_name(TAsmSectiontype kind, std::string_view part,
                                   TAsmSectionOrder order) {
    // For a kind named .text and the part foo, the three orders give .text.b_foo, .text.n_foo and
    // .text.z_foo. The letters b, n and z sort in that order, so sorting by name puts begin first
    // and end last.
    std::string result(section_type_info[kind].name);
    if (part.empty()) return result;
    switch (order) {
    case secorder_begin: result += ".b_"; break;
    case secorder_end: result += ".z_"; break;
    case secorder_default: result += ".n_"; break;
    }
    return result + std::string(part);
}

TObjSectionOptions TObjData::section_type_options(TAsmSectiontype kind) {
    return section_type_info[kind].options;
}

int32_t TObjData::section_type_align(TAsmSectiontype kind) {
    return section_type_info[kind].alignment;
}

TObjSection* TObjData::create_section(std::string_view sec_name, int32_t alignment,
                                      TObjSectionOptions options, bool reuse) {
    // When a section is found, the alignment and options passed in are ignored.
    TObjSection* sec = reuse ? find_section(sec_name) : nullptr;
    if (!sec) {
        sec = section_class(&sections, sec_name, alignment, options);
        // The section constructor does not know its owner, so it is set here. set_section refuses
        // a section without this link, and full_name needs it for the prefix.
        sec->owner_data = this;
    }
    current_section = sec;
    return sec;
}

void TObjData::create_debug_sections() {}

void TObjData::write_reloc(int32_t, int32_t, TObjSymbol*, TObjRelocationType) {
    abstract_error();
}

void TObjData::before_alloc() {
    if (!stab_section) return;
    // This reserves exactly what before_write later writes, one stab entry and one string byte. If
    // the two differed, offsets in the stab sections would shift between the sizing and the write
    // pass.
    stab_section->alloc(TObjStabEntry::byte_size);
    if (stabstr_section) stabstr_section->alloc(1);
}

void TObjData::before_write() {
    if (!stab_section) return;
    // The zero entry only holds the place of the header, whose count and string size are not known
    // until after_write fills them in.
    stab_section->write_zeros(TObjStabEntry::byte_size);
    if (stabstr_section) stabstr_section->write_zeros(1);
}

void TObjData::after_alloc() {
    for (int32_t i = 0; i < sections.count(); ++i) {
        TObjSection* sec = section_at(i);
        // Rounding the sizes up matches the zero padding that after_write adds to sections with
        // data.
        sec->size = aligned_position(sec->size, sec->alignment);
    }
}

void TObjData::after_write() {
    for (int32_t i = 0; i < sections.count(); ++i) {
        TObjSection* sec = section_at(i);
        // A size of 13 with alignment 8 gets 3 zero bytes. Sections without data are skipped
        // because write would raise an error for them, and a gap above 1024 would exceed the limit
        // of write_zeros.
        if (sec->data && sec->alignment > 1)
            sec->write_zeros(static_cast<int32_t>(align_value(sec->size, sec->alignment)) - sec->size);
    }
    if (!stab_section) return;
    // This byte comes after the padding loop and before the header is built, so the string table
    // size stored in the header includes it.
    if (stabstr_section) stabstr_section->write_zeros(1);
    TObjStabEntry header;
    header.string_offset = 1;
    // The header does not count itself: a stab section of 60 bytes holds 5 entries, and the count
    // stored is 4.
    header.stab_desc =
        static_cast<uint16_t>(stab_section->size / TObjStabEntry::byte_size - 1);
    header.stab_value = stabstr_section ? stabstr_section->size : 0;
    if (stab_section->data && stab_section->size >= TObjStabEntry::byte_size) {
        const auto bytes = header.to_bytes();
        // Writing at position 0 replaces the placeholder from before_write without lengthening the
        // data.
        stab_section->data->seek(0);
        stab_section->data->write(bytes.data(), TObjStabEntry::byte_size);
    }
}

TObjSection* TObjData::create_section_for_type(TAsmSectiontype kind, std::string_view part,
                                               TAsmSectionOrder order) {
    // Reuse is on, so asking again for the same kind, part and order, as a later pass does,
    // continues in the same section.
    return create_section(section_name(kind, part, order), section_type_align(kind),
                          section_type_options(kind), true);
}

TObjSection* TObjData::find_section(std::string_view sec_name) const {
    return static_cast<TObjSection*>(sections.find(sec_name));
}

void TObjData::set_section(TObjSection* sec) {
    if (!sec || sec->owner_data != this) raise_internal_error(200403041);
    current_section = sec;
}

TObjSymbol* TObjData::symbol_by_name(std::string_view sym_name) {
    auto* sym = static_cast<TObjSymbol*>(symbols.find(sym_name));
    // The new symbol enters the list through its constructor and stays external until set_address
    // defines it. References and definitions of one name thus share one object, whichever comes
    // first.
    return sym ? sym : new TObjSymbol(&symbols, sym_name);
}

TObjSymbol* TObjData::define_symbol(std::string_view sym_name, TAsmsymbind bind, TAsmsymtype typ) {
    if (!current_section) raise_internal_error(200603051);
    TObjSymbol* sym = symbol_by_name(sym_name);
    current_section->add_symbol_define(sym);
    sym->set_address(current_pass, current_section, bind, typ);
    return sym;
}

TObjSymbol* TObjData::symbol_for_asm_symbol(TAsmSymbol* sym) {
    if (!sym) return nullptr;
    // Only the first use looks the name up. If ref_asm_symbol filled the cache before, the
    // definition takes the path below, where set_address turns the external symbol into a defined
    // one; later passes go that way too.
    if (!sym->cached_objsymbol) {
        sym->cached_objsymbol = define_symbol(sym->name(), sym->bind, sym->typ);
        cached_asm_symbols.push_back(sym);
        return sym->cached_objsymbol;
    }
    TObjSymbol* objsym = sym->cached_objsymbol;
    if (!current_section) raise_internal_error(200603051);
    objsym->set_address(current_pass, current_section, sym->bind, sym->typ);
    current_section->add_symbol_define(objsym);
    return objsym;
}

TObjSymbol* TObjData::ref_asm_symbol(TAsmSymbol* sym) {
    if (!sym) return nullptr;
    // A cached symbol is returned before any check of the current section, so only the first
    // reference needs one.
    if (sym->cached_objsymbol) return sym->cached_objsymbol;
    sym->cached_objsymbol = ref_symbol(sym->name());
    cached_asm_symbols.push_back(sym);
    return sym->cached_objsymbol;
}

TObjSymbol* TObjData::ref_symbol(std::string_view sym_name) {
    if (!current_section) raise_internal_error(200603052);
    return symbol_by_name(sym_name);
}

void TObjData::clear_asm_symbol_cache() {
    // The list holds plain pointers, so every assembler symbol in it must still exist. The cache
    // must be cleared before another object data uses the same symbols, or it would pick up object
    // symbols that belong to this one.
    for (TAsmSymbol* sym : cached_asm_symbols)
        sym->cached_objsymbol = nullptr;
    cached_asm_symbols.clear();
}

void TObjData::write_bytes(const void* buffer, int32_t length) {
    if (!current_section) raise_internal_error(200402251);
    current_section->write(buffer, length);
}

void TObjData::alloc(int32_t length) {
    if (!current_section) raise_internal_error(200402252);
    current_section->alloc(length);
}

void TObjData::align_section(int32_t alignment) {
    if (!current_section) raise_internal_error(200402253);
    // Only the size moves, for example from 10 to 12 with alignment 4; no bytes are added. In a
    // section that is being written, the next write would then fail its length check.
    if (alignment >= 2) current_section->size = aligned_position(current_section->size, alignment);
}

void TObjData::reset_section_positions() {
    for (int32_t i = 0; i < sections.count(); ++i) {
        TObjSection* sec = section_at(i);
        // Symbol offsets are kept so that set_address can compare them with the next pass. Since
        // the data stays as well, a section that already holds bytes would fail the check in write
        // after this.
        sec->size = 0;
        sec->data_pos = 0;
        sec->mem_pos = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// TObjOutput

TObjOutput::TObjOutput(tobjectwriter* writer) : objdata_class(&TObjData::object_class), writer(writer) {}

bool TObjOutput::write_objdata(TObjData&) {
    abstract_error();
}

std::unique_ptr<TObjData> TObjOutput::new_objdata(const std::string& name) {
    std::unique_ptr<TObjData> data(objdata_class->create(name));
    // Either switch is enough, since line information alone also needs the debug sections.
    if (current_settings.global_switches.contains(cs_use_lineinfo) ||
        current_settings.module_switches.contains(cs_debuginfo))
        data->create_debug_sections();
    return data;
}

bool TObjOutput::start_objectfile(const std::string& name) {
    if (!writer->create_file(name)) emit_comment(level_fatal, "Can't create object " + name);
    return true;
}

bool TObjOutput::write_objectfile(TObjData& data) {
    // Errors counted earlier skip the body but still give true, so false stands for a failure in
    // this step. The file created for it got no bytes, and the plain writer's close_file then
    // deletes it.
    const bool written = error_count() != 0 || write_objdata(data);
    // The name is copied before the close, so the message below does not depend on what closing
    // does to the writer.
    const std::string name = writer->written_file_name();
    if (!writer->close_file()) {
        emit_message1(msgid::exec_e_cantcreateobjectfile, name);
        return false;
    }
    return written;
}

void TObjOutput::export_symbol(TObjSymbol* symbol) {
    // Local and external symbols are left out: the first cannot be reached from other objects and
    // the second are not defined here.
    if (symbol && (symbol->binding == AB_GLOBAL || symbol->binding == AB_COMMON))
        writer->write_sym(symbol->name());
}

// ---------------------------------------------------------------------------------------------
// TObjInput

TObjInput::TObjInput() : objdata_class(&TObjData::object_class) {}

bool TObjInput::read_objectfile(tobjectreader&, TObjData&) {
    abstract_error();
}

std::unique_ptr<TObjData> TObjInput::new_objdata(const std::string& name) {
    // Unlike the output's new_objdata, this makes no debug sections, whatever the switches say.
    return std::unique_ptr<TObjData>(objdata_class->create(name));
}

void TObjInput::input_error(const std::string& text) {
    // Nothing in this class sets reading_file_name; the format's reader must do so before its
    // first error, or the message ends without a name.
    emit_comment(level_error, text + " while reading " + reading_file_name);
}

} // namespace kqc
