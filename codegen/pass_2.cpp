// The second pass over a routine body.
#include "codegen/pass_2.h"

#include "asmout/aasmdata.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "nodes/node.h"

namespace kqc {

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
    if (codegen_error) node->flags.include(nf_error);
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
