// Tests of the type definitions: sizes, alignments and packed sizes of each kind, enumeration and
// set layout, array bounds, object layout, implemented interfaces, routine parameter lists and
// the definition entries of KQU files (round trip and corrupt input).
#include "symbols/symdef.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "codegen/parabase.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/psystem.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "targets/deffile.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {

namespace {

using unittest::bytes;
using unittest::expect_abort;
using unittest::expect_internal_error;
using unittest::kqu_image;
using unittest::read_error_text;

/// One unit being compiled: every new definition is registered in its interface table and freed
/// with the module.
class SymdefTest : public unittest::UnitFixture {
  protected:
    // Both the source name and the unit name are fixed here. Assembler names and unit files made
    // by the tests below belong to this one unit.
    SymdefTest() : UnitFixture("testunit.pas", "TESTUNIT") {}

    torddef* longint() const { return predef_longint; }

    /// Builds the derefs of `defs` and writes them, each as its own entry.
    static bytes write_defs(const std::vector<tstoreddef*>& defs) {
        // The references are prepared in a pass of their own, before the image is started, because
        // write_to_file stores what build_deref has recorded.
        for (tstoreddef* d : defs)
            d->build_deref();
        return kqu_image([&](Tcompilerkqufile& f) {
            for (tstoreddef* d : defs)
                d->write_to_file(f);
        });
    }

