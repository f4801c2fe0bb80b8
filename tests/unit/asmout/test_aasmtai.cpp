// Tests of the assembler list items: every kind made, copied and freed, the rules of the
// alignment, data-block, symbol, label and constant constructors, the section helpers, and the
// operand setters of the instruction base with the register-use hook.
#include "asmout/aasmtai.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

#include "arm/aasmcpu.h"
#include "asmout/aasmdata.h"
#include "infra/globals.h"
#include "infra/runerror.h"
#include "infra/systems.h"
#include "symbols/psystem.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

using unittest::expect_internal_error;

// Exercises the items in memory, without storing them. Two fixtures carry the tests: Items sets up
// the globals that constructors read, and Operands adds an instruction and a hook that records
// reported registers. Constructors look up or create symbols in the current assembler data, so the
// tests check the symbol afterwards as well as the item. Copies are checked by deleting the
// original first, and ownership of operand records by comparing pointers. The last test follows
// the class slots from the generic setup to the ARM classes and back.
constexpr TRegister reg_r0 = 0x01000000u;
constexpr TRegister reg_r1 = 0x01000001u;
// Registers count upwards from reg_r0: r14 is 0x0100000E, which the register-set test relies on
// when it writes reg_r0 + 4.
constexpr TRegister reg_lr = 0x0100000Eu;
constexpr TRegister reg_pc = 0x0100000Fu;
constexpr uint8_t op_mov = A_MOV;
constexpr uint8_t op_add = A_ADD;

/// Fresh assembler data of a module "T" as the current one, the generic item classes, and the
/// settings, target records, position and hook restored afterwards.
class Items : public ::testing::Test {
  protected:
    void SetUp() override {
        unittest::start_diagnostics();
        // Saved before a test can change them. The section tests alter switches and target flags
        // that are global to the program.
        saved_settings_ = current_settings;
        saved_target_ = target_info;
        saved_asm_ = target_asm;
        // Puts the generic classes in the slots. Without aasmcpu_init after it,
        // cpu_instruction_class and cpu_align_class make base items, which these tests need.
        aasmtai_init();
        current_asmdata = &data;
        // Taken over by line-info items at creation; the tests expect exactly these values.
        current_filepos = {12, 3, 1, 0};
    }
    void TearDown() override {
        // The hook holds a plain pointer to a test's object, so it is removed before anything else
        // is taken down.
        register_use_hook = {};
        current_asmdata = nullptr;
        current_filepos = {};
        current_settings = saved_settings_;
        target_info = saved_target_;
        target_asm = saved_asm_;
        unittest::stop_diagnostics();
    }

    // A member of the base fixture, so it outlives both the locals of a test and the members of a
    // derived fixture that point to its symbols.
    TAsmData data{"T"};

  private:
    tsettings saved_settings_;
    tsysteminfo saved_target_;
    tasminfo saved_asm_;
};

/// Items owned by a test; freed before the assembler data whose symbols they point to.
using item_ptr = std::unique_ptr<tai>;

// ---------------------------------------------------------------------------------------------
// Every kind

struct KindCase {
    const char* what;
    // A function and not a ready item, so that the item is made inside the test, when the
    // assembler data and the position are in place.
    std::function<tai*(TAsmData&)> make;
    taitype kind;
};

// Holds 26 entries, one for each kind including ait_none. The list is kept by hand, so a new kind
// must be added here to be covered. The label needs the data passed in; items made by name find it
// through current_asmdata.
std::vector<KindCase> every_kind() {
    return {
        {"align", [](TAsmData&) { return cpu_align_class->create(4); }, ait_align},
        {"section", [](TAsmData&) { return new tai_section(sec_data, "d", 4, secorder_end); },
         ait_section},
        {"comment", [](TAsmData&) { return new tai_comment("note"); }, ait_comment},
        {"string", [](TAsmData&) { return new tai_string(std::string("a\0b", 3)); }, ait_string},
        {"instruction", [](TAsmData&) { return cpu_instruction_class->create(op_mov); },
         ait_instruction},
        {"datablock", [](TAsmData&) { return tai_datablock::create_global("blk", 8); },
         ait_datablock},
        {"symbol",
         [](TAsmData&) { return tai_symbol::create_global_by_name("fn", AT_FUNCTION, 0); },
         ait_symbol},
        {"symbol end", [](TAsmData&) { return tai_symbol_end::create_by_name("fn"); },
         ait_symbol_end},
        {"directive", [](TAsmData&) { return new tai_directive(asd_extern, "x"); }, ait_directive},
        {"label", [](TAsmData& d) { return new tai_label(d.new_jump_label()); }, ait_label},
        {"const", [](TAsmData&) { return tai_const::create_sym_by_name("s", 4); }, ait_const},
        {"real32", [](TAsmData&) { return new tai_real_32bit(1.5f); }, ait_real_32bit},
        {"real64", [](TAsmData&) { return tai_real_64bit::create_swapped(2.5); }, ait_real_64bit},
        {"real80", [](TAsmData&) { return new tai_real_80bit(3.5); }, ait_real_80bit},
        {"comp", [](TAsmData&) { return new tai_comp_64bit(-7); }, ait_comp_64bit},
        {"real128", [](TAsmData&) { return new tai_real_128bit(4.5); }, ait_real_128bit},
        {"stab", [](TAsmData&) { return tai_stab::create_str(stab_stabn, "68,0,1,0"); }, ait_stab},
        {"force line", [](TAsmData&) { return new tai_force_line(); }, ait_force_line},
        {"function name", [](TAsmData&) { return new tai_function_name("main"); },
         ait_function_name},
        {"cut", [](TAsmData&) { return tai_cutobject::create_end(); }, ait_cutobject},
        {"regalloc", [](TAsmData&) { return tai_regalloc::sync(reg_r0); }, ait_regalloc},
        {"tempalloc", [](TAsmData&) { return tai_tempalloc::alloc(-8, 4); }, ait_tempalloc},
        {"marker", [](TAsmData&) { return new tai_marker(mark_InlineEnd); }, ait_marker},
        {"file", [](TAsmData&) { return new tai_file("a.pas"); }, ait_file},
        {"loc", [](TAsmData&) { return new tai_loc(nullptr, 5, 6); }, ait_loc},
        {"simple", [](TAsmData&) { return new tai_simple(ait_none); }, ait_none},
    };
}

