// Tests of the diagnostics: level letters, the verbosity mask, counting, the error limit, aborts,
// argument substitution, message files, the code-generator forms, free texts and redirection.
#include "infra/verbose.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "infra/basicutils.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/messages.h"
#include "symbols/fmodule.h"
#include "tests/unit/message_capture.h"

namespace kqc {
namespace {

// Binds the list of full records, so `shown.clear()` in these tests empties only that list. The
// capture's separate list of bare texts, which `was_shown` and its relatives search, keeps its
// lines until `clear_shown` runs.
std::vector<unittest::shown_line>& shown = unittest::shown_lines;

// Reduces the captured records to their texts, in order of arrival, so one comparison checks
// content, number and order of lines together.
std::vector<std::string> shown_texts() {
    std::vector<std::string> r;
    for (const unittest::shown_line& l : shown)
        r.push_back(l.text);
    return r;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every test starts from freshly started diagnostics with message lines captured by the hook.
class Diagnostics : public ::testing::Test {
  protected:
    void SetUp() override {
        // The hook is saved before `startup_diagnostics`, which installs `raise_internal_error`;
        // saved afterwards, the value put back at the end would be the one installed here. Tests
        // may call `startup_diagnostics` again, and rely on the capturing hook surviving that.
        saved_internal_error_hook_ = internal_error_hook;
        startup_diagnostics();
        capture_.start();
        current_filepos = {};
        codegen_error = false;
    }
    // `capture_.stop` puts back all the compiler hooks, so a test may replace the comment or
    // status hook and leave it. The internal error hook is restored after `shutdown_diagnostics`,
    // because the shutdown sets that hook itself.
    void TearDown() override {
        shutdown_diagnostics();
        capture_.stop();
        internal_error_hook = saved_internal_error_hook_;
        // With an error code, `remove` does not throw for a file that cannot be deleted, so the
        // remaining files still get their turn.
        std::error_code ec;
        for (const auto& p : temp_files_)
            std::filesystem::remove(p, ec);
    }
    std::filesystem::path temp_file(const std::string& name, const std::string& content = "") {
        // Unique per process: other build trees may run these tests at the same time.
        static const std::string tag = std::to_string(std::random_device{}());
        auto p = std::filesystem::temp_directory_path() / ("kqc_verbose_" + tag + "_" + name);
        // The stream is a temporary destroyed at the end of this statement, so the content is
        // written and the file closed before the path is handed out. Empty content still creates
        // the file.
        std::ofstream(p) << content;
        temp_files_.push_back(p);
        return p;
    }
    // The text that message `nr` shows with every argument "x".
    static std::string text_of(int32_t nr) {
        const std::array<std::string, 4> args = {"x", "x", "x", "x"};
        std::string body = message_table->get(nr, args);
        // Cuts the level part: "W_Comment level x found" gives "Comment level x found". Without an
        // underscore, `find` returns `npos`, and adding 1 wraps to 0, so the whole body stays. The
        // text comes straight from the table, so nothing is dispatched or counted.
        return body.substr(body.find('_') + 1);
    }

  private:
    unittest::MessageCapture capture_;
    tinternalerrorproc saved_internal_error_hook_ = nullptr;
    std::vector<std::filesystem::path> temp_files_;
};

// ---- Level letters ---------------------------------------------------------------------------

struct LetterCase {
    const char* body;
    // The levels of the letters joined by OR, plus the line-info bit 0x10000000 for fatal, error,
    // normal, warning, note and hint. "we_t" gives 8 + 2 + 0x10000000 = 0x1000000A, while "I_t"
    // stays at 0x1000 without that bit.
    uint32_t level;
    const char* text;
    int32_t errors, warnings, notes, hints;
    // Kept apart from the level because stopping does not depend on it alone: "S_t" aborts with
    // level 0 and no error counted, and "ES_t" aborts with the level of a plain error.
    bool aborts;
};

TEST_F(Diagnostics, BodyLettersGiveLevelCountsAndStop) {
    const LetterCase cases[] = {
        {"E_t", 0x10000002, "t", 1, 0, 0, 0, false},
        {"W_t", 0x10000008, "t", 0, 1, 0, 0, false},
        {"N_t", 0x10000010, "t", 0, 0, 1, 0, false},
        {"H_t", 0x10000020, "t", 0, 0, 0, 1, false},
        {"I_t", 0x1000, "t", 0, 0, 0, 0, false},
        {"TL_t", 0x10008000, "t", 0, 0, 0, 0, false},
        {"UCDX_t", 0x74000, "t", 0, 0, 0, 0, false},
        {"we_t", 0x1000000A, "t", 1, 1, 0, 0, false}, // letters are read case-insensitively
        {"no level", 0x10000004, "no level", 0, 0, 0, 0, false},
        {"_t", 0, "t", 0, 0, 0, 0, false},
        {"abcde_t", 0, "t", 0, 0, 0, 0, false}, // too long for a level part: level 0, text cut
        {"F_t", 0x10000001, "t", 1, 0, 0, 0, true},
        {"S_t", 0, "t", 0, 0, 0, 0, true},
        {"ES_t", 0x10000002, "t", 1, 0, 0, 0, true},
    };
    for (const LetterCase& c : cases) {
        SCOPED_TRACE(c.body);
        // The restart zeroes the counters, so each case can name absolute counts. It also resets
        // the verbosity, which is why the "a" that makes every level visible has to follow it.
        startup_diagnostics();
        apply_verbosity_letters("a");
        shown.clear();
        bool aborted = false;
        try {
            // The abort is caught here instead of being expected by a macro, because the line and
            // the counters must be examined in both outcomes: the message is shown before the
            // exception leaves.
            dispatch_message(c.body, 0, {});
        } catch (const ECompilerAbort&) {
            aborted = true;
        }
        EXPECT_EQ(aborted, c.aborts);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].level, c.level);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(status.error_count, c.errors);
        EXPECT_EQ(status.warning_count, c.warnings);
        EXPECT_EQ(status.note_count, c.notes);
        EXPECT_EQ(status.hint_count, c.hints);
    }
}

// Message bodies and the verbosity option use different letter tables. 'L' means line info in a
// body but status in the option, and 'F' is a level only in a body.
TEST_F(Diagnostics, LetterTablesClassify) {
    EXPECT_EQ(level_of_body_letter('F'), level_fatal);
    EXPECT_EQ(level_of_body_letter('L'), level_line_info);
    EXPECT_EQ(level_of_body_letter('S'), 0u); // stop, but no level
    EXPECT_EQ(level_of_verbosity_letter('L'), level_status);
    EXPECT_EQ(level_of_verbosity_letter('F'), 0u);
    EXPECT_EQ(level_of_verbosity_letter('O'), 0u);
}

// ---- Verbosity -------------------------------------------------------------------------------

TEST_F(Diagnostics, VerbosityLettersAndDigits) {
    const struct {
        const char* letters;
        // The expected mask, starting from the default 7 (fatal 1, error 2, normal 4). Letters add
        // bits and a following '-' removes them: "wn-" gives 7 + 8 + 16 - 16 = 0xF. A number
        // replaces the mask, so "12" leaves only warning 8 and normal 4, except that "0" returns
        // to the default.
        int32_t verbosity;
    } cases[] = {
        {"0", 7},      {"a", 0x0FFFFFFF}, {"12", 12},
        {"ewn", 0x1F}, {"wn-", 0xF},      {"w+n-h", 0x2F},
        {"e-", 0x5},   {"a0", 7},         {"ilutcdx", 0x7F007},
        {"f", 7}, // no letter for fatal: always on
        {"", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        // Letters change the mask that is already there, so without this reset each case would
        // build on the one before.
        status.verbosity = default_verbosity;
        EXPECT_TRUE(apply_verbosity_letters(c.letters));
        EXPECT_EQ(status.verbosity, c.verbosity);
    }
}

TEST_F(Diagnostics, VerbositySwitchLetters) {
    apply_verbosity_letters("br");
    EXPECT_TRUE(status.show_full_path);
    EXPECT_TRUE(status.gcc_style);
    EXPECT_TRUE(status.use_stderr);
    // Taking the letters back clears the path and style flags but not `use_stderr`, which stays on
    // once "br" has set it.
    apply_verbosity_letters("b-r-z");
    EXPECT_FALSE(status.show_full_path);
    EXPECT_FALSE(status.gcc_style);
    EXPECT_TRUE(status.use_stderr);
    // The fixture does not restore this global, so the test puts it back itself and later tests
    // see the old value.
    bool saved = parse_tree_log;
    apply_verbosity_letters("p");
    EXPECT_TRUE(parse_tree_log);
    parse_tree_log = saved;
}

TEST_F(Diagnostics, VerbosityFiltersTheSameMessages) {
    // One message for each of the levels error, warning, note, hint, info, U and T, in that order.
    // A case can therefore be read as the set of levels its letters let through.
    const int32_t sequence[] = {1017, 2005, 2008, 11007, 1002, 10055, 2004};
    const struct {
        const char* letters;
        std::vector<int32_t> visible;
    } cases[] = {
        {"0", {1017}},
        {"a", {1017, 2005, 2008, 11007, 1002, 10055, 2004}},
        {"ewn", {1017, 2005, 2008}},
        {"12", {2005}}, // warning and normal only: the error is hidden
        {"wn-", {1017, 2005}},
        {"ih", {1017, 11007, 1002}},
        {"tu", {1017, 10055, 2004}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        startup_diagnostics();
        apply_verbosity_letters(c.letters);
        shown.clear();
        for (int32_t nr : sequence)
            emit_message1(nr, "x");
        // The expected texts keep the order of `sequence`, so the comparison also catches a
        // message that is shown twice or out of order.
        std::vector<std::string> expected;
        for (int32_t nr : c.visible)
            expected.push_back(text_of(nr));
        EXPECT_EQ(shown_texts(), expected);
        // Shown or not, every message was counted.
        EXPECT_EQ(status.error_count, 1);
        EXPECT_EQ(status.warning_count, 1);
        EXPECT_EQ(status.note_count, 1);
        EXPECT_EQ(status.hint_count, 1);
    }
}

// A message dropped before its arguments are put in is one the dispatch would have hidden
// without counting it; a level part that takes an argument, is too long or is missing is never
// read ahead.
TEST_F(Diagnostics, MessagesDroppedEarlyAreTheOnesTheDispatchHides) {
    // "a" shows every level and so must drop nothing; each of the other letters leaves some levels
    // hidden and must drop at least one message.
    for (const char* letters : {"0", "a", "w", "d", "u", "l", "t"}) {
        SCOPED_TRACE(letters);
        startup_diagnostics();
        apply_verbosity_letters(letters);
        int32_t dropped = 0;
        for (int32_t cls = 1; cls <= message_class_count; ++cls)
            for (int32_t idx = 0; idx < message_table->class_size(cls); ++idx) {
                // Message numbers are the class times 1000 plus the index, so class 2, index 5 is
                // 2005.
                const int32_t nr = cls * 1000 + idx;
                // The check runs one way only: each message reported as hidden must really be
                // hidden. A message the dispatch hides although this predicate said no is allowed,
                // since it merely costs the substitution.
                if (!message_is_hidden(nr)) continue;
                ++dropped;
                shown.clear();
                emit_message4(nr, "x", "x", "x", "x");
                EXPECT_TRUE(shown.empty()) << nr;
                // Sends the same message straight to the dispatch, past the early drop, to see
                // what would have happened to it. A body that stops the compilation would throw
                // here and fail the test.
                dispatch_message(message_table->get(nr, {}), nr, {});
                EXPECT_TRUE(shown.empty()) << nr;
            }
        // Errors, warnings, notes and hints are counted even when hidden, so dropping one early
        // would lose a count. A sum of 0 after the direct dispatches shows that none of the
        // dropped messages belonged to those levels.
        EXPECT_EQ(status.error_count + status.warning_count + status.note_count +
                      status.hint_count,
                  0);
        EXPECT_EQ(dropped > 0, std::string(letters) != "a") << dropped;
    }
    // The verbosity is still "t" from the last pass of the loop, and the built-in text of this
    // message has a level that "t" does not show. The same number must give the opposite answer
    // once the file below replaces its text.
    EXPECT_TRUE(message_is_hidden(msgid::parser_dl_procedurefunction)); // at "t"
    const auto file = temp_file("levels.txt", "w=03049_$1_error when the argument says so\n"
                                              "e=02032_DLTUC_too long for a level part\n"
                                              "f=10055_no level part\n");
    // Only names the file; it is read at the next use of the messages. That use is the first
    // `message_is_hidden` below, which therefore has to load the file before it answers.
    pending_message_file = file.string();
    for (int32_t nr : {msgid::parser_dl_procedurefunction, msgid::scan_dl_handlingswitch,
                       msgid::unit_u_loadingunit})
        EXPECT_FALSE(message_is_hidden(nr)) << nr;
    // The argument completes the level part: "$1_error" becomes "E_error", so the message turns
    // into a counted error. Its level cannot be known before the substitution.
    emit_message1(msgid::parser_dl_procedurefunction, "E");
    EXPECT_EQ(status.error_count, 1);
    shown.clear();
    // Five letters are too many for a level part, so this text has level 0, which no mask hides.
    // The next message has no level part at all and counts as normal, which is visible by default.
    emit_message1(msgid::scan_dl_handlingswitch, "x");
    emit_message1(msgid::unit_u_loadingunit, "x");
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"too long for a level part", "no level part"}));
}

