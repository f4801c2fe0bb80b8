// The Windows CE external linker (see the header).
#include "targets/t_winext.h"

#include "asmout/aasmbase.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/platform.h"
#include "infra/rtlnames.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "targets/deffile.h"
#include "targets/pepatch.h"
#include "targets/script.h"
#include "targets/t_linux.h"

namespace kqc {

// The output format is left to ld's ARM PE emulation (-m armpe), so the line that would name
// it is not written.
const std::array<std::string_view, 110> wince_script_lines = {
    R"(SEARCH_DIR("/usr/i686-pc-cygwin/lib"); SEARCH_DIR("/usr/lib"); SEARCH_DIR("/usr/lib/w32api");)",
    "ENTRY(_mainCRTStartup)",
    "SECTIONS",
    "{",
    "  . = SIZEOF_HEADERS;",
    "  . = ALIGN(__section_alignment__);",
    "  .text  __image_base__ + ( __section_alignment__ < 0x1000 ? . : __section_alignment__ ) :",
    "  {",
    "    *(.init)",
    "    *(.text .stub .text.* .gnu.linkonce.t.*)",
    "    *(SORT(.text$*))",
    "     ___CTOR_LIST__ = .; __CTOR_LIST__ = . ;",
    "\t\t\tLONG (-1);*(.ctors); *(.ctor); *(SORT(.ctors.*));  LONG (0);",
    "     ___DTOR_LIST__ = .; __DTOR_LIST__ = . ;",
    "\t\t\tLONG (-1); *(.dtors); *(.dtor); *(SORT(.dtors.*));  LONG (0);",
    "     *(.fini)",
    "    PROVIDE (etext = .);",
    "    *(.gcc_except_table)",
    "  }",
    "  .data BLOCK(__section_alignment__) :",
    "  {",
    "    __data_start__ = . ;",
    "    *(.data .data.* .gnu.linkonce.d.* .zvk*)",
    "    *(.data2)",
    "    *(SORT(.data$*))",
    "    __data_end__ = . ;",
    "    *(.data_cygwin_nocopy)",
    "  }",
    "  .rdata BLOCK(__section_alignment__) :",
    "  {",
    "    *(.rdata)",
    "    *(.rodata .rodata.* .gnu.linkonce.r.*)",
    "    *(SORT(.rdata$*))",
    "    *(.eh_frame)",
    "    ___RUNTIME_PSEUDO_RELOC_LIST__ = .;",
    "    __RUNTIME_PSEUDO_RELOC_LIST__ = .;",
    "    *(.rdata_runtime_pseudo_reloc)",
    "    ___RUNTIME_PSEUDO_RELOC_LIST_END__ = .;",
    "    __RUNTIME_PSEUDO_RELOC_LIST_END__ = .;",
    "  }",
    "  .pdata BLOCK(__section_alignment__) : { *(.pdata) }",
    "  .bss BLOCK(__section_alignment__) :",
    "  {",
    "    __bss_start__ = . ;",
    "    *(.bss .bss.* .gnu.linkonce.b.*)",
    "    *(SORT(.bss$*))",
    "    *(COMMON)",
    "    __bss_end__ = . ;",
    "  }",
    "  .edata BLOCK(__section_alignment__) : { *(.edata) }",
    "  .idata BLOCK(__section_alignment__) :",
    "  {",
    "    SORT(*)(.idata$2)",
    "    SORT(*)(.idata$3)",
    "    /* These zeroes mark the end of the import list.  */",
    "    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);",
    "    SORT(*)(.idata$4)",
    "    SORT(*)(.idata$5)",
    "    SORT(*)(.idata$6)",
    "    SORT(*)(.idata$7)",
    "  }",
    "  .CRT BLOCK(__section_alignment__) :",
    "  {",
    "    ___crt_xc_start__ = . ;",
    "    *(SORT(.CRT$XC*))  /* C initialization */",
    "    ___crt_xc_end__ = . ;",
    "    ___crt_xi_start__ = . ;",
    "    *(SORT(.CRT$XI*))  /* C++ initialization */",
    "    ___crt_xi_end__ = . ;",
    "    ___crt_xl_start__ = . ;",
    "    *(SORT(.CRT$XL*))  /* TLS callbacks */",
    "    /* ___crt_xl_end__ is defined in the TLS Directory support code */",
    "    ___crt_xp_start__ = . ;",
    "    *(SORT(.CRT$XP*))  /* Pre-termination */",
    "    ___crt_xp_end__ = . ;",
    "    ___crt_xt_start__ = . ;",
    "    *(SORT(.CRT$XT*))  /* Termination */",
    "    ___crt_xt_end__ = . ;",
    "  }",
    "  .tls BLOCK(__section_alignment__) :",
    "  {",
    "    ___tls_start__ = . ;",
    "    *(.tls .tls.*)",
    "    *(.tls$)",
    "    *(SORT(.tls$*))",
    "    ___tls_end__ = . ;",
    "  }",
    "  .rsrc BLOCK(__section_alignment__) :",
    "  {",
    "    *(.rsrc)",
    "    *(SORT(.rsrc$*))",
    "  }",
    "  .reloc BLOCK(__section_alignment__) : { *(.reloc) }",
    "  .stab BLOCK(__section_alignment__) (NOLOAD) : { *(.stab) }",
    "  .stabstr BLOCK(__section_alignment__) (NOLOAD) : { *(.stabstr) }",
    "  .debug_aranges BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_aranges) }",
    "  .debug_pubnames BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_pubnames) }",
    "  .debug_info BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_info) *(.gnu.linkonce.wi.*) }",
    "  .debug_abbrev BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_abbrev) }",
    "  .debug_line BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_line) }",
    "  .debug_frame BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_frame) }",
    "  .debug_str BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_str) }",
    "  .debug_loc BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_loc) }",
    "  .debug_macinfo BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_macinfo) }",
    "  .debug_weaknames BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_weaknames) }",
    "  .debug_funcnames BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_funcnames) }",
    "  .debug_typenames BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_typenames) }",
    "  .debug_varnames BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_varnames) }",
    "  .debug_ranges BLOCK(__section_alignment__) (NOLOAD) : { *(.debug_ranges) }",
    "}",
};

namespace {

/// The temporary files of a link in the output directory: the relocation base file, dlltool's
/// export object and the .def file.
constexpr std::array<std::string_view, 3> temporary_files = {"base.$$$", "exp.$$$", "deffile.$$$"};

/// Removes what is left of an image that could not be patched; only a plain file goes (the
/// name may be a device).
void remove_unpatched_image(const std::string& host_name) {
    if (host::is_regular_file(host_name)) host::delete_file(host_name);
}

std::string temporary_file(std::string_view name) {
    // The path is joined as it stands, so a non-empty `exe_output_path` has to end with a
    // separator.
    return exe_output_path + std::string(name);
}

/// The templates name the temporary files as plain words; as file names they are found in the
/// output directory, and a script quotes them (a shell would expand their "$$").
void temporary_files_as_file_names(tcommand& command) {
    // Only a word that equals a temporary name exactly is replaced, so the templates must keep
    // such a name as a word of its own, as in "-e exp.$$$". Words that already carry a file name,
    // like the base file from `link_values`, are left alone.
    for (tcommand_word& word : command.words)
        for (std::string_view name : temporary_files)
            if (word.file.empty() && word.option == name) word = file_word(temporary_file(name));
}

tcommand_value option_words(std::string_view name, std::vector<tcommand_word> words) {
    return {std::string(name), std::move(words)};
}

/// The option texts of the link, by placeholder.
std::vector<tcommand_value> link_values(const std::string& image, bool is_library,
                                        const std::string& response, const TLinkerInfo& info) {
    const bool gui = app_type == app_gui;
    std::vector<tcommand_value> values = {
        file_value("$EXE", image),
        option_value("$OPT", info.extra_options),
        file_value("$RES", response),
    };
    // A program is marked for the wince subsystem whether it is a GUI program or not. A library
    // names a subsystem only when it is a GUI one; otherwise the text is empty and the choice is
    // left to ld.
    if (is_library)
        values.push_back(option_value("$APPTYPE", gui ? "--subsystem windows" : ""));
    else
        values.push_back(option_value("$APPTYPE", "--subsystem wince"));
    // The entry point depends on the kind of image and on `gui`, which gives four names. A library
    // passes the option and the name as two words, a program joins them with "="; ld accepts both
    // forms.
    if (is_library)
        values.push_back(option_words(
            "$ENTRY", {{"--entry", ""},
                       {gui ? rtlname::wince_entry_library_gui : rtlname::wince_entry_library_console, ""}}));
    else
        values.push_back(option_words(
            "$ENTRY", {{std::string("--entry=") +
                            (gui ? rtlname::wince_entry_gui : rtlname::wince_entry_console),
                        ""}}));
    std::vector<tcommand_word> reloc;
    // ld writes the places that need relocation into the base file, and dlltool reads the same
    // file to build the relocations. Both commands therefore take this one value through $RELOC,
    // and it stays empty for an image with a fixed address.
    if (relocatable_image) reloc = {{"--base-file", ""}, file_word(temporary_file("base.$$$"))};
    values.push_back(option_words("$RELOC", reloc));
    // The text follows "0x" directly, so it has to be bare hexadecimal digits: 10000 gives
    // --image-base=0x10000. Without a given base the option is left out and ld's own default
    // holds.
    std::vector<tcommand_word> base;
    // The -WB text is the user's: quoted in a script like a file name.
    if (image_base) base = {{"--image-base=0x", *image_base}};
    values.push_back(option_words("$IMAGEBASE", base));
    // ld can drop unused code only by whole sections, so the option is given only when routines
    // have sections of their own.
    values.push_back(option_value("$GCSECTIONS", use_sections_per_function() ? "--gc-sections" : ""));
    values.push_back(option_value("$STRIP", global_switch(cs_link_strip) ? "-s" : ""));
    std::vector<tcommand_word> map;
    // The map file stands beside the image and takes its name: app.exe gives app.map.
    if (global_switch(cs_link_map)) map = {{"-Map", ""}, file_word(change_file_ext(image, ".map"))};
    values.push_back(option_words("$MAP", map));
    return values;
}

} // namespace

TExternalLinkerWin::TExternalLinkerWin() {
    shared_libraries.keep_duplicates = true;
    static_libraries.keep_duplicates = true;
}

// Sets up three commands for each kind of image, and `link` picks them by position. The first
// links the image, the second lets dlltool make exp.$$$ from the base file, the .def file or both,
// and the third links again with that object added. A plain link runs the first alone, so this one
// has to be complete by itself.
void TExternalLinkerWin::init_command_templates() {
    // Two blanks before $IMAGEBASE are kept where the commands have always had them.
    const std::string ld = "ld -m armpe";
    const std::string dlltool = "dlltool -S $ASBIN -D $EXE -e exp.$$$ $RELOC $DEF";
    // The last command has no $RELOC: the base file was already used up by dlltool, and its result
    // comes in through exp.$$$. It has no $MAP either, so a map describes the first link.
    linker_info.program_commands = {
        ld + " $OPT $GCSECTIONS $MAP $STRIP $APPTYPE $ENTRY  $IMAGEBASE $RELOC -o $EXE $RES",
        dlltool,
        ld + " $OPT $STRIP $APPTYPE $ENTRY $IMAGEBASE -o $EXE $RES exp.$$$",
    };
    // These match the program commands one for one, with --dll added to both links; `link` relies
    // on the same positions in both sets.
    linker_info.library_commands = {
        ld + " $OPT $GCSECTIONS $MAP $STRIP --dll $APPTYPE $ENTRY  $IMAGEBASE $RELOC -o $EXE $RES",
        dlltool,
        ld + " $OPT $STRIP --dll $APPTYPE $ENTRY  $IMAGEBASE -o $EXE $RES exp.$$$",
    };
}

bool TExternalLinkerWin::write_link_script(bool /*is_library*/) {
    // The profiling libraries join the list before it is written out below, so they pass through
    // the same search as the user's libraries and come after them.
    if (current_settings.module_switches.contains(cs_profile))
        for (const char* library : {"gmon", "c", "gcc", "kernel32"})
            shared_libraries.add(library);
    // This has to be the same path that `link` passes to ld as $RES, or ld would not find the
    // script.
    TLinkRes res(exe_output_path + linker_info.response_file);
    const auto add_search_dirs = [&](const TSearchPathList* list) {
        if (list == nullptr) return;
        for (const std::string& dir : *list)
            res.add("SEARCH_DIR(" + ld_script_name(dir) + ")");
    };
    // The module's own directories come before the general ones because ld searches them in the
    // order written. Either list may be null, which adds nothing.
    if (current_module != nullptr) add_search_dirs(current_module->local_library_search_path.get());
    add_search_dirs(library_search_path.get());

    // The objects are taken from the front, so ld gets them in the order in which they were added.
    res.open_group("INPUT(");
    while (!object_files.empty())
        res.add_file_name(ld_script_name(object_files.take_first()));
    res.close_group(")");
    // ld goes through the archives of a GROUP again until no new symbol is resolved, so static
    // libraries may refer to each other in any order.
    res.open_group("GROUP(");
    while (!static_libraries.empty())
        res.add_file_name(ld_script_name(static_libraries.take_first()));
    res.close_group(")");

    // The test avoids an empty INPUT( ) when there are no shared libraries.
    if (!shared_libraries.empty()) {
        res.add_line("INPUT(");
        while (!shared_libraries.empty()) {
            std::string name = shared_libraries.take_first();
            std::string found;
            // A library file found under the static prefix and extension is named by its full
            // path. Only a name without such a file goes on to the -l form and ld's own search.
            if (find_library_file(name, target_info.static_c_lib_prefix,
                                  target_info.static_c_lib_ext, found)) {
                res.add_line(ld_script_name(found));
                continue;
            }
            const std::string& prefix = target_info.shared_lib_prefix;
            // ld puts its own prefix and extension around a -l name, so both are taken off first.
            // With a prefix of "lib" and an extension of ".dll", libfoo.dll becomes -lfoo.
            if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0)
                name.erase(0, prefix.size());
            if (const size_t ext = name.find(target_info.shared_lib_ext); ext != std::string::npos)
                name.erase(ext);
            res.add_line("-l" + name);
        }
        res.add_line(")");
    }
    // The layout follows the inputs; its patterns, such as *(.text), pick up sections from the
    // files named above.
    for (std::string_view line : wince_script_lines)
        res.add_line(std::string(line));
    // The script has to be on disk before `link` starts the first command, which reads it.
    res.write_to_disk();
    return true;
}

