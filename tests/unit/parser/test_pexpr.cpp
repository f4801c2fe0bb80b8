// The expression parser: how operators group, what literals become, designators and their
// errors at their columns, compound assignments (a designator with a call evaluated once),
// argument chains, properties and constant expressions.
#include <gtest/gtest.h>

#include "nodes/nmem.h"
#include "parser/pcall.h"
#include "parser/pexpr.h"
#include "symbols/defutil.h"
#include "nodes/ncnv.h"
#include "tests/unit/parser/parse_fixture.h"

namespace kqc::parsetest {
namespace {

/// The unit's declarations the cases use: integers A, B, C, a Boolean F, an array V, a record R
/// with field X, a pointer P to it, a class instance O without default property, a function G
/// and a global property GP over A.
class ExpressionParser : public ParseFixture {
  protected:
    // The symbols are global variables of the unit, entered before any source is opened. Source
    // text can use lower case because names are matched without regard to case.
    void SetUp() override {
        ParseFixture::SetUp();
        for (const char* name : {"A", "B", "C"})
            global_var(name, predef_longint);
        global_var("F", predef_boolean);
        global_var("I64", predef_int64);
        auto* array = new tarraydef(0, 9, predef_longint);
        array->set_element_def(predef_longint);
        global_var("V", array);
        auto* fields = new trecordsymtable(1);
        fields->add_field(new tfieldvarsym("X", vs_value, predef_longint, {}));
        record = new trecorddef(fields);
        global_var("R", record);
        global_var("P", new tpointerdef(record));
        // The class has no members at all, so both a field access and an index on O must fail.
        global_var("O", new tobjectdef(odt_class, "TC", nullptr));
        function = routine_of("G", {}, predef_longint);
        // Declared in the unit, so that it is visible there.
        function->change_owner(unit);
        // GP starts with empty access lists; a test that wants it readable or writable fills them
        // first.
        property = new tpropertysym("GP");
        property->propdef = predef_longint;
        unit->insert(property);
    }

    /// GP reads (and with `writable` writes) the variable A.
    void give_property_field_access(bool writable) {
        tsym* a = unit->find("A") ? static_cast<tsym*>(unit->find("A")) : nullptr;
        // The list holds a single load of A, so reading GP gives the same node as reading A, apart
        // from the property flag.
        property->propaccesslist[palt_read]->add_sym(sl_load, a);
        if (writable) property->propaccesslist[palt_write]->add_sym(sl_load, a);
    }

    /// The untyped operator tree of `source`: the parser's grouping, before any type check of
    /// the operators.
    std::string operators(const std::string& source) {
        open(source);
        // Starting at the comparison level, the loosest one, takes in every operator. The true
        // lets `=` count as one; with false it would end the expression.
        tnode* p = parse_sub_expression(opcompare, true);
        // Leftover text would mean that an operator was not taken, which the dump alone might not
        // show.
        EXPECT_EQ(token, _EOF) << source;
        std::string text = short_form(nodetest::dump(p));
        // The caller owns the tree, so it is freed once its text has been built.
        delete p;
        return text;
    }

    /// One factor of `source` with its type: "kind:type value".
    std::string factor(const std::string& source) {
        open(source);
        tnode* p = parse_factor(false);
        std::string out = short_form(nodetest::dump(p)) + " : " +
                          (p->resultdef ? p->resultdef->type_name() : "nil");
        delete p;
        return out;
    }

    /// The messages of `source` read as a full expression, whatever is left over.
    std::vector<tmessageat> diagnose(const std::string& source) {
        open(source);
        // Only the messages matter here, but the tree still belongs to the caller and has to be
        // freed.
        delete parse_full_expression();
        return messages();
    }

