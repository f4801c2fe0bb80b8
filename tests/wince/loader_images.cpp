// The loader (tests/wince/loader) on PE images linked in-process from hand-encoded ARM code: a
// program calling coredll.dll through its thunks (the entry's parameters, the UTF-16 command
// line, the exit through TerminateProcess), two DLLs of the same image base (the second mapped
// elsewhere and relocated) bound by name and by ordinal, attached and detached, and the images
// and imports it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/asmout/link_fixture.h"

namespace kqc {
namespace {

using objtest::routine;

/// Hand-encoded ARM code: instruction words, then a pool of the absolute addresses that
/// `load_address` loads.
struct tarmcode {
    std::vector<uint32_t> words;
    std::vector<std::pair<size_t, std::string>> loads; ///< instruction index, symbol

    tarmcode& op(uint32_t w) {
        words.push_back(w);
        return *this;
    }
    /// ldr rd, =symbol
    tarmcode& load_address(uint32_t rd, const std::string& symbol) {
        loads.emplace_back(words.size(), symbol);
        return op(0xE59F0000 | (rd << 12));
    }
    /// Calls `symbol` through ip as ARMv4 code does: mov lr, pc; mov pc, ip.
    tarmcode& call(const std::string& symbol) {
        return load_address(12, symbol).op(0xE1A0E00F).op(0xE1A0F00C);
    }
    /// WriteFile(handle in r0, buffer at `symbol`, `count` bytes, written at sp+4, nil at sp),
    /// the handle kept in r4.
    tarmcode& write_file(const std::string& symbol, uint32_t count) {
        op(0xE1A04000); // mov r4, r0
        load_address(1, symbol);
        op(0xE3A02000 | count); // mov r2, #count
        return op(0xE28D3004).op(0xE3A0C000).op(0xE58DC000).call("WriteFile").op(0xE1A00004);
    }
    /// r0 := the handle of standard output.
    tarmcode& standard_output() { return op(0xE3A00001).call("_getstdfilex").call("_fileno"); }

