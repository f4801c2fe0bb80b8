// Tests of the div/mod, shift, unary minus and not nodes: folding with its edge values, the
// signed/unsigned and 64-bit operand rules, currency rescaling, the helper calls of the first
// pass with their argument order, the power-of-two rewrites, emulated negation and the not
// inversions of comparisons.
#include "nodes/nmat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "infra/systems.h"
#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "tests/unit/nodes/node_checks.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;

// Holds what the tests share: numbered parameters, the run of both passes, and the target system
// that one test switches. gtest makes a new fixture object for a test, so numbering starts again
// at V1 and expected outlines may name V1.
class MathNodes : public NodeFixture {
  protected:
    // Runs even when a failed ASSERT leaves a test early, so a test may change target_info.system
    // without putting it back itself.
    void TearDown() override {
        target_info.system = saved_system_;
        NodeFixture::TearDown();
    }
    /// A load of a new parameter of type `def` (parameters are set, so reads warn nothing).
    tnode* var(tdef* def) { return load(param("V" + std::to_string(++count_), def)); }
    /// The outline of `n` after both passes; `inspect` sees the result before it is freed.
    std::string passes(tnode* n, const std::function<void(const tnode*)>& inspect = {}) {
        // The check may put another node in place of n, such as a helper call for a division, so
        // the outline, the inspection and the delete below work on the replacement. The caller
        // hands the tree over and must not touch it afterwards.
        check(n);
        std::string text = outline(n);
        if (inspect) inspect(n);
        delete n;
        return text;
    }

  private:
    // Number of parameters made so far by var; it keeps their names distinct within a test.
    int count_ = 0;
    // Read when the fixture object is constructed, which is before the test body can change the
    // global.
    tsystem saved_system_ = target_info.system;
};

/// The messages these nodes give.
constexpr std::initializer_list<int32_t> math_messages = {3138, 4000, 4001, 4035};

// One table entry. The tree is a function rather than a node, so that it is built after the
// settings have been reset and setup has run. An entry without messages expects none of those in
// math_messages.
struct Row {
    const char* what;
    std::function<tnode*()> tree;
    const char* expected;
    std::vector<int32_t> messages = {};
    std::function<void()> setup = [] {};
};

// Runs the rows one after another from the same starting state. The passes come in as a callback
// because MathNodes::passes is protected: a free function can't call it, while a lambda written
// inside a TEST_F body can.
void run_rows(MathNodes& f, const std::vector<Row>& rows,
              const std::function<std::string(tnode*)>& passes) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Messages pile up in a shared list, so without this a row would also count those of the
        // rows before it.
        unittest::clear_shown();
        // Undoes whatever the setup of the previous row changed; it has to come before this row's
        // own setup.
        current_settings = initial_settings;
        r.setup();
        const std::string text = passes(r.tree());
        // The expected raw strings begin with a line break right after their opening parenthesis,
        // so one is put before the outline to make both start alike.
        expect_outline("\n" + text, r.expected);
        // Just the message numbers are compared, in the order shown; the source lines don't matter
        // here.
        std::vector<int32_t> numbers;
        for (const shown_message& m : shown_numbers(math_messages))
            numbers.push_back(m.nr);
        EXPECT_EQ(numbers, r.messages) << r.what;
    }
    (void)f;
}

// Builds a div b from two constants. The types are passed where the rule under test depends on
// them, as with QWord for an unsigned division, and are null elsewhere.
tnode* divide(int64_t a, int64_t b, tdef* ta = nullptr, tdef* tb = nullptr) {
    return tmoddivnode::create(divn, int_const(a, ta), int_const(b, tb));
}
tnode* modulo(int64_t a, int64_t b, tdef* ta = nullptr, tdef* tb = nullptr) {
    return tmoddivnode::create(modn, int_const(a, ta), int_const(b, tb));
}

