// The intrinsic node class: the type check with the constant forms, the I/O and conversion
// rewrites into run-time helper calls, and the first pass.
#include "nodes/ninl.h"

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symtype.h"

namespace kqc {

namespace {

/// Raises `para_check_depth` while it lives.
struct para_depth_guard {
    // type_check and first_pass each hold one guard, so their many early returns and a thrown
    // error lower the depth again. Copying is forbidden because a copy would lower it a second
    // time.
    para_depth_guard() { ++para_check_depth; }
    ~para_depth_guard() { --para_check_depth; }
    para_depth_guard(const para_depth_guard&) = delete;
    para_depth_guard& operator=(const para_depth_guard&) = delete;
};

bool is_parameter_list(const tnode* p) {
    return p && p->nodetype == callparan;
}

/// The parameter nodes of `list` in list order (for most routines the last source parameter
/// first).
std::vector<tcallparanode*> list_nodes(tnode* list) {
    // A null pointer or a node that is no parameter list gives an empty vector, so callers can
    // test the size instead of the node. The vector borrows the nodes; the list still owns them.
    std::vector<tcallparanode*> nodes;
    for (auto* p = is_parameter_list(list) ? static_cast<tcallparanode*>(list) : nullptr; p;
         p = p->next())
        nodes.push_back(p);
    return nodes;
}

/// The routines that read their arguments as a list also take a single one, as calls of the
/// system unit's declarations pass it.
void as_parameter_list(tnode*& left) {
    // The wrapping parameter node is new and has not been type-checked yet, hence the extra check.
    // A null argument stays null, so callers that need one still have to test for it.
    if (left && !is_parameter_list(left)) {
        left = tcallparanode::create(left, nullptr);
        typecheck_parameters(static_cast<tcallparanode*>(left));
    }
}

/// An argument of the error type, whose error is reported already.
bool has_error_argument(tnode* left) {
    // A list is in error as soon as one of its values is. The walk looks at the value below each
    // parameter node, not at the parameter node itself.
    if (!is_parameter_list(left)) return has_error(left);
    for (tcallparanode* p : list_nodes(left))
        if (has_error(p->left)) return true;
    return false;
}

void mark_used(tnode* p) {
    // Records a read without any further demand. It serves the routines that use their argument
    // for its type, such as SizeOf, where mark_read serves those that take its value.
    mark_variable_state(p, vs_read, {});
}

bool checks_on(const tnode* n) {
    // The switches stored with the node decide, not current_settings. Either of the two is enough
    // to make the constant forms report an error and Inc and Dec take their checked form.
    return n->localswitches.contains(cs_check_range) ||
           n->localswitches.contains(cs_check_overflow);
}

tdef* best_real_type() {
    return *best_real_type_ref;
}

tordtype ordtype_of(tdef* def) {
    // The cast is unchecked: the caller must have established that def->typ is orddef.
    return static_cast<torddef*>(def)->ordtype;
}

bool is_orddef_of(tdef* def, std::initializer_list<tordtype> kinds) {
    // This test has to come first, since ordtype_of casts without looking at the kind of
    // definition.
    if (def->typ != orddef) return false;
    for (tordtype k : kinds)
        if (ordtype_of(def) == k) return true;
    return false;
}

/// Open arrays, arrays of const and open short strings have their bound in a hidden parameter of
/// the parameter the argument loads.
tnode* high_of_argument(tnode* argument) {
    // A hidden bound can be found through a symbol alone, so any argument but a plain load is
    // reported. The null result tells the caller that the message is out and that it has to return
    // an error node or stop.
    if (argument->nodetype != loadn) {
        emit_codegen_message(msgid::parser_e_illegalexpression);
        return nullptr;
    }
    return load_high_node(static_cast<tloadnode*>(argument)->symbol);
}

tnode* plus_one(tnode* p) {
    // Turns a zero-based upper bound into a count: an open array of five elements has the bound 4,
    // and 4 + 1 gives 5.
    return taddnode::create(addn, p, tordconstnode::create(1, predef_native_int, false));
}

/// The value of an ordinal or real constant as a double (internal error 309992 otherwise).
double constant_argument_real_value(tnode* p) {
    if (p->nodetype == ordconstn) {
        // An unsigned 64-bit constant sits in a signed field, so its upper half looks negative
        // there. The detour over uint64_t turns a stored -1 into about 1.8e19 instead of -1.0.
        auto* c = static_cast<tordconstnode*>(p);
        if (c->resultdef && is_orddef_of(c->resultdef, {u64bit}))
            return static_cast<double>(static_cast<uint64_t>(c->value));
        return static_cast<double>(c->value);
    }
    if (p->nodetype == realconstn) return static_cast<trealconstnode*>(p)->value_real;
    raise_internal_error(309992);
}

trealconstnode* real_result(double r) {
    return trealconstnode::create(r, best_real_type());
}

trealconstnode* fold_sqrt_constant(double r, bool checks) {
    // NaN fails this comparison as well and takes the same way as a negative number. With checks
    // on, the error is followed by a typed 0.0 so that the surrounding expression still has a real
    // constant to work with.
    if (r >= 0) return real_result(std::sqrt(r));
    if (checks) {
        emit_codegen_message(msgid::type_e_illegalconstantpassed);
        return real_result(0.0);
    }
    return real_result(std::numeric_limits<double>::quiet_NaN());
}

/// The logarithm of a negative number is NaN and that of zero minus infinity.
trealconstnode* fold_ln_constant(double r, bool checks) {
    // Only strictly positive values have a finite logarithm. With checks on, zero and negative
    // numbers share one error and give 0.0; the distinction between infinity and NaN matters only
    // without checks.
    if (r > 0) return real_result(std::log(r));
    if (checks) {
        emit_codegen_message(msgid::type_e_illegalconstantpassed);
        return real_result(0.0);
    }
    if (r == 0) return real_result(-std::numeric_limits<double>::infinity());
    return real_result(std::numeric_limits<double>::quiet_NaN());
}

/// Whether the argument of a real routine is a constant it folds.
bool is_real_or_ordinal_constant(const tnode* p) {
    return p->nodetype == ordconstn || p->nodetype == realconstn;
}

/// The type name of a failed argument, for the messages that show it.
std::string type_name_of(const tnode* p) {
    return p->resultdef ? p->resultdef->type_name() : std::string();
}

} // namespace

double pi_value() {
    return std::numbers::pi;
}

tinlinenode* tinlinenode::create(tinlinenumber number, bool constant, tnode* argument) {
    // The class pointer used here is set by inlinenode_unit_init, which therefore has to run
    // before the first node is created.
    auto* n = new_node_of<tinlinenode>(inlinenode_class);
    n->init(inlinen, argument);
    n->inlinenumber = number;
    // This flag alone sends the type check to type_check_constant; without it the same number
    // would end in an internal error there.
    if (constant) n->flags.include(nf_inlineconst);
    return n;
}

void tinlinenode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    // The unary part comes first and the number after it, in the order write_to_unit_file stores
    // them. Any change to one side needs the same change on the other.
    tunarynode::create_from_unit_file(kind, file);
    const uint8_t stored = file.get_byte();
    // A failed read has to be noticed before the byte is judged, or it would be taken for a bad
    // number.
    file.check_read_error();
    // A stored tree is outside input: an unknown number would reach the passes' internal errors.
    if (!is_inline_number(stored)) kqu_corrupt();
    inlinenumber = static_cast<tinlinenumber>(stored);
}

void tinlinenode::write_to_unit_file(Tcompilerkqufile& file) {
    tunarynode::write_to_unit_file(file);
    // The number takes a single byte, so the enumeration has to stay within 0 to 255.
    file.put_byte(inlinenumber);
}

// ---------------------------------------------------------------------------------------------
// Type check

tnode* tinlinenode::type_check() {
    // A returned node replaces this one; a null result leaves it in the tree, with resultdef
    // filled in unless an error was reported. Routines that hand their argument to a replacement
    // clear left, because the argument then belongs to the new tree.
    para_depth_guard depth;
    if (is_parameter_list(left))
        typecheck_parameters(static_cast<tcallparanode*>(left));
    else if (left)
        run_type_check(left);
    // A failed argument has told its error; the node stays in error.
    if (codegen_error || has_error_argument(left)) {
        // The flag is raised again even when only the argument carries the error, so that callers
        // looking at codegen_error alone also stop here.
        codegen_error = true;
        return nullptr;
    }
    tnode* result = nullptr;
    // Constant forms have their own numbers and are folded completely. Since they never survive
    // this step, first_pass treats a node that still has the flag as an internal error.
    if (flags.contains(nf_inlineconst)) {
        result = type_check_constant();
    } else {
        // The cases fall into three groups: routines that stay as nodes and only get a type,
        // routines rewritten into constants, conversions or helper calls, and numbers that must
        // not arrive here at all.
        switch (inlinenumber) {
        case inl_low_byte_of_word:
        case inl_high_byte_of_word:
        case inl_low_word_of_longint:
        case inl_high_word_of_longint:
        case inl_low_longword_of_qword:
        case inl_high_longword_of_qword: result = type_check_halves(); break;
        case inl_ord: result = type_check_ord(); break;
        case inl_length: result = type_check_length(); break;
        case inl_chr:
            if (!left) raise_internal_error(8);
            mark_read(left);
            result = ttypeconvnode::create_internal(left, predef_char);
            // The conversion owns the argument now. Leaving it in left as well would give the
            // subtree two owners.
            left = nullptr;
            break;
        case inl_write:
        case inl_writeln:
        case inl_read:
        case inl_readln: result = expand_write_read(); break;
        case inl_assigned: result = type_check_assigned(); break;
        case inl_str: result = expand_str(); break;
        case inl_val: result = expand_val(); break;
        case inl_reset_typed_file:
        case inl_rewrite_typed_file: result = expand_reset_rewrite_typed(); break;
        // An Ofs node must have been replaced before its type check; one that gets here is an
        // internal error, and first_pass raises the same one.
        case inl_ofs: raise_internal_error(2000101001);
        case inl_setlength:
        case inl_finalize:
        case inl_initialize: raise_internal_error(200204231);
        case inl_sizeof: result = type_check_sizeof(); break;
        // The argument serves for its type only, so it is marked as used, not as a value that must
        // have been set. The result is an untyped pointer.
        case inl_typeof:
            if (left) mark_used(left);
            resultdef = predef_void_pointer;
            break;
        case inl_low:
        case inl_high: result = type_check_low_high(); break;
        case inl_seg:
            if (left) mark_used(left);
            // The segment is the constant 0 for whatever argument was given, so no code for the
            // argument remains.
            result = tordconstnode::create(0, predef_longint, false);
            break;
        case inl_pred:
        case inl_succ: result = type_check_pred_succ(); break;
        case inl_set_text_buffer: result = type_check_set_text_buffer(); break;
        case inl_inc:
        case inl_dec: result = type_check_inc_dec(); break;
        case inl_include:
        case inl_exclude: result = type_check_include_exclude(); break;
        case inl_assert: result = type_check_assert(); break;
        case inl_typeinfo:
            if (left) mark_read(left);
            resultdef = predef_void_pointer;
            break;
        case inl_slice: result = type_check_slice(); break;
        case inl_unaligned:
            if (!left) raise_internal_error(8);
            // The node is transparent to typing: it has its argument's type, and first_pass later
            // passes on the argument's location too.
            resultdef = left->resultdef;
            break;
        case inl_frame_pointer:
        case inl_caller_address:
        case inl_caller_frame: resultdef = predef_void_pointer; break;
        case inl_no_operation: resultdef = predef_void; break;
        case inl_pack:
        case inl_unpack: check_pack_unpack(); break;
        case inl_trunc_real:
        case inl_round_real:
        case inl_frac_real:
        case inl_int_real:
        case inl_exp_real:
        case inl_cos_real:
        case inl_pi_real:
        case inl_abs_real:
        case inl_sqr_real:
        case inl_sqrt_real:
        case inl_arctan_real:
        case inl_ln_real:
        case inl_sin_real: result = type_check_real(); break;
        // Parsed into other nodes, or constant forms that only constant evaluation makes.
        case inl_concat:
        case inl_break:
        case inl_continue:
        case inl_addr:
        case inl_new:
        case inl_dispose:
        case inl_exit:
        case inl_copy:
        case inl_leave:
        case inl_cycle:
        case inl_bitsizeof:
        case inl_const_sqr:
        case inl_const_abs:
        case inl_const_odd:
        case inl_const_far_pointer:
        case inl_const_swap_word:
        case inl_const_swap_longint:
        case inl_const_swap_qword: raise_internal_error(8);
        }
    }
    // The routine checks may have put conversions below the parameter nodes, as Inc does for its
    // increment, so a surviving list is checked once more. When there is a replacement, left may
    // be empty or owned by it, and the step is left out.
    if (!result && !codegen_error && is_parameter_list(left))
        typecheck_parameters(static_cast<tcallparanode*>(left));
    return result;
}

