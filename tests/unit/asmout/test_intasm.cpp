// Tests of the internal assembler on hand-built lists, read back through the COFF reader:
// alignments, symbols and labels, symbol differences, addresses and image-relative constants,
// data blocks, reals, stabs, the Windows CE exception prologue, smart-link pieces as archive
// members or files, and instructions it refuses.
#include "asmout/intasm.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "arm/aasmcpu.h"
#include "asmout/aasmtai.h"
#include "asmout/ararchive.h"
#include "tests/unit/asmout/obj_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;

TRegister reg(const char* name) {
    return arm_register_by_std_name(name);
}

// Tests fill the module's lists by hand, run `assemble_lists` on a file in the test's directory,
// then check the object through `read_object`. The helpers below cover both ends: `global` writes
// to a list, while `text_of` and `word` take bytes back out of a section.
class InternalAssembler : public objtest::ObjTest {
  protected:
    // The symbol marks the place the list has reached, so call this before appending what it
    // names. The returned TAsmSymbol is the one the list entry carries, which lets later constants
    // refer to it. The type is AT_FUNCTION even when the symbol names data.
    TAsmSymbol* global(TAsmList& l, const std::string& name) {
        tai_symbol* s = tai_symbol::create_global_by_name(name, AT_FUNCTION, 0);
        l.append(s);
        return s->sym;
    }

    /// The NUL-terminated text at `offset` of a section read back.
    static std::string text_of(TObjSection& sec, int32_t offset) {
        std::string text;
        uint8_t c = 0;
        sec.data->seek(offset);
        // A failed read ends the loop as well as a NUL does, so a string without its terminator
        // stops at the end of the section.
        while (sec.data->read(&c, 1) == 1 && c != 0)
            text += static_cast<char>(c);
        return text;
    }

    /// The word at `offset` of a section read back.
    static uint32_t word(TObjSection& sec, int32_t offset) {
        uint32_t w = 0;
        // The expectation is not fatal: a bad offset is logged and the test goes on. Offsets need
        // not be multiples of four, and a read may take in bytes of the next item, which callers
        // mask off.
        EXPECT_TRUE(sec.read_word(offset, w)) << offset;
        return w;
    }
};

