// Tests of the compiled-unit file container: the header layout, entry framing across buffer
// flushes, typed values in both byte orders, the two checksums, corrupt and truncated input, and
// the extended real codec.
#include "symbols/kqu.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "infra/crc32.h"
#include "infra/systems.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;

/// A fresh scratch directory below the current one (each build tree has its own), removed with
/// its contents at the end.
class KquFileTest : public ::testing::Test {
  protected:
    // The directory is named after the running test, so tests in one build tree do not share
    // files. Removing it first clears what an aborted run may have left behind.
    void SetUp() override {
        dir_ = "kqc_kqu_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Binary mode keeps the bytes free of newline translation. A file that cannot be opened gives
    // an empty vector, so callers check the size before indexing.
    static std::vector<uint8_t> read_bytes(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Opening for output truncates, so a case that reuses a path starts from an empty file.
    static void write_bytes(const std::string& p, const std::vector<uint8_t>& bytes) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    /// Writes a file whose entries `body` produces and closes it.
    void write_file(const std::string& p, const std::function<void(tkqufile&)>& body) {
        // The header is written after the body, when the sizes and checksums are known and the
        // body has had its chance to set header fields. write_failed is read after closing, so a
        // failure in the final write counts too. A failed ASSERT leaves just this helper, not the
        // calling test.
        tkqufile f(p);
        ASSERT_TRUE(f.create_file());
        body(f);
        f.write_header();
        f.close_file();
        ASSERT_FALSE(f.write_failed);
    }

    fs::path dir_;
};

TEST_F(KquFileTest, HeaderIsFortyBytesFieldByField) {
    // Multi-byte fields get values with distinct bytes, so a swapped or misplaced field shows up:
    // cpu 0x0102 must appear as 02 01.
    write_file(path("h.kqu"), [](tkqufile& f) {
        f.put_byte(7);
        f.write_entry(entry_module_name);
        f.header.compiler = kqu_compiler_id;
        f.header.cpu = 0x0102;
        f.header.target = 0x0304;
        f.header.flags = modflag_init | modflag_static_symtable;
        f.header.checksum = 0x11223344;
        f.header.interface_checksum = 0x55667788;
        f.header.def_count = 0x01020304;
        f.header.sym_count = 9;
    });
    std::vector<uint8_t> b = read_bytes(path("h.kqu"));
    // One entry with one byte, then the never-closed entry 255.
    ASSERT_EQ(b.size(), 40u + 7 + 6);
    // The body sets two flags, and the writer adds the byte-order flag itself. The size of 13
    // leaves out the 40 header bytes: 7 for the first entry and 6 for the open one.
    const std::vector<uint8_t> expected = {
        'K',  'Q',  'U',  '0',  '7',  '0',                          // id, version
        0x81, 0x80, 0x02, 0x01, 0x04, 0x03,                         // compiler, cpu, target
        0x01, 0x10, 0x02, 0x00,                                     // flags | little endian
        13,   0,    0,    0,                                        // size after the header
        0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55,             // both checksums
        0x04, 0x03, 0x02, 0x01, 9,    0,    0,    0,                // counts
    };
    // These are the first 36 of the 40 header bytes; payload_crc is checked separately below.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 36), expected);
    // An entry is a four-byte size, an id byte and a number byte, then the payload. The first is
    // size 1, id 1, number 1, payload 7; the second has size 0 and number 255.
    const std::vector<uint8_t> entries = {1, 0, 0, 0, 1, 1, 7, 0, 0, 0, 0, 1, 255};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 40, b.end()), entries);
    // The CRC of everything after the header, entry headers included.
    const uint32_t payload = crc32_update(0xFFFFFFFF, entries.data(), 13);
    EXPECT_EQ(tkquheader::from_bytes(b.data()).payload_crc, payload);
}

TEST_F(KquFileTest, EmptyFileEndsWithTheOpenEntry) {
    write_file(path("e.kqu"), [](tkqufile&) {});
    tkqufile f(path("e.kqu"));
    ASSERT_TRUE(f.open_file());
    EXPECT_TRUE(f.check_id());
    EXPECT_EQ(f.version(), 70);
    EXPECT_EQ(f.header.size, 6u);
    EXPECT_EQ(f.read_entry(), entry_end);
    EXPECT_EQ(f.entry_size(), 0);
    // Reaching entry_end is a normal result. Just the read after it returns 0 and sets error, so
    // the two endings can be told apart.
    EXPECT_FALSE(f.error);
    // Nothing follows: the next read fails cleanly.
    EXPECT_EQ(f.read_entry(), 0);
    EXPECT_TRUE(f.error);
}

