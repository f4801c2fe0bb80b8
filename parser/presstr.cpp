// Resource strings: the module's resourcestring constants collected in symbol order, their table
// of records in the assembler lists (a header, one record per string, an end symbol) and the
// ".rst" text file translation tools read.
#include "parser/presstr.h"

#include <cstring>
#include <fstream>

#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/kqu.h"
#include "symbols/mangling.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

/// The ELF hash of `length` bytes at `text`; never 0 (a 0 hash becomes $FFFFFFFF).
uint32_t resource_string_hash(const uint8_t* text, int32_t length) {
    // Each step shifts by four bits and adds a byte, so "ab" gives 97 * 16 + 98 = 1650. Bits that
    // reach the top four positions are folded into bits 4 to 7 and then cleared, which keeps the
    // value below 2^28 after each byte.
    uint32_t h = 0;
    for (int32_t i = 0; i < length; ++i) {
        h = (h << 4) + text[i];
        const uint32_t g = h & 0xF0000000U;
        if (g != 0) {
            h ^= g >> 24;
            h ^= g;
        }
    }
    // Since a computed hash stays below 2^28, the replacement cannot coincide with one. Empty text
    // leaves `h` at 0 and so gets the replacement.
    return h == 0 ? 0xFFFFFFFFU : h;
}

std::string rst_encoded_value(const std::string& name, const uint8_t* text, int32_t length) {
    constexpr int32_t line_limit = 72;
    std::string out = name + "=";
    // The name and "=" count towards the first line's width, so a long name leaves less room for
    // the value there.
    int32_t column = static_cast<int32_t>(out.size());
    bool quoted = false;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t b = text[i];
        // Quotes are opened and closed only when the kind of byte changes. For the name m.s and
        // the text it's, the apostrophe closes the run and the result is m.s='it'#39's'.
        if (b >= 32 && b <= 128 && b != '\'') {
            if (!quoted) {
                out += '\'';
                ++column;
                quoted = true;
            }
            out += static_cast<char>(b);
            ++column;
        } else {
            if (quoted) {
                out += '\'';
                ++column;
                quoted = false;
            }
            const std::string code = "#" + std::to_string(b);
            out += code;
            column += static_cast<int32_t>(code.size());
        }
        // The width is tested after a byte is written, so a quoted run breaks once the column
        // reaches 73, and the closing quote and "+" come on top. The second condition prevents a
        // "+" with nothing after it. A new line starts outside quotes, so the next printable byte
        // opens its own.
        if (column > line_limit && i + 1 < length) {
            if (quoted) out += '\'';
            out += "+\n";
            column = 0;
            quoted = false;
        }
    }
    if (quoted) return out + "'\n\n";
    return out + "\n";
}

TResourceStringItem::TResourceStringItem(tconstsym* sym) : symbol(sym) {
    // The owner table must exist and have a name, as both pointers are followed without a test.
    name = lower_string(*sym->owner->name + "." + sym->real_name());
    length = static_cast<int32_t>(sym->valuestr.size());
    // The buffer is zero-filled and one byte longer than the text, so the copy ends in a 0 byte
    // and even empty text has a valid buffer. `length` and the hash leave that byte out.
    value = std::make_unique<uint8_t[]>(static_cast<size_t>(length) + 1);
    std::memcpy(value.get(), sym->valuestr.data(), static_cast<size_t>(length));
    hash = resource_string_hash(value.get(), length);
}

