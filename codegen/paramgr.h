// The parameter manager: which parameters travel by address, which results come back through a
// hidden parameter, which parameters carry a hidden high bound, and where the parameters and
// result of a routine live. This is the least form the symbol and parser units need; it answers
// with the rules of the ARM calling convention (r0-r3, f0-f3, then the stack), which the ARM
// parameter manager of the code-generator work takes over.
#pragma once

#include <cstdint>
#include <memory>

#include "codegen/parabase.h"
#include "infra/cclasses.h"
#include "infra/globtype.h"
#include "symbols/symconst.h"

namespace kqc {

class tdef;
class tabstractprocdef;

/// Decides where parameters and results travel.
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
    /// Creates the parameter and result locations of `pd` for `side`; the bytes of the
    /// parameter area.
    virtual int32_t create_param_locations(tabstractprocdef* pd, tcallercallee side);
    /// Both sides, caller first; the callee side's area.
    virtual int32_t create_param_locations_both_sides(tabstractprocdef* pd);
    /// The caller-side locations of a call with the extra arguments `varargs`; the bytes of the
    /// parameter area. Only C conventions take variable arguments (internal error 200410231).
    virtual int32_t create_varargs_locations(tabstractprocdef* pd, tparalist& varargs);

    /// Bytes the parameter takes in the parameter area: 4 for one passed by address, 0 for an
    /// array of const, else the type's size.
    int32_t push_size(tvarspez varspez, tdef* def, tproccalloption calloption);
};

/// The location kind a value parameter of type `def` needs; internal error 2002071001 for a
/// type that cannot be a parameter.
TCGLoc arm_param_location_kind(tproccalloption calloption, tdef* def);

/// The one parameter manager of the run; nil until `paramgr_init`.
extern std::unique_ptr<tparamanager> param_manager;

/// Creates the parameter manager unless a target already installed one.
void paramgr_init();
/// Frees the parameter manager.
void paramgr_done();

} // namespace kqc
