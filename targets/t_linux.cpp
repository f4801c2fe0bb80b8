// The ARM Linux linker with its generated GNU linker script, the Linux import and export
// writers, and the target unit's start-up.
#include "targets/t_linux.h"

#include <array>
#include <string_view>

#include "asmout/aasmbase.h"
#include "asmout/aasmdata.h"
#include "asmout/aasmtai.h"
#include "codegen/cgobj.h"
#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/linkstrmap.h"
#include "infra/platform.h"
#include "infra/rtlnames.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "targets/i_linux.h"
#include "targets/script.h"

namespace kqc {

namespace {

bool module_switch(tmoduleswitch s) {
    return current_settings.module_switches.contains(s);
}

/// The host's library directories, used only when the host is the target itself.
constexpr const char* native_library_dirs = "/lib;/usr/lib;/usr/X11R6/lib";

/// The section layout after the files, line by line. "$FILL" is replaced by the fill pattern of
/// the code sections.
constexpr auto linux_section_lines = std::to_array<std::string_view>({
    "ENTRY(_start)",
    "SECTIONS",
    "{",
    "  PROVIDE (__executable_start = 0x010000); . = 0x010000 +0x100;",
    "  .interp         : { *(.interp) }",
    "  .hash           : { *(.hash) }",
    "  .dynsym         : { *(.dynsym) }",
    "  .dynstr         : { *(.dynstr) }",
    "  .gnu.version    : { *(.gnu.version) }",
    "  .gnu.version_d  : { *(.gnu.version_d) }",
    "  .gnu.version_r  : { *(.gnu.version_r) }",
    "  .rel.dyn        :",
    "    {",
    "      *(.rel.init)",
    "      *(.rel.text .rel.text.* .rel.gnu.linkonce.t.*)",
    "      *(.rel.fini)",
    "      *(.rel.rodata .rel.rodata.* .rel.gnu.linkonce.r.*)",
    "      *(.rel.data.rel.ro*)",
    "      *(.rel.data .rel.data.* .rel.gnu.linkonce.d.*)",
    "      *(.rel.tdata .rel.tdata.* .rel.gnu.linkonce.td.*)",
    "      *(.rel.tbss .rel.tbss.* .rel.gnu.linkonce.tb.*)",
    "      *(.rel.got)",
    "      *(.rel.bss .rel.bss.* .rel.gnu.linkonce.b.*)",
    "    }",
    "  .rela.dyn       :",
    "    {",
    "      *(.rela.init)",
    "      *(.rela.text .rela.text.* .rela.gnu.linkonce.t.*)",
    "      *(.rela.fini)",
    "      *(.rela.rodata .rela.rodata.* .rela.gnu.linkonce.r.*)",
    "      *(.rela.data .rela.data.* .rela.gnu.linkonce.d.*)",
    "      *(.rela.tdata .rela.tdata.* .rela.gnu.linkonce.td.*)",
    "      *(.rela.tbss .rela.tbss.* .rela.gnu.linkonce.tb.*)",
    "      *(.rela.got)",
    "      *(.rela.bss .rela.bss.* .rela.gnu.linkonce.b.*)",
    "    }",
    "  .rel.plt        : { *(.rel.plt) }",
    "  .rela.plt       : { *(.rela.plt) }",
    "  .init           :",
    "  {",
    "    KEEP (*(.init))",
    "  } =$FILL",
    "  .plt            : { *(.plt) }",
    "  .text           :",
    "  {",
    "    *(.text .stub .text.* .gnu.linkonce.t.*)",
    "    KEEP (*(.text.*personality*))",
    "    *(.gnu.warning)",
    "  } =$FILL",
    "  .fini           :",
    "  {",
    "    KEEP (*(.fini))",
    "  } =$FILL",
    "  PROVIDE (_etext = .);",
    "  .rodata         :",
    "  {",
    "    *(.rodata .rodata.* .gnu.linkonce.r.*)",
    "  }",
    // The data starts on the next page at the offset where the code ends, so the code stays in
    // a segment of its own that is not writable.
    "  . = ALIGN (0x1000) + (. & (0x1000 - 1));",
    "  .dynamic        : { *(.dynamic) }",
    "  .got            : { *(.got) }",
    "  .got.plt        : { *(.got.plt) }",
    "  .data           :",
    "  {",
    "    *(.data .data.* .gnu.linkonce.d.*)",
    "    KEEP (*(.zvk .zvk.version .zvk.links))",
    "    KEEP (*(.gnu.linkonce.d.*personality*))",
    "  }",
    "  _edata = .;",
    "  PROVIDE (edata = .);",
    "  .threadvar : { *(.threadvar .threadvar.* .gnu.linkonce.tv.*) }",
    "  __bss_start = .;",
    "  .bss            :",
    "  {",
    "   *(.dynbss)",
    "   *(.bss .bss.* .gnu.linkonce.b.*)",
    "   *(COMMON)",
    "   . = ALIGN(32 / 8);",
    "  }",
    "  . = ALIGN(32 / 8);",
    "  _end = .;",
    "  PROVIDE (end = .);",
    "  .stab          0 : { *(.stab) }",
    "  .stabstr       0 : { *(.stabstr) }",
    "}",
});
// Ties the table to its expected 85 lines, so adding or dropping a line, or losing a comma between
// two literals (which would join them), stops the build until the count is changed too.
static_assert(linux_section_lines.size() == 85);

} // namespace

/// `name` as the GNU linker script reads it back: bare when it holds only characters that
/// stand in a name anywhere, else in double quotes, inside which ld takes every character but
/// the double quote literally (';', blanks, '$' and '(' included). A leading '-' (an operator,
/// or "-l") gets "./" in front.
std::string ld_script_name(const std::string& name) {
    // The recursion ends after one step, because the new name starts with '.': "-x.o" becomes
    // "./-x.o", which still names the same file relative to the current directory.
    if (!name.empty() && name[0] == '-') return ld_script_name("./" + name);
    // One character outside the plain set is enough to quote the whole name: "lib/a.o" stays bare,
    // "my lib/a.o" comes back in quotes. Nothing is escaped here, so a caller must first sort out
    // names that hold a double quote, as `write_link_script` does with `script_holds`. An empty
    // name comes back empty and unquoted.
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '/' ||
                           c == '-' || c == '+';
        if (!plain) return "\"" + name + "\"";
    }
    return name;
}

