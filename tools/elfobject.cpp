// The ELF object reader and its conversion to PE-COFF object data (see elfobject.h).
#include "tools/elfobject.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "asmout/objfile.h"

namespace kqc {
namespace {

using bytes = std::vector<uint8_t>;


// These values are the ELF section types, section flags, special section indices, and symbol
// bindings and types that the reader and the conversion test for. Section indices from
// shn_loreserve up are markers rather than positions in the section table.
constexpr uint32_t sht_progbits = 1;
constexpr uint32_t sht_symtab = 2;
constexpr uint32_t sht_strtab = 3;
constexpr uint32_t sht_rela = 4;
constexpr uint32_t sht_nobits = 8;
constexpr uint32_t sht_rel = 9;
constexpr uint32_t sht_init_array = 14;
constexpr uint32_t sht_group = 17;
constexpr uint32_t shf_write = 0x1;
constexpr uint32_t shf_alloc = 0x2;
constexpr uint32_t shf_execinstr = 0x4;
constexpr uint16_t shn_undef = 0;
constexpr uint16_t shn_loreserve = 0xFF00;
constexpr uint16_t shn_abs = 0xFFF1;
constexpr uint16_t shn_common = 0xFFF2;
constexpr uint8_t stb_local = 0;
constexpr uint8_t stt_object = 1;
constexpr uint8_t stt_func = 2;
constexpr uint8_t stt_section = 3;
constexpr uint8_t stt_file = 4;

/// The largest section without bytes in the file that becomes zeros of a section with data: its
/// size is bounded by nothing the file holds.
constexpr uint32_t max_zero_fill = 64u << 20;

// ARM relocation types.
constexpr uint32_t r_arm_none = 0;
// The three branch types pc24, call and jump24 are converted alike; abs32 and sbrel32 patch whole
// words; rel32 is named only to give it an error message of its own.
constexpr uint32_t r_arm_pc24 = 1;
constexpr uint32_t r_arm_abs32 = 2;
constexpr uint32_t r_arm_rel32 = 3;
constexpr uint32_t r_arm_sbrel32 = 9;
constexpr uint32_t r_arm_call = 28;
constexpr uint32_t r_arm_jump24 = 29;
constexpr uint32_t r_arm_v4bx = 40;

// One entry of the section header table. The name stays empty until all headers are read, because
// the table of names is itself one of the sections.
struct elf_section {
    std::string name;
    uint32_t name_offset = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    // For a symbol table, this is the index of the section holding its names.
    uint32_t link = 0;
    // For a relocation section, this is the index of the section whose bytes are to be patched.
    uint32_t info = 0;
    uint32_t alignment = 0;
};

// One entry of a symbol table, with its binding and type already split out of their shared byte.
struct elf_symbol {
    std::string name;
    // For a symbol defined in a section, the conversion takes this as the offset from the start of
    // that section.
    uint32_t value = 0;
    uint32_t size = 0;
    uint8_t binding = 0;
    uint8_t type = 0;
    uint16_t section = 0;
};

/// A 32-bit little-endian ARM relocatable ELF object, checked while read.
struct elf_object {
    bytes raw;
    std::vector<elf_section> sections;
    std::vector<elf_symbol> symbols;

    // Every read of the raw bytes is bounded here. The sum is taken in 64 bits, so two 32-bit
    // header fields cannot wrap round to a small value and pass.
    const uint8_t* at(uint64_t offset, uint64_t length) const {
        if (offset + length > raw.size()) throw tool_error("the ELF object is cut short");
        return raw.data() + offset;
    }

    // The text ends at a zero byte or at the end of the table, whichever comes first. An offset
    // equal to the table's size is refused, so an empty table yields no name at all. The call to
    // at() is needed even after read() has checked the sections, since that check leaves out those
    // of type nobits.
    std::string string_at(const elf_section& table, uint32_t offset) const {
        if (offset >= table.size) throw tool_error("an ELF name lies outside its string table");
        const uint8_t* p = at(table.offset, table.size);
        std::string s;
        for (uint32_t i = offset; i < table.size && p[i] != 0; ++i)
            s += static_cast<char>(p[i]);
        return s;
    }

