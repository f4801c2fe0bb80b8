// The type-conversion node: its type check (the match the type comparison gives, the rules of
// explicit and implicit casts, the checked class cast), the folding of constant operands, the
// per-kind type checks that turn string, variant, interface and dynamic-array conversions into
// run-time helper calls, the first pass with its helper calls for emulated floating point and
// small-set loads, the code-generation dispatch, and the is/as nodes.
//
// No placeholders: the `generate_*` operations stay abstract for the code generator's class.
#include "nodes/ncnv.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "infra/widestring.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// A parameter chain from `values` in source order (the chain's head is the last one).
tcallparanode* source_order_params(std::initializer_list<tnode*> values) {
    tcallparanode* head = nullptr;
    for (tnode* v : values)
        head = tcallparanode::create(v, head);
    return head;
}

/// The integer register count becomes 1 when it is 0 or less.
void at_least_one_register(tnode& n) {
    n.registers_int = std::max(n.registers_int, int32_t{1});
}

void include_procinfo_flag(tprocinfoflag flag) {
    if (current_procinfo) current_procinfo->flags.include(flag);
}

/// A constant folded from a conversion that was written or made explicit stays explicit.
void mark_explicit(tnode* folded, const ttypeconvnode& conversion) {
    if (conversion.flags.contains(nf_explicit) || conversion.flags.contains(nf_internal))
        folded->flags.include(nf_explicit);
}

/// The word run-time helper names use for the string kind of `def`.
std::string string_kind(tdef* def) {
    return static_cast<tstringdef*>(def)->string_type_name();
}

/// The signed integer type of `size` bytes; nil for a size no integer has.
tdef* signed_integer_of_size(int32_t size) {
    switch (size) {
    case 1: return predef_shortint;
    case 2: return predef_smallint;
    case 4: return predef_longint;
    case 8: return predef_int64;
    default: return nullptr;
    }
}

/// `v` * `factor` as the 64-bit pattern two's-complement arithmetic gives (no signed overflow).
int64_t wrapping_multiply(int64_t v, int64_t factor) {
    return static_cast<int64_t>(static_cast<uint64_t>(v) * static_cast<uint64_t>(factor));
}

/// The value of an ordinal constant as a real: a QWord above the signed range is positive.
double ordinal_as_real(const tordconstnode& c) {
    if (c.typedef_ && is_64bit_integer_type(c.typedef_) && !is_signed_type(c.typedef_))
        return static_cast<double>(static_cast<uint64_t>(c.value));
    return static_cast<double>(c.value);
}

/// A value of a type that holds a pointer-sized address (pointers, procedure variables, class
/// references).
bool is_address_type(tdef* def) {
    return def->typ == pointerdef || def->typ == procvardef || def->typ == classrefdef;
}

/// Either type is related to the other.
bool related_either_way(tdef* a, tdef* b) {
    return a->is_related(b) || b->is_related(a);
}

