// The binary operator node: the ordered rule chain of its type check, the constant folder, and
// the first pass with the run-time helper calls for strings, sets, 64-bit multiplication and
// software floating point.
//
// No placeholders: code generation stays with the code generator's class.
#include "nodes/nadd.h"

#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "codegen/procinfo.h"
#include "infra/basicutils.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "infra/widestring.h"
#include "nodes/hoperator.h"
#include "nodes/htypechk.h"
#include "nodes/naddopt.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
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

// ---------------------------------------------------------------------------------------------
// Operator groups and small tools

/// addn, muln, subn, orn, xorn, andn: the operators whose result is a value, not a truth.
bool is_arith_logic(tnodetype kind) {
    // Neither slashn nor symdifn is in the list, so a caller that accepts them has to test for
    // them itself, as the float vector rule does with slashn. In the first pass the answer picks
    // the location: a value goes to a register, anything else is taken for a condition in the
    // flags or in jumps.
    return kind == addn || kind == muln || kind == subn || kind == orn || kind == xorn ||
           kind == andn;
}

bool is_equality(tnodetype kind) {
    return kind == equaln || kind == unequaln;
}

bool local_switch(tlocalswitch s) {
    return current_settings.local_switches.contains(s);
}

// Detaches the right operand and leaves null behind, so that the subtree can be hung under another
// node without belonging to two parents. After this call n is no longer a complete expression, so
// anything still needed from the operand, such as its type or size, must be read first.
tnode* take_right(tbinarynode& n) {
    tnode* operand = n.right;
    n.right = nullptr;
    return operand;
}

/// The operator's source text.
std::string operator_text(tnodetype kind) {
    std::string text;
    operator_name_of_node(kind, text);
    return text;
}

/// Error 4053 with the operator and both operand types.
void report_unsupported(const taddnode& n) {
    // This reports and nothing more; the calling rule decides whether checking goes on with the
    // node or ends with a nothing node. Both operands need a resultdef by now, since both type
    // names are read.
    emit_codegen_message3(msgid::type_e_operationnotsupported, operator_text(n.nodetype),
                          n.left->resultdef->type_name(), n.right->resultdef->type_name());
}

bool has_ordtype(tdef* def, tordtype kind) {
    // as_ord may answer null, and that counts as no match, so the question can be put to a type
    // that is not ordinal without testing typ first.
    torddef* o = as_ord(def);
    return o && o->ordtype == kind;
}

/// The exponent when the 64 bits of `value`, read unsigned, are a power of two; -1 otherwise
/// (zero is none).
int power_of_two_exponent(int64_t value) {
    const auto v = static_cast<uint64_t>(value);
    // A power of two has a single bit set, which v - 1 clears while setting those below. For 8
    // that is 1000 and 0111, giving 0 and the exponent 3; for 6 it is 110 and 101, giving 100 and
    // the answer -1. The lowest Int64 reads as 2 to the 63rd and gives 63, and 1 gives 0.
    if (v == 0 || (v & (v - 1)) != 0) return -1;
    return std::countr_zero(v);
}

/// The size of what the pointer type `def` points to.
int32_t pointed_size(tdef* def) {
    // The cast is unchecked: callers must have established that def is a pointer type, or
    // converted the operand to one, before asking.
    return static_cast<tabstractpointerdef*>(def)->pointeddef->size();
}

/// An untyped `@v` of a variable larger than a byte: arithmetic on it counts bytes, not elements.
bool is_untyped_address_of_large(tnode* p) {
    // The size has to come from the variable under the address operator, because the untyped
    // pointer says nothing of what it points to. The test works on the node kind, so it must run
    // before a conversion is put over the operand and hides the addrn.
    if (p->nodetype != addrn || !is_void_pointer_type(p->resultdef)) return false;
    tnode* designator = static_cast<taddrnode*>(p)->left;
    return designator && designator->resultdef && designator->resultdef->size() > 1;
}

/// A new block for a helper writing into a temp of `def`: the temp is created, `fill` gets a
/// reference to it and answers the call, then the temp is released and referenced as the value.
template <class Fill> tblocknode* block_with_temp(tdef* def, const Fill& fill) {
    // The order create, call, release, reference must stay: the call writes into the temp, and the
    // reference comes last to supply the block's value. fill runs once, before this function
    // returns, so callers may pass a lambda that captures their locals by reference and hands over
    // operand trees.
    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    ttempcreatenode* temp = ttempcreatenode::create(def, def->size(), tt_persistent, true);
    append_statement(cursor, temp);
    append_statement(cursor, fill(ttemprefnode::create(temp)));
    append_statement(cursor, ttempdeletenode::create_release_to_normal(temp));
    append_statement(cursor, ttemprefnode::create(temp));
    return block;
}

/// The assignment whose whole right side `p` is, when its target has the type `def` and can be
/// written; the target then receives a helper's result directly.
tassignmentnode* assignment_writing(tnode* p, tdef* def) {
    // In s := a + b the sum is the assignment's right side and qualifies; in s := (a + b) + c the
    // inner sum is not, so it needs a temp. The writability check is made without reporting,
    // because a refusal here is no error in the program and merely selects the temp instead.
    tassignmentnode* a = current_assignment_node;
    if (!a || a->right != p || !a->left || !a->left->resultdef) return nullptr;
    if (!types_equal(a->left->resultdef, def) || !check_assignable(a->left, false)) return nullptr;
    return a;
}

/// The "proc" field of the method-pointer record; internal error 200412043 without one.
tfieldvarsym* method_code_field() {
    // The dynamic cast turns both a missing symbol and one of another kind into null, so one
    // internal error covers the two cases.
    auto* field = dynamic_cast<tfieldvarsym*>(predef_methodpointer->member_table->find("proc"));
    if (!field) raise_internal_error(200412043);
    return field;
}

bool is_method_pointer_value(tnode* p) {
    // The typ test guards the cast to tprocvardef. A procedure variable that is a bare address is
    // not a method pointer and can be compared as it stands.
    return p->resultdef->typ == procvardef &&
           !static_cast<tprocvardef*>(p->resultdef)->is_address_only();
}

/// A method-pointer operand becomes the code field of its two words, so comparing it compares
/// the routine only.
void compare_code_field(tnode*& p) {
    // Other operands, nil among them, are left untouched, so callers can apply this to both sides
    // without asking which one is the method pointer. The old tree ends up under the conversion,
    // and p is replaced in its parent because it is passed by reference.
    if (!is_method_pointer_value(p)) return;
    p = tsubscriptnode::create(method_code_field(),
                               ttypeconvnode::create_internal(p, predef_methodpointer));
    // The new subscript node has no type until it is checked, and the first pass reads the
    // resultdef of both operands.
    run_type_check(p);
}

// ---------------------------------------------------------------------------------------------
// The type check's rules

/// What a rule decided: go on to the result type, or stop with `result` (a replacement or nil).
struct trulestep {
    // type_check returns as soon as stop is set, before it picks a default result type and before
    // currency is rescaled. A rule that stops with a null result, which keeps the node itself,
    // must therefore have set resultdef, as check_pointers does for a difference.
    bool stop = false;
    tnode* result = nullptr;
};

constexpr trulestep go_on{};

trulestep stop_with(tnode* result) {
    return {true, result};
}

/// The slash on anything but float vectors: both operands in the real type.
trulestep check_slash(taddnode& n) {
    tdef* ld = n.left->resultdef;
    tdef* rd = n.right->resultdef;
    const bool both_currency = is_currency_type(ld) && is_currency_type(rd);
    // The types are overwritten in place, with no conversion node, so the stored scaled integers
    // are what gets turned into reals below. With four decimals 6.00 and 2.00 are held as 60000
    // and 20000, and 60000.0 / 20000.0 gives 3.0 with nothing left to rescale.
    if (both_currency && predef_s64currency->typ != floatdef) {
        // The scaled values divide as plain 64-bit integers: the scales cancel.
        n.left->resultdef = predef_int64;
        n.right->resultdef = predef_int64;
    } else if (!both_currency && ld->typ != floatdef && rd->typ != floatdef) {
        // With integer variables i / 2 computes a real, 3.5 for i = 7, where div would give 3,
        // hence the hint. Two integer constants do not get here, because simplify has already
        // folded them.
        emit_codegen_message(msgid::type_h_usedivinsteadtoget);
    }
    insert_type_conversion(n.right, n.resultrealdef);
    insert_type_conversion(n.left, n.resultrealdef);
    return go_on;
}

/// Booleans (and the operands of short-circuit operators).
trulestep check_booleans(taddnode& n) {
    tdef* ld = n.left->resultdef;
    tdef* rd = n.right->resultdef;
    // Operands of unequal size cannot be combined directly, so the narrower Boolean is widened to
    // the other's type. smaller is a reference to n.left or n.right, so assigning to it replaces
    // the operand inside the node. The conversion kind is set by hand before the check to keep
    // this a Boolean to Boolean conversion.
    if (ld->size() != rd->size()) {
        tnode*& smaller = ld->size() < rd->size() ? n.left : n.right;
        tdef* larger = ld->size() < rd->size() ? rd : ld;
        auto* conversion = ttypeconvnode::create_internal(smaller, larger);
        conversion->convtype = tc_bool_2_bool;
        smaller = conversion;
        run_type_check(smaller);
    }
    const tnodetype op = n.nodetype;
    if ((is_comparison(op) && !is_equality(op)) || op == orn || op == xorn || op == andn)
        return go_on;
    // Comparing with a Boolean constant needs no comparison at all, but the node is kept when full
    // evaluation is asked for and it is not marked nf_short_bool. With no constant on either side
    // the ordinary comparison goes on.
    if (is_equality(op)) {
        if (local_switch(cs_full_boolean_eval) && !n.flags.contains(nf_short_bool)) return go_on;
        const bool left_constant = n.left->nodetype == ordconstn;
        if (!left_constant && n.right->nodetype != ordconstn) return go_on;
        // Both operands leave the node here. The constant is freed because its value is all that
        // is needed, and the other operand becomes the result, alone or under a not.
        tnode* constant = left_constant ? take_left(n) : take_right(n);
        tnode* other = left_constant ? take_right(n) : take_left(n);
        const bool value = static_cast<tordconstnode*>(constant)->value != 0;
        delete constant;
        // b = true has value true and op is not unequaln, so the two differ and b itself is the
        // result. b = false makes them equal and gives not b. In the same way b <> true gives not
        // b, and b <> false gives b.
        if (value == (op == unequaln)) return stop_with(tnotnode::create(other));
        return stop_with(other);
    }
    report_unsupported(n);
    return stop_with(tnothingnode::create());
}

/// Char and widechar operands: only concatenation and comparisons mean something.
trulestep check_chars(taddnode& n, bool wide) {
    // A sum of two chars is a string. Turning the left operand into a string is what sends the
    // node down the string path later, since first_pass tries its ordinal branch first and looks
    // for a string type on the left; the char on the right is appended.
    if (n.nodetype == addn) {
        if (wide) {
            insert_type_conversion(n.left, predef_widestring);
            if (!is_widechar_type(n.right->resultdef))
                insert_type_conversion(n.right, predef_widechar);
            n.resultdef = predef_widestring;
        } else {
            if (!is_char_constant_node(n.left) || !is_char_constant_node(n.right))
                insert_type_conversion(n.left, predef_shortstring);
            n.resultdef = predef_shortstring;
        }
        return go_on;
    }
    if (!is_comparison(n.nodetype)) {
        // Characters have no arithmetic: a value in the flags would be read as a number.
        report_unsupported(n);
        return go_on;
    }
    // One wide operand is enough to get here, so the other may still be a narrow char or some
    // other ordinal. Both must be widechars before they are compared.
    if (wide) {
        if (!is_widechar_type(n.left->resultdef)) insert_type_conversion(n.left, predef_widechar);
        if (!is_widechar_type(n.right->resultdef))
            insert_type_conversion(n.right, predef_widechar);
    }
    return go_on;
}

