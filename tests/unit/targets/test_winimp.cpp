// Tests of the Windows CE import writer: the import library's members, its symbol index and
// each member's sections, bytes and relocations for three routines of one DLL (one by ordinal)
// and a variable of a second; the -WI import list as assembler text; a program linked by the
// compiler in both forms, its import directory read by pefile; and the DLL scanner on a DLL
// linked in-process.
#include "targets/t_winimp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "asmout/aggas.h"
#include "asmout/assemble.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "targets/link.h"
#include "tests/unit/targets/wince_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using objtest::bytes;

/// The program module "prog".
class WinImports : public wincetest::WinCEModule {
  protected:
    /// Three routines of one.dll (Alpha of odd length, Beta of even length, one by ordinal 12
    /// named as the parser names it) and a variable of sub/two.dll.
    void import_the_issue_case() {
        module_->add_external_import("one.dll", "Alpha", 0, false);
        module_->add_external_import("one.dll", "Beta", 0, false);
        module_->add_external_import("one.dll", "one.dll_index_12", 12, false);
        module_->add_external_import("sub/two.dll", "counter", 0, true);
    }

    std::string library() const { return module_->import_library_file_name; }

    /// The member of the import library that defines `symbol`, read back.
    std::unique_ptr<TObjData> member(const std::string& symbol) {
        tarobjectreader r(library());
        EXPECT_TRUE(r.open_member(symbol)) << symbol;
        TPECoffObjInput input;
        std::unique_ptr<TObjData> data = input.new_objdata(r.member_name);
        EXPECT_TRUE(input.read_objectfile(r, *data));
        return data;
    }
};

std::string hex_bytes(const TObjSection& sec) {
    std::ostringstream s;
    if (!sec.data) return s.str();
    std::vector<uint8_t> b(static_cast<size_t>(sec.size));
    sec.data->seek(0);
    sec.data->read(b.data(), sec.size);
    for (uint8_t c : b) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", c);
        s << h;
    }
    return s.str();
}

/// "offset:kind:target" of each relocation; a target section by its name.
std::string relocations(const TObjSection& sec) {
    std::string out;
    for (const auto& r : sec.relocations) {
        const std::string target = r->symbol ? r->symbol->name() : r->section->name();
        const char* kind = r->reloc_type == RELOC_RVA        ? "rva"
                           : r->reloc_type == RELOC_ABSOLUTE ? "abs"
                                                             : "?";
        out +=
            (out.empty() ? "" : " ") + std::to_string(r->data_offset) + ":" + kind + ":" + target;
    }
    return out;
}

/// "name@section" of the symbol, "name@" when it is undefined, with "global" or "local".
std::string placed(TObjData& d, const std::string& name) {
    auto* s = static_cast<TObjSymbol*>(d.symbols.find(name));
    if (!s) return "missing";
    return name + "@" + (s->section ? s->section->name() : "") + "+" + std::to_string(s->offset) +
           (s->binding == AB_GLOBAL  ? " global"
            : s->binding == AB_LOCAL ? " local"
                                     : " external");
}

TEST_F(WinImports, ArchiveMembersAndIndex) {
    import_the_issue_case();
    win_make_import_objects();
    ASSERT_EQ(error_count(), 0);
    EXPECT_EQ(library(), path("libimpprog.a"));
    EXPECT_TRUE(module_->link_other_static_libs.contains(library()));

    const asmtest::ToolRun listed =
        asmtest::run_tool(asmtest::find_tool("arm-none-eabi-ar"), {"t", library()});
    EXPECT_EQ(listed.exit_code, 0) << listed.output;
    EXPECT_EQ(listed.output,
              "impprog1h1.o\nimpprog1s2.o\nimpprog1s3.o\nimpprog1s4.o\nimpprog1t5.o\n"
              "impprog2h6.o\nimpprog2s7.o\nimpprog2t8.o\n");

    // The index names one global symbol per member, in member order; the DLL names lose
    // their directory part.
    const std::vector<std::pair<std::string, std::string>> index = {
        {"impprog_head_one.dll", "impprog1h1.o"},
        {"Alpha", "impprog1s2.o"},
        {"Beta", "impprog1s3.o"},
        {"one.dll_index_12", "impprog1s4.o"},
        {"impprog_dll_one.dll", "impprog1t5.o"},
        {"impprog_head_two.dll", "impprog2h6.o"},
        {"counter", "impprog2s7.o"},
        {"impprog_dll_two.dll", "impprog2t8.o"}};
    tarobjectreader r(library());
    ASSERT_EQ(r.archive_symbols.count(), static_cast<int32_t>(index.size()));
    for (size_t i = 0; i < index.size(); ++i) {
        EXPECT_EQ(r.archive_symbols.name_at(static_cast<int32_t>(i)), index[i].first);
        ASSERT_TRUE(r.open_member(index[i].first));
        EXPECT_EQ(r.member_name, index[i].second) << index[i].first;
        r.close_member();
    }
}

