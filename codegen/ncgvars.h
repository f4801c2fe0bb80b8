// Where a routine's parameters and local variables live: register variables or frame slots,
// the moves that bring each incoming parameter from its call location to its home, the local
// copies of value parameters passed by address, the function result's move into the result
// registers at exit, and the data blocks of global and static variables.
#pragma once

#include "codegen/cgbase.h"

namespace kqc {

class TAsmList;
class tnode;
class TSymtable;
class tabstractnormalvarsym;
class tstaticvarsym;
class tsym;
struct TCGParaLocation;

/// Does the tree hold a try statement of the source (an inlined routine's included)? A set-jump
/// frame restores the registers of its start, so such a routine keeps its variables in memory.
bool has_protected_block(tnode* tree);
/// Initial locations for the table's static (register candidates only), local and parameter
/// symbols; the current location of each becomes a copy.
void allocate_local_variables(TAsmList& list, TSymtable* table);
/// New imaginary register(s) of the symbol's initial location kind; with gotos a sync marker
/// for each. The current location becomes a copy of the initial one.
void new_register_variable(TAsmList& list, tabstractnormalvarsym* sym);
/// With `cs_asm_source`, "Var <name> located at <base><offset>" for a frame slot; the current
/// location becomes a copy of the initial one.
void emit_allocation_comment(TAsmList& list, tabstractnormalvarsym* sym);
/// Moves every parameter of the current routine from its call location to its initial
/// location, after reserving every incoming register, then makes the value parameters' copies.
void copy_incoming_parameters(TAsmList& list);
/// The local copy of one value parameter the caller passed by address.
void copy_value_parameter(tsym* sym, TAsmList& list);
void move_paraloc_to_register(TAsmList& list, const TCGParaLocation& piece, TRegister reg);
void move_paraloc_to_memory(TAsmList& list, const TCGParaLocation& piece, const treference& ref,
                            int32_t size);
/// Allocation / deallocation marker of a piece's CPU register; nothing for other pieces.
void reserve_paraloc_register(TAsmList& list, const TCGParaLocation& piece);
void release_paraloc_register(TAsmList& list, const TCGParaLocation& piece);
/// Frees the table's frame slots; with gotos, sync markers keep register variables alive to
/// the end of the routine.
void release_frame_locals(TAsmList& list, TSymtable* table);
/// After register allocation: the register variables and parameters of `table` name the CPU
/// registers they were given, so that the debug information locates them.
void colour_register_variables(TSymtable* table);
/// Moves the result variable into the routine's callee-side result location.
void load_function_result(TAsmList& list);
/// The uninitialised data block of a global or static variable, in its own section.
void allocate_static_variable(tstaticvarsym* sym);

} // namespace kqc
