// Built-in types and routines of the system unit, and the class tables of stored nodes and
// list items.
#include "symbols/psystem.h"

#include "asmout/aasmtai.h"
#include "infra/globals.h"
#include "infra/systems.h"
#include "infra/verbose.h"
#include "nodes/node.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace kqc {

// These globals are filled by one of two routes: create_base_types builds the definitions,
// load_base_types looks them up by name. A new one needs a line in both, or it stays null on one
// route.
tundefineddef* predef_undefined = nullptr;
tformaldef* predef_formal = nullptr;
torddef* predef_void = nullptr;
torddef* predef_byte = nullptr;
torddef* predef_shortint = nullptr;
torddef* predef_word = nullptr;
torddef* predef_smallint = nullptr;
torddef* predef_ulong = nullptr;
torddef* predef_longint = nullptr;
torddef* predef_qword = nullptr;
torddef* predef_int64 = nullptr;
torddef* predef_boolean = nullptr;
torddef* predef_boolean16 = nullptr;
torddef* predef_boolean32 = nullptr;
torddef* predef_boolean64 = nullptr;
torddef* predef_char = nullptr;
torddef* predef_widechar = nullptr;
tstringdef* predef_shortstring = nullptr;
tstringdef* predef_longstring = nullptr;
tstringdef* predef_ansistring = nullptr;
tstringdef* predef_widestring = nullptr;
tstringdef* predef_openshortstring = nullptr;
tarraydef* predef_openchararray = nullptr;
tfloatdef* predef_s32real = nullptr;
tfloatdef* predef_s64real = nullptr;
tfloatdef* predef_s80real = nullptr;
tdef* predef_s64currency = nullptr;
// This and the next two are aliases without a definition or type symbol of their own. set_aliases
// points them at LongInt and LongWord, so they are valid only after it has run.
torddef* predef_native_int = nullptr;
torddef* predef_native_uint = nullptr;
torddef* predef_ptr_uint = nullptr;
tpointerdef* predef_void_pointer = nullptr;
tpointerdef* predef_char_pointer = nullptr;
tpointerdef* predef_widechar_pointer = nullptr;
tpointerdef* predef_void_farpointer = nullptr;
tfiledef* predef_file = nullptr;
tvariantdef* predef_variant = nullptr;
tvariantdef* predef_olevariant = nullptr;
// This record and predef_pvmt refer to each other: the pointer targets the record, whose first
// field has the pointer's type.
trecorddef* predef_vmt_record = nullptr;
tpointerdef* predef_pvmt = nullptr;
tarraydef* predef_vtblarray = nullptr;
trecorddef* predef_methodpointer = nullptr;
tdef* predef_hresult = nullptr;

// Extended is Double on every target of this compiler.
tfloatdef** best_real_type_ref = &predef_s64real;

// ---------------------------------------------------------------------------------------------
// Built-in routines

const std::array<tbuiltinroutine, 41> builtin_routines = {{
    {"Concat", 18},     {"Write", 14},    {"WriteLn", 15},  {"Assigned", 19},  {"Read", 16},
    {"ReadLn", 17},     {"Ofs", 21},      {"SizeOf", 22},   {"BitSizeOf", 61}, {"TypeOf", 23},
    {"Low", 27},        {"High", 28},     {"Slice", 53},    {"Seg", 29},       {"Ord", 5},
    {"Pred", 30},       {"Succ", 31},     {"Exclude", 38},  {"Include", 37},   {"Pack", 59},
    {"Unpack", 60},     {"Break", 39},    {"Exit", 48},     {"Continue", 40},  {"Leave", 51},
    {"Cycle", 52},      {"Dec", 36},      {"Inc", 35},      {"Str", 20},       {"Assert", 41},
    {"Val", 24},        {"Addr", 42},     {"TypeInfo", 43}, {"SetLength", 44}, {"Copy", 49},
    {"Initialize", 50}, {"Finalize", 45}, {"Length", 6},    {"New", 46},       {"Dispose", 47},
    {"Unaligned", 54},
}};

void register_builtin_routines() {
    // The numbers are independent of the position in the list: Concat comes first with number 18.
    // Moving an entry changes the insertion order but not its number.
    for (const tbuiltinroutine& r : builtin_routines)
        system_unit_symtable->insert(new tsyssym(std::string(r.name), r.number));
}

