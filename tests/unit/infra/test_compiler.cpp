// Tests of the compile driver: the statistics' time texts, the exit handler's lines, and whole
// runs in one process, each starting from a clean state.
#include "infra/compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/runerror.h"
#include "infra/verbose.h"
#include "nodes/node.h"
#include "parser/tokens.h"
#include "targets/link.h"
#include "tests/unit/message_capture.h"

namespace kqc {
namespace {

TEST(CompilerTime, SecondsTextKeepsOneTruncatedTenth) {
    struct Case {
        double elapsed;
        const char* text;
    };
    for (const Case& c : {Case{2.37, "2.3"}, Case{0.0, "0.0"}, Case{0.09, "0.0"},
                          Case{59.99, "59.9"}, Case{86399.95, "86399.9"}})
        EXPECT_EQ(seconds_text(c.elapsed), c.text) << c.elapsed;
}

TEST(CompilerTime, ElapsedAcrossMidnightStaysPositive) {
    EXPECT_DOUBLE_EQ(elapsed_seconds(10.5, 12.0), 1.5);
    EXPECT_NEAR(elapsed_seconds(86399.5, 0.7), 1.2, 1e-9);
}

TEST(ExitHandler, KnownCodesHaveTheirTextOthersTheRunTimeReport) {
    struct Case {
        int code;
        const char* output;
    };
    compiling_file_name = "prog.pas";
    current_filepos.line = 12;
    for (const Case& c : {Case{100, "Error while reading file\nCompilation aborted prog.pas:12\n"},
                          Case{101, "Error while writing file\nCompilation aborted prog.pas:12\n"},
                          Case{202, "Error: Stack Overflow\nCompilation aborted prog.pas:12\n"},
                          Case{203, "Error: Out of memory\nCompilation aborted prog.pas:12\n"},
                          Case{211, "Compilation aborted prog.pas:12\nRuntime error 211\n"}}) {
        testing::internal::CaptureStdout();
        program_exit_handler(c.code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.code;
    }
    compiling_file_name.clear();
    current_filepos = {};
}

// Recurses with a frame of some size until the stack check stops it (or a depth no stack of
// the test reaches).
int recurse_to_stack_end(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    check_stack_room();
    if (depth > 1000000) return -1;
    return recurse_to_stack_end(depth + 1) + frame[0] * 0;
}

int stack_check_code(void*) {
    try {
        recurse_to_stack_end(0);
    } catch (const ERunError& e) {
        return e.code();
    }
    return 0;
}

// The bounds the check keeps are the running thread's: a check on the main thread first does
// not hide the end of another thread's smaller stack, and the main thread checks again after.
TEST(StackRoom, TheEndOfEachThreadsStackIsRunTimeError202) {
    check_stack_room();
    EXPECT_EQ(host::run_with_stack(std::size_t{8} << 20, stack_check_code, nullptr), 202);
    EXPECT_EQ(host::run_with_stack(std::size_t{4} << 20, stack_check_code, nullptr), 202);
    check_stack_room();
}

// Whole runs with the units started once and message lines captured.
class CompilerRun : public ::testing::Test {
  protected:
    void SetUp() override {
        capture_.start();
        init_units();
        // One file per test: ctest runs the tests of this fixture in parallel processes.
        source_ =
            std::filesystem::temp_directory_path() /
            ("kqc_compiler_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".pas");
        std::ofstream(source_) << "program p;\nbegin\nend.\n";
    }
    void TearDown() override {
        final_units();
        capture_.stop();
        std::filesystem::remove(source_);
        std::filesystem::remove(std::filesystem::path(source_).replace_extension(".s"));
        std::filesystem::remove(source_.parent_path() / "kqas.sh");
    }

    /// The options before a test's own: the tests' system unit, and the tools left to the
    /// script, which goes beside the source.
    std::string base_options() const {
        return std::string("-n -s -Fu") + KQC_TEST_SYSTEM_DIR + " -FE" +
               source_.parent_path().string() + "/ ";
    }

    /// Runs a compilation of `options` and returns its result with the lines it showed (those
    /// the default hook would write).
    int run(const std::string& options, std::vector<std::string>& lines) {
        unittest::clear_shown();
        int result = run_compilation(options);
        lines.clear();
        for (const unittest::shown_line& l : unittest::shown_lines)
            if (l.visible) lines.push_back(l.text);
        return result;
    }

    std::filesystem::path source_;

  private:
    unittest::MessageCapture capture_;
};

TEST_F(CompilerRun, SecondRunStartsClean) {
    std::vector<std::string> first, second;
    EXPECT_EQ(run(base_options() + "-vi " + source_.string(), first), 0);
    EXPECT_EQ(run(base_options() + "-vi " + source_.string(), second), 0);
    ASSERT_GE(first.size(), 3u);
    ASSERT_GE(second.size(), 3u);
    EXPECT_EQ(first[1], "Compiling " + source_.string());
    // The line count is the run's own, not the sum of both runs.
    EXPECT_EQ(first.back().substr(0, 18), "3 lines compiled, ");
    EXPECT_EQ(second.back().substr(0, 18), "3 lines compiled, ");
    EXPECT_FALSE(compiler_started || compiler_fully_started);
    EXPECT_FALSE(linker || keyword_index);
}

TEST_F(CompilerRun, FailedStartUpStopsTheBaseGroupOnly) {
    std::vector<std::string> lines;
    EXPECT_EQ(run("-n -Cz " + source_.string(), lines), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Illegal parameter: -Cz");
    EXPECT_FALSE(compiler_started || compiler_fully_started);
    EXPECT_FALSE(linker || keyword_index);
    // After the failure a good run works as the first one would.
    EXPECT_EQ(run(base_options() + source_.string(), lines), 0);
}

TEST_F(CompilerRun, AnEmptyNodeClassStopsTheStartUp) {
    // The start-up checks the node classes before anything is read.
    const tnodeclass* const saved = ifnode_class;
    ifnode_class = nullptr;
    std::vector<std::string> lines;
    const int result = run(base_options() + source_.string(), lines);
    ifnode_class = saved;
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(unittest::was_shown("No node class for ifn"));
    EXPECT_TRUE(unittest::was_shown(std::to_string(ie_node_class_missing)));
    EXPECT_FALSE(unittest::was_shown("Compiling "));
    EXPECT_EQ(run(base_options() + source_.string(), lines), 0);
}

} // namespace
} // namespace kqc