/// The class, or one of its ancestors, lists the interface among those it implements.
bool class_implements_interface(tdef* cls, tdef* intf) {
    for (auto* d = static_cast<tobjectdef*>(cls); d; d = d->childof)
        if (d->find_implemented_interface(static_cast<tobjectdef*>(intf))) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ttypeconvnode: construction, stored form, copy and dump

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
    // Every pass of a conversion works on its operand.
    if (!left) kqu_corrupt();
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

// ---------------------------------------------------------------------------------------------
// ttypeconvnode: the type check

namespace {

/// What a step of the type check decided: stop with `result` (nil: the node stays), or go on.
struct tconvstep {
    bool stop = false;
    tnode* result = nullptr;
};

constexpr tconvstep go_on{};

tconvstep stop_with(tnode* result) {
    return {true, result};
}

/// A checked class cast: a block that keeps the operand in a temp (or its address, when it can
/// be written), tests it with `as` against the target class and yields it converted.
tnode* checked_class_cast(ttypeconvnode& n) {
    tdef* operand_type = n.left->resultdef;
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    ttempcreatenode* temp = nullptr;
    tnode* value = nullptr;
    if (check_assignable(n.left, false)) {
        // A designator is tested in place: the temp holds its address.
        temp = ttempcreatenode::create(predef_void_pointer, predef_void_pointer->size(),
                                       tt_persistent, true);
        append_statement(cursor, temp);
        append_statement(cursor, tassignmentnode::create(ttemprefnode::create(temp),
                                                         taddrnode::create_internal(take_left(n))));
        value = ttypeconvnode::create_internal(tderefnode::create(ttemprefnode::create(temp)),
                                               operand_type);
    } else {
        temp = ttempcreatenode::create(operand_type, operand_type->size(), tt_persistent, true);
        append_statement(cursor, temp);
        append_statement(cursor, tassignmentnode::create(ttemprefnode::create(temp), take_left(n)));
        value = ttemprefnode::create(temp);
    }
    append_statement(cursor,
                     tasnode::create(value->copy_node(),
                                     tloadvmtaddrnode::create(ttypenode::create(n.totypedef))));
    append_statement(cursor, ttempdeletenode::create_release_to_normal(temp));
    append_statement(cursor, ttypeconvnode::create_internal(value, n.totypedef));
    return block;
}

/// A routine named without arguments where a procedure variable is expected (the TP and Mac
/// procedure-variable modes): the operand becomes the routine's address or the procedure value
/// the call goes through.
void routine_as_procvar(ttypeconvnode& n) {
    auto* c = static_cast<tcallnode*>(n.left);
    auto* target = static_cast<tprocvardef*>(n.totypedef);
    tnode* operand = nullptr;
    tabstractprocdef* routine = nullptr;
    if (c->right) {
        n.convtype = tc_equal;
        operand = tnode::copy_tree(c->right);
        routine = dynamic_cast<tabstractprocdef*>(c->right->resultdef);
    } else {
        n.convtype = tc_proc_2_procvar;
        tprocsym* sym = c->routine_symbol;
        tprocdef* pd = sym->find_procdef_by_procvar(target);
        // No overload matches: the first one is taken, and the check below reports it.
        if (!pd) pd = sym->get_procdef(0);
        tloadnode* load = tloadnode::create_procvar(sym, pd, sym->owner);
        if (sym->owner && sym->owner->table_type == ObjectSymtable) {
            tnode* frame = c->take_methodpointer_code();
            load->set_parent_frame(frame ? frame : load_self_node());
        }
        operand = load;
        run_type_check(operand);
        routine = pd;
    }
    delete n.left;
    n.left = operand;
    if (!n.flags.contains(nf_explicit) &&
        procedure_to_procvar_compare(routine, target) == te_incompatible)
        report_incompatible_types(n.left->resultdef, n.totypedef);
}

/// A normal set into a larger one: a temporary of the larger type is emptied and then given the
/// smaller set's bytes, so that nothing past the smaller set is read.
tnode* widened_set(ttypeconvnode& n) {
    tdef* to = n.totypedef;
    tdef* from = n.left->resultdef;
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    auto* temp = ttempcreatenode::create(to, to->size(), tt_persistent, true);
    append_statement(cursor, temp);
    const tkqunormalset empty{};
    append_statement(cursor, tassignmentnode::create(ttemprefnode::create(temp),
                                                     tsetconstnode::create(&empty, to)));
    append_statement(cursor, tassignmentnode::create(
                                 ttypeconvnode::create_internal(ttemprefnode::create(temp), from),
                                 take_left(n)));
    append_statement(cursor, ttempdeletenode::create_release_to_normal(temp));
    append_statement(cursor, ttemprefnode::create(temp));
    return block;
}

/// Step 5 for types that compare equal: the operand is retyped and replaces the node, except
/// between a small and a normal set, which always keeps a conversion, and into a larger normal
/// set. A smaller normal set takes the first bytes of a larger one.
tconvstep equal_types(ttypeconvnode& n) {
    if (tnode* folded = n.simplify()) return stop_with(folded);
    tdef* from = n.left->resultdef;
    tdef* to = n.totypedef;
    if (from->typ == setdef && to->typ == setdef && !is_small_set_type(from) &&
        !is_small_set_type(to) && to->size() > from->size() && n.left->nodetype != setconstn)
        return stop_with(widened_set(n));
    if (from->typ == setdef && to->typ == setdef &&
        is_small_set_type(from) != is_small_set_type(to)) {
        if (n.left->nodetype == setconstn) {
            // The 32 bytes of a set constant serve both layouts.
            auto* c = static_cast<tsetconstnode*>(n.left);
            c->resultdef = to;
            c->typedef_ = to;
            return stop_with(take_left(n));
        }
        n.convtype = is_small_set_type(to) ? tc_normal_2_smallset : tc_load_smallset;
        return stop_with(nullptr);
    }
    if (n.convtype == tc_equal || n.convtype == tc_not_possible) {
        n.left->resultdef = to;
        if (n.flags.contains(nf_explicit) && n.left->nodetype == addrn)
            n.left->flags.include(nf_typedaddr);
        return stop_with(take_left(n));
    }
    return go_on;
}

/// Step 5 for an explicit cast between incompatible types: the storage is reinterpreted.
tconvstep explicit_reinterpretation(ttypeconvnode& n) {
    n.convtype = tc_equal;
    tdef* to = n.totypedef;
    if (n.left->nodetype == ordconstn) {
        if (tdef* as_integer = signed_integer_of_size(to->size()))
            insert_internal_type_conversion(n.left, as_integer);
        else
            emit_codegen_message2(msgid::type_e_illegaltypeconversion,
                                  n.left->resultdef->type_description(), to->type_description());
    }
    tdef* from = n.left->resultdef;
    if ((!def_is_int_regable(to) && !def_is_fpu_regable(to)) ||
        (from->typ == floatdef && to->typ != floatdef))
        make_not_regable(n.left, vr_addr);
    if (is_class_or_interface_type(from) && is_class_or_interface_type(to)) {
        if (!n.flags.contains(nf_internal) && !related_either_way(from, to)) {
            const std::string a = qualified_type_name(from, to);
            const std::string b = qualified_type_name(to, from);
            if (is_interface_type(to) && !is_interface_type(from))
                emit_codegen_message2(msgid::type_e_classorobjecttypes, a, b);
            else
                emit_codegen_message2(msgid::type_w_classtypesandarenot, a, b);
        }
        if (n.localswitches.contains(cs_check_object) && !n.flags.contains(nf_internal))
            return stop_with(checked_class_cast(n));
        return go_on;
    }
    const bool untyped_dereference = n.left->nodetype == derefn && is_void_type(n.left->resultdef);
    if (from->typ != formaldef && !untyped_dereference &&
        (is_open_array_type(from) || is_array_constructor_type(from) || from->size() != to->size()))
        emit_codegen_message2(msgid::type_e_illegaltypeconversion, from->type_description(),
                              to->type_description());
    return go_on;
}

tconvstep incompatible_types(ttypeconvnode& n) {
    const bool procvar_mode = current_settings.mode_switches.contains(m_tp_procvar) ||
                              current_settings.mode_switches.contains(m_mac_procvar);
    if (n.left->nodetype == calln && n.totypedef->typ == procvardef && procvar_mode &&
        count_visible_parameters(static_cast<tcallnode*>(n.left)) == 0) {
        routine_as_procvar(n);
        return stop_with(nullptr);
    }
    if (n.flags.contains(nf_explicit)) return explicit_reinterpretation(n);
    report_incompatible_types(n.left->resultdef, n.totypedef);
    return go_on;
}

/// A user-defined conversion operator: the operand becomes the argument of its call.
tnode* operator_call(ttypeconvnode& n, tprocdef* operatorpd) {
    include_procinfo_flag(pi_do_call);
    ++operatorpd->procsym->refs;
    tcallnode* call = tcallnode::create(source_order_params({take_left(n)}), operatorpd->procsym,
                                        operatorpd->procsym->owner, nullptr, {});
    call->routine_def = operatorpd;
    return call;
}

/// Step 5: the match of the operand's type and the target, and what follows from it.
tconvstep decide_conversion(ttypeconvnode& n) {
    tcompare_defs_options options{cdo_check_operator, cdo_allow_variant};
    if (n.flags.contains(nf_explicit)) options.include(cdo_explicit);
    if (n.flags.contains(nf_internal)) options.include(cdo_internal);
    tprocdef* operatorpd = nullptr;
    const tequaltype eq = types_compare(n.left->resultdef, n.totypedef, n.left->nodetype,
                                        n.convtype, operatorpd, options);
    switch (eq) {
    case te_convert_operator: return stop_with(operator_call(n, operatorpd));
    case te_exact:
    case te_equal: return equal_types(n);
    case te_convert_l1:
    case te_convert_l2:
    case te_convert_l3:
        if (tnode* folded = n.simplify()) return stop_with(folded);
        return go_on;
    case te_incompatible: return incompatible_types(n);
    }
    raise_internal_error(200211231);
}

/// Step 6: a hint (equal sizes) or warning that a cast between an ordinal and a pointer-like
/// value depends on the target's pointer size.
void check_pointer_portability(ttypeconvnode& n) {
    if (n.flags.contains(nf_internal) || n.left->nodetype == ordconstn) return;
    tdef* from = n.left->resultdef;
    tdef* to = n.totypedef;
    if (is_void_type(from)) return;
    if ((from->typ == orddef && is_address_type(to)) ||
        (is_address_type(from) && to->typ == orddef))
        emit_codegen_message(from->size() == to->size() ? msgid::type_h_conversionbetweenordinals
                                                        : msgid::type_w_conversionbetweenordinals);
}

} // namespace

tnode* ttypeconvnode::type_check() {
    resultdef = totypedef;
    run_type_check(left);
    // A conversion to a type that failed: its error is reported.
    if (error_count() > 0 && (!totypedef || totypedef->typ == errordef || has_error(left))) {
        resultdef = error_def;
        codegen_error = true;
    }
    if (codegen_error) return nullptr;

    if (flags.contains(nf_absolute)) {
        convtype = tc_equal;
        if (!def_is_int_regable(totypedef) && !def_is_fpu_regable(totypedef))
            make_not_regable(left, vr_addr);
        return nullptr;
    }
    if (!flags.contains(nf_load_procvar) && totypedef->typ != recorddef &&
        totypedef->typ != setdef && totypedef->typ != procvardef &&
        left->resultdef->typ == procvardef)
        procvar_to_call(left, true);
    if (totypedef->typ != arraydef && is_array_constructor_type(left->resultdef)) {
        arrayconstructor_to_set(left);
        run_type_check(left);
        if (codegen_error) return nullptr;
    }
    // A kind set before (by a constructor, or on a copy already checked) skips the comparison.
    if (convtype == tc_none) {
        const tconvstep step = decide_conversion(*this);
        if (step.stop) return step.result;
    }
    check_pointer_portability(*this);
    if (tnode* folded = simplify()) return folded;
    return typecheck_by_convtype(this, convtype);
}

// ---------------------------------------------------------------------------------------------
// ttypeconvnode: folding

namespace {

/// An ordinal constant operand.
tnode* fold_ordinal(ttypeconvnode& n) {
    auto* c = static_cast<tordconstnode*>(n.left);
    if (n.totypedef->typ == pointerdef && n.convtype != tc_cchar_2_pchar) {
        tnode* folded = tpointerconstnode::create(
            static_cast<uint32_t>(static_cast<uint64_t>(c->value)), n.totypedef);
        mark_explicit(folded, n);
        return folded;
    }
    // A currency value holds ten thousand times the number: its per-kind check scales it
    // instead of retyping it.
    const bool currency_source =
        c->typedef_ && is_currency_type(c->typedef_) && !is_currency_type(n.totypedef);
    if (!is_ordinal_type(n.totypedef) || n.convtype == tc_char_2_char || currency_source)
        return nullptr;
    c->typedef_ = n.totypedef;
    c->resultdef = n.totypedef;
    mark_explicit(c, n);
    check_constant_range(n.totypedef, c->value, n.flags.contains(nf_explicit));
    return take_left(n);
}

/// A pointer constant operand.
tnode* fold_pointer(ttypeconvnode& n) {
    auto* c = static_cast<tpointerconstnode*>(n.left);
    if (n.totypedef->typ == pointerdef) {
        c->typedef_ = n.totypedef;
        c->resultdef = n.totypedef;
        mark_explicit(c, n);
        return take_left(n);
    }
    if (!is_ordinal_type(n.totypedef)) return nullptr;
    tnode* folded =
        tordconstnode::create(int64_t{c->value}, n.totypedef, !n.flags.contains(nf_explicit));
    mark_explicit(folded, n);
    return folded;
}

/// A nil operand.
tnode* fold_nil(ttypeconvnode& n) {
    tdef* to = n.totypedef;
    tnode* folded = nullptr;
    if (to->typ == orddef) {
        folded = tordconstnode::create(0, to, true);
    } else if (to->typ == pointerdef) {
        folded = tnilnode::create();
        folded->resultdef = to;
    } else if (to->typ == procvardef &&
               static_cast<tprocvardef*>(to)->procoptions.contains(po_methodpointer)) {
        // A nil method pointer is two words: the conversion builds it.
        return nullptr;
    } else {
        n.left->resultdef = to;
        folded = take_left(n);
    }
    mark_explicit(folded, n);
    return folded;
}

} // namespace

tnode* ttypeconvnode::simplify() {
    if (!left) return nullptr;
    if (left->nodetype == ordconstn) return fold_ordinal(*this);
    if (left->nodetype == pointerconstn) return fold_pointer(*this);
    if (left->nodetype == niln) return fold_nil(*this);
    if (left->nodetype != realconstn ||
        (convtype != tc_real_2_currency && convtype != tc_real_2_real))
        return nullptr;
    // A real constant: the currency scaling first, then the value retyped.
    tnode* outcome =
        convtype == tc_real_2_currency ? typecheck_real_to_currency() : typecheck_real_to_real();
    if (!outcome) outcome = take_left(*this);
    if (outcome->nodetype != realconstn) return outcome;
    tnode* folded =
        trealconstnode::create(static_cast<trealconstnode*>(outcome)->value_real, totypedef);
    mark_explicit(folded, *this);
    delete outcome;
    return folded;
}

// ---------------------------------------------------------------------------------------------
// ttypeconvnode: the first pass

tnode* ttypeconvnode::first_pass() {
    run_first_pass(left);
    if (codegen_error) return nullptr;
    copy_left_register_needs(this);
    expectloc = left->expectloc;
    return firstpass_by_convtype(this, convtype);
}

tnode* ttypeconvnode::first_nothing() {
    return nullptr;
}

tnode* ttypeconvnode::first_int_to_int() {
    tdef* from = left->resultdef;
    if (!is_void_type(from)) {
        const int32_t to_size = resultdef->size();
        const int32_t from_size = from->size();
        // Widening needs the value in a register; so does narrowing a register variable, which
        // must not be cut in place.
        if ((left->expectloc != LOC_REGISTER && to_size > from_size) ||
            (left->expectloc == LOC_CREGISTER && to_size < from_size))
            expectloc = LOC_REGISTER;
    }
    registers_int = std::max(registers_int, is_64bit_or_currency_type(resultdef) ? 2 : 1);
    return nullptr;
}

tnode* ttypeconvnode::first_char_to_char() {
    return first_int_to_int();
}

tnode* ttypeconvnode::first_cstring_to_pchar() {
    registers_int = 1;
    expectloc = LOC_REGISTER;
    return nullptr;
}

tnode* ttypeconvnode::first_cstring_to_int() {
    // The type check always folds this kind.
    raise_internal_error(200510014);
}

tnode* ttypeconvnode::first_string_to_chararray() {
    expectloc = left->expectloc;
    return nullptr;
}

tnode* ttypeconvnode::first_char_to_string() {
    // The code generator builds a one-character short string in a temp.
    expectloc = LOC_REFERENCE;
    return nullptr;
}

tnode* ttypeconvnode::first_array_to_pointer() {
    expectloc = LOC_REGISTER;
    at_least_one_register(*this);
    return nullptr;
}

tnode* ttypeconvnode::first_ansistring_to_pchar() {
    return first_array_to_pointer();
}

tnode* ttypeconvnode::first_class_to_intf() {
    return first_array_to_pointer();
}

tnode* ttypeconvnode::first_pointer_to_array() {
    expectloc = LOC_REFERENCE;
    at_least_one_register(*this);
    return nullptr;
}

namespace {

/// An explicit cast between equal sizes of a value in memory or in a register variable
/// reinterprets it where it is.
bool reinterprets_in_place(const ttypeconvnode& n) {
    return n.flags.contains(nf_explicit) && n.resultdef->size() == n.left->resultdef->size() &&
           (n.left->expectloc == LOC_CREFERENCE || n.left->expectloc == LOC_REFERENCE ||
            n.left->expectloc == LOC_CREGISTER);
}

/// The helper that converts an integer operand to a real, by target system and operand type;
/// `widen` tells that a LongWord operand must first become an Int64, whose helper converts every
/// LongWord value exactly.
std::string int_to_real_helper(tdef* from, tdef* to, bool& widen) {
    widen = false;
    const bool wide = is_64bit_or_currency_type(from);
    const bool is_unsigned = !is_signed_type(from);
    if (is_wince_target()) {
        if (wide) return is_unsigned ? "UI64TOD" : "I64TOD";
        return is_unsigned ? "UTOD" : "ITOD";
    }
    const std::string suffix = is_double_type(to) ? "float64" : "float32";
    // Signed helpers would see the values of 2^31 (2^63) and above as negative numbers.
    if (wide) return (is_unsigned ? "uint64_to_" : "int64_to_") + suffix;
    if (is_unsigned && from->size() == 4) {
        widen = true;
        return "int64_to_" + suffix;
    }
    return "int32_to_" + suffix;
}

} // namespace

tnode* ttypeconvnode::first_int_to_bool() {
    if (reinterprets_in_place(*this)) return nullptr;
    expectloc = LOC_REGISTER;
    at_least_one_register(*this);
    return nullptr;
}

tnode* ttypeconvnode::first_bool_to_int() {
    if (reinterprets_in_place(*this)) return nullptr;
    if (resultdef->size() > 4)
        return ttypeconvnode::create(ttypeconvnode::create_internal(take_left(*this), predef_ulong),
                                     resultdef);
    expectloc = LOC_REGISTER;
    at_least_one_register(*this);
    return nullptr;
}

tnode* ttypeconvnode::first_bool_to_bool() {
    if (left->expectloc == LOC_JUMP || left->expectloc == LOC_FLAGS) return nullptr;
    expectloc = LOC_REGISTER;
    at_least_one_register(*this);
    return nullptr;
}

tnode* ttypeconvnode::first_int_to_real() {
    // Currency is a scaled 64-bit integer: its helper is the Int64 one.
    if (is_currency_type(left->resultdef)) left->resultdef = predef_int64;
    bool widen = false;
    const std::string name = int_to_real_helper(left->resultdef, resultdef, widen);
    tnode* operand = take_left(*this);
    if (widen) operand = ttypeconvnode::create_internal(operand, predef_int64);
    tcallnode* call = tcallnode::create_compilerproc(name, source_order_params({operand}));
    if (is_wince_target()) return call;
    return ttypeconvnode::create_internal(call, resultdef);
}

tnode* ttypeconvnode::first_real_to_real() {
    if (!use_soft_float_helpers()) {
        registers_fpu = std::max(registers_fpu, int32_t{1});
        expectloc = LOC_FPUREGISTER;
        return nullptr;
    }
    // The emulation handles single and double precision only (a stored tree may hold anything).
    auto float_kind = [](tdef* def) {
        auto* f = dynamic_cast<tfloatdef*>(def);
        return f ? f->floattype : s80real;
    };
    const tfloattype from = float_kind(left->resultdef);
    const tfloattype to = float_kind(resultdef);
    const bool wince = is_wince_target();
    if (from != s32real && from != s64real) raise_internal_error(wince ? 2005082702 : 200610153);
    if (from == s32real && to != s32real && to != s64real)
        raise_internal_error(wince ? 2005082703 : 200610152);
    if (from == s64real && to != s32real && to != s64real)
        raise_internal_error(wince ? 2005082704 : 200610151);
    if (from == to) return take_left(*this);
    const bool narrowing = from == s64real;
    if (wince)
        return tcallnode::create_compilerproc(narrowing ? "DTOS" : "STOD",
                                              source_order_params({take_left(*this)}));
    tnode* operand = take_left(*this);
    insert_internal_type_conversion(
        operand, lookup_system_type(narrowing ? "FLOAT64" : "FLOAT32REC")->typedef_);
    tnode* call = tcallnode::create_compilerproc(
        narrowing ? "float64_to_float32" : "float32_to_float64", source_order_params({operand}));
    return ttypeconvnode::create_explicit(call, resultdef);
}

tnode* ttypeconvnode::first_cchar_to_pchar() {
    raise_internal_error(200104021);
}

tnode* ttypeconvnode::first_proc_to_procvar() {
    // A nested routine's address needs its frame.
    if (auto* pd = dynamic_cast<tabstractprocdef*>(left->resultdef);
        pd && pd->parast && pd->parast->level > 1)
        include_procinfo_flag(pi_needs_stackframe);
    auto* target = dynamic_cast<tabstractprocdef*>(resultdef);
    if (!target || target->is_address_only()) {
        registers_int = std::max(left->registers_int, int32_t{1});
        expectloc = LOC_REGISTER;
        return nullptr;
    }
    // A method pointer is built from the routine and the object in memory.
    if (left->expectloc != LOC_CREFERENCE && left->expectloc != LOC_REFERENCE)
        emit_codegen_message(msgid::parser_e_illegalexpression);
    return nullptr;
}

tnode* ttypeconvnode::first_load_smallset() {
    tnode* operand = take_left(*this);
    insert_internal_type_conversion(operand, lookup_system_type(rtlname::small_set_type)->typedef_);
    return tcallnode::create_compilerproc_typed("zvk_set_load_small",
                                                source_order_params({operand}), resultdef);
}

tnode* ttypeconvnode::first_cord_to_pointer() {
    raise_internal_error(200104043);
}

tnode* ttypeconvnode::first_arrayconstructor_to_set() {
    raise_internal_error(200104022);
}

// ---------------------------------------------------------------------------------------------
// ttypeconvnode: code generation, dispatched per kind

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

// ---------------------------------------------------------------------------------------------
// The per-kind tables

namespace {

using tfirstpassop = tnode* (ttypeconvnode::*)();
using tgenerateop = void (ttypeconvnode::*)();
using ttypecheckop = tnode* (ttypeconvnode::*)();

/// The first-pass operation of a kind; nil for the kinds the type check always replaces.
constexpr tfirstpassop firstpass_op(tconverttype kind) {
    switch (kind) {
    case tc_none:
    case tc_string_2_string:
    case tc_pchar_2_string:
    case tc_chararray_2_string:
    case tc_real_2_currency:
    case tc_pwchar_2_string:
    case tc_variant_2_dynarray:
    case tc_dynarray_2_variant:
    case tc_variant_2_enum:
    case tc_enum_2_variant:
    case tc_interface_2_variant:
    case tc_variant_2_interface:
    case tc_array_2_dynarray: return nullptr;
    case tc_equal:
    case tc_not_possible:
    case tc_char_2_chararray:
    case tc_intf_2_string:
    case tc_intf_2_guid:
    case tc_normal_2_smallset:
    case tc_dynarray_2_openarray: return &ttypeconvnode::first_nothing;
    case tc_char_2_string: return &ttypeconvnode::first_char_to_string;
    case tc_cchar_2_pchar: return &ttypeconvnode::first_cchar_to_pchar;
    case tc_cstring_2_pchar: return &ttypeconvnode::first_cstring_to_pchar;
    case tc_cstring_2_int: return &ttypeconvnode::first_cstring_to_int;
    case tc_ansistring_2_pchar: return &ttypeconvnode::first_ansistring_to_pchar;
    case tc_string_2_chararray: return &ttypeconvnode::first_string_to_chararray;
    case tc_array_2_pointer: return &ttypeconvnode::first_array_to_pointer;
    case tc_pointer_2_array: return &ttypeconvnode::first_pointer_to_array;
    case tc_int_2_int: return &ttypeconvnode::first_int_to_int;
    case tc_int_2_bool: return &ttypeconvnode::first_int_to_bool;
    case tc_bool_2_bool: return &ttypeconvnode::first_bool_to_bool;
    case tc_bool_2_int: return &ttypeconvnode::first_bool_to_int;
    case tc_real_2_real: return &ttypeconvnode::first_real_to_real;
    case tc_int_2_real: return &ttypeconvnode::first_int_to_real;
    case tc_proc_2_procvar: return &ttypeconvnode::first_proc_to_procvar;
    case tc_arrayconstructor_2_set: return &ttypeconvnode::first_arrayconstructor_to_set;
    case tc_load_smallset: return &ttypeconvnode::first_load_smallset;
    case tc_cord_2_pointer: return &ttypeconvnode::first_cord_to_pointer;
    case tc_class_2_intf: return &ttypeconvnode::first_class_to_intf;
    case tc_char_2_char: return &ttypeconvnode::first_char_to_char;
    }
    return nullptr;
}

/// The code-generation dispatcher of a kind; the kinds without code of their own generate
/// nothing beyond their operand.
constexpr tgenerateop generate_op(tconverttype kind) {
    switch (kind) {
    case tc_char_2_string: return &ttypeconvnode::call_generate_char_to_string;
    case tc_cstring_2_pchar: return &ttypeconvnode::call_generate_cstring_to_pchar;
    case tc_cstring_2_int: return &ttypeconvnode::call_generate_cstring_to_int;
    case tc_ansistring_2_pchar: return &ttypeconvnode::call_generate_ansistring_to_pchar;
    case tc_string_2_chararray: return &ttypeconvnode::call_generate_string_to_chararray;
    case tc_array_2_pointer: return &ttypeconvnode::call_generate_array_to_pointer;
    case tc_pointer_2_array: return &ttypeconvnode::call_generate_pointer_to_array;
    case tc_int_2_int: return &ttypeconvnode::call_generate_int_to_int;
    case tc_int_2_bool: return &ttypeconvnode::call_generate_int_to_bool;
    case tc_bool_2_bool: return &ttypeconvnode::call_generate_bool_to_bool;
    case tc_bool_2_int: return &ttypeconvnode::call_generate_bool_to_int;
    case tc_real_2_real: return &ttypeconvnode::call_generate_real_to_real;
    case tc_int_2_real: return &ttypeconvnode::call_generate_int_to_real;
    case tc_proc_2_procvar: return &ttypeconvnode::call_generate_proc_to_procvar;
    case tc_cord_2_pointer: return &ttypeconvnode::call_generate_cord_to_pointer;
    case tc_class_2_intf: return &ttypeconvnode::call_generate_class_to_intf;
    case tc_char_2_char: return &ttypeconvnode::call_generate_char_to_char;
    case tc_none:
    case tc_equal:
    case tc_not_possible:
    case tc_char_2_chararray:
    case tc_pchar_2_string:
    case tc_cchar_2_pchar:
    case tc_chararray_2_string:
    case tc_string_2_string:
    case tc_real_2_currency:
    case tc_arrayconstructor_2_set:
    case tc_load_smallset:
    case tc_intf_2_string:
    case tc_intf_2_guid:
    case tc_normal_2_smallset:
    case tc_dynarray_2_openarray:
    case tc_pwchar_2_string:
    case tc_variant_2_dynarray:
    case tc_dynarray_2_variant:
    case tc_variant_2_enum:
    case tc_enum_2_variant:
    case tc_interface_2_variant:
    case tc_variant_2_interface:
    case tc_array_2_dynarray: return &ttypeconvnode::call_generate_nothing;
    }
    return &ttypeconvnode::call_generate_nothing;
}

/// The per-kind type check of a kind; nil where the general check is all there is.
constexpr ttypecheckop typecheck_op(tconverttype kind) {
    switch (kind) {
    case tc_none:
    case tc_equal:
    case tc_not_possible:
    case tc_ansistring_2_pchar:
    case tc_array_2_pointer:
    case tc_pointer_2_array:
    case tc_int_2_bool:
    case tc_bool_2_bool:
    case tc_bool_2_int:
    case tc_load_smallset:
    case tc_intf_2_string:
    case tc_class_2_intf:
    case tc_normal_2_smallset: return nullptr;
    case tc_string_2_string: return &ttypeconvnode::typecheck_string_to_string;
    case tc_char_2_string: return &ttypeconvnode::typecheck_char_to_string;
    case tc_char_2_chararray: return &ttypeconvnode::typecheck_char_to_chararray;
    case tc_pchar_2_string: return &ttypeconvnode::typecheck_pchar_to_string;
    case tc_cchar_2_pchar: return &ttypeconvnode::typecheck_cchar_to_pchar;
    case tc_cstring_2_pchar: return &ttypeconvnode::typecheck_cstring_to_pchar;
    case tc_cstring_2_int: return &ttypeconvnode::typecheck_cstring_to_int;
    case tc_string_2_chararray: return &ttypeconvnode::typecheck_string_to_chararray;
    case tc_chararray_2_string: return &ttypeconvnode::typecheck_chararray_to_string;
    case tc_int_2_int: return &ttypeconvnode::typecheck_int_to_int;
    case tc_real_2_real: return &ttypeconvnode::typecheck_real_to_real;
    case tc_int_2_real: return &ttypeconvnode::typecheck_int_to_real;
    case tc_real_2_currency: return &ttypeconvnode::typecheck_real_to_currency;
    case tc_proc_2_procvar: return &ttypeconvnode::typecheck_proc_to_procvar;
    case tc_arrayconstructor_2_set: return &ttypeconvnode::typecheck_arrayconstructor_to_set;
    case tc_cord_2_pointer: return &ttypeconvnode::typecheck_cord_to_pointer;
    case tc_intf_2_guid: return &ttypeconvnode::typecheck_intf_to_guid;
    case tc_char_2_char: return &ttypeconvnode::typecheck_char_to_char;
    case tc_dynarray_2_openarray: return &ttypeconvnode::typecheck_dynarray_to_openarray;
    case tc_pwchar_2_string: return &ttypeconvnode::typecheck_pwchar_to_string;
    case tc_variant_2_dynarray: return &ttypeconvnode::typecheck_variant_to_dynarray;
    case tc_dynarray_2_variant: return &ttypeconvnode::typecheck_dynarray_to_variant;
    case tc_variant_2_enum: return &ttypeconvnode::typecheck_variant_to_enum;
    case tc_enum_2_variant: return &ttypeconvnode::typecheck_enum_to_variant;
    case tc_interface_2_variant: return &ttypeconvnode::typecheck_interface_to_variant;
    case tc_variant_2_interface: return &ttypeconvnode::typecheck_variant_to_interface;
    case tc_array_2_dynarray: return &ttypeconvnode::typecheck_array_to_dynarray;
    }
    return nullptr;
}

/// A table of 40 entries, one per conversion kind, filled from the kind's switch.
template <typename Op> constexpr auto table_of(Op (*entry)(tconverttype)) {
    std::array<Op, tconverttype_count> table{};
    for (unsigned i = 0; i < tconverttype_count; ++i)
        table[i] = entry(static_cast<tconverttype>(i));
    return table;
}

constexpr auto firstpass_table = table_of(firstpass_op);
constexpr auto generate_table = table_of(generate_op);
constexpr auto typecheck_table = table_of(typecheck_op);
static_assert(firstpass_table.size() == tconverttype_count &&
              generate_table.size() == tconverttype_count &&
              typecheck_table.size() == tconverttype_count);

/// A kind read from a damaged tree is no index into the tables.
tconverttype checked_kind(tconverttype kind) {
    if (kind >= tconverttype_count) raise_internal_error(200312081);
    return kind;
}

} // namespace

void ttypeconvnode::generate_code_by_kind(tconverttype kind) {
    (this->*generate_table[checked_kind(kind)])();
}

tnode* typecheck_by_convtype(ttypeconvnode* p, tconverttype kind) {
    const ttypecheckop op = typecheck_table[checked_kind(kind)];
    return op ? (p->*op)() : nullptr;
}

tnode* firstpass_by_convtype(ttypeconvnode* p, tconverttype kind) {
    const tfirstpassop op = firstpass_table[checked_kind(kind)];
    if (!op) raise_internal_error(200312081);
    return (p->*op)();
}

// ---------------------------------------------------------------------------------------------
// ttypeconvnode: the per-kind type checks

namespace {

/// A call of the helper `name` whose result has the conversion's type.
tnode* typed_helper_call(const ttypeconvnode& n, const std::string& name,
                         std::initializer_list<tnode*> values) {
    return tcallnode::create_compilerproc_typed(name, source_order_params(values), n.resultdef);
}

/// Helper names longer than this are cut.
constexpr std::size_t max_helper_name = 31;

} // namespace

tnode* ttypeconvnode::typecheck_string_to_string() {
    if (left->nodetype == stringconstn) {
        change_string_const_type(static_cast<tstringconstnode*>(left), resultdef);
        return take_left(*this);
    }
    const std::string name =
        ("zvk_" + string_kind(left->resultdef) + "_to_" + string_kind(resultdef))
            .substr(0, max_helper_name);
    // A short-string result is cut to the target's length, which High of it gives.
    if (is_shortstring_type(resultdef)) {
        tnode* high = tinlinenode::create(inl_high, false, copy_node());
        return typed_helper_call(*this, name, {high, take_left(*this)});
    }
    return typed_helper_call(*this, name, {take_left(*this)});
}

tnode* ttypeconvnode::typecheck_char_to_string() {
    if (left->nodetype == ordconstn) {
        const int64_t code = static_cast<tordconstnode*>(left)->value;
        tstringconstnode* s = nullptr;
        if (is_widestring_type(resultdef) || is_widechar_type(left->resultdef)) {
            // A WideChar keeps its 16-bit code; narrowing to a byte string happens below.
            pcompilerwidestring ws = nullptr;
            widestring_init(ws);
            widestring_append_char(ws, static_cast<tcompilerwidechar>(code));
            s = tstringconstnode::create_wide(ws);
            widestring_free(ws);
        } else {
            s = tstringconstnode::create(std::string(1, static_cast<char>(code)));
        }
        change_string_const_type(s, resultdef);
        return s;
    }
    if (!is_shortstring_type(resultdef))
        return typed_helper_call(*this, "zvk_char_to_" + string_kind(resultdef),
                                 {take_left(*this)});
    // A short string of one character is the length byte 1 and the character: as a Word in the
    // target's memory order the first pass stores it at once.
    insert_internal_type_conversion(left, predef_byte);
    tnode* word = nullptr;
    if (target_info.endian == endian_little)
        word = taddnode::create(orn,
                                tshlshrnode::create(shln, take_left(*this), new_int_const_node(8)),
                                new_int_const_node(1));
    else
        word = taddnode::create(orn, take_left(*this), new_int_const_node(256));
    left = ttypeconvnode::create_internal(word, predef_word);
    run_type_check(left);
    return nullptr;
}

tnode* ttypeconvnode::typecheck_char_to_chararray() {
    if (resultdef->size() == 1) return nullptr;
    // Converted in place, so that a fatal error on the way leaves the value owned by this node.
    insert_type_conversion(left, predef_shortstring);
    insert_type_conversion(left, resultdef);
    return take_left(*this);
}

tnode* ttypeconvnode::typecheck_pchar_to_string() {
    return typed_helper_call(*this, "zvk_pchar_to_" + string_kind(resultdef), {take_left(*this)});
}

tnode* ttypeconvnode::typecheck_pwchar_to_string() {
    return typed_helper_call(*this, "zvk_pwidechar_to_" + string_kind(resultdef),
                             {take_left(*this)});
}

tnode* ttypeconvnode::typecheck_cchar_to_pchar() {
    insert_type_conversion(left, is_pwidechar_type(resultdef)
                                     ? static_cast<tdef*>(predef_widestring)
                                     : static_cast<tdef*>(predef_shortstring));
    // Checked again from the start as the conversion of a string constant.
    convtype = tc_none;
    return type_check();
}

tnode* ttypeconvnode::typecheck_cstring_to_pchar() {
    if (is_pwidechar_type(resultdef))
        insert_type_conversion(left, predef_widestring);
    else if (is_pchar_type(resultdef) && is_widestring_type(left->resultdef))
        insert_type_conversion(left, predef_ansistring);
    return nullptr;
}

tnode* ttypeconvnode::typecheck_cstring_to_int() {
    if (left->nodetype != stringconstn) raise_internal_error(200510012);
    auto* s = static_cast<tstringconstnode*>(left);
    if (s->len != 4) {
        emit_codegen_message2(msgid::type_e_illegaltypeconversion,
                              left->resultdef->type_description(), resultdef->type_description());
        return nullptr;
    }
    // The four characters read as a big-endian number: the first is the top byte.
    uint32_t v = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t c = s->cst_type == cst_widestring
                               ? widestring_get_char(s->value_ws, i) & 0xFF
                               : static_cast<uint8_t>(s->value_str[i]);
        v = (v << 8) | c;
    }
    return tordconstnode::create(int64_t{v}, predef_ulong, false);
}

