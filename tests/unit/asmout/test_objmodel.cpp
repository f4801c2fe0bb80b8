// Tests of the object model: section creation, names and placement, writes, the pass hooks with
// the stab header, symbol definition over passes, the consistency checks, and the output steps
// that create and close files.
#include "asmout/objmodel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "asmout/objfile.h"
#include "tests/unit/asmout/obj_fixture.h"

namespace kqc {
namespace {

namespace fs = std::filesystem;

// Each test starts from a fresh object with no current section. The path given here also lets the
// first test check that the directory part is dropped from the object's name.
class ObjectModel : public objtest::ObjTest {
  protected:
    TObjData data{"some/dir/foo.o"};
};

TEST_F(ObjectModel, SectionsByNameAndKind) {
    EXPECT_EQ(data.name, "foo.o");
    TObjSection* a = data.create_section("x", 8, {oso_Data}, true);
    // The last argument asks for a section of that name to be reused. The one made above comes
    // back unchanged, so the alignment of 32 and oso_load passed here have no effect.
    TObjSection* again = data.create_section("x", 32, {oso_load}, true);
    EXPECT_EQ(again, a);
    EXPECT_EQ(a->alignment, 8);
    EXPECT_FALSE(a->options.contains(oso_load));
    // With false, a second section of the same name is made and becomes the current one, so a name
    // alone does not identify a section.
    TObjSection* second = data.create_section("x", 4, {}, false);
    EXPECT_NE(second, a);
    EXPECT_EQ(data.sections.count(), 2);
    EXPECT_EQ(data.current_section, second);

    // A named section gets a letter for its order, b, n or z, between the kind and the name;
    // alphabetically these sort as begin, default, end. An empty name leaves out both the letter
    // and the separators.
    EXPECT_EQ(data.section_name(sec_code, "foo", secorder_end), "code.z_foo");
    EXPECT_EQ(data.section_name(sec_code, "foo", secorder_default), "code.n_foo");
    EXPECT_EQ(data.section_name(sec_data, "foo", secorder_begin), "Data.b_foo");
    EXPECT_EQ(data.section_name(sec_bss, "", secorder_end), "bss");
    TObjSection* code = data.create_section_for_type(sec_code, "", secorder_default);
    EXPECT_EQ(code->alignment, 16);
    EXPECT_TRUE(code->data);
    EXPECT_EQ(code->full_name(), "foo.o(code)");
    // Exception entries have data of their own.
    EXPECT_TRUE(data.section_type_options(sec_pdata).contains(oso_Data));
}

TEST_F(ObjectModel, WritesAndPlacement) {
    // Both write calls return the offset where their bytes begin, which is the size before the
    // call: 0, then 3, then 5. A run of no zeros still returns 5 and adds nothing, so the size
    // ends as 5 + 3 = 8.
    TObjSection* code = data.create_section_for_type(sec_code, "", secorder_default);
    EXPECT_EQ(code->write("abc", 3), 0);
    EXPECT_EQ(code->write("de", 2), 3);
    EXPECT_EQ(code->write_zeros(0), 5);
    EXPECT_EQ(code->write_zeros(3), 5);
    EXPECT_EQ(code->size, 8);
    TObjSection* bss = data.create_section_for_type(sec_bss, "", secorder_default);
    bss->alloc(10);
    // The bss section has no bytes in the file, so placing it records 100 and leaves the position
    // alone. The code section rounds 100 up to 112, a multiple of 16, notes the 12 filler bytes
    // and moves on by its own 8 bytes to 120.
    int32_t pos = 100;
    bss->set_datapos(pos);
    EXPECT_EQ(pos, 100);
    EXPECT_EQ(bss->data_pos, 100);
    code->set_datapos(pos);
    EXPECT_EQ(code->data_pos, 112);
    EXPECT_EQ(code->data_fill, 12);
    EXPECT_EQ(pos, 120);
    // In memory bss does take room: 1 is rounded up to 16, and its 10 bytes bring the position to
    // 26.
    int32_t mem = 1;
    bss->set_mempos(mem);
    EXPECT_EQ(bss->mem_pos, 16);
    EXPECT_EQ(mem, 26);
    // Sizes are rounded up to the alignment of 16, so 8 and 10 both become 16. The positions
    // checked above rest on the unrounded sizes.
    data.after_alloc();
    EXPECT_EQ(code->size, 16);
    EXPECT_EQ(bss->size, 16);
}

TEST_F(ObjectModel, StabHeaderCountsTheEntries) {
    TObjSection* stab = data.create_section_for_type(sec_stab, "", secorder_default);
    TObjSection* str = data.create_section_for_type(sec_stabstr, "", secorder_default);
    data.stab_section = stab;
    data.stabstr_section = str;
    // Reserves the 12-byte header entry in front of the stabs and a zero byte in front of the
    // strings. after_write fills in the header from the final sizes, so the entries must be
    // written between the two calls.
    data.before_write();
    stab->write_zeros(3 * 12);
    str->write("ab", 3);
    data.after_write();
    uint32_t w = 0;
    ASSERT_TRUE(stab->read_word(0, w));
    EXPECT_EQ(w, 1u);
    ASSERT_TRUE(stab->read_word(4, w));
    EXPECT_EQ(w >> 16, 3u); // the entries after the header
    ASSERT_TRUE(stab->read_word(8, w));
    EXPECT_EQ(w, 5u); // the zero byte in front, "ab" and its NUL, the closing zero
}

TEST_F(ObjectModel, SymbolsOverPasses) {
    TFPHashObjectList dict{true};
    auto* global = new TAsmSymbol(&dict, "g", AB_GLOBAL, AT_FUNCTION);
    auto* local = new TAsmSymbol(&dict, "l", AB_LOCAL, AT_LABEL);
    TObjSection* code = data.create_section_for_type(sec_code, "", secorder_default);
    data.current_pass = 0;
    code->alloc(8);
    TObjSymbol* g = data.symbol_for_asm_symbol(global);
    data.symbol_for_asm_symbol(local);
    EXPECT_EQ(g->offset, 8);
    // Still external when offered on its first definition.
    EXPECT_TRUE(code->symbol_defines.empty());
    data.current_pass = 1;
    // Sizes go back to zero, so the next alloc puts the symbol at 4 instead of 8. Moving backwards
    // is allowed, and the object symbol made in pass 0 is reused with the new offset.
    data.reset_section_positions();
    code->alloc(4);
    EXPECT_EQ(data.symbol_for_asm_symbol(global), g);
    EXPECT_EQ(g->offset, 4);
    // The local label is offered as well but does not enter symbol_defines, which keeps the global
    // symbol as its one entry.
    data.symbol_for_asm_symbol(local);
    ASSERT_EQ(code->symbol_defines.size(), 1u);
    EXPECT_EQ(code->symbol_defines[0], g);
    // Moving forward from one pass to the next breaks the layout.
    data.current_pass = 2;
    // Positions are not reset this time, so these 4 bytes follow the 4 of pass 1 and the symbol
    // would land at 8, beyond its earlier 4.
    code->alloc(4);
    unittest::expect_internal_error([&] { data.symbol_for_asm_symbol(global); }, 200603014);
    data.clear_asm_symbol_cache();
    EXPECT_EQ(global->cached_objsymbol, nullptr);
}

TEST_F(ObjectModel, DuplicateLabelKeepsTheFirst) {
    data.create_section_for_type(sec_code, "", secorder_default);
    TObjSymbol* s = data.define_symbol("twice", AB_LOCAL, AT_LABEL);
    data.alloc(4);
    // The second definition comes at offset 4. It is reported as an ordinary error, and the offset
    // 0 of the first one stays.
    data.define_symbol("twice", AB_LOCAL, AT_LABEL);
    EXPECT_TRUE(unittest::was_shown_exactly("Asm: Duplicate label twice")); // 8016
    EXPECT_EQ(s->offset, 0);
    EXPECT_EQ(error_count(), 1);
}

TEST_F(ObjectModel, ConsistencyChecks) {
    TObjData other("other.o");
    TObjSection* foreign = other.create_section("s", 4, {}, false);
    struct Case {
        const char* what;
        int32_t nr;
        std::function<void(TObjData&)> action;
    };
    const std::vector<Case> cases = {
        {"no current section: define", 200603051, [](TObjData& d) { d.define_symbol("x", AB_LOCAL, AT_DATA); }},
        {"no current section: reference", 200603052, [](TObjData& d) { d.ref_symbol("x"); }},
        {"no current section: write", 200402251, [](TObjData& d) { d.write_bytes("x", 1); }},
        {"no current section: reserve", 200402252, [](TObjData& d) { d.alloc(1); }},
        {"no current section: align", 200402253, [](TObjData& d) { d.align_section(4); }},
        {"section of another object", 200403041, [&](TObjData& d) { d.set_section(foreign); }},
        {"binding external", 200603016,
         [](TObjData& d) {
             // A section is needed here, or the check for a missing current section would fire
             // before the one on the binding.
             d.create_section("t", 4, {oso_Data}, true);
             d.define_symbol("x", AB_EXTERNAL, AT_DATA);
         }},
        {"no section", 200603017,
         [](TObjData& d) { d.symbol_by_name("y")->set_address(0, nullptr, AB_LOCAL, AT_DATA); }},
        {"relocation without symbol", 200603034, [](TObjData&) { TObjRelocation::create(0, nullptr, RELOC_ABSOLUTE); }},
        {"sized relocation without symbol", 200603035,
         [](TObjData&) { TObjRelocation::create_symbol_size(0, nullptr, 4, RELOC_ABSOLUTE); }},
        {"section relocation without section", 200603036,
         [](TObjData&) { TObjRelocation::create_section(0, nullptr, RELOC_ABSOLUTE); }},
        {"write without data", 200602289, [](TObjData& d) { d.create_section("b", 4, {}, true)->write("x", 1); }},
        {"write after a reservation", 200602281,
         [](TObjData& d) {
             // The reservation counts two bytes without writing them, so a write after it is
             // refused.
             TObjSection* s = d.create_section("t", 4, {oso_Data}, true);
             s->alloc(2);
             s->write("x", 1);
         }},
        {"too many zeros", 200404082,
         [](TObjData& d) { d.create_section("u", 4, {oso_Data}, true)->write_zeros(1025); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case keeps the sections and symbols of one action from hiding the
        // check that the next one is after.
        TObjData d("case.o");
        unittest::expect_internal_error([&] { c.action(d); }, c.nr);
    }
}

TEST_F(ObjectModel, ObjectThatCannotBeCreatedIsFatal) {
    tobjectwriter writer;
    TObjOutput out(&writer);
    unittest::expect_abort([&] { out.start_objectfile(path("no/such/dir/x.o")); },
                           "Can't create object " + path("no/such/dir/x.o"));
}

// A close that fails is 9003 with the file's name, and no partial object stays.
TEST_F(ObjectModel, ObjectCutShortIsAnError) {
    tobjectwriter writer;
    struct Body : TObjOutput {
        using TObjOutput::TObjOutput;
        // Reports success, since the ten bytes still sit in the writer's buffer. The failure
        // therefore has to be noticed when write_objectfile closes the file.
        bool write_objdata(TObjData&) override {
            writer->write("0123456789", 10);
            return true;
        }
    } body(&writer);
    ASSERT_TRUE(body.start_objectfile(path("cut.o")));
    bool written = true;
    // The file was created before the limit applies, so this tests a failed write and not a failed
    // creation.
    objtest::with_file_size_limit(4, [&] { written = body.write_objectfile(data); });
    EXPECT_FALSE(written);
    EXPECT_FALSE(fs::exists(path("cut.o")));
    EXPECT_TRUE(unittest::was_shown("Can't create object file: " + path("cut.o"))); // 9003
}

} // namespace
} // namespace kqc
