// Tests of list items inside compiled-unit files: the exact bytes of the item stream, a round
// trip of an inline-assembler list through a real unit file, and damaged streams.
#include "asmout/aasmtai.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "arm/aasmcpu.h"
#include "asmout/aasmdata.h"
#include "infra/globals.h"
#include "symbols/psystem.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

using unittest::bytes;
using unittest::expect_abort;
using unittest::expect_internal_error;
using unittest::kqu_image;

// Produces item streams in two ways, by writing items through a Tcompilerkqufile and by placing
// raw bytes in an entry, and reads both back with load_asm_item. The item tables, the current
// assembler data and the current position are globals, so SetUp has to fill them before a test
// creates or loads an item. One part pins the layout byte by byte, one compares stored fields
// after a round trip, and one shows which damage raises an internal error, which aborts and which
// merely sets the error flag of the file. A small instruction class with operand data covers the
// place in the format that ARM items leave empty.
constexpr TRegister reg_r0 = 0x01000000u;
constexpr TRegister reg_r5 = 0x01000005u;

/// The ARM item classes in the unit-file table, assembler data of a module "U" as the current
/// one, and a known file position.
class AsmItemFiles : public ::testing::Test {
  protected:
    // The order counts: aasmtai_init sets the generic classes, aasmcpu_init puts the ARM
    // instruction and alignment classes over two of them, and the table fill then takes what the
    // slots hold. Filling earlier would leave the two generic classes in the table that
    // load_asm_item uses.
    void SetUp() override {
        unittest::start_diagnostics();
        aasmtai_init();
        aasmcpu_init();
        fill_asm_item_class_table();
        current_asmdata = &data;
        // Items with line info take this position when they are made, so it must be set before a
        // test creates them.
        current_filepos = {1, 2, 3, 0};
    }
    void TearDown() override {
        // `data` is a member and is destroyed after TearDown, so the global must let go of it
        // here.
        current_asmdata = nullptr;
        current_filepos = {};
        // Running the generic setup and the fill again removes the ARM classes, and also a class
        // that a test has put straight into asm_item_classes.
        aasmtai_init();
        fill_asm_item_class_table();
        unittest::stop_diagnostics();
    }

    /// A unit-file image holding `items` and the end mark in one entry.
    static bytes image_of(const std::vector<tai*>& items) {
        // The items are written but not freed and stay with the caller, so stack objects can be
        // passed as well as heap ones.
        return kqu_image([&](Tcompilerkqufile& f) {
            for (tai* item : items)
                write_asm_item(f, item);
            // A null item writes the end mark, the bytes 254 and 0, at which load_items stops.
            write_asm_item(f, nullptr);
            f.write_entry(entry_node_tree);
        });
    }
    /// A unit-file image whose one entry holds exactly `raw`.
    static bytes raw_image(const bytes& raw) {
        // Nothing is added to `raw`: a case has to spell out the marker 254, the kind and, if it
        // wants one, the end mark.
        return kqu_image([&](Tcompilerkqufile& f) {
            f.put_data(raw.data(), static_cast<int32_t>(raw.size()));
            f.write_entry(entry_node_tree);
        });
    }
    /// `file` opened on `image` and positioned at the start of its first entry.
    static void open_entry(Tcompilerkqufile& file, const bytes& image) {
        // The ASSERT macros need a function that returns void, hence the file passed in by
        // reference. A failure leaves this helper alone; the caller goes on.
        ASSERT_TRUE(file.open_memory(image.data(), static_cast<int32_t>(image.size())));
        ASSERT_EQ(file.read_entry(), entry_node_tree);
    }
    /// The payload of the first entry of `image`.
    static bytes payload_of(const bytes& image) {
        Tcompilerkqufile f("payload");
        open_entry(f, image);
        // The size comes from the entry that read_entry has just opened, so surplus or absent
        // bytes at the end show up in the comparison too.
        bytes payload(static_cast<size_t>(f.entry_size()));
        f.get_data(payload.data(), f.entry_size());
        return payload;
    }
    /// Every item loaded from the first entry until the end mark, each after `deref`.
    static std::vector<std::unique_ptr<tai>> load_items(const bytes& image) {
        Tcompilerkqufile f("load");
        std::vector<std::unique_ptr<tai>> items;
        open_entry(f, image);
        // Null stands for the end mark. A stream without one does not end the loop quietly: once
        // the entry is used up, the next marker read raises an internal error.
        while (tai* item = load_asm_item(f)) {
            item->deref();
            items.emplace_back(item);
        }
        // A read beyond the entry can set this flag and still hand back an item, so the number of
        // items alone would not reveal it.
        EXPECT_FALSE(f.error);
        return items;
    }

