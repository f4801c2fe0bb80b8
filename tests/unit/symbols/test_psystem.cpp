// Tests of the built-in types and routines of the system unit: creation order, sizes and
// bounds, the names and their definitions, finding them again in a loaded system unit, and the
// class tables.
#include "symbols/psystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "asmout/aasmtai.h"
#include "infra/basicutils.h"
#include "nodes/node.h"
#include "tests/unit/symbols/unit_fixture.h"

namespace kqc {
namespace {

// The system unit of the shared fixture, looked at through its names.
class SystemUnit : public BuiltinTypes {
  protected:
    // The lookup depends on case: internal names are filed in lower case and public names in upper
    // case, so "byte" and "BYTE" are two symbols in one table. A missing name or a symbol that is
    // not a type gives null, which fails the comparison in the caller instead of crashing.
    static tdef* type_named(const std::string& key) {
        auto* sym = static_cast<tsym*>(system_unit_symtable->find(key));
        return sym && sym->typ == typesym ? static_cast<ttypesym*>(sym)->typedef_ : nullptr;
    }
};

struct OrdCase {
    // The address of the global variable is kept, so the loop reads the current value and can
    // report a null one together with its key.
    torddef** def;
    const char* key; // the internal name
    tordtype ordtype;
    int64_t low;
    int64_t high;
    int32_t size;
};

TEST_F(SystemUnit, OrdinalTypesHaveTheirKindBoundsAndSize) {
    // Bounds are signed 64-bit values. The upper bound of qword has all 64 bits set and therefore
    // reads as -1, while that of ulong still fits as 4294967295. The wider booleans differ only in
    // size, their bounds stay 0 and 1.
    const std::vector<OrdCase> cases = {
        {&predef_void, "void", uvoid, 0, 0, 0},
        {&predef_byte, "byte", u8bit, 0, 255, 1},
        {&predef_shortint, "shortint", s8bit, -128, 127, 1},
        {&predef_word, "word", u16bit, 0, 65535, 2},
        {&predef_smallint, "smallint", s16bit, -32768, 32767, 2},
        {&predef_ulong, "ulong", u32bit, 0, 4294967295LL, 4},
        {&predef_longint, "longint", s32bit, INT32_MIN, INT32_MAX, 4},
        {&predef_qword, "qword", u64bit, 0, -1, 8},
        {&predef_int64, "int64", s64bit, INT64_MIN, INT64_MAX, 8},
        {&predef_boolean, "boolean", bool8bit, 0, 1, 1},
        {&predef_boolean16, "boolean16", bool16bit, 0, 1, 2},
        {&predef_boolean32, "boolean32", bool32bit, 0, 1, 4},
        {&predef_boolean64, "boolean64", bool64bit, 0, 1, 8},
        {&predef_char, "char", uchar, 0, 255, 1},
        {&predef_widechar, "widechar", uwidechar, 0, 65535, 2},
    };
    for (const OrdCase& c : cases) {
        SCOPED_TRACE(c.key);
        torddef* d = *c.def;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->ordtype, c.ordtype);
        EXPECT_EQ(d->low, c.low);
        EXPECT_EQ(d->high, c.high);
        EXPECT_EQ(d->size(), c.size);
        EXPECT_EQ(type_named(c.key), d);
    }
    // The definition is cast to the ordinal class first and its kind is asserted right after, so
    // the test stops before reading ordinal fields from a definition of another kind.
    auto* currency = static_cast<torddef*>(predef_s64currency);
    ASSERT_EQ(currency->typ, orddef);
    EXPECT_EQ(currency->ordtype, scurrency);
    EXPECT_EQ(currency->low, INT64_MIN);
    EXPECT_EQ(currency->high, INT64_MAX);
}

TEST_F(SystemUnit, StringFloatPointerAndVariantTypes) {
    struct StringCase {
        tstringdef* def;
        tstringtype type;
        int32_t len;
        int32_t size;
    };
    // A short string takes its length plus one byte for the length, so 255 gives 256 and the open
    // string of length 0 gives 1. The other string types are held as a 4-byte pointer, and -1
    // means that they have no fixed length.
    for (const StringCase& c : std::vector<StringCase>{
             {predef_shortstring, st_shortstring, 255, 256},
             {predef_longstring, st_longstring, -1, 4},
             {predef_ansistring, st_ansistring, -1, 4},
             {predef_widestring, st_widestring, -1, 4},
             {predef_openshortstring, st_shortstring, 0, 1},
         }) {
        EXPECT_EQ(c.def->stringtype, c.type);
        EXPECT_EQ(c.def->len, c.len);
        EXPECT_EQ(c.def->size(), c.size);
    }
    EXPECT_EQ(predef_s32real->floattype, s32real);
    EXPECT_EQ(predef_s64real->floattype, s64real);
    EXPECT_EQ(predef_s80real->floattype, s80real);

    // An upper bound of -1 below a lower bound of 0 marks the array as open, with the real bound
    // known only at the call.
    EXPECT_EQ(predef_openchararray->lowrange, 0);
    EXPECT_EQ(predef_openchararray->highrange, -1);
    EXPECT_EQ(predef_openchararray->rangedef, predef_longint);
    EXPECT_EQ(predef_openchararray->elementdef, predef_char);

    EXPECT_EQ(predef_void_pointer->pointeddef, predef_void);
    EXPECT_EQ(predef_char_pointer->pointeddef, predef_char);
    EXPECT_EQ(predef_widechar_pointer->pointeddef, predef_widechar);
    EXPECT_EQ(predef_void_farpointer->pointeddef, predef_void);
    EXPECT_TRUE(predef_void_farpointer->is_far);
    EXPECT_FALSE(predef_void_pointer->is_far);
    EXPECT_EQ(predef_file->filetyp, ft_untyped);
    EXPECT_EQ(predef_variant->varianttype, vt_normalvariant);
    EXPECT_EQ(predef_olevariant->varianttype, vt_olevariant);

    // The native integer types are not definitions of their own but further pointers to the 32-bit
    // ones. They are missing from the creation order below for that reason.
    EXPECT_EQ(predef_native_int, predef_longint);
    EXPECT_EQ(predef_native_uint, predef_ulong);
    EXPECT_EQ(predef_ptr_uint, predef_ulong);
}

/// The built-in definitions in the order they are created, which gives each its definition
/// number in the system unit: a changed order would change every unit file.
std::vector<tdef*> builtins_in_creation_order() {
    // The list is built from the globals at each call, so it must be called after the types have
    // been created or loaded. Taken earlier, it would hold null pointers. A definition added
    // anywhere but at the end shifts the numbers of all that follow it.
    return {
        predef_undefined,
        predef_formal,
        predef_void,
        predef_byte,
        predef_shortint,
        predef_word,
        predef_smallint,
        predef_ulong,
        predef_longint,
        predef_qword,
        predef_int64,
        predef_boolean,
        predef_boolean16,
        predef_boolean32,
        predef_boolean64,
        predef_char,
        predef_widechar,
        predef_shortstring,
        predef_longstring,
        predef_ansistring,
        predef_widestring,
        predef_openshortstring,
        predef_openchararray,
        predef_s32real,
        predef_s64real,
        predef_s80real,
        predef_s64currency,
        predef_void_pointer,
        predef_char_pointer,
        predef_widechar_pointer,
        predef_void_farpointer,
        predef_file,
        predef_variant,
        predef_olevariant,
    };
}

TEST_F(SystemUnit, DefinitionsAreCreatedInTheirFixedOrder) {
    const std::vector<tdef*> expected = builtins_in_creation_order();
    TFPObjectList& defs = *system_unit_symtable->def_list;
    // The count is asserted first, because the loop below reads the list by index. Extra
    // definitions are allowed, since more of them follow the fixed ones.
    ASSERT_GE(defs.count(), static_cast<int32_t>(expected.size()));
    // The position in the list is what counts here. The 34 definitions take the places 0 to 33, so
    // a swap of two neighbours shows up as two failures with their indexes.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(defs.get(static_cast<int32_t>(i)), expected[i]) << "definition " << i;
    // Text and TypedFile follow, created while their names are added.
    auto* text = static_cast<tfiledef*>(defs.get(static_cast<int32_t>(expected.size())));
    // The two file types follow directly, Text at 34 and TypedFile at 35. They have no predefined
    // variable and are found by position and by public name instead.
    auto* typed = static_cast<tfiledef*>(defs.get(static_cast<int32_t>(expected.size()) + 1));
    EXPECT_EQ(text->filetyp, ft_text);
    EXPECT_EQ(typed->filetyp, ft_typed);
    EXPECT_EQ(typed->typedfiledef, predef_void);
    EXPECT_EQ(type_named("TEXT"), text);
    EXPECT_EQ(type_named("TYPEDFILE"), typed);
}

TEST_F(SystemUnit, PublicNamesNameTheirDefinitions) {
    // Several names may lead to one definition. Extended names the 64-bit type here and not
    // predef_s80real, and ByteBool is the same type as Boolean, so the checks compare pointers and
    // not just kinds.
    const std::vector<std::pair<const char*, tdef*>> names = {
        {"SINGLE", predef_s32real},
        {"DOUBLE", predef_s64real},
        {"EXTENDED", predef_s64real},
        {"CURRENCY", predef_s64currency},
        {"POINTER", predef_void_pointer},
        {"SHORTSTRING", predef_shortstring},
        {"ANSISTRING", predef_ansistring},
        {"WIDESTRING", predef_widestring},
        {"OPENSTRING", predef_openshortstring},
        {"BOOLEAN", predef_boolean},
        {"BYTEBOOL", predef_boolean},
        {"WORDBOOL", predef_boolean16},
        {"LONGBOOL", predef_boolean32},
        {"QWORDBOOL", predef_boolean64},
        {"BYTE", predef_byte},
        {"SHORTINT", predef_shortint},
        {"WORD", predef_word},
        {"SMALLINT", predef_smallint},
        {"LONGWORD", predef_ulong},
        {"LONGINT", predef_longint},
        {"QWORD", predef_qword},
        {"INT64", predef_int64},
        {"CHAR", predef_char},
        {"WIDECHAR", predef_widechar},
        {"VARIANT", predef_variant},
        {"OLEVARIANT", predef_olevariant},
    };
    for (const auto& [key, def] : names)
        EXPECT_EQ(type_named(key), def) << key;
    // The first name of a definition becomes its type symbol: Boolean, not ByteBool.
    ASSERT_NE(predef_boolean->typesym, nullptr);
    EXPECT_EQ(predef_boolean->typesym->real_name(), "Boolean");
    // Extended shares this definition as well, so Double has to be added before it to become the
    // name shown.
    EXPECT_EQ(predef_s64real->typesym->real_name(), "Double");
}

TEST_F(SystemUnit, VmtAndMethodPointerRecordsAreLaidOut) {
    // A missing field gives -2, which matches none of the expected offsets, so it fails as a wrong
    // offset and not as a null access.
    auto field_offset = [](trecorddef* rec, const char* key) {
        auto* f = static_cast<tfieldvarsym*>(rec->member_table->find(key));
        return f ? f->fieldoffset : -2;
    };
    // The first three fields take 4 bytes each. "__pfn" starts at 12 and fills the remaining 8 of
    // the 20 bytes.
    EXPECT_EQ(field_offset(predef_vmt_record, "parent"), 0);
    EXPECT_EQ(field_offset(predef_vmt_record, "length"), 4);
    EXPECT_EQ(field_offset(predef_vmt_record, "mlength"), 8);
    EXPECT_EQ(field_offset(predef_vmt_record, "__pfn"), 12);
    EXPECT_EQ(predef_vmt_record->size(), 20);
    EXPECT_EQ(predef_pvmt->pointeddef, predef_vmt_record);
    EXPECT_EQ(type_named("pvmt"), predef_pvmt);
    EXPECT_EQ(type_named("__vtbl_ptr_type"), predef_vmt_record);

    EXPECT_EQ(predef_vtblarray->lowrange, 0);
    EXPECT_EQ(predef_vtblarray->highrange, 1);
    EXPECT_EQ(predef_vtblarray->elementdef, predef_pvmt);
    EXPECT_EQ(type_named("vtblarray"), predef_vtblarray);

    // Code address first, object second, 4 bytes each. Swapping them would leave the size of 8
    // unchanged, so the offsets are checked as well.
    EXPECT_EQ(field_offset(predef_methodpointer, "proc"), 0);
    EXPECT_EQ(field_offset(predef_methodpointer, "self"), 4);
    EXPECT_EQ(predef_methodpointer->size(), 8);
    EXPECT_EQ(type_named("methodpointer"), predef_methodpointer);
}

TEST_F(SystemUnit, BuiltinRoutinesAreEnteredWithTheirNumbers) {
    // The number of routines is fixed here, so adding or removing one needs a change in this test
    // too.
    EXPECT_EQ(builtin_routines.size(), 41u);
    std::map<int32_t, int> seen;
    for (const tbuiltinroutine& r : builtin_routines) {
        // The table key is the upper-case form of the name, while the symbol keeps the original
        // spelling, which real_name() is checked for below.
        auto* sym =
            static_cast<tsym*>(system_unit_symtable->find(upper_string(std::string(r.name))));
        ASSERT_NE(sym, nullptr) << r.name;
        ASSERT_EQ(sym->typ, syssym) << r.name;
        // The symbol carries the number that tells the intrinsics apart, so it must be the one
        // given in the table row.
        EXPECT_EQ(static_cast<tsyssym*>(sym)->number, r.number) << r.name;
        EXPECT_EQ(sym->real_name(), r.name);
        ++seen[r.number];
    }
    // Each number identifies one intrinsic.
    for (const auto& [nr, n] : seen)
        EXPECT_EQ(n, 1) << "number " << nr;
    // Two numbers are written out as literals. The loop above compares the table with the symbols
    // made from it, and would not notice if both were renumbered together.
    EXPECT_EQ(static_cast<tsyssym*>(system_unit_symtable->find("SIZEOF"))->number, 22);
    EXPECT_EQ(static_cast<tsyssym*>(system_unit_symtable->find("UNALIGNED"))->number, 54);
}

/// Clears `global`; the check answers whether it holds its old value again.
template <typename T> std::function<bool()> clear_and_expect_back(T*& global) {
    // The old pointer is copied, but the global is captured by reference, so the returned check
    // sees the value that is there when it is called. Calling it before anything has been loaded
    // answers false, unless the old value was null.
    T* saved = global;
    global = nullptr;
    return [&global, saved] { return global == saved; };
}

TEST_F(SystemUnit, LoadingFindsTheSameDefinitionsAgain) {
    // The shared fixture does not add HRESULT, and load_base_types aborts without it, as the next
    // test shows.
    add_base_type("HRESULT", predef_longint);
    // Building this list already clears the variables, as each entry calls the helper. The loading
    // therefore starts with null pointers, and a variable that it forgets stays null and is
    // reported by name.
    const std::vector<std::pair<const char*, std::function<bool()>>> checks = {
        {"byte", clear_and_expect_back(predef_byte)},
        {"qword", clear_and_expect_back(predef_qword)},
        {"void", clear_and_expect_back(predef_void)},
        {"openchararray", clear_and_expect_back(predef_openchararray)},
        {"s64currency", clear_and_expect_back(predef_s64currency)},
        {"olevariant", clear_and_expect_back(predef_olevariant)},
        {"vmt record", clear_and_expect_back(predef_vmt_record)},
        {"methodpointer", clear_and_expect_back(predef_methodpointer)},
        {"void_farpointer", clear_and_expect_back(predef_void_farpointer)},
        {"boolean64", clear_and_expect_back(predef_boolean64)},
    };
    // This one is cleared by hand because it is an alias. It is expected to be set again from the
    // reloaded longint.
    predef_native_int = nullptr;
    tmodule module(nullptr, "test.pas", false);
    current_module = &module;

    load_base_types();

    for (const auto& [name, holds_old_value] : checks)
        EXPECT_TRUE(holds_old_value()) << name;
    EXPECT_EQ(predef_hresult, predef_longint);
    EXPECT_EQ(predef_native_int, predef_longint);
    // The loading may switch the current module while it looks up names, but has to leave the
    // caller's module in place.
    EXPECT_EQ(current_module, &module);
}

TEST_F(SystemUnit, LoadingWithoutHresultIsAnInternalError) {
    tmodule module(nullptr, "test.pas", false);
    current_module = &module;
    // The internal error reaches the test as an exception. Nothing has added HRESULT in this test,
    // so the lookup of that name is the one that fails.
    EXPECT_THROW(load_base_types(), ECompilerAbort);
    // The module is restored also when the lookup aborts.
    EXPECT_EQ(current_module, &module);
}

TEST_F(SystemUnit, DuplicateBuiltinNameIsReported) {
    // The count is taken before the call, so errors counted earlier do not matter. A repeated name
    // is counted as an error and does not throw.
    int32_t errors = status.error_count;
    add_base_type("Byte", predef_byte);
    EXPECT_EQ(status.error_count, errors + 1);
}

// ---- The system unit through its unit file ---------------------------------------------------

class SystemUnitFile : public unittest::UnitFilesFixture {
  protected:
    void TearDown() override {
        // These globals point into the module's tables. They are cleared before the base class
        // takes its files and modules down, so no later test finds pointers to freed definitions.
        system_unit_symtable = nullptr;
        unittest::clear_predefined_types();
        unittest::UnitFilesFixture::TearDown();
    }
};

TEST_F(SystemUnitFile, BuiltinsComeBackFromTheWrittenSystemUnit) {
    // The switch is on only while the system unit itself is compiled. It is taken back before the
    // program that uses the unit is started.
    current_settings.module_switches += tmoduleswitches{cs_compilesystem};
    compile_unit("system", {}, {}, [](tkqumodule& m) {
        symtable_stack = new TSymtablestack();
        // The creating functions enter their symbols through this global, so it is set before
        // them. The symbol table stack is needed only for the creation and is deleted before the
        // callback returns.
        system_unit_symtable = m.globalsymtable;
        register_builtin_routines();
        create_base_types();
        // HRESULT has to be in the written unit, because load_base_types asks for it after the
        // unit has been read back.
        add_base_type("HRESULT", predef_longint);
        delete symtable_stack;
        symtable_stack = nullptr;
    });
    current_settings.module_switches -= tmoduleswitches{cs_compilesystem};
    // The written definitions went with their world.
    unittest::clear_predefined_types();
    // From here on nothing of the first compilation is used. The system unit comes from its unit
    // file alone, so a definition that was not written cannot be found by accident.
    new_world();
    tkqumodule* system = register_unit(start_program(), "system", "");
    system->load_unit();
    ASSERT_EQ(system->state, ms_compiled);
    // load_base_types looks the names up in this table, so the unit must have been loaded
    // completely first. The state check above makes sure of that.
    system_unit_symtable = system->globalsymtable;
    load_base_types();

    // Every built-in keeps its definition number, so units compiled against it stay valid.
    const std::vector<tdef*> in_order = builtins_in_creation_order();
    for (size_t i = 0; i < in_order.size(); ++i) {
        ASSERT_NE(in_order[i], nullptr) << "definition " << i;
        // The number is checked in two ways: the definition knows its own index, and the module's
        // list holds it at that index. The second matters because references by number are looked
        // up in the list.
        EXPECT_EQ(in_order[i]->defid, static_cast<int32_t>(i));
        EXPECT_EQ(system->def_list.get(static_cast<int32_t>(i)), in_order[i]);
    }
    EXPECT_EQ(predef_olevariant->varianttype, vt_olevariant);
    EXPECT_EQ(predef_variant->varianttype, vt_normalvariant);
    EXPECT_EQ(predef_qword->ordtype, u64bit);
    // The bound with all bits set has to survive writing and reading without being widened or
    // clipped.
    EXPECT_EQ(predef_qword->high, -1);
    EXPECT_EQ(predef_hresult, predef_longint);
    EXPECT_EQ(predef_native_uint, predef_ulong);
    EXPECT_EQ(predef_vmt_record->size(), 20);
    EXPECT_EQ(predef_methodpointer->size(), 8);
    EXPECT_EQ(predef_pvmt->pointeddef, predef_vmt_record);
    // The result is used without a null check, so a public name that was not written would stop
    // the test here.
    auto type_of = [](const char* key) { return lookup_system_type(key)->typedef_; };
    EXPECT_EQ(type_of("EXTENDED"), predef_s64real);
    EXPECT_EQ(type_of("BYTEBOOL"), predef_boolean);
    EXPECT_EQ(type_of("LONGWORD"), predef_ulong);
    // The dynamic cast gives null both for a missing symbol and for one of another kind, so a
    // single assertion covers the two.
    auto* size_of = dynamic_cast<tsyssym*>(system_unit_symtable->find("SIZEOF"));
    ASSERT_NE(size_of, nullptr);
    EXPECT_EQ(size_of->number, 22);
}

// ---- Class tables -------------------------------------------------------------------------

// Every node-class variable holds a stand-in descriptor of its own (the address of its row), so
// the test can tell which variable an entry came from; the variables are nil again afterwards.
class NodeClassTable : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const tnodeclassslot& row : node_class_slot_list)
            *row.slot = stand_in(row.slot);
    }
    void TearDown() override {
        for (const tnodeclassslot& row : node_class_slot_list)
            *row.slot = nullptr;
        fill_node_class_table();
    }
    static const tnodeclass* stand_in(const tnodeclass** slot) {
        // The result is no real class descriptor. It may be compared but must not be read through.
        return reinterpret_cast<const tnodeclass*>(slot);
    }
};

