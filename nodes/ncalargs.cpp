// Parameter binding, hidden arguments, arguments evaluated once, and argument conversion.
#include "nodes/ncalargs.h"

#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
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

/// The VMT address of the type `def` itself.
tnode* vmt_of_type(tdef* def) {
    ttypenode* type = ttypenode::create(def);
    // The compiler's own use of the type as a value.
    type->allowed = true;
    // The type node is handed to the VMT node as its operand, so the caller gets one tree whose
    // root it must place or free.
    return tloadvmtaddrnode::create(type);
}

bool is_constructor(const tabstractprocdef* pd) {
    return pd->proctypeoption == potype_constructor;
}

bool is_destructor(const tabstractprocdef* pd) {
    return pd->proctypeoption == potype_destructor;
}

/// The routine being compiled is a constructor.
bool compiling_constructor() {
    // Outside a routine body there may be no current procedure or no definition for it yet. Both
    // are tested first, and the answer is then false.
    return current_procinfo && current_procinfo->procdef &&
           is_constructor(current_procinfo->procdef);
}

/// The value the hidden function-result parameter receives: the caller's result node, else a
/// temp of the result type that the call leaves as a normal temp.
tnode* function_result_argument(tcallnode* call) {
    // The call keeps its own result node, so the argument gets a copy. Two owners of one tree
    // would free it twice.
    if (call->result_node) return call->result_node->copy_node();
    tdef* def = call->routine_def->returndef;
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    // The temp starts as persistent so that it outlives the statement that creates it. The release
    // to a normal temp comes before the final reference, because the last statement gives the
    // block its value.
    auto* temp = ttempcreatenode::create(def, def->size(), tt_persistent, false);
    append_statement(cursor, temp);
    append_statement(cursor, ttempdeletenode::create_release_to_normal(temp));
    append_statement(cursor, ttemprefnode::create(temp));
    return block;
}

/// The frame of the routine whose table declares the callee.
tnode* parent_frame_argument(tcallnode* call) {
    TSymtable* table = call->routine_def->owner;
    // Only a routine nested in another one has a table owned by a routine. A callee declared at
    // unit level or in a class gives nil here and ends in the internal error.
    auto* owner = table ? dynamic_cast<tprocdef*>(table->def_owner) : nullptr;
    if (!owner) raise_internal_error(200309287);
    return tloadparentfpnode::create(owner);
}

/// The length minus one of a string constant, 0 for an empty one.
int64_t string_constant_high(tnode* p) {
    const int32_t len = static_cast<tstringconstnode*>(p)->len;
    // 'abc' has length 3 and gives 2. An empty constant gives 0 and not -1, so it counts as one
    // element and the result is never negative, which build_high_value needs to tell a found
    // constant from its -1 start value.
    return len > 0 ? len - 1 : 0;
}

// The new subtraction takes over the tree it is given, so a caller passes a node it has detached
// or just built.
tnode* minus_one(tnode* p) {
    return taddnode::create(subn, p, tordconstnode::create(1, predef_native_int, false));
}

/// High(argument) - Low(argument) of an array evaluated once; without the subtraction when the
/// low bound folds to 0.
tnode* array_bounds_high(tnode*& argument) {
    // The argument must be made repeatable before it is copied: the bound expressions and the call
    // itself each evaluate it, and a function call among them would otherwise run several times.
    // The reference parameter lets the call see the replacement too.
    load_argument_in_temp(argument);
    tnode* high = new_inline_node(inl_high, false, argument->copy_node());
    tnode* low = new_inline_node(inl_low, false, argument->copy_node());
    // The type check is what folds the low bound to a constant, so the test for 0 has to come
    // after it. An array[3..10] does not fold to 0 and keeps the subtraction, 10 - 3 = 7.
    run_type_check(low);
    if (low->nodetype == ordconstn && static_cast<tordconstnode*>(low)->value == 0) {
        delete low;
        return high;
    }
    return taddnode::create(subn, high, low);
}

