// Tests of PE images: the header sizes and first section place, base-relocation blocks, a
// program and a DLL linked in-process from hand-built objects and read by pefile (headers,
// subsystem, entry point, sections, directories, imports with their thunks disassembled,
// exports, base relocations), and the reader of DLL export names on good and damaged DLLs.
#include "asmout/peexe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "tests/unit/asmout/link_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using objtest::address_of;
using objtest::bytes;
using objtest::routine;

// Runs a tool and splits its output into lines without their newlines. A non-zero exit code fails
// the test and shows the output, but the lines are still returned, so callers go on to compare
// whatever was printed.
std::vector<std::string> run_lines(const std::string& tool, const std::vector<std::string>& args) {
    const asmtest::ToolRun r = asmtest::run_tool(tool, args);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::istringstream in(r.output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/// pefile's warnings, but for the share of zero bytes, which a small image with aligned
/// sections always has.
std::vector<std::string> warnings(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.starts_with("warning ") && !l.starts_with("warning Byte 0x00 makes up")) out.push_back(l);
    return out;
}

/// The lines that start with `prefix`.
std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.starts_with(prefix)) out.push_back(l);
    return out;
}

// Lower-case digits with no padding, so 4096 gives 0x1000. Expected lines are built with it and
// compared as whole strings, so the form has to match what pe_dump.py prints.
std::string hex(uint32_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// Base of the image tests. A test or a derived SetUp fills in link with object files, libraries
// and the output name, runs it on a TPECoffexeoutput, and then compares the written file with what
// the output object still holds in memory.
class PeImage : public objtest::ObjTest {
  protected:
    /// What pefile reads of the image.
    std::vector<std::string> pefile_dump(const std::string& exe) {
        return run_lines("/usr/bin/python3", {std::string(KQC_TEST_DATA) + "/pe_dump.py", exe});
    }

    /// The image-relative addresses of every absolute relocation in a loaded section.
    static std::set<uint32_t> absolute_places(TExeOutput& out) {
        // The places are mem_pos plus the offset in the section, without the image base, which is
        // the form the base relocations of the image use. Empty slots in the relocation list are
        // skipped, and so are sections that are not loaded. The result is what a DLL's .reloc
        // section should list.
        std::set<uint32_t> places;
        for (int32_t i = 0; i < out.exe_sections.count(); ++i)
            for (TObjSection* sec : static_cast<TExeSection*>(out.exe_sections.get(i))->object_sections)
                if (sec->options.contains(oso_load))
                    for (const auto& r : sec->relocations)
                        if (r && r->reloc_type == RELOC_ABSOLUTE)
                            places.insert(static_cast<uint32_t>(sec->mem_pos + r->data_offset));
        return places;
    }

    // Builds an object file in the test's directory. The result can be put into link.objects or
    // handed to write_archive as a member.
    std::string object(const std::string& name, const std::function<void(TPECoffObjData&)>& fill) {
        return objtest::make_object(dir_, name, fill);
    }

    objtest::tlinkrun link;
};

TEST_F(PeImage, HeadersTakeTheFirstFileBlock) {
    // The fixed headers take 376 bytes and each section header 40, so one section gives 416.
    EXPECT_EQ(pe_headers_size + coff_section_header_size, 416);
    TPECoffexeoutput out;
    out.begin_load();
    out.exe_section_start(".text");
    out.exe_section_end();
    out.calc_header();
    EXPECT_EQ(out.current_data_pos, 416);
    EXPECT_EQ(out.current_mem_pos, 416);
    TPECoffexeoutput four;
    four.begin_load();
    for (const char* n : {".text", ".data", ".bss", ".idata"}) {
        four.exe_section_start(n);
        four.exe_section_end();
    }
    // Four section headers give 376 + 4 * 40 = 536, which no longer fits a file block of 512
    // bytes. Tests with more sections therefore see their code start at 0x400 in the file.
    four.calc_header();
    EXPECT_EQ(four.current_data_pos, 536);
}

// With code, data and zeroed data only, the headers fit the first file block: the code starts at
// file offset 512 and address 4096.
TEST_F(PeImage, SmallestProgram) {
    // The code section gets one instruction word followed by two address words, at offsets 4 and
    // 8. Nothing switches the section between these calls, so the addresses land in the code and
    // can be read back from the image below.
    link.objects = {object("small.o", [](TPECoffObjData& d) {
        routine(d, "start", {0xE1A0F00E});
        address_of(d, "some_data");
        address_of(d, "some_bss");
        d.set_section(d.find_section(".data"));
        // With .data as the current section, routine simply defines the symbol there and writes
        // the word 5.
        routine(d, "some_data", {5});
        d.set_section(d.find_section(".bss"));
        d.define_symbol("some_bss", AB_GLOBAL, AT_DATA);
        d.alloc(8);
    })};
    link.exe_file = path("small.exe");
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out)) << (unittest::shown.empty() ? "" : unittest::shown.back());
    const auto dump = pefile_dump(path("small.exe"));
    EXPECT_EQ(warnings(dump), std::vector<std::string>{});
    const auto sections = starting(dump, "section ");
    ASSERT_EQ(sections.size(), 3u);
    // The 12 bytes of code are rounded up to 16. Three section headers end at 376 + 120 = 496, so
    // the code can start at 0x200.
    EXPECT_TRUE(sections[0].starts_with("section .text va=0x1000 vsize=0x10 raw=0x200 rawsize=0x10 "))
        << sections[0];
    // The code ends at 0x210 in the file, so the data goes to the next block at 0x400, and to the
    // next page in memory.
    EXPECT_TRUE(sections[1].starts_with("section .data va=0x2000 vsize=0x10 raw=0x400 ")) << sections[1];
    EXPECT_TRUE(sections[2].starts_with("section .bss va=0x3000 vsize=0x8 raw=0x0 rawsize=0x0 "))
        << sections[2];
    // The last section ends at 0x3008, which rounds up to a whole page and gives an image size of
    // 0x4000.
    EXPECT_NE(std::find(dump.begin(), dump.end(), "headers 0x200 image 0x4000"), dump.end());
    // The code's words hold the final addresses.
    const bytes image = objtest::read_file(path("small.exe"));
    // The reads below go up to offset 0x20B, so a shorter file has to stop the test here.
    ASSERT_GT(image.size(), 0x20Cu);
    // An absolute address is the image base plus the section's address: 0x10000 + 0x2000 for the
    // data, and 0x10000 + 0x3000 for the zeroed bytes.
    EXPECT_EQ(objtest::le32(image, 0x200 + 4), 0x12000u);
    EXPECT_EQ(objtest::le32(image, 0x200 + 8), 0x13000u);
    // The PE signature is at 0x80 and takes 4 bytes; the characteristics are at offset 18 of the
    // file header after it.
    EXPECT_EQ(objtest::le16(image, 0x80 + 4 + 18), 0x0307);
}

