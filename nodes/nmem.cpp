// The memory node classes.
//
// No placeholders: code generation is the code generator's class (the parent frame pointer has
// no other).
#include "nodes/nmem.h"

#include <algorithm>
#include <cstdint>

#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/htypechk.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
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

/// Detaches the child `p` and answers it.
tnode* take(tnode*& p) {
    // Clearing the slot keeps the node about to be replaced from still reaching a child that its
    // replacement now holds. Afterwards the parent's `left` is nil, so anything needed from it
    // must be read first.
    tnode* child = p;
    p = nullptr;
    return child;
}

/// `loc` with at least one integer register; nil (no replacement).
tnode* with_register(tunarynode* n, TCGLoc loc) {
    n->expectloc = loc;
    // Raises the need and never lowers it: an operand that needs 3 registers leaves 3, one that
    // needs 0 gives 1. Callers therefore copy the operand's needs first and apply this minimum
    // last.
    n->registers_int = std::max(n->registers_int, int32_t{1});
    return nullptr;
}

/// Every pass of these nodes works on their operand: a stored one without it is damaged.
void require_operand(const tnode* operand) {
    if (!operand) kqu_corrupt();
}

} // namespace

tloadvmtaddrnode* tloadvmtaddrnode::create(tnode* expression) {
    // The node is built through the class variable, so whichever class is installed there at this
    // moment decides the concrete type.
    auto* n = new_node_of<tloadvmtaddrnode>(loadvmtaddrnode_class);
    n->init(loadvmtaddrn, expression);
    return n;
}

void tloadvmtaddrnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    // The base reader fills in `left`, so the test can only come after it.
    require_operand(left);
}

tnode* tloadvmtaddrnode::type_check() {
    run_type_check(left);
    if (codegen_error) return nullptr;
    // An object or class type gets a new class reference to it, while a class reference already
    // has the wanted type and passes through unchanged.
    tdef* def = left->resultdef;
    if (def->typ == objectdef)
        resultdef = new tclassrefdef(def);
    else if (def->typ == classrefdef)
        resultdef = def;
    else {
        // Reported without marking the tree; the error type keeps the parents from a node
        // without type (and from reporting it again).
        emit_message(msgid::parser_e_pointertoobjectexpected);
        resultdef = error_def;
    }
    return nullptr;
}

tnode* tloadvmtaddrnode::first_pass() {
    expectloc = LOC_REGISTER;
    // A type node is only the name of the class: the VMT's address comes from the type itself.
    if (left->nodetype != typen) {
        run_first_pass(left);
        if (codegen_error) return nullptr;
        // Taken over only for a real expression. For a type node nothing is evaluated, and the
        // minimum of one register below is for the address itself.
        registers_int = left->registers_int;
    }
    registers_int = std::max(registers_int, int32_t{1});
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// tloadparentfpnode

tloadparentfpnode* tloadparentfpnode::create(tprocdef* pd) {
    if (!pd) raise_internal_error(200309288);
    // A frame can only be reached outwards. With the current routine at level 3, routines at
    // levels 3 and 2 are accepted and one at level 4 is not. Without a current routine the levels
    // are not compared.
    if (current_procinfo && current_procinfo->procdef &&
        pd->parast->level > current_procinfo->procdef->parast->level)
        raise_internal_error(200309284);
    auto* n = new_node_of<tloadparentfpnode>(loadparentfpnode_class);
    n->init(loadparentfpn, nullptr);
    n->parentpd = pd;
    return n;
}

void tloadparentfpnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    // Unlike its siblings this node is valid without an operand, so `left` is not checked after
    // reading.
    tunarynode::create_from_unit_file(kind, file);
    parentpd_deref = file.get_deref();
    file.check_read_error();
}

void tloadparentfpnode::write_to_unit_file(Tcompilerkqufile& file) {
    // The reading order in create_from_unit_file must mirror this one: the base part first, then
    // the routine reference.
    tunarynode::write_to_unit_file(file);
    file.put_deref(parentpd_deref);
}

void tloadparentfpnode::build_deref() {
    tunarynode::build_deref();
    // Only the reference is written to the unit file, not the pointer, so this must run before
    // write_to_unit_file.
    parentpd_deref.build(parentpd);
}

void tloadparentfpnode::resolve_deref() {
    tunarynode::resolve_deref();
    parentpd = resolve_deref_as<tprocdef>(parentpd_deref);
    // After loading, `parentpd` stays nil until this point. A frame pointer without its routine is
    // meaningless, so an unresolved reference counts as damage.
    if (!parentpd) kqu_corrupt();
}