    trecorddef* record = nullptr;
    tprocdef* function = nullptr;
    tpropertysym* property = nullptr;
};

// Expected trees are written as kind(left, right), with the symbol name or the constant value
// after the kind.
struct tshapecase {
    const char* source;
    const char* tree;
};

TEST_F(ExpressionParser, OperatorsGroupByLevelAndToTheLeft) {
    // For a - b - c the outer node is the second minus with a - b as its left side. The same holds
    // for `**`, which groups to the left here and not to the right as in mathematics.
    const tshapecase cases[] = {
        {"a - b - c", "subn(subn(loadn A, loadn B), loadn C)"},
        {"a or b and c", "orn(loadn A, andn(loadn B, loadn C))"},
        {"a + b * c", "addn(loadn A, muln(loadn B, loadn C))"},
        // `in` binds like a comparison, so the second comparison takes the `in` as its left.
        {"a in b = f", "equaln(inn(loadn A, loadn B), loadn F)"},
        {"a ** b ** c", "starstarn(starstarn(loadn A, loadn B), loadn C)"},
        {"a div b mod c", "modn(divn(loadn A, loadn B), loadn C)"},
        {"a shl b xor c", "xorn(shln(loadn A, loadn B), loadn C)"},
        {"a <> b", "unequaln(loadn A, loadn B)"},
        {"a >< b / c", "slashn(symdifn(loadn A, loadn B), loadn C)"},
        {"(a + b) * c", "muln(addn(loadn A, loadn B), loadn C)"},
    };
    for (const tshapecase& c : cases)
        EXPECT_EQ(operators(c.source), c.tree) << c.source;
    // `is` and `as` are operators where classes are; they bind like multiplication.
    current_settings.mode_switches = objzvk_mode_switches;
    // `is` and `as` form one level and group to the left, and `+` is looser, so it ends up as the
    // outermost node.
    EXPECT_EQ(operators("a is b as c + a"), "addn(asn(isn(loadn A, loadn B), loadn C), loadn A)");
}

TEST_F(ExpressionParser, EqualSignEndsTheExpressionWhereTheCallerSaysSo) {
    // Needed where `=` belongs to the surrounding declaration: the expression stops at a, and the
    // sign is still the current token for the caller.
    open("a = b");
    tnode* p = parse_value_expression(false);
    EXPECT_EQ(p->nodetype, loadn);
    EXPECT_EQ(token, _EQUAL);
    delete p;
}

TEST_F(ExpressionParser, MacPasShortCircuitOperators) {
    // In this mode `|` and `&` are read as or and and.
    current_settings.mode_switches = macpas_mode_switches;
    open("f | f & f");
    tnode* p = parse_sub_expression(opcompare, true);
    ASSERT_EQ(p->nodetype, orn);
    EXPECT_TRUE(p->flags.contains(nf_short_bool));
    // The right operand is the `&` node, because it binds tighter. Both nodes carry the flag,
    // which sets them apart from plain `or` and `and`.
    EXPECT_TRUE(static_cast<tbinarynode*>(p)->right->flags.contains(nf_short_bool));
    delete p;
}

TEST_F(ExpressionParser, IntegerLiteralsTakeTheSmallestTypeThatHoldsThem) {
    // Signed types are tried before unsigned ones of the same size: 5 and 15 fit ShortInt, while
    // 255 is above 127 and becomes Byte. %101 is binary 4 + 1 = 5, and &17 is octal 8 + 7 = 15.
    const tshapecase cases[] = {
        {"255", "ordconstn 255 : Byte"},
        {"4294967295", "ordconstn 4294967295 : LongWord"},
        {"4294967296", "ordconstn 4294967296 : Int64"},
        {"18446744073709551615", "ordconstn 18446744073709551615 : QWord"},
        {"$FF", "ordconstn 255 : Byte"},
        {"%101", "ordconstn 5 : ShortInt"},
        {"&17", "ordconstn 15 : ShortInt"},
        // The sign is part of the literal, so the most negative Int64 is one constant.
        {"-9223372036854775808", "ordconstn -9223372036854775808 : Int64"},
        {"-2", "ordconstn -2 : ShortInt"},
    };
    for (const tshapecase& c : cases) {
        EXPECT_EQ(factor(c.source), c.tree) << c.source;
        EXPECT_TRUE(messages().empty()) << c.source;
    }
}

TEST_F(ExpressionParser, LiteralsBeyondSixtyFourBits) {
    // This is one more than the largest QWord, so a decimal literal turns into a real. Only the
    // node kind is compared, not how the value is printed.
    EXPECT_EQ(factor("18446744073709551616").substr(0, 10), "realconstn");
    // A hexadecimal literal that is too long does not become a real: it is reported, and the
    // constant 1 stands in so that parsing can go on.
    EXPECT_EQ(factor("$FFFFFFFFFFFFFFFFFF"), "ordconstn 1 : LongInt");
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{3204, 1}}));
}

TEST_F(ExpressionParser, MinusBeforeAPowerNegatesThePower) {
    // The power goes under the minus; with no operator routine for ** it is refused at the
    // operator, and the minus still stands at the sign.
    open("-2**a");
    tnode* p = parse_factor(false);
    EXPECT_EQ(p->nodetype, unaryminusn);
    // Column 3 is the `**` in -2**a. If the sign had been taken as part of the literal, the tree
    // would be a power with -2 on its left.
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{3082, 3}}));
    EXPECT_EQ(p->fileinfo.column, 1);
    delete p;
}

