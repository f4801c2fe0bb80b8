// Tests of COFF objects: the layouts the writer produces (header flags, string-table offsets,
// section and symbol record numbers, common and external records, section flags) as byte
// checks, the round trip through the reader, the reader on damaged files, and the link-time
// patching of relocations.
#include "asmout/coffobj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/unit/asmout/obj_fixture.h"

namespace kqc {
namespace {

using objtest::bytes;
using objtest::le16;
using objtest::le32;
using objtest::text_at;

/// The parts of a written COFF file the tests look at.
struct coff_file {
    bytes raw;
    uint16_t flags() const { return le16(raw, 18); }
    int32_t sections() const { return le16(raw, 2); }
    uint32_t symtab() const { return le32(raw, 8); }
    uint32_t symbols() const { return le32(raw, 12); }
    // Headers follow the 20-byte file header at 40 bytes apiece. The index here counts from 0,
    // while the section numbers stored in symbol records count from 1, so header 0 belongs to
    // section number 1.
    size_t section_header(int32_t i) const { return 20 + 40 * static_cast<size_t>(i); }
    // The index counts record slots, not symbols: an auxiliary record takes a full 18-byte slot as
    // well, so whatever follows a section symbol is two further on.
    size_t symbol(uint32_t i) const { return symtab() + 18 * i; }
    // The string table has no position field of its own in the file; it starts where the last
    // symbol record ends, so a wrong record count moves it too.
    size_t strings() const { return symbol(symbols()); }
    // Offsets count from the table's own 4-byte length field, which is why the first string sits
    // at offset 4. The text runs up to its zero byte, and at() checks just the position of the
    // first character.
    std::string string_at(uint32_t offset) const {
        const size_t at = strings() + offset;
        return std::string(reinterpret_cast<const char*>(&raw.at(at)));
    }
};

class Coff : public objtest::ObjTest {
  protected:
    /// Writes `data` as a PE-COFF object file.
    coff_file write(TObjData& data, const std::string& name) {
        // Sections padded to their alignment, as the internal assembler leaves them.
        data.after_write();
        // The output is given a pointer to this writer, so the writer is declared first and
        // destroyed last.
        tobjectwriter w;
        TPECoffObjOutput out(&w);
        out.start_objectfile(path(name));
        // EXPECT instead of ASSERT, since an ASSERT macro returns without a value and does not
        // compile in a function that has a result. After a failed write the file is therefore
        // still read.
        EXPECT_TRUE(out.write_objectfile(data));
        // The file is read while the output and the writer still exist, so write_objectfile must
        // have put its bytes on disk by the time it returns.
        return {objtest::read_file(path(name))};
    }

    std::unique_ptr<TObjData> read(const std::string& name, bool* ok = nullptr) {
        return read_object(path(name), ok);
    }

