// The enumerations, switch sets and small records that the settings record is made of, with
// the name tables through which options and directives name them. Every subsystem includes
// this header, so it stays free of anything heavier than the set template.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "infra/enumset.h"

namespace kqc {

namespace detail {
/// Longest entry of a name table (for the static checks on the table widths).
template <std::size_t N>
constexpr std::size_t longest_name(const std::array<std::string_view, N>& names) {
    std::size_t m = 0;
    for (std::string_view n : names)
        if (n.size() > m) m = n.size();
    return m;
}
} // namespace detail

// ---------------------------------------------------------------------------------------------
// Switches

/// Switches that hold for the whole run.
enum tglobalswitch : uint8_t {
    cs_globalnone,
    cs_check_unit_name,
    cs_constructor_name,
    cs_support_exceptions,
    cs_load_objpas_unit,
    cs_load_gpc_unit,
    cs_load_zvkylix_unit,
    cs_support_vectors,
    cs_use_heaptrc,
    cs_use_lineinfo,
    cs_gdb_valgrind,
    cs_no_regalloc,
    cs_asm_leave,
    cs_asm_extern,
    cs_asm_pipe,
    cs_asm_source,
    cs_asm_regalloc,
    cs_asm_tempalloc,
    cs_asm_nodes,
    cs_link_nolink,
    cs_link_static,
    cs_link_smart,
    cs_link_shared,
    cs_link_deffile,
    cs_link_strip,
    cs_link_staticflag,
    cs_link_on_target,
    cs_link_extern,
    cs_link_opt_vtable,
    cs_link_opt_used_sections,
    cs_link_map,
    cs_link_pthread,
    cs_link_no_default_lib_order,
};
constexpr unsigned tglobalswitch_count = 33;
static_assert(cs_link_no_default_lib_order + 1 == tglobalswitch_count);
using tglobalswitches = tset<tglobalswitch, tglobalswitch_count>;

/// Switches that hold for one module.
enum tmoduleswitch : uint8_t {
    cs_modulenone,
    cs_fp_emulation,
    cs_extsyntax,
    cs_openstring,
    cs_support_goto,
    cs_support_macro,
    cs_support_c_operators,
    cs_static_keyword,
    cs_profile,
    cs_debuginfo,
    cs_compilesystem,
    cs_lineinfo,
    cs_implicit_exceptions,
    cs_create_smart,
    cs_create_dynamic,
    cs_create_pic,
};
constexpr unsigned tmoduleswitch_count = 16;
static_assert(cs_create_pic + 1 == tmoduleswitch_count);
using tmoduleswitches = tset<tmoduleswitch, tmoduleswitch_count>;

/// Switches that may change inside a routine (saved with every node).
enum tlocalswitch : uint8_t {
    cs_localnone,
    cs_check_overflow,
    cs_check_range,
    cs_check_object,
    cs_check_io,
    cs_check_stack,
    cs_checkpointer,
    cs_generate_stackframes,
    cs_do_assertion,
    cs_generate_rtti,
    cs_full_boolean_eval,
    cs_typed_const_writable,
    cs_allow_enum_calc,
    cs_do_inline,
    cs_fpu_fwait,
    cs_mmx,
    cs_mmx_saturation,
    cs_typed_addresses,
    cs_strict_var_strings,
    cs_ansistrings,
    cs_bitpacking,
    cs_external_var,
    cs_externally_visible,
};
constexpr unsigned tlocalswitch_count = 23;
static_assert(cs_externally_visible + 1 == tlocalswitch_count);
using tlocalswitches = tset<tlocalswitch, tlocalswitch_count>;

/// Language dialect features.
enum tmodeswitch : uint8_t {
    m_none,
    m_all,
    m_zvk,
    m_objzvk,
    m_delphi,
    m_tp7,
    m_gpc,
    m_mac,
    m_class,
    m_objpas,
    m_result,
    m_string_pchar,
    m_cvar_support,
    m_nested_comment,
    m_tp_procvar,
    m_mac_procvar,
    m_repeat_forward,
    m_pointer_2_procedure,
    m_autoderef,
    m_initfinal,
    m_add_pointer,
    m_default_ansistring,
    m_out,
    m_default_para,
    m_hintdirective,
    m_duplicate_names,
    m_property,
    m_default_inline,
    m_except,
};
constexpr unsigned tmodeswitch_count = 29;
static_assert(m_except + 1 == tmodeswitch_count);
using tmodeswitches = tset<tmodeswitch, tmodeswitch_count>;

/// Optimizations.
enum toptimizerswitch : uint8_t {
    cs_opt_none,
    cs_opt_level1,
    cs_opt_level2,
    cs_opt_level3,
    cs_opt_regvar,
    cs_opt_uncertain,
    cs_opt_size,
    cs_opt_stackframe,
    cs_opt_peephole,
    cs_opt_asmcse,
    cs_opt_loopunroll,
    cs_opt_tailrecursion,
};
constexpr unsigned toptimizerswitch_count = 12;
static_assert(cs_opt_tailrecursion + 1 == toptimizerswitch_count);
using toptimizerswitches = tset<toptimizerswitch, toptimizerswitch_count>;

/// Names of the optimizer switches as -Oo and the directives take them ("" = no name).
constexpr auto optimizer_switch_names = std::to_array<std::string_view>(
    {"", "LEVEL1", "LEVEL2", "LEVEL3", "REGVAR", "UNCERTAIN", "SIZE", "STACKFRAME", "PEEPHOLE",
     "ASMCSE", "LOOPUNROLL", "TAILREC"});
static_assert(optimizer_switch_names.size() == toptimizerswitch_count);
static_assert(detail::longest_name(optimizer_switch_names) <= 10);

// ---------------------------------------------------------------------------------------------
// Processor, floating point, calling conventions, features

/// Instruction set to generate.
enum tcputype : int32_t { cpu_none, cpu_armv3, cpu_armv4, cpu_armv5 };
constexpr unsigned tcputype_count = 4;
static_assert(cpu_armv5 + 1 == tcputype_count);
constexpr auto cputype_names = std::to_array<std::string_view>({"", "ARMV3", "ARMV4", "ARMV5"});
static_assert(cputype_names.size() == tcputype_count);
static_assert(detail::longest_name(cputype_names) <= 5);

/// Floating-point unit.
enum tfputype : int32_t {
    fpu_none,
    fpu_soft,
    fpu_libgcc,
    fpu_fpa,
    fpu_fpa10,
    fpu_fpa11,
    fpu_vfp,
};
constexpr unsigned tfputype_count = 7;
static_assert(fpu_vfp + 1 == tfputype_count);
constexpr auto fputype_names =
    std::to_array<std::string_view>({"", "SOFT", "LIBGCC", "FPA", "FPA10", "FPA11", "VFP"});
static_assert(fputype_names.size() == tfputype_count);
static_assert(detail::longest_name(fputype_names) <= 6);

/// Calling conventions.
enum tproccalloption : uint8_t {
    pocall_none,
    pocall_cdecl,
    pocall_cppdecl,
    pocall_far16,
    pocall_oldzvkcall,
    pocall_internproc,
    pocall_syscall,
    pocall_pascal,
    pocall_register,
    pocall_safecall,
    pocall_stdcall,
    pocall_softfloat,
    pocall_mwpascal,
};
constexpr unsigned tproccalloption_count = 13;
static_assert(pocall_mwpascal + 1 == tproccalloption_count);
/// Names that -Cc and the directives accept ("" = not nameable).
constexpr auto proccalloption_names = std::to_array<std::string_view>(
    {"", "CDECL", "CPPDECL", "FAR16", "OLDZVKCALL", "", "", "PASCAL", "REGISTER", "SAFECALL",
     "STDCALL", "SOFTFLOAT", "MWPASCAL"});
static_assert(proccalloption_names.size() == tproccalloption_count);
static_assert(detail::longest_name(proccalloption_names) <= 12);

/// Run-time features a program may use (-Cf).
enum tfeature : uint8_t {
    f_heap,
    f_init_final,
    f_rtti,
    f_classes,
    f_exceptions,
    f_exitcode,
    f_ansistrings,
    f_widestrings,
    f_textio,
    f_consoleio,
    f_fileio,
    f_random,
    f_variants,
    f_objects,
    f_dynarrays,
    f_threading,
    f_commandargs,
    f_processes,
    f_stackcheck,
};
constexpr unsigned tfeature_count = 19;
static_assert(f_stackcheck + 1 == tfeature_count);
using tfeatures = tset<tfeature, tfeature_count>;
constexpr auto feature_names = std::to_array<std::string_view>(
    {"HEAP", "INITFINAL", "RTTI", "CLASSES", "EXCEPTIONS", "EXITCODE", "ANSISTRINGS", "WIDESTRINGS",
     "TEXTIO", "CONSOLEIO", "FILEIO", "RANDOM", "VARIANTS", "OBJECTS", "DYNARRAYS", "THREADING",
     "COMMANDARGS", "PROCESSES", "STACKCHECK"});
static_assert(feature_names.size() == tfeature_count);
static_assert(detail::longest_name(feature_names) <= 12);

/// Application types (-W, $APPTYPE).
enum tapptype : uint8_t {
    app_none,
    app_native,
    app_gui,
    app_cui,
    app_fs,
    app_tool,
    app_arm7,
    app_arm9,
};
constexpr unsigned tapptype_count = 8;
static_assert(app_arm9 + 1 == tapptype_count);

/// Interface kinds.
enum tinterfacetypes : uint8_t { it_interfacecom, it_interfacecorba };
constexpr unsigned tinterfacetypes_count = 2;
static_assert(it_interfacecorba + 1 == tinterfacetypes_count);

/// Inline assembler reader styles.
enum tasmmode : uint8_t {
    asmmode_none,
    asmmode_standard,
    asmmode_i386_att,
    asmmode_i386_intel,
    asmmode_ppc_gas,
    asmmode_ppc_motorola,
    asmmode_arm_gas,
    asmmode_sparc_gas,
    asmmode_x86_64_gas,
    asmmode_m68k_mot,
    asmmode_x86_64_intel,
};
constexpr unsigned tasmmode_count = 11;
static_assert(asmmode_x86_64_intel + 1 == tasmmode_count);

/// The kind of block the parser is in.
enum tblock_type : uint8_t {
    bt_none,
    bt_general,
    bt_type,
    bt_const,
    bt_except,
    bt_body,
    bt_specialize,
};
constexpr unsigned tblock_type_count = 7;
static_assert(bt_specialize + 1 == tblock_type_count);

// ---------------------------------------------------------------------------------------------
// Records

/// Code page of the source text; at most `codepage_string_max` characters.
using tcodepagestring = std::string;
constexpr std::size_t codepage_string_max = 20;

/// Alignment limits; 0 means the field has no value.
struct talignmentinfo {
    int32_t proc_align = 0;
    int32_t loop_align = 0;
    int32_t jump_align = 0;
    int32_t const_align_min = 0;
    int32_t const_align_max = 0;
    int32_t var_align_min = 0;
    int32_t var_align_max = 0;
    int32_t local_align_min = 0;
    int32_t local_align_max = 0;
    int32_t record_align_min = 0;
    int32_t record_align_max = 0;
    int32_t max_c_record_align = 0;