TEST_F(ExpressionParser, AssignmentStandsAtItsOperator) {
    EXPECT_EQ(shape("a := b"), "assignn(loadn A, loadn B)");
    // The two blanks move the operator to column 4, so its position differs from that of the left
    // side at column 1.
    open("a  := b");
    tnode* p = parse_full_expression();
    EXPECT_EQ(p->fileinfo.column, 4);
    EXPECT_EQ(static_cast<tbinarynode*>(p)->left->fileinfo.column, 1);
    delete p;
}

TEST_F(ExpressionParser, DesignatorsIndexFieldsAndDereferences) {
    // The dump does not name the field of a subscript, so the first two rows check only the path
    // that leads to it. A unary plus is kept as an addition to 0.
    const tshapecase cases[] = {
        {"r.x", "subscriptn(loadn R)"},
        {"p^.x", "subscriptn(derefn(loadn P))"},
        {"+a", "addn(ordconstn 0, loadn A)"},
        {"v[a]", "vecn(loadn V, loadn A)"},
        {"@a", "addrn(loadn A)"},
        {"not f", "notn(loadn F)"},
    };
    for (const tshapecase& c : cases)
        EXPECT_EQ(shape(c.source), c.tree) << c.source;
}

TEST_F(ExpressionParser, DesignatorErrorsAtTheirColumns) {
    struct tcase {
        const char* source;
        std::vector<tmessageat> expected;
    };
    // Most columns point at the token after the mark: 3 is the field in r.nofield and the index in
    // a[1]. For o[1] it is 2, the bracket, since the class cannot be indexed at all.
    const tcase cases[] = {
        {"r.nofield", {{5035, 3}}},
        // A field of a pointer without ^: the hint says what is missing.
        {"p.x", {{3205, 3}, {3126, 3}}},
        {"o[1]", {{3113, 2}}},
        {"unknown + 1", {{5000, 1}}},
        {")", {{3203, 1}}},
        {"a[1]", {{3205, 3}}},
        {"inherited", {{3072, 1}}},
    };
    for (const tcase& c : cases)
        EXPECT_EQ(diagnose(c.source), c.expected) << c.source;
}

TEST_F(ExpressionParser, StringLengths) {
    // message is 0 when the length is accepted, otherwise the number of the first report. A
    // refused length of 0 or 256 falls back to 255.
    struct tcase {
        const char* source;
        int32_t length;
        int32_t message;
    };
    const tcase cases[] = {{"string[10]", 10, 0}, {"string[255]", 255, 0},
                           {"string[0]", 255, 3041}, {"string[256]", 255, 3041},
                           {"string", 255, 0}};
    for (const tcase& c : cases) {
        open(c.source);
        tdef* def = nullptr;
        parse_string_length(def);
        ASSERT_EQ(def->typ, stringdef) << c.source;
        EXPECT_EQ(static_cast<tstringdef*>(def)->len, c.length) << c.source;
        // Length 255 must give the shared predefined type, with or without brackets, since other
        // code may compare definitions by address. Any other length gets a definition of its own.
        EXPECT_EQ(def == predef_shortstring, c.length == 255) << c.source;
        EXPECT_EQ(messages().empty(), c.message == 0) << c.source;
        if (c.message) {
            EXPECT_EQ(messages().front().number, c.message) << c.source;
        }
    }
}

TEST_F(ExpressionParser, CompoundAssignmentCopiesAPlainDesignator) {
    // Without this switch `+=` and its relatives are not read as assignments.
    current_settings.module_switches.include(cs_support_c_operators);
    EXPECT_EQ(shape("a += 1"), "assignn(loadn A, addn(loadn A, ordconstn 1))");
    // The whole designator appears twice, index included. That is harmless here, because reading V
    // and A again has no effect of its own.
    EXPECT_EQ(shape("v[a] -= b"), "assignn(vecn(loadn V, loadn A), subn(vecn(loadn V, loadn A), "
                                  "loadn B))");
    // The first 31 characters end just before the right operand, so the form in which the 3
    // arrives is left open.
    EXPECT_EQ(shape("a *= 3").substr(0, 31), "assignn(loadn A, muln(loadn A, ");
}

TEST_F(ExpressionParser, CompoundAssignmentEvaluatesACallInTheDesignatorOnce) {
    current_settings.module_switches.include(cs_support_c_operators);
    // Copying the designator as for v[a] would call g twice and could add to a different element
    // than the one that was read.
    const std::string tree = shape("v[g()] += 1");
    // Through a pointer temp: one call, the designator's address taken once.
    EXPECT_EQ(tree.substr(0, 6), "blockn") << tree;
    // Counts every "calln" in the dump. The search goes on one character past each hit, so the
    // loop always moves forward.
    std::size_t calls = 0;
    for (std::size_t at = tree.find("calln"); at != std::string::npos;
         at = tree.find("calln", at + 1))
        ++calls;
    EXPECT_EQ(calls, 1u) << tree;
    // The temp has to be both created and released within the block.
    EXPECT_NE(tree.find("tempcreaten"), std::string::npos) << tree;
    EXPECT_NE(tree.find("tempdeleten"), std::string::npos) << tree;
}

