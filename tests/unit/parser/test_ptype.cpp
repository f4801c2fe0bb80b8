// The type parser: what each denoter becomes, the bounds it is given after an error, the
// messages of enumerations, subranges, arrays, sets and specialisations at their columns, and
// procedure types with their directives.
#include <gtest/gtest.h>

#include "parser/pdecl.h"
#include "parser/pdirect.h"
#include "parser/ptype.h"
#include "symbols/defutil.h"
#include "tests/unit/parser/dialect.h"
#include "tests/unit/parser/parse_fixture.h"

namespace kqc::parsetest {
namespace {

// Feeds type denoters as source text to the type parser and checks the definitions that come back,
// along with the numbers and columns of the messages. open() replaces the scanner, clears the
// recorded messages and makes the first token current; type_of() then parses one type and requires
// the source to be used up. Tests that expect an abort call open() and parse_type() themselves,
// since type_of() reports an abort as a failure. The dialect, type_can_be_forward and the unit's
// symbols are shared state that steers the parse, so they are set before a source is opened.
class TypeParser : public ParseFixture {
  protected:
    void SetUp() override {
        ParseFixture::SetUp();
        reset_directive_conventions();
    }
    void TearDown() override {
        // A global that one test switches on; resetting it here also covers a test that stops
        // halfway.
        type_can_be_forward = false;
        ParseFixture::TearDown();
    }

    /// Starts the scanner on `source` as in a type section, its first token current.
    void open(const std::string& source) {
        delete current_scanner;
        // The text must be in place before the scanner opens its first file, because it is read
        // from memory and not from a file on disk.
        memory_source = source;
        // Messages and error count both start afresh, so a test can open several sources and look
        // at the messages of each one alone.
        unittest::clear_shown();
        status.error_count = 0;
        current_scanner = new tscannerfile("types.pas");
        // The scanner starts each file in a general block.
        block_type = bt_type;
        current_scanner->open_first_file();
        // Read only after block_type is set, so that even the first token is scanned as part of a
        // type section.
        current_scanner->read_token(false);
    }

    /// The type `source` denotes, read to its end.
    tdef* type_of(const std::string& source) {
        open(source);
        tdef* def = nullptr;
        try {
            parse_type(def, true);
        } catch (const ECompilerAbort&) {
            // The exception alone would not say what the parser objected to, so the messages are
            // added as failures before it is passed on to end the test.
            for (const unittest::shown_line& l : unittest::shown_lines)
                ADD_FAILURE() << l.column << ": " << l.text;
            throw;
        }
        // A correct definition is not enough: leftover text would mean that the parser stopped too
        // early.
        EXPECT_EQ(token, _EOF) << "left over in " << source << ": " << pattern;
        return def;
    }
};

TEST_F(TypeParser, SubrangesTakeTheSmallestKindOfTheirBase) {
    // The bounds decide the kind. 0..65535 exactly fills an unsigned 16-bit type, while -1 calls
    // for a signed one, where 100 still fits below 127 and 8 bits are enough. Characters are
    // compared by their ordinals, 97 to 122 for 'a'..'z'.
    struct row {
        const char* source;
        tordtype ordtype;
        int64_t low, high;
    } rows[] = {
        {"'a'..'z'", uchar, 'a', 'z'},
        {"false..true", bool8bit, 0, 1},
        {"0..65535", u16bit, 0, 65535},
        {"-1..100", s8bit, -1, 100},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.source);
        tdef* def = type_of(r.source);
        ASSERT_EQ(def->typ, orddef);
        auto* o = static_cast<torddef*>(def);
        EXPECT_EQ(o->ordtype, r.ordtype);
        EXPECT_EQ(o->low, r.low);
        EXPECT_EQ(o->high, r.high);
        EXPECT_TRUE(messages().empty());
    }
}

TEST_F(TypeParser, EnumerationValuesAndTheirMessagesPerDialect) {
    // eb follows 1 and becomes 2, so ec = 2 does not rise above it and draws 3031 at column 20,
    // the comma after the value. ed still counts on from ec and becomes 3.
    tdef* def = type_of("(ea = 1, eb, ec = 2, ed)");
    ASSERT_EQ(def->typ, enumdef);
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{3031, 20}}));
    // The members go to the table that received the type.
    TSymtable* table = def->owner;
    EXPECT_EQ(static_cast<tenumsym*>(table->find("EB"))->value, 2);
    EXPECT_EQ(static_cast<tenumsym*>(table->find("ED"))->value, 3);
    type_of("(fa := 5, fb)");
    EXPECT_TRUE(messages().empty());
    // The second enumeration's members land in the same table as the first one's; fb follows 5 and
    // becomes 6.
    EXPECT_EQ(static_cast<tenumsym*>(table->find("FB"))->value, 6);
    // ':=' only in the default dialect, no value at all in TP: a syntax error.
    for (const auto& [m, source] : {std::pair{"delphi", "(ga := 5)"}, std::pair{"tp", "(ha = 5)"}}) {
        SCOPED_TRACE(m);
        select_dialect(m);
        open(source);
        tdef* d = nullptr;
        EXPECT_THROW(parse_type(d, true), ECompilerAbort);
        // Column 5 is the sign after the name in both sources, ':=' in one and '=' in the other.
        EXPECT_EQ(messages(), (std::vector<tmessageat>{{2003, 5}}));
    }
}

