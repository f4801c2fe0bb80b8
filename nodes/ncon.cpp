// Constant nodes and the helpers that build and read constants.
//
// Placeholders still here: the type checks and first passes (least forms: each constant's own
// type, no range check, a constant string typed ShortString, the location of the kind); every
// stored form; the real constant's dump; the data constant's passes, comparison, copy, dump,
// `append` and `align`; and the helpers `new_int_const_node`, `new_enum_const_node`,
// `get_const_int64`, `is_resourcestring_load`, `is_empty_set_node`, `change_string_const_type`
// (abstract); `const_symbol_to_node` (least form: ordinal constants only, abstract for the
// other kinds).
#include "nodes/ncon.h"

#include <cmath>

#include "infra/cclasses.h"
#include "infra/runerror.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// tordconstnode

tordconstnode* tordconstnode::create(int64_t value, tdef* def, bool rangecheck) {
    auto* n = new_node_of<tordconstnode>(ordconstnode_class);
    n->init(ordconstn);
    n->value = value;
    n->typedef_ = def;
    n->rangecheck = rangecheck;
    return n;
}

void tordconstnode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    abstract_error();
}

void tordconstnode::write_to_unit_file(Tcompilerkqufile&) {
    abstract_error();
}

void tordconstnode::build_deref() {
    abstract_error();
}

void tordconstnode::resolve_deref() {
    abstract_error();
}

tnode* tordconstnode::type_check() {
    resultdef = typedef_;
    return nullptr;
}

tnode* tordconstnode::first_pass() {
    expectloc = LOC_CONSTANT;
    return nullptr;
}

bool tordconstnode::compare_data(const tnode* other) const {
    return tnode::compare_data(other) && value == static_cast<const tordconstnode*>(other)->value;
}

tnode* tordconstnode::copy_node() const {
    auto* n = static_cast<tordconstnode*>(tnode::copy_node());
    n->typedef_ = typedef_;
    n->value = value;
    n->rangecheck = rangecheck;
    return n;
}

void tordconstnode::print_data(std::ostream& out) const {
    out << print_indent << "value = " << value << "\n";
}

// ---------------------------------------------------------------------------------------------
// trealconstnode

trealconstnode* trealconstnode::create(double value, tdef* def) {
    auto* n = new_node_of<trealconstnode>(realconstnode_class);
    n->init(realconstn);
    n->value_real = value;
    n->typedef_ = def;
    return n;
}

void trealconstnode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    abstract_error();
}

void trealconstnode::write_to_unit_file(Tcompilerkqufile&) {
    abstract_error();
}

void trealconstnode::build_deref() {
    abstract_error();
}

void trealconstnode::resolve_deref() {
    abstract_error();
}

tnode* trealconstnode::type_check() {
    resultdef = typedef_;
    return nullptr;
}

tnode* trealconstnode::first_pass() {
    expectloc = LOC_CREFERENCE;
    registers_fpu = 1;
    return nullptr;
}

bool trealconstnode::compare_data(const tnode* other) const {
    // A NaN or an infinity never equals anything.
    const double v = static_cast<const trealconstnode*>(other)->value_real;
    return tnode::compare_data(other) && std::isfinite(value_real) && std::isfinite(v) &&
           value_real == v;
}

tnode* trealconstnode::copy_node() const {
    auto* n = static_cast<trealconstnode*>(tnode::copy_node());
    n->typedef_ = typedef_;
    n->value_real = value_real;
    n->lab_real = lab_real;
    return n;
}

void trealconstnode::print_data(std::ostream&) const {
    abstract_error();
}

// ---------------------------------------------------------------------------------------------
// tpointerconstnode

tpointerconstnode* tpointerconstnode::create(uint32_t value, tdef* def) {
    auto* n = new_node_of<tpointerconstnode>(pointerconstnode_class);
    n->init(pointerconstn);
    n->value = value;
    n->typedef_ = def;
    return n;
}

void tpointerconstnode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    abstract_error();
}

void tpointerconstnode::write_to_unit_file(Tcompilerkqufile&) {
    abstract_error();
}

void tpointerconstnode::build_deref() {
    abstract_error();
}

void tpointerconstnode::resolve_deref() {
    abstract_error();
}

tnode* tpointerconstnode::type_check() {
    resultdef = typedef_;
    return nullptr;
}

