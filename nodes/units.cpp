// Start-up and shut-down of the node tree units.
#include "nodes/units.h"

#include "nodes/nadd.h"
#include "nodes/naddopt.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/nset.h"
#include "symbols/symdef.h"

namespace kqc {

void nodes_units_init() {
    // The front-end node units store their classes here, before the code generators replace
    // them; each sets only its own variables, so their order among themselves is free. This one
    // is kept: flow, basic, load and memory nodes first, then the rest in the order of their
    // units.
    flownode_unit_init();
    basicnode_unit_init();
    loadnode_unit_init();
    memnode_unit_init();
    constnode_unit_init();
    convnode_unit_init();
    callnode_unit_init();
    setnode_unit_init();
    mathnode_unit_init();
    addnode_unit_init();
    addoptnode_unit_init();
    inlinenode_unit_init();
    install_inline_body_hooks();
}

void nodes_units_done() {
    inline_body_hooks = {};
}

} // namespace kqc
