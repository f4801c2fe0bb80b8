// The code generator object through which node code generators, the entry and exit code and the
// run-time helper sequences emit instructions. `tcg` builds everything it can out of a few
// instruction-producing operations that the target's subclass provides.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "codegen/cgbase.h"
#include "infra/cclasses.h"

namespace kqc {

class TAsmList;
class TAsmLabel;
class tai;
class tai_cpu_abstract;
class TCGPara;
class trgobj;
class tdef;
class tprocdef;
class tobjectdef;

/// What a store into a bit field writes.
enum tsubsetloadopt : uint8_t {
    SL_REG,          ///< a register's value, masked to the field width
    SL_REGNOSRCMASK, ///< a register's value known to fit the field, not masked
    SL_SETZERO,      ///< every field bit 0; no source register is read
    SL_SETMAX,       ///< every field bit 1; no source register is read
};
constexpr unsigned tsubsetloadopt_count = 4;
static_assert(SL_SETMAX + 1 == tsubsetloadopt_count);

/// The abstract code generator. Every operation appends items to the list given first. The
/// operations that must produce real instructions end in run-time error 211 here.
class tcg : public TObject {
  public:
    tcg();
    ~tcg() override;
    tcg(const tcg&) = delete;
    tcg& operator=(const tcg&) = delete;

    // ---- Register allocators -----------------------------------------------------------------

    /// Empties `allocators` and points `register_use_hook` at `add_reg_instruction` of this
    /// object; a target also creates its allocators.
    virtual void init_register_allocators();
    /// Empties `allocators` (freeing what is left) and clears `register_use_hook`.
    virtual void done_register_allocators();
    /// A new imaginary integer register for values of `size`; internal error 200312122 without
    /// an integer allocator.
    virtual TRegister get_int_register(TAsmList& list, TCgSize size);
    /// From the address allocator, else the integer one; internal error 200312121 without both.
    virtual TRegister get_address_register(TAsmList& list);
    /// Internal error 200312123 without an FPU allocator.
    virtual TRegister get_fpu_register(TAsmList& list, TCgSize size);
    /// Internal error 2003121214 without an MM allocator.
    virtual TRegister get_mm_register(TAsmList& list, TCgSize size);
    /// Records that `instr` uses `reg` when its class has an allocator.
    virtual void add_reg_instruction(tai* instr, TRegister reg);
    /// Records a register-to-register move; internal error 200310095 without an allocator for
    /// the class of its operands.
    virtual void add_move_instruction(tai_cpu_abstract* instr);
    /// Does the class have an allocator that has handed out imaginary registers?
    virtual bool class_has_registers(TRegisterType rt);
    /// Internal error 200312125 without allocator.
    virtual void alloc_cpu_register(TAsmList& list, TRegister reg);
    /// Internal error 200312126 without allocator.
    virtual void dealloc_cpu_register(TAsmList& list, TRegister reg);
    /// Internal error 200310092 without allocator.
    virtual void alloc_cpu_registers(TAsmList& list, TRegisterType rt, const tregnumberset& regs);
    /// Internal error 200310093 without allocator.
    virtual void dealloc_cpu_registers(TAsmList& list, TRegisterType rt, const tregnumberset& regs);
    /// Reserves the integer, then the FPU registers a helper call destroys.
    virtual void alloc_volatile_registers(TAsmList& list);
    /// Releases them in the same order.
    virtual void dealloc_volatile_registers(TAsmList& list);
    /// Runs each allocator over the list: FPU, MMX, MM, special, then integer, then address.
    /// Without -ar the markers leave the list then, and later ones are not made.
    virtual void do_register_allocation(TAsmList& list, tai* header);

    // ---- Labels, parameters and calls --------------------------------------------------------

