// Tests of the file and memory streams: short transfers, seek origins, byte order, and the
// error codes they leave in stream_error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "infra/cstreams.h"
#include "infra/runerror.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;

// Copies by size rather than up to a terminator, so zero bytes inside the stream can be compared.
std::string content(const TCCustomMemoryStream& s) {
    return std::string(static_cast<const char*>(s.memory()), static_cast<std::size_t>(s.size()));
}

// The count written is dropped; tests that care about a failure look at stream_error afterwards.
void put(TCStream& s, const std::string& text) {
    s.write_buffer(text.data(), static_cast<int32_t>(text.size()));
}

/// The run-time error number `action` raises (0 when none).
template <typename F> int run_error_of(F action) {
    // Only ERunError is turned into a number. Another exception passes through and fails the test,
    // and since 0 means nothing was raised, comparing with a nonzero code also proves that the
    // action did raise.
    try {
        action();
    } catch (const ERunError& e) {
        return e.code();
    }
    return 0;
}

TEST(MemoryStream, GrowsInPagesAndKeepsPositionInRange) {
    TCMemoryStream s;
    s.write_byte(7);
    EXPECT_EQ(s.size(), 1);
    // Capacity is the size rounded up to whole 4096-byte pages: 1 byte takes one page, 5001 bytes
    // take two, and shrinking to 3 bytes gives the second page back.
    EXPECT_EQ(s.capacity(), 4096);
    put(s, std::string(5000, 'x'));
    EXPECT_EQ(s.capacity(), 8192);
    // Position 10 lies beyond the coming size of 3, so set_size has to pull it back to the new
    // end.
    s.set_position(10);
    s.set_size(3);
    EXPECT_EQ(s.position(), 3);
    EXPECT_EQ(s.capacity(), 4096);
    s.set_size(6); // grown bytes are zero
    EXPECT_EQ(content(s), std::string("\x07xx\0\0\0", 6));
    // Seeking past the end is allowed and changes nothing yet. The write at 10 then fills bytes 6
    // to 9 with zeros and makes the size 11.
    s.seek(10, seek_from_beginning);
    s.write("z", 1); // a gap of zeros up to the position
    EXPECT_EQ(content(s), std::string("\x07xx\0\0\0\0\0\0\0z", 11));
    s.clear();
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.capacity(), 0);
    EXPECT_EQ(s.memory(), nullptr);
    EXPECT_EQ(s.write("", 0), 0);
}

TEST(MemoryStream, SeekOriginsAndShortReads) {
    TCMemoryStream s;
    put(s, "0123456789");
    EXPECT_EQ(s.seek(3, seek_from_beginning), 3);
    EXPECT_EQ(s.seek(2, seek_from_current), 5);
    EXPECT_EQ(s.seek(-4, seek_from_end), 6); // the offset is added to the size
    // Asking for the size must leave the position alone, which the next line confirms.
    EXPECT_EQ(s.get_size(), 10);
    EXPECT_EQ(s.get_position(), 6);

    char buf[10];
    // Four bytes remain after position 6. They are delivered although the request was for ten, and
    // the shortfall is reported as 102.
    EXPECT_EQ(s.read_buffer(buf, 10), 4);
    EXPECT_EQ(stream_error, 102);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(s.read_buffer(buf, 1), 0);
    EXPECT_EQ(stream_error, 102);
    s.set_position(0);
    // A complete transfer sets stream_error back to 0, so the code always describes the latest
    // buffer call.
    EXPECT_EQ(s.read_buffer(buf, 2), 2);
    EXPECT_EQ(stream_error, 0);
    s.seek(-5, seek_from_beginning); // before the start: nothing to read or write
    EXPECT_EQ(s.read(buf, 2), 0);
    EXPECT_EQ(s.write_buffer("ab", 2), 0);
    EXPECT_EQ(stream_error, 103);
    EXPECT_EQ(content(s), "0123456789");
}