TEST_F(KquFileTest, VersionAndMinimumLength) {
    struct Case {
        std::string version;
        size_t length;
        bool opens;
        int32_t value;
    };
    // Opening depends on the length, not on the version: "069" and the unreadable "0a9" both open,
    // the latter as version 0, so a caller has to compare the version itself. 39 bytes are one
    // short of a header.
    const Case cases[] = {
        {"070", 40, true, 70}, {"069", 41, true, 69}, {"0a9", 40, true, 0}, {"070", 39, false, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.length, 0);
        bytes[0] = 'K', bytes[1] = 'Q', bytes[2] = 'U';
        for (size_t i = 0; i < 3; ++i)
            bytes[3 + i] = static_cast<uint8_t>(c.version[i]);
        write_bytes(path("v.kqu"), bytes);
        tkqufile f(path("v.kqu"));
        SCOPED_TRACE(c.version + " length " + std::to_string(c.length));
        ASSERT_EQ(f.open_file(), c.opens);
        if (c.opens) {
            EXPECT_EQ(f.version(), c.value);
        }
    }
    tkqufile missing(path("none.kqu"));
    EXPECT_FALSE(missing.open_file());
}

/// Every typed value, written and read back in order.
void put_all_values(tkqufile& f) {
    // Each byte of the set differs, running from 1 to 31 * 7 + 1 = 218, so a shifted or reordered
    // set cannot pass.
    tkqunormalset set{};
    for (int i = 0; i < 32; ++i)
        set[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 1);
    f.put_byte(0xFE);
    f.put_word(0xBEEF);
    f.put_longint(-123456789);
    f.put_int64(INT64_C(-0x0102030405060708));
    f.put_pointer(0xDEADBEEF);
    f.put_real(-1234.5);
    f.put_string("hello");
    f.put_string("");
    // The lowest and highest bits are set, which catches a lost end or a wrong byte order.
    f.put_small_set(0x80000001);
    f.put_normal_set(set);
}

// Reads in exactly the order of put_all_values, because entries carry no type tags and a different
// order would misread the bytes. end_of_entry then proves that reader and writer agree on the
// total width.
void check_all_values(tkqufile& f) {
    EXPECT_EQ(f.get_byte(), 0xFE);
    EXPECT_EQ(f.get_word(), 0xBEEF);
    EXPECT_EQ(f.get_longint(), -123456789);
    EXPECT_EQ(f.get_int64(), INT64_C(-0x0102030405060708));
    EXPECT_EQ(f.get_pointer(), 0xDEADBEEFu);
    EXPECT_EQ(f.get_real(), -1234.5);
    EXPECT_EQ(f.get_string(), "hello");
    EXPECT_EQ(f.get_string(), "");
    EXPECT_EQ(f.get_small_set(), 0x80000001u);
    tkqunormalset set = f.get_normal_set();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(set[static_cast<size_t>(i)], static_cast<uint8_t>(i * 7 + 1));
    EXPECT_TRUE(f.end_of_entry());
    EXPECT_FALSE(f.error);
}

TEST_F(KquFileTest, EntriesRoundTripAcrossBufferFlushes) {
    // A long sub entry forces flushes, so its header is patched in the file rather than in the
    // buffer; the entries around it must survive that.
    const std::string big(250, 'x');
    write_file(path("r.kqu"), [&](tkqufile& f) {
        put_all_values(f);
        f.write_entry(entry_deref_data);
        // entry_kind applies to the entry that the next write_entry closes, so it is set after one
        // entry is closed and before the following one is.
        f.entry_kind = kqu_sub_entry;
        // Each string takes one length byte and 250 characters, so the entry holds 200 * 251 =
        // 50200 bytes.
        for (int i = 0; i < 200; ++i)
            f.put_string(big);
        f.write_entry(entry_start_defs);
        f.entry_kind = kqu_main_entry;
        f.write_entry(entry_end_interface);
        put_all_values(f);
        f.write_entry(entry_used_units);
    });
    tkqufile f(path("r.kqu"));
    ASSERT_TRUE(f.open_file());
    // header.size leaves out the header itself, so 40 is added to reach the size on disk.
    EXPECT_EQ(f.header.size + 40, fs::file_size(path("r.kqu")));
    ASSERT_EQ(f.read_entry(), entry_deref_data);
    EXPECT_EQ(f.entry.id, kqu_main_entry);
    check_all_values(f);
    ASSERT_EQ(f.read_entry(), entry_start_defs);
    EXPECT_EQ(f.entry.id, kqu_sub_entry);
    EXPECT_EQ(f.entry_size(), 200 * 251);
    // Just the first of the 200 strings is read, leaving most of the entry unread for the
    // following read_entry to step over.
    EXPECT_EQ(f.get_string(), big);
    // The rest of the long entry is skipped by the next read.
    ASSERT_EQ(f.read_entry(), entry_end_interface);
    EXPECT_EQ(f.entry_size(), 0);
    ASSERT_EQ(f.read_entry(), entry_used_units);
    check_all_values(f);
    EXPECT_EQ(f.read_entry(), entry_end);
    EXPECT_FALSE(f.error);
}