tnode* tloadparentfpnode::type_check() {
    resultdef = predef_void_pointer;
    return nullptr;
}

tnode* tloadparentfpnode::first_pass() {
    expectloc = LOC_REGISTER;
    // There is no operand whose needs could be larger, so the count is fixed at the one register
    // that holds the frame pointer.
    registers_int = 1;
    return nullptr;
}

bool tloadparentfpnode::compare_data(const tnode* other) const {
    // The cast is unchecked: `other` must be a node of this class. The base comparison comes
    // first, and the routines are compared only if it succeeds.
    return tunarynode::compare_data(other) &&
           parentpd == static_cast<const tloadparentfpnode*>(other)->parentpd;
}

tnode* tloadparentfpnode::copy_node() const {
    auto* n = static_cast<tloadparentfpnode*>(tunarynode::copy_node());
    // Only the pointer is carried over here; build_deref derives the reference from it again
    // before the copy is written.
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
    // In type_check this flag permits the address of a string constant and skips the test for an
    // assignable operand.
    n->flags.include(nf_internal);
    return n;
}

void taddrnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    require_operand(left);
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
    // Nil is a valid result here, in contrast to the routine of a parent frame pointer, because
    // the field is set only for a routine's address.
    getprocvardef = resolve_deref_as<tprocvardef>(getprocvardef_deref);
}

namespace {

bool procvar_modes() {
    return current_settings.mode_switches.contains(m_tp_procvar) ||
           current_settings.mode_switches.contains(m_mac_procvar);
}

/// A procedure-variable type whose value is only a code address.
bool is_address_only(tdef* def) {
    // A type that is not a procedure type gives nil and so false. A plain procedure variable gives
    // true, a method pointer false, unless it is also marked `po_addressonly`.
    auto* pv = dynamic_cast<tabstractprocdef*>(def);
    return pv && (!pv->procoptions.contains(po_methodpointer) ||
                  pv->procoptions.contains(po_addressonly));
}

} // namespace

tnode* taddrnode::type_check() {
    run_type_check(left);
    if (codegen_error) return nullptr;
    // Something whose address is taken must live in memory, so the operand is barred from
    // registers before locations are chosen.
    make_not_regable(left, vr_addr);

    // Constants have no address to take. The one exception is a string constant under an internal
    // address node.
    if (is_constant_node(left) &&
        !(left->nodetype == stringconstn && flags.contains(nf_internal))) {
        emit_codegen_message_at(left->fileinfo, msgid::type_e_cantgettheaddressof);
        return nullptr;
    }

    // Remembered now because the conversion below replaces `left`, whose type is then a procedure
    // variable and no longer a routine.
    const bool routine = left->resultdef->typ == procdef;
    if (routine || (left->resultdef->typ == procvardef && procvar_modes())) {
        if (routine) {
            left = ttypeconvnode::create_proc_to_procvar(left);
            run_type_check(left);
            if (codegen_error) return nullptr;
        }
        // Without the procvar modes only a routine gets this far, and the converted procedure
        // variable itself replaces the address node.
        if (!procvar_modes()) return take(left);
        // In the procvar modes the result is an untyped pointer. This works directly only if the
        // value is a single code address; a method pointer needs the steps below.
        if (is_address_only(left->resultdef)) {
            auto* address = ttypeconvnode::create_internal(take(left), predef_void_pointer);
            address->flags.include(nf_load_procvar);
            return address;
        }
        // What is left here is a method pointer. One made from a routine just now is no variable
        // whose half could be selected, so it is refused.
        if (routine) {
            emit_codegen_message(msgid::type_e_variableidentifier);
            return nullptr;
        }
        // A method pointer's code address is its "proc" half.
        auto* field =
            dynamic_cast<tfieldvarsym*>(predef_methodpointer->member_table->find("proc"));
        // Nil means either that the symbol is absent or that it is not a field; both show a broken
        // system definition, not a user error.
        if (!field) raise_internal_error(200412041);
        return tsubscriptnode::create(
            field, ttypeconvnode::create_internal(take(left), predef_methodpointer));
    }

    // Walks down to the base of the designator, for `a[i].f` through the field and the index to
    // `a`. The result is used only to prove that no link lacks its operand; the cast relies on
    // index nodes keeping `left` in the unary base as well.
    tnode* designator = left;
    while (designator &&
           (designator->nodetype == subscriptn || designator->nodetype == derefn ||
            designator->nodetype == typeconvn || designator->nodetype == vecn))
        designator = static_cast<tunarynode*>(designator)->left;
    if (!designator) raise_internal_error(200412042);
    if (!flags.contains(nf_internal) && !check_assignable_address(left, true)) return nullptr;
    // A typed address builds a new pointer type to the operand's type, so two such nodes do not
    // share one type object. Otherwise the result is the common untyped pointer.
    resultdef = flags.contains(nf_typedaddr) ? static_cast<tdef*>(new tpointerdef(left->resultdef))
                                             : static_cast<tdef*>(predef_void_pointer);
    // Through the address the variable can be set and read where this check cannot follow, so it
    // counts as both. The empty flag set means that no earlier value is demanded.
    mark_variable_state(left, vs_written, {});
    mark_variable_state(left, vs_read, {});
    return nullptr;
}

