// The kinds, options and small constant types that the symbol, definition and symbol-table
// units share. Sets of these are stored bit for bit in KQU files, so values and order here are
// part of the file format.
#pragma once

#include <cstdint>

#include "infra/enumset.h"
#include "infra/globtype.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Kinds of symbols, definitions and tables

/// Kind of a symbol.
enum tsymtyp : uint8_t {
    abstractsym,
    staticvarsym,
    localvarsym,
    paravarsym,
    fieldvarsym,
    typesym,
    procsym,
    unitsym,
    constsym,
    enumsym,
    errorsym,
    syssym,
    labelsym,
    absolutevarsym,
    propertysym,
    macrosym,
};
constexpr unsigned tsymtyp_count = 16;
static_assert(macrosym + 1 == tsymtyp_count);

/// Kind of a type definition.
enum tdeftyp : uint8_t {
    abstractdef,
    arraydef,
    recorddef,
    pointerdef,
    orddef,
    stringdef,
    enumdef,
    floatdef,
    setdef,
    procvardef,
    objectdef,
    classrefdef,
    formaldef,
    procdef,
    forwarddef,
    filedef,
    errordef,
    variantdef,
    undefineddef,
};
constexpr unsigned tdeftyp_count = 19;
static_assert(undefineddef + 1 == tdeftyp_count);

/// Kind of a symbol table.
enum TSymtabletype : uint8_t {
    abstracTSymtable,
    globalsymtable,
    staticsymtable,
    ObjectSymtable,
    recordsymtable,
    localsymtable,
    parasymtable,
    withsymtable,
    stt_excepTSymtable,
    exportedmacrosymtable,
    localmacrosymtable,
};
constexpr unsigned TSymtabletype_count = 11;
static_assert(localmacrosymtable + 1 == TSymtabletype_count);

/// Which of its own tables a definition is asked for.
enum tgeTSymtable : uint8_t { gs_record, gs_local, gs_para };
constexpr unsigned tgeTSymtable_count = 3;
static_assert(gs_para + 1 == tgeTSymtable_count);

// ---------------------------------------------------------------------------------------------
// Symbol and definition options

/// Visibility, hints and marks of a symbol; stored as 32 bits.
enum tsymoption : uint8_t {
    sp_none,
    sp_public,
    sp_private,
    sp_published,
    sp_protected,
    sp_static,
    sp_hint_deprecated,
    sp_hint_platform,
    sp_hint_library,
    sp_hint_unimplemented,
    sp_has_overloaded,
    sp_internal,
    sp_strictprivate,
    sp_strictprotected,
    sp_implicitrename,
    sp_hidden,
};
constexpr unsigned tsymoption_count = 16;
static_assert(sp_hidden == 15 && sp_hidden + 1 == tsymoption_count);
using tsymoptions = tset<tsymoption, tsymoption_count>;

/// Options of a definition; stored as 32 bits.
enum tdefoption : uint8_t { df_none, df_unique, df_generic, df_specialization, df_deleted };
constexpr unsigned tdefoption_count = 5;
static_assert(df_deleted == 4 && df_deleted + 1 == tdefoption_count);
using tdefoptions = tset<tdefoption, tdefoption_count>;

/// What has been written or requested for a definition during this compilation; 32 bits.
enum tdefstate : uint8_t {
    ds_none,
    ds_vmt_written,
    ds_rtti_table_used,
    ds_init_table_used,
    ds_rtti_table_written,
    ds_init_table_written,
    ds_dwarf_dbg_info_used,
    ds_dwarf_dbg_info_written,
};
constexpr unsigned tdefstate_count = 8;
static_assert(ds_dwarf_dbg_info_written == 7 && ds_dwarf_dbg_info_written + 1 == tdefstate_count);
using tdefstates = tset<tdefstate, tdefstate_count>;

/// Progress of a definition's debug data.
enum tdefdbgstatus : uint8_t {
    dbg_state_unused,
    dbg_state_used,
    dbg_state_writing,
    dbg_state_written,
};
constexpr unsigned tdefdbgstatus_count = 4;
static_assert(dbg_state_written + 1 == tdefdbgstatus_count);

/// Which table of a type an RTTI name is asked for.
enum trttitype : uint8_t { fullrtti, initrtti };
constexpr unsigned trttitype_count = 2;
static_assert(initrtti + 1 == trttitype_count);

// ---------------------------------------------------------------------------------------------
// Deref items and property access paths