TEST_F(Diagnostics, ErrorsOnWarningNoteHintCountAsErrors) {
    // All three messages are hidden at the default verbosity and still counted. Each one raises
    // the error count instead of its own counter, giving 3 errors and 0 of the rest. Without a
    // number in the option the limit stays at 50, so nothing stops.
    apply_error_options("wnh");
    emit_message1(msgid::scan_w_commentlevelfound, "x");
    emit_message1(msgid::scan_n_ignoredcompilerswitch, "x");
    emit_message(msgid::option_h_writeshelppages);
    EXPECT_EQ(status.error_count, 3);
    EXPECT_EQ(status.warning_count + status.note_count + status.hint_count, 0);
}

// ---- Error limit -----------------------------------------------------------------------------

TEST_F(Diagnostics, ErrorOptions) {
    const struct {
        const char* text;
        // A later number replaces an earlier one, so "3x4" gives 4. An empty option and a number
        // too large for 32 bits both give 1, while letters without a number leave the default 50.
        int32_t max_errors;
        bool w, n, h;
    } cases[] = {
        {"", 1, false, false, false},    {"5w", 5, true, false, false},
        {"w5", 5, true, false, false},   {"nh", 50, false, true, true},
        {"3x4", 4, false, false, false}, {"99999999999", 1, false, false, false},
        {"0", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        startup_diagnostics();
        apply_error_options(c.text);
        EXPECT_EQ(status.max_errors, c.max_errors);
        EXPECT_EQ(status.errors_on_warning, c.w);
        EXPECT_EQ(status.errors_on_note, c.n);
        EXPECT_EQ(status.errors_on_hint, c.h);
    }
}

TEST_F(Diagnostics, ErrorLimitStopsOnceWithMessage10026) {
    // With a limit of 2 the first error passes. The second is shown first, then the limit message
    // is shown and the abort is thrown, which makes three lines in all.
    apply_error_options("2");
    emit_message1(msgid::general_e_pathdoesnotexist, "x");
    EXPECT_THROW(emit_message1(msgid::general_e_pathdoesnotexist, "x"), ECompilerAbort);
    const std::vector<std::string> expected = {text_of(msgid::general_e_pathdoesnotexist),
                                               text_of(msgid::general_e_pathdoesnotexist),
                                               "There were 2 errors compiling module, stopping"};
    EXPECT_EQ(shown_texts(), expected);
    EXPECT_EQ(shown.back().level, level_fatal | level_line_info);
    EXPECT_TRUE(status.skip_rest);
    // Once reported, the limit does not stop again.
    shown.clear();
    EXPECT_NO_THROW(emit_message1(msgid::general_e_pathdoesnotexist, "x"));
    EXPECT_EQ(shown_texts(), std::vector<std::string>{text_of(msgid::general_e_pathdoesnotexist)});
}

TEST_F(Diagnostics, HiddenErrorsReachTheLimit) {
    // The mask 12 hides the limit message as well, so the exception and `skip_rest` are the only
    // signs that the limit was reached.
    apply_verbosity_letters("12"); // errors and fatal messages hidden
    apply_error_options("2");
    emit_message1(msgid::general_e_pathdoesnotexist, "x");
    EXPECT_THROW(emit_message1(msgid::general_e_pathdoesnotexist, "x"), ECompilerAbort);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(status.skip_rest);
}

TEST_F(Diagnostics, ZeroLimitStopsAtTheFirstShownMessage) {
    apply_error_options("0");
    // A hidden hint counts no error, so the limit does not apply to it.
    EXPECT_NO_THROW(emit_message(msgid::option_h_writeshelppages));
    apply_verbosity_letters("h");
    // Zero errors already meet a limit of 0, so any message that is shown triggers the stop, even
    // a hint. The hint comes out first and the limit message second.
    EXPECT_THROW(emit_message(msgid::option_h_writeshelppages), ECompilerAbort);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, "There were 0 errors compiling module, stopping");
}