/// The warnings for an unsigned value compared with a negative constant.
void warn_comparison_range(taddnode& n) {
    // The value is read as signed, so a QWord above the Int64 range would look negative.
    // check_integers returns for 64-bit and 32-bit unsigned operands before it calls this
    // function, which leaves the narrower unsigned types.
    auto negative_constant = [](tnode* p) {
        return is_integer_constant_node(p) && static_cast<tordconstnode*>(p)->value < 0;
    };
    auto unsigned_value = [](tnode* p) {
        return p->nodetype != ordconstn && !is_signed_type(p->resultdef);
    };
    const bool constant_left = negative_constant(n.left) && unsigned_value(n.right);
    const bool constant_right = negative_constant(n.right) && unsigned_value(n.left);
    if (!constant_left && !constant_right) return;
    const bool less = n.nodetype == ltn || n.nodetype == lten;
    const bool greater = n.nodetype == gtn || n.nodetype == gten;
    // An unsigned w is at least 0 and so above any negative constant. w = -1, w < -1 and -1 > w
    // can never hold and get the first message; w <> -1, w > -1 and -1 < w hold for every w and
    // get the second.
    if (n.nodetype == equaln || (constant_right && less) || (constant_left && greater))
        emit_codegen_message(msgid::type_w_comparisonisalways);
    else if (n.nodetype == unequaln || (constant_left && less) || (constant_right && greater))
        emit_codegen_message(msgid::type_w_comparisonisalwaystrue);
}

/// Integers (and their mixtures with chars and booleans): both operands of one width.
trulestep check_integers(taddnode& n) {
    tdef* ld = n.left->resultdef;
    tdef* rd = n.right->resultdef;
    const tnodetype op = n.nodetype;
    // Bit operations, and comparisons of operands with the same signedness, need one width and no
    // more: a byte against a word widens the byte. A comparison of mixed signs must not take this
    // path, because a signed -1 taken as a word would read as 65535; the rules below find it a
    // common type.
    if (is_integer_type(ld) && is_integer_type(rd) &&
        (op == orn || op == xorn || op == andn ||
         (is_comparison(op) && is_signed_type(ld) == is_signed_type(rd)))) {
        if (ld->size() < rd->size())
            insert_internal_type_conversion(n.left, rd);
        else
            insert_internal_type_conversion(n.right, ld);
        return go_on;
    }
    // Int64 is tested before QWord, so arithmetic that mixes the two is done in Int64. Swapping
    // the two blocks would change the type of such expressions.
    if (has_ordtype(ld, s64bit) || has_ordtype(rd, s64bit)) {
        insert_type_conversion(has_ordtype(ld, s64bit) ? n.right : n.left, predef_int64);
        return go_on;
    }
    if (has_ordtype(ld, u64bit) || has_ordtype(rd, u64bit)) {
        insert_type_conversion(has_ordtype(ld, u64bit) ? n.right : n.left, predef_qword);
        return go_on;
    }
    if (has_ordtype(ld, u32bit) || has_ordtype(rd, u32bit)) {
        // A constant that is not negative fits the unsigned type, so it is converted first,
        // whatever type it was given as a literal. In c + 5 with a 32-bit unsigned c, this leaves
        // no signed operand, and the sum is neither widened to Int64 nor warned about.
        for (tnode** p : {&n.left, &n.right})
            if (!has_ordtype((*p)->resultdef, u32bit) && is_integer_constant_node(*p) &&
                static_cast<tordconstnode*>(*p)->value >= 0)
                insert_type_conversion(*p, predef_ulong);
        // The types are read from the operands again, since the loop above may just have changed
        // them and ld and rd would be out of date. If a signed operand remains, no 32-bit type
        // holds the values of both sides, so both go to Int64.
        if (is_signed_type(n.left->resultdef) || is_signed_type(n.right->resultdef)) {
            emit_codegen_message(msgid::type_w_mixingsignedexpressions);
            insert_type_conversion(n.left, predef_int64);
            insert_type_conversion(n.right, predef_int64);
        } else {
            for (tnode** p : {&n.left, &n.right})
                if (!has_ordtype((*p)->resultdef, u32bit)) insert_type_conversion(*p, predef_ulong);
        }
        return go_on;
    }
    // The warning has to come before the conversions below, which give both sides one type and
    // hide which of them was unsigned.
    if (is_comparison(op)) warn_comparison_range(n);
    // A difference is computed signed even when both operands are unsigned, because it can fall
    // below zero: bytes 3 and 5 give -2.
    tdef* common = is_signed_type(ld) || is_signed_type(rd) || op == subn
                       ? static_cast<tdef*>(predef_native_int)
                       : static_cast<tdef*>(predef_native_uint);
    insert_type_conversion(n.right, common);
    insert_type_conversion(n.left, common);
    return go_on;
}

/// Both operands ordinal.
trulestep check_ordinals(taddnode& n) {
    // l and r are references to the node's own fields, so the conversions below replace the
    // operands in n.
    tnode*& l = n.left;
    tnode*& r = n.right;
    // The symmetric difference is a set operator only.
    if (n.nodetype == symdifn) {
        report_unsupported(n);
        return stop_with(tnothingnode::create());
    }
    // A power of two becomes a shift; not in a currency product, whose shift would take the
    // currency operand for its integer value.
    if (n.nodetype == muln && !local_switch(cs_check_overflow) &&
        !is_currency_type(l->resultdef) && !is_currency_type(r->resultdef)) {
        // In x * 8 the constant node is reused as the shift count: its value 8 becomes 3 and the
        // result is x shl 3. The rewrite is limited to code without overflow checking, since a
        // shift would not report a product that is too large. Constants that are no power of two,
        // zero and 6 among them, are passed over.
        for (tnode** constant : {&l, &r}) {
            if ((*constant)->nodetype != ordconstn) continue;
            auto* c = static_cast<tordconstnode*>(*constant);
            const int exponent = power_of_two_exponent(c->value);
            if (exponent < 0) continue;
            c->value = exponent;
            // The constant may sit on either side, so its slot is cleared by hand and the value is
            // taken from the opposite one. Both subtrees then belong to the shift node alone.
            tnode* count = *constant;
            *constant = nullptr;
            tnode* value = constant == &l ? take_right(n) : take_left(n);
            return stop_with(tshlshrnode::create(shln, value, count));
        }
    }
    if (n.flags.contains(nf_short_bool)) {
        if (!is_boolean_type(l->resultdef)) insert_type_conversion(l, predef_boolean);
        if (!is_boolean_type(r->resultdef)) insert_type_conversion(r, predef_boolean);
    }
    // These are read after the conversions above, because a short-circuit operator may just have
    // had its operands turned into Booleans.
    tdef* ld = l->resultdef;
    tdef* rd = r->resultdef;
    if ((is_boolean_type(ld) && is_boolean_type(rd)) || n.flags.contains(nf_short_bool))
        return check_booleans(n);
    // Narrow chars must both be chars, while one widechar is enough for the wide rule. A narrow
    // char paired with an integer matches neither and is treated as a number by check_integers.
    if (is_char_type(ld) && is_char_type(rd)) return check_chars(n, false);
    if (is_widechar_type(ld) || is_widechar_type(rd)) return check_chars(n, true);
    // The currency operand fixes the type, and the other one is converted so that both carry the
    // same scale before they are added or compared. A product ends up scaled twice, which
    // rescale_currency puts right at the end of type_check.
    if (is_currency_type(ld) || is_currency_type(rd)) {
        insert_type_conversion(is_currency_type(ld) ? r : l, predef_s64currency);
        return go_on;
    }
    return check_integers(n);
}

/// Reals: the operands are in the real type already (simplify put them there).
trulestep check_reals(taddnode& n) {
    // An operator outside this list is reported, yet checking goes on, so the node still gets a
    // result type and its parents can be checked without meeting an untyped operand.
    const tnodetype op = n.nodetype;
    if (op != addn && op != muln && op != subn && op != slashn && !is_comparison(op))
        report_unsupported(n);
    return go_on;
}

/// A set on the left.
trulestep check_sets(taddnode& n) {
    auto* ld = static_cast<tsetdef*>(n.left->resultdef);
    tdef* rd = n.right->resultdef;
    const tnodetype op = n.nodetype;
    // Only a sum may have something other than a set on the right, namely a single set element or
    // a range, whose type must equal the set's element type. The other operators need two sets of
    // equal type.
    if (op == addn && rd->typ != setdef) {
        if (n.right->nodetype != setelementn)
            emit_codegen_message(msgid::type_e_typemismatch);
        else if (!types_equal(rd, ld->elementdef))
            emit_codegen_message(msgid::type_e_setelementsarenotcompatible);
    } else {
        if (op != addn && op != muln && op != subn && op != symdifn && op != lten && op != gten &&
            !is_equality(op))
            emit_codegen_message(msgid::type_e_operationnotimplemented);
        if (rd->typ != setdef || !types_equal(ld, rd))
            emit_codegen_message(msgid::type_e_setelementsarenotcompatible);
    }
    // The right field of a set element holds the upper bound of a range, as in s + [a..b]. Giving
    // the left side a maximum of 255 makes it a normal set, and the result type follows, since it
    // is later taken from the left operand.
    if (is_small_set_type(ld) && n.right->nodetype == setelementn &&
        static_cast<tsetelementnode*>(n.right)->right) {
        // A range is added bit by bit by a helper that works on normal sets.
        insert_type_conversion(n.left, new tsetdef(ld->elementdef, 255));
    }
    // The types are read again because the conversion above may have turned a small set into a
    // normal one. Both sides must be stored in the same way, so whichever is not a normal set is
    // converted to the normal one's type.
    tdef* lnow = n.left->resultdef;
    tdef* rnow = n.right->resultdef;
    if (lnow->typ == setdef && rnow->typ == setdef &&
        static_cast<tsetdef*>(lnow)->settype != static_cast<tsetdef*>(rnow)->settype) {
        if (static_cast<tsetdef*>(rnow)->settype == normset)
            insert_type_conversion(n.left, rnow);
        else
            insert_type_conversion(n.right, lnow);
    } else if (lnow->typ == setdef && rnow->typ == setdef && lnow->size() != rnow->size()) {
        // Normal sets of two sizes: the smaller one is widened, so that neither loses elements.
        if (lnow->size() < rnow->size())
            insert_type_conversion(n.left, rnow);
        else
            insert_type_conversion(n.right, lnow);
    }
    return go_on;
}

/// The two pointer operands of a difference or comparison made one type: an untyped side takes
/// the other's type, else the types must be equal.
void unify_pointer_operands(taddnode& n, bool warn_untyped) {
    // The right side is tested first, so when both pointers are untyped the right one is converted
    // to the type it has already, which does no harm.
    tdef* ld = n.left->resultdef;
    tdef* rd = n.right->resultdef;
    if (is_void_pointer_type(rd)) {
        // This must precede the conversion, since the warning depends on seeing the bare address
        // node as the operand.
        if (warn_untyped && is_untyped_address_of_large(n.right))
            emit_codegen_message1(msgid::type_w_arithmeticonuntyped, operator_text(n.nodetype));
        insert_type_conversion(n.right, ld);
    } else if (is_void_pointer_type(ld)) {
        insert_type_conversion(n.left, rd);
    } else if (!types_equal(ld, rd)) {
        report_incompatible_types(ld, rd);
    }
}

