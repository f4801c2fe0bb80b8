// The GNU assembler text writer: sections with their per-routine names, symbol directives,
// strings split into ".ascii" lines, merged constant lines, reals as bytes in the target's byte
// order, debug directives, allocation comments, the source listing and smart-link pieces.
#include "asmout/aggas.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "arm/cpubase.h"
#include "asmout/aasmdata.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"

namespace kqc {

namespace {

// ---------------------------------------------------------------------------------------------
// Name tables

struct tsectionnames {
    // The name used while `cs_create_pic` is off; `section_name` makes the choice between the two
    // on each call.
    std::string_view plain;
    std::string_view pic; ///< with `cs_create_pic`
};

// Built by keeping two columns of the section list. `section_name` indexes it by
// `TAsmSectiontype`, so the rows must stand in the enum's order; the assertion below checks the
// number of rows, not their order.
constexpr auto section_names = std::to_array<tsectionnames>({
#define SECTION(kind, gas, gas_pic, coff, object, options, alignment) {gas, gas_pic},
#include "asmout/data/sections.def"
});
static_assert(section_names.size() == TAsmSectiontype_count);

// Goes between the section's base name and the routine's name, picked by `TAsmSectionOrder`: base
// `B` with the second entry and the routine `foo` gives `B.n_foo`.
constexpr auto section_order_infixes = std::to_array<std::string_view>({".b_", ".n_", ".z_"});
static_assert(section_order_infixes.size() == TAsmSectionOrder_count);

// Indexed by `consttype`. The tabs are part of each text, so `write_const` can append the first
// value directly. The first two entries only keep the index right: `write_const` raises an error
// for 128 bits and writes 64 bits as two `.long` values before it gets to this table.
constexpr auto const_directives = std::to_array<std::string_view>(
    {"\t.fixme128\t", "\t.quad\t", "\t.long\t", "\t.short\t", "\t.byte\t", "\t.sleb128\t",
     "\t.uleb128\t", "\t.rva\t", "\t.indirect_symbol\t"});
static_assert(const_directives.size() == taiconst_type_count);

/// The name in the comments around each list's text, by `TAsmListType`.
constexpr auto asm_list_names = std::to_array<std::string_view>({
#define ASM_LIST(name) #name,
#define ASM_LIST_NAMED(name, text) text,
#include "asmout/data/asmlists.def"
});
static_assert(asm_list_names.size() == asm_list_type_count);

constexpr auto stab_names = std::to_array<std::string_view>({"stabs", "stabn", "stabd"});
static_assert(stab_names.size() == TStabType_count);

// Indexed by `TAsmDirective`; `write_item` adds the dot in front and the space behind.
constexpr auto directive_names = std::to_array<std::string_view>(
    {"non_lazy_symbol_pointer", "indirect_symbol", "lazy_symbol_pointer", "extern", "nasm_import",
     "tc", "mod_init_func", "mod_term_func", "reference", "no_dead_strip"});
static_assert(directive_names.size() == TAsmDirective_count);

// The last word of the comment line that `write_regalloc` writes, indexed by `ratype`.
constexpr auto regalloc_names =
    std::to_array<std::string_view>({"allocated", "released", "sync", "resized"});
static_assert(regalloc_names.size() == TRegAllocType_count);

/// Longest run of merged constant texts on one line.
constexpr size_t max_const_line = 70;
/// An ".ascii" line is ended once its column count passes this.
constexpr int32_t max_ascii_column = 70;

// ---------------------------------------------------------------------------------------------
// Small helpers

bool module_switch(tmoduleswitch s) {
    return current_settings.module_switches.contains(s);
}

bool target_flag(tsystemflags f) {
    return target_info.flags.contains(f);
}

/// ARM Linux takes '#' and '%' before symbol types; the other targets '@'.
char symbol_type_lead(bool datablock) {
    // Both writers of `.type` lines go through here: `write_datablock` passes true and gets
    // `%object` on ARM Linux, while `write_symbol` passes false even for a data symbol and gets
    // `#object` or `#function`.
    if (target_info.system != system_arm_linux) return '@';
    return datablock ? '%' : '#';
}

/// Appends the text of one byte inside a double-quoted assembler string; returns its length.
int32_t append_quoted_byte(std::string& line, uint8_t b) {
    if (b < 32 || b > 127) {
        // Three octal digits in each case, so that a digit following in the string cannot be read
        // as part of the escape. Byte 10 becomes `\012` and byte 200 becomes `\310` (200 >> 6 is
        // 3, 25 & 7 is 1, 200 & 7 is 0).
        const char octal[4] = {'\\', static_cast<char>('0' + (b >> 6)),
                               static_cast<char>('0' + ((b >> 3) & 7)),
                               static_cast<char>('0' + (b & 7))};
        line.append(octal, 4);
        return 4;
    }
    if (b == '"' || b == '\\') {
        line += '\\';
        line += static_cast<char>(b);
        return 2;
    }
    line += static_cast<char>(b);
    return 1;
}

/// Appends `value` in decimal.
void append_decimal(std::string& line, int64_t value) {
    // The longest value, the smallest `int64_t`, takes 20 characters with its sign, so the
    // conversion cannot run out of room. `to_chars` writes no terminator, hence the length taken
    // from its end pointer.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    line.append(digits, static_cast<size_t>(end - digits));
}

/// A name inside double quotes: a quote or backslash in a file name would otherwise end or
/// bend the assembler's string.
std::string quoted_name(std::string_view name) {
    std::string s = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') s += '\\';
        s += c;
    }
    return s + "\"";
}

/// The file-name part: what follows the last slash, backslash or colon.
std::string file_name_part(const std::string& name) {
    // `src/unit.pas` and `C:unit.pas` both give `unit.pas`; a name that ends in a separator gives
    // an empty string.
    const size_t p = name.find_last_of("/\\:");
    return p == std::string::npos ? name : name.substr(p + 1);
}

/// "0d" + the sign + the value in scientific notation with `digits` digits after the point.
template <class T> std::string real_to_text(T value, int digits) {
    // The comparison is false for a NaN and for a negative zero, so both are written with a plus
    // sign.
    const bool negative = value < 0;
    char buf[64];
    // The magnitude: a negative zero or NaN would otherwise bring a second sign of its own.
    std::snprintf(buf, sizeof buf, "%.*LE", digits, std::fabs(static_cast<long double>(value)));
    // With 8 digits, -1.5 becomes `0d-1.50000000E+00`.
    return std::string("0d") + (negative ? "-" : "+") + buf;
}

/// The kinds of item after a symbol that make it a data symbol.
constexpr tset<taitype, taitype_count> data_item_kinds = {
    ait_datablock, ait_const, ait_real_32bit, ait_real_64bit, ait_real_80bit, ait_comp_64bit};

// Null is accepted because a symbol can be the last item of its list.
bool holds_data(const tai* item) {
    return item != nullptr && data_item_kinds.contains(item->typ);
}

tai* next_item(const tai* item) {
    return static_cast<tai*>(item->next);
}

/// A definition item whose symbol was not kept (a loaded item) cannot be written.
TAsmSymbol& defined_symbol(TAsmSymbol* sym) {
    // Checked before the reference is formed, so the writers of data blocks, symbols and symbol
    // ends can use the result without a test of their own.
    if (sym == nullptr) raise_internal_error(2006012201);
    return *sym;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Text helpers

std::string sanitize_source_line(std::string_view line) {
    // Trimming comes before the replacement, so blanks at the ends vanish while a tab inside the
    // line turns into a dot. The replacement also removes line breaks, which would end the
    // assembler comment and leave the rest of the source line to be read as code. It works by
    // bytes: a character of two UTF-8 bytes becomes two dots.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    std::string s(line);
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u > 126) c = '.';
    }
    return s;
}

