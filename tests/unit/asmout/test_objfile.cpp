// Tests of the buffered object writer and reader: what reaches the stream when, empty files,
// zero runs, short reads and seeks, and write failures that must not pass as written files.
#include "asmout/objfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "tests/unit/asmout/obj_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using objtest::bytes;

class ObjectFile : public objtest::ObjTest {};

TEST_F(ObjectFile, EmptyFileIsNotLeftBehind) {
    tobjectwriter w;
    ASSERT_TRUE(w.create_file(path("empty.o")));
    EXPECT_TRUE(fs::exists(path("empty.o")));
    EXPECT_TRUE(w.close_file());
    EXPECT_FALSE(fs::exists(path("empty.o")));
}

TEST_F(ObjectFile, BufferIsWrittenOnlyWhenMoreComes) {
    const bytes data(40000, 0xAB);
    tobjectwriter w;
    ASSERT_TRUE(w.create_file(path("a.o")));
    w.write(data.data(), 32768);
    // Filled exactly, the buffer waits for the next write or the close.
    EXPECT_EQ(w.buffer_fill, 32768);
    w.write(data.data(), 1);
    EXPECT_EQ(w.buffer_fill, 1);
    EXPECT_TRUE(w.close_file());

    ASSERT_TRUE(w.create_file(path("b.o")));
    w.write(data.data(), 40000);
    EXPECT_EQ(w.buffer_fill, 7232);
    EXPECT_EQ(w.total_size, 40000);
    EXPECT_TRUE(w.close_file());
    EXPECT_EQ(objtest::read_file(path("b.o")), data);
    EXPECT_EQ(fs::file_size(path("a.o")), 32769u);
}

TEST_F(ObjectFile, ZeroRunsUpTo1024) {
    tobjectwriter w;
    ASSERT_TRUE(w.create_file(path("z.o")));
    w.write_zeros(1024);
    w.write_zeros(0);
    w.write_zeros(-5);
    EXPECT_EQ(w.total_size, 1024);
    unittest::expect_internal_error([&] { w.write_zeros(1025); }, 200404081);
    EXPECT_TRUE(w.close_file());
    EXPECT_EQ(objtest::read_file(path("z.o")), bytes(1024, 0));
}

TEST_F(ObjectFile, FileThatCannotBeCreatedIs9003) {
    tobjectwriter w;
    EXPECT_FALSE(w.create_file(path("missing/dir/x.o")));
    EXPECT_TRUE(unittest::was_shown("Can't create object file: " + path("missing/dir/x.o"))); // 9003
    EXPECT_FALSE(w.is_open);
}

// A write the host refuses, past a file-size limit or on a full device, makes the close fail;
// the partial file is removed, but never a device.
TEST_F(ObjectFile, FailedWriteIsReportedAndPartialFileRemoved) {
    const bytes data(70000, 1);
    {
        tobjectwriter w;
        ASSERT_TRUE(w.create_file(path("cut.o")));
        bool closed = true;
        objtest::with_file_size_limit(1000, [&] {
            w.write(data.data(), static_cast<int32_t>(data.size()));
            closed = w.close_file();
        });
        EXPECT_FALSE(closed);
        EXPECT_FALSE(fs::exists(path("cut.o")));
    }
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    tobjectwriter full;
    ASSERT_TRUE(full.create_file("/dev/full"));
    full.write(data.data(), 100);
    EXPECT_FALSE(full.close_file());
    EXPECT_TRUE(fs::exists("/dev/full"));
}

TEST_F(ObjectFile, ReaderReadsExactlyOrFails) {
    bytes data(100);
    std::iota(data.begin(), data.end(), uint8_t{0});
    objtest::write_file(path("r.o"), data);
    tobjectreader r;
    ASSERT_TRUE(r.open_file(path("r.o")));
    uint8_t buf[10] = {};
    r.seek(95);
    EXPECT_FALSE(r.read(buf, 10));
    // A seek reads afresh, whatever the buffer held.
    r.seek(3);
    ASSERT_TRUE(r.read(buf, 2));
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(buf[1], 4);
    r.seek(90);
    ASSERT_TRUE(r.read(buf, 10));
    EXPECT_EQ(buf[9], 99);
    EXPECT_TRUE(r.read(buf, 0));
    EXPECT_FALSE(r.read(buf, 1));
    r.seek(-4);
    EXPECT_FALSE(r.read(buf, 1));
    tdynamicarray a(4096);
    r.seek(10);
    ASSERT_TRUE(r.read_array(a, 20));
    EXPECT_EQ(a.size(), 20);
}

TEST_F(ObjectFile, ReaderOfMissingFileOrDirectory) {
    tobjectreader r;
    EXPECT_FALSE(r.open_file(path("none.o")));
    EXPECT_TRUE(unittest::was_shown("Can't open object file: " + path("none.o")));
    fs::create_directory(path("dir.o"));
    tobjectreader d;
    if (d.open_file(path("dir.o"))) {
        uint8_t b = 0;
        // Reading a directory is a failed read, not a run-time error.
        EXPECT_FALSE(d.read(&b, 1));
    }
}

} // namespace
} // namespace kqc
