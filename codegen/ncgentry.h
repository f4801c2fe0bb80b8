// The generated pieces around a routine body: its labels, frame entry and exit, register
// saving, the stack check, the main program's unit-initialisation and exit calls, the
// initialisation and finalisation of managed variables, parameters and temps, trashing of
// locals, and the routine's end marker. Each appends to the list given first; the
// per-routine driver splices them in at the body's position markers.
#pragma once

#include <cstdint>
#include <string>

#include "codegen/cgbase.h"

namespace kqc {

class TAsmList;
class tprocdef;

/// The four values locals are filled with when trashing is on (-gt), by trash index.
inline constexpr uint32_t trash_patterns[4] = {0x55555555u, 0xAAAAAAAAu, 0xEFEFEFEFu, 0u};

/// Defines every alias name of `pd` as a global function symbol.
void emit_alias_labels(tprocdef* pd);
/// One symbol item per name of the current routine, taken out of its alias-name list.
void emit_routine_labels(TAsmList& list);
/// With `cs_asm_source` the temp-range comment; then the frame entry.
void emit_frame_entry_code(TAsmList& list);
/// The code generator's register save and restore (not for assembler routines nor
/// `pocall_oldzvkcall`).
void emit_save_registers(TAsmList& list);
void emit_restore_registers(TAsmList& list);
/// Nothing; a splice point the live-range tracking sees.
void empty_hook(TAsmList& list);
/// The frame size as the stack-check helper's parameter.
void emit_stack_check_parameter(TAsmList& list, int32_t frame_size);
/// The call of "ZVK_STACKCHECK".
void emit_stack_check_call(TAsmList& list);
/// Profiling entry, the main program's unit initialisation, a forced line item.
void emit_entry_code(TAsmList& list);
/// Managed variables, temps and parameters initialised; locals trashed when asked.
void emit_initialisation_code(TAsmList& list);
/// Managed temps, variables and parameters finalised.
void emit_finalisation_code(TAsmList& list);
/// "ZVK_DO_EXIT" at the end of a program's main body.
void emit_program_exit_call(TAsmList& list);
/// The frame exit; the result register stays live after it.
void emit_frame_exit_code(TAsmList& list);
/// The routine's symbol-end item, recorded in the procdef.
void emit_routine_end_symbol(TAsmList& list);
/// A routine of its own under `pd`'s assembler name that jumps to `external_name`.
void emit_external_name_stub(TAsmList& list, tprocdef* pd, const std::string& external_name);
/// Fills `size` bytes at `ref` with the current trash pattern.
void trash_memory(TAsmList& list, const treference& ref, int32_t size);

} // namespace kqc
