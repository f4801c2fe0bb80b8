// The linkers of the Game Boy Advance, Nintendo DS and embedded targets: the input part of their
// scripts for the C, gcc, -st and static-library variants (script mode, a table of cases), the
// steps script mode writes, and real links with arm-none-eabi-ld of stub start-up objects and a
// small program, whose layout readelf and the ROM image show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "symbols/fmodule.h"
#include "symbols/symtable.h"
#include "targets/link.h"
#include "targets/script.h"
#include "targets/t_embedded.h"
#include "targets/t_gba.h"
#include "targets/t_nds.h"
#include "tests/unit/asm_check.h"
#include "tests/unit/hello_program.h"
#include "tests/unit/message_capture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using asmtest::find_tool;
using asmtest::run_tool;

/// The lines of `file`, split at its line ends.
std::vector<std::string> read_lines(const std::string& file) {
    const std::string text = asmtest::read_text_file(file);
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

/// A start-up object: the entry, which calls the main program and halts.
const std::string startup_text = "\t.text\n\t.global _start\n_start:\n\tbl PASCALMAIN\n1:\tb 1b\n";

/// The program: code, read-only data, data and, when asked, an overlay and external work RAM.
std::string program_text(bool overlays) {
    std::string text = "\t.text\n\t.global PASCALMAIN\nPASCALMAIN:\n\tldr r0, =VALUE\n"
                       "\tldr r1, =TEXT\n\tmov pc, lr\n\t.ltorg\n"
                       "\t.section .rodata\nTEXT:\t.ascii \"hello\"\n"
                       "\t.data\n\t.global VALUE\nVALUE:\t.word 0x11223344\n";
    if (overlays)
        text += "\t.section .iwram0,\"ax\"\n\t.global IW0\nIW0:\t.word 1, 2, 3\n"
                "\t.section .ewram,\"aw\"\n\t.global EW\nEW:\t.word 0x55\n";
    return text;
}

/// A program linked through a bare-metal target's linker: the unit directory holds the start-up
/// objects, the library directory crti.o, crtbegin.o, crtend.o, crtn.o and libx.a; the objects
/// lie in a directory of their own, one of them with a blank in its name.
class BareMetalLink : public hello::HelloProgram {
  protected:
    void SetUp() override {
        HelloProgram::SetUp();
        startup_globals();
        symtable_init();
        current_settings.global_switches += {cs_link_extern, cs_link_static};
        exe_output_path = out_dir();
        fs::create_directories(out_dir());
        for (const std::string& d : {unit_dir(), lib_dir(), obj_dir()})
            fs::create_directories(d);
        unit_search_path->add_path(unit_dir(), false);
        library_search_path->add_path(lib_dir(), false);
        for (const char* crt : {"crti.o", "crtbegin.o", "crtend.o", "crtn.o", "libx.a"})
            std::ofstream(lib_dir() + crt).put('\n');
    }
    void TearDown() override {
        done_linker();
        linker_options.clear();
        app_type = app_cui;
        symtable_done();
        shutdown_globals();
        HelloProgram::TearDown();
    }

    /// Selects the target and names the program's files for it.
    void select(tsystem system, const std::string& prefix = "arm-none-eabi-") {
        select_target(system);
        binutils_prefix = prefix;
        module_->set_file_names(src_dir() + "/prog.pas", true);
        create_assemble_link_script(out_dir() + "kqas");
    }

    std::string out_dir() const { return dir_ + "/out dir/"; }
    std::string unit_dir() const { return dir_ + "/units/"; }
    std::string lib_dir() const { return dir_ + "/lib/"; }
    std::string obj_dir() const { return dir_ + "/objs/"; }
    std::string exe() const { return module_->executable_file_name; }
    std::string response_file() const {
        return static_cast<tlinkergba*>(linker.get())->response_path();
    }

    /// Empty stand-ins of the start-up objects and two objects: enough for script mode.
    void make_empty_objects() {
        for (const char* name : {"prt0", "cprt0", "prt09", "cprt09", "prt07", "cprt07"})
            std::ofstream(unit_dir() + name + ".o").put('\n');
        for (const char* name : {"one.o", "two words.o"})
            std::ofstream(obj_dir() + name).put('\n');
    }

    /// Creates the linker and gives it the objects, as the program parser does.
    void feed_linker(const std::vector<std::string>& objects) {
        init_linker();
        linker->choose_startup_unit();
        for (const std::string& o : objects)
            linker->object_files.add(o);
    }

    /// Assembles `text` with arm-none-eabi-as into `obj`.
    void assemble(const std::string& text, const std::string& obj) {
        const std::string src = obj + ".s";
        std::ofstream(src) << text;
        const asmtest::ToolRun as = run_tool(find_tool("arm-none-eabi-as"), {"-o", obj, src});
        ASSERT_EQ(as.exit_code, 0) << as.output;
    }

    /// The lines of `file` before the first line that starts with `end`: the input part.
    static std::vector<std::string> lines_before(const std::string& file, const std::string& end) {
        std::vector<std::string> lines = read_lines(file);
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(end, 0) == 0) return {lines.begin(), lines.begin() + i};
        return lines;
    }

    /// `lines` with $U, $L and $O replaced by the unit, library and object directories.
    std::vector<std::string> expand(std::vector<std::string> lines) const {
        for (std::string& line : lines) {
            replace_case_sensitive(line, "$U/", unit_dir());
            replace_case_sensitive(line, "$L/", lib_dir());
            replace_case_sensitive(line, "$O/", obj_dir());
        }
        return lines;
    }

    /// The script lines of the link steps, in order.
    std::vector<std::string> script_steps() const {
        std::vector<std::string> steps;
        for (const std::string& line : asm_script->lines)
            for (const char* tool : {"arm-none-eabi-ld ", "arm-none-eabi-objcopy ", "ndstool "})
                if (line.find(tool) != std::string::npos) steps.push_back(tool);
        return steps;
    }
};