// Absolute relocations at 0x1000, 0x1004 and 0x2010 give two blocks of 12 bytes, the second
// padded; relocations out of address order give the same blocks.
TEST_F(PeImage, BaseRelocationBlocks) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        TPECoffexeoutput out;
        out.begin_load();
        // Base relocations are built for a DLL; the program tests expect an empty directory for
        // them.
        out.set_shared_library();
        TPECoffObjData d("r.o");
        TObjSection* text = d.create_section(".text", 4, {oso_Data, oso_load, oso_executable}, true);
        // One call writes at most 1024 zeros, so five are needed. Their 5120 bytes, 0x1400, reach
        // past the last relocated word at 0x1010.
        for (int i = 0; i < 5; ++i)
            text->write_zeros(1024);
        // These are offsets within the section. With the section placed at 0x1000 they become
        // 0x1000, 0x1004 and 0x2010, and so fall in two pages.
        const int32_t offsets[] = {0, 4, 0x1010};
        TObjSymbol* target = d.symbol_by_name("t");
        // The symbol gets its section directly, without being defined through the object, because
        // the test needs a relocation target and not its value.
        target->section = text;
        for (int i = 0; i < 3; ++i)
            text->add_symbol_reloc(offsets[reversed ? 2 - i : i], target, RELOC_ABSOLUTE);
        out.exe_section_start(".text");
        out.exe_section_end();
        out.find_exe_section(".text")->add_objsection(text);
        out.exe_section_start(".reloc");
        out.exe_section_end();
        out.end_section_pass();
        out.begin_pos_pass();
        // No header calculation has run in this test, so the first page is set by hand as the
        // place of the code.
        out.current_mem_pos = 0x1000;
        // The code has to be placed before .reloc, since the blocks hold image addresses that
        // depend on where it ends up.
        out.calc_exe_section_pos(".text");
        out.calc_exe_section_pos(".reloc");
        TObjSection* reloc = out.internal_objdata->find_section(".reloc");
        ASSERT_NE(reloc, nullptr);
        ASSERT_EQ(reloc->size, 24);
        bytes b(24);
        reloc->data->seek(0);
        reloc->data->read(b.data(), 24);
        // Each block starts with its page address and its own size of 12. The 16-bit entries have
        // type 3 in the top four bits and the offset in the page below them, so 0x1004 becomes
        // 0x3004. The second page has one entry, 0x3010, and a zero entry fills the block up to a
        // multiple of 4 bytes.
        EXPECT_EQ(b, (bytes{0x00, 0x10, 0, 0, 12, 0, 0, 0, 0x00, 0x30, 0x04, 0x30,
                            0x00, 0x20, 0, 0, 12, 0, 0, 0, 0x10, 0x30, 0, 0}));
        EXPECT_EQ(out.find_exe_section(".reloc")->size, 24);
        text->relocations.clear();
    }
}