    virtual void place_label(TAsmList& list, TAsmLabel* label);
    virtual void pass_reg_as_param(TAsmList& list, TCgSize size, TRegister reg,
                                   const TCGPara& para);
    virtual void pass_const_as_param(TAsmList& list, TCgSize size, int32_t value,
                                     const TCGPara& para);
    virtual void pass_ref_as_param(TAsmList& list, TCgSize size, const treference& ref,
                                   const TCGPara& para);
    virtual void pass_address_as_param(TAsmList& list, const treference& ref, const TCGPara& para);
    virtual void call_by_name(TAsmList& list, const std::string& name);
    virtual void call_via_register(TAsmList& list, TRegister reg);
    virtual void call_via_reference(TAsmList& list, const treference& ref);
    /// `call_by_name`.
    virtual void call_by_name_direct(TAsmList& list, const std::string& name);

    // ---- Integer loads, stores and moves -----------------------------------------------------

    virtual void load_const_to_reg(TAsmList& list, TCgSize size, int32_t value, TRegister reg);
    virtual void store_const_to_ref(TAsmList& list, TCgSize size, int32_t value,
                                    const treference& ref);
    virtual void store_reg_to_ref(TAsmList& list, TCgSize fromsize, TCgSize tosize, TRegister reg,
                                  const treference& ref);
    virtual void move_reg_to_reg(TAsmList& list, TCgSize fromsize, TCgSize tosize, TRegister src,
                                 TRegister dst);
    virtual void load_ref_to_reg(TAsmList& list, TCgSize fromsize, TCgSize tosize,
                                 const treference& ref, TRegister reg);
    /// Nothing when the references are equal; else through a new register.
    virtual void copy_ref_to_ref(TAsmList& list, TCgSize fromsize, TCgSize tosize,
                                 const treference& src, const treference& dst);
    virtual void load_address_to_reg(TAsmList& list, const treference& ref, TRegister reg);

    // ---- Bit fields --------------------------------------------------------------------------

    virtual void move_subsetreg_to_reg(TAsmList& list, TCgSize subsetsize, TCgSize tosize,
                                       const tsubsetregister& sreg, TRegister dst);
    virtual void move_reg_to_subsetreg(TAsmList& list, TCgSize fromsize, TCgSize subsetsize,
                                       TRegister src, const tsubsetregister& sreg);
    virtual void move_subsetreg_to_subsetreg(TAsmList& list, TCgSize fromsubsetsize,
                                             TCgSize tosubsetsize, const tsubsetregister& src,
                                             const tsubsetregister& dst);
    virtual void store_subsetreg_to_ref(TAsmList& list, TCgSize subsetsize, TCgSize tosize,
                                        const tsubsetregister& sreg, const treference& ref);
    virtual void load_ref_to_subsetreg(TAsmList& list, TCgSize fromsize, TCgSize subsetsize,
                                       const treference& ref, const tsubsetregister& sreg);
    virtual void load_const_to_subsetreg(TAsmList& list, TCgSize subsetsize, int32_t value,
                                         const tsubsetregister& sreg);
    virtual void move_subsetreg_to_loc(TAsmList& list, TCgSize subsetsize,
                                       const tsubsetregister& sreg, const tlocation& loc);
    virtual void load_subsetref_to_reg(TAsmList& list, TCgSize subsetsize, TCgSize tosize,
                                       const tsubsetreference& sref, TRegister dst);
    virtual void copy_subsetref_to_subsetref(TAsmList& list, TCgSize fromsubsetsize,
                                             TCgSize tosubsetsize, const tsubsetreference& src,
                                             const tsubsetreference& dst);
    virtual void copy_subsetref_to_ref(TAsmList& list, TCgSize subsetsize, TCgSize tosize,
                                       const tsubsetreference& sref, const treference& ref);
    virtual void copy_ref_to_subsetref(TAsmList& list, TCgSize fromsize, TCgSize subsetsize,
                                       const treference& ref, const tsubsetreference& sref);
    virtual void store_const_to_subsetref(TAsmList& list, TCgSize subsetsize, int32_t value,
                                          const tsubsetreference& sref);
    virtual void copy_subsetref_to_loc(TAsmList& list, TCgSize subsetsize,
                                       const tsubsetreference& sref, const tlocation& loc);
    virtual void load_subsetref_to_subsetreg(TAsmList& list, TCgSize fromsubsetsize,
                                             TCgSize tosubsetsize, const tsubsetreference& sref,
                                             const tsubsetregister& sreg);
    virtual void store_subsetreg_to_subsetref(TAsmList& list, TCgSize fromsubsetsize,
                                              TCgSize tosubsetsize, const tsubsetregister& sreg,
                                              const tsubsetreference& sref);