TEST(MemoryStream, CustomStreamReadsForeignMemoryOnly) {
    char data[] = "abc";
    TCCustomMemoryStream s;
    // The length 3 leaves out the literal's terminating zero. The stream reads the caller's array
    // in place of memory of its own, and writing is not implemented for it, hence 211.
    s.set_pointer(data, 3);
    char buf[3];
    EXPECT_EQ(s.read(buf, 3), 3);
    EXPECT_EQ(run_error_of([&] { s.write("x", 1); }), 211);
    TCStream base;
    EXPECT_EQ(run_error_of([&] { base.read(buf, 1); }), 211);
    EXPECT_EQ(run_error_of([&] { base.get_position(); }), 211);
    base.set_size(5); // does nothing
}

TEST(MemoryStream, LittleEndianValuesAndLongStrings) {
    TCMemoryStream s;
    s.write_byte(0x01);
    s.write_word(0x0302);
    s.write_dword(0x07060504);
    s.write_ansistring("text");
    s.write_ansistring("");
    // The numbers take 1 + 2 + 4 bytes, lowest byte first. Each string is a four-byte length
    // followed by its characters without a terminator: 8 bytes for "text" and 4 for the empty one,
    // 19 in total.
    EXPECT_EQ(content(s), std::string("\x01\x02\x03\x04\x05\x06\x07"
                                      "\x04\0\0\0text\0\0\0\0",
                                      19));
    s.set_position(0);
    EXPECT_EQ(s.read_byte(), 0x01);
    EXPECT_EQ(s.read_word(), 0x0302);
    EXPECT_EQ(s.read_dword(), 0x07060504u);
    EXPECT_EQ(s.read_ansistring(), "text");
    EXPECT_EQ(s.read_ansistring(), "");
    EXPECT_EQ(stream_error, 0);
    EXPECT_EQ(s.read_dword(), 0u); // at the end: zero and a short read
    EXPECT_EQ(stream_error, 102);

    // A damaged length gives what is there, without reserving the claimed size first.
    TCMemoryStream bad;
    bad.write_dword(0x7FFFFFFF);
    put(bad, "abc");
    bad.set_position(0);
    EXPECT_EQ(bad.read_ansistring(), "abc");
    EXPECT_EQ(stream_error, 102);
}

/// A source that records the size of every read asked of it.
class RecordingStream : public TCMemoryStream {
  public:
    std::vector<int32_t> asked;
    int32_t read(void* buffer, int32_t count) override {
        // The request is noted before the read is passed on, so requests that return nothing are
        // recorded too.
        asked.push_back(count);
        return TCMemoryStream::read(buffer, count);
    }
};

TEST(MemoryStream, CopyFromMovesKilobytePieces) {
    RecordingStream src;
    put(src, std::string(3000, 'q'));
    src.set_position(0);
    TCMemoryStream dst;
    EXPECT_EQ(dst.copy_from(src, 2500), 2500);
    // 2500 bytes are asked for as 1024 + 1024 + 452; the last piece is only what is still wanted,
    // so the source is not read further than needed.
    EXPECT_EQ(src.asked, (std::vector<int32_t>{1024, 1024, 452}));
    EXPECT_EQ(dst.size(), 2500);

    src.asked.clear();
    // Of the 3000 bytes 500 are left. The first request for 1000 returns those, the second asks
    // for the missing 500, gets none, and the copy ends with a count of 500.
    EXPECT_EQ(dst.copy_from(src, 1000), 500); // the source runs dry
    EXPECT_EQ(src.asked, (std::vector<int32_t>{1000, 500}));
}

