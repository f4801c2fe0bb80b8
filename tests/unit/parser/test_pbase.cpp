// Tests of the parser base: consuming expected tokens (keywords matched through id_token), the
// syntax error texts, skipping, the position of the last `end`, the unknown-identifier report
// and hint directives.
#include "parser/pbase.h"

#include "parser/modes.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/unit/parser/directive_scan.h"

namespace kqc {
namespace {

using test::DirectiveScan;

class ParserBase : public DirectiveScan {};

TEST_F(ParserBase, UnreservedKeywordIsConsumedThroughIdToken) {
    // The mode must be set before start, which already reads the first token, since whether a word
    // is reserved shows in the token that was read.
    set_compile_mode_by_name("TP", true);
    ASSERT_TRUE(start("property x"));
    EXPECT_EQ(token, _ID);
    // In TP mode the word arrives as a plain _ID and only id_token can tell that it is _PROPERTY.
    // Comparing token alone would end in a syntax error here.
    consume_token(_PROPERTY);
    EXPECT_EQ(token, _ID);
    EXPECT_EQ(pattern, "X");
    EXPECT_FALSE(shown("Syntax error")) << all_lines();
}

TEST_F(ParserBase, SyntaxErrorNamesBothTokens) {
    struct Case {
        const char* source;
        ttoken wanted;
        const char* line;
    };
    // An identifier is reported with its upper-case text, a keyword or sign by its spelling. The
    // two leading blanks in the second source put the error at column 3. The third source is
    // empty, so its first token is already the end of the file.
    for (const Case& c :
         {Case{"x := 1", _SEMICOLON,
               "t.pas(1,1) Fatal: Syntax error, \";\" expected but \"identifier X\" found"},
          Case{"  )", _BEGIN, "t.pas(1,3) Fatal: Syntax error, \"BEGIN\" expected but \")\" found"},
          Case{"", _ID,
               "Fatal: Syntax error, \"identifier\" expected but \"end of file\" found"}}) {
        ASSERT_TRUE(start(c.source));
        // The syntax error is fatal, so consume_token does not return normally and guarded gives
        // false.
        EXPECT_FALSE(guarded([&] { consume_token(c.wanted); })) << c.source;
        EXPECT_TRUE(shown(c.line)) << c.source << "\n" << all_lines();
    }
}

TEST_F(ParserBase, TryConsumeAndSkipping) {
    ASSERT_TRUE(start(";;; a b ; c"));
    // A token that does not match is left in place, so the semicolon is still current for the next
    // step.
    EXPECT_FALSE(try_consume_token(_COMMA));
    EXPECT_EQ(token, _SEMICOLON);
    skip_empty_statements();
    EXPECT_EQ(pattern, "A");
    // Skipping passes over a and b and stops on the semicolon without consuming it. That is why
    // the following try_consume_token succeeds and moves on to C.
    consume_until(_SEMICOLON);
    EXPECT_EQ(token, _SEMICOLON);
    EXPECT_TRUE(try_consume_token(_SEMICOLON));
    EXPECT_EQ(pattern, "C");
}

TEST_F(ParserBase, SkippingToTheEndOfFile) {
    ASSERT_TRUE(start("a b"));
    // The source has no semicolon, so the search must end in a fatal error at the end of the file
    // instead of looping there.
    EXPECT_FALSE(guarded([] { consume_until(_SEMICOLON); }));
    EXPECT_TRUE(shown("Syntax error, \";\" expected but \"end of file\" found")) << all_lines();
}

TEST_F(ParserBase, OnlyEndUpdatesTheLastEndPosition) {
    last_end_filepos = {};
    ASSERT_TRUE(start("begin\n  end x"));
    consume_token(_BEGIN);
    EXPECT_EQ(last_end_filepos.line, 0);
    consume_token(_END);
    EXPECT_EQ(last_end_filepos.line, 2);
    EXPECT_EQ(last_end_filepos.column, 3);
    consume_token(_ID);
    EXPECT_EQ(last_end_filepos.line, 2);
}

// Only the words that the object modes reserve, reported under the current token's own name,
// get the hint about the mode.
TEST_F(ParserBase, ObjectModeWordsNeedAnObjectMode) {
    struct Case {
        const char* mode;
        const char* source;
        const char* name; ///< reported; the current token's text when null
        bool needs_mode;
    };
    // Three things can suppress the hint: the word is not one the object modes reserve (property,
    // other), the reported name differs from the token (Klass for class), or the mode is already
    // an object mode (DELPHI).
    for (const Case& c :
         {Case{"DEFAULT", "class", nullptr, true}, Case{"TP", "class", nullptr, true},
          Case{"TP", "As", nullptr, true}, Case{"TP", "is", nullptr, true},
          Case{"TP", "dispinterface", nullptr, true}, Case{"TP", "resourcestring", nullptr, true},
          Case{"TP", "property", nullptr, false}, Case{"TP", "other", nullptr, false},
          Case{"TP", "class", "Klass", false}, Case{"DELPHI", "class", "class", false}}) {
        set_compile_mode_by_name(c.mode, true);
        ASSERT_TRUE(start(c.source)) << c.source;
        // The name is taken after start because original_pattern then holds the word as it was
        // written, such as As with its capital.
        const std::string name = c.name ? c.name : original_pattern;
        // The hint is a fatal message and the plain report is not, so guarded returns true just
        // for the rows that need no mode.
        EXPECT_EQ(guarded([&] { report_unknown_identifier(name); }), !c.needs_mode) << c.source;
        EXPECT_TRUE(shown("Error: Identifier not found \"" + name + "\"")) << all_lines();
        EXPECT_EQ(shown("Fatal: You need ObjZvk (-S2) or Delphi (-Sd) mode to compile this module"),
                  c.needs_mode)
            << c.mode << " " << c.source << "\n"
            << all_lines();
    }
}

// The main module uses unit U; another unit's interface names U too.
TEST_F(ParserBase, IdentifiersWithUnitQualification) {
    ASSERT_TRUE(start("U.Member U.Missing OtherUnit.X NoSuch ;"));
    tmodule* main = current_module;
    auto* unit = new tmodule(main, "u.pas", true);
    add_loaded_module(unit);
    auto* other = new tmodule(main, "o.pas", true);
    add_loaded_module(other);
    main->update_unit_map();
    unit->globalsymtable = new tglobalsymtable("U", static_cast<uint16_t>(unit->loaded_index));
    auto* def = new torddef(s32bit, 0, 9);
    unit->globalsymtable->insert_def(def);
    auto* member = new ttypesym("Member", def);
    // The deprecated flag leaves a visible trace, which lets the test check that a lookup through
    // the unit name also handles the hints of the member.
    member->symoptions.include(sp_hint_deprecated);
    unit->globalsymtable->insert(member);
    main->localsymtable = new tstaticsymtable("P", 0);
    // The symbol for U sits in the main module's own table, which is what lets it qualify a
    // member. OtherUnit below refers to the same unit but sits in the table of another module.
    main->localsymtable->insert(new tunitsym("U", unit));
    other->globalsymtable = new tglobalsymtable("O", static_cast<uint16_t>(other->loaded_index));
    other->globalsymtable->insert(new tunitsym("OtherUnit", unit));
    symtable_stack = new TSymtablestack();
    symtable_stack->push(other->globalsymtable);
    symtable_stack->push(main->localsymtable);

    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    std::string name;
    // One call reads the three tokens of U.Member. The symbol, table and name returned belong to
    // the member, not to the qualifier.
    EXPECT_TRUE(read_identifier_symbol_and_name(sym, table, name));
    EXPECT_EQ(sym, member);
    EXPECT_EQ(table, unit->globalsymtable);
    EXPECT_EQ(name, "Member");
    EXPECT_FALSE(shown("Error")) << all_lines();
    // The symbol found is checked for its hints.
    EXPECT_TRUE(shown("Warning: Symbol \"Member\" is deprecated")) << all_lines();

    // Only the member is reported.
    EXPECT_TRUE(read_identifier_symbol(sym, table));
    EXPECT_EQ(sym, error_sym);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(lines_with("Identifier not found").size(), 1u) << all_lines();
    EXPECT_TRUE(shown("Error: Identifier not found \"Missing\"")) << all_lines();

    // A unit named in another unit's interface qualifies nothing here.
    EXPECT_TRUE(read_identifier_symbol(sym, table));
    EXPECT_EQ(sym, error_sym);
    EXPECT_TRUE(shown("Error: Identifier not found \"OtherUnit\"")) << all_lines();
    // After the rejected OtherUnit the point and the X are still unread, so they are consumed by
    // hand to bring NoSuch up as the next token.
    consume_token(_POINT);
    consume_token(_ID);

    EXPECT_TRUE(read_identifier_symbol(sym, table));
    EXPECT_TRUE(shown("Error: Identifier not found \"NoSuch\"")) << all_lines();
    // Not an identifier: the syntax error, and false.
    EXPECT_FALSE(guarded([&] { EXPECT_FALSE(read_identifier_symbol(sym, table)); }));
    EXPECT_TRUE(shown("Syntax error, \"identifier\" expected but \";\" found")) << all_lines();

    delete symtable_stack;
    symtable_stack = nullptr;
}

// Unit symbols live only in the tables of modules; one elsewhere means a corrupt table.
TEST_F(ParserBase, UnitSymbolOutsideAModuleTableIsAnInternalError) {
    ASSERT_TRUE(start("U"));
    auto* unit = new tmodule(current_module, "u.pas", true);
    add_loaded_module(unit);
    // A record's field table stands for a table that belongs to no module. The unit symbol in it
    // is found through the stack like any other, and the lookup must then stop with the internal
    // error.
    trecordsymtable fields(1);
    fields.insert(new tunitsym("U", unit));
    symtable_stack = new TSymtablestack();
    symtable_stack->push(&fields);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    EXPECT_FALSE(guarded([&] { read_identifier_symbol(sym, table); }));
    EXPECT_TRUE(shown("Internal error 200501154")) << all_lines();
    // The stack holds a pointer to fields, a local variable, so it is deleted and the global
    // cleared before the function ends and fields is destroyed.
    delete symtable_stack;
    symtable_stack = nullptr;
}

TEST_F(ParserBase, HintDirectives) {
    ASSERT_TRUE(start("deprecated platform unimplemented library ;"));
    tsymoptions options;
    // One call takes all four directives in a row, adds a flag for each and stops at the
    // semicolon. The second call finds no directive there and returns false.
    EXPECT_TRUE(parse_hint_directives(options));
    EXPECT_EQ(options, (tsymoptions{sp_hint_deprecated, sp_hint_platform, sp_hint_unimplemented,
                                    sp_hint_library}));
    EXPECT_EQ(token, _SEMICOLON);
    EXPECT_FALSE(parse_hint_directives(options));

    set_compile_mode_by_name("TP", true);
    ASSERT_TRUE(start("deprecated"));
    tsymoptions none;
    // In TP mode the word is not taken as a directive even though id_token identifies it. It stays
    // unread, and the fresh option set shows that no flag was added.
    EXPECT_FALSE(parse_hint_directives(none));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(id_token, _DEPRECATED);
}

} // namespace
} // namespace kqc
