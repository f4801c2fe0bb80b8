// The description records of target systems, assemblers, archivers, resource compilers and
// debug formats, the five registries the units fill at start-up, the selected "target" records
// the rest of the compiler reads, the host record, and the version strings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "infra/enumset.h"
#include "infra/globtype.h"

namespace kqc {

// ---------------------------------------------------------------------------------------------
// Enumerations

enum tsystem : uint8_t {
    system_none,
    obsolete_system_i386_GO32V1,
    system_i386_GO32V2,
    system_i386_linux,
    system_i386_OS2,
    system_i386_Win32,
    system_i386_freebsd,
    system_m68k_Amiga,
    system_m68k_Atari,
    system_m68k_Mac,
    system_m68k_linux,
    system_m68k_PalmOS,
    system_alpha_linux,
    system_powerpc_linux,
    system_powerpc_macos,
    system_i386_solaris,
    system_i386_beos,
    system_i386_netbsd,
    system_m68k_netbsd,
    system_i386_Netware,
    system_i386_qnx,
    system_i386_wdosx,
    system_sparc_solaris,
    system_sparc_linux,
    system_i386_openbsd,
    system_m68k_openbsd,
    system_x86_64_linux,
    system_powerpc_darwin,
    system_i386_EMX,
    system_powerpc_netbsd,
    system_powerpc_openbsd,
    system_arm_linux,
    system_i386_watcom,
    system_powerpc_MorphOS,
    system_x86_64_freebsd,
    system_i386_netwlibc,
    system_powerpc_Amiga,
    system_x86_64_win64,
    system_arm_wince,
    system_ia64_win64,
    system_i386_wince,
    system_x86_6432_linux,
    system_arm_gba,
    system_powerpc64_linux,
    system_i386_darwin,
    system_arm_palmos,
    system_powerpc64_darwin,
    system_arm_nds,
    system_i386_embedded,
    system_m68k_embedded,
    system_alpha_embedded,
    system_powerpc_embedded,
    system_sparc_embedded,
    system_vm_embedded,
    system_iA64_embedded,
    system_x86_64_embedded,
    system_mips_embedded,
    system_arm_embedded,
    system_powerpc64_embedded,
};
constexpr unsigned tsystem_count = 59;
static_assert(system_powerpc64_embedded + 1 == tsystem_count);
static_assert(system_arm_linux == 31 && system_arm_wince == 38 && system_arm_gba == 42 &&
              system_arm_palmos == 45 && system_arm_nds == 47 && system_arm_embedded == 57);

enum tasm : uint8_t {
    as_none,
    as_gas,
    as_i386_as_aout,
    as_i386_nasmcoff,
    as_i386_nasmwin32,
    as_i386_nasmwdosx,
    as_i386_nasmelf,
    as_i386_nasmobj,
    as_i386_nasmbeos,
    as_i386_tasm,
    as_i386_masm,
    as_i386_wasm,
    as_i386_coff,
    as_i386_pecoff,
    as_i386_elf32,
    as_i386_pecoffwdosx,
    as_m68k_mit,
    as_powerpc_mpw,
    as_darwin,
    as_x86_64_masm,
    as_x86_64_pecoff,
    as_i386_pecoffwince,
    as_arm_pecoffwince,
    as_x86_64_elf64,
    as_sparc_elf32,
    as_ggas,
};
constexpr unsigned tasm_count = 26;
static_assert(as_ggas + 1 == tasm_count);

enum tar : uint8_t { ar_none, ar_gnu_ar, ar_mpw_ar, ar_gnu_ar_scripted, ar_gnu_gar };
constexpr unsigned tar_count = 5;
static_assert(ar_gnu_gar + 1 == tar_count);

enum tres : uint8_t {
    res_none,
    res_gnu_windres,
    res_emxbind,
    res_m68k_palmos,
    res_m68k_mpw,
    res_powerpc_mpw,
    res_elf,
    res_gnu_wince_windres,
};
constexpr unsigned tres_count = 8;
static_assert(res_gnu_wince_windres + 1 == tres_count);

enum tdbg : uint8_t { dbg_none, dbg_stabs, dbg_dwarf2, dbg_dwarf3 };
constexpr unsigned tdbg_count = 4;
static_assert(dbg_dwarf3 + 1 == tdbg_count);

/// Processor families of the system records.
enum tsystemcpu : uint8_t {
    cpu_no,
    cpu_i386,
    cpu_m68k,
    cpu_alpha,
    cpu_powerpc,
    cpu_sparc,
    cpu_vm,
    cpu_iA64,
    cpu_x86_64,
    cpu_mips,
    cpu_arm,
    cpu_powerpc64,
};
constexpr unsigned tsystemcpu_count = 12;
static_assert(cpu_powerpc64 + 1 == tsystemcpu_count);
/// Processor names, indexed by `tsystemcpu`.
constexpr auto systemcpu_names =
    std::to_array<std::string_view>({"", "i386", "m68k", "alpha", "powerpc", "sparc", "vm", "ia64",
                                     "x86_64", "mips", "arm", "powerpc64"});
static_assert(systemcpu_names.size() == tsystemcpu_count);

enum tsystemflags : uint8_t {
    tf_none,
    tf_under_development,
    tf_need_export,
    tf_needs_isconsole,
    tf_code_small,
    tf_static_reg_based,
    tf_needs_symbol_size,
    tf_smartlink_sections,
    tf_needs_dwarf_cfi,
    tf_use_8_3,
    tf_pic_uses_got,
    tf_library_needs_pic,
    tf_needs_symbol_type,
    tf_section_threadvars,
    tf_files_case_sensitive,
    tf_files_case_aware,
    tf_p_ext_support,
    tf_has_dllscanner,
    tf_use_function_relative_addresses,
    tf_winlikewidestring,
};
constexpr unsigned tsystemflags_count = 20;
static_assert(tf_winlikewidestring + 1 == tsystemflags_count);
using tsystemflagset = tset<tsystemflags, tsystemflags_count>;

enum tasmflags : uint8_t {
    af_none,
    af_outputbinary,
    af_allowdirect,
    af_needar,
    af_smartlink_sections,
    af_labelprefix_only_inside_procedure,
    af_supports_dwarf,
};
constexpr unsigned tasmflags_count = 7;
static_assert(af_supports_dwarf + 1 == tasmflags_count);
using tasmflagset = tset<tasmflags, tasmflags_count>;

enum tscripttype : uint8_t { script_none, script_dos, script_unix, script_amiga, script_mpw };
constexpr unsigned tscripttype_count = 5;
static_assert(script_mpw + 1 == tscripttype_count);

enum tendian : uint8_t { endian_little, endian_big };

enum tabi : uint8_t { abi_default, abi_powerpc_sysv, abi_powerpc_aix };

// ---------------------------------------------------------------------------------------------
// Records

/// The root of the linker classes (defined with the linker driver).
class TAbstractLinker;
/// A linker class: a factory slot that creates a new linker driver; null where the target has
/// no such linker.
using TAbstractLinkerClass = std::unique_ptr<TAbstractLinker> (*)();

/// One target (or host) system. The comments give the longest text a field holds.
struct tsysteminfo {
    tsystem system = system_none;
    std::string name;       ///< 34: full name, shown in the target line of a run
    std::string short_name; ///< 9: the name -T takes; defined as a conditional symbol
    tsystemflagset flags;
    tsystemcpu cpu = cpu_no;
    std::string unit_env;            ///< 16: environment variable with extra unit paths
    std::string extra_defines;       ///< 40: ';'-separated conditional symbols
    std::string exe_ext;             ///< 4
    std::string def_ext;             ///< 4
    std::string script_ext;          ///< 4: assemble-and-link script
    std::string smart_ext;           ///< 4: smart-link object directory
    std::string unit_ext;            ///< 4
    std::string unit_lib_ext;        ///< 4
    std::string asm_ext;             ///< 4
    std::string obj_ext;             ///< 4
    std::string res_ext;             ///< 4
    std::string res_obj_ext;         ///< 4
    std::string shared_lib_ext;      ///< 10
    std::string static_lib_ext;      ///< 4
    std::string static_lib_prefix;   ///< 4: libraries built from Pascal units
    std::string shared_lib_prefix;   ///< 4
    std::string shared_c_lib_ext;    ///< 10
    std::string static_c_lib_ext;    ///< 4
    std::string static_c_lib_prefix; ///< 4
    std::string shared_c_lib_prefix; ///< 4
    std::string c_prefix;            ///< 2: put before the names of external C routines
    std::string newline;             ///< 2: line end of written text files
    char dir_sep = '/';
    tasm assembler = as_none;          ///< assembler writer used for the target
    tasm external_assembler = as_none; ///< used when external assembling is requested
    TAbstractLinkerClass internal_linker_class = nullptr;
    TAbstractLinkerClass external_linker_class = nullptr;
    tar archiver = ar_none;
    tres res_compiler = res_none;
    tdbg debug_format = dbg_none;
    tscripttype script_type = script_none;
    tendian endian = endian_little;
    talignmentinfo alignment;
    int32_t reserved = 0; ///< 8 in every record; nothing reads it
    int32_t default_stack_size = 0;
    tabi abi = abi_default;
};

/// One assembler.
struct tasminfo {
    tasm id = as_none;
    std::string id_text;                    ///< 12, upper case: the name -A takes
    std::string program;                    ///< 8: the program to run
    std::string command;                    ///< 50: parameter template ($OBJ, $ASM)
    tsystem supported_target = system_none; ///< system_none: any target
    tasmflagset flags;
    std::string label_prefix; ///< 3
    std::string comment;      ///< 3: comment lead-in of written assembler lines
};

/// One archiver.
struct tarinfo {
    tar id = ar_none;
    std::string command;        ///< 50: builds an archive
    std::string finish_command; ///< 10: run after it; empty when none
};

/// One resource compiler.
struct tresinfo {
    tres id = res_none;
    std::string program; ///< 8, without extension
    std::string command; ///< 50: parameter template ($OBJ, $RES, $INC)
};

/// One debug-information format.
struct tdbginfo {
    tdbg id = dbg_none;
    std::string id_text; ///< 12: the name -g takes
};

// ---------------------------------------------------------------------------------------------
// Registries (heap copies indexed by id; null = not registered) and the selected records

extern std::array<std::unique_ptr<tsysteminfo>, tsystem_count> target_registry;
extern std::array<std::unique_ptr<tasminfo>, tasm_count> assembler_registry;
extern std::array<std::unique_ptr<tarinfo>, tar_count> archiver_registry;
extern std::array<std::unique_ptr<tresinfo>, tres_count> rescompiler_registry;
extern std::array<std::unique_ptr<tdbginfo>, tdbg_count> debuginfo_registry;

extern tsysteminfo target_info;
/// The target is one of the Windows CE systems.
inline bool is_wince_target() {
    return target_info.system == system_arm_wince || target_info.system == system_i386_wince;
}
/// The target stores the most significant byte first.
inline bool big_endian_target() {
    return target_info.endian == endian_big;
}
extern tasminfo target_asm;
extern tarinfo target_ar;
extern tresinfo target_res;
extern tdbginfo target_dbg;
/// The host the compiler runs on; its name is empty until a host is set.
extern tsysteminfo source_info;

extern tsystemcpu target_cpu;
extern std::string target_cpu_name;  ///< 12, e.g. "arm"
extern std::string target_os_name;   ///< 12, the short name in lower case, e.g. "linux"
extern std::string target_full_name; ///< 24, e.g. "arm-linux"

// ---------------------------------------------------------------------------------------------
// Registration

/// Stores a copy under the record's id. An id already taken prints "Warning: Target is already
/// registered!" on standard output, and the new record replaces the old one.
void register_target(const tsysteminfo& r);
/// The same for archivers ("Warning: ar is already registered!").
void register_archiver(const tarinfo& r);
/// The same for resource compilers ("Warning: resourcecompiler is already registered!").
void register_resource_compiler(const tresinfo& r);
/// The record half of the assembler registration ("Warning: Assembler is already
/// registered!"); the assembler unit keeps the writer class beside it.
void register_assembler_info(const tasminfo& r);
/// The record half of the debug-format registration ("Warning: DebugInfo is already
/// registered!"); the debug-information unit keeps the writer class beside it.
void register_debuginfo_info(const tdbginfo& r);

/// Stores a linker class into a target record (the target units do it before registering).
void set_internal_linker_class(tsysteminfo& r, TAbstractLinkerClass c);
void set_external_linker_class(tsysteminfo& r, TAbstractLinkerClass c);

// ---------------------------------------------------------------------------------------------
// Selection and lookup

/// Makes the registered record of `id` the target, with its assembler, archiver, resource
/// compiler and debug format, and derives the target names. False (nothing changes) when `id`
/// is not registered.
bool select_target(tsystem id);
/// False when the assembler is not registered or is registered for another target only.
bool select_assembler(tasm id);
bool select_archiver(tar id);
bool select_resource_compiler(tres id);
bool select_debug_format(tdbg id);

/// The registered target whose short name equals `name`, ignoring case (first in id order);
/// system_none when none does.
tsystem find_target_by_name(std::string_view name);
/// The registered assembler whose identifier equals `name` upper-cased; as_none when none does.
tasm find_assembler_by_name(std::string_view name);
/// The registered debug format whose identifier equals `name` upper-cased; dbg_none otherwise.
tdbg find_debug_format_by_name(std::string_view name);

/// Makes `r` the host record; "Warning: Source OS Redefined!" when a host was already set.
void set_source_system(const tsysteminfo& r);
/// Selects the target; when no host is set yet, the target record becomes the host too.
bool select_target_and_default_source(tsystem id);
/// Selects ARM Linux, the default target.
void select_default_target();

/// Frees every record of the five registries.
void free_registered_systems();
/// Start-up of the registry unit: no host yet.
void systems_init();
/// Shut-down of the registry unit: frees the registries.
void systems_final();

std::string version_string();      ///< "2.1.1"
std::string full_version_string(); ///< "2.1.1"
/// The build date that $ZVKDATE and the quick information show.
constexpr const char* compiler_build_date = "2006/12/15";

} // namespace kqc
