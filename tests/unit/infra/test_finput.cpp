// Tests of input files (block reading, line index, suspend and resume, macro texts), the
// input-file manager, the module base's derived file names and the module lookups.
#include "infra/finput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "symbols/fmodule.h"
#include "targets/i_host.h"
#include "targets/i_linux.h"
#include "targets/i_win.h"

namespace kqc {
namespace {

/// A temporary source file with the given bytes, removed at the end.
class SourceFile {
  public:
    SourceFile(const std::string& name, const std::string& bytes)
        : path_((std::filesystem::temp_directory_path() / ("kqc_finput_" + name)).string()) {
        // Binary mode keeps CR LF and byte offsets exactly as given. The temporary stream closes
        // at the end of the statement, so the bytes are in the file before a test opens it.
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    // Removing a file that is already gone is no error, which SuspendAndResumeKeepThePosition
    // relies on when it deletes the source itself.
    ~SourceFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Repeats the alphabet, so a block read from a wrong offset shows up in a comparison unless the
// offset is out by a multiple of 26.
std::string pattern_bytes(int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(InputFile, ReadsInBlocksWithASentinel) {
    const std::string bytes = pattern_bytes(40000);
    SourceFile src("blocks.pp", bytes);
    tdosinputfile f(src.path());
    EXPECT_TRUE(f.closed);
    // The path part keeps its trailing separator, so the two parts join without adding one.
    EXPECT_EQ(f.path + f.name, src.path());
    ASSERT_TRUE(f.open());
    EXPECT_FALSE(f.closed);
    // Opening reads nothing; the first block arrives with fill_buffer.
    EXPECT_EQ(f.buffer_size, 0);

    f.fill_buffer();
    EXPECT_EQ(f.buffer_start, 0);
    // One byte of the buffer is held back for the zero after the data, so a full block carries
    // input_buffer_size - 1 bytes and the next block starts at that offset.
    EXPECT_EQ(f.buffer_size, input_buffer_size - 1);
    EXPECT_EQ(f.buffer[f.buffer_size], 0);
    EXPECT_FALSE(f.end_of_file);
    EXPECT_EQ(std::string(f.buffer.get(), 10), bytes.substr(0, 10));

    f.fill_buffer();
    EXPECT_EQ(f.buffer_start, input_buffer_size - 1);
    EXPECT_EQ(f.buffer_size, 40000 - (input_buffer_size - 1));
    EXPECT_EQ(std::string(f.buffer.get(), f.buffer_size), bytes.substr(input_buffer_size - 1));
    // The flag is set by the block that reaches the end of the file, not by a later empty read.
    EXPECT_TRUE(f.end_of_file);

    f.fill_buffer(); // past the end: an empty buffer
    EXPECT_EQ(f.buffer_size, 0);
    EXPECT_EQ(f.buffer[0], 0);

    f.close();
    EXPECT_TRUE(f.closed);
    EXPECT_EQ(f.buffer, nullptr);
    // Closing forgets the position, whereas suspend keeps it for resume.
    EXPECT_EQ(f.buffer_start, 0);
}

TEST(InputFile, MissingFileDoesNotOpen) {
    tdosinputfile f("/nonexistent/dir/none.pp");
    EXPECT_FALSE(f.open());
    EXPECT_TRUE(f.closed);
    EXPECT_FALSE(f.resume());
}

TEST(InputFile, AbstractOperationsAreRunTimeError211) {
    // The plain base class has no file operations of its own; calling one raises the
    // abstract-method error instead of returning false as a missing file does.
    tinputfile f("x.pp");
    try {
        f.open();
        FAIL() << "no run-time error";
    } catch (const ERunError& e) {
        EXPECT_EQ(e.code(), 211);
    }
}

TEST(InputFile, LineIndexGrowsInSteps) {
    tinputfile f("x.pp");
    f.record_line_start(0, 7); // ignored
    EXPECT_EQ(f.line_starts_capacity(), 0);
    f.record_line_start(1000, 1234);
    EXPECT_EQ(f.line_starts_capacity(), 2 * line_index_step);
    EXPECT_EQ(f.line_starts[1000], 1234);
    // Lines skipped by the growth must read as 0, not as leftover memory.
    for (int32_t line = 1; line < 1000; ++line)
        ASSERT_EQ(f.line_starts[line], 0);
    f.record_line_start(1024, 5); // at the capacity: one more step
    EXPECT_EQ(f.line_starts_capacity(), 3 * line_index_step);
    // A line beyond the index gives an empty text without touching the file; opening this plain
    // tinputfile would raise 211.
    EXPECT_EQ(f.line_text(5000), "");
}

TEST(InputFile, LineTexts) {
    // A line that crosses the first block boundary, a long line and CR LF line ends.
    const int32_t boundary = input_buffer_size - 1;
    std::string bytes = "first\r\nsecond\r\n";
    // The first two lines take 7 + 8 bytes, so the third starts at offset 15.
    const int32_t third = static_cast<int32_t>(bytes.size());
    bytes += std::string(300, 'L') + "\n";
    // The fourth line starts five bytes before the block ends: "01234" lies in the first block and
    // "56789" in the second, so its text has to be put together from two reads.
    const int32_t crossing = boundary - 5;
    // The spaces only fill the gap up to that offset; no recorded line starts in them.
    bytes += std::string(crossing - bytes.size(), ' ') + "0123456789\n";
    SourceFile src("lines.pp", bytes);
    tdosinputfile f(src.path());
    // The starts are recorded by hand, since line_text finds a line by its entry and does not
    // search the file for line ends.
    f.record_line_start(1, 0);
    f.record_line_start(2, 7);
    f.record_line_start(3, third);
    f.record_line_start(4, crossing);
    // The entry is -6, which decodes to 6 + 1 = 7, the start of the second line.
    f.record_line_start(5, -(7 - 1)); // a negative entry p stands for -p + 1

    EXPECT_EQ(f.line_text(1), "first"); // a closed file is opened again
    EXPECT_FALSE(f.closed);
    EXPECT_EQ(f.line_text(2), "second");
    // The line has 300 characters; its text is cut to 255.
    EXPECT_EQ(f.line_text(3), std::string(255, 'L'));
    EXPECT_EQ(f.line_text(4), "0123456789");
    EXPECT_EQ(f.line_text(5), "second");
    // Asks for the first line after a later block was loaded, so line_text has to go back in the
    // file.
    EXPECT_EQ(f.line_text(1), "first");
}

TEST(InputFile, SuspendAndResumeKeepThePosition) {
    const std::string bytes = pattern_bytes(1000);
    SourceFile src("resume.pp", bytes);
    tdosinputfile f(src.path());
    ASSERT_TRUE(f.open());
    f.fill_buffer();
    // Stands for a reader that has used 600 bytes of the block. After suspend drops the buffer,
    // this offset is all that tells resume where to read on.
    f.set_buffer_start(600);
    f.suspend();
    EXPECT_TRUE(f.closed);
    EXPECT_EQ(f.buffer, nullptr);
    EXPECT_EQ(f.buffer_start, 600);
    ASSERT_TRUE(f.resume());
    EXPECT_FALSE(f.closed);
    EXPECT_EQ(f.buffer_start, 600);
    // The buffer is filled again from offset 600, so it begins with the unread data and holds the
    // remaining 400 bytes.
    EXPECT_EQ(std::string(f.buffer.get(), f.buffer_size), bytes.substr(600));
    EXPECT_TRUE(f.end_of_file);

    f.suspend();
    // A file can vanish while suspended; resume then returns false and the file stays closed.
    std::filesystem::remove(src.path());
    EXPECT_FALSE(f.resume());
    EXPECT_TRUE(f.closed);
}

TEST(InputFile, MacroTexts) {
    tinputfile m("macro");
    m.use_macro_text("abc def", 7);
    // A macro text has no file behind it: closed stays true and the end is reached from the
    // outset. Its buffer holds the 7 characters plus the zero after them, 8 in all.
    EXPECT_TRUE(m.is_macro);
    EXPECT_TRUE(m.end_of_file);
    EXPECT_TRUE(m.closed);
    EXPECT_EQ(m.max_buffer_size, 8);
    EXPECT_EQ(m.buffer[7], 0);
    m.fill_buffer(); // never reads (a plain tinputfile would raise 211 if it did)
    EXPECT_EQ(m.buffer_size, 7);

    // Offset 4 is the start of "def". Resume moves the rest of the text to the front of the
    // buffer, so the start returns to 0 and the size becomes 7 - 4 = 3.
    m.set_buffer_start(4);
    m.suspend(); // a macro text stays in memory
    EXPECT_NE(m.buffer, nullptr);
    EXPECT_TRUE(m.resume());
    EXPECT_EQ(m.buffer_start, 0);
    EXPECT_EQ(std::string(m.buffer.get()), "def");
    EXPECT_EQ(m.buffer_size, 3);
    // Only close releases a macro's text; suspend has to keep it because it could not be read
    // again.
    m.close();
    EXPECT_EQ(m.buffer, nullptr);
}

int32_t file_time_calls = 0;
std::string file_time_name;
// Replaces the real file-time hook: it counts its calls and returns a fixed time, so the named
// file need not exist.
int32_t fixed_file_time(const std::string& name) {
    ++file_time_calls;
    file_time_name = name;
    return 42;
}

TEST(InputFile, FileTimeIsReadOnceThroughTheHook) {
    // The hooks are shared by the whole process, so the original goes back at the end; otherwise
    // later tests would get 42 for each file.
    const tfile_time_hook saved = compiler_hooks.file_time_hook;
    compiler_hooks.file_time_hook = fixed_file_time;
    file_time_calls = 0;
    tdosinputfile f("dir/unit.pp");
    EXPECT_EQ(f.file_time(), 42);
    EXPECT_EQ(f.file_time(), 42);
    EXPECT_EQ(file_time_calls, 1);
    EXPECT_EQ(file_time_name, "dir/unit.pp");
    compiler_hooks.file_time_hook = saved;
}

TEST(InputFileManager, NumbersFilesFromOne) {
    tinputfilemanager m;
    // Once added, these files belong to the manager, so the test does not delete them. The macro
    // below lives on the stack and must not be taken over.
    auto* a = new tdosinputfile("src/a.pp");
    auto* b = new tdosinputfile("inc/b.inc");
    m.add_file(a);
    m.add_file(b);
    EXPECT_EQ(a->file_index, 1);
    EXPECT_EQ(b->file_index, 2);
    tinputfile macro("macro");
    macro.use_macro_text("x", 1);
    m.add_file(&macro); // not added: the caller keeps it
    EXPECT_EQ(macro.file_index, 0);
    EXPECT_EQ(m.last_index, 2);

    EXPECT_EQ(m.file_by_index(1), a);
    EXPECT_EQ(m.file_by_index(2), b);
    // Numbers outside 1 to last_index give no file, and the name lookup turns that into an empty
    // string.
    EXPECT_EQ(m.file_by_index(3), nullptr);
    EXPECT_EQ(m.file_by_index(0), nullptr);
    EXPECT_EQ(m.name_by_index(2), "b.inc");
    EXPECT_EQ(m.path_by_index(1), "src/");
    EXPECT_EQ(m.name_by_index(9), "");

    // With two files, number i becomes 3 - i; lookups follow the new numbers.
    m.invert_indexes();
    EXPECT_EQ(a->file_index, 2);
    EXPECT_EQ(m.file_by_index(1), b);
}

/// The host and target records and the output options, restored after each test.
class FileNames : public ::testing::Test {
  protected:
    // Fixes a Linux host and an ARM Linux target, so the expected names are the same whichever
    // machine runs the tests.
    void SetUp() override {
        saved_host_ = source_info;
        saved_target_ = target_info;
        set_source_system(system_x86_64_linux_info);
        target_info = system_arm_linux_info;
    }
    void TearDown() override {
        source_info = saved_host_;
        target_info = saved_target_;
        // The tests assign these options directly, and later name derivations in the same process
        // would otherwise still see them.
        unit_output_path.clear();
        exe_output_path.clear();
        output_file_name.clear();
        output_prefix.reset();
        output_suffix.reset();
        compile_level = 0;
    }

  private:
    tsysteminfo saved_host_, saved_target_;
};

// The expected values and the result of derive fill this struct by position, so a field may only
// be added or moved together with all of those lists.
struct DerivedNames {
    std::string path, output_path, object, assembler, unit, static_lib, import_lib, shared_lib,
        executable, map;
    bool operator==(const DerivedNames&) const = default;
};

// Lets a failed comparison print the names; GoogleTest would otherwise show the struct as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const DerivedNames& n) {
    return os << n.path << " " << n.output_path << " " << n.object << " " << n.assembler << " "
              << n.unit << " " << n.static_lib << " " << n.import_lib << " " << n.shared_lib << " "
              << n.executable << " " << n.map;
}

// Builds a new module on each call, so the result depends only on the arguments and on the global
// options at that moment.
DerivedNames derive(const std::string& file_name, bool apply) {
    tmodulebase m("foo");
    m.set_file_names(file_name, apply);
    EXPECT_EQ(m.main_source, file_name);
    EXPECT_EQ(m.output_options_applied, apply);
    return {m.path,
            m.output_path,
            m.object_file_name,
            m.assembler_file_name,
            m.unit_file_name,
            m.static_library_file_name,
            m.import_library_file_name,
            m.shared_library_file_name,
            m.executable_file_name,
            m.map_file_name};
}

TEST_F(FileNames, DerivedFromTheMainSource) {
    EXPECT_EQ(
        derive("src/foo.pp", false),
        (DerivedNames{"src/", "src/", "src/foo.o", "src/foo.s", "src/foo.kqu", "src/libpfoo.a",
                      "src/libimpfoo.a", "src/libfoo.so", "src/foo", "src/foo.map"}));
    EXPECT_EQ(derive("Foo.PP", false).object, "Foo.o"); // the host keeps case; no directory

    // Changing only the host turns the separators into backslashes. The extensions still come from
    // the ARM Linux target, so .o and .so stay.
    set_source_system(system_i386_win32_info);
    EXPECT_EQ(derive("src/foo.pp", false),
              (DerivedNames{"src\\", "src\\", "src\\foo.o", "src\\foo.s", "src\\foo.kqu",
                            "src\\libpfoo.a", "src\\libimpfoo.a", "src\\libfoo.so", "src\\foo",
                            "src\\foo.map"}));
}

TEST_F(FileNames, OutputOptions) {
    // The unit directory receives the object, assembler, unit, static and import library files;
    // the shared library, executable and map go to the executable directory. The name "prog"
    // replaces "foo" for libraries, executable and map, while the object, assembler and unit files
    // keep the source's name.
    unit_output_path = "units/";
    exe_output_path = "bin/";
    output_file_name = "prog";
    compile_level = 1;
    EXPECT_EQ(derive("src/foo.pp", true),
              (DerivedNames{"src/", "units/", "units/foo.o", "units/foo.s", "units/foo.kqu",
                            "units/libpprog.a", "units/libimpprog.a", "bin/libprog.so", "bin/prog",
                            "bin/prog.map"}));

    // The prefix takes the place of "lib" and the suffix goes between name and extension: "my" +
    // "prog" + "-2" + ".so".
    output_prefix = "my";
    output_suffix = "-2";
    output_file_name = "prog.so"; // its extension replaces the library extension
    const DerivedNames lib = derive("src/foo.pp", true);
    EXPECT_EQ(lib.shared_lib, "bin/myprog-2.so");
    EXPECT_EQ(lib.executable, "bin/prog.so"); // no executable extension is added

    // A used unit (level 2) keeps its own base name; without the options the directories are
    // the source's.
    compile_level = 2;
    // At level 2 the given prefix and suffix are left out too, so the standard "lib" returns.
    EXPECT_EQ(derive("src/foo.pp", true).shared_lib, "bin/libfoo.so");
    const DerivedNames plain = derive("src/foo.pp", false);
    EXPECT_EQ(plain.object, "src/foo.o");
    // The output name still reaches the executable here, although its directory option does not.
    EXPECT_EQ(plain.executable, "src/prog.so");

    // The object file prefers the unit directory and falls back to the executable directory when
    // only that one is set.
    exe_output_path.clear();
    EXPECT_EQ(derive("src/foo.pp", true).object, "units/foo.o");
    unit_output_path.clear();
    exe_output_path = "bin/";
    EXPECT_EQ(derive("src/foo.pp", true).object, "bin/foo.o");
}

TEST(ModuleBase, NamesStateAndUnitIndex) {
    tmodulebase a("MyUnit");
    tmodulebase b("other");
    EXPECT_EQ(a.module_name, "MYUNIT");
    EXPECT_EQ(a.real_module_name, "MyUnit");
    EXPECT_EQ(a.state, ms_registered);
    // Compared relative to the first module, since modules made by other tests in the process have
    // already moved the counter.
    EXPECT_EQ(b.unit_index, a.unit_index + 1);
    EXPECT_EQ(module_counter, b.unit_index);
    ASSERT_NE(a.source_files, nullptr);
    EXPECT_EQ(a.source_files->last_index, 0);
}

TEST_F(FileNames, ModulesAndTheirLookup) {
    auto* unit = new tmodule(nullptr, "src/MyUnit.pp", true);
    auto* program = new tmodule(unit, "src/main.pp", false);
    EXPECT_EQ(unit->module_name, "MYUNIT");
    EXPECT_EQ(unit->real_module_name, "MyUnit");
    EXPECT_EQ(unit->base_name, "MyUnit");
    EXPECT_EQ(unit->source_name, "src/MyUnit.pp");
    EXPECT_EQ(unit->object_file_name, "src/MyUnit.o");
    // The constructor derives the file names itself, with the output options applied.
    EXPECT_TRUE(unit->output_options_applied);
    EXPECT_EQ(program->real_module_name, "Program"); // whatever its file name
    EXPECT_FALSE(program->is_unit);
    EXPECT_EQ(program->loaded_from, unit);
    program->set_module_name("Hello");
    EXPECT_EQ(program->module_name, "HELLO");

    // Before the module list exists the current module answers for every index.
    current_module = program;
    EXPECT_EQ(find_module_by_index(unit->unit_index), program);
    EXPECT_EQ(find_module_by_index(0), nullptr);
    current_module = nullptr;

    add_loaded_module(unit);
    add_loaded_module(program);
    // loaded_index is the place in the list, counted from 0. Lookups use unit_index instead, which
    // comes from the process-wide counter.
    EXPECT_EQ(unit->loaded_index, 0);
    EXPECT_EQ(program->loaded_index, 1);
    EXPECT_EQ(find_module_by_index(program->unit_index), program);
    EXPECT_EQ(find_module_by_index(unit->unit_index), unit);
    EXPECT_EQ(find_module_by_index(program->unit_index + 1), nullptr);

    auto* file = new tdosinputfile("src/MyUnit.pp");
    unit->source_files->add_file(file);
    // Finds the module by its unit index, then the file by its number within that module; if
    // either is missing the result is null.
    EXPECT_EQ(get_source_file(unit->unit_index, 1), file);
    EXPECT_EQ(get_source_file(unit->unit_index, 2), nullptr);
    EXPECT_EQ(get_source_file(program->unit_index + 1, 1), nullptr);
    // The list is global: left in place, it would answer the module lookups of later tests.
    loaded_modules.reset(); // frees both modules
}

} // namespace
} // namespace kqc
