// The PalmOS linker end to end: the hand-built program module is assembled big-endian, linked by
// the driver through the ldpalm stand-in (GNU ld -EB from the response file, with palm.ld and
// the empty libcrt.a beside it) and packed by build-prc with the *.bin files of the current
// directory; the program runs under qemu-armeb (a stub crt0 calls the main routine), and the
// database's header and resources are read back. Script mode writes the response file and the
// two commands; a library named twice stays twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/systems.h"
#include "targets/link.h"
#include "targets/t_palmos.h"
#include "tests/unit/asm_check.h"
#include "tests/unit/hello_program.h"
#include "tests/unit/targets/link_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using asmtest::find_tool;
using asmtest::run_tool;

/// The start-up object until the run-time library has one: it calls the main routine, and
/// exits with 99 should that return.
const std::string palmos_startup = R"(
    .text
    .global _start
_start:
    bl PASCALMAIN
    mov r0, #99
    swi 0x900001
)";

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t be16(const std::string& s, size_t at) {
    return (static_cast<uint8_t>(s[at]) << 8) | static_cast<uint8_t>(s[at + 1]);
}

uint32_t be32(const std::string& s, size_t at) {
    return (be16(s, at) << 16) | be16(s, at + 2);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

/// The messages shown, one a line, without the file searches.
std::string shown_text() {
    std::string text;
    for (const std::string& line : unittest::shown)
        if (line.rfind("Searching file ", 0) != 0) text += line + "\n";
    return text;
}

#define KQC_REQUIRE_PALM_TOOLS()                                                                   \
    KQC_REQUIRE_TOOL("arm-none-eabi-as");                                                          \
    KQC_REQUIRE_TOOL("arm-none-eabi-ld");                                                          \
    KQC_REQUIRE_TOOL("qemu-armeb")

class PalmOSLink : public linktest::LinkedHello<tlinkerPalmOS> {
  protected:
    void SetUp() override {
        LinkedHello::SetUp();
        // build-prc packs the *.bin files of the current directory.
        saved_cwd_ = fs::current_path();
        fs::create_directories(dir_ + "/cwd");
        fs::current_path(dir_ + "/cwd");
    }
    void TearDown() override {
        fs::current_path(saved_cwd_);
        LinkedHello::TearDown();
    }
    void select_link_target() override {
        ASSERT_TRUE(select_target(system_arm_palmos));
        binutils_prefix = "arm-none-eabi-";
        // The stand-ins and palm.ld lie beside the compiler, which the tests are not.
        utilities_dir = KQC_TOOLS_DIR;
    }
    std::string unit_dir_name() const override { return "arm-palmos"; }

    /// The stub crt0, assembled as the compiler assembles for PalmOS, and the program.
    void make_program_object() {
        std::ofstream(dir_ + "/crt0.s") << palmos_startup;
        const asmtest::ToolRun crt0 =
            run_tool(find_tool("arm-none-eabi-as"), {"-EB", "-meabi=gnu", "-mfpu=fpa", "-o",
                                                     unit_dir() + "crt0.o", dir_ + "/crt0.s"});
        ASSERT_EQ(crt0.exit_code, 0) << crt0.output;
        add_program_object();
    }

  private:
    fs::path saved_cwd_;
};

TEST_F(PalmOSLink, ProgramLinksBigEndianRunsAndIsPackedWithItsResources) {
    KQC_REQUIRE_PALM_TOOLS();
    make_program_object();
    // Resource files of the current directory, made in another order than their names'.
    std::ofstream("tSTR03e8.bin") << "second";
    std::ofstream("Tbmp0001.bin") << "first!";
    std::ofstream("notes.txt") << "not a resource";
    feed_linker();
    ASSERT_TRUE(linker->link_program()) << shown_text();
    EXPECT_EQ(error_count(), 0) << shown_text();
    EXPECT_TRUE(unittest::was_shown_exactly("Linking " + exe())); // 9015
    EXPECT_FALSE(fs::exists(response_file()));

    // Big-endian code and data (the double constant included) computed the exit code.
    const std::string header = asmtest::readelf(exe(), {"-h"});
    EXPECT_NE(header.find("big endian"), std::string::npos) << header;
    const std::string qemu = find_tool("qemu-armeb");
    std::string output;
    const int code = host::run_program_capture(qemu, {qemu, exe()}, output, 10);
    EXPECT_EQ(output, hello::hello_text);
    EXPECT_EQ(code, hello::hello_exit_code);

    // The database: name, attributes, type, creator, then the program and the two resources
    // in the order of their file names, each at its offset.
    const std::string prc = read_file(exe() + ".prc");
    const std::string program = read_file(exe());
    ASSERT_GE(prc.size(), 78u + 3 * 10 + 2);
    EXPECT_EQ(prc.substr(0, 16), std::string("ZVK Application\0", 16));
    EXPECT_EQ(be16(prc, 32), 1u); // a resource database
    EXPECT_EQ(prc.substr(60, 8), "applZVKA");
    ASSERT_EQ(be16(prc, 76), 3u);
    struct Entry {
        const char* type;
        uint32_t id;
        std::string data;
    };
    const std::vector<Entry> entries = {
        {"armc", 0, program}, {"Tbmp", 1, "first!"}, {"tSTR", 0x3e8, "second"}};
    size_t offset = 78 + 3 * 10 + 2;
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = 78 + 10 * i;
        EXPECT_EQ(prc.substr(at, 4), entries[i].type) << i;
        EXPECT_EQ(be16(prc, at + 4), entries[i].id) << i;
        EXPECT_EQ(be32(prc, at + 6), offset) << i;
        EXPECT_EQ(prc.substr(offset, entries[i].data.size()), entries[i].data) << i;
        offset += entries[i].data.size();
    }
    EXPECT_EQ(prc.size(), offset);
}