    void read() {
        // A 32-bit ELF header has 52 bytes. The tests below ask for class 1 (32-bit), data
        // encoding 1 (little-endian), file type 1 (relocatable) and machine 40 (ARM).
        const uint8_t* h = at(0, 52);
        if (std::memcmp(h, "\x7f" "ELF", 4) != 0 || h[4] != 1 || h[5] != 1 || get_le16(h + 16) != 1 ||
            get_le16(h + 18) != 40)
            throw tool_error("not a little-endian 32-bit ARM ELF object");
        const uint32_t table = get_le32(h + 32);
        const uint16_t entry_size = get_le16(h + 46);
        const uint16_t count = get_le16(h + 48);
        const uint16_t names = get_le16(h + 50);
        // The comparison of names with count also refuses a file with no sections, as 0 >= 0
        // holds.
        if (entry_size != 40 || names >= count) throw tool_error("bad ELF section table");
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* s = at(uint64_t{table} + 40u * i, 40);
            elf_section sec;
            sec.name_offset = get_le32(s);
            sec.type = get_le32(s + 4);
            sec.flags = get_le32(s + 8);
            sec.offset = get_le32(s + 16);
            sec.size = get_le32(s + 20);
            sec.link = get_le32(s + 24);
            sec.info = get_le32(s + 28);
            sec.alignment = get_le32(s + 32);
            // A nobits section takes no room in the file, so its offset and size need not describe
            // bytes that exist.
            if (sec.type != sht_nobits) at(sec.offset, sec.size);
            // The conversion casts sizes to int32_t, which this limit keeps from turning negative.
            if (sec.size > 0x7FFFFFFF) throw tool_error("an ELF section is too large");
            sections.push_back(sec);
        }
        // Names need a second pass, since the section that holds them may stand anywhere in the
        // table.
        for (elf_section& sec : sections)
            sec.name = string_at(sections[names], sec.name_offset);
        for (const elf_section& sec : sections) {
            if (sec.type != sht_symtab) continue;
            if (sec.link >= sections.size()) throw tool_error("bad ELF symbol table");
            const uint8_t* p = at(sec.offset, sec.size);
            // A trailing piece shorter than 16 bytes is ignored. Entry 0, the null symbol, is kept
            // so that the symbol index in a relocation can be used on this list unchanged.
            for (uint32_t i = 0; i + 16 <= sec.size; i += 16) {
                elf_symbol sym;
                sym.name = string_at(sections[sec.link], get_le32(p + i));
                sym.value = get_le32(p + i + 4);
                sym.size = get_le32(p + i + 8);
                // The high four bits are the binding and the low four the type: 0x12 gives binding
                // 1 (global) and type 2 (function).
                sym.binding = p[i + 12] >> 4;
                sym.type = p[i + 12] & 0xF;
                sym.section = get_le16(p + i + 14);
                symbols.push_back(sym);
            }
        }
    }
};

// ---------------------------------------------------------------------------------------------
// The conversion

/// The GNU assembler's name of each section kind.
constexpr std::array<std::string_view, TAsmSectiontype_count> gas_section_names = {
#define SECTION(kind, gas, gas_pic, coff, object, options, alignment) gas,
#include "asmout/data/sections.def"
};

/// What an ELF symbol became.
struct symbol_entry {
    TObjSymbol* symbol = nullptr;  ///< external, common, or defined with a name
    TObjSection* section = nullptr; ///< where it is defined (section symbols too)
    uint32_t value = 0;
};

// Fills the PE-COFF data from an ELF object that has been read. Two maps, indexed like the ELF
// tables, carry the results from step to step: section_map_ tells where each section went,
// symbol_map_ what each symbol became. A construct that has no counterpart here throws a
// tool_error.
class converter {
  public:
    converter(const elf_object& elf, TPECoffObjData& data) : elf_(elf), data_(data) {}

    void run() {
        // The order matters: symbols look up their section in section_map_, and relocations need
        // both maps complete.
        convert_sections();
        convert_symbols();
        for (const elf_section& sec : elf_.sections) {
            // RELA entries keep the addend in the entry itself, while the conversion reads it from
            // the word being patched.
            if (sec.type == sht_rela) throw tool_error("RELA relocations in " + sec.name);
            if (sec.type == sht_rel) convert_relocations(sec);
        }
    }

  private:
    /// The section kind whose GNU name is `name` or a prefix of it before a dot; sec_none else.
    static TAsmSectiontype kind_of(const std::string& name) {
        for (size_t k = 1; k < gas_section_names.size(); ++k) {
            const std::string_view gas = gas_section_names[k];
            // An empty name would count as a prefix of every section name that begins with a dot.
            if (gas.empty()) continue;
            // With the GNU name ".text", both ".text" and ".text.foo" match, but ".textual" does
            // not, as no dot follows the prefix. The first match in table order wins.
            if (name == gas || (name.size() > gas.size() && name.starts_with(gas) && name[gas.size()] == '.'))
                return static_cast<TAsmSectiontype>(k);
        }
        return sec_none;
    }

