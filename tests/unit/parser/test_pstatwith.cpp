// With, try and asm statements: member scopes with and without temps, handlers and their
// classes, exception-block numbers, asm blocks with their register lists.
#include <gtest/gtest.h>

#include "arm/cgcpu.h"
#include "arm/rabase.h"
#include "arm/raarmgas.h"
#include "nodes/nflw.h"
#include "parser/parser.h"
#include "parser/pstatmnt.h"
#include "parser/pstatwith.h"
#include "symbols/symsym.h"
#include "tests/unit/parser/parse_fixture.h"

namespace kqc::parsetest {
namespace {

/// A record R with field X, a record R2 with field Y, a function G returning such a record, an
/// integer I, a class TE with field X and its subclass TF (instance O) with a field Z, an
/// integer type TI; the object mode, so that try and raise are keywords.
class ScopeStatements : public ParseFixture {
  protected:
    void SetUp() override {
        ParseFixture::SetUp();
        current_settings.mode_switches = objzvk_mode_switches;
        set_local("I", predef_longint);
        record = record_with("X");
        set_local("R", record);
        set_local("R2", record_with("Y"));
        routine_of("G", {}, record)->change_owner(unit);
        base = new tobjectdef(odt_class, "TE", nullptr);
        base->member_table->add_field(new tfieldvarsym("X", vs_value, predef_longint, {}));
        unit->insert(new ttypesym("TE", base));
        derived = new tobjectdef(odt_class, "TF", base);
        derived->member_table->add_field(new tfieldvarsym("Z", vs_value, predef_byte, {}));
        unit->insert(new ttypesym("TF", derived));
        set_local("O", derived);
        unit->insert(new ttypesym("TI", predef_longint));
    }

    static trecorddef* record_with(const char* field) {
        auto* fields = new trecordsymtable(1);
        fields->add_field(new tfieldvarsym(field, vs_value, predef_longint, {}));
        return new trecorddef(fields);
    }

    /// The short form of the statement `source`, "nil" for none.
    std::string statement(const std::string& source) {
        open(source);
        tnode* p = parse_statement();
        std::string text = p ? short_form(nodetest::dump(p)) : "nil";
        delete p;
        return text;
    }

    static int occurrences(const std::string& text, const std::string& word) {
        int n = 0;
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++n;
        return n;
    }

    std::vector<tmessageat> diagnose(const std::string& source) {
        open(source);
        delete parse_statement();
        return messages();
    }

    trecorddef* record = nullptr;
    tobjectdef* base = nullptr;
    tobjectdef* derived = nullptr;
};

TEST_F(ScopeStatements, WithOverAVariableNeedsNoTemp) {
    EXPECT_EQ(statement("with r do x := 1"), "assignn(subscriptn(loadn R), ordconstn 1)");
    // The second expression is resolved inside the first one's scope.
    EXPECT_EQ(statement("with r, r2 do y := x"),
              "assignn(subscriptn(loadn R2), subscriptn(loadn R))");
    EXPECT_TRUE(messages().empty());
    // The tables are gone afterwards.
    EXPECT_EQ(diagnose("x := 1"), (std::vector<tmessageat>{{5000, 1}}));
}

TEST_F(ScopeStatements, WithOverACallEvaluatesItOnce) {
    const std::string tree = statement("with g do x := 1");
    EXPECT_EQ(tree.substr(0, 9), "blockn(st");
    // One call, held by the first temp; the members reach it through the pointer temp.
    EXPECT_EQ(occurrences(tree, "calln"), 1) << tree;
    EXPECT_EQ(occurrences(tree, "tempcreaten"), 2) << tree;
    EXPECT_EQ(occurrences(tree, "tempdeleten"), 2) << tree;
    EXPECT_TRUE(messages().empty());
}

TEST_F(ScopeStatements, WithOverAnObjectOpensEveryAncestor) {
    open("with o do begin z := 1; x := 2 end");
    tnode* p = parse_statement();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(short_form(nodetest::dump(p)),
              "blockn(statementn(assignn(subscriptn(loadn O), ordconstn 1)), "
              "statementn(assignn(subscriptn(loadn O), ordconstn 2)))");
    delete p;
}

TEST_F(ScopeStatements, WithErrors) {
    EXPECT_EQ(statement("with 5 do i := 1"), "nil");
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{3079, 8}}));
    EXPECT_EQ(statement("with r do ;"), "errorn");
}

TEST_F(ScopeStatements, TryFinallyAndExcept) {
    EXPECT_EQ(statement("try i := 1 finally i := 2 end"),
              "tryfinallyn(blockn(statementn(assignn(loadn I, ordconstn 1))), "
              "blockn(statementn(assignn(loadn I, ordconstn 2))))");
    // An except part without handlers is the else block.
    EXPECT_EQ(statement("try except i := 2 end"),
              "tryexceptn(blockn, blockn(statementn(assignn(loadn I, ordconstn 2))))");
    EXPECT_TRUE(current_procinfo->flags.contains(pi_uses_exceptions));
}

