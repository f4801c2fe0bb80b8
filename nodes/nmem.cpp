// The memory node classes.
//
// Placeholders still here: every type check and first pass (least forms: the operand checked;
// an untyped pointer for VMT addresses, parent frames and addresses; the pointed-to, field or
// element type for dereferences, fields and indexes; a reference or a register; the with body's
// void), no messages, checks or helper calls.
#include "nodes/nmem.h"

#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/pass_1.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The least first pass of a designator part: the operand, then where the value is.
tnode* least_first_pass(tunarynode* n, TCGLoc loc) {
    run_first_pass(n->left);
    if (codegen_error) return nullptr;
    n->expectloc = loc;
    if (n->left) copy_left_register_needs(n);
    return nullptr;
}

/// The least type check: the operand, then `def`'s choice of type.
template <class Choose> tnode* least_type_check(tunarynode* n, Choose choose) {
    run_type_check(n->left);
    if (!codegen_error) n->resultdef = choose();
    return nullptr;
}

/// What indexing or dereferencing a value of type `def` gives.
tdef* element_type_of(tdef* def) {
    if (!def) return predef_void;
    if (auto* p = dynamic_cast<tpointerdef*>(def)) return p->pointeddef;
    if (auto* a = dynamic_cast<tarraydef*>(def)) return a->elementdef;
    if (auto* s = dynamic_cast<tstringdef*>(def))
        return s->stringtype == st_widestring ? predef_widechar : predef_char;
    return predef_void;
}

} // namespace

tloadvmtaddrnode* tloadvmtaddrnode::create(tnode* expression) {
    auto* n = new_node_of<tloadvmtaddrnode>(loadvmtaddrnode_class);
    n->init(loadvmtaddrn, expression);
    return n;
}

tnode* tloadvmtaddrnode::type_check() {
    return least_type_check(this, [] { return predef_void_pointer; });
}

tnode* tloadvmtaddrnode::first_pass() {
    return least_first_pass(this, LOC_REGISTER);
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
    resultdef = predef_void_pointer;
    return nullptr;
}

tnode* tloadparentfpnode::first_pass() {
    expectloc = LOC_REGISTER;
    registers_int = 1;
    return nullptr;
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
    return least_type_check(this, [this]() -> tdef* {
        return getprocvardef ? static_cast<tdef*>(getprocvardef) : predef_void_pointer;
    });
}

tnode* taddrnode::first_pass() {
    return least_first_pass(this, LOC_REGISTER);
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
    return least_type_check(this, [this] { return element_type_of(left->resultdef); });
}

tnode* tderefnode::first_pass() {
    return least_first_pass(this, LOC_REFERENCE);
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
    return least_type_check(this, [this] { return vs ? vs->vardef : predef_void; });
}

tnode* tsubscriptnode::first_pass() {
    return least_first_pass(this, left ? left->expectloc : LOC_REFERENCE);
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
    run_type_check(left);
    run_type_check(right);
    if (!codegen_error) resultdef = element_type_of(left->resultdef);
    return nullptr;
}

tnode* tvecnode::first_pass() {
    run_first_pass(left);
    run_first_pass(right);
    if (codegen_error) return nullptr;
    expectloc = LOC_REFERENCE;
    max_child_registers(this);
    return nullptr;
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
    return least_type_check(this, [] { return predef_void; });
}

tnode* twithnode::first_pass() {
    return least_first_pass(this, LOC_VOID);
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
