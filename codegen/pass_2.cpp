// The second pass over a routine body.
#include "codegen/pass_2.h"

#include <algorithm>

#include "asmout/aasmdata.h"
#include "codegen/tgobj.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/node.h"
#include "symbols/defutil.h"

namespace kqc {

namespace {

/// A value whose code stopped at an error has no location: it stands in a temporary of its
/// type, so that its users go on to their own checks (the routine's code is dropped anyway).
void give_stand_in_location(tnode* node) {
    if (node->location.loc != LOC_INVALID || node->expectloc == LOC_VOID || !node->resultdef ||
        node->resultdef->typ == undefineddef)
        return;
    const int32_t size = std::max<int32_t>(static_cast<int32_t>(node->resultdef->size()), 1);
    reset_location(node->location, LOC_REFERENCE, type_to_cgsize(node->resultdef));
    temp_generator->get_temp(*current_asmdata->current_asm_list, size, tt_normal,
                             node->location.reference);
}

} // namespace

void generate_node_code(tnode*& node) {
    if (node == nullptr) raise_internal_error(200208221);
    if (node->flags.contains(nf_error)) {
        codegen_error = true;
        return;
    }
    check_stack_room();
    const bool saved_error = codegen_error;
    const tlocalswitches saved_switches = current_settings.local_switches;
    const tfileposinfo saved_pos = current_filepos;
    // Checks follow the source region the node came from, not its parent's.
    current_filepos = node->fileinfo;
    current_settings.local_switches = node->localswitches;
    codegen_error = false;
    node->generate_code();
    if (codegen_error) {
        node->flags.include(nf_error);
        give_stand_in_location(node);
    }
    // An error anywhere below stays visible up the tree.
    codegen_error = codegen_error || saved_error;
    current_settings.local_switches = saved_switches;
    current_filepos = saved_pos;
}

bool run_second_pass(tnode*& node) {
    TAsmList* list = current_asmdata->current_asm_list.get();
    if (list == nullptr || !list->is_empty()) raise_internal_error(200405201);
    codegen_error = false;
    if (node != nullptr && !node->flags.contains(nf_error)) generate_node_code(node);
    return codegen_error;
}

} // namespace kqc