bool TExternalLinkerWin::link_program() {
    return link(false);
}

bool TExternalLinkerWin::link_library() {
    return link(true);
}

// Runs one or three commands and then the header patch. The order matters: the option values, the
// .def file and the linker script are all made before the first tool needs them, and each command
// uses what the one before it left behind.
bool TExternalLinkerWin::link(bool is_library) {
    const std::string image =
        is_library ? current_module->shared_library_file_name : current_module->executable_file_name;
    if (!global_switch(cs_link_nolink)) emit_message1(msgid::exec_i_linking, image);
    const std::string response = exe_output_path + linker_info.response_file;
    std::vector<tcommand_value> values = link_values(image, is_library, response, linker_info);
    const bool with_def_file = def_file && !def_file->is_empty();
    std::vector<tcommand_word> def;
    if (with_def_file) {
        // dlltool reads the .def file in the second command, so it is written out now. When there
        // is nothing in it, $DEF stays empty.
        def_file->write_file();
        def = {{"-d", ""}, file_word(def_file->file_name)};
    }
    values.push_back(option_words("$DEF", def));
    // This empties the lists of objects and libraries, so a second call would link nothing unless
    // they were filled again.
    write_link_script(is_library);

    // Both the relocations and the .def exports reach the image through exp.$$$, so either one
    // calls for all three commands.
    const int command_count = relocatable_image || with_def_file ? 3 : 1;
    const auto& templates = is_library ? linker_info.library_commands : linker_info.program_commands;
    bool success = true;
    // The first failing command ends the loop, as a later one would work on files that were never
    // made.
    for (int i = 0; i < command_count && success; ++i) {
        std::string program;
        std::string parameters;
        split_command_line(templates[i], program, parameters);
        if (program.empty()) continue;
        // Only dlltool needs the assembler: a plain link does not look for it.
        if (templates[i].find("$ASBIN") != std::string::npos)
            values.push_back(file_value("$ASBIN", find_utility(binutils_prefix + "as")));
        tcommand cmd = command_from_template(templates[i], values);
        temporary_files_as_file_names(cmd);
        // Only the first command records the image as its output; the last one writes the same
        // file again.
        if (i == 0) cmd.output_file = image;
        success = run_command(cmd, i == 0);
    }
    // Once the tools have run, their files are done with, also when the patch then fails.
    if (success && !global_switch(cs_link_nolink)) {
        host::delete_file(host_file_name(response));
        for (std::string_view name : temporary_files)
            host::delete_file(host_file_name(temporary_file(name)));
    }
    // The image is patched only after the tools succeeded. Script mode gets here too, and there
    // the call adds the peseal line behind the link commands.
    return success && post_process_executable(image, is_library);
}