/// Item codes inside a deref record of the deref data.
enum tdereftype : uint8_t { deref_nil, deref_unit, deref_symid, deref_defid };
constexpr unsigned tdereftype_count = 4;
static_assert(deref_defid == 3 && deref_defid + 1 == tdereftype_count);

/// Kind of one node of a property access path.
enum tsltype : uint8_t {
    sl_none,
    sl_load,
    sl_call,
    sl_subscript,
    sl_vec,
    sl_typeconv,
    sl_absolutetype,
};
constexpr unsigned tsltype_count = 7;
static_assert(sl_absolutetype == 6 && sl_absolutetype + 1 == tsltype_count);

/// The four access lists of a property.
enum tpropaccesslisttypes : uint8_t { palt_none, palt_read, palt_write, palt_stored };
constexpr unsigned tpropaccesslisttypes_count = 4;
static_assert(palt_stored + 1 == tpropaccesslisttypes_count);

/// Options of a property; stored as 32 bits.
enum tpropertyoption : uint8_t {
    ppo_none,
    ppo_indexed,
    ppo_defaultproperty,
    ppo_stored,
    ppo_hasparameters,
    ppo_implements,
};
constexpr unsigned tpropertyoption_count = 6;
static_assert(ppo_implements + 1 == tpropertyoption_count);
using tpropertyoptions = tset<tpropertyoption, tpropertyoption_count>;

// ---------------------------------------------------------------------------------------------
// Variables and constants

/// How a parameter is passed (value for every other variable).
enum tvarspez : uint8_t { vs_value, vs_const, vs_var, vs_out };
constexpr unsigned tvarspez_count = 4;
static_assert(vs_out + 1 == tvarspez_count);

/// What the node passes have seen a variable go through, in order of progress.
enum tvarstate : uint8_t {
    vs_none,
    vs_declared,
    vs_initialised,
    vs_read,
    vs_read_not_warned,
    vs_written,
    vs_readwritten,
};
constexpr unsigned tvarstate_count = 7;
static_assert(vs_readwritten + 1 == tvarstate_count);

/// Which kind of register a variable may live in.
enum tvarregable : uint8_t { vr_none, vr_intreg, vr_fpureg, vr_mmreg, vr_addr };
constexpr unsigned tvarregable_count = 5;
static_assert(vr_addr + 1 == tvarregable_count);

/// Options of a variable symbol; stored as 32 bits.
enum tvaroption : uint8_t {
    vo_none,
    vo_is_external,
    vo_is_dll_var,
    vo_is_thread_var,
    vo_has_local_copy,
    vo_is_funcret,
    vo_is_result,
    vo_is_self,
    vo_is_vmt,
    vo_is_parentfp,
    vo_is_high_para,
    vo_is_hidden_para,
    vo_has_explicit_paraloc,
    vo_is_loop_counter,
    vo_has_mangledname,
    vo_is_typed_const,
    vo_is_public,
};
constexpr unsigned tvaroption_count = 17;
static_assert(vo_is_public + 1 == tvaroption_count);
using tvaroptions = tset<tvaroption, tvaroption_count>;

/// What an absolute variable is placed at.
enum absolutetyp : uint8_t { tovar, toasm, toaddr };
constexpr unsigned absolutetyp_count = 3;
static_assert(toaddr + 1 == absolutetyp_count);

/// Events a variable notification fires on.
enum Tnotification_flag : uint8_t { vn_onread, vn_onwrite, vn_unknown };
constexpr unsigned Tnotification_flag_count = 3;
static_assert(vn_unknown + 1 == Tnotification_flag_count);
using Tnotification_flags = tset<Tnotification_flag, Tnotification_flag_count>;

/// Kind of value a constant symbol holds.
enum tconsttyp : uint8_t {
    constnone,
    constord,
    conststring,
    constreal,
    constset,
    constpointer,
    constnil,
    constresourcestring,
    constwstring,
    constguid,
};
constexpr unsigned tconsttyp_count = 10;
static_assert(constguid + 1 == tconsttyp_count);

// ---------------------------------------------------------------------------------------------
// Simple type kinds

/// Base kind of an ordinal definition.
enum tordtype : uint8_t {
    uvoid,
    u8bit,
    u16bit,
    u32bit,
    u64bit,
    s8bit,
    s16bit,
    s32bit,
    s64bit,
    bool8bit,
    bool16bit,
    bool32bit,
    bool64bit,
    uchar,
    uwidechar,
    scurrency,
};
constexpr unsigned tordtype_count = 16;
static_assert(scurrency + 1 == tordtype_count);

