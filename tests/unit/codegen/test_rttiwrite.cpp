// Tests of the RTTI writer: the bytes of full records and initialisation tables for each kind
// of type, assembled and read back from the object file; published properties with every kind
// of access; which records a request writes, in which order, and which it leaves to other
// modules; and the end-of-module type tables of a unit's interface and implementation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/ptype.h"
#include "symbols/psystem.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/unit/codegen/rtti_fixture.h"

namespace kqc {
namespace {

using namespace rttitest;

/// The declarations most tests read: one or more types of each kind.
const char* const declarations =
    "{$M+}\n"
    "type\n"
    "  TColor = (Red, Green, Blue);\n"
    "  TGreens = Green..Blue;\n"
    "  TWide = (W0, W1 = 300);\n"
    "  TRange = -5..1000;\n"
    "  THuge = -5000000000..5000000000;\n"
    "  TFlags = set of TColor;\n"
    "  TName = string[20];\n"
    "  TVec = array[1..3] of Word;\n"
    "  TList = array of AnsiString;\n"
    "  TRec = record Count: LongInt; Name: AnsiString; Tag: Byte; end;\n"
    "  TOuter = record A: array[0..1] of Byte; end;\n"
    "  TBits = bitpacked record A: 0..3; B: Boolean; end;\n"
    "  TObj = object A: LongInt; S: AnsiString; end;\n"
    "  TObjChild = object(TObj) B: Byte; T: AnsiString; end;\n"
    "  TObjInherited = object(TObj) C: Byte; end;\n"
    "  TProc = procedure(a: LongInt);\n"
    "  TEvent = procedure(var X: LongInt; const S: AnsiString) of object;\n"
    "  TInOrder = procedure(var X: LongInt; const S: AnsiString) of object;\n"
    "  TCEvent = procedure(a: Byte; out b: Word) of object; cdecl;\n"
    "  TGetter = function: LongInt of object;\n"
    "  IFoo = interface ['{01234567-89AB-CDEF-0123-456789ABCDEF}'] end;\n"
    "  INone = interface end;\n"
    "  TBase = class\n"
    "  private FCount: LongInt; FName: AnsiString; FSelf: TBase;\n"
    "    function GetName: AnsiString;\n"
    "    procedure SetCount(v: LongInt); virtual;\n"
    "  published\n"
    "    property Count: LongInt read FCount write SetCount default 7;\n"
    "    property Name: AnsiString read GetName stored False;\n"
    "    property Me: TBase read FSelf;\n"
    "  end;\n"
    "  TDerived = class(TBase)\n"
    "    function GetExtra(i: LongInt): Byte;\n"
    "  published\n"
    "    property Count;\n"
    "    property Extra: Byte index 3 read GetExtra;\n"
    "  end;\n"
    "  TPair = record A: Byte; B: LongInt; end;\n"
    "  TPaths = class\n"
    "  private FPair: TPair; FArr: array[1..3] of Word;\n"
    "  published\n"
    "    property B: LongInt read FPair.B;\n"
    "    property Second: Word read FArr[2];\n"
    "  end;\n"
    "{$M-}\n"
    "  TPlain = class end;\n"
    "{$M+}\n"
    "  TKid = class(TPlain) end;\n";

class RttiRecords : public RttiFixture {
  protected:
    void SetUp() override {
        RttiFixture::SetUp();
        ASSERT_TRUE(declare(declarations)) << all_lines();
    }

    /// The full or initialisation record of the type named `name`, written now.
    std::string written(const std::string& name, trttitype rt) {
        tdef* def = type_of(name);
        rtti_writer.write_rtti(def, rt);
        return rt == fullrtti ? full_name(def) : init_name(def);
    }

    tsym* member(const std::string& type, const std::string& name) {
        auto* def = static_cast<tabstractrecorddef*>(type_of(type));
        return static_cast<tsym*>(def->member_table->find(upper_string(name)));
    }
    uint32_t offset_of(const std::string& type, const std::string& field) {
        return uint32_t(static_cast<tfieldvarsym*>(member(type, field))->fieldoffset);
    }
    /// The assembler name of the first routine of method `name` of `type`.
    std::string routine_name(const std::string& type, const std::string& name) {
        return static_cast<tprocsym*>(member(type, name))->get_procdef(0)->mangled_name();
    }