tnode* ttypeconvnode::typecheck_string_to_chararray() {
    auto* array = static_cast<tarraydef*>(resultdef);
    if (array->highrange < array->lowrange) raise_internal_error(200501051);
    const int64_t length = int64_t{array->highrange} - array->lowrange + 1;
    const bool widechars = array->elementdef && is_widechar_type(array->elementdef);
    if (left->nodetype == stringconstn &&
        static_cast<tstringconstnode*>(left)->cst_type == cst_conststring) {
        const int32_t len = static_cast<tstringconstnode*>(left)->len;
        // A constant that fits an array of Char is placed as it is.
        if (!widechars && length >= len) return nullptr;
        insert_type_conversion(left, widechars   ? static_cast<tdef*>(predef_widestring)
                                     : len > 255 ? static_cast<tdef*>(predef_ansistring)
                                                 : static_cast<tdef*>(predef_shortstring));
    }
    const std::string name = "zvk_" + string_kind(left->resultdef) + "_to_" +
                             (widechars ? "widechar" : "char") + "array";
    return typed_helper_call(*this, name, {longint_const(length), take_left(*this)});
}

tnode* ttypeconvnode::typecheck_chararray_to_string() {
    auto* array = static_cast<tarraydef*>(left->resultdef);
    const bool widechars = array->elementdef && is_widechar_type(array->elementdef);
    const std::string name = std::string("zvk_") + (widechars ? "widechar" : "char") + "array_to_" +
                             string_kind(resultdef);
    tnode* zero_based = tordconstnode::create(array->lowrange == 0 ? 1 : 0, predef_boolean, false);
    return typed_helper_call(*this, name, {take_left(*this), zero_based});
}

