// The Windows CE stand-ins built beside the compiler: arm-wince-pe-as assembles GNU text into a
// PE-COFF object that the compiler's own COFF reader takes back with every relocation kind at
// its place and its addend in place (checked once more through the link-time patching), and
// fails without an object; arm-wince-pe-ar builds an archive whose index finds the members.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "asmout/ararchive.h"
#include "infra/platform.h"
#include "tests/child_process.h"
#include "tests/unit/asmout/obj_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;

// Runs the built tools as child processes and checks what they leave on disk. Assembly text goes
// to a .s file, the assembler turns it into an object, and the compiler's COFF reader loads that
// object so its sections, symbols, relocations and raw words can be compared with fixed values.
// One test also assigns addresses and applies the relocations, which shows that the stored addends
// give the right final words. The others feed compiler output, refused input and archive scripts
// through the same helpers. All files live in the fixture's directory, so within a test a reused
// name means a reused file.
const std::string tools_dir = KQC_TOOLS_DIR;

/// A program's shape as the compiler writes it for Windows CE, with a routine section per
/// routine and one place of each kind; the comments give the offsets.
constexpr const char* sample_text = R"(	.file "sample.pas"
	.section .text.n_main
	.globl	MAIN
MAIN:
	bl	EXTROUTINE
	bl	HELPER
	bl	LOCALP
	ldr	r0,.Lpool
	mov	pc,lr
.Lpool:
	.long	GDATA+8
	.long	EXTDATA+4
	.long	COMMONBLK
	.long	.Lpool
	.section .text.n_helper
	.globl	HELPER
HELPER:
	mov	pc,lr
LOCALP:
	mov	pc,lr
	.data
	.long	0
	.globl	GDATA
GDATA:
	.long	1
	.ascii	"(sbrel) stays text"
	.balign	4
	.long	SBRELAX
	.section .idata$4
	.rva	EXTROUTINE
	.rva	GDATA+2, HELPER
	.section .pdata
	.long	MAIN
	.long	0x11
	.bss
	.space	12
	.comm	COMMONBLK,32,4
	.stabs	"sample.pas",100,0,0,MAIN
	.section .debug_info
	.long	.Ldebug_line0
	.section .debug_line
.Ldebug_line0:
	.byte	0
)";

// A flat copy of one relocation, so that a whole list can be compared with a literal vector.
// Equality covers all three fields, and as the vectors are compared in order, relocations read
// back in another order fail too.
struct reloc_view {
    int32_t offset;
    std::string symbol;
    TObjRelocationType kind;
    bool operator==(const reloc_view&) const = default;
};

// gtest uses this to print the vectors of a failed comparison; the kind appears as its
// enumerator's number.
std::ostream& operator<<(std::ostream& os, const reloc_view& r) {
    return os << r.offset << " " << r.symbol << " " << static_cast<int>(r.kind);
}

// Adds the assembler run and two read helpers to the object fixture. The helpers take a section of
// an object already read, so the object's owner must outlive the references the tests hold into
// it.
class WinceTools : public objtest::ObjTest {
  protected:
    /// Assembles `text` as `name`.s into `name`.o with arm-wince-pe-as.
    asmtest::ToolRun assemble(const std::string& text, const std::string& name) {
        asmtest::write_text_file(path(name + ".s"), text);
        return asmtest::run_tool(tools_dir + "/arm-wince-pe-as",
                                 {"-march=armv4", "-mfpu=softfpa", "-meabi=gnu", "-o",
                                  path(name + ".o"), path(name + ".s")});
    }

    // Relocations come out in the section's own order. One without a symbol is shown as "-", so it
    // gives a readable mismatch instead of a null dereference.
    static std::vector<reloc_view> relocs(TObjSection& sec) {
        std::vector<reloc_view> v;
        for (const auto& r : sec.relocations)
            v.push_back({r->data_offset, r->symbol ? r->symbol->name() : "-", r->reloc_type});
        return v;
    }

    // Reads the 32-bit word stored at the offset. A failed read is recorded but does not stop the
    // test, and v starts at 0 so that the comparison after it has a defined value.
    static uint32_t word(TObjSection& sec, int32_t offset) {
        uint32_t v = 0;
        EXPECT_TRUE(sec.read_word(offset, v)) << offset;
        return v;
    }
};

