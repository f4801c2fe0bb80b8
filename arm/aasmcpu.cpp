// The ARM instruction item: constructors, the ARM operand kinds, spill-usage rules, encoding
// state, the alignment item, and the opcode index over the instruction templates.
#include "arm/aasmcpu.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "asmout/aasmdata.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "symbols/symtype.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Construction

taicpu::taicpu(TAsmOp op) : tai_cpu_abstract(op) {}

taicpu::taicpu(taitype kind, Tcompilerkqufile& file) : tai_cpu_abstract(kind, file) {}

taicpu* taicpu::create_op_none(TAsmOp op) {
    return new taicpu(op);
}

taicpu* taicpu::create_op_reg_reg(TAsmOp op, TRegister r1, TRegister r2) {
    auto* p = new taicpu(op);
    p->ops = 2;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    return p;
}

taicpu* taicpu::create_op_reg_const(TAsmOp op, TRegister r, int32_t value) {
    auto* p = new taicpu(op);
    p->ops = 2;
    p->load_reg(0, r);
    p->load_const(1, value);
    return p;
}

taicpu* taicpu::create_op_ref_regset(TAsmOp op, const treference& ref, const tcpuregisterset& set) {
    auto* p = new taicpu(op);
    p->ops = 2;
    p->load_ref(0, ref);
    p->load_regset(1, set);
    return p;
}

taicpu* taicpu::create_op_reg_ref(TAsmOp op, TRegister r, const treference& ref) {
    auto* p = new taicpu(op);
    p->ops = 2;
    p->load_reg(0, r);
    p->load_ref(1, ref);
    return p;
}

taicpu* taicpu::create_op_reg_reg_reg(TAsmOp op, TRegister r1, TRegister r2, TRegister r3) {
    auto* p = new taicpu(op);
    p->ops = 3;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    p->load_reg(2, r3);
    return p;
}

taicpu* taicpu::create_op_reg_reg_reg_reg(TAsmOp op, TRegister r1, TRegister r2, TRegister r3,
                                          TRegister r4) {
    auto* p = new taicpu(op);
    p->ops = 4;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    p->load_reg(2, r3);
    p->load_reg(3, r4);
    return p;
}

taicpu* taicpu::create_op_reg_reg_const(TAsmOp op, TRegister r1, TRegister r2, int32_t value) {
    auto* p = new taicpu(op);
    p->ops = 3;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    p->load_const(2, value);
    return p;
}

taicpu* taicpu::create_op_reg_const_ref(TAsmOp op, TRegister r, int32_t count,
                                        const treference& ref) {
    auto* p = new taicpu(op);
    p->ops = 3;
    p->load_reg(0, r);
    p->load_const(1, count);
    p->load_ref(2, ref);
    return p;
}

taicpu* taicpu::create_op_reg_reg_shifterop(TAsmOp op, TRegister r1, TRegister r2,
                                            const tshifterop& so) {
    auto* p = new taicpu(op);
    p->ops = 3;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    p->load_shifterop(2, so);
    return p;
}

taicpu* taicpu::create_op_reg_reg_reg_shifterop(TAsmOp op, TRegister r1, TRegister r2, TRegister r3,
                                                const tshifterop& so) {
    auto* p = new taicpu(op);
    p->ops = 4;
    p->load_reg(0, r1);
    p->load_reg(1, r2);
    p->load_reg(2, r3);
    p->load_shifterop(3, so);
    return p;
}

taicpu* taicpu::create_op_sym(TAsmOp op, TAsmSymbol* sym) {
    auto* p = new taicpu(op);
    p->ops = 1;
    p->load_symbol(0, sym, 0);
    return p;
}

// ---------------------------------------------------------------------------------------------
// ARM operand kinds

void taicpu::load_shifterop(int32_t n, const tshifterop& so) {
    toper& o = operand_for(n, top_shifterop);
    if (o.typ != top_shifterop) {
        o.shifterop = new tshifterop;
        o.typ = top_shifterop;
    }
    *o.shifterop = so;
    report_register(so.shift_register);
}

