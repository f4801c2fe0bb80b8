/* The GBA's memory regions as qemu-arm can run them: every section loaded where it runs (qemu
   maps by address, not by load address), and the stacks' and the heap's memory given sections
   of their own so that qemu maps it. Only for running the start-up and system unit. */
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
SECTIONS {
  .init : { KEEP(*(.init)) } >rom
  .text : { *(.text .text.*) } >rom
  .rodata : { *(.rodata .rodata.*) } >rom
  . = ALIGN(4);
  __iwram_lma = .;
  .iwram : AT(__iwram_lma) { __iwram_start = ABSOLUTE(.); *(.iwram) . = ALIGN(4); __iwram_end = ABSOLUTE(.); } >iwram
  .bss ALIGN(4) : { __bss_start = ABSOLUTE(.); *(.bss .bss.* COMMON) . = ALIGN(4); __bss_end = ABSOLUTE(.); } >iwram
  .data ALIGN(4) : { __data_start = ABSOLUTE(.); *(.data .data.* .zvk*) . = ALIGN(4); __data_end = ABSOLUTE(.); } >iwram
  .iwfill (NOLOAD) : { . = ALIGN(0x8000); } >iwram
  __ewram_lma = LOADADDR(.ewram);
  __data_lma = __data_start;
  .ewram : AT(__ewram_lma) { __ewram_start = ABSOLUTE(.); *(.ewram) . = ALIGN(4); } >ewram
  .sbss ALIGN(4) : { __sbss_start = ABSOLUTE(.); *(.sbss) . = ALIGN(4); __sbss_end = ABSOLUTE(.); } >ewram
  __eheap_start = __sbss_end;
  .heaparea (NOLOAD) : { . = . + 0x3f000; } >ewram
  __eheap_end = ABSOLUTE(.);
}