std::string single_to_text(float value) {
    // Eight digits after the point make nine significant ones, enough to tell any two single
    // values apart.
    return real_to_text(value, 8);
}

std::string double_to_text(double value) {
    // Seventeen significant digits, enough to tell any two double values apart.
    return real_to_text(value, 16);
}

std::string extended_to_text(long double value) {
    // `write_comp_64bit` also prints its integers through here; they have at most 19 digits, which
    // fit in the 20 significant ones written.
    return real_to_text(value, 19);
}

// ---------------------------------------------------------------------------------------------
// Instruction writer

void TCPUInstrWriter::write_instruction(tai_cpu_abstract& /*instr*/) {
    // The base writer knows no instruction set; a target's writer has to override this.
    abstract_error();
}

// ---------------------------------------------------------------------------------------------
// TGNUAssembler

TGNUAssembler::TGNUAssembler(bool smart) : TExternalAssembler(smart) {}

// Closes the source files still open if writing stopped before `write_module_rest`, which
// otherwise leaves the list empty. The list does not own the files: they are closed here, not
// deleted.
TGNUAssembler::~TGNUAssembler() {
    instr_writer.reset();
    for (tinputfile* f : opened_files_)
        f->close();
}

std::string TGNUAssembler::make_command_line() {
    return TExternalAssembler::make_command_line();
}

// Called by `write_module_head` right after the `.file` line and before the first list; it adds
// nothing here.
void TGNUAssembler::write_file_header() {}

void TGNUAssembler::write_instruction(tai_cpu_abstract& instr) {
    // The constructor sets no instruction writer, so one must be in place before the first
    // instruction item is written.
    if (!instr_writer) abstract_error();
    instr_writer->write_instruction(instr);
}

