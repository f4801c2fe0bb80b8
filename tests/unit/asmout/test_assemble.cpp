// Tests of the assembler driver: the command line and argument vector from the template, the
// 32 KB output buffer, piece names and the smart-link directory, and running a stand-in
// assembler (missing, failing, not startable, succeeding, script mode); last, the real ARM
// assembler on a written file.
#include "asmout/assemble.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../asm_check.h"
#include "asmout/aasmdata.h"
#include "infra/compiler.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "parser/parser.h"
#include "symbols/fmodule.h"
#include "targets/script.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using asmtest::read_text_file;
using asmtest::write_text_file;

// Reads the live settings, so a test also sees a switch that the run itself has turned on, such as
// cs_asm_extern after a failed start.
bool global_on(tglobalswitch s) {
    return current_settings.global_switches.contains(s);
}

/// A run's start-up with every message visible, an empty scratch directory, the ARM Linux
/// target with the template "-o $OBJ $ASM", and the program search not yet done.
class Assemble : public ::testing::Test {
  protected:
    // Rebuilds the global state the driver works on, since settings, target, module pointer and
    // object list outlive a test. The program name and template are changed only after the target
    // has been selected, and assembler_init comes after all of them.
    void SetUp() override {
        init_units();
        select_default_target();
        current_settings = tsettings{};
        unittest::start_diagnostics();
        apply_verbosity_letters("a");
        aasmtai_init();
        aasmdata_init();
        smartlink_object_list = std::make_unique<TStringList>(true);
        // These two globals are not part of current_settings, so resetting the settings would not
        // bring them back. They are saved before they are cleared and put back in TearDown.
        saved_utilities_dir_ = utilities_dir;
        saved_prefix_ = binutils_prefix;
        utilities_dir.clear();
        binutils_prefix.clear();
        target_asm.program = "as";
        target_asm.command = "-o $OBJ $ASM";
        assembler_init();
        dir_ = asmtest::scratch_dir();
    }
    void TearDown() override {
        // current_module is a plain pointer into module_, so it is cleared before the module is
        // destroyed.
        current_module = nullptr;
        module_.reset();
        asm_script.reset();
        smartlink_object_list.reset();
        utilities_dir = saved_utilities_dir_;
        binutils_prefix = saved_prefix_;
        current_settings = tsettings{};
        // Run a second time so that no program path found below this test's scratch directory is
        // carried over to the next test.
        assembler_init();
        aasmdata_done();
        unittest::stop_diagnostics();
        final_units();
        // With an error code argument remove_all reports a failure there instead of throwing, so a
        // leftover file cannot make the teardown fail.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    /// A unit module for `file` (below the scratch directory) as the current module.
    void use_module(const std::string& file) {
        // The assignment below builds the new module first and then destroys the old one. Clearing
        // the pointer beforehand keeps it from naming the destroyed module in between.
        current_module = nullptr;
        module_ = std::make_unique<tmodule>(nullptr, path(file), true);
        current_module = module_.get();
    }

    /// The stand-in assembler as "as" in a tools directory that becomes the utilities
    /// directory; it exits with `exit_code`.
    void install_fake(int exit_code = 0, bool executable = true) {
        const std::string tools = path("tools");
        fs::create_directories(tools);
        const fs::path fake = tools + "/as";
        // Overwriting is allowed because some tests call install_fake once per round of a loop,
        // and copy_file would otherwise report an error on the second round.
        fs::copy_file(std::string(KQC_TEST_DATA) + "/fake_as.sh", fake,
                      fs::copy_options::overwrite_existing);
        // Replaces all permission bits. Without the execute bit the file is still there to be
        // found, but starting it fails with EACCES, which is a different case from a missing
        // program.
        fs::permissions(fake, executable ? fs::perms::owner_all
                                         : fs::perms::owner_read | fs::perms::owner_write);
        // The exit code goes through a file beside the script, because the command line holds just
        // what the template produces and is itself under test.
        write_text_file(tools + "/exit_code", std::to_string(exit_code));
        utilities_dir = tools;
    }

    /// The argument lists the stand-in received, one per call.
    std::vector<std::vector<std::string>> fake_calls() const {
        // Starts with one open list for the first call. A line "--" closes the current call by
        // opening the next list, so a log of "-o", "a.o", "--" gives {"-o", "a.o"} and an empty
        // list, and the empty one is dropped at the end.
        std::vector<std::vector<std::string>> calls(1);
        const std::string log = read_text_file(path("tools/args.log"));
        size_t pos = 0;
        while (pos < log.size()) {
            size_t end = log.find('\n', pos);
            // A last line without a line end runs to the end of the text. The position then moves
            // past the size and the loop stops.
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(pos, end - pos);
            if (line == "--")
                calls.emplace_back();
            else
                calls.back().push_back(line);
            pos = end + 1;
        }
        // Removes the list opened by the final "--". An empty log leaves just the initial list, so
        // the result is then no calls at all.
        calls.pop_back();
        return calls;
    }

    /// A written assembler file for the current module, ready to be assembled.
    static void write_asm_file(TExternalAssembler& a, const std::string& text = "\t.text\n") {
        // For a smart-link assembler opening also moves on to the next piece name, so repeated
        // calls on one object write prog0s1.s, prog0s2.s and so on. Closing writes out what is
        // still buffered, so the file is complete before it is assembled.
        a.open_asm_file(cut_normal);
        a.write_text(text);
        a.close_asm_file();
    }

    std::string dir_;
    // Owns the module that current_module points to.
    std::unique_ptr<tmodule> module_;

  private:
    std::string saved_utilities_dir_;
    std::string saved_prefix_;
};

// ---------------------------------------------------------------------------------------------
// Command line

TEST_F(Assemble, CommandLineAndArgumentsFollowTheTemplate) {
    struct Case {
        const char* what;
        const char* templ;
        const char* asm_name;
        const char* obj_name;
        const char* text;
        std::vector<std::string> args;
    };
    // Each row gives one template and both results expected from it: a single text, as a script
    // needs it, and the separate arguments, as a started program receives them.
    const std::vector<Case> cases = {
        {"the ARM template",
         "-o $OBJ $ASM",
         "/t/prog.s",
         "/t/prog.o",
         "-o /t/prog.o /t/prog.s",
         {"-o", "/t/prog.o", "/t/prog.s"}},
        {"placeholders in any case",
         "-o $obj $Asm",
         "/t/prog.s",
         "/t/prog.o",
         "-o /t/prog.o /t/prog.s",
         {"-o", "/t/prog.o", "/t/prog.s"}},
        {"no object placeholder", "$ASM", "/t/prog.s", "/t/prog.o", "/t/prog.s", {"/t/prog.s"}},
        {"every occurrence", "$ASM $asm", "a.s", "a.o", "a.s a.s", {"a.s", "a.s"}},
        {"names with blanks",
         "-o $OBJ $ASM",
         "/t/my dir/p.s",
         "/t/my dir/p.o",
         "-o \"/t/my dir/p.o\" \"/t/my dir/p.s\"",
         {"-o", "/t/my dir/p.o", "/t/my dir/p.s"}},
        {"a name is not expanded again",
         "$ASM -o $OBJ",
         "/t/$obj.s",
         "/t/x.o",
         "\"/t/$obj.s\" -o /t/x.o",
         {"/t/$obj.s", "-o", "/t/x.o"}},
        {"placeholder inside a word", "--out=$OBJ", "a.s", "a.o", "--out=a.o", {"--out=a.o"}},
        {"extra blanks make no arguments",
         "  -o  $OBJ   $ASM ",
         "a.s",
         "a.o",
         "-o a.o a.s",
         {"-o", "a.o", "a.s"}},
        {"the architecture and the fpu",
         "$ARCH $FPU -meabi=gnu -o $OBJ $ASM",
         "a.s",
         "a.o",
         "-march=armv5t -mfpu=fpa -meabi=gnu -o a.o a.s",
         {"-march=armv5t", "-mfpu=fpa", "-meabi=gnu", "-o", "a.o", "a.s"}},
    };
    // Used by the last row alone, the one template with $ARCH and $FPU: cpu_armv5 becomes
    // -march=armv5t and fpu_fpa becomes -mfpu=fpa.
    current_settings.fpu_type = fpu_fpa;
    current_settings.cpu_type = cpu_armv5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target_asm.command = c.templ;
        // No module is current in this test, so the constructor has no source to take names from
        // and both names are filled in by hand.
        TExternalAssembler a(false);
        a.asm_file_name = c.asm_name;
        a.obj_file_name = c.obj_name;
        // The two forms differ in quoting. A name with a blank, or with a dollar sign as in
        // /t/$obj.s, is quoted in the text, while the argument vector holds the bare name, because
        // quotes there would become part of the file name.
        EXPECT_EQ(a.make_command_line(), c.text);
        EXPECT_EQ(a.make_command_args(), c.args);
    }
}