/// A program: code calling two DLL routines through their thunks, a DLL variable, data,
/// zeroed data, an exception entry, and a routine taken from an archive member.
class PeProgram : public PeImage {
  protected:
    // The base SetUp comes first, as in the DLL fixture. Of the imports, MessageBoxW goes by name,
    // by_ordinal by its number 5, and ErrnoValue is a variable, marked by the last argument.
    // NotUsed and the whole of other.dll are referenced nowhere, so the link must leave them out.
    void SetUp() override {
        PeImage::SetUp();
        auto* lib = new TImportLibrary(&link.imports, "coredll.dll");
        new TImportSymbol(&lib->import_symbol_list, "MessageBoxW", 0, false);
        new TImportSymbol(&lib->import_symbol_list, "by_ordinal", 5, false);
        new TImportSymbol(&lib->import_symbol_list, "ErrnoValue", 0, true);
        new TImportSymbol(&lib->import_symbol_list, "NotUsed", 0, false);
        auto* unused = new TImportLibrary(&link.imports, "other.dll");
        new TImportSymbol(&unused->import_symbol_list, "Nothing", 0, false);
        link.objects = {object("main.o", [](TPECoffObjData& d) {
            routine(d, "start", {0xE3A00000, 0xE1A0F00E});
            address_of(d, "data_table");
            address_of(d, "zeroed");
            d.set_section(d.find_section(".data"));
            // The address words that follow lie at fixed offsets that ReadByPefile relies on:
            // MessageBoxW at 0, by_ordinal at 4, ErrnoValue at 8, start at 12 and archived_routine
            // at 16. A word added in front of them would shift those reads.
            d.define_symbol("data_table", AB_GLOBAL, AT_DATA);
            address_of(d, "MessageBoxW");
            address_of(d, "by_ordinal");
            address_of(d, "ErrnoValue");
            address_of(d, "start");
            // This object does not define the symbol. The reference is what makes the linker fetch
            // archived.o from the library.
            address_of(d, "archived_routine");
            d.set_section(d.find_section(".bss"));
            d.define_symbol("zeroed", AB_GLOBAL, AT_DATA);
            d.alloc(64);
            // The exception entry is the address of start and four more bytes, 8 in all, which is
            // the size expected of .pdata and of directory 3.
            d.create_section_for_type(sec_pdata, "", secorder_default);
            address_of(d, "start");
            const uint8_t entry[4] = {0x01, 0xFF, 0xFF, 0xFF};
            d.write_bytes(entry, 4);
        })};
        const std::string member = object("archived.o", [](TPECoffObjData& d) {
            routine(d, "archived_routine", {0xE3A00007, 0xE1A0F00E});
        });
        const std::string unneeded = object("unused.o", [](TPECoffObjData& d) {
            routine(d, "unused_routine", {0xE1A0F00E});
        });
        // Each member is listed with the symbol it defines. Nothing refers to unused_routine, so
        // its member has to stay out of the image.
        objtest::write_archive(path("libpart.a"), {{member, "archived_routine"}, {unneeded, "unused_routine"}});
        link.libraries = {path("libpart.a")};
        link.exe_file = path("prog.exe");
        link.map_file = path("prog.map");
    }
};

