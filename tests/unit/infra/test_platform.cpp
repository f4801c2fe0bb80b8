// Starting programs: exit codes, argument vectors passed untouched, captured output.
#include <gtest/gtest.h>

#include "infra/platform.h"

namespace kqc {
namespace {

TEST(Platform, RunProgramReportsExitCodesAndStartFailures) {
    EXPECT_EQ(host::run_program("true", {"true"}), 0);
    EXPECT_EQ(host::run_program("false", {"false"}), 1);
    EXPECT_EQ(host::run_program("sh", {"sh", "-c", "exit 7"}), 7);
    EXPECT_EQ(host::run_program("/nonexistent/tool", {"tool"}), -1);
    EXPECT_EQ(host::run_program("no-such-tool-on-path-kqc", {"x"}), -1);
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

} // namespace
} // namespace kqc
