// PE images: the writer, base relocations, import tables and the DLL export reader.
#include "asmout/peexe.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "asmout/linkmap.h"
#include "asmout/objfile.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"

namespace kqc {

namespace {

// COFF image flags.
constexpr uint16_t image_relocs_stripped = 0x0001;
constexpr uint16_t image_executable = 0x0002;
constexpr uint16_t image_line_numbers_stripped = 0x0004;
constexpr uint16_t image_symbols_stripped = 0x0008;
constexpr uint16_t image_32bit_machine = 0x0100;
constexpr uint16_t image_debug_stripped = 0x0200;
constexpr uint16_t image_dll = 0x2000;

/// A base relocation entry: a 32-bit address to adjust.
constexpr uint16_t base_reloc_highlow = 0x3000;
// A base relocation block covers one page of 4096 bytes, so an offset inside it fits in 12 bits.
// The upper 4 bits of the 16-bit entry are left for the type, which is what base_reloc_highlow
// fills.
constexpr int32_t page_size = 4096;

// The closing dollar sign is part of the format: the DOS print call used by the stub stops there
// and does not show it.
constexpr std::string_view dos_message = "This program cannot be run in DOS mode.\r\r\n$";

// Gives a section's size or its memory position for a header field. A missing section gives 0, so
// callers can pass the result of find_exe_section without testing it.
uint32_t exe_section_field(const TExeSection* exe, bool size) {
    if (!exe) return 0;
    return static_cast<uint32_t>(size ? exe->size : exe->mem_pos);
}

TExeSection* create_pe_exe_section(TFPHashObjectList* list, std::string_view name) {
    return new TPECoffExeSection(list, name);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCoffexeoutput

TCoffexeoutput::TCoffexeoutput() = default;

// Numbers the sections from 1, as COFF symbols count them, and reserves room for the headers. File
// and memory positions both start right after the last section header, so the section count must
// be final before this runs.
void TCoffexeoutput::calc_header() {
    for (int32_t i = 0; i < exe_sections.count(); ++i)
        static_cast<TExeSection*>(exe_sections.get(i))->exe_section_index = i + 1;
    exe_section_count = exe_sections.count();
    current_data_pos = pe_headers_size + coff_section_header_size * exe_section_count;
    current_mem_pos = current_data_pos;
}

// Drops the symbols whose section is missing or did not stay in the image, then reserves file
// space for the rest. With stripping on, symbol_table_pos stays 0, which write_exe_data also reads
// as "no table".
void TCoffexeoutput::calc_symbols() {
    exe_symbol_count = 0;
    symbol_table_pos = 0;
    if (current_settings.global_switches.contains(cs_link_strip)) return;
    // Other records still point at the symbols taken out: they are kept alive, not freed.
    exe_symbols.set_owns_objects(false);
    // Entries are set to null instead of being deleted inside the loop, so the indexes stay valid.
    // pack closes the gaps afterwards, and the count is taken only then.
    for (int32_t i = 0; i < exe_symbols.count(); ++i) {
        auto* exe = static_cast<TExeSymbol*>(exe_symbols.get(i));
        const TObjSymbol* sym = exe ? exe->object_symbol : nullptr;
        if (sym && sym->section && sym->section->used) continue;
        removed_exe_symbols.emplace_back(exe);
        exe_symbols.put(i, nullptr);
    }
    exe_symbols.set_owns_objects(true);
    exe_symbols.pack();
    exe_symbol_count = exe_symbols.count();
    symbol_table_pos = current_data_pos;
    // The sum is made in 64 bits and held at the largest int32_t, so a huge symbol count cannot
    // wrap to a negative position.
    current_data_pos = static_cast<int32_t>(
        std::min<int64_t>(int64_t{current_data_pos} + int64_t{coff_symbol_size} * exe_symbol_count,
                          std::numeric_limits<int32_t>::max()));
}

// Fills the file with zeros up to the next multiple of the alignment, in pieces of at most 1024
// bytes. At size 1000 with alignment 512 it adds 24 bytes; at 1024 it adds none.
void TCoffexeoutput::pad_file_to(int32_t alignment) {
    int64_t pad = align_value(writer->total_size, alignment) - writer->total_size;
    while (pad > 0) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(pad, 1024));
        writer->write_zeros(n);
        pad -= n;
    }
}

void TCoffexeoutput::write_dos_stub() {
    std::array<uint8_t, pe_dos_stub_size> stub{};
    const std::array<uint16_t, 13> words = {0x5A4D, 0x0090, 3, 0, 4, 0, 0xFFFF,
                                            0,      0x00B8, 0, 0, 0, 0x0040};
    for (size_t i = 0; i < words.size(); ++i)
        put_le16(&stub[2 * i], words[i]);
    // The field at 0x3C holds the file position of the PE signature. The signature is written
    // directly after the stub, so its position equals the stub's size; scan_dll_exports follows
    // the same field when reading.
    put_le32(&stub[0x3C], pe_dos_stub_size);
    // Prints the message and exits with code 1 when run under MS-DOS.
    const std::array<uint8_t, 14> program = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                             0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
    // The header words declare 4 paragraphs of 16 bytes, so the program starts at 0x40. It loads
    // DX with 0x000E, its own length of 14 bytes, and so finds the message at 0x40 + 0x0E = 0x4E.
    // Code and text must move together.
    std::copy(program.begin(), program.end(), stub.begin() + 0x40);
    std::copy(dos_message.begin(), dos_message.end(), stub.begin() + 0x4E);
    writer->write(stub.data(), pe_dos_stub_size);
    const uint8_t signature[4] = {'P', 'E', 0, 0};
    writer->write(signature, 4);
}

// Writes the COFF header from values settled during layout. The symbol table position and count go
// in before the table itself exists, so write_exe_data checks later that the table really starts
// there.
void TCoffexeoutput::write_file_header() {
    const bool strip = current_settings.global_switches.contains(cs_link_strip);
    tcoffheader h;
    h.section_count = static_cast<int16_t>(exe_section_count);
    if (!strip) {
        h.symbol_table_pos = symbol_table_pos;
        h.symbol_count = exe_symbol_count;
    }
    h.optional_header_size = pe_optional_header_size;
    uint16_t flags = image_executable | image_line_numbers_stripped;
    if (is_shared_library) flags |= image_dll;
    // Without a .reloc section the loader has nothing to adjust addresses with, so the flag tells
    // it that the image can run only at its preferred base.
    if (!find_exe_section(".reloc")) flags |= image_relocs_stripped;
    if (!find_exe_section(".stab")) flags |= image_debug_stripped;
    if (strip) flags |= image_symbols_stripped;
    if (is_wince_target() || target_info.system == system_i386_Win32) flags |= image_32bit_machine;
    h.flags = flags;
    const auto bytes = h.to_bytes();
    writer->write(bytes.data(), coff_header_size);
}

// Fills one 8-byte directory slot: address first, then size. Both become 0 when the section is
// absent, which marks the directory as empty.
void TCoffexeoutput::set_data_directory(uint8_t* dir, std::string_view name) {
    const TExeSection* exe = find_exe_section(name);
    put_le32(dir, exe_section_field(exe, false));
    put_le32(dir + 4, exe_section_field(exe, true));
}

// Fills the 32-bit optional header by fixed byte offsets. The array starts zeroed, so fields and
// directories not set here are written as 0. Section positions are relative to the image base,
// which has its own field at offset 28.
void TCoffexeoutput::write_optional_header() {
    std::array<uint8_t, pe_optional_header_size> h{};
    const TExeSection* text = find_exe_section(".text");
    const TExeSection* data = find_exe_section(".data");
    const TExeSection* bss = find_exe_section(".bss");
    put_le16(&h[0], 0x010B);
    h[2] = 2;
    h[3] = 11;
    put_le32(&h[4], exe_section_field(text, true));
    put_le32(&h[8], exe_section_field(data, true));
    put_le32(&h[12], exe_section_field(bss, true));
    put_le32(&h[16], entry_symbol ? static_cast<uint32_t>(entry_symbol->address()) : 0);
    put_le32(&h[20], exe_section_field(text, false));
    put_le32(&h[24], exe_section_field(data, false));
    put_le32(&h[28], static_cast<uint32_t>(exe_image_base));
    put_le32(&h[32], static_cast<uint32_t>(section_alignment));
    put_le32(&h[36], static_cast<uint32_t>(file_alignment));
    put_le16(&h[40], 4);
    put_le16(&h[42], 0);
    put_le16(&h[44], dll_major_version);
    put_le16(&h[46], dll_minor_version);
    put_le16(&h[48], is_wince_target() ? 3 : 4);
    put_le16(&h[50], 0);
    // The image size counts memory, not file bytes, and must be a whole number of section
    // alignments: an end at 0x5234 with alignment 0x1000 is written as 0x6000.
    put_le32(&h[56], static_cast<uint32_t>(align_value(current_mem_pos, section_alignment)));
    // The size of the headers is taken from the file position of .text, which relies on .text
    // being the first section with data in the file.
    put_le32(&h[60], text ? static_cast<uint32_t>(text->data_pos) : 0);
    // The Windows CE loader takes every image as a GUI one.
    const uint16_t subsystem = is_wince_target() ? 9 : (app_type == app_gui ? 2 : 3);
    put_le16(&h[68], subsystem);
    // A stack size of 0 means that none was asked for, and the target's default is used.
    const int32_t stack = stack_size != 0 ? stack_size : target_info.default_stack_size;
    put_le32(&h[72], static_cast<uint32_t>(stack));
    put_le32(&h[76], 0x1000);
    put_le32(&h[80], 0x100000);
    put_le32(&h[84], 0x1000);
    put_le32(&h[92], 16);
    set_data_directory(&h[96 + 8 * pe_directory_exports], ".edata");
    set_data_directory(&h[96 + 8 * pe_directory_imports], ".idata");
    set_data_directory(&h[96 + 8 * pe_directory_resources], ".rsrc");
    set_data_directory(&h[96 + 8 * pe_directory_exceptions], ".pdata");
    set_data_directory(&h[96 + 8 * pe_directory_base_relocations], ".reloc");
    writer->write(h.data(), pe_optional_header_size);
}

// Describes one section. Names longer than 8 bytes are cut, since the field has no room for more.
// For .bss only the memory size and address are set, because its zeros take no space in the file.
void TCoffexeoutput::write_section_header(TExeSection& exe) {
    tcoffsechdr h;
    const std::string name = exe.name();
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 8), h.name.begin());
    h.virtual_size = static_cast<uint32_t>(exe.size);
    h.virtual_address = static_cast<uint32_t>(exe.mem_pos);
    if (name != ".bss") {
        h.raw_size = static_cast<uint32_t>(exe.size);
        if (exe.options.contains(oso_Data)) h.raw_pos = static_cast<uint32_t>(exe.data_pos);
    }
    h.flags = coff_pe_encode_section_flags(exe.options, exe.alignment);
    const auto bytes = h.to_bytes();
    writer->write(bytes.data(), coff_section_header_size);
}