// Expected layout of ".text": a mov at 0, filler up to 16, `second` and its mov at 16, a 4-byte
// difference at 20 and a 1-byte one at 24. In ".data": words at 0 and 4, the string at 8 to 10,
// then the two reals at 11 and 19.
TEST_F(InternalAssembler, CodeDataAndBss) {
    TAsmList& code = list(al_procedures);
    code.append(new tai_section(sec_code, "", 0, secorder_default));
    TAsmSymbol* first = global(code, "first");
    code.append(taicpu::create_op_reg_reg(A_MOV, reg("r0"), reg("r1")));
    // Reserves 16 bytes while sizes are found, 12 once the addresses are known.
    code.append(new tai_align(16));
    code.append(new tai_label(current_asmdata->new_jump_label()));
    TAsmSymbol* second = global(code, "second");
    code.append(taicpu::create_op_reg_reg(A_MOV, reg("r15"), reg("r14")));
    // The operands run from first to second, so the value is 16 - 0 = 16. Both symbols lie in one
    // section, so the distance is fixed when the object is written.
    code.append(tai_const::create_sym_diff(aitconst_32bit, first, second));
    code.append(tai_const::create_sym_diff(aitconst_8bit, first, second));

    TAsmList& consts = list(al_typedconsts);
    consts.append(new tai_section(sec_data, "", 0, secorder_default));
    consts.append(tai_const::create_sym(second));
    consts.append(tai_const::create_rva_sym(first));
    // The explicit length of 3 keeps the NUL in the string; built from the literal alone it would
    // stop after "hi". The odd length also puts the reals at unaligned offsets.
    consts.append(new tai_string(std::string("hi\0", 3)));
    consts.append(new tai_real_64bit(1.0));
    consts.append(tai_real_64bit::create_swapped(1.0));

    TAsmList& globals = list(al_globals);
    globals.append(new tai_section(sec_bss, "", 0, secorder_default));
    globals.append(tai_datablock::create_global("block10", 10));
    globals.append(tai_datablock::create_local("block3", 3));

    assemble_lists(path("cdb.o"));
    // The message is evaluated when the assertion fails, and then the list has an entry, so
    // `front()` is not reached on an empty list.
    ASSERT_TRUE(unittest::shown.empty()) << unittest::shown.front();
    bool ok = false;
    std::unique_ptr<TObjData> d = read_object(path("cdb.o"), &ok);
    ASSERT_TRUE(ok);
    TObjSection& text = section(*d, ".text");
    // The contents end at 25 bytes, which the closing padding rounds up to the next multiple of
    // 16.
    EXPECT_EQ(text.size, 32);
    EXPECT_EQ(word(text, 0), 0xE1A00001u);
    // The gap left by the alignment is filled with zeros, not with instructions.
    EXPECT_EQ(word(text, 4), 0u);
    EXPECT_EQ(word(text, 16), 0xE1A0F00Eu);
    EXPECT_EQ(word(text, 20), 16u); // second - first, no relocation
    // The difference is a single byte at 24; the mask drops the three padding bytes that the word
    // read also covers.
    EXPECT_EQ(word(text, 24) & 0xFF, 16u);
    EXPECT_TRUE(text.relocations.empty());
    EXPECT_EQ(symbol(*d, "first")->offset, 0);
    EXPECT_EQ(symbol(*d, "second")->offset, 16);
    EXPECT_EQ(symbol(*d, ".Lj1"), nullptr); // local labels stay out of the table

    TObjSection& data = section(*d, ".data");
    ASSERT_EQ(data.relocations.size(), 2u);
    EXPECT_EQ(data.relocations[0]->reloc_type, RELOC_ABSOLUTE);
    // The relocation names the section and not `second`, so the stored word has to hold the
    // symbol's offset inside ".text", 16.
    EXPECT_EQ(data.relocations[0]->symbol->name(), ".text");
    EXPECT_EQ(word(data, 0), 16u);
    EXPECT_EQ(data.relocations[1]->reloc_type, RELOC_RVA);
    EXPECT_EQ(data.relocations[1]->data_offset, 4);
    // Little-endian 'h' (0x68), 'i' (0x69) and NUL give 0x006968. The fourth byte read belongs to
    // the real at offset 11 and is masked off.
    EXPECT_EQ(word(data, 8) & 0xFFFFFF, 0x006968u);
    // 1.0 is 0x3FF00000 00000000; the FPA order keeps the high word first.
    EXPECT_EQ(word(data, 11), 0u);
    EXPECT_EQ(word(data, 15), 0x3FF00000u);
    EXPECT_EQ(word(data, 19), 0x3FF00000u);
    EXPECT_EQ(word(data, 23), 0u);

    TObjSection& bss = section(*d, ".bss");
    // block10 takes 0 to 9, block3 starts at the next multiple of 4, 12, and ends at 15.
    EXPECT_EQ(bss.size, 15); // only sections with data are padded at the end
    EXPECT_EQ(symbol(*d, "block10")->offset, 0);
    EXPECT_EQ(symbol(*d, "block10")->binding, AB_GLOBAL);
    EXPECT_EQ(symbol(*d, "block3")->offset, 12); // aligned to 4 only
    EXPECT_EQ(symbol(*d, "block3")->binding, AB_LOCAL);
}

// A data block reserves space without contents. In a data section this is reported as an ordinary
// error message, and the output file must not be left behind.
TEST_F(InternalAssembler, DataBlockOutsideBssIs8004) {
    TAsmList& consts = list(al_typedconsts);
    consts.append(new tai_section(sec_data, "", 0, secorder_default));
    consts.append(tai_datablock::create_global("in_data", 8));
    assemble_lists(path("block.o"));
    EXPECT_EQ(unittest::shown,
              std::vector<std::string>{"Allocating of data is only allowed in bss section"}); // 8004
    EXPECT_FALSE(fs::exists(path("block.o")));
}

// "elsewhere" is referenced but not defined in these lists, so its value has to come from a
// relocation. A 16-bit field cannot carry one here, and the assembler stops with an internal error
// instead of a message.
TEST_F(InternalAssembler, RelocatedConstantsAreWords) {
    TAsmList& consts = list(al_typedconsts);
    consts.append(new tai_section(sec_data, "", 0, secorder_default));
    consts.append(tai_const::create_type_sym(aitconst_16bit,
                                             current_asmdata->ref_asm_symbol("elsewhere")));
    unittest::expect_internal_error([&] { assemble_lists(path("c.o")); }, 200404292);
}