tnode* tinlinenode::type_check_constant() {
    // Constant forms without an argument do not exist. One argument may stand alone or in a list;
    // a second one is found only through the list.
    if (!left) raise_internal_error(200501231);
    tnode* first = left;
    tnode* second = nullptr;
    if (is_parameter_list(left)) {
        auto* list = static_cast<tcallparanode*>(left);
        first = list->left;
        if (list->next()) second = list->next()->left;
    }
    if (first->nodetype != ordconstn) {
        // A real constant gets the message that names its type, while any other node gets the
        // general one. Both end in an error node, so no half-folded form is left.
        if (first->nodetype == realconstn)
            emit_codegen_message1(msgid::type_e_integerexpressionexpected, type_name_of(first));
        else
            emit_codegen_message(msgid::parser_e_illegalexpression);
        return terrornode::create();
    }
    // Unsigned host arithmetic: the forms wrap like the target's 64-bit registers.
    const auto v = static_cast<uint64_t>(static_cast<tordconstnode*>(first)->value);
    // A second value that is absent or not an ordinal constant counts as 0. The far pointer form
    // is the one that uses it.
    const uint64_t w = second && second->nodetype == ordconstn
                           ? static_cast<uint64_t>(static_cast<tordconstnode*>(second)->value)
                           : 0;
    // The switch has no default, so a compiler that warns about missing enumerators points here
    // when a number is added. A new constant form needs a case that returns.
    switch (inlinenumber) {
    // Large squares wrap instead of overflowing: 4294967296 squared is 2^64, which leaves 0.
    case inl_const_sqr: return new_int_const_node(static_cast<int64_t>(v * v));
    case inl_const_abs: {
        // Negating in unsigned arithmetic avoids signed overflow. -5 becomes 5, while the smallest
        // 64-bit value has no positive counterpart and stays as it is.
        const uint64_t magnitude = static_cast<int64_t>(v) < 0 ? 0 - v : v;
        return new_int_const_node(static_cast<int64_t>(magnitude));
    }
    case inl_const_odd:
        return tordconstnode::create(static_cast<int64_t>(v & 1), predef_boolean, false);
    case inl_const_far_pointer:
        // The first value in list order is the offset and the second is multiplied by 16: v = 0x17
        // and w = 0x40 give 0x400 + 0x17 = 0x417. The sum is cut to 32 bits.
        return tpointerconstnode::create(static_cast<uint32_t>(w * 16 + v), predef_void_farpointer);
    case inl_const_swap_word:
        // The two bytes trade places: 0x1234 gives (0x34 << 8) + 0x12 = 0x3412. The result keeps
        // the type of the argument.
        return tordconstnode::create(static_cast<int64_t>(((v & 0xFF) << 8) + (v >> 8)),
                                     first->resultdef, true);
    case inl_const_swap_longint:
        // The 16-bit halves trade places: 0x12345678 becomes 0x56781234.
        return tordconstnode::create(static_cast<int64_t>(((v & 0xFFFF) << 16) + (v >> 16)),
                                     first->resultdef, true);
    case inl_const_swap_qword:
        // The 32-bit halves trade places: 0x1122334455667788 becomes 0x5566778811223344.
        return tordconstnode::create(static_cast<int64_t>(((v & 0xFFFFFFFFu) << 32) + (v >> 32)),
                                     first->resultdef, true);
    // Not constant forms.
    case inl_low_byte_of_word:
    case inl_high_byte_of_word:
    case inl_low_word_of_longint:
    case inl_high_word_of_longint:
    case inl_ord:
    case inl_length:
    case inl_chr:
    case inl_write:
    case inl_writeln:
    case inl_read:
    case inl_readln:
    case inl_concat:
    case inl_assigned:
    case inl_str:
    case inl_ofs:
    case inl_sizeof:
    case inl_typeof:
    case inl_val:
    case inl_low:
    case inl_high:
    case inl_seg:
    case inl_pred:
    case inl_succ:
    case inl_reset_typed_file:
    case inl_rewrite_typed_file:
    case inl_set_text_buffer:
    case inl_inc:
    case inl_dec:
    case inl_include:
    case inl_exclude:
    case inl_break:
    case inl_continue:
    case inl_assert:
    case inl_addr:
    case inl_typeinfo:
    case inl_setlength:
    case inl_finalize:
    case inl_new:
    case inl_dispose:
    case inl_exit:
    case inl_copy:
    case inl_initialize:
    case inl_leave:
    case inl_cycle:
    case inl_slice:
    case inl_unaligned:
    case inl_frame_pointer:
    case inl_caller_address:
    case inl_caller_frame:
    case inl_pack:
    case inl_unpack:
    case inl_bitsizeof:
    case inl_low_longword_of_qword:
    case inl_high_longword_of_qword:
    case inl_no_operation:
    case inl_trunc_real:
    case inl_round_real:
    case inl_frac_real:
    case inl_int_real:
    case inl_exp_real:
    case inl_cos_real:
    case inl_pi_real:
    case inl_abs_real:
    case inl_sqr_real:
    case inl_sqrt_real:
    case inl_arctan_real:
    case inl_ln_real:
    case inl_sin_real: break;
    }
    // Reached by the numbers listed with the break above: one of them carrying the constant flag
    // means that the node was built wrongly.
    raise_internal_error(88);
}

tnode* tinlinenode::type_check_halves() {
    // Constants are folded here. For any other argument only the result type is settled, and
    // first_pass later builds the shift and the conversion from it.
    if (!left) raise_internal_error(8);
    const tinlinenumber n = inlinenumber;
    const bool dword_form = n == inl_low_word_of_longint || n == inl_high_word_of_longint ||
                            n == inl_low_longword_of_qword || n == inl_high_longword_of_qword;
    // In these two modes the user is warned about the forms that split a 32-bit or 64-bit value;
    // the byte forms stay silent.
    if (dword_form && (current_settings.mode_switches.contains(m_tp7) ||
                       current_settings.mode_switches.contains(m_delphi)))
        emit_codegen_message(msgid::type_w_lohidwordqwordreturns);
    if (left->nodetype == ordconstn) {
        // Unsigned shifts bring in zeros from the left. For 0x12345678 the low word is 0x5678 and
        // the high word is 0x12345678 >> 16 = 0x1234.
        const auto v = static_cast<uint64_t>(static_cast<tordconstnode*>(left)->value);
        uint64_t r = 0;
        switch (n) {
        case inl_low_byte_of_word: r = v & 0xFF; break;
        case inl_high_byte_of_word: r = v >> 8; break;
        case inl_low_word_of_longint: r = v & 0xFFFF; break;
        case inl_high_word_of_longint: r = v >> 16; break;
        case inl_low_longword_of_qword: r = v & 0xFFFFFFFFu; break;
        case inl_high_longword_of_qword: r = v >> 32; break;
        // The other numbers never come here.
        default: raise_internal_error(8);
        }
        // A folded half keeps the type of the argument, unlike the unfolded node below, which gets
        // the type of the half.
        return tordconstnode::create(static_cast<int64_t>(r), left->resultdef, true);
    }
    mark_read(left);
    // The message does not end the check: the node still gets its type below, so the expression
    // around it can be checked without a missing definition.
    if (!is_integer_type(left->resultdef))
        emit_codegen_message1(msgid::type_e_integerexpressionexpected, type_name_of(left));
    if (n == inl_low_byte_of_word || n == inl_high_byte_of_word)
        resultdef = predef_byte;
    else if (n == inl_low_word_of_longint || n == inl_high_word_of_longint)
        resultdef = predef_word;
    else
        resultdef = predef_ulong;
    return nullptr;
}

tnode* tinlinenode::type_check_ord() {
    if (!left) raise_internal_error(8);
    // A constant keeps its value and changes only its type, whatever ordinal type it had before.
    if (left->nodetype == ordconstn)
        return tordconstnode::create(static_cast<tordconstnode*>(left)->value, predef_native_int,
                                     false);
    mark_read(left);
    tdef* def = left->resultdef;
    // The target stays null for every type without an ordinal value, which is how the error below
    // is reached. Each type that is allowed has to set it or return.
    tdef* target = nullptr;
    if (def->typ == pointerdef) {
        // Pointers count as ordinal in this one mode; in all others they fall through to the
        // error.
        if (current_settings.mode_switches.contains(m_mac)) target = predef_ptr_uint;
    } else if (def->typ == enumdef) {
        target = predef_longint;
    } else if (def->typ == orddef) {
        switch (ordtype_of(def)) {
        // Booleans and characters go to the unsigned integer of their own size, so the conversion
        // keeps the bits: a one-byte type to a byte, a two-byte type to a word.
        case bool8bit:
        case uchar: target = predef_byte; break;
        case bool16bit:
        case uwidechar: target = predef_word; break;
        case bool32bit: target = predef_ulong; break;
        case bool64bit: target = predef_qword; break;
        case uvoid: break;
        case u8bit:
        case u16bit:
        case u32bit:
        case u64bit:
        case s8bit:
        case s16bit:
        case s32bit:
        case s64bit:
        case scurrency: {
            // An integer is its own ordinal value.
            tnode* value = left;
            // The argument itself replaces the node, so it has to be detached first. No conversion
            // is added, and the integer keeps its own type.
            left = nullptr;
            return value;
        }
        }
    }
    if (!target) {
        emit_codegen_message(msgid::type_e_ordinalexpressionexpected);
        return nullptr;
    }
    // An internal conversion is enough, because the target was picked to hold each value of the
    // source type.
    tnode* conv = ttypeconvnode::create_internal(left, target);
    left = nullptr;
    return conv;
}