TEST_F(KquFileTest, SkipUntilEntryFindsMainEntriesOnly) {
    // Both entries have the same number and differ in kind and payload, so reading 2 shows that
    // the sub entry was passed over. The second search starts after the match and finds nothing
    // more.
    write_file(path("s.kqu"), [](tkqufile& f) {
        f.entry_kind = kqu_sub_entry;
        f.put_byte(1);
        f.write_entry(entry_deref_map);
        f.entry_kind = kqu_main_entry;
        f.put_byte(2);
        f.write_entry(entry_deref_map);
    });
    tkqufile f(path("s.kqu"));
    ASSERT_TRUE(f.open_file());
    ASSERT_TRUE(f.skip_until_entry(entry_deref_map));
    EXPECT_EQ(f.get_byte(), 2);
    EXPECT_FALSE(f.skip_until_entry(entry_deref_map));
}

TEST_F(KquFileTest, ShortReadsSetErrorWithoutConsuming) {
    write_file(path("t.kqu"), [](tkqufile& f) {
        f.put_byte(1);
        f.put_byte(2);
        f.put_byte(3);
        f.write_entry(entry_module_name);
        f.put_byte(200); // a string length beyond the entry
        f.put_byte('a');
        f.write_entry(entry_module_name);
    });
    tkqufile f(path("t.kqu"));
    ASSERT_TRUE(f.open_file());
    ASSERT_EQ(f.read_entry(), entry_module_name);
    // A longint needs four bytes and the entry has three, so the result is 0 and the position
    // stays put. The next reads still see 1 and then 2 and 3 as the word 0x0302, even with error
    // set.
    EXPECT_EQ(f.get_longint(), 0);
    EXPECT_TRUE(f.error);
    EXPECT_EQ(f.get_byte(), 1);
    EXPECT_EQ(f.get_word(), 0x0302);
    // Nothing is left in the entry by now, so the real comes back as 0.0.
    EXPECT_EQ(f.get_real(), 0.0);
    // Cleared by hand so that the check after the string proves the string read sets error by
    // itself.
    f.error = false;
    ASSERT_EQ(f.read_entry(), entry_module_name);
    // The length byte says 200 but one character remains, so the result is an empty string rather
    // than a partial one.
    EXPECT_EQ(f.get_string(), "");
    EXPECT_TRUE(f.error);
}

TEST_F(KquFileTest, CorruptAndTruncatedFilesNeverReadPastTheData) {
    write_file(path("c.kqu"), [](tkqufile& f) {
        // The longints run from 0x01010101 to 0x07070707 and are never 0, so real data cannot be
        // mistaken for the 0 a failed read gives. Together they make a payload of 400 bytes.
        for (int i = 0; i < 100; ++i)
            f.put_longint(0x01010101 * (i % 7 + 1));
        f.write_entry(entry_deref_data);
    });
    const std::vector<uint8_t> good = read_bytes(path("c.kqu"));
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        uint8_t first_entry; // what read_entry gives first
    };
    // The entry header sits at offsets 40 to 45: size in 40 to 43, id in 44, number in 45. Setting
    // byte 43 to 0x80 makes the size negative, while 0x7F in byte 42 turns 400 into 8323472.
    // Cutting to 40 + 6 + 50 leaves 50 payload bytes, enough for twelve longints and two bytes
    // over.
    const Case cases[] = {
        {"bad entry id", [](std::vector<uint8_t>& b) { b[44] = 9; }, 0},
        {"negative size", [](std::vector<uint8_t>& b) { b[43] = 0x80; }, 0},
        {"truncated payload", [](std::vector<uint8_t>& b) { b.resize(40 + 6 + 50); },
         entry_deref_data},
        {"truncated entry header", [](std::vector<uint8_t>& b) { b.resize(43); }, 0},
        {"size beyond the file", [](std::vector<uint8_t>& b) { b[42] = 0x7F; }, entry_deref_data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        tkqufile f(path("c.kqu"));
        // Opening succeeds for each kind of damage because the 40-byte header is intact; the
        // damage shows when entries are read. bytes is declared before f and so outlives it.
        ASSERT_TRUE(f.open_memory(bytes.data(), static_cast<int32_t>(bytes.size())));
        uint8_t nr = f.read_entry();
        EXPECT_EQ(nr, c.first_entry);
        // Counts read from an entry are checked against what the file really holds.
        EXPECT_LE(f.entry_data_left(), std::max(0, static_cast<int32_t>(bytes.size()) - 46));
        // Read far more than the file holds: once the data has run out, every value is 0.
        for (int i = 0; i < 5000; ++i) {
            // Taken before the read, so the read that first hits the end is not judged; the ones
            // after it must give 0.
            bool ran_out = f.error;
            int32_t v = f.get_longint();
            if (ran_out) {
                ASSERT_EQ(v, 0) << "after " << i;
            }
        }
        EXPECT_TRUE(f.error);
    }
}

