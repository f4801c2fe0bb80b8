// Tests of the directory cache, path normalisation, search-path lists and the file and tool
// searches with their trace lines, on the Linux host and with the Win32 host record selected.
#include "infra/cfileutils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "targets/i_host.h"
#include "targets/i_linux.h"
#include "targets/i_win.h"
#include "tests/unit/message_capture.h"

namespace kqc {
namespace {

// Checks path handling and file lookup against a real directory tree, and swaps the global host
// record to get another platform's rules on the same machine. The code under test reads globals,
// so the fixture saves them, gives the test its own root and a new directory cache, and puts them
// back afterwards. Lookups report their probes as trace lines in a shared list; this reference
// names that list, so clearing it here empties what the capture has gathered. Tests that search in
// several steps must clear it, and renew or reload the cache after adding files.
std::vector<unittest::shown_line>& traces = unittest::shown_lines;

// Copies the texts and checks the level of each line with a non-fatal expectation, so a wrong
// level still lets the caller compare. The list is not emptied: a second call returns the earlier
// lines again unless traces is cleared in between.
std::vector<std::string> trace_texts() {
    std::vector<std::string> texts;
    for (const unittest::shown_line& l : traces) {
        EXPECT_EQ(l.level, level_tried) << l.text;
        texts.push_back(l.text);
    }
    return texts;
}

// Turns the list into a plain vector so that one comparison covers both content and order.
std::vector<std::string> dirs_of(const TSearchPathList& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

/// The Linux host with a directory tree below the current directory, a fresh directory cache
/// and the comment hook capturing the trace lines.
class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        // The globals must be saved before select_host and the assignment to target_info overwrite
        // them.
        saved_host_ = source_info;
        saved_target_ = target_info;
        saved_exe_path_ = exe_path;
        select_host(system_x86_64_linux_info);
        target_info = system_arm_linux_info;
        // The test name is part of the directory name, so tests of this fixture do not see each
        // other's files.
        root_ = std::string("kqc_cfu_") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left by an aborted run would break tests that expect a name to be missing.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directory(root_);
        create_directory_cache();
        capture_.start();
    }
    void TearDown() override {
        free_directory_cache();
        capture_.stop();
        source_info = saved_host_;
        target_info = saved_target_;
        exe_path = saved_exe_path_;
        // Emptied again because the host record has just changed back; select_host keeps the same
        // pairing.
        current_dir_cache.clear();
        std::filesystem::remove_all(root_);
    }
    // Change the host through this method within a test: current_dir_cache has to be dropped with
    // the switch, or a value made under the previous host's rules could be used.
    void select_host(const tsysteminfo& r) {
        set_source_system(r);
        current_dir_cache.clear();
    }
    // Missing parents are created too, so "units/x/src" also yields units and units/x.
    void make_dirs(std::initializer_list<std::string> dirs) {
        for (const std::string& d : dirs)
            std::filesystem::create_directories(root_ + "/" + d);
    }
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // The parent directory must already exist; a failed open is not reported.
    void make_file(const std::string& name) { std::ofstream(root_ + "/" + name) << "x"; }
    /// The entry a directory below the root gets in a search-path list.
    std::string rel(const std::string& d) const {
        const char s = source_info.dir_sep;
        std::string r = std::string(".") + s + root_ + s + d + s;
        // Tests write nested names with '/', so the inner separators need converting as well: on
        // the Win32 host "m/lib" ends in "\m\lib\".
        for (char& c : r)
            if (c == '/') c = s;
        return r;
    }

    std::string root_;

