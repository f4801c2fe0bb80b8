// The Windows CE export writer and its export directory.
#include "targets/t_winexp.h"

#include <algorithm>

#include "asmout/aasmbase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/mangling.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The first ordinal of the address table.
constexpr int32_t export_ordinal_base = 1;
// The ordinal table stores an index less the base in 16 bits, so the highest index, 65535, goes
// out as 65534 and still fits.
constexpr int32_t highest_export_index = 65535;

TAsmList& export_list() {
    return *current_asmdata->asm_lists[al_exports];
}

/// A fresh part of the tables that starts 4-aligned with zero fill.
std::unique_ptr<TLinkedList> aligned_part() {
    auto part = std::make_unique<TLinkedList>();
    // The alignment comes first, so that the label a caller appends next stands on the aligned
    // address and not before the padding.
    part->append(cpu_align_class->create_op(4, 0));
    return part;
}

/// The assembler name the address table points at: the routine's single definition, or the
/// variable.
std::string exported_symbol_name(const texported_item& item) {
    if (item.sym == nullptr) return {};
    if (item.sym->typ == procsym) {
        auto* routine = static_cast<tprocsym*>(item.sym);
        // Definition 0 stands for the routine; a routine without definitions gives an empty name,
        // as an item without a symbol does.
        return routine->procdef_count() > 0 ? routine->get_procdef(0)->mangled_name()
                                            : std::string();
    }
    return item.sym->mangled_name();
}

} // namespace

void TExportLibWin::prepare_lib(const std::string&) {
    // The lists of a module's assembler data exist from its start; nothing else to prepare.
}

void TExportLibWin::export_procedure(std::unique_ptr<texported_item> item) {
    if (item->export_options & eo_index) {
        if (item->index < 1 || item->index > highest_export_index) {
            emit_message(msgid::parser_e_invalidindexforexported);
            // The item is still owned here, so returning frees it and `generate_lib` never sees
            // it.
            return;
        }
        with_index.push_back(std::move(item));
    } else {
        without_index.push_back(std::move(item));
    }
}

void TExportLibWin::export_variable(std::unique_ptr<texported_item> item) {
    // Variables share the two lists with routines; `exported_symbol_name` tells them apart later
    // by the type of the symbol.
    export_procedure(std::move(item));
}

void TExportLibWin::generate_lib() {
    // Two later steps need this order: the duplicate check compares neighbours only, and
    // `assign_free_ordinals` finds gaps by comparing an index with the one before it. Indexes 5,
    // 2, 5 become 2, 5, 5, and the error names 5.
    std::stable_sort(with_index.begin(), with_index.end(),
                     [](const auto& a, const auto& b) { return a->index < b->index; });
    const auto twice =
        std::adjacent_find(with_index.begin(), with_index.end(),
                           [](const auto& a, const auto& b) { return a->index == b->index; });
    if (twice != with_index.end()) {
        emit_message1(msgid::parser_e_duplicateexportedfunctionindex,
                      std::to_string((*twice)->index));
        with_index.clear();
        without_index.clear();
        return;
    }
    assign_free_ordinals();
    insert_exports_sorted();
    if (!current_module->exported_items.is_empty()) write_export_table();
}

// Relies on `with_index` being sorted and free of duplicates. With indexes 2 and 5 taken and a, b,
// c, d waiting, d gets 1 (the gap before the first entry), c gets 3, b gets 4, and a, with no gap
// left, gets 6.
void TExportLibWin::assign_free_ordinals() {
    int32_t cursor = 1;
    while (!without_index.empty()) {
        bool gap = !with_index.empty() && with_index.front()->index > 1;
        // The places below `cursor` are already gapless, so the search goes on from there and not
        // from the start.
        for (size_t p = static_cast<size_t>(cursor); !gap && p < with_index.size(); ++p) {
            if (with_index[p]->index > with_index[p - 1]->index + 1) {
                cursor = with_index[p - 1]->index + 1;
                gap = true;
            }
        }
        // The entries are served from the last one written to the first.
        std::unique_ptr<texported_item> item = std::move(without_index.back());
        without_index.pop_back();
        if (gap) {
            item->index = cursor;
            // Ordinals 1 to cursor - 1 fill the places before this one, so ordinal `cursor`
            // belongs at position cursor - 1 and the list stays sorted.
            with_index.insert(with_index.begin() + (cursor - 1), std::move(item));
        } else {
            cursor = static_cast<int32_t>(with_index.size()) + 1;
            item->index = cursor;
            with_index.push_back(std::move(item));
        }
    }
}

void TExportLibWin::insert_exports_sorted() {
    TLinkedList& exports = current_module->exported_items;
    // The loader looks names up by binary search, so the name table has to be in byte order. The
    // entries arrive by ordinal, so of two with one name the lower ordinal stays: Foo at 2 is kept
    // and Foo at 7 is reported.
    for (std::unique_ptr<texported_item>& item : with_index) {
        TLinkedListItem* place = exports.first();
        while (place != nullptr && static_cast<texported_item*>(place)->name < item->name)
            place = place->next;
        if (place == nullptr) {
            exports.append(item.release());
        } else if (static_cast<texported_item*>(place)->name == item->name) {
            // The item is not released, so clearing `with_index` below frees it. Its ordinal is
            // not handed to another entry.
            emit_message1(msgid::parser_e_duplicateexportedfunction, item->name);
        } else {
            exports.insert_before(item.release(), place);
        }
    }
    with_index.clear();
}

