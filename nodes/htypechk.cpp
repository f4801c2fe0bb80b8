// Designator checks, variable-state tracking, register and uniqueness marks, symbol hints,
// procedure-variable and argument-size checks, and the register estimate of binary nodes.
//
// Placeholders still here: `mark_variable_state`, `make_not_regable`, `mark_index_unique`,
// `check_local_procvar` and `check_argument_size` (least forms: nothing); `check_assignable`,
// `check_untyped_var_argument`, `check_untyped_const_argument` and `check_assignable_address`
// (least forms: everything passes, so calls can be bound); `check_valid_designator` and its
// other entry points, `is_routine_to_procvar_conversion`, `estimate_binary_registers`
// (abstract).
#include "nodes/htypechk.h"

#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "symbols/symtype.h"

namespace kqc {

void mark_variable_state(tnode*, tvarstate, tvarstateflags) {}

bool check_valid_designator(tnode*, TValidAssign, bool) {
    abstract_error();
}

bool check_assignable(tnode*, bool) {
    return true;
}

bool check_untyped_var_argument(tnode*, bool) {
    return true;
}

bool check_untyped_const_argument(tnode*, bool) {
    return true;
}

bool check_assignment_target(tnode*, bool) {
    abstract_error();
}

bool check_loop_variable_assignable(tnode*, bool) {
    abstract_error();
}

bool check_assignable_address(tnode*, bool) {
    return true;
}

void make_not_regable(tnode*, tvarregable) {}

void mark_index_unique(tnode*) {}

void check_local_procvar(tdef*, tdef*) {}

bool is_routine_to_procvar_conversion(tnode*) {
    abstract_error();
}

void report_symbol_hints(const tsym* sym, const tsymoptions& options) {
    if (!sym) raise_internal_error(200602051);
    if (options.contains(sp_hint_deprecated)) emit_message1(5043, sym->real_name());
    if (options.contains(sp_hint_platform)) emit_message1(5044, sym->real_name());
    if (options.contains(sp_hint_unimplemented)) emit_message1(5055, sym->real_name());
}

void check_argument_size(const tfileposinfo&, tnode*, tdef*) {}

void estimate_binary_registers(tbinarynode*, int32_t, int32_t) {
    abstract_error();
}

bool is_valid_enum_operation(tnodetype kind) {
    if (kind == ltn || kind == lten || kind == gtn || kind == gten || kind == equaln ||
        kind == unequaln)
        return true;
    return (kind == addn || kind == subn) &&
           current_settings.local_switches.contains(cs_allow_enum_calc);
}

} // namespace kqc
