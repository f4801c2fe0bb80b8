// The ARM parameter manager: integer words in r0-r3, FPA values in f0-f3, the rest in 4-byte
// slots of the outgoing stack area; results in r0, r0:r1 or f0; the registers a call destroys
// and the places of run-time helper parameters.
#pragma once

#include <cstdint>

#include "codegen/paramgr.h"

namespace kqc {

/// The counters one parameter walk runs through.
struct tarmparamcounters {
    int32_t next_int = 0; ///< next of r0..r3 (4: used up)
    int32_t next_fpu = 0; ///< next of f0..f3 (4: used up)
    int32_t next_mm = 0;  ///< kept for vector units; never used on this target
    int32_t stack = 0;    ///< bytes of the outgoing area taken so far
};

/// All four counters 0.
void arm_init_param_counters(tarmparamcounters& counters);

/// The ARM calling convention.
class tarmparamanager : public tparamanager {
  public:
    /// A record with one field answers as that field; any other record: true; the rest as the
    /// generic manager.
    bool returns_in_param(tdef* def, tproccalloption calloption) override;
    bool push_address_param(tvarspez varspez, tdef* def, tproccalloption calloption) override;
    /// r0-r3 and r12-r15, whatever the convention.
    tregnumberset volatile_int_registers(tproccalloption calloption) override;
    /// f0-f3, whatever the convention.
    tregnumberset volatile_fpu_registers(tproccalloption calloption) override;
    /// r0-r3 for parameters 1-4, then [r13 + (nr - 5) * 4]; internal error 2002070801 below 1.
    void helper_param_location(tproccalloption calloption, int32_t nr, TCGPara& para) override;
    int32_t create_param_locations(tabstractprocdef* pd, tcallercallee side) override;
    /// Only C conventions take variable arguments (internal error 200410231).
    int32_t create_varargs_locations(tabstractprocdef* pd, tvarargsparalist& varargs) override;
};

/// The location kind a value parameter of type `def` needs; internal error 2002071001 for a
/// type that cannot be a parameter.
TCGLoc arm_param_location_kind(tproccalloption calloption, tdef* def);

/// Installs a new `tarmparamanager` into `param_manager`.
void cpupara_init();

} // namespace kqc
