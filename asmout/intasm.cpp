// The internal assembler: choosing the lists, the three walks over them, constants and stabs,
// and the single-object and smart-link drivers.
#include "asmout/intasm.h"

#include <bit>

#include "asmout/aasmdata.h"
#include "asmout/ararchive.h"
#include "asmout/objfile.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"

namespace kqc {

namespace {

// Encodes a module's assembler items into object data by walking them three times: a size pass
// with upper-bound fills, an address pass that settles positions, and a write pass that emits
// bytes. The drivers feed items from next_list into walk, which hands them to one helper per kind.
// Results travel between passes in the items themselves (fill size, section) and in obj_data,
// whose current section receives what is placed. The passes must run in that order, and an error
// in one keeps the drivers from starting the next. Single-object mode walks the lists into one
// object, while smart-link mode repeats the three passes per piece.
constexpr uint8_t size_pass_nr = 0;
constexpr uint8_t address_pass_nr = 1;
constexpr uint8_t write_pass_nr = 2;

void skip_blanks(const std::string& s, size_t& i) {
    while (i < s.size() && s[i] == ' ')
        ++i;
}

/// Blanks, then the ',' between two stab fields: internal error `nr` without it.
void skip_stab_separator(const std::string& s, size_t& i, int32_t nr) {
    skip_blanks(s, i);
    if (i >= s.size() || s[i] != ',') raise_internal_error(nr);
    ++i;
}

/// Blanks, then a decimal number of at least one digit (internal error `nr` without one).
int64_t parse_stab_number(const std::string& s, size_t& i, int32_t nr) {
    // No sign is accepted here, so "-1" raises `nr`. The sum is kept unsigned so that too many
    // digits wrap instead of overflowing a signed integer.
    skip_blanks(s, i);
    if (i >= s.size() || !is_digit(s[i])) raise_internal_error(nr);
    uint64_t v = 0;
    while (i < s.size() && is_digit(s[i]))
        v = v * 10 + static_cast<uint64_t>(s[i++] - '0');
    return static_cast<int64_t>(v);
}

// `count` must not exceed 8, the size of the buffer. Higher bytes of the value are dropped: 0x1234
// with count 2 gives the bytes 34 12.
void write_le(TObjData& data, uint64_t value, int32_t count) {
    uint8_t bytes[8];
    for (int32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    data.write_bytes(bytes, count);
}

} // namespace

TInternalAssembler::TInternalAssembler(bool smart) : TAssembler(smart) {
    if (current_module) static_library_name = current_module->static_library_file_name;
}

TInternalAssembler::~TInternalAssembler() = default;

void TInternalAssembler::add_list(TAsmList* list) {
    asm_lists.push_back(list);
}

// A non-null `item` returns true at once without touching the index, so a caller can resume in the
// middle of a list. Empty lists are passed over because the loop goes on while first() gives null.
// After a step the index is one past the current list's position in the vector.
bool TInternalAssembler::next_list(tai*& item) {
    while (!item) {
        if (current_list_index >= asm_lists.size()) return false;
        current_list = asm_lists[current_list_index++];
        item = static_cast<tai*>(current_list->first());
    }
    return true;
}

void TInternalAssembler::generate_object() {
    // Lists added by hand before this call are dropped here; what gets assembled is collected
    // again from current_asmdata.
    asm_lists.clear();
    if (current_asmdata) {
        for (int32_t t = al_start; t <= al_end; ++t) {
            const auto kind = static_cast<TAsmListType>(t);
            if (kind == al_exports && use_def_file) continue;
            if (kind == al_threadvars && !target_info.flags.contains(tf_section_threadvars))
                continue;
            // The vector only borrows the pointers; current_asmdata keeps the lists and must
            // outlive the walks.
            if (current_asmdata->asm_lists[t]) add_list(current_asmdata->asm_lists[t].get());
        }
    }
    if (smart_link)
        write_smartlink_objects();
    else
        write_single_object();
}

// ---------------------------------------------------------------------------------------------
// The walks

void TInternalAssembler::align_data_block(int32_t size) {
    // The natural alignment of the size, but never more than the section's own.
    const int32_t alignment = clamp_alignment(size_to_alignment(size), 0,
                                              obj_data->current_section->alignment);
    // With a natural alignment of 8 in a section aligned to 4, the block is placed at a multiple
    // of 4.
    obj_data->align_section(alignment);
}

tai* TInternalAssembler::size_pass(tai* item) {
    return walk(size_pass_nr, item);
}

tai* TInternalAssembler::address_pass(tai* item) {
    return walk(address_pass_nr, item);
}

tai* TInternalAssembler::write_pass(tai* item) {
    return walk(write_pass_nr, item);
}

// A returned item is the cut itself, not the one after it, so the caller has to step past it
// before walking on. Null means that the list ended.
tai* TInternalAssembler::walk(uint8_t pass, tai* item) {
    for (; item; item = static_cast<tai*>(item->next)) {
        switch (item->typ) {
        case ait_align: walk_align(pass, static_cast<tai_align_abstract&>(*item)); break;
        case ait_section: walk_section(pass, static_cast<tai_section&>(*item)); break;
        case ait_string: {
            const auto& s = static_cast<tai_string&>(*item);
            place_bytes(pass, s.str.data(), s.len());
            break;
        }
        case ait_instruction: walk_instruction(pass, static_cast<tai_cpu_abstract&>(*item)); break;
        case ait_datablock: walk_datablock(pass, static_cast<tai_datablock&>(*item)); break;
        case ait_symbol: walk_symbol(pass, static_cast<tai_symbol&>(*item).sym); break;
        case ait_label: walk_symbol(pass, static_cast<tai_label&>(*item).labsym); break;
        case ait_symbol_end: walk_symbol_end(pass, static_cast<tai_symbol_end&>(*item)); break;
        case ait_const: walk_const(pass, static_cast<tai_const&>(*item)); break;
        case ait_real_32bit:
            // The bit pattern is placed, not a converted number: 1.0 is 0x3F800000 and goes out as
            // 00 00 80 3F.
            place_le(pass, std::bit_cast<uint32_t>(static_cast<tai_real_32bit&>(*item).value), 4);
            break;
        case ait_real_64bit: walk_real_64bit(pass, static_cast<tai_real_64bit&>(*item)); break;
        case ait_real_80bit: {
            const auto bytes = double_to_extended(static_cast<tai_real_80bit&>(*item).value);
            place_bytes(pass, bytes.data(), 10);
            break;
        }
        case ait_comp_64bit:
            place_le(pass, static_cast<uint64_t>(static_cast<tai_comp_64bit&>(*item).value), 8);
            break;
        case ait_stab: {
            const auto& s = static_cast<tai_stab&>(*item);
            // The size pass must be kept out here: convert_stab tells just the address pass apart
            // and would treat a size pass as writing. It reads the pass from
            // obj_data->current_pass, which therefore has to agree with `pass`.
            if (pass != size_pass_nr && !s.str.empty()) convert_stab(s.str);
            break;
        }
        case ait_cutobject:
            // Without smart linking a cut has no effect and the walk runs on to the end of the
            // list.
            if (smart_link) return item;
            break;
        case ait_none:
        case ait_comment:
        case ait_directive:
        case ait_real_128bit:
        case ait_force_line:
        case ait_function_name:
        case ait_regalloc:
        case ait_tempalloc:
        case ait_marker:
        case ait_file:
        case ait_loc: break;
        }
    }
    return nullptr;
}

// Both branches must advance the section by the same count; otherwise the symbol offsets fixed in
// the address pass would not match the bytes written.
void TInternalAssembler::place_bytes(uint8_t pass, const void* bytes, int32_t count) {
    if (pass == write_pass_nr)
        obj_data->write_bytes(bytes, count);
    else
        obj_data->alloc(count);
}

void TInternalAssembler::place_le(uint8_t pass, uint64_t value, int32_t count) {
    if (pass == write_pass_nr)
        write_le(*obj_data, value, count);
    else
        obj_data->alloc(count);
}

void TInternalAssembler::walk_align(uint8_t pass, tai_align_abstract& a) {
    TObjData& data = *obj_data;
    if (pass == size_pass_nr) {
        // The most the alignment can take: no position may grow in a later pass.
        a.fillsize = a.aligntype;
    } else if (pass == address_pass_nr) {
        // The exact fill is known only now that the preceding sizes are settled. At position 10
        // with an alignment of 4 the size pass reserved 4, and this gives 12 - 10 = 2. The write
        // pass reuses the stored value.
        const int32_t size = data.current_section->size;
        a.fillsize =
            a.aligntype <= 1 ? 0 : static_cast<uint8_t>(align_value(size, a.aligntype) - size);
    }
    // A section without data has no bytes to fill, so its position just moves on by the same
    // amount, even in the write pass.
    if (pass == write_pass_nr && data.current_section->data) {
        std::array<uint8_t, 64> buf;
        data.write_bytes(a.calculate_fill_buf(buf), a.fillsize);
    } else {
        data.alloc(a.fillsize);
    }
}

void TInternalAssembler::walk_section(uint8_t pass, tai_section& s) {
    // The size pass replaces whatever section the item holds, so that it refers to the object data
    // now being built. Later passes find that section again through the item.
    if (pass == size_pass_nr || !s.sec)
        s.sec = obj_data->create_section_for_type(s.sectype, s.name, s.secorder);
    else
        obj_data->set_section(s.sec);
}

// pass1 is asked for the length in both the size and the address pass, so the second answer may
// differ from the first and is the one that fixes positions. pass2 writes into the object data
// itself, hence no alloc after it.
void TInternalAssembler::walk_instruction(uint8_t pass, tai_cpu_abstract& instr) {
    if (pass == size_pass_nr) instr.drop_stale_template();
    if (pass == write_pass_nr)
        instr.pass2(*obj_data);
    else
        obj_data->alloc(instr.pass1(*obj_data));
}

void TInternalAssembler::walk_datablock(uint8_t pass, tai_datablock& b) {
    TObjData& data = *obj_data;
    // Checked in one pass only, so that a misplaced block is reported once and not three times.
    if (pass == address_pass_nr && data.current_section->options.contains(oso_Data))
        emit_message(msgid::asmw_e_allocatingofdatais);
    // Aligning must come before the symbol is defined, or the symbol would point at the padding. A
    // 4-byte variable met at position 6 moves to 8: the symbol gets offset 8 and the section ends
    // at 12.
    align_data_block(b.size);
    if (pass == write_pass_nr) {
        obj_output->export_symbol(data.ref_asm_symbol(b.sym));
    } else {
        TObjSymbol* sym = data.symbol_for_asm_symbol(b.sym);
        if (pass == address_pass_nr && sym) sym->size = b.size;
    }
    // Room is taken in the write pass too, with no bytes written, so that the positions keep in
    // step with the address pass.
    data.alloc(b.size);
}

void TInternalAssembler::walk_symbol(uint8_t pass, TAsmSymbol* sym) {
    // The two earlier passes define the symbol at the current position, the address pass with its
    // final offset. The write pass leaves that offset alone and just looks the symbol up for
    // export.
    if (pass == write_pass_nr)
        obj_output->export_symbol(obj_data->ref_asm_symbol(sym));
    else
        obj_data->symbol_for_asm_symbol(sym);
}

void TInternalAssembler::walk_symbol_end(uint8_t pass, tai_symbol_end& e) {
    TObjData& data = *obj_data;
    // Only a symbol defined in this object has a size to take.
    TObjSymbol* sym = e.sym ? e.sym->cached_objsymbol : nullptr;
    // A symbol at offset 16 whose end is met at position 40 gets size 24. If the current section
    // is another one, the two positions have nothing in common and the size is left as it was.
    if (pass == address_pass_nr && sym && sym->section == data.current_section)
        sym->size = data.current_section->size - sym->offset;
}

void TInternalAssembler::walk_const(uint8_t pass, tai_const& c) {
    if (pass == write_pass_nr) {
        write_const(c);
        return;
    }
    // c.size() has to equal the number of bytes write_const emits, including the variable-length
    // LEB128 kinds, or what follows would shift in the write pass.
    obj_data->alloc(c.size());
    if (pass == address_pass_nr) {
        // The results are unused: the calls serve to refer to both symbols in the object data
        // before the write pass begins.
        obj_data->ref_asm_symbol(c.sym);
        obj_data->ref_asm_symbol(c.endsym);
    }
}

void TInternalAssembler::walk_real_64bit(uint8_t pass, const tai_real_64bit& r) {
    // When swapped, 1.0 turns from 3FF00000 00000000 into 00000000 3FF00000. Written
    // little-endian, the bytes are 00 00 F0 3F and then four zeros, so each word stays
    // little-endian while the high word leads.
    uint64_t bits = std::bit_cast<uint64_t>(r.value);
    // The FPA unit keeps the high word of a double first.
    if (r.formatoptions == real64_swapped) bits = (bits << 32) | (bits >> 32);
    place_le(pass, bits, 8);
}

void TInternalAssembler::write_const(tai_const& c) {
    TObjData& data = *obj_data;
    TObjSymbol* sym = data.ref_asm_symbol(c.sym);
    switch (c.consttype) {
    case aitconst_64bit:
    case aitconst_32bit:
    case aitconst_16bit:
    case aitconst_8bit: {
        const int32_t size = c.size();
        // The distance between two symbols of one section does not change when the section is
        // moved, so it is written as a plain number without relocation. With sym at 0x10, endsym
        // at 0x30 and a value of 4, the result is 0x24.
        if (sym && c.endsym) {
            TObjSymbol* end = data.ref_asm_symbol(c.endsym);
            if (sym->section != end->section) raise_internal_error(200404124);
            write_le(data,
                     static_cast<uint64_t>(int64_t{end->address()} - sym->address() + c.value),
                     size);
        } else if (sym) {
            // A relocation carries 32 bits: a wider or narrower address is refused, as the
            // text writer refuses one.
            if (size != 4) raise_internal_error(200404292);
            // c.value is the offset added to the symbol's address; its low 32 bits are kept.
            data.write_reloc(static_cast<int32_t>(static_cast<uint32_t>(c.value)), 4, sym,
                             RELOC_ABSOLUTE);
        } else {
            write_le(data, static_cast<uint64_t>(c.value), size);
        }
        break;
    }
    case aitconst_sleb128bit:
    case aitconst_uleb128bit: {
        leb128_buffer buf;
        // The length depends on the value: unsigned 300 takes two bytes, AC 02, and signed -1
        // takes one, 7F.
        const int32_t n = c.consttype == aitconst_sleb128bit
                              ? encode_sleb128(buf, c.value)
                              : encode_uleb128(buf, static_cast<uint64_t>(c.value));
        data.write_bytes(buf.data(), n);
        break;
    }
    case aitconst_rva_symbol:
        // This kind takes 4 bytes whatever the value, with the symbol's address relative to the
        // image base.
        data.write_reloc(static_cast<int32_t>(c.value), 4, sym, RELOC_RVA);
        break;
    // These kinds have no encoding here, so meeting one stops with an internal error instead of
    // leaving a gap.
    case aitconst_128bit:
    case aitconst_indirect_symbol: raise_internal_error(200603254);
    }
}

// ---------------------------------------------------------------------------------------------
// Stabs

void TInternalAssembler::convert_stab(const std::string& text) {
    // The operand has the form "string",type,other,desc,value, where the quoted string and the
    // value may be absent. An example is "x:1",36,0,5,foo+8.
    TObjData& data = *obj_data;
    // Without debug sections (no stabs asked for) a stab has nowhere to go.
    if (!data.stab_section || !data.stabstr_section) return;
    size_t i = 0;
    std::string str;
    if (!text.empty() && text[0] == '"') {
        i = 1;
        // A quote after a backslash does not end the string, and the backslash stays in the text.
        // If the closing quote is missing, the scan stops at the end of the operand and the
        // separator check below raises the error.
        while (i < text.size() && !(text[i] == '"' && text[i - 1] != '\\'))
            ++i;
        str = text.substr(1, i - 1);
        if (i < text.size()) ++i;
        skip_stab_separator(text, i, 200509181);
    }
    // Just the string matters for the room, since the entry has a fixed size; the extra byte is
    // the terminating zero. The numeric fields are not parsed, so errors in them show up in the
    // write pass.
    if (data.current_pass == address_pass_nr) {
        data.stab_section->alloc(TObjStabEntry::byte_size);
        if (!str.empty()) data.stabstr_section->alloc(static_cast<int32_t>(str.size()) + 1);
        return;
    }
    const int64_t type = parse_stab_number(text, i, 200509182);
    skip_stab_separator(text, i, 200509183);
    const int64_t other = parse_stab_number(text, i, 200509184);
    skip_stab_separator(text, i, 200509185);
    const int64_t desc = parse_stab_number(text, i, 200509186);
    // The value is a sum of numbers and symbols, and 0 when the field is absent. With foo at 0x40
    // and bar at 0x10 in one section, foo-bar+4 gives 0x34 and no relocation.
    int64_t value = 0;
    TObjSymbol* reloc_symbol = nullptr;
    skip_blanks(text, i);
    if (i < text.size() && text[i] == ',') {
        ++i;
        bool negative = false;
        while (true) {
            skip_blanks(text, i);
            if (i >= text.size()) break;
            const char c = text[i];
            if (c == '+') {
                ++i;
            } else if (c == '-') {
                // The minus holds for the next operand alone; both kinds of operand clear it once
                // used.
                negative = true;
                ++i;
            } else if (is_digit(c)) {
                int64_t v = 0;
                while (i < text.size() && is_digit(text[i]))
                    v = static_cast<int64_t>(static_cast<uint64_t>(v) * 10 +
                                             static_cast<uint64_t>(text[i++] - '0'));
                value = negative ? value - v : value + v;
                negative = false;
            } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.') {
                // A name runs to the next blank, plus or minus, so digits and other characters are
                // taken in after the first one.
                const size_t start = i;
                while (i < text.size() && text[i] != ' ' && text[i] != '+' && text[i] != '-')
                    ++i;
                if (i - start > 255) raise_internal_error(200509187);
                TObjSymbol* sym = data.ref_symbol(std::string_view(text).substr(start, i - start));
                value = negative ? value - sym->address() : value + sym->address();
                negative = false;
                // The first symbol is remembered as the one to relocate against. A second cancels
                // it, and a third would be remembered afresh.
                if (!reloc_symbol) {
                    reloc_symbol = sym;
                } else {
                    // A difference of two symbols of one section is a constant.
                    if (reloc_symbol->section != sym->section) raise_internal_error(2005091810);
                    reloc_symbol = nullptr;
                }
            } else {
                raise_internal_error(200509189);
            }
        }
    }
    TObjStabEntry entry;
    // Must be read before the string is written: the section's size at this point is where the
    // string will start. An entry without a string uses offset 0.
    entry.string_offset = str.empty() ? 0 : data.stabstr_section->size;
    entry.stab_type = static_cast<uint8_t>(type);
    entry.stab_other = static_cast<uint8_t>(other);
    entry.stab_desc = static_cast<uint16_t>(desc);
    entry.stab_value = static_cast<int32_t>(value);
    if (!str.empty()) {
        data.stabstr_section->write(str.data(), static_cast<int32_t>(str.size()));
        data.stabstr_section->write_zeros(1);
    }
    // Stabs stand between code and data items, so the section in use is restored at the end;
    // otherwise the next item would land among the stabs.
    TObjSection* saved = data.current_section;
    data.set_section(data.stab_section);
    const auto bytes = entry.to_bytes();
    // The first 8 bytes cover the string offset, type, other and desc. The 4-byte value is left
    // for a separate step because a relocation may have to sit exactly there.
    data.write_bytes(bytes.data(), 8);
    if (reloc_symbol) {
        // The relocation adds the symbol's address again; what is written in place is the rest
        // of the value, so an offset after the symbol survives and the address counts once.
        const TObjRelocationType kind =
            compiling_library && relocatable_image ? RELOC_RVA : RELOC_ABSOLUTE;
        // For foo+8 with foo at 0x40 the value is 0x48, and 8 is what remains to pass on.
        data.write_reloc(static_cast<int32_t>(value - reloc_symbol->address()), 4, reloc_symbol,
                         kind);
    } else {
        data.write_bytes(bytes.data() + 8, 4);
    }
    data.set_section(saved);
}

// ---------------------------------------------------------------------------------------------
// Drivers

void TInternalAssembler::walk_all_lists(uint8_t pass) {
    // Depends on smart_link being off, as it is when generate_object takes the single-object path.
    // walk then returns null at a list's end and next_list moves on; a returned cut item would be
    // walked again from itself.
    current_list_index = 0;
    tai* item = nullptr;
    while (next_list(item))
        item = walk(pass, item);
}

void TInternalAssembler::write_single_object() {
    // The output does not own the writer, so this local must outlive obj_output, which is why both
    // members are reset before the function returns.
    auto writer = std::make_unique<tobjectwriter>();
    obj_output = object_output_class(writer.get());
    obj_data = obj_output->new_objdata(obj_file_name);
    TObjData& data = *obj_data;
    // Starting each pass in the code section gives items that precede the first section item the
    // same home in the three passes.
    const auto code_section = [&] {
        data.set_section(data.create_section_for_type(sec_code, "", secorder_default));
    };

    data.current_pass = size_pass_nr;
    code_section();
    data.before_alloc();
    walk_all_lists(size_pass_nr);
    data.after_alloc();
    if (error_count() == 0) {
        data.current_pass = address_pass_nr;
        // Without the reset, the address pass would count on from the sizes left by the size pass.
        data.reset_section_positions();
        data.before_alloc();
        code_section();
        walk_all_lists(address_pass_nr);
        code_section();
        data.after_alloc();
    }
    if (error_count() == 0) {
        data.current_pass = write_pass_nr;
        data.reset_section_positions();
        data.before_write();
        code_section();
        walk_all_lists(write_pass_nr);
        code_section();
        data.after_write();
        if (error_count() == 0) {
            // The file is not started until the write pass has ended without errors, so a failed
            // module writes no object file here.
            obj_output->start_objectfile(obj_file_name);
            obj_output->write_objectfile(data);
        }
    }
    obj_data.reset();
    obj_output.reset();
}

tai* TInternalAssembler::run_piece_pass(uint8_t pass, tai* item, TAsmSectiontype start_kind) {
    TObjData& data = *obj_data;
    data.current_pass = pass;
    data.reset_section_positions();
    if (pass == write_pass_nr)
        data.before_write();
    else
        data.before_alloc();
    // The start section is chosen explicitly because the section item that selected it was passed
    // over between the pieces and will not be walked. The three passes of a piece must get the
    // same kind.
    data.set_section(data.create_section_for_type(start_kind, "", secorder_default));
    tai* stop = walk(pass, item);
    if (pass == write_pass_nr)
        data.after_write();
    else
        data.after_alloc();
    return stop;
}

void TInternalAssembler::write_smartlink_objects() {
    std::unique_ptr<tobjectwriter> writer;
    tarobjectwriter* archive = nullptr;
    if (current_settings.global_switches.contains(cs_asm_leave)) {
        writer = std::make_unique<tobjectwriter>();
    } else {
        auto ar = std::make_unique<tarobjectwriter>(static_library_name);
        // A borrowed pointer to the archive, which `writer` owns; it stays null when the pieces
        // become plain files.
        archive = ar.get();
        writer = std::move(ar);
    }
    next_smartlink_name(cut_normal);
    obj_output = object_output_class(writer.get());

    current_list_index = 0;
    tai* item = nullptr;
    bool more = next_list(item);
    TAsmSectiontype start_kind = sec_code;
    while (more) {
        obj_data = obj_output->new_objdata(obj_file_name);
        // The stop is ignored here and after the address pass, as the three passes have to start
        // from the same item. Only the write pass moves `item` on to the cut or to the end of the
        // list.
        run_piece_pass(size_pass_nr, item, start_kind);
        if (error_count() != 0) break;
        run_piece_pass(address_pass_nr, item, start_kind);
        if (error_count() != 0) break;
        obj_output->start_objectfile(obj_file_name);
        item = run_piece_pass(write_pass_nr, item, start_kind);
        if (error_count() != 0) break;
        obj_output->write_objectfile(*obj_data);
        obj_data.reset();

        // The next piece begins at the first item that is not a section, comment, cut or
        // marker; the kind of the last section passed over is its start section.
        TCutPlace place = cut_normal;
        start_kind = sec_code;
        while (true) {
            // Several cuts in a row thus make no empty objects, and the last one's place counts.
            // After a cut, a data section and a label, the next piece starts at the label with the
            // data section's kind.
            while (item && (item->typ == ait_section || item->typ == ait_comment ||
                            item->typ == ait_cutobject || item->typ == ait_marker)) {
                if (item->typ == ait_section)
                    start_kind = static_cast<tai_section*>(item)->sectype;
                else if (item->typ == ait_cutobject)
                    place = static_cast<tai_cutobject*>(item)->place;
                item = static_cast<tai*>(item->next);
            }
            if (item) break;
            // A list that ends while skipping leads on to the next one, with the kind and place
            // found so far kept. When no list is left, no empty object is made at the end.
            if (!next_list(item)) {
                more = false;
                break;
            }
        }
        // Named only now, when the cut's place is known and another piece is certain; new_objdata
        // picks up obj_file_name at the top of the loop.
        if (more) next_smartlink_name(place);
    }
    // After an error a piece may be left open: freeing its writer discards it, and the
    // archive is not written.
    obj_data.reset();
    if (archive) archive->write_archive();
    obj_output.reset();
}

} // namespace kqc