bool TGNUAssembler::is_data_symbol(const tai_symbol& item) {
    // The item right after the symbol is looked at first, so a symbol followed directly by a
    // constant or a real counts as data whatever its own type says. An item in between, even a
    // comment, leaves the decision to the symbol's type.
    return holds_data(next_item(&item)) || (item.sym != nullptr && item.sym->typ == AT_DATA);
}

std::string TGNUAssembler::section_name(TAsmSectiontype sectype, std::string_view name,
                                        TAsmSectionOrder secorder) {
    const tsectionnames& names = section_names[sectype];
    const std::string base(module_switch(cs_create_pic) ? names.pic : names.plain);
    // These names are kept apart even without a section per routine, and without an order infix:
    // `resptrs` gives the base name plus `.resptrs`.
    if (sectype == sec_zvk && name.substr(0, 3) == "res") return base + "." + std::string(name);
    // An empty name gives the bare base name, which `write_cut` relies on when it reopens a
    // section. The TOC and BSS sections are not split by routine.
    if (!use_sections_per_function() || name.empty() || sectype == sec_toc || sectype == sec_bss)
        return base;
    return base + std::string(section_order_infixes[secorder]) + std::string(name);
}

void TGNUAssembler::write_section(TAsmSectiontype sectype, std::string_view name,
                                  TAsmSectionOrder secorder) {
    write_line_end();
    if (sectype == sec_stub) raise_internal_error(2006031101);
    write_text("\t.section " + section_name(sectype, name, secorder));
    // GNU as on ARM reads '@' as a comment, so the section type takes '%'.
    if (sectype == sec_zvk && name == "resptrs") write_text(", \"a\", %progbits");
    write_line_end();
    // Later steps depend on this: `write_const` merges constants only in data sections, and
    // `write_cut` repeats the section at the start of a new piece.
    last_section = sectype;
}

// Writes the module in three steps: the head with the lists before the procedures, the procedures,
// then the lists after them. The procedures are written from the first item to the end and nothing
// is freed. Without a procedure list its begin and end comments still appear, with nothing between
// them.
void TGNUAssembler::write_asm_list() {
    write_module_head();
    if (TAsmList* procedures = module_list(al_procedures))
        write_procedure_items(*procedures, nullptr, false);
    write_module_rest();
}

TAsmList* TGNUAssembler::module_list(int32_t index) {
    // Null stands both for missing module data and for an empty slot; callers have to test for it.
    // The list stays owned by `current_asmdata`.
    return current_asmdata != nullptr ? current_asmdata->asm_lists[static_cast<size_t>(index)].get()
                                      : nullptr;
}

void TGNUAssembler::write_module_head() {
    // Drops what the previous module left behind. A stale `last_section` would let constants
    // merge, or a cut reopen a section, on the strength of the old module's text.
    last_section = sec_none;
    last_file_pos = tfileposinfo{};
    current_input_file = nullptr;
    last_listed_file = nullptr;

    std::string source = current_module != nullptr ? current_module->main_source : std::string();
    if (source.empty()) source = input_file_name;
    write_line("\t.file " + quoted_name(normalize_file_name(file_name_part(source))));
    write_file_header();

    // The mark that `write_cut` compares `written_size` with to see whether a piece has content.
    // It is set after the header, so the header does not count.
    piece_start_size = written_size;
    // Reset once for a module and not at a cut, so the end labels of `write_symbol_end` stay
    // distinct across the pieces of one module.
    end_label_counter = 0;
    for (int32_t i = 0; i < al_procedures; ++i)
        write_whole_list(i);
    write_line(target_asm.comment + "Begin asmlist " + std::string(asm_list_names[al_procedures]));
    // `write_procedure_items` does not set the per-list state itself, so it is done here. It has
    // to follow the lists above, since each of them sets the same fields for itself.
    start_tree(module_list(al_procedures));
}

void TGNUAssembler::write_procedure_items(TAsmList& procedures, tai* stop, bool free_written) {
    if (!free_written) {
        // Nothing is freed on this path, so the list stays whole for its owner, and an empty list
        // is fine. The other path needs at least one item, as it reads the first one without a
        // test.
        write_items(static_cast<tai*>(procedures.first()), stop);
        return;
    }
    // The block-start marker stays: the list keeps it. The items go in short runs, freed
    // while they are still in the cache, at one unlinking for each run.
    constexpr int32_t run_length = 32;
    auto* marker = static_cast<tai*>(procedures.first());
    tai* item = marker;
    write_positioned_item(item);
    // Each pass writes a run and then removes it, so the next unwritten item is again the one
    // right after the marker. With 70 items behind it the runs are 32, 32 and 6 writes long.
    while (marker->next != stop) {
        item = next_item(marker);
        for (int32_t n = 1;; ++n) {
            // Takes `item` by reference and may move it over items merged into the same line. `n`
            // therefore counts writes, and the deletion below also covers the merged items.
            write_positioned_item(item);
            if (n == run_length || item->next == stop) break;
            item = next_item(item);
        }
        // Runs only after the whole run is written, since the writers look ahead through `next`.
        // The bounds, the marker and `item->next`, both stay in the list.
        procedures.delete_between(marker, item->next);
    }
}