// Writes the bytes of one section, starting on a file alignment boundary. Object sections without
// data are passed over, and sections without oso_Data add nothing, not even padding.
void TCoffexeoutput::write_section_data(TExeSection& exe) {
    if (!exe.options.contains(oso_Data)) return;
    pad_file_to(file_alignment);
    for (TObjSection* sec : exe.object_sections) {
        if (!sec->options.contains(oso_Data)) continue;
        if (!sec->data) raise_internal_error(200603042);
        writer->write_zeros(sec->data_fill);
        // The headers already state where the data lies, so the real position must match the one
        // computed during layout. A mismatch stops the link instead of giving an image whose
        // headers point at the wrong bytes.
        if (writer->total_size != sec->data_pos) raise_internal_error(200602251);
        writer->write_array(*sec->data);
    }
}

// Writes one symbol record and, for a long name, appends the text to string_buffer. The buffer is
// written only after the last symbol, so it must be empty before the first one.
void TCoffexeoutput::write_exe_symbol(TExeSymbol& exe) {
    const TObjSymbol* sym = exe.object_symbol;
    if (!sym) raise_internal_error(200603053);
    coffsymbol s;
    const std::string name = exe.name();
    if (name.size() <= 8) {
        std::copy(name.begin(), name.end(), s.name.begin());
    } else {
        // A long name leaves the first 4 name bytes zero and stores an offset in the next 4.
        // Offsets count the table's own 4-byte length field: the first long name gets 4, and if it
        // has 10 characters plus its zero, the next gets 15.
        put_le32(s.name.data() + 4, static_cast<uint32_t>(string_buffer.size() + 4));
        string_buffer.insert(string_buffer.end(), name.begin(), name.end());
        string_buffer.push_back(0);
    }
    const TExeSection* in = sym->section ? sym->section->exe_section : nullptr;
    if (in) {
        // The value is relative to the output section: address 0x1010 in a section at 0x1000 is
        // stored as 0x10. The section number is the 1-based one from calc_header.
        s.value = static_cast<uint32_t>(sym->address() - in->mem_pos);
        s.section = static_cast<int16_t>(in->exe_section_index);
    } else {
        s.value = static_cast<uint32_t>(sym->address());
        s.section = coff_section_absolute;
    }
    s.storage_class = sym->binding == AB_LOCAL ? coff_class_static : coff_class_external;
    const auto bytes = s.to_bytes();
    writer->write(bytes.data(), coff_symbol_size);
}

