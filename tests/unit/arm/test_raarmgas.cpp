// The ARM GNU-syntax inline assembler reader: asm blocks read through the statement parser into
// instruction and data items, with the messages users meet for operands, expressions,
// directives and references to Pascal symbols.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <string>

#include "arm/agarmgas.h"
#include "arm/raarmgas.h"
#include "asmout/aasmdata.h"
#include "parser/pstatwith.h"
#include "symbols/symsym.h"
#include "tests/unit/parser/parse_fixture.h"

namespace kqc::parsetest {
namespace {

/// The text of one item of a block: an instruction as the writer prints it (a local operand
/// as "local(NAME,offset,index)"), data and directives by kind; label numbers masked.
std::string item_text(tai* item) {
    switch (item->typ) {
    case ait_instruction: {
        // An instruction without a local operand takes the writer's own text. One with a local
        // operand is put together here instead, piece by piece, so that the symbol, its offset and
        // its index register show up in the expected strings.
        auto& instr = static_cast<taicpu&>(*item);
        bool has_local = false;
        for (int32_t i = 0; i < instr.ops; ++i)
            has_local |= instr.oper[i].typ == top_local;
        if (!has_local) {
            // The first character of the printed line is dropped and the next tab becomes a space,
            // which gives "mov r0,r1" as the cases spell it.
            std::string text = arm_gas_instruction_text(instr).substr(1);
            const std::size_t tab = text.find('\t');
            if (tab != std::string::npos) text[tab] = ' ';
            return text;
        }
        // Mnemonic, condition and postfix are joined in that order without separators, as in
        // "ldrb" or "movne"; operands follow after one space and then commas.
        std::string text = std::string(arm_mnemonics[instr.op()]) +
                           std::string(condition_names[instr.cond()]) +
                           std::string(postfix_names[instr.postfix]);
        for (int32_t i = 0; i < instr.ops; ++i) {
            const toper& o = instr.oper[i];
            text += i == 0 ? " " : ",";
            if (o.typ == top_local) {
                // For "ldr r0, LREC.B+2" the offset is 6: field B lies at 4 in the record, plus 2.
                // The index register prints as INVALID when the operand has none.
                text += "local(" + std::string(o.localoper->localsym->name()) + "," +
                        std::to_string(o.localoper->localsymofs) + "," +
                        asm_register_name(o.localoper->localindexreg) +
                        (o.localoper->localgetoffset ? ",offset" : "") + ")";
            } else {
                text += arm_gas_operand_text(o);
            }
        }
        return text;
    }
    case ait_label: return "label";
    case ait_const: {
        auto& c = static_cast<tai_const&>(*item);
        // A constant that names a symbol prints without its size, so ".long G" and ".word G" give
        // the same text; the two differ in the messages their cases expect.
        if (c.sym) return "const " + c.sym->name() + "+" + std::to_string(c.value);
        return "const" + std::to_string(c.size()) + " " + std::to_string(c.value);
    }
    case ait_string: {
        std::string text = "string ";
        // Bytes are taken as unsigned so that values from 128 up print as positive numbers.
        // Anything outside printable ASCII becomes a backslash and its decimal value: a tab is \9,
        // a closing zero \0.
        for (unsigned char ch : static_cast<tai_string&>(*item).str)
            text += ch >= 32 && ch < 127 ? std::string(1, static_cast<char>(ch))
                                         : "\\" + std::to_string(ch);
        return text;
    }
    case ait_align: return "align " + std::to_string(static_cast<tai_align&>(*item).aligntype);
    case ait_section:
        return std::string("section ") +
               (static_cast<tai_section&>(*item).sectype == sec_data ? "data" : "code");
    case ait_real_32bit: return "single " + std::to_string(static_cast<tai_real_32bit&>(*item).value);
    case ait_real_64bit: return "double " + std::to_string(static_cast<tai_real_64bit&>(*item).value);
    case ait_comp_64bit: return "comp " + std::to_string(static_cast<tai_comp_64bit&>(*item).value);
    case ait_symbol: return "global " + static_cast<tai_symbol&>(*item).sym->name();
    case ait_datablock:
        return std::string(static_cast<tai_datablock&>(*item).is_global ? "comm " : "lcomm ") +
               static_cast<tai_datablock&>(*item).sym->name() + "," +
               std::to_string(static_cast<tai_datablock&>(*item).size);
    // A kind not handled above still yields a text, so an unexpected item makes the comparison
    // fail with its kind number instead of vanishing.
    default: return "item " + std::to_string(item->typ);
    }
}

using lines = std::vector<std::string>;
using numbers = std::vector<int32_t>;

// One block and its outcome: the text between "asm" and "end", the item texts in order, and the
// message numbers in the order they were shown. An empty items list means that the block left
// nothing but markers, or no asm node.
struct readcase {
    const char* source;
    lines items;
    numbers messages;
};

class AsmReader : public ParseFixture {
  protected:
    // The base fixture must be set up first, since the symbols below go into its unit and routine.
    // The symbols declared here are shared by the tests; their names, sizes and offsets are
    // written into the expected texts.
    void SetUp() override {
        ParseFixture::SetUp();
        current_settings.mode_switches = objzvk_mode_switches;
        aasmcpu_init();
        raarmgas_init();
        current_settings.asm_mode = asmmode_standard;
        global = global_var("G", predef_longint);
        local = set_local("L", predef_longint);
        param("P", predef_byte);
        // A takes bytes 0 to 3 and B bytes 4 and 5, so the cases expect 4 for TR.B, 6 for TYPE TR
        // and 2 for TYPE TR.B. Adding or reordering fields changes all three.
        auto* fields = new trecordsymtable(1);
        fields->add_field(new tfieldvarsym("A", vs_value, predef_longint, {}));
        fields->add_field(new tfieldvarsym("B", vs_value, predef_word, {}));
        record = new trecorddef(fields);
        unit->insert(new ttypesym("TR", record));
        global_var("GR", record);
        set_local("LREC", record);
        unit->insert(tconstsym::create_ord("SEVEN", constord, 7, predef_longint));
        routine_of("CALLEE", {})->change_owner(unit);
        // Two overloads, so that taking the address of TWICE is ambiguous: the case with $TWICE
        // expects message 7032 and the longint version, the one declared first.
        tprocdef* twice = routine_of("TWICE", {predef_longint});
        twice->change_owner(unit);
        add_overload(twice->procsym, {predef_byte})->change_owner(unit);
        param("PR", record);
        // Declared as a Pascal label, so "PLABEL:" is accepted inside a block, while the
        // undeclared NOLABEL is reported.
        unit->insert(new tlabelsym("PLABEL"));
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the reader's state goes before the fixture it was
        // built on.
        rabase_final();
        ParseFixture::TearDown();
    }

