// Tests of ar archives: the member headers, long names, index and dates the writer produces
// (byte checks), GNU ar and nm reading our archives of ELF members and ld linking a program
// from one that runs under qemu, and the reader over our archives, GNU ar's archives with and
// without an index, and damaged ones.
#include "asmout/ararchive.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>

#include "tests/unit/asmout/obj_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using asmtest::find_tool;
using asmtest::run_tool;
using objtest::bytes;
using objtest::text_at;

class Archive : public objtest::ObjTest {
  protected:
    /// One member `name` holding `data`, defining `symbols`.
    static void add_member(tarobjectwriter& ar, const std::string& name, const bytes& data,
                           const std::vector<std::string>& symbols = {}) {
        ASSERT_TRUE(ar.create_file(name));
        for (const std::string& s : symbols)
            ar.write_sym(s);
        ar.write(data.data(), static_cast<int32_t>(data.size()));
        ASSERT_TRUE(ar.close_file());
    }

    static std::string header_field(const bytes& a, size_t header, size_t at, size_t width) {
        return text_at(a, header + at, width);
    }

    /// Runs a binutils program and fails the test when it does not succeed.
    static std::string tool(const std::string& name, const std::vector<std::string>& args) {
        const asmtest::ToolRun r = run_tool(find_tool(name), args);
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.output;
        return r.output;
    }
};

TEST_F(Archive, MemberHeadersAndNames) {
    tarobjectwriter ar(path("lib.a"));
    add_member(ar, "a.o", bytes(5, 7));
    add_member(ar, "some/dir/unit.o", bytes(4, 1));
    add_member(ar, "fifteen_chars.o", bytes(2, 2));
    add_member(ar, "sixteen_chars_.o", bytes(2, 3));
    add_member(ar, "another_long_name.o", bytes(2, 4));
    ASSERT_TRUE(ar.write_archive());
    const bytes a = objtest::read_file(path("lib.a"));
    ASSERT_GE(a.size(), 8u);
    EXPECT_EQ(text_at(a, 0, 8), "!<arch>\n");
    // No symbol was recorded: no index, the long names come first.
    const size_t longs = 8;
    EXPECT_EQ(header_field(a, longs, 0, 16), "//              ");
    EXPECT_EQ(header_field(a, longs, 16, 12), std::string(12, ' ')); // no date
    // Padded with a zero byte to an even length.
    const std::string table = std::string("sixteen_chars_.o/\nanother_long_name.o/\n") + '\0';
    EXPECT_EQ(header_field(a, longs, 48, 10), pad_right(std::to_string(table.size()), 10));
    EXPECT_EQ(text_at(a, longs + 60, table.size()), table);

    size_t h = longs + 60 + table.size();
    struct Member {
        const char* name_field;
        const char* size_field;
        size_t stored;
    };
    const Member members[] = {{"a.o/", "6", 6},        // 5 bytes stored as 6
                              {"unit.o/", "4", 4},      // without its directory
                              {"fifteen_chars.o/", "2", 2}, // 16 with the slash: fits
                              {"/0", "2", 2},           // the first long name
                              {"/18", "2", 2}};         // after "sixteen_chars_.o/" LF
    for (const Member& m : members) {
        SCOPED_TRACE(m.name_field);
        EXPECT_EQ(header_field(a, h, 0, 16), pad_right(m.name_field, 16));
        EXPECT_EQ(header_field(a, h, 16, 12), pad_right(std::to_string(objtest::fixed_time_seconds), 12));
        EXPECT_EQ(header_field(a, h, 28, 6), "42    ");
        EXPECT_EQ(header_field(a, h, 34, 6), "42    ");
        EXPECT_EQ(header_field(a, h, 40, 8), "644     ");
        EXPECT_EQ(header_field(a, h, 48, 10), pad_right(m.size_field, 10));
        EXPECT_EQ(header_field(a, h, 58, 2), "`\n");
        h += 60 + m.stored;
    }
    EXPECT_EQ(h, a.size());
    EXPECT_EQ(a[8 + 60 + table.size() + 60 + 5], 0); // the padding byte

    // Read back: the first header is the long-name table, not an index.
    tarobjectreader r(path("lib.a"));
    EXPECT_EQ(r.archive_symbols.count(), 0);
    EXPECT_EQ(r.long_name_size, static_cast<int32_t>(table.size()));
    EXPECT_TRUE(unittest::shown.empty()) << unittest::shown.front();
}