// Writes the whole image front to back, in the order used for the layout: stub, headers, section
// data, symbols, strings. Nothing is patched afterwards, so positions and counts must be final
// before the call.
bool TCoffexeoutput::write_exe_data() {
    if (!find_exe_section(".text") || !find_exe_section(".data") || !find_exe_section(".bss"))
        raise_internal_error(200602231);
    write_dos_stub();
    write_file_header();
    write_optional_header();
    for (int32_t i = 0; i < exe_sections.count(); ++i)
        write_section_header(*static_cast<TExeSection*>(exe_sections.get(i)));
    for (int32_t i = 0; i < exe_sections.count(); ++i)
        write_section_data(*static_cast<TExeSection*>(exe_sections.get(i)));
    // A script without a SYMBOLS line places no symbol table.
    if (current_settings.global_switches.contains(cs_link_strip) || symbol_table_pos == 0)
        return true;
    if (writer->total_size != symbol_table_pos) raise_internal_error(200602252);
    string_buffer.clear();
    for (int32_t i = 0; i < exe_symbols.count(); ++i)
        write_exe_symbol(*static_cast<TExeSymbol*>(exe_symbols.get(i)));
    uint8_t size[4];
    // The length field counts itself, so a table without long names is still written, with a
    // length of 4.
    put_le32(size, static_cast<uint32_t>(string_buffer.size() + 4));
    writer->write(size, 4);
    writer->write(string_buffer.data(), static_cast<int32_t>(string_buffer.size()));
    string_buffer.clear();
    return true;
}

