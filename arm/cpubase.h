// The ARM processor vocabulary: opcodes, conditions, flag results, postfixes, shifter operands,
// the table of named registers with their standard, assembler, stab and DWARF numbers, and the
// small pure functions over them. Nothing here emits code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "codegen/cgbase.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Opcodes

// Each opcode once: its enumerator (after "A_") and its mnemonic.
// clang-format off
#define KQC_ARM_OPCODES(X)                                                                         \
    X(NONE, none)                                                                                  \
    X(ABS, abs) X(ACS, acs) X(ASN, asn) X(ATN, atn) X(ADC, adc) X(ADD, add) X(ADF, adf)           \
    X(AND, and) X(B, b) X(BIC, bic) X(BL, bl) X(BLX, blx) X(BKPT, bkpt) X(BX, bx) X(CDP, cdp)     \
    X(CMF, cmf) X(CMFE, cmfe) X(CMN, cmn) X(CMP, cmp) X(CLZ, clz) X(CNF, cnf) X(COS, cos)         \
    X(DVF, dvf) X(EOR, eor) X(EXP, exp) X(FDV, fdv) X(FLT, flt) X(FIX, fix) X(FML, fml)           \
    X(FRD, frd) X(LDC, ldc) X(LDM, ldm) X(LDRBT, ldrbt) X(LDRB, ldrb) X(LDR, ldr)                 \
    X(LDRH, ldrh) X(LDRSB, ldrsb) X(LDRSH, ldrsh) X(LDRT, ldrt) X(LDF, ldf) X(LFM, lfm)           \
    X(LGN, lgn) X(LOG, log) X(MCR, mcr) X(MLA, mla) X(MOV, mov) X(MNF, mnf) X(MUF, muf)           \
    X(MUL, mul) X(MVF, mvf) X(MVN, mvn) X(ORR, orr) X(RDF, rdf) X(RFS, rfs) X(RFC, rfc)           \
    X(RMF, rmf) X(RPW, rpw) X(RSB, rsb) X(RSC, rsc) X(RSF, rsf) X(RND, rnd) X(POL, pol)           \
    X(SBC, sbc) X(SFM, sfm) X(SIN, sin) X(SMLAL, smlal) X(SMULL, smull) X(SQT, sqt)               \
    X(SUF, suf) X(STF, stf) X(STM, stm) X(STR, str) X(STRB, strb) X(STRBT, strbt)                 \
    X(STRH, strh) X(STRT, strt) X(SUB, sub) X(SWI, swi) X(SWP, swp) X(SWPB, swpb) X(TAN, tan)     \
    X(TEQ, teq) X(TST, tst) X(UMLAL, umlal) X(UMULL, umull) X(WFS, wfs)
// clang-format on

/// ARM opcodes. Byte and halfword transfers are generated as `A_LDR`/`A_STR` with a postfix;
/// the separate `A_LDRB` ... opcodes are for the inline assembler.
enum TAsmOp : uint8_t {
#define KQC_X(upper, lower) A_##upper,
    KQC_ARM_OPCODES(KQC_X)
#undef KQC_X
};
constexpr unsigned tasmop_count = 87;
static_assert(A_WFS + 1 == tasmop_count);
static_assert(A_MOV == 46);

/// Mnemonic of each opcode: its name without "A_", in lower case.
inline constexpr std::array<std::string_view, tasmop_count> arm_mnemonics = {
#define KQC_X(upper, lower) #lower,
    KQC_ARM_OPCODES(KQC_X)
#undef KQC_X
};

// ---------------------------------------------------------------------------------------------
// Conditions, flag results, postfixes, rounding modes

// Each condition once after `C_None` (unconditional, no suffix): its enumerator (after "C_")
// and its suffix.
// clang-format off
#define KQC_ARM_CONDITIONS(X)                                                                      \
    X(EQ, eq) X(NE, ne) X(CS, cs) X(CC, cc) X(MI, mi) X(PL, pl) X(VS, vs) X(VC, vc) X(HI, hi)       \
    X(LS, ls) X(GE, ge) X(LT, lt) X(GT, gt) X(LE, le) X(AL, al) X(NV, nv)
// clang-format on

/// Instruction conditions; `C_None` is unconditional.
enum TAsmCond : uint8_t {
    C_None,
#define KQC_X(upper, lower) C_##upper,
    KQC_ARM_CONDITIONS(KQC_X)
#undef KQC_X
};
constexpr unsigned tasmcond_count = 17;
static_assert(C_NV + 1 == tasmcond_count);

/// What a value held in the condition flags means (the values of `TResFlags`).
enum TResFlagsValue : TResFlags {
    F_EQ,
    F_NE,
    F_CS,
    F_CC,
    F_MI,
    F_PL,
    F_VS,
    F_VC,
    F_HI,
    F_LS,
    F_GE,
    F_LT,
    F_GT,
    F_LE,
};
constexpr unsigned tresflags_count = 14;
static_assert(F_LE + 1 == tresflags_count);