tnode* taddrnode::first_pass() {
    run_first_pass(left);
    if (codegen_error) return nullptr;
    copy_left_register_needs(this);
    return with_register(this, LOC_REGISTER);
}

void taddrnode::mark_written() {
    // The operand is nil once type_check has moved it into a replacement, hence the test.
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

void tderefnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    require_operand(left);
}

tnode* tderefnode::type_check() {
    run_type_check(left);
    // The pointer itself is read even when the dereference is the target of an assignment, so it
    // must already hold a value.
    mark_variable_state(left, vs_read, {vsf_must_be_valid});
    if (codegen_error) return nullptr;
    // May replace `left` by a call, so the pointer type is looked up only after this line.
    procvar_to_call(left, true);
    if (auto* pointer = dynamic_cast<tpointerdef*>(left->resultdef))
        resultdef = pointer->pointeddef;
    else
        emit_codegen_message(msgid::parser_e_illegalqualifier);
    return nullptr;
}

tnode* tderefnode::first_pass() {
    run_first_pass(left);
    if (codegen_error) return nullptr;
    copy_left_register_needs(this);
    return with_register(this, LOC_REFERENCE);
}

void tderefnode::mark_written() {
    // The mark stops here: writing through a pointer changes what it points to, not the pointer
    // variable. An address node, by contrast, passes the mark on.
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
    require_operand(left);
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
    // Both passes and the comparison depend on the field, so a node whose field cannot be resolved
    // is not usable.
    if (!vs) kqu_corrupt();
}

tnode* tsubscriptnode::type_check() {
    run_type_check(left);
    if (codegen_error) return nullptr;
    // Comes before the record test below, which has to see the operand as it stands after a
    // possible change into a call.
    procvar_to_call(left, false);
    resultdef = vs->vardef;
    // A field that cannot be picked out of a register needs the record in memory.
    if (left->resultdef->typ == recorddef && !def_is_int_regable(resultdef))
        make_not_regable(left, vr_addr);
    return nullptr;
}

tnode* tsubscriptnode::first_pass() {
    run_first_pass(left);
    if (codegen_error) return nullptr;
    copy_left_register_needs(this);
    // The value of a class or interface is a pointer, so its fields are in memory even when that
    // pointer sits in a register. This path needs a register for the pointer; the cases below keep
    // the operand's own count.
    if (is_class_or_interface_type(left->resultdef)) return with_register(this, LOC_REFERENCE);
    switch (left->expectloc) {
    case LOC_CREFERENCE:
    case LOC_REFERENCE: expectloc = left->expectloc; break;
    case LOC_REGISTER:
    case LOC_SUBSETREG:
        // A field can be picked out of a record held in one 32-bit register. A record of 4 bytes
        // or less gives a part of the register, one of 8 bytes is expected in memory.
        expectloc = left->resultdef->size() > 4 ? LOC_REFERENCE : LOC_SUBSETREG;
        break;
    case LOC_CREGISTER:
    case LOC_CSUBSETREG: expectloc = LOC_CSUBSETREG; break;
    case LOC_VOID:
        // A type named where a value is wanted: the type node reported it unless allowed.
        if (left->nodetype == typen && static_cast<ttypenode*>(left)->allowed)
            emit_codegen_message(msgid::parser_e_typeidentifiernotallowed);
        // Set whether or not a message was given, so that the callers' error tests stop the pass
        // for the parents too.
        codegen_error = true;
        break;
    case LOC_INVALID:
    case LOC_CONSTANT:
    case LOC_JUMP:
    case LOC_FLAGS:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
    case LOC_MMXREGISTER:
    case LOC_CMMXREGISTER:
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF: raise_internal_error(20060521);
    }
    return nullptr;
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

namespace {

/// The index of an array keeps its own type when it is of one of these kinds.
bool is_array_index_kind(tdef* def) {
    return def->typ == enumdef || is_char_type(def) || is_widechar_type(def) ||
           is_boolean_type(def);
}

bool is_managed_indexed(tdef* def) {
    // In these kinds the variable holds a pointer to the elements. Indexing thus reads the
    // variable first and needs a register for that pointer, which a static array or a short string
    // does not.
    return is_dynamic_array_type(def) || is_ansistring_type(def) || is_widestring_type(def);
}

} // namespace

void tvecnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinarynode::create_from_unit_file(kind, file);
    require_operand(left);
    require_operand(right);
}

