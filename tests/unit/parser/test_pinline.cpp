// Built-in routine parsing: argument forms, constants, New and Dispose with and without
// constructor names, SetLength, Copy, Exit and the loop exits per mode, with their errors.
#include <gtest/gtest.h>

#include "nodes/ninl.h"
#include "parser/pstatmnt.h"
#include "symbols/symsym.h"
#include "tests/unit/parser/parse_fixture.h"

namespace kqc::parsetest {
namespace {

/// A statement and the messages it must give.
struct tcase {
    const char* source;
    std::vector<tmessageat> expected;
};

/// Integers I, J, a short string S, an untyped pointer UP, a pointer PR to a record with an
/// ansistring field (so New must initialise it) and its type PREC, a dynamic array DA.
class BuiltinRoutines : public ParseFixture {
  protected:
    void SetUp() override {
        ParseFixture::SetUp();
        set_local("I", predef_longint);
        set_local("J", predef_longint);
        set_local("S", predef_shortstring);
        set_local("UP", predef_void_pointer);
        auto* fields = new trecordsymtable(1);
        fields->add_field(new tfieldvarsym("T", vs_value, predef_ansistring, {}));
        auto* pointer = new tpointerdef(new trecorddef(fields));
        set_local("PR", pointer);
        unit->insert(new ttypesym("PREC", pointer));
        auto* dynamic = new tarraydef(0, -1, predef_longint);
        dynamic->set_element_def(predef_longint);
        dynamic->arrayoptions.include(ado_IsDynamicArray);
        set_local("DA", dynamic);
    }

    std::string statement(const std::string& source) {
        open(source);
        tnode* p = parse_statement();
        std::string text = short_form(nodetest::dump(p));
        delete p;
        return text;
    }

    std::vector<tmessageat> diagnose(const std::string& source) {
        open(source);
        delete parse_statement();
        return messages();
    }
};

TEST_F(BuiltinRoutines, WriteArguments) {
    EXPECT_EQ(statement("write"), "inlinen");
    open("writeln(i:10:2)");
    tnode* p = parse_statement();
    ASSERT_EQ(p->nodetype, inlinen);
    EXPECT_EQ(static_cast<tinlinenode*>(p)->inlinenumber, inl_writeln);
    delete p;
}

TEST_F(BuiltinRoutines, SizeOfATypeIsAConstant) {
    open("i := sizeof(longint)");
    tnode* p = parse_statement();
    EXPECT_EQ(short_form(nodetest::dump(p)), "assignn(loadn I, ordconstn 4)");
    delete p;
}

TEST_F(BuiltinRoutines, NewAllocatesAndInitialises) {
    const std::string tree = statement("new(pr)");
    EXPECT_NE(tree.find("calln"), std::string::npos) << tree;
    EXPECT_EQ(tree.substr(0, 6), "blockn") << tree;
    EXPECT_TRUE(messages().empty());
    // The function form gives the pointer as the block's value.
    open("pr := new(prec)");
    tnode* p = parse_statement();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(p->nodetype, assignn);
    delete p;
}

TEST_F(BuiltinRoutines, Errors) {
    const tcase cases[] = {
        {"new(up)", {{3044, 7}}},
        {"new(i)", {{4008, 6}}},
        {"exit(5)", {{3080, 7}}},
        {"i := slice(da, 1)", {{3215, 17}}},
        {"setlength(s, 1, 2)", {{4000, 18}}},
        {"i := copy(da, 1)", {{3026, 16}}},
        {"leave", {{5000, 1}}},
        {"setlength()", {{3026, 11}}},
        {"i := typeinfo(i)", {{3024, 16}}},
    };
    for (const tcase& c : cases)
        EXPECT_EQ(diagnose(c.source), c.expected) << c.source;
}

TEST_F(BuiltinRoutines, RulesByMode) {
    current_settings.mode_switches = delphi_mode_switches;
    EXPECT_EQ(diagnose("new(up)"), (std::vector<tmessageat>{{3043, 7}}));
    current_settings.mode_switches = macpas_mode_switches;
    EXPECT_EQ(diagnose("break"), (std::vector<tmessageat>{{5000, 1}}));
    EXPECT_EQ(diagnose("exit(other)"), (std::vector<tmessageat>{{3207, 6}}));
    EXPECT_EQ(diagnose("exit(testproc)"), std::vector<tmessageat>{});
    EXPECT_EQ(statement("leave"), "breakn");
}

TEST_F(BuiltinRoutines, ExitInAnExceptPartDropsItsValue) {
    routine->returndef = predef_longint;
    routine->proctypeoption = potype_function;
    open("exit(5)");
    block_type = bt_except;
    tnode* p = parse_statement();
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{3153, 7}}));
    EXPECT_EQ(short_form(nodetest::dump(p)), "exitn");
    delete p;
}

TEST_F(BuiltinRoutines, CopyOfADynamicArrayPassesItsBounds) {
    open("da := copy(da)");
    tnode* p = parse_statement();
    EXPECT_TRUE(messages().empty());
    const std::string tree = short_form(nodetest::dump(p));
    // Start and count, both -1, are the last arguments: the chain holds them first.
    EXPECT_NE(tree.find("(callparan(ordconstn -1), callparan(ordconstn -1), callparan(addrn(rttin))"),
              std::string::npos)
        << tree;
    delete p;
}

TEST_F(BuiltinRoutines, SetLengthOfADynamicArrayStoresItsLengthsInATemp) {
    open("setlength(da, 3)");
    tnode* p = parse_statement();
    EXPECT_TRUE(messages().empty());
    const std::string tree = short_form(nodetest::dump(p));
    EXPECT_NE(tree.find("tempcreaten"), std::string::npos) << tree;
    EXPECT_NE(tree.find("ordconstn 3"), std::string::npos) << tree;
    delete p;
}

} // namespace
} // namespace kqc::parsetest