TEST_F(WinImports, MemberSectionsBytesAndRelocations) {
    import_the_issue_case();
    win_make_import_objects();
    ASSERT_EQ(error_count(), 0);
    struct section_case {
        const char* member_symbol;
        const char* section;
        const char* bytes;
        const char* relocations;
    };
    const section_case cases[] = {
        // Head: the directory entry, the tables' start symbols.
        {"impprog_head_one.dll", ".idata$2", "0000000000000000000000000000000000000000",
         "0:rva:.idata$4 12:rva:impprog_dll_one.dll 16:rva:.idata$5"},
        {"impprog_head_one.dll", ".idata$4", "", ""},
        {"impprog_head_one.dll", ".idata$5", "", ""},
        // Odd name length: no padding after the zero byte.
        {"Alpha", ".idata$6", "0000416c70686100", ""},
        {"Alpha", ".idata$4", "00000000", "0:rva:.idata$6"},
        {"Alpha", ".idata$5", "00000000", "0:rva:.idata$6"},
        {"Alpha", ".idata$7", "00000000", "0:rva:impprog_head_one.dll"},
        {"Alpha", ".text", "00c09fe500f09ce500000000", "8:abs:.idata$5"},
        // Even name length: one more zero byte.
        {"Beta", ".idata$6", "0000426574610000", ""},
        // By ordinal: the flag and the ordinal in the lookup table, hint 12 and no name.
        {"one.dll_index_12", ".idata$6", "0c000000", ""},
        {"one.dll_index_12", ".idata$4", "0c000080", ""},
        {"one.dll_index_12", ".idata$5", "00000000", "0:rva:.idata$6"},
        {"one.dll_index_12", ".text", "00c09fe500f09ce500000000", "8:abs:.idata$5"},
        // Tail: the tables' ends and the DLL name.
        {"impprog_dll_one.dll", ".idata$4", "00000000", ""},
        {"impprog_dll_one.dll", ".idata$5", "00000000", ""},
        {"impprog_dll_one.dll", ".idata$7", "6f6e652e646c6c00", ""},
        // A variable: no stub.
        {"counter", ".text", "", ""},
        {"counter", ".idata$5", "00000000", "0:rva:.idata$6"},
        {"counter", ".idata$6", "0000636f756e74657200", ""},
        {"impprog_dll_two.dll", ".idata$7", "74776f2e646c6c00", ""},
    };
    for (const section_case& c : cases) {
        SCOPED_TRACE(std::string(c.member_symbol) + " " + c.section);
        std::unique_ptr<TObjData> d = member(c.member_symbol);
        TObjSection& sec = section(*d, c.section);
        EXPECT_EQ(hex_bytes(sec), c.bytes);
        EXPECT_EQ(relocations(sec), c.relocations);
    }

    std::unique_ptr<TObjData> head = member("impprog_head_one.dll");
    EXPECT_EQ(placed(*head, "impprog_names_one.dll"), "impprog_names_one.dll@.idata$4+0 global");
    EXPECT_EQ(placed(*head, "impprog_fixup_one.dll"), "impprog_fixup_one.dll@.idata$5+0 global");
    std::unique_ptr<TObjData> alpha = member("Alpha");
    EXPECT_EQ(placed(*alpha, "Alpha"), "Alpha@.text+0 global");
    EXPECT_EQ(placed(*alpha, "impprog_1"), "impprog_1@.idata$6+0 local");
    EXPECT_EQ(placed(*alpha, "impprog_Alpha"), "impprog_Alpha@.idata$5+0 local");
    // The hint/name symbols are numbered across both DLLs.
    std::unique_ptr<TObjData> counter = member("counter");
    EXPECT_EQ(placed(*counter, "counter"), "counter@.idata$5+0 global");
    EXPECT_EQ(placed(*counter, "impprog_4"), "impprog_4@.idata$6+0 local");
}