// Each postfix once after `PF_None` (no suffix): its enumerator (after "PF_") and its suffix.
// clang-format off
#define KQC_ARM_POSTFIXES(X)                                                                       \
    X(S, s) X(D, d) X(E, e) X(P, p) X(EP, ep) X(B, b) X(SB, sb) X(BT, bt) X(H, h) X(SH, sh)       \
    X(T, t) X(IA, ia) X(IB, ib) X(DA, da) X(DB, db) X(FD, fd) X(FA, fa) X(ED, ed) X(EA, ea)
// clang-format on

/// Suffix after the condition: set-flags or single precision (`PF_S`), precisions, transfer
/// widths and block-transfer modes.
enum TOpPostfix : uint8_t {
    PF_None,
#define KQC_X(upper, lower) PF_##upper,
    KQC_ARM_POSTFIXES(KQC_X)
#undef KQC_X
};
constexpr unsigned topostfix_count = 20;
static_assert(PF_EA + 1 == topostfix_count);

/// FPA rounding modes.
enum TRoundingMode : uint8_t { RM_None, RM_P, RM_M, RM_Z };
constexpr unsigned troundingmode_count = 4;
static_assert(RM_Z + 1 == troundingmode_count);

/// Write-back of a block transfer's base register.
enum tupdatereg : uint8_t { UR_None, UR_Update };
constexpr unsigned tupdatereg_count = 2;
static_assert(UR_Update + 1 == tupdatereg_count);

// clang-format off
/// Suffix text of each postfix.
inline constexpr auto postfix_names = std::to_array<std::string_view>({
    "",
#define KQC_X(upper, lower) #lower,
    KQC_ARM_POSTFIXES(KQC_X)
#undef KQC_X
});
static_assert(postfix_names.size() == topostfix_count);

/// Suffix text of each condition.
inline constexpr auto condition_names = std::to_array<std::string_view>({
    "",
#define KQC_X(upper, lower) #lower,
    KQC_ARM_CONDITIONS(KQC_X)
#undef KQC_X
});
static_assert(condition_names.size() == tasmcond_count);

/// The condition texts in upper case; the assembler reader matches suffixes against them.
inline constexpr auto condition_names_upper = std::to_array<std::string_view>({
    "",
#define KQC_X(upper, lower) #upper,
    KQC_ARM_CONDITIONS(KQC_X)
#undef KQC_X
});
static_assert(condition_names_upper.size() == tasmcond_count);
// clang-format on

inline constexpr auto rounding_mode_names = std::to_array<std::string_view>({"", "p", "m", "z"});
static_assert(rounding_mode_names.size() == troundingmode_count);

/// Shift names by `tshiftmode`.
inline constexpr auto shift_mode_names =
    std::to_array<std::string_view>({"", "lsl", "lsr", "asr", "ror", "rrx"});
static_assert(shift_mode_names.size() == tshiftmode_count);

inline constexpr auto flags_to_condition_table = std::to_array<TAsmCond>(
    {C_EQ, C_NE, C_CS, C_CC, C_MI, C_PL, C_VS, C_VC, C_HI, C_LS, C_GE, C_LT, C_GT, C_LE});
static_assert(flags_to_condition_table.size() == tresflags_count);

inline constexpr auto inverse_flags_table = std::to_array<TResFlagsValue>(
    {F_NE, F_EQ, F_CC, F_CS, F_PL, F_MI, F_VC, F_VS, F_LS, F_HI, F_LT, F_GE, F_LE, F_GT});
static_assert(inverse_flags_table.size() == tresflags_count);

/// The condition that holds exactly when the given one fails; `C_AL`, `C_NV` and `C_None`
/// have none and give `C_None`.
inline constexpr auto inverse_condition_table =
    std::to_array<TAsmCond>({C_None, C_NE, C_EQ, C_CC, C_CS, C_PL, C_MI, C_VC, C_VS, C_LS, C_HI,
                             C_LT, C_GE, C_LE, C_GT, C_None, C_None});
static_assert(inverse_condition_table.size() == tasmcond_count);

/// FPA precision postfix of each operand size: single, double, extended (also for `OS_NO`);
/// `PF_None` for every other size.
inline constexpr std::array<TOpPostfix, TCgSize_count> cgsize_fpa_postfix = [] {
    std::array<TOpPostfix, TCgSize_count> t{};
    t[OS_NO] = PF_E;
    t[OS_F32] = PF_S;
    t[OS_F64] = PF_D;
    t[OS_F80] = PF_E;
    return t;
}();

// ---------------------------------------------------------------------------------------------
// Shifter operands

/// The shifter operand of a data-processing instruction.
struct tshifterop {
    tshiftmode shift_mode = SM_None;
    TRegister shift_register = 0; ///< the amount comes from this register when set
    uint8_t shift_amount = 0;     ///< immediate amount, used without a shift register

    bool operator==(const tshifterop&) const = default;
};

/// `SM_None`, no register, amount 0.
void arm_reset_shifterop(tshifterop& so);

// ---------------------------------------------------------------------------------------------
// The register table