TEST_F(Items, EveryKindIsMadeCopiedAndFreed) {
    for (const KindCase& c : every_kind()) {
        SCOPED_TRACE(c.what);
        item_ptr item(c.make(data));
        EXPECT_EQ(item->typ, c.kind);
        // The kinds that carry a position are exactly the line-info items, and take the
        // current position.
        auto* line_item = dynamic_cast<tailineinfo*>(item.get());
        // Ties the class to the set: a kind that is in ait_with_fileinfo but does not derive from
        // tailineinfo fails here, and so does the reverse.
        EXPECT_EQ(line_item != nullptr, ait_with_fileinfo.contains(c.kind));
        if (line_item) {
            EXPECT_EQ(line_item->fileinfo, (tfileposinfo{12, 3, 1, 0}));
        }
        item_ptr copy(static_cast<tai*>(item->clone()));
        EXPECT_NE(copy.get(), item.get());
        // A class that forgot to override clone would return an object of its base class, with the
        // same kind but another typeid.
        EXPECT_EQ(typeid(*copy), typeid(*item));
        EXPECT_EQ(copy->typ, c.kind);
    }
}

TEST_F(Items, CopiesOwnTheirTexts) {
    auto* s = new tai_string(std::string("x\0y", 3));
    item_ptr copy(s->clone());
    // Deleted before the copy is read, so a shared text would be a use after free and not a silent
    // pass.
    delete s;
    EXPECT_EQ(static_cast<tai_string*>(copy.get())->str, std::string("x\0y", 3));
    EXPECT_EQ(static_cast<tai_string*>(copy.get())->len(), 3);

    auto* sec = new tai_section(sec_code, ".text.n", 16, secorder_begin);
    item_ptr sec_copy(sec->clone());
    delete sec;
    EXPECT_EQ(static_cast<tai_section*>(sec_copy.get())->name, ".text.n");
}

TEST_F(Items, StringsKeepEveryByte) {
    // Not zero-terminated and with a zero in the middle, so the length argument alone can say
    // where the text ends.
    const char raw[] = {'a', 0, '\xff', 'b'};
    item_ptr s(tai_string::create_pchar(raw, 4));
    EXPECT_EQ(static_cast<tai_string*>(s.get())->str, std::string(raw, 4));
}

// ---------------------------------------------------------------------------------------------
// Alignment

TEST_F(Items, AlignmentOutsideThePowersUpTo32BecomesOne) {
    // 260 would be 4 if it were cut to a byte before the check (260 - 256), and 64 is a power of
    // two but above the limit. Both have to become 1, as do zero and negative values.
    const std::vector<std::pair<int32_t, uint8_t>> cases = {{1, 1}, {2, 2},   {3, 1},   {4, 4},
                                                            {8, 8}, {16, 16}, {32, 32}, {64, 1},
                                                            {0, 1}, {-4, 1},  {260, 1}};
    for (auto [given, expected] : cases) {
        SCOPED_TRACE(given);
        tai_align_abstract a(given);
        EXPECT_EQ(a.aligntype, expected);
        // Without a fill byte the flag stays off, which keeps "no byte given" apart from a fill
        // byte of 0.
        EXPECT_FALSE(a.use_op);
        EXPECT_EQ(a.fillsize, 0);
    }
}

TEST_F(Items, AlignmentFillBytes) {
    tai_align_abstract op(8, 0x90);
    EXPECT_EQ(op.aligntype, 8);
    EXPECT_TRUE(op.use_op);
    EXPECT_EQ(op.fillop, 0x90);
    // 3 is not a valid alignment and becomes 1, yet the request for zero filling is kept.
    std::unique_ptr<tai_align_abstract> zero(tai_align_abstract::create_zero_fill(3));
    EXPECT_EQ(zero->aligntype, 1);
    EXPECT_TRUE(zero->use_op);
    EXPECT_EQ(zero->fillop, 0);

    std::array<uint8_t, 64> buf{};
    // The result is the caller's own buffer, and all 64 bytes get the fill byte although the size
    // asked for is 31.
    op.fillsize = 31;
    const uint8_t* filled = op.calculate_fill_buf(buf);
    EXPECT_EQ(filled, buf.data());
    for (uint8_t b : buf)
        EXPECT_EQ(b, 0x90);
    // The limit is the size of the buffer: 64 still fits, 65 is refused before anything could be
    // written past the end.
    op.fillsize = 64;
    EXPECT_NO_THROW(op.calculate_fill_buf(buf));
    op.fillsize = 65;
    expect_internal_error([&] { op.calculate_fill_buf(buf); }, 200404293);
}

// ---------------------------------------------------------------------------------------------
// Symbols, labels, data blocks