void taicpu::load_regset(int32_t n, const tcpuregisterset& set) {
    toper& o = operand_for(n, top_regset);
    if (o.typ != top_regset) {
        o.regset = new tcpuregisterset;
        o.typ = top_regset;
    }
    *o.regset = set;
    for (unsigned r = 0; r < 16; ++r)
        if (regset_contains(set, r)) report_register(make_register(R_INTREGISTER, R_SUBNONE, r));
}

taicpu* taicpu::with_postfix(TOpPostfix pf) {
    postfix = pf;
    return this;
}

taicpu* taicpu::with_condition(TAsmCond c) {
    condition = c;
    return this;
}

void taicpu::load_operand(Tcompilerkqufile&, toper&) {}
void taicpu::write_operand(Tcompilerkqufile&, toper&) {}
void taicpu::build_operand_deref(toper&) {}
void taicpu::resolve_operand_deref(toper&) {}

// ---------------------------------------------------------------------------------------------
// Register allocator queries

bool taicpu::is_same_register_move(uint8_t regtype) const {
    const bool move = (opcode == A_MOV && regtype == R_INTREGISTER) ||
                      (opcode == A_MVF && regtype == R_FPUREGISTER);
    return move && condition == C_None && ops == 2 && oper[0].typ == top_reg &&
           oper[1].typ == top_reg && oper[0].reg == oper[1].reg;
}

bool taicpu::is_jump_by_destination(TRegister reg) const {
    return opcode == A_MOV && arm_is_pc(reg);
}

namespace {

/// How an opcode uses its operands when one of them is spilled.
enum tspillrule : uint8_t {
    spill_unset,
    spill_write_first,     ///< operand 0 written, the others read
    spill_read_all,        ///< every operand read
    spill_accumulate_long, ///< operands 0 and 1 read and written, the others read
    spill_multiply_long,   ///< operands 0 and 1 written, the others read
    spill_no_rule,
};

// clang-format off
constexpr auto spill_rules = [] {
    std::array<tspillrule, tasmop_count> t{};
    for (TAsmOp op : {A_ABS, A_ACS, A_ASN, A_ATN, A_ADC, A_ADD, A_ADF, A_AND, A_BIC, A_CLZ,
                      A_COS, A_DVF, A_EOR, A_EXP, A_FDV, A_FLT, A_FIX, A_FML, A_FRD, A_LDRBT,
                      A_LDRB, A_LDR, A_LDRH, A_LDRSB, A_LDRSH, A_LDRT, A_LDF, A_LFM, A_LGN,
                      A_LOG, A_MLA, A_MOV, A_MNF, A_MUF, A_MUL, A_MVF, A_MVN, A_ORR, A_RDF,
                      A_RFS, A_RFC, A_RMF, A_RPW, A_RSB, A_RSC, A_RSF, A_RND, A_POL, A_SBC,
                      A_SIN, A_SQT, A_SUF, A_SUB, A_SWP, A_SWPB, A_TAN})
        t[op] = spill_write_first;
    for (TAsmOp op : {A_B, A_BL, A_BLX, A_BKPT, A_BX, A_CMF, A_CMFE, A_CMN, A_CMP, A_CNF,
                      A_TEQ, A_TST, A_WFS,
                      A_SFM, A_STF, A_STR, A_STRB, A_STRBT, A_STRH, A_STRT})
        t[op] = spill_read_all;
    for (TAsmOp op : {A_SMLAL, A_UMLAL}) t[op] = spill_accumulate_long;
    for (TAsmOp op : {A_SMULL, A_UMULL}) t[op] = spill_multiply_long;
    for (TAsmOp op : {A_NONE, A_CDP, A_LDC, A_LDM, A_MCR, A_STM, A_SWI}) t[op] = spill_no_rule;
    return t;
}();
// clang-format on
static_assert(std::find(spill_rules.begin(), spill_rules.end(), spill_unset) == spill_rules.end(),
              "every opcode needs a spill rule");

} // namespace