TEST_F(PeProgram, ReadByPefile) {
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out)) << (unittest::shown.empty() ? "" : unittest::shown.back());
    const bytes image = objtest::read_file(path("prog.exe"));
    ASSERT_GT(image.size(), 0x200u);
    EXPECT_EQ(objtest::text_at(image, 0, 2), "MZ");
    // The field at 0x3C holds the file offset of the PE signature.
    EXPECT_EQ(objtest::le32(image, 0x3C), 0x80u);
    EXPECT_EQ(objtest::text_at(image, 0x4E, 39), "This program cannot be run in DOS mode.");
    // The length is given because the signature contains two zero bytes, at which a plain string
    // literal would end.
    EXPECT_EQ(objtest::text_at(image, 0x80, 4), std::string("PE\0\0", 4));

    const auto dump = pefile_dump(path("prog.exe"));
    // Looks for a whole line, so a value that is merely a prefix of the printed one does not count
    // as a match.
    const auto has = [&](const std::string& line) {
        return std::find(dump.begin(), dump.end(), line) != dump.end();
    };
    EXPECT_EQ(warnings(dump), std::vector<std::string>{});
    EXPECT_TRUE(has("machine 0x1c0"));
    // Executable, no line numbers, 32-bit, no base relocations, no stabs.
    EXPECT_TRUE(has("characteristics 0x307"));
    EXPECT_TRUE(has("subsystem 9 3.0"));
    EXPECT_TRUE(has("image_base 0x10000"));
    TExeSection* text = out.find_exe_section(".text");
    ASSERT_NE(out.entry_symbol, nullptr);
    // The entry point is printed relative to the image, so the image base is not added here.
    EXPECT_TRUE(has("entry " + hex(static_cast<uint32_t>(out.entry_symbol->address()))));
    // The empty exe sections of the script are gone.
    const auto sections = starting(dump, "section ");
    // Checked with ASSERT because the lines below index the list. Five headers end at 376 + 200 =
    // 576, past the first 512 bytes, which moves the code to 0x400.
    ASSERT_EQ(sections.size(), 5u);
    // The first section right after the headers' file block and the first page.
    // Five section headers make the headers longer than one file block.
    EXPECT_EQ(sections[0], "section .text va=0x1000 vsize=" + hex(static_cast<uint32_t>(text->size)) +
                               " raw=0x400 rawsize=" + hex(static_cast<uint32_t>(text->size)) +
                               " flags=0x60500020");
    EXPECT_TRUE(sections[1].starts_with("section .data va=0x2000 "));
    EXPECT_TRUE(sections[2].starts_with("section .bss va=0x3000 vsize=0x40 raw=0x0 rawsize=0x0 "));
    EXPECT_TRUE(sections[3].starts_with("section .idata va=0x4000 "));
    EXPECT_TRUE(sections[4].starts_with("section .pdata va=0x5000 vsize=0x8 "));
    TExeSection* idata = out.find_exe_section(".idata");
    EXPECT_TRUE(has("directory 1 va=0x4000 size=" + hex(static_cast<uint32_t>(idata->size))));
    EXPECT_TRUE(has("directory 3 va=0x5000 size=0x8"));
    // Directories 0, 2 and 5 are exports, resources and base relocations, and this program has
    // none of them.
    for (const char* d : {"directory 0 va=0x0 size=0x0", "directory 2 va=0x0 size=0x0",
                          "directory 5 va=0x0 size=0x0"})
        EXPECT_TRUE(has(d)) << d;

    const auto imports = starting(dump, "import ");
    // Three of the five declared imports remain; the two that nothing refers to are gone.
    ASSERT_EQ(imports.size(), 3u) << (imports.empty() ? "" : imports[0]);
    EXPECT_TRUE(imports[0].starts_with("import coredll.dll name=MessageBoxW hint=0 iat=0x"));
    EXPECT_TRUE(imports[1].starts_with("import coredll.dll ordinal=5 iat=0x"));
    EXPECT_TRUE(imports[2].starts_with("import coredll.dll name=ErrnoValue hint=0 iat=0x"));

    // The thunk of MessageBoxW loads its address-table entry.
    auto* thunk_exe = static_cast<TExeSymbol*>(out.exe_symbols.find("MessageBoxW"));
    ASSERT_NE(thunk_exe, nullptr);
    const TObjSymbol* thunk = thunk_exe->object_symbol;
    // Turns an image address into a file offset: the distance from the start of .text, added to
    // where .text lies in the file.
    const size_t at = static_cast<size_t>(text->data_pos + thunk->address() - text->mem_pos);
    // A thunk is two instructions and a data word. That word, at offset 8, is the absolute address
    // of the import's address-table entry, and pe_dump.py prints iat in the same form.
    const uint32_t iat = objtest::le32(image, at + 8);
    EXPECT_EQ(imports[0], "import coredll.dll name=MessageBoxW hint=0 iat=" + hex(iat));
    KQC_REQUIRE_TOOL("arm-none-eabi-objdump");
    // The two instructions alone are written out, because the data word after them would be
    // disassembled as if it were code.
    objtest::write_file(path("thunk.bin"), bytes(image.begin() + static_cast<long>(at),
                                                 image.begin() + static_cast<long>(at + 8)));
    const auto disassembly =
        run_lines(asmtest::find_tool("arm-none-eabi-objdump"),
                  {"-D", "-b", "binary", "-m", "arm", path("thunk.bin")});
    std::string all;
    for (const auto& l : disassembly)
        all += l + "\n";
    // On ARM, pc reads as the address of the instruction plus 8, so the first load, with offset 0,
    // fetches the word just behind the two instructions. The second load jumps through the table
    // entry. An empty result from file_check means that the patterns matched.
    EXPECT_EQ(asmtest::file_check(all, "CHECK: e59fc000 {{.*}}ldr{{.*}}ip, [pc\n"
                                       "CHECK: e59cf000 {{.*}}ldr{{.*}}pc, [ip]\n"),
              "");
    // The data word of the variable import is its address-table entry.
    TObjSection* data = nullptr;
    // The output section can also hold empty data sections from the linked objects, so the one
    // with content is picked; it is the one from main.o.
    for (TObjSection* s : out.find_exe_section(".data")->object_sections)
        if (s->size > 0) data = s;
    ASSERT_NE(data, nullptr);
    uint32_t w = 0;
    ASSERT_TRUE(data->read_word(8, w));
    EXPECT_EQ(imports[2], "import coredll.dll name=ErrnoValue hint=0 iat=" + hex(w));
    // The archive's member is in the code, the unused member is not, and the data word holds the
    // member routine's address, whose words are in the image.
    auto* archived = static_cast<TExeSymbol*>(out.exe_symbols.find("archived_routine"));
    ASSERT_NE(archived, nullptr);
    EXPECT_EQ(out.exe_symbols.find("unused_routine"), nullptr);
    // Offset 16 is the fifth address word of data_table, the one for archived_routine.
    ASSERT_TRUE(data->read_word(16, w));
    const uint32_t archived_rva = static_cast<uint32_t>(archived->object_symbol->address());
    EXPECT_EQ(w, 0x10000u + archived_rva);
    // Uses the same conversion to a file offset as for the thunk, and finds the first word that
    // archived.o gave its routine. This shows that the address leads to the right code and is not
    // merely consistent with itself.
    EXPECT_EQ(objtest::le32(image, static_cast<size_t>(text->data_pos + archived_rva - text->mem_pos)),
              0xE3A00007u);

    const std::string map = asmtest::read_text_file(path("prog.map"));
    EXPECT_NE(map.find("Importing from DLL coredll.dll"), std::string::npos);
    EXPECT_NE(map.find(" Importing Function MessageBoxW"), std::string::npos);
    EXPECT_EQ(map.find("other.dll"), std::string::npos); // nothing needed from it
    // The map names the archive, the member and, at the end, the symbol that caused it to be
    // taken.
    EXPECT_NE(map.find(path("libpart.a") + "(archived.o) - (archived_routine)"), std::string::npos);
}

