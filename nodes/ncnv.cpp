// The type-conversion node, its folding, first pass and code-generation dispatch, the per-kind
// type checks, and the is/as nodes.
//
// Placeholders still here: `ttypeconvnode::type_check` and `first_pass` (least forms: the target
// type with the kind `types_compare` gives, the operand's location); `simplify` (folds nothing);
// the first-pass operations, the per-kind type checks, `generate_code_by_kind`,
// `typecheck_by_convtype`, `firstpass_by_convtype`, and the passes of the is and as nodes
// (abstract).
#include "nodes/ncnv.h"

#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/htypechk.h"
#include "nodes/pass_1.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// ttypeconvnode

ttypeconvnode* ttypeconvnode::create(tnode* node, tdef* def) {
    if (!def) raise_internal_error(200103281);
    auto* n = new_node_of<ttypeconvnode>(typeconvnode_class);
    n->init(typeconvn, node);
    n->totypedef = def;
    if (node) n->fileinfo = node->fileinfo;
    return n;
}

ttypeconvnode* ttypeconvnode::create_explicit(tnode* node, tdef* def) {
    ttypeconvnode* n = create(node, def);
    n->flags.include(nf_explicit);
    return n;
}

ttypeconvnode* ttypeconvnode::create_internal(tnode* node, tdef* def) {
    ttypeconvnode* n = create_explicit(node, def);
    n->flags.include(nf_internal);
    return n;
}

ttypeconvnode* ttypeconvnode::create_proc_to_procvar(tnode* node) {
    ttypeconvnode* n = create(node, predef_void);
    n->convtype = tc_proc_2_procvar;
    return n;
}

void ttypeconvnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    totypedef_deref = file.get_deref();
    convtype = file.get_enum<tconverttype>(tconverttype_count);
    file.check_read_error();
}

void ttypeconvnode::write_to_unit_file(Tcompilerkqufile& file) {
    tunarynode::write_to_unit_file(file);
    file.put_deref(totypedef_deref);
    file.put_byte(convtype);
}

void ttypeconvnode::build_deref() {
    tunarynode::build_deref();
    totypedef_deref.build(totypedef);
}

void ttypeconvnode::resolve_deref() {
    tunarynode::resolve_deref();
    totypedef = totypedef_deref.resolve_def();
    // The target type is never nil; a stored node without one is damage.
    if (!totypedef) kqu_corrupt();
}

tnode* ttypeconvnode::type_check() {
    // Least form: the kind the type comparison gives, nothing refused, nothing folded.
    resultdef = totypedef;
    run_type_check(left);
    if (codegen_error) return nullptr;
    if (convtype == tc_none) {
        tcompare_defs_options options;
        if (flags.contains(nf_explicit)) options.include(cdo_explicit);
        if (flags.contains(nf_internal)) options.include(cdo_internal);
        tprocdef* operatorpd = nullptr;
        if (types_compare(left->resultdef, totypedef, left->nodetype, convtype, operatorpd,
                          options) == te_incompatible)
            convtype = tc_equal;
    }
    return nullptr;
}

tnode* ttypeconvnode::first_pass() {
    // Least form: the value stays where the operand is.
    run_first_pass(left);
    if (codegen_error) return nullptr;
    expectloc = left->expectloc;
    copy_left_register_needs(this);
    return nullptr;
}

tnode* ttypeconvnode::simplify() {
    return nullptr;
}

void ttypeconvnode::mark_written() {
    if (left) left->mark_written();
}

bool ttypeconvnode::compare_data(const tnode* other) const {
    return tunarynode::compare_data(other) &&
           convtype == static_cast<const ttypeconvnode*>(other)->convtype;
}

tnode* ttypeconvnode::copy_node() const {
    auto* n = static_cast<ttypeconvnode*>(tunarynode::copy_node());
    n->convtype = convtype;
    n->totypedef = totypedef;
    return n;
}

void ttypeconvnode::print_info(std::ostream& out) const {
    tunarynode::print_info(out);
    out << ", convtype = " << tconverttype_names[convtype];
}

tnode* ttypeconvnode::first_int_to_int() {
    abstract_error();
}

tnode* ttypeconvnode::first_cstring_to_pchar() {
    abstract_error();
}

tnode* ttypeconvnode::first_cstring_to_int() {
    abstract_error();
}

tnode* ttypeconvnode::first_string_to_chararray() {
    abstract_error();
}

tnode* ttypeconvnode::first_char_to_string() {
    abstract_error();
}

tnode* ttypeconvnode::first_nothing() {
    abstract_error();
}

tnode* ttypeconvnode::first_array_to_pointer() {
    abstract_error();
}