/// Two pointers, or a char pointer (or nil) with a char array.
trulestep check_pointers(taddnode& n) {
    // With char arrays turned into char pointers first, the rest of the rule deals with two
    // pointers only.
    if (is_char_array_type(n.right->resultdef)) insert_type_conversion(n.right, predef_char_pointer);
    if (is_char_array_type(n.left->resultdef)) insert_type_conversion(n.left, predef_char_pointer);
    const bool extsyntax = current_settings.module_switches.contains(cs_extsyntax);
    const tnodetype op = n.nodetype;
    if (op == subn) {
        if (!extsyntax) {
            report_unsupported(n);
            return go_on;
        }
        unify_pointer_operands(n, true);
        // The type is set here because the next exit stops with a null result, and type_check then
        // returns without choosing one.
        n.resultdef = predef_native_int;
        const int32_t size = pointed_size(n.right->resultdef);
        // A marked copy, or an element of at most one byte, already has the right count. Otherwise
        // the byte distance is divided: two pointers to 4-byte elements that lie 12 bytes apart
        // give 12 div 4 = 3.
        if (n.flags.contains(nf_has_pointerdiv) || size <= 1) return stop_with(nullptr);
        // The byte difference counts elements once divided; the copy is marked so that checking
        // it again does not divide twice.
        tnode* difference = n.copy_node();
        difference->flags.include(nf_has_pointerdiv);
        return stop_with(tmoddivnode::create(
            divn, difference, tordconstnode::create(size, predef_native_int, false)));
    }
    // Equality is allowed without extended syntax, unlike the difference and the order
    // comparisons. The types are unified first so that a mismatch is still reported; after the
    // internal conversions to char pointers it could no longer be seen.
    if (is_equality(op)) {
        unify_pointer_operands(n, false);
        insert_internal_type_conversion(n.left, predef_char_pointer);
        insert_internal_type_conversion(n.right, predef_char_pointer);
        return go_on;
    }
    if (is_comparison(op)) {
        if (!extsyntax) {
            report_unsupported(n);
            return go_on;
        }
        unify_pointer_operands(n, false);
        return go_on;
    }
    report_unsupported(n);
    return go_on;
}

/// The string kinds a concatenation or comparison is done in.
enum class tstringkind : uint8_t { shortstr, longstr, ansistr, widestr };

bool is_char_like(tdef* d) {
    return is_pchar_type(d) || is_pwidechar_type(d) || is_char_array_type(d) ||
           is_widechar_array_type(d) || is_char_type(d) || is_widechar_type(d) ||
           is_open_char_array_type(d) || is_open_widechar_array_type(d);
}

// The tests run from the kind that can hold the most to the least, so one operand is enough to
// decide: an ansistring with a widechar is handled as wide. A char array over 255 bytes would not
// fit a short string, so with cs_ansistrings on an array of 300 chars selects ansistr, while one
// of 200 with a short string stays shortstr.
tstringkind string_kind_of(tdef* ld, tdef* rd) {
    auto either = [&](auto test) { return test(ld) || test(rd); };
    auto wide = [](tdef* d) {
        return is_widestring_type(d) || is_pwidechar_type(d) || is_widechar_array_type(d) ||
               is_widechar_type(d) || is_open_widechar_array_type(d);
    };
    auto ansi_source = [](tdef* d) {
        return is_pchar_type(d) || (is_char_array_type(d) && d->size() > 255) ||
               is_open_char_array_type(d);
    };
    if (either(wide)) return tstringkind::widestr;
    if (either(is_ansistring_type) ||
        (local_switch(cs_ansistrings) && either(ansi_source)))
        return tstringkind::ansistr;
    if (either(is_longstring_type)) return tstringkind::longstr;
    return tstringkind::shortstr;
}

/// Strings, or two char-like operands: both in one string kind.
trulestep check_strings(taddnode& n) {
    if (n.nodetype != addn && !is_comparison(n.nodetype)) {
        report_unsupported(n);
        return go_on;
    }
    // Each operand not of the chosen kind is converted; a char on the right of a short string
    // stays, since appending one is cheaper than converting it.
    auto both_to = [&n](tdef* def, bool (*is_kind)(tdef*)) {
        if (!is_kind(n.left->resultdef)) insert_type_conversion(n.left, def);
        // This looks only at the string kind and not at the operator, so a char may stay on the
        // right of a comparison too. first_pass converts it once it reaches the string branch.
        const bool kept_char = def == predef_shortstring && is_char_type(n.right->resultdef);
        if (!is_kind(n.right->resultdef) && !kept_char) insert_type_conversion(n.right, def);
    };
    switch (string_kind_of(n.left->resultdef, n.right->resultdef)) {
    case tstringkind::widestr: both_to(predef_widestring, is_widestring_type); break;
    case tstringkind::ansistr: both_to(predef_ansistring, is_ansistring_type); break;
    case tstringkind::longstr: both_to(predef_longstring, is_longstring_type); break;
    case tstringkind::shortstr: both_to(predef_shortstring, is_shortstring_type); break;
    }
    return go_on;
}

/// Classes and interfaces, or class references (`is_kind`): compared toward the ancestor, the
/// class `class_of` gives for each.
trulestep check_toward_ancestor(taddnode& n, bool (*is_kind)(tdef*), tdef* (*class_of)(tdef*)) {
    if (!is_equality(n.nodetype)) {
        report_unsupported(n);
        return go_on;
    }
    tdef* ld = n.left->resultdef;
    tdef* rd = n.right->resultdef;
    // With an ancestor on the left and a descendant on the right, the right side is converted to
    // the left's type, and otherwise the left to the right's. Unrelated classes also end in that
    // second case, so it is the conversion that has to accept or refuse them.
    const bool left_kind = is_kind(ld);
    if (left_kind && is_kind(rd)) {
        if (class_of(rd)->is_related(class_of(ld)))
            insert_type_conversion(n.right, ld);
        else
            insert_type_conversion(n.left, rd);
    } else if (left_kind) {
        // One side alone is of this kind, for instance when the other is nil; that other side
        // takes its type.
        insert_type_conversion(n.right, ld);
    } else {
        insert_type_conversion(n.left, rd);
    }
    return go_on;
}

bool is_class_reference_type(tdef* def) {
    return def->typ == classrefdef;
}

// Serves as class_of for classes and interfaces, where the operand's type is already the class to
// test.
tdef* class_itself(tdef* def) {
    return def;
}

// For class references the relation is tested on the classes they refer to, while the conversion
// still goes to the class reference type itself.
tdef* referenced_class(tdef* def) {
    return static_cast<tclassrefdef*>(def)->pointeddef;
}

/// A procedure variable against nil.
trulestep check_procvar_nil(taddnode& n) {
    if (!is_equality(n.nodetype)) {
        report_unsupported(n);
        return go_on;
    }
    // The nil side is no method pointer and comes back unchanged, so the order of these two calls
    // does not matter. A plain procedure variable is left as it is as well.
    compare_code_field(n.right);
    compare_code_field(n.left);
    return go_on;
}

/// Two procedure variables of one type.
trulestep check_procvars(taddnode& n) {
    if (!is_equality(n.nodetype)) {
        report_unsupported(n);
        return go_on;
    }
    // check_others sends only operands of equal type here, so both take the same branch: either
    // two code fields or two untyped pointers are compared.
    for (tnode** p : {&n.left, &n.right}) {
        if (is_method_pointer_value(*p))
            compare_code_field(*p);
        else
            insert_internal_type_conversion(*p, predef_void_pointer);
    }
    return go_on;
}

/// Only the equality operators are defined.
trulestep check_equality_only(taddnode& n) {
    if (!is_equality(n.nodetype)) report_unsupported(n);
    return go_on;
}

/// Pointer arithmetic is allowed with extended syntax; on other than char pointers only in the
/// modes that allow it.
bool pointer_arithmetic_allowed(tdef* pointer) {
    return current_settings.module_switches.contains(cs_extsyntax) &&
           (is_pchar_type(pointer) || current_settings.mode_switches.contains(m_add_pointer));
}

/// `integer` becomes integer * `size` when an element is larger than a byte.
void scale_by(tnode*& integer, int32_t size) {
    // For p + i with 4-byte elements the integer becomes i * 4. Checking the product at once lets
    // it be simplified on the spot: a constant 3 folds to 12, and without overflow checking a
    // variable i becomes i shl 2.
    if (size <= 1) return;
    integer = taddnode::create(muln, integer, tordconstnode::create(size, predef_native_int, false));
    run_type_check(integer);
}

/// The pointer operand's type, or for a zero-based array a new pointer to its elements with
/// the operand converted to it.
tdef* pointer_operand_type(tnode*& p) {
    tdef* def = p->resultdef;
    // What is not a pointer is cast to an array type without a test, so this may be called only
    // for operands that is_pointer_or_zero_based_array accepts. For an array p itself is replaced
    // by its conversion, after which its old type can no longer be read from it.
    if (def->typ == pointerdef) return def;
    tdef* pointer = new tpointerdef(static_cast<tarraydef*>(def)->elementdef);
    insert_type_conversion(p, pointer);
    return pointer;
}

/// An integer plus a pointer (or a zero-based array).
trulestep check_pointer_on_right(taddnode& n) {
    const bool was_pointer = n.right->resultdef->typ == pointerdef;
    tdef* pointer = pointer_operand_type(n.right);
    // An integer minus a pointer has no meaning, so unlike the rule for a pointer on the left this
    // one allows addition alone. After an error the node is still completed with a type.
    if (n.nodetype != addn || !pointer_arithmetic_allowed(pointer)) report_unsupported(n);
    insert_type_conversion(n.left, predef_native_int);
    if (was_pointer) scale_by(n.left, pointed_size(pointer));
    // The default in type_check would give the sum its left operand's type, here the integer's, so
    // the pointer type is set explicitly.
    n.resultdef = pointer;
    return go_on;
}

/// A pointer (or a zero-based array) plus or minus an integer.
trulestep check_pointer_on_left(taddnode& n) {
    // Both values must be read before pointer_operand_type runs, because it turns an array operand
    // into a pointer and the array type is then gone from n.left. For a real pointer the size
    // comes from the pointed type further down, and the 0 is not used.
    const bool was_pointer = n.left->resultdef->typ == pointerdef;
    const int32_t element_size =
        was_pointer ? 0 : static_cast<tarraydef*>(n.left->resultdef)->elementdef->size();
    tdef* pointer = pointer_operand_type(n.left);
    if ((n.nodetype != addn && n.nodetype != subn) || !pointer_arithmetic_allowed(pointer))
        report_unsupported(n);
    insert_type_conversion(n.right, predef_native_int);
    if (was_pointer) {
        // An untyped address has no element size to multiply by, so @v + 1 moves one byte even
        // when v is a larger variable, which is what the warning is about.
        if (is_untyped_address_of_large(n.left))
            emit_codegen_message1(msgid::type_w_arithmeticonuntyped, operator_text(n.nodetype));
        scale_by(n.right, pointed_size(pointer));
    } else {
        scale_by(n.right, element_size);
    }
    n.resultdef = pointer;
    return go_on;
}