TEST_F(ExpressionParser, CompoundAssignmentToAPropertyIsReported) {
    current_settings.module_switches.include(cs_support_c_operators);
    // Access is given in both directions so that the error comes from the compound form and not
    // from a missing read or write list.
    give_property_field_access(true);
    EXPECT_EQ(diagnose("gp += 1"), (std::vector<tmessageat>{{4004, 1}}));
}

TEST_F(ExpressionParser, PropertiesReadAndWriteThroughTheirAccessLists) {
    give_property_field_access(true);
    open("gp");
    tnode* p = parse_factor(false);
    EXPECT_EQ(p->nodetype, loadn);
    // The flag is the only trace of the property once the access list has turned into a plain load
    // of A.
    EXPECT_TRUE(p->flags.contains(nf_isproperty));
    delete p;
    // The left side goes through the write list and not the read list; both happen to lead to A.
    EXPECT_EQ(shape("gp := 3"), "assignn(loadn A, ordconstn 3)");
}

TEST_F(ExpressionParser, PropertyWithoutReadAccessIsReported) {
    // GP has no access list in this test. Column 5 is the property itself and not the start of the
    // expression.
    EXPECT_EQ(diagnose("a + gp"), (std::vector<tmessageat>{{3059, 5}}));
}

TEST_F(ExpressionParser, ArgumentsChainLastFirst) {
    open("a, b, c)");
    // The third argument is the token that ends the list. The next check shows that it is left for
    // the caller to consume.
    tnode* chain = parse_call_arguments(false, false, _RKLAMMER);
    EXPECT_EQ(token, _RKLAMMER);
    // Each new argument is put in front of the chain, so the head is the last one written and
    // `right` leads back towards the first.
    EXPECT_EQ(short_form(nodetest::dump(chain)),
              "callparan(loadn C), callparan(loadn B), callparan(loadn A)");
    delete chain;
}

TEST_F(ExpressionParser, ColonFormatsAreFlagged) {
    open("a:5:2)");
    // The first flag allows the colon forms used for formatted output. The format values become
    // arguments of their own, so a:5:2 gives a chain of three.
    tnode* chain = parse_call_arguments(true, false, _RKLAMMER);
    auto* precision = static_cast<tcallparanode*>(chain);
    auto* width = static_cast<tcallparanode*>(precision->right);
    // Since the chain runs backwards, the value being formatted comes last, behind precision 2 and
    // width 5.
    auto* value = static_cast<tcallparanode*>(width->right);
    EXPECT_TRUE(precision->para_flags.contains(cpf_is_colon_para));
    EXPECT_TRUE(width->para_flags.contains(cpf_is_colon_para));
    EXPECT_FALSE(value->para_flags.contains(cpf_is_colon_para));
    EXPECT_EQ(value->left->nodetype, loadn);
    delete chain;
}

TEST_F(ExpressionParser, DispatchArgumentsMayBeEmptyOrNamed) {
    // Three arguments are read: 1, an empty one and a named one. The blank between the commas
    // still takes a place in the chain, filled by a node that stands for nothing.
    open("1, , Name := 2)");
    auto* chain = static_cast<tcallparanode*>(parse_call_arguments(false, true, _RKLAMMER));
    ASSERT_NE(chain->third, nullptr);
    EXPECT_EQ(chain->third->nodetype, stringconstn);
    // The name is stored in upper case, in the extra child `third`; the value 2 stays in `left`
    // like that of any argument.
    EXPECT_EQ(static_cast<tstringconstnode*>(chain->third)->value_str, "NAME");
    auto* empty = static_cast<tcallparanode*>(chain->right);
    EXPECT_EQ(empty->left->nodetype, nothingn);
    EXPECT_EQ(static_cast<tcallparanode*>(empty->right)->left->nodetype, ordconstn);
    // Both are global states that hold only while arguments are read. Left set, they would change
    // how the next expression is parsed.
    EXPECT_FALSE(named_arguments_allowed);
    EXPECT_FALSE(in_call_arguments);
    delete chain;
}