// ---------------------------------------------------------------------------------------------
// TPECoffexeoutput: base relocations

TPECoffexeoutput::TPECoffexeoutput() {
    exesection_class = &create_pe_exe_section;
    objdata_class = &TPECoffObjData::object_class;
}

// The options set here are the ones generate_base_relocs later gives to the object section it
// creates, so they must be in place before positions are calculated.
void TPECoffexeoutput::end_section_pass() {
    TExeOutput::end_section_pass();
    if (!is_shared_library) return;
    // Loaded and readable: the system applies the relocations from the mapped image.
    if (TExeSection* reloc = find_exe_section(".reloc"))
        reloc->options += {oso_Data, oso_load, oso_readonly, oso_keep};
}

// The relocation blocks are built just before .reloc gets its place, because its size is needed
// then. They use the memory positions of other sections, so those with absolute addresses must
// have been placed earlier.
void TPECoffexeoutput::calc_exe_section_pos(const std::string& name) {
    if (name == ".reloc") generate_base_relocs();
    TExeOutput::calc_exe_section_pos(name);
}

// Closes a block: pads it to a multiple of 4 and stores its full size, header included, at offset
// 4. Three entries give 8 + 6 = 14 bytes, padded to 16. The padding is a zero entry, which the
// loader skips.
void TPECoffexeoutput::finish_reloc_block(TObjSection& sec, int32_t block_pos) {
    sec.write_zeros(static_cast<int32_t>(align_value(sec.size, 4)) - sec.size);
    sec.write_word(block_pos + 4, static_cast<uint32_t>(sec.size - block_pos));
}