tnode* tvecnode::type_check() {
    run_type_check(left);
    run_type_check(right);
    if (codegen_error) return nullptr;

    // A literal whose string kind is still open gets one before its type is read below. A short
    // string holds at most 255 characters, so length 255 stays short and 256 becomes an
    // ansistring.
    if (left->nodetype == stringconstn &&
        static_cast<tstringconstnode*>(left)->cst_type == cst_conststring)
        insert_type_conversion(left, static_cast<tstringconstnode*>(left)->len > 255
                                         ? predef_ansistring
                                         : predef_shortstring);
    // Here the element is found through the variable's value, so that value must exist. An element
    // of a static array or short string may be assigned before the rest has a value.
    if (is_managed_indexed(left->resultdef) || left->resultdef->typ == pointerdef)
        mark_variable_state(left, vs_read, {vsf_must_be_valid});
    mark_variable_state(right, vs_read, {vsf_must_be_valid});

    const bool slice = right->nodetype == rangen;
    tdef* def = left->resultdef;
    // An enumeration, character or boolean index keeps its type only for an array, where it is
    // compared with the declared range type. A string or pointer index always becomes a native
    // integer, and a slice keeps its range node.
    if (!slice && !(def->typ == arraydef && is_array_index_kind(right->resultdef)))
        insert_type_conversion(right, predef_native_int);
    if (codegen_error) return nullptr;

    switch (def->typ) {
    case arraydef: {
        auto* array = static_cast<tarraydef*>(def);
        if (types_compare_with_operators(right->resultdef, array->rangedef, right->nodetype) ==
            te_incompatible) {
            report_incompatible_types(right->resultdef, array->rangedef);
            return nullptr;
        }
        // A slice of an array has the type of the whole array, a single index that of the element.
        resultdef = slice ? def : array->elementdef;
        return nullptr;
    }
    case pointerdef: {
        tdef* pointed = static_cast<tpointerdef*>(def)->pointeddef;
        // An untyped pointer has no element size and is refused in every mode. Other pointers need
        // the `m_zvk` mode, except the two character pointers, which are always accepted. Leaving
        // the switch leads to the message at the end.
        if (is_void_pointer_type(def) ||
            !(current_settings.mode_switches.contains(m_zvk) || is_pchar_type(def) ||
              is_pwidechar_type(def)))
            break;
        tarraydef* array = tarraydef::create_from_pointer(pointed);
        // The operand is converted as well, so that later passes see an array and need no separate
        // case for pointers.
        insert_type_conversion(left, array);
        resultdef = slice ? static_cast<tdef*>(array) : pointed;
        return nullptr;
    }
    case stringdef: {
        tdef* element = is_widestring_type(def) ? static_cast<tdef*>(predef_widechar)
                                                : static_cast<tdef*>(predef_char);
        resultdef = slice ? static_cast<tdef*>(tarraydef::create_from_pointer(element)) : element;
        // Only a literal zero is caught here; an index computed at run time passes. Short strings
        // are exempt because their element 0 is the length byte.
        if (!slice && !is_shortstring_type(def) && right->nodetype == ordconstn &&
            static_cast<tordconstnode*>(right)->value == 0)
            emit_codegen_message(msgid::cg_e_elementzeroofanansi);
        return nullptr;
    }
    case variantdef: resultdef = predef_variant; return nullptr;
    case abstractdef:
    case errordef:
    case orddef:
    case floatdef:
    case setdef:
    case procvardef:
    case objectdef:
    case classrefdef:
    case filedef:
    case enumdef:
    case formaldef:
    case recorddef:
    case procdef:
    case forwarddef:
    case undefineddef: break;
    }
    emit_codegen_message(msgid::type_e_arraytyperequired);
    return nullptr;
}