TEST_F(Items, DataBlocksDefineTheirSymbolAndReserveAtLeastFourBytes) {
    // Zero and negative sizes become 4, while positive sizes stay as given: 1 remains 1 and is not
    // raised to 4.
    const std::vector<std::pair<int32_t, int32_t>> sizes = {{0, 4}, {-3, 4}, {1, 1}, {12, 12}};
    for (auto [given, expected] : sizes) {
        // The size is part of the name, so each block defines a symbol of its own: loc0, loc-3,
        // loc1, loc12.
        item_ptr b(tai_datablock::create_local("loc" + std::to_string(given), given));
        EXPECT_EQ(static_cast<tai_datablock*>(b.get())->size, expected);
    }
    std::unique_ptr<tai_datablock> local(tai_datablock::create_local("l", 4));
    std::unique_ptr<tai_datablock> global(tai_datablock::create_global("g", 4));
    EXPECT_FALSE(local->is_global);
    // Same pointer, so the block entered its symbol in the current data and did not keep a private
    // one.
    EXPECT_EQ(local->sym, data.find_asm_symbol("l"));
    EXPECT_EQ(local->sym->bind, AB_LOCAL);
    EXPECT_EQ(local->sym->typ, AT_DATA);
    EXPECT_TRUE(global->is_global);
    EXPECT_EQ(global->sym->bind, AB_GLOBAL);
}

TEST_F(Items, SymbolItemsSetTheBinding) {
    TAsmSymbol* ext = data.ref_asm_symbol("e");
    // Making the item changes the symbol itself, which was only referred to until now.
    std::unique_ptr<tai_symbol> global(tai_symbol::create_global(ext, 8));
    EXPECT_EQ(ext->bind, AB_GLOBAL);
    EXPECT_TRUE(global->is_global);
    EXPECT_EQ(global->size, 8);
    // The same symbol again: the item made last decides the binding. The first item's own
    // is_global is not touched by this.
    std::unique_ptr<tai_symbol> local(tai_symbol::create_local(ext, 0));
    EXPECT_EQ(ext->bind, AB_LOCAL);
    EXPECT_FALSE(local->is_global);

    std::unique_ptr<tai_symbol> by_name(tai_symbol::create_local_by_name("f", AT_FUNCTION, 0));
    // The item by name creates the symbol in the current data with the given type, ready for later
    // lookups.
    EXPECT_EQ(by_name->sym, data.find_asm_symbol("f"));
    EXPECT_EQ(by_name->sym->bind, AB_LOCAL);
    EXPECT_EQ(by_name->sym->typ, AT_FUNCTION);

    // The end marker only refers to its symbol.
    std::unique_ptr<tai_symbol_end> end(tai_symbol_end::create_by_name("later"));
    // Nothing has defined this name, so its symbol stays external. An end marker therefore does
    // not replace the symbol item that defines it.
    EXPECT_EQ(end->sym->bind, AB_EXTERNAL);
}

TEST_F(Items, LabelItemsSetTheLabelAndTakeItsBinding) {
    // Jump labels are local and data labels global; the item copies that into is_global.
    TAsmLabel* local = data.new_jump_label();
    TAsmLabel* global = data.new_data_label();
    EXPECT_FALSE(global->is_set);
    tai_label global_item(global);
    EXPECT_TRUE(global_item.is_global);
    // Making the item counts as placing the label. A label item made but not put in a list would
    // still leave the label marked as set.
    EXPECT_TRUE(global->is_set);
    tai_label local_item(local);
    EXPECT_FALSE(local_item.is_global);
    EXPECT_TRUE(local->is_set);
}

// ---------------------------------------------------------------------------------------------
// Constants