// Collects the address of each absolute relocation in the loaded sections, sorts them, and writes
// them as one block per page. Programs that are not shared libraries get none.
void TPECoffexeoutput::generate_base_relocs() {
    TExeSection* exe = find_exe_section(".reloc");
    if (!is_shared_library || !exe) return;
    TObjSection* sec = internal_objdata->create_section(".reloc", 0, exe->options, true);
    exe->add_objsection(sec);
    // Only what the loader maps is adjusted: debug sections are never loaded.
    std::vector<int64_t> addresses;
    for (int32_t i = 0; i < exe_sections.count(); ++i) {
        const auto* e = static_cast<TExeSection*>(exe_sections.get(i));
        for (const TObjSection* obj : e->object_sections) {
            if (!obj->options.contains(oso_load)) continue;
            // Only absolute relocations depend on where the image is loaded. Addresses relative to
            // the image base, such as those from write_rva, stay right when the image moves.
            for (const auto& r : obj->relocations)
                if (r && r->reloc_type == RELOC_ABSOLUTE)
                    addresses.push_back(int64_t{obj->mem_pos} + r->data_offset);
        }
    }
    // A block covers one page: out of order, a page would need a second block.
    std::stable_sort(addresses.begin(), addresses.end());
    // A negative page means that no block is open yet, so the first address does not try to close
    // one.
    int64_t page = -1;
    int32_t block_pos = 0;
    for (const int64_t address : addresses) {
        // Addresses 0x1004, 0x1FFC and 0x2000 give two blocks: page 0x1000 with two entries and
        // page 0x2000 with one.
        if (page < 0 || address >= page + page_size) {
            if (page >= 0) finish_reloc_block(*sec, block_pos);
            page = address - address % page_size;
            block_pos = sec->size;
            uint8_t head[8] = {};
            // Only the page address is known at this point; the size in the second half of the
            // header stays 0 until finish_reloc_block fills it in.
            put_le32(head, static_cast<uint32_t>(page));
            sec->write(head, 8);
        }
        uint8_t entry[2];
        // The page offset and the type share one 16-bit entry: address 0x1004 on page 0x1000
        // becomes 0x3004.
        put_le16(entry, static_cast<uint16_t>((address - page) | base_reloc_highlow));
        sec->write(entry, 2);
    }
    // The last block has no following address to close it. With no addresses at all, nothing is
    // written and the section stays empty.
    if (page >= 0) finish_reloc_block(*sec, block_pos);
}

// ---------------------------------------------------------------------------------------------
// TPECoffexeoutput: imports

TObjSection* TPECoffexeoutput::import_section(TAsmSectiontype kind, const std::string& part) {
    return internal_objdata->create_section_for_type(kind, part, secorder_default);
}

// Writes a 4-byte field that receives the symbol's address relative to the image base. The symbol
// is taken by reference, so it may be defined later.
void TPECoffexeoutput::write_rva(const std::string& name) {
    internal_objdata->write_reloc(0, 4, internal_objdata->ref_symbol(name), RELOC_RVA);
}

// Adds a reference that takes no bytes in the section. It ties the current section to the one
// holding the symbol without disturbing the table layout around it.
void TPECoffexeoutput::keep_alive(const std::string& name) {
    internal_objdata->write_reloc(0, 0, internal_objdata->ref_symbol(name), RELOC_NONE);
}

// Opens the import tables of one DLL and writes its directory entry. It sets dll_base_, which
// add_import_function and end_import_dll build their names from, so it must run before them for
// each DLL.
void TPECoffexeoutput::start_import_dll(const std::string& dll_name) {
    if (exe_map_writer) {
        exe_map_writer->add("");
        exe_map_writer->add("Importing from DLL " + dll_name);
    }
    dll_base_ = extract_file_name(dll_name);
    const std::string& b = dll_base_;
    TObjData& data = *internal_objdata;
    // The tables the directory entry names come first, so its addresses name defined symbols.
    import_section(sec_idata4, b);
    data.define_symbol("__imp_names_" + b, AB_LOCAL, AT_DATA);
    import_section(sec_idata5, b);
    data.define_symbol("__imp_fixup_" + b, AB_LOCAL, AT_DATA);
    import_section(sec_idata7, b);
    data.define_symbol("__imp_dll_" + b, AB_LOCAL, AT_DATA);
    data.write_bytes(b.data(), static_cast<int32_t>(b.size()));
    data.write_bytes("", 1);
    import_section(sec_idata2, b);
    data.define_symbol("__imp_dir_" + b, AB_LOCAL, AT_DATA);
    // The terminators of the tables must stay whoever else refers to them.
    keep_alive("__imp_names_end_" + b);
    keep_alive("__imp_fixup_end_" + b);
    // The entry is the fixed 20-byte record the loader expects: lookup table, 8 zero bytes for
    // time stamp and forwarder chain, DLL name, address table. The keep_alive calls above add no
    // bytes, so they do not shift it.
    write_rva("__imp_names_" + b);
    const uint8_t zeros[8] = {};
    data.write_bytes(zeros, 8);
    write_rva("__imp_dll_" + b);
    write_rva("__imp_fixup_" + b);
}