struct InputCase {
    const char* name;
    tsystem system;
    std::vector<std::string> shared;   ///< the shared-library list
    bool static_library;               ///< libx.a in the static-library list
    bool on_target;                    ///< -st
    std::vector<std::string> expected; ///< the input part after the SEARCH_DIR lines
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> objects = {"$O/one.o", "\"$O/two words.o\""};

std::vector<std::string> lines_of(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class BareMetalInputs : public BareMetalLink, public ::testing::WithParamInterface<InputCase> {};

TEST_P(BareMetalInputs, ScriptInputPart) {
    const InputCase& c = GetParam();
    select(c.system);
    current_settings.global_switches += {cs_link_nolink};
    if (c.on_target) current_settings.global_switches += {cs_link_on_target};
    make_empty_objects();
    feed_linker({obj_dir() + "one.o", obj_dir() + "two words.o"});
    for (const std::string& lib : c.shared)
        linker->shared_libraries.add(lib);
    if (c.static_library) linker->static_libraries.add(lib_dir() + "libx.a");
    ASSERT_TRUE(linker->link_program());
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
    // Every library directory is a SEARCH_DIR line: ld rejects a bare "-L" line with -T.
    std::vector<std::string> expected = {"SEARCH_DIR(" + lib_dir() + ")"};
    const std::vector<std::string> rest = expand(c.expected);
    expected.insert(expected.end(), rest.begin(), rest.end());
    // The GBA script goes on with its comment block, the DS script with its body.
    EXPECT_EQ(lines_before(response_file(), c.system == system_arm_gba ? "/*" : "OUTPUT_FORMAT"),
              expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BareMetalInputs,
    ::testing::Values(
        InputCase{"gba_plain",
                  system_arm_gba,
                  {},
                  false,
                  false,
                  lines_of({{"INPUT (", "$U/prt0.o"}, objects, {")"}})},
        InputCase{"gba_c",
                  system_arm_gba,
                  {"c"},
                  false,
                  false,
                  lines_of({{"INPUT (", "$U/cprt0.o", "$L/crti.o"},
                            objects,
                            {"libc.a", ")", "INPUT(", "$L/crtn.o", ")"}})},
        InputCase{"gba_gcc",
                  system_arm_gba,
                  {"gcc"},
                  false,
                  false,
                  lines_of({{"INPUT (", "$U/cprt0.o", "$L/crtbegin.o"},
                            objects,
                            {"libgcc.a", ")", "INPUT(", "$L/crtend.o", ")"}})},
        InputCase{"gba_static_host",
                  system_arm_gba,
                  {},
                  true,
                  false,
                  lines_of({{"INPUT (", "$U/prt0.o"}, objects, {"$L/libx.a", ")"}})},
        InputCase{"gba_static_target",
                  system_arm_gba,
                  {},
                  true,
                  true,
                  lines_of({{"INPUT (", "$U/prt0.o"}, objects, {")", "GROUP(", "$L/libx.a", ")"}})},
        // ld reads no bare "-l" line: each library is an INPUT(-l...) line.
        InputCase{"gba_c_target",
                  system_arm_gba,
                  {"c", "x.so"},
                  false,
                  true,
                  lines_of({{"INPUT (", "$U/cprt0.o", "$L/crti.o"},
                            objects,
                            {")", "INPUT(-lc)", "INPUT(-lx)", "INPUT(-lgcc)", "INPUT(-lc)",
                             "INPUT(", "$L/crtend.o", ")", "INPUT(", "$L/crtn.o", ")"}})},
        // A library named twice is named twice.
        InputCase{"gba_library_twice",
                  system_arm_gba,
                  {"x.so", "x.so"},
                  false,
                  true,
                  lines_of({{"INPUT (", "$U/prt0.o"}, objects, {")", "INPUT(-lx)", "INPUT(-lx)"}})},
        InputCase{"nds_arm9_c",
                  system_arm_nds,
                  {"c"},
                  false,
                  false,
                  lines_of({{"INPUT (", "$U/cprt09.o", "$L/crti.o"},
                            objects,
                            {"libc.a", ")", "INPUT(", "$L/crtn.o", ")"}})},
        InputCase{"embedded_plain",
                  system_arm_embedded,
                  {"gcc"},
                  false,
                  false,
                  lines_of({{"INPUT (", "$U/prt0.o"}, objects, {"libgcc.a", ")"}})},
        InputCase{"embedded_c",
                  system_arm_embedded,
                  {"c"},
                  false,
                  false,
                  lines_of({{"INPUT (", "$U/cprt0.o", "$L/crtbegin.o", "$L/crti.o"},
                            objects,
                            {"libc.a", ")", "INPUT(", "$L/crtend.o", "$L/crtn.o", ")"}})},
        InputCase{"embedded_c_target",
                  system_arm_embedded,
                  {"c"},
                  true,
                  true,
                  lines_of({{"INPUT (", "$U/cprt0.o", "$L/crtbegin.o", "$L/crti.o"},
                            objects,
                            {")", "GROUP(", "$L/libx.a", ")", "INPUT(-lc)", "INPUT(-lc)",
                             "INPUT(-lgcc)", "INPUT(", "$L/crtend.o", "$L/crtn.o", ")"}})}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

TEST_F(BareMetalLink, ScriptModeWritesTheStepsInOrder) {
    struct StepCase {
        tsystem system;
        tapptype app;
        std::vector<std::string> steps;
        std::string last_line; ///< of the response file
    };
    const std::vector<StepCase> cases = {
        {system_arm_gba, app_cui, {"arm-none-eabi-ld ", "arm-none-eabi-objcopy "}, "}"},
        {system_arm_nds,
         app_arm9,
         {"arm-none-eabi-ld ", "arm-none-eabi-objcopy ", "ndstool "},
         "}"},
        {system_arm_nds, app_arm7, {"arm-none-eabi-ld ", "arm-none-eabi-objcopy "}, "}"},
        {system_arm_embedded, app_cui, {"arm-none-eabi-ld "}, ")"},
    };
    make_empty_objects();
    current_settings.global_switches += {cs_link_nolink};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.steps.size());
        app_type = c.app;
        select(c.system);
        feed_linker({obj_dir() + "one.o"});
        ASSERT_TRUE(linker->link_program());
        EXPECT_EQ(script_steps(), c.steps);
        EXPECT_EQ(read_lines(response_file()).back(), c.last_line);
        // The names of the conversion steps stay whole, blanks included.
        const auto q = [](const std::string& name) { return asm_script->quote_file_name(name); };
        const std::string bin =
            c.system == system_arm_nds
                ? change_file_ext(exe(), c.app == app_arm7 ? ".arm7.bin" : ".arm9.bin")
                : exe();
        std::string wanted;
        if (c.system == system_arm_nds && c.app == app_arm9)
            wanted = "-c " + q(change_file_ext(exe(), ".nds")) + " -9 " + q(bin);
        else if (c.system != system_arm_embedded)
            wanted = "-O binary " + q(change_file_ext(bin, ".elf")) + " " + q(bin);
        if (!wanted.empty()) {
            bool found = false;
            for (const std::string& line : asm_script->lines)
                found = found || line.find(wanted) != std::string::npos;
            EXPECT_TRUE(found) << wanted << "\n" << testing::PrintToString(asm_script->lines);
        }
        done_linker();
    }
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
}

TEST_F(BareMetalLink, DoubleQuoteInANameIsRefusedWithNoScriptWritten) {
    // ld's script reads no double quote in a name, quoted or not.
    make_empty_objects();
    const std::string odd = obj_dir() + "say \"hi\".o";
    std::ofstream(odd).put('\n');
    current_settings.global_switches += {cs_link_nolink};
    for (const tsystem system : {system_arm_gba, system_arm_nds, system_arm_embedded}) {
        SCOPED_TRACE(system);
        unittest::clear_shown();
        select(system);
        feed_linker({obj_dir() + "one.o", odd});
        EXPECT_FALSE(linker->link_program());
        EXPECT_TRUE(unittest::was_shown_exactly("The linker script can't name " + odd +
                                                ": it holds a double quote"))
            << testing::PrintToString(unittest::shown);
        EXPECT_FALSE(fs::exists(response_file()));
        EXPECT_TRUE(script_steps().empty()) << testing::PrintToString(asm_script->lines);
        done_linker();
    }
}

/// Links the program for real with arm-none-eabi-ld; `overlays` adds an overlay and external
/// work RAM, kept by -k (--gc-sections drops what nothing references).
class BareMetalRealLink : public BareMetalLink {
  protected:
    void make_objects(const std::vector<const char*>& startups, bool overlays) {
        for (const char* name : startups)
            assemble(startup_text, unit_dir() + name + ".o");
        assemble(program_text(overlays), obj_dir() + "prog.o");
        if (overlays) linker_options = "--undefined=IW0 --undefined=EW";
    }
    /// "name addr lma size" of every section readelf lists with an address.
    static std::map<std::string, std::array<uint32_t, 3>> sections(const std::string& elf) {
        const std::string text = run_tool(find_tool("arm-none-eabi-objdump"), {"-h", elf}).output;
        std::map<std::string, std::array<uint32_t, 3>> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string index, name, size, vma, lma;
            if (words >> index >> name >> size >> vma >> lma && std::isdigit(index[0]))
                result[name] = {static_cast<uint32_t>(std::stoul(vma, nullptr, 16)),
                                static_cast<uint32_t>(std::stoul(lma, nullptr, 16)),
                                static_cast<uint32_t>(std::stoul(size, nullptr, 16))};
        }
        return result;
    }
    static uint32_t entry(const std::string& elf) {
        const std::string text = run_tool(find_tool("arm-none-eabi-readelf"), {"-h", elf}).output;
        const size_t at = text.find("Entry point address:");
        return at == std::string::npos
                   ? 0
                   : static_cast<uint32_t>(std::stoul(text.substr(at + 20), nullptr, 16));
    }
};

#define KQC_REQUIRE_NONE_EABI()                                                                    \
    KQC_REQUIRE_TOOL("arm-none-eabi-as");                                                          \
    KQC_REQUIRE_TOOL("arm-none-eabi-ld");                                                          \
    KQC_REQUIRE_TOOL("arm-none-eabi-objdump");                                                     \
    KQC_REQUIRE_TOOL("arm-none-eabi-readelf")

TEST_F(BareMetalRealLink, GbaRomImageWithAndWithoutOverlays) {
    KQC_REQUIRE_NONE_EABI();
    for (const bool overlays : {false, true}) {
        SCOPED_TRACE(overlays);
        select(system_arm_gba);
        make_objects({"prt0"}, overlays);
        feed_linker({obj_dir() + "prog.o"});
        ASSERT_TRUE(linker->link_program()) << testing::PrintToString(unittest::shown);
        EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
        EXPECT_FALSE(fs::exists(response_file()));
        const std::string elf = change_file_ext(exe(), ".elf");
        ASSERT_EQ(extract_file_ext(exe()), ".gba");
        EXPECT_EQ(entry(elf), 0x08000000u);
        auto s = sections(elf);
        ASSERT_TRUE(s.count(".text") && s.count(".data") && s.count(".pad"));
        EXPECT_EQ(s[".text"][0], 0x08000000u);
        // .data lies in IWRAM and loads in ROM; .pad loads last, after everything loaded.
        EXPECT_EQ(s[".data"][0], 0x03000000u);
        EXPECT_GE(s[".data"][1], 0x08000000u);
        uint32_t end = 0x08000000;
        for (const auto& [name, v] : s)
            if (name != ".pad" && v[1] >= 0x08000000u && v[2] != 0)
                end = std::max(end, v[1] + v[2]);
        EXPECT_GE(s[".pad"][1], end);
        if (overlays) {
            ASSERT_TRUE(s.count(".iwram0") && s.count(".ewram"));
            EXPECT_EQ(s[".ewram"][0], 0x02000000u);
            EXPECT_EQ(s[".ewram"][1], s[".iwram0"][1] + s[".iwram0"][2]);
            EXPECT_EQ(s[".pad"][1], s[".ewram"][1] + s[".ewram"][2]);
        }
        // A ROM of a few bytes that ends with the pad words, not one reaching down to IWRAM.
        const std::string rom = asmtest::read_text_file(exe());
        EXPECT_EQ(rom.size(), s[".pad"][1] + 8 - 0x08000000u);
        ASSERT_GE(rom.size(), 8u);
        EXPECT_EQ(rom.substr(rom.size() - 8), std::string("\x91\x7e\x5c\x3a\x4d\0\0\0", 8));
        done_linker();
        linker_options.clear();
    }
}

TEST_F(BareMetalRealLink, NdsProcessorsAndEmbedded) {
    KQC_REQUIRE_NONE_EABI();
    KQC_REQUIRE_TOOL("sh");
    // A stand-in ndstool on the utilities path shows its arguments arrive whole.
    const std::string tools = dir_ + "/tools";
    fs::create_directories(tools);
    {
        std::ofstream script(tools + "/ndstool");
        script << "#!/bin/sh\n[ \"$1\" = -c ] && [ \"$3\" = -9 ] && cp \"$4\" \"$2\"\n";
    }
    fs::permissions(tools + "/ndstool", fs::perms::owner_all);
    utilities_dir = tools + "/";
    struct RealCase {
        tsystem system;
        tapptype app;
        const char* startup;
        uint32_t code_address;
        std::vector<std::string> outputs; ///< extensions of the files the link leaves
    };
    const std::vector<RealCase> cases = {
        {system_arm_nds, app_arm9, "prt09", 0x02000000, {".arm9.elf", ".arm9.bin", ".nds"}},
        {system_arm_nds, app_arm7, "prt07", 0x03800000, {".arm7.elf", ".arm7.bin"}},
        {system_arm_embedded, app_cui, "prt0", 0, {".elf"}},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.startup);
        app_type = c.app;
        select(c.system);
        fs::remove(change_file_ext(exe(), ".nds")); // the ARM9 case's
        make_objects({c.startup}, false);
        feed_linker({obj_dir() + "prog.o"});
        ASSERT_TRUE(linker->link_program()) << testing::PrintToString(unittest::shown);
        EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
        for (const std::string& ext : c.outputs)
            EXPECT_TRUE(fs::exists(change_file_ext(exe(), ext))) << ext;
        if (c.app == app_arm7) {
            EXPECT_FALSE(fs::exists(change_file_ext(exe(), ".nds")));
        }
        const std::string elf = change_file_ext(exe(), c.outputs[0]);
        auto s = sections(elf);
        if (c.code_address != 0) {
            EXPECT_EQ(s[".text"][0] & 0xfff00000u, c.code_address);
        }
        EXPECT_EQ(entry(elf), s[".text"][0]);
        done_linker();
    }
}

TEST_F(BareMetalRealLink, FailingObjcopyRunsNoNdstool) {
    KQC_REQUIRE_NONE_EABI();
    KQC_REQUIRE_TOOL("sh");
    // ld is the real one under the prefix; objcopy fails; ndstool would leave a mark.
    const std::string tools = dir_ + "/tools";
    fs::create_directories(tools);
    fs::create_symlink(find_tool("arm-none-eabi-ld"), tools + "/arm-none-eabi-ld");
    for (const auto& [name, body] :
         {std::pair{"arm-none-eabi-objcopy", "exit 1"}, std::pair{"ndstool", "touch \"$0.ran\""}}) {
        std::ofstream(tools + "/" + name) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(tools + "/" + name, fs::perms::owner_all);
    }
    utilities_dir = tools + "/";
    app_type = app_arm9;
    select(system_arm_nds, tools + "/arm-none-eabi-");
    make_objects({"prt09"}, false);
    feed_linker({obj_dir() + "prog.o"});
    EXPECT_FALSE(linker->link_program());
    EXPECT_GT(error_count(), 0);
    EXPECT_TRUE(fs::exists(change_file_ext(exe(), ".arm9.elf")));
    EXPECT_FALSE(fs::exists(tools + "/ndstool.ran"));
    // The failure switched to script mode: the failed step is in the script, ndstool is not.
    EXPECT_EQ(script_steps(), std::vector<std::string>{"arm-none-eabi-objcopy "});
    EXPECT_FALSE(fs::exists(change_file_ext(exe(), ".nds")));
}

} // namespace
} // namespace kqc
