// ARM instruction lines in GNU assembler syntax, and the registration of the ARM GNU assembler.
#include "arm/agarmgas.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstring>
#include <typeinfo>

#include "asmout/assemble.h"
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

// The pieces below write through a cursor into room made beforehand: a line of fixed pieces
// needs no check per piece, only each symbol name and each operand makes sure of its room.

/// Room every operand has before its text, symbol names apart: sixteen registers of a set with
/// the slack of a name slot, or a reference with its shift and offset.
constexpr size_t operand_room = 384;

char* put(char* p, const tfixedname& name) {
    std::memcpy(p, name.text.data(), name.text.size());
    return p + name.size;
}

char* put(char* p, char c) {
    *p = c;
    return p + 1;
}

/// A short text of the writer's own.
char* put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

char* put_number(char* p, int32_t value) {
    if (static_cast<uint32_t>(value) < 10) return put(p, static_cast<char>('0' + value));
    return std::to_chars(p, p + 11, value).ptr;
}

constexpr TRegister first_integer_register = make_register(R_INTREGISTER, R_SUBNONE, 0);
static_assert(arm_register_index(first_integer_register + 5) == 6);

/// A register other than r0..pc.
[[gnu::noinline]] char* put_other_register(char* p, TRegister r) {
    const tfixedname& slot = fixed_register_names[arm_register_index(r)];
    if (slot.size != 0) return put(p, slot);
    const std::string_view name = asm_register_text(r);
    // Either text is a short name: "ireg37" and the like, or a table entry.
    if (!name.empty()) return put(p, name);
    return put(p, std::string_view(generic_register_name(r)));
}

inline char* put_register(char* p, TRegister r) {
    // r0..pc are nearly every register printed: their slots follow the number directly.
    if ((r & ~TRegister{15}) == first_integer_register)
        return put(p, fixed_register_names[1 + (r & 15)]);
    return put_other_register(p, r);
}

/// Where a writer puts a line's text: a `TArmLineBuffer`, or the output buffer of the
/// assembler file itself (`toutputsink`). `room(p, n)` gives the cursor with room for `n` more
/// characters (at most `operand_room`); `put_name(p, name)` puts a name of any length with
/// room for 16 more characters after it.
template <class T>
concept tlinesink = requires(T& s, char* p, std::string_view name) {
    { s.room(p, operand_room) } -> std::same_as<char*>;
    { s.put_name(p, name) } -> std::same_as<char*>;
    { s.name_scratch } -> std::convertible_to<std::string&>;
};

/// The output buffer of the file being written, filled through a cursor.
class toutputsink {
  public:
    toutputsink(TExternalAssembler& out, std::string& scratch) : name_scratch(scratch), out_(out) {}

    /// The cursor where the line begins, with room for `n` characters.
    char* start(size_t n) {
        char* p = out_.text_room(n);
        limit_ = p + (TExternalAssembler::buffer_size - 1 - out_.buffer_fill);
        return p;
    }
    char* room(char* p, size_t n) {
        if (static_cast<size_t>(limit_ - p) > n) return p;
        out_.end_text_at(p);
        return start(n);
    }
    char* put_name(char* p, std::string_view name) {
        // A name longer than half the buffer goes past it in chunks.
        if (name.size() < TExternalAssembler::buffer_size / 2) {
            p = room(p, name.size() + 16);
            std::memcpy(p, name.data(), name.size());
            return p + name.size();
        }
        out_.end_text_at(p);
        out_.write_pchar(name);
        return start(16);
    }
    /// The line end after the text at `p`; the text counts as written from here.
    void end_line(char* p) { out_.end_text_at(out_.put_line_end(room(p, 2))); }

    std::string& name_scratch;

  private:
    TExternalAssembler& out_;
    char* limit_ = nullptr; ///< one before the buffer's end
};

/// Name and signed offset ("sym", "sym+8", "sym-8"). Names are never cut: a shortened name
/// would refer to another symbol.
template <tlinesink Sink>
char* put_symbol(Sink& s, char* p, const TAsmSymbol& sym, int32_t offset) {
    // name_view of a label counts the reference: ask for it exactly once.
    const std::string_view name = sym.name_view(s.name_scratch);
    p = s.put_name(p, name);
    if (offset > 0) p = put(p, '+');
    if (offset != 0) p = put_number(p, offset);
    return p;
}

char* put_shifterop(char* p, const tshifterop& so) {
    p = put(p, fixed_shift_modes[so.shift_mode]);
    if (so.shift_mode == SM_RRX) return p;
    if (so.shift_register != 0) {
        if (so.shift_amount != 0) raise_internal_error(200308282);
        return put_register(put(p, ' '), so.shift_register);
    }
    return put_number(put(p, " #"), so.shift_amount);
}

char* put_regset(char* p, const tcpuregisterset& set) {
    p = put(p, '{');
    bool first = true;
    for (unsigned r = 0; r < 16; ++r) {
        if (!regset_contains(set, r)) continue;
        if (!first) p = put(p, ',');
        p = put_register(p, make_register(R_INTREGISTER, R_SUBNONE, r));
        first = false;
    }
    return put(p, '}');
}