    /// Reads back every definition entry of `image` (in the current module, so derefs between
    /// them lead to the loaded copies), then resolves them. The caller owns the result.
    static std::vector<std::unique_ptr<tstoreddef>> read_defs(const bytes& image) {
        std::vector<std::unique_ptr<tstoreddef>> loaded;
        Tcompilerkqufile f("");
        EXPECT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
        // Reading stops at the end entry or at 0. Each constructor reads the payload of the entry
        // whose number was just fetched, so a case must create the class that wrote that entry.
        // The four string entries share one class, which is why their kind is passed to the
        // constructor as well.
        for (uint8_t nr = f.read_entry(); nr != 0 && nr != entry_end; nr = f.read_entry()) {
            switch (nr) {
            case entry_orddef: loaded.emplace_back(new torddef(f)); break;
            case entry_floatdef: loaded.emplace_back(new tfloatdef(f)); break;
            case entry_shortstringdef:
                loaded.emplace_back(new tstringdef(st_shortstring, f));
                break;
            case entry_longstringdef: loaded.emplace_back(new tstringdef(st_longstring, f)); break;
            case entry_ansistringdef: loaded.emplace_back(new tstringdef(st_ansistring, f)); break;
            case entry_widestringdef: loaded.emplace_back(new tstringdef(st_widestring, f)); break;
            case entry_enumdef: loaded.emplace_back(new tenumdef(f)); break;
            case entry_setdef: loaded.emplace_back(new tsetdef(f)); break;
            case entry_pointerdef: loaded.emplace_back(new tpointerdef(f)); break;
            case entry_classrefdef: loaded.emplace_back(new tclassrefdef(f)); break;
            case entry_filedef: loaded.emplace_back(new tfiledef(f)); break;
            case entry_formaldef: loaded.emplace_back(new tformaldef(f)); break;
            case entry_variantdef: loaded.emplace_back(new tvariantdef(f)); break;
            case entry_undefineddef: loaded.emplace_back(new tundefineddef(f)); break;
            case entry_arraydef: loaded.emplace_back(new tarraydef(f)); break;
            case entry_recorddef: loaded.emplace_back(new trecorddef(f)); break;
            case entry_objectdef: loaded.emplace_back(new tobjectdef(f)); break;
            case entry_procvardef: loaded.emplace_back(new tprocvardef(f)); break;
            case entry_procdef: loaded.emplace_back(new tprocdef(f)); break;
            // An unknown entry fails the test and returns what was loaded so far, with its
            // references still unresolved.
            default: ADD_FAILURE() << "unexpected entry " << int(nr); return loaded;
            }
        }
        // A definition may refer to one that comes later in the image, as a class reference
        // written before its class does. So no reference is resolved until every entry has been
        // loaded.
        for (auto& d : loaded)
            d->resolve_deref();
        // The references of the implementation part follow in a second pass, after those of the
        // interface part are in place for all definitions.
        for (auto& d : loaded)
            d->resolve_deref_impl();
        return loaded;
    }
};

// ---------------------------------------------------------------------------------------------
// Simple kinds

TEST_F(SymdefTest, OrdinalKindsHaveTheirSizesAndPackedBits) {
    // The packed size of a range without negative values is the number of bits its upper bound
    // needs: 5 takes 3 bits and 256 takes 9. A negative lower bound makes it use whole bytes, so
    // -1..5 takes 8. The upper bound of QWord is written as -1 because its real maximum does not
    // fit a signed 64-bit field. A variant code of -1 means the kind has no variant counterpart.
    struct Case {
        tordtype t;
        int64_t low, high;
        int32_t size, align;
        int64_t bits;
        const char* text;
        int32_t variant;
    } cases[] = {
        {uvoid, 0, 0, 0, 1, 0, "untyped", -1},
        {bool8bit, 0, 1, 1, 1, 1, "Boolean", 11},
        {u8bit, 0, 5, 1, 1, 3, "Byte", 17},
        {u8bit, 0, 255, 1, 1, 8, "Byte", 17},
        {s8bit, -1, 5, 1, 1, 8, "ShortInt", 16},
        {u16bit, 0, 256, 2, 2, 9, "Word", 18},
        {s32bit, -2147483648LL, 2147483647, 4, 4, 32, "LongInt", 3},
        {u32bit, 0, 4294967295LL, 4, 4, 32, "DWord", 19},
        {u64bit, 0, -1, 8, 8, 64, "QWord", 21},
        {s64bit, INT64_MIN, INT64_MAX, 8, 8, 64, "Int64", 20},
        // Wider than one bit field: packed as its bytes, not as its 41 bits.
        {s64bit, 0, 1099511627775LL, 8, 8, 64, "Int64", 20},
        {bool32bit, 0, 1, 4, 4, 1, "LongBool", -1},
        {uwidechar, 0, 65535, 2, 2, 16, "WideChar", -1},
        {scurrency, INT64_MIN, INT64_MAX, 8, 8, 64, "Currency", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* d = new torddef(c.t, c.low, c.high);
        EXPECT_EQ(d->size(), c.size);
        EXPECT_EQ(d->alignment(), c.align);
        EXPECT_EQ(d->packed_bit_size(), c.bits);
        EXPECT_EQ(d->type_description(), c.text);
        EXPECT_EQ(d->variant_type_code(), c.variant);
        EXPECT_EQ(d->is_publishable(), c.t != uvoid);
    }
}

TEST_F(SymdefTest, FloatKindsHaveTheirSizes) {
    // Size and alignment are separate rules: Extended holds 10 bytes but is aligned to 16, and
    // Float128 has size 0 with alignment 1. Currency gives variant code 6 here as it does as an
    // ordinal type, and -1 again stands for no variant counterpart.
    struct Case {
        tfloattype t;
        int32_t size, align;
        const char* text;
        int32_t variant;
    } cases[] = {
        {s32real, 4, 4, "Single", 4},       {s64real, 8, 8, "Double", 5},
        {s80real, 10, 16, "Extended", -1},  {s64comp, 8, 8, "Comp", -1},
        {s64currency, 8, 8, "Currency", 6}, {s128real, 0, 1, "Float128", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* d = new tfloatdef(c.t);
        EXPECT_EQ(d->size(), c.size);
        EXPECT_EQ(d->alignment(), c.align);
        EXPECT_EQ(d->type_description(), c.text);
        EXPECT_EQ(d->variant_type_code(), c.variant);
    }
}

TEST_F(SymdefTest, TDateTimeOfTheSystemUnitIsADateVariant) {
    // Two tables that differ only in name receive the same kind of definition, so the result can
    // depend only on which table owns it. Both are declared before the loop and therefore outlive
    // the definitions they take over.
    TSymtable system("System");
    TSymtable other("Other");
    for (TSymtable* t : {&system, &other}) {
        auto* d = new tfloatdef(s64real);
        // The constructor has already registered the definition in the unit's table. It is taken
        // out of that list first, because otherwise two tables would hold it and both would free
        // it.
        unit->def_list->extract(d);
        t->insert_def(d);
        tsym name(typesym, "TDateTime");
        d->typesym = &name;
        // Two conditions must meet for the date code 7: the type symbol is called TDateTime and
        // the owner is the System table. In the other table the same name still gives 5, the code
        // of a plain Double.
        EXPECT_EQ(d->variant_type_code(), t == &system ? 7 : 5);
        // The symbol is a local of this loop pass, while the definition lives until its table is
        // destroyed. The pointer must be cleared before the symbol goes away.
        d->typesym = nullptr;
    }
}

TEST_F(SymdefTest, StringKindsHaveTheirSizesAndHelperNames) {
    // A short string takes one byte more than its maximum length: 10 gives 11 and 255 gives 256.
    // The other kinds are 4 bytes in size whatever their text. AnsiString and WideString need an
    // init table, while LongString does not, and its alignment is 2 although its size is 4.
    struct Case {
        tstringdef* d;
        int32_t size, align;
        bool managed;
        const char* text;
        const char* helper;
    } cases[] = {
        {tstringdef::create_short(10), 11, 2, false, "ShortString", "shortstr"},
        {tstringdef::create_short(255), 256, 2, false, "ShortString", "shortstr"},
        {tstringdef::create_long(-1), 4, 2, false, "LongString", "longstr"},
        {tstringdef::create_ansi(-1), 4, 4, true, "AnsiString", "ansistr"},
        {tstringdef::create_wide(-1), 4, 4, true, "WideString", "widestr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.d->size(), c.size);
        EXPECT_EQ(c.d->alignment(), c.align);
        EXPECT_EQ(c.d->needs_init_table(), c.managed);
        EXPECT_EQ(c.d->type_description(), c.text);
        EXPECT_EQ(c.d->string_type_name(), c.helper);
        EXPECT_EQ(c.d->para_type_description(), "STRING");
    }
}

TEST_F(SymdefTest, OtherSimpleKindsHaveTheirSizesAndTexts) {
    auto* byte = new torddef(u8bit, 0, 255);
    // A far pointer has the size of a near one and differs in its text. Typed and untyped files
    // share one size, and a text file is larger. The two variant kinds are the ones in this list
    // that need an init table.
    struct Case {
        tstoreddef* d;
        int32_t size;
        bool managed;
        const char* text;
    } cases[] = {
        {new tpointerdef(byte), 4, false, "^Byte"},
        {tpointerdef::create_far(byte), 4, false, "^Byte;far"},
        {tfiledef::create_text(), 592, false, "Text"},
        {tfiledef::create_typed(byte), 332, false, "File Of Byte"},
        {tfiledef::create_untyped(), 332, false, "File"},
        {new tformaldef(), 0, false, "<Formal type>"},
        {new tvariantdef(vt_normalvariant), 16, true, "Variant"},
        {new tvariantdef(vt_olevariant), 16, true, "OleVariant"},
        {new tundefineddef(), 0, false, "<undefined type>"},
        {new terrordef(), 0, false, "<erroneous type>"},
        {new tclassrefdef(new tobjectdef(odt_class, "TFoo", nullptr)), 4, false, "Class Of TFoo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.d->size(), c.size);
        EXPECT_EQ(c.d->needs_init_table(), c.managed);
        EXPECT_EQ(c.d->type_description(), c.text);
    }
    // The byte definition has no type symbol. The parameter text shows that as an unknown type,
    // whereas type_description, checked in the loop above, falls back to the text of the ordinal
    // kind and prints "File Of Byte".
    EXPECT_EQ(tfiledef::create_typed(byte)->para_type_description(), "FILE$OF$<unknown type>");
    EXPECT_EQ(tfiledef::create_text()->para_type_description(), "TEXT");
    EXPECT_EQ(tfiledef::create_untyped()->para_type_description(), "FILE");
    EXPECT_EQ((new terrordef())->para_type_description(), "error");
    // This one can live on the stack because it is not registered. A registered definition would
    // be freed a second time with the module.
    tforwarddef fwd("TNODE", tfileposinfo{});
    EXPECT_EQ(fwd.type_description(), "unresolved forward to TNODE");
    EXPECT_EQ(unit->def_list->index_of(&fwd), -1); // forward types are registered nowhere
}

TEST_F(SymdefTest, RegisterFitnessByKind) {
    // The record has no fields. Its size is set directly, since that size is all the record cases
    // below vary.
    auto record_of = [](int32_t size) {
        auto* r = new trecorddef(new trecordsymtable(0));
        r->member_table->set_data_size(size);
        return r;
    };
    // The option turns the procedure variable into a method pointer of 8 bytes, which no longer
    // fits one integer register.
    auto* method_pointer = new tprocvardef(1);
    method_pointer->procoptions.include(po_methodpointer);
    auto* cls = new tobjectdef(odt_class, "TFoo", nullptr);
    auto* real = new tfloatdef(s64real);
    // Records fit an integer register at sizes 1, 2 and 4. Size 3 is refused although it is
    // smaller than a register, and 8 is refused because it is larger. A set up to element 31 is a
    // small set of 4 bytes and fits, and one more element makes it a normal set that does not. The
    // real type is the one case here that fits a floating-point register.
    struct Case {
        const char* what;
        tdef* def;
        bool intreg, fpureg;
    } cases[] = {
        {"pointer", new tpointerdef(longint()), true, false},
        {"ordinal", longint(), true, false},
        {"enumeration", new tenumdef(), true, false},
        {"class reference", new tclassrefdef(cls), true, false},
        {"record of 1", record_of(1), true, false},
        {"record of 2", record_of(2), true, false},
        {"record of 3", record_of(3), false, false},
        {"record of 4", record_of(4), true, false},
        {"record of 8", record_of(8), false, false},
        {"class", cls, true, false},
        {"COM interface", new tobjectdef(odt_interfacecom, "IFoo", nullptr), false, false},
        {"object", new tobjectdef(odt_object, "TObj", nullptr), false, false},
        {"small set", new tsetdef(longint(), 31), true, false},
        {"normal set", new tsetdef(longint(), 32), false, false},
        {"procedure variable", new tprocvardef(1), true, false},
        {"method pointer", method_pointer, false, false},
        {"real", real, false, true},
        {"ansistring", tstringdef::create_ansi(-1), false, false},
        {"variant", new tvariantdef(vt_normalvariant), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(def_is_int_regable(c.def), c.intreg);
        EXPECT_EQ(def_is_fpu_regable(c.def), c.fpureg);
    }
    // Emulation takes floating-point registers away from real types as well. The switch is set
    // after the loop because the loop expects the same definition to fit one.
    current_settings.module_switches.include(cs_fp_emulation);
    EXPECT_FALSE(def_is_fpu_regable(real));
}

TEST_F(SymdefTest, EnumerationSizeFollowsBoundsAndPacking) {
    // The packing is the smallest size allowed, and the size doubles from there until both bounds
    // fit. 0..255 fits one unsigned byte and 256 needs two, while -1..127 fits one signed byte and
    // -129 needs two. Packed, 0..65536 takes the 17 bits of its maximum, but a negative minimum
    // costs all bits of the chosen size. A packing of 8 makes 0..1 eight bytes long and leaves its
    // packed size at 1 bit.
    struct Case {
        int8_t packing;
        int32_t min, max;
        int32_t size;
        int64_t bits;
    } cases[] = {
        {1, 0, 255, 1, 8},    {1, 0, 256, 2, 9},    {1, -1, 127, 1, 8},    {1, -129, 0, 2, 16},
        {1, 0, 65535, 2, 16}, {1, 0, 65536, 4, 17}, {1, -32769, 0, 4, 32}, {2, 0, 1, 2, 1},
        {4, 0, 1, 4, 1},      {8, 0, 1, 8, 1},      {1, 0, 5, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.packing) << ": " << c.min << ".." << c.max);
        // Sizing follows the current settings, so the packing has to be in place before the
        // enumeration is built and given its bounds.
        current_settings.enum_packing = c.packing;
        auto* e = new tenumdef();
        e->set_min(c.min);
        e->set_max(c.max);
        EXPECT_EQ(e->size(), c.size);
        EXPECT_EQ(e->packed_bit_size(), c.bits);
    }
}

TEST_F(SymdefTest, SubrangesStartAtTheBaseMemberOfTheirMinimum) {
    auto* base = new tenumdef();
    auto* red = new tenumsym("Red", base, 0);
    auto* green = new tenumsym("Green", base, 1);
    auto* blue = new tenumsym("Blue", base, 2);
    for (tsym* s : {red, green, blue})
        unit->insert(s);
    // The subrange 1..2 begins with the member whose value is 1, which is Green. Its first member
    // is searched by value in the base type, so a minimum that no member has, such as 7, leaves
    // firstenum null. Code that walks the members of a subrange must expect that.
    tenumdef* sub = tenumdef::create_subrange(base, 1, 2);
    EXPECT_EQ(sub->firstenum, green);
    EXPECT_EQ(tenumdef::create_subrange(base, 7, 9)->firstenum, nullptr);
    auto* copied = static_cast<tenumdef*>(sub->copy());
    // The copy of a subrange refers to the same base type as the subrange does. It does not become
    // a subrange of the subrange, so chains of base types do not grow by copying.
    EXPECT_EQ(copied->basedef, base);
    EXPECT_EQ(copied->firstenum, green);
    EXPECT_EQ(copied->min_value(), 1);
    EXPECT_EQ(copied->max_value(), 2);
}

TEST_F(SymdefTest, SetLayoutFollowsElementCountAndPacking) {
    // Under packing 0 a set up to 31 takes 4 bytes and one up to 255 takes 32. Any other packing
    // counts setmax / 8 + 1 bytes and rounds up to a multiple of the packing. For 99 that is 13
    // bytes, which packing 4 turns into 16, and for 32 it is 5 bytes, which packing 2 turns into
    // 6. Past 255 elements packing 0 counts the same way without rounding: 1000 / 8 + 1 = 126.
    struct Case {
        int8_t packing;
        int32_t setmax;
        tsettype type;
        int32_t size;
    } cases[] = {
        {0, 31, smallset, 4},
        {0, 32, normset, 32},
        {0, 255, normset, 32},
        {1, 99, normset, 13},
        {4, 99, normset, 16},
        {2, 32, normset, 6},
        {8, 255, normset, 32},
        {1, 255, normset, 32},
        {1, 256, normset, 33},
        // Packing 0 beyond 255 elements: laid out byte by byte (no division by zero).
        {0, 256, normset, 33},
        {0, 1000, normset, 126},
        {0, 2147483647, normset, 268435456},
    };
    auto* element = new torddef(u8bit, 0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.packing) << ": " << c.setmax);
        current_settings.set_packing = c.packing;
        // The constructor lays the set out under the packing in force at that moment, so the
        // setting must be changed before this line.
        auto* s = new tsetdef(element, c.setmax);
        EXPECT_EQ(s->settype, c.type);
        EXPECT_EQ(s->size(), c.size);
        EXPECT_EQ(s->is_publishable(), c.type == smallset);
    }
}

TEST_F(SymdefTest, SetCopiesAreLaidOutAfresh) {
    auto* element = new torddef(u8bit, 0, 255);
    current_settings.set_packing = 1;
    auto* normal = new tsetdef(element, 99);
    current_settings.set_packing = 0;
    // The original was built with packing 1 and takes 13 bytes for 0..99. The copy is built under
    // packing 0, which raises its maximum to 255 and its size to 32. A copy is therefore not
    // always laid out like its original when the settings have changed in between.
    auto* copied = static_cast<tsetdef*>(normal->copy());
    EXPECT_EQ(copied->setmax, 255);
    EXPECT_EQ(copied->size(), 32);
    // A copy knows the small and the normal layout. The kind is overwritten by hand to reach the
    // branch that has no rule.
    normal->settype = varset;
    expect_internal_error([&] { normal->copy(); }, 2004121202);
}

// ---------------------------------------------------------------------------------------------
// Arrays

TEST_F(SymdefTest, ArraySizesFollowBoundsAndElements) {
    auto* boolean = new torddef(bool8bit, 0, 1);
    auto* word = new torddef(u16bit, 0, 65535);
    // Structured elements pass on their own alignment, not that of their size.
    auto* record = new trecorddef(new trecordsymtable(0));
    // Size 6 and alignment 8 are chosen to disagree. The expected array of two then takes 12 bytes
    // with alignment 8, which shows that elements are not padded to their alignment.
    record->member_table->set_data_size(6);
    record->member_table->record_alignment = 8;
    auto* object = new tobjectdef(odt_object, "TObj", nullptr);
    object->member_table->set_data_size(3);
    object->member_table->record_alignment = 2;
    // An array of words as an element: it takes 8 bytes but has the alignment 2 of its words, and
    // the outer array must report 2.
    auto* words = new tarraydef(0, 3, longint());
    words->elementdef = word;
    // A size or count that does not fit a signed 32-bit number is reported as -1. 1073741824 words
    // are 2147483648 bytes, one too many, while one word less gives 2147483646 and fits. With
    // bounds -2147483648..-1 even the count is one too large, so both are -1. Ten packed booleans
    // are 10 bits and round up to 2 bytes. A dynamic array is a 4-byte pointer with a count of 0.
    struct Case {
        int32_t low, high;
        tdef* element;
        tarraydefoptions options;
        int32_t size, count, align;
    } cases[] = {
        {1, 10, longint(), {}, 40, 10, 4},
        {0, -1, longint(), {}, 0, 0, 4},
        {0, 9, boolean, {ado_IsBitPacked}, 2, 10, 1},
        {0, 9, word, {ado_IsBitPacked}, 20, 10, 2},
        {0, -1, word, {ado_IsDynamicArray}, 4, 0, 2},
        {-5, 5, word, {}, 22, 11, 2},
        {0, 1073741823, word, {}, -1, 1073741824, 2},
        {0, 1073741822, word, {}, 2147483646, 1073741823, 2},
        {-2147483647, 2147483647, boolean, {}, -1, -1, 1},
        {-2147483647 - 1, -1, boolean, {}, -1, -1, 1},
        {-1073741824, 0, word, {}, -1, 1073741825, 2},
        {1, 2, record, {}, 12, 2, 8},
        {1, 2, object, {}, 6, 2, 2},
        {1, 2, words, {}, 16, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.low << ".." << c.high);
        auto* a = new tarraydef(c.low, c.high, longint());
        a->arrayoptions = c.options;
        // The element is assigned directly because set_element_def also reports arrays that are
        // too large, and several rows here are too large on purpose.
        a->elementdef = c.element;
        EXPECT_EQ(a->size(), c.size);
        EXPECT_EQ(a->element_count(), c.count);
        EXPECT_EQ(a->alignment(), c.align);
    }
}

TEST_F(SymdefTest, ArraysTooLargeAreReported) {
    // Errors are counted from this point on, so the checks do not depend on what was reported
    // before.
    const int32_t errors = error_count();
    auto* big = new tarraydef(0, 1073741823, longint());
    // Setting the element is what makes the size known, so this is the step that reports it:
    // 1073741824 words need 2147483648 bytes, one more than a signed 32-bit size can hold.
    big->set_element_def(new torddef(u16bit, 0, 65535));
    EXPECT_EQ(error_count(), errors + 1);
    EXPECT_THAT(unittest::shown.back(), ::testing::HasSubstr("Data element too large"));
    // Pointer-derived arrays never count as declared storage.
    tarraydef::create_from_pointer(new torddef(u16bit, 0, 65535));
    EXPECT_EQ(error_count(), errors + 1);
    // Only 0..-1 is used for an empty or open array. Bounds that are reversed in another way, such
    // as 5..1, have no size and raise an internal error.
    auto* reversed = new tarraydef(5, 1, longint());
    expect_internal_error([&] { reversed->size(); }, 99080501);
}

TEST_F(SymdefTest, ArrayDescriptions) {
    auto* byte = new torddef(u8bit, 0, 255);
    // The options are looked at before the bounds. The constructor and the constant string have
    // the bounds 0..3, yet print none of them. An array with the bounds 0..-1 is printed as open,
    // and other bounds appear in the text, with "Packed" in front for a bit-packed array.
    struct Case {
        int32_t low, high;
        tarraydefoptions options;
        const char* text;
    } cases[] = {
        {1, 10, {}, "Array[1..10] Of Byte"},
        {-3, 3, {ado_IsBitPacked}, "Packed Array[-3..3] Of Byte"},
        {0, -1, {}, "Array Of Byte"},
        {0, -1, {ado_IsDynamicArray}, "Array Of Byte"},
        {0, -1, {ado_IsArrayOfConst}, "Array Of Const"},
        {0, 3, {ado_IsConstructor}, "Array Of Byte"},
        {0, 3, {ado_IsConstString}, "Constant String"},
    };
    for (const Case& c : cases) {
        auto* a = new tarraydef(c.low, c.high, longint());
        a->arrayoptions = c.options;
        a->elementdef = byte;
        EXPECT_EQ(a->type_description(), c.text);
    }
    // The parameter text exists for open arrays and is built from the parameter text of the
    // element, here STRING. An array with fixed bounds has no such text and raises an internal
    // error.
    auto* open = new tarraydef(0, -1, longint());
    open->elementdef = tstringdef::create_ansi(-1);
    EXPECT_EQ(open->para_type_description(), "array_of_STRING");
    auto* fixed = new tarraydef(1, 2, longint());
    expect_internal_error([&] { fixed->para_type_description(); }, 200204176);
}

// ---------------------------------------------------------------------------------------------
// Object types

TEST_F(SymdefTest, ObjectTypeLayout) {
    auto* tobject = new tobjectdef(odt_class, "TObject", nullptr);
    EXPECT_FALSE(tobject->objectoptions.contains(oo_has_vmt));
    // Giving an object type a VMT is a separate step after its creation. With no fields before it,
    // the pointer lands at offset 0 and the fields take 4 bytes.
    tobject->insert_vmt_field();
    EXPECT_EQ(tobject->vmt_offset, 0);
    EXPECT_EQ(tobject->member_table->data_size, 4);

    // The child receives its VMT offset and the option oo_has_vmt from the parent passed to the
    // constructor. It must not insert a VMT field of its own.
    auto* child = new tobjectdef(odt_class, "TChild", tobject);
    child->member_table->set_data_size(child->member_table->data_size + 100);
    EXPECT_EQ(child->size(), 4); // a class is a pointer whatever its fields
    EXPECT_EQ(child->alignment(), 4);
    EXPECT_EQ(child->vmt_offset, tobject->vmt_offset);
    EXPECT_TRUE(child->objectoptions.contains(oo_has_vmt));
    EXPECT_TRUE(child->is_related(tobject));
    EXPECT_FALSE(tobject->is_related(child));

    auto* plain = new tobjectdef(odt_object, "TPlain", nullptr);
    plain->member_table->set_data_size(6);
    EXPECT_EQ(plain->size(), 6);
    EXPECT_FALSE(plain->objectoptions.contains(oo_has_vmt));

    // An object with a VMT under a parent with one does not count the pointer twice.
    auto* base = new tobjectdef(odt_object, "TBase", nullptr);
    // Five bytes of fields are rounded up to 8 for the pointer, and its 4 bytes bring the size to
    // 12. A second insert_vmt_field would add a second pointer, so it is refused with an internal
    // error.
    base->member_table->set_data_size(5);
    base->insert_vmt_field();
    EXPECT_EQ(base->vmt_offset, 8);
    EXPECT_EQ(base->size(), 12);
    expect_internal_error([&] { base->insert_vmt_field(); }, 12345);
    auto* derived = new tobjectdef(odt_object, "TDerived", nullptr);
    derived->insert_vmt_field();
    // The derived type got its VMT pointer before it had a parent. Joining the two removes its own
    // 4 bytes, so the size is 12 and not 16, and the offset is now that of the parent.
    derived->set_parent(base);
    EXPECT_EQ(derived->size(), 12);
    EXPECT_EQ(derived->vmt_offset, 8);

    // The VMT pointer goes after the fields, at the field alignment and at least 4.
    auto* aligned = new tobjectdef(odt_object, "TAligned", nullptr);
    // Nine bytes of fields are rounded up to the field alignment of 16, where the pointer starts,
    // and its 4 bytes give 20.
    aligned->member_table->set_data_size(9);
    aligned->member_table->field_alignment = 16;
    aligned->insert_vmt_field();
    EXPECT_EQ(aligned->vmt_offset, 16);
    EXPECT_EQ(aligned->size(), 20);

    // A parent passes on its visibility and method options and its interface word; the
    // fields of an interface do not grow and it has no VMT field.
    auto* ibase = new tobjectdef(odt_interfacecorba, "IBase", nullptr);
    ibase->interface_word = 7;
    // Of these four options the first two are inherited. Being a forward declaration and having
    // message strings are properties of the one type, so a child must not start with them.
    ibase->objectoptions = {oo_has_private, oo_has_constructor, oo_is_forward, oo_has_msgstr};
    ibase->member_table->set_data_size(8);
    auto* ichild = new tobjectdef(odt_interfacecorba, "IChild", ibase);
    EXPECT_EQ(ichild->interface_word, 7);
    EXPECT_EQ(ichild->objectoptions, (tobjectoptions{oo_has_private, oo_has_constructor}));
    EXPECT_EQ(ichild->member_table->data_size, 0);
    // For an interface this call changes nothing and raises no error, so a caller need not test
    // the kind first.
    ichild->insert_vmt_field();
    EXPECT_FALSE(ichild->objectoptions.contains(oo_has_vmt));
    EXPECT_EQ(ichild->parent_def(), ibase);
}

TEST_F(SymdefTest, ObjectKindsDecideInitTablesAndPublishing) {
    auto* iunknown = new tobjectdef(odt_interfacecom, "IUnknown", nullptr);
    // This is a global that the tested code compares with, so the old value is kept and put back
    // after the loop. The loop uses EXPECT checks, which do not leave the test on a failure, so
    // the restoring line is reached in that case too.
    tobjectdef* const saved_iunknown = intf_iunknown_def;
    intf_iunknown_def = iunknown;
    auto* managed = new tobjectdef(odt_object, "TManaged", nullptr);
    // One AnsiString field is enough to make the whole object need an init table. The same kind of
    // object without fields needs none.
    managed->member_table->insert(new tfieldvarsym("S", vs_value, tstringdef::create_ansi(-1), {}));
    // A COM interface needs an init table by its kind, a CORBA interface only when it descends
    // from the type held in intf_iunknown_def. Publishing follows another split: classes and both
    // interface kinds may be published, while plain objects and dispinterfaces may not.
    struct Case {
        const char* what;
        tobjectdef* def;
        bool init, publishable;
    } cases[] = {
        {"class", new tobjectdef(odt_class, "TFoo", nullptr), false, true},
        {"dispinterface", new tobjectdef(odt_dispinterface, "IDisp", nullptr), false, false},
        {"plain object", new tobjectdef(odt_object, "TPlain", nullptr), false, false},
        {"object with a managed field", managed, true, false},
        {"COM interface", iunknown, true, true},
        {"CORBA interface", new tobjectdef(odt_interfacecorba, "ICorba", nullptr), false, true},
        {"CORBA heir of IUnknown", new tobjectdef(odt_interfacecorba, "IHeir", iunknown), true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.def->needs_init_table(), c.init);
        EXPECT_EQ(c.def->is_publishable(), c.publishable);
    }
    intf_iunknown_def = saved_iunknown;

    auto* parsed = new tobjectdef(odt_class, "TParsed", nullptr);
    // While a type is the one being parsed, its description is a fixed text in place of its name.
    // The global has to be cleared again before the name can be expected below, and no later test
    // may find it set.
    current_parsed_objectdef = parsed;
    EXPECT_EQ(parsed->type_description(), "<Currently Parsed Class>");
    current_parsed_objectdef = nullptr;
    EXPECT_EQ(parsed->type_description(), "TParsed");
}

TEST_F(SymdefTest, DestructorsAreFoundInAncestors) {
    auto* base = new tobjectdef(odt_class, "TBase", nullptr);
    auto* child = new tobjectdef(odt_class, "TChild", base);
    // An ordinary routine is entered first, so a search that took the first routine it met would
    // return the wrong one.
    auto* run = new tprocsym("Run");
    base->member_table->insert(run);
    run->add_procdef(new tprocdef(1));
    auto* done = new tprocsym("Done");
    base->member_table->insert(done);
    auto* dtor = new tprocdef(1);
    // The destructor is recognised by this option and not by its name. The search goes on from a
    // class to its parent, so the child finds the same definition, and a class without one in its
    // line yields null.
    dtor->proctypeoption = potype_destructor;
    done->add_procdef(dtor);
    EXPECT_EQ(child->find_destructor(), dtor);
    EXPECT_EQ(base->find_destructor(), dtor);
    EXPECT_EQ((new tobjectdef(odt_class, "TAlone", nullptr))->find_destructor(), nullptr);
}

TEST_F(SymdefTest, VmtMethodOffsetsByKind) {
    // Method number 2 lies two 4-byte slots after the first method. The offsets therefore put no
    // bytes before the methods of an interface (8 - 8), 12 before those of an object, C++ class or
    // dispinterface (20 - 8) and 48 before those of a class (56 - 8). Code that reads a table
    // built for these types depends on the same numbers.
    struct Case {
        tobjecttyp kind;
        int32_t offset;
    } cases[] = {
        {odt_class, 56},  {odt_interfacecom, 8}, {odt_interfacecorba, 8},
        {odt_object, 20}, {odt_cppclass, 20},    {odt_dispinterface, 20},
    };
    for (const Case& c : cases) {
        auto* d = new tobjectdef(c.kind, "T", nullptr);
        EXPECT_EQ(d->vmt_method_offset(2), c.offset) << int(c.kind);
    }
}

TEST_F(SymdefTest, InterfacesGetAGuidAndClassesAnInterfaceList) {
    // The kind decides which parts a new type has. An interface gets a GUID record and an empty
    // GUID string but no interface list, and a class gets the list but no GUID. Code that uses
    // either must test for it first.
    auto* intf = new tobjectdef(odt_interfacecom, "IFoo", nullptr);
    ASSERT_TRUE(intf->iidguid);
    EXPECT_EQ(intf->iidstr, std::string());
    EXPECT_FALSE(intf->implemented_interfaces);
    EXPECT_TRUE(intf->needs_init_table());
    auto* cls = new tobjectdef(odt_class, "TFoo", nullptr);
    ASSERT_TRUE(cls->implemented_interfaces);
    EXPECT_FALSE(cls->iidguid);
    cls->implemented_interfaces->add(new TImplementedInterface(intf));
    EXPECT_EQ(cls->find_implemented_interface(intf)->intfdef, intf);
    // Looking up a type that is not in the list gives null, so the result has to be tested unless
    // the entry is known to exist.
    EXPECT_EQ(cls->find_implemented_interface(cls), nullptr);
    auto* cpp = new tobjectdef(odt_cppclass, "TCpp", nullptr);
    // For a C++ class there is no rule about init tables, and asking is an internal error rather
    // than a quiet false.
    expect_internal_error([&] { cpp->needs_init_table(); }, 200108267);
}

TEST_F(SymdefTest, ForwardObjectTypesAreReportedOnce) {
    auto* fwd = new tobjectdef(odt_class, "TLater", nullptr);
    fwd->objectoptions.include(oo_is_forward);
    const int32_t errors = error_count();
    // Two calls raise the counter by one. The first call has to leave its mark on the definition,
    // because otherwise each further check of the same type would repeat the message.
    fwd->check_forwards();
    fwd->check_forwards();
    EXPECT_EQ(error_count(), errors + 1);
    EXPECT_THAT(unittest::shown.back(), ::testing::HasSubstr("TLater"));
}

TEST_F(SymdefTest, ImplementedInterfaceEntriesMergeOnCommonPrefixes) {
    tprocdef* a = new tprocdef(1);
    tprocdef* b = new tprocdef(1);
    tprocdef* c = new tprocdef(1);
    auto entry = [](std::initializer_list<tprocdef*> procs) {
        // The entries have no interface type. Merging looks at the lists of routines alone, so
        // null is enough here.
        auto e = std::make_unique<TImplementedInterface>(nullptr);
        for (tprocdef* p : procs)
            e->add_impl_proc(p);
        return e;
    };
    // An entry can merge into another when its routines are the beginning of the other's list, in
    // the same order, and the weight is the number of routines they share that way. {a, b} fits
    // into {a, b, c} with weight 2, but not the other way round. An empty entry fits anywhere with
    // weight 0. In {a, a} the second a is dropped, which leaves one routine and weight 1.
    struct Case {
        std::unique_ptr<TImplementedInterface> mine, other;
        bool merges;
        int32_t weight;
    } cases[] = {
        {entry({a, b}), entry({a, b, c}), true, 2},  {entry({a, b}), entry({a, c}), false, 0},
        {entry({a, b, c}), entry({a, b}), false, 0}, {entry({}), entry({a}), true, 0},
        {entry({a, a}), entry({a}), true, 1}, // a routine is listed once
    };
    for (const Case& k : cases) {
        // The start value -1 is none of the expected results. It shows whether can_merge_with sets
        // the weight in a refusal too, where 0 is expected.
        int32_t weight = -1;
        EXPECT_EQ(k.mine->can_merge_with(*k.other, weight), k.merges);
        EXPECT_EQ(weight, k.weight);
    }
}

TEST_F(SymdefTest, CopiedInterfaceEntriesOwnTheirTables) {
    auto original = std::make_unique<TImplementedInterface>(nullptr);
    tprocdef* m = new tprocdef(1);
    original->add_name_mapping("QUERYINTERFACE", "MyQuery");
    original->add_impl_proc(m);
    original->ioffset = 12;
    // The copy has its own list and its own name mappings, but the list holds the same routine
    // definitions, as the check on the first entry shows. Those belong to the unit and not to the
    // entry.
    std::unique_ptr<TImplementedInterface> copied(original->copy());
    original.reset(); // freeing one entry leaves the other's tables intact (ASan checks)
    EXPECT_EQ(copied->get_name_mapping("QUERYINTERFACE"), "MyQuery");
    // A name without a mapping gives an empty string, not an error.
    EXPECT_EQ(copied->get_name_mapping("ADDREF"), "");
    EXPECT_EQ(copied->ioffset, 12);
    ASSERT_TRUE(copied->procdefs);
    EXPECT_EQ(copied->procdefs->get(0), m);

    auto* intf = new tobjectdef(odt_interfacecorba, "ICorba", nullptr);
    auto* cls = new tobjectdef(odt_class, "TImpl", nullptr);
    auto* e = new TImplementedInterface(intf);
    e->add_name_mapping("RUN", "DoRun");
    // From here on the class holds the entry, so the test does not free it.
    cls->implemented_interfaces->add(e);
    auto* clone = static_cast<tobjectdef*>(cls->copy());
    EXPECT_EQ(clone->member_table, cls->member_table); // shared members
    ASSERT_EQ(clone->implemented_interfaces->count(), 1);
    // The copied class shares its member table but gets new interface entries. If both classes
    // listed the same entry, it would be freed with each of them.
    EXPECT_NE(clone->implemented_interfaces->get(0), e);
    EXPECT_EQ(clone->find_implemented_interface(intf)->get_name_mapping("RUN"), "DoRun");
}

// ---------------------------------------------------------------------------------------------
// Routines and routine types

/// A routine with parameters `A: var LongInt` and `B: Word = 3`.
class ProcdefTest : public SymdefTest {
  protected:
    // This enters the parameter in the symbol table of the routine and nothing more. The ordered
    // list and the counts come from rebuild_para_list, which a test has to call after its last
    // add_para and before it looks at either.
    tparavarsym* add_para(tabstractprocdef* pd, const std::string& name, uint16_t nr, tvarspez spez,
                          tdef* type, tvaroptions options = {}) {
        auto* p = new tparavarsym(name, nr, spez, type, options);
        pd->parast->insert(p);
        return p;
    }
};

TEST_F(ProcdefTest, ParameterListsAreOrderedCountedAndPrinted) {
    auto* word = new torddef(u16bit, 0, 65535);
    auto* pd = new tprocdef(1);
    // Entered out of order: the list follows the parameter numbers.
    tparavarsym* b = add_para(pd, "B", 2, vs_value, word);
    tparavarsym* a = add_para(pd, "A", 1, vs_var, longint());
    add_para(pd, "$high", 3, vs_value, longint(), {vo_is_hidden_para});
    // The constant is put in the unit's table so that something owns it, since the parameter only
    // points to it.
    tconstsym* three = tconstsym::create_ord("$default", constord, 3, word);
    unit->insert(three);
    b->defaultconstsym = three;
    pd->rebuild_para_list();
    // The list has all three parameters, while maxparacount leaves out the hidden one and gives 2.
    // The default value of B makes that argument optional, so minparacount is 1.
    ASSERT_EQ(pd->paras->count(), 3);
    EXPECT_EQ(pd->paras->get(0), a);
    EXPECT_EQ(pd->paras->get(1), b);
    EXPECT_EQ(pd->maxparacount, 2);
    EXPECT_EQ(pd->minparacount, 1);
    EXPECT_EQ(pd->para_list_text(false), "(var LongInt, Word=\"3\")");
    // A hidden parameter is bracketed; the blank before its type follows the "<".
    EXPECT_EQ(pd->para_list_text(true), "(var LongInt, Word=\"3\",< LongInt>)");
    // The mark for variable arguments follows the closing bracket and does not change the list
    // itself.
    pd->procoptions.include(po_varargs);
    EXPECT_EQ(pd->para_list_text(false), "(var LongInt, Word=\"3\");VarArgs");
}

TEST_F(ProcdefTest, MoreThan255VisibleParametersAreRefused) {
    // The limit applies to visible parameters, so 255 of them with 3 hidden ones pass. At 256 or
    // at 300 there is exactly one message, not one for each parameter too many, and the count
    // stays at 255.
    struct Case {
        int visible, hidden;
        bool refused;
        int32_t counted;
    } cases[] = {
        {255, 0, false, 255}, {255, 3, false, 255}, {256, 0, true, 255}, {300, 0, true, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visible);
        auto* pd = new tprocdef(1);
        // The visible parameters come first and the hidden ones after them, numbered from 1
        // without gaps.
        for (int i = 0; i < c.visible + c.hidden; ++i)
            add_para(pd, "P" + std::to_string(i), static_cast<uint16_t>(i + 1), vs_value, longint(),
                     i < c.visible ? tvaroptions{} : tvaroptions{vo_is_hidden_para});
        const int32_t errors = error_count();
        pd->rebuild_para_list();
        EXPECT_EQ(error_count(), errors + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_THAT(unittest::shown.back(), ::testing::HasSubstr("parameter list"));
        }
        EXPECT_EQ(pd->maxparacount, c.counted);
        // The list still holds each parameter, also after the refusal, so nothing entered in the
        // table is lost to later code.
        EXPECT_EQ(pd->paras->count(), c.visible + c.hidden);
    }
}

TEST_F(ProcdefTest, ProcedureVariableTypes) {
    auto* boolean = new torddef(bool8bit, 0, 1);
    auto* pv = new tprocvardef(1);
    add_para(pv, "X", 1, vs_value, longint());
    pv->rebuild_para_list();
    pv->returndef = boolean;
    pv->proccalloption = pocall_register;
    EXPECT_EQ(pv->type_description(),
              "<procedure variable type of function(LongInt):Boolean;Register>");
    EXPECT_EQ(pv->size(), 4);
    EXPECT_FALSE(pv->is_publishable());
    // A method pointer holds the address of the code and the instance, two pointers of 4 bytes.
    // With po_addressonly, set a few lines below, only the code address is left and the size is 4
    // again, although po_methodpointer stays set.
    pv->procoptions.include(po_methodpointer);
    EXPECT_EQ(pv->size(), 8);
    EXPECT_TRUE(pv->is_publishable());
    pv->procoptions.include(po_addressonly);
    EXPECT_EQ(pv->size(), 4);

    // The copy carries the options over, which is why its text says "address of" and "of object".
    // It takes a second reference to the parameter table, so the table survives until both
    // definitions are gone, and a parameter added through one shows in the other.
    auto* copied = static_cast<tprocvardef*>(pv->copy());
    EXPECT_EQ(copied->parast, pv->parast); // shared parameter table
    EXPECT_EQ(copied->parast->ref_count, 2);
    EXPECT_EQ(copied->type_description(),
              "<address of function(LongInt):Boolean of object;Register>");

    // The options choose the opening words and "of object", and the calling convention always ends
    // the text. Without a return type the routine is printed as a procedure.
    struct Case {
        tprocoptions options;
        const char* text;
    } cases[] = {
        {{}, "<procedure variable type of procedure;CDecl>"},
        {{po_classmethod, po_methodpointer}, "<class method type of procedure of object;CDecl>"},
        {{po_local}, "<procedure variable type of local procedure;CDecl>"},
    };
    for (const Case& c : cases) {
        auto* p = new tprocvardef(1);
        p->procoptions = c.options;
        p->proccalloption = pocall_cdecl;
        EXPECT_EQ(p->type_description(), c.text);
    }
}

TEST_F(ProcdefTest, DefaultValuesPrintByConstantKind) {
    auto* boolean = new torddef(bool8bit, 0, 1);
    pcompilerwidestring ws = nullptr;
    widestring_init(ws);
    widestring_append_char(ws, 'w');
    const std::array<uint8_t, 32> set{1};
    // The type of the constant decides how an ordinal prints: 1 is TRUE for a Boolean and a plain
    // number for LongInt. A set has only a placeholder text, and a pointer prints as a decimal
    // number. For a wide string and a GUID there is no text, so the part with the equals sign is
    // left out.
    struct Case {
        const char* what;
        tconstsym* value;
        const char* text;
    } cases[] = {
        {"true", tconstsym::create_ord("$c1", constord, 1, boolean), "(LongInt=\"TRUE\")"},
        {"false", tconstsym::create_ord("$c2", constord, 0, boolean), "(LongInt=\"FALSE\")"},
        {"integer", tconstsym::create_ord("$c3", constord, -7, longint()), "(LongInt=\"-7\")"},
        {"string", tconstsym::create_string("$c4", conststring, "abc", 3), "(LongInt=\"abc\")"},
        {"set", tconstsym::create_ptr("$c5", constset, set.data(), nullptr), "(LongInt=\"<set>\")"},
        {"pointer", tconstsym::create_ordptr("$c6", constpointer, 4096, nullptr),
         "(LongInt=\"4096\")"},
        {"nil", tconstsym::create_ord("$c7", constnil, 0, nullptr), "(LongInt=\"nil\")"},
        {"wide string", tconstsym::create_wstring("$c8", constwstring, ws), "(LongInt)"},
        {"GUID", tconstsym::create_ptr("$c9", constguid, nullptr, nullptr), "(LongInt)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit->insert(c.value);
        auto* pd = new tprocdef(1);
        add_para(pd, "A", 1, vs_value, longint())->defaultconstsym = c.value;
        pd->rebuild_para_list();
        EXPECT_EQ(pd->para_list_text(false), c.text);
        // The parameter counts as optional for each kind of constant, also for those whose value
        // is not printed.
        EXPECT_EQ(pd->minparacount, 0);
    }
}

TEST_F(ProcdefTest, RoutineVisibilityFollowsClassesAndUnits) {
    auto* other_unit = new tglobalsymtable("OTHER", 99);
    // A new definition is owned by the table on top of the stack. While this table is there, the
    // two classes count as declared in another unit, and after the pop the following ones belong
    // to the unit being compiled.
    symtable_stack->push(other_unit);
    auto* remote = new tobjectdef(odt_class, "TRemote", nullptr);
    auto* remote_peer = new tobjectdef(odt_class, "TPeer", nullptr);
    symtable_stack->pop(other_unit);
    auto* local = new tobjectdef(odt_class, "TLocal", nullptr);
    // This class is declared in the current unit under a parent from the other unit. The protected
    // cases need exactly this pair.
    auto* heir = new tobjectdef(odt_class, "THeir", remote);
    auto* stranger = new tobjectdef(odt_class, "TStranger", nullptr);
    auto method = [&](tobjectdef* cls, tsymoption visibility) {
        // The member table is on the stack only while the routine is created, so that the class
        // owns it. The check finds the declaring class and its unit through that owner.
        symtable_stack->push(cls->member_table);
        auto* pd = new tprocdef(1);
        symtable_stack->pop(cls->member_table);
        pd->symoptions = {visibility};
        return pd;
    };
    // Private members are open to the declaring unit, either because it is being compiled or
    // because the context class comes from it. Strict private asks for the declaring class itself,
    // and strict protected for that class or an heir, so without a current class it is refused
    // even in the same unit. Protected accepts what private does and adds heirs in other units.
    struct Case {
        const char* what;
        tobjectdef* declaring;
        tsymoption visibility;
        tobjectdef *current, *context;
        bool accessible;
    } cases[] = {
        {"public", remote, sp_public, nullptr, nullptr, true},
        {"private elsewhere", remote, sp_private, heir, nullptr, false},
        {"private elsewhere, context there", remote, sp_private, nullptr, remote_peer, true},
        {"private here", local, sp_private, nullptr, nullptr, true},
        {"strict private, own class", local, sp_strictprivate, local, nullptr, true},
        {"strict private, other class", local, sp_strictprivate, stranger, nullptr, false},
        {"strict protected, heir", remote, sp_strictprotected, heir, nullptr, true},
        {"strict protected, stranger", remote, sp_strictprotected, stranger, nullptr, false},
        {"strict protected, no class", local, sp_strictprotected, nullptr, nullptr, false},
        {"protected here", local, sp_protected, nullptr, nullptr, true},
        {"protected elsewhere, stranger", remote, sp_protected, stranger, nullptr, false},
        {"protected elsewhere, heir here", remote, sp_protected, heir, nullptr, true},
        {"protected elsewhere, context there", remote, sp_protected, nullptr, remote_peer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(method(c.declaring, c.visibility)->is_accessible(c.current, c.context),
                  c.accessible);
    }
    // The test made this table and only lent it to the stack, so it has to free it. This comes
    // after the last check, because the remote classes were declared in it.
    TSymtable::free_table(other_unit);
}

TEST_F(ProcdefTest, FullNamesOfRoutines) {
    auto* cls = new tobjectdef(odt_class, "TFoo", nullptr);
    auto* boolean = new torddef(bool8bit, 0, 1);
    auto* sym = new tprocsym("Draw");
    unit->insert(sym);
    auto* pd = new tprocdef(1);
    pd->procsym = sym;
    pd->_class = cls;
    add_para(pd, "X", 1, vs_const, longint());
    pd->rebuild_para_list();
    pd->returndef = boolean;
    // The convention appears in the full name only when this option says that it was stated. The
    // value of proccalloption alone does not print it, as the destructor case below shows after
    // the option is removed.
    pd->procoptions.include(po_hascallingconvention);
    pd->proccalloption = pocall_cdecl;
    EXPECT_EQ(pd->full_name(false), "TFoo.Draw(const LongInt):Boolean;CDecl");
    // The return type is still set, but constructors and destructors are printed without it.
    // Changing the kind back to a function brings ":Boolean" back.
    pd->proctypeoption = potype_constructor;
    EXPECT_EQ(pd->type_description(), "constructor TFoo.Draw(const LongInt);CDecl");
    pd->proctypeoption = potype_destructor;
    pd->procoptions.exclude(po_hascallingconvention);
    EXPECT_EQ(pd->full_name(false), "destructor TFoo.Draw(const LongInt)");
    pd->proctypeoption = potype_function;
    pd->procoptions.include(po_classmethod);
    EXPECT_EQ(pd->full_name(false), "class TFoo.Draw(const LongInt):Boolean");
    // A routine of a class counts as a method pointer without having the option set by hand.
    EXPECT_TRUE(pd->is_method_pointer());

    // A routine nested in another one.
    auto* outer = new tprocdef(1);
    auto* inner_sym = new tprocsym("Inner");
    unit->insert(inner_sym);
    // The local table of the outer routine is on the stack while the inner one is created and so
    // becomes its owner. That makes it a nested routine: it prints with "local", and it is an
    // address only and not a method pointer.
    symtable_stack->push(outer->localst);
    auto* inner = new tprocdef(2);
    symtable_stack->pop(outer->localst);
    inner->procsym = inner_sym;
    EXPECT_EQ(inner->full_name(false), "local Inner");
    EXPECT_TRUE(inner->is_address_only());
    EXPECT_FALSE(inner->is_method_pointer());

    // An operator is stored under an internal name with a "$" in front. The full name turns
    // "$plus" back into the sign that the source uses.
    auto* opsym = new tprocsym("$plus");
    unit->insert(opsym);
    auto* op = new tprocdef(1);
    op->procsym = opsym;
    op->proctypeoption = potype_operator;
    op->returndef = longint();
    EXPECT_EQ(op->full_name(false), "operator +:LongInt");
}

TEST_F(ProcdefTest, AssemblerNamesAreSetOnce) {
    auto* pd = new tprocdef(1);
    pd->set_mangled_name("FOO_BAR");
    EXPECT_EQ(pd->mangled_name(), "FOO_BAR");
    EXPECT_TRUE(pd->procoptions.contains(po_has_mangledname));
    // A second name is refused, since code may already refer to the first one. The exception
    // follows below: in the Mac mode a routine declared in the interface may have its name
    // replaced.
    expect_internal_error([&] { pd->set_mangled_name("OTHER"); }, 200411171);
    current_settings.mode_switches.include(m_mac);
    pd->is_interface_decl = true;
    pd->set_mangled_name("OTHER");
    EXPECT_EQ(pd->mangled_name(), "OTHER");
}

// ---------------------------------------------------------------------------------------------
// Registration, ownership and failures

TEST_F(SymdefTest, DefinitionsAreRegisteredInModuleAndTable) {
    auto* d = new torddef(u8bit, 0, 255);
    // The defid is the index in the module's list, which is how a reference read from a unit file
    // finds its definition.
    EXPECT_EQ(module->def_list.get(d->defid), d);
    EXPECT_EQ(d->owner, unit);
    // Freed while its table is not clearing: only marked, still listed.
    tstoreddef::free_instance(d);
    EXPECT_TRUE(d->defoptions.contains(df_deleted));
    EXPECT_EQ(unit->def_list->index_of(d), unit->def_list->count() - 1);

    // A table made for a with statement cannot own definitions. With nothing else on the stack the
    // new definition has no table to go to, which is an internal error.
    twithsymtable with(d, unit->sym_list.get(), nullptr);
    TSymtablestack only_with;
    only_with.push(&with);
    // The global is swapped for a local stack. It has to be put back before the test ends, because
    // the fixture goes on using it and the local one is destroyed here.
    TSymtablestack* saved = symtable_stack;
    symtable_stack = &only_with;
    expect_internal_error([] { tformaldef f; }, 200602044);
    symtable_stack = saved;
}

TEST_F(SymdefTest, FailuresOfKindsWithoutARule) {
    auto* d = new tformaldef();
    // The first call creates the buffer and the second one fails. Replacing an existing buffer
    // would lose the tokens already recorded.
    expect_internal_error(
        [&] { d->create_generic_token_buffer(), d->create_generic_token_buffer(); }, 200512131);
    auto* err = new terrordef();
    // An erroneous type has no entry in a unit file, so writing one must stop instead of producing
    // a file that cannot be read.
    expect_internal_error([&] { kqu_image([&](Tcompilerkqufile& f) { err->write_to_file(f); }); },
                          200411063);
    const int32_t errors = error_count();
    // Copying is allowed but reported as an error, and the result is again an erroneous type, so
    // the caller can go on with it.
    tstoreddef* copied = err->copy();
    EXPECT_EQ(error_count(), errors + 1);
    EXPECT_EQ(copied->typ, errordef);

    // Kinds outside their enumerations, as a corrupt value would leave them.
    auto* file = tfiledef::create_text();
    // The count of an enumeration is the first value past its last member, so it is the smallest
    // value a switch over the kinds cannot know.
    file->filetyp = static_cast<tfiletyp>(tfiletyp_count);
    expect_internal_error([&] { file->copy(); }, 2004121201);
    auto* str = tstringdef::create_ansi(-1);
    str->stringtype = static_cast<tstringtype>(tstringtype_count);
    expect_internal_error([&] { str->alignment(); }, 200412301);
}

// ---------------------------------------------------------------------------------------------
// Unit files

/// What a definition must look like again after a round trip through a unit file.
std::string describe(tstoreddef* d) {
    // The text is used to compare an original with its copy or its loaded twin. Fields that are
    // not printed here are not compared, so a new field that must survive needs a place in this
    // text or a check of its own.
    std::string text = std::to_string(d->typ) + " #" + std::to_string(d->defid) + " " +
                       d->type_description() + " size " + std::to_string(d->size());
    if (auto* s = dynamic_cast<tsetdef*>(d)) text += " set " + std::to_string(s->settype);
    if (auto* e = dynamic_cast<tenumdef*>(d))
        text += " enum " + std::to_string(e->minval) + ".." + std::to_string(e->maxval) +
                (e->basedef ? " sub" : "");
    if (auto* a = dynamic_cast<tarraydef*>(d))
        text += " elem " + (a->elementdef ? a->elementdef->type_description() : "-");
    // A type without an interface list prints -1 and an empty list prints 0, so losing the list is
    // seen as a difference. The first part of the GUID stands for the whole record.
    if (auto* o = dynamic_cast<tobjectdef*>(d)) {
        text += " obj " + o->objrealname + " vmt " + std::to_string(o->vmt_offset) + " intf " +
                std::to_string(o->implemented_interfaces ? o->implemented_interfaces->count() : -1);
        if (o->iidguid) text += " guid " + std::to_string(o->iidguid->D1);
    }
    // Of the return location only the kind and the register are printed, which is what a test sets
    // by hand.
    if (auto* p = dynamic_cast<tabstractprocdef*>(d))
        text += " proc " + std::to_string(p->proccalloption) + " loc " +
                std::to_string(p->funcretloc[callerside].loc) + "/" +
                std::to_string(p->funcretloc[callerside].register_());
    if (d->generic_token_buf) text += " tokens " + std::to_string(d->generic_token_buf->size());
    return text;
}

TEST_F(SymdefTest, CopiesKeepKindAndValues) {
    auto* byte = new torddef(u8bit, 0, 255);
    auto* colours = new tenumdef();
    colours->set_max(3);
    colours->non_contiguous = true;
    auto* words = new tarraydef(2, 5, longint());
    words->arrayoptions = {ado_IsBitPacked};
    words->elementdef = byte;
    auto* rec = new trecorddef(new trecordsymtable(0));
    // The size is set without fields, and the copy must report the same number through the shared
    // table.
    rec->member_table->set_data_size(12);
    rec->is_union = true;
    const std::vector<tstoreddef*> originals = {
        new torddef(s16bit, -5, 300),
        new tfloatdef(s80real),
        tstringdef::create_short(20),
        tstringdef::create_wide(-1),
        colours,
        tpointerdef::create_far(byte),
        new tclassrefdef(new tobjectdef(odt_class, "TFoo", nullptr)),
        tfiledef::create_typed(byte),
        tfiledef::create_text(),
        new tvariantdef(vt_olevariant),
        new tformaldef(),
        new tundefineddef(),
        words,
        rec,
    };
    // The description without the definition's own number.
    auto values = [](tstoreddef* d) {
        // The number runs from "#" up to the next blank and is cut out, because a copy is
        // registered as a new definition and has its own.
        std::string text = describe(d);
        const size_t hash = text.find('#');
        return text.erase(hash, text.find(' ', hash) - hash);
    };
    for (tstoreddef* d : originals) {
        SCOPED_TRACE(d->type_description());
        tstoreddef* copied = d->copy();
        EXPECT_NE(copied, d);
        EXPECT_EQ(values(copied), values(d));
    }
    // The bounds of an ordinal type are not in the text of describe, so they are compared
    // directly, as are the flags below.
    auto* ord = static_cast<torddef*>(originals[0]->copy());
    EXPECT_EQ(ord->low, -5);
    EXPECT_EQ(ord->high, 300);
    EXPECT_TRUE(static_cast<tenumdef*>(colours->copy())->non_contiguous);
    // Index 5 is the far pointer in the list above, so a new entry before it would shift this
    // number.
    EXPECT_TRUE(static_cast<tpointerdef*>(originals[5]->copy())->is_far);
    auto* rec_copy = static_cast<trecorddef*>(rec->copy());
    EXPECT_EQ(rec_copy->member_table, rec->member_table); // shared members
    EXPECT_TRUE(rec_copy->is_union);
}

TEST_F(SymdefTest, InlineRoutinesRegainTheirOptionWhenResolved) {
    auto* pd = new tprocdef(1);
    pd->procoptions.include(po_has_inlininginfo);
    pd->inlininginfo = std::make_unique<tinlininginfo>();
    pd->inlininginfo->flags = 5;
    // The test calls this itself because write_defs builds only the references of the interface
    // part.
    pd->build_deref_impl();
    const bytes image = write_defs({pd});
    // The entry is read by hand and not through read_defs, which would resolve both parts at once.
    // The test has to look at the routine between the two steps.
    Tcompilerkqufile f("");
    ASSERT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
    ASSERT_EQ(f.read_entry(), entry_procdef);
    std::unique_ptr<tprocdef> back(new tprocdef(f));
    // The inlining data is there right after loading, but the option stays off until
    // resolve_deref_impl has run. Code that asks the option does not take the routine for
    // inlinable before that.
    EXPECT_FALSE(back->procoptions.contains(po_has_inlininginfo));
    ASSERT_TRUE(back->inlininginfo);
    EXPECT_EQ(back->inlininginfo->flags, 5u);
    // A routine with inlining data also gets its local table back. One without it has none after
    // loading, as the test of the routine options shows.
    EXPECT_NE(back->localst, nullptr);
    back->resolve_deref();
    EXPECT_FALSE(back->procoptions.contains(po_has_inlininginfo));
    back->resolve_deref_impl();
    EXPECT_TRUE(back->procoptions.contains(po_has_inlininginfo));
}

TEST_F(SymdefTest, LoadedExportedRoutinesGoToTheDefFile) {
    // Three routines cover the choice: one exported with a name set by hand, one exported whose
    // name is derived from its symbol, and one that is not exported and must not appear.
    auto* named = new tprocdef(1);
    named->procoptions.include(po_exports);
    named->set_mangled_name("KEPT_NAME");
    auto* later = new tprocdef(1);
    later->procoptions.include(po_exports);
    later->procsym = new tprocsym("Later");
    unit->insert(later->procsym);
    later->procsym->add_procdef(later);
    auto* internal = new tprocdef(1);
    internal->set_mangled_name("INTERNAL");
    const bytes image = write_defs({named, later, internal});
    // No name was set for this routine, so mangled_name derives it. The loaded copy has to arrive
    // at the same text.
    const std::string later_name = later->mangled_name();
    const tsysteminfo saved_target = target_info;
    // Lines are written only when the switch asks for the file and the target needs exports.
    // Either condition alone leaves the file empty.
    struct Case {
        bool deffile_switch, target_needs_exports;
        std::vector<std::string> lines;
    } cases[] = {
        {true, true, {"KEPT_NAME", later_name}},
        {false, true, {}},
        {true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.deffile_switch << c.target_needs_exports);
        // Both sets are emptied in each round, so a flag from the round before cannot decide this
        // one.
        current_settings.global_switches = {};
        if (c.deffile_switch) current_settings.global_switches.include(cs_link_deffile);
        target_info.flags = {};
        if (c.target_needs_exports) target_info.flags.include(tf_need_export);
        def_file = std::make_unique<tdeffile>("exports.def");
        // The loaded definitions are dropped at once. Loading them is what adds the export lines.
        read_defs(image);
        std::vector<std::string> lines;
        while (!def_file->export_lines.is_empty())
            lines.push_back(def_file->export_lines.take_first_string());
        std::vector<std::string> expected = c.lines;
        // Both lists are sorted because the order of the lines is not part of what is tested.
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);
        // The file object is a global and must not outlive its round, or lines from one case could
        // reach the next.
        def_file.reset();
    }
    // The target description is a global too, and later tests depend on the flags it had before.
    target_info = saved_target;
}

TEST_F(SymdefTest, EveryKindSurvivesAUnitFile) {
    // With packing 1 the set up to 99 keeps its maximum and takes 13 bytes. Under packing 0 it
    // would become an ordinary set of 32 bytes and test less.
    current_settings.set_packing = 1;
    auto* byte = new torddef(u8bit, 0, 255);
    auto* colours = new tenumdef();
    colours->set_max(5);
    auto* intf = new tobjectdef(odt_interfacecom, "IFoo", nullptr);
    // The value is set because describe prints this part of the GUID, and a value other than zero
    // shows that it was read and not just initialised.
    intf->iidguid->D1 = 0x12345678;
    auto* cls = new tobjectdef(odt_class, "TFoo", nullptr);
    cls->insert_vmt_field();
    cls->implemented_interfaces->add(new TImplementedInterface(intf));
    auto* open = new tarraydef(0, -1, longint());
    open->set_element_def(byte);
    auto* pv = new tprocvardef(1);
    pv->proccalloption = pocall_stdcall;
    // The return location is filled in by hand together with the option for explicit locations.
    // Both its kind and its register appear in describe and must come back from the file.
    pv->procoptions.include(po_explicitparaloc);
    reset_location(pv->funcretloc[callerside], LOC_REGISTER, OS_32);
    pv->funcretloc[callerside].register_() = 0x01000002;
    auto* generic = new tformaldef();
    // The token buffer goes with this option. 600 bytes are written to it, and the check after
    // loading compares their number, not their contents.
    generic->defoptions.include(df_generic);
    generic->create_generic_token_buffer();
    std::vector<uint8_t> tokens(600, 7);
    generic->generic_token_buf->write(tokens.data(), static_cast<int32_t>(tokens.size()));
    // The checks at the end use positions in this list: 0 is the byte type, 7 the enumeration, 8
    // its subrange, 11 the pointer, 22 the interface and 23 the class. A new kind should go at the
    // end. The class reference at 13 comes before its class, so a reference to a later entry is
    // covered as well.
    std::vector<tstoreddef*> defs = {
        byte,
        new torddef(s64bit, INT64_MIN, INT64_MAX),
        new tfloatdef(s80real),
        tstringdef::create_short(10),
        tstringdef::create_long(-1),
        tstringdef::create_ansi(-1),
        tstringdef::create_wide(-1),
        colours,
        tenumdef::create_subrange(colours, 1, 3),
        new tsetdef(byte, 99),
        new tsetdef(colours, 5),
        new tpointerdef(byte),
        tpointerdef::create_far(byte),
        new tclassrefdef(cls),
        tfiledef::create_text(),
        tfiledef::create_typed(byte),
        tfiledef::create_untyped(),
        generic,
        new tvariantdef(vt_olevariant),
        new tundefineddef(),
        open,
        new trecorddef(new trecordsymtable(0)),
        intf,
        cls,
        pv,
    };
    // The texts are taken before anything is loaded. They contain the defid, so each loaded
    // definition must also come back under the number of its original, and that number then leads
    // to the loaded copy in the current module.
    std::vector<std::string> expected;
    for (tstoreddef* d : defs)
        expected.push_back(describe(d));
    const bytes image = write_defs(defs);
    auto loaded = read_defs(image);
    // An ASSERT is needed here because the lines below index the loaded list with fixed positions.
    ASSERT_EQ(loaded.size(), defs.size());
    for (size_t i = 0; i < defs.size(); ++i)
        EXPECT_EQ(describe(loaded[i].get()), expected[i]);
    // References lead to the loaded copies.
    EXPECT_EQ(static_cast<tpointerdef*>(loaded[11].get())->pointeddef, loaded[0].get());
    EXPECT_EQ(static_cast<tenumdef*>(loaded[8].get())->basedef, loaded[7].get());
    auto* loaded_cls = static_cast<tobjectdef*>(loaded[23].get());
    EXPECT_EQ(
        static_cast<TImplementedInterface*>(loaded_cls->implemented_interfaces->get(0))->intfdef,
        loaded[22].get());
}

TEST_F(SymdefTest, RoutinesKeepTheirOptionsThroughAUnitFile) {
    auto* pd = new tprocdef(2);
    pd->set_mangled_name("TESTUNIT_RUN$LONGINT");
    // The message text and the library name are each set together with the option that announces
    // them. Setting a field without its option would not describe a routine the compiler itself
    // produces.
    pd->procoptions.include(po_msgstr);
    pd->messageinf_str = "hello";
    pd->procoptions.include(po_has_importdll);
    pd->import_dll = "libc";
    pd->extnumber = 7;
    pd->proctypeoption = potype_function;
    auto loaded = read_defs(write_defs({pd}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* back = static_cast<tprocdef*>(loaded[0].get());
    // The field is read directly. A call of mangled_name could derive a name and hide that none
    // was loaded.
    EXPECT_EQ(back->mangledname, "TESTUNIT_RUN$LONGINT");
    EXPECT_EQ(back->messageinf_str, "hello");
    EXPECT_EQ(back->import_dll, "libc");
    EXPECT_EQ(back->extnumber, 7);
    EXPECT_EQ(back->proctypeoption, potype_function);
    // The level was given to the constructor and belongs to the parameter table, so this shows
    // that the table was written with its level.
    EXPECT_EQ(back->parast->level, 2);
    // A routine from a unit file is complete: it does not wait for a body, and without inlining
    // data it has no local table.
    EXPECT_FALSE(back->is_forward_decl);
    EXPECT_EQ(back->localst, nullptr);
}

TEST_F(SymdefTest, CorruptDefinitionEntriesAreFatal) {
    // Payload offsets inside the first entry (after the 40-byte header and the 6-byte entry
    // header): defid 0-3, type symbol 4-7, options 8-11, then the kind's fields.
    constexpr size_t payload = 46;
    // Numbers are stored with the lowest byte first. Four bytes of 0xff make the defid -1, and a
    // last byte of 0x40 makes it 1073741824. The float kind 6 is the first after the six kinds,
    // and the file kind 3 the first after three. A last byte of 0x80 turns the set size negative.
    // The patch of the token count announces 256 bytes in an entry that has none.
    struct Case {
        const char* what;
        std::function<tstoreddef*()> make;
        size_t offset;
        std::vector<uint8_t> patch;
    } cases[] = {
        {"negative defid", [] { return new torddef(u8bit, 0, 1); }, 0, {0xff, 0xff, 0xff, 0xff}},
        {"huge defid", [] { return new torddef(u8bit, 0, 1); }, 0, {0, 0, 0, 0x40}},
        {"ordinal kind", [] { return new torddef(u8bit, 0, 1); }, 12, {200}},
        {"float kind", [] { return new tfloatdef(s32real); }, 12, {6}},
        {"file kind", [] { return tfiledef::create_text(); }, 12, {3}},
        {"set size", [] { return new tsetdef(nullptr, 99); }, 17, {0, 0, 0, 0x80}},
        {"generic token count",
         [] {
             // The option is what puts a token count in the entry. No buffer is created, so the
             // count is the only part to be damaged.
             auto* d = new tformaldef();
             d->defoptions.include(df_generic);
             return d;
         },
         12,
         {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The definition is made inside the loop, so each image holds just this one entry and the
        // fixed offsets apply to it.
        bytes image = write_defs({c.make()});
        // The patch replaces bytes and does not change the length. The size of the entry stays
        // right, and the one damaged field has to be noticed on its own.
        std::copy(c.patch.begin(), c.patch.end(), image.begin() + payload + c.offset);
        expect_abort([&] { read_defs(image); }, read_error_text);
    }
}

TEST_F(SymdefTest, CountsBeyondTheFileStopAtTheCount) {
    // A damaged entry size claims far more than the file holds, and the file ends right after a
    // count that the claimed size would allow. The reader must refuse the count itself instead
    // of reading (and building) what it announces until the file runs dry.
    struct Case {
        const char* what;
        // The definition is created when its case runs, under the fixture's unit. The matching
        // constructor is named separately because the entry is read directly here and not through
        // the switch in read_defs.
        std::function<tstoreddef*()> make;
        std::function<tstoreddef*(Tcompilerkqufile&)> load;
        int32_t count;
    };
    // Both kinds are chosen because their entry ends with a count: the interfaces of a class and
    // the tokens of a generic type. The announced 100000 is small enough for the claimed entry
    // size, so a check against that size alone would let it pass.
    const Case cases[] = {
        {"interface count", [] { return new tobjectdef(odt_class, "TC", nullptr); },
         [](Tcompilerkqufile& f) { return new tobjectdef(f); }, 100000},
        {"generic token count",
         [] {
             auto* d = new tformaldef();
             d->defoptions.include(df_generic);
             return d;
         },
         [](Tcompilerkqufile& f) { return new tformaldef(f); }, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The helper changes the sizes and leaves the count alone. The loop below then writes the
        // count over the last four bytes, lowest byte first, so 100000 becomes a0 86 01 00.
        bytes image = unittest::claim_beyond_file(write_defs({c.make()}));
        // The count is the last field of the entry.
        for (int i = 0; i < 4; ++i)
            image[image.size() - 4 + i] = static_cast<uint8_t>(c.count >> (8 * i));
        Tcompilerkqufile f("");
        ASSERT_TRUE(f.open_memory(image.data(), static_cast<int32_t>(image.size())));
        // The entry number has to be read first, because the constructor expects to start at the
        // payload.
        ASSERT_NE(f.read_entry(), 0);
        // The constructor is expected to stop with the read error, so delete is not reached. It is
        // there so that a reader that wrongly succeeds fails the test without leaking the object
        // as well.
        expect_abort([&] { delete c.load(f); }, read_error_text);
        // Stopped at the count: nothing it announces was read.
        EXPECT_EQ(f.entry_pos,
                  static_cast<int32_t>(image.size() - unittest::first_entry_payload));
    }
}

} // namespace
} // namespace kqc
