// Tests of the resource compiler driver and the windres stand-in: a module's .res file (made by
// llvm-windres-14 from data/app.rc) compiled into a PE-COFF object whose one ".rsrc" section,
// read back with the compiler's COFF reader, holds the resource tree with image-relative data
// addresses, and is linked; a program with {$R app.res} linked in-process, whose resources
// pefile finds through directory 2; a missing windres (9021), a run already in script mode and a
// failing windres, whose calls go into the script; a target without a resource compiler (2053
// once); and .res files the stand-in refuses.
#include "targets/comprsrc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "asmout/coffinput.h"
#include "asmout/objfile.h"
#include "infra/globals.h"
#include "targets/script.h"
#include "tests/unit/hello_program.h"
#include "tests/unit/targets/pe_image_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using petest::bytes;
using petest::le16;
using petest::le32;

// The full path of the tool, which is also what the driver must arrive at by joining
// utilities_dir, binutils_prefix and the tool's name.
const std::string windres = std::string(KQC_TOOLS_DIR) + "/arm-wince-pe-windres";

// Works on a copy of app.res beside the program's source, so that a test may overwrite it, and
// creates the script that receives the calls windres could not serve.
class WinceResources : public hello::HelloProgram {
  protected:
    void SetUp() override {
        HelloProgram::SetUp();
        ASSERT_TRUE(select_target(system_arm_wince));
        binutils_prefix = "arm-wince-pe-";
        // The trailing slash belongs to the value: the directory is also handed to windres as its
        // include path, and the expected calls contain it with the slash.
        utilities_dir = std::string(KQC_TOOLS_DIR) + "/";
        fs::copy_file(std::string(KQC_TEST_DATA) + "/app.res", res());
        create_assemble_link_script(dir_ + "/kqas");
    }
    void TearDown() override {
        // A failed or missing windres leaves this switch on in the global settings; a later test
        // would then start in script mode and never run the tool.
        current_settings.global_switches.exclude(cs_link_nolink);
        HelloProgram::TearDown();
    }
    std::string res() const { return src_dir() + "/app.res"; }
    std::string object() const { return src_dir() + "/app.or"; }
    bool links(const std::string& name) const { return module_->link_other_objects.contains(name); }
    /// The lines of the script that call windres.
    std::vector<std::string> script_calls() const {
        // The script also has echo lines that mention windres. They only print, so a line that
        // begins with "echo" is not counted as a call.
        std::vector<std::string> calls;
        for (const std::string& line : asm_script->lines)
            if (line.find("windres") != std::string::npos && line.rfind("echo", 0) != 0)
                calls.push_back(line);
        return calls;
    }
    // The include path has to come in already quoted; the two file names are quoted here with the
    // script's own rules, so the text matches on any host.
    std::string call_with(const std::string& include) const {
        return "--include " + include + " -O coff -o " + asm_script->quote_file_name(object()) +
               " " + asm_script->quote_file_name(res());
    }
};

/// The resources of a ".rsrc" section as "type/name/language=data", in the tree's order; each
/// data entry's address is where `relocated` says a relocation lies.
std::vector<std::string> resources(const bytes& s, const std::set<int32_t>& relocated) {
    // Walks the three levels type, name and language. All offsets count from the start of the
    // section, which is why the data can be read before linking: each address still holds a plain
    // offset.
    std::vector<std::string> found;
    // With the top bit clear the field is a number, such as 10. With it set, the rest is the
    // offset of a string: a 16-bit length, then that many 16-bit characters, narrowed here to
    // char, which suits plain ASCII names.
    const auto key = [&](uint32_t field) {
        if ((field & 0x80000000u) == 0) return std::to_string(field);
        const uint32_t at = field & 0x7FFFFFFFu;
        std::string name;
        for (uint16_t i = 0; i < le16(s, at); ++i)
            name.push_back(static_cast<char>(le16(s, at + 2 + 2 * i)));
        return name;
    };
    const auto entries = [&](uint32_t dir) {
        std::vector<std::pair<std::string, uint32_t>> list;
        // A directory has a 16-byte header with the count of named entries at 12 and of numbered
        // ones at 14; entries of 8 bytes follow. Both kinds are read in one run.
        const uint32_t count = uint32_t{le16(s, dir + 12)} + le16(s, dir + 14);
        for (uint32_t i = 0; i < count; ++i)
            list.emplace_back(key(le32(s, dir + 16 + 8 * i)), le32(s, dir + 20 + 8 * i));
        return list;
    };
    // The upper two levels point to further directories and carry the top bit as a mark, which is
    // masked off. The third points to a data entry and is used as it is.
    for (const auto& [type, names] : entries(0))
        for (const auto& [name, languages] : entries(names & 0x7FFFFFFFu))
            for (const auto& [language, entry] : entries(languages & 0x7FFFFFFFu)) {
                EXPECT_EQ(relocated.count(static_cast<int32_t>(entry)), 1u) << entry;
                const uint32_t data = le32(s, entry);
                const std::string text(s.begin() + data, s.begin() + data + le32(s, entry + 4));
                found.push_back(type + "/" + name + "/" + language + "=" + text);
            }
    return found;
}