// Each real kind takes its own width, little-endian, and no alignment.
TEST_F(InternalAssembler, SingleExtendedAndCompBytes) {
    // The widths 4, 10, 8 and 4 put the values at offsets 0, 4, 14 and 22. Any padding between
    // them would shift all the later reads.
    TAsmList& consts = list(al_typedconsts);
    consts.append(new tai_section(sec_data, "", 0, secorder_default));
    consts.append(new tai_real_32bit(1.0f));
    consts.append(new tai_real_80bit(-2.0));
    // A comp is a 64-bit integer, so -2 is stored in two's complement: 0xFFFFFFFE in the low word
    // and 0xFFFFFFFF in the high one.
    consts.append(new tai_comp_64bit(-2));
    consts.append(new tai_real_32bit(-0.5f));
    assemble_lists(path("reals.o"));
    ASSERT_TRUE(unittest::shown.empty()) << unittest::shown.front();
    std::unique_ptr<TObjData> d = read_object(path("reals.o"));
    TObjSection& data = section(*d, ".data");
    EXPECT_EQ(word(data, 0), 0x3F800000u);
    // -2.0 as an extended: mantissa 0x80000000 00000000, then sign and exponent 0x4000.
    EXPECT_EQ(word(data, 4), 0u);
    EXPECT_EQ(word(data, 8), 0x80000000u);
    // Sign bit 0x8000 and exponent 0x4000 together give 0xC000. The upper half of this word is
    // already the start of the comp at 14.
    EXPECT_EQ(word(data, 12) & 0xFFFF, 0xC000u);
    EXPECT_EQ(word(data, 14), 0xFFFFFFFEu);
    EXPECT_EQ(word(data, 18), 0xFFFFFFFFu);
    EXPECT_EQ(word(data, 22), 0xBF000000u);
}

// Offsets behind the expected values: the label is at 4, after the first mov, and G at 8, after
// the second. So G+4 is 12, the label plus 4 is 8, and the label minus G is -4.
TEST_F(InternalAssembler, Stabs) {
    current_settings.module_switches.include(cs_debuginfo);
    TAsmList& code = list(al_procedures);
    code.append(new tai_section(sec_code, "", 0, secorder_default));
    code.append(taicpu::create_op_reg_reg(A_MOV, reg("r0"), reg("r1")));
    TAsmLabel* label = current_asmdata->new_jump_label();
    code.append(new tai_label(label));
    code.append(taicpu::create_op_reg_reg(A_MOV, reg("r0"), reg("r1")));
    global(code, "G");
    const std::string l = label->name();
    code.append(new tai_stab(stab_stabs, "\"main.pas\",100,0,0,0"));
    code.append(new tai_stab(stab_stabn, "68,0,5,0"));
    code.append(new tai_stab(stab_stabs, "\"\",36,0,0,0"));
    code.append(new tai_stab(stab_stabs, "\"G:F1\",36,0,0,G+4"));
    // The blanks around the second field are deliberate: fields must be read the same with or
    // without them.
    code.append(new tai_stab(stab_stabn, "68, 0 ,7," + l + "+4"));
    code.append(new tai_stab(stab_stabn, "68,0,8," + l + "-G"));
    assemble_lists(path("stab.o"));
    ASSERT_TRUE(unittest::shown.empty()) << unittest::shown.front();
    std::unique_ptr<TObjData> d = read_object(path("stab.o"));
    TObjSection& stab = section(*d, ".stab");
    TObjSection& str = section(*d, ".stabstr");
    // Six stabs of 12 bytes each, plus one header entry in front that the assembler adds itself.
    ASSERT_EQ(stab.size, 7 * 12);
    EXPECT_EQ(str.size, 16); // 0, "main.pas" 0, "G:F1" 0, the closing 0
    // The header: string offset 1, six entries, the string section's size.
    EXPECT_EQ(word(stab, 0), 1u);
    EXPECT_EQ(word(stab, 4), 6u << 16);
    EXPECT_EQ(word(stab, 8), 16u);
    struct Entry {
        uint32_t string_offset;
        uint32_t type_other_desc;
        uint32_t value;
    };
    const Entry entries[] = {{1, 100, 0},
                             {0, 68 | (5u << 16), 0},
                             {0, 36, 0}, // an empty string adds nothing
                             {10, 36, 12}, // G + 4, relocated through ".text"
                             {0, 68 | (7u << 16), 8},
                             {0, 68 | (8u << 16), static_cast<uint32_t>(-4)}}; // a constant
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Entry i is at 12 * (i + 1), since the header takes the first 12 bytes. Of its three
        // words, the string offset is at +0 and the value at +8.
        EXPECT_EQ(word(stab, 12 * (i + 1)), entries[i].string_offset);
        EXPECT_EQ(word(stab, 12 * (i + 1) + 4), entries[i].type_other_desc);
        EXPECT_EQ(word(stab, 12 * (i + 1) + 8), entries[i].value);
    }
    // Just the two values that are addresses need relocating, entries 3 and 4 counted from zero.
    // The difference in the last entry does not change when the section moves.
    ASSERT_EQ(stab.relocations.size(), 2u);
    EXPECT_EQ(stab.relocations[0]->data_offset, 4 * 12 + 8);
    EXPECT_EQ(stab.relocations[0]->symbol->name(), ".text");
    EXPECT_EQ(stab.relocations[1]->data_offset, 5 * 12 + 8);
    EXPECT_EQ(text_of(str, 10), "G:F1");
}

