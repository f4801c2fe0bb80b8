// The GNU assembler text writer: turns a module's 19 assembler lists into one assembler file
// (or one file per smart-link piece) in GNU syntax. Processor back ends derive their writer from
// it and supply an instruction writer for the instruction lines.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asmout/aasmtai.h"
#include "asmout/assemble.h"
#include "infra/globtype.h"

namespace kqc {

class TAsmList;
class TGNUAssembler;
class tinputfile;

/// Prints instruction items for a `TGNUAssembler`; each processor provides its own.
class TCPUInstrWriter {
  public:
    explicit TCPUInstrWriter(TGNUAssembler& owner) : owner(owner) {}
    virtual ~TCPUInstrWriter() = default;
    TCPUInstrWriter(const TCPUInstrWriter&) = delete;
    TCPUInstrWriter& operator=(const TCPUInstrWriter&) = delete;

    /// Writes one instruction line through the owner's text output; abstract here.
    virtual void write_instruction(tai_cpu_abstract& instr);

    TGNUAssembler& owner; ///< the writer whose output receives the text
};

/// Writes a module's assembler lists as GNU assembler text.
class TGNUAssembler : public TExternalAssembler {
  public:
    /// The CPU subclass's constructor creates `instr_writer`.
    explicit TGNUAssembler(bool smart);
    /// Frees the instruction writer, then the inherited parts; source files the listing
    /// opened are closed (also after an abort while writing).
    ~TGNUAssembler() override;

    /// Writes the items of `list` in order; a missing list writes nothing.
    void write_tree(TAsmList* list) override;
    /// Writes the whole module: the ".file" line, the file header, then every list from
    /// `al_start` to `al_end` between "Begin asmlist" and "End asmlist" comments, and a final
    /// empty line.
    void write_asm_list() override;
    /// The ".file" line, the file header, the lists before `al_procedures` and the comment
    /// that opens it.
    void write_module_head() override;
    void write_procedure_items(TAsmList& procedures, tai* stop, bool free_written) override;
    /// The comment that closes `al_procedures`, the lists after it and the final empty line.
    void write_module_rest() override;
    /// The inherited command line unchanged.
    std::string make_command_line() override;
    /// The text after "\t.section " for a section of that kind, name and order.
    virtual std::string section_name(TAsmSectiontype sectype, std::string_view name,
                                     TAsmSectionOrder secorder);
    /// Written after the ".file" line; nothing here.
    virtual void write_file_header();

    /// An empty line and the section line; remembers the kind. Internal error 2006031101 for
    /// `sec_stub`.
    void write_section(TAsmSectiontype sectype, std::string_view name, TAsmSectionOrder secorder);
    /// Hands the item to `instr_writer`.
    void write_instruction(tai_cpu_abstract& instr);
    /// The symbol names data: the item after it holds data, or the symbol has type `AT_DATA`.
    static bool is_data_symbol(const tai_symbol& item);

    std::unique_ptr<TCPUInstrWriter> instr_writer;

    // Writer state for one output file (reset by `write_asm_list`).
    TAsmSectiontype last_section = sec_none;  ///< of the last section line written or skipped
    tfileposinfo last_file_pos{};             ///< of the last item whose position was tracked
    tinputfile* current_input_file = nullptr; ///< source file of the listing (-al)
    tinputfile* last_listed_file = nullptr;   ///< source file whose name was listed last
    int32_t end_label_counter = 0;            ///< numbers the symbol-end labels

  private:
    /// The module's list of that index; nil without assembler data.
    static TAsmList* module_list(int32_t index);
    /// One list between its "Begin asmlist" and "End asmlist" comments.
    void write_whole_list(int32_t index);
    /// The state of a list's writing starts afresh (a missing list keeps the last one's).
    void start_tree(TAsmList* list);
    /// Writes the items from `first` up to `stop` (nil: the list's end).
    void write_items(tai* first, tai* stop);
    /// Writes `item` with its position; steps `item` over the items it consumed.
    void write_positioned_item(tai*& item);
    /// The listing step for an item at `pos`: the file's name when it changes, then the
    /// source line, each line once.
    void write_source_listing(const tfileposinfo& pos);
    /// True the first time `line` of `file` is asked for; marks it as listed.
    bool take_unlisted_line(tinputfile& file, int32_t line);
    void close_opened_file(tinputfile* file);
    /// Writes `item`; steps `item` over the items it consumed (merged constants, register
    /// markers of one kind, items skipped after a smart-link cut).
    void write_item(tai*& item);
    /// ".balign" for an alignment of 2 or more.
    void write_align(const tai_align_abstract& item);
    /// An uninitialised variable: its symbol directives, label and ".zero".
    void write_datablock(const tai_datablock& item);
    void write_symbol(const tai_symbol& item);
    /// A numbered end label and the ".size" from the symbol to it, where the target wants one.
    void write_symbol_end(const tai_symbol_end& item);
    /// A used label; an unused one writes nothing.
    void write_label(const tai_label& item);
    /// A real as bytes in the target's order, after its value as a comment when positions
    /// are tracked.
    void write_real_32bit(const tai_real_32bit& item);
    void write_real_64bit(const tai_real_64bit& item);
    void write_comp_64bit(const tai_comp_64bit& item);
    void write_stab(const tai_stab& item);
    void write_tempalloc(const tai_tempalloc& item);
    /// Counts the inline depth: no source listing inside inlined code.
    void follow_marker(const tai_marker& item);
    /// Numbers the file item and writes its ".file" line.
    void write_file(tai_file& item);
    void write_loc(const tai_loc& item);
    void write_string(const tai_string& item);
    /// Writes the constant and those merged into its line; returns the last one written.
    tai* write_const(tai_const& item);
    /// The `count` low bytes of `bits` in host memory order, the words swapped for the FPA
    /// word order when `swap_words` holds.
    void write_real_bytes(uint64_t bits, int32_t count, bool swap_words);
    void write_regalloc(tai*& item);
    /// Closes and assembles the piece (unless it is still empty), opens the next one and
    /// reopens the section; returns the last item skipped.
    tai* write_cut(tai_cutobject& item);

    // State of one `write_tree` call.
    int32_t file_counter = 1;
    int32_t inline_depth = 0;
    bool track_positions = false;

    /// Holds the names of labels made on request while they are written.
    std::string name_scratch_;
    /// The symbol's name as `name` gives it (one use counted), without a copy; valid until
    /// the next call.
    std::string_view symbol_name(const TAsmSymbol& sym) { return sym.name_view(name_scratch_); }

    /// Source files the listing opened; closed again when the module is written.
    std::vector<tinputfile*> opened_files_;
    /// Listed lines whose index entry cannot carry the mark.
    std::set<std::pair<tinputfile*, int32_t>> unmarkable_listed_;
};

// ---------------------------------------------------------------------------------------------
// Text helpers

/// Without trailing, then leading blanks and tabs; every remaining character outside 32..126
/// becomes ".".
std::string sanitize_source_line(std::string_view line);
/// "0d" + the value in scientific notation, the sign always written ("0d+1.00000000E+00").
std::string single_to_text(float value);
std::string double_to_text(double value);
std::string extended_to_text(long double value);

} // namespace kqc