TEST_F(WinceResources, TheResFileBecomesALinkedObjectWithTheResourceTree) {
    module_->resource_files.append("app.res");
    compile_resource_files();
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
    // The list is used up by the call, so the same file is not compiled again by a later one.
    EXPECT_TRUE(module_->resource_files.is_empty());
    EXPECT_TRUE(unittest::was_shown_exactly("Compiling resource " + res())); // 9022
    EXPECT_TRUE(unittest::was_shown("Calling resource compiler \"" + windres + "\" with \"--include " +
                                    std::string(KQC_TOOLS_DIR) + "/ -O coff"));   // 9028
    EXPECT_TRUE(links(object()));
    EXPECT_TRUE(script_calls().empty());

    // ARM PE-COFF with one section, ".rsrc".
    const bytes raw = petest::read_file(object());
    // A COFF file header of 20 bytes and one section header of 40 are read below, so 60 bytes must
    // be there.
    ASSERT_GE(raw.size(), 60u);
    EXPECT_EQ(le16(raw, 0), 0x01C0);
    EXPECT_EQ(le16(raw, 2), 1);
    EXPECT_EQ(std::string(raw.begin() + 20, raw.begin() + 25), ".rsrc");

    tobjectreader reader;
    ASSERT_TRUE(reader.open_file(object()));
    TPECoffObjInput input;
    std::unique_ptr<TObjData> data = input.new_objdata(object());
    ASSERT_TRUE(input.read_objectfile(reader, *data));
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
    TObjSection* rsrc = data->find_section(".rsrc");
    ASSERT_NE(rsrc, nullptr);
    ASSERT_TRUE(rsrc->data);
    bytes contents(static_cast<size_t>(rsrc->size));
    // The section's stream is rewound first, because reading starts at its current position.
    rsrc->data->seek(0);
    rsrc->data->read(contents.data(), rsrc->size);
    std::set<int32_t> relocated;
    for (const auto& r : rsrc->relocations) {
        EXPECT_EQ(r->reloc_type, RELOC_RVA);
        relocated.insert(r->data_offset);
    }
    // One relocation for the address in each of the three data entries; sizes and directory
    // offsets need none.
    EXPECT_EQ(relocated.size(), 3u);
    // Named entries precede numbered ones, and numbers ascend, so GREETING comes before 1 and
    // language 1031 before 1033.
    EXPECT_EQ(resources(contents, relocated),
              (std::vector<std::string>{"10/GREETING/1033=hi there", "10/1/1031=hallo",
                                        "10/1/1033=hello"}));
}

TEST_F(WinceResources, AProgramLinkedInProcessListsItsResources) {
    const std::string tools = KQC_TOOLS_DIR;
    if (!fs::exists(tools + "/units/arm-wince/system.kqu"))
        GTEST_SKIP() << "the Windows CE run-time library is not built";
    const std::string program = src_dir() + "/hello.pas";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the compiler opens it.
    std::ofstream(program) << "program hello;\n{$R app.res}\nbegin\nend.\n";
    const asmtest::ToolRun compile =
        asmtest::run_tool(tools + "/kqcarm", {"-Twince", "-FE" + dir_, program});
    ASSERT_EQ(compile.exit_code, 0) << compile.output;
    const asmtest::ToolRun dump = asmtest::run_tool(
        "/usr/bin/python3", {std::string(KQC_TEST_DATA) + "/resource_dump.py", dir_ + "/hello.exe"});
    EXPECT_EQ(dump.output, "directory 2 in .rsrc\n10/GREETING/1033=hi there\n10/1/1031=hallo\n"
                           "10/1/1033=hello\n");
}