    // Holds the symbols that items point to; items must be gone before the fixture is.
    TAsmData data{"U"};
};

// ---------------------------------------------------------------------------------------------
// Exact bytes

TEST_F(AsmItemFiles, ItemBytes) {
    struct Case {
        const char* what;
        // Raw pointers, because the elements of an initializer list can only be copied and a
        // unique_ptr cannot. The loop below frees them.
        std::vector<tai*> items;
        bytes expected;
    };
    TAsmSymbol* sym = data.ref_asm_symbol("s");
    auto* two_operands = taicpu::create_op_reg_reg(A_MOV, reg_r0, reg_r5);
    // Sets the byte between the position and the operand count; the jump case leaves it at 0.
    two_operands->set_condition(C_NE);
    // A return: the source loaded after pc keeps the jump flag.
    auto* pc_move = taicpu::create_op_reg_reg(A_MOV, 0x0100000Fu, 0x0100000Eu);
    // Each item starts with 254 and its kind. Numbers are little-endian: -2 in 64 bits is 254 and
    // seven times 255, so a data byte may equal the marker and a reader must go by field lengths,
    // not search for 254. A comment has a four-byte length, 2 0 0 0 for "ab", a section name a
    // single length byte. A 32-bit constant still stores its value in eight bytes. Register
    // 0x01000005 becomes 5 0 0 1. The last byte of an instruction is its jump flag, 1 for the move
    // into pc.
    const std::vector<Case> cases = {
        {"empty list", {}, {254, 0}},
        {"comment", {new tai_comment("ab")}, {254, 3, 2, 0, 0, 0, 97, 98, 254, 0}},
        {"comp -2",
         {new tai_comp_64bit(-2)},
         {254, 15, 254, 255, 255, 255, 255, 255, 255, 255, 254, 0}},
        // Position {line 1, column 2, file 3}: width byte 0, then file, line, column.
        {"instruction with two ARM operands",
         {two_operands},
         {254, 5, 0, 3, 1, 2, C_NE, 2, A_MOV, 0, 0, 254, 0}},
        {"jump", {pc_move}, {254, 5, 0, 3, 1, 2, 0, 2, A_MOV, 0, 1, 254, 0}},
        {"register marker",
         {tai_regalloc::dealloc(reg_r5, nullptr)},
         {254, 21, 5, 0, 0, 1, ra_dealloc, 254, 0}},
        {"constant with a symbol",
         {tai_const::create_sym_offset(sym, -1)},
         {254, 11, aitconst_32bit, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255,
          254, 0}},
        {"section",
         {new tai_section(sec_bss, "b", 8, secorder_end)},
         {254, 2, sec_bss, 8, 1, 'b', 254, 0}},
        {"alignment", {cpu_align_class->create_op(4, 0x90)}, {254, 1, 4, 0x90, 1, 254, 0}},
        {"label", {new tai_label(data.new_data_label())}, {254, 10, 0, 0, 0, 0, 1, 254, 0}},
        {"file", {new tai_file("f")}, {254, 24, 1, 0, 0, 0, 'f', 0, 0, 0, 0, 254, 0}},
        // Stab texts and routine names are not stored.
        {"stab and name",
         {new tai_stab(stab_stabs, "\"x\",1,0,0,0"), new tai_function_name("p")},
         {254, 17, 254, 19, 254, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(payload_of(image_of(c.items)), c.expected);
        // Freed while the fixture's data still holds the symbols that the constant and the label
        // refer to.
        for (tai* item : c.items)
            delete item;
    }
}

// ---------------------------------------------------------------------------------------------
// Round trip

/// Each stored field of `loaded` equals that of `written`; the fields that are not stored have
/// their loaded defaults.
void expect_same_stored(const tai& written, const tai& loaded) {
    // These two checks return at once on failure, because the static_casts in the switch are valid
    // only if both objects have the same class.
    ASSERT_EQ(typeid(loaded), typeid(written));
    ASSERT_EQ(loaded.typ, written.typ);
    // The class decides whether there is a position to compare. The reference cast below cannot
    // throw once the typeids match.
    if (auto* w = dynamic_cast<const tailineinfo*>(&written)) {
        const auto& l = dynamic_cast<const tailineinfo&>(loaded);
        EXPECT_EQ(l.fileinfo, w->fileinfo);
    }
    // There is no default branch, so a compiler that warns about unhandled enum values can point
    // at a new kind. Two branches are out of reach for loaded items: kind 0 is the end mark, and
    // ait_real_128bit has no class to load it.
    switch (written.typ) {
    case ait_none: break;
    case ait_align: {
        const auto& w = static_cast<const tai_align_abstract&>(written);
        const auto& l = static_cast<const tai_align_abstract&>(loaded);
        EXPECT_EQ(l.aligntype, w.aligntype);
        EXPECT_EQ(l.fillop, w.fillop);
        EXPECT_EQ(l.use_op, w.use_op);
        // The fill size is not in the stream and starts at 0 after loading.
        EXPECT_EQ(l.fillsize, 0);
        break;
    }
    case ait_section: {
        const auto& w = static_cast<const tai_section&>(written);
        const auto& l = static_cast<const tai_section&>(loaded);
        EXPECT_EQ(l.sectype, w.sectype);
        EXPECT_EQ(l.secalign, w.secalign);
        EXPECT_EQ(l.name, w.name);
        // The order is not stored. The round trip writes secorder_end, so secorder_begin can only
        // be the default of a loaded section.
        EXPECT_EQ(l.secorder, secorder_begin);
        break;
    }
    case ait_comment:
        EXPECT_EQ(static_cast<const tai_comment&>(loaded).str,
                  static_cast<const tai_comment&>(written).str);
        break;
    case ait_string:
        EXPECT_EQ(static_cast<const tai_string&>(loaded).str,
                  static_cast<const tai_string&>(written).str);
        break;
    case ait_instruction: {
        const auto& w = static_cast<const tai_cpu_abstract&>(written);
        const auto& l = static_cast<const tai_cpu_abstract&>(loaded);
        EXPECT_EQ(l.condition, w.condition);
        EXPECT_EQ(l.ops, w.ops);
        EXPECT_EQ(l.opcode, w.opcode);
        EXPECT_EQ(l.is_jmp, w.is_jmp);
        // ARM operands carry no data: the records come back empty.
        for (int32_t i = 0; i < l.ops; ++i) {
            // The loader makes a record for each counted operand, so code that walks up to `ops`
            // finds them present even if they hold nothing.
            ASSERT_TRUE(l.has_oper(i));
            EXPECT_EQ(l.oper[i].typ, top_none);
        }
        break;
    }
    case ait_datablock: {
        const auto& w = static_cast<const tai_datablock&>(written);
        const auto& l = static_cast<const tai_datablock&>(loaded);
        // The pointer to the symbol does not survive the file, while the size and the binding flag
        // do.
        EXPECT_EQ(l.sym, nullptr);
        EXPECT_EQ(l.size, w.size);
        EXPECT_EQ(l.is_global, w.is_global);
        break;
    }
    case ait_symbol: {
        const auto& w = static_cast<const tai_symbol&>(written);
        const auto& l = static_cast<const tai_symbol&>(loaded);
        EXPECT_EQ(l.sym, nullptr);
        EXPECT_EQ(l.size, w.size);
        EXPECT_EQ(l.is_global, w.is_global);
        break;
    }
    case ait_symbol_end: EXPECT_EQ(static_cast<const tai_symbol_end&>(loaded).sym, nullptr); break;
    case ait_directive: {
        const auto& w = static_cast<const tai_directive&>(written);
        const auto& l = static_cast<const tai_directive&>(loaded);
        EXPECT_EQ(l.name, w.name);
        EXPECT_EQ(l.directive, w.directive);
        break;
    }
    case ait_label: {
        const auto& l = static_cast<const tai_label&>(loaded);
        // With no symbol attached, the binding has to be read from the item's own is_global.
        EXPECT_EQ(l.labsym, nullptr);
        EXPECT_EQ(l.is_global, static_cast<const tai_label&>(written).is_global);
        break;
    }
    case ait_const: {
        const auto& w = static_cast<const tai_const&>(written);
        const auto& l = static_cast<const tai_const&>(loaded);
        EXPECT_EQ(l.consttype, w.consttype);
        EXPECT_EQ(l.value, w.value);
        // Both ends of a symbol difference come back null, although the type and the value are
        // kept.
        EXPECT_EQ(l.sym, nullptr);
        EXPECT_EQ(l.endsym, nullptr);
        break;
    }
    case ait_real_32bit:
        EXPECT_EQ(static_cast<const tai_real_32bit&>(loaded).value,
                  static_cast<const tai_real_32bit&>(written).value);
        break;
    case ait_real_64bit: {
        const auto& w = static_cast<const tai_real_64bit&>(written);
        const auto& l = static_cast<const tai_real_64bit&>(loaded);
        // Compared without a tolerance: storing 1.0 / 3.0 must not round it a second time.
        EXPECT_EQ(l.value, w.value);
        EXPECT_EQ(l.formatoptions, w.formatoptions);
        break;
    }
    case ait_real_80bit:
        EXPECT_EQ(static_cast<const tai_real_80bit&>(loaded).value,
                  static_cast<const tai_real_80bit&>(written).value);
        break;
    case ait_comp_64bit:
        EXPECT_EQ(static_cast<const tai_comp_64bit&>(loaded).value,
                  static_cast<const tai_comp_64bit&>(written).value);
        break;
    case ait_real_128bit:
        EXPECT_EQ(static_cast<const tai_real_128bit&>(loaded).value,
                  static_cast<const tai_real_128bit&>(written).value);
        break;
    // The stream holds just the marker and the kind for this item, so a written text is lost on
    // purpose.
    case ait_stab: EXPECT_EQ(static_cast<const tai_stab&>(loaded).str, ""); break;
    case ait_force_line: break;
    case ait_function_name:
        EXPECT_EQ(static_cast<const tai_function_name&>(loaded).funcname, "");
        break;
    case ait_cutobject:
        EXPECT_EQ(static_cast<const tai_cutobject&>(loaded).place,
                  static_cast<const tai_cutobject&>(written).place);
        break;
    case ait_regalloc: {
        const auto& w = static_cast<const tai_regalloc&>(written);
        const auto& l = static_cast<const tai_regalloc&>(loaded);
        EXPECT_EQ(l.reg, w.reg);
        EXPECT_EQ(l.ratype, w.ratype);
        EXPECT_EQ(l.instr, nullptr);
        break;
    }
    case ait_tempalloc: {
        const auto& w = static_cast<const tai_tempalloc&>(written);
        const auto& l = static_cast<const tai_tempalloc&>(loaded);
        EXPECT_EQ(l.allocation, w.allocation);
        EXPECT_EQ(l.temppos, w.temppos);
        EXPECT_EQ(l.tempsize, w.tempsize);
        break;
    }
    case ait_marker:
        EXPECT_EQ(static_cast<const tai_marker&>(loaded).kind,
                  static_cast<const tai_marker&>(written).kind);
        break;
    case ait_file: {
        const auto& w = static_cast<const tai_file&>(written);
        const auto& l = static_cast<const tai_file&>(loaded);
        EXPECT_EQ(l.str, w.str);
        EXPECT_EQ(l.idx, w.idx);
        break;
    }
    case ait_loc: {
        const auto& w = static_cast<const tai_loc&>(written);
        const auto& l = static_cast<const tai_loc&>(loaded);
        // The written item points at a tai_file, the loaded one at nothing; the line and column
        // are what remains.
        EXPECT_EQ(l.fileentry, nullptr);
        EXPECT_EQ(l.line, w.line);
        EXPECT_EQ(l.column, w.column);
        break;
    }
    }
}

TEST_F(AsmItemFiles, InlineAssemblerListRoundTrip) {
    TAsmList written;
    current_filepos = {70000, 300, 2, 0}; // wider position fields
    // Appends two items, the section and an alignment, so the list is longer than the calls here
    // suggest.
    new_section(written, sec_code, "asm", 16, secorder_end);
    written.append(cpu_align_class->create_op(8, 0x55));
    // The length is passed because a plain literal would end at its zero byte: 4 + 1 + 4 = 9.
    written.append(new tai_comment(std::string("with\0zero", 9)));
    written.append(new tai_string(std::string("\0\x01\xff", 3)));
    treference ref;
    reset_reference(ref);
    ref.base = reg_r5;
    ref.offset = 4;
    // The reference itself is not expected back, since ARM operand records load as top_none. The
    // operand count, opcode and condition are.
    written.append(taicpu::create_op_reg_ref(A_LDR, reg_r0, ref)->with_condition(C_EQ));
    // An operand count of 0, for which the loader has no record to make.
    written.append(taicpu::create_op_none(A_SWI));
    written.append(tai_datablock::create_global("blk", 12));
    written.append(tai_symbol::create_local_by_name("loc", AT_LABEL, 6));
    written.append(tai_symbol_end::create_by_name("loc"));
    written.append(new tai_directive(asd_reference, "ref"));
    written.append(new tai_label(data.new_data_label()));
    written.append(new tai_label(data.new_jump_label()));
    written.append(tai_const::create_sym_diff(aitconst_16bit, data.ref_asm_symbol("a"),
                                              data.ref_asm_symbol("b")));
    written.append(tai_const::create_64bit(INT64_MIN));
    written.append(new tai_real_32bit(-0.75f));
    written.append(tai_real_64bit::create_swapped(1.0 / 3.0));
    written.append(new tai_real_80bit(1e300));
    written.append(new tai_comp_64bit(INT64_MAX));
    // This text and the routine name below are expected to load as empty strings.
    written.append(new tai_stab(stab_stabn, "68,0,3,.Ll1"));
    written.append(new tai_force_line());
    written.append(new tai_function_name("P$MAIN"));
    written.append(tai_cutobject::create_begin());
    written.append(tai_regalloc::alloc(reg_r5, nullptr));
    written.append(tai_tempalloc::alloc(-24, 8));
    written.append(new tai_marker(mark_AsmBlockEnd));
    auto* file = new tai_file("src/u.pas");
    // Differs from the 0 that a new tai_file stores, as ItemBytes shows, so a dropped index would
    // be noticed.
    file->idx = 7;
    written.append(file);
    written.append(new tai_loc(file, 9, 10));

    // Every item is prepared before writing, as the assembler node does.
    std::vector<tai*> items;
    // Starts at the very first element, so the marker that a list keeps at its own head is written
    // and compared as well.
    for (auto* p = written.first(); p; p = p->next) {
        static_cast<tai*>(p)->build_deref();
        items.push_back(static_cast<tai*>(p));
    }
    const auto loaded = load_items(image_of(items));
    // Fatal, because the loop below indexes `loaded` with positions taken from `items`.
    ASSERT_EQ(loaded.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i]->typ);
        expect_same_stored(*items[i], *loaded[i]);
    }
}