    bool operator==(const talignmentinfo&) const = default;
};

/// Keys of -Oa and the alignment directive, for the first eleven fields in order.
constexpr std::array<std::string_view, 11> alignment_key_names = {
    "PROC",   "LOOP",     "JUMP",     "CONSTMIN",  "CONSTMAX", "VARMIN",
    "VARMAX", "LOCALMIN", "LOCALMAX", "RECORDMIN", "RECORDMAX"};

/// A source position: what every message reports and every node and instruction records.
struct tfileposinfo {
    int32_t line = 0;
    uint16_t column = 0;
    uint16_t fileindex = 0;
    uint16_t moduleindex = 0;

    bool operator==(const tfileposinfo&) const = default;
};

/// The settings in force: filled by the options, changed per module and per region by the
/// source directives.
struct tsettings {
    tglobalswitches global_switches;
    tmoduleswitches module_switches;
    tlocalswitches local_switches;
    tmodeswitches mode_switches;
    toptimizerswitches optimizer_switches;
    int8_t set_packing = 0;  ///< 0 default, 1 full sets, 2, 4, 8 bytes
    int8_t enum_packing = 0; ///< minimum enumeration size in bytes
    talignmentinfo alignment;
    tcputype cpu_type = cpu_none;
    tcputype optimize_cpu_type = cpu_none;
    tfputype fpu_type = fpu_none;
    tasmmode asm_mode = asmmode_none;
    tinterfacetypes interface_type = it_interfacecom;
    tproccalloption default_calling = pocall_none;
    tcodepagestring source_codepage;
    int8_t record_packing = 0;
    int8_t max_fpu_registers = 0;