// Creates the records for one import: hint and name, lookup entry, address slot and, for a
// function, a thunk. It returns the symbol that the import resolves to, which is the slot for a
// variable and the thunk for a function.
TObjSymbol* TPECoffexeoutput::add_import_function(const std::string& name, int32_t ordinal,
                                                  bool is_variable) {
    if (exe_map_writer) exe_map_writer->add(" Importing Function " + name);
    TObjData& data = *internal_objdata;
    const std::string part = dll_base_ + "_i_" + name;
    // The running number keeps the local labels apart, even when two DLLs export the same name.
    const std::string nr = std::to_string(++import_counter);

    TObjSection* hint_name = import_section(sec_idata6, part);
    data.define_symbol("__imp_" + nr, AB_LOCAL, AT_DATA);
    uint8_t hint[2];
    // A positive ordinal imports by number. Zero or a negative one imports by name, with its
    // absolute value as the hint: -5 means by name with hint 5. Widening to 64 bits first keeps
    // the negation of the smallest int32_t from overflowing.
    put_le16(hint, static_cast<uint16_t>(ordinal < 0 ? -static_cast<int64_t>(ordinal) : ordinal));
    data.write_bytes(hint, 2);
    if (ordinal <= 0) data.write_bytes(name.data(), static_cast<int32_t>(name.size()));
    data.write_bytes("", 1);
    // Hint and name records must have even length: a two-letter name takes 2 + 2 + 1 = 5 bytes and
    // gets one more.
    if (hint_name->size % 2 != 0) data.write_bytes("", 1);

    import_section(sec_idata4, part);
    data.define_symbol("__imp_lookup_" + nr, AB_LOCAL, AT_DATA);
    if (ordinal > 0) {
        uint8_t entry[4];
        // The top bit tells the loader that the entry is an ordinal and not the address of a name:
        // ordinal 5 becomes 0x80000005.
        put_le32(entry, 0x80000000u | static_cast<uint32_t>(ordinal));
        data.write_bytes(entry, 4);
    } else {
        write_rva("__imp_" + nr);
    }

    import_section(sec_idata5, part);
    // These references form a chain: a slot in use keeps its lookup entry and the DLL's directory
    // entry, which in turn keeps the table terminators. Imports that nothing uses do not hold the
    // chain together.
    keep_alive("__imp_lookup_" + nr);
    keep_alive("__imp_dir_" + dll_base_);
    TObjSymbol* address_entry = is_variable ? data.define_symbol(name, AB_GLOBAL, AT_DATA)
                                            : data.define_symbol("__imp_" + name, AB_LOCAL, AT_DATA);
    // At load time the system replaces this slot with the real address of the import. For a
    // variable the global name lies on the slot itself, so code must load the address from it
    // first.
    write_rva("__imp_" + nr);
    if (is_variable) return address_entry;

    // The thunk jumps through the address table: ldr ip, [pc, #0]; ldr pc, [ip].
    data.create_section(data.section_name(sec_code, part, secorder_default),
                        current_settings.alignment.proc_align,
                        data.section_type_options(sec_code) - oso_keep, true);
    TObjSymbol* thunk = data.define_symbol(name, AB_GLOBAL, AT_FUNCTION);
    uint8_t code[8];
    // On ARM, pc reads as the current instruction plus 8, so the first load takes the word right
    // after the two instructions. That word is the absolute address of the slot, written below,
    // and in a DLL it gets a base relocation.
    put_le32(code, 0xE59FC000);
    put_le32(code + 4, 0xE59CF000);
    data.write_bytes(code, 8);
    data.write_reloc(0, 4, address_entry, RELOC_ABSOLUTE);
    while (data.current_section->size % 2 != 0)
        data.write_bytes("\x90", 1);
    return thunk;
}