TEST_F(ExpressionParser, FunctionCallAndItsValue) {
    EXPECT_EQ(shape("g()"), "calln G:LongInt");
    EXPECT_EQ(shape("a := g"), "assignn(loadn A, calln G:LongInt)");
    // The address of a routine is its procedure value: the address node's check replaces itself.
    open("@g");
    tnode* p = parse_factor(false);
    // The address node is gone by now: what comes back is a conversion from routine to procedure
    // variable, with the load of G below it.
    ASSERT_EQ(p->nodetype, typeconvn);
    EXPECT_EQ(static_cast<ttypeconvnode*>(p)->convtype, tc_proc_2_procvar);
    EXPECT_EQ(static_cast<tunarynode*>(p)->left->nodetype, loadn);
    delete p;
}

TEST_F(ExpressionParser, AddressOfAnOverloadFollowsTheTargetType) {
    // G now has two versions, one without parameters and one with a Boolean. The type of PV is
    // what must pick the second.
    tprocdef* by_boolean = add_overload(function->procsym, {predef_boolean}, predef_longint);
    auto* target = new tprocvardef(1);
    target->returndef = predef_longint;
    target->parast->insert(new tparavarsym("x", 10, vs_value, predef_boolean, {}));
    // The ordered list is built from the parameter table, so it has to be renewed after a direct
    // insert or the new parameter would be missed.
    target->rebuild_para_list();
    global_var("PV", target);
    open("pv := @g");
    tnode* p = parse_full_expression();
    ASSERT_EQ(p->nodetype, assignn);
    tnode* value = static_cast<tbinarynode*>(p)->right;
    // Conversions to the procedure variable type may lie on top of the load, so they are stepped
    // over before the chosen routine is read.
    while (value->nodetype == typeconvn)
        value = static_cast<tunarynode*>(value)->left;
    ASSERT_EQ(value->nodetype, loadn);
    auto* load = static_cast<tloadnode*>(value);
    EXPECT_EQ(load->procdef, by_boolean);
    // The target type is handed down through a global while the right side is parsed. It must be
    // nil again, or a later @ would look for an overload matching PV.
    EXPECT_EQ(assignment_procvar_def, nullptr);
    delete p;
}

TEST_F(ExpressionParser, ConstantExpressions) {
    open("7");
    EXPECT_EQ(parse_integer_constant(), 7);
    open("'x'");
    // A character is a constant but not an integer, so 0 is returned along with the message.
    EXPECT_EQ(parse_integer_constant(), 0);
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{3203, 1}}));
    // An error the operand reported is not reported again.
    open("unknown");
    EXPECT_EQ(parse_integer_constant(), 0);
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{5000, 1}}));
    std::string s;
    open("'abc'");
    parse_string_constant(s);
    EXPECT_EQ(s, "abc");
    open("'q'");
    // A literal of one character has to give a string as well, although elsewhere it counts as a
    // Char.
    parse_string_constant(s);
    EXPECT_EQ(s, "q");
    open(" a");
    parse_string_constant(s);
    // The failed call empties s; otherwise "q" from the call before would still be there.
    EXPECT_EQ(s, "");
    // The leading blank puts a at column 2, which shows that the message points at the operand and
    // not at the start of the text.
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{3203, 2}}));
}


TEST_F(ExpressionParser, AFatalErrorMidwayFreesThePartlyBuiltTree) {
    // Each stops at the end of the text with the fatal syntax error; the sanitizer's leak check
    // at the end of the run sees whatever such a stop left behind.
    for (const char* source : {"v[(a + g(b", "a := [a, b .. c", "@(r.x", "string[a", "v[a, b",
                               "-2 ** (a", "a += (b"}) {
        // Needed for the last row, where `+=` has to be read as an operator before the text ends.
        current_settings.module_switches.include(cs_support_c_operators);
        open(source);
        // The exception leaves the parser before there is a result, so the delete never runs. The
        // parser itself has to free what it had built so far.
        EXPECT_THROW(delete parse_full_expression(), ECompilerAbort) << source;
        EXPECT_EQ(messages().back().number, 2003) << source;
    }
}


/// The kinds of symbols an identifier can name, each alone in the unit.
using IdentifierFactor = ExpressionParser;

TEST_F(IdentifierFactor, ConstantsBecomeConstantNodes) {
    unit->insert(tconstsym::create_ord("K", constord, 5, predef_longint));
    // The 2 is the length of the text, passed on its own beside the characters.
    unit->insert(tconstsym::create_string("S", conststring, "hi", 2));
    unit->insert(tconstsym::create_ptr("N", constnil, nullptr, nullptr));
    auto* colours = new tenumdef();
    unit->insert(new tenumsym("RED", colours, 0));
    unit->insert(new tenumsym("GREEN", colours, 1));
    const tshapecase cases[] = {
        {"k", "ordconstn 5 : LongInt"},
        {"s", "stringconstn : Constant String"},
        {"n", "niln : Pointer"},
        {"green", "ordconstn 1"},
        {"true", "ordconstn 1 : Boolean"},
        {"'c'", "ordconstn 99 : Char"},
    };
    for (const tshapecase& c : cases) {
        const std::string got = factor(c.source);
        // Only the start is compared, up to the length of the expected text. That lets a row leave
        // out the type name, as the one for green does.
        EXPECT_EQ(got.substr(0, std::strlen(c.tree)), c.tree) << c.source;
    }
}