TEST_F(InternalAssembler, WinceExceptionPrologue) {
    // This has to run before the test adds its own code: the prologue fills the first 12 bytes,
    // and the mov appended below is expected at 12, behind it.
    arm_emit_eh_prolog();
    list(al_procedures).append(new tai_section(sec_code, "", 0, secorder_default));
    list(al_procedures).append(taicpu::create_op_reg_const(A_MOV, reg("r0"), 1));
    assemble_lists(path("eh.o"));
    ASSERT_TRUE(unittest::shown.empty()) << unittest::shown.front();
    std::unique_ptr<TObjData> d = read_object(path("eh.o"));
    TObjSection& text = section(*d, ".text");
    ASSERT_EQ(text.relocations.size(), 1u);
    EXPECT_EQ(text.relocations[0]->symbol->name(), "_ARM_ExceptionHandler");
    EXPECT_EQ(text.relocations[0]->data_offset, 0);
    EXPECT_EQ(word(text, 4), 0u);
    EXPECT_EQ(symbol(*d, "ZVK_EH_CODE_START")->offset, 8);
    EXPECT_EQ(word(text, 8), 0xE1A0F00Eu);
    EXPECT_EQ(word(text, 12), 0xE3A00001u);
    // The exception entry in its own ".pdata" section.
    TObjSection& pdata = section(*d, ".pdata");
    EXPECT_TRUE(pdata.options.contains(oso_keep));
    ASSERT_EQ(pdata.relocations.size(), 1u);
    EXPECT_EQ(pdata.relocations[0]->reloc_type, RELOC_ABSOLUTE);
    // The stored 8 is the offset of ZVK_EH_CODE_START in ".text"; the absolute relocation adds the
    // section's address at link time.
    EXPECT_EQ(word(pdata, 0), 8u);
    EXPECT_EQ(word(pdata, 4), 0xFFFFFF01u);
}

// Tests call `fill` to build the lists and then `assemble`, whose flag chooses between an archive
// and separate object files.
class SmartLinkPieces : public InternalAssembler {
  protected:
    /// Two routines cut apart in the code list, and constant data in a later list.
    void fill() {
        TAsmList& code = list(al_procedures);
        code.append(new tai_section(sec_code, "", 0, secorder_default));
        global(code, "A");
        code.append(taicpu::create_op_reg_reg(A_MOV, reg("r0"), reg("r1")));
        // The cut ends the piece holding A. The section is opened again after it, so that B has a
        // section in the new piece.
        code.append(new tai_cutobject());
        code.append(new tai_section(sec_code, "", 0, secorder_default));
        global(code, "B");
        code.append(taicpu::create_op_reg_reg(A_MOV, reg("r2"), reg("r3")));
        // No cut is appended here, yet C ends up in a piece of its own: moving on to another list
        // starts a new one.
        TAsmList& consts = list(al_typedconsts);
        consts.append(new tai_section(sec_data, "", 0, secorder_default));
        global(consts, "C");
        consts.append(tai_const::create_32bit(7));
    }