TEST_F(Items, ConstantValuesAndTypes) {
    struct Case {
        const char* what;
        // Made while the table is built and taken over by a unique_ptr in the loop.
        tai_const* item;
        taiconst_type type;
        int64_t value;
    };
    // Values are kept in a signed 64-bit field. UINT64_MAX therefore reads back as -1, while 65535
    // and 255 are not sign-extended from their narrower types. For the 128-bit form the first
    // argument gives the low 32 bits and the second the next 32: 0x89ABCDEF and 0x01234567 join to
    // 0x0123456789ABCDEF.
    const std::vector<Case> cases = {
        {"32bit -1", tai_const::create_32bit(-1), aitconst_32bit, -1},
        {"16bit 65535", tai_const::create_16bit(65535), aitconst_16bit, 65535},
        {"8bit 255", tai_const::create_8bit(255), aitconst_8bit, 255},
        {"int -2", tai_const::create_int(-2), aitconst_32bit, -2},
        {"64bit", tai_const::create_64bit(INT64_MIN), aitconst_64bit, INT64_MIN},
        {"uleb max", tai_const::create_uleb128bit(UINT64_MAX), aitconst_uleb128bit, -1},
        {"sleb", tai_const::create_sleb128bit(-300), aitconst_sleb128bit, -300},
        {"128bit halves", tai_const::create_128bit(0x89ABCDEFu, 0x01234567u), aitconst_128bit,
         0x0123456789ABCDEFLL},
        {"plain", tai_const::create(aitconst_16bit, 7), aitconst_16bit, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<tai_const> item(c.item);
        EXPECT_EQ(item->consttype, c.type);
        EXPECT_EQ(item->value, c.value);
        EXPECT_EQ(item->sym, nullptr);
        EXPECT_EQ(item->endsym, nullptr);
    }
}

TEST_F(Items, ConstantSizes) {
    // The LEB128 sizes depend on the value, at seven bits to a byte. 127 fits in one byte and 300
    // needs two. Signed 64 needs two, because one byte reaches from -64 to 63. An unsigned -1 has
    // all 64 bits set: nine bytes hold 63, so it takes ten.
    const std::vector<std::tuple<taiconst_type, int64_t, int32_t>> cases = {
        {aitconst_64bit, 0, 8},        {aitconst_32bit, 0, 4},
        {aitconst_rva_symbol, 0, 4},   {aitconst_indirect_symbol, 0, 4},
        {aitconst_16bit, 0, 2},        {aitconst_8bit, 0, 1},
        {aitconst_uleb128bit, 300, 2}, {aitconst_uleb128bit, 127, 1},
        {aitconst_sleb128bit, -1, 1},  {aitconst_sleb128bit, 64, 2},
        {aitconst_uleb128bit, -1, 10},
    };
    for (auto [type, value, size] : cases) {
        SCOPED_TRACE(std::to_string(type) + " " + std::to_string(value));
        std::unique_ptr<tai_const> item(tai_const::create(type, value));
        EXPECT_EQ(item->size(), size);
    }
    // This type has no size to report; asking for it is an internal error, so callers must handle
    // it before they call size().
    std::unique_ptr<tai_const> wide(tai_const::create_128bit(1, 2));
    expect_internal_error([&] { (void)wide->size(); }, 200603253);
}

TEST_F(Items, ConstantsCountUsesOfTheirSymbols) {
    TAsmSymbol* a = data.ref_asm_symbol("a");
    TAsmSymbol* b = data.ref_asm_symbol("b");
    std::unique_ptr<tai_const> diff(tai_const::create_sym_diff(aitconst_32bit, a, b));
    // A difference uses two symbols, and each one gets its own count.
    EXPECT_EQ(a->get_refs(), 1);
    EXPECT_EQ(b->get_refs(), 1);
    // A copy is one more user, so clone has to raise both counts again.
    std::unique_ptr<tai_const> diff_copy(diff->clone());
    EXPECT_EQ(a->get_refs(), 2);
    EXPECT_EQ(b->get_refs(), 2);
    EXPECT_EQ(diff_copy->sym, a);
    EXPECT_EQ(diff_copy->endsym, b);

    std::unique_ptr<tai_const> plain(tai_const::create_32bit(5));
    std::unique_ptr<tai_const> plain_copy(plain->clone());
    // Constants without a symbol, copied or not, leave the counts alone.
    EXPECT_EQ(a->get_refs(), 2);
    EXPECT_EQ(b->get_refs(), 2);

    std::unique_ptr<tai_const> offset(tai_const::create_sym_offset(a, -4));
    EXPECT_EQ(offset->value, -4);
    // The third use of `a`, after the difference and its copy.
    EXPECT_EQ(a->get_refs(), 3);
    std::unique_ptr<tai_const> none(tai_const::create_sym(nullptr));
    // create_sym accepts null and gives a constant without a symbol; create_sym_offset, at the end
    // of this test, does not.
    EXPECT_EQ(none->sym, nullptr);

    std::unique_ptr<tai_const> rva(tai_const::create_rva_sym_by_name("fresh"));
    EXPECT_EQ(rva->consttype, aitconst_rva_symbol);
    EXPECT_EQ(rva->sym->bind, AB_EXTERNAL);
    // The name was unknown, so the symbol was created as external and counted in one step.
    EXPECT_EQ(rva->sym->get_refs(), 1);
    std::unique_ptr<tai_const> indirect(tai_const::create_indirect_sym(b));
    EXPECT_EQ(indirect->consttype, aitconst_indirect_symbol);
    std::unique_ptr<tai_const> typed(tai_const::create_type_sym(aitconst_64bit, b));
    EXPECT_EQ(typed->consttype, aitconst_64bit);
    // Four uses: the difference, its copy, the indirect constant and the typed one.
    EXPECT_EQ(b->get_refs(), 4);

    // The delete is reached only if the constructor fails to raise the error.
    expect_internal_error([] { delete tai_const::create_sym_offset(nullptr, 0); }, 200404121);
}

// ---------------------------------------------------------------------------------------------
// Markers

TEST_F(Items, RegisterMarkersAcceptOnlyInstructions) {
    std::unique_ptr<tai_cpu_abstract> instr(cpu_instruction_class->create(op_mov));
    // The marker points to the instruction without owning it. It is declared later and so
    // destroyed first.
    std::unique_ptr<tai_regalloc> a(tai_regalloc::alloc(reg_r1, instr.get()));
    EXPECT_EQ(a->ratype, ra_alloc);
    EXPECT_EQ(a->instr, instr.get());
    EXPECT_EQ(a->reg, reg_r1);
    // Null is accepted as "no instruction"; just an item of another kind is refused.
    std::unique_ptr<tai_regalloc> d(tai_regalloc::dealloc(reg_r1, nullptr));
    EXPECT_EQ(d->ratype, ra_dealloc);
    std::unique_ptr<tai_regalloc> r(tai_regalloc::resize(reg_r1));
    EXPECT_EQ(r->ratype, ra_resize);
    EXPECT_EQ(r->instr, nullptr);

    tai_marker marker(mark_Position);
    // alloc and dealloc raise different numbers, so the error tells which of the two was misused.
    expect_internal_error([&] { delete tai_regalloc::alloc(reg_r0, &marker); }, 200411011);
    expect_internal_error([&] { delete tai_regalloc::dealloc(reg_r0, &marker); }, 200411012);

    std::unique_ptr<tai_tempalloc> t(tai_tempalloc::dealloc(-12, 8));
    EXPECT_FALSE(t->allocation);
    EXPECT_EQ(t->temppos, -12);
    EXPECT_EQ(t->tempsize, 8);
}

// ---------------------------------------------------------------------------------------------
// Section helpers

/// The kinds of the list's items after its block-start marker.
std::vector<taitype> kinds_of(const TAsmList& list) {
    std::vector<taitype> kinds;
    // Begins one past the head, since a list carries a marker of its own there; an empty list
    // gives an empty result.
    for (auto* p = list.first() ? list.first()->next : nullptr; p; p = p->next)
        kinds.push_back(static_cast<tai*>(p)->typ);
    return kinds;
}

TEST_F(Items, NewSectionAppendsSectionAndAlignment) {
    TAsmList list;
    new_section(list, sec_rodata, "", 8, secorder_default);
    EXPECT_EQ(kinds_of(list), (std::vector<taitype>{ait_section, ait_align}));
    // first() is the list's head marker, so the section is the element after it.
    auto* sec = static_cast<tai_section*>(list.first()->next);
    EXPECT_EQ(sec->sectype, sec_rodata);
    EXPECT_EQ(sec->name, "");
    EXPECT_EQ(sec->secalign, 8);
    EXPECT_EQ(sec->secorder, secorder_default);
    EXPECT_EQ(sec->sec, nullptr);
    // The alignment is given twice, in the section and as a separate item, and the two must agree.
    EXPECT_EQ(static_cast<tai_align_abstract*>(list.last())->aligntype, 8);
}

TEST_F(Items, SectionWithSymbolFollowsTheSmartLinkSettings) {
    struct Case {
        const char* what;
        bool smart;
        bool sections_per_function;
        bool is_global;
        std::vector<taitype> kinds;
        TAsmsymbind bind;
    };
    // A cut item appears only with smart linking on and sections per function off. The binding
    // becomes global if smart linking, sections per function or the caller's own flag asks for it.
    // Only with all three off does the symbol stay local, as in the fourth case.
    const std::vector<Case> cases = {
        {"smart without sections: cut, global",
         true,
         false,
         false,
         {ait_cutobject, ait_section, ait_align, ait_symbol},
         AB_GLOBAL},
        {"sections per function: no cut, global",
         true,
         true,
         false,
         {ait_section, ait_align, ait_symbol},
         AB_GLOBAL},
        {"sections per function without the switch: global",
         false,
         true,
         false,
         {ait_section, ait_align, ait_symbol},
         AB_GLOBAL},
        {"not smart, local", false, false, false, {ait_section, ait_align, ait_symbol}, AB_LOCAL},
        {"not smart, global", false, false, true, {ait_section, ait_align, ait_symbol}, AB_GLOBAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set both ways in each round, because the settings are global and would carry over from
        // the case before.
        if (c.smart)
            current_settings.module_switches.include(cs_create_smart);
        else
            current_settings.module_switches.exclude(cs_create_smart);
        // The target flag starts cleared and the assembler flag is set in each round, so
        // `sections_per_function` alone makes the difference.
        target_info.flags.exclude(tf_smartlink_sections);
        target_asm.flags.include(af_smartlink_sections);
        if (c.sections_per_function) target_info.flags.include(tf_smartlink_sections);
        // New data for each case: the same name TC_X is defined each time, and a symbol left from
        // an earlier round would bring its binding along.
        TAsmData own(c.what);
        current_asmdata = &own;
        TAsmList list;
        new_section_with_symbol(list, "TC_X", AT_DATA, c.is_global, sec_data, 4);
        EXPECT_EQ(kinds_of(list), c.kinds);
        auto* sym = static_cast<tai_symbol*>(list.last());
        EXPECT_EQ(sym->sym->bind, c.bind);
        EXPECT_EQ(sym->sym->typ, AT_DATA);
        EXPECT_EQ(sym->size, 0);
        // Walks back from the symbol over the alignment to the section, the order checked just
        // above.
        auto* sec = static_cast<tai_section*>(sym->previous->previous);
        EXPECT_EQ(sec->name, "TC_X");
        EXPECT_EQ(sec->secorder, secorder_default);
        // The items go while the data that holds their symbol still exists.
        list.clear();
        // `own` ends with this round, so the global has to point at the fixture's data again
        // before that.
        current_asmdata = &data;
    }
}

TEST_F(Items, SymbolEndIsAppendedByName) {
    TAsmList list;
    // The routine's symbol need not exist yet; the name is looked up or entered in the current
    // data.
    append_symbol_end(list, "FN");
    ASSERT_EQ(kinds_of(list), (std::vector<taitype>{ait_symbol_end}));
    EXPECT_EQ(static_cast<tai_symbol_end*>(list.last())->sym, data.find_asm_symbol("FN"));
}

// ---------------------------------------------------------------------------------------------
// Instruction operands

/// Every call of the register-use hook while a test runs.
std::vector<std::pair<tai*, TRegister>> reported;

void record_register(void* object, tai* instr, TRegister reg) {
    // The hook is a function with an object pointer, and the pointer set in SetUp must arrive here
    // unchanged.
    EXPECT_EQ(object, &reported);
    reported.emplace_back(instr, reg);
}

class Operands : public Items {
  protected:
    void SetUp() override {
        // The base runs first, and the hook goes in last, so nothing from the setup is recorded.
        // The base TearDown takes the hook out again.
        Items::SetUp();
        reported.clear();
        register_use_hook = {record_register, &reported};
    }
    // Built with the fixture, before SetUp runs, so it does not carry the position set there.
    tai_cpu_abstract instr{op_mov};
};

TEST_F(Operands, NewInstructionIsEmpty) {
    // Hides the fixture's instruction. A new one is needed for the position check below, as the
    // member was made before the position was set.
    tai_cpu_abstract instr(op_mov);
    EXPECT_EQ(instr.typ, ait_instruction);
    EXPECT_EQ(instr.opcode, op_mov);
    EXPECT_EQ(instr.condition, 0);
    EXPECT_EQ(instr.ops, 0);
    EXPECT_EQ(instr.opercnt, 0);
    EXPECT_FALSE(instr.is_jmp);
    EXPECT_EQ(instr.fileinfo, (tfileposinfo{12, 3, 1, 0}));
    for (int32_t i = 0; i < max_operands; ++i)
        EXPECT_FALSE(instr.has_oper(i)) << i;
}

TEST_F(Operands, SettersMakeTheRecordsUpToTheirIndex) {
    // Setting operand 2 makes records 0 to 2, the first two empty. `opercnt` counts the records,
    // while `ops`, the number in use, is left for the caller to set.
    instr.load_const(2, -5);
    EXPECT_EQ(instr.opercnt, 3);
    EXPECT_EQ(instr.ops, 0);
    EXPECT_EQ(instr.oper[0].typ, top_none);
    EXPECT_EQ(instr.oper[0].ot, 0u);
    EXPECT_EQ(instr.oper[2].typ, top_const);
    EXPECT_EQ(instr.oper[2].val, -5);
    // Asking for fewer records than exist does not shrink them.
    instr.alloc_operands(1);
    EXPECT_EQ(instr.opercnt, 3);
    // Slots outside the four an instruction has are refused, not written past.
    expect_internal_error([&] { instr.alloc_operands(5); }, 200404092);
    // Index 4 would need a fifth record. The setters share the check of alloc_operands and so
    // raise the same number.
    expect_internal_error([&] { instr.load_reg(4, reg_r0); }, 200404092);
    expect_internal_error([&] { instr.load_const(-1, 0); }, 200404092);
    expect_internal_error([&] { instr.load_oper(-1, toper{}); }, 200404092);
}

TEST_F(Operands, ReferencesAreOwnedReusedAndFreed) {
    TAsmSymbol* sym = data.ref_asm_symbol("v");
    treference ref;
    reset_reference(ref);
    ref.symbol = sym;
    ref.base = reg_r1;
    ref.offset = 8;
    instr.load_ref(0, ref);
    ASSERT_EQ(instr.oper[0].typ, top_ref);
    // Kept to see whether the next load writes into this record or makes another.
    treference* record = instr.oper[0].ref;
    EXPECT_EQ(*record, ref);
    EXPECT_EQ(sym->get_refs(), 1);
    ref.offset = 12;
    instr.load_ref(0, ref);
    // The same record with new contents, so a pointer to it stays valid across the second load.
    EXPECT_EQ(instr.oper[0].ref, record);
    EXPECT_EQ(record->offset, 12);
    // Loading again counts the symbol again, and the replaced use is not taken off. The count says
    // how often it was loaded, not how many references exist now.
    EXPECT_EQ(sym->get_refs(), 2);
    // Replacing the reference frees it (the sanitizer catches a leak).
    instr.load_const(0, 1);
    EXPECT_EQ(instr.oper[0].typ, top_const);
}

TEST_F(Operands, HookSeesEveryStoredRegister) {
    treference ref;
    reset_reference(ref);
    instr.load_ref(0, ref);
    // Base and index are reported even when they are 0, so a hook has to cope with a register
    // value of 0.
    EXPECT_EQ(reported, (std::vector<std::pair<tai*, TRegister>>{{&instr, 0}, {&instr, 0}}));
    reported.clear();
    instr.load_reg(1, reg_r1);
    instr.load_const(2, 3);
    // The constant in operand 2 holds no register and reports nothing.
    EXPECT_EQ(reported, (std::vector<std::pair<tai*, TRegister>>{{&instr, reg_r1}}));
    // With an empty hook the setters work as before and simply report nothing.
    register_use_hook = {};
    reported.clear();
    instr.load_reg(1, reg_r0);
    EXPECT_TRUE(reported.empty());
}

/// An instruction whose back end takes a mov into pc for a jump.
class tjumping_instruction : public tai_cpu_abstract {
  public:
    using tai_cpu_abstract::tai_cpu_abstract;
    // load_reg uses this answer to set is_jmp. It is asked about the destination alone, so it need
    // not know the operand index.
    bool is_jump_by_destination(TRegister reg) const override {
        return opcode == op_mov && reg == reg_pc;
    }
};

TEST_F(Operands, TheBaseKnowsNoJump) {
    // The base class leaves the decision to the back end, so even pc as the destination does not
    // mark a jump.
    instr.load_reg(0, reg_pc);
    instr.load_reg(1, reg_lr);
    EXPECT_FALSE(instr.is_jmp);
}

TEST_F(Operands, OnlyTheDestinationDecidesTheJumpFlag) {
    struct Load {
        int32_t i;
        TRegister reg;
    };
    struct Case {
        const char* what;
        uint8_t op;
        std::vector<Load> loads;
        bool jump;
    };
    // Loading operand 0 decides the flag anew, in both directions; other operands leave it alone.
    // In the third case pc sets it, lr in operand 1 does not touch it, and r0 in operand 0 clears
    // it.
    const std::vector<Case> cases = {
        // A return: loading the source after pc must keep the mark.
        {"mov pc, lr", op_mov, {{0, reg_pc}, {1, reg_lr}}, true},
        {"source loaded first", op_mov, {{1, reg_lr}, {0, reg_pc}}, true},
        {"destination replaced", op_mov, {{0, reg_pc}, {1, reg_lr}, {0, reg_r0}}, false},
        {"pc as source", op_mov, {{0, reg_r0}, {1, reg_pc}}, false},
        {"pc in operand 2", op_mov, {{2, reg_pc}}, false},
        {"not a mov", op_add, {{0, reg_pc}, {1, reg_r0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new instruction for each case, as the flag depends on the order of loads and would
        // carry over.
        tjumping_instruction item(c.op);
        for (const Load& l : c.loads)
            item.load_reg(l.i, l.reg);
        EXPECT_EQ(item.is_jmp, c.jump);
    }
}

TEST_F(Operands, SymbolOperandIsAFullAddressReference) {
    TAsmSymbol* sym = data.ref_asm_symbol("target");
    // There is no operand kind of its own for symbols: the setter builds a reference with the
    // symbol, the offset and the full-address mark, and counts the use.
    instr.load_symbol(0, sym, 4);
    ASSERT_EQ(instr.oper[0].typ, top_ref);
    const treference& ref = *instr.oper[0].ref;
    EXPECT_EQ(ref.symbol, sym);
    EXPECT_EQ(ref.offset, 4);
    EXPECT_EQ(ref.address_kind, addr_full);
    EXPECT_EQ(ref.index_sign, 1);
    EXPECT_EQ(sym->get_refs(), 1);
}

TEST_F(Operands, LocalOperands) {
    // A local operand needs its symbol; null is refused before a record is filled.
    expect_internal_error([&] { instr.load_local(0, nullptr, 0, 0, 1, false, false); }, 200204251);
    auto* sym = reinterpret_cast<tsym*>(&reported); // only stored, never looked at
    instr.load_local(1, sym, 16, reg_r1, 4, true, false);
    ASSERT_EQ(instr.oper[1].typ, top_local);
    const tlocaloper& local = *instr.oper[1].localoper;
    EXPECT_EQ(local.localsym, sym);
    EXPECT_EQ(local.localsymofs, 16);
    EXPECT_EQ(local.localindexreg, reg_r1);
    EXPECT_EQ(local.localscale, 4);
    EXPECT_TRUE(local.localgetoffset);
    EXPECT_FALSE(local.localforceref);
    // -1 marks a deref record that has not been filled in yet.
    EXPECT_EQ(local.localsymderef.dataidx, -1);

    // Loading a local again reuses the record and leaves its deref record alone.
    tlocaloper* record = instr.oper[1].localoper;
    // Stands for a filled deref record, so the second load can be seen to keep it.
    record->localsymderef.dataidx = 7;
    instr.load_local(1, sym, 20, 0, 1, false, true);
    EXPECT_EQ(instr.oper[1].localoper, record);
    EXPECT_EQ(record->localsymderef.dataidx, 7);
    // The other fields are all taken from the new call; the deref index is the exception.
    EXPECT_EQ(record->localsymofs, 20);
    EXPECT_TRUE(record->localforceref);
}

TEST_F(Operands, CopiesOwnTheirRecords) {
    auto* original = new tai_cpu_abstract(op_mov);
    treference ref;
    reset_reference(ref);
    ref.offset = 20;
    original->load_ref(0, ref);
    tcpuregisterset set{};
    set[0] = 0x30; // r4, r5
    // Points at a local set; load_oper has to copy it, because the instruction frees what it
    // holds.
    toper o;
    o.typ = top_regset;
    o.regset = &set;
    original->load_oper(1, o);
    original->load_local(2, reinterpret_cast<tsym*>(&reported), 4, 0, 1, false, true);
    // The setters left this at 0.
    original->ops = 3;
    original->set_condition(3);
    original->is_jmp = true;

    std::unique_ptr<tai_cpu_abstract> copy(original->clone());
    EXPECT_EQ(copy->opercnt, 3);
    EXPECT_EQ(copy->condition, 3);
    EXPECT_TRUE(copy->is_jmp);
    // Three kinds of record are owned through pointers. If a copy shared one, both instructions
    // would free it.
    EXPECT_NE(copy->oper[0].ref, original->oper[0].ref);
    EXPECT_NE(copy->oper[1].regset, original->oper[1].regset);
    EXPECT_NE(copy->oper[2].localoper, original->oper[2].localoper);
    // From here on the copy must stand on its own; reading through a shared record would touch
    // freed memory.
    delete original;
    EXPECT_EQ(copy->oper[0].ref->offset, 20);
    EXPECT_EQ((*copy->oper[1].regset)[0], 0x30);
    EXPECT_TRUE(copy->oper[2].localoper->localforceref);
}

/// The record operand `o` owns, nil for the kinds that own none.
const void* owned_record(const toper& o) {
    // All kinds are listed without a default, so a compiler that checks enum switches can point at
    // a new kind that needs an entry here.
    switch (o.typ) {
    case top_ref: return o.ref;
    case top_local: return o.localoper;
    case top_regset: return o.regset;
    case top_shifterop: return o.shifterop;
    case top_none:
    case top_reg:
    case top_const:
    case top_bool: return nullptr;
    }
    // Reached only for a value outside the enum; it gives the function a result on that path too.
    return nullptr;
}

TEST_F(Operands, LoadOperCopiesAndReportsTheRegistersItHolds) {
    // The sources live on the stack: an instruction that kept them instead of copying would
    // free them, which the sanitizer reports.
    treference ref;
    reset_reference(ref);
    ref.base = reg_r1;
    ref.index = reg_r0;
    tcpuregisterset set{};
    // Bits 4 and 5 of byte 0 are r4 and r5; bit 6 of byte 1 is 8 + 6 = r14.
    set[0] = 0x30;
    set[1] = 0x40; // r4, r5, r14
    tshifterop shift;
    shift.shift_mode = SM_LSL;
    shift.shift_register = reg_r1;
    tlocaloper local;
    // Sets the kind first and lets the caller fill in the matching field.
    auto operand = [](toptype typ, auto init) {
        toper o;
        o.typ = typ;
        init(o);
        return o;
    };
    struct Case {
        const char* what;
        toper source;
        std::vector<TRegister> reported;
    };
    // A reference reports its base before its index, and a set reports its members from the lowest
    // up. The local and the constant report nothing. The order is part of the comparison.
    const std::vector<Case> cases = {
        {"register", operand(top_reg, [](toper& o) { o.reg = reg_r1; }), {reg_r1}},
        {"reference", operand(top_ref, [&](toper& o) { o.ref = &ref; }), {reg_r1, reg_r0}},
        {"register set",
         operand(top_regset, [&](toper& o) { o.regset = &set; }),
         {reg_r0 + 4, reg_r0 + 5, reg_lr}},
        {"shifter operand",
         operand(top_shifterop, [&](toper& o) { o.shifterop = &shift; }),
         {reg_r1}},
        {"local", operand(top_local, [&](toper& o) { o.localoper = &local; }), {}},
        {"constant", operand(top_const, [](toper& o) { o.val = 9; }), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        tai_cpu_abstract item(op_mov);
        item.load_ref(0, ref); // replaced by the copy
        // load_ref has just reported its own registers; they must not be mixed with those of
        // load_oper.
        reported.clear();
        item.load_oper(0, c.source);
        EXPECT_EQ(item.oper[0].typ, c.source.typ);
        // Null means that this kind owns no record, and then there is no copy to compare.
        if (owned_record(c.source)) {
            EXPECT_NE(owned_record(item.oper[0]), owned_record(c.source));
        }
        std::vector<TRegister> seen;
        for (auto [who, reg] : reported) {
            // Each report must name the instruction being loaded, not the source or the fixture's
            // own instruction.
            EXPECT_EQ(who, &item);
            seen.push_back(reg);
        }
        EXPECT_EQ(seen, c.reported);
    }
}

TEST_F(Operands, ClearAndFree) {
    instr.load_symbol(0, nullptr, 0);
    instr.load_reg(1, reg_r0);
    // Empties the operand but keeps its record, unlike free_op, which removes the record itself.
    instr.clear_op(0);
    EXPECT_EQ(instr.oper[0].typ, top_none);
    EXPECT_TRUE(instr.has_oper(0));
    // A value that must not come back when the slot is made again.
    instr.oper[1].ot = 7;
    instr.free_op(1);
    EXPECT_FALSE(instr.has_oper(1));
    // Freeing one slot leaves its neighbours in place, so records can have gaps.
    EXPECT_TRUE(instr.has_oper(0));
    // A freed slot is made again zeroed, on demand or by a later slot's setter.
    instr.load_const(2, 3);
    // Setting operand 2 also filled the gap at 1, and with a new record: the 7 written above is
    // gone.
    EXPECT_TRUE(instr.has_oper(1));
    EXPECT_EQ(instr.oper[1].typ, top_none);
    EXPECT_EQ(instr.oper[1].ot, 0u);
    // The second way to get the slot back is its own setter.
    instr.free_op(1);
    instr.load_reg(1, reg_r1);
    EXPECT_EQ(instr.oper[1].reg, reg_r1);
}

TEST_F(Operands, OperationsTheBaseDoesNotProvide) {
    // Takes an action that must raise run-time error 211. Without the ADD_FAILURE an action that
    // simply returned would pass unnoticed.
    auto expect_abstract = [](const std::function<void()>& action) {
        try {
            action();
            ADD_FAILURE() << "no run-time error";
        } catch (const ERunError& e) {
            EXPECT_EQ(e.code(), 211);
        }
    };
    toper o;
    // The passes fail before they could look at the object data.
    auto& no_data = *reinterpret_cast<TObjData*>(&o);
    Tcompilerkqufile file("abstract");
    expect_abstract([&] { instr.load_operand(file, o); });
    expect_abstract([&] { instr.write_operand(file, o); });
    expect_abstract([&] { instr.build_operand_deref(o); });
    expect_abstract([&] { instr.resolve_operand_deref(o); });
    expect_abstract([&] { (void)instr.pass1(no_data); });
    expect_abstract([&] { instr.pass2(no_data); });
    // These two raise an internal error instead of run-time error 211, so they are checked apart
    // from the calls above.
    expect_internal_error([&] { (void)instr.is_same_register_move(1); }, 200404091);
    expect_internal_error([&] { (void)instr.spill_operand_usage(0); }, 200404091);
    // The base has a default here and treats the registers of a reference as read.
    EXPECT_EQ(instr.ref_reg_access(0, reg_r0), operand_read);
    // This and the next call may be made on a base instruction without effect on the caller; they
    // raise no error.
    EXPECT_NO_THROW(instr.reset_encoding());
    EXPECT_NO_THROW(instr.drop_stale_template());
}

// ---------------------------------------------------------------------------------------------
// Item classes

TEST_F(Items, StartUpFillsTheItemClassSlots) {
    EXPECT_EQ(cpu_instruction_class, &tai_cpu_abstract_class);
    EXPECT_EQ(cpu_align_class, &tai_align_abstract_class);
    EXPECT_EQ(asm_item_class_slots[ait_instruction], &tai_cpu_abstract_class);
    EXPECT_EQ(asm_item_class_slots[ait_align], &tai_align_abstract_class);
    // Every kind but the two without a class has a class of its own.
    std::set<const taiclass*> distinct;
    // Collects the classes in a set, so two kinds that shared a class by mistake would make it too
    // small.
    for (unsigned k = 0; k < taitype_count; ++k) {
        SCOPED_TRACE(k);
        // ait_none doubles as the end mark in unit files, and ait_real_128bit cannot be loaded;
        // both slots stay null.
        const bool empty = k == ait_none || k == ait_real_128bit;
        EXPECT_EQ(asm_item_class_slots[k] == nullptr, empty);
        if (!empty) distinct.insert(asm_item_class_slots[k]);
    }
    // 26 kinds less the two empty ones leaves 24 different classes.
    EXPECT_EQ(distinct.size(), taitype_count - 2);

    // The ARM unit replaces the instruction and alignment classes only, and the unit-file table
    // takes them.
    const auto generic = asm_item_class_slots;
    // The slots change first and the table is filled from them afterwards; in the other order the
    // table would still hold the generic classes.
    aasmcpu_init();
    fill_asm_item_class_table();
    for (unsigned k = 0; k < taitype_count; ++k) {
        SCOPED_TRACE(k);
        // Just these two kinds expect an ARM class. The others are compared with the slot they had
        // under the generic setup.
        const taiclass* expected = k == ait_instruction ? &taicpu_class
                                   : k == ait_align     ? &tai_align_class
                                                        : generic[k];
        EXPECT_EQ(asm_item_classes[k], expected);
    }
    std::unique_ptr<tai_align_abstract> align(cpu_align_class->create(4));
    // The align class pointer must have changed along with the slot, so new alignments are ARM
    // items too.
    EXPECT_EQ(typeid(*align), typeid(tai_align));
    // Put back by hand, since TearDown of this fixture does not fill the unit-file table and a
    // later test would find the ARM classes there.
    aasmtai_init();
    fill_asm_item_class_table();
    EXPECT_EQ(asm_item_classes[ait_instruction], &tai_cpu_abstract_class);
}

} // namespace
} // namespace kqc