/// Two enumerations.
trulestep check_enumerations(taddnode& n) {
    // Enumerations of different types are brought to the left one's type, where the conversion can
    // object. Sums and differences pass only if the enumeration switch lets them.
    if (is_valid_enum_operation(n.nodetype))
        insert_type_conversion(n.right, n.left->resultdef);
    else
        report_unsupported(n);
    return go_on;
}

// A string constant is kept out even if its type is a zero-based array, so a literal is not taken
// for the base address of pointer arithmetic.
bool is_pointer_or_zero_based_array(tnode* p) {
    return p->resultdef->typ == pointerdef ||
           (is_zero_based_array_type(p->resultdef) && p->nodetype != stringconstn);
}

/// Everything that is neither ordinal, real nor set, in rule order.
trulestep check_others(taddnode& n) {
    tdef* ld = n.left->resultdef;
    tdef* rd = n.right->resultdef;
    const tnodetype op = n.nodetype;
    auto char_pointer_or_nil = [](tnode* p) {
        return is_pchar_type(p->resultdef) || p->nodetype == niln;
    };
    auto char_array = [](tnode* p) {
        return is_char_array_type(p->resultdef) && p->nodetype != stringconstn;
    };
    // The order of these tests decides what many pairs mean. Two char pointers match here and so
    // compare as addresses, not as text. A char array joins a char pointer or nil only for
    // addition, subtraction and equality; a string constant is no such array and falls to the
    // string rule below.
    if ((ld->typ == pointerdef && rd->typ == pointerdef) ||
        ((op == addn || op == subn || is_equality(op)) &&
         ((char_pointer_or_nil(n.left) && char_array(n.right)) ||
          (char_pointer_or_nil(n.right) && char_array(n.left)))))
        return check_pointers(n);
    if (ld->typ == stringdef || rd->typ == stringdef || (is_char_like(ld) && is_char_like(rd)))
        return check_strings(n);
    if (is_class_or_interface_type(ld) || is_class_or_interface_type(rd))
        return check_toward_ancestor(n, is_class_or_interface_type, class_itself);
    if (ld->typ == classrefdef || rd->typ == classrefdef)
        return check_toward_ancestor(n, is_class_reference_type, referenced_class);
    // This rule and the dynamic array rule must come before the pointer arithmetic tests, which
    // would take a nil of pointer type for the pointer operand and treat the comparison as a
    // faulty sum.
    if ((ld->typ == procvardef && n.right->nodetype == niln) ||
        (rd->typ == procvardef && n.left->nodetype == niln))
        return check_procvar_nil(n);
    if ((is_dynamic_array_type(ld) && n.right->nodetype == niln) ||
        (is_dynamic_array_type(rd) && n.left->nodetype == niln) ||
        (is_dynamic_array_type(ld) && is_dynamic_array_type(rd)))
        return check_equality_only(n);
    // Vectors are recognised ahead of the array rules below, since an array of floats that starts
    // at zero would otherwise be taken for a pointer base. The result has the vector's own type,
    // set here because a comparison would default to Boolean.
    if (current_settings.global_switches.contains(cs_support_vectors) &&
        is_float_vector_array_type(ld) && is_float_vector_array_type(rd) && types_equal(ld, rd)) {
        if (!is_arith_logic(op) && op != slashn) report_unsupported(n);
        n.resultdef = ld;
        return go_on;
    }
    if (is_pointer_or_zero_based_array(n.right)) return check_pointer_on_right(n);
    if (is_pointer_or_zero_based_array(n.left)) return check_pointer_on_left(n);
    if (ld->typ == procvardef && rd->typ == procvardef && types_equal(ld, rd))
        return check_procvars(n);
    if (ld->typ == enumdef && rd->typ == enumdef) return check_enumerations(n);
    // No rule knows this pair, so both sides are converted to the native integer, and it is left
    // to the conversions to accept or refuse the operands.
    insert_type_conversion(n.left, predef_native_int);
    insert_type_conversion(n.right, predef_native_int);
    return go_on;
}

/// In Delphi mode a type declaration may compute with an enumeration and an integer.
void enum_in_delphi_type_declaration(taddnode& n) {
    if (!current_settings.mode_switches.contains(m_delphi) || block_type != bt_type) return;
    // One conversion is enough, since afterwards both sides are ordinal, hence the return at the
    // first match. type_check calls this before simplify, so that folding meets the operand as an
    // integer rather than as an enumeration.
    for (tnode** p : {&n.left, &n.right}) {
        tnode** other = p == &n.left ? &n.right : &n.left;
        if ((*p)->resultdef->typ == enumdef && (*other)->resultdef->typ == orddef) {
            *p = ttypeconvnode::create_internal(*p, predef_native_int);
            run_type_check(*p);
            return;
        }
    }
}