namespace {

/// The product of a copy of the conversion `n` (typed, so not checked again) and `factor`, or the
/// quotient (`kind` divn or slashn), marked as currency arithmetic.
tnode* rescaled_copy(const ttypeconvnode& n, tnodetype kind, tnode* factor) {
    tnode* copy = n.copy_node();
    tnode* r = kind == divn ? static_cast<tnode*>(tmoddivnode::create(divn, copy, factor))
                            : static_cast<tnode*>(taddnode::create(kind, copy, factor));
    r->flags.include(nf_is_currency);
    return r;
}

/// `operand` scaled by 10000 (`muln`) or its inverse (`slashn`) in its own real type, checked.
void rescale_real_operand(tnode*& operand, tnodetype kind) {
    operand = taddnode::create(kind, operand, trealconstnode::create(10000.0, operand->resultdef));
    operand->flags.include(nf_is_currency);
    run_type_check(operand);
}

} // namespace

tnode* ttypeconvnode::typecheck_int_to_int() {
    const bool to_currency = is_currency_type(resultdef);
    const bool from_currency = is_currency_type(left->resultdef);
    if (left->nodetype == ordconstn) {
        int64_t v = static_cast<tordconstnode*>(left)->value;
        if (to_currency) {
            v = wrapping_multiply(v, 10000);
        } else if (resultdef->typ == pointerdef) {
            return tpointerconstnode::create(static_cast<uint32_t>(static_cast<uint64_t>(v)),
                                             resultdef);
        } else if (from_currency) {
            v /= 10000; // truncates towards zero
        }
        return tordconstnode::create(v, resultdef, false);
    }
    if (left->nodetype == pointerconstn) {
        const uint32_t p = static_cast<tpointerconstnode*>(left)->value;
        if (resultdef->typ == pointerdef) return tpointerconstnode::create(p, resultdef);
        return tordconstnode::create(to_currency ? int64_t{p} * 10000 : int64_t{p}, resultdef,
                                     false);
    }
    if (to_currency)
        return rescaled_copy(*this, muln, tordconstnode::create(10000, resultdef, false));
    if (from_currency)
        return rescaled_copy(*this, divn, tordconstnode::create(10000, resultdef, false));
    return nullptr;
}