TEST_F(KquFileTest, ChecksumsCoverPayloadAsTheSwitchesSay) {
    tkqufile f(path("k.kqu"));
    ASSERT_TRUE(f.create_file());
    f.put_longint(0x01020304); // both
    f.write_entry(entry_module_name);
    // The switches act on values as they are put, so they can change in the middle of an entry.
    f.do_interface_crc = false;
    f.put_byte(5); // module checksum only
    f.do_interface_crc = true;
    f.do_crc = false;
    f.put_byte(6); // neither, and the switch wins over the interface switch
    f.write_entry(entry_source_files);
    f.do_crc = true;
    const uint8_t both[] = {4, 3, 2, 1};
    const uint8_t five = 5;
    // Chaining the calls gives the checksum of 4, 3, 2, 1, 5. Entry headers are not part of it,
    // unlike payload_crc, and neither is the 6 written with do_crc off.
    uint32_t expected_crc = crc32_update(crc32_update(0xFFFFFFFF, both, 4), &five, 1);
    EXPECT_EQ(f.crc, expected_crc);
    EXPECT_EQ(f.interface_crc, crc32_update(0xFFFFFFFF, both, 4));
    f.close_file();
}

TEST_F(KquFileTest, CrcOnlyModeMatchesARealWriteAndCreatesNoFile) {
    // Run once for each file, so both see the same values, entries and switch changes. An entry
    // closes at each multiple of 100, and the interface switch alternates there: on after 0, off
    // after 100, on after 200.
    auto body = [](tkqufile& f) {
        for (int i = 0; i < 3000; ++i) {
            f.put_longint(i);
            f.put_string("name");
            if (i % 100 == 0) {
                f.do_interface_crc = (i % 200) == 0;
                f.write_entry(static_cast<uint8_t>(20 + i % 16));
            }
        }
        f.write_entry(entry_end_implementation);
    };
    tkqufile real(path("real.kqu"));
    ASSERT_TRUE(real.create_file());
    body(real);
    tkqufile only(path("only.kqu"));
    // Set before create_file, which would otherwise create the file on disk.
    only.crc_only = true;
    ASSERT_TRUE(only.create_file());
    body(only);
    only.write_header();
    only.close_file();
    EXPECT_EQ(only.crc, real.crc);
    EXPECT_EQ(only.interface_crc, real.interface_crc);
    // Guards the comparison: if the interface switch had no effect, the two checksums would be
    // equal and the checks above would prove less.
    EXPECT_NE(real.crc, real.interface_crc);
    EXPECT_FALSE(fs::exists(path("only.kqu")));
}

