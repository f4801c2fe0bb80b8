// Location helpers of the node code generators: converting a node's location in place into an
// integer, FPU or MM register or into memory, references to a location's data, boolean values
// as jumps, releasing locations, the register variables a tree reads, renaming a result
// register, the operand order of binary nodes and loading a class's VMT pointer.
#pragma once

#include "codegen/cgbase.h"

namespace kqc {

class TAsmList;
class tnode;
class tbinarynode;
class tobjectdef;

/// The register variables and register temps a tree reads, by class: integer, FPU, MM super
/// register numbers, each once. Embedded in loop nodes.
struct tregistersets {
    Tsuperregisterworklist int_registers;
    Tsuperregisterworklist fpu_registers;
    Tsuperregisterworklist mm_registers;
};

/// Puts the value of `l` into an integer register of size `dst` (a register pair for a 64-bit
/// size) and makes `l` `LOC_REGISTER`; a `LOC_CREGISTER` of a fitting size keeps its register
/// and kind when `maybeconst`. A smaller source is widened (sign-filled high word for signed
/// sources). `OS_NO` is internal error 200309144. A `LOC_REFERENCE` source's temp is freed.
void force_location_into_register(TAsmList& list, tlocation& l, TCgSize dst, bool maybeconst);
/// Puts the value of `l` into an FPU register; `l` becomes `LOC_FPUREGISTER` (kept
/// `LOC_CFPUREGISTER` with `maybeconst`).
void force_location_into_fpu_register(TAsmList& list, tlocation& l, bool maybeconst);
/// Puts the scalar value of `l` into an MM register; `l` becomes `LOC_MMREGISTER` (kept
/// `LOC_CMMREGISTER` with `maybeconst`).
void force_location_into_mm_register(TAsmList& list, tlocation& l, bool maybeconst);
/// Puts the value of `l` into a new memory temp; `l` becomes `LOC_REFERENCE` with its size.
/// A reference stays as it is; jump and flag locations are internal error 200203219.
void force_location_into_memory(TAsmList& list, tlocation& l);
/// A reference to the data of `l`. With `holds_address`, `l` holds the address of the data (a
/// pointer in memory is loaded into a new address register). Internal error 200410231 for a
/// register without `holds_address`, 200309181 for any other kind.
void location_to_reference(TAsmList& list, const tlocation& l, treference& ref,
                           bool holds_address);
/// Jumps to the current true label when the boolean value of `node` is true, else to the
/// current false label. Internal error 200112305 for a non-boolean node, 200308241 for a
/// location that cannot be tested.
void emit_boolean_jumps(TAsmList& list, tnode* node);
/// Releases `l`: frees the temp behind a reference, or marks the end of the live range of each
/// CPU register it holds (both of a pair). Internal error 2004110211 for other kinds.
void release_location(TAsmList& list, const tlocation& l);
/// Exchanges the operands of `node` when that needs fewer registers, toggling `nf_swaped`;
/// never for short-circuit `orn`/`andn` on booleans (internal error 234234 when already
/// swapped there).
void swap_binary_operands(tbinarynode* node);
/// FPU-save hook of the binary-operator generators: whether the first operand's FPU register
/// had to be saved. Always false; emits nothing.
bool cpu_hook_false(TAsmList& list, int32_t needed_fpu_registers, const tlocation& l);
/// Adds to `sets` the register variables and register temps that `tree` reads.
void collect_tree_registers(tnode* tree, tregistersets& sets);
/// One register sync marker per collected register: integer, FPU, then MM, in list order.
void allocate_register_sets(TAsmList& list, const tregistersets& sets);
/// Gives a node whose result is a register variable a new register, renaming that register in
/// the tree's loads and temp references; with `reload` the value is copied across. Nothing
/// inside flow control or with goto labels.
void renew_result_register(TAsmList& list, tnode*& node, bool reload);
/// Loads the VMT pointer of the instance at `selfloc` of type `objdef` into a new address
/// register `vmtreg`, with the nil and object checks that the switches ask for. Internal error
/// 200305056 for an object not in memory, 200305057 for a class in another location.
void load_vmt_into_register(TAsmList& list, tobjectdef* objdef, const tlocation& selfloc,
                            TRegister& vmtreg);

} // namespace kqc