    /// An object with code, data and bss, a global routine, a local label, a local data
    /// symbol, an external and a common symbol, and a relocation against each kind.
    void fill_sample(TPECoffObjData& d) {
        // The tests below count on these offsets: main_routine lands at 4 and Lj1 at 8. The 8
        // bytes of code become 16 once write() has padded the section.
        TObjSection& text = *d.find_section(".text");
        d.set_section(&text);
        d.write_bytes("\x01\x02\x03\x04", 4);
        d.define_symbol("main_routine", AB_GLOBAL, AT_FUNCTION);
        d.write_bytes("\x05\x06\x07\x08", 4);
        d.define_symbol("Lj1", AB_LOCAL, AT_LABEL);
        d.set_section(d.find_section(".data"));
        d.write_bytes("abcd", 4);
        // The symbol sits at offset 4 and not at 0, so a relocation that goes through the section
        // symbol leaves a visible value in the relocated field.
        TObjSymbol* local = d.define_symbol("local_data", AB_LOCAL, AT_DATA);
        d.write_bytes("efgh", 4);
        TObjSymbol* ext = d.ref_symbol("external_routine");
        // A common symbol belongs to no section: its binding and its size are set by hand, and the
        // 64 has to reappear as the value of its symbol record.
        TObjSymbol* common = d.symbol_by_name("shared_block");
        common->binding = AB_COMMON;
        common->size = 64;
        // These calls append a 4-byte field along with its relocation. The fields land at 8, 12,
        // 16 and 20, which makes the section 24 bytes long before padding.
        d.write_reloc(0, 4, local, RELOC_ABSOLUTE);
        d.write_reloc(0, 4, ext, RELOC_ABSOLUTE);
        d.write_reloc(0, 4, common, RELOC_RVA);
        // The addend 2 is not zero, so that the stored field shows addend and symbol offset added
        // up: 2 + 4 = 6.
        d.write_reloc(2, 4, d.symbol_by_name("main_routine"), RELOC_RVA);
    }
};

TEST_F(Coff, SectionFlagsByKind) {
    struct Case {
        TAsmSectiontype kind;
        uint32_t flags;
    };
    // The hex digit worth 0x00100000 is the PE alignment field, the power of two plus one. A 5
    // there means 2 to the 4th, or 16 bytes, a 3 means 4 bytes and a 1 means no alignment.
    const Case cases[] = {{sec_code, 0x60500020},   {sec_data, 0xC0500040},  {sec_bss, 0xC0500080},
                          {sec_threadvar, 0xC0300080}, {sec_idata2, 0xC0300040}, {sec_idata7, 0xC0300040},
                          {sec_zvk, 0xC0300040},    {sec_edata, 0x40300040}, {sec_eh_frame, 0x40300040},
                          {sec_pdata, 0x40300040},  {sec_stab, 0x02300000},  {sec_debug_frame, 0x02300000},
                          {sec_stabstr, 0x02100000}, {sec_debug_info, 0x02100000},
                          {sec_debug_abbrev, 0x02100000}};
    TPECoffObjData d("f.o");
    for (const Case& c : cases) {
        SCOPED_TRACE(coff_section_names[c.kind]);
        const uint32_t flags =
            coff_pe_encode_section_flags(d.section_type_options(c.kind), d.section_type_align(c.kind));
        EXPECT_EQ(flags, c.flags);
        TObjSectionOptions options;
        // Zero is not an alignment that any of these kinds has, so a decoder that leaves the
        // variable alone fails the comparison below.
        int32_t alignment = 0;
        coff_pe_decode_section_flags(flags, options, alignment);
        EXPECT_EQ(alignment, d.section_type_align(c.kind));
        // The option sets are not compared as a whole; the round trip is held to the alignment and
        // to oso_Data.
        EXPECT_EQ(options.contains(oso_Data), d.section_type_options(c.kind).contains(oso_Data));
    }
    EXPECT_EQ(coff_section_names[sec_pdata], ".pdata");
    // Read-only data has no section name of its own and shares the one of ordinary data, so the
    // name alone does not lead back to the kind.
    EXPECT_EQ(coff_section_names[sec_rodata], ".data");
    // An alignment of 3 is no power of two and cannot be encoded; the digit expected is 5, the
    // same as for 16 bytes. The leading 4 instead of the C of sec_data shows a section that is not
    // writable.
    EXPECT_EQ(coff_pe_encode_section_flags({oso_Data, oso_load}, 3), 0x40500040u);
}

TEST_F(Coff, ObjectWithoutRelocations) {
    TPECoffObjData d("plain.o");
    d.set_section(d.find_section(".text"));
    d.write_bytes("\xE1\xA0\x00\x01", 4);
    d.define_symbol("entry", AB_GLOBAL, AT_FUNCTION);
    const coff_file f = write(d, "plain.o");
    EXPECT_EQ(le16(f.raw, 0), 0x01C0);
    // The lowest bit says that the file has no relocations. The sample object, which has some,
    // gives 0x010C in the next test.
    EXPECT_EQ(f.flags(), 0x010D);
    // Code, data and bss are there although the test fills just the first. The headers therefore
    // end at 20 + 3 * 40 = 140, and the first multiple of 16 after that is 144.
    EXPECT_EQ(f.sections(), 3);
    // Offset 24 of a section header is the position of its relocations. With none to write, the
    // three headers hold the position of the symbol table.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(le32(f.raw, f.section_header(i) + 24), f.symtab()) << i;
    // The code starts right after the section headers, 16-aligned.
    EXPECT_EQ(le32(f.raw, f.section_header(0) + 20), 144u);
    EXPECT_EQ(le32(f.raw, f.section_header(0) + 16), 16u); // raised to the alignment
    EXPECT_EQ(le32(f.raw, f.section_header(2) + 8), 0u);   // bss: its size as virtual size
    EXPECT_EQ(le32(f.raw, f.section_header(2) + 20), 0u);  // and no data
    EXPECT_EQ(text_at(f.raw, f.section_header(0), 8), std::string(".text\0\0\0", 8));
    EXPECT_EQ(le32(f.raw, f.section_header(0) + 36), 0x60500020u);
    // ".file", its auxiliary record, three sections with theirs, then the symbol.
    EXPECT_EQ(f.symbols(), 9u);
    EXPECT_EQ(text_at(f.raw, f.symbol(0), 8), std::string(".file\0\0\0", 8));
    // Section numbers are signed 16-bit values with negative ones reserved for special records, so
    // the unsigned result of le16 is cast before the comparison.
    EXPECT_EQ(static_cast<int16_t>(le16(f.raw, f.symbol(0) + 12)), -2);
    EXPECT_EQ(f.raw[f.symbol(0) + 16], 103);
    EXPECT_EQ(le16(f.raw, f.symbol(2) + 12), 1); // the first section is number 1, record 2
    EXPECT_EQ(f.raw[f.symbol(2) + 16], 104);
    // Record 3 is the auxiliary record of section 1. The size in it is the padded 16, not the 4
    // bytes the test wrote, and so agrees with the section header.
    EXPECT_EQ(le32(f.raw, f.symbol(3)), 16u); // its size in the auxiliary record
    EXPECT_EQ(le16(f.raw, f.symbol(4) + 12), 2); // the second, record 4
    EXPECT_EQ(text_at(f.raw, f.symbol(8), 5), "entry");
    // Byte 16 of a record is its storage class; 2 marks an external symbol, which is what a global
    // routine gets.
    EXPECT_EQ(f.raw[f.symbol(8) + 16], 2);
    // The length field counts itself, so a table without strings has length 4. The name "entry"
    // fits the 8 inline bytes and adds nothing to it.
    EXPECT_EQ(le32(f.raw, f.strings()), 4u); // an empty string table
    EXPECT_EQ(f.strings() + 4, f.raw.size());
}

TEST_F(Coff, RecordsOfSymbolsAndRelocations) {
    TPECoffObjData d("sample.o");
    fill_sample(d);
    const coff_file f = write(d, "sample.o");
    EXPECT_EQ(f.flags(), 0x010C);
    // The first object symbol is record 2 * (sections + 1); the local label has none.
    const uint32_t first = 2 * (3 + 1);
    // The sample names five symbols but Lj1 is not written, so the table has 8 leading records and
    // 4 symbols, 12 in all.
    EXPECT_EQ(f.symbols(), first + 4);
    // A name of up to 8 characters stands in the record itself. A longer one is marked by four
    // zero bytes, followed by its offset in the string table. c_str() cuts off the zero padding of
    // an inline name.
    const auto name_of = [&](uint32_t i) {
        return le32(f.raw, f.symbol(i)) == 0 ? f.string_at(le32(f.raw, f.symbol(i) + 4))
                                             : std::string(text_at(f.raw, f.symbol(i), 8).c_str());
    };
    EXPECT_EQ(name_of(first), "main_routine");
    EXPECT_EQ(le32(f.raw, f.symbol(first) + 4), 4u); // the first long name is at offset 4
    // The value of a defined symbol is its offset in the section, here the 4 bytes of code written
    // before main_routine.
    EXPECT_EQ(le32(f.raw, f.symbol(first) + 8), 4u);
    EXPECT_EQ(le16(f.raw, f.symbol(first) + 12), 1);
    EXPECT_EQ(name_of(first + 1), "local_data");
    // Class 3 is a static symbol: local_data is in the table but not visible to other objects.
    EXPECT_EQ(f.raw[f.symbol(first + 1) + 16], 3);
    EXPECT_EQ(name_of(first + 2), "external_routine");
    // An external and a common symbol both have section number 0 and class 2. The value alone
    // tells them apart, 0 for the external and the size for the common, so a common of size 0
    // would look like an external.
    EXPECT_EQ(le32(f.raw, f.symbol(first + 2) + 8), 0u);
    EXPECT_EQ(le16(f.raw, f.symbol(first + 2) + 12), 0);
    EXPECT_EQ(f.raw[f.symbol(first + 2) + 16], 2);
    EXPECT_EQ(name_of(first + 3), "shared_block");
    EXPECT_EQ(le32(f.raw, f.symbol(first + 3) + 8), 64u); // a common carries its size
    EXPECT_EQ(le16(f.raw, f.symbol(first + 3) + 12), 0);
    EXPECT_EQ(f.raw[f.symbol(first + 3) + 16], 2);

    // The relocations of ".data".
    const size_t relocs = le32(f.raw, f.section_header(1) + 24);
    // ASSERT, because the loop below reads four records from this position and would take other
    // bytes for relocations if there were fewer.
    ASSERT_EQ(le16(f.raw, f.section_header(1) + 32), 4);
    struct Reloc {
        uint32_t address, symbol;
        uint16_t type;
    };
    // Section symbols are records 2, 4 and 6, hence 4 for ".data" and 2 for ".text". Type 1 is the
    // absolute relocation and type 2 the image-relative one.
    const Reloc expected[] = {{8, 4, 1},          // local symbol: through its section's symbol
                              {12, first + 2, 1}, // external: its own record
                              {16, first + 3, 2}, // common
                              {20, 2, 2}};        // a global of another section: its section
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Relocation records are 10 bytes long with no padding between them, so from the second on
        // they need not be aligned to 4.
        EXPECT_EQ(le32(f.raw, relocs + 10 * i), expected[i].address);
        EXPECT_EQ(le32(f.raw, relocs + 10 * i + 4), expected[i].symbol);
        EXPECT_EQ(le16(f.raw, relocs + 10 * i + 8), expected[i].type);
    }
    // The value in place holds the offset of a symbol relocated through its section.
    const size_t data_pos = le32(f.raw, f.section_header(1) + 20);
    // local_data is reached through the symbol of ".data", so the field has to carry its offset 4.
    // The next two fields belong to symbols with their own records and stay 0.
    EXPECT_EQ(le32(f.raw, data_pos + 8), 4u);
    EXPECT_EQ(le32(f.raw, data_pos + 12), 0u);
    EXPECT_EQ(le32(f.raw, data_pos + 16), 0u);
    // The addend 2 plus the offset 4 of main_routine in ".text", as this relocation goes through
    // the section symbol although the routine is global.
    EXPECT_EQ(le32(f.raw, data_pos + 20), 6u);
}

// The compiler's own objects have no branch relocations; the Windows CE assembler writes them
// as type 3 against the target's own record, a local one too, since the field holds no offset.
TEST_F(Coff, BranchRelocationsOnlyWhenAsked) {
    TPECoffObjData d("branch.o");
    TObjSection& text = *d.find_section(".text");
    d.set_section(&text);
    // In little-endian order this is 0xEB000000, a branch whose 24-bit offset field is 0. Nothing
    // in the field could carry a symbol's offset, which is why the relocation must name the symbol
    // itself.
    d.write_bytes("\x00\x00\x00\xEB", 4);
    TObjSymbol* local = d.define_symbol("local_routine", AB_LOCAL, AT_FUNCTION);
    d.write_bytes("\x1E\xFF\x2F\xE1", 4);
    // add_reloc records a relocation for bytes that are already there, at offset 0, while
    // write_reloc in fill_sample appends the field as well.
    static_cast<TCoffObjSection&>(text).add_reloc(0, local, 0, RELOC_RELATIVE_24);
    tobjectwriter w;
    TPECoffObjOutput out(&w);
    // This has to be set before write_objectfile, which otherwise stops with the internal error
    // tested at the end.
    out.branch_relocations = true;
    out.start_objectfile(path("branch.o"));
    ASSERT_TRUE(out.write_objectfile(d));
    const coff_file f{objtest::read_file(path("branch.o"))};
    const size_t relocs = le32(f.raw, f.section_header(0) + 24);
    ASSERT_EQ(le16(f.raw, f.section_header(0) + 32), 1);
    EXPECT_EQ(le32(f.raw, relocs), 0u);
    EXPECT_EQ(le32(f.raw, relocs + 4), 2u * (3 + 1)); // the symbol's record, not its section's
    EXPECT_EQ(le16(f.raw, relocs + 8), 3);
    EXPECT_EQ(f.raw[f.symbol(8) + 16], 3); // a static symbol

    // The same object data goes to a second output whose flag keeps its default, so the flag is
    // the one difference that can cause the error.
    tobjectwriter refused;
    TPECoffObjOutput plain(&refused);
    plain.start_objectfile(path("refused.o"));
    unittest::expect_internal_error([&] { plain.write_objectfile(d); }, 200603312);
}

// ".debug_frame" has its name twice in the string table: once for its section symbol, once
// for its header, which uses the second offset.
TEST_F(Coff, LongSectionNameInTheStringTable) {
    TPECoffObjData d("dbg.o");
    // The three sections a new object starts with take indexes 0 to 2, so the ones created here
    // get 3, 4 and 5 in this order. The checks below address headers by these indexes.
    d.create_section_for_type(sec_debug_frame, "", secorder_default)->write("x", 1);
    d.create_section_for_type(sec_idata2, "", secorder_default);
    d.create_section_for_type(sec_stabstr, "", secorder_default);
    const coff_file f = write(d, "dbg.o");
    // Section 3 has its symbol at record 2 + 2 * 3 = 8. Its first four bytes are zero, so the name
    // is in the string table.
    EXPECT_EQ(le32(f.raw, f.symbol(8)), 0u);
    EXPECT_EQ(le32(f.raw, f.symbol(8) + 4), 4u);
    // A slash and the offset in decimal digits stand for a long header name. The first copy takes
    // 12 characters and a zero byte from offset 4, so the second starts at 4 + 13 = 17.
    EXPECT_EQ(text_at(f.raw, f.section_header(3), 8), std::string("/17\0\0\0\0\0", 8));
    EXPECT_EQ(f.string_at(4), ".debug_frame");
    EXPECT_EQ(f.string_at(17), ".debug_frame");
    // Eight characters stay inline.
    EXPECT_EQ(text_at(f.raw, f.section_header(4), 8), ".idata$2");
    EXPECT_EQ(text_at(f.raw, f.section_header(5), 8), ".stabstr");
}

TEST_F(Coff, RoundTripThroughTheReader) {
    TPECoffObjData d("sample.o");
    fill_sample(d);
    write(d, "sample.o");
    bool ok = false;
    std::unique_ptr<TObjData> back = read("sample.o", &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(unittest::shown.empty());
    // The three empty sections every COFF object data starts with, then the three read.
    EXPECT_EQ(back->sections.count(), 6);
    TObjSection& text = section(*back, ".text");
    // The object holds two sections called ".text", the empty one it was created with at index 0
    // and the one from the file at index 3. The lookup by name has to give the latter.
    EXPECT_EQ(&text, back->section_at(3));
    EXPECT_EQ(text.size, 16);
    EXPECT_EQ(text.alignment, 16);
    EXPECT_TRUE(text.options.contains(oso_executable));
    EXPECT_EQ(section(*back, ".bss").data, nullptr);
    TObjSection& data = section(*back, ".data");
    ASSERT_EQ(data.relocations.size(), 4u);
    EXPECT_EQ(data.relocations[0]->reloc_type, RELOC_ABSOLUTE);
    // The relocation was made against local_data, but the file names just the section, so the
    // reader cannot give the original symbol back. Its offset survives in the relocated field.
    EXPECT_EQ(data.relocations[0]->symbol->name(), ".data"); // the section symbol
    EXPECT_EQ(data.relocations[2]->symbol->name(), "shared_block");
    // The relocation keeps the size of the common block along with the symbol.
    EXPECT_EQ(data.relocations[2]->reloc_symbol_size, 64);
    EXPECT_EQ(data.relocations[2]->reloc_type, RELOC_RVA);

    auto* main_routine = static_cast<TObjSymbol*>(back->symbols.find("main_routine"));
    ASSERT_NE(main_routine, nullptr);
    EXPECT_EQ(main_routine->binding, AB_GLOBAL);
    EXPECT_EQ(main_routine->section, &text);
    EXPECT_EQ(main_routine->offset, 4);
    // One define is main_routine. Lj1 never reached the file, and the section symbol is not
    // counted among the defines.
    ASSERT_EQ(text.symbol_defines.size(), 1u);
    auto* common = static_cast<TObjSymbol*>(back->symbols.find("shared_block"));
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->binding, AB_COMMON);
    EXPECT_EQ(common->size, 64);
    EXPECT_EQ(static_cast<TObjSymbol*>(back->symbols.find("external_routine"))->binding, AB_EXTERNAL);
    EXPECT_EQ(static_cast<TObjSymbol*>(back->symbols.find("local_data"))->binding, AB_LOCAL);
    EXPECT_EQ(back->symbols.find("Lj1"), nullptr);
    uint32_t w = 0;
    // The bytes "abcd" read as a little-endian word put the 0x61 of the first letter lowest.
    ASSERT_TRUE(data.read_word(0, w));
    EXPECT_EQ(w, 0x64636261u);
}

// Damaged files: the step's message with " while reading " and the file; the header steps
// end the reading, the others leave the file to the link with its errors counted.
TEST_F(Coff, DamagedFilesAreReported) {
    TPECoffObjData d("sample.o");
    fill_sample(d);
    const bytes good = write(d, "sample.o").raw;
    const coff_file f{good};
    const size_t relocs = le32(good, f.section_header(1) + 24);
    // The record of main_routine: 2 for ".file" and 2 for each of the three sections come before
    // it.
    const uint32_t first = 8;
    struct Case {
        const char* what;
        std::function<void(bytes&)> damage;
        std::string message;
        bool ok;
    };
    const auto put32 = [](bytes& b, size_t at, uint32_t v) { put_le32(&b[at], v); };
    // Some values depend on the sample. ".data" is 24 bytes padded to 32, so a 4-byte field at 30
    // ends at 34, outside the data; 30 is the $0000001E of the message. Record 1 is the auxiliary
    // record of ".file", a valid index that names no symbol. The second sample symbol has a long
    // name, so setting its offset to 0 points into the length field.
    const std::vector<Case> cases = {
        {"truncated", [](bytes& b) { b.resize(10); }, "Can't read COFF Header", false},
        {"machine", [](bytes& b) { b[0] = 0x4C; }, "Illegal COFF Magic", false},
        {"string table beyond the file",
         [&](bytes& b) { put32(b, 12, 0x10000000); }, "Error reading COFF Symtable", false},
        {"section name not a number",
         [&](bytes& b) { std::copy_n("/abc", 4, b.begin() + static_cast<long>(f.section_header(0))); },
         "Error reading COFF Section Headers", true},
        {"section name beyond the strings",
         [&](bytes& b) { std::copy_n("/999", 4, b.begin() + static_cast<long>(f.section_header(0))); },
         "Error reading COFF Section Headers", true},
        {"relocation type 5", [&](bytes& b) { b[relocs + 8] = 5; },
         "Failed reading coff file, illegal reloctype $0005", true},
        {"relocation symbol beyond the table", [&](bytes& b) { put32(b, relocs + 4, 999); },
         "Failed reading coff file, can't resolve symbol of relocation", true},
        {"relocation of an auxiliary record", [&](bytes& b) { put32(b, relocs + 4, 1); },
         "Failed reading coff file, can't resolve symbol of relocation", true},
        {"relocation outside the data", [&](bytes& b) { put32(b, relocs, 30); },
         "Failed reading coff file, illegal relocation offset $0000001E", true},
        {"relocation in a section without data",
         [&](bytes& b) {
             // The bss header is pointed at the relocations of ".data". The first of them has
             // address 8, which is the offset the message reports.
             put32(b, f.section_header(2) + 24, static_cast<uint32_t>(relocs));
             b[f.section_header(2) + 32] = 1;
         },
         "Failed reading coff file, illegal relocation offset $00000008", true},
        {"section number beyond the sections",
         [&](bytes& b) { b[f.symbol(first) + 12] = 9; },
         "Failed reading coff file, invalid section index", true},
        {"unknown storage class", [&](bytes& b) { b[f.symbol(first) + 16] = 77; },
         "Error reading COFF Symtable", true},
        {"empty inline name", [&](bytes& b) { b[f.symbol(2)] = 0; }, "Error reading COFF Symtable",
         true},
        {"name at offset 0", [&](bytes& b) { put32(b, f.symbol(first + 1) + 4, 0); },
         "Error reading COFF Symtable", true},
        {"name beyond the strings", [&](bytes& b) { put32(b, f.symbol(first) + 4, 5000); },
         "Error reading COFF Symtable", true},
        {"section data beyond the file",
         [&](bytes& b) { put32(b, f.section_header(0) + 20, 100000); },
         "Error reading coff file, can't read object data", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one kind of damage does not hide the next.
        bytes raw = good;
        c.damage(raw);
        objtest::write_file(path("bad.o"), raw);
        unittest::clear_shown();
        const int32_t errors = error_count();
        // Starts as the opposite of the expected result, so a reader that never sets it fails the
        // check.
        bool ok = !c.ok;
        read("bad.o", &ok);
        EXPECT_EQ(ok, c.ok);
        // The message about section data stands alone, the others get the file name added.
        // starts_with minds the case, so "Error reading COFF Symtable" does not fall under the
        // exception.
        const std::string expected =
            c.message.starts_with("Error reading coff file") ? c.message
                                                             : c.message + " while reading " + path("bad.o");
        EXPECT_TRUE(unittest::was_shown_exactly(expected)) << (unittest::shown.empty() ? "" : unittest::shown[0]);
        EXPECT_GT(error_count(), errors);
    }
}

TEST_F(Coff, SectionSymbolOfNoSection) {
    TPECoffObjData d("s.o");
    const coff_file f = write(d, "s.o");
    bytes raw = f.raw;
    // Record 2 is the symbol of ".text", with section number 1. Clearing the low byte makes it 0,
    // which means no section.
    raw[f.symbol(2) + 12] = 0;
    objtest::write_file(path("s.o"), raw);
    std::unique_ptr<TObjData> back = read("s.o");
    EXPECT_EQ(unittest::first_missing_in_order(
                  {"Failed reading coff file, illegal section while reading " + path("s.o"),
                   "Failed reading coff file, invalid section index while reading " + path("s.o")}),
              "");
    // The symbol is dropped, while the one of ".data" after it is still read: the error does not
    // stop the symbol table.
    EXPECT_EQ(back->symbols.find(".text"), nullptr);
    EXPECT_NE(back->symbols.find(".data"), nullptr);
}

TEST_F(Coff, StripAndKeptSections) {
    TPECoffObjData d("k.o");
    TObjSection* stab = d.create_section_for_type(sec_stab, "", secorder_default);
    // 24 zeros and the 4-byte field of the relocation below give the 28 bytes expected after
    // reading, already a multiple of the section's alignment of 4.
    stab->write_zeros(24);
    d.set_section(stab);
    d.write_reloc(0, 4, d.symbol_by_name("x_external"), RELOC_ABSOLUTE);
    d.create_section_for_type(sec_idata4, "", secorder_default)->write("1234", 4);
    d.create_section(".rsrc", 4, {oso_Data, oso_load}, false)->write("r", 1);
    write(d, "k.o");
    // Set after the write, so stripping acts on the reader alone and the file does contain the
    // stab data and its relocation.
    current_settings.global_switches.include(cs_link_strip);
    std::unique_ptr<TObjData> back = read("k.o");
    TObjSection& s = section(*back, ".stab");
    // The section keeps its size of 28 but its data is not loaded, so with stripping on, size and
    // data->size() differ.
    EXPECT_EQ(s.size, 28);
    EXPECT_EQ(s.data->size(), 0);
    EXPECT_TRUE(s.relocations.empty());
    EXPECT_TRUE(section(*back, ".idata$4").options.contains(oso_keep));
    EXPECT_TRUE(section(*back, ".rsrc").options.contains(oso_keep));
    EXPECT_FALSE(section(*back, ".text").options.contains(oso_keep));
}

/// Two objects placed by hand: `code` (at 0x1000) holds the relocated places, `lib` (at
/// 0x3000) a global symbol at offset 0x10.
class Patching : public objtest::ObjTest {
  protected:
    void SetUp() override {
        objtest::ObjTest::SetUp();
        text = static_cast<TCoffObjSection*>(code.find_section(".text"));
        text->write_zeros(64);
        text->mem_pos = 0x1000;
        text->used = true;
        other = static_cast<TCoffObjSection*>(lib.find_section(".text"));
        other->write_zeros(32);
        other->mem_pos = 0x3000;
        // A symbol whose section is not in use stops the patching with an internal error, as the
        // last test shows, so the flag is needed for the ordinary cases.
        other->used = true;
        target = lib.symbol_by_name("target");
        target->binding = AB_GLOBAL;
        target->section = other;
        target->offset = 0x10;
        // Both objects get the same image base. The target's image-relative address is 0x3000 +
        // 0x10 = 0x3010 and its absolute one 0x13010.
        code.linked_image_base = lib.linked_image_base = 0x10000;
    }

    // Puts in_place at the offset, patches it with a single relocation and returns the new word.
    // Earlier relocations are cleared first, as fixup_relocs would otherwise apply them again to
    // words already patched.
    uint32_t patched(int32_t offset, TObjSymbol* sym, TObjRelocationType kind, uint32_t in_place) {
        text->write_word(offset, in_place);
        text->relocations.clear();
        text->add_reloc(offset, sym, 0, kind);
        text->fixup_relocs();
        uint32_t v = 0;
        text->read_word(offset, v);
        return v;
    }

    TPECoffObjData code{"code.o"};
    TPECoffObjData lib{"lib.o"};
    // These point into code and lib and are filled by SetUp. The fixture is built anew for each
    // test, so a changed mem_pos or used flag does not reach the next one.
    TCoffObjSection* text = nullptr;
    TCoffObjSection* other = nullptr;
    TObjSymbol* target = nullptr;
};

TEST_F(Patching, AbsoluteAndImageRelative) {
    EXPECT_EQ(patched(0, target, RELOC_ABSOLUTE, 4), 0x10000u + 0x3010 + 4);
    EXPECT_EQ(patched(0, target, RELOC_RVA, 4), 0x3010u + 4);
    // Against a section of the same file: its final place less its place in the file.
    TObjSymbol* section_symbol = code.symbol_by_name(".text");
    section_symbol->binding = AB_LOCAL;
    section_symbol->section = text;
    // The field holds 0x120 counted from the start of the file's address range, where the section
    // begins at 0x100. The part inside the section is 0x20, so the result is 0x10000 + 0x1000 +
    // 0x20 = 0x11020.
    text->coff_address = 0x100;
    EXPECT_EQ(patched(4, section_symbol, RELOC_ABSOLUTE, 0x120), 0x10000u + 0x1000 + 0x20);
    text->relocations.clear();
}

TEST_F(Patching, BranchesAtTheRangeEdges) {
    struct Case {
        int64_t ahead; ///< target minus the branch's place
        uint32_t field;
    };
    // An ARM branch counts in words from 8 bytes past its own place, so the field is (ahead - 8) /
    // 4 in 24 bits. A branch to itself gives -2, or 0xFFFFFE. The farthest forward is 2^25 + 4,
    // giving 0x7FFFFF, and the farthest back -2^25 + 8, giving 0x800000.
    const Case cases[] = {{8, 0},
                          {0, 0xFFFFFE},
                          {4, 0xFFFFFF},
                          {(int64_t{1} << 25) + 4, 0x7FFFFF},
                          {-(int64_t{1} << 25) + 8, 0x800000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ahead);
        // The branch is at offset 8 of its section and the target at 0x10 of the other one, so
        // this places the target exactly ahead bytes from the branch.
        other->mem_pos = static_cast<int32_t>(0x1000 + 8 + c.ahead - 0x10);
        // Going back 2^25 bytes from 0x1000 would give a negative position, so the branch's
        // section is moved up to 0x4000000 first.
        if (c.ahead < 0) {
            text->mem_pos = 0x4000000;
            other->mem_pos = static_cast<int32_t>(0x4000000 + 8 + c.ahead - 0x10);
        }
        // The top byte, condition and opcode, must come through unchanged; the offset goes into
        // the low 24 bits alone.
        EXPECT_EQ(patched(8, target, RELOC_RELATIVE_24, 0xEB000000), 0xEB000000u | c.field);
        text->mem_pos = 0x1000;
    }
    // One instruction beyond the forward limit: ahead is 2^25 + 8, which would need the field
    // 0x800000, and that reads as a branch backwards.
    other->mem_pos = 0x1000 + 8 + (1 << 25) + 8 - 0x10;
    unittest::expect_internal_error([&] { patched(8, target, RELOC_RELATIVE_24, 0xEB000000); },
                                    200606085);
    // From a file read in, the same branch is that file's fault.
    code.read_from_file = true;
    unittest::clear_shown();
    patched(8, target, RELOC_RELATIVE_24, 0xEB000000);
    EXPECT_TRUE(unittest::was_shown_exactly("ARM branch target out of range in code.o(.text)"));
    text->relocations.clear();
}

TEST_F(Patching, DisabledAndDroppedTargets) {
    // RELOC_ZERO clears the field whatever it held, and RELOC_NONE leaves it as it is, with the
    // target in use in both cases.
    EXPECT_EQ(patched(0, target, RELOC_ZERO, 0x12345678), 0u);
    EXPECT_EQ(patched(0, target, RELOC_NONE, 0x12345678), 0x12345678u);
    // The target's section is now left out of the link, so it has no address to patch in.
    other->used = false;
    unittest::expect_internal_error([&] { patched(0, target, RELOC_ABSOLUTE, 0); }, 200603061);
    text->relocations.clear();
}

} // namespace
} // namespace kqc
