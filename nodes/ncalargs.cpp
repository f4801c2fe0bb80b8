// Parameter binding, hidden arguments, arguments evaluated once, and argument conversion.
//
// Placeholders still here: every routine of this unit (abstract).
#include "nodes/ncalargs.h"

#include "infra/runerror.h"

namespace kqc {

void bind_parameter_symbols(tcallnode*) {
    abstract_error();
}

tnode* build_high_value(tnode*&, tdef*) {
    abstract_error();
}

void load_argument_in_temp(tnode*&) {
    abstract_error();
}

tnode* build_self_argument(tcallnode*) {
    abstract_error();
}

tnode* build_self_from_methodpointer(tcallnode*) {
    abstract_error();
}

tnode* build_vmt_argument(tcallnode*) {
    abstract_error();
}

void insert_parameter_conversions(tcallparanode*, bool) {
    abstract_error();
}

} // namespace kqc
