// The Nintendo DS linker with its two script bodies, and the target unit's start-up.
#include "targets/t_nds.h"

#include <array>
#include <string_view>

#include "infra/cfileutils.h"
#include "infra/globals.h"
#include "infra/rtlnames.h"
#include "infra/verbose.h"
#include "symbols/fmodule.h"
#include "targets/i_nds.h"
#include "targets/script.h"

namespace kqc {

namespace {

/// A body line of both processors.
constexpr const char* same = "";

/// One line of the script bodies: the ARM9's and the ARM7's; null where a processor has none,
/// `same` where the ARM7 has the ARM9's line.
struct nds_line {
    // Also the text the ARM7 falls back to, so a shared row is written here once with `same`
    // beside it. The ARM9 rows chain load addresses by hand: .dtcm is stored where .data ends,
    // .itcm right after it, and .bss starts where the stored .itcm ends. With .data ending at
    // 0x02008000, a .dtcm of 0x100 bytes and an .itcm of 0x200, `__itcm_lma` is 0x02008100 and
    // `__bss_lma` is 0x02008300. Another stored section put between them has to join these sums,
    // or two sections would claim the same load address.
    const char* arm9;
    // Holds `same` itself, never a separate empty literal: `write_link_script` compares addresses,
    // and another "" may be a different object that would be added as an empty line.
    const char* arm7;
};

// Rows pair the two scripts by position, not by meaning: `__itcm_start` shares a row with the
// ARM7's `__ewram_start`. Read one column from top to bottom to judge a script. Where the ARM7
// puts the brace on its `.data` line, the next row is null for it, so the brace is not opened
// twice. The stacks hang from the top of a memory region: for the ARM9 `__dtcm_top` is 0x0b000000
// + 0x4000 = 0x0b004000, which gives `__sp_svc` 0x0b003f00, `__sp_irq` 0x0b003e00 and `__sp_usr`
// 0x0b003d00. For the ARM7 `__iwram_top` is 0x03810000 and `__sp_irq` 0x0380ffa0.
constexpr auto nds_body_lines = std::to_array<nds_line>({
    {"OUTPUT_FORMAT(\"elf32-littlearm\", \"elf32-bigarm\", \"elf32-littlearm\")", same},
    {"OUTPUT_ARCH(arm)", same},
    {"ENTRY(_start)", same},
    {"MEMORY {", same},
    {"\trom\t: ORIGIN = 0x08000000, LENGTH = 32M", same},
    {"\tewram\t: ORIGIN = 0x02000000, LENGTH = 4M - 4k", "\tiwram\t: ORIGIN = 0x03800000, LENGTH = 64K"},
    {"\tdtcm\t: ORIGIN = 0x0b000000, LENGTH = 16K", "\tewram\t: ORIGIN = 0x02040000, LENGTH = 4M"},
    {"\titcm\t: ORIGIN = 0x01000000, LENGTH = 32K", nullptr},
    {"}", same},
    {"__itcm_start\t=\tORIGIN(itcm);", "__ewram_start\t=\tORIGIN(ewram);"},
    {"__ewram_end\t=\tORIGIN(ewram) + LENGTH(ewram);", nullptr},
    {"__eheap_end\t=\tORIGIN(ewram) + LENGTH(ewram);", "__eheap_end\t=\tORIGIN(ewram)+ LENGTH(ewram);"},
    {"__dtcm_start\t=\tORIGIN(dtcm);", "__iwram_start\t=\tORIGIN(iwram);"},
    {"__dtcm_top\t=\tORIGIN(dtcm) + LENGTH(dtcm);", "__iwram_top\t=\tORIGIN(iwram)+ LENGTH(iwram);"},
    {"__irq_flags\t=\t__dtcm_top - 0x08;", "__sp_irq\t=\t__iwram_top - 0x60;"},
    {"__irq_vector\t=\t__dtcm_top - 0x04;", "__sp_svc\t=\t__sp_irq - 0x100;"},
    {"__sp_svc\t=\t__dtcm_top - 0x100;", "__sp_usr\t=\t__sp_svc - 0x100;"},
    {"__sp_irq\t=\t__sp_svc - 0x100;", "__irq_flags\t=\t__iwram_top - 8;"},
    {"__sp_usr\t=\t__sp_irq - 0x100;", "__irq_vector\t=\t__iwram_top - 4;"},
    {"SECTIONS", same},
    {"{", same},
    {"\t.init\t:", same},
    {"\t{", same},
    {"\t\t__text_start = . ;", same},
    {"\t\tKEEP (*(.init))", same},
    {"\t\t. = ALIGN(4);  /* REQUIRED. LD is flaky without it. */", same},
    {"\t\t} >ewram = 0xff", "\t\t} >iwram = 0xff"},
    {"\t.plt : { *(.plt) } >ewram = 0xff", "\t.plt : { *(.plt) } >iwram = 0xff"},
    {"\t.text :   /* ALIGN (4): */", same},
    {"\t{", same},
    {"\t\t*(EXCLUDE_FILE (*.itcm*) .text)", nullptr},
    {"\t\t*(.text.*)", same},
    {"\t\t*(.stub)", same},
    {"\t\t/* .gnu.warning sections are handled specially by elf32.em.  */", same},
    {"\t\t*(.gnu.warning)", same},
    {"\t\t*(.gnu.linkonce.t*)", same},
    {"\t\t*(.glue_7)", same},
    {"\t\t*(.glue_7t)", same},
    {"\t\t. = ALIGN(4);  /* REQUIRED. LD is flaky without it. */", same},
    {"\t} >ewram = 0xff", "\t} >iwram = 0xff"},
    {"\t.fini           :", same},
    {"\t{", same},
    {"\t\tKEEP (*(.fini))", same},
    {"\t} >ewram =0xff", "\t} >iwram =0xff"},
    {"\t__text_end = . ;", same},
    {"\t.rodata :", same},
    {"\t{", same},
    {"\t\t*(.rodata)", same},
    {"\t\t*all.rodata*(*)", same},
    {"\t\t*(.roda)", same},
    {"\t\t*(.rodata.*)", same},
    {"\t\t*(.gnu.linkonce.r*)", same},
    {"\t\tSORT(CONSTRUCTORS)", same},
    {"\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */", same},
    {"\t} >ewram = 0xff", "\t} >iwram = 0xff"},
    {"  .ARM.extab   : { *(.ARM.extab* .gnu.linkonce.armextab.*) } >ewram", "\t.ARM.extab   : { *(.ARM.extab* .gnu.linkonce.armextab.*) } >iwram"},
    {"   __exidx_start = .;", "\t__exidx_start = .;"},
    {"  .ARM.exidx   : { *(.ARM.exidx* .gnu.linkonce.armexidx.*) } >ewram", "\t.ARM.exidx   : { *(.ARM.exidx* .gnu.linkonce.armexidx.*) } >iwram"},
    {"   __exidx_end = .;", "\t__exidx_end = .;"},
    {"  /* Ensure the __preinit_array_start label is properly aligned.  We", "/* Ensure the __preinit_array_start label is properly aligned.  We"},
    {"     could instead move the label definition inside the section, but", "   could instead move the label definition inside the section, but"},
    {"     the linker would then create the section even if it turns out to", "   the linker would then create the section even if it turns out to"},
    {"     be empty, which isn't pretty.  */", "   be empty, which isn't pretty.  */"},
    {"  . = ALIGN(32 / 8);", "\t. = ALIGN(32 / 8);"},
    {"  PROVIDE (__preinit_array_start = .);", "\tPROVIDE (__preinit_array_start = .);"},
    {"  .preinit_array     : { KEEP (*(.preinit_array)) } >ewram = 0xff", "\t.preinit_array     : { KEEP (*(.preinit_array)) } >iwram = 0xff"},
    {"  PROVIDE (__preinit_array_end = .);", "\tPROVIDE (__preinit_array_end = .);"},
    {"  PROVIDE (__init_array_start = .);", "\tPROVIDE (__init_array_start = .);"},
    {"  .init_array     : { KEEP (*(.init_array)) } >ewram = 0xff", "\t.init_array     : { KEEP (*(.init_array)) } >iwram = 0xff"},
    {"  PROVIDE (__init_array_end = .);", "\tPROVIDE (__init_array_end = .);"},
    {"  PROVIDE (__fini_array_start = .);", "\tPROVIDE (__fini_array_start = .);"},
    {"  .fini_array     : { KEEP (*(.fini_array)) } >ewram = 0xff", "\t.fini_array     : { KEEP (*(.fini_array)) } >iwram = 0xff"},
    {"  PROVIDE (__fini_array_end = .);", "\tPROVIDE (__fini_array_end = .);"},
    {"\t.ctors :", same},
    {"\t{", same},
    {"\t/* gcc uses crtbegin.o to find the start of the constructors, so", same},
    {"\t\twe make sure it is first.  Because this is a wildcard, it", same},
    {"\t\tdoesn't matter if the user does not actually link against", same},
    {"\t\tcrtbegin.o; the linker won't look for a file to match a", same},
    {"\t\twildcard.  The wildcard also means that it doesn't matter which", same},
    {"\t\tdirectory crtbegin.o is in.  */", same},
    {"\t\tKEEP (*crtbegin.o(.ctors))", same},
    {"\t\tKEEP (*(EXCLUDE_FILE (*crtend.o) .ctors))", same},
    {"\t\tKEEP (*(SORT(.ctors.*)))", same},
    {"\t\tKEEP (*(.ctors))", same},
    {"\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */", same},
    {"\t} >ewram = 0xff", "\t} >iwram = 0xff"},
    {"\t.dtors :", same},
    {"\t{", same},
    {"\t\tKEEP (*crtbegin.o(.dtors))", same},
    {"\t\tKEEP (*(EXCLUDE_FILE (*crtend.o) .dtors))", same},
    {"\t\tKEEP (*(SORT(.dtors.*)))", same},
    {"\t\tKEEP (*(.dtors))", same},
    {"\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */", same},
    {"\t} >ewram = 0xff", "\t} >iwram = 0xff"},
    {"\t.eh_frame :", same},
    {"\t{", same},
    {"\t\tKEEP (*(.eh_frame))", same},
    {"\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */", same},
    {"\t} >ewram = 0xff", "\t} >iwram = 0xff"},
    {"\t.gcc_except_table :", same},
    {"\t{", same},
    {"\t\t*(.gcc_except_table)", same},
    {"\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */", same},
    {"\t} >ewram = 0xff", "\t} >iwram = 0xff"},
    {"\t.jcr            : { KEEP (*(.jcr)) } >ewram = 0", "\t.jcr            : { KEEP (*(.jcr)) } >iwram = 0"},
    {"\t.got            : { *(.got.plt) *(.got) } >ewram = 0", "\t.got            : { *(.got.plt) *(.got) } >iwram = 0"},
    {"\t.ewram ALIGN(4) : ", "\t.iwram ALIGN(4) :"},
    {"\t{", same},
    {"\t\t__ewram_start = ABSOLUTE(.) ;", "\t\t__iwram_start = ABSOLUTE(.) ;"},
    {"\t\t*(.ewram)", "\t\t*(.iwram)"},
    {"\t\t*ewram.*(.text)", "\t\t*iwram.*(.text)"},
    {"\t\t. = ALIGN(4);   /* REQUIRED. LD is flaky without it. */", same},
    {nullptr, "\t\t__iwram_end = ABSOLUTE(.) ;"},
    {"\t} >ewram = 0xff", "\t} >iwram = 0xff"},
    {"\t.data ALIGN(4) :", "\t.data ALIGN(4) : \t{"},
    {"\t{", nullptr},
    {"\t\t__data_start = ABSOLUTE(.);", same},
    {"\t\t*(.data)", same},
    {"\t\t*(.data.*)", same},
    {"\t\t*(.gnu.linkonce.d*)", same},
    {"\t\t*(.zvk*)", same},
    {"\t\tCONSTRUCTORS", same},
    {"\t\t. = ALIGN(4);", same},
    {"\t\t__data_end = ABSOLUTE(.) ;", same},
    {"\t} >ewram = 0xff", "\t} >iwram = 0xff"},
    {"\t__dtcm_lma = . ;", nullptr},
    {"\t.dtcm __dtcm_start : AT (__dtcm_lma)", nullptr},
    {"\t{", nullptr},
    {"\t\t*(.dtcm)", nullptr},
    {"\t\t*(.dtcm.*)", nullptr},
    {"\t\t. = ALIGN(4);", nullptr},
    {"\t\t__dtcm_end = ABSOLUTE(.);", nullptr},
    {"\t} >dtcm = 0xff", nullptr},
    {"\t__itcm_lma = __dtcm_lma + SIZEOF(.dtcm);", nullptr},
    {"\t.itcm __itcm_start : AT (__itcm_lma)", nullptr},
    {"\t{", nullptr},
    {"\t\t*(.itcm)", nullptr},
    {"\t\t*itcm.*(.text)", nullptr},
    {"\t\t. = ALIGN(4);", nullptr},
    {"\t\t__itcm_end = ABSOLUTE(.);", nullptr},
    {"\t} >itcm = 0xff", nullptr},
    {"\t.sbss __dtcm_end : ", nullptr},
    {"\t{", nullptr},
    {"\t\t__sbss_start = ABSOLUTE(.);", nullptr},
    {"\t\t__sbss_start__ = ABSOLUTE(.);", nullptr},
    {"\t\t*(.sbss)", nullptr},
    {"\t\t. = ALIGN(4);    /* REQUIRED. LD is flaky without it. */", nullptr},
    {"\t\t__sbss_end = ABSOLUTE(.);", nullptr},
    {"\t} >dtcm", nullptr},
    {"\t__bss_lma = __itcm_lma + SIZEOF(.itcm) ;", nullptr},
    {"\t__appended_data = __itcm_lma + SIZEOF(.itcm) ;", nullptr},
    {"\t.bss __bss_lma : AT (__bss_lma)", "\t.bss ALIGN(4) :"},
    {"\t{", same},
    {"\t\t__bss_start = ABSOLUTE(.);", same},
    {"\t\t__bss_start__ = ABSOLUTE(.);", same},
    {"\t\t*(.dynbss)", same},
    {"\t\t*(.gnu.linkonce.b*)", same},
    {"\t\t*(.bss*)", same},
    {"\t\t*(COMMON)", same},
    {"\t\t. = ALIGN(4);    /* REQUIRED. LD is flaky without it. */", same},
    {"\t\t__bss_end = ABSOLUTE(.) ;", nullptr},
    {"\t\t__bss_end__ = __bss_end ;", nullptr},
    {"\t} >ewram", "\t} >iwram"},
    {nullptr, "\t__bss_end = . ;"},
    {nullptr, "\t__bss_end__ = . ;"},
    {"\t_end = . ;", same},
    {"\t__end__ = . ;", same},
    {"\tPROVIDE (end = _end);", same},
});
// `to_array` takes the size from the rows, so this catches a row lost or added by accident. It
// checks the count alone, not the text; a deliberate change of the number of rows has to change
// the number too.
static_assert(nds_body_lines.size() == 169);

/// The GNU linker's debugging sections, the end of the Game Boy Advance script.
constexpr int debug_block_first = 192;
// Both bounds are positions in the Game Boy Advance script, not in the table above. Adding or
// removing lines there ahead of the block shifts it, and both numbers must then move together.
constexpr int debug_block_last = 226;

} // namespace

// Reads the global application type at each call and keeps nothing. The start-up object, the
// script body and the output names each ask separately, so the type must be settled before the
// link starts and stay unchanged until it ends; otherwise the ARM9's start-up code could meet the
// ARM7's memory map.
bool nds_arm7_program() {
    return app_type == app_arm7;
}

// Two choices give four names: the processor comes from `nds_arm7_program`, the C library variant
// from the argument. It only returns the name and does not look for the file.
std::string tlinkernds::startup_object(bool c_library) const {
    if (nds_arm7_program()) return c_library ? rtlname::nds_arm7_startup_c : rtlname::nds_arm7_startup;
    return c_library ? rtlname::nds_arm9_startup_c : rtlname::nds_arm9_startup;
}

// Builds the response file in the order ld reads it: the inputs, the body for one processor, the
// debugging sections, the closing brace. When the inputs cannot be written it returns false before
// reaching `write_to_disk`.
bool tlinkernds::write_link_script() {
    TLinkRes res(response_path());
    if (!write_link_inputs(res)) return false;
    const bool arm7 = nds_arm7_program();
    for (const nds_line& line : nds_body_lines) {
        const char* text = arm7 ? line.arm7 : line.arm9;
        // Compares pointers, not characters, which works because the shared rows all hold the one
        // pointer `same`. The replacement comes before the null test, so a row's text is settled
        // first and a null then means that this processor has no such line. For the ARM7 the
        // `OUTPUT_ARCH(arm)` row yields the ARM9's text, while the `.itcm` rows stay null and are
        // skipped.
        if (text == same) text = line.arm9;
        if (text != nullptr) res.add(text);
    }
    // The debugging sections name no memory of either processor's own choosing here, so one block
    // serves both. They must come before the brace below, because they belong inside SECTIONS.
    for (std::string_view line : gba_script_lines(debug_block_first, debug_block_last))
        res.add(std::string(line));
    // Closes the `SECTIONS {` that the table opens and leaves open; without it ld would reach the
    // end of the script inside the block.
    res.add("}");
    res.write_to_disk();
    return true;
}

// Runs the tools as a chain in which each step reads the file the one before it made: ld writes
// the ELF file, objcopy turns it into a raw binary, and ndstool packs that into the image. The
// first failure ends the chain with false. Nothing here deletes the ELF file or the binary
// afterwards.
bool tlinkernds::link_program() {
    std::string exe;
    if (!begin_link(exe)) return false;
    // The processor becomes part of the extension, so an ARM9 and an ARM7 build of the same
    // program name do not overwrite each other. For `demo.nds` the ARM9 gives `demo.arm9.elf` and
    // `demo.arm9.bin`, the ARM7 `demo.arm7.elf` and `demo.arm7.bin`.
    const std::string cpu = nds_arm7_program() ? ".arm7" : ".arm9";
    const std::string elf = change_file_ext(exe, cpu + ".elf");
    const std::string bin = change_file_ext(exe, cpu + ".bin");
    // The `||` stops at the first failure, so objcopy is not started on an ELF file that ld failed
    // to produce.
    if (!run_ld(elf) || !run_objcopy(elf, bin)) return false;
    // For the ARM7 the raw binary is the final product, and the link succeeds without ndstool
    // being looked up or run.
    if (nds_arm7_program()) return true;
    // ndstool is no binutils tool: no prefix. The names stay whole, blanks included.
    const std::string nds = change_file_ext(exe, ".nds");
    // `$NDS` and `$ARM9` are filled from the values listed below the template, so each placeholder
    // in the text needs an entry of the same name. `-c` names the image to create and `-9` the
    // ARM9 binary that goes into it.
    tcommand cmd = make_command(find_utility("ndstool"), "-c $NDS -9 $ARM9",
                                {file_value("$NDS", nds), file_value("$ARM9", bin)});
    // The product of this command is the cartridge image, not the binary it reads.
    cmd.output_file = nds;
    return run_command(cmd, true);
}

// Works on a local copy, so `system_arm_nds_info` itself stays as declared. The linker class goes
// into the copy before `register_target`, so that the record is complete when it is registered.
void t_nds_init() {
    tsysteminfo record = system_arm_nds_info;
    set_external_linker_class(record, new_external_linker<tlinkernds>);
    register_target(record);
}

} // namespace kqc