TEST_F(KquFileTest, BigEndianFilesAreSwapped) {
    std::vector<uint8_t> b(40, 0);
    b[0] = 'K', b[1] = 'Q', b[2] = 'U', b[3] = '0', b[4] = '7', b[5] = '0';
    // The flag in the file decides about swapping, not the machine the test runs on. The other
    // header fields stay 0, including the size, and the file opens all the same.
    b[12] = static_cast<uint8_t>(modflag_big_endian);
    // The entry size is big-endian as well: 2 + 4 + 8 + 4 + 4 + 32 = 54 bytes of payload.
    const std::vector<uint8_t> entry = {0, 0, 0, 54, 1, entry_deref_data};
    b.insert(b.end(), entry.begin(), entry.end());
    const std::vector<uint8_t> payload = {
        0x12, 0x34,                                     // word
        0x12, 0x34, 0x56, 0x78,                         // longint
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, // int64: all eight bytes reversed
        0x80, 0x00, 0x00, 0x01,                         // small set
        3,    'a',  'b',  'c',                          // strings are never swapped
    };
    b.insert(b.end(), payload.begin(), payload.end());
    std::vector<uint8_t> set(32);
    for (size_t i = 0; i < 32; ++i)
        set[i] = static_cast<uint8_t>(i);
    b.insert(b.end(), set.begin(), set.end());
    tkqufile f(path("be.kqu"));
    ASSERT_TRUE(f.open_memory(b.data(), static_cast<int32_t>(b.size())));
    EXPECT_TRUE(f.swap_bytes);
    ASSERT_EQ(f.read_entry(), entry_deref_data);
    EXPECT_EQ(f.entry_size(), 54);
    EXPECT_EQ(f.get_word(), 0x1234);
    EXPECT_EQ(f.get_longint(), 0x12345678);
    EXPECT_EQ(f.get_int64(), INT64_C(0x0102030405060708));
    EXPECT_EQ(f.get_small_set(), 0x80000001u);
    EXPECT_EQ(f.get_string(), "abc");
    tkqunormalset s = f.get_normal_set();
    // Each 32-bit group reversed in place.
    EXPECT_EQ(s[0], 3);
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(s[28], 31);
    EXPECT_FALSE(f.error);
    // The same file object writes in its own order again, as its header says.
    ASSERT_TRUE(f.create_file());
    EXPECT_FALSE(f.swap_bytes);
    f.put_longint(0x01020304);
    f.write_entry(entry_deref_data);
    f.write_header();
    f.close_file();
    const std::vector<uint8_t> written = read_bytes(path("be.kqu"));
    // Checked first so that the range below stays inside the data: 40 header bytes, 6 for the
    // entry header and 4 for the longint. More may follow, since the open entry comes after it.
    ASSERT_GE(written.size(), 50u);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 40, written.begin() + 50),
              (std::vector<uint8_t>{4, 0, 0, 0, 1, entry_deref_data, 4, 3, 2, 1}));
}

TEST_F(KquFileTest, LittleEndianFlagOrNoFlagMeansNoSwap) {
    // A file with neither byte-order flag is read as little endian, and an unrelated flag next to
    // the little-endian one changes nothing.
    for (uint32_t flags : {modflag_little_endian, 0u, modflag_little_endian | modflag_init}) {
        std::vector<uint8_t> b(40, 0);
        b[0] = 'K', b[1] = 'Q', b[2] = 'U';
        b[12] = static_cast<uint8_t>(flags), b[13] = static_cast<uint8_t>(flags >> 8);
        tkqufile f(path("le.kqu"));
        ASSERT_TRUE(f.open_memory(b.data(), 40));
        EXPECT_FALSE(f.swap_bytes) << flags;
    }
}

TEST_F(KquFileTest, RealsUseEightBytesOnlyForWin64) {
    // target_info is global, so the value is saved here and put back after the loop.
    tsystem saved = target_info.system;
    for (tsystem sys : {system_arm_linux, system_x86_64_win64}) {
        // Writing and reading both happen under this setting, so the width is the same on both
        // sides.
        target_info.system = sys;
        write_file(path("real.kqu"), [](tkqufile& f) {
            f.put_real(0.1);
            f.write_entry(entry_deref_data);
        });
        tkqufile f(path("real.kqu"));
        ASSERT_TRUE(f.open_file());
        ASSERT_EQ(f.read_entry(), entry_deref_data);
        EXPECT_EQ(f.entry_size(), sys == system_x86_64_win64 ? 8 : 10);
        // 0.1 survives either width, because the 64-bit mantissa of the extended form holds all 53
        // bits of a double.
        EXPECT_EQ(f.get_real(), 0.1);
    }
    target_info.system = saved;
}

// ---------------------------------------------------------------------------------------------
// The extended codec

std::array<uint8_t, 10> ext(uint16_t sign_exp, uint64_t mant) {
    // Builds the ten bytes in little-endian order: the mantissa in bytes 0 to 7, then sign and
    // exponent. For 1.0, ext(0x3FFF, 1 << 63) ends in 80 FF 3F.
    std::array<uint8_t, 10> b{};
    for (int i = 0; i < 8; ++i)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(mant >> (8 * i));
    b[8] = static_cast<uint8_t>(sign_exp);
    b[9] = static_cast<uint8_t>(sign_exp >> 8);
    return b;
}

