// Loads of symbols, assignments (with their helper-call rewrites), array constructors, type nodes
// and RTTI nodes.
#include "nodes/nld.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "codegen/cgobj.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "nodes/htypechk.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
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

// Builds, stores, type-checks and prepares the tree nodes for symbol loads, assignments, array
// constructors, types and RTTI. A node's type check sets its result type or returns a replacement,
// and its first pass then sets the expected location and register needs or again returns a
// replacement; a nil result keeps the node. Assignments do most of the rewriting: managed types
// become helper calls in the type check, while short strings and direct function results are
// handled in the first pass, once both sides are prepared. The variable here is shared state: it
// names the assignment whose right side, an addition node, is in its first pass, and is nil or
// restored otherwise.
tassignmentnode* current_assignment_node = nullptr;

// ---------------------------------------------------------------------------------------------
// tloadnode

tloadnode* tloadnode::create(tsym* sym, TSymtable* st) {
    // The passes below read `symbol->typ` without a test, so a load without a symbol is refused
    // here.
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

// References are read in the order in which `write_to_unit_file` puts them, symbol before routine.
// They become pointers in `resolve_deref`, so `symbol` must not be used between the two calls.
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
    // The routine may be nil, as it is for loads of variables, so unlike the symbol it is not
    // checked. The table is not stored in the unit file but taken from the symbol's owner.
    procdef = resolve_deref_as<tprocdef>(procdef_deref);
    symtable = symbol->owner;
}

namespace {

/// Counts `count` (at least 0) more uses of `sym`; the count stops at the largest value, since
/// the weights of deep loop nests would overflow it.
void add_uses(tsym* sym, int32_t count) {
    // Taking the smaller of the count and the room left avoids the overflow instead of detecting
    // it: with `refs` 5 below the maximum and a count of 10, 5 is added and the maximum is
    // reached.
    sym->refs += std::min(count, INT32_MAX - sym->refs);
}

/// The routine whose parameter or local table `st` is; nil for other tables.
tprocdef* table_routine(TSymtable* st) {
    TDefEntry* owner = st ? st->def_owner : nullptr;
    return owner != nullptr && owner->typ == procdef ? static_cast<tprocdef*>(owner) : nullptr;
}

} // namespace

// Types a load of a static variable and counts one use. Outside a routine there is no level to
// compare, so the variable's register choice is left alone.
void tloadnode::type_check_static_var() {
    auto* var = static_cast<tabstractvarsym*>(symbol);
    add_uses(var, 1);
    if (current_procinfo && current_procinfo->procdef) {
        tprocdef* current = current_procinfo->procdef;
        // Another routine's code or the finalisation may run while a register holds the value.
        if ((symtable && symtable->table_type == staticsymtable && current->localst &&
             symtable->level != current->localst->level) ||
            current->proctypeoption == potype_unitfinalize)
            make_not_regable(this, vr_none);
    }
    resultdef = var->vardef;
}