TEST_F(Assemble, FpuOptionFollowsTheFpuSetting) {
    const std::vector<std::pair<tfputype, const char*>> cases = {
        {fpu_none, "-mfpu=softfpa"}, {fpu_soft, "-mfpu=softfpa"}, {fpu_libgcc, "-mfpu=softfpa"},
        {fpu_fpa, "-mfpu=fpa"},      {fpu_fpa10, "-mfpu=fpa"},    {fpu_fpa11, "-mfpu=fpa"},
        {fpu_vfp, "-mfpu=vfp"},
    };
    // The placeholder is the whole template, so the argument vector must hold exactly one element,
    // the option itself.
    target_asm.command = "$FPU";
    for (const auto& [fpu, option] : cases) {
        SCOPED_TRACE(option);
        EXPECT_EQ(gas_fpu_option(fpu), option);
        current_settings.fpu_type = fpu;
        TExternalAssembler a(false);
        EXPECT_EQ(a.make_command_args(), std::vector<std::string>{option});
    }
}

TEST_F(Assemble, ArchitectureOptionFollowsTheProcessor) {
    // ARMv3 has no halfword transfers, which the code generator uses everywhere: armv4.
    const std::vector<std::pair<tcputype, const char*>> cases = {
        {cpu_none, "-march=armv4"},
        {cpu_armv3, "-march=armv4"},
        {cpu_armv4, "-march=armv4"},
        {cpu_armv5, "-march=armv5t"},
    };
    for (const auto& [cpu, option] : cases) {
        SCOPED_TRACE(option);
        EXPECT_EQ(gas_arch_option(cpu), option);
    }
}

