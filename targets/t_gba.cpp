// The Game Boy Advance linker, and the input part and fixed lines of its script that the
// Nintendo DS and embedded linkers share; the target unit's start-up.
#include "targets/t_gba.h"

#include <array>

#include "infra/basicutils.h"
#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "targets/i_gba.h"
#include "targets/script.h"
#include "targets/t_linux.h"

namespace kqc {

namespace {

/// The comment block the script starts with.
constexpr auto gba_comment_lines = std::to_array<std::string_view>({
    "/*",
    "   Linker script of a Game Boy Advance program, written by kqcarm.",
    "   Code and read-only data lie in the cartridge ROM; .iwram, .data, the arrays and the",
    "   overlays in internal work RAM and .ewram in external work RAM load from the ROM, one",
    "   after another behind the read-only data, and the start-up object copies them.",
    "   The .pad section ends the ROM image.",
    "*/",
});

/// The fixed lines, numbered from 1.
constexpr auto gba_fixed_lines = std::to_array<std::string_view>({
    "OUTPUT_FORMAT(\"elf32-littlearm\", \"elf32-bigarm\", \"elf32-littlearm\")",
    "OUTPUT_ARCH(arm)",
    "ENTRY(_start)",
    "/* SEARCH_DIR(/bin/arm); */",
    "/* The linker script function \"var1 += var2;\" sometimes    */",
    "/* reports incorrect values in the *.map file but the      */",
    "/* actual value it calculates is usually, if not always,   */",
    "/* correct. If you leave out the \". = ALIGN(4);\" at the    */",
    "/* end of each section then the return value of SIZEOF()   */",
    "/* is sometimes incorrect and \"var1 += var2;\" appears to   */",
    "/* not work as well. \"var1 += var2\" style functions are    */",
    "/* avoided below as a result.                              */",
    "MEMORY {",
    "\trom\t: ORIGIN = 0x08000000, LENGTH = 32M",
    "\tiwram\t: ORIGIN = 0x03000000, LENGTH = 32K",
    "\tewram\t: ORIGIN = 0x02000000, LENGTH = 256K",
    "}",
    "__text_start\t=\tORIGIN(rom);",
    "__eheap_end\t=\tORIGIN(ewram) + LENGTH(ewram);",
    "__iwram_start\t=\tORIGIN(iwram);",
    "__iwram_top\t=\tORIGIN(iwram) + LENGTH(iwram);;",
    "__sp_irq\t=\t__iwram_top - 0x100;",
    "__sp_usr\t=\t__sp_irq - 0x100;",
    "__irq_flags\t=\t0x03007ff8;",
    "SECTIONS",
    "{",
    "\t. = __text_start;",
    "\t.init :",
    "\t{",
    "\t\tKEEP (*(.init))",
    "\t\t. = ALIGN(4);",
    "\t} >rom =0xff",
    "\t.plt :",
    "\t{",
    "\t\t*(.plt)",
    "\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */",
    "\t} >rom",
    "\t.text  :   /* ALIGN (4): */",
    "\t{",
    "\t\t*(EXCLUDE_FILE (*.iwram*) .text)",
    "\t\t*(.text.*)",
    "\t\t*(.stub)",
    "\t\t/* .gnu.warning sections are handled specially by elf32.em.  */",
    "\t\t*(.gnu.warning)",
    "\t\t*(.gnu.linkonce.t*)",
    "\t\t*(.glue_7)",
    "\t\t*(.glue_7t)",
    "\t\t. = ALIGN(4);  /* REQUIRED. LD is flaky without it. */",
    "\t} >rom = 0xff",
    "\t__text_end = .;",
    "\t.fini           :",
    "\t{",
    "\t\tKEEP (*(.fini))",
    "\t\t. = ALIGN(4);  /* REQUIRED. LD is flaky without it. */",
    "\t} >rom =0",
    "\t.rodata :",
    "\t{",
    "\t\t*(.rodata)",
    "\t\t*all.rodata*(*)",
    "\t\t*(.roda)",
    "\t\t*(.rodata.*)",
    "\t\t*(.gnu.linkonce.r*)",
    "\t\tSORT(CONSTRUCTORS)",
    "\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */",
    "\t} >rom = 0xff",
    "  .ARM.extab   : { *(.ARM.extab* .gnu.linkonce.armextab.*) } >rom",
    "   __exidx_start = .;",
    "  .ARM.exidx   : { *(.ARM.exidx* .gnu.linkonce.armexidx.*) } >rom",
    "   __exidx_end = .;",
    "\t.ctors :",
    "\t{",
    "\t\t/*\tgcc uses crtbegin.o to find the start of the constructors, so",
    "\t\t\twe make sure it is first.  Because this is a wildcard, it",
    "\t\t\tdoesn't matter if the user does not actually link against",
    "\t\t\tcrtbegin.o; the linker won't look for a file to match a",
    "\t\t\twildcard.  The wildcard also means that it doesn't matter which",
    "\t\t\tdirectory crtbegin.o is in.  */",
    "\t\tKEEP (*crtbegin.o(.ctors))",
    "\t\tKEEP (*(EXCLUDE_FILE (*crtend.o) .ctors))",
    "\t\tKEEP (*(SORT(.ctors.*)))",
    "\t\tKEEP (*(.ctors))",
    "\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */",
    "\t} >rom = 0",
    "\t.dtors :",
    "\t{",
    "\t\tKEEP (*crtbegin.o(.dtors))",
    "\t\tKEEP (*(EXCLUDE_FILE (*crtend.o) .dtors))",
    "\t\tKEEP (*(SORT(.dtors.*)))",
    "\t\tKEEP (*(.dtors))",
    "\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */",
    "\t} >rom = 0",
    "\t.eh_frame :",
    "\t{",
    "\t\tKEEP (*(.eh_frame))",
    "\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */",
    "\t} >rom = 0",
    "\t.gcc_except_table :",
    "\t{",
    "\t\t*(.gcc_except_table)",
    "\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */",
    "\t} >rom = 0",
    "\t__iwram_lma = .;",
    "\t.iwram __iwram_start : AT (__iwram_lma)",
    "\t{",
    "\t\t__iwram_start = ABSOLUTE(.) ;",
    "\t\t*(.iwram)",
    "\t\t*iwram.*(.text)",
    "\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */",
    "\t\t__iwram_end = ABSOLUTE(.) ;",
    "\t} >iwram = 0xff",
    "\t__data_lma = __iwram_lma + SIZEOF(.iwram) ;",
    "\t.bss ALIGN(4) :",
    "\t{",
    "\t\t__bss_start = ABSOLUTE(.);",
    "\t\t__bss_start__ = ABSOLUTE(.);",
    "\t\t*(.dynbss)",
    "\t\t*(.gnu.linkonce.b*)",
    "\t\t*(.bss*)",
    "\t\t*(COMMON)",
    "\t\t. = ALIGN(4);    /* REQUIRED. LD is flaky without it. */",
    "\t\t__bss_end = ABSOLUTE(.) ;",
    "\t} >iwram",
    "\t__bss_end__ = __bss_end ;",
    "\t.data ALIGN(4) : AT (__data_lma)",
    "\t{",
    "\t\t__data_start = ABSOLUTE(.);",
    "\t\t*(.data)",
    "\t\t*(.data.*)",
    "\t\t*(.gnu.linkonce.d*)",
    "\t\t*(.zvk*)",
    "\t\tCONSTRUCTORS",
    "\t\t. = ALIGN(4);",
    "\t} >iwram = 0xff",
    "\t__preinit_lma = __data_lma + SIZEOF(.data);",
    "\tPROVIDE (__preinit_array_start = .);",
    "\t.preinit_array     : AT (__preinit_lma) { KEEP (*(.preinit_array)) } >iwram",
    "\tPROVIDE (__preinit_array_end = .);",
    "\t__init_lma = __preinit_lma + SIZEOF(.preinit_array);",
    "\tPROVIDE (__init_array_start = .);",
    "\t.init_array     : AT (__init_lma) { KEEP (*(.init_array)) } >iwram",
    "\tPROVIDE (__init_array_end = .);",
    "\tPROVIDE (__fini_array_start = .);",
    "\t__fini_lma = __init_lma + SIZEOF(.init_array);",
    "\t.fini_array     : AT (__fini_lma) { KEEP (*(.fini_array)) } >iwram",
    "  \tPROVIDE (__fini_array_end = .);",
    "\t__jcr_lma = __fini_lma + SIZEOF(.fini_array);",
    "\t.jcr            : AT (__jcr_lma) { KEEP (*(.jcr)) } >iwram",
    "\t__data_end  =  ABSOLUTE(.);",
    "\t__iwram_overlay_lma = __jcr_lma + SIZEOF(.jcr);",
    "\t__iwram_overlay_start = . ;",
    "\tOVERLAY ALIGN(4) : NOCROSSREFS AT (__iwram_overlay_lma)",
    "\t{",
    "\t\t.iwram0 { *(.iwram0) . = ALIGN(4);}",
    "\t\t.iwram1 { *(.iwram1) . = ALIGN(4);}",
    "\t\t.iwram2 { *(.iwram2) . = ALIGN(4);}",
    "\t\t.iwram3 { *(.iwram3) . = ALIGN(4);}",
    "\t\t.iwram4 { *(.iwram4) . = ALIGN(4);}",
    "\t\t.iwram5 { *(.iwram5) . = ALIGN(4);}",
    "\t\t.iwram6 { *(.iwram6) . = ALIGN(4);}",
    "\t\t.iwram7 { *(.iwram7) . = ALIGN(4);}",
    "\t\t.iwram8 { *(.iwram8) . = ALIGN(4);}",
    "\t\t.iwram9 { *(.iwram9) . = ALIGN(4);}",
    "\t}>iwram = 0xff",
    // The overlays load one after another: ld's __load_stop_iwram9 is no load address when the
    // last overlay is empty.
    "\t__ewram_lma = __iwram_overlay_lma + SIZEOF(.iwram0) + SIZEOF(.iwram1) + SIZEOF(.iwram2)"
    " + SIZEOF(.iwram3) + SIZEOF(.iwram4) + SIZEOF(.iwram5) + SIZEOF(.iwram6) + SIZEOF(.iwram7)"
    " + SIZEOF(.iwram8) + SIZEOF(.iwram9);",
    "\t__iwram_overlay_end = . ;",
    "\t__iheap_start = . ;",
    "\t__ewram_start = ORIGIN(ewram);",
    "\t.ewram __ewram_start : AT (__ewram_lma)",
    "\t{",
    "\t\t*(.ewram)",
    "\t\t. = ALIGN(4);  /* REQUIRED. LD is flaky without it. */",
    "\t}>ewram = 0xff",
    "\t__pad_lma = __ewram_lma + SIZEOF(.ewram);",
    "\t.sbss ALIGN(4):",
    " \t{",
    "\t\t__sbss_start = ABSOLUTE(.);",
    " \t\t*(.sbss)",
    " \t\t. = ALIGN(4);",
    "\t\t__sbss_end  = ABSOLUTE(.);",
    " \t} >ewram",
    "\t__ewram_end = __sbss_end ;",
    "\t__eheap_start = __sbss_end;",
    "\t__end__ = __sbss_end;",
    "\tend = __sbss_end;",
    "\t/* The pad section keeps flash-cart tools that cut trailing 0xff bytes from cutting data. */",
    "\t.pad ALIGN(4) : AT (__pad_lma)",
    "\t{",
    "\t\tLONG(0x3a5c7e91)",
    "\t\tLONG(0x4d)",
    "\t\t. = ALIGN(4);  /* REQUIRED. LD is flaky without it. */",
    "\t} = 0xff",
    "\t/* Stabs debugging sections.  */",
    "\t.stab 0 : { *(.stab) }",
    "\t.stabstr 0 : { *(.stabstr) }",
    "\t.stab.excl 0 : { *(.stab.excl) }",
    "\t.stab.exclstr 0 : { *(.stab.exclstr) }",
    "\t.stab.index 0 : { *(.stab.index) }",
    "\t.stab.indexstr 0 : { *(.stab.indexstr) }",
    "\t.comment 0 : { *(.comment) }",
    "\t/*\tDWARF debug sections.",
    "\t\tSymbols in the DWARF debugging sections are relative to the beginning",
    "\t\tof the section so we begin them at 0.  */",
    "\t/* DWARF 1 */",
    "\t.debug          0 : { *(.debug) }",
    "\t.line           0 : { *(.line) }",
    "\t/* GNU DWARF 1 extensions */",
    "\t.debug_srcinfo  0 : { *(.debug_srcinfo) }",
    "\t.debug_sfnames  0 : { *(.debug_sfnames) }",
    "\t/* DWARF 1.1 and DWARF 2 */",
    "\t.debug_aranges  0 : { *(.debug_aranges) }",
    "\t.debug_pubnames 0 : { *(.debug_pubnames) }",
    "\t/* DWARF 2 */",
    "\t.debug_info     0 : { *(.debug_info) }",
    "\t.debug_abbrev   0 : { *(.debug_abbrev) }",
    "\t.debug_line     0 : { *(.debug_line) }",
    "\t.debug_frame    0 : { *(.debug_frame) }",
    "\t.debug_str      0 : { *(.debug_str) }",
    "\t.debug_loc      0 : { *(.debug_loc) }",
    "\t.debug_macinfo  0 : { *(.debug_macinfo) }",
    "\t/* SGI/MIPS DWARF 2 extensions */",
    "\t.debug_weaknames 0 : { *(.debug_weaknames) }",
    "\t.debug_funcnames 0 : { *(.debug_funcnames) }",
    "\t.debug_typenames 0 : { *(.debug_typenames) }",
    "\t.debug_varnames  0 : { *(.debug_varnames) }",
    "\t.stack 0x80000 : { _stack = .; *(.stack) }",
    "\t/* These must appear regardless of  .  */",
    "  .note.gnu.arm.ident 0 : { KEEP (*(.note.gnu.arm.ident)) }",
    "  .ARM.attributes 0 : { KEEP (*(.ARM.attributes)) }",
    "  /DISCARD/ : { *(.note.GNU-stack) }",
    "}",
});
// Callers of gba_script_lines pick lines by number, so an added or dropped line shifts the ranges
// after it; this assertion stops the build when the count changes. The adjacent literals of the
// __ewram_lma assignment have no comma between them and count as one line.
static_assert(gba_fixed_lines.size() == 230);

} // namespace

// Both ends are 1-based and included: (3, 5) copies the elements at index 2, 3 and 4, which are
// three lines. The caller keeps first at 1 or more, last at 230 or less and first no greater than
// last + 1. The views point into string literals, so they stay valid for the whole run.
std::vector<std::string_view> gba_script_lines(int first, int last) {
    return {gba_fixed_lines.begin() + (first - 1), gba_fixed_lines.begin() + last};
}

// ---------------------------------------------------------------------------------------------
// tlinkergba

void tlinkergba::init_command_templates() {
    // With -T the response file replaces ld's default script, which works here because
    // write_link_script puts a complete memory map and section layout behind the inputs. run_ld
    // supplies the values for the $ words.
    linker_info.program_commands[0] = "ld -g $OPT $DYNLINK $STATIC $GCSECTIONS $STRIP -L. -o $EXE -T $RES";
}

// Both the writing of the script and run_ld ask here for the path, so ld reads the same file that
// was written. A change for one of them alone would separate the two.
std::string tlinkergba::response_path() const {
    // Linking on the target, the response file's name holds the output directory already.
    if (global_switch(cs_link_on_target)) return linker_info.response_file;
    return exe_output_path + linker_info.response_file;
}

// The caller passes true when either the C library or gcc's library is linked, so a program naming
// only gcc also gets the C variant of the start-up object.
std::string tlinkergba::startup_object(bool c_library) const {
    return c_library ? rtlname::noos_startup_c : rtlname::noos_startup;
}

// A refused name is reported and remembered in script_names_ok, but a string is still returned.
// The caller can therefore go on and report further bad names in the same run, and it checks the
// flag once at the end.
std::string tlinkergba::script_name(const std::string& name) {
    // ld's script takes no double quote in a name, quoted or not, and these linkers have only
    // the script to name their inputs.
    if (name.find('"') != std::string::npos) {
        emit_message1(msgid::exec_e_scriptcantnamefile, name);
        script_names_ok = false;
    }
    return ld_script_name(name);
}

// Collects the input part of the script in res without touching the disk: search directories,
// start-up object, opening crt objects, objects, static libraries, shared libraries, closing crt
// objects. The object and library lists are emptied on the way, also when the result is false, so
// a second call for the same link would find no inputs.
bool tlinkergba::write_link_inputs(TLinkRes& res) {
    // The flag is a member and script_name only ever clears it, so without this reset one refused
    // name would make later links with the same object fail too.
    script_names_ok = true;
    const bool on_target = global_switch(cs_link_on_target);
    bool c = false;
    bool g = false;
    // This pass only looks at the names and leaves the list filled: the start-up object and the
    // opening crt objects depend on c and g, yet they must be written before the libraries are
    // taken out further down.
    for (const std::string& name : shared_libraries.names()) {
        c = c || lower_string(name) == "c";
        g = g || lower_string(name) == "gcc";
    }
    // The embedded linker links gcc's library only with the C library, and names its crt
    // objects in pairs.
    if (embedded_inputs) g = c;

    // ld takes no bare "-L" line in a script given with -T.
    if (current_module != nullptr && current_module->local_library_search_path) {
        // ld searches the SEARCH_DIR entries in the order they appear, so the module's own
        // directories win over the general library path when both hold a file of the same name.
        for (const std::string& dir : *current_module->local_library_search_path)
            res.add("SEARCH_DIR(" + script_name(on_target ? script_file_name(dir) : dir) + ")");
    }
    if (library_search_path) {
        for (const std::string& dir : *library_search_path)
            if (!dir.empty()) res.add("SEARCH_DIR(" + script_name(dir) + ")");
    }

    // A crt object that is not on the library path is left out without a message. The test for an
    // empty result matters for the closing groups: add_file_name writes a pending group opening
    // even for an empty name, which would leave an INPUT( with nothing in it.
    const auto add_found = [&](const char* crt) {
        if (const std::string found = find_in_library_path(crt); !found.empty())
            res.add_file_name(script_name(found));
    };
    // This parenthesis stays open across the objects. Off the target it is closed after the shared
    // library names; on the target it is closed before GROUP( when there are static libraries, and
    // otherwise by the first line of the shared library part.
    res.add("INPUT (");
    res.add_file_name(script_name(find_object_file(startup_object(c || g), "", false)));
    if (embedded_inputs) {
        // ld joins the .init and .fini pieces in input order, so the opening crt objects have to
        // come before the program's objects. The two kinds of linker differ in which of crtbegin.o
        // and crti.o goes first.
        if (c) {
            add_found("crtbegin.o");
            add_found("crti.o");
        }
    } else {
        if (c) add_found("crti.o");
        if (g) add_found("crtbegin.o");
    }
    while (!object_files.empty()) {
        std::string name = object_files.take_first();
        if (name.empty()) continue;
        // Only a link run on the host looks the object up here; for a link on the target the name
        // goes into the script as it was recorded.
        if (!on_target) name = find_object_file(name, "", false);
        res.add_file_name(script_name(name));
    }
    if (!static_libraries.empty()) {
        // ld searches the archives of a GROUP repeatedly until no new symbol is resolved, so
        // static libraries may refer to each other in any order. In a plain INPUT list each
        // archive is searched once, at its place.
        if (on_target) {
            res.add(")");
            res.add("GROUP(");
        }
        while (!static_libraries.empty())
            res.add_file_name(script_name(static_libraries.take_first()));
    }

    if (on_target) {
        // After the group, libraries are named as INPUT(-l...): ld rejects a bare "-l" line.
        res.add(")");
        // The flags start again and are set by a library named c while the list is emptied. From
        // here on they decide which libraries are repeated at the end and which closing crt
        // objects follow.
        c = g = false;
        while (!shared_libraries.empty()) {
            std::string name = shared_libraries.take_first();
            if (name == "c") {
                res.add("INPUT(-lc)");
                c = g = true;
                continue;
            }
            // Everything from the first occurrence of the extension is cut: with the extension
            // .so, both m.so and m.so.6 become m and give INPUT(-lm). The test for an empty
            // extension is needed because find returns 0 for an empty string, and the whole name
            // would be erased.
            if (const size_t ext = name.find(target_info.shared_lib_ext);
                !target_info.shared_lib_ext.empty() && ext != std::string::npos)
                name.erase(ext);
            res.add("INPUT(-l" + name + ")");
        }
        // The libraries c and m give -lc, -lm, -lc, -lgcc for the embedded linker and -lc, -lm,
        // -lgcc, -lc for the others. The repeats matter because ld searches each of these archives
        // once, at its place, and a later library may need symbols from c or gcc.
        if (embedded_inputs && c) {
            res.add("INPUT(-lc)");
            res.add("INPUT(-lgcc)");
        } else {
            if (g) res.add("INPUT(-lgcc)");
            if (c) res.add("INPUT(-lc)");
        }
    } else {
        // Here the libraries are named as archive files inside the INPUT list that is still open:
        // with the extension .a, the name c becomes libc.a. ld looks for such a name in the
        // SEARCH_DIR directories written above.
        while (!shared_libraries.empty())
            res.add("lib" + shared_libraries.take_first() + target_info.static_lib_ext);
        res.add(")");
    }

    // The opening line waits in res until a crt object is found. If none of crts is on the library
    // path, close_group drops the opening and writes no parenthesis, so the script gets no empty
    // INPUT.
    const auto add_group = [&](std::initializer_list<const char*> crts) {
        res.open_group("INPUT(");
        for (const char* crt : crts)
            add_found(crt);
        res.close_group(")");
    };
    // The closing objects end what the opening ones began, so they come after all other inputs,
    // with crtend.o before crtn.o. The embedded linker puts the pair into one group; the others
    // write a group for each.
    if (embedded_inputs) {
        if (c) add_group({"crtend.o", "crtn.o"});
    } else {
        if (g) add_group({"crtend.o"});
        if (c) add_group({"crtn.o"});
    }
    return script_names_ok;
}

// The input lines come first, then the comment block, then the fixed layout. ld accepts INPUT,
// GROUP and SEARCH_DIR commands ahead of MEMORY and SECTIONS, so the order holds together as one
// script.
bool tlinkergba::write_link_script() {
    TLinkRes res(response_path());
    // Returning before write_to_disk means a refused name leaves no new script behind, and the
    // false result keeps begin_link's callers from running ld.
    if (!write_link_inputs(res)) return false;
    for (std::string_view line : gba_comment_lines)
        res.add(std::string(line));
    for (std::string_view line : gba_fixed_lines)
        res.add(std::string(line));
    res.write_to_disk();
    return true;
}

bool tlinkergba::run_ld(const std::string& elf) {
    const std::string response = response_path();
    // $STATIC, $STRIP and $DYNLINK get empty lists, while --gc-sections is passed on each link.
    // Under that option ld drops sections nothing refers to, so parts reached only by position,
    // such as .init and .ctors, depend on their KEEP in the script.
    tcommand cmd = command_from_template(
        linker_info.program_commands[0],
        {option_value("$OPT", linker_info.extra_options), file_value("$EXE", elf),
         file_value("$RES", response), tcommand_value{"$STATIC", {}},
         tcommand_value{"$STRIP", {}}, tcommand_value{"$DYNLINK", {}},
         option_value("$GCSECTIONS", "--gc-sections")});
    cmd.output_file = elf;
    const bool success = run_command(cmd, true);
    // After a failed link the response file stays, so the command can be examined or repeated by
    // hand.
    if (success) remove_response_file(response);
    return success;
}

// A binary image holds only the loaded bytes, placed by load address. The AT clauses of the script
// give .iwram, .data and .ewram load addresses in the ROM, so they follow the read-only data in
// the image, although they run at 0x03000000 and 0x02000000.
bool tlinkergba::run_objcopy(const std::string& elf, const std::string& bin) {
    // The names stay whole, blanks included.
    tcommand cmd = command_from_template("objcopy -O binary $ELF $BIN",
                                         {file_value("$ELF", elf), file_value("$BIN", bin)});
    cmd.output_file = bin;
    return run_command(cmd, true);
}

// Sets exe even when the result is false. current_module must not be null here, although
// write_link_inputs tolerates that. The linking message is left out when cs_link_nolink is set,
// but the script is written all the same.
bool tlinkergba::begin_link(std::string& exe) {
    exe = current_module->executable_file_name;
    if (!global_switch(cs_link_nolink)) emit_message1(msgid::exec_i_linking, exe);
    return write_link_script();
}

bool tlinkergba::link_program() {
    std::string exe;
    if (!begin_link(exe)) return false;
    const std::string elf = change_file_ext(exe, ".elf");
    // For an executable named game.gba, ld writes game.elf and objcopy turns that into game.gba.
    // objcopy is skipped when ld fails, so it never converts a missing or stale ELF file, and the
    // ELF file is not removed here.
    return run_ld(elf) && run_objcopy(elf, exe);
}

void t_gba_init() {
    // The linker is set in a local copy, so the shared record stays as it is, and this happens
    // before the copy is registered.
    tsysteminfo record = system_arm_gba_info;
    set_external_linker_class(record, new_external_linker<tlinkergba>);
    register_target(record);
}

} // namespace kqc
