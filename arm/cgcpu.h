// The ARM code generator: `tcgarm` emits ARM instructions for every operation of the generic code
// generator (constants, loads and stores within the addressing limits, arithmetic, compares,
// calls, routine entry and exit, block copies), and `tcg64farm` the carry forms of 64-bit pairs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "arm/cpubase.h"
#include "codegen/cg64f32.h"
#include "codegen/cgobj.h"

namespace kqc {

class tai;
class tai_const;
class taicpu;

/// The instruction of each generic operation; `A_NONE` for those without a direct one.
inline constexpr std::array<TAsmOp, topcg_count> opcg_to_asmop = [] {
    std::array<TAsmOp, topcg_count> t{};
    for (auto& op : t)
        op = A_NONE;
    t[OP_MOVE] = A_MOV;
    t[OP_ADD] = A_ADD;
    t[OP_AND] = A_AND;
    t[OP_IMUL] = A_MUL;
    t[OP_MUL] = A_MUL;
    t[OP_OR] = A_ORR;
    t[OP_SUB] = A_SUB;
    t[OP_XOR] = A_EOR;
    return t;
}();

/// The branch condition of each comparison (unsigned ones on carry, signed ones on sign).
inline constexpr auto opcmp_to_condition = std::to_array<TAsmCond>({
    C_None, // OC_NONE
    C_EQ,   // OC_EQ
    C_GT,   // OC_GT
    C_LT,   // OC_LT
    C_GE,   // OC_GTE
    C_LE,   // OC_LTE
    C_NE,   // OC_NE
    C_LS,   // OC_BE
    C_CC,   // OC_B
    C_CS,   // OC_AE
    C_HI,   // OC_A
});
static_assert(opcmp_to_condition.size() == TOpCmp_count);

/// The ARM code generator. Every operation appends `taicpu` items to the list it is given; a
/// value no instruction can encode goes into the routine's literal list and is loaded
/// pc-relative.
class tcgarm : public tcg {
  public:
    // ---- Register allocators -----------------------------------------------------------------

    /// The generic part, then the integer allocator (r0-r10, r12, r14; imaginary from 16), the
    /// FPA allocator (f0-f7; from 8) and the vector placeholder (from 32).
    void init_register_allocators() override;
    /// Frees the three allocators, then the generic part.
    void done_register_allocators() override;

    // ---- Parameters and calls ----------------------------------------------------------------

    /// Internal error 2002081101 for a location that is neither memory nor register.
    void pass_const_as_param(TAsmList& list, TCgSize size, int32_t value,
                             const TCGPara& para) override;
    /// Piece by piece; internal errors 2005010710, 2002072801, 2002081103.
    void pass_ref_as_param(TAsmList& list, TCgSize size, const treference& ref,
                           const TCGPara& para) override;
    /// Internal error 2002080701 for a location that is neither memory nor register.
    void pass_address_as_param(TAsmList& list, const treference& ref, const TCGPara& para) override;
    /// `bl name`; marks the routine as making calls.
    void call_by_name(TAsmList& list, const std::string& name) override;
    /// `mov r14,r15` and `mov r15,reg`; marks the routine as making calls.
    void call_via_register(TAsmList& list, TRegister reg) override;
    /// Through r12, bracketed by its allocation markers; marks the routine as making calls.
    void call_via_reference(TAsmList& list, const treference& ref) override;

    // ---- Integer loads, stores and moves -----------------------------------------------------

    /// MOV, MVN of the complement, or a literal load; internal error 2002090902 for a size
    /// other than 8, 16 or 32 bits.
    void load_const_to_reg(TAsmList& list, TCgSize size, int32_t value, TRegister reg) override;
    /// Byte by byte when the reference records an alignment; internal error 200308295 for an
    /// unsupported destination size.
    void store_reg_to_ref(TAsmList& list, TCgSize fromsize, TCgSize tosize, TRegister reg,
                          const treference& ref) override;
    /// Zero or sign extension where the widths differ; internal error 2002090901 when no
    /// conversion fits.
    void move_reg_to_reg(TAsmList& list, TCgSize fromsize, TCgSize tosize, TRegister src,
                         TRegister dst) override;
    /// Byte by byte when the reference records an alignment; only the source size counts;
    /// internal error 200308297 for an unsupported size.
    void load_ref_to_reg(TAsmList& list, TCgSize fromsize, TCgSize tosize, const treference& ref,
                         TRegister reg) override;
    /// Internal errors 200309071, 200308294, 200312021, 200312022, 200312023 for references
    /// whose address ARM cannot form.
    void load_address_to_reg(TAsmList& list, const treference& ref, TRegister reg) override;