// ---------------------------------------------------------------------------------------------
// Built-in types

void add_base_type(const std::string& name, tdef* def) {
    // The type symbol makes itself the definition's `typesym` when it is the first.
    system_unit_symtable->insert(new ttypesym(name, def));
}

namespace {

// The creation order gives the definitions their numbers in the system unit.
void create_ordinal_and_string_types() {
    // Inserting or moving a line here shifts the numbers of all definitions created after it, so
    // add new ones with care.
    predef_undefined = new tundefineddef();
    predef_formal = new tformaldef();
    predef_void = new torddef(uvoid, 0, 0);
    // The two arguments after the kind are the lowest and highest value of the type.
    predef_byte = new torddef(u8bit, 0, 255);
    predef_shortint = new torddef(s8bit, -128, 127);
    predef_word = new torddef(u16bit, 0, 65535);
    predef_smallint = new torddef(s16bit, -32768, 32767);
    predef_ulong = new torddef(u32bit, 0, UINT32_MAX);
    predef_longint = new torddef(s32bit, INT32_MIN, INT32_MAX);
    // QWord's high bound does not fit an Int64; it is stored as the bit pattern of the
    // unsigned maximum.
    predef_qword = new torddef(u64bit, 0, -1);
    predef_int64 = new torddef(s64bit, INT64_MIN, INT64_MAX);
    // All four Booleans have the range 0..1; they differ only in their kind, which carries the
    // width.
    predef_boolean = new torddef(bool8bit, 0, 1);
    predef_boolean16 = new torddef(bool16bit, 0, 1);
    predef_boolean32 = new torddef(bool32bit, 0, 1);
    predef_boolean64 = new torddef(bool64bit, 0, 1);
    predef_char = new torddef(uchar, 0, 255);
    predef_widechar = new torddef(uwidechar, 0, 65535);
    predef_shortstring = tstringdef::create_short(255);
    predef_longstring = tstringdef::create_long(-1);
    predef_ansistring = tstringdef::create_ansi(-1);
    predef_widestring = tstringdef::create_wide(-1);
    // A separate definition from predef_shortstring, created with length 0 instead of 255.
    predef_openshortstring = tstringdef::create_short(0);
    // The high bound lies below the low one, so the static range is empty: -1 - 0 + 1 = 0
    // elements. The index type must exist already, which is why this comes after predef_longint.
    predef_openchararray = new tarraydef(0, -1, predef_longint);
    predef_openchararray->set_element_def(predef_char);
    predef_s32real = new tfloatdef(s32real);
    predef_s64real = new tfloatdef(s64real);
    predef_s80real = new tfloatdef(s80real);
    // An ordinal over the whole Int64 range, though the global is declared as a plain tdef.
    predef_s64currency = new torddef(scurrency, INT64_MIN, INT64_MAX);
}

// Copies pointers, so it must run after predef_ulong and predef_longint are set, and again
// whenever they are replaced. Both create_base_types and load_base_types call it.
void set_aliases() {
    predef_native_uint = predef_ulong;
    predef_native_int = predef_longint;
    predef_ptr_uint = predef_ulong;
}

void create_pointer_file_variant_types() {
    // The pointers take their target definitions as they are now, so void, Char and WideChar have
    // to be created before this function runs.
    predef_void_pointer = new tpointerdef(predef_void);
    predef_char_pointer = new tpointerdef(predef_char);
    predef_widechar_pointer = new tpointerdef(predef_widechar);
    predef_void_farpointer = tpointerdef::create_far(predef_void);
    predef_file = tfiledef::create_untyped();
    predef_variant = new tvariantdef(vt_normalvariant);
    predef_olevariant = new tvariantdef(vt_olevariant);
}

// Runs before add_internal_type_names because the first symbol of a definition becomes its
// typesym. Byte thus keeps "Byte" as its name, and the later "$byte" is only a second way to find
// it.
void add_public_type_names() {
    add_base_type("Single", predef_s32real);
    add_base_type("Double", predef_s64real);
    // Resolved through the reference at this moment, so it gives the definition just created. As
    // "Double" was entered first, that stays the typesym of the shared definition.
    add_base_type("Extended", *best_real_type_ref);
    add_base_type("Currency", predef_s64currency);
    add_base_type("Pointer", predef_void_pointer);
    add_base_type("ShortString", predef_shortstring);
    add_base_type("AnsiString", predef_ansistring);
    add_base_type("WideString", predef_widestring);
    add_base_type("OpenString", predef_openshortstring);
    add_base_type("Boolean", predef_boolean);
    // Shares the definition of Boolean, which was entered first and so remains its typesym.
    // WordBool, LongBool and QWordBool have definitions of their own.
    add_base_type("ByteBool", predef_boolean);
    add_base_type("WordBool", predef_boolean16);
    add_base_type("LongBool", predef_boolean32);
    add_base_type("QWordBool", predef_boolean64);
    add_base_type("Byte", predef_byte);
    add_base_type("ShortInt", predef_shortint);
    add_base_type("Word", predef_word);
    add_base_type("SmallInt", predef_smallint);
    add_base_type("LongWord", predef_ulong);
    add_base_type("LongInt", predef_longint);
    add_base_type("QWord", predef_qword);
    add_base_type("Int64", predef_int64);
    add_base_type("Char", predef_char);
    add_base_type("WideChar", predef_widechar);
    // This definition and the next are created in place and kept in no predef global, so
    // load_base_types does not look for them.
    add_base_type("Text", tfiledef::create_text());
    add_base_type("TypedFile", tfiledef::create_typed(predef_void));
    add_base_type("Variant", predef_variant);
    add_base_type("OleVariant", predef_olevariant);
}

// load_base_types looks these definitions up under the same names without the "$". Renaming an
// entry here means renaming it there too.
void add_internal_type_names() {
    add_base_type("$undefined", predef_undefined);
    add_base_type("$formal", predef_formal);
    add_base_type("$void", predef_void);
    add_base_type("$byte", predef_byte);
    add_base_type("$shortint", predef_shortint);
    add_base_type("$word", predef_word);
    add_base_type("$smallint", predef_smallint);
    add_base_type("$ulong", predef_ulong);
    add_base_type("$longint", predef_longint);
    add_base_type("$qword", predef_qword);
    add_base_type("$int64", predef_int64);
    add_base_type("$char", predef_char);
    add_base_type("$widechar", predef_widechar);
    add_base_type("$shortstring", predef_shortstring);
    // No public name was given to this definition, so this symbol becomes its typesym. The same
    // holds for others that appear only in this list, such as "$void_farpointer" and
    // "$openchararray".
    add_base_type("$longstring", predef_longstring);
    add_base_type("$ansistring", predef_ansistring);
    add_base_type("$widestring", predef_widestring);
    add_base_type("$openshortstring", predef_openshortstring);
    add_base_type("$boolean", predef_boolean);
    add_base_type("$boolean16", predef_boolean16);
    add_base_type("$boolean32", predef_boolean32);
    add_base_type("$boolean64", predef_boolean64);
    add_base_type("$void_pointer", predef_void_pointer);
    add_base_type("$char_pointer", predef_char_pointer);
    add_base_type("$widechar_pointer", predef_widechar_pointer);
    add_base_type("$void_farpointer", predef_void_farpointer);
    add_base_type("$openchararray", predef_openchararray);
    add_base_type("$file", predef_file);
    add_base_type("$variant", predef_variant);
    add_base_type("$olevariant", predef_olevariant);
    add_base_type("$s32real", predef_s32real);
    add_base_type("$s64real", predef_s64real);
    add_base_type("$s80real", predef_s80real);
    add_base_type("$s64currency", predef_s64currency);
}

/// A field of the given type appended to a record table under the record layout rules.
void add_record_field(trecordsymtable* table, const std::string& name, tdef* def) {
    // The field is a plain value field with an empty option set. Fields are laid out in the order
    // of the calls, so that order is part of the record's format.
    table->add_field(new tfieldvarsym(name, vs_value, def, {}));
}

/// An array 0..1 indexed by LongInt.
tarraydef* two_element_array(tdef* element) {
    auto* a = new tarraydef(0, 1, predef_longint);
    a->set_element_def(element);
    return a;
}

// The record is created with an empty table and filled afterwards, because "$parent" needs a
// pointer to this very record. Record first, pointer second, fields last is the only order that
// works. LongInt and the untyped pointer must exist by now.
void create_vmt_types() {
    // The packing comes from the settings in force at this moment, unlike the method pointer
    // below, which fixes its own.
    auto* vmt_table = new trecordsymtable(current_settings.record_packing);
    predef_vmt_record = new trecorddef(vmt_table);
    predef_pvmt = new tpointerdef(predef_vmt_record);
    add_base_type("$pvmt", predef_pvmt);
    add_record_field(vmt_table, "$parent", predef_pvmt);
    add_record_field(vmt_table, "$length", predef_longint);
    add_record_field(vmt_table, "$mlength", predef_longint);
    // Declared with two elements, indexes 0 and 1, of untyped pointers.
    add_record_field(vmt_table, "$__pfn", two_element_array(predef_void_pointer));
    add_base_type("$__vtbl_ptr_type", predef_vmt_record);

    // A new array definition of VMT pointers, separate from the array type used for "$__pfn".
    predef_vtblarray = two_element_array(predef_pvmt);
    add_base_type("$vtblarray", predef_vtblarray);

    // A method pointer is the code address followed by the object, with no padding between.
    auto* method_table = new trecordsymtable(1);
    add_record_field(method_table, "$proc", predef_void_pointer);
    add_record_field(method_table, "$self", predef_void_pointer);
    // Nothing in this record refers back to it, so it can be created after its fields, unlike the
    // VMT record.
    predef_methodpointer = new trecorddef(method_table);
    add_base_type("$methodpointer", predef_methodpointer);
}

/// Pops `table` from `symtable_stack` when the scope ends, also when an abort passes.
class tstack_scope {
  public:
    // The push happens on construction, so the object must live in a named variable; a temporary
    // would pop the table again at once.
    explicit tstack_scope(TSymtable* table) : table_(table) { symtable_stack->push(table); }
    ~tstack_scope() { symtable_stack->pop(table_); }
    // A copy would pop the same table a second time.
    tstack_scope(const tstack_scope&) = delete;
    tstack_scope& operator=(const tstack_scope&) = delete;