// Types a load of a local or parameter. A variable of an enclosing routine also gets a parent
// frame node in `left`, and `Self` and the VMT parameter get a type made from the owner's class
// instead of their declared one.
void tloadnode::type_check_local_var() {
    auto* var = static_cast<tabstractvarsym*>(symbol);
    add_uses(var, 1);
    tprocdef* owner = table_routine(symtable);
    // Differing levels mean that the variable belongs to an enclosing routine: a load in a routine
    // at level 3 of a variable at level 2 takes this path, one at level 3 does not.
    if (current_procinfo && current_procinfo->procdef && symtable &&
        (symtable->table_type == localsymtable || symtable->table_type == parasymtable) &&
        symtable->level != current_procinfo->procdef->parast->level) {
        // A local of an enclosing routine is reached through that routine's frame.
        if (left) raise_internal_error(200309289);
        // The frame node is made from the routine that owns the table, so a table without one
        // cannot be served.
        if (!owner) raise_internal_error(200309289);
        left = tloadparentfpnode::create(owner);
        run_type_check(left);
        // Nested code now depends on the owner's frame, so the owner may no longer be inlined, and
        // the variable must stay in memory where that frame can reach it.
        owner->procoptions.exclude(po_inline);
        make_not_regable(this, vr_none);
        // A range check or High of an open parameter reads its hidden bound through the frame
        // as well, and may be built only after the enclosing routine chose its registers.
        if (tsym* high = find_high_param_symbol(symbol))
            static_cast<tabstractvarsym*>(high)->varregable = vr_none;
    }
    tobjectdef* cls = owner ? owner->_class : nullptr;
    if (cls && var->varoptions.contains(vo_is_self)) {
        // In class and static methods `Self` holds a class reference, not an instance. In other
        // methods of an object type, `nf_load_self_pointer` asks for the pointer itself, while a
        // plain load has the type of the instance.
        if (owner->procoptions.contains(po_classmethod) ||
            owner->procoptions.contains(po_staticmethod))
            resultdef = new tclassrefdef(cls);
        else if (is_object_type(cls) && flags.contains(nf_load_self_pointer))
            resultdef = new tpointerdef(cls);
        else
            resultdef = cls;
    } else if (cls && var->varoptions.contains(vo_is_vmt)) {
        resultdef = new tclassrefdef(cls);
    } else {
        resultdef = var->vardef;
    }
}

// Chooses the result type by the kind of symbol and keeps the node in place. For routines and
// variables of enclosing routines, `left` is checked along with it.
tnode* tloadnode::type_check() {
    switch (symbol->typ) {
    case staticvarsym: type_check_static_var(); break;
    case localvarsym:
    case paravarsym: type_check_local_var(); break;
    case absolutevarsym: resultdef = static_cast<tabstractvarsym*>(symbol)->vardef; break;
    case procsym:
        // A load made without a chosen routine takes the symbol's first one, index 0.
        // `set_procdef` can replace it later, for example when another overload is needed.
        if (!procdef)
            procdef = static_cast<tprocsym*>(symbol)->get_procdef(0);
        else if (procdef->procoptions.contains(po_kylixlocal))
            emit_codegen_message(msgid::type_e_canttakeaddressofa);
        resultdef = procdef;
        if (left) run_type_check(left);
        break;
    case constsym:
        if (static_cast<tconstsym*>(symbol)->consttyp != constresourcestring)
            raise_internal_error(22799);
        // Resource strings are the one kind of constant loaded through a symbol, because their
        // text is fetched at run time; another kind arriving here is an internal error.
        resultdef = predef_ansistring;
        break;
    case labelsym: resultdef = predef_void; break;
    case errorsym:
        // Stands for an identifier that was not found: that error is reported.
        resultdef = error_def;
        // Setting the error state makes later steps stop without reporting the same identifier
        // again.
        codegen_error = true;
        break;
    case fieldvarsym:
        // A field named where no record value is at hand, as a variant's case label naming a
        // field of the record being declared.
        emit_codegen_message(msgid::parser_e_illegalexpression);
        resultdef = error_def;
        codegen_error = true;
        break;
    case abstractsym:
    case typesym:
    case unitsym:
    case enumsym:
    case syssym:
    case propertysym:
    case macrosym: raise_internal_error(200104141);
    }
    return nullptr;
}