void TExportLibWin::write_export_table() {
    TLinkedList& exports = current_module->exported_items;
    int32_t highest = 0;
    int32_t named = 0;
    for (TLinkedListItem* p = exports.first(); p != nullptr; p = p->next) {
        auto* item = static_cast<texported_item*>(p);
        highest = std::max(highest, item->index);
        if (item->export_options & eo_name) ++named;
    }
    TAsmData& data = *current_asmdata;
    TAsmLabel* dll_name = data.new_jump_label();
    TAsmLabel* address_table = data.new_jump_label();
    TAsmLabel* name_table = data.new_jump_label();
    TAsmLabel* ordinal_table = data.new_jump_label();

    TAsmList& out = export_list();
    new_section(out, sec_edata, "", 0);
    out.append(tai_symbol::create_global_by_name(
        make_mangled_name("EDATA", current_module->localsymtable, ""), AT_DATA, 0));
    out.append(tai_const::create_32bit(0)); // characteristics
    out.append(tai_const::create_32bit(0)); // time stamp
    out.append(tai_const::create_16bit(0)); // major version
    out.append(tai_const::create_16bit(0)); // minor version
    out.append(tai_const::create_rva_sym(dll_name));
    out.append(tai_const::create_32bit(export_ordinal_base));
    // The address table has one place per ordinal up to the highest, used or not: ordinals 1 and 4
    // give 4 - 1 + 1 = 4 places. The name count can be smaller, as entries without `eo_name` are
    // reached by ordinal alone.
    out.append(tai_const::create_32bit(highest - export_ordinal_base + 1));
    out.append(tai_const::create_32bit(named));
    out.append(tai_const::create_rva_sym(address_table));
    out.append(tai_const::create_rva_sym(name_table));
    out.append(tai_const::create_rva_sym(ordinal_table));
    out.append(new tai_label(dll_name));
    out.append(new tai_string(current_module->module_name + target_info.shared_lib_ext + '\0'));

    // The tables are built as separate parts because the loop below adds to three of them in each
    // round; they are joined to the export list at the end.
    std::unique_ptr<TLinkedList> addresses = aligned_part();
    addresses->append(new tai_label(address_table));
    std::unique_ptr<TLinkedList> name_pointers = aligned_part();
    name_pointers->append(new tai_label(name_table));
    std::unique_ptr<TLinkedList> ordinals = aligned_part();
    ordinals->append(new tai_label(ordinal_table));
    std::unique_ptr<TLinkedList> names = aligned_part();
    for (TLinkedListItem* p = exports.first(); p != nullptr; p = p->next) {
        auto* item = static_cast<texported_item*>(p);
        if (!(item->export_options & eo_name)) continue;
        TAsmLabel* name = data.new_jump_label();
        name_pointers->append(tai_const::create_rva_sym(name));
        // The name at place n of the pointer table belongs to the ordinal at place n here, so both
        // grow together. The value is a position in the address table, not the ordinal itself:
        // ordinal 5 is stored as 4.
        ordinals->append(
            tai_const::create_16bit(static_cast<uint16_t>(item->index - export_ordinal_base)));
        names->append(cpu_align_class->create_op(2, 0));
        names->append(new tai_label(name));
        names->append(new tai_string(item->name + '\0'));
    }

    // The address table runs by ordinal: the entries leave the name-ordered list.
    TLinkedList by_index;
    // This insertion sort empties the module's exports list, so the counting and the name tables,
    // which need that list in name order, have to be finished before it.
    while (TLinkedListItem* p = exports.take_first()) {
        auto* item = static_cast<texported_item*>(p);
        TLinkedListItem* place = by_index.first();
        while (place != nullptr && static_cast<texported_item*>(place)->index < item->index)
            place = place->next;
        if (place != nullptr)
            by_index.insert_before(item, place);
        else
            by_index.append(item);
    }
    int32_t ordinal = export_ordinal_base;
    for (TLinkedListItem* p = by_index.first(); p != nullptr; p = p->next) {
        auto* item = static_cast<texported_item*>(p);
        // Unused ordinals get a zero, which keeps each address at the place of its ordinal. For
        // ordinals 1 and 4 the table is address, 0, 0, address, the four places announced in the
        // directory.
        for (; item->index > ordinal; ++ordinal)
            addresses->append(tai_const::create_32bit(0));
        addresses->append(tai_const::create_rva_sym_by_name(exported_symbol_name(*item)));
        ++ordinal;
    }
    out.append_list(*addresses);
    out.append_list(*name_pointers);
    out.append_list(*ordinals);
    out.append_list(*names);
}

std::unique_ptr<texportlib> new_export_lib_win() {
    return std::make_unique<TExportLibWin>();
}

} // namespace kqc