TEST(ClassTables, NodeEntriesStayNilWithoutClasses) {
    fill_node_class_table();
    for (const tnodeclass* c : node_class_table)
        EXPECT_EQ(c, nullptr);
}

TEST_F(NodeClassTable, NodeKindsTakeTheVariableThatServesThem) {
    fill_node_class_table();
    // Seventeen operator kinds share one variable, comparisons and logical operators included.
    // Real division, slashn, is among them, while divn and modn have a variable of their own.
    for (tnodetype t : {addn, muln, subn, symdifn, ltn, lten, gtn, gten, equaln, unequaln, orn,
                        xorn, slashn, andn, caretn, starstarn, addoptn})
        EXPECT_EQ(node_class_table[t], stand_in(&addnode_class)) << int(t);
    EXPECT_EQ(node_class_table[divn], stand_in(&moddivnode_class));
    EXPECT_EQ(node_class_table[modn], stand_in(&moddivnode_class));
    EXPECT_EQ(node_class_table[shln], stand_in(&shlshrnode_class));
    EXPECT_EQ(node_class_table[shrn], stand_in(&shlshrnode_class));
    EXPECT_EQ(node_class_table[assignn], stand_in(&assignmentnode_class));
    EXPECT_EQ(node_class_table[loadn], stand_in(&loadnode_class));
    EXPECT_EQ(node_class_table[arrayconstructorrangen],
              stand_in(&arrayconstructorrangenode_class));
    EXPECT_EQ(node_class_table[loadparentfpn], stand_in(&loadparentfpnode_class));
    // A nil node and data constants are never re-created, whatever their variables hold.
    EXPECT_EQ(node_class_table[emptynode], nullptr);
    EXPECT_EQ(node_class_table[dataconstn], nullptr);
    // All remaining kinds must have an entry. A node kind added without a variable to serve it is
    // reported here by its number.
    for (unsigned t = 0; t < tnodetype_count; ++t) {
        if (t != emptynode && t != dataconstn) {
            EXPECT_NE(node_class_table[t], nullptr) << t;
        }
    }
}

