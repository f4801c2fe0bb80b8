// ARM instruction lines in GNU assembler syntax, and the registration of the ARM GNU assembler.
#include "arm/agarmgas.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <typeinfo>

#include "infra/verbose.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Operand texts. Every text is appended to one line buffer: an instruction line is written
// millions of times, and temporary strings per operand cost more than the line itself.

namespace {

/// The names of a table in fixed slots; a name too long for its slot gets size 0, which sends
/// its writer to the table of views.
template <size_t N>
constexpr std::array<tfixedname, N> fixed_names(const std::array<std::string_view, N>& names) {
    std::array<tfixedname, N> slots{};
    for (size_t i = 0; i < N; ++i) {
        if (names[i].size() >= slots[i].text.size()) continue;
        for (size_t k = 0; k < names[i].size(); ++k)
            slots[i].text[k] = names[i][k];
        slots[i].size = static_cast<uint8_t>(names[i].size());
    }
    return slots;
}

template <size_t N> constexpr bool all_fit(const std::array<std::string_view, N>& names) {
    for (std::string_view name : names)
        if (name.size() >= tfixedname{}.text.size()) return false;
    return true;
}

static_assert(all_fit(arm_mnemonics) && all_fit(condition_names) && all_fit(postfix_names) &&
              all_fit(shift_mode_names));
constexpr auto fixed_mnemonics = fixed_names(arm_mnemonics);
constexpr auto fixed_conditions = fixed_names(condition_names);
constexpr auto fixed_postfixes = fixed_names(postfix_names);
constexpr auto fixed_shift_modes = fixed_names(shift_mode_names);
// The register table is constant-initialised in its own file, so it is ready before this.
// Index 0 stands for a register outside the table, which is printed by its generic name.
const auto fixed_register_names = [] {
    auto slots = fixed_names(arm_gas_register_names);
    slots[0] = {};
    return slots;
}();

void append_number(TArmLineBuffer& s, int32_t value) {
    s.append_decimal(value);
}

void append_register(TArmLineBuffer& s, TRegister r) {
    const tfixedname& slot = fixed_register_names[arm_register_index(r)];
    if (slot.size != 0) {
        s.append(slot);
        return;
    }
    const std::string_view name = asm_register_text(r);
    if (name.empty())
        s.append(generic_register_name(r));
    else
        s.append(name);
}

/// Name and signed offset ("sym", "sym+8", "sym-8"). Names are never cut: a shortened name
/// would refer to another symbol.
void append_symbol(TArmLineBuffer& s, const TAsmSymbol& sym, int32_t offset) {
    // name() of a label counts the reference: ask for it exactly once.
    s.append(sym.name_view(s.name_scratch));
    if (offset > 0) s.append('+');
    if (offset != 0) append_number(s, offset);
}

void append_shifterop(TArmLineBuffer& s, const tshifterop& so) {
    s.append(fixed_shift_modes[so.shift_mode]);
    if (so.shift_mode == SM_RRX) return;
    if (so.shift_register != 0) {
        if (so.shift_amount != 0) raise_internal_error(200308282);
        s.append(' ');
        append_register(s, so.shift_register);
        return;
    }
    s.append(" #");
    append_number(s, so.shift_amount);
}

void append_regset(TArmLineBuffer& s, const tcpuregisterset& set) {
    s.append('{');
    bool first = true;
    for (unsigned r = 0; r < 16; ++r) {
        if (!regset_contains(set, r)) continue;
        if (!first) s.append(',');
        append_register(s, make_register(R_INTREGISTER, R_SUBNONE, r));
        first = false;
    }
    s.append('}');
}

void append_reference(TArmLineBuffer& s, const treference& ref) {
    if (ref.symbol) {
        if (ref.base != 0 && !arm_is_pc(ref.base)) raise_internal_error(200309011);
        append_symbol(s, *ref.symbol, ref.offset);
        return;
    }
    s.append('[');
    append_register(s, ref.base);
    if (ref.address_mode == AM_POSTINDEXED) s.append(']');
    if (ref.index != 0) {
        s.append(ref.index_sign < 0 ? ", -" : ", ");
        append_register(s, ref.index);
        if (ref.shift_mode != SM_None) {
            s.append(", ");
            s.append(fixed_shift_modes[ref.shift_mode]);
            s.append(" #");
            append_number(s, ref.shift_amount);
        }
    } else if (ref.offset != 0) {
        s.append(", #");
        append_number(s, ref.offset);
    }
    switch (ref.address_mode) {
    case AM_OFFSET: s.append(']'); break;
    case AM_PREINDEXED: s.append("]!"); break;
    case AM_POSTINDEXED: break;
    }
}

void append_operand(TArmLineBuffer& s, const toper& o) {
    switch (o.typ) {
    case top_reg: append_register(s, o.reg); return;
    case top_ref:
        // A symbol address without a symbol has only its offset: print it as a reference.
        if (o.ref->address_kind == addr_full && o.ref->symbol)
            append_symbol(s, *o.ref->symbol, o.ref->offset);
        else
            append_reference(s, *o.ref);
        return;
    case top_const:
        s.append('#');
        append_number(s, o.val);
        return;
    case top_regset: append_regset(s, *o.regset); return;
    case top_shifterop: append_shifterop(s, *o.shifterop); return;
    case top_none:
    case top_bool:
    case top_local: break;
    }
    raise_internal_error(2002070604);
}

/// The first operand of a load/store multiple: the base register, "!" for write-back. The code
/// generator keeps that base in a reference's index field.
void append_block_transfer_base(TArmLineBuffer& s, const toper& o) {
    if (o.typ == top_reg) {
        append_register(s, o.reg);
        return;
    }
    if (o.typ != top_ref) raise_internal_error(200311292);
    append_register(s, o.ref->index);
    if (o.ref->address_mode == AM_PREINDEXED) s.append('!');
}

void append_instruction(TArmLineBuffer& s, const taicpu& instr) {
    const TAsmOp op = instr.op();
    s.append('\t');
    s.append(fixed_mnemonics[op]);
    s.append(fixed_conditions[instr.cond()]);
    s.append(fixed_postfixes[instr.postfix]);
    for (int32_t i = 0; i < instr.ops; ++i) {
        // An operand count above the records made (an inline-assembler slip) has no text.
        if (!instr.has_oper(i)) raise_internal_error(2002070604);
        const toper& o = instr.oper[i];
        s.append(i == 0 ? '\t' : ',');
        if (i == 0 && (op == A_LDM || op == A_STM)) {
            append_block_transfer_base(s, o);
        } else if (i == 1 && (op == A_LFM || op == A_SFM)) {
            // The register count of an FPA multiple transfer is a plain number.
            if (o.typ != top_const) raise_internal_error(200311292);
            append_number(s, o.val);
        } else {
            append_operand(s, o);
        }
    }
}

} // namespace