TEST_F(Assemble, BigEndianTargetsAssembleBigEndian) {
    // GNU as assumes little-endian; PalmOS code must agree with its big-endian data.
    const std::vector<std::pair<tendian, std::vector<std::string>>> cases = {
        {endian_little, {"-march=armv4"}},
        {endian_big, {"-march=armv4", "-EB"}},
    };
    // One placeholder can yield more than one argument: for a big-endian target $ARCH gives
    // -march=armv4 and -EB as two separate elements, not as one argument with a blank in it.
    target_asm.command = "$ARCH";
    current_settings.cpu_type = cpu_armv4;
    for (const auto& [endian, args] : cases) {
        SCOPED_TRACE(args.size());
        target_info.endian = endian;
        TExternalAssembler a(false);
        EXPECT_EQ(a.make_command_args(), args);
    }
}

TEST_F(Assemble, ScriptFormOfNamesWhenLinkingOnTarget) {
    // A separator unlike the one in the names makes the conversion visible: out/prog.s must come
    // out as out\prog.s.
    target_info.dir_sep = '\\';
    current_settings.global_switches.include(cs_link_on_target);
    TExternalAssembler a(false);
    a.asm_file_name = "out/prog.s";
    a.obj_file_name = "out/prog.o";
    EXPECT_EQ(a.make_command_line(),
              "-o " + script_file_name("out/prog.o") + " " + script_file_name("out/prog.s"));
    // The expectation above is built with script_file_name itself and would hold even if that
    // function changed nothing. This literal pins down what it returns.
    EXPECT_EQ(script_file_name("out/prog.s"), "out\\prog.s");
}

// ---------------------------------------------------------------------------------------------
// Output buffer