/// An instruction class whose operands carry data in unit files (a constant operand stores its
/// value) and whose deref hooks count their calls.
class tai_cpu_with_operand_data : public tai_cpu_abstract {
  public:
    using tai_cpu_abstract::tai_cpu_abstract;
    tai_cpu_with_operand_data* clone() const override {
        return new tai_cpu_with_operand_data(*this);
    }
    // Writes four bytes and no operand kind, so load_operand has to know what it is reading.
    void write_operand(Tcompilerkqufile& f, toper& o) override { f.put_longint(o.val); }
    void load_operand(Tcompilerkqufile& f, toper& o) override {
        // The kind is not in the stream; without this line the operand would keep the kind of an
        // empty record.
        o.typ = top_const;
        o.val = f.get_longint();
    }
    void build_operand_deref(toper& /*o*/) override { ++built; }
    void resolve_operand_deref(toper& /*o*/) override { ++resolved; }

    // Counted per object, so a loaded item shows the calls made for itself and not those of the
    // written one.
    int built = 0;
    int resolved = 0;
};

// The first member makes an item for the unit-file loader, the second makes a new instruction from
// an opcode.
const taicpuclass tai_cpu_with_operand_data_class = {
    {&create_item_from_unit_file<tai_cpu_with_operand_data>},
    [](uint8_t op) -> tai_cpu_abstract* { return new tai_cpu_with_operand_data(op); }};