// Folded div, mod and shift results come back in a small signed type that holds the value: -3 and
// 15 are ShortInt, while values near the 64-bit limits are Int64. The not of a boolean constant
// keeps its boolean type instead.
TEST_F(MathNodes, FoldingOfConstants) {
    // This is -2^63. Its negation, 2^63, doesn't fit in int64_t, so a plain C++ division by -1 or
    // negation would overflow, which is undefined; the folding has to reach the wrapped result
    // another way.
    const int64_t least = std::numeric_limits<int64_t>::min();
    // Numbers behind the less obvious rows: -1 as a QWord is 2^64-1, and half of that, rounded
    // down, is 9223372036854775807, where a signed division would give 0. Shifting -1 right by 60
    // leaves four one bits, 15, where an arithmetic shift would give -1. A C++ shift of a 64-bit
    // value by 64 or by a negative count is undefined, so such counts must be caught before
    // shifting and give 0.
    const std::vector<Row> rows = {
        {"-7 div 2 truncates", [] { return divide(-7, 2); }, R"(
ordconstn "ShortInt" LOC_CONST
   value = -3
)"},
        {"-7 mod 2 has the dividend's sign", [] { return modulo(-7, 2); }, R"(
ordconstn "ShortInt" LOC_CONST
   value = -1
)"},
        {"7 div 0 is reported and not folded", [] { return divide(7, 0); }, R"(
calln "LongInt" LOC_REG
   proc = $zvk_div_longint(LongInt, LongInt):LongInt
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 7
   callparan "LongInt" LOC_INVALID
      ordconstn "LongInt" LOC_CONST
         value = 0
)",
         {3138}},
        {"a QWord constant divided by a small positive one is unsigned",
         [] { return divide(-1, 2, predef_qword); }, R"(
ordconstn "Int64" LOC_CONST
   value = 9223372036854775807
)"},
        {"the least Int64 divided by -1 wraps", [=] { return divide(least, -1, predef_int64); },
         R"(
ordconstn "Int64" LOC_CONST
   value = -9223372036854775808
)"},
        {"the least Int64 mod -1 is 0", [=] { return modulo(least, -1, predef_int64); }, R"(
ordconstn "ShortInt" LOC_CONST
   value = 0
)"},
        {"1 shl 64 is 0",
         [] { return tshlshrnode::create(shln, int_const(1), int_const(64)); }, R"(
ordconstn "ShortInt" LOC_CONST
   value = 0
)"},
        {"1 shl 63 sets only the top bit",
         [] { return tshlshrnode::create(shln, int_const(1), int_const(63)); }, R"(
ordconstn "Int64" LOC_CONST
   value = -9223372036854775808
)"},
        {"a negative count shifts everything out",
         [] { return tshlshrnode::create(shrn, int_const(-1), int_const(-1)); }, R"(
ordconstn "ShortInt" LOC_CONST
   value = 0
)"},
        {"-1 shr 60 is logical on 64 bits",
         [] { return tshlshrnode::create(shrn, int_const(-1), int_const(60)); }, R"(
ordconstn "ShortInt" LOC_CONST
   value = 15
)"},
        {"the negation of the least Int64 is itself",
         [=] { return tunaryminusnode::create(int_const(least, predef_int64)); }, R"(
ordconstn "Int64" LOC_CONST
   value = -9223372036854775808
)"},
        {"a real constant is negated in place",
         [] { return tunaryminusnode::create(real_const(2.5)); }, R"(
realconstn "Double" LOC_CREF
   value = -2.50000000000000E+000
)"},
        {"not 0 of Byte is -1 of the smallest signed type",
         [] { return tnotnode::create(int_const(0, predef_byte)); }, R"(
ordconstn "ShortInt" LOC_CONST
   value = -1
)"},
        {"not of a true constant is false, of any value but 0",
         [] { return tnotnode::create(int_const(256, predef_boolean16)); }, R"(
ordconstn "WordBool" LOC_CONST
   value = 0
)"},
        {"not of a character constant is a type mismatch",
         [] { return tnotnode::create(int_const(65, predef_char)); }, R"(
notn "Char" LOC_INVALID
   ordconstn "Char" LOC_INVALID
      value = 65
)",
         {4000}},
        {"not of a currency constant is a type mismatch",
         [] { return tnotnode::create(int_const(1, predef_s64currency)); }, R"(
ordconstn "Currency" LOC_INVALID
   value = 1
)",
         {4000}},
    };
    // The lambda is inside the test class, which gives it access to the protected passes.
    run_rows(*this, rows, [this](tnode* n) { return passes(n); });
}