TEST_F(Assemble, BufferFlushesBeforeItWouldBeFull) {
    enum Op { text10, pchar10, line_end };
    struct Case {
        const char* what;
        int32_t prefill;
        Op op;
        int32_t fill_after;
    };
    constexpr int32_t size = TExternalAssembler::buffer_size;
    // Text is buffered only while the fill stays below the size. With 32768 bytes, 32758 + 10
    // would fill the buffer exactly, so the old content is flushed and 10 bytes remain, while
    // 32757 + 10 = 32767 still fits. A line end flushes earlier: 32766 + 1 would also stay below
    // the size, yet it flushes, and 32765 is the highest fill that takes it directly.
    const std::vector<Case> cases = {
        {"text to exactly the size flushes first", size - 10, text10, 10},
        {"text to one below does not", size - 11, text10, size - 1},
        {"zero-terminated text over one below flushes first", size - 10, pchar10, 10},
        {"zero-terminated text to one below does not", size - 11, pchar10, size - 1},
        {"line end with two below buffered flushes first", size - 2, line_end, 1},
        {"line end with three below buffered does not", size - 3, line_end, size - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TExternalAssembler a(false);
        a.asm_file_name = path("buf.s");
        a.open_asm_file(cut_normal);
        // Each prefill is below the size, so it goes into the buffer without a flush. The
        // assertion after the write makes sure the case really starts from the fill it names.
        const std::string fill(static_cast<size_t>(c.prefill), 'a');
        a.write_text(fill);
        ASSERT_EQ(a.buffer_fill, c.prefill);
        std::string expected = fill;
        switch (c.op) {
        case text10:
            a.write_text("0123456789");
            expected += "0123456789";
            break;
        case pchar10:
            a.write_pchar("0123456789");
            expected += "0123456789";
            break;
        case line_end:
            a.write_line_end();
            expected += "\n";
            break;
        }
        EXPECT_EQ(a.buffer_fill, c.fill_after);
        // The written size counts flushed and buffered bytes together, so a flush must not change
        // it. A case with a flush in the middle ends with the same total as one without.
        EXPECT_EQ(a.written_size, static_cast<int32_t>(expected.size()));
        a.close_asm_file();
        EXPECT_FALSE(a.io_failed);
        // Compared after the close, because until then the tail is still in the buffer and not in
        // the file.
        EXPECT_EQ(read_text_file(a.asm_file_name), expected);
    }
}

TEST_F(Assemble, TextsLongerThanTheBufferArriveWhole) {
    TExternalAssembler a(false);
    a.asm_file_name = path("long.s");
    a.open_asm_file(cut_normal);
    std::string expected;
    constexpr size_t size = TExternalAssembler::buffer_size;
    // The lengths are 70000, 40000 and 32768 bytes: more than two buffers, more than one, and
    // exactly one. Each is written by both routines, so 285536 bytes must arrive in order, and
    // each write after the first usually starts with a partly filled buffer.
    for (const size_t n : {2 * size + 4464, size + 7232, size}) {
        std::string text(n, static_cast<char>('a' + n % 26));
        a.write_pchar(text);
        EXPECT_LE(a.buffer_fill, TExternalAssembler::buffer_size);
        a.write_text(text);
        EXPECT_LE(a.buffer_fill, TExternalAssembler::buffer_size);
        expected += text + text;
    }
    EXPECT_EQ(a.written_size, static_cast<int32_t>(expected.size()));
    a.close_asm_file();
    EXPECT_EQ(read_text_file(a.asm_file_name), expected);
}

TEST_F(Assemble, LineEndOfHostOrTarget) {
    struct Case {
        const char* host;
        const char* target;
        bool on_target;
        const char* expected;
    };
    // The host's line end counts unless linking is done on the target, where the script and its
    // files are used on the other system. Host and target differ in each row, so picking the wrong
    // one shows.
    const std::vector<Case> cases = {
        {"\n", "\r\n", false, "x\n"},
        {"\r\n", "\n", false, "x\r\n"},
        {"\n", "\r\n", true, "x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        source_info.newline = c.host;
        target_info.newline = c.target;
        // Emptied in each round, so that cs_link_on_target is on only where the row asks for it.
        current_settings.global_switches = {};
        if (c.on_target) current_settings.global_switches.include(cs_link_on_target);
        TExternalAssembler a(false);
        a.asm_file_name = path("nl.s");
        a.open_asm_file(cut_normal);
        a.write_line("x");
        // Counts the bytes of the line end actually written: 2 for "x" with a line feed, 3 with
        // carriage return and line feed.
        EXPECT_EQ(a.written_size, static_cast<int32_t>(std::string(c.expected).size()));
        a.close_asm_file();
        EXPECT_EQ(read_text_file(a.asm_file_name), c.expected);
    }
}

TEST_F(Assemble, ClearedBufferWritesNothing) {
    TExternalAssembler a(false);
    a.asm_file_name = path("clear.s");
    a.open_asm_file(cut_normal);
    a.write_line("kept");
    // Sends the first line to the file. Clearing drops whatever is buffered, so without this flush
    // "kept" would be lost along with the section line.
    a.flush_buffer();
    a.write_line("\t.section .text");
    a.clear_buffer();
    a.close_asm_file();
    EXPECT_EQ(read_text_file(a.asm_file_name), "kept\n");
}

TEST_F(Assemble, FileThatCannotBeCreatedIsAnErrorAndNothingIsAssembled) {
    install_fake();
    // The directory "missing" is not created, so opening the file fails although a working
    // assembler is installed.
    use_module("missing/prog.pas");
    TExternalAssembler a(false);
    a.generate_object();
    EXPECT_TRUE(a.io_failed);
    EXPECT_EQ(error_count(), 1);
    EXPECT_EQ(unittest::times_shown("Can't create assembler file: " + a.asm_file_name), 1);
    EXPECT_FALSE(fs::exists(path("tools/args.log")));
}

TEST_F(Assemble, FailedWriteIsAnErrorOnce) {
    // Opening /dev/full for writing succeeds and writing to it fails with "no space left", which
    // separates a failed write from a failed creation. The device is not present on every system,
    // hence the skip.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TExternalAssembler a(false);
    a.asm_file_name = "/dev/full";
    a.open_asm_file(cut_normal);
    // Several flushes fail, the first while writing and the last at the close.
    a.write_pchar(std::string(3 * TExternalAssembler::buffer_size, 'x'));
    a.write_line("more");
    a.close_asm_file();
    // io_failed stays set after the first failure, and that is what keeps the later flushes and
    // the close from reporting the same file again.
    EXPECT_TRUE(a.io_failed);
    EXPECT_EQ(error_count(), 1);
    EXPECT_EQ(unittest::times_shown("Can't create assembler file: /dev/full"), 1);
}

// ---------------------------------------------------------------------------------------------
// Smart-link pieces

TEST_F(Assemble, PieceNamesCountGroupsAndPieces) {
    use_module("prog.pas");
    TExternalAssembler a(true);
    const std::string sl = smartlink_piece_dir(path("prog.s"));
    EXPECT_EQ(a.output_path, sl);
    // A name is the prefix, the group number, a letter for the cut and the piece number. cut_begin
    // starts a new group, while the piece number runs on across groups: after prog0s4 a cut_begin
    // gives prog1h5. The letter is s for a normal cut, h for a beginning and t for an end.
    const std::vector<std::pair<TCutPlace, const char*>> steps = {
        {cut_normal, "prog0s1"}, {cut_normal, "prog0s2"}, {cut_normal, "prog0s3"},
        {cut_normal, "prog0s4"}, {cut_begin, "prog1h5"},  {cut_normal, "prog1s6"},
        {cut_end, "prog1t7"},    {cut_begin, "prog2h8"},
    };
    for (const auto& [place, stem] : steps) {
        SCOPED_TRACE(stem);
        // Can be called without opening a file: it sets both names and enters the object in the
        // list, so the list has one entry per step at the end.
        a.next_smartlink_name(place);
        EXPECT_EQ(a.asm_file_name, sl + stem + ".s");
        EXPECT_EQ(a.obj_file_name, sl + stem + ".o");
        // The newest object comes first.
        ASSERT_NE(smartlink_object_list->first(), nullptr);
        EXPECT_EQ(static_cast<TStringListItem*>(smartlink_object_list->first())->text(),
                  a.obj_file_name);
    }
    EXPECT_EQ(smartlink_object_list->count(), static_cast<int32_t>(steps.size()));
}

TEST_F(Assemble, MillionthPieceIsFatal) {
    use_module("prog.pas");
    TExternalAssembler a(true);
    // Sets the counter directly instead of making nearly a million names. One more piece brings it
    // to 999999, the highest number allowed, and the next request must abort.
    a.piece_count = 999998;
    a.next_smartlink_name(cut_normal);
    EXPECT_EQ(a.piece_count, 999999);
    unittest::expect_abort([&] { a.next_smartlink_name(cut_normal); }, "Too many assembler files");
}

TEST_F(Assemble, SmartLinkDirectoryIsCreatedOrEmptiedOfPieces) {
    use_module("prog.pas");
    {
        // The first assembler runs before the directory exists, so its constructor has to create
        // it. The second one below finds it filled and has to clear it.
        TExternalAssembler a(true);
        EXPECT_TRUE(fs::is_directory(smartlink_piece_dir(path("prog.s"))));
    }
    // Files ending in .o or .s go, even old.o, which does not carry this module's prefix. A file
    // named just "o" has no extension and stays, and so does the directory sub.o, because only
    // files are removed.
    for (const char* f : {"prog0s1.o", "prog0s1.s", "old.o", "keep.txt", "o"})
        write_text_file(smartlink_piece_dir(path("prog.s")) + f, "x");
    fs::create_directories(smartlink_piece_dir(path("prog.s")) + "sub.o");
    TExternalAssembler a(true);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(smartlink_piece_dir(path("prog.s"))))
        left.push_back(e.path().filename().string());
    // A directory iterator returns entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"keep.txt", "o", "sub.o"}));
}

TEST_F(Assemble, ModuleNamesAndClearedObjectList) {
    // Left over as if from an earlier module. The constructor must empty the list, or the object
    // would be counted among those of the new module.
    smartlink_object_list->insert("stale.o");
    use_module("Sub/MyUnit.pas");
    TExternalAssembler a(false);
    // Only the module name is put in lower case. The file names and the piece prefix keep the
    // spelling of the source file.
    EXPECT_EQ(a.module_name, "myunit");
    EXPECT_EQ(a.asm_file_name, path("Sub/MyUnit.s"));
    EXPECT_EQ(a.obj_file_name, path("Sub/MyUnit.o"));
    EXPECT_EQ(a.unit_file_name, path("Sub/MyUnit.kqu"));
    EXPECT_EQ(a.piece_prefix, "MyUnit");
    EXPECT_EQ(smartlink_object_list->count(), 0);

    // A module in the current directory has no output directory, so no unit file either.
    current_module = nullptr;
    module_ = std::make_unique<tmodule>(nullptr, "Here.pas", true);
    current_module = module_.get();
    ASSERT_EQ(current_module->output_path, "");
    TExternalAssembler here(false);
    EXPECT_EQ(here.asm_file_name, "Here.s");
    EXPECT_EQ(here.unit_file_name, "");
}

TEST_F(Assemble, ClosedFileTakesTheTimeOfTheUnitFile) {
    // A date far in the past, which a file written during the test cannot have by chance.
    const int32_t old_time = host::pack_date_time({2001, 2, 3, 4, 5, 6, 0});
    for (const bool unit_exists : {true, false}) {
        SCOPED_TRACE(unit_exists ? "unit file present" : "no unit file");
        use_module("prog.pas");
        fs::remove(path("prog.kqu"));
        if (unit_exists) {
            write_text_file(path("prog.kqu"), "unit");
            ASSERT_TRUE(host::set_file_time(path("prog.kqu"), old_time));
        }
        // A stamp left by the previous round must not pass as this round's.
        fs::remove(path("prog.s"));
        TExternalAssembler a(false);
        ASSERT_EQ(a.unit_file_name, path("prog.kqu"));
        // 40000 bytes exceed the buffer, so some are written before the close. The time has to be
        // set after the last write, since a write after it would change the stamp again.
        write_asm_file(a, std::string(40000, 'x'));
        EXPECT_EQ(read_text_file(path("prog.s")).size(), 40000u);
        // Checks both directions: the old time must be there if the unit file exists, and must not
        // be there if it does not.
        EXPECT_EQ(host::file_time(path("prog.s")) == old_time, unit_exists);
    }
}

// ---------------------------------------------------------------------------------------------
// Running the assembler

TEST_F(Assemble, SuccessMakesTheObjectAndDeletesTheFileUnlessKept) {
    struct Case {
        const char* what;
        tglobalswitches switches;
        bool keep;
    };
    // There is no piping into the assembler: with the pipe switch the file is assembled as
    // usual, so the module still gets its object.
    const std::vector<Case> cases = {
        {"deleted", {}, false},
        {"kept", {cs_asm_leave}, true},
        {"pipe switch", {cs_asm_pipe}, false},
    };
    // The blank in the directory name checks that each path reaches the program as one argument
    // and is not split on the way.
    fs::create_directories(path("my dir"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool keep = c.keep;
        install_fake();
        // The log grows with each call and the object stays from the round before, so both are
        // removed. Otherwise the list of calls would be too long and an old object could pass for
        // a new one.
        fs::remove(path("tools/args.log"));
        fs::remove(path("my dir/prog.o"));
        use_module("my dir/prog.pas");
        current_settings.global_switches = c.switches;
        unittest::shown.clear();
        TExternalAssembler a(false);
        write_asm_file(a);
        EXPECT_TRUE(a.run_assembler());
        EXPECT_EQ(error_count(), 0);
        EXPECT_EQ(fake_calls(), (std::vector<std::vector<std::string>>{
                                    {"-o", path("my dir/prog.o"), path("my dir/prog.s")}}));
        EXPECT_EQ(read_text_file(path("my dir/prog.o")), "fake object\n");
        EXPECT_EQ(fs::exists(path("my dir/prog.s")), keep);
        EXPECT_EQ(unittest::times_shown("Assembling prog"), 1);
    }
}

TEST_F(Assemble, ProgramIsSearchedOncePerRun) {
    install_fake();
    use_module("prog.pas");
    // Each round uses a new assembler object, so the found path must be kept outside the object
    // for the second round to do without a search.
    for (int i = 0; i < 2; ++i) {
        TExternalAssembler a(false);
        write_asm_file(a);
        EXPECT_TRUE(a.run_assembler());
    }
    EXPECT_EQ(unittest::times_shown("Using assembler: " + path("tools/as")), 1);
    EXPECT_EQ(last_assembler_path, path("tools/as"));
    EXPECT_EQ(fake_calls().size(), 2u);
}

TEST_F(Assemble, BinutilsPrefixIsPartOfTheProgramName) {
    install_fake();
    fs::rename(path("tools/as"), path("tools/arm-test-as"));
    binutils_prefix = "arm-test-";
    use_module("prog.pas");
    TExternalAssembler a(false);
    write_asm_file(a);
    EXPECT_TRUE(a.run_assembler());
    EXPECT_EQ(last_assembler_path, path("tools/arm-test-as"));
}

TEST_F(Assemble, FailingAssemblerIsOneErrorAndKeepsTheFile) {
    // The program starts and returns 1. That fails this one file but does not show the program to
    // be unusable, so external assembling is not switched on.
    install_fake(1);
    use_module("prog.pas");
    TExternalAssembler a(false);
    write_asm_file(a);
    EXPECT_FALSE(a.run_assembler());
    EXPECT_EQ(error_count(), 1);
    EXPECT_EQ(unittest::times_shown("Error while assembling exitcode 1"), 1);
    // Kept without cs_asm_leave, since the source is deleted only after a successful run.
    EXPECT_TRUE(fs::exists(path("prog.s")));
    EXPECT_FALSE(global_on(cs_asm_extern));
}

TEST_F(Assemble, AssemblerThatCannotStartIsOneErrorAndSwitchesToScript) {
    // The file exists, so the search succeeds and the failure comes at the start. Unlike a bad
    // exit code, this turns on cs_asm_extern for whatever follows.
    install_fake(0, false);
    use_module("prog.pas");
    TExternalAssembler a(false);
    write_asm_file(a);
    EXPECT_FALSE(a.run_assembler());
    EXPECT_EQ(error_count(), 1);
    // The operating system's reason: a file without execute permission.
    EXPECT_EQ(unittest::times_shown("Can't call the assembler, error " + std::to_string(EACCES) +
                                    " switching to external assembling"),
              1);
    EXPECT_TRUE(global_on(cs_asm_extern));
    EXPECT_TRUE(fs::exists(path("prog.s")));
}

TEST_F(Assemble, MissingProgramReportsOnceAndEveryModuleGoesIntoTheScript) {
    target_asm.program = "kqc-no-such-as";
    utilities_dir = path("empty");
    fs::create_directories(utilities_dir);
    asm_script = std::make_unique<TAsmScriptUnix>(path("kqas"));
    for (const char* unit : {"one.pas", "two.pas"}) {
        SCOPED_TRACE(unit);
        // Cleared for each module, so the check after the loop sees the messages of the second
        // module alone. The error count is not reset and still holds the one error of the first.
        unittest::shown.clear();
        use_module(unit);
        TExternalAssembler a(false);
        write_asm_file(a);
        // Putting the commands into the script counts as success, even for the first module, whose
        // search has just reported an error.
        EXPECT_TRUE(a.run_assembler());
    }
    // Only the first module reported anything: 9009 before the search, then 9005.
    EXPECT_EQ(error_count(), 1);
    EXPECT_FALSE(unittest::was_shown("Assembling two"));
    EXPECT_TRUE(global_on(cs_asm_extern));
    const std::vector<std::string> lines(asm_script->lines.begin(), asm_script->lines.end());
    // Each module adds four lines: the announcement, the command, the check of its exit code and
    // the removal of the source. The first module must be complete too, although the program was
    // found missing while it was being handled.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "echo Assembling one", "kqc-no-such-as -o " + path("one.o") + " " + path("one.s"),
                  "if [ $? != 0 ]; then DoExitAsm one; fi", "rm " + path("one.s"),
                  "echo Assembling two", "kqc-no-such-as -o " + path("two.o") + " " + path("two.s"),
                  "if [ $? != 0 ]; then DoExitAsm two; fi", "rm " + path("two.s")}));
    // The removal is only a line in the script. The source has to stay on disk until the script is
    // run.
    EXPECT_TRUE(fs::exists(path("one.s")));
}

