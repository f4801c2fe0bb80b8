// The Windows CE internal linker: its script in each variant (program and library, GUI and
// console, -WB, names with blanks, shared libraries found or not), the reading of script lines,
// the imports it collects, and whole links of PE-COFF objects written by the compiler's COFF
// writer, read back by pefile: a program (image base, subsystem, entry point, imports with
// their thunks, exception entries, no base relocations) and a DLL (base relocations, its own
// image base), the link map, the size messages, and a failed link that leaves no image.
#include "targets/t_win.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "infra/globals.h"
#include "infra/systems.h"
#include "symbols/fmodule.h"
#include "tests/unit/asmout/link_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using objtest::address_of;
using objtest::has_line;
using objtest::routine;

// Builds the lowercase, unpadded form that the dump's lines use, so 8 becomes "0x8" and 0 becomes
// "0x0"; the tests compare whole lines, and a padded number would not match.
std::string hex(uint32_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// Puts the globals a link reads into a known state before each test and undoes it afterwards, so
// that one test's application type, image base or search path cannot reach the next.
class WinceLinker : public objtest::ObjTest {
  protected:
    void SetUp() override {
        ObjTest::SetUp();
        saved_app_type_ = app_type;
        app_type = app_gui;
        // An empty image base stands for "no -WB given": the script then falls back to $10000 for
        // a program and $10000000 for a library.
        image_base.reset();
        library_search_path = std::make_unique<TSearchPathList>();
        module_ = std::make_unique<tmodule>(nullptr, path("prog.pas"), false);
        module_->set_file_names(path("prog.pas"), false);
        // The global is a plain pointer and module_ stays the owner, so TearDown has to clear it
        // before it destroys the module.
        current_module = module_.get();
    }
    void TearDown() override {
        current_module = nullptr;
        module_.reset();
        library_search_path.reset();
        image_base.reset();
        app_type = saved_app_type_;
        ObjTest::TearDown();
    }

    /// The script of a link of `linker`'s lists.
    static std::vector<std::string> script_of(TInternalLinkerWin& linker, bool library) {
        // The flag has to be set before the script is written, because the ISSHAREDLIBRARY line,
        // the entry name and the default image base depend on it. Writing also empties the
        // linker's object and library lists, so a second call on the same linker would not give
        // the same script.
        linker.is_shared_library = library;
        linker.write_internal_link_script();
        return linker.linker_script;
    }

    std::unique_ptr<tmodule> module_;

  private:
    tapptype saved_app_type_ = app_cui;
};

// ---------------------------------------------------------------------------------------------
// The script

TEST_F(WinceLinker, ScriptVariants) {
    // One byte is enough for the library here: the test writes scripts and links nothing, so the
    // file only has to be found through the search path.
    fs::create_directories(path("libs"));
    objtest::write_file(path("libs/libfound.a"), {'!'});
    library_search_path->add_path(path("libs"), false);
    struct tcase {
        const char* name;
        bool library;
        tapptype app;
        std::optional<std::string> base;
        std::vector<std::string> objects, statics, shared;
        std::vector<std::string> head; ///< the lines before the fixed layout
    };
    const std::string blank_obj = path("my dir/a b.o");
    // The -WB text is carried over as given, without normalising case or leading zeros: "00beef"
    // becomes "$00beef". A quote inside a name forces quoting even without a blank and is doubled,
    // so q"uote.o is written as "q""uote.o".
    const std::vector<tcase> cases = {
        {"program, GUI by default", false, app_gui, {}, {"main.o", "sys.o"}, {}, {},
         {"READOBJECT main.o", "READOBJECT sys.o", "ENTRYNAME _WinMainCRTStartup", "IMAGEBASE $10000"}},
        {"console program", false, app_cui, {}, {"main.o"}, {}, {},
         {"READOBJECT main.o", "ENTRYNAME _mainCRTStartup", "IMAGEBASE $10000"}},
        {"GUI library", true, app_gui, {}, {"lib.o"}, {}, {},
         {"READOBJECT lib.o", "ISSHAREDLIBRARY", "ENTRYNAME _DLLWinMainCRTStartup",
          "IMAGEBASE $10000000"}},
        {"console library", true, app_cui, {}, {"lib.o"}, {}, {},
         {"READOBJECT lib.o", "ISSHAREDLIBRARY", "ENTRYNAME _DLLMainCRTStartup", "IMAGEBASE $10000000"}},
        {"-WB program", false, app_gui, "2A0000", {"main.o"}, {}, {},
         {"READOBJECT main.o", "ENTRYNAME _WinMainCRTStartup", "IMAGEBASE $2A0000"}},
        {"-WB library", true, app_gui, "00beef", {"lib.o"}, {}, {},
         {"READOBJECT lib.o", "ISSHAREDLIBRARY", "ENTRYNAME _DLLWinMainCRTStartup", "IMAGEBASE $00beef"}},
        {"names with blanks and a quote", false, app_gui, {}, {blank_obj, "q\"uote.o"}, {path("lib x.a")}, {},
         {"READOBJECT \"" + blank_obj + "\"", "READOBJECT \"q\"\"uote.o\"",
          "READSTATICLIBRARY \"" + path("lib x.a") + "\"", "ENTRYNAME _WinMainCRTStartup",
          "IMAGEBASE $10000"}},
        {"shared libraries found and not", false, app_gui, {}, {"main.o"}, {"libpart.a"},
         {"found", "missing"},
         {"READOBJECT main.o", "READSTATICLIBRARY libpart.a", "READSTATICLIBRARY " + path("libs/libfound.a"),
          "ENTRYNAME _WinMainCRTStartup", "IMAGEBASE $10000"}},
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of the previous case are dropped, so that the check for the "not found" message
        // sees this case's output alone.
        unittest::clear_shown();
        // Both globals must hold the case's values before the script is written; TearDown puts
        // them back once the loop is over.
        app_type = c.app;
        image_base = c.base;
        TInternalLinkerWin linker;
        for (const auto& o : c.objects)
            linker.object_files.add(o);
        for (const auto& s : c.statics)
            linker.static_libraries.add(s);
        for (const auto& s : c.shared)
            linker.shared_libraries.add(s);
        const std::vector<std::string> script = script_of(linker, c.library);
        // The fixed layout adds 65 lines to whatever the case puts in front: the console program
        // has a head of 3 lines and so a script of 68. This is an ASSERT because the next check
        // takes the first head.size() lines and needs them to exist.
        ASSERT_EQ(script.size(), c.head.size() + 65);
        EXPECT_EQ(std::vector<std::string>(script.begin(), script.begin() + c.head.size()), c.head);
        EXPECT_TRUE(linker.object_files.empty() && linker.static_libraries.empty() &&
                    linker.shared_libraries.empty());
        // A library that is not found gives a message and no script line, which is why the head of
        // that case names libfound.a alone. In the other cases the message must be absent.
        const bool missing = std::find(c.shared.begin(), c.shared.end(), "missing") != c.shared.end();
        EXPECT_EQ(unittest::was_shown_exactly("Import library not found for missing"), missing);
        // Every name comes back whole from the script's reader.
        for (size_t i = 0; i < c.objects.size(); ++i)
            EXPECT_EQ(parse_script_line(script[i]).argument, c.objects[i]);
    }
}

// The fixed layout: the import directory closed after .idata$2 and .idata$3, the tables in
// ascending order, code first, symbols last.
TEST_F(WinceLinker, ScriptLayout) {
    // With no objects or libraries the head is just ENTRYNAME and IMAGEBASE, so the layout starts
    // at index 2 and the script has 2 + 65 = 67 lines.
    TInternalLinkerWin linker;
    const std::vector<std::string> script = script_of(linker, false);
    ASSERT_EQ(script.size(), 67u);
    EXPECT_EQ(script[2], "HEADER");
    EXPECT_EQ(script[3], "EXESECTION .text");
    EXPECT_EQ(script.back(), "SYMBOLS");
    const auto at = [&](const std::string& line) {
        return std::find(script.begin(), script.end(), line) - script.begin();
    };
    // Order matters here: the 20 zero bytes are one empty import directory entry, which ends the
    // list of DLLs. They must follow the entries themselves and come before the lookup and address
    // tables, or the loader would read table data as further DLLs.
    const std::vector<std::string> idata = {"EXESECTION .idata",    "  OBJSECTION .idata$2*",
                                            "  OBJSECTION .idata$3*", "  ZEROS 20",
                                            "  OBJSECTION .idata$4*", "  OBJSECTION .idata$5*",
                                            "  OBJSECTION .idata$6*", "  OBJSECTION .idata$7*",
                                            "ENDEXESECTION"};
    EXPECT_EQ(std::vector<std::string>(script.begin() + at(idata[0]),
                                       script.begin() + at(idata[0]) + static_cast<long>(idata.size())),
              idata);
    // Collects the image sections alone. "EXESECTION " is 11 characters long, hence substr(11);
    // the indented OBJSECTION lines and the ENDEXESECTION lines do not start with it.
    std::vector<std::string> order;
    for (const std::string& l : script)
        if (l.starts_with("EXESECTION ")) order.push_back(l.substr(11));
    EXPECT_EQ(order, (std::vector<std::string>{".text", ".data", ".rdata", ".pdata", ".bss", ".idata",
                                               ".edata", ".rsrc", ".reloc", ".stab", ".stabstr"}));
}

TEST_F(WinceLinker, ScriptLineReading) {
    // Joins command and argument with a bar, so that an empty part stays visible: "HEADER|" is a
    // command without an argument, and "|" is a line that carries nothing.
    const auto read = [](const std::string& line) {
        const tscriptline l = parse_script_line(line);
        return l.command + "|" + l.argument;
    };
    EXPECT_EQ(read(""), "|");
    EXPECT_EQ(read("   "), "|");
    EXPECT_EQ(read("# READOBJECT x.o"), "|");
    EXPECT_EQ(read("  #ZEROS 20"), "|");
    // The command is raised to upper case while the argument keeps its spelling, and whatever
    // follows the argument is ignored. A blank inside quotes does not end the argument, as the
    // next line shows.
    EXPECT_EQ(read("  objsection .text*  ignored"), "OBJSECTION|.text*");
    EXPECT_EQ(read("READOBJECT \"a b.o\" more"), "READOBJECT|a b.o");
    EXPECT_EQ(read("HEADER"), "HEADER|");
    // script_argument is the writing side of parse_script_line: it leaves a plain name alone and
    // quotes one with a blank or a quote. The round trip below uses a name of 302 characters to
    // show that length does not cut it.
    EXPECT_EQ(script_argument("plain.o"), "plain.o");
    EXPECT_EQ(script_argument("a\"b c"), "\"a\"\"b c\"");
    const std::string long_name(300, 'x');
    EXPECT_EQ(parse_script_line("READOBJECT " + script_argument(long_name + " y")).argument,
              long_name + " y");
}

// Within one DLL the first registration of a name wins: the second "Sleep" changes neither the
// ordinal 5 nor the routine into a variable. The same name from another DLL is a separate import,
// so two libraries are listed.
TEST_F(WinceLinker, ImportsKeepTheirFirstOrdinal) {
    TInternalLinkerWin linker;
    linker.add_import_symbol("coredll.dll", "Sleep", 5, false);
    linker.add_import_symbol("coredll.dll", "Sleep", 9, true);
    linker.add_import_symbol("other.dll", "Sleep", 0, false);
    ASSERT_EQ(linker.import_library_list.count(), 2);
    auto* core = static_cast<TImportLibrary*>(linker.import_library_list.find("coredll.dll"));
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(core->import_symbol_list.count(), 1);
    auto* sleep = static_cast<TImportSymbol*>(core->import_symbol_list.get(0));
    EXPECT_EQ(sleep->ordinal, 5);
    EXPECT_FALSE(sleep->is_var);
}

// Goes through the global linker as a compilation would: init_linker has to create the internal
// linker from the target's own settings, and done_linker pairs with it so that no linker is left
// for the next test.
TEST_F(WinceLinker, TargetDefaultsToTheInternalLinker) {
    EXPECT_NE(target_info.internal_linker_class, nullptr);
    init_linker();
    EXPECT_NE(dynamic_cast<TInternalLinkerWin*>(linker.get()), nullptr);
    done_linker();
}

// ---------------------------------------------------------------------------------------------
// Whole links

/// A program of PE-COFF objects: code with a helper before the entry point, data pointing at
/// zeroed data, a DLL routine and a DLL variable, an exception entry, and a routine from an
/// archive; an import library beside it that must never be opened.
class WinceLink : public WinceLinker {
  protected:
    std::string object(const std::string& name, const std::function<void(TPECoffObjData&)>& fill) {
        return objtest::make_object(dir_, name, fill);
    }

    // The entry point's name is a parameter because the linker picks the name it looks for from
    // app_type and the kind of image. A test passes the matching name to get an image, or another
    // one to make the link fail. Call this before link, which reads main_object_.
    void make_objects(const std::string& entry) {
        main_object_ = object("main.o", [&](TPECoffObjData& d) {
            routine(d, "helper", {0xE3A00001, 0xE12FFF1E});
            routine(d, entry, {0xE3A00000, 0xE12FFF1E});
            // Each address_of puts one absolute word into the current section. These three are the
            // code's share of the eight base relocations that the library test counts.
            address_of(d, "helper");
            address_of(d, "MessageBoxW");
            address_of(d, "table");
            // The current section decides where symbols and words go, so it is switched before
            // "table" is defined. The words then lie at fixed places: zeroed at table + 0,
            // ErrnoVar at table + 4 and archived at table + 8, offsets that the program test
            // relies on.
            d.set_section(d.find_section(".data"));
            d.define_symbol("table", AB_GLOBAL, AT_DATA);
            address_of(d, "zeroed");
            address_of(d, "ErrnoVar");
            address_of(d, "archived");
            d.set_section(d.find_section(".bss"));
            d.define_symbol("zeroed", AB_GLOBAL, AT_DATA);
            // These 16 bytes are the whole of the uninitialized data that the size message
            // reports.
            d.alloc(16);
            // The exception entry is two words, the entry point's address and a fixed word, which
            // gives the directory size of 8 that the program test expects.
            d.create_section_for_type(sec_pdata, "", secorder_default);
            address_of(d, entry);
            const uint8_t word[4] = {0x01, 0x02, 0x00, 0x40};
            d.write_bytes(word, 4);
        });
        // Nothing but the word at table + 8 refers to this routine, so the member is linked only
        // if the linker searches the archive for undefined names. Its first word differs from
        // those of the other routines, which lets a test recognise it.
        const std::string member = object("archived.o", [](TPECoffObjData& d) {
            routine(d, "archived", {0xE3A00007, 0xE12FFF1E});
        });
        objtest::write_archive(path("libpart.a"), {{member, "archived"}});
        // Two bytes that form no archive: an attempt to read this file as a library could not
        // succeed unnoticed.
        objtest::write_file(path("libimpprog.a"), {'n', 'o'});
    }

    /// Links the objects as the driver would hand them over; false when errors were counted.
    bool link(bool library) {
        TInternalLinkerWin linker;
        linker.object_files.add(main_object_);
        linker.static_libraries.add(path("libimpprog.a"));
        linker.static_libraries.add(path("libpart.a"));
        linker.add_import_symbol("coredll.dll", "MessageBoxW", 0, false);
        linker.add_import_symbol("coredll.dll", "ErrnoVar", 0, true);
        // No object refers to this name, so it must not reach the image; the program test finds
        // exactly two imports.
        linker.add_import_symbol("coredll.dll", "NotUsed", 0, false);
        // The result is expected to be true even for the link that fails on an undefined entry
        // point, so it does not tell success. The count of errors does, and that is what this
        // helper returns.
        EXPECT_TRUE(library ? linker.link_library() : linker.link_program());
        // The map writer and the output are globals of a running link, and both must be gone when
        // it ends, with or without errors.
        EXPECT_EQ(exe_map_writer, nullptr);
        EXPECT_EQ(current_exe_output, nullptr);
        return error_count() == 0;
    }

    std::vector<std::string> pefile_dump(const std::string& exe) {
        const asmtest::ToolRun r = asmtest::run_tool(
            "/usr/bin/python3", {std::string(KQC_SOURCE_DIR) + "/tests/unit/asmout/data/pe_dump.py", exe});
        EXPECT_EQ(r.exit_code, 0) << r.output;
        return objtest::text_lines(r.output);
    }

    /// The addresses the map gives its symbols, image base included.
    std::map<std::string, uint32_t> map_symbols() {
        // Symbol lines are recognised by their deep indent, an address and exactly one word after
        // it; a line with a further word is something else and is skipped. The map file exists
        // only if cs_link_map was switched on before the link.
        std::map<std::string, uint32_t> symbols;
        for (const std::string& l : objtest::file_lines(module_->map_file_name)) {
            std::istringstream in(l);
            std::string address, name, rest;
            if (l.starts_with("                    0x") && (in >> address >> name) && !(in >> rest))
                symbols[name] = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
        }
        return symbols;
    }

    std::string main_object_;
};

TEST_F(WinceLink, ProgramReadByPefile) {
    make_objects("_WinMainCRTStartup");
    // Must precede the link: the addresses checked below are read from the map.
    current_settings.global_switches.include(cs_link_map);
    ASSERT_TRUE(link(false)) << (unittest::shown.empty() ? "" : unittest::shown.back());
    const std::string exe = module_->executable_file_name;
    EXPECT_EQ(exe, path("prog.exe"));
    const auto dump = pefile_dump(exe);
    // One warning of pefile is accepted, the one about a file made up largely of zero bytes, which
    // a small padded image can bring about. Any other warning counts as a malformed image.
    for (const std::string& l : dump)
        EXPECT_TRUE(!l.starts_with("warning ") || l.starts_with("warning Byte 0x00 makes up")) << l;
    EXPECT_TRUE(has_line(dump, "image_base 0x10000"));
    EXPECT_TRUE(has_line(dump, "subsystem 9 3.0"));
    // Executable, no line numbers, 32-bit, no base relocations, no stabs.
    EXPECT_TRUE(has_line(dump, "characteristics 0x307"));
    const auto symbols = map_symbols();
    ASSERT_TRUE(symbols.contains("_WinMainCRTStartup"));
    ASSERT_TRUE(symbols.contains("MessageBoxW"));
    const uint32_t entry = symbols.at("_WinMainCRTStartup");
    // The map gives addresses with the image base, the header gives the entry point relative to
    // it, hence the subtraction of 0x10000.
    EXPECT_TRUE(has_line(dump, "entry " + hex(entry - 0x10000)));
    EXPECT_NE(entry, 0x11000u); // the helper comes first

    std::vector<std::string> sections, imports;
    for (const std::string& l : dump) {
        if (l.starts_with("section ")) sections.push_back(l.substr(8, l.find(' ', 8) - 8));
        if (l.starts_with("import ")) imports.push_back(l);
    }
    // The script also names .rdata, .edata, .rsrc, .reloc and the stab sections, but they receive
    // no contents in this program and so must not appear in the image.
    EXPECT_EQ(sections, (std::vector<std::string>{".text", ".data", ".pdata", ".bss", ".idata"}));
    // Directory 3 is the exception table. With one 0x1000 page for each section, .text lies at
    // 0x1000, .data at 0x2000 and .pdata at 0x3000.
    EXPECT_TRUE(has_line(dump, "directory 3 va=0x3000 size=0x8"));
    EXPECT_TRUE(has_line(dump, "directory 5 va=0x0 size=0x0"));
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_TRUE(imports[0].starts_with("import coredll.dll name=MessageBoxW hint=0 iat=0x"));
    EXPECT_TRUE(imports[1].starts_with("import coredll.dll name=ErrnoVar hint=0 iat=0x"));

    // The thunk loads the routine's address-table entry and jumps through it; the exception
    // entry names the entry point; the data holds the variable's address-table entry.
    const objtest::bytes image = objtest::read_file(exe);
    // Reads a word of the file by its address in memory. This works for .text, .data and .pdata,
    // and only while each of them fits into one page and one file block of 0x200 bytes.
    const auto word_at = [&](uint32_t address) {
        // .text, .data and .pdata start at file blocks 0x400, 0x600 and 0x800.
        const uint32_t rva = address - 0x10000;
        // The division drops the offset within the page and leaves the section's index: address
        // 0x12004 has rva 0x2004, index 1, and so file position 0x400 + 0x200 + 4 = 0x604.
        const uint32_t file = 0x400 + (rva - 0x1000) / 0x1000 * 0x200 + rva % 0x1000;
        return objtest::le32(image, file);
    };
    // For an imported routine the map's address is that of its thunk: two instructions, then at
    // thunk + 8 the address of the import's address-table entry, which must be the one pefile
    // reports.
    const uint32_t thunk = symbols.at("MessageBoxW");
    EXPECT_EQ(word_at(thunk), 0xE59FC000u);
    EXPECT_EQ(word_at(thunk + 4), 0xE59CF000u);
    EXPECT_EQ(imports[0], "import coredll.dll name=MessageBoxW hint=0 iat=" + hex(word_at(thunk + 8)));
    EXPECT_EQ(word_at(0x13000), entry);
    // A variable gets no thunk: the word in the data is itself the address of the address-table
    // entry, so it is compared with the number after "iat=".
    EXPECT_EQ(word_at(symbols.at("table") + 4),
              static_cast<uint32_t>(std::stoul(imports[1].substr(imports[1].find("iat=") + 4), nullptr, 16)));
    // Follows a pointer: the inner call reads the address of "archived" from the table, the outer
    // one reads the first word found there, which must be the archive member's.
    EXPECT_EQ(word_at(word_at(symbols.at("table") + 8)), 0xE3A00007u);

    // The map: the script it ran, line by line, then what the link did.
    const auto map = objtest::file_lines(module_->map_file_name);
    // The map opens with a title and an empty line, then repeats the script. That has 1 object, 2
    // libraries, ENTRYNAME and IMAGEBASE before the 65 fixed lines, 70 in all, so its last line is
    // map[71].
    ASSERT_GT(map.size(), 71u);
    EXPECT_EQ(map[0], "Used linker script");
    EXPECT_EQ(map[1], "");
    EXPECT_EQ(map[2], "READOBJECT " + main_object_);
    EXPECT_EQ(map[3], "READSTATICLIBRARY " + path("libimpprog.a"));
    EXPECT_EQ(map[5], "ENTRYNAME _WinMainCRTStartup");
    EXPECT_EQ(map[6], "IMAGEBASE $10000");
    EXPECT_EQ(map[71], "SYMBOLS");
    EXPECT_TRUE(has_line(map, path("libpart.a") + "(archived.o) - (archived)"));
    EXPECT_TRUE(has_line(map, "Importing from DLL coredll.dll"));
    EXPECT_TRUE(has_line(map, "Memory map (ImageBase=00010000)"));

    EXPECT_FALSE(unittest::times_shown("libimpprog.a") > 0);
    EXPECT_TRUE(unittest::was_shown_exactly("Size of Code: " + std::to_string(status.code_size) + " bytes"));
    // Without this, a code size that was never filled in would still agree with its own message.
    EXPECT_GT(status.code_size, 0);
    EXPECT_TRUE(unittest::was_shown_exactly("Size of initialized data: 16 bytes"));
    EXPECT_TRUE(unittest::was_shown_exactly("Size of uninitialized data: 16 bytes"));
    EXPECT_TRUE(unittest::was_shown_exactly("Stack space reserved: 262144 bytes"));
}

TEST_F(WinceLink, ConsoleProgramEntersAtMainCRTStartup) {
    // Set before the link, since the linker derives the entry name from it; the object has to
    // define that same name.
    app_type = app_cui;
    make_objects("_mainCRTStartup");
    current_settings.global_switches.include(cs_link_map);
    ASSERT_TRUE(link(false));
    const auto symbols = map_symbols();
    ASSERT_TRUE(symbols.contains("_mainCRTStartup"));
    EXPECT_TRUE(has_line(pefile_dump(module_->executable_file_name),
                         "entry " + hex(symbols.at("_mainCRTStartup") - 0x10000)));
}

TEST_F(WinceLink, LibraryIsADllWithBaseRelocations) {
    make_objects("_DLLWinMainCRTStartup");
    ASSERT_TRUE(link(true)) << (unittest::shown.empty() ? "" : unittest::shown.back());
    const std::string dll = module_->shared_library_file_name;
    const auto dump = pefile_dump(dll);
    EXPECT_TRUE(has_line(dump, "image_base 0x10000000"));
    // Compared with the program's 0x307, the DLL bit 0x2000 is set and the bit for stripped
    // relocations, 0x1, is clear: a DLL may be loaded at another address and needs them.
    EXPECT_TRUE(has_line(dump, "characteristics 0x2306"));
    std::vector<std::string> sections, relocs;
    for (const std::string& l : dump) {
        if (l.starts_with("section ")) sections.push_back(l);
        if (l.starts_with("reloc ")) relocs.push_back(l);
    }
    // Initialised, readable data the system reads in the mapped image.
    ASSERT_FALSE(sections.empty());
    EXPECT_TRUE(sections.back().starts_with("section .reloc ")) << sections.back();
    EXPECT_TRUE(sections.back().ends_with(" flags=0x40500040")) << sections.back();
    // Three absolute words in the code, three in the data, one in the exception entry, and the
    // thunk's word.
    EXPECT_EQ(relocs.size(), 8u);
    EXPECT_FALSE(has_line(dump, "directory 5 va=0x0 size=0x0"));
}

TEST_F(WinceLink, WBSetsTheImageBase) {
    image_base = "400000";
    make_objects("_WinMainCRTStartup");
    ASSERT_TRUE(link(false));
    EXPECT_TRUE(has_line(pefile_dump(module_->executable_file_name), "image_base 0x400000"));
}

// An undefined name stops the link before the image; an image cut short by a full disk is
// removed and the earlier image stays as it was.
TEST_F(WinceLink, FailedLinkLeavesNoImage) {
    const std::string exe = module_->executable_file_name;
    // The object defines another name than the one a GUI program enters at, so the link ends with
    // an undefined entry point and writes neither image nor sizes.
    make_objects("NotTheEntry");
    EXPECT_FALSE(link(false));
    EXPECT_TRUE(unittest::was_shown_exactly("Entrypoint _WinMainCRTStartup not defined"));
    EXPECT_FALSE(fs::exists(exe));
    EXPECT_FALSE(unittest::times_shown("Size of Code") > 0);

    unittest::stop_diagnostics();
    unittest::start_diagnostics();
    apply_verbosity_letters("a");
    make_objects("_WinMainCRTStartup");
    // Stands for the image of an earlier link; its three bytes are compared after the failure.
    objtest::write_file(exe, {'o', 'l', 'd'});
    bool aborted = false;
    // The first section starts at file position 0x400 = 1024, so a limit of 1000 bytes is reached
    // before any code is complete. The exception is caught inside the callback and does not pass
    // through the limiting helper.
    objtest::with_file_size_limit(1000, [&] {
        try {
            link(false);
        } catch (const ECompilerAbort&) {
            aborted = true;
        }
    });
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(unittest::was_shown_exactly("Can't create executable " + exe));
    EXPECT_EQ(objtest::read_file(exe), (objtest::bytes{'o', 'l', 'd'}));
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().string().find(".kq"), std::string::npos) << e.path();
}

} // namespace
} // namespace kqc