/// A currency product or quotient is rescaled once, so the result keeps four decimals.
tnode* rescale_currency(taddnode& n) {
    // The flag marks a node that is itself the rescaling, so that checking it does not wrap it
    // again. Results that are no currency, such as the real quotient of two currencies held as
    // integers, need no correction.
    if (n.flags.contains(nf_is_currency) || !is_currency_type(n.resultdef)) return nullptr;
    tnode* result = nullptr;
    const bool float_currency = predef_s64currency->typ == floatdef;
    // With four decimals 1.5 and 2 are held as 15000 and 20000; their product 300000000 carries
    // the scale twice, and dividing by 10000 gives 30000, which is 3.0. In a quotient the scale
    // cancels instead: 30000 / 20000 is 1.5, and multiplying by 10000 restores 15000.
    if (n.nodetype == muln) {
        result = float_currency
                     ? static_cast<tnode*>(taddnode::create(
                           slashn, n.copy_node(), trealconstnode::create(10000.0, predef_s64currency)))
                     : static_cast<tnode*>(tmoddivnode::create(
                           divn, n.copy_node(),
                           tordconstnode::create(10000, predef_s64currency, false)));
    } else if (n.nodetype == slashn) {
        result = taddnode::create(muln, n.copy_node(),
                                  trealconstnode::create(10000.0, predef_s64currency));
    } else {
        // Sums and differences of scaled values already have the right scale.
        return nullptr;
    }
    result->flags.include(nf_is_currency);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Folding

/// A 64-bit constant as folding reads it: a QWord's bits stand for an unsigned value.
struct tfoldvalue {
    int64_t bits = 0;
    // The flag is what tells the two readings apart: bits of -1 mean -1 without it and
    // 18446744073709551615 with it. Code that looks at bits alone is right only where the sign has
    // been dealt with.
    bool is_unsigned = false;
};

// The builtins work out the exact mathematical result and say whether it fits the type of r, so
// the two operands may differ in signedness. Any operator other than addn and subn is taken as a
// multiplication.
template <class R, class X, class Y> bool overflows(tnodetype op, X x, Y y, R& r) {
    if (op == addn) return __builtin_add_overflow(x, y, &r);
    if (op == subn) return __builtin_sub_overflow(x, y, &r);
    return __builtin_mul_overflow(x, y, &r);
}

/// Whether `op` (addn, subn or muln) of the exact values of `a` and `b` does not fit R; else
/// the result in `r`.
template <class R> bool overflows(tnodetype op, tfoldvalue a, tfoldvalue b, R& r) {
    const auto ua = static_cast<uint64_t>(a.bits);
    const auto ub = static_cast<uint64_t>(b.bits);
    // Each operand is passed in the type that gives its true value, which is why the four
    // combinations are spelled out.
    if (a.is_unsigned)
        return b.is_unsigned ? overflows(op, ua, ub, r) : overflows(op, ua, b.bits, r);
    return b.is_unsigned ? overflows(op, a.bits, ub, r) : overflows(op, a.bits, b.bits, r);
}

/// The exact sum, difference or product: an Int64 when it fits, else with a QWord operand a
/// QWord when it fits; nothing on overflow.
std::optional<tfoldvalue> exact_arithmetic(tnodetype op, tfoldvalue a, tfoldvalue b) {
    // Int64 is tried first, so a result that fits is marked signed even when a QWord took part:
    // QWord 5 - 3 gives a signed 2. The QWord 9223372036854775808 plus 1 fails that test and
    // succeeds as unsigned. The highest Int64 plus 1 has no QWord operand and so yields nothing.
    int64_t s = 0;
    if (!overflows(op, a, b, s)) return tfoldvalue{s, false};
    uint64_t u = 0;
    if ((a.is_unsigned || b.is_unsigned) && !overflows(op, a, b, u))
        return tfoldvalue{static_cast<int64_t>(u), true};
    return std::nullopt;
}

/// -1, 0 or 1 as the exact values of `a` and `b` compare.
int compare_exact(tfoldvalue a, tfoldvalue b) {
    auto order = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    // With equal signedness one plain comparison settles it, provided the bits are read in the
    // right type.
    if (a.is_unsigned == b.is_unsigned) {
        if (a.is_unsigned)
            return order(static_cast<uint64_t>(a.bits), static_cast<uint64_t>(b.bits));
        return order(a.bits, b.bits);
    }
    // A negative signed value is below every unsigned one.
    if (!a.is_unsigned && a.bits < 0) return -1;
    // The mirror case: a against a negative b. With -1 and the highest QWord both have the same
    // bits, yet these two tests order them correctly. What is left is not negative on either side,
    // so the unsigned comparison below is exact.
    if (!b.is_unsigned && b.bits < 0) return 1;
    return order(static_cast<uint64_t>(a.bits), static_cast<uint64_t>(b.bits));
}

double to_double(tfoldvalue v) {
    return v.is_unsigned ? static_cast<double>(static_cast<uint64_t>(v.bits))
                         : static_cast<double>(v.bits);
}

/// IEEE division with exceptions masked, written out for a zero divisor.
double ieee_divide(double a, double b) {
    // Dividing by zero is undefined in C++, so that case never reaches the operator. 0/0 and a NaN
    // give NaN; otherwise the result is infinite, with the sign taken from both operands, so that
    // 1 divided by -0.0 gives minus infinity.
    if (b != 0.0) return a / b;
    if (std::isnan(a) || a == 0.0) return std::numeric_limits<double>::quiet_NaN();
    const bool negative = std::signbit(a) != std::signbit(b);
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
}

/// An integer constant of the value: the smallest type holding it, or QWord above Int64.
tnode* int_result(tfoldvalue v) {
    // An unsigned value with a negative bit pattern is 2 to the 63rd or more, which only a QWord
    // can hold. A QWord 5 does not qualify and becomes an ordinary small constant.
    if (v.is_unsigned && v.bits < 0) return tordconstnode::create(v.bits, predef_qword, true);
    return new_int_const_node(v.bits);
}

tnode* bool_result(bool value) {
    return tordconstnode::create(value ? 1 : 0, predef_boolean, true);
}

/// The truth of the comparison `op` from the sign of a three-way comparison.
bool comparison_holds(tnodetype op, int order) {
    // order is a three-way result of which only the sign counts. Whatever is not one of the first
    // five operators is answered as unequaln, so callers must test is_comparison first, as the
    // folding functions do.
    if (op == ltn) return order < 0;
    if (op == lten) return order <= 0;
    if (op == gtn) return order > 0;
    if (op == gten) return order >= 0;
    if (op == equaln) return order == 0;
    return order != 0;
}

/// Error 4053 and the nothing node standing for the expression.
tnode* unsupported_constant(const taddnode& n) {
    report_unsupported(n);
    return tnothingnode::create();
}

tfoldvalue fold_value_of(tnode* p, int32_t internal_error) {
    // Nil counts as zero, so it can be compared with pointer constants. The caller passes its own
    // error number, which tells a left operand of an unexpected kind from a right one.
    if (p->nodetype == ordconstn)
        return {static_cast<tordconstnode*>(p)->value, has_ordtype(p->resultdef, u64bit)};
    if (p->nodetype == pointerconstn)
        return {static_cast<int64_t>(static_cast<tpointerconstnode*>(p)->value)};
    if (p->nodetype == niln) return {};
    raise_internal_error(internal_error);
}

bool is_pointer_constant_or_nil(tnode* p) {
    return p->nodetype == pointerconstn || p->nodetype == niln;
}

/// Step 2 of folding: the operands of a real operation in one real type.
void unify_real_operands(taddnode& n) {
    tdef* ld = n.left->resultdef;
    tdef* rd = n.right->resultdef;
    // simplify has set resultrealdef to the best real type already, and with no real operand that
    // stays in force, as for i / j.
    if (ld->typ != floatdef && rd->typ != floatdef) return;
    if (ld->typ == floatdef && rd->typ == floatdef &&
        static_cast<tfloatdef*>(ld)->floattype == static_cast<tfloatdef*>(rd)->floattype) {
        n.resultrealdef = ld;
        return;
    }
    // A currency operand normally keeps the whole operation in currency. A quotient is the
    // exception when currency is held as an integer: it is computed in a common real type so that
    // its fraction is not lost.
    const bool currency = is_currency_type(ld) || is_currency_type(rd);
    if (!currency || (predef_s64currency->typ != floatdef && n.nodetype == slashn))
        n.resultrealdef = common_float_type(ld, rd);
    else
        n.resultrealdef = predef_s64currency;
    insert_type_conversion(n.right, n.resultrealdef);
    insert_type_conversion(n.left, n.resultrealdef);
}

/// Integer, Boolean, enumeration and pointer constants; nil when the operands are none of
/// those.
tnode* fold_ordinals(taddnode& n) {
    const tnodetype op = n.nodetype;
    // Nil on either side is accepted for differences and comparisons, but an integer may be added
    // to or subtracted from a pointer constant only when the pointer is on the left.
    const bool pointers = is_pointer_constant_or_nil(n.left) &&
                          is_pointer_constant_or_nil(n.right) &&
                          (op == subn || is_comparison(op));
    const bool enums = is_enum_constant_node(n.left) && is_enum_constant_node(n.right) &&
                       is_valid_enum_operation(op);
    const bool applies =
        (is_integer_constant_node(n.left) && is_integer_constant_node(n.right)) ||
        (is_bool_constant_node(n.left) && is_bool_constant_node(n.right) &&
         (is_comparison(op) || op == orn || op == xorn || op == slashn || op == andn)) ||
        enums ||
        (n.left->nodetype == pointerconstn && is_integer_constant_node(n.right) &&
         (op == addn || op == subn)) ||
        pointers;
    if (!applies) return nullptr;

    if (pointers) {
        tdef* ld = n.left->resultdef;
        tdef* rd = n.right->resultdef;
        // Without extended syntax pointer constants may be compared for equality only, which
        // matches the rule check_pointers applies to variables.
        if (!current_settings.module_switches.contains(cs_extsyntax) && !is_equality(op))
            return unsupported_constant(n);
        if (op != subn && is_void_pointer_type(rd))
            insert_type_conversion(n.right, ld);
        else if (op != subn && is_void_pointer_type(ld))
            insert_type_conversion(n.left, rd);
        else if (!types_equal(ld, rd))
            report_incompatible_types(ld, rd);
    }
    if (enums && n.left->resultdef != n.right->resultdef)
        insert_type_conversion(n.right, n.left->resultdef);

    // The values are read after the conversions above, since those may have replaced the operand
    // nodes. If a conversion left something that is no constant, the internal errors show which
    // side it was.
    tfoldvalue lv = fold_value_of(n.left, 2002080202);
    tfoldvalue rv = fold_value_of(n.right, 2002080203);
    tdef* ld = n.left->resultdef;
    tdef* rd = n.right->resultdef;
    const bool left_pointer = n.left->nodetype == pointerconstn;
    const bool right_pointer = n.right->nodetype == pointerconstn;
    // Elements of a byte or less (and untyped pointers) count bytes.
    auto scale = [](tfoldvalue& v, tdef* pointer) {
        // The multiplication is done unsigned because signed overflow is undefined in C++. With
        // 4-byte elements the integer 3 added to a pointer constant becomes 12.
        const int32_t size = pointed_size(pointer);
        if (size > 1) v.bits = static_cast<int64_t>(static_cast<uint64_t>(v.bits) * uint64_t(size));
    };
    // Nil is no pointerconstn, so beside a pointer constant it is scaled like an integer, which
    // leaves its zero as it is.
    if (left_pointer && !right_pointer) scale(rv, ld);
    if (right_pointer && !left_pointer) scale(lv, rd);

    auto same_kind = [&](tfoldvalue v) -> tnode* {
        if (is_integer_type(ld)) return int_result(v);
        return tordconstnode::create(v.bits, ld, ld->typ != enumdef);
    };
    if (op == addn || op == subn || op == muln) {
        const std::optional<tfoldvalue> v = exact_arithmetic(op, lv, rv);
        // After the error a constant 0 takes the expression's place, so compilation can go on and
        // report further errors.
        if (!v) {
            emit_codegen_message(msgid::parser_e_overflowinarithmetic);
            return new_int_const_node(0);
        }
        if (op == muln) return int_result(*v);
        // The exact difference is in bytes, so it is divided by the element size: addresses 12
        // apart with 4-byte elements give 3. check_pointers does the same for variables with a
        // division node.
        if (op == subn && pointers) {
            const int32_t size = pointed_size(ld);
            return new_int_const_node(size > 1 ? v->bits / size : v->bits);
        }
        if (left_pointer)
            return tpointerconstnode::create(static_cast<uint32_t>(static_cast<uint64_t>(v->bits)),
                                             ld);
        return same_kind(*v);
    }
    if (is_comparison(op)) return bool_result(comparison_holds(op, compare_exact(lv, rv)));
    if (op == orn || op == xorn || op == andn) {
        // The result counts as unsigned if either operand does, since only then can the top bit be
        // part of the number. The highest QWord and 255 combined with andn give 255, which
        // int_result again stores in a small type.
        tfoldvalue v{0, lv.is_unsigned || rv.is_unsigned};
        if (op == orn) v.bits = lv.bits | rv.bits;
        if (op == xorn) v.bits = lv.bits ^ rv.bits;
        if (op == andn) v.bits = lv.bits & rv.bits;
        if (is_integer_type(ld)) return int_result(v);
        return tordconstnode::create(v.bits, ld, true);
    }
    // A zero divisor comes this far only when range and overflow checks are both off, as simplify
    // reports it otherwise. The result is then an infinity, or NaN for 0 / 0.
    if (op == slashn)
        return trealconstnode::create(ieee_divide(to_double(lv), to_double(rv)), n.resultrealdef);
    // Two integer constants are let in with whatever operator joins them, so those without an
    // integer meaning here, such as symdifn, end in the error.
    return unsupported_constant(n);
}

/// Two real constants.
tnode* fold_reals(taddnode& n) {
    const double a = static_cast<trealconstnode*>(n.left)->value_real;
    const double b = static_cast<trealconstnode*>(n.right)->value_real;
    const tnodetype op = n.nodetype;
    if (is_comparison(op)) {
        // Each comparison answers as IEEE says, so every one of them is false with a NaN.
        bool holds = false;
        if (op == ltn) holds = a < b;
        if (op == lten) holds = a <= b;
        if (op == gtn) holds = a > b;
        if (op == gten) holds = a >= b;
        if (op == equaln) holds = a == b;
        if (op == unequaln) holds = a != b;
        return bool_result(holds);
    }
    double value = 0.0;
    if (op == addn)
        value = a + b;
    else if (op == subn)
        value = a - b;
    else if (op == muln)
        value = a * b;
    else if (op == slashn)
        value = ieee_divide(a, b);
    else if (op == caretn || op == starstarn) {
        // The power is computed as exp(log(a) * b), and a logarithm of a negative number does not
        // exist, so a negative base is an error and 0.0 stands for the value. For 2 to the power 3
        // the formula gives exp(2.079...), which is 8 up to rounding.
        if (a < 0) {
            emit_codegen_message(msgid::parser_e_invalidfloatingpoint);
            value = 0.0;
        } else if (a == 0) {
            value = 1.0;
        } else {
            value = std::exp(std::log(a) * b);
        }
    } else {
        return unsupported_constant(n);
    }
    return trealconstnode::create(value, n.resultrealdef);
}

/// Two wide string constants.
tnode* fold_wide_strings(taddnode& n) {
    const _tcompilerwidestring* a = static_cast<tstringconstnode*>(n.left)->value_ws;
    const _tcompilerwidestring* b = static_cast<tstringconstnode*>(n.right)->value_ws;
    if (n.nodetype == addn) {
        // The sum is built in a string of its own, because appending to the left operand's string
        // directly would change that constant. The scratch string is released before returning.
        pcompilerwidestring joined = nullptr;
        widestring_init(joined);
        widestring_copy(a, joined);
        widestring_append(joined, b);
        tnode* result = tstringconstnode::create_wide(joined);
        widestring_free(joined);
        return result;
    }
    if (is_comparison(n.nodetype))
        return bool_result(comparison_holds(n.nodetype, widestring_compare(a, b)));
    return unsupported_constant(n);
}

/// The bytes of a narrow string or char constant.
std::string constant_bytes(tnode* p) {
    // A char constant counts as a string of one byte, which lets chars and strings be joined and
    // compared by the same code.
    if (p->nodetype == ordconstn)
        return std::string(1, static_cast<char>(static_cast<tordconstnode*>(p)->value & 0xff));
    auto* s = static_cast<tstringconstnode*>(p);
    // len decides how many bytes count, not the buffer, so zero bytes inside the string are kept.
    // A negative len is treated as empty.
    return s->value_str.substr(0, static_cast<std::size_t>(std::max(s->len, int32_t{0})));
}

bool is_narrow_string_constant(tnode* p) {
    return p->nodetype == stringconstn &&
           static_cast<tstringconstnode*>(p)->cst_type != cst_widestring;
}

/// String and char constants.
tnode* fold_narrow_strings(taddnode& n) {
    const std::string a = constant_bytes(n.left);
    const std::string b = constant_bytes(n.right);
    if (n.nodetype == addn) return tstringconstnode::create_from_buffer(a + b);
    if (is_comparison(n.nodetype)) {
        // Both lengths are passed along because the strings may contain zero bytes and may differ
        // in length; only the sign of the answer is used.
        const int order = compare_byte_blocks(a.data(), b.data(), static_cast<int32_t>(a.size()),
                                              static_cast<int32_t>(b.size()));
        return bool_result(comparison_holds(n.nodetype, order));
    }
    return unsupported_constant(n);
}

bool is_plain_set_constant(tnode* p) {
    return p->nodetype == setconstn && !static_cast<tsetconstnode*>(p)->left;
}

/// Gives the set constant `p` the set type `def` of the same elements (the stored value is the
/// same 32 bytes whatever the set kind), or converts it.
void set_constant_to(tnode*& p, tdef* def) {
    auto* from = static_cast<tsetdef*>(p->resultdef);
    auto* to = static_cast<tsetdef*>(def);
    // When just the storage kind differs, the type is replaced in the node and the constant stays
    // a constant. Both resultdef and typedef_ must change together. A real conversion may leave a
    // node that is no set constant, which is why fold_sets tests its left operand again
    // afterwards.
    if (from->settype != to->settype && types_equal(from->elementdef, to->elementdef)) {
        p->resultdef = def;
        static_cast<tsetconstnode*>(p)->typedef_ = def;
        return;
    }
    insert_type_conversion(p, def);
}

/// Two set constants.
tnode* fold_sets(taddnode& n) {
    auto* rd = static_cast<tsetdef*>(n.right->resultdef);
    // A small set on the right is raised to a normal one before the left is brought to the right's
    // type; otherwise the left would be pushed into the small kind.
    if (is_small_set_type(rd) && !is_small_set_type(n.left->resultdef)) {
        tdef* normal = new tsetdef(rd->elementdef, 255);
        n.right->resultdef = normal;
        static_cast<tsetconstnode*>(n.right)->typedef_ = normal;
    }
    set_constant_to(n.left, n.right->resultdef);
    // After a failed conversion the left operand is handed back as the whole expression, so the
    // cast to a set constant below is never made on something else.
    if (codegen_error) return take_left(n);
    if (!is_plain_set_constant(n.left)) return nullptr;
    const tkqunormalset& a = *static_cast<tsetconstnode*>(n.left)->value_set;
    const tkqunormalset& b = *static_cast<tsetconstnode*>(n.right)->value_set;
    // x is a subset of y when no bit of x is missing from y. The operator lten asks this of a and
    // b, and gten asks it with the two exchanged.
    auto subset = [](const tkqunormalset& x, const tkqunormalset& y) {
        for (std::size_t i = 0; i < x.size(); ++i)
            if ((x[i] & ~y[i]) != 0) return false;
        return true;
    };
    tkqunormalset value{};
    const tnodetype op = n.nodetype;
    // The bits 0110 and 1100 give 1110 for the union, 0100 for the intersection, 0010 for the
    // difference and 1010 for the symmetric difference. For a comparison the loop leaves value
    // empty, and it is not used.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (op == addn) value[i] = static_cast<uint8_t>(a[i] | b[i]);
        if (op == muln) value[i] = static_cast<uint8_t>(a[i] & b[i]);
        if (op == subn) value[i] = static_cast<uint8_t>(a[i] & ~b[i]);
        if (op == symdifn) value[i] = static_cast<uint8_t>(a[i] ^ b[i]);
    }
    if (op == addn || op == muln || op == subn || op == symdifn)
        return tsetconstnode::create(&value, n.left->resultdef);
    if (op == lten) return bool_result(subset(a, b));
    if (op == gten) return bool_result(subset(b, a));
    if (op == equaln) return bool_result(a == b);
    if (op == unequaln) return bool_result(a != b);
    return unsupported_constant(n);
}