tnode* ttypeconvnode::first_int_to_real() {
    abstract_error();
}

tnode* ttypeconvnode::first_real_to_real() {
    abstract_error();
}

tnode* ttypeconvnode::first_pointer_to_array() {
    abstract_error();
}

tnode* ttypeconvnode::first_cchar_to_pchar() {
    abstract_error();
}

tnode* ttypeconvnode::first_bool_to_int() {
    abstract_error();
}

tnode* ttypeconvnode::first_int_to_bool() {
    abstract_error();
}

tnode* ttypeconvnode::first_bool_to_bool() {
    abstract_error();
}

tnode* ttypeconvnode::first_proc_to_procvar() {
    abstract_error();
}

tnode* ttypeconvnode::first_load_smallset() {
    abstract_error();
}

tnode* ttypeconvnode::first_cord_to_pointer() {
    abstract_error();
}

tnode* ttypeconvnode::first_ansistring_to_pchar() {
    abstract_error();
}

tnode* ttypeconvnode::first_arrayconstructor_to_set() {
    abstract_error();
}

tnode* ttypeconvnode::first_class_to_intf() {
    abstract_error();
}

tnode* ttypeconvnode::first_char_to_char() {
    abstract_error();
}

void ttypeconvnode::call_generate_int_to_int() {
    generate_int_to_int();
}

void ttypeconvnode::call_generate_abstract1() {
    generate_abstract1();
}

void ttypeconvnode::call_generate_cstring_to_pchar() {
    generate_cstring_to_pchar();
}

void ttypeconvnode::call_generate_cstring_to_int() {
    generate_cstring_to_int();
}

void ttypeconvnode::call_generate_string_to_chararray() {
    generate_string_to_chararray();
}

void ttypeconvnode::call_generate_array_to_pointer() {
    generate_array_to_pointer();
}

void ttypeconvnode::call_generate_pointer_to_array() {
    generate_pointer_to_array();
}

void ttypeconvnode::call_generate_abstract2() {
    generate_abstract2();
}

void ttypeconvnode::call_generate_char_to_string() {
    generate_char_to_string();
}

void ttypeconvnode::call_generate_int_to_real() {
    generate_int_to_real();
}

void ttypeconvnode::call_generate_real_to_real() {
    generate_real_to_real();
}

void ttypeconvnode::call_generate_cord_to_pointer() {
    generate_cord_to_pointer();
}

void ttypeconvnode::call_generate_proc_to_procvar() {
    generate_proc_to_procvar();
}

void ttypeconvnode::call_generate_bool_to_int() {
    generate_bool_to_int();
}

void ttypeconvnode::call_generate_int_to_bool() {
    generate_int_to_bool();
}

void ttypeconvnode::call_generate_bool_to_bool() {
    generate_bool_to_bool();
}

void ttypeconvnode::call_generate_abstract3() {
    generate_abstract3();
}

void ttypeconvnode::call_generate_ansistring_to_pchar() {
    generate_ansistring_to_pchar();
}

void ttypeconvnode::call_generate_class_to_intf() {
    generate_class_to_intf();
}

void ttypeconvnode::call_generate_char_to_char() {
    generate_char_to_char();
}

void ttypeconvnode::call_generate_nothing() {
    generate_nothing();
}

void ttypeconvnode::generate_int_to_int() {
    abstract_error();
}

void ttypeconvnode::generate_abstract1() {
    abstract_error();
}

void ttypeconvnode::generate_cstring_to_pchar() {
    abstract_error();
}

void ttypeconvnode::generate_cstring_to_int() {
    abstract_error();
}

void ttypeconvnode::generate_string_to_chararray() {
    abstract_error();
}

void ttypeconvnode::generate_array_to_pointer() {
    abstract_error();
}

void ttypeconvnode::generate_pointer_to_array() {
    abstract_error();
}

void ttypeconvnode::generate_abstract2() {
    abstract_error();
}

void ttypeconvnode::generate_char_to_string() {
    abstract_error();
}

void ttypeconvnode::generate_int_to_real() {
    abstract_error();
}

void ttypeconvnode::generate_real_to_real() {
    abstract_error();
}

void ttypeconvnode::generate_cord_to_pointer() {
    abstract_error();
}

void ttypeconvnode::generate_proc_to_procvar() {
    abstract_error();
}

void ttypeconvnode::generate_bool_to_int() {
    abstract_error();
}

void ttypeconvnode::generate_int_to_bool() {
    abstract_error();
}

void ttypeconvnode::generate_bool_to_bool() {
    abstract_error();
}