namespace {

void collect(Tresourcestrings& list, TSymtable* table) {
    // The caller passes both the interface and the implementation table without checking them; a
    // main module, for one, is given only a local table by `parse_program`.
    if (table == nullptr) return;
    for (int32_t i = 0; i < table->sym_list->count(); ++i) {
        auto* sym = static_cast<tsym*>(table->sym_list->get(i));
        // The kind is tested before the cast, since the symbol list mixes constants with other
        // symbols.
        if (sym->typ != constsym) continue;
        auto* c = static_cast<tconstsym*>(sym);
        if (c->consttyp == constresourcestring) list.append(new TResourceStringItem(c));
    }
}

/// A string constant in `list`: reference count -1, length, the label the records point to,
/// the bytes and a 0 byte. The label.
TAsmLabel* append_string_constant(TAsmList& list, const uint8_t* text, int32_t length) {
    // Alignment is needed for each constant because the previous one may end anywhere: "ab" with
    // its 0 byte takes three. The label is placed after the two header words, so a pointer to the
    // text finds the length 4 bytes before it and the count 8 bytes before.
    list.append(cpu_align_class->create(4));
    list.append(tai_const::create_32bit(-1));
    list.append(tai_const::create_32bit(length));
    TAsmLabel* label = current_asmdata->new_data_label();
    list.append(new tai_label(label));
    list.append(tai_string::create_pchar(reinterpret_cast<const char*>(text), length));
    list.append(tai_const::create_8bit(0));
    return label;
}

void append_record(TAsmList& list, TAsmLabel* first, TAsmLabel* third, uint32_t hash) {
    // The module header and the strings share this four-word shape, so the whole table can be
    // walked in equal steps. The second word starts as 0 in every record.
    list.append(tai_const::create_sym(first));
    list.append(tai_const::create_32bit(0));
    list.append(tai_const::create_sym(third));
    list.append(tai_const::create_32bit(static_cast<int32_t>(hash)));
}

void write_table(Tresourcestrings& list) {
    TSymtable* impl = current_module->localsymtable;
    TAsmList& consts = *current_asmdata->asm_lists[al_const];
    TAsmList& table = *current_asmdata->asm_lists[al_resourcestrings];
    maybe_new_object_piece(consts);
    maybe_new_object_piece(table);

    // The prefixes 1_, 2_ and 3_ make the section names sort as start, records, end. If they were
    // changed, sorting sections by name could move records outside the range between the START and
    // END symbols. `write_resourcestring_tables` refers to those two symbols by the same mangled
    // names.
    new_section(table, sec_data, make_mangled_name("RESSTR", impl, "1_START"), 4);
    table.append(
        tai_symbol::create_global_by_name(make_mangled_name("RESSTR", impl, "START"), AT_DATA, 0));
    const std::string& module_name = *impl->name;
    TAsmLabel* module_label =
        append_string_constant(consts, reinterpret_cast<const uint8_t*>(module_name.data()),
                               static_cast<int32_t>(module_name.size()));
    // The header record carries the module name, no value and a hash of 0. It lies before the
    // first string's record, so it is part of the START to END range but is not a string.
    append_record(table, module_label, nullptr, 0);

    for (auto* p = list.first(); p != nullptr; p = p->next) {
        auto* item = static_cast<TResourceStringItem*>(p);
        new_section(consts, sec_rodata, make_mangled_name("RESSTR", impl, "d_" + item->name), 4);
        // Empty text gets no constant; its record holds a nil value pointer instead, while its
        // name and hash are written as usual.
        TAsmLabel* value_label =
            item->length > 0 ? append_string_constant(consts, item->value.get(), item->length)
                             : nullptr;
        TAsmLabel* name_label =
            append_string_constant(consts, reinterpret_cast<const uint8_t*>(item->name.data()),
                                   static_cast<int32_t>(item->name.size()));
        new_section(table, sec_data, make_mangled_name("RESSTR", impl, "2_" + item->name), 4);
        // The symbol is mangled with the table that owns the constant, which may be the interface
        // table, whereas the section names use the local table throughout.
        const std::string symbol_name =
            make_mangled_name("RESSTR", item->symbol->owner, item->symbol->name());
        table.append(tai_symbol::create_global_by_name(symbol_name, AT_DATA, 0));
        // Word 0 the name, word 1 the string loads read, word 2 the value, word 3 the hash.
        append_record(table, name_label, value_label, item->hash);
        append_symbol_end(table, symbol_name);
    }

    new_section(table, sec_data, make_mangled_name("RESSTR", impl, "3_END"), 4);
    table.append(
        tai_symbol::create_global_by_name(make_mangled_name("RESSTR", impl, "END"), AT_DATA, 0));
}

void write_rst_file(Tresourcestrings& list) {
    const std::string file_name = change_file_ext(current_module->unit_file_name, ".rst");
    emit_message1(msgid::general_i_writingresourcestring, extract_file_name(file_name));
    // Binary mode keeps the line ends as single line feeds on every platform, and an existing file
    // is replaced. If it cannot be opened, the error is reported and the table already written to
    // the assembler lists stays.
    std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        emit_message1(msgid::general_e_writingresourcestring, file_name);
        return;
    }
    for (auto* p = list.first(); p != nullptr; p = p->next) {
        auto* item = static_cast<TResourceStringItem*>(p);
        // The hash is printed in decimal and is the same number the record's last word holds,
        // which lets a translation be matched to its string.
        out << "\n# hash value = " << item->hash << '\n'
            << rst_encoded_value(item->name, item->value.get(), item->length);
    }
}

} // namespace

void write_resource_strings() {
    Tresourcestrings list;
    collect(list, current_module->globalsymtable);
    collect(list, current_module->localsymtable);
    // A module without resource strings gets no flag, no table and no file. The flag must be set
    // only when the table follows, because the program-wide table will refer to this module's
    // START and END symbols.
    if (list.is_empty()) return;
    current_module->flags |= modflag_resourcestrings;
    write_table(list);
    write_rst_file(list);
}

} // namespace kqc