TEST_F(Archive, SymbolIndexPointsAtTheMemberHeader) {
    tarobjectwriter ar(path("lib.a"));
    add_member(ar, "m.o", bytes(100, 9), {"S"});
    ASSERT_TRUE(ar.write_archive());
    const bytes a = objtest::read_file(path("lib.a"));
    ASSERT_GE(a.size(), 8u + 60 + 10 + 60 + 100);
    EXPECT_EQ(header_field(a, 8, 0, 16), "/               ");
    EXPECT_EQ(header_field(a, 8, 16, 12), pad_right(std::to_string(objtest::fixed_time_seconds), 12));
    EXPECT_EQ(header_field(a, 8, 28, 6), "0     ");
    EXPECT_EQ(header_field(a, 8, 40, 8), "0       ");
    // 4 + 4 + 2: the count, one offset, "S" and its NUL.
    EXPECT_EQ(header_field(a, 8, 48, 10), "10        ");
    EXPECT_EQ(bytes(a.begin() + 68, a.begin() + 78), (bytes{0, 0, 0, 1, 0, 0, 0, 78, 'S', 0}));
    EXPECT_EQ(header_field(a, 78, 0, 16), pad_right("m.o/", 16));

    tarobjectreader r(path("lib.a"));
    EXPECT_EQ(r.archive_symbols.count(), 1);
    ASSERT_TRUE(r.open_member("S"));
    EXPECT_EQ(r.file_name(), path("lib.a") + "(m.o)");
    EXPECT_EQ(r.member_size, 100);
    uint8_t b[100];
    ASSERT_TRUE(r.read(b, 100));
    EXPECT_EQ(b[99], 9);
    r.close_member();
    EXPECT_EQ(r.file_name(), path("lib.a"));
    EXPECT_FALSE(r.open_member("T"));
    EXPECT_TRUE(unittest::shown.empty());
}

// A member read stops at the member's end: the bytes after it belong to the next member.
TEST_F(Archive, MemberReadStopsAtItsEnd) {
    tarobjectwriter ar(path("lib.a"));
    add_member(ar, "one.o", bytes(6, 1), {"ONE"});
    add_member(ar, "two.o", bytes(8, 2), {"TWO"});
    ASSERT_TRUE(ar.write_archive());
    tarobjectreader r(path("lib.a"));
    ASSERT_TRUE(r.open_member("ONE"));
    uint8_t b[16];
    EXPECT_FALSE(r.read(b, 7));
    r.seek(0);
    ASSERT_TRUE(r.read(b, 6));
    EXPECT_FALSE(r.read(b, 1));
    r.seek(4);
    EXPECT_TRUE(r.read(b, 2));
    ASSERT_TRUE(r.open_member("TWO"));
    ASSERT_TRUE(r.read(b, 8));
    EXPECT_EQ(b[0], 2);
}

