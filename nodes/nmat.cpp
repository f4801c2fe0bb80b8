// The div/mod, shift, unary minus and not node classes: operand and result types with the
// signed/unsigned and 64-bit rules, folding, user operators, and the first passes that turn
// divisions, remainders, 64-bit shifts and emulated real negation into run-time helper calls.
//
// No placeholders: code generation is the code generator's class.
#include "nodes/nmat.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/hoperator.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nutils.h"
#include "nodes/pass_1.h"
#include "symbols/defutil.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"

namespace kqc {

namespace {

/// The kind of the ordinal type `def`; `uvoid` for any other type.
tordtype ord_kind(tdef* def) {
    auto* o = dynamic_cast<torddef*>(def);
    return o ? o->ordtype : uvoid;
}

bool is_unsigned_32_or_64(tdef* def) {
    const tordtype k = ord_kind(def);
    return k == u32bit || k == u64bit;
}

/// An ordinal constant of an integer type whose value is not negative.
bool is_non_negative_integer_constant(tnode* p) {
    return is_integer_constant_node(p) && static_cast<tordconstnode*>(p)->value >= 0;
}

int64_t const_value(tnode* p) {
    return static_cast<tordconstnode*>(p)->value;
}

/// The constant holding the 64-bit pattern `value`: a QWord when `as_unsigned` and the value
/// is beyond Int64, else the smallest integer type that holds it.
tordconstnode* int_const_of(uint64_t value, bool as_unsigned) {
    if (as_unsigned && value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return tordconstnode::create(static_cast<int64_t>(value), predef_qword, true);
    return new_int_const_node(static_cast<int64_t>(value));
}

/// Detaches the child `p` and answers it.
tnode* take(tnode*& p) {
    tnode* child = p;
    p = nullptr;
    return child;
}

/// `this` replaced by a user operator routine's call, or nil when none serves the operands.
template <class Resolve> tnode* user_operator(tnode* self, Resolve resolve) {
    tnode* p = self;
    if (resolve(p)) return p;
    return nullptr;
}

/// Every pass of these nodes works on their operands: a stored one without them is damaged.
void require_operands(const tnode* left, const tnode* right) {
    if (!left || !right) kqu_corrupt();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// tmoddivnode

tmoddivnode* tmoddivnode::create(tnodetype kind, tnode* dividend, tnode* divisor) {
    auto* n = new_node_of<tmoddivnode>(moddivnode_class);
    n->init(kind, dividend, divisor);
    return n;
}

void tmoddivnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinopnode::create_from_unit_file(kind, file);
    require_operands(left, right);
}

tnode* tmoddivnode::type_check() {
    run_type_check(left);
    run_type_check(right);
    mark_variable_state(left, vs_read, {vsf_must_be_valid});
    mark_variable_state(right, vs_read, {vsf_must_be_valid});
    if (codegen_error) return nullptr;

    if (tnode* folded = simplify()) return folded;
    if (tnode* call = user_operator(this, resolve_binary_operator)) return call;

    if (left->resultdef->typ != orddef) insert_type_conversion(left, predef_native_int);
    if (right->resultdef->typ != orddef) insert_type_conversion(right, predef_native_int);
    if (codegen_error) return nullptr;

    // Not folded (simplify leaves a zero divisor alone), and not through the code-generator
    // routines: the node stays usable.
    if (is_integer_constant_node(right) && const_value(right) == 0)
        emit_message(msgid::parser_e_divisionbyzero);

    // A constant that is not negative takes the unsigned type of the other operand, so the
    // division stays unsigned.
    if (is_unsigned_32_or_64(right->resultdef) && is_non_negative_integer_constant(left))
        insert_type_conversion(left, right->resultdef);
    if (is_unsigned_32_or_64(left->resultdef) && is_non_negative_integer_constant(right))
        insert_type_conversion(right, left->resultdef);

    const tordtype lk = ord_kind(left->resultdef);
    const tordtype rk = ord_kind(right->resultdef);
    if (lk == scurrency || rk == scurrency) {
        if (lk != scurrency) insert_type_conversion(left, right->resultdef);
        if (rk != scurrency) insert_type_conversion(right, left->resultdef);
        resultdef = left->resultdef;
    } else if (is_64bit_integer_type(left->resultdef) || is_64bit_integer_type(right->resultdef)) {
        tdef* common = is_signed_type(left->resultdef) || is_signed_type(right->resultdef)
                           ? static_cast<tdef*>(predef_int64)
                           : static_cast<tdef*>(predef_qword);
        insert_type_conversion(left, common);
        insert_type_conversion(right, common);
        resultdef = left->resultdef;
    } else if ((lk == u32bit && is_signed_type(right->resultdef)) ||
               (rk == u32bit && is_signed_type(left->resultdef))) {
        emit_codegen_message(msgid::type_w_mixingsignedexpressions);
        insert_type_conversion(left, predef_int64);
        insert_type_conversion(right, predef_int64);
        resultdef = left->resultdef;
    } else {
        // A smaller unsigned operand meeting a LongWord becomes a LongWord: as a LongInt it
        // would make the division signed and wrong for LongWord values from 2^31.
        tdef* widened = lk == u32bit || rk == u32bit ? static_cast<tdef*>(predef_native_uint)
                                                     : static_cast<tdef*>(predef_native_int);
        if (lk != s32bit && lk != u32bit) insert_type_conversion(left, widened);
        if (rk != s32bit && rk != u32bit) insert_type_conversion(right, widened);
        resultdef = right->resultdef;
    }
    if (codegen_error) return nullptr;

    if (nodetype == divn && !flags.contains(nf_is_currency) && is_currency_type(resultdef)) {
        // The quotient of two scaled values has lost the scale: it is scaled again.
        auto* quotient = static_cast<tmoddivnode*>(copy_node());
        quotient->flags.include(nf_is_currency);
        taddnode* product =
            taddnode::create(muln, quotient, tordconstnode::create(10000, resultdef, false));
        product->flags.include(nf_is_currency);
        return product;
    }
    return nullptr;
}

tnode* tmoddivnode::simplify() {
    // Folding is for integers only: anything else still meets the type rules.
    if (!left || !right || !is_integer_type(left->resultdef) ||
        !is_integer_type(right->resultdef) || !is_integer_constant_node(right))
        return nullptr;
    const int64_t divisor = const_value(right);
    if (divisor == 1) {
        if (nodetype == divn) return take(left);
        // A subrange without 0 (5..10 mod 1) cannot hold the remainder: it gets an integer type.
        int64_t low = 0;
        int64_t high = 0;
        type_range(left->resultdef, low, high);
        if (ord_kind(left->resultdef) != u64bit && (low > 0 || high < 0))
            return new_int_const_node(0);
        return tordconstnode::create(0, left->resultdef, true);
    }
    if (divisor == 0 || !is_integer_constant_node(left)) return nullptr;
    const int64_t dividend = const_value(left);
    // Unsigned when a QWord meets a QWord or a value that is not negative (which the type check
    // would convert to QWord): as signed values the QWords from 2^63 would be negative.
    const bool lq = ord_kind(left->resultdef) == u64bit;
    const bool rq = ord_kind(right->resultdef) == u64bit;
    const bool as_unsigned = (lq && rq) || (lq && divisor >= 0) || (rq && dividend >= 0);
    const auto ud = static_cast<uint64_t>(dividend);
    const auto uv = static_cast<uint64_t>(divisor);
    if (as_unsigned) return int_const_of(nodetype == divn ? ud / uv : ud % uv, true);
    // The one quotient beyond Int64 wraps as the 64-bit division of the target does.
    if (dividend == std::numeric_limits<int64_t>::min() && divisor == -1)
        return int_const_of(nodetype == divn ? ud : 0, false);
    return new_int_const_node(nodetype == divn ? dividend / divisor : dividend % divisor);
}

tnode* tmoddivnode::first_pass() {
    run_first_pass(left);
    run_first_pass(right);
    if (codegen_error) return nullptr;

    if (tnode* shift = first_moddiv_power_of_two()) return shift;

    if (left->resultdef->typ == orddef && right->resultdef->typ == orddef &&
        (is_64bit_or_currency_type(left->resultdef) ||
         is_64bit_or_currency_type(right->resultdef))) {
        if (tnode* call = first_64bit_moddiv()) return call;
        expectloc = LOC_REGISTER;
        estimate_binary_registers(this, 2, 0);
        return nullptr;
    }
    if (tnode* call = first_32bit_moddiv_helper()) return call;
    registers_int = std::max(left->registers_int, right->registers_int);
    registers_fpu = std::max(left->registers_fpu, right->registers_fpu);
    if (right->registers_int >= left->registers_int) ++registers_int;
    expectloc = LOC_REGISTER;
    return nullptr;
}

tnode* tmoddivnode::first_moddiv_power_of_two() {
    if (!current_settings.optimizer_switches.contains(cs_opt_peephole) ||
        right->nodetype != ordconstn || is_signed_type(resultdef))
        return nullptr;
    const auto divisor = static_cast<uint64_t>(const_value(right));
    if (divisor == 0 || (divisor & (divisor - 1)) != 0) return nullptr;
    int64_t power = 0;
    while ((uint64_t{1} << power) != divisor)
        ++power;
    auto* constant = static_cast<tordconstnode*>(take(right));
    tnode* dividend = take(left);
    if (nodetype == divn) {
        constant->value = power;
        return tshlshrnode::create(shrn, dividend, constant);
    }
    constant->value = static_cast<int64_t>(divisor - 1);
    return taddnode::create(andn, dividend, constant);
}

namespace {

/// The call of "zvk_div_" or "zvk_mod_" + `width` with (divisor, dividend), the children taken
/// from `n`; typed with `typed` when not nil.
tcallnode* moddiv_helper_call(tmoddivnode* n, const std::string& width, tdef* typed) {
    const std::string name = std::string(n->nodetype == divn ? "zvk_div_" : "zvk_mod_") + width;
    tnode* params = params_in_source_order({take(n->right), take(n->left)});
    if (typed) return tcallnode::create_compilerproc_typed(name, params, typed);
    return tcallnode::create_compilerproc(name, params);
}

} // namespace

tnode* tmoddivnode::first_64bit_moddiv() {
    // Currency is a scaled Int64; the remainder or the unscaled quotient keeps the node's type.
    if (is_currency_type(resultdef)) {
        left->resultdef = predef_int64;
        right->resultdef = predef_int64;
    }
    return moddiv_helper_call(this, is_signed_type(resultdef) ? "int64" : "qword", resultdef);
}

tnode* tmoddivnode::first_32bit_moddiv_helper() {
    return moddiv_helper_call(this, is_signed_type(resultdef) ? "longint" : "dword", nullptr);
}

// ---------------------------------------------------------------------------------------------
// tshlshrnode

tshlshrnode* tshlshrnode::create(tnodetype kind, tnode* value, tnode* count) {
    auto* n = new_node_of<tshlshrnode>(shlshrnode_class);
    n->init(kind, value, count);
    return n;
}

void tshlshrnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tbinopnode::create_from_unit_file(kind, file);
    require_operands(left, right);
}

tnode* tshlshrnode::type_check() {
    run_type_check(left);
    run_type_check(right);
    mark_variable_state(right, vs_read, {vsf_must_be_valid});
    mark_variable_state(left, vs_read, {vsf_must_be_valid});
    if (codegen_error) return nullptr;

    if (tnode* folded = simplify()) return folded;
    if (tnode* call = user_operator(this, resolve_binary_operator)) return call;

    if (!is_64bit_or_currency_type(left->resultdef) && ord_kind(left->resultdef) != u32bit)
        insert_type_conversion(left, predef_longint);
    insert_type_conversion(right, predef_native_int);
    if (codegen_error) return nullptr;
    resultdef = left->resultdef;
    return nullptr;
}

tnode* tshlshrnode::simplify() {
    if (!is_integer_constant_node(left) || !is_integer_constant_node(right)) return nullptr;
    // The count's low 32 bits; read unsigned, a negative count is beyond 63 as well.
    const auto count = static_cast<uint32_t>(const_value(right));
    const auto value = static_cast<uint64_t>(const_value(left));
    if (count >= 64) return new_int_const_node(0);
    // A QWord shifted keeps its type, as the unfolded shift does: 1 shl 63 is no negative Int64.
    return int_const_of(nodetype == shln ? value << count : value >> count,
                        ord_kind(left->resultdef) == u64bit);
}

tnode* tshlshrnode::first_pass() {
    run_first_pass(left);
    run_first_pass(right);
    if (codegen_error) return nullptr;
    int32_t extra = 1;
    if (is_64bit_or_currency_type(left->resultdef)) {
        if (tnode* call = first_64bit_shlshr()) return call;
        extra = 2;
    }
    if (right->nodetype != ordconstn) ++extra;
    expectloc = LOC_REGISTER;
    estimate_binary_registers(this, extra, 0);
    return nullptr;
}

tnode* tshlshrnode::first_64bit_shlshr() {
    // The helpers work on Int64: a QWord or currency value keeps its own type. A QWord's bits
    // are handed over as they are, so values above High(Int64) pass range checks.
    tnode* value = take(left);
    if (ord_kind(value->resultdef) == u64bit)
        value = ttypeconvnode::create_internal(value, predef_int64);
    return tcallnode::create_compilerproc_typed(nodetype == shln ? "zvk_shl_int64"
                                                                 : "zvk_shr_int64",
                                                params_in_source_order({value, take(right)}),
                                                resultdef);
}

// ---------------------------------------------------------------------------------------------
// tunaryminusnode

tunaryminusnode* tunaryminusnode::create(tnode* operand) {
    auto* n = new_node_of<tunaryminusnode>(unaryminusnode_class);
    n->init(unaryminusn, operand);
    return n;
}

void tunaryminusnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    require_operands(left, left);
}

tnode* tunaryminusnode::simplify() {
    if (is_integer_constant_node(left))
        // Negated as a 64-bit pattern: the negation of the least Int64 is itself.
        return new_int_const_node(
            static_cast<int64_t>(uint64_t{0} - static_cast<uint64_t>(const_value(left))));
    if (left && left->nodetype == realconstn) {
        auto* constant = static_cast<trealconstnode*>(take(left));
        constant->value_real = -constant->value_real;
        return constant;
    }
    return nullptr;
}

tnode* tunaryminusnode::type_check() {
    run_type_check(left);
    mark_variable_state(left, vs_read, {vsf_must_be_valid});
    if (codegen_error) return nullptr;
    if (tnode* folded = simplify()) return folded;
    resultdef = left->resultdef;
    if (left->resultdef->typ == floatdef || is_64bit_or_currency_type(left->resultdef))
        return nullptr;
    if (left->resultdef->typ == orddef) {
        insert_type_conversion(left, predef_native_int);
        resultdef = left->resultdef;
        return nullptr;
    }
    if (tnode* call = user_operator(this, resolve_unary_operator)) return call;
    emit_codegen_message(msgid::type_e_typemismatch);
    return nullptr;
}

namespace {

/// The call that negates the real `n->left` under emulation.
tnode* emulated_negation(tunaryminusnode* n) {
    // A stored tree may give the node any type: only single and double are emulated.
    auto* real = dynamic_cast<tfloatdef*>(n->resultdef);
    const tfloattype kind = real ? real->floattype : s80real;
    if (is_wince_target()) {
        if (kind != s32real && kind != s64real) raise_internal_error(2005082802);
        return tcallnode::create_compilerproc(kind == s64real ? "NEGD" : "NEGS",
                                              params_in_source_order({take(n->left)}));
    }
    if (kind != s32real && kind != s64real) raise_internal_error(2005082801);
    tdef* emulated = lookup_system_type(kind == s64real ? "FLOAT64" : "FLOAT32REC")->typedef_;
    // -0.0 - x is exactly -x for every x, zeros included (0.0 - 0.0 would give +0.0).
    tnode* zero = trealconstnode::create(-0.0, n->resultdef);
    insert_internal_type_conversion(zero, emulated);
    tnode* operand = take(n->left);
    insert_internal_type_conversion(operand, emulated);
    tnode* call = tcallnode::create_compilerproc(kind == s64real ? "float64_sub" : "float32_sub",
                                                 params_in_source_order({zero, operand}));
    return ttypeconvnode::create_internal(call, n->resultdef);
}

} // namespace

tnode* tunaryminusnode::first_pass() {
    run_first_pass(left);
    if (codegen_error) return nullptr;
    if (use_soft_float_helpers() && left->resultdef->typ == floatdef)
        return emulated_negation(this);
    copy_left_register_needs(this);
    const bool in_register = left->expectloc == LOC_REGISTER;
    if (left->resultdef->typ == floatdef) {
        if (!in_register) registers_fpu = std::max(registers_fpu, int32_t{1});
        expectloc = LOC_FPUREGISTER;
    } else if (is_64bit_or_currency_type(left->resultdef)) {
        if (!in_register) registers_int = std::max(registers_int, int32_t{2});
        expectloc = LOC_REGISTER;
    } else if (left->resultdef->typ == orddef) {
        if (!in_register) registers_int = std::max(registers_int, int32_t{1});
        expectloc = LOC_REGISTER;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// tnotnode

tnotnode* tnotnode::create(tnode* operand) {
    auto* n = new_node_of<tnotnode>(notnode_class);
    n->init(notn, operand);
    return n;
}

namespace {

/// The comparison that is true exactly when `kind` is false; `kind` itself when it has none.
tnodetype inverted_comparison(tnodetype kind) {
    struct inversion {
        tnodetype kind, inverted;
    };
    static constexpr inversion inversions[] = {{ltn, gten},         {lten, gtn},
                                               {gtn, lten},         {gten, ltn},
                                               {equaln, unequaln}, {unequaln, equaln}};
    for (const inversion& i : inversions)
        if (i.kind == kind) return i.inverted;
    return kind;
}

bool is_real_operand(tnode* p) {
    return p && p->resultdef && p->resultdef->typ == floatdef;
}

} // namespace

void tnotnode::create_from_unit_file(tnodetype kind, Tcompilerkqufile& file) {
    tunarynode::create_from_unit_file(kind, file);
    require_operands(left, left);
}

tnode* tnotnode::simplify() {
    if (!left) return nullptr;
    if (left->nodetype == notn) return take(static_cast<tnotnode*>(left)->left);

    const tnodetype kind = left->nodetype;
    if (kind == ltn || kind == lten || kind == gtn || kind == gten || kind == equaln ||
        kind == unequaln) {
        auto* comparison = static_cast<tbinarynode*>(left);
        const bool equality = kind == equaln || kind == unequaln;
        const bool set_operand =
            comparison->left && comparison->left->resultdef &&
            comparison->left->resultdef->typ == setdef;
        // With a NaN every ordering comparison is false, so not (a < b) is no a >= b on reals.
        const bool real_operands =
            is_real_operand(comparison->left) || is_real_operand(comparison->right);
        if (equality || (!set_operand && !real_operands)) {
            comparison->nodetype = inverted_comparison(kind);
            return take(left);
        }
        return nullptr;
    }

    if (left->nodetype != ordconstn) return nullptr;
    auto* constant = static_cast<tordconstnode*>(left);
    const tordtype ot = ord_kind(constant->resultdef);
    switch (ot) {
    case uvoid:
    case scurrency:
        emit_codegen_message(msgid::type_e_typemismatch);
        return tordconstnode::create(constant->value, constant->resultdef, true);
    case bool8bit:
    case bool16bit:
    case bool32bit:
    case bool64bit:
        // Every value but 0 is true.
        return tordconstnode::create(constant->value == 0 ? 1 : 0, constant->resultdef, true);
    case uchar:
    case uwidechar:
        // Characters have no not: the type check reports it.
        return nullptr;
    case u8bit:
    case u16bit:
    case u32bit:
    case u64bit:
    case s8bit:
    case s16bit:
    case s32bit:
    case s64bit: return int_const_of(~static_cast<uint64_t>(constant->value), ot == u64bit);
    }
    return nullptr;
}

tnode* tnotnode::type_check() {
    run_type_check(left);
    mark_variable_state(left, vs_read, {});
    if (codegen_error) return nullptr;
    resultdef = left->resultdef;
    if (tnode* folded = simplify()) return folded;
    if (is_boolean_type(left->resultdef) || is_integer_type(left->resultdef)) return nullptr;
    if (tnode* call = user_operator(this, resolve_unary_operator)) return call;
    emit_codegen_message(msgid::type_e_typemismatch);
    return nullptr;
}

tnode* tnotnode::first_pass() {
    run_first_pass(left);
    if (codegen_error) return nullptr;
    expectloc = left->expectloc;
    copy_left_register_needs(this);
    const TCGLoc loc = left->expectloc;
    const bool in_memory = loc == LOC_REFERENCE || loc == LOC_CREFERENCE;
    if (is_boolean_type(resultdef)) {
        if (in_memory || loc == LOC_CREGISTER)
            registers_int = std::max(registers_int, int32_t{1});
        if (loc != LOC_JUMP) expectloc = LOC_FLAGS;
    } else if (is_64bit_or_currency_type(resultdef)) {
        if (in_memory || loc == LOC_CREGISTER) {
            expectloc = LOC_REGISTER;
            registers_int = std::max(registers_int, int32_t{2});
        }
    } else {
        if (loc != LOC_REGISTER) registers_int = std::max(registers_int, int32_t{1});
        expectloc = LOC_REGISTER;
    }
    return nullptr;
}

void mathnode_unit_init() {
    moddivnode_class = &node_class_of<tmoddivnode>;
    shlshrnode_class = &node_class_of<tshlshrnode>;
    unaryminusnode_class = &node_class_of<tunaryminusnode>;
    notnode_class = &node_class_of<tnotnode>;
}

} // namespace kqc
