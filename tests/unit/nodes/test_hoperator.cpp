// Tests of operator overloading: which operator and operand combinations user routines may
// serve, which operator declarations are acceptable, and operator expressions turned into calls
// of operator routines (`<>` through `=` and not, the comparison retried with its operands
// exchanged, error 3082 when nothing serves it).
#include "nodes/hoperator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nodes/nadd.h"
#include "nodes/nmat.h"
#include "tests/unit/nodes/call_fixture.h"

namespace kqc {
namespace {

using namespace nodetest;
using namespace calltest;

// Fixture that calls the operator resolvers directly. `binary` builds an expression whose operands
// are typed while the node itself is still unchecked, and `resolved` hands it to the resolver and
// settles who owns what. Routines have to be declared with `operator_routine` before the
// expression is resolved.
class Operators : public CallFixture {
  protected:
    trecorddef* rec = nullptr;
    tarraydef* dynarray = nullptr;
    tarraydef* chars = nullptr;
    tobjectdef* cls = nullptr;

    void SetUp() override {
        CallFixture::SetUp();
        rec = pair_record();
        cls = class_type("TThing");
        declare_in(unit, [&] {
            dynarray = new tarraydef(0, -1, predef_longint);
            // This option is what makes the type a dynamic array. The same bounds 0..-1 without it
            // describe an open array parameter in the call tests.
            dynarray->arrayoptions.include(ado_IsDynamicArray);
            dynarray->set_element_def(predef_longint);
            // Bounds 0 to 9 make this a fixed array of ten Chars, in contrast to the dynamic array
            // above.
            chars = new tarraydef(0, 9, predef_longint);
            chars->set_element_def(predef_char);
        });
    }

    /// An operator routine `op` of the unit taking `params`.
    tprocdef* operator_routine(ttoken op, const std::vector<para>& params, tdef* result) {
        const std::string name = "$" + std::string(operator_symbol_names[op]);
        // An existing symbol is reused, so a second routine for the same operator becomes an
        // overload of the first; the ambiguity test relies on this for its two `-` routines. The
        // cast gives null when nothing is found, and a new symbol is then made.
        auto* sym = dynamic_cast<tprocsym*>(unit->find(symbol_key(name)));
        if (!sym) sym = proc_symbol(name);
        tprocdef* pd = declare(sym, params, result);
        pd->proctypeoption = potype_operator;
        return pd;
    }

    /// `kind` of loads of new locals of the two types, the operands type-checked.
    tnode* binary(tnodetype kind, tdef* l, tdef* r) {
        // The number keeps names apart when a test builds several expressions: the first call
        // makes L1 and R1, the second L2 and R2.
        const std::string nr = std::to_string(++locals_);
        tnode* n = taddnode::create(kind, load(local_var("L" + nr, l)),
                                    load(local_var("R" + nr, r)));
        run_type_check(static_cast<tbinarynode*>(n)->left);
        run_type_check(static_cast<tbinarynode*>(n)->right);
        return n;
    }

    /// `resolve_binary_operator` on `n`; the replacement when it resolved, type-checked (the old
    /// node freed), else `n` itself.
    tnode* resolved(tnode* n, bool& qualified) {
        tnode* p = n;
        // `qualified` says that user routines may serve these operands, not that one was found. It
        // is also true when the replacement is an empty statement after error 3082.
        qualified = resolve_binary_operator(p);
        // A changed pointer is the sign of a replacement. The caller's old pointer is dead from
        // here on, so tests may use and delete only the returned node.
        if (p != n) {
            delete n;
            check(p);
        }
        return p;
    }