// ---------------------------------------------------------------------------------------------
// The import list (-WI)

class WinImportList : public WinImports {
  protected:
    /// The module's text as the GNU assembler writer writes it.
    std::string text() {
        std::unique_ptr<TAssembler> a = assembler_class_registry[as_gas](false);
        auto* g = dynamic_cast<TGNUAssembler*>(a.get());
        EXPECT_NE(g, nullptr);
        g->asm_file_name = path("prog.s");
        g->open_asm_file(cut_normal);
        g->write_asm_list();
        g->close_asm_file();
        return asmtest::read_text_file(path("prog.s"));
    }
};

TEST_F(WinImportList, TablesAndStubsAsAssemblerText) {
    import_the_issue_case();
    import_section_flag = true;
    TImportLibWin writer;
    writer.generate_lib();
    EXPECT_FALSE(fs::exists(library()));
    EXPECT_FALSE(module_->link_other_static_libs.contains(library()));
    const std::string patterns = R"(CHECK: .section .idata$2
CHECK-NEXT: .rva [[LOOKUP:.Lj[0-9]+]]
CHECK-NEXT: .long 0
CHECK-NEXT: .long 0
CHECK-NEXT: .rva [[NAME:.Lj[0-9]+]]
CHECK-NEXT: .rva [[ADDR:.Lj[0-9]+]]
CHECK: .section .idata$4
CHECK-NEXT: [[LOOKUP]]:
CHECK-NEXT: .rva [[HALPHA:.Lj[0-9]+]]
CHECK-NEXT: .rva [[HBETA:.Lj[0-9]+]]
CHECK-NEXT: .long -2147483636
CHECK-NEXT: .long 0
CHECK: .section .idata$5
CHECK-NEXT: [[ADDR]]:
CHECK: .globl Alpha
CHECK-NEXT: Alpha:
CHECK-NEXT: ldr r12,[[WORD:.Lj[0-9]+]]
CHECK-NEXT: ldr r15,[r12]
CHECK-NEXT: [[WORD]]:
CHECK-NEXT: .long [[SLOT:.Lj[0-9]+]]
CHECK: .section .idata$5
CHECK-NEXT: [[SLOT]]:
CHECK-NEXT: .rva [[HALPHA]]
CHECK: .globl one.dll_index_12
CHECK: .rva [[HORD:.Lj[0-9]+]]
CHECK-NEXT: .long 0
CHECK: .section .idata$6
CHECK-NEXT: [[HALPHA]]:
CHECK-NEXT: .short 0
CHECK-NEXT: .ascii "Alpha\000"
CHECK-NEXT: .balign 2,0
CHECK-NEXT: [[HBETA]]:
CHECK-NEXT: .short 0
CHECK-NEXT: .ascii "Beta\000"
CHECK-NEXT: .balign 2,0
CHECK-NEXT: [[HORD]]:
CHECK-NEXT: .short 12
CHECK-NEXT: .ascii "\000"
CHECK: .section .idata$7
CHECK-NEXT: [[NAME]]:
CHECK-NEXT: .ascii "one.dll\000"
CHECK: .section .idata$5
CHECK-NEXT: {{.Lj[0-9]+}}:
CHECK-NEXT: .globl counter
CHECK-NEXT: counter:
CHECK-NEXT: .rva
CHECK-NEXT: .long 0
CHECK: .ascii "sub/two.dll\000"
)";
    EXPECT_EQ(asmtest::file_check(text(), patterns), "");
}