void TGNUAssembler::write_module_rest() {
    write_line(target_asm.comment + "End asmlist " + std::string(asm_list_names[al_procedures]));
    for (int32_t i = al_procedures + 1; i < asm_list_type_count; ++i)
        write_whole_list(i);
    write_line_end();

    // Closes what the listing still holds open, such as the last listed file, which no later
    // change of file has closed.
    for (tinputfile* f : opened_files_)
        f->close();
    opened_files_.clear();
    // The set holds plain file pointers and serves one module, so it is emptied together with the
    // list of open files.
    unmarkable_listed_.clear();
}

void TGNUAssembler::write_whole_list(int32_t index) {
    const std::string list_name(asm_list_names[static_cast<size_t>(index)]);
    // Both comment lines are written for a missing list too, so the output has the same frame for
    // each module.
    write_line(target_asm.comment + "Begin asmlist " + list_name);
    write_tree(module_list(index));
    write_line(target_asm.comment + "End asmlist " + list_name);
}

void TGNUAssembler::write_tree(TAsmList* list) {
    if (list == nullptr) return;
    // Must come before the items: they use the file numbers, the inline depth and the tracking
    // flag set there.
    start_tree(list);
    write_items(static_cast<tai*>(list->first()), nullptr);
}

void TGNUAssembler::start_tree(TAsmList* list) {
    if (list == nullptr) return;
    // `write_file` numbers its `.file` directives from 1 within a list, and `write_loc` refers to
    // those numbers.
    file_counter = 1;
    inline_depth = 0;
    // The source listing follows positions in every list, plain line information in the procedure
    // list alone. In the second case `write_source_listing` keeps the positions current but writes
    // no text. The flag also turns on the `value:` comments in front of reals.
    track_positions =
        global_switch(cs_asm_source) || (module_switch(cs_lineinfo) && current_asmdata != nullptr &&
                                         list == current_asmdata->asm_lists[al_procedures].get());
}

void TGNUAssembler::write_items(tai* first, tai* stop) {
    // The step to the next item comes after the write and starts from wherever the write left
    // `item`, so merged constants, joined register comments and items skipped at a cut are not
    // handled twice. A null `stop` means the end of the list.
    for (tai* item = first; item != nullptr && item != stop; item = next_item(item))
        write_positioned_item(item);
}

void TGNUAssembler::write_positioned_item(tai*& item) {
    // Only kinds in this set derive from `tailineinfo`; the cast below would be invalid for
    // others, so they go straight to `write_item`.
    if (ait_with_fileinfo.contains(item->typ)) {
        const tfileposinfo& pos = static_cast<tailineinfo*>(item)->fileinfo;
        // Messages raised while writing point at the item's source line.
        current_filepos = pos;
        item_pos = pos;
        // Between inline markers the listing is suspended, so `last_file_pos` keeps the last
        // position outside the inlined code and the listing resumes from there.
        if (track_positions && inline_depth == 0) write_source_listing(pos);
        // Most items are instructions: they skip the dispatch over every kind.
        if (item->typ == ait_instruction) {
            // No inline or merge state is involved, so `item` stays where it is.
            write_instruction(static_cast<tai_cpu_abstract&>(*item));
            return;
        }
    }
    write_item(item);
}

// ---------------------------------------------------------------------------------------------
// Source listing

bool TGNUAssembler::take_unlisted_line(tinputfile& file, int32_t line) {
    // There is no range check here: `line` must be below the file's `line_starts_capacity()`,
    // which the caller tests first.
    int32_t& entry = file.line_starts[static_cast<size_t>(line)];
    // A negative entry marks a line already listed, so a line reached again by later code is not
    // printed twice.
    if (entry < 0) return false;
    // The index marks a listed line by storing 1 - position; the first positions would not
    // turn negative that way, so their lines are remembered here instead.
    if (entry >= 2) {
        // Position 100 is stored as -99, and 1 - (-99) gives 100 back. Positions 0 and 1 would
        // become 1 and 0, which do not read as marked; hence the limit of 2.
        entry = 1 - entry;
        return true;
    }
    // The insertion succeeds only the first time, which makes the answer the same as for an entry
    // that can be marked.
    return unmarkable_listed_.insert({&file, line}).second;
}