TEST_F(MathNodes, DivisionByOneIsTheDividendAndItsRemainderZero) {
    // One parameter serves both trees, but load is called again for the second, because passes
    // deletes the first tree together with its load node.
    tparavarsym* w = param("W", predef_word);
    expect_outline(passes(tmoddivnode::create(divn, load(w), int_const(1))), R"(loadn "Word" LOC_REF
   symbol = W
)");
    // The zero takes the type of the dividend, Word, because that type can hold it.
    expect_outline(passes(tmoddivnode::create(modn, load(w), int_const(1))), R"(ordconstn "Word" LOC_CONST
   value = 0
)");
    // A subrange without 0 cannot hold the remainder.
    auto* five_to_ten = new torddef(s32bit, 5, 10);
    unittest::clear_shown();
    // Zero lies outside 5..10, so the constant can't take the dividend's type as it did for Word.
    // It gets ShortInt, the small type that other folded zeros have.
    EXPECT_EQ(passes(tmoddivnode::create(modn, var(five_to_ten), int_const(1))),
              R"(ordconstn "ShortInt" LOC_CONST
   value = 0
)");
    // A zero forced into 5..10 would be out of range, so the absence of an error is checked as
    // well as the outline.
    EXPECT_FALSE(failed);
    // A real is no integer: its division is refused, not folded.
    unittest::clear_shown();
    // The shortcut for a divisor of 1 must look at the dividend's type before it returns the
    // dividend, or this tree would pass as a plain load of the real.
    passes(tmoddivnode::create(divn, var(predef_s64real), int_const(1)));
    EXPECT_TRUE(failed);
    EXPECT_EQ(shown_numbers(math_messages), (std::vector<shown_message>{{4001, 1}}));
}

// The helper follows from the width and sign of both operands. Two operands that fit LongInt use
// the LongInt helper, unsigned ones use the DWord or QWord helper by width, and a signed operand
// beside a LongWord or QWord leads to the signed Int64 helper.
TEST_F(MathNodes, DivisionsBecomeTheHelperOfTheirOperandTypes) {
    struct Case {
        tnodetype kind;
        tdef* left;
        tdef* right;
        const char* helper;
        const char* result;
        std::vector<int32_t> messages;
    };
    // LongWord with LongInt is the case to watch: one reaches 2^32-1 and the other goes below
    // zero, so no 32-bit type holds both. They widen to Int64, and 4035 is shown. QWord with Int64
    // also ends in the signed helper, but without a message.
    const Case cases[] = {
        {divn, predef_longint, predef_longint, "$zvk_div_longint", "LongInt", {}},
        {modn, predef_smallint, predef_byte, "$zvk_mod_longint", "LongInt", {}},
        {divn, predef_ulong, predef_ulong, "$zvk_div_dword", "LongWord", {}},
        // A smaller unsigned operand joins the LongWord, the division stays unsigned.
        {divn, predef_ulong, predef_byte, "$zvk_div_dword", "LongWord", {}},
        {divn, predef_ulong, predef_longint, "$zvk_div_int64", "Int64", {4035}},
        {modn, predef_int64, predef_longint, "$zvk_mod_int64", "Int64", {}},
        {divn, predef_qword, predef_ulong, "$zvk_div_qword", "QWord", {}},
        {divn, predef_qword, predef_int64, "$zvk_div_int64", "Int64", {}},
    };
    for (const Case& c : cases) {
        unittest::clear_shown();
        // Variables are used because constants would be folded and never reach a helper.
        const std::string text = passes(tmoddivnode::create(c.kind, var(c.left), var(c.right)));
        const std::string what = std::string(c.helper) + " of " + c.left->type_description();
        // The outline prints a node's kind and its type side by side, so one search checks both
        // that a call was made and what it returns.
        EXPECT_NE(text.find(std::string("calln \"") + c.result + "\""), std::string::npos)
            << what << "\n" << text;
        EXPECT_NE(text.find("proc = " + std::string(c.helper)), std::string::npos) << what;
        std::vector<int32_t> numbers;
        for (const shown_message& m : shown_numbers(math_messages))
            numbers.push_back(m.nr);
        EXPECT_EQ(numbers, c.messages) << what;
    }
}