tnode* tpointerconstnode::first_pass() {
    expectloc = LOC_CONSTANT;
    return nullptr;
}

bool tpointerconstnode::compare_data(const tnode* other) const {
    return tnode::compare_data(other) &&
           value == static_cast<const tpointerconstnode*>(other)->value;
}

tnode* tpointerconstnode::copy_node() const {
    auto* n = static_cast<tpointerconstnode*>(tnode::copy_node());
    n->typedef_ = typedef_;
    n->value = value;
    return n;
}

// ---------------------------------------------------------------------------------------------
// tstringconstnode

tstringconstnode* tstringconstnode::create(const std::string& s) {
    return create_from_buffer(s);
}

tstringconstnode* tstringconstnode::create_wide(const _tcompilerwidestring* ws) {
    auto* n = new_node_of<tstringconstnode>(stringconstnode_class);
    n->init(stringconstn);
    widestring_init(n->value_ws);
    widestring_copy(ws, n->value_ws);
    n->len = widestring_length(ws);
    n->cst_type = cst_widestring;
    return n;
}

tstringconstnode* tstringconstnode::create_from_buffer(std::string buffer) {
    auto* n = new_node_of<tstringconstnode>(stringconstnode_class);
    n->init(stringconstn);
    n->len = static_cast<int32_t>(buffer.size());
    n->value_str = std::move(buffer);
    n->cst_type = cst_conststring;
    return n;
}

tstringconstnode::~tstringconstnode() {
    if (value_ws) widestring_free(value_ws);
}

void tstringconstnode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    abstract_error();
}

void tstringconstnode::write_to_unit_file(Tcompilerkqufile&) {
    abstract_error();
}

void tstringconstnode::build_deref() {
    abstract_error();
}

void tstringconstnode::resolve_deref() {
    abstract_error();
}

tnode* tstringconstnode::type_check() {
    // Least form: a constant string is a ShortString here, not its own array type.
    switch (cst_type) {
    case cst_conststring:
    case cst_shortstring: resultdef = predef_shortstring; break;
    case cst_longstring: resultdef = predef_longstring; break;
    case cst_ansistring: resultdef = predef_ansistring; break;
    case cst_widestring: resultdef = predef_widestring; break;
    }
    return nullptr;
}

tnode* tstringconstnode::first_pass() {
    // An empty ansi or wide string is a nil pointer at run time.
    const bool nil_pointer = len == 0 && (cst_type == cst_ansistring || cst_type == cst_widestring);
    expectloc = nil_pointer ? LOC_CONSTANT : LOC_CREFERENCE;
    return nullptr;
}

bool tstringconstnode::compare_data(const tnode* other) const {
    // The characters are not compared: equal constants share their label once placed.
    const auto* o = static_cast<const tstringconstnode*>(other);
    return tnode::compare_data(other) && len == o->len && lab_str == o->lab_str;
}

tnode* tstringconstnode::copy_node() const {
    auto* n = static_cast<tstringconstnode*>(tnode::copy_node());
    n->value_str = value_str;
    if (value_ws) {
        widestring_init(n->value_ws);
        widestring_copy(value_ws, n->value_ws);
    }
    n->len = len;
    n->lab_str = lab_str;
    n->cst_type = cst_type;
    return n;
}

// ---------------------------------------------------------------------------------------------
// tsetconstnode

tsetconstnode* tsetconstnode::create(const tkqunormalset* value, tdef* def) {
    auto* n = new_node_of<tsetconstnode>(setconstnode_class);
    n->init(setconstn, nullptr);
    if (value) n->value_set = std::make_unique<tkqunormalset>(*value);
    n->typedef_ = def;
    return n;
}

void tsetconstnode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    abstract_error();
}

void tsetconstnode::write_to_unit_file(Tcompilerkqufile&) {
    abstract_error();
}

void tsetconstnode::build_deref() {
    abstract_error();
}

void tsetconstnode::resolve_deref() {
    abstract_error();
}

tnode* tsetconstnode::type_check() {
    resultdef = typedef_;
    return nullptr;
}

tnode* tsetconstnode::first_pass() {
    const auto* set = dynamic_cast<const tsetdef*>(typedef_);
    expectloc = set && set->settype == smallset ? LOC_CONSTANT : LOC_CREFERENCE;
    return nullptr;
}