// Looks at the import sections the linker builds in its internal object, and not at the file. The
// generated names carry a running number, so by_ordinal, the second import in use, is found under
// 2.
TEST_F(PeProgram, ImportTables) {
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out));
    TObjData& in = *out.internal_objdata;
    EXPECT_EQ(out.import_counter, 3);
    // One directory entry; a lookup and an address entry per routine and a zero after each.
    EXPECT_EQ(in.find_section(".idata$2")->size, 20);
    // Three imports and a closing zero make four words, 16 bytes, in each of the two tables.
    EXPECT_EQ(in.find_section(".idata$4")->size, 16);
    EXPECT_EQ(in.find_section(".idata$5")->size, 16);
    EXPECT_NE(in.symbols.find("__imp_1"), nullptr);
    uint32_t lookup = 0;
    auto* by_ordinal = static_cast<TObjSymbol*>(in.symbols.find("__imp_lookup_2"));
    ASSERT_TRUE(by_ordinal->section->read_word(by_ordinal->offset, lookup));
    // The top bit marks an import by ordinal, and the low bits hold the ordinal 5.
    EXPECT_EQ(lookup, 0x80000005u);
    auto* hint = static_cast<TObjSymbol*>(in.symbols.find("__imp_2"));
    uint32_t hint_word = 0;
    ASSERT_TRUE(hint->section->read_word(hint->offset, hint_word));
    // Three bytes belong to this entry, a 16-bit hint and the zero that ends the empty name. The
    // mask drops the fourth, which is not part of what is checked.
    EXPECT_EQ(hint_word & 0xFFFFFF, 5u); // hint 5, no name, its zero
    // A variable gets no thunk: its name is the address entry.
    auto* var = static_cast<TObjSymbol*>(in.symbols.find("ErrnoValue"));
    EXPECT_EQ(var->section, in.find_section(".idata$5"));
    // A function's name stands for its thunk in the code instead, so that calls to it work without
    // knowing that it is imported.
    EXPECT_EQ(static_cast<TObjSymbol*>(in.symbols.find("MessageBoxW"))->section,
              in.find_section(".text"));
    EXPECT_EQ(in.symbols.find("NotUsed"), nullptr);
}