void TArmLineBuffer::grow(size_t more) {
    const size_t capacity = std::max(2 * capacity_, size_ + more);
    auto data = std::make_unique<char[]>(capacity);
    std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

std::string arm_gas_reference_text(const treference& ref) {
    TArmLineBuffer s;
    append_reference(s, ref);
    return std::string(s.view());
}

std::string arm_gas_operand_text(const toper& o) {
    TArmLineBuffer s;
    append_operand(s, o);
    return std::string(s.view());
}

// ---------------------------------------------------------------------------------------------
// Instruction lines

std::string arm_gas_instruction_text(const taicpu& instr) {
    TArmLineBuffer s;
    append_instruction(s, instr);
    return std::string(s.view());
}

// ---------------------------------------------------------------------------------------------
// The writer classes

TARMGNUAssembler::TARMGNUAssembler(bool smart) : TGNUAssembler(smart) {
    instr_writer = std::make_unique<TArmInstrWriter>(*this);
}

void TArmInstrWriter::write_instruction(tai_cpu_abstract& instr) {
    // Nearly every instruction is exactly a taicpu: the type comparison spares the class-tree
    // walk of a dynamic_cast, which stays for classes derived from it.
    auto* arm = typeid(instr) == typeid(taicpu) ? static_cast<taicpu*>(&instr)
                                                : dynamic_cast<taicpu*>(&instr);
    if (!arm) {
        TCPUInstrWriter::write_instruction(instr);
        return;
    }
    // The buffer keeps its capacity from line to line.
    line.clear();
    append_instruction(line, *arm);
    owner.write_line(line.view());
}

// ---------------------------------------------------------------------------------------------
// Registration

namespace {

std::unique_ptr<TAssembler> new_arm_gnu_assembler(bool smart) {
    return std::make_unique<TARMGNUAssembler>(smart);
}

} // namespace

void agarmgas_init() {
    tasminfo r;
    r.id = as_gas;
    r.id_text = "AS";
    r.program = "as";
    // Today's GNU as refuses FPA instructions unless the FPU is named, and the FPA word order of
    // doubles belongs to the old ABI. The architecture makes an instruction the processor lacks
    // an assembler error instead of a program that fails on the device.
    r.command = "$ARCH $FPU -meabi=gnu -o $OBJ $ASM";
    r.supported_target = system_none;
    r.flags = {af_allowdirect, af_needar, af_smartlink_sections};
    r.label_prefix = ".L";
    r.comment = "# ";
    register_assembler(r, new_arm_gnu_assembler);
}

} // namespace kqc