  private:
    tsysteminfo saved_host_, saved_target_;
    unittest::MessageCapture capture_;
    std::string saved_exe_path_;
};

TEST_F(Files, NormalisationFollowsTheHostRules) {
    tsysteminfo plain = system_x86_64_linux_info; // neither case-sensitive nor case-aware
    // With no flags set, names are folded to lower case, which is what the "SRC/" row expects.
    plain.flags = {};
    struct Case {
        const tsysteminfo* host;
        const char* path;
        bool allow_dot;
        const char* normalised;
    };
    // A directory gains a trailing separator, except "C:", where adding one would turn the drive's
    // current directory into its root. A path that is only the current directory becomes empty
    // unless allow_dot is set, as the two "./" rows show.
    const Case cases[] = {
        {&system_i386_win32_info, "src/sub", false, "src\\sub\\"},
        {&system_i386_win32_info, "C:", false, "C:"},
        {&system_i386_win32_info, "./", false, ""},
        {&system_i386_win32_info, "./", true, ".\\"},
        {&system_i386_win32_info, "Src/Sub\\", false, "Src\\Sub\\"},
        {&system_x86_64_linux_info, "src\\Sub", false, "src/Sub/"},
        {&system_x86_64_linux_info, ".", false, ""},
        {&system_x86_64_linux_info, "", false, ""},
        {&plain, "SRC/", false, "src/"},
    };
    for (const Case& c : cases) {
        select_host(*c.host);
        EXPECT_EQ(normalize_path(c.path, c.allow_dot), c.normalised)
            << c.host->name << " " << c.path;
    }

    // File names get the same separator and case treatment as paths but no trailing separator.
    select_host(system_i386_win32_info);
    EXPECT_EQ(normalize_file_name("Src/Foo.PP"), "Src\\Foo.PP");
    EXPECT_EQ(current_dir_prefix(source_info), ".\\");
    // The target's own rules: ARM Linux is case-sensitive with '/'.
    EXPECT_EQ(normalize_target_path("Units\\Arm", false), "Units/Arm/");
    EXPECT_EQ(normalize_target_file_name("A\\B.o"), "A/B.o");
    select_host(plain);
    EXPECT_EQ(normalize_file_name("Src\\Foo.PP"), "src/foo.pp");

    select_host(system_x86_64_linux_info);
    EXPECT_EQ(backslash_to_slash("a\\b\\c"), "a/b/c");
    // On the Linux host the name comes back unchanged.
    EXPECT_EQ(get_short_path_name("Some Long Name.pas"), "Some Long Name.pas");
}

TEST_F(Files, ClassicMacPaths) {
    // In the expected forms a leading colon marks a relative path and a second one goes up a
    // level, so "../a" gives "::a". Absolute paths start at {Boot} instead, and a drive letter is
    // dropped.
    const std::pair<const char*, const char*> cases[] = {
        {".", ":"},
        {"..", "::"},
        {"a/b", ":a:b"},
        {"a\\b/", ":a:b:"},
        {"../a", "::a"},
        {"./a", ":a"},
        {"/usr/lib", "{Boot}usr:lib"},
        {"C:\\x", "{Boot}x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(convert_classic_mac_path(in), out) << in;
    // Only the system field differs from the Linux record, so the ":" result depends on that field
    // and not on the separator.
    tsysteminfo mac = system_x86_64_linux_info;
    mac.system = system_powerpc_macos;
    EXPECT_EQ(current_dir_prefix(mac), ":");
}

TEST_F(Files, AbsolutePathsAndCommandLines) {
    EXPECT_TRUE(path_is_absolute("/usr/lib"));
    EXPECT_FALSE(path_is_absolute("usr/lib"));
    EXPECT_FALSE(path_is_absolute(""));
    select_host(system_i386_win32_info);
    EXPECT_TRUE(path_is_absolute("C:\\lib"));
    // A leading separator is enough without a drive, whereas "C:lib" further down has a drive but
    // stays relative to that drive's current directory.
    EXPECT_TRUE(path_is_absolute("\\lib"));
    EXPECT_FALSE(path_is_absolute("lib\\x"));
    EXPECT_FALSE(path_is_absolute("C:lib"));

    std::string program, parameters;
    // The split is at the first blank; later blanks stay in the parameters.
    split_command_line("ld -o a b", program, parameters);
    EXPECT_EQ(program, "ld");
    EXPECT_EQ(parameters, "-o a b");
    // The parameters still hold "-o a b" from the call before, so this also shows that a command
    // without arguments empties them.
    split_command_line("ld", program, parameters);
    EXPECT_EQ(program, "ld");
    EXPECT_EQ(parameters, "");
}

TEST_F(Files, DirectoryTests) {
    make_dirs({"sub"});
    make_file("file.txt");
    // Both routes, through the cache and straight to the host, must give the same answers.
    for (bool cache : {true, false}) {
        EXPECT_TRUE(path_is_directory("", cache));
        EXPECT_TRUE(path_is_directory(root_ + "/sub", cache));
        EXPECT_TRUE(path_is_directory(root_ + "/sub/", cache));
        EXPECT_FALSE(path_is_directory(root_ + "/file.txt", cache));
        EXPECT_FALSE(path_is_directory(root_ + "/none", cache));
        EXPECT_TRUE(path_is_directory("/", cache)); // a root has no parent to ask
    }
    EXPECT_TRUE(remove_directory(root_ + "/sub/"));
    // Asks the host directly, because a cached listing made in the loop could still contain the
    // removed directory.
    EXPECT_FALSE(host::directory_exists(root_ + "/sub"));
    EXPECT_FALSE(remove_directory(root_ + "/sub/"));
}

TEST_F(Files, CacheListsADirectoryOnce) {
    make_dirs({"sub"});
    make_file("Foo.pp");
    // The reference is valid only until free_directory_cache runs, so this test refreshes single
    // directories with reload instead of replacing the cache.
    TDirectoryCache& cache = *directory_cache;
    EXPECT_TRUE(cache.file_exists(root_ + "/Foo.pp"));
    EXPECT_FALSE(cache.file_exists(root_ + "/foo.pp")); // the host is case-sensitive
    EXPECT_FALSE(cache.file_exists(root_ + "/sub"));
    EXPECT_TRUE(cache.directory_exists(root_ + "/sub"));
    EXPECT_FALSE(cache.directory_exists(root_ + "/Foo.pp"));

    // Created after the lookups above have listed the directory, so the cached listing lacks it
    // until the reload.
    make_file("late.pp");
    EXPECT_FALSE(cache.file_exists(root_ + "/late.pp"));
    EXPECT_TRUE(file_exists_traced(root_ + "/late.pp", false)); // the host sees it
    cache.get_directory(root_)->reload();
    EXPECT_TRUE(cache.file_exists(root_ + "/late.pp"));

    TCachedSearchRec rec;
    std::vector<std::string> names;
    // The search does not filter by the pattern: "*.none" still returns Foo.pp and sub, and the
    // pattern is only handed back in the record for the caller to apply.
    for (bool more = cache.find_first(root_ + "/*.none", rec); more; more = cache.find_next(rec))
        names.push_back(rec.name + (rec.attributes & host::fa_directory ? "/" : ""));
    EXPECT_TRUE(cache.find_close(rec));
    EXPECT_EQ(rec.pattern, "*.none");
    // Listed under "<root>/" by the directory test above, before late.pp was made: the same
    // directory is cached once per key.
    EXPECT_EQ(names, (std::vector<std::string>{"Foo.pp", "sub/"}));
    // The reload further up refreshed only the entry keyed without the slash; this key has its own
    // listing.
    cache.get_directory(root_ + "/")->reload();
    names.clear();
    for (bool more = cache.find_first(root_ + "/*", rec); more; more = cache.find_next(rec))
        names.push_back(rec.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Foo.pp", "late.pp", "sub"}));

    // A directory that cannot be listed is cached as empty.
    EXPECT_FALSE(cache.file_exists(root_ + "/missing/x"));
    EXPECT_EQ(cache.get_directory(root_ + "/missing")->entries.count(), 0);
    // The empty name and "." share one cached entry, compared here by identity.
    EXPECT_EQ(cache.get_directory(""), cache.get_directory("."));
}

TEST_F(Files, CaseSensitiveHostTriesExactLowerThenUpper) {
    const std::string d = root_ + "/";
    std::string found;
    EXPECT_FALSE(find_file_in_directory(d, "Foo.pp", true, found));
    // After a failed search the result is the bare name, without the directory.
    EXPECT_EQ(found, "Foo.pp");
    EXPECT_EQ(trace_texts(), (std::vector<std::string>{
                                 "Searching file " + d + "Foo.pp... not found",
                                 "Searching file " + d + "foo.pp... not found",
                                 "Searching file " + d + "FOO.PP... not found",
                             }));

    make_file("FOO.PP");
    // The failed search has cached the directory as empty, so FOO.PP would be missed without a new
    // cache.
    free_directory_cache();
    create_directory_cache();
    traces.clear();
    EXPECT_TRUE(find_file_in_directory(d, "foo.pp", true, found));
    EXPECT_EQ(found, d + "FOO.PP");
    // The lower-case form equals the name, so it is not tried twice.
    EXPECT_EQ(trace_texts(), (std::vector<std::string>{
                                 "Searching file " + d + "foo.pp... not found",
                                 "Searching file " + d + "FOO.PP... found",
                             }));

    compiler_hooks.comment_hook = nullptr; // no hook, no trace, same answer
    EXPECT_TRUE(find_file_in_directory(d, "Foo.PP", false, found));
    EXPECT_EQ(found, d + "FOO.PP");
}

TEST_F(Files, OtherHostsTryOneName) {
    make_file("foo.pp");
    tsysteminfo plain = system_x86_64_linux_info;
    plain.flags = {};
    std::string found;
    // The name is folded to lower case before the only probe, so "FOO.PP" finds foo.pp.
    select_host(plain);
    EXPECT_TRUE(find_file_in_directory(root_ + "/", "FOO.PP", false, found));
    EXPECT_EQ(found, root_ + "/foo.pp");
    select_host(system_i386_win32_info); // case-aware: the name as given
    traces.clear();
    EXPECT_FALSE(find_file_in_directory(root_ + "\\", "FOO.PP", false, found));
    // A single trace line proves that no lower-case form was tried after the name as given.
    EXPECT_EQ(trace_texts().size(), 1u);
}

TEST_F(Files, SearchPathOrderAndDuplicates) {
    make_dirs({"a", "b", "c"});
    const std::string r = root_ + "/";
    struct Case {
        std::vector<std::string> before;
        std::string added;
        bool first;
        std::vector<std::string> after;
    };
    // Entries added at the front keep their own order: adding a and b before c gives a, b, c. A
    // directory already present moves when added first, so a, c becomes c, a, but keeps its place
    // when added last. Blanks and quotes around an entry are removed.
    const Case cases[] = {
        {{"c"}, r + "a;" + r + "b", true, {"a", "b", "c"}},
        {{"c"}, r + "a;" + r + "b", false, {"c", "a", "b"}},
        {{"a", "c"}, r + "c", true, {"c", "a"}},
        {{"a", "c"}, r + "c", false, {"a", "c"}},
        {{}, " '" + r + "a' ;" + r + "b/ ", false, {"a", "b"}},
        {{}, host::expand_file_name(r + "c"), false, {"c"}}, // below the current directory
    };
    for (const Case& c : cases) {
        TSearchPathList list;
        for (const std::string& d : c.before)
            list.append(rel(d));
        list.add_path(c.added, c.first);
        std::vector<std::string> expected;
        for (const std::string& d : c.after)
            expected.push_back(rel(d));
        EXPECT_EQ(dirs_of(list), expected) << c.added << (c.first ? " first" : "");
    }
    // All the directories exist, and a duplicate is not reported as a missing path.
    EXPECT_TRUE(traces.empty());

    // The same lists on the Win32 host keep '\' entries relative to the current directory.
    select_host(system_i386_win32_info);
    TSearchPathList win;
    win.append(rel("c"));
    win.add_path(r + "a;" + r + "b", true);
    EXPECT_EQ(dirs_of(win),
              (std::vector<std::string>{".\\" + root_ + "\\a\\", ".\\" + root_ + "\\b\\",
                                        ".\\" + root_ + "\\c\\"}));
}

TEST_F(Files, MissingPathsAreTracedNotAdded) {
    TSearchPathList list;
    list.add_path(root_ + "/none", false);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(trace_texts(), (std::vector<std::string>{"Path \"" + rel("none") + "\" not found"}));
    // An empty string adds nothing at all, unlike the lone separator below, which holds empty
    // entries.
    list.add_path("", false);
    EXPECT_EQ(list.count(), 0);
    list.add_path(";", false); // an empty entry is the current directory
    EXPECT_EQ(dirs_of(list), (std::vector<std::string>{"./"}));
}

TEST_F(Files, WildcardEntriesAddSubdirectories) {
    make_dirs({"units/x/src", "units/y", "empty"});
    // A plain file beside the directories, to show that the star picks up directories only.
    make_file("units/file");
    TSearchPathList all;
    all.add_path(root_ + "/units/*", false);
    EXPECT_EQ(dirs_of(all), (std::vector<std::string>{rel("units/x"), rel("units/y")}));

    TSearchPathList src;
    // The part after the star is applied to each matched directory, and those without it are left
    // out.
    src.add_path(root_ + "/units/*/src", false);
    EXPECT_EQ(dirs_of(src), (std::vector<std::string>{rel("units/x/src")}));
    EXPECT_TRUE(traces.empty()); // y matched the star, it only lacks src

    TSearchPathList none;
    // The star matches nothing here, so the whole pattern is reported as a missing path.
    none.add_path(root_ + "/empty/*", false);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(trace_texts(),
              (std::vector<std::string>{"Path \"" + rel("empty/*") + "\" not found"}));
}

TEST_F(Files, RelativePathsAndLists) {
    make_dirs({"m/inc", "m/lib"});
    TSearchPathList list;
    list.add_path_relative(root_ + "/m/", "inc", false);
    // Added first, so lib goes ahead of inc although it came later; the absolute entry then goes
    // to the end.
    list.add_path_relative(root_ + "/m/", "lib", true);
    // An absolute entry is not put below the base.
    list.add_path_relative(root_ + "/m/", host::expand_file_name(root_ + "/m"), false);
    EXPECT_EQ(dirs_of(list), (std::vector<std::string>{rel("m/lib"), rel("m/inc"), rel("m")}));

    TSearchPathList other;
    other.append(rel("m"));
    // This directory does not exist: append takes an entry without checking the disk, and add_list
    // passes it on.
    other.append(rel("x"));
    TSearchPathList front;
    front.append(rel("m/inc"));
    front.append(rel("m"));
    // The added list keeps its order at the front, and the shared entry moves instead of appearing
    // twice: m/inc, m plus m, x gives m, x, m/inc.
    front.add_list(other, true);
    EXPECT_EQ(dirs_of(front), (std::vector<std::string>{rel("m"), rel("x"), rel("m/inc")}));
    TSearchPathList back;
    back.append(rel("m"));
    back.add_list(other, false);
    EXPECT_EQ(dirs_of(back), (std::vector<std::string>{rel("m"), rel("x")}));
}

TEST_F(Files, FileSearchesTakeTheFirstHit) {
    make_dirs({"a", "b"});
    make_file("b/unit.pp");
    make_file("a/other.pp");
    TSearchPathList list;
    list.add_path(root_ + "/a;" + root_ + "/b", false);
    std::string found;
    EXPECT_TRUE(list.find_file("unit.pp", true, found));
    EXPECT_EQ(found, rel("b") + "unit.pp");
    EXPECT_FALSE(list.find_file("gone.pp", true, found));
    EXPECT_EQ(found, "gone.pp");

    EXPECT_TRUE(find_file_in_path_string("other.pp", root_ + "/b;" + root_ + "/a", true, found));
    // Directories from a path string are used as written, so the result lacks the "./" that
    // entries of a search-path list carry.
    EXPECT_EQ(found, root_ + "/a/other.pp");
    // An empty entry is the current directory.
    EXPECT_TRUE(find_file_in_path_string(root_ + "/a/other.pp", ";", false, found));

    const std::string abs_b = host::expand_file_name(root_ + "/b");
    // A null value, as from an unset environment variable, counts as not found.
    EXPECT_FALSE(find_file_in_path_pchar("unit.pp", nullptr, false, found));
    EXPECT_TRUE(
        find_file_in_path_pchar("unit.pp", ("/nonexistent:" + abs_b).c_str(), false, found));
    EXPECT_EQ(found, abs_b + "/unit.pp");
    // Empty entries of an environment value do not stand for the current directory.
    EXPECT_FALSE(find_file_in_path_pchar(root_ + "/b/unit.pp", "::", false, found));
    EXPECT_EQ(found, root_ + "/b/unit.pp");
}

TEST_F(Files, ToolsComeFromTheCompilerDirectoryNotTheCurrentOne) {
    make_dirs({"bin"});
    make_file("bin/ld.bfd");
    // Normalising adds the trailing separator, which the plain concatenation with the tool name
    // below relies on.
    exe_path = normalize_path(host::expand_file_name(root_ + "/bin"), false);
    std::string found;
    EXPECT_TRUE(locate_executable("ld.bfd", true, found));
    EXPECT_EQ(found, exe_path + "ld.bfd"); // no extension is stripped on a host without one
    // A binutils prefix with a directory names the tool where it lies, and nowhere else.
    EXPECT_TRUE(locate_executable(root_ + "/bin/ld.bfd", false, found));
    EXPECT_EQ(found, root_ + "/bin/ld.bfd");
    EXPECT_FALSE(locate_executable(root_ + "/elsewhere/ld.bfd", false, found));
    EXPECT_EQ(found, root_ + "/elsewhere/ld.bfd");

    // On the Win32 host "as" becomes "as.exe"; the first probe is the compiler's directory.
    select_host(system_i386_win32_info);
    // Computed again because the earlier value was built with the Linux separator.
    exe_path = normalize_path(host::expand_file_name(root_ + "/bin"), false);
    traces.clear();
    EXPECT_FALSE(locate_executable("as", false, found));
    // The extension stays on the returned name even when the search fails.
    EXPECT_EQ(found, "as.exe");
    const std::vector<std::string> probes = trace_texts();
    // Fatal on purpose, since front() on an empty vector is undefined.
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes.front(), "Searching file " + exe_path + "as.exe... not found");
    // Checks all the probes, not just the first, for one that starts at the current directory.
    for (const std::string& p : probes)
        EXPECT_EQ(p.find("Searching file .\\"), std::string::npos) << p;
}

} // namespace
} // namespace kqc
