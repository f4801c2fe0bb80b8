// Assembler item lists and the per-module assembler data: symbols on request, numbered labels,
// alternative symbols for duplicated code, and the module's 19 lists.
#include "asmout/aasmdata.h"

#include <algorithm>

#include "asmout/aasmtai.h"
#include "asmout/assemble.h"
#include "infra/basicutils.h"
#include "infra/verbose.h"

namespace kqc {

// Hands out the symbols and labels of a module and holds the item lists that refer to them. Named
// symbols, data labels and lasting jump labels are registered in `asm_symbol_dict`, which owns
// them; other local labels sit in `local_labels_` and can be freed early, oldest first. All
// numbered labels draw from `next_label_nr`, so lasting and ordinary jump labels of one module do
// not share a number.
TAsmData* current_asmdata = nullptr;
// While this is null, the `TAsmData` constructor falls back to a plain `TAsmCFI`.
TAsmCFIClass cfi_class = nullptr;

// ---------------------------------------------------------------------------------------------
// TAsmList

TAsmList::TAsmList() {
    append(new tai_marker(mark_BlockStart));
}

std::optional<tfileposinfo> TAsmList::last_file_pos() const {
    // Searches from the tail; items not derived from `tailineinfo`, such as the opening marker,
    // fail the cast and are skipped.
    for (TLinkedListItem* p = last(); p != nullptr; p = p->previous)
        if (auto* item = dynamic_cast<const tailineinfo*>(p)) return item->fileinfo;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// TAsmCFI: no call-frame information is generated, so every hook is empty.

void TAsmCFI::start_module_frames(TAsmList& /*list*/) {}
void TAsmCFI::start_frame(TAsmList& /*list*/) {}
void TAsmCFI::end_frame(TAsmList& /*list*/) {}
void TAsmCFI::frame_rule_a(TAsmList& /*list*/, int32_t /*value1*/, int32_t /*value2*/) {}
void TAsmCFI::frame_rule_b(TAsmList& /*list*/, int32_t /*value*/) {}
void TAsmCFI::frame_rule_c(TAsmList& /*list*/, int32_t /*value*/) {}
void TAsmCFI::frame_rule_d(TAsmList& /*list*/, int32_t /*value*/) {}

// ---------------------------------------------------------------------------------------------
// TAsmData

TAsmData::TAsmData(std::string_view name_) {
    next_label_nr.fill(1);
    name = cut_string(upper_string(std::string(name_)), 80);
    realname = cut_string(std::string(name_), 80);
    current_asm_list = std::make_unique<TAsmList>();
    for (auto& list : asm_lists)
        list = std::make_unique<TAsmList>();
    asm_cfi = cfi_class ? cfi_class() : std::make_unique<TAsmCFI>();
}

TAsmData::~TAsmData() {
    // The items refer to the labels: they go first.
    streams.clear();
    // The lists are emptied by hand because members die in reverse order of declaration, which
    // would destroy `local_labels_` before `asm_lists`.
    current_asm_list.reset();
    for (auto& list : asm_lists)
        list.reset();
}

std::unique_ptr<TAssembler> TAsmData::take_stream(bool smart) {
    for (auto it = streams.begin(); it != streams.end(); ++it) {
        if ((*it)->smart_link != smart) continue;
        std::unique_ptr<TAssembler> found = std::move(*it);
        streams.erase(it);
        return found;
    }
    return nullptr;
}

TAsmSymbol* TAsmData::define_asm_symbol(std::string_view name_, TAsmsymbind bind, TAsmsymtype typ) {
    TAsmSymbol* sym = find_asm_symbol(name_);
    if (!sym) return new TAsmSymbol(&asm_symbol_dict, name_, bind, typ);
    // A defined symbol may be re-bound or re-typed (a forward local becoming global, data
    // becoming code), never both at once: that is a clash of two definitions.
    if (sym->bind != AB_EXTERNAL && bind != sym->bind && typ != sym->typ)
        raise_internal_error(200603261);
    // Example: an `AB_LOCAL`/`AT_DATA` symbol may become `AB_GLOBAL`/`AT_DATA`, but a request for
    // `AB_GLOBAL`/`AT_FUNCTION` has already raised the error.
    sym->typ = typ;
    sym->bind = bind;
    return sym;
}

TAsmSymbol* TAsmData::ref_asm_symbol(std::string_view name_) {
    if (TAsmSymbol* sym = find_asm_symbol(name_)) return sym;
    return new TAsmSymbol(&asm_symbol_dict, name_, AB_EXTERNAL, AT_NONE);
}

TAsmSymbol* TAsmData::find_asm_symbol(std::string_view name_) const {
    return static_cast<TAsmSymbol*>(asm_symbol_dict.find(name_));
}

void TAsmData::make_alt_symbol(TAsmSymbol* sym) {
    if (sym->altsymbol) return;
    // With `alt_nr` 1, a symbol foo is copied as foo_1. Neither this method nor
    // `reset_alt_symbols` changes `alt_nr`, so a caller that wants fresh names must do so.
    sym->altsymbol = sym->alt_copy(&asm_symbol_dict, alt_nr);
    alt_symbol_list.add(sym);
}

void TAsmData::reset_alt_symbols() {
    for (int32_t i = 0; i < alt_symbol_list.count(); ++i)
        static_cast<TAsmSymbol*>(alt_symbol_list.get(i))->altsymbol = nullptr;
    alt_symbol_list.clear();
}

TAsmLabel* TAsmData::new_label(TAsmLabelType labeltype) {
    if (lasting_labels && labeltype == alt_jump) return new_lasting_jump_label();
    // The null dictionary leaves the label unregistered, so `local_labels_` is its owner.
    TAsmLabel* label = TAsmLabel::create_local(nullptr, next_label_nr[labeltype], labeltype);
    ++next_label_nr[labeltype];
    local_labels_.emplace_back(label);
    return label;
}

TAsmLabel* TAsmData::new_lasting_jump_label() {
    TAsmLabel* label = TAsmLabel::create_local(&asm_symbol_dict, next_label_nr[alt_jump], alt_jump);
    ++next_label_nr[alt_jump];
    return label;
}

void TAsmData::free_local_labels_before(int64_t count) {
    // `count` is a running total, not a number to free: with 10 labels freed and 5 held, 12 frees
    // two, while 8 gives -2 and frees none.
    const int64_t n =
        std::min(count - local_labels_freed_, static_cast<int64_t>(local_labels_.size()));
    if (n <= 0) return;
    local_labels_.erase(local_labels_.begin(), local_labels_.begin() + n);
    local_labels_freed_ += n;
}

TAsmLabel* TAsmData::new_data_label() {
    TAsmLabel* label =
        TAsmLabel::create_global(&asm_symbol_dict, name, next_label_nr[alt_data], alt_data);
    ++next_label_nr[alt_data];
    return label;
}

void aasmdata_init() {
    cfi_class = [] { return std::make_unique<TAsmCFI>(); };
}

void aasmdata_done() {}

} // namespace kqc
