// Assembler item lists and the per-module assembler data: the symbol dictionary, the label
// counters and the 19 lists a module's code, data, tables and debug information go into.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asmout/aasmbase.h"
#include "infra/cclasses.h"
#include "infra/globtype.h"

namespace kqc {

class TAssembler;

/// A list of assembler items. It always starts with a block-start marker, so it counts as
/// empty while it holds fewer than two items.
class TAsmList : public TLinkedList {
  public:
    /// Holds one `tai_marker(mark_BlockStart)`.
    TAsmList();

    bool is_empty() const { return count() < 2; }
    /// The file position of the last item that carries one; none when no item does.
    std::optional<tfileposinfo> last_file_pos() const;
};

/// The lists of a module, in the order they are written (the rows of
/// `asmout/data/asmlists.def`); stored as one byte.
enum TAsmListType : uint8_t {
#define ASM_LIST(name) name,
#define ASM_LIST_NAMED(name, text) name,
#include "asmout/data/asmlists.def"
};
constexpr int32_t asm_list_type_count = 19;
static_assert(al_end + 1 == asm_list_type_count);

/// Call-frame information hooks; every one is empty here.
class TAsmCFI : public TObject {
  public:
    TAsmCFI() = default;
    /// Receives the fresh list that replaces `al_dwarf`, once per module.
    virtual void start_module_frames(TAsmList& list);
    virtual void start_frame(TAsmList& list);
    virtual void end_frame(TAsmList& list);
    virtual void frame_rule_a(TAsmList& list, int32_t value1, int32_t value2);
    virtual void frame_rule_b(TAsmList& list, int32_t value);
    virtual void frame_rule_c(TAsmList& list, int32_t value);
    virtual void frame_rule_d(TAsmList& list, int32_t value);
};

/// Creates the call-frame information object of a new `TAsmData`.
using TAsmCFIClass = std::unique_ptr<TAsmCFI> (*)();

/// The assembler data of one module.
class TAsmData : public TObject {
  public:
    /// Names from `name` (the upper-case copy and the name as given, each cut to 80
    /// characters), an empty dictionary, label counters at 1, empty lists, then the CFI object.
    explicit TAsmData(std::string_view name);
    ~TAsmData() override;
    TAsmData(const TAsmData&) = delete;
    TAsmData& operator=(const TAsmData&) = delete;

    /// The symbol this module defines under `name`, created when absent. A symbol that was
    /// only referred to takes any binding and type; a defined one may change its binding or
    /// its type but not both (internal error 200603261).
    TAsmSymbol* define_asm_symbol(std::string_view name, TAsmsymbind bind, TAsmsymtype typ);
    /// The symbol of that name unchanged, or a new `AB_EXTERNAL`/`AT_NONE` one.
    TAsmSymbol* ref_asm_symbol(std::string_view name);
    /// The symbol of that name (the one registered last), nil when absent.
    TAsmSymbol* find_asm_symbol(std::string_view name) const;

    /// Gives `sym` an alternative copy for duplicated code unless it already has one.
    void make_alt_symbol(TAsmSymbol* sym);
    /// Every symbol loses its alternative; the copies stay in the dictionary.
    void reset_alt_symbols();

    /// A new local label of that type, numbered by its counter. Nothing looks such a label
    /// up by name, so it stays out of the dictionary; a streaming module frees it once the
    /// routines that can refer to it are written.
    TAsmLabel* new_label(TAsmLabelType labeltype);
    /// A new jump label kept until the module ends: symbols and the parsed code of inline
    /// routines refer to it beyond the routine that made it.
    TAsmLabel* new_lasting_jump_label();
    /// While set, `new_label` makes lasting labels too.
    bool lasting_labels = false;
    /// How many local labels were made so far.
    int64_t local_label_count() const {
        return local_labels_freed_ + static_cast<int64_t>(local_labels_.size());
    }
    /// Frees the local labels made before the first `count` were (those not already freed).
    void free_local_labels_before(int64_t count);
    TAsmLabel* new_jump_label() { return new_label(alt_jump); }
    TAsmLabel* new_addr_label() { return new_label(alt_addr); }
    /// A new module-global data label made from the upper-case module name.
    TAsmLabel* new_data_label();

    /// Owns every symbol and label; keyed by the exact name.
    TFPHashObjectList asm_symbol_dict{true};
    /// The symbols that currently have an alternative; not owned.
    TFPObjectList alt_symbol_list{false};
    /// Put into the names of alternative symbols.
    int32_t alt_nr = 1;
    /// The next number per label type.
    std::array<int32_t, asm_label_type_count> next_label_nr;
    /// The module name in upper case and as given, each at most 80 characters.
    std::string name;
    std::string realname;
    std::array<std::unique_ptr<TAsmList>, asm_list_type_count> asm_lists;
    /// Where the node code generators of the routine being compiled emit; empty between
    /// routines.
    std::unique_ptr<TAsmList> current_asm_list;
    std::unique_ptr<TAsmCFI> asm_cfi;

  private:
    /// The local labels not yet freed, in the order they were made; `local_labels_freed_`
    /// came before them.
    std::vector<std::unique_ptr<TAsmLabel>> local_labels_;
    int64_t local_labels_freed_ = 0;

  public:
    /// The module's streaming assemblers, which write its routines as they are completed; an
    /// unfinished one deletes what it wrote when the module ends without its object.
    std::vector<std::unique_ptr<TAssembler>> streams;
    /// The module cannot stream; decided at its first routine.
    bool stream_refused = false;
    /// The streaming assembler of that smart flag, taken out; nil when there is none.
    std::unique_ptr<TAssembler> take_stream(bool smart);
};

/// The assembler data of the module being compiled.
extern TAsmData* current_asmdata;
/// The list the node code generators of the routine being compiled emit to.
inline TAsmList& code_list() {
    return *current_asmdata->current_asm_list;
}
/// Makes the CFI object of each new `TAsmData`; `aasmdata_init` installs `TAsmCFI`.
extern TAsmCFIClass cfi_class;

/// Unit start-up: installs the plain CFI class.
void aasmdata_init();
/// Unit shut-down: nothing to do.
void aasmdata_done();

} // namespace kqc