  private:
    // GoogleTest builds a new fixture object for each test, so numbering restarts at 1. The
    // expected outline with L1 and R1 depends on that.
    int locals_ = 0;
};

TEST_F(Operators, TheNamesOfOperatorNodes) {
    // The last row is a kind with no operator, which must still fill in a text.
    const std::pair<tnodetype, const char*> rows[] = {
        {addn, "+"}, {unequaln, "<>"}, {caretn, "^"}, {asn, "as"}, {assignn, ":="},
        {calln, "<unknown>"},
    };
    for (const auto& [kind, text] : rows) {
        // Declared inside the loop so that no row can pass on text left by the row before.
        std::string name;
        operator_name_of_node(kind, name);
        EXPECT_EQ(name, text) << nodetype_names[kind];
    }
}

TEST_F(Operators, WhichOperandsUserRoutinesMayServe) {
    // The node kinds stand beside the types because a type alone can't tell a nil literal from a
    // pointer variable: the nil row passes the untyped pointer type with `niln`.
    struct Case {
        const char* what;
        tnodetype kind;
        tdef* left;
        tnodetype left_kind;
        tdef* right;
        tnodetype right_kind;
        bool overloadable;
    };
    // The rows come in near pairs that differ in one point. Classes and dynamic arrays refuse
    // comparison, which has a built-in meaning, but accept `+`; a char array refuses an integer
    // partner but accepts a record.
    const Case cases[] = {
        {"records", equaln, rec, loadn, rec, loadn, true},
        {"integer + record: the record decides", addn, predef_longint, loadn, rec, loadn, true},
        {"integers", addn, predef_longint, loadn, predef_longint, loadn, false},
        {"** always", starstarn, predef_longint, loadn, predef_longint, loadn, true},
        {"dynamic array = nil", equaln, dynarray, loadn, predef_void_pointer, niln, false},
        {"dynamic arrays <>", unequaln, dynarray, loadn, dynarray, loadn, false},
        {"dynamic arrays +", addn, dynarray, loadn, dynarray, loadn, true},
        {"char array + integer", addn, chars, loadn, predef_longint, loadn, false},
        {"char array + record", addn, chars, loadn, rec, loadn, true},
        {"classes =", equaln, cls, loadn, cls, loadn, false},
        {"classes +", addn, cls, loadn, cls, loadn, true},
        {"pointers", subn, predef_void_pointer, loadn, predef_void_pointer, loadn, false},
        {"pchar + string", addn, predef_char_pointer, loadn, predef_shortstring, loadn, false},
        {"pointer + string", addn, predef_void_pointer, loadn, predef_shortstring, loadn, true},
        {"strings", addn, predef_shortstring, loadn, predef_ansistring, loadn, false},
        {"string * record", muln, predef_shortstring, loadn, rec, loadn, true},
        {"reals", slashn, predef_s64real, loadn, predef_s64real, loadn, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_binary_operator_overloadable(c.kind, c.left, c.left_kind, c.right,
                                                  c.right_kind),
                  c.overloadable)
            << c.what;
    EXPECT_TRUE(is_unary_operator_overloadable(unaryminusn, rec));
    // A unary minus is accepted under the binary kind `subn` too, whereas `addn` with the same
    // record is refused below.
    EXPECT_TRUE(is_unary_operator_overloadable(subn, rec));
    EXPECT_FALSE(is_unary_operator_overloadable(unaryminusn, predef_longint));
    EXPECT_FALSE(is_unary_operator_overloadable(notn, predef_s64real));
    EXPECT_FALSE(is_unary_operator_overloadable(addn, rec));
}

TEST_F(Operators, WhichDeclarationsAreAcceptable) {
    struct Case {
        const char* what;
        ttoken op;
        std::vector<para> params;
        tdef* result;
        bool acceptable;
    };
    // The parameter count separates the forms: one for unary minus and `:=`, whose target is the
    // result type, and two for a binary operator. Operand types that are refused in expressions,
    // such as two integers for `+`, are refused here as well.
    const Case cases[] = {
        {"+ of records", _PLUS, {{rec}, {rec}}, rec, true},
        {"+ of integers", _PLUS, {{predef_longint}, {predef_longint}}, predef_longint, false},
        {"unary - of a record", _MINUS, {{rec}}, rec, true},
        {":= from an integer to a record", _ASSIGNMENT, {{predef_longint}}, rec, true},
        {":= between integers: built in", _ASSIGNMENT, {{predef_smallint}}, predef_longint,
         false},
        {"in", _OP_IN, {{rec}, {rec}}, predef_boolean, false},
        {"is", _OP_IS, {{rec}, {rec}}, predef_boolean, false},
        {"as", _OP_AS, {{rec}, {rec}}, rec, false},
        {"^", _CARET, {{rec}, {rec}}, rec, false},
        {"<> of its own", _UNEQUAL, {{rec}, {rec}}, predef_boolean, false},
        {"three parameters", _PLUS, {{rec}, {rec}, {rec}}, rec, false},
    };
    // One symbol serves all rows because the operator under test is passed as a token, apart from
    // the routine's name.
    tprocsym* sym = proc_symbol("Op");
    for (const Case& c : cases)
        EXPECT_EQ(check_operator_header(declare(sym, c.params, c.result), c.op), c.acceptable)
            << c.what;
}

TEST_F(Operators, EqualityOfRecordsCallsTheRoutineAndUnequalNegatesIt) {
    // Only `=` is declared, so the `<>` below can't be served by a routine of its own.
    operator_routine(_EQUAL, {{rec}, {rec}}, predef_boolean);
    bool qualified = false;
    tnode* eq = resolved(binary(equaln, rec, rec), qualified);
    EXPECT_TRUE(qualified);
    EXPECT_FALSE(failed);
    // Arguments print last to first, so R1 stands above L1 although L1 is the left operand.
    expect_outline(outline(eq), R"((calln, resultdef = "Boolean"
   proc = operator =(<record type>, <record type>):Boolean
   left =
   (callparan, resultdef = "<record type>"
      (loadn, resultdef = "<record type>"
         symbol = R1
         nil
      )
   )
   (callparan, resultdef = "<record type>"
      (loadn, resultdef = "<record type>"
         symbol = L1
         nil
      )
   )
)
)");
    delete eq;
    tnode* ne = resolved(binary(unequaln, rec, rec), qualified);
    EXPECT_TRUE(qualified);
    // Fatal on failure, because the cast on the next line holds only for a unary node.
    ASSERT_EQ(ne->nodetype, notn);
    EXPECT_EQ(static_cast<tunarynode*>(ne)->left->nodetype, calln);
    delete ne;
    // Classes compare as built in: nothing is resolved.
    tnode* classes = binary(equaln, cls, cls);
    // With nothing resolved the helper returns the same node undeleted, so the test still owns it
    // and frees it below.
    EXPECT_EQ(resolved(classes, qualified), classes);
    EXPECT_FALSE(qualified);
    delete classes;
}

TEST_F(Operators, AComparisonIsRetriedWithItsOperandsExchanged) {
    struct Case {
        const char* what;
        tnodetype kind;
        ttoken declared;
        bool served;
    };
    const Case cases[] = {
        {"R < I served by > (I, R)", ltn, _GT, true},
        {"R <= I served by >= (I, R)", lten, _GTE, true},
        {"R < I not served by >= (I, R)", ltn, _GTE, false},
        {"R = I: = (I, R) is a candidate, so nothing is retried", equaln, _EQUAL, false},
        {"R - I: subtraction is never exchanged", subn, _MINUS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only this case's routine is declared.
        tprocdef* declared = operator_routine(
            c.declared, {{predef_longint, vs_value, {}, nullptr, "i"}, {rec}}, predef_boolean);
        // Drops the messages of earlier rows, so the count of 1 below belongs to this row alone.
        unittest::clear_shown();
        bool qualified = false;
        tnode* n = resolved(binary(c.kind, rec, predef_longint), qualified);
        EXPECT_TRUE(qualified);
        if (c.served) {
            ASSERT_EQ(n->nodetype, calln) << dump(n);
            auto* call = static_cast<tcallnode*>(n);
            // The written left operand, the record, is now the second argument.
            EXPECT_EQ(visible_argument(call, 1)->resultdef, predef_longint);
            EXPECT_EQ(visible_argument(call, 2)->resultdef, rec);
            // `binary` names left operands with L, so the first letter proves which operand moved;
            // the number after it changes from row to row.
            EXPECT_EQ(static_cast<tloadnode*>(visible_argument(call, 2)->left)->symbol->real_name()[0],
                      'L');
        } else {
            EXPECT_EQ(n->nodetype, nothingn);
            EXPECT_EQ(times_message_shown(msgid::parser_e_operatorisnotoverloaded), 1);
        }
        delete n;
        // A leftover routine would spoil later rows: `>` from the first row would serve the third,
        // which expects failure. The call node is freed first, as it refers to the routine.
        unit->delete_sym(declared->procsym);
    }
}

TEST_F(Operators, UnaryOperatorsAndAmbiguousRoutines) {
    operator_routine(_OP_NOT, {{rec}}, rec);
    tnode* operand = load(local_var("A", rec));
    run_type_check(operand);
    tnode* n = tnotnode::create(operand);
    // The steps of `resolved` are written out here because that helper calls the binary resolver.
    tnode* p = n;
    EXPECT_TRUE(resolve_unary_operator(p));
    // Fatal, because without a replacement `p` and `n` are one node and deleting `n` would leave
    // `p` dangling.
    ASSERT_NE(p, n);
    delete n;
    check(p);
    ASSERT_EQ(p->nodetype, calln);
    EXPECT_EQ(static_cast<tprocdef*>(static_cast<tcallnode*>(p)->routine_def)->full_name(false),
              "operator not(<record type>):<record type>");
    delete p;
    // Two routines that serve it equally well (the record is the exact type of both): 4057 and
    // both listed.
    operator_routine(_MINUS, {{rec}}, rec);
    // The operand is a variable, so it fits the `var` parameter as well as the value one, and the
    // differing result types don't break the tie.
    operator_routine(_MINUS, {{rec, vs_var}}, predef_longint);
    tnode* m_operand = load(local_var("B", rec));
    run_type_check(m_operand);
    tnode* m = tunaryminusnode::create(m_operand);
    p = m;
    EXPECT_TRUE(resolve_unary_operator(p));
    delete m;
    EXPECT_EQ(times_message_shown(msgid::type_e_cantdeterminewhich), 1);
    EXPECT_EQ(times_message_shown(msgid::sym_h_founddeclaration,
                                  {"operator -(<record type>):<record type>"}),
              1);
    EXPECT_EQ(times_message_shown(msgid::sym_h_founddeclaration,
                                  {"operator -(var <record type>):LongInt"}),
              1);
    // Ambiguity is reported, yet a call is still built.
    ASSERT_EQ(p->nodetype, calln);
    delete p;
    // Nothing serves it: 3082 and an empty statement. (The driver starts each node without an
    // error.)
    codegen_error = false;
    tnode* r_operand = load(local_var("C", rec));
    run_type_check(r_operand);
    // Both `-` routines hang on this one symbol, so removing it leaves none to serve the next
    // node.
    unit->delete_sym(unit->find("minus"));
    tnode* r = tunaryminusnode::create(r_operand);
    p = r;
    EXPECT_TRUE(resolve_unary_operator(p));
    delete r;
    EXPECT_EQ(p->nodetype, nothingn);
    // Messages aren't cleared in this test, so a count of 1 also shows that the ambiguous case did
    // not report this error.
    EXPECT_EQ(times_message_shown(msgid::parser_e_operatorisnotoverloaded), 1);
    delete p;
}

} // namespace
} // namespace kqc