class FileStream : public testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the directory, so tests of this fixture running in parallel
        // processes do not share files.
        dir_ = fs::path(testing::TempDir()) /
               ("kqc_cstreams_" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an aborted run may have left before its TearDown.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // Reads through the standard library, apart from the stream class being tested, and in binary
    // mode so that bytes arrive unchanged.
    static std::string read_file(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

TEST_F(FileStream, CreateWriteSeekAndRead) {
    const std::string name = path("data.bin");
    {
        // The inner scope ends the stream's life and thereby closes the file; only then are the
        // close result and the bytes on disk checked.
        TCFileStream f(name, file_mode_create);
        EXPECT_EQ(stream_error, 0);
        EXPECT_TRUE(f.is_open());
        put(f, "abcd");
        EXPECT_EQ(f.seek(0, seek_from_end), 4);
        EXPECT_EQ(f.seek(10, seek_from_end), 0); // from the end, counted backwards
        EXPECT_EQ(f.seek(1, seek_from_end), 3);
        EXPECT_EQ(f.seek(-2, seek_from_current), 1);
        char c;
        EXPECT_EQ(f.read_buffer(&c, 1), 1); // a read right after writing
        EXPECT_EQ(c, 'b');
        // The read moved the position from 1 to 2, so X replaces the c and leaves the position at
        // 3.
        put(f, "X"); // and a write right after reading
        EXPECT_EQ(f.get_size(), 4);
        EXPECT_EQ(f.get_position(), 3);
        char buf[10];
        f.set_position(0);
        EXPECT_EQ(f.read_buffer(buf, 10), 4);
        EXPECT_EQ(stream_error, 102);
        EXPECT_EQ(std::string(buf, 4), "abXd");
        f.set_size(2);
        EXPECT_EQ(stream_error, 0);
        EXPECT_EQ(f.get_size(), 2);
    }
    EXPECT_EQ(stream_error, 0); // closing went well
    EXPECT_EQ(read_file(name), "ab");

    TCFileStream again(name, file_mode_open_read);
    EXPECT_EQ(stream_error, 0);
    // The bytes are 'a' (0x61) and 'b' (0x62), and the lower byte comes first.
    EXPECT_EQ(again.read_word(), 0x6261);
    EXPECT_EQ(run_error_of([&] { again.write("x", 1); }), 105);
    // Unlike write, set_size does not raise on a read-only file; it leaves 105 in stream_error.
    again.set_size(0);
    EXPECT_EQ(stream_error, 105);
}

TEST_F(FileStream, FailedOpenLeavesAnErrorAndNoFile) {
    // The constructor does not throw when the file cannot be made. Reads and writes on the
    // unopened stream raise 103, while seek only stores it.
    TCFileStream f(path("no/such/dir/out.bin"), file_mode_create);
    EXPECT_NE(stream_error, 0);
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(run_error_of([&] { f.write("x", 1); }), 103);
    char c;
    EXPECT_EQ(run_error_of([&] { f.read(&c, 1); }), 103);
    f.seek(0, seek_from_beginning);
    EXPECT_EQ(stream_error, 103);

    TCFileStream missing(path("missing.bin"), file_mode_open_read);
    EXPECT_EQ(stream_error, 2);
}

TEST_F(FileStream, HostWriteFailuresAreReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    {
        // Buffered bytes fail only when the file is closed.
        TCFileStream small("/dev/full", file_mode_create);
        // On Linux each write that reaches /dev/full fails for lack of space. Three bytes stay in
        // the buffer, so the failure surfaces when the scope's end closes the stream.
        put(small, "abc");
        EXPECT_EQ(stream_error, 0);
    }
    EXPECT_EQ(stream_error, 101);
    TCFileStream big("/dev/full", file_mode_create);
    // 64 KiB is too much to be held back in the buffer, so here the write itself fails and raises.
    std::string block(1 << 16, 'x');
    EXPECT_EQ(run_error_of([&] { big.write(block.data(), static_cast<int32_t>(block.size())); }),
              101);

    TCMemoryStream m;
    put(m, "abc");
    m.save_to_file("/dev/full");
    EXPECT_EQ(stream_error, 101); // closing after the failure does not report success
}

TEST_F(FileStream, MemoryStreamFilesRoundTrip) {
    TCMemoryStream m;
    // The explicit length 7 keeps the zero inside "bin\0ary", and the 5007 bytes in all need more
    // than one memory page.
    std::string text = std::string("bin\0ary", 7) + std::string(5000, 'z');
    put(m, text);
    m.save_to_file(path("m.bin"));
    EXPECT_EQ(stream_error, 0);
    EXPECT_EQ(read_file(path("m.bin")), text);

    TCMemoryStream back;
    back.load_from_file(path("m.bin"));
    EXPECT_EQ(stream_error, 0);
    EXPECT_EQ(content(back), text);

    back.load_from_file(path("absent.bin"));
    EXPECT_EQ(stream_error, 2);
    m.save_to_file(path("no/dir/m.bin"));
    EXPECT_NE(stream_error, 0);
}

} // namespace
} // namespace kqc