TEST_F(TypeParser, ArrayBoundsAfterAnError) {
    struct row {
        const char* source;
        std::vector<int32_t> expected;
        // A low of -1 marks a row whose result must be error_def; its high is not looked at.
        int32_t low, high;
    } rows[] = {
        {"array[5..1] of byte", {3140}, 5, 5},
        {"array[0..2147483648] of byte", {3220}, 0, 0},
        // A failed index fails the whole type, not a guessed array.
        {"array[int64] of byte", {3170}, -1, -1},
        {"array['x'] of byte", {5007}, -1, -1},
        {"array[1..2, 'x'] of byte", {5007}, -1, -1},
        {"array[boolean] of byte", {}, 0, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.source);
        // parse_type() is called directly, so text left unread behind a failed index does not
        // count against the row.
        open(r.source);
        tdef* def = nullptr;
        parse_type(def, true);
        // A row that expects a message is compared with the last one shown. A row that expects
        // none keeps the full list, so any message fails it.
        std::vector<int32_t> numbers;
        for (const tmessageat& m : messages())
            numbers.push_back(m.number);
        // The range node's own check may come first.
        if (!r.expected.empty() && !numbers.empty()) numbers.erase(numbers.begin(), numbers.end() - 1);
        EXPECT_EQ(numbers, r.expected);
        if (r.low < 0) {
            EXPECT_EQ(def, error_def);
            continue;
        }
        // Bad bounds collapse to the low one: 5..1 becomes 5..5, and 0..2147483648, whose end is
        // one past the largest signed 32-bit value, becomes 0..0. An index type brings its own
        // range, 0..1 for boolean.
        ASSERT_EQ(def->typ, arraydef);
        EXPECT_EQ(static_cast<tarraydef*>(def)->lowrange, r.low);
        EXPECT_EQ(static_cast<tarraydef*>(def)->highrange, r.high);
    }
}

TEST_F(TypeParser, AMultiDimensionalArrayIsAChainWithTheElementInnermost) {
    tdef* def = type_of("array[1..2, 0..9] of char");
    ASSERT_EQ(def->typ, arraydef);
    // The first range is the outermost array: 1..2 holds arrays over 0..9, and only those hold
    // char.
    auto* outer = static_cast<tarraydef*>(def);
    EXPECT_EQ(outer->highrange, 2);
    ASSERT_EQ(outer->elementdef->typ, arraydef);
    auto* inner = static_cast<tarraydef*>(outer->elementdef);
    EXPECT_EQ(inner->highrange, 9);
    EXPECT_EQ(inner->elementdef, predef_char);
}

TEST_F(TypeParser, RecordsAreLaidOutAndBitPackedOnesRefuseManagedFields) {
    tdef* def = type_of("record a: byte; b: longint; end");
    ASSERT_EQ(def->typ, recorddef);
    // The byte is padded to offset 4 so that the longint is aligned, which makes 8 bytes; packed
    // drops the padding and leaves 1 + 4 = 5.
    EXPECT_EQ(def->size(), 8);
    def = type_of("packed record a: byte; b: longint; end");
    EXPECT_EQ(def->size(), 5);
    type_of("bitpacked record s: ansistring; end");
    // Column 33 is the closing 'end', so the field is refused only after its semicolon has been
    // read.
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{4064, 33}}));
}