/// The high bound of an array argument passed to the open array `arraydef`; `constant` when it
/// is a fixed number.
tnode* array_argument_high(tnode*& argument, tdef* formal, int64_t& constant) {
    // The order of the cases matters: string constants and single elements are settled as fixed
    // numbers, then Slice and a range give their own bounds, and what is left is measured through
    // its declared bounds. A nil result means that the constant was set.
    if (formal->typ != arraydef) raise_internal_error(200405241);
    if (argument->nodetype == stringconstn) {
        constant = string_constant_high(argument);
        return nullptr;
    }
    tdef* element = static_cast<tarraydef*>(formal)->elementdef;
    tconverttype conv = tc_none;
    tprocdef* operatorpd = nullptr;
    // An array can itself be the element: an array[1..4] of Char passed to an open array of that
    // same type is one element, so its high bound is 0 and not 3. Anything weaker than an equal
    // type falls through to the cases below.
    if (types_compare(argument->resultdef, element, argument->nodetype, conv, operatorpd, {}) >=
        te_equal) {
        // One element passed as an array of one.
        constant = 0;
        return nullptr;
    }
    if (argument->nodetype == inlinen &&
        static_cast<tinlinenode*>(argument)->inlinenumber == inl_slice) {
        // Slice(array, n): the array itself, bound n - 1. Its list is in source order.
        auto* slice = static_cast<tinlinenode*>(argument);
        auto* list = dynamic_cast<tcallparanode*>(slice->left);
        if (list && list->next()) {
            tnode* array = list->left;
            tnode* count = list->next()->left;
            // Both operands are detached before the Slice node is deleted, since deleting it frees
            // whatever still hangs below it. For Slice(a, 5) the argument becomes a and the bound
            // is 5 - 1 = 4.
            list->left = nullptr;
            list->next()->left = nullptr;
            delete argument;
            argument = array;
            return minus_one(count);
        }
    }
    if (argument->nodetype == vecn && static_cast<tvecnode*>(argument)->right &&
        static_cast<tvecnode*>(argument)->right->nodetype == rangen) {
        // a[l..h]: the element at l, bound h - l.
        auto* vec = static_cast<tvecnode*>(argument);
        auto* range = static_cast<trangenode*>(vec->right);
        // The bound takes copies because the original lower limit moves into the index position
        // next. For a[3..7] the argument becomes a[3] and the bound 7 - 3 = 4.
        tnode* high = taddnode::create(subn, range->right->copy_node(), range->left->copy_node());
        vec->right = range->left;
        range->left = nullptr;
        delete range;
        // The node still carries the type it had with a range as its index. Clearing it makes the
        // type check work the type out again for the single element.
        vec->resultdef = nullptr;
        run_type_check(argument);
        return high;
    }
    return array_bounds_high(argument);
}

/// The high bound of a string argument.
tnode* string_argument_high(tnode*& argument, tdef* formal_type, int64_t& constant) {
    // An open string parameter needs the capacity of the variable passed, so High is asked for and
    // not the current length. This test comes before the one for constants.
    if (is_open_shortstring_type(formal_type)) {
        load_argument_in_temp(argument);
        return new_inline_node(inl_high, false, argument->copy_node());
    }
    if (argument->nodetype == stringconstn) {
        constant = string_constant_high(argument);
        return nullptr;
    }
    load_argument_in_temp(argument);
    // The length is known only at run time, so it is read from the argument after that was made
    // repeatable. A string holding 5 characters gives 4.
    return minus_one(new_inline_node(inl_length, false, argument->copy_node()));
}

/// A value that is cheap to evaluate again: it needs no temp.
bool needs_no_temp(tnode* p) {
    // Conversions between equal types are looked through, since they add no work of their own. Any
    // other conversion counts as something to evaluate once.
    while (p->nodetype == typeconvn && static_cast<ttypeconvnode*>(p)->convtype == tc_equal)
        p = static_cast<ttypeconvnode*>(p)->left;
    return p->nodetype == loadn || p->nodetype == typen || p->nodetype == arrayconstructorn ||
           p->nodetype == loadvmtaddrn;
}