    /// The items of `asm <body> end` and the numbers of the messages shown meanwhile.
    std::vector<std::string> read(const std::string& body) {
        std::vector<std::string> items;
        // Emptied per block, so a case is compared with its own messages and not with those of the
        // case before.
        shown.clear();
        try {
            // The newline before "end" closes a line comment at the end of the body, which would
            // otherwise swallow the "end".
            open("asm " + body + "\nend;");
            tnode* p = parse_asm_statement();
            // The parser must stop on the semicolon behind "end"; any other token means that the
            // reader took too much or too little of the source. An aborted block does not get this
            // far.
            EXPECT_EQ(token, _SEMICOLON) << body;
            if (p && p->nodetype == asmn)
                for (auto* i = static_cast<tai*>(static_cast<tasmnode*>(p)->p_asm->first()); i;
                     i = static_cast<tai*>(i->next))
                    if (i->typ != ait_marker) items.push_back(mask(item_text(i)));
            delete p;
        } catch (const ECompilerAbort&) {
            // Items are collected after the parser returns, so an aborted block yields just this
            // word, even if instructions before the fatal spot had been read.
            items.push_back("aborted");
        }
        // Runs after an abort too, so the fatal message is listed as well. Numbers 7000 and 7001
        // are left out and need no mention in the cases.
        for (const tmessageat& m : messages())
            if (m.number != 7000 && m.number != 7001) shown.push_back(m.number);
        return items;
    }