TEST_F(AsmItemFiles, ProcessorOperandDataLiesBetweenCountAndOpcode) {
    tai_cpu_with_operand_data written(A_ADD);
    written.load_const(0, 0x11223344);
    written.load_const(1, -1);
    // load_const makes operand records but leaves `ops` alone, so the number in use is set by
    // hand.
    written.ops = 2;
    written.load_const(2, 5); // a record not in use: neither stored nor prepared
    written.build_deref();
    // build_deref goes by `ops`: three records exist, two are prepared.
    EXPECT_EQ(written.built, 2);
    // Writing reaches write_operand through the object itself, so the class table does not need
    // this class yet.
    const bytes image = image_of({&written});
    // After the count 2 come 0x11223344 as 0x44 0x33 0x22 0x11 and -1 as four times 255, then the
    // opcode. The third record adds no bytes.
    EXPECT_EQ(payload_of(image), (bytes{254,  5,   0,   3,   1,   2,     0, 2, 0x44, 0x33, 0x22,
                                        0x11, 255, 255, 255, 255, A_ADD, 0, 0, 254,  0}));

    // The loader reaches the processor class's own operand reader.
    asm_item_classes[ait_instruction] = &tai_cpu_with_operand_data_class;
    // Loading picks the class from the table by kind, so the entry had to be replaced first. The
    // table is global; TearDown fills it again.
    const auto loaded = load_items(image);
    ASSERT_EQ(loaded.size(), 1u);
    const auto& l = dynamic_cast<const tai_cpu_with_operand_data&>(*loaded[0]);
    // One call for each loaded operand, made by the deref in load_items.
    EXPECT_EQ(l.resolved, 2);
    EXPECT_EQ(l.ops, 2);
    // The loader makes just the two records that were counted, not the third one of the written
    // item.
    EXPECT_EQ(l.opercnt, 2);
    EXPECT_EQ(l.oper[0].val, 0x11223344);
    EXPECT_EQ(l.oper[1].val, -1);
    EXPECT_EQ(l.opcode, A_ADD);
}

