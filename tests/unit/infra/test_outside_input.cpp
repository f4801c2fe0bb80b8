// Tests of the guards on outside input and output: texts from files and names shown escaped in
// message lines, files read whole with a size bound (ordinary files, pipes and devices that
// never end), and message outputs that lose lines reported as errors.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "infra/basicutils.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;

TEST(DisplayableText, ControlsAndInvalidUtf8AreEscaped) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "a.pas(3) x", "a.pas(3) x"},
        {"line feed", "a\nFatal: forged", "a#10Fatal: forged"},
        {"carriage return, tab, escape, delete", "\r\t\x1b[2J\x7f", "#13#9#27[2J#127"},
        {"a 0 byte", std::string("a\0b", 3), "a#0b"},
        {"two, three and four bytes", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80",
         "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a C1 control",
         "\xc2\x9b"
         "31m",
         "#194#155"
         "31m"},
        {"Latin-1", "caf\xe9", "caf#233"},
        {"overlong", "\xc0\xaf \xe0\x80\xaf", "#192#175 #224#128#175"},
        {"surrogate", "\xed\xa0\x80", "#237#160#128"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "#244#144#128#128"},
        {"cut short at the end", "x\xe2\x82", "x#226#130"},
        {"lone continuation", "\x80z", "#128z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayable_text(c.text), c.shown) << c.what;
}

// The line is cut at 255 bytes, but never inside a character.
TEST(DisplayableText, MessageLineCutKeepsCharactersWhole) {
    const TCompilerStatus saved = status;
    status = TCompilerStatus{};
    status.verbosity = static_cast<int32_t>(level_visibility_mask);
    const std::string euro = "\xe2\x82\xac";
    const std::string line = format_message_line(level_info, std::string(253, 'a') + euro + "b");
    EXPECT_EQ(line, std::string(253, 'a'));
    EXPECT_EQ(format_message_line(level_info, "x\ny"), "x#10y");
    status = saved;
}

class BoundedRead : public ::testing::Test {
  protected:
    void SetUp() override {
        static const std::string tag = std::to_string(std::random_device{}());
        dir_ = fs::temp_directory_path() / ("kqc_bounded_" + tag);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST_F(BoundedRead, OrdinaryFilesUpToTheBound) {
    std::ofstream(path("exact"), std::ios::binary) << std::string(100, 'x');
    std::string content;
    EXPECT_EQ(read_file_bounded(path("exact"), 100, content), bounded_read_ok);
    EXPECT_EQ(content, std::string(100, 'x'));
    EXPECT_EQ(read_file_bounded(path("exact"), 99, content), bounded_read_too_large);
    EXPECT_TRUE(content.empty());
    EXPECT_EQ(read_file_bounded(path("missing"), 100, content), bounded_read_unopenable);
    EXPECT_EQ(read_file_bounded(dir_.string(), 100, content), bounded_read_unopenable);
}

// A device that never ends stops at the bound; reading it took for ever before.
TEST_F(BoundedRead, EndlessDeviceIsTooLarge) {
    std::string content;
    EXPECT_EQ(read_file_bounded("/dev/zero", 1 << 20, content), bounded_read_too_large);
}

// A pipe is read to its end like a file; one that goes on past the bound is too large, and its
// writer sees the pipe closed.
TEST_F(BoundedRead, Pipes) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
    auto writer = [&](std::size_t bytes) {
        return std::thread([fifo, bytes] {
            const int fd = open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            const std::string chunk(1000, 'p');
            for (std::size_t done = 0; done < bytes; done += chunk.size())
                if (write(fd, chunk.data(), chunk.size()) < 0) break;
            close(fd);
        });
    };
    std::string content;
    std::thread small = writer(5000);
    EXPECT_EQ(read_file_bounded(fifo, 10000, content), bounded_read_ok);
    small.join();
    EXPECT_EQ(content, std::string(5000, 'p'));
    std::thread endless = writer(std::size_t{1} << 40);
    EXPECT_EQ(read_file_bounded(fifo, 10000, content), bounded_read_too_large);
    endless.join();
    std::signal(SIGPIPE, old_handler);
}

// A redirect file on a full device: its loss is reported once and output goes back to
// standard output; at the end of diagnostics a standard output that lost lines is reported.
TEST(MessageOutputs, LostLinesAreErrors) {
    unittest::start_diagnostics();
    compiler_hooks.comment_hook = default_comment_hook;
    apply_verbosity_letters("i");
    redirect_output("/dev/full");
    ASSERT_TRUE(status.use_redirect);
    emit_message1(msgid::general_i_targetos, "first");
    EXPECT_FALSE(status.use_redirect);
    EXPECT_EQ(error_count(), 1);
    emit_message1(msgid::general_i_targetos, "second");
    EXPECT_EQ(error_count(), 1);
    unittest::stop_diagnostics();
}

} // namespace
} // namespace kqc
