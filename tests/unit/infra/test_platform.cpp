// Starting programs: exit codes, argument vectors passed untouched, captured output, time limits.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "infra/platform.h"

namespace kqc {
namespace {

TEST(Platform, RunProgramReportsExitCodesAndStartFailures) {
    EXPECT_EQ(host::run_program("true", {"true"}), 0);
    EXPECT_EQ(host::run_program("false", {"false"}), 1);
    EXPECT_EQ(host::run_program("sh", {"sh", "-c", "exit 7"}), 7);
    EXPECT_EQ(host::run_program("/nonexistent/tool", {"tool"}), -1);
    EXPECT_EQ(host::run_program("no-such-tool-on-path-kqc", {"x"}), -1);
    EXPECT_EQ(host::last_start_error(), ENOENT);
    EXPECT_EQ(host::run_program("true", {"true"}), 0);
    EXPECT_EQ(host::last_start_error(), 0);
}

TEST(Platform, CaptureKeepsEachArgumentWholeAndCollectsBothStreams) {
    std::string out;
    // Blanks, quotes and shell characters in an argument reach the program as they are.
    EXPECT_EQ(
        host::run_program_capture("sh",
                                  {"sh", "-c", "printf '[%s]' \"$1\" \"$2\"; echo err >&2; exit 3",
                                   "sh", "a b;c", "$HOME 'q'"},
                                  out),
        3);
    EXPECT_EQ(out, "[a b;c][$HOME 'q']err\n");
    EXPECT_EQ(host::run_program_capture("/nonexistent/tool", {"tool"}, out), -1);
    EXPECT_EQ(out, "");
}

TEST(Platform, TimeLimitStopsTheProgramAndWhatItStarted) {
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    // The background sleep keeps the output pipe open after the shell itself is gone.
    EXPECT_EQ(
        host::run_program_capture("sh", {"sh", "-c", "echo started; sleep 30 & sleep 30"}, out, 1),
        host::exit_code_time_limit);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(out, "started\n");
    // Within the limit the program's own exit code comes back.
    EXPECT_EQ(host::run_program_capture("sh", {"sh", "-c", "echo done; exit 4"}, out, 5), 4);
    EXPECT_EQ(out, "done\n");
    // A program that closes its output and goes on running is stopped as well.
    EXPECT_EQ(host::run_program_capture("sh", {"sh", "-c", "exec >&- 2>&-; sleep 30"}, out, 1),
              host::exit_code_time_limit);
}

TEST(Platform, SetFileTimeRoundTripsThroughThePackedForm) {
    std::string path = ::testing::TempDir() + "kqc_platform_time.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    host::LocalTime t{2019, 7, 14, 13, 45, 58, 0};
    int32_t packed = host::pack_date_time(t);
    ASSERT_TRUE(host::set_file_time(path, packed));
    EXPECT_EQ(host::file_time(path), packed);
    EXPECT_FALSE(host::set_file_time(path + ".missing", packed));
    std::remove(path.c_str());
}

} // namespace
} // namespace kqc
