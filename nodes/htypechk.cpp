// Designator checks, variable-state tracking, register and uniqueness marks, symbol hints,
// procedure-variable and argument-size checks, and the register estimate of binary nodes.
#include "nodes/htypechk.h"

#include <array>
#include <cstdlib>
#include <string>

#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symtype.h"

namespace kqc {

namespace {

// ---------------------------------------------------------------------------------------------
// Variable state

/// One row of `varstate_table`: a state for each column.
template <typename... S>
constexpr std::array<tvarstate, tvarstate_count> varstate_row(S... states) {
    // A short row would still compile, with the missing states value-initialised, so the column
    // count is checked here.
    static_assert(sizeof...(S) == tvarstate_count);
    return {states...};
}

/// The state a variable in the row's state reaches through the column's use.
constexpr auto varstate_table = std::to_array({
    // Columns: none, declared, initialised, read, read_not_warned, written, readwritten.
    varstate_row(vs_none, vs_declared, vs_initialised, vs_read, vs_read_not_warned, vs_written,
                 vs_readwritten),
    varstate_row(vs_none, vs_declared, vs_initialised, vs_read, vs_read_not_warned, vs_written,
                 vs_readwritten),
    varstate_row(vs_none, vs_initialised, vs_initialised, vs_read, vs_read, vs_written,
                 vs_readwritten),
    varstate_row(vs_none, vs_read, vs_read, vs_read, vs_read_not_warned, vs_readwritten,
                 vs_readwritten),
    varstate_row(vs_none, vs_read_not_warned, vs_read, vs_read, vs_read_not_warned, vs_readwritten,
                 vs_readwritten),
    varstate_row(vs_none, vs_written, vs_written, vs_readwritten, vs_readwritten, vs_written,
                 vs_readwritten),
    varstate_row(vs_none, vs_readwritten, vs_readwritten, vs_readwritten, vs_readwritten,
                 vs_readwritten, vs_readwritten),
});
// mark_load_state indexes the rows by the variable's current state, so the table needs one row per
// state, in the same order as the columns.
static_assert(varstate_table.size() == tvarstate_count);

// Callers cast the symbol to tabstractvarsym once this holds. An absolutevarsym does not count, so
// its state and register marks are left alone; check_load accepts it separately.
bool is_normal_var_sym(const tsym* sym) {
    return sym->typ == staticvarsym || sym->typ == localvarsym || sym->typ == paravarsym;
}

bool is_var_table(const TSymtable* st) {
    return st->table_type == staticsymtable || st->table_type == localsymtable ||
           st->table_type == parasymtable;
}

/// Is `st` the local or parameter table of the routine being compiled?
bool is_current_routine_table(const TSymtable* st) {
    // With no routine being compiled the answer is false, which makes mark_load_state note a
    // doubtful read instead of reporting it.
    if (!current_procinfo || !current_procinfo->procdef) return false;
    const tprocdef* pd = current_procinfo->procdef;
    return st == pd->localst || st == pd->parast;
}

/// The "does not seem to be initialized" diagnostic of a load whose variable was never set.
void report_uninitialised(const tloadnode* load, tabstractvarsym* var, bool hints) {
    // A function result has its own message without a name, so it must be dealt with before the
    // messages that name the variable.
    if (var->varoptions.contains(vo_is_funcret)) {
        emit_codegen_message_at(load->fileinfo, hints ? msgid::sym_h_functionresultvariable
                                                      : msgid::sym_w_functionresultvariable);
        return;
    }
    // Only a load from a local symbol table gets the "local variable" wording; a parameter falls
    // under the general one.
    const bool local = load->symtable && load->symtable->table_type == localsymtable;
    const int32_t nr =
        local ? (hints ? msgid::sym_h_localvariabledoesnot : msgid::sym_w_localvariabledoesnot)
              : (hints ? msgid::sym_h_variabledoesnotseem : msgid::sym_w_variabledoesnotseem);
    emit_codegen_message_at1(load->fileinfo, nr, var->real_name());
}

// Moves the loaded variable to its next state and, when the use needs a valid value, first reports
// a variable that has none yet. Symbols other than static, local and parameter variables are
// ignored.
void mark_load_state(tloadnode* load, tvarstate newstate, tvarstateflags flags) {
    if (!is_normal_var_sym(load->symbol)) return;
    auto* var = static_cast<tabstractvarsym*>(load->symbol);
    // A reported plain read turns either of these states into vs_read, so the next read no longer
    // matches here and the diagnostic is not repeated.
    if (flags.contains(vsf_must_be_valid) &&
        (var->varstate == vs_declared || var->varstate == vs_read_not_warned)) {
        // The diagnostic needs an owner table belonging to the routine being compiled and a
        // variable that is not external. In the other cases a plain read is stored as
        // vs_read_not_warned, which still matches the test above, so a later read inside the
        // owning routine can be reported.
        const TSymtable* owner = var->owner;
        if (owner && !var->varoptions.contains(vo_is_external) && is_var_table(owner) &&
            is_current_routine_table(owner))
            report_uninitialised(load, var, flags.contains(vsf_use_hints));
        else if (newstate == vs_read)
            // Outside the routine the value may have been set elsewhere: note it without a word.
            newstate = vs_read_not_warned;
    }
    // The row is the old state and the column the use: vs_declared with vs_read gives vs_read,
    // while vs_written with vs_read gives vs_readwritten. This must follow the check above, which
    // needs the old state and may change newstate.
    var->varstate = varstate_table[var->varstate][newstate];
}

// ---------------------------------------------------------------------------------------------
// The designator check

/// What the walk down a designator has passed so far.
struct tdesignatorwalk {
    // The options, the report switch and the general error message stay fixed during a walk.
    TValidAssign options;
    bool report;
    int32_t errmsg;
    // The walk runs from the outermost node inwards, so these flags tell what is done to the value
    // of the node now reached. For p^.x[1] the index, the field and the dereference are noted in
    // that order before the load of p is judged.
    bool gotsubscript = false;
    bool gotvec = false;
    bool gotderef = false;
    bool gotrecord = false;
    bool gotpointer = false;
    bool gotstring = false;
    bool gotclass = false;
    // Set for an indexed dynamic array in Delphi mode only; it lets the elements of a const
    // parameter be assigned.
    bool gotdynarray = false;

