// The parameter manager: where the parameters and result of a routine, of a run-time helper call
// and of a variable-argument call live, which registers a call destroys, and the reservation of
// parameter registers and temps around a call. The target supplies the processor rules.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "codegen/cgbase.h"
#include "codegen/parabase.h"
#include "infra/cclasses.h"
#include "infra/globtype.h"
#include "symbols/symconst.h"

namespace kqc {

class tdef;
class tabstractprocdef;
class tparavarsym;
class TAsmList;

/// Always true: parameters that travel in memory are stored into a fixed outgoing area of the
/// caller's frame, never pushed.
constexpr bool fixed_stack_parameters = true;

/// Decides where parameters and results travel. The operations a target must give end in
/// run-time error 211 here.
class tparamanager : public TObject {
  public:
    /// False: a parameter that arrives in memory gets a local copy instead of being used in
    /// place.
    virtual bool keep_param_in_call_location(const TCGPara& para);
    /// Is a function result of type `def` returned through a hidden parameter?
    virtual bool returns_in_param(tdef* def, tproccalloption calloption);
    /// Does a parameter of type `def` carry a hidden high bound (open arrays and strings, array
    /// of const) under this convention?
    virtual bool needs_high_param(tvarspez varspez, tdef* def, tproccalloption calloption);
    /// Does the parameter travel as the address of its value?
    virtual bool push_address_param(tvarspez varspez, tdef* def, tproccalloption calloption);
    /// Integer registers a call under this convention destroys; empty here.
    virtual tregnumberset volatile_int_registers(tproccalloption calloption);
    /// FPU registers a call destroys; empty here.
    virtual tregnumberset volatile_fpu_registers(tproccalloption calloption);
    /// MMX registers a call destroys; empty here.
    virtual tregnumberset volatile_mmx_registers(tproccalloption calloption);
    /// Vector registers a call destroys; empty here.
    virtual tregnumberset volatile_mm_registers(tproccalloption calloption);
    /// `para` becomes the place of the `nr`-th (from 1) parameter of a run-time helper call.
    virtual void helper_param_location(tproccalloption calloption, int32_t nr, TCGPara& para);
    /// Reserves the CPU registers among the pieces of `para` (imaginary ones and memory are
    /// left alone).
    virtual void alloc_param_registers(TAsmList& list, const TCGPara& para);
    /// Releases the CPU registers and the temps of the pieces of `para`; internal error
    /// 2004110212 for a piece kind that cannot carry a parameter.
    virtual void dealloc_param_registers(TAsmList& list, const TCGPara& para);
    /// Creates the parameter and result locations of `pd` for `side`; the bytes of the
    /// parameter area.
    virtual int32_t create_param_locations(tabstractprocdef* pd, tcallercallee side);
    /// Both sides, caller first; the callee side's area.
    virtual int32_t create_param_locations_both_sides(tabstractprocdef* pd);
    /// The caller-side locations of a call with the extra arguments `varargs`; the bytes of the
    /// parameter area.
    virtual int32_t create_varargs_locations(tabstractprocdef* pd, tvarargsparalist& varargs);
    /// `para` gets the shape of `sym`'s caller-side locations in fresh places: small integer
    /// pieces in new registers, the rest in new persistent temps or new FPU/MM registers.
    virtual void create_temp_param_location(TAsmList& list, tproccalloption calloption,
                                            tparavarsym* sym, TCGPara& para);
    /// Places a parameter in the register a source text names; false when unknown.
    virtual bool set_param_location_by_name(tparavarsym* sym, std::string_view text);
    /// Places a routine's result in the register a source text names; false when unknown.
    virtual bool set_result_location_by_name(tabstractprocdef* pd, std::string_view text);

    /// Bytes the parameter takes in the parameter area: 4 for one passed by address, 0 for an
    /// array of const, else the type's size.
    int32_t push_size(tvarspez varspez, tdef* def, tproccalloption calloption);
};

/// The one parameter manager of the run; nil until the target's start-up installs it.
extern std::unique_ptr<tparamanager> param_manager;
/// The location of run-time helper parameter `nr` (helpers take stdcall parameters).
inline void helper_parameter(int32_t nr, TCGPara& para) {
    param_manager->helper_param_location(pocall_stdcall, nr, para);
}

/// Frees the parameter manager (its start-up is the target's: `cpupara_init`).
void paramgr_done();
/// The C conventions, which alone take variable arguments and no hidden high bounds.
bool is_c_convention(tproccalloption calloption);
/// Short and long strings and sets other than small sets: values that always live in memory.
bool is_memory_value_type(tdef* def);

} // namespace kqc