void TGNUAssembler::write_source_listing(const tfileposinfo& pos) {
    const bool listing = global_switch(cs_asm_source);
    // The file is looked up only when the index changes, as consecutive items mostly share one
    // file. Without a module or its file table the pointer becomes null and nothing is listed.
    if (pos.fileindex != last_file_pos.fileindex) {
        current_input_file = current_module != nullptr && current_module->source_files
                                 ? current_module->source_files->file_by_index(pos.fileindex)
                                 : nullptr;
        // A file the scanner still holds open keeps its buffer; only closed ones are opened.
        if (listing && current_input_file != nullptr && current_input_file->closed &&
            !current_input_file->is_macro && current_input_file->open())
            opened_files_.push_back(current_input_file);
        last_file_pos.fileindex = pos.fileindex;
        // No real line equals -1, so the first line in the new file is considered even if its
        // number matches the last one in the old file.
        last_file_pos.line = -1;
    }
    if (listing && current_input_file != nullptr) {
        const std::string& comment = target_asm.comment;
        if (current_input_file != last_listed_file) {
            write_line(comment + "[" + current_input_file->name + "]");
            // The previous file is let go as soon as another one is listed, which keeps few files
            // open at once. If code returns to it later, the lookup above opens it again.
            if (last_listed_file != nullptr) close_opened_file(last_listed_file);
        }
        if (pos.line != last_file_pos.line && pos.line >= 0 &&
            pos.line < current_input_file->line_starts_capacity() && pos.line != 0 &&
            take_unlisted_line(*current_input_file, pos.line)) {
            write_line(comment + "[" + std::to_string(pos.line) + "] " +
                       sanitize_source_line(current_input_file->line_text(pos.line)));
        }
    }
    // Kept up to date even when nothing was printed, because the next call compares against it.
    last_file_pos = pos;
    last_listed_file = current_input_file;
}