TEST_F(Diagnostics, HiddenFatalStillAborts) {
    apply_verbosity_letters("12");
    EXPECT_THROW(emit_message(msgid::scan_f_unexpectedendoffile), ECompilerAbort);
    EXPECT_EQ(status.error_count, 1);
    // A fatal message from the table counts as an error, but a fatal free text does not, so the
    // count stays at 1 while both abort.
    EXPECT_THROW(emit_comment(level_fatal, "gone"), ECompilerAbort);
    EXPECT_EQ(status.error_count, 1);
    EXPECT_TRUE(shown.empty());
}

TEST_F(Diagnostics, CommentHookAskingToStopAborts) {
    // Returning true asks for a stop. This hook replaces the capturing one, so nothing is recorded
    // in this test.
    compiler_hooks.comment_hook = [](uint32_t, const std::string&) { return true; };
    EXPECT_NO_THROW(
        emit_message1(msgid::scan_w_commentlevelfound, "x")); // hidden: the hook is not asked
    apply_verbosity_letters("w");
    EXPECT_THROW(emit_message1(msgid::scan_w_commentlevelfound, "x"), ECompilerAbort);
}

// ---- Texts -----------------------------------------------------------------------------------

TEST_F(Diagnostics, ArgumentsAndBuildVariablesAreSubstituted) {
    // Only a '$' followed by an argument digit is replaced, so the literal "$ENDIF" in the message
    // survives. Build variables such as `$zvkDATE` are filled in for free texts too, which take no
    // arguments.
    emit_message4(msgid::scan_e_endifexpectedfordefined, "a", "b", "c", "d");
    emit_comment(level_error, "built $zvkDATE");
    EXPECT_EQ(shown_texts(),
              (std::vector<std::string>{"$ENDIF expected for a b defined in c line d",
                                        "built 2006/12/15"}));
}