// Ends the lookup and address tables with a zero entry each, where the loader stops reading. The
// "_z_" in the part name sorts after the "_i_" of the functions, so in name order the terminators
// come last.
void TPECoffexeoutput::end_import_dll() {
    TObjData& data = *internal_objdata;
    const std::string part = dll_base_ + "_z_";
    const uint8_t zeros[4] = {};
    import_section(sec_idata4, part);
    data.define_symbol("__imp_names_end_" + dll_base_, AB_LOCAL, AT_DATA);
    data.write_bytes(zeros, 4);
    import_section(sec_idata5, part);
    data.define_symbol("__imp_fixup_end_" + dll_base_, AB_LOCAL, AT_DATA);
    data.write_bytes(zeros, 4);
}

// Resolves the symbols still undefined against the import libraries, in list order, and reports
// those left over.
void TPECoffexeoutput::generate_imports(const TFPHashObjectList& import_libraries) {
    for (int32_t l = 0; l < import_libraries.count(); ++l) {
        auto* lib = static_cast<TImportLibrary*>(import_libraries.get(l));
        if (!lib) continue;
        bool started = false;
        for (int32_t i = 0; i < lib->import_symbol_list.count(); ++i) {
            auto* imp = static_cast<TImportSymbol*>(lib->import_symbol_list.get(i));
            if (!imp) continue;
            auto* exe = static_cast<TExeSymbol*>(exe_symbols.find(imp->name()));
            // Names that the program does not use are skipped, and so are those already defined.
            // If two libraries offer the same name, the first one in the list supplies it.
            if (!exe || exe->state == symstate_defined) continue;
            // The tables are opened at the first import really needed, so a library that resolves
            // nothing leaves no directory entry in the image.
            if (!started) {
                start_import_dll(lib->name());
                started = true;
            }
            exe->object_symbol = add_import_function(imp->name(), imp->ordinal, imp->is_var);
            exe->state = symstate_defined;
        }
        if (started) end_import_dll();
    }
    report_unresolved_count("after DLL imports");
}

// ---------------------------------------------------------------------------------------------
// DLL export names

namespace {

/// A 40-byte export directory as read.
struct TPECoffExpDir {
    uint32_t characteristics, time_stamp;
    uint16_t major_version, minor_version;
    uint32_t name_address, ordinal_base, number_of_functions, number_of_names;
    uint32_t function_table, name_table, ordinal_table;

    // The values are assigned by position, so their order must match the field declarations as
    // well as the file layout: 12 bytes up to the minor version, then seven 32-bit fields, 40 in
    // all.
    static TPECoffExpDir from_bytes(const uint8_t* p) {
        return {get_le32(p),      get_le32(p + 4),  get_le16(p + 8),  get_le16(p + 10),
                get_le32(p + 12), get_le32(p + 16), get_le32(p + 20), get_le32(p + 24),
                get_le32(p + 28), get_le32(p + 32), get_le32(p + 36)};
    }
};

/// A file position from a section's raw position and an offset in it; none outside 32 bits.
bool file_position(uint32_t raw_pos, int64_t offset, int32_t& position) {
    // The sum is made in 64 bits because raw_pos comes from the file and may use all 32 bits. On
    // failure the caller's position is left unchanged.
    const int64_t p = int64_t{raw_pos} + offset;
    if (offset < 0 || p > std::numeric_limits<int32_t>::max()) return false;
    position = static_cast<int32_t>(p);
    return true;
}

} // namespace