tnode* tinlinenode::type_check_length() {
    if (!left) raise_internal_error(8);
    mark_read(left);
    // The order of the tests matters below: the array kinds with a run-time length are sorted out
    // before the fixed ones.
    tdef* def = left->resultdef;
    if (def->typ == arraydef) {
        auto* array = static_cast<tarraydef*>(def);
        if (is_open_array_type(def) || is_array_of_const_type(def)) {
            // The count comes from the hidden bound parameter and not from the array definition,
            // whose bounds say nothing about the array actually passed.
            tnode* high = high_of_argument(left);
            return high ? plus_one(high) : terrornode::create();
        }
        if (is_dynamic_array_type(def)) {
            // The helper takes the array as an untyped pointer and finds the length at run time.
            // After this, left belongs to the call.
            tnode* value = ttypeconvnode::create_internal(left, predef_void_pointer);
            left = nullptr;
            return tcallnode::create_compilerproc("zvk_dynarray_length",
                                                  tcallparanode::create(value, nullptr));
        }
        // Fixed arrays have a constant length, computed after widening to 64 bits: bounds 3 to 7
        // give 7 - 3 + 1 = 5.
        return tordconstnode::create(int64_t{array->highrange} - array->lowrange + 1,
                                     predef_longint, false);
    }
    if (is_pchar_type(def) || is_pwidechar_type(def)) {
        // The type was saved in def above, so it can still be asked after left has been cleared.
        tnode* value = left;
        left = nullptr;
        return tcallnode::create_compilerproc(is_pchar_type(def) ? "zvk_pchar_length"
                                                                 : "zvk_pwidechar_length",
                                              tcallparanode::create(value, nullptr));
    }
    // A single character counts as a string of length 1, without looking at its value.
    if (is_char_type(def) || is_widechar_type(def))
        return tordconstnode::create(1, predef_longint, false);
    if (def->typ == stringdef) {
        // The length of a converted string is that of the string itself.
        while (left->nodetype == typeconvn && left->flags.contains(nf_internal) &&
               static_cast<ttypeconvnode*>(left)->left &&
               static_cast<ttypeconvnode*>(left)->left->resultdef &&
               static_cast<ttypeconvnode*>(left)->left->resultdef->typ == stringdef) {
            auto* conv = static_cast<ttypeconvnode*>(left);
            tnode* inner = conv->left;
            // The inner string has to be unhooked before the conversion is deleted, or it would be
            // deleted along with it.
            conv->left = nullptr;
            delete conv;
            left = inner;
        }
        // Looking for a constant is useful only after the loop, since a literal may have been
        // hidden below conversions.
        if (left->nodetype == stringconstn)
            return tordconstnode::create(static_cast<tstringconstnode*>(left)->len, predef_longint,
                                         false);
        // The type is read from left again and not from def, because the loop may have uncovered
        // another kind of string. Short strings have a byte as length, the others a native
        // integer.
        resultdef = is_shortstring_type(left->resultdef) ? static_cast<tdef*>(predef_byte)
                                                         : predef_native_int;
        return nullptr;
    }
    if (def->typ == variantdef) {
        // A variant has no length of its own: it becomes an ansistring first, and the node then
        // measures that.
        insert_internal_type_conversion(left, predef_ansistring);
        resultdef = predef_native_int;
        return nullptr;
    }
    emit_codegen_message(msgid::type_e_typemismatch);
    return nullptr;
}

tnode* tinlinenode::type_check_assigned() {
    if (!left) raise_internal_error(8);
    // The reference covers both shapes of argument, so the code below can detach the value
    // wherever it hangs.
    tnode*& slot = is_parameter_list(left) ? static_cast<tcallparanode*>(left)->left : left;
    // A constant has no location to test at run time, so it becomes the comparison "value <> nil",
    // which can be folded like any other. Other arguments stay, and first_pass makes them a jump
    // condition.
    if (is_constant_node(slot) || slot->nodetype == pointerconstn) {
        tnode* value = slot;
        slot = nullptr;
        return taddnode::create(unequaln, value, tnilnode::create());
    }
    mark_read(slot);
    resultdef = predef_boolean;
    return nullptr;
}

tnode* tinlinenode::type_check_sizeof() {
    if (!left) raise_internal_error(8);
    mark_used(left);
    tdef* def = left->resultdef;
    // Whether a parameter has a hidden bound depends on the calling convention of the routine
    // being compiled. Outside a routine the neutral convention is assumed.
    const tproccalloption calloption = current_procinfo && current_procinfo->procdef
                                           ? current_procinfo->procdef->proccalloption
                                           : pocall_none;
    // The size of such a parameter is known only at run time. It is (bound + 1) * element size: a
    // bound of 9 with 4-byte elements gives 40. All other arguments leave the node in place with
    // an integer type.
    if (param_manager && param_manager->needs_high_param(vs_value, def, calloption) &&
        left->nodetype == loadn) {
        tnode* high = high_of_argument(left);
        if (!high) return terrornode::create();
        tnode* count = plus_one(high);
        // Types that are not arrays keep this size of 1, so for them the count is already the
        // number of bytes.
        int64_t element_size = 1;
        if (def->typ == arraydef) {
            auto* array = static_cast<tarraydef*>(def);
            // With elements that are not exactly 8 bits wide, a count of elements cannot be
            // multiplied into bytes, so such a parameter must not get here.
            if (array->is_bitpacked() && array->element_bit_size() != 8)
                raise_internal_error(2006081511);
            element_size = array->elementdef->size();
        }
        // Multiplying by 1 is left out.
        if (element_size == 1) return count;
        return taddnode::create(muln, count,
                                tordconstnode::create(element_size, predef_native_int, false));
    }
    resultdef = predef_native_int;
    return nullptr;
}

tnode* tinlinenode::low_high_of_type(tdef* def) {
    // One routine serves both numbers. It is used for ordinal types and for the element types of
    // sets, and it always gives a typed constant.
    const bool high = inlinenumber == inl_high;
    tnode* result = nullptr;
    if (def->typ == orddef) {
        auto* ord = static_cast<torddef*>(def);
        switch (ord->ordtype) {
        case u64bit:
            // The node is created with 0 and changed afterwards, so the creation never sees the -1
            // that stands for the maximum.
            result = tordconstnode::create(0, def, true);
            // All ones: the unsigned maximum, which the signed field holds as -1.
            if (high) static_cast<tordconstnode*>(result)->value = -1;
            break;
        case s64bit:
        case scurrency:
            // Currency is held as a 64-bit integer and shares its bounds.
            result = tordconstnode::create(high ? std::numeric_limits<int64_t>::max()
                                                : std::numeric_limits<int64_t>::min(),
                                           def, true);
            break;
        case u8bit:
        case u16bit:
        case u32bit:
        case uchar:
        case uwidechar:
        case bool8bit:
        case bool16bit:
        case bool32bit:
        case bool64bit:
        case uvoid:
        case s8bit:
        case s16bit:
        case s32bit: {
            // The bounds stored in the definition are used, so a subrange gives its own limits and
            // not those of its base type.
            int64_t bound = high ? ord->high : ord->low;
            // The upper half of an unsigned 32-bit range may be stored as a negative number: -1
            // turns into 4294967295 here.
            if (!is_signed_type(def)) bound = static_cast<uint32_t>(bound);
            result = tordconstnode::create(bound, def, true);
            break;
        }
        }
    } else if (def->typ == enumdef) {
        auto* enumeration = static_cast<tenumdef*>(def);
        // Low is the first name in the chain. For High the chain is followed until the name with
        // the greatest value appears; a chain without it is an internal error.
        tenumsym* sym = enumeration->firstenum;
        if (high) {
            while (sym && sym->value != enumeration->maxval)
                sym = sym->nextenum;
        }
        if (!sym) raise_internal_error(309993);
        result = new_enum_const_node(sym);
    } else {
        raise_internal_error(87);
    }
    // The new constant is checked at once, so callers get a node with a finished type.
    run_type_check(result);
    return result;
}

tnode* tinlinenode::type_check_low_high() {
    if (!left) raise_internal_error(8);
    const bool high = inlinenumber == inl_high;
    tdef* def = left->resultdef;
    if (def->typ == arraydef) {
        auto* array = static_cast<tarraydef*>(def);
        // The low bound is taken from the definition for each kind of array, also for those whose
        // upper bound is known only at run time.
        if (!high) return tordconstnode::create(array->lowrange, array->rangedef, true);
        if (is_open_array_type(def) || is_array_of_const_type(def)) {
            mark_read(left);
            // Here the hidden bound is the answer itself, without the + 1 that Length adds.
            tnode* bound = high_of_argument(left);
            return bound ? bound : terrornode::create();
        }
        if (is_dynamic_array_type(def)) {
            mark_read(left);
            // As with Length, a helper asks the array at run time, and the argument moves into the
            // call as an untyped pointer.
            tnode* value = ttypeconvnode::create_internal(left, predef_void_pointer);
            left = nullptr;
            return tcallnode::create_compilerproc("zvk_dynarray_high",
                                                  tcallparanode::create(value, nullptr));
        }
        return tordconstnode::create(array->highrange, array->rangedef, true);
    }
    if (def->typ == orddef || def->typ == enumdef) return low_high_of_type(def);
    if (def->typ == stringdef) {
        // Strings start at index 0. Their upper bound is the declared length, unless the string is
        // an open parameter, which brings its bound along.
        if (!high) return tordconstnode::create(0, predef_byte, false);
        if (is_open_shortstring_type(def)) {
            tnode* bound = high_of_argument(left);
            return bound ? bound : terrornode::create();
        }
        return tordconstnode::create(static_cast<tstringdef*>(def)->len, predef_byte, false);
    }
    // A set is judged by its element type, so the bounds are those of the values it may hold.
    if (def->typ == setdef) return low_high_of_type(static_cast<tsetdef*>(def)->elementdef);
    emit_codegen_message(msgid::type_e_typemismatch);
    return nullptr;
}

tnode* tinlinenode::type_check_pred_succ() {
    if (!left) raise_internal_error(8);
    mark_read(left);
    tdef* def = left->resultdef;
    // The type is set before the checks, so the node has one even when an error is reported below.
    resultdef = def;
    if (!is_ordinal_type(def)) {
        emit_codegen_message(msgid::type_e_ordinalexpressionexpected);
        return nullptr;
    }
    const bool is_enum = def->typ == enumdef;
    // In an enumeration with gaps, the neighbouring number may have no name, so the step is
    // refused outside this one mode.
    if (is_enum && static_cast<tenumdef*>(def)->non_contiguous &&
        !current_settings.mode_switches.contains(m_delphi)) {
        emit_codegen_message(msgid::type_e_succorpredonenumswith);
        return nullptr;
    }
    if (left->nodetype == ordconstn) {
        const auto v = static_cast<uint64_t>(static_cast<tordconstnode*>(left)->value);
        // Unsigned arithmetic lets the step wrap at the ends of the 64-bit range, where signed
        // arithmetic would be undefined.
        const uint64_t r = inlinenumber == inl_succ ? v + 1 : v - 1;
        return tordconstnode::create(static_cast<int64_t>(r), def, is_enum);
    }
    return nullptr;
}

tnode* tinlinenode::type_check_set_text_buffer() {
    resultdef = predef_void;
    as_parameter_list(left);
    if (!left) raise_internal_error(8);
    // The list as a whole moves into the call, so left is cleared before the call is built.
    auto* list = static_cast<tcallparanode*>(left);
    left = nullptr;
    // The list has the last source argument at its head, which here is the buffer. Its size is put
    // in front of it and so becomes the final parameter, after the file and the buffer.
    tnode* size = tordconstnode::create(list->left->resultdef->size(), predef_longint, false);
    return tcallnode::create_compilerproc("SETTEXTBUF", tcallparanode::create(size, list));
}