TEST_F(Diagnostics, NumbersOutsideTheTableGiveAFallbackText) {
    // Each of these numbers has no text, whether negative, zero, past the classes or unused within
    // them. The fallback has no level part, so it comes out as a normal message and stays visible
    // at the default verbosity.
    for (int32_t nr : {99999, -5, 1999, 20999, 0, 9030}) {
        SCOPED_TRACE(nr);
        shown.clear();
        EXPECT_EQ(get_message_text(nr), nullptr);
        emit_message1(nr, "x");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "msg nr " + std::to_string(nr));
        EXPECT_EQ(shown[0].level, level_normal | level_line_info);
    }
    EXPECT_EQ(message_text_without_level(99999), "msg nr 99999");
}

TEST_F(Diagnostics, PendingMessageFileReplacesTextsAndPrefixes) {
    // Four arguments are passed, so `$5` to `$9` vanish, while `$0` is no argument and stays: the
    // result is "1234|$0". Messages 1013 and 1014 hold the error and warning prefixes.
    const auto file = temp_file("msgs.txt", "w=02005_W_$1$2$3$4$5$6$7$8$9|$0\n"
                                            "e=01013_I_Fehler:\n"
                                            "f=01014_I_A very long warning prefix text\n");
    pending_message_file = file.string();
    apply_verbosity_letters("w");
    // The file is only pending at this point, so the prefix is still the built-in one. The first
    // message emitted loads the file and empties `pending_message_file`.
    EXPECT_EQ(level_prefixes.error, "Error:");
    emit_message4(msgid::scan_w_commentlevelfound, "1", "2", "3", "4");
    EXPECT_TRUE(pending_message_file.empty());
    ASSERT_EQ(shown_texts(), std::vector<std::string>{"1234|$0"});
    EXPECT_EQ(shown[0].level, level_warning | level_line_info);
    EXPECT_EQ(level_prefixes.error, "Fehler:");
    // Prefixes are cut to 20 characters, the final blank included.
    EXPECT_EQ(level_prefixes.warning, "A very long warning ");
    // A message the file does not mention keeps its built-in text. `get_message_text` returns the
    // raw body, with the level part and `$1` still in it.
    EXPECT_STREQ(get_message_text(msgid::scan_n_ignoredcompilerswitch),
                 "N_Ignored compiler switch \"$1\"");
}

