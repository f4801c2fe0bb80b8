/* The GBA's layout in brief: code and read-only data in ROM, .iwram and .data in IWRAM and
   .ewram in EWRAM, all three loaded in ROM after the code, .bss in IWRAM and .sbss in EWRAM,
   the stacks at the top of IWRAM and the heap from the end of .sbss to the end of EWRAM.
   Linked, turned into a ROM image and run as cartridge.ld lays it out. */
OUTPUT_ARCH(arm)
ENTRY(_start)
MEMORY {
  rom : ORIGIN = 0x08000000, LENGTH = 32M
  iwram : ORIGIN = 0x03000000, LENGTH = 32K
  ewram : ORIGIN = 0x02000000, LENGTH = 256K
}
__iwram_top = ORIGIN(iwram) + LENGTH(iwram);
__sp_irq = __iwram_top - 0x100;
__sp_usr = __sp_irq - 0x100;
__eheap_end = ORIGIN(ewram) + LENGTH(ewram);
SECTIONS {
  .init : { KEEP(*(.init)) } >rom
  .text : { *(.text .text.*) } >rom
  .rodata : { *(.rodata .rodata.*) . = ALIGN(4); } >rom
  __iwram_lma = .;
  .iwram : AT(__iwram_lma) { __iwram_start = ABSOLUTE(.); *(.iwram) . = ALIGN(4); __iwram_end = ABSOLUTE(.); } >iwram
  __data_lma = __iwram_lma + SIZEOF(.iwram);
  .bss ALIGN(4) : { __bss_start = ABSOLUTE(.); *(.bss .bss.* COMMON) . = ALIGN(4); __bss_end = ABSOLUTE(.); } >iwram
  .data ALIGN(4) : AT(__data_lma) { __data_start = ABSOLUTE(.); *(.data .data.* .zvk*) . = ALIGN(4); __data_end = ABSOLUTE(.); } >iwram
  __ewram_lma = __data_lma + SIZEOF(.data);
  .ewram : AT(__ewram_lma) { __ewram_start = ABSOLUTE(.); *(.ewram) . = ALIGN(4); } >ewram
  .sbss ALIGN(4) : { __sbss_start = ABSOLUTE(.); *(.sbss) . = ALIGN(4); __sbss_end = ABSOLUTE(.); } >ewram
  __eheap_start = __sbss_end;
}