/// Entries of the ARM register table: "INVALID", r0-r15, f0-f7, and 48 VFP names that share
/// one placeholder value.
constexpr unsigned arm_register_count = 73;

/// Position in the register table; 0 is "not in the table".
using tregisterindex = uint8_t;

extern const std::array<TRegister, arm_register_count> arm_register_numbers;
extern const std::array<std::string_view, arm_register_count> arm_std_register_names;
/// The assembler-syntax names: the same texts as the standard names.
extern const std::array<std::string_view, arm_register_count> arm_gas_register_names;
/// DWARF number per entry; 255 for the "INVALID" entry (no number).
extern const std::array<uint8_t, arm_register_count> arm_dwarf_numbers;
/// Stab register number per entry: -1 for "INVALID", 0-15 for r0-r15, 32 for the FPA
/// registers, 0 for the others.
extern const std::array<int8_t, arm_register_count> arm_stab_register_table;
/// Entries in ascending order of register value (signed comparison).
extern const std::array<tregisterindex, arm_register_count> arm_register_number_index;
/// Entries in ascending byte-wise order of their standard and assembler names.
extern const std::array<tregisterindex, arm_register_count> arm_std_name_index;
extern const std::array<tregisterindex, arm_register_count> arm_gas_name_index;

/// The table index of `name` (case-sensitive) by a lower-bound search over `index`; 0 when
/// the name is not in the table.
tregisterindex find_register_by_name(std::string_view name,
                                     const std::array<std::string_view, arm_register_count>& names,
                                     const std::array<tregisterindex, arm_register_count>& index);
/// The table index of the register value; 0 when it is not in the table. The shared VFP value
/// gives its first entry, "s0".
tregisterindex find_register_by_number(TRegister r);

/// The table index of `r`; 0 when it is not in the table. Computed from class and number, so it
/// gives the same entry as `find_register_by_number` without a search.
constexpr tregisterindex arm_register_index(TRegister r) {
    if (get_subregister(r) != R_SUBNONE) return 0;
    const TSuperRegister n = get_superregister(r);
    switch (get_register_type(r)) {
    case R_INTREGISTER: return n < 16 ? static_cast<tregisterindex>(1 + n) : 0;
    case R_FPUREGISTER: return n < 8 ? static_cast<tregisterindex>(17 + n) : 0;
    // All VFP names share one value: its first entry, "s0".
    case R_MMXREGISTER: return n == 0 ? 25 : 0;
    case R_INVALIDREGISTER:
    case R_MMREGISTER:
    case R_SPECIALREGISTER:
    case R_ADDRESSREGISTER: break;
    }
    return 0;
}
/// The standard name of `r`; the generic register name ("ireg37") when it is not in the table.
std::string arm_register_std_name(TRegister r);
/// The register of that (lower-case) standard name; 0 when there is none.
TRegister arm_register_by_std_name(std::string_view name);
/// The table index of an assembler register name; 0 when there is none.
tregisterindex asm_register_by_name(std::string_view name);
/// The register of an assembler register name; 0 when there is none.
TRegister asm_register_number(std::string_view name);
/// The assembler name of `r`; the generic register name when it is not in the table.
std::string asm_register_name(TRegister r);
/// The assembler name of `r` without a copy; empty when it is not in the table (the caller
/// then prints `generic_register_name`).
inline std::string_view asm_register_text(TRegister r) {
    const tregisterindex i = arm_register_index(r);
    return i == 0 ? std::string_view() : arm_gas_register_names[i];
}
/// The DWARF number of `r`; internal error 200603251 when it has none.
uint8_t arm_dwarf_register_number(TRegister r);

// ---------------------------------------------------------------------------------------------
// Small functions

/// ARM registers have no width views: always `R_SUBNONE`.
constexpr TSubRegister arm_size_to_subregister(TCgSize) {
    return R_SUBNONE;
}
/// `OS_32` for integer and `OS_F80` for FPA registers; internal error 200303181 otherwise.
TCgSize arm_register_operand_size(TRegister r);
/// `A_B`, `A_BL`, `A_BLX` and `A_BX`.
constexpr bool arm_is_jump_opcode(TAsmOp op) {
    return op == A_B || op == A_BL || op == A_BLX || op == A_BX;
}
/// Replaces the flag result by its inverse.
void arm_invert_flags(TResFlags& flags);
/// The condition of a flag result; internal error 200112301 above `F_LE`.
TAsmCond arm_flags_to_condition(TResFlags flags);
/// Integer register 15 with no sub-register.
constexpr bool arm_is_pc(TRegister r) {
    return r == make_register(R_INTREGISTER, R_SUBNONE, 15);
}
/// `value` rotated left by `count` (0..31) bits.
constexpr uint32_t arm_rotate_left(uint32_t value, unsigned count) {
    count &= 31;
    return count == 0 ? value : (value << count) | (value >> (32 - count));
}
/// Whether `value` is an 8-bit constant rotated by an even amount (a data-processing
/// immediate); `rotation` receives the smallest left rotation of the 8-bit window that fits.
bool is_shifter_constant(uint32_t value, uint32_t& rotation);

} // namespace kqc