TEST_F(PeProgram, ExecutableThatCannotBeWrittenIsFatal) {
    link.exe_file = path("no/dir/prog.exe");
    TPECoffexeoutput out;
    EXPECT_THROW(link.run(out), ECompilerAbort);
    EXPECT_TRUE(unittest::was_shown_exactly("Can't create executable " + path("no/dir/prog.exe")));
}

TEST_F(PeProgram, ExecutableCutShortIsRemoved) {
    // With no map file, the executable is the output that runs into the limit. The object files
    // and the archive were already written in SetUp.
    link.map_file.clear();
    TPECoffexeoutput out;
    bool thrown = false;
    // The headers alone fill 1024 bytes of the file, so a limit of 1000 cuts it short whatever the
    // sections contain. The exception is caught inside the callback and noted in a flag, so the
    // helper returns normally.
    objtest::with_file_size_limit(1000, [&] {
        try {
            link.run(out);
        } catch (const ECompilerAbort&) {
            thrown = true;
        }
    });
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(unittest::was_shown_exactly("Can't create executable " + path("prog.exe")));
    EXPECT_FALSE(fs::exists(path("prog.exe")));
}

/// A DLL exporting "alpha" and "beta" through a hand-built export directory.
class PeDll : public PeImage {
  protected:
    // Three absolute addresses are stored: dll_data in the code, and alpha and beta in the data.
    // These need base relocations. The addresses in the export directory are image-relative, hold
    // wherever the DLL is loaded, and need none.
    void SetUp() override {
        PeImage::SetUp();
        link.shared_library = true;
        link.objects = {object("dll.o", [](TPECoffObjData& d) {
            routine(d, "start", {0xE1A0F00E});
            address_of(d, "dll_data");
            routine(d, "alpha", {0xE3A00001, 0xE1A0F00E});
            routine(d, "beta", {0xE3A00002, 0xE1A0F00E});
            d.set_section(d.find_section(".data"));
            d.define_symbol("dll_data", AB_GLOBAL, AT_DATA);
            address_of(d, "alpha");
            address_of(d, "beta");
            d.create_section_for_type(sec_edata, "", secorder_default);
            // Marks offset 0 of .edata. The rva helper writes the image-relative address of a
            // given offset from here, so its arguments are plain offsets into the section.
            TObjSymbol* base = d.define_symbol("export_base", AB_LOCAL, AT_DATA);
            const auto rva = [&](int32_t offset) { d.write_reloc(offset, 4, base, RELOC_RVA); };
            const auto word = [&](uint32_t v) {
                uint8_t b[4];
                put_le32(b, v);
                d.write_bytes(b, 4);
            };
            // The directory is ten words, 40 bytes. The two function addresses follow at 40, the
            // two name addresses at 48, the two 16-bit ordinals at 56 and the strings at 60.
            // Adding or removing a word means changing the rva arguments too.
            word(0);
            word(0);
            word(0);
            rva(60); // the DLL's name
            word(1); // ordinal base
            // The number of functions, then the number of names.
            word(2);
            word(2);
            rva(40); // functions
            rva(48); // names
            rva(56); // ordinals
            d.write_reloc(0, 4, d.symbol_by_name("alpha"), RELOC_RVA);
            d.write_reloc(0, 4, d.symbol_by_name("beta"), RELOC_RVA);
            // The strings start at 60 with the DLL's name, which takes 10 bytes with its zero, so
            // alpha is at 70; its 6 bytes put beta at 76.
            rva(70);
            rva(76);
            // Two 16-bit indexes in one little-endian word, 0 and then 1. With the ordinal base of
            // 1 they give alpha ordinal 1 and beta ordinal 2.
            word(0x00010000);
            // The length counts the three names with their zeros, 10 + 6 + 5 = 21. It must be
            // passed, since the text contains zeros itself.
            d.write_bytes("mydll.dll\0alpha\0beta\0", 21);
        })};
        link.exe_file = path("my.dll");
    }
};

