/* The layout of a PalmOS program linked by ldpalm (big-endian ARM): code, read-only data,
   data and bss one after another from the load address; crt0 clears __bss_start..__bss_end and
   keeps its caller's stack; the heap lies between __heap_start and __heap_end, after bss. */
ENTRY(_start)
SECTIONS
{
  /* -N packs the file: the code starts right after the headers, at the same offset from a
     page as in the file, so a loader that maps the file (qemu-armeb) can place it. */
  . = 0x00010000 + SIZEOF_HEADERS;
  .text : { KEEP (*(.init)) *(.text .text.* .stub .gnu.linkonce.t.*) KEEP (*(.fini)) }
  PROVIDE (_etext = .);
  .rodata : { *(.rodata .rodata.* .gnu.linkonce.r.*) }
  . = ALIGN(4);
  .data : { __data_start = .; *(.data .data.* .gnu.linkonce.d.*) KEEP (*(.zvk .zvk.version .zvk.links)) . = ALIGN(4); __data_end = .; }
  _edata = .;
  .bss : { __bss_start = .; *(.bss .bss.* .gnu.linkonce.b.* .sbss .sbss.*) *(COMMON) . = ALIGN(4); __bss_end = .; }
  _end = .;
  PROVIDE (end = .);
  /* The heap is memory of the image, without bits in the file, so that a loader that maps the
     file (qemu-armeb) gives it memory too. */
  .heap (NOLOAD) : { . = ALIGN(8); __heap_start = .; . += 0x10000; __heap_end = .; }
  .stab 0 : { *(.stab) }
  .stabstr 0 : { *(.stabstr) }
}