// Walks from the DOS header to the export directory and passes each exported name to the callback.
// A file that cannot be opened ends the scan silently. Names are delivered as they are read, so
// some may already have been passed when a later entry proves invalid.
void scan_dll_exports(const std::string& dll_name, const tdllexportcallback& callback) {
    tobjectreader reader;
    if (!reader.open_file(dll_name)) return;
    uint8_t dos[pe_dos_stub_size];
    if (!reader.read(dos, pe_dos_stub_size) || dos[0] != 'M' || dos[1] != 'Z') {
        emit_comment(level_error, "Invalid DLL " + dll_name + ", Dos Header invalid");
        return;
    }
    const uint32_t pe_pos = get_le32(dos + 0x3C);
    uint8_t signature[4];
    reader.seek(pe_pos > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                    ? -1
                    : static_cast<int32_t>(pe_pos));
    if (!reader.read(signature, 4) || std::memcmp(signature, "PE\0\0", 4) != 0) {
        emit_comment(level_error, "Invalid DLL " + dll_name + ": invalid magic code");
        return;
    }
    uint8_t raw_header[coff_header_size];
    if (!reader.read(raw_header, coff_header_size)) {
        emit_comment(level_error, "Invalid DLL " + dll_name + ", invalid header size");
        return;
    }
    const tcoffheader header = tcoffheader::from_bytes(raw_header);
    // The data directories are read at fixed offsets below, which holds only for the optional
    // header size this writer uses itself.
    if (header.machine != coff_machine_arm || header.optional_header_size != pe_optional_header_size) {
        emit_comment(level_error, "Invalid DLL " + dll_name + ", invalid header size");
        return;
    }
    uint8_t optional[pe_optional_header_size];
    if (!reader.read(optional, pe_optional_header_size)) {
        emit_comment(level_error, "Invalid DLL " + dll_name + ", invalid header size");
        return;
    }
    const uint32_t export_address = get_le32(optional + 96 + 8 * pe_directory_exports);
    tcoffsechdr sec;
    bool found = false;
    // The section headers follow the optional header directly, so plain reads step through them.
    // The loop ends on the first match, which leaves the section holding the export directory in
    // sec.
    for (int32_t i = 0; i < static_cast<uint16_t>(header.section_count) && !found; ++i) {
        uint8_t raw[coff_section_header_size];
        if (!reader.read(raw, coff_section_header_size)) {
            emit_comment(level_error, "Error reading coff file " + dll_name);
            return;
        }
        sec = tcoffsechdr::from_bytes(raw);
        found = sec.virtual_address <= export_address &&
                int64_t{export_address} < int64_t{sec.virtual_address} + sec.virtual_size;
    }
    if (!found) {
        emit_comment(level_warning, "DLL " + dll_name + " does not contain any exports");
        return;
    }
    const auto invalid = [&] { emit_comment(level_error, "DLL does contains invalid exports"); };
    int32_t position = 0;
    uint8_t raw_dir[40];
    // Turns a memory address into a file position through the section: with exports at 0x5010 and
    // a section at 0x5000 whose data starts at 0x1200, the directory is at 0x1210.
    if (!file_position(sec.raw_pos, int64_t{export_address} - sec.virtual_address, position)) {
        invalid();
        return;
    }
    reader.seek(position);
    if (!reader.read(raw_dir, 40)) {
        emit_comment(level_error, "Error reading coff file " + dll_name);
        return;
    }
    const TPECoffExpDir dir = TPECoffExpDir::from_bytes(raw_dir);
    // The loop follows the name table, so functions exported by ordinal alone are not reported.
    for (uint32_t j = 0; j < dir.number_of_names; ++j) {
        const int64_t entry = int64_t{dir.name_table} - sec.virtual_address + 4 * int64_t{j};
        uint8_t raw_address[4];
        // The limit leaves room for a whole 4-byte entry inside the section. Negative offsets are
        // turned away by file_position, and an entry outside the section ends the scan.
        if (entry > int64_t{sec.virtual_size} - 4 || !file_position(sec.raw_pos, entry, position)) {
            invalid();
            return;
        }
        reader.seek(position);
        if (!reader.read(raw_address, 4)) {
            invalid();
            return;
        }
        const int64_t offset = int64_t{get_le32(raw_address)} - sec.virtual_address;
        if (offset < 0 || offset > sec.virtual_size || !file_position(sec.raw_pos, offset, position)) {
            invalid();
            return;
        }
        reader.seek(position);
        std::string name;
        uint8_t c = 0;
        // A name ends at its zero byte, at a failed read or after 253 characters, so damaged data
        // cannot make it grow without limit. A longer name is passed on cut short.
        while (name.size() < 253 && reader.read(&c, 1) && c != 0)
            name += static_cast<char>(c);
        callback(dll_name, name);
    }
}

} // namespace kqc