topertype taicpu::spill_operand_usage(int32_t opnr) const {
    switch (spill_rules[opcode]) {
    case spill_write_first: return opnr == 0 ? operand_write : operand_read;
    case spill_read_all: return operand_read;
    case spill_accumulate_long: return opnr <= 1 ? operand_readwrite : operand_read;
    case spill_multiply_long: return opnr <= 1 ? operand_write : operand_read;
    case spill_unset:
    case spill_no_rule: break;
    }
    raise_internal_error(200403151);
}

// ---------------------------------------------------------------------------------------------
// Spill instructions

namespace {

/// The integer form (register, reference) or the FPA form (register, one register, reference).
taicpu* spill_instruction(TAsmOp int_op, TAsmOp fpa_op, TRegister reg, const treference& ref) {
    switch (get_register_type(reg)) {
    case R_INTREGISTER: return taicpu::create_op_reg_ref(int_op, reg, ref);
    case R_FPUREGISTER: return taicpu::create_op_reg_const_ref(fpa_op, reg, 1, ref);
    case R_INVALIDREGISTER:
    case R_MMXREGISTER:
    case R_MMREGISTER:
    case R_SPECIALREGISTER:
    case R_ADDRESSREGISTER: break;
    }
    raise_internal_error(200401041);
}

} // namespace

taicpu* arm_spill_load_instruction(const treference& ref, TRegister reg) {
    return spill_instruction(A_LDR, A_LFM, reg, ref);
}

taicpu* arm_spill_store_instruction(TRegister reg, const treference& ref) {
    return spill_instruction(A_STR, A_SFM, reg, ref);
}

void arm_emit_eh_prolog() {
    // Only a module being compiled has lists to put it in.
    if (!current_asmdata) return;
    const TRegister pc = make_register(R_INTREGISTER, R_SUBNONE, 15);
    const TRegister lr = make_register(R_INTREGISTER, R_SUBNONE, 14);
    TLinkedList prolog;
    prolog.append(new tai_section(sec_code, "ZVK_EH_PROLOG", 4, secorder_begin));
    prolog.append(tai_const::create_sym_by_name("_ARM_ExceptionHandler", 0));
    prolog.append(tai_const::create_32bit(0));
    prolog.append(tai_symbol::create_global_by_name("ZVK_EH_CODE_START", AT_DATA, 0));
    prolog.append(taicpu::create_op_reg_reg(A_MOV, pc, lr));
    // The start list keeps its block-start marker first.
    TAsmList& start = *current_asmdata->asm_lists[al_start];
    TLinkedListItem* first = start.first();
    if (first && static_cast<tai*>(first)->typ == ait_marker)
        start.insert_list_after(first, prolog);
    else
        start.insert_list(prolog);

    TAsmList& end = *current_asmdata->asm_lists[al_end];
    end.append(new tai_section(sec_pdata, "", 4, secorder_default));
    end.append(tai_const::create_sym_by_name("ZVK_EH_CODE_START", 0));
    end.append(tai_const::create_32bit(-255));
}

// ---------------------------------------------------------------------------------------------
// Literal pools