void TGNUAssembler::close_opened_file(tinputfile* file) {
    for (auto it = opened_files_.begin(); it != opened_files_.end(); ++it) {
        // A file that is not in the list was open before the listing needed it, so it is left open
        // for its holder.
        if (*it != file) continue;
        file->close();
        // Erasing invalidates the iterator, so the function has to leave at once.
        opened_files_.erase(it);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Items

void TGNUAssembler::write_item(tai*& item) {
    // The switch has no default branch, which lets the compiler warn about a kind added without a
    // case; a value outside the enum is caught here instead.
    if (item->typ >= taitype_count) raise_internal_error(2006012201);
    switch (item->typ) {
    case ait_align: write_align(static_cast<const tai_align_abstract&>(*item)); break;
    case ait_section: {
        const auto& s = static_cast<const tai_section&>(*item);
        // A section item of kind `sec_none` writes nothing and leaves `last_section` unchanged.
        if (s.sectype != sec_none) write_section(s.sectype, s.name, s.secorder);
        break;
    }
    case ait_comment:
        write_text(target_asm.comment);
        write_pchar(static_cast<const tai_comment&>(*item).str);
        write_line_end();
        break;
    case ait_string: write_string(static_cast<const tai_string&>(*item)); break;
    case ait_instruction: write_instruction(static_cast<tai_cpu_abstract&>(*item)); break;
    case ait_datablock: write_datablock(static_cast<const tai_datablock&>(*item)); break;
    case ait_symbol: write_symbol(static_cast<const tai_symbol&>(*item)); break;
    case ait_symbol_end: write_symbol_end(static_cast<const tai_symbol_end&>(*item)); break;
    case ait_directive: {
        const auto& d = static_cast<const tai_directive&>(*item);
        write_text("." + std::string(directive_names[d.directive]) + " ");
        write_text(d.name);
        write_line_end();
        break;
    }
    case ait_label: write_label(static_cast<const tai_label&>(*item)); break;
    // The result is the last constant put on the line. Storing it in `item` makes the caller's
    // loop continue behind the merged ones.
    case ait_const: item = write_const(static_cast<tai_const&>(*item)); break;
    case ait_real_32bit: write_real_32bit(static_cast<const tai_real_32bit&>(*item)); break;
    case ait_real_64bit: write_real_64bit(static_cast<const tai_real_64bit&>(*item)); break;
    case ait_comp_64bit: write_comp_64bit(static_cast<const tai_comp_64bit&>(*item)); break;
    case ait_stab: write_stab(static_cast<const tai_stab&>(*item)); break;
    case ait_force_line:
    case ait_function_name: break;
    case ait_cutobject:
        // Without smart linking the cut has no effect and the text runs on in the same file.
        if (smart_link) item = write_cut(static_cast<tai_cutobject&>(*item));
        break;
    case ait_regalloc:
        if (global_switch(cs_asm_regalloc)) write_regalloc(item);
        break;
    case ait_tempalloc:
        if (global_switch(cs_asm_tempalloc))
            write_tempalloc(static_cast<const tai_tempalloc&>(*item));
        break;
    case ait_marker: follow_marker(static_cast<const tai_marker&>(*item)); break;
    case ait_file: write_file(static_cast<tai_file&>(*item)); break;
    case ait_loc: write_loc(static_cast<const tai_loc&>(*item)); break;
    // These kinds have no text form in this writer, so meeting one stops the compilation with an
    // internal error.
    case ait_none:
    case ait_real_80bit:
    case ait_real_128bit: raise_internal_error(2006012201);
    }
}

void TGNUAssembler::write_align(const tai_align_abstract& item) {
    // An alignment of 0 or 1 asks for nothing, so no directive is written.
    if (item.aligntype < 2) return;
    write_text("\t.balign ");
    write_decimal(item.aligntype);
    // The fill value is optional: alignment 4 gives `.balign 4`, and with a fill of 0 it gives
    // `.balign 4,0`.
    if (item.use_op) {
        write_text(",");
        write_decimal(item.fillop);
    }
    write_line_end();
}

void TGNUAssembler::write_datablock(const tai_datablock& item) {
    const std::string name = defined_symbol(item.sym).name();
    if (item.is_global) write_line("\t.globl " + name);
    if (target_flag(tf_needs_symbol_type))
        write_line("\t.type " + name + "," + symbol_type_lead(true) + "object");
    // A block of size 0 gets no `.size` line, but its label and a `.zero 0` still follow, so
    // references to the symbol resolve.
    if (target_flag(tf_needs_symbol_size) && item.size > 0)
        write_line("\t.size " + name + "," + std::to_string(item.size));
    write_line(name + ":");
    write_line("\t.zero " + std::to_string(item.size));
}

void TGNUAssembler::write_symbol(const tai_symbol& item) {
    const std::string_view name = symbol_name(defined_symbol(item.sym));
    if (item.is_global) {
        write_text(".globl\t");
        write_line(name);
    }
    if (target_flag(tf_needs_symbol_type)) {
        write_text("\t.type\t");
        write_text(name);
        // Two characters without a terminator, which is why the view is given its length.
        const char lead[2] = {',', symbol_type_lead(false)};
        write_text(std::string_view(lead, 2));
        // The kind depends on the item that follows, so the symbol must still be linked into its
        // list when it is written.
        write_line(is_data_symbol(item) ? "object" : "function");
    }
    write_text(name);
    write_line(":");
}

void TGNUAssembler::write_symbol_end(const tai_symbol_end& item) {
    if (!target_flag(tf_needs_symbol_size)) return;
    const std::string_view name = symbol_name(defined_symbol(item.sym));
    // Taken once, because the label is written twice below and both places must name the same
    // number.
    const int32_t number = end_label_counter++;
    const auto write_end_label = [&] {
        write_text(target_asm.label_prefix);
        write_text("e");
        write_decimal(number);
    };
    // The size is left to the assembler as a difference of addresses. For the first symbol `f` of
    // a module and a label prefix `P` the result is `Pe0:` and then `.size f, Pe0 - f`, so this
    // item must come directly after the symbol's last byte.
    write_end_label();
    write_line(":");
    write_text("\t.size\t");
    write_text(name);
    write_text(", ");
    write_end_label();
    write_text(" - ");
    write_line(name);
}

void TGNUAssembler::write_label(const tai_label& item) {
    // A label that nothing refers to is left out of the text; the instruction stream is not
    // affected.
    if (item.labsym == nullptr || !item.labsym->is_used()) return;
    const std::string_view name = symbol_name(*item.labsym);
    if (item.labsym->bind == AB_GLOBAL) {
        write_text(".globl\t");
        write_line(name);
    }
    // A label line is the name, a colon and the line end, put into the buffer at once.
    if (name.size() >= static_cast<size_t>(buffer_size) / 2) {
        write_text(name);
        write_line(":");
        return;
    }
    // The 3 extra bytes hold the colon and a line end of up to two characters.
    char* p = text_room(name.size() + 3);
    std::memcpy(p, name.data(), name.size());
    p[name.size()] = ':';
    end_text_at(put_line_end(p + name.size() + 1));
}

void TGNUAssembler::write_real_32bit(const tai_real_32bit& item) {
    if (track_positions) write_line(target_asm.comment + "value: " + single_to_text(item.value));
    uint32_t bits = std::bit_cast<uint32_t>(item.value);
    // `write_real_bytes` lays the value out in the host's byte order, so swapping first gives the
    // target's order. On a little-endian host 1.0 is 0x3F800000: a little-endian target gets
    // 0,0,128,63; for a big-endian one the swapped 0x0000803F gives 63,128,0,0.
    if (source_info.endian != target_info.endian) bits = swap_bytes32(bits);
    write_real_bytes(bits, 4, false);
}

void TGNUAssembler::write_real_64bit(const tai_real_64bit& item) {
    if (track_positions) write_line(target_asm.comment + "value: " + double_to_text(item.value));
    uint64_t bits = std::bit_cast<uint64_t>(item.value);
    if (source_info.endian != target_info.endian) bits = swap_bytes64_unsigned(bits);
    // The FPA keeps the high word first: a big-endian image already holds it there.
    write_real_bytes(bits, 8,
                     item.formatoptions == real64_swapped && target_info.endian == endian_little);
}

void TGNUAssembler::write_comp_64bit(const tai_comp_64bit& item) {
    if (track_positions)
        write_line(target_asm.comment +
                   "value: " + extended_to_text(static_cast<long double>(item.value)));
    // The value is an integer, so its two's complement bits are taken by conversion and not as the
    // image of a floating-point number.
    uint64_t bits = static_cast<uint64_t>(item.value);
    if (source_info.endian != target_info.endian) bits = swap_bytes64_unsigned(bits);
    write_real_bytes(bits, 8, false);
}

void TGNUAssembler::write_stab(const tai_stab& item) {
    // An empty text would leave a directive without operands, so nothing is written.
    if (item.str.empty()) return;
    write_text("\t." + std::string(stab_names[item.stabtype]) + " ");
    write_pchar(item.str);
    write_line_end();
}

void TGNUAssembler::write_tempalloc(const tai_tempalloc& item) {
    write_line(target_asm.comment + "Temp " + std::to_string(item.temppos) + "," +
               std::to_string(item.tempsize) + " " + (item.allocation ? "allocated" : "released"));
}

void TGNUAssembler::follow_marker(const tai_marker& item) {
    switch (item.kind) {
    // The depth is counted because inlined code can contain further inlined code. The listing
    // resumes when it is back at 0, so start and end markers must pair up within a list.
    case mark_InlineStart: ++inline_depth; break;
    case mark_InlineEnd: --inline_depth; break;
    case mark_NoPropInfoStart:
    case mark_NoPropInfoEnd:
    case mark_AsmBlockStart:
    case mark_AsmBlockEnd:
    case mark_BlockStart:
    case mark_Position:
    case mark_PrologueEnd: break;
    }
}

void TGNUAssembler::write_file(tai_file& item) {
    // The number is stored in the item because `write_loc` reads it from there; a file item must
    // therefore be written before the line items that refer to it.
    item.idx = file_counter++;
    write_text("\t.file " + std::to_string(item.idx) + " ");
    write_pchar(quoted_name(item.str));
    write_line_end();
}

void TGNUAssembler::write_loc(const tai_loc& item) {
    // Without its file item the directive would name a file the assembler never saw.
    if (item.fileentry == nullptr) return;
    write_line("\t.loc " + std::to_string(item.fileentry->idx) + " " + std::to_string(item.line) +
               " " + std::to_string(item.column));
}

void TGNUAssembler::write_string(const tai_string& item) {
    // Each ".ascii" line is built whole and written at once: a write per byte costs more than
    // the escaping itself.
    std::string line;
    // Room for a full line: the limit plus one escaped byte, the directive and the quotes.
    line.reserve(max_ascii_column + 16);
    int32_t column = 0;
    const size_t n = item.str.size();
    for (size_t i = 0; i < n; ++i) {
        if (column == 0) {
            line = "\t.ascii\t\"";
            // The count starts at 20 to allow for the directive. A line of plain characters thus
            // ends after 51 of them, when the count reaches 71.
            column = 20;
        }
        column += append_quoted_byte(line, static_cast<uint8_t>(item.str[i]));
        // Tested after a whole byte has been appended, so a line never breaks inside an escape.
        // The second condition closes the last, shorter line; an empty string never enters the
        // loop and writes nothing.
        if (column > max_ascii_column || i + 1 == n) {
            line += '"';
            write_line(line);
            column = 0;
        }
    }
}

namespace {

/// Appends the operand text of a constant of a type other than 64 or 128 bits.
void append_const_text(std::string& line, const tai_const& c, std::string& scratch) {
    if (c.sym == nullptr) {
        append_decimal(line, c.value);
        return;
    }
    if (c.endsym != nullptr) {
        // The name is copied into `line` before the next call to `name_view`, which may reuse
        // `scratch` for the other symbol.
        line += c.endsym->name_view(scratch);
        line += '-';
    }
    line += c.sym->name_view(scratch);
    // A negative value brings its own minus sign. With end symbol `b` and symbol `a`, the value 4
    // gives `b-a+4`, -4 gives `b-a-4` and 0 gives `b-a`.
    if (c.value > 0) line += '+';
    if (c.value != 0) append_decimal(line, c.value);
}

} // namespace

tai* TGNUAssembler::write_const(tai_const& item) {
    switch (item.consttype) {
    case aitconst_128bit: raise_internal_error(200404291);
    case aitconst_64bit: {
        if (item.sym != nullptr) raise_internal_error(200404292);
        // Written as two signed halves with the one at the lower address first. The value
        // 0x0000000100000002 becomes `2,1` on a little-endian target and `1,2` on a big-endian
        // one; -1 becomes `-1,-1`.
        const auto low = static_cast<int32_t>(static_cast<uint32_t>(item.value));
        const auto high =
            static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(item.value) >> 32));
        const bool little = target_info.endian == endian_little;
        write_line("\t.long\t" + std::to_string(little ? low : high) + "," +
                   std::to_string(little ? high : low));
        return &item;
    }
    case aitconst_32bit:
    case aitconst_16bit:
    case aitconst_8bit:
    case aitconst_sleb128bit:
    case aitconst_uleb128bit:
    case aitconst_rva_symbol:
    case aitconst_indirect_symbol: break;
    }
    std::string line;
    line.reserve(max_const_line + 48);
    line = const_directives[item.consttype];
    const size_t directive_length = line.size();
    size_t separators = 0;
    tai_const* current = &item;
    // Elsewhere each constant gets a line of its own.
    const bool mergeable_section = last_section == sec_data || last_section == sec_rodata;
    for (;;) {
        append_const_text(line, *current, name_scratch_);
        // Only the constant texts count towards the limit, not the directive and the commas.
        const size_t line_length = line.size() - directive_length - separators;
        tai* next = next_item(current);
        // The length is tested after appending, so the last text may pass the limit: with
        // three-digit values, 23 make 69 characters and one more is added before the line ends at
        // 72. A constant with a symbol ends the line it stands on.
        if (current->sym != nullptr || !mergeable_section || line_length > max_const_line ||
            next == nullptr || next->typ != ait_const)
            break;
        auto* next_const = static_cast<tai_const*>(next);
        // The directive at the start applies to the whole line, so only the same type can join; a
        // constant with a symbol starts its own line.
        if (next_const->consttype != item.consttype || next_const->sym != nullptr) break;
        line += ',';
        ++separators;
        current = next_const;
    }
    write_line(line);
    return current;
}

