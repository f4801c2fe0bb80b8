// Tests of the Windows CE export writer: the ordinals it gives, the export directory and tables
// as pefile reads them from a DLL assembled and linked in-process, and the entries it refuses
// (errors 3008-3010); and a library compiled and linked by the compiler.
#include "targets/t_winexp.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "tests/unit/targets/wince_fixture.h"

namespace kqc {
namespace {

// Runs the export writer twice over: in-process through a parameterized fixture, then through the
// real compiler started as a separate program. Each in-process case adds entries to the writer,
// generates the export list, compares the messages shown, then links a DLL and has a Python script
// dump its export directory as text lines. Expected and actual results are compared as those
// lines. Since code addresses depend on the layout, the fixture replaces them by assembler names,
// while the compiler test only checks that they are distinct and not zero.
struct export_case {
    const char* title;
    std::vector<wincetest::export_entry> entries;
    std::vector<std::string> messages;
    /// What pefile reads, with each address written as the assembler name it points at; empty
    /// when the module must get no export table.
    std::vector<std::string> exports;
};

void PrintTo(const export_case& c, std::ostream* os) {
    *os << c.title;
}

/// The library module "mylib" and what pefile reads of the DLL linked from it.
class WinExports : public wincetest::ExportingModule,
                   public ::testing::WithParamInterface<export_case> {
  protected:
    std::string module_name() const override { return "mylib"; }

    /// The exports of the DLL linked from the module, addresses by assembler name.
    std::vector<std::string> linked_exports() {
        TPECoffexeoutput out;
        // When linking fails, the messages come back in place of the lines, so the caller's
        // comparison fails and prints the reason.
        if (!link_dll(out, "mylib.dll")) return unittest::shown;
        // Seeded so that a free ordinal, dumped with address 0x0, reads "0" as the cases expect.
        std::map<std::string, std::string> by_rva = {{"0x0", "0"}};
        for (const std::string& name : asm_names_) {
            auto* s = static_cast<TExeSymbol*>(out.exe_symbols.find(name));
            if (s == nullptr) continue;
            std::ostringstream rva;
            // The lookup compares text, so this must match the script's spelling: 4096 becomes
            // "0x1000", in small letters and without padding.
            rva << "0x" << std::hex << s->object_symbol->address();
            by_rva[rva.str()] = name;
        }
        const asmtest::ToolRun r =
            asmtest::run_tool("/usr/bin/python3",
                              {std::string(KQC_TEST_DATA) + "/export_dump.py", path("mylib.dll")});
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(r.exit_code, 0) << r.output;
        std::vector<std::string> lines;
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("address ")) {
                // Start of the last word: in "address 2 0x1000" it is 10, so "address 2 " is kept
                // and only the address is replaced. An address that matches no symbol stays
                // hexadecimal and shows up in the comparison.
                const size_t rva = line.rfind(' ') + 1;
                const auto found = by_rva.find(line.substr(rva));
                line = line.substr(0, rva) +
                       (found == by_rva.end() ? line.substr(rva) : found->second);
            }
            lines.push_back(line);
        }
        return lines;
    }
};