TEST_F(IdentifierFactor, FunctionNameStandsForResultOrCall) {
    // The fixture's routine becomes a function returning LongInt, so that its name can mean either
    // the result variable or a call.
    routine->proctypeoption = potype_function;
    routine->returndef = predef_longint;
    // Inside the function the name TestProc finds this variable first. Result is a second
    // variable, marked with one option more.
    auto* funcret = new tlocalvarsym("TestProc", vs_value, predef_longint, {vo_is_funcret});
    routine->localst->insert(funcret);
    auto* result =
        new tlocalvarsym("Result", vs_value, predef_longint, {vo_is_funcret, vo_is_result});
    routine->localst->insert(result);
    // On the left of an assignment the name is the result variable, since a call cannot be
    // assigned to.
    EXPECT_EQ(shape("testproc := 1"), "assignn(loadn TestProc, ordconstn 1)");
    // The brackets settle the matter in every dialect used here: this is a recursive call.
    EXPECT_EQ(shape("a := testproc()"), "assignn(loadn A, calln TestProc:LongInt)");
    // Where a value is used, TP and Delphi call the function; the result variable stays.
    EXPECT_EQ(shape("a := testproc"), "assignn(loadn A, loadn TestProc)");
    current_settings.mode_switches = delphi_mode_switches;
    EXPECT_EQ(shape("a := testproc"), "assignn(loadn A, calln TestProc:LongInt)");
    // Result never stands for a call, so it stays readable in the dialect where the function's own
    // name no longer is.
    EXPECT_EQ(shape("a := result"), "assignn(loadn A, loadn Result)");
}

TEST_F(IdentifierFactor, TPProcvarModeAssignsTheRoutine) {
    auto* target = new tprocvardef(1);
    // PV has the shape of G, no parameters and a LongInt result, so the routine itself can be
    // assigned to it.
    target->returndef = predef_longint;
    target->proctypeoption = potype_function;
    global_var("PV", target);
    current_settings.mode_switches = tp_mode_switches;
    const std::string tp = shape("pv := g");
    // A call here would store the result of G where the routine is wanted.
    EXPECT_EQ(tp.find("calln"), std::string::npos) << tp;
    EXPECT_NE(tp.find("loadn G"), std::string::npos) << tp;
    current_settings.mode_switches = zvk_mode_switches;
    // The counterpart: the target is an integer in the other dialect, so the same bare name is
    // called.
    const std::string zvk = shape("a := g");
    EXPECT_NE(zvk.find("calln"), std::string::npos) << zvk;
}

TEST_F(IdentifierFactor, LabelDefinitionAndItsRedefinition) {
    auto* label = new tlabelsym("L1");
    routine->localst->insert(label);
    open("l1:");
    tnode* p = parse_factor(false);
    EXPECT_EQ(p->nodetype, labeln);
    EXPECT_TRUE(label->defined);
    // The symbol points to the node that defines it, which is compared before the node is freed.
    EXPECT_EQ(label->code, p);
    delete p;
    // The flag on the symbol outlives the node, so a second definition is noticed although the
    // first tree is gone.
    EXPECT_EQ(diagnose("l1:"), (std::vector<tmessageat>{{5020, 1}}));
}

TEST_F(IdentifierFactor, IndexedPropertyPassesItsIndexLast) {
    // The getter takes two integers, the bracket argument first and the fixed index of the
    // property second.
    auto* getter = routine_of("GETIT", {predef_longint, predef_longint}, predef_longint);
    getter->change_owner(unit);
    property->propoptions.include(ppo_hasparameters);
    property->propoptions.include(ppo_indexed);
    property->index = 7;
    property->indexdef = predef_longint;
    property->propaccesslist[palt_read]->add_sym(sl_call, getter->procsym);
    // The access list names both the symbol and the definition, so the exact routine is known
    // without choosing between overloads.
    property->propaccesslist[palt_read]->procdef = getter;
    open("gp[a]");
    tnode* p = parse_factor(false);
    ASSERT_EQ(p->nodetype, calln);
    EXPECT_TRUE(p->flags.contains(nf_isproperty));
    // The head of the chain is the last argument: the property's index.
    auto* call = static_cast<tcallnode*>(p);
    // A conversion may wrap the argument, so the loop goes down to the constant itself, which must
    // be 7 and not the a from the brackets.
    tnode* last = call->params()->left;
    while (last->nodetype == typeconvn)
        last = static_cast<tunarynode*>(last)->left;
    ASSERT_EQ(last->nodetype, ordconstn);
    EXPECT_EQ(static_cast<tordconstnode*>(last)->value, 7);
    delete p;
}