TEST_F(Assemble, FirstMissingSearchShowsTheMessage) {
    target_asm.program = "kqc-no-such-as";
    asm_script = std::make_unique<TAsmScriptUnix>(path("kqas"));
    use_module("prog.pas");
    TExternalAssembler a(false);
    write_asm_file(a);
    EXPECT_TRUE(a.run_assembler());
    EXPECT_EQ(unittest::times_shown(
                  "Assembler kqc-no-such-as not found, switching to external assembling"),
              1);
    EXPECT_EQ(unittest::first_missing_in_order({"Assembling prog", "not found"}), "");
}

TEST_F(Assemble, ScriptModeRunsNothing) {
    struct Case {
        const char* what;
        bool keep;
        bool smart;
    };
    const std::vector<Case> cases = {
        {"deleted", false, false},
        {"kept", true, false},
        {"smart-link piece", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool keep = c.keep;
        install_fake();
        asm_script = std::make_unique<TAsmScriptUnix>(path("kqas"));
        // Assigns the whole set, so cs_asm_leave from the "kept" round does not last into the next
        // one.
        current_settings.global_switches = {cs_asm_extern};
        if (keep) current_settings.global_switches.include(cs_asm_leave);
        unittest::shown.clear();
        use_module("prog.pas");
        TExternalAssembler a(c.smart);
        write_asm_file(a);
        EXPECT_TRUE(a.run_assembler());
        EXPECT_FALSE(fs::exists(path("tools/args.log")));
        EXPECT_FALSE(unittest::was_shown("Assembling"));
        EXPECT_EQ(asm_script->lines[1],
                  path("tools/as") + " -o " + a.obj_file_name + " " + a.asm_file_name);
        // The fourth line removes the source and is left out when the file is to be kept.
        EXPECT_EQ(asm_script->lines.size(), keep ? 3u : 4u);
        EXPECT_TRUE(fs::exists(a.asm_file_name));
        const std::string command = asm_script->lines[1];
        asm_script->write_to_disk();
        EXPECT_NE(read_text_file(asm_script->file_name).find(command + "\n"), std::string::npos);
    }
}

TEST_F(Assemble, ScriptModeWithoutAScriptIsAFailure) {
    // External assembling is on but asm_script is still empty, so there is nowhere to put the
    // commands. The run must return false with an error instead of using the missing script.
    current_settings.global_switches = {cs_asm_extern};
    use_module("prog.pas");
    TExternalAssembler a(false);
    write_asm_file(a);
    EXPECT_FALSE(a.run_assembler());
    EXPECT_EQ(error_count(), 1);
}

TEST_F(Assemble, LinkingOnTargetSearchesNothing) {
    target_info.exe_ext = ".exe";
    binutils_prefix = "arm-wince-";
    current_settings.global_switches = {cs_link_on_target};
    TExternalAssembler a(false);
    // The program will run on another system, so a search on this one would mean nothing. The
    // result is just prefix, program and the target's extension: "arm-wince-" + "as" + ".exe".
    EXPECT_EQ(a.find_assembler(), "arm-wince-as.exe");
    EXPECT_EQ(last_assembler_id, 255);
    EXPECT_FALSE(unittest::was_shown("Using assembler"));
    EXPECT_FALSE(unittest::was_shown("not found"));
}

TEST_F(Assemble, SmartPiecesAreEachAssembledAndAnnouncedOnce) {
    install_fake();
    use_module("prog.pas");
    // One assembler object serves all three pieces, which is how it can know that the announcement
    // has already been made.
    TExternalAssembler a(true);
    for (int i = 0; i < 3; ++i) {
        write_asm_file(a);
        EXPECT_TRUE(a.run_assembler());
    }
    EXPECT_EQ(unittest::times_shown("Assembling with smartlinking prog"), 1);
    EXPECT_FALSE(unittest::was_shown("Assembling prog"));
    for (const char* obj : {"prog0s1.o", "prog0s2.o", "prog0s3.o"})
        EXPECT_TRUE(fs::exists(smartlink_piece_dir(path("prog.s")) + obj)) << obj;
    EXPECT_FALSE(fs::exists(smartlink_piece_dir(path("prog.s")) + "prog0s1.s"));
    EXPECT_EQ(smartlink_object_list->count(), 3);
}

// ---------------------------------------------------------------------------------------------
// Entry points

/// Records how it was made and asked.
class TRecordingAssembler : public TAssembler {
  public:
    using TAssembler::TAssembler;
    // Assembles nothing and notes only the smart-link flag it was constructed with, which shows
    // both that this class was chosen and what it was asked for.
    void generate_object() override { generated_with.push_back(smart_link); }
    // Static, because assemble_module makes the object itself and the test has no hold on it. The
    // record therefore lasts between objects and is cleared before use.
    static inline std::vector<bool> generated_with;
};

TEST_F(Assemble, ModuleIsAssembledByTheRegisteredClass) {
    tasminfo r = target_asm;
    r.id = as_ggas;
    // The class registry is global. The entry is saved here and put back at the end, so that other
    // tests find the class they expect.
    const TAssemblerClass saved = assembler_class_registry[as_ggas];
    assembler_class_registry[as_ggas] = nullptr;
    target_asm = r;
    // The entry for the selected id is empty at this point, so there is no class to make an
    // assembler from and the call must abort.
    unittest::expect_abort([] { assemble_module(false); },
                           "Selected assembler output not supported");

    TRecordingAssembler::generated_with.clear();
    register_assembler(r, [](bool smart) -> std::unique_ptr<TAssembler> {
        return std::make_unique<TRecordingAssembler>(smart);
    });
    ASSERT_NE(assembler_registry[as_ggas], nullptr);
    assemble_module(false);
    assemble_module(true);
    EXPECT_EQ(TRecordingAssembler::generated_with, (std::vector<bool>{false, true}));

    // A second registration warns on standard output; its record and class replace the old.
    r.program = "as2";
    ::testing::internal::CaptureStdout();
    // This factory ignores its argument and passes true. The request with false below is then
    // recorded as true, which can only come from the second registration.
    register_assembler(r, [](bool /*smart*/) -> std::unique_ptr<TAssembler> {
        return std::make_unique<TRecordingAssembler>(true);
    });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Warning: Assembler is already registered!\n");
    EXPECT_EQ(assembler_registry[as_ggas]->program, "as2");
    assemble_module(false);
    EXPECT_EQ(TRecordingAssembler::generated_with, (std::vector<bool>{false, true, true}));
    assembler_class_registry[as_ggas] = saved;
}

TEST_F(Assemble, ExistingFileIsAssembled) {
    install_fake();
    use_module("prog.pas");
    // Written by hand under the name that belongs to the current module, since
    // assemble_existing_file takes no name and writes no assembler text itself.
    write_text_file(path("prog.s"), "\t.text\n");
    assemble_existing_file();
    EXPECT_TRUE(fs::exists(path("prog.o")));
    EXPECT_FALSE(fs::exists(path("prog.s")));
}

/// Writes one FPA instruction, which GNU as takes only with the FPU named.
class TFpaTextAssembler : public TExternalAssembler {
  public:
    using TExternalAssembler::TExternalAssembler;
    // generate_object calls this between opening and closing the file, so it only has to write
    // lines. The mov gives the check an ordinary integer instruction beside the floating-point
    // one.
    void write_asm_list() override {
        write_line("\t.text");
        write_line("\tadfd f0,f1,f2");
        write_line("\tmov r0,r1");
    }
};

TEST_F(Assemble, RealArmAssemblerMakesTheObject) {
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-objdump");
    binutils_prefix = "arm-linux-gnueabi-";
    // The template the ARM writer registered, so that its FPU option is what is tried.
    ASSERT_NE(assembler_registry[as_gas], nullptr);
    // Replaces the short template from SetUp, which has no $FPU and so would not name the FPU to
    // the assembler.
    target_asm.command = assembler_registry[as_gas]->command;
    current_settings.fpu_type = fpu_fpa;
    // The blank in the name takes the quoting rules through a real program as well.
    use_module("fpa unit.pas");
    TFpaTextAssembler a(false);
    a.generate_object();
    EXPECT_EQ(error_count(), 0);
    ASSERT_TRUE(fs::exists(path("fpa unit.o")));
    EXPECT_FALSE(fs::exists(path("fpa unit.s")));
    const std::string code = asmtest::objdump(path("fpa unit.o"), {"-d"});
    // Finding the mnemonic in the disassembly shows that the instruction was encoded as an FPA
    // one, not merely that some object file was made.
    EXPECT_NE(code.find("adfd"), std::string::npos) << code;
    EXPECT_NE(code.find("r0, r1"), std::string::npos) << code;
}

} // namespace
} // namespace kqc