TEST_F(MathNodes, TheDivisorIsTheFirstArgument) {
    // Two named parameters, so that the arguments of the call can be told apart by symbol.
    tparavarsym* a = param("A", predef_longint);
    tparavarsym* b = param("B", predef_longint);
    tnode* n = tmoddivnode::create(divn, load(a), load(b));
    check(n);
    // The casts that follow are unchecked, so the test must stop here if the division was not
    // replaced by a call.
    ASSERT_EQ(n->nodetype, calln);
    auto* call = static_cast<tcallnode*>(n);
    // The chain's head is the last argument: the dividend.
    tcallparanode* last = call->params();
    ASSERT_TRUE(last && last->next());
    // For a div b the helper is thus called as (b, a): 7 div 2 passes 2 first and 7 second.
    // Swapping them would still compile and run but compute 2 div 7. The cast to a load also
    // relies on no conversion being put around a LongInt operand.
    EXPECT_EQ(static_cast<tloadnode*>(last->left)->symbol, a);
    EXPECT_EQ(static_cast<tloadnode*>(last->next()->left)->symbol, b);
    delete n;
}

TEST_F(MathNodes, ACurrencyQuotientIsScaledAgain) {
    tnode* n = tmoddivnode::create(divn, var(predef_s64currency), var(predef_s64currency));
    // Just the type check is run, because the first pass would go on to turn the inner division
    // into a helper call and hide the tree examined here.
    run_type_check(n);
    ASSERT_EQ(n->nodetype, muln);
    EXPECT_TRUE(n->flags.contains(nf_is_currency));
    auto* product = static_cast<taddnode*>(n);
    EXPECT_EQ(product->left->nodetype, divn);
    ASSERT_EQ(product->right->nodetype, ordconstn);
    EXPECT_EQ(static_cast<tordconstnode*>(product->right)->value, 10000);
    // The factor has the currency type as well, so both sides of the product agree.
    EXPECT_EQ(product->right->resultdef, predef_s64currency);
    delete n;
    // Its remainder keeps the scale; the helper works on Int64, the call stays currency.
    n = tmoddivnode::create(modn, var(predef_s64currency), var(predef_longint));
    check(n);
    ASSERT_EQ(n->nodetype, calln);
    EXPECT_EQ(n->resultdef, predef_s64currency);
    EXPECT_NE(dump(n).find("$zvk_mod_int64"), std::string::npos);
    delete n;
}

TEST_F(MathNodes, PowersOfTwoBecomeShiftsAndMasksWhenUnsigned) {
    // The rewrites depend on this switch; the end of the test turns it off to show the other path.
    current_settings.optimizer_switches.include(cs_opt_peephole);
    // 8 is 2^3, so the division becomes a shift right by 3. The parameter is V1 because it is the
    // first one this test makes.
    EXPECT_EQ(passes(tmoddivnode::create(divn, var(predef_ulong), int_const(8))),
              R"(shrn "LongWord" LOC_REG
   loadn "LongWord" LOC_REF
      symbol = V1
   ordconstn "LongInt" LOC_CONST
      value = 3
)");
    // The remainder by 8 is the low three bits, so the mask is 8 - 1 = 7: 13 mod 8 is 13 and 7,
    // which is 5.
    const std::string mask = passes(tmoddivnode::create(modn, var(predef_ulong), int_const(8)));
    EXPECT_NE(mask.find("andn"), std::string::npos) << mask;
    EXPECT_NE(mask.find("value = 7"), std::string::npos) << mask;
    // A signed dividend must keep the helper. Division truncates toward zero, so -7 div 8 is 0,
    // while an arithmetic shift of -7 by 3 rounds down to -1.
    const std::string sign = passes(tmoddivnode::create(divn, var(predef_longint), int_const(8)));
    EXPECT_NE(sign.find("$zvk_div_longint"), std::string::npos) << sign;
    // Without the optimizer the helper is called.
    current_settings.optimizer_switches.exclude(cs_opt_peephole);
    // The same tree as the first one in this test, so the switch is the only thing that can
    // explain the different result.
    const std::string plain = passes(tmoddivnode::create(divn, var(predef_ulong), int_const(8)));
    EXPECT_NE(plain.find("$zvk_div_dword"), std::string::npos) << plain;
}

