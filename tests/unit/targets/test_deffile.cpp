// Tests of the module-definition file writer: section layout and entry order, the single
// write, the description rule of is_empty, removal at the end unless a script keeps the file,
// and the failure to create it.
#include "targets/deffile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test the path of prog.def in its own scratch directory, with units,
// target and settings freshly set up. TearDown resets the two globals the tests change,
// current_settings and description_set, so no test sees another's values.
class DefFile : public ::testing::Test {
  protected:
    void SetUp() override {
        init_units();
        select_default_target();
        current_settings = tsettings{};
        description_set = false;
        // Static, so the random tag is drawn once per process: the tests of one run reuse one
        // directory name, and TearDown empties it between them.
        static const std::string tag = std::to_string(std::random_device{}());
        dir_ = fs::temp_directory_path() / ("kqc_deffile_" + tag);
        fs::create_directories(dir_);
        name_ = (dir_ / "prog.def").string();
    }
    void TearDown() override {
        current_settings = tsettings{};
        description_set = false;
        final_units();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string contents() const {
        // Binary mode keeps line ends as they were written. A file that cannot be opened reads as
        // an empty string.
        std::ifstream in(name_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir_;
    std::string name_;
};

TEST_F(DefFile, SectionsListEntriesInReverseOrderOfAdding) {
    struct Case {
        const char* what;
        std::vector<const char*> exports, imports;
        const char* text;
    };
    const Case cases[] = {
        {"exports", {"A", "B"}, {}, "\nEXPORTS\n\tB\n\tA\n"},
        {"imports first", {"E"}, {"I1", "I2"}, "\nIMPORTS\n\tI2\n\tI1\n\nEXPORTS\n\tE\n"},
        {"nothing", {}, {}, ""},
    };
    for (const Case& c : cases) {
        tdeffile d(name_);
        for (const char* e : c.exports)
            d.add_export(e);
        for (const char* i : c.imports)
            d.add_import(i);
        d.write_file();
        EXPECT_EQ(contents(), c.text) << c.what;
        // write_file uses up the entries: the export list is empty afterwards.
        EXPECT_TRUE(d.export_lines.is_empty()) << c.what;
    }
}

TEST_F(DefFile, WrittenOnce) {
    tdeffile d(name_);
    d.add_export("A");
    d.write_file();
    // With the first file deleted by hand, a second write would show up as a new file, although
    // export B is waiting.
    fs::remove(name_);
    d.add_export("B");
    d.write_file();
    EXPECT_FALSE(fs::exists(name_));
}

TEST_F(DefFile, EmptyUntilALineOrWhileADescriptionIsSet) {
    tdeffile d(name_);
    EXPECT_TRUE(d.is_empty());
    d.add_export("A");
    EXPECT_FALSE(d.is_empty());
    // The export A is still held here, yet a set description alone turns the answer back to true.
    description_set = true;
    EXPECT_TRUE(d.is_empty());
}

TEST_F(DefFile, RemovedAtTheEndUnlessAScriptNeedsIt) {
    for (bool script_mode : {false, true}) {
        current_settings.global_switches = {};
        if (script_mode) current_settings.global_switches.include(cs_link_nolink);
        {
            // The inner block ends the writer's life before the check, because the removal happens
            // in its destructor.
            tdeffile d(name_);
            d.add_export("A");
            d.write_file();
            ASSERT_TRUE(fs::exists(name_));
        }
        EXPECT_EQ(fs::exists(name_), script_mode);
    }
    // A file that was never written is not touched.
    std::ofstream(name_) << "someone else's";
    { tdeffile d(name_); }
    EXPECT_TRUE(fs::exists(name_));
}

TEST_F(DefFile, UncreatableFileEndsTheCompilation) {
    // The directory "missing" is never created, so the file cannot be opened for writing and
    // `written` must stay false.
    tdeffile d((dir_ / "missing" / "x.def").string());
    d.add_export("A");
    try {
        d.write_file();
        ADD_FAILURE() << "no run-time error";
    } catch (const ERunError& e) {
        EXPECT_EQ(e.code(), 101);
    }
    EXPECT_FALSE(d.written);
}

} // namespace
} // namespace kqc