bool tsetconstnode::compare_data(const tnode* other) const {
    const auto* o = static_cast<const tsetconstnode*>(other);
    if (!tunarynode::compare_data(other)) return false;
    if (!value_set || !o->value_set) return !value_set && !o->value_set;
    return *value_set == *o->value_set;
}

tnode* tsetconstnode::copy_node() const {
    auto* n = static_cast<tsetconstnode*>(tunarynode::copy_node());
    n->typedef_ = typedef_;
    if (value_set) n->value_set = std::make_unique<tkqunormalset>(*value_set);
    n->lab_set = lab_set;
    return n;
}

// ---------------------------------------------------------------------------------------------
// tnilnode

tnilnode* tnilnode::create() {
    auto* n = new_node_of<tnilnode>(nilnode_class);
    n->init(niln);
    return n;
}

tnode* tnilnode::type_check() {
    resultdef = predef_void_pointer;
    return nullptr;
}

tnode* tnilnode::first_pass() {
    expectloc = LOC_CONSTANT;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// tguidconstnode

tguidconstnode* tguidconstnode::create(const tguid& guid) {
    auto* n = new_node_of<tguidconstnode>(guidconstnode_class);
    n->init(guidconstn);
    n->value = guid;
    return n;
}

void tguidconstnode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    abstract_error();
}

void tguidconstnode::write_to_unit_file(Tcompilerkqufile&) {
    abstract_error();
}

tnode* tguidconstnode::type_check() {
    resultdef = rec_tguid_def;
    return nullptr;
}

tnode* tguidconstnode::first_pass() {
    expectloc = LOC_CREFERENCE;
    return nullptr;
}

bool tguidconstnode::compare_data(const tnode* other) const {
    // Equal GUIDs are the ones with the same text form.
    return tnode::compare_data(other) &&
           value == static_cast<const tguidconstnode*>(other)->value;
}

tnode* tguidconstnode::copy_node() const {
    auto* n = static_cast<tguidconstnode*>(tnode::copy_node());
    n->value = value;
    return n;
}

// ---------------------------------------------------------------------------------------------
// tdataconstnode

tdataconstnode* tdataconstnode::create() {
    auto* n = new_node_of<tdataconstnode>(dataconstnode_class);
    n->init(dataconstn);
    n->data = std::make_unique<tdynamicarray>(128);
    return n;
}

tdataconstnode::~tdataconstnode() = default;

void tdataconstnode::create_from_unit_file(tnodetype, Tcompilerkqufile&) {
    abstract_error();
}

void tdataconstnode::write_to_unit_file(Tcompilerkqufile&) {
    abstract_error();
}

tnode* tdataconstnode::type_check() {
    abstract_error();
}

tnode* tdataconstnode::first_pass() {
    abstract_error();
}

bool tdataconstnode::compare_data(const tnode*) const {
    abstract_error();
}

tnode* tdataconstnode::copy_node() const {
    abstract_error();
}

void tdataconstnode::print_data(std::ostream&) const {
    abstract_error();
}

void tdataconstnode::append(const void*, int32_t) {
    abstract_error();
}

void tdataconstnode::align(uint16_t) {
    abstract_error();
}

// ---------------------------------------------------------------------------------------------
// Helpers

tordconstnode* new_int_const_node(int64_t) {
    abstract_error();
}

tordconstnode* new_enum_const_node(tenumsym*) {
    abstract_error();
}

int64_t get_const_int64(tnode*) {
    abstract_error();
}

bool is_resourcestring_load(tnode*) {
    abstract_error();
}

bool is_empty_set_node(tnode*) {
    abstract_error();
}

tnode* const_symbol_to_node(tconstsym* sym) {
    if (sym->consttyp != constord) abstract_error();
    return tordconstnode::create(sym->valueord, sym->constdef, false);
}

void change_string_const_type(tstringconstnode*, tdef*) {
    abstract_error();
}

void constnode_unit_init() {
    ordconstnode_class = &node_class_of<tordconstnode>;
    realconstnode_class = &node_class_of<trealconstnode>;
    pointerconstnode_class = &node_class_of<tpointerconstnode>;
    stringconstnode_class = &node_class_of<tstringconstnode>;
    setconstnode_class = &node_class_of<tsetconstnode>;
    nilnode_class = &node_class_of<tnilnode>;
    guidconstnode_class = &node_class_of<tguidconstnode>;
}

} // namespace kqc