tnode* tinlinenode::type_check_inc_dec() {
    resultdef = predef_void;
    if (!left) {
        emit_codegen_message(msgid::type_e_typemismatch);
        return nullptr;
    }
    as_parameter_list(left);
    // For this routine the list is in source order: the variable is at index 0 and the optional
    // increment at index 1.
    std::vector<tcallparanode*> params = list_nodes(left);
    tnode* variable = params[0]->left;
    if (!check_assignable(variable, true)) return nullptr;
    // The old value takes part in the result, so the variable counts as read and written and must
    // hold a value already.
    mark_variable_state(variable, vs_readwritten, {vsf_must_be_valid});
    tdef* def = variable->resultdef;
    if (def->typ != pointerdef && def->typ != enumdef && !is_ordinal_type(def) &&
        !is_currency_type(def)) {
        emit_codegen_message(msgid::type_e_ordinalexpressionexpected);
        return nullptr;
    }
    mark_index_unique(variable);
    // A third argument cannot come from a valid call, so it is an internal error and not a message
    // to the user.
    if (params.size() > 2) raise_internal_error(2006020901);
    if (params.size() == 2) {
        // A reference is needed: the conversion below replaces the node, and the list has to see
        // the new one.
        tnode*& increment = params[1]->left;
        if (!is_integer_type(increment->resultdef)) {
            emit_codegen_message_at(increment->fileinfo, msgid::type_e_ordinalexpressionexpected);
            return nullptr;
        }
        mark_read(increment);
        // The increment gets the type of the variable, so the later steps add two values of one
        // type.
        insert_internal_type_conversion(increment, def);
    }
    return nullptr;
}

tnode* tinlinenode::type_check_include_exclude() {
    resultdef = predef_void;
    as_parameter_list(left);
    // The set stands at index 0 and the element at index 1, so this list is in source order too.
    std::vector<tcallparanode*> params = list_nodes(left);
    if (params.size() != 2) {
        emit_codegen_message(msgid::type_e_typemismatch);
        return nullptr;
    }
    tnode* set = params[0]->left;
    if (!check_assignable(set, true)) return nullptr;
    // Adding or removing one element keeps the others, which makes the set an input as well as an
    // output.
    mark_variable_state(set, vs_readwritten, {vsf_must_be_valid});
    if (set->resultdef->typ != setdef) {
        emit_codegen_message(msgid::type_e_typemismatch);
        return nullptr;
    }
    mark_read(params[1]->left);
    // The element is converted to the set's own element type, in the list itself. A set without
    // this conversion could be handed a value of another ordinal type.
    insert_type_conversion(params[1]->left, static_cast<tsetdef*>(set->resultdef)->elementdef);
    return nullptr;
}

tnode* tinlinenode::type_check_assert() {
    resultdef = predef_void;
    as_parameter_list(left);
    std::vector<tcallparanode*> params = list_nodes(left);
    if (params.empty()) {
        emit_codegen_message(msgid::type_e_typemismatch);
        return nullptr;
    }
    // Condition and message are checked before the switch is looked at, so a faulty assertion is
    // reported whether assertions are on or off.
    tnode* condition = params[0]->left;
    mark_read(condition);
    if (!is_boolean_type(condition->resultdef)) {
        emit_codegen_message1(msgid::type_e_booleanexpressionexpected, type_name_of(condition));
        return nullptr;
    }
    if (params.size() > 1) {
        mark_read(params[1]->left);
        insert_type_conversion(params[1]->left, predef_shortstring);
    }
    // With assertions off, the whole call becomes an empty statement and the condition is not
    // evaluated at run time. The switch is the one stored with this node.
    if (!localswitches.contains(cs_do_assertion)) return tnothingnode::create();
    // A failing assertion calls a routine, so the current procedure has to be marked as one that
    // makes calls.
    if (current_procinfo) current_procinfo->flags.include(pi_do_call);
    return nullptr;
}

tnode* tinlinenode::type_check_slice() {
    as_parameter_list(left);
    std::vector<tcallparanode*> params = list_nodes(left);
    if (params.size() != 2) {
        emit_codegen_message(msgid::type_e_typemismatch);
        return nullptr;
    }
    tnode* array = params[0]->left;
    // The node takes over the array's type. It has to be consumed before the first pass, which
    // answers a remaining one with an internal error.
    resultdef = array->resultdef;
    if (array->resultdef->typ != arraydef) {
        emit_codegen_message(msgid::type_e_typemismatch);
        return nullptr;
    }
    // Parts of a bit-packed array are refused, with the message naming the first argument.
    if (static_cast<tarraydef*>(array->resultdef)->is_bitpacked()) {
        emit_codegen_message2(msgid::type_e_incompatibletypeforargno, "1", type_name_of(array));
        return nullptr;
    }
    tnode* count = params[1]->left;
    if (!is_integer_type(count->resultdef))
        emit_codegen_message_at1(count->fileinfo, msgid::type_e_integerexpressionexpected,
                                 type_name_of(count));
    return nullptr;
}

void tinlinenode::set_real_result_type() {
    // Real arguments keep their own type. Comp, currency and integers have no real type to keep
    // and are converted to the best one.
    tdef* def = left->resultdef;
    if (def->typ == floatdef) {
        switch (static_cast<tfloatdef*>(def)->floattype) {
        case s32real:
        case s64real:
        case s80real:
        case s128real: resultdef = def; return;
        case s64comp:
        case s64currency: break;
        }
    }
    insert_type_conversion(left, best_real_type());
    resultdef = best_real_type();
}