TEST_F(IdentifierFactor, DesignatorsToAccessListsAndBack) {
    open("v[3]");
    tnode* p = parse_factor(false);
    std::unique_ptr<tpropaccesslist> list = node_to_access_list(p);
    ASSERT_NE(list->first, nullptr);
    EXPECT_EQ(list->first->sltype, sl_load);
    // The list mirrors the path from left to right: first the load of V, then the index with its
    // value of 3.
    EXPECT_EQ(list->last->sltype, sl_vec);
    EXPECT_EQ(list->last->value, 3);
    tnode* back = nullptr;
    // The nil tree is the starting point; the list's first item then creates the load of V that
    // the index is put on.
    access_list_to_node(back, nullptr, list.get());
    EXPECT_EQ(short_form(nodetest::dump(back)), "vecn(loadn V, ordconstn 3)");
    // The rebuilt tree is separate from the parsed one, so both are freed.
    delete back;
    delete p;
    // An index that is no constant is stored as 0, with the error.
    open("v[a]");
    p = parse_factor(false);
    list = node_to_access_list(p);
    EXPECT_EQ(list->last->value, 0);
    // Column 3 is the a between the brackets, the part that would have to be constant.
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{3203, 3}}));
    delete p;
}


/// The fixture's routine as a method TestProc of class TCHILD, whose parent TPARENT has a field
/// FX and, unless a test takes it away, a method TestProc of its own. O2 is a TCHILD instance.
class ClassMembers : public ExpressionParser {
  protected:
    void SetUp() override {
        ExpressionParser::SetUp();
        parent = new tobjectdef(odt_class, "TPARENT", nullptr);
        parent->member_table->add_field(new tfieldvarsym("FX", vs_value, predef_longint, {}));
        // It has the same name as the fixture's routine, so a bare `inherited` in that routine
        // finds it in the parent.
        inherited_sym = new tprocsym("TestProc");
        parent->member_table->insert(inherited_sym);
        inherited_def = new tprocdef(2);
        inherited_def->proctypeoption = potype_procedure;
        // Symbol and definition refer to each other: this line gives the way from the definition
        // to its symbol, and add_procdef the way back.
        inherited_def->procsym = inherited_sym;
        inherited_def->_class = parent;
        inherited_def->change_owner(parent->member_table);
        inherited_sym->add_procdef(inherited_def);
        child = new tobjectdef(odt_class, "TCHILD", parent);
        // Makes the fixture's routine a method of the child, the context in which `inherited` and
        // self have a meaning.
        routine->_class = child;
        // Methods reach their instance through this hidden parameter; a field named alone is read
        // through it.
        param("$self", child, vs_value, {vo_is_self, vo_is_hidden_para});
        global_var("O2", child);
    }

    tobjectdef* parent = nullptr;
    tobjectdef* child = nullptr;
    tprocsym* inherited_sym = nullptr;
    tprocdef* inherited_def = nullptr;
};

/// The call in `tree` (after any conversions) and its flags.
tcallnodeflags call_flags_of(tnode* p) {
    // Only conversions are stepped through. Any other node ends the walk with nil.
    while (p && p->nodetype != calln)
        p = p->nodetype == typeconvn ? static_cast<tunarynode*>(p)->left : nullptr;
    // A tree without a call gives empty flags, so a test should check for a flag that is set
    // before it checks for one that is not.
    return p ? static_cast<tcallnode*>(p)->call_flags : tcallnodeflags{};
}

TEST_F(ClassMembers, FieldsThroughAnInstanceOrSelf) {
    // FX is declared in the parent while O2 is a child, so the lookup has to follow the ancestors.
    EXPECT_EQ(shape("o2.fx"), "subscriptn(loadn O2)");
    // Column 4 is the member name, just after the dot. The number differs from the 5035 given for
    // an unknown field of a record.
    EXPECT_EQ(diagnose("o2.nothere"), (std::vector<tmessageat>{{5038, 4}}));
    // Inside a method the member tables are on the stack: a field alone is self's.
    symtable_stack->push(parent->member_table);
    EXPECT_EQ(shape("fx"), "subscriptn(loadn $self)");
    // Taken off again so that the stack is as the fixture left it.
    symtable_stack->pop(parent->member_table);
}