TEST_F(WinceResources, WithoutAWorkingWindresItsCallGoesIntoTheScript) {
    struct Case {
        const char* what;
        std::string tools;   ///< the utilities directory
        bool script_mode;    ///< already in script mode
        const char* message; ///< the error shown, if any
        std::string include; ///< what $INC became
    };
    // The blank in the name makes this directory need quoting as well; it exists but holds no
    // windres.
    const std::string empty = dir_ + "/no tools/";
    fs::create_directories(empty);
    const std::vector<Case> cases = {
        {"missing", empty, false, "resource compiler not found, switching to external mode", "."},
        {"already in script mode", std::string(KQC_TOOLS_DIR) + "/", true, nullptr,
         std::string(KQC_TOOLS_DIR) + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unittest::clear_shown();
        // The script is shared by both cases, and exactly one call is expected in each.
        asm_script->lines.clear();
        utilities_dir = c.tools;
        if (c.script_mode) current_settings.global_switches.include(cs_link_nolink);
        module_->resource_files.append("app.res");
        compile_resource_files();
        EXPECT_EQ(error_count(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_TRUE(unittest::was_shown_exactly(c.message));
        }
        EXPECT_FALSE(unittest::was_shown("Compiling resource"));
        EXPECT_TRUE(global_switch(cs_link_nolink));
        const std::vector<std::string> calls = script_calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NE(calls[0].find(call_with(asm_script->quote_file_name(c.include))), std::string::npos)
            << calls[0];
        // The object the script makes is linked.
        EXPECT_TRUE(links(object()));
        // The object is listed for the link although it does not exist yet: running the script is
        // what creates it.
        EXPECT_FALSE(fs::exists(object()));
        // The linked object, the switch and the error count are all reset, or the first case would
        // answer the checks of the second, which expects no error.
        module_->link_other_objects.take_first();
        current_settings.global_switches.exclude(cs_link_nolink);
        status.error_count = 0;
    }
}

TEST_F(WinceResources, AFailingWindresSwitchesToTheScript) {
    // Overwrites the test's own copy, so windres does start and fails on the contents, unlike the
    // case in which it is not found.
    std::ofstream(res(), std::ios::trunc) << "not a .res file";
    module_->resource_files.append("app.res");
    compile_resource_files();
    EXPECT_TRUE(unittest::was_shown_exactly("Error while linking")); // 9013
    EXPECT_TRUE(unittest::was_shown("arm-wince-pe-windres: " + res()));
    EXPECT_TRUE(global_switch(cs_link_nolink));
    // The failed call is not lost: it goes into the script once, to be run again there.
    EXPECT_EQ(script_calls().size(), 1u);
    EXPECT_FALSE(fs::exists(object()));
}

TEST_F(WinceResources, ATargetWithoutAResourceCompilerRefusesEachFileOnce) {
    // Replaces the target chosen in SetUp. The refused file must still leave the list, and nothing
    // may be queued for the link.
    ASSERT_TRUE(select_target(system_arm_linux));
    module_->resource_files.append("app.res");
    compile_resource_files();
    EXPECT_EQ(unittest::times_shown("Resource files are not supported for this target"), 1);
    EXPECT_EQ(error_count(), 1);
    EXPECT_TRUE(module_->resource_files.is_empty());
    EXPECT_TRUE(module_->link_other_objects.is_empty());
}

TEST_F(WinceResources, WindresRefusesWhatIsNoResourceFile) {
    const bytes good = petest::read_file(res());
    struct Case {
        const char* what;
        bytes res;
    };
    // An entry is a 32-byte header and its data padded to a multiple of four: "hallo" takes 8
    // bytes, so the last entry is the last 40 bytes of the file.
    bytes twice = good;
    // The last entry (the numbered resource in German) once more.
    twice.insert(twice.end(), good.end() - 40, good.end());
    bytes outside = good;
    // The file begins with an empty entry of 32 bytes, so offset 32 is the data size of the first
    // real one. 0x1000 bytes reach past the end of the file. The same layout makes the first 32
    // bytes a file without resources, and 36 bytes a cut inside a header.
    petest::put32(outside, 32, 0x1000);
    const std::vector<Case> cases = {
        {"cut in a header", bytes(good.begin(), good.begin() + 36)},
        {"data outside the file", outside},
        {"a resource given twice", twice},
        {"no resources", bytes(good.begin(), good.begin() + 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        petest::write_file(res(), c.res);
        // The tool is run directly, with arguments in the driver's order, so that its own exit
        // code can be checked; a refusal must not leave an object behind.
        const asmtest::ToolRun run =
            asmtest::run_tool(windres, {"--include", ".", "-O", "coff", "-o", object(), res()});
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_FALSE(fs::exists(object()));
    }
}

} // namespace
} // namespace kqc
