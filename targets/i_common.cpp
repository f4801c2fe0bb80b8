// The field values the system records of this compiler share.
#include "targets/i_common.h"

namespace kqc {

// Builds system records in layers, by value: the common fields first, then ELF or Windows
// conventions, then the bare-metal ARM settings on top of ELF. Each call returns its own record,
// so callers can overwrite fields without affecting other targets.
tsysteminfo common_system_info() {
    tsysteminfo r;
    r.def_ext = ".def";
    r.smart_ext = ".sl";
    r.unit_ext = ".kqu";
    r.unit_lib_ext = ".kql";
    r.asm_ext = ".s";
    r.obj_ext = ".o";
    r.res_ext = ".res";
    r.res_obj_ext = ".or";
    r.static_lib_ext = ".a";
    r.static_lib_prefix = "libp";
    r.static_c_lib_ext = ".a";
    r.static_c_lib_prefix = "lib";
    r.reserved = 8;
    // 256 * 1024 bytes; the ELF and Windows records both inherit it.
    r.default_stack_size = 262144;
    r.abi = abi_default;
    return r;
}

tsysteminfo elf_system_info() {
    tsysteminfo r = common_system_info();
    r.script_ext = ".sh";
    r.shared_lib_ext = ".so";
    r.shared_lib_prefix = "lib";
    r.shared_c_lib_ext = ".so";
    r.shared_c_lib_prefix = "lib";
    r.newline = "\n";
    r.dir_sep = '/';
    r.assembler = as_gas;
    r.external_assembler = as_gas;
    r.archiver = ar_gnu_ar;
    // While this stays `res_none`, `compile_resource_files` rejects each resource file with an
    // error.
    r.res_compiler = res_none;
    r.debug_format = dbg_stabs;
    r.script_type = script_unix;
    r.endian = endian_little;
    return r;
}

// Leaves assembler, archiver and resource compiler as `tsysteminfo` initialises them, for the
// caller to choose.
tsysteminfo windows_system_info() {
    tsysteminfo r = common_system_info();
    r.exe_ext = ".exe";
    r.script_ext = ".bat";
    r.shared_lib_ext = ".dll";
    r.shared_c_lib_ext = ".dll";
    r.newline = "\r\n";
    r.dir_sep = '\\';
    r.debug_format = dbg_stabs;
    r.script_type = script_dos;
    r.endian = endian_little;
    return r;
}

tsysteminfo bare_metal_arm_info(tsystem system, const char* name, const char* short_name,
                                const char* exe_ext) {
    tsysteminfo r = elf_system_info();
    r.system = system;
    r.name = name;
    r.short_name = short_name;
    // Replaces the whole set, so flags added in the ELF layer would not carry over here.
    r.flags = {tf_needs_symbol_size, tf_smartlink_sections, tf_files_case_sensitive,
               tf_use_function_relative_addresses};
    r.cpu = cpu_arm;
    r.exe_ext = exe_ext;
    r.alignment = arm_elf_alignment;
    return r;
}

} // namespace kqc