  private:
    // Not owned, only remembered so that the destructor can hand pop the same table that was
    // pushed.
    TSymtable* table_;
};

/// `current_module` := nil for the scope; restored afterwards, also when an abort passes.
class tno_module_scope {
  public:
    // The initializer saves the old module before the body clears the global. Scopes can nest,
    // since each one restores the value it found.
    tno_module_scope() : saved_(current_module) { current_module = nullptr; }
    ~tno_module_scope() { current_module = saved_; }
    // A copy would write the saved module back when it is destroyed, possibly while the original
    // scope is still active.
    tno_module_scope(const tno_module_scope&) = delete;
    tno_module_scope& operator=(const tno_module_scope&) = delete;

  private:
    tmodule* saved_;
};

/// The loaded definition of the system type `name`; internal error 200501251 when it is
/// missing or of another kind than the global expects.
template <typename T> void find_typed_base_type(const std::string& name, tdeftyp typ, T*& def) {
    // A separate variable is needed because a T*& cannot be passed as a tdef*&. The kind is
    // compared before the static_cast, which checks nothing itself, and `def` is written only
    // after that comparison.
    tdef* found;
    find_base_type(name, found);
    if (!found || found->typ != typ) raise_internal_error(200501251);
    def = static_cast<T*>(found);
}

} // namespace