TEST_F(WinImportList, DebugInformationNamesEachSlotOnce) {
    current_settings.module_switches.include(cs_debuginfo);
    module_->add_external_import("one.dll", "Same", 0, false);
    module_->add_external_import("two.dll", "Same", 0, false);
    win_make_import_asm();
    const std::string patterns = R"(CHECK: __imp_Same:
CHECK-NOT: .globl __imp_Same
CHECK: __imp_Same_1:
)";
    EXPECT_EQ(asmtest::file_check(text(), patterns), "");
}

// ---------------------------------------------------------------------------------------------
// A program linked by the compiler

/// The import lines pefile reads of `exe`, without their address-table places.
std::vector<std::string> imports_of(const std::string& exe) {
    const asmtest::ToolRun r = asmtest::run_tool(
        "/usr/bin/python3",
        {std::string(KQC_SOURCE_DIR) + "/tests/unit/asmout/data/pe_dump.py", exe});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::vector<std::string> lines;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("import ")) lines.push_back(line.substr(0, line.find(" iat=")));
    return lines;
}

TEST(WinImportProgram, BothFormsLinkIntoTheImportDirectory) {
    const std::string dir = asmtest::scratch_dir();
    asmtest::write_text_file(dir + "/imp.pas", R"(program imp;
function GetTickCount: LongWord; external 'coredll.dll' name 'GetTickCount';
procedure ByNr; external 'coredll.dll' index 12;
var thevar: LongInt; external 'other.dll' name 'TheVar';
begin
  if (GetTickCount = 0) and (thevar = 0) then ByNr;
end.
)");
    const auto link = [&](std::vector<std::string> options) {
        for (const char* o : {"-Twince", "-FE", "-FU"})
            options.push_back(std::string(o) + (o[1] == 'F' ? dir : ""));
        options.push_back(dir + "/imp.pas");
        const asmtest::ToolRun r = asmtest::run_tool(KQC_COMPILER, options);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        return imports_of(dir + "/imp.exe");
    };
    // The run-time library imports from coredll.dll as well; the program's three are these.
    const auto own = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.find("GetTickCount") != std::string::npos ||
                l.find("ordinal=") != std::string::npos || l.find("TheVar") != std::string::npos)
                out.push_back(l);
        return out;
    };
    const std::vector<std::string> expected = {"import coredll.dll name=GetTickCount hint=0",
                                               "import coredll.dll ordinal=12",
                                               "import other.dll name=TheVar hint=0"};
    // Assembled from the import list.
    EXPECT_EQ(own(link({"-WI"})), expected);
    EXPECT_FALSE(fs::exists(dir + "/libimpimp.a"));
    // The import library is written; the in-process linker builds the tables itself.
    std::vector<std::string> from_library = own(link({}));
    EXPECT_TRUE(fs::exists(dir + "/libimpimp.a"));
    std::sort(from_library.begin(), from_library.end());
    EXPECT_EQ(from_library, expected);
}

// ---------------------------------------------------------------------------------------------
// The DLL scanner

/// The DLL "my.dll" in the library path, linked from this module with the exports alpha, beta
/// and gamma; the module then scans it as a program would.
class WinDllScanner : public wincetest::ExportingModule {
  protected:
    void SetUp() override {
        ExportingModule::SetUp();
        for (const char* name : {"alpha", "beta", "gamma"})
            add({name});
        writer_.generate_lib();
        TPECoffexeoutput out;
        ASSERT_TRUE(link_dll(out, "my.dll"));
        saved_library_path_ = std::move(library_search_path);
        library_search_path = std::make_unique<TSearchPathList>();
        library_search_path->add_path(dir_, false);
        unittest::clear_shown();
    }
    void TearDown() override {
        library_search_path = std::move(saved_library_path_);
        dllscanner_class_registry[system_arm_wince] = nullptr;
        target_info.flags.exclude(tf_has_dllscanner);
        ExportingModule::TearDown();
    }