    std::string unit_name() const { return current_module->real_module_name; }
};

TEST_F(RttiRecords, FullRecordOfEachKind) {
    tdef* color = type_of("TColor");
    tdef* anonymous_array = static_cast<tfieldvarsym*>(member("TOuter", "A"))->vardef;
    const std::string void_name = predef_void->typesym->real_name();
    // The ARM target takes both conventions as its default, so they are set here.
    static_cast<tprocvardef*>(type_of("TInOrder"))->proccalloption = pocall_pascal;
    const std::string in_order = written("TInOrder", fullrtti);
    struct tcase {
        std::string symbol;
        tlayout layout;
    };
    const std::vector<tcase> cases = {
        {written("TColor", fullrtti),
         {u8(3), str("TColor"), align4, u8(1), align4, u32(0), u32(2), u32(0), str("Red"),
          str("Green"), str("Blue"), u8(0)}},
        // A subrange names its base and lists the base's members from its own first one on.
        {written("TGreens", fullrtti),
         {u8(3), str("TGreens"), align4, u8(1), align4, u32(1), u32(2), addr(full_name(color)),
          str("Green"), str("Blue"), u8(0)}},
        {written("TWide", fullrtti),
         {u8(3), str("TWide"), align4, u8(3), align4, u32(0), u32(300), u32(0), str("W0"),
          str("W1"), u8(0)}},
        {written("TRange", fullrtti),
         {u8(1), str("TRange"), align4, u8(2), align4, u32(uint32_t(-5)), u32(1000)}},
        // The full 64-bit range, not the declared bounds.
        {written("THuge", fullrtti),
         {u8(19), str("THuge"), align4, u64(uint64_t(INT64_MIN)), u64(uint64_t(INT64_MAX))}},
        {written("TFlags", fullrtti),
         {u8(5), str("TFlags"), align4, u8(5), align4, addr(full_name(color))}},
        {written("TName", fullrtti), {u8(7), str("TName"), u8(20), align4}},
        {written("TVec", fullrtti),
         {u8(12), str("TVec"), align4, u32(2), u32(3), addr(full_name(predef_word)),
          u32(uint32_t(predef_word->variant_type_code()))}},
        {written("TList", fullrtti),
         {u8(21), str("TList"), align4, u32(4), addr(full_name(predef_ansistring)),
          u32(uint32_t(predef_ansistring->variant_type_code()))}},
        {written("TRec", fullrtti),
         {u8(13), str("TRec"), align4, u32(12), u32(3), addr(full_name(predef_longint)), u32(0),
          addr(full_name(predef_ansistring)), u32(4), addr(full_name(predef_byte)), u32(8)}},
        {written("TOuter", fullrtti),
         {u8(13), str("TOuter"), align4, u32(2), u32(1), addr(full_name(anonymous_array)), u32(0)}},
        // A type without a type symbol has the empty name.
        {full_name(anonymous_array),
         {u8(12), u8(0), align4, u32(1), u32(2), addr(full_name(predef_byte)),
          u32(uint32_t(predef_byte->variant_type_code()))}},
        {written("TBits", fullrtti), {u8(0), str("TBits")}},
        {written("TProc", fullrtti), {u8(23), str("TProc")}},
        // The parameters last first, but for the Pascal and register conventions.
        {written("TEvent", fullrtti),
         {u8(6), str("TEvent"), align4, u8(0), u8(2), u8(2), str("S"), str("AnsiString"), u8(1),
          str("X"), str("LongInt"), str(void_name)}},
        {in_order,
         {u8(6), str("TInOrder"), align4, u8(0), u8(2), u8(1), str("X"), str("LongInt"), u8(2),
          str("S"), str("AnsiString"), str(void_name)}},
        {written("TCEvent", fullrtti),
         {u8(6), str("TCEvent"), align4, u8(0), u8(2), u8(32), str("b"), str("Word"), u8(0),
          str("a"), str("Byte"), str(void_name)}},
        {written("TGetter", fullrtti),
         {u8(6), str("TGetter"), align4, u8(1), u8(0), str("LongInt")}},
        {written("IFoo", fullrtti),
         {u8(14), str("IFoo"), align4, u32(0), u32(9), align4, u32(0x01234567), u16(0x89AB),
          u16(0xCDEF), u8(0x01), u8(0x23), u8(0x45), u8(0x67), u8(0x89), u8(0xAB), u8(0xCD),
          u8(0xEF), str(unit_name()), align4, str("{01234567-89AB-CDEF-0123-456789ABCDEF}"),
          align4}},
        // An empty GUID string still counts as one.
        {written("INone", fullrtti),
         {u8(14), str("INone"), align4, u32(0), u32(9), align4, u32(0), u16(0), u16(0), u32(0),
          u32(0), str(unit_name()), align4, u8(0), align4}},
        // The parent cannot have published members: no parent record.
        {written("TKid", fullrtti),
         {u8(15), str("TKid"), align4, addr(static_cast<tobjectdef*>(type_of("TKid"))->vmt_mangled_name()),
          u32(0), u16(0), str(unit_name()), align4, u16(0), align4}},
    };
    const tobjectimage image = assemble();
    for (const tcase& c : cases)
        EXPECT_EQ(compare_record(image, c.symbol, c.layout), "") << c.symbol << "\n" << image.text;
}

TEST_F(RttiRecords, InitialisationTablesListOnlyManagedFields) {
    struct tcase {
        std::string symbol;
        tlayout layout;
    };
    const std::vector<tcase> cases = {
        {written("TRec", initrtti),
         {u8(13), str("TRec"), align4, u32(12), u32(1), addr(init_name(predef_ansistring)),
          u32(4)}},
        // A class's values are references: size 4, the fields of the instance in the table.
        {written("TBase", initrtti),
         {u8(15), str("TBase"), align4, u32(4), u32(1), addr(init_name(predef_ansistring)),
          u32(offset_of("TBase", "FName"))}},
        {written("TObj", initrtti),
         {u8(16), str("TObj"), align4, u32(uint32_t(type_of("TObj")->size())), u32(1),
          addr(init_name(predef_ansistring)), u32(offset_of("TObj", "S"))}},
        // An object's values hold its ancestors' fields: they come first in its table, and
        // inheriting a managed field is enough to need a table.
        {written("TObjChild", initrtti),
         {u8(16), str("TObjChild"), align4, u32(uint32_t(type_of("TObjChild")->size())), u32(2),
          addr(init_name(predef_ansistring)), u32(offset_of("TObj", "S")),
          addr(init_name(predef_ansistring)), u32(offset_of("TObjChild", "T"))}},
        {written("TObjInherited", initrtti),
         {u8(16), str("TObjInherited"), align4, u32(uint32_t(type_of("TObjInherited")->size())),
          u32(1), addr(init_name(predef_ansistring)), u32(offset_of("TObj", "S"))}},
        {written("IFoo", initrtti), {u8(14), str("IFoo"), align4, u32(4)}},
        {written("TList", initrtti),
         {u8(21), str("TList"), align4, u32(4), addr(init_name(predef_ansistring)),
          u32(uint32_t(predef_ansistring->variant_type_code()))}},
    };
    const tobjectimage image = assemble();
    for (const tcase& c : cases)
        EXPECT_EQ(compare_record(image, c.symbol, c.layout), "") << c.symbol << "\n" << image.text;
}

// Field offsets, static and virtual methods, constants for missing specifiers, a property of
// the class's own type, a redeclared property with its ancestor's access and name index, and an
// indexed one.
TEST_F(RttiRecords, PublishedPropertiesWithEveryAccessKind) {
    auto* base = static_cast<tobjectdef*>(type_of("TBase"));
    auto* derived = static_cast<tobjectdef*>(type_of("TDerived"));
    tprocdef* set_count = static_cast<tprocsym*>(member("TBase", "SetCount"))->get_procdef(0);
    const uint32_t set_count_slot = uint32_t(base->vmt_method_offset(set_count->extnumber));
    const std::string base_symbol = written("TBase", fullrtti);
    const std::string derived_symbol = written("TDerived", fullrtti);
    const tlayout count = {addr(full_name(predef_longint)), u32(offset_of("TBase", "FCount")),
                           u32(set_count_slot), u32(1), u32(0), u32(7), u16(0),
                           // field read, virtual write, constant stored
                           u8(0 | 2 << 2 | 3 << 4), str("Count"), align4};
    tlayout base_layout = {u8(15), str("TBase"), align4, addr(base->vmt_mangled_name()), u32(0),
                           u16(3), str(unit_name()), align4, u16(3), align4};
    base_layout.insert(base_layout.end(), count.begin(), count.end());
    for (const tpiece& p : tlayout{
             addr(full_name(predef_ansistring)), addr(routine_name("TBase", "GetName")), u32(0),
             u32(0), u32(0), u32(0), u16(1), u8(1 | 3 << 2 | 3 << 4), str("Name"), align4,
             addr(base_symbol), u32(offset_of("TBase", "FSelf")), u32(0), u32(1), u32(0), u32(0),
             u16(2), u8(0 | 3 << 2 | 3 << 4), str("Me"), align4})
        base_layout.push_back(p);
    tlayout derived_layout = {u8(15),           str("TDerived"), align4,
                              addr(derived->vmt_mangled_name()), addr(base_symbol),
                              u16(4),           str(unit_name()), align4,
                              u16(2),           align4};
    derived_layout.insert(derived_layout.end(), count.begin(), count.end());
    for (const tpiece& p : tlayout{addr(full_name(predef_byte)),
                                   addr(routine_name("TDerived", "GetExtra")), u32(0), u32(1),
                                   u32(3), u32(0), u16(3), u8(64 | 1 | 3 << 2 | 3 << 4),
                                   str("Extra"), align4})
        derived_layout.push_back(p);

    const tobjectimage image = assemble();
    EXPECT_EQ(compare_record(image, base_symbol, base_layout), "") << image.text;
    EXPECT_EQ(compare_record(image, derived_symbol, derived_layout), "") << image.text;
}

// A path through a record field or an array element adds up the offsets; the element's index
// counts from the array's first one.
TEST_F(RttiRecords, FieldPathsAddUpTheirOffsets) {
    auto* pair = static_cast<trecorddef*>(type_of("TPair"));
    const uint32_t b_offset =
        offset_of("TPaths", "FPair") +
        uint32_t(static_cast<tfieldvarsym*>(pair->member_table->find("B"))->fieldoffset);
    const uint32_t second_offset = offset_of("TPaths", "FArr") + 1 * 2;
    const std::string symbol = written("TPaths", fullrtti);
    const uint8_t flags = 0 | 3 << 2 | 3 << 4;
    const tlayout layout = {
        u8(15), str("TPaths"), align4, addr(static_cast<tobjectdef*>(type_of("TPaths"))->vmt_mangled_name()),
        u32(0), u16(2), str(unit_name()), align4, u16(2), align4,
        addr(full_name(predef_longint)), u32(b_offset), u32(0), u32(1), u32(0), u32(0), u16(0),
        u8(flags), str("B"), align4,
        addr(full_name(predef_word)), u32(second_offset), u32(0), u32(1), u32(0), u32(0), u16(1),
        u8(flags), str("Second"), align4};
    const tobjectimage image = assemble();
    EXPECT_EQ(compare_record(image, symbol, layout), "") << image.text;
}

// Each record once, the records it refers to first, and only the records of this module's
// types: the others are external symbols.
TEST_F(RttiRecords, ReferencedRecordsComeFirstAndEachIsWrittenOnce) {
    written("TDerived", fullrtti);
    written("TDerived", fullrtti);
    written("TBase", fullrtti);
    written("TKid", fullrtti);
    written("TFlags", initrtti);
    rtti_writer.write_rtti(predef_longint, fullrtti);
    rtti_writer.write_rtti(predef_ansistring, initrtti);
    EXPECT_EQ(defined_symbols(),
              (std::vector<std::string>{
                  full_name(type_of("TBase")), full_name(type_of("TDerived")),
                  full_name(type_of("TPlain")), full_name(type_of("TKid")),
                  init_name(type_of("TColor")), init_name(type_of("TFlags"))}));
}

class RttiKinds : public RttiFixture {
  protected:
    /// `def` under the name `name` in the unit, written now; its record's symbol.
    std::string named(tdef* def, const std::string& name, trttitype rt = fullrtti) {
        unit->insert(new ttypesym(name, def));
        rtti_writer.write_rtti(def, rt);
        return rt == fullrtti ? full_name(def) : init_name(def);
    }
};

TEST_F(RttiKinds, OrdinalKindsAndBoundsByOrdinalType) {
    struct tcase {
        tordtype ordtype;
        int64_t low, high;
        uint8_t kind, ordinal_kind;
    };
    const std::vector<tcase> ordinals = {
        {s8bit, -128, 127, 1, 0},      {u8bit, 0, 255, 1, 1},     {s16bit, -3, 3, 1, 2},
        {u16bit, 0, 65535, 1, 3},      {s32bit, -7, 7, 1, 4},     {u32bit, 0, 0xFFFFFFFF, 1, 5},
        {bool8bit, 0, 1, 18, 1},       {bool16bit, 0, 1, 1, 3},   {bool32bit, 0, 1, 1, 5},
        {bool64bit, 0, 1, 1, 1},       {uchar, 0, 255, 2, 1},     {uwidechar, 0, 65535, 17, 3},
        {scurrency, -10, 10, 1, 1},
    };
    std::vector<std::pair<std::string, tlayout>> cases;
    for (size_t i = 0; i < ordinals.size(); ++i) {
        const tcase& c = ordinals[i];
        const std::string name = "TOrd" + std::to_string(i);
        cases.push_back({named(new torddef(c.ordtype, c.low, c.high), name),
                         {u8(c.kind), str(name), align4, u8(c.ordinal_kind), align4,
                          u32(uint32_t(c.low)), u32(uint32_t(c.high))}});
    }
    cases.push_back({named(new torddef(u64bit, 3, 9), "TQ"),
                     {u8(20), str("TQ"), align4, u64(0), u64(~uint64_t(0))}});
    cases.push_back({named(new tfloatdef(s80real), "TExt"), {u8(4), str("TExt"), align4, u8(2)}});
    // Long, ansi and wide strings: the kind and the name only.
    cases.push_back({named(tstringdef::create_long(-1), "TLong"), {u8(8), str("TLong")}});
    cases.push_back({named(tstringdef::create_ansi(-1), "TAnsi"), {u8(9), str("TAnsi")}});
    cases.push_back({named(tstringdef::create_wide(-1), "TWideS"), {u8(10), str("TWideS")}});
    // A variant record is the kind byte alone.
    cases.push_back({named(new tvariantdef(vt_normalvariant), "TVar"), {u8(11)}});
    const std::string long_name(255, 'N');
    cases.push_back({named(new torddef(u8bit, 0, 9), long_name),
                     {u8(1), str(long_name), align4, u8(1), align4, u32(0), u32(9)}});
    const tobjectimage image = assemble();
    for (const auto& [symbol, layout] : cases)
        EXPECT_EQ(compare_record(image, symbol, layout), "") << symbol << "\n" << image.text;
}

// Only an interface without any GUID text has flags 1.
TEST_F(RttiKinds, InterfaceWithoutGuidText) {
    ASSERT_TRUE(declare("type IBare = interface end;\n")) << all_lines();
    auto* bare = static_cast<tobjectdef*>(type_of("IBare"));
    bare->iidstr.reset();
    rtti_writer.write_rtti(bare, fullrtti);
    const tobjectimage image = assemble();
    EXPECT_EQ(compare_record(image, full_name(bare),
                             {u8(14), str("IBare"), align4, u32(0), u32(1), align4, u32(0), u16(0),
                              u16(0), u32(0), u32(0), str(current_module->real_module_name),
                              align4, u8(0), align4}),
              "")
        << image.text;
}

// A C++ class has no record layout of its own: it gets the unknown record, as the end of a
// module asks for every type named in a unit's interface.
TEST_F(RttiKinds, CppClassGetsTheUnknownRecord) {
    ASSERT_TRUE(declare("type TCpp = cppclass end;\n")) << all_lines();
    write_type_tables(unit);
    tdef* cpp = type_of("TCpp");
    EXPECT_EQ(defined_symbols(), (std::vector<std::string>{init_name(cpp), full_name(cpp)}));
    const tobjectimage image = assemble();
    EXPECT_EQ(compare_record(image, init_name(cpp), {u8(0), str("TCpp")}), "") << image.text;
    EXPECT_EQ(compare_record(image, full_name(cpp), {u8(0), str("TCpp")}), "") << image.text;
}

// The interface of a unit gets both records of every type it names; the implementation only
// the initialisation tables of managed types and the records something asked for.
TEST_F(RttiKinds, TypeTablesOfInterfaceAndImplementation) {
    ASSERT_TRUE(declare("type TPublic = (P0, P1);\n")) << all_lines();
    auto* implementation = new tstaticsymtable("U", unit->module_id);
    module->localsymtable = implementation;
    symtable_stack->push(implementation);
    const bool read = declare("type TAsked = (A0, A1); TQuiet = (Q0); TManaged = record S: AnsiString; end;\n");
    symtable_stack->pop(implementation);
    ASSERT_TRUE(read) << all_lines();
    tdef* asked = static_cast<ttypesym*>(implementation->find("TASKED"))->typedef_;
    tdef* managed = static_cast<ttypesym*>(implementation->find("TMANAGED"))->typedef_;
    rtti_writer.rtti_label(asked, fullrtti);
    write_type_tables(unit);
    write_type_tables(implementation);
    tdef* pub = type_of("TPublic");
    EXPECT_EQ(defined_symbols(),
              (std::vector<std::string>{init_name(pub), full_name(pub), full_name(asked),
                                        init_name(managed)}));
    module->localsymtable = nullptr;
    TSymtable::free_table(implementation);
}

} // namespace
} // namespace kqc