    /// Zero bytes only: what a section without data may hold.
    bool all_zero(const elf_section& sec) const {
        if (sec.type == sht_nobits) return true;
        const uint8_t* p = elf_.at(sec.offset, sec.size);
        return std::all_of(p, p + sec.size, [](uint8_t b) { return b == 0; });
    }

    void convert_sections() {
        // A null entry marks a section that is left behind; symbols and relocations test for it
        // later.
        section_map_.assign(elf_.sections.size(), nullptr);
        for (size_t i = 1; i < elf_.sections.size(); ++i) {
            const elf_section& e = elf_.sections[i];
            if (e.type == sht_group) throw tool_error("section groups are not supported: " + e.name);
            const TAsmSectiontype kind = kind_of(e.name);
            // The stab strings are a string table of ELF's; its own tables stay behind.
            const bool stab_strings = e.type == sht_strtab && kind != sec_none;
            // Symbol tables, relocations and plain string tables end here, as their contents are
            // converted rather than copied.
            if (e.type != sht_progbits && e.type != sht_nobits && e.type != sht_init_array &&
                !stab_strings)
                continue;
            if (e.name.starts_with(".note.")) continue;
            TObjSectionOptions options;
            int32_t alignment = 1;
            if (kind != sec_none) {
                options = data_.section_type_options(kind);
                alignment = data_.section_type_align(kind);
            } else {
                // A section of unknown name gets its options from the ELF flags. One of type
                // progbits with alloc and execinstr but not write becomes loaded, with data,
                // executable and read-only.
                options.include((e.flags & shf_alloc) ? oso_load : oso_noload);
                if (!(e.flags & shf_alloc)) options.include(oso_debug);
                if (e.type != sht_nobits) options.include(oso_Data);
                if (e.flags & shf_execinstr) options.include(oso_executable);
                options.include((e.flags & shf_write) ? oso_write : oso_readonly);
            }
            // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11
            // is 8 and is refused. Alignment 0 passes and is raised by the maximum taken below.
            if (e.alignment > 64 || (e.alignment & (e.alignment - 1)) != 0)
                throw tool_error("alignment " + std::to_string(e.alignment) + " of section " + e.name +
                                 " cannot be written to a PE-COFF object");
            alignment = std::max(alignment, static_cast<int32_t>(e.alignment));
            TObjSection* sec = data_.create_section(e.name, alignment, options, true);
            sec->alignment = std::max(sec->alignment, alignment);
            const auto size = static_cast<int32_t>(e.size);
            // Without a data buffer the section can only reserve room, so a progbits section is
            // accepted here only if all its bytes are zero.
            if (!sec->data) {
                if (!all_zero(e)) throw tool_error("section " + e.name + " holds initialised data");
                sec->alloc(size);
            } else if (e.type == sht_nobits) {
                // The zeros are really allocated and written, so a small file could otherwise
                // demand up to 2 GiB.
                if (e.size > max_zero_fill)
                    throw tool_error("section " + e.name + " of " + std::to_string(e.size) +
                                     " bytes without data is too large to be written as data");
                const std::vector<uint8_t> zeros(e.size, 0);
                sec->write(zeros.data(), size);
            } else {
                sec->write(elf_.at(e.offset, e.size), size);
            }
            section_map_[i] = sec;
        }
    }

