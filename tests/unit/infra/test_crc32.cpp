// Tests of the CRC-32 used for compiled-unit files: the start value is the caller's and no final
// inversion is applied.
#include <gtest/gtest.h>

#include <string>

#include "infra/crc32.h"

namespace kqc {
namespace {

TEST(Crc32, ComplementOfTheCommonCrc) {
    EXPECT_EQ(crc32_update(0xFFFFFFFFu, "abc", 3), 0xCADBBE3Du);
    EXPECT_EQ(crc32_update(0xFFFFFFFFu, "abc", 3) ^ 0xFFFFFFFFu, 0x352441C2u);
    EXPECT_EQ(crc32_of_string("123456789") ^ 0xFFFFFFFFu, 0xCBF43926u); // the standard check
    EXPECT_EQ(crc32_update(0x12345678u, "x", 0), 0x12345678u);
    EXPECT_EQ(crc32_of_string(""), 0xFFFFFFFFu);
    EXPECT_EQ(crc32_of_string(std::string(300, 'k')), crc32_of_string(std::string(255, 'k')));
}

TEST(Crc32, ByteStepsMatchTheBlockForm) {
    const std::string text = "The quick brown fox";
    uint32_t crc = 0;
    for (char c : text)
        crc = crc32_update_byte(crc, static_cast<uint8_t>(c));
    EXPECT_EQ(crc, crc32_update(0, text.data(), static_cast<int32_t>(text.size())));
    // Continuing from a previous result is the same as one pass over both pieces.
    uint32_t split = crc32_update(crc32_update(0xFFFFFFFFu, "ab", 2), "c", 1);
    EXPECT_EQ(split, 0xCADBBE3Du);
}

} // namespace
} // namespace kqc