    bool operator==(const tsettings&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Mode-switch sets of the dialects ($MODE, -M); the default is also the initial value.

constexpr tmodeswitches zvk_mode_switches = {
    m_all,       m_zvk,         m_string_pchar,  m_cvar_support, m_nested_comment, m_repeat_forward,
    m_initfinal, m_add_pointer, m_hintdirective, m_property,     m_default_inline};
constexpr tmodeswitches objzvk_mode_switches = {m_all,
                                                m_zvk,
                                                m_objzvk,
                                                m_class,
                                                m_objpas,
                                                m_result,
                                                m_string_pchar,
                                                m_cvar_support,
                                                m_nested_comment,
                                                m_repeat_forward,
                                                m_initfinal,
                                                m_add_pointer,
                                                m_out,
                                                m_default_para,
                                                m_hintdirective,
                                                m_property,
                                                m_default_inline,
                                                m_except};
constexpr tmodeswitches delphi_mode_switches = {
    m_all,       m_delphi,         m_class,         m_objpas,
    m_result,    m_string_pchar,   m_tp_procvar,    m_pointer_2_procedure,
    m_autoderef, m_initfinal,      m_add_pointer,   m_default_ansistring,
    m_out,       m_default_para,   m_hintdirective, m_duplicate_names,
    m_property,  m_default_inline, m_except};
constexpr tmodeswitches tp_mode_switches = {m_all, m_tp7, m_tp_procvar, m_duplicate_names};
constexpr tmodeswitches gpc_mode_switches = {m_all, m_gpc, m_tp_procvar};
constexpr tmodeswitches macpas_mode_switches = {m_all, m_mac, m_cvar_support, m_mac_procvar,
                                                m_result};
/// The dialect of a run that names none.
constexpr tmodeswitches default_mode_switches = zvk_mode_switches;

} // namespace kqc