    // ---- Floating point and vectors ----------------------------------------------------------

    virtual void move_fpu_reg_to_reg(TAsmList& list, TCgSize size, TRegister src, TRegister dst);
    virtual void load_fpu_ref_to_reg(TAsmList& list, TCgSize size, const treference& ref,
                                     TRegister reg);
    virtual void store_fpu_reg_to_ref(TAsmList& list, TCgSize size, TRegister reg,
                                      const treference& ref);
    virtual void pass_fpu_reg_as_param(TAsmList& list, TCgSize size, TRegister reg,
                                       const TCGPara& para);
    virtual void pass_fpu_ref_as_param(TAsmList& list, TCgSize size, const treference& ref,
                                       const TCGPara& para);
    virtual void move_mm_reg_to_reg(TAsmList& list, TCgSize fromsize, TCgSize tosize, TRegister src,
                                    TRegister dst, const tmmshuffle* shuffle);
    virtual void load_mm_ref_to_reg(TAsmList& list, TCgSize fromsize, TCgSize tosize,
                                    const treference& ref, TRegister reg,
                                    const tmmshuffle* shuffle);
    virtual void store_mm_reg_to_ref(TAsmList& list, TCgSize fromsize, TCgSize tosize,
                                     TRegister reg, const treference& ref,
                                     const tmmshuffle* shuffle);
    virtual void pass_mm_reg_as_param(TAsmList& list, TCgSize size, TRegister reg,
                                      const TCGPara& para, const tmmshuffle* shuffle);
    virtual void pass_mm_ref_as_param(TAsmList& list, TCgSize size, const treference& ref,
                                      const TCGPara& para, const tmmshuffle* shuffle);
    virtual void pass_mm_loc_as_param(TAsmList& list, const tlocation& loc, const TCGPara& para,
                                      const tmmshuffle* shuffle);
    virtual void op_mm_reg_reg(TAsmList& list, topcg op, TCgSize size, TRegister src, TRegister dst,
                               const tmmshuffle* shuffle);
    virtual void op_mm_ref_reg(TAsmList& list, topcg op, TCgSize size, const treference& ref,
                               TRegister reg, const tmmshuffle* shuffle);
    virtual void op_mm_loc_reg(TAsmList& list, topcg op, TCgSize size, const tlocation& loc,
                               TRegister reg, const tmmshuffle* shuffle);
    virtual void op_mm_reg_ref(TAsmList& list, topcg op, TCgSize size, TRegister reg,
                               const treference& ref, const tmmshuffle* shuffle);

    // ---- Integer operations ------------------------------------------------------------------