void ttypeconvnode::generate_abstract3() {
    abstract_error();
}

void ttypeconvnode::generate_ansistring_to_pchar() {
    abstract_error();
}

void ttypeconvnode::generate_class_to_intf() {
    abstract_error();
}

void ttypeconvnode::generate_char_to_char() {
    abstract_error();
}

void ttypeconvnode::generate_nothing() {
    abstract_error();
}

void ttypeconvnode::generate_code_by_kind(tconverttype) {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_string_to_string() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_char_to_string() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_char_to_chararray() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_pchar_to_string() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_cchar_to_pchar() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_cstring_to_pchar() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_cstring_to_int() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_string_to_chararray() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_chararray_to_string() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_int_to_int() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_real_to_real() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_int_to_real() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_real_to_currency() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_proc_to_procvar() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_arrayconstructor_to_set() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_cord_to_pointer() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_intf_to_guid() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_char_to_char() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_dynarray_to_openarray() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_pwchar_to_string() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_variant_to_dynarray() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_dynarray_to_variant() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_variant_to_enum() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_enum_to_variant() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_interface_to_variant() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_variant_to_interface() {
    abstract_error();
}

tnode* ttypeconvnode::typecheck_array_to_dynarray() {
    abstract_error();
}

// ---------------------------------------------------------------------------------------------
// tisnode, tasnode

tisnode* tisnode::create(tnode* instance, tnode* cls) {
    auto* n = new_node_of<tisnode>(isnode_class);
    n->init(isn, instance, cls);
    return n;
}

tnode* tisnode::type_check() {
    abstract_error();
}

tnode* tisnode::first_pass() {
    abstract_error();
}

tasnode* tasnode::create(tnode* instance, tnode* cls) {
    auto* n = new_node_of<tasnode>(asnode_class);
    n->init(asn, instance, cls);
    return n;
}

tasnode::~tasnode() {
    delete call;
}

tnode* tasnode::type_check() {
    abstract_error();
}

tnode* tasnode::first_pass() {
    abstract_error();
}

tnode* tasnode::copy_node() const {
    auto* n = static_cast<tasnode*>(tbinarynode::copy_node());
    n->call = call ? call->copy_node() : nullptr;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace {

/// Both sets, of different set kinds: retyping would change the storage.
bool is_other_set_kind(tdef* from, tdef* to) {
    return from->typ == setdef && to->typ == setdef &&
           static_cast<tsetdef*>(from)->settype != static_cast<tsetdef*>(to)->settype;
}

/// The shared part of the two conversion helpers; `make` builds the wrapper.
void insert_conversion(tnode*& p, tdef* def, ttypeconvnode* (*make)(tnode*, tdef*)) {
    if (!p->resultdef) {
        const bool saved_error = codegen_error;
        codegen_error = false;
        run_type_check(p);
        const bool failed = codegen_error;
        codegen_error = failed || saved_error;
        if (failed) return;
    }
    if (types_equal(p->resultdef, def) && !is_other_set_kind(p->resultdef, def)) {
        p->resultdef = def;
        return;
    }
    p = make(p, def);
    run_type_check(p);
}

} // namespace

void insert_type_conversion(tnode*& p, tdef* def) {
    insert_conversion(p, def, ttypeconvnode::create);
}

void insert_internal_type_conversion(tnode*& p, tdef* def) {
    insert_conversion(p, def, ttypeconvnode::create_internal);
}

tnode* typecheck_by_convtype(ttypeconvnode*, tconverttype) {
    abstract_error();
}

tnode* firstpass_by_convtype(ttypeconvnode*, tconverttype) {
    abstract_error();
}

bool typeconv_keeps_representation(ttypeconvnode* p) {
    tdef* from = p->left->resultdef;
    tdef* to = p->totypedef;
    const int32_t from_size = from->size();
    const int32_t to_size = to->size();
    // A narrower view of a variable needs the variable in memory.
    if (to_size < from_size) make_not_regable(p->left, vr_addr);
    const tconverttype kind = p->convtype;
    if (kind == tc_equal || is_void_type(from) || from->typ == formaldef) return true;
    if (kind == tc_int_2_int)
        return from_size == to_size ||
               (current_settings.mode_switches.contains(m_tp7) && to_size < from_size);
    if (kind == tc_int_2_bool || kind == tc_bool_2_int)
        return p->flags.contains(nf_explicit) && from_size == to_size;
    return false;
}

void convnode_unit_init() {
    typeconvnode_class = &node_class_of<ttypeconvnode>;
    asnode_class = &node_class_of<tasnode>;
    isnode_class = &node_class_of<tisnode>;
}

} // namespace kqc