TEST_F(NodeClassTable, NodeEntriesFollowAReplacedClass) {
    fill_node_class_table();
    static int replacement_class;
    const tnodeclass* replacement = reinterpret_cast<const tnodeclass*>(&replacement_class);
    addnode_class = replacement;
    // Assigning the variable does not reach the table until it is filled again, so code that
    // replaces a node class has to refill the table afterwards. All kinds served by that variable
    // then change together, as caretn shows.
    EXPECT_NE(node_class_table[addn], replacement);
    fill_node_class_table();
    EXPECT_EQ(node_class_table[addn], replacement);
    EXPECT_EQ(node_class_table[caretn], replacement);
}

TEST(ClassTables, ListItemTableIsTheItemClassesOfStartUp) {
    // The start-up routine comes first and the table is emptied after it, so the equality below
    // can only hold if fill_asm_item_class_table copies the slots itself.
    aasmtai_init();
    asm_item_classes = {};
    fill_asm_item_class_table();
    EXPECT_EQ(asm_item_classes, asm_item_class_slots);
    EXPECT_EQ(asm_item_classes[ait_instruction], cpu_instruction_class);
    EXPECT_EQ(asm_item_classes[ait_none], nullptr);
    // A kind without an item class keeps a nil entry, so code that reads the table has to expect
    // null for some kinds.
    EXPECT_EQ(asm_item_classes[ait_real_128bit], nullptr);
}

} // namespace
} // namespace kqc