    void assemble(bool keep_files) {
        if (keep_files) current_settings.global_switches.include(cs_asm_leave);
        // The assembler is built directly, because the piece prefix, output directory and archive
        // name must be set before `generate_object` runs. The prefix leads every piece's name, as
        // in "unit0s2.o".
        TPECoffassembler a(true);
        a.piece_prefix = "unit";
        a.output_path = dir_ + "/";
        a.static_library_name = path("libunit.a");
        a.generate_object();
    }
};

TEST_F(SmartLinkPieces, MembersOfTheStaticLibrary) {
    fill();
    assemble(false);
    ASSERT_TRUE(unittest::shown.empty()) << unittest::shown.front();
    tarobjectreader ar(path("libunit.a"));
    EXPECT_EQ(ar.archive_symbols.count(), 3);
    // The first piece always begins in the first list, which holds nothing here.
    const std::pair<const char*, const char*> pieces[] = {
        {"A", "unit0s2.o"}, {"B", "unit0s3.o"}, {"C", "unit0s4.o"}};
    for (const auto& [sym, member] : pieces) {
        SCOPED_TRACE(sym);
        // Members are found by a symbol they define, not by file name. The reader then stands on
        // that member, which must be closed before the next one is opened.
        ASSERT_TRUE(ar.open_member(sym));
        EXPECT_EQ(ar.member_name, member);
        TPECoffObjInput input;
        std::unique_ptr<TObjData> d = input.new_objdata(ar.file_name());
        ASSERT_TRUE(input.read_objectfile(ar, *d));
        TObjSymbol* s = symbol(*d, sym);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->binding, AB_GLOBAL);
        // Wrapping `sym` in a std::string compares the text; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(s->section->name(), std::string(sym) == "C" ? ".data" : ".text");
        EXPECT_EQ(d->name, "libunit.a(" + std::string(member) + ")");
        ar.close_member();
    }
    EXPECT_TRUE(unittest::shown.empty());
}

TEST_F(SmartLinkPieces, PlainFilesWhenAssemblerFilesAreKept) {
    fill();
    assemble(true);
    EXPECT_FALSE(fs::exists(path("libunit.a")));
    for (const char* f : {"unit0s1.o", "unit0s2.o", "unit0s3.o", "unit0s4.o"})
        EXPECT_TRUE(fs::exists(path(f))) << f;
    // Four pieces and no more: the end of the last list must not open an empty fifth.
    EXPECT_FALSE(fs::exists(path("unit0s5.o")));
    std::unique_ptr<TObjData> d = read_object(path("unit0s3.o"));
    EXPECT_NE(symbol(*d, "B"), nullptr);
    EXPECT_EQ(symbol(*d, "A"), nullptr);
}

// Refused instructions are reported with their signatures and no object is written.
TEST_F(InternalAssembler, RefusedInstructionsWriteNoObject) {
    TAsmList& code = list(al_procedures);
    code.append(new tai_section(sec_code, "", 0, secorder_default));
    treference ref;
    reset_reference(ref);
    ref.base = reg("r1");
    code.append(taicpu::create_op_reg_ref(A_LDRBT, reg("r0"), ref));
    code.append(taicpu::create_op_reg_reg(A_MOV, reg("r0"), reg("r1"))->with_postfix(PF_S));
    code.append(taicpu::create_op_sym(A_BL, current_asmdata->ref_asm_symbol("callee")));
    assemble_lists(path("refused.o"));
    // Comparing the whole list shows that assembling goes on after a refused instruction, that
    // messages follow list order, and that nothing else is reported.
    EXPECT_EQ(unittest::shown,
              (std::vector<std::string>{
                  "Asm: Opcode ldrbt not in table",                                   // 8006
                  "Asm: [mov reg32,reg32] invalid combination of opcode and operands", // 8007
                  "Asm: [bl imm24] cannot be encoded by the internal assembler"}));    // 8022
    EXPECT_FALSE(fs::exists(path("refused.o")));
}

} // namespace
} // namespace kqc