// Picks the expected location of a variable, notes the register and call needs of reaching it, and
// records the access and its weight.
void tloadnode::first_pass_var() {
    if (left) run_first_pass(left);
    auto* var = static_cast<tabstractvarsym*>(symbol);
    // A parameter passed by address holds an address, not the value, so it is kept out of the
    // register locations even if it would otherwise be a candidate.
    if (!is_addr_param_load(this) && var->is_regvar_candidate(true)) {
        switch (var->varregable) {
        case vr_intreg:
        case vr_addr: expectloc = LOC_CREGISTER; break;
        case vr_fpureg: expectloc = LOC_CFPUREGISTER; break;
        case vr_mmreg: expectloc = LOC_CMMREGISTER; break;
        case vr_none: expectloc = LOC_VOID; break;
        }
    } else if (var->varspez == vs_const && symbol->typ == paravarsym) {
        // A `const` parameter that is not in a register may be read but not written, hence the
        // constant reference.
        expectloc = LOC_CREFERENCE;
    }
    const bool thread_var = var->varoptions.contains(vo_is_thread_var);
    // The address of the value (or of the DLL's or thread's copy) needs a register of its own.
    if (param_manager->push_address_param(var->varspez, var->vardef, pocall_stdcall) ||
        var->varoptions.contains(vo_is_dll_var) || thread_var)
        registers_int = 1;
    // Reaching the thread's copy may need a call, so the routine is marked as one that makes
    // calls.
    if (thread_var && current_procinfo) current_procinfo->flags.include(pi_do_call);
    // `nf_write` comes from `mark_written`, which an assignment calls on its target when it is
    // created; without it the access counts as a read.
    var->notify(flags.contains(nf_write) ? vn_onwrite : vn_onread);
    // The type check already counted one use, so only the rest of the weight is added: a load in a
    // loop of weight 8 adds 7 here and totals 8.
    if (code_generator && code_generator->execution_weight > 1)
        add_uses(var, code_generator->execution_weight - 1);
}

// Starts from a plain memory reference with no registers and lets the kind of symbol refine it.
// Absolute variables and labels keep that default.
tnode* tloadnode::first_pass() {
    expectloc = LOC_REFERENCE;
    registers_int = 0;
    registers_fpu = 0;
    const tsymtyp kind = symbol->typ;
    // Locals and parameters are reached through the frame or a register, so they do not make
    // position-independent code need the global offset table; other symbols may.
    if (current_settings.module_switches.contains(cs_create_pic) && current_procinfo &&
        kind != localvarsym && kind != paravarsym)
        current_procinfo->flags.include(pi_needs_got);
    if (kind == staticvarsym || kind == localvarsym || kind == paravarsym) {
        first_pass_var();
    } else if (kind == procsym) {
        // With a frame or other node in `left`, the routine's value also needs what that node
        // needs, so the larger register counts are taken. Without one the default location stays.
        if (left) {
            expectloc = LOC_CREFERENCE;
            run_first_pass(left);
            if (codegen_error) return nullptr;
            registers_int = std::max(registers_int, left->registers_int);
            registers_fpu = std::max(registers_fpu, left->registers_fpu);
        }
    } else if (kind == constsym) {
        expectloc = LOC_CREFERENCE;
    } else if (kind != absolutevarsym && kind != labelsym) {
        // Loads of unknown identifiers and of bare fields set `codegen_error` in the type check,
        // so they are not expected to get this far.
        raise_internal_error(200104143);
    }
    return nullptr;
}

// Must run before the first pass, where the flag decides whether the variable is notified of a
// write or of a read.
void tloadnode::mark_written() {
    flags.include(nf_write);
}

// The routine is compared as well as the symbol, since two loads of one routine symbol may name
// different overloads.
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
    // Each data line starts at the indentation and ends the line, the routine's one too.
    out << print_indent << "symbol = " << (symbol ? symbol->real_name() : "<nil>") << "\n";
    if (symbol && symbol->typ == procsym)
        out << print_indent << "procdef = " << (procdef ? procdef->full_name(false) : "<nil>")
            << "\n";
    tunarynode::print_data(out);
}

// A type node has no value that could serve as a frame, so it is refused; nil clears the frame.
void tloadnode::set_parent_frame(tnode* node) {
    if (node && node->nodetype == typen) raise_internal_error(200301042);
    left = node;
}