TEST_F(Archive, BadArchivesAreReported) {
    // Written before any error is counted: after one no archive is written.
    tarobjectwriter ar(path("lfn.a"));
    add_member(ar, "a_rather_long_member_name.o", bytes(2, 0), {"X"});
    ASSERT_TRUE(ar.write_archive());
    objtest::write_file(path("bad.a"), bytes{'n', 'o', 't', ' ', 'a', 'r', '\n', '\n', 0});
    tarobjectreader bad(path("bad.a"));
    EXPECT_TRUE(unittest::was_shown_exactly("Not a ar file, illegal magic: " + path("bad.a")));
    EXPECT_EQ(bad.archive_symbols.count(), 0);

    // An index whose count needs more bytes than it has.
    bytes index(ar_magic.begin(), ar_magic.end());
    const std::string h = pad_right("/", 16) + pad_right("0", 12) + pad_right("0", 6) +
                          pad_right("0", 6) + pad_right("0", 8) + pad_right("6", 10) + "`\n";
    index.insert(index.end(), h.begin(), h.end());
    for (int c : {0, 0, 0, 9, int{'x'}, 0})
        index.push_back(static_cast<uint8_t>(c));
    objtest::write_file(path("index.a"), index);
    unittest::clear_shown();
    tarobjectreader r(path("index.a"));
    EXPECT_TRUE(unittest::was_shown_exactly("Illegal symtable in ar file " + path("index.a")));
    EXPECT_EQ(r.archive_symbols.count(), 0);

    // An index and a long-name table claiming about 2 GB in a short file cost no such memory.
    for (const char* first : {"/", "//"}) {
        SCOPED_TRACE(first);
        bytes huge(ar_magic.begin(), ar_magic.end());
        const std::string hh = pad_right(first, 16) + pad_right("0", 12) + pad_right("0", 6) +
                               pad_right("0", 6) + pad_right("0", 8) + pad_right("2000000000", 10) +
                               "`\n";
        huge.insert(huge.end(), hh.begin(), hh.end());
        huge.insert(huge.end(), 64, 0);
        objtest::write_file(path("huge.a"), huge);
        unittest::clear_shown();
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        tarobjectreader hr(path("huge.a"));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024); // kilobytes
        EXPECT_EQ(hr.archive_symbols.count(), 0);
        EXPECT_EQ(hr.long_name_size, 0);
        EXPECT_EQ(unittest::shown.size(), 1u);
    }

    // A long name beyond the long-name table.
    bytes lfn = objtest::read_file(path("lfn.a"));
    const size_t member = 8 + 60 + 4 + 4 + 2 + 60 + 30;
    ASSERT_EQ(text_at(lfn, member, 3), "/0 ");
    lfn[member + 1] = '9';
    lfn[member + 2] = '9';
    objtest::write_file(path("lfn.a"), lfn);
    unittest::clear_shown();
    tarobjectreader l(path("lfn.a"));
    ASSERT_TRUE(l.open_member("X"));
    EXPECT_TRUE(unittest::was_shown_exactly("Invalid ar member lfn name index in " + path("lfn.a")));
    EXPECT_EQ(l.member_name, "");
}

TEST_F(Archive, WritingFailuresAre9004) {
    tarobjectwriter ar(path("missing/lib.a"));
    add_member(ar, "a.o", bytes(4, 0), {"A"});
    EXPECT_FALSE(ar.write_archive());
    EXPECT_TRUE(unittest::was_shown("Can't create archive file: " + path("missing/lib.a"))); // 9004

    // After errors nothing is written.
    tarobjectwriter late(path("late.a"));
    add_member(late, "a.o", bytes(4, 0));
    EXPECT_FALSE(late.write_archive());
    EXPECT_FALSE(fs::exists(path("late.a")));
}

// Cut short by a file-size limit: reported, and no partial archive stays.
TEST_F(Archive, CutArchiveIsRemoved) {
    tarobjectwriter big(path("big.a"));
    add_member(big, "a.o", bytes(70000, 1), {"A"});
    bool written = true;
    objtest::with_file_size_limit(1000, [&] { written = big.write_archive(); });
    EXPECT_FALSE(written);
    EXPECT_FALSE(fs::exists(path("big.a")));
    EXPECT_TRUE(unittest::was_shown("Can't create archive file: " + path("big.a"))); // 9004
}

