// Tests of the symbol tables: record layout for every packing, variant parts, duplicate and
// hiding rules per table kind, lookup along the stack with visibility, use counting, the
// end-of-scope hints, KQU framing of tables and the built-in macro routines.
#include "symbols/symtable.h"

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/procinfo.h"
#include "infra/comphook.h"
#include "infra/globals.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "tests/unit/message_capture.h"

namespace kqc {
namespace {

// Alias for the message list that the capture fills. Tests clear it just before the step under
// test, so that a later check sees the messages of that step and not those of the setup.
std::vector<std::string>& captured = unittest::shown;

/// Diagnostics with every level visible, the symbol-table unit started, default settings and a
/// scratch table on `symtable_stack` that owns the definitions a test creates.
class SymtableTest : public ::testing::Test {
  protected:
    // The settings are saved before anything can alter them, and the verbosity is raised before
    // the capture starts. The scratch table is pushed last, because a definition takes the table
    // on top of `symtable_stack` as its owner when it is constructed; without a table there, the
    // `new torddef(...)` calls in the tests would have no owner to free them.
    void SetUp() override {
        saved_settings_ = current_settings;
        startup_diagnostics();
        apply_verbosity_letters("a");
        capture_.start();
        symtable_init();
        symtable_stack = new TSymtablestack();
        scratch_ = new tstaticsymtable("scratch", 0);
        symtable_stack->push(scratch_);
    }
    // Undoes `SetUp` and clears globals that a test may have pointed at its own objects:
    // `current_procinfo` can refer to a local variable of a test, and `current_module` to a module
    // that goes away with `loaded_modules`. The scratch table is still pushed when the stack is
    // deleted, and is freed explicitly below.
    void TearDown() override {
        current_procinfo = nullptr;
        current_module = nullptr;
        delete symtable_stack;
        symtable_stack = nullptr;
        // Kept tables go newest first and before the scratch table, since they can refer to
        // definitions that the scratch table owns. A with table built over a scratch definition is
        // one such case.
        for (auto it = tables_.rbegin(); it != tables_.rend(); ++it)
            TSymtable::free_table(*it);
        TSymtable::free_table(scratch_);
        loaded_modules.reset();
        symtable_done();
        shutdown_diagnostics();
        current_settings = saved_settings_;
        capture_.stop();
    }

    /// Keeps `t` until the end of the test.
    template <class T> T* keep(T* t) {
        // Returns its argument so that a table can be created and registered in one expression. It
        // is meant for tables without another owner: the tests do not pass it field tables handed
        // to a `trecorddef`, nor tables stored in a module, as those are freed with their owner.
        tables_.push_back(t);
        return t;
    }

    static bool shown(const std::string& part) { return unittest::was_shown(part); }
    static int shown_count(const std::string& part) { return unittest::times_shown(part); }
    // Clears the captured messages first, so that an internal error from an earlier step cannot
    // satisfy the check. Both the exception and the number are required, because a different
    // internal error would throw the same exception type. The largest number used here,
    // 2004121201, still fits `int32_t`.
    static void expect_internal_error(const std::function<void()>& action, int32_t nr) {
        captured.clear();
        EXPECT_THROW(action(), ECompilerAbort);
        EXPECT_TRUE(shown("Internal error " + std::to_string(nr))) << nr;
    }
    // Replaces the whole set instead of adding to it, so `set_mode({})` clears the switches that
    // an earlier case turned on.
    static void set_mode(std::initializer_list<tmodeswitch> modes) {
        current_settings.mode_switches = tmodeswitches(modes);
    }

    /// A registered module with empty interface and implementation tables and unit maps.
    tmodule* add_module(const std::string& name, bool is_unit = true) {
        // Registration has to come before the tables are made, because `loaded_index` is passed to
        // both as their module id. Lookup later uses that id as an index into `unit_map`. The
        // module list is created on first use and dropped in `TearDown`.
        if (!loaded_modules) loaded_modules = std::make_unique<TLinkedList>();
        auto* m = new tmodule(nullptr, name + ".pas", is_unit);
        add_loaded_module(m);
        m->set_module_name(name);
        m->globalsymtable = new tglobalsymtable(name, static_cast<uint16_t>(m->loaded_index));
        m->localsymtable = new tstaticsymtable(name, static_cast<uint16_t>(m->loaded_index));
        // The older modules are updated as well as the new one. A test may make any of them
        // current, and its map then needs an entry for a module that was added after it.
        for (tmodule* other = static_cast<tmodule*>(loaded_modules->first()); other;
             other = static_cast<tmodule*>(other->next))
            other->update_unit_map();
        return m;
    }

    /// A class declared in the interface of `m`.
    static tobjectdef* class_in(tmodule* m, const char* name, tobjectdef* parent) {
        // Pushing the interface table around the constructor makes it the owner of the class. That
        // ownership ties the class to module `m`, which the visibility tests depend on when they
        // ask whether a private or protected member belongs to another unit.
        symtable_stack->push(m->globalsymtable);
        auto* cls = new tobjectdef(odt_class, name, parent);
        symtable_stack->pop(m->globalsymtable);
        return cls;
    }
    /// A field of `cls` declared in a section of visibility `vis`.
    static tfieldvarsym* add_member(tobjectdef* cls, const char* name, tsymoption vis) {
        // A symbol takes its visibility from this global when it is constructed, so the value is
        // set before `new` and put back to public straight after. Otherwise symbols created later
        // in the test would inherit the visibility of this member.
        current_symbol_visibility = {vis};
        auto* field = new tfieldvarsym(name, vs_value, nullptr, {});
        current_symbol_visibility = {sp_public};
        cls->member_table->insert(field);
        return field;
    }

    /// A routine `name` declared in `st`: its definition, filed under a new procedure symbol.
    static tprocdef* routine_in(TSymtable* st, const char* name) {
        // The definition is created while `st` is on top of the stack, so `st` owns it. The link
        // between symbol and definition is then made in both directions: the symbol lists the
        // definition, and `procsym` points back. A fresh symbol is made per call, so a second call
        // with the same name and table would insert a duplicate.
        symtable_stack->push(st);
        auto* pd = new tprocdef(1);
        symtable_stack->pop(st);
        auto* ps = new tprocsym(name);
        ps->add_procdef(pd);
        pd->procsym = ps;
        st->insert(ps);
        return pd;
    }

    // The bounds matter beyond the base type: a bit-packed record takes the field width from them,
    // so 0..7 occupies 3 bits even though `u8bit` is a whole byte. The new definition belongs to
    // the table on top of the stack.
    static torddef* ord(tordtype t, int64_t low, int64_t high) { return new torddef(t, low, high); }