tnode* tvecnode::first_pass() {
    run_first_pass(left);
    run_first_pass(right);
    if (codegen_error) return nullptr;

    if (flags.contains(nf_callunique) &&
        (is_ansistring_type(left->resultdef) ||
         (is_widestring_type(left->resultdef) &&
          !target_info.flags.contains(tf_winlikewidestring)))) {
        // The string is written through the element: it must have no other owner first. The
        // helper gets the variable itself, so that the copy of a shared string is stored back.
        tdef* def = left->resultdef;
        // The helper is chosen by string type, with the type's name placed between the prefix and
        // "_unique".
        const std::string name =
            "zvk_" + static_cast<tstringdef*>(def)->string_type_name() + "_unique";
        tnode* call = tcallnode::create_compilerproc(
            name, params_in_source_order(
                      {ttypeconvnode::create_internal(take(left), predef_void_pointer)}));
        // The helper works on untyped pointers, so its result is given back the string type. That
        // type was saved in `def` because take() has already emptied `left`.
        left = ttypeconvnode::create_internal(call, def);
        // The earlier pass over `left` covered the old operand only; the new call needs its own
        // before its registers and location are read.
        run_first_pass(left);
        if (codegen_error) return nullptr;
    }
    // Cleared once handled, so that another pass over this node does not wrap the string in a
    // second helper call.
    flags.exclude(nf_callunique);

    const bool managed = is_managed_indexed(left->resultdef);
    if (right->nodetype == ordconstn) {
        registers_int = left->registers_int;
        if (managed) registers_int = std::max(registers_int, int32_t{1});
    } else {
        registers_int = std::max(left->registers_int, right->registers_int);
        if (managed) registers_int = std::max(registers_int, int32_t{1});
        // Base and index must be held at the same time. If each needs 1 register, the maximum of 1
        // rises to 2. With 1 for the base and 0 for an index in memory, this line adds nothing and
        // the next one gives 2. From 3 upwards this line adds no more.
        if (left->registers_int <= right->registers_int && registers_int < 3) ++registers_int;
        if (right->expectloc != LOC_REGISTER && right->registers_int < 1) ++registers_int;
    }
    registers_fpu = std::max(left->registers_fpu, right->registers_fpu);

    const bool constant_operand = left->expectloc == LOC_CREFERENCE;
    auto* array = dynamic_cast<tarraydef*>(left->resultdef);
    // Elements that do not fill whole bytes cannot be addressed directly: 3 bits or 12 bits need a
    // bit-field reference, while packed elements of 8 or 16 bits use an ordinary one. Either way a
    // constant operand keeps its element constant.
    if (array && array->is_bitpacked() && array->element_bit_size() % 8 != 0)
        expectloc = constant_operand ? LOC_CSUBSETREF : LOC_SUBSETREF;
    else
        expectloc = constant_operand ? LOC_CREFERENCE : LOC_REFERENCE;
    return nullptr;
}

void tvecnode::mark_written() {
    flags.include(nf_write);
}

twithnode* twithnode::create(tnode* body) {
    auto* n = new_node_of<twithnode>(withnode_class);
    n->init(withn, body);
    // A with statement may have an empty body; the node then keeps the position it was created
    // with.
    if (body) n->fileinfo = body->fileinfo;
    return n;
}

tnode* twithnode::type_check() {
    resultdef = predef_void;
    run_type_check(left);
    return nullptr;
}

tnode* twithnode::first_pass() {
    expectloc = LOC_VOID;
    run_first_pass(left);
    // An empty body has no register needs to copy, hence the test.
    if (left) copy_left_register_needs(this);
    return nullptr;
}

bool is_big_address_node(tnode* p) {
    if (p->nodetype != addrn || p->flags.contains(nf_typedaddr)) return false;
    tnode* operand = static_cast<taddrnode*>(p)->left;
    // An operand that has not been type-checked yet has no type and counts as not big. A one-byte
    // operand gives false, a two-byte one true.
    return operand && operand->resultdef && operand->resultdef->size() > 1;
}

void memnode_unit_init() {
    // Must run before the first create() of these nodes. Classes that a code generator installs
    // for the same variables have to be set afterwards, or these assignments would overwrite them.
    loadvmtaddrnode_class = &node_class_of<tloadvmtaddrnode>;
    addrnode_class = &node_class_of<taddrnode>;
    derefnode_class = &node_class_of<tderefnode>;
    subscriptnode_class = &node_class_of<tsubscriptnode>;
    vecnode_class = &node_class_of<tvecnode>;
    withnode_class = &node_class_of<twithnode>;
}

} // namespace kqc