/// The class of ordinal kinds that are compatible with each other.
enum tbasedef : uint8_t { bvoid, bchar, bint, bbool };
constexpr unsigned tbasedef_count = 4;
static_assert(bbool == 3 && bbool + 1 == tbasedef_count);

/// Kind of a floating-point definition.
enum tfloattype : uint8_t { s32real, s64real, s80real, s64comp, s64currency, s128real };
constexpr unsigned tfloattype_count = 6;
static_assert(s128real + 1 == tfloattype_count);

/// Kind of a string definition.
enum tstringtype : uint8_t { st_shortstring, st_longstring, st_ansistring, st_widestring };
constexpr unsigned tstringtype_count = 4;
static_assert(st_widestring + 1 == tstringtype_count);

/// Storage kind of a set definition.
enum tsettype : uint8_t { normset, smallset, varset };
constexpr unsigned tsettype_count = 3;
static_assert(varset + 1 == tsettype_count);

/// Kind of a file definition.
enum tfiletyp : uint8_t { ft_text, ft_typed, ft_untyped };
constexpr unsigned tfiletyp_count = 3;
static_assert(ft_untyped + 1 == tfiletyp_count);

/// Kind of a variant definition.
enum tvarianttype : uint8_t { vt_normalvariant, vt_olevariant };
constexpr unsigned tvarianttype_count = 2;
static_assert(vt_olevariant + 1 == tvarianttype_count);

// ---------------------------------------------------------------------------------------------
// Arrays and object types

/// Options of an array definition; stored as 32 bits.
enum tarraydefoption : uint8_t {
    ado_none,
    ado_IsConvertedPointer,
    ado_IsDynamicArray,
    ado_IsVariant,
    ado_IsConstructor,
    ado_IsArrayOfConst,
    ado_IsConstString,
    ado_IsBitPacked,
};
constexpr unsigned tarraydefoption_count = 8;
static_assert(ado_IsBitPacked == 7 && ado_IsBitPacked + 1 == tarraydefoption_count);
using tarraydefoptions = tset<tarraydefoption, tarraydefoption_count>;

/// Kind of an object type.
enum tobjecttyp : uint8_t {
    odt_none,
    odt_class,
    odt_object,
    odt_interfacecom,
    odt_interfacecom_property,
    odt_interfacecom_function,
    odt_interfacecorba,
    odt_cppclass,
    odt_dispinterface,
};
constexpr unsigned tobjecttyp_count = 9;
static_assert(odt_dispinterface == 8 && odt_dispinterface + 1 == tobjecttyp_count);

/// Options of an object type; stored as 32 bits.
enum tobjectoption : uint8_t {
    oo_none,
    oo_is_forward,
    oo_has_virtual,
    oo_has_private,
    oo_has_protected,
    oo_has_strictprivate,
    oo_has_strictprotected,
    oo_has_constructor,
    oo_has_destructor,
    oo_has_vmt,
    oo_has_msgstr,
    oo_has_msgint,
    oo_can_have_published,
    oo_has_default_property,
};
constexpr unsigned tobjectoption_count = 14;
static_assert(oo_has_default_property == 13 && oo_has_default_property + 1 == tobjectoption_count);
using tobjectoptions = tset<tobjectoption, tobjectoption_count>;

// ---------------------------------------------------------------------------------------------
// Routines and routine types (the calling conventions are `tproccalloption` of globtype.h)

/// What kind of routine a procedure definition is.
enum tproctypeoption : uint8_t {
    potype_none,
    potype_proginit,
    potype_unitinit,
    potype_unitfinalize,
    potype_constructor,
    potype_destructor,
    potype_operator,
    potype_procedure,
    potype_function,
};
constexpr unsigned tproctypeoption_count = 9;
static_assert(potype_function == 8 && potype_function + 1 == tproctypeoption_count);

