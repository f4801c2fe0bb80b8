// Checks that many node type checks share: whether an expression can be written, passed by
// reference or have its address taken (with the messages that say why not), the tracking of
// variables' initialisation state, marks that keep variables out of registers or make indexed
// strings unique, the symbol-hint warnings, the nested-routine check for procedure variables, the
// size warning for ordinal arguments and the register estimate of binary nodes.
#pragma once

#include <cstdint>

#include "infra/enumset.h"
#include "infra/globtype.h"
#include "nodes/node.h"
#include "symbols/symconst.h"

namespace kqc {

class tsym;
class tbinarynode;

/// How a use counts for a variable's state.
enum tvarstateflag : uint8_t {
    vsf_must_be_valid, ///< the value is used, so it should have been set
    vsf_use_hints,     ///< report as a hint rather than a warning
};
constexpr unsigned tvarstateflag_count = 2;
static_assert(vsf_use_hints + 1 == tvarstateflag_count);
using tvarstateflags = tset<tvarstateflag, tvarstateflag_count>;

/// What the designator check accepts besides a plain writable variable.
enum tvalidassign : uint8_t {
    Valid_Property, ///< property accesses
    Valid_Void,     ///< an expression of void type
    Valid_Const,    ///< constants and read-only things (error 4004 instead of 4029)
    Valid_Addr,     ///< the address is wanted
    Valid_Packed,   ///< elements of bit-packed structures
};
constexpr unsigned tvalidassign_count = 5;
static_assert(Valid_Packed + 1 == tvalidassign_count);
using TValidAssign = tset<tvalidassign, tvalidassign_count>;

/// Records the use `newstate` of the variable the expression designates, with the
/// "not initialized" diagnostics.
void mark_variable_state(tnode* p, tvarstate newstate, tvarstateflags flags);
/// Marks `p` as read where its value must have been set.
inline void mark_read(tnode* p) {
    mark_variable_state(p, vs_read, {vsf_must_be_valid});
}
/// Whether `p` is a designator the options accept; with `report` the reason why not.
bool check_valid_designator(tnode* p, TValidAssign options, bool report);
/// No options: targets of typed var/out arguments and other writes.
bool check_assignable(tnode* p, bool report);
/// `Valid_Void`.
bool check_untyped_var_argument(tnode* p, bool report);
/// True at once for an untyped operand, else `Valid_Property`, `Valid_Void`, `Valid_Const`.
bool check_untyped_const_argument(tnode* p, bool report);
/// `Valid_Property`, `Valid_Packed`: assignment statements and intrinsics that write.
bool check_assignment_target(tnode* p, bool report);
/// `Valid_Property`.
bool check_loop_variable_assignable(tnode* p, bool report);
/// `Valid_Void`, `Valid_Const`, `Valid_Addr`.
bool check_assignable_address(tnode* p, bool report);
/// Keeps the variable behind `p` out of registers: a parameter gets `how`, others `vr_none`.
void make_not_regable(tnode* p, tvarregable how);
/// Marks the index nodes of `p` so an indexed string is made unique before it is written.
void mark_index_unique(tnode* p);
/// Error 4030 when a nested routine's value goes to a procedure-variable type.
void check_local_procvar(tdef* from, tdef* to);
/// A conversion of kind `tc_proc_2_procvar` (below an untyped-pointer cast in the procvar modes).
bool is_routine_to_procvar_conversion(tnode* p);

/// Warns with the symbol's name for each hint in `options`: 5043 deprecated, 5044 not portable,
/// 5055 not implemented (the library hint gives none). Internal error 200602051 for a null
/// symbol.
void report_symbol_hints(const tsym* sym, const tsymoptions& options);
/// Warning 4048 (range checks on) or hint 4049 at `pos` when the ordinal or float `p` passes to
/// a smaller parameter type.
void check_argument_size(const tfileposinfo& pos, tnode* p, tdef* def);
/// The node's register needs from its children, then raised by `r_int` and `r_fpu`.
void estimate_binary_registers(tbinarynode* p, int32_t r_int, int32_t r_fpu);
/// The comparisons, and addn/subn with `cs_allow_enum_calc`.
bool is_valid_enum_operation(tnodetype kind);

} // namespace kqc