template <tlinesink Sink> char* put_reference(Sink& s, char* p, const treference& ref) {
    if (ref.symbol) {
        if (ref.base != 0 && !arm_is_pc(ref.base)) raise_internal_error(200309011);
        return put_symbol(s, p, *ref.symbol, ref.offset);
    }
    p = put_register(put(p, '['), ref.base);
    if (ref.address_mode == AM_POSTINDEXED) p = put(p, ']');
    if (ref.index != 0) {
        p = put_register(put(p, ref.index_sign < 0 ? ", -" : ", "), ref.index);
        if (ref.shift_mode != SM_None) {
            p = put(put(p, ", "), fixed_shift_modes[ref.shift_mode]);
            p = put_number(put(p, " #"), ref.shift_amount);
        }
    } else if (ref.offset != 0) {
        p = put_number(put(p, ", #"), ref.offset);
    }
    switch (ref.address_mode) {
    case AM_OFFSET: return put(p, ']');
    case AM_PREINDEXED: return put(p, "]!");
    case AM_POSTINDEXED: break;
    }
    return p;
}

template <tlinesink Sink> char* put_operand(Sink& s, char* p, const toper& o) {
    switch (o.typ) {
    case top_reg: return put_register(p, o.reg);
    case top_ref:
        // A symbol address without a symbol has only its offset: print it as a reference.
        if (o.ref->address_kind == addr_full && o.ref->symbol)
            return put_symbol(s, p, *o.ref->symbol, o.ref->offset);
        return put_reference(s, p, *o.ref);
    case top_const: return put_number(put(p, '#'), o.val);
    case top_regset: return put_regset(p, *o.regset);
    case top_shifterop: return put_shifterop(p, *o.shifterop);
    case top_none:
    case top_bool:
    case top_local: break;
    }
    raise_internal_error(2002070604);
}

/// The first operand of a load/store multiple: the base register, "!" for write-back. The code
/// generator keeps that base in a reference's index field.
char* put_block_transfer_base(char* p, const toper& o) {
    if (o.typ == top_reg) return put_register(p, o.reg);
    if (o.typ != top_ref) raise_internal_error(200311292);
    p = put_register(p, o.ref->index);
    return o.ref->address_mode == AM_PREINDEXED ? put(p, '!') : p;
}

/// Puts the line of `instr` at `p`, which has room for `operand_room` characters; returns the
/// cursor after it.
template <tlinesink Sink> char* put_instruction(Sink& s, char* p, const taicpu& instr) {
    const TAsmOp op = instr.op();
    p = put(p, '\t');
    p = put(p, fixed_mnemonics[op]);
    // Most instructions have neither condition nor postfix, whose texts are empty.
    static_assert(condition_names[C_None].empty() && postfix_names[PF_None].empty());
    if ((instr.condition | instr.postfix) != 0) {
        p = put(p, fixed_conditions[instr.cond()]);
        p = put(p, fixed_postfixes[instr.postfix]);
    }
    for (int32_t i = 0; i < instr.ops; ++i) {
        // An operand count above the records made (an inline-assembler slip) has no text.
        if (!instr.has_oper(i)) raise_internal_error(2002070604);
        const toper& o = instr.oper[i];
        p = put(s.room(p, operand_room), i == 0 ? '\t' : ',');
        if (i == 0 && (op == A_LDM || op == A_STM)) {
            p = put_block_transfer_base(p, o);
        } else if (i == 1 && (op == A_LFM || op == A_SFM)) {
            // The register count of an FPA multiple transfer is a plain number.
            if (o.typ != top_const) raise_internal_error(200311292);
            p = put_number(p, o.val);
        } else {
            p = put_operand(s, p, o);
        }
    }
    return p;
}

void append_instruction(TArmLineBuffer& s, const taicpu& instr) {
    s.set_end(put_instruction(s, s.room(s.end(), operand_room), instr));
}

} // namespace

char* TArmLineBuffer::put_name(char* p, std::string_view name) {
    p = room(p, name.size() + 16);
    std::memcpy(p, name.data(), name.size());
    return p + name.size();
}

void TArmLineBuffer::grow(size_t more) {
    const size_t capacity = std::max(2 * capacity_, size_ + more);
    auto data = std::make_unique<char[]>(capacity);
    std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

std::string arm_gas_reference_text(const treference& ref) {
    TArmLineBuffer s;
    s.set_end(put_reference(s, s.room(s.end(), operand_room), ref));
    return std::string(s.view());
}

std::string arm_gas_operand_text(const toper& o) {
    TArmLineBuffer s;
    s.set_end(put_operand(s, s.room(s.end(), operand_room), o));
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
    // The line goes straight into the file's buffer.
    toutputsink out(owner, name_scratch_);
    out.end_line(put_instruction(out, out.start(operand_room), *arm));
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