// One left-shift helper can serve both signs, since moving bits left doesn't depend on how the top
// bit is read. The call must then be given back the type of the operand, or a QWord would turn
// signed.
TEST_F(MathNodes, ShiftsOfSixtyFourBitValuesCallTheirHelper) {
    tnode* n = tshlshrnode::create(shln, var(predef_qword), var(predef_byte));
    check(n);
    ASSERT_EQ(n->nodetype, calln);
    // The helper works on Int64; the value keeps its unsigned type.
    EXPECT_EQ(n->resultdef, predef_qword);
    auto* call = static_cast<tcallnode*>(n);
    EXPECT_EQ(call->routine_symbol->real_name(), "$zvk_shl_int64");
    // The count is the last argument, converted to LongInt.
    EXPECT_EQ(call->params()->left->resultdef, predef_longint);
    delete n;
    // A 32-bit shift stays; a count that is not constant needs more registers.
    tnode* s = tshlshrnode::create(shrn, var(predef_word), var(predef_longint));
    check(s);
    EXPECT_EQ(s->nodetype, shrn);
    // The Word operand is widened to LongInt, and the shift has that type.
    EXPECT_EQ(s->resultdef, predef_longint);
    EXPECT_EQ(s->expectloc, LOC_REGISTER);
    // Same shift with a constant count, made for comparison with the one above.
    tnode* k = tshlshrnode::create(shrn, var(predef_word), int_const(3));
    check(k);
    EXPECT_EQ(k->nodetype, shrn);
    // Compares the two needs instead of fixing their numbers: a count held in a variable has to be
    // loaded into a register, a constant one does not.
    EXPECT_GT(s->registers_int, k->registers_int);
    delete k;
    delete s;
}

TEST_F(MathNodes, UnaryMinusTypesAndLocations) {
    struct Case {
        tdef* operand;
        tdef* result;
        TCGLoc loc;
        int32_t ints;
        int32_t fpus;
    };
    // A 64-bit value needs a pair of integer registers, hence 2 for Int64 and Currency, while a
    // real needs one FPU register and no integer one. Byte is widened to LongInt, because the
    // negation of 200 is no Byte value.
    const Case cases[] = {
        {predef_s64real, predef_s64real, LOC_FPUREGISTER, 0, 1},
        {predef_int64, predef_int64, LOC_REGISTER, 2, 0},
        {predef_s64currency, predef_s64currency, LOC_REGISTER, 2, 0},
        {predef_byte, predef_longint, LOC_REGISTER, 1, 0},
    };
    for (const Case& c : cases) {
        tnode* n = tunaryminusnode::create(var(c.operand));
        check(n);
        EXPECT_FALSE(failed);
        EXPECT_EQ(n->resultdef, c.result) << c.operand->type_description();
        EXPECT_EQ(n->expectloc, c.loc) << c.operand->type_description();
        EXPECT_EQ(n->registers_int, c.ints) << c.operand->type_description();
        EXPECT_EQ(n->registers_fpu, c.fpus) << c.operand->type_description();
        delete n;
    }
    // The record needs nothing but one field, as no operator routine is declared for it.
    auto* table = new trecordsymtable(1);
    table->add_field(new tfieldvarsym("f", vs_value, predef_byte, {}));
    unittest::clear_shown();
    // A record may have an operator routine: without one it is not overloaded.
    passes(tunaryminusnode::create(var(new trecorddef(table))));
    EXPECT_TRUE(failed);
    // This number is asked for by itself because math_messages does not contain it.
    EXPECT_EQ(shown_numbers({3082}), (std::vector<shown_message>{{3082, 1}}));
}

