// Loads of symbols, assignments, array constructors, type nodes and RTTI nodes.
//
// Placeholders still here: `tloadnode::type_check` (least form: the result type of each symbol
// kind, self the class and vmt the class, no frames of enclosing routines, use counts or register
// exclusion) and `first_pass` (least form: LOC_REFERENCE); the assignment's type check and first
// pass (least forms: the value converted to the target's type; both sides first-passed);
// `is_addr_param_load` (least form: false); the passes of the array constructor and its range,
// `arrayconstructor_set_element_type`, `arrayconstructor_convert_varia_elements` (abstract).
#include "nodes/nld.h"

#include "infra/runerror.h"
#include "nodes/ncnv.h"
#include "nodes/pass_1.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

tassignmentnode* current_assignment_node = nullptr;

// ---------------------------------------------------------------------------------------------
// tloadnode

tloadnode* tloadnode::create(tsym* sym, TSymtable* st) {
    if (!sym) raise_internal_error(200108121);
    auto* n = new_node_of<tloadnode>(loadnode_class);
    n->init(loadn, nullptr);
    n->symbol = sym;
    n->symtable = st;
    return n;
}

tloadnode* tloadnode::create_procvar(tsym* sym, tprocdef* pd, TSymtable* st) {
    tloadnode* n = create(sym, st);
    n->procdef = pd;
    return n;
}

void tloadnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    symbol_deref = file.get_deref();
    procdef_deref = file.get_deref();
    file.check_read_error();
}

void tloadnode::write_to_unit_file(Tcompilerkqufile& file) {
    tunarynode::write_to_unit_file(file);
    file.put_deref(symbol_deref);
    file.put_deref(procdef_deref);
}

void tloadnode::build_deref() {
    tunarynode::build_deref();
    symbol_deref.build(symbol);
    procdef_deref.build(procdef);
}

void tloadnode::resolve_deref() {
    tunarynode::resolve_deref();
    symbol = symbol_deref.resolve_sym();
    // A load always names a symbol; a stored one without is damage.
    if (!symbol) kqu_corrupt();
    procdef = resolve_deref_as<tprocdef>(procdef_deref);
    symtable = symbol->owner;
}

tnode* tloadnode::type_check() {
    // Least form: the result type of each symbol kind only.
    switch (symbol->typ) {
    case staticvarsym:
    case localvarsym:
    case paravarsym:
    case absolutevarsym:
    case fieldvarsym: {
        auto* var = static_cast<tabstractvarsym*>(symbol);
        resultdef = var->vardef;
        auto* owner = symtable ? dynamic_cast<tprocdef*>(symtable->def_owner) : nullptr;
        if (owner && owner->_class &&
            (var->varoptions.contains(vo_is_self) || var->varoptions.contains(vo_is_vmt)))
            resultdef = owner->_class;
        break;
    }
    case procsym:
        if (!procdef) procdef = static_cast<tprocsym*>(symbol)->get_procdef(0);
        resultdef = procdef;
        if (left) run_type_check(left);
        break;
    case constsym:
        if (static_cast<tconstsym*>(symbol)->consttyp != constresourcestring)
            raise_internal_error(22799);
        resultdef = predef_ansistring;
        break;
    case labelsym: resultdef = predef_void; break;
    case abstractsym:
    case typesym:
    case unitsym:
    case enumsym:
    case errorsym:
    case syssym:
    case propertysym:
    case macrosym: raise_internal_error(200104141);
    }
    return nullptr;
}

tnode* tloadnode::first_pass() {
    // Least form: every load is a memory reference.
    expectloc = LOC_REFERENCE;
    registers_int = 0;
    registers_fpu = 0;
    if (left) run_first_pass(left);
    return nullptr;
}

void tloadnode::mark_written() {
    flags.include(nf_write);
}

bool tloadnode::compare_data(const tnode* other) const {
    const auto* o = static_cast<const tloadnode*>(other);
    return tunarynode::compare_data(other) && symbol == o->symbol && procdef == o->procdef &&
           symtable == o->symtable;
}

tnode* tloadnode::copy_node() const {
    auto* n = static_cast<tloadnode*>(tunarynode::copy_node());
    n->symbol = symbol;
    n->procdef = procdef;
    n->symtable = symtable;
    return n;
}

void tloadnode::print_data(std::ostream& out) const {
    out << print_indent << "symbol = " << (symbol ? symbol->real_name() : "<nil>");
    if (symbol && symbol->typ == procsym)
        out << print_indent << "procdef = " << (procdef ? procdef->full_name(false) : "<nil>");
    out << "\n";
    tunarynode::print_data(out);
}

void tloadnode::set_parent_frame(tnode* node) {
    if (node && node->nodetype == typen) raise_internal_error(200301042);
    left = node;
}

void tloadnode::set_procdef(tprocdef* pd) {
    procdef = pd;
    resultdef = pd;
    if (pd->procoptions.contains(po_local)) emit_codegen_message(4076);
}

// ---------------------------------------------------------------------------------------------
// tassignmentnode

tassignmentnode* tassignmentnode::create(tnode* target, tnode* value) {
    auto* n = new_node_of<tassignmentnode>(assignmentnode_class);
    n->init(assignn, target, value);
    if (target) target->mark_written();
    return n;
}

void tassignmentnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinarynode::create_from_unit_file(kind, file);
    assigntype = file.get_enum<tassigntype>(tassigntype_count);
    file.check_read_error();
}

void tassignmentnode::write_to_unit_file(Tcompilerkqufile& file) {
    tbinarynode::write_to_unit_file(file);
    file.put_byte(assigntype);
}