    // Label numbers depend on how many labels were made earlier, so they are replaced by "#". The
    // prefix is optional in the pattern: "j12" and ".Lj12" both become ".Lj#".
    static std::string mask(const std::string& text) {
        static const std::regex label(R"((\.L)?j[0-9]+\b)");
        return std::regex_replace(text, label, ".Lj#");
    }

    /// Each case's items and message numbers.
    void check_cases(const std::vector<readcase>& cases) {
        // The cases run one after another in the same fixture, so symbol state changed by one case
        // is seen by the next. The read has to come before the message check, because it fills the
        // list compared there.
        for (const readcase& c : cases) {
            EXPECT_EQ(read(c.source), c.items) << c.source;
            EXPECT_EQ(shown, c.messages) << c.source;
        }
    }

    tstaticvarsym* global = nullptr;
    tlocalvarsym* local = nullptr;
    trecorddef* record = nullptr;
    // Message numbers of the latest read, set by read() and compared by check_cases().
    std::vector<int32_t> shown;
};

// ---------------------------------------------------------------------------------------------
// Opcodes

TEST_F(AsmReader, OpcodesSplitIntoMnemonicConditionAndPostfix) {
    tarmattreader reader;
    // The table has to be built before the first lookup. A successful lookup leaves its result in
    // the reader's opcode, condition, postfix and token fields, which the rows check.
    reader.build_opcode_table();
    struct row {
        const char* word;
        TAsmOp op;
        TAsmCond cond;
        TOpPostfix postfix;
    };
    // The rows pick words that could be split in several ways. BLEQ is BL plus EQ, but BLE cannot
    // be BL, since E is no condition, and so is B plus LE. LDRB is an opcode of its own without
    // postfix, whereas in LDREQB the condition stands between LDR and the postfix B.
    for (const row& r : std::vector<row>{{"LDREQB", A_LDR, C_EQ, PF_B},
                                         {"LDRB", A_LDRB, C_None, PF_None},
                                         {"LDMFD", A_LDM, C_None, PF_FD},
                                         {"MOVS", A_MOV, C_None, PF_S},
                                         {"BLEQ", A_BL, C_EQ, PF_None},
                                         {"BLE", A_B, C_LE, PF_None},
                                         {"BLT", A_B, C_LT, PF_None},
                                         {"BL", A_BL, C_None, PF_None},
                                         {"ADDNES", A_ADD, C_NE, PF_S},
                                         {"STMDB", A_STM, C_None, PF_DB}}) {
        EXPECT_TRUE(reader.is_opcode(r.word)) << r.word;
        EXPECT_EQ(reader.current_opcode, r.op) << r.word;
        EXPECT_EQ(reader.current_condition, r.cond) << r.word;
        EXPECT_EQ(reader.current_postfix, r.postfix) << r.word;
        EXPECT_EQ(reader.token, AS_OPCODE);
    }
    // A word must be used up completely: LDREQBX begins like the valid LDREQB, but the X left over
    // makes it no opcode.
    for (const char* word : {"MOVX", "FOO", "NONE", "LDREQBX"})
        EXPECT_FALSE(reader.is_opcode(word)) << word;
}

TEST_F(AsmReader, EveryOpcodeIsReadBackFromItsMnemonic) {
    tarmattreader reader;
    reader.build_opcode_table();
    // Starts at 1, so entry 0 of the mnemonic table is not looked up.
    for (unsigned op = 1; op < tasmop_count; ++op) {
        std::string word(arm_mnemonics[op]);
        // The reader looks for an opcode in the first five letters of a word.
        EXPECT_LE(word.size(), 5u) << word;
        // The table is in lower case, while the lookup is given capitals here. The cast to
        // unsigned char keeps toupper within its defined range.
        for (char& c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(reader.is_opcode(word)) << word;
        EXPECT_EQ(reader.current_opcode, static_cast<TAsmOp>(op)) << word;
        // Catches a mnemonic that is taken for a shorter one plus a suffix, as LDRB would be if it
        // were read as LDR with postfix B.
        EXPECT_EQ(reader.current_condition, C_None) << word;
        EXPECT_EQ(reader.current_postfix, PF_None) << word;
    }
}

TEST_F(AsmReader, RegisterNamesAndAliases) {
    // Aliases are read in either case and printed as plain numbered registers: fp is r11, ip is
    // r12 and sp is r13.
    check_cases({
                           {"mov a1, A2", {"mov r0,r1"}, {}},
                           {"mov fp, ip", {"mov r11,r12"}, {}},
                           {"mov sp, r13", {"mov r13,r13"}, {}},
                           {"mvf f0, f7", {"mvf f0,f7"}, {}},
                       });
}

// ---------------------------------------------------------------------------------------------
// Operands

TEST_F(AsmReader, Operands) {
    // Most expected texts equal the source apart from spacing and register names. Others show a
    // conversion: r4-r6 is spelled out, 0x1F becomes 31, and 0b101 + 017 is 5 + 15 = 20, as a
    // leading zero means octal. The number of swi needs its "#"; without it the instruction is
    // dropped with message 7049.
    check_cases({
        {"ldr r0, [r1, #4]!", {"ldr r0,[r1, #4]!"}, {}},
        {"ldr r0, [r1], #4", {"ldr r0,[r1], #4"}, {}},
        {"ldr r0, [r1, r2]", {"ldr r0,[r1, r2]"}, {}},
        {"ldr r0, [r1, #-8]", {"ldr r0,[r1, #-8]"}, {}},
        {"ldr r0, [r1, -r2]", {"ldr r0,[r1, -r2]"}, {}},
        {"ldr r0, [r1, r2, lsl #2]", {"ldr r0,[r1, r2, lsl #2]"}, {}},
        {"ldr r0, [r1], -r2", {"ldr r0,[r1], -r2"}, {}},
        {"str r0, [r1]", {"str r0,[r1]"}, {}},
        {"stmfd sp!, {r4-r6, lr}", {"stmfd r13!,{r4,r5,r6,r14}"}, {}},
        {"ldmia r0, {r1, r3}", {"ldmia r0,{r1,r3}"}, {}},
        {"mov r0, r1, lsl #2", {"mov r0,r1,lsl #2"}, {}},
        {"add r0, r1, r2, ror r3", {"add r0,r1,r2,ror r3"}, {}},
        {"mov r0, r1, rrx", {"mov r0,r1,rrx"}, {}},
        {"mla r0, r1, r2, r3", {"mla r0,r1,r2,r3"}, {}},
        {"umull r0, r1, r2, r3", {"umull r0,r1,r2,r3"}, {}},
        {"mov r0, #0x1F", {"mov r0,#31"}, {}},
        {"mov r0, #0b101 + 017", {"mov r0,#20"}, {}},
        {"sfm f4, 4, [sp, #-48]!", {"sfm f4,4,[r13, #-48]!"}, {}},
        {"swi 0x900001", {}, {7049}},
        {"swi #0x900001", {"swi #9437185"}, {}},
        {"movne r0, #1; moveq r0, #0", {"movne r0,#1", "moveq r0,#0"}, {}},
    });
}

TEST_F(AsmReader, OperandErrors) {
    // A faulty operand costs the whole instruction, hence the empty item lists. The plain "mov r0,
    // r0" among them shows that the reader works normally again after the errors before it.
    check_cases({
        {"ldr r0, [r1, #4", {}, {7014}},
        {"ldr r0, [#4]", {}, {7014}},
        {"add r0, r1, r2, lsl #1, r3", {}, {7057, 7021}},
        {"mov r0, r1, r2", {}, {7099}},
        {"mov r0, r1 r2", {}, {7049}},
        {"mov r0,", {}, {7049}},
        {"ldm r0!, {r1", {"aborted"}, {2003}},
        {"frobnicate r0", {}, {7053, 7047}},
        {"mov r0, r0", {"mov r0,r0"}, {}},
        {"mov r0, #G", {}, {7009}},
        {"ldr r0, G [r1]", {}, {7014}},
        {"ldm #4, {r1}", {}, {7021}},
        {"lfm f0, r1, [r0]", {}, {7021}},
    });
}

// ---------------------------------------------------------------------------------------------
// Expressions

TEST_F(AsmReader, ExpressionValues) {
    // 7026 shares its text with 3203, the number the capture names.
    constexpr int32_t illegal_expression = 3203;
    struct row {
        const char* text;
        int32_t value;
        numbers messages;
    };
    // Single "<" and ">" are shifts: 1<4 is 16. "~" takes in the sum behind it, so ~1+1 is ~2 = -3
    // and not -2 + 1 = -1. Division by zero reports and yields 1, each space in "1 + 2" is
    // reported though the sum still comes out, and the largest value plus 1 wraps to the smallest.
    for (const row& r : std::vector<row>{{"2*(3+4)", 14, {}},
                                         {"10-3-2", 5, {}},
                                         {"-5", -5, {}},
                                         {"(-5)", -5, {}},
                                         {"1<4", 16, {}},
                                         {"256>4", 16, {}},
                                         {"~0", -1, {}},
                                         {"1+2*3", 7, {}},
                                         {"~1+1", -3, {}},
                                         {"7%3", 1, {}},
                                         {"6&3|8^1", 11, {}},
                                         {"", 0, {}},
                                         {"8/0", 1, {7025}},
                                         {"1 + 2", 3, {illegal_expression, illegal_expression}},
                                         {"2147483647+1", -2147483647 - 1, {}}}) {
        // Messages pile up across calls, so they are cleared before each row.
        unittest::clear_shown();
        EXPECT_EQ(evaluate_expression_string(r.text), r.value) << r.text;
        numbers got;
        for (const tmessageat& m : messages())
            got.push_back(m.number);
        EXPECT_EQ(got, r.messages) << r.text;
    }
}

TEST_F(AsmReader, EscapesAndRadixNumbers) {
    // Hexadecimal 41 and octal 101 are both 65, the letter A. An unknown escape, as below, keeps
    // its letter and reports 7027.
    EXPECT_EQ(unescape_asm_string(R"(a\x41\101\n)"), "aAA\n");
    unittest::clear_shown();
    EXPECT_EQ(unescape_asm_string(R"(\q)"), "q");
    EXPECT_EQ(messages().at(0).number, 7027);
    // Eight hexadecimal digits fill the 32 bits and are taken as a bit pattern, hence -1. Nine
    // digits no longer fit, and 2 is no binary digit: both of those give 0 and a message.
    EXPECT_EQ(parse_radix_number("FFFFFFFF", 16), -1);
    EXPECT_EQ(parse_radix_number("-2147483648", 10), -2147483647 - 1);
    unittest::clear_shown();
    EXPECT_EQ(parse_radix_number("100000000", 16), 0);
    EXPECT_EQ(parse_radix_number("12", 2), 0);
    EXPECT_EQ((numbers{messages().at(0).number, messages().at(1).number}), (numbers{7038, 7037}));
}

TEST_F(AsmReader, ConstantExpressionsInOperands) {
    // Characters are packed with the first one highest: 'AB' is 65 * 256 + 66 = 16706, and five
    // characters do not fit into 32 bits. A number directly before SIZEOF is added, so 2 SIZEOF G
    // is 2 + 4 = 6. An address may not be multiplied, subtracted or added to another one.
    check_cases({
        {"mov r0, #1<<4", {"mov r0,#16"}, {}},
        {"mov r0, #256>>4", {"mov r0,#16"}, {}},
        {"mov r0, #SEVEN*2", {"mov r0,#14"}, {}},
        {"mov r0, SEVEN", {"mov r0,#7"}, {}},
        {"mov r0, #'AB'", {"mov r0,#16706"}, {}},
        {"mov r0, #'ABCDE'", {}, {7022}},
        {"mov r0, #TYPE TR", {"mov r0,#6"}, {}},
        {"mov r0, #SIZEOF G", {"mov r0,#4"}, {}},
        {"mov r0, #TR.B", {"mov r0,#4"}, {}},
        {"mov r0, #TYPE", {}, {7006}},
        {"mov r0, #NOSUCH", {}, {5004}},
        {"mov r0, #L", {}, {7007}},
        {"mov r0, #$", {}, {7078}},
        {"mov r0, #1 ]", {}, {7012}},
        {"mov r0, #$G+$GR", {}, {7010}},
        {"mov r0, #2*$G", {}, {7011}},
        {"mov r0, #$G 4", {}, {7011}},
        {"mov r0, #TYPE SEVEN", {}, {7069}},
        {"mov r0, #$TWICE", {"mov r0,U_TWICE$LONGINT"}, {7032}},
        {"mov r0, #(1+2)*3", {"mov r0,#9"}, {}},
        {"ldr r0, [r1, #(2+2)]", {"ldr r0,[r1, #4]"}, {}},
        {"mov r0, #TYPE TR.B", {"mov r0,#2"}, {}},
        {"mov r0, #2 SIZEOF G", {"mov r0,#6"}, {}},
        {"mov r0, #1+SIZEOF G", {"mov r0,#5"}, {}},
        {"mov r0, #SIZEOF CALLEE", {}, {7069}},
        {"mov r0, #$CALLEE", {"mov r0,U_CALLEE"}, {}},
        {"mov r0, #4-$G", {}, {7011}},
        {"mov r0, #'A'+0d1.5", {}, {7012}},
    });
}

// ---------------------------------------------------------------------------------------------
// Directives

TEST_F(AsmReader, DataDirectives) {
    // Unlike a bad operand, an out-of-range value still produces its item: 300 is stored as 300 -
    // 256 = 44. Both -128 and 255 fit a byte without a message. For .asciz each string gets its
    // own closing zero. The .tfloat text is the ten-byte extended form of 1.0, lowest byte first,
    // where "?" is simply the printable byte 63.
    check_cases({
        {".byte 1,2,'a'", {"const1 1", "const1 2", "string a"}, {}},
        {".byte 300", {"const1 44"}, {7034}},
        {".byte -128, 255", {"const1 128", "const1 255"}, {}},
        {".word 65535", {"const2 65535"}, {}},
        {".long G+4", {"const U_U_G+4"}, {}},
        {".long 4+G", {"const U_U_G+4"}, {}},
        {".long G*2", {"const U_U_G+0"}, {7011}},
        {".word G", {"const U_U_G+0"}, {7079}},
        {".long 'ab'", {"string ab"}, {7073}},
        {".long )", {}, {7050}},
        {".ascii \"x\\ty\"", {"string x\\9y"}, {}},
        {".asciz 'ok', 'k'", {"string ok\\0", "string k\\0"}, {}},
        {".ascii 1", {}, {7051}},
        {".single 0d1.5, -2", {"single 1.500000", "single -2.000000"}, {}},
        {".double 0d1.5e2", {"double 150.000000"}, {}},
        {".quad 3", {"comp 3"}, {}},
        {".tfloat 1", {"string \\0\\0\\0\\0\\0\\0\\0\\128\\255?"}, {}},
        {".single x", {}, {7068}},
        {".double 0d1", {}, {7067, 7068}},
    });
}

TEST_F(AsmReader, LayoutDirectives) {
    // .p2align takes a power, so 3 gives 8, while .balign takes the byte count itself. Symbol
    // names come out in capitals. A block that ends in the data section is put back into the code
    // section with message 7075, so that code after the block does not land among the data.
    check_cases({
        {".p2align 3", {"align 8"}, {}},
        {".p2align 17", {"align 1"}, {}},
        {".balign 4", {"align 4"}, {}},
        {".align 16", {"align 16"}, {7080}},
        {".globl foo", {"global FOO"}, {}},
        {".lcomm buf, 16", {"lcomm BUF,16"}, {}},
        {".comm shared, 2*4", {"comm SHARED,8"}, {}},
        {".data\n.long 1\n.text", {"section data", "align 1", "const4 1", "section code", "align 1"}, {}},
        {".data", {"section data", "align 1", "section code", "align 1"}, {7075}},
        {".foo", {}, {7076, 7053, 7047}},
        {".balign 4, 5", {"aborted"}, {2003}},
        {".balign G", {"align 1"}, {7013}},
    });
}

// ---------------------------------------------------------------------------------------------
// Labels

TEST_F(AsmReader, LocalAndPascalLabels) {
    // A label may be used before it is defined. A second definition is reported and adds no second
    // label, and a branch to a label never defined stays in the block along with its message.
    check_cases({
        {".L1:\n b .L1", {"label", "b .Lj#"}, {}},
        {"bl .L5\n.L5: ldr r0, .L5", {"bl .Lj#", "label", "ldr r0,.Lj#"}, {}},
        {"beq .L2\n.L2:", {"beq .Lj#", "label"}, {}},
        {".L1:\n.L1:", {"label"}, {7060}},
        {"b .L2", {"b .Lj#"}, {7062}},
        {"PLABEL: b plabel", {"label", "b .Lj#"}, {}},
        {"NOLABEL: mov r0, r0", {"mov r0,r0"}, {7062}},
        {".L3: .long .L3", {"label", "const .Lj#+0"}, {}},
    });
}

// ---------------------------------------------------------------------------------------------
// Pascal symbols

TEST_F(AsmReader, PascalSymbolsBecomeTheirReferences) {
    // Globals become their assembler symbol plus an offset, locals and parameters a local operand.
    // A field adds its offset, which works for the local record LREC but is refused for the record
    // parameter PR.
    check_cases({
        {"ldr r0, G", {"ldr r0,U_U_G"}, {}},
        {"ldr r0, GR.B", {"ldr r0,U_U_GR+4"}, {}},
        {"ldr r0, L", {"ldr r0,local(L,0,INVALID)"}, {}},
        {"ldrb r0, P", {"ldrb r0,local(P,0,INVALID)"}, {}},
        {"ldr r0, LREC.B+2", {"ldr r0,local(LREC,6,INVALID)"}, {}},
        {"bl CALLEE", {"bl U_CALLEE"}, {}},
        {"ldr r0, NOSUCH", {}, {5004}},
        {"ldr r0, TR(r1)", {"aborted"}, {7049, 2003}},
        {"ldr r0, PR.B", {}, {7081}},
        {"ldr r0, [r1, #4]", {"ldr r0,[r1, #4]"}, {}},
    });
    // Checked after the cases because reading a block is what changes the symbols: G counts as
    // both read and written, although it was merely loaded, and L may no longer be kept in a
    // register.
    EXPECT_EQ(global->varstate, vs_readwritten);
    EXPECT_EQ(local->varregable, vr_none);
}

TEST_F(AsmReader, ResultSelfAndParentFrame) {
    // The routine has no result symbol, class or parent frame yet, so all three names are refused.
    // The steps below add a result and then a class, and try the names again.
    check_cases({
        {"mov r0, __RESULT", {}, {7043, 7049}},
        {"mov r0, __SELF", {}, {7041}},
        {"mov r0, __OLDEBP", {}, {7042}},
    });
    routine->returndef = predef_longint;
    routine->proctypeoption = potype_function;
    auto* result = new tlocalvarsym("$result", vs_value, predef_longint, {vo_is_funcret});
    routine->localst->insert(result);
    routine->funcretsym = result;
    check_cases({{"str r0, __RESULT", {"str r0,local(result,0,INVALID)"}, {}}});
    auto* cls = new tobjectdef(odt_class, "TC", nullptr);
    unit->insert(new ttypesym("TC", cls));
    routine->_class = cls;
    // The hidden parameters carry a "$" in their names, which the expected texts lack. __HIGH(P)
    // finds $highP by the name of P; G has no such companion and is reported as unknown.
    param("$self", cls, vs_value, {vo_is_self});
    param("$highP", predef_longint, vs_const, {vo_is_high_para});
    check_cases({
        {"ldr r0, __SELF", {"ldr r0,local(self,0,INVALID)"}, {}},
        {"ldr r0, __HIGH(P)", {"ldr r0,local(highP,0,INVALID)"}, {}},
        {"ldr r0, __HIGH(G)", {}, {5004}},
    });
    routine->_class = nullptr;
}

TEST_F(AsmReader, ANestedRoutineReachesOnlyItsOwnLocals) {
    auto* inner_sym = new tprocsym("INNER");
    routine->localst->insert(inner_sym);
    auto* inner = new tprocdef(3);
    inner->procsym = inner_sym;
    inner_sym->add_procdef(inner);
    inner->change_owner(routine->localst);
    auto* own = new tlocalvarsym("OWN", vs_value, predef_longint, {});
    inner->localst->insert(own);
    inner->parast->insert(new tparavarsym("$parentfp", 1, vs_var, predef_void_pointer,
                                          {vo_is_parentfp}));
    // Parameters go on the stack before locals, and both are popped in reverse order at the end.
    symtable_stack->push(inner->parast);
    symtable_stack->push(inner->localst);
    // The inner routine gets the outer one as its parent. The object lives on this function's
    // stack, so current_procinfo has to be set back before the function returns.
    tcgprocinfo nested(procinfo.get());
    nested.procdef = inner;
    current_procinfo = &nested;
    // L belongs to the outer routine's frame and is refused with 7015, while the global G needs no
    // frame. __OLDEBP now resolves to the hidden parent frame parameter.
    check_cases({
        {"ldr r0, OWN", {"ldr r0,local(OWN,0,INVALID)"}, {}},
        {"ldr r0, L", {}, {7015}},
        {"ldr r0, G", {"ldr r0,U_U_G"}, {}},
        {"mov r0, __OLDEBP", {"mov r0,local(parentfp,0,INVALID)"}, {}},
    });
    current_procinfo = procinfo.get();
    symtable_stack->pop(inner->localst);
    symtable_stack->pop(inner->parast);
}

// ---------------------------------------------------------------------------------------------
// Block

TEST_F(AsmReader, BlockEndsAtEndAndCommentsAreSkipped) {
    // Comment signs inside a string are plain text. A stray character and a line break inside a
    // string are fatal, so those blocks yield "aborted" and lose the instruction read before.
    check_cases({
        {"mov r0, r1 // end\n (* end *) mov r2, r3", {"mov r0,r1", "mov r2,r3"}, {}},
        {".ascii \"(*//\"", {"string (*//"}, {}},
        {"mov r0, r1;", {"mov r0,r1"}, {}},
        {"mov r0, r1 `", {"aborted"}, {2002}},
        {".ascii 'open\n'", {"aborted"}, {2001}},
    });
}

TEST_F(AsmReader, UndefinedLocalLabelsAreReportedInTheOrderOfTheirFirstUse) {
    // .LB is used first and twice: it must be reported once, and before .LA, which rules out
    // sorting by name. The texts are compared because the message numbers would be the same for
    // both labels.
    read("b .LB\n b .LA\n b .LB");
    std::vector<std::string> texts;
    for (const unittest::shown_line& l : unittest::shown_lines)
        if (l.text.find("Unknown label") != std::string::npos) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Unknown label identifier .LB",
                                               "Unknown label identifier .LA"}));
}