void TGNUAssembler::write_real_bytes(uint64_t bits, int32_t count, bool swap_words) {
    // The bytes as a host of `source_info`'s byte order holds them in memory.
    std::array<uint8_t, 8> bytes{};
    for (int32_t i = 0; i < count; ++i) {
        // The lowest byte comes first for a little-endian host and the highest for a big-endian
        // one, which repeats the memory image without reading memory.
        const int32_t shift = source_info.endian == endian_little ? 8 * i : 8 * (count - 1 - i);
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> shift);
    }
    // At most "\t.byte\t" and eight three-digit numbers with their commas.
    char line[48] = "\t.byte\t";
    char* end = line + 7;
    for (int32_t i = 0; i < count; ++i) {
        // The FPA unit keeps the high word of a double first.
        const int32_t at = swap_words ? (i + 4) % 8 : i;
        if (i > 0) *end++ = ',';
        end = std::to_chars(end, line + sizeof line, bytes[static_cast<size_t>(at)]).ptr;
    }
    write_line(std::string_view(line, static_cast<size_t>(end - line)));
}

void TGNUAssembler::write_regalloc(tai*& item) {
    const auto* first = static_cast<const tai_regalloc*>(item);
    write_text("\t" + target_asm.comment + "Register " + arm_register_std_name(first->reg));
    // Following register items with the same action share one comment line. `item` moves along
    // with them, so the caller continues after the last one joined; an item with another action is
    // left for its own line.
    for (tai* next = next_item(item); next != nullptr && next->typ == ait_regalloc;
         next = next_item(item)) {
        const auto* r = static_cast<const tai_regalloc*>(next);
        if (r->ratype != first->ratype) break;
        write_text("," + arm_register_std_name(r->reg));
        item = next;
    }
    write_text(" ");
    write_line(regalloc_names[first->ratype]);
}

