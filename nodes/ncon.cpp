// Constant nodes and the helpers that build and read constants.
//
// Placeholders still here: the type checks and first passes (least forms: each constant's own
// type, no range check, the plain location of the kind); every stored form, comparison, copy and
// dump but the ordinal constant's; `tdataconstnode::append`, `align`; and the helpers `new_int_const_node`,
// `new_enum_const_node`, `get_const_int64`, `is_resourcestring_load`, `is_empty_set_node`,
// `const_symbol_to_node`, `change_string_const_type` (abstract).
#include "nodes/ncon.h"

#include "infra/cclasses.h"
#include "infra/runerror.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"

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

bool tordconstnode::compare_data(const tnode*) const {
    abstract_error();
}

tnode* tordconstnode::copy_node() const {
    abstract_error();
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

bool trealconstnode::compare_data(const tnode*) const {
    abstract_error();
}

tnode* trealconstnode::copy_node() const {
    abstract_error();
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

bool tpointerconstnode::compare_data(const tnode*) const {
    abstract_error();
}

tnode* tpointerconstnode::copy_node() const {
    abstract_error();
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
    abstract_error();
}

tnode* tstringconstnode::first_pass() {
    abstract_error();
}

bool tstringconstnode::compare_data(const tnode*) const {
    abstract_error();
}

tnode* tstringconstnode::copy_node() const {
    abstract_error();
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
    abstract_error();
}

bool tsetconstnode::compare_data(const tnode*) const {
    abstract_error();
}

tnode* tsetconstnode::copy_node() const {
    abstract_error();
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
    abstract_error();
}

tnode* tguidconstnode::first_pass() {
    abstract_error();
}

bool tguidconstnode::compare_data(const tnode*) const {
    abstract_error();
}

tnode* tguidconstnode::copy_node() const {
    abstract_error();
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

tnode* const_symbol_to_node(tconstsym*) {
    abstract_error();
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