    void unresolved(std::initializer_list<const char*> names) {
        for (const char* name : names)
            module_->external_routines.add(name, nullptr);
    }
    std::vector<std::string> still_unresolved() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < module_->external_routines.count(); ++i)
            out.push_back(module_->external_routines.name_at(i));
        return out;
    }
    /// "dll: name ordinal" per import, the DLL by its file name.
    std::vector<std::string> imports() const {
        std::vector<std::string> out;
        for (TImportLibrary* library : libraries())
            for (int32_t i = 0; i < library->import_symbol_list.count(); ++i) {
                auto* imp = static_cast<TImportSymbol*>(library->import_symbol_list.get(i));
                out.push_back(library->name() + ": " + imp->name() + " " +
                              std::to_string(imp->ordinal) + (imp->is_var ? " var" : ""));
            }
        return out;
    }
    std::vector<TImportLibrary*> libraries() const {
        std::vector<TImportLibrary*> out;
        for (int32_t i = 0; i < module_->import_libraries.count(); ++i)
            out.push_back(static_cast<TImportLibrary*>(module_->import_libraries.get(i)));
        return out;
    }

  private:
    std::unique_ptr<TSearchPathList> saved_library_path_;
};

TEST_F(WinDllScanner, ImportsOnlyTheNamesTheModuleLacks) {
    unresolved({"gamma", "missing", "alpha"});
    TDLLScannerWin scanner;
    // Without an extension the name gets ".dll".
    EXPECT_TRUE(scanner.scan("my"));
    // In the DLL's export order, from the DLL's full path.
    EXPECT_EQ(imports(), (std::vector<std::string>{path("my.dll") + ": alpha 0",
                                                   path("my.dll") + ": gamma 0"}));
    EXPECT_EQ(still_unresolved(), std::vector<std::string>{"missing"});

    // Nothing left that the DLL exports.
    EXPECT_FALSE(scanner.scan("my.dll"));
    EXPECT_EQ(imports().size(), 2u);
    EXPECT_EQ(still_unresolved(), std::vector<std::string>{"missing"});
}

TEST_F(WinDllScanner, CImportLibraryOrOtherExtensionIsNotTheDll) {
    unresolved({"alpha"});
    TDLLScannerWin scanner;
    // A name with an extension keeps it: my.lib is no DLL here.
    EXPECT_FALSE(scanner.scan("my.lib"));
    EXPECT_TRUE(unittest::was_shown("my.lib"));
    objtest::write_file(path("libmy.a"), {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'});
    EXPECT_FALSE(scanner.scan("my"));
    EXPECT_TRUE(imports().empty());
    EXPECT_EQ(still_unresolved(), std::vector<std::string>{"alpha"});
}

TEST_F(WinDllScanner, ModuleEndKeepsTheLibrariesNothingCameFrom) {
    unresolved({"beta"});
    module_->link_other_shared_libs.add("my", link_always);
    module_->link_other_shared_libs.add("absent", link_always);
    // Only a target that asks for it scans.
    scan_shared_libraries(*module_);
    EXPECT_EQ(module_->link_other_shared_libs.count(), 2);
    EXPECT_TRUE(imports().empty());

    target_info.flags.include(tf_has_dllscanner);
    unittest::expect_internal_error([&] { scan_shared_libraries(*module_); }, 200104121);
    register_dll_scanner(system_arm_wince, new_dll_scanner_win);
    module_->link_other_shared_libs.clear();
    module_->link_other_shared_libs.add("my", link_always);
    module_->link_other_shared_libs.add("absent", link_always);
    scan_shared_libraries(*module_);
    EXPECT_EQ(imports(), std::vector<std::string>{path("my.dll") + ": beta 0"});
    EXPECT_FALSE(module_->link_other_shared_libs.contains("my"));
    EXPECT_TRUE(module_->link_other_shared_libs.contains("absent"));
    EXPECT_EQ(module_->link_other_shared_libs.count(), 1);
}

} // namespace
} // namespace kqc
