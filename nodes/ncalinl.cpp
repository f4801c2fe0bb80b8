// The call first pass: inline expansion, parameter locations, argument order and the call's
// expected location.
//
// Placeholders still here: `tcallnode::first_pass` (least form: the arguments and the extra
// trees first-passed, `pi_do_call`, LOC_VOID for a procedure and LOC_REGISTER for a function;
// no inlining, locations or ordering) and every routine of ncalinl.h (abstract).
#include "nodes/ncalinl.h"

#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/ncal.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"

namespace kqc {

tnode* tcallnode::first_pass() {
    firstpass_parameters(params());
    for (tnode** tree : {&methodpointerinit, &methodpointerdone, &result_node, &right})
        if (*tree) run_first_pass(*tree);
    if (methodpointer && methodpointer->nodetype != typen) run_first_pass(methodpointer);
    if (current_procinfo) current_procinfo->flags.include(pi_do_call);
    expectloc = (!resultdef || is_void_type(resultdef)) ? LOC_VOID : LOC_REGISTER;
    if (tcallparanode* p = params()) {
        registers_int = p->registers_int;
        registers_fpu = p->registers_fpu;
    }
    return nullptr;
}

tblocknode* inline_call(tcallnode*) {
    abstract_error();
}

void order_parameters(tcallnode*) {
    abstract_error();
}

void note_stack_parameters(tcallnode*) {
    abstract_error();
}

void create_inline_parameter_temps(tcallnode*, tstatementnode*&, tstatementnode*&) {
    abstract_error();
}

foreachnoderesult replace_inline_parameter(tnode*&, void*) {
    abstract_error();
}

void create_inline_local(tcallnode*, tsym*, tstatementnode*&, tstatementnode*&) {
    abstract_error();
}

foreachnoderesult needs_param_temp_for_inline(tnode*&, void*) {
    abstract_error();
}

} // namespace kqc