    virtual void op_const_reg(TAsmList& list, topcg op, TCgSize size, int32_t value, TRegister reg);
    virtual void op_const_ref(TAsmList& list, topcg op, TCgSize size, int32_t value,
                              const treference& ref);
    virtual void op_const_subsetreg(TAsmList& list, topcg op, TCgSize size, TCgSize subsetsize,
                                    int32_t value, const tsubsetregister& sreg);
    virtual void op_const_subsetref(TAsmList& list, topcg op, TCgSize size, TCgSize subsetsize,
                                    int32_t value, const tsubsetreference& sref);
    virtual void op_reg_reg(TAsmList& list, topcg op, TCgSize size, TRegister src, TRegister dst);
    virtual void op_reg_ref(TAsmList& list, topcg op, TCgSize size, TRegister reg,
                            const treference& ref);
    virtual void op_ref_reg(TAsmList& list, topcg op, TCgSize size, const treference& ref,
                            TRegister reg);
    virtual void op_reg_subsetreg(TAsmList& list, topcg op, TCgSize size, TCgSize subsetsize,
                                  TRegister reg, const tsubsetregister& sreg);
    virtual void op_reg_subsetref(TAsmList& list, topcg op, TCgSize size, TCgSize subsetsize,
                                  TRegister reg, const tsubsetreference& sref);
    /// dst := src op value.
    virtual void op_const_reg_reg(TAsmList& list, topcg op, TCgSize size, int32_t value,
                                  TRegister src, TRegister dst);
    /// dst := src2 op src1.
    virtual void op_reg_reg_reg(TAsmList& list, topcg op, TCgSize size, TRegister src1,
                                TRegister src2, TRegister dst);
    /// As `op_const_reg_reg`; `ovloc` tells where the overflow condition is (`LOC_VOID`: the
    /// caller must derive it).
    virtual void op_const_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, int32_t value,
                                          TRegister src, TRegister dst, bool setflags,
                                          tlocation& ovloc);
    virtual void op_reg_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, TRegister src1,
                                        TRegister src2, TRegister dst, bool setflags,
                                        tlocation& ovloc);

    // ---- Compares and jumps: jump when (second operand) cmp (first operand) holds -----------

    virtual void compare_const_reg_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, int32_t value,
                                            TRegister reg, TAsmLabel* label);
    virtual void compare_const_ref_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, int32_t value,
                                            const treference& ref, TAsmLabel* label);
    virtual void compare_reg_reg_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, TRegister reg1,
                                          TRegister reg2, TAsmLabel* label);
    virtual void compare_ref_reg_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp,
                                          const treference& ref, TRegister reg, TAsmLabel* label);
    virtual void compare_reg_ref_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, TRegister reg,
                                          const treference& ref, TAsmLabel* label);
    virtual void compare_subsetreg_reg_and_jump(TAsmList& list, TCgSize subsetsize, TCgSize cmpsize,
                                                TOpCmp cmp, const tsubsetregister& sreg,
                                                TRegister reg, TAsmLabel* label);
    virtual void compare_subsetref_reg_and_jump(TAsmList& list, TCgSize subsetsize, TCgSize cmpsize,
                                                TOpCmp cmp, const tsubsetreference& sref,
                                                TRegister reg, TAsmLabel* label);
    virtual void jump_to_symbol(TAsmList& list, const std::string& name);
    virtual void jump_to_label(TAsmList& list, TAsmLabel* label);
    virtual void jump_on_flags(TAsmList& list, TResFlags flags, TAsmLabel* label);
    /// reg := 1 when the flag condition holds, else 0.
    virtual void flags_to_reg(TAsmList& list, TCgSize size, TResFlags flags, TRegister reg);
    virtual void flags_to_ref(TAsmList& list, TCgSize size, TResFlags flags, const treference& ref);
    /// Rewrites an operation with a constant operand into a cheaper one: `OP_NONE` needs no
    /// code, `OP_MOVE` makes the result the constant.
    virtual void optimize_op_const(topcg& op, int32_t& value);

    // ---- Exceptions, blocks, checks ----------------------------------------------------------

    virtual void save_exception_reason(TAsmList& list, const treference& ref);
    virtual void save_exception_reason_const(TAsmList& list, const treference& ref, int32_t value);
    virtual void load_exception_reason(TAsmList& list, const treference& ref);
    virtual void copy_block(TAsmList& list, const treference& src, const treference& dst,
                            int32_t len);
    /// `copy_block`.
    virtual void copy_block_unaligned(TAsmList& list, const treference& src, const treference& dst,
                                      int32_t len);
    /// Range check of the value at `loc` converted from `fromdef` to `todef`, with
    /// `cs_check_range` on.
    virtual void range_check(TAsmList& list, const tlocation& loc, tdef* fromdef, tdef* todef);
    virtual void overflow_check(TAsmList& list, const tlocation& loc, tdef* def);
    /// `overflow_check`.
    virtual void overflow_check_with_location(TAsmList& list, const tlocation& loc, tdef* def,
                                              const tlocation& ovloc);
    /// Copies a value open array to the heap; `destreg` receives the copy's address.
    virtual void copy_value_open_array(TAsmList& list, const treference& ref,
                                       const tlocation& lenloc, int32_t elesize, TRegister destreg);
    virtual void free_value_open_array(TAsmList& list, const tlocation& loc);

    // ---- Routine entry and exit --------------------------------------------------------------

    /// Nothing.
    virtual void emit_profile_entry(TAsmList& list);
    virtual void emit_procedure_entry(TAsmList& list, int32_t localsize, bool nostackframe);
    virtual void emit_procedure_exit(TAsmList& list, int32_t parasize, bool nostackframe);
    virtual void save_standard_registers(TAsmList& list);
    virtual void restore_standard_registers(TAsmList& list);
    virtual void emit_interface_wrapper(TAsmList& list, tprocdef* procdef,
                                        const std::string& labelname, int32_t ioffset);
    /// Subtracts `ioffset` from the "self" parameter of `procdef` where the caller put it.
    virtual void adjust_self_by_offset(TAsmList& list, tprocdef* procdef, int32_t ioffset);
    /// A register holding the symbol's address through an indirect pointer on targets that need
    /// one; 0 (address the symbol directly) elsewhere.
    virtual TRegister get_indirect_symbol_register(TAsmList& list, const std::string& name);

    // ---- Target hooks of the generic driver and parsers ----------------------------------------

    /// Places the constants that instructions of a routine's `code` load from `literals` into
    /// `code`, where the loads reach them; nothing here (no target keeps such constants).
    virtual void insert_literal_pools(TAsmList& code, TAsmList& literals);
    /// The exception-handling prologue a Windows CE program's module starts with; nothing here.
    virtual void emit_exception_prologue();
    /// The register `name` (lower case) names in an asm block's register list; 0 here, where no
    /// register is known.
    virtual TRegister register_by_name(std::string_view name);

    // ---- Bit-field cores ---------------------------------------------------------------------

    /// Combines a field that straddles `valuereg` and `extrareg` (constant bit offset) into
    /// `valuereg`.
    virtual void extract_straddling_bits_const(TAsmList& list, TCgSize subsetsize,
                                               int32_t loadbitsize, const tsubsetreference& sref,
                                               TRegister valuereg, TRegister extrareg);
    /// The same with the bit offset in the reference's bit-index register.
    virtual void extract_straddling_bits_var(TAsmList& list, TCgSize subsetsize,
                                             int32_t loadbitsize, const tsubsetreference& sref,
                                             TRegister valuereg, TRegister extrareg);
    virtual void store_reg_to_subsetref_core(TAsmList& list, TCgSize fromsize, TCgSize subsetsize,
                                             TRegister reg, const tsubsetreference& sref,
                                             tsubsetloadopt opt);
    virtual void store_reg_to_subsetreg_core(TAsmList& list, TCgSize fromsize, TCgSize subsetsize,
                                             TRegister reg, const tsubsetregister& sreg,
                                             tsubsetloadopt opt);

    // ---- Non-virtual common operations -------------------------------------------------------

    /// `reg` with the sub-register of `size`; a resize marker first when that differs.
    TRegister resize_register(TAsmList& list, TRegister reg, TCgSize size);
    void set_live_range_tracking(bool on);
    /// Replaces `reg` by its colour through its class's allocator.
    void register_colour(TRegister& reg);
    void emit_register_alloc_marker(TAsmList& list, TRegister reg);
    void emit_register_dealloc_marker(TAsmList& list, TRegister reg);
    /// A sync marker, reported as a use so that `reg` is live there.
    void emit_register_sync(TAsmList& list, TRegister reg);

    /// Location dispatchers; each raises its internal error for a kind it does not handle.
    void load_loc_to_reg(TAsmList& list, TCgSize tosize, const tlocation& loc, TRegister reg);
    void store_loc_to_ref(TAsmList& list, TCgSize tosize, const tlocation& loc,
                          const treference& ref);
    void load_const_to_loc(TAsmList& list, int32_t value, const tlocation& loc);
    void store_reg_to_loc(TAsmList& list, TCgSize fromsize, TRegister reg, const tlocation& loc);
    void load_loc_to_subsetreg(TAsmList& list, TCgSize subsetsize, const tlocation& loc,
                               const tsubsetregister& sreg);
    void pass_loc_as_param(TAsmList& list, const tlocation& loc, const TCGPara& para);
    void op_const_loc(TAsmList& list, topcg op, int32_t value, const tlocation& loc);
    void op_reg_loc(TAsmList& list, topcg op, TRegister reg, const tlocation& loc);
    void compare_const_loc_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, int32_t value,
                                    const tlocation& loc, TAsmLabel* label);
    void compare_loc_reg_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, const tlocation& loc,
                                  TRegister reg, TAsmLabel* label);
    void compare_reg_loc_and_jump(TAsmList& list, TCgSize size, TOpCmp cmp, TRegister reg,
                                  const tlocation& loc, TAsmLabel* label);
    void load_loc_to_fpu_reg(TAsmList& list, const tlocation& loc, TRegister reg);
    void store_fpu_reg_to_loc(TAsmList& list, TCgSize size, TRegister reg, const tlocation& loc);
    void load_mm_loc_to_reg(TAsmList& list, TCgSize size, const tlocation& loc, TRegister reg,
                            const tmmshuffle* shuffle);

    /// `store_reg_to_subsetref_core` with `SL_REG`.
    void store_reg_to_subsetref(TAsmList& list, TCgSize fromsize, TCgSize subsetsize, TRegister reg,
                                const tsubsetreference& sref);
    /// The size of the words a bit-packed access loads and whether it needs two of them.
    void subsetref_access_size(const tsubsetreference& sref, TCgSize& loadsize, bool& twoloads);

    // ---- Run-time helper sequences -----------------------------------------------------------

    /// "ZVK_SHORTSTR_ASSIGN" (maximum length, source address, destination address).
    void copy_shortstring(TAsmList& list, const treference& src, const treference& dst,
                          uint8_t maxlen);
    void increment_reference(TAsmList& list, tdef* def, const treference& ref);
    void decrement_reference(TAsmList& list, tdef* def, const treference& ref);
    void initialize_managed(TAsmList& list, tdef* def, const treference& ref);
    void finalize_managed(TAsmList& list, tdef* def, const treference& ref);
    /// A nil object pointer in `reg` stops the program with run-time error 210.
    void call_error_handler(TAsmList& list, TRegister reg);
    /// Checks the VMT pointer in `reg` against `objdef` when object or range checks are on.
    void check_object(TAsmList& list, TRegister reg, tobjectdef* objdef);

    /// Allocators by register class; filled by the target for each routine, empty between
    /// routines.
    std::array<std::unique_ptr<trgobj>, TRegisterType_count> allocators;
    /// How often the code being generated is expected to run, relative to the routine's entry:
    /// first passes scale it in loops, branches and case labels; register allocation uses it as
    /// a priority.
    int32_t execution_weight = 0;

  private:
    /// Markers are still read: false after register allocation without -ar.
    bool register_markers_wanted_ = true;
    trgobj* allocator_of(TRegisterType rt) const;
    trgobj* allocator_or_error(TRegisterType rt, uint32_t error) const;
    void pass_helper_address(TAsmList& list, const treference& ref, TCGPara& para);
    void call_helper(TAsmList& list, const std::string& name);
    /// Calls `helper` with the address of `ref` as parameter 1 and the address of the type's
    /// initialisation information as parameter 2, placed 2 then 1 and released 1 then 2.
    void call_with_init_rtti(TAsmList& list, const std::string& helper, tdef* def,
                             const treference& ref);
};

/// The one code generator of the run; nil until the target's start-up (or `cgobj_init`).
extern std::unique_ptr<tcg> code_generator;
/// The code generator, for the node code generators' calls.
inline tcg& cg() {
    return *code_generator;
}

/// Installs the generic code generator unless a target already installed one (it then only
/// carries the execution weight: every instruction-producing operation ends in run-time
/// error 211).
void cgobj_init();
/// Frees the code generator and its 64-bit companion.
void cgobj_done();

} // namespace kqc