// GNU ar and nm read our archive of ELF members; ld links a program from it in which the first
// member needs a second one, and the program runs.
TEST_F(Archive, GnuToolsReadOurArchiveAndLdLinksFromIt) {
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-ld");
    KQC_REQUIRE_TOOL("arm-none-eabi-ar");
    KQC_REQUIRE_TOOL("arm-none-eabi-nm");
    const std::string main_s = ".text\n.global _start\n_start:\n\tbl helper\n\tswi 0x900001\n";
    const std::string helper_s =
        ".text\n.global helper\nhelper:\n\tldr r0, =the_answer_value\n\tldr r0, [r0]\n"
        "\tmov pc, lr\n.ltorg\n";
    const std::string data_s = ".data\n.global the_answer_value\nthe_answer_value:\n\t.word 42\n";
    for (const auto& [name, text] : {std::pair{"main", main_s}, std::pair{"helper", helper_s},
                                     std::pair{"data_of_the_program", data_s}}) {
        const asmtest::ToolRun r = asmtest::assemble_arm(text, path(std::string(name) + ".o"));
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }
    tarobjectwriter ar(path("libparts.a"));
    add_member(ar, path("helper.o"), objtest::read_file(path("helper.o")), {"helper"});
    add_member(ar, path("data_of_the_program.o"), objtest::read_file(path("data_of_the_program.o")),
               {"the_answer_value"});
    ASSERT_TRUE(ar.write_archive());

    EXPECT_EQ(tool("arm-none-eabi-ar", {"t", path("libparts.a")}),
              "helper.o\ndata_of_the_program.o\n");
    const std::string index = tool("arm-none-eabi-nm", {"-s", path("libparts.a")});
    EXPECT_NE(index.find("helper in helper.o"), std::string::npos) << index;
    EXPECT_NE(index.find("the_answer_value in data_of_the_program.o"), std::string::npos) << index;

    const asmtest::ToolRun link = run_tool(
        find_tool("arm-linux-gnueabi-ld"),
        {"-o", path("prog"), path("main.o"), path("libparts.a")});
    ASSERT_EQ(link.exit_code, 0) << link.output;
    KQC_REQUIRE_TOOL("qemu-arm");
    EXPECT_EQ(asmtest::run_under_qemu(path("prog")).exit_code, 42);
}

// Archives GNU ar writes, with an index, without one and with long names, read back.
TEST_F(Archive, ReadsGnuArchives) {
    KQC_REQUIRE_TOOL("arm-none-eabi-ar");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    ASSERT_EQ(asmtest::assemble_arm(".global first_symbol\nfirst_symbol: .word 1\n",
                                    path("a.o")).exit_code, 0);
    ASSERT_EQ(asmtest::assemble_arm(".global second_symbol\nsecond_symbol: .word 2\n",
                                    path("member_with_a_long_name.o")).exit_code, 0);
    const bytes long_member = objtest::read_file(path("member_with_a_long_name.o"));
    tool("arm-none-eabi-ar", {"rc", path("with.a"), path("a.o"), path("member_with_a_long_name.o")});
    tool("arm-none-eabi-ar", {"rcS", path("without.a"), path("a.o"), path("member_with_a_long_name.o")});

    tarobjectreader with(path("with.a"));
    EXPECT_EQ(with.archive_symbols.count(), 2);
    ASSERT_TRUE(with.open_member("second_symbol"));
    EXPECT_EQ(with.member_name, "member_with_a_long_name.o");
    ASSERT_EQ(with.member_size, static_cast<int32_t>(long_member.size()));
    bytes data(long_member.size());
    ASSERT_TRUE(with.read(data.data(), static_cast<int32_t>(data.size())));
    EXPECT_EQ(data, long_member);

    tarobjectreader without(path("without.a"));
    EXPECT_EQ(without.archive_symbols.count(), 0);
    EXPECT_GT(without.long_name_size, 0);
    EXPECT_TRUE(unittest::shown.empty()) << unittest::shown.front();
}

TEST(ArchiveDate, DayNumberRule) {
    const host::LocalTime times[] = {{1970, 1, 1, 0, 0, 0, 0}, {2000, 2, 29, 23, 59, 59, 0}};
    const int64_t expected[] = {0, 951868799};
    for (size_t i = 0; i < 2; ++i) {
        host::set_fixed_local_time(&times[i]);
        EXPECT_EQ(ar_unix_time(), expected[i]);
    }
    host::set_fixed_local_time(nullptr);
}

} // namespace
} // namespace kqc