    void convert_symbols() {
        // The map has one entry for each ELF symbol, including those skipped below, so relocation
        // indices stay valid.
        symbol_map_.assign(elf_.symbols.size(), {});
        for (size_t i = 1; i < elf_.symbols.size(); ++i) {
            const elf_symbol& e = elf_.symbols[i];
            symbol_entry& entry = symbol_map_[i];
            // This is set before the first continue because relocations against section symbols
            // and nameless symbols use the value too.
            entry.value = e.value;
            if (e.type == stt_file) continue;
            if (e.section != shn_undef && e.section < shn_loreserve) {
                if (e.section >= section_map_.size()) throw tool_error("bad section of symbol " + e.name);
                entry.section = section_map_[e.section];
                // These get no symbol of their own; relocations reach them through the section and
                // value just stored.
                if (e.type == stt_section || e.name.empty()) continue;
                // The ARM mapping symbols mark code and data for disassemblers only.
                if (e.binding == stb_local && e.name.size() >= 2 && e.name[0] == '$' &&
                    (e.name.size() == 2 || e.name[2] == '.'))
                    continue;
                // A local symbol of a section left behind is dropped quietly, and only a
                // relocation that uses it fails later. A global one might be wanted by other
                // objects, so it stops the conversion at once.
                if (!entry.section) {
                    if (e.binding == stb_local) continue;
                    throw tool_error("symbol " + e.name + " lies in section " +
                                     elf_.sections[e.section].name + ", which is not written");
                }
                TObjSymbol* sym = new_symbol(e.name);
                sym->binding = e.binding == stb_local ? AB_LOCAL : AB_GLOBAL;
                const bool code = entry.section->options.contains(oso_executable);
                // The ELF type decides if it says function or object; otherwise the kind of
                // section does.
                sym->symbol_type = e.type == stt_func ? AT_FUNCTION
                                   : e.type == stt_object ? AT_DATA
                                   : code ? AT_FUNCTION : AT_DATA;
                sym->section = entry.section;
                sym->offset = static_cast<int32_t>(e.value);
                sym->size = static_cast<int32_t>(e.size);
                entry.symbol = sym;
            } else if (e.section == shn_undef || e.section == shn_common) {
                if (e.name.empty()) continue;
                if (e.binding == stb_local) continue;
                TObjSymbol* sym = new_symbol(e.name);
                if (e.section == shn_common) {
                    // The size must be positive and fit the int32_t it is cast to.
                    if (e.size == 0 || e.size > 0x7FFFFFFF) throw tool_error("bad size of common symbol " + e.name);
                    sym->binding = AB_COMMON;
                    sym->size = static_cast<int32_t>(e.size);
                } else {
                    sym->binding = AB_EXTERNAL;
                }
                entry.symbol = sym;
            } else if (e.section == shn_abs && e.binding != stb_local) {
                // Local absolute symbols are passed over instead: their entry has neither symbol
                // nor section, so a relocation against one is refused.
                throw tool_error("absolute symbol " + e.name + " cannot be written to a PE-COFF object");
            }
        }
    }

    /// The ELF symbol's name, or its section's for a section symbol.
    std::string symbol_name(uint32_t index) const {
        // ELF section symbols usually have no name, and error messages would then not say what was
        // meant.
        const elf_symbol& e = elf_.symbols[index];
        if (!e.name.empty() || e.section >= elf_.sections.size()) return e.name;
        return elf_.sections[e.section].name;
    }

    // Looking the name up first keeps a second definition from quietly changing the symbol made
    // for the first. This holds for local names as well.
    TObjSymbol* new_symbol(const std::string& name) {
        if (data_.symbols.find(name)) throw tool_error("symbol " + name + " is defined twice");
        return data_.symbol_by_name(name);
    }

    /// A symbol at `offset` in `sec`: one of the object's, else a new local one.
    TObjSymbol* symbol_at(TObjSection* sec, uint32_t offset) {
        // Entries without a symbol, such as section symbols, cannot serve as a branch target and
        // are passed over.
        for (const symbol_entry& entry : symbol_map_)
            if (entry.symbol && entry.symbol->section == sec &&
                static_cast<uint32_t>(entry.symbol->offset) == offset)
                return entry.symbol;
        std::string name;
        // The counter goes on until the name is free, as the object may contain such a name
        // itself.
        do
            name = ".Lbranch" + std::to_string(++branch_labels_);
        while (data_.symbols.find(name));
        TObjSymbol* sym = data_.symbol_by_name(name);
        sym->binding = AB_LOCAL;
        sym->symbol_type = AT_FUNCTION;
        sym->section = sec;
        sym->offset = static_cast<int32_t>(offset);
        // Remembering the label lets later branches to the same place share it. It goes after the
        // ELF symbols, so their indices do not move, but the vector may reallocate, which
        // invalidates references to its entries.
        symbol_map_.push_back({sym, sec, offset});
        return sym;
    }