TEST_F(Diagnostics, BadMessageFileKeepsBuiltInTexts) {
    // Message numbers need five digits, as in "02005"; the four digits here make the file invalid.
    // `load_message_file` reads it at once, unlike a pending file, and the built-in table stays in
    // use.
    const auto file = temp_file("bad.txt", "w=2005_W_short number\n");
    testing::internal::CaptureStdout(); // the table reports the format error there
    load_message_file(file.string());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(message_table->intern());
    EXPECT_STREQ(get_message_text(msgid::scan_w_commentlevelfound), "W_Comment level $1 found");
    EXPECT_EQ(level_prefixes.error, "Error:");
}

// ---- Code-generator forms, positions, free texts ---------------------------------------------

TEST_F(Diagnostics, CodegenFormsReportOneErrorPerNode) {
    emit_codegen_message1(msgid::scan_w_commentlevelfound,
                          "x"); // hidden warning: no error, flag stays clear
    EXPECT_FALSE(codegen_error);
    // The first error sets `codegen_error`, and while it is set the other code-generator forms
    // stay silent and count nothing, whether or not they carry a position.
    emit_codegen_message1(msgid::general_e_pathdoesnotexist, "x");
    EXPECT_TRUE(codegen_error);
    emit_codegen_message1(msgid::general_e_pathdoesnotexist, "y");
    emit_codegen_message_at(tfileposinfo{3, 1, 0, 0}, msgid::general_e_pathdoesnotexist);
    EXPECT_EQ(shown_texts(), std::vector<std::string>{text_of(msgid::general_e_pathdoesnotexist)});
    EXPECT_EQ(status.error_count, 1);
    // Clearing the flag, as for a new node, lets the next error through again.
    codegen_error = false;
    emit_codegen_message_at2(tfileposinfo{3, 1, 0, 0}, msgid::general_e_pathdoesnotexist, "z", "");
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(codegen_error);
}