TEST_F(TypeParser, PackedArraysAndSetsRefuseWhatTheyCannotHold) {
    // The columns show where each problem is noticed: 17 is the 'of' met where bounds were due, 26
    // the element type, and 12 the upper bound of the set's base range.
    struct row {
        const char* source;
        tmessageat expected;
    } rows[] = {
        {"bitpacked array of byte", {3222, 17}},
        {"bitpacked array[0..1] of ansistring", {4064, 26}},
        {"set of -1..3", {5021, 12}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.source);
        type_of(r.source);
        EXPECT_EQ(messages(), std::vector<tmessageat>{r.expected});
    }
    tdef* def = type_of("bitpacked array[0..7] of boolean");
    EXPECT_TRUE(static_cast<tarraydef*>(def)->is_bitpacked());
    // Without the bit-packing switch, packed is an ordinary array.
    def = type_of("packed array[0..7] of boolean");
    EXPECT_FALSE(static_cast<tarraydef*>(def)->is_bitpacked());
    def = type_of("set of 0..31");
    ASSERT_EQ(def->typ, setdef);
    // setmax is the highest element, 31, not the number of elements, 32.
    EXPECT_EQ(static_cast<tsetdef*>(def)->setmax, 31);
}

TEST_F(TypeParser, APointerInATypeSectionIsForwardUnlessTheNameIsQualified) {
    unit->insert(new ttypesym("TKnown", predef_longint));
    // TKnown can already be found, yet the pointer gets a placeholder, since a later declaration
    // in the same type section may still define that name anew.
    type_can_be_forward = true;
    tdef* def = type_of("^TKnown");
    ASSERT_EQ(def->typ, pointerdef);
    EXPECT_EQ(static_cast<tpointerdef*>(def)->pointeddef->typ, forwarddef);
    type_can_be_forward = false;
    // The pointer type owns its forward target: freed with it, unresolved.
    def = type_of("^TKnown");
    EXPECT_EQ(static_cast<tpointerdef*>(def)->pointeddef, predef_longint);
}

TEST_F(TypeParser, TypeIdentifierErrors) {
    // Three ways for a name to fail: a type symbol whose definition is error_def, a symbol that is
    // a variable, and no symbol at all. Each has its own message, at column 9 where the name
    // starts.
    unit->insert(new ttypesym("TBeing", error_def));
    global_var("V", predef_longint);
    struct row {
        const char* source;
        tmessageat expected;
    } rows[] = {
        {"file of TBeing", {4042, 9}},
        {"file of V", {4003, 9}},
        {"file of Nowhere", {5000, 9}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.source);
        tdef* def = type_of(r.source);
        EXPECT_EQ(messages(), std::vector<tmessageat>{r.expected});
        // The file type is built all the same, with error_def as its element type, so parsing can
        // go on after a bad name.
        EXPECT_EQ(static_cast<tfiledef*>(def)->typedfiledef, error_def);
    }
}

TEST_F(TypeParser, ProcedureTypesReadTheirDirectivesWithoutASemicolon) {
    tdef* def = type_of("procedure(a: longint) cdecl;");
    ASSERT_EQ(def->typ, procvardef);
    auto* pv = static_cast<tprocvardef*>(def);
    EXPECT_EQ(pv->proccalloption, pocall_cdecl);
    // Only the declared parameter is counted here, whereas the method pointer below counts one
    // although its source declares none.
    EXPECT_EQ(pv->paras->count(), 1);
    def = type_of("function: longint of object");
    pv = static_cast<tprocvardef*>(def);
    EXPECT_TRUE(pv->procoptions.contains(po_methodpointer));
    EXPECT_EQ(pv->returndef, predef_longint);
    // No convention is written in this source, so the current default applies; cdecl replaced it
    // above.
    EXPECT_EQ(pv->proccalloption, current_settings.default_calling);
    // A method pointer carries its object.
    ASSERT_EQ(pv->paras->count(), 1);
    EXPECT_EQ(static_cast<tparavarsym*>(pv->paras->get(0))->paranr, 2);
}