// Checks one object at three stages: as read back, as another reader shows it, and after patching.
// The last stage changes symbols, positions and section contents, so checks of the unpatched
// values must stay ahead of it.
TEST_F(WinceTools, AssemblerWritesEveryRelocationKind) {
    const asmtest::ToolRun run = assemble(sample_text, "sample 1");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // Created as any file is, not with a temporary file's permissions.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so the first call clears it and this one puts it
    // back at once. With a mask of 022 the expected mode is 0644.
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(path("sample 1.o")).permissions()), 0666 & ~mask);
    bool ok = false;
    std::unique_ptr<TObjData> d = read_object(path("sample 1.o"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
    EXPECT_EQ(d->find_section(".ARM.attributes"), nullptr);

    TObjSection& main = section(*d, ".text.n_main");
    EXPECT_TRUE(main.options.contains(oso_executable));
    EXPECT_EQ(main.alignment, 16);
    // Five instructions take 20 bytes and the four pool words 16, which makes 36 and puts .Lpool
    // at 20.
    EXPECT_EQ(main.size, 36);
    // Branch fields zero; against a section of this object the place holds the offset in it,
    // against another object's symbol the addend, against a common symbol also its size.
    EXPECT_EQ(relocs(main), (std::vector<reloc_view>{{0, "EXTROUTINE", RELOC_RELATIVE_24},
                                                      {4, "HELPER", RELOC_RELATIVE_24},
                                                      {8, "LOCALP", RELOC_RELATIVE_24},
                                                      {20, ".data", RELOC_ABSOLUTE},
                                                      {24, "EXTDATA", RELOC_ABSOLUTE},
                                                      {28, "COMMONBLK", RELOC_ABSOLUTE},
                                                      {32, ".text.n_main", RELOC_ABSOLUTE}}));
    for (int32_t at : {0, 4, 8})
        EXPECT_EQ(word(main, at), 0xEB000000u) << at;
    // GDATA follows one word of .data, so it is at 4, and GDATA+8 is stored as 12 against the
    // section.
    EXPECT_EQ(word(main, 20), 12u);
    EXPECT_EQ(word(main, 24), 4u);
    // The text gives COMMONBLK no addend, so the 32 here is purely its size from .comm.
    EXPECT_EQ(word(main, 28), 32u);
    // The pool's last word points at the pool's own start, offset 20 in this section.
    EXPECT_EQ(word(main, 32), 20u);

    TObjSection& idata = section(*d, ".idata$4");
    EXPECT_TRUE(idata.options.contains(oso_keep));
    EXPECT_TRUE(idata.options.contains(oso_load));
    EXPECT_EQ(idata.alignment, 4);
    EXPECT_EQ(relocs(idata), (std::vector<reloc_view>{{0, "EXTROUTINE", RELOC_RVA},
                                                       {4, ".data", RELOC_RVA},
                                                       {8, ".text.n_helper", RELOC_RVA}}));
    EXPECT_EQ(word(idata, 0), 0u);
    // GDATA at 4 plus 2. HELPER below opens its section, so its word is 0 although the relocation
    // is against the section.
    EXPECT_EQ(word(idata, 4), 6u);
    EXPECT_EQ(word(idata, 8), 0u);

    TObjSection& pdata = section(*d, ".pdata");
    EXPECT_TRUE(pdata.options.contains(oso_keep));
    EXPECT_EQ(relocs(pdata), (std::vector<reloc_view>{{0, ".text.n_main", RELOC_ABSOLUTE}}));
    EXPECT_EQ(section(*d, ".bss").size, 12);
    // The section has a size of 12 but no stored bytes.
    EXPECT_FALSE(section(*d, ".bss").options.contains(oso_Data));
    TObjSection& info = section(*d, ".debug_info");
    EXPECT_TRUE(info.options.contains(oso_debug));
    EXPECT_EQ(relocs(info), (std::vector<reloc_view>{{0, ".debug_line", RELOC_ABSOLUTE}}));

    TObjSection& stab = section(*d, ".stab");
    EXPECT_EQ(stab.size, 24); // gas's header entry and one stab
    // A stab entry is 12 bytes with its value in the last four, so the second entry's value is at
    // 12 + 8 = 20.
    EXPECT_EQ(relocs(stab), (std::vector<reloc_view>{{20, ".text.n_main", RELOC_ABSOLUTE}}));
    TObjSection& stabstr = section(*d, ".stabstr");
    EXPECT_TRUE(stabstr.options.contains(oso_debug));
    // After gas's own string, the input's name, comes the stab's.
    ASSERT_GE(stabstr.size, 12);
    char strings[11];
    // Reads the last 11 bytes: the ten characters of the name and its terminating zero. The
    // explicit length in the comparison keeps that zero in the expected string.
    stabstr.data->seek(stabstr.size - 11);
    ASSERT_EQ(stabstr.data->read(strings, 11), 11);
    EXPECT_EQ(std::string(strings, 11), std::string("sample.pas\0", 11));

    EXPECT_EQ(symbol(*d, "MAIN")->binding, AB_GLOBAL);
    EXPECT_EQ(symbol(*d, "LOCALP")->binding, AB_LOCAL);
    // One 4-byte instruction, HELPER's return, stands before it.
    EXPECT_EQ(symbol(*d, "LOCALP")->offset, 4);
    EXPECT_EQ(symbol(*d, "EXTDATA")->binding, AB_EXTERNAL);
    // The name contains the letters of the (sbrel) mark, as the .ascii string contains the mark
    // itself; neither may be taken for it.
    EXPECT_EQ(symbol(*d, "SBRELAX")->binding, AB_EXTERNAL);
    EXPECT_EQ(symbol(*d, "COMMONBLK")->binding, AB_COMMON);
    EXPECT_EQ(symbol(*d, "COMMONBLK")->size, 32);
    // $a is the mapping symbol GNU as puts in ARM ELF objects to mark ARM code; it must not reach
    // the COFF symbols.
    EXPECT_EQ(symbol(*d, "$a"), nullptr);

    // A reader of LLVM's sees the same relocations; it knows COFF for ARM only under the
    // machine number of Thumb-2 Windows, which the copy gets.
    const std::string readobj = asmtest::find_tool("llvm-readobj-14");
    if (!readobj.empty()) {
        objtest::bytes raw = objtest::read_file(path("sample 1.o"));
        // The machine number is the header's first field, low byte first. Only that byte changes,
        // giving 0x01C4, and the copy goes to its own file so that the object under test stays as
        // written.
        raw.at(0) = 0xC4;
        objtest::write_file(path("thumb.o"), raw);
        const std::string shown = asmtest::run_tool(readobj, {"--relocations", path("thumb.o")}).output;
        for (const char* line : {"0x0 IMAGE_REL_ARM_BRANCH24 EXTROUTINE", "0x8 IMAGE_REL_ARM_BRANCH24 LOCALP",
                                 "0x14 IMAGE_REL_ARM_ADDR32 .data", "0x1C IMAGE_REL_ARM_ADDR32 COMMONBLK",
                                 "0x4 IMAGE_REL_ARM_ADDR32NB .data"})
            EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
    }

    // Placed and patched as the linker does: every target lands where the text points.
    TPECoffObjData other("other.o");
    TObjSection& other_text = *other.find_section(".text");
    other_text.mem_pos = 0x5000;
    other_text.used = true;
    other.linked_image_base = 0x10000;
    d->linked_image_base = 0x10000;
    // Does by hand what symbol resolution does: the two externals get a section and an offset in
    // the other object, at 0x5008 and 0x5010 before the image base.
    symbol(*d, "EXTROUTINE")->section = &other_text;
    symbol(*d, "EXTROUTINE")->offset = 0x8;
    symbol(*d, "EXTDATA")->section = &other_text;
    symbol(*d, "EXTDATA")->offset = 0x10;
    int32_t position = 0x1000;
    for (int32_t i = 0; i < d->sections.count(); ++i) {
        // Positions must be set for all sections before any fixup, since a relocation may point to
        // a section later in the list.
        d->section_at(i)->set_mempos(position);
        d->section_at(i)->used = true;
    }
    const int32_t helper = section(*d, ".text.n_helper").mem_pos;
    const int32_t data = section(*d, ".data").mem_pos;
    // The common block is no section of the link here: its word stays unpatched.
    main.relocations.erase(main.relocations.begin() + 5);
    main.fixup_relocs();
    idata.fixup_relocs();
    // The expected BL word. An ARM branch counts in words from the instruction's address plus 8.
    // If main were at 0x1000, place 0 to 0x5008 would give (0x5008 - 0x1000 - 8) >> 2 = 0x1000, so
    // 0xEB001000. The mask keeps a negative distance out of the opcode byte.
    const auto branch = [&](int32_t place, int32_t target) {
        return 0xEB000000u | (static_cast<uint32_t>((target - (main.mem_pos + place) - 8) >> 2) & 0xFFFFFF);
    };
    EXPECT_EQ(word(main, 0), branch(0, 0x5008));
    EXPECT_EQ(word(main, 4), branch(4, helper));
    EXPECT_EQ(word(main, 8), branch(8, helper + 4));
    EXPECT_EQ(word(main, 20), static_cast<uint32_t>(0x10000 + data + 12));
    // 0x10000 image base + 0x5000 section + 0x10 symbol + the stored addend 4.
    EXPECT_EQ(word(main, 24), 0x15014u);
    EXPECT_EQ(word(main, 32), static_cast<uint32_t>(0x10000 + main.mem_pos + 20));
    // An RVA leaves out the image base, so this is 0x5008 and not 0x15008.
    EXPECT_EQ(word(idata, 0), 0x5008u);
    EXPECT_EQ(word(idata, 4), static_cast<uint32_t>(data + 6));
    EXPECT_EQ(word(idata, 8), static_cast<uint32_t>(helper));
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
}

// The compiler's own text for Windows CE, with DWARF, goes through the assembler its
// configuration names: the script the compiler writes runs, and the objects read back.
TEST_F(WinceTools, CompilerTextAssembles) {
    const std::string src = path("src dir");
    fs::create_directories(src);
    fs::copy_file(std::string(KQC_SOURCE_DIR) + "/tests/system/system.pas", src + "/system.pas");
    asmtest::write_text_file(src + "/wcunit.pas", R"(unit wcunit;
interface
var counter: longint;
procedure bump(n: longint);
implementation
procedure ext(a: longint); external name 'ExtRoutine';
procedure bump(n: longint);
begin
  counter := counter + n;
  ext(counter);
end;
end.
)");
    // Runs a command in the source directory and returns its exit code and output. Each run uses
    // the same output file, so the text is read before the next one starts.
    const auto run = [&](const std::vector<std::string>& args) {
        const test::child_result r = test::run_child(args, test::test_environment(), src, "/dev/null",
                                                     path("out.txt"), "", 30);
        return std::make_pair(r.code, asmtest::read_text_file(path("out.txt")));
    };
    const std::string kqcarm = tools_dir + "/kqcarm";
    // The system unit goes first because a Pascal unit uses it implicitly. Both compilations leave
    // their script under the same name, so each script is run before the next compilation.
    for (const auto& args : {std::vector<std::string>{kqcarm, "-Twince", "-Us", "-s", "system.pas"},
                             std::vector<std::string>{kqcarm, "-Twince", "-s", "-gw", "wcunit.pas"}}) {
        const auto [code, output] = run(args);
        if (output.find("Creation of Dynamic/Shared Libraries not supported") != std::string::npos) {
            GTEST_SKIP() << "the target has no export library yet";
        }
        ASSERT_EQ(code, 0) << output;
        const std::string script = asmtest::read_text_file(src + "/kqas.sh");
        EXPECT_NE(script.find(tools_dir + "/arm-wince-pe-as -march="), std::string::npos) << script;
        const auto [script_code, script_output] = run({"/bin/sh", src + "/kqas.sh"});
        ASSERT_EQ(script_code, 0) << script_output;
    }
    bool ok = false;
    read_object(src + "/system.o", &ok);
    EXPECT_TRUE(ok);
    std::unique_ptr<TObjData> d = read_object(src + "/wcunit.o", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);
    std::vector<TObjRelocationType> code_kinds;
    for (int32_t i = 0; i < d->sections.count(); ++i) {
        TObjSection& sec = *d->section_at(i);
        // Only routine sections count here; debug sections may refer to the same symbols and would
        // add entries to the list.
        if (!sec.name().starts_with(".text.n_")) continue;
        for (const reloc_view& r : relocs(sec)) {
            if (r.symbol == "ExtRoutine" || r.symbol == ".bss") code_kinds.push_back(r.kind);
            // The branch's addend is in its low 24 bits, and a plain call has none.
            if (r.kind == RELOC_RELATIVE_24) {
                EXPECT_EQ(word(sec, r.offset) & 0xFFFFFF, 0u);
            }
        }
    }
    // The call comes first and the address word for counter after it. The variable has no initial
    // value, so its word is relocated against .bss and not against its own name.
    EXPECT_EQ(code_kinds, (std::vector<TObjRelocationType>{RELOC_RELATIVE_24, RELOC_ABSOLUTE}));
    EXPECT_FALSE(section(*d, ".debug_info").relocations.empty());
    EXPECT_EQ(symbol(*d, "ExtRoutine")->binding, AB_EXTERNAL);
}

// Each case must give exit code 1, a message that names the cause, and no object.
TEST_F(WinceTools, AssemblerFailsWithoutObject) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"an instruction GNU as refuses", "\t.text\n\tnop\n\tbogus r0\n", "bad.s:3: Error"},
        {"this tool's mark written by the text", "\t.data\n\t.word X(sbrel)\n", "(sbrel)"},
        {"a PC-relative word against another object", "\t.data\n\t.long EXT-.\n", "PC-relative"},
        {"a branch to an external routine with an offset", "\t.text\n\tbl EXT+8\n", "offset"},
        {"an alignment beyond the COFF flags", "\t.data\n\t.balign 128\n\t.long 0\n", "alignment 128"},
        // Its zeros would be bytes of the object, bounded by nothing the ELF file holds.
        {"a data section without bytes beyond 64 MiB",
         "\t.section .data.big,\"aw\",%nobits\n\t.space 0x4000001\n", "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A stale object of an earlier run goes too.
        asmtest::write_text_file(path("bad.o"), "old");
        const asmtest::ToolRun run = assemble(c.text, "bad");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // Matches by prefix, so a leftover such as bad.o with a further suffix is caught as well,
        // while the source bad.s may stay.
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename().string().rfind("bad.o", 0), std::string::npos)
                << entry.path();
    }
}