bool TExternalLinkerWin::post_process_executable(const std::string& file_name, bool /*is_library*/) {
    if (global_switch(cs_link_nolink)) {
        tcommand cmd;
        cmd.program = find_utility(binutils_prefix + "peseal");
        // Application types other than these three give no --subsystem option at all.
        const char* subsystem = app_type == app_native ? "native"
                                : app_type == app_gui  ? "gui"
                                : app_type == app_cui  ? "console"
                                                       : nullptr;
        if (subsystem != nullptr) cmd.words = {{"--subsystem", ""}, {subsystem, ""}};
        // The version text is the user's: quoted in a script like a file name.
        if (!dll_version_string.empty())
            cmd.words.insert(cmd.words.end(), {{"--version", ""}, {"", dll_version_string}});
        // The input and the stack size are passed in all cases; the subsystem and the version go
        // before them when they are known.
        cmd.words.insert(cmd.words.end(), {{"--input", ""}, file_word(file_name),
                                           {"--stack", ""}, {std::to_string(stack_size), ""}});
        run_command(cmd, false);
        return true;
    }

    tpe_patch patch;
    // The stack reserve is set for each image. The values below are set only when the matching
    // directive was given, so that a default is not passed off as the user's choice.
    patch.stack_reserve = static_cast<uint32_t>(stack_size);
    if (pe_flags_set) patch.loader_flags = pe_flags;
    if (image_base_set) patch.image_base = image_base_directive;
    if (min_stack_size_set) patch.stack_commit = min_stack_size;
    if (max_stack_size_set) patch.max_stack_reserve = max_stack_size;
    // The version numbers count only together with a version text; without one, both fields stay
    // as `tpe_patch` sets them up.
    if (!dll_version_string.empty()) {
        patch.major_version = dll_major_version;
        patch.minor_version = dll_minor_version;
    }
    const std::string host_name = host_file_name(file_name);
    std::unique_ptr<tpe_image_file> file = open_pe_image_file(host_name);
    if (!file) {
        remove_unpatched_image(host_name);
        emit_message1(msgid::exec_f_cantopenexecutable, file_name);
        return false;
    }
    const tpe_patch_result result = patch_pe_image(*file, patch);
    // A size that the patcher could not give is empty and prints nothing.
    const auto show = [](int32_t message, const std::optional<uint32_t>& value) {
        if (value) emit_message1(message, std::to_string(*value));
    };
    // The sizes are shown before the status is tested, so a patch that fails late still reports
    // what was read up to then.
    show(msgid::exec_x_sizeofcodebytes, result.code_size);
    show(msgid::exec_x_sizeofinitializeddata, result.initialized_data_size);
    show(msgid::exec_x_sizeofuninitialized, result.uninitialized_data_size);
    show(msgid::exec_x_stackspacereserved, result.stack_reserved);
    show(msgid::exec_x_stackspacecommitted, result.stack_committed);
    if (result.status != tpe_patch_status::done) {
        // A half-patched image is no linked image.
        remove_unpatched_image(host_name);
        emit_message1(msgid::exec_f_cantpostprocessexecutable, file_name);
        return false;
    }
    return true;
}

std::unique_ptr<TAbstractLinker> new_wince_external_linker() {
    return new_external_linker<TExternalLinkerWin>();
}

} // namespace kqc