// The zero must be negative for the sign of a zero result to be right. 0.0 - 0.0 is +0.0, which
// would be wrong for the negation of +0.0, while -0.0 - 0.0 is -0.0.
TEST_F(MathNodes, EmulatedNegationSubtractsFromMinusZero) {
    current_settings.module_switches.include(cs_fp_emulation);
    target_info.system = system_arm_linux;
    tnode* n = tunaryminusnode::create(var(predef_s64real));
    check(n);
    EXPECT_FALSE(failed);
    // The subtraction works on the FLOAT64 type of the system unit, so a conversion back to Double
    // becomes the root of the tree and the call sits below it.
    ASSERT_EQ(n->nodetype, typeconvn);
    EXPECT_EQ(n->resultdef, predef_s64real);
    auto* call = static_cast<tcallnode*>(static_cast<ttypeconvnode*>(n)->left);
    ASSERT_EQ(call->nodetype, calln);
    EXPECT_EQ(call->routine_symbol->real_name(), "$float64_sub");
    // (minuend, subtrahend): the chain's head is the variable, the next the zero.
    tnode* operand = call->params()->left;
    tnode* zero = call->params()->next()->left;
    // The constant may be wrapped in conversions to the helper's parameter type, so they are
    // peeled off until something else appears.
    while (zero->nodetype == typeconvn)
        zero = static_cast<ttypeconvnode*>(zero)->left;
    ASSERT_EQ(zero->nodetype, realconstn);
    const double value = static_cast<trealconstnode*>(zero)->value_real;
    // -0.0 compares equal to 0.0, so this line alone would accept either zero; the sign bit
    // checked next tells them apart.
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
    EXPECT_EQ(operand->resultdef, lookup_system_type("FLOAT64")->typedef_);
    delete n;

    // A software FPU setting takes the same path; Windows CE has a helper of its own.
    current_settings = initial_settings;
    // The settings have just been reset, so the FPU type has to select the emulation without the
    // module switch set earlier. The target is still ARM Linux.
    current_settings.fpu_type = fpu_soft;
    // A Single operand must select the 32-bit subtraction rather than the 64-bit one.
    n = tunaryminusnode::create(var(predef_s32real));
    check(n);
    EXPECT_NE(dump(n).find("$float32_sub"), std::string::npos) << dump(n);
    delete n;
    target_info.system = system_arm_wince;
    n = tunaryminusnode::create(var(predef_s64real));
    check(n);
    // The software FPU setting is still in force here, so the target has to be looked at before
    // the general emulation path. The call itself is the root, with no conversion around it.
    ASSERT_EQ(n->nodetype, calln);
    EXPECT_EQ(static_cast<tcallnode*>(n)->routine_symbol->real_name(), "$NEGD");
    delete n;
}