TEST_F(PeDll, ReadByPefile) {
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out)) << (unittest::shown.empty() ? "" : unittest::shown.back());
    const auto dump = pefile_dump(path("my.dll"));
    const auto has = [&](const std::string& line) {
        return std::find(dump.begin(), dump.end(), line) != dump.end();
    };
    EXPECT_EQ(warnings(dump), std::vector<std::string>{});
    // A DLL with base relocations and without stabs.
    EXPECT_TRUE(has("characteristics 0x2306"));
    EXPECT_TRUE(has("subsystem 9 3.0"));
    TExeSection* edata = out.find_exe_section(".edata");
    TExeSection* reloc = out.find_exe_section(".reloc");
    ASSERT_TRUE(edata && reloc);
    EXPECT_TRUE(has("directory 0 va=" + hex(static_cast<uint32_t>(edata->mem_pos)) +
                    " size=" + hex(static_cast<uint32_t>(edata->size))));
    EXPECT_TRUE(has("directory 5 va=" + hex(static_cast<uint32_t>(reloc->mem_pos)) +
                    " size=" + hex(static_cast<uint32_t>(reloc->size))));
    EXPECT_TRUE(has("export_dll mydll.dll"));
    auto* alpha = static_cast<TExeSymbol*>(out.exe_symbols.find("alpha"));
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(has("export alpha ordinal=1 rva=" + hex(static_cast<uint32_t>(alpha->object_symbol->address()))));
    EXPECT_EQ(starting(dump, "export beta ordinal=2 rva=").size(), 1u);

    std::set<uint32_t> relocs;
    for (const std::string& l : starting(dump, "reloc ")) {
        EXPECT_TRUE(l.ends_with(" type=3")) << l;
        // Skips the six characters of the prefix. The conversion reads the hexadecimal address and
        // stops at the blank before the type.
        relocs.insert(static_cast<uint32_t>(std::stoul(l.substr(6), nullptr, 16)));
    }
    // The places in the file must be the very ones the linked sections ask for. The count after it
    // makes sure that the two sets do not agree merely by being empty.
    EXPECT_EQ(relocs, absolute_places(out));
    EXPECT_EQ(relocs.size(), 3u);

    std::vector<std::string> names;
    // The callback gets the path as it was passed in, not the name stored in the export directory.
    scan_dll_exports(path("my.dll"), [&](const std::string& dll, const std::string& name) {
        EXPECT_EQ(dll, path("my.dll"));
        names.push_back(name);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
}

// Damaged DLLs: each check's text, and no name beyond the one where reading stopped.
TEST_F(PeDll, ExportReaderChecksTheFile) {
    // One good DLL is linked, and each case damages a copy of its bytes. The offsets used for the
    // damage come from the PE layout and from where .edata landed in this link.
    TPECoffexeoutput out;
    ASSERT_TRUE(link.run(out));
    const bytes good = objtest::read_file(path("my.dll"));
    const size_t pe = 0x80;
    // The optional header follows the 4-byte signature and the 20-byte file header. Its field at
    // 96 is the address of the export directory.
    const size_t optional = pe + 4 + 20;
    TExeSection* edata = out.find_exe_section(".edata");
    // The export directory is at the very start of .edata, so the section's file position is also
    // the directory's.
    const size_t dir = static_cast<size_t>(edata->data_pos);
    struct Case {
        const char* what;
        std::function<void(bytes&)> damage;
        std::string message;
        size_t names;
    };
    const std::string dll = path("bad.dll");
    const std::vector<Case> cases = {
        {"not MZ", [](bytes& b) { b[0] = 'X'; }, "Invalid DLL " + dll + ", Dos Header invalid", 0},
        {"too short", [](bytes& b) { b.resize(100); }, "Invalid DLL " + dll + ", Dos Header invalid", 0},
        {"signature", [&](bytes& b) { b[pe] = 'N'; }, "Invalid DLL " + dll + ": invalid magic code", 0},
        {"signature beyond the file", [](bytes& b) { put_le32(&b[0x3C], 0x7FFFFFF0); },
         "Invalid DLL " + dll + ": invalid magic code", 0},
        {"machine", [&](bytes& b) { b[pe + 4] = 0x4C; }, "Invalid DLL " + dll + ", invalid header size", 0},
        {"optional header size", [&](bytes& b) { b[pe + 4 + 16] = 0xE2; },
         "Invalid DLL " + dll + ", invalid header size", 0},
        {"export directory in no section", [&](bytes& b) { put_le32(&b[optional + 96], 0x7FFF0000); },
         "DLL " + dll + " does not contain any exports", 0},
        {"second name outside the section", [&](bytes& b) {
             // The field at 32 holds the image address of the name table. Taking off the section's
             // address gives its offset, 48, and 4 more leads to the second entry, at 52 from the
             // start of the directory. The first entry stays intact, so one name is reported
             // before reading stops.
             const uint32_t names = objtest::le32(b, dir + 32);
             const size_t second = dir + (names - static_cast<uint32_t>(edata->mem_pos)) + 4;
             put_le32(&b[second], 0x7FFFFFFF);
         },
         "DLL does contains invalid exports", 1},
        {"name table outside the section", [&](bytes& b) { put_le32(&b[dir + 32], 0x40000000); },
         "DLL does contains invalid exports", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bytes raw = good;
        c.damage(raw);
        objtest::write_file(dll, raw);
        // Clearing the messages lets the comparison below demand exactly one message for this
        // case, with nothing left over from the case before.
        unittest::clear_shown();
        size_t names = 0;
        scan_dll_exports(dll, [&](const std::string&, const std::string&) { ++names; });
        EXPECT_EQ(unittest::shown, std::vector<std::string>{c.message});
        EXPECT_EQ(names, c.names);
    }
    unittest::clear_shown();
    // A missing file gives the reader's own message about opening it, and no second one about an
    // invalid DLL.
    scan_dll_exports(path("none.dll"), [](const std::string&, const std::string&) {});
    EXPECT_EQ(unittest::shown, std::vector<std::string>{"Can't open object file: " + path("none.dll")});
}

} // namespace
} // namespace kqc