    // Each entry is turned into a relocation of the PE-COFF section, and the word it patches is
    // rewritten to hold the addend as the new form expects it.
    void convert_relocations(const elf_section& rel) {
        if (rel.info >= section_map_.size() || !section_map_[rel.info])
            throw tool_error("relocations " + rel.name + " of a section that is not written");
        TObjSection* sec = section_map_[rel.info];
        if (!sec->data) throw tool_error("relocations in " + sec->name() + ", which holds no data");
        const uint8_t* p = elf_.at(rel.offset, rel.size);
        for (uint32_t i = 0; i + 8 <= rel.size; i += 8) {
            const uint32_t offset = get_le32(p + i);
            const uint32_t info = get_le32(p + i + 4);
            // The low byte of info is the type and the rest the symbol index: 0x00000502 is type 2
            // (abs32) against symbol 5.
            const uint32_t type = info & 0xFF;
            const uint32_t index = info >> 8;
            // Neither type asks for a change to the word, and the symbol index may be 0, so they
            // are skipped before the index is checked.
            if (type == r_arm_none || type == r_arm_v4bx) continue;
            // The bound is the count of ELF symbols, not the size of symbol_map_, which also holds
            // the branch labels added along the way.
            if (index == 0 || index >= elf_.symbols.size())
                throw tool_error("a relocation in " + sec->name() + " names no symbol");
            // This must be a copy: symbol_at may append to symbol_map_ while the target is still
            // in use.
            const symbol_entry target = symbol_map_[index];
            const std::string target_name = symbol_name(index);
            uint32_t word = 0;
            // The limit keeps the end of the four-byte word, offset + 4, within int32_t.
            if (offset > 0x7FFFFFFB || !sec->read_word(static_cast<int32_t>(offset), word))
                throw tool_error("a relocation lies outside section " + sec->name());
            const auto place = static_cast<int32_t>(offset);
            const bool defined = target.section != nullptr;
            if (!defined && !target.symbol)
                throw tool_error("relocation against " + target_name + ", which is not written");
            switch (type) {
            case r_arm_abs32:
            case r_arm_sbrel32: {
                const TObjRelocationType kind = type == r_arm_abs32 ? RELOC_ABSOLUTE : RELOC_RVA;
                // Even a named symbol is reduced to its section here. With a value of 0x20 and an
                // addend of 4 in the place, the word becomes 0x24.
                if (defined) {
                    // Against this object's own section, the place holds the offset in it.
                    word += target.value;
                    sec->add_section_reloc(place, target.section, kind);
                } else {
                    // For a common symbol of 16 bytes and an addend of 4, an absolute word is
                    // stored as 20, from which the linker makes 4 again.
                    const bool common = target.symbol->binding == AB_COMMON;
                    // The linker takes a common symbol's size off an absolute word.
                    if (common && kind == RELOC_ABSOLUTE) word += static_cast<uint32_t>(target.symbol->size);
                    static_cast<TCoffObjSection*>(sec)->add_reloc(place, target.symbol,
                                                                  common ? target.symbol->size : 0, kind);
                }
                break;
            }
            case r_arm_pc24:
            case r_arm_call:
            case r_arm_jump24: {
                // The field holds (addend - 8) / 4: the target lies addend bytes past the symbol.
                const int32_t field = static_cast<int32_t>(word << 8) >> 8;
                // The shifts above extend the sign of the low 24 bits. For 0xEBFFFFFE the field is
                // -2 and the addend 0, a branch to the symbol itself; for 0xEB000002 it is 2 and
                // the addend 16.
                const auto addend = static_cast<uint32_t>(field * 4 + 8);
                TObjSymbol* to;
                if (defined) {
                    // The field is cleared below, so the addend has to move into the target: a
                    // label at value + addend. The unsigned sum also handles negative addends:
                    // 0x20 with -8 gives 0x18.
                    to = symbol_at(target.section, target.value + addend);
                } else {
                    if (target.symbol->binding == AB_COMMON)
                        throw tool_error("branch to common symbol " + target_name);
                    // No label can be placed inside a symbol that another object defines, so an
                    // offset from it cannot be expressed.
                    if (addend != 0)
                        throw tool_error("branch to " + target_name + " with an offset");
                    to = target.symbol;
                }
                // The condition and opcode in the top byte stay; only the 24-bit offset is
                // emptied.
                word &= 0xFF000000u;
                static_cast<TCoffObjSection*>(sec)->add_reloc(place, to, 0, RELOC_RELATIVE_24);
                break;
            }
            case r_arm_rel32:
                throw tool_error("a PC-relative word against " + target_name + " in " + sec->name() +
                                 " cannot be written to a PE-COFF object");
            default:
                throw tool_error("relocation type " + std::to_string(type) + " against " + target_name +
                                 " in " + sec->name() + " is not supported");
            }
            // Types that are refused have thrown by now, so only a word with a matching relocation
            // is written back.
            sec->write_word(place, word);
        }
    }

    const elf_object& elf_;
    TPECoffObjData& data_;
    // Indexed by ELF section number; the entries point to the sections created in data_.
    std::vector<TObjSection*> section_map_;
    // Indexed by ELF symbol number, with the labels made by symbol_at after the last of them.
    std::vector<symbol_entry> symbol_map_;
    int32_t branch_labels_ = 0;
};

} // namespace

// The bytes are copied, so raw need not outlive the call. An error is thrown as tool_error,
// possibly after sections and symbols have been added, so data should not be used after a failure.
void convert_elf_object(const std::vector<uint8_t>& raw, TPECoffObjData& data) {
    elf_object elf;
    elf.raw = raw;
    elf.read();
    // The converter holds only references to elf and data, so both must live until run() returns.
    converter(elf, data).run();
}

} // namespace kqc
