// The types and routines the language itself provides: created in the system unit's table when
// the system unit is compiled, found again when it is loaded, and kept in the predef globals.
// Also the two class tables through which stored node trees and list items are re-created.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "asmout/aitype.h"
#include "nodes/nodetype.h"

namespace kqc {

class tdef;
class torddef;
class tfloatdef;
class tstringdef;
class tarraydef;
class tpointerdef;
class trecorddef;
class tfiledef;
class tformaldef;
class tvariantdef;
class tundefineddef;

// ---------------------------------------------------------------------------------------------
// The predefined definitions (nil until created or loaded)

extern tundefineddef* predef_undefined;
extern tformaldef* predef_formal;
extern torddef* predef_void;
extern torddef* predef_byte;
extern torddef* predef_shortint;
extern torddef* predef_word;
extern torddef* predef_smallint;
extern torddef* predef_ulong;
extern torddef* predef_longint;
/// High bound stored as -1: the unsigned maximum.
extern torddef* predef_qword;
extern torddef* predef_int64;
extern torddef* predef_boolean;
extern torddef* predef_boolean16;
extern torddef* predef_boolean32;
extern torddef* predef_boolean64;
extern torddef* predef_char;
extern torddef* predef_widechar;
extern tstringdef* predef_shortstring;
extern tstringdef* predef_longstring;
extern tstringdef* predef_ansistring;
extern tstringdef* predef_widestring;
extern tstringdef* predef_openshortstring;
extern tarraydef* predef_openchararray;
extern tfloatdef* predef_s32real;
extern tfloatdef* predef_s64real;
extern tfloatdef* predef_s80real;
/// An ordinal of kind `scurrency` in this build; the predicates also accept a float here.
extern tdef* predef_s64currency;
extern torddef* predef_native_int;  ///< same definition as `predef_longint`
extern torddef* predef_native_uint; ///< same definition as `predef_ulong`
extern torddef* predef_ptr_uint;    ///< same definition as `predef_ulong`
extern tpointerdef* predef_void_pointer;
extern tpointerdef* predef_char_pointer;
extern tpointerdef* predef_widechar_pointer;
extern tpointerdef* predef_void_farpointer;
extern tfiledef* predef_file;
extern tvariantdef* predef_variant;
extern tvariantdef* predef_olevariant;
extern trecorddef* predef_vmt_record;
extern tpointerdef* predef_pvmt;
extern tarraydef* predef_vtblarray;
extern trecorddef* predef_methodpointer;
/// Only set when loading: the HRESULT type the system unit declares.
extern tdef* predef_hresult;

/// The global that the type name Extended stands for: Double on these targets.
extern tfloatdef** best_real_type_ref;

// ---------------------------------------------------------------------------------------------
// Built-in routines

/// A routine the compiler implements itself, with the number the intrinsic nodes dispatch on.
struct tbuiltinroutine {
    std::string_view name;
    int32_t number;
};

/// The built-in routines in the order they are entered into the system unit.
extern const std::array<tbuiltinroutine, 41> builtin_routines;

/// Enters one built-in routine symbol per entry of `builtin_routines` into
/// `system_unit_symtable`, with the table's duplicate check.
void register_builtin_routines();

// ---------------------------------------------------------------------------------------------
// Built-in types

/// Creates every predefined definition and its type symbols in `system_unit_symtable`, in the
/// fixed order that gives them their definition numbers in the system unit.
void create_base_types();
/// A new type symbol `name` for `def` in `system_unit_symtable` (duplicate check); the first
/// type symbol of a definition becomes its `typesym`.
void add_base_type(const std::string& name, tdef* def);
/// Finds every predefined definition again in the loaded `system_unit_symtable`; a missing one
/// is internal error 200501251. `current_module` is nil meanwhile and restored afterwards, also
/// when the lookup aborts.
void load_base_types();
/// `def` := the definition of the system type symbol `name` (a key); internal error 200501251
/// when it is missing.
void find_base_type(const std::string& name, tdef*& def);

// ---------------------------------------------------------------------------------------------
// Class tables
//
// The node and list-item classes are reached through class-reference variables that the node
// and assembler units fill at start-up (nodes/node.h, asmout/aasmtai.h). The tables are copied
// from those variables once every unit has started.

/// A node class as its unit describes it (defined by the node units).
struct tnodeclass;
/// A list-item class as its unit describes it (defined in asmout/aasmtai.h).
struct taiclass;

/// The classes stored node trees and list items are re-created through.
extern std::array<const tnodeclass*, tnodetype_count> node_class_table;
extern std::array<const taiclass*, taitype_count> asm_item_classes;

/// Entry n := the current class of the variable that serves node kind n (nil for `emptynode` and
/// `dataconstn`).
void fill_node_class_table();
/// Entry n := the current list-item class of kind n (nil for `ait_none` and `ait_real_128bit`).
void fill_asm_item_class_table();

} // namespace kqc
