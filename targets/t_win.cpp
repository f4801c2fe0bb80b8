// The Windows CE target unit: the internal linker's script and the unit's start-up.
#include "targets/t_win.h"

#include <array>
#include <string_view>

#include "asmout/coffinput.h"
#include "asmout/peexe.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/verbose.h"
#include "targets/i_wince.h"
#include "targets/t_winexp.h"
#include "targets/t_winext.h"
#include "targets/t_winimp.h"

namespace kqc {

namespace {

// A plain function, so that its address can serve as the linker's factory; each call makes a new
// object, which the caller owns.
std::unique_ptr<TExeOutput> create_pe_exe_output() {
    return std::make_unique<TPECoffexeoutput>();
}

/// The layout after the entry point and image base: code with the constructor and destructor
/// lists, data, read-only data, exception table, zeroed data, imports (closed by an all-zero
/// directory entry), exports, resources, base relocations and stabs.
constexpr auto fixed_script = std::to_array<std::string_view>({
    "HEADER",
    "EXESECTION .text",
    "  OBJSECTION .text*",
    "  SYMBOL ___CTOR_LIST__",
    "  SYMBOL __CTOR_LIST__",
    "  LONG -1",
    "  OBJSECTION .ctor*",
    "  LONG 0",
    "  SYMBOL ___DTOR_LIST__",
    "  SYMBOL __DTOR_LIST__",
    "  LONG -1",
    "  OBJSECTION .dtor*",
    "  LONG 0",
    "  SYMBOL etext",
    "ENDEXESECTION",
    "EXESECTION .data",
    "  SYMBOL __data_start__",
    "  OBJSECTION .data*",
    "  OBJSECTION .zvk*",
    "  SYMBOL edata",
    "  SYMBOL __data_end__",
    "ENDEXESECTION",
    "EXESECTION .rdata",
    "  SYMBOL ___RUNTIME_PSEUDO_RELOC_LIST__",
    "  SYMBOL __RUNTIME_PSEUDO_RELOC_LIST__",
    "  OBJSECTION .rdata_runtime_pseudo_reloc",
    "  SYMBOL ___RUNTIME_PSEUDO_RELOC_LIST_END__",
    "  SYMBOL __RUNTIME_PSEUDO_RELOC_LIST_END__",
    "  OBJSECTION .rdata*",
    "  OBJSECTION .rodata*",
    "ENDEXESECTION",
    "EXESECTION .pdata",
    "  OBJSECTION .pdata",
    "ENDEXESECTION",
    "EXESECTION .bss",
    "  SYMBOL __bss_start__",
    "  OBJSECTION .bss*",
    "  SYMBOL __bss_end__",
    "ENDEXESECTION",
    "EXESECTION .idata",
    "  OBJSECTION .idata$2*",
    "  OBJSECTION .idata$3*",
    "  ZEROS 20",
    "  OBJSECTION .idata$4*",
    "  OBJSECTION .idata$5*",
    "  OBJSECTION .idata$6*",
    "  OBJSECTION .idata$7*",
    "ENDEXESECTION",
    "EXESECTION .edata",
    "  OBJSECTION .edata*",
    "ENDEXESECTION",
    "EXESECTION .rsrc",
    "  OBJSECTION .rsrc*",
    "ENDEXESECTION",
    "EXESECTION .reloc",
    "  OBJSECTION .reloc",
    "ENDEXESECTION",
    "EXESECTION .stab",
    "  OBJSECTION .stab",
    "ENDEXESECTION",
    "EXESECTION .stabstr",
    "  OBJSECTION .stabstr",
    "ENDEXESECTION",
    "STABS",
    "SYMBOLS",
});

} // namespace

// Stores only the two factories: no output or input object exists until one of them is called.
TInternalLinkerWin::TInternalLinkerWin() {
    exe_output_class = &create_pe_exe_output;
    object_input_class = &create_pecoff_objinput;
}

// Adds no start-up object to the link. The entry point is given by name instead, in the ENTRYNAME
// line of the script.
void TInternalLinkerWin::choose_startup_unit() {}

// Appends to `linker_script` and empties the three file lists as it goes, so a second call would
// find no inputs yet add the entry and layout lines again. The inputs come first, then the entry
// point and image base, and the fixed layout last.
void TInternalLinkerWin::write_internal_link_script() {
    while (!object_files.empty()) {
        const std::string name = object_files.take_first();
        if (!name.empty()) linker_script.push_back("READOBJECT " + script_argument(name));
    }
    while (!static_libraries.empty()) {
        const std::string name = static_libraries.take_first();
        if (!name.empty()) linker_script.push_back("READSTATICLIBRARY " + script_argument(name));
    }
    while (!shared_libraries.empty()) {
        const std::string name = shared_libraries.take_first();
        if (name.empty()) continue;
        std::string found;
        // A shared library is linked through its import library, which is an archive; hence the
        // search with the static library prefix and extension, and the READSTATICLIBRARY line. A
        // name that is not found is reported as an error and adds no line to the script.
        if (find_library_file(name, target_info.static_c_lib_prefix, target_info.static_c_lib_ext,
                              found))
            linker_script.push_back("READSTATICLIBRARY " + script_argument(found));
        else
            emit_comment(level_error, "Import library not found for " + name);
    }
    // Any type other than `app_gui` takes the console entry point, for programs and libraries
    // alike.
    const bool gui = app_type == app_gui;
    if (is_shared_library) {
        linker_script.emplace_back("ISSHAREDLIBRARY");
        linker_script.push_back(std::string("ENTRYNAME ") +
                                (gui ? rtlname::wince_entry_library_gui
                                     : rtlname::wince_entry_library_console));
    } else {
        linker_script.push_back(std::string("ENTRYNAME ") +
                                (gui ? rtlname::wince_entry_gui : rtlname::wince_entry_console));
    }
    // `$` marks a hexadecimal number, so `image_base` has to hold the bare digits. A base that was
    // set wins for both kinds; otherwise a library gets $10000000 (256 MiB) and a program $10000
    // (64 KiB).
    linker_script.push_back("IMAGEBASE $" +
                            (image_base ? *image_base : is_shared_library ? "10000000" : "10000"));
    linker_script.insert(linker_script.end(), fixed_script.begin(), fixed_script.end());
}

// Both linkers go into a local copy of the record before it is registered, while the import and
// export classes are registered under the system's own identifier.
void t_win_init() {
    tsysteminfo record = system_arm_wince_info;
    set_external_linker_class(record, new_wince_external_linker);
    set_internal_linker_class(record, new_internal_linker<TInternalLinkerWin>);
    register_import_lib(system_arm_wince, new_import_lib_win);
    register_export_lib(system_arm_wince, new_export_lib_win);
    register_resource_compiler(res_gnu_wince_windres_info);
    register_target(record);
}

} // namespace kqc