// ---------------------------------------------------------------------------------------------
// First pass

/// An operand in memory is loaded into an FPU register of its own.
void fpu_register_for_memory_operand(taddnode& n) {
    // An operand not yet in an FPU register needs one to be loaded into, but two suffice for a
    // binary operation, so the estimate is not raised beyond that here.
    const bool both_in_registers =
        n.left->expectloc == LOC_FPUREGISTER && n.right->expectloc == LOC_FPUREGISTER;
    if (!both_in_registers && n.registers_fpu < 2) ++n.registers_fpu;
}

bool is_condition_location(const tnode* p) {
    return p->expectloc == LOC_JUMP || p->expectloc == LOC_FLAGS;
}

/// Both operands ordinal: the location and registers, or the 64-bit multiplication's call.
tnode* first_ordinals(taddnode& n) {
    tdef* ld = n.left->resultdef;
    tdef* rd = n.right->resultdef;
    const tnodetype op = n.nodetype;
    if (is_boolean_type(ld) && is_boolean_type(rd)) {
        // Only orn and andn can skip their right operand, and they then produce jumps instead of a
        // value. An xorn needs both operands in any case, and with full evaluation orn and andn
        // too are computed in a register.
        const bool short_circuit =
            !local_switch(cs_full_boolean_eval) || n.flags.contains(nf_short_bool);
        if (short_circuit && (op == orn || op == andn)) {
            n.expectloc = LOC_JUMP;
            estimate_binary_registers(&n, 0, 0);
        } else if (is_comparison(op)) {
            n.expectloc = LOC_FLAGS;
            // An operand that is itself a jump or a flag has no register holding its value yet. If
            // both are like that, two registers are asked for so that both values can be held for
            // the comparison.
            const bool conditions = is_condition_location(n.left) && is_condition_location(n.right);
            estimate_binary_registers(&n, conditions ? 2 : 1, 0);
        } else {
            n.expectloc = LOC_REGISTER;
            estimate_binary_registers(&n, 0, 0);
        }
        return nullptr;
    }
    if (is_char_type(ld)) {
        // The type check made every char sum a string.
        if (op == addn) raise_internal_error(200103291);
        n.expectloc = LOC_FLAGS;
        estimate_binary_registers(&n, 1, 0);
        return nullptr;
    }
    if (!is_64bit_or_currency_type(ld)) {
        n.expectloc = is_arith_logic(op) ? LOC_REGISTER : LOC_FLAGS;
        estimate_binary_registers(&n, 1, 0);
        if (has_ordtype(ld, u32bit) && op == muln) ++n.registers_int;
        return nullptr;
    }
    // This answers null for anything but a multiplication, and for one that can stay as a node, so
    // it can be called for every operator. From here on two registers are asked for, and a
    // comparison ends in jumps, not in the flags.
    if (tnode* call = n.first_64bit_multiply()) return call;
    n.expectloc = is_arith_logic(op) ? LOC_REGISTER : LOC_JUMP;
    estimate_binary_registers(&n, 2, 0);
    return nullptr;
}

/// Procedure values, classes, class references and enumerations compare in the flags.
bool compares_in_flags(const taddnode& n) {
    tdef* ld = n.left->resultdef;
    tdef* rd = n.right->resultdef;
    // These pairs must agree with the rules in check_others. Classes, class references and
    // procedure values are accepted there for equality only, so no operator test is needed for
    // them here; enumerations can also be added, which is why they get one.
    if (is_class_or_interface_type(ld) || is_class_or_interface_type(rd)) return true;
    if (ld->typ == classrefdef || rd->typ == classrefdef) return true;
    if ((ld->typ == procvardef && n.right->nodetype == niln) ||
        (rd->typ == procvardef && n.left->nodetype == niln))
        return true;
    if (ld->typ == procvardef && rd->typ == procvardef && types_equal(ld, rd)) return true;
    // An enumeration sum is a value, not a condition.
    return ld->typ == enumdef && rd->typ == enumdef && is_comparison(n.nodetype);
}

/// The word string helper names are built from.
std::string string_name(tdef* def) {
    return static_cast<tstringdef*>(def)->string_type_name();
}

// The length field alone is tested, so the answer holds for narrow and wide constants alike.
bool is_empty_string_constant(const tnode* p) {
    return p->nodetype == stringconstn && static_cast<const tstringconstnode*>(p)->len == 0;
}

tnode* longint_zero() {
    return tordconstnode::create(0, predef_longint, false);
}

tnode* native_int_constant(int32_t value) {
    return tordconstnode::create(value, predef_native_int, false);
}

/// A set element's bounds, detached from it: `high` stays nil for a single element.
struct tsetelementbounds {
    tnode* low = nullptr;
    tnode* high = nullptr;
};

tsetelementbounds take_bounds(tnode* element) {
    auto* e = static_cast<tsetelementnode*>(element);
    // Both bounds now belong to the caller, who must hang them into a new tree. The emptied
    // element node stays behind in n.
    return {take_left(*e), take_right(*e)};
}

/// Sets whose image is laid out for the little-endian helpers, with their size passed.
tnode* first_sized_set(taddnode& n) {
    // The size is read first, since the operands are moved out of the node further down.
    const int32_t size = n.left->resultdef->size();
    const tnodetype op = n.nodetype;
    if (op == addn && n.right->nodetype == setelementn) {
        // Emptiness has to be tested before the set is taken out. One element added to an empty
        // set needs no source set, so in that case the left operand simply stays behind in the
        // node.
        const bool empty = is_empty_set_node(n.left);
        const tsetelementbounds b = take_bounds(n.right);
        if (!b.high && empty) {
            tnode* element = ttypeconvnode::create_internal(b.low, predef_native_int);
            return block_with_temp(n.resultdef, [&](tnode* temp) {
                return tcallnode::create_compilerproc(
                    "zvk_varset_create_element",
                    params_in_source_order({element, native_int_constant(size), temp}));
            });
        }
        // The helpers take the result temp at different places: second for adding an element or a
        // range, last for creating a set from one element, and third of four in
        // build_varset_binary_call. The lists must match the helpers' own declarations.
        tnode* set = take_left(n);
        if (b.high) {
            tnode* low = ttypeconvnode::create_internal(b.low, predef_native_int);
            tnode* high = ttypeconvnode::create_internal(b.high, predef_native_int);
            return block_with_temp(n.resultdef, [&](tnode* temp) {
                return tcallnode::create_compilerproc(
                    "zvk_varset_set_range",
                    params_in_source_order({set, temp, low, high, native_int_constant(size)}));
            });
        }
        return block_with_temp(n.resultdef, [&](tnode* temp) {
            return tcallnode::create_compilerproc(
                "zvk_varset_set",
                params_in_source_order({set, temp, b.low, native_int_constant(size)}));
        });
    }
    if (op == addn) return build_varset_binary_call(&n, "zvk_varset_add_sets");
    if (op == muln) return build_varset_binary_call(&n, "zvk_varset_mul_sets");
    if (op == subn) return build_varset_binary_call(&n, "zvk_varset_sub_sets");
    if (op == symdifn) return build_varset_binary_call(&n, "zvk_varset_symdif_sets");
    if (is_equality(op)) {
        tnode* call = tcallnode::create_compilerproc_typed(
            "zvk_varset_comp_sets",
            params_in_source_order({take_left(n), take_right(n), native_int_constant(size)}),
            n.resultdef);
        // There is a helper for equality only, so inequality is its answer negated.
        return op == unequaln ? tnotnode::create(call) : call;
    }
    if (op == lten || op == gten) {
        // a >= b means that b is contained in a, so the operands change places and one helper
        // serves both operators. The exchange must happen before they are taken out of the node.
        if (op == gten) n.swap_left_right();
        return tcallnode::create_compilerproc_typed(
            "zvk_varset_contains_sets",
            params_in_source_order({take_left(n), take_right(n), native_int_constant(size)}),
            n.resultdef);
    }
    raise_internal_error(200609241);
}