TEST(ExtendedCodec, KnownEncodings) {
    // The extended format stores its integer bit explicitly as the top mantissa bit, so even 1.0
    // has a nonzero mantissa.
    constexpr uint64_t one = uint64_t{1} << 63;
    struct Case {
        double value;
        std::array<uint8_t, 10> bytes;
    };
    // The exponent bias is 16383. -2.5 is -1.25 * 2^1, which gives exponent 0x4000 with the sign
    // bit, 0xC000, and a mantissa of 1 + 1/4. The smallest denormal double, 2^-1074, becomes a
    // normal extended number, and the largest double fills the top 53 mantissa bits.
    const Case cases[] = {
        {1.0, ext(0x3FFF, one)},
        {-2.5, ext(0xC000, one | (one >> 2))},
        {0.0, ext(0, 0)},
        {-0.0, ext(0x8000, 0)},
        {std::numeric_limits<double>::infinity(), ext(0x7FFF, one)},
        {-std::numeric_limits<double>::infinity(), ext(0xFFFF, one)},
        {std::numeric_limits<double>::denorm_min(), ext(16383 - 1074, one)},
        {std::numeric_limits<double>::min(), ext(16383 - 1022, one)},
        {std::numeric_limits<double>::max(), ext(16383 + 1023, ~uint64_t{0} << 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(double_to_extended(c.value), c.bytes);
        double back = extended_to_double(c.bytes.data());
        // Compares bits, because 0.0 == -0.0 would hide a lost sign.
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(c.value));
    }
}

TEST(ExtendedCodec, RoundTripsEveryKindOfDouble) {
    // Covers subnormals as well as ordinary values: 3e-320, three times denorm_min, and
    // 2.2250738585072e-308, which lies just below the smallest normal double.
    const double values[] = {0.1,
                             -1e-300,
                             3e-320,
                             1e308,
                             123456789.125,
                             -7.0,
                             2.2250738585072e-308,
                             std::numeric_limits<double>::denorm_min() * 3};
    for (double v : values) {
        auto b = double_to_extended(v);
        EXPECT_EQ(extended_to_double(b.data()), v);
    }
    // NaN is kept out of the loop because it never equals itself.
    auto nan = double_to_extended(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(extended_to_double(nan.data())));
}

TEST(ExtendedCodec, NarrowingRoundsToNearestEven) {
    constexpr uint64_t one = uint64_t{1} << 63;
    struct Case {
        const char* what;
        std::array<uint8_t, 10> bytes;
        double expected;
    };
    // The distance from 1.0 to the next double.
    const double eps = std::ldexp(1.0, -52);
    // Narrowing drops 11 of the 64 mantissa bits, so 1 << 10 is exactly half a step. With 3 << 10
    // the kept part is odd and the rest is half, so it rounds up to 1 + 2 * eps. All ones round up
    // to 2.0, or to infinity at the top exponent of a double. 2^-1076 is a quarter of the smallest
    // denormal and gives 0.
    const Case cases[] = {
        {"half way, even stays", ext(0x3FFF, one | (1u << 10)), 1.0},
        {"above half rounds up", ext(0x3FFF, one | (1u << 10) | 1u), 1.0 + eps},
        {"half way, odd rounds up", ext(0x3FFF, one | (3u << 10)), 1.0 + 2 * eps},
        {"carry into the exponent", ext(0x3FFF, ~uint64_t{0}), 2.0},
        {"beyond double range", ext(0x7FFE, one), std::numeric_limits<double>::infinity()},
        {"carry past the largest double", ext(16383 + 1023, ~uint64_t{0}),
         std::numeric_limits<double>::infinity()},
        {"below half the smallest denormal", ext(16383 - 1076, one), 0.0},
        {"subnormal result", ext(16383 - 1073, one), 2 * std::numeric_limits<double>::denorm_min()},
        {"extended denormal", ext(0, 1), 0.0},
        {"negative tiny", ext(0x8000 | (16383 - 2000), one), -0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double got = extended_to_double(c.bytes.data());
        // The bit comparison is what tells the -0.0 expected for the negative tiny value from 0.0.
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(c.expected));
    }
    // An unnormal (integer bit clear with a nonzero exponent) is not a number.
    auto unnormal = ext(0x3FFF, 1);
    EXPECT_TRUE(std::isnan(extended_to_double(unnormal.data())));
}

} // namespace
} // namespace kqc