/// `name` found in the library search path; empty when it is not there.
std::string find_in_library_path(const std::string& name) {
    std::string found;
    // With no search path set, the result is the same as for a file that was not found, so callers
    // need to test just for an empty string.
    if (library_search_path && library_search_path->find_file(name, false, found)) return found;
    return {};
}

/// Deletes the response file after a link that ran.
void remove_response_file(const std::string& name) {
    // With cs_link_nolink set the file is kept, because the link command that reads it has not
    // been run here.
    if (!global_switch(cs_link_nolink)) host::delete_file(host_file_name(name));
}

// The pattern that goes after `=` in the script. ld takes a hex number written with 0x as a string
// of bytes, leading zeros included, and lays them down in the order written, whatever the target's
// byte order. The bytes must therefore be swapped here for a little-endian target, or the padding
// between code sections would not decode as the no-op.
std::string linux_fill_pattern() {
    // mov r0, r0 is 0xe1a00000; in memory a little-endian target holds 00 00 a0 e1.
    return target_info.endian == endian_big ? "0xe1a00000" : "0x0000a0e1";
}

// ---------------------------------------------------------------------------------------------
// tlinkerlinux

tlinkerlinux::tlinkerlinux() {
    // On any other host these directories would hold libraries for the host's own processor, which
    // ld cannot link into an ARM program.
    if (!no_default_lib_path && source_info.system == system_arm_linux && library_search_path)
        library_search_path->add_path(native_library_dirs, true);
}

void tlinkerlinux::init_command_templates() {
    // `$` words are placeholders that `link_program` fills in for this template and `link_library`
    // for the next one; a new placeholder needs a value there as well. `-T` makes ld use the
    // generated script in place of its built-in one, so the section layout must come complete from
    // `linux_section_lines`.
    linker_info.program_commands[0] = "ld  $OPT $DYNLINK $STATIC $GCSECTIONS $STRIP -L. -o $EXE -T $RES";
    linker_info.library_commands[0] = "ld  $OPT $INIT $FINI $SONAME -shared -L. -o $EXE -T $RES -E";
    linker_info.dynamic_linker = "/lib/ld-linux.so.2";
}

void tlinkerlinux::seed_library_order() {
    // Without a map there is nowhere to put the weights, and with cs_link_no_default_lib_order set
    // the order is left to whatever else fills the map.
    if (global_switch(cs_link_no_default_lib_order) || !library_order_map) return;
    for (const auto& [name, weight] : std::to_array<std::pair<const char*, int32_t>>(
             {{"gcc", 15}, {"c", 100}, {"gmon", 120}, {"dl", 140}, {"pthread", 160}}))
        library_order_map->add_entry(name, std::string(), weight);
}