TEST_F(Diagnostics, PositionFormsRestoreThePositionUnlessAborting) {
    const tfileposinfo here{10, 2, 0, 0};
    const tfileposinfo there{77, 5, 0, 0};
    current_filepos = here;
    emit_message_at1(there, msgid::general_e_pathdoesnotexist, "x");
    EXPECT_EQ(status.current_line, 77);
    EXPECT_EQ(status.current_column, 5);
    EXPECT_EQ(current_filepos, here);
    // The exception leaves before the old position is put back, so `current_filepos` still names
    // the place of the fatal error.
    EXPECT_THROW(emit_message_at(there, msgid::scan_f_unexpectedendoffile), ECompilerAbort);
    EXPECT_EQ(current_filepos, there);
}

TEST_F(Diagnostics, FreeTexts) {
    // This gives the mask 0xF, so the debug and info texts below are hidden and three lines
    // remain: w1, e1 and w2.
    apply_verbosity_letters("w");
    emit_comment(level_warning, "w1");
    emit_comment(level_error, "e1");
    emit_comment(level_debug, "hidden");
    emit_comment(level_info, "info");
    EXPECT_EQ(status.error_count, 1);
    EXPECT_EQ(status.warning_count, 0); // free texts do not count warnings
    apply_error_options("w");
    // With errors on warnings, a free warning text does count, as an error: the count goes from 1
    // to 2.
    emit_comment(level_warning, "w2");
    EXPECT_EQ(status.error_count, 2);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].level, level_warning | level_line_info);
    EXPECT_EQ(shown[1].text, "e1");
    EXPECT_EQ(shown[2].text, "w2");
    EXPECT_THROW(emit_comment(level_fatal, "stop"), ECompilerAbort);
    EXPECT_EQ(status.error_count, 2); // the driver's abort message counts it
}