/// Sets of the fixed 32-byte layout, through the system unit's record of it.
tnode* first_fixed_set(taddnode& n) {
    tdef* record = lookup_system_type(rtlname::normal_set_type)->typedef_;
    auto as_record = [record](tnode* p) { return ttypeconvnode::create_internal(p, record); };
    auto as_byte = [](tnode* p) { return ttypeconvnode::create_internal(p, predef_byte); };
    // These helpers return the set as their function result, so unlike the sized ones they need
    // neither a temp nor a size parameter.
    auto typed_call = [&n](const char* name, std::initializer_list<tnode*> params) {
        return tcallnode::create_compilerproc_typed(name, params_in_source_order(params),
                                                    n.resultdef);
    };
    const tnodetype op = n.nodetype;
    if (op == addn && n.right->nodetype == setelementn) {
        // As with the sized sets, emptiness is tested while the left operand is still in place.
        // Elements are passed as bytes, which covers the 256 positions of a 32-byte set.
        const bool empty = is_empty_set_node(n.left);
        const tsetelementbounds b = take_bounds(n.right);
        if (!b.high && empty) return typed_call("zvk_set_create_element", {as_byte(b.low)});
        if (b.high)
            return typed_call("zvk_set_set_range",
                              {as_record(take_left(n)), as_byte(b.low), as_byte(b.high)});
        return typed_call("zvk_set_set_byte", {as_record(take_left(n)), as_byte(b.low)});
    }
    if (op == addn)
        return typed_call("zvk_set_add_sets", {as_record(take_left(n)),
                                               ttypeconvnode::create_explicit(take_right(n), record)});
    if (op == muln || op == subn || op == symdifn) {
        const char* name = op == muln   ? "zvk_set_mul_sets"
                           : op == subn ? "zvk_set_sub_sets"
                                        : "zvk_set_symdif_sets";
        return typed_call(name, {as_record(take_left(n)), as_record(take_right(n))});
    }
    if (is_equality(op)) {
        tnode* call = tcallnode::create_compilerproc(
            "zvk_set_comp_sets",
            params_in_source_order({as_record(take_left(n)), as_record(take_right(n))}));
        return op == unequaln ? tnotnode::create(call) : call;
    }
    if (op == lten || op == gten) {
        // The exchange turns a >= b into b <= a, as in the sized case.
        if (op == gten) n.swap_left_right();
        return tcallnode::create_compilerproc(
            "zvk_set_contains_sets",
            params_in_source_order({as_record(take_left(n)), as_record(take_right(n))}));
    }
    raise_internal_error(200108311);
}

/// Whether a constant multiplies in 32 bits: a QWord below 2^32, else 0 .. 2^31-1 for unsigned
/// and -2^31 .. 2^31-1 for signed operands.
bool constant_fits_32bit(const tordconstnode* c, bool is_signed) {
    // The QWord test comes first because the signed reading of a large QWord would be negative and
    // give the wrong answer in the range tests below. The constant 4294967295 passes as a QWord,
    // and -5 passes only beside signed operands.
    if (has_ordtype(c->resultdef, u64bit)) return static_cast<uint64_t>(c->value) < (1ULL << 32);
    if (is_signed) return c->value >= INT32_MIN && c->value <= INT32_MAX;
    return c->value >= 0 && c->value <= INT32_MAX;
}

/// A conversion whose operand is an integer narrower than 64 bits.
bool is_widened_32bit_integer(const tnode* p) {
    // A constant is refused here even if it is small; try_32x32_to_64_multiply judges constants by
    // their value instead.
    if (p->nodetype != typeconvn) return false;
    const tnode* operand = static_cast<const ttypeconvnode*>(p)->left;
    return operand && operand->resultdef && is_integer_type(operand->resultdef) &&
           !is_64bit_integer_type(operand->resultdef);
}

/// The operand of the conversion `p`; the conversion is freed.
tnode* strip_conversion(tnode* p) {
    auto* conversion = static_cast<ttypeconvnode*>(p);
    // The operand must be detached before the delete, so that the freed conversion no longer holds
    // it.
    tnode* operand = take_left(*conversion);
    delete conversion;
    return operand;
}

/// The emulation's helper names by operator; empty for an operator it has none for.
struct tsoftfloatop {
    tnodetype op;
    const char* wince;  ///< Windows CE name without its size letter
    const char* suffix; ///< the suffix after "float64" or "float32"
    /// The operands go to the helper exchanged (a > b is b < a, which is false with a NaN, as
    /// a negated a <= b would not be).
    bool swapped;
    // Together with swapped this concerns only the float64 and float32 helpers, where greater-than
    // and not-equal are expressed through _lt, _le and _eq. The Windows CE names cover each
    // operator in the table directly, so that branch ignores both fields.
    bool negated;
};

constexpr auto soft_float_ops = std::to_array<tsoftfloatop>({
    {addn, "ADD", "_add", false, false},
    {muln, "MUL", "_mul", false, false},
    {subn, "SUB", "_sub", false, false},
    {slashn, "DIV", "_div", false, false},
    {ltn, "LT", "_lt", false, false},
    {lten, "LE", "_le", false, false},
    {gtn, "GT", "_lt", true, false},
    {gten, "GE", "_le", true, false},
    {equaln, "EQ", "_eq", false, false},
    {unequaln, "NE", "_eq", false, true},
});