tnode* ttypeconvnode::typecheck_int_to_real() {
    const bool to_currency = is_currency_type(resultdef);
    const bool from_currency = is_currency_type(left->resultdef);
    if (left->nodetype == ordconstn) {
        double d = ordinal_as_real(*static_cast<tordconstnode*>(left));
        if (to_currency)
            d *= 10000.0;
        else if (from_currency)
            d /= 10000.0;
        return trealconstnode::create(d, resultdef);
    }
    if (to_currency) return rescaled_copy(*this, muln, trealconstnode::create(10000.0, resultdef));
    if (from_currency)
        return rescaled_copy(*this, slashn, trealconstnode::create(10000.0, resultdef));
    return nullptr;
}

tnode* ttypeconvnode::typecheck_real_to_real() {
    const bool to_currency = is_currency_type(resultdef);
    const bool from_currency = is_currency_type(left->resultdef);
    if (from_currency && !to_currency)
        rescale_real_operand(left, slashn);
    else if (to_currency && !from_currency)
        rescale_real_operand(left, muln);
    return nullptr;
}

tnode* ttypeconvnode::typecheck_real_to_currency() {
    if (!is_currency_type(resultdef)) raise_internal_error(200304221);
    if (left->nodetype == realconstn) {
        // The scaled constant, folded here as the product's own folding would.
        auto* c = static_cast<trealconstnode*>(left);
        c->value_real *= 10000.0;
        // Ties go to the even neighbour (the default rounding mode); a value beyond the Int64
        // range is left to the run-time rounding.
        const double rounded = std::nearbyint(c->value_real);
        if (std::isfinite(rounded) && rounded >= -9223372036854775808.0 &&
            rounded < 9223372036854775808.0)
            return tordconstnode::create(static_cast<int64_t>(rounded), resultdef, false);
    } else {
        rescale_real_operand(left, muln);
    }
    return typed_helper_call(*this, "zvk_round_real", {take_left(*this)});
}

