// Calls, properties and access lists: the routines are declared and not built yet.
//
// Placeholders still here (each raises its internal error when called): build_call_or_procvar_load, load_method_self, parse_call_arguments, convert_procvar_assignment, parse_property_access, access_list_to_node, node_to_access_list.
#include "parser/pcall.h"

#include "infra/verbose.h"

namespace kqc {

void build_call_or_procvar_load(tprocsym*, TSymtable*, tobjectdef*, bool, bool&, tnode*&, tcallnodeflags) {
    raise_internal_error(200612011);
}
bool load_method_self(TSymtable*, tnode*&) {
    raise_internal_error(200612012);
}
tnode* parse_call_arguments(bool, bool, ttoken) {
    raise_internal_error(200612013);
}
void convert_procvar_assignment(tprocvardef*, tnode*&) {
    raise_internal_error(200612014);
}
void parse_property_access(tpropertysym*, TSymtable*, tnode*&) {
    raise_internal_error(200612015);
}
void access_list_to_node(tnode*&, TSymtable*, tpropaccesslist*) {
    raise_internal_error(200612016);
}
std::unique_ptr<tpropaccesslist> node_to_access_list(tnode*) {
    raise_internal_error(200612017);
}

} // namespace kqc