// Settles `startup_object`, `links_libc` and `reorder_libraries`, which `write_link_script` reads,
// so it has to run before the link. The unit name follows the same choice: a plain program gets
// "si_prc", one that uses the C library "si_c", a profiled one "si_g", and a library "si_dll" in
// each of these cases.
void tlinkerlinux::choose_startup_unit() {
    links_libc = link_with_c_library;
    if (loaded_modules) {
        // One module that links the shared library "c" is enough to make the whole program use the
        // C start-up code, even if the C library was not asked for by an option.
        for (TLinkedListItem* p = loaded_modules->first(); p != nullptr; p = p->next)
            links_libc = links_libc || static_cast<tmodule*>(p)->link_other_shared_libs.contains("c");
    }
    // Decided before the profiling branch below sets `links_libc`. A program that gets the C
    // library through profiling alone therefore keeps its library order, and `write_link_script`
    // puts -lc at the end for it.
    reorder_libraries = links_libc && has_library_mapping();
    std::string c_suffix;
    std::string profile_suffix;
    if (main_module != nullptr && main_module->is_library) {
        startup_unit_name = "dll";
        // The three objects and both suffixes are made equal, so the choice between plain, C and
        // profiling below cannot move a library away from its own start-up code.
        startup_object = startup_object_c = startup_object_profile = rtlname::linux_startup_library;
        c_suffix = profile_suffix = "dll";
    } else {
        startup_object = rtlname::linux_startup;
        startup_unit_name = "prc";
        startup_object_c = rtlname::linux_startup_c;
        startup_object_profile = rtlname::linux_startup_profile;
        c_suffix = "c";
        profile_suffix = "g";
    }
    // Profiling is tested first and wins over the plain C start-up. It also forces `links_libc`,
    // which brings in the crt objects and -lc.
    if (module_switch(cs_profile)) {
        startup_object = startup_object_profile;
        startup_unit_name = profile_suffix;
        links_libc = true;
    } else if (links_libc) {
        startup_object = startup_object_c;
        startup_unit_name = c_suffix;
    }
    startup_unit_name = "si_" + startup_unit_name;
}