    /// Reports `nr` at `n` when asked to; false.
    bool fail(const tnode* n, int32_t nr) const {
        // The result is false whether or not a message is given, so callers can probe silently
        // with report off.
        if (report) emit_codegen_message_at(n->fileinfo, nr);
        return false;
    }
    bool fail_with(const tnode* n, int32_t nr, const std::string& a1) const {
        if (report) emit_codegen_message_at1(n->fileinfo, nr, a1);
        return false;
    }
    bool has(tvalidassign o) const { return options.contains(o); }
};

// Class references count as well, because a selection on such a value goes through a reference
// rather than into a copy.
bool is_class_like(tdef* def) {
    return is_class_or_interface_type(def) || def->typ == classrefdef;
}

bool delphi_mode() {
    return current_settings.mode_switches.contains(m_delphi);
}

/// A getter call of a property, or another property access.
bool check_property(tdesignatorwalk& w, tnode* hp) {
    // A property access that is not a getter call is accepted here without looking further down.
    if (hp->nodetype != calln) return true;
    tdef* def = hp->resultdef;
    // These flags are overwritten, not added to: they must describe the getter's own result, while
    // gotsubscript, gotvec and gotderef still describe the path outside it.
    w.gotrecord = def->typ == recorddef;
    w.gotpointer = def->typ == pointerdef;
    w.gotstring = def->typ == stringdef;
    w.gotclass = is_class_like(def);
    bool ok;
    // A getter returning a record or string yields a temporary copy, so assigning to a field or
    // character of it would be lost. For Obj.Pos.X with a record Pos, gotsubscript and gotrecord
    // are both set and the target is refused; if Pos is a class instance, the field is reached
    // through the reference and passes.
    if (w.has(Valid_Property))
        ok = w.has(Valid_Const) || (!(w.gotsubscript && w.gotrecord) && !(w.gotvec && w.gotstring));
    else
        ok = (w.gotpointer && w.gotderef) || (w.gotstring && w.gotvec) ||
             ((w.gotclass || w.gotrecord) && w.gotsubscript) || (w.gotvec && w.gotdynarray);
    return ok || w.fail(hp, w.errmsg);
}

/// Arithmetic on the way to a dereference: pointer arithmetic is a designator.
bool check_arithmetic(const tdesignatorwalk& w, tnode* hp) {
    tdef* def = hp->resultdef;
    // In (p + 1)^ the addition has a pointer type and lies under a dereference, so it passes. In
    // PByte(a + b)^ the sum is an integer, and the cast passed earlier has set gotpointer. The
    // operands themselves are not walked.
    if (w.gotderef && (def->typ == pointerdef || (is_integer_type(def) && w.gotpointer)))
        return true;
    // Delphi mode also takes a string expression, such as a concatenation, where an address or a
    // constant will do.
    if (delphi_mode() && def->typ == stringdef && (w.has(Valid_Addr) || w.has(Valid_Const)))
        return true;
    return w.fail(hp, msgid::type_e_variableidentifier);
}

/// A loop counter outside a dereference: error 3208; a reported one lets the walk go on.
bool loop_counter_allowed(const tdesignatorwalk& w, const tnode* hp, tabstractvarsym* var) {
    // Behind a dereference the storage written is what the counter points to, not the counter
    // itself.
    if (w.has(Valid_Const) || w.gotderef || !var->varoptions.contains(vo_is_loop_counter))
        return true;
    // With reporting on, the error has been emitted and the result is true, so the caller goes on;
    // with reporting off, the false result is the only sign of the failure.
    w.fail_with(hp, msgid::parser_e_illegalassignmentto, var->real_name());
    return w.report;
}

bool check_load(const tdesignatorwalk& w, tloadnode* hp) {
    tsym* sym = hp->symbol;
    if (is_normal_var_sym(sym) || sym->typ == absolutevarsym) {
        // The symbols admitted by the test above are all variables, which makes this cast valid.
        auto* var = static_cast<tabstractvarsym*>(sym);
        if (!loop_counter_allowed(w, hp, var)) return false;
        // A const variable may still lead to writable storage: through a dereference, or through
        // an element of a dynamic array in Delphi mode. Nodes flagged nf_isinternal_ignoreconst
        // are exempt too.
        if (var->varspez == vs_const && !w.gotderef && !w.gotdynarray && !w.has(Valid_Const) &&
            !hp->flags.contains(nf_isinternal_ignoreconst))
            return w.fail(hp, msgid::type_e_cantassignvaluestoconst);
        return true;
    }
    // Symbols that are not variables pass just for certain uses: a routine where constants are
    // allowed, a resource string or a label where an address is wanted.
    const bool ok =
        (sym->typ == procsym && w.has(Valid_Const)) ||
        (sym->typ == constsym && static_cast<tconstsym*>(sym)->consttyp == constresourcestring &&
         w.has(Valid_Addr)) ||
        (sym->typ == labelsym && w.has(Valid_Addr));
    return ok || w.fail(hp, msgid::type_e_variableidentifier);
}

/// Bit-packed parts have no address of their own.
bool packed_part_allowed(const tdesignatorwalk& w, const tnode* hp) {
    // Always fails. The callers have already found that the part is packed and that Valid_Packed
    // is absent; the options just select the message.
    return w.fail(hp, w.has(Valid_Property) ? msgid::parser_e_bitpackedarrayelements
                                            : msgid::parser_e_theaddresscannotbe);
}

/// The part of a type conversion: false ends the walk.
bool check_typeconv(tdesignatorwalk& w, ttypeconvnode* hp) {
    tdef* fromdef = hp->left->resultdef;
    tdef* todef = hp->resultdef;
    // For these sources a size comparison says nothing about the cast, so the size check below
    // skips them.
    const bool untyped_source =
        fromdef->typ == formaldef || is_void_type(fromdef) || is_open_array_type(fromdef);
    // Objects related by inheritance may differ in size in either direction and can still be cast
    // to each other.
    const bool related_objects = fromdef->typ == objectdef && todef->typ == objectdef &&
                                 (fromdef->is_related(todef) || todef->is_related(fromdef));
    const bool tp7 = current_settings.mode_switches.contains(m_tp7);
    // TP lets an integer variable be written through a cast of any size: the bytes at its
    // address, so it stays in memory.
    bool tp7_integer_view = false;
    if (!hp->flags.contains(nf_absolute) && !untyped_source && !is_open_array_type(todef) &&
        hp->convtype != tc_pointer_2_array && !related_objects &&
        fromdef->size() != todef->size()) {
        // A cast to a smaller type is allowed and one to a larger type needs TP mode: a 4-byte
        // variable may be viewed as 1 byte, but viewing 1 byte as 4 fails elsewhere.
        if (todef->size() < fromdef->size() || tp7) {
            // The bytes are accessed at the operand's address, so it must not live in a register.
            // This mark is set even when report is false.
            make_not_regable(hp->left, vr_addr);
            tp7_integer_view = tp7 && hp->convtype == tc_int_2_int;
        } else {
            if (w.report)
                emit_codegen_message_at2(hp->fileinfo, msgid::type_e_typecasthasdifferent,
                                         std::to_string(fromdef->size()),
                                         std::to_string(todef->size()));
            return false;
        }
    }
    // If nothing has been selected from the cast value, the cast itself is the target and must not
    // change the representation, as a converted value would be a temporary. After a field, index
    // or dereference it only gives a type to the way to the storage.
    if (!(w.gotsubscript || w.gotvec || w.gotderef) && !tp7_integer_view &&
        !typeconv_keeps_representation(hp))
        return w.fail(hp, w.errmsg);
    // Indexing a pointer viewed as an array reaches the memory it points to, so this counts as a
    // dereference.
    if (todef->typ == arraydef && fromdef->typ == pointerdef) w.gotderef = true;
    if (todef->typ == pointerdef) w.gotpointer = true;
    if (is_class_like(todef)) w.gotclass = true;
    return true;
}

/// A call that is not a property getter.
bool check_call(tdesignatorwalk& w, tnode* hp) {
    tdef* def = hp->resultdef;
    // The elements of a dynamic array live apart from the returned reference, so indexing the
    // result is treated like following a pointer and passes the test below.
    if (is_dynamic_array_type(def) && w.gotvec) {
        w.gotderef = true;
        w.gotpointer = true;
    }
    if (def->typ == pointerdef) w.gotpointer = true;
    // A returned record shares the flag of the class types here, so selecting a field of it
    // passes. Unlike in check_property, the flags are only added to, so casts passed on the way
    // still count.
    if (is_class_like(def) || def->typ == recorddef) w.gotclass = true;
    if (def->typ == stringdef) w.gotstring = true;
    if ((w.gotstring && w.gotvec) || (w.gotpointer && w.gotderef) || (w.gotclass && w.gotsubscript))
        return true;
    if (delphi_mode() && w.gotstring && w.has(Valid_Addr)) return true;
    // A bare function result can serve as a constant, but not where an address is wanted as well.
    if (w.has(Valid_Const) && !w.has(Valid_Addr)) return true;
    return w.fail(hp, w.errmsg);
}

/// The expression a statement block yields: that of its last statement; nil for an empty block.
tnode* last_block_expression(tnode* block) {
    tnode* last = nullptr;
    for (tnode* s = static_cast<tblocknode*>(block)->left; s;
         s = static_cast<tstatementnode*>(s)->right) {
        // The chain must consist of statement nodes, since each one is cast to read its parts.
        if (s->nodetype != statementn) raise_internal_error(2006110801);
        last = static_cast<tstatementnode*>(s)->left;
    }
    return last;
}

// These kinds end the designator walk in check_arithmetic.
bool is_arithmetic_kind(tnodetype kind) {
    return kind == addn || kind == muln || kind == subn || kind == divn || kind == orn ||
           kind == xorn || kind == andn || kind == notn;
}

// Steps from the outermost node to the base. Selections and conversions update the flags and move
// on to the left child; every other kind gives the final verdict.
bool check_designator_walk(tdesignatorwalk& w, tnode* hp) {
    while (hp) {
        // This must come first: a getter is also a call node and would otherwise be judged by
        // check_call, with different rules.
        if (hp->flags.contains(nf_isproperty)) return check_property(w, hp);
        if (w.has(Valid_Const) && (is_constant_node(hp) || hp->nodetype == pointerconstn))
            return true;
        const tnodetype kind = hp->nodetype;
        if (is_arithmetic_kind(kind)) return check_arithmetic(w, hp);
        if (kind == loadn) return check_load(w, static_cast<tloadnode*>(hp));
        if (kind == subscriptn) {
            auto* sub = static_cast<tsubscriptnode*>(hp);
            tdef* recdef = sub->left->resultdef;
            // Only the first field met on the way in is tested, as that is the part whose address
            // would be needed.
            if (!w.gotsubscript && !w.has(Valid_Packed) && sub->vs && is_packed_record_type(recdef))
                return packed_part_allowed(w, hp);
            // This precedes the setting of gotderef below, so a loop counter that is itself a
            // field of an instance is still caught.
            if (sub->vs && !loop_counter_allowed(w, hp, sub->vs)) return false;
            // A field of a class instance lies behind the instance's pointer.
            if (is_class_or_interface_type(recdef)) w.gotderef = true;
            w.gotsubscript = true;
            hp = sub->left;
        } else if (kind == derefn) {
            // From here on, a const or loop-counter variable at the base no longer blocks the
            // write, since the pointer is merely read.
            w.gotderef = true;
            hp = static_cast<tunarynode*>(hp)->left;
        } else if (kind == addrn) {
            // An address is a value, not storage, so it is acceptable only when a dereference has
            // been passed. The operand is not examined.
            return w.gotderef || w.fail(hp, msgid::type_e_cantassignvaluesto);
        } else if (kind == typeconvn) {
            if (!check_typeconv(w, static_cast<ttypeconvnode*>(hp))) return false;
            hp = static_cast<tunarynode*>(hp)->left;
        } else if (kind == calln) {
            return check_call(w, hp);
        } else if (kind == vecn) {
            auto* vec = static_cast<tvecnode*>(hp);
            tdef* arrdef = vec->left->resultdef;
            // Bit-packed elements that fill whole bytes can be addressed: 16 % 8 is 0 and passes,
            // while 4 % 8 is 4 and is refused.
            if (!w.gotvec && !w.has(Valid_Packed) && arrdef->typ == arraydef &&
                static_cast<tarraydef*>(arrdef)->is_bitpacked() &&
                static_cast<tarraydef*>(arrdef)->element_bit_size() % 8 != 0)
                return packed_part_allowed(w, hp);
            w.gotvec = true;
            // Recorded so that check_load can allow writing elements of a const dynamic array
            // parameter.
            if (delphi_mode() && is_dynamic_array_type(arrdef)) w.gotdynarray = true;
            hp = vec->left;
        } else if (kind == niln || kind == pointerconstn) {
            return w.gotderef || w.fail(hp, msgid::type_e_cantassignvaluesto);
        } else if (kind == inlinen) {
            const tinlinenumber nr = static_cast<tinlinenode*>(hp)->inlinenumber;
            // inl_unaligned passes under any options, without a look at its argument.
            if ((nr == inl_typeof && w.has(Valid_Const)) || nr == inl_unaligned) return true;
            return w.fail(hp, msgid::type_e_variableidentifier);
        } else if (kind == blockn) {
            tnode* last = last_block_expression(hp);
            // Nil here means an empty block or a last statement without an expression; neither
            // names storage.
            if (!last) return w.fail(hp, msgid::type_e_variableidentifier);
            hp = last;
        } else if (kind == asn) {
            // An assignment used as a value is acceptable only if something is selected from it;
            // the walk then continues with the assigned side.
            if (!(w.gotsubscript || w.gotderef || w.gotvec)) return w.fail(hp, w.errmsg);
            hp = static_cast<tunarynode*>(hp)->left;
        } else if (kind == temprefn || kind == dataconstn) {
            return true;
        } else {
            return w.fail(hp, msgid::type_e_variableidentifier);
        }
    }
    // Reached when a node on the path has no left child, so no base was found.
    return false;
}

// ---------------------------------------------------------------------------------------------
// Register marks

void make_not_regable_intern(tnode* p, tvarregable how, bool records_only) {
    while (p) {
        const tnodetype kind = p->nodetype;
        if (kind == subscriptn) {
            // Selecting a field matters to a variable that holds the record itself. For c.x with a
            // class instance c, the field lies behind the reference and c may stay in a register.
            records_only = true;
        } else if (kind == typeconvn) {
            // The whole record is reinterpreted: all of it must be in memory again.
            if (static_cast<ttypeconvnode*>(p)->totypedef->typ == recorddef) records_only = false;
        } else if (kind == loadn) {
            tsym* sym = static_cast<tloadnode*>(p)->symbol;
            if (!is_normal_var_sym(sym)) return;
            auto* var = static_cast<tabstractvarsym*>(sym);
            // vr_none is the strongest mark, so a later call with a weaker one must not replace
            // it.
            if (var->varregable == vr_none) return;
            if (records_only && !(var->vardef && var->vardef->typ == recorddef)) return;
            // Just parameters keep the distinction made by the requested mark; other variables are
            // barred from registers altogether.
            var->varregable = sym->typ == paravarsym ? how : vr_none;
            return;
        } else if (kind == temprefn) {
            auto* ref = static_cast<ttemprefnode*>(p);
            tdef* def = ref->tempinfo ? ref->tempinfo->temptypedef : nullptr;
            if (ref->tempinfo && (!records_only || (def && def->typ == recorddef)))
                ref->tempinfo->may_be_in_reg = false;
            return;
        } else {
            // Dereferences, indexing and all other nodes end the walk, leaving the variables below
            // them unmarked.
            return;
        }
        p = static_cast<tunarynode*>(p)->left;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

void mark_variable_state(tnode* p, tvarstate newstate, tvarstateflags flags) {
    // A value of the error type warns of nothing more.
    if (has_error(p)) return;
    while (p) {
        const tnodetype kind = p->nodetype;
        // Argument nodes must be unwrapped by the caller; the walk works on the expression inside.
        if (kind == callparan) raise_internal_error(200310081);
        if (kind == subscriptn) {
            tnode* record = static_cast<tunarynode*>(p)->left;
            // Writing a field of an instance only reads the reference.
            if (record && record->resultdef && is_class_or_interface_type(record->resultdef))
                newstate = vs_read;
            p = record;
        } else if (kind == typeconvn) {
            const tconverttype conv = static_cast<ttypeconvnode*>(p)->convtype;
            // A string made from a PChar reads the characters; a PChar made from a constant or
            // an array only takes an address.
            if (conv == tc_pchar_2_string || conv == tc_pointer_2_array)
                flags.include(vsf_must_be_valid);
            else if (conv == tc_cchar_2_pchar || conv == tc_cstring_2_pchar ||
                     conv == tc_array_2_pointer)
                flags.exclude(vsf_must_be_valid);
            p = static_cast<tunarynode*>(p)->left;
        } else if (kind == vecn) {
            auto* vec = static_cast<tvecnode*>(p);
            // An index is read and must have a value even when the element is being written, so it
            // gets its own state and flags.
            mark_variable_state(vec->right, vs_read, {vsf_must_be_valid});
            tdef* def = vec->left ? vec->left->resultdef : nullptr;
            // Array and string elements belong to the variable itself. Anything else that is
            // indexed, such as a pointer, must hold a value first, even for a write.
            const bool element_storage = def && (def->typ == arraydef || def->typ == stringdef);
            if (newstate == vs_read || newstate == vs_readwritten || !element_storage)
                flags.include(vsf_must_be_valid);
            else if (newstate == vs_written)
                flags.exclude(vsf_must_be_valid);
            p = vec->left;
        } else if (kind == loadn) {
            mark_load_state(static_cast<tloadnode*>(p), newstate, flags);
            return;
        } else {
            // The walk ends at a dereference or any other node, so nothing below it is marked
            // here.
            return;
        }
    }
}

bool check_valid_designator(tnode* p, TValidAssign options, bool report) {
    tdesignatorwalk w{options, report,
                      options.contains(Valid_Const) ? msgid::type_e_variableidentifier
                                                    : msgid::type_e_argumentcantbeassigned};
    // An untyped value passes just where the caller allows Valid_Void. A node with no type yet
    // skips this test.
    if (!options.contains(Valid_Void) && p->resultdef && is_void_type(p->resultdef))
        return w.fail(p, w.errmsg);
    return check_designator_walk(w, p);
}

// With no options this is the strictest form: constants, void values and bit-packed parts are
// refused.
bool check_assignable(tnode* p, bool report) {
    return check_valid_designator(p, {}, report);
}

bool check_untyped_var_argument(tnode* p, bool report) {
    return check_valid_designator(p, {Valid_Void}, report);
}

bool check_untyped_const_argument(tnode* p, bool report) {
    // An untyped parameter can be handed on as it is, so no walk is needed.
    if (p->resultdef && p->resultdef->typ == formaldef) return true;
    return check_valid_designator(p, {Valid_Property, Valid_Void, Valid_Const}, report);
}

bool check_assignment_target(tnode* p, bool report) {
    // An assignment can store through a property or into a bit-packed part, as it needs no address
    // for the target.
    return check_valid_designator(p, {Valid_Property, Valid_Packed}, report);
}

bool check_loop_variable_assignable(tnode* p, bool report) {
    // Leaving out Valid_Packed refuses bit-packed parts as loop variables, with the message for
    // bit-packed elements.
    return check_valid_designator(p, {Valid_Property}, report);
}

bool check_assignable_address(tnode* p, bool report) {
    return check_valid_designator(p, {Valid_Void, Valid_Const, Valid_Addr}, report);
}

void make_not_regable(tnode* p, tvarregable how) {
    // Starting with records_only off means that a directly named variable of any type is marked.
    make_not_regable_intern(p, how, false);
}

// Flags the first index node on the way down and stops there, so in a[i][j] just the outer access,
// [j], gets the flag. It passes through fields, dereferences and conversions; any other node ends
// the search with nothing marked.
void mark_index_unique(tnode* p) {
    while (p) {
        const tnodetype kind = p->nodetype;
        if (kind == vecn) {
            p->flags.include(nf_callunique);
            return;
        }
        if (kind != subscriptn && kind != derefn && kind != typeconvn) return;
        p = static_cast<tunarynode*>(p)->left;
    }
}

void check_local_procvar(tdef* from, tdef* to) {
    // The cast gives nil for a type that is not a routine, so such a source is never reported.
    auto* pd = dynamic_cast<tabstractprocdef*>(from);
    // Routines of a program or unit are at level 2; deeper ones need their parent's frame.
    constexpr uint8_t unit_routine_level = 2;
    // A routine at level 3 is nested and is reported when the target is a procvardef; one at level
    // 2 passes.
    if (pd && pd->parast && pd->parast->level > unit_routine_level && to && to->typ == procvardef)
        emit_codegen_message(msgid::type_e_cantassignlocalprocedure);
}

bool is_routine_to_procvar_conversion(tnode* p) {
    const tmodeswitches& modes = current_settings.mode_switches;
    // In these modes the routine may be wrapped in a further conversion to an untyped pointer, so
    // that layer is removed before the test. The operand may be nil, which the final test allows
    // for.
    if ((modes.contains(m_tp_procvar) || modes.contains(m_mac_procvar)) && p &&
        p->nodetype == typeconvn && p->resultdef && is_void_pointer_type(p->resultdef))
        p = static_cast<tunarynode*>(p)->left;
    return p && p->nodetype == typeconvn &&
           static_cast<ttypeconvnode*>(p)->convtype == tc_proc_2_procvar;
}

void report_symbol_hints(const tsym* sym, const tsymoptions& options) {
    if (!sym) raise_internal_error(200602051);
    // The options are tested independently, so a symbol carrying two hints yields two warnings.
    if (options.contains(sp_hint_deprecated))
        emit_message1(msgid::sym_w_symbolisdeprecated, sym->real_name());
    if (options.contains(sp_hint_platform))
        emit_message1(msgid::sym_w_symbolisnotportable, sym->real_name());
    if (options.contains(sp_hint_unimplemented))
        emit_message1(msgid::sym_w_symbolisnotimplemented, sym->real_name());
}

namespace {

// Booleans are left out of the size comparison, and a missing type gives false, so
// check_argument_size returns early for an argument without one.
bool is_sized_number_type(tdef* def) {
    return def && (is_ordinal_type(def) || def->typ == floatdef) && !is_boolean_type(def);
}

} // namespace

void check_argument_size(const tfileposinfo& pos, tnode* p, tdef* def) {
    tdef* argdef = p->resultdef;
    if (!is_sized_number_type(def) || !is_sized_number_type(argdef) || p->nodetype == realconstn)
        return;
    // Passing a 4-byte value to a 2-byte parameter goes on to the message; equal or larger
    // parameters return here. Only sizes are compared, not signedness.
    if (def->size() >= argdef->size()) return;
    // With range checking on, the mismatch is a warning; otherwise it is just a hint.
    emit_message_at(pos, current_settings.local_switches.contains(cs_check_range)
                             ? msgid::type_w_typesizemismatchpossible
                             : msgid::type_h_typesizemismatchpossible);
}

void estimate_binary_registers(tbinarynode* p, int32_t r_int, int32_t r_fpu) {
    max_child_registers(p);
    tnode* l = p->left;
    tnode* r = p->right;
    if (!l) return;
    // For one operand, the registers it used can be reused: with r_int 1, an operand needing 2
    // adds nothing, while one needing 0 adds 1.
    if (!r) {
        if (l->registers_int < r_int) p->registers_int += r_int;
        if (l->registers_fpu < r_fpu) p->registers_fpu += r_fpu;
        return;
    }
    // The rules below depend on the expected location, so it must be set before a node with two
    // operands gets here.
    if (p->expectloc == LOC_INVALID) raise_internal_error(200110101);
    // This adds r_int even when the gap between the operands is large: with left 1 and right 3
    // integer registers, one FPU register each and r_int 1, the gap of 2 would not add it, but
    // this case does.
    const bool fpu_result_needs_int =
        p->expectloc == LOC_FPUREGISTER && r->registers_fpu <= l->registers_fpu &&
        (r->registers_fpu > 0 || l->registers_fpu > 0) && l->registers_int < r->registers_int;
    // Similar needs leave no register to spare: 2 and 2 with r_int 1 differ by 0, so 1 is added.
    // With 3 and 1 the gap of 2 leaves enough free and nothing is added.
    if (std::abs(l->registers_int - r->registers_int) < r_int || fpu_result_needs_int)
        p->registers_int += r_int;
    if (std::abs(l->registers_fpu - r->registers_fpu) < r_fpu) p->registers_fpu += r_fpu;
    // The test using this compares with the node's count after the additions above, so those must
    // come first.
    auto in_memory = [](const tnode* n) {
        return n->expectloc == LOC_CREFERENCE || n->expectloc == LOC_REFERENCE;
    };
    // Two memory operands each holding their base in the same registers the node uses: one more
    // to load the second while the first is held.
    if (l->registers_int == r->registers_int && l->registers_int > 0 &&
        l->registers_int == p->registers_int && in_memory(l) && in_memory(r))
        ++p->registers_int;
}

bool is_valid_enum_operation(tnodetype kind) {
    // Comparisons are valid for enumerations in every mode; addition and subtraction depend on the
    // local switch.
    if (kind == ltn || kind == lten || kind == gtn || kind == gten || kind == equaln ||
        kind == unequaln)
        return true;
    return (kind == addn || kind == subn) &&
           current_settings.local_switches.contains(cs_allow_enum_calc);
}

} // namespace kqc
