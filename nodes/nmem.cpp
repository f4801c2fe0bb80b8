// The memory node classes.
//
// Placeholders still here: every type check and first pass (abstract).
#include "nodes/nmem.h"

#include "codegen/procinfo.h"
#include "infra/runerror.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

tloadvmtaddrnode* tloadvmtaddrnode::create(tnode* expression) {
    auto* n = new_node_of<tloadvmtaddrnode>(loadvmtaddrnode_class);
    n->init(loadvmtaddrn, expression);
    return n;
}

tnode* tloadvmtaddrnode::type_check() {
    abstract_error();
}

tnode* tloadvmtaddrnode::first_pass() {
    abstract_error();
}

// ---------------------------------------------------------------------------------------------
// tloadparentfpnode

tloadparentfpnode* tloadparentfpnode::create(tprocdef* pd) {
    if (!pd) raise_internal_error(200309288);
    if (current_procinfo && current_procinfo->procdef &&
        pd->parast->level > current_procinfo->procdef->parast->level)
        raise_internal_error(200309284);
    auto* n = new_node_of<tloadparentfpnode>(loadparentfpnode_class);
    n->init(loadparentfpn, nullptr);
    n->parentpd = pd;
    return n;
}

void tloadparentfpnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    parentpd_deref = file.get_deref();
    file.check_read_error();
}

void tloadparentfpnode::write_to_unit_file(Tcompilerkqufile& file) {
    tunarynode::write_to_unit_file(file);
    file.put_deref(parentpd_deref);
}

void tloadparentfpnode::build_deref() {
    tunarynode::build_deref();
    parentpd_deref.build(parentpd);
}

void tloadparentfpnode::resolve_deref() {
    tunarynode::resolve_deref();
    parentpd = resolve_deref_as<tprocdef>(parentpd_deref);
    if (!parentpd) kqu_corrupt();
}

tnode* tloadparentfpnode::type_check() {
    abstract_error();
}

tnode* tloadparentfpnode::first_pass() {
    abstract_error();
}

bool tloadparentfpnode::compare_data(const tnode* other) const {
    return tunarynode::compare_data(other) &&
           parentpd == static_cast<const tloadparentfpnode*>(other)->parentpd;
}

tnode* tloadparentfpnode::copy_node() const {
    auto* n = static_cast<tloadparentfpnode*>(tunarynode::copy_node());
    n->parentpd = parentpd;
    return n;
}

// ---------------------------------------------------------------------------------------------
// taddrnode

taddrnode* taddrnode::create(tnode* designator) {
    auto* n = new_node_of<taddrnode>(addrnode_class);
    n->init(addrn, designator);
    return n;
}

taddrnode* taddrnode::create_internal(tnode* designator) {
    taddrnode* n = create(designator);
    n->flags.include(nf_internal);
    return n;
}

void taddrnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    getprocvardef_deref = file.get_deref();
    file.check_read_error();
}

void taddrnode::write_to_unit_file(Tcompilerkqufile& file) {
    tunarynode::write_to_unit_file(file);
    file.put_deref(getprocvardef_deref);
}

void taddrnode::build_deref() {
    tunarynode::build_deref();
    getprocvardef_deref.build(getprocvardef);
}

void taddrnode::resolve_deref() {
    tunarynode::resolve_deref();
    getprocvardef = resolve_deref_as<tprocvardef>(getprocvardef_deref);
}

tnode* taddrnode::type_check() {
    abstract_error();
}

tnode* taddrnode::first_pass() {
    abstract_error();
}

void taddrnode::mark_written() {
    if (left) left->mark_written();
}

tnode* taddrnode::copy_node() const {
    auto* n = static_cast<taddrnode*>(tunarynode::copy_node());
    n->getprocvardef = getprocvardef;
    return n;
}

// ---------------------------------------------------------------------------------------------
// tderefnode, tsubscriptnode, tvecnode, twithnode

tderefnode* tderefnode::create(tnode* expression) {
    auto* n = new_node_of<tderefnode>(derefnode_class);
    n->init(derefn, expression);
    return n;
}

tnode* tderefnode::type_check() {
    abstract_error();
}

tnode* tderefnode::first_pass() {
    abstract_error();
}

void tderefnode::mark_written() {
    flags.include(nf_write);
}

tsubscriptnode* tsubscriptnode::create(tfieldvarsym* field, tnode* expression) {
    auto* n = new_node_of<tsubscriptnode>(subscriptnode_class);
    n->init(subscriptn, expression);
    n->vs = field;
    return n;
}

void tsubscriptnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    vs_deref = file.get_deref();
    file.check_read_error();
}

void tsubscriptnode::write_to_unit_file(Tcompilerkqufile& file) {
    tunarynode::write_to_unit_file(file);
    file.put_deref(vs_deref);
}

void tsubscriptnode::build_deref() {
    tunarynode::build_deref();
    vs_deref.build(vs);
}

void tsubscriptnode::resolve_deref() {
    tunarynode::resolve_deref();
    vs = resolve_deref_as<tfieldvarsym>(vs_deref);
    if (!vs) kqu_corrupt();
}

tnode* tsubscriptnode::type_check() {
    abstract_error();
}

tnode* tsubscriptnode::first_pass() {
    abstract_error();
}

void tsubscriptnode::mark_written() {
    flags.include(nf_write);
}

bool tsubscriptnode::compare_data(const tnode* other) const {
    return tunarynode::compare_data(other) && vs == static_cast<const tsubscriptnode*>(other)->vs;
}

tnode* tsubscriptnode::copy_node() const {
    auto* n = static_cast<tsubscriptnode*>(tunarynode::copy_node());
    n->vs = vs;
    return n;
}

tvecnode* tvecnode::create(tnode* expression, tnode* index) {
    auto* n = new_node_of<tvecnode>(vecnode_class);
    n->init(vecn, expression, index);
    return n;
}

tnode* tvecnode::type_check() {
    abstract_error();
}

tnode* tvecnode::first_pass() {
    abstract_error();
}

void tvecnode::mark_written() {
    flags.include(nf_write);
}

twithnode* twithnode::create(tnode* body) {
    auto* n = new_node_of<twithnode>(withnode_class);
    n->init(withn, body);
    if (body) n->fileinfo = body->fileinfo;
    return n;
}

tnode* twithnode::type_check() {
    abstract_error();
}

tnode* twithnode::first_pass() {
    abstract_error();
}

bool is_big_address_node(tnode* p) {
    if (p->nodetype != addrn || p->flags.contains(nf_typedaddr)) return false;
    tnode* operand = static_cast<taddrnode*>(p)->left;
    return operand && operand->resultdef && operand->resultdef->size() > 1;
}

void memnode_unit_init() {
    loadvmtaddrnode_class = &node_class_of<tloadvmtaddrnode>;
    addrnode_class = &node_class_of<taddrnode>;
    derefnode_class = &node_class_of<tderefnode>;
    subscriptnode_class = &node_class_of<tsubscriptnode>;
    vecnode_class = &node_class_of<tvecnode>;
    withnode_class = &node_class_of<twithnode>;
}

} // namespace kqc