const tsoftfloatop* soft_float_op(tnodetype op) {
    for (const tsoftfloatop& row : soft_float_ops)
        if (row.op == op) return &row;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// taddnode

taddnode* taddnode::create(tnodetype kind, tnode* left_operand, tnode* right_operand) {
    // The node is made through the class stored in addnode_class, which addnode_unit_init sets.
    // Code that makes these nodes with new directly would bypass a class put there by a code
    // generator.
    auto* n = new_node_of<taddnode>(addnode_class);
    n->init(kind, left_operand, right_operand);
    return n;
}

// Returns null when the node stays, or the tree that replaces it. The steps depend on each other:
// operands are checked and normalised, overloaded operators are tried, constants are folded, then
// one rule makes the operands agree and a result type is chosen.
tnode* taddnode::type_check() {
    run_type_check(left);
    run_type_check(right);
    mark_variable_state(left, vs_read, {vsf_must_be_valid});
    mark_variable_state(right, vs_read, {vsf_must_be_valid});
    if (codegen_error) return nullptr;

    procvar_to_call(left, true);
    procvar_to_call(right, true);
    for (tnode** p : {&left, &right}) {
        // A bracketed list such as the one in s + [3] arrives as an array constructor. It is
        // turned into a set before any rule looks at it, and checked again because its tree has
        // changed.
        if (!is_array_constructor_type((*p)->resultdef)) continue;
        arrayconstructor_to_set(*p);
        run_type_check(*p);
    }
    tnode* self = this;
    // This runs before folding and the built-in rules, so an operator it resolves takes precedence
    // over them. self is passed by reference and holds the replacing tree on success.
    if (resolve_binary_operator(self)) return self;
    if (codegen_error) return terrornode::create();
    enum_in_delphi_type_declaration(*this);
    // This must be called even when nothing can be folded: it also sets resultrealdef and converts
    // the operands of a real operation to one type, and the rules below rely on both. That is why
    // ld and rd are read only afterwards.
    if (tnode* folded = simplify()) return folded;

    tdef* ld = left->resultdef;
    tdef* rd = right->resultdef;
    trulestep step;
    // The slash goes first because integers too are divided as reals. Testing the left type alone
    // is enough for reals, since simplify has converted both sides if either was real.
    if (nodetype == slashn && !is_float_vector_array_type(ld) && !is_float_vector_array_type(rd))
        step = check_slash(*this);
    else if (ld->typ == orddef && rd->typ == orddef)
        step = check_ordinals(*this);
    else if (ld->typ == floatdef)
        step = check_reals(*this);
    else if (ld->typ == setdef)
        step = check_sets(*this);
    else
        step = check_others(*this);
    if (step.stop) return step.result;

    if (!resultdef) {
        // A sum of short strings gets the full short string type, because the left operand's own
        // type, say a string of 10, may be too short for the result. Comparisons give a Boolean,
        // and the rest take the left type, which the rules have made common to both.
        if (nodetype == addn)
            resultdef = is_shortstring_type(left->resultdef) ? predef_shortstring : left->resultdef;
        else if (is_comparison(nodetype))
            resultdef = predef_boolean;
        else if (nodetype == slashn)
            resultdef = resultrealdef;
        else
            resultdef = left->resultdef;
    }
    // Rescaling comes last because it depends on the final result type.
    return rescale_currency(*this);
}

tnode* taddnode::first_pass() {
    // A chain such as a + b + c must be recognised before the operands get their first pass, which
    // would turn the inner sum into a helper call and break up the chain.
    if (is_string_concat_chain(this)) return build_multi_concat(this);
    run_first_pass(left);
    run_first_pass(right);
    if (codegen_error) return nullptr;
    tdef* ld = left->resultdef;
    tdef* rd = right->resultdef;
    if (nodetype == slashn) {
        if (tnode* call = first_soft_float()) return call;
        expectloc = LOC_FPUREGISTER;
        const bool both_in_registers =
            left->expectloc == LOC_FPUREGISTER && right->expectloc == LOC_FPUREGISTER;
        // Two operands that need the same number of integer registers compete for them, so one
        // more is asked for, unless both values are in FPU registers already. With unequal needs
        // no extra register is requested.
        estimate_binary_registers(
            this, both_in_registers || left->registers_int != right->registers_int ? 0 : 1, 1);
        fpu_register_for_memory_operand(*this);
        return nullptr;
    }
    if (ld->typ == orddef && rd->typ == orddef) return first_ordinals(*this);
    if (ld->typ == setdef) {
        // A small set is handled in a register like an integer. Other sets go to helper calls.
        if (is_small_set_type(ld)) {
            expectloc = is_comparison(nodetype) ? LOC_FLAGS : LOC_REGISTER;
            estimate_binary_registers(this, right->nodetype == setelementn ? 2 : 1, 0);
            return nullptr;
        }
        if (tnode* call = first_set()) return call;
        expectloc = LOC_CREFERENCE;
        estimate_binary_registers(this, 0, 0);
        if (current_procinfo) current_procinfo->flags.include(pi_do_call);
        return nullptr;
    }
    if (ld->typ == pointerdef) {
        expectloc = is_arith_logic(nodetype) ? LOC_REGISTER : LOC_FLAGS;
        estimate_binary_registers(this, 1, 0);
        return nullptr;
    }
    if (ld->typ == stringdef) {
        if (is_widestring_type(ld) || is_ansistring_type(ld)) expectloc = LOC_REGISTER;
        if (is_longstring_type(ld)) expectloc = LOC_REFERENCE;
        // The type check left a char on the right of a short string alone, but the string code
        // below needs two strings. The new conversion node has to go through the first pass
        // itself, as the one above saw only the char.
        if (is_shortstring_type(ld) && is_char_type(rd)) {
            insert_type_conversion(right, predef_shortstring);
            run_first_pass(right);
        }
        return first_string();
    }
    if (ld->typ == floatdef || rd->typ == floatdef) {
        if (tnode* call = first_soft_float()) return call;
        expectloc = is_arith_logic(nodetype) ? LOC_FPUREGISTER : LOC_FLAGS;
        estimate_binary_registers(this, 0, 1);
        fpu_register_for_memory_operand(*this);
        return nullptr;
    }
    expectloc = compares_in_flags(*this) ? LOC_FLAGS : LOC_REGISTER;
    estimate_binary_registers(this, 1, 0);
    return nullptr;
}

tnode* taddnode::simplify() {
    // The default is set before the early return, so resultrealdef is valid after each call.
    // unify_real_operands then narrows it when a real operand is present.
    resultrealdef = *best_real_type_ref;
    if (!left || !right || !left->resultdef || !right->resultdef) return nullptr;
    unify_real_operands(*this);
    auto wide = [](tnode* p) {
        return is_widestring_type(p->resultdef) || is_widechar_type(p->resultdef);
    };
    // One wide constant makes the pair wide, so the other is converted and fold_wide_strings gets
    // two constants of one kind. For operands that are not both constants this is left to the type
    // check's string rule.
    if (is_constant_node(left) && is_constant_node(right) && (wide(left) || wide(right))) {
        insert_type_conversion(left, predef_widestring);
        insert_type_conversion(right, predef_widestring);
    }
    // The left side need not be constant, since x / 0 is known to fail whatever x is. The constant
    // 1.0 takes its place after the error. With both checks off nothing is reported, and two
    // constants fold to an infinity or NaN.
    if (nodetype == slashn &&
        ((right->nodetype == ordconstn && static_cast<tordconstnode*>(right)->value == 0) ||
         (right->nodetype == realconstn &&
          static_cast<trealconstnode*>(right)->value_real == 0.0)) &&
        (local_switch(cs_check_range) || local_switch(cs_check_overflow))) {
        emit_codegen_message(msgid::parser_e_divisionbyzero);
        return trealconstnode::create(1.0, *best_real_type_ref);
    }
    if (tnode* folded = fold_ordinals(*this)) return folded;
    if (left->nodetype == realconstn && right->nodetype == realconstn) return fold_reals(*this);
    auto wide_constant = [](tnode* p) {
        return p->nodetype == stringconstn &&
               static_cast<tstringconstnode*>(p)->cst_type == cst_widestring;
    };
    if (wide_constant(left) && wide_constant(right)) return fold_wide_strings(*this);
    auto narrow = [](tnode* p) { return is_narrow_string_constant(p) || is_char_constant_node(p); };
    if (narrow(left) && narrow(right) &&
        (is_narrow_string_constant(left) || is_narrow_string_constant(right) ||
         (is_char_constant_node(left) && is_char_constant_node(right))))
        return fold_narrow_strings(*this);
    if (is_plain_set_constant(left) && is_plain_set_constant(right)) return fold_sets(*this);
    return nullptr;
}

tnode* taddnode::first_string() {
    if (nodetype == addn) {
        // Joining with an empty constant is the other operand itself, so no helper is called.
        if (is_empty_string_constant(left)) return take_right(*this);
        if (is_empty_string_constant(right)) return take_left(*this);
        const std::string name = "zvk_" + string_name(resultdef) + "_concat";
        // When the sum is the whole right side of an assignment, the helper writes straight into
        // the target, and the flag tells the assignment that its work is done. The target is
        // copied for the call because the original still belongs to the assignment.
        if (tassignmentnode* a = assignment_writing(this, resultdef)) {
            a->flags.include(nf_assign_done_in_right);
            return tcallnode::create_compilerproc(
                name, params_in_source_order(
                          {tnode::copy_tree(a->left), take_left(*this), take_right(*this)}));
        }
        tnode* l = take_left(*this);
        tnode* r = take_right(*this);
        return block_with_temp(resultdef, [&](tnode* temp) {
            return tcallnode::create_compilerproc(name, params_in_source_order({temp, l, r}));
        });
    }
    if (!is_comparison(nodetype)) return nullptr;
    if (is_empty_string_constant(left) || is_empty_string_constant(right)) {
        // The constant is brought to the right, and the relation must turn with it: '' < s becomes
        // s > ''. The table is indexed from ltn, so it relies on the comparison kinds following
        // one another from there.
        if (is_empty_string_constant(left)) {
            swap_left_right();
            nodetype = relation_swap_table[nodetype - ltn];
        }
        // Only the string's length or its pointer is needed; the empty constant goes with this
        // node.
        tnode* str = take_left(*this);
        // For s > '' the test becomes length(s) > 0. Equality on the other string kinds skips the
        // length and tests the pointer against nil, which relies on an empty string being a nil
        // pointer.
        if (is_shortstring_type(str->resultdef) || !is_equality(nodetype))
            return taddnode::create(nodetype, new_inline_node(inl_length, false, str),
                                    longint_zero());
        // The type is set by hand so that both operands of the new comparison are untyped
        // pointers.
        tnode* nil = tnilnode::create();
        nil->resultdef = predef_void_pointer;
        return taddnode::create(nodetype, ttypeconvnode::create_internal(str, predef_void_pointer),
                                nil);
    }
    const std::string name = "zvk_" + string_name(left->resultdef) + "_compare";
    tnode* call = tcallnode::create_compilerproc(
        name, params_in_source_order({take_left(*this), take_right(*this)}));
    // The helper's answer is compared with zero under the same operator, so a < b becomes
    // compare(a, b) < 0, and one helper for each string kind serves all six comparisons.
    return taddnode::create(nodetype, call, longint_zero());
}

tnode* taddnode::first_set() {
    if (is_large_set_little_endian(left->resultdef) || is_large_set_little_endian(right->resultdef))
        return first_sized_set(*this);
    return first_fixed_set(*this);
}

tnode* taddnode::first_64bit_multiply() {
    if (nodetype != muln) return nullptr;
    // Multiplication commutes, so a constant is moved to the right and the code below, including
    // try_32x32_to_64_multiply, has to look for it there only.
    if (left->nodetype == ordconstn) swap_left_right();
    if (!local_switch(cs_check_overflow) && right->nodetype == ordconstn) {
        auto* c = static_cast<tordconstnode*>(right);
        const int exponent = power_of_two_exponent(c->value);
        // As in check_ordinals, x * 8 becomes x shl 3 by reusing the constant node. The value is
        // taken out in a statement of its own so that the operands leave the node in a fixed
        // order.
        if (exponent >= 0) {
            c->value = exponent;
            tnode* value = take_left(*this);
            return tshlshrnode::create(shln, value, take_right(*this));
        }
    }
    // The narrowing is tried only when use_32x32_to_64_multiply answers false. If it succeeds, the
    // node has new 32-bit operands and stays in the tree, which the null result says.
    if (!use_32x32_to_64_multiply() && try_32x32_to_64_multiply()) return nullptr;
    if (is_currency_type(resultdef)) {
        // The scaled values multiply as plain 64-bit integers; the rescaling follows outside.
        left->resultdef = predef_int64;
        right->resultdef = predef_int64;
    }
    // One helper serves code with and without overflow checking, so the setting in force at this
    // expression is passed as a parameter.
    tnode* check = tordconstnode::create(local_switch(cs_check_overflow) ? 1 : 0, predef_boolean,
                                         false);
    tnode* value = take_left(*this);
    return tcallnode::create_compilerproc(is_signed_type(resultdef) ? "zvk_mul_int64"
                                                                    : "zvk_mul_qword",
                                          params_in_source_order({value, take_right(*this), check}));
}

bool taddnode::use_32x32_to_64_multiply() {
    // With this answer first_64bit_multiply never tries the narrowing, and a 64-bit product that
    // does not become a shift goes to the run-time helper.
    return true;
}

tnode* taddnode::first_soft_float() {
    // Null tells the caller to go on with FPU registers.
    if (!use_soft_float_helpers()) return nullptr;
    const tsoftfloatop* row = soft_float_op(nodetype);
    if (!row) {
        report_unsupported(*this);
        return nullptr;
    }
    auto* f = dynamic_cast<tfloatdef*>(left->resultdef);
    // A left operand without a real type is given a kind that neither branch below accepts, so it
    // ends in an internal error instead of picking a wrong helper.
    const tfloattype kind = f ? f->floattype : s80real;
    if (is_wince_target()) {
        std::string name = row->wince;
        if (kind == s64real) {
            name += "D";
        } else if (kind == s32real) {
            // Adding doubles asks for ADDD and adding singles for adds, while a comparison of
            // singles keeps its capitals, as in LTS.
            name += "S";
            // The single-precision arithmetic routines are named in lower case.
            if (!is_comparison(nodetype)) name = lower_string(name);
        } else {
            raise_internal_error(2005082602);
        }
        tnode* l = take_left(*this);
        return tcallnode::create_compilerproc(name, params_in_source_order({l, take_right(*this)}));
    }
    if (kind != s64real && kind != s32real) raise_internal_error(2005082601);
    tdef* record = lookup_system_type(kind == s64real ? "FLOAT64" : "FLOAT32REC")->typedef_;
    const std::string name = (kind == s64real ? "float64" : "float32") + std::string(row->suffix);
    if (is_comparison(nodetype)) resultdef = predef_boolean;
    // The emulation works on records, so each operand is relabelled as one, and the call's result
    // is relabelled back to the expression's type below.
    tnode* a = ttypeconvnode::create_internal(take_left(*this), record);
    tnode* b = ttypeconvnode::create_internal(take_right(*this), record);
    // a > b is asked as _lt with b first. With a NaN on either side that is false, as it should
    // be.
    if (row->swapped) std::swap(a, b);
    tnode* call = ttypeconvnode::create_internal(
        tcallnode::create_compilerproc(name, params_in_source_order({a, b})), resultdef);
    return row->negated ? tnotnode::create(call) : call;
}

bool taddnode::try_32x32_to_64_multiply() {
    // A constant on the left need not be considered, because first_64bit_multiply has moved it to
    // the right.
    if (!is_widened_32bit_integer(left)) return false;
    const bool is_signed = is_signed_type(static_cast<ttypeconvnode*>(left)->left->resultdef);
    // Both factors must fit 32 bits with the same signedness, because a single multiplication
    // treats them alike. Int64(i) * Int64(j) with two signed 32-bit variables qualifies; a signed
    // and an unsigned one do not.
    const bool right_fits =
        (right->nodetype == ordconstn &&
         constant_fits_32bit(static_cast<tordconstnode*>(right), is_signed)) ||
        (is_widened_32bit_integer(right) &&
         is_signed_type(static_cast<ttypeconvnode*>(right)->left->resultdef) == is_signed);
    if (!right_fits) return false;
    // Nothing is changed until all tests have passed, so a false answer leaves the tree as it was.
    // A constant on the right has no conversion to strip.
    left = strip_conversion(left);
    if (right->nodetype == typeconvn) right = strip_conversion(right);
    tdef* operand_type = is_signed ? static_cast<tdef*>(predef_longint) : predef_ulong;
    insert_internal_type_conversion(left, operand_type);
    insert_internal_type_conversion(right, operand_type);
    // The operands may now be new conversion nodes, which have not had their first pass although
    // the parent is already in its own.
    run_first_pass(left);
    run_first_pass(right);
    return true;
}

tdef* common_float_type(tdef* t1, tdef* t2) {
    auto* f1 = dynamic_cast<tfloatdef*>(t1);
    auto* f2 = dynamic_cast<tfloatdef*>(t2);
    // At least one type must be real. If just one is, it decides alone, so a single with an
    // integer stays a single; two reals take the one of higher rank, and the first when the ranks
    // are equal.
    if (!f1 && !f2) raise_internal_error(200508061);
    if (!f1) return t2;
    if (!f2) return t1;
    // Comp and currency operands compute in the best real type.
    auto is_scaled = [](tfloattype t) { return t == s64comp || t == s64currency; };
    if (is_scaled(f1->floattype) || is_scaled(f2->floattype)) return *best_real_type_ref;
    return float_type_rank[f2->floattype] > float_type_rank[f1->floattype] ? t2 : t1;
}

tnode* build_varset_binary_call(taddnode* node, const std::string& name) {
    // The operands are moved out before the block is built, while the node keeps its resultdef,
    // which still gives the temp its type. The size comes from the left set, so both sets must
    // already have the same one, which check_sets sees to.
    tnode* l = take_left(*node);
    tnode* r = take_right(*node);
    const int32_t size = l->resultdef->size();
    return block_with_temp(node->resultdef, [&](tnode* temp) {
        return tcallnode::create_compilerproc(
            name, params_in_source_order({l, r, temp, native_int_constant(size)}));
    });
}

void addnode_unit_init() {
    // taddnode::create reads this variable, so it must be set before the first binary node is
    // made.
    addnode_class = &node_class_of<taddnode>;
}

} // namespace kqc