tnode* ttypeconvnode::typecheck_proc_to_procvar() {
    auto* pd = dynamic_cast<tprocdef*>(left->resultdef);
    if (!pd) return nullptr;
    auto* pv = new tprocvardef(pd->parast->level);
    pv->proctypeoption = pd->proctypeoption;
    pv->proccalloption = pd->proccalloption;
    pv->procoptions = pd->procoptions;
    pv->returndef = pd->returndef;
    if (pd->owner && pd->owner->table_type == ObjectSymtable)
        pv->procoptions.include(po_methodpointer);
    if (pd->owner && pd->owner->table_type == localsymtable) pv->procoptions.include(po_local);
    if (left->nodetype == loadn && !static_cast<tloadnode*>(left)->left)
        pv->procoptions.include(po_addressonly);
    for (int32_t i = 0; pd->paras && i < pd->paras->count(); ++i) {
        auto* para = static_cast<tparavarsym*>(pd->paras->get(i));
        auto* copy = new tparavarsym(para->real_name(), para->paranr, para->varspez, para->vardef,
                                     para->varoptions);
        copy->paraloc = para->paraloc;
        copy->localloc = para->localloc;
        copy->initialloc = para->initialloc;
        pv->parast->insert(copy);
    }
    pv->rebuild_para_list();
    resultdef = pv;
    return nullptr;
}

