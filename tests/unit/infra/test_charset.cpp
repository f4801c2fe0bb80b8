// Tests of the code-page maps: the built-in tables, the registry and the mapping-file reader.
#include "infra/charset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kqc {
namespace {

const std::string sample_file = std::string(KQC_TEST_DATA) + "/codepage_sample.txt";

class Charset : public ::testing::Test {
  protected:
    void SetUp() override { charset_init(); }
    void TearDown() override { charset_init(); }
};

TEST_F(Charset, BuiltInMapsRoundTripEveryByte) {
    for (const char* name : {"8859-1", "cp850", "cp437"}) {
        SCOPED_TRACE(name);
        const tunicodemap* map = find_code_page(name);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->last_char, 255);
        EXPECT_TRUE(map->internal);
        for (int b = 0; b < 256; ++b) {
            const uint16_t u = char_to_unicode(static_cast<uint8_t>(b), map);
            EXPECT_EQ(map->map[b].flag, umf_noinfo);
            // ASCII, controls and DEL included, maps to itself on every built-in page.
            if (b < 128) {
                EXPECT_EQ(u, b);
            }
            EXPECT_EQ(unicode_to_chars(u, map), std::string(1, static_cast<char>(b))) << b;
        }
    }
}

TEST_F(Charset, KnownCodePoints) {
    struct Case {
        const char* page;
        uint8_t byte;
        uint16_t unicode;
    };
    const Case cases[] = {
        {"8859-1", 0xE9, 0x00E9}, {"8859-1", 0xFF, 0x00FF}, {"cp437", 0x82, 0x00E9},
        {"cp437", 0xB0, 0x2591},  {"cp437", 0x9E, 0x20A7},  {"cp437", 0xE0, 0x03B1},
        {"cp437", 0xFF, 0x00A0},  {"cp850", 0x9B, 0x00F8},  {"cp850", 0x9D, 0x00D8},
        {"cp850", 0xD5, 0x0131},  {"cp850", 0xF2, 0x2017},  {"cp850", 0xB0, 0x2591},
    };
    for (const Case& c : cases)
        EXPECT_EQ(char_to_unicode(c.byte, find_code_page(c.page)), c.unicode)
            << c.page << " " << int(c.byte);
    EXPECT_EQ(unicode_to_chars(0x263A, find_code_page("cp437")), " ");
}

TEST_F(Charset, RegistryOrderAndExactNames) {
    std::vector<std::string> names;
    for (punicodemap p = find_code_page("cp437"); p != nullptr; p = p->next)
        names.push_back(p->name);
    EXPECT_EQ(names, (std::vector<std::string>{"cp437", "cp850", "8859-1"}));
    EXPECT_TRUE(code_page_available("cp850"));
    EXPECT_FALSE(code_page_available("CP437"));
    // "utf8" needs no map; the option and the directive handle it before asking.
    EXPECT_FALSE(code_page_available("utf8"));
    EXPECT_FALSE(code_page_exists(""));
}

TEST_F(Charset, MappingFileIsReadAndRegistered) {
    std::unique_ptr<tunicodemap> map =
        load_code_page_file("sample-page-with-a-long-name", sample_file);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->name, "sample-page-with-a-l"); // cut to 20 characters
    EXPECT_FALSE(map->internal);
    EXPECT_EQ(map->last_char, 0x8140);
    EXPECT_EQ(map->map[0x20].unicode, 0x0020);
    EXPECT_EQ(map->map[0x81].unicode, 0xFFFF);
    EXPECT_EQ(map->map[0x81].flag, umf_unused);
    EXPECT_EQ(map->map[0xE0].unicode, 0x03B1);
    EXPECT_EQ(map->map[0xE0].flag, umf_noinfo);
    EXPECT_EQ(map->map[0x82].flag, umf_leadbyte);
    EXPECT_EQ(map->map[0x8140].unicode, 0x3000);
    // Beyond the last character there is no mapping; a code above 255 comes back as two bytes.
    EXPECT_EQ(unicode_to_chars(0x3000, map.get()), "\x81\x40");
    EXPECT_EQ(unicode_to_chars(0x03B1, map.get()), "\xE0");

    register_code_page(map.release());
    ASSERT_NE(find_code_page("sample-page-with-a-l"), nullptr);
    EXPECT_EQ(char_to_unicode(0xE0, find_code_page("sample-page-with-a-l")), 0x03B1);
    charset_final(); // frees the loaded map (the leak checker watches)
    charset_init();
    EXPECT_EQ(find_code_page("sample-page-with-a-l"), nullptr);
    EXPECT_NE(find_code_page("cp437"), nullptr);
}

TEST_F(Charset, ShortMapHasNoCharactersAboveItsLast) {
    const auto path = std::filesystem::temp_directory_path() / "kqc_charset_short.txt";
    std::ofstream(path) << "0x41\t0x0391\n";
    std::unique_ptr<tunicodemap> map = load_code_page_file("short", path.string());
    std::filesystem::remove(path);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->last_char, 0x41);
    EXPECT_EQ(char_to_unicode(0x41, map.get()), 0x0391);
    EXPECT_EQ(char_to_unicode(0x42, map.get()), 0);
}

TEST_F(Charset, MalformedMappingFilesGiveNothing) {
    const char* bad_files[] = {
        "0xZZ\t0x0041\n",     // no byte code
        "0x41\t0xQQ\t#BAD\n", // no Unicode value after the second 0x
        "0x41\t041\n",        // a second field without 0x
        "0x123456\t0x0041\n", // a byte code beyond double-byte codes
        "0x41\t0x123456\n",   // a Unicode value beyond 16 bits
    };
    const auto path = std::filesystem::temp_directory_path() / "kqc_charset_bad.txt";
    for (const char* text : bad_files) {
        std::ofstream(path) << text;
        EXPECT_EQ(load_code_page_file("bad", path.string()), nullptr) << text;
    }
    std::filesystem::remove(path);
    EXPECT_EQ(load_code_page_file("missing", path.string()), nullptr);
}

} // namespace
} // namespace kqc