TEST_F(Diagnostics, HandlerTakesTheMessageInstead) {
    std::vector<std::string> queued;
    // Receives the substituted text without its level part, the level and the number. A message
    // given a handler must not be dropped early, since even a hidden one is handed over.
    tmsgqueueevent queue = [&](const std::string& text, uint32_t level, int32_t nr) {
        queued.push_back(std::to_string(nr) + ":" + std::to_string(level) + ":" + text);
        return 0;
    };
    emit_message1(msgid::unit_u_loadingunit, "u", queue); // hidden level, still handed over
    // A fatal message given to a handler neither reaches the comment hook nor aborts; 268435457 is
    // 0x10000001, fatal with line info.
    EXPECT_NO_THROW(emit_message(msgid::scan_f_unexpectedendoffile, queue));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(queued, (std::vector<std::string>{"10055:16384:Loading unit u",
                                                "2000:268435457:Unexpected end of file"}));
}

TEST_F(Diagnostics, InternalErrorsAbortThroughTheHook) {
    ASSERT_EQ(internal_error_hook, &raise_internal_error);
    EXPECT_THROW(internal_error_hook(200611121), ECompilerAbort);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].level, level_fatal | level_line_info);
    EXPECT_EQ(shown[0].text, "Internal error 200611121");
    EXPECT_EQ(status.error_count, 1);

    // Once the message table is gone, internal errors are reported the early way again.
    shutdown_diagnostics();
    EXPECT_EQ(internal_error_hook, &default_internal_error);
}

TEST_F(Diagnostics, AnInternalErrorIsFollowedByTheInnermostContext) {
    // Clears the capture before each internal error, so the returned texts belong to that error
    // alone.
    auto raised = [] {
        shown.clear();
        EXPECT_THROW(raise_internal_error(7), ECompilerAbort);
        return shown_texts();
    };
    int described = 0;
    {
        // A context holds from its construction to the end of its scope and keeps a function, not
        // a text, so the description costs nothing until an internal error is reported.
        tinternalerrorcontext outer([&] {
            ++described;
            return std::string("in step a of P");
        });
        {
            tinternalerrorcontext inner([] { return std::string("in step b of Q"); });
            // Described only when an internal error is reported.
            EXPECT_EQ(described, 0);
            // Only the inner context is described; the outer function is not called, as the count
            // of 1 after the next error confirms. The context line is plain fatal, without line
            // info.
            EXPECT_EQ(raised(), (std::vector<std::string>{"Internal error 7", "in step b of Q"}));
            EXPECT_EQ(shown[1].level, level_fatal);
        }
        // The end of the inner scope makes the outer context the innermost again.
        EXPECT_EQ(raised(), (std::vector<std::string>{"Internal error 7", "in step a of P"}));
        EXPECT_EQ(described, 1);
    }
    EXPECT_EQ(raised(), (std::vector<std::string>{"Internal error 7"}));
}

TEST_F(Diagnostics, StatusHookAskingToStopAborts) {
    // The status hook answers true to stop, the same sense as the comment hook.
    compiler_hooks.status_hook = [] { return false; };
    EXPECT_NO_THROW(report_status());
    compiler_hooks.status_hook = [] { return true; };
    EXPECT_THROW(report_status(), ECompilerAbort);
}