    // ---- FPA transfers -----------------------------------------------------------------------

    void move_fpu_reg_to_reg(TAsmList& list, TCgSize size, TRegister src, TRegister dst) override;
    /// Internal error 200309021 for a size without a precision.
    void load_fpu_ref_to_reg(TAsmList& list, TCgSize size, const treference& ref,
                             TRegister reg) override;
    /// Internal error 200309022 for a size without a precision.
    void store_fpu_reg_to_ref(TAsmList& list, TCgSize size, TRegister reg,
                              const treference& ref) override;
    /// Piece by piece, floats in integer registers under emulation; internal error 200408241.
    void pass_fpu_ref_as_param(TAsmList& list, TCgSize size, const treference& ref,
                               const TCGPara& para) override;

    // ---- Arithmetic and logic ----------------------------------------------------------------

    void op_const_reg(TAsmList& list, topcg op, TCgSize size, int32_t value,
                      TRegister reg) override;
    void op_reg_reg(TAsmList& list, topcg op, TCgSize size, TRegister src, TRegister dst) override;
    void op_const_reg_reg(TAsmList& list, topcg op, TCgSize size, int32_t value, TRegister src,
                          TRegister dst) override;
    void op_reg_reg_reg(TAsmList& list, topcg op, TCgSize size, TRegister src1, TRegister src2,
                        TRegister dst) override;
    /// `ovloc` becomes `LOC_FLAGS` with the flag value that holds on overflow where the
    /// operation leaves one, else `LOC_VOID`.
    void op_const_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, int32_t value,
                                  TRegister src, TRegister dst, bool setflags,
                                  tlocation& ovloc) override;
    void op_reg_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, TRegister src1,
                                TRegister src2, TRegister dst, bool setflags,
                                tlocation& ovloc) override;

    // ---- Compares, jumps, flags --------------------------------------------------------------

    /// CMP, CMN of the negation, or a compare with a loaded constant, then the branch.
    void compare_const_reg_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, int32_t value,
                                    TRegister reg, TAsmLabel* label) override;
    /// `cmp reg2,reg1`, then the branch.
    void compare_reg_reg_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, TRegister reg1,
                                  TRegister reg2, TAsmLabel* label) override;
    void jump_to_symbol(TAsmList& list, const std::string& name) override;
    void jump_to_label(TAsmList& list, TAsmLabel* label) override;
    void jump_on_flags(TAsmList& list, TResFlags flags, TAsmLabel* label) override;
    /// Two conditional moves: 1 when the flags hold, 0 when not.
    void flags_to_reg(TAsmList& list, TCgSize size, TResFlags flags, TRegister reg) override;

    // ---- Block copies (bodies with the frame code) ------------------------------------------

    void copy_block(TAsmList& list, const treference& src, const treference& dst,
                    int32_t len) override;
    void copy_block_unaligned(TAsmList& list, const treference& src, const treference& dst,
                              int32_t len) override;

    // ---- Overflow checks ---------------------------------------------------------------------

    void overflow_check(TAsmList& list, const tlocation& loc, tdef* def) override;
    /// With overflow checking on: skips a call of "ZVK_OVERFLOW" unless the last operation
    /// overflowed; internal error 200409281 for an overflow location of another kind.
    void overflow_check_with_location(TAsmList& list, const tlocation& loc, tdef* def,
                                      const tlocation& ovloc) override;

    // ---- Routine entry and exit (bodies with the frame code) --------------------------------

    void emit_procedure_entry(TAsmList& list, int32_t localsize, bool nostackframe) override;
    void emit_procedure_exit(TAsmList& list, int32_t parasize, bool nostackframe) override;
    /// Nothing: the entry code saves the registers.
    void save_standard_registers(TAsmList& list) override;
    /// Nothing: the exit code restores the registers.
    void restore_standard_registers(TAsmList& list) override;
    void emit_interface_wrapper(TAsmList& list, tprocdef* procdef, const std::string& labelname,
                                int32_t ioffset) override;

    // ---- Target hooks of the generic driver and parsers ----------------------------------------

    /// `arm_insert_literal_pools`.
    void insert_literal_pools(TAsmList& code, TAsmList& literals) override;
    /// `arm_emit_eh_prolog`.
    void emit_exception_prologue() override;
    /// `arm_register_by_std_name`.
    TRegister register_by_name(std::string_view name) override;

    // ---- ARM helpers -------------------------------------------------------------------------

    /// Emits `op` (reg, reference) with `postfix`, the reference first brought within what ARM
    /// encodes (±4095, ±255 for signed bytes and halfwords, ±1020 and no index for FPA
    /// transfers; symbols pc-relative through the literal list); returns the reference used.
    treference arm_fix_reference(TAsmList& list, TAsmOp op, TOpPostfix postfix, TRegister reg,
                                 const treference& ref);
    /// A store of the size's width; internal error 2003082910 for a size above 32 bits.
    treference arm_store_with_postfix(TAsmList& list, TCgSize tosize, TRegister reg,
                                      const treference& ref);
    /// A load of the size's width, sign-extending for signed sizes; internal error 200308291
    /// for a size above 32 bits.
    treference arm_load_with_postfix(TAsmList& list, TCgSize fromsize, const treference& ref,
                                     TRegister reg);
    /// Replaces symbol and offset of `ref` by a register loaded from the literal list.
    void arm_load_symbol_address(TAsmList& list, treference& ref);
    /// `b` to the label with the condition of the comparison.
    void arm_jump_conditional_label(TAsmList& list, TOpCmp cmp, TAsmLabel* label);
    /// The block copy: batch of registers, bytes, or a counted byte loop (frame code).
    void arm_copy_block_core(TAsmList& list, const treference& src, const treference& dst,
                             int32_t len, bool aligned);

    /// Integer operations emit their flag-setting form as if asked; only the integer-to-Boolean
    /// conversion switches it on, around one operation.
    bool set_flags_next = false;

    /// Whether an integer operation sets flags: asked for, or `set_flags_next` (the 64-bit
    /// carry forms ask the same).
    bool flag_setting(bool setflags) const { return setflags || set_flags_next; }
};

