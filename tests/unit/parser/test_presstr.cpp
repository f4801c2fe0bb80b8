// Tests of resource strings: the hash, the ".rst" encoding of printable runs, coded bytes and
// long texts, and a module's table and file written from its resourcestring constants.
#include "parser/presstr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "asmout/aasmtai.h"
#include "symbols/kqu.h"
#include "symbols/mangling.h"
#include "tests/unit/nodes/node_fixture.h"

namespace kqc::nodetest {
namespace {

// Returns a view into the string without copying, so the string must outlive the use. The length
// travels separately, which lets texts contain zero bytes.
const uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}
int32_t size_of(const std::string& s) {
    return static_cast<int32_t>(s.size());
}

TEST(ResourceStrings, HashOfTheTextNeverZero) {
    // Only the first element spells out the pair type; the others take it over. The empty text
    // gets 0xFFFFFFFF in place of zero.
    for (auto [text, hash] : {std::pair<std::string, uint32_t>{"Hello", 5161775U},
                              {"Hello\nWorld", 263498756U},
                              {"abcdefghijklmnopqrstuvwxyz", 147972106U},
                              {"", 0xFFFFFFFFU}})
        EXPECT_EQ(resource_string_hash(bytes(text), size_of(text)), hash) << text;
}

TEST(ResourceStrings, PrintableRunsAreQuotedAndOtherBytesCoded) {
    struct Case {
        std::string text;
        std::string lines;
    };
    // A text that ends in a quoted run is followed by an extra empty line, while one that ends in
    // a coded byte, or is empty, has just its line end. A quote is coded as #39, not doubled. The
    // row with a zero byte passes its length 3, as the constructor would otherwise stop at that
    // byte.
    const Case cases[] = {
        {"Hello\nWorld", "demo.msg='Hello'#10'World'\n\n"},
        {"\r\n", "demo.msg=#13#10\n"},
        {"it's", "demo.msg='it'#39's'\n\n"},
        {"", "demo.msg=\n"},
        {std::string("a\0b", 3), "demo.msg='a'#0'b'\n\n"},
        {"\xFF", "demo.msg=#255\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rst_encoded_value("demo.msg", bytes(c.text), size_of(c.text)), c.lines) << c.text;
}

TEST(ResourceStrings, LongTextsContinueOnFurtherLines) {
    const std::string quoted(100, 'x');
    const std::string lines = rst_encoded_value("u.s", bytes(quoted), size_of(quoted));
    // "u.s=" and the opening quote count: the line breaks once the column passes 72.
    const std::string first = "u.s='" + std::string(68, 'x') + "'+\n";
    // "u.s=" and the quote take 5 columns, so the 68th x reaches column 73 and triggers the break;
    // the other 32 go on the second line.
    EXPECT_EQ(lines, first + "'" + std::string(32, 'x') + "'\n\n");

    const std::string coded(30, '\n');
    const std::string coded_lines = rst_encoded_value("u.s", bytes(coded), size_of(coded));
    // Each byte takes three columns: after 22 of them the column is 4 + 66 = 70, after 23 it is 73
    // and the line breaks. The 2 in the length covers the plus sign and the line end.
    EXPECT_EQ(
        coded_lines.substr(0, 4 + 3 * 23 + 2), "u.s=" + [] {
            std::string s;
            for (int i = 0; i < 23; ++i)
                s += "#10";
            return s;
        }() + "+\n");
    // A text that ends exactly at the limit is not continued into an empty line.
    const std::string exact(68, 'y');
    // Here too the 68th character passes the limit, but no text is left, so no plus sign is
    // written.
    EXPECT_EQ(rst_encoded_value("u.s", bytes(exact), size_of(exact)), "u.s='" + exact + "'\n\n");
}

class ModuleResourceStrings : public NodeFixture {
  protected:
    void SetUp() override {
        // The base set-up comes first because the following lines fill in the module.
        NodeFixture::SetUp();
        aasmtai_init();
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ =
            std::filesystem::temp_directory_path() / ("kqc_presstr_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The resource file takes its directory and base name from this path, so u.kqu leads to
        // u.rst beside it.
        module->unit_file_name = (dir_ / "u.kqu").string();
        module->localsymtable =
            new tstaticsymtable("U", static_cast<uint16_t>(module->loaded_index));
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        NodeFixture::TearDown();
    }
    // The table decides the part the constant belongs to: unit stands for the interface, the
    // module's localsymtable for the implementation.
    void resource_string(TSymtable* table, const std::string& name, const std::string& text) {
        table->insert(
            tconstsym::create_string(name, constresourcestring, text.data(), size_of(text)));
    }
    std::string rst() const {
        // A file that does not exist reads as an empty text, so a test for its absence must ask
        // the file system.
        std::ifstream in(dir_ / "u.rst");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
};

TEST_F(ModuleResourceStrings, WithoutResourceStringsNothingIsWritten) {
    // An ordinary string constant, which must not count as a resource string.
    unit->insert(tconstsym::create_string("Plain", conststring, "x", 1));
    write_resource_strings();
    EXPECT_EQ(module->flags & static_cast<int32_t>(modflag_resourcestrings), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "u.rst"));
    EXPECT_TRUE(current_asmdata->asm_lists[al_resourcestrings]->is_empty());
}

TEST_F(ModuleResourceStrings, InterfaceStringsComeFirstInTheFileAndTheTable) {
    // The implementation's string is inserted first on purpose: the expected order then comes from
    // the tables and not from the order of insertion.
    resource_string(module->localsymtable, "Later", "");
    resource_string(unit, "Msg", "Hello\nWorld");
    write_resource_strings();
    EXPECT_NE(module->flags & static_cast<int32_t>(modflag_resourcestrings), 0);
    // Names are written in lower case whatever their declaration, and the hash is that of the raw
    // text, the same number as in the hash test.
    EXPECT_EQ(rst(), "\n# hash value = 263498756\nu.msg='Hello'#10'World'\n\n"
                     "\n# hash value = 4294967295\nu.later=\n");
    EXPECT_FALSE(current_asmdata->asm_lists[al_resourcestrings]->is_empty());
    EXPECT_FALSE(current_asmdata->asm_lists[al_const]->is_empty());
}

// Loads of a resource string refer to the symbol made from its upper-case name; the table
// must define exactly that one, whatever the spelling of the declaration.
TEST_F(ModuleResourceStrings, TheTableDefinesTheSymbolLoadsReferTo) {
    resource_string(unit, "MixedCase", "x");
    write_resource_strings();
    const std::string loaded = make_mangled_name("RESSTR", unit, "MIXEDCASE");
    bool defined = false;
    for (TLinkedListItem* i = current_asmdata->asm_lists[al_resourcestrings]->first(); i;
         i = i->next) {
        auto* item = static_cast<tai*>(i);
        // The kind must be tested before the cast, as the list also holds items that are no
        // symbols.
        if (item->typ == ait_symbol && static_cast<tai_symbol*>(item)->sym->name() == loaded)
            defined = true;
    }
    EXPECT_TRUE(defined) << loaded;
}

TEST_F(ModuleResourceStrings, AFileThatCannotBeCreatedIsAnError) {
    // The directory "missing" is never created, so opening the file for writing fails.
    module->unit_file_name = (dir_ / "missing" / "u.kqu").string();
    resource_string(unit, "Msg", "x");
    write_resource_strings();
    // 1011 has the text of 1010 at error level.
    EXPECT_EQ(status.error_count, 1);
    EXPECT_EQ(unittest::shown.back(), message_text(msgid::general_e_writingresourcestring,
                                                   {(dir_ / "missing" / "u.rst").string()}));
    // The table is still emitted.
    EXPECT_FALSE(current_asmdata->asm_lists[al_resourcestrings]->is_empty());
}

} // namespace
} // namespace kqc::nodetest