// Writes the inputs in link order and then the fixed section layout. It empties `object_files`,
// `static_libraries` and `shared_libraries` as it goes, so it can serve one link only, and
// anything that depends on those lists must be worked out before the call. What the script cannot
// hold ends up in `command_line_inputs`, which the caller has to append to its ld command.
bool tlinkerlinux::write_link_script(bool /*is_library*/) {
    TLinkRes res(exe_output_path + linker_info.response_file);
    // -Xc asks for the C library as profiling does.
    if (module_switch(cs_profile) || link_with_c_library) add_shared_library("c");

    // ld's script takes no double quote in a name, quoted or not: such a name goes on the
    // command line, and every input after it too, so the inputs keep their order.
    command_line_inputs.clear();
    // Once set, this stays set for the rest of the method. For the inputs a.o, b"1.o and c.o, the
    // first goes into the script and the other two go on the command line, c.o as well, although
    // the script could hold its name.
    bool on_command_line = false;
    const auto script_holds = [](const std::string& name) {
        return name.find('"') == std::string::npos;
    };
    const auto add_input = [&](const std::string& name) {
        on_command_line = on_command_line || !script_holds(name);
        // The two forms are not interchangeable: `ld_script_name` adds quotes that are script
        // syntax, while a command-line word must carry the name as it is.
        if (on_command_line)
            command_line_inputs.push_back(file_word(name));
        else
            res.add_file_name(ld_script_name(name));
    };

    auto add_search_dirs = [&](const TSearchPathList* list) {
        if (list == nullptr) return;
        for (const std::string& dir : *list) {
            // A directory that has to go on the command line does not set `on_command_line`, since
            // it is not an input and its place among the object files does not matter.
            if (script_holds(dir))
                res.add("SEARCH_DIR(" + ld_script_name(dir) + ")");
            else
                command_line_inputs.push_back({"-L", dir});
        }
    };
    // The module's own directories are written ahead of the general ones, and ld takes the first
    // match in the order given.
    if (current_module != nullptr) add_search_dirs(current_module->local_library_search_path.get());
    add_search_dirs(library_search_path.get());

    res.open_group("INPUT(");
    // The start-up object leads the inputs; an empty name means there is none to link.
    if (!startup_object.empty()) add_input(find_object_file(startup_object, "", false));
    // A crt object that is not in the library path is left out without a message, and the link
    // goes on without it.
    if (links_libc) {
        for (const char* crt : {"crtbegin.o", "crti.o"})
            if (const std::string found = find_in_library_path(crt); !found.empty())
                add_input(found);
    }
    while (!object_files.empty())
        add_input(object_files.take_first());
    res.close_group(")");

    std::vector<std::string> libraries;
    while (!static_libraries.empty())
        libraries.push_back(static_libraries.take_first());
    // A group cannot be split between script and command line, so every name is checked before the
    // first is written. One name with a double quote moves the whole group, and through
    // `on_command_line` the shared libraries and closing crt objects after it.
    for (const std::string& name : libraries)
        on_command_line = on_command_line || !script_holds(name);
    if (!libraries.empty() && on_command_line) {
        // As a group, the static libraries are searched again until no new symbol is resolved, so
        // they may refer to each other in any order. The script's GROUP below does the same.
        command_line_inputs.push_back({"--start-group", {}});
        for (const std::string& name : libraries)
            command_line_inputs.push_back(file_word(name));
        command_line_inputs.push_back({"--end-group", {}});
    } else if (!libraries.empty()) {
        res.add_line("GROUP(");
        for (const std::string& name : libraries)
            res.add_file_name(ld_script_name(name));
        res.add_line(")");
    }

    // Has to come before the loop that empties the list. When it applies, "c" keeps the place the
    // ordering gives it and is not held back for the end.
    if (reorder_libraries) order_libraries(shared_libraries);
    if (!shared_libraries.empty()) {
        std::vector<std::string> options;
        while (!shared_libraries.empty()) {
            std::string name = shared_libraries.take_first();
            if (name != "c" || reorder_libraries) {
                // Everything from the first occurrence of the extension is cut, a version number
                // included: with the extension ".so", "foo.so.2" becomes "foo" and is passed as
                // "-lfoo". A name without the extension is used whole.
                const size_t ext = name.find(target_info.shared_lib_ext);
                if (ext != std::string::npos) name.erase(ext);
                options.push_back("-l" + name);
            } else {
                // The name is dropped from its place here and comes back as -lc after the loop.
                links_libc = true;
            }
        }
        // The C library goes last, after everything that may need it.
        if (links_libc && !reorder_libraries) options.push_back("-lc");
        // Follows -lc because ld searches archives in the order given, and members taken from a
        // static C library can need helper routines from libgcc.
        if (global_switch(cs_link_staticflag)) options.push_back("-lgcc");
        if (on_command_line) {
            for (const std::string& option : options)
                command_line_inputs.push_back({option, {}});
        } else {
            res.add_line("INPUT(");
            for (const std::string& option : options)
                res.add_line(option);
            // Inside INPUT, ld treats "-lname" as it does on the command line and looks in the
            // search directories, which is why they were written first.
            res.add_line(")");
        }
    }

    // These close what crtbegin.o and crti.o opened: crtn.o holds the final instructions of the
    // .init and .fini code, so its part must come after that of every other input.
    if (links_libc) {
        std::vector<std::string> found;
        for (const char* crt : {"crtend.o", "crtn.o"})
            if (std::string f = find_in_library_path(crt); !f.empty()) found.push_back(f);
        // The names are collected first so that no INPUT group is opened when neither file was
        // found.
        if (!found.empty()) {
            res.open_group("INPUT(");
            for (const std::string& f : found)
                add_input(f);
            res.close_group(")");
        }
    }

    const std::string fill = linux_fill_pattern();
    for (std::string_view line : linux_section_lines) {
        std::string text(line);
        // Just the lines that close a code section hold the mark; for a little-endian target "  }
        // =$FILL" becomes "  } =0x0000a0e1".
        replace_case_sensitive(text, "$FILL", fill);
        res.add_line(text);
    }
    res.write_to_disk();
    return true;
}