/// Options of a routine or routine type; held and stored as a 32-byte set.
enum tprocoption : uint8_t {
    po_none,
    po_classmethod,
    po_virtualmethod,
    po_abstractmethod,
    po_staticmethod,
    po_overridingmethod,
    po_methodpointer,
    po_interrupt,
    po_iocheck,
    po_assembler,
    po_msgstr,
    po_msgint,
    po_exports,
    po_external,
    po_overload,
    po_varargs,
    po_internconst,
    po_addressonly,
    po_public,
    po_hascallingconvention,
    po_reintroduce,
    po_explicitparaloc,
    po_nostackframe,
    po_has_mangledname,
    po_has_public_name,
    po_forward,
    po_global,
    po_has_inlininginfo,
    po_syscall_legacy,
    po_syscall_sysv,
    po_syscall_basesysv,
    po_syscall_sysvbase,
    po_syscall_r12base,
    po_local,
    po_inline,
    po_compilerproc,
    po_has_importdll,
    po_has_importname,
    po_kylixlocal,
};
constexpr unsigned tprocoption_count = 39;
static_assert(po_kylixlocal == 38 && po_kylixlocal + 1 == tprocoption_count);
using tprocoptions = tset<tprocoption, tprocoption_count>;
/// Bytes a procedure option set takes in a KQU file.
constexpr unsigned tprocoptions_file_size = 32;

/// Side of a call a function-result location is seen from.
enum tcallercallee : uint8_t { callerside, calleeside };
constexpr unsigned tcallercallee_count = 2;
static_assert(calleeside + 1 == tcallercallee_count);

// ---------------------------------------------------------------------------------------------
// Type comparison

/// How well one type fits another, weakest first.
enum tequaltype : uint8_t {
    te_incompatible,
    te_convert_operator,
    te_convert_l3,
    te_convert_l2,
    te_convert_l1,
    te_equal,
    te_exact,
};
constexpr unsigned tequaltype_count = 7;
static_assert(te_exact == 6 && te_exact + 1 == tequaltype_count);

/// The conversion a type-conversion node carries out.
enum tconverttype : uint8_t {
    tc_none,
    tc_equal,
    tc_not_possible,
    tc_string_2_string,
    tc_char_2_string,
    tc_char_2_chararray,
    tc_pchar_2_string,
    tc_cchar_2_pchar,
    tc_cstring_2_pchar,
    tc_cstring_2_int,
    tc_ansistring_2_pchar,
    tc_string_2_chararray,
    tc_chararray_2_string,
    tc_array_2_pointer,
    tc_pointer_2_array,
    tc_int_2_int,
    tc_int_2_bool,
    tc_bool_2_bool,
    tc_bool_2_int,
    tc_real_2_real,
    tc_int_2_real,
    tc_real_2_currency,
    tc_proc_2_procvar,
    tc_arrayconstructor_2_set,
    tc_load_smallset,
    tc_cord_2_pointer,
    tc_intf_2_string,
    tc_intf_2_guid,
    tc_class_2_intf,
    tc_char_2_char,
    tc_normal_2_smallset,
    tc_dynarray_2_openarray,
    tc_pwchar_2_string,
    tc_variant_2_dynarray,
    tc_dynarray_2_variant,
    tc_variant_2_enum,
    tc_enum_2_variant,
    tc_interface_2_variant,
    tc_variant_2_interface,
    tc_array_2_dynarray,
};
constexpr unsigned tconverttype_count = 40;
static_assert(tc_array_2_dynarray == 39 && tc_array_2_dynarray + 1 == tconverttype_count);

/// Options of a type comparison.
enum tcompare_defs_option : uint8_t {
    cdo_internal,
    cdo_explicit,
    cdo_check_operator,
    cdo_allow_variant,
    cdo_parameter,
};
constexpr unsigned tcompare_defs_option_count = 5;
static_assert(cdo_parameter == 4 && cdo_parameter + 1 == tcompare_defs_option_count);
using tcompare_defs_options = tset<tcompare_defs_option, tcompare_defs_option_count>;

/// How strictly parameter kinds must agree when parameter lists are compared.
enum tcompare_paras_type : uint8_t { cp_none, cp_value_equal_const, cp_all, cp_procvar };
constexpr unsigned tcompare_paras_type_count = 4;
static_assert(cp_procvar + 1 == tcompare_paras_type_count);

/// Options of a parameter-list comparison.
enum tcompare_paras_option : uint8_t {
    cpo_allowdefaults,
    cpo_ignorehidden,
    cpo_allowconvert,
    cpo_comparedefaultvalue,
};
constexpr unsigned tcompare_paras_option_count = 4;
static_assert(cpo_comparedefaultvalue == 3 &&
              cpo_comparedefaultvalue + 1 == tcompare_paras_option_count);
using tcompare_paras_options = tset<tcompare_paras_option, tcompare_paras_option_count>;

/// Match grades declared beside the comparison options.
enum Tdefmatch : uint8_t { dm_exact, dm_equal, dm_convertl1 };
constexpr unsigned Tdefmatch_count = 3;
static_assert(dm_convertl1 + 1 == Tdefmatch_count);

} // namespace kqc