    /// The code as routine `name` of the current section, its pool after it.
    void place(TObjData& d, const std::string& name) {
        std::vector<uint32_t> out = words;
        for (size_t k = 0; k < loads.size(); ++k) {
            const size_t at = loads[k].first;
            const size_t literal = (words.size() + k) * 4;
            out[at] |= static_cast<uint32_t>(literal - (at * 4 + 8));
        }
        routine(d, name, out);
        for (const auto& [at, symbol] : loads)
            objtest::address_of(d, symbol);
    }
};

constexpr uint32_t push_r4_r7_lr = 0xE92D40F0, pop_r4_r7_pc = 0xE8BD80F0;
constexpr uint32_t reserve_8 = 0xE24DD008, release_8 = 0xE28DD008;

/// A further import of coredll.dll: its name in the image, and its ordinal (0: by name).
struct tmoreimport {
    std::string name;
    int32_t ordinal = 0;
};

/// The four coredll.dll routines the images call, and `more`.
void import_coredll(TFPHashObjectList& imports, const std::vector<tmoreimport>& more = {}) {
    auto* lib = new TImportLibrary(&imports, "coredll.dll");
    for (const char* n : {"_getstdfilex", "_fileno", "WriteFile", "TerminateProcess"})
        new TImportSymbol(&lib->import_symbol_list, n, 0, false);
    for (const tmoreimport& m : more)
        new TImportSymbol(&lib->import_symbol_list, m.name, m.ordinal, false);
}

/// An export directory of `dll` giving `names` the ordinals from `base` on.
void export_directory(TObjData& d, const std::string& dll, uint32_t base,
                      const std::vector<std::string>& names) {
    d.create_section_for_type(sec_edata, "", secorder_default);
    TObjSymbol* start = d.define_symbol("export_start_" + dll, AB_LOCAL, AT_DATA);
    const auto rva = [&](uint32_t offset) {
        d.write_reloc(static_cast<int32_t>(offset), 4, start, RELOC_RVA);
    };
    const auto word = [&](uint32_t v) {
        uint8_t b[4];
        put_le32(b, v);
        d.write_bytes(b, 4);
    };
    const uint32_t n = static_cast<uint32_t>(names.size());
    const uint32_t functions = 40, name_table = functions + 4 * n, ordinals = name_table + 4 * n;
    uint32_t strings = ordinals + 2 * n;
    strings += strings % 4;
    std::string text = dll + '\0';
    word(0);
    word(0);
    word(0);
    rva(strings);
    word(base);
    word(n);
    word(n);
    rva(functions);
    rva(name_table);
    rva(ordinals);
    for (const std::string& name : names)
        d.write_reloc(0, 4, d.symbol_by_name(name), RELOC_RVA);
    for (const std::string& name : names) {
        rva(strings + static_cast<uint32_t>(text.size()));
        text += name + '\0';
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t ordinal[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        d.write_bytes(ordinal, 2);
    }
    if ((2 * n) % 4 != 0) d.write_bytes("\0\0", 2);
    d.write_bytes(text.data(), static_cast<int32_t>(text.size()));
}

class LoaderImages : public objtest::ObjTest {
  protected:
    void SetUp() override {
        objtest::ObjTest::SetUp();
        KQC_REQUIRE_TOOL("qemu-arm");
    }

    /// Links the objects filled by `fill` into `image` beside the others, with the imports
    /// `imports` adds. The object is written in one pass, so `fill` defines the data before
    /// the code that takes its addresses.
    void link(const std::string& image, bool dll,
              const std::function<void(TFPHashObjectList&)>& imports,
              const std::function<void(TPECoffObjData&)>& fill, const std::string& base = "") {
        objtest::tlinkrun run;
        TPECoffObjData d(image + ".o");
        fill(d);
        objtest::write_object(d, path(image + ".o"));
        run.objects = {path(image + ".o")};
        imports(run.imports);
        run.shared_library = dll;
        if (dll) run.image_base = "$10000000";
        if (!base.empty()) run.image_base = base;
        run.exe_file = path(image);
        TPECoffexeoutput out;
        ASSERT_TRUE(run.run(out)) << (unittest::shown.empty() ? "" : unittest::shown.back());
    }

    /// A program whose entry writes its instance, previous instance and show command, then
    /// the 16 bytes of the command line from r2, and ends with TerminateProcess(current, 7);
    /// `more` are further coredll.dll imports, whose addresses its data holds; `base` another
    /// image base.
    void link_echo_program(const std::vector<tmoreimport>& more = {},
                           const std::string& base = "") {
        link(
            "echo.exe", false, [&](TFPHashObjectList& imports) { import_coredll(imports, more); },
            [&](TPECoffObjData& d) {
                d.set_section(d.find_section(".bss"));
                d.define_symbol("entry_words", AB_GLOBAL, AT_DATA);
                d.alloc(12);
                d.set_section(d.find_section(".data"));
                for (const tmoreimport& m : more)
                    objtest::address_of(d, m.name);
                d.set_section(d.find_section(".text"));
                tarmcode c;
                c.op(push_r4_r7_lr).op(reserve_8);
                c.op(0xE1A05001)
                    .op(0xE1A06002)
                    .op(0xE1A07003); // mov r5, r1; mov r6, r2; mov r7, r3
                c.op(0xE1A04000)
                    .load_address(0, "entry_words")
                    .op(0xE88000B0); // stmia r0, {r4, r5, r7}
                c.standard_output().write_file("entry_words", 12);
                c.op(0xE1A01006)
                    .op(0xE3A02010)
                    .op(0xE28D3004)
                    .op(0xE3A0C000)
                    .op(0xE58DC000)
                    .call("WriteFile");
                c.op(0xE3A00042).op(0xE3A01007).call("TerminateProcess");
                c.op(0xE3A00063).op(release_8).op(pop_r4_r7_pc); // not reached: 99
                c.place(d, "start");
            },
            base);
    }

    /// A DLL at 0x10000000 whose entry writes the reason's digit and `tag`, returning true,
    /// and which exports `value` from ordinal `base` on, answering the word `result` of its data.
    void link_dll(const std::string& name, char tag, const std::string& value, uint32_t base,
                  char result) {
        link(
            name, true, [](TFPHashObjectList& imports) { import_coredll(imports); },
            [&](TPECoffObjData& d) {
                d.set_section(d.find_section(".data"));
                d.define_symbol("reason", AB_GLOBAL, AT_DATA);
                const uint8_t reason[4] = {'?', static_cast<uint8_t>(tag), 0, 0};
                d.write_bytes(reason, 4);
                d.define_symbol("result", AB_GLOBAL, AT_DATA);
                const uint8_t word[4] = {static_cast<uint8_t>(result), 0, 0, 0};
                d.write_bytes(word, 4);
                d.set_section(d.find_section(".text"));
                tarmcode entry;
                entry.op(push_r4_r7_lr).op(reserve_8).op(0xE2815030); // add r5, r1, #'0'
                entry.load_address(0, "reason").op(0xE5C05000);       // strb r5, [r0]
                entry.standard_output().write_file("reason", 2);
                entry.op(0xE3A00001).op(release_8).op(pop_r4_r7_pc); // true
                entry.place(d, "start");
                tarmcode v;
                v.load_address(0, "result")
                    .op(0xE5900000)
                    .op(0xE1A0F00E); // ldr r0, [r0]; mov pc, lr
                v.place(d, value);
                export_directory(d, name, base, {value});
            });
    }

    /// A program calling first_value of first.dll by name and second.dll's ordinal 5, writing
    /// both answers and returning 3.
    void link_dll_program(const std::string& first_dll) {
        link_dll("second.dll", 's', "second_value", 5, 'S');
        const auto imports = [&](TFPHashObjectList& list) {
            import_coredll(list);
            new TImportSymbol(&(new TImportLibrary(&list, first_dll))->import_symbol_list,
                              "first_value", 0, false);
            new TImportSymbol(&(new TImportLibrary(&list, "second.dll"))->import_symbol_list,
                              "second_value", 5, false);
        };
        link("both.exe", false, imports, [](TPECoffObjData& d) {
            d.set_section(d.find_section(".bss"));
            d.define_symbol("answers", AB_GLOBAL, AT_DATA);
            d.alloc(4);
            d.set_section(d.find_section(".text"));
            tarmcode c;
            c.op(push_r4_r7_lr).op(reserve_8);
            c.call("first_value").load_address(1, "answers").op(0xE5C10000);  // strb r0, [r1]
            c.call("second_value").load_address(1, "answers").op(0xE5C10001); // strb r0, [r1, #1]
            c.standard_output().write_file("answers", 2);
            c.op(0xE3A00003).op(release_8).op(pop_r4_r7_pc);
            c.place(d, "start");
        });
    }

    /// The echo program, changed by `damage`, as bad.exe.
    void damage_echo(const std::function<void(objtest::bytes&)>& damage) {
        link_echo_program();
        objtest::bytes b = objtest::read_file(path("echo.exe"));
        damage(b);
        objtest::write_file(path("bad.exe"), b);
    }

    asmtest::ToolRun load(const std::string& image, const std::vector<std::string>& args = {}) {
        std::vector<std::string> all{path(image)};
        all.insert(all.end(), args.begin(), args.end());
        return asmtest::run_under_qemu(KQC_WCELOAD, all);
    }
};

TEST_F(LoaderImages, ProgramGetsItsEntryParametersAndCallsCoredll) {
    link_echo_program();
    const asmtest::ToolRun r = load("echo.exe", {"a b", "c"});
    const std::string words("\0\0\1\0\0\0\0\0\5\0\0\0", 12);
    const std::string line("\"\0a\0 \0b\0\"\0 \0c\0\0\0", 16);
    EXPECT_EQ(r.output, words + line);
    EXPECT_EQ(r.exit_code, 7);
}

// The second DLL cannot have the base the first took: it is mapped elsewhere, and only its base
// relocations make its code read its own data. Each DLL is attached once when loaded and
// detached at the end, the last first.
TEST_F(LoaderImages, DllsOfOneBaseAreBoundByNameAndOrdinal) {
    link_dll("first.dll", 'f', "first_value", 1, 'F');
    link_dll_program("first.dll");
    const asmtest::ToolRun r = load("both.exe");
    EXPECT_EQ(r.output, "1f1sFS0s0f");
    EXPECT_EQ(r.exit_code, 3);
}

TEST_F(LoaderImages, RefusedImagesAndImports) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string image, message;
        int exit_code;
    };
    const std::vector<Case> cases = {
        {"a coredll.dll routine the library does not import",
         [&] { link_echo_program({{"MessageBoxW"}}); }, "echo.exe",
         "echo.exe: coredll.dll has no MessageBoxW for this loader\n", 127},
        {"a coredll.dll routine by ordinal",
         [&] {
             link_echo_program({{"by_ordinal", 12}});
         },
         "echo.exe", "echo.exe: coredll.dll has no ordinal $0000000C for this loader\n", 127},
        {"a DLL missing", [&] { link_dll_program("gone.dll"); }, "both.exe",
         "both.exe: DLL gone.dll not found beside it\n", 127},
        {"a DLL as the program", [&] { link_dll("first.dll", 'f', "first_value", 1, 'F'); },
         "first.dll", "first.dll: a DLL, not a program\n", 126},
        {"no PE image", [&] { asmtest::write_text_file(path("text.exe"), std::string(100, 'x')); },
         "text.exe", "text.exe: not a PE image (DOS header)\n", 126},
        {"the base taken, no base relocations", [&] { link_echo_program({}, "$40000000"); },
         "echo.exe",
         "echo.exe: cannot be mapped at its base $40000000 and has no base relocations\n", 126},
        {"cut short", [&] { damage_echo([](objtest::bytes& b) { b.resize(0x410); }); }, "bad.exe",
         "bad.exe: section $00000001 outside the image or the file\n", 126},
        {"headers without the section table",
         [&] {
             damage_echo([](objtest::bytes& b) {
                 b[0xD4] = 0x40;
                 b[0xD5] = 0;
             });
         },
         "bad.exe", "bad.exe: not a PE image (headers size)\n", 126},
        {"another machine", [&] { damage_echo([](objtest::bytes& b) { b[0x84] = 0x4C; }); },
         "bad.exe", "bad.exe: not an ARM image (machine $0000014C)\n", 126},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const asmtest::ToolRun r = load(c.image);
        EXPECT_EQ(r.output, "wceload: " + path(c.message));
        EXPECT_EQ(r.exit_code, c.exit_code);
    }
}

} // namespace
} // namespace kqc