TEST_F(AsmReader, MessagesAndItemsCarryTheLineTheyBelongTo) {
    open("asm\n  mov r0, r1\n  ldr r0, [r1, #4\n  mov r2, r3\nend;");
    tnode* p = parse_asm_statement();
    // The Pascal token after the block stands on the block's last line.
    EXPECT_EQ(token_filepos.line, 5);
    std::vector<int32_t> lines;
    for (auto* i = static_cast<tai*>(static_cast<tasmnode*>(p)->p_asm->first()); i;
         i = static_cast<tai*>(i->next))
        if (i->typ == ait_instruction) lines.push_back(static_cast<taicpu*>(i)->fileinfo.line);
    EXPECT_EQ(lines, (std::vector<int32_t>{2, 4}));
    std::vector<int32_t> message_lines;
    for (const unittest::shown_line& l : unittest::shown_lines)
        if (l.text == "Invalid reference syntax") message_lines.push_back(l.line);
    EXPECT_EQ(message_lines, (std::vector<int32_t>{3}));
    delete p;
}

TEST_F(AsmReader, ABlockWithoutEndStopsAtTheEndOfTheFile) {
    bool aborted = false;
    try {
        open("asm mov r0, r1");
        // If the parser did return a tree here, it would be freed and the flag would stay false,
        // failing the test below.
        delete parse_asm_statement();
    } catch (const ECompilerAbort&) {
        aborted = true;
    }
    EXPECT_TRUE(aborted);
    EXPECT_EQ(messages().back().number, 2000);
    // The table of local labels must be gone even when the block is left by an exception, so that
    // no labels carry over into the next block.
    EXPECT_EQ(local_labels, nullptr);
}

} // namespace
} // namespace kqc::parsetest