// Drives the archiver with a script on standard input, then looks members up by symbol through the
// compiler's own archive reader.
TEST_F(WinceTools, ArchiverIndexFindsMembers) {
    ASSERT_EQ(assemble(sample_text, "a b").exit_code, 0);
    ASSERT_EQ(assemble("\t.text\n\t.globl SECOND\nSECOND:\n\tmov pc,lr\n", "c").exit_code, 0);
    // The script writes paths with blanks unquoted, so the archiver has to take the rest of the
    // line as the name.
    const std::string lib = path("lib with blank.a");
    asmtest::write_text_file(path("script.txt"), "* made by the test\nCREATE " + lib + "\nADDMOD " +
                                                     path("a b.o") + "\nADDMOD " + path("c.o") +
                                                     "\nSAVE\nEND\n");
    std::string output;
    ASSERT_EQ(host::run_program_capture_input(tools_dir + "/arm-wince-pe-ar",
                                              {tools_dir + "/arm-wince-pe-ar", "-M"},
                                              path("script.txt"), output),
              0)
        << output;
    tarobjectreader r(lib);
    // SECOND is in the member added last, so the index has to lead past the first member to pass.
    ASSERT_TRUE(r.open_member("SECOND"));
    EXPECT_EQ(r.member_name, "c.o");
    r.close_member();
    for (const char* name : {"MAIN", "HELPER", "GDATA"}) {
        ASSERT_TRUE(r.open_member(name)) << name;
        TPECoffObjInput input;
        std::unique_ptr<TObjData> d = input.new_objdata("a b.o");
        EXPECT_TRUE(input.read_objectfile(r, *d));
        // Of the two members only the sample has this section, which proves that the lookup opened
        // the right one.
        EXPECT_NE(d->find_section(".idata$4"), nullptr);
        r.close_member();
    }
    // Neither locals nor externals are in the index.
    for (const char* name : {"LOCALP", "EXTROUTINE", "COMMONBLK"})
        EXPECT_FALSE(r.open_member(name)) << name;
    const std::string ar = asmtest::find_tool("arm-none-eabi-ar");
    if (!ar.empty()) {
        EXPECT_EQ(asmtest::run_tool(ar, {"t", lib}).output, "a b.o\nc.o\n");
    }
    EXPECT_EQ(error_count(), 0) << testing::PrintToString(unittest::shown);

    // The good archive has to go first, or the check at the end would find it and not a result of
    // the failing run.
    fs::remove(lib);
    asmtest::write_text_file(path("script.txt"),
                             "CREATE " + lib + "\nADDMOD " + path("missing.o") + "\nSAVE\nEND\n");
    EXPECT_EQ(host::run_program_capture_input(tools_dir + "/arm-wince-pe-ar",
                                              {tools_dir + "/arm-wince-pe-ar", "-M"},
                                              path("script.txt"), output),
              1);
    EXPECT_NE(output.find("arm-wince-pe-ar: cannot open"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(lib));
}

} // namespace
} // namespace kqc
