// ARM instruction lines in GNU assembler syntax, and the registration of the ARM GNU assembler.
#include "arm/agarmgas.h"

#include "infra/verbose.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Operand texts

namespace {

/// Name and signed offset ("sym", "sym+8", "sym-8"). Names are never cut: a shortened name
/// would refer to another symbol.
std::string symbol_text(const TAsmSymbol& sym, int32_t offset) {
    std::string s = sym.name();
    if (offset > 0)
        s += "+" + std::to_string(offset);
    else if (offset < 0)
        s += std::to_string(offset);
    return s;
}

std::string shifterop_text(const tshifterop& so) {
    const std::string name(shift_mode_names[so.shift_mode]);
    if (so.shift_mode == SM_RRX) return name;
    if (so.shift_register != 0) {
        if (so.shift_amount != 0) raise_internal_error(200308282);
        return name + " " + asm_register_name(so.shift_register);
    }
    return name + " #" + std::to_string(so.shift_amount);
}

std::string regset_text(const tcpuregisterset& set) {
    std::string s = "{";
    bool first = true;
    for (unsigned r = 0; r < 16; ++r) {
        if (!regset_contains(set, r)) continue;
        if (!first) s += ",";
        s += asm_register_name(make_register(R_INTREGISTER, R_SUBNONE, r));
        first = false;
    }
    return s + "}";
}

} // namespace

std::string arm_gas_reference_text(const treference& ref) {
    if (ref.symbol) {
        if (ref.base != 0 && !arm_is_pc(ref.base)) raise_internal_error(200309011);
        return symbol_text(*ref.symbol, ref.offset);
    }
    std::string s = "[" + asm_register_name(ref.base);
    if (ref.address_mode == AM_POSTINDEXED) s += "]";
    if (ref.index != 0) {
        s += ref.index_sign < 0 ? ", -" : ", ";
        s += asm_register_name(ref.index);
        if (ref.shift_mode != SM_None)
            s += ", " + std::string(shift_mode_names[ref.shift_mode]) + " #" +
                 std::to_string(ref.shift_amount);
    } else if (ref.offset != 0) {
        s += ", #" + std::to_string(ref.offset);
    }
    switch (ref.address_mode) {
    case AM_OFFSET: s += "]"; break;
    case AM_PREINDEXED: s += "]!"; break;
    case AM_POSTINDEXED: break;
    }
    return s;
}

std::string arm_gas_operand_text(const toper& o) {
    switch (o.typ) {
    case top_reg: return asm_register_name(o.reg);
    case top_ref:
        // A symbol address without a symbol has only its offset: print it as a reference.
        if (o.ref->address_kind == addr_full && o.ref->symbol)
            return symbol_text(*o.ref->symbol, o.ref->offset);
        return arm_gas_reference_text(*o.ref);
    case top_const: return "#" + std::to_string(o.val);
    case top_regset: return regset_text(*o.regset);
    case top_shifterop: return shifterop_text(*o.shifterop);
    case top_none:
    case top_bool:
    case top_local: break;
    }
    raise_internal_error(2002070604);
}

// ---------------------------------------------------------------------------------------------
// Instruction lines

namespace {

/// The first operand of a load/store multiple: the base register, "!" for write-back. The code
/// generator keeps that base in a reference's index field.
std::string block_transfer_base_text(const toper& o) {
    if (o.typ == top_reg) return asm_register_name(o.reg);
    if (o.typ != top_ref) raise_internal_error(200311292);
    std::string s = asm_register_name(o.ref->index);
    if (o.ref->address_mode == AM_PREINDEXED) s += "!";
    return s;
}

} // namespace

std::string arm_gas_instruction_text(const taicpu& instr) {
    std::string s = "\t";
    s += arm_mnemonics[instr.op()];
    s += condition_names[instr.cond()];
    s += postfix_names[instr.postfix];
    const TAsmOp op = instr.op();
    for (int32_t i = 0; i < instr.ops; ++i) {
        // An operand count above the records made (an inline-assembler slip) has no text.
        if (!instr.oper[i]) raise_internal_error(2002070604);
        const toper& o = *instr.oper[i];
        s += i == 0 ? "\t" : ",";
        if (i == 0 && (op == A_LDM || op == A_STM)) {
            s += block_transfer_base_text(o);
        } else if (i == 1 && (op == A_LFM || op == A_SFM)) {
            // The register count of an FPA multiple transfer is a plain number.
            if (o.typ != top_const) raise_internal_error(200311292);
            s += std::to_string(o.val);
        } else {
            s += arm_gas_operand_text(o);
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// The writer classes

TARMGNUAssembler::TARMGNUAssembler(bool smart) : TGNUAssembler(smart) {
    instr_writer = std::make_unique<TArmInstrWriter>(*this);
}

void TArmInstrWriter::write_instruction(tai_cpu_abstract& instr) {
    auto* arm = dynamic_cast<taicpu*>(&instr);
    if (!arm) {
        TCPUInstrWriter::write_instruction(instr);
        return;
    }
    owner.write_line(arm_gas_instruction_text(*arm));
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
    // doubles belongs to the old ABI.
    r.command = "$FPU -meabi=gnu -o $OBJ $ASM";
    r.supported_target = system_none;
    r.flags = {af_allowdirect, af_needar, af_smartlink_sections};
    r.label_prefix = ".L";
    r.comment = "# ";
    register_assembler(r, new_arm_gnu_assembler);
}

} // namespace kqc