tnode* ttypeconvnode::typecheck_arrayconstructor_to_set() {
    if (left->nodetype != arrayconstructorn) raise_internal_error(5546);
    tnode* set = take_left(*this);
    arrayconstructor_to_set(set);
    return set;
}

tnode* ttypeconvnode::typecheck_cord_to_pointer() {
    if (left->nodetype != ordconstn) raise_internal_error(200104023);
    const int64_t v = static_cast<tordconstnode*>(left)->value;
    return tpointerconstnode::create(static_cast<uint32_t>(static_cast<uint64_t>(v)), resultdef);
}

tnode* ttypeconvnode::typecheck_intf_to_guid() {
    auto* intf = static_cast<tobjectdef*>(left->resultdef);
    if (!intf->iidguid) return nullptr;
    return tguidconstnode::create(*intf->iidguid);
}

tnode* ttypeconvnode::typecheck_char_to_char() {
    if (left->nodetype != ordconstn) return nullptr;
    const int64_t v = static_cast<tordconstnode*>(left)->value;
    tdef* from = left->resultdef;
    if (is_widechar_type(from) && is_char_type(resultdef))
        return tordconstnode::create(
            static_cast<uint8_t>(unicode_to_source_char(static_cast<tcompilerwidechar>(v))),
            resultdef, false);
    if (is_char_type(from) && is_widechar_type(resultdef))
        return tordconstnode::create(source_char_to_unicode(static_cast<uint8_t>(v)), resultdef,
                                     false);
    raise_internal_error(200105131);
}

tnode* ttypeconvnode::typecheck_dynarray_to_openarray() {
    tnode* pointer = take_left(*this);
    insert_internal_type_conversion(pointer, predef_void_pointer);
    tnode* elements = tderefnode::create(pointer);
    elements->flags.include(nf_no_checkpointer);
    elements->resultdef = resultdef;
    return elements;
}

tnode* ttypeconvnode::typecheck_variant_to_dynarray() {
    return typed_helper_call(*this, "zvk_variant_to_dynarray",
                             {take_left(*this), init_rtti_address(resultdef)});
}

tnode* ttypeconvnode::typecheck_dynarray_to_variant() {
    tdef* array = left->resultdef;
    return typed_helper_call(*this, "zvk_dynarray_to_variant",
                             {ttypeconvnode::create_explicit(take_left(*this), predef_void_pointer),
                              init_rtti_address(array)});
}

tnode* ttypeconvnode::typecheck_variant_to_enum() {
    return ttypeconvnode::create_internal(
        ttypeconvnode::create_internal(take_left(*this), predef_native_int), resultdef);
}

tnode* ttypeconvnode::typecheck_enum_to_variant() {
    return ttypeconvnode::create_internal(
        ttypeconvnode::create_internal(take_left(*this), predef_native_int), predef_variant);
}

tnode* ttypeconvnode::typecheck_interface_to_variant() {
    tdef* idispatch = lookup_system_type("IDISPATCH")->typedef_;
    const bool dispatch = left->resultdef->is_related(idispatch);
    return typed_helper_call(*this,
                             dispatch ? "zvk_idispatch_to_variant" : "zvk_interface_to_variant",
                             {take_left(*this)});
}

tnode* ttypeconvnode::typecheck_variant_to_interface() {
    tdef* idispatch = lookup_system_type("IDISPATCH")->typedef_;
    const bool dispatch = resultdef->is_related(idispatch);
    return typed_helper_call(*this,
                             dispatch ? "zvk_variant_to_idispatch" : "zvk_variant_to_interface",
                             {take_left(*this)});
}

tnode* ttypeconvnode::typecheck_array_to_dynarray() {
    auto* source = static_cast<tarraydef*>(left->resultdef);
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    auto* result = ttempcreatenode::create(resultdef, resultdef->size(), tt_persistent, true);
    auto* count =
        ttempcreatenode::create(predef_native_int, predef_native_int->size(), tt_persistent, false);
    append_statement(cursor, result);
    append_statement(cursor, count);
    append_statement(cursor,
                     tassignmentnode::create(ttemprefnode::create_offset(count, 0),
                                             longint_const(int64_t{source->highrange} + 1)));
    append_statement(
        cursor,
        tcallnode::create_compilerproc(
            "zvk_dynarray_setlength",
            source_order_params(
                {ttypeconvnode::create_internal(ttemprefnode::create(result), predef_void_pointer),
                 init_rtti_address(resultdef), longint_const(1),
                 taddrnode::create_internal(ttemprefnode::create(count))})));
    append_statement(cursor, ttempdeletenode::create(count));
    // The elements are copied into the new array's storage as one block of the source's type.
    tnode* storage =
        ttypeconvnode::create_internal(tderefnode::create(ttypeconvnode::create_internal(
                                           ttemprefnode::create(result), predef_void_pointer)),
                                       source);
    append_statement(cursor, tassignmentnode::create(storage, take_left(*this)));
    append_statement(cursor, ttempdeletenode::create_release_to_normal(result));
    append_statement(cursor, ttemprefnode::create(result));
    return block;
}

// ---------------------------------------------------------------------------------------------
// tisnode, tasnode

tisnode* tisnode::create(tnode* instance, tnode* cls) {
    auto* n = new_node_of<tisnode>(isnode_class);
    n->init(isn, instance, cls);
    return n;
}

namespace {

/// Checks both operands of a class test (the class side first with `class_side_first`) and marks
/// them read; false after an error.
bool check_class_test_operands(tbinarynode& n, bool class_side_first) {
    run_type_check(class_side_first ? n.right : n.left);
    run_type_check(class_side_first ? n.left : n.right);
    mark_variable_state(n.left, vs_read, {vsf_must_be_valid});
    mark_variable_state(n.right, vs_read, {vsf_must_be_valid});
    return !codegen_error;
}

/// A test against a class reference: the instance must be of a class related to `cls`; the
/// names in 4039 are qualified with `qualified`.
void check_class_reference_test(tdef* instance, tdef* cls, bool qualified) {
    if (!is_class_type(instance))
        emit_codegen_message1(msgid::type_e_classtypeexpectedbut, instance->type_name());
    else if (!related_either_way(instance, cls))
        emit_codegen_message2(msgid::type_e_classorobjecttypes,
                              qualified ? qualified_type_name(instance, cls)
                                        : instance->type_name(),
                              qualified ? qualified_type_name(cls, instance) : cls->type_name());
}

} // namespace