/// `block` with `node` appended; a new block when there is none. The new statement is
/// type-checked.
void append_to_block(tnode*& block, tnode* node) {
    // Both paths leave the cursor on a statement of the block, and after the append it stands on
    // the new one, whose node is then checked. A nil block is created here and stored through the
    // reference, so the call owns it.
    tstatementnode* cursor = nullptr;
    if (!block)
        block = new_statement_block(cursor);
    else
        cursor = last_statement(static_cast<tblocknode*>(block));
    append_statement(cursor, node);
    // The statement is checked before the block because the block takes its type from it. Without
    // the reset the block would keep the type of the statement that used to be last.
    run_type_check(cursor->left);
    // The block's type follows its last statement.
    block->resultdef = nullptr;
    run_type_check(block);
}

/// An untyped-pointer cast of a routine-to-procedure-variable conversion.
bool is_cast_procvar_conversion(tnode* p) {
    // Both layers must be present: an outer cast to an untyped pointer and, directly below it, the
    // conversion of a routine to a procedure variable. A cast of an ordinary pointer is left
    // alone.
    if (p->nodetype != typeconvn || !is_void_pointer_type(p->resultdef)) return false;
    tnode* inner = static_cast<ttypeconvnode*>(p)->left;
    return inner && inner->nodetype == typeconvn &&
           static_cast<ttypeconvnode*>(inner)->convtype == tc_proc_2_procvar;
}