namespace {

/// Counted words after the mark at which the waiting pool must be placed: a pc-relative load
/// reaches 4095 bytes, and the pool's branch and earlier entries come before an entry.
constexpr int32_t literal_pool_limit = 1016;

/// Bytes a data item occupies; 0 for items that emit nothing.
int64_t data_bytes(const tai& item) {
    switch (item.typ) {
    case ait_const: {
        const auto& c = static_cast<const tai_const&>(item);
        return c.consttype == aitconst_128bit ? 16 : c.size();
    }
    case ait_real_32bit: return 4;
    case ait_real_64bit:
    case ait_comp_64bit: return 8;
    case ait_real_80bit: return 10;
    case ait_real_128bit: return 16;
    case ait_string: return static_cast<const tai_string&>(item).len();
    case ait_datablock: return std::max<int32_t>(static_cast<const tai_datablock&>(item).size, 0);
    case ait_none:
    case ait_align:
    case ait_section:
    case ait_comment:
    case ait_instruction:
    case ait_symbol:
    case ait_symbol_end:
    case ait_directive:
    case ait_label:
    case ait_stab:
    case ait_force_line:
    case ait_function_name:
    case ait_cutobject:
    case ait_regalloc:
    case ait_tempalloc:
    case ait_marker:
    case ait_file:
    case ait_loc: break;
    }
    return 0;
}

int32_t words_for_bytes(int64_t bytes) {
    return static_cast<int32_t>(std::min<int64_t>((bytes + 3) / 4, INT32_MAX / 4));
}

/// Words an item of the code list counts. An instruction and a constant of up to a word count
/// one each; wider data, strings and real constants count every word they can occupy, and an
/// alignment beyond a word the padding it may add, so that no data carries a load out of reach.
int32_t counted_words(const tai& item) {
    if (item.typ == ait_instruction) return 1;
    if (item.typ == ait_align) {
        const int32_t alignment = static_cast<const tai_align_abstract&>(item).aligntype;
        return alignment > 4 ? (alignment - 4) / 4 : 0;
    }
    return words_for_bytes(data_bytes(item));
}

/// Bytes of the data of the entry whose label is `label`.
int64_t entry_bytes(const TLinkedListItem* label) {
    int64_t n = 0;
    for (auto* p = static_cast<const tai*>(label->next);
         p && p->typ != ait_label && p->typ != ait_instruction;
         p = static_cast<const tai*>(p->next))
        n += data_bytes(*p);
    return n;
}

bool is_int_register(const toper& o, unsigned number) {
    return o.typ == top_reg && o.reg == make_register(R_INTREGISTER, R_SUBNONE, number);
}

/// `mov lr, pc`: the return address it saves is two instructions on, so nothing may be put
/// right after it.
bool is_return_address_move(const taicpu& instr) {
    return instr.opcode == A_MOV && instr.ops >= 2 && is_int_register(instr.oper[0], 14) &&
           is_int_register(instr.oper[1], 15);
}

/// Words of the data that follows `item` up to the next instruction (a case jump's table,
/// inline data).
int32_t data_words_after(const TLinkedListItem* item) {
    int32_t n = 0;
    for (auto* p = static_cast<const tai*>(item->next); p && p->typ != ait_instruction;
         p = static_cast<const tai*>(p->next))
        n += counted_words(*p);
    return n;
}

bool same_constant(const tai_const& a, const tai_const& b) {
    // The kind and the difference symbol are compared as well: a byte and a word of equal
    // value are not the same literal.
    return a.sym == b.sym && a.endsym == b.endsym && a.value == b.value &&
           a.consttype == b.consttype;
}

/// Lets `ref` name the entry whose definition is `label`.
void redirect_reference(treference& ref, tai_label* label) {
    if (ref.symbol && ref.symbol->get_refs() > 0) ref.symbol->dec_refs();
    ref.literal_item = label;
    ref.symbol = label->labsym;
    label->labsym->inc_refs();
}

/// One run of the pass over a routine.
class tliteralpools {
  public:
    tliteralpools(TAsmList& code, TAsmList& literal) : code_(code), literal_(literal) {
        for (auto* p = literal.first(); p; p = p->next)
            if (static_cast<tai*>(p)->typ == ait_label) in_literal_.insert(p);
    }

    void run();

  private:
    void take_reference(treference& ref);
    /// A use of a later word of an entry (non-zero offset).
    void take_offset_reference(treference& ref);
    /// The first pending entry holding the same constant as `data`; nil when none.
    tai_label* find_shared(const tai* data) const;
    void move_entry(TLinkedListItem* label, bool duplicate);
    /// A fresh pending entry holding copies of the data of the placed entry `label`.
    tai_label* copy_entry(const tai_label* label);
    /// An entry (label and data) has joined the pending pool at its end.
    void pending_entry_added(const TLinkedListItem* label);
    /// Words from the mark to the end of the counted items, with the pending entries' extra.
    int32_t distance() const { return count_ - mark_ + pending_extra_; }
    void place(TLinkedListItem* after, bool before_item);