// Works out the option values, writes the script, then builds and runs the command. That order
// matters, since the dynamic linker test needs `shared_libraries` while it is still filled and the
// command needs `command_line_inputs` after the script has been written.
bool tlinkerlinux::link_program() {
    const std::string exe = current_module->executable_file_name;
    if (!global_switch(cs_link_nolink)) emit_message1(msgid::exec_i_linking, exe);

    tcommand_value static_text{"$STATIC", {}};
    if (global_switch(cs_link_staticflag)) static_text = option_value("$STATIC", "-static");
    tcommand_value strip_text{"$STRIP", {}};
    // A map file takes precedence over stripping: with both switches set, ld gets -Map and no -s,
    // so the symbols stay in the program.
    if (global_switch(cs_link_map))
        strip_text.words = {{"-Map", ""}, {"", change_file_ext(exe, ".map")}};
    else if (global_switch(cs_link_strip))
        strip_text = option_value("$STRIP", "-s");
    tcommand_value gc_text{"$GCSECTIONS", {}};
    // Garbage collection works on whole sections, so it is of use when each routine has its own.
    // The KEEP entries in `linux_section_lines` protect sections such as .init, .fini and .zvk,
    // which ld could otherwise drop as unreferenced.
    if (use_sections_per_function()) gc_text = option_value("$GCSECTIONS", "--gc-sections");
    // A program is never linked as a shared object: -Xc asks for the C library, which needs
    // the dynamic linker like any other shared library.
    tcommand_value dynlink_text{"$DYNLINK", {}};
    // Profiling and the C library option are tested by name because "c" is not added to
    // `shared_libraries` until `write_link_script` runs, so the list may still be empty here.
    if (module_switch(cs_profile) || link_with_c_library ||
        (!linker_info.dynamic_linker.empty() && !shared_libraries.empty())) {
        // --rpath-link tells ld where to find the libraries that other shared libraries need. It
        // serves the link alone and is not recorded in the program.
        if (!rlink_path.empty()) dynlink_text.words = {{"--rpath-link", ""}, {"", rlink_path}};
        dynlink_text.words.push_back({"-dynamic-linker=", linker_info.dynamic_linker});
    }

    write_link_script(false);
    const std::string response = exe_output_path + linker_info.response_file;
    tcommand cmd = command_from_template(linker_info.program_commands[0],
                                         {file_value("$EXE", exe),
                                 option_value("$OPT", linker_info.extra_options),
                                 file_value("$RES", response), static_text, strip_text, gc_text,
                                 dynlink_text});
    // Puts the program's global symbols in its dynamic symbol table, so that libraries loaded at
    // run time can find the exported routines.
    if (has_exports) cmd.words.push_back({"-E", ""});
    // Appended after `-T $RES` from the template, so these inputs follow the ones named in the
    // script.
    cmd.words.insert(cmd.words.end(), command_line_inputs.begin(), command_line_inputs.end());
    cmd.output_file = exe;
    bool success = run_command(cmd, true);
    // After a failed link the script stays on disk.
    if (success) remove_response_file(response);
    // The resource step needs a finished executable, so it is skipped after a failed link, and its
    // own failure makes the whole link fail.
    if (success) success = run_resource_tool(exe);
    return success;
}

bool tlinkerlinux::link_library() {
    const std::string library = current_module->shared_library_file_name;
    if (!global_switch(cs_link_nolink)) emit_message1(msgid::exec_i_linking, library);
    write_link_script(true);
    const std::string response = exe_output_path + linker_info.response_file;
    // ld makes the loader call the run-time library's start and exit routines of a library.
    tcommand_value init_text{"$INIT", {{"-init", ""}, {rtlname::lib_start, ""}}};
    tcommand_value fini_text{"$FINI", {{"-fini", ""}, {rtlname::lib_exit, ""}}};
    // The soname is the file name without its directory, so "out/libx.so" gives "libx.so".
    // Programs linked against the library record this name and the loader searches for it, so a
    // build directory must not get into it.
    tcommand_value soname_text{"$SONAME", {{"-soname", ""}, {"", extract_file_name(library)}}};
    tcommand cmd = command_from_template(linker_info.library_commands[0],
                                         {file_value("$EXE", library),
                                 option_value("$OPT", linker_info.extra_options),
                                 file_value("$RES", response), init_text, fini_text, soname_text});
    cmd.words.insert(cmd.words.end(), command_line_inputs.begin(), command_line_inputs.end());
    cmd.output_file = library;
    bool success = run_command(cmd, true);
    // Stripping is a second command on the finished library. These options remove debugging and
    // local symbols and keep the global ones. Its result replaces that of the link, so a failed
    // strip makes the method fail and leaves the response file in place.
    if (success && global_switch(cs_link_strip)) {
        linker_info.library_commands[1] = "strip --discard-all --strip-debug $EXE";
        tcommand strip =
            command_from_template(linker_info.library_commands[1], {file_value("$EXE", library)});
        strip.output_file = library;
        success = run_command(strip, true);
    }
    if (success) remove_response_file(response);
    return success;
}

