// Tests of the GNU assembler text writer: the module frame, each item kind's lines (checked
// with FileCheck patterns, and tab-exact where the layout is fixed), the writer's internal
// errors, the source listing, smart-link pieces, and the text assembled by the ARM assembler
// with its object read back.
#include "asmout/aggas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../asm_check.h"
#include "arm/aasmcpu.h"
#include "arm/cpubase.h"
#include "asmout/aasmdata.h"
#include "infra/compiler.h"
#include "infra/finput.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "parser/parser.h"
#include "symbols/fmodule.h"
#include "targets/script.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;
using asmtest::file_check;
using asmtest::read_text_file;
using asmtest::write_text_file;

// Builds an integer register with R_SUBNONE. The writer's text for it is `r` plus the number:
// reg(0) appears as r0 and reg(13) as r13 in the patterns below.
constexpr TRegister reg(uint32_t n) {
    return make_register(R_INTREGISTER, R_SUBNONE, n);
}

/// ARM Linux, the ARM GNU assembler, a fresh `current_asmdata` named "test", no module.
class GasWriter : public ::testing::Test {
  public:
    // The reference points into the lists owned by `data_`. A call to fresh() replaces `data_`, so
    // a list reference must not be kept across it.
    TAsmList& list(TAsmListType t = al_globals) { return *data_->asm_lists[t]; }
    void add(tai* item, TAsmListType t = al_globals) { list(t).append(item); }

