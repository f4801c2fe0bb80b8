// Tests of the message table: the built-in texts, message files replacing them, and the
// substitution of placeholders.
#include "infra/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

namespace kqc {
namespace {

// Upper bound for the loops that compare two tables number by number. A number is its class times
// 1000 plus an index, and the built-in messages end in class 11, so the range also covers numbers
// that must have no body.
constexpr int32_t beyond_last_number = 22000;

std::unique_ptr<TMessage> empty_table() {
    return TMessage::init(message_class_count, message_class_sizes);
}

std::unique_ptr<TMessage> builtin_table() {
    auto table = empty_table();
    // The table refers to the built-in block directly without copying it, which is why intern() is
    // true and allocated_size() is 0 until a message file is loaded.
    table->use_builtin_text(builtin_message_text, builtin_message_text_size);
    return table;
}

std::string body(const TMessage& table, int32_t nr) {
    const char* text = table.get_raw(nr);
    return text ? text : "<none>";
}

std::string temp_file(const std::string& name, const std::string& content) {
    const std::string path = ::testing::TempDir() + "kqc_messages_" + name + ".msg";
    // Binary mode keeps the CR LF cases byte for byte. The stream is a temporary, so it is closed
    // and flushed at the end of this statement, before the path is handed to the loader. A
    // repeated name overwrites the earlier file.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

/// Loads `file` into `table`; the result is what the loader printed.
std::string load(TMessage& table, const std::string& file, bool& ok) {
    // The loader prints its errors to standard output, so the capture must surround the call.
    // GetCapturedStdout also ends the capture, which has to happen before the next call starts
    // another one.
    testing::internal::CaptureStdout();
    ok = table.load_file(file);
    return testing::internal::GetCapturedStdout();
}

/// The stored messages of the built-in block, as numbers in block order.
std::vector<int32_t> builtin_numbers() {
    std::vector<int32_t> numbers;
    // The block is a run of NUL-terminated entries, each a five-digit number, a separator and the
    // body. Stepping by strlen plus one lands on the next number; "01018_F_Compilation aborted"
    // gives 1018, as stoi reads decimal despite the leading zero.
    for (const char* p = builtin_message_text; p < builtin_message_text + builtin_message_text_size;
         p += std::strlen(p) + 1) {
        EXPECT_EQ(p[5], '_') << p;
        numbers.push_back(std::stoi(std::string(p, 5)));
    }
    return numbers;
}

std::vector<std::string> text_lines(const char* text) {
    std::vector<std::string> lines;
    std::string line;
    // copy_text_line moves text past the line it copied and sets it to null after the last one,
    // which ends the loop. An empty text still yields one empty line, because the pointer is not
    // null at first.
    while (text) {
        copy_text_line(text, line);
        lines.push_back(line);
    }
    return lines;
}

TEST(BuiltinMessages, CountsPerClass) {
    // Seven beyond the original table: 2006 (expression nesting), 3229 (source nesting), 8022 (no
    // internal encoding), 9079 (script not written), 9080 (a tool left no output), 9135 (a file
    // name no linker script can hold) and 11038 (message output lost). Four more in class 10: 10060 to 10063 (damaged, other floating-point
    // model, not a regular file).
    const std::array<int, 11> expected = {24, 80, 212, 69, 48, 24, 97, 23, 39, 62, 40};
    auto table = builtin_table();
    int total = 0;
    for (int32_t cls = 1; cls <= message_class_count; ++cls) {
        const int32_t size = table->class_size(cls);
        int count = 0;
        for (int32_t idx = 0; idx < size; ++idx)
            count += table->get_raw(cls * 1000 + idx) != nullptr;
        // Classes above 11 exist in the table but hold no messages, so they expect 0; the
        // condition also keeps the index inside the eleven-element array.
        EXPECT_EQ(count, cls <= 11 ? expected[cls - 1] : 0) << "class " << cls;
        // Each class of messages is exactly as large as its highest number needs.
        if (cls <= 11) {
            EXPECT_NE(table->get_raw(cls * 1000 + size - 1), nullptr) << cls;
        }
        total += count;
    }
    EXPECT_EQ(total, 718);
    EXPECT_EQ(builtin_message_count, 718);
}

TEST(BuiltinMessages, Bodies) {
    const std::map<int32_t, std::string> bodies = {
        {1018, "F_Compilation aborted"},
        {1008, "I_$1 lines compiled, $2 sec$3"},
        {1019, "bytes code"},
        {3149, "W_Don't load OBJPAS unit manually, use {$mode objzvk} or {$mode delphi} instead"},
        {7074, "No type of variable specified"},
        {11000, "O_$1 [options] <inputfile> [options]"},
        {11029, "_*** press enter ***"},
        {9029, "<none>"},
        {9127, "<none>"},
        {11037, "<none>"},
    };
    auto table = builtin_table();
    for (const auto& [nr, text] : bodies)
        EXPECT_EQ(body(*table, nr), text) << nr;
    // The empty third argument makes $3 vanish, so "sec$3" comes out as "sec".
    const std::array<std::string, 3> args = {"12", "0.5", ""};
    EXPECT_EQ(table->get(1008, args), "I_12 lines compiled, 0.5 sec");
}

TEST(BuiltinMessages, StorageOrder) {
    const std::vector<int32_t> numbers = builtin_numbers();
    ASSERT_EQ(numbers.size(), 718u);
    EXPECT_EQ(std::vector<int32_t>(numbers.end() - 3, numbers.end()),
              (std::vector<int32_t>{11023, 11024, 11025}));
    // Storage order is not numeric order: 11036 sits between 11032 and 11033, and the block ends
    // with the three option pages 11023 to 11025. Code that walks the block must not expect rising
    // numbers.
    const auto at = std::find(numbers.begin(), numbers.end(), 11032);
    ASSERT_LT(at + 2, numbers.end());
    EXPECT_EQ(at[1], 11036);
    EXPECT_EQ(at[2], 11033);
}

TEST(BuiltinMessages, PagesOfTheOptions) {
    auto table = builtin_table();
    // get_raw leaves build variables such as $ZVKFULLVERSION in the text, so whoever prints these
    // pages has to replace them.
    const std::vector<std::string> logo = text_lines(table->get_raw(11023));
    ASSERT_EQ(logo.size(), 2u);
    EXPECT_EQ(logo[0], "Tarvik Compiler version $ZVKFULLVERSION [$ZVKDATE] for $ZVKCPU");
    EXPECT_EQ(text_lines(table->get_raw(11024))[0], "Tarvik Compiler version $ZVKVERSION");
    // Every help line is one the help printer shows here, in its filter format.
    const std::vector<std::string> help = text_lines(table->get_raw(11025));
    EXPECT_EQ(help.size(), 155u);
    for (const std::string& line : help) {
        // Stops before the characters below are read if a line is too short. A line such as
        // "**1h_text" has two filter characters, a level digit from 0 to 3, then the option up to
        // the underscore.
        ASSERT_GE(line.size(), 5u) << line;
        EXPECT_TRUE((line[0] == '*' || line[0] == 'A') && (line[1] == '*' || line[1] == 'g') &&
                    line[2] >= '0' && line[2] <= '3' && line.find('_', 3) != std::string::npos)
            << line;
    }
}

// The data file, read as a message file, is the built-in table: nothing is lost between the
// generator and the reader.
TEST(BuiltinMessages, DataFileReadsAsTheBuiltinTable) {
    const std::string file = std::string(KQC_SOURCE_DIR) + "/infra/data/messages.msg";
    auto builtin = builtin_table();
    auto alone = empty_table();
    // Loading into an empty table shows that the file is complete by itself. Loading over the
    // built-in table also runs the step that keeps built-in level letters, which must change
    // nothing here.
    auto over_builtin = builtin_table();
    for (TMessage* table : {alone.get(), over_builtin.get()}) {
        bool ok = false;
        EXPECT_EQ(load(*table, file, ok), "");
        ASSERT_TRUE(ok);
        EXPECT_EQ(table->text_size(), builtin_message_text_size);
        for (int32_t nr = 0; nr < beyond_last_number; ++nr)
            ASSERT_EQ(body(*table, nr), body(*builtin, nr)) << nr;
    }
}

TEST(MessageTable, NumbersOutsideTheTableHaveNoBody) {
    auto table = builtin_table();
    // -1018 is listed because 1018 exists, so dropping the sign would find a message. The extremes
    // of int check that the class and index calculation stays in bounds. get() does not fail for
    // such numbers but returns a text naming the number.
    for (int32_t nr : {-1, -1018, 0, 999, 1024, 12000, 20000, 21000, 99999, INT_MAX, INT_MIN}) {
        EXPECT_EQ(table->get_raw(nr), nullptr) << nr;
        EXPECT_EQ(table->get(nr, {}), "msg nr " + std::to_string(nr));
    }
}

TEST(MessageTable, InitAndDone) {
    // init returns null for a class count that differs from the expected one, on either side, so
    // callers must check the pointer before use.
    EXPECT_EQ(TMessage::init(19, message_class_sizes), nullptr);
    EXPECT_EQ(TMessage::init(21, message_class_sizes), nullptr);
    auto table = builtin_table();
    EXPECT_TRUE(table->intern());
    EXPECT_EQ(table->allocated_size(), 0);
    // After done() lookups must give null and not a pointer into the released block, so the class
    // count drops to zero as well.
    table->done();
    EXPECT_EQ(table->class_count(), 0);
    EXPECT_EQ(table->text_block(), nullptr);
    EXPECT_EQ(table->get_raw(1018), nullptr);
}

TEST(MessageTable, IndexSkipsMalformedStoredMessages) {
    // Too short, not digits, outside the table, a later duplicate, digits only, and an
    // unterminated rest at the end of the block.
    static const char block[] = "12\0abcde_x\0"
                                "01000_first\0"
                                "99999_far\0"
                                "01000_second\0"
                                "01002\0"
                                "01001_unterminated";
    auto table = empty_table();
    // Subtracting one leaves out the NUL the compiler appends to the literal, so the last entry
    // really has no terminator inside the given size and must be skipped. Of the two entries for
    // 1000, the later one wins.
    table->use_builtin_text(block, sizeof block - 1);
    EXPECT_EQ(body(*table, 1000), "second");
    EXPECT_EQ(body(*table, 1002), "");
    EXPECT_EQ(table->get_raw(1001), nullptr);
}

TEST(MessageFile, RenamedMessagesChangeAndTheRestStaysBuiltin) {
    auto builtin = builtin_table();
    auto table = builtin_table();
    bool ok = false;
    EXPECT_EQ(load(*table, KQC_TEST_DATA "/messages_rename.msg", ok), "");
    ASSERT_TRUE(ok);
    // After a successful load the table owns its text: intern() turns false and the allocated size
    // equals the text size, with the unchanged built-in messages included.
    EXPECT_FALSE(table->intern());
    EXPECT_GT(table->allocated_size(), 0);
    EXPECT_EQ(table->allocated_size(), table->text_size());
    const std::map<int32_t, std::string> changed = {
        {4000, "E_Typen passen nicht"},
        {11001, "W_Nur eine Quelldatei"},
        {1019, "Bytes Code"},
        {11025, "**1h_zeigt diese Hilfe\n# inside a multi-line message this is text\n\n"
                "**1?_zeigt diese Hilfe und wartet"},
    };
    // Checking all numbers, not just the four renamed ones, shows that the merge neither loses nor
    // alters any other message.
    for (int32_t nr = 0; nr < beyond_last_number; ++nr) {
        const auto it = changed.find(nr);
        ASSERT_EQ(body(*table, nr), it != changed.end() ? it->second : body(*builtin, nr)) << nr;
    }
}

struct LoadCase {
    const char* name;
    std::string content;
    int32_t nr;
    std::string body;
};

TEST(MessageFile, LoadedBodies) {
    // The limit of 255 applies to the whole input line: "x=01019_" takes 8 characters, which
    // leaves 247 for the body. For a built-in error or fatal message the file's own letter is
    // replaced, so W_Abgebrochen becomes F_Abgebrochen; a built-in warning takes whatever letter
    // the file gives.
    const LoadCase cases[] = {
        {"multi-line", "x=11025_[\nfirst line\nsecond line\n]\n", 11025, "first line\nsecond line"},
        {"empty multi-line", "x=11025_[\n]\ny=01019_after\n", 11025, ""},
        {"message after an empty multi-line", "x=11025_[\n]\ny=01019_after\n", 1019, "after"},
        {"CR LF line ends", "x=11025_[\r\none\r\n]\r\ny=01019_two\r\n", 11025, "one"},
        {"long line cut at 255", "x=01019_" + std::string(300, 'a'), 1019, std::string(247, 'a')},
        {"other separator", "x=01019 text", 1019, "text"},
        {"digits only", "x=01019\n", 1019, ""},
        {"outside the table ignored", "x=01024_E_beyond\ny=12005_far\nz=01019_in\n", 1019, "in"},
        // Built-in errors and fatal messages keep their level letters.
        {"fatal keeps its level", "x=01018_W_Abgebrochen\n", 1018, "F_Abgebrochen"},
        {"error text without letters", "x=01017_Pfad fehlt\n", 1017, "E_Pfad fehlt"},
        {"error without separator", "x=01018\n", 1018, "F_"},
        {"multi-line error", "x=03000_[\nH_Syntax\nmore\n]\n", 3000, "E_Syntax\nmore"},
        {"warning may become an error", "x=11001_E_Nur eine\n", 11001, "E_Nur eine"},
        {"warning may become a hint", "x=11001_H_Nur eine\n", 11001, "H_Nur eine"},
    };
    for (const LoadCase& c : cases) {
        auto table = builtin_table();
        bool ok = false;
        EXPECT_EQ(load(*table, temp_file("case", c.content), ok), "") << c.name;
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(body(*table, c.nr), c.body) << c.name;
    }
}

TEST(MessageFile, AFileOverAFileKeepsOnlyItsOwnMessagesAndTheBuiltinLevels) {
    auto table = builtin_table();
    bool ok = false;
    load(*table, temp_file("first", "x=04000_E_first\n"), ok);
    ASSERT_TRUE(ok);
    // The built-in texts fill the gaps just for the first file. This second load replaces the
    // first file's table, so 4000 and 1019 lose their bodies. The level still comes from the
    // built-in table: 1018 stays F_ although the new file says W_.
    load(*table, temp_file("second", "x=01018_W_zweite\n"), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(body(*table, 1018), "F_zweite");
    EXPECT_EQ(table->get_raw(4000), nullptr);
    EXPECT_EQ(table->get_raw(1019), nullptr);
}

struct ErrorCase {
    const char* name;
    std::string content; ///< follows a valid line that renames message 4000
    std::vector<std::string> errors;
};

TEST(MessageFile, FormatErrorsLeaveTheTableAsItWas) {
    const ErrorCase cases[] = {
        {"four digits", "x=0400_E_four\n", {"2: number length is not 5"}},
        {"six digits", "x=040000_E_six\n", {"2: number length is not 5"}},
        {"letter after =", "x=E_letter\n", {"2: no number found", "2: number length is not 5"}},
        {"nothing after =", "x=\n", {"2: no number found", "2: number length is not 5"}},
        {"no =", "no equals\n", {"2: no = found"}},
        {"unclosed multi-line", "x=11025_[\none\ntwo\n", {"5: still in multiline mode"}},
        {"every error reported", "a\nb=1\n", {"2: no = found", "3: number length is not 5"}},
    };
    for (const ErrorCase& c : cases) {
        auto table = builtin_table();
        const std::string file = temp_file("error", "ok=04000_E_changed\n" + c.content);
        std::string expected;
        for (const std::string& e : c.errors)
            expected += "*** KQC, file " + file + ", error in line " + e + "\n";
        bool ok = true;
        EXPECT_EQ(load(*table, file, ok), expected) << c.name;
        EXPECT_FALSE(ok) << c.name;
        // One bad line discards the entire load, including the valid change to 4000 before it. The
        // table still points at the built-in block itself, not at an equal copy.
        EXPECT_TRUE(table->intern()) << c.name;
        EXPECT_EQ(table->text_block(), builtin_message_text) << c.name;
        EXPECT_EQ(body(*table, 4000), "E_Type mismatch") << c.name;
    }
}

TEST(MessageFile, UnreadableFiles) {
    // The second path is a directory, which must be reported like a missing file and not read as
    // an empty one.
    for (const std::string& file :
         {std::string(KQC_TEST_DATA) + "/no_such_file.msg", std::string(KQC_TEST_DATA)}) {
        auto table = builtin_table();
        bool ok = true;
        EXPECT_EQ(load(*table, file, ok), "*** KQC, can not open message file " + file + "\n");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(table->intern());
        EXPECT_EQ(body(*table, 1018), "F_Compilation aborted");
    }
}

TEST(MessageArguments, Placeholders) {
    const std::string long_arg(200, 'x');
    const struct {
        std::string text;
        std::vector<std::string> args;
        std::string result;
    } cases[] = {
        {"", {"a"}, ""},
        {"$1$1", {"a"}, "aa"},
        {"$2 and $1", {"a", "b"}, "b and a"},
        {"cost $", {"a"}, "cost $"},
        {"$0 $a $$1", {"a"}, "$0 $a $a"},
        {"x $3 y", {"a"}, "x  y"},
        {"$1$1", {long_arg}, std::string(255, 'x')},
        {"<$1>", {std::string(300, 'y')}, "<" + std::string(254, 'y')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replace_message_arguments(c.text, c.args), c.result) << c.text;
}

TEST(MessageArguments, CopyTextLine) {
    EXPECT_EQ(text_lines("one\ntwo"), (std::vector<std::string>{"one", "two"}));
    // A final line end closes the last line and does not start another empty one, unlike the
    // doubled line end in the next case.
    EXPECT_EQ(text_lines("one\n"), (std::vector<std::string>{"one"}));
    EXPECT_EQ(text_lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(text_lines(""), (std::vector<std::string>{""}));
    // The part of a line beyond 255 characters is dropped, not carried over as a line of its own,
    // so "z" is still the second line.
    const std::string long_line = std::string(300, 'x') + "\nz";
    EXPECT_EQ(text_lines(long_line.c_str()),
              (std::vector<std::string>{std::string(255, 'x'), "z"}));
    const char* none = nullptr;
    std::string dest = "old";
    // With no text left the call clears the destination, so a caller never sees the previous line
    // again, and it leaves the pointer null.
    copy_text_line(none, dest);
    EXPECT_EQ(dest, "");
    EXPECT_EQ(none, nullptr);
}

} // namespace
} // namespace kqc