tnode* tassignmentnode::type_check() {
    // Least form: both sides checked, the value converted to the target's type.
    resultdef = predef_void;
    run_type_check(left);
    run_type_check(right);
    if (codegen_error) return nullptr;
    insert_type_conversion(right, left->resultdef);
    return nullptr;
}

tnode* tassignmentnode::first_pass() {
    // Least form: both sides, the registers of both.
    expectloc = LOC_VOID;
    run_first_pass(left);
    run_first_pass(right);
    if (codegen_error) return nullptr;
    registers_int = left->registers_int + right->registers_int;
    registers_fpu = std::max(left->registers_fpu, right->registers_fpu);
    return nullptr;
}

bool tassignmentnode::compare_data(const tnode* other) const {
    return tbinarynode::compare_data(other) &&
           assigntype == static_cast<const tassignmentnode*>(other)->assigntype;
}

tnode* tassignmentnode::copy_node() const {
    auto* n = static_cast<tassignmentnode*>(tbinarynode::copy_node());
    n->assigntype = assigntype;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Array constructors

tarrayconstructornode* tarrayconstructornode::create(tnode* element, tnode* next) {
    auto* n = new_node_of<tarrayconstructornode>(arrayconstructornode_class);
    n->init(arrayconstructorn, element, next);
    return n;
}

tnode* tarrayconstructornode::type_check() {
    abstract_error();
}

tnode* tarrayconstructornode::first_pass() {
    abstract_error();
}

tarrayconstructorrangenode* tarrayconstructorrangenode::create(tnode* low, tnode* high) {
    auto* n = new_node_of<tarrayconstructorrangenode>(arrayconstructorrangenode_class);
    n->init(arrayconstructorrangen, low, high);
    return n;
}

tnode* tarrayconstructorrangenode::type_check() {
    abstract_error();
}

tnode* tarrayconstructorrangenode::first_pass() {
    abstract_error();
}

// ---------------------------------------------------------------------------------------------
// ttypenode

ttypenode* ttypenode::create(tdef* def) {
    auto* n = new_node_of<ttypenode>(typenode_class);
    n->init(typen);
    n->typedef_ = def;
    return n;
}

void ttypenode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    typedef_deref = file.get_deref();
    const uint8_t is_allowed = file.get_byte();
    file.check_read_error();
    if (is_allowed > 1) kqu_corrupt();
    allowed = is_allowed != 0;
}

void ttypenode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    file.put_deref(typedef_deref);
    file.put_byte(allowed ? 1 : 0);
}

void ttypenode::build_deref() {
    tnode::build_deref();
    typedef_deref.build(typedef_);
}

void ttypenode::resolve_deref() {
    tnode::resolve_deref();
    typedef_ = typedef_deref.resolve_def();
    if (!typedef_) kqu_corrupt();
}

tnode* ttypenode::type_check() {
    resultdef = typedef_;
    if (typedef_->typ == errordef) emit_codegen_message(3203);
    return nullptr;
}

tnode* ttypenode::first_pass() {
    expectloc = LOC_VOID;
    // Not an error of the tree: the node stays usable where a type is wanted.
    if (!allowed) emit_message(3046);
    return nullptr;
}

tnode* ttypenode::copy_node() const {
    auto* n = static_cast<ttypenode*>(tnode::copy_node());
    n->allowed = allowed;
    n->typedef_ = typedef_;
    return n;
}

// ---------------------------------------------------------------------------------------------
// trttinode

trttinode* trttinode::create(tdef* def, trttitype rt) {
    auto* n = new_node_of<trttinode>(rttinode_class);
    n->init(rttin);
    n->rttidef = def;
    n->rttitype = rt;
    return n;
}

void trttinode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tnode::create_from_unit_file(kind, file);
    rttidef_deref = file.get_deref();
    rttitype = file.get_enum<trttitype>(trttitype_count);
    file.check_read_error();
}

void trttinode::write_to_unit_file(Tcompilerkqufile& file) {
    tnode::write_to_unit_file(file);
    file.put_deref(rttidef_deref);
    file.put_byte(rttitype);
}

void trttinode::build_deref() {
    tnode::build_deref();
    rttidef_deref.build(rttidef);
}

void trttinode::resolve_deref() {
    tnode::resolve_deref();
    rttidef = rttidef_deref.resolve_def();
    if (!rttidef) kqu_corrupt();
}

tnode* trttinode::type_check() {
    resultdef = predef_void_pointer;
    return nullptr;
}

tnode* trttinode::first_pass() {
    expectloc = LOC_CREFERENCE;
    return nullptr;
}

bool trttinode::compare_data(const tnode* other) const {
    const auto* o = static_cast<const trttinode*>(other);
    return tnode::compare_data(other) && rttidef == o->rttidef && rttitype == o->rttitype;
}

tnode* trttinode::copy_node() const {
    auto* n = static_cast<trttinode*>(tnode::copy_node());
    n->rttitype = rttitype;
    n->rttidef = rttidef;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Helpers

bool is_addr_param_load(tnode*) {
    return false;
}

void arrayconstructor_set_element_type(tarrayconstructornode*, tdef*) {
    abstract_error();
}

void arrayconstructor_convert_varia_elements(tarrayconstructornode*) {
    abstract_error();
}

void loadnode_unit_init() {
    loadnode_class = &node_class_of<tloadnode>;
    assignmentnode_class = &node_class_of<tassignmentnode>;
    arrayconstructornode_class = &node_class_of<tarrayconstructornode>;
    arrayconstructorrangenode_class = &node_class_of<tarrayconstructorrangenode>;
    typenode_class = &node_class_of<ttypenode>;
    rttinode_class = &node_class_of<trttinode>;
}

} // namespace kqc
