// The ARM GNU-syntax inline assembler reader: opcodes, registers and ARM operand forms.
#include "arm/raarmgas.h"

#include <array>
#include <utility>

#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"

namespace kqc {

namespace {

/// The APCS names of the integer registers, tried in this order.
constexpr auto apcs_register_aliases = std::to_array<std::pair<std::string_view, uint8_t>>({
    {"A1", 0}, {"A2", 1}, {"A3", 2}, {"A4", 3}, {"V1", 4}, {"V2", 5}, {"V3", 6},
    {"V4", 7}, {"V5", 8}, {"V6", 9}, {"V7", 10}, {"V8", 11}, {"WR", 7}, {"SB", 9},
    {"SL", 10}, {"FP", 11}, {"IP", 12}, {"SP", 13}, {"LR", 14}, {"PC", 15},
});
// Each name has two letters, which lets `is_register` turn other words away by length. Some
// numbers have two names, such as V4 and WR for 7.
static_assert(apcs_register_aliases.size() == 20);

/// Postfix suffixes in the order they are tried: longer ones before their first letters.
constexpr auto postfix_suffixes = std::to_array<std::pair<std::string_view, TOpPostfix>>({
    {"EP", PF_EP}, {"SB", PF_SB}, {"BT", PF_BT}, {"SH", PF_SH}, {"IA", PF_IA}, {"IB", PF_IB},
    {"DA", PF_DA}, {"DB", PF_DB}, {"FD", PF_FD}, {"FA", PF_FA}, {"ED", PF_ED}, {"EA", PF_EA},
    {"B", PF_B},   {"D", PF_D},   {"E", PF_E},   {"P", PF_P},   {"T", PF_T},   {"H", PF_H},
    {"S", PF_S},
});
// Each postfix except `PF_None` has one suffix. If B were tried before BT, LDRBT would leave a T
// over and be refused.
static_assert(postfix_suffixes.size() == topostfix_count - 1);

constexpr auto shift_keywords = std::to_array<std::pair<std::string_view, tshiftmode>>({
    {"LSL", SM_LSL}, {"LSR", SM_LSR}, {"ASR", SM_ASR}, {"ROR", SM_ROR}, {"RRX", SM_RRX},
});
// One keyword for each mode except `SM_None`; adding a mode without its keyword stops the build.
static_assert(shift_keywords.size() == tshiftmode_count - 1);

/// The condition a two-letter suffix names; `C_None` for none.
TAsmCond condition_suffix(std::string_view s) {
    // The search starts behind `C_None`, so only a real condition can match.
    for (unsigned c = C_EQ; c < tasmcond_count; ++c)
        if (s == condition_names_upper[c]) return static_cast<TAsmCond>(c);
    return C_None;
}

bool is_block_transfer(TAsmOp op) {
    return op == A_LDM || op == A_STM;
}

std::unique_ptr<tbaseasmreader> new_arm_att_reader() {
    return std::make_unique<tarmattreader>();
}

} // namespace

// The generic register names are tried before the aliases. An alias leaves its register in
// `current_register` and sets `token`, which is where the operand parsers look for both.
bool tarmattreader::is_register(const std::string& name) {
    if (tattreader::is_register(name)) return true;
    if (name.size() != 2) return false;
    for (const auto& [alias, number] : apcs_register_aliases)
        if (name == alias) {
            current_register = make_register(R_INTREGISTER, R_SUBNONE, number);
            token = AS_REGISTER;
            return true;
        }
    return false;
}

bool tarmattreader::is_opcode(const std::string& word) {
    // Cleared first, so that no part of the previous opcode survives into this word.
    current_opcode = A_NONE;
    current_condition = C_None;
    current_postfix = PF_None;
    // Conditional branches are recognised before the table search. Otherwise BLT would match the
    // longer opcode BL and its T would be taken for a postfix.
    if (word.size() == 3 && word[0] == 'B') {
        const TAsmCond cond = condition_suffix(std::string_view(word).substr(1));
        if (cond != C_None) {
            current_opcode = A_B;
            current_condition = cond;
            token = AS_OPCODE;
            return true;
        }
    }
    std::string_view rest;
    // The longest prefix wins. LDREQB fails as LDREQ and LDRE, then matches LDR and leaves EQB,
    // which splits into condition EQ and postfix B. An empty word never enters the loop.
    for (std::size_t len = std::min<std::size_t>(word.size(), 5); len >= 1; --len) {
        const auto it = opcode_table->find(word.substr(0, len));
        if (it != opcode_table->end() && it->second != A_NONE) {
            current_opcode = it->second;
            rest = std::string_view(word).substr(len);
            break;
        }
    }
    if (current_opcode == A_NONE) return false;
    // The condition is taken off before the postfix, so a word must have them in that order.
    if (rest.size() >= 2) {
        const TAsmCond cond = condition_suffix(rest.substr(0, 2));
        if (cond != C_None) {
            current_condition = cond;
            rest.remove_prefix(2);
        }
    }
    if (!rest.empty())
        for (const auto& [suffix, postfix] : postfix_suffixes)
            if (rest.substr(0, suffix.size()) == suffix) {
                current_postfix = postfix;
                rest.remove_prefix(suffix.size());
                break;
            }
    // Letters left after one condition and one postfix mean the word is no opcode. The parts found
    // so far are cleared, so that the caller doesn't see half a match.
    if (!rest.empty()) {
        current_opcode = A_NONE;
        current_condition = C_None;
        current_postfix = PF_None;
        return false;
    }
    token = AS_OPCODE;
    return true;
}

void tarmattreader::parse_instruction() {
    TARMInstruction instr;
    // The parse routines report an error and carry on instead of returning a failure, so comparing
    // the error count is how a bad line is noticed at the end.
    const int32_t errors = error_count();
    parse_opcode_and_operands(instr);
    // This has to follow the parsing, which leaves a target such as `lab+8` as a reference.
    if (arm_is_jump_opcode(instr.opcode)) convert_jump_target(instr);
    check_operand_kinds(instr);
    // A line that reported an error gives no item: its operands may be incomplete.
    if (instr.opcode != A_NONE && error_count() == errors) instr.append_to_list(*out_list);
    current_postfix = PF_None;
}

void tarmattreader::check_operand_kinds(const TARMInstruction& instr) {
    // The writer prints the base of a block transfer and the count of an FPA block transfer in
    // forms of their own, which other operand kinds have not.
    const TOprType first = instr.operands[0]->opr.typ;
    const TOprType second = instr.operands[1]->opr.typ;
    // The operand count is tested as well, so that a missing operand is not reported here as one
    // of the wrong kind.
    if ((instr.opcode == A_LDM || instr.opcode == A_STM) && instr.operand_count >= 1 &&
        first != OPR_REGISTER && first != OPR_REFERENCE)
        emit_message(msgid::asmr_e_invalidoperandtype);
    else if ((instr.opcode == A_LFM || instr.opcode == A_SFM) && instr.operand_count >= 2 &&
             second != OPR_CONSTANT)
        emit_message(msgid::asmr_e_invalidoperandtype);
}

void tarmattreader::parse_opcode_and_operands(TARMInstruction& instr) {
    if (token != AS_OPCODE) {
        emit_message(msgid::asmr_e_invalidormissingopcode);
        skip_line(true);
        return;
    }
    // `is_opcode` left these in the reader's own fields; they are copied into the instruction
    // before the next token is read.
    instr.opcode = current_opcode;
    instr.condition = current_condition;
    instr.postfix = current_postfix;
    // Counts operands from 1: `operands[p - 1]` is the one being read and `operands[p]` the one
    // after the next comma.
    int32_t p = 1;
    read_token();
    bool any = false;
    while (token != AS_SEPARATOR && token != AS_END) {
        any = true;
        if (token == AS_COMMA) {
            const TAsmOp op = instr.opcode;
            // The long multiplies and the multiply-accumulate take a register as their fourth
            // operand, every other three-operand form a shifter operand.
            const bool long_multiply = op == A_SMLAL || op == A_SMULL || op == A_UMLAL ||
                                       op == A_UMULL || op == A_MLA;
            // In `mov r0, r1, lsl #2` the second comma arrives with p = 2, so the shift goes into
            // `operands[2]`. In `add r0, r1, r2, lsl #2` the third comma arrives with p = 3 and
            // the shift goes into `operands[3]`. For `mla` the same comma leads to an ordinary
            // register operand.
            if ((op == A_MOV && p == 2) || (p == 3 && !long_multiply)) {
                read_token();
                if (!try_shift_keyword(*instr.operands[p])) {
                    emit_message(msgid::asmr_e_syntaxerrorwhiletrying);
                    skip_line(false);
                }
                ++p;
                continue;
            }
            // At the limit p stays at 4, so later operands can't index past the fourth slot; the
            // reported error keeps the line from being emitted.
            if (p == 4)
                emit_message(msgid::asmr_e_toomanyoperandsonline);
            else
                ++p;
            read_token();
            continue;
        }
        parse_operand(instr, *instr.operands[p - 1]);
    }
    // Each accepted comma has advanced p, so `mov r0, r1` ends with 2. A line with nothing after
    // the opcode leaves the count untouched.
    if (any) instr.operand_count = static_cast<uint8_t>(p);
}

// Reads one operand from the current token on and leaves the token behind it to the caller's loop.
// The kind of the first token selects the form; a comma or line end right away leaves the operand
// as it was.
void tarmattreader::parse_operand(TARMInstruction& instr, TOperand& operand) {
    switch (token) {
    case AS_COMMA:
    case AS_SEPARATOR:
    case AS_END: return;
    case AS_REGISTER: {
        // Copied because reading on may recognise another register and overwrite
        // `current_register`.
        const TRegister reg = current_register;
        read_token();
        // The token after the register decides its meaning: alone it is a plain register operand,
        // and with `!` it is the base of a block transfer that is written back.
        if (token == AS_COMMA || token == AS_SEPARATOR || token == AS_END) {
            if (operand.opr.typ != OPR_NONE && operand.opr.typ != OPR_REGISTER)
                emit_message(msgid::asmr_e_invalidoperandtype);
            operand.opr = TOprRec{};
            operand.opr.typ = OPR_REGISTER;
            operand.opr.reg = reg;
            return;
        }
        if (token == AS_NOT && is_block_transfer(instr.opcode)) {
            read_token();
            operand.opr = TOprRec{};
            operand.opr.typ = OPR_REFERENCE;
            reset_reference(operand.opr.reference);
            // For `ldmia r0!, {r1}` the base register is kept in `index`, not in `base`, and the
            // pre-indexed mode stands for the `!`. Code that handles block transfers must look for
            // it there.
            operand.opr.reference.index = reg;
            operand.opr.reference.address_mode = AM_PREINDEXED;
            return;
        }
        emit_message(msgid::asmr_e_assemblersyntaxerrorin);
        skip_line(true);
        return;
    }
    case AS_HASH:
        read_token();
        parse_const_or_symbol(operand);
        return;
    case AS_INTNUM:
        // The register count of an FPA multiple transfer is written without "#".
        if ((instr.opcode == A_LFM || instr.opcode == A_SFM) && &operand == instr.operands[1].get()) {
            parse_const_or_symbol(operand);
            return;
        }
        break;
    case AS_LSBRACKET: parse_register_list(operand); return;
    case AS_LBRACKET:
        operand.to_reference();
        parse_reference(operand);
        return;
    case AS_ID: parse_identifier_operand(instr, operand); return;
    default: break;
    }
    emit_message(msgid::asmr_e_assemblersyntaxerrorin);
    // Stepping over the unexpected token keeps the caller's loop moving; it would otherwise meet
    // the same token again.
    read_token();
}

// Collects single registers and ranges into one set, so `{r0, r4-r6}` gives 0, 4, 5 and 6. Order
// and repetition in the source are lost.
void tarmattreader::parse_register_list(TOperand& operand) {
    tcpuregisterset set{};
    read_token();
    for (;;) {
        if (token != AS_REGISTER) expect_token(AS_REGISTER);
        const TRegister first = current_register;
        read_token();
        // A single register is treated as a range that ends where it starts.
        TSuperRegister last = get_superregister(first);
        if (token == AS_MINUS) {
            read_token();
            if (token != AS_REGISTER) expect_token(AS_REGISTER);
            last = get_superregister(current_register);
            read_token();
        }
        for (unsigned r = get_superregister(first); r <= last && r < 256; ++r)
            regset_include(set, r);
        if (token != AS_COMMA) break;
        read_token();
    }
    expect_token(AS_RSBRACKET);
    operand.opr = TOprRec{};
    operand.opr.typ = OPR_REGSET;
    operand.opr.register_set = set;
}

// A jump to a bare label becomes a symbol operand at once. If more follows, as in `b lab+8`, the
// label is stored as a reference, because that kind can take the offset; `convert_jump_target`
// later turns it back into a symbol. Other instructions get the reference in either case.
void tarmattreader::label_operand(TARMInstruction& instr, TOperand& operand, TAsmLabel* label) {
    if (token != AS_LPAREN && token != AS_PLUS && token != AS_MINUS &&
        arm_is_jump_opcode(instr.opcode)) {
        operand.opr = TOprRec{};
        operand.opr.typ = OPR_SYMBOL;
        operand.opr.symbol = label;
        return;
    }
    operand.opr = TOprRec{};
    operand.opr.typ = OPR_REFERENCE;
    reset_reference(operand.opr.reference);
    operand.opr.reference.symbol = label;
}

void tarmattreader::parse_identifier_operand(TARMInstruction& instr, TOperand& operand) {
    // Kept in a copy, since reading the next token replaces `pattern` while the name is still
    // needed for lookups and messages.
    const std::string name = pattern;
    TAsmLabel* label = nullptr;
    int32_t constant = 0;
    // The order of the tests decides what a name means when several kinds share it: local label,
    // Pascal label, integer constant, type cast, variable, and last the special names starting
    // with two underscores.
    if (is_local_label(name)) {
        define_asm_local_label(name, label, false);
        read_token();
        label_operand(instr, operand, label);
    } else if (search_pascal_label(name, label, false)) {
        read_token();
        label_operand(instr, operand, label);
    } else if (search_int_constant(name, constant)) {
        if (operand.opr.typ != OPR_NONE && operand.opr.typ != OPR_CONSTANT)
            emit_message(msgid::asmr_e_invalidoperandtype);
        // The name is still the current token here, unlike in the other branches, because the
        // constant parser reads it itself as the start of an expression.
        parse_const_or_symbol(operand);
        return;
    } else {
        read_token();
        int32_t type_size = 0;
        // A type name counts only when a parenthesis follows. The inner operand is parsed into
        // this same object, and the type's size is then set on a local or a reference.
        if (token == AS_LPAREN && search_type_symbol(name, type_size)) {
            operand.has_type = true;
            read_token();
            parse_operand(instr, operand);
            expect_token(AS_RPAREN);
            if (operand.opr.typ == OPR_LOCAL || operand.opr.typ == OPR_REFERENCE)
                operand.set_size_from_bytes(type_size, true);
        } else if (!operand.setup_variable(name, false)) {
            // These names are reached only if no variable of that name could be set up.
            if (name == "__HIGH") {
                expect_token(AS_LPAREN);
                // Hidden parameters are filed under lower-case keys.
                const std::string target = "high" + pattern;
                expect_token(AS_ID);
                expect_token(AS_RPAREN);
                if (!operand.setup_variable(target, false))
                    emit_message1(msgid::sym_e_unknownidentifier, target);
            } else if (name == "__RESULT") {
                operand.setup_result();
            } else if (name == "__SELF") {
                operand.setup_self();
            } else if (name == "__OLDEBP") {
                operand.setup_parent_frame();
            } else {
                emit_message1(msgid::sym_e_unknownidentifier, name);
            }
        }
    }
    if (token == AS_DOT) {
        int32_t offset = 0;
        int32_t size = 0;
        // Yields the field's offset and size. A field at offset 8 followed by `+4` adds 12 to the
        // operand in a single step.
        parse_record_offset(name, offset, size);
        operand.set_size_from_bytes(size, true);
        if (token == AS_PLUS || token == AS_MINUS) offset += parse_const_expression(true, false);
        switch (operand.opr.typ) {
        case OPR_LOCAL: {
            // Fields of a parameter are refused unless the operand went through a type cast or the
            // procedure uses the register calling convention.
            tprocdef* pd = current_procinfo ? current_procinfo->procdef : nullptr;
            if (operand.opr.local_symbol && operand.opr.local_symbol->typ == paravarsym &&
                !operand.has_type && pd && pd->proccalloption != pocall_register)
                emit_message(msgid::asmr_e_cantaccessfieldsdirectly);
            operand.add_constant_offset(offset);
            break;
        }
        case OPR_CONSTANT:
        case OPR_REFERENCE: operand.add_constant_offset(offset); break;
        case OPR_NONE:
        case OPR_SYMBOL:
        case OPR_REGISTER:
        case OPR_REGLIST:
        case OPR_COND:
        case OPR_REGSET:
        case OPR_SHIFTEROP: emit_message(msgid::asmr_e_invalidoperandtype); break;
        }
    }
    if (token == AS_PLUS) {
        // Only kinds that carry an offset accept a trailing `+n`. A label followed by `+` was
        // stored as a reference by `label_operand` and so qualifies.
        const int32_t value = parse_const_expression(true, false);
        if (operand.opr.typ == OPR_CONSTANT || operand.opr.typ == OPR_REFERENCE ||
            operand.opr.typ == OPR_LOCAL)
            operand.add_constant_offset(value);
        else
            emit_message(msgid::asmr_e_invalidoperandtype);
    }
    if (token == AS_LPAREN) parse_reference(operand);
}

// Called with the comma as current token, both inside the brackets and after them. `-r2, lsl #2`
// gives index r2, sign -1 and a left shift by 2, while `#4` adds 4 to the offset.
void tarmattreader::parse_reference_offset(TOperand& operand) {
    read_token();
    treference& ref = operand.opr.reference;
    // A subtracted index register and a shifted index are the forms the instruction writer
    // prints for code-generated references.
    int8_t sign = 1;
    if (token == AS_MINUS) {
        sign = -1;
        read_token();
        // The minus handled here belongs to an index register only; a negative constant has its
        // sign behind the `#`.
        if (token != AS_REGISTER) {
            emit_message(msgid::asmr_e_invalidreferencesyntax);
            return;
        }
    }
    if (token == AS_REGISTER) {
        ref.index = current_register;
        ref.index_sign = sign;
        read_token();
        if (token == AS_COMMA) {
            read_token();
            tshiftmode mode = SM_None;
            for (const auto& [keyword, m] : shift_keywords)
                if (token == AS_ID && pattern == keyword) mode = m;
            // RRX is refused together with unknown words, because a constant amount is required
            // below and RRX takes none.
            if (mode == SM_None || mode == SM_RRX) {
                emit_message(msgid::asmr_e_syntaxerrorwhiletrying);
                return;
            }
            read_token();
            if (token != AS_HASH) {
                emit_message(msgid::asmr_e_syntaxerrorwhiletrying);
                return;
            }
            read_token();
            // Mode and amount are stored only once the `#` has been seen, so a malformed shift
            // leaves the reference unshifted.
            ref.shift_mode = mode;
            ref.shift_amount = static_cast<uint8_t>(parse_const_expression(false, true));
        }
        return;
    }
    if (token == AS_HASH) {
        read_token();
        operand.add_constant_offset(parse_const_expression(false, true));
    }
}

// Checks the closing bracket and then the token after it. Only a comma, `!` or the end of the
// statement may follow, so stray text behind a reference is reported here.
void tarmattreader::parse_reference_end(TOperand& operand) {
    if (token != AS_RBRACKET) {
        emit_message(msgid::asmr_e_invalidreferencesyntax);
        skip_line(true);
        return;
    }
    read_token();
    if (token != AS_COMMA && token != AS_NOT && token != AS_SEPARATOR && token != AS_END) {
        emit_message(msgid::asmr_e_invalidreferencesyntax);
        skip_line(true);
    }
}

// Reads `[base]`, `[base], offset`, `[base, offset]` and the last form with `!`. The base must be
// a register, and the place of the closing bracket decides between post-indexed and the other
// forms.
void tarmattreader::parse_reference(TOperand& operand) {
    if (token != AS_LBRACKET) expect_token(AS_LBRACKET);
    read_token();
    if (token != AS_REGISTER) {
        emit_message(msgid::asmr_e_invalidreferencesyntax);
        skip_line(false);
        return;
    }
    if (operand.opr.typ != OPR_REFERENCE) operand.to_reference();
    treference& ref = operand.opr.reference;
    if (ref.symbol) {
        // A symbol is reached only relative to pc: no base register can be added to it.
        emit_message(msgid::asmr_e_invalidreferencesyntax);
        skip_line(false);
        return;
    }
    // Stored before reading on, because an index register would replace `current_register`.
    ref.base = current_register;
    read_token();
    if (token == AS_RBRACKET) {
        parse_reference_end(operand);
        ref.address_mode = AM_POSTINDEXED;
        // The comma behind the bracket belongs to the reference: in `ldr r0, [r1], #4` it is
        // consumed here, so the operand loop doesn't count the 4 as a third operand.
        if (token == AS_COMMA) parse_reference_offset(operand);
        return;
    }
    if (token == AS_COMMA) parse_reference_offset(operand);
    parse_reference_end(operand);
    // `[r1, #4]!` also updates r1, which the pre-indexed mode records. Without the `!` the mode is
    // left alone.
    if (token == AS_NOT) {
        ref.address_mode = AM_PREINDEXED;
        read_token();
    }
}

// Returns false without consuming anything if no shift keyword is present, and the caller reports
// the error. True means only that a keyword was found; a bad amount has then been reported
// already.
bool tarmattreader::try_shift_keyword(TOperand& operand) {
    if (token != AS_ID) return false;
    for (const auto& [keyword, mode] : shift_keywords)
        if (pattern == keyword) {
            parse_shifter_operand(operand, mode);
            return true;
        }
    return false;
}

void tarmattreader::parse_shifter_operand(TOperand& operand, tshiftmode mode) {
    read_token();
    // The operand is rebuilt from scratch, so only the shift fields set below carry information.
    operand.opr = TOprRec{};
    operand.opr.typ = OPR_SHIFTEROP;
    operand.opr.shifter.shift_mode = mode;
    // RRX stands alone, so no register or amount is read after it.
    if (mode == SM_RRX) return;
    // Unlike the shift inside a reference, this one may take its amount from a register: `lsl r3`
    // sets the shift register, and `lsl #3` sets the amount to 3.
    if (token == AS_REGISTER) {
        operand.opr.shifter.shift_register = current_register;
        read_token();
    } else if (token == AS_HASH) {
        read_token();
        operand.opr.shifter.shift_amount = static_cast<uint8_t>(parse_const_expression(false, false));
    } else {
        emit_message(msgid::asmr_e_syntaxerrorwhiletrying);
    }
}

void tarmattreader::convert_jump_target(TARMInstruction& instr) {
    if (instr.operand_count < 1) return;
    TOperand& target = *instr.operands[0];
    // Bare labels are symbols already and pass through unchanged, as do registers.
    if (target.opr.typ != OPR_REFERENCE) return;
    // Taken by value, since the operand it comes from is reset below before the symbol and offset
    // are stored.
    const treference ref = target.opr.reference;
    if (ref.base != 0 || ref.index != 0 || !ref.symbol) {
        // A branch reaches no register-relative address: the line is dropped.
        emit_message(msgid::asmr_e_assemblersyntaxerrorin);
        instr.opcode = A_NONE;
        return;
    }
    target.opr = TOprRec{};
    target.opr.typ = OPR_SYMBOL;
    target.opr.symbol = ref.symbol;
    // Keeps the distance from the label: for `b lab+8` the symbol is `lab` and this offset is 8.
    target.opr.symbol_offset = ref.offset;
}

// Both mode names share one factory, so the standard mode on this target reads the same GNU
// syntax.
void raarmgas_init() {
    register_asm_mode({asmmode_arm_gas, "GAS", new_arm_att_reader});
    register_asm_mode({asmmode_standard, "STANDARD", new_arm_att_reader});
}

} // namespace kqc