TEST_F(ScopeStatements, OnHandlers) {
    open("try except on e: te do i := e.x; on tf do raise; else i := 3 end");
    tnode* p = parse_statement();
    EXPECT_TRUE(messages().empty());
    ASSERT_EQ(p->nodetype, tryexceptn);
    auto* handlers = static_cast<tonnode*>(static_cast<tloopnode*>(p)->right);
    ASSERT_NE(handlers, nullptr);
    EXPECT_EQ(handlers->excepttype, base);
    ASSERT_NE(handlers->excepTSymtable, nullptr);
    EXPECT_NE(handlers->excepTSymtable->find("E"), nullptr);
    ASSERT_NE(handlers->left, nullptr);
    EXPECT_EQ(static_cast<tonnode*>(handlers->left)->excepttype, derived);
    EXPECT_EQ(static_cast<tonnode*>(handlers->left)->excepTSymtable, nullptr);
    EXPECT_NE(static_cast<tloopnode*>(p)->third, nullptr);
    EXPECT_NE(block_type, bt_except);
    delete p;
}

TEST_F(ScopeStatements, HandlerClassErrors) {
    // Reported once the class name is read.
    const std::vector<tmessageat> no_class = {{4009, 21}};
    EXPECT_EQ(diagnose("try except on e: ti do ; end"), no_class);
    EXPECT_EQ(unittest::shown_lines[0].text, nodetest::message_text(4009, {"LongInt"}));
    EXPECT_EQ(diagnose("try except on e: nosuch do ; end"),
              (std::vector<tmessageat>{{5000, 18}, {4009, 25}}));
    EXPECT_EQ(unittest::shown_lines[1].text,
              nodetest::message_text(4009, {error_def->type_name()}));
    EXPECT_EQ(statement("try except on ti do ; end"), "tryexceptn(blockn, errorn)");
}

TEST_F(ScopeStatements, TryBlocksAreNumbered) {
    try_block_counter = 0;
    current_try_block = 7;
    open("try try except end finally end");
    delete parse_statement();
    // Outer try, inner try, its except part, the outer finally part.
    EXPECT_EQ(try_block_counter, 4);
    EXPECT_EQ(current_try_block, 7);
}

class AsmStatements : public ScopeStatements {
  protected:
    void SetUp() override {
        ScopeStatements::SetUp();
        raarmgas_init();
        current_settings.asm_mode = asmmode_standard;
        // The ARM code generator knows the register names of the lists after a block.
        cgcpu_init();
        code_generator->execution_weight = 1;
    }
    void TearDown() override {
        rabase_final();
        ScopeStatements::TearDown();
    }
};

TEST_F(AsmStatements, RegisterListNamesTheUsedRegisters) {
    open("asm\n  mov r0, r1 // end\n  .ascii 'end'\nend ['r0', 'R4', 'f0', 'xx']; i := 1");
    tnode* p = parse_statement();
    // The reader's start and finish notes, then the unknown register name.
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{7000, 1}, {7001, 1}, {7063, 24}}));
    EXPECT_EQ(token, _SEMICOLON);
    EXPECT_FALSE(in_asm_statement);
    ASSERT_EQ(p->nodetype, asmn);
    auto* node = static_cast<tasmnode*>(p);
    EXPECT_TRUE(regset_contains(node->used_regs_int, 0));
    EXPECT_TRUE(regset_contains(node->used_regs_int, 4));
    EXPECT_FALSE(regset_contains(node->used_regs_int, 1));
    for (unsigned r = 0; r < 8; ++r)
        EXPECT_TRUE(regset_contains(node->used_regs_fpu, r)) << r;
    EXPECT_TRUE(current_procinfo->flags.contains(pi_has_assembler_block));
    delete p;
}

TEST_F(AsmStatements, WithoutARegisterListTheVolatileRegistersAreUsed) {
    // The block's text is read a character beyond its `end`, as every block in a source has.
    open("asm end;");
    tnode* p = parse_statement();
    auto* node = static_cast<tasmnode*>(p);
    EXPECT_EQ(node->used_regs_int, param_manager->volatile_int_registers(pocall_none));
    EXPECT_EQ(token, _SEMICOLON);
    delete p;
}

TEST_F(AsmStatements, AModeWithoutReaderIsFatal) {
    current_settings.asm_mode = asmmode_i386_att;
    bool aborted = false;
    try {
        open("asm end");
        delete parse_statement();
    } catch (const ECompilerAbort&) {
        aborted = true;
    }
    EXPECT_TRUE(aborted);
    EXPECT_EQ(messages().front().number, 3127);
    EXPECT_FALSE(in_asm_statement);
}

TEST_F(AsmStatements, AssemblerFunctionResult) {
    tprocdef* pd = routine;
    pd->returndef = predef_longint;
    pd->proctypeoption = potype_function;
    auto* result = new tlocalvarsym("TestProc", vs_value, predef_longint, {vo_is_funcret});
    pd->localst->insert(result);
    pd->funcretsym = result;
    open("asm end;");
    delete parse_assembler_body();
    EXPECT_EQ(result->real_name(), "$hiddenresult");
    EXPECT_EQ(result->varstate, vs_initialised);
    EXPECT_TRUE(current_procinfo->flags.contains(pi_is_assembler));
}

} // namespace
} // namespace kqc::parsetest