/// The carry-propagating 64-bit arithmetic on register pairs; everything else is the generic
/// 32-bit pair code.
class tcg64farm : public tcg64f32 {
  public:
    void op64_reg_reg(TAsmList& list, topcg op, TCgSize size, tregister64 regsrc,
                      tregister64 regdst) override;
    void op64_const_reg(TAsmList& list, topcg op, TCgSize size, int64_t value,
                        tregister64 reg) override;
    void op64_const_reg_reg(TAsmList& list, topcg op, TCgSize size, int64_t value,
                            tregister64 regsrc, tregister64 regdst) override;
    void op64_reg_reg_reg(TAsmList& list, topcg op, TCgSize size, tregister64 regsrc1,
                          tregister64 regsrc2, tregister64 regdst) override;
    /// Internal errors 200306017 (negation, NOT) and 2003083101 (no 64-bit rule).
    void op64_const_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, int64_t value,
                                    tregister64 regsrc, tregister64 regdst, bool setflags,
                                    tlocation& ovloc) override;
    /// Internal errors 200306017 and 2003083101; regdst := regsrc2 op regsrc1.
    void op64_reg_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, tregister64 regsrc1,
                                  tregister64 regsrc2, tregister64 regdst, bool setflags,
                                  tlocation& ovloc) override;
};

/// The ARM code generator, for the operations only ARM has; null until `cgcpu_init`.
tcgarm* arm_code_generator();

/// A new literal-list entry of the current routine holding `item` (a 32-bit constant item, or
/// the data of a real constant): label definition and data appended to `current_procinfo`'s
/// literal list. The result addresses the entry: symbol the label, literal item the label
/// definition, base `base` (r15 or none).
treference arm_new_literal(tai* item, TRegister base);

/// The FPA precision postfix of a float type; internal error 200401271 for a type that is not
/// a float, 200401272 for a float kind without one.
TOpPostfix float_precision_postfix(tdef* def);

/// Unit start-up: a `tcgarm` into `code_generator`, a `tcg64farm` into `code_generator_64`.
void cgcpu_init();
/// Frees both.
void cgcpu_done();

} // namespace kqc
