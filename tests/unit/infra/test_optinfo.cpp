// Tests of the help pages' pause and of illegal quick-information letters.
#include "infra/optinfo.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "infra/comphook.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "tests/unit/message_capture.h"

namespace kqc {
namespace {

using unittest::shown;

// The pages are written through the diagnostics with every line captured.
class HelpPages : public ::testing::Test {
  protected:
    void SetUp() override {
        startup_diagnostics();
        capture_.start();
    }
    void TearDown() override {
        shutdown_diagnostics();
        capture_.stop();
    }

    /// Writes the pages answering the pauses from `answers`; the lines at which a pause came.
    std::vector<size_t> pauses(std::istream* answers) {
        EXPECT_THROW(write_help_pages(answers), ECompilerAbortSilent);
        std::vector<size_t> at;
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] == "*** press enter ***") at.push_back(i);
        return at;
    }

  private:
    unittest::MessageCapture capture_;
};

TEST_F(HelpPages, PauseComesAfterNineteenThenEveryTwentyThreeLinesAndQStops) {
    std::istringstream answers("\nQ\n");
    // Line 0 is the usage line; the logo and it count as four lines of the first page.
    EXPECT_EQ(pauses(&answers), (std::vector<size_t>{20, 44}));
    EXPECT_EQ(shown.size(), 45u);
}

TEST_F(HelpPages, EndOfInputAnswersEveryPauseAndThePagesRunOn) {
    std::istringstream answers("");
    std::vector<size_t> at = pauses(&answers);
    EXPECT_GT(at.size(), 2u);
    EXPECT_EQ(shown.back(), "  -h     shows this help without waiting");
}

TEST_F(HelpPages, WithoutAnswersThereIsNoPause) {
    EXPECT_TRUE(pauses(nullptr).empty());
    EXPECT_EQ(shown.back(), "  -h     shows this help without waiting");
}

// The answers themselves are covered by the command-line cases; these are the ways a letter
// group can be incomplete or unknown.
TEST(QuickInfo, IllegalLettersStopTheAnswer) {
    struct Case {
        const char* letters;
        bool ok;
        const char* line;
    };
    tsysteminfo saved_source = source_info;
    source_info.cpu = cpu_x86_64;
    for (const Case& c : {Case{"_", true, ""}, Case{"S", false, ""}, Case{"SPT", false, "x86_64"},
                          Case{"DX", false, "2006/12/15"}, Case{"d", false, ""}}) {
        std::string line;
        EXPECT_EQ(quick_info_line(c.letters, line), c.ok) << c.letters;
        EXPECT_EQ(line, c.line) << c.letters;
    }
    source_info = saved_source;
}

} // namespace
} // namespace kqc