tai* TGNUAssembler::write_cut(tai_cutobject& item) {
    if (written_size == piece_start_size) {
        // Nothing since the last cut: drop its section line and keep the file.
        clear_buffer();
    } else {
        // The piece has to be closed, and so completely on disk, before it is assembled, and the
        // next file is opened only after that.
        close_asm_file();
        // A piece whose text could not be written is not assembled (9002 was reported).
        if (!io_failed) assemble_piece();
        open_asm_file(item.place);
    }
    tai* last = &item;
    // Skips the sections, comments and further cuts right behind this one. Of several sections the
    // last counts, and the skipped comments are not written.
    for (tai* next = next_item(last); next != nullptr; next = next_item(last)) {
        if (next->typ == ait_section)
            last_section = static_cast<const tai_section*>(next)->sectype;
        else if (next->typ != ait_comment && next->typ != ait_cutobject)
            break;
        last = next;
    }
    // A new file starts without a section, and on the other path the buffered section line was
    // just dropped, so the current one is written again. The empty name gives the base section
    // without a routine's suffix.
    if (last_section != sec_none) write_section(last_section, "", secorder_default);
    // Set after the section line, so a piece that holds nothing but that line counts as empty at
    // the next cut.
    piece_start_size = written_size;
    // Each piece is assembled on its own, so its `.file` numbers start again at 1.
    file_counter = 1;
    return last;
}

} // namespace kqc