void create_base_types() {
    // The system table is pushed before the first definition is created and stays on the stack
    // until the VMT types are finished.
    tstack_scope scope(system_unit_symtable);
    create_ordinal_and_string_types();
    // The steps build on each other: aliases and pointers need the ordinals, the name lists need
    // every global set so far, and the VMT types need the untyped pointer and LongInt.
    set_aliases();
    create_pointer_file_variant_types();
    add_public_type_names();
    add_internal_type_names();
    create_vmt_types();
}

void find_base_type(const std::string& name, tdef*& def) {
    // The lookup reports a missing symbol itself.
    def = lookup_system_type(name)->typedef_;
    // A type symbol can be present and still carry no definition. Callers may therefore rely on a
    // non-null result.
    if (!def) raise_internal_error(200501251);
}

void load_base_types() {
    if (target_info.system == system_x86_64_win64) best_real_type_ref = &predef_s64real;
    // Declared before the first lookup so that it covers all of them; the old module returns when
    // the function ends.
    tno_module_scope scope;
    // The second argument is the kind the global's C++ type requires. If a system unit has a type
    // of that name but another kind, loading stops here instead of leaving a wrongly cast pointer.
    find_typed_base_type("byte", orddef, predef_byte);
    find_typed_base_type("shortint", orddef, predef_shortint);
    find_typed_base_type("word", orddef, predef_word);
    find_typed_base_type("smallint", orddef, predef_smallint);
    find_typed_base_type("ulong", orddef, predef_ulong);
    find_typed_base_type("longint", orddef, predef_longint);
    find_typed_base_type("qword", orddef, predef_qword);
    find_typed_base_type("int64", orddef, predef_int64);
    find_typed_base_type("undefined", undefineddef, predef_undefined);
    find_typed_base_type("formal", formaldef, predef_formal);
    find_typed_base_type("void", orddef, predef_void);
    find_typed_base_type("char", orddef, predef_char);
    find_typed_base_type("widechar", orddef, predef_widechar);
    find_typed_base_type("shortstring", stringdef, predef_shortstring);
    find_typed_base_type("longstring", stringdef, predef_longstring);
    find_typed_base_type("ansistring", stringdef, predef_ansistring);
    find_typed_base_type("widestring", stringdef, predef_widestring);
    find_typed_base_type("openshortstring", stringdef, predef_openshortstring);
    find_typed_base_type("openchararray", arraydef, predef_openchararray);
    find_typed_base_type("s32real", floatdef, predef_s32real);
    find_typed_base_type("s64real", floatdef, predef_s64real);
    find_typed_base_type("s80real", floatdef, predef_s80real);
    // Uses the unchecked form because the global is a plain tdef: the loaded currency type may be
    // an ordinal or a float.
    find_base_type("s64currency", predef_s64currency);
    find_typed_base_type("boolean", orddef, predef_boolean);
    find_typed_base_type("boolean16", orddef, predef_boolean16);
    find_typed_base_type("boolean32", orddef, predef_boolean32);
    find_typed_base_type("boolean64", orddef, predef_boolean64);
    find_typed_base_type("void_pointer", pointerdef, predef_void_pointer);
    find_typed_base_type("char_pointer", pointerdef, predef_char_pointer);
    find_typed_base_type("widechar_pointer", pointerdef, predef_widechar_pointer);
    find_typed_base_type("void_farpointer", pointerdef, predef_void_farpointer);
    find_typed_base_type("file", filedef, predef_file);
    find_typed_base_type("pvmt", pointerdef, predef_pvmt);
    find_typed_base_type("vtblarray", arraydef, predef_vtblarray);
    // The names differ here: the VMT record is filed as "__vtbl_ptr_type", the pointer to it as
    // "pvmt".
    find_typed_base_type("__vtbl_ptr_type", recorddef, predef_vmt_record);
    find_typed_base_type("variant", variantdef, predef_variant);
    find_typed_base_type("olevariant", variantdef, predef_olevariant);
    find_typed_base_type("methodpointer", recorddef, predef_methodpointer);
    // create_base_types does not make this type, so it has to come from the system unit's own
    // declarations. Its kind is not checked.
    find_base_type("HRESULT", predef_hresult);
    // Last, because the aliases must follow the LongWord and LongInt definitions found above, not
    // those the globals held before.
    set_aliases();
}

// ---------------------------------------------------------------------------------------------
// Class tables

std::array<const tnodeclass*, tnodetype_count> node_class_table{};
// All entries are null until fill_asm_item_class_table runs.
std::array<const taiclass*, taitype_count> asm_item_classes{};

void fill_node_class_table() {
    for (unsigned kind = 0; kind < tnodetype_count; ++kind) {
        // A slot holds the address of a class-reference variable, not the class itself, hence the
        // two levels of pointer. A null slot marks a kind that no variable serves.
        const tnodeclass* const* slot = node_class_slots[kind];
        // Reads the variable's value at this moment. If a unit assigns another class later, the
        // table keeps the old one until it is filled again.
        node_class_table[kind] = slot ? *slot : nullptr;
    }
}

void fill_asm_item_class_table() {
    // Copies the whole array in one step, since these slots hold the class pointers directly.
    // Later changes to the slots do not reach the copy.
    asm_item_classes = asm_item_class_slots;
}

} // namespace kqc
