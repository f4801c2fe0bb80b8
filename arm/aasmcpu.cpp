// The ARM instruction item: constructors, the ARM operand kinds, spill-usage rules, the
// instruction templates with their matching and encoding, the alignment item, and the opcode
// index over the templates.
#include "arm/aasmcpu.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

#include "asmout/aasmdata.h"
#include "asmout/objmodel.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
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
        o.shifterop = pool_new<tshifterop>();
        o.typ = top_shifterop;
    }
    *o.shifterop = so;
    report_register(so.shift_register);
}

void taicpu::load_regset(int32_t n, const tcpuregisterset& set) {
    toper& o = operand_for(n, top_regset);
    if (o.typ != top_regset) {
        o.regset = pool_new<tcpuregisterset>();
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
    prolog.append(new tai_section(sec_code, rtlname::eh_prolog_section, 4, secorder_begin));
    prolog.append(tai_const::create_sym_by_name(rtlname::wince_exception_handler, 0));
    prolog.append(tai_const::create_32bit(0));
    prolog.append(tai_symbol::create_global_by_name(rtlname::eh_code_start, AT_DATA, 0));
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
    end.append(tai_const::create_sym_by_name(rtlname::eh_code_start, 0));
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
        has_entries_ = !in_literal_.empty();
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
    bool has_entries_ = false; ///< the literal list had entries when the pass began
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
            // Without entries in the literal list no reference can name one.
            const int32_t scanned = has_entries_ ? instr.ops : 0;
            for (int32_t i = 0; i < scanned; ++i) {
                toper& o = instr.oper[i];
                if (o.typ != top_ref || !o.ref->literal_item) continue;
                if (o.ref->offset == 0)
                    take_reference(*o.ref);
                else
                    take_offset_reference(*o.ref);
            }
            ++count_;
            // Nearly always the next item is an instruction, and nothing lies in between.
            const auto* following = static_cast<const tai*>(next);
            const bool data_follows = following && following->typ != ait_instruction;
            if (const int32_t data = data_follows ? data_words_after(item) : 0; data > 0) {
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
// Instruction templates

namespace {

/// One row: opcode, operand classes, encoding kind and leading opcode bytes, flags.
constexpr tinsentry row(TAsmOp op, std::initializer_list<uint32_t> classes,
                        std::initializer_list<uint8_t> code, uint32_t flags = 0x00070000) {
    tinsentry e;
    e.opcode = op;
    e.ops = static_cast<uint8_t>(classes.size());
    size_t i = 0;
    for (uint32_t c : classes)
        e.optypes[i++] = c;
    i = 0;
    for (uint8_t b : code)
        e.code[i++] = b;
    e.flags = flags;
    return e;
}

// Operand classes of the rows.
constexpr uint32_t R = ot_register | ot_normal | ot_bits32;
constexpr uint32_t I = ot_immediate;
constexpr uint32_t I8 = ot_immediate | ot_bits8;
constexpr uint32_t I24 = ot_immediate | ot_bits24;
constexpr uint32_t I32 = ot_immediate | ot_bits32;
constexpr uint32_t I9 = ot_immediate | ot_signed;
constexpr uint32_t IS = ot_immediate | ot_shifter_immediate;
constexpr uint32_t S = ot_shifter;
constexpr uint32_t M32 = ot_memory | ot_normal | ot_bits32;
constexpr uint32_t M2 = ot_memory | ot_normal | ot_am2;
constexpr uint32_t M4 = ot_memory | ot_normal | ot_am4;
constexpr uint32_t L = ot_reglist;
constexpr uint32_t F = ot_fpu_register;
constexpr uint32_t C = ot_register | ot_normal | ot_bits8;

constexpr uint32_t fpa_flags = 0x00100000;

/// The four rows of a data-processing opcode with three or four operands.
constexpr std::array<tinsentry, 4> arithmetic_rows(TAsmOp op, uint8_t b1, uint8_t b2) {
    return {row(op, {R, R, R}, {0x04, b1, b2}), row(op, {R, R, R, R}, {0x05, b1, b2}),
            row(op, {R, R, R, I}, {0x06, b1, b2}),
            row(op, {R, R, I}, {0x07, static_cast<uint8_t>(b1 + 0x02), b2})};
}

/// The four rows of a compare.
constexpr std::array<tinsentry, 4> compare_rows(TAsmOp op, uint8_t b1, uint8_t b2) {
    return {row(op, {R, R}, {0x0C, b1, b2}), row(op, {R, R, R}, {0x0D, b1, b2}),
            row(op, {R, R, I}, {0x0E, b1, b2}),
            row(op, {R, I}, {0x0F, static_cast<uint8_t>(b1 + 0x02), b2})};
}

/// The four rows of a halfword or signed transfer.
constexpr std::array<tinsentry, 4> halfword_rows(TAsmOp op, uint8_t b1, uint8_t b2) {
    return {row(op, {R, I32}, {0x22, b1, b2}), row(op, {R, R}, {0x23, b1, b2}),
            row(op, {R, R, I32}, {0x24, b1, b2}),
            row(op, {R, R, R}, {0x25, static_cast<uint8_t>(b1 - 0x40), b2})};
}

constexpr std::array<tinsentry, 2> branch_rows(TAsmOp op, uint8_t kind, uint8_t b1) {
    return {row(op, {M32}, {kind, b1}), row(op, {I24}, {kind, b1})};
}

/// Rows of groups in the table's order.
template <size_t N>
constexpr void put_rows(std::array<tinsentry, instruction_template_count>& t, size_t& at,
                        const std::array<tinsentry, N>& rows) {
    for (const tinsentry& e : rows)
        t[at++] = e;
}

constexpr std::array<tinsentry, instruction_template_count> make_templates() {
    std::array<tinsentry, instruction_template_count> t{};
    size_t at = 1; // row 0 stays empty
    const auto one = [&](const tinsentry& e) { t[at++] = e; };
    put_rows(t, at, arithmetic_rows(A_ADC, 0x00, 0xA0));
    put_rows(t, at, arithmetic_rows(A_ADD, 0x00, 0x80));
    put_rows(t, at, arithmetic_rows(A_AND, 0x00, 0x00));
    put_rows(t, at, branch_rows(A_B, 0x01, 0x0A));
    put_rows(t, at, arithmetic_rows(A_BIC, 0x01, 0xC0));
    put_rows(t, at, branch_rows(A_BL, 0x01, 0x0B));
    put_rows(t, at, branch_rows(A_BLX, 0x0F, 0x0F));
    one(row(A_BX, {R}, {0x03, 0x01, 0x2F, 0xFF, 0x10}));
    one(row(A_CDP, {C, C}, {0xC0, 0x01, 0x10, 0x41}));
    put_rows(t, at, compare_rows(A_CMN, 0x01, 0x60));
    put_rows(t, at, compare_rows(A_CMP, 0x01, 0x40));
    one(row(A_CLZ, {R, R}, {0x27, 0x01, 0x01}));
    put_rows(t, at, arithmetic_rows(A_EOR, 0x00, 0x20));
    one(row(A_LDC, {R, R}, {0xD1, 0xC0, 0x01, 0x11, 0x41}));
    one(row(A_LDM, {M4, L}, {0x26, 0x81}));
    one(row(A_LDRB, {R, M2}, {0x17, 0x07, 0x10}));
    one(row(A_LDR, {R, M2}, {0x17, 0x05, 0x10}));
    put_rows(t, at, halfword_rows(A_LDRH, 0x50, 0xB0));
    put_rows(t, at, halfword_rows(A_LDRSB, 0x50, 0xD0));
    put_rows(t, at, halfword_rows(A_LDRSH, 0x50, 0xF0));
    one(row(A_LFM, {R, I8, F}, {0xF0, 0x02, 0x01}, fpa_flags));
    one(row(A_MCR, {R, M32}, {0xD0, 0xC1, 0x01, 0x13, 0x48}));
    one(row(A_MLA, {R, R, R, R}, {0x15, 0x00, 0x20, 0x90}));
    one(row(A_MOV, {R, S}, {0x08, 0x01, 0xA0}));
    one(row(A_MOV, {R, IS}, {0x08, 0x01, 0xA0}));
    one(row(A_MUL, {R, R, R}, {0x14, 0x00, 0x00, 0x90}));
    one(row(A_MVF, {F, F}, {0xF2}, fpa_flags));
    one(row(A_MVF, {F, I9}, {0xF2}, fpa_flags));
    one(row(A_MVN, {R, R}, {0x08, 0x01, 0xE0}));
    one(row(A_MVN, {R, R, R}, {0x09, 0x01, 0xE0}));
    one(row(A_MVN, {R, R, I}, {0x0A, 0x01, 0xE0}));
    one(row(A_MVN, {R, I}, {0x0B, 0x03, 0xE0}));
    put_rows(t, at, arithmetic_rows(A_ORR, 0x01, 0x80));
    put_rows(t, at, arithmetic_rows(A_RSB, 0x00, 0x60));
    put_rows(t, at, arithmetic_rows(A_RSC, 0x00, 0xE0));
    put_rows(t, at, arithmetic_rows(A_SBC, 0x00, 0xC0));
    one(row(A_SFM, {R, I8, F}, {0xF0, 0x02, 0x00}, fpa_flags));
    one(row(A_SMLAL, {R, R, R, R}, {0x16, 0x00, 0xE0, 0x90}));
    one(row(A_SMULL, {R, R, R, R}, {0x16, 0x00, 0xC0, 0x90}));
    one(row(A_STM, {M4, L}, {0x26, 0x80}));
    one(row(A_STR, {R, M2}, {0x17, 0x04, 0x00}));
    one(row(A_STRB, {R, M2}, {0x17, 0x06, 0x00}));
    put_rows(t, at, halfword_rows(A_STRH, 0x40, 0xB0));
    one(row(A_SUB, {R, R, S}, {0x04, 0x00, 0x40}));
    one(row(A_SUB, {R, R, IS}, {0x04, 0x00, 0x40}));
    one(row(A_SUB, {R, R, R}, {0x04, 0x00, 0x40}));
    one(row(A_SWI, {I}, {0x02, 0x0F}));
    one(row(A_SWP, {R, R, R}, {0x27, 0x01, 0x90}));
    one(row(A_SWPB, {R, R, R}, {0x27, 0x01, 0x90}));
    put_rows(t, at, compare_rows(A_TEQ, 0x01, 0x20));
    put_rows(t, at, compare_rows(A_TST, 0x01, 0x00));
    one(row(A_UMLAL, {R, R, R, R}, {0x16, 0x00, 0xA0, 0x90}));
    one(row(A_UMULL, {R, R, R, R}, {0x16, 0x00, 0x80, 0x90}));
    if (at != instruction_template_count) throw "the table needs exactly its rows";
    return t;
}

} // namespace

constexpr std::array<tinsentry, instruction_template_count> instruction_templates = make_templates();

// ---------------------------------------------------------------------------------------------
// Encoding

uint32_t arm_shifter_immediate_field(uint32_t value) {
    // The smallest rotation, as the GNU assembler picks it among equal encodings.
    for (uint32_t r = 0; r < 16; ++r) {
        const uint32_t v = arm_rotate_left(value, 2 * r);
        if (v <= 0xFF) return (r << 8) | v;
    }
    return arm_no_shifter_immediate;
}

uint32_t arm_condition_field(TAsmCond cond) {
    // No condition means always (AL).
    return cond == C_None ? 0xE : static_cast<uint32_t>(cond - C_EQ);
}

void taicpu::compute_operand_types() {
    for (int32_t i = 0; i < ops; ++i) {
        toper& o = oper[i];
        switch (o.typ) {
        case top_none: break;
        case top_reg:
            switch (get_register_type(o.reg)) {
            case R_INTREGISTER: o.ot = ot_register | ot_normal | ot_shifter | ot_bits32; break;
            case R_FPUREGISTER: o.ot = ot_fpu_register; break;
            case R_INVALIDREGISTER:
            case R_MMXREGISTER:
            case R_MMREGISTER:
            case R_SPECIALREGISTER:
            case R_ADDRESSREGISTER: raise_internal_error(2005090901);
            }
            break;
        case top_ref: {
            treference& ref = *o.ref;
            if (ref.address_kind != addr_no) {
                // A branch target: its distance decides between the near and the far row.
                const TObjSymbol* sym = ref.symbol ? ref.symbol->cached_objsymbol : nullptr;
                const int64_t target = int64_t{ref.offset} + (sym ? sym->address() : 0);
                const int64_t distance = int64_t{section_offset} + 2 - target;
                o.ot = distance >= -33554428 && distance <= 33554428 ? ot_immediate | ot_bits24
                                                                     : ot_immediate | ot_bits32;
                break;
            }
            o.ot = (o.ot & ot_size_mask) != 0 ? (o.ot & ot_size_mask) | ot_memory | ot_normal
                                              : ot_memory | ot_normal | ot_bits32;
            const bool no_shift = ref.shift_mode == SM_None;
            if (ref.base == 0 && ref.index == 0) {
                o.ot |= ot_memory_no_register;
                if (no_shift) ref.base = make_register(R_INTREGISTER, R_SUBNONE, 15);
            }
            if (ref.base != 0) {
                const bool offset_only =
                    ref.index == 0 && no_shift && ref.offset >= -4097 && ref.offset <= 4097;
                const bool shifted_index =
                    ref.index != 0 && !no_shift && ref.shift_amount <= 31 && ref.offset == 0;
                if (offset_only || (no_shift && ref.offset == 0) || shifted_index) o.ot |= ot_am2;
            }
            if (ref.index != 0 && postfix >= PF_IA && postfix <= PF_EA && ref.base == 0 && no_shift &&
                ref.offset == 0)
                o.ot |= ot_am4;
            break;
        }
        case top_const: {
            uint32_t rotation = 0;
            o.ot = is_shifter_constant(static_cast<uint32_t>(o.val), rotation)
                       ? ot_immediate | ot_shifter_immediate
                       : ot_immediate | ot_bits32;
            break;
        }
        case top_local:
            o.ot = (o.ot & ot_size_mask) != 0 ? (o.ot & ot_size_mask) | ot_memory | ot_normal
                                              : ot_memory | ot_normal | ot_bits32;
            break;
        case top_regset: o.ot = ot_reglist; break;
        case top_shifterop: o.ot = ot_shifter; break;
        case top_bool: raise_internal_error(200402261);
        }
    }
}

int32_t taicpu::match_template(const tinsentry& entry) const {
    if (entry.opcode != opcode || entry.ops != ops) return 0;
    for (int32_t i = 0; i < ops; ++i)
        if ((oper[i].ot & ~entry.optypes[i] & 0x600) != 0) return 0;
    int32_t result = 100;
    for (int32_t i = 0; i < ops; ++i) {
        const uint32_t have = oper[i].ot;
        const uint32_t want = entry.optypes[i];
        if ((want & ~have) == 0) continue;
        // Without sizes of its own the operand may still fit once sizes are known.
        if ((have & ot_size_mask) != 0 || (want & ~have & ~ot_size_mask) != 0) return 0;
        result = 1;
    }
    const uint8_t kind = entry.code[0];
    if (postfix == PF_S && kind != 0x04) return 0;
    if (postfix == PF_D || postfix == PF_E || postfix == PF_P || postfix == PF_EP) return 0;
    if (postfix >= PF_IA && postfix <= PF_EA && kind != 0x17 && kind != 0x26) return 0;
    if (postfix >= PF_B && postfix <= PF_T) return 0;
    if (rounding_mode != RM_None) return 0;
    return result;
}

std::string taicpu::operand_signature() const {
    std::string s = "[" + std::string(arm_mnemonics[opcode]);
    for (int32_t i = 0; i < ops; ++i) {
        const uint32_t ot = oper[i].ot;
        s += i == 0 ? " " : ",";
        bool sized = true;
        if ((ot & ot_vector_register) == ot_vector_register) {
            s += "vreg";
            sized = false;
        } else if (ot & ot_fpu_register) {
            s += "fpureg";
            sized = false;
        } else if (ot & ot_register) {
            s += "reg";
        } else if (ot & ot_reglist) {
            s += "reglist";
            sized = false;
        } else if (ot & ot_immediate) {
            s += "imm";
        } else if ((ot & (ot_memory | ot_normal)) == (ot_memory | ot_normal)) {
            s += "mem";
            if (ot & ot_am2) s += " am2 ";
        } else {
            s += "???";
            sized = false;
        }
        if (!sized) continue;
        if (ot & ot_bits8)
            s += "8";
        else if (ot & ot_bits24)
            s += "24";
        else if (ot & ot_bits32)
            s += "32";
        else if (ot & ot_shifter_immediate)
            s += "shifter";
        else
            s += "??";
        if (ot & ot_signed) s += "s";
    }
    return s + "]";
}

bool taicpu::find_template() {
    if (template_entry && (template_entry->flags & 0x80000000u) == 0) return true;
    compute_operand_types();
    current_filepos = fileinfo;
    code_size = -1;
    arm_ensure_instruction_index();
    int32_t nr = (*instruction_table_index)[opcode];
    if (nr < 0) {
        emit_message1(msgid::asmw_e_asmopcodenotintable, std::string(arm_mnemonics[opcode]));
        return false;
    }
    for (; nr < instruction_template_count && instruction_templates[nr].opcode == opcode; ++nr) {
        if (match_template(instruction_templates[nr]) == 100) {
            template_entry = &instruction_templates[nr];
            return true;
        }
    }
    emit_message1(msgid::asmw_e_asminvalidcombination, operand_signature());
    template_entry = nullptr;
    code_size = -1;
    return false;
}

void taicpu::fold_transfer_postfix() {
    if (postfix == PF_None || (opcode != A_LDR && opcode != A_STR)) return;
    if (opcode == A_LDR) {
        switch (postfix) {
        case PF_B: opcode = A_LDRB; break;
        case PF_SB: opcode = A_LDRSB; break;
        case PF_BT: opcode = A_LDRBT; break;
        case PF_H: opcode = A_LDRH; break;
        case PF_SH: opcode = A_LDRSH; break;
        case PF_T: opcode = A_LDRT; break;
        case PF_None:
        case PF_S:
        case PF_D:
        case PF_E:
        case PF_P:
        case PF_EP:
        case PF_IA:
        case PF_IB:
        case PF_DA:
        case PF_DB:
        case PF_FD:
        case PF_FA:
        case PF_ED:
        case PF_EA: raise_internal_error(2005091001);
        }
    } else {
        switch (postfix) {
        case PF_B: opcode = A_STRB; break;
        case PF_BT: opcode = A_STRBT; break;
        case PF_H: opcode = A_STRH; break;
        case PF_T: opcode = A_STRT; break;
        case PF_SB:
        case PF_SH: raise_internal_error(2005091003);
        case PF_None:
        case PF_S:
        case PF_D:
        case PF_E:
        case PF_P:
        case PF_EP:
        case PF_IA:
        case PF_IB:
        case PF_DA:
        case PF_DB:
        case PF_FD:
        case PF_FA:
        case PF_ED:
        case PF_EA: raise_internal_error(2005091002);
        }
    }
    postfix = PF_None;
}

int32_t taicpu::pass1(TObjData& objdata) {
    section_offset = objdata.current_section ? objdata.current_section->size : 0;
    if (!template_entry && code_size == -1) return 0;
    current_filepos = fileinfo;
    fold_transfer_postfix();
    if (!find_template()) {
        last_section_offset = -1;
        return 0;
    }
    if (template_entry->code[0] != encoding_kind_move) {
        // Only the register and immediate moves have an encoding: anything else would leave
        // four bytes of nothing in the object.
        emit_message1(msgid::asmw_e_asmnoencoding, operand_signature());
        template_entry = nullptr;
        code_size = -1;
        last_section_offset = -1;
        return 0;
    }
    code_size = 4;
    last_section_offset = section_offset;
    return 4;
}

void taicpu::pass2(TObjData& objdata) {
    if (!template_entry) return;
    current_filepos = fileinfo;
    encode(objdata);
}

uint32_t taicpu::encode_operand(const toper& o, uint32_t& word) const {
    switch (o.typ) {
    case top_reg:
        word &= ~arm_immediate_flag;
        return get_superregister(o.reg) & 0xFu;
    case top_const: {
        const uint32_t field = arm_shifter_immediate_field(static_cast<uint32_t>(o.val));
        // Classification let only shifter constants reach this row.
        if (field == arm_no_shifter_immediate) raise_internal_error(2005091103);
        word |= arm_immediate_flag;
        return field;
    }
    case top_none:
    case top_ref:
    case top_bool:
    case top_local:
    case top_regset:
    case top_shifterop: break;
    }
    raise_internal_error(2005091103);
}

void taicpu::encode(TObjData& objdata) {
    if (!template_entry || template_entry->code[0] != encoding_kind_move) return;
    uint32_t word = arm_condition_field(cond()) << 28;
    word |= (uint32_t{template_entry->code[1]} << 24) | (uint32_t{template_entry->code[2]} << 16);
    word |= (get_superregister(oper[0].reg) & 0xFu) << 12;
    word |= encode_operand(oper[1], word);
    if (postfix == PF_S) word |= 0x00100000u;
    const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    objdata.write_bytes(bytes, 4);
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
    instruction_table_index->fill(-1);
    // The first row of each opcode: its rows are contiguous and tried in table order.
    for (int32_t nr = 0; nr < instruction_template_count; ++nr) {
        int32_t& entry = (*instruction_table_index)[instruction_templates[nr].opcode];
        if (entry == -1) entry = nr;
    }
}

void arm_free_instruction_index() {
    instruction_table_index.reset();
}

} // namespace kqc