/// Converts a written argument to its formal parameter; false when the conversion failed.
bool convert_visible_argument(tcallparanode* p, tabstractprocdef* pd, bool count_state) {
    tparavarsym* para = p->formal_param;
    tdef* formal_type = para->vardef;
    const tvarspez spez = para->varspez;
    const tmodeswitches& modes = current_settings.mode_switches;
    // A constructor such as [1, 2] for a set parameter is turned into a set first. Otherwise the
    // tests below would treat it as an open array.
    if (p->left->nodetype == arrayconstructorn && formal_type->typ == setdef)
        insert_type_conversion(p->left, formal_type);
    // A value of array constructor type must still be the constructor node itself, because the
    // flags and the element type are set on that node. An array of const accepts mixed element
    // types, while other parameters forbid them and pass their element type down.
    if (is_array_constructor_type(p->left->resultdef)) {
        if (p->left->nodetype != arrayconstructorn) raise_internal_error(200504041);
        if (is_array_of_const_type(formal_type)) {
            p->left->flags.include(nf_forcevaria);
        } else {
            p->left->flags.include(nf_novariaallowed);
            if (formal_type->typ == arraydef)
                arrayconstructor_set_element_type(static_cast<tarrayconstructornode*>(p->left),
                                                  static_cast<tarraydef*>(formal_type)->elementdef);
        }
    }
    if (p->left->resultdef->typ == procvardef && formal_type->typ == procvardef)
        check_local_procvar(p->left->resultdef, formal_type);
    // Two short strings are not converted to each other, whatever their maximum lengths, and an
    // untyped parameter has no type to convert to.
    if (!(is_shortstring_type(p->left->resultdef) && is_shortstring_type(formal_type)) &&
        formal_type->typ != formaldef) {
        // Only the conversion's own error stops the list.
        const bool earlier_error = codegen_error;
        // The global error flag is cleared so that it reports on this conversion alone, then
        // merged with the saved value. An error from an earlier argument therefore does not stop
        // this one, and is not lost either.
        codegen_error = false;
        if (param_manager->needs_high_param(spez, formal_type, pd->proccalloption)) {
            // The value keeps its own type, so the bounds the high argument took stay known.
            tdef* own = p->left->resultdef;
            insert_type_conversion(p->left, formal_type);
            if (!codegen_error) p->left->resultdef = own;
        } else {
            check_argument_size(p->left->fileinfo, p->left, formal_type);
            insert_type_conversion(p->left, formal_type);
        }
        const bool failed = codegen_error;
        codegen_error = codegen_error || earlier_error;
        if (failed) return false;
    }
    // With strict var strings, a short string passed by reference must have exactly the
    // parameter's type. The conversion above skips short strings, so a differing maximum length is
    // caught only here.
    if (current_settings.local_switches.contains(cs_strict_var_strings) &&
        (spez == vs_var || spez == vs_out) && is_shortstring_type(formal_type) &&
        !is_open_shortstring_type(formal_type) && !types_equal(p->left->resultdef, formal_type))
        emit_codegen_message_at(p->left->fileinfo, msgid::type_e_stringtypesdoesntmatch);
    if (formal_type->typ == formaldef) {
        // In these modes a routine name given without arguments may have been parsed as a call. A
        // call without a result cannot be passed as an untyped value, so the routine's address is
        // loaded instead.
        if ((modes.contains(m_tp_procvar) || modes.contains(m_mac_procvar)) &&
            p->left->nodetype == calln && is_void_type(p->left->resultdef))
            call_to_procvar_load(p->left);
        const bool accepted = spez == vs_const ? check_untyped_const_argument(p->left, false)
                                               : check_untyped_var_argument(p->left, false);
        if (!accepted)
            emit_codegen_message_at(p->left->fileinfo, msgid::parser_e_illegalparameterlist);
    } else if (spez == vs_var || spez == vs_out) {
        check_assignable(p->left, true);
    }
    if (spez == vs_var || spez == vs_out) mark_index_unique(p->left);
    // A value whose address is passed has to live in memory, so it is barred from registers. A
    // load of a parameter that already arrives as an address is exempt.
    if (param_manager->push_address_param(spez, formal_type, pd->proccalloption) &&
        !is_addr_param_load(p->left))
        make_not_regable(p->left, vr_addr);
    // A var argument has to hold a value beforehand, since the callee may read it, whereas an out
    // argument need not. Value and const arguments are only read.
    if (count_state) {
        switch (spez) {
        case vs_var:
            mark_variable_state(p->left, vs_readwritten, {vsf_must_be_valid, vsf_use_hints});
            break;
        case vs_out: mark_variable_state(p->left, vs_readwritten, {}); break;
        case vs_value:
        case vs_const: mark_variable_state(p->left, vs_read, {vsf_must_be_valid}); break;
        }
    }
    // The node takes the formal type even where the value kept its own, as happens for parameters
    // with a high bound.
    p->resultdef = formal_type;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Binding

void bind_parameter_symbols(tcallnode* call) {
    // Written arguments and formal parameters are walked together from last to first, since the
    // chain is in reverse order. Hidden arguments are built and linked in where their parameter is
    // reached. The routine must be chosen and the arguments counted before this runs.
    tabstractprocdef* pd = call->routine_def;
    tcallparanode* p = call->params();
    // The arguments beyond the formal list are the variable ones.
    for (int32_t remaining = call->argument_count; p && pd->maxparacount < remaining;
         --remaining, p = p->next())
        p->para_flags.include(cpf_varargs_para);
    // After this walk p is the last fixed argument and previous the node before it, or nil when
    // there are no variable arguments. New nodes are linked behind previous, or become the head.
    tcallparanode* previous = nullptr;
    while (p && p->para_flags.contains(cpf_varargs_para)) {
        previous = p;
        p = p->next();
    }
    for (int32_t i = formal_parameter_count(pd) - 1; i >= 0; --i) {
        tparavarsym* para = formal_parameter_at(pd, i);
        if (para->varoptions.contains(vo_is_hidden_para)) {
            tnode* value = nullptr;
            if (para->varoptions.contains(vo_is_funcret)) {
                value = function_result_argument(call);
            } else if (para->varoptions.contains(vo_is_high_para)) {
                // A high bound is declared right after its array, so in this backward walk the
                // current node is still the array's argument. Building the bound may replace that
                // node's value, for example by a temp reference.
                if (!p || i == 0) raise_internal_error(200304082);
                value = build_high_value(p->left, formal_parameter_at(pd, i - 1)->vardef);
            } else if (para->varoptions.contains(vo_is_self)) {
                value = call->right ? build_self_from_methodpointer(call)
                                    : build_self_argument(call);
            } else if (para->varoptions.contains(vo_is_vmt)) {
                value = build_vmt_argument(call);
            } else if (para->varoptions.contains(vo_is_parentfp)) {
                value = parent_frame_argument(call);
            }
            // A hidden parameter of a kind not handled above, or a builder that found no suitable
            // object, ends here.
            if (!value) raise_internal_error(200304073);
            auto* hidden = tcallparanode::create(value, p);
            if (previous)
                previous->right = hidden;
            else
                call->left = hidden;
            p = hidden;
        }
        // A visible parameter has to find a written argument. Default values must therefore be in
        // the chain already.
        if (!p) raise_internal_error(200310052);
        p->formal_param = para;
        previous = p;
        p = p->next();
    }
    int32_t varargs = 0;
    for (tcallparanode* q = call->params(); q; q = q->next())
        if (q->para_flags.contains(cpf_varargs_para)) ++varargs;
    if (varargs == 0) return;
    call->varargs_symbols = std::make_unique<tvarargsparalist>();
    call->varargs_symbols->set_owns_objects(true);
    // The head is the last one written: the numbers count down from there.
    for (tcallparanode* q = call->params(); q; q = q->next()) {
        if (!q->para_flags.contains(cpf_varargs_para)) continue;
        // Three variable arguments are named va3, va2 and va1 from the head on, so va1 is the
        // first one written. The list owns these symbols and the nodes only point to them. Their
        // type is provisional until insert_parameter_conversions replaces it by the converted one.
        auto nr = static_cast<uint16_t>(varargs--);
        auto* sym = new tparavarsym("va" + std::to_string(nr), nr, vs_value, q->resultdef, {});
        call->varargs_symbols->add(sym);
        q->formal_param = sym;
    }
    call->varargs_symbols->sort_by_number();
}

// ---------------------------------------------------------------------------------------------
// Hidden arguments

tnode* build_high_value(tnode*& argument, tdef* formal) {
    // The start value -1 means that no constant was found. The helpers either return a tree or set
    // a constant of 0 or more, and a case that does neither is an internal error.
    int64_t constant = -1;
    tnode* high = nullptr;
    // Other values are passed as an array of one element.
    if (argument->nodetype == stringconstn && argument->resultdef->typ == arraydef &&
        is_open_shortstring_type(formal))
        // A string constant, still typed as its own array of characters, goes to an open
        // string as a short string: the most it may hold is that of any short string.
        constant = 255;
    else if (argument->resultdef->typ == arraydef)
        high = array_argument_high(argument, formal, constant);
    else if (argument->resultdef->typ == stringdef)
        high = string_argument_high(argument, formal, constant);
    else
        constant = 0;
    if (!high && constant >= 0) return tordconstnode::create(constant, predef_native_int, false);
    if (!high) raise_internal_error(200304071);
    return ttypeconvnode::create_internal(high, predef_native_int);
}

// The value is computed once in the call's init block and the argument is replaced by a reference
// to the temp, so copies of it cause no second evaluation. It works on the current call and needs
// an argument that already has its type.
void load_argument_in_temp(tnode*& argument) {
    tcallnode* call = current_call_node;
    if (!call) raise_internal_error(200410121);
    if (needs_no_temp(argument)) return;
    tdef* def = argument->resultdef;
    // Arrays, records, short strings and objects are held by address: nothing is copied, and a
    // callee that writes to a var parameter reaches the original variable. Reading the temp then
    // takes a dereference.
    const bool by_address = def->typ == arraydef || def->typ == recorddef ||
                            is_shortstring_type(def) || is_object_type(def);
    // An interface is kept as an untyped pointer, so what is assigned to the temp is a plain
    // pointer and not an interface value. The argument is cast back to its own type below.
    const bool as_pointer = is_interface_type(def);
    tdef* tempdef = by_address ? new tpointerdef(def) : as_pointer ? predef_void_pointer : def;
    auto* temp = ttempcreatenode::create(tempdef, tempdef->size(), tt_persistent, true);
    tnode* stored = by_address     ? taddrnode::create_internal(argument)
                    : as_pointer   ? ttypeconvnode::create_internal(argument, predef_void_pointer)
                                   : argument;
    // The temp must be created before the assignment uses it, and the assignment takes over the
    // old argument tree. Only then may the argument be overwritten with the reference.
    append_to_block(call->methodpointerinit, temp);
    append_to_block(call->methodpointerinit,
                    tassignmentnode::create(ttemprefnode::create(temp), stored));
    if (by_address)
        argument = tderefnode::create(ttemprefnode::create(temp));
    else if (as_pointer)
        argument = ttypeconvnode::create_internal(ttemprefnode::create(temp), def);
    else
        argument = ttemprefnode::create(temp);
    // The release goes into the done block, because the arguments still read the temp while the
    // call is made.
    append_to_block(call->methodpointerdone, ttempdeletenode::create_release_to_normal(temp));
    append_to_block(call->methodpointerdone, ttemprefnode::create(temp));
    run_type_check(argument);
}

// The result is a new tree each time, never the method pointer itself, which the call goes on
// owning. Nil means that no self could be found, and bind_parameter_symbols turns that into an
// internal error.
tnode* build_self_argument(tcallnode* call) {
    tabstractprocdef* pd = call->routine_def;
    tnode* mp = call->methodpointer;
    tdef* mpdef = mp ? mp->resultdef : nullptr;
    if (call->call_flags.contains(cnf_inherited)) return load_self_node();
    if (is_constructor(pd)) {
        // A constructor called on a class reference or inside New has no instance yet, so self is
        // 0 and the VMT argument tells the callee what to create. Called on an existing object, it
        // gets that object.
        if ((mpdef && mpdef->typ == classrefdef) || call->call_flags.contains(cnf_new_call))
            return pointer_const(0);
        if (mp && mp->nodetype == typen) return load_self_node();
        return tnode::copy_tree(mp);
    }
    if (pd->procoptions.contains(po_classmethod) || pd->procoptions.contains(po_staticmethod)) {
        auto* procdef = dynamic_cast<tprocdef*>(pd);
        if (!procdef) raise_internal_error(200305062);
        // A class or static method gets a VMT as self. If the class has none, 0 is passed. A class
        // reference already is that value, while an instance or a type name needs a VMT load
        // around it.
        if (!procdef->_class || !procdef->_class->objectoptions.contains(oo_has_vmt))
            return pointer_const(0);
        if (!mp) return nullptr;
        tnode* self = mp->copy_node();
        if (!mpdef || mpdef->typ != classrefdef) self = tloadvmtaddrnode::create(self);
        return self;
    }
    // A type name gives no instance, so a normal method named through a type, as in TBase.Show,
    // runs on the self of the routine being compiled.
    if (mp && mp->nodetype == typen) return load_self_node();
    return tnode::copy_tree(mp);
}

// The procedure variable is viewed as a record of code and object pointer, and its self field is
// read. The expression is copied because the call still needs the original for the code address.
tnode* build_self_from_methodpointer(tcallnode* call) {
    auto* field = dynamic_cast<tfieldvarsym*>(predef_methodpointer->member_table->find("self"));
    if (!field) raise_internal_error(200305251);
    return tsubscriptnode::create(
        field, ttypeconvnode::create_internal(call->right->copy_node(), predef_methodpointer));
}

// The hidden VMT argument also tells a constructor or destructor whether to manage the instance's
// memory. Which value is right depends on what the method is called on and on the call's flags, so
// the flag tests come before the general cases.
tnode* build_vmt_argument(tcallnode* call) {
    tabstractprocdef* pd = call->routine_def;
    if (!is_constructor(pd) && !is_destructor(pd)) raise_internal_error(200305051);
    tnode* mp = call->methodpointer;
    if (!mp) return nullptr;
    tdef* mpdef = mp->resultdef;
    const tcallnodeflags& flags = call->call_flags;
    if (mpdef->typ == classrefdef) {
        if (!is_class_type(static_cast<tclassrefdef*>(mpdef)->pointeddef))
            raise_internal_error(200501041);
        if (is_destructor(pd)) return pointer_const(1);
        // A type name is not a value at run time, so its VMT address is loaded. A class reference
        // variable already holds the VMT and is passed as it is.
        tnode* vmt = mp->copy_node();
        return mp->nodetype == typen ? tloadvmtaddrnode::create(vmt) : vmt;
    }
    // 1 asks the callee to allocate (constructor) or free (destructor) the instance.
    if (is_class_type(mpdef)) {
        if (flags.contains(cnf_inherited)) return pointer_const(0);
        // Without an object written, a destructor never frees the instance, and a constructor
        // allocates unless the calling routine is a constructor itself, which already has its
        // instance.
        if (flags.contains(cnf_member_call))
            return pointer_const(is_destructor(pd) || compiling_constructor() ? 0 : 1);
        if (is_destructor(pd)) return pointer_const(1);
        // Inside a constructor, calling another one on self initialises the same instance, so it
        // gets 0. A constructor called on any other instance expression gets 1.
        return pointer_const(compiling_constructor() && mp->flags.contains(nf_is_self) ? 0 : 1);
    }
    if (is_object_type(mpdef)) {
        // New passes the VMT of the static type, while Dispose reads it from the instance, whose
        // actual type may be a descendant. The remaining tests give 0, except for a constructor
        // called on an object variable, which gets its type's VMT.
        if (flags.contains(cnf_new_call)) return vmt_of_type(mpdef);
        if (flags.contains(cnf_dispose_call)) return tloadvmtaddrnode::create(mp->copy_node());
        if (flags.contains(cnf_inherited) || flags.contains(cnf_member_call) || is_destructor(pd))
            return pointer_const(0);
        if (mp->nodetype == typen) return pointer_const(0);
        return vmt_of_type(mpdef);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Argument conversion

void insert_parameter_conversions(tcallparanode* list, bool count_state) {
    // The depth is raised for the whole walk, so the loop is left with break and not return, to
    // reach the matching decrement. Binding must have run first, because each node needs its
    // formal parameter.
    ++para_check_depth;
    tabstractprocdef* pd = current_call_node ? current_call_node->routine_def : nullptr;
    for (tcallparanode* p = list; p; p = p->next()) {
        if (!p->left->resultdef) run_type_check(p->left);
        // What stands in for an array of const expanded into variable arguments.
        if (p->left->nodetype == nothingn) continue;
        tparavarsym* para = p->formal_param;
        if (!para || !pd) raise_internal_error(ie_argument_not_bound);
        tdef* formal_type = para->vardef;
        // A procedure variable given where another type is expected stands for its result, so it
        // becomes a call. The node's type is refreshed to that result.
        if (p->left->resultdef->typ == procvardef && formal_type && formal_type->typ != procvardef &&
            procvar_to_call(p->left, true))
            p->resultdef = p->left->resultdef;
        if (current_settings.mode_switches.contains(m_mac_procvar) && formal_type &&
            formal_type->typ == procvardef && is_cast_procvar_conversion(p->left)) {
            auto* cast = static_cast<ttypeconvnode*>(p->left);
            tnode* inner = cast->left;
            // The inner conversion is detached before the cast is deleted, so it survives as the
            // new value.
            cast->left = nullptr;
            delete cast;
            p->left = inner;
        }
        if (p->para_flags.contains(cpf_varargs_para)) {
            mark_variable_state(p->left, vs_read, {vsf_must_be_valid});
            convert_array_of_const_element(p->left, true);
            p->resultdef = p->left->resultdef;
            // Conversion can change the type of a variable argument, so the symbol made for it
            // during binding is updated to match what is passed.
            para->set_vardef(p->left->resultdef);
            continue;
        }
        // Hidden arguments were built by the compiler in their final form. They are marked as read
        // but not converted.
        if (para->varoptions.contains(vo_is_hidden_para)) {
            mark_variable_state(p->left, vs_read, {vsf_must_be_valid});
            p->resultdef = p->left->resultdef;
            continue;
        }
        // After a failed conversion the remaining arguments, those written further left, stay
        // unconverted.
        if (!convert_visible_argument(p, pd, count_state)) break;
    }
    --para_check_depth;
}

} // namespace kqc