// Sets the result type together with the routine, so a load that was already type-checked agrees
// with the chosen overload without a new check. `pd` must not be nil. A local routine is reported
// but still set.
void tloadnode::set_procdef(tprocdef* pd) {
    procdef = pd;
    resultdef = pd;
    if (pd->procoptions.contains(po_local)) emit_codegen_message(msgid::type_e_canttakeaddressofa);
}

// ---------------------------------------------------------------------------------------------
// tassignmentnode

tassignmentnode* tassignmentnode::create(tnode* target, tnode* value) {
    // The target is marked here, before either pass runs, so that its load is treated as a write
    // from the start. A nil target is accepted.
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

namespace {

/// `p` as an untyped pointer, a conversion the compiler makes itself.
tnode* as_void_pointer(tnode* p) {
    return ttypeconvnode::create_internal(p, predef_void_pointer);
}

/// The internal address of `p` as an untyped pointer.
tnode* address_as_void_pointer(tnode* p) {
    return as_void_pointer(taddrnode::create_internal(p));
}

} // namespace

// Checks both sides, converts the value to the target's type and lets `managed_assignment_call`
// replace the node where a plain copy is not enough. Nil means that the assignment stays, or that
// an error was reported.
tnode* tassignmentnode::type_check() {
    resultdef = predef_void;
    // Writing into an element of a reference-counted string must first make the string unique.
    tnode* hp = left;
    // Looks through field accesses, dereferences and conversions for the index node beneath. It
    // stops at the first one, so in `a[1][2]` just the outer index is flagged. The flag is set
    // before the left side is checked, so that check already sees it.
    while (hp &&
           (hp->nodetype == subscriptn || hp->nodetype == derefn || hp->nodetype == typeconvn))
        hp = static_cast<tunarynode*>(hp)->left;
    if (hp && hp->nodetype == vecn) hp->flags.include(nf_callunique);

    run_type_check(left);
    run_type_check(right);
    // The value is marked as read before the target is marked as written. In `x := x + 1` with `x`
    // not yet set, the reverse order would make `x` look initialised and hide the message.
    mark_variable_state(right, vs_read, {vsf_must_be_valid});
    mark_variable_state(left, vs_written, {});
    if (codegen_error) return nullptr;

    // A procedural value on the right stands for a call of it, unless the target is itself a
    // procedural variable, which takes the value.
    if (left->resultdef->typ != procvardef) procvar_to_call(right, true);
    // An untyped parameter has no type to copy by and an open array has no size fixed at compile
    // time, so neither can be assigned as a whole.
    if (left->resultdef->typ == formaldef || is_open_array_type(left->resultdef)) {
        emit_codegen_message3(msgid::type_e_theoperatorisnotapplicable,
                              ":=", left->resultdef->type_name(), right->resultdef->type_name());
        return nullptr;
    }
    if (!check_assignment_target(left, true)) return nullptr;

    tdef* target = left->resultdef;
    // Assigning nil to a dynamic array must release the old contents, so it becomes a helper call
    // that gets the array and the address of its init RTTI. Other values go through the conversion
    // below.
    if (is_dynamic_array_type(target) && right->nodetype == niln) {
        // The call owns its arguments from here on, also when the helper is missing.
        tnode* array = std::exchange(left, nullptr);
        return tcallnode::create_compilerproc(
            "zvk_dynarray_clear",
            params_in_source_order(
                {as_void_pointer(array),
                 taddrnode::create_internal(trttinode::create(target, initrtti))}));
    }
    if (is_shortstring_type(target)) {
        // Assigning a five-character literal to a `string[3]` gives the warning and a conversion
        // to the target type. A literal that fits, or one for an open short string, whose length
        // is not known here, goes on to the next test.
        if (right->nodetype == stringconstn && !is_open_shortstring_type(target) &&
            static_cast<tstringconstnode*>(right)->len > static_cast<tstringdef*>(target)->len) {
            emit_codegen_message(msgid::type_w_stringliteralhasmore);
            insert_type_conversion(right, target);
        } else if (!is_char_type(right->resultdef) && right->resultdef->typ != stringdef) {
            // A plain string constant is an array of Char until it is given a string type; the
            // first pass copies only string values.
            insert_type_conversion(right, target);
        }
    } else {
        // The sizes must be compared before the conversion, because afterwards the value has the
        // target's type and the difference can no longer be seen.
        check_argument_size(fileinfo, right, target);
        insert_type_conversion(right, target);
    }
    if (codegen_error) return nullptr;
    return managed_assignment_call();
}

// Replaces assignments of COM interfaces, variants and Windows-like wide strings by helper calls,
// since these values need more than a copy of their bytes. It runs after the conversion, so both
// sides already have matching types.
tnode* tassignmentnode::managed_assignment_call() {
    tdef* target = left->resultdef;
    const bool interface = is_com_interface_type(target);
    const bool variant = target->typ == variantdef;
    // Wide strings need this helper just on targets with Windows-like wide strings; elsewhere the
    // assignment stays a node.
    const bool widestring =
        is_widestring_type(target) && target_info.flags.contains(tf_winlikewidestring);
    if (!interface && !variant && !widestring) {
        // A procedural value that stays an ordinary assignment is still checked for naming a local
        // routine, whose frame may be gone when the variable is called.
        if (right->resultdef->typ == procvardef) check_local_procvar(right->resultdef, target);
        return nullptr;
    }
    // The call owns both sides from here on, also when the helper is missing.
    tnode* dest = std::exchange(left, nullptr);
    tnode* value = std::exchange(right, nullptr);
    if (interface) {
        // An interface declared without a GUID has a nil `iidguid`; the helper still needs the
        // argument, so a default one is passed.
        const tguid* iid = static_cast<tobjectdef*>(target)->iidguid.get();
        tnode* guid = tguidconstnode::create(iid ? *iid : tguid{});
        return tcallnode::create_compilerproc(
            "zvk_intf_assign_by_iid",
            params_in_source_order({as_void_pointer(dest), as_void_pointer(value), guid}));
    }
    // Interfaces and wide strings are pointers and can be cast directly, whereas a variant is a
    // block of data, so the addresses of both variants are passed.
    if (variant)
        return tcallnode::create_compilerproc(
            "zvk_variant_copy", params_in_source_order({address_as_void_pointer(dest),
                                                        address_as_void_pointer(value)}));
    return tcallnode::create_compilerproc(
        "zvk_widestr_assign", params_in_source_order({as_void_pointer(dest), as_void_pointer(value)}));
}

// Prepares the target and then the value, and afterwards tries the replacements in order: value
// written by the addition itself, result placed straight in the target, short string helper.
// Without a replacement the node stays.
tnode* tassignmentnode::first_pass() {
    expectloc = LOC_VOID;
    run_first_pass(left);
    // Saved and restored because a value may contain assignments of its own, whose first pass sets
    // the variable again.
    tassignmentnode* const saved = current_assignment_node;
    // Just an addition directly on the right sees the assignment: in `a := f(b + c)` the right
    // side is a call, so `b + c` finds nil. In `a := (b + c) + d` the variable is still set while
    // the inner addition is prepared, so its user must compare itself with the right side.
    current_assignment_node = right && right->nodetype == addn ? this : nullptr;
    run_first_pass(right);
    current_assignment_node = saved;
    if (flags.contains(nf_assign_done_in_right)) {
        // The value wrote into the target itself; the target goes with this node.
        tnode* value = right;
        // Cleared so that this node no longer owns the value it returns; otherwise the value would
        // be released along with it.
        right = nullptr;
        return value;
    }
    if (codegen_error) return nullptr;
    // Tried before the short string helper, because a call that writes its result into the target
    // makes a second copy needless.
    if (tnode* call = result_destination_call()) return call;
    tdef* target = left->resultdef;
    // Copying a type with managed parts calls run-time routines, so the routine is marked as
    // making calls. Classes are left out, as a class variable is a plain reference.
    if (!is_class_type(target) && target->needs_init_table() && current_procinfo)
        current_procinfo->flags.include(pi_do_call);
    if (tnode* call = shortstring_assignment_call()) return call;
    // Integer needs are added and floating-point needs are not: sides needing 2 and 3 integer and
    // 1 and 2 floating-point registers give 5 and 2.
    registers_int = left->registers_int + right->registers_int;
    registers_fpu = std::max(left->registers_fpu, right->registers_fpu);
    return nullptr;
}

// Lets a function write its result straight into the target and returns that call in place of the
// assignment. It needs optimisation level 1 and the very same type on both sides, since no
// conversion can take place in between.
tnode* tassignmentnode::result_destination_call() {
    if (!current_settings.optimizer_switches.contains(cs_opt_level1) || right->nodetype != calln ||
        right->resultdef != left->resultdef)
        return nullptr;
    auto* call = static_cast<tcallnode*>(right);
    tdef* def = right->resultdef;
    // A call without a known routine, as through a procedural variable, falls back to no
    // particular calling convention.
    const tproccalloption conv =
        call->routine_def ? call->routine_def->proccalloption : pocall_none;
    // A temporary qualifies when the result is returned through a hidden parameter. Ansi and wide
    // string results qualify for other targets too.
    if (!((left->nodetype == temprefn && param_manager->returns_in_param(def, conv)) ||
          is_ansistring_type(def) || is_widestring_type(def)))
        return nullptr;
    // The call receives the target's address, so the target must not end up as a value in a
    // register.
    make_not_regable(left, vr_addr);
    // The target passes to the call and the call to the caller. Both fields are cleared so that
    // neither node has two owners.
    call->set_result_node(left);
    left = nullptr;
    right = nullptr;
    return call;
}

// Turns the copy of a string value into a short string into a helper call, with the target as the
// place of the result. Character values return nil and are left to code generation.
tnode* tassignmentnode::shortstring_assignment_call() {
    if (!is_shortstring_type(left->resultdef) || right->resultdef->typ != stringdef) return nullptr;
    // An empty literal has no characters to copy, so the assignment stays and needs no helper.
    if (right->nodetype == stringconstn && static_cast<tstringconstnode*>(right)->len == 0)
        return nullptr;
    // The helper is chosen by the type of the value, not of the target: a type name `X` gives
    // `zvk_X_to_shortstr`.
    const std::string name =
        "zvk_" + static_cast<tstringdef*>(right->resultdef)->string_type_name() + "_to_shortstr";
    // The call owns both sides from here on, also when the helper is missing.
    tnode* dest = std::exchange(left, nullptr);
    tnode* value = std::exchange(right, nullptr);
    // The helper gets the highest index of the target, 20 for a `string[20]`. A copy of the target
    // is used because `dest` itself goes into the call as its result and a node can have just one
    // parent.
    tnode* high = tinlinenode::create(inl_high, false, dest->copy_node());
    return tcallnode::create_compilerproc_temp(name, params_in_source_order({high, value}), dest);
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

namespace {

/// The next node of a constructor chain; nil at its end.
tarrayconstructornode* next_in_chain(tarrayconstructornode* p) {
    return static_cast<tarrayconstructornode*>(p->right);
}

} // namespace

// Types the whole chain from its first node: one array type is built from the elements and shared
// by the nodes behind it. An empty constructor is a node without an element, which is why nodes
// with a nil `left` are skipped here and in the loops below.
tnode* tarrayconstructornode::type_check() {
    if (!allow_array_constructor) {
        // Outside an argument list brackets make a set.
        tnode* set = copy_node();
        // The set is made from a copy because the caller still holds this node while it is being
        // replaced.
        arrayconstructor_to_set(set);
        return set;
    }
    tdef* element_type = nullptr;
    bool mixed = false;
    int32_t count = 0;
    for (tarrayconstructornode* hp = this; hp; hp = next_in_chain(hp)) {
        if (!hp->left) continue;
        ++count;
        run_type_check(hp->left);
        mark_variable_state(hp->left, vs_read, {vsf_must_be_valid});
        tdef* def = hp->left->resultdef;
        if (!element_type) {
            element_type = def;
        } else if (!types_equal(element_type, def)) {
            // The first element sets the type, and integers widen it: a Byte followed by a Word
            // gives Word, while a Word followed by a Byte stays Word because its range does not
            // fit into Byte.
            const bool integers = is_integer_type(element_type) && is_integer_type(def);
            if (integers && ordinal_range_within(element_type, def))
                element_type = def;
            else if (!integers && flags.contains(nf_novariaallowed))
                mixed = true;
        }
    }
    if (codegen_error) return nullptr;
    if (!element_type || mixed || is_array_of_const_type(element_type) ||
        is_open_array_type(element_type))
        element_type = predef_void;
    // Three elements give the bounds 0 to 2. An empty constructor gives 0 to -1, an array of
    // length zero, with void as its element type.
    auto* def = new tarraydef(0, count - 1, predef_longint);
    def->set_element_def(element_type);
    def->arrayoptions.include(ado_IsConstructor);
    if (mixed) def->arrayoptions.include(ado_IsVariant);
    // The nodes of the chain stand for the same array.
    for (tarrayconstructornode* hp = this; hp; hp = next_in_chain(hp))
        hp->resultdef = def;
    return nullptr;
}

// Prepares the elements of the whole chain from its first node. Conversion comes first, because it
// may replace element nodes that would then miss their first pass.
tnode* tarrayconstructornode::first_pass() {
    arrayconstructor_convert_varia_elements(this);
    if (codegen_error) return nullptr;
    const bool varia = flags.contains(nf_forcevaria) || is_variant_array_type(resultdef);
    for (tarrayconstructornode* hp = this; hp; hp = next_in_chain(hp)) {
        hp->expectloc = LOC_CREFERENCE;
        if (!hp->left) continue;
        run_first_pass(hp->left);
        if (!varia && current_procinfo) current_procinfo->flags.include(pi_do_call);
        // The larger need is kept rather than the sum, so elements needing 1, 3 and 2 registers
        // give 3.
        registers_int = std::max(registers_int, hp->left->registers_int);
        registers_fpu = std::max(registers_fpu, hp->left->registers_fpu);
    }
    expectloc = LOC_CREFERENCE;
    return nullptr;
}

tarrayconstructorrangenode* tarrayconstructorrangenode::create(tnode* low, tnode* high) {
    auto* n = new_node_of<tarrayconstructorrangenode>(arrayconstructorrangenode_class);
    n->init(arrayconstructorrangen, low, high);
    return n;
}

// The range takes the type of its low bound. The bounds are not converted to each other or
// compared here, so a low bound above the high one is not noticed at this point.
tnode* tarrayconstructorrangenode::type_check() {
    run_type_check(left);
    run_type_check(right);
    mark_variable_state(left, vs_read, {vsf_must_be_valid});
    mark_variable_state(right, vs_read, {vsf_must_be_valid});
    if (codegen_error) return nullptr;
    resultdef = left->resultdef;
    return nullptr;
}

tnode* tarrayconstructorrangenode::first_pass() {
    run_first_pass(left);
    run_first_pass(right);
    if (codegen_error) return nullptr;
    expectloc = LOC_CREFERENCE;
    max_child_registers(this);
    return nullptr;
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
    // The flag is written as 0 or 1, so another value means a damaged file. The read error is
    // checked first, so that a short file is reported as such.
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

// A type node without a type is useless to its type check, which reads the definition without a
// test, so a missing one counts as damage.
void ttypenode::resolve_deref() {
    tnode::resolve_deref();
    typedef_ = typedef_deref.resolve_def();
    if (!typedef_) kqu_corrupt();
}

// The node's type is the type it names. One that stands for an earlier error gives a message here,
// but the node stays.
tnode* ttypenode::type_check() {
    resultdef = typedef_;
    if (typedef_->typ == errordef) emit_codegen_message(msgid::parser_e_illegalexpression);
    return nullptr;
}

tnode* ttypenode::first_pass() {
    expectloc = LOC_VOID;
    // Not an error of the tree: the node stays usable where a type is wanted.
    if (!allowed) emit_message(msgid::parser_e_typeidentifiernotallowed);
    return nullptr;
}

// `allowed` is copied too; without it a copy could report a type name that the original accepts.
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

// The type is an untyped pointer although the first pass gives the node the location of the RTTI
// data itself. Code that wants a pointer to the data takes the node's address, as the clearing of
// a dynamic array does.
tnode* trttinode::type_check() {
    resultdef = predef_void_pointer;
    return nullptr;
}

tnode* trttinode::first_pass() {
    expectloc = LOC_CREFERENCE;
    return nullptr;
}

// Both the type and the kind of RTTI must match, since one type can have different tables for
// different kinds.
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

bool is_addr_param_load(tnode* p) {
    // Whether `p` loads a parameter whose slot holds the address of the value. Nil and other nodes
    // give false, as does a load of the self pointer, where the pointer itself is wanted.
    if (!p || p->nodetype != loadn) return false;
    auto* load = static_cast<tloadnode*>(p);
    if (load->symbol->typ != paravarsym || !load->symtable ||
        load->symtable->table_type != parasymtable || load->flags.contains(nf_load_self_pointer))
        return false;
    auto* para = static_cast<tparavarsym*>(load->symbol);
    // With a local copy the value lives in the routine's own frame, so it is read directly and not
    // through the address that was passed.
    if (para->varoptions.contains(vo_has_local_copy)) return false;
    TDefEntry* owner = load->symtable->def_owner;
    // The answer depends on the calling convention, which is taken from the routine or procedural
    // type that owns the parameter table; other owners give none.
    const tproccalloption conv = owner != nullptr && (owner->typ == procdef || owner->typ == procvardef)
                                     ? static_cast<tabstractprocdef*>(owner)->proccalloption
                                     : pocall_none;
    return param_manager->push_address_param(para->varspez, para->vardef, conv);
}

// Gives the constructor one element type and converts the elements to it. The array type is
// changed in place and shared by the chain, so the type check must have run first, and `p` must be
// the first node or earlier elements stay unconverted.
void arrayconstructor_set_element_type(tarrayconstructornode* p, tdef* def) {
    auto* array = static_cast<tarraydef*>(p->resultdef);
    array->set_element_def(def);
    array->arrayoptions.include(ado_IsConstructor);
    array->arrayoptions.exclude(ado_IsVariant);
    for (tarrayconstructornode* hp = p; hp; hp = next_in_chain(hp))
        if (hp->left) insert_type_conversion(hp->left, def);
}

void arrayconstructor_convert_varia_elements(tarrayconstructornode* p) {
    // The result type may still be nil before the type check; then `nf_forcevaria` alone decides.
    const bool varia =
        p->flags.contains(nf_forcevaria) || (p->resultdef && is_variant_array_type(p->resultdef));
    for (tarrayconstructornode* hp = p; hp; hp = next_in_chain(hp)) {
        if (!hp->left) continue;
        if (varia)
            convert_array_of_const_element(hp->left, false);
        else
            run_type_check(hp->left);
    }
}

// The `create` functions above build their nodes through these variables, so this must run before
// the first node is made.
void loadnode_unit_init() {
    loadnode_class = &node_class_of<tloadnode>;
    assignmentnode_class = &node_class_of<tassignmentnode>;
    arrayconstructornode_class = &node_class_of<tarrayconstructornode>;
    arrayconstructorrangenode_class = &node_class_of<tarrayconstructorrangenode>;
    typenode_class = &node_class_of<ttypenode>;
    rttinode_class = &node_class_of<trttinode>;
}

} // namespace kqc