    TAsmList& code_;
    TAsmList& literal_;
    TLinkedList pending_;
    /// Duplicate entries, freed with the pass: while it runs their addresses stay taken, so a
    /// later use of a duplicate cannot be mistaken for a new item at the same address.
    TLinkedList discarded_;
    int32_t count_ = 0;
    int32_t mark_ = -1;
    /// Words the pending entries take beyond one each: wider entries push later ones away.
    int32_t pending_extra_ = 0;
    // Look-ups only, never iterated: no order depends on these addresses.
    std::unordered_set<const TLinkedListItem*> in_literal_;
    std::unordered_set<const TLinkedListItem*> pending_labels_;
    /// Entries already taken from the literal list: the label that now holds their value.
    std::unordered_map<const TLinkedListItem*, tai_label*> moved_;
};

tai_label* tliteralpools::find_shared(const tai* data) const {
    if (!data || data->typ != ait_const) return nullptr;
    const auto& value = static_cast<const tai_const&>(*data);
    for (auto* p = pending_.first(); p; p = p->next) {
        auto* item = static_cast<tai*>(p);
        auto* before = static_cast<tai*>(p->previous);
        if (item->typ == ait_const && before && before->typ == ait_label &&
            same_constant(static_cast<const tai_const&>(*item), value))
            return static_cast<tai_label*>(before);
    }
    return nullptr;
}

void tliteralpools::move_entry(TLinkedListItem* label, bool duplicate) {
    TLinkedListItem* p = label;
    do {
        TLinkedListItem* next = p->next;
        literal_.remove(p);
        (duplicate ? discarded_ : pending_).append(p);
        p = next;
    } while (p && static_cast<tai*>(p)->typ != ait_label);
}

tai_label* tliteralpools::copy_entry(const tai_label* label) {
    auto* fresh = new tai_label(current_asmdata->new_jump_label());
    pending_.append(fresh);
    for (auto* p = static_cast<const tai*>(label->next);
         p && p->typ != ait_label && p->typ != ait_instruction;
         p = static_cast<const tai*>(p->next))
        if (p->typ != ait_align) pending_.append(p->clone());
    pending_entry_added(fresh);
    moved_[fresh] = fresh;
    return fresh;
}

void tliteralpools::take_reference(treference& ref) {
    TLinkedListItem* entry = ref.literal_item;
    if (in_literal_.erase(entry) != 0) {
        tai_label* shared = find_shared(static_cast<tai*>(entry->next));
        if (shared) redirect_reference(ref, shared);
        move_entry(entry, shared != nullptr);
        if (shared) {
            moved_[entry] = shared;
        } else {
            moved_[entry] = static_cast<tai_label*>(entry);
            pending_entry_added(entry);
        }
    } else if (auto it = moved_.find(entry); it != moved_.end()) {
        // A second use of an entry that has moved: the pending one is shared; a placed one may
        // be out of reach, so this use gets its own copy (or a pending entry of equal value).
        tai_label* target = it->second;
        if (pending_labels_.count(target) == 0) {
            tai_label* shared = find_shared(static_cast<tai*>(target->next));
            target = shared ? shared : copy_entry(target);
        }
        if (target != entry) redirect_reference(ref, target);
    } else {
        // Not an entry of this routine's literal list: nothing to move.
        return;
    }
    if (mark_ == -1) mark_ = count_;
}

void tliteralpools::take_offset_reference(treference& ref) {
    // Such a use does not move its entry; the entry moves with its word-0 use (a pair load
    // names word 0 first). Once that entry is placed, this use may lie beyond its reach, so
    // it reads a copy of its own in the pending pool; a pending entry is still in reach.
    // The copy is not shared with other entries: sharing compares the first word only.
    const TLinkedListItem* entry = ref.literal_item;
    const auto it = moved_.find(entry);
    if (it == moved_.end() || pending_labels_.count(it->second) != 0) return;
    tai_label* copy = copy_entry(it->second);
    // Later uses of the entry's other words find the pending copy.
    moved_[entry] = copy;
    redirect_reference(ref, copy);
    if (mark_ == -1) mark_ = count_;
}

void tliteralpools::pending_entry_added(const TLinkedListItem* label) {
    pending_labels_.insert(label);
    const int64_t bytes = entry_bytes(label);
    pending_extra_ += std::max(words_for_bytes(bytes) - 1, 0);
    // The next entry and the code behind the pool must start on a word.
    if (bytes % 4 != 0) pending_.append(new tai_align(4));
}

void tliteralpools::place(TLinkedListItem* item, bool before_item) {
    mark_ = count_;
    pending_extra_ = 0;
    TAsmLabel* over = current_asmdata->new_jump_label();
    taicpu* branch = taicpu::create_op_sym(A_B, over);
    branch->is_jmp = true;
    pending_.insert(branch);
    pending_.append(new tai_label(over));
    if (before_item)
        code_.insert_list_before(item, pending_);
    else
        code_.insert_list_after(item, pending_);
    pending_labels_.clear();
}

void tliteralpools::run() {
    TLinkedListItem* item = code_.first();
    while (item) {
        TLinkedListItem* next = item->next;
        auto* ai = static_cast<tai*>(item);
        if (ai->typ == ait_instruction) {
            auto& instr = static_cast<taicpu&>(*ai);
            for (int32_t i = 0; i < instr.ops; ++i) {
                toper& o = instr.oper[i];
                if (o.typ != top_ref || !o.ref->literal_item) continue;
                if (o.ref->offset == 0)
                    take_reference(*o.ref);
                else
                    take_offset_reference(*o.ref);
            }
            ++count_;
            if (const int32_t data = data_words_after(item); data > 0) {
                // Data behind an instruction may belong to it (a case jump's pc load reads the
                // table right after it): a pool due at the instruction or inside its data goes
                // in front of the instruction.
                if (distance() + data > literal_pool_limit) place(item, true);
            } else if (distance() > literal_pool_limit && !is_return_address_move(instr)) {
                place(item, false);
            }
        } else {
            count_ += counted_words(*ai);
        }
        item = next;
    }
    code_.append_list(pending_);
}

} // namespace