bool tlinkerlinux::run_resource_tool(const std::string& exe_name) {
    // Having nothing to do counts as success, so `link_program` can call this after each link that
    // worked.
    if (!has_resources || target_info.res_compiler != res_elf) return true;
    const tcommand cmd = command_from_template("zvkres -f -i $EXE", {file_value("$EXE", exe_name)});
    return run_command(cmd, false);
}

// ---------------------------------------------------------------------------------------------
// Import and export writers

void timportliblinux::generate_lib() {
    // No import file is made on this target: each library the module imports from is recorded as a
    // shared library to link. A "c" recorded here is also what `choose_startup_unit` looks for in
    // the loaded modules, so this has to be done before that choice.
    tmodule& module = *current_module;
    for (int32_t i = 0; i < module.import_libraries.count(); ++i)
        if (auto* library = static_cast<TImportLibrary*>(module.import_libraries.get(i)))
            module.link_other_shared_libs.add(library->name(), link_always);
}

// Keeps `exported_items` sorted by name with no name twice, which holds as long as items are added
// through here. A rejected item is freed on return, as `item` still owns it.
void texportliblinux::export_procedure(std::unique_ptr<texported_item> item) {
    if (item->export_options & eo_index) {
        emit_message1(msgid::parser_e_cantexportwithindex, "linux");
        return;
    }
    TLinkedList& exports = current_module->exported_items;
    // Stops at the first name that is not smaller, so a duplicate can only be at `place`. Adding
    // "b" to "a", "c" stops at "c" and inserts before it; adding "d" runs off the end and is
    // appended, as is the first item of an empty list.
    TLinkedListItem* place = exports.first();
    while (place != nullptr && static_cast<texported_item*>(place)->name < item->name)
        place = place->next;
    if (place != nullptr && static_cast<texported_item*>(place)->name == item->name) {
        emit_message1(msgid::parser_e_duplicateexportedfunction, item->name);
        return;
    }
    // `release` hands the item to the list, so it must come after the last early return.
    if (place != nullptr)
        exports.insert_before(item.release(), place);
    else
        exports.append(item.release());
}

void texportliblinux::export_variable(std::unique_ptr<texported_item> item) {
    // The variable goes into the same sorted list, so it cannot share a name with an exported
    // routine. The error for exporting a variable comes later, from `generate_lib`.
    item->is_variable = true;
    export_procedure(std::move(item));
}

void texportliblinux::generate_lib() {
    TAsmList& procedures = *current_asmdata->asm_lists[al_procedures];
    // Gives each routine that is exported under another name a small stub: a global symbol with
    // the exported name whose code jumps to the routine. The stubs go into the procedures list, so
    // they are assembled along with the module's own code.
    new_section(procedures, sec_code, "", 0);
    for (TLinkedListItem* p = current_module->exported_items.first(); p != nullptr; p = p->next) {
        auto* item = static_cast<texported_item*>(p);
        // The error does not end the loop, so each item that cannot be exported gets its own
        // message.
        if (item->is_variable || item->sym == nullptr || item->sym->typ != procsym) {
            emit_message1(msgid::parser_e_exportingofvariables, "linux");
            continue;
        }
        auto* routine = static_cast<tprocsym*>(item->sym);
        // Of an overloaded routine, the first definition is the one exported.
        tprocdef* def = routine->procdef_count() > 0 ? routine->get_procdef(0) : nullptr;
        if (def == nullptr) continue;
        const std::string assembler_name = def->mangled_name();
        // Under its own name the routine's global symbol is exported by the link's -E.
        if (assembler_name == item->name) continue;
        procedures.append(cpu_align_class->create(target_info.alignment.proc_align));
        procedures.append(tai_symbol::create_global_by_name(item->name, AT_FUNCTION, 0));
        code_generator->jump_to_symbol(procedures, assembler_name);
        append_symbol_end(procedures, item->name);
    }
}

// ---------------------------------------------------------------------------------------------

void t_linux_init() {
    // The linker class is set on a local copy, leaving `system_arm_linux_info` as it is, and must
    // be in place before `register_target` receives the record.
    tsysteminfo record = system_arm_linux_info;
    set_external_linker_class(record, new_external_linker<tlinkerlinux>);
    register_import_lib(system_arm_linux, [] {
        return std::unique_ptr<timportlib>(std::make_unique<timportliblinux>());
    });
    register_export_lib(system_arm_linux, [] {
        return std::unique_ptr<texportlib>(std::make_unique<texportliblinux>());
    });
    register_target(record);
}

} // namespace kqc