  protected:
    // The three `_init` calls come before fresh(), which builds a TAsmData and selects the target.
    // The input file name is saved first because fresh() overwrites it with "prog.pas".
    void SetUp() override {
        init_units();
        unittest::start_diagnostics();
        aasmtai_init();
        aasmdata_init();
        aasmcpu_init();
        saved_input_name_ = input_file_name;
        dir_ = asmtest::scratch_dir();
        fresh(system_arm_linux);
    }
    void TearDown() override {
        // The global pointers are cleared before the objects they point to are destroyed, here and
        // for the module, so neither global dangles while a destructor runs.
        current_asmdata = nullptr;
        data_.reset();
        current_module = nullptr;
        module_.reset();
        // These two globals are set only by the smart-link test. Resetting them here keeps its
        // script and object list from reaching a later test, and does nothing for the others.
        asm_script.reset();
        smartlink_object_list.reset();
        input_file_name = saved_input_name_;
        // Tests switch options on directly in the global settings and move the global position, so
        // both go back to their defaults for the next test.
        current_settings = tsettings{};
        current_filepos = tfileposinfo{};
        aasmdata_done();
        unittest::stop_diagnostics();
        final_units();
        // The overload with an error code does not throw, so a scratch directory that cannot be
        // removed does not fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    /// Empty lists and default settings for `target`.
    void fresh(tsystem target) {
        // make_unique runs before the old TAsmData is destroyed, so for a moment two exist. The
        // global is null during the exchange and is set again only when the new one is in place.
        current_asmdata = nullptr;
        data_ = std::make_unique<TAsmData>("test");
        current_asmdata = data_.get();
        // Selecting the target also has to undo what a case changed in `target_info`. Two cases
        // set the endianness to big, and the little-endian cases after them expect the default
        // again.
        ASSERT_TRUE(select_target(target));
        current_settings = tsettings{};
        input_file_name = "prog.pas";
    }

    /// A new ARM GNU writer as the assembler registry makes it.
    std::unique_ptr<TGNUAssembler> new_writer(bool smart = false) {
        // The registry hands back the base type. The cast looks at the object while `a` still owns
        // it, and the release that follows leaves the returned pointer as the one owner.
        std::unique_ptr<TAssembler> a = assembler_class_registry[as_gas](smart);
        auto* g = dynamic_cast<TGNUAssembler*>(a.get());
        EXPECT_NE(g, nullptr);
        a.release();
        return std::unique_ptr<TGNUAssembler>(g);
    }

    /// The module's text as written into a file.
    std::string write() {
        // A new writer is made per call, so nothing held in the writer object carries over from an
        // earlier call. The file is closed before it is read, so that buffered text has reached
        // the disk. The path is the same for each call within a test.
        std::unique_ptr<TGNUAssembler> g = new_writer();
        g->asm_file_name = dir_ + "/out.s";
        g->open_asm_file(cut_normal);
        g->write_asm_list();
        g->close_asm_file();
        EXPECT_FALSE(g->io_failed);
        return read_text_file(g->asm_file_name);
    }

    /// A unit module for `file` below the scratch directory as the current module.
    void use_module(const std::string& file) {
        // The global is cleared before `module_` is replaced, for the same reason as in fresh().
        // The source file need not exist: several tests name one they do not create.
        current_module = nullptr;
        module_ = std::make_unique<tmodule>(nullptr, dir_ + "/" + file, true);
        current_module = module_.get();
    }

    // Scratch directory made in SetUp and deleted with its content in TearDown; the assembler
    // texts, source files and objects of a test go here.
    std::string dir_;
    // Owns the object `current_asmdata` points to; the two are changed together.
    std::unique_ptr<TAsmData> data_;
    std::unique_ptr<tmodule> module_;

  private:
    // The value of the global `input_file_name` from before the test, put back by TearDown.
    std::string saved_input_name_;
};

std::string repeat(char c, size_t n) {
    return std::string(n, c);
}

// ---------------------------------------------------------------------------------------------
// The module frame

TEST_F(GasWriter, EmptyModuleIsFileLineAndNineteenFramedLists) {
    // With no current module the `.file` line takes its name from `input_file_name`, which fresh()
    // set to "prog.pas". The names that follow are in the order in which the lists are written,
    // and the comparison is exact, so a list added, dropped or moved fails here.
    std::string expected = "\t.file \"prog.pas\"\n";
    for (const char* name :
         {"al_begin", "al_stabs", "al_procedures", "al_globals", "al_const", "al_typedconsts",
          "al_rotypedconsts", "al_threadvars", "al_imports", "al_exports", "al_resources",
          "al_rtti", "al_dwarf", "al_dwarf_info", "al_dwarf_abbrev", "al_dwarf_line", "al_picdata",
          "al_resourcestrings", "al_end"})
        expected += std::string("# Begin asmlist ") + name + "\n# End asmlist " + name + "\n";
    // One blank line ends the text after the last list.
    expected += "\n";
    EXPECT_EQ(write(), expected);
}

// Once a module is set, its source name is used in place of `input_file_name`, which still says
// "prog.pas" here. Only the part after the last slash is written.
TEST_F(GasWriter, FileLineNamesTheModulesSourceWithoutDirectory) {
    use_module("sub/unit1.pas");
    const std::string text = write();
    EXPECT_EQ(text.substr(0, text.find('\n')), "\t.file \"unit1.pas\"");
}

// ---------------------------------------------------------------------------------------------
// Items by kind

struct ItemCase {
    // Shown through SCOPED_TRACE, so a failure in the shared loop tells which case it belongs to.
    const char* name;
    // Handed to fresh() before `build` runs.
    tsystem target;
    // Fills the lists. It runs after fresh(), so it may also change the settings or `target_info`
    // for its own case.
    std::function<void(GasWriter&)> build;
    // FileCheck lines the written text must match. CHECK-NEXT is what shows that nothing was
    // written between two lines.
    std::string patterns;
};

/// `n` 32-bit constants of `value` in a section of kind `sectype`.
void constants(GasWriter& w, TAsmSectiontype sectype, std::vector<int32_t> values) {
    // Alignment 1 writes no `.balign` line, so the constants follow the section line directly.
    // They are added as separate items, which leaves any joining on one line to the writer.
    new_section(w.list(), sectype, "", 1);
    for (int32_t v : values)
        w.add(tai_const::create_32bit(v));
}

// Refers to a symbol by name without defining it. It works on `current_asmdata`, so it may be
// called only after fresh(), that is from within a case's lambda and not while the table itself is
// built.
TAsmSymbol* sym(const char* name) {
    return current_asmdata->ref_asm_symbol(name);
}

const std::vector<ItemCase>& item_cases() {
    // Built once, on first use. The lambdas capture nothing and get the fixture as an argument, so
    // the table holds no pointer into a test.
    static const std::vector<ItemCase> cases = {
        {"global routine on ARM Linux", system_arm_linux,
         [](GasWriter& w) {
             new_section(w.list(al_procedures), sec_code, "", 4);
             w.add(tai_symbol::create_global_by_name("FOO", AT_FUNCTION, 0), al_procedures);
             w.add(taicpu::create_op_reg_reg(A_MOV, reg(0), reg(1)), al_procedures);
         },
         "CHECK: .globl FOO\nCHECK-NEXT: .type FOO,#function\nCHECK-NEXT: FOO:\n"
         "CHECK-NEXT: mov r0,r1\n"},
        {"global routine on the Game Boy Advance", system_arm_gba,
         [](GasWriter& w) {
             // Same items as on Linux without the section. The CHECK-NOT shows that this target
             // gets no `.type` line.
             w.add(tai_symbol::create_global_by_name("FOO", AT_FUNCTION, 0), al_procedures);
             w.add(taicpu::create_op_reg_reg(A_MOV, reg(0), reg(1)), al_procedures);
         },
         "CHECK: .globl FOO\nCHECK-NEXT: FOO:\nCHECK-NOT: .type\n"},
        {"symbol followed by data, or of data type, is an object", system_arm_linux,
         [](GasWriter& w) {
             // TAB has no type of its own (AT_NONE); the constant right after it makes it an
             // object.
             w.add(tai_symbol::create_local_by_name("TAB", AT_NONE, 0));
             w.add(tai_const::create_32bit(7));
             // VAR and FN are followed by a comment, not by data, so here their own types alone
             // decide between #object and #function.
             w.add(tai_symbol::create_local_by_name("VAR", AT_DATA, 0));
             w.add(new tai_comment("after"));
             w.add(tai_symbol::create_local_by_name("FN", AT_FUNCTION, 0));
             w.add(new tai_comment("after"));
         },
         "CHECK-NOT: .globl\nCHECK: .type TAB,#object\nCHECK-NEXT: TAB:\n"
         "CHECK: .type VAR,#object\nCHECK: .type FN,#function\n"},
        {"data block on ARM Linux", system_arm_linux,
         [](GasWriter& w) {
             // The global block has a `.globl` line and the local one does not: `.type LBUF` must
             // come directly after `.zero 16`. The symbol type is written with a percent sign
             // here, but with a hash sign for tai_symbol items.
             w.add(tai_datablock::create_global("BUF", 16));
             w.add(tai_datablock::create_local("LBUF", 2));
         },
         "CHECK: .globl BUF\nCHECK-NEXT: .type BUF,%object\nCHECK-NEXT: .size BUF,16\n"
         "CHECK-NEXT: BUF:\nCHECK-NEXT: .zero 16\n"
         "CHECK-NEXT: .type LBUF,%object\nCHECK-NEXT: .size LBUF,2\nCHECK-NEXT: LBUF:\n"},
        {"data block on the Game Boy Advance", system_arm_gba,
         [](GasWriter& w) { w.add(tai_datablock::create_global("BUF", 16)); },
         "CHECK: .globl BUF\nCHECK-NEXT: .size BUF,16\nCHECK-NEXT: BUF:\n"},
        {"string escapes", system_arm_linux,
         [](GasWriter& w) {
             // The quote gets a backslash and the line feed becomes the octal escape \012.
             w.add(new tai_string("a\"\n"));
             // The length 5 is given because a string made from the bare literal would end at the
             // zero byte. Backslash is doubled, bytes 0 and 255 become \000 and \377, while the
             // tilde and byte 127 are written as they are.
             w.add(new tai_string(std::string("\\\0\377~\177", 5)));
             // An empty string writes no `.ascii` line at all: the comment added next must follow
             // the previous string directly.
             w.add(new tai_string(""));
             w.add(new tai_comment("end"));
         },
         "CHECK: .ascii \"a\\\"\\012\"\nCHECK-NEXT: .ascii \"\\\\\\000\\377~\177\"\n"
         "CHECK-NEXT: # end\n"},
        {"a string of 100 letters is split after 51", system_arm_linux,
         [](GasWriter& w) { w.add(new tai_string(repeat('x', 100))); },
         "CHECK: .ascii \"" + repeat('x', 51) + "\"\nCHECK-NEXT: .ascii \"" + repeat('x', 49) +
             "\"\n"},
        {"escapes count their full length towards the column limit", system_arm_linux,
         [](GasWriter& w) { w.add(new tai_string(repeat('\n', 13) + "z")); },
         "CHECK: .ascii \"" +
             [] {
                 // Each \012 takes four columns. Twelve make 48, which leaves room for another;
                 // the thirteenth brings the line to 52, past the 51 at which plain letters are
                 // split, so "z" opens a new line.
                 std::string s;
                 for (int i = 0; i < 13; ++i)
                     s += "\\012";
                 return s;
             }() +
             "\"\nCHECK-NEXT: .ascii \"z\"\n"},
        {"constants merge in data sections", system_arm_linux,
         [](GasWriter& w) {
             // Five separate items of the same type come out as one `.long` line because the
             // current section is a data section.
             constants(w, sec_data, {1, 2, 3, 4, 5});
         },
         "CHECK: .long 1,2,3,4,5\n"},
        {"constants merge in read-only data", system_arm_linux,
         [](GasWriter& w) {
             constants(w, sec_rodata, {-1, -2});
         },
         "CHECK: .long -1,-2\n"},
        {"constants do not merge in code", system_arm_linux,
         [](GasWriter& w) {
             // The same five items as in the data section case; only the section kind differs, and
             // it alone stops the merging.
             constants(w, sec_code, {1, 2, 3, 4, 5});
         },
         "CHECK: .long 1\nCHECK-NEXT: .long 2\nCHECK-NEXT: .long 3\nCHECK-NEXT: .long 4\n"
         "CHECK-NEXT: .long 5\n"},
        {"a merged line ends once its texts pass 70 characters", system_arm_linux,
         [](GasWriter& w) { constants(w, sec_data, std::vector<int32_t>(12, 1000000000)); },
         "CHECK: .long " +
             [] {
                 // Each text has 10 characters. Seven make 70, which does not pass the limit, and
                 // the eighth makes 80, which does, so the first line holds eight values. Commas
                 // are not counted, or the line would have ended at the seventh. The other four of
                 // the twelve go on the second line.
                 std::string s = "1000000000";
                 for (int i = 1; i < 8; ++i)
                     s += ",1000000000";
                 return s;
             }() +
             "\nCHECK-NEXT: .long 1000000000,1000000000,1000000000,1000000000\n"},
        {"symbols and other types end a merged line", system_arm_linux,
         [](GasWriter& w) {
             // A data section, so that neighbours could merge. The symbol stands alone between 1
             // and 2, although all are 32 bits wide, and 2 and 3 merge again behind it.
             new_section(w.list(), sec_data, "", 1);
             w.add(tai_const::create_32bit(1));
             w.add(tai_const::create_sym(sym("FOO")));
             w.add(tai_const::create_32bit(2));
             w.add(tai_const::create_32bit(3));
             // A change of width starts a new line with its own directive. The two bytes merge,
             // and 255 is written unsigned, unlike the 32-bit constants, which are written signed.
             w.add(tai_const::create_16bit(4));
             w.add(tai_const::create_8bit(255));
             w.add(tai_const::create_8bit(6));
             w.add(tai_const::create_uleb128bit(300));
             w.add(tai_const::create_sleb128bit(-1));
         },
         "CHECK: .long 1\nCHECK-NEXT: .long FOO\nCHECK-NEXT: .long 2,3\nCHECK-NEXT: .short 4\n"
         "CHECK-NEXT: .byte 255,6\nCHECK-NEXT: .uleb128 300\nCHECK-NEXT: .sleb128 -1\n"},
        {"symbol constants with offsets and differences", system_arm_linux,
         [](GasWriter& w) {
             // A negative offset brings its own sign, giving FOO-4; a positive one gets a plus
             // sign.
             w.add(tai_const::create_sym_offset(sym("FOO"), -4));
             w.add(tai_const::create_sym_offset(sym("FOO"), 4));
             // The operands are written in reverse: the symbol passed second comes first, so START
             // and END give END-START, the distance from the first to the second.
             w.add(tai_const::create_sym_diff(aitconst_32bit, sym("START"), sym("END")));
             w.add(tai_const::create_rva_sym(sym("FOO")));
             w.add(tai_const::create_indirect_sym(sym("BAR")));
         },
         "CHECK: .long FOO-4\nCHECK-NEXT: .long FOO+4\nCHECK-NEXT: .long END-START\n"
         "CHECK-NEXT: .rva FOO\nCHECK-NEXT: .indirect_symbol BAR\n"},
        {"64-bit constants, little-endian", system_arm_linux,
         [](GasWriter& w) {
             // A 64-bit constant is written as two signed 32-bit halves, low half first. For
             // 0x0000000280000001 the low half 0x80000001 reads as -2147483647 and the high half
             // is 2.
             w.add(tai_const::create_64bit(-1));
             w.add(tai_const::create_64bit(0x0000000280000001LL));
         },
         "CHECK: .long -1,-1\nCHECK-NEXT: .long -2147483647,2\n"},
        {"64-bit constants, big-endian", system_arm_linux,
         [](GasWriter& w) {
             // The change has to be made here, after fresh() has selected the target. Now the high
             // half, 2, comes first.
             target_info.endian = endian_big;
             w.add(tai_const::create_64bit(0x0000000280000001LL));
         },
         "CHECK: .long 2,-2147483647\n"},
        {"reals as their bytes", system_arm_linux,
         [](GasWriter& w) {
             // The bytes are written in memory order. 1.0 as a single is 0x3F800000, so
             // little-endian it is 0,0,128,63.
             w.add(new tai_real_32bit(1.0F));
             // As a double 1.0 is 0x3FF0000000000000. The swapped form puts the high word first,
             // with the bytes inside each word still little-endian: 0,0,240,63 and then four
             // zeros. The plain form ends with 240,63 instead.
             w.add(tai_real_64bit::create_swapped(1.0));
             w.add(new tai_real_64bit(1.0));
             // A comp is a 64-bit integer, so -2 gives 254 followed by seven bytes of 255, not a
             // floating-point pattern.
             w.add(new tai_comp_64bit(-2));
         },
         "CHECK-NOT: value:\nCHECK: .byte 0,0,128,63\nCHECK-NEXT: .byte 0,0,240,63,0,0,0,0\n"
         "CHECK-NEXT: .byte 0,0,0,0,0,0,240,63\nCHECK-NEXT: .byte "
         "254,255,255,255,255,255,255,255\n"},
        // The FPA's high word first is the big-endian order itself: nothing to exchange.
        {"reals on a big-endian target", system_arm_linux,
         [](GasWriter& w) {
             target_info.endian = endian_big;
             w.add(new tai_real_32bit(1.0F));
             w.add(new tai_real_64bit(1.0));
             w.add(tai_real_64bit::create_swapped(1.0));
         },
         "CHECK: .byte 63,128,0,0\nCHECK-NEXT: .byte 63,240,0,0,0,0,0,0\n"
         "CHECK-NEXT: .byte 63,240,0,0,0,0,0,0\n"},
        {"reals with the source listing carry their value", system_arm_linux,
         [](GasWriter& w) {
             // With this switch a comment holding the value precedes the bytes. The bare `.byte`
             // patterns match any byte list, since the bytes themselves are checked in the case
             // without the switch. The comp value 3 is shown as a real, 3.0.
             current_settings.global_switches.include(cs_asm_source);
             w.add(new tai_real_32bit(-1.5F));
             w.add(new tai_real_64bit(2.0));
             w.add(new tai_comp_64bit(3));
         },
         "CHECK: # value: 0d-1.5{{0+}}E+00\nCHECK-NEXT: .byte\n"
         "CHECK-NEXT: # value: 0d+2.0{{0+}}E+00\nCHECK-NEXT: .byte\n"
         "CHECK-NEXT: # value: 0d+3.0{{0+}}E+00\n"},
        {"line information tracks the procedures list", system_arm_linux,
         [](GasWriter& w) {
             // The value comment comes from line information here, as the source listing is off.
             // It is written only in al_procedures: in al_globals the `.byte` line for 2.0 must
             // follow the list's first line directly.
             current_settings.module_switches.include(cs_lineinfo);
             w.add(new tai_real_32bit(1.0F), al_procedures);
             w.add(new tai_real_32bit(2.0F), al_globals);
         },
         "CHECK: Begin asmlist al_procedures\nCHECK-NEXT: # value: 0d+1.0\n"
         "CHECK: Begin asmlist al_globals\nCHECK-NEXT: .byte 0,0,0,64\n"},
        {"sections on ARM Linux have no per-routine names", system_arm_linux,
         [](GasWriter& w) {
             // The name FOO is given but must not show up in the section line. CHECK-EMPTY stands
             // for the blank line written before each section.
             new_section(w.list(), sec_code, "FOO", 1);
             new_section(w.list(), sec_data, "FOO", 1);
             // A section of kind sec_none writes nothing, not even the blank line: the end of the
             // list comes right after .data.
             new_section(w.list(), sec_none, "", 1);
         },
         "CHECK: # Begin asmlist al_globals\nCHECK-EMPTY:\nCHECK-NEXT: .section .text\n"
         "CHECK-EMPTY:\nCHECK-NEXT: .section .data\nCHECK-NEXT: # End asmlist al_globals\n"},
        {"sections per routine carry the order's infix", system_arm_gba,
         [](GasWriter& w) {
             // Uses a target that keeps the names. The default order gives the infix n,
             // secorder_begin gives b and secorder_end gives z, as in .rodata.b_FOO.
             new_section(w.list(), sec_code, "FOO", 1);
             new_section(w.list(), sec_rodata, "FOO", 1, secorder_begin);
             new_section(w.list(), sec_data, "FOO", 1, secorder_end);
             // Without a name there is no infix either.
             new_section(w.list(), sec_code, "", 1);
             // These two kinds drop the name even on a target with sections per routine.
             new_section(w.list(), sec_bss, "FOO", 1);
             new_section(w.list(), sec_toc, "FOO", 1);
             new_section(w.list(), sec_zvk, "foo", 1);
         },
         "CHECK: .section .text.n_FOO\nCHECK: .section .rodata.b_FOO\n"
         "CHECK: .section .data.z_FOO\nCHECK: .section .text\n"
         "CHECK: .section .bss\nCHECK: .section .toc\nCHECK: .section .zvk.n_foo\n"},
        {"the compiler's resource sections", system_arm_linux,
         [](GasWriter& w) {
             // For resstrings and resptrs the name is added without an infix, and that holds on
             // ARM Linux too, where other names are dropped. resptrs also gets flags and a type.
             new_section(w.list(), sec_zvk, "resstrings", 1);
             new_section(w.list(), sec_zvk, "resptrs", 1);
             // The pattern for this one is anchored with the end-of-line regex; without it
             // .section .zvk would also match a longer section name.
             new_section(w.list(), sec_zvk, "", 1);
         },
         "CHECK: .section .zvk.resstrings\nCHECK: .section .zvk.resptrs, \"a\", %progbits\n"
         "CHECK: .section .zvk{{$}}\n"},
        {"position-independent data", system_arm_linux,
         [](GasWriter& w) {
             // With position-independent code both data and read-only data go to .data.rel; .bss
             // keeps its name.
             current_settings.module_switches.include(cs_create_pic);
             new_section(w.list(), sec_data, "", 1);
             new_section(w.list(), sec_rodata, "", 1);
             new_section(w.list(), sec_bss, "", 1);
         },
         "CHECK: .section .data.rel\nCHECK: .section .data.rel\nCHECK: .section .bss\n"},
        {"alignment", system_arm_linux,
         [](GasWriter& w) {
             // create_op adds the fill value as a second operand, create does not. An alignment of
             // 1 writes nothing, so the comment must follow the second `.balign`.
             w.add(cpu_align_class->create(4));
             w.add(cpu_align_class->create_op(8, 0));
             w.add(cpu_align_class->create(1));
             w.add(new tai_comment("done"));
         },
         "CHECK: .balign 4\nCHECK-NEXT: .balign 8,0\nCHECK-NEXT: # done\n"},
        {"labels are written once something refers to them", system_arm_linux,
         [](GasWriter& w) {
             // Label 1 gets no reference and must be absent. Label 2 is written although the
             // constant that refers to it comes later in the list: the reference only has to exist
             // by the time write() runs.
             TAsmLabel* unused = current_asmdata->new_jump_label();
             TAsmLabel* used = current_asmdata->new_jump_label();
             w.add(new tai_label(unused));
             w.add(new tai_label(used));
             w.add(tai_const::create_sym(used));
             // The data label is written although nothing refers to it, and it is global, with the
             // module name TEST as part of its own name.
             w.add(new tai_label(current_asmdata->new_data_label()));
         },
         "CHECK-NOT: .Lj1\nCHECK: .Lj2:\nCHECK-NEXT: .long .Lj2\n"
         "CHECK-NEXT: .globl _$TEST$_Ld1\nCHECK-NEXT: _$TEST$_Ld1:\n"},
        {"symbol ends give numbered end labels and sizes", system_arm_linux,
         [](GasWriter& w) {
             // The numbers of the end labels run on across lists in the order of writing:
             // al_procedures comes before al_globals, so FOO gets .Le0 and BAR gets .Le1. The size
             // is the distance between the end label and the symbol.
             w.add(tai_symbol::create_global_by_name("FOO", AT_FUNCTION, 0), al_procedures);
             append_symbol_end(w.list(al_procedures), "FOO");
             w.add(tai_symbol::create_global_by_name("BAR", AT_DATA, 0));
             append_symbol_end(w.list(), "BAR");
         },
         "CHECK: FOO:\nCHECK-NEXT: .Le0:\nCHECK-NEXT: .size FOO, .Le0 - FOO\n"
         "CHECK: BAR:\nCHECK-NEXT: .Le1:\nCHECK-NEXT: .size BAR, .Le1 - BAR\n"},
        {"symbol ends write nothing where sizes are not needed", system_arm_palmos,
         [](GasWriter& w) {
             // On this target the end of a symbol gives neither a label nor a `.size` line, so the
             // list ends right after FOO.
             w.add(tai_symbol::create_global_by_name("FOO", AT_FUNCTION, 0));
             append_symbol_end(w.list(), "FOO");
         },
         "CHECK: FOO:\nCHECK-NEXT: # End asmlist al_globals\n"},
        {"directives and stabs", system_arm_linux,
         [](GasWriter& w) {
             w.add(new tai_directive(asd_extern, "foo"));
             // An empty argument leaves the bare directive.
             w.add(new tai_directive(asd_toc_entry, ""));
             w.add(tai_stab::create_str(stab_stabs, "\"x:t1\",128,0,0,0"));
             // A stab with an empty string is left out: the `.stabn` with text must follow the
             // `.stabs` line directly.
             w.add(tai_stab::create_str(stab_stabn, ""));
             w.add(tai_stab::create_str(stab_stabn, "68,0,3,.Ll1"));
         },
         "CHECK: .extern foo\nCHECK-NEXT: .tc\nCHECK-NEXT: .stabs \"x:t1\",128,0,0,0\n"
         "CHECK-NEXT: .stabn 68,0,3,.Ll1\n"},
        {"register and temp comments", system_arm_linux,
         [](GasWriter& w) {
             // The items are in the lists either way; the two switches decide whether the writer
             // shows them. The case after this one adds such items without the switches and
             // expects no text.
             current_settings.global_switches.include(cs_asm_regalloc);
             current_settings.global_switches.include(cs_asm_tempalloc);
             // Neighbouring allocations share one comment, giving "r0,r1 allocated". The release
             // that follows starts a new line.
             w.add(tai_regalloc::alloc(reg(0), nullptr));
             w.add(tai_regalloc::alloc(reg(1), nullptr));
             w.add(tai_regalloc::dealloc(reg(0), nullptr));
             w.add(tai_regalloc::sync(reg(13)));
             w.add(tai_regalloc::resize(reg(2)));
             w.add(tai_tempalloc::alloc(-8, 4));
             w.add(tai_tempalloc::dealloc(-8, 4));
         },
         "CHECK: # Register r0,r1 allocated\nCHECK-NEXT: # Register r0 released\n"
         "CHECK-NEXT: # Register r13 sync\nCHECK-NEXT: # Register r2 resized\n"
         "CHECK-NEXT: # Temp -8,4 allocated\nCHECK-NEXT: # Temp -8,4 released\n"},
        {"register and temp comments only on request", system_arm_linux,
         [](GasWriter& w) {
             w.add(tai_regalloc::alloc(reg(0), nullptr));
             w.add(tai_tempalloc::alloc(-8, 4));
         },
         "CHECK-NOT: Register\nCHECK-NOT: Temp\n"},
        {"file numbers count per list", system_arm_linux,
         [](GasWriter& w) {
             // Numbers start at 1 in each list: a.pas and b.pas get 1 and 2 in al_globals, and
             // c.pas gets 1 again in al_const.
             w.add(new tai_file("a.pas"));
             auto* b = new tai_file("b.pas");
             w.add(b);
             // The line item takes the number its file item was given, here 2, followed by line
             // and column.
             w.add(new tai_loc(b, 10, 3));
             // A line item without a file writes nothing; the end of the list must come next.
             w.add(new tai_loc(nullptr, 1, 1));
             w.add(new tai_file("c.pas"), al_const);
         },
         "CHECK: .file 1 \"a.pas\"\nCHECK-NEXT: .file 2 \"b.pas\"\nCHECK-NEXT: .loc 2 10 3\n"
         "CHECK-NEXT: # End asmlist al_globals\nCHECK: .file 1 \"c.pas\"\n"},
        {"items without text", system_arm_linux,
         [](GasWriter& w) {
             // These items must pass through without text and without an error. The cut has no
             // effect because write() uses a writer made without smart linking.
             w.add(new tai_force_line());
             w.add(new tai_function_name("FOO"));
             w.add(new tai_marker(mark_Position));
             w.add(new tai_cutobject());
         },
         "CHECK: # Begin asmlist al_globals\nCHECK-NEXT: # End asmlist al_globals\n"},
    };
    return cases;
}

TEST_F(GasWriter, ItemsByKind) {
    KQC_REQUIRE_TOOL("FileCheck");
    for (const ItemCase& c : item_cases()) {
        SCOPED_TRACE(c.name);
        // All cases share one test body, so fresh() is what separates them: new lists, default
        // settings and the case's own target.
        fresh(c.target);
        c.build(*this);
        const std::string text = write();
        // file_check returns an empty string when the patterns match; the whole text is added to
        // the message otherwise.
        EXPECT_EQ(file_check(text, c.patterns), "") << text;
    }
}

TEST_F(GasWriter, FixedLinesAreTabExact) {
    // FileCheck folds blanks and tabs; these lines are checked byte for byte.
    add(tai_symbol::create_global_by_name("FOO", AT_FUNCTION, 0));
    // Holds a quote and a line feed, so the exact form of both escapes is checked along with the
    // tabs.
    add(new tai_string("a\"\n"));
    add(tai_const::create_32bit(-4));
    add(tai_datablock::create_global("BUF", 8));
    append_symbol_end(list(), "FOO");
    new_section(list(), sec_code, "", 4);
    // It does not matter that the switch is set after other items were added, since nothing is
    // written before write() runs.
    current_settings.global_switches.include(cs_asm_regalloc);
    add(tai_regalloc::alloc(reg(0), nullptr));
    const std::string text = write();
    // Each expected text begins with a newline, which pins it to the start of a line and so checks
    // the leading tab, or its absence. Only presence is checked, not the order among the texts.
    for (const char* line :
         {"\n.globl\tFOO\n\t.type\tFOO,#function\nFOO:\n", "\n\t.ascii\t\"a\\\"\\012\"\n",
          "\n\t.long\t-4\n",
          "\n\t.globl BUF\n\t.type BUF,%object\n\t.size BUF,8\nBUF:\n\t.zero 8\n",
          "\n.Le0:\n\t.size\tFOO, .Le0 - FOO\n", "\n\n\t.section .text\n\t.balign 4\n",
          "\n\t# Register r0 allocated\n"})
        EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << text;
}

TEST_F(GasWriter, FileNamesKeepQuotesInsideTheirString) {
    // A bare quote would end the assembler string early. It gets a backslash in the `.file` line
    // of the module and in the numbered `.file` lines, where the backslash in the name is doubled
    // as well.
    input_file_name = "a\"b.pas";
    add(new tai_file("c\\d\".pas"));
    const std::string text = write();
    EXPECT_EQ(text.substr(0, text.find('\n')), "\t.file \"a\\\"b.pas\"");
    EXPECT_NE(text.find("\t.file 1 \"c\\\\d\\\".pas\"\n"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------------------------
// Internal errors

TEST_F(GasWriter, ItemsTheWriterCannotWriteAreInternalErrors) {
    // The item is given as a function and made inside the loop, because sym() needs the
    // `current_asmdata` that fresh() has just set up.
    struct Case {
        const char* name;
        std::function<tai*()> item;
        int32_t error;
    };
    const std::vector<Case> cases = {
        {"80-bit real", [] { return new tai_real_80bit(1.0); }, 2006012201},
        {"128-bit real", [] { return new tai_real_128bit(1.0); }, 2006012201},
        {"item without kind", [] { return new tai_simple(ait_none); }, 2006012201},
        {"stub section", [] { return new tai_section(sec_stub, "", 1, secorder_default); },
         2006031101},
        {"128-bit constant", [] { return tai_const::create_128bit(1, 2); }, 200404291},
        {"64-bit constant with a symbol",
         [] { return tai_const::create_type_sym(aitconst_64bit, sym("FOO")); }, 200404292},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(system_arm_linux);
        current_filepos = tfileposinfo{7, 3, 1, 0};
        add(new tai_string("x"));
        current_filepos = tfileposinfo{};
        add(c.item());
        unittest::expect_internal_error([this] { write(); }, c.error);
        // The error points at the nearest item before it that carries a position.
        EXPECT_EQ(current_filepos.line, 7);
    }
}

TEST_F(GasWriter, DefinitionsWhoseSymbolWasNotKeptAreInternalErrors) {
    // Loaded items come back without their symbols; writing one must not crash.
    auto* block = tai_datablock::create_global("BUF", 4);
    // Takes away the symbol to imitate an item that came back from loading without it.
    block->sym = nullptr;
    add(block);
    unittest::expect_internal_error([this] { write(); }, 2006012201);
}

TEST_F(GasWriter, InstructionsNeedAProcessorWriter) {
    // Makes the general GNU writer directly instead of taking the ARM one from the registry, so
    // there is no processor part to write the `mov`.
    TGNUAssembler plain(false);
    plain.asm_file_name = dir_ + "/plain.s";
    add(taicpu::create_op_reg_reg(A_MOV, reg(0), reg(1)));
    plain.open_asm_file(cut_normal);
    // The error is raised while the file is open, so the file is closed afterwards by hand.
    EXPECT_THROW(plain.write_asm_list(), ERunError);
    plain.close_asm_file();
}

// ---------------------------------------------------------------------------------------------
// Source listing

/// A source file of the current module with its line index, as the scanner leaves it.
tinputfile* add_source(const std::string& path, const std::string& source) {
    // Needs a current module, so use_module() comes first. The first file added gets index 1 and
    // the second index 2, which are the numbers the positions in the listing test use.
    write_text_file(path, source);
    auto* file = new tdosinputfile(path);
    current_module->source_files->add_file(file);
    int32_t line = 1;
    file->record_line_start(line, 0);
    for (size_t i = 0; i < source.size(); ++i)
        if (source[i] == '\n') file->record_line_start(++line, static_cast<int32_t>(i + 1));
    return file;
}

TEST_F(GasWriter, SourceListingShowsEachLineOnce) {
    KQC_REQUIRE_TOOL("FileCheck");
    use_module("prog.pas");
    tinputfile* file =
        add_source(dir_ + "/prog.pas", "program p;\n  begin  \t\n\tx := 1;\x01\nend.\n");
    tinputfile* inc = add_source(dir_ + "/inc.inc", "{ first }\ny := 2;\n");
    current_settings.global_switches.include(cs_asm_source);

    // Sets the global position first and then makes the item, which picks it up. The string is "s"
    // plus the line number, so the output shows which item follows which listed line.
    const auto at = [&](int32_t l, uint16_t file_index = 1) {
        current_filepos = tfileposinfo{l, 1, file_index, 0};
        return new tai_string("s" + std::to_string(l));
    };
    add(at(1), al_procedures);
    add(at(2), al_procedures);
    add(at(2), al_procedures);
    add(at(3), al_procedures);
    add(new tai_marker(mark_InlineStart), al_procedures);
    add(at(4), al_procedures);
    add(new tai_marker(mark_InlineEnd), al_procedures);
    add(at(1), al_procedures);
    add(at(2, 2), al_procedures);
    add(at(4), al_procedures);
    add(at(2, 2), al_procedures);
    add(at(2), al_globals);
    const std::string text = write();
    EXPECT_EQ(file_check(text, "CHECK: # [prog.pas]\n"
                               "CHECK-NEXT: # [1] program p;\n"
                               "CHECK-NEXT: .ascii \"s1\"\n"
                               "CHECK-NEXT: # [2] begin{{$}}\n"
                               "CHECK-NEXT: .ascii \"s2\"\n"
                               "CHECK-NEXT: .ascii \"s2\"\n"
                               "CHECK-NEXT: # [3] x := 1;.{{$}}\n"
                               "CHECK-NEXT: .ascii \"s3\"\n"
                               "CHECK-NEXT: .ascii \"s4\"\n"
                               "CHECK-NEXT: .ascii \"s1\"\n"
                               // Another file names itself; going back names the first
                               // again, and a line listed before is not listed twice.
                               "CHECK-NEXT: # [inc.inc]\n"
                               "CHECK-NEXT: # [2] y := 2;\n"
                               "CHECK-NEXT: .ascii \"s2\"\n"
                               "CHECK-NEXT: # [prog.pas]\n"
                               "CHECK-NEXT: # [4] end.\n"
                               "CHECK-NEXT: .ascii \"s4\"\n"
                               "CHECK-NEXT: # [inc.inc]\n"
                               "CHECK-NEXT: .ascii \"s2\"\n"
                               // The listing goes on across lists: nothing new here.
                               "CHECK: Begin asmlist al_globals\n"
                               "CHECK-NEXT: # [prog.pas]\n"
                               "CHECK-NEXT: .ascii \"s2\"\n"),
              "")
        << text;
    // The listing closes what it opened.
    EXPECT_TRUE(file->closed);
    EXPECT_TRUE(inc->closed);
}

TEST(GasText, SanitizedSourceLines) {
    // Blanks and tabs are cut off at both ends. Inside the text a tab, a control byte, byte 127
    // and a byte above it each become a dot. A line of blanks only becomes empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  \t x := 1; \t ", "x := 1;"},
        {"a\tb", "a.b"},
        {std::string("\x01z\x7f\xc3", 4), ".z.."},
        {"   ", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(sanitize_source_line(in), out) << in;
}

TEST(GasText, RealTexts) {
    // Only the first six characters are compared, that is the prefix, the sign and two digits, so
    // the number of digits written stays open. -0.25 is normalised to -2.5 with exponent E-01.
    EXPECT_EQ(single_to_text(1.0F).substr(0, 6), "0d+1.0");
    EXPECT_EQ(double_to_text(-0.25).substr(0, 6), "0d-2.5");
    EXPECT_NE(double_to_text(-0.25).find("E-01"), std::string::npos);
    EXPECT_EQ(extended_to_text(0).substr(0, 6), "0d+0.0");
    // Negative zero is written with a plus sign, the same as positive zero.
    EXPECT_EQ(single_to_text(-0.0F).substr(0, 6), "0d+0.0");
}

// ---------------------------------------------------------------------------------------------
// Smart-link pieces

TEST_F(GasWriter, SmartLinkCutsStartPiecesThatReopenTheSection) {
    // The items form four stretches divided by three cuts, of which one has no text, so three
    // pieces are expected. Beyond the texts, the test checks that the section in force is opened
    // again in a piece that has no section item of its own.
    use_module("prog.pas");
    smartlink_object_list = std::make_unique<TStringList>(true);
    asm_script = std::make_unique<TAsmScriptUnix>(dir_ + "/kqas");
    // The assignment replaces the whole set of switches. The checks below need the assembler
    // commands to be in `asm_script` and the .s files to be still on disk after generate_object().
    current_settings.global_switches = {cs_asm_extern, cs_asm_leave};
    new_section(list(), sec_data, "", 1);
    add(new tai_file("a.pas"));
    add(tai_const::create_32bit(1));
    add(new tai_cutobject());
    // Stands between the cut and the next section item and must not be written. The second piece
    // starts with .rodata, with neither this comment nor a reopened .data before it.
    add(new tai_comment("skipped"));
    new_section(list(), sec_rodata, "", 1); // only its kind survives the cut
    add(tai_const::create_32bit(2));
    add(new tai_cutobject());
    // Nothing is written in this piece: it is dropped, not assembled.
    add(new tai_label(current_asmdata->new_jump_label()));
    add(new tai_cutobject());
    add(new tai_file("b.pas")); // file numbers start again in each piece
    add(tai_const::create_32bit(3));

    std::unique_ptr<TGNUAssembler> g = new_writer(true);
    g->generate_object();
    ASSERT_FALSE(g->io_failed);
    const std::string pieces = g->output_path;
    // The stretch holding only an unreferenced label takes no number: the text after it goes into
    // piece 3.
    EXPECT_EQ(g->piece_count, 3);
    const std::string first = read_text_file(pieces + "prog0s1.s");
    const std::string second = read_text_file(pieces + "prog0s2.s");
    const std::string third = read_text_file(pieces + "prog0s3.s");
    EXPECT_EQ(first.substr(0, first.find('\n')), "\t.file \"prog.pas\"");
    EXPECT_NE(first.find("\t.long\t1\n"), std::string::npos) << first;
    // An exact comparison: a later piece has no module `.file` line and no list frame at its
    // start.
    EXPECT_EQ(second, "\n\t.section .rodata\n\t.long\t2\n");
    // The last piece also holds the end of this list and the frames of the lists after it, so the
    // text is compared only up to the first "# End".
    EXPECT_EQ(third.substr(0, third.find("# End")),
              "\n\t.section .rodata\n\t.file 1 \"b.pas\"\n\t.long\t3\n");
    // Each piece was assembled: its command is in the script.
    const auto in_script = [](const std::string& name) {
        for (const std::string& l : asm_script->lines)
            if (l.find(name) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(in_script("prog0s1.s"));
    EXPECT_TRUE(in_script("prog0s2.s"));
    EXPECT_TRUE(in_script("prog0s3.s"));
    EXPECT_FALSE(in_script("prog0s4"));
}

TEST_F(GasWriter, WithoutSmartLinkingCutsAreIgnored) {
    // In a data section the two constants could share a line. The ignored cut still stands between
    // them and ends the line, so two `.long` lines are expected.
    new_section(list(), sec_data, "", 1);
    add(tai_const::create_32bit(1));
    add(new tai_cutobject());
    add(tai_const::create_32bit(2));
    EXPECT_NE(write().find("\t.long\t1\n\t.long\t2\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Assembled by the ARM assembler

/// The bytes of section `name` as readelf dumps them.
std::vector<uint8_t> section_bytes(const std::string& obj, const std::string& name) {
    // Returns an empty vector if the dump has no data lines, so a section that was not produced
    // shows up as a difference in the comparison.
    const std::string dump = asmtest::readelf(obj, {"-x", name});
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    while ((pos = dump.find("  0x", pos)) != std::string::npos) {
        // "  0xADDRESS " then four groups of eight hex digits (fewer on the last line).
        const size_t data = pos + 13;
        const size_t eol = dump.find('\n', pos);
        // Four groups of eight digits with three blanks between them take 35 characters. Stopping
        // there keeps the text column at the end of the dump line from being read as digits.
        const std::string hex = dump.substr(data, std::min<size_t>(35, eol - data));
        std::string digits;
        for (char c : hex)
            if (c != ' ') digits += c;
        // Two digits make one byte: the group "feffffff" gives 0xfe, 0xff, 0xff, 0xff, in the
        // order of the section's bytes.
        for (size_t i = 0; i + 1 < digits.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        pos = eol;
    }
    return bytes;
}

/// The line of symbol `name` in objdump's symbol table, blanks and tabs folded to one blank:
/// value, binding, type, section, size, name.
std::string symbol_line(const std::string& symtab, const std::string& name) {
    // Returns the first line that ends in the name, or an empty string if none does.
    size_t start = 0;
    while (start < symtab.size()) {
        size_t end = symtab.find('\n', start);
        // The last line may lack a newline.
        if (end == std::string::npos) end = symtab.size();
        std::string line;
        for (size_t i = start; i < end; ++i) {
            const char c = symtab[i] == '\t' ? ' ' : symtab[i];
            // Drops blanks at the start of the line and those after another blank, so the expected
            // lines need not follow objdump's column widths.
            if (c != ' ' || (!line.empty() && line.back() != ' ')) line += c;
        }
        // The blank before the name makes it match as a whole word; otherwise a search for BUF
        // could return the line of LBUF.
        if (line.size() > name.size() && line.ends_with(" " + name)) return line;
        start = end + 1;
    }
    return "";
}

TEST_F(GasWriter, ModuleAssemblesIntoTheExpectedObject) {
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-readelf");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-objdump");
    TAsmList& code = list(al_procedures);
    new_section(code, sec_code, "", 4);
    add(tai_symbol::create_global_by_name("FOO", AT_FUNCTION, 0), al_procedures);
    add(taicpu::create_op_reg_reg(A_MOV, reg(0), reg(1)), al_procedures);
    // Register 15 is the program counter and 14 the link register, so this move is the return. FOO
    // has two four-byte instructions and therefore size 8, which puts HELPER at offset 8 with size
    // 4.
    add(taicpu::create_op_reg_reg(A_MOV, reg(15), reg(14)), al_procedures);
    append_symbol_end(code, "FOO");
    add(tai_symbol::create_local_by_name("HELPER", AT_FUNCTION, 0), al_procedures);
    add(taicpu::create_op_reg_reg(A_MOV, reg(15), reg(14)), al_procedures);
    append_symbol_end(code, "HELPER");

    new_section(list(), sec_data, "", 4);
    // The items up to the symbol end take 4+4+4+8+8+4+8+2+1+3 = 46 bytes, the size 0x2e expected
    // for TABLE.
    add(tai_symbol::create_global_by_name("TABLE", AT_DATA, 0));
    add(tai_const::create_32bit(1));
    add(tai_const::create_32bit(-2));
    // The address of FOO is left to the linker: the four bytes stay zero in the object, and an
    // R_ARM_ABS32 relocation names the symbol.
    add(tai_const::create_sym(sym("FOO")));
    add(tai_real_64bit::create_swapped(1.5));
    add(new tai_real_64bit(1.5));
    add(new tai_real_32bit(-2.0F));
    add(tai_const::create_64bit(0x1122334455667788LL));
    add(tai_const::create_16bit(0x1234));
    add(tai_const::create_8bit(0xAB));
    add(new tai_string("hi\n"));
    append_symbol_end(list(), "TABLE");
    new_section(list(), sec_bss, "", 4);
    // BUF takes the first 16 bytes of .bss, so LBUF is expected at offset 0x10.
    add(tai_datablock::create_global("BUF", 16));
    add(tai_datablock::create_local("LBUF", 8));
    new_section(list(al_const), sec_zvk, "resptrs", 4, secorder_default);
    add(tai_const::create_32bit(9), al_const);

    const std::string obj = dir_ + "/mod.o";
    const asmtest::ToolRun as = asmtest::assemble_arm(write(), obj);
    // Stops the test here on a failed run, since the checks below read the object; the assembler's
    // messages are shown.
    ASSERT_EQ(as.exit_code, 0) << as.output;

    // 1.5 as a double is 0x3FF8000000000000. The swapped form has the word 0x3FF80000 first, the
    // plain form last, each word with its low byte first.
    const std::vector<uint8_t> expected_data = {
        1,    0,    0,    0,                            // 1
        0xfe, 0xff, 0xff, 0xff,                         // -2
        0,    0,    0,    0,                            // FOO (relocated)
        0,    0,    0xf8, 0x3f, 0,    0,    0,    0,    // 1.5, FPA word order
        0,    0,    0,    0,    0,    0,    0xf8, 0x3f, // 1.5, plain
        0,    0,    0,    0xc0,                         // -2.0 single
        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, // 64-bit, low word first
        0x34, 0x12, 0xab, 'h',  'i',  '\n'};
    EXPECT_EQ(section_bytes(obj, ".data"), expected_data);

    const std::string symtab = asmtest::objdump(obj, {"-t"});
    // The columns are value, l or g for local or global, F or O for function or object, section,
    // size and name, with value and size in hexadecimal.
    const std::vector<std::pair<std::string, std::string>> symbols = {
        {"FOO", "00000000 g F .text 00000008 FOO"},
        {"HELPER", "00000008 l F .text 00000004 HELPER"},
        {"TABLE", "00000000 g O .data 0000002e TABLE"},
        {"BUF", "00000000 g O .bss 00000010 BUF"},
        {"LBUF", "00000010 l O .bss 00000008 LBUF"},
    };
    for (const auto& [name, line] : symbols)
        EXPECT_EQ(symbol_line(symtab, name), line) << symtab;

    const std::string relocs = asmtest::readelf(obj, {"-r", "-W"});
    EXPECT_NE(relocs.find("R_ARM_ABS32"), std::string::npos) << relocs;
    EXPECT_NE(relocs.find("FOO"), std::string::npos) << relocs;

    const std::string sections = asmtest::readelf(obj, {"-S", "-W"});
    EXPECT_NE(sections.find(".zvk.resptrs"), std::string::npos) << sections;

    const std::string code_dump = asmtest::objdump(obj, {"-d"});
    EXPECT_NE(code_dump.find("mov\tr0, r1"), std::string::npos) << code_dump;
}

TEST_F(GasWriter, StabsAndListingCommentsAssemble) {
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-as");
    KQC_REQUIRE_TOOL("arm-linux-gnueabi-readelf");
    // Both switches are on so that the register and temp comments are in the text, to prove that
    // the assembler accepts them as comments.
    current_settings.global_switches.include(cs_asm_regalloc);
    current_settings.global_switches.include(cs_asm_tempalloc);
    new_section(list(al_stabs), sec_code, "", 1);
    add(tai_stab::create_str(stab_stabs, "\"prog.pas\",100,0,0,.Ltext0"), al_stabs);
    add(new tai_label(current_asmdata->new_label(alt_dbgfile)), al_stabs);
    // The semicolons are part of the stab's string and must reach the assembler inside the quotes.
    add(tai_stab::create_str(stab_stabs, "\"integer:t1=r1;-2147483648;2147483647;\",128,0,0,0"),
        al_stabs);
    add(tai_regalloc::alloc(reg(0), nullptr), al_procedures);
    add(tai_tempalloc::alloc(-4, 4), al_procedures);
    add(new tai_comment("a comment"), al_procedures);
    // The first stab refers to .Ltext0, which no item defines, so the label is added by hand
    // behind the written text.
    const std::string text = write() + ".Ltext0:\n";
    const std::string obj = dir_ + "/stabs.o";
    const asmtest::ToolRun as = asmtest::assemble_arm(text, obj);
    ASSERT_EQ(as.exit_code, 0) << as.output << text;
    const std::string sections = asmtest::readelf(obj, {"-S", "-W"});
    // The blank after the name tells .stab from .stabstr, which is looked for separately.
    EXPECT_NE(sections.find(".stab "), std::string::npos) << sections;
    EXPECT_NE(sections.find(".stabstr"), std::string::npos) << sections;
}

} // namespace
} // namespace kqc
