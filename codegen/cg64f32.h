// The 64-bit code generator: the interface through which node code generators handle Int64,
// QWord and Currency values, and its 32-bit-target form that splits each operation into two
// operations of the 32-bit code generator on a register pair or on two memory words.
#pragma once

#include <cstdint>
#include <memory>

#include "codegen/cgbase.h"
#include "infra/cclasses.h"

namespace kqc {

class TAsmList;
class TCGPara;
class tdef;

/// The pair (low, high).
constexpr tregister64 make_register_pair(TRegister low, TRegister high) {
    return tregister64{low, high};
}

/// Exchanges the two registers of the pair.
void swap_register_pair(tregister64& pair);

/// Low half (bits 0-31) of a 64-bit constant.
constexpr int32_t low_half(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}
/// High half (bits 32-63) of a 64-bit constant.
constexpr int32_t high_half(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
}

/// The 64-bit code generator. Sizes given with the arithmetic operations are `OS_64` or
/// `OS_S64`; every half operation it issues works on `OS_32`.
class tcg64 : public TObject {
  public:
    virtual void store_const64_to_ref(TAsmList& list, int64_t value, const treference& ref);
    virtual void store_reg64_to_ref(TAsmList& list, tregister64 reg, const treference& ref);
    virtual void load_ref_to_reg64(TAsmList& list, const treference& ref, tregister64 reg);
    virtual void move_reg64_to_reg64(TAsmList& list, tregister64 source, tregister64 destination);
    virtual void load_const64_to_reg64(TAsmList& list, int64_t value, tregister64 reg);
    virtual void load_loc_to_reg64(TAsmList& list, const tlocation& location, tregister64 reg);
    virtual void store_loc64_to_ref(TAsmList& list, const tlocation& location,
                                    const treference& ref);
    virtual void store_const64_to_loc(TAsmList& list, int64_t value, const tlocation& location);
    virtual void move_reg64_to_loc(TAsmList& list, tregister64 reg, const tlocation& location);
    virtual void load_subsetref_to_reg64(TAsmList& list, const tsubsetreference& sref,
                                         tregister64 reg);
    virtual void store_reg64_to_subsetref(TAsmList& list, tregister64 reg,
                                          const tsubsetreference& sref);
    virtual void store_const64_to_subsetref(TAsmList& list, int64_t value,
                                            const tsubsetreference& sref);
    virtual void copy_ref_to_subsetref64(TAsmList& list, const treference& ref,
                                         const tsubsetreference& sref);
    virtual void copy_subsetref_to_subsetref64(TAsmList& list, const tsubsetreference& source,
                                               const tsubsetreference& destination);
    virtual void copy_subsetref_to_ref64(TAsmList& list, const tsubsetreference& sref,
                                         const treference& ref);
    virtual void store_high_half_to_ref(TAsmList& list, TRegister reg, const treference& ref);
    virtual void store_low_half_to_ref(TAsmList& list, TRegister reg, const treference& ref);
    virtual void load_high_half_from_ref(TAsmList& list, const treference& ref, TRegister reg);
    virtual void load_low_half_from_ref(TAsmList& list, const treference& ref, TRegister reg);
    virtual void load_high_half_from_loc(TAsmList& list, const tlocation& location, TRegister reg);
    virtual void load_low_half_from_loc(TAsmList& list, const tlocation& location, TRegister reg);
    virtual void op64_ref_reg(TAsmList& list, topcg op, TCgSize size, const treference& ref,
                              tregister64 reg);
    /// destination := destination op source.
    virtual void op64_reg_reg(TAsmList& list, topcg op, TCgSize size, tregister64 source,
                              tregister64 destination);
    virtual void op64_reg_ref(TAsmList& list, topcg op, TCgSize size, tregister64 reg,
                              const treference& ref);
    /// reg := reg op value.
    virtual void op64_const_reg(TAsmList& list, topcg op, TCgSize size, int64_t value,
                                tregister64 reg);
    virtual void op64_const_ref(TAsmList& list, topcg op, TCgSize size, int64_t value,
                                const treference& ref);
    virtual void op64_const_loc(TAsmList& list, topcg op, TCgSize size, int64_t value,
                                const tlocation& location);
    virtual void op64_reg_loc(TAsmList& list, topcg op, TCgSize size, tregister64 reg,
                              const tlocation& location);
    virtual void op64_loc_reg(TAsmList& list, topcg op, TCgSize size, const tlocation& location,
                              tregister64 reg);
    /// destination := source op value.
    virtual void op64_const_reg_reg(TAsmList& list, topcg op, TCgSize size, int64_t value,
                                    tregister64 source, tregister64 destination);
    /// destination := source2 op source1.
    virtual void op64_reg_reg_reg(TAsmList& list, topcg op, TCgSize size, tregister64 source1,
                                  tregister64 source2, tregister64 destination);
    /// As `op64_const_reg_reg`; `overflow` tells where the overflow condition is left
    /// (`LOC_VOID`: nowhere, the caller tests the flags itself or not at all).
    virtual void op64_const_reg_reg_checked(TAsmList& list, topcg op, TCgSize size, int64_t value,
                                            tregister64 source, tregister64 destination,
                                            bool set_flags, tlocation& overflow);
    virtual void op64_reg_reg_reg_checked(TAsmList& list, topcg op, TCgSize size,
                                          tregister64 source1, tregister64 source2,
                                          tregister64 destination, bool set_flags,
                                          tlocation& overflow);
    /// The high half is passed first, then the low half.
    virtual void pass_reg64_as_param(TAsmList& list, tregister64 reg, const TCGPara& para);
    virtual void pass_const64_as_param(TAsmList& list, int64_t value, const TCGPara& para);
    virtual void pass_ref64_as_param(TAsmList& list, const treference& ref, const TCGPara& para);
    virtual void pass_loc64_as_param(TAsmList& list, const tlocation& location,
                                     const TCGPara& para);
    /// True when no further code is needed for `op` with `value` on `reg` (any code it did
    /// need is already emitted).
    virtual bool optimize_op64_const(TAsmList& list, topcg& op, int64_t value, tregister64 reg);
    /// The range check of a conversion between a 64-bit and another ordinal type.
    virtual void range_check64(TAsmList& list, const tlocation& location, tdef* fromdef,
                               tdef* todef);