TEST_F(TypeParser, SyscallOnAProcedureTypeKeepsOnlyAConvention) {
    tdef* def = type_of("procedure syscall;");
    ASSERT_EQ(def->typ, procvardef);
    // Not a convention of this target: stdcall stands in, with its warning.
    EXPECT_EQ(static_cast<tprocvardef*>(def)->proccalloption, pocall_stdcall);
    EXPECT_EQ(messages(), (std::vector<tmessageat>{{3195, 11}}));
}

TEST_F(TypeParser, TypeTablesSkipForwardAndDeletedTypesAndAreWrittenOnce) {
    // The three classes differ in one mark each, so a skipped table can be traced to that mark.
    auto* written = new tobjectdef(odt_class, "TW", nullptr);
    auto* forward = new tobjectdef(odt_class, "TF", nullptr);
    forward->objectoptions.include(oo_is_forward);
    auto* deleted = new tobjectdef(odt_class, "TD", nullptr);
    deleted->defoptions.include(df_deleted);
    // write_type_tables() is given the unit's table, so the classes have to belong to it to be
    // considered.
    for (tobjectdef* d : {written, forward, deleted})
        d->change_owner(unit);
    write_type_tables(unit);
    EXPECT_TRUE(written->defstates.contains(ds_vmt_written));
    EXPECT_FALSE(forward->defstates.contains(ds_vmt_written));
    EXPECT_FALSE(deleted->defstates.contains(ds_vmt_written));
    EXPECT_TRUE(messages().empty());
}

TEST_F(TypeParser, AnUnfinishedTypeIsReportedAndLeaksNothing) {
    unit->insert(new ttypesym("TPlain", predef_longint));
    // Each source breaks off at a different place: in a bound, between dimensions, in an
    // enumeration value, in a subrange, before a set's base type, in a parameter list and in type
    // arguments.
    for (const char* source : {"array[1..", "array[0..1, 2", "(a = 1 +", "1 .. 2 +", "set of",
                               "procedure(a: longint", "specialize TPlain<longint,"}) {
        SCOPED_TRACE(source);
        open(source);
        tdef* def = nullptr;
        // Most stop with the fatal syntax error; the trees held on the way must go with it.
        try {
            parse_type(def, true);
        } catch (const ECompilerAbort&) {
        }
        // Sources that end without an abort must have left a message too; open() cleared the list,
        // so it belongs to this source.
        EXPECT_FALSE(messages().empty());
    }
}

TEST_F(TypeParser, ASpecializationReplaysTheGenericWithItsArgument) {
    // Classes are declared at unit level.
    symtable_stack->pop(routine->localst);
    symtable_stack->pop(routine->parast);
    select_dialect("objzvk");
    open("type generic TG<T> = class x: T; end; TI = specialize TG<char>;");
    try {
        parse_type_section();
    } catch (const ECompilerAbort&) {
        // The abort is not passed on: its messages become failures and the checks below still run.
        for (const unittest::shown_line& l : unittest::shown_lines)
            ADD_FAILURE() << l.column << ": " << l.text;
    }
    EXPECT_TRUE(messages().empty());
    // With the routine's tables popped, the top of the stack is the table that received the
    // section's types.
    auto* ti = static_cast<ttypesym*>(symtable_stack->top()->find("TI"));
    ASSERT_NE(ti, nullptr);
    ASSERT_EQ(ti->typedef_->typ, objectdef);
    auto* spec = static_cast<tobjectdef*>(ti->typedef_);
    EXPECT_TRUE(spec->defoptions.contains(df_specialization));
    auto* x = static_cast<tfieldvarsym*>(spec->member_table->find("X"));
    ASSERT_NE(x, nullptr);
    // The generic declares x as T, so finding char here shows that T stood for the argument while
    // the class was replayed.
    EXPECT_EQ(x->vardef, predef_char);
}

TEST_F(TypeParser, OnlyAGenericCanBeSpecialized) {
    unit->insert(new ttypesym("TPlain", predef_longint));
    // type_of() also requires the source to be used up, so the whole argument list must be skipped
    // after the error.
    tdef* def = type_of("specialize TPlain<longint, char>");
    EXPECT_EQ(def, error_def);
    // One message for the whole specialisation: the two arguments must not add others. The
    // assertion also guards the access to the first entry.
    ASSERT_EQ(unittest::shown_lines.size(), 1u);
    EXPECT_EQ(unittest::shown_lines[0].text, "Specialization is only supported for generic types");
}

} // namespace
} // namespace kqc::parsetest
