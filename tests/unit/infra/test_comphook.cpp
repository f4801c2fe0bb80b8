// Tests of the default hooks: message line formats, gcc-style file names, where lines go
// (redirect and bug-report files), the progress line and the file hooks.
#include "infra/comphook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"

namespace kqc {
namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Hooks : public ::testing::Test {
  protected:
    void SetUp() override {
        // The host flags are global to the process and GccStyleFileNames overwrites them, so they
        // are saved before anything else and put back in TearDown.
        saved_host_ = source_info.flags;
        startup_diagnostics();
        status.source_name = "test.pp";
        status.source_path = "src/";
        status.module_name = "SYSTEM";
        status.current_line = 12;
        status.current_column = 5;
        current_filepos = {12, 5, 0, 0}; // what messages copy into the status record
    }
    void TearDown() override {
        shutdown_diagnostics();
        source_info.flags = saved_host_;
        // With an error code, a removal that fails cannot throw out of TearDown and hide the
        // test's own result.
        std::error_code ec;
        for (const auto& p : temp_files_)
            std::filesystem::remove(p, ec);
    }
    // Only makes up a name and notes it for removal in TearDown; the file itself comes into being
    // when a test or the redirect opens it.
    std::filesystem::path temp_file(const std::string& name) {
        // Unique per process: other build trees may run these tests at the same time.
        static const std::string tag = std::to_string(std::random_device{}());
        auto p = std::filesystem::temp_directory_path() / ("kqc_comphook_" + tag + "_" + name);
        temp_files_.push_back(p);
        return p;
    }

  private:
    tsystemflagset saved_host_;
    std::vector<std::filesystem::path> temp_files_;
};

// An error that asks for its position; without level_line_info a line is the bare text, as the "no
// line info" case shows.
constexpr uint32_t error_line = level_error | level_line_info;

TEST_F(Hooks, MessageLineFormats) {
    const struct {
        const char* name;
        uint32_t level;
        int32_t line, column, verbosity;
        bool gcc, full_path;
        const char* expected;
    } cases[] = {
        {"normal", error_line, 12, 5, 7, false, false, "test.pp(12,5) Error: text"},
        {"full path", error_line, 12, 5, 7, false, true, "src/test.pp(12,5) Error: text"},
        {"gcc", error_line, 12, 5, 7, true, true, "test.pp:12: error: 5: text"},
        {"no column", error_line, 12, 0, 7, false, true, "test.pp(12) Error: text"},
        {"gcc no column", error_line, 12, 0, 7, true, false, "test.pp: error: 12: text"},
        {"no line", error_line, 0, 5, 7, false, false, "Error: text"},
        {"no line info", level_info, 12, 5, 0x0FFFFFFF, false, false, "text"},
        {"used unit", level_used, 12, 5, 0x0FFFFFFF, false, false, "(SYSTEM)   text"},
        {"used unit gcc", level_used, 12, 5, 0x0FFFFFFF, true, false, "text"},
        {"two kinds", level_warning | level_hint | level_line_info, 12, 5, 0x0FFFFFFF, false, false,
         "test.pp(12,5)  text"},
        {"hidden hint", level_hint | level_line_info, 12, 5, 7, false, false,
         "test.pp(12,5)  text"},
        {"fatal", level_fatal | level_line_info, 12, 5, 7, false, false,
         "test.pp(12,5) Fatal: text"},
        {"warning", level_warning | level_line_info, 12, 5, 0xF, false, false,
         "test.pp(12,5) Warning: text"},
        {"gcc note", level_note | level_line_info, 12, 5, 0x17, true, false,
         "test.pp:12: warning: 5: text"},
        {"gcc fatal", level_fatal | level_line_info, 12, 5, 7, true, false,
         "test.pp:12: error: 5: text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets all five fields, because the status record carries over from one round to
        // the next.
        status.current_line = c.line;
        status.current_column = c.column;
        status.verbosity = c.verbosity;
        status.gcc_style = c.gcc;
        status.show_full_path = c.full_path;
        EXPECT_EQ(format_message_line(c.level, "text"), c.expected);
    }
}

TEST_F(Hooks, LongLinesAreCut) {
    // The prefix "test.pp(12,5) Error: " is 21 characters, so the uncut line would have 276; the
    // limit of 255 covers the whole line, not just the text.
    EXPECT_EQ(format_message_line(error_line, std::string(255, 'x')).size(), 255u);
}

TEST_F(Hooks, GccStyleFileNames) {
    // With neither flag set the name is lowered; either flag alone keeps its case. Backslashes
    // become slashes in all three settings.
    source_info.flags = {};
    EXPECT_EQ(file_name_for_gcc_style("SRC\\Main.PP"), "src/main.pp");
    source_info.flags = {tf_files_case_aware};
    EXPECT_EQ(file_name_for_gcc_style("SRC\\Main.PP"), "SRC/Main.PP");
    source_info.flags = {tf_files_case_sensitive};
    EXPECT_EQ(file_name_for_gcc_style("SRC\\Main.PP"), "SRC/Main.PP");

    // The formatter applies the same conversion to the source name when gcc style is on.
    source_info.flags = {};
    status.gcc_style = true;
    status.source_name = "SRC\\Main.PP";
    EXPECT_EQ(format_message_line(error_line, "t"), "src/main.pp:12: error: 5: t");
}

TEST_F(Hooks, CommentHookWritesVisibleLinesToTheRedirectFile) {
    const auto file = temp_file("redirect.txt");
    redirect_output(file.string());
    // The hook returns false for the shown and for the hidden line alike, so its result says
    // nothing about visibility; only the file's content does.
    EXPECT_FALSE(default_comment_hook(error_line, "shown"));
    EXPECT_FALSE(default_comment_hook(level_hint | level_line_info, "hidden"));
    // The file is closed before it is read back, since lines still buffered would be missing from
    // it.
    close_output_files();
    EXPECT_EQ(read_file(file), "test.pp(12,5) Error: shown\n");
}

TEST_F(Hooks, GccStyleLinesGoToStandardError) {
    // The letter r turns on gcc style, which changes both the line's format and the stream it goes
    // to.
    apply_verbosity_letters("r");
    testing::internal::CaptureStderr();
    default_comment_hook(error_line, "text");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "test.pp:12: error: 5: text\n");
}

TEST_F(Hooks, BugReportFileGetsEveryMessageWithItsLevel) {
    // This name is fixed and relative to the working directory, unlike the names from temp_file.
    // Opening the file appends to it, so a copy left by an earlier run has to go first or its
    // lines would precede the expected ones.
    const std::filesystem::path bug = "zvkdebug.txt";
    std::filesystem::remove(bug);
    const auto redirect = temp_file("screen.txt");
    redirect_output(redirect.string());
    apply_verbosity_letters("v");
    ASSERT_TRUE(status.use_bug_report);
    // The open bug-report file makes the hidden hint reach the hook; the screen stays quiet.
    emit_message(msgid::option_h_writeshelppages);
    emit_comment(level_error, "err");
    close_output_files();
    open_bug_report_file(); // each opening marks the file again
    close_output_files();
    // The digits before the colon are the message level in hexadecimal. The error was emitted as
    // plain level_error, yet its line has a position: emit_comment adds the line-info bit, the
    // leading 1.
    EXPECT_EQ(read_file(bug), "ZVK bug report file\n"
                              "10000020:test.pp(12,5)  -? writes help pages\n"
                              "10000002:test.pp(12,5) Error: err\n"
                              "ZVK bug report file\n");
    EXPECT_EQ(read_file(redirect), "test.pp(12,5) Error: err\n");
    std::filesystem::remove(bug);
}

TEST_F(Hooks, ProgressLine) {
    // Bytes are divided by 1024, dropping the remainder, and thousands are set off by a dot:
    // 1048576 bytes give 1024, written "1.024", while 1023 bytes give 0.
    EXPECT_EQ(format_heap_line(1024 * 1024, 2048 * 1024), "1.024/2.048 Kb Used");
    EXPECT_EQ(format_heap_line(1023, 0), "0/0 Kb Used");

    const struct {
        int32_t verbosity, compiled_lines, line;
        bool written;
    } cases[] = {
        {0x2007, 5, 1200, true},
        {0x2007, 1, 7, true},
        {0x2007, 5, 1250, false},
        {0x0007, 1, 1200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        status.verbosity = c.verbosity;
        status.compiled_lines = c.compiled_lines;
        status.current_line = c.line;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(default_status_hook());
        const std::string out = testing::internal::GetCapturedStdout();
        // The heap figures differ from run to run, so only their shape is matched.
        const std::regex progress(std::to_string(c.line) + " [0-9.]+/[0-9.]+ Kb Used\n");
        EXPECT_EQ(std::regex_match(out, progress), c.written) << out;
        if (!c.written) {
            EXPECT_EQ(out, "");
        }
    }
}

TEST_F(Hooks, FileHooks) {
    const auto file = temp_file("exists.txt");
    std::ofstream(file) << "x";
    EXPECT_NE(default_file_time_hook(file.string()), -1);
    EXPECT_EQ(default_file_time_hook(file.string() + ".absent"), -1);
    // A directory exists but has no file time here; it gives -1 like an absent file.
    EXPECT_EQ(default_file_time_hook(std::filesystem::temp_directory_path().string()), -1);
    std::unique_ptr<tinputfile> input = compiler_hooks.open_input_file_hook(file.string());
    EXPECT_NE(dynamic_cast<tdosinputfile*>(input.get()), nullptr);
}

} // namespace
} // namespace kqc