    /// Reads a 64-bit bit-packed value into a reference, a register pair or another bit-packed
    /// place.
    void load_subsetref_to_loc64(TAsmList& list, const tsubsetreference& sref,
                                 const tlocation& location);
};

/// 64-bit operations on a 32-bit target: each one becomes two operations of `code_generator`
/// on the halves. The arithmetic on pairs (`op64_reg_reg`, `op64_const_reg`) is the target's.
class tcg64f32 : public tcg64 {
  public:
    void store_const64_to_ref(TAsmList& list, int64_t value, const treference& ref) override;
    void store_reg64_to_ref(TAsmList& list, tregister64 reg, const treference& ref) override;
    /// The half loaded first never overwrites the reference's base or index register.
    void load_ref_to_reg64(TAsmList& list, const treference& ref, tregister64 reg) override;
    void move_reg64_to_reg64(TAsmList& list, tregister64 source, tregister64 destination) override;
    void load_const64_to_reg64(TAsmList& list, int64_t value, tregister64 reg) override;
    void load_loc_to_reg64(TAsmList& list, const tlocation& location, tregister64 reg) override;
    void store_loc64_to_ref(TAsmList& list, const tlocation& location,
                            const treference& ref) override;
    void store_const64_to_loc(TAsmList& list, int64_t value, const tlocation& location) override;
    void move_reg64_to_loc(TAsmList& list, tregister64 reg, const tlocation& location) override;
    void load_subsetref_to_reg64(TAsmList& list, const tsubsetreference& sref,
                                 tregister64 reg) override;
    void store_reg64_to_subsetref(TAsmList& list, tregister64 reg,
                                  const tsubsetreference& sref) override;
    void store_const64_to_subsetref(TAsmList& list, int64_t value,
                                    const tsubsetreference& sref) override;
    void copy_ref_to_subsetref64(TAsmList& list, const treference& ref,
                                 const tsubsetreference& sref) override;
    void copy_subsetref_to_subsetref64(TAsmList& list, const tsubsetreference& source,
                                       const tsubsetreference& destination) override;
    void copy_subsetref_to_ref64(TAsmList& list, const tsubsetreference& sref,
                                 const treference& ref) override;
    void store_high_half_to_ref(TAsmList& list, TRegister reg, const treference& ref) override;
    void store_low_half_to_ref(TAsmList& list, TRegister reg, const treference& ref) override;
    void load_high_half_from_ref(TAsmList& list, const treference& ref, TRegister reg) override;
    void load_low_half_from_ref(TAsmList& list, const treference& ref, TRegister reg) override;
    void load_high_half_from_loc(TAsmList& list, const tlocation& location, TRegister reg) override;
    void load_low_half_from_loc(TAsmList& list, const tlocation& location, TRegister reg) override;
    void op64_ref_reg(TAsmList& list, topcg op, TCgSize size, const treference& ref,
                      tregister64 reg) override;
    void op64_reg_ref(TAsmList& list, topcg op, TCgSize size, tregister64 reg,
                      const treference& ref) override;
    void op64_const_ref(TAsmList& list, topcg op, TCgSize size, int64_t value,
                        const treference& ref) override;
    void op64_const_loc(TAsmList& list, topcg op, TCgSize size, int64_t value,
                        const tlocation& location) override;
    void op64_reg_loc(TAsmList& list, topcg op, TCgSize size, tregister64 reg,
                      const tlocation& location) override;
    void op64_loc_reg(TAsmList& list, topcg op, TCgSize size, const tlocation& location,
                      tregister64 reg) override;
    void pass_reg64_as_param(TAsmList& list, tregister64 reg, const TCGPara& para) override;
    void pass_const64_as_param(TAsmList& list, int64_t value, const TCGPara& para) override;
    void pass_ref64_as_param(TAsmList& list, const treference& ref, const TCGPara& para) override;
    void pass_loc64_as_param(TAsmList& list, const tlocation& location,
                             const TCGPara& para) override;
    bool optimize_op64_const(TAsmList& list, topcg& op, int64_t value, tregister64 reg) override;
    void range_check64(TAsmList& list, const tlocation& location, tdef* fromdef,
                       tdef* todef) override;
};

/// Splits a 64-bit parameter into its low and high 32-bit halves (each with one location and
/// no successor), following the target's memory order for a single memory location.
void split_param_location64(const TCGPara& para, TCGPara& low, TCGPara& high);

/// The one 64-bit code generator of the run; nil until the target's start-up creates it (the
/// target's shut-down frees it).
extern std::unique_ptr<tcg64> code_generator_64;

} // namespace kqc