    tstaticsymtable* scratch_ = nullptr;
    std::vector<TSymtable*> tables_;
    unittest::MessageCapture capture_;
    // Copy of the global settings from before the test. Tests write alignment bounds, set packing
    // and mode switches directly into `current_settings`, and these would otherwise carry over
    // into the next test.
    tsettings saved_settings_{};
};

// ---------------------------------------------------------------------------------------------
// Record layout through the engine's own interface

struct LayoutCase {
    const char* name;
    // A positive value caps the alignment of a field, 0 selects default packing, -1 the C layout
    // and -2 bit packing.
    int32_t packing;
    // Copied into `current_settings.alignment` before the table is built. `record_min` raises
    // small alignments, `record_max` bounds the record under default packing, and `max_c` bounds
    // the C layout.
    int32_t record_min, record_max, max_c;
    std::vector<tfieldshape> fields;
    // Expected results of `place_field`, in bytes, except for packing -2, where they count bits.
    std::vector<int32_t> offsets;
    // Size in bytes after `pad_to_alignment`, so it includes the tail padding.
    int32_t padded_size;
    int32_t record_alignment;
};

// Shape of a field that takes whole bytes even in a bit-packed record. An alignment of 0 asks the
// table to derive it from the size: `plain(4, 0)` after a single byte lands at offset 4 under
// packing 8.
tfieldshape plain(int32_t size, int32_t align) {
    tfieldshape f;
    f.size = size;
    f.alignment = align;
    return f;
}
// Adds the width in bits that a bit-packed table uses in place of the byte size. With 3 and 5
// bits, two such fields share one byte at bit offsets 0 and 3.
tfieldshape ordinal(int32_t size, int32_t align, int64_t bits) {
    tfieldshape f = plain(size, align);
    f.is_ordinal = true;
    f.packed_bit_size = bits;
    return f;
}

TEST_F(SymtableTest, RecordLayoutPerPacking) {
    // Worked example, "packed 2": the byte sits at 0, the 4-byte field has its alignment capped
    // from 4 to 2 and lands at 2, and the last byte follows at 6. That makes 7 bytes, padded to 8
    // for a record alignment of 2. Under "packed 1, minimum 2" single bytes are spread to 0, 2 and
    // 4 instead. In "default packing: record bound" the field keeps its own alignment and lands at
    // 8, while the record alignment is held at 4.
    const std::vector<LayoutCase> cases = {
        {"packed 1", 1, 0, 0, 0, {plain(1, 1), plain(4, 4), plain(2, 2)}, {0, 1, 5}, 7, 1},
        {"packed 1, minimum 2",
         1,
         2,
         0,
         0,
         {plain(1, 1), plain(1, 1), plain(1, 1)},
         {0, 2, 4},
         6,
         2},
        {"packed 2", 2, 0, 0, 0, {plain(1, 1), plain(4, 4), plain(1, 1)}, {0, 2, 6}, 8, 2},
        {"packed 4", 4, 0, 0, 0, {plain(1, 1), plain(4, 4), plain(1, 1)}, {0, 4, 8}, 12, 4},
        {"packed 4 caps an 8-byte field", 4, 0, 0, 0, {plain(1, 1), plain(8, 8)}, {0, 4}, 12, 4},
        {"packed 8", 8, 0, 0, 0, {plain(1, 1), plain(8, 8), plain(2, 2)}, {0, 8, 16}, 24, 8},
        {"alignment from size", 8, 0, 0, 0, {plain(1, 0), plain(4, 0)}, {0, 4}, 8, 4},
        {"default packing: record bound", 0, 0, 4, 0, {plain(1, 1), plain(8, 8)}, {0, 8}, 16, 4},
        {"C, maximum 8", -1, 0, 0, 8, {plain(1, 1), plain(8, 8)}, {0, 8}, 16, 8},
        {"C, maximum 4", -1, 0, 0, 4, {plain(1, 1), plain(8, 8)}, {0, 4}, 12, 4},
        {"C, alignment from size", -1, 0, 0, 8, {plain(1, 1), plain(2, 0)}, {0, 2}, 4, 2},
        {"C, padded to the grown field alignment",
         -1,
         0,
         0,
         8,
         {plain(4, 4), plain(1, 1)},
         {0, 4},
         8,
         4},
        {"C, 16-byte alignment", -1, 0, 0, 16, {plain(1, 1), plain(16, 16)}, {0, 16}, 32, 16},
        {"C, 16-byte alignment, maximum 8",
         -1,
         0,
         0,
         8,
         {plain(1, 1), plain(16, 16)},
         {0, 8},
         24,
         8},
        // A size that reads as a negative or zero signed byte must still lay out.
        {"C, 200-byte field", -1, 0, 0, 8, {plain(1, 1), plain(200, 0)}, {0, 1}, 201, 1},
        {"C, 256-byte field", -1, 0, 0, 8, {plain(1, 1), plain(256, 0)}, {0, 1}, 257, 8},
        {"empty field", 4, 0, 0, 0, {plain(0, 0), plain(1, 1)}, {0, 0}, 1, 1},
        {"bit packed",
         -2,
         0,
         0,
         0,
         {ordinal(1, 1, 3), ordinal(1, 1, 5), plain(2, 2)},
         {0, 3, 8},
         3,
         1},
        {"bit packed, byte after bits", -2, 0, 0, 0, {ordinal(1, 1, 3), plain(1, 1)}, {0, 8}, 2, 1},
    };
    for (const LayoutCase& c : cases) {
        // Names the row in a failure, since the checks below are shared by the whole table of
        // cases.
        SCOPED_TRACE(c.name);
        current_settings.alignment.record_align_min = c.record_min;
        current_settings.alignment.record_align_max = c.record_max;
        current_settings.alignment.max_c_record_align = c.max_c;
        trecordsymtable table(c.packing);
        std::vector<int32_t> offsets;
        for (const tfieldshape& f : c.fields)
            offsets.push_back(table.place_field(f));
        EXPECT_EQ(offsets, c.offsets);
        // Padding is applied after the offsets have been collected, as it concerns the size of the
        // record and not the place of its fields. "bit packed" ends with a 2-byte field at bit 8,
        // which gives 3 bytes, and an alignment of 1 adds nothing.
        table.pad_to_alignment();
        EXPECT_EQ(table.data_size, c.padded_size);
        EXPECT_EQ(table.record_alignment, c.record_alignment);
    }
    // The captured messages are not cleared between rows, so this one check covers the whole loop.
    EXPECT_FALSE(shown("Error"));
}

// Bit packing keeps two sizes in step. Placing 3 and then 5 bits gives 8 bits, which is 1 byte; in
// the other direction, setting the size to 3 bytes must bring the bit count to 24, or the next
// field would be placed from a stale position.
TEST_F(SymtableTest, BitPackedSizesTrackBits) {
    trecordsymtable table(-2);
    EXPECT_EQ(table.place_field(ordinal(1, 1, 3)), 0);
    EXPECT_EQ(table.place_field(ordinal(1, 1, 5)), 3);
    EXPECT_EQ(table.data_bit_size, 8);
    EXPECT_EQ(table.data_size, 1);
    table.set_data_size(3);
    EXPECT_EQ(table.data_bit_size, 24);
}

TEST_F(SymtableTest, RecordPastTheLargestSizeIsPinned) {
    const int32_t max = std::numeric_limits<int32_t>::max();
    for (int32_t packing : {1, -2}) {
        SCOPED_TRACE(packing);
        captured.clear();
        trecordsymtable table(packing);
        // The starting size leaves less room than the 4-byte field needs. For packing 1, adding 4
        // to `max - 2` passes the limit by 2. For bit packing the limit is met in bits: 268435454
        // bytes are 2147483632 bits, and 32 more give 2147483664, above 2147483647, although the
        // byte size is still far from the limit.
        table.set_data_size(packing == -2 ? max / 8 - 1 : max - 2);
        table.place_field(plain(4, 1));
        EXPECT_EQ(shown_count("Data element too large"), 1);
        EXPECT_EQ(table.data_size, max);
        // Padding must keep the pinned value, since rounding it up would overflow `int32_t`.
        table.pad_to_alignment();
        EXPECT_EQ(table.data_size, max);
    }
}

// An alignment of 6 is not a power of two, which the C layout reports for arrays. The second field
// has the same alignment but is not marked as an array and passes silently, so the warning depends
// on `is_array` and not on the alignment alone. The maximum of 16 lies above both alignments.
TEST_F(SymtableTest, CArrayWithOddAlignmentWarns) {
    current_settings.alignment.max_c_record_align = 16;
    trecordsymtable table(-1);
    tfieldshape array = plain(12, 6);
    array.is_array = true;
    table.place_field(array);
    EXPECT_TRUE(shown("is not aligned correctly in current record for C"));
    captured.clear();
    table.place_field(plain(6, 6)); // not an array
    EXPECT_FALSE(shown("not aligned correctly"));
}

// ---------------------------------------------------------------------------------------------
// Fields with real definitions

TEST_F(SymtableTest, FieldsOfRealTypesAreLaidOut) {
    // With no minimum alignment and packing 4, the byte is at 0 and the 32-bit field at 4, which
    // gives a size of 8.
    current_settings.alignment.record_align_min = 0;
    auto* table = keep(new trecordsymtable(4));
    auto* a = new tfieldvarsym("A", vs_value, ord(u8bit, 0, 255), {});
    auto* b = new tfieldvarsym("B", vs_value, ord(s32bit, -2147483648LL, 2147483647), {});
    // Set to a register kind on purpose, so that the later check for `vr_none` proves that
    // `add_field` resets it and does not merely find the default.
    a->varregable = vr_intreg;
    table->add_field(a);
    table->add_field(b);
    EXPECT_EQ(a->fieldoffset, 0);
    EXPECT_EQ(b->fieldoffset, 4);
    EXPECT_EQ(a->varregable, vr_none);
    EXPECT_EQ(table->data_size, 8);

    // `B` already has its place in this table from `add_field`, and laying it out a second time is
    // refused.
    expect_internal_error([&] { table->insert_field(b); }, 200602032);
    auto* stray = new tfieldvarsym("C", vs_value, ord(u8bit, 0, 255), {});
    // This field is filed in the scratch table, so the record table refuses to lay it out. The
    // scratch table also owns it and frees it.
    scratch_->insert(stray);
    expect_internal_error([&] { table->insert_field(stray); }, 200602031);
}

// The set spans 0..999 and `set_packing` is 0, the combination that has to survive each of the
// layout modes tried. Exact sizes are left open: the test asks for offset 0, a size that is not
// negative, and padding that completes.
TEST_F(SymtableTest, LargeSetFieldWithoutSetPackingLaysOut) {
    current_settings.set_packing = 0;
    for (int32_t packing : {0, 4, -1, -2}) {
        SCOPED_TRACE(packing);
        auto* table = keep(new trecordsymtable(packing));
        auto* set = new tsetdef(ord(u16bit, 0, 999), 999);
        auto* f = new tfieldvarsym("S", vs_value, set, {});
        table->add_field(f);
        EXPECT_EQ(f->fieldoffset, 0);
        EXPECT_GE(table->data_size, 0);
        table->pad_to_alignment();
    }
}

// Both fields have the base type `u8bit`, yet their ranges decide the width: 0..7 takes 3 bits and
// 0..31 takes 5. The second therefore starts at bit 3, and the two together fill exactly one byte.
TEST_F(SymtableTest, BitPackedOrdinalFieldsUseTheirBitSize) {
    auto* table = keep(new trecordsymtable(-2));
    auto* a = new tfieldvarsym("A", vs_value, ord(u8bit, 0, 7), {});
    auto* b = new tfieldvarsym("B", vs_value, ord(u8bit, 0, 31), {});
    table->add_field(a);
    table->add_field(b);
    EXPECT_EQ(a->fieldoffset, 0);
    EXPECT_EQ(b->fieldoffset, 3);
    EXPECT_EQ(table->data_size, 1);
}

// On its own, the variant table places `X` at 0 and `Y` at 8. Merging at byte 4 adds 4 to both and
// gives 4 and 12. Offsets are shifted and not aligned afresh, as 12 is not a multiple of 8, so the
// caller has to choose a suitable start.
TEST_F(SymtableTest, VariantPartIsMergedAtItsOffset) {
    auto* record = keep(new trecordsymtable(8));
    record->add_field(new tfieldvarsym("TAG", vs_value, ord(u8bit, 0, 255), {}));
    auto* variant = keep(new trecordsymtable(8));
    auto* x = new tfieldvarsym("X", vs_value, ord(u16bit, 0, 65535), {});
    auto* y = new tfieldvarsym("Y", vs_value, ord(s64bit, INT64_MIN, INT64_MAX), {});
    variant->add_field(x);
    variant->add_field(y);
    symtable_stack->push(variant);
    // Created while the variant table is on top of the stack, so that the table holds a definition
    // as well as fields and the merge has both to move.
    auto* inner = ord(u8bit, 0, 1);
    symtable_stack->pop(variant);
    ASSERT_EQ(inner->owner, variant);

    record->merge_fields(variant, 4);
    EXPECT_EQ(x->fieldoffset, 4);
    EXPECT_EQ(y->fieldoffset, 12);
    EXPECT_EQ(x->owner, record);
    EXPECT_EQ(record->find("Y"), y);
    EXPECT_EQ(inner->owner, record);
    // The variant table must end up empty. Symbols and definitions now belong to the record, and
    // both tables are freed in `TearDown`, so an entry left in both would be freed twice.
    EXPECT_EQ(variant->sym_list->count(), 0);
    EXPECT_EQ(variant->def_list->count(), 0);
    EXPECT_EQ(record->data_size, 1); // restored; the caller sets the size
    EXPECT_EQ(record->record_alignment, 8);

    // A variant part may hold fields; a label in it is an internal error.
    auto* bad = keep(new trecordsymtable(1));
    bad->insert(new tlabelsym("L"));
    expect_internal_error([&] { record->merge_fields(bad, 0); }, 200601272);
}

TEST_F(SymtableTest, VariantFieldAlignmentIsBoundByTheRecord) {
    current_settings.alignment.record_align_min = 0;
    auto* record = keep(new trecordsymtable(2));
    auto* variant = keep(new trecordsymtable(8));
    variant->add_field(new tfieldvarsym("Q", vs_value, ord(s64bit, INT64_MIN, INT64_MAX), {}));
    // The record has no fields of its own, so its alignment after the merge comes from the variant
    // alone.
    record->merge_fields(variant, 0);
    // The variant's own packing allowed 8; the record's packing of 2 caps it.
    EXPECT_EQ(record->record_alignment, 2);
}

TEST_F(SymtableTest, BitPackedVariantPartIsMergedInBits) {
    auto* record = keep(new trecordsymtable(-2));
    record->add_field(new tfieldvarsym("TAG", vs_value, ord(u8bit, 0, 3), {}));
    auto* variant = keep(new trecordsymtable(-2));
    auto* a = new tfieldvarsym("A", vs_value, ord(u8bit, 0, 7), {});
    auto* b = new tfieldvarsym("B", vs_value, ord(u8bit, 0, 31), {});
    variant->add_field(a);
    variant->add_field(b);
    ASSERT_EQ(b->fieldoffset, 3);

    // The offset is passed in bytes even though field offsets in a bit-packed table count bits.
    // Byte 1 is bit 8, so `A` moves from 0 to 8 and `B` from 3 to 11. The tag 0..3 needs 2 bits,
    // which round up to the 1 byte that `data_size` keeps.
    record->merge_fields(variant, 1);
    EXPECT_EQ(a->fieldoffset, 8);
    EXPECT_EQ(b->fieldoffset, 11);
    EXPECT_EQ(record->data_size, 1); // restored; the caller sets the size
    EXPECT_EQ(record->record_alignment, 1);
}

TEST_F(SymtableTest, EnumerationInRecordGoesToTheEnclosingTable) {
    auto* fields = new trecordsymtable(4);
    // The field table gets its record definition first. That link leads from the table to the
    // scratch table that owns the record, and the enumeration ends up there, while the plain
    // ordinal type made at the same moment stays with the fields.
    auto* rec = new trecorddef(fields);
    ASSERT_EQ(rec->owner, scratch_);
    symtable_stack->push(fields);
    auto* en = new tenumdef();
    auto* other = ord(u8bit, 0, 3);
    symtable_stack->pop(fields);
    EXPECT_EQ(en->owner, scratch_);
    EXPECT_EQ(other->owner, fields);
}

// ---------------------------------------------------------------------------------------------
// Duplicates

TEST_F(SymtableTest, DuplicateInUnitTableIsReportedAndKeptApart) {
    tmodule* m = add_module("MAIN");
    current_module = m;
    auto* first = new tstaticvarsym("Alpha", vs_value, ord(u8bit, 0, 1), {});
    // Gives the position that the message about the earlier declaration must quote.
    first->fileinfo.line = 7;
    m->globalsymtable->insert(first);
    auto* second = new tstaticvarsym("ALPHA", vs_value, ord(u8bit, 0, 1), {});
    // The implementation table also checks the interface of its module, ignoring case. The
    // clashing symbol is not dropped: it is filed under the key `dup1ALPHA` and marked as renamed,
    // so the table still owns it and the first `Alpha` keeps the name.
    m->localsymtable->insert(second);
    EXPECT_TRUE(shown("Duplicate identifier \"Alpha\""));
    EXPECT_TRUE(shown("at line 7"));
    EXPECT_EQ(m->globalsymtable->find("ALPHA"), first);
    EXPECT_EQ(m->localsymtable->find("ALPHA"), nullptr);
    EXPECT_EQ(m->localsymtable->find("dup1ALPHA"), second);
    EXPECT_TRUE(second->symoptions.contains(sp_implicitrename));
}

TEST_F(SymtableTest, DuplicateOfAnotherUnitsSymbolNamesTheUnit) {
    tmodule* other = add_module("OTHER");
    tmodule* m = add_module("MAIN");
    current_module = m;
    auto* sys = new tstaticvarsym("V", vs_value, ord(u8bit, 0, 1), {});
    sys->fileinfo.line = 3;
    other->globalsymtable->insert(sys);
    THashedIDString key("V");
    auto* mine = new tstaticvarsym("V", vs_value, ord(u8bit, 0, 1), {});
    scratch_->insert(mine);
    // Called directly, without an insertion. The key is passed by reference and rewritten to
    // `dup1V`, which is how an insertion learns the new name to file the symbol under. Since the
    // earlier symbol belongs to `OTHER`, the message names that unit together with the line.
    report_duplicate_identifier(key, mine, sys);
    EXPECT_TRUE(shown("Identifier already defined in unit OTHER at line 3"));
    EXPECT_EQ(key.id, "dup1V");
}

TEST_F(SymtableTest, DuplicateNamesModeHidesTheUnitSymbol) {
    set_mode({m_duplicate_names});
    tmodule* m = add_module("MAIN");
    current_module = m;
    auto* unit = new tunitsym("Foo", nullptr);
    m->globalsymtable->insert(unit);
    auto* var = new tstaticvarsym("FOO", vs_value, ord(u8bit, 0, 1), {});
    // In this mode it is the older unit symbol that gives way. It is refiled as `hiddenFoo` and
    // marked hidden, while the variable takes the plain name without an error.
    m->globalsymtable->insert(var);
    EXPECT_EQ(error_count(), 0);
    EXPECT_EQ(m->globalsymtable->find("FOO"), var);
    EXPECT_EQ(m->globalsymtable->find("hiddenFoo"), unit);
    EXPECT_TRUE(unit->symoptions.contains(sp_hidden));
}

// With tables and exception tables report a duplicate through the return value alone: no message
// appears and the key keeps its name. This differs from the tables above, where a clash also
// changes the key. A with table further refuses to own definitions, since it is a view over the
// members of another table.
TEST_F(SymtableTest, TablesWithoutMessagesOnlyTellTheDuplicate) {
    auto* owner_def = ord(u8bit, 0, 1);
    TFPHashObjectList members(true);
    auto* with = keep(new twithsymtable(owner_def, &members, nullptr));
    auto* excep = keep(new tstt_excepTSymtable());
    for (TSymtable* st : {static_cast<TSymtable*>(with), static_cast<TSymtable*>(excep)}) {
        auto* a = new tlabelsym("A");
        st->insert(a);
        THashedIDString key("A");
        captured.clear();
        EXPECT_TRUE(st->check_duplicate(key, a));
        EXPECT_EQ(key.id, "A");
        EXPECT_TRUE(captured.empty());
    }
    expect_internal_error([&] { with->insert_def(ord(u8bit, 0, 1)); }, 200602046);
}

/// A method `M` of class `C` (declared in the class's table), whose parent class `P` has the
/// field `PF` and `C` the field `CF`.
struct MethodFixture {
    tobjectdef* parent;
    tobjectdef* cls;
    tprocdef* method;
};

// Builds new, unnamed class definitions on each call, so repeated calls in a loop do not clash in
// the scratch table. The method is created with the class table on top of the stack, which makes
// that table its owner, but `_class` has to be set by hand for the checks that go from the method
// to its class.
MethodFixture make_method(tobjecttyp kind) {
    MethodFixture f{};
    f.parent = new tobjectdef(kind, "P", nullptr);
    f.parent->member_table->insert(new tfieldvarsym("PF", vs_value, nullptr, {}));
    f.cls = new tobjectdef(kind, "C", f.parent);
    f.cls->member_table->insert(new tfieldvarsym("CF", vs_value, nullptr, {}));
    symtable_stack->push(f.cls->member_table);
    f.method = new tprocdef(1);
    symtable_stack->pop(f.cls->member_table);
    f.method->_class = f.cls;
    return f;
}

// In Delphi mode a parameter of a class method may reuse the name of an ancestor's field but not
// of the class's own; for `odt_object` the ancestor's field counts too. Outside Delphi mode the
// ancestor's field clashes for classes as well, and `m_duplicate_names` lifts the check.
TEST_F(SymtableTest, MethodParametersAgainstFields) {
    struct Case {
        const char* name;
        std::initializer_list<tmodeswitch> modes;
        tobjecttyp kind;
        const char* param;
        bool reported;
    };
    const Case cases[] = {
        {"delphi, own field", {m_delphi}, odt_class, "CF", true},
        {"delphi, ancestor field", {m_delphi}, odt_class, "PF", false},
        {"delphi object, ancestor field", {m_delphi}, odt_object, "PF", true},
        {"default mode, ancestor field", {}, odt_class, "PF", true},
        {"duplicate names", {m_delphi, m_duplicate_names}, odt_class, "CF", false},
        {"unrelated name", {}, odt_class, "Q", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode must be in place before the parameter is inserted, because the duplicate check
        // reads it during the insertion.
        set_mode(c.modes);
        MethodFixture f = make_method(c.kind);
        captured.clear();
        f.method->parast->insert(new tparavarsym(c.param, 1, vs_value, nullptr, {}));
        EXPECT_EQ(shown("Duplicate identifier"), c.reported);
        EXPECT_EQ(shown("Identifier already defined"), c.reported);
    }
}

TEST_F(SymtableTest, LocalTableRules) {
    set_mode({});
    MethodFixture f = make_method(odt_class);
    // Locals are checked against two more scopes than their own: the parameters of the routine,
    // which `X` runs into, and the fields of its class, which `CF` runs into.
    auto* locals = static_cast<tlocalsymtable*>(f.method->localst);
    f.method->parast->insert(new tparavarsym("X", 1, vs_value, nullptr, {}));
    captured.clear();
    locals->insert(new tlocalvarsym("X", vs_value, nullptr, {}));
    EXPECT_TRUE(shown("Duplicate identifier \"X\""));
    captured.clear();
    locals->insert(new tlocalvarsym("CF", vs_value, nullptr, {}));
    EXPECT_TRUE(shown("Duplicate identifier \"CF\""));

    // A local named like the function result hides the result in duplicate-names mode.
    set_mode({m_duplicate_names});
    auto* result = new tlocalvarsym("F", vs_value, nullptr, {vo_is_funcret});
    locals->insert(result);
    captured.clear();
    auto* local = new tlocalvarsym("F", vs_value, nullptr, {});
    // The function result is refiled as `hiddenF` so that code which looks for it can still reach
    // it, while a plain search for `F` now yields the local.
    locals->insert(local);
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(locals->find("F"), local);
    EXPECT_EQ(locals->find("hiddenF"), result);

    // This table has no routine. Passing false to `insert` skips the duplicate check, which needs
    // the routine to find parameters and class, and which raises the internal error when it is
    // called directly below.
    auto* bare = keep(new tlocalsymtable(nullptr, 1));
    bare->insert(new tlocalvarsym("A", vs_value, nullptr, {}), false);
    THashedIDString key("A");
    expect_internal_error([&] { bare->check_duplicate(key, bare->find("A")); }, 200602042);
    auto* orphan = keep(new tObjectSymtable(nullptr, "O", 1));
    auto* field = new tfieldvarsym("A", vs_value, nullptr, {});
    expect_internal_error([&] { orphan->insert(field); }, 200602061);
    // The insertion failed before the table took the field over, so the test still owns it.
    delete field;
}

// ---------------------------------------------------------------------------------------------
// Lookup

TEST_F(SymtableTest, LookupFindsTheInnermostAndCountsUnitUses) {
    // `MAIN` is the current module and `OTHER` a unit it can see. Both tables hold a `V`, so the
    // result depends on which of them is on the stack and nearer to the top.
    tmodule* other = add_module("OTHER");
    tmodule* m = add_module("MAIN");
    current_module = m;
    auto* outer = new tstaticvarsym("V", vs_value, nullptr, {});
    other->globalsymtable->insert(outer);
    auto* inner = new tlocalvarsym("V", vs_value, nullptr, {});
    auto* locals = keep(new tlocalsymtable(nullptr, 2));
    locals->insert(inner, false);
    symtable_stack->push(other->globalsymtable);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    ASSERT_TRUE(lookup_symbol("V", sym, table));
    EXPECT_EQ(sym, outer);
    // Finding a symbol of another unit counts as a use of that unit, under the index that its
    // tables carry as module id.
    EXPECT_EQ(m->unit_map[static_cast<std::size_t>(other->loaded_index)].use_count, 1);
    symtable_stack->push(locals);
    ASSERT_TRUE(lookup_symbol("V", sym, table));
    EXPECT_EQ(sym, inner);
    EXPECT_EQ(table, locals);
    // Still 1, from the first lookup: the second search stopped at the inner `V` and must not
    // count the outer one as used.
    EXPECT_EQ(outer->refs, 1);
    EXPECT_FALSE(lookup_symbol("NONE", sym, table));
    // A failed lookup clears both results, so a caller cannot go on with the symbol of the
    // previous search.
    EXPECT_EQ(sym, nullptr);
    EXPECT_EQ(table, nullptr);
    symtable_stack->pop(locals);

    ASSERT_TRUE(lookup_symbol_in_module(other, "V", sym, table));
    EXPECT_EQ(m->unit_map[static_cast<std::size_t>(other->loaded_index)].use_count, 2);
    auto* hidden_impl = new tstaticvarsym("W", vs_value, nullptr, {});
    // The implementation part of another unit is out of reach, whereas for the current module the
    // same search does include it, as the `W` in `MAIN` shows.
    other->localsymtable->insert(hidden_impl);
    EXPECT_FALSE(lookup_symbol_in_module(other, "W", sym, table));
    m->localsymtable->insert(new tstaticvarsym("W", vs_value, nullptr, {}));
    EXPECT_TRUE(lookup_symbol_in_module(m, "W", sym, table));
    symtable_stack->pop(other->globalsymtable);

    // An id of 99 has no entry in the unit map, so counting the use cannot index it and raises an
    // internal error instead.
    other->globalsymtable->module_id = 99;
    expect_internal_error([&] { count_symbol_use(outer); }, 200501152);
}

TEST_F(SymtableTest, PrivateMembersOfAnotherUnitAreSkippedInsideWith) {
    tmodule* other = add_module("OTHER");
    tmodule* m = add_module("MAIN");
    current_module = m;
    tobjectdef* cls = class_in(other, "TOTHER", nullptr);
    tfieldvarsym* priv = add_member(cls, "X", sp_private);
    auto* outer = new tstaticvarsym("X", vs_value, nullptr, {});
    m->localsymtable->insert(outer);

    symtable_stack->push(m->localsymtable);
    // The with table shares the member list of the class without copying it. Because the private
    // `X` belongs to another unit, the search passes over it and goes on to the table below, where
    // it finds the variable.
    auto* with = keep(new twithsymtable(cls, cls->member_table->sym_list.get(), nullptr));
    symtable_stack->push(with);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    ASSERT_TRUE(lookup_symbol("X", sym, table));
    EXPECT_EQ(sym, outer);
    // This search ignores visibility and returns the private field, while `lookup_class_member`
    // honours it and fails, as the class has no ancestor to continue with.
    EXPECT_EQ(lookup_symbol_in_class(cls, "X"), priv);
    EXPECT_FALSE(lookup_class_member(cls, nullptr, "X", sym, table));
    symtable_stack->pop(with);
    symtable_stack->pop(m->localsymtable);
}

// The same protected member is found or refused depending on the class it is seen through:
// `TDERIVED` belongs to the current unit and inherits from the foreign `TBASE`, which grants
// access.
TEST_F(SymtableTest, ProtectedInheritedMembersAreVisibleThroughWithOfALocalClass) {
    tmodule* other = add_module("OTHER");
    tmodule* m = add_module("MAIN");
    current_module = m;
    tobjectdef* base = class_in(other, "TBASE", nullptr);
    tfieldvarsym* prot = add_member(base, "P", sp_protected);
    tobjectdef* derived = class_in(m, "TDERIVED", base);

    // The derived class's with table lists only its own members; the base's is searched
    // through a with table over the base seen as the derived class.
    auto* with_base = keep(new twithsymtable(derived, base->member_table->sym_list.get(), nullptr));
    symtable_stack->push(with_base);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    EXPECT_TRUE(lookup_symbol("P", sym, table));
    EXPECT_EQ(sym, prot);
    symtable_stack->pop(with_base);
    // Outside any method and without such a with, the protected member stays hidden.
    EXPECT_FALSE(lookup_class_member(base, nullptr, "P", sym, table));
}

TEST_F(SymtableTest, ClassMemberLookupWithVisibility) {
    tmodule* other = add_module("OTHER");
    tmodule* m = add_module("MAIN");
    current_module = m;
    // The hierarchy crosses the unit border twice: `TLOCAL` in `MAIN` descends from `TFOREIGN` in
    // `OTHER`, which descends from `TBASE` in `MAIN`. Each member checked below belongs to one of
    // the upper two classes.
    tobjectdef* base = class_in(m, "TBASE", nullptr);
    tfieldvarsym* visible = add_member(base, "X", sp_public);
    tobjectdef* foreign = class_in(other, "TFOREIGN", base);
    add_member(foreign, "X", sp_private);
    tfieldvarsym* prot = add_member(foreign, "P", sp_protected);
    tobjectdef* local = class_in(m, "TLOCAL", foreign);

    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    // A private member of another unit is passed over for the ancestor's member.
    ASSERT_TRUE(lookup_class_member(foreign, nullptr, "X", sym, table));
    EXPECT_EQ(sym, visible);
    EXPECT_EQ(table, base->member_table);
    // A protected member of another unit is seen from a class of this unit that inherits it.
    ASSERT_TRUE(lookup_class_member(foreign, local, "P", sym, table));
    EXPECT_EQ(sym, prot);
    // `TBASE` is in the current unit too, but it is an ancestor of `TFOREIGN` and not a
    // descendant, so it gains no access to the protected member.
    EXPECT_FALSE(lookup_class_member(foreign, base, "P", sym, table));
}

TEST_F(SymtableTest, GenericTablesDeclareTypes) {
    auto* fields = new trecordsymtable(1);
    auto* rec = new trecorddef(fields);
    auto* inner = new ttypesym("T", ord(u8bit, 0, 1));
    fields->insert(inner);
    symtable_stack->push(fields);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    // A search for a type passes over an ordinary record table even if it holds a type symbol.
    // Once the record is marked as a specialization, the same table is searched.
    EXPECT_FALSE(lookup_type_symbol("T", sym, table));
    rec->defoptions.include(df_specialization);
    ASSERT_TRUE(lookup_type_symbol("T", sym, table));
    EXPECT_EQ(sym, inner);
    EXPECT_EQ(table, fields);
    symtable_stack->pop(fields);
}

TEST_F(SymtableTest, TypeLookupPassesOverFields) {
    auto* type = ord(u8bit, 0, 1);
    auto* typesym_ = new ttypesym("T", type);
    scratch_->insert(typesym_);
    auto* fields = new trecordsymtable(1);
    auto* rec = new trecorddef(fields);
    auto* field = new tfieldvarsym("T", vs_value, type, {});
    fields->insert(field);
    symtable_stack->push(fields);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    // The general search stops at the field, which is nearest. The search for a type has to
    // continue past it to the scratch table, or a field named like a type would hide that type.
    ASSERT_TRUE(lookup_symbol("T", sym, table));
    EXPECT_EQ(sym, field);
    ASSERT_TRUE(lookup_type_symbol("T", sym, table));
    EXPECT_EQ(sym, typesym_);
    // A generic record's table is searched, but its fields still do not name types.
    rec->defoptions.include(df_generic);
    ASSERT_TRUE(lookup_type_symbol("T", sym, table));
    EXPECT_EQ(sym, typesym_);
    symtable_stack->pop(fields);
}

TEST_F(SymtableTest, StaticTableLookupInsideARoutineIsRecorded) {
    // Stands for the routine being compiled. Finding `G` in a static table while it is current
    // sets the flag, so the routine is known to depend on that table. `TearDown` resets the global
    // pointer.
    tprocinfo info(nullptr);
    current_procinfo = &info;
    scratch_->insert(new tstaticvarsym("G", vs_value, nullptr, {}));
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    ASSERT_TRUE(lookup_symbol("G", sym, table));
    EXPECT_TRUE(info.flags.contains(pi_uses_static_symtable));
}

// Covers three searches that climb from a class to its ancestors: for the default property, and
// for message methods by number and by name.
TEST_F(SymtableTest, ClassMemberSearches) {
    auto* parent = new tobjectdef(odt_class, "TP", nullptr);
    auto* cls = new tobjectdef(odt_class, "TC", parent);
    auto add_property = [](tobjectdef* obj, const char* name, bool is_default) {
        auto* p = new tpropertysym(name);
        if (is_default) p->propoptions.include(ppo_defaultproperty);
        obj->member_table->insert(p);
        return p;
    };
    add_property(parent, "A", true);
    tpropertysym* last = add_property(parent, "B", true);
    // Of two default properties in one class the one inserted last wins. Once the class has its
    // own, that one is preferred to the inherited ones.
    EXPECT_EQ(find_default_property(cls), last);
    tpropertysym* own = add_property(cls, "C", true);
    EXPECT_EQ(find_default_property(cls), own);

    tprocdef* handler = routine_in(parent->member_table, "HANDLE");
    handler->procoptions.include(po_msgint);
    handler->messageinf_i = 7;
    tprocsym* ps = handler->procsym;
    tprocsym* sym = nullptr;
    TSymtable* table = nullptr;
    // The search starts at the child, and the results name the place of the match: the symbol and
    // table of the parent class, not those of the class that was asked.
    EXPECT_EQ(find_message_method_by_number(cls, 7, sym, table), handler);
    EXPECT_EQ(sym, ps);
    EXPECT_EQ(table, parent->member_table);
    EXPECT_EQ(find_message_method_by_number(cls, 8, sym, table), nullptr);
    EXPECT_FALSE(find_message_method_by_name(cls, "x", sym, table));

    tprocdef* click = routine_in(cls->member_table, "CLICK");
    click->procoptions.include(po_msgstr);
    click->messageinf_str = "click";
    EXPECT_TRUE(find_message_method_by_name(cls, "click", sym, table));
    EXPECT_EQ(sym, click->procsym);
    EXPECT_EQ(table, cls->member_table);
    // The comparison is made with the message string and respects case. `CLICK` is the name of the
    // procedure symbol, yet it does not match the message `click`.
    EXPECT_FALSE(find_message_method_by_name(cls, "CLICK", sym, table));
}

TEST_F(SymtableTest, InheritedOverloadsAreAddedOnce) {
    auto* parent = new tobjectdef(odt_class, "TP", nullptr);
    auto* cls = new tobjectdef(odt_class, "TC", parent);
    tprocdef* inherited = routine_in(parent->member_table, "M");
    auto* own = new tprocsym("M");
    cls->member_table->insert(own);

    // The symbol starts without definitions and receives the inherited one. Repeating the call
    // must not list it twice, and `remove_foreign_procdefs` takes out what belongs to another
    // symbol, which leaves none here.
    add_inherited_overloads(own);
    ASSERT_EQ(own->procdef_count(), 1);
    EXPECT_EQ(own->get_procdef(0), inherited);
    add_inherited_overloads(own);
    EXPECT_EQ(own->procdef_count(), 1);
    own->remove_foreign_procdefs();
    EXPECT_EQ(own->procdef_count(), 0);

    auto* plain_routine = new tprocsym("P");
    scratch_->insert(plain_routine);
    // A routine outside a class has no ancestors to search, and asking for them is an internal
    // error.
    expect_internal_error([&] { add_inherited_overloads(plain_routine); }, 200111021);
}

TEST_F(SymtableTest, InheritedOverloadsStopAtAnAncestorThatHasThem) {
    auto* grandparent = new tobjectdef(odt_class, "TG", nullptr);
    auto* parent = new tobjectdef(odt_class, "TP", grandparent);
    auto* cls = new tobjectdef(odt_class, "TC", parent);
    // The parameter list is rebuilt after the insertion so that the routine's signature includes
    // the new parameter. The two inherited routines get different types, so neither replaces the
    // other as the same overload; a count of 1 then shows that the walk stopped at the parent.
    auto with_para = [](tprocdef* pd, tdef* type) {
        pd->parast->insert(new tparavarsym("A", 1, vs_value, type, {}));
        pd->rebuild_para_list();
        return pd;
    };
    with_para(routine_in(grandparent->member_table, "M"), ord(u8bit, 0, 255));
    tprocdef* from_parent = with_para(routine_in(parent->member_table, "M"), ord(s16bit, 0, 9));
    // The parent's symbol counts as holding its ancestors' overloads already.
    static_cast<tprocsym*>(parent->member_table->find("M"))->inherited_overloads_added = true;
    auto* own = new tprocsym("M");
    cls->member_table->insert(own);

    add_inherited_overloads(own);
    ASSERT_EQ(own->procdef_count(), 1);
    EXPECT_EQ(own->get_procdef(0), from_parent);
    own->remove_foreign_procdefs();
}

// A symbol without definitions simply yields no operator, but a symbol of another kind under this
// name is an internal error. The empty one is popped before the second half, so that the search
// reaches the label in the scratch table.
TEST_F(SymtableTest, AssignmentOperatorNameMustBeARoutine) {
    auto* empty = new tprocsym("$assign");
    auto* locals = keep(new tlocalsymtable(nullptr, 1));
    locals->insert(empty, false);
    symtable_stack->push(locals);
    EXPECT_EQ(find_assignment_operator_overload(ord(u8bit, 0, 1), ord(u8bit, 0, 1)), nullptr);
    symtable_stack->pop(locals);
    scratch_->insert(new tlabelsym("$assign"));
    expect_internal_error([] { find_assignment_operator_overload(error_def, error_def); },
                          200402031);
}

TEST_F(SymtableTest, AssignmentOperatorSearchTakesTheBestLevel) {
    auto* target = ord(s64bit, -9, 9);
    auto* longint = ord(s32bit, INT32_MIN, INT32_MAX);
    auto* byte = ord(u8bit, 0, 255);
    // Each table gets its own "assign" symbol, with one operator to `target`.
    auto operator_in = [&](TSymtable* st, tdef* source) {
        auto* ps = new tprocsym("$assign");
        st->insert(ps, false);
        symtable_stack->push(st);
        auto* pd = new tprocdef(1);
        symtable_stack->pop(st);
        pd->proctypeoption = potype_operator;
        pd->returndef = target;
        pd->parast->insert(new tparavarsym("A", 1, vs_value, source, {}));
        pd->rebuild_para_list();
        pd->procsym = ps;
        ps->add_procdef(pd);
        return pd;
    };
    auto* outer = keep(new tlocalsymtable(nullptr, 1));
    auto* inner = keep(new tlocalsymtable(nullptr, 2));
    tprocdef* exact_outside = operator_in(outer, longint);
    tprocdef* converting_inside = operator_in(inner, byte);
    // The order of the two pushes makes `inner` the nearer level. The exact operator for `longint`
    // is thus found one level further out.
    symtable_stack->push(outer);
    symtable_stack->push(inner);
    // The better match further down wins over the nearer conversion; on a tie the nearer one.
    EXPECT_EQ(find_assignment_operator_overload(longint, target), exact_outside);
    EXPECT_EQ(find_assignment_operator_overload(ord(u8bit, 0, 9), target), converting_inside);
    symtable_stack->pop(inner);
    symtable_stack->pop(outer);
}

TEST_F(SymtableTest, SystemTypeLookup) {
    // The scratch table plays the system unit. The pointer is cleared at the end of the test, as
    // the table is freed afterwards. A missing name and a name that is not a type raise the same
    // error number.
    system_unit_symtable = scratch_;
    auto* sym = new ttypesym("LONGINT", ord(s32bit, 0, 1));
    scratch_->insert(sym);
    scratch_->insert(new tstaticvarsym("NOTATYPE", vs_value, nullptr, {}));
    EXPECT_EQ(lookup_system_type("LONGINT"), sym);
    expect_internal_error([] { lookup_system_type("TVARDATA"); }, 200501251);
    expect_internal_error([] { lookup_system_type("NOTATYPE"); }, 200501251);
    system_unit_symtable = nullptr;
}

// ---------------------------------------------------------------------------------------------
// End-of-scope checks

TEST_F(SymtableTest, UnusedSymbolMessages) {
    struct Case {
        const char* name;
        // A factory and not a symbol, because the symbol has to be created while the fixture is
        // running and is then owned by the table it goes into.
        std::function<tsym*()> make;
        bool in_params;
        std::function<void(tsym*)> use;
        const char* expected; ///< nullptr: no message
    };
    // The returned lambda captures by value, as it runs long after this call has ended.
    const auto var = [](tvarspez spez, tvaroptions opts) {
        return [spez, opts]() -> tsym* { return new tlocalvarsym("V", spez, nullptr, opts); };
    };
    const auto para = [](tvarspez spez) {
        return [spez]() -> tsym* { return new tparavarsym("P", 1, spez, nullptr, {}); };
    };
    // The reference count is raised as well, since a symbol with no references counts as unused;
    // the state then decides between the messages about assigning and reading.
    const auto with_state = [](tvarstate state) {
        return [state](tsym* s) {
            s->refs = 1;
            static_cast<tabstractvarsym*>(s)->varstate = state;
        };
    };
    const auto none = [](tsym*) {};
    // The expected texts follow from who can see an assignment. A value parameter that is assigned
    // and not read is reported, while the same state in a `vs_var` parameter is silent, because
    // the caller receives the value. A function result gets its own text, and an external variable
    // may be read without a visible assignment.
    const Case cases[] = {
        {"unused local", var(vs_value, {}), false, none, "Local variable \"V\" not used"},
        {"assigned local", var(vs_value, {}), false, with_state(vs_written),
         "Local variable \"V\" is assigned but never used"},
        {"read, never assigned", var(vs_value, {}), false, with_state(vs_read_not_warned),
         "Variable \"V\" read but nowhere assigned"},
        {"external read", var(vs_value, {vo_is_external}), false, with_state(vs_read_not_warned),
         nullptr},
        {"used local", var(vs_value, {}), false, with_state(vs_readwritten), nullptr},
        {"result not set", var(vs_value, {vo_is_funcret}), false, none,
         "Function result does not seem to be set"},
        {"hidden parameter", var(vs_value, {vo_is_hidden_para}), false, none, nullptr},
        {"unused parameter", para(vs_value), true, none, "Parameter \"P\" not used"},
        {"assigned value parameter", para(vs_value), true, with_state(vs_initialised),
         "Value parameter \"P\" is assigned but never used"},
        {"assigned var parameter", para(vs_var), true, with_state(vs_initialised), nullptr},
        {"unused constant",
         []() -> tsym* { return tconstsym::create_ord("K", constord, 1, nullptr); }, false, none,
         "Local const \"K\" is not used"},
        {"unused label", []() -> tsym* { return new tlabelsym("L"); }, false, none,
         "Local label \"L\" is not used"},
        {"unused routine in a routine", []() -> tsym* { return new tprocsym("Q"); }, false, none,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new routine for each case keeps symbols from clashing. This matters because
        // `report_unused` goes silent once an error has been counted, so a reported duplicate
        // would hide the messages of later cases.
        tprocdef* pd = new tprocdef(1);
        tsym* s = c.make();
        (c.in_params ? static_cast<TSymtable*>(pd->parast) : pd->localst)->insert(s);
        c.use(s);
        captured.clear();
        static_cast<tstoredsymtable*>(c.in_params ? static_cast<TSymtable*>(pd->parast)
                                                  : pd->localst)
            ->report_unused();
        if (c.expected) {
            EXPECT_TRUE(shown(c.expected)) << (captured.empty() ? "" : captured.back());
        } else {
            EXPECT_TRUE(captured.empty()) << captured.front();
        }
    }
}

TEST_F(SymtableTest, ScopeChecksOfModulesAndConstructors) {
    // A constructor's result is set implicitly.
    auto* ctor = new tprocdef(1);
    ctor->proctypeoption = potype_constructor;
    ctor->localst->insert(new tlocalvarsym("RESULT", vs_value, nullptr, {vo_is_funcret}));
    static_cast<tstoredsymtable*>(ctor->localst)->report_unused();
    EXPECT_TRUE(captured.empty());

    // Unused routines: a hint in a program, none in a unit.
    for (bool is_unit : {false, true}) {
        SCOPED_TRACE(is_unit);
        tmodule* m = add_module(is_unit ? "U" : "PROG", is_unit);
        // The current module tells the check whether it runs in a program or a unit, so it has to
        // be set before `report_unused`.
        current_module = m;
        m->localsymtable->insert(new tprocsym("Unused"));
        captured.clear();
        m->localsymtable->report_unused();
        EXPECT_EQ(shown("Local proc \"Unused\" is not used"), !is_unit);
        // The interface table is never checked for unused symbols.
        m->globalsymtable->insert(new tstaticvarsym("G", vs_value, nullptr, {}));
        captured.clear();
        m->globalsymtable->report_unused();
        EXPECT_TRUE(captured.empty());
    }

    // With an error counted, nothing is reported.
    auto* pd = new tprocdef(1);
    pd->localst->insert(new tlocalvarsym("V", vs_value, nullptr, {}));
    // The unused local would normally give a message, as the preceding test shows; one counted
    // error is enough to suppress it.
    count_error();
    captured.clear();
    static_cast<tstoredsymtable*>(pd->localst)->report_unused();
    EXPECT_TRUE(captured.empty());
}

TEST_F(SymtableTest, UnusedPrivateMembersOfDeclaredClasses) {
    tmodule* m = add_module("PROG", false);
    current_module = m;
    // The class goes into the implementation table, together with its type symbol, as this is the
    // table that is checked. The check descends into the class and prefixes the members with its
    // name. The public field is just as unused, but other code may refer to it.
    symtable_stack->push(m->localsymtable);
    auto* cls = new tobjectdef(odt_class, "TFoo", nullptr);
    symtable_stack->pop(m->localsymtable);
    m->localsymtable->insert(new ttypesym("TFoo", cls));
    add_member(cls, "FX", sp_private);
    auto* method = new tprocsym("Hidden");
    method->symoptions = {sp_private};
    cls->member_table->insert(method);
    add_member(cls, "PUBLICFIELD", sp_public);
    m->localsymtable->report_unused_private();
    EXPECT_TRUE(shown("Private field \"TFoo.FX\" is never used"));
    EXPECT_TRUE(shown("Private method \"TFoo.Hidden\" never used"));
    EXPECT_FALSE(shown("PUBLICFIELD"));
}

TEST_F(SymtableTest, UnsolvedForwardsAndLabels) {
    tmodule* m = add_module("PROG", false);
    current_module = m;
    tprocdef* pd = routine_in(m->localsymtable, "Later");
    m->localsymtable->check_forwards();
    EXPECT_TRUE(shown("Forward declaration not solved"));
    // The routine is no longer marked as a forward declaration once it has been reported, so a
    // second check would not repeat the error.
    EXPECT_FALSE(pd->is_forward_decl);

    // Three states are covered: used without a definition, neither used nor defined, and defined
    // without a use. The first two have separate messages and the third is accepted by this check.
    auto* used = new tlabelsym("10");
    used->used = true;
    auto* unused = new tlabelsym("20");
    auto* defined = new tlabelsym("30");
    defined->defined = true;
    for (tsym* l :
         {static_cast<tsym*>(used), static_cast<tsym*>(unused), static_cast<tsym*>(defined)})
        m->localsymtable->insert(l);
    captured.clear();
    m->localsymtable->check_labels();
    EXPECT_TRUE(shown("Label used but not defined \"10\""));
    EXPECT_TRUE(shown("Label not defined \"20\""));
    EXPECT_FALSE(shown("30"));
}

// An integer needs no initialization or finalization, while an ANSI string does. The answer is
// also left in `init_final_found`, so the result of the check can be read from the table later.
TEST_F(SymtableTest, InitFinalNeedsAManagedVariable) {
    auto* locals = keep(new tlocalsymtable(nullptr, 1));
    locals->insert(new tlocalvarsym("I", vs_value, ord(s32bit, 0, 1), {}), false);
    EXPECT_FALSE(locals->needs_init_final());
    auto* ansi = tstringdef::create_ansi(-1);
    locals->insert(new tlocalvarsym("S", vs_value, ansi, {}), false);
    EXPECT_TRUE(locals->needs_init_final());
    EXPECT_TRUE(locals->init_final_found);
}

// ---------------------------------------------------------------------------------------------
// Messages about types

TEST_F(SymtableTest, IncompatibleTypesAreQualifiedWhenTheyPrintAlike) {
    tmodule* a = add_module("UnitA");
    tmodule* b = add_module("UnitB");
    // The definition is created with the interface table of `m` on the stack, because the unit
    // name in the message is reached through the owner of the type.
    auto make = [&](tmodule* m, const char* name) {
        symtable_stack->push(m->globalsymtable);
        auto* def = ord(s32bit, 0, 1);
        symtable_stack->pop(m->globalsymtable);
        m->globalsymtable->insert(new ttypesym(name, def));
        return def;
    };
    tdef* ta = make(a, "TFoo");
    tdef* tb = make(b, "TFOO");
    tdef* other = make(b, "TBar");
    // The names differ in case alone and would print as the same type, so the unit is added. With
    // a different name, or with no second type to compare, the plain name is enough.
    EXPECT_EQ(qualified_type_name(ta, tb), "UnitA.TFoo");
    EXPECT_EQ(qualified_type_name(ta, other), "TFoo");
    EXPECT_EQ(qualified_type_name(ta, nullptr), "TFoo");
    report_incompatible_types(ta, tb);
    EXPECT_TRUE(shown("Incompatible types: got \"UnitA.TFoo\" expected \"UnitB.TFOO\""));
    captured.clear();
    // A mismatch that involves `error_def` is passed over in silence.
    report_incompatible_types(error_def, tb);
    EXPECT_TRUE(captured.empty());
}

// ---------------------------------------------------------------------------------------------
// KQU

/// A KQU file in the temporary directory, removed at the end.
class KquFile {
  public:
    explicit KquFile(const char* name)
        : path_((std::filesystem::temp_directory_path() / name).string()) {}
    // Being a destructor, it also removes the file when a failed `ASSERT` leaves the test early.
    // In the tests below the object is declared before the reader, so it is destroyed after it.
    ~KquFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Writes a macro table and a field table in sequence, then reads back the first and looks at how
// the second begins. `TWO` is neither defined nor given a text, and shows that such a macro is
// stored as well.
TEST_F(SymtableTest, TablesRoundTripThroughKqu) {
    KquFile tmp("kqc_symtable_roundtrip.kqu");
    auto* macros = keep(new tmacrosymtable(false));
    auto* m1 = new tmacro("ONE");
    m1->defined = true;
    m1->text = "1";
    macros->insert(m1);
    macros->insert(new tmacro("TWO"));
    auto* fields = keep(new trecordsymtable(1));
    {
        Tcompilerkqufile out(tmp.path());
        out.new_header();
        ASSERT_TRUE(out.create_file());
        macros->write_to_file(out);
        fields->write_to_file(out);
        // The header is written after the tables, and the block ends the writer before the file is
        // opened for reading.
        out.write_header();
        out.close_file();
    }
    Tcompilerkqufile in(tmp.path());
    ASSERT_TRUE(in.open_file());
    auto* loaded = keep(new tmacrosymtable(false));
    loaded->load_from_file(in);
    auto* one = static_cast<tmacro*>(loaded->find("ONE"));
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->defined);
    EXPECT_EQ(one->text, "1");
    EXPECT_NE(loaded->find("TWO"), nullptr);
    // Field tables are framed in sub entries.
    EXPECT_EQ(in.read_entry(), entry_start_defs);
    EXPECT_EQ(in.entry.id, kqu_sub_entry);
    EXPECT_FALSE(in.error);
}

// The files have a valid header, so opening succeeds and the failure comes from the table entries.
// They are written as bare numbers without content. Where a number is not known it appears in the
// message; a wrong order or an early end gives the general read error.
TEST_F(SymtableTest, CorruptTableEntriesAreFatal) {
    struct Case {
        const char* name;
        std::vector<uint8_t> entries;
        const char* message;
    };
    const Case cases[] = {
        {"no start of definitions", {entry_start_syms}, "Error reading KQU-File"},
        {"unknown definition", {entry_start_defs, 60}, "Invalid KQU-File entry: 60"},
        {"unused symbol number",
         {entry_start_defs, entry_end_defs, entry_start_syms, 25},
         "Invalid KQU-File entry: 25"},
        {"end of file inside the symbols",
         {entry_start_defs, entry_end_defs, entry_start_syms},
         "Error reading KQU-File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KquFile tmp("kqc_symtable_corrupt.kqu");
        {
            Tcompilerkqufile out(tmp.path());
            out.new_header();
            ASSERT_TRUE(out.create_file());
            for (uint8_t nr : c.entries)
                out.write_entry(nr);
            out.write_header();
            out.close_file();
        }
        Tcompilerkqufile in(tmp.path());
        ASSERT_TRUE(in.open_file());
        // Lives on the stack so that it is destroyed when the case ends, after the exception has
        // cut its loading short.
        tmacrosymtable table(false);
        captured.clear();
        EXPECT_THROW(table.load_from_file(in), ECompilerAbort);
        EXPECT_TRUE(shown(c.message));
    }
}

// ---------------------------------------------------------------------------------------------
// Built-in macros

TEST_F(SymtableTest, BuiltinMacroRoutines) {
    // Names are turned to upper case before they are stored. With no current module the macro goes
    // to `predefined_macros`, and defining it again changes nothing and prints nothing.
    define_builtin_macro("foo");
    EXPECT_TRUE(shown("Macro defined: FOO"));
    tmacro* m = lookup_macro("FOO");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->owner, predefined_macros);
    captured.clear();
    define_builtin_macro("FOO");
    EXPECT_TRUE(captured.empty());

    set_builtin_compiler_var("foo", "42");
    EXPECT_TRUE(shown("Macro FOO set to 42"));
    EXPECT_TRUE(m->is_compiler_var);
    // The two setters share one macro and differ in `is_compiler_var`: the first turns it on, and
    // the plain macro setter must turn it off again along with the new text.
    set_builtin_macro("foo", "7");
    EXPECT_FALSE(m->is_compiler_var);
    EXPECT_EQ(m->text, "7");

    captured.clear();
    // The symbol stays in its table and merely loses its state and text, which is why `m` can
    // still be read afterwards. Undefining it again, or naming an unknown macro, is silent and
    // creates no entry.
    undefine_builtin_macro("foo");
    EXPECT_TRUE(shown("Macro undefined: FOO"));
    EXPECT_FALSE(m->defined);
    EXPECT_TRUE(m->text.empty());
    captured.clear();
    undefine_builtin_macro("foo");
    undefine_builtin_macro("NEVER");
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(lookup_macro("NEVER"), nullptr);
    expect_internal_error([] { define_builtin_macro(""); }, 2004121201);
    expect_internal_error([] { undefine_builtin_macro(""); }, 2004121201);
}

TEST_F(SymtableTest, ModuleMacrosComeFirst) {
    define_builtin_macro("SHARED");
    tmodule* m = add_module("MAIN");
    // `add_module` leaves this table unset, so it is supplied here before the module becomes
    // current. From then on a new built-in macro goes to the module's table and not to the
    // predefined one.
    m->local_macros = new tmacrosymtable(false);
    current_module = m;
    define_builtin_macro("LOCAL");
    EXPECT_EQ(lookup_macro("LOCAL")->owner, m->local_macros);
    auto* shadow = new tmacro("SHARED");
    m->local_macros->insert(shadow);
    EXPECT_EQ(lookup_macro("shared"), shadow);
    // Without a current module its table is not consulted: `LOCAL` disappears, and `SHARED`
    // resolves to the predefined macro that was shadowed.
    current_module = nullptr;
    EXPECT_EQ(lookup_macro("LOCAL"), nullptr);
    EXPECT_NE(lookup_macro("SHARED"), shadow);
}

TEST_F(SymtableTest, MacroLookupOrderWithTheModuleTableOnTheStack) {
    // As in a compilation: the module's table on the stack above the predefined one, and a used
    // unit's table above both. The module's table still comes first.
    define_builtin_macro("SHARED");
    define_builtin_macro("BOTTOM");
    tmacro* bottom = lookup_macro("BOTTOM");
    tmodule* m = add_module("MAIN");
    m->local_macros = new tmacrosymtable(false);
    current_module = m;
    auto* used = keep(new tmacrosymtable(false));
    macro_symtable_stack->push(m->local_macros);
    // `SHARED` exists in three tables. By stack order alone the used unit would win, being on top,
    // so the expected `local_shared` shows that the module's table is asked before the stack is
    // walked.
    macro_symtable_stack->push(used);
    auto* local_shared = new tmacro("SHARED");
    m->local_macros->insert(local_shared);
    used->insert(new tmacro("SHARED"));
    auto* used_only = new tmacro("USED");
    used->insert(used_only);
    // `lookup_macro` takes a name as it was written, while `lookup_macro_upper` expects it in
    // upper case already. Both must follow the same order, so each row is run through the two of
    // them.
    const struct {
        const char* written;
        const char* upper;
        tmacro* expected;
    } cases[] = {
        {"shared", "SHARED", local_shared},
        {"Used", "USED", used_only},
        {"bottom", "BOTTOM", bottom},
        {"none", "NONE", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upper);
        EXPECT_EQ(lookup_macro(c.written), c.expected);
        EXPECT_EQ(lookup_macro_upper(c.upper), c.expected);
    }
    // Popped in reverse order of the pushes, before `TearDown` frees the tables.
    macro_symtable_stack->pop(used);
    macro_symtable_stack->pop(m->local_macros);
}

} // namespace
} // namespace kqc