const std::vector<export_case>& export_cases() {
    // An index of -1 counts as none given. In the first case b holds 3, leaving 1, 2 and 4; going
    // backwards, d takes 1, c takes 2 and a takes 4. In the case of the repeated name, b therefore
    // gets ordinal 1 and stays, while a is dropped.
    static const std::vector<export_case> cases = {
        {"the entries without index take the lowest free ordinals, the last one first",
         {{"a"}, {"b", 3}, {"c"}, {"d"}},
         {},
         {"dll MYLIB.dll", "base 1 functions 4 names 4", "address 1 CODE_d", "address 2 CODE_c",
          "address 3 CODE_b", "address 4 CODE_a", "name a 4", "name b 3", "name c 2", "name d 1"}},
        {"the ordinals an index leaves free have zero addresses",
         {{"x", 5}, {"y", 2}},
         {},
         {"dll MYLIB.dll", "base 1 functions 5 names 2", "address 1 0", "address 2 CODE_y",
          "address 3 0", "address 4 0", "address 5 CODE_x", "name x 5", "name y 2"}},
        {"names differing in case are two, in byte order, and the address of a variable",
         {{"Foo"}, {"foo", -1, true}},
         {},
         {"dll MYLIB.dll", "base 1 functions 2 names 2", "address 1 VAR_foo", "address 2 CODE_Foo",
          "name Foo 2", "name foo 1"}},
        {"an index outside 1 to 65535 drops its entry",
         {{"a", 0}, {"b", 65536}, {"c"}},
         {"Invalid index for exported function", "Invalid index for exported function"},
         {"dll MYLIB.dll", "base 1 functions 1 names 1", "address 1 CODE_c", "name c 1"}},
        {"a name given twice keeps the entry placed first, by ordinal",
         {{"a", -1, false, "Same"}, {"b", -1, false, "Same"}},
         {"Duplicate exported function name \"Same\""},
         {"dll MYLIB.dll", "base 1 functions 1 names 1", "address 1 CODE_b", "name Same 1"}},
        {"an index given twice leaves the module without export table",
         {{"a", 7}, {"b"}, {"c", 7}},
         {"Duplicate exported function index 7"},
         {}},
        {"entries that were all dropped leave no export table",
         {{"a", 0}},
         {"Invalid index for exported function"},
         {}},
    };
    return cases;
}

TEST_P(WinExports, OrdinalsTablesAndRefusedEntries) {
    const export_case& c = GetParam();
    SCOPED_TRACE(c.title);
    writer_.prepare_lib("mylib");
    for (const wincetest::export_entry& e : c.entries)
        add(e);
    writer_.generate_lib();
    std::vector<std::string> messages;
    // The missing first letter lets the filter accept "export" and "Export" alike. Messages are
    // gathered before the DLL is linked, so those of the link cannot mix in.
    for (const std::string& s : unittest::shown)
        if (s.find("xport") != std::string::npos) messages.push_back(s);
    EXPECT_EQ(messages, c.messages);
    // Nothing is linked here: the assembler list and the module's exported items must both be
    // empty.
    if (c.exports.empty()) {
        EXPECT_TRUE(current_asmdata->asm_lists[al_exports]->is_empty());
        EXPECT_TRUE(module_->exported_items.is_empty());
    } else {
        EXPECT_EQ(linked_exports(), c.exports);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WinExports, ::testing::ValuesIn(export_cases()));

// Uses the same four exports as the first case above, so the ordinals must agree, but takes them
// through the parser and the command line.
TEST(WinExportLibrary, CompiledAndLinkedByTheCompiler) {
    const std::string dir = asmtest::scratch_dir();
    asmtest::write_text_file(dir + "/mylib.pas", R"(library mylib;
procedure a; begin end;
procedure b; begin end;
procedure c; begin end;
procedure d; begin end;
exports a, b index 3, c, d;
end.
)");
    const asmtest::ToolRun r =
        asmtest::run_tool(KQC_COMPILER, {"-Twince", "-FE" + dir, "-FU" + dir, dir + "/mylib.pas"});
    // Fatal, since without a DLL the dump below would have nothing to read.
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const asmtest::ToolRun dump = asmtest::run_tool(
        "/usr/bin/python3", {std::string(KQC_TEST_DATA) + "/export_dump.py", dir + "/mylib.dll"});
    EXPECT_EQ(dump.exit_code, 0) << dump.output;
    std::istringstream in(dump.output);
    std::vector<std::string> lines;
    // No symbol table is at hand to name the addresses, so they are set apart from the other
    // lines; the set merges equal ones, and two ordinals sharing an address would lower its size.
    std::set<std::string> addresses;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("address "))
            addresses.insert(line.substr(line.rfind(' ') + 1));
        else
            lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"dll MYLIB.dll", "base 1 functions 4 names 4",
                                               "name a 4", "name b 3", "name c 2", "name d 1"}));
    // Four routines, four places.
    EXPECT_EQ(addresses.size(), 4u);
    // Four distinct values could still include the zero of an unused ordinal.
    EXPECT_FALSE(addresses.contains("0x0"));
}

} // namespace
} // namespace kqc