TEST_F(AsmItemFiles, LabelsAreSetWhenResolved) {
    TAsmLabel* label = data.new_jump_label();
    tai_label item(label);
    // The constructor has already set the flag. It is cleared so that the check can only pass if
    // deref sets it.
    label->is_set = false;
    item.deref();
    EXPECT_TRUE(label->is_set);
}

TEST_F(AsmItemFiles, RawFieldsAreNeverSwapped) {
    // All eight bytes differ, so any exchange of bytes would change the value.
    tai_comp_64bit comp(0x0102030405060708LL);
    std::unique_ptr<tai_regalloc> marker(tai_regalloc::sync(0x01020304u));
    const bytes image = image_of({&comp, marker.get()});
    Tcompilerkqufile f("swapped");
    open_entry(f, image);
    // Read as if a big-endian target had written it: the raw bytes stay little-endian.
    f.swap_bytes = true;
    // The flag is set after open_entry, so it acts on the item reads alone and not on the opening
    // of the entry.
    std::unique_ptr<tai> loaded_comp(load_asm_item(f));
    std::unique_ptr<tai> loaded_marker(load_asm_item(f));
    EXPECT_EQ(static_cast<tai_comp_64bit&>(*loaded_comp).value, comp.value);
    EXPECT_EQ(static_cast<tai_regalloc&>(*loaded_marker).reg, marker->reg);
}