TEST_F(Diagnostics, StatusRecordFollowsTheModuleOfThePosition) {
    loaded_modules = std::make_unique<TLinkedList>();
    // Gives each module one source file and adds it to the loaded modules, so that a position can
    // be traced back to it through its `unit_index`.
    auto make_module = [](const std::string& file) {
        auto* m = new tmodule(nullptr, file, true);
        m->source_files->add_file(new tdosinputfile(file));
        add_loaded_module(m);
        return m;
    };
    tmodule* a = make_module("src/a.pp");
    tmodule* b = make_module("lib/b.pp");
    // Only `a` is put into the compiling state here and made the status module, yet
    // `compiling_current` must also hold while the position lies in `b`.
    a->state = ms_compile;
    set_status_module(a);
    const struct {
        tmodule* module;
        const char *name, *path, *module_name;
    } steps[] = {
        {b, "b.pp", "lib/", "B"},
        {a, "a.pp", "src/", "A"},       // back in the status module: its names again
        {nullptr, "a.pp", "src/", "A"}, // no module: the names stay
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // The fields are line, column, file index and module index. Module index 0 stands for no
        // module.
        current_filepos = {4, 2, 1, static_cast<uint16_t>(s.module ? s.module->unit_index : 0)};
        update_status_record();
        EXPECT_EQ(status.source_name, s.name);
        EXPECT_EQ(status.source_path, s.path);
        EXPECT_EQ(status.module_name, s.module_name);
        EXPECT_EQ(status.current_line, 4);
        EXPECT_TRUE(status.compiling_current);
    }
    // The status module is cleared before the list goes, so the status does not keep pointing at a
    // module from it.
    set_status_module(nullptr);
    loaded_modules.reset();
}

// ---- Output files ----------------------------------------------------------------------------

TEST_F(Diagnostics, RedirectAppendsMessageLines) {
    // The capture would keep the lines from the file, so the default hook, which writes them, is
    // put back. The "earlier" line shows that redirection appends and does not truncate.
    compiler_hooks.comment_hook = default_comment_hook;
    const auto file = temp_file("redirect.txt", "earlier\n");
    redirect_output(file.string());
    ASSERT_TRUE(status.use_redirect);
    emit_message1(msgid::general_e_pathdoesnotexist, "x");
    // The file is still open for writing, so the lines must be flushed before it is read through a
    // second stream.
    flush_message_output();
    EXPECT_EQ(read_file(file),
              "earlier\nError: " + text_of(msgid::general_e_pathdoesnotexist) + "\n");
    close_output_files();
    EXPECT_FALSE(status.use_redirect);
    EXPECT_EQ(status.redirect_file, nullptr);
}

TEST_F(Diagnostics, UnopenableRedirectIsReportedAndOutputStays) {
    // The directory is expected not to exist, so the file cannot be created. The error then goes
    // to the normal output, which is still the captured one.
    const std::string name = "/nonexistent-kqc-dir/out.txt";
    redirect_output(name);
    redirect_output(name); // the second option pass names it again: reported once
    EXPECT_FALSE(status.use_redirect);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].level, level_error | level_line_info);
    EXPECT_EQ(shown[0].text, "Can't open redirect file: " + name);
    EXPECT_EQ(status.error_count, 1);
}

TEST_F(Diagnostics, StartupClearsEarlierState) {
    apply_verbosity_letters("a");
    apply_error_options("3w");
    emit_message1(msgid::general_e_pathdoesnotexist, "x");
    // Leaves a redirection open on purpose, so that the restart has an active output file to give
    // up as well as options and counts.
    redirect_output(temp_file("r.txt").string());
    startup_diagnostics();
    EXPECT_EQ(status.verbosity, 7);
    EXPECT_EQ(status.max_errors, 50);
    EXPECT_EQ(status.error_count, 0);
    EXPECT_FALSE(status.errors_on_warning);
    EXPECT_FALSE(status.use_redirect);
    EXPECT_EQ(status.code_size, -1);
    EXPECT_EQ(status.data_size, -1);
    EXPECT_EQ(last_status_module, -1);
}

} // namespace
} // namespace kqc