tnode* tinlinenode::type_check_real() {
    const tinlinenumber n = inlinenumber;
    if (n == inl_pi_real) {
        // In a constant declaration the value is needed at once. Elsewhere the node stays until
        // first_pi puts in the same number.
        if (block_type == bt_const) return real_result(pi_value());
        resultdef = best_real_type();
        return nullptr;
    }
    if (!left) raise_internal_error(8);
    // All routines below can be folded, because the argument is known. An integer argument is
    // taken as a double first.
    if (is_real_or_ordinal_constant(left)) {
        const double r = constant_argument_real_value(left);
        switch (n) {
        case inl_trunc_real:
        case inl_round_real: {
            constexpr double limit = 9223372036854775808.0; // 2^63
            // Converting a double outside the 64-bit range is undefined in C++, so the range is
            // tested before the cast. NaN fails both comparisons and gets the range error too.
            if (r > -limit && r < limit) {
                // The host rounds to nearest with ties to even by default.
                const double whole = n == inl_trunc_real ? std::trunc(r) : std::nearbyint(r);
                return tordconstnode::create(static_cast<int64_t>(whole), predef_int64, true);
            }
            emit_codegen_message(msgid::parser_e_rangecheckerrorwhile);
            return tordconstnode::create(1, predef_int64, false);
        }
        // The fraction keeps the sign of the argument: -2.75 - (-2) = -0.75.
        case inl_frac_real: return real_result(r - std::trunc(r));
        case inl_int_real: return real_result(std::trunc(r));
        case inl_exp_real: {
            const double e = std::exp(r);
            // An argument such as 1000 overflows to infinity. This is an error with checks on;
            // without them, infinity is the folded value.
            if (std::isinf(e) && e > 0 && checks_on(this)) {
                emit_codegen_message(msgid::parser_e_rangecheckerrorwhile);
                return real_result(0.0);
            }
            return real_result(e);
        }
        case inl_cos_real: return real_result(std::cos(r));
        case inl_abs_real: return real_result(std::fabs(r));
        // With 1.0 as the second argument, this is the plain arctangent: 1 gives a quarter of pi.
        case inl_arctan_real: return real_result(std::atan2(r, 1.0));
        case inl_sin_real: return real_result(std::sin(r));
        case inl_sqr_real: return real_result(r * r);
        case inl_sqrt_real: return fold_sqrt_constant(r, checks_on(this));
        case inl_ln_real: return fold_ln_constant(r, checks_on(this));
        // The other numbers never come here.
        default: raise_internal_error(8);
        }
    }
    mark_read(left);
    // Square and square root keep the real type of their argument, and their helper results are
    // converted back to it in the first pass. The other routines work in the best real type
    // throughout.
    if (n == inl_sqr_real || n == inl_sqrt_real) {
        set_real_result_type();
        return nullptr;
    }
    insert_type_conversion(left, best_real_type());
    // Trunc and Round are the two that turn a real into an integer, always a 64-bit one.
    resultdef = (n == inl_trunc_real || n == inl_round_real) ? static_cast<tdef*>(predef_int64)
                                                             : best_real_type();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// I/O and conversion rewrites

namespace {

/// One value of a Write/Read/Str list, with its format parameters.
struct io_value {
    // The group owns its nodes until they are placed in a call. Whoever moves one out has to clear
    // the field, or free would delete it a second time.
    tnode* value = nullptr;
    tnode* width = nullptr;
    tnode* precision = nullptr;
    /// Format parameters beyond the precision.
    std::vector<tnode*> extra;
    void free() {
        delete value;
        delete width;
        delete precision;
        for (tnode* p : extra)
            delete p;
        // Clearing the fields makes a second call harmless, which the error paths and the cleanup
        // on unwinding rely on.
        value = width = precision = nullptr;
        extra.clear();
    }
};

/// Takes the values out of `list` (which is freed) in list order, each with `cpf_is_colon_para`
/// telling whether it is a format parameter.
std::vector<std::pair<tnode*, bool>> take_values(tcallparanode* list) {
    std::vector<std::pair<tnode*, bool>> values;
    for (tcallparanode* p = list; p; p = p->next()) {
        values.emplace_back(p->left, p->para_flags.contains(cpf_is_colon_para));
        // The value is detached so that deleting the list below frees the parameter nodes alone.
        // An empty list gives an empty vector.
        p->left = nullptr;
    }
    delete list;
    return values;
}

/// Groups source-ordered values with the format parameters following each; a format parameter
/// with no value before it starts a value of its own (reported by the caller).
std::vector<io_value> group_values(const std::vector<std::pair<tnode*, bool>>& values,
                                   std::size_t from, bool& stray_format) {
    std::vector<io_value> groups;
    // Write(x:8:2, y) arrives as x, 8, 2, y, with 8 and 2 marked as format parameters, and gives
    // the groups {x, 8, 2} and {y}. Starting at 1 leaves out a file argument.
    for (std::size_t i = from; i < values.size(); ++i) {
        auto [node, colon] = values[i];
        // A format parameter opens a group only while there is none yet. The stray flag therefore
        // always concerns the first group, which is where the callers use it up.
        if (!colon || groups.empty()) {
            if (colon) stray_format = true;
            groups.push_back({node, nullptr, nullptr, {}});
            continue;
        }
        io_value& g = groups.back();
        if (!g.width)
            g.width = node;
        else if (!g.precision)
            g.precision = node;
        else
            g.extra.push_back(node);
    }
    return groups;
}

/// The name part and helper value type of a text read or write of `def`; false when the type
/// cannot be read or written.
bool text_io_kind(tdef* def, bool is_write, std::string& suffix, tdef*& helper_type) {
    // A null helper type means that the value is passed as it is. Otherwise it names the type the
    // helper reads into, and append_text_call uses a temporary when the variable has another type.
    helper_type = nullptr;
    if (is_char_array_type(def)) {
        suffix = "pchar_as_array";
        return true;
    }
    if (is_pchar_type(def)) {
        suffix = "pchar_as_pointer";
        // A pointer to characters can be written but not read: the kind is named either way, and
        // the result tells whether the direction is allowed.
        return is_write;
    }
    if (def->typ == stringdef) {
        suffix = static_cast<tstringdef*>(def)->string_type_name();
        return true;
    }
    if (def->typ == floatdef) {
        suffix = "float";
        helper_type = best_real_type();
        return true;
    }
    if (def->typ == variantdef) {
        suffix = "variant";
        return true;
    }
    if (def->typ != orddef) return false;
    switch (ordtype_of(def)) {
    case u8bit:
    case u16bit:
    case u32bit:
        // The narrow unsigned types share one helper. Reading fills a native integer, and the
        // assignment to the narrower variable does the range check.
        suffix = "uint";
        helper_type = predef_native_uint;
        return true;
    case u64bit:
        suffix = "qword";
        helper_type = predef_qword;
        return true;
    case s8bit:
    case s16bit:
    case s32bit:
        suffix = "sint";
        helper_type = predef_native_int;
        return true;
    case s64bit:
        suffix = "int64";
        helper_type = predef_int64;
        return true;
    case bool8bit:
    case bool16bit:
    case bool32bit:
    // Booleans can be written but not read.
    case bool64bit: suffix = "boolean"; return is_write;
    case uchar:
        suffix = "char";
        helper_type = predef_char;
        return true;
    case uwidechar:
        suffix = "widechar";
        helper_type = predef_widechar;
        return true;
    case uvoid:
    // Currency gets here only if the caller did not convert it; expand_text_value turns it into a
    // real beforehand.
    case scurrency: return false;
    }
    return false;
}

/// One Write, Writeln, Read or Readln call while it becomes helper calls: the file it works on
/// and the statement block that receives the calls.
struct tio_expansion {
    bool is_write = false;
    bool is_ln = false;
    /// The file argument while it is a plain variable; otherwise its address is in `filetemp`.
    tnode* file = nullptr;
    // Kept apart from the file node, because file_access still needs the type after the node has
    // moved into the address temporary.
    tdef* filetype = nullptr;
    bool typed = false;
    ttempcreatenode* filetemp = nullptr;
    // The place where the next statement goes. Statements run in the order in which they are
    // appended, so temporaries have to be appended before their first use.
    tstatementnode* cursor = nullptr;
    /// The helpers' common name start.
    std::string base;
    // A bad value does not end the work: the others are still checked, and expand_write_read gives
    // up the whole block at the end.
    bool error = false;

    void append(tnode* statement) { append_statement(cursor, statement); }

    /// Drops a value that an error was reported for.
    void drop(io_value& g) {
        g.free();
        error = true;
    }

    /// The value ready for a helper: a routine variable becomes its call; false after 4018 for
    /// a type in place of a value.
    bool prepare_value(io_value& g) {
        // A type name can stand where a value is expected, and it has to be caught before anything
        // asks for its value.
        if (g.value->nodetype == typen) {
            emit_codegen_message(msgid::type_e_cantreadorwritevariables);
            drop(g);
            return false;
        }
        // The call may take the place of the node in g.value, so callers must read the value and
        // its type only after this step.
        procvar_to_call(g.value, false);
        return true;
    }

    tnode* file_access() const {
        // Each call builds a new tree, because each helper call owns its parameters. The temporary
        // holds an address, which is dereferenced and given the file's type again.
        if (filetemp)
            return ttypeconvnode::create_internal(
                tderefnode::create(ttemprefnode::create(filetemp)), filetype);
        return file->copy_node();
    }

    /// The statements that read into `temp`, assign it to `value` (converting and range-checking)
    /// and free it; `read` is the call that reads into it.
    void read_through_temp(ttempcreatenode* temp, tnode* value, tnode* read) {
        // The three steps depend on their order: the read fills the temporary, the assignment uses
        // it, and then it is released. The caller must have appended its creation before.
        append(read);
        append(tassignmentnode::create(value, ttemprefnode::create(temp)));
        append(ttempdeletenode::create(temp));
    }
};

/// The first value as the file to work on when it is one; false after 4020 for an untyped file
/// or 4019 for a line end on a typed one.
bool take_file_argument(const std::vector<std::pair<tnode*, bool>>& values, tio_expansion& io) {
    // No values, a leading format parameter or a first value that is no file all mean standard
    // input or output. This counts as success, with io.file left null.
    if (values.empty() || values[0].second || !values[0].first->resultdef ||
        values[0].first->resultdef->typ != filedef)
        return true;
    auto* fd = static_cast<tfiledef*>(values[0].first->resultdef);
    if (fd->filetyp == ft_untyped) {
        emit_codegen_message(msgid::type_e_cantusereadorwrite);
        return false;
    }
    if (fd->filetyp == ft_typed) {
        if (io.is_ln) {
            emit_codegen_message(msgid::type_e_cantusereadlnorwriteln);
            return false;
        }
        io.typed = true;
    }
    // Text files and typed files both get here. From now on the node belongs to io and no longer
    // to the list of values.
    io.file = values[0].first;
    io.filetype = fd;
    return true;
}

/// A temporary for the file's address.
ttempcreatenode* new_file_temp() {
    return ttempcreatenode::create(predef_void_pointer, predef_void_pointer->size(), tt_persistent,
                                   true);
}

/// The file the helpers get: a plain file variable as it is, any other file expression's address
/// in a temporary, and without a file argument the standard output or input.
void open_io_file(tio_expansion& io) {
    if (io.file) {
        mark_variable_state(io.file, vs_readwritten, {});
        // Any expression other than a plain variable is evaluated once into a temporary. Otherwise
        // a file such as files[Next()] would call the function again for each value written.
        if (io.file->nodetype != loadn) {
            io.filetemp = new_file_temp();
            io.append(io.filetemp);
            io.append(tassignmentnode::create(ttemprefnode::create(io.filetemp),
                                              taddrnode::create_internal(io.file)));
            // The address node owns the expression now, so the field is cleared before
            // expand_write_read deletes what is left in it.
            io.file = nullptr;
        }
        return;
    }
    // Without a file argument the type is taken from the system unit; a missing TEXT is an
    // internal error.
    ttypesym* text = lookup_system_type("TEXT");
    if (!text) raise_internal_error(8);
    io.filetype = text->typedef_;
    io.filetemp = new_file_temp();
    io.append(io.filetemp);
    // The helper returns the address of the standard file once, and all later calls of this
    // statement go through the temporary.
    io.append(tassignmentnode::create(
        ttemprefnode::create(io.filetemp),
        tcallnode::create_compilerproc(std::string("zvk_get_") + (io.is_write ? "output" : "input"),
                                       nullptr)));
}

/// A value of a typed file, converted to the element type; 3073 for its format parameters (or a
/// stray one) and 4018 for a type, which is skipped.
void expand_typed_value(tio_expansion& io, io_value& g, tdef* element, bool& stray_format) {
    if (g.width || stray_format) {
        emit_codegen_message(msgid::parser_e_illegaluseof);
        // Clearing the flag keeps one stray parameter from being reported again for each following
        // value.
        stray_format = false;
        delete g.width;
        delete g.precision;
        for (tnode* p : g.extra)
            delete p;
        g.width = g.precision = nullptr;
        g.extra.clear();
        io.error = true;
    }
    if (!io.prepare_value(g)) return;
    tnode* value = g.value;
    // From here on the value belongs to the statements being built, so the group must no longer
    // hold it when it is freed.
    g.value = nullptr;
    // Reading into a variable of another type needs the detour: for a file of bytes and an integer
    // variable, a byte is read first and then assigned.
    if (!io.is_write && !types_equal(value->resultdef, element)) {
        // A conversion cannot be read into: read an element, then the assignment
        // converts and range-checks it.
        auto* temp = ttempcreatenode::create(element, element->size(), tt_persistent, true);
        io.append(temp);
        io.read_through_temp(
            temp, value,
            tcallnode::create_compilerproc(
                io.base, params_in_source_order({longint_const(element->size()), io.file_access(),
                                                 ttemprefnode::create(temp)})));
        return;
    }
    insert_type_conversion(value, element);
    ttempcreatenode* valuetemp = nullptr;
    // The write helper is given a variable, so a computed value is stored in a temporary first. A
    // plain variable needs none.
    if (io.is_write && value->nodetype != loadn) {
        valuetemp = ttempcreatenode::create(value->resultdef, value->resultdef->size(),
                                            tt_persistent, false);
        io.append(valuetemp);
        io.append(tassignmentnode::create(ttemprefnode::create(valuetemp), value));
        value = ttemprefnode::create(valuetemp);
    }
    io.append(tcallnode::create_compilerproc(
        io.base,
        params_in_source_order({longint_const(element->size()), io.file_access(), value})));
    // The temporary is released right after the call that used it, so a long list of values does
    // not keep one alive for each.
    if (valuetemp) io.append(ttempdeletenode::create(valuetemp));
}

/// The values of a typed file; 3026 when there are none.
void expand_typed_values(tio_expansion& io, std::vector<io_value>& groups, bool& stray_format) {
    // The element type is the same for all values, and its size is passed with each helper call.
    tdef* element = static_cast<tfiledef*>(io.filetype)->typedfiledef;
    if (groups.empty()) {
        emit_codegen_message1(msgid::parser_e_wrongnumberofparameters,
                              io.is_write ? "Write" : "Read");
        io.error = true;
    }
    for (io_value& g : groups)
        expand_typed_value(io, g, element, stray_format);
}

/// The helper call for a text-file value of type `def` that the checks let through.
void append_text_call(tio_expansion& io, io_value& g, tdef* def, const std::string& suffix,
                      tdef* helper_type) {
    tnode* value = g.value;
    // Ownership passes to the call built below. Clearing the field first keeps the cleanup on
    // unwinding from deleting a node twice.
    g.value = nullptr;
    const std::string name = io.base + suffix;
    if (io.is_write && def->typ == floatdef) {
        // A missing width is passed as -32767 and a missing precision as -1. The Str rewrite uses
        // the same pair for reals.
        tnode* width = g.width ? g.width : longint_const(-32767);
        tnode* precision = g.precision ? g.precision : longint_const(-1);
        g.width = g.precision = nullptr;
        tnode* kind = longint_const(static_cast<tfloatdef*>(def)->floattype);
        io.append(tcallnode::create_compilerproc(
            io.base + "float",
            params_in_source_order({kind, precision, width, io.file_access(), value})));
    } else if (io.is_write) {
        // For all other types a missing width is passed as 0, and there is no precision.
        tnode* width = g.width ? g.width : longint_const(0);
        g.width = nullptr;
        // Character arrays take one parameter more than the other types: whether the array starts
        // at index 0.
        tnode* params = suffix == "pchar_as_array"
                            ? params_in_source_order(
                                  {width, io.file_access(), value,
                                   tordconstnode::create(is_zero_based_array_type(def),
                                                         predef_boolean, false)})
                            : params_in_source_order({width, io.file_access(), value});
        io.append(tcallnode::create_compilerproc(name, params));
    } else if (suffix == "pchar_as_array") {
        io.append(tcallnode::create_compilerproc(
            name, params_in_source_order(
                      {io.file_access(), value,
                       tordconstnode::create(is_zero_based_array_type(def), predef_boolean,
                                             false)})));
    } else if (helper_type && helper_type != def) {
        // Read into the helper's own type; the assignment converts and range-checks.
        auto* temp = ttempcreatenode::create(helper_type, helper_type->size(), tt_persistent, true);
        io.append(temp);
        io.read_through_temp(
            temp, value,
            tcallnode::create_compilerproc(
                name, params_in_source_order({io.file_access(), ttemprefnode::create(temp)})));
    } else {
        // The helper reads straight into the variable, either because its type is the helper's own
        // or because the kind has no helper type, as with strings.
        io.append(tcallnode::create_compilerproc(
            name, params_in_source_order({io.file_access(), value})));
    }
}

/// A value of a text file: 3073 for a stray format parameter or one its type does not take,
/// 4018 for a type or a value no helper reads or writes.
void expand_text_value(tio_expansion& io, io_value& g, bool& stray_format) {
    if (stray_format) {
        // A format parameter that follows no value.
        emit_codegen_message(msgid::parser_e_illegaluseof);
        stray_format = false;
        // The stray parameter is itself the value of this group, so dropping the group removes
        // just that.
        io.drop(g);
        return;
    }
    if (!io.prepare_value(g)) return;
    // This has to come before the kind is looked up, since text_io_kind turns currency away.
    if (is_currency_type(g.value->resultdef)) insert_type_conversion(g.value, best_real_type());
    std::string suffix;
    tdef* helper_type = nullptr;
    // The type is read after the two steps above, because both may have changed the value.
    tdef* def = g.value->resultdef;
    if (!text_io_kind(def, io.is_write, suffix, helper_type)) {
        emit_codegen_message(msgid::type_e_cantreadorwritevariables);
        io.drop(g);
        return;
    }
    const bool is_real = def->typ == floatdef;
    // A precision needs a real value, a width needs a write, and a third format parameter never
    // fits. Write(i:5) passes for an integer, while Write(i:5:2) does not.
    if ((g.precision && !is_real) || (g.width && !io.is_write) || !g.extra.empty()) {
        emit_codegen_message(msgid::parser_e_illegaluseof);
        io.drop(g);
        return;
    }
    append_text_call(io, g, def, suffix, helper_type);
}

/// The values of a text file, then the helper that ends the call (and the line) when all went
/// well.
void expand_text_values(tio_expansion& io, std::vector<io_value>& groups, bool& stray_format) {
    for (io_value& g : groups)
        expand_text_value(io, g, stray_format);
    // After an error the block is thrown away, so there is no point in closing the call.
    if (io.error) return;
    // The end helper runs once, after all values. For the line forms it also ends the line, so
    // Writeln without values consists of this call alone.
    const char* end = io.is_write ? (io.is_ln ? "zvk_writeln_end" : "zvk_write_end")
                                  : (io.is_ln ? "zvk_readln_end" : "zvk_read_end");
    io.append(
        tcallnode::create_compilerproc(end, tcallparanode::create(io.file_access(), nullptr)));
}

} // namespace

tnode* tinlinenode::expand_write_read() {
    const uint8_t n = inlinenumber;
    tio_expansion io;
    io.is_write = n == inl_write || n == inl_writeln;
    io.is_ln = n == inl_writeln || n == inl_readln;
    // The list may be missing altogether, as in a plain Writeln; the steps below then work with no
    // values.
    auto* list = is_parameter_list(left) ? static_cast<tcallparanode*>(left) : nullptr;
    left = nullptr;
    // The list has its last source parameter first, but values have to be written in source order
    // and format parameters have to follow their value. Hence the reversal.
    std::vector<std::pair<tnode*, bool>> values = take_values(reverse_parameters(list));
    if (!take_file_argument(values, io)) {
        // On this path the values have not been grouped yet and io.file was not set, so they are
        // freed from the list itself.
        for (auto& value : values)
            delete value.first;
        return terrornode::create();
    }

    bool stray_format = false;
    // The file, if there is one, is the first value and belongs to io already.
    std::vector<io_value> groups = group_values(values, io.file ? 1 : 0, stray_format);
    values.clear();
    // A helper the system unit lacks is fatal: the statements built so far go with the block,
    // the values not yet placed in it with this guard.
    struct unused_on_unwind {
        std::vector<io_value>& groups;
        tnode*& file;
        // The count on entry is compared with that on exit, so the destructor acts only when an
        // exception passes through this scope and not on a normal return.
        const int exceptions = std::uncaught_exceptions();
        ~unused_on_unwind() {
            if (std::uncaught_exceptions() <= exceptions) return;
            for (io_value& g : groups)
                g.free();
            delete file;
            file = nullptr;
        }
    } unused_guard{groups, io.file};
    // Declared after the guard and therefore destroyed before it: when an exception passes, the
    // block and the nodes placed in it go first, then the guard frees what was never placed.
    std::unique_ptr<tblocknode> block_owner(new_statement_block(io.cursor));
    // The file has to be opened before the values are expanded, because each of their calls refers
    // to it through file_access.
    open_io_file(io);
    io.base = std::string("zvk_") + (io.typed ? (io.is_write ? "typed_write" : "typed_read")
                                              : (io.is_write ? "write_text_" : "read_text_"));
    if (io.typed)
        expand_typed_values(io, groups, stray_format);
    else
        expand_text_values(io, groups, stray_format);
    // The calls received copies, so the original is still owned here and is freed once the last
    // call has been built.
    delete io.file;
    io.file = nullptr;
    if (io.error) return terrornode::create();
    // The file's temporary is released after the end helper, which is its last user.
    if (io.filetemp) io.append(ttempdeletenode::create(io.filetemp));
    return block_owner.release();
}

tnode* tinlinenode::expand_str() {
    auto* list = is_parameter_list(left) ? static_cast<tcallparanode*>(left) : nullptr;
    // The head of the list is the last source parameter, the destination. It cannot be a format
    // parameter, and at least one value has to precede it.
    if (!list || !list->next() || list->para_flags.contains(cpf_is_colon_para)) {
        emit_codegen_message1(msgid::parser_e_wrongnumberofparameters, "Str");
        return terrornode::create();
    }
    left = nullptr;
    std::vector<std::pair<tnode*, bool>> values = take_values(reverse_parameters(list));
    // Str(x:8:2, s) is x, 8, 2, s after the reversal. The destination is taken off the end, and
    // the rest has to form exactly one group.
    tnode* dest = values.back().first;
    values.pop_back();
    bool stray_format = false;
    std::vector<io_value> groups = group_values(values, 0, stray_format);
    // From here on the values are in the group and the destination, so each error below must
    // return through this to free them. It no longer applies once the call has taken them.
    auto fail = [&] {
        for (io_value& g : groups)
            g.free();
        delete dest;
        return terrornode::create();
    };
    tdef* destdef = dest->resultdef;
    const bool chararray = is_char_array_type(destdef);
    if (groups.size() != 1 || stray_format) {
        emit_codegen_message1(msgid::parser_e_wrongnumberofparameters, "Str");
        return fail();
    }
    io_value& g = groups[0];
    tdef* def = g.value->resultdef;
    const bool is_real = def->typ == floatdef;
    // The value may be real or ordinal, and the destination a string or an array of characters.
    // The group count was checked before, so g.value exists.
    if ((destdef->typ != stringdef && !chararray) || (!is_real && !is_ordinal_type(def))) {
        emit_codegen_message(msgid::parser_e_illegalexpression);
        return fail();
    }
    // Both format parameters may be missing, and only those present are checked.
    for (tnode* format : {g.width, g.precision}) {
        if (format && !is_integer_type(format->resultdef)) {
            emit_codegen_message1(msgid::type_e_integerexpressionexpected, type_name_of(format));
            return fail();
        }
    }
    // A precision makes sense for reals only, and a third format parameter for nothing.
    if ((g.precision && !is_real) || !g.extra.empty()) {
        emit_codegen_message(msgid::parser_e_illegaluseof);
        return fail();
    }
    // The helper's name is put together from the destination and the kind of value: an int64
    // written to a character array gives "zvk_chararray_int64".
    std::string name = chararray
                           ? std::string("zvk_chararray_")
                           : "zvk_" + static_cast<tstringdef*>(destdef)->string_type_name() + "_";
    tnode* params = nullptr;
    if (is_real) {
        name += "float";
        params =
            params_in_source_order({g.value, g.width ? g.width : longint_const(-32767),
                                    g.precision ? g.precision : longint_const(-1),
                                    longint_const(static_cast<tfloatdef*>(def)->floattype), dest});
    } else {
        // Enumerations are treated as signed 32-bit integers.
        const tordtype kind = def->typ == orddef ? ordtype_of(def) : s32bit;
        // Only the unsigned 32-bit type needs the unsigned helper. Bytes and words fit into a
        // signed 32-bit integer and use "sint", as the remaining types do.
        name += kind == u32bit                        ? "uint"
                : kind == u64bit                      ? "qword"
                : kind == s64bit || kind == scurrency ? "int64"
                                                      : "sint";
        params = params_in_source_order({g.value, g.width ? g.width : longint_const(-1), dest});
    }
    return tcallnode::create_compilerproc(name, params);
}

tnode* tinlinenode::expand_val() {
    auto* list = is_parameter_list(left) ? static_cast<tcallparanode*>(left) : nullptr;
    // A source and a destination are required; the code variable is optional and is looked at
    // below.
    if (!list || !list->next()) {
        emit_codegen_message1(msgid::parser_e_wrongnumberofparameters, "Val");
        return terrornode::create();
    }
    left = nullptr;
    std::vector<std::pair<tnode*, bool>> values = take_values(reverse_parameters(list));
    // The nodes are reached through the vector, so this works only until values is cleared further
    // down. All messages to the user are given before that.
    auto fail = [&values] {
        for (auto& v : values)
            delete v.first;
        return terrornode::create();
    };
    tnode* source = values[0].first;
    tnode* dest = values[1].first;
    tnode* code = values.size() > 2 ? values[2].first : nullptr;
    if (values.size() > 3) {
        emit_codegen_message1(msgid::parser_e_wrongnumberofparameters, "Val");
        return fail();
    }
    // The code variable may be any ordinal type that is not a 64-bit integer.
    if (code && (code->resultdef->typ != orddef || is_64bit_integer_type(code->resultdef))) {
        emit_codegen_message1(msgid::type_e_integerexpressionexpected, type_name_of(code));
        return fail();
    }
    tdef* destdef = dest->resultdef;
    if (!is_ordinal_type(destdef) && destdef->typ != floatdef) {
        emit_codegen_message(msgid::type_e_integerorrealexpression);
        return fail();
    }
    std::string kind;
    // Set for the signed types up to 32 bits: their shared helper gets the size of the destination
    // in bytes as an additional first parameter, which tells them apart.
    bool sized = false;
    if (destdef->typ == floatdef) {
        kind = "real_";
    } else if (destdef->typ == orddef) {
        switch (ordtype_of(destdef)) {
        case u8bit:
        case u16bit:
        case u32bit: kind = "uint_"; break;
        case u64bit: kind = "qword_"; break;
        case s8bit:
        case s16bit:
        case s32bit:
            kind = "sint_";
            sized = true;
            break;
        case s64bit:
        case scurrency: kind = "int64_"; break;
        case uvoid:
        case bool8bit:
        case bool16bit:
        case bool32bit:
        case bool64bit:
        case uchar:
        case uwidechar: raise_internal_error(200304225);
        }
    } else {
        // Enumerations pass the check above but have no helper here.
        raise_internal_error(200304225);
    }
    // The nodes are placed in the new statements from here on, so the vector gives up its hold on
    // them.
    values.clear();

    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    ttempcreatenode* codetemp = nullptr;
    tnode* code_argument = nullptr;
    if (code && code->resultdef->size() == predef_native_int->size()) {
        // Another kind of the same size passes as the helper's LongInt through an internal
        // conversion; the helper's own kind passes as it is.
        code_argument = ordtype_of(code->resultdef) != predef_native_int->ordtype
                            ? ttypeconvnode::create_internal(code, predef_native_int)
                            : code;
        // The variable goes to the helper directly. Clearing the pointer marks that nothing has to
        // be copied back afterwards.
        code = nullptr;
    } else {
        // This covers two cases: a code variable of another size, which gets its value afterwards,
        // and no code variable at all, where the helper still needs a place to write to.
        codetemp = ttempcreatenode::create(predef_native_int, predef_native_int->size(),
                                           tt_persistent, true);
        append_statement(cursor, codetemp);
        code_argument = ttemprefnode::create(codetemp);
    }
    // A source that is no string, such as an array of characters, goes to the short string helper.
    const std::string source_name =
        source->resultdef->typ == stringdef
            ? static_cast<tstringdef*>(source->resultdef)->string_type_name()
            : std::string("shortstr");
    tnode* params =
        sized ? params_in_source_order({longint_const(destdef->size()), source, code_argument})
              : params_in_source_order({source, code_argument});
    tnode* call = tcallnode::create_compilerproc("zvk_val_" + kind + source_name, params);
    // The helper returns the number, which is assigned first; the code is copied only after this
    // call has filled the temporary.
    append_statement(
        cursor, tassignmentnode::create(dest, ttypeconvnode::create_internal(
                                                  ttypeconvnode::create(call, destdef), destdef)));
    if (codetemp) {
        // Without a code variable the temporary is simply released, and the code is lost.
        if (code) {
            tdef* codedef = code->resultdef;
            append_statement(cursor, tassignmentnode::create(
                                         code, ttypeconvnode::create_internal(
                                                   ttemprefnode::create(codetemp), codedef)));
        }
        append_statement(cursor, ttempdeletenode::create(codetemp));
    }
    return block;
}

tnode* tinlinenode::expand_reset_rewrite_typed() {
    tnode*& slot = is_parameter_list(left) ? static_cast<tcallparanode*>(left)->left : left;
    // Only files with an element type may carry these numbers, so anything else is an internal
    // error.
    if (!slot || slot->resultdef->typ != filedef ||
        !static_cast<tfiledef*>(slot->resultdef)->typedfiledef)
        raise_internal_error(8);
    tnode* file = slot;
    slot = nullptr;
    // The helper does not know the file's type; the element size in bytes is what it gets to tell
    // the record length.
    const int32_t size = static_cast<tfiledef*>(file->resultdef)->typedfiledef->size();
    return tcallnode::create_compilerproc(
        inlinenumber == inl_reset_typed_file ? "zvk_reset_typed" : "zvk_rewrite_typed",
        params_in_source_order({file, tordconstnode::create(size, predef_longint, true)}));
}

void tinlinenode::check_pack_unpack() {
    resultdef = predef_void;
    as_parameter_list(left);
    std::vector<tcallparanode*> params = list_nodes(left);
    if (params.size() != 3) {
        emit_codegen_message(msgid::type_e_typemismatch);
        return;
    }
    const bool pack = inlinenumber == inl_pack;
    // The references pick out the same three roles for both routines, so the checks need no second
    // version. They have to be references because the index may be replaced by a conversion.
    tnode*& packed = pack ? params[2]->left : params[0]->left;
    tnode*& unpacked = pack ? params[0]->left : params[1]->left;
    tnode*& index = pack ? params[1]->left : params[2]->left;
    // One side has to be bit-packed and the other must not be. Both are checked before anything
    // returns, so one call can report both errors.
    const bool packed_valid = packed->resultdef->typ == arraydef &&
                              static_cast<tarraydef*>(packed->resultdef)->is_bitpacked();
    if (!packed_valid)
        emit_codegen_message2(msgid::type_e_incompatibletypeforarg, pack ? "3" : "1",
                              type_name_of(packed));
    const bool unpacked_valid = unpacked->resultdef->typ == arraydef &&
                                !static_cast<tarraydef*>(unpacked->resultdef)->is_bitpacked();
    if (!unpacked_valid)
        emit_codegen_message2(msgid::type_e_incompatibletypeforargno, pack ? "1" : "2",
                              type_name_of(unpacked));
    if (unpacked_valid) {
        auto* target = static_cast<tarraydef*>(unpacked->resultdef);
        // The index counts in the ordinary array, so it is converted to that array's index type.
        insert_type_conversion(index, target->rangedef);
        // With a constant index the last element touched is known as well. A packed array 0..7 and
        // the index 10 reach 10 + 7 - 0 = 17, which an ordinary array 0..15 does not have.
        if (packed_valid && index->nodetype == ordconstn && !is_special_array_type(target)) {
            auto* source = static_cast<tarraydef*>(packed->resultdef);
            int64_t first = static_cast<tordconstnode*>(index)->value;
            int64_t last = first + source->highrange - source->lowrange;
            check_constant_range(target->rangedef, first, false);
            check_constant_range(target->rangedef, last, false);
        }
    }
    // Data runs from the ordinary array to the packed one for Pack and the other way for Unpack.
    // The source has to hold a value; the destination is only written.
    tnode* source = pack ? unpacked : packed;
    tnode* dest = pack ? packed : unpacked;
    mark_read(source);
    if (check_assignment_target(dest, true)) mark_variable_state(dest, vs_written, {});
    mark_read(index);
}

// ---------------------------------------------------------------------------------------------
// First pass

tnode* tinlinenode::first_pass() {
    // As in the type check, a returned node replaces this one. Otherwise the case has to set the
    // expected location and the registers needed.
    para_depth_guard depth;
    if (is_parameter_list(left))
        firstpass_parameters(static_cast<tcallparanode*>(left));
    else if (left)
        run_first_pass(left);
    if (codegen_error) return nullptr;
    // The needs of the argument are the starting point; the cases below raise them or set their
    // own.
    if (left) copy_left_register_needs(this);
    // Constant forms are folded in the type check, so none may be left.
    if (flags.contains(nf_inlineconst)) raise_internal_error(200104044);
    switch (inlinenumber) {
    case inl_low_byte_of_word:
    case inl_high_byte_of_word:
    case inl_low_word_of_longint:
    case inl_high_word_of_longint:
    case inl_low_longword_of_qword:
    case inl_high_longword_of_qword: {
        const tinlinenumber n = inlinenumber;
        tnode* value = left;
        left = nullptr;
        // The upper halves are shifted down and the conversion then cuts the result to its type:
        // 0x12345678 >> 16 = 0x1234 as a word. The lower halves need the conversion alone.
        const int shift = n == inl_high_byte_of_word        ? 8
                          : n == inl_high_word_of_longint   ? 16
                          : n == inl_high_longword_of_qword ? 32
                                                            : 0;
        if (shift)
            value =
                tshlshrnode::create(shrn, value, tordconstnode::create(shift, predef_ulong, false));
        return ttypeconvnode::create_internal(value, resultdef);
    }
    case inl_ord:
    // From here to Slice are numbers the type check has replaced or that must be consumed earlier.
    // Their arrival means that a pass was skipped.
    case inl_chr: raise_internal_error(200104045);
    case inl_write:
    case inl_writeln:
    case inl_read:
    case inl_readln:
    case inl_str:
    case inl_val:
    case inl_reset_typed_file:
    case inl_rewrite_typed_file:
    case inl_set_text_buffer: raise_internal_error(200108234);
    case inl_ofs: raise_internal_error(2000101001);
    case inl_low:
    case inl_high: raise_internal_error(200104047);
    case inl_seg: raise_internal_error(200104046);
    case inl_slice: raise_internal_error(2005101501);
    case inl_length:
        if (is_shortstring_type(left->resultdef)) {
            // The length byte is read in place.
            expectloc = left->expectloc;
        } else {
            registers_int = std::max(registers_int, 1);
            expectloc = LOC_REGISTER;
        }
        return nullptr;
    case inl_assigned:
        // The result is left as a jump condition and not as a value in a register.
        expectloc = LOC_JUMP;
        registers_int = 1;
        return nullptr;
    case inl_sizeof:
    case inl_typeof:
        registers_int = std::max(registers_int, 1);
        expectloc = LOC_REGISTER;
        return nullptr;
    case inl_typeinfo:
    case inl_caller_address:
    case inl_caller_frame:
        registers_int = 1;
        expectloc = LOC_REGISTER;
        return nullptr;
    case inl_pred:
    case inl_succ:
        // A 64-bit or currency value takes a pair of registers, other types one.
        registers_int = std::max(registers_int, is_64bit_or_currency_type(resultdef) ? 2 : 1);
        expectloc = LOC_REGISTER;
        return nullptr;
    case inl_inc:
    case inl_dec: {
        std::vector<tcallparanode*> params = list_nodes(left);
        if (params.empty()) raise_internal_error(8);
        // Checking needs the sum as a value that can be compared with the bounds, so the statement
        // is rewritten as an assignment. Pointers have no such bounds and stay with the in-place
        // form.
        if (checks_on(this) && params[0]->left->resultdef->typ != pointerdef)
            return first_inc_dec_checked();
        expectloc = LOC_VOID;
        if (params.size() > 1) {
            tnode* increment = params[1]->left;
            // An increment held in memory has to be loaded first, which takes a register more. A
            // constant can be used directly.
            if (increment->nodetype != ordconstn &&
                (increment->expectloc == LOC_REFERENCE || increment->expectloc == LOC_CREFERENCE) &&
                registers_int < 2)
                ++registers_int;
            // Evaluating the increment must leave one register free for the operation itself.
            if (increment->registers_int >= registers_int) ++registers_int;
        }
        return nullptr;
    }
    case inl_include:
    case inl_exclude:
    case inl_assert:
    case inl_setlength:
    case inl_finalize:
    case inl_initialize:
    case inl_no_operation: expectloc = LOC_VOID; return nullptr;
    case inl_unaligned: expectloc = left->expectloc; return nullptr;
    case inl_frame_pointer:
        // The frame pointer has a meaning only if the procedure sets up a frame, so one is
        // demanded.
        if (current_procinfo) current_procinfo->flags.include(pi_needs_stackframe);
        expectloc = LOC_CREGISTER;
        return nullptr;
    case inl_pack:
    case inl_unpack: return first_pack_unpack();
    case inl_trunc_real: return first_trunc_real();
    case inl_round_real: return first_round_real();
    case inl_frac_real: return first_frac_real();
    case inl_int_real: return first_int_real();
    case inl_exp_real: return first_exp_real();
    case inl_cos_real: return first_cos_real();
    case inl_pi_real: return first_pi();
    case inl_abs_real: return first_abs_real();
    case inl_sqr_real: return first_sqr_real();
    case inl_sqrt_real: return first_sqrt_real();
    case inl_arctan_real: return first_arctan_real();
    case inl_ln_real: return first_ln_real();
    case inl_sin_real: return first_sin_real();
    // Parsed into other nodes, or constant forms that only constant evaluation makes.
    case inl_concat:
    case inl_break:
    case inl_continue:
    case inl_addr:
    case inl_new:
    case inl_dispose:
    case inl_exit:
    case inl_copy:
    case inl_leave:
    case inl_cycle:
    case inl_bitsizeof:
    case inl_const_sqr:
    case inl_const_abs:
    case inl_const_odd:
    case inl_const_far_pointer:
    case inl_const_swap_word:
    case inl_const_swap_longint:
    case inl_const_swap_qword: raise_internal_error(89);
    }
    raise_internal_error(89);
}

tnode* tinlinenode::first_inc_dec_checked() {
    std::vector<tcallparanode*> params = list_nodes(left);
    tnode* variable = params[0]->left;
    tdef* def = variable->resultdef;
    tnode* increment = nullptr;
    if (params.size() > 1) {
        increment = params[1]->left;
        // The increment is moved into the new tree and detached from the list. The variable stays
        // in the list, since only copies of it are used.
        params[1]->left = nullptr;
    } else {
        increment = tordconstnode::create(1, def, false);
    }
    run_type_check(increment);
    if (!is_ordinal_type(increment->resultdef) || is_orddef_of(increment->resultdef, {u32bit}))
        increment = ttypeconvnode::create_internal(increment, predef_native_int);

    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    ttempcreatenode* address = nullptr;
    // A complex variable such as a[Next()] appears twice, as the operand and as the target. Taking
    // its address first keeps the function from being called twice. Simple variables are just
    // copied.
    if (node_complexity(variable) > 1) {
        // The designator is evaluated once: its address goes into a temp.
        address = ttempcreatenode::create(predef_void_pointer, predef_void_pointer->size(),
                                          tt_persistent, true);
        append_statement(cursor, address);
        append_statement(
            cursor, tassignmentnode::create(ttemprefnode::create(address),
                                            taddrnode::create_internal(variable->copy_node())));
    }
    auto designator = [&]() -> tnode* {
        // Each use gets a new tree, because the sum and the assignment each own theirs.
        if (address)
            return ttypeconvnode::create_internal(tderefnode::create(ttemprefnode::create(address)),
                                                  def);
        return variable->copy_node();
    };
    tnode* value = designator();
    if (!is_integer_type(def)) {
        // Enumerations, characters and booleans are computed as native integers, both operands
        // alike.
        value = ttypeconvnode::create_internal(value, predef_native_int);
        increment = ttypeconvnode::create_internal(increment, predef_native_int);
    }
    tnode* sum = taddnode::create(inlinenumber == inl_inc ? addn : subn, value, increment);
    if (is_integer_type(def)) {
        // This is an ordinary conversion, not an internal one, so the range check of the
        // variable's type applies to the sum.
        sum = ttypeconvnode::create(sum, def);
    } else {
        int64_t low = 0;
        int64_t high = 0;
        if (def->typ == enumdef) {
            low = static_cast<tenumdef*>(def)->min_value();
            high = static_cast<tenumdef*>(def)->max_value();
        } else {
            low = static_cast<torddef*>(def)->low;
            high = static_cast<torddef*>(def)->high;
        }
        // A subrange with the bounds of the type makes the conversion check the result. For an
        // enumeration 0..2, Inc on the last value gives 3, which lies outside. The internal
        // conversion afterwards only restores the type.
        sum = ttypeconvnode::create(sum, new torddef(s32bit, low, high));
    }
    sum = ttypeconvnode::create_internal(sum, def);
    append_statement(cursor, tassignmentnode::create(designator(), sum));
    if (address) append_statement(cursor, ttempdeletenode::create(address));
    tnode* result = block;
    // The block has been built from unchecked nodes, so it is checked here before it replaces this
    // one.
    run_type_check(result);
    return result;
}

namespace {

/// Where an operand of Pack or Unpack is reached by each element's statement: a variable as it
/// is, any other expression through a temporary holding its address, filled once before the loop.
class evaluated_once {
  public:
    evaluated_once(tnode* value, tstatementnode*& cursor) : value_(value) {
        // The constructor appends its statements at once, so the order in which the objects are
        // created is the order in which the operands are evaluated.
        if (value->nodetype == loadn) return;
        temp_ = ttempcreatenode::create(predef_void_pointer, predef_void_pointer->size(),
                                        tt_persistent, true);
        append_statement(cursor, temp_);
        append_statement(cursor,
                         tassignmentnode::create(ttemprefnode::create(temp_),
                                                 taddrnode::create_internal(value->copy_node())));
    }
    tnode* access() const {
        // Each access is a new tree, since several statements and the loop bounds each own their
        // copy.
        if (!temp_) return value_->copy_node();
        return ttypeconvnode::create_internal(tderefnode::create(ttemprefnode::create(temp_)),
                                              value_->resultdef);
    }
    void release(tstatementnode*& cursor) const {
        // To be called after the loop, when nothing refers to the address any more. Plain
        // variables have nothing to release.
        if (temp_) append_statement(cursor, ttempdeletenode::create(temp_));
    }

  private:
    // Borrowed from the parameter list, which has to outlive this object; only copies are put into
    // the statements.
    tnode* value_;
    ttempcreatenode* temp_ = nullptr;
};

} // namespace

tnode* tinlinenode::first_pack_unpack() {
    std::vector<tcallparanode*> params = list_nodes(left);
    const bool pack = inlinenumber == inl_pack;
    // The same distribution of roles as in check_pack_unpack, which has made sure that there are
    // three parameters.
    tnode* packed_node = pack ? params[2]->left : params[0]->left;
    tnode* unpacked_node = pack ? params[0]->left : params[1]->left;
    tnode* index_node = pack ? params[1]->left : params[2]->left;
    auto* packed_def = static_cast<tarraydef*>(packed_node->resultdef);
    auto* unpacked_def = static_cast<tarraydef*>(unpacked_node->resultdef);

    tstatementnode* cursor = nullptr;
    tblocknode* block = new_statement_block(cursor);
    // Each operand is evaluated once, in source order, however many elements are moved.
    // Pack(unpacked, index, packed) and Unpack(packed, unpacked, index).
    ttempcreatenode* index = nullptr;
    auto evaluate_index = [&] {
        // A constant can be repeated in each round, so it needs no temporary. The null pointer
        // tells the code below to use the constant.
        if (index_node->nodetype == ordconstn) return;
        index = ttempcreatenode::create(predef_native_int, predef_native_int->size(), tt_persistent,
                                        true);
        append_statement(cursor, index);
        append_statement(
            cursor, tassignmentnode::create(ttemprefnode::create(index),
                                            ttypeconvnode::create_internal(index_node->copy_node(),
                                                                           predef_native_int)));
    };
    const evaluated_once first(params[0]->left, cursor);
    // The index is the second argument of Pack and the third of Unpack, so its evaluation falls
    // between the operands in one case and after them in the other.
    if (pack) evaluate_index();
    const evaluated_once second(params[pack ? 2 : 1]->left, cursor);
    if (!pack) evaluate_index();
    const evaluated_once& packed = pack ? second : first;
    const evaluated_once& unpacked = pack ? first : second;
    auto* counter = ttempcreatenode::create(packed_def->rangedef, packed_def->rangedef->size(),
                                            tt_persistent, true);
    // The counter runs over the index type of the packed array, and the position in the other
    // array is derived from it.
    append_statement(cursor, counter);
    // k = index - low(packed) + counter, checked against the unpacked array's bounds.
    tnode* k = taddnode::create(
        addn,
        taddnode::create(
            subn,
            index ? static_cast<tnode*>(ttemprefnode::create(index))
                  : ttypeconvnode::create_internal(index_node->copy_node(), predef_native_int),
            tordconstnode::create(packed_def->lowrange, predef_native_int, false)),
        ttypeconvnode::create_internal(ttemprefnode::create(counter), predef_native_int));
    // With the index 5 and a packed array 1..3, the positions are 5, 6 and 7 for the counters 1, 2
    // and 3. The subrange type is that of the ordinary array, so a position beyond its end fails
    // the check.
    k = ttypeconvnode::create(k,
                              new torddef(s32bit, unpacked_def->lowrange, unpacked_def->highrange));
    k = ttypeconvnode::create_explicit(k, unpacked_def->rangedef);
    // The packed side uses the counter directly, as the loop stays within its bounds.
    tnode* packed_element = tvecnode::create(packed.access(), ttemprefnode::create(counter));
    tnode* unpacked_element = tvecnode::create(unpacked.access(), k);
    tnode* body = pack ? tassignmentnode::create(packed_element, unpacked_element)
                       : tassignmentnode::create(unpacked_element, packed_element);
    // The bounds are new Low and High nodes on the packed array, so the number of rounds is always
    // its full length.
    append_statement(cursor, tfornode::create(ttemprefnode::create(counter),
                                              new_inline_node(inl_low, false, packed.access()),
                                              new_inline_node(inl_high, false, packed.access()),
                                              body, false));
    // All temporaries are released after the loop, since its body uses them in each round.
    append_statement(cursor, ttempdeletenode::create(counter));
    first.release(cursor);
    if (index) append_statement(cursor, ttempdeletenode::create(index));
    second.release(cursor);
    return block;
}

tnode* tinlinenode::first_pi() {
    // Constant declarations have been served by the type check; all other uses turn into a literal
    // here, without a helper call.
    return real_result(pi_value());
}

tnode* tinlinenode::real_helper_call(const char* name) {
    // The argument moves into the call, so left is null afterwards and callers must not use it
    // again. The result replaces the node.
    tnode* value = left;
    left = nullptr;
    return tcallnode::create_compilerproc(name, tcallparanode::create(value, nullptr));
}

tnode* tinlinenode::first_arctan_real() {
    return real_helper_call("zvk_arctan_real");
}

tnode* tinlinenode::first_abs_real() {
    return real_helper_call("zvk_abs_real");
}

tnode* tinlinenode::first_sqr_real() {
    // The helper works in Double; the result goes back to the argument's own real type.
    return ttypeconvnode::create_internal(real_helper_call("zvk_sqr_real"), resultdef);
}

tnode* tinlinenode::first_sqrt_real() {
    // Needed for the same reason as in the square: the type check may have kept a real type other
    // than the one the helper returns.
    return ttypeconvnode::create_internal(real_helper_call("zvk_sqrt_real"), resultdef);
}

tnode* tinlinenode::first_ln_real() {
    return real_helper_call("zvk_ln_real");
}

tnode* tinlinenode::first_cos_real() {
    return real_helper_call("zvk_cos_real");
}

tnode* tinlinenode::first_sin_real() {
    return real_helper_call("zvk_sin_real");
}

tnode* tinlinenode::first_exp_real() {
    return real_helper_call("zvk_exp_real");
}

tnode* tinlinenode::first_frac_real() {
    return real_helper_call("zvk_frac_real");
}

tnode* tinlinenode::first_round_real() {
    // The type check has already given this node a 64-bit integer type, so the call needs no
    // conversion back.
    return real_helper_call("zvk_round_real");
}

tnode* tinlinenode::first_trunc_real() {
    return real_helper_call("zvk_trunc_real");
}

tnode* tinlinenode::first_int_real() {
    return real_helper_call("zvk_int_real");
}

bool tinlinenode::compare_data(const tnode* other) const {
    // The cast is reached only after the comparison of the unary part has succeeded. Without the
    // number, Sin(x) and Cos(x) would count as equal.
    return tunarynode::compare_data(other) &&
           inlinenumber == static_cast<const tinlinenode*>(other)->inlinenumber;
}

tnode* tinlinenode::copy_node() const {
    auto* n = static_cast<tinlinenode*>(tunarynode::copy_node());
    // The number is copied by hand. A further field would have to be added here, in compare_data
    // and in both unit file routines.
    n->inlinenumber = inlinenumber;
    return n;
}

tinlinenode* new_inline_node(tinlinenumber number, bool constant, tnode* argument) {
    return tinlinenode::create(number, constant, argument);
}

void inlinenode_unit_init() {
    // Has to run before the first call of create, which builds its nodes from this class.
    inlinenode_class = &node_class_of<tinlinenode>;
}

} // namespace kqc
