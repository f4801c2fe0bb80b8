// Code generation of calls: each actual parameter is evaluated into a temporary place of the
// shape its final place has, then the call node moves them all into the places the calling
// convention names, reserves what the call destroys, emits a direct, virtual or
// procedure-variable call and turns the function result into the node's location.
#pragma once

#include <cstdint>

#include "codegen/cgbase.h"
#include "codegen/parabase.h"
#include "nodes/ncal.h"

namespace kqc {

/// One actual parameter. Evaluating into `temp_para` first keeps a later parameter's code from
/// destroying one that already sits in a parameter register.
class tcgcallparanode : public tcallparanode {
  public:
    /// Generates this parameter into `temp_para`, then the rest of the list.
    void generate_parameter() override;

    /// Owned; filled by `generate_parameter`, emptied by the call's copy pass.
    TCGPara temp_para;

  private:
    void pass_by_address();
    void pass_by_value();
};

/// One call.
class tcgcallnode : public tcallnode {
  public:
    /// On return the location holds the result (`LOC_VOID` for none).
    void generate_code() override;

    /// After a call with a caller-pops convention; nothing here.
    virtual void pop_parameters(int32_t size);
    /// Before calling a routine with `po_interrupt`; nothing here.
    virtual void extra_interrupt_code();
    /// Just before the call instruction; nothing here.
    virtual void extra_call_code();
    /// Just after the call instruction; nothing here.
    virtual void extra_post_call_code();
    /// The whole call of a routine with the syscall convention; no target here has one
    /// (run-time error 211).
    virtual void emit_syscall();

    /// Receives a managed function result when the call has no result destination.
    treference result_temp{};

  private:
    void handle_result_location();
    void copy_params_to_final_locations();
    void free_param_registers();
    void release_param_temps();
    /// The register sets of the call: reserved after the parameters are in place.
    void reserve_volatile_registers();
    void release_volatile_registers();
    void add_result_registers(bool add);

    tregnumberset volatile_int_{};
    tregnumberset volatile_fpu_{};
    tregnumberset volatile_mm_{};
};

/// Installs `tcgcallnode` and `tcgcallparanode` into the call and parameter node classes.
void ncgcal_init();

} // namespace kqc