tnode* tisnode::type_check() {
    if (!check_class_test_operands(*this, false)) return nullptr;
    tdef* ld = left->resultdef;
    tdef* rd = right->resultdef;
    if (rd->typ == classrefdef) {
        check_class_reference_test(ld, static_cast<tclassrefdef*>(rd)->pointeddef, false);
    } else if (is_interface_type(rd)) {
        if (is_class_type(ld)) {
            if (!class_implements_interface(ld, rd))
                emit_codegen_message2(msgid::type_e_classorobjecttypes, qualified_type_name(ld, rd),
                                      qualified_type_name(rd, ld));
        } else if (is_interface_type(ld)) {
            if (!related_either_way(ld, rd))
                emit_codegen_message2(msgid::type_e_classorobjecttypes, qualified_type_name(ld, rd),
                                      qualified_type_name(rd, ld));
        } else {
            emit_codegen_message1(msgid::type_e_classtypeexpectedbut, ld->type_name());
        }
    } else {
        emit_codegen_message1(msgid::type_e_classorinterfacetype, rd->type_name());
        resultdef = predef_boolean;
        return nullptr;
    }
    resultdef = predef_boolean;
    if (is_interface_type(rd) && right->nodetype == typen && !codegen_error)
        if (tnode* test = interface_test()) return test;
    tnode* instance = left;
    tnode* cls = right;
    left = nullptr;
    right = nullptr;
    return tcallnode::create_compilerproc("zvk_do_is", source_order_params({cls, instance}));
}

tnode* tisnode::interface_test() {
    auto* intf = static_cast<tobjectdef*>(right->resultdef);
    const bool class_instance = is_class_type(left->resultdef);
    // Only a COM interface instance answers questions, through QueryInterface.
    if (!class_instance && !is_com_interface_type(left->resultdef)) {
        emit_codegen_message1(msgid::type_e_classorcominterface, left->resultdef->type_name());
        return nullptr;
    }
    // A class is asked for a COM interface by its GUID, for a CORBA one by its identifier
    // string, as its interface table records them.
    const bool by_guid = !class_instance || intf->objecttype != odt_interfacecorba;
    if (by_guid ? !intf->iidguid || *intf->iidguid == tguid{} : intf->iidstr.value_or("").empty()) {
        emit_codegen_message1(msgid::parser_e_interfacehasnointerface, intf->type_name());
        return nullptr;
    }
    tnode* key = by_guid ? static_cast<tnode*>(tguidconstnode::create(*intf->iidguid))
                         : tstringconstnode::create(*intf->iidstr);
    tnode* instance = left;
    left = nullptr;
    const char* helper = !class_instance ? "zvk_intf_is"
                         : by_guid       ? "zvk_class_is_intf"
                                         : "zvk_class_is_corbaintf";
    return tcallnode::create_compilerproc(helper, source_order_params({key, instance}));
}

tnode* tisnode::first_pass() {
    // The type check always replaces the node by a helper call.
    raise_internal_error(200204254);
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
    if (!check_class_test_operands(*this, true)) return nullptr;
    tdef* ld = left->resultdef;
    tdef* rd = right->resultdef;
    if (rd->typ == classrefdef) {
        tdef* cls = static_cast<tclassrefdef*>(rd)->pointeddef;
        check_class_reference_test(ld, cls, true);
        resultdef = cls;
    } else if (is_interface_type(rd)) {
        if (!is_class_type(ld) && !is_com_interface_type(ld))
            emit_codegen_message1(msgid::type_e_classorcominterface, ld->type_name());
        resultdef = rd;
        if (right->nodetype == typen) {
            auto* intf = static_cast<tobjectdef*>(rd);
            if (!intf->iidguid) raise_internal_error(200206282);
            delete right;
            right = tguidconstnode::create(*intf->iidguid);
            run_type_check(right);
        }
    } else {
        emit_codegen_message1(msgid::type_e_classorinterfacetype, rd->type_name());
    }
    return nullptr;
}

tnode* tasnode::first_pass() {
    if (call) return nullptr;
    tnode* instance = left;
    tnode* cls = right;
    const bool class_instance = is_class_type(instance->resultdef);
    left = nullptr;
    right = nullptr;
    if (class_instance && cls->resultdef->typ == classrefdef)
        call = tcallnode::create_compilerproc_typed(
            "zvk_do_as", source_order_params({cls, instance}), resultdef);
    else
        call = ttypeconvnode::create_internal(
            tcallnode::create_compilerproc(class_instance ? "zvk_class_as_intf" : "zvk_intf_as",
                                           source_order_params({cls, instance})),
            resultdef);
    run_first_pass(call);
    if (!codegen_error) {
        expectloc = call->expectloc;
        registers_int = call->registers_int;
        registers_fpu = call->registers_fpu;
    }
    return nullptr;
}

tnode* tasnode::copy_node() const {
    auto* n = static_cast<tasnode*>(tbinarynode::copy_node());
    n->call = call ? call->copy_node() : nullptr;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace {

/// Both sets, of different set kinds or sizes: retyping would change the storage.
bool is_other_set_kind(tdef* from, tdef* to) {
    return from->typ == setdef && to->typ == setdef &&
           (static_cast<tsetdef*>(from)->settype != static_cast<tsetdef*>(to)->settype ||
            from->size() != to->size());
}

/// An integer constant that fits the other integer type `def` takes it in place: the outcome
/// of the conversion's check and folding, without making the conversion. False (nothing
/// changed) where the conversion may do more: a value out of range is reported.
bool retype_integer_constant(tnode* p, tdef* def, bool internal) {
    if (p->nodetype != ordconstn || p->flags.contains(nf_error) || !is_integer_type(def) ||
        is_64bit_integer_type(def) || !is_integer_type(p->resultdef))
        return false;
    auto* c = static_cast<tordconstnode*>(p);
    if (c->typedef_ && is_currency_type(c->typedef_)) return false;
    int64_t low = 0;
    int64_t high = 0;
    type_range(def, low, high);
    if (c->value < low || c->value > high) return false;
    tcompare_defs_options options{cdo_check_operator, cdo_allow_variant};
    if (internal) options += {cdo_explicit, cdo_internal};
    tconverttype convtype = tc_none;
    tprocdef* operatorpd = nullptr;
    const tequaltype eq =
        types_compare(c->resultdef, def, ordconstn, convtype, operatorpd, options);
    if ((eq != te_convert_l1 && eq != te_convert_l2 && eq != te_convert_l3) ||
        convtype == tc_char_2_char)
        return false;
    c->typedef_ = def;
    c->resultdef = def;
    if (internal) c->flags.include(nf_explicit);
    return true;
}

/// The shared part of the two conversion helpers; `internal` makes the internal conversion.
void insert_conversion(tnode*& p, tdef* def, bool internal) {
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
    if (retype_integer_constant(p, def, internal)) return;
    p = internal ? ttypeconvnode::create_internal(p, def) : ttypeconvnode::create(p, def);
    run_type_check(p);
}

} // namespace

void insert_type_conversion(tnode*& p, tdef* def) {
    insert_conversion(p, def, false);
}

void insert_internal_type_conversion(tnode*& p, tdef* def) {
    insert_conversion(p, def, true);
}

bool typeconv_keeps_representation(ttypeconvnode* p) {
    if (!p->left || !p->left->resultdef || !p->resultdef) return false;
    tdef* from = p->left->resultdef;
    const int32_t from_size = from->size();
    const int32_t to_size = p->resultdef->size();
    const bool is_explicit = p->flags.contains(nf_explicit);
    bool keeps = p->convtype == tc_equal || is_void_type(from) || from->typ == formaldef;
    if (p->convtype == tc_int_2_int)
        keeps = keeps || from_size == to_size ||
                (current_settings.mode_switches.contains(m_tp7) && to_size < from_size);
    if (p->convtype == tc_int_2_bool || p->convtype == tc_bool_2_int)
        keeps = keeps || (is_explicit && from_size == to_size);
    // A narrower view of a variable cannot be taken of a register.
    if (to_size < from_size) make_not_regable(p->left, vr_addr);
    return keeps;
}

void convnode_unit_init() {
    typeconvnode_class = &node_class_of<ttypeconvnode>;
    asnode_class = &node_class_of<tasnode>;
    isnode_class = &node_class_of<tisnode>;
}

} // namespace kqc