void arm_insert_literal_pools(TAsmList& code, TAsmList& literal) {
    tliteralpools(code, literal).run();
}

// ---------------------------------------------------------------------------------------------
// Encoding state

int32_t taicpu::pass1(TObjData&) {
    // The encoder arrives with the instruction templates; no internal assembler uses it yet.
    abstract_error();
}

void taicpu::pass2(TObjData&) {
    abstract_error();
}

void taicpu::reset_encoding() {
    template_entry = nullptr;
    code_size = 0;
    last_section_offset = -1;
}

void taicpu::drop_stale_template() {
    // Bit 31 of a template's flags marks a choice that holds for one pass only.
    if (template_entry && (template_entry->flags & 0x80000000u) != 0) {
        template_entry = nullptr;
        code_size = 0;
    }
    last_section_offset = -1;
}

// ---------------------------------------------------------------------------------------------
// Classes

namespace {

/// An instruction read from a unit file. Opcode and condition index the writer's text tables,
/// so values outside them can only come from a damaged file and are refused there.
tai* load_taicpu(taitype kind, Tcompilerkqufile& file) {
    std::unique_ptr<tai> item(create_item_from_unit_file<taicpu>(kind, file));
    const auto& instr = static_cast<const taicpu&>(*item);
    if (instr.opcode >= tasmop_count || instr.condition >= tasmcond_count) kqu_corrupt();
    return item.release();
}

} // namespace

const taicpuclass taicpu_class = {{&load_taicpu}, [](uint8_t op) -> tai_cpu_abstract* {
                                      return new taicpu(static_cast<TAsmOp>(op));
                                  }};

const taialignclass tai_align_class = align_class_of<tai_align>();

void aasmcpu_init() {
    set_processor_item_classes(&taicpu_class, &tai_align_class);
}

// ---------------------------------------------------------------------------------------------
// Opcode index

std::unique_ptr<tinstruction_index> instruction_table_index;

void arm_ensure_instruction_index() {
    if (instruction_table_index) return;
    instruction_table_index = std::make_unique<tinstruction_index>();
    // Every opcode starts without a template; the template rows, when they come, fill in the
    // first row of each opcode.
    instruction_table_index->fill(-1);
}

void arm_free_instruction_index() {
    instruction_table_index.reset();
}

} // namespace kqc