TEST_F(MathNodes, NotInvertsComparisonsItMayInvert) {
    // Makes the two operands from separate parameters, so neither side can be folded against the
    // other.
    auto comparison = [this](tnodetype kind, tdef* def) {
        return taddnode::create(kind, var(def), var(def));
    };
    auto set_of_bytes = new tsetdef(predef_byte, 255);
    struct Case {
        tnodetype kind;
        tdef* operands;
        tnodetype expected; ///< notn when the comparison stays under the not
    };
    // A comparison may be inverted when exactly one of it and its inverse is true. With a NaN, not
    // (a < b) is true but a >= b is false, so the order comparisons of reals stay; = and <> are
    // still opposites. Of the sets [1] and [2] neither includes the other, so not (a <= b) doesn't
    // mean a > b.
    const Case cases[] = {
        {ltn, predef_longint, gten},     {lten, predef_longint, gtn},
        {gtn, predef_longint, lten},     {gten, predef_longint, ltn},
        {equaln, predef_longint, unequaln}, {unequaln, predef_longint, equaln},
        // Sets: only (in)equality has an inverse; a <= b is inclusion.
        {lten, set_of_bytes, notn},      {equaln, set_of_bytes, unequaln},
        // Reals: with a NaN both a < b and a >= b are false.
        {ltn, predef_s64real, notn},     {gten, predef_s64real, notn},
        {equaln, predef_s64real, unequaln},
    };
    for (const Case& c : cases) {
        tnode* n = tnotnode::create(comparison(c.kind, c.operands));
        // The operands are typed; the comparison's own type check is the binary operator's.
        auto* cmp = static_cast<tbinarynode*>(static_cast<tnotnode*>(n)->left);
        // simplify decides by the operand types, so these must be set before it is called.
        run_type_check(cmp->left);
        run_type_check(cmp->right);
        // Calls the folding step directly, without the passes around it. It returns null when the
        // not has to stay.
        tnode* folded = static_cast<tnotnode*>(n)->simplify();
        if (c.expected == notn) {
            EXPECT_EQ(folded, nullptr) << static_cast<int>(c.kind);
            EXPECT_EQ(cmp->nodetype, c.kind);
        } else {
            // The comparison is inverted in place and handed out, so the very same node is
            // expected and not a copy.
            ASSERT_EQ(folded, cmp) << static_cast<int>(c.kind);
            EXPECT_EQ(folded->nodetype, c.expected);
            // Once handed out, the comparison no longer belongs to the not, so it is freed
            // separately from n. In the other branch it is still a child and goes with n.
            delete folded;
        }
        delete n;
    }
    // A double not cancels.
    tparavarsym* b = param("B", predef_boolean);
    // Both not nodes vanish and the original load remains as the root.
    expect_outline(passes(tnotnode::create(tnotnode::create(load(b)))), R"(loadn "Boolean" LOC_REF
   symbol = B
)");
}

TEST_F(MathNodes, NotLocations) {
    struct Case {
        tdef* operand;
        TCGLoc loc;
        int32_t ints;
    };
    // A Boolean result is left in the processor flags, and Int64 needs a register pair. Unlike
    // unary minus, not doesn't widen its operand: Word stays Word.
    const Case cases[] = {
        {predef_boolean, LOC_FLAGS, 1},
        {predef_int64, LOC_REGISTER, 2},
        {predef_word, LOC_REGISTER, 1},
    };
    for (const Case& c : cases) {
        tnode* n = tnotnode::create(var(c.operand));
        check(n);
        EXPECT_EQ(n->resultdef, c.operand);
        EXPECT_EQ(n->expectloc, c.loc) << c.operand->type_description();
        EXPECT_EQ(n->registers_int, c.ints) << c.operand->type_description();
        delete n;
    }
    unittest::clear_shown();
    // A real has no bitwise or logical not, so the operand is refused.
    passes(tnotnode::create(var(predef_s64real)));
    EXPECT_TRUE(failed);
    EXPECT_EQ(shown_numbers(math_messages), (std::vector<shown_message>{{4000, 1}}));
}

TEST_F(MathNodes, StoredNodesNeedTheirOperands) {
    // The node is type checked but gets no first pass, which would replace it with a helper call
    // and leave no mod node to store.
    tnode* n = tmoddivnode::create(modn, var(predef_longint), int_const(3));
    run_type_check(n);
    const std::string written = dump(n);
    const auto back = load_image(stored_image(n));
    ASSERT_NE(back, nullptr);
    // Comparing dumps covers the whole tree at once, operands and types included.
    EXPECT_EQ(dump(back.get()), written);

    // Each function leaves out one operand, and div/mod appears twice so that the left and the
    // right one are both covered.
    const std::vector<std::function<tnode*()>> damaged = {
        [] { return tmoddivnode::create(divn, nullptr, int_const(1)); },
        [] { return tmoddivnode::create(modn, int_const(1), nullptr); },
        [] { return tshlshrnode::create(shln, nullptr, int_const(1)); },
        [] { return tunaryminusnode::create(nullptr); },
        [] { return tnotnode::create(nullptr); },
    };
    // Reading must stop with the read error instead of returning a tree with a null operand, which
    // later passes would follow. The node is built inside the guarded call.
    for (const auto& make : damaged)
        unittest::expect_abort([&] { load_image(stored_image(make())); },
                               unittest::read_error_text);
}

} // namespace
} // namespace kqc