TEST_F(PalmOSLink, ScriptModeWritesTheResponseFileAndBothCommands) {
    current_settings.global_switches += {cs_asm_extern, cs_link_nolink, cs_link_strip};
    fs::create_directories(dir_ + "/lib dir");
    library_search_path->add_path(dir_ + "/lib dir", false);
    std::ofstream("b.bin") << "b";
    std::ofstream("a.bin") << "a";
    make_program_object();
    feed_linker();
    // A static library named twice is linked twice; a shared one loses its extension; the C
    // library goes last, with libgcc.
    linker->add_static_library("twice");
    linker->add_static_library("twice");
    linker->shared_libraries.add("c");
    linker->shared_libraries.add("foo.so");
    ASSERT_TRUE(linker->link_program());
    EXPECT_EQ(error_count(), 0) << shown_text();
    EXPECT_FALSE(fs::exists(exe()));
    const std::vector<std::string> res = lines_of(read_file(response_file()));
    ASSERT_GE(res.size(), 2u);
    EXPECT_EQ(res[0], "-L" + dir_ + "/lib dir/");
    EXPECT_EQ(res[1], unit_dir() + "crt0.o");
    EXPECT_EQ(res[2], obj_file());
    const std::vector<std::string> tail(res.begin() + 3, res.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"-(", "libptwice.a", "libptwice.a", "-)", "-lcrt",
                                              "-lfoo", "-lc", "-lgcc"}))
        << testing::PrintToString(res);
    asm_script->write_to_disk();
    const std::string script = read_file(asm_script->file_name);
    const std::string tools = KQC_TOOLS_DIR;
    EXPECT_NE(script.find(tools + "/ldpalm -s -N -dy -T " + tools + "/palm.ld -o '" + exe() +
                          "' @'" + response_file() + "'"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find(tools + "/build-prc '" + exe() + ".prc' 'ZVK Application' ZVKA '" +
                          exe() + "' a.bin b.bin"),
              std::string::npos)
        << script;
}

TEST_F(PalmOSLink, FailingLinkStopsBeforeTheDatabase) {
    KQC_REQUIRE_PALM_TOOLS();
    make_program_object();
    // A routine nothing defines: ldpalm fails, so build-prc neither runs nor is scripted.
    list(al_procedures)
        .append(taicpu::create_op_sym(A_BL, current_asmdata->ref_asm_symbol("NOWHERE")));
    assemble_module(false);
    feed_linker();
    EXPECT_FALSE(linker->link_program());
    EXPECT_EQ(error_count(), 1);
    EXPECT_EQ(unittest::first_missing_in_order({"NOWHERE", "Error while linking"}), "") // 9013
        << shown_text();
    EXPECT_FALSE(fs::exists(exe()));
    EXPECT_FALSE(fs::exists(exe() + ".prc"));
    EXPECT_TRUE(fs::exists(response_file()));
    asm_script->write_to_disk();
    const std::string script = read_file(asm_script->file_name);
    EXPECT_NE(script.find("/ldpalm "), std::string::npos) << script;
    EXPECT_EQ(script.find("build-prc"), std::string::npos) << script;
}

TEST(PalmOSTools, BadInputFailsWithoutOutput) {
    const std::string dir = asmtest::scratch_dir();
    const std::string tools = KQC_TOOLS_DIR;
    const std::string prc = dir + "/out.prc";
    const std::string input = dir + "/prog";
    std::ofstream(input) << "code";
    struct Case {
        const char* what;
        std::string tool;
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no input file", "build-prc", {prc, "App", "ZVKA"}, "usage"},
        {"a creator id of three characters", "build-prc", {prc, "App", "ZVK", input}, "creator id"},
        {"a name of 32 characters",
         "build-prc",
         {prc, std::string(32, 'n'), "ZVKA", input},
         "name"},
        {"an input that is not there",
         "build-prc",
         {prc, "App", "ZVKA", dir + "/none"},
         "cannot read"},
        {"a response file that is not there",
         "ldpalm",
         {"-o", prc, "@" + dir + "/none.res"},
         "cannot read response file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const asmtest::ToolRun run = run_tool(tools + "/" + c.tool, c.args);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(prc));
        EXPECT_FALSE(fs::exists(prc + ".part"));
    }
}

} // namespace
} // namespace kqc