TEST_F(ClassMembers, InheritedWithAndWithoutName) {
    open("inherited testproc");
    tnode* p = parse_factor(false);
    // The flag tells the call to take the parent's version. The bare form below carries a further
    // one, because it repeats the running method.
    EXPECT_TRUE(call_flags_of(p).contains(cnf_inherited));
    EXPECT_FALSE(call_flags_of(p).contains(cnf_anon_inherited));
    delete p;
    open("inherited;");
    p = parse_factor(false);
    EXPECT_TRUE(call_flags_of(p).contains(cnf_anon_inherited));
    // A global set while the bare form is handled. Left on, it would affect the calls parsed
    // afterwards.
    EXPECT_FALSE(inherited_pass_args);
    delete p;
    // The word `inherited` and the blank take ten characters, so the unknown name starts at column
    // 11.
    EXPECT_EQ(diagnose("inherited nothere"), (std::vector<tmessageat>{{5038, 11}}));
}

TEST_F(ClassMembers, AnonymousInheritedWithoutParentMethodDoesNothing) {
    // Renaming the parent's method leaves no TestProc there for the bare `inherited` to find.
    inherited_sym->set_real_name("Other");
    open("inherited;");
    tnode* p = parse_factor(false);
    // The bare form gives an empty node and no message, whereas a name that is written out and not
    // found is an error.
    EXPECT_EQ(p->nodetype, nothingn);
    EXPECT_TRUE(messages().empty());
    delete p;
}


TEST_F(IdentifierFactor, WriteThroughASetterPassesTheValueLast) {
    // The setter's two parameters are the bracket argument and the value to store, in that order.
    auto* setter = routine_of("SETIT", {predef_longint, predef_longint});
    setter->change_owner(unit);
    property->propoptions.include(ppo_hasparameters);
    // No write access of its own: the overridden property's setter is used.
    auto* base = new tpropertysym("BASEGP");
    base->propdef = predef_longint;
    unit->insert(base);
    base->propaccesslist[palt_write]->add_sym(sl_call, setter->procsym);
    base->propaccesslist[palt_write]->procdef = setter;
    property->overriddenpropsym = base;
    open("gp[a] := b");
    // One factor covers the whole statement: because a setter is called, the parser also reads
    // `:=` and b, and the end of the text is checked below.
    tnode* p = parse_factor(false);
    ASSERT_EQ(p->nodetype, calln);
    EXPECT_TRUE(p->flags.contains(nf_isproperty));
    auto* call = static_cast<tcallnode*>(p);
    // GP itself has no write list, so this symbol can only have come from the overridden property.
    EXPECT_EQ(call->routine_symbol, setter->procsym);
    // The head of the chain is the value, then the bracket argument.
    tnode* value = call->params()->left;
    while (value->nodetype == typeconvn)
        value = static_cast<tunarynode*>(value)->left;
    ASSERT_EQ(value->nodetype, loadn);
    // Finding B at the head shows that the value was added after the bracket argument a.
    EXPECT_EQ(static_cast<tloadnode*>(value)->symbol->real_name(), "B");
    EXPECT_EQ(token, _EOF);
    delete p;
}


TEST_F(IdentifierFactor, IndexingAClassReadsItsDefaultProperty) {
    auto* getter = routine_of("GETITEM", {predef_longint}, predef_longint);
    getter->change_owner(unit);
    auto* cls = new tobjectdef(odt_class, "TLIST", nullptr);
    auto* items = new tpropertysym("ITEMS");
    // The property needs both options: parameters so that it takes an index, and the default mark
    // so that brackets on the instance alone reach it.
    items->propdef = predef_longint;
    items->propoptions.include(ppo_hasparameters);
    items->propoptions.include(ppo_defaultproperty);
    items->propaccesslist[palt_read]->add_sym(sl_call, getter->procsym);
    items->propaccesslist[palt_read]->procdef = getter;
    cls->member_table->insert(items);
    global_var("L", cls);
    // No property is named in the source; the brackets after the instance are enough.
    open("l[2]");
    tnode* p = parse_factor(false);
    ASSERT_EQ(p->nodetype, calln);
    EXPECT_TRUE(p->flags.contains(nf_isproperty));
    auto* call = static_cast<tcallnode*>(p);
    // The getter has to run on an instance, so the load of L moves from the left of the brackets
    // into the call.
    ASSERT_NE(call->methodpointer, nullptr);
    EXPECT_EQ(call->methodpointer->nodetype, loadn);
    EXPECT_EQ(token, _EOF);
    delete p;
}

} // namespace
} // namespace kqc::parsetest