// ---------------------------------------------------------------------------------------------
// Damaged streams

TEST_F(AsmItemFiles, DamagedFramingIsAnInternalError) {
    struct Case {
        const char* what;
        bytes raw;
        int32_t error;
    };
    // Three checks follow one another: the marker, the range of the kind, and a class for the
    // kind. The highest kind is 25, so 26 is the first one refused. ait_real_128bit is in range
    // but its table slot is empty. An exhausted entry fails the marker check just as a wrong byte
    // does.
    const std::vector<Case> cases = {
        {"marker missing", {253, 3}, 200208181},
        {"nothing left", {}, 200208181},
        {"kind above the last", {254, 26}, 200208182},
        {"kind 255", {254, 255}, 200208182},
        {"kind without class", {254, ait_real_128bit}, 200208183},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept in a variable that outlives the file object, which was opened on its memory.
        const bytes image = raw_image(c.raw);
        Tcompilerkqufile f("damaged");
        open_entry(f, image);
        // The delete matters when no error comes: the item is then freed and the test fails
        // without a leak as well.
        expect_internal_error([&] { delete load_asm_item(f); }, c.error);
    }
}

TEST_F(AsmItemFiles, DamagedDataIsReported) {
    // Counts and kinds that the entry cannot hold: a read error, never a wild read.
    struct Case {
        const char* what;
        bytes raw;
    };
    // In the third case the zeros stand for the position and the condition, and 5 is the operand
    // count, one more than the four slots of an instruction. These values end the load instead of
    // being cut to fit.
    const std::vector<Case> fatal_cases = {
        {"section kind out of range", {254, ait_section, 99, 4, 0}},
        {"constant type out of range", {254, ait_const, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"five operands", {254, ait_instruction, 0, 0, 0, 0, 0, 5}},
    };
    for (const Case& c : fatal_cases) {
        SCOPED_TRACE(c.what);
        const bytes image = raw_image(c.raw);
        Tcompilerkqufile f("damaged");
        open_entry(f, image);
        expect_abort([&] { delete load_asm_item(f); }, unittest::read_error_text);
    }

    // The length bytes 0xE8 3 0 0 mean 1000, but two characters follow. Here loading goes on and
    // returns an item, so a caller must look at the error flag before relying on what it got.
    const std::vector<Case> flagged_cases = {
        {"comment longer than the entry", {254, ait_comment, 0xE8, 3, 0, 0, 'a', 'b'}},
        {"negative string length", {254, ait_string, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"truncated constant", {254, ait_const, aitconst_8bit, 0, 0}},
    };
    for (const Case& c : flagged_cases) {
        SCOPED_TRACE(c.what);
        const bytes image = raw_image(c.raw);
        Tcompilerkqufile f("damaged");
        open_entry(f, image);
        std::unique_ptr<tai> item(load_asm_item(f));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(f.error);
    }
}

TEST_F(AsmItemFiles, LoadedAlignmentsFollowTheConstructorRule) {
    // A damaged alignment byte must not reach the writers: it becomes 1, as in the constructor.
    const std::vector<std::pair<uint8_t, uint8_t>> cases = {{1, 1}, {2, 2},  {32, 32}, {0, 1},
                                                            {3, 1}, {64, 1}, {255, 1}};
    for (auto [stored, loaded] : cases) {
        // Cast to int, as a uint8_t would be printed as a character.
        SCOPED_TRACE(int(stored));
        // The fill byte 0x90 and the use flag 1 follow the alignment. Both must survive even where
        // the alignment is replaced, as for 64, a power of two but above 32.
        const auto items = load_items(raw_image({254, ait_align, stored, 0x90, 1, 254, 0}));
        ASSERT_EQ(items.size(), 1u);
        const auto& align = static_cast<const tai_align_abstract&>(*items[0]);
        EXPECT_EQ(align.aligntype, loaded);
        EXPECT_EQ(align.fillop, 0x90);
        EXPECT_TRUE(align.use_op);
    }
}

} // namespace
} // namespace kqc
